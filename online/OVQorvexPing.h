// OVQorvexPing: the round-trip time to the lobby server by ICMP echo, measured on a thread of its
// own: one echo request, up to 5000 ms for its reply, 5000 ms of pause, and again, until
// stopped. The owner (the lobby client) reads the result from the main thread: the last time in
// ms, -1 after an error (and before the first reply), -2 after a time-out. It uses the system's
// unprivileged ICMP sockets, which hand back the reply without its IP header and set the
// identifier themselves; replies with an IP header (raw sockets) are read too.
#pragma once

#include "online/OVQorvexSocket.h"
#include "online/Thread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class OVQorvexPing : public Thread
{
public:
    enum { STATE_IDLE = 1, STATE_RESOLVING = 2, STATE_SENDING = 3, STATE_WAITING = 4, STATE_PAUSING = 5 };
    static constexpr uint32_t PeriodMs = 5000;
    static constexpr int EchoBytes = 48;
    static constexpr int ReplyBytes = 324;

    OVQorvexPing(const char* host, int port);
    ~OVQorvexPing() override;

    int Prepare() override;
    int Kernel() override;
    int Finish() override { m_state = STATE_IDLE; return 0; }

    int SendEchoRequest();
    int WaitForEchoReply();
    int RecvEchoReply();

    int32_t GetResult() const { return m_result.load(); }
    int GetState() const { return m_state.load(); }
    const std::string& GetAddress() const { return m_address; }

    // Writes the process's next echo request (identifier, the next sequence number, the send
    // time) into out; returns its sequence number.
    static uint16_t BuildEchoRequest(uint8_t out[EchoBytes], uint16_t identifier, uint32_t now);
    // Reads a received packet: with or without its IP header. Returns the round-trip time (ms)
    // of an echo reply carrying one of the identifiers, else -2 (not ours: the wait goes on).
    static int32_t ParseEchoReply(const uint8_t* data, int n, uint16_t identifier, uint16_t socketIdentifier,
                                  uint32_t now);
    static uint16_t Checksum(const uint8_t* data, int n);

private:
    void Pause(int32_t result);

    std::string m_host;
    std::string m_address;
    int32_t m_port = 0;
    std::unique_ptr<OVQorvexSocket> m_socket;
    std::atomic<int32_t> m_result{-1};
    std::atomic<int> m_state{STATE_IDLE};
    uint32_t m_replyStart = 0;
    uint32_t m_pauseStart = 0;
    uint16_t m_identifier = 123;
};
