// The laser turret: headings (+y 0, +x 270, -x 90), the short way round through 0, the range
// edge, who it targets, and bolts at waypoints without a target.
#include "engine/scene/CEmptySceneNode.h"
#include "game/ai/CAIController.h"
#include "game/ai/CLaserTurretAIComponent.h"
#include "game/level/CLevel.h"
#include "game/objects/CStatesSetComponent.h"
#include "tests/game/ai/AITestSupport.h"

#include <gtest/gtest.h>

using vantry::core::vector3df;

namespace {

CContainerState TurretState(const char* name, int type)
{
    CContainerState s;
    s.m_name = name;
    s.m_type = type;
    s.m_loop = true;
    return s;
}

// A turret at the origin with an idle (2), attack (9) and death (31) state, range 1000 and a
// turn of 300 degrees a second; its head is a bare node.
struct STurret
{
    explicit STurret(bool friendly = false)
    {
        statesRecord.m_states = {TurretState("Idle", 2), TurretState("Attack", 9), TurretState("Death", 31)};
        states = new CStatesSetComponent(&object);
        states->SetTemplate(&statesRecord);
        object.AddComponent(states);
        states->Load(nullptr);
        record.m_shotRange = 1000;
        record.m_rotationSpeed = 300.0f;
        record.m_friendly = friendly;
        record.m_shotsPerPoint = 2;
        turret = new CLaserTurretAIComponent(&object);
        turret->SetTemplate(&record);
        object.AddComponent(turret);
        turret->Load(nullptr);
        states->Init();
        turret->Init();
        turret->SetNodes(head.get(), nullptr);
    }
    ~STurret() { turret->SetNodes(nullptr, nullptr); }
    CComponentStateSet statesRecord;
    CComponentLaserTurretAI record;
    CGameObject object{90};
    CStatesSetComponent* states = nullptr;
    CLaserTurretAIComponent* turret = nullptr;
    vantry::intrusive_ptr<vantry::scene::CEmptySceneNode> head{new vantry::scene::CEmptySceneNode(1), false};
};

} // namespace

TEST(LaserTurret, HeadingsAndTheShortWayRound)
{
    const struct
    {
        vector3df to;
        float heading;
    } headings[] = {{{0, 100, 0}, 0.0f}, {{100, 0, 0}, 270.0f}, {{-100, 0, 0}, 90.0f}, {{0, -100, 0}, 180.0f}};
    for (const auto& h : headings)
        EXPECT_NEAR(h.heading, CLaserTurretAIComponent::TargetHeading(vector3df(0, 0, 0), h.to), 1e-4f) << h.to.X;
    const struct
    {
        float from, to, step, expected;
    } turns[] = {
        {350.0f, 10.0f, 30.0f, 10.0f},  // through 0, one frame
        {350.0f, 10.0f, 15.0f, 5.0f},   // through 0, not back through 180
        {10.0f, 350.0f, 15.0f, 355.0f},
        {90.0f, 100.0f, 30.0f, 100.0f},
        {0.0f, 180.0f, 30.0f, 30.0f},   // exactly half a turn: the direct way, not across 0
    };
    for (const auto& t : turns)
        EXPECT_NEAR(t.expected, CLaserTurretAIComponent::TurnHeading(t.from, t.to, t.step), 1e-4f) << t.from << "->" << t.to;
}

TEST(LaserTurret, AttacksInsideTheRangeAndRetargetsThePlayer)
{
    CLevel level;
    auto player = MakeActor(1, 0, 1000, 0, 1);
    level.SetPlayer(player.get());
    STurret t;
    const int idle = t.states->GetStateIdx(2), attack = t.states->GetStateIdx(9);
    t.states->SetStateOnSlot(0, idle, 2, false);
    t.turret->Update(50);  // takes the player
    ASSERT_EQ(player.get(), t.turret->GetTarget());
    t.turret->Update(50);  // aimed (heading 0 already): exactly at the range: dropped
    EXPECT_EQ(nullptr, t.turret->GetTarget());
    EXPECT_EQ(idle, t.states->GetCurrentStateIdxOnSlot(0));
    t.turret->Update(50);  // an enemy turret takes the player again
    EXPECT_EQ(player.get(), t.turret->GetTarget());
    player->SetPosition(vector3df(0, 999, 0));
    t.turret->Update(50);
    EXPECT_EQ(attack, t.states->GetCurrentStateIdxOnSlot(0));

    // A bolt key: the bolt leaves for the target (no pool: none launched, the shot counts).
    CStatesSetComponent::SGameEvent key{0, 0};
    t.object.OnEvent(7, &key);
    EXPECT_EQ(1, t.turret->GetShotsLeft());
    EXPECT_NEAR(7000.0f, t.turret->GetLastBoltEnd().getLength(), 1.0f);
}

TEST(LaserTurret, AFriendlyTurretTurnsOnTheClosestEnemy)
{
    CLevel level;
    CAIController* ai = level.GetAIController();
    auto player = MakeActor(1, 0, 100, 0, 1);
    level.SetPlayer(player.get());
    auto far = MakeActor(2, 0, -800, 0, 2);
    auto near = MakeActor(3, 300, 0, 0, 2);
    ai->RegisterEnemy(far.get());
    ai->RegisterEnemy(near.get());
    STurret t(true);
    EXPECT_EQ(1, t.object.m_team);
    t.turret->Update(50);
    EXPECT_EQ(near.get(), t.turret->GetTarget());
    // 300 degrees a second: 15 a frame towards 270 (down through 360).
    t.turret->Update(50);
    EXPECT_NEAR(345.0f, t.turret->GetHeading(), 1e-3f);
}
