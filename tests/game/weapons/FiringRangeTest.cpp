// A scripted firing range: the player on foot, its weapon manager driven through the player's
// fire buttons, shoots pooled bullets at three dummies (a head body of factor 2) standing in a
// walled collision room, reloads, switches weapons and kills two of them; the achievements count
// the kills. The whole run is made twice and gives the same frame-by-frame trace.
#include "game/app/Application.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CGmObjPool.h"
#include "game/level/CZone.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/PlayerRecords.h"
#include "game/objects/ProgressionRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/script/CGameTrophy.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CProjectileComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CombatMatch.h"
#include "game/weapons/CombatEvents.h"
#include "platform/Rand.h"
#include "tests/game/weapons/RangeSupport.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tools/golfile/lib/GolWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using vantry::core::vector3df;

namespace {

using namespace rangetest;

// The room, its bus and pools, the player and three dummies 400 units in front of it.
struct SFiringRange
{
    SFiringRange() : bytes(RangeLibrary()), objects(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr), player(1, 15)
    {
        platform::SRand(7);
        g_nRandomSeed = 7;
        SetCombatObjectManager(&objects);
        Application::GetInstance()->m_frameStep = kRangeFrameMs;
        // The range's own achievements; the application's come back at the end.
        previousTrophy = CGameTrophy::Singleton;
        trophy = std::make_unique<CGameTrophy>();
        world.Add(navfile::SampleRoom(false));
        poolRecord.m_pools = {{kRangeBullet, -1, 8, 0}, {kRangeHeavyBullet, -1, 8, 0}};
        world.level.Create(&poolRecord, &objects);
        world.level.RequestElementById(kRangeBullet);
        world.level.RequestElementById(kRangeHeavyBullet);
        world.level.InitPools(0, world.level.GetPoolsCount());
        world.level.SetPlayer(&player);
        // Shots count only from an active zone.
        zone.RegisterActive();
        player.SetZone(&zone);
        player.m_team = 1;
        pc = RangePlayerOnFoot(player, record, tuning, health);
        pc->Init();
        weapons = pc->GetWeaponManager();
        player.SetPosition(vector3df(500, 200, 0));
        dummies.push_back(std::make_unique<SRangeDummy>(50, vector3df(500, 600, 0)));
        dummies.push_back(std::make_unique<SRangeDummy>(51, vector3df(300, 600, 0)));
        dummies.push_back(std::make_unique<SRangeDummy>(52, vector3df(700, 600, 0)));
        Buses(0);
        for (int i = 0; i < 10 && pc->GetState() != PlayerComponent::STATE_ON_GROUND; ++i)
            Frame();
    }
    ~SFiringRange()
    {
        trophy.reset();
        CGameTrophy::Singleton = previousTrophy;
        dummies.clear();
        world.level.ResetPools();
        player.SetZone(nullptr);
        world.level.SetPlayer(nullptr);
        Application::GetInstance()->m_frameStep = 0;
        SetCombatObjectManager(nullptr);
    }

    // One frame: the player (and through it the weapon manager), the pooled bullets, the bus.
    // The weapon hangs at the player's eye (the tests have no scene to carry it there).
    void Frame()
    {
        const vector3df eye = player.GetPosition() + vector3df(0, 0, player.GetHeight());
        for (int i = 0; i < weapons->GetWeaponCount(); ++i) {
            if (CGameObject* o = weapons->GetEntry(i).object)
                o->SetPosition(eye);
        }
        pc->Update(kRangeFrameMs);
        world.level.UpdatePools(kRangeFrameMs);
        Buses(kRangeFrameMs);
        ++frame;
        Trace();
    }
    // The buses as the level runs them: the dummies' own (outside any zone they listen to the
    // program's bus directly), then the program's.
    void Buses(int dt)
    {
        for (auto& d : dummies)
            d->object.UpdateEvents(dt);
        bus.UpdateEvents(dt);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            Frame();
    }
    void LookAt(const vector3df& point)
    {
        pc->LookAt(point, kRangeFrameMs, 0);
        Frames(4);
    }
    // A press of the fire button, the weapon animation's fire key for each shot it counted,
    // and the release; then the bullets fly.
    void Shoot()
    {
        pc->m_firePressed = true;
        Frame();
        CWeaponComponent* weapon = weapons->GetCurrentWeapon();
        const CStatesSetComponent::SGameEvent key{0, 0};
        for (int i = 0; i < weapon->GetHeldShots(); ++i)
            weapon->OnEvent(7, &key);
        pc->m_fireReleased = true;
        Frames(3);
    }
    // The reload button and the reload animation's key.
    void Reload()
    {
        weapons->ReloadWeapon();
        const CStatesSetComponent::SGameEvent key{3, 0};
        weapons->GetCurrentWeapon()->OnEvent(7, &key);
        Frame();
    }
    void Trace()
    {
        CWeaponComponent* w = weapons->GetCurrentWeapon();
        char line[160];
        std::snprintf(line, sizeof line, "%d w%d c%d r%d | %.3f %.3f %.3f | look %.4f %.4f %.4f", frame,
                      weapons->GetCurrentWeaponType(), w != nullptr ? w->GetClipAmmo(0) : -9,
                      w != nullptr ? w->GetReserveAmmo(0) : -9, dummies.empty() ? 0.0f : dummies[0]->health->GetHealth(),
                      dummies.size() < 2 ? 0.0f : dummies[1]->health->GetHealth(),
                      dummies.size() < 3 ? 0.0f : dummies[2]->health->GetHealth(), player.GetRotation().X,
                      player.GetRotation().Y, player.GetRotation().Z);
        trace.emplace_back(line);
    }

    GlobalEventManager bus;
    std::unique_ptr<CGameTrophy> trophy;
    CGameTrophy* previousTrophy = nullptr;
    std::vector<unsigned char> bytes;
    CGameObjectManager objects;
    SCollisionWorld world;
    CComponentLevelPool poolRecord;
    CZone zone{1};
    CGameObject player;
    CComponentPlayerComponent record;
    CComponentPlayerControl tuning;
    CHealthComponent* health = nullptr;
    PlayerComponent* pc = nullptr;
    CWeaponManager* weapons = nullptr;
    std::vector<std::unique_ptr<SRangeDummy>> dummies;
    int frame = 0;
    std::vector<std::string> trace;
};

// The scripted run; the checks hold for every run, and the trace is returned.
std::vector<std::string> RunFiringRangeIn(SFiringRange& r);

std::vector<std::string> RunFiringRange()
{
    // The application a run makes goes with it (after the range and its bus); one made
    // before stays.
    const bool ownsApplication = !Application::HasInstance();
    std::vector<std::string> trace;
    {
        SFiringRange r;
        trace = RunFiringRangeIn(r);
    }
    if (ownsApplication)
        Application::SelfDestroy();
    return trace;
}

std::vector<std::string> RunFiringRangeIn(SFiringRange& r)
{
    EXPECT_EQ(PlayerComponent::STATE_ON_GROUND, r.pc->GetState());
    EXPECT_EQ(kRangeGun, r.weapons->GetCurrentWeaponType());
    CWeaponComponent* gun = r.weapons->GetCurrentWeapon();
    SRangeDummy& a = *r.dummies[0];
    SRangeDummy& b = *r.dummies[1];
    SRangeDummy& c = *r.dummies[2];

    // Two shots at the first dummy's head (40 x 2 each): 20 left, then dead.
    r.LookAt(a.Head());
    r.Shoot();
    EXPECT_FLOAT_EQ(20.0f, a.health->GetHealth());
    EXPECT_EQ(2, gun->GetClipAmmo(0));
    r.Shoot();
    EXPECT_TRUE(a.object.IsDead());
    EXPECT_EQ(1, r.trophy->m_counters[CGameTrophy::HEADSHOT_KILLS]);
    EXPECT_EQ(1, r.trophy->m_counters[CGameTrophy::PLAYER_KILLS]);
    EXPECT_EQ(1, r.trophy->m_killsByWeapon[kRangeGun]);

    // The last round of the clip into the second dummy's torso (40 x 1).
    r.LookAt(b.Torso());
    r.Shoot();
    EXPECT_FLOAT_EQ(60.0f, b.health->GetHealth());
    EXPECT_EQ(0, gun->GetClipAmmo(0));
    // An empty clip fires nothing.
    r.Shoot();
    EXPECT_FLOAT_EQ(60.0f, b.health->GetHealth());
    r.Reload();
    EXPECT_EQ(3, gun->GetClipAmmo(0));
    EXPECT_EQ(24, gun->GetReserveAmmo(0));

    // The rifle (60 a round) finishes the second dummy; the third is never hit.
    r.weapons->SetNextWeapon(true);
    r.Frames(3);
    EXPECT_EQ(kRangeRifle, r.weapons->GetCurrentWeaponType());
    r.Shoot();
    EXPECT_TRUE(b.object.IsDead());
    EXPECT_EQ(4, r.weapons->GetCurrentWeapon()->GetClipAmmo(0));
    EXPECT_FLOAT_EQ(100.0f, c.health->GetHealth());
    EXPECT_EQ(2, r.trophy->m_counters[CGameTrophy::PLAYER_KILLS]);
    EXPECT_EQ(1, r.trophy->m_counters[CGameTrophy::HEADSHOT_KILLS]);
    EXPECT_EQ(1, r.trophy->m_killsByWeapon[kRangeRifle]);
    // A shot into a corpse is no second kill.
    r.Shoot();
    EXPECT_EQ(2, r.trophy->m_counters[CGameTrophy::PLAYER_KILLS]);
    return r.trace;
}

} // namespace

TEST(FiringRange, ThePlayerShootsReloadsSwitchesAndKillsAndASecondRunTracesTheSame)
{
    const std::vector<std::string> first = RunFiringRange();
    if (HasFailure())
        return;
    const std::vector<std::string> second = RunFiringRange();
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(first[i], second[i]) << "frame " << i;
}


// A pooled enemy without a death fade goes back to its pool within its death, reset and alive
// again by the time the killing hit returns; the player's kill of it counts all the same, once.
TEST(FiringRange, AKillOfAPooledTargetThatGoesBackToItsPoolAtOnceCounts)
{
    const bool ownsApplication = !Application::HasInstance();
    {
        SFiringRange r;
        // Takes its objects back as a level pool does: disabled, reset and out of use.
        struct SHandBackPool : CGmObjPool
        {
            void FreeElement(CGameObject* object) override
            {
                object->Enable(false);
                object->Invalidate();
            }
        } pool;
        SRangeDummy& a = *r.dummies[0];
        a.object.m_pool = &pool;
        a.object.m_inUse = true;
        r.LookAt(a.Head());
        r.Shoot();
        EXPECT_TRUE(a.object.m_inUse);
        r.Shoot();
        EXPECT_FALSE(a.object.m_inUse) << "the dead target was not handed back";
        EXPECT_FLOAT_EQ(100.0f, a.health->GetHealth()) << "the pool did not reset it";
        EXPECT_EQ(1, r.trophy->m_counters[CGameTrophy::PLAYER_KILLS]);
        EXPECT_EQ(1, r.trophy->m_killsByWeapon[kRangeGun]);
        a.object.m_pool = nullptr;
    }
    if (ownsApplication)
        Application::SelfDestroy();
}

// A shot fired while the player rides a car (the player's chain of parent objects ends at an
// object with car physics) carries the car's speed: at 100 km/h it drifts 3.6 units a
// millisecond along the car's forward vector (here the room's x axis, across the shot).
TEST(FiringRange, AShotFromAMovingCarCarriesItsSpeed)
{
    const bool ownsApplication = !Application::HasInstance();
    std::vector<float> drift;
    for (const float kmh : {0.0f, 100.0f}) {
        SFiringRange r;
        r.dummies.clear();  // nothing in the way: the bullet flies on
        CGameObject car(60);
        auto* physics = new CCarPhysicsComponent(&car);
        car.AddComponent(physics);
        physics->m_CurrentSpeed = kmh;
        car.m_axisY = vector3df(1, 0, 0);
        CGameObject gun(61);
        gun.m_parentObject = &car;
        r.player.m_parentObject = &gun;
        r.Frame();
        CWeaponComponent* weapon = r.weapons->GetCurrentWeapon();
        const CStatesSetComponent::SGameEvent key{0, 0};
        weapon->OnEvent(7, &key);
        CProjectileComponent* bullet = nullptr;
        CGmObjPool* pool = r.world.level.GetPoolForTemplateID(kRangeBullet);
        for (unsigned i = 0; pool != nullptr && i < pool->Capacity() && bullet == nullptr; ++i) {
            auto* p = static_cast<CProjectileComponent*>(pool->Slot(i)->GetComponent(CProjectileComponent::TYPE));
            if (p != nullptr && p->IsInFlight())
                bullet = p;
        }
        ASSERT_NE(nullptr, bullet) << kmh;
        const vector3df start = bullet->GetPosition();
        bullet->Update(10);
        drift.push_back(bullet->GetPosition().X - start.X);
        r.player.m_parentObject = nullptr;
    }
    if (ownsApplication)
        Application::SelfDestroy();
    ASSERT_EQ(2u, drift.size());
    EXPECT_NEAR(0.0f, drift[0], 1e-3f);
    EXPECT_NEAR(3.6f * 10.0f, drift[1] - drift[0], 1e-3f);
}
