/*
 * Turns an animation time into keys and hands them to the operation that reads, blends or writes a
 * value. Each time-based call checks the key layout, searches channel 0 for the key, then calls a
 * key-based virtual that a track kind overrides: the two-key form between keys, the one-key form
 * otherwise. Nothing here stores a playback position: the caller owns the key hint, passes it in
 * and gets it back updated. The interface defaults underneath either do nothing or forward an
 * apply call to the matching get call.
 */
#include "engine/collada/IAnimationTrackEx.h"

#include <cstring>

namespace vantry {
namespace collada {

// --- Defaults of the interface: the weight forms do nothing; the apply forms of key-based
// values treat the target as a value buffer. ---

void IAnimationTrackEx::applyBlendedValue(void*, float*, int, void*, CApplicatorInfo*) const {}
void IAnimationTrackEx::applyAddedValue(void*, float*, int, void*, CApplicatorInfo*) const {}
void IAnimationTrackEx::getBlendedValue(void*, float*, int, void*, float) const {}
void IAnimationTrackEx::getAddedValue(void*, float*, int, void*, float) const {}
// A kind that does not override the weight forms leaves `out` as it was, so callers cannot count
// on it being filled.
void IAnimationTrackEx::getKeyBasedValue(const SAnimationAccessor&, int, int, float, void*,
                                         float) const
{
}
void IAnimationTrackEx::getKeyBasedValue(const SAnimationAccessor&, int, void*, float) const {}

// The information is dropped and the target is passed as `out`. A kind whose target is an object
// must override this, as CNodeTrack does, or raw floats would land on the node itself.
void IAnimationTrackEx::applyKeyBasedValue(const SAnimationAccessor& acc, int key, int nextKey,
                                           float ratio, void* target, CApplicatorInfo*) const
{
    getKeyBasedValue(acc, key, nextKey, ratio, target);
}

void IAnimationTrackEx::applyKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key,
                                           int nextKey, float ratio, void* target) const
{
    getKeyBasedValue(acc, refKey, key, nextKey, ratio, target);
}

// The target may also be read: one-component kinds without a default value keep its other
// components, so it must already hold a valid value.
void IAnimationTrackEx::applyKeyBasedValue(const SAnimationAccessor& acc, int key, void* target,
                                           CApplicatorInfo*) const
{
    getKeyBasedValue(acc, key, target);
}

void IAnimationTrackEx::applyKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key,
                                           void* target) const
{
    getKeyBasedValue(acc, refKey, key, target);
}

void IAnimationTrackEx::applyBlendedValue(void*, float*, int, void*, CApplicatorInfo*,
                                          float) const
{
}
void IAnimationTrackEx::applyAddedValue(void*, float*, int, void*, CApplicatorInfo*, float) const
{
}
void IAnimationTrackEx::applyKeyBasedValue(const SAnimationAccessor&, int, int, float, void*,
                                           CApplicatorInfo*, float) const
{
}
void IAnimationTrackEx::applyKeyBasedValue(const SAnimationAccessor&, int, void*,
                                           CApplicatorInfo*, float) const
{
}
void IAnimationTrackEx::applyValue(const SAnimationAccessor&, int, void*, CApplicatorInfo*,
                                   bool) const
{
}
void IAnimationTrackEx::applyValue(const SAnimationAccessor&, int, void*, CApplicatorInfo*, int&,
                                   bool) const
{
}

// --- Time-based operations: search channel 0, then the key-based operation. ---

bool CAnimationTrackEx::keysFit(const SAnimationAccessor& acc) const
{
    // The layout comes from the kind: a whole position with 16-bit keys asks for 3 components of 2
    // bytes, a single component of it for 1 of 2. The kinds index key data without a bounds check
    // of their own, so every time-based call has to pass this first.
    return acc.checkKeys(0, getKeyComponents(), getKeyComponentBytes(acc));
}

void CAnimationTrackEx::retrieveValue(void* target, void* out) const
{
    // Fits only targets that are plain value buffers of getValueSize() bytes; kinds that target
    // nodes or lights override it.
    std::memcpy(out, target, getValueSize());
}

void CAnimationTrackEx::getValue(const SAnimationAccessor& acc, int time, void* out,
                                 bool interpolate) const
{
    // On a mismatch `out` keeps its old content and the caller is not told.
    if (!keysFit(acc))
        return;
    s32 key = 0;
    f32 ratio = 0;
    // The search must stay the left operand: it sets `key`, which the else branch needs even when
    // `interpolate` is false. With key values 10 and 20 and ratio 0.25, a float track gives 12.5
    // interpolated and 10 held. `key + 1` is used only when the search returns true.
    if (acc.findKeyFrameNo(0, time, key, ratio) && interpolate)
        getKeyBasedValue(acc, key, key + 1, ratio, out);
    else
        getKeyBasedValue(acc, key, out);
}

void CAnimationTrackEx::applyValue(const SAnimationAccessor& acc, int time, void* target,
                                   CApplicatorInfo* info, bool interpolate) const
{
    if (!keysFit(acc))
        return;
    s32 key = 0;
    f32 ratio = 0;
    if (acc.findKeyFrameNo(0, time, key, ratio) && interpolate)
        applyKeyBasedValue(acc, key, key + 1, ratio, target, info);
    else
        applyKeyBasedValue(acc, key, target, info);
}

void CAnimationTrackEx::getValue(const SAnimationAccessor& acc, int time, void* out, int& keyHint,
                                 bool interpolate) const
{
    if (!keysFit(acc))
        return;
    s32 key = 0;
    f32 ratio = 0;
    if (acc.findKeyFrameNo(0, time, key, ratio, keyHint) && interpolate)
        getKeyBasedValue(acc, key, key + 1, ratio, out);
    else
        getKeyBasedValue(acc, key, out);
    // The early return above skips this, so a failed check leaves the caller's hint unchanged.
    keyHint = key;
}

void CAnimationTrackEx::applyValue(const SAnimationAccessor& acc, int time, void* target,
                                   CApplicatorInfo* info, int& keyHint, bool interpolate) const
{
    if (!keysFit(acc))
        return;
    s32 key = 0;
    f32 ratio = 0;
    if (acc.findKeyFrameNo(0, time, key, ratio, keyHint) && interpolate)
        applyKeyBasedValue(acc, key, key + 1, ratio, target, info);
    else
        applyKeyBasedValue(acc, key, target, info);
    keyHint = key;
}

// Gives the value relative to a reference key. For a float track with reference 3, keys 10 and 20
// and ratio 0.25, that is 12.5 - 3 = 9.5; rotations multiply by the conjugate instead.
void CAnimationTrackEx::getValue(const SAnimationAccessor& acc, int refTime, int time, void* out,
                                 int& keyHint, bool interpolate) const
{
    if (!keysFit(acc))
        return;
    s32 key = 0, refKey = 0;
    f32 ratio = 0;
    const bool between = acc.findKeyFrameNo(0, time, key, ratio, keyHint);
    // Searched without the hint, which follows `time` alone. No ratio is taken, so the reference
    // is a whole key, never interpolated.
    acc.findKeyFrameNo(0, refTime, refKey);
    if (between && interpolate)
        getKeyBasedValue(acc, refKey, key, key + 1, ratio, out);
    else
        getKeyBasedValue(acc, refKey, key, out);
    keyHint = key;
}

// The weight is not applied here, only passed on to the kind's weight form.
void CAnimationTrackEx::getValue(const SAnimationAccessor& acc, int time, void* out, float weight,
                                 bool interpolate) const
{
    if (!keysFit(acc))
        return;
    s32 key = 0;
    f32 ratio = 0;
    if (acc.findKeyFrameNo(0, time, key, ratio) && interpolate)
        getKeyBasedValue(acc, key, key + 1, ratio, out, weight);
    else
        getKeyBasedValue(acc, key, out, weight);
}

void CAnimationTrackEx::getValue(const SAnimationAccessor& acc, int time, void* out, int& keyHint,
                                 float weight, bool interpolate) const
{
    if (!keysFit(acc))
        return;
    s32 key = 0;
    f32 ratio = 0;
    if (acc.findKeyFrameNo(0, time, key, ratio, keyHint) && interpolate)
        getKeyBasedValue(acc, key, key + 1, ratio, out, weight);
    else
        getKeyBasedValue(acc, key, out, weight);
    keyHint = key;
}

// The information goes unused because the relative key-based forms take none. Node kinds override
// those forms to write nothing, yet the hint still advances.
void CAnimationTrackEx::applyValue(const SAnimationAccessor& acc, int refTime, int time,
                                   void* target, CApplicatorInfo*, int& keyHint,
                                   bool interpolate) const
{
    if (!keysFit(acc))
        return;
    s32 key = 0, refKey = 0;
    f32 ratio = 0;
    const bool between = acc.findKeyFrameNo(0, time, key, ratio, keyHint);
    acc.findKeyFrameNo(0, refTime, refKey);
    if (between && interpolate)
        applyKeyBasedValue(acc, refKey, key, key + 1, ratio, target);
    else
        applyKeyBasedValue(acc, refKey, key, target);
    keyHint = key;
}

void CAnimationTrackEx::applyValue(const SAnimationAccessor& acc, int time, void* target,
                                   CApplicatorInfo* info, float weight, bool interpolate) const
{
    if (!keysFit(acc))
        return;
    s32 key = 0;
    f32 ratio = 0;
    if (acc.findKeyFrameNo(0, time, key, ratio) && interpolate)
        applyKeyBasedValue(acc, key, key + 1, ratio, target, info, weight);
    else
        applyKeyBasedValue(acc, key, target, info, weight);
}

void CAnimationTrackEx::applyValue(const SAnimationAccessor& acc, int time, void* target,
                                   CApplicatorInfo* info, int& keyHint, float weight,
                                   bool interpolate) const
{
    if (!keysFit(acc))
        return;
    s32 key = 0;
    f32 ratio = 0;
    if (acc.findKeyFrameNo(0, time, key, ratio, keyHint) && interpolate)
        applyKeyBasedValue(acc, key, key + 1, ratio, target, info, weight);
    else
        applyKeyBasedValue(acc, key, target, info, weight);
    keyHint = key;
}

} // namespace collada
} // namespace vantry
