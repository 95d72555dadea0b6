// PhysicObject: the rigid-body state a car carries: position, Euler angles (radians, each kept
// in [0, 2*pi)), velocity, a lasting force and a torque that fade by themselves, a one-step
// force, and the two shapes through which the car collision manager sees it (the collidable
// box and the flat car body). UpdatePhysics integrates one step. Velocities and forces are in
// world units per second; the torque in radians per 33-ms frame, so a step is held both in
// seconds and in such frames. Vehicle frame (y up). Main thread only.
#pragma once

#include "engine/core/CMatrix4.h"
#include "engine/core/vector3d.h"
#include "game/player/CCollidable.h"
#include "game/player/CCollisionBodyCar.h"

class CMemoryStream;

class PhysicObject
{
public:
    PhysicObject();
    virtual ~PhysicObject() = default;

    // Time step = ms / 1000 s; time factor = that x 30.30303 (33-ms frames).
    virtual void SetPhysicsTimeFactor(int ms);
    // One integration step (velocity is never changed here: the car sets it).
    virtual void UpdatePhysics();
    // Fits the collidable to the floor through its probes (the car overrides it).
    virtual void UpdateGroundPosition(bool first, bool second);

    void SetPhysicPosition(const vantry::core::vector3df& p);
    // Wraps each angle into [0, 2*pi); the matrix ignores the z angle.
    void SetPhysicRotation(const vantry::core::vector3df& r);
    // A direction of the body's own frame turned into the world frame.
    vantry::core::vector3df GetLocalVec(const vantry::core::vector3df& v) const;
    vantry::core::vector3df GetPredictedVelocity() const;
    void ResetForce(bool lasting);
    void ResetTorque(bool reset);
    void ResetPhysicValues();
    void PhysicSetup(const vantry::core::vector3df& position, const vantry::core::vector3df& rotation, bool b);

    // Checkpoint: velocity, force, torque, step force, rotation (5 x 3 big-endian floats).
    void SaveSave(CMemoryStream* stream) const;
    void SaveLoad(CMemoryStream* stream);

    CCollidable m_collisionBody;
    CCollisionBodyCar m_carBody;
    vantry::core::vector3df m_physicPosition;
    vantry::core::matrix4 m_rotationMatrix;
    vantry::core::vector3df m_velocity;
    vantry::core::vector3df m_rotation;
    vantry::core::vector3df m_force;
    vantry::core::vector3df m_torque;
    vantry::core::vector3df m_stepForce;
    float m_timeStep = 0.0f;
    float m_timeFactor = 0.0f;

    static constexpr float TWO_PI = 6.2831855f;
};
