// The named-parameter registry of a particle system: each model registers its settable fields
// under a name; the owner sets and reads them by name. Names are hashed (hash-combine over the
// characters); each entry keeps its field's type beside its address, so a value of another
// type is refused instead of overwriting a neighbour. Main thread only.
#pragma once

#include "engine/core/CMatrix4.h"
#include "engine/core/IReferenceCounted.h"
#include "engine/core/aabbox3d.h"
#include "engine/ps/PSParticles.h"

#include <map>

namespace vantry {
namespace video {
class CMaterial;
class IBuffer;
} // namespace video
namespace scene {
class CMeshBuffer;
}

namespace ps {

enum class EPType : u8
{
    None,
    Bool,
    S32,
    U32,
    F32,
    Vec3,
    Matrix,
    Box,
    Track,
    Curve,
    MeshBuffer,
    Material,
    IndexBuffer,
    AnimationData,
    Memory,
};

template <class T>
struct PTypeOf;
#define OV_PS_PARAMETER_TYPE(Type, Code)                                                          \
    template <>                                                                                  \
    struct PTypeOf<Type>                                                                         \
    {                                                                                            \
        static constexpr EPType value = EPType::Code;                                            \
    };
OV_PS_PARAMETER_TYPE(bool, Bool)
OV_PS_PARAMETER_TYPE(s32, S32)
OV_PS_PARAMETER_TYPE(u32, U32)
OV_PS_PARAMETER_TYPE(f32, F32)
OV_PS_PARAMETER_TYPE(core::vector3df, Vec3)
OV_PS_PARAMETER_TYPE(core::CMatrix4<f32>, Matrix)
OV_PS_PARAMETER_TYPE(core::aabbox3df, Box)
OV_PS_PARAMETER_TYPE(SParticleTrack, Track)
OV_PS_PARAMETER_TYPE(SCurveOrFactor, Curve)
OV_PS_PARAMETER_TYPE(intrusive_ptr<scene::CMeshBuffer>, MeshBuffer)
OV_PS_PARAMETER_TYPE(intrusive_ptr<video::CMaterial>, Material)
OV_PS_PARAMETER_TYPE(intrusive_ptr<video::IBuffer>, IndexBuffer)
OV_PS_PARAMETER_TYPE(const collada::CAnimationData*, AnimationData)
OV_PS_PARAMETER_TYPE(void*, Memory)
#undef OV_PS_PARAMETER_TYPE

// One registered field: its address and type; an empty entry has neither.
struct SPParameter
{
    void* Address = nullptr;
    EPType Type = EPType::None;
};

// The 32-bit hash of a parameter name: hash ^= c + 0x9e3779b9 + (hash << 6) + (hash >> 2) over
// the characters read as signed bytes.
inline u32 hashString(const char* name)
{
    u32 hash = 0;
    for (; name && *name; ++name)
        hash ^= u32(s32(s8(*name))) + 0x9e3779b9u + (hash << 6) + (hash >> 2);
    return hash;
}

class PParameterRegistry
{
public:
    // A name already registered keeps its first field.
    template <class T>
    void registerPParameter(T& field, const char* name)
    {
        SPParameter& p = Entries[hashString(name)];
        if (!p.Address)
            p = SPParameter{&field, PTypeOf<T>::value};
    }
    // Stores value in the named field; false (nothing changed) when the name is not
    // registered or its field is of another type.
    template <class T>
    bool setParameter(const char* name, const T& value)
    {
        T* field = getParameter<T>(name);
        if (!field)
            return false;
        *field = value;
        return true;
    }
    // The named field when it has type T, else null.
    template <class T>
    T* getParameter(const char* name) const
    {
        const SPParameter p = find(name);
        return p.Type == PTypeOf<T>::value ? static_cast<T*>(p.Address) : nullptr;
    }
    // Writes one byte into the low byte of a 32-bit integer field (the other bytes kept);
    // false when the field is not a 32-bit integer.
    bool setParameterLowByte(const char* name, u8 value);
    // The entry of a name (empty when unregistered), without adding one.
    SPParameter find(const char* name) const;
    // The entry of a name; an unregistered name gets an empty entry, which stays.
    SPParameter lookupOrAdd(const char* name) { return Entries[hashString(name)]; }
    u32 size() const { return u32(Entries.size()); }

private:
    std::map<u32, SPParameter> Entries;
};

inline SPParameter PParameterRegistry::find(const char* name) const
{
    const auto it = Entries.find(hashString(name));
    return it == Entries.end() ? SPParameter() : it->second;
}

inline bool PParameterRegistry::setParameterLowByte(const char* name, u8 value)
{
    const SPParameter p = find(name);
    if (p.Type == EPType::S32) {
        s32& v = *static_cast<s32*>(p.Address);
        v = s32((u32(v) & 0xFFFFFF00u) | value);
        return true;
    }
    if (p.Type == EPType::U32) {
        u32& v = *static_cast<u32*>(p.Address);
        v = (v & 0xFFFFFF00u) | value;
        return true;
    }
    return false;
}

} // namespace ps
} // namespace vantry
