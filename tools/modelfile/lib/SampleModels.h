// Sample model descriptions shared by the tests, the fuzz seeds, the benchmark and the tool.
#pragma once

#include "tools/modelfile/lib/ModelFileWriter.h"

namespace ov {
namespace modelfile {

// A controller instance (type 2) of the skin `reference` ("#id") drawn with the material
// `materialReference` ("#id") at index 0: how a node shows a skinned mesh.
SMeshInstanceDesc SkinInstance(const std::string& reference, const std::string& materialReference);
// Appends to `matrices` the inverse bind matrix of a joint whose bind pose is a translation
// to (x, y, z) alone (column-major, 16 floats): a translation by (-x, -y, -z).
void AppendTranslationInverseBind(std::vector<float>& matrices, float x, float y, float z);

// A skeleton of three joints (hip, knee, foot) with a walk clip of 0..3000 ms whose rotation
// and position keys lie in three streamed segments of 1000 ms each (s16 quantised positions,
// float rotations), events "step" at 500 and 2000 ms, and the clips "walk" and "half".
SModelDesc WalkingSkeleton();

// The walking skeleton with a skin: the controller "legSkin" over the mesh "#leg" with the
// joints hip, knee and foot (bind pose: the skeleton's own, so the inverse bind matrices move
// by (0, -2, 0), (0, -1, 0) and 0) and four weighted influences for each of the vertices of
// CharacterBindPositions.
SModelDesc WalkingCharacter();
// The bind-pose positions of the character's vertices (3 floats each): a strip of the leg.
std::vector<float> CharacterBindPositions();

// The walking character with its leg written as a geometry and drawn: the geometry "leg" (the
// bind positions, normals (0, 0, 1), the strip as a triangle list), the material "legMaterial"
// of the effect "Skinning" of "SkinningEffects.bdae", and the node "body" (beside the skeleton)
// holding a controller instance of "legSkin" with that material.
SModelDesc SkinnedCharacter();
// `character` (SkinnedCharacter or a copy of it) with the leg's geometry written `factor` times
// larger and a bind-shape matrix that scales it back by 1 / factor: the same pose, through
// skinning matrices that carry a scale.
SModelDesc WithScaledBindShape(SModelDesc character, float factor);

// The skinned character dressed from parts: the node "body" holds a modular skin of the
// categories "legs" (modules "#legSkin", the default, and "#wideSkin", a leg twice as wide)
// and "shoes" (the module "#shoeSkin", the default: four vertices around the foot on the foot
// joint alone), one extra part slot, rendering layer 3; every module binds "legMaterial".
SModelDesc ModularCharacter();

// A model of about `bytes` bytes: `animations` node animations with millisecond keys in one
// in-image segment (for load-time measurements).
SModelDesc LargeModel(uint32_t bytes);

} // namespace modelfile
} // namespace ov
