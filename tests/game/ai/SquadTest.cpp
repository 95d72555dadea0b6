// Squads: members, the kill-target objective, the player handed to the nearest member, and the
// group component that joins them.
#include "game/ai/CAIController.h"
#include "game/ai/CAIGroup.h"
#include "game/ai/CGroupComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/level/CLevel.h"
#include "tests/game/ai/AITestSupport.h"

#include <gtest/gtest.h>

using vantry::core::vector3df;

namespace {

// Squad 4 with three active members on the x axis and the player at the origin. The positions are
// out of order on purpose: index 1 (x 100) is the nearest, then 2 (x 200), then 0 (x 300), so
// picking the first or last member would fail the tests.
struct SSquadFixture
{
    SSquadFixture()
    {
        player = MakeActor(1, 0, 0, 0, 1);
        level.SetPlayer(player.get());
        group = level.GetAIController()->CreateGroup(4, true, false);
        const float xs[] = {300.0f, 100.0f, 200.0f};
        for (int i = 0; i < 3; ++i) {
            members.push_back(MakeActor(10 + i, xs[i], 0, 0, 2));
            npcs.push_back(new CNPCComponent(members.back().get()));
            members.back()->AddComponent(npcs.back());
            recorders.push_back(new CEventRecorder(100, members.back().get()));
            members.back()->AddComponent(recorders.back());
            members.back()->AddListener(recorders.back());
            group->AddMember(members.back().get());
            // Adding a member does not activate it, and inactive members are not told about
            // objectives, so without this call the recorders would stay at zero.
            group->Activate(members.back().get());
        }
        target = MakeActor(50, 1000, 0, 0, 1);
    }

    CLevel level;
    std::unique_ptr<CGameObject> player;
    std::unique_ptr<CGameObject> target;
    CAIGroup* group = nullptr;
    std::vector<std::unique_ptr<CGameObject>> members;
    std::vector<CNPCComponent*> npcs;
    std::vector<CEventRecorder*> recorders;
};

} // namespace

TEST(AIGroup, HandsThePlayerToTheNearestMemberOnlyWhileNoneHasIt)
{
    SSquadFixture f;
    f.level.GetAIController()->Update(50);  // no objective yet: nothing
    EXPECT_EQ(nullptr, f.npcs[1]->GetPrimaryTarget());

    // The objective names another actor, but it is what makes the squad start handing out the
    // player.
    f.group->SetObjective_KillTarget(f.target.get(), 0);
    for (CEventRecorder* r : f.recorders)
        EXPECT_EQ(1, r->Count(CAIGroup::EVENT_OBJECTIVE_CHANGED));
    f.level.GetAIController()->Update(50);
    EXPECT_EQ(nullptr, f.npcs[0]->GetPrimaryTarget());
    EXPECT_EQ(f.player.get(), f.npcs[1]->GetPrimaryTarget());  // x 100: the nearest
    EXPECT_EQ(nullptr, f.npcs[2]->GetPrimaryTarget());

    // While one member holds the player nobody else gets it, even if nearer now.
    f.members[2]->SetPosition(vector3df(10, 0, 0));
    // Member 2 now stands 10 units from the player against 100 for member 1, which still holds it.
    f.level.GetAIController()->Update(50);
    EXPECT_EQ(nullptr, f.npcs[2]->GetPrimaryTarget());

    // The player's team never receives the player; the dead neither.
    f.npcs[1]->SetPrimaryTarget(nullptr);
    // Both nearer members are ruled out, x 10 by its team and x 100 by its death, so the player
    // goes to member 0 at x 300.
    f.members[2]->m_team = 1;
    f.members[1]->SetDead(true);
    f.level.GetAIController()->Update(50);
    EXPECT_EQ(f.player.get(), f.npcs[0]->GetPrimaryTarget());
    EXPECT_EQ(nullptr, f.npcs[2]->GetPrimaryTarget());
}

TEST(AIGroup, ObjectiveEndsWhenItsTargetsAreDead)
{
    SSquadFixture f;
    auto near = MakeActor(51, 150, 0, 0, 1);
    f.group->SetObjective_KillTarget(f.target.get(), 0);
    // A second call adds a target and keeps the first, which is why the squad can fall back to it
    // below.
    f.group->SetObjective_KillTarget(near.get(), 0);
    // From member 1 at x 100 this target is 50 units away, the other 900.
    EXPECT_EQ(near.get(), f.group->RequestTarget(f.members[1].get()));
    // Asking for a target also marks the member as having one; the active flag from the fixture is
    // kept.
    EXPECT_EQ(CAIGroup::MEMBER_ACTIVE | CAIGroup::MEMBER_HAS_TARGET, f.group->GetMembers()[1].flags);
    near->SetDead(true);
    EXPECT_EQ(f.target.get(), f.group->RequestTarget(f.members[1].get()));
    f.target->SetDead(true);
    // The death of the last target does not end the objective by itself; the controller's next
    // update does.
    EXPECT_TRUE(f.group->HasObjective());
    f.level.GetAIController()->Update(50);
    EXPECT_FALSE(f.group->HasObjective());
    EXPECT_EQ(nullptr, f.group->RequestTarget(f.members[1].get()));
}

TEST(AIGroup, ActivityFollowsTheMembersAndOnlyActiveMembersHearTheObjective)
{
    CAIGroup group(1, false, true);
    auto a = MakeActor(1, 0, 0, 0);
    auto b = MakeActor(2, 0, 0, 0);
    auto stranger = MakeActor(3, 0, 0, 0);
    auto* heard = new CEventRecorder(100, b.get());
    b->AddComponent(heard);
    b->AddListener(heard);
    group.AddMember(a.get());
    group.AddMember(b.get());
    EXPECT_FALSE(group.IsActive());
    group.Activate(stranger.get());  // not a member, still marks the squad
    EXPECT_TRUE(group.IsActive());
    group.Activate(a.get());
    group.Deactivate(a.get());
    // The mark left by the stranger does not outlast this: deactivating a member works out the
    // squad's activity again from its members, and none is active now.
    EXPECT_FALSE(group.IsActive());
    group.SetObjective_KillTarget(stranger.get());
    EXPECT_EQ(0, heard->Count(CAIGroup::EVENT_OBJECTIVE_CHANGED));  // b is not active
    group.RemoveMember(a.get());
    // An assert, because the next line reads the first member.
    ASSERT_EQ(1u, group.GetMembers().size());
    EXPECT_EQ(b.get(), group.GetMembers()[0].object);
}

TEST(GroupComponent, JoinsOneSquadPerIdAndSetGroupChangesOnlyItsOwnRecord)
{
    // Declared before the objects, so it outlives their group components.
    CAIController ai(nullptr);
    CComponentEnemyGroup shared;
    shared.m_groupId = 5;
    shared.m_assignPlayerTarget = true;
    shared.m_canSearchTarget = false;
    // Same id 5 with both settings reversed, so the squad shows whose record it was made from.
    CComponentEnemyGroup otherSettings = shared;
    otherSettings.m_assignPlayerTarget = false;
    otherSettings.m_canSearchTarget = true;

    CGameObject a(1), b(2), c(3);
    // Stops after Load, so each test step chooses when an object joins. The order of the Init
    // calls matters: the first one creates the squad and fixes its settings.
    auto make = [](CGameObject& o, const CComponentEnemyGroup* record) {
        auto* g = new CGroupComponent(&o);
        o.AddComponent(g);
        g->SetTemplate(record);
        g->Load(nullptr);
        return g;
    };
    CGroupComponent* ga = make(a, &shared);
    CGroupComponent* gb = make(b, &otherSettings);
    CGroupComponent* gc = make(c, &shared);
    ga->Init();
    gb->Init();
    ASSERT_EQ(1, ai.GetGroupCount());
    CAIGroup* squad = ai.GetGroupById(5);
    EXPECT_EQ(squad, ga->GetGroup());
    EXPECT_EQ(squad, gb->GetGroup());
    EXPECT_TRUE(squad->GivesTargetToNearest());  // the first object's settings
    EXPECT_FALSE(squad->CanSearchTarget());
    EXPECT_EQ(squad, CAIGroup::GetGroupOf(&a));

    // Registering a member activates it in its squad.
    ai.RegisterEnemy(&a);
    EXPECT_TRUE(squad->IsActive());
    ai.UnregisterEnemy(&a);
    // Object b is still in the squad but was never registered, so it does not keep the squad
    // active.
    EXPECT_FALSE(squad->IsActive());

    // SetGroup on an object that uses the shared record: the shared record keeps id 5.
    ga->SetGroup(7);
    EXPECT_EQ(5, shared.m_groupId);
    ga->ReInit();
    // Object c joins only now, after the change, so it would land in squad 7 if the shared record
    // had been touched.
    gc->Init();
    EXPECT_EQ(7, ga->GetGroupId());
    EXPECT_EQ(5, gc->GetGroupId());
    // Squads 5 and 7: the old one stays, as b is still in it.
    EXPECT_EQ(2, ai.GetGroupCount());
    EXPECT_EQ(2u, squad->GetMembers().size());  // a left squad 5, c joined it
    EXPECT_EQ(ai.GetGroupById(7), ga->GetGroup());

    // A negative id joins nothing new.
    CComponentEnemyGroup none;
    none.m_groupId = -1;
    CGameObject d(4);
    CGroupComponent* gd = make(d, &none);
    gd->Init();
    EXPECT_EQ(nullptr, gd->GetGroup());
    // The count is unchanged, so no squad was created for -1 either.
    EXPECT_EQ(2, ai.GetGroupCount());
}
