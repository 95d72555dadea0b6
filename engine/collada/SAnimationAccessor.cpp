/*
 * Turns a record of key vectors into bounds-checked pointers and finds, for a time in
 * milliseconds, the key that applies and how far to blend towards the next. Parsing checks where a
 * vector starts; whether its elements fit is asked later, for a given element width. A search runs
 * over a time vector, by bisection or around a hint, and then derives the ratio. An enabled cache
 * stands before the search and is keyed by time alone, so channels that share one must share key
 * times. Key times are decoded with the encoding of sampler 0, whichever sampler owns the vector.
 */
#include "engine/collada/SAnimationAccessor.h"
#include "engine/core/vantryMath.h"

#include <algorithm>
#include <cstring>

namespace vantry {
namespace collada {

namespace {

// 30 frames per second, as the data was authored: the double form for key times, the single
// form for comparisons and ratios.
const double FrameMs = 33.333332;
// The two forms round differently: frame 3 is 99.999996 ms in double, which getKeyTime cuts to 99,
// while the single-precision product rounds to 100. Exchanging one for the other can move a key by
// a millisecond.
const f32 FrameMsF = 33.333332f;

// Copying the bytes makes the read valid at any alignment of p.
u32 readU32(const u8* p)
{
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

// The raw key k of a time vector (frame number or milliseconds).
s64 rawKey(const SKeyVector& v, u32 timeType, s32 k)
{
    switch (timeType) {
    case EKTT_U8_FRAMES:
        return v.data[k];
    case EKTT_U16_FRAMES: {
        u16 f;
        std::memcpy(&f, v.data + 2 * k, 2);
        return f;
    }
    // Only EKTT_S32_MS arrives here, because getKeyTime and search turn away encodings of width 0
    // before reading a key. The size read in each case must agree with KeyTimeWidth, on which
    // their bounds checks rest.
    default: {
        s32 ms;
        std::memcpy(&ms, v.data + 4 * k, 4);
        return ms;
    }
    }
}

// Compares a time with keys in the keys' own unit: for frame encodings t is divided down, so 500
// ms becomes about frame 15. No method checks k; the searches must keep it between 0 and count -
// 1.
struct SKeyTimes
{
    const SKeyVector& v;
    u32 timeType;
    s32 t;

    bool frames() const { return timeType != EKTT_S32_MS; }
    f32 key(s32 k) const { return f32(rawKey(v, timeType, k)); }
    f32 time() const { return frames() ? f32(t) / FrameMsF : f32(t); }
    bool after(s32 k) const { return key(k) > time(); }
    bool before(s32 k) const { return key(k) < time(); }
    // The key's time as a whole millisecond, in single precision; key times from the file that
    // lie beyond the 32-bit range saturate instead of overflowing the conversion.
    s32 keyMs(s32 k) const { return core::saturatingS32(frames() ? key(k) * FrameMsF : key(k)); }
    // An exact comparison in milliseconds: frame 3 gives 100 and matches t = 100, but frame 1
    // gives 33.333332, which no whole t equals.
    bool onKey(s32 k) const
    {
        return frames() ? f32(t) == key(k) * FrameMsF : f32(t) == key(k);
    }
};

// Needs ascending keys. Keys above hi are after the time and keys from 1 up to lo - 1 are not, so
// hi ends on the last key not after it. With frames 0, 10, 20 and t = 500, m = 1 moves lo to 2, m
// = 2 moves hi to 1, and 1 is returned. Key 0 is not tested: it is the answer for earlier times
// and for a single key.
s32 binarySearch(const SKeyTimes& kt, s32 n)
{
    s32 lo = 1;
    s32 hi = n - 1;
    while (lo <= hi) {
        const s32 m = (lo + hi) / 2;
        if (kt.after(m))
            hi = m - 1;
        else
            lo = m + 1;
    }
    return hi;
}

// The hint's neighbourhood: the key found last time or up to two keys later.
s32 hintedSearch(const SKeyTimes& kt, s32 n, s32 h)
{
    // A hint kept from a longer vector may lie past the end, so it is clamped before any key is
    // read.
    h = h < 0 ? 0 : (h > n - 1 ? n - 1 : h);
    s32 c;
    // Hint 0 goes this way even when key 0 is after the time, since there is no earlier key to
    // step back to.
    if (!kt.after(h) || h == 0) {
        // The tests against n - 1 in this branch also keep the reads of keys h + 1, h + 2 and c +
        // 1 inside the vector.
        if (h == n - 1)
            return h;
        if (!kt.before(h + 1)) {
            c = h;
        } else if (h + 1 == n - 1) {
            return h + 1;
        } else if (!kt.before(h + 2)) {
            c = h + 1;
        } else {
            c = h + 2;
            if (c == n - 1)
                return c;
        }
    } else {
        c = h - 1;
    }
    // The guess stands only if the time lies between keys c and c + 1. With frames 0, 10, 20, 30,
    // 40, hint 0 and a time at frame 35, c becomes 2, key 3 is still before the time, and the
    // binary search returns 3.
    if (!kt.after(c) && !kt.before(c + 1))
        return c;
    return binarySearch(kt, n);
}

// The time vector of a channel that has none: every search over it finds nothing.
const SKeyVector& Empty()
{
    static const SKeyVector empty;
    return empty;
}

} // namespace

// Width 0 is how callers recognise an encoding they must refuse. A new encoding also needs a case
// in rawKey, and SKeyTimes::frames() takes everything but EKTT_S32_MS for frame numbers.
u32 KeyTimeWidth(u32 timeType)
{
    switch (timeType) {
    case EKTT_U8_FRAMES:
        return 1;
    case EKTT_U16_FRAMES:
        return 2;
    case EKTT_S32_MS:
        return 4;
    default:
        return 0;
    }
}

// The view keeps pointers into the record and copies no elements, so the record's memory must
// outlive it.
bool CAnimationData::parse(const u8* record, u64 size)
{
    m_vectors.clear();
    if (!record || size < 4)
        return false;
    const u32 n = readU32(record);
    // Computed in 64 bits so that a huge count cannot wrap, and tested before the resize so that
    // the allocation is bounded by the record's size.
    if (4 + 8ull * n > size)
        return false;
    m_vectors.resize(n);
    for (u32 i = 0; i < n; ++i) {
        // Position of the offset field, which is also the origin of the offset. With two vectors
        // the headers end at byte 20; vector 0 has its offset field at byte 8, so an offset of 12
        // puts its elements right behind the headers.
        const u64 field = 4 + 8ull * i + 4;
        s32 rel;
        std::memcpy(&rel, record + field, 4);
        const s64 start = s64(field) + rel;
        // A start equal to size is accepted: such a vector has no bytes, and hasElements then
        // refuses any elements of non-zero width.
        if (start < 0 || u64(start) > size) {
            m_vectors.clear();
            return false;
        }
        m_vectors[i].count = readU32(record + field - 4);
        m_vectors[i].data = record + start;
        m_vectors[i].bytes = size - u64(start);
    }
    return true;
}

// The limit is the end of the record, not the start of the next vector, so vectors that overlap
// pass.
bool CAnimationData::hasElements(u32 i, u32 count, u32 width) const
{
    const SKeyVector* v = getVector(i);
    return v && v->count >= count && u64(count) * width <= v->bytes;
}

const SChannel* SAnimationAccessor::getChannel(s32 i) const
{
    return m_file && m_animation ? m_file->at(m_animation->channels, i) : nullptr;
}

const SAnimationSampler* SAnimationAccessor::getSampler(s32 i) const
{
    return m_file && m_animation ? m_file->at(m_animation->samplers, i) : nullptr;
}

const char* SAnimationAccessor::getTarget() const
{
    const SChannel* c = getChannel(0);
    // A channel is only found through m_file, so the file needs no null test here.
    return c ? m_file->str(c->target) : nullptr;
}

u32 SAnimationAccessor::getType(s32 i) const
{
    const SChannel* c = getChannel(i);
    return c ? c->type : 0;
}

s32 SAnimationAccessor::getChannelsCount() const
{
    return m_file && m_animation ? m_file->count(m_animation->channels) : 0;
}

// A missing sampler gives 0, which search treats as no interpolation.
u32 SAnimationAccessor::getInterpolationType(s32 i) const
{
    const SAnimationSampler* s = getSampler(i);
    return s ? s->interpolation : 0;
}

// A missing sampler gives 0, an encoding of width 0, so the key reads and searches that depend on
// it fail cleanly.
u32 SAnimationAccessor::getTimeInternalType(s32 i) const
{
    const SAnimationSampler* s = getSampler(i);
    return s ? s->timeType : 0;
}

const SKeyVector* SAnimationAccessor::getKeyTime(s32 i) const
{
    const SAnimationSampler* s = getSampler(i);
    return s && m_data ? m_data->getVector(s->inputIndex) : nullptr;
}

const SKeyVector* SAnimationAccessor::getOutput(s32 i) const
{
    const SAnimationSampler* s = getSampler(i);
    return s && m_data ? m_data->getVector(s->outputIndex) : nullptr;
}

s32 SAnimationAccessor::getKeyTime(s32 i, s32 k) const
{
    const SKeyVector* v = getKeyTime(i);
    const u32 type = getTimeInternalType(0);
    const u32 width = KeyTimeWidth(type);
    // The whole key must fit, not just its start: key 4 of a u16 vector needs 10 bytes.
    if (!v || !width || k < 0 || u32(k) >= v->count || (u64(k) + 1) * width > v->bytes)
        return 0;
    const s64 raw = rawKey(*v, type, k);
    return type == EKTT_S32_MS ? s32(raw) : s32(double(raw) * FrameMs);
}

s32 SAnimationAccessor::getEnd(s32 i) const
{
    const SKeyVector* v = getKeyTime(i);
    // Counts past the 32-bit key range hold no readable last key (getKeyTime answers 0).
    return v && v->count ? getKeyTime(i, s32(std::min<u32>(v->count - 1, 0x7fffffffu))) : 0;
}

s32 SAnimationAccessor::getLength(s32 i) const
{
    // The difference is taken in 64 bits and a double holds it exactly, so only the final
    // conversion limits it: an end of 2000000000 and a start of -2000000000 give 2147483647.
    return core::saturatingS32(double(s64(getEnd(i)) - s64(getStart(i))));
}

bool SAnimationAccessor::hasDefaultValue() const
{
    // Asks for the record's own component count, so a record whose values cannot be resolved
    // counts as no default.
    return getDefaultValue() != nullptr;
}

namespace {

// The animation's default-value record, null when it has none (or it lies outside the file).
const SAnimationDefaultValue* defaultRecord(const res::File* file, const SAnimation* animation)
{
    return file && animation ? file->get(animation->defaultValue) : nullptr;
}

} // namespace

const f32* SAnimationAccessor::getDefaultValue(u32 count) const
{
    const SAnimationDefaultValue* d = defaultRecord(m_file, m_animation);
    if (!d)
        return nullptr;
    // A record that states no component count is read as a single float.
    if (count == 0)
        count = d->componentCount ? d->componentCount : 1;
    return static_cast<const f32*>(m_file->resolve(d->value.off, 4ull * count, alignof(f32)));
}

const u8* SAnimationAccessor::getDefaultBytes(u32 count) const
{
    const SAnimationDefaultValue* d = defaultRecord(m_file, m_animation);
    return d ? static_cast<const u8*>(m_file->resolve(d->value.off, count, 1)) : nullptr;
}

u32 SAnimationAccessor::getOffsetScaleType() const
{
    const SAnimationOffsetScale* o = m_file && m_animation ? m_file->get(m_animation->offsetScale)
                                                           : nullptr;
    // Without a record the answer is 2, so a result of 2 does not prove that a record exists.
    return o ? o->keyType : 2;
}

const f32* SAnimationAccessor::getScales(u32 count) const
{
    const SAnimationOffsetScale* o = m_file && m_animation ? m_file->get(m_animation->offsetScale)
                                                           : nullptr;
    return o ? static_cast<const f32*>(m_file->resolve(o->scales.off, 4ull * count, 4)) : nullptr;
}

const f32* SAnimationAccessor::getOffsets(u32 count) const
{
    const SAnimationOffsetScale* o = m_file && m_animation ? m_file->get(m_animation->offsetScale)
                                                           : nullptr;
    return o ? static_cast<const f32*>(m_file->resolve(o->offsets.off, 4ull * count, 4))
             : nullptr;
}

bool SAnimationAccessor::checkKeys(s32 i, u32 components, u32 width) const
{
    const SAnimationSampler* s = getSampler(i);
    const SAnimationSampler* s0 = getSampler(0);
    if (!s || !s0 || !m_data || !getChannel(i))
        return false;
    // The width comes from sampler 0 because search and getKeyTime decode with that encoding too.
    const u32 timeWidth = KeyTimeWidth(s0->timeType);
    const SKeyVector* times = m_data->getVector(s->inputIndex);
    if (!timeWidth || !times || times->count < 1 ||
        !m_data->hasElements(s->inputIndex, times->count, timeWidth))
        return false;
    // Counts past 32 bits are no real key data (and would wrap the element count).
    const u64 elements = u64(times->count) * components;
    if (elements > 0xFFFFFFFFu)
        return false;
    // Ten keys of three 4-byte components need a value vector that counts at least 30 elements and
    // has 120 bytes.
    return m_data->hasElements(s->outputIndex, u32(elements), width);
}

// Writes key whenever the time vector is usable, even when it returns false; the caller then takes
// that key's value unblended. With unusable keys, key and ratio stay as they were.
bool SAnimationAccessor::search(s32 channel, const SKeyVector* times, s32 t, s32& key,
                                f32* ratio, const s32* hint) const
{
    const u32 timeType = getTimeInternalType(0);
    const u32 width = KeyTimeWidth(timeType);
    // Unusable keys (unknown encoding, empty or short vector) find nothing.
    if (!times || !width || times->count < 1 || u64(times->count) * width > times->bytes ||
        times->count > 0x7fffffffu)
        return false;
    const s32 n = s32(times->count);
    const SKeyTimes kt{*times, timeType, t};
    const s32 found = hint ? hintedSearch(kt, n, *hint) : binarySearch(kt, n);
    key = found;
    // No blending on an exact key, at or past the last key, or with interpolation type 0. Ruling
    // out the last key also makes found + 1 readable below.
    bool result = !kt.onKey(found) && found != n - 1 && getInterpolationType(channel) != 0;
    if (result && ratio) {
        // With millisecond keys 100 and 200, t = 150 gives 0.5. A time of 50 finds key 0 and gives
        // -0.5, which is clamped to 0, so times before the first key hold its value.
        const s32 t0 = kt.keyMs(found);
        const s32 t1 = kt.keyMs(found + 1);
        // Two keys can fall on the same millisecond; leaving here avoids a division by zero, with
        // key already set and ratio untouched.
        if (t1 == t0)
            return false;
        // Key times come from the file: the differences are taken in 64 bits, so keys far apart
        // cannot overflow (the result is the same wherever 32 bits hold them).
        f32 r = f32(s64(t) - s64(t0)) / f32(s64(t1) - s64(t0));
        *ratio = r < 0.f ? 0.f : (r >= 1.f ? 1.f : r);
    }
    return result;
}

// With an enabled cache the search runs only when the time changed; every channel searched
// through one cache gets the key of the first (they share their key times).
#define OV_CACHED_SEARCH(TIMES, RATIO, HINT)                                                   \
    if (m_cache && m_cache->enabled) {                                                         \
        if (m_cache->time != t) {                                                              \
            s32 k = m_cache->key;                                                              \
            f32 r = m_cache->ratio;                                                            \
            m_cache->result = search(channel, TIMES, t, k, RATIO ? &r : nullptr, HINT);        \
            m_cache->time = t;                                                                 \
            m_cache->key = k;                                                                  \
            if (RATIO)                                                                         \
                m_cache->ratio = r;                                                            \
        }                                                                                      \
        /* A channel with fewer keys than the first cannot take its key: the caller's key  */ \
        /* stays as it was. Nor can it interpolate towards a next key it does not have.     */ \
        if (m_cache->key < 0 || u32(m_cache->key) >= u32((TIMES)->count))                      \
            return false;                                                                      \
        key = m_cache->key;                                                                    \
        if ((RATIO) && u32(key) + 1u >= u32((TIMES)->count))                                   \
            return false;                                                                      \
        if (RATIO)                                                                             \
            *static_cast<f32*>(RATIO) = m_cache->ratio;                                        \
        return m_cache->result != 0;                                                           \
    }

// A channel without a time vector passes the empty one, whose count of 0 makes the search return
// false.
bool SAnimationAccessor::findKeyFrameNo(s32 channel, s32 t, s32& key) const
{
    const SKeyVector* v = getKeyTime(channel);
    return findKeyFrameNo(channel, v ? *v : Empty(), t, key);
}

bool SAnimationAccessor::findKeyFrameNo(s32 channel, s32 t, s32& key, f32& ratio) const
{
    const SKeyVector* v = getKeyTime(channel);
    return findKeyFrameNo(channel, v ? *v : Empty(), t, key, ratio);
}

// The type of the fourth argument picks the overload: an f32 variable receives the ratio, an s32
// is the hint.
bool SAnimationAccessor::findKeyFrameNo(s32 channel, s32 t, s32& key, s32 hint) const
{
    const SKeyVector* v = getKeyTime(channel);
    return findKeyFrameNo(channel, v ? *v : Empty(), t, key, hint);
}

bool SAnimationAccessor::findKeyFrameNo(s32 channel, s32 t, s32& key, f32& ratio, s32 hint) const
{
    const SKeyVector* v = getKeyTime(channel);
    return findKeyFrameNo(channel, v ? *v : Empty(), t, key, ratio, hint);
}

bool SAnimationAccessor::findKeyFrameNo(s32 channel, const SKeyVector& times, s32 t,
                                        s32& key) const
{
    f32* none = nullptr;
    // The null ratio tells the macro to leave the cached ratio alone. When the cache is enabled
    // the macro returns, and the line after it is not reached.
    OV_CACHED_SEARCH(&times, none, nullptr)
    return search(channel, &times, t, key, nullptr, nullptr);
}

bool SAnimationAccessor::findKeyFrameNo(s32 channel, const SKeyVector& times, s32 t, s32& key,
                                        f32& ratio) const
{
    f32* out = &ratio;
    OV_CACHED_SEARCH(&times, out, nullptr)
    return search(channel, &times, t, key, &ratio, nullptr);
}

// The hint is a copy, so a caller may pass one variable as both key and hint. It plays no part
// when the cache already holds this time.
bool SAnimationAccessor::findKeyFrameNo(s32 channel, const SKeyVector& times, s32 t, s32& key,
                                        s32 hint) const
{
    f32* none = nullptr;
    OV_CACHED_SEARCH(&times, none, &hint)
    return search(channel, &times, t, key, nullptr, &hint);
}

bool SAnimationAccessor::findKeyFrameNo(s32 channel, const SKeyVector& times, s32 t, s32& key,
                                        f32& ratio, s32 hint) const
{
    f32* out = &ratio;
    // On a cached time the ratio is copied out even when the result is false, unless this vector
    // is too short for the cached key and its successor.
    OV_CACHED_SEARCH(&times, out, &hint)
    return search(channel, &times, t, key, &ratio, &hint);
}
#undef OV_CACHED_SEARCH

} // namespace collada
} // namespace vantry
