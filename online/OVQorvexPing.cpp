/*
 * Measures the round trip to a host with ICMP echo packets, as a state machine that Kernel moves
 * on by a step at each call. Prepare opens the socket; then the states run from resolving to
 * sending, waiting and pausing, and back to sending. The send time travels inside the packet, so a
 * reply alone is enough to work out the elapsed time. Result and state are atomics because another
 * thread reads them, while the identifier and sequence are shared by the ping objects under a
 * mutex.
 */
#include "online/OVQorvexPing.h"

#include "online/QXApi.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// One echo request at a time for the whole process: the first sender's identifier, and a
// sequence that grows across ping objects.
std::mutex s_echoMutex;
// A separate flag, since 0 is itself a possible identifier.
bool s_hasIdentifier = false;
uint16_t s_identifier = 0;
// Raised before use, so the first request carries 1; after 65535 it wraps to 0.
uint16_t s_sequence = 0;

// Low byte first whatever the processor: 0x1234 is stored as 34 12. Get16 and Checksum use the
// same order and must change with it.
void Put16(uint8_t* at, uint16_t v)
{
    at[0] = uint8_t(v & 0xFF);
    at[1] = uint8_t(v >> 8);
}

uint16_t Get16(const uint8_t* at) { return uint16_t(at[0] | (at[1] << 8)); }

uint32_t Get32(const uint8_t* at)
{
    // Each byte is widened before the shift, so a high top byte can't land in the sign bit of an
    // int.
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

} // namespace

// Ones' complement of the sum of 16-bit words, low byte first: bytes 08 00 01 00 add up to 9 and
// give 0xFFF6. An odd last byte counts as a low byte.
uint16_t OVQorvexPing::Checksum(const uint8_t* data, int n)
{
    uint32_t sum = 0;
    for (int i = 0; i + 1 < n; i += 2)
        sum += uint32_t(data[i]) | (uint32_t(data[i + 1]) << 8);
    if (n & 1)
        sum += data[n - 1];
    // One fold may carry again: 0x1FFFF becomes 0x10000, and only the second turn brings it to 1.
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return uint16_t(~sum);
}

uint16_t OVQorvexPing::BuildEchoRequest(uint8_t out[EchoBytes], uint16_t identifier, uint32_t now)
{
    std::lock_guard<std::mutex> lock(s_echoMutex);
    if (!s_hasIdentifier) {
        s_identifier = identifier;
        s_hasIdentifier = true;
    }
    const uint16_t sequence = ++s_sequence;
    // Also zeroes the checksum field, which has to be 0 while the sum is taken; that is why the
    // checksum is written last, after every other byte.
    std::memset(out, 0, EchoBytes);
    out[0] = 8;
    Put16(out + 4, s_identifier);
    Put16(out + 6, sequence);
    // Bytes 12 to 15 hold the send time, low byte first, where ParseEchoReply reads it back.
    out[12] = uint8_t(now);
    out[13] = uint8_t(now >> 8);
    out[14] = uint8_t(now >> 16);
    out[15] = uint8_t(now >> 24);
    for (int i = 16; i < EchoBytes; ++i)
        out[i] = uint8_t(32 + (i - 16));
    Put16(out + 2, Checksum(out, EchoBytes));
    return sequence;
}

int32_t OVQorvexPing::ParseEchoReply(const uint8_t* data, int n, uint16_t identifier, uint16_t socketIdentifier,
                                     uint32_t now)
{
    if (!data || n < 16)
        return -2;
    int at = 0;
    if ((data[0] >> 4) == 4) {  // an IPv4 header first (a raw socket)
        // The low half of the byte counts 4-byte words: 0x45 gives 20. A 28-byte packet then
        // leaves 8 bytes, too few to reach the end of the time field at byte 16.
        at = (data[0] & 0x0F) * 4;
        if (at < 20 || n - at < 16)
            return -2;
    }
    const uint8_t* icmp = data + at;
    // Our own identifier is in the processor's order; the one the system's ICMP socket puts in
    // its place is its port, in network order.
    const uint16_t id = Get16(icmp + 4);
    const uint16_t networkId = uint16_t((icmp[4] << 8) | icmp[5]);
    if (icmp[0] != 0 || (id != identifier && networkId != socketIdentifier))
        return -2;
    // Unsigned subtraction survives a clock wrap: sent at 0xFFFFFFF0 and read at 0x10 gives 32 ms.
    // A difference in the upper half means the clock went backwards and counts as 0.
    const uint32_t elapsed = now - Get32(icmp + 12);
    return elapsed > 0x7FFFFFFFu ? 0 : int32_t(elapsed);
}

OVQorvexPing::OVQorvexPing(const char* host, int port)
    : m_host(host ? host : ""), m_port(port), m_socket(OVQorvexSocketFactory::GetSocket(host, port, nullptr))
{
}

OVQorvexPing::~OVQorvexPing()
{
    // Has to come before the members are destroyed, since Kernel works with the socket and the
    // strings.
    Stop();
}

int OVQorvexPing::Prepare()
{
    if (m_host.empty() || m_port < 0 || !m_socket->CreateIcmpSocket())
        return -1;
    m_state = STATE_RESOLVING;
    return 0;
}

void OVQorvexPing::Pause(int32_t result)
{
    // Stored before the state, so a reader that sees STATE_PAUSING also finds the result.
    m_result = result;
    m_pauseStart = QX_API_GET_TIME();
    m_state = STATE_PAUSING;
}

int OVQorvexPing::SendEchoRequest()
{
    uint8_t echo[EchoBytes];
    BuildEchoRequest(echo, m_identifier, QX_API_GET_TIME());
    const int sent = m_socket->SendTo(reinterpret_cast<const char*>(echo), EchoBytes, m_address.c_str(), m_port);
    if (sent < 0)
        m_result = -1;
    return sent;
}

int OVQorvexPing::WaitForEchoReply()
{
    return m_socket->Select(XSOCKET_SELECT_READ);
}

// Returns the packet's size, -1 on a receive error or -2 for a packet that isn't our reply. After
// either negative value Kernel stays in STATE_WAITING.
int OVQorvexPing::RecvEchoReply()
{
    uint8_t buffer[ReplyBytes] = {};
    const int n = m_socket->RecvFrom(reinterpret_cast<char*>(buffer), ReplyBytes);
    if (n < 0) {
        m_result = -1;
        return -1;
    }
    const int32_t time = ParseEchoReply(buffer, n, m_identifier, uint16_t(m_socket->GetSocketPort()),
                                        QX_API_GET_TIME());
    // The ICMP message follows the IP header when the system hands one (a raw socket); the
    // system's ICMP socket hands none, and then there is no time to live to print. The source
    // printed is the pinged address (the system's socket does not say who answered).
    const int ipHeader = n > 0 && (buffer[0] >> 4) == 4 ? (buffer[0] & 0x0F) * 4 : 0;
    // A packet too short to hold 8 bytes after its IP header is logged from the buffer's start,
    // which keeps the reads inside the received data.
    const uint8_t* icmp = ipHeader + 8 <= n ? buffer + ipHeader : buffer;
    if (time < 0) {
        QX_DEBUG_OUT("recv icmp packet from %s type=%d code=%d\n", m_address.c_str(), int32_t(icmp[0]),
                     int32_t(icmp[1]));
        return -2;
    }
    m_result = time;
    const int32_t sequence = int32_t(Get16(icmp + 6));
    if (time < 1)
        QX_DEBUG_OUT("\nReply from: %s: bytes=%d seq:%d time<1ms\n", m_address.c_str(), int32_t(32), sequence);
    else if (ipHeader)
        QX_DEBUG_OUT("\nReply from: %s: bytes=%d seq:%d TTL=%d time=%dms\n", m_address.c_str(), int32_t(32),
                     sequence, int32_t(buffer[8]), time);
    else
        QX_DEBUG_OUT("\nReply from: %s: bytes=%d seq:%d time=%dms\n", m_address.c_str(), int32_t(32), sequence,
                     time);
    return n;
}

int OVQorvexPing::Kernel()
{
    switch (m_state.load()) {
    case STATE_RESOLVING: {
        const SHostRecord* record = m_socket->GetHostByName(m_host.c_str());
        // The state is unchanged, so the next call asks for the address again.
        if (!record)
            break;
        char dotted[16];
        std::snprintf(dotted, sizeof(dotted), "%u.%u.%u.%u", record->address[0], record->address[1],
                      record->address[2], record->address[3]);
        m_address = dotted;
        m_state = STATE_SENDING;
        [[fallthrough]];  // send at once
    }
    case STATE_SENDING:
        if (SendEchoRequest() < 0) {
            Pause(-1);
            break;
        }
        m_state = STATE_WAITING;
        m_replyStart = QX_API_GET_TIME();
        [[fallthrough]];  // look for the reply at once
    case STATE_WAITING: {
        const int ready = WaitForEchoReply();
        if (ready < 0) {
            Pause(-1);
        } else if (ready == 0) {
            if (QX_API_GET_TIME() - m_replyStart >= PeriodMs) {
                QX_DEBUG_OUT("TimeOut\n");
                m_pauseStart = QX_API_GET_TIME();
                m_result = -2;
                // No pause after a time-out: the wait has already used up the period.
                m_state = STATE_SENDING;
            }
        } else if (RecvEchoReply() >= 0) {
            // Pause isn't used here because RecvEchoReply has already stored the measured time.
            m_pauseStart = QX_API_GET_TIME();
            m_state = STATE_PAUSING;
        }
        break;
    }
    case STATE_PAUSING:
        if (QX_API_GET_TIME() - m_pauseStart >= PeriodMs)
            m_state = STATE_SENDING;
        break;
    default:
        break;
    }
    // Keeps the thread from spinning while a state only watches the clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 0;
}
