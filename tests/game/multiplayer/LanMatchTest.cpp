// A scripted match on 127.0.0.1: the headless test server (the game's host code) and two
// client managers in this process, each with its own transport and socket. Discovery, join,
// clock sync, start, positions relayed, a forwarded shot, deaths decided by the host, a
// respawn, the end by score limit and a quit; the final scores agree on all three. The game's
// objects are not part of it: the records stand for them. Network as in LanServerTest.cpp.
#include "tests/game/multiplayer/CommsTestSupport.h"
#include "tests/game/multiplayer/LanMatchSupport.h"

#include "game/multiplayer/CFlagComponent.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/multiplayer/RemoteWeaponComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/MultiplayerRecords.h"
#include "tools/lanserver/lib/LanTestServer.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lantest;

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

    // Player 1 asks to come back with perk 1; the host grants and announces it.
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
        if (c.atOnce)
            ASSERT_TRUE(t2.ConnectToServer_LocalWiFi(t2.GetDeviceIdxFromMenu(0))) << c.what;
        // A device has loaded as soon as it is told its player: its frame says so to the host.
        ASSERT_TRUE(run([&] { return one->mp.m_nPlayerIdx >= 0; })) << c.what << ": one joined";
        t1.SetState(Comms::STATE_IN_GAME);
        if (c.firstBusy) {
            oneBusy = true;
            ASSERT_TRUE(run([&] { return host.GetAppliedMessages(MP_MESSAGE_FINISHEDLOADING) >= 1; })) << c.what;
            run([] { return false; }, 180);
        }
        if (!c.atOnce)
            ASSERT_TRUE(t2.ConnectToServer_LocalWiFi(t2.GetDeviceIdxFromMenu(0))) << c.what;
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
