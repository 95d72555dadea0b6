// A client's shot judged on its host, from the message on: the host launches the bullet of the
// shooter's weapon from its pool, flies it frame by frame through the room the players stand in,
// rewinds the player it crosses to the bullet's time and takes its health. The client stamps its
// shot by its own synced clock, which may run a few ms behind or ahead of the host's (a sync is
// only as exact as the round trips it was measured over): a player who stands still is hit
// whatever the stamp says.
#include "CommsTestSupport.h"

#include "game/app/GlobalEventManager.h"
#include "game/level/CZone.h"
#include "game/multiplayer/MpLevelEffects.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpMessages.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CProjectileComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CombatMatch.h"
#include "tests/support/TargetDummy.h"
#include "tools/golfile/lib/GolWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace lantest;
using vantry::core::vector3df;

namespace {

const int ShotGun = 2001;     // its shots fly as template 5001
const int ShotFrameMs = 33;

// The level's side of the shot: the bullet's pool, no walls.
struct SShotLevel : IMpMatchLevel
{
    CGameObject* TakePoolElement(int templateId) override { return templateId == 5001 ? bullet : nullptr; }
    CGameObject* FindObject(int) override { return nullptr; }
    void FlashScreen(int) override {}
    bool CastRay(const vector3df&, const vector3df&, vector3df&) override { return false; }
    CZone* ZoneAt(const vector3df&) override { return room; }
    void PutInZone(CGameObject* object, CZone* zone) override { object->SetZone(zone); }
    CGameObject* bullet = nullptr;
    CZone* room = nullptr;  // the room every place lies in; none by default
};

// The host of a free-for-all with players 0 to 2; player 1 (device 1) shoots from the origin
// along +x at player 2, who stands still 200 units away with 100 points of health and a body of
// radius 10 around its middle. Both are in one active room; the host's player is far off. The
// match time is 10000, the shooter's measured delay 100 ms, and player 2's shown history holds
// where it stood over the last second. Player 1's remote player carries the pistol.
struct SShotHost
{
    SShotHost()
    {
        auto gun = std::make_shared<CComponentWeapon>();
        gun->m_maxRange = 3000;
        gun->m_fireModes.resize(1);
        gun->m_fireModes[0].m_projectileId = 5001;
        bytes = golfile::WriteLibrary({{ShotGun, "pistol", {}, {{58, true, gun}}}});
        library.reset(new CGameObjectManager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr));
        SetCombatObjectManager(library.get());
        MpLevelEffects::SetLevel(&level);

        std::unique_ptr<CCapturingComms> c(new CCapturingComms(&mp));
        comms = c.get();
        comms->StartServer_BT();
        comms->AddConnected("one", 40001);
        comms->AddConnected("two", 40002);
        mp.AdoptComms(std::move(c));
        mp.MP_CreatePlayers();
        mp.m_nPlayerIdx = 0;
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
            mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
        const char* names[] = {"host", "one", "two"};
        for (int id = 0; id < 3; ++id) {
            mp.MP_ModifyPlayerDetailsWithDevice(names[id], id, id, 0, 0, 0);
            mp.m_inGame[id] = true;
            mp.SetPlayerObject(id, &players[id]);
        }
        mp.GetLevelBox().Set(vector3df(-5000, -5000, -5000), vector3df(5000, 5000, 5000));
        mp.m_matchStartTime = clock.Ms() - 10000;
        mp.GetPlayer(1)->m_renderDelay = 100;

        bulletRecord.m_bullet = true;
        bulletRecord.m_damage = 12.0f;
        bulletRecord.m_speed = 1500;  // 50 units a frame: four frames to player 2
        projectile = new CProjectileComponent(&bullet);
        projectile->SetTemplate(&bulletRecord);
        bullet.AddComponent(projectile);
        projectile->Load(nullptr);
        projectile->Init();
        level.bullet = &bullet;

        players[0].SetPosition(vector3df(0, 2000, 0));
        shooter = new RemotePlayerComponent(&players[1]);
        shooter->SetPlayerId(1);
        RemotePlayerComponent::TWeapon pistol;
        pistol.weaponType = ShotGun;
        pistol.available = true;
        shooter->AddWeapon(pistol);
        players[1].AddComponent(shooter);
        MakeTarget();
        zone.RegisterActive();
        players[1].SetZone(&zone);
        players[2].SetZone(&zone);
        MpPlayer& two = *mp.GetPlayer(2);
        for (int t = 9000; t <= 10000; t += ShotFrameMs) {
            PlayerPosition p;
            p.x = 200.0f;
            p.time = t;
            two.m_ownHistory.push_back(p);
        }
        Frames(1);
    }
    ~SShotHost()
    {
        players[1].SetZone(nullptr);
        players[2].SetZone(nullptr);
        MpLevelEffects::SetLevel(nullptr);
        SetCombatObjectManager(nullptr);
    }
    void MakeTarget()
    {
        CGameObject& two = players[2];
        two.SetPosition(vector3df(200, 0, 0));
        health = testsupport::MakeTarget(two, healthRecord, targetRecord, 10.0f, 100.0f, 10.0f).health;
    }
    // Player 1's shot as its device sends it, stamped `time` by its clock.
    void Shoot(std::int32_t time, const vector3df& start = vector3df(0, 0, 10), int weapon = ShotGun)
    {
        MpLaunchBullet m;
        m.time = time;
        m.shooter = 1;
        m.start = mp.GetLevelBox().ToShort(start);
        m.dir[0] = MpDirectionToShort(1.0f);
        m.dir[1] = MpDirectionToShort(0.0f);
        m.dir[2] = MpDirectionToShort(0.0f);
        m.weapon = std::uint16_t(weapon);
        m.parameter = DAMAGE_SHOT;
        const std::vector<std::uint8_t> datagram = MpEncodeAlone(m);
        ASSERT_TRUE(comms->QueuePut(datagram.data() + GenericDataPacket::HEADER_SIZE,
                                    std::uint32_t(datagram.size() - GenericDataPacket::HEADER_SIZE), 1));
        mp.MP_HandleIncomingMessages();
    }
    // The host's frames: the clock runs on, the pool's bullet flies, the room passes the
    // program-wide events to the players in it.
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            clock.Advance(ShotFrameMs);
            if (projectile->IsInFlight())
                projectile->Update(ShotFrameMs);
            zone.Update(ShotFrameMs);
            bus.UpdateEvents(ShotFrameMs);
        }
    }

    SFakeClock clock;
    GlobalEventManager bus;
    std::vector<unsigned char> bytes;
    std::unique_ptr<CGameObjectManager> library;
    SShotLevel level;
    MpManager mp;
    CCapturingComms* comms = nullptr;
    CZone zone{1};
    CGameObject players[3] = {CGameObject(100), CGameObject(101), CGameObject(102)};
    CComponentHealth healthRecord;
    CComponentTargetable targetRecord;
    CHealthComponent* health = nullptr;
    CComponentProjectile bulletRecord;
    CGameObject bullet{60};
    CProjectileComponent* projectile = nullptr;
    RemotePlayerComponent* shooter = nullptr;
};

} // namespace

TEST(HostShotJudgement, AStillPlayerIsHitWhateverTheShootersClockSays)
{
    struct SCase
    {
        const char* what;
        int stamp;  // ms from the host's match time when the message arrives
    };
    const SCase cases[] = {
        {"a shot from a frame ago", -ShotFrameMs},
        {"a shot of this very ms", 0},
        {"a clock 20 ms ahead of the host's", 20},
        {"a clock 60 ms ahead, as a slow frame during the sync leaves it", 60},
        {"a stamp far in the host's future: judged as now", 100000},
        {"a stamp far in the past: rewound no further than the delay's slack", -100000},
    };
    for (const SCase& c : cases) {
        SShotHost host;
        host.Shoot(host.mp.GetMatchTime() + c.stamp);
        ASSERT_TRUE(host.projectile->IsInFlight()) << c.what;
        host.Frames(8);
        EXPECT_FLOAT_EQ(88.0f, host.health->GetHealth()) << c.what;
    }
}

// The shot's start and weapon are the client's claim: the host replays a shot only from near
// where it last knew the shooter to be (its newest position sample, else where its object
// stands) and only of a weapon the shooter carries. A refused shot launches nothing, relays
// nothing and takes no health.
TEST(HostShotJudgement, AShotFromWhereTheShooterIsNotIsRefused)
{
    struct SCase
    {
        const char* what;
        bool sampled;      // player 1 last said it stands at (2000, 0, 0)
        vector3df start;
        int weapon;
        bool accepted;
    };
    const SCase cases[] = {
        {"from the shooter's object", false, vector3df(0, 0, 10), ShotGun, true},
        {"just inside the reach", false, vector3df(0, 0, REMOTE_LAUNCH_REACH - 1.0f), ShotGun, true},
        {"just past the reach", false, vector3df(0, 0, REMOTE_LAUNCH_REACH + 2.0f), ShotGun, false},
        {"beside the target, far from the shooter", false, vector3df(190, 0, 1000), ShotGun, false},
        {"a weapon the shooter does not carry", false, vector3df(0, 0, 10), ShotGun + 1, false},
        {"from its newest sample, away from its drawn object", true, vector3df(1900, 0, 10), ShotGun, true},
        {"from its drawn object, away from its newest sample", true, vector3df(0, 0, 10), ShotGun, false},
    };
    for (const SCase& c : cases) {
        SShotHost host;
        if (c.sampled) {
            PlayerPosition said;
            said.x = 2000.0f;
            said.time = host.mp.GetMatchTime();
            host.mp.GetPlayer(1)->AddReceivedPosition(said);
        }
        const int forwarded = host.mp.GetForwardedPacket(2)->getPosition();
        host.Shoot(host.mp.GetMatchTime(), c.start, c.weapon);
        EXPECT_EQ(c.accepted, host.projectile->IsInFlight()) << c.what;
        EXPECT_EQ(c.accepted, host.mp.GetForwardedPacket(2)->getPosition() > forwarded) << c.what;
        EXPECT_EQ(c.accepted ? 0 : 1, int(host.mp.GetDroppedMessages())) << c.what;
    }
    // A refused shot takes nothing from the player on its line.
    SShotHost host;
    host.Shoot(host.mp.GetMatchTime(), vector3df(-400, 0, 10));
    host.Frames(8);
    EXPECT_FLOAT_EQ(100.0f, host.health->GetHealth());
}

// The host judges every player, whatever its own player sees: a remote player that walks into
// a room nobody on the host looks at keeps that room awake, so the room goes on updating it and
// its shots still count.
TEST(HostShotJudgement, AShooterInARoomTheHostsPlayerDoesNotSeeIsJudged)
{
    SShotHost host;
    CZone unseen(2);
    host.level.room = &unseen;
    host.shooter->MoveTo(vector3df(0, 0, 0));
    EXPECT_EQ(&unseen, host.players[1].GetZone());
    EXPECT_TRUE(unseen.IsActive());
    host.Shoot(host.mp.GetMatchTime());
    host.Frames(8);
    EXPECT_FLOAT_EQ(88.0f, host.health->GetHealth());
    host.players[1].KeepCrtZoneActive(false);
    host.players[1].SetZone(nullptr);
}
