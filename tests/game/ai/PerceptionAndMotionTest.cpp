// Perception, locomotion, jumps and cover points: the sight cone and hearing bounds, the
// target list, free moves at a given speed, facing, jump arcs and cover snapping.
#include "game/ai/CAIController.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CCoverPoint.h"
#include "game/ai/CJumpComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/app/CMemoryStream.h"
#include "game/collision/CNavMesh.h"
#include "game/collision/CNavPath.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/objects/ObjectRecords.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/game/ai/WalkBodySupport.h"
#include "tools/navfile/lib/NavWriter.h"

#include <gtest/gtest.h>

#include <cmath>

using vantry::core::vector3df;

namespace {

// The same angle and range go into the normal and the alert fields, so for a record built here an
// alert changes neither. Without the last two arguments there is no close range and no close
// event.
CComponentAwareness SenseRecord(float angle, float sight, float hearing, float close = 0.0f, bool closeEvent = false)
{
    CComponentAwareness r;
    r.m_sightAngle = angle;
    r.m_sightDistance = sight;
    r.m_alertSightAngle = angle;
    r.m_alertSightDistance = sight;
    r.m_hearingDistance = hearing;
    r.m_closeDistance = close;
    r.m_raiseCloseEvent = closeEvent;
    return r;
}

// Builds the senses in the order the tests rely on: attach to the object, give the record, then
// Load and Init. The record goes in as a pointer, so each caller declares it before the owner and
// it outlives the object that uses it.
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

// Checks sight and hearing apart, one target position at a time. Both ranges include their limit:
// a target at exactly 200 is heard and one at exactly 500 ahead is seen, while 0.1 more loses it.
TEST(Awareness, ConeAndRangesInTrackedMode)
{
    // The owner faces +y (rotation 0).
    struct SCase { const char* what; float angle; float x, y, z; bool heard, seen; };
    // The angle is the full cone, so 90 means 45 degrees to each side, a cosine of about 0.7071.
    // The target at (400, 300) is 500 away with a cosine of 300/500 = 0.6 and stays outside; (300,
    // 400) gives 0.8 and is inside. Straight above gives 0, which just meets the cosine of the 180
    // cone. That target is 300 up yet heard with a range of 200, so height does not count for
    // hearing.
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
        // The record, owner and target are made anew for each row, so no seen or heard state
        // carries over from the row before.
        CComponentAwareness record = SenseRecord(c.angle, 500.0f, 200.0f);
        CGameObject owner(1);
        owner.m_team = 2;
        CAwarenessComponent* senses = AddSenses(owner, &record);
        auto target = MakeActor(2, c.x, c.y, c.z, 1);
        // No brain component is added here, so the senses follow this one target instead of
        // keeping a list. It has to be set before the update that IsHeard and IsSeen report on.
        senses->SetTrackedTarget(target.get());
        senses->Update(50);
        EXPECT_EQ(c.heard, senses->IsHeard()) << c.what;
        EXPECT_EQ(c.seen, senses->IsSeen()) << c.what;
    }
}

// The close event is a repeated signal and not a one-time one: three updates with the target 50
// away and a close range of 100 give three events. A listener that should react once must remember
// that itself.
TEST(Awareness, CloseTargetsRaiseEventNineteenEveryFrame)
{
    CComponentAwareness record = SenseRecord(360.0f, 500.0f, 0.0f, 100.0f, true);
    CGameObject owner(1);
    auto* recorder = new CEventRecorder(100, &owner);
    owner.AddComponent(recorder);
    // The close event is picked up through the owner's listeners. The alert test below registers
    // its recorder on the senses component instead.
    owner.AddListener(recorder);
    CAwarenessComponent* senses = AddSenses(owner, &record);
    auto target = MakeActor(2, 0, 50, 0, 1);
    senses->SetTrackedTarget(target.get());
    for (int i = 0; i < 3; ++i)
        senses->Update(50);
    EXPECT_EQ(3, recorder->Count(CAwarenessComponent::EVENT_CLOSE));
    EXPECT_TRUE(senses->IsClose());
    // The comparison is strict, unlike the sight and hearing limits: 100 is not less than 100, so
    // the count stays at 3 and IsClose goes back to false.
    target->SetPosition(vector3df(0, 100, 0));  // exactly the close range: not closer
    senses->Update(50);
    EXPECT_EQ(3, recorder->Count(CAwarenessComponent::EVENT_CLOSE));
    EXPECT_FALSE(senses->IsClose());
}

// Follows the ranges through their two sources: the script key overwrites the working values, and
// an alert then replaces them with the alert values of the record.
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
    // The values are read by position: full cone angle, sight range, hearing range. The angle is
    // stored as the cosine of its half, so 90 becomes cos 45 = 0.7071.
    for (int v : {90, 500, 300}) {
        SScriptEventValue value;
        value.number = v;
        key.values.push_back(value);
    }
    owner.OnEvent(CGameObject::EVENT_SCRIPT, &key);
    EXPECT_NEAR(0.7071f, senses->GetConeCos(), 1e-4f);
    EXPECT_EQ(500.0f, senses->GetSightRange());
    EXPECT_EQ(300.0f, senses->GetHearingRange());
    // The second value is the sight range. With its kind set to Text the 9 must not get through,
    // so the range is still 500 after the key.
    key.values[1].kind = SScriptEventValue::Text;  // wrong kind: ignored
    key.values[1].number = 9;
    owner.OnEvent(CGameObject::EVENT_SCRIPT, &key);
    EXPECT_EQ(500.0f, senses->GetSightRange());

    // An alert from the owner's own team carries no position and no source.
    auto mate = MakeActor(2, 10, 10, 0, 2);
    // The event is sent even for a teammate; only its content is held back. The sight range goes
    // from the key's 500 to the record's 800, which shows that the alert discards what the script
    // had set.
    senses->Alert(true, false, mate.get());
    ASSERT_EQ(1, recorder->Count(CAwarenessComponent::EVENT_ALERT));
    // Alerting restores the record's alert values.
    EXPECT_EQ(800.0f, senses->GetSightRange());
    auto foe = MakeActor(3, 30, 40, 0, 1);
    const SAwarenessAlert* seen = nullptr;
    // The recorder only counts events, so this listener keeps the content. It copies the alert
    // inside the callback, and the checks then do not depend on how long the sender's data lives.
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
    senses->Alert(true, false, mate.get());
    EXPECT_EQ(nullptr, capture->alert.source);
    EXPECT_EQ(vector3df(0, 0, 0), capture->alert.position);
    // The foe is on team 1 and the owner on team 2, so this alert does name its source and gives
    // the foe's own position.
    senses->Alert(true, false, foe.get());
    EXPECT_EQ(foe.get(), capture->alert.source);
    EXPECT_EQ(vector3df(30, 40, 0), capture->alert.position);
    (void)seen;
}

// Covers the list mode: four slots, the player in the first, no duplicates, and a full list that
// makes room by replacing its weakest entry.
TEST(Awareness, TargetListStartsWithThePlayerAndGivesUpTheLowestScore)
{
    CLevel level;
    auto player = MakeActor(1, 0, 100, 0, 1);
    // The player is set on the level before the senses are built, since the first slot is already
    // expected to hold it right after Init.
    level.SetPlayer(player.get());
    CComponentAwareness record = SenseRecord(90.0f, 1000.0f, 0.0f);
    CGameObject owner(2);
    owner.m_team = 2;
    // A component with the id 65 is what selects the list mode. It is attached before AddSenses
    // runs, so it is there when the senses load and initialise.
    owner.AddComponent(new IComponent(65, &owner));  // a brain: the list mode
    CAwarenessComponent* senses = AddSenses(owner, &record);
    ASSERT_TRUE(senses->IsTargetListMode());
    ASSERT_EQ(4u, senses->GetTargets().size());
    EXPECT_EQ(player.get(), senses->GetTargets()[0].object);

    std::vector<std::unique_ptr<CGameObject>> others;
    // Three more actors fill the slots left beside the player, so the next new target can only get
    // in by pushing one out.
    for (int i = 0; i < 3; ++i) {
        others.push_back(MakeActor(10 + i, 0, 200.0f + float(i), 0, 3));
        ASSERT_NE(nullptr, senses->AddTarget(others.back().get()));
    }
    // A target already in the list gives null, not its existing entry, so callers cannot use the
    // result of AddTarget to look a target up.
    EXPECT_EQ(nullptr, senses->AddTarget(others[1].get()));  // already listed
    // With scores 2, 0.5, 0.25 and 0.25 the lowest is shared by slots 2 and 3. The lower index
    // loses its place, and the newcomer starts there at 0 instead of inheriting 0.25.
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
    // The flags are compared as a whole, so a single pass must set these five and no other bit.
    EXPECT_EQ(seenFlags, first.flags);
    EXPECT_NEAR(1.9f, first.score, 1e-6f);
    EXPECT_TRUE(senses->IsAnyTargetDetected());
    EXPECT_EQ(&owner, level.GetAIController()->GetLastReporter());
}

// At 100 units per second an update of 50 ms covers 5 units. The direction to (6, 8) is (0.6,
// 0.8), so the first update ends at (3, 4) and the second at the goal.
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
    // Compared exactly, not within a tolerance: the last step must put the owner on the goal
    // itself, without rounding left over from adding up steps.
    EXPECT_EQ(goal, owner.GetPosition());
    EXPECT_EQ(CMotionComponent::MODE_NONE, motion->GetMode());
    // With the mode back at none, further updates must neither move the owner nor report the end a
    // second time.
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
    // Walks the points already in the path, so the test can fill it by hand and needs no mesh. The
    // remaining distance is 100 - 0.05 = 99.95, because the first segment of 0.05 is skipped and
    // the walk begins on the second one.
    motion->StartMoveOnNavMesh();
    EXPECT_EQ(CMotionComponent::MODE_MOVE_PATH, motion->GetMode());
    EXPECT_NEAR(99.95f, motion->GetRemainingDistanceToNextPoint(), 1e-3f);
    // The hurt event arrives here without data, so stopping the motion must not depend on its
    // payload.
    owner.OnEvent(9, nullptr);  // hurt stops the motion
    EXPECT_EQ(CMotionComponent::MODE_NONE, motion->GetMode());
}

// Rotation 0 faces +y and positive angles turn towards -x, so +x is -90. For -y the sign matters
// as well: -180 is the same heading but would fail the check. The component is used without Init,
// which LookInDirection does not need.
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

// Holds an owner with a jump component whose record has a single entry, index 0, and a recorder
// for the end notice. The entry is added before Init.
struct SJumpFixture
{
    explicit SJumpFixture(float angle)
    {
        jump = new CJumpComponent(&owner);
        owner.AddComponent(jump);
        recorder = new CEventRecorder(100, &owner);
        owner.AddComponent(recorder);
        jump->AddListener(recorder);
        CContainerJump entry;
        entry.m_animation = "jump";
        // The launch angle in degrees is carried by the field m_height; the refusal test below
        // feeds it angles outside the usable range.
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

// Follows a level jump of 1000 units from launch to landing. The curve is cut into samples of 100
// units, so there are 10 of them and the parameter step is 1/10 = 0.1.
TEST(Jump, LandsExactlyOnTheEndPointWithOneNotice)
{
    SJumpFixture f(30.0f);
    const vector3df from(0, 0, 0), to(1000, 0, 0);
    ASSERT_TRUE(f.jump->StartJump(from, to, 0, 800, 300));
    EXPECT_NEAR(0.1f, f.jump->GetParameterStep(), 1e-6f);
    // A level jump leaves tilted up by twice the angle: 60 degrees.
    const vector3df launch = f.jump->GetLaunchDirection();
    // At 60 degrees the direction is cos 60 = 0.5 along x and sin 60 = 0.866 upwards.
    EXPECT_NEAR(0.5f, launch.X, 1e-5f);
    EXPECT_NEAR(std::sqrt(3.0f) / 2.0f, std::fabs(launch.Z), 1e-5f);
    EXPECT_GT(launch.Z, 0.0f);

    float highest = 0.0f;
    int frames = 0;
    // The frame limit keeps a jump that never lands from hanging the test; the check after the
    // loop then reports it.
    while (f.jump->IsJumping() && frames < 200) {
        const float before = f.jump->GetSpeed();
        // Read before the update, because the update moves T on. The last argument of StartJump is
        // a change of speed per second: 300 * 0.05 = 15 per frame, added while T is below 0.75 and
        // taken off after that.
        const bool rising = f.jump->GetT() < 0.75f;
        f.jump->Update(50);
        // The frame that lands is left out, since the speed rule holds only while the jump is
        // still running.
        if (f.jump->IsJumping()) {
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

// A jump of no length is accepted and not refused. Its step is 1, the whole curve at once, so
// nothing is divided by the zero distance and the normal end is reached on the first update.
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
    // The key carries six numbers, the start point and then the end point: (16, 12, 0) to (15, -5,
    // 0). That is about 17.03 units, less than one sample, so the step is 1.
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
    for (int frames = 0; f.jump->IsJumping() && frames < 20; ++frames) {
        f.jump->Update(5);
        const vector3df at = f.owner.GetPosition();
        // On a straight line between the two points no position is farther from either end than
        // the whole length of about 17.03. An arc that overshoots an end would break this limit.
        farthest = std::fmax(farthest, std::fmax(at.getDistanceFrom(from), at.getDistanceFrom(to)));
    }
    EXPECT_FALSE(f.jump->IsJumping());
    EXPECT_EQ(to, f.owner.GetPosition());
    EXPECT_LE(farthest, from.getDistanceFrom(to) + 1e-3f);
}

// The launch angle must lie strictly between 0 and 90 degrees: both limits are refused, while 30
// and 45 are accepted elsewhere in these tests. A refused start leaves the component idle.
TEST(Jump, RefusesFlatOrBackwardLaunchAnglesAndBadKeys)
{
    for (float angle : {0.0f, -10.0f, 90.0f, 120.0f}) {
        SJumpFixture f(angle);
        EXPECT_FALSE(f.jump->StartJump(vector3df(0, 0, 0), vector3df(100, 0, 0), 0, 800, 300)) << angle;
        EXPECT_FALSE(f.jump->IsJumping()) << angle;
    }
    SJumpFixture f(45.0f);
    EXPECT_FALSE(f.jump->StartJump(vector3df(0, 0, 0), vector3df(100, 0, 0), 1, 800, 300));  // no entry 1
    IC_Event_Script_Event key;
    key.name = "jump";
    for (int i = 0; i < 5; ++i)
        key.values.push_back(SScriptEventValue{});
    f.owner.OnEvent(CGameObject::EVENT_SCRIPT, &key);  // five values: ignored
    EXPECT_FALSE(f.jump->IsJumping());
    // The same key gets its sixth value and is now complete. The fourth value is the end's x, set
    // to 200, so the jump has a distance to cover.
    key.values.push_back(SScriptEventValue{});
    key.values[3].number = 200;
    f.owner.OnEvent(CGameObject::EVENT_SCRIPT, &key);
    EXPECT_TRUE(f.jump->IsJumping());
}

// The limit of 80 is inclusive and measured without height: from x = 180 to the edge at 100 is
// exactly 80, while the height of 7 would make it about 80.3.
TEST(CoverPoint, SnapsOntoTheMeshWithinEightyUnits)
{
    navfile::SNavMesh strip = navfile::SampleStrip(0.0f, 100.0f, 1);  // x 0..100, y 0..100
    navfile::BuildNavMesh(strip);
    // The strip is written out as a record and read back through Create, so the test uses the
    // loading path of the mesh. The bytes are kept in a local that outlives the stream reading
    // them.
    std::vector<std::uint8_t> bytes = navfile::WriteNavMeshRecord(strip);
    CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    std::unique_ptr<CNavMesh> mesh(new CNavMesh());
    ASSERT_TRUE(mesh->Create(&stream));
    CZone zone(1), bare(2);
    zone.SetNavMesh(std::move(mesh));

    struct SCase { float x; CZone* zone; bool usable; vector3df at; };
    // A snapped point takes the height of the mesh, so z goes from 7 to 0. A dropped point keeps
    // its own position and is only marked invalid. Without a mesh there is nothing to snap to, and
    // the point counts as usable.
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
        // InitFrom places the point from the record first; Init then snaps that position to the
        // mesh of the zone.
        cover.InitFrom(&record, identity, identity);
        EXPECT_EQ(c.usable, cover.Init(c.zone)) << c.x;
        EXPECT_EQ(c.usable, cover.m_valid) << c.x;
        EXPECT_NEAR(c.at.X, cover.m_position.X, 1e-3f) << c.x;
        EXPECT_NEAR(c.at.Z, cover.m_position.Z, 1e-3f) << c.x;
    }
}

// The heading uses the same convention as an object's rotation: 90 degrees looks along -x. A new
// point starts enabled and with no one holding it.
TEST(CoverPoint, DirectionAndFlagsFromTheRecord)
{
    CContainerCoverPoint record;
    record.m_heading = 90.0f;
    record.m_flagB = true;
    CCoverPoint cover(nullptr);
    vantry::core::CMatrix4<float> move;
    // Only the first matrix is given a translation, and the position takes it over in full.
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

// In the run mode the distance comes from root motion events and no Update is called. The sum runs
// -5, -2, 8, 100, and the owner moves only once it is above zero, so a step back must first be
// made up.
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
        // The handler takes the forward distance from the second number of the array; the first is
        // 0 in this test.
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

// Checks which starts are refused without an error: the mode simply stays at none, so a caller has
// to look at the mode to know whether a move began.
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
    // The offsets are 0.5 and 0.9, each below 1, while the straight distance is about 1.03. The
    // run still does not start.
    motion->StartRunToPositionUsingNavMesh(vector3df(100.5f, 50.9f, 0), &zone);  // within 1 unit
    EXPECT_EQ(CMotionComponent::MODE_NONE, motion->GetMode());
    motion->StartRunToPositionUsingNavMesh(vector3df(800, 50, 0), &zone);
    EXPECT_EQ(CMotionComponent::MODE_RUN_PATH, motion->GetMode());
    // The strip is straight and unobstructed between the points, so the path length is just 800 -
    // 100 = 700.
    EXPECT_NEAR(700.0f, motion->GetPathLength(), 1e-2f);
    EXPECT_EQ(vector3df(800, 50, 0), motion->GetDestination());
    // The run has to be stopped first; otherwise the mode would still be the run's and say nothing
    // about the strafe.
    motion->StopMotion();
    motion->StartStrafeLeft(0);  // no steps
    EXPECT_EQ(CMotionComponent::MODE_NONE, motion->GetMode());
    // Two steps are asked for this time, so the missing zone is the only thing that differs from a
    // start that could work.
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
    void SetUp() override
    {
        // The base class goes first because the object and the animation used below come from it.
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
        // The animation is activated and initialised before the motion component, which runs on
        // its clip and its hip node.
        animation->OnObjActivate();
        animation->Init();
        motion->OnObjActivate();
        motion->Init();
    }

    // Kept as a member because the motion component is given its address as template and uses it
    // after SetUp has returned.
    CComponentMotion moves;
    CHealthComponent* health = nullptr;
    CMotionComponent* motion = nullptr;
};

} // namespace

// Sends real damage through the object instead of a bare hurt event, once as a hit the body
// survives and once as a fatal one.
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
    // Stopping must also release the clip's hold on the body, or root motion would go on being
    // delivered after the mode is none.
    EXPECT_FALSE(animation->HasCurrentAnimationMotionUpdate());
    // Started again, the run goes on until the body dies.
    motion->StartRunPath();
    ASSERT_EQ(CMotionComponent::MODE_RUN_PATH, motion->GetMode());
    // The first hit took 5 of 100 health, so 500 is far more than what is left and the body is
    // sure to die.
    shot.m_amount = 500.0f;
    object->ReceiveDamage(shot, false);
    ASSERT_TRUE(object->IsDead());
    EXPECT_EQ(CMotionComponent::MODE_NONE, motion->GetMode());
}
