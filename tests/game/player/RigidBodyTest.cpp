// The rigid body a car carries: angle wrapping, the fading force and torque, the one-step
// force, and its 60-byte checkpoint.
#include "game/app/CMemoryStream.h"
#include "game/player/PhysicObject.h"

#include <gtest/gtest.h>

#include <cmath>

using vantry::core::vector3df;

namespace {

// Steps a PhysicObject with known angles, forces and torques and compares the results with numbers
// worked out by hand, then passes its state through a memory stream. SetPhysicsTimeFactor comes
// before UpdatePhysics, because it sets the length of the step. Several checks read the collision
// body too, since it holds a second copy of position and rotation that must follow the body's own.
struct SWrapCase
{
    float in;
    float stored;
};

const SWrapCase WrapCases[] = {
    {0.0f, 0.0f},
    {PhysicObject::TWO_PI, 0.0f},
    {-0.1f, PhysicObject::TWO_PI - 0.1f},
    {13.0f, 13.0f - PhysicObject::TWO_PI - PhysicObject::TWO_PI},
    {1.0f, 1.0f},
};

} // namespace

TEST(RigidBody, WrapsEveryAngleIntoOneTurn)
{
    for (const SWrapCase& c : WrapCases) {
        PhysicObject body;
        body.SetPhysicRotation(vector3df(c.in, c.in, c.in));
        EXPECT_FLOAT_EQ(c.stored, body.m_rotation.X) << c.in;
        EXPECT_FLOAT_EQ(c.stored, body.m_rotation.Y) << c.in;
        EXPECT_FLOAT_EQ(c.stored, body.m_collisionBody.m_rotation.Z) << c.in;
        EXPECT_TRUE(body.m_collisionBody.m_flags & CCollidable::DIRTY_ROTATED);
    }
}

TEST(RigidBody, AnglesFromBadDataNeverHang)
{
    PhysicObject body;
    // At 1e30 neighbouring floats lie far more than a turn apart, so subtracting TWO_PI changes
    // nothing and a loop of subtractions would never end. NaN and infinity are stored as 0.
    body.SetPhysicRotation(vector3df(1e30f, NAN, -INFINITY));
    EXPECT_GE(body.m_rotation.X, 0.0f);
    EXPECT_LT(body.m_rotation.X, PhysicObject::TWO_PI);
    EXPECT_EQ(0.0f, body.m_rotation.Y);
    EXPECT_EQ(0.0f, body.m_rotation.Z);
}

TEST(RigidBody, TheMatrixIgnoresTheZAngle)
{
    PhysicObject withZ, withoutZ;
    withZ.SetPhysicRotation(vector3df(0.3f, 1.1f, 2.0f));
    withoutZ.SetPhysicRotation(vector3df(0.3f, 1.1f, 0.0f));
    // Z is still kept and passed on to the collision body; it just takes no part in the matrix.
    EXPECT_FLOAT_EQ(2.0f, withZ.m_rotation.Z);
    EXPECT_FLOAT_EQ(2.0f, withZ.m_collisionBody.m_rotation.Z);
    const vector3df v(1.0f, 2.0f, 3.0f);
    const vector3df a = withZ.GetLocalVec(v), b = withoutZ.GetLocalVec(v);
    EXPECT_FLOAT_EQ(b.X, a.X);
    EXPECT_FLOAT_EQ(b.Y, a.Y);
    EXPECT_FLOAT_EQ(b.Z, a.Z);
    // A quarter turn about y takes forward (0, 0, 1) to (1, 0, 0).
    PhysicObject turned;
    turned.SetPhysicRotation(vector3df(0.0f, 1.5707964f, 0.0f));
    const vector3df f = turned.GetLocalVec(vector3df(0.0f, 0.0f, 1.0f));
    EXPECT_NEAR(1.0f, f.X, 1e-6f);
    EXPECT_NEAR(0.0f, f.Z, 1e-6f);
}

TEST(RigidBody, TorqueTurnsPerThirtyThreeMsFrameAndFades)
{
    PhysicObject body;
    body.SetPhysicsTimeFactor(33);
    EXPECT_NEAR(1.0f, body.m_timeFactor, 1e-6f);
    body.m_torque.set(0.0f, 0.1f, 0.05f);
    body.UpdatePhysics();
    // The torque turns the body before it fades: 0.1 x factor 1 = 0.1. The fade multiplies by
    // 0.9835, which leaves Z at about 0.049, under the cut-off.
    EXPECT_NEAR(0.1f, body.m_rotation.Y, 1e-6f);
    EXPECT_FLOAT_EQ(0.1f * (1.0f - 0.5f * 0.033f), body.m_torque.Y);
    EXPECT_EQ(0.0f, body.m_torque.Z);  // below 0.05729578 after the fade
}

TEST(RigidBody, StepForceActsOnceAndForceFades)
{
    PhysicObject body;
    body.SetPhysicsTimeFactor(1000);
    body.m_stepForce.set(10.0f, 0.0f, 0.0f);
    body.m_force.set(0.0f, 0.0f, 100.0f);
    body.m_velocity.set(0.0f, 0.009f, 0.0f);
    body.UpdatePhysics();
    EXPECT_FLOAT_EQ(10.0f, body.m_physicPosition.X);
    EXPECT_FLOAT_EQ(100.0f, body.m_physicPosition.Z);
    EXPECT_EQ(vector3df(), body.m_stepForce);
    // The force moves the body by its full 100 before it drops to 60, so the second step adds 60
    // and Z reaches 160.
    EXPECT_FLOAT_EQ(60.0f, body.m_force.Z);
    body.UpdatePhysics();
    EXPECT_FLOAT_EQ(10.0f, body.m_physicPosition.X);  // the step force is gone
    EXPECT_FLOAT_EQ(160.0f, body.m_physicPosition.Z); // the force keeps acting
    EXPECT_EQ(body.m_physicPosition, body.m_collisionBody.m_position);
    EXPECT_FLOAT_EQ(60.0f, body.m_collisionBody.m_displacement.Z);

    PhysicObject small;
    small.SetPhysicsTimeFactor(33);
    small.m_force.set(0.009f, 0.0f, 0.0f);
    small.UpdatePhysics();
    EXPECT_EQ(0.0f, small.m_force.X);
}

TEST(RigidBody, ResetsAndAZeroStep)
{
    PhysicObject body;
    body.m_torque.set(1.0f, 1.0f, 1.0f);
    body.ResetTorque(false);
    EXPECT_EQ(vector3df(1.0f, 1.0f, 1.0f), body.m_torque);
    body.ResetTorque(true);
    EXPECT_EQ(vector3df(), body.m_torque);

    body.SetPhysicPosition(vector3df(5.0f, 6.0f, 7.0f));
    body.m_velocity.set(100.0f, 100.0f, 100.0f);
    body.m_torque.set(1.0f, 1.0f, 1.0f);
    // With a step of 0 ms neither the velocity nor the torque may move the body, however large
    // they are.
    body.SetPhysicsTimeFactor(0);
    body.UpdatePhysics();
    EXPECT_EQ(vector3df(5.0f, 6.0f, 7.0f), body.m_physicPosition);
    EXPECT_EQ(vector3df(), body.m_rotation);
}

TEST(RigidBody, CheckpointIsSixtyBytesAndAShortBlockRestoresNothing)
{
    PhysicObject body;
    body.m_velocity.set(1, 2, 3);
    body.m_force.set(4, 5, 6);
    body.m_torque.set(0.1f, 0.2f, 0.3f);
    body.m_stepForce.set(7, 8, 9);
    body.SetPhysicRotation(vector3df(0.5f, 1.5f, 2.5f));
    CMemoryStream out(16);
    body.SaveSave(&out);
    // Five vectors of three 4-byte floats: velocity, force, torque, step force and rotation.
    ASSERT_EQ(60, out.m_size);
    // Big-endian floats: velocity.x = 1.0 is 3F 80 00 00.
    EXPECT_EQ(0x3F, out.m_buffer[0]);
    EXPECT_EQ(0x80, out.m_buffer[1]);

    PhysicObject loaded;
    CMemoryStream in(out.m_buffer, 60, false);
    loaded.SaveLoad(&in);
    EXPECT_FALSE(in.HasError());
    EXPECT_EQ(body.m_velocity, loaded.m_velocity);
    EXPECT_EQ(body.m_force, loaded.m_force);
    EXPECT_EQ(body.m_torque, loaded.m_torque);
    EXPECT_EQ(body.m_stepForce, loaded.m_stepForce);
    // Loading must also hand the rotation to the collision body and rebuild the matrix, which the
    // next check reads through GetLocalVec.
    EXPECT_EQ(body.m_rotation, loaded.m_collisionBody.m_rotation);
    EXPECT_FLOAT_EQ(body.GetLocalVec(vector3df(0, 0, 1)).X, loaded.GetLocalVec(vector3df(0, 0, 1)).X);

    PhysicObject untouched;
    // One byte short, the block still holds a complete velocity, yet even that must stay unset:
    // the load takes the whole block or nothing.
    CMemoryStream shortBlock(out.m_buffer, 59, false);
    untouched.SaveLoad(&shortBlock);
    EXPECT_TRUE(shortBlock.HasError());
    EXPECT_EQ(vector3df(), untouched.m_velocity);
    EXPECT_EQ(vector3df(), untouched.m_rotation);
}
