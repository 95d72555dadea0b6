/*
 * Builds and copies a grouping node whose box starts as -1 to 1 on each axis.
 */
#include "engine/scene/CEmptySceneNode.h"

namespace vantry {
namespace scene {

CEmptySceneNode::CEmptySceneNode(s32 id)
    : ISceneNode(id, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1),
                 core::vector3df(1, 1, 1)),
      Box(core::vector3df(-1, -1, -1), core::vector3df(1, 1, 1))
{
    // The starting box ignores the children's extent, so it must not decide visibility.
    setAutomaticCulling(EAC_OFF);
}

ISceneNode* CEmptySceneNode::clone()
{
    CEmptySceneNode* copy = new CEmptySceneNode(ID);
    copy->cloneMembers(this);
    copy->Box = Box;
    return copy;
}

} // namespace scene
} // namespace vantry
