// Key data of an animation segment and the accessor through which tracks read it.
//
// CAnimationData is the checked view of an SAnimationData record: a vector count, then per
// vector an element count and a signed offset counted from that offset field. The offsets are
// not rewritten into addresses (they would not fit 32 bits); parse() turns them into pointers
// held in the view, after checking that every header and element start lies inside the bytes
// the record came with. Whether a vector holds enough elements of a given width is asked with
// hasElements() when a track is chosen.
//
// SAnimationAccessor is built on the evaluating code's stack for one evaluation: the animation
// record, the key data and an optional search cache. It converts key times to milliseconds
// (frames count 30 per second) and finds the key interval of a time, in single-precision
// arithmetic with the rounding the data was authored against. Main thread only.
#pragma once

#include "engine/collada/SColladaRecords.h"

#include <climits>
#include <vector>

namespace vantry {
namespace collada {

struct SKeyVector
{
    u32 count = 0;
    const u8* data = nullptr;
    u64 bytes = 0; // bytes from data to the end of the record's memory
};

class CAnimationData
{
public:
    // False (and an empty view) when a header or an element start lies outside [record,
    // record + size).
    bool parse(const u8* record, u64 size);
    s32 getVectorCount() const { return s32(m_vectors.size()); }
    // Vector i, null when i is outside the count.
    const SKeyVector* getVector(u32 i) const
    {
        return i < m_vectors.size() ? &m_vectors[i] : nullptr;
    }
    // True when vector i holds `count` elements of `width` bytes inside the record.
    bool hasElements(u32 i, u32 count, u32 width) const;

private:
    std::vector<SKeyVector> m_vectors;
};

// The search cache shared by the tracks of one animator whose animations share key times.
struct SAnimationAccessorCache
{
    f32 ratio = 0.f;
    s32 time = INT_MIN; // no search can match it
    s32 key = 0;
    u8 result = 0;
    u8 enabled = 0;
};

// Key time encodings of a sampler.
enum E_KEY_TIME_TYPE
{
    EKTT_U8_FRAMES = 1,
    EKTT_U16_FRAMES = 3,
    EKTT_S32_MS = 4,
};

class SAnimationAccessor
{
public:
    SAnimationAccessor(const res::File* file, const SAnimation* animation,
                       const CAnimationData* data, SAnimationAccessorCache* cache = nullptr)
        : m_file(file), m_animation(animation), m_data(data), m_cache(cache)
    {
    }

    const char* getTarget() const;
    u32 getType(s32 i) const;
    const SChannel* getChannel(s32 i) const;
    s32 getChannelsCount() const;
    const SAnimationSampler* getSampler(s32 i) const;
    u32 getInterpolationType(s32 i) const;
    u32 getTimeInternalType(s32 i) const;
    const SKeyVector* getKeyTime(s32 i) const;
    const SKeyVector* getOutput(s32 i) const;
    // Time of key k of sampler i in milliseconds; 0 for an unknown encoding or a key outside
    // the vector.
    s32 getKeyTime(s32 i, s32 k) const;
    s32 getStart(s32 i) const { return getKeyTime(i, 0); }
    s32 getEnd(s32 i) const;
    // End minus start, saturated to the 32-bit range (key times come from the file).
    s32 getLength(s32 i) const;
    bool hasDefaultValue() const;
    // The default value when its record and `count` floats (0: the record's component count)
    // lie in the file; null otherwise.
    const f32* getDefaultValue(u32 count = 0) const;
    // The default value of a byte track (colours): `count` bytes, or null as above.
    const u8* getDefaultBytes(u32 count) const;
    u32 getOffsetScaleType() const;
    // `count` scales or offsets of the offset/scale record; null when they do not lie in the file.
    const f32* getScales(u32 count = 1) const;
    const f32* getOffsets(u32 count = 1) const;

    // Whether channel i's keys can be evaluated: a time vector of at least one key in its
    // encoding's width, and a value vector of as many keys of `components` elements of `width`
    // bytes each (element counts of value vectors count components). Tracks are chosen only
    // for animations whose channel 0 passes.
    bool checkKeys(s32 i, u32 components, u32 width) const;

    // Key search: the last key not after t (0 before the second key), and whether to
    // interpolate towards the next. With a hint (the key found last time, kept by the caller)
    // a forward step of up to two keys costs a few comparisons.
    bool findKeyFrameNo(s32 channel, s32 t, s32& key) const;
    bool findKeyFrameNo(s32 channel, s32 t, s32& key, f32& ratio) const;
    bool findKeyFrameNo(s32 channel, s32 t, s32& key, s32 hint) const;
    bool findKeyFrameNo(s32 channel, s32 t, s32& key, f32& ratio, s32 hint) const;
    // The same over an explicit time vector (channel's interpolation still applies).
    bool findKeyFrameNo(s32 channel, const SKeyVector& times, s32 t, s32& key) const;
    bool findKeyFrameNo(s32 channel, const SKeyVector& times, s32 t, s32& key, f32& ratio) const;
    bool findKeyFrameNo(s32 channel, const SKeyVector& times, s32 t, s32& key, s32 hint) const;
    bool findKeyFrameNo(s32 channel, const SKeyVector& times, s32 t, s32& key, f32& ratio,
                        s32 hint) const;

    const SAnimation* getAnimation() const { return m_animation; }
    const CAnimationData* getData() const { return m_data; }
    const res::File* getFile() const { return m_file; }

private:
    bool search(s32 channel, const SKeyVector* times, s32 t, s32& key, f32* ratio,
                const s32* hint) const;

    const res::File* m_file = nullptr;
    const SAnimation* m_animation = nullptr;
    const CAnimationData* m_data = nullptr;
    SAnimationAccessorCache* m_cache = nullptr;
};

// Width in bytes of a key time encoding, 0 for an unknown one.
u32 KeyTimeWidth(u32 timeType);

} // namespace collada
} // namespace vantry
