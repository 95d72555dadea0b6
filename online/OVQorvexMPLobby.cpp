/*
 * Runs the lobby client as a state machine that Update advances once per call. Apart from the
 * auto-match request, a request method writes its packet and queues a code in m_awaited; a later
 * Update takes one packet, matches its type to that code and calls the observer.
 * mpSendEstablishConnection only creates the connection, and Update completes the connect.
 * m_lobbyState gates the requests, so the order is connect, log in, then everything else. m_held
 * owns the packet a callback is reading, and m_dispatching keeps mpDisconnect from freeing it
 * during that callback.
 */
#include "online/OVQorvexMPLobby.h"

#include "online/CLobbyParameterAndQuery.h"
#include "online/LobbyAddress.h"
#include "online/OConfLines.h"
#include "online/OVQorvexPing.h"
#include "online/OVQorvexUserFriend.h"
#include "online/QXApi.h"

#include <cstdlib>
#include <cstring>

namespace {
// Shared by all lobby clients in the process. Only StartPing reads it, so clearing it does not
// stop a ping that already runs.
bool s_lobbyPingEnabled = true;
OVQorvexSocket* (*s_lobbySocketMaker)(const char*, int) = nullptr;
} // namespace

void OVQorvexMPLobby::SetPingEnabledForTests(bool enabled) { s_lobbyPingEnabled = enabled; }

void OVQorvexMPLobby::SetSocketMakerForTests(OVQorvexSocket* (*maker)(const char*, int))
{
    // Takes effect for connections made after this call; null goes back to handing ConnectionLobby
    // no socket of its own.
    s_lobbySocketMaker = maker;
}

// The observer is called without a null check, so it must be valid and stay so for as long as
// requests or updates are made. A null address lets the config file supply one, while an empty
// string still counts as a given address and shuts the config key out.
OVQorvexMPLobby::OVQorvexMPLobby(OVQorvexMPBaseObserver* observer, const char* address)
    : m_observer(observer), m_hasAddress(address != nullptr), m_address(address ? address : "")
{
    Init();
}

OVQorvexMPLobby::~OVQorvexMPLobby()
{
    // mpDisconnect makes no observer call, so destruction is silent. It also stops the ping; the
    // check further down covers a ping left without a connection, as when Init has run again.
    if (m_connection)
        mpDisconnect();
    m_connection.reset();
    if (m_ping)
        m_ping->Stop();
}

void OVQorvexMPLobby::Init()
{
    m_waiting = false;
    m_connection.reset();
    ClearAwaited();
    m_lobbyState = 0;
    m_hasErrorText = false;
    m_errorText.clear();
    m_autoMatch = false;
    LoadConfig();
    m_pingValue = -1;
}

// Without the config file the method returns before any address is parsed, so even an address
// given to the constructor stays unused and m_host is not set here.
bool OVQorvexMPLobby::LoadConfig()
{
    std::string text;
    if (!OConfLines::Read(text)) {
        QX_DEBUG_OUT("[OVQorvexMPBase] load config - %s not found \n", OConfLines::FileName);
        return false;
    }
    bool usedUrl = false;
    OConfLines::ForEach(text, [&](const std::string& key, const std::string& value) {
        if (key == "OGI") {
            // strtol yields 0 for a value that does not start with a number, so a malformed entry
            // gives game ID 0.
            m_gameID = int32_t(std::strtol(value.c_str(), nullptr, 10));
        } else if (key == "QorvexMPURL" && !m_hasAddress) {
            usedUrl = true;
            if (!LobbyAddress::Parse(value, m_host, m_port))
                QX_DEBUG_OUT("[OVQorvexMPBase] QorvexMPURL is no lobby address\n");
        }
    });
    // The constructor's address is parsed only after the whole file has been walked. The key
    // branch above skips the URL when such an address exists, so the two sources never both write
    // m_host and m_port.
    if (!usedUrl && m_hasAddress && !LobbyAddress::Parse(m_address, m_host, m_port))
        QX_DEBUG_OUT("[OVQorvexMPBase] the lobby address is no lobby address\n");
    return true;
}

void OVQorvexMPLobby::setName(const char* name)
{
    // Clearing the whole buffer first supplies the terminator, as strncpy adds none when the name
    // fills its limit. A 70-character name keeps its first 63 characters and byte 64 stays zero; a
    // null name becomes empty. mpSendEstablishConnection hands the name over when it makes a
    // connection, so set it before that.
    std::memset(m_name, 0, sizeof(m_name));
    if (name)
        std::strncpy(m_name, name, sizeof(m_name) - 1);
}

// Takes the error text from the held packet, so it must run before m_held is released. With no
// packet or an empty one, getErrMsg returns an empty string, not null. A pointer obtained from
// getErrMsg earlier is no longer valid after this.
void OVQorvexMPLobby::setErrMsg()
{
    m_hasErrorText = true;
    m_errorText.clear();
    if (m_held && m_held->getMessageLen() > 0) {
        const char* body = reinterpret_cast<const char*>(m_held->getMessageBody());
        // As text, the message reads up to its first zero byte.
        m_errorText.assign(body, strnlen(body, size_t(m_held->getMessageLen())));
    }
}

void OVQorvexMPLobby::setErrMsg(const char* text)
{
    // Null is kept apart from an empty text: after setErrMsg(nullptr), getErrMsg returns null.
    m_hasErrorText = text != nullptr;
    m_errorText = text ? text : "";
}

// Does no network work on the new connection itself; phase 1 tells Update to attempt the connect.
// If the lobby has already answered a connect, success is reported at once and the connection is
// kept.
void OVQorvexMPLobby::mpSendEstablishConnection()
{
    if (m_lobbyState != 0) {
        m_lastError = 0;
        m_observer->OnMPEstablishConnectionSuccess();
        return;
    }
    // An earlier attempt that never reached state 1 is closed first, which also drops the requests
    // queued on it, so their codes cannot match replies on the new connection.
    if (m_connection) {
        mpDisconnect();
        m_connection.reset();
    }
    // -1 marks an operation in progress; it is replaced by 0 or an error code when the outcome is
    // known.
    m_lastError = -1;
    const char* host = m_host.empty() ? nullptr : m_host.c_str();
    OVQorvexSocket* socket = s_lobbySocketMaker ? s_lobbySocketMaker(host, m_port) : nullptr;
    m_connection.reset(new ConnectionLobby(host, m_port, socket));
    m_connection->setName(m_name);
    m_connectionPhase = 1;
}

void OVQorvexMPLobby::mpSendDisconnect()
{
    if (!m_connection)
        return;
    // On a live connection the lobby is told first, and success is reported when reply type 4
    // arrives; if none comes, the reply time-out in Update closes the connection instead.
    // Otherwise there is nobody to wait for, so it ends here at once.
    if (m_connection->isConnected()) {
        m_lastError = -1;
        m_connection->sendFinishConnectionPackage();
        EndRequest(PENDING_DISCONNECT);
        return;
    }
    mpDisconnect();
    m_lastError = 0;
    m_observer->OnMPDisconnectSuccess();
}

// Closes everything locally without telling the observer; callers set m_lastError and report
// afterwards. The connection object itself stays in m_connection, so callers that need a fresh one
// must reset it too.
void OVQorvexMPLobby::mpDisconnect()
{
    m_pingValue = -1;
    if (m_ping) {
        m_ping->Stop();
        m_ping.reset();
    }
    if (m_connection)
        m_connection->disconnect();
    // A closed connection answers nothing more: no request waits for it.
    ClearAwaited();
    // An observer may disconnect from inside a callback that still reads the held packet: it
    // goes when the callback has returned.
    if (!m_dispatching)
        m_held.reset();
    m_lobbyState = 0;
}

void OVQorvexMPLobby::StartPing()
{
    // A ping needs an address given at construction: a host that came from the config key alone
    // never starts one. The m_ping check keeps a second ping from replacing a running one.
    if (m_ping || !m_hasAddress || m_host.empty() || !s_lobbyPingEnabled)
        return;
    m_ping.reset(new OVQorvexPing(m_host.c_str(), 0));
    m_ping->Start();
}

void OVQorvexMPLobby::Update()
{
    if (!m_connection)
        return;
    if (!m_connection->isConnected()) {
        // Phase 1 repeats connect() on each update for as long as it reports that it is still
        // connecting. Any other failure moves to phase 3 and falls through to the network error,
        // as does a connection without a socket.
        if (m_connection->hasSocket() && m_connectionPhase == 1) {
            if (m_connection->connect()) {
                // Starts the time-out for the lobby's greeting, message type 2. m_waiting is set
                // directly because no entry in m_awaited stands for the connect.
                m_connection->setLobbyRequestTime(QX_API_GET_TIME());
                m_waiting = true;
                m_connectionPhase = 2;
                m_connection->setConnectState(Connection::CONNECT_NOT_STARTED);
                return;
            }
            if (m_connection->getConnectState() == Connection::CONNECT_CONNECTING)
                return;
            m_connectionPhase = 3;
            m_connection->setConnectState(Connection::CONNECT_NOT_STARTED);
        }
        mpDisconnect();
        m_lastError = -2;
        m_observer->OnMPNetworkError(-2);
        return;
    }
    // A frame the socket took only in part goes on from where it stopped.
    m_connection->sendData();
    m_connection->receiveDataLen();
    m_pingValue = m_ping ? m_ping->GetResult() : -1;
    // The comparison is strict: with a request time of 1000, a clock of 19000 still waits and
    // 19001 gives up.
    if (m_waiting && QX_API_GET_TIME() - m_connection->getLobbyRequestTime() > ReplyTimeoutMs) {
        m_waiting = false;
        QX_DEBUG_OUT("Timeout expired! m_LobbyStatus = %d", GetPending());
        // The error code and the logged pending code are read before mpDisconnect, which resets
        // the state to 0 and empties the queue. Read afterwards, the choice would always be 41,
        // even for a logged-in client.
        const int error = m_lobbyState > 1 ? 16434 : 41;
        m_lastError = error;
        mpDisconnect();
        ClearAwaited();
        m_observer->OnMPNetworkError(error);
        return;
    }
    // True means the packet can go now. After false it stays held until the next pass or a
    // disconnect, so a packet pointer the observer was given remains valid for that time.
    if (mpProcessIncomingMessages())
        m_held.reset();
}

// Reads the result that leads a reply. Zero is success; a missing value is reported as network
// error 40, and any other value goes to the observer as a function error with the packet's text.
// For example, result 7 sets m_lastError to 7 and calls OnMPFunctionError with 7. m_lastError is
// set before each callback, so the observer can read it there.
bool OVQorvexMPLobby::TakeResult(int32_t& result, const char* missing)
{
    if (!m_held->getInt(result)) {
        QX_DEBUG_OUT(missing);
        m_held.reset();
        m_lastError = 40;
        m_observer->OnMPNetworkError(40);
        return false;
    }
    if (result != 0) {
        setErrMsg();
        m_lastError = result;
        m_observer->OnMPFunctionError(getErrMsg(), result);
        return false;
    }
    m_lastError = 0;
    return true;
}

namespace {

// The request each reply answers; 0 for the predefined join's own reply, which answers whatever
// waits (it takes the waiting join when there is one).
struct SLobbyReplyMatch { int32_t type; int32_t pending; };
// The columns are separate number ranges. Reply type 14 answers PENDING_LIST, which is 11, while
// code 14 is PENDING_JOIN, reached from type 16. A new reply needs a row here and a case in the
// second switch below: without the row it is dropped, without the case a successful one is
// accepted in silence.
const SLobbyReplyMatch LobbyReplyMatches[] = {
    {4, OVQorvexMPLobby::PENDING_DISCONNECT},  {6, OVQorvexMPLobby::PENDING_LOGIN},
    {12, OVQorvexMPLobby::PENDING_CREATE},     {14, OVQorvexMPLobby::PENDING_LIST},
    {16, OVQorvexMPLobby::PENDING_JOIN},       {20, OVQorvexMPLobby::PENDING_LEAVE},
    {23, OVQorvexMPLobby::PENDING_INFO},       {25, OVQorvexMPLobby::PENDING_KICK_OUT},
    {34, OVQorvexMPLobby::PENDING_GAME_PARAM}, {37, OVQorvexMPLobby::PENDING_USER_PARAM},
    {40, OVQorvexMPLobby::PENDING_STATUS},     {43, OVQorvexMPLobby::PENDING_LAUNCH},
    {46, OVQorvexMPLobby::PENDING_REJOIN},     {53, OVQorvexMPLobby::PENDING_FOR_NAME},
    {55, OVQorvexMPLobby::PENDING_FOR_FRIEND}, {75, OVQorvexMPLobby::PENDING_CANCEL_AUTO_MATCH},
    {97, OVQorvexMPLobby::PENDING_LIST_PARAM}, {98, OVQorvexMPLobby::PENDING_FOR_NAME_PARAM},
    {100, OVQorvexMPLobby::PENDING_FOR_FRIEND_PARAM}, {102, OVQorvexMPLobby::PENDING_PLAYER_COUNTER},
    {104, 0},
};

// The request code a reply type answers; false for a type that is no reply.
bool LobbyReplyAnswers(int32_t type, int32_t& pending)
{
    // Success is returned apart from the code because 0 is itself a valid entry in the table.
    for (const SLobbyReplyMatch& m : LobbyReplyMatches)
        if (m.type == type) {
            pending = m.pending;
            return true;
        }
    return false;
}

} // namespace

// Handles at most one packet. The first switch takes the greeting and pushed messages, which need
// no waiting request; whatever remains must match m_awaited. The return value only tells Update
// whether to release the packet and says nothing about success.
bool OVQorvexMPLobby::mpProcessIncomingMessages()
{
    // Keep-alives begin after login; before that, nothing is sent from here.
    if (m_lobbyState > 1 && m_connection)
        m_connection->keepConnectionAlive();
    m_held.reset();
    DataPacket* next = m_connection ? m_connection->getNextIncomingPacket() : nullptr;
    if (!next)
        return false;
    m_held.reset(next);
    // The destructor clears the flag on every return path below. Were it left set, later calls to
    // mpDisconnect would never release the held packet.
    struct SLobbyDispatchGuard {
        bool& flag;
        ~SLobbyDispatchGuard() { flag = false; }
    } guard{m_dispatching};
    m_dispatching = true;
    unsigned char header = 0;
    // Two leading bytes are read off and not used, so that the result reads below start behind
    // them.
    m_held->getByte(header);
    m_held->getByte(header);
    const int32_t type = m_held->GetMessageType();
    QX_DEBUG_OUT("get respone Msg type: %d", type);
    OVQorvexMPBaseObserver* const observer = m_observer;
    int32_t result = 0;

    switch (type) {
    case 2:
        // The connect is answered; a request made meanwhile still waits.
        m_waiting = !m_awaited.empty();
        m_lastError = 0;
        m_lobbyState = 1;
        observer->OnMPEstablishConnectionSuccess();
        StartPing();
        return true;
    // The result is only checked for presence; its value is not passed on.
    case 10:
        if (!m_held->getInt(result)) {
            QX_DEBUG_OUT("Msg error 2");
            m_held.reset();
            m_lastError = 40;
            observer->OnMPNetworkError(40);
        }
        return false;
    // Pushed messages go to the observer as they are and leave m_awaited alone, so they can
    // neither answer a request nor move the time-out.
    case 17: case 18: case 21: case 32: case 35: case 38: case 41: case 47: case 80:
        observer->OnMPProcessPushMessages(m_held.get(), type);
        return false;
    // The pushed counterpart of reply 43: both put the client in game, and the state changes
    // before the callback so that mpIsInGame is already true there.
    case 44:
        m_lobbyState = 5;
        observer->OnMPProcessPushMessages(m_held.get(), type);
        return false;
    case 50:
        m_lastError = 0;
        observer->OnMPProcessPushMessages(m_held.get(), type);
        return false;
    case 76:
        // Once a cancel has cleared m_autoMatch, messages of this type still on their way are
        // ignored.
        if (m_autoMatch) {
            m_lastError = 0;
            observer->OnMPProcessPushMessages(m_held.get(), type);
        }
        return false;
    case 57:
        // The auto-match request queues no code, so m_autoMatch takes the place of a waiting
        // entry. Results 0 and 16433 both count as accepted and move to state 3; any other value
        // is reported as a function error and leaves the flag set.
        if (!m_autoMatch)
            return false;
        if (!m_held->getInt(result)) {
            QX_DEBUG_OUT("Msg error 2");
            m_held.reset();
            m_lastError = 40;
            observer->OnMPNetworkError(40);
        } else if (result == 0 || result == 16433) {
            m_lobbyState = 3;
            observer->OnMPAutoMatchRequeset(result);
        } else {
            setErrMsg();
            m_lastError = result;
            observer->OnMPFunctionError(getErrMsg(), result);
        }
        return false;
    default:
        break;
    }

    int32_t asked = PENDING_NONE;
    if (!LobbyReplyAnswers(type, asked))
        return false;  // no reply: dropped
    // mpSendJoinPredefinedLobby waits under the same code as a plain join. Type 104 removes the
    // oldest such entry if there is one and is processed either way.
    if (asked == 0)
        TakeAwaited(PENDING_JOIN);
    else if (!TakeAwaited(asked))
        return false;  // no waiting request asked for it: dropped
    // Handled before TakeResult, so no result is read from this reply. The packet survives
    // mpDisconnect because m_dispatching is set.
    if (type == 4) {
        mpDisconnect();
        m_lastError = 0;
        observer->OnMPDisconnectSuccess();
        return false;
    }
    if (type == 6)
        m_lobbyState = 2;
    if (type == 12) {
        m_lobbyState = 3;
        m_isMaster = true;
    }
    const char* missing = type == 43 || type == 46 ? "Msg error" : type == 104 ? "Join Predefined Room Error 2"
                                                                               : "Msg error 2";
    const bool ok = TakeResult(result, missing);
    if (ok) {
        switch (type) {
        case 6: observer->OnMPLoginSuccess(m_held.get()); break;
        case 12: observer->OnMPCreateSessionSuccess(m_held.get()); break;
        case 14: case 53: case 55: case 97: case 98: case 100: observer->OnMPListSessionSuccess(m_held.get()); break;
        // A joiner is not the host, so a master flag left from an earlier room is cleared. State
        // and flag are set before the callback and only after a zero result.
        case 16:
            m_isMaster = false;
            m_lobbyState = 3;
            observer->OnMPJoinSessionSuccess(m_held.get());
            break;
        case 20:
            m_lobbyState = 2;
            observer->OnMPLeaveSessionSuccess();
            break;
        case 23: observer->OnMPGetLobbyInfo(m_held.get()); break;
        case 25: observer->OnMPKickOutPlayerSuccess(); break;
        case 34: case 37: case 40: observer->OnMPSetParamSuccess(type); break;
        case 43:
            m_lobbyState = 5;
            observer->OnMPStartGameSuccess(m_held.get());
            break;
        case 46: observer->OnMPRejoinLobbySuccess(m_held.get(), false); break;
        case 75: observer->OnMPAutoMatchRequesetCancel(); break;
        case 102: observer->OnMPGetPlayerCounterSuccess(m_held.get()); break;
        case 104: observer->OnMPJoinPreDefinedRoomSessionSuccess(m_held.get()); break;
        default: break;
        }
    }
    // These two replies are released at once, whether or not their result was zero.
    return type == 14 || type == 20;
}

// When this returns true, the caller must write its packet and then call EndRequest, or the reply
// will find no entry and be dropped. m_lastError stays -1 until an outcome is known.
bool OVQorvexMPLobby::BeginRequest(const char* what)
{
    QX_DEBUG_OUT(what);
    if (m_lobbyState < 2 || !m_connection) {
        m_lastError = 50;
        m_observer->OnMPNetworkError(50);
        return false;
    }
    m_lastError = -1;
    return true;
}

void OVQorvexMPLobby::EndRequest(int pending)
{
    const uint32_t now = QX_API_GET_TIME();
    // The time-out runs from the oldest request still waiting: a request made behind another
    // does not put off the other's time-out.
    if (m_awaited.empty() && m_connection)
        m_connection->setLobbyRequestTime(now);
    m_awaited.push_back(SAwaited{pending, now});
    m_waiting = true;
}

// Replies of different kinds may arrive in any order. With requests sent at 1000 and 4000, taking
// the first moves the time-out base to 4000; taking the second first leaves it at 1000. Equal
// codes are taken oldest first.
bool OVQorvexMPLobby::TakeAwaited(int pending)
{
    for (auto it = m_awaited.begin(); it != m_awaited.end(); ++it) {
        if (it->pending != pending)
            continue;
        m_awaited.erase(it);
        m_waiting = !m_awaited.empty();
        if (m_waiting && m_connection)
            m_connection->setLobbyRequestTime(m_awaited.front().sentAt);
        return true;
    }
    return false;
}

void OVQorvexMPLobby::ClearAwaited() { m_awaited.clear(); }

// Does not use BeginRequest, which demands state 2, the state that login itself brings about. Only
// the existence of a connection is checked, not that the lobby has greeted.
void OVQorvexMPLobby::mpSendLobbyLogin(int32_t id, const char* name, int length, unsigned char flag)
{
    QX_DEBUG_OUT("OVQorvexMPLobby::mpSendLobbyLogin\n");
    // Asked to log in before any connection was made, the client reports the network error a
    // failed connect reports: there is nothing to write the login to.
    if (!m_connection) {
        m_lastError = -2;
        m_observer->OnMPNetworkError(-2);
        return;
    }
    m_lastError = -1;
    m_connection->sendLobbyLoginPackage(id, name, length, flag);
    EndRequest(PENDING_LOGIN);
}

void OVQorvexMPLobby::mpSendLobbyLoginWithGameCenter(int32_t id, const char* name, int length, unsigned char flag,
                                                     unsigned char flag2, const char* account, const char* alias)
{
    QX_DEBUG_OUT("OVQorvexMPLobby::mpSendLobbyLoginWithGameCenter\n");
    // As mpSendLobbyLogin: no connection made yet is a network error.
    if (!m_connection) {
        m_lastError = -2;
        m_observer->OnMPNetworkError(-2);
        return;
    }
    m_lastError = -1;
    m_connection->sendLobbyLoginPackageWithGameCenter(id, name, length, flag, flag2, account, alias);
    EndRequest(PENDING_LOGIN);
}

void OVQorvexMPLobby::mpSendCreateLobby(const char* name, unsigned char a, unsigned char b, int playerLimit,
                                        const char* gameText, int gameLength, const char* playerText,
                                        int playerLength, CLobbyParameterAndQuery* conditions)
{
    if (!BeginRequest("OVQorvexMPLobby::mpSendCreateLobby\n"))
        return;
    // The player limit is narrowed to 16 bits, so it must not exceed 32767. The same holds for the
    // other room requests that take one.
    m_connection->sendCreateLobbyPackage(name, a, b, int16_t(playerLimit), gameText, gameLength, playerText,
                                         playerLength, conditions);
    EndRequest(PENDING_CREATE);
}

void OVQorvexMPLobby::mpSendCreateLobbyWithGameCenter(const char* name, unsigned char a, unsigned char b,
                                                      int playerLimit, const char* gameText, int gameLength,
                                                      const char* playerText, int playerLength,
                                                      CLobbyParameterAndQuery* conditions,
                                                      const std::vector<std::string>& accounts)
{
    if (!BeginRequest("OVQorvexMPLobby::mpSendCreateLobbyWithGameCenter\n"))
        return;
    m_connection->sendCreateLobbyPackageWithGameCenter(name, a, b, int16_t(playerLimit), gameText, gameLength,
                                                       playerText, playerLength, conditions, accounts);
    EndRequest(PENDING_CREATE);
}

void OVQorvexMPLobby::mpSendGetLobbyList(int user, int first, unsigned char pageSize,
                                         CLobbyParameterAndQuery* conditions, unsigned char flag)
{
    if (!BeginRequest("OVQorvexMPLobby::mpSendGetLobbyList\n"))
        return;
    // A page size of 0 becomes 1 and a negative start becomes 0. Request 13 is answered by type
    // 14.
    m_connection->sendGetLobbyListPackage(13, user, pageSize ? pageSize : 1, first < 0 ? 0 : first, conditions, flag);
    EndRequest(PENDING_LIST);
}

void OVQorvexMPLobby::mpSendGetLobbyListWithGameParam(int user, int first, unsigned char pageSize,
                                                      CLobbyParameterAndQuery* conditions, unsigned char flag)
{
    if (!BeginRequest("OVQorvexMPLobby::mpSendGetLobbyListWithGameParam\n"))
        return;
    // Same clamping as the plain list. Request 96 is answered by type 97, and both kinds of list
    // end in OnMPListSessionSuccess.
    m_connection->sendGetLobbyListPackage(96, user, pageSize ? pageSize : 1, first < 0 ? 0 : first, conditions, flag);
    EndRequest(PENDING_LIST_PARAM);
}

void OVQorvexMPLobby::mpSendJoinLobby(int roomId, unsigned char flag, const char* text, int length)
{
    if (!BeginRequest("OVQorvexMPLobby::mpSendJoinLobby\n"))
        return;
    m_connection->sendJoinLobbyPackage(roomId, flag, text, length);
    EndRequest(PENDING_JOIN);
}

void OVQorvexMPLobby::mpSendJoinPredefinedLobby(const char* name, int nameLength, const char* text, int textLength,
                                                int playerLimit, const std::map<int, std::string>& parameters)
{
    if (!BeginRequest("OVQorvexMPLobby::mpSendJoinPredefinedLobby\n"))
        return;
    CLobbyParameterAndQuery values;
    CLobbyParameterAndQuery conditions;
    // Each parameter is entered twice, as a value and as an equality condition: an entry 5 with
    // text "abc" sets value 5 to "abc" and requires 5 to equal "abc". Both objects live on the
    // stack, so the send call must not keep their addresses.
    for (const auto& entry : parameters) {
        values.SetParameterValue(entry.first, entry.second.c_str());
        conditions.AddQueryCondition(entry.first, CLobbyParameterAndQuery::CompareEqual, entry.second.c_str());
    }
    m_connection->sendJoinPredefinedLobbyPackage(name, nameLength, text, textLength, int16_t(playerLimit),
                                                 &conditions, &values);
    EndRequest(PENDING_JOIN);
}

// The state stays in the room until reply 20 arrives with a zero result.
void OVQorvexMPLobby::mpSendLeaveLobby()
{
    if (!BeginRequest("OVQorvexMPLobby::mpSendLeaveLobby\n"))
        return;
    m_connection->sendLeaveLobbyPackage();
    EndRequest(PENDING_LEAVE);
}

void OVQorvexMPLobby::mpSendGetLobbyInfo(int roomId)
{
    if (!BeginRequest("OVQorvexMPLobby::mpSendGetLobbyInfo\n"))
        return;
    m_connection->sendGetLobbyInfo(roomId);
    EndRequest(PENDING_INFO);
}

void OVQorvexMPLobby::mpSendKickOut(const char* name)
{
    if (!BeginRequest("OVQorvexMPLobby::mpSendKickOut\n"))
        return;
    m_connection->sendKickOutPackage(name);
    EndRequest(PENDING_KICK_OUT);
}

void OVQorvexMPLobby::mpSendSetGameParameter(const char* text, int length, CLobbyParameterAndQuery* conditions)
{
    if (!BeginRequest("OVQorvexMPLobby::mpSendSetGameParameter\n"))
        return;
    m_connection->sendSetGameParameter(text, length, conditions);
    EndRequest(PENDING_GAME_PARAM);
}

void OVQorvexMPLobby::mpSendSetUserParameter(const char* text, int length)
{
    if (!BeginRequest("OVQorvexMPLobby::mpSendSetUserParameter\n"))
        return;
    m_connection->sendSetUserParameter(text, length);
    EndRequest(PENDING_USER_PARAM);
}

void OVQorvexMPLobby::mpSendSetPlayerStatus(unsigned char status)
{
    if (!BeginRequest("OVQorvexMPLobby::mpSendSetPlayerStatus\n"))
        return;
    m_connection->sendSetPlayerStatusPackage(status);
    EndRequest(PENDING_STATUS);
}

// The state becomes 5 only with a successful reply 43, not when the request is sent.
void OVQorvexMPLobby::mpSendLaunchLobbyGame()
{
    if (!BeginRequest("OVQorvexMPLobby::mpSendLaunchLobbyGame\n"))
        return;
    m_connection->sendLunchLobbyGamePackage();
    EndRequest(PENDING_LAUNCH);
}

void OVQorvexMPLobby::mpSendRejoinLobby(int value)
{
    if (!BeginRequest("OVQorvexMPLobby::mpSendRejoinLobby\n"))
        return;
    m_connection->sendRejoinLobbyPackage(value);
    EndRequest(PENDING_REJOIN);
}

void OVQorvexMPLobby::mpSendGetLobbyForName(const char* name)
{
    if (!BeginRequest("OVQorvexMPLobby::mpSendGetLobbyForName\n"))
        return;
    m_connection->sendGetLobbyForName(52, name);
    EndRequest(PENDING_FOR_NAME);
}

void OVQorvexMPLobby::mpSendGetLobbyForNameWithGameParam(const char* name)
{
    if (!BeginRequest("OVQorvexMPLobby::mpSendGetLobbyForNameWithGameParam\n"))
        return;
    // This 97 is an outgoing request number, answered by type 98; it is unrelated to incoming type
    // 97, which answers the list request 96.
    m_connection->sendGetLobbyForName(97, name);
    EndRequest(PENDING_FOR_NAME_PARAM);
}

void OVQorvexMPLobby::mpSendGetLobbyForFriend(int user, unsigned char flag, int count, const char* names, int length)
{
    if (!BeginRequest("OVQorvexMPLobby::mpSendGetLobbyForFriend\n"))
        return;
    m_connection->sendGetLobbyForFriend(54, user, flag, count, names, length, nullptr);
    EndRequest(PENDING_FOR_FRIEND);
}

// Takes at most the first 30 friends and writes them from the highest index down: with 40 friends,
// indexes 29 to 0. Null friends give a count of 0 and an empty block. Lengths are written high
// byte first, so "abc" becomes the bytes 0, 3, a, b, c. A name of 200 bytes is cut to 127.
std::string OVQorvexMPLobby::PackFriendNames(OVQorvexUserFriend* friends, int& count)
{
    std::string packed;
    count = friends ? friends->GetFriendsCount() : 0;
    if (count > MaxFriends)
        count = MaxFriends;
    if (count < 0)
        count = 0;
    for (int i = count - 1; i >= 0; --i) {
        const char* name = friends->GetName(i);
        if (!name)
            continue;
        const size_t n = strnlen(name, MaxFriendName);
        packed.push_back(char(uint8_t(n >> 8)));
        packed.push_back(char(uint8_t(n)));
        packed.append(name, n);
    }
    return packed;
}

void OVQorvexMPLobby::mpSendGetLobbyForFriend(int user, unsigned char flag, OVQorvexUserFriend* friends)
{
    int count = 0;
    // The packed block contains zero bytes, so it must travel with its explicit size and not as a
    // C string. PackFriendNames also fills in count, so it has to run before the send.
    const std::string packed = PackFriendNames(friends, count);
    mpSendGetLobbyForFriend(user, flag, count, packed.data(), int(packed.size()));
}

void OVQorvexMPLobby::mpSendGetLobbyForFriendWithGameParam(int user, unsigned char flag, int count,
                                                           const char* names, int length,
                                                           CLobbyParameterAndQuery* conditions)
{
    if (!BeginRequest("OVQorvexMPLobby::mpSendGetLobbyForFriendWithGameParam\n"))
        return;
    m_connection->sendGetLobbyForFriend(99, user, flag, count, names, length, conditions);
    EndRequest(PENDING_FOR_FRIEND_PARAM);
}

// No EndRequest here: an auto-match may stay open without the reply time-out running for it. Its
// answer is accepted through m_autoMatch when type 57 arrives.
void OVQorvexMPLobby::mpSendAutoMatchRequest(const char* gameText, int gameLength, const char* playerText,
                                             int playerLength, int a, int b, unsigned short c)
{
    if (!BeginRequest("OVQorvexMPLobby::mpSendAutoMatchRequest\n"))
        return;
    m_autoMatch = true;
    m_connection->sendAutoMatchPackage(gameText, gameLength, playerText, playerLength, a, b, int16_t(c));
}

void OVQorvexMPLobby::mpSendCancelAutoMatchRequest()
{
    if (!BeginRequest("OVQorvexMPLobby::mpSendCancelAutoMatchRequest\n"))
        return;
    // The flag and state change at once, without waiting for reply 75, so late messages of types
    // 57 and 76 are ignored and cannot put the client back into a room.
    m_autoMatch = false;
    m_lobbyState = 2;
    m_connection->sendCancelAutoMatchPackage();
    EndRequest(PENDING_CANCEL_AUTO_MATCH);
}

void OVQorvexMPLobby::mpSendGetPlayerCounter()
{
    if (!BeginRequest("OVQorvexMPLobby::mpSendGetPlayerCounter\n"))
        return;
    m_connection->sendGetPlayerCounter();
    EndRequest(PENDING_PLAYER_COUNTER);
}
