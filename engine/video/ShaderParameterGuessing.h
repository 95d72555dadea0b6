// Turns the free names that shaders and effects give their parameters (WorldViewProjection,
// Light0Position, u_fogColor[0]) into the engine's vocabulary: a semantic, a sub-id (which
// light, fog, clip plane, bone-quaternion set or sampler) and, for light uniforms, the name of
// the material light parameter that feeds them; and orders definitions so that the ones the
// driver computes itself come first. Used by the driver's program linker and by the material
// renderer builder. Main thread only.
#pragma once

#include "engine/core/SSharedString.h"
#include "engine/video/EShaderParameterTypes.h"

namespace vantry {
namespace video {

// The semantic whose alias or lowercased display name equals the whole normalised name (digits
// and bracketed subscripts removed, A-Z lowercased); ESPT_UNKNOWN when none does.
E_SHADER_PARAMETER_TYPE guessShaderParameterType(const char* name);

// The decimal number (8-bit, wrapping) found after the first occurrence of key (lowercase) in
// the lowercased name; 255 when the key, or a digit after it, is missing.
unsigned char guessSubIdFromName(const char* name, const char* key);

// The sub-id of a parameter of that semantic: light and fog numbers, clip planes and samplers
// default to 0, bone-quaternion sets to 255, every other semantic has none (255).
unsigned char guessSubIdFromName(const char* name, E_SHADER_PARAMETER_TYPE type);

// "light" followed by the digits after the first "light" of the name, "light" when none
// follow, a null string when the name holds no "light".
core::SSharedString getLightParameterName(const char* name);

// Stable partition: the automatic parameters (semantics 33 to 61) first, then the others, each
// group in its previous order; returns the number of automatic parameters.
unsigned short sortParameters(SShaderParameterDef* definitions, unsigned short count);

namespace detail {

// Keys in the alias dictionary (built on first use).
unsigned getShaderParameterTypeDictionarySize();

// Registers the display-name bank's init step once; returns 0.
int registerNextTypeStringsBankInit();

} // namespace detail

} // namespace video
} // namespace vantry
