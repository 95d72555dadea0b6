// The NPC body's motions at their bounds: a side roll the mesh cuts short, a side roll kept on
// the mesh only near its height, a landing roll after a fall, the draws of the firing-position
// search, the strafe's trace and its stop, the torso's upper bones at a small pitch and the cover
// left before.
#include "engine/core/quaternion.h"
#include "engine/scene/CEmptySceneNode.h"
#include "game/ai/CCoverPoint.h"
#include "game/ai/CMotionComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/app/GameUtils.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CWayPointObject.h"
#include "tests/engine/core/RecordingLogger.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/game/ai/NPCTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using vantry::core::vector3df;
using namespace npctest;

// A left roll of 100 towards a target 1000 away turns about 84 degrees off the target's way, so
// from inside the strip (y 0..100) it runs into the far edge. The mesh point it ends on must lie
// at least 0.6 of the roll's length from the soldier: from y 35 it does (about 66), from y 45 it
// does not (about 56), and that roll is refused.
TEST(NPCRolls, ASideRollTheMeshCutsBelowSixTenthsOfItsLengthIsRefused)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    struct Case { float y; bool rolls; };
    const Case cases[] = {{35.0f, true}, {45.0f, false}};
    for (const Case& c : cases) {
        CNPCComponent::ResetGlobalRollTimers();
        auto target = MakeActor(1, 1500, c.y, 0, 1);
        target->m_zone = zone.get();
        SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("RollL", 24, 1), NPCState("RollR", 24, 2)},
               vector3df(500, c.y, 0), true);
        s.object.m_zone = zone.get();
        s.Init();
        s.npc->SetRollDistances(100.0f, 100.0f, 0.0f);
        s.npc->SetCurrentTarget(target.get());
        EXPECT_EQ(c.rolls, s.npc->CheckLeftRoll()) << c.y;
        EXPECT_EQ(c.rolls ? CNPCComponent::MOTION_ROLL : CNPCComponent::MOTION_STAND, s.npc->GetMotion()) << c.y;
    }
    CNPCComponent::ResetGlobalRollTimers();
}

// While a side roll plays the body is put back on the mesh, but only when the mesh lies within
// 0.6 of the body's radius (30: 18) above or below it; farther off it is left where it is.
TEST(NPCRolls, ASideRollKeepsToTheMeshOnlyNearItsHeight)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    struct Case { float z; float expectedZ; };
    const Case cases[] = {{15.0f, 0.0f}, {25.0f, 25.0f}};
    for (const Case& c : cases) {
        CNPCComponent::ResetGlobalRollTimers();
        auto target = MakeActor(1, 1500, 0, 0, 1);
        target->m_zone = zone.get();
        SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("RollL", 24, 1), NPCState("RollR", 24, 2)},
               vector3df(500, 0, 0), true);
        s.object.m_zone = zone.get();
        s.Init();
        s.npc->SetRollDistances(100.0f, 100.0f, 0.0f);
        s.npc->SetCurrentTarget(target.get());
        ASSERT_TRUE(s.npc->CheckLeftRoll()) << c.z;
        s.object.SetPosition(vector3df(500, 0, c.z));
        s.npc->Update(50);
        ASSERT_EQ(s.State("RollL"), s.Slot0()) << c.z;
        EXPECT_NEAR(c.expectedZ, s.object.GetPosition().Z, 0.5f) << c.z;
    }
    CNPCComponent::ResetGlobalRollTimers();
}

// A fall ends in the landing roll, which never rolls the soldier back into a cover: a roll back
// pending when it landed is dropped, so the landing roll's end does not send it the cover's way.
TEST(NPCBody, ALandingRollDropsARollBackPendingFromBeforeTheLanding)
{
    CLevel level;
    CZone zone{1};
    zone.SetNavMesh(StripNavMesh());
    auto* wp = new CWayPointObject(&zone);
    wp->m_id = 1;
    wp->m_position[0] = 300.0f;
    wp->m_position[1] = 50.0f;
    level.GetZonesManager()->AddWayPoint(wp);
    SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("Fall", 21, 3), NPCState("Land", 23, 3)},
           vector3df(300, 50, 400));
    s.object.m_zone = &zone;
    s.record.m_fallAcceleration = 1000.0f;
    s.Init();
    IC_Event_Script_Event fall;
    fall.name = "fall";
    for (int n : {1, 2000}) {
        SScriptEventValue v;
        v.number = n;
        fall.values.push_back(v);
    }
    s.npc->OnScriptEvent(fall);
    ASSERT_EQ(CNPCComponent::MOTION_FALL_TO_GOAL, s.npc->GetMotion());
    s.npc->Update(50);
    // A roll back becomes pending on the way down (as a checkpoint taken in a cover step would
    // leave it).
    s.npc->SetPendingRollBack(1);
    for (int i = 0; i < 100 && s.npc->GetMotion() == CNPCComponent::MOTION_FALL_TO_GOAL; ++i) {
        s.motion->Update(50);
        s.npc->Update(50);
    }
    ASSERT_EQ(CNPCComponent::MOTION_ROLL, s.npc->GetMotion());
    EXPECT_EQ(-1, s.npc->GetPendingRollBack());
}

// The firing-position search takes its draws in a fixed number, whatever it finds: 20 swaps of
// two draws each, one draw it does not use, and one offset draw per angle step. Every later draw
// of the level follows from these, so one more or fewer changes what every enemy does next.
TEST(NPCBody, TheFiringPositionSearchTakesItsDrawsInTheirNumber)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    // On another floor (more than 600 above every mesh point), so no angle step is taken and no
    // cover or timer draw follows.
    auto target = MakeActor(1, 1500, 50, 1000, 1);
    target->m_zone = zone.get();
    SNPC s({NPCState("Idle"), NPCState("AttackIdle")}, vector3df(500, 50, 0), true);
    s.object.m_zone = zone.get();
    s.record.m_lineOfFireSteps = 0;  // a single angle step
    s.Init();
    s.npc->SetCurrentTarget(target.get());
    ASSERT_EQ(1, s.npc->GetLOFNoAngleSteps());
    const std::uint32_t start = 12345u;
    g_nRandomSeed = start;
    EXPECT_FALSE(s.npc->ChooseLineOfFire(true));
    const std::uint32_t after = g_nRandomSeed;
    g_nRandomSeed = start;
    for (int i = 0; i < 2 * 20 + 1 + 1; ++i)
        (void)random(100);
    EXPECT_EQ(g_nRandomSeed, after);
}

// A strafe that sets off writes its note, with the soldier's id, to the log.
TEST(NPCBody, AStrafeThatSetsOffLogsItsStart)
{
    vantry::test::SInstalledLogger log;
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("StrafeLeft"), NPCState("StrafeRight")},
           vector3df(300, 20, 0));
    s.object.m_zone = zone.get();
    s.Init();
    s.npc->SearchTarget(vector3df(900, 80, 0), zone.get());
    s.npc->SetMotion(CNPCComponent::MOTION_STRAFE);
    s.npc->Update(50);
    ASSERT_EQ(CNPCComponent::MOTION_STRAFE, s.npc->GetMotion());
    const std::string expected = "Start Strafe " + std::to_string(s.object.GetID()) + " ";
    EXPECT_EQ(1, std::count(log.Logger.Lines.begin(), log.Logger.Lines.end(), expected));
}

// The upper spine, the neck and the clavicles take their share of the pitch whenever the pitch
// is 0.001 degrees or more, however small; only a target level with the eye leaves them as
// they are. (Eye 180 above the feet; the aim 108 above the target's, 1000 away.)
TEST(NPCRolls, TheUpperBonesTakeEvenASmallPitchAndNoneWhenLevel)
{
    using vantry::core::quaternion;
    struct Case { float targetZ; bool turned; };
    const Case cases[] = {{72.0f - 0.87f, true}, {72.0f, false}};  // about 0.05 degrees; exactly 0
    for (const Case& c : cases) {
        CLevel level;
        auto target = MakeActor(1, 0, 1000, c.targetZ, 1);
        target->m_bodyHeight = 180.0f;
        SNPC s({NPCState("Idle"), NPCState("AttackIdle")}, vector3df(0, 0, 0), true);
        s.Init();
        auto* root = new vantry::scene::CEmptySceneNode(1);
        const char* names[] = {"Bip01", "Bip01_Spine", "Bip01_Spine1"};
        vantry::scene::ISceneNode* bones[3] = {};
        vantry::scene::ISceneNode* parent = root;
        for (int i = 0; i < 3; ++i) {
            auto* bone = new vantry::scene::CEmptySceneNode(10 + i);
            bone->setName(names[i]);
            bone->setRotation(quaternion(0.1f * float(i), 0.2f, 0.0f));
            parent->addChild(bone);
            bone->drop();
            bones[i] = bone;
            parent = bone;
        }
        const quaternion before = bones[2]->getRotation();
        s.object.SetSceneNode(root);
        s.npc->SetCurrentTarget(target.get());
        s.npc->Update(50);
        ASSERT_TRUE(s.npc->IsTorsoRequested()) << c.targetZ;
        const float pitch = s.npc->GetLastTorsoAngles().pitch;
        if (c.turned) {
            ASSERT_GT(std::fabs(pitch), 0.001f);
            ASSERT_LT(std::fabs(pitch), 0.1f);
        } else {
            ASSERT_EQ(0.0f, pitch);
        }
        const quaternion after = bones[2]->getRotation();
        const float change = std::fabs(after.X - before.X) + std::fabs(after.Y - before.Y) +
                             std::fabs(after.Z - before.Z) + std::fabs(after.W - before.W);
        if (c.turned)
            EXPECT_GT(change, 1e-5f) << c.targetZ;
        else
            EXPECT_EQ(0.0f, change) << c.targetZ;
        s.object.SetSceneNode(nullptr);
        root->drop();
    }
}

// A take-cover move that found its cover forgets the cover the soldier left before it, whether
// the move starts in the take-cover motion or in the brain's hiding step: that old cover may be
// chosen again by the next search (only the search right after leaving it skips it).
TEST(NPCCover, ATakeCoverMoveThatFoundItsCoverForgetsThePreviousOne)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    CGameObject wall(40);
    static std::vector<CCoverPoint*> covers;
    for (const bool fromHiding : {false, true}) {
        auto target = MakeActor(1, 1500, 50, 0, 1);
        target->m_zone = zone.get();
        CCoverPoint left(&wall), next(&wall);
        left.m_position = vector3df(400, 50, 0);
        next.m_position = vector3df(600, 50, 0);
        covers = {&left, &next};
        CNPCComponent::SetCoverSource([](CZone*) { return &covers; });
        SNPC s({NPCState("Idle"), NPCState("Run"), NPCState("AttackIdle")}, vector3df(500, 50, 0), true);
        s.object.m_zone = zone.get();
        s.Init();
        s.npc->SetCurrentTarget(target.get());
        s.npc->SetPreviousCover(&left);
        if (fromHiding) {
            s.npc->SetTimer(CNPCComponent::T_MOTION, -1);
            s.npc->SetTimer(CNPCComponent::T_EVAL_COVER, -1);
            EXPECT_FALSE(s.npc->HideFromThreats());
        } else {
            ASSERT_TRUE(s.npc->SetMotion(CNPCComponent::MOTION_TAKE_COVER));
            s.npc->Update(50);
        }
        EXPECT_EQ(CNPCComponent::MOTION_TAKE_COVER, s.npc->GetMotion()) << fromHiding;
        EXPECT_EQ(&next, s.npc->GetReservedCover()) << fromHiding;
        EXPECT_EQ(nullptr, s.npc->GetPreviousCover()) << fromHiding;
        s.npc->LeaveCurrentCover();
        CNPCComponent::SetCoverSource(nullptr);
    }
}

// A strafe that cannot set off (its goal is where the soldier stands) stops the legs where they
// are: the motion's destination becomes the soldier's own place, and the strafe ends standing.
TEST(NPCBody, AStrafeThatCannotSetOffStopsWhereItStands)
{
    CLevel level;
    std::unique_ptr<CZone> zone = StripZone();
    SNPC s({NPCState("Idle"), NPCState("AttackIdle"), NPCState("StrafeLeft"), NPCState("StrafeRight")},
           vector3df(300, 20, 0));
    s.object.m_zone = zone.get();
    s.Init();
    const vector3df here(340, 30, 0);
    s.object.SetPosition(here);
    s.npc->SearchTarget(here, zone.get());
    ASSERT_TRUE(s.npc->SetMotion(CNPCComponent::MOTION_STRAFE));
    s.npc->Update(50);
    EXPECT_EQ(CNPCComponent::MOTION_STAND, s.npc->GetMotion());
    EXPECT_TRUE(s.npc->IsMotionDone());
    EXPECT_FLOAT_EQ(here.X, s.npc->GetMotionDestination().X);
    EXPECT_FLOAT_EQ(here.Y, s.npc->GetMotionDestination().Y);
}
