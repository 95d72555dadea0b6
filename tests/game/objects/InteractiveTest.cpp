// Usable objects through real Lua: the interactive component (one-shot, reusable and minigame
// objects, the modelled button's touches, the minigame result over the zone's bus, its
// checkpoint block) and spawn points (record 108 typed by hand, the level's start point, the
// enabled flag, the spawn handler).
#include "engine/scene/CEmptySceneNode.h"
#include "game/app/CMemoryStream.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CInteractiveComponent.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/objects/ObjectEvents.h"
#include "game/script/CGameTrophy.h"
#include "game/script/CLuaScriptManager.h"
#include "tests/game/objects/ByteFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Handlers add to counters: enter 1, exit 10, win 100, lose 1000; Count() returns and clears.
const char* const kScript =
    "count = 0\n"
    "function Obj7_OnEnter() count = count + 1 end\n"
    "function Obj7_OnExit() count = count + 10 end\n"
    "function Obj7_OnMinigameWin() count = count + 100 end\n"
    "function Obj7_OnMinigameLose() count = count + 1000 end\n"
    "function Count() local v = count count = 0 return v end\n";

int Count()
{
    return CLuaScriptManager::Singleton->CallFunction("Count", 0, nullptr);
}

struct SMinigameStarts
{
    static int objectId;
    static std::string map;
    static bool Start(int id, const char* m)
    {
        objectId = id;
        map = m;
        return true;
    }
};
int SMinigameStarts::objectId = -1;
std::string SMinigameStarts::map;

struct Interactive : ::testing::Test
{
    Interactive()
    {
        record.m_componentEnabled = true;
        record.m_script = kScript;
        record.m_minigameMap = "boards/b1.txt";
        level.SetPlayer(&player);
        CInteractiveComponent::s_startMinigame = &SMinigameStarts::Start;
        SMinigameStarts::objectId = -1;
    }
    ~Interactive() override { CInteractiveComponent::s_startMinigame = nullptr; }

    // Object 7 in the zone, with a model of three button nodes when `modelled`.
    CInteractiveComponent* Make(bool modelled)
    {
        if (modelled) {
            record.m_buttonNodeName = "button";
            record.m_pressedNodeName = "pressed";
            record.m_usedNodeName = "used";
            auto* root = new vantry::scene::CEmptySceneNode(-1);
            for (const char* name : {"button", "pressed", "used"}) {
                auto* n = new vantry::scene::CEmptySceneNode(-1);
                n->setName(name);
                root->addChild(n);
                n->drop();
            }
            object->SetSceneNode(root);  // the object takes the reference
        }
        auto* c = new CInteractiveComponent(object.get());
        c->SetTemplate(&record);
        object->AddComponent(c);
        EXPECT_TRUE(c->Load(nullptr));
        object->SetZone(&zone);
        c->Init();
        object->UpdateEvents(0);
        zone.UpdateEvents(0);
        return c;
    }

    CLevel level;
    CZone zone{1};
    CGameObject player{1};
    std::unique_ptr<CGameObject> object = std::make_unique<CGameObject>(7);
    CComponentInteractive record;
};

} // namespace

TEST_F(Interactive, OneShotAndReusableObjects)
{
    struct SCase { bool reusable; int secondUse; bool shownAfterUse; };
    static const SCase cases[] = {{false, 0, false}, {true, 1, true}};
    for (const SCase& c : cases) {
        record.m_reusable = c.reusable;
        object = std::make_unique<CGameObject>(7);
        CInteractiveComponent* i = Make(false);
        EXPECT_TRUE(i->IsEnabled());
        i->ShowInteractInterface(true);
        EXPECT_TRUE(level.IsInteractButtonShown()) << c.reusable;
        i->ShowInteractInterface(false);
        object->OnEvent(25, nullptr);  // the player uses it
        EXPECT_EQ(1, Count()) << c.reusable;
        object->OnEvent(26, nullptr);  // and stops using it
        EXPECT_EQ(10, Count()) << c.reusable;
        object->OnEvent(25, nullptr);
        EXPECT_EQ(c.secondUse, Count()) << c.reusable;
        i->ShowInteractInterface(true);
        EXPECT_EQ(c.shownAfterUse, level.IsInteractButtonShown()) << c.reusable;
        EXPECT_EQ(c.reusable, i->IsUsable());
    }
}

// Power-ups the player uses in the level count toward the collector's achievement, earned at
// the end of the level once 28 were taken.
TEST_F(Interactive, TwentyEightPowerUpsTakenEarnTheirAchievementAtTheLevelsEnd)
{
    const int CollectorRow = 7;
    CGameTrophy* const previous = CGameTrophy::Singleton;
    for (int taken : {27, 28}) {
        CGameTrophy trophy;
        trophy.LevelAchievementsSetEnabled(true);
        std::vector<std::unique_ptr<CGameObject>> powerUps;
        for (int i = 0; i < taken; ++i) {
            powerUps.push_back(std::make_unique<CGameObject>(100 + i, CInteractiveComponent::POWER_UP_TEMPLATE));
            auto* c = new CInteractiveComponent(powerUps.back().get());
            c->SetTemplate(&record);
            powerUps.back()->AddComponent(c);
            ASSERT_TRUE(c->Load(nullptr));
            c->Init();
            powerUps.back()->OnEvent(25, nullptr);  // the player uses it
        }
        EXPECT_EQ(taken, trophy.m_nPowerUpTaken);
        trophy.CheckEndLevelTrophy();
        EXPECT_EQ(taken >= 28, trophy.m_achievements[CollectorRow].done != 0) << taken;
    }
    CGameTrophy::Singleton = previous;
}

TEST_F(Interactive, MinigameResultForThisObjectOnly)
{
    record.m_minigame = true;
    CInteractiveComponent* i = Make(false);
    i->Activate();
    EXPECT_EQ(7, SMinigameStarts::objectId);
    EXPECT_EQ("boards/b1.txt", SMinigameStarts::map);
    EXPECT_EQ(1, Count());
    EXPECT_TRUE(i->IsUsable());  // a minigame object stays usable until it is won

    zone.raiseAsync(EvMinigame(true, 8));  // another object's game
    EXPECT_EQ(0, Count());
    zone.raiseAsync(EvMinigame(false, 7));
    EXPECT_EQ(1000, Count());
    EXPECT_TRUE(i->IsMinigameOpen());
    zone.raiseAsync(EvMinigame(true, 7));
    EXPECT_EQ(100, Count());
    EXPECT_FALSE(i->IsMinigameOpen());
    zone.raiseAsync(EvMinigame(true, 7));  // won already: the handler does not run again
    EXPECT_EQ(0, Count());

    // While the player is dead a minigame object does nothing at all.
    SMinigameStarts::objectId = -1;
    player.SetDead(true);
    i->Activate();
    EXPECT_EQ(-1, SMinigameStarts::objectId);
    EXPECT_EQ(0, Count());
}

TEST_F(Interactive, ModelledButtonTakesAPressAndAReleaseOnItself)
{
    CInteractiveComponent* i = Make(true);
    ASSERT_NE(nullptr, i->GetButtonNode());
    ASSERT_NE(nullptr, i->GetPressedNode());
    ASSERT_NE(nullptr, i->GetUsedNode());
    EXPECT_FALSE(i->GetButtonNode()->isVisible());  // hidden until the player stands there
    i->ShowInteractInterface(true);
    EXPECT_TRUE(i->GetButtonNode()->isVisible());
    EXPECT_FALSE(level.IsInteractButtonShown());

    // Pressed on the button, released elsewhere: the button comes back, nothing happens.
    i->ProcessPickedTouch(i->GetButtonNode(), true, 3);
    EXPECT_EQ(3, i->GetTouchId());
    EXPECT_FALSE(i->GetButtonNode()->isVisible());
    EXPECT_TRUE(i->GetPressedNode()->isVisible());
    i->ProcessPickedTouch(i->GetPressedNode(), false, 4);  // another finger's release
    EXPECT_EQ(3, i->GetTouchId());
    i->ProcessPickedTouch(nullptr, false, 3);
    EXPECT_EQ(-1, i->GetTouchId());
    EXPECT_TRUE(i->GetButtonNode()->isVisible());
    EXPECT_EQ(0, Count());

    // A press outside the button does nothing; press and release on it use the object.
    i->ProcessPickedTouch(i->GetUsedNode(), true, 5);
    EXPECT_EQ(-1, i->GetTouchId());
    i->ProcessPickedTouch(i->GetButtonNode(), true, 5);
    i->ProcessPickedTouch(i->GetPressedNode(), false, 5);
    EXPECT_EQ(1, Count());
    EXPECT_TRUE(i->GetUsedNode()->isVisible());
    EXPECT_FALSE(i->GetButtonNode()->isVisible());
    // Used up: no button any more.
    i->ShowInteractInterface(true);
    EXPECT_FALSE(i->GetButtonNode()->isVisible());
}

TEST_F(Interactive, CheckpointKeepsUseAndMinigameFlags)
{
    record.m_minigame = true;
    CInteractiveComponent* i = Make(false);
    zone.raiseAsync(EvMinigame(true, 7));
    CMemoryStream saved(64);
    i->SaveSave(&saved);
    SBytes expected;
    expected.i32(-1).b8(true).b8(false);  // no states-set, usable, minigame won
    ASSERT_EQ(expected.size(), saved.m_position);
    EXPECT_EQ(0, std::memcmp(expected.m_bytes.data(), saved.m_buffer, expected.size()));

    object = std::make_unique<CGameObject>(7);
    CInteractiveComponent* again = Make(false);
    EXPECT_TRUE(again->IsMinigameOpen());
    CMemoryStream in(expected.m_bytes.data(), static_cast<unsigned int>(expected.size()), false);
    again->SaveLoad(&in);
    EXPECT_FALSE(again->IsMinigameOpen());
    EXPECT_TRUE(again->IsUsable());
}

namespace {

// Record 108 typed from its table: base record, three flags, the chunk, six ids.
SBytes SpawnPointRecord(int id, bool levelStart, bool enabled, const std::string& script)
{
    SBytes b;
    b.i32(id).f32(1).f32(2).f32(3).f32(0).f32(0).f32(90).f32(1).f32(1).f32(1).b8(true);
    b.b8(levelStart).b8(false).b8(enabled).str(script);
    b.i32(11).i32(12).i32(13).i32(14).i32(15).i32(2);
    return b;
}

std::unique_ptr<CSpawnPointObject> MakeSpawnPoint(const SBytes& bytes)
{
    auto sp = std::make_unique<CSpawnPointObject>();
    CMemoryStream stream(bytes.m_bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    EXPECT_TRUE(sp->Create(&stream));
    EXPECT_EQ(bytes.size(), stream.m_position);
    return sp;
}

} // namespace

TEST(SpawnPoints, RecordStartPointEnabledFlagAndHandler)
{
    CSpawnPointObject::startPointSet = true;
    CLevel level;  // a new level chooses its own start point
    EXPECT_FALSE(CSpawnPointObject::startPointSet);
    CZone zone(1);
    auto first = MakeSpawnPoint(SpawnPointRecord(
        40, false, false, "spawned = 0 function Obj40_Default() spawned = spawned + 1 end "
                          "function Spawned() return spawned end"));
    auto second = MakeSpawnPoint(SpawnPointRecord(41, true, true, ""));
    EXPECT_EQ(40, first->GetID());
    EXPECT_EQ(108, first->GetTemplateID());
    EXPECT_EQ(vantry::core::vector3df(1, 2, 3), first->GetPosition());
    EXPECT_FALSE(first->IsLevelStartPoint());
    EXPECT_TRUE(second->IsLevelStartPoint());
    EXPECT_EQ(11, first->GetCarID());
    EXPECT_EQ(12, first->GetCarWPID());
    EXPECT_EQ(13, first->GetMachineGunID());
    EXPECT_EQ(14, first->GetBikeID());
    EXPECT_EQ(15, first->GetMechID());
    EXPECT_EQ(2, first->GetTeamID());

    // Through the base class, as the zone initialises its objects.
    static_cast<CGameObject*>(first.get())->Init(&zone);
    second->Init(&zone);
    EXPECT_TRUE(first->IsStartPoint());
    EXPECT_FALSE(second->IsStartPoint());
    EXPECT_EQ(40, level.GetStartSpawnPointId());
    EXPECT_EQ(40, level.GetCurrentSpawnPointId());
    EXPECT_FALSE(first->IsEnabled());
    EXPECT_TRUE(second->IsEnabled());
    first->ReInit(&zone);
    EXPECT_FALSE(first->IsEnabled());

    first->SpawnedHere();
    second->SpawnedHere();  // no handler: nothing runs
    EXPECT_EQ(1, CLuaScriptManager::Singleton->CallFunction("Spawned", 0, nullptr));
}

TEST(SpawnPoints, ShortRecordIsRefused)
{
    CLevel level;
    SBytes b = SpawnPointRecord(40, false, true, "x = 1");
    b.m_bytes.resize(b.size() - 3);
    CSpawnPointObject sp;
    CMemoryStream stream(b.m_bytes.data(), static_cast<unsigned int>(b.size()), false);
    EXPECT_FALSE(sp.Create(&stream));
}
