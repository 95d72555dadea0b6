/*
 * Turns replies from the online clients into a few states and error codes that the screens poll.
 * CServerConfig fetches the server configuration through a component it creates on demand and
 * releases once configured. COVLive chains its requests, with a reply starting the next step:
 * registering leads to login, login to setting the user state, and a lobby address to the friend
 * list. Replies come in through the observer callbacks and are told apart by function id alone.
 * COnline only owns and drives two more clients.
 */
#include "online/COVLive.h"

#include "online/IOnlineGame.h"
#include "online/QXApi.h"

#include <cstdlib>

void CServerConfig::OnRequestTimeout(int fid)
{
    if (fid == OVQorvexSereverConfig::ConfigFid) {
        m_error = 41;
        m_state = STATE_NONE;
    }
}

void CServerConfig::OnRequestSuccess(int fid, const char*, int)
{
    if (fid == OVQorvexSereverConfig::ConfigFid) {
        m_error = 0;
        m_state = STATE_CONFIGURED;
    }
}

void CServerConfig::OnRequestFailure(int fid, int error)
{
    if (fid == OVQorvexSereverConfig::ConfigFid) {
        m_error = error;
        m_state = STATE_NONE;
    }
}

bool CServerConfig::Configure()
{
    // Created on first use and again after Update() has released it; a repeated call while waiting
    // reuses the component, so the observer is registered once on each.
    if (!m_component) {
        m_component.reset(new OVQorvexSereverConfig(OnlineGame::Version().c_str()));
        m_component->RegisterObserver(this);
    }
    int status = 0;
    m_component->SendGetServerConfig(status);
    m_state = status == 1 ? STATE_CONFIGURED : STATE_WAITING;
    return status == 1;
}

void CServerConfig::Update()
{
    if (m_component)
        m_component->Update();
    // Released here and not in OnRequestSuccess, because the component is what calls that method
    // and would be destroyed in the middle of its own call.
    if (m_state == STATE_CONFIGURED)
        m_component.reset();
}

void _FRIEND_LIST::Reset(int newCount)
{
    names.clear();
    packed.clear();
    count = newCount;
    stored = 0;
}

COVLive::COVLive()
    : m_login(new OVQorvexLogin()), m_user(new OVQorvexUser()), m_friends(new OVQorvexUserFriend())
{
    m_login->RegisterObserver(this);
    m_user->RegisterObserver(this);
    m_friends->RegisterObserver(this);
}

void COVLive::Update()
{
    m_login->Update();
    m_user->Update();
    m_friends->Update();
}

// Also puts the sub-state back to idle, so it has to run before a request is sent, or the waiting
// mark is lost.
void COVLive::SetOnlineState(int state, int returnState)
{
    m_liveState = state;
    m_returnState = returnState;
    m_subState = ONLINE_SUB_IDLE;
}

void COVLive::SetUserName(const char* text) { m_userName = std::string(text ? text : "").substr(0, 15); }
void COVLive::SetPassword(const char* text) { m_password = std::string(text ? text : "").substr(0, 15); }

void COVLive::SetRegisterMSG(const char* text1, const char* text2, bool flag)
{
    // The flags keep null apart from an empty text: IsHandleEventRegister sends nullptr for the
    // one and "" for the other.
    m_hasRegisterText1 = text1 != nullptr;
    m_registerText1 = text1 ? text1 : "";
    m_hasRegisterText2 = text2 != nullptr;
    m_registerText2 = text2 ? text2 : "";
    m_registerFlag = flag;
}

void COVLive::IsHandleEventLogin()
{
    m_errorID = 0;
    // Set before the send, so that a result reported during the call itself is not overwritten by
    // the waiting mark.
    m_subState = ONLINE_SUB_WAITING;
    m_login->SendLogin(m_userName.c_str(), m_password.c_str(), nullptr, 1, nullptr, "EN", true);
}

void COVLive::IsHandleEventRegister()
{
    m_subState = ONLINE_SUB_WAITING;
    m_login->sendRegister(m_userName.c_str(), m_password.c_str(), m_hasRegisterText1 ? m_registerText1.c_str() : nullptr,
                          m_hasRegisterText2 ? m_registerText2.c_str() : nullptr, m_registerFlag, nullptr, true,
                          nullptr, true);
}

void COVLive::IsHandleEventGetLobbyServer()
{
    m_subState = ONLINE_SUB_WAITING;
    m_login->SendGetLobbyServer();
}

void COVLive::IsHandleEventGetFriendList()
{
    m_subState = ONLINE_SUB_WAITING;
    m_friends->sendGetUserFriends(0, 0);
}

void COVLive::IsHandleEventSetUserState(int state)
{
    m_subState = ONLINE_SUB_WAITING;
    m_user->sendSetUserState(state);
}

void COVLive::StartLobbyConnect()
{
    m_returnState = 1;
    m_liveState = 2;
    m_subState = ONLINE_SUB_IDLE;
    IsHandleEventGetLobbyServer();
}

// Goes back one level, or straight to rest when forced. From the lobby (live 2, return 1) a plain
// call gives live 1 and return 11; a second one gives live 11 and, if logged in, cancels the
// login.
void COVLive::IsHandleEventBack(bool force)
{
    if (force) {
        m_login->Cancel();
        m_liveState = LIVE_REST;
    } else {
        if (m_returnState == LIVE_REST && m_login->IsLoggedIn())
            m_login->Cancel();
        m_liveState = m_returnState;
    }
    m_returnState = LIVE_REST;
    m_subState = ONLINE_SUB_IDLE;
}

void COVLive::TakeFriendList()
{
    // count is what the client reports, stored the entries that have a name, packed the first 20
    // of those at most: 30 friends with 2 null names give 30, 28 and 20.
    m_friendList.Reset(m_friends->GetFriendsCount());
    for (int i = 0; i < m_friendList.count; ++i)
        if (const char* name = m_friends->GetName(i))
            m_friendList.names.push_back(name);
    m_friendList.stored = int32_t(m_friendList.names.size());
    for (size_t i = 0; i < m_friendList.names.size() && i < size_t(_FRIEND_LIST::PackedNames); ++i) {
        const std::string& name = m_friendList.names[i];
        // The length has to fit two bytes, so longer names are cut at 65535. "Bob" packs as 0, 3,
        // B, o, b; a 300-byte name starts with 1, 44.
        const size_t n = name.size() > 0xFFFF ? 0xFFFF : name.size();
        m_friendList.packed.push_back(uint8_t(n >> 8));
        m_friendList.packed.push_back(uint8_t(n & 0xFF));
        m_friendList.packed.insert(m_friendList.packed.end(), name.begin(), name.begin() + long(n));
    }
}

void COVLive::OnRequestSuccess(int fid, const char* body, int length)
{
    // Keep-alive replies leave before the fields below are written, so they cannot replace the
    // function id and error of the request a screen is waiting for.
    if (fid == OVQorvexLogin::FID_KEEP_ALIVE) {
        QX_DEBUG_OUT("COVLive::OnRequestSuccess-- keep alive\n");
        return;
    }
    m_functionID = fid;
    m_errorID = 0;
    switch (fid) {
    case OVQorvexLogin::FID_LOGIN:
        m_accountName = m_userName;
        m_userID = m_login->GetUID() ? std::string(m_login->GetUID()).substr(0, 99) : std::string();
        m_gameID = m_login->GetOGI();
        m_userNumber = int32_t(std::strtol(m_login->GetUserNumber().c_str(), nullptr, 10));
        m_user->SetUID(m_userID.c_str());
        m_friends->SetUID(m_userID.c_str());
        IsHandleEventSetUserState(3);
        break;
    case OVQorvexUser::FID_SET_STATE:
        m_subState = ONLINE_SUB_DONE;
        break;
    case OVQorvexUserFriend::FID_LIST:
        TakeFriendList();
        m_subState = ONLINE_SUB_DONE;
        break;
    case OVQorvexLogin::FID_LOBBY:
    case OVQorvexLogin::FID_INVITATION_LOBBY:
        // The address field keeps 90 characters of the reply after its "socket://".
        m_lobbyAddress = "socket://" + std::string(body ? body : "", size_t(length > 0 ? length : 0)).substr(0, 90);
        // The sub-state goes on waiting here; it becomes done when the friend list arrives.
        IsHandleEventGetFriendList();
        break;
    case OVQorvexUser::FID_GAME_LIST: {
        bool played = false;
        for (int i = 0; i < m_user->getNumberUserGameList(); ++i)
            played = played || std::string(m_user->getUserGameName(i)) == "V.E.S.K.";
        SetOnlineState(played ? 4 : 5, LIVE_REST);
        break;
    }
    case OVQorvexUser::FID_AVATAR:
        // Moves on only from the state that waits for the avatar, so a late reply cannot pull the
        // player out of another screen.
        if (m_liveState == 7)
            SetOnlineState(8, LIVE_REST);
        break;
    case OVQorvexUser::FID_DOWNLOAD_AVATAR:
        if (m_liveState == 9)
            SetOnlineState(10, LIVE_REST);
        break;
    case OVQorvexLogin::FID_REGISTER:
        // Must come before the login, which sets the sub-state to waiting; the other way round it
        // would be reset to idle.
        SetOnlineState(1, LIVE_REST);
        IsHandleEventLogin();
        break;
    default:
        break;
    }
    QX_DEBUG_OUT("COVLive::OnRequestSuccess-- func_id: %d\n", int32_t(fid));
}

void COVLive::OnRequestFailure(int fid, int error)
{
    m_functionID = fid;
    m_errorID = error;
    // Only these ids turn the sub-state to error; for other requests the failure is just recorded.
    if (fid == 15 || fid == 61 || fid == 97 || fid == 107 || fid == 108)
        m_subState = ONLINE_SUB_ERROR;
    QX_DEBUG_OUT("COVLive::OnRequestFailure-- func_id: %d, errorid: %d\n", int32_t(fid), int32_t(error));
}

void COVLive::OnRequestTimeout(int fid)
{
    m_functionID = fid;
    m_errorID = 41;
    m_subState = ONLINE_SUB_ERROR;
    QX_DEBUG_OUT("COVLive::OnRequestTimeout-- func_id: %d, m_errorID: %d\n", int32_t(fid), m_errorID);
}

void COVLive::OnNetworkError()
{
    m_errorID = -2;
    m_subState = ONLINE_SUB_ERROR;
    m_functionID = -1;
    QX_DEBUG_OUT("COVLive::OnNetworkError-- m_errorID: %d\n", m_errorID);
}

// The error code is looked at first, then the function id. A login (15) that times out (41) gives
// the timeout text; a login failing with a code not listed gives the login text. Ask after a
// failure, since m_functionID also records successes.
const char* COVLive::ShowErrorMSG() const
{
    switch (m_errorID) {
    case -2: return "Lost the connect, please login again";
    case 41: return "Request Time Out";
    case 16385: return "The different database between OVLive and Lobby Server";
    default: break;
    }
    switch (m_functionID) {
    case 61: return "Get User Friend Failed";
    case 11: return "Register Live Failed";
    case 15: return "Login Live Failed";
    case 97: return "Set Online State Failed";
    case 107: return "Get Lobby Server Failed";
    case 108: return "the game server is not the same,please update it to the last one";
    default: return nullptr;
    }
}

// Both clients get the same user and game id; results are read from them directly, as the observer
// methods here are empty.
COnline::COnline(const char* uid, uint32_t gameId)
    : m_leaderBoard(new QorvexLeaderBoard()), m_message(new OVQorvexMessage())
{
    m_leaderBoard->RegisterObserver(this);
    m_message->RegisterObserver(this);
    m_leaderBoard->SetUID(uid);
    m_message->SetUID(uid);
    m_leaderBoard->SetOGI(gameId);
    m_message->SetOGI(gameId);
}

void COnline::Update()
{
    m_leaderBoard->Update();
    m_message->Update();
}
