/*
 * Keeps two tables of printable names, one for shader parameter semantics and one for parameter
 * value types, and hands them out through overloads of one function. A value of either enumeration
 * is the index of its name, and a null pointer ends each table, so a caller can walk it without
 * knowing its length. Nothing is written after start-up.
 */
#include "engine/video/EShaderParameterTypes.h"

namespace vantry {
namespace video {

namespace {

// The order must follow E_SHADER_PARAMETER_TYPE exactly: "Constant" answers to value 0, "Color" to
// 1, "Texture" to 2. A name added in the middle shifts the ones after it.
const char* const ShaderParameterTypeNames[] = {
    "Constant",
    "Color",
    "Texture",
    "Texture Matrix",
    "Texture Env Color",
    "Ambient Color",
    "Diffuse Color",
    "Specular Color",
    "Emsission Color",
    "Shininess",
    "Alpha Ref",
    "Bone Matrices",
    "Bone Texture",
    "Bone Texture Params",
    "Bone Quaternions",
    "Weight Mask",
    "ColorGen Constant Color",
    "Light",
    "Light Position",
    "Light Direction",
    "Light Attenuation",
    "Light Ambient Color",
    "Light Diffuse Color",
    "Light Specular Color",
    "Light Spot Exponent",
    "Light Spot Cutoff",
    "Light Cone Angles",
    "Scene Ambient Light",
    "Fog Density",
    "Fog Start End",
    "Fog Color",
    "Clip Plane",
    "Texture Bias",
    "Point Size",
    "Model Matrix",
    "View Matrix",
    "Projection Matrix",
    "Model View Matrix",
    "Model View Projection Matrix",
    "Model Matrix Inverse",
    "View Matrix Inverse",
    "View Projection Matrix Inverse",
    "Model View Inverse",
    "Model View Projection Inverse",
    "Model Matrix Inverse Transpose",
    "View Matrix Inverse Transpose",
    "View Projection Matrix Inverse Transpose",
    "Model View Matrix Inverse Transpose",
    "Model View Projection Inverse Transpose",
    "Model Matrix Transpose",
    "View Matrix Transpose",
    "Model View Matrix Transpose",
    "Model View Projection Matrix Transpose",
    "Projection Matrix Inverse",
    "Projection Matrix Transpose",
    "Projection Matrix Inverse Transpose",
    "Camera Near and Far",
    "Eye Position",
    "Viewport",
    "Viewport Dimensions",
    "Viewport Dimensions Inverse",
    "Time",
    nullptr};
// Compares lengths only; two swapped names still compile and would be reported for each other's
// value.
static_assert(sizeof(ShaderParameterTypeNames) / sizeof(*ShaderParameterTypeNames) ==
                  ESPT_COUNT + 1,
              "one name per semantic and the end mark");

// Same layout by E_SHADER_PARAMETER_VALUE_TYPE: "ubyte" is 0, "float" 5 and "float4x4" 11.
const char* const ShaderParameterValueTypeNames[] = {
    "ubyte",     "int",       "int2",        "int3",        "int4",  "float",  "float2",
    "float3",    "float4",    "float2x2",    "float3x3",    "float4x4", "sampler2D",
    "sampler3D", "samplerCUBE", "samplerRECT", "color",     "colorf", "light",  nullptr};
static_assert(sizeof(ShaderParameterValueTypeNames) / sizeof(*ShaderParameterValueTypeNames) ==
                  ESPVT_COUNT + 1,
              "one name per value type and the end mark");

} // namespace

// The pointer is unnamed and not read, so a null pointer of the right type is enough.
const char* const* getStringsInternal(E_SHADER_PARAMETER_TYPE*)
{
    return ShaderParameterTypeNames;
}

const char* const* getStringsInternal(E_SHADER_PARAMETER_VALUE_TYPE*)
{
    return ShaderParameterValueTypeNames;
}

} // namespace video
} // namespace vantry
