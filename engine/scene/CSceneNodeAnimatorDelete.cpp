/*
 * Checks the time on each step and queues the node through the scene manager instead of destroying
 * it itself.
 */
#include "engine/scene/CSceneNodeAnimatorDelete.h"

#include "engine/io/CAttributes.h"
#include "engine/scene/CSceneManager.h"

namespace vantry {
namespace scene {

CSceneNodeAnimatorDelete::CSceneNodeAnimatorDelete(CSceneManager* manager, u32 deletionTime)
    : DeletionTime(deletionTime), SceneManager(manager)
{
}

void CSceneNodeAnimatorDelete::animateNode(ISceneNode* node, u32 timeMs)
{
    // With a deletion time of 5000, a step at 5000 does nothing and one at 5001 queues the node.
    if (!node || timeMs <= DeletionTime || !SceneManager)
        return;
    io::CAttributes* parameters = SceneManager->getParameters();
    if (parameters && parameters->getBool("VANTRY_Editor"))
        return;
    SceneManager->addToDeletionQueue(node);
}

ISceneNodeAnimator* CSceneNodeAnimatorDelete::createClone()
{
    // The copy keeps the same absolute time, not a fresh delay.
    return new CSceneNodeAnimatorDelete(SceneManager, DeletionTime);
}

} // namespace scene
} // namespace vantry
