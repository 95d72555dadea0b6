// IShadowVolumeSceneNode: the stencil shadow-volume node's interface. The scene manager reads
// the shared shadow material and its zone-drawing technique to darken the shadowed area after
// the volumes are drawn; the shadow-volume node sets both when it builds its material.
#pragma once

#include "engine/scene/ISceneNode.h"
#include "engine/video/CMaterial.h"

namespace vantry {
namespace scene {

class IShadowVolumeSceneNode : public ISceneNode
{
public:
    using ISceneNode::ISceneNode;

    // Rebuilds the volumes from the current lights; owners call it once per drawn frame.
    virtual void updateShadowVolumes() {}

    // The material shared by all shadow volumes (null until one is built) and the index of its
    // "DrawShadowZone" technique.
    static intrusive_ptr<video::CMaterial> Material;
    static u8 TechniqueDraw;
};

} // namespace scene
} // namespace vantry
