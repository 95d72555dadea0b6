#include "online/OVQorvexSocket.h"

#include "online/QXApi.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// The HTTP exchange: one step per call of Run, driven by the web component every frame. The
// status line is not examined; the body ends at its Content-Length, or when the server closes
// the connection, in which case it is decoded as chunked transfer coding. A connection closed
// before the length its header announced, inside the header, or inside the chunks before the
// last one, is an error, never a shorter reply.

namespace {

const char HeaderEnd[] = "\r\n\r\n";

// A decimal or hexadecimal size from a reply, clamped into [-1, INT32_MAX] so that no sum with
// it can overflow.
int32_t ClampedSize(long long value)
{
    if (value < 0)
        return -1;
    return value > 0x7FFFFFFFLL ? 0x7FFFFFFF : int32_t(value);
}

int32_t ChunkSize(const std::string& line)
{
    const std::string size = line.substr(0, line.find(' '));
    return ClampedSize(std::strtoll(size.c_str(), nullptr, 16));
}

} // namespace

OVQorvexSocket::OVQorvexSocket(const char* host, int port, OVQorvexSocketObserver* observer)
    : m_port(port), m_hasHost(host != nullptr), m_host(host ? host : ""), m_observer(observer)
{
}

OVQorvexSocket::~OVQorvexSocket() = default;

void OVQorvexSocket::Start()
{
    std::memset(m_recvBuffer, 0, sizeof(m_recvBuffer));
    m_hasResolved = false;
    // A connection still open from the last request is closed, not forgotten.
    if (m_descriptor >= 0)
        CloseSocket();
    m_descriptor = -1;
    m_connectSubState = CONNECT_NONE;
    m_received.clear();
    m_headerPending = false;
    m_lengthKnown = false;
    m_expectedLength = 0;
    m_bytesSent = 0;
    m_sendPercentage = 0;
    m_state = STATE_RESOLVING;
}

void OVQorvexSocket::Cancel()
{
    if (m_state == STATE_IDLE || m_state == STATE_DONE || m_state == STATE_ERROR)
        return;
    m_connectSubState = CONNECT_NONE;
    m_state = STATE_CANCELLED;
    CloseSocket();
}

void OVQorvexSocket::Run()
{
    switch (m_state) {
    case STATE_RESOLVING: RunResolving(); break;
    case STATE_CONNECTING: RunConnecting(); break;
    case STATE_SENDING:
        RunSending();
        FailIfSilent();
        break;
    case STATE_RECEIVING:
        RunReceiving();
        FailIfSilent();
        break;
    case STATE_COMPLETE:
        QX_DEBUG_OUT("XSocket::Run(): Close connection \n");
        CloseSocket();
        Deliver();
        m_state = STATE_DONE;
        break;
    case STATE_DONE: break;
    default: QX_DEBUG_OUT("OVQorvexSocket::Run(): m_state is %d, quit Run()!!\n", m_state); break;
    }
}

// After a step that moved nothing: bytes waiting in the system are read by the step first, so
// a frame loop that paused is not taken for a silent server.
void OVQorvexSocket::FailIfSilent()
{
    if ((m_state != STATE_SENDING && m_state != STATE_RECEIVING) ||
        QX_API_GET_TIME() - m_lastActivityTime <= SilenceTimeoutMs)
        return;
    FailExchange("no traffic");
    m_received.clear();
    if (m_observer)
        m_observer->SetResponseLen(0);
}

void OVQorvexSocket::FailExchange(const char* what)
{
    QX_DEBUG_OUT("XSocket::Run() %s err = %d \n", what, int32_t(GetLastError()));
    CloseSocket();
    m_connectSubState = CONNECT_NONE;
    m_state = STATE_ERROR;
}

void OVQorvexSocket::RunResolving()
{
    if (!m_hasResolved && !GetHostByName(m_hasHost ? m_host.c_str() : nullptr)) {
        if (QX_API_GET_TIME() - m_lookupStartTime > LookupTimeoutMs - 1) {
            QX_DEBUG_OUT("XSocket::Run() err = %d \n", int32_t(GetLastError()));
            ClearLookupFlag();
            m_state = STATE_ERROR;
        }
        return;
    }
    if (!CreateSocket())
        return;  // CreateSocket said why and set the error state
    m_state = STATE_CONNECTING;
}

void OVQorvexSocket::RunConnecting()
{
    const int result = Connect();
    if (result == 1) {
        QX_DEBUG_OUT("XSocket::Run(): Connected \n");
        m_bytesSent = 0;
        m_sendPercentage = 0;
        m_connectTime = QX_API_GET_TIME();
        m_lastActivityTime = m_connectTime;
        m_connectSubState = CONNECT_NONE;
        m_handshaking = m_secure;
        if (m_secure && StartSecure() < 0)
            return FailExchange("secure connection");
        m_state = STATE_SENDING;
    } else if (m_connectSubState == CONNECT_PENDING) {
        QX_DEBUG_OUT("XSocket::Run(): Connecting... \n");
    } else {
        FailExchange("connect");
    }
}

void OVQorvexSocket::RunSending()
{
    if (m_handshaking) {
        if (QX_API_GET_TIME() - m_connectTime > HandshakeTimeoutMs)
            return FailExchange("secure connection: no handshake");
        const int done = ContinueSecure();
        if (done < 0)
            return FailExchange("secure connection");
        if (done == 0)
            return;
        m_handshaking = false;
        m_lastActivityTime = QX_API_GET_TIME();
    }
    const int ready = Select(XSOCKET_SELECT_WRITE);
    if (ready < 0)
        return FailExchange("select");
    if (ready == 0)
        return;
    const int total = m_observer ? m_observer->GetRequestLength() : 0;
    const char* data = m_observer ? m_observer->GetRequestData() : nullptr;
    if (total > 0 && data && m_bytesSent < total) {
        const int chunk = total - m_bytesSent < IoChunk ? total - m_bytesSent : IoChunk;
        const int sent = Send(data + m_bytesSent, chunk);
        if (sent < 0)
            return FailExchange("send");
        m_bytesSent += sent;
        if (sent > 0)
            m_lastActivityTime = QX_API_GET_TIME();
        m_sendPercentage = int32_t(int64_t(100) * m_bytesSent / total);
    }
    if (m_bytesSent < total)
        return;
    QX_DEBUG_OUT("XSocket::Run(): Send successful. \n");
    m_received.clear();
    m_headerPending = true;
    m_lengthKnown = false;
    QX_DEBUG_OUT("XSocket::Run(): The amount of sent is: %d\n", m_bytesSent);
    QX_DEBUG_OUT("XSocket::Run(): The time of sent is: %d\n", int32_t(QX_API_GET_TIME() - m_connectTime));
    m_state = STATE_RECEIVING;
    m_sendDoneTime = QX_API_GET_TIME();
}

bool OVQorvexSocket::HeaderArrived()
{
    const size_t end = m_received.find(HeaderEnd);
    if (end == std::string::npos || end < 1)
        return false;
    if (ParseHttpHeader("Content-Length") >= 0) {
        m_expectedLength = CalculateTotalLength();
        m_lengthKnown = true;
    }
    RemoveHttpHeader();
    m_headerPending = false;
    return true;
}

void OVQorvexSocket::RunReceiving()
{
    if (Select(XSOCKET_SELECT_READ) <= 0)
        return;
    QX_DEBUG_OUT("XSocket::Run(): Have someting to receive. \n");
    std::memset(m_recvBuffer, 0, sizeof(m_recvBuffer));
    const int got = Recv(m_recvBuffer, IoChunk);
    if (got < 0 && RecvWouldBlock())
        return;
    if (got < 0) {
        FailExchange("recv");
        if (m_observer)
            m_observer->SetResponseLen(0);
        return;
    }
    if (got == 0) {
        QX_DEBUG_OUT("XSocket::Run(): Close connection \n");
        if (m_lengthKnown && !m_headerPending && m_expectedLength >= 0 &&
            m_received.size() < size_t(m_expectedLength)) {
            // The connection ended inside the body its header announced: a cut reply is not a
            // reply (a login must not succeed from part of one).
            FailExchange("reply shorter than its Content-Length");
            m_received.clear();
            if (m_observer)
                m_observer->SetResponseLen(0);
            return;
        }
        if (m_headerPending || (!m_lengthKnown && !ParseChunkedContent())) {
            // The connection ended inside the header, or inside the chunks before the last one
            // (a size of 0): the reply was cut, by the server or by whoever forged its close, and
            // part of a reply is not taken for a reply.
            FailExchange(m_headerPending ? "reply cut inside its header" : "reply cut inside its chunks");
            m_received.clear();
            if (m_observer)
                m_observer->SetResponseLen(0);
            return;
        }
        CloseSocket();
        Deliver();
        m_state = STATE_DONE;
        return;
    }
    m_lastActivityTime = QX_API_GET_TIME();
    m_received.append(m_recvBuffer, size_t(got));
    if (m_received.size() > MaxReplyBytes) {
        // No reply of the service comes near this; a server that sends without end is dropped.
        FailExchange("reply too long");
        m_received.clear();
        if (m_observer)
            m_observer->SetResponseLen(0);
        return;
    }
    if (m_headerPending && !HeaderArrived())
        return;
    if (m_observer)
        m_observer->SetResponseLen(int(m_received.size()));
    if (m_lengthKnown && m_expectedLength >= 0 && size_t(m_expectedLength) == m_received.size()) {
        m_state = STATE_COMPLETE;
        QX_DEBUG_OUT("XSocket::Run(): The amount of recv is: %d\n", int32_t(m_received.size()));
        QX_DEBUG_OUT("XSocket::Run(): The time of recv is: %d\n", int32_t(QX_API_GET_TIME() - m_sendDoneTime));
    }
}

void OVQorvexSocket::Deliver()
{
    if (m_observer)
        m_observer->SetResponseData(m_received.data(), int(m_received.size()));
    m_received.clear();
}

int OVQorvexSocket::ParseHttpHeader(const char* name) const
{
    const size_t end = m_received.find(HeaderEnd);
    std::string header = m_received.substr(0, end);
    std::string lowered = name ? name : "";
    for (char& c : header)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : lowered)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    const size_t at = header.find(lowered);
    return at == std::string::npos ? -1 : int(at);
}

int OVQorvexSocket::CalculateTotalLength() const
{
    const size_t end = m_received.find(HeaderEnd);
    if (end == std::string::npos)
        return -1;
    const std::string header = m_received.substr(0, end);
    static const char* const Labels[] = {"\r\nContent-Length:", "\r\nContent-length:"};
    for (const char* label : Labels) {
        const size_t at = header.find(label);
        if (at == std::string::npos)
            continue;
        const size_t from = at + std::strlen(label);
        const size_t lineEnd = header.find("\r\n", from);
        const std::string value = header.substr(from, lineEnd == std::string::npos ? std::string::npos : lineEnd - from);
        return ClampedSize(std::strtoll(value.c_str(), nullptr, 10));
    }
    return 0;
}

void OVQorvexSocket::RemoveHttpHeader()
{
    const size_t end = m_received.find(HeaderEnd);
    if (end != std::string::npos && end >= 1)
        m_received.erase(0, end + 4);
}

int OVQorvexSocket::ParseChunkedContent()
{
    const std::string copy = m_received;
    m_received.clear();
    if (QX_TrafficPrints())
        QX_DEBUG_OUT("The http content is:\n%s\n", QX_MaskTraffic(copy.data(), copy.size()).c_str());
    const size_t first = copy.find("\r\n");
    if (first == std::string::npos || first < 1)
        return 1;  // no chunk-size line: the body is empty, nothing was cut
    int32_t size = ChunkSize(copy.substr(0, first));
    size_t data = first + 2;
    while (size > 0) {
        const size_t remaining = data < copy.size() ? copy.size() - data : 0;
        if (size_t(size) > remaining) {
            // A chunk that claims more than arrived: keep what arrived and stop; the reply was cut.
            m_received.append(copy, data < copy.size() ? data : copy.size(), remaining);
            return 0;
        }
        m_received.append(copy, data, size_t(size));
        const size_t next = data + size_t(size) + 2;
        if (next > copy.size())
            return 0;
        const size_t lineEnd = copy.find("\r\n", next);
        if (lineEnd == std::string::npos)
            return 0;
        size = ChunkSize(copy.substr(next, lineEnd - next));
        data = lineEnd + 2;
    }
    return 1;
}
