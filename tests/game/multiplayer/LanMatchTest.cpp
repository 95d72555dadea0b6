// A scripted match on 127.0.0.1: the headless test server (the game's host code) and two
// client managers in this process, each with its own transport and socket. Discovery, join,
// clock sync, start, positions relayed, a forwarded shot, deaths decided by the host, a
// respawn, the end by score limit and a quit; the final scores agree on all three. The game's
// objects are not part of it: the records stand for them. Network as in LanServerTest.cpp.
#include "tests/game/multiplayer/CommsTestSupport.h"

#include "game/multiplayer/MpManager.h"
#include "platform/DeviceServices.h"
#include "tools/lanserver/lib/LanTestServer.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lantest;

namespace {

struct SLanMatchClient
{
    explicit SLanMatchClient(const char* name)
    {
        mp.MP_BeginCommunication();
        mp.GetComms()->SetLogPriority(4);
        mp.GetComms()->SetLocalDeviceName(name);
        Comms::s_nextProbeHost = 1;
        mp.GetComms()->StartClient_WiFi(true);
    }
    // One client frame of the in-game state.
    void Frame()
    {
        Comms* c = mp.GetComms();
        if (!c)
            return;
        c->update();
        // The waiting screen's part: the start of loading.
        std::uint32_t length = 0;
        int device = -1;
        std::vector<std::pair<std::vector<std::uint8_t>, int>> rest;
        while (const std::uint8_t* m = c->RecvData(length, device)) {
            if (m[0] == MP_MESSAGE_STARTLOADING)
                mp.MP_ClientApplyStartLoading(m, length, device);
            else
                rest.emplace_back(std::vector<std::uint8_t>(m, m + length), device);
        }
        for (const auto& r : rest)
            c->QueuePut(r.first.data(), std::uint32_t(r.first.size()), r.second);
        if (mp.m_nPlayerIdx >= 0 && !started)
            started = mp.MP_ClientSync();
        else
            mp.MP_HandleIncomingMessages();
        if (!mp.GetComms())
            return;
        mp.MP_ClientSendPositionsMessage();
        mp.MP_SendCommandsMessage();
        mp.MP_InitCommandsMessage();
    }
    MpManager mp;
    bool started = false;
};

struct SLanMatchLoopback
{
    SLanMatchLoopback()
    {
        const std::vector<std::string> addresses = {"127.0.0.1", "127.0.0.1"};
        platform::SetIPv4Addresses(&addresses);
    }
    ~SLanMatchLoopback() { platform::SetIPv4Addresses(nullptr); }
};

} // namespace

TEST(LanMatch, TwoClientsPlayToTheScoreLimitAndAgree)
{
    SFakeClock clock;
    SLanMatchLoopback address;
    LanTestServer server;
    LanTestServer::SOptions options;
    options.scoreLimit = 2;
    if (!server.Start(options))
        GTEST_SKIP() << "port 7891 is taken on the shared loopback";
    MpManager& host = server.Manager();
    // The second client starts once the first has joined: discovery bursts share the probed
    // host number across the process, so two at once would probe past the host.
    std::unique_ptr<SLanMatchClient> one(new SLanMatchClient("one"));
    std::unique_ptr<SLanMatchClient> two;
    auto run = [&](auto done, int rounds = 600) {
        for (int i = 0; i < rounds; ++i) {
            if (done())
                return true;
            server.Step();
            one->Frame();
            if (two)
                two->Frame();
            clock.Advance(1);
        }
        return done();
    };
    // Join one after the other.
    for (int n = 0; n < 2; ++n) {
        if (n == 1)
            two.reset(new SLanMatchClient("two"));
        SLanMatchClient* c = n == 0 ? one.get() : two.get();
        Comms& t = *c->mp.GetComms();
        ASSERT_TRUE(run([&] { return t.GetDevicesNo() > 0; })) << "discovery";
        ASSERT_TRUE(t.ConnectToServer_LocalWiFi(t.GetDeviceIdxFromMenu(0)));
        ASSERT_TRUE(run([&] { return c->mp.m_nPlayerIdx >= 0; })) << "join";
        t.SetState(Comms::STATE_IN_GAME);
        ASSERT_TRUE(run([&] { return c->started; })) << "clock sync and start";
    }
    EXPECT_EQ(1, one->mp.m_nPlayerIdx);
    EXPECT_EQ(2, two->mp.m_nPlayerIdx);
    ASSERT_TRUE(run([&] { return one->mp.MP_IsPlayerAssigned(2); })) << "the first client hears of the second";

    // Positions: player 1's own samples reach the host and, relayed, the other client.
    for (std::size_t k = 1; k <= 3; ++k) {
        one->mp.GetPlayer(1)->m_ownHistory.push_back({float(k), 0, 0, one->mp.GetMatchTime()});
        ASSERT_TRUE(run([&] { return two->mp.GetPlayer(1)->m_received.size() >= k; })) << "positions relayed " << k;
    }
    EXPECT_FALSE(host.GetPlayer(1)->m_received.empty());

    // A shot of player 1 is forwarded to player 2's device only.
    MpLaunchBullet shot;
    shot.shooter = 1;
    shot.weapon = 2001;
    shot.target = 255;
    ASSERT_TRUE(one->mp.MP_AddCommand(shot));
    ASSERT_TRUE(run([&] { return two->mp.GetAppliedMessages(MP_MESSAGE_LAUNCH_BULLET) == 1; })) << "forwarded shot";
    EXPECT_EQ(1, host.GetAppliedMessages(MP_MESSAGE_LAUNCH_BULLET));
    EXPECT_EQ(0, one->mp.GetAppliedMessages(MP_MESSAGE_LAUNCH_BULLET)) << "not back to the shooter";

    // The host decides two kills of player 1 on player 2, with a respawn between them.
    for (int kill = 0; kill < 2; ++kill) {
        host.ApplyDeath(2, 1);
        host.MP_ServerAddDeadMessage(2, 1, 2001, kill == 1, 0);
        if (kill == 0) {
            MpRespawn respawn;
            respawn.time = host.GetMatchTime();
            respawn.player = 2;
            respawn.spawnPoint = 3;
            host.MP_AddCommand(respawn);
        }
        ASSERT_TRUE(run([&] { return two->mp.GetPlayer(2)->m_deaths == kill + 1; })) << "death " << kill;
    }
    EXPECT_EQ(3, one->mp.GetPlayer(2)->m_spawnPoint) << "respawn applied";
    ASSERT_TRUE(run([&] { return one->mp.m_endGameReceived && two->mp.m_endGameReceived; })) << "score limit";
    EXPECT_TRUE(host.m_endGameReceived);
    for (MpManager* mp : {&host, &one->mp, &two->mp}) {
        EXPECT_EQ(2, mp->GetPlayer(1)->m_kills);
        EXPECT_EQ(0, mp->GetPlayer(1)->m_deaths);
        EXPECT_EQ(0, mp->GetPlayer(2)->m_kills);
        EXPECT_EQ(2, mp->GetPlayer(2)->m_deaths);
    }

    // Player 2 quits: the host and the other client free its id.
    two->mp.MP_EndCommunication();
    ASSERT_TRUE(run([&] { return !one->mp.MP_IsPlayerAssigned(2); })) << "quit announced";
    EXPECT_FALSE(host.MP_IsPlayerAssigned(2));
    EXPECT_TRUE(one->mp.MP_IsPlayerAssigned(1));
    one.reset();
    two.reset();
    server.Stop();
}
