// CAnimationComponent (type 8): plays the clips of an object's model file. Up to four
// controllers, each with its own clip, time, speed and loop flag, optionally paired for
// blending (a slot's previous clip fades on its partner) and optionally mixed into two layers
// ("slots") whose weights choose what shows. Each frame the controllers advance by the elapsed
// milliseconds; clip events crossed, finished clips and the pose reach the object's listening
// components. Clip ids are indices of the model file's clip library; ids outside it are
// treated as no clip. Main thread only.
#pragma once

#include "game/objects/AnimatedRecord.h"
#include "game/objects/IComponent.h"
#include "game/objects/TListenerSet.h"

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

// True when the names are equal, or the track name is the node name followed by "-node".
bool AreNodesNameEqual(const char* trackName, const char* nodeName);

// Blend weights as used: each divided by their sum; a sum of 0 (or none) gives the first 1.
void NormaliseBlendWeights(std::vector<float>& weights);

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
        vantry::collada::CSceneNodeAnimatorSet* m_animatorSet = nullptr;
        vantry::collada::CTimelineController* m_timeline = nullptr;
        vantry::collada::IEventsManager* m_events = nullptr;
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
    void SetBlenderWeights(int blender, float a, float b);

    vantry::scene::ISceneNode* m_sceneNode = nullptr;
    int32_t m_controllerCount = 0;
    int32_t m_blenderCount = 0;
    TAnimController m_controllers[4];
    bool m_hasMixer = false;
    float m_mixerWeights[2] = {1.0f, 0.0f};
    float m_blenderWeights[3][2] = {{1.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.0f}};
    vantry::scene::ISceneNodeAnimator* m_rootAnimator = nullptr;
    vantry::collada::CSceneNodeAnimatorBlender* m_blenders[3] = {};
    vantry::collada::CSceneNodeAnimatorBlender* m_mixer = nullptr;
    TListenerSet m_finishedListeners;
    TListenerSet m_motionListeners;
    TListenerSet m_eventListeners;
    int32_t m_activeFilterSet = -1;
    int32_t m_lastFilterSet = -1;
    int32_t m_activeSlot = 0;
    TComponentRecord<CComponentAnimated> m_record;
    std::vector<SClip> m_clips;
    IComponent* m_collision = nullptr;
};
