// Default values of animated quantities: what a target holds in its model-file record when no
// animation drives it (animation sets write them for tracks a library does not animate), and
// the track that evaluates an animation.
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/IColladaSceneNodeAnimator.h"
#include "engine/core/os.h"

#include <string>

namespace vantry {
namespace collada {

bool CColladaDatabase::getDefaultValue(const char* target, u32 type, const void** out,
                                       u32 sub) const
{
    const void* value = nullptr;
    if (target && getRoot()) {
        if ((type >= 1 && type <= 13) || type == SChannel::VISIBILITY) {
            if (const SNode* node = getNode(target)) {
                if (type <= 4)
                    value = node->position;
                else if (type <= 9)
                    value = node->rotation;
                else if (type <= 13)
                    value = node->scale;
                else
                    value = &node->visible;
            }
        } else if (type == SChannel::LIGHT_COLOR) {
            if (const SLight* light = getLight(target))
                value = light->color;
        } else if (type == SChannel::MORPH_WEIGHT) {
            // The initial weight of target k (the first sub byte) of the morph controller: a
            // library that holds the morph without animating it plays it at that weight.
            const SController* controller = getController(target);
            const res::File& f = getFile();
            const SMorph* morph =
                controller && controller->type == 1 ? f.get(res::ptr<SMorph>{controller->body})
                                                    : nullptr;
            const s32 n = morph ? f.count(morph->targets) : 0;
            const u32 k = sub & 0xFF;
            const f32* weights =
                n > 0 ? static_cast<const f32*>(f.resolve(morph->weights.off, u64(n) * 4, 4))
                      : nullptr;
            if (weights && k < u32(n))
                value = weights + k;
        } else if (type == SChannel::MATERIAL_PARAMETER && !getMaterial(target)) {
            os::Printer::log((std::string("Material \"") + target + "\" not found.").c_str(),
                             ELL_WARNING);
        }
    }
    if (out)
        *out = value;
    return value != nullptr;
}

bool CColladaDatabase::getDefaultValue(const SChannel* channel, const void** out) const
{
    if (!channel) {
        if (out)
            *out = nullptr;
        return false;
    }
    return getDefaultValue(ChannelTarget(channel), channel->type, out, channel->sub);
}

IAnimationTrackEx* CColladaDatabase::getAnimationTrackEx(const SAnimation* animation)
{
    const res::File* file = animation ? res::File::owning(animation) : nullptr;
    return file ? ChooseAnimationTrack(*file, animation) : nullptr;
}

} // namespace collada
} // namespace vantry
