// LogRateLimiter: decides when a line about a repeated fault may be written: once per key and
// interval, and at most a number of lines per interval whatever the keys; it counts the lines
// it held back, so the next line can say how many (a key that lost its place to a newer one
// starts again from 0; the total keeps them). The transport keys its refusals (received
// datagrams refused, and reliable sends a full send queue turned away) by the sender's or the
// device's address, and the match manager its dropped messages by type: a peer flooding junk
// costs a line now and then, not one per datagram. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class LogRateLimiter
{
public:
    // interval in ms; lines: lines per interval for all keys together; keys: how many keys
    // are followed at once (a new key takes the place of the one logged longest ago).
    LogRateLimiter(std::uint32_t interval, int lines, int keys);

    // True when a line for this key may be written at `now` (ms); `heldBack` is then the number
    // of this key's lines held back since its last line. False counts one more held back.
    bool Due(std::uint64_t key, std::uint32_t now, std::uint32_t& heldBack);
    // Lines held back since construction, all keys together.
    std::uint32_t GetHeldBack() const { return m_heldBack; }

private:
    struct SKey
    {
        bool used = false;
        std::uint64_t key = 0;
        std::uint32_t loggedAt = 0;
        std::uint32_t heldBack = 0;
    };
    SKey& Entry(std::uint64_t key, std::uint32_t now);

    std::uint32_t m_interval = 0;
    int m_lines = 0;
    std::vector<SKey> m_keys;
    std::uint32_t m_intervalStart = 0;
    int m_linesInInterval = 0;
    std::uint32_t m_heldBack = 0;
};
