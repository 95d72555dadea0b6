// The brain: tickets passing between enemies, attacks without tickets on other teams,
// hurts by team-mates, death and activation, and the idle search around the last sighting.
#include "game/ai/CAIComponent.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAIGroup.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/app/GameUtils.h"
#include "game/level/CLevel.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "tests/game/ai/AITestSupport.h"

#include <gtest/gtest.h>

using vantry::core::vector3df;

namespace {

// The body as the brain sees it, with the searches it was asked for.
class CRecordingNPC : public CNPCComponent
{
public:
    using CNPCComponent::CNPCComponent;
    void SearchTarget(const vector3df& point, CZone*) override { searches.push_back(point); }
    // The brain's side is under test: the body attacks any live target it is given, without
    // states, record or line of fire.
    bool CanAttack(bool) override { return GetCurrentTarget() != nullptr && !GetCurrentTarget()->IsDead(); }
    bool ChooseAttack() override { return GetCurrentTarget() != nullptr; }
    // A stopped attack returns to rest, and waiting for a ticket neither hides nor crouches.
    void StopAttack() override { SetAction(ACTION_NONE); }
    bool HideFromThreats() override { return false; }
    std::vector<vector3df> searches;
};

struct SSoldier
{
    SSoldier(int id, float x, int team, const CComponentAwareness* senses, int interval, bool withHealth = false)
    {
        object = MakeActor(id, x, 0, 0, team);
        if (withHealth) {
            auto* health = new CHealthComponent(object.get());
            health->SetMaxHealth(100.0f);
            health->ResetComponent();
            object->AddComponent(health);
        }
        awareness = new CAwarenessComponent(object.get());
        object->AddComponent(awareness);
        awareness->SetTemplate(senses);
        awareness->Load(nullptr);
        npc = new CRecordingNPC(object.get());
        object->AddComponent(npc);
        brain = new CAIComponent(object.get());
        object->AddComponent(brain);
        brain->Load(nullptr);
        brain->MutableRecord()->m_goal = interval;
        awareness->Init();
        brain->Init();
    }
    void Update(int ms)
    {
        awareness->Update(ms);
        brain->Update(ms);
    }
    std::unique_ptr<CGameObject> object;
    CAwarenessComponent* awareness = nullptr;
    CRecordingNPC* npc = nullptr;
    CAIComponent* brain = nullptr;
};

CComponentAwareness BlindSenses()
{
    return CComponentAwareness();
}

} // namespace

TEST(AIBrain, OneTicketPassesFromEnemyToEnemy)
{
    CLevel level;
    auto player = MakeActor(1, 0, 500, 0, 1);
    level.SetPlayer(player.get());
    CAIController* ai = level.GetAIController();
    const CComponentAwareness senses = BlindSenses();
    SSoldier a(10, 0, 2, &senses, 1000), b(11, 100, 2, &senses, 1000);
    ai->RegisterEnemy(a.object.get());
    ai->RegisterEnemy(b.object.get());
    ASSERT_EQ(1, ai->GetTicketCount());
    a.npc->SetPrimaryTarget(player.get());
    b.npc->SetPrimaryTarget(player.get());

    a.Update(50);
    b.Update(50);  // both chose the player, due at once
    EXPECT_EQ(CAIComponent::STATE_ATTACK, a.brain->GetState());
    a.Update(50);
    b.Update(50);
    EXPECT_TRUE(ai->IsEnemyActive(a.object.get()));
    EXPECT_EQ(CNPCComponent::ACTION_ATTACK, a.npc->GetAction());
    EXPECT_FALSE(ai->IsEnemyActive(b.object.get()));  // due, but every ticket is taken: hides
    EXPECT_EQ(CNPCComponent::ACTION_NONE, b.npc->GetAction());

    for (int i = 0; i < 5; ++i) {
        a.Update(50);
        b.Update(50);
        EXPECT_TRUE(ai->IsEnemyActive(a.object.get())) << i;  // kept while the attack runs
        EXPECT_LE(ai->GetActiveCount(), ai->GetTicketCount());
    }
    a.npc->StopAttack();  // the attack action ended
    a.Update(50);
    EXPECT_FALSE(ai->IsEnemyActive(a.object.get()));
    EXPECT_EQ(1000 - 50, a.brain->GetAttackTimer());
    b.Update(50);
    EXPECT_TRUE(ai->IsEnemyActive(b.object.get()));
    EXPECT_EQ(CNPCComponent::ACTION_ATTACK, b.npc->GetAction());
    EXPECT_EQ(1, ai->GetActiveCount());
}

TEST(AIBrain, TargetsOffThePlayersTeamNeedNoTicket)
{
    CLevel level;
    CAIController* ai = level.GetAIController();
    const CComponentAwareness senses = BlindSenses();
    SSoldier holder(10, 0, 2, &senses, 1000), alien(11, 100, 2, &senses, 1000);
    auto oldAlien = MakeActor(12, 300, 0, 0, 3);
    auto player = MakeActor(1, 0, 500, 0, 1);
    ai->RegisterEnemy(holder.object.get());
    ai->RegisterEnemy(alien.object.get());
    ai->SetEnemyActive(holder.object.get());  // the only ticket is held
    alien.npc->SetPrimaryTarget(oldAlien.get());
    alien.Update(50);
    alien.Update(50);
    EXPECT_EQ(CNPCComponent::ACTION_ATTACK, alien.npc->GetAction());
    EXPECT_FALSE(ai->IsEnemyActive(alien.object.get()));
    (void)player;
}

TEST(AIBrain, HurtByATeamMateStopsTheShooterAndStillScoresIt)
{
    CLevel level;
    auto player = MakeActor(1, 0, 500, 0, 1);
    level.SetPlayer(player.get());
    CAIController* ai = level.GetAIController();
    const CComponentAwareness senses = BlindSenses();
    SSoldier victim(10, 0, 2, &senses, 1000, true), shooter(11, 100, 2, &senses, 1000);
    ai->RegisterEnemy(victim.object.get());
    ai->RegisterEnemy(shooter.object.get());
    shooter.npc->SetPrimaryTarget(player.get());
    shooter.Update(50);
    shooter.Update(50);
    ASSERT_EQ(CNPCComponent::ACTION_ATTACK, shooter.npc->GetAction());
    ASSERT_TRUE(ai->IsEnemyActive(shooter.object.get()));

    // The shot reaches the brain as the health component's hurt, with its damage record.
    CDamage shot;
    shot.m_amount = 10.0f;
    shot.m_type = DAMAGE_SHOT;
    shot.m_attacker = shooter.object.get();
    victim.object->ReceiveDamage(shot, false);
    EXPECT_EQ(CNPCComponent::ACTION_NONE, shooter.npc->GetAction());
    EXPECT_FALSE(ai->IsEnemyActive(shooter.object.get()));
    const CAwarenessComponent::CTarget* entry = victim.awareness->GetTarget(shooter.object.get());
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(1.0f, entry->score);
    EXPECT_NE(0u, entry->flags & CAwarenessComponent::TARGET_AWARE);
    EXPECT_EQ(CAIComponent::STATE_SELECT_TARGET, victim.brain->GetState());

    // A hit of nothing wakes an idle brain but scores nobody.
    SSoldier calm(12, 200, 2, &senses, 1000, true);
    CDamage graze;
    graze.m_attacker = player.get();
    calm.object->ReceiveDamage(graze, false);
    EXPECT_EQ(CAIComponent::STATE_SELECT_TARGET, calm.brain->GetState());
    ASSERT_NE(nullptr, calm.awareness->GetTarget(player.get()));  // listed from the start
    EXPECT_EQ(0.0f, calm.awareness->GetTarget(player.get())->score);
}

TEST(AIBrain, ActivationRegistersAndDeathUnregistersWithTheTicket)
{
    CLevel level;
    auto player = MakeActor(1, 0, 500, 0, 1);
    level.SetPlayer(player.get());
    CAIController* ai = level.GetAIController();
    const CComponentAwareness senses = BlindSenses();
    SSoldier s(10, 0, 2, &senses, 1000);
    s.object->OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
    EXPECT_TRUE(ai->IsEnemyRegistered(s.object.get()));
    ai->SetEnemyActive(s.object.get());
    s.object->OnEvent(CGameObject::EVENT_DIED, nullptr);
    EXPECT_FALSE(ai->IsEnemyRegistered(s.object.get()));
    EXPECT_FALSE(ai->IsEnemyActive(s.object.get()));
    EXPECT_EQ(CAIComponent::STATE_DEAD, s.brain->GetState());

    SSoldier hidden(11, 0, 2, &senses, 1000);
    hidden.object->SetVisible(false);
    hidden.object->OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
    EXPECT_FALSE(ai->IsEnemyRegistered(hidden.object.get()));
}

TEST(AIBrain, IdleSquadMembersSearchAroundTheLastSighting)
{
    CLevel level;
    CAIController* ai = level.GetAIController();
    const CComponentAwareness senses = BlindSenses();
    SSoldier s(10, 0, 2, &senses, 1000);
    CAIGroup* squad = ai->CreateGroup(1, false, true);
    s.npc->SetGroup(squad);
    s.Update(50);
    EXPECT_TRUE(s.npc->searches.empty());  // nobody has seen a target yet

    auto reporter = MakeActor(20, 0, 0, 0);
    const vector3df last(1000, 2000, 0);
    ai->RegisterLastPositionOfTarget(last, reporter.get(), nullptr);
    g_nRandomSeed = 77;
    for (int i = 0; i < 50; ++i)
        s.Update(50);
    ASSERT_EQ(50u, s.npc->searches.size());
    for (const vector3df& p : s.npc->searches) {
        const float d = p.getDistanceFrom(last);
        EXPECT_GE(d, 99.99f);
        EXPECT_LT(d, 299.01f);
        EXPECT_EQ(0.0f, p.Z);
    }
}

TEST(AIBrain, AlertsWakeAnIdleBrainAndTurnItTowardsTheSource)
{
    CLevel level;
    auto player = MakeActor(1, 0, 500, 0, 1);
    level.SetPlayer(player.get());
    const CComponentAwareness senses = BlindSenses();
    SSoldier s(10, 0, 2, &senses, 1000);
    auto* motion = new CMotionComponent(s.object.get());
    s.object->AddComponent(motion);
    SAwarenessAlert alert;
    alert.position = vector3df(100, 0, 0);
    alert.source = player.get();
    s.object->OnEvent(CAwarenessComponent::EVENT_ALERT, &alert);
    EXPECT_EQ(CAIComponent::STATE_SELECT_TARGET, s.brain->GetState());
    EXPECT_NEAR(-90.0f, s.object->GetRotation().Z, 1e-4f);  // faces +x

    // A brain on patrol listens too; one with another goal does not.
    SSoldier busy(11, 0, 2, &senses, 1000);
    busy.npc->SetGoalKind(1024);
    busy.object->OnEvent(CAwarenessComponent::EVENT_ALERT, &alert);
    EXPECT_EQ(CAIComponent::STATE_IDLE, busy.brain->GetState());
    busy.npc->SetGoalKind(CNPCComponent::GOAL_PATROL);
    busy.object->OnEvent(CAwarenessComponent::EVENT_ALERT, &alert);
    EXPECT_EQ(CAIComponent::STATE_SELECT_TARGET, busy.brain->GetState());

    // A hurt without a damage record the AI can read still wakes an idle brain.
    SSoldier hit(12, 0, 2, &senses, 1000);
    hit.object->OnEvent(9, nullptr);
    EXPECT_EQ(CAIComponent::STATE_SELECT_TARGET, hit.brain->GetState());
}

// An alert on its round sends a patrolling NPC to choose a target; the choice breaks the patrol
// off, whether it finds a foe or nobody.
TEST(AIBrain, ChoosingATargetEndsAPatrolWhetherAFoeIsFoundOrNot)
{
    for (bool foeSeen : {true, false}) {
        CLevel level;
        const CComponentAwareness senses = BlindSenses();
        SSoldier s(10, 0, 2, &senses, 1000);
        s.npc->SetPreferredRange(1000.0f);
        auto foe = MakeActor(20, 200, 0, 0, 3);
        level.GetAIController()->RegisterEnemy(foe.get());
        if (foeSeen) {
            CAwarenessComponent::CTarget* entry = s.awareness->AddTarget(foe.get());
            ASSERT_NE(nullptr, entry);
            entry->flags |= CAwarenessComponent::TARGET_SEEN;
        }
        s.npc->SetGoalKind(CNPCComponent::GOAL_PATROL);
        SAwarenessAlert alert;
        alert.position = vector3df(100, 0, 0);
        s.object->OnEvent(CAwarenessComponent::EVENT_ALERT, &alert);
        ASSERT_EQ(CAIComponent::STATE_SELECT_TARGET, s.brain->GetState()) << foeSeen;
        s.brain->Update(50);
        EXPECT_EQ(foeSeen ? foe.get() : nullptr, s.npc->GetCurrentTarget()) << foeSeen;
        EXPECT_EQ(foeSeen ? CAIComponent::STATE_ATTACK : CAIComponent::STATE_IDLE, s.brain->GetState()) << foeSeen;
        EXPECT_EQ(CNPCComponent::GOAL_NONE, s.npc->GetGoalKind()) << foeSeen;
    }
}

TEST(AIBrain, TargetChoiceWeighsScoresDistancesAndTheSquadTarget)
{
    CLevel level;
    auto player = MakeActor(1, 0, 5000, 0, 1);
    level.SetPlayer(player.get());
    CAIController* ai = level.GetAIController();
    const CComponentAwareness senses = BlindSenses();
    SSoldier s(10, 0, 2, &senses, 1000);
    s.npc->SetPreferredRange(1000.0f);
    auto nearFoe = MakeActor(20, 200, 0, 0, 3);
    auto farFoe = MakeActor(21, 900, 0, 0, 3);
    ai->RegisterEnemy(nearFoe.get());
    ai->RegisterEnemy(farFoe.get());
    CAwarenessComponent::CTarget* nearEntry = s.awareness->AddTarget(nearFoe.get());
    CAwarenessComponent::CTarget* farEntry = s.awareness->AddTarget(farFoe.get());
    ASSERT_NE(nullptr, nearEntry);
    ASSERT_NE(nullptr, farEntry);
    nearEntry->flags |= CAwarenessComponent::TARGET_HEARD;
    farEntry->flags |= CAwarenessComponent::TARGET_SEEN;

    // Low scores: the nearer one within the preferred range.
    s.brain->StartSelectTarget();
    s.brain->UpdateSelectTarget(50);
    EXPECT_EQ(nearFoe.get(), s.npc->GetCurrentTarget());
    EXPECT_EQ(CAIComponent::STATE_ATTACK, s.brain->GetState());
    EXPECT_EQ(-1, s.brain->GetAttackTimer());  // a new target: due at once

    // A score of 0.75 or more wins whatever the distance.
    farEntry->score = 0.8f;
    s.brain->UpdateSelectTarget(50);
    EXPECT_EQ(farFoe.get(), s.npc->GetCurrentTarget());

    // A squad target wins over perceived objects beyond half the preferred range.
    farEntry->score = 0.0f;
    nearFoe->SetPosition(vector3df(600, 0, 0));
    CAIGroup* squad = ai->CreateGroup(2, false, false);
    squad->AddMember(s.object.get());
    s.npc->SetGroup(squad);
    auto objective = MakeActor(30, 0, 3000, 0, 1);
    squad->SetObjective_KillTarget(objective.get());
    s.brain->UpdateSelectTarget(50);
    EXPECT_EQ(objective.get(), s.npc->GetCurrentTarget());

    // Nobody perceived and no squad target: back to idle with no target.
    objective->SetDead(true);
    nearEntry->flags = farEntry->flags = 0;
    s.brain->UpdateSelectTarget(50);
    EXPECT_EQ(nullptr, s.npc->GetCurrentTarget());
    EXPECT_EQ(CAIComponent::STATE_IDLE, s.brain->GetState());
}
