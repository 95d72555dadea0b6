/*
 * Keeps a matrix set from outside together with the position, rotation and scale taken out of it.
 */
#include "engine/scene/CDummyTransformationSceneNode.h"

namespace vantry {
namespace scene {

CDummyTransformationSceneNode::CDummyTransformationSceneNode(s32 id)
    : IDummyTransformationSceneNode(id, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1),
                                    core::vector3df(1, 1, 1)),
      Matrix(), Box(core::vector3df(-1, -1, -1), core::vector3df(1, 1, 1))
{
    setAutomaticCulling(EAC_OFF);
}

ISceneNode* CDummyTransformationSceneNode::clone()
{
    CDummyTransformationSceneNode* copy = new CDummyTransformationSceneNode(ID);
    copy->cloneMembers(this);
    copy->Box = Box;
    copy->Matrix = Matrix;
    return copy;
}

void CDummyTransformationSceneNode::setRelativeTransformationMatrix(const core::CMatrix4<f32>& m)
{
    Matrix = m;
    // Shear in m survives only in Matrix, since the three components cannot express it; writing
    // through the getter's reference skips this split and leaves the components as they were.
    setPosition(m.getTranslation());
    setRotation(quaternionFromRotationPart(m));
    setScale(scaleFromColumns(m));
}

} // namespace scene
} // namespace vantry
