// The door and the elevator.
#include "game/ai/CAIController.h"
#include "game/ai/CDoorAIComponent.h"
#include "game/ai/CElevatorAIComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/app/CMemoryStream.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonePortal.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/StateSetRecord.h"
#include "game/player/PlayerComponent.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/game/ai/WalkBodySupport.h"
#include <gtest/gtest.h>

using vantry::core::vector3df;

// The elevator: a trip with the player riding, the destination flipping, a lock during a trip,
// calls to where the platform already is, and a rider who is not standing.
namespace {

CContainerState LiftState(const char* name, const char* next = "")
{
    CContainerState s;
    s.m_name = name;
    s.m_loop = true;
    s.m_nextState = next;
    return s;
}

struct SLiftFixture
{
    SLiftFixture()
    {
        player = MakeActor(1, 0, 0, 5, 1, 30.0f);
        player->m_bodyHeight = 180.0f;
        onFoot = new PlayerComponent(player.get());
        player->AddComponent(onFoot);
        onFoot->SetState(PlayerComponent::STATE_ON_GROUND);
        level.SetPlayer(player.get());
        record.m_states = {LiftState("Idle"), LiftState("Closing"), LiftState("InUse"), LiftState("Called"),
                           LiftState("Opening"), LiftState("DestEnd"), LiftState("Lock")};
        motion = new CMotionComponent(&lift);
        lift.AddComponent(motion);
        motion->Init();
        states = new CStatesSetComponent(&lift);
        states->SetTemplate(&record);
        lift.AddComponent(states);
        states->Load(nullptr);
        states->Init();
        elevator = new CElevatorAIComponent(&lift);
        lift.AddComponent(elevator);
        elevator->Load(nullptr);
        elevator->MutableRecord()->m_speed = 1000.0f;
        elevator->Init();
        elevator->SetEnds(vector3df(0, 0, 0), vector3df(0, 0, 500));
    }
    bool At(const char* state) const
    {
        return states->GetCurrentStateIdxOnSlot(0) == states->GetStateIdx(state, nullptr);
    }
    void Enter(const char* state) { states->SetStateOnSlot(0, state, 2, true); }
    void Frame()
    {
        motion->Update(50);
        elevator->Update(50);
    }

    CLevel level;
    std::unique_ptr<CGameObject> player;
    PlayerComponent* onFoot = nullptr;
    CComponentStateSet record;
    CGameObject lift{60};
    CMotionComponent* motion = nullptr;
    CStatesSetComponent* states = nullptr;
    CElevatorAIComponent* elevator = nullptr;
};

} // namespace

TEST(ElevatorAI, CarriesTheStandingPlayerToTheOtherEndAndComesBackNextTime)
{
    SLiftFixture f;
    ASSERT_TRUE(f.At("Idle"));
    EXPECT_TRUE(f.elevator->IsHeadingToEnd());
    f.elevator->Update(50);
    ASSERT_TRUE(f.At("Closing"));
    f.elevator->OnEvent(15, nullptr);  // "Closing" ended: the trip starts
    EXPECT_EQ(CMotionComponent::MODE_MOVE_TO_POINT, f.motion->GetMode());
    f.Enter("InUse");  // what the states data does after "Closing"
    for (int i = 0; i < 20 && !f.At("Opening"); ++i)
        f.Frame();
    ASSERT_TRUE(f.At("Opening"));
    EXPECT_EQ(vector3df(0, 0, 500), f.lift.GetPosition());
    EXPECT_EQ(vector3df(0, 0, 505), f.player->GetPosition());  // carried all the way

    f.Enter("DestEnd");
    f.elevator->Update(50);
    EXPECT_TRUE(f.At("DestEnd"));  // the player is still on it
    f.player->SetPosition(vector3df(300, 0, 505));
    f.elevator->Update(50);
    EXPECT_TRUE(f.At("Idle"));
    EXPECT_FALSE(f.elevator->IsHeadingToEnd());
    EXPECT_EQ(vector3df(0, 0, 0), f.elevator->GetDestination());
}

TEST(ElevatorAI, ALockDuringATripWaitsForThePlayerToStepOff)
{
    SLiftFixture f;
    f.elevator->Update(50);
    f.elevator->OnEvent(15, nullptr);
    f.Enter("InUse");
    f.elevator->Lock();
    EXPECT_TRUE(f.elevator->IsLockPending());
    EXPECT_TRUE(f.At("InUse"));
    for (int i = 0; i < 20 && !f.At("Opening"); ++i)
        f.Frame();
    f.Enter("DestEnd");
    f.player->SetPosition(vector3df(300, 0, 505));
    f.elevator->Update(50);
    EXPECT_TRUE(f.At("Lock"));
    EXPECT_FALSE(f.elevator->IsLockPending());
    f.elevator->Unlock();
    EXPECT_TRUE(f.At("Idle"));
}

TEST(ElevatorAI, CallsAndRiders)
{
    SLiftFixture f;
    // A call to the end where the platform stands changes nothing.
    f.lift.SetPosition(vector3df(0, 0, 500.05f));
    f.player->SetPosition(vector3df(300, 0, 0));
    IC_Event_Script_Event key;
    key.name = "MoveToEnd";
    f.lift.OnEvent(CGameObject::EVENT_SCRIPT, &key);
    EXPECT_TRUE(f.At("Idle"));
    EXPECT_EQ(CMotionComponent::MODE_NONE, f.motion->GetMode());
    key.name = "MoveToStart";
    f.lift.OnEvent(CGameObject::EVENT_SCRIPT, &key);
    EXPECT_TRUE(f.At("Called"));
    EXPECT_EQ(CMotionComponent::MODE_MOVE_TO_POINT, f.motion->GetMode());
    EXPECT_EQ(vector3df(0, 0, 0), f.elevator->GetDestination());

    // A player who is not standing (jumping, falling) does not start it.
    SLiftFixture g;
    g.onFoot->SetState(PlayerComponent::STATE_IN_AIR);
    g.elevator->Update(50);
    EXPECT_TRUE(g.At("Idle"));
    g.onFoot->SetState(PlayerComponent::STATE_ON_GROUND);
    g.elevator->Update(50);
    EXPECT_TRUE(g.At("Closing"));
}

// A call while the player stands in the platform's way (beside the shaft, the body reaching
// into the platform's box, not on it): each frame's step is taken back, so the platform holds
// where it was; once the player steps away it travels to the called end.
TEST(ElevatorAI, ACalledPlatformStepsBackWhileThePlayerIsInItsWay)
{
    SLiftFixture f;
    f.lift.SetPosition(vector3df(0, 0, 500));
    f.lift.ResetOldPosition();
    // Beside the platform (half extent 50): the centre outside its box, the body (radius 30)
    // inside it, from 400 to 580 in height.
    f.player->SetPosition(vector3df(70, 0, 400));
    IC_Event_Script_Event key;
    key.name = "MoveToStart";
    f.lift.OnEvent(CGameObject::EVENT_SCRIPT, &key);
    ASSERT_TRUE(f.At("Called"));
    ASSERT_EQ(CMotionComponent::MODE_MOVE_TO_POINT, f.motion->GetMode());
    for (int i = 0; i < 3; ++i) {
        f.Frame();  // the motion takes its 50 units down, the elevator finds the player in the way
        EXPECT_EQ(vector3df(0, 0, 500), f.lift.GetPosition()) << "frame " << i;
        EXPECT_TRUE(f.At("Called"));
    }
    f.player->SetPosition(vector3df(300, 0, 400));
    for (int i = 0; i < 20 && !f.At("Opening"); ++i)
        f.Frame();
    EXPECT_TRUE(f.At("Opening"));
    EXPECT_EQ(vector3df(0, 0, 0), f.lift.GetPosition());
}

namespace {

class ElevatorOnAClip : public walktest::CWalkBodyTest
{
protected:
    ElevatorOnAClip() : CWalkBodyTest("elevatorclip") {}
};

} // namespace

TEST_F(ElevatorOnAClip, ActivationShowsThePoseOfItsClipsTimeBeforeTakingItsBoxes)
{
    CComponentStateSet record;
    record.m_states = {LiftState("Idle")};
    auto* states = new CStatesSetComponent(object.get());
    states->SetTemplate(&record);
    object->AddComponent(states);
    states->Load(nullptr);
    auto* elevator = new CElevatorAIComponent(object.get());
    object->AddComponent(elevator);
    elevator->Load(nullptr);
    animation->OnObjActivate();
    animation->Init();
    states->Init();
    elevator->Init();
    const float start = hip->getPosition().X;
    // A checkpoint puts the clip 1.5 s in (45 frames of 0.01 along x); activating the platform
    // shows that pose.
    animation->SetCurrentAnimationTime(1500);
    elevator->OnObjActivate();
    EXPECT_NEAR(start + 0.45f, hip->getPosition().X, 1e-3f);
}

// The door: who opens it (the player at exactly the distance, enemies only nearer), the lock
// while enemies live, script forcing, the signs, the portal that follows the door, and the
// flags through a checkpoint; a door made before its states set read its record (as the object
// manager makes it) still finds its opening state.
namespace {

CContainerState DoorState(const char* name, int type, bool loop, const char* next = "")
{
    CContainerState s;
    s.m_name = name;
    s.m_type = type;
    s.m_loop = loop;
    s.m_nextState = next;
    return s;
}

struct SDoorFixture
{
    SDoorFixture()
    {
        player = MakeActor(1, 0, 500, 0, 1);
        level.SetPlayer(player.get());
        record.m_initialState = 0;
        record.m_states = {DoorState("Closed", 1, true), DoorState("Opening", 20, false, "Open"),
                           DoorState("Open", 0, true), DoorState("Closing", 20, false, "Closed")};
        states = new CStatesSetComponent(&door);
        states->SetTemplate(&record);
        door.AddComponent(states);
        states->Load(nullptr);
        component = new CDoorAIComponent(&door);
        door.AddComponent(component);
        component->Load(nullptr);
        component->MutableRecord()->m_openDistance = 300;
        component->SetPortal(&portal);
        states->Init();
        component->Init();
        states->SetStateOnSlot(0, "Closed", 2, true);
    }
    bool Opening() const { return states->GetCurrentStateIdxOnSlot(0) == states->GetStateIdx("Opening", nullptr); }

    CLevel level;
    std::unique_ptr<CGameObject> player;
    CComponentStateSet record;
    CGameObject door{50};
    CStatesSetComponent* states = nullptr;
    CDoorAIComponent* component = nullptr;
    CZonePortal portal{50};
};

} // namespace

TEST(DoorAI, PlayerOpensAtExactlyTheDistanceEnemiesOnlyNearer)
{
    struct SCase { bool enemy; float distance; bool opens; };
    const SCase cases[] = {
        {false, 300.0f, true},
        {false, 300.5f, false},
        {true, 300.0f, false},
        {true, 299.5f, true},
    };
    for (const SCase& c : cases) {
        SDoorFixture f;
        f.player->SetPosition(vector3df(0, c.enemy ? 5000.0f : c.distance, 0));
        if (!c.enemy) {
            f.component->Update(50);
            EXPECT_EQ(c.opens, f.Opening()) << c.distance;
            EXPECT_EQ(c.opens, f.portal.m_enabled) << c.distance;
            continue;
        }
        // The rule for enemies, with the signs showing the door passable (an open door that
        // an enemy keeps open).
        f.component->Update(50);
        auto enemy = MakeActor(7, c.distance, 0, 0, 2);
        f.level.GetAIController()->RegisterEnemy(enemy.get());
        EXPECT_EQ(c.opens, f.component->CheckEntitiesOpenDoor(300 * 300)) << "enemy at " << c.distance;
    }
}

TEST(DoorAI, LivingEnemiesLockTheDoorUnlessAScriptForcesItOpen)
{
    SDoorFixture f;
    auto enemy = MakeActor(7, 5000, 0, 0, 2);
    f.level.GetAIController()->RegisterEnemy(enemy.get());
    f.player->SetPosition(vector3df(0, 100, 0));
    f.component->Update(50);
    EXPECT_TRUE(f.component->AreEnemiesPresent());
    EXPECT_TRUE(f.component->IsLockedSignVisible());
    EXPECT_FALSE(f.component->IsOpenSignVisible());
    EXPECT_FALSE(f.Opening());
    EXPECT_FALSE(f.portal.m_enabled);  // the zone behind stays hidden

    f.component->ForceOpen(true);
    f.component->Update(50);
    EXPECT_TRUE(f.component->IsOpenSignVisible());
    EXPECT_FALSE(f.component->IsLockedSignVisible());
    EXPECT_TRUE(f.Opening());
    EXPECT_TRUE(f.portal.m_enabled);
}

TEST(DoorAI, ScriptFlagsAndTheirCheckpoint)
{
    SDoorFixture f;
    f.player->SetPosition(vector3df(0, 100, 0));
    f.component->ForceClose(true);
    f.component->Update(50);
    EXPECT_FALSE(f.Opening());  // forced shut with the player next to it
    f.component->ForceOpen(false);
    EXPECT_TRUE(f.component->IsForcedClosed());  // false leaves the other force alone
    f.component->ForceOpen(true);
    EXPECT_FALSE(f.component->IsForcedClosed());
    f.component->Lock(true);

    CMemoryStream save(16);
    f.component->SaveSave(&save);
    SDoorFixture g;
    CMemoryStream load(save.m_buffer, 3, false);
    g.component->SaveLoad(&load);
    EXPECT_TRUE(g.component->IsForcedOpen());
    EXPECT_FALSE(g.component->IsForcedClosed());
    EXPECT_TRUE(g.component->IsLocked());
    // A short block changes nothing.
    SDoorFixture h;
    CMemoryStream shortBlock(save.m_buffer, 2, false);
    h.component->SaveLoad(&shortBlock);
    EXPECT_FALSE(h.component->IsForcedOpen());
    EXPECT_FALSE(h.component->IsLocked());
}

TEST(DoorAI, AHugeOpeningDistanceFromDataOpensForEverybodyInsteadOfOverflowing)
{
    SDoorFixture f;
    f.component->MutableRecord()->m_openDistance = 2000000;  // squared it exceeds an int
    f.component->ReInit();
    f.player->SetPosition(vector3df(0, 40000, 0));
    f.component->Update(50);
    EXPECT_TRUE(f.Opening());
}

TEST(DoorAI, ADoorBuiltBeforeItsStatesReadTheirRecordStillOpens)
{
    // The object manager makes every component first and reads the records after: the door
    // must find its opening and closing states at Init, not when it is made.
    CLevel level;
    auto player = MakeActor(1, 0, 100, 0, 1);
    level.SetPlayer(player.get());
    CComponentStateSet record;
    record.m_states = {DoorState("Closed", 1, true), DoorState("Opening", 20, false, "Open"),
                       DoorState("Open", 0, true), DoorState("Closing", 20, false, "Closed")};
    CGameObject door{51};
    auto* states = new CStatesSetComponent(&door);
    door.AddComponent(states);
    auto* component = new CDoorAIComponent(&door);
    door.AddComponent(component);
    states->SetTemplate(&record);
    states->Load(nullptr);
    component->Load(nullptr);
    component->MutableRecord()->m_openDistance = 300;
    CZonePortal portal{51};
    component->SetPortal(&portal);
    states->Init();
    component->Init();
    component->Update(50);
    EXPECT_EQ(states->GetStateIdx("Opening", nullptr), states->GetCurrentStateIdxOnSlot(0));
    EXPECT_TRUE(portal.m_enabled);
}
