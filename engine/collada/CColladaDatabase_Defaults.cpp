// Default values of animated quantities: what a target holds in its model-file record when no
// animation drives it (animation sets write them for tracks a library does not animate), and
// the track that evaluates an animation.
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/IColladaSceneNodeAnimator.h"

namespace vantry {
namespace collada {

bool CColladaDatabase::getDefaultValue(const char* target, u32 type, const void** out) const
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
    return getDefaultValue(ChannelTarget(channel), channel->type, out);
}

IAnimationTrackEx* CColladaDatabase::getAnimationTrackEx(const SAnimation* animation)
{
    const res::File* file = animation ? res::File::owning(animation) : nullptr;
    return file ? ChooseAnimationTrack(*file, animation) : nullptr;
}

} // namespace collada
} // namespace vantry
