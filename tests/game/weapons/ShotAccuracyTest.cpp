// The player's shots as the achievements count them for the end-of-level accuracy: every
// projectile the level's player launches counts as fired, and one that ends without a hit as
// missed, whether it is resolved at once (a ray: hit-scan) or flies (a bullet, a rocket).
// Shots of anyone else are not counted. A dummy stands in a walled room in front of the player.
#include "game/app/Application.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CZone.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/script/CGameTrophy.h"
#include "game/states/GS_EndLevel.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CProjectileComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "tests/game/collision/CollisionTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using vantry::core::vector3df;

namespace {

constexpr int kAccuracyFrameMs = 50;
const int kAccuracyRocketId = 10011;  // the achievements count its misses apart

enum class EAccuracyKind { Ray, Laser, Bullet, Rocket };

const char* AccuracyKindName(EAccuracyKind k)
{
    switch (k) {
    case EAccuracyKind::Ray: return "ray";
    case EAccuracyKind::Laser: return "piercing ray";
    case EAccuracyKind::Bullet: return "bullet";
    case EAccuracyKind::Rocket: return "rocket";
    }
    return "?";
}

CComponentProjectile AccuracyRecord(EAccuracyKind kind)
{
    CComponentProjectile r;
    r.m_damage = 10.0f;
    r.m_hitRadius = 2;
    switch (kind) {
    case EAccuracyKind::Ray:
        r.m_ray = true;
        break;
    case EAccuracyKind::Laser:
        r.m_ray = true;
        r.m_continuous = true;  // goes through what it hits
        break;
    case EAccuracyKind::Bullet:
        r.m_bullet = true;
        r.m_speed = 20000;
        break;
    case EAccuracyKind::Rocket:
        r.m_speed = 4000;
        break;
    }
    return r;
}

// A dummy of plenty of health with one body, 400 units in front of the player.
struct SAccuracyDummy
{
    explicit SAccuracyDummy(vector3df at) : object(50)
    {
        object.SetPosition(at);
        object.m_team = 2;
        healthRecord.m_maxHealth = 100000.0f;
        health = new CHealthComponent(&object);
        health->SetTemplate(&healthRecord);
        object.AddComponent(health);
        health->Load(nullptr);
        health->Init();
        CContainerCapsule body;
        body.m_radius = 40.0f;
        body.m_position[2] = 100.0f;
        body.m_damageFactor = 1.0f;
        body.m_flag = true;
        record.m_targetable = true;
        record.m_flag2 = true;
        record.m_bodies = {body};
        target = new CTargetableComponent(&object);
        target->SetTemplate(&record);
        object.AddComponent(target);
        target->Load(nullptr);
        target->Init();
        target->OnObjActivate();
        target->Update(0);
    }
    vector3df Body() const { return object.GetPosition() + vector3df(0, 0, 100); }

    CGameObject object;
    CComponentHealth healthRecord;
    CComponentTargetable record;
    CHealthComponent* health = nullptr;
    CTargetableComponent* target = nullptr;
};

// One launched shot: a projectile object of its own (as a pool holds it), taken apart after the
// shot ended.
struct SAccuracyShot
{
    SAccuracyShot(EAccuracyKind kind, int libraryId) : record(AccuracyRecord(kind)), object(900, libraryId)
    {
        projectile = new CProjectileComponent(&object);
        projectile->SetTemplate(&record);
        object.AddComponent(projectile);
        projectile->Load(nullptr);
        projectile->Init();
    }
    CComponentProjectile record;
    CGameObject object;
    CProjectileComponent* projectile = nullptr;
};

// The room, its bus, the player at (500, 200) in an active zone, the dummy at (500, 600) and
// achievements of the test's own.
struct SAccuracyRange
{
    SAccuracyRange() : player(1, 15)
    {
        Application::GetInstance()->m_frameStep = kAccuracyFrameMs;
        previousTrophy = CGameTrophy::Singleton;
        trophy = std::make_unique<CGameTrophy>();
        world.Add(navfile::SampleRoom(false));
        world.level.SetPlayer(&player);
        zone.RegisterActive();
        player.SetZone(&zone);
        player.m_team = 1;
        player.SetPosition(vector3df(500, 200, 0));
        dummy = std::make_unique<SAccuracyDummy>(vector3df(500, 600, 0));
        Buses(0);
    }
    ~SAccuracyRange()
    {
        trophy.reset();
        CGameTrophy::Singleton = previousTrophy;
        dummy.reset();
        player.SetZone(nullptr);
        world.level.SetPlayer(nullptr);
        Application::GetInstance()->m_frameStep = 0;
    }
    void Buses(int dt)
    {
        if (dummy)
            dummy->object.UpdateEvents(dt);
        bus.UpdateEvents(dt);
    }
    vector3df Eye() const { return player.GetPosition() + vector3df(0, 0, 100); }
    // Fires one shot of the kind at `aim` from the player's eye (or another attacker) and
    // flies it frame by frame until it ends (at most two seconds).
    void Fire(EAccuracyKind kind, const vector3df& aim, CGameObject* attacker, int libraryId = 910)
    {
        SAccuracyShot shot(kind, libraryId);
        Buses(0);  // the projectile listens for hits from the bus's next update on, as a pooled one does
        shot.projectile->Launch(Eye(), aim, DAMAGE_SHOT, attacker, 301, 5000.0f, vector3df(0, 0, 0), -1, 1.0f);
        for (int i = 0; i < 40 && shot.projectile->IsInFlight(); ++i) {
            Buses(kAccuracyFrameMs);
            if (shot.projectile->IsInFlight())
                shot.projectile->Update(kAccuracyFrameMs);
        }
        Buses(kAccuracyFrameMs);
        EXPECT_FALSE(shot.projectile->IsInFlight()) << AccuracyKindName(kind);
    }
    // A point of the room's side wall, well away from the dummy.
    static vector3df Wall() { return vector3df(0, 300, 100); }

    GlobalEventManager bus;
    std::unique_ptr<CGameTrophy> trophy;
    CGameTrophy* previousTrophy = nullptr;
    SCollisionWorld world;
    CZone zone{1};
    CGameObject player;
    std::unique_ptr<SAccuracyDummy> dummy;
};

// The application a test makes goes with it; one made before stays.
struct SAccuracyApplication
{
    SAccuracyApplication() : owns(!Application::HasInstance()) {}
    ~SAccuracyApplication()
    {
        if (owns)
            Application::SelfDestroy();
    }
    bool owns;
};

} // namespace

TEST(ShotAccuracy, EachPlayerShotCountsAsFiredAndAsMissedWhenItHitsNothing)
{
    SAccuracyApplication app;
    struct SCase
    {
        EAccuracyKind kind;
        bool atDummy;
        int missed;
    };
    const SCase cases[] = {
        {EAccuracyKind::Ray, true, 0},    {EAccuracyKind::Ray, false, 1},
        {EAccuracyKind::Laser, true, 0},  {EAccuracyKind::Laser, false, 1},
        {EAccuracyKind::Bullet, true, 0}, {EAccuracyKind::Bullet, false, 1},
        {EAccuracyKind::Rocket, true, 0}, {EAccuracyKind::Rocket, false, 1},
    };
    for (const SCase& c : cases) {
        const std::string row = std::string(AccuracyKindName(c.kind)) + (c.atDummy ? " at the dummy" : " at the wall");
        SAccuracyRange range;
        const float before = range.dummy->health->GetHealth();
        range.Fire(c.kind, c.atDummy ? range.dummy->Body() : SAccuracyRange::Wall(), &range.player);
        EXPECT_EQ(1, range.trophy->m_nShotsFired) << row;
        EXPECT_EQ(c.missed, range.trophy->m_nShotsMissed) << row;
        // The dummy took damage exactly when the shot counted as a hit.
        EXPECT_EQ(c.atDummy, range.dummy->health->GetHealth() < before) << row;
        EXPECT_EQ(0, range.trophy->m_counters[CGameTrophy::ROCKET_MISSES]) << row;
    }
}

TEST(ShotAccuracy, OthersShotsAreNotCountedAndMissedRocketsAreCountedApart)
{
    SAccuracyApplication app;
    SAccuracyRange range;
    CGameObject enemy(60, 16);
    for (const EAccuracyKind kind : {EAccuracyKind::Ray, EAccuracyKind::Bullet})
        range.Fire(kind, SAccuracyRange::Wall(), &enemy);
    range.Fire(EAccuracyKind::Ray, SAccuracyRange::Wall(), nullptr);
    EXPECT_EQ(0, range.trophy->m_nShotsFired);
    EXPECT_EQ(0, range.trophy->m_nShotsMissed);
    range.Fire(EAccuracyKind::Rocket, SAccuracyRange::Wall(), &range.player, kAccuracyRocketId);
    range.Fire(EAccuracyKind::Rocket, range.dummy->Body(), &range.player, kAccuracyRocketId);
    EXPECT_EQ(2, range.trophy->m_nShotsFired);
    EXPECT_EQ(1, range.trophy->m_nShotsMissed);
    EXPECT_EQ(1, range.trophy->m_counters[CGameTrophy::ROCKET_MISSES]);
}

TEST(ShotAccuracy, TheEndOfLevelFigureOfHitScanFlyingAndMixedFire)
{
    SAccuracyApplication app;
    struct SCase
    {
        const char* what;
        std::vector<std::pair<EAccuracyKind, bool>> shots;  // kind, at the dummy
        int percent;
    };
    const SCase cases[] = {
        {"hit-scan only, 3 of 4", {{EAccuracyKind::Ray, true}, {EAccuracyKind::Ray, true}, {EAccuracyKind::Ray, false}, {EAccuracyKind::Ray, true}}, 75},
        {"hit-scan, all missed", {{EAccuracyKind::Ray, false}, {EAccuracyKind::Laser, false}}, 0},
        {"projectiles, 1 of 2", {{EAccuracyKind::Bullet, true}, {EAccuracyKind::Rocket, false}}, 50},
        {"mixed, 2 of 3", {{EAccuracyKind::Ray, true}, {EAccuracyKind::Bullet, false}, {EAccuracyKind::Rocket, true}}, 66},
        {"mixed, all hit", {{EAccuracyKind::Laser, true}, {EAccuracyKind::Bullet, true}}, 100},
        {"no shot", {}, 0},
    };
    for (const SCase& c : cases) {
        SAccuracyRange range;
        for (const auto& shot : c.shots)
            range.Fire(shot.first, shot.second ? range.dummy->Body() : SAccuracyRange::Wall(), &range.player);
        EXPECT_EQ(int(c.shots.size()), range.trophy->m_nShotsFired) << c.what;
        EXPECT_EQ(c.percent, GS_EndLevel::AccuracyPercent(range.trophy->m_nShotsFired, range.trophy->m_nShotsMissed)) << c.what;
    }
}
