// OVQorvexSocket: the one socket abstraction of the online client (TCP for the web service and
// the lobby, datagram and ICMP for the ping), and the HTTP exchange that runs on it one step per
// frame (resolve, connect, send, receive, deliver). CAndroidSocket is its implementation over
// BSD sockets; OVQorvexSocketFactory makes them. Nothing here blocks: connects are polled,
// every read and write follows a zero-time-out select, and names are looked up on threads
// (HostLookup). Main thread only.
#pragma once

#include "online/HostLookup.h"

struct ssl_st;

#include <cstdint>
#include <memory>
#include <string>

// Whoever feeds a socket's exchange: the request to send and the place the reply goes.
class OVQorvexSocketObserver
{
public:
    virtual const char* GetRequestData() = 0;
    virtual int GetRequestLength() = 0;
    virtual void SetResponseData(const char* data, int n) = 0;
    virtual void SetResponseLen(int n) = 0;

protected:
    ~OVQorvexSocketObserver() = default;
};

enum XSocketSelectFlag { XSOCKET_SELECT_READ = 0, XSOCKET_SELECT_WRITE = 1 };

class OVQorvexSocket
{
public:
    // Exchange states.
    enum { STATE_IDLE = 0, STATE_RESOLVING = 1, STATE_CONNECTING = 2, STATE_SENDING = 3,
           STATE_RECEIVING = 4, STATE_COMPLETE = 5, STATE_DONE = 6, STATE_ERROR = 7,
           STATE_CANCELLED = 8 };
    // Connect sub-states.
    enum { CONNECT_NONE = 0, CONNECT_PENDING = 1, CONNECT_DONE = 2, CONNECT_FAILED = 3 };

    // Limits of the exchange, in milliseconds and bytes.
    static constexpr uint32_t LookupTimeoutMs = 10000;
    static constexpr uint32_t ConnectTimeoutMs = 30000;
    // A connected exchange that sends and receives nothing for this long ends in error: a server
    // that holds a request (or a reply that ends only when it closes) never keeps the socket.
    // Longer than the web component's own time-out of a GET, which comes first.
    static constexpr uint32_t SilenceTimeoutMs = 30000;
    // A secure exchange whose TLS handshake has not ended this long after the connection ends
    // in error, whatever the server sends meanwhile.
    static constexpr uint32_t HandshakeTimeoutMs = 10000;
    static constexpr int IoChunk = 2048;
    // A reply (header and body) larger than this ends the exchange in error.
    static constexpr size_t MaxReplyBytes = 1u << 20;

    OVQorvexSocket(const char* host, int port, OVQorvexSocketObserver* observer);
    virtual ~OVQorvexSocket();
    OVQorvexSocket(const OVQorvexSocket&) = delete;
    OVQorvexSocket& operator=(const OVQorvexSocket&) = delete;

    virtual int GetLocalIP(char* out, size_t outSize) = 0;

    // The HTTP exchange (implemented here).
    virtual void Start();
    virtual void Run();
    virtual void Cancel();
    virtual bool IsInProgress() const { return m_state >= STATE_RESOLVING && m_state <= STATE_COMPLETE; }
    virtual bool IsErrorOccurred() const { return m_state == STATE_ERROR; }

    // The record of name once resolved (a copy this socket holds), or null while a lookup runs,
    // after one failed, or for a null or over-long name.
    virtual const SHostRecord* GetHostByName(const char* name) = 0;
    virtual int GetHostName(std::string& out) = 0;
    virtual int CreateSocket() = 0;
    virtual int GetLastError() const = 0;
    virtual int SetNonBlocking() = 0;
    virtual int Connect() = 0;
    virtual int ConnectByName(const char* name, unsigned short port) = 0;
    virtual int CloseSocket() = 0;
    virtual int Select(XSocketSelectFlag flag) = 0;
    virtual int Send(const char* data, int n) = 0;
    virtual int Recv(char* buffer, int n) = 0;
    virtual bool IsReadyForRW() const = 0;
    virtual OVQorvexSocket* Accept() = 0;
    virtual int Bind(const char* address, unsigned short port) = 0;
    virtual int SendTo(const char* data, int n, const char* address, int port) = 0;
    virtual int RecvFrom(char* buffer, int n) = 0;
    virtual int RecvFromUnkownIP(char* buffer, int n, std::string* address, int* port) = 0;
    virtual int Listen(int backlog) = 0;
    virtual int ConnectTo(const char* address, int port) = 0;
    virtual int CreateTcpSocket() = 0;
    virtual int CreateUdpSocket() = 0;
    virtual int CreateIcmpSocket() = 0;
    virtual std::string GetSocketAddr() = 0;
    virtual int GetSocketPort() = 0;
    virtual int SetBroadcast() = 0;
    virtual int SendBroadcast(const char* data, int n, int port) = 0;

    int GetSendPercentage() const { return m_sendPercentage > 100 ? 0 : m_sendPercentage; }
    int GetState() const { return m_state; }
    int GetDescriptor() const { return m_descriptor; }
    void SetSocket(int descriptor) { m_descriptor = descriptor; }
    int GetSocketType() const { return m_socketType; }
    void SetSocketType(int type) { m_socketType = type; }
    const std::string& GetAcceptIP() const { return m_acceptAddress; }
    void SetAcceptIP(const char* ip) { m_acceptAddress = ip ? ip : ""; }
    int GetAcceptPort() const { return m_acceptPort; }
    void SetAcceptPort(int port) { m_acceptPort = port; }
    int GetConnectSubState() const { return m_connectSubState; }
    void SetConnectSubState(int s) { m_connectSubState = s; }
    int GetPort() const { return m_port; }
    void SetPort(int port) { m_port = port; }
    // A secure exchange speaks TLS once connected: the server's certificate must chain to a
    // trusted authority and name the socket's host, or the exchange ends in error before any
    // byte of the request goes.
    void SetSecure(bool secure) { m_secure = secure; }
    bool IsSecure() const { return m_secure; }

    // Reply helpers of the exchange; public so that tests and the fuzz target reach them.
    int ParseHttpHeader(const char* name) const;
    int CalculateTotalLength() const;
    void RemoveHttpHeader();
    // 1 when the chunks ended on their last one (a size of 0 or less) or no chunk-size line
    // began the body; 0 when the body stopped inside a chunk or before the next size line.
    int ParseChunkedContent();
    std::string& ReceivedText() { return m_received; }

protected:
    void RunResolving();
    void RunConnecting();
    void RunSending();
    void RunReceiving();
    void FailExchange(const char* what);
    bool HeaderArrived();
    void Deliver();
    void FailIfSilent();
    // TLS of a secure exchange on the connected descriptor: 1 established, 0 not yet (call
    // again next frame), -1 failed (said why). The base speaks no TLS.
    virtual int StartSecure() { return -1; }
    virtual int ContinueSecure() { return -1; }
    // Whether the last failed Recv only found nothing to read yet (a partial TLS record).
    virtual bool RecvWouldBlock() const { return false; }

    int32_t m_state = STATE_IDLE;
    int32_t m_descriptor = -1;
    bool m_hasResolved = false;
    SHostRecord m_resolved;
    int32_t m_port = 0;
    bool m_hasHost = false;
    std::string m_host;
    OVQorvexSocketObserver* m_observer = nullptr;
    char m_recvBuffer[IoChunk] = {};
    int m_socketType = 0;
    std::string m_acceptAddress;
    int m_acceptPort = 0;

    std::string m_received;
    bool m_headerPending = false;
    bool m_lengthKnown = false;
    int32_t m_expectedLength = 0;
    int32_t m_bytesSent = 0;
    int32_t m_sendPercentage = 0;
    uint32_t m_connectTime = 0;
    uint32_t m_sendDoneTime = 0;
    // When the exchange last connected, sent or received a byte.
    uint32_t m_lastActivityTime = 0;

    int32_t m_connectSubState = CONNECT_NONE;
    bool m_secure = false;
    bool m_handshaking = false;
    // The running (or failed) lookup of this socket; null once resolved or given up. While it is
    // set, the socket's "lookup flag" reads set.
    std::shared_ptr<SHostLookup> m_lookup;
    uint32_t m_connectStartTime = 0;
    uint32_t m_lookupStartTime = 0;

public:
    bool IsLookupFlagSet() const { return m_lookup != nullptr; }
    void ClearLookupFlag() { m_lookup.reset(); }
    uint32_t GetLookupStartTime() const { return m_lookupStartTime; }
};

class CAndroidSocket : public OVQorvexSocket
{
public:
    CAndroidSocket(const char* host, int port, OVQorvexSocketObserver* observer);
    ~CAndroidSocket() override;

    // Once by the online glue: SIGPIPE ignored, the name cache emptied. Clearup at shutdown.
    static void Startup();
    static void Clearup();
    static void Init() {}
    // Synchronous lookup on the calling thread (through the cache); false when unknown.
    static bool GetHostIP(const char* name, SHostRecord& out);
    // Replaces text by the dotted form of its first address; empty when it cannot be resolved.
    static void TransToIp(std::string& text);

    int GetLocalIP(char* out, size_t outSize) override;
    const SHostRecord* GetHostByName(const char* name) override;
    int GetHostName(std::string& out) override;
    int CreateSocket() override;
    int GetLastError() const override;
    int SetNonBlocking() override;
    int Connect() override;
    int ConnectByName(const char* name, unsigned short port) override;
    int CloseSocket() override;
    int Select(XSocketSelectFlag flag) override;
    int Send(const char* data, int n) override;
    int Recv(char* buffer, int n) override;
    bool IsReadyForRW() const override { return m_lastSelectReady; }
    OVQorvexSocket* Accept() override;
    // Binds address (any when null) and port; when taken, tries the next ports, at most
    // BindAttempts in all. Returns the port bound, or -1.
    int Bind(const char* address, unsigned short port) override;
    int SendTo(const char* data, int n, const char* address, int port) override;
    int RecvFrom(char* buffer, int n) override;
    int RecvFromUnkownIP(char* buffer, int n, std::string* address, int* port) override;
    int Listen(int backlog) override;
    int ConnectTo(const char* address, int port) override;
    int CreateTcpSocket() override;
    int CreateUdpSocket() override;
    int CreateIcmpSocket() override;
    std::string GetSocketAddr() override;
    int GetSocketPort() override;
    int SetBroadcast() override;
    int SendBroadcast(const char* data, int n, int port) override;

    static constexpr int BindAttempts = 64;

    // Tests trust the authorities of this PEM file instead of the system's (null restores them).
    static void SetTrustedCertificatesForTests(const char* pemFile);

protected:
    int StartSecure() override;
    int ContinueSecure() override;
    bool RecvWouldBlock() const override { return m_recvWouldBlock; }

private:
    int ConnectAddress(const uint8_t address[4], int port, bool withTimeout, const char* who);
    int FailConnect();
    void EndSecure();

    bool m_lastSelectReady = false;
    int m_lastErrno = 0;
    ssl_st* m_tls = nullptr;
    bool m_recvWouldBlock = false;
};

class OVQorvexSocketFactory
{
public:
    static OVQorvexSocket* GetSocket(const char* host, int port, OVQorvexSocketObserver* observer);
};
