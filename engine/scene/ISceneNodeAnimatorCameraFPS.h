// ISceneNodeAnimatorCameraFPS: first-person camera control: the pointer turns the view, mapped
// keys move the camera. Speeds are in world units per millisecond.
#pragma once

#include "engine/core/SKeyMap.h"
#include "engine/scene/ISceneNodeAnimator.h"

namespace vantry {
namespace scene {

class ISceneNodeAnimatorCameraFPS : public ISceneNodeAnimator
{
public:
    virtual f32 getMoveSpeed() const = 0;
    virtual void setMoveSpeed(f32 speed) = 0;
    virtual f32 getRotateSpeed() const = 0;
    virtual void setRotateSpeed(f32 speed) = 0;
    virtual void setKeyMap(const SKeyMap* map, u32 count) = 0;
    virtual void setVerticalMovement(bool allow) = 0;
};

} // namespace scene
} // namespace vantry
