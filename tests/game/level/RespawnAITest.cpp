// A respawn starts the AI over: what the enemies of the life before held in the AI controller
// (a grenade in flight, the melee slot, the turrets, the single-melee rule of a player who died
// in a mounted gun) is given back, and a squad stops counting the enemies that the respawn took
// away, so that an objective of the squad reaches no enemy that is not back in play.
#include "game/ai/CAIController.h"
#include "game/ai/CAIGroup.h"
#include "game/ai/CGroupComponent.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(RespawnAI, TheRespawnGivesBackWhatTheEnemiesHeldAndTheSquadStopsCountingThem)
{
    CLevel level;
    CAIController* ai = level.GetAIController();
    ASSERT_NE(nullptr, ai);
    CZone* room = level.GetZonesManager()->AddZone(std::make_unique<CZone>(1));
    CGameObject enemy{51}, turret{52}, grenade{53}, objectiveTarget{54};
    auto* squad = new CGroupComponent(&enemy);
    enemy.AddComponent(squad);
    squad->SetGroup(7);
    squad->ReInit();
    CAIGroup* group = ai->GetGroupById(7);
    ASSERT_NE(nullptr, group);
    enemy.SetZone(room);
    level.GetZonesManager()->Init();

    // The life before: the enemy fights (registered, active in its squad, in melee), its
    // grenade flies, a turret shoots, and the player sits in a mounted gun.
    ai->RegisterEnemy(&enemy);
    ai->SetMeleeEnemy(&enemy);
    ai->SetGrenadeActive(&grenade);
    ai->RegisterTurret(&turret);
    ai->SetSingleMeleeRule(false);
    ASSERT_EQ(1u, group->GetMembers().size());
    ASSERT_NE(0u, group->GetMembers()[0].flags & CAIGroup::MEMBER_ACTIVE);

    level.RespawnInit();

    EXPECT_FALSE(ai->IsGrenadeActive()) << "the next enemy may throw again";
    EXPECT_FALSE(ai->IsMeleeEnemy()) << "the melee slot is free";
    EXPECT_EQ(0, ai->GetTurretCount());
    EXPECT_TRUE(ai->GetSingleMeleeRule()) << "the player starts on foot";
    EXPECT_FALSE(ai->IsEnemyRegistered(&enemy)) << "its room sleeps until it is seen";
    ASSERT_EQ(1u, group->GetMembers().size()) << "the squad keeps its member";
    EXPECT_EQ(0u, group->GetMembers()[0].flags & CAIGroup::MEMBER_ACTIVE) << "but does not count it";
    EXPECT_FALSE(group->IsActive());

    // Back in play, the enemy counts again.
    ai->RegisterEnemy(&enemy);
    EXPECT_NE(0u, group->GetMembers()[0].flags & CAIGroup::MEMBER_ACTIVE);
    ai->UnregisterEnemy(&enemy);
    enemy.SetZone(nullptr);
    level.GetZonesManager()->UpdateAddRemoveLists();
}

} // namespace
