// A room is awake (updates its objects) while it is seen or while objects hold it, as an enemy
// that fights in it does. The count of those holds through what re-initialises and resets the
// holders: the rooms' initialisation, a spawner taking a pooled object again, the pool taking
// it back during the level's frame, and a restart from a checkpoint.
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/IComponent.h"
#include "game/objects/LevelRecords.h"
#include "tools/golfile/lib/GolSamples.h"
#include "tools/golfile/lib/GolWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kEnemyTemplate = 700;

// Counts its object's updates.
struct SUpdateCounter : IComponent
{
    explicit SUpdateCounter(CGameObject* owner) : IComponent(9003, owner) {}
    void Update(int) override { ++updates; }
    int updates = 0;
};

// An enemy's brain, as far as its room is concerned: awake from its Init on (it has seen the
// player), it holds its room; with a life it gives its pooled object back after that many ms.
struct SWaker : IComponent
{
    SWaker(CGameObject* owner, int lifeMs) : IComponent(9002, owner), life(lifeMs) {}
    void Init() override { GetOwner()->KeepCrtZoneActive(true); }
    void ResetComponent() override { age = 0; }
    void Update(int dt) override
    {
        age += dt;
        if (life > 0 && age >= life)
            GetOwner()->ReqInvalidate();
    }
    int life;
    int age = 0;
};

// A level of two rooms, none seen, with a crate in room 1 that counts the updates it gets.
struct SRooms
{
    SRooms()
    {
        CZonesManager& zones = *level.GetZonesManager();
        room = zones.AddZone(std::make_unique<CZone>(1));
        other = zones.AddZone(std::make_unique<CZone>(2));
        crate.AddComponent(counter);
        crate.SetZone(room);
        zones.Init();
    }
    ~SRooms()
    {
        level.ResetPools();
        crate.SetZone(nullptr);
        level.GetZonesManager()->UpdateAddRemoveLists();
    }
    // One frame of the rooms; whether room 1 updated its objects in it.
    bool RoomRuns()
    {
        const int before = counter->updates;
        level.GetZonesManager()->Update(50);
        return counter->updates != before;
    }
    // A pool of one enemy of kEnemyTemplate.
    void AddEnemyPool()
    {
        const std::vector<unsigned char> bytes = golfile::WriteLibrary({{kEnemyTemplate, "enemy", {}, {{0, true, golfile::BaseRecord(-1, 0.0f)}}}});
        manager = std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
        poolRecord.m_pools = {{kEnemyTemplate, -1, 1, 0}};
        level.Create(&poolRecord, manager.get());
        level.RequestElementById(kEnemyTemplate);
        level.InitPools(0, 1);
    }

    CLevel level;
    CZone* room = nullptr;
    CZone* other = nullptr;
    CGameObject crate{40};
    SUpdateCounter* counter = new SUpdateCounter(&crate);
    std::unique_ptr<CGameObjectManager> manager;
    CComponentLevelPool poolRecord;
};

TEST(RoomWake, AnObjectInitialisedAgainHoldsItsRoomOnceAndLetsItSleep)
{
    struct SCase { const char* what; void (*reinit)(SRooms&, CGameObject&); };
    static const SCase Cases[] = {
        {"the rooms initialise again", [](SRooms& r, CGameObject&) { r.level.GetZonesManager()->Init(); }},
        {"a spawner resets it and initialises it", [](SRooms& r, CGameObject& o) {
             o.ResetObject();
             o.Init(r.room);
         }},
        {"initialised twice in its room", [](SRooms& r, CGameObject& o) {
             o.Init(r.room);
             o.Init(r.room);
         }},
    };
    for (const SCase& c : Cases) {
        SRooms r;
        CGameObject guard{50};
        auto* brain = new SWaker(&guard, 0);
        guard.AddComponent(brain);
        guard.SetZone(r.room);
        guard.Init(r.room);
        EXPECT_TRUE(r.RoomRuns()) << c.what << ": the guard's hold wakes its room";

        c.reinit(r, guard);
        r.level.GetZonesManager()->UpdateAddRemoveLists();
        EXPECT_EQ(1, r.room->m_activeCount) << c.what << ": one guard, one hold";
        guard.KeepCrtZoneActive(false);  // it gives up the fight
        EXPECT_EQ(0, r.room->m_activeCount) << c.what;
        EXPECT_FALSE(r.RoomRuns()) << c.what << ": the room sleeps once its only holder let go";
        guard.SetZone(nullptr);
        r.level.GetZonesManager()->UpdateAddRemoveLists();
    }
}

// A spawner's enemy from the level's pool: it holds the room while it lives, and its pool takes
// it back during the level's frame. Taken again it holds the room once more, and no longer after
// it has gone back a second time.
TEST(RoomWake, APooledEnemyGivenBackInTheLevelsFrameLetsItsRoomSleep)
{
    SRooms r;
    r.AddEnemyPool();
    CGameObject* enemy = r.level.GetElementById(kEnemyTemplate);
    ASSERT_NE(nullptr, enemy);
    enemy->AddComponent(new SWaker(enemy, 200));
    for (int life = 0; life < 2; ++life) {
        if (life == 1) {
            ASSERT_EQ(enemy, r.level.GetElementById(kEnemyTemplate)) << "the pool hands out its one enemy again";
            enemy->ResetObject();
        }
        enemy->SetZone(r.room);
        enemy->Init(r.room);
        EXPECT_EQ(1, r.room->m_activeCount) << "life " << life;
        int frames = 0;
        while (enemy->m_inUse && frames < 20) {
            EXPECT_TRUE(r.RoomRuns()) << "life " << life << ", frame " << frames;
            r.level.Update(50);
            ++frames;
        }
        ASSERT_FALSE(enemy->m_inUse) << "life " << life << ": its pool took it back";
        EXPECT_EQ(0, r.room->m_activeCount) << "life " << life;
        EXPECT_FALSE(r.RoomRuns()) << "life " << life << ": the room sleeps again";
    }
}

// A restart from a checkpoint resets the rooms, then the player. Whatever held a room before it
// (the room seen, an enemy placed in it, one from a pool, the player standing in it), the room
// sleeps after it and is woken and let sleep again by one hold, never left below zero.
TEST(RoomWake, ARestartFromACheckpointLeavesEveryRoomAsleepAndCountingRight)
{
    enum EHolder { SEEN, PLACED, POOLED, PLAYER };
    struct SCase { const char* what; EHolder holder; bool seen; };
    static const SCase Cases[] = {
        {"the room seen", SEEN, true},
        {"an enemy placed in it", PLACED, false},
        {"an enemy placed in it, seen", PLACED, true},
        {"an enemy from a pool", POOLED, false},
        {"the player standing in it", PLAYER, false},
        {"the player standing in it, seen", PLAYER, true},
    };
    for (const SCase& c : Cases) {
        SRooms r;
        r.AddEnemyPool();
        CGameObject player{1};
        player.m_isPlayer = true;  // as its player component makes it: in no room's list
        r.level.SetPlayer(&player);
        CGameObject placed{51};
        placed.SetZone(r.room);
        r.level.GetZonesManager()->Init();
        CGameObject* holder = nullptr;
        switch (c.holder) {
        case SEEN: break;
        case PLACED: holder = &placed; break;
        case POOLED:
            holder = r.level.GetElementById(kEnemyTemplate);
            ASSERT_NE(nullptr, holder);
            holder->SetZone(r.room);
            break;
        case PLAYER:
            holder = &player;
            player.SetZone(r.room);
            break;
        }
        if (c.seen)
            r.room->ForceVisible();
        if (holder != nullptr)
            holder->KeepCrtZoneActive(true);
        ASSERT_TRUE(r.RoomRuns()) << c.what;

        r.level.RespawnInit();
        EXPECT_EQ(0, r.room->m_activeCount) << c.what;
        EXPECT_EQ(0, r.other->m_activeCount) << c.what;
        EXPECT_FALSE(r.RoomRuns()) << c.what << ": asleep after the restart";

        // The same holder (the level's player, or an enemy back in the room) holds it again.
        CGameObject* again = holder != nullptr ? holder : &placed;
        if (again->m_pool != nullptr && !again->m_inUse) {
            ASSERT_EQ(again, r.level.GetElementById(kEnemyTemplate)) << c.what;
        }
        again->SetZone(r.room);
        r.level.GetZonesManager()->UpdateAddRemoveLists();
        again->KeepCrtZoneActive(true);
        EXPECT_EQ(1, r.room->m_activeCount) << c.what;
        EXPECT_TRUE(r.RoomRuns()) << c.what;
        again->KeepCrtZoneActive(false);
        EXPECT_EQ(0, r.room->m_activeCount) << c.what;
        EXPECT_FALSE(r.RoomRuns()) << c.what;

        r.level.SetPlayer(nullptr);
        player.SetZone(nullptr);
        placed.SetZone(nullptr);
        r.level.GetZonesManager()->UpdateAddRemoveLists();
    }
}

} // namespace
