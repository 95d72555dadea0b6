// A seeded, headless fight: eight soldiers (brain, perception, motion and a body whose attacks
// last 300 ms) around the player, two of them dying on the way. Every frame the tickets hold
// (no ticket is handed out while the active enemies are at the tickets) and two runs give the
// same trace, whatever addresses the objects get.
#include "game/ai/CAIComponent.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "tests/game/ai/AITestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

using vantry::core::vector3df;

namespace {

// A body whose attack is over after 300 ms and which keeps its distance by walking.
class CArenaNPC : public CNPCComponent
{
public:
    using CNPCComponent::CNPCComponent;
    // The brain's side is under test: the body attacks any live target it is given, without
    // states, record or line of fire.
    bool CanAttack(bool) override { return GetCurrentTarget() != nullptr && !GetCurrentTarget()->IsDead(); }
    bool ChooseAttack() override { return GetCurrentTarget() != nullptr; }
    void Attack() override
    {
        CNPCComponent::Attack();
        m_attackLeft = 300;
        ++attacks;
    }
    bool HideFromThreats() override
    {
        // Step sideways while waiting for a ticket, so perception and positions change.
        if (auto* motion = static_cast<CMotionComponent*>(m_owner->m_motion)) {
            if (motion->GetMode() == CMotionComponent::MODE_NONE)
                motion->StartFreeMove(m_owner->GetPosition() + vector3df(float(random(-50, 50)), float(random(-50, 50)), 0));
        }
        return false;
    }
    void Update(int ms) override
    {
        if (GetAction() == ACTION_ATTACK && (m_attackLeft -= ms) <= 0)
            StopAttack();
    }
    int attacks = 0;

private:
    int m_attackLeft = 0;
};

std::string RunArena(int objectsBefore, bool* ticketsHeld)
{
    g_nRandomSeed = 4242;
    // Objects made before the fight move the allocator, so the soldiers' addresses differ
    // between runs.
    std::vector<std::unique_ptr<CGameObject>> padding;
    for (int i = 0; i < objectsBefore; ++i)
        padding.push_back(MakeActor(-1, 0, 0, 0, 0));

    GlobalEventManager bus;
    CLevel level;
    CComponentAIController share;
    share.m_activePercent = 50;
    CAIController ai(&share);  // replaces the level's own as the singleton for this run
    auto player = MakeActor(1, 0, 0, 0, 1);
    player->m_bodyHeight = 180.0f;
    level.SetPlayer(player.get());

    CComponentAwareness senses;
    senses.m_sightDistance = senses.m_alertSightDistance = 2000.0f;
    senses.m_sightAngle = senses.m_alertSightAngle = 360.0f;
    senses.m_hearingDistance = 300.0f;
    senses.m_eyeHeightPercent = 90.0f;
    CComponentAI brainRecord;
    brainRecord.m_goal = 400;

    std::vector<std::unique_ptr<CGameObject>> soldiers;
    std::vector<CArenaNPC*> bodies;
    for (int i = 0; i < 8; ++i) {
        const float angle = float(i) * 45.0f;
        vector3df at(600.0f, 0.0f, 0.0f);
        at.rotateXYBy(angle);
        soldiers.push_back(MakeActor(100 + i, at.X, at.Y, 0, 2, 30.0f));
        CGameObject& o = *soldiers.back();
        o.m_bodyHeight = 180.0f;
        auto* motion = new CMotionComponent(&o);
        o.AddComponent(motion);
        auto* awareness = new CAwarenessComponent(&o);
        o.AddComponent(awareness);
        awareness->SetTemplate(&senses);
        bodies.push_back(new CArenaNPC(&o));
        o.AddComponent(bodies.back());
        auto* brain = new CAIComponent(&o);
        o.AddComponent(brain);
        brain->SetTemplate(&brainRecord);
        for (IComponent* c : o.GetComponents())
            c->Load(nullptr);
        o.Init(nullptr);
        motion->SetSpeed(200.0f);
        o.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
    }

    std::ostringstream trace;
    int previousActive = 0;
    *ticketsHeld = true;
    for (int frame = 0; frame < 200; ++frame) {
        if (frame == 60 || frame == 120) {
            CGameObject& victim = *soldiers[std::size_t(frame / 60)];
            victim.SetDead(true);
            victim.OnEvent(CGameObject::EVENT_DIED, nullptr);
        }
        ai.Update(50);
        for (auto& o : soldiers)
            o->Update(50);
        bus.UpdateEvents(50);
        const int active = ai.GetActiveCount();
        if (active > ai.GetTicketCount() && active > previousActive)
            *ticketsHeld = false;
        previousActive = active;
        trace << frame << ':' << ai.GetTicketCount() << '/' << active;
        for (std::size_t i = 0; i < soldiers.size(); ++i) {
            const auto* brain = static_cast<const CAIComponent*>(soldiers[i]->GetComponent(CAIComponent::TYPE));
            trace << ' ' << brain->GetState() << (ai.IsEnemyActive(soldiers[i].get()) ? '*' : '-')
                  << int(soldiers[i]->GetPosition().X) << ',' << int(soldiers[i]->GetPosition().Y);
        }
        trace << '\n';
    }
    int attacks = 0;
    for (const CArenaNPC* b : bodies)
        attacks += b->attacks;
    trace << "attacks " << attacks << '\n';
    return trace.str();
}

} // namespace

TEST(AIArena, TicketsHoldAndTwoRunsGiveTheSameTrace)
{
    bool heldFirst = false, heldSecond = false;
    const std::string first = RunArena(0, &heldFirst);
    const std::string second = RunArena(37, &heldSecond);
    EXPECT_TRUE(heldFirst);
    EXPECT_TRUE(heldSecond);
    EXPECT_EQ(first, second);
    // They did fight: attacks happened, and several enemies held tickets over the run.
    EXPECT_EQ(std::string::npos, first.find("attacks 0\n"));
    if (std::getenv("OV_AI_TRACE") != nullptr)
        std::printf("%s", first.c_str());
}
