// The elevator: a trip with the player riding, the destination flipping, a lock during a trip,
// calls to where the platform already is, and a rider who is not standing.
#include "game/ai/CElevatorAIComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/level/CLevel.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/StateSetRecord.h"
#include "game/player/PlayerComponent.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/game/ai/WalkBodySupport.h"

#include <gtest/gtest.h>

using vantry::core::vector3df;

namespace {

// Takes an elevator object through its trips with real motion and state-set components and checks
// the state on slot 0, the destination and the positions. The fixture wires these parts to a level
// with a standing player, and each frame moves the platform before the elevator reacts. The
// elevator starts some state changes itself; the tests make the others by hand, by sending event
// 15 or entering the next state. The last test sets an elevator on an animated model and checks
// the pose shown on activation.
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
        // Set between Load and Init, so that Init already finds this speed in the record.
        elevator->MutableRecord()->m_speed = 1000.0f;
        elevator->Init();
        // The ends differ only in height, so a carried player keeps his x and y.
        elevator->SetEnds(vector3df(0, 0, 0), vector3df(0, 0, 500));
    }
    bool At(const char* state) const
    {
        return states->GetCurrentStateIdxOnSlot(0) == states->GetStateIdx(state, nullptr);
    }
    // Stands in for the states data, on the same slot that At reads.
    void Enter(const char* state) { states->SetStateOnSlot(0, state, 2, true); }
    void Frame()
    {
        // Motion goes first, so the elevator's update sees where the platform is in this same
        // frame.
        motion->Update(50);
        elevator->Update(50);
    }

    CLevel level;
    std::unique_ptr<CGameObject> player;
    PlayerComponent* onFoot = nullptr;
    // Members are destroyed in reverse order, so the lift and its components go before this
    // record, whose address the state set was given, and before the player and the level.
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
    // The player starts 5 above the platform's centre, on the ground, so one update is enough to
    // close it.
    f.elevator->Update(50);
    ASSERT_TRUE(f.At("Closing"));
    f.elevator->OnEvent(15, nullptr);  // "Closing" ended: the trip starts
    EXPECT_EQ(CMotionComponent::MODE_MOVE_TO_POINT, f.motion->GetMode());
    f.Enter("InUse");  // what the states data does after "Closing"
    // The cap ends the loop if the platform never arrives, and the assert below then fails. It
    // allows 20 frames of 50 ms, one second for the 500 units.
    for (int i = 0; i < 20 && !f.At("Opening"); ++i)
        f.Frame();
    ASSERT_TRUE(f.At("Opening"));
    EXPECT_EQ(vector3df(0, 0, 500), f.lift.GetPosition());
    EXPECT_EQ(vector3df(0, 0, 505), f.player->GetPosition());  // carried all the way

    f.Enter("DestEnd");
    f.elevator->Update(50);
    EXPECT_TRUE(f.At("DestEnd"));  // the player is still on it
    // Same height but 300 to the side: he no longer counts as a rider. The next update frees the
    // platform and turns its destination back to the start.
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
    // During a trip the lock is only noted. It is carried out from "DestEnd" once the platform is
    // empty, which leads to "Lock" where an unlocked elevator would go to "Idle".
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
    // The platform is 0.05 past its end, so being there already is judged with a tolerance, not by
    // exact equality.
    f.player->SetPosition(vector3df(300, 0, 0));
    IC_Event_Script_Event key;
    key.name = "MoveToEnd";
    f.lift.OnEvent(CGameObject::EVENT_SCRIPT, &key);
    EXPECT_TRUE(f.At("Idle"));
    EXPECT_EQ(CMotionComponent::MODE_NONE, f.motion->GetMode());
    key.name = "MoveToStart";
    // No update runs after this call, so the state, the motion and the new destination must all be
    // set while the event is handled.
    f.lift.OnEvent(CGameObject::EVENT_SCRIPT, &key);
    EXPECT_TRUE(f.At("Called"));
    EXPECT_EQ(CMotionComponent::MODE_MOVE_TO_POINT, f.motion->GetMode());
    EXPECT_EQ(vector3df(0, 0, 0), f.elevator->GetDestination());

    // A player who is not standing (jumping, falling) does not start it.
    SLiftFixture g;
    // Only his state differs from the first test; he is still over the platform. Putting him back
    // on the ground below shows that the state alone held it.
    g.onFoot->SetState(PlayerComponent::STATE_IN_AIR);
    g.elevator->Update(50);
    EXPECT_TRUE(g.At("Idle"));
    g.onFoot->SetState(PlayerComponent::STATE_ON_GROUND);
    g.elevator->Update(50);
    EXPECT_TRUE(g.At("Closing"));
}

namespace {

// The base class supplies the object, its animation and the hip node whose position tells which
// pose is shown.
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
    // Read before the clip's time is moved, so the check measures only the shift along x.
    const float start = hip->getPosition().X;
    // A checkpoint puts the clip 1.5 s in (45 frames of 0.01 along x); activating the platform
    // shows that pose.
    animation->SetCurrentAnimationTime(1500);
    elevator->OnObjActivate();
    // The tolerance is a tenth of one frame's 0.01, so a pose one frame off fails.
    EXPECT_NEAR(start + 0.45f, hip->getPosition().X, 1e-3f);
}
