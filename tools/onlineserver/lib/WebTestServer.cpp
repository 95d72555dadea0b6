/*
 * Runs one thread that accepts a connection, reads one HTTP request from it, answers it and goes
 * on to the next. Loop hands each connection to Serve, which puts TLS around it when a context is
 * set; ServeOne then reads, parses, records and answers the request. AnswerLocked picks the reply
 * from texts set by the test or from the users, friends, mail and scores kept here. Those records
 * are shared with the test's threads under m_mutex, which is released before the reply is written.
 * Start must come before StartSecure, and Stop joins the thread before any descriptor is closed.
 */
#include "tools/onlineserver/lib/WebTestServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace onlinetest {

namespace {

// The 64 symbols of the request code, value 0 first (the service's side of the agreement).
const char Symbols[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Keeps empty parts, so the result has at least one element: "f|1|" gives "f", "1" and "", and an
// empty text gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        const size_t end = text.find(separator, at);
        parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            return parts;
        at = end + 1;
    }
}

// The value after key in the pairs of a request (fields after the head), or "".
std::string Field(const SWebRequest& r, const std::string& key)
{
    // Steps by two from the first key, so a value that happens to equal a key is not taken for
    // one. In "f|15|u|p|p|x" the key "p" gives "x". The bound skips the last empty field that a
    // closing "|" leaves.
    for (size_t i = 2; i + 1 < r.fields.size(); i += 2)
        if (r.fields[i] == key)
            return r.fields[i + 1];
    return std::string();
}

} // namespace

WebTestServer::WebTestServer() = default;

WebTestServer::~WebTestServer()
{
    // The serving thread must have ended before the contexts it uses are freed.
    Stop();
    SSL_CTX_free(m_tlsContext);
    SSL_CTX_free(m_secureContext);
}

namespace {

// A server context with the certificate and key, or null when they cannot be used.
SSL_CTX* ServerContext(const std::string& certificatePem, const std::string& keyPem)
{
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    BIO* certificateBio = BIO_new_mem_buf(certificatePem.data(), int(certificatePem.size()));
    BIO* keyBio = BIO_new_mem_buf(keyPem.data(), int(keyPem.size()));
    X509* certificate = certificateBio ? PEM_read_bio_X509(certificateBio, nullptr, nullptr, nullptr) : nullptr;
    EVP_PKEY* key = keyBio ? PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr) : nullptr;
    // The certificate goes in first, so that OpenSSL refuses a key that does not belong to it. The
    // context takes its own references, which is why the local certificate and key are freed below
    // on success too.
    const bool ok = context && certificate && key && SSL_CTX_use_certificate(context, certificate) == 1 &&
                    SSL_CTX_use_PrivateKey(context, key) == 1;
    X509_free(certificate);
    EVP_PKEY_free(key);
    BIO_free(certificateBio);
    BIO_free(keyBio);
    if (!ok) {
        SSL_CTX_free(context);
        return nullptr;
    }
    return context;
}

} // namespace

bool WebTestServer::EnableTls(const std::string& certificatePem, const std::string& keyPem)
{
    // Built before the mutex is taken; on failure the context already in use stays in force.
    SSL_CTX* context = ServerContext(certificatePem, keyPem);
    if (!context)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    SSL_CTX_free(m_tlsContext);
    m_tlsContext = context;
    return true;
}

int WebTestServer::StartSecure(const std::string& certificatePem, const std::string& keyPem, int port)
{
    // Needs the serving thread that Start makes, and refuses a second TLS port while one is open.
    if (!m_thread.joinable() || m_secureListen.load() >= 0)
        return -1;
    SSL_CTX* context = ServerContext(certificatePem, keyPem);
    if (!context)
        return -1;
    const int bound = m_secureSocket.Open(port);
    if (bound < 0) {
        SSL_CTX_free(context);
        return -1;
    }
    {
        // The context is stored before m_secureListen shows the socket to the serving thread. In
        // the other order Serve could find no context for a TLS connection and treat it as plain
        // HTTP.
        std::lock_guard<std::mutex> lock(m_mutex);
        SSL_CTX_free(m_secureContext);
        m_secureContext = context;
    }
    m_securePort = bound;
    m_secureListen = m_secureSocket.listen;
    m_socket.Wake();  // the serving thread polls the new port from now on
    return bound;
}

// Both an orderly close and an error inside TLS come back as -1, while a plain recv may also
// return 0. Callers must take anything not above 0 as the end.
ssize_t WebTestServer::ReceiveSome(int descriptor, char* buffer, size_t n)
{
    if (!m_connectionTls)
        return ::recv(descriptor, buffer, n, 0);
    const int got = SSL_read(m_connectionTls, buffer, int(n));
    return got > 0 ? got : -1;
}

ssize_t WebTestServer::SendSome(int descriptor, const char* data, size_t n)
{
    // MSG_NOSIGNAL turns a write to a client that has gone into an error return instead of a
    // SIGPIPE, which would end the test process.
    if (!m_connectionTls)
        return ::send(descriptor, data, n, MSG_NOSIGNAL);
    const int sent = SSL_write(m_connectionTls, data, int(n));
    return sent > 0 ? sent : -1;
}

// Packs the bytes low bits first, six bits to a symbol. "a" is 97: its low six bits are 33, symbol
// "h", and the remaining 1 gives "B", so the code is "hB". Bits left at the end fill one last
// symbol, padded with zeros.
std::string WebTestServer::Encode(const std::string& bytes)
{
    std::string code;
    unsigned bits = 0;
    int held = 0;
    for (unsigned char b : bytes) {
        bits |= unsigned(b) << held;
        for (held += 8; held >= 6; held -= 6, bits >>= 6)
            code += Symbols[bits & 63];
    }
    if (held)
        code += Symbols[bits & 63];
    // A length that divides by three leaves no bits over, and the code then gets one extra zero
    // symbol: three bytes become five symbols. Decode still finds three bytes, as 5 * 3 / 4 is 3.
    if (!bytes.empty() && bytes.size() % 3 == 0)
        code += Symbols[0];
    return code;
}

// The reverse of Encode: symbols are gathered low bits first and a byte is taken whenever eight
// bits are held. For "hB", 33 plus 1 shifted by six is 97, which is "a"; the four bits left over
// are dropped.
std::string WebTestServer::Decode(const std::string& code)
{
    const size_t count = code.size() * 3 / 4;
    std::string bytes;
    unsigned bits = 0;
    int held = 0;
    for (char c : code) {
        // strchr also finds the closing zero of Symbols, so a zero character needs the test on c
        // below, or it would count as 64. A character outside the table counts as 0 and the
        // decoding goes on.
        const char* at = std::strchr(Symbols, c);
        bits |= unsigned(at && c ? at - Symbols : 0) << held;
        for (held += 6; held >= 8 && bytes.size() < count; held -= 8, bits >>= 8)
            bytes += char(bits & 0xFF);
    }
    return bytes;
}

// After an earlier Start, Stop must come first: assigning to a thread that is still joinable
// terminates the program. m_stop is cleared before the thread begins, because Loop tests it at
// once.
int WebTestServer::Start(int port)
{
    const int bound = m_socket.Open(port);
    if (bound < 0)
        return -1;
    m_port = bound;
    m_stop = false;
    m_thread = std::thread(&WebTestServer::Loop, this);
    return m_port;
}

void WebTestServer::Stop()
{
    // The flag is set before the wake, so that the loop sees it when poll returns, and the join
    // comes before the sockets close, so that no descriptor is closed while the loop polls it. A
    // second call, such as the destructor's, finds nothing left to do.
    if (m_thread.joinable()) {
        m_stop = true;
        m_socket.Wake();
        m_thread.join();
    }
    m_socket.Close();
    m_secureListen = -1;
    m_securePort = -1;
    m_secureSocket.Close();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Connections kept by Stall or Hold have no other place where they are closed.
    for (int fd : m_stalled)
        ::close(fd);
    m_stalled.clear();
}

void WebTestServer::Loop()
{
    while (!m_stop) {
        // Polled with a negative descriptor (ignored) until StartSecure opens the TLS port.
        pollfd p[3] = {{m_socket.listen, POLLIN, 0}, {m_secureListen.load(), POLLIN, 0}, {m_socket.wake[0], POLLIN, 0}};
        // The timeout only bounds the wait; Wake normally ends it sooner. Bytes beyond the 16
        // drained below just make the next poll return at once.
        if (::poll(p, 3, 1000) <= 0)
            continue;
        if (p[2].revents & POLLIN) {
            char drained[16];
            (void)!::read(m_socket.wake[0], drained, sizeof(drained));
        }
        // Connections are served one after another on this thread, so a slow client delays the
        // next. Index 1 is the TLS port, and that is how Serve learns which context to use.
        for (int i = 0; i < 2 && !m_stop; ++i) {
            if (!(p[i].revents & POLLIN))
                continue;
            const int connection = ::accept(p[i].fd, nullptr, nullptr);
            if (connection >= 0)
                Serve(connection, i == 1);
        }
    }
}

// Gathers bytes in raw until the header and the announced body are complete. Gives false after
// five seconds, on Stop, or when the client closes first; ServeOne then drops the connection
// without recording a request.
bool WebTestServer::ReadRequest(int descriptor, std::string& raw)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    size_t bodyNeeded = std::string::npos;
    while (!m_stop && std::chrono::steady_clock::now() < deadline) {
        const size_t headerEnd = raw.find("\r\n\r\n");
        if (headerEnd != std::string::npos) {
            // npos means that the header has not been examined yet, so the length is looked up
            // once. Without a length line the body counts as empty.
            if (bodyNeeded == std::string::npos) {
                bodyNeeded = 0;
                const std::string header = raw.substr(0, headerEnd);
                for (const char* label : {"Content-length:", "Content-Length:"}) {
                    const size_t at = header.find(label);
                    if (at != std::string::npos)
                        bodyNeeded = std::strtoul(header.c_str() + at + std::strlen(label), nullptr, 10);
                }
            }
            // The 4 is the blank line's "\r\n\r\n": with the header ending at 40 and a length of
            // 10, the request is complete at 54 bytes.
            if (raw.size() >= headerEnd + 4 + bodyNeeded)
                return true;
        }
        pollfd p{descriptor, POLLIN, 0};
        // TLS may have decrypted more than the last read took. Those bytes no longer show on the
        // socket, so a poll alone would wait for data that is already here. The short poll of 50
        // ms lets the loop notice m_stop and the deadline.
        const bool pending = m_connectionTls && SSL_pending(m_connectionTls) > 0;
        if (!pending && ::poll(&p, 1, 50) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = ReceiveSome(descriptor, buffer, sizeof(buffer));
        if (got <= 0)
            return false;
        raw.append(buffer, size_t(got));
    }
    return false;
}

// Expects what ReadRequest accepted. "GET /x?b=hB&v=2 HTTP/1.1" gives the target "/x?b=hB&v=2",
// the text "a" and the version "2". Any method other than GET has its parameters read from the
// body.
SWebRequest WebTestServer::ParseRequest(const std::string& raw)
{
    SWebRequest r;
    r.raw = raw;
    const size_t lineEnd = raw.find("\r\n");
    const std::vector<std::string> line = Split(raw.substr(0, lineEnd), ' ');
    r.method = line.size() > 0 ? line[0] : "";
    r.target = line.size() > 1 ? line[1] : "";
    const size_t hostAt = raw.find("\r\nHost: ");
    if (hostAt != std::string::npos)
        r.host = raw.substr(hostAt + 8, raw.find("\r\n", hostAt + 8) - hostAt - 8);
    std::string query;
    if (r.method == "GET") {
        const size_t q = r.target.find('?');
        query = q == std::string::npos ? "" : r.target.substr(q + 1);
    } else {
        const size_t body = raw.find("\r\n\r\n");
        query = body == std::string::npos ? "" : raw.substr(body + 4);
    }
    // No percent-decoding is needed for "b=", since the code's symbols include neither "%", "&"
    // nor "=". hasVersion tells an empty "v=" from one that was not sent.
    for (const std::string& parameter : Split(query, '&')) {
        if (parameter.rfind("b=", 0) == 0)
            r.text = Decode(parameter.substr(2));
        else if (parameter.rfind("v=", 0) == 0) {
            r.version = parameter.substr(2);
            r.hasVersion = true;
        }
    }
    r.fields = Split(r.text, '|');
    return r;
}

// Gives Answer a request without any HTTP around it; host, target, version and raw stay empty.
SWebRequest WebTestServer::RequestOf(const std::string& text)
{
    SWebRequest r;
    r.method = "GET";
    r.text = text;
    r.fields = Split(text, '|');
    return r;
}

// Chunk sizes are written in hexadecimal: "hello" in chunks of 3 becomes "3", "hel", "2", "lo" and
// the closing "0", each ended by "\r\n", with an empty line last. With Close the header gives no
// length, so only the end of the connection shows where the body ends.
std::string WebTestServer::FrameReply(const std::string& body, EReplyFraming framing, int chunkSize)
{
    std::ostringstream out;
    out << "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n";
    if (framing == EReplyFraming::ContentLength) {
        out << "Content-Length: " << body.size() << "\r\n\r\n" << body;
    } else if (framing == EReplyFraming::Chunked) {
        out << "Transfer-Encoding: chunked\r\n\r\n";
        // A size of 0 or less puts the whole body in one chunk; the step must never be 0, or the
        // loop would not advance.
        const size_t step = chunkSize > 0 ? size_t(chunkSize) : body.size() + 1;
        for (size_t at = 0; at < body.size(); at += step) {
            const std::string part = body.substr(at, step);
            out << std::hex << part.size() << std::dec << "\r\n" << part << "\r\n";
        }
        out << "0\r\n\r\n";
    } else {
        out << "\r\n" << body;
    }
    return out.str();
}

// Sends data in pieces when a split is set: 5 bytes with a split of 2 go out as 2, 2 and 1. A
// short write is carried on from where it stopped, and both settings are read again for each
// piece, so SetSplit also acts on a reply under way.
void WebTestServer::WriteAll(int descriptor, const std::string& data)
{
    size_t at = 0;
    while (at < data.size() && !m_stop) {
        const int split = m_split.load();
        const size_t step = split > 0 ? std::min(size_t(split), data.size() - at) : data.size() - at;
        const ssize_t sent = SendSome(descriptor, data.data() + at, step);
        if (sent <= 0)
            return;
        at += size_t(sent);
        const int pause = m_splitPauseMs.load();
        if (split > 0 && pause > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        else if (split > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void WebTestServer::Serve(int descriptor, bool secureListener)
{
    SSL_CTX* context = nullptr;
    {
        // The pointer is read under the mutex because EnableTls and StartSecure may set it from a
        // test's thread.
        std::lock_guard<std::mutex> lock(m_mutex);
        context = secureListener ? m_secureContext : m_tlsContext;
    }
    if (!context)
        return ServeOne(descriptor);
    // A client that says nothing cannot hold the serving thread.
    timeval wait{5, 0};
    ::setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    m_connectionTls = SSL_new(context);
    if (!m_connectionTls || SSL_set_fd(m_connectionTls, descriptor) != 1 || SSL_accept(m_connectionTls) != 1) {
        // SSL_free does not close a descriptor given through SSL_set_fd, so it is closed here by
        // hand. m_connectionTls must go back to null, because ReceiveSome and SendSome choose TLS
        // by it for the next connection too.
        ++m_tlsRefusals;
        SSL_free(m_connectionTls);
        m_connectionTls = nullptr;
        ::close(descriptor);
        return;
    }
    ServeOne(descriptor);
    SSL_free(m_connectionTls);  // a held connection keeps its descriptor, without TLS
    m_connectionTls = nullptr;
}

void WebTestServer::ServeOne(int descriptor)
{
    std::string raw;
    if (!ReadRequest(descriptor, raw)) {
        ::close(descriptor);
        return;
    }
    SWebRequest request = ParseRequest(raw);
    request.secure = m_connectionTls != nullptr;
    std::string reply;
    EReplyBehaviour behaviour;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The request is recorded before any reply, so a test sees it even with Stall or Drop.
        m_requests.push_back(request);
        behaviour = m_behaviour;
        // The answer is made even when it will not be sent, so a dropped registration still adds
        // its user. A raw reply skips AnswerLocked and leaves the records as they are.
        reply = m_raw.empty() ? FrameReply(AnswerLocked(request), m_framing, m_chunk) : m_raw;
        if (behaviour == EReplyBehaviour::Stall) {
            m_stalled.push_back(descriptor);
            return;
        }
    }
    // Written without the mutex, so that a slow or split reply does not block the test's calls.
    // Drop writes nothing and falls through to the close.
    if (behaviour == EReplyBehaviour::Answer || behaviour == EReplyBehaviour::Hold)
        WriteAll(descriptor, reply);
    if (behaviour == EReplyBehaviour::Hold) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stalled.push_back(descriptor);
        return;
    }
    ::close(descriptor);
}

void WebTestServer::SetFraming(EReplyFraming framing, int chunkSize)
{
    // Read once per request under the same mutex, so a change applies from the next answer on and
    // never mixes an old framing with a new chunk size.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_framing = framing;
    m_chunk = chunkSize;
}

void WebTestServer::SetBehaviour(EReplyBehaviour behaviour)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_behaviour = behaviour;
}

void WebTestServer::SetSplit(int bytes, int pauseMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Both are atomic because WriteAll reads them without the mutex.
    m_split = bytes;
    m_splitPauseMs = pauseMs;
}

void WebTestServer::SetReply(int fid, const std::string& body)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replies for "g" requests are kept at fid + 500: the reply to g 112 is set with 612, so that
    // it does not clash with f 112.
    m_replies[fid] = body;
}

void WebTestServer::SetRawReply(const std::string& raw)
{
    // A raw reply takes the place of framing and answer alike until ClearReplies removes it.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_raw = raw;
}

void WebTestServer::ClearReplies()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies.clear();
    m_raw.clear();
}

void WebTestServer::SetConfig(const std::vector<std::pair<std::string, std::string>>& pairs, int configured)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_config = pairs;
    m_configured = configured;
}

std::vector<SWebRequest> WebTestServer::Requests() const
{
    // Returns a copy, so the caller can read it while the server records more.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

size_t WebTestServer::RequestCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

size_t WebTestServer::HeldCount() const
{
    // A connection stays counted until Stop, even when its client has already closed its end.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stalled.size();
}

void WebTestServer::AddUser(const std::string& name, const std::string& password, int uid)
{
    // The new user starts with state 0 and no scores. Growing m_users may move its elements, so no
    // pointer from FindUser may be kept across this.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_users.push_back({name, password, uid, 0, {}});
}

// Changes the records just as a request from the network would, but adds nothing to Requests.
std::string WebTestServer::Answer(const SWebRequest& request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return AnswerLocked(request);
}

// The caller holds m_mutex, which is not recursive, so nothing called from here may use a public
// method that locks it. A reply set by the test comes first, then the built-in services, and error
// 999 is for what none of them takes.
std::string WebTestServer::AnswerLocked(const SWebRequest& r)
{
    const std::string kind = r.fields.empty() ? "" : r.fields[0];
    const int fid = r.fields.size() > 1 ? std::atoi(r.fields[1].c_str()) : -1;
    const int replyFid = kind == "g" ? fid + 500 : fid;
    const auto set = m_replies.find(replyFid);
    if (set != m_replies.end())
        return set->second;
    const std::string head = kind + "|" + std::to_string(fid) + "|r|";
    // With one pair the answer reads "f|1|r|s|configured|1|key|value|".
    if (kind == "f" && fid == 1) {
        std::string body = head + "s|configured|" + std::to_string(m_configured) + "|";
        for (const auto& pair : m_config)
            body += pair.first + "|" + pair.second + "|";
        return body;
    }
    if (kind == "g")
        return Ranking(r, fid, head);
    if (kind == "f" && fid >= 74 && fid <= 94) {
        // An empty text means that Mail does not know the fid, and the request moves on to
        // Account.
        const std::string mail = Mail(r, fid, head);
        if (!mail.empty())
            return mail;
    }
    if (kind == "f") {
        const std::string account = Account(r, fid, head);
        if (!account.empty())
            return account;
    }
    return head + "e|999|";
}

// Numbers are compared as text, so "007" does not find user 7. The pointer leads into m_users and
// is valid until a user is added.
WebTestServer::SUser* WebTestServer::FindUser(const std::string& key, bool byName)
{
    for (SUser& u : m_users)
        if (byName ? u.name == key : std::to_string(u.uid) == key)
            return &u;
    return nullptr;
}

// The account operations: login, registration, keep-alive, logout, the lobby server and the
// user state. An empty text for any other fid.
std::string WebTestServer::Account(const SWebRequest& r, int fid, const std::string& head)
{
    const std::string user = Field(r, "u");
    switch (fid) {
    case 15: {
        // A name the service does not know is refused with 67, a wrong password with 49: the
        // login screen tells the player which of the two to type again.
        SUser* u = FindUser(user, true);
        if (!u)
            return head + "e|67|";
        if (u->password != Field(r, "p"))
            return head + "e|49|";
        // The session number comes from the counter that fid 16 also uses, so both give a new one
        // each time. The first answer for a user bob with number 1000 is
        // "f|15|r|s|u|1000|t|7|un|1000|n|bob|gct|0|".
        return head + "s|u|" + std::to_string(u->uid) + "|t|" + std::to_string(m_nextSession++) + "|un|" +
               std::to_string(u->uid) + "|n|" + u->name + "|gct|0|";
    }
    case 11:
        // A taken name is refused with another name to try, cut to 12 characters so that the added
        // "1" makes at most 13.
        if (FindUser(user, true))
            return head + "e|48|u|" + user.substr(0, 12) + "1|";
        // Numbers count up from 1000, so a test should give AddUser numbers outside that range:
        // FindUser stops at the first match.
        m_users.push_back({user, Field(r, "p"), m_nextUid++, 0, {}});
        return head + "s|";
    case 16:
        return FindUser(user, false) ? head + "s|t|" + std::to_string(m_nextSession++) + "|" : head + "e|103|";
    case 17:
        return head + "s|";
    case 107:
        return FindUser(user, false) ? head + "s|" + m_lobbyAddress : head + "e|103|";
    case 97:
        if (SUser* u = FindUser(user, false)) {
            u->state = std::atoi(Field(r, "a").c_str());
            return head + "s|";
        }
        return head + "e|103|";
    case 61:
        return FindUser(user, false) ? head + "s|" + FriendList(std::atoi(user.c_str())) : head + "e|103|";
    case 59:
    case 60: {
        SUser* self = FindUser(user, false);
        // A user number wins over a name when both are sent. An unknown asker gets 104 here, the
        // same as an unknown friend.
        const bool byNumber = !Field(r, "un").empty();
        SUser* other = FindUser(byNumber ? Field(r, "un") : Field(r, "n"), !byNumber);
        if (!self || !other)
            return head + "e|104|";
        std::vector<int>& list = m_friends[self->uid];
        // Both operations first take the friend out, and 59 then puts it at the end. Adding twice
        // thus keeps one entry, and removing someone who is not listed still succeeds.
        list.erase(std::remove(list.begin(), list.end(), other->uid), list.end());
        if (fid == 59)
            list.push_back(other->uid);
        return head + "s|";
    }
    default:
        return std::string();
    }
}

// "0|count|0|" then one record per friend: number^name^country^reputation,bad,good^total
// trophies^state^game^trophies^language^avatar key^avatar stamp, each followed by "|".
std::string WebTestServer::FriendList(int uid)
{
    const std::vector<int>& list = m_friends[uid];
    std::string body = "0|" + std::to_string(list.size()) + "|0|";
    for (int f : list) {
        // AddFriend does not check its numbers, so a friend without a user record is listed with
        // an empty name and state 0.
        const SUser* u = FindUser(std::to_string(f), false);
        body += std::to_string(f) + "^" + (u ? u->name : "") + "^FR^4.5,1,9^120^" + std::to_string(u ? u->state : 0) +
                "^game^3^en^key" + std::to_string(f) + "^20260101|";
    }
    return body;
}

// The leaderboard: g 101 adds an upload's match figures to the asker's totals (matches, kills,
// deaths, points, wins, headshots, flags, unfreezes), keeps its XP and "extra" as sent and
// counts a reset; g 112 answers "y", the asker's position and record (matches, kills, deaths,
// XP, points, wins, headshots, flags, unfreezes, reset count, extra), then rows of
// position^name^0^0^0^0^XP^0 as eight fields; g 113 answers the rows alone.
std::string WebTestServer::Ranking(const SWebRequest& r, int fid, const std::string& head)
{
    SUser* self = FindUser(Field(r, "u"), false);
    if (!self)
        return head + "e|103|";
    if (fid == 101) {
        // Totals stop at the int range: a request may say anything.
        const auto add = [](int& total, const std::string& value) {
            // The value is clamped before the sum, which is done in long long and cannot overflow:
            // a total of 2147483647 plus 5 stays at 2147483647. A missing key adds 0.
            const long long sent = std::clamp<long long>(std::atoll(value.c_str()), INT32_MIN, INT32_MAX);
            total = int(std::clamp<long long>(total + sent, INT32_MIN, INT32_MAX));
        };
        for (const char* key : {"mp", "kill", "death", "point", "wins", "hs", "flag", "tu", "reset"})
            add(self->scores[key], Field(r, key));
        // These are replaced, not added, so an upload that leaves one out sets it to 0.
        for (const char* key : {"xp", "extra"})
            self->scores[key] = std::atoi(Field(r, key).c_str());
        return head + "s|";
    }
    std::vector<SUser*> ranked;
    for (SUser& u : m_users)
        ranked.push_back(&u);
    // Equal XP keeps the order in which the users were added: with 50, 80 and 50 the second user
    // leads, then the first, then the third. The pointers hold because no user is added during the
    // call.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](SUser* a, SUser* b) { return a->scores["xp"] > b->scores["xp"]; });
    std::string rows;
    int position = 0;
    for (size_t i = 0; i < ranked.size(); ++i) {
        SUser& u = *ranked[i];
        if (&u == self)
            position = int(i) + 1;
        rows += std::to_string(i + 1) + "|" + u.name + "|0|0|0|0|" + std::to_string(u.scores["xp"]) + "|0|";
    }
    if (fid == 113)
        return head + "s|" + rows;
    if (fid != 112)
        return head + "e|999|";
    std::map<std::string, int>& s = self->scores;
    // The 0 after the position is a fixed field. The figures are told apart only by their place,
    // so their order is part of the reply's format.
    const std::string record = "y|" + std::to_string(position) + "|0|" + std::to_string(s["mp"]) + "|" +
                               std::to_string(s["kill"]) + "|" + std::to_string(s["death"]) + "|" +
                               std::to_string(s["xp"]) + "|" + std::to_string(s["point"]) + "|" +
                               std::to_string(s["wins"]) + "|" + std::to_string(s["hs"]) + "|" +
                               std::to_string(s["flag"]) + "|" + std::to_string(s["tu"]) + "|" +
                               std::to_string(s["reset"]) + "|" + std::to_string(s["extra"]) + "|";
    return head + "s|" + record + rows;
}

// Mail: 77 keeps a message for its recipient (by number or name); 75 lists the asker's inbox
// as "0|count|0|" and id^type^title^sender^sender number^time^read per header; 76 reads one.
std::string WebTestServer::Mail(const SWebRequest& r, int fid, const std::string& head)
{
    SUser* self = FindUser(Field(r, "u"), false);
    if (!self)
        return head + "e|103|";
    if (fid == 77) {
        const bool byNumber = !Field(r, "un").empty();
        SUser* to = FindUser(byNumber ? Field(r, "un") : Field(r, "n"), !byNumber);
        if (!to)
            return head + "e|104|";
        // Ids come from the list's length and stay unique only because no message is ever removed.
        m_mail.push_back({int(m_mail.size()) + 1, self->uid, to->uid, std::atoi(Field(r, "t").c_str()), Field(r, "l"),
                          Field(r, "o")});
        return head + "s|";
    }
    if (fid == 75) {
        std::string headers;
        int count = 0;
        for (const SMail& m : m_mail) {
            // The inbox lists messages in the order they were sent. The last field of each header
            // is always 0, since reading a message marks nothing.
            if (m.to != self->uid)
                continue;
            const SUser* from = FindUser(std::to_string(m.from), false);
            headers += std::to_string(m.id) + "^" + std::to_string(m.type) + "^" + m.title + "^" +
                       (from ? from->name : "") + "^" + std::to_string(m.from) + "^2026-12-15^0|";
            ++count;
        }
        return head + "s|0|" + std::to_string(count) + "|0|" + headers;
    }
    if (fid == 76) {
        const int id = std::atoi(Field(r, "m").c_str());
        for (const SMail& m : m_mail)
            if (m.id == id && m.to == self->uid)
                return head + "s|" + m.body;
        return head + "e|105|";
    }
    return std::string();
}

// An unknown uid changes nothing.
void WebTestServer::SetScore(int uid, const std::string& key, int value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (SUser& u : m_users)
        if (u.uid == uid)
            u.scores[key] = value;
}

int WebTestServer::Score(int uid, const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const SUser& u : m_users)
        if (u.uid == uid) {
            // Looks the key up with find, because operator[] would add a missing key and cannot be
            // used on a const map.
            const auto at = u.scores.find(key);
            return at == u.scores.end() ? 0 : at->second;
        }
    return 0;
}

void WebTestServer::AddFriend(int uid, int friendUid)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The friendship goes one way: friendUid's own list is left as it is.
    m_friends[uid].push_back(friendUid);
}

void WebTestServer::SetLobbyAddress(const std::string& address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lobbyAddress = address;
}

int WebTestServer::UserState(int uid) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const SUser& u : m_users)
        if (u.uid == uid)
            return u.state;
    return -1;
}

} // namespace onlinetest
