// Match messages into the multiplayer manager's handler, on a host or a client over ten
// player records: the first byte picks the side (bit 0 host), then records of a sender slot
// (1 byte), a length (1 byte, times 8 plus the low 3 bits of the slot byte) and the message.
// After each record the handler runs, then the clock sync and every drawn position, so the
// samples and clock answers the messages left are used.
#include "game/multiplayer/MpManager.h"

#include <arpa/inet.h>

#include <cstring>
#include <memory>

namespace {

class CLanHandlingComms : public Comms
{
public:
    explicit CLanHandlingComms(ICommsOwner* owner) : Comms(owner) { SetLogPriority(4); }
    int SendData(const std::uint8_t*, std::uint32_t, int device, bool toKnown) override
    {
        return (toKnown ? IsDeviceKnown(device) : IsDeviceConnected(device)) ? 1 : -1;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 65536)
        return 0;
    const bool host = (data[0] & 1) != 0;
    MpManager mp;
    std::unique_ptr<CLanHandlingComms> comms(new CLanHandlingComms(&mp));
    if (host) {
        comms->StartServer_BT();
    } else {
        comms->StartClient_BT();
        comms->Connected(0);
    }
    comms->SetConnectionType((data[0] & 2) ? Comms::CONNECTION_ONLINE : Comms::CONNECTION_LOCAL);
    mp.AdoptComms(std::move(comms));
    mp.MP_CreatePlayers();
    mp.m_nPlayerIdx = host ? 0 : 1;
    mp.m_gameDetails.gameMode = (data[0] >> 2) % 6;
    mp.MP_UpdateGameDetails();
    mp.GetLevelBox().Set(vantry::core::vector3df(-100, -10, -100), vantry::core::vector3df(100, 50, 100));
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
        mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
    mp.MP_ModifyPlayerDetailsWithDevice("host", 0, 0, 1, 0, 0);
    mp.MP_ModifyPlayerDetailsWithDevice("one", host ? 1 : 101, 1, 2, 0, 0);

    std::size_t at = 1;
    while (at + 2 <= size) {
        const int device = data[at] >> 3;
        std::size_t length = std::size_t(data[at + 1]) * 8 + (data[at] & 7);
        at += 2;
        if (length > size - at)
            length = size - at;
        if (length > 0 && mp.GetComms())
            mp.GetComms()->QueuePut(data + at, std::uint32_t(length), device);
        at += length;
        mp.MP_HandleIncomingMessages();
        if (!mp.GetComms())
            break;
        if (host)
            mp.MP_ServerSyncPlayers();
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id) {
            bool snap = false;
            mp.GetNextRenderPosition(id, snap);
        }
    }
    mp.MP_SendCommandsMessage();
    mp.MP_ServerSendForwardedMessages();
    return 0;
}
