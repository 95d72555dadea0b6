// Sample geometry for the mesh road, shared by the tests, the fuzz seeds, the batch tool and
// the modelfile tool: quads with positions, normals and texture coordinates (separate sources
// or one interleaved block), a scene that instances them with materials, and a morph.
#pragma once

#include "tools/modelfile/lib/ModelFileWriter.h"

namespace ov {
namespace modelfile {

// A quad in the z = 0 plane from (x0, y0) to (x1, y1): 4 vertices (position, normal +z,
// texture coordinates), two triangles; box from the corners.
SGeometryDesc QuadGeometry(const std::string& id, float x0, float y0, float x1, float y1,
                           bool interleaved);

// "quads": node "left" (at x = -1) with geometry "quadA" (separate sources) and node "right"
// (at x = +1) with geometry "quadB" (interleaved); each instance binds material 0 ("matRed",
// of the effect "fxMesh" with techniques "solid" and "blend", the second with blending).
// With `externalEffect`, the material names the effect `externalEffect` of the file
// "DefaultEffects.bdae" instead (for drawing on the OpenGL ES 2.0 driver).
SModelDesc QuadScene(const std::string& externalEffect = std::string());

// A morph "morph" over the base "base" (a quad) and two targets (the quad moved up by 1 and
// by 2) with weights 0.25 and 0.5, method `method`, instanced by node "morpher".
SModelDesc MorphScene(uint32_t method);

// For drawing with "DefaultEffects.bdae" (effect `effect`, which reads positions and colours):
// node "left" (x -0.5) with a red quad of half-size 0.4; node "right" (x +0.5) with the morph
// "morph" (normalised, weight 0.5) of a green base whose buffer uses vertices 4 to 7 only
// (y -0.9 to -0.1) toward a target 0.8 higher: it draws at y -0.5 to 0.3.
SModelDesc ColouredScene(const std::string& effect);

} // namespace modelfile
} // namespace ov
