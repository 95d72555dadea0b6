// CSceneNode: the scene node of one node record of a model file's visual scene: a transform node
// with no geometry of its own whose name, ids, initial transform and user property come from the
// record. Base of the root of an instantiated scene (no record) and of the billboard node. It
// restores its record's transform on demand and computes boxes over the model meshes below it.
// Counted from 1 (a scene node). The database copy keeps the record valid. Main thread only.
#pragma once

#include "engine/collada/ColladaNodeTypes.h"
#include "engine/collada/IColladaObject.h"
#include "engine/scene/CEmptySceneNode.h"

namespace vantry {
namespace collada {

class CSceneNode : public scene::CEmptySceneNode, public IObject
{
public:
    // A null record leaves the identity transform and an empty name.
    CSceneNode(const CColladaDatabase& db, const SNode* node);
    ~CSceneNode() override;

    const char* getUID() const override;
    const char* getScopeID() const override;
    const void* getUserProperty() const override;
    const char* getUserPropertyStr() const override;
    scene::E_SCENE_NODE_TYPE getType() const override { return ESNT_DAE_NODE; }
    // Sets position, rotation and scale from the record again (through the virtual setters);
    // recursive: every child's resetTransform(true) too, whatever its class.
    void resetTransform(bool recursive) override;

    // The node's own box from the model meshes below it (mesh-like children and, depth first,
    // model-node children), in this node's space; unchanged when nothing contributes.
    virtual void computeBoundingBox();
    // The union of the world boxes of the model meshes below; false (out untouched) when none.
    bool computeBoundingBox(core::aabbox3df& out) const;

    const SNode* getNodeRecord() const { return Node; }

protected:
    const SNode* Node = nullptr;
};

// Whether a node type is that of a node drawing a model mesh (mesh, skinned, modular skinned).
bool isColladaMeshNodeType(scene::E_SCENE_NODE_TYPE type);

} // namespace collada
} // namespace vantry
