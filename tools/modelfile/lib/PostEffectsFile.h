// PostEffectsFile: the model file "PostEffect.bdae" of the game's full-screen effects and their
// GLSL sources. Eleven effects ("Null", "Photo", "Bloom", "BloomHD", "Filter", "Flash", "Lens",
// "DepthOfField", "RadialBlur", "ShockWave", "Gray"), each with one technique that draws a
// screen quad without depth test, depth writes, blending or culling, a sampler "texture0" (the
// rendered world), "Lens" also "texture1" (the normal map "sphere_normal.tga"), and the numeric
// parameters the game animates, each bound to the program uniform of the same name. A null
// profile (render states and parameters only) and an OpenGL ES 2.0 profile whose passes name
// the shaders "shaders/post_*". Written at build time next to the built-in effects; the
// tests and the render demo write it into their own folders.
#pragma once

#include "tools/modelfile/lib/ModelFileWriter.h"

#include <string>
#include <utility>
#include <vector>

namespace ov {
namespace modelfile {

extern const char* const PostEffectsFileName;   // "PostEffect.bdae"
extern const char* const SphereNormalFileName;  // "sphere_normal.tga"

SModelDesc PostEffectsModel();

// (file name relative to the data folder, GLSL text) of every shader the file names.
const std::vector<std::pair<std::string, std::string>>& PostEffectShaderSources();

// The lens's normal map: a 64 x 64 true-colour TGA of a half sphere's normals (x, y, z mapped
// from -1..1 to 0..255; flat (128, 128, 255) outside the sphere).
std::vector<uint8_t> SphereNormalTGA();

// Writes "PostEffect.bdae", its shaders and "sphere_normal.tga" into `folder` (which must
// exist; "shaders/" is made). False with the reason in `error` when a write fails.
bool WritePostEffects(const std::string& folder, std::string& error);

} // namespace modelfile
} // namespace ov
