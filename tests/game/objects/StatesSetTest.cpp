// The states-set component over a real animation component: event windows, game events
// reported to track listeners, play counts and next states, state-end listeners, states
// without animations and the sequential pick; and, over the real sound manager, the fade of
// the record that stops and pauses the sounds its tracks started.
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "tests/game/sound/SoundManagerFixture.h"
#include "tools/golfile/lib/GolWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

struct SListener : IComponent
{
    SListener(CGameObject* owner, int type) : IComponent(type, owner) {}
    void OnEvent(int type, const void* data) override
    {
        if (type == 7)
            codes.push_back(static_cast<const CStatesSetComponent::SGameEvent*>(data)->code);
        if (type == 15) {
            ++ends;
            if (enterOnEnd >= 0)
                states->SetStateOnSlot(0, enterOnEnd, 0, false);
        }
    }
    std::vector<int> codes;
    int ends = 0;
    int enterOnEnd = -1;
    CStatesSetComponent* states = nullptr;
};

CContainerState State(const char* name, std::vector<const char*> animations, bool loop, int plays,
                      const char* next = "")
{
    CContainerState s;
    s.m_name = name;
    s.m_loop = loop;
    s.m_playCount = plays;
    s.m_nextState = next;
    for (const char* a : animations) {
        CContainerStateAnimation anim;
        anim.m_animationName = a;
        anim.m_speed = 1.0f;
        s.m_animations.push_back(anim);
    }
    return s;
}

struct StatesSets : ::testing::Test
{
    void Build()
    {
        anim = new CAnimationComponent(&object);
        object.AddComponent(anim);
        animRecord.m_fileName.clear();
        anim->Load(animRecord);
        anim->SetClips({{"idle", 0, 1000}, {"fire", 1000, 1500}, {"reload", 2000, 2300}});
        states = new CStatesSetComponent(&object);
        states->SetTemplate(&record);
        object.AddComponent(states);
        states->Load(nullptr);
        listener.states = states;
        states->AddTrackListener(&listener);
        states->AddStateEndListener(&listener);
        anim->Init();
        states->Init();
    }
    void Frame(int dt) { object.Update(dt); }

    CGameObject object{1};
    CComponentAnimated animRecord;
    CComponentStateSet record;
    CAnimationComponent* anim = nullptr;
    CStatesSetComponent* states = nullptr;
    SListener listener{&object, 60};
};

} // namespace

TEST(StatesSetWindows, EventWindowsWithAndWithoutWrap)
{
    struct SCase
    {
        int from, to, start, end;
        bool hit;
    };
    const SCase cases[] = {
        {90, 150, 100, 200, true},  {151, 180, 100, 200, true}, {90, 150, 100, 101, true},
        {151, 180, 100, 101, false}, {90, 150, 150, 160, true}, {90, 150, 10, 90, false},
        {90, 150, 10, 91, true},     {951, 30, 960, 1000, true}, {951, 30, 0, 20, true},
        {951, 30, 40, 900, false},   {951, 30, 0, 0, false},     {951, 30, 1000, 1001, true},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.hit, CStatesSetComponent::CheckEventHit(c.from, c.to, 1000, c.start, c.end, false))
            << c.from << ".." << c.to << " [" << c.start << "," << c.end << ")";
}

TEST_F(StatesSets, GameEventsAreReportedOnEveryScanThatOverlapsThem)
{
    CContainerState looping = State("Loop", {"idle"}, true, 0);
    CContainerTracks_GameEvent track;
    CContainerTrackEvent wide;
    wide.m_start = 100;
    wide.m_end = 200;
    wide.m_code = 1;
    CContainerTrackEvent narrow = wide;
    narrow.m_end = 101;
    narrow.m_code = 2;
    CContainerTrackEvent late = wide;
    late.m_start = 960;
    late.m_end = 1000;
    late.m_code = 3;
    CContainerTrackEvent early = wide;
    early.m_start = 0;
    early.m_end = 20;
    early.m_code = 4;
    track.m_events = {wide, narrow, late, early};
    looping.m_animations[0].m_gameEventTracks.push_back(track);
    record.m_states = {looping};
    Build();
    EXPECT_EQ(0, anim->GetCurrentAnimationID());
    listener.codes.clear();
    anim->SetCurrentAnimationTime(90);
    Frame(0);  // a scan from the clip's start to 90 reports the early event
    listener.codes.clear();
    Frame(60);  // 91..150
    EXPECT_EQ((std::vector<int>{1, 2}), listener.codes);
    listener.codes.clear();
    Frame(30);  // 151..180
    EXPECT_EQ((std::vector<int>{1}), listener.codes);
    listener.codes.clear();
    Frame(0);  // the time has not moved: nothing again
    EXPECT_TRUE(listener.codes.empty());
    anim->SetCurrentAnimationTime(949);
    Frame(0);
    listener.codes.clear();
    Frame(81);  // 950 wraps to 30
    EXPECT_EQ((std::vector<int>{3, 4}), listener.codes);
}

TEST_F(StatesSets, PlayCountsEndListenersAndNextStates)
{
    record.m_states = {State("Fire", {"fire"}, false, 3, "Idle"), State("Idle", {"idle"}, true, 0),
                       State("Reload", {"reload"}, false, 1)};
    Build();
    ASSERT_EQ(0, states->GetCurrentStateIdxOnSlot(0));
    for (int i = 0; i < 14; ++i)
        Frame(100);  // two plays of 500 ms and most of the third
    EXPECT_EQ(0, listener.ends);
    EXPECT_EQ(0, states->GetCurrentStateIdxOnSlot(0));
    Frame(100);
    EXPECT_EQ(1, listener.ends);
    EXPECT_EQ(1, states->GetCurrentStateIdxOnSlot(0));  // the next state
    EXPECT_EQ(0, states->GetOldStateIdxOnSlot(0));
    EXPECT_EQ(0, anim->GetCurrentAnimationID());
    EXPECT_EQ("", states->GetNextStateOnSlot(0));
    EXPECT_EQ(-1, states->GetCurrentStateTypeOnSlot(1));  // slot 1 holds no state

    // A listener that enters a state itself overrides the next state.
    listener.enterOnEnd = 1;
    states->SetStateOnSlot(0, 2, 2, false);  // Reload, played once, no next state of its own
    listener.enterOnEnd = 1;
    for (int i = 0; i < 3; ++i)
        Frame(100);
    EXPECT_EQ(2, listener.ends);
    EXPECT_EQ(1, states->GetCurrentStateIdxOnSlot(0));
}

TEST_F(StatesSets, StatesWithoutAnimationsAndSequentialPicks)
{
    CContainerState sequence = State("Combo", {"idle", "fire", "reload"}, true, 0);
    sequence.m_animSelection = 1;
    CContainerState single = State("Single", {"fire"}, true, 0);
    single.m_animSelection = 1;
    record.m_states = {State("Idle", {"idle"}, true, 0), State("Empty", {}, false, 0), sequence, single};
    Build();
    anim->SetCurrentAnimationSpeed(3.0f);
    states->SetStateOnSlot(0, 1, 2, false);  // no animations: the clip plays on unchanged
    EXPECT_EQ(1, states->GetCurrentStateIdxOnSlot(0));
    EXPECT_EQ(0, states->GetOldStateIdxOnSlot(0));
    EXPECT_EQ(0, anim->GetCurrentAnimationID());
    EXPECT_EQ(3, anim->GetCurrentAnimationSpeedOnSlot(0));
    // The sequential pick keeps a counter per state and wraps inside the state's own list.
    std::vector<int> picks;
    for (int i = 0; i < 4; ++i) {
        states->SetStateOnSlot(0, 2, 2, true);
        picks.push_back(anim->GetCurrentAnimationID());
    }
    EXPECT_EQ((std::vector<int>{1, 2, 0, 1}), picks);
    states->SetStateOnSlot(0, 3, 2, true);  // one animation: never past it
    EXPECT_EQ(1, anim->GetCurrentAnimationID());
    // Unknown states change nothing.
    states->SetStateOnSlot(0, 99, 2, false);
    states->SetStateOnSlot(0, "nothing", 2, false);
    EXPECT_EQ(3, states->GetCurrentStateIdxOnSlot(0));
}

// An object whose template references exactly one other template plays that template's
// states; the record is then borrowed from the library.
TEST(StatesSetRecord, ATemplateWithOneReferenceBorrowsItsStates)
{
    struct SCase
    {
        const char* what;
        std::vector<int32_t> references;
        bool borrowed;
    };
    const SCase cases[] = {
        {"one reference with a state set", {10}, true},
        {"one reference without a state set", {11}, false},
        {"two references", {10, 11}, false},
        {"no reference", {}, false},
    };
    for (const SCase& c : cases) {
        auto own = std::make_shared<CComponentStateSet>();
        own->m_states = {State("Own", {}, true, 0)};
        auto referenced = std::make_shared<CComponentStateSet>();
        referenced->m_states = {State("Borrowed", {}, true, 0)};
        const std::vector<unsigned char> library = golfile::WriteLibrary({
            {10, "model", {}, {{CStatesSetComponent::TYPE, true, referenced}}},
            {11, "plain", {}, {{0, true, nullptr}}},
            {40, "user", c.references, {{CStatesSetComponent::TYPE, true, own}}},
        });
        CLevel level;
        level.SetObjectManager(std::make_unique<CGameObjectManager>(library.data(),
                                                                    static_cast<unsigned int>(library.size()), nullptr));
        CGameObjectManager* manager = level.GetObjectManager();
        CGameObject object(1, 40);
        auto* states = new CStatesSetComponent(&object);
        states->SetTemplate(manager->GetComponentTemplateFromObject(40, CStatesSetComponent::TYPE));
        object.AddComponent(states);
        ASSERT_TRUE(states->Load(nullptr)) << c.what;
        EXPECT_EQ(c.borrowed, states->IsRecordBorrowed()) << c.what;
        EXPECT_EQ(c.borrowed ? nullptr : states->GetState(0), states->GetState("Own")) << c.what;
        EXPECT_EQ(c.borrowed, states->GetState("Borrowed") != nullptr) << c.what;
    }
}

namespace {

// A states-set object whose first state plays a looping sound from its animation's sound track
// with the record's fade; the sound goes through the real sound manager and engine, so the
// fade the component hands over shows in the output: a linear fade of F ms leaves
// 1 - t / F of the level after t ms.
class StatesSetSounds : public soundtest::SoundManagerTest
{
protected:
    void SetUp() override
    {
        soundtest::SoundManagerTest::SetUp();
        Start({soundtest::Effect("hum.wav", 1000)});
    }
    void TearDown() override
    {
        object.reset();
        soundtest::SoundManagerTest::TearDown();
    }

    void Build(int32_t fadeMs)
    {
        CContainerState humming = State("Hum", {"idle"}, true, 0);
        CContainerTracks_Sound track;
        CContainerTrackEvent_ hum;
        hum.m_start = 0;
        hum.m_end = 1000;
        hum.m_play = true;
        hum.m_noRetrigger = true;
        hum.m_stopOnStateExit = true;
        hum.m_pausable = true;
        hum.m_loop = true;
        // Placed sounds start without a fade-in: only the fade out shows in the level.
        hum.m_is3D = true;
        hum.m_maxDistance = 100;
        hum.m_fadeMs = fadeMs;
        hum.m_soundNames = {"hum.wav"};
        track.m_events = {hum};
        humming.m_animations[0].m_soundTracks.push_back(track);
        record.m_states = {humming, State("Quiet", {}, true, 0)};

        object.reset(new CGameObject(1));
        anim = new CAnimationComponent(object.get());
        object->AddComponent(anim);
        animRecord.m_fileName.clear();
        anim->Load(animRecord);
        anim->SetClips({{"idle", 0, 1000}});
        states = new CStatesSetComponent(object.get());
        states->SetTemplate(&record);
        object->AddComponent(states);
        states->Load(nullptr);
        anim->Init();
        states->Init();
        bus.UpdateEvents(0);  // the pause subscription
    }
    // One frame of the object, then one pass of the sound engine.
    void Frame()
    {
        object->Update(10);
        Run(1);
    }

    GlobalEventManager bus;
    CComponentAnimated animRecord;
    CComponentStateSet record;
    std::unique_ptr<CGameObject> object;
    CAnimationComponent* anim = nullptr;
    CStatesSetComponent* states = nullptr;
};

} // namespace

// The record's fade (whole ms) is kept as a float: 2^31 - 1 and the values just below it become
// 2^31, which the sound manager's int cannot hold; the fade it gets is then the longest one,
// not a wrapped or negative one that would cut the sound at once.
TEST_F(StatesSetSounds, LeavingPausingAndDestroyingFadeByTheRecordsFade)
{
    struct SFade
    {
        int32_t record;
        double received;  // the fade in ms the sound manager is expected to get
    };
    const SFade fades[] = {
        {0, 0.0},
        {1000, 1000.0},
        {2147483520, 2147483520.0},  // the largest float below 2^31: passed as it is
        {2147483584, 2147483647.0},  // rounds up to 2^31
        {2147483647, 2147483647.0},
    };
    enum class EHow { LeaveState, Pause, Destroy };
    struct SHow
    {
        EHow how;
        const char* what;
    };
    const SHow hows[] = {{EHow::LeaveState, "leaving the state"},
                         {EHow::Pause, "pause"},
                         {EHow::Destroy, "destruction"}};
    const int fragments = 10;
    const double elapsedMs = fragments * FragmentSeconds * 1000.0;
    for (const SFade& f : fades) {
        for (const SHow& h : hows) {
            SCOPED_TRACE(std::string(h.what) + ", record fade " + std::to_string(f.record));
            Build(f.record);
            Frame();
            ASSERT_EQ(1u, states->GetSounds().size());
            const int before = Level(4);
            ASSERT_GT(before, 100);
            switch (h.how) {
            case EHow::LeaveState:
                states->SetStateOnSlot(0, 1, 2, false);
                EXPECT_TRUE(states->GetSounds().empty());
                break;
            case EHow::Pause:
                bus.raiseAsync(EvParalyze(1));
                break;
            case EHow::Destroy:
                object.reset();
                break;
            }
            const int after = Level(fragments);
            const double expected =
                f.received == 0.0 ? 0.0 : before * (1.0 - elapsedMs / f.received);
            EXPECT_NEAR(expected, after, 0.02 * before);
            // Nothing left over for the next case.
            object.reset();
            manager->StopAllSounds();
            EXPECT_EQ(0, Level(2));
        }
    }
}
