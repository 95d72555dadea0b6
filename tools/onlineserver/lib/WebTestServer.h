// WebTestServer: our web service and configuration service for the online client's tests, on
// 127.0.0.1 at a port of the system's choosing. It reads HTTP requests, decodes the "b="
// parameter's 6-bit text code, answers each "|"-joined request from its own records (users,
// friends, mail, rankings) or from a reply the test set for a function id, and can misbehave on
// purpose: answer by length, by chunks or by closing, stall, split its writes, or drop the
// connection. It speaks plain HTTP, or TLS with a certificate the test made (EnableTls), or
// both: plain HTTP on its port and TLS on a second one (StartSecure), with the same records, as a
// service whose configuration is plain and whose passwords travel inside TLS. Runs one thread
// of its own; every public call is thread-safe.
#pragma once

#include "tools/onlineserver/lib/TestServerSocket.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ssl_ctx_st;
struct ssl_st;

namespace onlinetest {

// How the reply body's end is shown.
enum class EReplyFraming { ContentLength, Chunked, Close };
// What the server does with a request.
// Hold writes the reply and keeps the connection open, as a keep-alive server does.
enum class EReplyBehaviour { Answer, Stall, Drop, Hold };

struct SWebRequest
{
    std::string method;    // "GET" or "POST"
    std::string target;    // the request line's target
    std::string host;      // the Host header
    std::string version;   // the "v" parameter, empty when absent
    bool hasVersion = false;
    std::string text;      // the decoded request ("f|15|i|...")
    std::vector<std::string> fields;  // text split at "|"
    std::string raw;       // the whole request as received
    bool secure = false;   // it came inside TLS
};

class WebTestServer
{
public:
    WebTestServer();
    ~WebTestServer();
    WebTestServer(const WebTestServer&) = delete;
    WebTestServer& operator=(const WebTestServer&) = delete;

    // Listens on 127.0.0.1 (port 0: any); returns the port, or -1.
    int Start(int port = 0);
    void Stop();
    int Port() const { return m_port; }

    // Speaks TLS with this certificate from now on (a plain client's request is then no
    // request); false when the certificate or key cannot be used.
    bool EnableTls(const std::string& certificatePem, const std::string& keyPem);
    // Listens on a second port of 127.0.0.1 (0: any) that speaks TLS with this certificate,
    // beside the plain port, for the same service; after Start. Returns the port, or -1 (the
    // certificate or key cannot be used, or the port is taken).
    int StartSecure(const std::string& certificatePem, const std::string& keyPem, int port = 0);
    int SecurePort() const { return m_securePort.load(); }
    // TLS handshakes that failed (a client that refused the certificate, or spoke plain HTTP).
    int TlsRefusals() const { return m_tlsRefusals.load(); }

    void SetFraming(EReplyFraming framing, int chunkSize = 3);
    void SetBehaviour(EReplyBehaviour behaviour);
    // Writes replies this many bytes at a time (0: at once), pausing pauseMs between writes (a
    // server that trickles its reply).
    void SetSplit(int bytes, int pauseMs = 0);
    // The reply body for requests of fid (a "|"-joined text such as "f|15|r|s|..."); replaces
    // what the service would answer.
    void SetReply(int fid, const std::string& body);
    // A raw HTTP reply (status line, header and body) sent as it stands for every request.
    void SetRawReply(const std::string& raw);
    void ClearReplies();

    // The configuration the configuration service (fid 1) answers, as key and value pairs.
    void SetConfig(const std::vector<std::pair<std::string, std::string>>& pairs, int configured = 1);

    std::vector<SWebRequest> Requests() const;
    size_t RequestCount() const;
    // Connections the server keeps open without a further word (Stall, and Hold once its reply
    // is written).
    size_t HeldCount() const;

    // The service's own records.
    void AddUser(const std::string& name, const std::string& password, int uid);
    // Makes friendUid a friend of uid (both must be users); fid 61 lists them, fid 59 and 60 add
    // and remove by name or user number.
    void AddFriend(int uid, int friendUid);
    // The service's value of key for uid (0 when none): the total of the uploads for the match
    // figures ("mp", "kill", "death", "point", "wins", "hs", "flag", "tu"), the count of resets
    // for "reset", the last upload's value for "xp" and "extra".
    int Score(int uid, const std::string& key) const;
    // Sets that value, as for a player with matches behind him before the test.
    void SetScore(int uid, const std::string& key, int value);
    // The address the lobby-server request (fid 107) answers, "host:port".
    void SetLobbyAddress(const std::string& address);
    // The user state the service keeps for uid (set by fid 97), -1 for an unknown user.
    int UserState(int uid) const;

    // The text code, written again here from its description.
    static std::string Encode(const std::string& bytes);
    static std::string Decode(const std::string& code);

    // What the service answers to a decoded request (exposed for fuzz seeds and tests).
    std::string Answer(const SWebRequest& request);
    // A request as the service reads it from its decoded text.
    static SWebRequest RequestOf(const std::string& text);
    // A whole HTTP reply of body with the given framing.
    static std::string FrameReply(const std::string& body, EReplyFraming framing, int chunkSize);

private:
    struct SUser
    {
        std::string name;
        std::string password;
        int uid = 0;
        int state = 0;
        // The uploads' totals and last values, by key ("mp", "kill", "xp", "reset", "extra", ...).
        std::map<std::string, int> scores;
    };
    struct SMail { int id = 0; int from = 0; int to = 0; int type = 0; std::string title, body; };

    void Loop();
    void Serve(int descriptor, bool secureListener);
    void ServeOne(int descriptor);
    // The connection's bytes, through TLS when it is on (blocking, on the serving thread).
    ssize_t ReceiveSome(int descriptor, char* buffer, size_t n);
    ssize_t SendSome(int descriptor, const char* data, size_t n);
    bool ReadRequest(int descriptor, std::string& raw);
    void WriteAll(int descriptor, const std::string& data);
    static SWebRequest ParseRequest(const std::string& raw);
    std::string AnswerLocked(const SWebRequest& request);

    mutable std::mutex m_mutex;
    STestServerSocket m_socket;
    int m_port = -1;
    STestServerSocket m_secureSocket;     // the TLS port's (its pipe unused)
    std::atomic<int> m_secureListen{-1};  // its socket for the serving thread, once open
    std::atomic<int> m_securePort{-1};
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    EReplyFraming m_framing = EReplyFraming::ContentLength;
    int m_chunk = 3;
    EReplyBehaviour m_behaviour = EReplyBehaviour::Answer;
    std::atomic<int> m_split{0};  // set by the test, read by the serving thread
    std::atomic<int> m_splitPauseMs{0};
    ssl_ctx_st* m_tlsContext = nullptr;  // set before connections come, freed by the destructor
    ssl_ctx_st* m_secureContext = nullptr;  // the TLS port's, likewise
    ssl_st* m_connectionTls = nullptr;   // the serving thread's connection
    std::atomic<int> m_tlsRefusals{0};
    std::map<int, std::string> m_replies;
    std::string m_raw;
    std::vector<std::pair<std::string, std::string>> m_config;
    int m_configured = 1;
    std::vector<SWebRequest> m_requests;
    std::vector<SUser> m_users;
    std::vector<int> m_stalled;
    std::map<int, std::vector<int>> m_friends;
    std::string FriendList(int uid);
    std::string Ranking(const SWebRequest& r, int fid, const std::string& head);
    std::string Mail(const SWebRequest& r, int fid, const std::string& head);
    std::vector<SMail> m_mail;
    std::string m_lobbyAddress = "127.0.0.1:9000";
    int m_nextSession = 7;
    int m_nextUid = 1000;
    SUser* FindUser(const std::string& key, bool byName);
    std::string Account(const SWebRequest& r, int fid, const std::string& head);
};

} // namespace onlinetest
