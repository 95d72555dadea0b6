// The track kinds: node position, scale and rotation (whole or one component; float, 16-bit or
// 8-bit quantised keys), light colour, material parameters (1 to 4 floats or 3 or 4 bytes,
// whole or one component), and the hand-written float, vector, weight, visibility and
// texture-transform tracks. One instance per kind, chosen once per animation.
//
// A kind joins a value class (float vectors, quaternions or bytes: key decoding,
// interpolation, blends and adds) with an applicator that writes the value into its target
// and reads it back (SSceneNodePosition, SSceneNodeRotation, SSceneNodeScale, SLightColor,
// SMaterialSetParam). Scene-node targets (the animator's binding walk stores the node itself
// as the target) are written through the node's setters.
#include "engine/collada/IAnimationTrackEx.h"

#include "engine/core/CMatrix4.h"
#include "engine/core/quaternion.h"
#include "engine/core/vector2d.h"
#include "engine/core/vector3d.h"
#include "engine/core/vector4d.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CLight.h"
#include "engine/video/CMaterial.h"

#include <cmath>
#include <cstring>

namespace vantry {
namespace collada {

namespace {

enum EKeyType
{
    EKT_S8 = 0,
    EKT_S16 = 1,
    EKT_F32 = 2,
};

u32 keyTypeBytes(u32 keyType) { return keyType == EKT_S8 ? 1 : keyType == EKT_S16 ? 2 : 4; }

f32 readF32(const u8* p)
{
    f32 v;
    std::memcpy(&v, p, 4);
    return v;
}

// Component `index` of the value vector decoded by the key storage; quantised values use the
// scale and offset of `sc`.
struct CInputReader
{
    const u8* data = nullptr;
    u32 keyType = EKT_F32;
    const f32* scales = nullptr;
    const f32* offsets = nullptr;

    CInputReader(const SAnimationAccessor& acc, u32 type, u32 scaleCount) : keyType(type)
    {
        const SKeyVector* out = acc.getOutput(0);
        data = out ? out->data : nullptr;
        if (keyType != EKT_F32) {
            scales = acc.getScales(scaleCount);
            offsets = acc.getOffsets(scaleCount);
        }
    }
    f32 get(u32 index, u32 sc) const
    {
        switch (keyType) {
        case EKT_S8:
            return scales && offsets ? offsets[sc] + f32(s8(data[index])) * scales[sc] : 0.f;
        case EKT_S16: {
            s16 q;
            std::memcpy(&q, data + 2 * index, 2);
            return scales && offsets ? offsets[sc] + f32(q) * scales[sc] : 0.f;
        }
        default:
            return readF32(data + 4 * index);
        }
    }
};

// Sum of weight x value per component (one value: that value whatever its weight).
void defaultBlend(const f32* values, const float* weights, int count, u32 n, f32* out)
{
    if (count == 1) {
        std::memcpy(out, values, 4 * n);
        return;
    }
    for (u32 c = 0; c < n; ++c) {
        f32 sum = 0.f;
        for (int i = 0; i < count; ++i)
            sum += weights[i] * values[i * n + c];
        out[c] = sum;
    }
}

core::quaternion quat(const f32* v) { return core::quaternion(v[0], v[1], v[2], v[3]); }
void store(const core::quaternion& q, void* out)
{
    const f32 v[4] = {q.X, q.Y, q.Z, q.W};
    std::memcpy(out, v, 16);
}
core::quaternion conj(const core::quaternion& q) { return core::quaternion(-q.X, -q.Y, -q.Z, q.W); }
// p x c, p on the left.
core::quaternion product(const core::quaternion& p, const core::quaternion& c)
{
    return core::quaternion(p.W * c.X + p.X * c.W + p.Y * c.Z - p.Z * c.Y,
                            p.W * c.Y + p.Y * c.W + p.Z * c.X - p.X * c.Z,
                            p.W * c.Z + p.Z * c.W + p.X * c.Y - p.Y * c.X,
                            p.W * c.W - p.X * c.X - p.Y * c.Y - p.Z * c.Z);
}
core::quaternion slerp(const core::quaternion& a, const core::quaternion& b, f32 t)
{
    core::quaternion r;
    r.slerp(a, b, t);
    return r;
}

// The rotation blend: leading zero weights skipped; a weight of exactly 1 wins; otherwise a
// running slerp by each weight's share.
core::quaternion blendRotations(const f32* values, const float* weights, int count)
{
    int i = 0;
    while (i < count && weights[i] == 0.f)
        ++i;
    if (i == count)
        return core::quaternion(0, 0, 0, 1);
    core::quaternion result = quat(values + 4 * i);
    if (weights[i] == 1.f)
        return result;
    f32 s = weights[i];
    for (++i; i < count; ++i) {
        if (weights[i] == 0.f)
            continue;
        s += weights[i];
        result = slerp(result, quat(values + 4 * i), weights[i] / s);
    }
    return result;
}

core::quaternion addRotations(const f32* values, const float* weights, int count)
{
    const core::quaternion identity(0, 0, 0, 1);
    core::quaternion result = identity;
    for (int i = 0; i < count; ++i) {
        const f32 w = weights[i];
        if (w == 0.f)
            continue;
        const core::quaternion v = quat(values + 4 * i);
        const core::quaternion p = w > 0.f ? slerp(identity, v, w) : slerp(identity, conj(v), -w);
        result = product(p, result);
    }
    return result;
}

// --- Float vectors: node position and scale, material floats, particle floats. ---

// N float components, all from keys (component -1) or one (the others from the default value).
class CFloatVectorTrack : public CAnimationTrackEx
{
public:
    VANTRY_TRACK_OVERLOADS
    CFloatVectorTrack(u32 n, int component, u32 keyType) : m_n(n), m_component(component), m_keyType(keyType) {}

    u32 getValueSize() const override { return 4 * m_n; }
    void getIdentityValue(void* out) const override { std::memset(out, 0, 4 * m_n); }
    void getBlendedValue(void* values, float* weights, int count, void* out) const override
    {
        defaultBlend(static_cast<f32*>(values), weights, count, m_n, static_cast<f32*>(out));
    }
    void getAddedValue(void* values, float* weights, int count, void* out) const override
    {
        getBlendedValue(values, weights, count, out);
    }
    void getKeyBasedValue(const SAnimationAccessor& acc, int key, int nextKey, float ratio,
                          void* out) const override
    {
        f32 a[4], b[4];
        decode(acc, key, a, out);
        decode(acc, nextKey, b, out);
        f32* o = static_cast<f32*>(out);
        if (m_component < 0) {
            for (u32 c = 0; c < m_n; ++c)
                o[c] = 0.f + (1.f - ratio) * a[c] + ratio * b[c];
        } else {
            // a holds the default value (or out as it stood) in the other components.
            std::memcpy(o, a, 4 * m_n);
            o[m_component] = a[m_component] + ratio * (b[m_component] - a[m_component]);
        }
    }
    void getKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key, int nextKey,
                          float ratio, void* out) const override
    {
        getKeyBasedValue(acc, key, nextKey, ratio, out);
        subtractKey(acc, refKey, out);
    }
    void getKeyBasedValue(const SAnimationAccessor& acc, int key, void* out) const override
    {
        f32 v[4];
        decode(acc, key, v, out);
        std::memcpy(out, v, 4 * m_n);
    }
    void getKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key,
                          void* out) const override
    {
        getKeyBasedValue(acc, key, out);
        subtractKey(acc, refKey, out);
    }
    void applyValue(void*, void*, CApplicatorInfo*) const override {}
    u32 getKeyComponents() const override { return m_component < 0 ? m_n : 1; }
    u32 getKeyComponentBytes(const SAnimationAccessor&) const override
    {
        return keyTypeBytes(m_keyType);
    }

protected:
    // Key k's value into v; component kinds fill the other components from the default value,
    // or from `out` as it stands when the animation has none.
    void decode(const SAnimationAccessor& acc, int k, f32* v, const void* out) const
    {
        const CInputReader r(acc, m_keyType, m_component < 0 ? m_n : 1);
        if (m_component < 0) {
            for (u32 c = 0; c < m_n; ++c)
                v[c] = r.get(u32(k) * m_n + c, c);
            return;
        }
        const f32* def = acc.getDefaultValue(m_n);
        std::memcpy(v, def ? def : out, 4 * m_n);
        v[m_component] = r.get(u32(k), 0);
    }
    void subtractKey(const SAnimationAccessor& acc, int refKey, void* out) const
    {
        f32 ref[4];
        decode(acc, refKey, ref, out);
        f32* o = static_cast<f32*>(out);
        for (u32 c = 0; c < m_n; ++c)
            if (m_component < 0 || int(c) == m_component)
                o[c] -= ref[c];
    }
    u32 m_n;
    int m_component;
    u32 m_keyType;
};

// The applicator of material targets: element 0 of the material's parameter whose id is the low
// 16 bits of the information's parameter id. No material or no information (its binding was
// removed): nothing to write. Nothing is read back.
struct SMaterialSetParam
{
    static void apply(void* target, const CApplicatorInfo* info, const f32* v, u32 n)
    {
        video::CMaterial* m = static_cast<video::CMaterial*>(target);
        const CMaterialApplicatorInfo* mi = dynamic_cast<const CMaterialApplicatorInfo*>(info);
        if (!m || !mi)
            return;
        const u16 id = u16(mi->parameterId & 0xFFFF);
        switch (n) {
        case 1: m->setParameterCvt(id, 0u, v[0]); break;
        case 2: m->setParameterCvt(id, 0u, core::vector2df(v[0], v[1])); break;
        case 3: m->setParameterCvt(id, 0u, core::vector3df(v[0], v[1], v[2])); break;
        default: m->setParameterCvt(id, 0u, core::vector4df(v[0], v[1], v[2], v[3])); break;
        }
    }
    // Three bytes are a colour of alpha 255.
    static void apply(void* target, const CApplicatorInfo* info, const u8* v, u32 n)
    {
        video::CMaterial* m = static_cast<video::CMaterial*>(target);
        const CMaterialApplicatorInfo* mi = dynamic_cast<const CMaterialApplicatorInfo*>(info);
        if (!m || !mi)
            return;
        m->setParameterCvt(u16(mi->parameterId & 0xFFFF), 0u,
                           video::SColor(v[0], v[1], v[2], n == 3 ? 255 : v[3]));
    }
    static void retrieve(const void*, u8*) {}
};

// The applicator of light targets: the light's diffuse colour, alpha 1; read back truncated.
struct SLightColor
{
    static void apply(void* target, const CApplicatorInfo*, const u8* v, u32)
    {
        if (video::CLight* light = static_cast<video::CLight*>(target))
            light->DiffuseColor = video::SColorf(v[0] / 255.f, v[1] / 255.f, v[2] / 255.f, 1.f);
    }
    static void retrieve(const void* target, u8* out)
    {
        const video::CLight* light = static_cast<const video::CLight*>(target);
        out[0] = u8(255.f * light->DiffuseColor.r);
        out[1] = u8(255.f * light->DiffuseColor.g);
        out[2] = u8(255.f * light->DiffuseColor.b);
    }
};

// Material parameters of 1 to 4 floats: element 0 of the parameter with the information's id.
class CMaterialFloatTrack : public CFloatVectorTrack
{
public:
    VANTRY_TRACK_OVERLOADS
    CMaterialFloatTrack(u32 n, int component) : CFloatVectorTrack(n, component, EKT_F32) {}
    void applyKeyBasedValue(const SAnimationAccessor& acc, int key, int nextKey, float ratio,
                            void* target, CApplicatorInfo* info) const override
    {
        f32 v[4] = {0, 0, 0, 0};
        getKeyBasedValue(acc, key, nextKey, ratio, v);
        applyValue(v, target, info);
    }
    void applyKeyBasedValue(const SAnimationAccessor& acc, int key, void* target,
                            CApplicatorInfo* info) const override
    {
        f32 v[4] = {0, 0, 0, 0};
        getKeyBasedValue(acc, key, v);
        applyValue(v, target, info);
    }
    void applyBlendedValue(void* values, float* weights, int count, void* target,
                           CApplicatorInfo* info) const override
    {
        f32 v[4];
        getBlendedValue(values, weights, count, v);
        applyValue(v, target, info);
    }
    void applyAddedValue(void* values, float* weights, int count, void* target,
                         CApplicatorInfo* info) const override
    {
        applyBlendedValue(values, weights, count, target, info);
    }
    void applyValue(void* value, void* target, CApplicatorInfo* info) const override
    {
        SMaterialSetParam::apply(target, info, static_cast<const f32*>(value), m_n);
    }
};

// --- Node rotation: a whole quaternion, or an angle about the default value's axis. ---

class CRotationTrack : public CAnimationTrackEx
{
public:
    VANTRY_TRACK_OVERLOADS
    CRotationTrack(bool angle, u32 keyType) : m_angle(angle), m_keyType(keyType) {}

    u32 getValueSize() const override { return 16; }
    void getIdentityValue(void* out) const override { store(core::quaternion(0, 0, 0, 1), out); }
    void getBlendedValue(void* values, float* weights, int count, void* out) const override
    {
        store(blendRotations(static_cast<f32*>(values), weights, count), out);
    }
    void getAddedValue(void* values, float* weights, int count, void* out) const override
    {
        store(addRotations(static_cast<f32*>(values), weights, count), out);
    }
    void getKeyBasedValue(const SAnimationAccessor& acc, int key, int nextKey, float ratio,
                          void* out) const override
    {
        store(interpolated(acc, key, nextKey, ratio), out);
    }
    void getKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key, int nextKey,
                          float ratio, void* out) const override
    {
        const core::quaternion q = slerp(rotation(acc, key), rotation(acc, nextKey), ratio);
        store(product(q, conj(rotation(acc, refKey))), out);
    }
    void getKeyBasedValue(const SAnimationAccessor& acc, int key, void* out) const override
    {
        store(rotation(acc, key), out);
    }
    void getKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key,
                          void* out) const override
    {
        store(product(rotation(acc, key), conj(rotation(acc, refKey))), out);
    }
    void applyValue(void*, void*, CApplicatorInfo*) const override {}
    u32 getKeyComponents() const override { return m_angle ? 1 : 4; }
    u32 getKeyComponentBytes(const SAnimationAccessor&) const override
    {
        return keyTypeBytes(m_keyType);
    }

private:
    f32 angleOf(const SAnimationAccessor& acc, int k) const
    {
        return CInputReader(acc, m_keyType, 1).get(u32(k), 0);
    }
    core::quaternion fromAngle(const SAnimationAccessor& acc, f32 angle) const
    {
        const f32* axis = acc.getDefaultValue(4);
        const f32 s = std::sin(angle / 2.f);
        return axis ? core::quaternion(s * axis[0], s * axis[1], s * axis[2], std::cos(angle / 2.f))
                    : core::quaternion(0, 0, 0, std::cos(angle / 2.f));
    }
    core::quaternion rotation(const SAnimationAccessor& acc, int k) const
    {
        if (m_angle)
            return fromAngle(acc, angleOf(acc, k));
        const CInputReader r(acc, m_keyType, 4);
        f32 v[4];
        for (u32 c = 0; c < 4; ++c)
            v[c] = r.get(u32(k) * 4 + c, c);
        return quat(v);
    }
    core::quaternion interpolated(const SAnimationAccessor& acc, int key, int nextKey, f32 r) const
    {
        if (m_angle) {
            const f32 a = angleOf(acc, key);
            return fromAngle(acc, a + r * (angleOf(acc, nextKey) - a));
        }
        if (r == 0.f)
            return rotation(acc, key);
        if (r == 1.f)
            return rotation(acc, nextKey);
        return slerp(rotation(acc, key), rotation(acc, nextKey), r / ((1.f - r) + r));
    }
    bool m_angle;
    u32 m_keyType;
};

// --- Node targets: the value goes through the scene node's setter. ---

// The applicators of node targets: how a value reaches the node and is read back from it.
struct SSceneNodePosition
{
    static void apply(scene::ISceneNode& node, const f32* v)
    {
        node.setPosition(core::vector3df(v[0], v[1], v[2]));
    }
    static void retrieve(const scene::ISceneNode& node, void* out)
    {
        std::memcpy(out, &node.getPosition(), 12);
    }
};

struct SSceneNodeRotation
{
    static void apply(scene::ISceneNode& node, const f32* v) { node.setRotation(quat(v)); }
    static void retrieve(const scene::ISceneNode& node, void* out)
    {
        store(node.getRotation(), out);
    }
};

struct SSceneNodeScale
{
    static void apply(scene::ISceneNode& node, const f32* v)
    {
        node.setScale(core::vector3df(v[0], v[1], v[2]));
    }
    static void retrieve(const scene::ISceneNode& node, void* out)
    {
        std::memcpy(out, &node.getScale(), 12);
    }
};

// Apply forms compute the value into a local buffer (the other components of a component kind
// read 0 when the animation has no default value) and hand it to the node; the target is the
// scene node itself, never a value buffer.
template <class Base, class Applicator>
class CNodeTrack : public Base
{
public:
    VANTRY_TRACK_OVERLOADS
    using Base::Base;
    void applyKeyBasedValue(const SAnimationAccessor& acc, int key, int nextKey, float ratio,
                            void* target, CApplicatorInfo* info) const override
    {
        f32 v[4] = {0, 0, 0, 0};
        this->getKeyBasedValue(acc, key, nextKey, ratio, v);
        applyValue(v, target, info);
    }
    void applyKeyBasedValue(const SAnimationAccessor& acc, int key, void* target,
                            CApplicatorInfo* info) const override
    {
        f32 v[4] = {0, 0, 0, 0};
        this->getKeyBasedValue(acc, key, v);
        applyValue(v, target, info);
    }
    // The relative (two-key) forms have no meaning on a node: nothing is written.
    void applyKeyBasedValue(const SAnimationAccessor&, int, int, int, float, void*) const override {}
    void applyKeyBasedValue(const SAnimationAccessor&, int, int, void*) const override {}
    void applyBlendedValue(void* values, float* weights, int count, void* target,
                           CApplicatorInfo* info) const override
    {
        f32 v[4] = {0, 0, 0, 0};
        this->getBlendedValue(values, weights, count, v);
        applyValue(v, target, info);
    }
    void applyAddedValue(void* values, float* weights, int count, void* target,
                         CApplicatorInfo* info) const override
    {
        f32 v[4] = {0, 0, 0, 0};
        this->getAddedValue(values, weights, count, v);
        applyValue(v, target, info);
    }
    void applyValue(void* value, void* target, CApplicatorInfo*) const override
    {
        if (scene::ISceneNode* node = static_cast<scene::ISceneNode*>(target))
            Applicator::apply(*node, static_cast<const f32*>(value));
    }
    void retrieveValue(void* target, void* out) const override
    {
        if (const scene::ISceneNode* node = static_cast<const scene::ISceneNode*>(target))
            Applicator::retrieve(*node, out);
    }
};

// The node kinds, each over float, 16-bit or 8-bit keys. A whole kind and its one-component
// kinds (X, Y or Z from keys, the others from the default value; an angle about the default
// value's axis) share a class: the constructor's component and key storage tell them apart.
typedef CNodeTrack<CFloatVectorTrack, SSceneNodePosition> CSceneNodePositionMixin;
typedef CSceneNodePositionMixin CSceneNodePositionComponentMixin;
typedef CNodeTrack<CFloatVectorTrack, SSceneNodeScale> CSceneNodeScaleMixin;
typedef CSceneNodeScaleMixin CSceneNodeScaleComponentMixin;
typedef CNodeTrack<CRotationTrack, SSceneNodeRotation> CSceneNodeQuaternionMixin;
typedef CSceneNodeQuaternionMixin CSceneNodeQuaternionAngleMixin;

// --- Bytes: light colour (3) and material colours (3 or 4 bytes, whole or one component). ---

template <class Applicator>
class CByteVectorTrack : public CAnimationTrackEx
{
public:
    VANTRY_TRACK_OVERLOADS
    CByteVectorTrack(u32 n, int component) : m_n(n), m_component(component) {}

    u32 getValueSize() const override { return m_n; }
    void getIdentityValue(void* out) const override { std::memset(out, 0, m_n); }
    // Sums in float, truncated toward zero, stored modulo 256.
    void getBlendedValue(void* values, float* weights, int count, void* out) const override
    {
        const u8* v = static_cast<const u8*>(values);
        u8* o = static_cast<u8*>(out);
        if (count == 1) {
            std::memcpy(o, v, m_n);
            return;
        }
        for (u32 c = 0; c < m_n; ++c) {
            f32 sum = 0.f;
            for (int i = 0; i < count; ++i)
                sum += weights[i] * f32(v[i * m_n + c]);
            o[c] = u8(s32(sum));
        }
    }
    void getAddedValue(void* values, float* weights, int count, void* out) const override
    {
        getBlendedValue(values, weights, count, out);
    }
    void getKeyBasedValue(const SAnimationAccessor& acc, int key, int nextKey, float ratio,
                          void* out) const override
    {
        u8 a[4], b[4];
        decode(acc, key, a, out);
        decode(acc, nextKey, b, out);
        u8* o = static_cast<u8*>(out);
        if (m_component >= 0) {
            // a holds the default value (or out as it stood) in the other channels.
            const u32 c = u32(m_component);
            std::memcpy(o, a, m_n);
            o[c] = u8(s32(f32(a[c]) + ratio * (f32(b[c]) - f32(a[c]))));
            return;
        }
        for (u32 c = 0; c < m_n; ++c)
            o[c] = u8(s32((1.f - ratio) * f32(a[c]) + ratio * f32(b[c])));
    }
    void getKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key, int nextKey,
                          float ratio, void* out) const override
    {
        getKeyBasedValue(acc, key, nextKey, ratio, out);
        subtractKey(acc, refKey, out);
    }
    void getKeyBasedValue(const SAnimationAccessor& acc, int key, void* out) const override
    {
        u8 v[4];
        decode(acc, key, v, out);
        std::memcpy(out, v, m_n);
    }
    void getKeyBasedValue(const SAnimationAccessor& acc, int refKey, int key,
                          void* out) const override
    {
        getKeyBasedValue(acc, key, out);
        subtractKey(acc, refKey, out);
    }
    void applyKeyBasedValue(const SAnimationAccessor& acc, int key, int nextKey, float ratio,
                            void* target, CApplicatorInfo* info) const override
    {
        u8 v[4] = {0, 0, 0, 0};
        getKeyBasedValue(acc, key, nextKey, ratio, v);
        applyValue(v, target, info);
    }
    void applyKeyBasedValue(const SAnimationAccessor& acc, int key, void* target,
                            CApplicatorInfo* info) const override
    {
        u8 v[4] = {0, 0, 0, 0};
        getKeyBasedValue(acc, key, v);
        applyValue(v, target, info);
    }
    void applyBlendedValue(void* values, float* weights, int count, void* target,
                           CApplicatorInfo* info) const override
    {
        u8 v[4];
        getBlendedValue(values, weights, count, v);
        applyValue(v, target, info);
    }
    void applyAddedValue(void* values, float* weights, int count, void* target,
                         CApplicatorInfo* info) const override
    {
        applyBlendedValue(values, weights, count, target, info);
    }
    void applyValue(void* value, void* target, CApplicatorInfo* info) const override
    {
        Applicator::apply(target, info, static_cast<const u8*>(value), m_n);
    }
    void retrieveValue(void* target, void* out) const override
    {
        Applicator::retrieve(target, static_cast<u8*>(out));
    }
    u32 getKeyComponents() const override { return m_component < 0 ? m_n : 1; }
    u32 getKeyComponentBytes(const SAnimationAccessor&) const override { return 1; }

private:
    // Key k's value into v; a one-channel track (an alpha fade, say) takes the other channels
    // from the animation's default value, or from `out` as it stands when it has none.
    void decode(const SAnimationAccessor& acc, int k, u8* v, const void* out) const
    {
        const u8* data = acc.getOutput(0)->data;
        if (m_component < 0) {
            std::memcpy(v, data + u32(k) * m_n, m_n);
            return;
        }
        const u8* def = acc.getDefaultBytes(m_n);
        std::memcpy(v, def ? def : out, m_n);
        v[m_component] = data[k];
    }
    void subtractKey(const SAnimationAccessor& acc, int refKey, void* out) const
    {
        u8 ref[4];
        decode(acc, refKey, ref, out);
        u8* o = static_cast<u8*>(out);
        for (u32 c = 0; c < m_n; ++c)
            if (m_component < 0 || int(c) == m_component)
                o[c] = u8(o[c] - ref[c]);
    }
    u32 m_n;
    int m_component;
};

typedef CByteVectorTrack<SLightColor> CLightColorMixin;

} // namespace

// The hand-written tracks are in CAnimationTracks.cpp.
IAnimationTrackEx* GetFloatTrack();
IAnimationTrackEx* GetVector3dTrack();
IAnimationTrackEx* GetWeightTrack();
IAnimationTrackEx* GetVisibilityTrack();
IAnimationTrackEx* GetTextureTransformTrack();

namespace {

IAnimationTrackEx* nodeKind(u32 type, u32 keyType)
{
    // One instance per (channel family, key storage).
    static CSceneNodePositionMixin position[3] = {{3, -1, 0}, {3, -1, 1}, {3, -1, 2}};
    static CSceneNodePositionComponentMixin positionC[3][3] = {
        {{3, 0, 0}, {3, 0, 1}, {3, 0, 2}},
        {{3, 1, 0}, {3, 1, 1}, {3, 1, 2}},
        {{3, 2, 0}, {3, 2, 1}, {3, 2, 2}}};
    static CSceneNodeScaleMixin scale[3] = {{3, -1, 0}, {3, -1, 1}, {3, -1, 2}};
    static CSceneNodeScaleComponentMixin scaleC[3][3] = {
        {{3, 0, 0}, {3, 0, 1}, {3, 0, 2}},
        {{3, 1, 0}, {3, 1, 1}, {3, 1, 2}},
        {{3, 2, 0}, {3, 2, 1}, {3, 2, 2}}};
    static CSceneNodeQuaternionMixin rotation[3] = {{false, 0}, {false, 1}, {false, 2}};
    static CSceneNodeQuaternionAngleMixin angle[3] = {{true, 0}, {true, 1}, {true, 2}};
    if (keyType > 2)
        return nullptr;
    if (type == 1)
        return &position[keyType];
    if (type <= 4)
        return &positionC[type - 2][keyType];
    if (type == 5)
        return &rotation[keyType];
    if (type <= 9)
        return &angle[keyType];
    if (type == 10)
        return &scale[keyType];
    return &scaleC[type - 11][keyType];
}

IAnimationTrackEx* materialKind(const res::File& file, const SAnimation* a)
{
    static CByteVectorTrack<SMaterialSetParam> bytes3(3, -1);
    static CByteVectorTrack<SMaterialSetParam> bytes4[5] = {{4, -1}, {4, 0}, {4, 1}, {4, 2},
                                                            {4, 3}};
    static CMaterialFloatTrack f1(1, -1);
    static CMaterialFloatTrack f2[3] = {{2, -1}, {2, 0}, {2, 1}};
    static CMaterialFloatTrack f3[2] = {{3, -1}, {3, 0}};
    static CMaterialFloatTrack f4[5] = {{4, -1}, {4, 0}, {4, 1}, {4, 2}, {4, 3}};
    const SAnimationSampler* s = file.at(a->samplers, 0);
    if (!s)
        return nullptr;
    const SAnimationDefaultValue* d = file.get(a->defaultValue);
    if (s->valueType == 1) {
        if (s->componentCount == 3)
            return &bytes3;
        if (s->componentCount == 4)
            return &bytes4[0];
        if (s->componentCount != 1 || !d || d->componentCount < 2)
            return nullptr;
        switch (d->componentMask) {
        case 1: return &bytes4[1];
        case 2: return &bytes4[2];
        case 4: return &bytes4[3];
        case 8: return &bytes4[4];
        case 15: return &bytes4[0];
        default: return nullptr;
        }
    }
    if (s->valueType != 6)
        return nullptr;
    switch (s->componentCount) {
    case 2: return &f2[0];
    case 3: return &f3[0];
    case 4: return &f4[0];
    case 1: break;
    default: return nullptr;
    }
    if (!d || d->componentCount < 1 || d->componentCount > 4)
        return nullptr;
    const u32 m = d->componentMask;
    const int j = m == 1 ? 1 : m == 2 ? 2 : m == 4 ? 3 : m == 8 ? 4 : 0;
    switch (d->componentCount) {
    case 1: return j <= 1 ? &f1 : nullptr;
    case 2: return j <= 2 ? &f2[j] : nullptr;
    case 3: return j == 0 ? &f3[0] : (j <= 3 ? &f3[1] : nullptr); // one component: kind 0
    default: return &f4[j];
    }
}

} // namespace

IAnimationTrackEx* ChooseAnimationTrack(const res::File& file, const SAnimation* animation)
{
    static CLightColorMixin lightColor(3, -1);
    const SChannel* c = animation ? file.at(animation->channels, 0) : nullptr;
    if (!c || c->type < 1 || c->type > 91 || !file.at(animation->samplers, 0))
        return nullptr;
    const u32 type = c->type;
    if (type <= 13) {
        const SAnimationOffsetScale* os = file.get(animation->offsetScale);
        return nodeKind(type, os ? os->keyType : 2);
    }
    if (type == 14)
        return GetWeightTrack();
    if (type == 16)
        return &lightColor;
    if (type == 20)
        return GetVisibilityTrack();
    if (type == 33 || type == 39 || type == 57 || type == 58 || type == 67)
        return GetVector3dTrack();
    if (type >= 28 && type <= 70)
        return GetFloatTrack();
    if (type == 86)
        return materialKind(file, animation);
    if (type >= 87)
        return GetTextureTransformTrack();
    return nullptr;
}

} // namespace collada
} // namespace vantry
