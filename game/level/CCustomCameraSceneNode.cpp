#include "game/level/CCustomCameraSceneNode.h"

#include "engine/core/quaternion.h"

bool CCustomCameraSceneNode::onRegisterSceneNode()
{
    if (TargetNode) {
        Target = TargetNode->getAbsolutePosition();
        updateAbsolutePosition(false);
        // The node's rotation is built from the direction to the target read as Euler angles
        // in radians; the view itself comes from the target and the up vector, and the camera
        // data of the game's models was made with this rotation.
        const vantry::core::vector3df d = Target - getAbsolutePosition();
        setRotation(vantry::core::quaternion(d.X, d.Y, d.Z));
    } else if (!m_bHoldTarget) {
        vantry::core::vector3df ahead(0.0f, 0.0f, -100.0f);
        getAbsoluteTransformation().transformVect(ahead);
        Target = ahead;
    }
    if (!m_bFixedUpVector) {
        vantry::core::vector3df up(0.0f, 1.0f, 0.0f);
        getAbsoluteTransformation().rotateVect(up);
        setUpVector(up);
    }
    return vantry::scene::CCameraSceneNode::onRegisterSceneNode();
}
