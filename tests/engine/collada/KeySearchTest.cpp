// Key search of the animation accessor: binary and hinted forms, ratios, caches and key times
// for the three time encodings.
#include "engine/collada/SAnimationAccessor.h"
#include "tests/engine/collada/ModelFixtures.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::collada;
namespace mf = ov::modelfile;

namespace {

// One animation of `channels` channels over the given key times, loaded in reader mode.
struct SKeys
{
    // The accessors of the tests point at file and data, so an SKeys object must outlive every
    // accessor made from it.
    ov::test::Image bytes;
    res::File file;
    CAnimationData data;
    const SAnimation* anim = nullptr;

    // Makes one channel for each interpolation entry and puts the key vectors in a single segment.
    // The model is written to memory and read back, so the searches run on real file records.
    SKeys(uint32_t timeType, const mf::SKeyVector& times, std::vector<uint32_t> interpolation,
          const mf::SKeyVector* otherTimes = nullptr)
    {
        mf::SModelDesc d;
        mf::SAnimationDesc a;
        for (size_t i = 0; i < interpolation.size(); ++i) {
            mf::SChannelDesc c;
            c.target = "n";
            c.timeType = timeType;
            c.interpolation = interpolation[i];
            // The indices follow the order of the pushes below: 0 is times, 1 the values, 2
            // otherTimes. Only the second channel can use the other times.
            c.inputIndex = (i == 1 && otherTimes) ? 2 : 0;
            a.channels.push_back(c);
        }
        d.animations.push_back(a);
        mf::SSegmentDesc s;
        s.vectors.push_back(times);
        // Three zero floats for each key, so three keys give nine. The searches do not depend on
        // the values, only checkKeys looks at how many there are.
        s.vectors.push_back(mf::KeysF32(std::vector<float>(3 * times.count, 0.f), 3));
        if (otherTimes)
            s.vectors.push_back(*otherTimes);
        d.segments.push_back(s);
        bytes = mf::WriteModelFile(d);
        ov::test::CVectorReader reader(bytes);
        EXPECT_EQ(0, file.Init(&reader));
        const SCollada* root = file.getRoot<SCollada>();
        anim = file.at(root->animations, 0);
        // region sets this to the bytes available from the record on, and parse takes it as its
        // limit.
        u64 left = 0;
        const SAnimationSegment* seg = file.at(*file.get(root->segments), 0);
        const u8* record = file.region(seg->data, left);
        EXPECT_TRUE(data.parse(record, left));
    }
};

struct SSearchCase
{
    const char* what;
    int time;
    int hint; // -1: binary form
    // True when the time falls between two keys and a ratio is given; false when the key is to be
    // used alone.
    bool result;
    int key;
    float ratio; // -1: not written
};

void RunSearchCases(const SKeys& k, const std::vector<SSearchCase>& cases)
{
    SAnimationAccessor acc(&k.file, k.anim, &k.data);
    for (const SSearchCase& c : cases) {
        // Starting values that no case expects as a key, and that stand for "not written" as a
        // ratio, so an output left alone can be told apart.
        s32 key = -7;
        f32 ratio = -1.f;
        // A negative hint selects the overload without one, so negative hints themselves cannot be
        // tested through this table.
        const bool r = c.hint < 0 ? acc.findKeyFrameNo(0, c.time, key, ratio)
                                  : acc.findKeyFrameNo(0, c.time, key, ratio, c.hint);
        EXPECT_EQ(c.result, r) << c.what;
        EXPECT_EQ(c.key, key) << c.what;
        EXPECT_NEAR(c.ratio, ratio, 1e-6f) << c.what;
    }
}

TEST(KeySearch, FrameKeysUseThirtyFramesPerSecond)
{
    // Times are truncated to whole milliseconds: frame 30 lies at 999 and frame 60 at 1999. At
    // time 1000 the ratio is therefore (1000 - 999) / (1999 - 999) = 0.001, just past key 1.
    SKeys k(1, mf::KeysU8({0, 30, 60}), {1});
    SAnimationAccessor acc(&k.file, k.anim, &k.data);
    EXPECT_EQ(0, acc.getStart(0));
    EXPECT_EQ(999, acc.getKeyTime(0, 1));
    EXPECT_EQ(1999, acc.getEnd(0));
    EXPECT_EQ(1999, acc.getLength(0));
    EXPECT_EQ(0, acc.getKeyTime(0, 3)); // past the vector
    RunSearchCases(k, {
                          {"between frames 30 and 60", 1000, -1, true, 1, 0.001f},
                          {"before the first key", -50, -1, true, 0, 0.f},
                          {"on frame 0", 0, -1, false, 0, -1.f},
                          {"after the last key", 5000, -1, false, 2, -1.f},
                          {"hint past the end is clamped", 1000, 9, true, 1, 0.001f},
                          {"hint from after a loop", 500, 2, true, 0, 500.f / 999.f},
                          {"hint one key back", 1000, 2, true, 1, 0.001f},
                      });
}

TEST(KeySearch, MillisecondKeysAndHintsAgreeWithTheBinaryForm)
{
    SKeys k(4, mf::KeysS32({0, 100, 200, 300, 400, 500, 600}), {1});
    SAnimationAccessor acc(&k.file, k.anim, &k.data);
    // Off the key times (on them the hinted form answers key c with ratio 1, see below).
    for (int t = -20; t <= 640; t += 7) {
        // The loop meets a key time once, at -20 + 7 * 60 = 400.
        if (t % 100 == 0)
            continue;
        s32 plain = -1;
        f32 plainRatio = -1;
        const bool r = acc.findKeyFrameNo(0, t, plain, plainRatio);
        // The keys are 0 to 6, so the hints reach two past either end and must still give the
        // answer of the binary form.
        for (int hint = -2; hint <= 8; ++hint) {
            s32 key = -1;
            f32 ratio = -1;
            EXPECT_EQ(r, acc.findKeyFrameNo(0, t, key, ratio, hint)) << t << " " << hint;
            EXPECT_EQ(plain, key) << t << " " << hint;
            // When the answer is false the ratio is not written, so there is nothing to compare.
            if (r) {
                EXPECT_FLOAT_EQ(plainRatio, ratio) << t << " " << hint;
            }
        }
    }
    // With hint 1 the time 200 is taken as the end of the interval from 100 to 200, ratio 1. The
    // binary form, asked for a time on a key, answers that key without a ratio, as for 300.
    RunSearchCases(k, {{"on the next key's time", 200, 1, true, 1, 1.f},
                       {"on a key", 300, -1, false, 3, -1.f},
                       {"a quarter", 125, -1, true, 1, 0.25f}});
}

// Millisecond keys may lie anywhere in 32 bits: a length past the range saturates instead of
// wrapping to a negative value.
TEST(KeySearch, LengthsOfFarApartKeysSaturate)
{
    struct SLengthCase
    {
        int32_t first, last, length;
    };
    // The second row is 4000000000 ms long, more than 32 signed bits hold, and gives the largest
    // value; the reversed keys give the smallest. That one is written as a subtraction because
    // 2147483648 alone does not fit an int.
    const SLengthCase cases[] = {{0, 600, 600},
                                 {-2000000000, 2000000000, 2147483647},
                                 {2000000000, -2000000000, -2147483647 - 1}};
    for (const SLengthCase& c : cases) {
        SKeys k(4, mf::KeysS32({c.first, c.last}), {1});
        SAnimationAccessor acc(&k.file, k.anim, &k.data);
        EXPECT_EQ(c.length, acc.getLength(0)) << c.first << " " << c.last;
    }
}

TEST(KeySearch, SingleKeysHoldingChannelsAndUnknownEncodings)
{
    {
        // With one key there is no interval, so every time and hint gives key 0 and no ratio.
        SKeys one(3, mf::KeysU16({10}), {1});
        RunSearchCases(one, {{"single key", 5000, -1, false, 0, -1.f},
                             {"single key hinted", 0, 4, false, 0, -1.f}});
    }
    {
        // Interpolation 0 holds a key's value: halfway to the next key the answer is still key 0,
        // without a ratio.
        SKeys hold(4, mf::KeysS32({0, 100}), {0});
        RunSearchCases(hold, {{"holding channel", 50, -1, false, 0, -1.f}});
    }
    {
        // Time type 2 is none of the known encodings. The search leaves the caller's key alone,
        // the key time is 0 and checkKeys refuses the channel.
        SKeys unknown(2, mf::KeysS32({0, 100}), {1});
        SAnimationAccessor acc(&unknown.file, unknown.anim, &unknown.data);
        s32 key = 5;
        EXPECT_FALSE(acc.findKeyFrameNo(0, 50, key));
        EXPECT_EQ(5, key); // unchanged
        EXPECT_EQ(0, acc.getKeyTime(0, 1));
        EXPECT_FALSE(acc.checkKeys(0, 3, 4));
    }
}

TEST(KeySearch, AnEnabledCacheServesEveryChannelWithTheFirstChannelsKey)
{
    // At time 150 these keys are long over, so a search of channel 1 itself ends on key 3 with
    // false. That differs from channel 0's key 1 and shows which channel answered.
    const mf::SKeyVector other = mf::KeysS32({0, 10, 20, 30});
    SKeys k(4, mf::KeysS32({0, 100, 200}), {1, 1}, &other);
    SAnimationAccessorCache cache;
    cache.enabled = 1;
    SAnimationAccessor acc(&k.file, k.anim, &k.data, &cache);
    s32 key = -1;
    f32 ratio = -1;
    EXPECT_TRUE(acc.findKeyFrameNo(0, 150, key, ratio));
    EXPECT_EQ(1, key);
    EXPECT_FLOAT_EQ(0.5f, ratio);
    // Reset so that the 1 expected next can only come from the second call.
    key = -1;
    EXPECT_TRUE(acc.findKeyFrameNo(1, 150, key, ratio)); // other times, same time: cached
    EXPECT_EQ(1, key);
    cache.enabled = 0;
    EXPECT_FALSE(acc.findKeyFrameNo(1, 150, key, ratio));
    EXPECT_EQ(3, key);
}

// A cached key past the end of a shorter channel is not handed out: the caller's key stays
// as it was (evaluating it would read past the channel's values).
TEST(KeySearch, ACachedKeyPastAShorterChannelIsNotHandedOut)
{
    const mf::SKeyVector other = mf::KeysS32({0, 10, 20, 30});
    SKeys k(4, mf::KeysS32({0, 100, 200}), {1, 1}, &other);
    for (const bool withRatio : {false, true}) {
        // A new cache for each overload, so that the second round does not start from the first
        // one's entry.
        SAnimationAccessorCache cache;
        cache.enabled = 1;
        SAnimationAccessor acc(&k.file, k.anim, &k.data, &cache);
        s32 key = -1;
        f32 ratio = -1;
        // Time 35 lies after the last key at 30, so key 3 is found and cached. Channel 0 has keys
        // 0 to 2 only.
        EXPECT_FALSE(acc.findKeyFrameNo(1, 35, key, ratio)); // the 4-key channel fills the cache
        EXPECT_EQ(3, key);
        key = -1;
        EXPECT_FALSE(withRatio ? acc.findKeyFrameNo(0, 35, key, ratio)
                               : acc.findKeyFrameNo(0, 35, key))
            << withRatio;
        EXPECT_EQ(-1, key) << withRatio;
    }
}

// Key data whose vector indices, counts or offsets do not fit is never evaluated.
TEST(KeySearch, KeyDataThatDoesNotFitIsRefused)
{
    SKeys k(4, mf::KeysS32({0, 100, 200}), {1});
    SAnimationAccessor acc(&k.file, k.anim, &k.data);
    // The value vector holds nine floats: three keys of three components fit, three keys of four
    // would need twelve.
    EXPECT_TRUE(acc.checkKeys(0, 3, 4));
    EXPECT_FALSE(acc.checkKeys(0, 4, 4)); // value vector too short for 4 components a key
    EXPECT_FALSE(acc.checkKeys(1, 3, 4)); // no channel 1

    // A hand-made record of 20 bytes: the vector count, one entry of element count and offset, and
    // eight bytes of data.
    uint8_t record[4 + 8 + 8] = {};
    const uint32_t count = 1, elements = 3;
    std::memcpy(record, &count, 4);
    std::memcpy(record + 4, &elements, 4);
    // The offset counts from its own field at byte 8, so 100 points past the end and -20 to before
    // the start. The 4 used further down leads to byte 12, where the data begins.
    const int32_t outside = 100;
    std::memcpy(record + 8, &outside, 4);
    CAnimationData data;
    EXPECT_FALSE(data.parse(record, sizeof(record)));
    const int32_t before = -20;
    std::memcpy(record + 8, &before, 4);
    EXPECT_FALSE(data.parse(record, sizeof(record)));
    const int32_t inside = 4;
    std::memcpy(record + 8, &inside, 4);
    EXPECT_TRUE(data.parse(record, sizeof(record)));
    // Eight bytes follow byte 12, room for two elements of four bytes. A third does not fit
    // although the entry claims three.
    EXPECT_TRUE(data.hasElements(0, 2, 4));
    EXPECT_FALSE(data.hasElements(0, 3, 4));
    EXPECT_FALSE(data.hasElements(1, 1, 1));
    // At eight bytes an entry this count needs 0x200000000 bytes, which would wrap to 0 in 32-bit
    // arithmetic and seem to fit.
    const uint32_t many = 0x40000000;
    std::memcpy(record, &many, 4);
    EXPECT_FALSE(data.parse(record, sizeof(record)));
}

} // namespace
