// The scene node under which the enemies' loose objects (shots once fired, tentacle segments)
// hang in the world: the game scene manager's global root node, or the scene's root, or null
// without a scene.
#pragma once

namespace vantry {
namespace scene {
class ISceneNode;
} // namespace scene
} // namespace vantry

vantry::scene::ISceneNode* AIWorldSceneRoot();
