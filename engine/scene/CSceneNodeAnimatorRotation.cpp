/*
 * Turns a node step by step, building on the rotation the node has at that moment, so changes made
 * by other code are kept. StartTime is not a fixed origin: animateNode moves it on to the time of
 * the latest step.
 */
#include "engine/scene/CSceneNodeAnimatorRotation.h"

#include "engine/io/IAttributes.h"
#include "engine/scene/ISceneNode.h"

namespace vantry {
namespace scene {

CSceneNodeAnimatorRotation::CSceneNodeAnimatorRotation(u32 startTime,
                                                       const core::quaternion& rotation)
    : Rotation(rotation), StartTime(startTime)
{
}

void CSceneNodeAnimatorRotation::animateNode(ISceneNode* node, u32 timeMs)
{
    if (!node || timeMs == StartTime)
        return;
    // Rotation acts as a rate, so its length matters and it is not normalised. A Y part of 0.01
    // adds 0.02 in a 20 ms step.
    const f32 f = f32(u32(timeMs - StartTime)) / 10.0f;
    core::quaternion q = node->getRotation();
    q.X += f * Rotation.X;
    q.Y += f * Rotation.Y;
    q.Z += f * Rotation.Z;
    q.W += f * Rotation.W;
    // An unnormalised sum would grow without bound and turn into scale and shear.
    if (q.X * q.X + q.Y * q.Y + q.Z * q.Z + q.W * q.W != 0.0f)
        q.normalize();
    node->setRotation(q);
    // Without this, the next step would add the time already applied once more.
    StartTime = timeMs;
}

void CSceneNodeAnimatorRotation::serializeAttributes(io::IAttributes* out,
                                                     io::SAttributeReadWriteOptions*) const
{
    out->addQuaternion("Rotation", Rotation, false);
}

void CSceneNodeAnimatorRotation::deserializeAttributes(io::IAttributes* in,
                                                       io::SAttributeReadWriteOptions*)
{
    Rotation = in->getQuaternion("Rotation");
}

ISceneNodeAnimator* CSceneNodeAnimatorRotation::createClone()
{
    // StartTime is the latest step's time, so the copy continues from there.
    return new CSceneNodeAnimatorRotation(StartTime, Rotation);
}

} // namespace scene
} // namespace vantry
