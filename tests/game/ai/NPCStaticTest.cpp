// The static NPC: headings and the turn across 180, staying idle on a target only heard, the
// shell's sweep that pushes what stands in its way and spares what stands aside, and the
// sweep box that only grows.
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CNPCStaticComponent.h"
#include "game/level/CLevel.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "tests/game/ai/AITestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using vantry::core::vector3df;

namespace {

CContainerState StaticState(const char* name, int type)
{
    CContainerState s;
    s.m_name = name;
    s.m_type = type;
    s.m_loop = true;
    return s;
}

// A static NPC at the origin facing +y, hearing 300 and seeing 1000 in a cone of 90.
struct SStatic
{
    SStatic()
    {
        statesRecord.m_states = {StaticState("Idle", 2), StaticState("Attack", 9), StaticState("Close", 12),
                                 StaticState("Opening", 5), StaticState("Death", 31)};
        states = new CStatesSetComponent(&object);
        states->SetTemplate(&statesRecord);
        object.AddComponent(states);
        states->Load(nullptr);
        senses.m_sightAngle = senses.m_alertSightAngle = 90.0f;
        senses.m_sightDistance = senses.m_alertSightDistance = 1000.0f;
        senses.m_hearingDistance = 300.0f;
        awareness = new CAwarenessComponent(&object);
        awareness->SetTemplate(&senses);
        object.AddComponent(awareness);
        awareness->Load(nullptr);
        record.m_contactDamage = 30.0f;
        npc = new CNPCStaticComponent(&object);
        npc->SetTemplate(&record);
        object.AddComponent(npc);
        npc->Load(nullptr);
        states->Init();
        awareness->Init();
        npc->Init();
    }
    CComponentStateSet statesRecord;
    CComponentAwareness senses;
    CComponentNPCStatic record;
    CGameObject object{95};
    CStatesSetComponent* states = nullptr;
    CAwarenessComponent* awareness = nullptr;
    CNPCStaticComponent* npc = nullptr;
};

// -180 and 180 are one heading.
float StaticSameHalfTurn(float a)
{
    return a == -180.0f ? 180.0f : a;
}

} // namespace

TEST(NPCStatic, HeadingsAndTheTurnAcross180)
{
    const struct
    {
        float dx, dy, heading;
    } headings[] = {{0, 1, 0.0f}, {-1, 0, 90.0f}, {1, 0, -90.0f}, {0, -1, 180.0f}};
    for (const auto& h : headings)
        EXPECT_NEAR(h.heading, StaticSameHalfTurn(CNPCStaticComponent::HeadingOf(h.dx, h.dy)), 1e-4f) << h.dx << "," << h.dy;
    const struct
    {
        float from, to, step, expected;
    } turns[] = {
        {170.0f, -170.0f, 30.0f, -170.0f},  // 20 degrees through 180
        {170.0f, -170.0f, 10.0f, 180.0f},   // half way: at 180, not back through 0
        {-170.0f, 170.0f, 5.0f, -175.0f},
        {0.0f, 90.0f, 25.0f, 25.0f},
    };
    for (const auto& t : turns)
        EXPECT_NEAR(t.expected, StaticSameHalfTurn(CNPCStaticComponent::TurnHeading(t.from, t.to, t.step)), 1e-4f)
            << t.from << "->" << t.to << " by " << t.step;
}

TEST(NPCStatic, HeardButNotSeenItStaysIdleAndDoesNotTurn)
{
    CLevel level;
    auto player = MakeActor(1, 200, -100, 0, 1);  // behind and to the side, within hearing
    level.SetPlayer(player.get());
    SStatic s;
    const int idle = s.states->GetStateIdx(2);
    s.states->SetStateOnSlot(0, idle, 2, false);
    s.awareness->Update(50);
    ASSERT_TRUE(s.awareness->IsHeard());
    ASSERT_FALSE(s.awareness->IsSeen());
    const float before = s.npc->GetHeading();
    s.npc->Update(50);
    EXPECT_EQ(idle, s.states->GetCurrentStateIdxOnSlot(0));
    EXPECT_EQ(before, s.npc->GetHeading());
    // Seen ahead: the attack, and a turn towards it at 500 degrees a second.
    player->SetPosition(vector3df(-300, 500, 0));
    s.awareness->Update(50);
    ASSERT_TRUE(s.awareness->IsSeen());
    s.npc->Update(20);
    EXPECT_EQ(s.states->GetStateIdx(9), s.states->GetCurrentStateIdxOnSlot(0));
    EXPECT_NEAR(10.0f, s.npc->GetHeading(), 1e-3f);
}

TEST(NPCStatic, TheSweepPushesWhatIsAheadAndSparesWhatIsAside)
{
    CLevel level;
    SStatic s;
    // The rear node moved 40 units along +x; the sweep box covers the space before it.
    s.npc->SetRearPositions(vector3df(0, 0, 0), vector3df(40, 0, 0));
    s.npc->GrowSweepBox(vantry::core::aabbox3df(-50, -200, 0, 300, 200, 200));
    const struct
    {
        const char* what;
        vector3df at;
        bool moved;
    } objects[] = {
        {"straight ahead (dot 1)", {140, 0, 0}, true},
        {"at 45 degrees (dot 0.71)", {140, 100, 0}, false},
        {"behind the node (dot -1)", {-30, 0, 0}, true},
        {"outside the sweep box", {1000, 0, 0}, false},
    };
    for (const auto& o : objects) {
        auto object = MakeActor(50, o.at.X, o.at.Y, o.at.Z, 1, 20.0f);
        object->m_bodyHeight = 100.0f;
        object->ResetOldPosition();
        auto* health = new CHealthComponent(object.get());
        health->SetMaxHealth(100.0f);
        health->ResetComponent();
        object->AddComponent(health);
        EXPECT_FALSE(s.npc->TestObjectHit(object.get())) << o.what;  // pushed or spared: no hit
        EXPECT_EQ(o.moved, !(object->GetPosition() == o.at)) << o.what;
        if (o.moved) {
            EXPECT_NEAR(o.at.X + 40.0f, object->GetPosition().X, 1.0f) << o.what;
        }
        EXPECT_FLOAT_EQ(100.0f, health->GetHealth()) << o.what;
    }
    // The box only grows.
    s.npc->GrowSweepBox(vantry::core::aabbox3df(0, 0, 0, 1, 1, 1));
    EXPECT_FLOAT_EQ(-200.0f, s.npc->GetSweepBox().MinEdge.Y);
    EXPECT_FLOAT_EQ(300.0f, s.npc->GetSweepBox().MaxEdge.X);
}
