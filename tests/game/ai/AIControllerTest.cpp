// The AI's common parts: the controller, the brain, squads, the spawn manager's waves,
// perception and motion.
#include "engine/core/vantryMath.h"
#include "game/ai/CAIComponent.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAIGroup.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CCoverPoint.h"
#include "game/ai/CGroupComponent.h"
#include "game/ai/CJumpComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/ai/CThrowMotionComponent.h"
#include "game/ai/CThrowableComponent.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/collision/CNavMesh.h"
#include "game/collision/CNavPath.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/objects/CSpawnManager.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/ObjectEvents.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/game/ai/WalkBodySupport.h"
#include "tools/navfile/lib/NavWriter.h"
#include <gtest/gtest.h>
#include <cmath>
#include <map>

using vantry::core::vector3df;

// Perception, locomotion, jumps and cover points: the sight cone and hearing bounds, the
// target list, free moves at a given speed, facing, jump arcs and cover snapping.
namespace {

// Drives the enemy AI piece by piece: senses, movement, jumps, cover points, controller
// bookkeeping, brains, squads and wave spawning. Bare objects are built by hand and given
// components, which are then stepped with explicit millisecond updates or fed events, while
// recorders catch the notices they raise. Components reach the controller without being handed it,
// so a controller or level is declared before the objects that register with it and is destroyed
// after them. Bus events are queued, so a test pumps the bus before it looks at what arrived.
CComponentAwareness SenseRecord(float angle, float sight, float hearing, float close = 0.0f, bool closeEvent = false)
{
    CComponentAwareness r;
    r.m_sightAngle = angle;
    r.m_sightDistance = sight;
    // The alert pair copies the normal pair, so an alert on a record made here puts the sight
    // values back to the ones the record started with. A test that wants to see an alert at work
    // must first change the live values, as the script key test does.
    r.m_alertSightAngle = angle;
    r.m_alertSightDistance = sight;
    r.m_hearingDistance = hearing;
    r.m_closeDistance = close;
    r.m_raiseCloseEvent = closeEvent;
    return r;
}

// Gives the object working senses in the order the component needs: template first, then Load,
// then Init. Whatever the senses look for on the owner, such as a brain that selects the target
// list mode, has to be attached before this call. The returned pointer is borrowed; the tests
// never delete it.
CAwarenessComponent* AddSenses(CGameObject& o, const CComponentAwareness* record)
{
    auto* a = new CAwarenessComponent(&o);
    o.AddComponent(a);
    a->SetTemplate(record);
    a->Load(nullptr);
    a->Init();
    return a;
}

} // namespace

TEST(Awareness, ConeAndRangesInTrackedMode)
{
    // The owner faces +y (rotation 0).
    struct SCase { const char* what; float angle; float x, y, z; bool heard, seen; };
    // The angle is the full cone, so 90 degrees means 45 to each side and a threshold cosine of
    // 0.7071. From the owner, (300, 400) has cosine 400 / 500 = 0.8 and is seen, while (400, 300)
    // has 0.6 and is not. A target 300 straight above is heard with a range of 200, so hearing
    // goes by horizontal distance. Both ranges include their end value.
    const SCase cases[] = {
        {"straight above, cone of 180 (cosine 0)", 180.0f, 0, 0, 300, true, true},
        {"straight above, cone of 90", 90.0f, 0, 0, 300, true, false},
        {"exactly at the hearing range", 90.0f, 0, -200, 0, true, false},
        {"just past the hearing range", 90.0f, 0, -200.1f, 0, false, false},
        {"ahead inside the sight range", 90.0f, 0, 500, 0, false, true},
        {"ahead past the sight range", 90.0f, 0, 500.1f, 0, false, false},
        {"on the cone's edge side, outside", 90.0f, 400, 300, 0, false, false},
        {"inside the cone", 90.0f, 300, 400, 0, false, true},
    };
    for (const SCase& c : cases) {
        CComponentAwareness record = SenseRecord(c.angle, 500.0f, 200.0f);
        CGameObject owner(1);
        owner.m_team = 2;
        CAwarenessComponent* senses = AddSenses(owner, &record);
        auto target = MakeActor(2, c.x, c.y, c.z, 1);
        // No brain is attached, so the senses follow this one target instead of keeping a list.
        // The heard and seen results are read after a single pass, which keeps one case from
        // colouring the next; the owner and senses are also built afresh per case.
        senses->SetTrackedTarget(target.get());
        senses->Update(50);
        EXPECT_EQ(c.heard, senses->IsHeard()) << c.what;
        EXPECT_EQ(c.seen, senses->IsSeen()) << c.what;
    }
}

// The close notice repeats for as long as the condition holds; it is not raised only on entering
// the range. At 50 units with a close range of 100, three updates give three notices. Listeners
// therefore have to cope with a repeat on consecutive frames. At exactly 100 the comparison is
// strict, so the count stays at three.
TEST(Awareness, CloseTargetsRaiseEventNineteenEveryFrame)
{
    CComponentAwareness record = SenseRecord(360.0f, 500.0f, 0.0f, 100.0f, true);
    CGameObject owner(1);
    auto* recorder = new CEventRecorder(100, &owner);
    owner.AddComponent(recorder);
    owner.AddListener(recorder);
    CAwarenessComponent* senses = AddSenses(owner, &record);
    auto target = MakeActor(2, 0, 50, 0, 1);
    senses->SetTrackedTarget(target.get());
    for (int i = 0; i < 3; ++i)
        senses->Update(50);
    EXPECT_EQ(3, recorder->Count(CAwarenessComponent::EVENT_CLOSE));
    EXPECT_TRUE(senses->IsClose());
    target->SetPosition(vector3df(0, 100, 0));  // exactly the close range: not closer
    senses->Update(50);
    EXPECT_EQ(3, recorder->Count(CAwarenessComponent::EVENT_CLOSE));
    EXPECT_FALSE(senses->IsClose());
}

TEST(Awareness, SetAwareKeyAndAlertNotifications)
{
    CComponentAwareness record = SenseRecord(60.0f, 800.0f, 100.0f);
    CGameObject owner(1);
    owner.m_team = 2;
    auto* recorder = new CEventRecorder(100, &owner);
    owner.AddComponent(recorder);
    CAwarenessComponent* senses = AddSenses(owner, &record);
    senses->AddListener(recorder);

    IC_Event_Script_Event key;
    key.name = "SET_Aware";
    // The key carries the cone angle, the sight range and the hearing range in that order. An
    // angle of 90 is stored as the cosine of its half, cos 45 = 0.7071, which is why the check
    // below reads a cosine and not degrees.
    for (int v : {90, 500, 300}) {
        SScriptEventValue value;
        value.number = v;
        key.values.push_back(value);
    }
    owner.OnEvent(CGameObject::EVENT_SCRIPT, &key);
    EXPECT_NEAR(0.7071f, senses->GetConeCos(), 1e-4f);
    EXPECT_EQ(500.0f, senses->GetSightRange());
    EXPECT_EQ(300.0f, senses->GetHearingRange());
    // A value after the three is not theirs: the key still takes the first three.
    key.values[1].number = 600;
    SScriptEventValue extra;
    extra.number = 7;
    key.values.push_back(extra);
    owner.OnEvent(CGameObject::EVENT_SCRIPT, &key);
    EXPECT_EQ(600.0f, senses->GetSightRange());
    key.values.pop_back();
    // The 9 set below is a marker: if a value of the wrong kind were accepted, the sight range
    // would read 9 and not 600.
    key.values[1].kind = SScriptEventValue::Text;  // wrong kind: ignored
    key.values[1].number = 9;
    owner.OnEvent(CGameObject::EVENT_SCRIPT, &key);
    EXPECT_EQ(600.0f, senses->GetSightRange());
    key.values[1].kind = SScriptEventValue::Integer;
    // The marker 9 is still in the second value and its kind is valid again, so only the count,
    // now two, can be what rejects the key. The key is taken whole or not at all.
    key.values.pop_back();  // too few values: ignored
    owner.OnEvent(CGameObject::EVENT_SCRIPT, &key);
    EXPECT_EQ(600.0f, senses->GetSightRange());

    // An alert from the owner's own team carries no position and no source.
    auto mate = MakeActor(2, 10, 10, 0, 2);
    senses->Alert(true, false, mate.get());
    ASSERT_EQ(1, recorder->Count(CAwarenessComponent::EVENT_ALERT));
    // Alerting restores the record's alert values.
    EXPECT_EQ(800.0f, senses->GetSightRange());
    auto foe = MakeActor(3, 30, 40, 0, 1);
    const SAwarenessAlert* seen = nullptr;
    // Keeps a copy of the alert itself, not the pointer it came with, so the test can read
    // position and source after the delivering call has returned.
    struct SAlertCapture : IComponent
    {
        SAlertCapture(CGameObject* o) : IComponent(101, o) {}
        void OnEvent(int id, const void* data) override
        {
            if (id == CAwarenessComponent::EVENT_ALERT) {
                alert = *static_cast<const SAwarenessAlert*>(data);
                ++count;
            }
        }
        SAwarenessAlert alert;
        int count = 0;
    };
    auto* capture = new SAlertCapture(&owner);
    owner.AddComponent(capture);
    senses->AddListener(capture);
    // The same friendly alert is sent a second time because the capture was not listening the
    // first time. Owner and mate are both on team 2, so source and position arrive empty, and a
    // receiver must accept an alert without a source.
    senses->Alert(true, false, mate.get());
    EXPECT_EQ(nullptr, capture->alert.source);
    EXPECT_EQ(vector3df(0, 0, 0), capture->alert.position);
    senses->Alert(true, false, foe.get());
    EXPECT_EQ(foe.get(), capture->alert.source);
    EXPECT_EQ(vector3df(30, 40, 0), capture->alert.position);
    (void)seen;
}

// Covers the fixed list of four targets: the level's player takes the first entry and three more
// fill it. Adding an object that is already listed returns null, and a newcomer to a full list
// takes over the entry with the lowest score. Pointers to entries can therefore come to describe a
// different object after a later AddTarget.
TEST(Awareness, TargetListStartsWithThePlayerAndGivesUpTheLowestScore)
{
    CLevel level;
    auto player = MakeActor(1, 0, 100, 0, 1);
    level.SetPlayer(player.get());
    CComponentAwareness record = SenseRecord(90.0f, 1000.0f, 0.0f);
    CGameObject owner(2);
    owner.m_team = 2;
    // Attached before the senses are loaded and initialised, so that they already find it when
    // they settle on their mode.
    owner.AddComponent(new IComponent(65, &owner));  // a brain: the list mode
    CAwarenessComponent* senses = AddSenses(owner, &record);
    ASSERT_TRUE(senses->IsTargetListMode());
    ASSERT_EQ(4u, senses->GetTargets().size());
    EXPECT_EQ(player.get(), senses->GetTargets()[0].object);

    std::vector<std::unique_ptr<CGameObject>> others;
    for (int i = 0; i < 3; ++i) {
        others.push_back(MakeActor(10 + i, 0, 200.0f + float(i), 0, 3));
        ASSERT_NE(nullptr, senses->AddTarget(others.back().get()));
    }
    EXPECT_EQ(nullptr, senses->AddTarget(others[1].get()));  // already listed
    // With scores 2, 0.5, 0.25 and 0.25 the lowest value appears twice, at index 2 and 3. The
    // entry at index 2 is given up, and its score restarts at 0 so that the newcomer inherits
    // nothing from the object it replaced.
    senses->GetTargets()[0].score = 2.0f;
    senses->GetTargets()[1].score = 0.5f;
    senses->GetTargets()[2].score = 0.25f;
    senses->GetTargets()[3].score = 0.25f;
    auto newcomer = MakeActor(20, 0, 300, 0, 3);
    CAwarenessComponent::CTarget* entry = senses->AddTarget(newcomer.get());
    ASSERT_EQ(&senses->GetTargets()[2], entry);  // lowest score, the first on equal scores
    EXPECT_EQ(0.0f, entry->score);

    // A pass sees the player ahead, marks it and reports its position to the controller.
    senses->Update(100);
    const CAwarenessComponent::CTarget& first = senses->GetTargets()[0];
    const unsigned seenFlags = CAwarenessComponent::TARGET_IN_USE | CAwarenessComponent::TARGET_SEEN |
                               CAwarenessComponent::TARGET_SEEN_ONCE | CAwarenessComponent::TARGET_NEW |
                               CAwarenessComponent::TARGET_AWARE;
    EXPECT_EQ(seenFlags, first.flags);
    // Scores fade with time: the 2.0 set above is down by 0.1 after a pass of 100 ms, even though
    // the player was seen in that same pass.
    EXPECT_NEAR(1.9f, first.score, 1e-6f);
    EXPECT_TRUE(senses->IsAnyTargetDetected());
    EXPECT_EQ(&owner, level.GetAIController()->GetLastReporter());
}

// At 100 units per second a 50 ms step covers 5 of the 10 units, which is (3, 4) on the way to (6,
// 8). The second step uses up the rest and must land on the goal exactly, hence the comparison
// without a tolerance. The end notice comes once, and further updates neither move the body nor
// repeat it.
TEST(Motion, FreeMoveOfTenUnitsAtOneHundredPerSecondEndsOnThePointOnce)
{
    CGameObject owner(1);
    auto* motion = new CMotionComponent(&owner);
    owner.AddComponent(motion);
    auto* recorder = new CEventRecorder(100, &owner);
    owner.AddComponent(recorder);
    motion->Init();
    motion->AddMotionListener(recorder);
    motion->SetSpeed(100.0f);
    const vector3df goal(6.0f, 8.0f, 0.0f);  // 10 units away
    motion->StartFreeMove(goal);
    EXPECT_EQ(CMotionComponent::MODE_MOVE_TO_POINT, motion->GetMode());

    motion->Update(50);
    EXPECT_EQ(0, recorder->Count(CMotionComponent::EVENT_MOTION_ENDED));
    EXPECT_EQ(1, recorder->Count(CMotionComponent::EVENT_MOVED));
    EXPECT_NEAR(3.0f, owner.GetPosition().X, 1e-5f);
    EXPECT_NEAR(4.0f, owner.GetPosition().Y, 1e-5f);
    motion->Update(50);
    EXPECT_EQ(1, recorder->Count(CMotionComponent::EVENT_MOTION_ENDED));
    EXPECT_EQ(goal, owner.GetPosition());
    EXPECT_EQ(CMotionComponent::MODE_NONE, motion->GetMode());
    for (int i = 0; i < 5; ++i)
        motion->Update(50);
    EXPECT_EQ(1, recorder->Count(CMotionComponent::EVENT_MOTION_ENDED));
    EXPECT_EQ(goal, owner.GetPosition());
}

TEST(Motion, RepeatedPathPointsAndHurtEvents)
{
    CGameObject owner(1);
    auto* motion = new CMotionComponent(&owner);
    owner.AddComponent(motion);
    motion->Init();
    motion->SetSpeed(1000.0f);
    motion->StartFreeMove(vector3df(0, 0, 0));
    // The path repeats the start within 0.1: no segment of zero length is walked.
    motion->GetPath()->ClearPath();
    for (const vector3df& p : {vector3df(0, 0, 0), vector3df(0.05f, 0, 0), vector3df(100, 0, 0)})
        motion->GetPath()->AddPoint(p);
    motion->StartMoveOnNavMesh();
    EXPECT_EQ(CMotionComponent::MODE_MOVE_PATH, motion->GetMode());
    EXPECT_NEAR(99.95f, motion->GetRemainingDistanceToNextPoint(), 1e-3f);
    owner.OnEvent(9, nullptr);  // hurt stops the motion
    EXPECT_EQ(CMotionComponent::MODE_NONE, motion->GetMode());
}

// Pins the heading convention that the rest of the AI builds on: rotation 0 looks along +y and
// positive angles turn counter-clockwise seen from above, so -x is 90 and +x is -90. Straight back
// is reported as 180, not -180.
TEST(Motion, FacingFollowsTheDirection)
{
    CGameObject owner(1);
    auto* motion = new CMotionComponent(&owner);
    owner.AddComponent(motion);
    struct SCase { vector3df dir; float rotationZ; };
    const SCase cases[] = {
        {vector3df(1, 0, 0), -90.0f},
        {vector3df(0, 1, 0), 0.0f},
        {vector3df(-1, 0, 0), 90.0f},
        {vector3df(0, -1, 0), 180.0f},
    };
    for (const SCase& c : cases) {
        motion->LookInDirection(c.dir);
        EXPECT_NEAR(c.rotationZ, owner.GetRotation().Z, 1e-4f) << c.dir.X << "," << c.dir.Y;
    }
}

namespace {

struct SJumpFixture
{
    // Sets up one jump entry at index 0. The entry's m_height takes an angle in degrees, as the
    // launch directions in the jump tests show, so do not read it as a distance. The entry is
    // added before Init, and the owner is a member that already exists when this body runs.
    explicit SJumpFixture(float angle)
    {
        jump = new CJumpComponent(&owner);
        owner.AddComponent(jump);
        recorder = new CEventRecorder(100, &owner);
        owner.AddComponent(recorder);
        jump->AddListener(recorder);
        CContainerJump entry;
        entry.m_animation = "jump";
        entry.m_height = angle;
        entry.m_animSpeed = 1.0f;
        jump->MutableRecord()->m_jumps.push_back(entry);
        jump->Init();
    }
    CGameObject owner{1};
    CJumpComponent* jump = nullptr;
    CEventRecorder* recorder = nullptr;
};

} // namespace

TEST(Jump, LandsExactlyOnTheEndPointWithOneNotice)
{
    SJumpFixture f(30.0f);
    const vector3df from(0, 0, 0), to(1000, 0, 0);
    ASSERT_TRUE(f.jump->StartJump(from, to, 0, 800, 300));
    // The step is the share of the curve that one sample of 100 units covers: 100 / 1000 = 0.1 for
    // this jump.
    EXPECT_NEAR(0.1f, f.jump->GetParameterStep(), 1e-6f);
    // A level jump leaves tilted up by twice the angle: 60 degrees.
    const vector3df launch = f.jump->GetLaunchDirection();
    EXPECT_NEAR(0.5f, launch.X, 1e-5f);
    EXPECT_NEAR(std::sqrt(3.0f) / 2.0f, std::fabs(launch.Z), 1e-5f);
    EXPECT_GT(launch.Z, 0.0f);

    float highest = 0.0f;
    int frames = 0;
    // The frame limit keeps a jump that never lands from hanging the test run. Speed and curve
    // parameter are read before the update because the update changes both.
    while (f.jump->IsJumping() && frames < 200) {
        const float before = f.jump->GetSpeed();
        const bool rising = f.jump->GetT() < 0.75f;
        f.jump->Update(50);
        if (f.jump->IsJumping()) {
            // The last argument of StartJump is the change of speed per second: 300 over 50 ms is
            // 15. Speed grows until the parameter reaches 0.75 and falls after that. The landing
            // frame is left out, since the jump is over by then and no longer has a running speed
            // to compare.
            EXPECT_NEAR(before + (rising ? 15.0f : -15.0f), f.jump->GetSpeed(), 1e-3f) << frames;
        }
        highest = std::fmax(highest, f.owner.GetPosition().Z);
        ++frames;
    }
    EXPECT_FALSE(f.jump->IsJumping());
    EXPECT_EQ(to, f.owner.GetPosition());
    EXPECT_GT(highest, 100.0f);
    EXPECT_EQ(1, f.recorder->Count(CJumpComponent::EVENT_JUMP_ENDED));
}

// A jump of no length cannot get its step from 100 / length, so it has to fall back to a step of
// 1: the whole curve is one sample, and the first update finishes it on the point where it began.
TEST(Jump, StartEqualToEndEndsAtTheFirstUpdate)
{
    SJumpFixture f(30.0f);
    const vector3df p(5, 5, 5);
    ASSERT_TRUE(f.jump->StartJump(p, p, 0, 800, 300));
    EXPECT_EQ(1.0f, f.jump->GetParameterStep());
    f.jump->Update(50);
    EXPECT_FALSE(f.jump->IsJumping());
    EXPECT_EQ(p, f.owner.GetPosition());
}

// A jump shorter than a sample (100 units) is one straight sample from start to end, as a
// level script's "jump" key on a metre-scale level sends it: the curve is never read past its end.
TEST(Jump, AShortJumpByTheScriptKeyGoesStraightToItsEnd)
{
    SJumpFixture f(30.0f);
    IC_Event_Script_Event key;
    key.name = "jump";
    // Six integers: the start point (16, 12, 0) followed by the end point (15, -5, 0). They lie
    // about 17 units apart, well under one sample, so the step is held at 1 instead of 100 / 17,
    // which would run past the end of the curve.
    for (int v : {16, 12, 0, 15, -5, 0}) {
        SScriptEventValue value;
        value.kind = SScriptEventValue::Integer;
        value.number = v;
        key.values.push_back(value);
    }
    f.owner.OnEvent(CGameObject::EVENT_SCRIPT, &key);
    ASSERT_TRUE(f.jump->IsJumping());
    EXPECT_EQ(1.0f, f.jump->GetParameterStep());
    const vector3df from(16, 12, 0), to(15, -5, 0);
    float farthest = 0.0f;
    // Steps of 5 ms sample the short flight more finely than the usual 50, so that positions
    // between the ends can be checked too.
    for (int frames = 0; f.jump->IsJumping() && frames < 20; ++frames) {
        f.jump->Update(5);
        const vector3df at = f.owner.GetPosition();
        farthest = std::fmax(farthest, std::fmax(at.getDistanceFrom(from), at.getDistanceFrom(to)));
    }
    EXPECT_FALSE(f.jump->IsJumping());
    EXPECT_EQ(to, f.owner.GetPosition());
    // A point on the segment is never farther from either end than the segment is long, about 17
    // units. Overshooting the end or starting out backwards would break that bound, and the small
    // margin only absorbs rounding.
    EXPECT_LE(farthest, from.getDistanceFrom(to) + 1e-3f);
}

// The arc is the curve of the entry's angle whatever the angle: flat at 0, dipping below the
// line for a negative one, leaving backwards from 90 on; each lands on the end point and tells
// its listeners once. Only an angle that is not a number (level data) is refused.
TEST(Jump, FliesEveryFiniteLaunchAngleAndRefusesBadKeys)
{
    const struct
    {
        float angle;
        vector3df launch;  // the launch direction of a level jump along +x
    } cases[] = {
        {0.0f, {1, 0, 0}},
        {-10.0f, {std::cos(-20.0f * vantry::core::DEGTORAD), 0, std::sin(-20.0f * vantry::core::DEGTORAD)}},
        {90.0f, {-1, 0, 0}},
        {120.0f, {std::cos(240.0f * vantry::core::DEGTORAD), 0, std::sin(240.0f * vantry::core::DEGTORAD)}},
    };
    for (const auto& c : cases) {
        SJumpFixture f(c.angle);
        const vector3df to(1000, 0, 0);
        ASSERT_TRUE(f.jump->StartJump(vector3df(0, 0, 0), to, 0, 800, 300)) << c.angle;
        EXPECT_NEAR(c.launch.X, f.jump->GetLaunchDirection().X, 1e-5f) << c.angle;
        EXPECT_NEAR(c.launch.Z, f.jump->GetLaunchDirection().Z, 1e-5f) << c.angle;
        float lowestX = 0.0f;
        for (int frames = 0; f.jump->IsJumping() && frames < 400; ++frames) {
            f.jump->Update(50);
            lowestX = std::fmin(lowestX, f.owner.GetPosition().X);
        }
        EXPECT_FALSE(f.jump->IsJumping()) << c.angle;
        EXPECT_EQ(to, f.owner.GetPosition()) << c.angle;
        EXPECT_EQ(1, f.recorder->Count(CJumpComponent::EVENT_JUMP_ENDED)) << c.angle;
        // From 90 degrees on the doubled angle has a negative cosine, -1 at 90 and -0.5 at 120, so
        // the body has to pass behind its start before it comes round to the end point. Both still
        // finish on the end point, as the checks above confirm.
        if (c.angle >= 90.0f) {
            EXPECT_LT(lowestX, 0.0f) << c.angle << ": leaves backwards";
        }
    }
    SJumpFixture nan(std::nanf(""));
    EXPECT_FALSE(nan.jump->StartJump(vector3df(0, 0, 0), vector3df(100, 0, 0), 0, 800, 300));
    EXPECT_FALSE(nan.jump->IsJumping());

    SJumpFixture f(45.0f);
    EXPECT_FALSE(f.jump->StartJump(vector3df(0, 0, 0), vector3df(100, 0, 0), 1, 800, 300));  // no entry 1
    IC_Event_Script_Event key;
    key.name = "jump";
    for (int i = 0; i < 5; ++i)
        key.values.push_back(SScriptEventValue{});
    f.owner.OnEvent(CGameObject::EVENT_SCRIPT, &key);  // five values: ignored
    EXPECT_FALSE(f.jump->IsJumping());
    // The sixth value completes the key, and the fourth is the x of the end point, so the jump
    // goes to 200 along x. The same key object was ignored with five values, which shows that the
    // count alone made the difference.
    key.values.push_back(SScriptEventValue{});
    key.values[3].number = 200;
    f.owner.OnEvent(CGameObject::EVENT_SCRIPT, &key);
    EXPECT_TRUE(f.jump->IsJumping());
}

// Checks how a cover point settles on its zone's navigation mesh. The limit of 80 units is
// inclusive and leaves height out: from (180, 50, 7) to the edge at (100, 50, 0) is 80 across but
// a little over 80 with the height counted, and it still snaps. Snapping also brings the height
// down to the mesh.
TEST(CoverPoint, SnapsOntoTheMeshWithinEightyUnits)
{
    navfile::SNavMesh strip = navfile::SampleStrip(0.0f, 100.0f, 1);  // x 0..100, y 0..100
    navfile::BuildNavMesh(strip);
    std::vector<std::uint8_t> bytes = navfile::WriteNavMeshRecord(strip);
    CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    std::unique_ptr<CNavMesh> mesh(new CNavMesh());
    ASSERT_TRUE(mesh->Create(&stream));
    CZone zone(1), bare(2);
    zone.SetNavMesh(std::move(mesh));

    struct SCase { float x; CZone* zone; bool usable; vector3df at; };
    const SCase cases[] = {
        {180.0f, &zone, true, vector3df(100, 50, 0)},     // 80 units: snapped
        {180.5f, &zone, false, vector3df(180.5f, 50, 7)},  // a little farther: dropped
        {50.0f, &zone, true, vector3df(50, 50, 0)},
        {500.0f, &bare, true, vector3df(500, 50, 7)},     // no mesh: stays where it is
    };
    for (const SCase& c : cases) {
        CContainerCoverPoint record;
        record.m_position[0] = c.x;
        record.m_position[1] = 50.0f;
        record.m_position[2] = 7.0f;
        CCoverPoint cover(nullptr);
        vantry::core::CMatrix4<float> identity;
        cover.InitFrom(&record, identity, identity);
        // Init's result and m_valid have to agree, so code that holds only the point can still
        // tell whether it is usable. A dropped point keeps its original position. A zone without a
        // mesh drops nothing, because there is nothing to measure against.
        EXPECT_EQ(c.usable, cover.Init(c.zone)) << c.x;
        EXPECT_EQ(c.usable, cover.m_valid) << c.x;
        EXPECT_NEAR(c.at.X, cover.m_position.X, 1e-3f) << c.x;
        EXPECT_NEAR(c.at.Z, cover.m_position.Z, 1e-3f) << c.x;
    }
}

// The heading uses the same convention as body rotation, so 90 degrees looks along -x. The
// record's own position is left at its default, so the whole offset (10, 20, 30) comes from the
// first matrix. A new point starts enabled and reserved by nobody.
TEST(CoverPoint, DirectionAndFlagsFromTheRecord)
{
    CContainerCoverPoint record;
    record.m_heading = 90.0f;
    record.m_flagB = true;
    CCoverPoint cover(nullptr);
    vantry::core::CMatrix4<float> move;
    move.setTranslation(vector3df(10, 20, 30));
    vantry::core::CMatrix4<float> identity;
    cover.InitFrom(&record, move, identity);
    EXPECT_NEAR(-1.0f, cover.m_direction.X, 1e-6f);
    EXPECT_NEAR(0.0f, cover.m_direction.Y, 1e-6f);
    EXPECT_EQ(vector3df(10, 20, 30), cover.m_position);
    EXPECT_EQ(CCoverPoint::FLAG_VAULT, cover.m_flags);
    EXPECT_TRUE(cover.m_enabled);
    EXPECT_EQ(nullptr, cover.m_reserver);
}

// Travel from the animation is summed as it arrives, and the body follows the path only while the
// sum is positive. The sums here are -5, -5 + 3 = -2, -2 + 10 = 8 and 8 + 92 = 100, the last being
// the length of the path. Clamping a backward step to zero would put the body at 3 after the
// second step.
TEST(Motion, BackwardRootMotionWaitsUntilTheDistanceIsPositiveAgain)
{
    CGameObject owner(1);
    auto* motion = new CMotionComponent(&owner);
    owner.AddComponent(motion);
    motion->Init();
    motion->GetPath()->ClearPath();
    motion->GetPath()->AddPoint(vector3df(0, 0, 0));
    motion->GetPath()->AddPoint(vector3df(0, 100, 0));
    motion->StartRunPath();
    ASSERT_EQ(CMotionComponent::MODE_RUN_PATH, motion->GetMode());
    struct SStep { float forward; float y; };
    const SStep steps[] = {
        {-5.0f, 0.0f},  // backwards: travelled -5, nothing moves
        {3.0f, 0.0f},   // -2: still nothing
        {10.0f, 8.0f},  // 8: along the path
        {92.0f, 100.0f},  // the end
    };
    for (const SStep& s : steps) {
        // The event carries a pair of distances, and the forward travel is the second one. The
        // first stays 0 throughout, so nothing here depends on it.
        const float distances[2] = {0.0f, s.forward};
        owner.OnEvent(CMotionComponent::EVENT_ROOT_MOTION, distances);
        EXPECT_NEAR(s.y, owner.GetPosition().Y, 1e-4f) << s.forward;
    }
    EXPECT_EQ(CMotionComponent::MODE_NONE, motion->GetMode());
    // In the point mode the animation's distance is ignored.
    motion->StartFreeMove(vector3df(0, 200, 0));
    const float distances[2] = {0.0f, 50.0f};
    owner.OnEvent(CMotionComponent::EVENT_ROOT_MOTION, distances);
    EXPECT_NEAR(100.0f, owner.GetPosition().Y, 1e-4f);
}

TEST(Motion, StartsThatNeedAMeshOrADistance)
{
    navfile::SNavMesh strip = navfile::SampleStrip(0.0f, 1000.0f, 4);
    navfile::BuildNavMesh(strip);
    std::vector<std::uint8_t> bytes = navfile::WriteNavMeshRecord(strip);
    CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    std::unique_ptr<CNavMesh> mesh(new CNavMesh());
    ASSERT_TRUE(mesh->Create(&stream));
    CZone zone(1);
    zone.SetNavMesh(std::move(mesh));

    CGameObject owner(1);
    owner.SetPosition(vector3df(100, 50, 0));
    owner.m_zone = &zone;
    auto* motion = new CMotionComponent(&owner);
    owner.AddComponent(motion);
    motion->Init();
    // The goal is off by 0.5 in x and 0.9 in y, each under 1, although the straight distance is
    // about 1.03. It counts as already reached, and no run starts.
    motion->StartRunToPositionUsingNavMesh(vector3df(100.5f, 50.9f, 0), &zone);  // within 1 unit
    EXPECT_EQ(CMotionComponent::MODE_NONE, motion->GetMode());
    motion->StartRunToPositionUsingNavMesh(vector3df(800, 50, 0), &zone);
    EXPECT_EQ(CMotionComponent::MODE_RUN_PATH, motion->GetMode());
    // From x = 100 to x = 800 the strip is open, so the route is one straight line of 700 units.
    EXPECT_NEAR(700.0f, motion->GetPathLength(), 1e-2f);
    EXPECT_EQ(vector3df(800, 50, 0), motion->GetDestination());
    motion->StopMotion();
    // The zone and its mesh are still in place here, so only the step count of zero can stop this
    // strafe. The next one asks for two steps but has lost its zone, which tests the other
    // condition alone.
    motion->StartStrafeLeft(0);  // no steps
    EXPECT_EQ(CMotionComponent::MODE_NONE, motion->GetMode());
    owner.m_zone = nullptr;      // no mesh
    motion->StartStrafeRight(2);
    EXPECT_EQ(CMotionComponent::MODE_NONE, motion->GetMode());
}

namespace {

// A body that runs on the walking skeleton's clip "walk" (its hip carries the root motion),
// with a health component of 100.
class MotionOnAWalk : public walktest::CWalkBodyTest
{
protected:
    MotionOnAWalk() : CWalkBodyTest("motionwalk") {}
    // The base class goes first because it makes the object and its animation. Maximum health is
    // set before the reset, so the body starts with enough to outlive a small hit. The animation
    // is activated and initialised before the motion, which needs the run clip and the hip node
    // named in its record.
    void SetUp() override
    {
        CWalkBodyTest::SetUp();
        health = new CHealthComponent(object.get());
        health->SetMaxHealth(100.0f);
        health->ResetComponent();
        object->AddComponent(health);
        moves.m_motionNode = "hip";
        moves.m_runAnimation = "walk";
        moves.m_runAnimationSpeed = 1.0f;
        motion = new CMotionComponent(object.get());
        object->AddComponent(motion);
        motion->SetTemplate(&moves);
        motion->Load(nullptr);
        animation->OnObjActivate();
        animation->Init();
        motion->OnObjActivate();
        motion->Init();
    }

    CComponentMotion moves;
    CHealthComponent* health = nullptr;
    CMotionComponent* motion = nullptr;
};

} // namespace

// Root motion comes from the clip, so stopping a run has to do two things: leave the path mode and
// stop the clip from carrying the body. If only the mode changed, the animation would go on moving
// a body that should stand still. A hit of 5 out of 100 covers the surviving case and one of 500
// the fatal one.
TEST_F(MotionOnAWalk, AHitOrADeathStopsTheRunItsClipCarries)
{
    motion->GetPath()->ClearPath();
    motion->GetPath()->AddPoint(vector3df(0, 0, 0));
    motion->GetPath()->AddPoint(vector3df(0, 1000, 0));
    motion->StartRunPath();
    ASSERT_EQ(CMotionComponent::MODE_RUN_PATH, motion->GetMode());
    ASSERT_TRUE(animation->HasCurrentAnimationMotionUpdate()) << "the run clip carries the body";
    CDamage shot;
    shot.m_amount = 5.0f;
    shot.m_type = DAMAGE_SHOT;
    object->ReceiveDamage(shot, false);
    ASSERT_FALSE(object->IsDead());
    EXPECT_EQ(CMotionComponent::MODE_NONE, motion->GetMode()) << "the hit stops the run";
    EXPECT_FALSE(animation->HasCurrentAnimationMotionUpdate());
    // Started again, the run goes on until the body dies.
    motion->StartRunPath();
    ASSERT_EQ(CMotionComponent::MODE_RUN_PATH, motion->GetMode());
    shot.m_amount = 500.0f;
    object->ReceiveDamage(shot, false);
    ASSERT_TRUE(object->IsDead());
    EXPECT_EQ(CMotionComponent::MODE_NONE, motion->GetMode());
}

// The AI controller: attack tickets, the melee slot and the grenade marker, reset, safe
// positions, throwable picks and the order of its registries.
namespace {

struct SBusRecorder : IEventRecv
{
    // Stores the type number and not the event pointer, so the checks do not depend on how long
    // the bus keeps the event.
    void onEvent(const IEvent* e, const EventManager*) override { types.push_back(e->m_type); }
    std::vector<unsigned int> types;
};

// A controller record with only the ticket percentage set; the other fields keep their defaults.
CComponentAIController Percent(int percent)
{
    CComponentAIController r;
    r.m_activePercent = percent;
    return r;
}

} // namespace

TEST(AIController, TicketsFollowTheEnemyCountAndTheLastDeathRaisesOneNotice)
{
    GlobalEventManager bus;
    SBusRecorder recv;
    bus.attach(CAIController::EVENT_ALL_ENEMIES_DEAD, &recv);
    bus.UpdateEvents(0);

    CComponentAIController record = Percent(50);
    CAIController ai(&record);
    EXPECT_EQ(1, ai.GetTicketCount());
    std::vector<std::unique_ptr<CGameObject>> enemies;
    for (int i = 0; i < 4; ++i)
        enemies.push_back(MakeActor(100 + i, float(i) * 100.0f, 0, 0));

    // (enemies x 50) / 100, never below 1.
    const int afterRegister[] = {1, 1, 1, 2};
    for (int i = 0; i < 4; ++i) {
        ai.RegisterEnemy(enemies[std::size_t(i)].get());
        EXPECT_EQ(afterRegister[i], ai.GetTicketCount()) << i + 1 << " enemies";
    }
    ai.RegisterEnemy(enemies[0].get());  // twice: nothing changes
    EXPECT_EQ(4, ai.GetEnemyCount());
    EXPECT_EQ(2, ai.GetTicketCount());

    for (int i = 0; i < 3; ++i)
        ai.UnregisterEnemy(enemies[std::size_t(i)].get());
    EXPECT_EQ(1, ai.GetTicketCount());
    // Notices wait in the bus until it is pumped, so checking the list without this call would
    // prove nothing. One enemy is still registered, and no notice may be out yet.
    bus.UpdateEvents(0);
    EXPECT_TRUE(recv.types.empty());

    ai.UnregisterEnemy(enemies[3].get());
    ai.UnregisterEnemy(enemies[3].get());  // not registered any more: silent
    bus.UpdateEvents(0);
    // One entry for two calls: the notice belongs to the moment the last registered enemy leaves,
    // not to finding the registry empty. The literal also pins the event's number for other
    // listeners.
    EXPECT_EQ(std::vector<unsigned int>{42}, recv.types);
    EXPECT_EQ(1, ai.GetTicketCount());
}

// 7 x 50 / 100 is 3.5, and the fraction is cut, not rounded up to 4.
TEST(AIController, SevenEnemiesAtFiftyPercentGiveThreeTickets)
{
    CComponentAIController record = Percent(50);
    CAIController ai(&record);
    std::vector<std::unique_ptr<CGameObject>> enemies;
    for (int i = 0; i < 7; ++i) {
        enemies.push_back(MakeActor(i, 0, 0, 0));
        ai.RegisterEnemy(enemies.back().get());
    }
    EXPECT_EQ(3, ai.GetTicketCount());
}

// Without an argument IsMeleeEnemy asks whether the slot is taken at all; with one it asks whether
// that object holds it. A null argument therefore matches an empty slot and gives true, so a
// caller must not read that answer as somebody being in melee.
TEST(AIController, MeleeSlotAndTicketAreFreedWhenTheHolderLeaves)
{
    CAIController ai(nullptr);
    auto a = MakeActor(1, 0, 0, 0);
    auto b = MakeActor(2, 0, 0, 0);
    ai.RegisterEnemy(a.get());
    ai.RegisterEnemy(b.get());
    ai.SetMeleeEnemy(a.get());
    ai.SetEnemyActive(a.get());
    EXPECT_TRUE(ai.IsMeleeEnemy(a.get()));
    EXPECT_FALSE(ai.IsMeleeEnemy(nullptr));

    ai.UnregisterEnemy(b.get());  // not the holder: the slot stays
    EXPECT_TRUE(ai.IsMeleeEnemy());
    ai.UnregisterEnemy(a.get());
    EXPECT_FALSE(ai.IsMeleeEnemy());
    EXPECT_TRUE(ai.IsMeleeEnemy(nullptr));
    // A holder that leaves cannot keep its attack ticket either.
    EXPECT_FALSE(ai.IsEnemyActive(a.get()));
    EXPECT_EQ(0, ai.GetActiveCount());

    // The melee slot is freed whatever the argument; so is the grenade marker.
    ai.SetMeleeEnemy(b.get());
    // The slot belongs to b, and a is passed on purpose. The call does not compare its argument
    // with the holder, so a caller who wants to free only its own slot has to ask IsMeleeEnemy
    // first.
    ai.UnsetMeleeEnemy(a.get());
    EXPECT_FALSE(ai.IsMeleeEnemy());
    CGameObject grenade(9);
    ai.SetGrenadeActive(&grenade);
    EXPECT_TRUE(ai.IsGrenadeActive());
    EXPECT_TRUE(ai.IsGrenadeActive(&grenade));
    ai.UnsetGrenadeActive(nullptr);
    EXPECT_FALSE(ai.IsGrenadeActive());
}

// Separates what a reset clears from what it keeps. Enemies, active attackers, turrets and the
// grenade marker go, and the single melee rule returns to true. Groups, throwables and the last
// known target position stay, together with the enemy who reported it.
TEST(AIController, ResetKeepsGroupsThrowablesTicketsAndTheLastPosition)
{
    CComponentAIController record = Percent(50);
    CAIController ai(&record);
    std::vector<std::unique_ptr<CGameObject>> enemies;
    for (int i = 0; i < 4; ++i) {
        enemies.push_back(MakeActor(i, 0, 0, 0));
        ai.RegisterEnemy(enemies.back().get());
    }
    ai.SetEnemyActive(enemies[0].get());
    auto turret = MakeActor(50, 0, 0, 0);
    auto box = MakeActor(60, 0, 0, 0);
    ai.RegisterTurret(turret.get());
    ai.AddThrowableObject(box.get());
    ai.CreateGroup(7, true, false);
    ai.RegisterLastPositionOfTarget(vector3df(1, 2, 3), enemies[1].get(), nullptr);
    CGameObject grenade(99);
    ai.SetGrenadeActive(&grenade);
    ai.SetSingleMeleeRule(false);

    ai.Reset();
    EXPECT_EQ(0, ai.GetEnemyCount());
    EXPECT_EQ(0, ai.GetActiveCount());
    EXPECT_EQ(0, ai.GetTurretCount());
    EXPECT_FALSE(ai.IsGrenadeActive());
    EXPECT_TRUE(ai.GetSingleMeleeRule());
    // Still 4 x 50 / 100 = 2. Reset does not recount: with no enemies left the formula would give
    // 1, and the count is next worked out when the registry changes.
    EXPECT_EQ(2, ai.GetTicketCount());
    EXPECT_EQ(1, ai.GetThrowableCount());
    EXPECT_EQ(1, ai.GetGroupCount());
    EXPECT_EQ(vector3df(1, 2, 3), ai.GetLastTargetPosition());
    EXPECT_EQ(enemies[1].get(), ai.GetLastReporter());
}

// Lookup returns the earliest group with the id, so a second one with the same id exists and is
// counted but cannot be reached by id. Code that wants one squad per id has to look it up before
// creating it.
TEST(AIController, GroupsAreFoundByTheirFirstId)
{
    CAIController ai(nullptr);
    CAIGroup* first = ai.CreateGroup(3, false, false);
    ai.CreateGroup(3, true, true);  // duplicates are accepted
    EXPECT_EQ(first, ai.GetGroupById(3));
    EXPECT_EQ(nullptr, ai.GetGroupById(4));
    EXPECT_EQ(2, ai.GetGroupCount());
}

TEST(AIController, IsPositionSafeNamesTheBodyInTheWayButNotADestination)
{
    CAIController ai(nullptr);
    auto self = MakeActor(1, 0, 0, 0, 2, 20.0f);
    auto body = MakeActor(2, 100, 0, 0, 2, 20.0f);
    auto mover = MakeActor(3, 500, 0, 0, 2, 20.0f);
    CMotionComponent* motion = new CMotionComponent(mover.get());
    mover->AddComponent(motion);
    for (CGameObject* o : {self.get(), body.get(), mover.get()})
        ai.RegisterEnemy(o);
    motion->SetSpeed(100.0f);
    motion->StartFreeMove(vector3df(300, 0, 0));  // heading for (300, 0, 0)

    struct SCase { float x; bool safe; CGameObject* blocker; };
    // Bodies are compared by the sum of the two radii, 20 + 20 = 40, and only a strictly smaller
    // distance blocks. At 200 the point is 100 away both from the body and from the mover's
    // destination, so it is free.
    const SCase cases[] = {
        {0.0f, true, nullptr},      // self is skipped
        {100.0f, false, body.get()},
        {139.9f, false, body.get()},  // 39.9 from the body: the two radii make 40
        {140.0f, true, nullptr},      // exactly the sum of the radii: not nearer
        {300.0f, false, nullptr},     // another enemy's destination: no blocker written
        {200.0f, true, nullptr},
    };
    for (const SCase& c : cases) {
        // Cleared for every case, because a refusal caused by a destination leaves the pointer
        // untouched. A caller has to do the same, or a blocker from an earlier query would look
        // current. The second call shows that the out parameter may be null.
        CGameObject* blocker = nullptr;
        EXPECT_EQ(c.safe, ai.IsPositionSafe(self.get(), vector3df(c.x, 0, 0), &blocker)) << c.x;
        EXPECT_EQ(c.blocker, blocker) << c.x;
        EXPECT_EQ(c.safe, ai.IsPositionSafe(self.get(), vector3df(c.x, 0, 0), nullptr)) << c.x;
    }
    // A motion that has stopped no longer claims its destination.
    motion->StopMotion();
    EXPECT_TRUE(ai.IsPositionSafe(self.get(), vector3df(300, 0, 0), nullptr));
}

namespace {

// A throwable at a point in a zone, with its flight (type 45) and a stand-in collision (type 9).
struct SThrowable
{
    std::unique_ptr<CGameObject> object;
    IComponent* collision = nullptr;
};

// Places a throwable on team 0 at ground height in the given zone, which is only borrowed. Leaving
// out the flight component makes an object that cannot be thrown. The collision component is kept
// at hand so that a test can compare its state before and after a query.
SThrowable MakeThrowable(int id, float x, float y, CZone* zone, bool withFlight = true)
{
    SThrowable t;
    t.object = MakeActor(id, x, y, 0, 0);
    t.object->m_zone = zone;
    if (withFlight)
        t.object->AddComponent(new CThrowMotionComponent(t.object.get()));
    t.collision = t.object->AddComponent(new IComponent(9, t.object.get()));
    return t;
}

} // namespace

TEST(AIController, GetThrowableObjectKeepsItsBoundsInclusive)
{
    CAIController ai(nullptr);
    CZone zone(1), other(2);
    auto thrower = MakeActor(1, 0, 0, 0);
    auto target = MakeActor(2, 0, 300, 0, 1);
    const vector3df facing(0, 1, 0);

    struct SCase { const char* what; float x, y; CZone* zone; bool flight; bool enabled; bool picked; };
    // The thrower stands at the origin facing +y and the target at (0, 300). A box at y = 200 is
    // exactly 100 from the target and passes; at 201 it is 99 away and fails. For the cone, (20,
    // 50) has cosine 50 / 53.9 = 0.93, above 0.5, while (100, 10) has about 0.1.
    const SCase cases[] = {
        {"exactly at the radius", 0, 500, &zone, true, true, true},
        {"just outside the radius", 0, 500.1f, &zone, true, true, false},
        {"exactly at the minimum distance from the target", 0, 200, &zone, true, true, true},
        {"nearer than the minimum distance", 0, 201, &zone, true, true, false},
        {"in another zone", 0, 100, &other, true, true, false},
        {"disabled", 0, 100, &zone, true, false, false},
        {"inside the cone", 20, 50, &zone, true, true, true},
        {"outside the cone", 100, 10, &zone, true, true, false},
        {"under the thrower (no horizontal direction)", 0, 0, &zone, true, true, false},
        {"without a flight", 0, 100, &zone, false, true, false},
    };
    for (const SCase& c : cases) {
        SThrowable t = MakeThrowable(10, c.x, c.y, c.zone, c.flight);
        t.object->Enable(c.enabled);
        ai.AddThrowableObject(t.object.get());
        // Radius 500, cone cosine 0.5 (60 degrees each side), minimum distance 100.
        CGameObject* picked = ai.GetThrowableObject(&zone, target.get(), thrower->GetPosition(), 200.0f, facing,
                                                    500.0f, 0.5f, 100.0f);
        EXPECT_EQ(c.picked ? t.object.get() : nullptr, picked) << c.what;
        // Only one candidate is registered at a time, so the random choice has no say in the
        // result. Removing it also matters because the object dies at the end of this pass, and it
        // has no throwable component that would sign it off.
        ai.RemoveThrowableObject(t.object.get());
    }
}

// The query may change a candidate's collision while it checks the throw, but has to put back the
// state it found. Switching it on without looking would bring a collision to life that somebody
// had turned off, so one box starts with it on and the other with it off.
TEST(AIController, GetThrowableObjectGivesTheCollisionBackAsItWas)
{
    CAIController ai(nullptr);
    CZone zone(1);
    auto target = MakeActor(2, 0, -100, 0, 1);
    SThrowable on = MakeThrowable(10, 0, 100, &zone);
    SThrowable off = MakeThrowable(11, 0, 120, &zone);
    off.collision->Enable(false);
    ai.AddThrowableObject(on.object.get());
    ai.AddThrowableObject(off.object.get());
    ai.GetThrowableObject(&zone, target.get(), vector3df(0, 0, 0), 200.0f, vector3df(0, 1, 0), 500.0f, 0.5f, 1.0f);
    EXPECT_TRUE(on.collision->IsEnabled());
    EXPECT_FALSE(off.collision->IsEnabled());
}

TEST(AIController, RegistriesWalkInRegistrationOrderWhateverTheAddresses)
{
    CAIController ai(nullptr);
    // Objects made in one order, registered in the reverse order: the walk follows the
    // registration, so a replay meets the enemies in the same order on every run.
    std::vector<std::unique_ptr<CGameObject>> enemies;
    for (int i = 0; i < 6; ++i)
        enemies.push_back(MakeActor(i, 0, 0, 0));
    for (int i = 5; i >= 0; --i)
        ai.RegisterEnemy(enemies[std::size_t(i)].get());
    // Registration gave 5, 4, 3, 2, 1, 0. Taking 3 out and adding it again moves it to the end; it
    // does not get its old place back.
    ai.UnregisterEnemy(enemies[3].get());
    ai.RegisterEnemy(enemies[3].get());  // again: now the last
    std::vector<int> order;
    ai.ForEachEnemy([&](CGameObject* e) { order.push_back(e->GetID()); });
    EXPECT_EQ((std::vector<int>{5, 4, 2, 1, 0, 3}), order);

    // All at one distance: the earliest registered is the closest.
    EXPECT_EQ(enemies[5].get(), ai.GetClosestEnemy(vector3df(10, 0, 0)));
    CGameObject* out = nullptr;
    ai.GetClosestEnemy(enemies[5].get(), vector3df(10, 0, 0), &out);
    EXPECT_EQ(enemies[4].get(), out);
}

TEST(AIController, ThrowablePicksRepeatWithTheSeed)
{
    CAIController ai(nullptr);
    CZone zone(1);
    auto target = MakeActor(2, 0, -100, 0, 1);
    std::vector<SThrowable> boxes;
    for (int i = 0; i < 5; ++i) {
        boxes.push_back(MakeThrowable(20 + i, float(i) * 10.0f, 100, &zone));
        ai.AddThrowableObject(boxes.back().object.get());
    }
    // The seed is put back before the eight picks, so both runs must draw the same sequence. A
    // cone cosine of 0 accepts the whole half plane ahead, which keeps all five boxes as
    // candidates and gives the draw something to choose from.
    auto run = [&] {
        g_nRandomSeed = 1234;
        std::vector<int> picks;
        for (int i = 0; i < 8; ++i)
            picks.push_back(ai.GetThrowableObject(&zone, target.get(), vector3df(0, 0, 0), 200.0f,
                                                  vector3df(0, 1, 0), 500.0f, 0.0f, 1.0f)->GetID());
        return picks;
    };
    EXPECT_EQ(run(), run());
}

TEST(AIController, AlertReachesOnlyEnemiesThatDidNotSeeTheirTarget)
{
    CAIController ai(nullptr);
    auto source = MakeActor(1, 0, 0, 0);
    auto calm = MakeActor(2, 0, 0, 0);
    auto watching = MakeActor(3, 0, 0, 0);
    auto player = MakeActor(4, 0, 50, 0, 1);
    CComponentAwareness record;
    record.m_alertSightDistance = 1000.0f;
    record.m_alertSightAngle = 360.0f;
    record.m_sightDistance = 1000.0f;
    record.m_sightAngle = 360.0f;
    std::vector<CAwarenessComponent*> senses;
    for (CGameObject* o : {source.get(), calm.get(), watching.get()}) {
        auto* a = new CAwarenessComponent(o);
        o->AddComponent(a);
        a->SetTemplate(&record);
        a->Load(nullptr);
        a->Init();
        senses.push_back(a);
        ai.RegisterEnemy(o);
    }
    // The watcher sees the player this pass; the calm one tracks nothing.
    senses[2]->SetTrackedTarget(player.get());
    senses[2]->Update(50);
    ASSERT_TRUE(senses[2]->IsSeen());

    ai.AlertEnemies(source.get(), player.get());
    EXPECT_FALSE(senses[0]->IsAlerted());  // the source itself
    EXPECT_TRUE(senses[1]->IsAlerted());
    EXPECT_FALSE(senses[2]->IsAlerted());
}

// The component finds the controller by itself, so the controller has to exist before Init. A
// second Init must not add the box twice. Reset takes it out, Init puts it back, and destroying
// the object also removes it, or the registry would keep a pointer to a dead crate.
TEST(ThrowableComponent, RegistersOnInitAndLeavesOnReset)
{
    CAIController ai(nullptr);
    CGameObject box(5);
    auto* throwable = new CThrowableComponent(&box);
    box.AddComponent(throwable);
    throwable->Load(nullptr);
    throwable->Init();
    throwable->Init();  // only a message
    EXPECT_EQ(1, ai.GetThrowableCount());
    throwable->ResetComponent();
    EXPECT_EQ(0, ai.GetThrowableCount());
    throwable->Init();
    {
        CGameObject crate(6);
        auto* other = new CThrowableComponent(&crate);
        crate.AddComponent(other);
        other->Load(nullptr);
        other->Init();
        EXPECT_EQ(2, ai.GetThrowableCount());
    }
    EXPECT_EQ(1, ai.GetThrowableCount());  // the destroyed crate left the registry
}

// UnsetGrenadeActive frees the marker even for a null argument, so comparing the holder with the
// exploding grenade has to happen on the way there. Without it, any explosion would let another
// enemy throw while the marked grenade is still in the air. StartExplode is called directly, so
// the fuse time plays no part.
TEST(AIControllerGrenade, AnExplodingGrenadeGivesTheMarkerBackOnlyWhenItHoldsIt)
{
    GlobalEventManager bus;
    CAIController ai(nullptr);
    CComponentGrenade record;
    record.m_fuseTime = 100;
    record.m_explosionEffectId = -1;
    CGameObject thrown(60), other(61);
    auto* grenade = new CGrenadeComponent(&thrown);
    grenade->SetTemplate(&record);
    thrown.AddComponent(grenade);
    grenade->Load(nullptr);
    grenade->Init();
    auto* second = new CGrenadeComponent(&other);
    second->SetTemplate(&record);
    other.AddComponent(second);
    second->Load(nullptr);
    second->Init();

    // Another grenade's explosion leaves the marker of the one in flight.
    ai.SetGrenadeActive(&thrown);
    second->StartExplode();
    EXPECT_TRUE(ai.IsGrenadeActive(&thrown));
    // Its own explosion gives it back: the next enemy may throw.
    grenade->StartExplode();
    EXPECT_FALSE(ai.IsGrenadeActive());
}

TEST(AIController, ClosestEnemyIsTheNearestLivingOne)
{
    CAIController ai(nullptr);
    std::vector<std::unique_ptr<CGameObject>> enemies;
    const float xs[] = {300.0f, 100.0f, 200.0f, -150.0f};
    for (int i = 0; i < 4; ++i) {
        enemies.push_back(MakeActor(i, xs[i], 0, 0));
        ai.RegisterEnemy(enemies.back().get());
    }
    // From the origin the distances are 300, 100, 200 and 150, so the enemy at 100 wins. From 280
    // the one at 300 is 20 away. From -40 the one at -150 is 110 away against 140 for the one at
    // 100.
    EXPECT_EQ(enemies[1].get(), ai.GetClosestEnemy(vector3df(0, 0, 0)));
    EXPECT_EQ(enemies[0].get(), ai.GetClosestEnemy(vector3df(280, 0, 0)));
    EXPECT_EQ(enemies[3].get(), ai.GetClosestEnemy(vector3df(-40, 0, 0)));
    enemies[1]->SetDead(true); // the dead are passed over
    EXPECT_EQ(enemies[3].get(), ai.GetClosestEnemy(vector3df(0, 0, 0)));
    for (auto& e : enemies)
        e->SetDead(true);
    EXPECT_EQ(nullptr, ai.GetClosestEnemy(vector3df(0, 0, 0)));
}

// The brain: tickets passing between enemies, attacks without tickets on other teams,
// hurts by team-mates, death and activation, and the idle search around the last sighting.
namespace {

// The body as the brain sees it, with the searches it was asked for.
class CRecordingNPC : public CNPCComponent
{
public:
    using CNPCComponent::CNPCComponent;
    // The request is only written down and no search begins, so the brain stays idle and can ask
    // again on its next update.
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
    // Everything is attached before the first Init, because the senses look for the brain when
    // they choose the list mode. The record's m_goal takes the attack interval in milliseconds; it
    // is written after Load and before Init. Health is optional, and a soldier needs it only if it
    // is to be hit through ReceiveDamage.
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
    // Senses run before the brain, so the brain decides on what was perceived in this same frame.
    // The body component is not updated; the tests start and stop its actions through the brain or
    // by hand.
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

// A record with nothing filled in. The brain tests put targets, flags and scores in by hand, so
// that the decisions under test do not hang on the geometry of sight and hearing.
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
    // The first round only chose the target and entered the attack state; the ticket is asked for
    // in the second. Updates run in a fixed order, so a asks first and takes the only one, and b
    // finds none left.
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
    // The release and the new wait fall in the same update: the timer restarts at the interval of
    // 1000 and loses this frame's 50 ms at once. The ticket is free before b is updated, so b gets
    // it in the same round.
    EXPECT_EQ(1000 - 50, a.brain->GetAttackTimer());
    b.Update(50);
    EXPECT_TRUE(ai->IsEnemyActive(b.object.get()));
    EXPECT_EQ(CNPCComponent::ACTION_ATTACK, b.npc->GetAction());
    EXPECT_EQ(1, ai->GetActiveCount());
}

// Tickets limit how many enemies go for the player's side at once. The target here is on team 3
// and not on the player's team 1, so the attack starts although the only ticket is taken, and the
// attacker takes none.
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
    // No update runs between the hit and these checks: the shooter's attack ends and its ticket is
    // returned inside the damage event itself. The victim still lists the shooter, with a score of
    // 1 and marked as known, so friendly fire is not forgotten.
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

// The owner's own hit counts as a team-mate's: an attacking NPC struck by itself (a team's hit
// takes nothing) stops its attack and gives its ticket back.
TEST(AIBrain, AnAttackerHitByItselfStopsLikeATeamMate)
{
    CLevel level;
    auto player = MakeActor(1, 0, 500, 0, 1);
    level.SetPlayer(player.get());
    CAIController* ai = level.GetAIController();
    const CComponentAwareness senses = BlindSenses();
    SSoldier shooter(11, 100, 2, &senses, 1000, true);
    ai->RegisterEnemy(shooter.object.get());
    shooter.npc->SetPrimaryTarget(player.get());
    shooter.Update(50);
    shooter.Update(50);
    ASSERT_EQ(CNPCComponent::ACTION_ATTACK, shooter.npc->GetAction());
    ASSERT_TRUE(ai->IsEnemyActive(shooter.object.get()));

    CDamage own;
    own.m_type = DAMAGE_SHOT;
    own.m_attacker = shooter.object.get();
    // Victim and attacker are one object here, so the code runs on the brain that is handling its
    // own hurt event. Action and ticket must be released just as they are when a different
    // team-mate was the shooter.
    shooter.object->ReceiveDamage(own, false);
    EXPECT_EQ(CNPCComponent::ACTION_NONE, shooter.npc->GetAction());
    EXPECT_FALSE(ai->IsEnemyActive(shooter.object.get()));
}

// Registration hangs on the activation event and not on construction, and an object that is
// invisible at that moment is left out. Death has to remove both the registration and the ticket;
// a ticket kept by a dead enemy would lower the number of attackers for good.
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
    // Without a reported sighting there is no point to search around, so an idle member of a
    // searching squad must not send its body anywhere.
    EXPECT_TRUE(s.npc->searches.empty());  // nobody has seen a target yet

    auto reporter = MakeActor(20, 0, 0, 0);
    const vector3df last(1000, 2000, 0);
    ai->RegisterLastPositionOfTarget(last, reporter.get(), nullptr);
    g_nRandomSeed = 77;
    // The body never starts moving, so the brain asks once per update and fifty updates give fifty
    // points. They lie in a ring of about 100 to 299 units around the sighting, at the sighting's
    // height. The seed is fixed, so a failure repeats, and the bounds leave 0.01 for rounding.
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
    // Turning is done through the motion component, so this soldier needs one. The source lies
    // along +x, which is -90 in the heading convention checked by the facing test.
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
    // A goal that is neither none nor patrol: the same alert is ignored under it and accepted once
    // the goal is patrol, so an alert cannot pull an NPC away from other orders.
    busy.npc->SetGoalKind(1024);
    busy.object->OnEvent(CAwarenessComponent::EVENT_ALERT, &alert);
    EXPECT_EQ(CAIComponent::STATE_IDLE, busy.brain->GetState());
    busy.npc->SetGoalKind(CNPCComponent::GOAL_PATROL);
    busy.object->OnEvent(CAwarenessComponent::EVENT_ALERT, &alert);
    EXPECT_EQ(CAIComponent::STATE_SELECT_TARGET, busy.brain->GetState());

    // A hurt without a damage record the AI can read still wakes an idle brain.
    SSoldier hit(12, 0, 2, &senses, 1000);
    // The event has a null payload, so the handler must not read an attacker from it before
    // checking. Waking the brain needs no attacker.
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
            // The flag is set by hand in place of a real sighting. Below, only the brain is
            // updated, so no sense pass can change the flag before the choice is made.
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
    // Half the preferred range is 500. At 600 and 900 both perceived foes are now outside it, so
    // the squad's target wins although it is 3000 away. The score of the far foe goes back to 0
    // first, because 0.8 would have won over everything.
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

// Squads: members, the kill-target objective, the player handed to the nearest member, and the
// group component that joins them.
namespace {

struct SSquadFixture
{
    // The squad is created to hand the player to its nearest member. Members stand at x 300, 100
    // and 200 with the player at 0, so index 1 is nearest. Each one is added before it is
    // activated. The level is the first field, so the controller outlives the members; the
    // component and recorder lists only borrow.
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

    f.group->SetObjective_KillTarget(f.target.get(), 0);
    // One notice per member for one objective: all three were activated in the fixture, and only
    // active members are told.
    for (CEventRecorder* r : f.recorders)
        EXPECT_EQ(1, r->Count(CAIGroup::EVENT_OBJECTIVE_CHANGED));
    f.level.GetAIController()->Update(50);
    EXPECT_EQ(nullptr, f.npcs[0]->GetPrimaryTarget());
    EXPECT_EQ(f.player.get(), f.npcs[1]->GetPrimaryTarget());  // x 100: the nearest
    EXPECT_EQ(nullptr, f.npcs[2]->GetPrimaryTarget());

    // While one member holds the player nobody else gets it, even if nearer now.
    f.members[2]->SetPosition(vector3df(10, 0, 0));
    f.level.GetAIController()->Update(50);
    EXPECT_EQ(nullptr, f.npcs[2]->GetPrimaryTarget());

    // The player's team never receives the player; the dead neither.
    f.npcs[1]->SetPrimaryTarget(nullptr);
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
    f.group->SetObjective_KillTarget(near.get(), 0);
    // Seen from the member at x 100, the target at 150 is 50 away and the one at 1000 is 900 away,
    // so the nearer is given. The order in which they were added does not matter. Asking also
    // marks the member as having a target.
    EXPECT_EQ(near.get(), f.group->RequestTarget(f.members[1].get()));
    EXPECT_EQ(CAIGroup::MEMBER_ACTIVE | CAIGroup::MEMBER_HAS_TARGET, f.group->GetMembers()[1].flags);
    near->SetDead(true);
    EXPECT_EQ(f.target.get(), f.group->RequestTarget(f.members[1].get()));
    f.target->SetDead(true);
    // The objective outlasts its last target until the controller's next update clears it. In
    // between, HasObjective can be true with nobody left to kill, so callers must not take it as a
    // promise of a live target.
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
    // Activity is worked out again from the members when one is deactivated. The stranger is not
    // among them, so the mark it left does not keep the squad active.
    group.Deactivate(a.get());
    EXPECT_FALSE(group.IsActive());
    group.SetObjective_KillTarget(stranger.get());
    EXPECT_EQ(0, heard->Count(CAIGroup::EVENT_OBJECTIVE_CHANGED));  // b is not active
    group.RemoveMember(a.get());
    ASSERT_EQ(1u, group.GetMembers().size());
    EXPECT_EQ(b.get(), group.GetMembers()[0].object);
}

TEST(GroupComponent, JoinsOneSquadPerIdAndSetGroupChangesOnlyItsOwnRecord)
{
    CAIController ai(nullptr);
    CComponentEnemyGroup shared;
    shared.m_groupId = 5;
    shared.m_assignPlayerTarget = true;
    shared.m_canSearchTarget = false;
    CComponentEnemyGroup otherSettings = shared;
    otherSettings.m_assignPlayerTarget = false;
    otherSettings.m_canSearchTarget = true;

    CGameObject a(1), b(2), c(3);
    // Stops short of Init on purpose. The first Init for an id creates the squad with that
    // record's settings, so the test has to control the order in which the components are
    // initialised.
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
    // Object b asks for the opposite settings under the same id. It joins the existing squad and
    // its own settings are passed over, so members of one squad should carry the same ones.
    EXPECT_TRUE(squad->GivesTargetToNearest());  // the first object's settings
    EXPECT_FALSE(squad->CanSearchTarget());
    EXPECT_EQ(squad, CAIGroup::GetGroupOf(&a));

    // Registering a member activates it in its squad.
    ai.RegisterEnemy(&a);
    EXPECT_TRUE(squad->IsActive());
    ai.UnregisterEnemy(&a);
    EXPECT_FALSE(squad->IsActive());

    // SetGroup on an object that uses the shared record: the shared record keeps id 5.
    ga->SetGroup(7);
    EXPECT_EQ(5, shared.m_groupId);
    ga->ReInit();
    gc->Init();
    EXPECT_EQ(7, ga->GetGroupId());
    EXPECT_EQ(5, gc->GetGroupId());
    EXPECT_EQ(2, ai.GetGroupCount());
    // Squad 5 had a and b; a moved to 7 and c came in from the untouched shared record, so it has
    // two members again.
    EXPECT_EQ(2u, squad->GetMembers().size());  // a left squad 5, c joined it
    EXPECT_EQ(ai.GetGroupById(7), ga->GetGroup());

    // A negative id joins nothing new.
    CComponentEnemyGroup none;
    none.m_groupId = -1;
    CGameObject d(4);
    CGroupComponent* gd = make(d, &none);
    gd->Init();
    EXPECT_EQ(nullptr, gd->GetGroup());
    EXPECT_EQ(2, ai.GetGroupCount());
}

// The spawn manager's wave timeline: thresholds, the -260 start clock, delays, object ids,
// short waves, the end notice and "reset".
namespace {

// Hands out objects it makes itself (team 2, so the controller counts them as aliens once
// registered) and no teleport effects.
class CTestSpawner : public CSpawnManager
{
public:
    using CSpawnManager::CSpawnManager;
    std::vector<std::unique_ptr<CGameObject>> made;
    std::map<int, int> taken;

protected:
    CGameObject* TakeFromPool(int templateId) override
    {
        // Counted before the refusals below, so the map shows what was asked for and not what was
        // delivered.
        ++taken[templateId];
        if (templateId == TELEPORT_EFFECT_TEMPLATE || templateId == 404)
            return nullptr;  // no effects in the pool; 404 is a template the pool lacks
        made.push_back(MakeActor(-1, 0, 0, 0, 2));
        made.back()->m_templateId = templateId;
        return made.back().get();
    }
};

// A template id of -1 stands for no enemy at that location. The delay is in milliseconds on the
// wave's clock.
CContainerEnemy Enemy(int templateId, int delay, int scriptArg = -1)
{
    CContainerEnemy e;
    e.m_templateId = templateId;
    e.m_delay = delay;
    e.m_scriptArg = scriptArg;
    return e;
}

// Entries go with the spawn points by index, so the third entry belongs to the third point. The
// wave may start once fewer than startBelow aliens are alive: with 1, all of them must be gone.
CContainerWave Wave(std::vector<CContainerEnemy> enemies, int startBelow, int group = 0)
{
    CContainerWave w;
    w.m_enemies = std::move(enemies);
    w.m_startBelow = startBelow;
    w.m_group = group;
    return w;
}

struct SIdRecorder : IEventRecv
{
    void onEvent(const IEvent* e, const EventManager*) override
    {
        // The cast is unchecked, so this recorder may only be attached to events that really are
        // EvObjectId.
        ids.push_back(static_cast<const EvObjectId*>(e)->m_instanceId);
    }
    std::vector<int> ids;
};

struct SSpawnFixture
{
    // The bus and the controller are declared before the owner, so they exist when the spawner is
    // initialised and are still there when it is destroyed. The record is copied into the fixture,
    // which frees the caller's own copy. The owner's id, 5, is what the end notice carries.
    explicit SSpawnFixture(const CComponentSpawnManager& r) : record(r)
    {
        bus.attach(EvObjectId::SPAWN_END, &recv);
        bus.UpdateEvents(0);
        spawner = new CTestSpawner(&owner);
        owner.AddComponent(spawner);
        spawner->SetTemplate(&record);
        spawner->Load(nullptr);
        spawner->Init();
    }
    GlobalEventManager bus;
    SIdRecorder recv;
    CAIController ai{nullptr};
    CComponentSpawnManager record;
    CGameObject owner{5};
    CTestSpawner* spawner = nullptr;
};

} // namespace

// Two limits per entry: it is spawned once the clock is past its delay - 259 and shown once the
// clock is past the delay itself. With delay 0 the enemy therefore exists, switched off, for
// several frames before it appears. The states run 0 for waiting, 1 for spawned and hidden, 2 for
// finished.
TEST(SpawnManager, DelayZeroSpawnsTheFrameAfterTheWaveStartsAndShowsOnceTheClockPassesIt)
{
    CComponentSpawnManager r;
    r.m_spawnPointIds = {1};
    r.m_waves = {Wave({Enemy(300, 0, 7)}, 1)};
    SSpawnFixture f(r);

    f.spawner->Update(50);  // wave 0 starts: clock -260, the entry waits (0 - 259 > -260)
    EXPECT_EQ(0, f.spawner->GetCurrentWave());
    // Entries are checked against the clock first and the frame's time is added afterwards. That
    // is why the first frame compares with -260 yet leaves -210 behind.
    EXPECT_EQ(CSpawnManager::WAVE_START_TIME + 50, f.spawner->GetWaveTime());
    EXPECT_EQ(0, f.spawner->GetSpawns()[0].m_state);
    f.spawner->Update(50);  // clock -210: spawned, hidden
    ASSERT_EQ(1, f.spawner->GetSpawns()[0].m_state);
    CGameObject* enemy = f.spawner->GetSpawns()[0].m_object;
    ASSERT_NE(nullptr, enemy);
    EXPECT_FALSE(enemy->IsEnabled());
    EXPECT_EQ(9999, enemy->GetID());
    for (int i = 0; i < 3; ++i)
        f.spawner->Update(50);  // -160, -110, -60: not yet past 0
    EXPECT_EQ(1, f.spawner->GetSpawns()[0].m_state);
    f.spawner->Update(50);  // -10
    f.spawner->Update(50);  // 40 > 0: shown
    EXPECT_EQ(2, f.spawner->GetSpawns()[0].m_state);
    EXPECT_TRUE(enemy->IsEnabled());
    EXPECT_TRUE(f.spawner->IsWaveDone());
}

TEST(SpawnManager, ObjectIdsCountWavesByHundredsAndTheEndIsAnnouncedOnce)
{
    CComponentSpawnManager r;
    r.m_spawnPointIds = {1, 2, 3, 4};
    // Four entries without an enemy are finished within a single pass, so the two empty waves take
    // one frame each. They are here to move the wave number on to 2 for the id check below.
    CContainerWave none = Wave({Enemy(-1, 0), Enemy(-1, 0), Enemy(-1, 0), Enemy(-1, 0)}, 1);
    r.m_waves = {none, none, Wave({Enemy(-1, 0), Enemy(404, 0), Enemy(-1, 0), Enemy(300, 0)}, 1)};
    SSpawnFixture f(r);
    f.spawner->Update(50);  // wave 0: all -1, done after one pass
    EXPECT_EQ(0, f.spawner->GetCurrentWave());
    EXPECT_TRUE(f.spawner->IsWaveDone());
    f.spawner->Update(50);  // wave 1, likewise
    f.spawner->Update(50);  // wave 2 starts
    EXPECT_EQ(2, f.spawner->GetCurrentWave());
    for (int i = 0; i < 20 && !f.spawner->IsEnded(); ++i)
        f.spawner->Update(50);
    // Location 1 asked for a template the pool lacks: no enemy, still done.
    EXPECT_EQ(nullptr, f.spawner->GetSpawns()[1].m_object);
    EXPECT_EQ(2, f.spawner->GetSpawns()[1].m_state);
    ASSERT_NE(nullptr, f.spawner->GetSpawns()[3].m_object);
    // The id is 9999 + wave x 100 + location: 9999 + 2 x 100 + 3 = 10202. In the test above, wave
    // 0 at location 0 gave 9999. Both indices count from zero, and a wave with no enemies still
    // uses up its hundred.
    EXPECT_EQ(10202, f.spawner->GetSpawns()[3].m_object->GetID());
    EXPECT_TRUE(f.spawner->IsEnded());

    // Reaching the end and announcing it are separate steps, and so far only the first has
    // happened.
    f.bus.UpdateEvents(0);
    EXPECT_TRUE(f.recv.ids.empty());
    // From here the object's frame drives it, as the zone does: the first frame switches the
    // object off and queues the end; a switched-off object is not updated again.
    f.owner.Update(50);
    f.owner.Update(50);
    f.bus.UpdateEvents(0);
    EXPECT_EQ(std::vector<int>{5}, f.recv.ids);
    EXPECT_FALSE(f.owner.IsEnabled());
}

TEST(SpawnManager, WavesWaitForTheirThresholdAndShortWavesHaveNoEnemyAtTheRest)
{
    CComponentSpawnManager r;
    r.m_spawnPointIds = {1, 2, 3};
    r.m_waves = {Wave({Enemy(300, 0)}, 1), Wave({Enemy(300, 0), Enemy(301, 0)}, 1)};  // shorter than 3
    SSpawnFixture f(r);
    auto alive = MakeActor(40, 0, 0, 0, 2);
    f.ai.RegisterEnemy(alive.get());
    f.spawner->Update(50);
    EXPECT_EQ(-1, f.spawner->GetCurrentWave());  // one alien alive, the wave waits for < 1
    f.ai.UnregisterEnemy(alive.get());
    // The spawned actors have no brain and do not register, so the alien count stays at 0 and wave
    // 1 can start as soon as wave 0 is done. Thirty updates are 1500 ms, enough for both waves to
    // run through their start clock.
    for (int i = 0; i < 30; ++i)
        f.spawner->Update(50);
    EXPECT_EQ(1, f.spawner->GetCurrentWave());
    EXPECT_EQ(2, f.spawner->GetSpawns()[1].m_state);
    EXPECT_EQ(0, f.spawner->GetSpawns()[2].m_state);  // no entry: never spawned
    EXPECT_EQ(nullptr, f.spawner->GetSpawns()[2].m_object);
    EXPECT_EQ(0, f.spawner->taken[302]);
}

TEST(SpawnManager, ResetKeyStartsOverAndALoopNeverEnds)
{
    CComponentSpawnManager r;
    r.m_spawnPointIds = {1};
    r.m_waves = {Wave({Enemy(300, 0)}, 1)};
    SSpawnFixture f(r);
    // Ten updates are 500 ms, more than the 260 ms before zero plus the frame that shows the
    // enemy, so the only wave is over before the reset is sent. The reset has to clear the spawn
    // entries as well as the wave number, or the old object would pass for one of the new round.
    for (int i = 0; i < 10; ++i)
        f.spawner->Update(50);
    ASSERT_TRUE(f.spawner->IsEnded());
    IC_Event_Script_Event key;
    key.name = "reset";
    f.owner.OnEvent(CGameObject::EVENT_SCRIPT, &key);
    EXPECT_EQ(-1, f.spawner->GetCurrentWave());
    EXPECT_FALSE(f.spawner->IsEnded());
    EXPECT_EQ(nullptr, f.spawner->GetSpawns()[0].m_object);

    CComponentSpawnManager empty;
    // With looping on and no waves at all, the spawner must neither count as finished nor switch
    // its owner off.
    empty.m_loop = true;
    SSpawnFixture g(empty);
    for (int i = 0; i < 5; ++i)
        g.spawner->Update(50);
    g.bus.UpdateEvents(0);
    EXPECT_TRUE(g.recv.ids.empty());
    EXPECT_TRUE(g.owner.IsEnabled());
}

TEST(SpawnManager, SpawnedEnemiesJoinTheWavesSquadWithoutChangingTheSharedRecord)
{
    CComponentEnemyGroup shared;
    shared.m_groupId = 1;
    // A pool whose objects carry a group component built on the shared record. Init is not called
    // here, so the wave's squad can still be put in place of the record's id 1 before the object
    // joins anything.
    class CGroupSpawner : public CSpawnManager
    {
    public:
        CGroupSpawner(CGameObject* o, const CComponentEnemyGroup* g) : CSpawnManager(o), m_group(g) {}
        std::vector<std::unique_ptr<CGameObject>> made;

    protected:
        CGameObject* TakeFromPool(int templateId) override
        {
            if (templateId == TELEPORT_EFFECT_TEMPLATE)
                return nullptr;
            made.push_back(MakeActor(-1, 0, 0, 0, 2));
            auto* g = new CGroupComponent(made.back().get());
            made.back()->AddComponent(g);
            g->SetTemplate(m_group);
            g->Load(nullptr);
            return made.back().get();
        }
        const CComponentEnemyGroup* m_group;
    };
    CAIController ai(nullptr);
    CComponentSpawnManager r;
    r.m_spawnPointIds = {1};
    r.m_waves = {Wave({Enemy(300, 0)}, 1, 9)};
    CGameObject owner(5);
    auto* spawner = new CGroupSpawner(&owner, &shared);
    owner.AddComponent(spawner);
    spawner->SetTemplate(&r);
    spawner->Load(nullptr);
    spawner->Init();
    // The first update starts the wave and the second spawns the enemy, as in the delay test; it
    // is still hidden at this point but already belongs to its squad.
    spawner->Update(50);
    spawner->Update(50);
    ASSERT_EQ(1u, spawner->made.size());
    EXPECT_EQ(ai.GetGroupById(9), CAIGroup::GetGroupOf(spawner->made[0].get()));
    // Needed next to the comparison above it, which would also hold if squad 9 did not exist and
    // the enemy had no squad at all.
    EXPECT_NE(nullptr, ai.GetGroupById(9));
    EXPECT_EQ(1, shared.m_groupId);
}
