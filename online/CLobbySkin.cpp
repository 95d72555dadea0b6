/*
 * Runs a lobby session as a state machine: m_LobbyState names the current step, m_OnlineSubState
 * tells how far it has got, and m_ReturnState is where the session goes after an error. A screen
 * operation passes through Waiting and sends a request through m_client; the answers arrive in the
 * OnMP methods, which update the rooms and players and finish the step. Reply handlers drop an
 * answer that does not fit the current step, so the state has to be set before the request goes
 * out. IsHandleEventBack takes the session out of an error.
 */
#include "online/CLobbySkin.h"

#include "online/CLobbyParameterAndQuery.h"
#include "online/DataPacket.h"
#include "online/LobbyAddress.h"
#include "online/OVQorvexMPLobby.h"
#include "online/QXApi.h"

#include <cstring>
#include <vector>

namespace {

// A string field as text; false (text empty) when the field is missing.
bool LobbySkinReadString(DataPacket* packet, std::string& text)
{
    text.clear();
    char* value = nullptr;
    int16_t n = 0;
    if (!packet || !packet->getShortLenString(value, n))
        return false;
    text.assign(value, size_t(n));
    // On success the packet hands over an array that this side has to free; the text keeps its own
    // copy.
    delete[] value;
    return true;
}

// Same contract as LobbySkinReadString, for a field stored in the packet's blob form.
bool LobbySkinReadBlob(DataPacket* packet, std::string& text)
{
    text.clear();
    char* value = nullptr;
    int16_t n = 0;
    if (!packet || !packet->getBlob(value, n))
        return false;
    text.assign(value, size_t(n));
    delete[] value;
    return true;
}

// A null packet gives 0, and the result does not tell a missing byte from a zero one. ReadPlayer
// and the status push need that difference and call getByte themselves.
uint8_t LobbySkinReadByte(DataPacket* packet)
{
    unsigned char b = 0;
    if (packet)
        packet->getByte(b);
    return b;
}

// ok reports whether the value was really read; the record loops use it to stop where the message
// ends.
int32_t LobbySkinReadInt(DataPacket* packet, bool* ok = nullptr)
{
    int32_t v = 0;
    const bool read = packet && packet->getInt(v);
    if (ok)
        *ok = read;
    return v;
}

int16_t LobbySkinReadShort(DataPacket* packet)
{
    int16_t v = 0;
    if (packet)
        packet->getShort(v);
    return v;
}

// Launch time 0 means none: a launch at clock 0 is stamped 1.
uint32_t LobbySkinStamp()
{
    const uint32_t now = QX_API_GET_TIME();
    return now ? now : 1u;
}

// A name may have at most NameBytes - 1 bytes, the bound the kick-out name is cut to as well. An
// empty name is refused because StorePlayer finds this player's own record by name.
bool LobbySkinIsOwnNameValid(const std::string& name)
{
    return !name.empty() && name.size() < size_t(CLobbySkin::NameBytes);
}

// The names in the packed form (each a 16-bit big-endian length and the bytes). The friend list
// packs only its first names while it counts them all: the count sent is that of the names that
// follow it, so the server reads exactly those.
int LobbySkinPackedNameCount(const std::vector<uint8_t>& packed)
{
    int count = 0;
    size_t at = 0;
    // A name counts only when its bytes are all there. For 00 02 'a' 'b' 00 05 'c' the first step
    // moves at to 4 and counts one name; the second moves it to 11, past the 7 bytes held, and the
    // loop ends with 1.
    while (at + 2 <= packed.size()) {
        at += 2 + ((size_t(packed[at]) << 8) | packed[at + 1]);
        if (at > packed.size())
            break;
        ++count;
    }
    return count;
}

} // namespace

CLobbySkin::CLobbySkin() = default;

CLobbySkin::CLobbySkin(const _FRIEND_LIST& friends, const char* address, const char* userId, int gameId,
                       int userNumber)
    : m_friends(friends), m_address(address ? address : ""), m_userId(userId ? userId : ""),
      m_gameId(gameId), m_userNumber(userNumber)
{
    // Both texts are limited to TextBytes - 1 bytes; a longer one is cut, not refused.
    if (m_address.size() >= size_t(TextBytes))
        m_address.resize(TextBytes - 1);
    if (m_userId.size() >= size_t(TextBytes))
        m_userId.resize(TextBytes - 1);
}

// Disconnect only parks the client in m_retiredClient. The reset destroys it here in the body,
// while the lists and strings a callback could touch still exist.
CLobbySkin::~CLobbySkin()
{
    Disconnect();
    m_retiredClient.reset();
}

// Selects the step without sending anything; the matching IsHandleEvent call follows. m_errorCode
// is left as it was.
void CLobbySkin::SetOnlineState(LobbyState state, LobbyState returnState)
{
    m_LobbyState = state;
    m_ReturnState = returnState;
    m_OnlineSubState = ONLINE_SUB_IDLE;
}

int CLobbySkin::GetPingValue() const
{
    // -1 stands for no client, so it cannot be read as a measured time.
    return m_client ? m_client->GetPingValue() : -1;
}

// The pointer is borrowed from m_rooms and is dead once that entry is removed, for instance by a
// new search or by ClearAllRoomAndPlayer. The player and spectator getters lend theirs in the same
// way.
const _ROOM_INFO* CLobbySkin::GetRoom(int index) const
{
    return index >= 0 && index < int(m_rooms.size()) ? m_rooms[size_t(index)].get() : nullptr;
}

const _PLAYER_INFO* CLobbySkin::GetPlayer(int index) const
{
    return index >= 0 && index < int(m_players.size()) ? m_players[size_t(index)].get() : nullptr;
}

const _PLAYER_INFO* CLobbySkin::GetSpectator(int index) const
{
    return index >= 0 && index < int(m_spectators.size()) ? m_spectators[size_t(index)].get() : nullptr;
}

void CLobbySkin::Disconnect()
{
    // After the move below m_client is null, so a second call does nothing, and screen operations
    // fail in Waiting until IsHandleEventConnect makes a new client.
    if (!m_client)
        return;
    m_client->mpDisconnect();
    // This may run inside the client's own callback: the client goes at the next Update.
    m_retiredClient = std::move(m_client);
}

void CLobbySkin::Update()
{
    // Destroys the client that Disconnect parked. Update must therefore not be called from inside
    // a client callback, or the client would be deleted while its own code is still running.
    m_retiredClient.reset();
    if (!m_client || m_LobbyState == LOBBY_NONE)
        return;
    // The client is run while a step waits for its answer, and also whenever its own lobby state
    // is not 0, so that notifications are handled while the screens are idle. A callback may
    // retire m_client in this call; nothing below uses it.
    if (m_OnlineSubState == ONLINE_SUB_WAITING || m_client->GetLobbyState() != 0)
        m_client->Update();
    // The clock runs from an accepted launch, a launch notification, or a rejoin into a running
    // match without a usable server. HandleServerNamed stops it by setting the time to 0.
    if (m_launchTime != 0 && QX_API_GET_TIME() - m_launchTime > LaunchTimeoutMs) {
        // Said once: a launch time left set would fail every later request of the room.
        m_launchTime = 0;
        m_errorCode = ERROR_LAUNCH_FAILED;
        m_OnlineSubState = ONLINE_SUB_ERROR;
    }
}

// ---- Errors ---------------------------------------------------------------------------------

int CLobbySkin::ErrorClass(int code)
{
    // The class decides what IsHandleEventBack does: 0 is no error, 1 ends the session and drops
    // the connection, 2 leaves the room, 3 just goes back to the return state. A code not listed
    // falls into class 1, so an unknown error ends the session.
    switch (code) {
    case 0: case ERROR_AUTO_MATCH_WAIT: return 0;
    case 16399: case 16406: case 16417: case 16424: case 16425: case 16426: case 16432: case ERROR_LAUNCH_FAILED:
        return 2;
    case 16398: case 16416: case 16430: return 3;
    default: return 1;
    }
}

int CLobbySkin::IsLobbyError() const { return ErrorClass(m_errorCode); }

const char* CLobbySkin::ErrorText(int code)
{
    // Gives null for a code that has no text, so the caller has to check before showing it.
    switch (code) {
    case -2: case 16403: case 16404: case 16427: case 16429: case 16431: case 16434:
        return "Lost the connect, please login again";
    case 16385: case 16407: case 16408: return "Undefined parameter value in respone";
    case 16398: case 16430: return "This room is full or locked";
    case 16399: case 16406: case 16424: case 16426: case 16432: return "This room has been destroyed";
    case 16409: case 16419: return "This function is provide for master";
    case 16416: return "Wait a moment, not all player ready";
    case 16417: case ERROR_LAUNCH_FAILED: return "Failed when launch game";
    case 16418: case 16421: return "First you must join into a room";
    case 16422: return "This function is provide for player";
    case 16425: return "Failed when create room ";
    case ERROR_SAME_ACCOUNT: return "The same account is logined, occupied by other";
    default: return nullptr;
    }
}

const char* CLobbySkin::ShowErrorMSG() const { return ErrorText(m_errorCode); }

void CLobbySkin::OnMPNetworkError(int error)
{
    QX_DEBUG_OUT("CLobbySkin::OnMPNetworkError m_OnlineSubState = %d\n", int32_t(m_OnlineSubState));
    QX_DEBUG_OUT("CLobbySkin::OnMPNetworkError m_LobbyState = %d\n", int32_t(m_LobbyState));
    QX_DEBUG_OUT("CLobbySkin::OnMPNetworkError m_errorID = %d\n", m_errorCode);
    // A running or starting match is not interrupted by the lobby.
    if (m_LobbyState == LOBBY_IN_GAME || (m_LobbyState == LOBBY_LAUNCH && m_OnlineSubState == ONLINE_SUB_DONE))
        return;
    m_OnlineSubState = ONLINE_SUB_ERROR;
    // A lost connection is a likely result of the same account logging in elsewhere. Keeping that
    // code preserves the real reason for the player.
    if (m_errorCode != ERROR_SAME_ACCOUNT)
        m_errorCode = error;
    // The client is disconnected but stays in m_client; it is retired later, when
    // IsHandleEventBack calls Disconnect.
    if (m_client)
        m_client->mpDisconnect();
}

// Unlike a network error, a refused request leaves the connection open. Whether it survives is
// decided by the code's class in IsHandleEventBack.
void CLobbySkin::OnMPFunctionError(const char*, int code)
{
    m_errorCode = code;
    m_OnlineSubState = ONLINE_SUB_ERROR;
}

void CLobbySkin::IsHandleEventBack(bool disconnect)
{
    const int errorClass = IsLobbyError();
    // The room is gone or its launch failed, so the way back is a leave request. Error and
    // sub-state are cleared before the call, because IsHandleEventLeaveRoom sets them anew:
    // waiting normally, or error -2 when there is no client.
    if (m_errorCode == ERROR_LAUNCH_FAILED || errorClass == 2) {
        m_OnlineSubState = ONLINE_SUB_IDLE;
        m_errorCode = ERROR_NONE;
        m_LobbyState = LOBBY_LEAVE_ROOM;
        m_ReturnState = LOBBY_MAIN;
        IsHandleEventLeaveRoom();
        return;
    }
    // Clearing the return state here makes the test below disconnect as well, whatever the caller
    // passed.
    if (errorClass == 1) {
        m_ReturnState = LOBBY_NONE;
        m_roomKind = 0;
    }
    if (disconnect || m_ReturnState == LOBBY_NONE)
        Disconnect();
    // The return state is copied before it is cleared. For code 16398 (class 3) with return state
    // LOBBY_MAIN and disconnect false, the client stays and the session continues in LOBBY_MAIN
    // without an error.
    m_LobbyState = m_ReturnState;
    m_ReturnState = LOBBY_NONE;
    m_OnlineSubState = ONLINE_SUB_IDLE;
    m_errorCode = ERROR_NONE;
}

// ---- Rooms and players ----------------------------------------------------------------------

void CLobbySkin::ClearAllRoomAndPlayer(bool keepOwnRoom)
{
    // Also stops the launch clock, so that Update does not report a failed launch for a room
    // already left.
    m_launchTime = 0;
    m_rooms.clear();
    m_players.clear();
    m_spectators.clear();
    m_hasGameText = m_hasPlayerText = false;
    m_gameText.clear();
    m_playerText.clear();
    m_currentRoom = -1;
    m_currentPlayer = -1;
    // Comes after m_currentRoom was set to -1, because AppendRoom makes the new room the current
    // one, here index 0.
    if (keepOwnRoom)
        AppendRoom()->hostName = m_ownName;
    m_roomKind = 0;
    m_gameServerAddress.clear();
    m_gameServerValue = 0;
    m_gameServerPort = 0;
}

// Adds an empty room and makes it current. When the list is full the last room gives way, so the
// call always returns a room; m_rooms owns it.
_ROOM_INFO* CLobbySkin::AppendRoom()
{
    if (int(m_rooms.size()) >= MaxRooms)
        m_rooms.pop_back();
    m_rooms.emplace_back(new _ROOM_INFO());
    m_currentRoom = int(m_rooms.size()) - 1;
    return m_rooms.back().get();
}

// Builds this player's own record from the login names and the last player text. In a full list
// the last member gives way, so that m_currentPlayer always points at the new record. Status 2
// means not ready and 3 ready, as IsHandleEventSetReady uses them.
void CLobbySkin::AppendOwnPlayer(uint8_t status)
{
    std::unique_ptr<_PLAYER_INFO> own(new _PLAYER_INFO());
    own->name = m_ownName;
    own->secondName = m_ownSecondName;
    own->status = status;
    own->parameters = m_playerText;
    if (int(m_players.size()) >= MaxPlayers)
        m_players.pop_back();
    m_players.push_back(std::move(own));
    m_currentPlayer = int(m_players.size()) - 1;
}

// Reads the name, second name, status and parameters in wire order. The result says whether there
// was a name. ended is judged by the status byte instead, since a missing name alone does not
// prove that the message is over.
bool CLobbySkin::ReadPlayer(DataPacket* packet, _PLAYER_INFO& player, bool* ended) const
{
    const bool named = LobbySkinReadString(packet, player.name);
    LobbySkinReadString(packet, player.secondName);
    unsigned char status = 0;
    const bool hasStatus = packet && packet->getByte(status);
    player.status = status;
    LobbySkinReadString(packet, player.parameters);
    if (ended)
        *ended = !hasStatus;
    return named;
}

void CLobbySkin::StorePlayer(std::unique_ptr<_PLAYER_INFO> player)
{
    // Status 4 marks a spectator, who is kept in a separate list with its own limit; one too many
    // is dropped.
    if (player->status == 4) {
        if (int(m_spectators.size()) < MaxSpectators)
            m_spectators.push_back(std::move(player));
        return;
    }
    if (int(m_players.size()) >= MaxPlayers)
        return;  // a full room takes no one more
    // Compared before the move below takes the record away. An empty own name, as before login,
    // must not match a record.
    const bool own = !m_ownName.empty() && player->name == m_ownName;
    m_players.push_back(std::move(player));
    if (own)
        m_currentPlayer = int(m_players.size()) - 1;
}

void CLobbySkin::ReadPlayers(DataPacket* packet)
{
    bool ok = false;
    // The count comes from the message and is not relied on: a negative one reads nothing, and the
    // loop stops after 1365 records (4096 / 3) at the latest.
    const int32_t count = LobbySkinReadInt(packet, &ok);
    // Each record takes at least 3 bytes: the count cannot pass what the message holds.
    for (int32_t i = 0; ok && i < count && i < 4096 / 3; ++i) {
        std::unique_ptr<_PLAYER_INFO> player(new _PLAYER_INFO());
        bool ended = false;
        if (ReadPlayer(packet, *player, &ended))
            StorePlayer(std::move(player));
        else if (ended)
            break;  // the records ran out; a nameless record in their midst is only dropped
    }
}

bool CLobbySkin::RemovePlayerNamed(const std::string& name)
{
    for (size_t i = 0; i < m_players.size(); ++i) {
        if (m_players[i]->name != name)
            continue;
        m_players.erase(m_players.begin() + long(i));
        // Keeps m_currentPlayer on the same person after the erase. With own index 3, removing
        // entry 1 makes it 2, removing entry 3 makes it -1, and removing entry 5 leaves it alone.
        if (m_currentPlayer == int(i))
            m_currentPlayer = -1;
        else if (m_currentPlayer > int(i))
            --m_currentPlayer;
        return true;
    }
    return false;
}

bool CLobbySkin::RemoveSpectatorNamed(const std::string& name)
{
    for (size_t i = 0; i < m_spectators.size(); ++i)
        if (m_spectators[i]->name == name) {
            m_spectators.erase(m_spectators.begin() + long(i));
            return true;
        }
    return false;
}

// ---- Screen operations ----------------------------------------------------------------------

// Every screen operation sends through the lobby client; without one (never connected, or
// disconnected) the step fails at once as a lost connection rather than waiting for a reply
// that cannot come.
bool CLobbySkin::Waiting()
{
    if (!m_client) {
        m_errorCode = -2;
        m_OnlineSubState = ONLINE_SUB_ERROR;
        return false;
    }
    // Set before the caller sends, so that an answer or error handled during the send is not
    // overwritten with waiting.
    m_OnlineSubState = ONLINE_SUB_WAITING;
    return true;
}

void CLobbySkin::IsHandleEventConnect()
{
    // The one operation that creates a client, so it does not go through Waiting, which would fail
    // without one. A client that is still there is used again, and an empty address is passed as
    // null.
    if (!m_client)
        m_client.reset(new OVQorvexMPLobby(this, m_address.empty() ? nullptr : m_address.c_str()));
    m_client->setName(m_ownName.c_str());
    m_OnlineSubState = ONLINE_SUB_WAITING;
    m_client->mpSendEstablishConnection();
}

void CLobbySkin::IsHandleEventLgoin(unsigned char flag)
{
    if (Waiting())
        m_client->mpSendLobbyLogin(m_gameId, m_userId.c_str(), int(m_userId.size()), flag);
}

void CLobbySkin::IsHandleEventCreatRoom(CLobbyParameterAndQuery* conditions, const char* gameText,
                                        const char* playerText)
{
    if (!Waiting())
        return;
    // Kept until the reply comes: OnMPCreateSessionSuccess builds the own player record from
    // m_playerText.
    m_hasPlayerText = playerText != nullptr;
    m_playerText = playerText ? playerText : "";
    // The current room, if there is one, supplies the options and the player limit for the
    // request, so they have to be set in it beforehand. A null text is sent as null with length 0.
    _ROOM_INFO* room = CurrentRoom() ? CurrentRoom() : AppendRoom();
    room->gameParameters = gameText ? gameText : "";
    m_client->mpSendCreateLobby(m_ownName.c_str(), room->optionA, room->optionB, room->maxPlayers, gameText,
                                gameText ? int(std::strlen(gameText)) : 0, playerText,
                                playerText ? int(std::strlen(playerText)) : 0, conditions);
}

void CLobbySkin::IsHandleEventJoinPredefineRoom(const char* name, const char* text, int playerLimit,
                                                std::map<int, std::string> parameters)
{
    if (!Waiting())
        return;
    // The appended room becomes current and waits for its id, which
    // OnMPJoinPreDefinedRoomSessionSuccess writes into it.
    _ROOM_INFO* room = AppendRoom();
    room->maxPlayers = uint8_t(playerLimit);
    room->gameParameters = name ? name : "";
    m_client->mpSendJoinPredefinedLobby(name, name ? int(std::strlen(name)) : 0, text,
                                        text ? int(std::strlen(text)) : 0, playerLimit, parameters);
}

void CLobbySkin::IsHandleEventSetPlayerParam(const char* text)
{
    if (!Waiting())
        return;
    // The own player record is not changed yet; it takes this text when the reply of type 37
    // confirms it.
    m_hasPlayerText = text != nullptr;
    m_playerText = text ? text : "";
    m_client->mpSendSetUserParameter(text, text ? int(std::strlen(text)) : 0);
}

void CLobbySkin::IsHandleEventSetGameParam(const char* text, CLobbyParameterAndQuery* conditions)
{
    if (!Waiting())
        return;
    // With a null text just the conditions are sent and the stored texts stay. Otherwise the room
    // shows the new text at once, and the reply of type 34 writes it again from m_gameText.
    if (text) {
        if (_ROOM_INFO* room = CurrentRoom())
            room->gameParameters = text;
        m_hasGameText = true;
        m_gameText = text;
    }
    m_client->mpSendSetGameParameter(text, text ? int(std::strlen(text)) : 0, conditions);
}

void CLobbySkin::IsHandleEventSetReady()
{
    const _PLAYER_INFO* own = CurrentPlayer();
    // Waiting is tested last because it changes the sub-state: a call by a player who is unknown
    // or already ready leaves the current step untouched. The record's status becomes 3 when the
    // reply of type 40 comes.
    if (!own || own->status != 2 || !Waiting())
        return;
    m_client->mpSendSetPlayerStatus(3);
}

void CLobbySkin::IsHandleEventLeaveRoom()
{
    if (!Waiting())
        return;
    // The lists are emptied when the request is sent, not when it is answered. Without a client
    // Waiting has already returned, and the room stays as it was.
    ClearAllRoomAndPlayer(false);
    m_client->mpSendLeaveLobby();
}

void CLobbySkin::IsHandleEventFilterRoom_Name(const char* name)
{
    if (!Waiting())
        return;
    ClearAllRoomAndPlayer(false);
    m_client->mpSendGetLobbyForNameWithGameParam(name);
}

void CLobbySkin::IsHandleEventFilterRoom_Condition()
{
    if (!Waiting())
        return;
    // Old results go before the search starts, so an index the screens still hold finds no room
    // until OnMPListSessionSuccess fills the list. The filter members are set beforehand; the
    // conditions are lent to the call and stay owned here.
    ClearAllRoomAndPlayer(false);
    m_client->mpSendGetLobbyListWithGameParam(m_userNumber, m_filterFirst, m_filterPageSize,
                                              m_filterConditions.get(), m_filterFlag);
}

void CLobbySkin::IsHandleEventFilterRoom_Friend(unsigned char flag, CLobbyParameterAndQuery* conditions)
{
    if (!Waiting())
        return;
    ClearAllRoomAndPlayer(false);
    // The friend list goes out already packed; the count is taken from the packed bytes, not from
    // the list's own total.
    m_client->mpSendGetLobbyForFriendWithGameParam(
        m_userNumber, flag, LobbySkinPackedNameCount(m_friends.packed),
        reinterpret_cast<const char*>(m_friends.packed.data()), int(m_friends.packed.size()), conditions);
}

void CLobbySkin::IsHandleEventRoomInfo(int index)
{
    if (index < 0 || index >= int(m_rooms.size()) || !Waiting())
        return;
    // OnMPGetLobbyInfo writes its answer into the current room, so this index must stay current
    // until the reply.
    m_currentRoom = index;
    m_client->mpSendGetLobbyInfo(m_rooms[size_t(index)]->roomId);
}

void CLobbySkin::IsHandleEventJoinRoom(int index, unsigned char flag, const char* text)
{
    if (index < 0 || index >= int(m_rooms.size()) || !Waiting())
        return;
    // The join reply brings players but no room id, so the room joined is remembered through this
    // index.
    m_currentRoom = index;
    m_client->mpSendJoinLobby(m_rooms[size_t(index)]->roomId, flag, text, text ? int(std::strlen(text)) : 0);
}

void CLobbySkin::IsHandleEventRejoinRoom(int value)
{
    // After a finished match this is called straight from OnMPGameOver, so the step is set here.
    // In other cases the caller must have set LOBBY_REJOIN, or OnMPRejoinLobbySuccess ignores the
    // reply.
    if (m_gameOver) {
        m_LobbyState = LOBBY_REJOIN;
        m_ReturnState = LOBBY_NONE;
    }
    if (Waiting())
        m_client->mpSendRejoinLobby(value);
}

void CLobbySkin::IsHandleEventKickOut(const char* name)
{
    if (!Waiting())
        return;
    // The success reply carries no name, so the name is kept for OnMPKickOutPlayerSuccess. Sending
    // the cut copy makes the request and the later removal use the same bytes.
    m_kickOutName = name ? std::string(name, strnlen(name, NameBytes - 1)) : std::string();
    m_client->mpSendKickOut(m_kickOutName.c_str());
}

void CLobbySkin::IshandleEventLaunch()
{
    if (Waiting())
        m_client->mpSendLaunchLobbyGame();
}

void CLobbySkin::IsHandleEventAutoMatch(const char* gameText, const char* playerText, int a, int b)
{
    if (!Waiting())
        return;
    ClearAllRoomAndPlayer(false);
    m_autoMatchOutcome = 0;
    // Has to follow ClearAllRoomAndPlayer, which resets the kind to 0. Kind 3 makes OnMPGameOver
    // return to the main lobby instead of rejoining a room.
    m_roomKind = 3;
    AppendRoom()->gameParameters = gameText ? gameText : "";
    m_hasPlayerText = playerText != nullptr;
    m_playerText = playerText ? playerText : "";
    m_client->mpSendAutoMatchRequest(gameText, gameText ? int(std::strlen(gameText)) : 0, playerText,
                                     playerText ? int(std::strlen(playerText)) : 0, a, b, 0xFFFF);
}

void CLobbySkin::IsHandleEventAutoMatchCancel()
{
    if (!Waiting())
        return;
    m_autoMatchOutcome = 0;
    m_client->mpSendCancelAutoMatchRequest();
}

void CLobbySkin::IsHandleDisconnect()
{
    if (Waiting())
        m_client->mpSendDisconnect();
}

void CLobbySkin::OnMPGameOver()
{
    // Set before the rejoin below, which looks at it to choose its state. The finished match's
    // server is forgotten so that it cannot be taken for the next one.
    m_gameOver = true;
    m_gameServerAddress.clear();
    m_gameServerValue = 0;
    m_gameServerPort = 0;
    // An automatically matched room is not rejoined after its match.
    if (m_roomKind == 3) {
        m_LobbyState = LOBBY_MAIN;
        m_ReturnState = LOBBY_NONE;
        m_OnlineSubState = ONLINE_SUB_IDLE;
        return;
    }
    IsHandleEventRejoinRoom(0);
}

// ---- Replies --------------------------------------------------------------------------------

void CLobbySkin::OnMPEstablishConnectionSuccess()
{
    if (m_LobbyState != LOBBY_CONNECT)
        return;
    // The state moves on before the login is sent, because OnMPLoginSuccess accepts its reply in
    // LOBBY_LOGIN alone. With return state LOBBY_NONE, going back from a login error also
    // disconnects.
    m_LobbyState = LOBBY_LOGIN;
    m_ReturnState = LOBBY_NONE;
    IsHandleEventLgoin(0);
}

void CLobbySkin::OnMPLoginSuccess(DataPacket* packet)
{
    if (m_LobbyState != LOBBY_LOGIN)
        return;
    std::string name, second;
    LobbySkinReadString(packet, name);
    LobbySkinReadString(packet, second);
    // Both names are checked before either is stored, so a bad reply leaves the previous names in
    // place.
    if (!LobbySkinIsOwnNameValid(name) || !LobbySkinIsOwnNameValid(second)) {
        m_OnlineSubState = ONLINE_SUB_ERROR;
        return;
    }
    m_ownName = name;
    m_ownSecondName = second;
    if (m_client)
        m_client->setName(m_ownName.c_str());
    // The state stays LOBBY_LOGIN; choosing the next step is left to the code that watches for
    // ONLINE_SUB_DONE.
    m_OnlineSubState = ONLINE_SUB_DONE;
}

void CLobbySkin::OnMPCreateSessionSuccess(DataPacket* packet)
{
    if (m_LobbyState != LOBBY_CREATE_ROOM)
        return;
    m_LobbyState = LOBBY_IN_ROOM;
    m_ReturnState = LOBBY_MAIN;
    m_OnlineSubState = ONLINE_SUB_IDLE;
    m_roomKind = 1;
    // A room made here is new: this player is its host and its only member, with no spectator.
    m_players.clear();
    m_spectators.clear();
    // The host starts as not ready, with the player text given to IsHandleEventCreatRoom.
    AppendOwnPlayer(2);
    _ROOM_INFO* room = CurrentRoom() ? CurrentRoom() : AppendRoom();
    room->roomId = LobbySkinReadInt(packet);
    room->hostName = m_ownName;
    room->hostSecondName = m_ownSecondName;
}

void CLobbySkin::OnMPListSessionSuccess(DataPacket* packet)
{
    if (m_LobbyState != LOBBY_SEARCH_BY_NAME && m_LobbyState != LOBBY_SEARCH_LIST &&
        m_LobbyState != LOBBY_SEARCH_FRIENDS)
        return;
    m_LobbyState = LOBBY_ROOM_LIST;
    m_ReturnState = LOBBY_MAIN;
    m_OnlineSubState = ONLINE_SUB_IDLE;
    // No room is selected in a new list; an old index would point at an unrelated room.
    m_rooms.clear();
    m_currentRoom = -1;
    bool ok = false;
    const int32_t count = LobbySkinReadInt(packet, &ok);
    // The announced count is just an upper bound. If 50 rooms are announced and the message holds
    // 3, the fourth id cannot be read and the list ends with 3 rooms.
    for (int32_t i = 0; ok && i < count && int(m_rooms.size()) < MaxRooms; ++i) {
        std::unique_ptr<_ROOM_INFO> room(new _ROOM_INFO());
        room->roomId = LobbySkinReadInt(packet, &ok);
        if (!ok)
            break;  // the records present end here
        LobbySkinReadString(packet, room->hostName);
        LobbySkinReadString(packet, room->hostSecondName);
        room->maxPlayers = LobbySkinReadByte(packet);
        room->gameRunning = LobbySkinReadByte(packet);
        room->optionA = LobbySkinReadByte(packet);
        room->optionB = LobbySkinReadByte(packet);
        room->valueA = LobbySkinReadInt(packet);
        room->valueB = LobbySkinReadInt(packet);
        LobbySkinReadBlob(packet, room->gameParameters);
        m_rooms.push_back(std::move(room));
    }
}

void CLobbySkin::OnMPJoinSessionSuccess(DataPacket* packet)
{
    if (m_LobbyState != LOBBY_JOIN_ROOM)
        return;
    m_LobbyState = LOBBY_IN_ROOM;
    m_ReturnState = LOBBY_MAIN;
    m_OnlineSubState = ONLINE_SUB_IDLE;
    m_roomKind = 2;
    m_players.clear();
    m_spectators.clear();
    // ReadPlayers sets the index again when it meets the own name. If the list lacks it, the index
    // stays -1 and IsHandleEventSetReady does nothing.
    m_currentPlayer = -1;
    ReadPlayers(packet);
}

void CLobbySkin::OnMPLeaveSessionSuccess()
{
    if (m_LobbyState != LOBBY_LEAVE_ROOM)
        return;
    m_OnlineSubState = ONLINE_SUB_DONE;
    m_roomKind = 0;
}

void CLobbySkin::OnMPKickOutPlayerSuccess()
{
    if (m_LobbyState != LOBBY_KICK_OUT)
        return;
    m_LobbyState = LOBBY_IN_ROOM;
    m_ReturnState = LOBBY_MAIN;
    m_OnlineSubState = ONLINE_SUB_IDLE;
    // The name may belong to either list; spectators are searched when no player has it.
    if (!RemovePlayerNamed(m_kickOutName))
        RemoveSpectatorNamed(m_kickOutName);
}

void CLobbySkin::OnMPStartGameSuccess(DataPacket*)
{
    if (m_LobbyState != LOBBY_LAUNCH)
        return;
    m_OnlineSubState = ONLINE_SUB_DONE;
    // The server has accepted the launch but has not named the match server yet. From here
    // HandleServerNamed has LaunchTimeoutMs to arrive before Update reports a failure.
    m_launchTime = LobbySkinStamp();
}

void CLobbySkin::OnMPSetParamSuccess(int type)
{
    // The reply's type names the request it answers, which takes effect even when the screens
    // asked for something else before it came (the room's maker kicks a player, changes its
    // loadout or starts right after the room said its ready); the step the screens wait for is
    // done only when this is its reply.
    LobbyState answered = LOBBY_NONE;
    if (type == 37) {
        answered = LOBBY_SET_PLAYER_PARAM;
        if (_PLAYER_INFO* own = CurrentPlayer())
            own->parameters = m_playerText;
    } else if (type == 34) {
        answered = LOBBY_SET_GAME_PARAM;
        if (_ROOM_INFO* room = CurrentRoom())
            room->gameParameters = m_gameText;
    } else if (type == 40) {
        answered = LOBBY_SET_READY;
        if (_PLAYER_INFO* own = CurrentPlayer())
            own->status = 3;
    }
    // An unknown type leaves answered at LOBBY_NONE; the first test keeps that from matching a
    // session that is itself in LOBBY_NONE.
    if (answered != LOBBY_NONE && m_LobbyState == answered)
        m_OnlineSubState = ONLINE_SUB_DONE;
}

void CLobbySkin::OnMPGetLobbyInfo(DataPacket* packet)
{
    if (m_LobbyState != LOBBY_ROOM_INFO)
        return;
    // Done even when no room is selected, so the screens do not wait for a reply that has already
    // come.
    m_OnlineSubState = ONLINE_SUB_DONE;
    _ROOM_INFO* room = CurrentRoom();
    if (!room)
        return;
    // The order differs from that of a list record: the parameters come second, and the second
    // host name follows the two values. The id is not part of the reply and keeps its value.
    LobbySkinReadString(packet, room->hostName);
    LobbySkinReadBlob(packet, room->gameParameters);
    room->optionA = LobbySkinReadByte(packet);
    room->optionB = LobbySkinReadByte(packet);
    room->valueA = LobbySkinReadInt(packet);
    room->valueB = LobbySkinReadInt(packet);
    LobbySkinReadString(packet, room->hostSecondName);
    room->maxPlayers = LobbySkinReadByte(packet);
    room->gameRunning = LobbySkinReadByte(packet);
}

void CLobbySkin::OnMPAutoMatchRequeset(int result)
{
    if (m_LobbyState != LOBBY_AUTO_MATCH)
        return;
    // Result 0 ends the step with outcome 2. The wait code sets outcome 1 and leaves the step
    // waiting for a further answer; other results change nothing here.
    if (result == 0) {
        m_autoMatchOutcome = 2;
        m_OnlineSubState = ONLINE_SUB_DONE;
    } else if (result == ERROR_AUTO_MATCH_WAIT) {
        m_autoMatchOutcome = 1;
    }
}

void CLobbySkin::OnMPAutoMatchRequesetCancel()
{
    if (m_LobbyState == LOBBY_AUTO_MATCH_CANCEL)
        m_OnlineSubState = ONLINE_SUB_DONE;
}

void CLobbySkin::OnMPDisconnectSuccess()
{
    if (m_LobbyState != LOBBY_DISCONNECT)
        return;
    m_OnlineSubState = ONLINE_SUB_DONE;
    Disconnect();
    // Reset after Disconnect, so that whatever a callback sets during the disconnect does not
    // remain.
    m_LobbyState = m_ReturnState = LOBBY_NONE;
    m_roomKind = 0;
    m_OnlineSubState = ONLINE_SUB_IDLE;
}

void CLobbySkin::OnMPJoinPreDefinedRoomSessionSuccess(DataPacket* packet)
{
    if (m_LobbyState != LOBBY_JOIN_ROOM)
        return;
    // A predefined room has no ready phase: the session goes straight to a launch already
    // accepted.
    m_LobbyState = LOBBY_LAUNCH;
    m_ReturnState = LOBBY_MAIN;
    m_OnlineSubState = ONLINE_SUB_DONE;
    m_roomKind = 4;
    _ROOM_INFO* room = CurrentRoom() ? CurrentRoom() : AppendRoom();
    room->roomId = LobbySkinReadInt(packet);
    // Status 3 matters here: HandleServerNamed lets a ready player alone into the match, and it
    // also needs the room id read above.
    AppendOwnPlayer(3);
}

void CLobbySkin::OnMPRejoinLobbySuccess(DataPacket* packet, bool)
{
    if (m_LobbyState != LOBBY_REJOIN)
        return;
    m_LobbyState = LOBBY_IN_ROOM;
    m_ReturnState = LOBBY_NONE;
    m_OnlineSubState = ONLINE_SUB_IDLE;
    _ROOM_INFO* room = CurrentRoom() ? CurrentRoom() : AppendRoom();
    LobbySkinReadString(packet, room->hostName);
    room->optionA = LobbySkinReadByte(packet);
    room->optionB = LobbySkinReadByte(packet);
    room->maxPlayers = LobbySkinReadByte(packet);
    LobbySkinReadBlob(packet, room->gameParameters);
    room->gameRunning = LobbySkinReadByte(packet);
    std::string address;
    LobbySkinReadBlob(packet, address);
    // The packet reads signed shorts. Port 40000 arrives as -25536, and the cast turns it back
    // into 40000.
    const uint16_t value = uint16_t(LobbySkinReadShort(packet));
    const uint16_t port = uint16_t(LobbySkinReadShort(packet));
    // The match server is kept only when it is a usable address.
    const bool usable = LobbyAddress::IsValidHost(address) && port != 0;
    if (usable) {
        m_gameServerAddress = address;
        m_gameServerValue = value;
        m_gameServerPort = port;
    }
    // A running match is entered at once when its server is usable. Without one the session waits
    // in LOBBY_LAUNCH with the clock running, until HandleServerNamed supplies the address or
    // Update gives up. If no match runs, the player is simply back in the room.
    if (room->gameRunning) {
        m_launchTime = LobbySkinStamp();
        m_LobbyState = LOBBY_LAUNCH;
        m_ReturnState = LOBBY_MAIN;
        m_OnlineSubState = ONLINE_SUB_DONE;
        if (usable) {
            m_launchTime = 0;
            m_LobbyState = LOBBY_IN_GAME;
            m_ReturnState = LOBBY_IN_ROOM;
            m_OnlineSubState = ONLINE_SUB_IDLE;
        }
    }
    m_players.clear();
    m_spectators.clear();
    m_currentPlayer = -1;
    // The player records are last in the message, so they can be read only after the fields above.
    ReadPlayers(packet);
    // Cleared by a successful rejoin, so later rejoins go back to using the state their caller
    // set.
    m_gameOver = false;
}

// ---- Notifications --------------------------------------------------------------------------

void CLobbySkin::HandlePlayerLeft(DataPacket* packet)
{
    _ROOM_INFO* room = CurrentRoom();
    if (!room)
        return;
    std::string host;
    // The message names the room's host first and the leaving player second; both are read in that
    // order even when the host has not changed.
    LobbySkinReadString(packet, host);
    // A notification without a host name names no new host: the room keeps the one it has.
    if (!host.empty() && host != room->hostName) {
        // This player has inherited the room: it becomes kind 1, as for a room created here, and
        // the client is told that it is now the master.
        if (host == m_ownName) {
            m_roomKind = 1;
            if (m_client)
                m_client->SetMaster(true);
        }
        room->hostName = host;
        room->hostSecondName = m_ownSecondName;
    }
    std::string leaver;
    LobbySkinReadString(packet, leaver);
    // This player was removed from the room. The lists are emptied, so the search for the leaver
    // below must be skipped, and the session returns to the main lobby with m_roomNotice set for
    // the screens.
    if (!leaver.empty() && leaver == m_ownName) {
        ClearAllRoomAndPlayer(false);
        m_roomNotice = true;
        if (m_client)
            m_client->SetLobbyState(2);
        m_LobbyState = LOBBY_MAIN;
        m_ReturnState = LOBBY_NONE;
        m_OnlineSubState = ONLINE_SUB_IDLE;
        return;
    }
    if (!RemoveSpectatorNamed(leaver) && !RemovePlayerNamed(leaver))
        QX_DEBUG_OUT("OnMPProcessPushMessages: no find this player leave or kick out");
}

void CLobbySkin::HandleServerNamed(DataPacket* packet)
{
    // A server name counts while an accepted launch is waiting for it. With m_holdFlag set it is
    // taken in any state, because the launch push does not change the state then.
    if (!m_holdFlag && !(m_LobbyState == LOBBY_LAUNCH && m_OnlineSubState == ONLINE_SUB_DONE))
        return;
    std::string address;
    if (!LobbySkinReadString(packet, address))
        QX_DEBUG_OUT("GET SERVER IP FAILED");
    const uint16_t value = uint16_t(LobbySkinReadShort(packet));
    const uint16_t port = uint16_t(LobbySkinReadShort(packet));
    bool ok = false;
    const int32_t roomId = LobbySkinReadInt(packet, &ok);
    const _ROOM_INFO* room = CurrentRoom();
    const _PLAYER_INFO* own = CurrentPlayer();
    // Only the match of the room this player is in counts, and only a usable address.
    if (!ok || !room || room->roomId != roomId || !own)
        return;
    // Checked before anything is stored: a bad address leaves the known server unchanged and the
    // launch clock running, so the launch can still time out.
    if (!LobbyAddress::IsValidHost(address) || port == 0) {
        QX_DEBUG_OUT("GET SERVER IP FAILED");
        return;
    }
    m_gameServerAddress = address;
    m_gameServerValue = value;
    m_gameServerPort = port;
    m_launchTime = 0;
    if (m_holdFlag)
        return;  // the screens holding the launch read the server when they let go
    // Only a ready player enters. The return state is the room, so leaving the match state leads
    // back there.
    if (own->status == 3) {
        m_LobbyState = LOBBY_IN_GAME;
        m_ReturnState = LOBBY_IN_ROOM;
        m_OnlineSubState = ONLINE_SUB_IDLE;
        return;
    }
    // The room's match is named, but this player is not ready: it cannot enter, and no later
    // notification would end the launch. It fails now, as a launch that timed out does, so the
    // screens say so instead of waiting for ever; the named server stays known for them.
    m_errorCode = ERROR_LAUNCH_FAILED;
    m_OnlineSubState = ONLINE_SUB_ERROR;
}

void CLobbySkin::OnMPProcessPushMessages(DataPacket* packet, int type)
{
    // Recorded for every push, including the types that are ignored below.
    m_lastPushType = type;
    if (type < 17 || type > 80)
        return;
    switch (type) {
    case 17: case 18: {
        std::unique_ptr<_PLAYER_INFO> player(new _PLAYER_INFO());
        // A record without a name is dropped, since players are found by name later. StorePlayer
        // puts it in the right list.
        if (ReadPlayer(packet, *player))
            StorePlayer(std::move(player));
        break;
    }
    case 21: case 32:
        HandlePlayerLeft(packet);
        break;
    case 35:
        if (_ROOM_INFO* room = CurrentRoom())
            LobbySkinReadBlob(packet, room->gameParameters);
        break;
    case 38: {
        std::string name, ignored;
        LobbySkinReadString(packet, name);
        for (auto& player : m_players)
            if (player->name == name) {
                // The second name is not used, but it has to be read to reach the parameters
                // behind it.
                LobbySkinReadString(packet, ignored);
                LobbySkinReadBlob(packet, player->parameters);
                break;
            }
        break;
    }
    case 41: {
        std::string name, ignored;
        LobbySkinReadString(packet, name);
        if (m_players.empty())
            QX_DEBUG_OUT("OnMPProcessPushMessages: error get list failed");
        for (auto& player : m_players)
            if (player->name == name) {
                LobbySkinReadString(packet, ignored);
                unsigned char status = 0;
                // Read directly instead of through LobbySkinReadByte, so that a missing byte
                // leaves the old status and does not set it to 0.
                if (!packet->getByte(status))
                    QX_DEBUG_OUT("OnMPProcessPushMessages: error get status failed");
                else
                    player->status = status;
                break;
            }
        QX_DEBUG_OUT("OnMPProcessPushMessages: no find this player");
        break;
    }
    case 44:
        // The clock starts even while the launch is held; in that case the state stays where the
        // screens have it.
        m_launchTime = LobbySkinStamp();
        if (!m_holdFlag) {
            m_LobbyState = LOBBY_LAUNCH;
            m_ReturnState = LOBBY_IN_ROOM;
            m_OnlineSubState = ONLINE_SUB_DONE;
        }
        break;
    case 47: {
        const _ROOM_INFO* room = CurrentRoom();
        if (!room)
            break;
        m_playerUpdate = true;
        std::unique_ptr<_PLAYER_INFO> player(new _PLAYER_INFO());
        if (!ReadPlayer(packet, *player))
            break;
        // The new status picks the list that is searched and, if the name is not in it, extended.
        auto& list = player->status == 4 ? m_spectators : m_players;
        for (auto& entry : list)
            if (entry->name == player->name) {
                // Replaced in place, so the entry keeps its position and m_currentPlayer stays
                // right. The return is needed because the record has been moved away and must not
                // be added below.
                entry = std::move(player);
                return;
            }
        // A new player must fit both the room's own limit and MaxPlayers: in a room with
        // maxPlayers 4 and 4 players, a fifth is ignored.
        if (&list == &m_spectators) {
            if (int(m_spectators.size()) < MaxSpectators)
                m_spectators.push_back(std::move(player));
        } else if (int(m_players.size()) < room->maxPlayers && int(m_players.size()) < MaxPlayers) {
            m_players.push_back(std::move(player));
        }
        break;
    }
    case 50:
        HandleServerNamed(packet);
        break;
    case 76:
        // Gives the session a room id and an own player record, the two things HandleServerNamed
        // compares before it accepts a match server.
        if (_ROOM_INFO* room = CurrentRoom() ? CurrentRoom() : AppendRoom())
            room->roomId = LobbySkinReadInt(packet);
        AppendOwnPlayer(2);
        break;
    case 80: {
        std::string ignored;
        LobbySkinReadString(packet, ignored);
        // Disconnected before the code is set, so an error reported during the disconnect cannot
        // replace it; OnMPNetworkError leaves this code alone afterwards.
        if (m_client)
            m_client->mpDisconnect();
        m_errorCode = ERROR_SAME_ACCOUNT;
        m_OnlineSubState = ONLINE_SUB_ERROR;
        break;
    }
    default:
        break;
    }
}
