// IThrownObjectMotion: what a thrower (the alien boss, the alien commander) asks of the motion
// component (type 45) of an object it lifts by telekinesis and throws. The thrower starts each
// phase and drives the rise and the drag with AIUpdateObject every frame; the flight runs in
// the component's own update.
//
// The boss finds this interface on the object's type-45 component by dynamic_cast: an object
// whose motion component does not offer it is never chosen for a throw. Main thread only.
#pragma once

#include "engine/core/vector3d.h"

class CGameObject;

class IThrownObjectMotion
{
public:
    // The phases of the thrown object.
    enum : int { PHASE_IDLE = 0, PHASE_FLYING = 1, PHASE_RISING = 2, PHASE_DRAGGED = 3, PHASE_DESTROYED = 4 };

    virtual ~IThrownObjectMotion() = default;
    virtual int GetThrowPhase() const = 0;
    virtual void StartElevate(CGameObject* thrower) = 0;
    virtual bool IsElevated() const = 0;
    // How far the object rises, world units.
    virtual int GetElevateDist() const = 0;
    // Drags the object to `point` at `speed` units per second.
    virtual void StartDrag(const vantry::core::vector3df& point, float speed) = 0;
    virtual bool IsDragEnded() const = 0;
    // Throws the object at `target`.
    virtual void StartMotion(CGameObject* target) = 0;
    // The rise or the drag, dt in ms; nothing in the other phases.
    virtual void AIUpdateObject(int dt) = 0;
};
