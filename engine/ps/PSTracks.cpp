#include "engine/ps/PSTracks.h"

#include "engine/collada/IAnimationTrackEx.h"
#include "engine/collada/SAnimationAccessor.h"

#include <cmath>
#include <cstring>

namespace vantry {
namespace ps {

namespace {

// Evaluates into an aligned scratch value; its size in bytes, 0 when nothing was read.
u32 evaluate(const SParticleTrack& track, const collada::CAnimationData* data, s32 timeMs,
             s32& keyHint, bool interpolate, bool checkKeys, f32 (&value)[16])
{
    if (!track.isSet() || !data || !track.File)
        return 0;
    const u32 size = track.Track->getValueSize();
    if (size == 0 || size > sizeof(value))
        return 0;
    std::memset(value, 0, sizeof(value));
    collada::SAnimationAccessor acc(track.File, track.Animation, data, nullptr);
    // A kind writes nothing when the key data lacks its keys; the zeroed scratch would then
    // pass for a value (a black, transparent particle). The texture transform is the exception:
    // it starts from its default and always writes all five values.
    const collada::CAnimationTrackEx* kind = dynamic_cast<const collada::CAnimationTrackEx*>(track.Track);
    if (checkKeys && (!kind || !kind->keysFit(acc)))
        return 0;
    track.Track->getValue(acc, timeMs, value, keyHint, interpolate);
    return size;
}

} // namespace

s32 toMilliseconds(f32 seconds)
{
    // In single precision, like the seconds: 0.033 s is 33 ms (in double precision it is
    // 32.9999998 ms and reads the track a millisecond early, before a key at 33).
    const f32 ms = seconds * 1000.0f;
    if (!(ms > -2147483648.0f))
        return ms < 0 ? s32(-2147483647 - 1) : 0;
    if (ms >= 2147483648.0f)
        return 2147483647;
    return s32(ms);
}

s32 trackLength(const SParticleTrack& track, const collada::CAnimationData* data)
{
    if (!track.isSet() || !data || !track.File)
        return 0;
    collada::SAnimationAccessor acc(track.File, track.Animation, data, nullptr);
    return acc.getLength(0);
}

bool readTrackColor(const SParticleTrack& track, const collada::CAnimationData* data, s32 timeMs,
                    s32 keyHint, video::SColor& out)
{
    f32 value[16];
    const u32 size = evaluate(track, data, timeMs, keyHint, true, true, value);
    if (size == 0)
        return false;
    // Material colours are stored as bytes (r, g, b and maybe a) or as floats from 0 to 1; the
    // sampler's value type tells which, as a 4-byte value is either four bytes or one float.
    const collada::SAnimationSampler* sampler = track.File->at(track.Animation->samplers, 0);
    if (sampler && sampler->valueType == 1 && (size == 3 || size == 4)) {
        u8 bytes[4] = {0, 0, 0, 255};
        std::memcpy(bytes, value, size);
        out = video::SColor(bytes[0], bytes[1], bytes[2], bytes[3]);
        return true;
    }
    if (sampler && sampler->valueType == 6 && (size == 12 || size == 16)) {
        u8 c[4] = {out.r, out.g, out.b, out.a};
        for (u32 i = 0; i < size / 4; ++i) {
            const f32 v = value[i] * 255.0f;
            c[i] = !(v > 0) ? 0 : v >= 255 ? 255 : u8(v);
        }
        out = video::SColor(c[0], c[1], c[2], c[3]);
        return true;
    }
    return false;
}

bool readTrackFloat(const SParticleTrack& track, const collada::CAnimationData* data, s32 timeMs,
                    s32 keyHint, f32& out)
{
    f32 value[16];
    if (evaluate(track, data, timeMs, keyHint, true, true, value) < 4)
        return false;
    out = value[0];
    return true;
}

bool readTrackTexture(const SParticleTrack& track, const collada::CAnimationData* data,
                      s32 timeMs, s32& keyHint, f32 out[5])
{
    f32 value[16];
    const u32 size = evaluate(track, data, timeMs, keyHint, false, false, value);
    if (size < 20)
        return false;
    std::memcpy(out, value, 20);
    return true;
}

} // namespace ps
} // namespace vantry
