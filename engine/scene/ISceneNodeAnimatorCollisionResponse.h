// ISceneNodeAnimatorCollisionResponse: keeps its node from passing through a triangle world,
// with gravity.
#pragma once

#include "engine/core/vector3d.h"
#include "engine/scene/ISceneNodeAnimator.h"

namespace vantry {
namespace scene {

class ITriangleSelector;

class ISceneNodeAnimatorCollisionResponse : public ISceneNodeAnimator
{
public:
    virtual bool isFalling() const = 0;
    virtual void setEllipsoidRadius(const core::vector3df& radius) = 0;
    virtual core::vector3df getEllipsoidRadius() const = 0;
    // Pull per millisecond.
    virtual void setGravity(const core::vector3df& gravity) = 0;
    virtual core::vector3df getGravity() const = 0;
    virtual void setEllipsoidTranslation(const core::vector3df& translation) = 0;
    virtual core::vector3df getEllipsoidTranslation() const = 0;
    virtual void setWorld(ITriangleSelector* world) = 0;
    virtual ITriangleSelector* getWorld() const = 0;
    virtual void setSlidingSpeed(f32 speed) = 0;
    virtual f32 getSlidingSpeed() const = 0;
};

} // namespace scene
} // namespace vantry
