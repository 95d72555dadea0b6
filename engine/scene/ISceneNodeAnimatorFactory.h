// ISceneNodeAnimatorFactory: creates animators by type or type name and attaches them to a
// node. The scene manager keeps the registered factories and asks them in registration order.
// Counted.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/scene/ESceneNodeTypes.h"

namespace vantry {
namespace scene {

class ISceneNode;
class ISceneNodeAnimator;

class ISceneNodeAnimatorFactory : public IReferenceCounted
{
public:
    // A new animator added to target (when not null), or null for an unknown type. The caller
    // receives the creation reference and releases it.
    virtual ISceneNodeAnimator* createSceneNodeAnimator(E_SCENE_NODE_ANIMATOR_TYPE type,
                                                        ISceneNode* target) = 0;
    virtual ISceneNodeAnimator* createSceneNodeAnimator(const char* typeName,
                                                        ISceneNode* target) = 0;
    virtual u32 getCreatableSceneNodeAnimatorTypeCount() const = 0;
    virtual E_SCENE_NODE_ANIMATOR_TYPE getCreateableSceneNodeAnimatorType(u32 index) const = 0;
    virtual const char* getCreateableSceneNodeAnimatorTypeName(u32 index) const = 0;
    virtual const char*
    getCreateableSceneNodeAnimatorTypeName(E_SCENE_NODE_ANIMATOR_TYPE type) const = 0;
};

} // namespace scene
} // namespace vantry
