#include "game/render/PostEffectMaterials.h"

#include "engine/collada/CColladaDatabase.h"
#include "engine/core/os.h"
#include "engine/video/CMaterialRenderer.h"

#include <set>
#include <string>

using namespace vantry;

const char* const PostEffectFileName = "PostEffect.bdae";

namespace {

PostEffectMaterialSource& currentSource()
{
    static PostEffectMaterialSource source;
    return source;
}

// The named effect of the model file; an effect the file lacks (or a file that is missing) gives
// no material, said once per effect so that a level does not flood the log.
intrusive_ptr<video::CMaterial> fromModelFile(video::IVideoDriver* driver, const char* effectName)
{
    static std::set<std::string> reported;
    collada::CColladaDatabase database(PostEffectFileName);
    intrusive_ptr<video::CMaterialRenderer> renderer;
    if (driver && database.isValid() && database.getEffect(effectName))
        renderer = database.constructEffect(driver, effectName, nullptr);
    if (!renderer) {
        if (reported.insert(effectName).second)
            os::Printer::log("Post effect not available from model file", effectName, ELL_WARNING);
        return nullptr;
    }
    return video::CMaterial::allocate(renderer, nullptr, 0);
}

} // namespace

intrusive_ptr<video::CMaterial> CreatePostEffectMaterial(video::IVideoDriver* driver,
                                                         const char* effectName)
{
    if (!effectName)
        return nullptr;
    if (currentSource())
        return currentSource()(driver, effectName);
    return fromModelFile(driver, effectName);
}

PostEffectMaterialSource SetPostEffectMaterialSource(PostEffectMaterialSource source)
{
    PostEffectMaterialSource old = std::move(currentSource());
    currentSource() = std::move(source);
    return old;
}
