// Matches over 127.0.0.1: the headless LAN test server, a scripted match, the match as the game's
// states run it, and hostile devices.
#include "engine/core/os.h"
#include "game/app/AppGlobals.h"
#include "game/app/BuiltInKeys.h"
#include "game/app/CGameSettings.h"
#include "game/app/CMemoryStream.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/multiplayer/CFlagComponent.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/MpLevelEffects.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpMatchLoop.h"
#include "game/multiplayer/MpMessages.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/multiplayer/RemoteWeaponComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/objects/ProgressionRecords.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/CPowerUpComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/states/MatchFrameSteps.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/EvGrenadeExplode.h"
#include "platform/DeviceServices.h"
#include "tests/game/multiplayer/CommsTestSupport.h"
#include "tests/game/multiplayer/LanMatchSupport.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/SpawnRooms.h"
#include "tests/support/TargetDummy.h"
#include "tools/lanserver/lib/LanTestServer.h"
#include "tools/levelfile/lib/LevelWriter.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using namespace lantest;

// The headless LAN test server (the game's host code) and a client manager over real UDP on
// 127.0.0.1: discovery, joining, the start-loading message, the clock sync and start of the
// match, pings, and a patch fetched in online mode. Runs in the test program's own network
// namespace when the system allows it (see the socket tests in CommsTest.cpp), else on the
// shared loopback; the address stand-in answers 127.0.0.1, so only loopback is probed. The clock
// is injected.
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

    explicit SLanServerMatch(bool online = false)
    {
        LanTestServer::SOptions options;
        options.level = 3;
        options.gameType = 1;
        options.online = online;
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

// A scripted match on 127.0.0.1: the headless test server (the game's host code) and two
// client managers in this process, each with its own transport and socket. Discovery, join,
// clock sync, start, positions relayed, a forwarded shot, deaths decided by the host, a
// respawn, the end by score limit and a quit; the final scores agree on all three. The game's
// objects are not part of it: the records stand for them. Network as in the LAN server's tests
// above.
namespace {

// The host and two clients joined and started on 127.0.0.1; `run` steps all three.
struct SLanMatchOfThree
{
    bool Start(int gameType)
    {
        LanTestServer::SOptions options;
        options.gameType = gameType;
        options.scoreLimit = 100;
        if (!server.Start(options))
            return false;
        one.reset(new SLanMatchClient("one"));
        for (int n = 0; n < 2; ++n) {
            if (n == 1)
                two.reset(new SLanMatchClient("two"));
            SLanMatchClient* c = n == 0 ? one.get() : two.get();
            Comms& t = *c->mp.GetComms();
            EXPECT_TRUE(Run([&] { return t.GetDevicesNo() > 0; })) << "discovery";
            EXPECT_TRUE(t.ConnectToServer_LocalWiFi(t.GetDeviceIdxFromMenu(0)));
            EXPECT_TRUE(Run([&] { return c->mp.m_nPlayerIdx >= 0; })) << "join";
            t.SetState(Comms::STATE_IN_GAME);
            EXPECT_TRUE(Run([&] { return c->started; })) << "clock sync and start";
        }
        return Run([&] { return one->mp.MP_IsPlayerAssigned(2) && two->mp.MP_IsPlayerAssigned(1); });
    }
    template <class F>
    bool Run(F done, int rounds = 600)
    {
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
    }
    ~SLanMatchOfThree()
    {
        one.reset();
        two.reset();
        server.Stop();
    }
    SFakeClock clock;
    SLanMatchLoopback address;
    LanTestServer server;
    std::unique_ptr<SLanMatchClient> one;
    std::unique_ptr<SLanMatchClient> two;
};

} // namespace

TEST(LanMatch, RemotePlayerFiresDiesRespawnsAndTakesTheFlag)
{
    SLanMatchOfThree match;
    if (!match.Start(2))
        GTEST_SKIP() << "port 7891 is taken on the shared loopback";
    MpManager& host = match.server.Manager();
    MpManager& viewer = match.two->mp;
    ASSERT_TRUE(viewer.m_flagGame) << "the flag game reached the client";

    // Client two shows player 1 as a remote player with one weapon (type 2001).
    CComponentMPPerks perksRecord;
    perksRecord.m_perkValues[0] = 3000.0f;
    CComponentRemoteWeapon flashRecord;
    flashRecord.m_muzzleTime = 50;
    CGameObject shown(101), hand(102), flash(103);
    RemoteWeaponComponent gun(&hand);
    gun.SetTemplate(&flashRecord);
    gun.Load(nullptr);
    gun.SetMuzzleObject(&flash);
    gun.SetMaxRechargeAmo(30);
    gun.SetInitialAmo(60);
    gun.Init();
    auto* remote = new RemotePlayerComponent(&shown);
    shown.AddComponent(remote);
    RemotePlayerComponent::TWeapon weapon;
    weapon.weaponType = 2001;
    weapon.object = &hand;
    weapon.component = &gun;
    remote->AddWeapon(weapon);
    viewer.SetPlayerObject(1, &shown);

    // The host sees player 1's body (radius 10) and keeps its perks.
    CGameObject body(201);
    body.m_bodyRadius = 10.0f;
    auto* hostPerks = new MPPerksComponent(&body);
    hostPerks->SetTemplate(&perksRecord);
    hostPerks->Load(nullptr);
    body.AddComponent(hostPerks);
    body.SetPosition(vantry::core::vector3df(0.0f, 200.0f, 0.0f));  // its shots start near it
    host.SetPlayerObject(1, &body);

    // Weapon change and a shot from player 1's device reach the viewer through the host.
    MpChangeWeapon change;
    change.player = 1;
    change.value = 2001;
    ASSERT_TRUE(match.one->mp.MP_AddCommand(change));
    ASSERT_TRUE(match.Run([&] { return remote->GetCurrentWeaponType() == 2001; })) << "weapon change";
    EXPECT_TRUE(hand.IsVisible());
    MpLaunchBullet shot;
    shot.shooter = 1;
    shot.weapon = 2001;
    shot.target = 255;
    ASSERT_TRUE(match.one->mp.MP_AddCommand(shot));
    ASSERT_TRUE(match.Run([&] { return gun.GetAmmo() == 29; })) << "the remote weapon fired";
    EXPECT_TRUE(flash.IsVisible());

    // The host decides player 2 kills player 1.
    host.ApplyDeath(1, 2);
    host.MP_ServerAddDeadMessage(1, 2, 2001, false, 0);
    ASSERT_TRUE(match.Run([&] { return viewer.GetPlayer(1)->m_dead; })) << "death";
    EXPECT_TRUE(remote->ReceiveDamage(nullptr));

    // After its wait, player 1 asks to come back with perk 1; the host grants and announces it.
    match.clock.Advance(PlayerComponent::RESPAWN_WAIT_MS);
    viewer.GetPlayer(1)->m_ownHistory.push_back({1.0f, 1.0f, 1.0f, 5});
    MpRequestRespawn request;
    request.player = 1;
    request.perk = 1;
    ASSERT_TRUE(match.one->mp.MP_AddCommand(request));
    ASSERT_TRUE(match.Run([&] { return !viewer.GetPlayer(1)->m_dead; })) << "respawn";
    EXPECT_TRUE(viewer.GetPlayer(1)->m_ownHistory.empty()) << "the shown history starts again";
    EXPECT_FALSE(host.GetPlayer(1)->m_dead);
    EXPECT_TRUE(hostPerks->IsPerkActive(1));
    EXPECT_FALSE(match.one->mp.GetPlayer(1)->m_dead);

    // Both devices have the two flags; player 1 walks onto the other team's flag on the host.
    CComponentFlag flagRecords[2];
    std::unique_ptr<CGameObject> hostFlags[2], viewerFlags[2];
    CFlagComponent* hostFlag[2] = {nullptr, nullptr};
    CFlagComponent* viewerFlag[2] = {nullptr, nullptr};
    for (int t = 0; t < 2; ++t) {
        flagRecords[t].m_radius = 40;
        flagRecords[t].m_team = t + 1;
        for (int side = 0; side < 2; ++side) {
            std::unique_ptr<CGameObject>& object = side == 0 ? hostFlags[t] : viewerFlags[t];
            object.reset(new CGameObject(501 + t));
            object->SetPosition(vantry::core::vector3df(1000.0f * float(t), 0.0f, 0.0f));
            auto* flag = new CFlagComponent(object.get());
            flag->SetManager(side == 0 ? &host : &viewer);
            flag->SetTemplate(&flagRecords[t]);
            flag->Load(nullptr);
            object->AddComponent(flag);
            flag->Init();
            (side == 0 ? hostFlag : viewerFlag)[t] = flag;
        }
    }
    const int team = host.GetPlayer(1)->m_team;
    ASSERT_TRUE(team == 1 || team == 2);
    const int enemy = 2 - team; // index of the other team's flag
    body.SetPosition(hostFlags[enemy]->GetPosition());
    hostFlags[enemy]->Update(50);
    EXPECT_EQ(1, hostFlag[enemy]->GetCarrier());
    ASSERT_TRUE(match.Run([&] { return viewerFlag[enemy]->GetCarrier() == 1; })) << "flag taken";
    EXPECT_EQ(501 + enemy, viewer.GetPlayer(1)->m_carriedFlag);
    EXPECT_EQ(viewerFlags[enemy].get(), remote->GetCarriedFlag()) << "hung on the remote player";
    EXPECT_EQ(501 + enemy, match.one->mp.GetPlayer(1)->m_carriedFlag);

    // Player 1 dies carrying it: the host drops it home and every device agrees.
    host.ApplyDeath(1, 2);
    host.MP_ServerAddDeadMessage(1, 2, 2001, false, 0);
    ASSERT_TRUE(match.Run([&] { return viewerFlag[enemy]->GetCarrier() == -1; })) << "flag dropped";
    EXPECT_EQ(0, viewer.GetPlayer(1)->m_carriedFlag);
    EXPECT_EQ(nullptr, remote->GetCarriedFlag());
    EXPECT_TRUE(viewerFlags[enemy]->IsEnabled());
    viewer.SetPlayerObject(1, nullptr);
    host.SetPlayerObject(1, nullptr);
}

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

// Two devices on the host list join the host's match close together, and the first may be a
// slow device that answers no clock request for seconds after it said it had loaded (the
// last frames of a long load on a busy machine). The host keeps that device's slot and player
// for it meanwhile: each device is told a player of its own, both start and each hears of the
// other.
TEST(LanMatch, TwoDevicesJoiningTogetherGetPlayersOfTheirOwn)
{
    struct SCase
    {
        const char* what;
        bool atOnce;     // both press JOIN on the same frame
        bool firstBusy;  // the first answers nothing for three seconds after loading
    };
    const SCase cases[] = {
        {"both press JOIN on the same frame", true, false},
        {"both at once, the first busy after loading", true, true},
        {"the second presses JOIN while the first is busy after loading", false, true},
    };
    for (const SCase& c : cases) {
        SFakeClock clock;
        SLanMatchLoopback address;
        LanTestServer server;
        if (!server.Start(LanTestServer::SOptions()))
            GTEST_SKIP() << "port 7891 is taken on the shared loopback";
        MpManager& host = server.Manager();
        std::unique_ptr<SLanMatchClient> one(new SLanMatchClient("one"));
        std::unique_ptr<SLanMatchClient> two;
        // A round is a frame of 16 ms on every device; a busy device misses its frames.
        bool oneBusy = false;
        auto run = [&](auto done, int rounds = 600) {
            for (int i = 0; i < rounds; ++i) {
                if (done())
                    return true;
                server.Step();
                if (!oneBusy)
                    one->Frame();
                if (two)
                    two->Frame();
                clock.Advance(16);
            }
            return done();
        };
        // Both list the host (one after the other: the probed host number is shared across
        // the process).
        ASSERT_TRUE(run([&] { return one->mp.GetComms()->GetDevicesNo() > 0; })) << c.what;
        two.reset(new SLanMatchClient("two"));
        ASSERT_TRUE(run([&] { return two->mp.GetComms()->GetDevicesNo() > 0; })) << c.what;
        Comms& t1 = *one->mp.GetComms();
        Comms& t2 = *two->mp.GetComms();
        ASSERT_TRUE(t1.ConnectToServer_LocalWiFi(t1.GetDeviceIdxFromMenu(0))) << c.what;
        if (c.atOnce) {
            ASSERT_TRUE(t2.ConnectToServer_LocalWiFi(t2.GetDeviceIdxFromMenu(0))) << c.what;
        }
        // A device has loaded as soon as it is told its player: its frame says so to the host.
        ASSERT_TRUE(run([&] { return one->mp.m_nPlayerIdx >= 0; })) << c.what << ": one joined";
        t1.SetState(Comms::STATE_IN_GAME);
        if (c.firstBusy) {
            oneBusy = true;
            ASSERT_TRUE(run([&] { return host.GetAppliedMessages(MP_MESSAGE_FINISHEDLOADING) >= 1; })) << c.what;
            run([] { return false; }, 180);
        }
        if (!c.atOnce) {
            ASSERT_TRUE(t2.ConnectToServer_LocalWiFi(t2.GetDeviceIdxFromMenu(0))) << c.what;
        }
        ASSERT_TRUE(run([&] { return two->mp.m_nPlayerIdx >= 0; })) << c.what << ": two joined";
        t2.SetState(Comms::STATE_IN_GAME);
        run([] { return false; }, 90);
        oneBusy = false;
        ASSERT_TRUE(run([&] { return one->started && two->started; }))
            << c.what << ": clock sync and start of both (players " << one->mp.m_nPlayerIdx << " and "
            << two->mp.m_nPlayerIdx << ")";
        EXPECT_NE(one->mp.m_nPlayerIdx, two->mp.m_nPlayerIdx) << c.what;
        EXPECT_EQ(one->mp.m_nPlayerIdx, host.MP_GetPlayerIndexForDevice(1)) << c.what;
        EXPECT_EQ(two->mp.m_nPlayerIdx, host.MP_GetPlayerIndexForDevice(2)) << c.what;
        EXPECT_TRUE(run([&] {
            return one->mp.MP_IsPlayerAssigned(two->mp.m_nPlayerIdx) && two->mp.MP_IsPlayerAssigned(one->mp.m_nPlayerIdx);
        })) << c.what << ": each hears of the other";
        one.reset();
        two.reset();
        server.Stop();
    }
}

// The match as the game's states run it: the menu's host starts a whole local match (player 0,
// the menu's choices, reserved slots, a real socket on 127.0.0.1), and the named steps answer
// their checks, mark started clients and pass the end of the match round once.
TEST(MpMatchLoop, TheMenusHostIsPlayerZeroOfAWholeLocalMatch)
{
    SFakeClock clock;
    MpManager mp;
    MpMatchLoop::SHostChoices choices;
    choices.level = 0;
    choices.gameMode = 1;  // team deathmatch
    choices.timeLimit = 10;
    choices.scoreLimit = 5;
    choices.maxPlayers = 3;
    choices.friendlyFire = true;
    choices.aimAssist = true;
    choices.name = "yard host";
    std::unique_ptr<CGameSettings> ownSettings(CGameSettings::Singleton ? nullptr : new CGameSettings());
    CGameSettings::Singleton->m_mpAimAssist = false;
    mp.m_defaultSkin = 7;  // the skin the match starts with unless the player picks another
    if (!MpMatchLoop::StartLocalHost(mp, choices))
        GTEST_SKIP() << "port " << Comms::LOCAL_PORT << " is taken on the shared loopback";
    ASSERT_NE(nullptr, mp.GetComms());
    EXPECT_TRUE(mp.IsServer());
    EXPECT_TRUE(mp.IsLocal());
    EXPECT_EQ(Comms::STATE_IN_GAME, mp.GetComms()->GetState());
    EXPECT_EQ(0, mp.m_nPlayerIdx);
    EXPECT_TRUE(mp.m_teamGame);
    EXPECT_EQ(5, mp.m_gameDetails.fragLimit);
    EXPECT_EQ(10, mp.m_gameDetails.timeLimit);
    EXPECT_TRUE(mp.m_gameDetails.friendlyFire);
    EXPECT_TRUE(mp.m_gameDetails.aimAssist);
    EXPECT_TRUE(CGameSettings::Singleton->m_mpAimAssist) << "the host plays with the aim assist it offers";
    const MpManager::SPlayerDetails* own = mp.MP_GetPlayerDetailsForPlayerId(0);
    ASSERT_NE(nullptr, own);
    EXPECT_STREQ("yard host", own->name);
    EXPECT_EQ(0, own->device);
    EXPECT_EQ(1, own->team) << "the first team of a team game";
    EXPECT_EQ(1, mp.GetPlayer(0)->m_team);
    EXPECT_EQ(2, own->skin) << "team 1's skin, whatever the player chose";
    EXPECT_EQ(2, mp.GetPlayer(0)->m_skin);
    EXPECT_EQ(7, mp.m_skinChoice) << "the choice is kept for the next match";
    // The other ids wait, reserved, for joining players.
    for (int id = 1; id < MpManager::MAX_PLAYERS; ++id) {
        const MpManager::SPlayerDetails* slot = mp.MP_GetPlayerDetailsForPlayerId(id);
        ASSERT_NE(nullptr, slot) << id;
        EXPECT_EQ(255, slot->device) << id;
    }
    // What the host list of a client shows: level, players now and at most, mode.
    const std::uint8_t* details = mp.GetComms()->GetGameDetails();
    EXPECT_EQ(0, details[0]);
    EXPECT_EQ(1, details[1]);
    EXPECT_EQ(3, details[2]);
    EXPECT_EQ(1, details[6]);
    mp.MP_EndCommunication();
}

// The menus' host, with no profile name, plays in the skin it chose under the name it gave the
// device (OV_PLAYER_NAME), not the machine's.
TEST(MpMatchLoop, AFreeForAllHostPlaysInTheSkinItChose)
{
    SFakeClock clock;
    MpManager mp;
    MpMatchLoop::SHostChoices choices;
    choices.gameMode = 0;  // deathmatch
    choices.maxPlayers = 2;
    mp.m_defaultSkin = 7;  // the skin the match starts with unless the player picks another
    const char* saved = std::getenv("OV_PLAYER_NAME");
    const std::string previous = saved ? saved : "";
    setenv("OV_PLAYER_NAME", "Ann", 1);
    const bool started = MpMatchLoop::StartLocalHost(mp, choices);
    if (saved)
        setenv("OV_PLAYER_NAME", previous.c_str(), 1);
    else
        unsetenv("OV_PLAYER_NAME");
    if (!started)
        GTEST_SKIP() << "port " << Comms::LOCAL_PORT << " is taken on the shared loopback";
    const MpManager::SPlayerDetails* own = mp.MP_GetPlayerDetailsForPlayerId(0);
    ASSERT_NE(nullptr, own);
    EXPECT_STREQ("Ann", own->name) << "the name the player gave the device";
    EXPECT_EQ(0, own->team);
    EXPECT_EQ(7, own->skin);
    EXPECT_EQ(7, mp.GetPlayer(0)->m_skin);
    mp.MP_EndCommunication();
}

namespace {

// A Bluetooth host over a capturing transport with ten reserved players and two connected
// client slots.
struct SMatchLoopHost
{
    SMatchLoopHost()
    {
        comms = StartCapturingHost(mp);
        mp.m_matchStartTime = clock.Ms();
        slotA = comms->AddConnected("a", 40001);
        slotB = comms->AddConnected("b", 40002);
    }
    SFakeClock clock;
    MpManager mp;
    CCapturingComms* comms = nullptr;
    int slotA = -1, slotB = -1;
};

} // namespace

TEST(MpMatchLoop, StepsAnswerTheChecksAndMarkTheClientsThatStarted)
{
    SMatchLoopHost h;
    // Only a client that finished its clock sync and is connected takes the match's commands.
    h.mp.m_readyToStart[h.slotA] = true;
    EXPECT_FALSE(MatchFrameSteps::Run("MP_ServerSyncPlayers"));
    EXPECT_TRUE(h.mp.m_inGame[h.slotA]);
    EXPECT_FALSE(h.mp.m_inGame[h.slotB]);

    struct SCase
    {
        int ownId;
        const char* step;
        bool answer;
    };
    const SCase cases[] = {
        {-1, "OwnIdUnassigned", true}, {0, "OwnIdUnassigned", false}, {0, "MP_ClientSync", true},
        {0, "ConnectionTypeIs2", true}, {0, "no such step", false},    {0, "MP_CheckEndGame", false},
    };
    for (const SCase& c : cases) {
        h.mp.m_nPlayerIdx = c.ownId;
        EXPECT_EQ(c.answer, MatchFrameSteps::Run(c.step)) << c.step << " as player " << c.ownId;
    }
    EXPECT_FALSE(MatchFrameSteps::Run(nullptr));

    // A kill reaches the score limit of one: the host's check says so.
    h.mp.m_nPlayerIdx = 0;
    h.mp.m_gameDetails.fragLimit = 1;
    h.mp.GetPlayer(0)->m_kills = 1;
    EXPECT_TRUE(MatchFrameSteps::Run("MP_CheckEndGame"));
}

TEST(MpMatchLoop, TheEndOfTheMatchIsShownOnceItIsSetOrHeard)
{
    SMatchLoopHost h;
    EXPECT_FALSE(MatchFrameSteps::Run("EndOfMatchFlag"));
    MatchFrameSteps::Run("SetEndOfMatch");
    EXPECT_TRUE(MatchFrameSteps::Run("EndOfMatchFlag"));
    MatchFrameSteps::Run("ShowMatchResults");
    EXPECT_FALSE(MatchFrameSteps::Run("EndOfMatchFlag")) << "shown once";
    // A client hears the host's end message; without a transport the flag still answers.
    h.mp.m_endGameReceived = true;
    h.mp.MP_EndCommunication();
    EXPECT_TRUE(MatchFrameSteps::Run("EndOfMatchFlag"));
    EXPECT_FALSE(MatchFrameSteps::Run("MP_HandleIncomingMessages"));
}

// Hostile devices against the real transport and the match manager: the headless test server
// (the game's host code) and client managers over UDP on 127.0.0.1 (network as in the socket
// tests in CommsTest.cpp), with raw sockets standing for the hostile devices. Probes from many
// ports, junk from a probed port, a client that never acknowledges, forged and replayed
// sequence numbers, forged discovery answers and a junk flood's log lines.
namespace {

sockaddr_in Address(const char* ip, std::uint16_t port)
{
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

const sockaddr_in HostAddress = Address("127.0.0.1", Comms::LOCAL_PORT);

// The UDP socket of a hostile device.
class CRawPeer
{
public:
    explicit CRawPeer(const char* ip = "127.0.0.1", std::uint16_t port = 0)
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        const sockaddr_in a = Address(ip, port);
        m_bound = m_fd >= 0 && bind(m_fd, reinterpret_cast<const sockaddr*>(&a), sizeof(a)) == 0;
    }
    ~CRawPeer()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    CRawPeer(const CRawPeer&) = delete;
    CRawPeer& operator=(const CRawPeer&) = delete;
    bool Bound() const { return m_bound; }
    void Send(const std::vector<std::uint8_t>& d, const sockaddr_in& to) const
    {
        sendto(m_fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }
    // The datagrams that reached it since the last call.
    int Drain() const
    {
        int count = 0;
        std::uint8_t buffer[2048];
        while (recv(m_fd, buffer, sizeof(buffer), MSG_DONTWAIT) >= 0)
            ++count;
        return count;
    }

private:
    int m_fd = -1;
    bool m_bound = false;
};

std::vector<std::uint8_t> Probe()
{
    const std::uint32_t id = BuiltInKeys::LanGameIdentifier;
    return {std::uint8_t(id), std::uint8_t(id >> 8), std::uint8_t(id >> 16), std::uint8_t(id >> 24)};
}

// A host's answer to a probe, as a forger writes it.
std::vector<std::uint8_t> DeviceDetailsDatagram(const char* name)
{
    std::vector<std::uint8_t> d(13 + 32, 0);
    UDPPacket p(d.data(), int(d.size()));
    p.addByte(MP_MESSAGE_DEVICE_DETAILS);
    p.addInt(std::int32_t(BuiltInKeys::LanGameIdentifier));
    const std::uint8_t details[7] = {1, 1, 4, 0, 0, 0, 0};
    p.addBytes(details, 7);
    char padded[20] = {};
    std::snprintf(padded, sizeof(padded), "%s", name);
    p.addBytes(padded, 20);
    return d;
}

// The headless host and the client managers joined to it, stepped one frame per round.
struct SLanRoom
{
    SFakeClock clock;
    SLanMatchLoopback address;
    LanTestServer server;
    std::vector<SLanMatchClient*> clients;
    bool up = false;

    explicit SLanRoom(const LanTestServer::SOptions& options = LanTestServer::SOptions())
    {
        up = server.Start(options);
    }
    ~SLanRoom() { server.Stop(); }
    Comms& Host() { return *server.Transport(); }

    // Rounds of: eachFrame(round), the host's frame, the clients' frames, frameMs on the clock.
    template <class F, class G>
    bool Run(F done, int rounds, std::uint32_t frameMs, G eachFrame)
    {
        for (int i = 0; i < rounds; ++i) {
            if (done())
                return true;
            eachFrame(i);
            server.Step();
            for (SLanMatchClient* c : clients)
                c->Frame();
            clock.Advance(frameMs);
        }
        return done();
    }
    template <class F>
    bool Run(F done, int rounds = 600, std::uint32_t frameMs = 1)
    {
        return Run(done, rounds, frameMs, [](int) {});
    }
    // Discovery, join, clock sync and start of a client, as the menus drive them.
    bool Join(SLanMatchClient& c)
    {
        clients.push_back(&c);
        Comms& t = *c.mp.GetComms();
        if (!Run([&] { return t.GetDevicesNo() > 0; }))
            return false;
        if (!t.ConnectToServer_LocalWiFi(t.GetDeviceIdxFromMenu(0)))
            return false;
        if (!Run([&] { return c.mp.m_nPlayerIdx >= 0; }))
            return false;
        t.SetState(Comms::STATE_IN_GAME);
        return Run([&] { return c.started; });
    }
};

// A client transport that counts the positions messages it sends.
class CCountingComms : public Comms
{
public:
    using Comms::Comms;
    int SendData(const std::uint8_t* buffer, std::uint32_t length, int device, bool toKnown) override
    {
        if (length > std::uint32_t(HEADER_SIZE) && buffer[HEADER_SIZE] == MP_MESSAGE_POSITIONS)
            ++positions;
        return Comms::SendData(buffer, length, device, toKnown);
    }
    int positions = 0;
};

// A client whose acknowledgements never arrive: every header it sends says it received nothing.
class CDeafComms : public Comms
{
public:
    using Comms::Comms;
    int SendData(const std::uint8_t* buffer, std::uint32_t length, int device, bool toKnown) override
    {
        std::vector<std::uint8_t> copy(buffer, buffer + length);
        if (length >= std::uint32_t(HEADER_SIZE))
            std::fill(copy.begin() + 5, copy.begin() + HEADER_SIZE, 0);
        return Comms::SendData(copy.data(), length, device, toKnown);
    }
};

// A modified client: its transport rewrites the next positions message it sends by `forge`,
// and counts the positions messages it sends.
class CForgingComms : public Comms
{
public:
    using Comms::Comms;
    int SendData(const std::uint8_t* buffer, std::uint32_t length, int device, bool toKnown) override
    {
        const std::uint32_t header = std::uint32_t(HEADER_SIZE);
        if (length <= header || buffer[header] != MP_MESSAGE_POSITIONS)
            return Comms::SendData(buffer, length, device, toKnown);
        ++positions;
        MpPositions m;
        if (craft && MpDecode(buffer + header, length - header, m)) {
            // Datagrams of the crafted messages in place of this one, each behind its header.
            const std::vector<std::vector<std::uint8_t>> datagrams = craft(m);
            craft = nullptr;
            int result = 0;
            for (const std::vector<std::uint8_t>& messages : datagrams) {
                std::vector<std::uint8_t> copy(buffer, buffer + header);
                copy.insert(copy.end(), messages.begin(), messages.end());
                result = Comms::SendData(copy.data(), std::uint32_t(copy.size()), device, toKnown);
            }
            return result;
        }
        if (!forge || !MpDecode(buffer + header, length - header, m))
            return Comms::SendData(buffer, length, device, toKnown);
        forge(m);
        forge = nullptr;
        ++forged;
        const std::vector<std::uint8_t> message = MpEncodeAlone(m);
        std::vector<std::uint8_t> copy(buffer, buffer + length);
        std::memcpy(copy.data() + header, message.data() + header, message.size() - header);
        return Comms::SendData(copy.data(), length, device, toKnown);
    }
    std::function<void(MpPositions&)> forge;
    // Sends, in place of the next positions message, datagrams of these messages instead.
    std::function<std::vector<std::vector<std::uint8_t>>(const MpPositions&)> craft;
    int positions = 0;
    int forged = 0;
};

// The bytes of messages one after the other, as a datagram carries them.
template <class M>
void AppendMessage(std::vector<std::uint8_t>& out, const M& message)
{
    const std::vector<std::uint8_t> alone = MpEncodeAlone(message);
    out.insert(out.end(), alone.begin() + Comms::HEADER_SIZE, alone.end());
}

// The level of the test's match as the host sees it: no walls, one teleport whose destination
// stands at (-6000, 0, 0).
struct STeleportLevel : IMpMatchLevel
{
    CGameObject* TakePoolElement(int) override { return nullptr; }
    CGameObject* FindObject(int) override { return nullptr; }
    void FlashScreen(int) override {}
    bool CastRay(const vantry::core::vector3df&, const vantry::core::vector3df&, vantry::core::vector3df&) override
    {
        return false;
    }
    std::vector<vantry::core::vector3df> ArrivalPlaces() override { return {vantry::core::vector3df(-6000, 0, 0)}; }
};

const char* const PortTaken = "port 7891 is taken on the shared loopback";

} // namespace

TEST(HostilePeers, ProbesFrom31PortsLeaveRoomForAPlayerAndTheirSlotsAreFreed)
{
    SLanRoom room;
    if (!room.up)
        GTEST_SKIP() << PortTaken;
    std::vector<std::unique_ptr<CRawPeer>> probers;
    for (int i = 0; i < 31; ++i) {
        probers.emplace_back(new CRawPeer());
        probers.back()->Send(Probe(), HostAddress);
    }
    room.Run([] { return false; }, 3);
    int answered = 0;
    for (const auto& p : probers)
        answered += p->Drain() > 0 ? 1 : 0;
    const int heldByProbes = room.Host().GetDevicesNo() - 1;
    ::testing::Test::RecordProperty("slots held by 31 probes", heldByProbes);
    EXPECT_EQ(31, answered) << "every prober learns of the host";
    EXPECT_LE(heldByProbes, Comms::PROBE_SLOTS);

    SLanMatchClient player("player");
    ASSERT_TRUE(room.Join(player)) << "a real player joins at once";
    EXPECT_EQ(1, room.Host().GetConnectedDevicesNo());
    EXPECT_EQ(1, player.mp.m_nPlayerIdx);

    // Strangers that did not join within a few seconds have their slots freed.
    room.Run([&] { return room.Host().GetDevicesNo() == 2; }, int(Comms::STRANGER_TIMEOUT / 16) + 10, 16);
    EXPECT_EQ(2, room.Host().GetDevicesNo()) << "the host's own record and the player";
    EXPECT_EQ(1, room.Host().GetConnectedDevicesNo());
}

TEST(HostilePeers, JunkFromAProbedPortLeavesAPlayerItsPositions)
{
    SLanRoom room;
    if (!room.up)
        GTEST_SKIP() << PortTaken;
    SLanMatchClient player("player", [](MpManager& mp) -> Comms* { return new CCountingComms(&mp); });
    ASSERT_TRUE(room.Join(player));
    CCountingComms& counting = static_cast<CCountingComms&>(*player.mp.GetComms());
    CGameObject body(301);
    player.mp.SetPlayerObject(player.mp.m_nPlayerIdx, &body);
    MpManager& host = room.server.Manager();

    // 1,000 one-byte datagrams a second from a port that probes the host once a second, so it
    // stays known, in frames of 16 ms; the player moves every frame.
    CRawPeer junk;
    const std::vector<std::uint8_t> oneByte = {0x5A};
    const int sentBefore = counting.positions;
    const int appliedBefore = host.GetAppliedMessages(MP_MESSAGE_POSITIONS);
    room.Run([&] { return counting.positions - sentBefore >= 300; }, 3000, 16, [&](int frame) {
        if (frame % 63 == 0)
            junk.Send(Probe(), HostAddress);
        for (int i = 0; i < 16; ++i)
            junk.Send(oneByte, HostAddress);
        body.SetPosition(vantry::core::vector3df(float(frame), 0.0f, 0.0f));
    });
    room.Run([] { return false; }, 3, 16);
    const int sent = counting.positions - sentBefore;
    const int applied = host.GetAppliedMessages(MP_MESSAGE_POSITIONS) - appliedBefore;
    ::testing::Test::RecordProperty("positions sent", sent);
    ::testing::Test::RecordProperty("positions applied", applied);
    ASSERT_GE(sent, 300);
    EXPECT_GT(applied * 10, sent * 9) << applied << " of " << sent << " positions applied";
    EXPECT_TRUE(room.Host().IsDeviceConnected(1));
    player.mp.SetPlayerObject(player.mp.m_nPlayerIdx, nullptr);
}

TEST(HostilePeers, PeerThatNeverAcknowledgesIsDroppedAndItsQueueStaysBounded)
{
    SLanRoom room;
    if (!room.up)
        GTEST_SKIP() << PortTaken;
    SLanMatchClient deaf("deaf", [](MpManager& mp) -> Comms* { return new CDeafComms(&mp); });
    ASSERT_TRUE(room.Join(deaf));
    const int slot = 1;
    const int id = deaf.mp.m_nPlayerIdx;
    ASSERT_TRUE(room.Host().IsDeviceConnected(slot));

    // The host's player changes weapons every frame: a reliable message to each client.
    MpChangeWeapon change;
    change.player = 0;
    change.value = 2001;
    std::size_t most = 0;
    int frames = 0;
    const bool dropped = room.Run([&] { return !room.Host().IsDeviceKnown(slot); }, 125000 / 16, 16, [&](int) {
        room.server.Manager().MP_AddCommand(change);
        most = std::max(most, room.Host().GetSendQueue(slot).size());
        ++frames;
    });
    ::testing::Test::RecordProperty("most datagrams queued", int(most));
    ::testing::Test::RecordProperty("ms until dropped", dropped ? frames * 16 : -1);
    EXPECT_LE(most, Comms::MAX_SEND_QUEUE);
    ASSERT_TRUE(dropped) << "after 125 s: " << room.Host().GetSendQueue(slot).size() << " datagrams queued";
    EXPECT_LE(frames * 16, int(Comms::SEND_TIMEOUT) + 1000);
    EXPECT_FALSE(room.server.Manager().MP_IsPlayerAssigned(id)) << "dropped as a player who left";
}

TEST(HostilePeers, ReplayedReliableDatagramIsNotAppliedTwice)
{
    SFakeClock clock;
    MpManager host;
    CCapturingComms* comms = StartCapturingHost(host);  // device 1 connected
    host.MP_ModifyPlayerDetailsWithDevice("one", 1, 1, 0, 0, 0);
    auto receive = [&](std::uint32_t sequence, const std::vector<std::uint8_t>& message) {
        const std::vector<std::uint8_t> d = Datagram(true, sequence, 0, 0, message);
        comms->OnDataRecv(d.data(), std::uint32_t(d.size()), 1, nullptr);
        host.MP_HandleIncomingMessages();
    };
    const std::vector<std::uint8_t> change = Message(MP_MESSAGE_CHANGE_WEAPON, {1, 0, 0, 0, 7});
    receive(0, change);
    ASSERT_EQ(1, host.GetAppliedMessages(MP_MESSAGE_CHANGE_WEAPON));
    for (std::uint32_t s = 1; s <= 300; ++s)
        receive(s, Message(MP_MESSAGE_ACK));
    // The first datagram again, now older than the 256 sequences remembered (45 to 300), the
    // newest one no longer remembered, and the oldest one still remembered.
    for (std::uint32_t replayed : {0u, 44u, 45u})
        receive(replayed, change);
    EXPECT_EQ(1, host.GetAppliedMessages(MP_MESSAGE_CHANGE_WEAPON)) << "the replayed weapon change";
    receive(301, change);
    EXPECT_EQ(2, host.GetAppliedMessages(MP_MESSAGE_CHANGE_WEAPON)) << "the next one applies";
}

TEST(HostilePeers, ForgedFarSequenceLeavesThePlayersAcknowledgementsWorking)
{
    SFakeClock clock;
    MpManager host;
    CCapturingComms* comms = StartCapturingHost(host);
    host.MP_ModifyPlayerDetailsWithDevice("one", 1, 1, 0, 0, 0);
    auto receive = [&](std::uint32_t sequence, const std::vector<std::uint8_t>& message) {
        const std::vector<std::uint8_t> d = Datagram(true, sequence, 0, 0, message);
        return comms->OnDataRecv(d.data(), std::uint32_t(d.size()), 1, nullptr);
    };
    for (std::uint32_t s = 0; s < 5; ++s)
        receive(s, Message(MP_MESSAGE_ACK));
    // From the player's address: a far sequence (and one just past the window) with a message.
    EXPECT_EQ(-1, receive(0xFFFFFFFFu, Message(MP_MESSAGE_CHANGE_WEAPON, {1, 0, 0, 0, 7})));
    EXPECT_EQ(-1, receive(4 + Comms::RECEIVE_AHEAD + 1, Message(MP_MESSAGE_ACK)));
    host.MP_HandleIncomingMessages();
    EXPECT_EQ(0, host.GetAppliedMessages(MP_MESSAGE_CHANGE_WEAPON));
    // The player's next datagrams are acknowledged as before.
    for (std::uint32_t s = 5; s < 40; ++s)
        receive(s, Message(MP_MESSAGE_ACK));
    comms->sent.clear();
    clock.Advance(Comms::RESEND_MARGIN + 1);
    comms->update();  // the idle acknowledgement
    ASSERT_FALSE(comms->sent.empty());
    const std::vector<std::uint8_t>& ack = comms->sent.back().bytes;
    EXPECT_EQ(39u, LE32(ack, 5)) << "highest received";
    EXPECT_EQ(0xFFFFFFFFu, LE32(ack, 9)) << "8 to 39 acknowledged";
}

TEST(HostilePeers, ForgedSequencesAheadDoNotMoveThePlayersWindow)
{
    // Datagrams forged with the player's address and port, each as far ahead as the window
    // took (from the highest seen, then from the run received): the player's own next 20
    // reliable datagrams are all taken and acknowledged.
    for (const std::uint32_t step : {std::uint32_t(64), Comms::RECEIVE_AHEAD - 1}) {
        SCOPED_TRACE(step);
        SFakeClock clock;
        MpManager host;
        CCapturingComms* comms = StartCapturingHost(host);
        host.MP_ModifyPlayerDetailsWithDevice("one", 1, 1, 0, 0, 0);
        auto receive = [&](std::uint32_t sequence, const std::vector<std::uint8_t>& message) {
            const std::vector<std::uint8_t> d = Datagram(true, sequence, 0, 0, message);
            const int result = comms->OnDataRecv(d.data(), std::uint32_t(d.size()), 1, nullptr);
            host.MP_HandleIncomingMessages();
            return result;
        };
        for (std::uint32_t s = 0; s < 5; ++s)
            receive(s, Message(MP_MESSAGE_ACK));
        std::uint32_t forged = 4;
        for (int i = 0; i < 10; ++i) {
            forged += step;
            receive(forged, Message(MP_MESSAGE_ACK));
        }
        for (std::uint32_t s = 5; s < 25; ++s)
            EXPECT_EQ(1, receive(s, Message(MP_MESSAGE_FIRE_SOUND, {1}))) << "sequence " << s;
        EXPECT_EQ(20, host.GetAppliedMessages(MP_MESSAGE_FIRE_SOUND));
        comms->sent.clear();
        clock.Advance(Comms::RESEND_MARGIN + 1);
        comms->update();  // the idle acknowledgement
        ASSERT_FALSE(comms->sent.empty());
        const std::vector<std::uint8_t>& ack = comms->sent.back().bytes;
        const std::uint32_t highest = LE32(ack, 5), mask = LE32(ack, 9);
        for (std::uint32_t s = 5; s < 25; ++s)
            EXPECT_TRUE(highest >= s && highest - s < 32 && (mask & (1u << (highest - s))) != 0)
                << "sequence " << s << " not acknowledged (highest " << highest << ")";
    }
}

TEST(HostilePeers, SnapshotRequestsInAJoinedPlayersNameBringBackOneSnapshotASecond)
{
    // 20 datagrams of 600 bytes, each of 587 snapshot requests, from the joined player's own
    // address and port (where a forger aims them): the player is sent one snapshot, and one more
    // only a second later.
    SLanRoom room;
    if (!room.up)
        GTEST_SKIP() << PortTaken;
    SLanMatchClient joined("joined");
    ASSERT_TRUE(room.Join(joined));
    const int socket = joined.mp.GetComms()->GetSocket();
    std::vector<std::uint8_t> requests(Comms::HEADER_SIZE, 0);
    requests.resize(600, MP_MESSAGE_REQUEST_SNAPSHOT);
    auto snapshots = [&] { return joined.mp.GetAppliedMessages(MP_MESSAGE_PLAYERS_SNAPSHOT_LOW); };
    room.Run([] { return false; }, 20, 1, [&](int) {
        sendto(socket, requests.data(), requests.size(), 0, reinterpret_cast<const sockaddr*>(&HostAddress),
               sizeof(HostAddress));
    });
    ASSERT_TRUE(room.Run([&] { return snapshots() >= 1; }));
    room.Run([] { return false; }, 50);
    EXPECT_EQ(1, snapshots());
    room.clock.Advance(MpManager::REQUEST_ANSWER_GAP_MS);
    room.Run([] { return false; }, 1, 1, [&](int) {
        sendto(socket, requests.data(), requests.size(), 0, reinterpret_cast<const sockaddr*>(&HostAddress),
               sizeof(HostAddress));
    });
    EXPECT_TRUE(room.Run([&] { return snapshots() >= 2; }));
    room.Run([] { return false; }, 50);
    EXPECT_EQ(2, snapshots());
}

TEST(HostilePeers, WeaponChangesAreHeldToThePlayersLoadout)
{
    // The host knows the loadout tables (weapons 101 to 106). A joined player's weapon changes
    // and reloads reach the other player only for a weapon of those tables, and within one life
    // for at most the loadout's four; its respawn starts a loadout anew.
    SLanRoom room;
    if (!room.up)
        GTEST_SKIP() << PortTaken;
    CComponentMPUnlockTableWeapons table;
    for (int id = 101; id <= 106; ++id) {
        CContainerWeapon entry;
        entry.m_id = id;
        table.m_entries.push_back(entry);
    }
    MpManager& host = room.server.Manager();
    host.LoadUnlockTableData(&table, 0);
    SLanMatchClient cheat("cheat");
    ASSERT_TRUE(room.Join(cheat));
    SLanMatchClient other("other");  // made once the first joined, as a second device starts later
    ASSERT_TRUE(room.Join(other));
    const int id = cheat.mp.m_nPlayerIdx;
    auto relayed = [&](int type, int weapon) {
        const int before = other.mp.GetAppliedMessages(type);
        if (type == MP_MESSAGE_CHANGE_WEAPON)
            cheat.mp.MP_AddChangeWeaponMessage(id, weapon, -1);
        else
            cheat.mp.MP_AddReloadWeaponMessage(id, weapon, -1);
        // The host's answer either way: the change relayed, or dropped as a claim it refuses.
        const int dropped = host.GetDroppedMessages();
        room.Run([&] { return other.mp.GetAppliedMessages(type) > before || host.GetDroppedMessages() > dropped; });
        room.Run([] { return false; }, 20);
        return other.mp.GetAppliedMessages(type) > before;
    };
    EXPECT_FALSE(relayed(MP_MESSAGE_CHANGE_WEAPON, 9999));
    EXPECT_FALSE(relayed(MP_MESSAGE_RELOAD_WEAPON, 9999));
    for (int weapon : {101, 102, 103, 104})
        EXPECT_TRUE(relayed(MP_MESSAGE_CHANGE_WEAPON, weapon)) << weapon;
    EXPECT_FALSE(relayed(MP_MESSAGE_CHANGE_WEAPON, 105)) << "a fifth weapon of the tables";
    EXPECT_TRUE(relayed(MP_MESSAGE_RELOAD_WEAPON, 102));
    EXPECT_TRUE(relayed(MP_MESSAGE_CHANGE_WEAPON, 101)) << "back to the first";
    ASSERT_TRUE(host.MP_ServerAddRespawnMessageFor(id, 0));
    EXPECT_TRUE(relayed(MP_MESSAGE_CHANGE_WEAPON, 105)) << "the loadout of the new life";
}

TEST(HostilePeers, ShotsAndSamplesAreJudgedInTheLevelsOwnUnit)
{
    // A level in metres, as the sample data's Yard (80 x 30 units, bodies 1.8 high): the host's
    // reaches, made in centimetres, are a hundredth as many units there. A joined player seen at
    // x 10 launches from 2 units off (taken) and from 40 units off, across the yard (refused);
    // its sample 60 units from its last one 50 ms later is refused too.
    SLanRoom room;
    if (!room.up)
        GTEST_SKIP() << PortTaken;
    SLanMatchClient cheat("cheat");
    ASSERT_TRUE(room.Join(cheat));
    MpManager& host = room.server.Manager();
    MpLevelBox& box = host.GetLevelBox();
    box.Set(vantry::core::vector3df(-10, -20, -5), vantry::core::vector3df(90, 20, 10));
    const int id = cheat.mp.m_nPlayerIdx;
    CGameObject body(601);
    body.m_bodyHeight = 1.8f;
    body.SetPosition(vantry::core::vector3df(10, 0, 0));
    host.SetPlayerObject(id, &body);
    MpPlayer& p = *host.GetPlayer(id);
    p.m_placedTime = -1;  // no respawn of its own pending
    p.m_received.clear();
    const int socket = cheat.mp.GetComms()->GetSocket();
    auto send = [&](const std::vector<std::uint8_t>& datagram, int type) {
        const int applied = host.GetAppliedMessages(type), dropped = host.GetDroppedMessages();
        sendto(socket, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&HostAddress),
               sizeof(HostAddress));
        room.Run([&] { return host.GetAppliedMessages(type) > applied || host.GetDroppedMessages() > dropped; });
        return host.GetAppliedMessages(type) > applied;
    };
    // Launches and throws go in the reliable commands, as a device sends them (the host takes
    // none from a plain datagram).
    auto command = [&](auto m) {
        const int type = decltype(m)::Type;
        const int applied = host.GetAppliedMessages(type), dropped = host.GetDroppedMessages();
        EXPECT_TRUE(cheat.mp.MP_AddCommand(m));
        room.Run([&] { return host.GetAppliedMessages(type) > applied || host.GetDroppedMessages() > dropped; });
        return host.GetAppliedMessages(type) > applied;
    };
    auto launch = [&](const vantry::core::vector3df& start) {
        MpLaunchBullet m;
        m.time = host.GetMatchTime();
        m.shooter = std::uint8_t(id);
        m.start = box.ToShort(start);
        m.weapon = 1;
        return command(m);
    };
    auto grenade = [&](const vantry::core::vector3df& at) {
        MpThrowGrenade g;
        g.thrower = std::uint8_t(id);
        g.time = host.GetMatchTime();
        g.position = box.ToShort(at);
        g.dir[2] = MpDirectionToShort(1.0f);
        return command(g);
    };
    auto sample = [&](const vantry::core::vector3df& at, std::int32_t time) {
        MpPositions m;
        m.time = time;
        m.player = std::uint8_t(id);
        m.position = box.ToShort(at);
        return send(MpEncodeAlone(m), MP_MESSAGE_POSITIONS);
    };
    EXPECT_TRUE(launch(vantry::core::vector3df(11, 1, 1.5f))) << "from the player's hands";
    EXPECT_FALSE(launch(vantry::core::vector3df(50, 0, 1))) << "from the middle of the yard";
    EXPECT_TRUE(grenade(vantry::core::vector3df(11, 1, 1.5f))) << "a throw from the player's hands";
    EXPECT_FALSE(grenade(vantry::core::vector3df(50, 0, 1))) << "a throw from the middle of the yard";
    const std::int32_t now = host.GetMatchTime();
    ASSERT_TRUE(sample(vantry::core::vector3df(10, 0, 0), now));
    EXPECT_TRUE(sample(vantry::core::vector3df(10.3f, 0, 0), now + 50)) << "a step";
    EXPECT_FALSE(sample(vantry::core::vector3df(70, 0, 0), now + 100)) << "across the yard";
    // Small steps, each within the stamps' reach (4 units, 1 ms apart), sent at once: the
    // host's own clock and its reserve (15 units here) stop them well before they cross the yard.
    int taken = 0;
    for (int i = 1; i <= 20; ++i)
        taken += sample(vantry::core::vector3df(10.3f + 3.9f * float(i), 0, 0), now + 50 + i) ? 1 : 0;
    EXPECT_LE(taken, 6) << "steps of 3.9 units taken of 20";
    host.SetPlayerObject(id, nullptr);
}

TEST(HostilePeers, SearchingClientListsTheRealHostAmong40ForgedAnswers)
{
    SLanRoom room;
    if (!room.up)
        GTEST_SKIP() << PortTaken;
    SLanMatchClient searcher("searcher");
    Comms& client = *searcher.mp.GetComms();
    client.update();  // the first burst: the client's socket has its port now
    sockaddr_in to = {};
    socklen_t size = sizeof(to);
    getsockname(client.GetSocket(), reinterpret_cast<sockaddr*>(&to), &size);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    // 32 answers from ports of no host, 8 from the host port of addresses not probed yet.
    std::vector<std::unique_ptr<CRawPeer>> forgers;
    for (int i = 0; i < 40; ++i) {
        char ip[32];
        std::snprintf(ip, sizeof(ip), "127.0.0.%d", 200 + i % 8);
        forgers.emplace_back(i < 32 ? new CRawPeer() : new CRawPeer(ip, Comms::LOCAL_PORT));
        ASSERT_TRUE(forgers.back()->Bound()) << ip;
        char name[20];
        std::snprintf(name, sizeof(name), "FREE GAME %02d", i);
        forgers.back()->Send(DeviceDetailsDatagram(name), to);
    }
    room.clients.push_back(&searcher);
    auto listed = [&](const char* name) {
        int count = 0;
        for (int slot = 0; slot < Comms::MAX_DEVICES; ++slot)
            count += client.GetDevice(slot) && std::strncmp(client.GetDevice(slot)->name, name, 9) == 0 ? 1 : 0;
        return count;
    };
    room.Run([&] { return listed("lan-test-server") > 0; }, 30);
    ::testing::Test::RecordProperty("forged answers listed", listed("FREE GAME"));
    EXPECT_EQ(1, listed("lan-test-server"));
    EXPECT_EQ(0, listed("FREE GAME"));
    EXPECT_EQ(1, client.GetDevicesNo());
}

TEST(HostilePeers, RefusedDatagramsAreLoggedOncePerSenderAndInterval)
{
    SLanRoom room;
    if (!room.up)
        GTEST_SKIP() << PortTaken;
    room.Host().SetLogPriority(1);  // the game's own priority: every line prints
    // Two senders known by their probes, two strangers; each sends its own kind of junk.
    std::vector<std::unique_ptr<CRawPeer>> senders;
    for (int i = 0; i < 4; ++i) {
        senders.emplace_back(new CRawPeer());
        if (i < 2)
            senders.back()->Send(Probe(), HostAddress);
    }
    room.Run([] { return false; }, 2);
    const std::vector<std::uint8_t> junk[4] = {
        {0x5A},
        Datagram(false, 0, 0, 0, {0}),
        Datagram(false, 0, 0, 0, {200}),
        Datagram(false, 0, 0, 0, {MP_MESSAGE_POSITIONS, 1}),
    };
    auto flood = [&](int frames) {
        vantry::test::CCapturingLogger logged;
        room.Run([] { return false; }, frames, 16, [&](int) {
            for (int k = 0; k < 12; ++k)
                for (int i = 0; i < 4; ++i)
                    senders[std::size_t(i)]->Send(junk[i], HostAddress);
        });
        const std::string out = logged.text();
        return std::count(out.begin(), out.end(), '\n');
    };
    const long lines = flood(40);  // 1,920 refused datagrams
    ::testing::Test::RecordProperty("log lines for 1920 refused datagrams", int(lines));
    EXPECT_LE(lines, 8) << "a line and its error code per sender";
    EXPECT_GT(room.Host().GetRefusalsHeldBack(), 1800u);

    room.clock.Advance(Comms::REFUSAL_LOG_INTERVAL);
    const long later = flood(1);
    EXPECT_GE(later, 4) << "each sender again after the interval, with the count held back";
    EXPECT_LE(later, 16);
}

namespace {

// A room with one joined player whose device is `CForgingComms`; both sides know the level's
// box, and the player's body moves as the test says.
struct SMovingPlayer
{
    SLanRoom room;
    SLanMatchClient player{"mover", [](MpManager& mp) -> Comms* { return new CForgingComms(&mp); }};
    CGameObject body{301};
    bool joined = false;

    SMovingPlayer()
    {
        if (!room.up)
            return;
        const vantry::core::vector3df low(-10000, -10000, -10000), high(10000, 10000, 10000);
        room.server.Manager().GetLevelBox().Set(low, high);
        player.mp.GetLevelBox().Set(low, high);
        joined = room.Join(player);
        if (joined)
            player.mp.SetPlayerObject(player.mp.m_nPlayerIdx, &body);
    }
    ~SMovingPlayer()
    {
        if (joined)
            player.mp.SetPlayerObject(player.mp.m_nPlayerIdx, nullptr);
    }
    CForgingComms& Device() { return static_cast<CForgingComms&>(*player.mp.GetComms()); }
    MpManager& Host() { return room.server.Manager(); }
    // The place the host last took from the player.
    vantry::core::vector3df Taken()
    {
        const MpPlayer* p = Host().GetPlayer(player.mp.m_nPlayerIdx);
        return p == nullptr || p->m_received.empty() ? vantry::core::vector3df(1e9f, 0, 0) : p->m_received.back().Position();
    }
    // Frames of frameMs in which the body moves by `speed` units a second along +x, until the
    // device has sent `samples` more positions; then the last of them arrive.
    void Move(int samples, std::uint32_t frameMs, float speed)
    {
        const int until = Device().positions + samples;
        room.Run([&] { return Device().positions >= until; }, samples * 20, frameMs, [&](int) {
            const vantry::core::vector3df& at = body.GetPosition();
            body.SetPosition(vantry::core::vector3df(at.X + speed * float(frameMs) / 1000.0f, at.Y, at.Z));
        });
        room.Run([] { return false; }, 3, 1);
    }
    // The player dies by a level script, as its device tells the host, and waits on its
    // device for as long as it waits before it asks for its respawn.
    void Die(std::uint32_t frameMs)
    {
        const int id = player.mp.m_nPlayerIdx;
        player.mp.MP_ServerAddDeadMessage(id, id, 0, false, 0);
        room.Run([&] { return Host().GetPlayer(id)->IsDead(); }, 100, frameMs);
        room.Run([] { return false; }, int(PlayerComponent::RESPAWN_WAIT_MS / frameMs) + 1, frameMs);
    }
};

bool Near(const vantry::core::vector3df& a, const vantry::core::vector3df& b)
{
    return a.getDistanceFrom(b) < 5.0f;
}

} // namespace

// Honest play loses no sample: running and driving at 20 and 60 frames a second, a respawn on
// a far spawn point the host chose, and a teleport of the level.
TEST(HostilePeers, HonestPositionSamplesAreAllTaken)
{
    STeleportLevel level;
    MpLevelEffects::SetLevel(&level);
    for (const std::uint32_t frameMs : {16u, 50u}) {
        SMovingPlayer m;
        if (!m.room.up)
            GTEST_SKIP() << PortTaken;
        ASSERT_TRUE(m.joined);
        const int sentBefore = m.Device().positions;
        const int takenBefore = m.Host().GetAppliedMessages(MP_MESSAGE_POSITIONS);
        m.Move(20, frameMs, 600.0f);   // running
        m.Move(20, frameMs, 4000.0f);  // the fastest vehicle
        EXPECT_TRUE(Near(m.body.GetPosition(), m.Taken())) << frameMs;

        // The player dies, asks for its respawn after its wait; the host places it, and it
        // appears 8,000 units away.
        m.Die(frameMs);
        ASSERT_TRUE(m.player.mp.MP_ClientAddRequestRespawnMessage());
        MpPlayer& own = *m.player.mp.GetPlayer(m.player.mp.m_nPlayerIdx);
        own.m_respawnTime = 0;
        ASSERT_TRUE(m.room.Run([&] { return own.m_respawnTime != 0; }, 100, frameMs));
        m.body.SetPosition(m.body.GetPosition() + vantry::core::vector3df(-8000, 2000, 0));
        m.Move(5, frameMs, 600.0f);
        EXPECT_TRUE(Near(m.body.GetPosition(), m.Taken())) << frameMs << " after the respawn";

        // The level's teleport puts it beside its destination.
        m.body.SetPosition(vantry::core::vector3df(-6000 + 300, 0, 0));
        m.Move(5, frameMs, 600.0f);
        EXPECT_TRUE(Near(m.body.GetPosition(), m.Taken())) << frameMs << " after the teleport";

        const int sent = m.Device().positions - sentBefore;
        const int taken = m.Host().GetAppliedMessages(MP_MESSAGE_POSITIONS) - takenBefore;
        EXPECT_EQ(sent, taken) << frameMs;
        EXPECT_EQ(0, m.Host().GetDroppedMessages()) << frameMs;
    }
    MpLevelEffects::SetLevel(nullptr);
}

// A modified device's forged sample is refused: the host goes on taking the player's honest
// samples from where it really is.
TEST(HostilePeers, ForgedPositionSamplesMoveNobody)
{
    struct SCase
    {
        const char* what;
        std::function<void(MpPositions&, const MpLevelBox&)> forge;
    };
    const SCase cases[] = {
        {"a sample 7,000 units away",
         [](MpPositions& p, const MpLevelBox& box) {
             const vantry::core::vector3df at = box.MP_GetLevelFromShortPos(p.position.x, p.position.y, p.position.z);
             p.position = box.ToShort(at + vantry::core::vector3df(7000, 0, 0));
         }},
        {"a sample stamped far in the future", [](MpPositions& p, const MpLevelBox&) { p.time = 0x7FFFFF00; }},
        {"a sample stamped 2 s before the player's newest", [](MpPositions& p, const MpLevelBox& box) {
             p.time -= 2000;
             p.position = box.ToShort(vantry::core::vector3df(5000, 5000, 0));
         }},
    };
    for (const SCase& c : cases) {
        SMovingPlayer m;
        if (!m.room.up)
            GTEST_SKIP() << PortTaken;
        ASSERT_TRUE(m.joined);
        m.Move(5, 16, 600.0f);
        const MpLevelBox box = m.player.mp.GetLevelBox();
        m.Device().forge = [&](MpPositions& p) { c.forge(p, box); };
        m.Move(1, 16, 600.0f);
        ASSERT_EQ(1, m.Device().forged) << c.what;
        EXPECT_EQ(1, m.Host().GetDroppedMessages()) << c.what;
        EXPECT_LT(m.Taken().getDistanceFrom(m.body.GetPosition()), 100.0f) << c.what;
        // The player's next samples are taken as before.
        const int takenBefore = m.Host().GetAppliedMessages(MP_MESSAGE_POSITIONS);
        m.Move(5, 16, 600.0f);
        EXPECT_EQ(5, m.Host().GetAppliedMessages(MP_MESSAGE_POSITIONS) - takenBefore) << c.what;
        EXPECT_TRUE(Near(m.body.GetPosition(), m.Taken())) << c.what;
    }
}

// A modified device that moves its player by many small steps is held to the host's clock:
// whatever the stamps say, the host moves the player no farther than the fastest body moves
// in the time that passed on the host, plus its reserve for samples that arrive together.
TEST(HostilePeers, SmallStepsMoveAPlayerNoFasterThanTheHostsClockAllows)
{
    const float reserve = float(MpManager::SAMPLE_REACH_RESERVE);
    {
        // 41 samples 390 units apart stamped 1 ms apart, in one datagram.
        SMovingPlayer m;
        if (!m.room.up)
            GTEST_SKIP() << PortTaken;
        ASSERT_TRUE(m.joined);
        m.Move(5, 16, 600.0f);
        const MpLevelBox box = m.player.mp.GetLevelBox();
        const vantry::core::vector3df start = m.Taken();
        m.Device().craft = [&](const MpPositions& honest) {
            std::vector<std::uint8_t> messages;
            for (int i = 1; i <= 41; ++i) {
                MpPositions step = honest;
                step.time = honest.time - 41 + i;
                step.position = box.ToShort(start + vantry::core::vector3df(0, 390.0f * float(i), 0));
                AppendMessage(messages, step);
            }
            return std::vector<std::vector<std::uint8_t>>{messages};
        };
        const int takenBefore = m.Host().GetAppliedMessages(MP_MESSAGE_POSITIONS);
        m.Move(1, 16, 0.0f);
        ::testing::Test::RecordProperty("units moved by 41 packed samples", int(m.Taken().getDistanceFrom(start)));
        EXPECT_LE(m.Taken().getDistanceFrom(start), reserve + 200.0f)
            << m.Host().GetAppliedMessages(MP_MESSAGE_POSITIONS) - takenBefore << " of 41 taken";
    }
    {
        // Samples of 470 units stamped 16 ms apart, four in place of each honest one (about
        // 28,000 units a second), for five honest samples.
        SMovingPlayer m;
        ASSERT_TRUE(m.joined);
        m.Move(5, 16, 0.0f);
        const MpLevelBox box = m.player.mp.GetLevelBox();
        const vantry::core::vector3df start = m.Taken();
        vantry::core::vector3df claimed = start;
        const std::uint32_t began = vantry::os::Timer::getRealTime();
        for (int n = 0; n < 5; ++n) {
            m.Device().craft = [&](const MpPositions& honest) {
                std::vector<std::vector<std::uint8_t>> datagrams;
                for (int i = 0; i < 4; ++i) {
                    MpPositions step = honest;
                    step.time = honest.time - 16 * (3 - i);
                    claimed += vantry::core::vector3df(470.0f, 0, 0);
                    step.position = box.ToShort(claimed);
                    datagrams.emplace_back();
                    AppendMessage(datagrams.back(), step);
                }
                return datagrams;
            };
            m.Move(1, 16, 0.0f);
        }
        const float seconds = float(vantry::os::Timer::getRealTime() - began) / 1000.0f;
        ::testing::Test::RecordProperty("units claimed", int(claimed.getDistanceFrom(start)));
        ::testing::Test::RecordProperty("units moved", int(m.Taken().getDistanceFrom(start)));
        ASSERT_GT(claimed.getDistanceFrom(start), 9000.0f);
        EXPECT_LE(m.Taken().getDistanceFrom(start), float(MpManager::MAX_SAMPLE_SPEED) * seconds + reserve + 100.0f)
            << "in " << seconds << " s";
    }
}

// A modified device's respawn request is honoured only for a dead player after its wait: a
// living player's, or a dead one's at once, places nobody, and a far sample after it is
// refused as before.
TEST(HostilePeers, OnlyADeadPlayerComesBackAndOnlyAfterItsWait)
{
    struct SCase
    {
        const char* what;
        bool dead;
        bool waited;
        bool placed;
    };
    const SCase cases[] = {
        {"a living player", false, true, false},
        {"a player that just died", true, false, false},
        {"a dead player after its wait", true, true, true},
    };
    for (const SCase& c : cases) {
        SMovingPlayer m;
        if (!m.room.up)
            GTEST_SKIP() << PortTaken;
        ASSERT_TRUE(m.joined);
        m.Move(5, 16, 600.0f);
        const int id = m.player.mp.m_nPlayerIdx;
        if (c.dead) {
            m.player.mp.MP_ServerAddDeadMessage(id, id, 0, false, 0);
            ASSERT_TRUE(m.room.Run([&] { return m.Host().GetPlayer(id)->IsDead(); })) << c.what;
        }
        if (c.waited)
            m.room.Run([] { return false; }, int(PlayerComponent::RESPAWN_WAIT_MS / 16) + 1, 16);
        MpPlayer& onHost = *m.Host().GetPlayer(id);
        onHost.m_respawnTime = 0;
        ASSERT_TRUE(m.player.mp.MP_ClientAddRequestRespawnMessage());
        const int applied = m.Host().GetAppliedMessages(MP_MESSAGE_REQUEST_RESPAWN);
        ASSERT_TRUE(m.room.Run([&] { return m.Host().GetAppliedMessages(MP_MESSAGE_REQUEST_RESPAWN) > applied; })) << c.what;
        m.room.Run([] { return false; }, 5, 16);
        EXPECT_EQ(c.placed, onHost.m_respawnTime != 0) << c.what;
        EXPECT_EQ(!c.placed, onHost.IsDead() == c.dead) << c.what;
        // The body then shows 8,000 units away: the jump of a respawn, else refused.
        m.body.SetPosition(m.body.GetPosition() + vantry::core::vector3df(-8000, 2000, 0));
        m.Move(2, 16, 600.0f);
        EXPECT_EQ(c.placed, Near(m.body.GetPosition(), m.Taken())) << c.what;
    }
}

// A modified device's shots and throws: a grenade that starts 8,000 units from its thrower, a
// shot datagram sent 100 times, and a shot of a player the host counted dead are refused; the
// same shot and a throw from the player's hand while it lives are taken.
TEST(HostilePeers, ThrowsAndShotsAreTakenOnceFromTheLivingPlayersHand)
{
    SMovingPlayer m;
    if (!m.room.up)
        GTEST_SKIP() << PortTaken;
    ASSERT_TRUE(m.joined);
    m.Move(5, 16, 0.0f);
    MpManager& host = m.Host();
    const MpLevelBox box = m.player.mp.GetLevelBox();
    const int id = m.player.mp.m_nPlayerIdx;
    const vantry::core::vector3df hand = m.Taken() + vantry::core::vector3df(0, 0, 10);
    auto shot = [&] {
        MpLaunchBullet l;
        l.time = m.player.mp.GetMatchTime();
        l.shooter = std::uint8_t(id);
        l.start = box.ToShort(hand);
        l.dir[0] = MpDirectionToShort(1.0f);
        l.weapon = 2001;
        l.target = MP_PLAYER_NONE;
        return l;
    };
    auto grenade = [&](const vantry::core::vector3df& at) {
        MpThrowGrenade g;
        g.thrower = std::uint8_t(id);
        g.time = m.player.mp.GetMatchTime();
        g.position = box.ToShort(at);
        g.dir[2] = MpDirectionToShort(1.0f);
        return g;
    };
    auto settle = [&] { m.room.Run([] { return false; }, 10, 16); };
    const int shots = host.GetAppliedMessages(MP_MESSAGE_LAUNCH_BULLET);
    const int throws = host.GetAppliedMessages(MP_MESSAGE_THROW_GRENADE);

    ASSERT_TRUE(m.player.mp.MP_AddCommand(grenade(hand)));
    ASSERT_TRUE(m.player.mp.MP_AddCommand(grenade(hand + vantry::core::vector3df(8000, 0, 0))));
    ASSERT_TRUE(m.player.mp.MP_AddCommand(shot()));
    settle();
    EXPECT_EQ(1, host.GetAppliedMessages(MP_MESSAGE_THROW_GRENADE) - throws) << "the throw from its hand only";
    EXPECT_EQ(1, host.GetAppliedMessages(MP_MESSAGE_LAUNCH_BULLET) - shots) << "the honest shot";

    // One shot datagram, sent 100 times.
    m.Device().craft = [&](const MpPositions&) {
        std::vector<std::uint8_t> one;
        AppendMessage(one, shot());
        return std::vector<std::vector<std::uint8_t>>(100, one);
    };
    m.Move(1, 16, 0.0f);
    settle();
    ::testing::Test::RecordProperty("shots taken of 100 sent again", host.GetAppliedMessages(MP_MESSAGE_LAUNCH_BULLET) - shots - 1);
    EXPECT_EQ(1, host.GetAppliedMessages(MP_MESSAGE_LAUNCH_BULLET) - shots) << "the datagram sent 100 times";

    // The host counts the player dead; its device shoots and throws on.
    m.player.mp.MP_ServerAddDeadMessage(id, id, 0, false, 0);
    ASSERT_TRUE(m.room.Run([&] { return host.GetPlayer(id)->IsDead(); }));
    const int dropped = host.GetDroppedMessages();
    ASSERT_TRUE(m.player.mp.MP_AddCommand(shot()));
    ASSERT_TRUE(m.player.mp.MP_AddCommand(grenade(hand)));
    settle();
    EXPECT_EQ(1, host.GetAppliedMessages(MP_MESSAGE_LAUNCH_BULLET) - shots) << "a dead player's shot";
    EXPECT_EQ(1, host.GetAppliedMessages(MP_MESSAGE_THROW_GRENADE) - throws) << "a dead player's throw";
    EXPECT_EQ(2, host.GetDroppedMessages() - dropped);
}

namespace {

// A room with a fighter's device joined; its victim is the host's own player. On the host the
// fighter's body stands at the origin facing +y, the victim's 100 units ahead with 100 points
// of health. The host's manager is the program's match, as in a host's own process.
struct SMeleeRoom
{
    SLanRoom room;
    SLanMatchClient fighter{"fighter"};
    CGameObject fighterBody{401};
    CGameObject victimBody{402};
    CGameObject ownBody{403};
    CComponentHealth healthRecord;
    CComponentTargetable targetRecord;
    CHealthComponent* health = nullptr;
    MpManager* singleton = MpManager::Singleton;
    bool joined = false;

    SMeleeRoom()
    {
        if (!room.up)
            return;
        joined = room.Join(fighter);
        if (!joined)
            return;
        MpManager::Singleton = &Host();
        victimBody.SetPosition(vantry::core::vector3df(0, 100, 0));
        health = testsupport::MakeTarget(victimBody, healthRecord, targetRecord, 20.0f).health;
        Host().SetPlayerObject(Fighter(), &fighterBody);
        Host().SetPlayerObject(Victim(), &victimBody);
        // The fighter's own body on its device: a blow waits for the first position sample
        // its device sent.
        fighter.mp.SetPlayerObject(Fighter(), &ownBody);
        joined = room.Run([&] { return !fighter.mp.GetPlayer(Fighter())->m_ownHistory.empty(); });
    }
    ~SMeleeRoom()
    {
        if (joined) {
            Host().SetPlayerObject(Fighter(), nullptr);
            Host().SetPlayerObject(Victim(), nullptr);
        }
        fighter.mp.SetPlayerObject(Fighter(), nullptr);
        MpManager::Singleton = singleton;
    }
    MpManager& Host() { return room.server.Manager(); }
    int Fighter() const { return fighter.mp.m_nPlayerIdx; }
    int Victim() { return Host().m_nPlayerIdx; }
    // Blows of the fighter's device, `perFrame` of frameMs each in every frame, for `frames` frames
    // or until the victim dies on the host.
    void Strike(int frames, std::uint32_t frameMs, int perFrame)
    {
        room.Run([&] { return Host().GetPlayer(Victim())->IsDead(); }, frames, frameMs, [&](int) {
            for (int i = 0; i < perFrame; ++i)
                fighter.mp.MP_ClientAddMeleeMessage(Fighter(), int(frameMs), vantry::core::vector3df());
        });
    }
};

} // namespace

// 25 blows of 100 ms in one datagram are held to what the melee budget has saved up; honest
// blows, one a frame at 20 and 60 frames a second, are all taken, and the one death credits the
// fighter one kill.
TEST(HostilePeers, MeleeBlowsAreHeldToTheTimeThatPassed)
{
    {
        SMeleeRoom m;
        if (!m.room.up)
            GTEST_SKIP() << PortTaken;
        ASSERT_TRUE(m.joined);
        m.Strike(1, 100, 25);
        m.room.Run([] { return false; }, 3, 1);
        ::testing::Test::RecordProperty("health after 25 packed blows", int(m.health->GetHealth()));
        EXPECT_GE(m.health->GetHealth(), 100.0f - 0.05f * float(MpManager::MELEE_BURST_MS + 3)) << "packed blows";
        EXPECT_FALSE(m.Host().GetPlayer(m.Victim())->IsDead());
    }
    for (const std::uint32_t frameMs : {16u, 50u}) {
        SMeleeRoom m;
        ASSERT_TRUE(m.joined);
        // A second of blows takes half the victim's health (50 points a second), give or take
        // the frames still on their way.
        m.Strike(int(1000 / frameMs), frameMs, 1);
        const float dealt = 0.05f * float(int(1000 / frameMs) * int(frameMs));
        EXPECT_NEAR(100.0f - dealt, m.health->GetHealth(), 0.05f * float(2 * frameMs)) << frameMs;
        m.Strike(int(2000 / frameMs), frameMs, 1);
        m.room.Run([] { return false; }, 3, 1);
        EXPECT_TRUE(m.Host().GetPlayer(m.Victim())->IsDead()) << frameMs;
        EXPECT_EQ(1, m.Host().GetPlayer(m.Fighter())->m_kills) << frameMs;
        EXPECT_EQ(1, m.Host().GetPlayer(m.Victim())->m_deaths) << frameMs;
    }
}

// A modified device's shot of a weapon it cannot hold is refused: the loadout never travels, so
// the host allows what a loadout can hold (any weapon of the loadout tables), the one weapon of
// a one-shot match, and what it saw the player pick up.
TEST(HostilePeers, AShotOfAWeaponTheShooterCannotHoldIsRefused)
{
    const int LoadoutGun = 2001, PickUpGun = 2002;
    CComponentMPUnlockTableWeapons table;
    table.m_entries.resize(1);
    table.m_entries[0].m_id = LoadoutGun;
    struct SCase
    {
        const char* what;
        bool oneShot;
        bool pickedUp;  // the host saw the shooter take the pick-up of PickUpGun
        int weapon;
        bool taken;
    };
    const SCase cases[] = {
        {"a weapon of the loadout tables", false, false, LoadoutGun, true},
        {"a weapon only a pick-up gives, not picked up", false, false, PickUpGun, false},
        {"a weapon only a pick-up gives, picked up", false, true, PickUpGun, true},
        {"the one weapon of a one-shot match", true, false, CWeaponManager::ONE_SHOT_WEAPON, true},
        {"a loadout weapon in a one-shot match", true, false, LoadoutGun, false},
    };
    for (const SCase& c : cases) {
        SLanRoom room;
        if (!room.up)
            GTEST_SKIP() << PortTaken;
        SLanMatchClient shooter("shooter");
        ASSERT_TRUE(room.Join(shooter)) << c.what;
        MpManager& host = room.server.Manager();
        host.LoadUnlockTableData(&table, 0);
        host.m_fourthGame = c.oneShot;
        const int id = shooter.mp.m_nPlayerIdx;
        CGameObject body(501);
        host.SetPlayerObject(id, &body);
        CComponentPowerUp pickUpRecord;
        pickUpRecord.m_weapon = PickUpGun;
        CGameObject pickUp(502);
        auto* component = new CPowerUpComponent(&pickUp);
        component->SetTemplate(&pickUpRecord);
        component->Load(nullptr);
        pickUp.AddComponent(component);
        if (c.pickedUp)
            host.ApplyPickUpTaken(id, &pickUp);

        MpLaunchBullet shot;
        shot.time = shooter.mp.GetMatchTime();
        shot.shooter = std::uint8_t(id);
        shot.start = host.GetLevelBox().ToShort(vantry::core::vector3df(0, 0, 10));
        shot.dir[0] = MpDirectionToShort(1.0f);
        shot.weapon = std::uint16_t(c.weapon);
        ASSERT_TRUE(shooter.mp.MP_AddCommand(shot));
        const int applied = host.GetAppliedMessages(MP_MESSAGE_LAUNCH_BULLET);
        const int dropped = host.GetDroppedMessages();
        room.Run([&] { return host.GetAppliedMessages(MP_MESSAGE_LAUNCH_BULLET) > applied || host.GetDroppedMessages() > dropped; });
        EXPECT_EQ(c.taken ? 1 : 0, host.GetAppliedMessages(MP_MESSAGE_LAUNCH_BULLET) - applied) << c.what;
        EXPECT_EQ(c.taken ? 0 : 1, host.GetDroppedMessages() - dropped) << c.what;
        host.SetPlayerObject(id, nullptr);
    }
}

// A modified host's XP message adds to a client's match XP (which its device uploads to the
// leaderboard) at most what that award gives by the XP table, and never takes any away.
TEST(HostilePeers, AHostsXpAwardIsHeldToWhatTheAwardGives)
{
    SLanRoom room;
    if (!room.up)
        GTEST_SKIP() << PortTaken;
    SLanMatchClient player("player");
    ASSERT_TRUE(room.Join(player));
    CComponentMPXPGain xp;
    for (int n = 0; n < 27; ++n)
        xp.m_xp[n] = 10 * (n + 1);  // value n is 10 n
    player.mp.LoadXPData(&xp);
    const int id = player.mp.m_nPlayerIdx;
    struct SCase
    {
        const char* what;
        std::int32_t xp;
        std::uint8_t kind;
        int gained;
    };
    const SCase cases[] = {
        {"the third multi-kill award, as the table gives it", 90, 2, 90},
        {"a million for the first multi-kill award", 1000000, 0, 70},
        {"the largest amount there is", 0x7FFFFFFF, 1, 80},
        {"a negative amount", -1000000, 0, 0},
        {"the most negative amount", std::int32_t(0x80000000u), 2, 0},
    };
    for (const SCase& c : cases) {
        // The kill the award follows.
        room.server.Manager().MP_ServerAddDeadMessage(0, id, 0, false, 0);
        const int deaths = player.mp.GetAppliedMessages(MP_MESSAGE_DEAD);
        ASSERT_TRUE(room.Run([&] { return player.mp.GetAppliedMessages(MP_MESSAGE_DEAD) > deaths; })) << c.what;
        const int before = player.mp.GetPlayer(id)->m_xp;
        MpPlayerXP award;
        award.player = std::uint8_t(id);
        award.xp = c.xp;
        award.kind = c.kind;
        ASSERT_TRUE(room.server.Manager().MP_AddCommand(award));
        const int applied = player.mp.GetAppliedMessages(MP_MESSAGE_PLAYER_XP);
        ASSERT_TRUE(room.Run([&] { return player.mp.GetAppliedMessages(MP_MESSAGE_PLAYER_XP) > applied; })) << c.what;
        EXPECT_EQ(c.gained, player.mp.GetPlayer(id)->m_xp - before) << c.what;
    }
}

// A modified host cannot set a client's own match XP (which its device uploads to the
// leaderboard): the joining snapshot leaves it as the device counted it, and the host's award
// messages are taken no more often than the match gave kills to award.
TEST(HostilePeers, AClientsOwnXpComesFromTheMatchOnly)
{
    SLanRoom room;
    if (!room.up)
        GTEST_SKIP() << PortTaken;
    SLanMatchClient player("player");
    ASSERT_TRUE(room.Join(player));
    CComponentMPXPGain xp;
    for (int n = 0; n < 27; ++n)
        xp.m_xp[n] = 10 * (n + 1);  // value n is 10 n
    player.mp.LoadXPData(&xp);
    MpManager& host = room.server.Manager();
    const int id = player.mp.m_nPlayerIdx;

    // The snapshot of a host whose record says -2,000,000,000 for the player.
    host.GetPlayer(id)->m_xp = -2000000000;
    host.GetPlayer(0)->m_xp = 500;
    ASSERT_TRUE(host.MP_AddCommand(host.MP_MakeSnapshotLow()));
    const int snapshots = player.mp.GetAppliedMessages(MP_MESSAGE_PLAYERS_SNAPSHOT_LOW);
    ASSERT_TRUE(room.Run([&] { return player.mp.GetAppliedMessages(MP_MESSAGE_PLAYERS_SNAPSHOT_LOW) > snapshots; }));
    EXPECT_EQ(0, player.mp.GetPlayer(id)->m_xp) << "the player's own";
    EXPECT_EQ(500, player.mp.GetPlayer(0)->m_xp) << "another player's, as the host counts it";

    // One kill, then 20 awards of the first multi-kill (70 each).
    host.MP_ServerAddDeadMessage(0, id, 0, false, 0);
    const int deaths = player.mp.GetAppliedMessages(MP_MESSAGE_DEAD);
    ASSERT_TRUE(room.Run([&] { return player.mp.GetAppliedMessages(MP_MESSAGE_DEAD) > deaths; }));
    const int before = player.mp.GetPlayer(id)->m_xp;
    for (int i = 0; i < 20; ++i) {
        MpPlayerXP award;
        award.player = std::uint8_t(id);
        award.xp = 70;
        award.kind = 0;
        ASSERT_TRUE(host.MP_AddCommand(award));
    }
    const int awards = player.mp.GetAppliedMessages(MP_MESSAGE_PLAYER_XP);
    ASSERT_TRUE(room.Run([&] { return player.mp.GetAppliedMessages(MP_MESSAGE_PLAYER_XP) >= awards + 20; }));
    ::testing::Test::RecordProperty("XP of 20 awards after one kill", player.mp.GetPlayer(id)->m_xp - before);
    EXPECT_EQ(70, player.mp.GetPlayer(id)->m_xp - before);
}

// What the host's weapons do to a joined player's body reaches that player's device. On the host
// its own player (player 0) stands at the origin facing +y, the joined player's body 100 units
// ahead; each has 100 points of health and a body of radius 20. The host's manager is the
// program's match, as in a host's own process.
namespace {

// The joined device's level: it records the screen flashes shown to its player.
struct SFlashedLevel : IMpMatchLevel
{
    CGameObject* TakePoolElement(int) override { return nullptr; }
    CGameObject* FindObject(int) override { return nullptr; }
    void FlashScreen(int ms) override { flashes.push_back(ms); }
    bool CastRay(const vantry::core::vector3df&, const vantry::core::vector3df&, vantry::core::vector3df&) override
    {
        return false;
    }
    std::vector<int> flashes;
};

struct SHitRoom
{
    SLanRoom room;
    SLanMatchClient joined{"joined"};
    CGameObject hostPlayer{401};
    CGameObject body{402};
    CComponentHealth healthRecords[2];
    CComponentTargetable targetRecords[2];
    testsupport::STargetParts hostParts, bodyParts;
    MpManager* singleton = MpManager::Singleton;
    bool up = false;

    SHitRoom()
    {
        if (!room.up || !room.Join(joined))
            return;
        up = true;
        MpManager::Singleton = &Host();
        body.SetPosition(vantry::core::vector3df(0, 100, 0));
        hostParts = testsupport::MakeTarget(hostPlayer, healthRecords[0], targetRecords[0], 20.0f);
        bodyParts = testsupport::MakeTarget(body, healthRecords[1], targetRecords[1], 20.0f);
        Host().SetPlayerObject(0, &hostPlayer);
        Host().SetPlayerObject(Joined(), &body);
    }
    ~SHitRoom()
    {
        if (up) {
            Host().SetPlayerObject(0, nullptr);
            Host().SetPlayerObject(Joined(), nullptr);
        }
        MpManager::Singleton = singleton;
    }
    MpManager& Host() { return room.server.Manager(); }
    int Joined() const { return joined.mp.m_nPlayerIdx; }
    // A blast of the host's player's grenade at `centre`, reaching 100 units, as the explosion
    // reaches each body on the host.
    void Blast(const vantry::core::vector3df& centre, bool flash)
    {
        EvGrenadeExplode blast;
        blast.m_centre = centre;
        blast.m_radius = 100.0f;
        blast.m_damage = 20.0f;
        blast.m_flash = flash ? 1 : 0;
        blast.m_flashDuration = 400;
        blast.m_attacker = &hostPlayer;
        blast.m_playerIndex = 0;
        for (CTargetableComponent* target : {hostParts.target, bodyParts.target})
            target->onEvent(&blast, nullptr);
    }
    // Frames until the joined device applied one more message of that type.
    bool Deliver(int type)
    {
        const int applied = joined.mp.GetAppliedMessages(type);
        return room.Run([&] { return joined.mp.GetAppliedMessages(type) > applied; });
    }
};

} // namespace

// A flash-bang of the host's player blinds the joined player on its own device, for as long as
// the host worked out (400 ms x falloff 0.5); one that goes off out of its reach blinds nobody.
TEST(LanMatch, AFlashBangOnTheHostBlindsTheJoinedPlayerItReaches)
{
    SHitRoom m;
    if (!m.room.up)
        GTEST_SKIP() << PortTaken;
    ASSERT_TRUE(m.up);
    SFlashedLevel level;
    MpLevelEffects::SetLevel(&level);
    m.Blast(vantry::core::vector3df(0, 300, 0), true);
    m.Blast(vantry::core::vector3df(50, 100, 0), true);
    EXPECT_TRUE(m.Deliver(MP_MESSAGE_FLASH_GRENADE));
    m.room.Run([] { return false; }, 5);
    EXPECT_EQ(std::vector<int>{200}, level.flashes);
    EXPECT_FLOAT_EQ(100.0f, m.bodyParts.health->GetHealth()) << "a flash-bang hurts nobody";
    MpLevelEffects::SetLevel(nullptr);
}

// A blow that comes from no direction (a melee blow, a grenade's blast) shows the joined player,
// on its own device, the hit indicator's "from nowhere" (its red flash), as the host's own player
// is shown it for the same blast.
TEST(LanMatch, AJoinedPlayerHitByAMeleeBlowOrABlastSeesAHitFromNowhere)
{
    SHitRoom m;
    if (!m.room.up)
        GTEST_SKIP() << PortTaken;
    ASSERT_TRUE(m.up);
    // The joined player on its own device, and the host's own player, each with its player
    // components.
    CGameObject own(501);
    CHealthComponent* health = new CHealthComponent(&own);
    own.AddComponent(health);
    health->SetMaxHealth(100.0f);
    health->SetHealth(100.0f);
    auto* ownBase = new CPlayerBaseComponent(&own);
    own.AddComponent(ownBase);
    auto* ownPlayer = new PlayerComponent(&own);
    own.AddComponent(ownPlayer);
    ownPlayer->Init();
    m.joined.mp.SetPlayerObject(m.Joined(), &own);
    auto* hostBase = new CPlayerBaseComponent(&m.hostPlayer);
    m.hostPlayer.AddComponent(hostBase);
    auto* hostPlayer = new PlayerComponent(&m.hostPlayer);
    m.hostPlayer.AddComponent(hostPlayer);
    hostPlayer->Init();

    const char* const hits[] = {"a melee blow of the host's player", "a grenade's blast between them"};
    for (const char* what : hits) {
        ownBase->m_lastIndicator = hostBase->m_lastIndicator = -1;
        const bool melee = what == hits[0];
        if (melee) {
            EXPECT_TRUE(m.Host().MeleeDamageMp(50, 200, 0, m.hostPlayer.GetPosition(), m.Host().GetMatchTime()));
        } else {
            m.Blast(vantry::core::vector3df(0, 50, 0), false);
            EXPECT_EQ(CPlayerBaseComponent::INDICATOR_NO_DIRECTION, hostBase->m_lastIndicator) << what;
        }
        ASSERT_TRUE(m.Deliver(MP_MESSAGE_DAMAGE)) << what;
        EXPECT_LT(health->GetHealth(), 100.0f) << what;
        EXPECT_EQ(CPlayerBaseComponent::INDICATOR_NO_DIRECTION, ownBase->m_lastIndicator) << what;
        health->SetHealth(100.0f);
    }
    m.joined.mp.SetPlayerObject(m.Joined(), nullptr);
}

// A device joins a match whose level is up on the host. The level gave the reserved player its
// spawn point and the empty slot's skin when it started, before anyone knew its team; the start
// of loading gives the joiner its team, a spawn point picked for it then (in capture the flag
// one of its own side's) and the skin of its team, or in a free-for-all the skin it chose. The
// host draws the joiner's body in that skin, and the joiner is told the same spawn point and
// skin.
namespace {

// The host's level: spawn points 11 and 21 of team 1, 12 and 22 of team 2, 23 of no team, in two
// zones; its own player far from all of them.
struct SJoinLevel
{
    explicit SJoinLevel(MpManager& host)
    {
        own.SetPosition(vantry::core::vector3df(50000, 0, 0));
        level->SetPlayer(&own);
        level->StartMatch(&host);
        rooms = std::make_unique<test::SSpawnRooms>(
            *level, std::initializer_list<test::SSpawnPlace>{{1, 11, 1}, {1, 12, 2}, {2, 21, 1}, {2, 22, 2}, {2, 23, 0}});
        // Player 1's body, as the level made it when it started.
        remote = new RemotePlayerComponent(body.get());
        body->AddComponent(remote);
        host.SetPlayerObject(1, body.get());
        level->ApplyMatchSkin(1);
        level->AssignMatchSpawnPoints();
    }
    // The spawn points and player 1's body leave their zones before the level frees the zones.
    ~SJoinLevel()
    {
        rooms.reset();
        body.reset();
        level.reset();
    }
    CGameObject own{1};
    std::unique_ptr<CGameObject> body = std::make_unique<CGameObject>(20);
    RemotePlayerComponent* remote = nullptr;
    std::unique_ptr<CLevel> level = std::make_unique<CLevel>();
    std::unique_ptr<test::SSpawnRooms> rooms;
};

} // namespace

TEST(LanMatch, AJoinerIsDrawnInItsTeamsSkinAndStartsOnItsTeamsSpawnPoint)
{
    struct SCase
    {
        const char* what;
        int gameType;
        int team;
        int skin;
        std::set<int> spawns;
    };
    const SCase cases[] = {
        {"capture the flag: team 2, the host's player being in team 1", 2, 2, 10, {12, 22}},
        {"free-for-all: the skin it chose", 0, 0, 7, {11, 12, 21, 22, 23}},
    };
    for (const SCase& c : cases) {
        LanTestServer::SOptions options;
        options.gameType = c.gameType;
        SLanRoom room(options);
        if (!room.up)
            GTEST_SKIP() << PortTaken;
        MpManager& host = room.server.Manager();
        host.GetPlayer(0)->m_team = c.gameType == 0 ? 0 : 1;
        SJoinLevel level(host);
        SLanMatchClient joiner("joiner");
        joiner.mp.m_skinChoice = 7;
        joiner.mp.MP_CreateGameDetails();  // its choices, as the menus' start of a client makes them
        ASSERT_TRUE(room.Join(joiner)) << c.what;
        ASSERT_EQ(1, joiner.mp.m_nPlayerIdx) << c.what;
        EXPECT_EQ(c.team, host.GetPlayer(1)->m_team) << c.what;
        EXPECT_EQ(1u, c.spawns.count(host.GetPlayer(1)->m_spawnPoint)) << c.what << ": " << host.GetPlayer(1)->m_spawnPoint;
        EXPECT_EQ(host.GetPlayer(1)->m_spawnPoint, joiner.mp.GetPlayer(1)->m_spawnPoint) << c.what;
        EXPECT_EQ(c.skin, level.remote->GetSkin()) << c.what << ": the host draws it so";
        EXPECT_EQ(c.skin, host.MP_GetPlayerDetailsForPlayerId(1)->skin) << c.what;
        EXPECT_EQ(c.skin, joiner.mp.MP_GetPlayerDetailsForPlayerId(1)->skin) << c.what << ": the joiner is told";
        host.SetPlayerObject(1, nullptr);
    }
}

// A joined player that died asks the host for its respawn: the host picks it a fresh spawn point
// of its side, shows its body there again (where the host's hit tests find it) and tells every
// device where it comes back, the joiner included.
TEST(LanMatch, ARespawnRequestPutsTheJoinerOnAFreshSpawnPointOfItsSide)
{
    LanTestServer::SOptions options;
    options.gameType = 2;
    SLanRoom room(options);
    if (!room.up)
        GTEST_SKIP() << PortTaken;
    MpManager& host = room.server.Manager();
    host.GetPlayer(0)->m_team = 1;
    SJoinLevel level(host);
    SLanMatchClient joiner("joiner");
    ASSERT_TRUE(room.Join(joiner));
    ASSERT_EQ(1, joiner.mp.m_nPlayerIdx);
    ASSERT_EQ(2, host.GetPlayer(1)->m_team);
    // Killed: its body is hidden on the host and its spawn point spent.
    MpPlayer& record = *host.GetPlayer(1);
    record.m_dead = true;
    record.m_spawnPoint = -1;
    level.body->Enable(false);
    ASSERT_TRUE(joiner.mp.MP_ClientAddRequestRespawnMessage());
    ASSERT_TRUE(room.Run([&] { return !record.m_dead; })) << "the host hears the request";
    EXPECT_EQ(1u, std::set<int>({12, 22}).count(record.m_spawnPoint)) << record.m_spawnPoint;
    EXPECT_TRUE(level.body->IsEnabled()) << "the host shows the body again";
    ASSERT_TRUE(room.Run([&] { return joiner.mp.GetPlayer(1)->m_spawnPoint == record.m_spawnPoint; }))
        << "the joiner is told where it comes back";
    host.SetPlayerObject(1, nullptr);
}

// Two devices join a team game one after the other. Each is told its team with the start of
// loading and plays on it (its own record), and the one already in the match hears the second
// one's team with its announcement (its record and its slot): all three devices put each
// player on the side the host chose.
TEST(LanMatch, EveryDeviceKnowsEachJoinersTeam)
{
    LanTestServer::SOptions options;
    options.gameType = 1;
    SLanRoom room(options);
    if (!room.up)
        GTEST_SKIP() << PortTaken;
    MpManager& host = room.server.Manager();
    host.GetPlayer(0)->m_team = 1;
    SLanMatchClient first("first");
    std::unique_ptr<SLanMatchClient> later;
    for (int n = 0; n < 2; ++n) {
        if (n == 1)
            later.reset(new SLanMatchClient("second"));
        SLanMatchClient* joiner = n == 0 ? &first : later.get();
        ASSERT_TRUE(room.Join(*joiner)) << "joiner " << n;
        const int id = joiner->mp.m_nPlayerIdx;
        const int team = host.GetPlayer(id)->m_team;
        ASSERT_TRUE(team == 1 || team == 2) << id;
        EXPECT_EQ(team, joiner->mp.GetPlayer(id)->m_team) << "player " << id << " plays on its own side";
    }
    const int id = later->mp.m_nPlayerIdx;
    ASSERT_NE(first.mp.m_nPlayerIdx, id);
    ASSERT_TRUE(room.Run([&] { return first.mp.GetPlayer(id)->m_enabled; })) << "the first hears of the second";
    EXPECT_EQ(host.GetPlayer(id)->m_team, first.mp.GetPlayer(id)->m_team);
    ASSERT_NE(nullptr, first.mp.MP_GetPlayerDetailsForPlayerId(id));
    EXPECT_EQ(host.GetPlayer(id)->m_team, first.mp.MP_GetPlayerDetailsForPlayerId(id)->team);
}

// The match server started online fills the patch it answers with from its save folder's
// "data.dat" as it starts: a client that joins and asks gets that patch, marked present.
TEST(LanServer, AServerStartedOnlineAnswersWithThePatchItsSaveFolderHeldAtStart)
{
    char templ[] = "/tmp/lan_server_XXXXXX";
    const std::string folder = mkdtemp(templ);
    const std::string savedPath = strSavePath;
    strSavePath = folder + "/";
    std::vector<std::uint8_t> stored(MpManager::PATCH_SIZE);
    {
        MpManager writer;
        for (int i = 0; i < MpManager::PATCH_SIZE; ++i)
            stored[std::size_t(i)] = writer.GetOnlinePatch()[i] = std::uint8_t(i * 11 + 5);
        ASSERT_TRUE(writer.MP_WritePatchToFile());
    }
    {
        SLanServerMatch m(true);
        if (!m.up)
            GTEST_SKIP() << "port 7891 is taken on the shared loopback";
        unlink((folder + "/data.dat").c_str());  // the answer holds what was read at the start
        Comms& c = *m.client.GetComms();
        ASSERT_TRUE(m.Run([&] { return c.GetDevicesNo() > 0; })) << "discovery";
        ASSERT_TRUE(c.ConnectToServer_LocalWiFi(c.GetDeviceIdxFromMenu(0)));
        ASSERT_TRUE(m.Run([&] { return c.IsDeviceConnected(0) && m.TakeWaitingMessages(); })) << "join";
        c.SetConnectionType(Comms::CONNECTION_ONLINE);
        m.client.MP_SendPatchRequest(0);
        ASSERT_TRUE(m.Run([&] { return m.TakeWaitingMessages(); })) << "patch";
        EXPECT_TRUE(m.client.HasOnlinePatch());
        EXPECT_EQ(0, std::memcmp(stored.data(), m.client.GetOnlinePatch(), stored.size()));
    }
    unlink((folder + "/data.dat").c_str());
    rmdir(folder.c_str());
    strSavePath = savedPath;
}
