/*
 * Moves a body by its velocity and forces, turns it by its torque, and keeps its collision box in
 * step. SetPhysicsTimeFactor must run before UpdatePhysics, since a zero step moves nothing.
 * Position and rotation each have one setter that also updates the box and marks it dirty, and
 * PhysicSetup uses both to start a body afresh.
 */
#include "game/player/PhysicObject.h"

#include "game/app/CMemoryStream.h"
#include "game/player/CCollisionManagerCar.h"

#include <cmath>

using vantry::core::vector3df;

namespace {

float WrapAngle(float a)
{
    // NaN or infinite angles would loop forever: they become 0.
    if (!std::isfinite(a))
        return 0.0f;
    // Far-out angles (bad data) would take many steps, or none at all once 2*pi is below the
    // float's spacing: they are reduced first. Ordinary angles take the exact steps.
    if (std::fabs(a) >= 64.0f * PhysicObject::TWO_PI)
        a = std::fmod(a, PhysicObject::TWO_PI);
    while (a >= PhysicObject::TWO_PI)
        a -= PhysicObject::TWO_PI;
    // Also lifts what fmod leaves negative: -500 becomes about -3.63 there and about 2.65 here.
    while (a < 0.0f)
        a += PhysicObject::TWO_PI;
    return a;
}

// Scaling alone would only creep towards zero, so a component smaller than the floor is cleared.
// Each axis is tested by itself.
void FadeComponents(vector3df& v, float factor, float floor)
{
    v *= factor;
    if (std::fabs(v.X) < floor)
        v.X = 0.0f;
    if (std::fabs(v.Y) < floor)
        v.Y = 0.0f;
    if (std::fabs(v.Z) < floor)
        v.Z = 0.0f;
}

} // namespace

PhysicObject::PhysicObject()
{
    m_rotationMatrix.makeIdentity();
}

void PhysicObject::SetPhysicsTimeFactor(int ms)
{
    m_timeStep = static_cast<float>(ms) / 1000.0f;
    m_timeFactor = m_timeStep * 30.30303f;
}

void PhysicObject::UpdatePhysics()
{
    m_collisionBody.m_flags |= CCollidable::DIRTY_MOVED;
    const float t = m_timeStep;
    // Forces act as extra velocities, with no mass and no build-up in m_velocity: velocity 100 and
    // force 20 along one axis move 3.96 units in 0.033 s.
    const vector3df next = m_physicPosition + m_velocity * t + m_force * t + m_stepForce * t;
    m_physicPosition = next;
    // Must come before the box's position is overwritten, or the displacement would be zero.
    m_collisionBody.m_displacement = next - m_collisionBody.m_position;
    m_collisionBody.m_position = next;
    SetPhysicRotation(m_rotation + m_torque * m_timeFactor);
    FadeComponents(m_torque, 1.0f - 0.5f * t, 0.05729578f);
    // The step force counts for this step alone and has to be set again before the next.
    m_stepForce.set(0.0f, 0.0f, 0.0f);
    FadeComponents(m_force, 1.0f - 0.4f * t, 0.01f);
}

void PhysicObject::UpdateGroundPosition(bool first, bool second)
{
    if (CCollisionManagerCar::s_pInstance != nullptr)
        CCollisionManagerCar::s_pInstance->TestFloorWithContactPoints(m_collisionBody, true, first, second);
}

// The displacement spans the whole jump from the box's old position, so a placement looks like a
// move.
void PhysicObject::SetPhysicPosition(const vector3df& p)
{
    m_physicPosition = p;
    m_collisionBody.m_displacement = p - m_collisionBody.m_position;
    m_collisionBody.m_position = p;
    m_collisionBody.m_flags |= CCollidable::DIRTY_MOVED;
}

// Use this instead of writing m_rotation, or the box and the matrix that GetLocalVec reads keep
// the old angles.
void PhysicObject::SetPhysicRotation(const vector3df& r)
{
    m_rotation.set(WrapAngle(r.X), WrapAngle(r.Y), WrapAngle(r.Z));
    m_collisionBody.m_rotation = m_rotation;
    m_collisionBody.m_flags |= CCollidable::DIRTY_ROTATED;
    m_rotationMatrix.setRotationRadians(vector3df(m_rotation.X, m_rotation.Y, 0.0f));
}

// Reads only the matrix's rotation part, so the result is a direction and the body's position is
// not added.
vector3df PhysicObject::GetLocalVec(const vector3df& v) const
{
    const vantry::core::matrix4& m = m_rotationMatrix;
    return vector3df(v.X * m[0] + v.Y * m[4] + v.Z * m[8], v.X * m[1] + v.Y * m[5] + v.Z * m[9],
                     v.X * m[2] + v.Y * m[6] + v.Z * m[10]);
}

vector3df PhysicObject::GetPredictedVelocity() const
{
    // The displacement of one step divided by the step.
    if (m_timeStep == 0.0f)
        return m_velocity + m_force + m_stepForce;
    const vector3df move = m_velocity * m_timeStep + m_force * m_timeStep + m_stepForce * m_timeStep;
    return move / m_timeStep;
}

void PhysicObject::ResetForce(bool lasting)
{
    if (lasting)
        m_force.set(0.0f, 0.0f, 0.0f);
    else
        m_stepForce.set(0.0f, 0.0f, 0.0f);
}

void PhysicObject::ResetTorque(bool reset)
{
    if (reset)
        m_torque.set(0.0f, 0.0f, 0.0f);
}

void PhysicObject::ResetPhysicValues()
{
    m_velocity.set(0.0f, 0.0f, 0.0f);
    m_force.set(0.0f, 0.0f, 0.0f);
    m_torque.set(0.0f, 0.0f, 0.0f);
    m_stepForce.set(0.0f, 0.0f, 0.0f);
}

void PhysicObject::PhysicSetup(const vector3df& position, const vector3df& rotation, bool b)
{
    PhysicObject::ResetPhysicValues();
    SetPhysicPosition(position);
    SetPhysicRotation(rotation);
    // Comes last because the floor test works on the box just placed and turned.
    UpdateGroundPosition(true, b);
}

// The position is not written, so whoever loads must place the body. SaveLoad reads the same
// order.
void PhysicObject::SaveSave(CMemoryStream* stream) const
{
    stream->Write(m_velocity);
    stream->Write(m_force);
    stream->Write(m_torque);
    stream->Write(m_stepForce);
    stream->Write(m_rotation);
}

void PhysicObject::SaveLoad(CMemoryStream* stream)
{
    // Read into locals first, so that a failed read leaves the live values alone.
    vector3df velocity, force, torque, stepForce, rotation;
    stream->Read(velocity);
    stream->Read(force);
    stream->Read(torque);
    stream->Read(stepForce);
    stream->Read(rotation);
    // A short block restores nothing of the body.
    if (stream->HasError())
        return;
    m_velocity = velocity;
    m_force = force;
    m_torque = torque;
    m_stepForce = stepForce;
    SetPhysicRotation(rotation);
}
