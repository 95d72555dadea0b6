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
    // A new node, or null for a type this factory does not create. With a parent, the node is
    // added below it and the parent holds the only reference (the result is borrowed); without
    // one, the node is added nowhere and the caller receives the creation reference. (The scene
    // manager's addSceneNode by name puts its root in place of a null parent before it asks.)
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
