#include "game/objects/CAnimationComponent.h"

#include "engine/collada/CAnimationSet.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CEventsManager.h"
#include "engine/collada/CSceneNodeAnimatorBlender.h"
#include "engine/collada/CTimelineController.h"
#include "engine/scene/ISceneNode.h"
#include "game/app/CMemoryStream.h"
#include "game/objects/CGameObject.h"
#include "game/objects/ObjectScenes.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// --- Helpers of the animators -------------------------------------------------------------------

bool AreNodesNameEqual(const char* trackName, const char* nodeName)
{
    if (trackName == nullptr || nodeName == nullptr)
        return false;
    const std::size_t track = std::strlen(trackName);
    const std::size_t node = std::strlen(nodeName);
    if (track == node)
        return std::strcmp(trackName, nodeName) == 0;
    return track == node + 5 && std::strncmp(trackName, nodeName, node) == 0 &&
           std::strcmp(trackName + node, "-node") == 0;
}

void NormaliseBlendWeights(std::vector<float>& weights)
{
    float sum = 0.0f;
    for (float w : weights)
        sum += w;
    if (sum == 0.0f) {
        if (!weights.empty())
            weights[0] = 1.0f;
        return;
    }
    for (float& w : weights)
        w /= sum;
}

// --- The component ------------------------------------------------------------------------------

CAnimationComponent::CAnimationComponent(CGameObject* owner) : IComponent(owner) {}

CAnimationComponent::~CAnimationComponent()
{
    ReleaseAnimators();
}

void CAnimationComponent::ReleaseAnimators()
{
    if (m_sceneNode != nullptr && m_rootAnimator != nullptr)
        m_rootAnimator->onUnbind(m_sceneNode);
    if (m_mixer != nullptr)
        m_mixer->drop();
    m_mixer = nullptr;
    for (auto*& blender : m_blenders) {
        if (blender != nullptr)
            blender->drop();
        blender = nullptr;
    }
    for (TAnimController& c : m_controllers) {
        if (c.m_animatorSet != nullptr)
            c.m_animatorSet->drop();  // its timeline goes with it
        c.m_animatorSet = nullptr;
        c.m_timeline = nullptr;
        c.m_events = nullptr;
    }
    m_rootAnimator = nullptr;
}

bool CAnimationComponent::Load(CMemoryStream* stream)
{
    if (!m_record.Load(stream, m_template))
        return false;
    ConstructAnimators();
    return true;
}

bool CAnimationComponent::Load(const CComponentAnimated& record)
{
    *m_record.Mutable() = record;
    ConstructAnimators();
    return true;
}

void CAnimationComponent::ConstructAnimators()
{
    ReleaseAnimators();
    m_clips.clear();
    m_controllerCount = 0;
    m_blenderCount = 0;
    m_hasMixer = false;
    if (!m_record || m_record->m_fileName.empty())
        return;
    m_controllerCount = m_record->m_blend ? 2 : 1;
    m_blenderCount = m_record->m_blend ? 1 : 0;
    if (m_record->m_mixLayers) {
        m_controllerCount *= 2;
        m_blenderCount = m_blenderCount * 2 + 1;
        m_hasMixer = true;
    }
    if (!IsDataFolderName(m_record->m_fileName.c_str())) {
        std::printf("Animation file name refused (it must lie inside the data folder)\n");
        return;
    }
    vantry::collada::CColladaDatabase database(m_record->m_fileName.c_str());
    if (!database.isValid())
        return;
    vantry::intrusive_ptr<vantry::collada::CAnimationSet> set(new vantry::collada::CAnimationSet(), false);
    set->addAnimationLibrary(database);
    set->compile();
    vantry::collada::CTimelineController clipsOf(&database.getFile());
    clipsOf.setClipLibrary(database.getAnimationClipLibrary(), &database.getFile());
    for (int i = 0; i < clipsOf.getClipCount(); ++i) {
        const char* name = clipsOf.getClipName(i);
        m_clips.push_back(SClip{name != nullptr ? name : "", clipsOf.getClipStart(i), clipsOf.getClipEnd(i)});
    }
    for (int c = 0; c < m_controllerCount; ++c) {
        TAnimController& controller = m_controllers[c];
        controller.m_animatorSet = new vantry::collada::CSceneNodeAnimatorSet(set);
        auto* timeline = new vantry::collada::CTimelineController(&database.getFile());
        timeline->setClipLibrary(database.getAnimationClipLibrary(), &database.getFile());
        controller.m_animatorSet->setTimelineCtrl(timeline);
        controller.m_timeline = timeline;
        controller.m_events = controller.m_animatorSet->getEventsManager();
    }
    if (!m_record->m_blend && !m_record->m_mixLayers) {
        m_rootAnimator = m_controllers[0].m_animatorSet;
        return;
    }
    // Blenders over controller pairs; the mixer over the two layers.
    const int firstUsed = m_record->m_mixLayers ? 1 : 0;
    if (m_record->m_blend) {
        for (int b = firstUsed; b < m_blenderCount; ++b) {
            const int pair = m_record->m_mixLayers ? b - 1 : 0;
            m_blenders[b] = new vantry::collada::CSceneNodeAnimatorBlender();
            m_blenders[b]->addAnimator(m_controllers[2 * pair].m_animatorSet);
            m_blenders[b]->addAnimator(m_controllers[2 * pair + 1].m_animatorSet);
            m_blenders[b]->compile(nullptr);
            SetBlenderWeights(b, 1.0f, 0.0f);
        }
    }
    if (m_record->m_mixLayers) {
        m_mixer = new vantry::collada::CSceneNodeAnimatorBlender();
        if (m_record->m_blend) {
            m_mixer->addAnimator(m_blenders[1]);
            m_mixer->addAnimator(m_blenders[2]);
        } else {
            m_mixer->addAnimator(m_controllers[0].m_animatorSet);
            m_mixer->addAnimator(m_controllers[1].m_animatorSet);
        }
        m_mixer->compile(nullptr);
        m_rootAnimator = m_mixer;
    } else {
        m_rootAnimator = m_blenders[0];
    }
    SetActiveAnimationSlot(0);
}

void CAnimationComponent::SetClips(const std::vector<SClip>& clips)
{
    ReleaseAnimators();
    m_clips = clips;
    const CComponentAnimated* r = m_record.Get();
    const bool blend = r != nullptr && r->m_blend;
    const bool mix = r != nullptr && r->m_mixLayers;
    m_controllerCount = (blend ? 2 : 1) * (mix ? 2 : 1);
    m_blenderCount = mix ? (blend ? 3 : 1) : (blend ? 1 : 0);
    m_hasMixer = mix;
}

void CAnimationComponent::SetEventsManager(int controller, vantry::collada::IEventsManager* events)
{
    if (controller >= 0 && controller < 4)
        m_controllers[controller].m_events = events;
}

void CAnimationComponent::SetBlenderWeights(int blender, float a, float b)
{
    if (blender < 0 || blender > 2)
        return;
    m_blenderWeights[blender][0] = a;
    m_blenderWeights[blender][1] = b;
    if (m_blenders[blender] != nullptr && m_blenders[blender]->m_weights.size() >= 2) {
        m_blenders[blender]->m_weights[0] = a;
        m_blenders[blender]->m_weights[1] = b;
    }
}

void CAnimationComponent::Init()
{
    int id = -1;
    if (m_record)
        id = m_record->m_defaultAnimation.empty() ? 0 : GetAnimnationIdFromName(m_record->m_defaultAnimation.c_str());
    m_lastFilterSet = -1;
    m_activeFilterSet = -1;
    m_activeSlot = 0;
    PlayAnimation(id);
    if (m_controllerCount > 0 && m_record) {
        m_controllers[0].m_speed = m_record->m_defaultSpeed;
        m_controllers[0].m_loop = m_record->m_defaultLoop;
    }
    Update(0);
    m_collision = m_owner->GetComponent(9);
}

bool CAnimationComponent::UpdateAnimationController(int c, int dt)
{
    TAnimController& k = m_controllers[c];
    if (k.m_animId == -1)
        return true;
    const bool forward = k.m_speed >= 0.0f;
    const int before = forward ? k.m_clipStart + k.m_time : k.m_clipEnd - k.m_time;
    const double scaled = std::fabs(static_cast<double>(k.m_speed)) * dt;
    const int step = scaled > 2147483647.0 ? 2147483647 : static_cast<int>(scaled);
    const bool wasFinished = k.m_finished;
    k.m_finished = static_cast<long long>(k.m_time) + step >= k.m_length;
    k.m_time = static_cast<int32_t>((static_cast<long long>(k.m_time) + step) % 2147483648LL);
    bool wrapped = false;
    if (k.m_finished) {
        if (k.m_loop) {
            k.m_time = k.m_length > 0 ? k.m_time % k.m_length : -1;
            wrapped = true;
        } else {
            k.m_time = k.m_length - 1;
        }
    }
    const int after = forward ? k.m_clipStart + k.m_time : k.m_clipEnd - k.m_time;
    if (k.m_timeline != nullptr)
        k.m_timeline->m_localTime = static_cast<float>(after) * 0.001f;
    if (k.m_events != nullptr) {
        if (forward && !wrapped) {
            k.m_events->onUpdate(before, after, k.m_clipStart, k.m_clipEnd);
        } else if (forward) {
            k.m_events->onUpdate(before, k.m_clipEnd, k.m_clipStart, k.m_clipEnd);
            k.m_events->onUpdate(k.m_clipStart, after, k.m_clipStart, k.m_clipEnd);
        } else if (!wrapped) {
            k.m_events->onUpdate(after, before, k.m_clipStart, k.m_clipEnd);
        } else {
            k.m_events->onUpdate(k.m_clipStart, before, k.m_clipStart, k.m_clipEnd);
            k.m_events->onUpdate(after, k.m_clipEnd, k.m_clipStart, k.m_clipEnd);
        }
    }
    return !(k.m_finished && !wasFinished && !k.m_loop);
}

void CAnimationComponent::Update(int dt)
{
    if (m_controllerCount == 0 || !m_record)
        return;
    int finished = 0;
    const bool mix = m_record->m_mixLayers;
    const bool blend = m_record->m_blend;
    if (!mix) {
        // With blending, controller 0 plays the slot and its partner 1 fades the previous clip:
        // both advance.
        if (!UpdateAnimationController(0, dt))
            finished |= 1;
        if (blend)
            UpdateAnimationController(1, dt);
    } else if (!blend) {
        if (!UpdateAnimationController(0, dt))
            finished |= 1;
        if (!UpdateAnimationController(1, dt))
            finished |= 2;
    } else {
        if (!UpdateAnimationController(0, dt))
            finished |= 1;
        UpdateAnimationController(1, dt);
        if (!UpdateAnimationController(2, dt))
            finished |= 2;
        UpdateAnimationController(3, dt);
    }
    if (m_rootAnimator != nullptr)
        m_rootAnimator->animateNode(nullptr, 0);
    if (finished != 0) {
        if (mix) {
            if (finished & 1) {
                const SFinished f{m_controllers[SlotController(0)].m_animId, 0};
                m_finishedListeners.Notify(0, &f);
            }
            if (finished & 2) {
                const SFinished f{m_controllers[SlotController(1)].m_animId, 1};
                m_finishedListeners.Notify(0, &f);
            }
        } else {
            const SFinished f{m_controllers[0].m_animId, 0};
            m_finishedListeners.Notify(0, &f);
        }
        if (m_record->m_releaseOnFinish)
            m_owner->ReqInvalidate();
    }
}

void CAnimationComponent::OnObjActivate()
{
    m_sceneNode = m_owner->GetSceneNode();
    if (m_sceneNode != nullptr && m_rootAnimator != nullptr)
        m_rootAnimator->onBind(m_sceneNode);
}

void CAnimationComponent::OnObjDeactivate()
{
    m_sceneNode = m_owner->GetSceneNode();
    if (m_sceneNode != nullptr)
        m_sceneNode->removeAnimators();
}

void CAnimationComponent::SaveSave(CMemoryStream* stream)
{
    const bool save = m_record && m_record->m_saveState;
    stream->WriteChar(save ? 1 : 0);
    if (!save)
        return;
    stream->WriteInt(m_controllerCount > 0 ? m_controllers[0].m_animId : -1);
    stream->WriteChar(m_controllerCount > 0 && m_controllers[0].m_loop ? 1 : 0);
}

void CAnimationComponent::SaveLoad(CMemoryStream* stream)
{
    if (stream->ReadChar() == 0)
        return;
    PlayAnimation(stream->ReadInt());
    const bool loop = stream->ReadChar() != 0;
    if (m_controllerCount > 0)
        m_controllers[0].m_loop = loop;
}

void CAnimationComponent::PlayAnimationOnController(int c, int id)
{
    if (m_controllerCount == 0 || c < 0 || c >= m_controllerCount)
        return;
    TAnimController& k = m_controllers[c];
    // An id outside the clip library plays nothing.
    if (!ValidClip(id)) {
        if (m_clips.empty() && id >= 0)
            std::printf("Object %d trying to play anim %d But no anims found !!!", m_owner->GetID(), id);
        return;
    }
    if (k.m_animId != id) {
        const SClip& clip = m_clips[static_cast<std::size_t>(id)];
        k.m_clipStart = clip.start;
        k.m_clipEnd = clip.end;
        k.m_length = clip.end - clip.start;
        k.m_animId = id;
        k.m_speed = 1.0f;
        if (k.m_timeline != nullptr)
            k.m_timeline->setClip(id);
    }
    k.m_time = 0;
    k.m_finished = false;
}

void CAnimationComponent::PlayAnimation(int id)
{
    if (m_controllerCount == 0 || id == -1)
        return;
    if (m_hasMixer) {
        m_mixerWeights[0] = 1.0f;
        m_mixerWeights[1] = 0.0f;
        if (m_mixer != nullptr && m_mixer->m_weights.size() >= 2) {
            m_mixer->m_weights[0] = 1.0f;
            m_mixer->m_weights[1] = 0.0f;
        }
        if (m_record->m_blend)
            SetBlenderWeights(1, 1.0f, 0.0f);
    } else if (m_record->m_blend) {
        SetBlenderWeights(0, 1.0f, 0.0f);
    }
    PlayAnimationOnController(0, id);
}

void CAnimationComponent::PlayAnimation(const char* name)
{
    const int id = GetAnimnationIdFromName(name);
    if (id >= 0)
        PlayAnimation(id);
}

void CAnimationComponent::PlayDefaultAnimation()
{
    if (!m_record)
        return;
    if (m_record->m_defaultAnimation.empty())
        PlayAnimation(0);
    else
        PlayAnimation(m_record->m_defaultAnimation.c_str());
}

int CAnimationComponent::SlotController(int slot) const
{
    if (!m_record || !m_record->m_mixLayers)
        return 0;
    const int s = slot == 1 ? 1 : 0;
    return m_record->m_blend ? 2 * s : s;
}

void CAnimationComponent::PlayMixedAnimation(int slot, int id, bool activate)
{
    if (m_controllerCount == 0)
        return;
    if (!m_record->m_mixLayers) {
        PlayAnimation(id);
        return;
    }
    if (slot != 0 && slot != 1)
        return;
    if (activate)
        SetActiveAnimationSlot(slot);
    if (m_record->m_blend) {
        TAnimController& from = m_controllers[2 * slot];
        TAnimController& partner = m_controllers[2 * slot + 1];
        partner.m_animId = from.m_animId;
        partner.m_length = from.m_length;
        partner.m_clipStart = from.m_clipStart;
        partner.m_clipEnd = from.m_clipEnd;
        partner.m_speed = from.m_speed;
        partner.m_time = from.m_time;
        partner.m_finished = from.m_finished;
        partner.m_loop = false;
        PlayAnimationOnController(2 * slot, id);
    } else {
        PlayAnimationOnController(slot, id);
    }
}

void CAnimationComponent::PlayMixedAnimation(int slot, const char* name, bool activate)
{
    const int id = GetAnimnationIdFromName(name);
    if (id >= 0)
        PlayMixedAnimation(slot, id, activate);
}

void CAnimationComponent::PlayAgainMixedAnimation(int slot)
{
    if (m_controllerCount == 0)
        return;
    TAnimController& k = m_controllers[SlotController(slot)];
    k.m_time = 0;
    k.m_finished = false;
}

void CAnimationComponent::ResetTimeOnController(int controller)
{
    if (controller < 0 || controller >= m_controllerCount)
        return;
    m_controllers[controller].m_time = 0;
    m_controllers[controller].m_finished = false;
}

void CAnimationComponent::SetMixedAnimationSpeed(int slot, float speed)
{
    if (m_controllerCount == 0)
        return;
    const int c = SlotController(slot);
    m_controllers[c].m_speed = speed;
    if (m_record->m_blend && c + 1 < m_controllerCount)
        m_controllers[c + 1].m_speed = speed;
}

void CAnimationComponent::SetMixedAnimationLoop(int slot, bool loop)
{
    if (m_controllerCount > 0)
        m_controllers[SlotController(slot)].m_loop = loop;
}

void CAnimationComponent::SetActiveAnimationSlot(int slot)
{
    if (!m_hasMixer)
        return;
    float a = 0.0f;
    float b = 0.0f;
    if (slot == 0)
        a = 1.0f;
    else if (slot == 1)
        b = 1.0f;
    else if (slot == -1)
        a = b = 0.5f;
    m_mixerWeights[0] = a;
    m_mixerWeights[1] = b;
    if (m_mixer != nullptr && m_mixer->m_weights.size() >= 2) {
        m_mixer->m_weights[0] = a;
        m_mixer->m_weights[1] = b;
    }
    m_activeSlot = slot;
}

int CAnimationComponent::GetCurrentAnimationLengthOnSlot(int slot) const
{
    return m_controllerCount > 0 ? m_controllers[SlotController(slot)].m_length : 0;
}

int CAnimationComponent::GetCurrentAnimationTimeOnSlot(int slot) const
{
    return m_controllerCount > 0 ? m_controllers[SlotController(slot)].m_time : 0;
}

int CAnimationComponent::GetCurrentAnimationSpeedOnSlot(int slot) const
{
    return m_controllerCount > 0 ? static_cast<int>(m_controllers[SlotController(slot)].m_speed) : 0;
}

int CAnimationComponent::GetCurrentAnimationID(int controller) const
{
    if (controller < 0 || controller >= m_controllerCount)
        return -1;
    return m_controllers[controller].m_animId;
}

int CAnimationComponent::GetCurrentAnimationLength(int controller) const
{
    return controller >= 0 && controller < m_controllerCount ? m_controllers[controller].m_length : 0;
}

int CAnimationComponent::GetCurrentAnimationTime(int controller) const
{
    return controller >= 0 && controller < m_controllerCount ? m_controllers[controller].m_time : 0;
}

bool CAnimationComponent::IsCurrentAnimPlayingBackward(int controller) const
{
    return controller >= 0 && controller < m_controllerCount && m_controllers[controller].m_speed < 0.0f;
}

bool CAnimationComponent::IsCurrentAnimFinished(int controller) const
{
    if (m_controllerCount == 0)
        return true;
    if (controller < 0 || controller >= m_controllerCount)
        return true;
    return m_controllers[controller].m_finished && !m_controllers[controller].m_loop;
}

void CAnimationComponent::SetCurrentAnimationSpeed(float speed, int controller)
{
    if (controller >= 0 && controller < m_controllerCount)
        m_controllers[controller].m_speed = speed;
}

void CAnimationComponent::SetCurrentAnimationLoop(bool loop, int controller)
{
    if (controller >= 0 && controller < m_controllerCount)
        m_controllers[controller].m_loop = loop;
}

void CAnimationComponent::SetCurrentAnimationTime(int time, int controller)
{
    if (controller >= 0 && controller < m_controllerCount)
        m_controllers[controller].m_time = time;
}

bool CAnimationComponent::IsCurrentAnimationLooping(int controller) const
{
    return controller >= 0 && controller < m_controllerCount && m_controllers[controller].m_loop;
}

int CAnimationComponent::GetAnimnationIdFromName(const char* name) const
{
    if (m_controllerCount == 0 || name == nullptr)
        return -1;
    for (std::size_t i = 0; i < m_clips.size(); ++i) {
        if (m_clips[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

const char* CAnimationComponent::GetAnimnationNameFromID(int id) const
{
    if (m_controllerCount == 0 || !ValidClip(id))
        return nullptr;
    return m_clips[static_cast<std::size_t>(id)].name.c_str();
}

void CAnimationComponent::HandleEvents(const char* name)
{
    const char* text = name;
    m_eventListeners.Notify(6, &text);
}
