// IMeshSceneNode: the interface of every node that draws a mesh (the plain mesh node, the
// model-file mesh nodes, the batch node). Mesh nodes alone carry the shadow-caster flag.
#pragma once

#include "engine/scene/IMesh.h"
#include "engine/scene/ISceneNode.h"

namespace vantry {
namespace scene {

class IMesh;

class IMeshSceneNode : public ISceneNode
{
public:
    using ISceneNode::ISceneNode;

    virtual void setMesh(const intrusive_ptr<IMesh>& mesh) = 0;
    virtual intrusive_ptr<IMesh> getMesh() = 0;
    // Marks this node (flag 0x800) and every mesh node below it.
    void setNodeHierarchyAsShadowCaster(bool caster) override;
};

} // namespace scene
} // namespace vantry
