/*
 * One thread polls the listening socket, a wake pipe and the client connections, cuts incoming
 * bytes into frames and acts on them one at a time. Handling a request only changes state and
 * appends bytes to the out strings of the connections concerned; the loop sends these later in the
 * same pass. Connections, rooms and settings share one mutex, which the loop releases while it
 * waits in poll, so public calls get in between passes. The private methods expect that mutex to
 * be held and must not call the public ones that lock it again. Closed connections are only marked
 * during a pass and erased at its end, which keeps references to them valid.
 */
#include "tools/onlineserver/lib/LobbyTestServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace onlinetest {

namespace {

// Reads the fields of one message; a field past the end reads empty and clears ok.
struct SLobbyReader
{
    const std::string& s;
    size_t at;
    bool ok = true;

    // Checks the whole field before a byte of it is used. On failure the position jumps to the
    // end, so later fields fail too instead of being read from the wrong place.
    bool Has(size_t n)
    {
        if (at + n > s.size()) {
            ok = false;
            at = s.size();
            return false;
        }
        return true;
    }
    int U8()
    {
        if (!Has(1))
            return 0;
        return uint8_t(s[at++]);
    }
    int I16()
    {
        if (!Has(2))
            return 0;
        // The inner cast to 16 bits comes first so that the sign is taken from the top bit: FF FE
        // gives -2, not 65534.
        const int v = int16_t(uint16_t((uint8_t(s[at]) << 8) | uint8_t(s[at + 1])));
        at += 2;
        return v;
    }
    int32_t I32()
    {
        if (!Has(4))
            return 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = (v << 8) | uint8_t(s[at++]);
        return int32_t(v);
    }
    std::string Str()
    {
        // I16 is signed, so the cast back restores lengths above 32767: 80 00 reads as -32768 and
        // becomes 32768.
        const int n = uint16_t(I16());
        // A length that could not be read comes back as 0, which alone would look like a valid
        // empty text; ok tells the two apart.
        if (!ok || !Has(size_t(n)))
            return std::string();
        std::string v = s.substr(at, size_t(n));
        at += size_t(n);
        return v;
    }
};

// A parameter block (u8 count, then per entry u8 index, u8 type or comparison, u16-length text)
// as index -> text; the single byte 0, or nothing at all, is no block.
std::map<int, std::string> ReadBlock(SLobbyReader& r)
{
    std::map<int, std::string> entries;
    // The size check comes before U8 so that an absent block leaves ok set.
    const int count = r.at < r.s.size() ? r.U8() : 0;
    for (int i = 0; i < count && r.ok; ++i) {
        const int index = r.U8();
        // The type or comparison byte is skipped, so conditions are tested for equality whatever
        // it says.
        r.U8();
        std::string text = r.Str();
        // An entry cut short is dropped while those before it stay. If an index comes twice, the
        // later text wins.
        if (r.ok)
            entries[index] = text;
    }
    return entries;
}

} // namespace

LobbyTestServer::LobbyTestServer() = default;

LobbyTestServer::~LobbyTestServer() { Stop(); }

std::string LobbyTestServer::U8(int v) { return std::string(1, char(uint8_t(v))); }

std::string LobbyTestServer::I16(int v)
{
    // Negative values wrap to two's complement: -1 is sent as FF FF.
    const uint16_t u = uint16_t(v);
    return std::string{char(uint8_t(u >> 8)), char(uint8_t(u))};
}

std::string LobbyTestServer::I32(int32_t v)
{
    const uint32_t u = uint32_t(v);
    return std::string{char(uint8_t(u >> 24)), char(uint8_t(u >> 16)), char(uint8_t(u >> 8)), char(uint8_t(u))};
}

std::string LobbyTestServer::Str(const std::string& s) { return I16(int(s.size())) + s; }

std::string LobbyTestServer::Frame(int32_t type, const std::string& fields)
{
    // The braces make a string of the two bytes 1 and 2; parentheses would make one byte of value
    // 2. The length in front counts this message but not itself, so type 2 without fields is 00 06
    // 01 02 00 00 00 02.
    const std::string message = std::string{1, 2} + I32(type) + fields;
    return I16(int(message.size())) + message;
}

// Needs a stopped server: assigning to a std::thread that is still joinable ends the program.
// Clearing m_stop lets a server start again after Stop.
int LobbyTestServer::Start(int port)
{
    const int bound = m_socket.Open(port);
    if (bound < 0)
        return -1;
    m_port = bound;
    m_stop = false;
    m_thread = std::thread(&LobbyTestServer::Loop, this);
    return m_port;
}

// May be called twice, as happens when the destructor follows an explicit Stop. Recorded requests
// survive it and can still be read.
void LobbyTestServer::Stop()
{
    if (m_thread.joinable()) {
        // The flag is set before the wake so that the woken loop sees it.
        m_stop = true;
        m_socket.Wake();
        // The mutex must not be held here: the loop needs it to finish its pass, and the join
        // would wait forever.
        m_thread.join();
    }
    m_socket.Close();
    std::lock_guard<std::mutex> lock(m_mutex);
    for (SConn& c : m_conns)
        if (c.fd >= 0)
            ::close(c.fd);
    m_conns.clear();
    m_rooms.clear();
}

// The name is looked up at login, so a connection already logged in keeps the one it has.
void LobbyTestServer::SetAccountName(const std::string& id, const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_accountNames[id] = name;
}

void LobbyTestServer::SetMatchServer(const std::string& address, int value, int port)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_matchAddress = address;
    m_matchValue = value;
    m_matchPort = port;
}

void LobbyTestServer::SetSplit(int bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_split = bytes < 0 ? 0 : bytes;
}

void LobbyTestServer::SetSilent(bool silent)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_silent = silent;
}

// The key is the reply's type, not the request's: 12 changes the answer to request 11. The request
// still has its effect, so the room is created even though the reply carries an error. Replies 2
// and 4 do not go through Reply and cannot be forced.
void LobbyTestServer::SetResult(int32_t replyType, int32_t code)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (code == 0)
        m_results.erase(replyType);
    else
        m_results[replyType] = code;
}

void LobbyTestServer::SendRaw(int connection, const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (SConn* c = Find(connection))
        c->out += bytes;
    // Without the wake, a poll already waiting would not know that there is output.
    m_socket.Wake();
}

// An unknown or closed connection gives 0, the same as one whose output has all been sent.
size_t LobbyTestServer::Unsent(int connection) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const SConn& c : m_conns)
        if (c.number == connection)
            return c.out.size();
    return 0;
}

std::vector<SLobbyRequest> LobbyTestServer::Requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

size_t LobbyTestServer::RequestCount(int32_t type) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return size_t(std::count_if(m_requests.begin(), m_requests.end(),
                                [type](const SLobbyRequest& r) { return r.type == type; }));
}

// Counts connections accepted so far, closed ones included, because numbers start at 0 and are not
// reused.
int LobbyTestServer::ConnectionCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nextConn;
}

int LobbyTestServer::OpenConnections() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_conns.size());
}

// The pointer holds only until m_conns grows or is erased from.
LobbyTestServer::SConn* LobbyTestServer::Find(int number)
{
    for (SConn& c : m_conns)
        if (c.number == number)
            return &c;
    return nullptr;
}

// Room ids start at 101, so the 0 of a connection outside a room finds nothing. Adding or removing
// a room can make the pointer stale.
LobbyTestServer::SRoom* LobbyTestServer::RoomOf(int32_t id)
{
    for (SRoom& r : m_rooms)
        if (r.id == id)
            return &r;
    return nullptr;
}

void LobbyTestServer::Loop()
{
    while (!m_stop) {
        std::vector<pollfd> fds;
        bool pacing = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Slots 0 and 1 are fixed, and connections follow from slot 2; the code after poll
            // relies on this order.
            fds.push_back({m_socket.listen, POLLIN, 0});
            fds.push_back({m_socket.wake[0], POLLIN, 0});
            for (const SConn& c : m_conns) {
                // POLLOUT is asked for only with output waiting, since an idle socket is nearly
                // always writable and poll would return at once.
                fds.push_back({c.fd, short(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
                pacing = pacing || (!c.out.empty() && m_split > 0);
            }
        }
        ::poll(fds.data(), fds.size(), pacing ? 1 : 20);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (fds[1].revents & POLLIN) {
            char drain[64];
            (void)!::read(m_socket.wake[0], drain, sizeof(drain));
        }
        if (fds[0].revents & POLLIN)
            Accept();
        for (size_t i = 2; i < fds.size(); ++i) {
            // Looked up by descriptor because Accept may just have moved the vector's storage. A
            // connection accepted in this pass has no slot yet and is read in the next.
            auto it = std::find_if(m_conns.begin(), m_conns.end(), [&](const SConn& c) { return c.fd == fds[i].fd; });
            if (it == m_conns.end())
                continue;
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
                ReadFrom(*it);
        }
        // The sockets are non-blocking, so a send is simply tried; one that cannot take bytes
        // leaves them queued.
        for (SConn& c : m_conns)
            if (c.fd >= 0 && !c.out.empty())
                WriteTo(c);
        for (SConn& c : m_conns)
            if (c.fd >= 0 && c.closeAfterWrite && c.out.empty())
                CloseConn(c);
        m_conns.erase(std::remove_if(m_conns.begin(), m_conns.end(), [](const SConn& c) { return c.fd < 0; }),
                      m_conns.end());
    }
}

void LobbyTestServer::Accept()
{
    const int fd = ::accept(m_socket.listen, nullptr, nullptr);
    if (fd < 0)
        return;
    const int on = 1;
    // Sends small writes at once instead of letting the system gather them, which keeps split
    // output in pieces.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    // With one thread for all clients, a blocking recv or send on one of them would stall the
    // rest.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
    SConn c;
    c.fd = fd;
    c.number = m_nextConn++;
    m_conns.push_back(c);
}

// Leaves the room first, so the remaining players are told by name. The entry stays in m_conns
// with fd -1 until the loop erases it, because callers still hold a reference to it.
void LobbyTestServer::CloseConn(SConn& c)
{
    if (c.room)
        Leave(c, 21, c.name);
    ::close(c.fd);
    c.fd = -1;
}

void LobbyTestServer::ReadFrom(SConn& c)
{
    char buffer[4096];
    const ssize_t n = ::recv(c.fd, buffer, sizeof(buffer), 0);
    // Zero bytes means the client closed its side; EAGAIN only means there is nothing to read now.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        CloseConn(c);
        return;
    }
    if (n < 0)
        return;
    c.in.append(buffer, size_t(n));
    // TCP keeps no message borders: one read may hold several frames or part of one. With a length
    // of 6, a frame is taken once 8 bytes are there; a shorter rest waits in c.in.
    while (c.fd >= 0 && c.in.size() >= 2) {
        const size_t length = (uint8_t(c.in[0]) << 8) | uint8_t(c.in[1]);
        if (c.in.size() < 2 + length)
            break;
        const std::string frame = c.in.substr(0, 2 + length);
        c.in.erase(0, 2 + length);
        Handle(c, frame);
    }
}

void LobbyTestServer::WriteTo(SConn& c)
{
    const size_t n = m_split > 0 ? std::min(c.out.size(), size_t(m_split)) : c.out.size();
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would
    // end the process.
    const ssize_t sent = ::send(c.fd, c.out.data(), n, MSG_NOSIGNAL);
    if (sent > 0)
        c.out.erase(0, size_t(sent));
    else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
        CloseConn(c);
}

void LobbyTestServer::Reply(SConn& c, int32_t type, const std::string& fields)
{
    auto forced = m_results.find(type);
    c.out += forced == m_results.end() ? Frame(type, fields) : Frame(type, I32(forced->second));
}

// Connection numbers start at 0, so an except of -1 leaves nobody out.
void LobbyTestServer::Notify(const SRoom& room, int except, int32_t type, const std::string& fields)
{
    for (int number : room.members)
        if (number != except)
            if (SConn* other = Find(number))
                other->out += Frame(type, fields);
}

std::string LobbyTestServer::PlayerRecord(const SConn& c) const
{
    return Str(c.name) + Str(c.second) + U8(c.status) + Str(c.params);
}

std::string LobbyTestServer::RoomRecord(const SRoom& r)
{
    const SConn* host = Find(r.host);
    return I32(r.id) + Str(host ? host->name : "-") + Str(host ? host->second : "-") + U8(r.maxPlayers) +
           U8(r.running) + U8(r.optionA) + U8(r.optionB) + I32(int32_t(r.members.size())) + I32(0) +
           Str(r.gameParams);
}

std::string LobbyTestServer::RoomList(const std::string& nameFilter, const std::map<int, std::string>& conditions)
{
    std::string records;
    int32_t count = 0;
    for (const SRoom& r : m_rooms) {
        const SConn* host = Find(r.host);
        if (!nameFilter.empty() && (!host || host->name != nameFilter))
            continue;
        bool matches = true;
        for (const auto& c : conditions) {
            // A room that never gave a value for the index fails the condition, just like one with
            // a different value.
            const auto value = r.values.find(c.first);
            matches = matches && value != r.values.end() && value->second == c.second;
        }
        if (!matches)
            continue;
        records += RoomRecord(r);
        ++count;
    }
    return I32(0) + I32(count) + records;
}

// Takes the player out of its room, then tells those who remain. An emptied room is erased, which
// shifts the others in m_rooms, so callers must look up any SRoom pointer again afterwards.
void LobbyTestServer::Leave(SConn& c, int32_t notifyType, const std::string& leaverName)
{
    SRoom* room = RoomOf(c.room);
    c.room = 0;
    c.status = 0;
    if (!room)
        return;
    room->members.erase(std::remove(room->members.begin(), room->members.end(), c.number), room->members.end());
    if (room->members.empty()) {
        // The id is copied because remove_if moves rooms over the element that room points to
        // while it is still comparing.
        const int32_t id = room->id;
        m_rooms.erase(std::remove_if(m_rooms.begin(), m_rooms.end(), [id](const SRoom& r) { return r.id == id; }),
                      m_rooms.end());
        return;
    }
    if (room->host == c.number)
        room->host = room->members.front();
    const SConn* host = Find(room->host);
    const std::string fields = Str(host ? host->name : "-") + Str(leaverName);
    Notify(*room, -1, notifyType, fields);
    if (notifyType == 32)
        c.out += Frame(notifyType, fields);  // the one kicked out hears it too
}

void LobbyTestServer::Handle(SConn& c, const std::string& frame)
{
    // Starts at 2 to pass the length; the two bytes read next are the 01 02, which are not
    // checked.
    SLobbyReader r{frame, 2};
    r.U8();
    r.U8();
    const int32_t type = r.I32();
    // Recorded before the silent check, so a silent server still shows what it was sent, though
    // the request changes nothing.
    m_requests.push_back({c.number, type, frame});
    if (m_silent)
        return;
    SRoom* room = RoomOf(c.room);
    switch (type) {
    case 1: c.out += Frame(2, std::string()); break;
    case 3:
        c.out += Frame(4, std::string());
        // Closing waits until the out string is empty, so reply 4 is sent first even when writes
        // are split.
        c.closeAfterWrite = true;
        break;
    case 5: {
        r.I32();
        const std::string id = r.Str();
        if (id.empty()) {
            Reply(c, 6, I32(16385));
            break;
        }
        const auto account = m_accountNames.find(id);
        const std::string name = account != m_accountNames.end() ? account->second : id;
        // The same account elsewhere is told and loses its session.
        for (SConn& other : m_conns)
            if (other.number != c.number && other.loggedIn && other.name == name.substr(0, 15)) {
                other.out += Frame(80, Str("elsewhere"));
                other.loggedIn = false;
            }
        c.loggedIn = true;
        // Names are cut to 15 bytes here, which is why the comparison above cuts the new name the
        // same way.
        c.name = name.substr(0, 15);
        c.second = ("s" + name).substr(0, 15);
        Reply(c, 6, I32(0) + Str(c.name) + Str(c.second));
        break;
    }
    case 11: {
        SRoom fresh;
        fresh.id = m_nextRoom++;
        r.Str();
        fresh.optionA = r.U8();
        fresh.optionB = r.U8();
        fresh.maxPlayers = r.I16();
        fresh.gameParams = r.Str();
        c.params = r.Str();
        fresh.values = ReadBlock(r);
        fresh.host = c.number;
        fresh.members.push_back(c.number);
        // The old room must be left before c.room and c.status are set, as Leave works on c.room
        // and resets both to 0.
        if (room)
            Leave(c, 21, c.name);
        c.room = fresh.id;
        c.status = 2;
        m_rooms.push_back(fresh);
        Reply(c, 12, I32(0) + I32(fresh.id));
        break;
    }
    case 13: Reply(c, 14, RoomList(std::string())); break;
    case 96: {
        r.I32();
        r.U8();
        r.I32();
        Reply(c, 97, RoomList(std::string(), ReadBlock(r)));
        break;
    }
    // 97 is both the reply to request 96 and a request of its own, which is answered with 98.
    case 52: case 97: {
        r.I32();
        r.U8();
        r.I32();
        Reply(c, type == 52 ? 53 : 98, RoomList(r.Str()));
        break;
    }
    case 54: Reply(c, 55, RoomList(std::string())); break;
    case 99: Reply(c, 100, RoomList(std::string())); break;
    case 15: {
        SRoom* target = RoomOf(r.I32());
        r.U8();
        const std::string text = r.Str();
        if (!target) {
            Reply(c, 16, I32(16399));
            break;
        }
        // A player is in one room at most, and in it once: joining another room leaves the one
        // it was in (as making a room does), joining its own room again changes nothing.
        const bool member = std::find(target->members.begin(), target->members.end(), c.number) != target->members.end();
        // A member passes even when the room is full. With maxPlayers 2 and two members, a third
        // player gets 16430 and, as nothing was left yet, keeps its old room.
        if (!member && int(target->members.size()) >= target->maxPlayers) {
            Reply(c, 16, I32(16430));
            break;
        }
        if (room && room != target) {
            const int32_t joining = target->id;
            Leave(c, 21, c.name);
            // Leave may have erased the old room and shifted the list, so the target is found
            // again by its id.
            target = RoomOf(joining);
            if (!target) {
                Reply(c, 16, I32(16399));
                break;
            }
        }
        c.room = target->id;
        c.status = 2;
        c.params = text;
        // Added before the records are built, so the newcomer finds itself in the list; the others
        // get only its record, in 17.
        if (!member)
            target->members.push_back(c.number);
        std::string records;
        for (int number : target->members)
            if (const SConn* other = Find(number))
                records += PlayerRecord(*other);
        Reply(c, 16, I32(0) + I32(int32_t(target->members.size())) + records);
        if (!member)
            Notify(*target, c.number, 17, PlayerRecord(c));
        break;
    }
    case 19:
        // The reply is queued before leaving and is 0 even for a player in no room, for whom Leave
        // does nothing.
        Reply(c, 20, I32(0));
        Leave(c, 21, c.name);
        break;
    case 22: {
        SRoom* target = RoomOf(r.I32());
        if (!target) {
            Reply(c, 23, I32(16399));
            break;
        }
        const SConn* host = Find(target->host);
        Reply(c, 23, I32(0) + Str(host ? host->name : "-") + Str(target->gameParams) + U8(target->optionA) +
                         U8(target->optionB) + I32(int32_t(target->members.size())) + I32(0) +
                         Str(host ? host->second : "-") + U8(target->maxPlayers) + U8(target->running));
        break;
    }
    case 24: {
        const std::string name = r.Str();
        SConn* kicked = nullptr;
        if (room)
            for (int number : room->members)
                if (SConn* member = Find(number); member && member->name == name)
                    kicked = member;
        // Being in no room gives the same code as not being host. This test comes before the
        // name's, so 16422 reaches only a host.
        if (!room || room->host != c.number) {
            Reply(c, 25, I32(16409));
            break;
        }
        if (!kicked) {
            Reply(c, 25, I32(16422));
            break;
        }
        Reply(c, 25, I32(0));
        Leave(*kicked, 32, kicked->name);
        break;
    }
    case 33:
        if (room) {
            room->gameParams = r.Str();
            Notify(*room, c.number, 35, Str(room->gameParams));
        }
        Reply(c, 34, I32(room ? 0 : 16418));
        break;
    case 36:
        c.params = r.Str();
        Reply(c, 37, I32(0));
        if (room)
            Notify(*room, c.number, 38, Str(c.name) + Str(c.second) + Str(c.params));
        break;
    case 39:
        c.status = r.U8();
        Reply(c, 40, I32(0));
        if (room)
            Notify(*room, c.number, 41, Str(c.name) + Str(c.second) + U8(c.status));
        break;
    case 42: {
        if (!room || room->host != c.number) {
            Reply(c, 43, I32(room ? 16409 : 16418));
            break;
        }
        bool ready = true;
        // Status 3 counts as ready, and the host is tested too. Entering a room sets 2, so with
        // statuses 3, 3 and 2 the launch is refused with 16416.
        for (int number : room->members)
            if (const SConn* member = Find(number); member && member->status != 3)
                ready = false;
        if (!ready) {
            Reply(c, 43, I32(16416));
            break;
        }
        room->running = 1;
        Reply(c, 43, I32(0));
        // Both notifications go to the host as well, queued behind its reply: 43, 44, then 50.
        Notify(*room, -1, 44, std::string());
        Notify(*room, -1, 50, Str(m_matchAddress) + I16(m_matchValue) + I16(m_matchPort) + I32(room->id));
        break;
    }
    case 45: {
        if (!room) {
            Reply(c, 46, I32(16418));
            break;
        }
        // Back from a match: the room waits again, its players no longer ready.
        room->running = 0;
        // Only the sender's status is reset; it is set before the records are built so that its
        // own record shows 2.
        c.status = 2;
        const SConn* host = Find(room->host);
        std::string records;
        for (int number : room->members)
            if (const SConn* member = Find(number))
                records += PlayerRecord(*member);
        Reply(c, 46, I32(0) + Str(host ? host->name : "-") + U8(room->optionA) + U8(room->optionB) +
                         U8(room->maxPlayers) + Str(room->gameParams) + U8(room->running) + Str(std::string()) +
                         I16(0) + I16(0) + I32(int32_t(room->members.size())) + records);
        break;
    }
    case 74: Reply(c, 75, I32(0)); break;
    case 101: Reply(c, 102, I32(0) + I32(int32_t(m_conns.size()))); break;
    default: break;  // 9 (keep-alive) and anything unknown: no answer
    }
}

} // namespace onlinetest
