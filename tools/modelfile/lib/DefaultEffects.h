// DefaultEffects: the engine's built-in effects files and their GLSL sources. "DefaultEffects.bdae"
// holds one effect per built-in material type (named as the type), "ShadowVolume.bdae" the
// effect "ShadowVolume" with the five stencil techniques of shadow volumes. Both carry a null
// profile (render states only) and an OpenGL ES 2.0 profile whose passes name the shader files
// under "shaders/". The build writes them into the run folder's data; tests write them into
// their own folders.
#pragma once

#include "tools/modelfile/lib/ModelFileWriter.h"

#include <string>
#include <utility>
#include <vector>

namespace ov {
namespace modelfile {

// The 17 built-in type names in value order.
const std::vector<std::string>& BuiltInTypeNames();

SModelDesc DefaultEffectsModel();
SModelDesc ShadowVolumeModel();

// (file name relative to the data folder, GLSL text) of every shader the two files name.
const std::vector<std::pair<std::string, std::string>>& BuiltInShaderSources();

// Writes "DefaultEffects.bdae", "ShadowVolume.bdae" and the shaders into `folder` (which must
// exist; "shaders/" is made). False with the reason in `error` when a write fails.
bool WriteBuiltInEffects(const std::string& folder, std::string& error);

// Makes the folder when it does not exist; false when it cannot be made or is a file.
bool MakeFolder(const std::string& path);

} // namespace modelfile
} // namespace ov
