// What the nodes that draw a mesh with the mesh's own materials share: filing the node in the
// solid, transparent and shadow-caster passes, and drawing one buffer with the mesh's
// material i and its attribute map.
#pragma once

#include "engine/scene/ISceneNode.h"

namespace vantry {
namespace video {
class CMaterial;
class IVideoDriver;
} // namespace video
namespace scene {

class CMeshBuffer;
class CSceneManager;
class IMesh;

// A buffer without a material counts as solid, as the scene manager counts a null material.
bool blendsInPass(const intrusive_ptr<video::CMaterial>& material);

// Files node in pass 4 when a material of mesh is solid, 8 when one blends, 7 when caster.
void registerMeshPasses(CSceneManager& manager, ISceneNode* node, const IMesh& mesh, bool caster);

// Draws buffer with material i of materials (and its attribute map for the current technique).
void drawWithMeshMaterial(video::IVideoDriver& driver, const IMesh& materials, u32 i,
                          const intrusive_ptr<video::CMaterial>& material, CMeshBuffer& buffer);

} // namespace scene
} // namespace vantry
