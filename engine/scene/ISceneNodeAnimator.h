// ISceneNodeAnimator: the base of everything that changes a node over time (fly, spline,
// rotation, texture, delete, collision response, camera control, model-file animation). A node
// calls animateNode once per onAnimate, tells the animator when it is bound and unbound, and
// copies it through createClone when the node is cloned. An animator may receive input events
// (through its camera) and may be driven by a timeline controller that selects clips.
// Counted (starts at 1); main thread only.
#pragma once

#include "engine/core/IEventReceiver.h"
#include "engine/core/IReferenceCounted.h"
#include "engine/io/IAttributeExchangingObject.h"
#include "engine/scene/ESceneNodeTypes.h"

namespace vantry {
namespace scene {

class ISceneNode;
class ITimelineController;

class ISceneNodeAnimator : public virtual io::IAttributeExchangingObject,
                           public IEventReceiver,
                           public IObject
{
public:
    ISceneNodeAnimator() = default;
    ~ISceneNodeAnimator() override;
    ISceneNodeAnimator(const ISceneNodeAnimator&) = delete;
    ISceneNodeAnimator& operator=(const ISceneNodeAnimator&) = delete;

    virtual void animateNode(ISceneNode* node, u32 timeMs) = 0;
    virtual void updateTime(u32 timeMs) { (void)timeMs; }
    // A new animator with count 1, or null when this kind cannot be copied.
    virtual ISceneNodeAnimator* createClone() = 0;
    virtual bool isEventReceiverEnabled() const { return false; }
    // True when the event was used.
    bool onEvent(const SEvent& event) override
    {
        (void)event;
        return false;
    }
    virtual E_SCENE_NODE_ANIMATOR_TYPE getType() const { return ESNAT_UNKNOWN; }
    virtual void onBind(ISceneNode* node) { (void)node; }
    virtual void onUnbind(ISceneNode* node) { (void)node; }
    // Forwarded to the timeline controller; nothing happens without one.
    virtual void setAnimationClip(int index);
    virtual void setAnimationClip(const char* name);
    // The controller's clip index, or -1 (also without a controller).
    virtual int getAnimationClipIndex(const char* name);
    // Holds one reference on the new controller, releases the old one.
    virtual void setTimelineCtrl(ITimelineController* controller);
    virtual const ITimelineController* getTimelineCtrl() const { return TimelineCtrl; }
    virtual ITimelineController* getTimelineCtrl() { return TimelineCtrl; }
    // Clip length in milliseconds.
    virtual int getLength() const { return 0; }
    virtual void computeAnimationValues(u32 timeMs) { (void)timeMs; }
    virtual void applyAnimationValues(u32 timeMs) { (void)timeMs; }

private:
    ITimelineController* TimelineCtrl = nullptr;
};

} // namespace scene
} // namespace vantry
