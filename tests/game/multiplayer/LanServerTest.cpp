// The headless LAN test server (the game's host code) and a client manager over real UDP on
// 127.0.0.1: discovery, joining, the start-loading message, the clock sync and start of the
// match, pings, and a patch fetched in online mode. Runs in the test program's own network
// namespace when the system allows it (see CommsSocketTest.cpp), else on the shared loopback;
// the address stand-in answers 127.0.0.1, so only loopback is probed. The clock is injected.
#include "tests/game/multiplayer/CommsTestSupport.h"

#include "game/app/AppGlobals.h"
#include "game/multiplayer/MpManager.h"
#include "platform/DeviceServices.h"
#include "tools/lanserver/lib/LanTestServer.h"

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace lantest;

namespace {

struct SLanServerLoopback
{
    SLanServerLoopback()
    {
        const std::vector<std::string> addresses = {"127.0.0.1", "127.0.0.1"};
        platform::SetIPv4Addresses(&addresses);
    }
    ~SLanServerLoopback() { platform::SetIPv4Addresses(nullptr); }
};

struct SLanServerMatch
{
    SFakeClock clock;
    SLanServerLoopback address;
    LanTestServer server;
    MpManager client;
    bool up = false;

    SLanServerMatch()
    {
        LanTestServer::SOptions options;
        options.level = 3;
        options.gameType = 1;
        up = server.Start(options);
        client.MP_BeginCommunication();
        Comms& c = *client.GetComms();
        c.SetLogPriority(4);
        c.SetLocalDeviceName("lan-client");
        Comms::s_nextProbeHost = 1;
        c.StartClient_WiFi(true);
    }
    ~SLanServerMatch()
    {
        client.MP_EndCommunication();
        server.Stop();
    }
    // Steps server and client a millisecond at a time until the condition holds.
    template <class F>
    bool Run(F done, int rounds = 400)
    {
        for (int i = 0; i < rounds; ++i) {
            if (done())
                return true;
            server.Step();
            if (client.GetComms())
                client.GetComms()->update();
            clock.Advance(1);
        }
        return done();
    }
    // The client's queue as its waiting screen reads it: the start of loading and the patch
    // are taken here, everything else is left for the handler.
    bool TakeWaitingMessages()
    {
        bool took = false;
        std::uint32_t length = 0;
        int device = -1;
        Comms& c = *client.GetComms();
        std::vector<std::pair<std::vector<std::uint8_t>, int>> rest;
        while (const std::uint8_t* m = c.RecvData(length, device)) {
            if (m[0] == MP_MESSAGE_STARTLOADING)
                took = client.MP_ClientApplyStartLoading(m, length, device) || took;
            else if (m[0] == MP_MESSAGE_ONLINE_PATCH)
                took = client.MP_ReceiveOnlinePatch(m, length, device) || took;
            else
                rest.emplace_back(std::vector<std::uint8_t>(m, m + length), device);
        }
        for (const auto& r : rest)
            c.QueuePut(r.first.data(), std::uint32_t(r.first.size()), r.second);
        return took;
    }
};

} // namespace

TEST(LanServer, ClientJoinsSyncsStartsAndFetchesThePatch)
{
    char templ[] = "/tmp/lan_server_XXXXXX";
    const std::string folder = mkdtemp(templ);
    const std::string savedPath = strSavePath;
    strSavePath = folder + "/";
    {
        SLanServerMatch m;
        if (!m.up)
            GTEST_SKIP() << "port 7891 is taken on the shared loopback";
        Comms& c = *m.client.GetComms();
        ASSERT_TRUE(m.Run([&] { return c.GetDevicesNo() > 0; })) << "discovery";
        EXPECT_STREQ("lan-test-server", c.GetDevice(c.GetDeviceIdxFromMenu(0))->name);
        ASSERT_TRUE(c.ConnectToServer_LocalWiFi(c.GetDeviceIdxFromMenu(0)));
        ASSERT_TRUE(m.Run([&] { return c.IsDeviceConnected(0) && m.TakeWaitingMessages(); })) << "join";
        c.SetState(Comms::STATE_IN_GAME);
        EXPECT_EQ(1, m.client.m_nPlayerIdx);
        EXPECT_EQ(3, m.client.m_gameDetails.level);
        EXPECT_TRUE(m.client.m_teamGame);
        EXPECT_STREQ("lan-test-server", m.client.GetSlot(0).name);
        EXPECT_STREQ("lan-client", m.client.GetSlot(1).name);
        EXPECT_EQ(1, m.server.Manager().MP_GetPlayerIndexForDevice(1));

        ASSERT_TRUE(m.Run([&] { return m.client.MP_ClientSync(); })) << "clock sync and start";
        EXPECT_EQ(2, m.client.m_clientSyncState);
        EXPECT_TRUE(m.server.Manager().m_readyToStart[1]);
        const int delay = m.server.Manager().GetPlayer(1)->m_renderDelay;
        EXPECT_EQ(delay, m.client.m_clientRenderDelay);
        EXPECT_GE(delay, 125);
        EXPECT_LE(delay, 310);
        // The client's match clock agrees with the host's within the round trip.
        const std::int32_t skew = m.client.GetMatchTime() - m.server.Manager().GetMatchTime();
        EXPECT_LE(std::abs(skew), 2) << skew;

        // Online: the match server answers a patch request with the patch of its save folder.
        for (int i = 0; i < MpManager::PATCH_SIZE; ++i)
            m.server.Manager().GetOnlinePatch()[i] = std::uint8_t(i * 7);
        ASSERT_TRUE(m.server.Manager().MP_WritePatchToFile());
        m.server.Manager().MP_ReadOnlinePatch();
        ASSERT_TRUE(m.server.Manager().HasOnlinePatch());
        unlink((folder + "/data.dat").c_str());
        m.server.Transport()->SetConnectionType(Comms::CONNECTION_ONLINE);
        c.SetConnectionType(Comms::CONNECTION_ONLINE);
        m.client.MP_SendPatchRequest(0);
        ASSERT_TRUE(m.Run([&] { return m.TakeWaitingMessages(); })) << "patch";
        EXPECT_TRUE(m.client.HasOnlinePatch());
        EXPECT_EQ(0, std::memcmp(m.client.GetOnlinePatch(), m.server.Manager().GetOnlinePatch(), MpManager::PATCH_SIZE));
        EXPECT_EQ(0, access((folder + "/data.dat").c_str(), F_OK)) << "written for the loader";
    }
    unlink((folder + "/data.dat").c_str());
    rmdir(folder.c_str());
    strSavePath = savedPath;
}
