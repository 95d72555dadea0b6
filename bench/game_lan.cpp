// Messages per second through two transports on loopback, against a bare UDP send/receive
// loop of the same datagrams (13-byte header plus one 15-byte positions message, or one 9-byte
// start-game message for the reliable case). The comparison shows what the transport's
// bookkeeping (headers, sequence numbers, send queues, acknowledgements, the game queue) costs
// on top of the system calls.
//
// Reliable: each round the host sends one reliable message to the client and the client one
// back, which carries the acknowledgements; both update once. Unreliable: the host sends, the
// client updates and takes the message. The bare loops send and receive the same bytes with
// plain sockets. The program moves into a network namespace of its own when it may (the host
// binds the fixed port 7891); otherwise it uses the shared loopback and skips when the port
// is taken.
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpMessages.h"
#include "engine/core/os.h"
#include "platform/DeviceServices.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

struct SPrivateNetwork
{
    SPrivateNetwork()
    {
        if (unshare(CLONE_NEWNET) != 0)
            return;
        const int s = socket(AF_INET, SOCK_DGRAM, 0);
        ifreq request = {};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        if (s >= 0 && ioctl(s, SIOCGIFFLAGS, &request) == 0) {
            request.ifr_flags = short(request.ifr_flags | IFF_UP);
            ioctl(s, SIOCSIFFLAGS, &request);
        }
        if (s >= 0)
            close(s);
    }
};
const SPrivateNetwork PrivateNetwork;

// A host and one connected client, ready to exchange messages in game.
struct SPair
{
    std::unique_ptr<Comms> host{new Comms()};
    std::unique_ptr<Comms> client{new Comms()};
    bool ready = false;

    SPair()
    {
        const std::vector<std::string> addresses = {"127.0.0.1", "127.0.0.1"};
        platform::SetIPv4Addresses(&addresses);
        host->SetLogPriority(4);
        client->SetLogPriority(4);
        host->SetLocalDeviceName("host");
        client->SetLocalDeviceName("client");
        Comms::s_nextProbeHost = 1;
        host->StartServer_WiFi(true);
        host->SetState(Comms::STATE_IN_GAME);
        client->StartClient_WiFi(true);
        for (int i = 0; i < 1000 && client->GetDevicesNo() == 0; ++i) {
            client->update();
            host->update();
        }
        if (client->GetDevicesNo() == 0 || !client->ConnectToServer_LocalWiFi(client->GetDeviceIdxFromMenu(0)))
            return;
        for (int i = 0; i < 1000 && !(host->GetConnectedDevicesNo() > 0 && client->IsDeviceConnected(0)); ++i) {
            client->update();
            host->update();
        }
        client->SetState(Comms::STATE_IN_GAME);
        ready = host->IsDeviceConnected(1) && client->IsDeviceConnected(0);
        // Nothing left over from the handshake.
        std::uint32_t length = 0;
        int device = 0;
        while (host->RecvData(length, device) || client->RecvData(length, device)) {
        }
    }
    ~SPair() { platform::SetIPv4Addresses(nullptr); }
};

// Takes every message waiting in the transport's queue; the number taken.
int Drain(Comms& comms)
{
    int taken = 0;
    std::uint32_t length = 0;
    int device = 0;
    while (comms.RecvData(length, device))
        ++taken;
    return taken;
}

void BM_CommsUnreliable(benchmark::State& state)
{
    SPair pair;
    if (!pair.ready) {
        state.SkipWithError("no host on port 7891 (taken on the shared loopback?)");
        return;
    }
    MpPositions positions;
    positions.player = 1;
    std::vector<std::uint8_t> datagram = MpEncodeAlone(positions);
    long long received = 0;
    for (auto _ : state) {
        pair.host->PutMessageInQueue(datagram.data(), std::uint32_t(datagram.size()), 1, false, false, false);
        pair.client->update();
        received += Drain(*pair.client);
    }
    state.counters["messages/s"] = benchmark::Counter(double(received), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CommsUnreliable);

void BM_CommsReliableBothWays(benchmark::State& state)
{
    SPair pair;
    if (!pair.ready) {
        state.SkipWithError("no host on port 7891 (taken on the shared loopback?)");
        return;
    }
    std::vector<std::uint8_t> toClient = MpEncodeAlone(MpStartGame());
    std::vector<std::uint8_t> toHost = MpEncodeAlone(MpFinishedLoading());
    long long received = 0;
    for (auto _ : state) {
        pair.host->PutMessageInQueue(toClient.data(), std::uint32_t(toClient.size()), 1, true, false, false);
        pair.client->update();
        received += Drain(*pair.client);
        pair.client->PutMessageInQueue(toHost.data(), std::uint32_t(toHost.size()), 0, true, false, false);
        pair.host->update();
        received += Drain(*pair.host);
    }
    state.counters["messages/s"] = benchmark::Counter(double(received), benchmark::Counter::kIsRate);
    state.counters["unacknowledged"] = double(pair.host->GetSendQueue(1).size());
}
BENCHMARK(BM_CommsReliableBothWays);

// The same datagrams through two plain sockets: a send, a poll and a receive per message.
struct SBareSockets
{
    int a = -1, b = -1;
    sockaddr_in addressB = {};
    SBareSockets()
    {
        a = socket(AF_INET, SOCK_DGRAM, 0);
        b = socket(AF_INET, SOCK_DGRAM, 0);
        addressB.sin_family = AF_INET;
        addressB.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(b, reinterpret_cast<sockaddr*>(&addressB), sizeof(addressB));
        socklen_t size = sizeof(addressB);
        getsockname(b, reinterpret_cast<sockaddr*>(&addressB), &size);
    }
    ~SBareSockets()
    {
        close(a);
        close(b);
    }
    int Exchange(const std::vector<std::uint8_t>& datagram, std::uint8_t* buffer, std::size_t size)
    {
        sendto(a, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&addressB), sizeof(addressB));
        sockaddr_in from = {};
        socklen_t fromSize = sizeof(from);
        return recvfrom(b, buffer, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromSize) > 0 ? 1 : 0;
    }
};

void BM_BareUdpLoop(benchmark::State& state)
{
    SBareSockets sockets;
    MpPositions positions;
    std::vector<std::uint8_t> datagram = MpEncodeAlone(positions);
    std::vector<std::uint8_t> buffer(10240);
    long long received = 0;
    for (auto _ : state)
        received += sockets.Exchange(datagram, buffer.data(), buffer.size());
    state.counters["messages/s"] = benchmark::Counter(double(received), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareUdpLoop);

void BM_BareUdpBothWays(benchmark::State& state)
{
    SBareSockets there, back;
    std::vector<std::uint8_t> toClient = MpEncodeAlone(MpStartGame());
    std::vector<std::uint8_t> toHost = MpEncodeAlone(MpFinishedLoading());
    std::vector<std::uint8_t> buffer(10240);
    long long received = 0;
    for (auto _ : state) {
        received += there.Exchange(toClient, buffer.data(), buffer.size());
        received += back.Exchange(toHost, buffer.data(), buffer.size());
    }
    state.counters["messages/s"] = benchmark::Counter(double(received), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BareUdpBothWays);

} // namespace

// The multiplayer manager's frame on a host with ten players (nine clients), against the
// 50 ms in-game frame (goal: under a twentieth, 2.5 ms). Each frame: one positions message per
// client and a shot from one of them arrive, the handler applies and relays them, the clock
// sync and end-of-match rules run, every remote player's drawn position is computed, and the
// commands and forwarded packets are sent. The transport has no socket: its sends are counted.
namespace {

class CBenchFrameComms : public Comms
{
public:
    explicit CBenchFrameComms(ICommsOwner* owner) : Comms(owner) { SetLogPriority(4); }
    int SendData(const std::uint8_t*, std::uint32_t, int device, bool toKnown) override
    {
        ++sends;
        return (toKnown ? IsDeviceKnown(device) : IsDeviceConnected(device)) ? 1 : -1;
    }
    int sends = 0;
};

} // namespace

static void BM_ManagerFrameTenPlayers(benchmark::State& state)
{
    MpManager mp;
    std::unique_ptr<CBenchFrameComms> owned(new CBenchFrameComms(&mp));
    CBenchFrameComms& comms = *owned;
    comms.StartServer_BT();  // slot 0 own, slot 1 connected
    for (int slot = 2; slot < MpManager::MAX_PLAYERS; ++slot)
        comms.Connected(comms.AddDevice(std::unique_ptr<DeviceDetails>(new DeviceDetails())));
    mp.AdoptComms(std::move(owned));
    mp.MP_CreatePlayers();
    mp.m_nPlayerIdx = 0;
    mp.GetLevelBox().Set(vantry::core::vector3df(-500, -50, -500), vantry::core::vector3df(500, 100, 500));
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
        mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id) {
        mp.MP_ModifyPlayerDetailsWithDevice("player", id, id, 1 + id % 2, 0, 0);
        mp.m_inGame[id] = true;
        mp.GetPlayer(id)->m_renderDelay = 150;
    }
    mp.m_gameDetails.fragLimit = 1000000;
    mp.m_matchStartTime = vantry::os::Timer::getRealTime() - 10000;
    std::int32_t time = 0;
    for (auto _ : state) {
        time += 50;
        // The match clock follows the samples: drawn positions interpolate 50 ms back.
        mp.m_matchStartTime = vantry::os::Timer::getRealTime() - std::uint32_t(time + 100);
        for (int id = 1; id < MpManager::MAX_PLAYERS; ++id) {
            MpPositions p;
            p.time = time;
            p.player = std::uint8_t(id);
            p.position = mp.GetLevelBox().ToShort(vantry::core::vector3df(float(id), 0, float(time % 400)));
            const std::vector<std::uint8_t> d = MpEncodeAlone(p);
            comms.QueuePut(d.data() + Comms::HEADER_SIZE, std::uint32_t(d.size() - Comms::HEADER_SIZE), id);
        }
        MpChangeWeapon w;
        w.player = 3;
        const std::vector<std::uint8_t> d = MpEncodeAlone(w);
        comms.QueuePut(d.data() + Comms::HEADER_SIZE, std::uint32_t(d.size() - Comms::HEADER_SIZE), 3);
        mp.MP_InitPositionsMessage();
        mp.MP_HandleIncomingMessages();
        mp.MP_ServerSyncPlayers();
        for (int id = 1; id < MpManager::MAX_PLAYERS; ++id) {
            bool snap = false;
            benchmark::DoNotOptimize(mp.GetNextRenderPosition(id, snap));
        }
        benchmark::DoNotOptimize(mp.MP_CheckEndGame());
        mp.MP_SendCommandsMessage();
        mp.MP_InitCommandsMessage();
        mp.MP_ServerSendForwardedMessages();
        mp.MP_InitForwardedMessages();
    }
    state.counters["sends"] = benchmark::Counter(double(comms.sends), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ManagerFrameTenPlayers);
