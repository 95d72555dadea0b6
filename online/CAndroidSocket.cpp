#include "online/OVQorvexSocket.h"

#include "engine/core/os.h"
#include "online/QXApi.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Names longer than this are refused before any lookup.
const size_t MaxHostName = 1023;
// How much of a datagram or stream chunk the debug builds print.
const size_t TracedBytes = 512;

// What the debug builds print of traffic: the password and session masked (QX_MaskTraffic). Of
// a request sent in slices only the first is printed: a later slice may begin inside the encoded
// parameter, where no mask can find it.
std::string Traced(const char* data, int n, bool sent = false)
{
    if (!QX_TrafficPrints() || !data || n <= 0)
        return std::string();
    if (sent && std::strncmp(data, "GET ", 4) != 0 && std::strncmp(data, "POST ", 5) != 0)
        return "<" + std::to_string(n) + " bytes>";
    const std::string masked = QX_MaskTraffic(data, size_t(n));
    return masked.substr(0, TracedBytes);
}

std::string Dotted(const uint8_t address[4])
{
    char text[16];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", address[0], address[1], address[2], address[3]);
    return text;
}

bool ParseDotted(const char* text, sockaddr_in& out, int port)
{
    std::memset(&out, 0, sizeof(out));
    out.sin_family = AF_INET;
    out.sin_port = htons(uint16_t(port));
    return text && inet_pton(AF_INET, text, &out.sin_addr) == 1;
}

// The one TLS client context: peers are verified against the system's trusted authorities, TLS
// 1.2 at least; a connection closed without TLS's closing alert reads as a close (a cut reply is
// then found by its Content-Length). Reading the system's store takes tens of ms, so it is made
// on a thread of its own, started by the first secure connection, which waits for it over
// frames. The setting OV_TRUSTED_AUTHORITIES (a PEM file, e.g. the test authority our own test
// servers make) or the tests' seam trusts that file's authorities instead of the system's; the
// context is made again when the authorities asked for change. The loading thread only makes
// the context: what the load says goes to the log from the thread that takes the context (the
// engine's log belongs to the game's thread, whose logger may be replaced or gone by the time
// a load ends).
const char* const TrustedAuthoritiesSetting = "OV_TRUSTED_AUTHORITIES";

struct STlsLoad
{
    SSL_CTX* context = nullptr;
    bool authoritiesRead = false;
};

std::mutex s_tlsMutex;
SSL_CTX* s_tlsContext = nullptr;
std::string s_trustedForTests;
std::string s_contextTrusted;  // the authorities file of the context made or being made ("" the system's)
std::shared_future<STlsLoad> s_tlsLoading;  // valid while a load runs or waits to be taken

STlsLoad MakeTlsContext(const std::string& trusted)
{
    STlsLoad load;
    load.context = SSL_CTX_new(TLS_client_method());
    if (!load.context)
        return load;
    SSL_CTX_set_verify(load.context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_min_proto_version(load.context, TLS1_2_VERSION);
    SSL_CTX_set_options(load.context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    load.authoritiesRead = trusted.empty() ? SSL_CTX_set_default_verify_paths(load.context) == 1
                                           : SSL_CTX_load_verify_locations(load.context, trusted.c_str(), nullptr) == 1;
    return load;
}

// What a finished load says, on the thread that takes it; the caller holds s_tlsMutex.
void ReportTlsLoadLocked(const STlsLoad& load)
{
    if (!load.context)
        return;
    if (!s_contextTrusted.empty())
        vantry::os::Printer::logf(vantry::ELL_WARNING,
                                  "Online: trusting the authorities of %s instead of the system's%s",
                                  s_contextTrusted.c_str(),
                                  load.authoritiesRead ? "" : ", which cannot be read: no server is trusted");
    else if (!load.authoritiesRead)
        QX_DEBUG_OUT("CAndroidSocket: no trusted certificate authorities\n");
}

// Drops the context and any load under way (waited for); the caller holds s_tlsMutex.
void DropTlsContextLocked()
{
    if (s_tlsLoading.valid())
        SSL_CTX_free(s_tlsLoading.get().context);
    s_tlsLoading = std::shared_future<STlsLoad>();
    SSL_CTX_free(s_tlsContext);
    s_tlsContext = nullptr;
}

// The authorities asked for now: the tests' seam, else the setting, else the system's ("").
std::string TrustedAuthoritiesLocked()
{
    if (!s_trustedForTests.empty())
        return s_trustedForTests;
    const char* setting = std::getenv(TrustedAuthoritiesSetting);
    return setting ? setting : "";
}

// The context once made; null while it is being made (failed set when it could not be).
SSL_CTX* TlsContext(bool& failed)
{
    failed = false;
    std::lock_guard<std::mutex> lock(s_tlsMutex);
    const std::string trusted = TrustedAuthoritiesLocked();
    if ((s_tlsContext || s_tlsLoading.valid()) && trusted != s_contextTrusted)
        DropTlsContextLocked();
    if (s_tlsContext)
        return s_tlsContext;
    if (!s_tlsLoading.valid()) {
        s_contextTrusted = trusted;
        s_tlsLoading = std::async(std::launch::async, MakeTlsContext, trusted).share();
    }
    if (s_tlsLoading.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return nullptr;
    const STlsLoad load = s_tlsLoading.get();
    s_tlsLoading = std::shared_future<STlsLoad>();
    ReportTlsLoadLocked(load);
    s_tlsContext = load.context;
    failed = s_tlsContext == nullptr;
    return s_tlsContext;
}

} // namespace

OVQorvexSocket* OVQorvexSocketFactory::GetSocket(const char* host, int port,
                                                 OVQorvexSocketObserver* observer)
{
    return new CAndroidSocket(host, port, observer);
}

CAndroidSocket::CAndroidSocket(const char* host, int port, OVQorvexSocketObserver* observer)
    : OVQorvexSocket(host, port, observer)
{
    QX_DEBUG_OUT("CAndroidSocket::CAndroidSocket()");
}

void CAndroidSocket::SetTrustedCertificatesForTests(const char* pemFile)
{
    std::lock_guard<std::mutex> lock(s_tlsMutex);
    s_trustedForTests = pemFile ? pemFile : "";
    DropTlsContextLocked();  // made again, with these authorities, by the next connection
}

int CAndroidSocket::StartSecure()
{
    EndSecure();
    // The socket waits for nothing: the context is made and the handshake goes on over frames.
    const int flags = m_descriptor >= 0 ? fcntl(m_descriptor, F_GETFL, 0) : -1;
    if (flags < 0 || fcntl(m_descriptor, F_SETFL, flags | O_NONBLOCK) < 0)
        return -1;
    return 0;
}

int CAndroidSocket::ContinueSecure()
{
    if (!m_tls) {
        bool failed = false;
        SSL_CTX* context = TlsContext(failed);
        if (!context)
            return failed ? -1 : 0;
        m_tls = SSL_new(context);
        if (!m_tls || SSL_set_fd(m_tls, m_descriptor) != 1 || SSL_set_tlsext_host_name(m_tls, m_host.c_str()) != 1 ||
            SSL_set1_host(m_tls, m_host.c_str()) != 1) {
            EndSecure();
            return -1;
        }
    }
    ERR_clear_error();
    const int result = SSL_connect(m_tls);
    if (result == 1)
        return 1;
    const int error = SSL_get_error(m_tls, result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE)
        return 0;
    const long verified = SSL_get_verify_result(m_tls);
    vantry::os::Printer::logf(vantry::ELL_WARNING, "Online: the secure connection to %s failed: %s", m_host.c_str(),
                              verified != X509_V_OK ? X509_verify_cert_error_string(verified) : "no TLS handshake");
    return -1;
}

void CAndroidSocket::EndSecure()
{
    if (m_tls)
        SSL_free(m_tls);  // the descriptor stays the socket's to close
    m_tls = nullptr;
    m_recvWouldBlock = false;
}

CAndroidSocket::~CAndroidSocket()
{
    EndSecure();
    // A lookup still running keeps its own record; dropping ours never waits for it.
    m_lookup.reset();
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

void CAndroidSocket::Startup()
{
    QX_DEBUG_OUT("CAndroidSocket::Startup()");
    std::signal(SIGPIPE, SIG_IGN);
    HostLookup::ClearCache();
}

void CAndroidSocket::Clearup()
{
    QX_DEBUG_OUT("CAndroidSocket::Clearup()");
    HostLookup::ClearCache();
    std::lock_guard<std::mutex> lock(s_tlsMutex);
    DropTlsContextLocked();
}

bool CAndroidSocket::GetHostIP(const char* name, SHostRecord& out)
{
    QX_DEBUG_OUT("CAndroidSocket::GetHostIP()");
    if (!name || std::strlen(name) > MaxHostName)
        return false;
    if (HostLookup::FindCached(name, out)) {
        QX_DEBUG_OUT("GetHostByName() Existed %s \n", name);
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        return false;
    out.name = name;
    std::memcpy(out.address, &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr, 4);
    freeaddrinfo(found);
    HostLookup::AddToCache(out);
    QX_DEBUG_OUT("GetHostByName() - Add %s \n", name);
    return true;
}

void CAndroidSocket::TransToIp(std::string& text)
{
    QX_DEBUG_OUT("CAndroidSocket::TransToIp()");
    SHostRecord record;
    text = GetHostIP(text.c_str(), record) ? Dotted(record.address) : std::string();
}

const SHostRecord* CAndroidSocket::GetHostByName(const char* name)
{
    if (!name || std::strlen(name) > MaxHostName)
        return nullptr;
    if (HostLookup::FindCached(name, m_resolved)) {
        QX_DEBUG_OUT("GetHostByName() Existed %s \n", name);
        m_hasResolved = true;
        m_lookup.reset();
        return &m_resolved;
    }
    if (m_lookup && m_lookup->name == name) {
        // The cache may have passed the name on to a newer one; the lookup's own record holds it.
        if (m_lookup->state.load() == SHostLookup::Resolved) {
            m_resolved = m_lookup->result;
            m_hasResolved = true;
            m_lookup.reset();
            return &m_resolved;
        }
        return nullptr;  // running, or failed until the caller clears the flag
    }
    m_lookupStartTime = QX_API_GET_TIME();
    m_lookup = HostLookup::Start(name);
    return nullptr;
}

int CAndroidSocket::GetHostName(std::string& out)
{
    char name[256] = {};
    gethostname(name, sizeof(name) - 1);
    out = name;
    return 0;
}

int CAndroidSocket::CreateSocket()
{
    m_descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_descriptor < 0) {
        m_lastErrno = errno;
        QX_DEBUG_OUT("CAndroid::CreateSocket() error [%d] \n", int32_t(m_lastErrno));
        m_state = STATE_ERROR;
        return 0;
    }
    m_socketType = 1;
    QX_DEBUG_OUT("CAndroidSocket::CreateSocket(%d)", int32_t(m_descriptor));
    return 1;
}

int CAndroidSocket::CreateTcpSocket()
{
    m_descriptor = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    m_socketType = 1;
    return m_descriptor >= 0 ? 1 : 0;
}

int CAndroidSocket::CreateUdpSocket()
{
    m_descriptor = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    m_socketType = 2;
    return m_descriptor >= 0 ? 1 : 0;
}

int CAndroidSocket::CreateIcmpSocket()
{
    // An unprivileged ICMP socket: the system hands back the ICMP message without the IP header
    // and sets the identifier itself.
    m_descriptor = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    m_socketType = 2;
    return m_descriptor >= 0 ? 1 : 0;
}

int CAndroidSocket::GetLastError() const { return m_lastErrno ? m_lastErrno : errno; }

int CAndroidSocket::SetNonBlocking()
{
    const int flags = m_descriptor >= 0 ? fcntl(m_descriptor, F_GETFL, 0) : -1;
    if (flags < 0 || fcntl(m_descriptor, F_SETFL, flags | O_NONBLOCK) < 0) {
        m_lastErrno = errno;
        QX_DEBUG_OUT("CAndroidSocket::SetNonBlocking() err = %d \n", int32_t(m_lastErrno));
        CloseSocket();
        m_state = STATE_ERROR;
        return 0;
    }
    return 1;
}

int CAndroidSocket::FailConnect()
{
    CloseSocket();
    m_state = STATE_ERROR;
    m_connectSubState = CONNECT_FAILED;
    return 0;
}

int CAndroidSocket::ConnectAddress(const uint8_t address[4], int port, bool withTimeout, const char* who)
{
    if (m_connectSubState == CONNECT_NONE) {
        if (m_descriptor < 0 && !CreateSocket())
            return FailConnect();
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(port));
        std::memcpy(&to.sin_addr, address, 4);
        if (!SetNonBlocking()) {
            QX_DEBUG_OUT("%s err : can not set unblock!!!\n", who);
            return FailConnect();
        }
        if (::connect(m_descriptor, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) < 0 &&
            errno != EINPROGRESS) {
            m_lastErrno = errno;
            QX_DEBUG_OUT("%s err = %d \n", who, int32_t(m_lastErrno));
            return FailConnect();
        }
        m_connectSubState = CONNECT_PENDING;
        m_connectStartTime = QX_API_GET_TIME();
        return 0;
    }
    if (m_connectSubState != CONNECT_PENDING)
        return 0;
    const int ready = Select(XSOCKET_SELECT_WRITE);
    if (ready < 0)
        return FailConnect();
    if (ready == 0) {
        if (withTimeout && QX_API_GET_TIME() - m_connectStartTime > ConnectTimeoutMs)
            return FailConnect();
        return 0;
    }
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(m_descriptor, SOL_SOCKET, SO_ERROR, &error, &length) < 0 || error != 0) {
        m_lastErrno = error ? error : errno;
        return FailConnect();
    }
    const int flags = fcntl(m_descriptor, F_GETFL, 0);
    if (flags < 0 || fcntl(m_descriptor, F_SETFL, flags & ~O_NONBLOCK) < 0)
        return FailConnect();
    m_connectSubState = CONNECT_DONE;
    return 1;
}

int CAndroidSocket::Connect()
{
    if (!m_hasResolved)
        return FailConnect();
    return ConnectAddress(m_resolved.address, m_port, true, "CAndroidSocket::Connect()");
}

int CAndroidSocket::ConnectByName(const char* name, unsigned short /*port: the socket's own*/)
{
    if (m_connectSubState == CONNECT_NONE && !(m_hasResolved && m_resolved.name == (name ? name : ""))) {
        if (!GetHostByName(name)) {
            if (QX_API_GET_TIME() - m_lookupStartTime > LookupTimeoutMs || !name) {
                QX_DEBUG_OUT("CAndroidSocket::ConnectByName(): GetHostByName() err = %d \n",
                             int32_t(GetLastError()));
                return FailConnect();
            }
            return 0;
        }
    }
    return ConnectAddress(m_resolved.address, m_port, true, "CAndroidSocket::ConnectByName:");
}

int CAndroidSocket::ConnectTo(const char* address, int port)
{
    sockaddr_in to{};
    if (!ParseDotted(address, to, port))
        return FailConnect();
    uint8_t bytes[4];
    std::memcpy(bytes, &to.sin_addr, 4);
    return ConnectAddress(bytes, port, false, "CAndroidSocket::ConnectTo()");
}

int CAndroidSocket::CloseSocket()
{
    QX_DEBUG_OUT("CAndroidSocket::CloseSocket() [%d]\n", int32_t(m_descriptor));
    EndSecure();
    if (m_descriptor >= 0) {
        QX_DEBUG_OUT("CloseSocket() [%d]\n", int32_t(m_descriptor));
        ::close(m_descriptor);
        m_descriptor = -1;
    }
    return 1;
}

int CAndroidSocket::Select(XSocketSelectFlag flag)
{
    m_lastSelectReady = false;
    if (m_descriptor < 0 || (flag != XSOCKET_SELECT_READ && flag != XSOCKET_SELECT_WRITE))
        return -1;
    if (flag == XSOCKET_SELECT_READ && m_tls && SSL_pending(m_tls) > 0) {
        m_lastSelectReady = true;  // decrypted bytes wait inside TLS, not in the descriptor
        return 1;
    }
    pollfd p{};
    p.fd = m_descriptor;
    p.events = flag == XSOCKET_SELECT_READ ? POLLIN : POLLOUT;
    const int result = ::poll(&p, 1, 0);
    if (result > 0 && (p.revents & POLLNVAL))
        return -1;
    // A hang-up or an error is "ready": the read or write that follows reports it.
    m_lastSelectReady = result > 0;
    return result;
}

int CAndroidSocket::Send(const char* data, int n)
{
    if (m_descriptor < 0 || !data || n < 0)
        return -1;
    int result = 0;
    if (m_tls) {
        ERR_clear_error();
        result = n > 0 ? SSL_write(m_tls, data, n) : 0;
        if (result <= 0 && n > 0) {
            const int error = SSL_get_error(m_tls, result);
            result = error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? 0 : -1;
        }
    } else {
        result = int(::send(m_descriptor, data, size_t(n), MSG_NOSIGNAL | MSG_DONTWAIT));
        if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            result = 0;  // nothing went: the caller tries again next frame
    }
    if (result < 0)
        m_lastErrno = errno;
    QX_DEBUG_OUT("CAndroidSocket::Send() [time:%d]\n[%d] %s\n", int32_t(QX_API_GET_TIME()),
                 int32_t(result), Traced(data, result, true).c_str());
    return result;
}

int CAndroidSocket::Recv(char* buffer, int n)
{
    if (m_descriptor < 0 || !buffer || n <= 0)
        return -1;
    m_recvWouldBlock = false;
    int result = 0;
    if (m_tls) {
        ERR_clear_error();
        result = SSL_read(m_tls, buffer, n);
        if (result <= 0) {
            const int error = SSL_get_error(m_tls, result);
            // A close without TLS's closing alert reads as a close too (the context says so).
            m_recvWouldBlock = error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE;
            result = error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
        }
    } else {
        result = int(::recv(m_descriptor, buffer, size_t(n), MSG_DONTWAIT));
    }
    if (result < 0)
        m_lastErrno = errno;
    else
        QX_DEBUG_OUT("CAndroid::Recv() [time:%d]\n[%d] %s\n", int32_t(QX_API_GET_TIME()),
                     int32_t(result), Traced(buffer, result).c_str());
    return result;
}

OVQorvexSocket* CAndroidSocket::Accept()
{
    sockaddr_in from{};
    socklen_t length = sizeof(from);
    const int descriptor = ::accept(m_descriptor, reinterpret_cast<sockaddr*>(&from), &length);
    if (descriptor < 0)
        return nullptr;
    auto* accepted = new CAndroidSocket(nullptr, 0, nullptr);
    accepted->SetSocket(descriptor);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text));
    accepted->SetAcceptIP(text);
    accepted->SetAcceptPort(ntohs(from.sin_port));
    accepted->SetSocketType(1);
    return accepted;
}

int CAndroidSocket::Bind(const char* address, unsigned short port)
{
    if (m_descriptor < 0)
        return -1;
    const int on = 1;
    setsockopt(m_descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in at{};
    if (address) {
        if (!ParseDotted(address, at, port))
            return -1;
    } else {
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_ANY);
    }
    for (int attempt = 0; attempt < BindAttempts; ++attempt) {
        const uint16_t tried = uint16_t(port + attempt);
        at.sin_port = htons(tried);
        if (::bind(m_descriptor, reinterpret_cast<const sockaddr*>(&at), sizeof(at)) == 0)
            return tried;
    }
    return -1;
}

int CAndroidSocket::SendTo(const char* data, int n, const char* address, int port)
{
    sockaddr_in to{};
    if (!address || m_descriptor < 0 || !ParseDotted(address, to, port))
        return 0;
    const int result = int(::sendto(m_descriptor, data, size_t(n), MSG_NOSIGNAL,
                                     reinterpret_cast<const sockaddr*>(&to), sizeof(to)));
    QX_DEBUG_OUT("CAndroidSocket::SendTo()\n [%s:%d] [%d] %s\n", address, int32_t(port),
                 int32_t(result), Traced(data, result).c_str());
    return result;
}

int CAndroidSocket::RecvFrom(char* buffer, int n)
{
    std::string address;
    int port = 0;
    return RecvFromUnkownIP(buffer, n, &address, &port);
}

int CAndroidSocket::RecvFromUnkownIP(char* buffer, int n, std::string* address, int* port)
{
    sockaddr_in from{};
    socklen_t length = sizeof(from);
    if (m_descriptor < 0 || !buffer || n <= 0)
        return -1;
    const int result = int(::recvfrom(m_descriptor, buffer, size_t(n), MSG_DONTWAIT,
                                      reinterpret_cast<sockaddr*>(&from), &length));
    if (result < 0) {
        m_lastErrno = errno;
        QX_DEBUG_OUT("CAndroidSocket::RecvFromUnkownIP() last error = [%d]\n", int32_t(m_lastErrno));
        return result;
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text));
    if (address)
        *address = text;
    if (port)
        *port = ntohs(from.sin_port);
    QX_DEBUG_OUT("CAndroidSocket::RecvFromUnkownIP()\n [%s:%d] [%d] %s\n", text,
                 int32_t(ntohs(from.sin_port)), int32_t(result), Traced(buffer, result).c_str());
    return result;
}

int CAndroidSocket::Listen(int backlog)
{
    const int result = ::listen(m_descriptor, backlog);
    if (result < 0)
        QX_DEBUG_OUT("Listen failed!\n");
    return result;
}

std::string CAndroidSocket::GetSocketAddr()
{
    std::string name;
    GetHostName(name);
    SHostRecord record;
    return GetHostIP(name.c_str(), record) ? Dotted(record.address) : std::string();
}

int CAndroidSocket::GetSocketPort()
{
    sockaddr_in at{};
    socklen_t length = sizeof(at);
    if (m_descriptor < 0 || getsockname(m_descriptor, reinterpret_cast<sockaddr*>(&at), &length) < 0)
        return 0;
    return ntohs(at.sin_port);
}

int CAndroidSocket::SetBroadcast()
{
    const int on = 1;
    if (setsockopt(m_descriptor, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) < 0) {
        QX_DEBUG_OUT("CAndroidSocket::SetBroadcast() last error = [%d]\n", int32_t(errno));
        return 0;
    }
    return 1;
}

int CAndroidSocket::SendBroadcast(const char* data, int n, int port)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    const int result = int(::sendto(m_descriptor, data, size_t(n), MSG_NOSIGNAL,
                                     reinterpret_cast<const sockaddr*>(&to), sizeof(to)));
    if (result < 0)
        QX_DEBUG_OUT("CAndroidSocket::SendBroadcast() [%d] last error = [%d]\n", int32_t(port), int32_t(errno));
    else
        QX_DEBUG_OUT("CAndroidSocket::SendBroadcast() [%d] [%d] %s\n", int32_t(port), int32_t(result),
                     Traced(data, result).c_str());
    return result;
}

int CAndroidSocket::GetLocalIP(char* out, size_t outSize)
{
    QX_DEBUG_OUT("CAndroidSocket::GetLocalIP()");
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return 0;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof(text));
        if (std::strcmp(text, "127.0.0.1") != 0 && out && outSize)
            std::snprintf(out, outSize, "%s", text);
    }
    freeifaddrs(list);
    return 1;
}
