/*
 * Passes construction and node creation straight on to the engine's default scene-node factory.
 */
#include "game/app/CCustomSceneNodeFactory.h"

namespace vantry {
namespace scene {

CCustomSceneNodeFactory::CCustomSceneNodeFactory(CSceneManager* manager,
                                                 gui::ICursorControl* cursorControl,
                                                 const intrusive_ptr<io::IFileSystem>& fileSystem)
    : CDefaultSceneNodeFactory(manager, cursorControl, fileSystem)
{
}

ISceneNode* CCustomSceneNodeFactory::addSceneNode(E_SCENE_NODE_TYPE type, ISceneNode* parent)
{
    // The class name is needed in this call: without it the override would call itself.
    return CDefaultSceneNodeFactory::addSceneNode(type, parent);
}

} // namespace scene
} // namespace vantry
