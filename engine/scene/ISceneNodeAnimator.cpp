/*
 * Manages the one counted reference an animator holds on its timeline controller and forwards clip
 * calls to that controller. Without one, clip selection does nothing and clip lookup gives -1.
 */
#include "engine/scene/ISceneNodeAnimator.h"

#include "engine/scene/ITimelineController.h"

namespace vantry {
namespace scene {

ISceneNodeAnimator::~ISceneNodeAnimator()
{
    if (TimelineCtrl)
        TimelineCtrl->drop();
    TimelineCtrl = nullptr;
}

void ISceneNodeAnimator::setAnimationClip(int index)
{
    if (TimelineCtrl)
        TimelineCtrl->setClip(index);
}

void ISceneNodeAnimator::setAnimationClip(const char* name)
{
    if (TimelineCtrl)
        TimelineCtrl->setClip(name);
}

int ISceneNodeAnimator::getAnimationClipIndex(const char* name)
{
    // Animators without a controller have no clips at all.
    return TimelineCtrl ? TimelineCtrl->getClipIndex(name) : -1;
}

void ISceneNodeAnimator::setTimelineCtrl(ITimelineController* controller)
{
    // Grabbing before dropping keeps the controller alive when the same one is set again and this
    // animator holds its last reference.
    if (controller)
        controller->grab();
    if (TimelineCtrl)
        TimelineCtrl->drop();
    TimelineCtrl = controller;
}

} // namespace scene
} // namespace vantry
