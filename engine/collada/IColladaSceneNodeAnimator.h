// collada::ISceneNodeAnimator: the base of every animator that plays model-file animations (the
// scene-node animator, the blender, the set animator and the game's animators derived from
// them). It binds each track to its target once (a scene node, a morph weight, a light, a
// material or a particle parameter) so that tracks write straight through the stored pointer
// every frame, advances the timeline controller and dispatches animation events. Derived
// classes own the track list and reach this base only through the virtual operations, so one
// binding walk serves every kind. Counted (starts at 1); main thread only.
#pragma once

#include "engine/collada/CEventsManager.h"
#include "engine/collada/IAnimationTrackEx.h"
#include "engine/scene/ISceneNodeAnimator.h"

namespace vantry {
namespace scene {
class ISceneNode;
}
namespace collada {

namespace detail {

// Row a, bit b: a channel of type b may drive a target bound by a track of type a. 92 rows of
// 92 bits in 12 bytes each; built once, before any animator exists.
struct IColladaSceneNodeAnimatorChannelType
{
    static const u8 (*CompatibilityTable)[12];
};
const u8 (*constructCompatibilityTable())[12];
// Whether a channel of type `channelType` may drive a target bound by a track of `trackType`
// (false for a type outside 0..91).
bool areChannelTypesCompatible(u32 trackType, u32 channelType);

} // namespace detail

// A channel's strings (target id and, for material and texture channels, the parameter name)
// read through the model file that holds the record; empty texts when it lies in none.
const char* ChannelTarget(const SChannel* channel);
const char* ChannelParameterName(const SChannel* channel);

class ISceneNodeAnimator : public scene::ISceneNodeAnimator
{
public:
    enum E_INTERPOLATION_MODE
    {
        EIM_DEFAULT = 0,
        EIM_STEP = 1,
        EIM_LINEAR = 2,
    };
    // "Default", "Step", "Linear", then null.
    static const char* const* getStringsInternal(E_INTERPOLATION_MODE*);

    ISceneNodeAnimator() = default;
    ~ISceneNodeAnimator() override;

    void serializeAttributes(io::IAttributes*, io::SAttributeReadWriteOptions*) const override {}
    void deserializeAttributes(io::IAttributes*, io::SAttributeReadWriteOptions*) override {}
    void updateTime(u32 timeMs) override;
    scene::ISceneNodeAnimator* createClone() override { return nullptr; }
    void onBind(scene::ISceneNode* node) override;
    void onUnbind(scene::ISceneNode* node) override;
    int getLength() const override { return m_length; }

    // Track i's channel and track object; i runs from 0 to getTargetCount() - 1.
    virtual const SChannel* getAnimationTrack(int i) = 0;
    virtual IAnimationTrackEx* getAnimationTrackEx(int i) = 0;
    virtual bool hasCompatibleTarget(const SChannel& channel);
    // Sets the target of the first compatible track; false when none is.
    virtual bool setCompatibleTarget(const SChannel& channel, void* target);
    // The first track bound to that id (exact) gets the target.
    virtual void setTarget(const char* id, void* target);
    // Stores the target; the track keeps its own clone of the information (null: none).
    virtual void setTarget(int i, void* target, const CApplicatorInfo* info) = 0;
    virtual const char* getBindURI(int i) = 0;
    virtual int getTargetCount() = 0;
    // Bytes of track i's value, and of all tracks together.
    virtual int getTargetSize(int i) = 0;
    virtual int getTargetsSize() = 0;
    // Track i's value at a time (ms) into out, without applying it or moving the timeline.
    virtual void getAnimationValue(int i, int timeMs, void* out) = 0;
    virtual bool isTrackEnabled(int i)
    {
        (void)i;
        return true;
    }
    // Nothing in the game unbinds an animator wholesale: its targets stay until the node drops
    // the animator (onUnbind) or it binds to another node.
    virtual void onUnbindAll() { forceUnbindAll(); }
    // Track i's present target (null when unbound).
    virtual void* getTargetAt(int i) const = 0;

    // The binding walk: every track gets its target under the bound root.
    void forceBind();
    // Clears the target of every track bound to that id (exact).
    void forceUnbind(const char* id);
    // Removes this animator from the nodes it registered with under the root, clears every
    // target and forgets the root.
    void forceUnbindAll();

    scene::ISceneNode* getRoot() const { return m_root; }
    IEventsManager* getEventsManager() const { return m_eventsManager; }
    // Holds one reference on the new manager, releases the old one; copies the callback into it.
    void setEventsManager(IEventsManager* manager);
    void setEventsCallback(EventsCallback callback, void* userData);

    // The first track whose bind id equals the channel's and whose type accepts it; -1.
    int findCompatible(const SChannel& channel);

    E_INTERPOLATION_MODE m_interpolationMode = EIM_DEFAULT;

protected:
    // The target the walk finds for track i (null: none); false when the track keeps the
    // target it has (a guarded particle parameter).
    bool findTarget(int i, void*& target, CApplicatorInfo*& info, CMaterialApplicatorInfo& tmp);

    scene::ISceneNode* m_root = nullptr;
    s32 m_length = 0;
    IEventsManager* m_eventsManager = nullptr;
    EventsCallback m_eventsCallback = &FxEchoNotHandledEvents;
    void* m_eventsUserData = nullptr;
};

} // namespace collada
} // namespace vantry
