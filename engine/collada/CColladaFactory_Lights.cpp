// The factory's light lookup for light parameters whose URL names no light of the model's own
// scene: the light is looked for among the nodes of the device's scene (for example a level's
// lamp that a weapon model's material is lit by).
#include "engine/collada/CColladaFactory.h"
#include "engine/collada/ColladaExternalLights.h"

#include "engine/scene/CSceneManager.h"
#include "engine/scene/ESceneNodeTypes.h"

#include <cstring>

namespace vantry {
namespace collada {

namespace {

// The device's scene manager, while it exists.
scene::CSceneManager* ExternalLightScene = nullptr;

} // namespace

void setExternalLightScene(scene::CSceneManager* manager) { ExternalLightScene = manager; }

scene::CSceneManager* getExternalLightScene() { return ExternalLightScene; }

scene::ISceneNode* getExternalLightSceneNodeDefault(const char* url)
{
    if (!url || !ExternalLightScene)
        return nullptr;
    const char* hash = std::strchr(url, '#');
    const char* name = hash ? hash + 1 : url;
    scene::ISceneNode* node = ExternalLightScene->getSceneNodeFromUID(name, nullptr);
    return node && node->getType() == scene::ESNT_LIGHT ? node : nullptr;
}

scene::ISceneNode*
CColladaFactory::getExternalLightSceneNode(const intrusive_ptr<const video::CMaterial>&, u16,
                                           u32, const char* url)
{
    return getExternalLightSceneNodeDefault(url);
}

scene::ISceneNode*
CColladaFactory::getExternalLightSceneNode(const intrusive_ptr<const video::CMaterialRenderer>&,
                                           u16, u32, const char* url)
{
    return getExternalLightSceneNodeDefault(url);
}

} // namespace collada
} // namespace vantry
