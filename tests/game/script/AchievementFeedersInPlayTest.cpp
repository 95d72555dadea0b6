// Achievements earned (or refused) from what happens in a level, not from their counters: a mine
// whose blast kills two targets earns "Mine Tricks" at the next frame, and four at once the
// mine-frame row; "4x4 Hater" at the end of a level asks that every car the level showed was
// destroyed, so a car left standing refuses it and a car shot to pieces earns it; the player's
// shots, flying through the level's bus to targets in its zone, earn the tranquilliser,
// headshot-streak, bullet-time and double-kill rows at the next frame, one short of each not.
#include "engine/scene/CEmptySceneNode.h"
#include "game/app/Application.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/player/CUpgradesManager.h"
#include "game/script/CGameTrophy.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CombatEvents.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CTargetableComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using vantry::core::vector3df;

namespace {

const int InPlayFrameMs = 33;
const int InPlayMineLibraryId = 2035;
const int InPlayCarLibraryId = 4001;
const int InPlayMineTricksRow = 6;
const int InPlayCarHaterRow = 5;
const int InPlayMineFrameRow = 13;

// An object with a health record of its own.
void InPlayGiveHealth(CGameObject& object, CComponentHealth& record, float maximum)
{
    record.m_maxHealth = maximum;
    auto* health = new CHealthComponent(&object);
    health->SetTemplate(&record);
    object.AddComponent(health);
    health->Load(nullptr);
    health->Init();
}

// A soldier of 50 health with one body (radius 30, 90 above its feet), standing in a zone.
struct SInPlayTarget
{
    SInPlayTarget(vector3df at, CZone& zone, float damageFactor = 1.0f, float maxHealth = 50.0f)
        : object(60 + count++)
    {
        object.SetPosition(at);
        object.m_team = 2;
        InPlayGiveHealth(object, healthRecord, maxHealth);
        CContainerCapsule body;
        body.m_radius = 30.0f;
        body.m_position[2] = 90.0f;
        body.m_damageFactor = damageFactor;
        body.m_flag = true;
        record.m_targetable = true;
        record.m_flag2 = true;
        record.m_bodies = {body};
        auto* target = new CTargetableComponent(&object);
        target->SetTemplate(&record);
        object.AddComponent(target);
        target->Load(nullptr);
        target->Init();
        target->OnObjActivate();
        target->Update(0);
        object.SetZone(&zone);
    }
    ~SInPlayTarget() { object.SetZone(nullptr); }
    static inline int count = 0;
    CGameObject object;
    CComponentHealth healthRecord;
    CComponentTargetable record;
};

// A level whose player is in an active zone; the achievements with the level's rows offered.
struct SInPlayLevel
{
    SInPlayLevel()
    {
        trophy.LevelAchievementsSetEnabled(true);
        zone.RegisterActive();
        player.SetZone(&zone);
        level.SetPlayer(&player);
    }
    ~SInPlayLevel()
    {
        level.SetPlayer(nullptr);
        player.SetZone(nullptr);
    }
    // Frames of the zone and the program-wide bus, as the level runs them.
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            zone.Update(InPlayFrameMs);
            bus.UpdateEvents(InPlayFrameMs);
        }
    }
    bool Done(int row) const { return trophy.m_achievements[row].done != 0; }

    GlobalEventManager bus;
    CUpgradesManager upgrades;
    CGameTrophy trophy;
    CLevel level;
    CZone zone{4};
    CGameObject player{1, 15};
};

// The player's mine of the given library id, lying at the origin with a 100 ms fuse: each
// Update of 101 ms sets it off (500 damage over 1000 units).
struct SInPlayMine
{
    explicit SInPlayMine(int libraryId, CGameObject& thrower) : object(40, libraryId)
    {
        record.m_fuseTime = 100;
        record.m_damage = 500.0f;
        record.m_damageRadius = 1000;
        node = new vantry::scene::CEmptySceneNode(-1);
        object.SetSceneNode(node);
        grenade = new CGrenadeComponent(&object);
        grenade->SetTemplate(&record);
        object.AddComponent(grenade);
        grenade->Load(nullptr);
        grenade->Init();
        grenade->StartRealThrow(vector3df(0, 0, 1), vector3df(0, 0, 0), &thrower, 0, -1);
    }
    ~SInPlayMine()
    {
        object.SetSceneNode(nullptr);
        node->drop();
    }
    CGameObject object;
    CComponentGrenade record;
    vantry::scene::ISceneNode* node = nullptr;
    CGrenadeComponent* grenade = nullptr;
};

} // namespace

TEST(AchievementsInPlay, AMineWhoseBlastKillsTwoEarnsMineTricks)
{
    struct SCase
    {
        const char* what;
        int libraryId;
        int targets;
        bool earned;
        bool frameEarned;  // four kills between two frames
    };
    const SCase cases[] = {
        {"a mine kills two", InPlayMineLibraryId, 2, true, false},
        {"a mine kills one", InPlayMineLibraryId, 1, false, false},
        {"a hand grenade kills two", 2036, 2, false, false},
        {"a mine kills three", InPlayMineLibraryId, 3, true, false},
        {"a mine kills four", InPlayMineLibraryId, 4, true, true},
    };
    for (const SCase& c : cases) {
        SInPlayLevel game;
        std::vector<std::unique_ptr<SInPlayTarget>> targets;
        for (int i = 0; i < c.targets; ++i) {
            const float away = 100.0f + 50.0f * float(i / 2);
            targets.push_back(std::make_unique<SInPlayTarget>(vector3df(i % 2 == 0 ? away : -away, 0, 0), game.zone));
        }
        game.Frames(3);
        SInPlayMine mine(c.libraryId, game.player);
        mine.grenade->Update(101);
        for (const auto& t : targets)
            ASSERT_TRUE(t->object.IsDead()) << c.what << ": the blast kills the target";
        game.Frames(1);
        game.trophy.Update(InPlayFrameMs);
        EXPECT_EQ(c.earned, game.Done(InPlayMineTricksRow)) << c.what;
        EXPECT_EQ(c.frameEarned, game.Done(InPlayMineFrameRow)) << c.what;
    }
}

TEST(AchievementsInPlay, CarHaterAsksForEveryCarTheLevelShowedToBeDestroyed)
{
    for (bool destroyed : {false, true}) {
        SInPlayLevel game;
        // The level's car, made as the level makes its objects: shown and enabled.
        CGameObject car(70, InPlayCarLibraryId);
        CComponentHealth healthRecord;
        InPlayGiveHealth(car, healthRecord, 100.0f);
        car.AddComponent(new CCarPhysicsComponent(&car));
        // A car the level keeps hidden is not one to destroy.
        CGameObject parked(71, InPlayCarLibraryId);
        parked.SetVisible(false);
        parked.AddComponent(new CCarPhysicsComponent(&parked));
        if (destroyed) {
            CDamage blast;
            blast.m_amount = 500.0f;
            car.ReceiveDamage(blast, false);
            ASSERT_TRUE(car.IsDead());
        }
        game.trophy.CheckEndLevelTrophy();
        EXPECT_EQ(destroyed, game.Done(InPlayCarHaterRow)) << (destroyed ? "destroyed" : "left standing");
    }
}

TEST(AchievementsInPlay, ThePlayersShotsEarnTheShootingRowsAtTheNextFrame)
{
    // Each shot flies from the player through its target's body, raised program-wide as a
    // bullet's step is; a frame of the zone and the bus delivers it; the next frame's check
    // earns the row. Bodies of factor 2 make every kill a headshot.
    struct SCase
    {
        const char* what;
        int row;
        int damageType;
        int weaponId;
        int targets;     // one shot each; a shot of type 2 kills
        float factor;
        bool bulletTime;
        bool oneFrame;   // all shots in one frame, else one frame per target
        bool earned;
    };
    const SCase cases[] = {
        // A tranquilliser's hit paralyses its target, which takes no more shots until it wakes.
        {"eleven tranquilliser hits", 1, 7, 1008, 11, 1.0f, false, false, true},
        {"ten tranquilliser hits", 1, 7, 1008, 10, 1.0f, false, false, false},
        {"ten headshot kills in a row", 14, 2, 1008, 10, 2.0f, false, false, true},
        {"nine headshot kills", 14, 2, 1008, 9, 2.0f, false, false, false},
        {"six headshot kills in bullet time", 11, 2, 1008, 6, 2.0f, true, false, true},
        {"six headshot kills out of bullet time", 11, 2, 1008, 6, 2.0f, false, false, false},
        {"two kills of weapon 9042 in one frame", 17, 2, 9042, 2, 1.0f, false, true, true},
        {"two kills of weapon 9042 in two frames", 17, 2, 9042, 2, 1.0f, false, false, false},
    };
    // The kills read the application's bullet time: an application made here goes at the end.
    const bool hadApplication = Application::HasInstance();
    Application* app = Application::GetInstance();
    // Each case's own achievements take the program-wide place; the application's come back
    // after them, for the application to delete.
    CGameTrophy* const appTrophy = CGameTrophy::Singleton;
    for (const SCase& c : cases) {
        SInPlayLevel game;
        game.player.SetPosition(vector3df(0, -400, 90));
        CGameObject shell(90);
        std::vector<std::unique_ptr<SInPlayTarget>> targets;
        for (int i = 0; i < c.targets; ++i)
            targets.push_back(std::make_unique<SInPlayTarget>(vector3df(100.0f * float(i), 0, 0), game.zone, c.factor));
        game.Frames(3);
        app->m_bulletTimeLeft = c.bulletTime ? 60000 : 0;
        for (const auto& t : targets) {
            EvBulletTravel e;
            e.m_start = game.player.GetPosition() + vector3df(t->object.GetPosition().X, 0, 0);
            e.m_end = t->object.GetPosition() + vector3df(0, 400, 90);
            e.m_damage = 100.0f;
            e.m_damageType = c.damageType;
            e.m_weaponId = c.weaponId;
            e.m_attacker = &game.player;
            e.m_projectile = &shell;
            game.bus.raiseAsync(e);
            if (!c.oneFrame) {
                game.Frames(1);
                game.trophy.Update(InPlayFrameMs);
            }
        }
        game.Frames(1);
        game.trophy.Update(InPlayFrameMs);
        app->m_bulletTimeLeft = 0;
        if (c.damageType == DAMAGE_SHOT) {
            for (const auto& t : targets)
                EXPECT_TRUE(t->object.IsDead()) << c.what << ": every shot kills";
        }
        EXPECT_EQ(c.earned, game.Done(c.row)) << c.what;
    }
    CGameTrophy::Singleton = appTrophy;
    if (!hadApplication)
        Application::SelfDestroy();
}
