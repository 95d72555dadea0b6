// Datagrams into the transport's receive path on a host and on a client, from a known sender
// and from an unknown one; every message it queues goes through the codec's check.
#include "fuzz/FuzzTarget.h"
#include "fuzz/LanFuzz.h"
#include "game/multiplayer/MpMessages.h"

OV_FUZZ_TARGET(fuzz_lan_datagram)
{
    if (size < 1)
        return 0;
    const std::uint8_t mode = data[0];
    lanfuzz::CSilentComms comms;
    const int slot = lanfuzz::Prepare(comms, mode);
    const sockaddr_in from = lanfuzz::PeerAddress(40000);
    const bool known = (mode & lanfuzz::MODE_KNOWN_SENDER) != 0;
    if ((mode & lanfuzz::MODE_UNPROBED_SENDER) == 0)
        comms.RememberProbe(from);
    // The same datagram twice: the second time it is a duplicate (when reliable) or a repeat.
    for (int pass = 0; pass < 2; ++pass)
        comms.OnDataRecv(data + 1, std::uint32_t(size - 1), known ? slot : -1, known ? nullptr : &from);
    std::uint32_t length = 0;
    int device = 0;
    while (const std::uint8_t* message = comms.RecvData(length, device))
        MpCheckMessage(message, length);
    comms.update();
    return 0;
}
