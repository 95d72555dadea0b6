// CAnimationComponent (type 8): plays the clips of an object's model file. Up to four
// controllers, each with its own clip, time, speed and loop flag, optionally paired for
// blending (a slot's previous clip fades on its partner) and optionally mixed into two layers
// ("slots") whose weights choose what shows. Each frame the controllers advance by the elapsed
// milliseconds; clip events crossed, finished clips and the pose reach the object's listening
// components. Clip ids are indices of the model file's clip library; ids outside it are
// treated as no clip. Main thread only.
#pragma once

#include "engine/core/quaternion.h"
#include "engine/core/vector3d.h"
#include "game/objects/AnimatedRecord.h"
#include "game/objects/CustomSceneNodeAnimators.h"
#include "game/objects/IComponent.h"
#include "game/objects/CComponentListenerArray.h"

#include <string>
#include <vector>

namespace vantry {
namespace collada {
class IEventsManager;
class CColladaDatabase;
class CSceneNodeAnimatorSet;
class CSceneNodeAnimatorBlender;
class CTimelineController;
} // namespace collada
namespace scene {
class ISceneNode;
class ISceneNodeAnimator;
} // namespace scene
} // namespace vantry

class CAnimationComponent : public IComponent
{
public:
    static constexpr int TYPE = 8;

    struct TAnimController
    {
        int32_t m_animId = -1;
        int32_t m_length = 0;
        int32_t m_clipStart = 0;
        int32_t m_clipEnd = 0;
        float m_speed = 1.0f;
        bool m_loop = false;
        int32_t m_time = 0;
        bool m_finished = false;
        // The motion node's displacement over one whole pass of the clip (root motion).
        vantry::core::vector3df m_loopMotion{0.0f, 0.0f, 0.0f};
        CustomSceneNodeAnimatorSet* m_animatorSet = nullptr;
        vantry::collada::CTimelineController* m_timeline = nullptr;
        vantry::collada::IEventsManager* m_events = nullptr;
        // m_events was taken from the controller's animator set and is released here.
        bool m_ownsEvents = false;
    };

    // One clip of the model file.
    struct SClip
    {
        std::string name;
        int32_t start = 0;
        int32_t end = 0;
    };

    // The data of a finished notification (object event 0 to the finished listeners).
    struct SFinished
    {
        int32_t clipId = -1;
        int32_t slot = 0;
    };

    explicit CAnimationComponent(CGameObject* owner);
    ~CAnimationComponent() override;
    int GetType() const override { return TYPE; }
    bool Load(CMemoryStream* stream) override;
    // A private copy of the record, then the animators.
    bool Load(const CComponentAnimated& record);
    void Init() override;
    void Update(int dt) override;
    void OnObjActivate() override;
    void OnObjDeactivate() override;
    void SaveSave(CMemoryStream* stream) override;
    void SaveLoad(CMemoryStream* stream) override;

    // Sets up the controllers over a clip table instead of a model file's (objects whose clips
    // come from elsewhere, and tests): the record's blend and layer flags choose the graph.
    void SetClips(const std::vector<SClip>& clips);
    // The clip events of a controller are reported to this manager (not owned; null: none).
    void SetEventsManager(int controller, vantry::collada::IEventsManager* events);

    void PlayAnimation(int id);
    void PlayAnimation(const char* name);
    void PlayDefaultAnimation();
    void PlayMixedAnimation(int slot, int id, bool activate);
    void PlayMixedAnimation(int slot, const char* name, bool activate);
    void PlayAgainMixedAnimation(int slot);
    void ResetTimeOnController(int controller);
    void SetMixedAnimationSpeed(int slot, float speed);
    void SetMixedAnimationLoop(int slot, bool loop);
    void SetActiveAnimationSlot(int slot);
    int GetActiveAnimationSlot() const { return m_activeSlot; }
    bool HasMixer() const { return m_hasMixer; }
    // The mixer's two layer weights.
    const float* GetMixerWeights() const { return m_mixerWeights; }
    int GetCurrentAnimationLengthOnSlot(int slot) const;
    int GetCurrentAnimationTimeOnSlot(int slot) const;
    int GetCurrentAnimationSpeedOnSlot(int slot) const;
    int GetCurrentAnimationID(int controller = 0) const;
    int GetCurrentAnimationLength(int controller) const;
    int GetCurrentAnimationTime(int controller) const;
    bool IsCurrentAnimPlayingBackward(int controller) const;
    bool IsCurrentAnimFinished(int controller = 0) const;
    void SetCurrentAnimationSpeed(float speed, int controller = 0);
    void SetCurrentAnimationLoop(bool loop, int controller = 0);
    void SetCurrentAnimationTime(int time, int controller = 0);
    bool IsCurrentAnimationLooping(int controller = 0) const;
    int GetAnimnationIdFromName(const char* name) const;
    const char* GetAnimnationNameFromID(int id) const;
    int GetClipCount() const { return static_cast<int>(m_clips.size()); }

    void AddAnimationFinishedListener(IComponent* c) { m_finishedListeners.Add(c); }
    void RemoveAnimationFinishedListener(IComponent* c) { m_finishedListeners.Remove(c); }
    void AddAnimationMotionListener(IComponent* c) { m_motionListeners.Add(c); }
    void RemoveAnimationMotionListener(IComponent* c) { m_motionListeners.Remove(c); }
    void AddAnimationEventListener(IComponent* c) { m_eventListeners.Add(c); }
    void RemoveAnimationEventListener(IComponent* c) { m_eventListeners.Remove(c); }
    // A clip event by name: OnEvent(6, &name) on the event listeners.
    void HandleEvents(const char* name);
    // The callback of the controllers' events managers; userData is the component (null:
    // nothing happens).
    static void AnimationEventCallback(const vantry::collada::STriggeredEvent& event, void* userData);

    // --- Root motion: the movement a clip gives the motion node goes to the motion listeners
    // (event 2: position delta; event 3: rotation delta in degrees) instead of the model. ---
    enum : int {
        MOTION_X = 0x02, MOTION_Y = 0x04, MOTION_Z = 0x08,
        ROTATION_Z = 0x10, ROTATION_Y = 0x20, ROTATION_X = 0x40,
    };
    // The node of that name below the object's node, and its position track in the animation
    // set (the track keeps its previous value when none matches). Needs an activated object.
    void SetMotionNode(const char* name);
    void EnableCurrentAnimationMotionUpdate(bool enable, int axes);
    void EnableCurrentAnimationRotationUpdate(bool enable, int axes);
    bool HasCurrentAnimationMotionUpdate() const { return m_motionUpdate; }
    bool HasCurrentAnimationRotationUpdate() const { return m_rotationUpdate; }
    int GetMotionFlags() const { return m_motionFlags; }
    // The motion node's displacement over the whole clip, scaled by the owner's scale; zero
    // without a motion node or track, and for an id outside the clip library.
    vantry::core::vector3df GetMotionVector(int clipId);
    vantry::scene::ISceneNode* GetMotionNode() const { return m_motionNode; }
    int GetMotionTrack() const { return m_motionTrack; }

    // --- Filter sets: set i restricts layer 0 to filter 2i and layer 1 to filter 2i + 1. ---
    void ActivateFilterSet(int set);
    void DeactivateFilter();
    void EnableCurrentFilterSet(bool enable, bool recompile);
    bool IsAnyFilterActive() const { return m_activeFilterSet >= 0; }
    int GetActiveFilterSet() const { return m_activeFilterSet; }
    // The mixer (null without layers) and the animator of each layer.
    CustomSceneNodeAnimatorMixer* GetMixer() const { return m_mixer; }
    CustomSceneNodeAnimatorFilter* GetLayerFilter(int layer) const;

    int GetControllerCount() const { return m_controllerCount; }
    const TAnimController& GetController(int c) const { return m_controllers[c]; }

    // Advances one controller; false only when a non-looping clip finished in this call.
    bool UpdateAnimationController(int c, int dt);

private:
    void ConstructAnimators();
    void ReleaseAnimators();
    void PlayAnimationOnController(int c, int id);
    bool ValidClip(int id) const { return id >= 0 && id < static_cast<int>(m_clips.size()); }
    int SlotController(int slot) const;
    // The track's value at a time of the controller's clip, as a position.
    vantry::core::vector3df MotionTrackValue(int controller, int timeMs);
    vantry::core::vector3df ClipMotion(int controller, int start, int end);
    vantry::core::vector3df OwnerScaled(const vantry::core::vector3df& v) const;
    void ExtractMotion(const vantry::core::vector3df& prePosition, const vantry::core::quaternion& preRotation);
    void SetBlenderWeights(int blender, float a, float b);

    vantry::scene::ISceneNode* m_sceneNode = nullptr;
    int32_t m_controllerCount = 0;
    int32_t m_blenderCount = 0;
    TAnimController m_controllers[4];
    bool m_hasMixer = false;
    float m_mixerWeights[2] = {1.0f, 0.0f};
    float m_blenderWeights[3][2] = {{1.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.0f}};
    vantry::scene::ISceneNodeAnimator* m_rootAnimator = nullptr;
    CustomSceneNodeAnimatorBlender* m_blenders[3] = {};
    CustomSceneNodeAnimatorMixer* m_mixer = nullptr;
    // The animator of each mixed layer (a blender with blending, else a controller's set).
    vantry::collada::ISceneNodeAnimator* m_mixerInputs[2] = {};
    CComponentListenerArray m_finishedListeners;
    CComponentListenerArray m_motionListeners;
    CComponentListenerArray m_eventListeners;
    int32_t m_activeFilterSet = -1;
    int32_t m_lastFilterSet = -1;
    int32_t m_activeSlot = 0;
    TComponentRecord<CComponentAnimated> m_record;
    std::vector<SClip> m_clips;
    IComponent* m_collision = nullptr;
    vantry::scene::ISceneNode* m_motionNode = nullptr;
    int32_t m_motionTrack = -1;
    bool m_motionUpdate = false;
    int32_t m_motionFlags = 0;
    vantry::core::vector3df m_lastMotionPos{0.0f, 0.0f, 0.0f};
    bool m_rotationUpdate = false;
    vantry::core::quaternion m_lastMotionRot;
};
