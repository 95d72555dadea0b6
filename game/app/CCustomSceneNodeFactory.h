// CCustomSceneNodeFactory: the game's scene-node factory, registered by the game scene manager
// next to the engine's default factory. It creates exactly what the default factory creates;
// it exists so that the game has a factory of its own to extend. Counted: one reference after
// construction, which the creator gives up once the manager holds its own. Main thread only.
#pragma once

#include "engine/scene/CDefaultSceneNodeFactory.h"

namespace vantry {
namespace scene {

class CCustomSceneNodeFactory : public CDefaultSceneNodeFactory
{
public:
    CCustomSceneNodeFactory(CSceneManager* manager, gui::ICursorControl* cursorControl,
                            const intrusive_ptr<io::IFileSystem>& fileSystem);

    // The default factory's node and result.
    ISceneNode* addSceneNode(E_SCENE_NODE_TYPE type, ISceneNode* parent) override;
    using CDefaultSceneNodeFactory::addSceneNode;
};

} // namespace scene
} // namespace vantry
