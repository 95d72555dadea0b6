// ISceneNodeFactory: creates scene nodes by type code or type name. The scene manager keeps the
// registered factories and asks the newest first. Counted.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/scene/ESceneNodeTypes.h"

namespace vantry {
namespace scene {

class ISceneNode;

class ISceneNodeFactory : public IReferenceCounted
{
public:
    // A new node added below parent (the root when null), or null for an unknown type. The
    // parent holds the node; the caller receives no reference.
    virtual ISceneNode* addSceneNode(E_SCENE_NODE_TYPE type, ISceneNode* parent) = 0;
    virtual ISceneNode* addSceneNode(const char* typeName, ISceneNode* parent) = 0;
    virtual u32 getCreatableSceneNodeTypeCount() const = 0;
    virtual E_SCENE_NODE_TYPE getCreateableSceneNodeType(u32 index) const = 0;
    virtual const char* getCreateableSceneNodeTypeName(u32 index) const = 0;
    // The name of a type this factory creates, or null.
    virtual const char* getCreateableSceneNodeTypeName(E_SCENE_NODE_TYPE type) const = 0;
};

} // namespace scene
} // namespace vantry
