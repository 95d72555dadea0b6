// Animation streaming over a written character: three streamed segments read on demand with
// counted reads, read ahead, freed when nobody holds them; joint values at three times.
#include "engine/collada/CColladaAnimationStreamingManager.h"
#include "engine/collada/IAnimationTrackEx.h"
#include "engine/io/CFileSystem.h"
#include "tests/engine/collada/ModelFixtures.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/support/CapturingLogger.h"
#include "tools/modelfile/lib/SampleModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <unistd.h>

using namespace vantry;
using namespace vantry::collada;
namespace mf = ov::modelfile;

namespace {

class Streaming : public ov::test::CModelFolderTest
{
protected:
    Streaming() : CModelFolderTest("st") {}
    void SetUp() override
    {
        CModelFolderTest::SetUp();
        bytes = mf::WriteModelFile(mf::WalkingSkeleton());
        ASSERT_TRUE(mf::WriteBytes("walk.bdae", bytes));
    }

    bool segmentHeld(const CColladaDatabase& db, int i) const
    {
        return !db.getResFile()->Segments[size_t(i)].buffer.empty();
    }

    ov::test::Image bytes;
};

// Joint values from the block's key data through the tracks chosen at load.
struct SJoints
{
    f32 hip[3] = {0, 0, 0};
    f32 knee[4] = {0, 0, 0, 1};
    f32 foot[4] = {0, 0, 0, 1};
};

SJoints Evaluate(const CColladaDatabase& db, const CAnimationBlock& block, s32 time)
{
    SJoints j;
    f32* out[3] = {j.hip, j.knee, j.foot};
    for (int a = 0; a < 3; ++a) {
        IAnimationTrackEx* track = db.getResFile()->Tracks[size_t(a)];
        EXPECT_NE(nullptr, track);
        SAnimationAccessor acc(&db.getFile(), db.getAnimation(a), block.getData());
        if (track)
            track->getValue(acc, time, out[a], true);
    }
    return j;
}

void ExpectRotationAboutAxis(const f32* q, int axis, double degrees, const char* what)
{
    const double half = degrees * 3.14159265358979 / 360.0;
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(c == axis ? std::sin(half) : 0.0, q[c], 1e-5) << what << " component " << c;
    EXPECT_NEAR(std::cos(half), q[3], 1e-5) << what;
}

TEST_F(Streaming, SegmentsAreReadOnDemandReadAheadAndFreed)
{
    CColladaDatabase db("walk.bdae");
    ASSERT_TRUE(db.isValid());
    EXPECT_EQ(0u, streaming->getReadCount()); // loading leaves the streamed tail on disk
    const SAnimationClip* walk = db.getAnimationClip("walk");
    ASSERT_NE(nullptr, walk);

    intrusive_ptr<CAnimationBlock> current;
    streaming->getAnimationBlock({db, walk, 250}, current);
    ASSERT_TRUE(current);
    EXPECT_EQ(2u, streaming->getReadCount()); // segment 0 and, read ahead, segment 1
    EXPECT_EQ(2u, streaming->getBlockCount());
    ASSERT_NE(nullptr, current->getData());

    // Frames 0, 15, 30 lie at 0, 499 and 999 ms; 250 ms is ratio 250/499 between the first
    // two. The hip moves 0.01 a frame (16-bit keys, scale 0.001, y offset 2); the knee turns a
    // degree a frame about x, the foot half a degree back about z.
    const SJoints early = Evaluate(db, *current, 250);
    const float r = 250.f / 499.f;
    EXPECT_NEAR(r * 0.15f, early.hip[0], 1e-5f);
    EXPECT_NEAR(2.f, early.hip[1], 1e-6f);
    // Close rotations blend linearly and normalise: the hand value of that blend.
    const double k = 15.0 * 3.14159265358979 / 360.0;
    const double nx = r * std::sin(k), nw = (1 - r) + r * std::cos(k);
    const double len = std::sqrt(nx * nx + nw * nw);
    EXPECT_NEAR(nx / len, early.knee[0], 1e-5);
    EXPECT_NEAR(nw / len, early.knee[3], 1e-5);

    const SJoints onKey = Evaluate(db, *current, 999); // frame 30, the segment's last key
    EXPECT_NEAR(0.30f, onKey.hip[0], 1e-5f);
    ExpectRotationAboutAxis(onKey.knee, 0, 30.0, "knee at 999");
    ExpectRotationAboutAxis(onKey.foot, 2, -15.0, "foot at 999");

    // Into segment 1: found through the chain (no read), segment 2 read ahead, segment 0
    // freed with the block nobody holds any more.
    streaming->getAnimationBlock({db, walk, 1500}, current);
    EXPECT_EQ(1000, current->getSegment()->startTime);
    EXPECT_EQ(3u, streaming->getReadCount());
    EXPECT_FALSE(segmentHeld(db, 0));
    EXPECT_TRUE(segmentHeld(db, 2));
    const SJoints middle = Evaluate(db, *current, 1500); // frame 45
    EXPECT_NEAR(0.45f, middle.hip[0], 1e-5f);
    ExpectRotationAboutAxis(middle.knee, 0, 45.0, "knee at 1500");
    ExpectRotationAboutAxis(middle.foot, 2, -22.5, "foot at 1500");

    // The last segment reads ahead the clip's start (the clip loops).
    streaming->getAnimationBlock({db, walk, 3000}, current); // the last segment holds its end
    EXPECT_EQ(2000, current->getSegment()->startTime);
    EXPECT_EQ(4u, streaming->getReadCount());
    EXPECT_TRUE(segmentHeld(db, 0));
    EXPECT_FALSE(segmentHeld(db, 1));
    const SJoints late = Evaluate(db, *current, 3000); // frame 90, the clip's last key
    EXPECT_NEAR(0.90f, late.hip[0], 1e-5f);
    ExpectRotationAboutAxis(late.knee, 0, 90.0, "knee at 3000");
    ExpectRotationAboutAxis(late.foot, 2, -45.0, "foot at 3000");

    current.reset();
    EXPECT_EQ(0u, streaming->getBlockCount());
    for (int s = 0; s < 3; ++s)
        EXPECT_FALSE(segmentHeld(db, s)) << s;
}

TEST_F(Streaming, AClipInOneSegmentIsItsOwnSuccessor)
{
    mf::SModelDesc d = mf::WalkingSkeleton();
    d.clips = {{"short", 1000, 2000}};
    ASSERT_TRUE(mf::WriteBytes("short.bdae", mf::WriteModelFile(d)));
    CColladaDatabase db("short.bdae");
    intrusive_ptr<CAnimationBlock> current;
    streaming->getAnimationBlock({db, db.getAnimationClip(0), 1200}, current);
    ASSERT_TRUE(current);
    EXPECT_EQ(current.get(), current->getNext());
    EXPECT_EQ(1u, streaming->getReadCount());
    streaming->getAnimationBlock({db, db.getAnimationClip(0), 1900}, current);
    EXPECT_EQ(1u, streaming->getBlockCount());
    current.reset();
    EXPECT_EQ(0u, streaming->getBlockCount());
}

// A segment whose streamed range leaves the file's tail gives a block without key data.
TEST_F(Streaming, SegmentsOutsideTheStreamedTailHaveNoData)
{
    ov::test::Image bad = bytes;
    ov::test::Image relocated = bytes; // relocated in place: only used to find the record
    res::File view;
    ASSERT_EQ(0, view.Init(relocated.data(), u32(relocated.size())));
    const SCollada* root = view.getRoot<SCollada>();
    const SAnimationSegment* first = view.at(*view.get(root->segments), 0);
    const u32 at = view.offsetOf(first); // in place: the file offset of the record
    ov::test::Put32(bad, at + 16, 0x7fff0000); // dataSize
    ASSERT_TRUE(mf::WriteBytes("bad.bdae", bad));
    test::CCapturingLogger log;
    CColladaDatabase db("bad.bdae");
    ASSERT_TRUE(db.isValid());
    intrusive_ptr<CAnimationBlock> current;
    streaming->getAnimationBlock({db, db.getAnimationClip("walk"), 100}, current);
    ASSERT_TRUE(current);
    EXPECT_EQ(nullptr, current->getData());
    SJoints untouched = Evaluate(db, *current, 100);
    EXPECT_EQ(0.f, untouched.hip[0]);
}

TEST_F(Streaming, TheCacheKeepsSegmentsWithinItsBudget)
{
    CColladaDatabase db("walk.bdae");
    const SAnimationClip* walk = db.getAnimationClip("walk");
    {
        // A budget for one segment of 160 bytes: the read-ahead passes it while both are in
        // use, which is reported and kept.
        streaming->setMaxCacheSize(200);
        test::CCapturingLogger log;
        intrusive_ptr<CAnimationBlock> current;
        streaming->getAnimationBlock({db, walk, 0}, current);
        EXPECT_EQ(320, streaming->getMemoryUsage());
        EXPECT_EQ(2u, streaming->getCacheEntryCount());
        EXPECT_EQ("AnimationStreamingManager : Memory usage exceed maximum cache size",
                  log.only());
    }
    // Both segments stay cached after their blocks went; new blocks read nothing.
    EXPECT_TRUE(segmentHeld(db, 0));
    EXPECT_TRUE(segmentHeld(db, 1));
    const u32 reads = streaming->getReadCount();
    intrusive_ptr<CAnimationBlock> again;
    streaming->getAnimationBlock({db, walk, 0}, again);
    EXPECT_EQ(reads, streaming->getReadCount());
    again.reset();
    streaming->release(db);
    EXPECT_EQ(0, streaming->getMemoryUsage());
    EXPECT_FALSE(segmentHeld(db, 0));
}

TEST_F(Streaming, TheLastDatabaseOfAFileTakesItsCachedSegmentsAlong)
{
    // With a cache budget, segments stay cached after their blocks go, and each cache entry
    // holds the file. Automatic unloading still unloads the file when the last database of it
    // goes, and the cache gives its segments up with it.
    CScopedFlag unloads(cache->m_autoUnload, true);
    streaming->setMaxCacheSize(1000);
    {
        CColladaDatabase db("walk.bdae");
        ASSERT_TRUE(db.isValid());
        intrusive_ptr<CAnimationBlock> current;
        streaming->getAnimationBlock({db, db.getAnimationClip("walk"), 0}, current);
        ASSERT_TRUE(current);
        current.reset();
        EXPECT_EQ(2u, streaming->getCacheEntryCount());
        EXPECT_EQ(1u, cache->getFileCount());
    }
    EXPECT_EQ(0u, streaming->getCacheEntryCount());
    EXPECT_EQ(0, streaming->getMemoryUsage());
    EXPECT_EQ(0u, cache->getFileCount());
}

} // namespace

// A clip that runs past the segment table: the last segment's block is its own successor, and
// a search that reaches it through another block's chain ends there instead of circling.
TEST_F(Streaming, AChainEndsAtABlockThatIsItsOwnSuccessor)
{
    mf::SModelDesc d = mf::WalkingSkeleton();
    d.clips = {{"long", 0, 10000}};
    ASSERT_TRUE(mf::WriteBytes("long.bdae", mf::WriteModelFile(d)));
    CColladaDatabase db("long.bdae");
    const SAnimationClip* clip = db.getAnimationClip(0);
    ASSERT_NE(nullptr, clip);
    intrusive_ptr<CAnimationBlock> first, second;
    streaming->getAnimationBlock({db, clip, 1500}, first); // segment 1, segment 2 read ahead
    ASSERT_TRUE(first);
    ASSERT_NE(nullptr, first->getNext());
    streaming->getAnimationBlock({db, clip, 2500}, second); // the read-ahead block
    ASSERT_EQ(first->getNext(), second.get());
    EXPECT_EQ(second.get(), second->getNext());
    streaming->getAnimationBlock({db, clip, 5000}, first); // past the table
    ASSERT_TRUE(first);
    EXPECT_EQ(2000, first->getSegment()->startTime);
    first.reset();
    second.reset();
    EXPECT_EQ(0u, streaming->getBlockCount());
}

// A damaged segment table with a gap (segment 2 starts at 2500, not 2000): a time in the gap
// turns the chain walk round, which ends it; the manager's search then gives the last segment.
TEST_F(Streaming, AChainWalkThatTurnsRoundEnds)
{
    mf::SModelDesc d = mf::WalkingSkeleton();
    ASSERT_EQ(3u, d.segments.size());
    d.segments[2].start = 2500;
    ASSERT_TRUE(mf::WriteBytes("gap.bdae", mf::WriteModelFile(d)));
    CColladaDatabase db("gap.bdae");
    const SAnimationClip* walk = db.getAnimationClip("walk");
    ASSERT_NE(nullptr, walk);
    intrusive_ptr<CAnimationBlock> first, second;
    streaming->getAnimationBlock({db, walk, 500}, first); // segment 0, segment 1 read ahead
    streaming->getAnimationBlock({db, walk, 1500}, second); // segment 1, which reads ahead
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->getNext(), second.get());
    ASSERT_NE(nullptr, second->getNext());
    EXPECT_EQ(2500, second->getNext()->getSegment()->startTime);
    streaming->getAnimationBlock({db, walk, 2200}, first); // in the gap
    ASSERT_TRUE(first);
    EXPECT_EQ(2500, first->getSegment()->startTime);
    first.reset();
    second.reset();
    EXPECT_EQ(0u, streaming->getBlockCount());
}
