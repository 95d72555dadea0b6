// Timeline controller steps and animation events over written model files.
#include "engine/collada/CEventsManager.h"
#include "engine/collada/CTimelineController.h"
#include "engine/io/CMemoryReadFile.h"
#include "tests/engine/collada/ModelFixtures.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vantry;
using namespace vantry::collada;
namespace mf = ov::modelfile;

namespace {

// A cached-file entry over written bytes, without the cache (no load steps needed here).
struct SWrittenFile
{
    ov::test::Image bytes;
    CResFile* entry = nullptr;
    explicit SWrittenFile(const mf::SModelDesc& d) : bytes(mf::WriteModelFile(d))
    {
        io::CMemoryReadFile* file =
            new io::CMemoryReadFile(bytes.data(), long(bytes.size()), "written.bdae", false);
        entry = new CResFile("written.bdae", file, false, nullptr);
        file->drop();
    }
    ~SWrittenFile() { entry->drop(); }
    CColladaDatabase db() const { return CColladaDatabase(entry, nullptr); }
};

struct SCallbacks
{
    int count = 0;
    static void onEnd(scene::ITimelineController*, void* data) { ++static_cast<SCallbacks*>(data)->count; }
};

// Each row: absolute times of successive updates and the local times expected after each.
struct STimelineCase
{
    const char* what;
    int start, end;
    bool loop;
    float scale;
    std::vector<int> updates;
    std::vector<int> times;
    int callbacks;
};

TEST(Timeline, StepsWrapsAndClampsInSinglePrecision)
{
    const STimelineCase cases[] = {
        {"worked example", 0, 1000, true, 1.f, {5000, 5500, 6250}, {0, 500, 250}, 1},
        {"clamped", 0, 1000, false, 1.f, {5000, 5500, 6250, 7000}, {0, 500, 1000, 1000}, 1},
        {"float steps lose a unit", 0, 1000, true, 1.f, {5000, 5600}, {0, 599}, 0},
        {"same time twice", 0, 1000, true, 1.f, {100, 400, 400}, {0, 300, 300}, 0},
        {"double speed", 0, 1000, true, 2.f, {0, 100}, {0, 200}, 0},
        {"backwards wraps to the end", 0, 1000, true, -1.f, {0, 250}, {0, 750}, 1},
        {"backwards clamps at the start", 0, 1000, false, -1.f, {0, 250, 500}, {0, 0, 0}, 1},
        {"on the end is inside", 0, 1000, true, 1.f, {0, 1000}, {0, 1000}, 0},
        {"two and a half lengths wrap once", 0, 1000, true, 1.f, {0, 2500}, {0, 500}, 1},
        {"empty range loops on its start", 200, 200, true, 1.f, {0, 50}, {200, 200}, 1},
    };
    for (const STimelineCase& c : cases) {
        SCOPED_TRACE(c.what);
        CTimelineController t;
        SCallbacks calls;
        t.m_endCallback = &SCallbacks::onEnd;
        t.m_endCallbackData = &calls;
        t.setLoop(c.loop);
        t.setScale(c.scale);
        t.setRange(c.start, c.end, true);
        for (size_t i = 0; i < c.updates.size(); ++i) {
            t.update(c.updates[i]);
            EXPECT_EQ(c.times[i], t.m_time) << "update " << i;
        }
        EXPECT_EQ(c.callbacks, calls.count);
    }
}

TEST(Timeline, JumpsAndClipsRestartTheStep)
{
    mf::SModelDesc d = ov::test::SmallModel();
    d.clips = {{"Idle", 0, 1000}, {"walk", 1000, 3000}};
    SWrittenFile w(d);
    CColladaDatabase db = w.db();
    CTimelineController t;
    t.setClipLibrary(db.getAnimationClipLibrary(), &db.getFile());
    EXPECT_EQ(2, t.getClipCount());
    EXPECT_EQ(0, t.getRangeStart());
    EXPECT_EQ(1000, t.getRangeEnd());
    EXPECT_EQ(1, t.getClipIndex("WALK"));
    EXPECT_EQ(-1, t.getClipIndex("run"));
    EXPECT_EQ(-1, t.setClip("run"));
    EXPECT_EQ(0, t.getCurrentClipIndex());
    EXPECT_EQ(1, t.setClip("Walk"));
    EXPECT_EQ(1000, t.m_time);
    t.update(90000); // the first update after a clip change only records the time
    EXPECT_EQ(1000, t.m_time);
    t.update(90500);
    EXPECT_EQ(1500, t.m_time);
    t.setRange(0, 50, true); // a clip library keeps the clip's range; jump still happens
    EXPECT_EQ(3000, t.getRangeEnd());
    EXPECT_EQ(1000, t.m_time);
    t.jumpTo(2500);
    t.update(1);
    EXPECT_EQ(2500, t.m_time);

    CTimelineController empty;
    empty.setClipLibrary(nullptr, nullptr);
    EXPECT_EQ(0, empty.getRangeStart());
    EXPECT_EQ(1, empty.getRangeEnd());
    EXPECT_EQ(0, empty.getClipStart(5)); // outside the library: nothing read
}

struct SFired
{
    std::vector<std::pair<std::string, int>> events;
    static void onEvent(const STriggeredEvent& e, void* user)
    {
        static_cast<SFired*>(user)->events.push_back({e.eventName, e.delay});
    }
};

typedef std::vector<std::pair<std::string, int>> Fired;

TEST(AnimationEvents, PlayedIntervalsFireEachKeyOnce)
{
    mf::SModelDesc d = ov::test::SmallModel();
    d.eventEncoding = 4;
    d.events = {{0, {"start"}}, {500, {"step", "dust"}}, {1000, {"end"}}};
    SWrittenFile w(d);
    CColladaDatabase db = w.db();
    CEventsManager m(db, db.getFile().get(db.getRoot()->events));
    SFired fired;
    m.m_callback = &SFired::onEvent;
    m.m_userData = &fired;
    struct SStep
    {
        int prev, cur;
        Fired expected;
    };
    const SStep steps[] = {
        {400, 600, {{"step", 100}, {"dust", 100}}},
        {600, 1000, {{"end", 0}}},
        {1000, 1000, {}},
        {900, 100, {{"start", 100}}}, // wrapped; key 1000 was the last dispatched
        {100, 500, {{"step", 0}, {"dust", 0}}},
        {500, 700, {}}, // the key at prev was dispatched already
    };
    for (const SStep& s : steps) {
        fired.events.clear();
        m.onUpdate(s.prev, s.cur, 0, 1000);
        EXPECT_EQ(s.expected, fired.events) << s.prev << " -> " << s.cur;
    }
    // Without the last key being 1000, the wrap reports it with the unwrapped time.
    m.m_lastKey = -1;
    fired.events.clear();
    m.onUpdate(900, 100, 0, 1000);
    EXPECT_EQ((Fired{{"end", 100}, {"start", 100}}), fired.events);
    EXPECT_EQ(1000, m.getEventTimeFromEventName("end"));
    EXPECT_EQ(500, m.getEventTimeFromEventName("dust"));
    EXPECT_EQ(-1, m.getEventTimeFromEventName("none"));
    fired.events.clear();
    m.onUpdate(0, 600);
    EXPECT_EQ((Fired{{"step", 100}, {"dust", 100}}), fired.events);
}

TEST(AnimationEvents, FrameKeysAreReachedInSinglePrecision)
{
    mf::SModelDesc d = ov::test::SmallModel();
    d.eventEncoding = 1;
    d.events = {{3, {"three"}}, {4, {"four"}}};
    SWrittenFile w(d);
    CColladaDatabase db = w.db();
    CEventsManager m(db, db.getFile().get(db.getRoot()->events));
    SFired fired;
    m.m_callback = &SFired::onEvent;
    m.m_userData = &fired;
    m.onUpdate(50, 100, 0, 1000);
    EXPECT_EQ((Fired{{"three", 0}}), fired.events);
    fired.events.clear();
    m.onUpdate(100, 133, 0, 1000);
    EXPECT_TRUE(fired.events.empty());
    m.onUpdate(133, 134, 0, 1000);
    EXPECT_EQ((Fired{{"four", 0}}), fired.events);
    EXPECT_EQ(133, m.getEventTimeFromEventName("four"));
}

// A record whose key array runs past the file, or whose lists do not match the keys, fires
// nothing and reads nothing.
TEST(AnimationEvents, RecordsThatDoNotFitFireNothing)
{
    for (uint32_t encoding : {7u, 4u}) {
        mf::SModelDesc d = ov::test::SmallModel();
        d.eventEncoding = encoding;
        d.events = {{0, {"a"}}};
        SWrittenFile w(d);
        CColladaDatabase db = w.db();
        SAnimationEvents broken = *db.getFile().get(db.getRoot()->events);
        broken.keyCount = 0x10000000;
        broken.listCount = 0x10000000;
        CEventsManager m(db, &broken);
        SFired fired;
        m.m_callback = &SFired::onEvent;
        m.m_userData = &fired;
        m.onUpdate(0, 1000, 0, 1000);
        EXPECT_TRUE(fired.events.empty());
        EXPECT_EQ(encoding == 4 ? -1 : 0, m.getEventTimeFromEventName("a"));
    }
}

// Key times come from the model file in any order and of any value: a key far in the past is
// reported as long ago as an int can say, not as an overflowed time.
TEST(AnimationEvents, AKeyFromTheFarPastFiresWithTheLongestDelay)
{
    mf::SModelDesc d = ov::test::SmallModel();
    d.eventEncoding = 4;
    d.events = {{0, {"start"}}, {500, {"step"}}, {0x80000000u, {"early"}}};
    SWrittenFile w(d);
    CColladaDatabase db = w.db();
    CEventsManager m(db, db.getFile().get(db.getRoot()->events));
    SFired fired;
    m.m_callback = &SFired::onEvent;
    m.m_userData = &fired;
    m.onUpdate(400, 600, 0, 1000);
    EXPECT_EQ((Fired{{"step", 100}, {"early", std::numeric_limits<int>::max()}}), fired.events);
}

} // namespace
