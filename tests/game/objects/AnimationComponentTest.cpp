// The animation component's controllers: advance, finish and wrap, clip events over the ranges
// crossed, playing clips and slots, and the helpers of its animators.
#include "engine/collada/CEventsManager.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObject.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

// Records the time ranges the controller reports.
struct SEvents : vantry::collada::IEventsManager
{
    // Both overloads append to one list, and the four-argument form drops its last two values, so
    // a test sees which range was reported but not through which overload.
    void onUpdate(int from, int to) override { ranges.emplace_back(from, to); }
    void onUpdate(int prev, int cur, int, int) override { ranges.emplace_back(prev, cur); }
    int getEventTimeFromEventName(const char*) override { return -1; }
    std::vector<std::pair<int, int>> ranges;
};

// Logs the finished notifications it gets.
struct SFinishedProbe : IComponent
{
    // The probe is not added to the object as a component. It hears only what its registration as
    // a listener brings.
    explicit SFinishedProbe(CGameObject* owner) : IComponent(50, owner) {}
    void OnEvent(int type, const void* data) override
    {
        // The type decides what data points to, so the cast is valid only after this check. Clip
        // id and slot are copied out, so nothing refers to the payload after the call.
        if (type == 0) {
            const auto* f = static_cast<const CAnimationComponent::SFinished*>(data);
            got.emplace_back(f->clipId, f->slot);
        }
    }
    std::vector<std::pair<int, int>> got;
};

// Members are built in declaration order, so object already exists when probe passes its address
// to the IComponent constructor.
struct Animations : ::testing::Test
{
    // A component over clips "idle" (2000-3000 ms) and "run" (5000-5500) of a model timeline.
    CAnimationComponent* Make(bool blend, bool mix)
    {
        // With no model file named, the clips come from SetClips below, and the tests need no file
        // on disk.
        record.m_fileName.clear();
        record.m_blend = blend;
        record.m_mixLayers = mix;
        record.m_defaultAnimation = "idle";
        record.m_defaultSpeed = 1.0f;
        auto* a = new CAnimationComponent(&object);
        object.AddComponent(a);
        a->Load(record);
        // A clip's id is its position in this list: "idle" is 0 and "run" is 1. The bounds are on
        // the model's timeline, while the component's own times count from the clip: 950 ms into
        // "idle" is 2950 here.
        a->SetClips({{"idle", 2000, 3000}, {"run", 5000, 5500}});
        a->SetEventsManager(0, &events);
        a->AddAnimationFinishedListener(&probe);
        // Init comes last, once the clips, the events manager and the listener are all in place.
        a->Init();
        return a;
    }

    CGameObject object{1};
    CComponentAnimated record;
    SEvents events;
    SFinishedProbe probe{&object};
};

} // namespace

TEST_F(Animations, NoModelFileMeansNothingPlays)
{
    auto* a = new CAnimationComponent(&object);
    object.AddComponent(a);
    a->Load(record);
    a->Init();
    // There is no controller to advance, and the update must still return normally. The queries
    // below then give their empty answers: finished, id -1 and a null name.
    a->Update(100);
    EXPECT_EQ(0, a->GetControllerCount());
    EXPECT_TRUE(a->IsCurrentAnimFinished());
    EXPECT_EQ(-1, a->GetCurrentAnimationID());
    EXPECT_EQ(nullptr, a->GetAnimnationNameFromID(0));
}

TEST_F(Animations, ANonLoopingClipFinishesOnceAndStaysAtItsLastMillisecond)
{
    CAnimationComponent* a = Make(false, false);
    EXPECT_EQ(0, a->GetCurrentAnimationID());
    EXPECT_EQ(1000, a->GetCurrentAnimationLength(0));
    // Nine steps reach 900 of the 1000 ms, one step short of the end, so nothing may be reported
    // yet.
    for (int i = 0; i < 9; ++i)
        a->Update(100);
    EXPECT_TRUE(probe.got.empty());
    EXPECT_FALSE(a->IsCurrentAnimFinished());
    a->Update(100);  // crosses 1000 ms
    ASSERT_EQ(1u, probe.got.size());
    EXPECT_EQ(std::make_pair(0, 0), probe.got[0]);
    // A clip of 1000 ms covers the times 0 to 999, so a finished one is held at 999 and not at
    // 1000.
    EXPECT_EQ(999, a->GetCurrentAnimationTime(0));
    EXPECT_TRUE(a->IsCurrentAnimFinished());
    a->Update(100);
    EXPECT_EQ(1u, probe.got.size());
    EXPECT_EQ(999, a->GetCurrentAnimationTime(0));
}

TEST_F(Animations, LoopingAndBackwardClipsReportTheRangesCrossed)
{
    CAnimationComponent* a = Make(false, false);
    a->SetCurrentAnimationLoop(true);
    a->SetCurrentAnimationTime(950);
    // Drops whatever was logged while setting up, so the list holds only the ranges of the next
    // update.
    events.ranges.clear();
    a->Update(100);
    // 950 + 100 = 1050, and taking off the length of 1000 leaves 50. The range is split at the
    // seam, so clip events on both sides of it are covered.
    EXPECT_EQ(50, a->GetCurrentAnimationTime(0));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2950, 3000}, {2000, 2050}}), events.ranges);
    EXPECT_TRUE(probe.got.empty());  // a loop never finishes

    a->SetCurrentAnimationSpeed(-1.0f);
    // Played backward, the clip time counts from the clip's end: 100 ms means 3000 - 100 = 2900 on
    // the timeline. The 300 ms update takes it to 400, which is 2600. The range is still reported
    // with the lower time first.
    a->SetCurrentAnimationTime(100);
    events.ranges.clear();
    a->Update(300);  // from 2900 down to 2600
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2600, 2900}}), events.ranges);
    a->SetCurrentAnimationTime(950);
    events.ranges.clear();
    a->Update(100);  // from 2050 past the start, on from the end to 2950
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2000, 2050}, {2950, 3000}}), events.ranges);
    EXPECT_TRUE(a->IsCurrentAnimPlayingBackward(0));
}

TEST_F(Animations, PlayingClipsSpeedsLoopsAndBadIds)
{
    CAnimationComponent* a = Make(false, false);
    a->SetCurrentAnimationSpeed(2.0f);
    a->SetCurrentAnimationLoop(true);
    a->Update(100);
    a->PlayAnimation(0);  // the same clip: restarts, keeps the speed
    EXPECT_EQ(0, a->GetCurrentAnimationTime(0));
    // The speed on a slot is read back as an int, so 2.0f compares equal to 2.
    EXPECT_EQ(2, a->GetCurrentAnimationSpeedOnSlot(0));
    a->PlayAnimation("run");  // another clip: speed 1, the loop flag stays
    EXPECT_EQ(1, a->GetCurrentAnimationID());
    EXPECT_EQ(1, a->GetCurrentAnimationSpeedOnSlot(0));
    EXPECT_TRUE(a->IsCurrentAnimationLooping());
    EXPECT_EQ(500, a->GetCurrentAnimationLength(0));
    // Ids outside the clip library play nothing and name nothing.
    for (int bad : {-1, 2, 1000000}) {
        a->PlayAnimation(bad);
        EXPECT_EQ(1, a->GetCurrentAnimationID()) << bad;
        EXPECT_EQ(nullptr, a->GetAnimnationNameFromID(bad)) << bad;
    }
    a->PlayAnimation("walk");
    EXPECT_EQ(1, a->GetCurrentAnimationID());
    EXPECT_EQ(-1, a->GetAnimnationIdFromName("IDLE"));  // names compare exactly
}

// Speeds come from records (the model's default speed, a state's animation speed): any float.
TEST_F(Animations, SpeedsOutsideTheIntRangeAndNotANumber)
{
    struct SSpeedCase
    {
        float speed;
        // The float is cut toward zero (2.5 gives 2, -2.5 gives -2), held at the int limits when
        // it lies beyond them, and read as 0 when it is not a number.
        int slotSpeed;  // GetCurrentAnimationSpeedOnSlot
        // 100 + 1 * 2.5 = 102.5, kept as 102. A negative speed raises the time as well, because
        // backward time counts from the clip's end. A huge step stops at the last millisecond,
        // 999.
        int timeAfter;  // from 100 ms, one update of 1 ms
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const SSpeedCase cases[] = {
        {2.5f, 2, 102},
        {-2.5f, -2, 102},
        {3.0e9f, 2147483647, 999},     // finishes at once
        {-3.0e9f, -2147483647 - 1, 999},
        {nan, 0, 100},                 // advances nothing
        {-nan, 0, 100},
    };
    CAnimationComponent* a = Make(false, false);
    for (const SSpeedCase& c : cases) {
        // Restarts the clip, which an earlier case may have finished. It also rewinds to 0 and
        // keeps the old speed, so speed and time have to be set after it.
        a->PlayAnimation(0);
        a->SetCurrentAnimationSpeed(c.speed);
        a->SetCurrentAnimationTime(100);
        EXPECT_EQ(c.slotSpeed, a->GetCurrentAnimationSpeedOnSlot(0)) << c.speed;
        a->Update(1);
        EXPECT_EQ(c.timeAfter, a->GetCurrentAnimationTime(0)) << c.speed;
    }
}

TEST_F(Animations, BlendWithoutMixAnimatesAndMixedSlotsReportTheirSlot)
{
    CAnimationComponent* blended = Make(true, false);
    blended->SetCurrentAnimationLoop(false);
    for (int i = 0; i < 10; ++i)
        blended->Update(100);
    EXPECT_EQ(999, blended->GetCurrentAnimationTime(0));
    EXPECT_EQ(1u, probe.got.size());

    // A second object with its own component and probe keeps these notifications apart from those
    // counted above.
    CGameObject other(2);
    SFinishedProbe slotProbe(&other);
    auto* mixed = new CAnimationComponent(&other);
    other.AddComponent(mixed);
    CComponentAnimated mixRecord;
    mixRecord.m_mixLayers = true;
    mixed->Load(mixRecord);
    // "wave" has id 1 and lasts 300 ms, so the 400 ms update below carries it past its end.
    mixed->SetClips({{"idle", 0, 1000}, {"wave", 1000, 1300}});
    mixed->AddAnimationFinishedListener(&slotProbe);
    mixed->Init();
    ASSERT_TRUE(mixed->HasMixer());
    mixed->PlayMixedAnimation(1, "wave", true);
    EXPECT_EQ(1.0f, mixed->GetMixerWeights()[1]);
    EXPECT_EQ(1, mixed->GetActiveAnimationSlot());
    mixed->Update(400);
    ASSERT_EQ(1u, slotProbe.got.size());
    // The pair is clip id, then slot. Both are 1 here: "wave" is the second clip and plays on the
    // second slot.
    EXPECT_EQ(std::make_pair(1, 1), slotProbe.got[0]);
    // With -1 no single slot is picked and the two share the weight evenly. A number beyond the
    // slots, such as 7 below, matches neither, and both weights drop to 0.
    mixed->SetActiveAnimationSlot(-1);
    EXPECT_EQ(0.5f, mixed->GetMixerWeights()[0]);
    mixed->SetActiveAnimationSlot(7);
    EXPECT_EQ(0.0f, mixed->GetMixerWeights()[0]);
    EXPECT_EQ(0.0f, mixed->GetMixerWeights()[1]);
}

// Mixing and blending: each slot plays on its first controller and keeps its previous clip on
// its partner. An update advances controllers 0, 2 and 3: the copy of slot 0's previous clip
// stands still and reports no clip events, while slot 1's partner runs on.
TEST_F(Animations, MixedAndBlendedSlotsLeaveSlotZerosPartnerStill)
{
    CAnimationComponent* a = Make(true, true);
    // Two slots with two controllers each: slot 0 has controllers 0 and 1, slot 1 has 2 and 3, the
    // partner being the odd one.
    ASSERT_EQ(4, a->GetControllerCount());
    SEvents partner0, slot1, partner1;
    a->SetEventsManager(1, &partner0);
    a->SetEventsManager(2, &slot1);
    a->SetEventsManager(3, &partner1);
    a->SetCurrentAnimationLoop(true);
    // Moves "idle" off 0, so that the time copied to the partner can be told from a fresh start.
    a->Update(100);
    a->PlayMixedAnimation(0, "run", false);  // idle, at 100 ms, moves to the partner
    a->PlayMixedAnimation(1, "idle", false);
    a->PlayMixedAnimation(1, "run", false);  // idle, at 0 ms, moves to slot 1's partner
    ASSERT_EQ(0, a->GetCurrentAnimationID(1));
    ASSERT_EQ(100, a->GetCurrentAnimationTime(1));
    // Only this recorder is cleared. The other three are compared with all they have logged since
    // they were attached, so the steps above must not have reported anything to them.
    events.ranges.clear();
    a->Update(100);
    EXPECT_EQ(100, a->GetCurrentAnimationTime(0));
    EXPECT_EQ(100, a->GetCurrentAnimationTime(1)) << "slot 0's partner is not advanced";
    EXPECT_TRUE(partner0.ranges.empty()) << "nor does it report clip events";
    EXPECT_EQ(100, a->GetCurrentAnimationTime(2));
    EXPECT_EQ(100, a->GetCurrentAnimationTime(3));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{5000, 5100}}), events.ranges);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{5000, 5100}}), slot1.ranges);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2000, 2100}}), partner1.ranges);
}

TEST_F(Animations, SavedStateReplaysTheClip)
{
    // Has to be set before Make, which passes the record to Load.
    record.m_saveState = true;
    CAnimationComponent* a = Make(false, false);
    a->PlayAnimation("run");
    a->SetCurrentAnimationLoop(true);
    CMemoryStream stream(16);
    a->SaveSave(&stream);
    // Clip and loop flag are both changed after saving, so the values checked at the end can only
    // come from the stream.
    a->PlayAnimation("idle");
    a->SetCurrentAnimationLoop(false);
    // Loading must start at the first saved byte, not where the writing stopped.
    stream.m_position = 0;
    a->SaveLoad(&stream);
    EXPECT_EQ(1, a->GetCurrentAnimationID());
    EXPECT_TRUE(a->IsCurrentAnimationLooping());
}

TEST(AnimatorHelpers, NodeNamesAndWeights)
{
    EXPECT_TRUE(AreNodesNameEqual("spine", "spine"));
    // A "-node" ending is ignored on the first name only, and only as an exact ending. Swapping
    // the arguments, as two lines further down, gives no match.
    EXPECT_TRUE(AreNodesNameEqual("spine-node", "spine"));
    EXPECT_FALSE(AreNodesNameEqual("spine-node2", "spine"));
    EXPECT_FALSE(AreNodesNameEqual("spine-mode", "spine"));
    EXPECT_FALSE(AreNodesNameEqual("spine", "spine-node"));
    EXPECT_FALSE(AreNodesNameEqual("spin", "spine"));
    std::vector<float> w = {2.0f, 2.0f};
    NormaliseBlendWeights(w);
    EXPECT_EQ((std::vector<float>{0.5f, 0.5f}), w);
    // A sum of zero cannot be divided by, so the whole weight goes to the first entry.
    w = {0.0f, 0.0f};
    NormaliseBlendWeights(w);
    EXPECT_EQ((std::vector<float>{1.0f, 0.0f}), w);

    CGameObject o(1);
    CComponentListenerArray set;
    std::vector<std::unique_ptr<IComponent>> comps;
    for (int t = 0; t < 10; ++t) {
        comps.emplace_back(new IComponent(t, &o));
        set.Add(comps.back().get());
    }
    // The set holds eight entries. Components 8 and 9 found no room, and adding component 0 again
    // does not raise the count either.
    set.Add(comps[0].get());
    EXPECT_EQ(8, set.m_count);
    set.Remove(comps[0].get());
    // Removing moves the last entry, component 7, into the freed place, so the set does not keep
    // its order.
    EXPECT_EQ(comps[7].get(), set.m_items[0]);
}

// Records the clip events (object event 6) it gets.
struct SClipEventProbe : IComponent
{
    explicit SClipEventProbe(CGameObject* owner) : IComponent(60, owner) {}
    void OnEvent(int type, const void* data) override
    {
        // For this event data points to a string pointer, not to the characters, hence the extra
        // level in the cast. The text is copied into a std::string.
        if (type == 6)
            names.push_back(*static_cast<const char* const*>(data));
    }
    std::vector<std::string> names;
};

TEST(AnimationEvents, TheCallbackReachesTheComponentNamedByItsUserData)
{
    struct SCase
    {
        const char* what;
        bool withUserData;
        bool listenerEnabled;
        std::size_t told;
    };
    const SCase cases[] = {
        {"user data and an enabled listener", true, true, 1},
        {"no user data", false, true, 0},
        {"a disabled listener", true, false, 0},
    };
    for (const SCase& c : cases) {
        // Each case gets a new object, component and probe, so names starts empty and told is the
        // full count.
        CGameObject object{1};
        auto* a = new CAnimationComponent(&object);
        object.AddComponent(a);
        SClipEventProbe probe{&object};
        probe.Enable(c.listenerEnabled);
        a->AddAnimationEventListener(&probe);
        vantry::collada::STriggeredEvent event;
        event.eventName = "footstep";
        // The callback is static and can find its component only through the user data. With null
        // there is nobody to tell, and the call must simply return.
        CAnimationComponent::AnimationEventCallback(event, c.withUserData ? a : nullptr);
        // Being an ASSERT, this ends the test on a wrong count, so names[0] below is read only
        // when an entry exists.
        ASSERT_EQ(c.told, probe.names.size()) << c.what;
        if (c.told != 0) {
            EXPECT_EQ("footstep", probe.names[0]) << c.what;
        }
    }
}
