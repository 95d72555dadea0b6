// SShaderParameterTypeInspection: the constant tables that every typed parameter operation
// consults, indexed by value type: the scalar type a value type is built of, its number of
// scalar components, the bytes one element takes in a parameter block, and the value types it
// converts with. Samplers, 4x4 matrices and lights are stored as references, so their element
// is one pointer wide on this host (the tablet's 4 bytes become sizeof(void*)); code that lays
// out or walks blocks uses ValueTypeSize and never a literal.
#pragma once

#include "engine/video/EShaderParameterTypes.h"

namespace vantry {
namespace video {
namespace detail {

struct SShaderParameterTypeInspection
{
    static const E_SHADER_PARAMETER_VALUE_TYPE ValueTypeBaseType[ESPVT_COUNT];
    static const u8 ValueTypeArraySize[ESPVT_COUNT];
    // Bit b of entry a: a value of type b may be written into or read out of a parameter of
    // type a (converting). Symmetric.
    static const u32 Convertions[ESPVT_COUNT];
    static const u8 ValueTypeSize[ESPVT_COUNT];
};

// The automatic semantics, 33 ("Point Size") to 61 ("Time"), which the driver computes itself.
inline bool isAutomaticShaderParameterType(unsigned type)
{
    return type >= ESPT_POINT_SIZE && type < ESPT_COUNT;
}

inline bool isSamplerValueType(unsigned valueType)
{
    return valueType >= ESPVT_SAMPLER2D && valueType <= ESPVT_SAMPLERRECT;
}

// Light (17) and its subtypes 18 to 26.
inline bool isLightShaderParameterType(unsigned type)
{
    return type >= ESPT_LIGHT && type <= ESPT_LIGHT_CONE_ANGLES;
}

// The name of a value type, "unknown" for one that has none.
const char* getValueTypeName(unsigned valueType);

} // namespace detail
} // namespace video
} // namespace vantry
