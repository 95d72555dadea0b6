/*
 * Defines the parallel tables that describe each value type and looks up a type's name. The
 * position in a table is the enumerator's value: index 7 is float, 3 components and 12 bytes. A
 * new value type therefore needs an entry at the same position in all four tables.
 */
#include "engine/video/ShaderParameterValueTypes.h"

namespace vantry {
namespace video {
namespace detail {

namespace {

const u8 ReferenceSize = sizeof(void*);

} // namespace

const E_SHADER_PARAMETER_VALUE_TYPE SShaderParameterTypeInspection::ValueTypeBaseType[] = {
    ESPVT_UBYTE,     ESPVT_INT,       ESPVT_INT,         ESPVT_INT,         ESPVT_INT,
    ESPVT_FLOAT,     ESPVT_FLOAT,     ESPVT_FLOAT,       ESPVT_FLOAT,       ESPVT_FLOAT,
    ESPVT_FLOAT,     ESPVT_FLOAT,     ESPVT_SAMPLER2D,   ESPVT_SAMPLER3D,   ESPVT_SAMPLERCUBE,
    ESPVT_SAMPLERRECT, ESPVT_UBYTE,   ESPVT_FLOAT,       ESPVT_LIGHT};

const u8 SShaderParameterTypeInspection::ValueTypeArraySize[] = {
    1, 1, 2, 3, 4, 1, 2, 3, 4, 4, 9, 16, 1, 1, 1, 1, 4, 4, 1};

// Each entry includes its own bit. 0x22 at positions 1 and 5 sets bits 1 and 5, so single ints and
// floats convert both ways.
const u32 SShaderParameterTypeInspection::Convertions[] = {
    0x1,     0x22,   0x4,    0x8,    0x10,   0x22,   0x40,   0x80,    0x30100, 0x200,
    0x400,   0x800,  0x1000, 0x2000, 0x4000, 0x8000, 0x30100, 0x30100, 0x40000};

const u8 SShaderParameterTypeInspection::ValueTypeSize[] = {
    1,  4,  8,  12, 16, 4,  8,  12, 16, 16, 36, ReferenceSize,
    ReferenceSize, ReferenceSize, ReferenceSize, ReferenceSize, 4, 16, ReferenceSize};

static_assert(sizeof(SShaderParameterTypeInspection::ValueTypeArraySize) == ESPVT_COUNT,
              "one component count per value type");
static_assert(sizeof(SShaderParameterTypeInspection::ValueTypeSize) == ESPVT_COUNT,
              "one element size per value type");
static_assert(sizeof(SShaderParameterTypeInspection::Convertions) / sizeof(u32) == ESPVT_COUNT,
              "one conversion mask per value type");

// The range check keeps the index inside the name table.
const char* getValueTypeName(unsigned valueType)
{
    if (valueType >= ESPVT_COUNT)
        return "unknown";
    return getStringsInternal(static_cast<E_SHADER_PARAMETER_VALUE_TYPE*>(nullptr))[valueType];
}

} // namespace detail
} // namespace video
} // namespace vantry
