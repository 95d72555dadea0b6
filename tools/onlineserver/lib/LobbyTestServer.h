// LobbyTestServer: our lobby server for the online client's tests and for trying the online screens
// by hand, on 127.0.0.1 at a port of the system's choosing. It speaks the lobby frames (a 16-bit
// big-endian length, 01 02, a 32-bit big-endian message type, the fields), keeps logins, rooms and
// their players, answers every request with its reply, tells the other players of a room what
// changed (players entering, leaving, parameters, status) and, when the host launches a room whose
// players are all ready, announces the match (notification 44) and names the match server it was
// given (notification 50). A list request with conditions (type 96) lists only the rooms whose
// parameter values, sent with their create request, equal them. It can misbehave on purpose: write its bytes a few at a time, stay
// silent, answer a chosen error code, or send raw bytes. Runs one thread of its own; every public
// call is thread-safe. It shares no code with the client.
#pragma once

#include "tools/onlineserver/lib/TestServerSocket.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace onlinetest {

struct SLobbyRequest
{
    int connection = 0;    // the connection's number, in the order they were accepted
    int32_t type = 0;
    std::string frame;     // the whole frame as received, length included
};

class LobbyTestServer
{
public:
    LobbyTestServer();
    ~LobbyTestServer();
    LobbyTestServer(const LobbyTestServer&) = delete;
    LobbyTestServer& operator=(const LobbyTestServer&) = delete;

    // Listens on 127.0.0.1 (port 0: any); returns the port, or -1.
    int Start(int port = 0);
    void Stop();
    int Port() const { return m_port; }

    // The match server notification 50 names.
    void SetMatchServer(const std::string& address, int value, int port);
    // The name the lobby gives the account that logs in with this id (the web service's
    // account number): the name its player chose. An id without one keeps the id as its name.
    void SetAccountName(const std::string& id, const std::string& name);
    // Writes this many bytes per write, one write per millisecond (0: at once).
    void SetSplit(int bytes);
    // Reads and records requests but answers none.
    void SetSilent(bool silent);
    // The reply of this type carries code as its result (and no fields); 0 removes it.
    void SetResult(int32_t replyType, int32_t code);
    // Queues bytes as they stand for a connection (its number).
    void SendRaw(int connection, const std::string& bytes);
    // Bytes queued for a connection that the server has not yet handed to its socket.
    size_t Unsent(int connection) const;

    std::vector<SLobbyRequest> Requests() const;
    size_t RequestCount(int32_t type) const;
    int ConnectionCount() const;
    // Open connections right now.
    int OpenConnections() const;

    // Writers of the wire form, written again here from its description.
    static std::string U8(int v);
    static std::string I16(int v);
    static std::string I32(int32_t v);
    // A string or blob: u16 length and the bytes (an empty one is the length 0).
    static std::string Str(const std::string& s);
    static std::string Frame(int32_t type, const std::string& fields);

private:
    struct SConn
    {
        int fd = -1;
        int number = 0;
        std::string in;
        std::string out;
        bool closeAfterWrite = false;
        bool loggedIn = false;
        std::string name;
        std::string second;
        int status = 0;
        std::string params;
        int32_t room = 0;  // 0: in no room
    };
    struct SRoom
    {
        int32_t id = 0;
        int host = 0;  // connection number
        int optionA = 0, optionB = 0, maxPlayers = 0;
        std::string gameParams;
        // The values of the create request's parameter block, by parameter index.
        std::map<int, std::string> values;
        int running = 0;
        std::vector<int> members;  // connection numbers, in joining order
    };

    void Loop();
    void Accept();
    void ReadFrom(SConn& c);
    void WriteTo(SConn& c);
    void Handle(SConn& c, const std::string& frame);
    void Reply(SConn& c, int32_t type, const std::string& fields);
    void Notify(const SRoom& room, int except, int32_t type, const std::string& fields);
    SConn* Find(int number);
    SRoom* RoomOf(int32_t id);
    std::string PlayerRecord(const SConn& c) const;
    std::string RoomRecord(const SRoom& r);
    // The rooms of that host name (all when empty) whose values equal the conditions'.
    std::string RoomList(const std::string& nameFilter, const std::map<int, std::string>& conditions = {});
    void Leave(SConn& c, int32_t notifyType, const std::string& leaverName);
    void CloseConn(SConn& c);

    mutable std::mutex m_mutex;
    STestServerSocket m_socket;
    int m_port = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::vector<SConn> m_conns;
    std::vector<SRoom> m_rooms;
    std::vector<SLobbyRequest> m_requests;
    std::map<int32_t, int32_t> m_results;
    std::map<std::string, std::string> m_accountNames;
    std::string m_matchAddress = "127.0.0.1";
    int m_matchValue = 1;
    int m_matchPort = 7891;
    int m_split = 0;
    bool m_silent = false;
    int m_nextConn = 0;
    int32_t m_nextRoom = 101;
};

} // namespace onlinetest
