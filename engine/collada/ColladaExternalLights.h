// The scene in which the default model factory looks for lights that a model's light parameters
// name from outside the model's own scene (a weapon's material lit by the level's lamp): the
// engine device's scene manager. The device sets it when it makes its scene manager and clears
// it before the manager goes; without one, only a model's own lights resolve. Not held. Main
// thread only.
#pragma once

namespace vantry {
namespace scene {
class CSceneManager;
class ISceneNode;
} // namespace scene
namespace collada {

void setExternalLightScene(scene::CSceneManager* manager);
scene::CSceneManager* getExternalLightScene();

// The light node of that scene whose UID is the URL's text after its first '#' (the whole URL
// without one); null without a scene, without such a node, or when the node is not a light.
scene::ISceneNode* getExternalLightSceneNodeDefault(const char* url);

} // namespace collada
} // namespace vantry
