/*
 * Works on raw parameter blocks: it converts values between caller types and stored forms, judges
 * whether a write is a change, and manages what matrix, texture and light slots point to. Both
 * conversion directions check the type pair against one table and share one routine. Pointer slots
 * have their own write functions, so that ownership moves with the pointer. A block copied bit by
 * bit needs grabParameter before either copy is dropped, and dropParameter must run before a
 * block's memory goes away. Loading relies on the attribute order that saving produces.
 */
#include "engine/video/IMaterialParameters.h"

#include "engine/core/MemoryPools.h"
#include "engine/core/os.h"
#include "engine/io/IAttributes.h"

#include <cmath>
#include <cstdio>
#include <new>

namespace vantry {
namespace video {
namespace detail {
namespace materialparameters {

namespace {

typedef SShaderParameterTypeInspection Inspection;

// About 1/255, so byte 255 becomes about 1.0 and byte 51 about 0.2.
const float ByteToUnit = 0.003921569f;
const float Tolerance = 0.000001f;

// Toward zero, saturating at the limits of int; NaN gives 0.
s32 floatToInt(float f)
{
    // NaN is filtered first because it fails both range tests below and would reach the cast,
    // which is undefined for it.
    if (std::isnan(f))
        return 0;
    // 2^31 is exact as a float while 2147483647 is not, so the test is >= against the first value
    // out of range.
    if (f >= 2147483648.0f)
        return 2147483647;
    // -2^31 itself still fits, so the comparison is strict.
    if (f < -2147483648.0f)
        return -2147483647 - 1;
    return s32(f);
}

// 255 x the component, toward zero to an unsigned integer (negative and NaN give 0, large
// values saturate), of which the low 8 bits are kept: no clamping to 255.
u8 unitToByte(float f)
{
    const float scaled = 255.0f * f;
    // Written as a negated > so that NaN takes this branch too.
    if (!(scaled > 0.0f))
        return 0;
    // From 2^32 upward the cast to u32 would be undefined.
    if (scaled >= 4294967296.0f)
        return 0xFF;
    // 0.5 scales to 127.5 and gives 127; 1.5 scales to 382.5, and the low 8 bits of 382 are 126.
    return u8(u32(scaled) & 0xFF);
}

// Byte i feeds float i, so the components keep the byte order of the stored colour; 128 becomes
// about 0.502.
void bytesToFloats(const u8* bytes, float* floats)
{
    for (int i = 0; i < 4; ++i)
        floats[i] = float(bytes[i]) * ByteToUnit;
}

// The fraction is cut off, not rounded: 0.999 scales to 254.745 and is stored as 254.
void floatsToBytes(const float* floats, u8* bytes)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = unitToByte(floats[i]);
}

// Both types are four floats in 16 bytes, which lets convert copy one as the other unchanged.
bool isFourFloats(E_SHADER_PARAMETER_VALUE_TYPE t)
{
    return t == ESPVT_FLOAT4 || t == ESPVT_COLORF;
}

bool isFourFloatsOrColor(E_SHADER_PARAMETER_VALUE_TYPE t)
{
    return isFourFloats(t) || t == ESPVT_COLOR;
}

// Shared by both directions: from (type a, bytes in) to (type b, bytes out).
bool convert(E_SHADER_PARAMETER_VALUE_TYPE a, const void* in, E_SHADER_PARAMETER_VALUE_TYPE b,
             void* out)
{
    // Checked before anything else because the type indexes the size table below.
    if (a >= ESPVT_COUNT || b >= ESPVT_COUNT)
        return false;
    // The length is that of the source type, which equals the target's in both cases handled here.
    if (a == b || (isFourFloats(a) && isFourFloats(b))) {
        std::memcpy(out, in, Inspection::ValueTypeSize[a]);
        return true;
    }
    if (a == ESPVT_FLOAT && b == ESPVT_INT) {
        float f;
        std::memcpy(&f, in, 4);
        const s32 i = floatToInt(f);
        std::memcpy(out, &i, 4);
        return true;
    }
    if (a == ESPVT_INT && b == ESPVT_FLOAT) {
        s32 i;
        std::memcpy(&i, in, 4);
        const float f = float(i);
        std::memcpy(out, &f, 4);
        return true;
    }
    if (a == ESPVT_COLOR && isFourFloats(b)) {
        float floats[4];
        bytesToFloats(static_cast<const u8*>(in), floats);
        std::memcpy(out, floats, 16);
        return true;
    }
    if (isFourFloats(a) && b == ESPVT_COLOR) {
        float floats[4];
        std::memcpy(floats, in, 16);
        floatsToBytes(floats, static_cast<u8*>(out));
        return true;
    }
    // Pairs such as int4 and float4 end here, whatever the conversion table says about them. The
    // output is left unwritten.
    return false;
}

} // namespace

// The pool hands out raw memory, so the matrix is built in place; release it with freePoolMatrix,
// not with delete.
core::matrix4* allocPoolMatrix(const core::matrix4& m)
{
    void* block = memory::Matrix4Pool.malloc();
    return new (block) core::matrix4(m);
}

// Null is accepted, so callers can pass the content of an empty slot. The slot itself is not
// cleared here.
void freePoolMatrix(core::matrix4* m)
{
    if (!m)
        return;
    // The pool knows nothing of the object in the block, so the destructor has to run by hand
    // before the block goes back.
    m->~CMatrix4();
    memory::Matrix4Pool.free(m);
}

bool convertToStored(E_SHADER_PARAMETER_VALUE_TYPE p, E_SHADER_PARAMETER_VALUE_TYPE c,
                     const void* value, u8* stored)
{
    if (p >= ESPVT_COUNT || c >= ESPVT_COUNT)
        return false;
    // Row p of the table holds one bit per caller type c. Equal types skip the lookup.
    if (p != c && !(Inspection::Convertions[p] & (1u << c)))
        return false;
    // Parameters other than int, float and the four-component float and colour types take a value
    // of their own type alone.
    if (!isFourFloatsOrColor(p) && p != ESPVT_INT && p != ESPVT_FLOAT && p != c)
        return false;
    return convert(c, value, p, stored);
}

bool convertFromStored(E_SHADER_PARAMETER_VALUE_TYPE p, E_SHADER_PARAMETER_VALUE_TYPE c,
                       const u8* stored, void* value)
{
    if (p >= ESPVT_COUNT || c >= ESPVT_COUNT)
        return false;
    // The row is still picked by the parameter type although the data now runs the other way, so
    // one row governs both writes and reads.
    if (p != c && !(Inspection::Convertions[p] & (1u << c)))
        return false;
    return convert(p, stored, c, value);
}

bool storedValueDiffers(E_SHADER_PARAMETER_VALUE_TYPE p, const u8* oldForm, const u8* newForm)
{
    switch (p) {
    case ESPVT_FLOAT:
    case ESPVT_FLOAT2:
    case ESPVT_FLOAT3:
    case ESPVT_FLOAT4:
    case ESPVT_FLOAT2X2:
    case ESPVT_FLOAT3X3: {
        const unsigned count = Inspection::ValueTypeArraySize[p];
        for (unsigned i = 0; i < count; ++i) {
            float a, b;
            std::memcpy(&a, oldForm + 4 * i, 4);
            std::memcpy(&b, newForm + 4 * i, 4);
            // By this test -0.0 over 0.0 is no change, while NaN counts as a change even over the
            // same NaN.
            if (!(a == b))
                return true;
        }
        return false;
    }
    case ESPVT_COLORF:
        for (unsigned i = 0; i < 4; ++i) {
            float a, b;
            std::memcpy(&a, oldForm + 4 * i, 4);
            std::memcpy(&b, newForm + 4 * i, 4);
            // With 0.5 stored, 0.5000005 counts as equal and 0.50001 as different. NaN fails the
            // range test and so differs.
            if (!(b >= a - Tolerance && b <= a + Tolerance))
                return true;
        }
        return false;
    default:
        // An unknown type counts as different, and that test comes first so that the size table is
        // not read out of range.
        return p >= ESPVT_COUNT || std::memcmp(oldForm, newForm, Inspection::ValueTypeSize[p]) != 0;
    }
}

void writeMatrixSlot(u8* slot, const core::matrix4& m)
{
    core::matrix4* stored = loadPointer<core::matrix4>(slot);
    // The flag decides, not the elements: a matrix equal to the identity but with its flag clear
    // is stored in a block.
    if (m.getIdentityFlag()) {
        if (stored) {
            freePoolMatrix(stored);
            storePointer<core::matrix4>(slot, nullptr);
        }
        return;
    }
    // A matrix already in the slot is overwritten in place, which keeps its pool block and its
    // address.
    if (stored)
        *stored = m;
    else
        storePointer(slot, allocPoolMatrix(m));
}

// The reference points into the slot's pool block or at the shared identity. Copy it if the slot
// may be rewritten or dropped meanwhile.
const core::matrix4& readMatrixSlot(const u8* slot)
{
    const core::matrix4* stored = loadPointer<core::matrix4>(slot);
    return stored ? *stored : core::IdentityMatrix;
}

void writeTextureSlot(u8* slot, ITexture* texture)
{
    // If the slot already holds this texture with its last count, dropping first would destroy it
    // before it is stored again.
    if (texture)
        texture->grab();
    ITexture* old = loadPointer<ITexture>(slot);
    storePointer(slot, texture);
    if (old)
        old->drop();
}

void writeLightSlot(u8* slot, CLight* light)
{
    if (light)
        intrusive_ptr_add_ref(light);
    CLight* old = loadPointer<CLight>(slot);
    storePointer(slot, light);
    if (old)
        intrusive_ptr_release(old);
}

// Reads def.ArraySize pointers, each stride bytes after the last; stride is used as given, so 0
// would read the first one repeatedly.
void setArrayParameter(const SShaderParameterDef& def, u8* firstSlot,
                       const intrusive_ptr<ITexture>* values, int stride)
{
    const u8* source = reinterpret_cast<const u8*>(values);
    const unsigned size = Inspection::ValueTypeSize[def.ValueType];
    for (u32 i = 0; i < def.ArraySize; ++i, source += stride) {
        ITexture* t = reinterpret_cast<const intrusive_ptr<ITexture>*>(source)->get();
        // Relies on the sampler value types following ESPVT_SAMPLER2D in the order of the texture
        // types. A null texture skips the check and empties the slot.
        if (t && ESPVT_SAMPLER2D + unsigned(t->getType()) != def.ValueType) {
            os::Printer::logf(ELL_ERROR,
                              "Material Parameter Error: trying to set parameter %s of type %s "
                              "from type %s",
                              def.Name.c_str() ? def.Name.c_str() : "",
                              getValueTypeName(def.ValueType),
                              getValueTypeName(ESPVT_SAMPLER2D + unsigned(t->getType())));
            continue;
        }
        writeTextureSlot(firstSlot + i * size, t);
    }
}

// Slots end up empty, so a second call on the same parameter releases nothing twice.
void dropParameter(const SShaderParameterDef& def, u8* block)
{
    const bool matrix = def.ValueType == ESPVT_FLOAT4X4;
    const bool texture = isSamplerValueType(def.ValueType);
    const bool light = def.ValueType == ESPVT_LIGHT;
    if (!matrix && !texture && !light)
        return;
    for (u32 i = 0; i < def.ArraySize; ++i) {
        u8* slot = elementAt(block, def, i);
        if (matrix)
            freePoolMatrix(loadPointer<core::matrix4>(slot));
        else if (texture)
            writeTextureSlot(slot, nullptr);
        else
            writeLightSlot(slot, nullptr);
        // Needed for matrices, since freePoolMatrix leaves the old pointer in the slot.
        storePointer<void>(slot, nullptr);
    }
}

// Must run exactly once per copy. A second run would take extra texture and light counts and lose
// the matrix blocks made by the first.
void grabParameter(const SShaderParameterDef& def, u8* block)
{
    for (u32 i = 0; i < def.ArraySize; ++i) {
        u8* slot = elementAt(block, def, i);
        if (def.ValueType == ESPVT_FLOAT4X4) {
            // A matrix has one owning slot and no count, so the copy needs its own block; sharing
            // would free it twice.
            const core::matrix4* shared = loadPointer<core::matrix4>(slot);
            if (shared)
                storePointer(slot, allocPoolMatrix(*shared));
        } else if (isSamplerValueType(def.ValueType)) {
            if (ITexture* t = loadPointer<ITexture>(slot))
                t->grab();
        } else if (def.ValueType == ESPVT_LIGHT) {
            if (CLight* l = loadPointer<CLight>(slot))
                intrusive_ptr_add_ref(l);
        } else {
            return;
        }
    }
}

// Pointer slots must already hold null or an owned pointer, because the old content is released.
// Elements after the first stay as they are.
void initParameterToIdentity(const SShaderParameterDef& def, u8* block)
{
    if (def.ArraySize == 0 || def.ValueType >= ESPVT_COUNT)
        return;
    u8* slot = elementAt(block, def, 0);
    const float one = 1.0f;
    switch (def.ValueType) {
    case ESPVT_FLOAT2X2:
    case ESPVT_FLOAT3X3:
        return;
    case ESPVT_FLOAT4:
    case ESPVT_COLORF:
        for (int i = 0; i < 4; ++i)
            std::memcpy(slot + 4 * i, &one, 4);
        return;
    case ESPVT_COLOR:
        // Four bytes of 255, the colour form of the four 1.0 floats above.
        std::memset(slot, 0xFF, 4);
        return;
    case ESPVT_FLOAT4X4:
        // An empty slot reads as the identity, so no block is needed to hold one.
        freePoolMatrix(loadPointer<core::matrix4>(slot));
        storePointer<void>(slot, nullptr);
        return;
    case ESPVT_LIGHT:
        writeLightSlot(slot, nullptr);
        return;
    default:
        if (isSamplerValueType(def.ValueType)) {
            writeTextureSlot(slot, nullptr);
            return;
        }
        std::memset(slot, 0, Inspection::ValueTypeSize[def.ValueType]); // zero bits are 0.0
        return;
    }
}

namespace {

// Values past the end of the name list give a fixed text instead of an out-of-range read.
const char* enumName(const char* const* names, unsigned count, unsigned value)
{
    return value < count ? names[value] : "unknown";
}

// A value of a kind read with an element reader, by value type.
template <class V>
void storeRead(u8* slot, const V& v)
{
    // The reader's return type sets how many bytes are written, so it must be as wide as the slot.
    std::memcpy(slot, &v, sizeof(V));
}

} // namespace

// Each parameter becomes a group of three header entries followed by its elements;
// deserializeParameter counts on exactly three.
void serializeParameter(const SShaderParameterDef& def, const u8* block, io::IAttributes* out)
{
    const char* name = def.Name.c_str() ? def.Name.c_str() : "";
    out->push(name);
    out->addEnum("Type",
                 enumName(getStringsInternal(static_cast<E_SHADER_PARAMETER_TYPE*>(nullptr)),
                          ESPT_COUNT, def.Type),
                 getStringsInternal(static_cast<E_SHADER_PARAMETER_TYPE*>(nullptr)), true);
    out->addEnum("Value Type", getValueTypeName(def.ValueType),
                 getStringsInternal(static_cast<E_SHADER_PARAMETER_VALUE_TYPE*>(nullptr)), true);
    out->addInt("Array Size", s32(def.ArraySize), true);
    char element[24];
    for (u32 i = 0; i < def.ArraySize; ++i) {
        // A single element is named "value"; an array of two gets "[0]" and "[1]".
        if (def.ArraySize == 1)
            std::snprintf(element, sizeof(element), "value");
        else
            std::snprintf(element, sizeof(element), "[%u]", i);
        const u8* slot = elementAt(block, def, i);
        switch (def.ValueType) {
        case ESPVT_INT: { s32 v; std::memcpy(&v, slot, 4); out->addInt(element, v, false); break; }
        case ESPVT_INT2: { core::vector2di v; std::memcpy(&v, slot, 8); out->addVector2di(element, v, false); break; }
        case ESPVT_INT3: { core::vector3di v; std::memcpy(&v, slot, 12); out->addVector3di(element, v, false); break; }
        case ESPVT_INT4: { core::vector4di v; std::memcpy(&v, slot, 16); out->addVector4di(element, v, false); break; }
        case ESPVT_FLOAT: { f32 v; std::memcpy(&v, slot, 4); out->addFloat(element, v, false); break; }
        case ESPVT_FLOAT2: { core::vector2df v; std::memcpy(&v, slot, 8); out->addVector2d(element, v, false); break; }
        case ESPVT_FLOAT3: { core::vector3df v; std::memcpy(&v, slot, 12); out->addVector3d(element, v, false); break; }
        case ESPVT_FLOAT4: { core::vector4df v; std::memcpy(&v, slot, 16); out->addVector4d(element, v, false); break; }
        case ESPVT_FLOAT4X4: out->addMatrix(element, readMatrixSlot(slot), false); break;
        case ESPVT_SAMPLER2D:
        case ESPVT_SAMPLER3D:
        case ESPVT_SAMPLERCUBE:
        case ESPVT_SAMPLERRECT: {
            // The temporary holds its own count for the call and gives it back after, leaving the
            // slot's count as it was.
            intrusive_ptr<ITexture> t(loadPointer<ITexture>(slot));
            out->addTexture(element, t, false);
            break;
        }
        case ESPVT_COLOR: { SColor v; std::memcpy(&v, slot, 4); out->addColor(element, v, false); break; }
        case ESPVT_COLORF: { SColorf v; std::memcpy(&v, slot, 16); out->addColorf(element, v, false); break; }
        case ESPVT_LIGHT: {
            intrusive_ptr<CLight> l(loadPointer<CLight>(slot));
            out->addLight(element, l, false);
            break;
        }
        default: break; // ubyte, float2x2, float3x3: nothing
        }
    }
    out->pop();
}

namespace {

// Within 0.000001 of the identity in every element.
bool isNearIdentity(const core::matrix4& m)
{
    for (int i = 0; i < 16; ++i) {
        // Indices 0, 5, 10 and 15 are the diagonal of the 4x4 matrix.
        const float expected = (i % 5 == 0) ? 1.0f : 0.0f;
        const float v = m.pointer()[i];
        if (!(v >= expected - Tolerance && v <= expected + Tolerance))
            return false;
    }
    return true;
}

} // namespace

// The number and type of the elements come from the definition; the header entries in the group
// are skipped, not compared.
void deserializeParameter(const SShaderParameterDef& def, u8* block, io::IAttributes* in)
{
    const char* name = def.Name.c_str() ? def.Name.c_str() : "";
    in->push(name);
    for (u32 i = 0; i < def.ArraySize; ++i) {
        // Positions 0 to 2 are the type, value type and array size, so element 0 is at 3 and
        // element 2 at 5.
        const s32 position = s32(3 + i);
        u8* slot = elementAt(block, def, i);
        switch (def.ValueType) {
        case ESPVT_INT: storeRead(slot, in->getInt(position)); break;
        case ESPVT_INT2: storeRead(slot, in->getVector2di(position)); break;
        case ESPVT_INT3: storeRead(slot, in->getVector3di(position)); break;
        case ESPVT_INT4: storeRead(slot, in->getVector4di(position)); break;
        case ESPVT_FLOAT: storeRead(slot, in->getFloat(position)); break;
        case ESPVT_FLOAT2: storeRead(slot, in->getVector2d(position)); break;
        case ESPVT_FLOAT3: storeRead(slot, in->getVector3d(position)); break;
        case ESPVT_FLOAT4: storeRead(slot, in->getVector4d(position)); break;
        case ESPVT_FLOAT4X4: {
            // A loaded matrix may have lost its flag or picked up rounding errors. Setting the
            // flag makes writeMatrixSlot leave the slot empty.
            core::matrix4 m = in->getMatrix(position);
            if (m.getIdentityFlag() || isNearIdentity(m))
                m.setIdentityFlag(true);
            // The stored matrix goes back to the pool; a non-identity one gets a new block.
            freePoolMatrix(loadPointer<core::matrix4>(slot));
            storePointer<void>(slot, nullptr);
            writeMatrixSlot(slot, m);
            break;
        }
        case ESPVT_SAMPLER2D:
        case ESPVT_SAMPLER3D:
        case ESPVT_SAMPLERCUBE:
        // A temporary pointer from the reader lives until the end of the statement, so the slot
        // has its own count before that one goes.
        case ESPVT_SAMPLERRECT: writeTextureSlot(slot, in->getTexture(position).get()); break;
        case ESPVT_COLOR: storeRead(slot, in->getColor(position)); break;
        case ESPVT_COLORF: storeRead(slot, in->getColorf(position)); break;
        case ESPVT_LIGHT: writeLightSlot(slot, in->getLight(position).get()); break;
        default: break;
        }
    }
    in->pop();
}

} // namespace materialparameters
} // namespace detail
} // namespace video
} // namespace vantry
