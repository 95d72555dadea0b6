// IMaterialParameters: typed access to a block of shader parameter values described by a list of
// definitions, shared by materials, material renderers (their default values) and the global
// parameter table. Reads and writes of single elements and whole arrays, with or without
// conversion between compatible value types, component writes, matrix, texture and light
// references with their ownership, resetting, and the block's attribute form. Main thread only.
//
// The owner (derived class) supplies:
//   const SShaderParameterDef* getParameterDef(u16 id) const;   null when id names nothing
//   u8* getParameterBlock(); const u8* getParameterBlock() const;
//   void setDirty();                                             a material marks itself dirty
//   template <class F> void forEachParameterId(F f) const;       the walk order of whole blocks
//   static const bool MarksDirty;                                whether writes compare and mark
//
// Layout: element i of a parameter lies at offset + i * ValueTypeSize. Float 4x4 matrices,
// textures and lights are stored as pointers (pointer-sized slots): a matrix from the matrix
// pool owned by the slot (empty means the identity), a texture or light with one count held.
// Parameters are packed without gaps, so slots are read and written with memcpy, never through
// a possibly misaligned pointer.
#pragma once

#include "engine/core/CMatrix4.h"
#include "engine/core/MemoryPools.h"
#include "engine/core/vector2d.h"
#include "engine/core/vector3d.h"
#include "engine/core/vector4d.h"
#include "engine/video/CLight.h"
#include "engine/video/ITexture.h"
#include "engine/video/SColor.h"
#include "engine/video/ShaderParameterValueTypes.h"

#include <cstring>
#include <type_traits>

namespace vantry {
namespace io {
class IAttributes;
} // namespace io

namespace video {
namespace detail {

// The types the typed operations accept, each standing for one value type (textures: any
// sampler type).
template <class T>
struct SIsValidSetMaterialParamaterOverload : std::false_type
{
};

// Adds a specialization that lets Type through the static asserts of the typed operations and
// names its value type. Types without one fail to compile there.
#define VANTRY_MATERIAL_PARAMETER_TYPE(Type, ValueTypeId)                                       \
    template <>                                                                                 \
    struct SIsValidSetMaterialParamaterOverload<Type> : std::true_type                          \
    {                                                                                           \
        static const E_SHADER_PARAMETER_VALUE_TYPE ValueType = ValueTypeId;                     \
    };

// core::matrix4 is absent on purpose of the list's use: matrices live behind pointers and have
// overloads of their own in IMaterialParameters.
VANTRY_MATERIAL_PARAMETER_TYPE(int, ESPVT_INT)
VANTRY_MATERIAL_PARAMETER_TYPE(core::vector2d<int>, ESPVT_INT2)
VANTRY_MATERIAL_PARAMETER_TYPE(core::vector3d<int>, ESPVT_INT3)
VANTRY_MATERIAL_PARAMETER_TYPE(core::vector4d<int>, ESPVT_INT4)
VANTRY_MATERIAL_PARAMETER_TYPE(float, ESPVT_FLOAT)
VANTRY_MATERIAL_PARAMETER_TYPE(core::vector2d<float>, ESPVT_FLOAT2)
VANTRY_MATERIAL_PARAMETER_TYPE(core::vector3d<float>, ESPVT_FLOAT3)
VANTRY_MATERIAL_PARAMETER_TYPE(core::vector4d<float>, ESPVT_FLOAT4)
VANTRY_MATERIAL_PARAMETER_TYPE(SColor, ESPVT_COLOR)
VANTRY_MATERIAL_PARAMETER_TYPE(SColorf, ESPVT_COLORF)
VANTRY_MATERIAL_PARAMETER_TYPE(intrusive_ptr<ITexture>, ESPVT_SAMPLER2D)
VANTRY_MATERIAL_PARAMETER_TYPE(intrusive_ptr<CLight>, ESPVT_LIGHT)
#undef VANTRY_MATERIAL_PARAMETER_TYPE

template <class T>
struct SIsValidSetMaterialParameterElementOverload : std::false_type
{
};
// For component writes the scalar type has to equal the base type of the parameter; there is no
// conversion, so an int is refused by a float3 parameter.
template <>
struct SIsValidSetMaterialParameterElementOverload<unsigned char> : std::true_type
{
    static const E_SHADER_PARAMETER_VALUE_TYPE BaseType = ESPVT_UBYTE;
};
template <>
struct SIsValidSetMaterialParameterElementOverload<int> : std::true_type
{
    static const E_SHADER_PARAMETER_VALUE_TYPE BaseType = ESPVT_INT;
};
template <>
struct SIsValidSetMaterialParameterElementOverload<float> : std::true_type
{
    static const E_SHADER_PARAMETER_VALUE_TYPE BaseType = ESPVT_FLOAT;
};

// Raw helpers shared by the three owners (IMaterialParameters.cpp).
namespace materialparameters {

// The element's address inside a block.
inline u8* elementAt(u8* block, const SShaderParameterDef& def, u32 index)
{
    // No range check is made here, so index must be below def.ArraySize and the value type below
    // ESPVT_COUNT. With offset 12 and 12-byte float3 elements, element 2 starts at 12 + 2 * 12 =
    // 36.
    return block + def.Offset +
           index * SShaderParameterTypeInspection::ValueTypeSize[def.ValueType];
}
inline const u8* elementAt(const u8* block, const SShaderParameterDef& def, u32 index)
{
    return block + def.Offset +
           index * SShaderParameterTypeInspection::ValueTypeSize[def.ValueType];
}

// Gives the raw pointer without taking a count. The caller names P, and it must be the type that
// the slot's value type implies, since nothing here can verify it.
template <class P>
inline P* loadPointer(const u8* slot)
{
    P* p;
    std::memcpy(&p, slot, sizeof(p));
    return p;
}
// Overwrites the slot without releasing what it held, so the old pointer must have been dealt with
// first. For a plain nullptr the type has to be spelled out, as in storePointer<void>(slot,
// nullptr), because P can't be deduced from it.
template <class P>
inline void storePointer(u8* slot, P* p)
{
    std::memcpy(slot, &p, sizeof(p));
}

// A pool matrix copied from m, and giving one back.
core::matrix4* allocPoolMatrix(const core::matrix4& m);
// Takes null as well. It does not clear the slot the pointer came from; the caller does that.
void freePoolMatrix(core::matrix4* m);

// The in-place value of caller type c converted into the stored form of parameter type p (at
// most 16 bytes). False when the pair has no conversion.
bool convertToStored(E_SHADER_PARAMETER_VALUE_TYPE p, E_SHADER_PARAMETER_VALUE_TYPE c,
                     const void* value, u8* stored);
// The stored form of parameter type p converted into caller type c.
bool convertFromStored(E_SHADER_PARAMETER_VALUE_TYPE p, E_SHADER_PARAMETER_VALUE_TYPE c,
                       const u8* stored, void* value);
// Whether storing newForm over oldForm changes the value, as the material judges it: bits for
// ints and colours, float comparison for floats, a tolerance of 0.000001 for colorf.
bool storedValueDiffers(E_SHADER_PARAMETER_VALUE_TYPE p, const u8* oldForm, const u8* newForm);

// Writes matrix m into a slot (empty + identity stays empty; an identity over a stored matrix
// returns it to the pool).
void writeMatrixSlot(u8* slot, const core::matrix4& m);
// The slot's matrix, or the identity for an empty slot.
const core::matrix4& readMatrixSlot(const u8* slot);

// Texture and light slots: the new reference is taken before the old one is released.
void writeTextureSlot(u8* slot, ITexture* texture);
// Null empties the slot. The slot must hold null or a counted light beforehand, because the old
// content is released.
void writeLightSlot(u8* slot, CLight* light);

// The per-element texture assignment of array writes: mismatching elements keep the slot's
// reference and log one error each.
void setArrayParameter(const SShaderParameterDef& def, u8* firstSlot,
                       const intrusive_ptr<ITexture>* values, int stride);

// Releases what one parameter holds (matrices, textures, lights); other types untouched.
void dropParameter(const SShaderParameterDef& def, u8* block);
// After a bitwise copy: the copy takes its own matrices and counts.
void grabParameter(const SShaderParameterDef& def, u8* block);
// Resets element 0 to its neutral value.
void initParameterToIdentity(const SShaderParameterDef& def, u8* block);

// Value types without an attribute form (ubyte, float2x2, float3x3) write their header but no
// elements.
void serializeParameter(const SShaderParameterDef& def, const u8* block, io::IAttributes* out);
// Expects the group layout of serializeParameter: elements start at position 3. Old matrices,
// textures and lights in the slots are released as they are replaced.
void deserializeParameter(const SShaderParameterDef& def, u8* block, io::IAttributes* in);

} // namespace materialparameters

// The derived class passes itself as Owner, so its block, definitions and setDirty are reached by
// static calls. Every access first looks up the definition, then checks the type, then works on
// the slot. Untyped calls are turned into typed ones by a switch on the value type, so both obey
// the same checks. Failed lookups and type checks return false before the block or the dirty state
// is touched.
template <class Owner, class Base>
class IMaterialParameters : public Base
{
public:
    // Valid only when the object really is an Owner, since static_cast does not check it.
    Owner* getThis() { return static_cast<Owner*>(this); }
    const Owner* getThis() const { return static_cast<const Owner*>(this); }

    // --- Single elements ---------------------------------------------------------------------

    template <class T>
    bool setParameter(u16 id, u32 index, const T& value)
    {
        static_assert(SIsValidSetMaterialParamaterOverload<T>::value, "no parameter of this type");
        const SShaderParameterDef* def = checkedDef(id, index);
        // A texture passes this check for a parameter of any sampler type; writeElement then
        // compares the texture's actual type and may still refuse it.
        if (!def || !exactTypeMatches<T>(*def))
            return false;
        return writeElement(*def, index, SIsValidSetMaterialParamaterOverload<T>::ValueType,
                            &value);
    }

    // On false the caller's value is unchanged. For a texture or light, value receives a count of
    // its own.
    template <class T>
    bool getParameter(u16 id, u32 index, T& value) const
    {
        static_assert(SIsValidSetMaterialParamaterOverload<T>::value, "no parameter of this type");
        const SShaderParameterDef* def = checkedDef(id, index);
        if (!def || !exactTypeMatches<T>(*def))
            return false;
        return readElement(*def, index, SIsValidSetMaterialParamaterOverload<T>::ValueType, &value);
    }

    // Like the exact form, but the type may differ where the conversion table allows it. Writing
    // float 2.9 to an int parameter that accepts floats stores 2.
    template <class T>
    bool setParameterCvt(u16 id, u32 index, const T& value)
    {
        static_assert(SIsValidSetMaterialParamaterOverload<T>::value, "no parameter of this type");
        const SShaderParameterDef* def = checkedDef(id, index);
        if (!def || !convertible<T>(*def))
            return false;
        return writeElement(*def, index, SIsValidSetMaterialParamaterOverload<T>::ValueType,
                            &value);
    }

    // Converts from the stored form to T; the parameter itself stays as it was. An int 3 read as
    // float gives 3.0.
    template <class T>
    bool getParameterCvt(u16 id, u32 index, T& value) const
    {
        static_assert(SIsValidSetMaterialParamaterOverload<T>::value, "no parameter of this type");
        const SShaderParameterDef* def = checkedDef(id, index);
        if (!def || !convertible<T>(*def))
            return false;
        return readElement(*def, index, SIsValidSetMaterialParamaterOverload<T>::ValueType, &value);
    }

    // --- Whole arrays (stride in bytes between the caller's elements) ------------------------

    template <class T>
    bool setParameter(u16 id, const T* values, int stride)
    {
        // The element count comes from the definition, not from the caller, so values must provide
        // ArraySize elements. Stride 0 means tightly packed; with any other value each element is
        // read that many bytes after the one before.
        static_assert(SIsValidSetMaterialParamaterOverload<T>::value, "no parameter of this type");
        const SShaderParameterDef* def = getThis()->getParameterDef(id);
        if (!def || !exactTypeMatches<T>(*def))
            return false;
        return writeArray(*def, values, stride, false);
    }

    // Fills ArraySize elements, so the target has to be that large. For textures and lights the
    // targets must be constructed pointers, because they are assigned to.
    template <class T>
    bool getParameter(u16 id, T* values, int stride) const
    {
        static_assert(SIsValidSetMaterialParamaterOverload<T>::value, "no parameter of this type");
        const SShaderParameterDef* def = getThis()->getParameterDef(id);
        if (!def || !exactTypeMatches<T>(*def))
            return false;
        return readArray(*def, values, stride, false);
    }

    template <class T>
    bool setParameterCvt(u16 id, const T* values, int stride)
    {
        static_assert(SIsValidSetMaterialParamaterOverload<T>::value, "no parameter of this type");
        const SShaderParameterDef* def = getThis()->getParameterDef(id);
        // Stride 0 behaves differently from the exact form: it copies packed data when the types
        // are equal, but transfers nothing for textures, lights or a real conversion, and still
        // returns true.
        if (!def || !convertible<T>(*def))
            return false;
        return writeArray(*def, values, stride, true);
    }

    // With stride 0 a real conversion, or a read of textures or lights, leaves the caller's array
    // unchanged and returns true, so callers that convert should pass the element size.
    template <class T>
    bool getParameterCvt(u16 id, T* values, int stride) const
    {
        static_assert(SIsValidSetMaterialParamaterOverload<T>::value, "no parameter of this type");
        const SShaderParameterDef* def = getThis()->getParameterDef(id);
        if (!def || !convertible<T>(*def))
            return false;
        return readArray(*def, values, stride, true);
    }

    // --- Matrices (the converting forms are the same operations) -----------------------------

    bool setParameter(u16 id, u32 index, const core::matrix4& m)
    {
        const SShaderParameterDef* def = checkedDef(id, index);
        if (!def || def->ValueType != ESPVT_FLOAT4X4)
            return false;
        // Marks dirty for each accepted matrix write, without comparing old and new and without
        // looking at MarksDirty. Owners that do not track changes still need a setDirty to call.
        getThis()->setDirty();
        materialparameters::writeMatrixSlot(slot(*def, index), m);
        return true;
    }
    bool setParameter(u16 id, const core::matrix4& m) { return setParameter(id, 0u, m); }
    bool setParameterCvt(u16 id, u32 index, const core::matrix4& m)
    {
        return setParameter(id, index, m);
    }
    bool setParameterCvt(u16 id, const core::matrix4& m) { return setParameter(id, 0u, m); }

    bool getParameter(u16 id, u32 index, core::matrix4& m) const
    {
        const SShaderParameterDef* def = checkedDef(id, index);
        if (!def || def->ValueType != ESPVT_FLOAT4X4)
            return false;
        // Copies the matrix out, so the result stays valid after the slot changes. An empty slot
        // gives the identity.
        m = materialparameters::readMatrixSlot(slot(*def, index));
        return true;
    }
    bool getParameter(u16 id, core::matrix4& m) const { return getParameter(id, 0u, m); }
    bool getParameterCvt(u16 id, u32 index, core::matrix4& m) const
    {
        return getParameter(id, index, m);
    }
    bool getParameterCvt(u16 id, core::matrix4& m) const { return getParameter(id, 0u, m); }

    bool setParameter(u16 id, const core::matrix4* values, int stride)
    {
        const SShaderParameterDef* def = getThis()->getParameterDef(id);
        if (!def || def->ValueType != ESPVT_FLOAT4X4)
            return false;
        getThis()->setDirty();
        // Stride 0 means adjacent matrix objects, stepped by sizeof rather than by 16 floats. This
        // holds for the converting form as well, unlike the other types.
        const int step = stride == 0 ? int(sizeof(core::matrix4)) : stride;
        // The source must consist of real core::matrix4 objects, not bare floats, because
        // writeMatrixSlot reads the identity flag of each one.
        const u8* source = reinterpret_cast<const u8*>(values);
        for (u32 i = 0; i < def->ArraySize; ++i, source += step)
            materialparameters::writeMatrixSlot(slot(*def, i),
                                                *reinterpret_cast<const core::matrix4*>(source));
        return true;
    }
    bool setParameterCvt(u16 id, const core::matrix4* values, int stride)
    {
        return setParameter(id, values, stride);
    }
    bool getParameter(u16 id, core::matrix4* values, int stride) const
    {
        const SShaderParameterDef* def = getThis()->getParameterDef(id);
        if (!def || def->ValueType != ESPVT_FLOAT4X4)
            return false;
        const int step = stride == 0 ? int(sizeof(core::matrix4)) : stride;
        u8* target = reinterpret_cast<u8*>(values);
        // Each target is assigned to, not constructed, so the array must already hold matrix
        // objects.
        for (u32 i = 0; i < def->ArraySize; ++i, target += step)
            *reinterpret_cast<core::matrix4*>(target) =
                materialparameters::readMatrixSlot(slot(*def, i));
        return true;
    }
    bool getParameterCvt(u16 id, core::matrix4* values, int stride) const
    {
        return getParameter(id, values, stride);
    }

    // --- Component writes --------------------------------------------------------------------

    template <class T>
    bool setParameterElement(u16 id, u32 index, u8 component, T value)
    {
        // T is usually deduced from the argument, so a literal such as 1 selects int and is
        // refused by a float parameter, while 1.0f is accepted.
        typedef SIsValidSetMaterialParameterElementOverload<T> Traits;
        static_assert(Traits::value, "component writes take unsigned char, int or float");
        const SShaderParameterDef* def = checkedDef(id, index);
        // Has to come before the two table lookups below, which use the value type as an index.
        if (!def || def->ValueType >= ESPVT_COUNT)
            return false;
        // No conversion takes place: the write copies sizeof(T) bytes, so T must be the type the
        // element is made of.
        if (SShaderParameterTypeInspection::ValueTypeBaseType[def->ValueType] != Traits::BaseType)
            return false;
        // Components count from 0, so a float3 accepts 0, 1 and 2. Without this test a higher
        // number would write into whatever follows in the packed block.
        if (component >= SShaderParameterTypeInspection::ValueTypeArraySize[def->ValueType])
            return false;
        u8* element = slot(*def, index);
        // A matrix slot holds a pointer, so offsetting into the slot itself would overwrite that
        // pointer.
        if (def->ValueType == ESPVT_FLOAT4X4)
            return writeMatrixComponent(element, component, float(value));
        // Component 2 of a float element starts 8 bytes after the element.
        u8* scalar = element + component * sizeof(T);
        T old;
        std::memcpy(&old, scalar, sizeof(T));
        std::memcpy(scalar, &value, sizeof(T));
        // The old value was read before the copy so that it can be compared here. Writing an equal
        // value marks nothing, and a NaN marks the owner each time.
        if (Owner::MarksDirty && !(old == value))
            getThis()->setDirty();
        return true;
    }

    // --- Untyped data read or written as a given value type ----------------------------------

    bool setParameter(u16 id, u32 index, E_SHADER_PARAMETER_VALUE_TYPE type, const void* data)
    {
        // The cast merely lets reads and writes share one dispatcher; with the write flag set,
        // data is only read from.
        return dispatchSingle(id, index, type, const_cast<void*>(data), true, false);
    }
    // For single matrices this does the same as the exact form.
    bool setParameterCvt(u16 id, u32 index, E_SHADER_PARAMETER_VALUE_TYPE type, const void* data)
    {
        return dispatchSingle(id, index, type, const_cast<void*>(data), true, true);
    }
    bool getParameter(u16 id, u32 index, E_SHADER_PARAMETER_VALUE_TYPE type, void* data) const
    {
        // Casting away const is sound here because the false write flag leads to the const getters
        // alone, so neither the block nor the dirty state changes.
        return const_cast<IMaterialParameters*>(this)->dispatchSingle(id, index, type, data,
                                                                      false, false);
    }
    bool getParameterCvt(u16 id, u32 index, E_SHADER_PARAMETER_VALUE_TYPE type, void* data) const
    {
        return const_cast<IMaterialParameters*>(this)->dispatchSingle(id, index, type, data,
                                                                      false, true);
    }
    // data must point to ArraySize elements of the C++ type that stands for the value type, for
    // instance intrusive_ptr<ITexture> for the sampler types, not raw texture pointers.
    bool setParameter(u16 id, E_SHADER_PARAMETER_VALUE_TYPE type, const void* data, int stride)
    {
        return dispatchArray(id, type, const_cast<void*>(data), stride, true, false);
    }
    bool setParameterCvt(u16 id, E_SHADER_PARAMETER_VALUE_TYPE type, const void* data, int stride)
    {
        return dispatchArray(id, type, const_cast<void*>(data), stride, true, true);
    }
    // Follows the same stride rules as the typed array reads, since it ends up calling them.
    bool getParameter(u16 id, E_SHADER_PARAMETER_VALUE_TYPE type, void* data, int stride) const
    {
        return const_cast<IMaterialParameters*>(this)->dispatchArray(id, type, data, stride,
                                                                     false, false);
    }
    bool getParameterCvt(u16 id, E_SHADER_PARAMETER_VALUE_TYPE type, void* data, int stride) const
    {
        return const_cast<IMaterialParameters*>(this)->dispatchArray(id, type, data, stride,
                                                                     false, true);
    }

    // --- Converting stores at a known slot ---------------------------------------------------

    bool setParameterAt(int* slotPointer, float value)
    {
        // The address is taken as given, without a definition or range check, so it must be an int
        // slot of this object's block. The comparison is made after conversion: if the table
        // allows the pair, writing 2.9 and then 2.1 stores 2 both times, and the second write
        // marks nothing.
        return storeAt(slotPointer, ESPVT_INT, ESPVT_FLOAT, &value);
    }
    bool setParameterAt(float* slotPointer, int value)
    {
        // An int beyond 2^24 may not be exact as a float: 16777217 is stored as 16777216.
        return storeAt(slotPointer, ESPVT_FLOAT, ESPVT_INT, &value);
    }
    bool setParameterAt(SColorf* slotPointer, const core::vector4d<float>& value)
    {
        // The 16 bytes are copied as they are, but the slot counts as a colorf, so differences up
        // to 0.000001 per component do not mark the owner dirty.
        return storeAt(slotPointer, ESPVT_COLORF, ESPVT_FLOAT4, &value);
    }
    bool setParameterAt(core::vector4d<float>* slotPointer, const SColorf& value)
    {
        // Same bytes as the overload above, yet compared exactly, because the slot's type picks
        // the comparison rather than the caller's.
        return storeAt(slotPointer, ESPVT_FLOAT4, ESPVT_COLORF, &value);
    }
    bool getParameterAt(const int* slotPointer, float& value) const
    {
        // Returns false and leaves value alone if the table does not allow an int parameter to be
        // read as float.
        return materialparameters::convertFromStored(ESPVT_INT, ESPVT_FLOAT,
                                                     reinterpret_cast<const u8*>(slotPointer),
                                                     &value);
    }
    bool getParameterAt(const float* slotPointer, int& value) const
    {
        // Cuts toward zero and saturates: -2.9 gives -2, and 1e10 gives 2147483647.
        return materialparameters::convertFromStored(ESPVT_FLOAT, ESPVT_INT,
                                                     reinterpret_cast<const u8*>(slotPointer),
                                                     &value);
    }
    bool getParameterAt(const SColorf* slotPointer, core::vector4d<float>& value) const
    {
        return materialparameters::convertFromStored(ESPVT_COLORF, ESPVT_FLOAT4,
                                                     reinterpret_cast<const u8*>(slotPointer),
                                                     &value);
    }
    bool getParameterAt(const core::vector4d<float>* slotPointer, SColorf& value) const
    {
        return materialparameters::convertFromStored(ESPVT_FLOAT4, ESPVT_COLORF,
                                                     reinterpret_cast<const u8*>(slotPointer),
                                                     &value);
    }

    // --- Reference management ----------------------------------------------------------------

    // After a bitwise copy of a block: the copy takes its own matrices and counts.
    void grabParameters()
    {
        // Run it once, straight after the copy and before any write or drop on the copy. Until
        // then both blocks hold the same matrix pointers, and a change through one would free or
        // alter the other's. The walk must visit each parameter once, and each id it yields must
        // have a definition.
        u8* block = getThis()->getParameterBlock();
        getThis()->forEachParameterId([&](u16 id) {
            materialparameters::grabParameter(*getThis()->getParameterDef(id), block);
        });
    }

    // An id without a definition is ignored. The slots are left empty, so the parameter stays
    // usable and reads as the identity or null; plain values keep their bytes, and nothing is
    // marked dirty.
    void dropParameter(u16 id)
    {
        const SShaderParameterDef* def = getThis()->getParameterDef(id);
        if (def)
            materialparameters::dropParameter(*def, getThis()->getParameterBlock());
    }

    void dropParameters()
    {
        // Has to run while the block and the definitions still exist, so an owner calls it before
        // freeing its memory. Otherwise the matrix blocks and the held counts are never given
        // back.
        getThis()->forEachParameterId([&](u16 id) { dropParameter(id); });
    }

    // Element 0 of every parameter back to a neutral value; does not mark dirty.
    void initParametersToIdentity()
    {
        // The block must be zeroed or hold valid values first: stale bytes in a pointer slot would
        // be released as if they were a pointer. Later array elements keep their content, so a new
        // block needs those zeroed separately.
        u8* block = getThis()->getParameterBlock();
        getThis()->forEachParameterId([&](u16 id) {
            materialparameters::initParameterToIdentity(*getThis()->getParameterDef(id), block);
        });
    }

    // --- Attribute form: one group per parameter, header then one value per element ----------

    void serializeAttributes(io::IAttributes* out) const
    {
        // Groups appear in the owner's walk order, each named after its parameter.
        const u8* block = getThis()->getParameterBlock();
        getThis()->forEachParameterId([&](u16 id) {
            materialparameters::serializeParameter(*getThis()->getParameterDef(id), block, out);
        });
    }

    // Reads the values by position; marks nothing dirty.
    void deserializeAttributes(io::IAttributes* in)
    {
        // Existing references are replaced, so the block has to be initialized before loading. An
        // owner that depends on its dirty state has to call setDirty itself afterwards.
        u8* block = getThis()->getParameterBlock();
        getThis()->forEachParameterId([&](u16 id) {
            materialparameters::deserializeParameter(*getThis()->getParameterDef(id), block, in);
        });
    }

protected:
    // Asks the owner for the block on each call, so the address follows a block that has moved.
    // The index is not checked; callers do that through checkedDef or by looping up to ArraySize.
    u8* slot(const SShaderParameterDef& def, u32 index)
    {
        return materialparameters::elementAt(getThis()->getParameterBlock(), def, index);
    }
    const u8* slot(const SShaderParameterDef& def, u32 index) const
    {
        return materialparameters::elementAt(getThis()->getParameterBlock(), def, index);
    }

private:
    // Combines the two checks each single access needs: the id must name a parameter and the index
    // must lie in its array. With an ArraySize of 1 only index 0 passes, and with 0 none does.
    const SShaderParameterDef* checkedDef(u16 id, u32 index) const
    {
        const SShaderParameterDef* def = getThis()->getParameterDef(id);
        if (!def || index >= def->ArraySize)
            return nullptr;
        return def;
    }

    template <class T>
    static bool exactTypeMatches(const SShaderParameterDef& def)
    {
        const E_SHADER_PARAMETER_VALUE_TYPE t = SIsValidSetMaterialParamaterOverload<T>::ValueType;
        // The trait lists textures under ESPVT_SAMPLER2D alone, so that one value represents all
        // sampler types here.
        if (t == ESPVT_SAMPLER2D)
            return isSamplerValueType(def.ValueType);
        return def.ValueType == t;
    }

    // Decides by the table alone, with no shortcut for equal types: a converting call with the
    // parameter's own type succeeds only if the table's row for that type includes it. Textures
    // bypass the table.
    template <class T>
    static bool convertible(const SShaderParameterDef& def)
    {
        const E_SHADER_PARAMETER_VALUE_TYPE t = SIsValidSetMaterialParamaterOverload<T>::ValueType;
        if (t == ESPVT_SAMPLER2D)
            return isSamplerValueType(def.ValueType);
        // Keeps the table lookup in range for a definition with an unknown value type.
        if (def.ValueType >= ESPVT_COUNT)
            return false;
        return (SShaderParameterTypeInspection::Convertions[def.ValueType] & (1u << t)) != 0;
    }

    // Callers have checked the component number already; here it indexes the 16 matrix elements
    // directly.
    bool writeMatrixComponent(u8* element, u8 component, float value)
    {
        core::matrix4* m = materialparameters::loadPointer<core::matrix4>(element);
        // Stays true for an empty slot, so the first component write marks the owner even when it
        // stores the value the identity already has there.
        bool changed = true;
        // An empty slot means the identity, so a real copy of it is made before one element can
        // change. The slot keeps this block afterwards, even if the elements still equal the
        // identity.
        if (!m) {
            m = materialparameters::allocPoolMatrix(core::IdentityMatrix);
            materialparameters::storePointer(element, m);
        } else {
            // Read before the write because assigning the component clears the flag. A flagged
            // matrix counts as changed even if the element is equal, since losing the flag changes
            // how it is treated.
            changed = !(m->pointer()[component] == value) || m->getIdentityFlag();
        }
        (*m)[component] = value; // clears the identity flag
        if (Owner::MarksDirty && changed)
            getThis()->setDirty();
        return true;
    }

    // Caller type c into element index of def (exact or convertible, checked by the caller).
    bool writeElement(const SShaderParameterDef& def, u32 index, E_SHADER_PARAMETER_VALUE_TYPE c,
                      const void* value)
    {
        // For textures and lights this is the address of a pointer slot; for the rest it is the
        // value itself.
        u8* element = slot(def, index);
        if (c == ESPVT_SAMPLER2D) {
            ITexture* t = static_cast<const intrusive_ptr<ITexture>*>(value)->get();
            // The parameter accepts one sampler type, so a cube texture is refused by a 2D
            // parameter and the slot keeps its reference. Unlike the array form this logs nothing.
            // Null passes and empties the slot.
            if (t && ESPVT_SAMPLER2D + unsigned(t->getType()) != def.ValueType)
                return false;
            // Compares the pointers, not the contents, and does so before the slot is overwritten.
            // Changes inside the same texture do not mark the owner.
            if (Owner::MarksDirty && materialparameters::loadPointer<ITexture>(element) != t)
                getThis()->setDirty();
            materialparameters::writeTextureSlot(element, t);
            return true;
        }
        if (c == ESPVT_LIGHT) {
            CLight* l = static_cast<const intrusive_ptr<CLight>*>(value)->get();
            // As with textures, a change is a different light object; editing the light already
            // held is not noticed here.
            if (Owner::MarksDirty && materialparameters::loadPointer<CLight>(element) != l)
                getThis()->setDirty();
            materialparameters::writeLightSlot(element, l);
            return true;
        }
        return storeAt(element, E_SHADER_PARAMETER_VALUE_TYPE(def.ValueType), c, value);
    }

    // Common end of the single value writes: convert into a buffer, compare with the slot, mark,
    // then copy. p is the type of the slot and c that of the caller.
    bool storeAt(void* element, E_SHADER_PARAMETER_VALUE_TYPE p, E_SHADER_PARAMETER_VALUE_TYPE c,
                 const void* value)
    {
        // Sixteen bytes hold the largest value that arrives here, four components of 4 bytes.
        // Matrices take another path.
        u8 stored[16];
        // The conversion goes to the buffer first, so a refused pair leaves the slot and the dirty
        // state as they were.
        if (!materialparameters::convertToStored(p, c, value, stored))
            return false;
        u8* target = static_cast<u8*>(element);
        const unsigned size = SShaderParameterTypeInspection::ValueTypeSize[p];
        // Works on the converted form, since that is what the block will hold, and must come
        // before the copy destroys the old value.
        if (Owner::MarksDirty && materialparameters::storedValueDiffers(p, target, stored))
            getThis()->setDirty();
        // Copies even when nothing was marked, so a colorf step below the tolerance still reaches
        // the block. Each later comparison is against that newest value: many tiny steps can add
        // up without marking the owner.
        std::memcpy(target, stored, size);
        return true;
    }

    bool readElement(const SShaderParameterDef& def, u32 index, E_SHADER_PARAMETER_VALUE_TYPE c,
                     void* value) const
    {
        const u8* element = slot(def, index);
        // Assigning to the caller's pointer releases what it held and takes a new count, so the
        // result outlives a later change of the slot. An empty slot gives null.
        if (c == ESPVT_SAMPLER2D) {
            *static_cast<intrusive_ptr<ITexture>*>(value) =
                materialparameters::loadPointer<ITexture>(element);
            return true;
        }
        if (c == ESPVT_LIGHT) {
            *static_cast<intrusive_ptr<CLight>*>(value) =
                materialparameters::loadPointer<CLight>(element);
            return true;
        }
        // Plain values are copied or converted from the slot; the caller's value is written only
        // if the pair is allowed.
        return materialparameters::convertFromStored(E_SHADER_PARAMETER_VALUE_TYPE(def.ValueType),
                                                     c, element, value);
    }

    template <class T>
    bool writeArray(const SShaderParameterDef& def, const T* values, int stride, bool converting)
    {
        const E_SHADER_PARAMETER_VALUE_TYPE c = SIsValidSetMaterialParamaterOverload<T>::ValueType;
        // Array writes mark the owner at once, without comparing elements or consulting
        // MarksDirty, and do so even when stride 0 leads to no transfer below.
        getThis()->setDirty();
        const u8* source = reinterpret_cast<const u8*>(values);
        if (c == ESPVT_SAMPLER2D || c == ESPVT_LIGHT) {
            // The converting form treats stride 0 as nothing to transfer, whereas the exact form
            // takes it as packed.
            if (stride == 0 && converting)
                return true;
            const int step = stride == 0 ? int(sizeof(T)) : stride;
            if (c == ESPVT_SAMPLER2D) {
                // Elements of the wrong texture type are logged and skipped one by one, so the
                // result is true even when some slots kept their old texture.
                materialparameters::setArrayParameter(
                    def, slot(def, 0), reinterpret_cast<const intrusive_ptr<ITexture>*>(source),
                    step);
                return true;
            }
            // Goes element by element because each slot has to take its own count; copying the
            // pointers in bulk would leave the counts wrong.
            for (u32 i = 0; i < def.ArraySize; ++i, source += step)
                materialparameters::writeLightSlot(
                    slot(def, i), reinterpret_cast<const intrusive_ptr<CLight>*>(source)->get());
            return true;
        }
        const bool sameType = def.ValueType == c;
        // Packed data of the parameter's own type already has the stored layout, so one copy does
        // it: three floats move as 12 bytes.
        if ((stride == 0 || stride == int(sizeof(T))) && sameType) {
            std::memcpy(slot(def, 0), values, std::size_t(def.ArraySize) * sizeof(T));
            return true;
        }
        if (stride == 0)
            return true; // a conversion needs a real stride: nothing is transferred
        u8 stored[16];
        const E_SHADER_PARAMETER_VALUE_TYPE p = E_SHADER_PARAMETER_VALUE_TYPE(def.ValueType);
        const unsigned size = SShaderParameterTypeInspection::ValueTypeSize[p];
        // Reached for real conversions and for equal types with gaps: float3 values with stride 16
        // take 12 bytes from every 16. Source and slots advance separately, since the block stays
        // packed.
        for (u32 i = 0; i < def.ArraySize; ++i, source += stride) {
            materialparameters::convertToStored(p, c, source, stored);
            std::memcpy(slot(def, i), stored, size);
        }
        return true;
    }

    template <class T>
    bool readArray(const SShaderParameterDef& def, T* values, int stride, bool converting) const
    {
        // Reading mirrors writeArray in how it treats stride, but leaves the owner's dirty state
        // alone.
        const E_SHADER_PARAMETER_VALUE_TYPE c = SIsValidSetMaterialParamaterOverload<T>::ValueType;
        u8* target = reinterpret_cast<u8*>(values);
        if (c == ESPVT_SAMPLER2D || c == ESPVT_LIGHT) {
            if (stride == 0 && converting)
                return true;
            const int step = stride == 0 ? int(sizeof(T)) : stride;
            // Pointers are assigned one at a time so that each of the caller's elements gets its
            // own count and releases its former one.
            for (u32 i = 0; i < def.ArraySize; ++i, target += step)
                readElement(def, i, c, target);
            return true;
        }
        const bool sameType = def.ValueType == c;
        // Equal types without gaps need no conversion, so the whole array is copied at once.
        if ((stride == 0 || stride == int(sizeof(T))) && sameType) {
            std::memcpy(static_cast<void*>(values), slot(def, 0), std::size_t(def.ArraySize) * sizeof(T));
            return true;
        }
        if (stride == 0)
            return true;
        // Only the bytes of each element are written; with stride 16 and float3 values the last 4
        // bytes of each step keep what the caller had there.
        for (u32 i = 0; i < def.ArraySize; ++i, target += stride)
            readElement(def, i, c, target);
        return true;
    }

    template <class T>
    bool dispatchOne(u16 id, u32 index, void* data, bool write, bool converting)
    {
        // data must point to a properly aligned, constructed T, because it is used as an object,
        // not as loose bytes.
        T* value = static_cast<T*>(data);
        if (write)
            return converting ? setParameterCvt<T>(id, index, *value)
                              : setParameter<T>(id, index, *value);
        return converting ? getParameterCvt<T>(id, index, *value)
                          : getParameter<T>(id, index, *value);
    }

    template <class T>
    bool dispatchMany(u16 id, void* data, int stride, bool write, bool converting)
    {
        // Stride is passed on untouched, so 0 keeps the meaning it has in the typed array calls.
        T* values = static_cast<T*>(data);
        if (write)
            return converting ? setParameterCvt<T>(id, static_cast<const T*>(values), stride)
                              : setParameter<T>(id, static_cast<const T*>(values), stride);
        return converting ? getParameterCvt<T>(id, values, stride)
                          : getParameter<T>(id, values, stride);
    }

    bool dispatchSingle(u16 id, u32 index, E_SHADER_PARAMETER_VALUE_TYPE type, void* data,
                        bool write, bool converting)
    {
        // The value type given by the caller selects the C++ type that data is read or written as;
        // a wrong one would misread memory, since nothing here can check it.
        switch (type) {
        case ESPVT_INT: return dispatchOne<int>(id, index, data, write, converting);
        case ESPVT_INT2:
            return dispatchOne<core::vector2d<int>>(id, index, data, write, converting);
        case ESPVT_INT3:
            return dispatchOne<core::vector3d<int>>(id, index, data, write, converting);
        case ESPVT_INT4:
            return dispatchOne<core::vector4d<int>>(id, index, data, write, converting);
        case ESPVT_FLOAT: return dispatchOne<float>(id, index, data, write, converting);
        case ESPVT_FLOAT2:
            return dispatchOne<core::vector2d<float>>(id, index, data, write, converting);
        case ESPVT_FLOAT3:
            return dispatchOne<core::vector3d<float>>(id, index, data, write, converting);
        case ESPVT_FLOAT4:
            return dispatchOne<core::vector4d<float>>(id, index, data, write, converting);
        // Matrices have no entry among the typed operations, so they call their own overloads, and
        // the converting flag makes no difference.
        case ESPVT_FLOAT4X4:
            if (write)
                return setParameter(id, index, *static_cast<const core::matrix4*>(data));
            return getParameter(id, index, *static_cast<core::matrix4*>(data));
        // All sampler types lead to the same call, so which one the caller names is not compared
        // with the parameter. On a write the texture's own type is what has to match.
        case ESPVT_SAMPLER2D:
        case ESPVT_SAMPLER3D:
        case ESPVT_SAMPLERCUBE:
        case ESPVT_SAMPLERRECT:
            return dispatchOne<intrusive_ptr<ITexture>>(id, index, data, write, converting);
        case ESPVT_COLOR: return dispatchOne<SColor>(id, index, data, write, converting);
        case ESPVT_COLORF: return dispatchOne<SColorf>(id, index, data, write, converting);
        case ESPVT_LIGHT:
            return dispatchOne<intrusive_ptr<CLight>>(id, index, data, write, converting);
        default: return false; // ubyte, float2x2, float3x3 and unknown values
        }
    }

    bool dispatchArray(u16 id, E_SHADER_PARAMETER_VALUE_TYPE type, void* data, int stride,
                       bool write, bool converting)
    {
        // Same mapping as dispatchSingle, and the two must be kept in step: a type added to one
        // switch alone would work for single elements but not for arrays, or the reverse.
        switch (type) {
        case ESPVT_INT: return dispatchMany<int>(id, data, stride, write, converting);
        case ESPVT_INT2:
            return dispatchMany<core::vector2d<int>>(id, data, stride, write, converting);
        case ESPVT_INT3:
            return dispatchMany<core::vector3d<int>>(id, data, stride, write, converting);
        case ESPVT_INT4:
            return dispatchMany<core::vector4d<int>>(id, data, stride, write, converting);
        case ESPVT_FLOAT: return dispatchMany<float>(id, data, stride, write, converting);
        case ESPVT_FLOAT2:
            return dispatchMany<core::vector2d<float>>(id, data, stride, write, converting);
        case ESPVT_FLOAT3:
            return dispatchMany<core::vector3d<float>>(id, data, stride, write, converting);
        case ESPVT_FLOAT4:
            return dispatchMany<core::vector4d<float>>(id, data, stride, write, converting);
        case ESPVT_FLOAT4X4:
            // Stride 0 is packed here for converting calls too, while textures and lights in a
            // converting call transfer nothing with it.
            if (write)
                return setParameter(id, static_cast<const core::matrix4*>(data), stride);
            return getParameter(id, static_cast<core::matrix4*>(data), stride);
        case ESPVT_SAMPLER2D:
        case ESPVT_SAMPLER3D:
        case ESPVT_SAMPLERCUBE:
        case ESPVT_SAMPLERRECT:
            return dispatchMany<intrusive_ptr<ITexture>>(id, data, stride, write, converting);
        case ESPVT_COLOR: return dispatchMany<SColor>(id, data, stride, write, converting);
        case ESPVT_COLORF: return dispatchMany<SColorf>(id, data, stride, write, converting);
        case ESPVT_LIGHT:
            return dispatchMany<intrusive_ptr<CLight>>(id, data, stride, write, converting);
        // Types without a typed operation are refused before the definition is even looked up, so
        // the block and the dirty state stay unchanged.
        default: return false;
        }
    }
};

} // namespace detail
} // namespace video
} // namespace vantry
