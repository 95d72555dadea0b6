// ISceneNodeAnimatorCameraOrbit: a camera orbiting its target, driven by three pointer buttons
// (turn, pan, zoom).
#pragma once

#include "engine/scene/ISceneNodeAnimator.h"

namespace vantry {
namespace scene {

class ISceneNodeAnimatorCameraOrbit : public ISceneNodeAnimator
{
public:
    virtual f32 getMoveSpeed() const = 0;
    virtual void setMoveSpeed(f32 speed) = 0;
    virtual f32 getRotateSpeed() const = 0;
    virtual void setRotateSpeed(f32 speed) = 0;
    virtual f32 getZoomSpeed() const = 0;
    virtual void setZoomSpeed(f32 speed) = 0;
};

} // namespace scene
} // namespace vantry
