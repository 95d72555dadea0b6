// The transport as the LAN fuzz targets drive it: no socket, datagrams it would send are
// dropped, and the first input byte picks the receiving side: bit 0 a host (else a client),
// bit 1 a sender in a connected slot (else an unknown sender with an address), bit 2 an unknown
// sender this side never probed (else one it probed, whose device details are a discovery
// answer).
#pragma once

#include "game/multiplayer/Comms.h"

#include <arpa/inet.h>

#include <cstring>
#include <memory>

namespace lanfuzz {

class CSilentComms : public Comms
{
public:
    CSilentComms() { SetLogPriority(4); }
    int SendData(const std::uint8_t*, std::uint32_t, int device, bool toKnown) override
    {
        return (toKnown ? IsDeviceKnown(device) : IsDeviceConnected(device)) ? 1 : -1;
    }
};

const std::uint8_t MODE_HOST = 1;
const std::uint8_t MODE_KNOWN_SENDER = 2;
const std::uint8_t MODE_UNPROBED_SENDER = 4;

inline sockaddr_in PeerAddress(std::uint16_t port)
{
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(0x7F000001);
    return a;
}

// A transport in game on the chosen side; the peer, when known, is in the returned slot.
inline int Prepare(CSilentComms& comms, std::uint8_t mode)
{
    if (mode & MODE_HOST)
        comms.StartServer_BT();  // host without a socket: slot 0 own record, slot 1 connected
    else
        comms.StartClient_BT();  // client without a socket: slot 0 the host, connected
    comms.SetState(Comms::STATE_IN_GAME);
    return (mode & MODE_HOST) ? 1 : 0;
}

} // namespace lanfuzz
