// The hand-written tracks: particle floats and vectors, morph weights, node visibility and
// texture transforms. They read raw floats from channel 0's value vector (the texture
// transform reads every channel) and never quantise.
#include "engine/collada/IAnimationTrackEx.h"

#include "engine/core/CMatrix4.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CMaterial.h"

#include <cmath>
#include <cstring>

namespace vantry {
namespace collada {

namespace {

// The index counts floats, not keys, so a caller with several floats a key multiplies first: key 2
// of a three-float track starts at index 6, byte 24. The caller must keep the index within channel
// 0's vector.
f32 keyFloat(const SAnimationAccessor& acc, u32 index)
{
    // The copy goes through memcpy because the key data is addressed in bytes and need not be
    // aligned for a float.
    f32 v;
    std::memcpy(&v, acc.getOutput(0)->data + 4 * index, 4);
    return v;
}

f32 weightedSum(const f32* values, const float* weights, int count)
{
    // A count of zero gives 0, and the weights are used as they come, without dividing by their
    // total.
    f32 sum = 0.f;
    for (int i = 0; i < count; ++i)
        sum += weights[i] * values[i];
    return sum;
}

// Common part of the float-key tracks: N raw floats a key.
class CRawFloatTrack : public CAnimationTrackEx
{
public:
    VANTRY_TRACK_OVERLOADS
    explicit CRawFloatTrack(u32 n) : m_n(n) {}
    u32 getValueSize() const override { return 4 * m_n; }
    // All zero bytes read back as 0.0f in every component, the neutral value for a weighted sum.
    void getIdentityValue(void* out) const override { std::memset(out, 0, 4 * m_n); }
    // The values lie packed one after another, so component c of value i sits at i * m_n + c: with
    // three floats a value, component 1 of value 2 is float 7. The weights are not normalised.
    void getAddedValue(void* values, float* weights, int count, void* out) const override
    {
        f32* o = static_cast<f32*>(out);
        const f32* v = static_cast<const f32*>(values);
        for (u32 c = 0; c < m_n; ++c) {
            // The sum is finished before o[c] is stored, and later components read other slots, so
            // out may be the same buffer as values.
            f32 sum = 0.f;
            for (int i = 0; i < count; ++i)
                sum += weights[i] * v[i * m_n + c];
            o[c] = sum;
        }
    }
    // Linear interpolation from key to nextKey: floats 2 and 6 at ratio 0.25 give 2 + 0.25 * 4 =
    // 3. The next key is read even at ratio 0, so both indices must name existing keys.
    void getKeyBasedValue(const SAnimationAccessor& acc, int key, int nextKey, float ratio,
                          void* out) const override
    {
        f32* o = static_cast<f32*>(out);
        for (u32 c = 0; c < m_n; ++c) {
            const f32 a = keyFloat(acc, u32(key) * m_n + c);
            o[c] = a + ratio * (keyFloat(acc, u32(nextKey) * m_n + c) - a);
        }
    }
    // Gives the change since the reference key instead of the value itself: an interpolated 3 with
    // a reference of 1 leaves 2. The subtraction works in place on out, so the interpolated value
    // has to be written there first.
    void getKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key, int nextKey,
                          float ratio, void* out) const override
    {
        getKeyBasedValue(acc, key, nextKey, ratio, out);
        f32* o = static_cast<f32*>(out);
        for (u32 c = 0; c < m_n; ++c)
            o[c] -= keyFloat(acc, u32(refKey) * m_n + c);
    }
    void getKeyBasedValue(const SAnimationAccessor& acc, int key, void* out) const override
    {
        f32* o = static_cast<f32*>(out);
        for (u32 c = 0; c < m_n; ++c)
            o[c] = keyFloat(acc, u32(key) * m_n + c);
    }
    void getKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key,
                          void* out) const override
    {
        // This is a virtual call, so a subclass that overrides the plain single-key form also
        // changes what the reference is subtracted from.
        getKeyBasedValue(acc, key, out);
        f32* o = static_cast<f32*>(out);
        for (u32 c = 0; c < m_n; ++c)
            o[c] -= keyFloat(acc, u32(refKey) * m_n + c);
    }
    // The target must have room for 4 * m_n bytes; a null target is skipped without a message.
    void applyValue(void* value, void* target, CApplicatorInfo*) const override
    {
        if (target)
            std::memcpy(target, value, 4 * m_n);
    }
    u32 getKeyComponents() const override { return m_n; }
    u32 getKeyComponentBytes(const SAnimationAccessor&) const override { return 4; }

protected:
    // Floats in one key and in one value. It is the stride of every read above and the source of
    // every size, so it must match how the keys are stored.
    u32 m_n;
};

} // namespace

// A float of a particle system: blended and added values are both weighted sums.
class CFloatEx : public CRawFloatTrack
{
public:
    VANTRY_TRACK_OVERLOADS
    CFloatEx() : CRawFloatTrack(1) {}
    // The sum is an average only if the weights add up to one: 2 and 4 give 3 at 0.5 each, but 6
    // at 1 each.
    void getBlendedValue(void* values, float* weights, int count, void* out) const override
    {
        getAddedValue(values, weights, count, out);
    }
    static CFloatEx s_Instance;
};
CFloatEx CFloatEx::s_Instance;

// Three floats of a particle system: the blend is a running normalised average.
class CVector3dEx : public CRawFloatTrack
{
public:
    VANTRY_TRACK_OVERLOADS
    CVector3dEx() : CRawFloatTrack(3) {}
    void getBlendedValue(void* values, float* weights, int count, void* out) const override
    {
        // With nothing to blend, out keeps whatever it held; the weighted form below relies on
        // this together with its zeroed buffer.
        if (count < 1)
            return;
        const f32* v = static_cast<const f32*>(values);
        f32 r[3] = {v[0], v[1], v[2]};
        f32 s = weights[0];
        for (int i = 1; i < count; ++i) {
            // s is the total weight so far, and each step moves r towards the next value by that
            // value's share of it. Values 2 and 6 with weights 1 and 3 give 2 + 3/4 * 4 = 5, the
            // same as (2 + 18) / 4, so the weights need not add up to one.
            s += weights[i];
            for (int c = 0; c < 3; ++c)
                r[c] += (weights[i] / s) * (v[3 * i + c] - r[c]);
        }
        // The result is built in r and copied at the end, so out may overlap values.
        std::memcpy(out, r, 12);
    }
    // Mixes the blend into what out already holds, so out must contain a valid vector before the
    // call; the plain form only writes it.
    void getBlendedValue(void* values, float* weights, int count, void* out,
                         float weight) const override
    {
        // An empty blend leaves these zeros in place, and the mix then fades out towards zero by
        // the given weight.
        f32 blended[3] = {0, 0, 0};
        getBlendedValue(values, weights, count, blended);
        mix(blended, out, weight);
    }
    void getKeyBasedValue(const SAnimationAccessor& acc, int key, int nextKey, float ratio,
                          void* out, float weight) const override
    {
        f32 v[3];
        // The key goes into a local first, because out still holds the earlier vector that the mix
        // needs.
        CRawFloatTrack::getKeyBasedValue(acc, key, nextKey, ratio, v);
        mix(v, out, weight);
    }
    void getKeyBasedValue(const SAnimationAccessor& acc, int key, void* out,
                          float weight) const override
    {
        f32 v[3];
        CRawFloatTrack::getKeyBasedValue(acc, key, v);
        mix(v, out, weight);
    }
    static CVector3dEx s_Instance;

private:
    // Weight 1 replaces the old vector and weight 0 keeps it; 8 mixed into 4 at 0.25 gives 2 + 3 =
    // 5.
    static void mix(const f32* v, void* out, f32 weight)
    {
        f32* o = static_cast<f32*>(out);
        for (int c = 0; c < 3; ++c)
            o[c] = weight * v[c] + (1.f - weight) * o[c];
    }
};
CVector3dEx CVector3dEx::s_Instance;

// One morph weight; the apply forms write the value into the target float.
class CWeightEx : public CRawFloatTrack
{
public:
    VANTRY_TRACK_OVERLOADS
    CWeightEx() : CRawFloatTrack(1) {}
    void getBlendedValue(void* values, float* weights, int count, void* out) const override
    {
        getAddedValue(values, weights, count, out);
    }
    // Writes the sum straight into the target without a temporary value. A count of zero therefore
    // sets the target to 0 rather than leaving it alone.
    void applyBlendedValue(void* values, float* weights, int count, void* target,
                           CApplicatorInfo*) const override
    {
        if (target)
            *static_cast<f32*>(target) = weightedSum(static_cast<f32*>(values), weights, count);
    }
    void applyAddedValue(void* values, float* weights, int count, void* target,
                         CApplicatorInfo* info) const override
    {
        // Blending and adding are the same weighted sum for a morph weight, so one body serves
        // both.
        applyBlendedValue(values, weights, count, target, info);
    }
    // The reference forms ignore the reference key.
    void getKeyBasedValue(const SAnimationAccessor& acc, int, int key, int nextKey, float ratio,
                          void* out) const override
    {
        // An added layer thus contributes its full weight: a key of 0.8 with a reference of 0.3
        // gives 0.8, where the base class would give 0.5.
        CRawFloatTrack::getKeyBasedValue(acc, key, nextKey, ratio, out);
    }
    void getKeyBasedValue(const SAnimationAccessor& acc, int, int key, void* out) const override
    {
        CRawFloatTrack::getKeyBasedValue(acc, key, out);
    }
    static CWeightEx s_Instance;
};
CWeightEx CWeightEx::s_Instance;

// Node visibility: a key is visible from 1.0 up. Blends hide when any weighted value hides;
// adds show when any weighted value shows.
class CVisibilityEx : public CRawFloatTrack
{
public:
    VANTRY_TRACK_OVERLOADS
    CVisibilityEx() : CRawFloatTrack(1) {}
    // Keys are stored as floats, but the values passed between these methods are u32 flags, 0 or
    // 1. Both take four bytes, so the inherited value size still holds.
    void getIdentityValue(void* out) const override
    {
        const u32 visible = 1;
        std::memcpy(out, &visible, 4);
    }
    void getBlendedValue(void* values, float* weights, int count, void* out) const override
    {
        const u32* v = static_cast<const u32*>(values);
        // Starts visible, so an empty blend, or one whose weights are all zero, shows the node.
        // The size of a non-zero weight does not matter: a hidden value at 0.01 hides the node.
        u32 r = 1;
        for (int i = 0; i < count; ++i)
            if (weights[i] != 0.f && v[i] == 0)
                r = 0;
        std::memcpy(out, &r, 4);
    }
    void getAddedValue(void* values, float* weights, int count, void* out) const override
    {
        const u32* v = static_cast<const u32*>(values);
        // Starts hidden, the opposite of the blend, so with no weighted value the result is 0. The
        // test is for exactly 1, which is what the key forms write.
        u32 r = 0;
        for (int i = 0; i < count; ++i)
            if (weights[i] != 0.f && v[i] == 1)
                r = 1;
        std::memcpy(out, &r, 4);
    }
    // Visibility is never interpolated: the next key and the ratio are ignored, and the earlier
    // key holds for the whole interval.
    void getKeyBasedValue(const SAnimationAccessor& acc, int key, int, float, void* out) const override
    {
        getKeyBasedValue(acc, key, out);
    }
    void getKeyBasedValue(const SAnimationAccessor& acc, int, int key, int, float,
                          void* out) const override
    {
        getKeyBasedValue(acc, key, out);
    }
    void getKeyBasedValue(const SAnimationAccessor& acc, int key, void* out) const override
    {
        // Turns the stored float into the flag: 0.99 gives 0 and 1.0 gives 1.
        const u32 visible = keyFloat(acc, u32(key)) >= 1.f ? 1 : 0;
        std::memcpy(out, &visible, 4);
    }
    void getKeyBasedValue(const SAnimationAccessor& acc, int, int key, void* out) const override
    {
        getKeyBasedValue(acc, key, out);
    }
    // The target is the scene node (bound by the animator's binding walk).
    void applyKeyBasedValue(const SAnimationAccessor& acc, int key, int, float, void* target,
                            CApplicatorInfo* info) const override
    {
        applyKeyBasedValue(acc, key, target, info);
    }
    void applyKeyBasedValue(const SAnimationAccessor& acc, int key, void* target,
                            CApplicatorInfo* info) const override
    {
        u32 v = 1;
        getKeyBasedValue(acc, key, &v);
        applyValue(&v, target, info);
    }
    // Applying relative to a reference key leaves the node as it is, although the matching get
    // forms above do return the key's flag.
    void applyKeyBasedValue(const SAnimationAccessor&, int, int, int, float, void*) const override {}
    void applyKeyBasedValue(const SAnimationAccessor&, int, int, void*) const override {}
    void applyBlendedValue(void* values, float* weights, int count, void* target,
                           CApplicatorInfo* info) const override
    {
        u32 v = 1;
        getBlendedValue(values, weights, count, &v);
        applyValue(&v, target, info);
    }
    void applyAddedValue(void* values, float* weights, int count, void* target,
                         CApplicatorInfo* info) const override
    {
        u32 v = 0;
        getAddedValue(values, weights, count, &v);
        applyValue(&v, target, info);
    }
    void applyValue(void* value, void* target, CApplicatorInfo*) const override
    {
        // The pointer arrives as void, so it must have been stored as an ISceneNode pointer; one
        // stored as a derived class could point elsewhere in the object. A null target is skipped.
        if (scene::ISceneNode* node = static_cast<scene::ISceneNode*>(target)) {
            u32 v = 0;
            std::memcpy(&v, value, 4);
            node->setVisible(v != 0);
        }
    }
    static CVisibilityEx s_Instance;
};
CVisibilityEx CVisibilityEx::s_Instance;

// Texture transforms: five floats (offset U, V, rotation in degrees, scale U, V), one channel
// per component, applied as a texture matrix about the texture centre.
class CTextureTransformEx : public CAnimationTrackEx
{
public:
    VANTRY_TRACK_OVERLOADS
    u32 getValueSize() const override { return 20; }
    void getIdentityValue(void* out) const override
    {
        // The order is the one used throughout the class: offset U, offset V, rotation, scale U,
        // scale V. Scales are neutral at 1, unlike the other three.
        const f32 id[5] = {0, 0, 0, 1, 1};
        std::memcpy(out, id, 20);
    }
    // The blend starts from zero everywhere (the weights sum to one), so two unit scales at
    // 0.5 each give 1; the inputs are read, never scaled in place.
    void getBlendedValue(void* values, float* weights, int count, void* out) const override
    {
        combine(values, weights, count, out, 0.f);
    }
    // Added layers start from the identity scales.
    void getAddedValue(void* values, float* weights, int count, void* out) const override
    {
        // This fits scales given as differences from a reference: a scale of 1.5 against a
        // reference of 1 arrives as 0.5, and at weight 1 the sum is 1 + 0.5 = 1.5.
        combine(values, weights, count, out, 1.f);
    }
    void applyBlendedValue(void* values, float* weights, int count, void* target,
                           CApplicatorInfo* info) const override
    {
        f32 v[5];
        getBlendedValue(values, weights, count, v);
        applyValue(v, target, info);
    }
    void applyAddedValue(void* values, float* weights, int count, void* target,
                         CApplicatorInfo* info) const override
    {
        f32 v[5];
        getAddedValue(values, weights, count, v);
        applyValue(v, target, info);
    }
    // The key-based forms write nothing, because one key index cannot serve five channels that
    // each have their own keys. Values of this track come from the forms that take a time.
    void getKeyBasedValue(const SAnimationAccessor&, int, int, float, void*) const override {}
    void getKeyBasedValue(const SAnimationAccessor&, int, int, int, float, void*) const override {}
    void getKeyBasedValue(const SAnimationAccessor&, int, void*) const override {}
    void getKeyBasedValue(const SAnimationAccessor&, int, int, void*) const override {}
    // The hint is neither read nor updated, since every channel runs its own key search.
    void getValue(const SAnimationAccessor& acc, int time, void* out, int&,
                  bool interpolate) const override
    {
        compose(acc, nullptr, time, out, interpolate);
    }
    void getValue(const SAnimationAccessor& acc, int refTime, int time, void* out, int&,
                  bool interpolate) const override
    {
        compose(acc, &refTime, time, out, interpolate);
    }
    void applyValue(const SAnimationAccessor& acc, int time, void* target, CApplicatorInfo* info,
                    int& hint, bool interpolate) const override
    {
        f32 v[5];
        getValue(acc, time, v, hint, interpolate);
        applyValue(v, target, info);
    }
    // The forms without a hint do nothing and leave out untouched, so callers must use the ones
    // that take a hint.
    void getValue(const SAnimationAccessor&, int, void*, bool) const override {}
    void applyValue(const SAnimationAccessor&, int, void*, CApplicatorInfo*, bool) const override {}
    // Without a material or its information (a removed binding) nothing is written.
    void applyValue(void* value, void* target, CApplicatorInfo* info) const override
    {
        // The cast gives null both for a null info and for an info of another type, so the one
        // test below covers both.
        const CMaterialApplicatorInfo* mi = dynamic_cast<const CMaterialApplicatorInfo*>(info);
        video::CMaterial* m = static_cast<video::CMaterial*>(target);
        if (!m || !mi)
            return;
        // Only the low 16 bits of parameterId select the parameter.
        m->setParameterCvt(u16(mi->parameterId & 0xFFFF), 0u, TextureMatrix(static_cast<f32*>(value)));
    }
    void retrieveValue(void*, void*) const override {}
    // Describes a key of a single channel, one float, and not the five-float value; compose checks
    // the keys against the same two numbers.
    u32 getKeyComponents() const override { return 1; }
    u32 getKeyComponentBytes(const SAnimationAccessor&) const override { return 4; }

    // The texture matrix of a value, rotating and scaling about (0.5, 0.5). The data was
    // authored against pi taken as 3.141596.
    static core::matrix4 TextureMatrix(const f32* v)
    {
        const f32 a = v[2] / 180.f * 3.141596f;
        const f32 c = std::cos(a), s = std::sin(a);
        core::matrix4 m(core::matrix4::EM4CONST_NOTHING);
        m[0] = v[3] * c;
        m[1] = v[4] * s;
        m[4] = -v[3] * s;
        m[5] = v[4] * c;
        // Elements 0, 4 and 8 make the new U, and 1, 5 and 9 the new V. The bracket shifts the
        // rotation's centre: at 90 degrees it is 1, so with scale 1 and no offset the point (0.5,
        // 0.5) gives -0.5 + 1 = 0.5 and stays put. The scale multiplies the rotated coordinate, so
        // a scale of 2 carries that point to 1; the offset is added unscaled.
        m[8] = v[0] + v[3] * (0.5f - 0.5f * c + 0.5f * s);
        m[9] = v[1] + v[4] * (0.5f - 0.5f * s - 0.5f * c);
        m[10] = 1.f;
        m[15] = 1.f;
        return m;
    }
    static CTextureTransformEx s_Instance;

private:
    static void combine(void* values, const float* weights, int count, void* out, f32 scaleStart)
    {
        const f32* v = static_cast<const f32*>(values);
        // Only the scales take the start value. With a count of zero, a start of 1 yields the
        // identity and a start of 0 yields scales of zero.
        f32 r[5] = {0, 0, 0, scaleStart, scaleStart};
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 5; ++c)
                r[c] += weights[i] * v[5 * i + c];
        std::memcpy(out, r, 20);
    }
    // Every channel sets its own component; channels whose keys do not fit are skipped.
    static void compose(const SAnimationAccessor& acc, const int* refTime, int time, void* out,
                        bool interpolate)
    {
        f32 v[5] = {0, 0, 0, 1, 1};
        // Components without a usable channel keep the default value, or the identity when there
        // is none.
        if (const f32* def = acc.getDefaultValue(5))
            std::memcpy(v, def, 20);
        for (s32 i = 0, n = acc.getChannelsCount(); i < n; ++i) {
            const u32 type = acc.getType(i);
            // The type test also guards the index used at the end of the loop: types 87 to 91 map
            // to components 0 to 4, so 89 sets the rotation. It must stay in step with the order
            // of the five floats.
            if (type < 87 || type > 91 || !acc.checkKeys(i, 1, 4))
                continue;
            // Inside the loop this name hides the out parameter; the final copy after the loop
            // writes to the parameter.
            const SKeyVector* out = acc.getOutput(i);
            auto at = [&](s32 k) {
                f32 f;
                std::memcpy(&f, out->data + 4 * k, 4);
                return f;
            };
            s32 key = 0;
            f32 ratio = 0;
            const bool between = acc.findKeyFrameNo(i, time, key, ratio);
            // The following key is read only when the search reports a time between two keys and
            // interpolation is wanted. Keys 10 and 20 at ratio 0.25 give 12.5; without
            // interpolation the result is 10.
            f32 value = between && interpolate ? at(key) + ratio * (at(key + 1) - at(key)) : at(key);
            if (refTime) {
                s32 refKey = 0;
                // This search returns a key without a ratio, so the reference is a stored key and
                // is not interpolated: 12.5 against a reference key of 10 leaves 2.5.
                acc.findKeyFrameNo(i, *refTime, refKey);
                value -= at(refKey);
            }
            // If two channels have the same type, the later one wins.
            v[type - 87] = value;
        }
        std::memcpy(out, v, 20);
    }
};
CTextureTransformEx CTextureTransformEx::s_Instance;

// The getters hand out shared static objects, so callers must not delete them.
IAnimationTrackEx* GetFloatTrack() { return &CFloatEx::s_Instance; }
IAnimationTrackEx* GetVector3dTrack() { return &CVector3dEx::s_Instance; }
IAnimationTrackEx* GetWeightTrack() { return &CWeightEx::s_Instance; }
IAnimationTrackEx* GetVisibilityTrack() { return &CVisibilityEx::s_Instance; }
IAnimationTrackEx* GetTextureTransformTrack() { return &CTextureTransformEx::s_Instance; }

} // namespace collada
} // namespace vantry
