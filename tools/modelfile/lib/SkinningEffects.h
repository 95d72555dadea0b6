// SkinningEffects: "SkinningEffects.bdae", the effect "Skinning" whose techniques skin in the
// vertex shader or take skinned vertices from the processor: "texture" (the bone texture),
// "matrices" (30 bone matrices), "quaternions" (40 dual quaternions with their scales) and "software" (positions
// and normals as the processor skinned them). Every technique colours a surface by its normal,
// so that skinned pictures show the shape. A skinned mesh chooses its technique from the
// shaders, so a material of this effect is skinned as the technique it selects says. Written
// with its GLSL beside the built-in effects (WriteBuiltInEffects).
#pragma once

#include "tools/modelfile/lib/ModelFileWriter.h"

#include <string>
#include <utility>
#include <vector>

namespace ov {
namespace modelfile {

// Palette sizes of the shaders: what GLES2's 128 vertex uniform vectors leave room for (four
// vectors a matrix; three a dual quaternion: rotation, dual part and scale).
const uint32_t SkinningMatrixJoints = 30;
const uint32_t SkinningQuaternionJoints = 40;

SModelDesc SkinningEffectsModel();
// (file name relative to the data folder, GLSL text) of the skinning shaders.
const std::vector<std::pair<std::string, std::string>>& SkinningShaderSources();

} // namespace modelfile
} // namespace ov
