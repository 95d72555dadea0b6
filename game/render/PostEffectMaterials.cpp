#include "game/render/PostEffectMaterials.h"

#include "engine/core/os.h"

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

// The model database cannot build a material renderer from an effect record yet: say so once
// per effect, so that a missing effect is visible without flooding the log each level.
intrusive_ptr<video::CMaterial> fromModelFile(const char* effectName)
{
    static std::set<std::string> reported;
    if (reported.insert(effectName).second)
        os::Printer::log("Post effect not available from model file", effectName, ELL_WARNING);
    return nullptr;
}

} // namespace

intrusive_ptr<video::CMaterial> CreatePostEffectMaterial(video::IVideoDriver* driver,
                                                         const char* effectName)
{
    if (!effectName)
        return nullptr;
    if (currentSource())
        return currentSource()(driver, effectName);
    return fromModelFile(effectName);
}

PostEffectMaterialSource SetPostEffectMaterialSource(PostEffectMaterialSource source)
{
    PostEffectMaterialSource old = std::move(currentSource());
    currentSource() = std::move(source);
    return old;
}
