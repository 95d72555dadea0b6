/*
 * Plays an object's animation clips on up to four controllers, each with its own clip range, time
 * and speed, and turns the movement of one chosen node into motion events. Load builds the
 * animator tree: controllers, blenders over controller pairs and a mixer over two layers, as the
 * record's flags ask. Init then starts the default clip, and OnObjActivate binds the root of the
 * tree to the scene node, which SetMotionNode needs. Update advances the controllers, applies the
 * pose, extracts the root motion and sends the finish events, in that order.
 */
#include "game/objects/CAnimationComponent.h"

#include "engine/collada/CAnimationSet.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CEventsManager.h"
#include "engine/collada/CSceneNodeAnimatorBlender.h"
#include "engine/collada/CTimelineController.h"
#include "engine/core/os.h"
#include "engine/core/vantryMath.h"
#include "engine/scene/ISceneNode.h"
#include "game/app/CMemoryStream.h"
#include "game/collision/CCollisionComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/ObjectScenes.h"
#include "game/objects/CustomSceneNodeAnimators.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// --- The component ------------------------------------------------------------------------------

CAnimationComponent::CAnimationComponent(CGameObject* owner) : IComponent(owner) {}

CAnimationComponent::~CAnimationComponent()
{
    ReleaseAnimators();
}

void CAnimationComponent::ReleaseAnimators()
{
    // The root is a second pointer to the mixer, a blender or an animator set and holds no
    // reference of its own, so it has to be unbound while that object still lives.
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
        // Managers taken over in ConstructAnimators were grabbed there; one given through
        // SetEventsManager still belongs to the caller and is just forgotten.
        if (c.m_ownsEvents && c.m_events != nullptr)
            c.m_events->drop();
        c.m_events = nullptr;
        c.m_ownsEvents = false;
    }
    m_rootAnimator = nullptr;
    m_mixerInputs[0] = m_mixerInputs[1] = nullptr;
}

bool CAnimationComponent::Load(CMemoryStream* stream)
{
    if (!m_record.Load(stream, m_template))
        return false;
    ConstructAnimators();
    // A file that is refused or does not open is no failure here: the component then has its
    // controller counts but no animators and no clips, and requests to play do nothing.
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
    // Controllers and blenders by flags: neither 1 and 0, blend 2 and 1, mix 2 and 1, both 4 and
    // 3. The counts are set before the file is opened, so a controller count above 0 does not
    // prove that an animator exists.
    m_controllerCount = m_record->m_blend ? 2 : 1;
    m_blenderCount = m_record->m_blend ? 1 : 0;
    if (m_record->m_mixLayers) {
        m_controllerCount *= 2;
        m_blenderCount = m_blenderCount * 2 + 1;
        m_hasMixer = true;
    }
    if (!IsDataFolderName(m_record->m_fileName.c_str())) {
        vantry::os::Printer::logf(vantry::ELL_WARNING,
                                  "Animation file name refused (it must lie inside the data folder)");
        return;
    }
    vantry::collada::CColladaDatabase database(m_record->m_fileName.c_str());
    if (!database.isValid())
        return;
    vantry::intrusive_ptr<vantry::collada::CAnimationSet> set(new vantry::collada::CAnimationSet(), false);
    set->addAnimationLibrary(database);
    set->compile();
    // A temporary timeline that just reads out the clip table. An index into m_clips is also the
    // id handed to a controller's setClip, so both have to come from the same library in the same
    // order; a clip without a name keeps its place with an empty one.
    vantry::collada::CTimelineController clipsOf(&database.getFile());
    clipsOf.setClipLibrary(database.getAnimationClipLibrary(), &database.getFile());
    for (int i = 0; i < clipsOf.getClipCount(); ++i) {
        const char* name = clipsOf.getClipName(i);
        m_clips.push_back(SClip{name != nullptr ? name : "", clipsOf.getClipStart(i), clipsOf.getClipEnd(i)});
    }
    for (int c = 0; c < m_controllerCount; ++c) {
        TAnimController& controller = m_controllers[c];
        // The controllers share one compiled animation set, and each gets its own timeline, so two
        // of them can stand at different times of different clips. A track index found in one
        // therefore fits the others too.
        controller.m_animatorSet = new CustomSceneNodeAnimatorSet(set);
        auto* timeline = new vantry::collada::CTimelineController(&database.getFile());
        timeline->setClipLibrary(database.getAnimationClipLibrary(), &database.getFile());
        controller.m_animatorSet->setTimelineCtrl(timeline);
        timeline->drop();  // the animator holds it
        controller.m_timeline = timeline;
        // The component reports the clip events itself while it advances the controller: the
        // set keeps no events manager, so a node animating the set does not report them again.
        controller.m_events = controller.m_animatorSet->getEventsManager();
        if (controller.m_events != nullptr) {
            // Grabbed before the set lets go of it, or the manager could be destroyed in between.
            controller.m_events->grab();
            controller.m_ownsEvents = true;
            controller.m_animatorSet->setEventsManager(nullptr);
            if (auto* events = dynamic_cast<vantry::collada::CEventsManager*>(controller.m_events)) {
                events->m_callback = &CAnimationComponent::AnimationEventCallback;
                events->m_userData = this;
            }
        }
    }
    if (!m_record->m_blend && !m_record->m_mixLayers) {
        m_rootAnimator = m_controllers[0].m_animatorSet;
        return;
    }
    // Blenders over controller pairs; the mixer over the two layers.
    const int firstUsed = m_record->m_mixLayers ? 1 : 0;
    if (m_record->m_blend) {
        for (int b = firstUsed; b < m_blenderCount; ++b) {
            // With layers, blender 0 stays unused: blender 1 takes controllers 0 and 1 for slot 0,
            // blender 2 takes 2 and 3 for slot 1. Without layers blender 0 takes 0 and 1.
            const int pair = m_record->m_mixLayers ? b - 1 : 0;
            m_blenders[b] = new CustomSceneNodeAnimatorBlender();
            m_blenders[b]->addAnimator(m_controllers[2 * pair].m_animatorSet);
            m_blenders[b]->addAnimator(m_controllers[2 * pair + 1].m_animatorSet);
            m_blenders[b]->compile(nullptr);
            SetBlenderWeights(b, 1.0f, 0.0f);
        }
    }
    if (m_record->m_mixLayers) {
        m_mixer = new CustomSceneNodeAnimatorMixer();
        if (m_record->m_blend) {
            m_mixerInputs[0] = m_blenders[1];
            m_mixerInputs[1] = m_blenders[2];
        } else {
            m_mixerInputs[0] = m_controllers[0].m_animatorSet;
            m_mixerInputs[1] = m_controllers[1].m_animatorSet;
        }
        m_mixer->addAnimator(m_mixerInputs[0]);
        m_mixer->addAnimator(m_mixerInputs[1]);
        m_mixer->compile(nullptr);
        m_rootAnimator = m_mixer;
    } else {
        m_rootAnimator = m_blenders[0];
    }
    SetActiveAnimationSlot(0);
}

// Gives the component a clip table without a file: clips can be looked up and timed, while nothing
// is posed. The counts have to agree with those of ConstructAnimators for the same flags.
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
    // The bound is the size of the array, not the number of controllers in use. A later Load or
    // SetClips clears the pointer, so the manager has to be given after those, and it has to
    // outlive its use here, as no reference is taken.
    if (controller < 0 || controller >= 4)
        return;
    TAnimController& c = m_controllers[controller];
    if (c.m_ownsEvents && c.m_events != nullptr)
        c.m_events->drop();
    c.m_events = events;
    c.m_ownsEvents = false;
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
    // An empty name starts clip 0; a name that is not found gives -1, which PlayAnimation ignores.
    if (m_record)
        id = m_record->m_defaultAnimation.empty() ? 0 : GetAnimnationIdFromName(m_record->m_defaultAnimation.c_str());
    m_lastFilterSet = -1;
    m_activeFilterSet = -1;
    m_activeSlot = 0;
    PlayAnimation(id);
    if (m_controllerCount > 0 && m_record) {
        // After PlayAnimation, because starting a new clip sets its speed to 1.
        m_controllers[0].m_speed = m_record->m_defaultSpeed;
        m_controllers[0].m_loop = m_record->m_defaultLoop;
    }
    Update(0);
    m_collision = m_owner->GetComponent(9);
}

// Moves one controller on by dt milliseconds scaled by its speed, sets its timeline and reports
// the clip events passed. False comes back just in the step in which a clip that does not loop
// reaches its end; an idle controller and one already finished return true.
bool CAnimationComponent::UpdateAnimationController(int c, int dt)
{
    TAnimController& k = m_controllers[c];
    if (k.m_animId == -1)
        return true;
    const bool forward = k.m_speed >= 0.0f;
    // m_time counts up from 0 in either direction, and a negative speed measures it back from the
    // clip's end. In a clip from 1000 to 1500, a time of 490 is position 1490 forward and 1010
    // backward.
    const int before = forward ? k.m_clipStart + k.m_time : k.m_clipEnd - k.m_time;
    const double scaled = std::fabs(static_cast<double>(k.m_speed)) * dt;
    // A speed from a record can be any float: not a number advances nothing.
    const int step = vantry::core::truncateToS32(scaled);
    const bool wasFinished = k.m_finished;
    // Summed in 64 bits, as a large step would overflow an int; the remainder below brings the
    // time back into range.
    k.m_finished = static_cast<long long>(k.m_time) + step >= k.m_length;
    k.m_time = static_cast<int32_t>((static_cast<long long>(k.m_time) + step) % 2147483648LL);
    bool wrapped = false;
    if (k.m_finished) {
        if (k.m_loop) {
            // Time 490 plus 33 in a clip of 500 gives 523, so the loop goes on at 23. A clip of
            // length 0 gets -1 instead of a division by zero.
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
        // Events are reported for the stretch just passed, with the lower position first in either
        // direction. A wrap needs two stretches: forward 1490 to 1500 and then 1000 to 1023,
        // backward 1000 to 1010 and then 1477 to 1500.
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
    // Bit 0 stands for slot 0 and bit 1 for slot 1. A partner's result is left out: the end of a
    // clip being faded away is no event.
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
        // Mixing and blending: slot 0's partner (controller 1, the copy of its previous clip)
        // stands still, so that the clip it holds reports no further clip events; slot 1's
        // partner (controller 3) runs on.
        if (!UpdateAnimationController(0, dt))
            finished |= 1;
        if (!UpdateAnimationController(2, dt))
            finished |= 2;
        UpdateAnimationController(3, dt);
    }
    // Root motion: the motion node's placement before the pose, then the extraction after it.
    const bool haveNode = m_motionNode != nullptr;
    const vantry::core::vector3df prePosition =
        m_motionUpdate && haveNode ? m_motionNode->getPosition() : vantry::core::vector3df(0.0f, 0.0f, 0.0f);
    const vantry::core::quaternion preRotation =
        m_rotationUpdate && haveNode ? m_motionNode->getRotation() : vantry::core::quaternion();
    if (m_rootAnimator != nullptr)
        m_rootAnimator->animateNode(nullptr, 0);
    ExtractMotion(prePosition, preRotation);
    // Sent after the pose and the root motion are done, so a listener that starts another clip
    // does not disturb this update's pose. The listeners get a pointer to a local, good just for
    // the length of the call.
    if (finished != 0) {
        if (mix) {
            if (finished & 1) {
                const SFinished f{m_controllers[SlotController(0)].m_animId, 0};
                m_finishedListeners.SendEvent(0, &f);
            }
            if (finished & 2) {
                const SFinished f{m_controllers[SlotController(1)].m_animId, 1};
                m_finishedListeners.SendEvent(0, &f);
            }
        } else {
            const SFinished f{m_controllers[0].m_animId, 0};
            m_finishedListeners.SendEvent(0, &f);
        }
        if (m_record->m_releaseOnFinish)
            m_owner->ReqInvalidate();
    }
    // A moving model's collision follows the pose just applied.
    if (m_record->m_updateCollision) {
        if (auto* collision = dynamic_cast<CCollisionComponent*>(m_collision); collision != nullptr && !collision->IsStatic())
            collision->UpdateDinamicCollision();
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

// Layout: a flag byte, then with flag 1 the clip id as an int and the loop byte; SaveLoad reads
// the same order. Just controller 0 is kept, without its time or speed, so a restored clip starts
// from its beginning.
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
    // A saved -1 plays nothing, yet the loop byte behind it still has to be read to leave the
    // stream in the right place.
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
            vantry::os::Printer::logf(vantry::ELL_WARNING, "Object %d trying to play anim %d But no anims found !!!",
                                      m_owner->GetID(), id);
        return;
    }
    // The same clip again is just rewound and keeps its speed; a different one starts at speed 1,
    // so a caller sets its speed afterwards. The loop flag survives both.
    if (k.m_animId != id) {
        const SClip& clip = m_clips[static_cast<std::size_t>(id)];
        k.m_clipStart = clip.start;
        k.m_clipEnd = clip.end;
        k.m_length = clip.end - clip.start;
        k.m_animId = id;
        k.m_speed = 1.0f;
        if (k.m_timeline != nullptr)
            k.m_timeline->setClip(id);
        // The distance covered by one full pass, which ExtractMotion adds when the clip wraps. It
        // is worked out at a change of clip, so SetMotionNode has to come before the clip is
        // started.
        if (m_motionNode != nullptr && m_motionTrack >= 0)
            k.m_loopMotion = OwnerScaled(ClipMotion(c, clip.start, clip.end));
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
    // A clip started here begins with root motion off: a caller that wants it has to enable it
    // again after each PlayAnimation.
    m_motionUpdate = false;
    m_rotationUpdate = false;
    PlayAnimationOnController(0, id);
}

void CAnimationComponent::PlayAnimation(const char* name)
{
    const int id = GetAnimnationIdFromName(name);
    if (id >= 0)
        PlayAnimation(id);
}

// Picks the clip as Init does, but leaves out the record's speed and loop flag: a change of clip
// plays at speed 1.
void CAnimationComponent::PlayDefaultAnimation()
{
    if (!m_record)
        return;
    if (m_record->m_defaultAnimation.empty())
        PlayAnimation(0);
    else
        PlayAnimation(m_record->m_defaultAnimation.c_str());
}

// Slot 1 is controller 1 with layers alone and controller 2 with layers and blending, where 1 and
// 3 are the partners. A slot other than 1 counts as slot 0, and without layers controller 0 serves
// them all.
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
    if (slot == 0) {
        m_motionUpdate = false;
        m_rotationUpdate = false;
    }
    if (activate)
        SetActiveAnimationSlot(slot);
    if (m_record->m_blend) {
        TAnimController& from = m_controllers[2 * slot];
        TAnimController& partner = m_controllers[2 * slot + 1];
        // The partner takes over the old clip where it stands, before the slot restarts, so the
        // two can be blended. Copied value by value: each controller has its own animator set,
        // timeline and events manager, and a copy of the whole struct would leave two owners. The
        // blend weights are left to the caller through SetBlenderWeights.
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
    // The partner gets the same speed, so both clips of a blend keep the same pace.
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
    // 0 shows the first layer, 1 the second, and -1 both at half weight, as the filter sets need;
    // another value leaves both at 0.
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
    if (m_controllerCount == 0)
        return 0;
    // Truncated toward zero; a speed beyond the int range keeps its sign, one that is not a
    // number reads as 0 (a record can hold either).
    return vantry::core::truncateToS32(m_controllers[SlotController(slot)].m_speed);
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

// A controller that does not exist counts as finished, so code that waits for the end is not held
// up. A looping clip does not, though its flag is set by the update in which it wraps.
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
    // Measured in the direction of play and not checked against the length. The jump itself
    // reports no clip events: the next update starts its stretch from the new time.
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
        // Exact match; of two clips with the same name the first one wins.
        if (m_clips[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

const char* CAnimationComponent::GetAnimnationNameFromID(int id) const
{
    if (m_controllerCount == 0 || !ValidClip(id))
        return nullptr;
    // Points into the clip table, so it is good until the next Load or SetClips.
    return m_clips[static_cast<std::size_t>(id)].name.c_str();
}

void CAnimationComponent::AnimationEventCallback(const vantry::collada::STriggeredEvent& event, void* userData)
{
    if (userData != nullptr)
        static_cast<CAnimationComponent*>(userData)->HandleEvents(event.eventName);
}

void CAnimationComponent::HandleEvents(const char* name)
{
    const char* text = name;
    m_eventListeners.SendEvent(6, &text);
}

// --- Root motion --------------------------------------------------------------------------------

vantry::core::vector3df CAnimationComponent::OwnerScaled(const vantry::core::vector3df& v) const
{
    // Scaled per axis: a movement of (2, 0, 1) at a scale of 2 becomes (4, 0, 2). No rotation is
    // applied.
    const vantry::core::vector3df& s = m_owner->m_scale;
    return vantry::core::vector3df(v.X * s.X, v.Y * s.Y, v.Z * s.Z);
}

vantry::core::vector3df CAnimationComponent::MotionTrackValue(int controller, int timeMs)
{
    vantry::core::vector3df v(0.0f, 0.0f, 0.0f);
    CustomSceneNodeAnimatorSet* set = m_controllers[controller].m_animatorSet;
    if (set == nullptr || m_motionTrack < 0 || m_motionTrack >= set->getTargetCount())
        return v;
    // A position track's value is the node's position vector; a track of another width
    // (a mismatched file) gives no motion rather than a read past the buffer.
    if (set->getTargetSize(m_motionTrack) != static_cast<int>(sizeof(float) * 3))
        return v;
    float value[3] = {0.0f, 0.0f, 0.0f};
    set->getAnimationValue(m_motionTrack, timeMs, value);
    return vantry::core::vector3df(value[0], value[1], value[2]);
}

vantry::core::vector3df CAnimationComponent::ClipMotion(int controller, int start, int end)
{
    return MotionTrackValue(controller, end) - MotionTrackValue(controller, start);
}

void CAnimationComponent::SetMotionNode(const char* name)
{
    if (m_sceneNode == nullptr || name == nullptr)
        return;
    m_motionNode = m_sceneNode->getSceneNodeFromName(name);
    if (m_motionNode == nullptr || m_controllerCount == 0 || m_controllers[0].m_animatorSet == nullptr)
        return;
    vantry::collada::CAnimationSet* set = m_controllers[0].m_animatorSet->getAnimationSet();
    if (set == nullptr)
        return;
    const char* uid = m_motionNode->getUID();
    // A track belongs to the motion node when its target equals the node's UID, and the first
    // match is taken. Searching controller 0's set is enough, since the controllers share it.
    for (unsigned int t = 0; t < set->getAnimatedTrackCount(); ++t) {
        const vantry::collada::SChannel* channel = set->getChannel(t);
        if (channel == nullptr || channel->type < 1 || channel->type > 4)
            continue;
        const char* target = set->getTrackTarget(static_cast<int>(t));
        if (target != nullptr && uid != nullptr && std::strcmp(target, uid) == 0) {
            m_motionTrack = static_cast<int32_t>(t);
            return;
        }
    }
}

void CAnimationComponent::EnableCurrentAnimationMotionUpdate(bool enable, int axes)
{
    if (enable == m_motionUpdate)
        return;  // the axes stay as they are too
    // At the start of a clip the node may still hold the pose of the previous one. Update(0)
    // applies the new first pose while extraction is still off, so the position taken below is the
    // new clip's and the first step does not include the jump between clips.
    const bool atStart = m_controllerCount > 0 && m_controllers[0].m_time <= 0;
    if (enable && atStart)
        Update(0);
    // Position and rotation axes share one field: bits 0x0E for position, 0x70 for rotation. Each
    // call replaces its own and keeps the other's, so axes 0x0A over flags 0x7E give 0x7A.
    m_motionFlags = (axes & 0x0E) | (m_motionFlags & 0x70);
    m_motionUpdate = enable;
    if (enable && m_motionNode != nullptr && atStart)
        m_lastMotionPos = m_motionNode->getPosition();
}

void CAnimationComponent::EnableCurrentAnimationRotationUpdate(bool enable, int axes)
{
    if (!m_rotationUpdate && enable)
        Update(0);
    m_motionFlags = (axes & 0x70) | (m_motionFlags & 0x0E);
    m_rotationUpdate = enable;
    if (enable && m_motionNode != nullptr)
        m_lastMotionRot = m_motionNode->getRotation();
}

vantry::core::vector3df CAnimationComponent::GetMotionVector(int clipId)
{
    if (m_controllerCount == 0 || m_motionNode == nullptr || m_motionTrack < 0 || !ValidClip(clipId))
        return vantry::core::vector3df(0.0f, 0.0f, 0.0f);
    const SClip& clip = m_clips[static_cast<std::size_t>(clipId)];
    return OwnerScaled(ClipMotion(0, clip.start, clip.end));
}

// Turns the pose's movement into events: on a flagged axis the node is put back to where it was
// before the pose and the change goes to the listeners; on another axis the node keeps the pose
// and the change is reported as 0.
void CAnimationComponent::ExtractMotion(const vantry::core::vector3df& prePosition,
                                        const vantry::core::quaternion& preRotation)
{
    if (m_motionNode == nullptr)
        return;
    if (m_motionUpdate) {
        const vantry::core::vector3df animated = m_motionNode->getPosition();
        vantry::core::vector3df cur = animated;
        vantry::core::vector3df delta = OwnerScaled(animated - m_lastMotionPos);
        const bool blendOnly = m_record && m_record->m_blend && !m_record->m_mixLayers;
        const TAnimController& k = m_controllers[0];
        // A clip running from 0 to 100 that goes from 98 to 4 by wrapping shows a change of -94;
        // adding the 100 of a full pass gives 6.
        if (!blendOnly && k.m_loop && k.m_finished)
            delta += k.m_loopMotion;  // it wrapped in this update: the movement goes on
        float* c[3] = {&cur.X, &cur.Y, &cur.Z};
        float* d[3] = {&delta.X, &delta.Y, &delta.Z};
        const float pre[3] = {prePosition.X, prePosition.Y, prePosition.Z};
        const int bits[3] = {MOTION_X, MOTION_Y, MOTION_Z};
        for (int axis = 0; axis < 3; ++axis) {
            if (m_motionFlags & bits[axis])
                *c[axis] = pre[axis];
            else
                *d[axis] = 0.0f;
        }
        // The pose is remembered, not the position put back on the node: the next change is
        // measured from pose to pose.
        m_lastMotionPos = animated;
        m_motionNode->setPosition(cur);
        m_motionListeners.SendEvent(2, &delta);
    }
    if (m_rotationUpdate) {
        vantry::core::vector3df cur, pre, last;
        m_motionNode->getRotation().toEulerDegree(cur);
        preRotation.toEulerDegree(pre);
        m_lastMotionRot.toEulerDegree(last);
        // Last minus current, the reverse of the position's order: turning from 10 to 15 degrees
        // is reported as -5.
        vantry::core::vector3df delta = last - cur;
        float* c[3] = {&cur.X, &cur.Y, &cur.Z};
        float* d[3] = {&delta.X, &delta.Y, &delta.Z};
        const float p[3] = {pre.X, pre.Y, pre.Z};
        const int bits[3] = {ROTATION_X, ROTATION_Y, ROTATION_Z};
        for (int axis = 0; axis < 3; ++axis) {
            if (m_motionFlags & bits[axis])
                *c[axis] = p[axis];
            else
                *d[axis] = 0.0f;
        }
        // Read before setRotation below, while the node still has the rotation of the pose.
        m_lastMotionRot = m_motionNode->getRotation();
        vantry::core::CMatrix4<float> m;
        m.setRotationRadians(cur * vantry::core::DEGTORAD);
        vantry::core::quaternion q(m);
        if (q.dotProduct(q) != 1.0f)
            q.normalize();
        m_motionNode->setRotation(q);
        m_motionListeners.SendEvent(3, &delta);
    }
}

// --- Filter sets --------------------------------------------------------------------------------

CustomSceneNodeAnimatorFilter* CAnimationComponent::GetLayerFilter(int layer) const
{
    if (layer < 0 || layer > 1 || m_mixerInputs[layer] == nullptr)
        return nullptr;
    return dynamic_cast<CustomSceneNodeAnimatorFilter*>(m_mixerInputs[layer]);
}

void CAnimationComponent::ActivateFilterSet(int set)
{
    if (!m_hasMixer || !m_record || set < 0)
        return;
    // A set is a pair of filters, one for each layer: set 1 needs entries 2 and 3, so at least 4
    // filters.
    if (m_record->m_filters.size() < 2 * (static_cast<std::size_t>(set) + 1))
        return;
    m_activeFilterSet = set;
    // m_activeFilterSet has to be set first, as it picks the filters to compile. The set compiled
    // last is merely switched on again.
    EnableCurrentFilterSet(true, set != m_lastFilterSet);
    SetActiveAnimationSlot(-1);
    m_lastFilterSet = set;
}

void CAnimationComponent::DeactivateFilter()
{
    if (!m_hasMixer)
        return;
    // m_lastFilterSet stays, so turning the same set on again skips the compile. The layer weights
    // stay too, until SetActiveAnimationSlot or PlayAnimation changes them.
    m_activeFilterSet = -1;
    EnableCurrentFilterSet(false, false);
}

void CAnimationComponent::EnableCurrentFilterSet(bool enable, bool recompile)
{
    for (int layer = 0; layer < 2; ++layer) {
        CustomSceneNodeAnimatorFilter* filter = GetLayerFilter(layer);
        if (filter == nullptr)
            continue;
        if (recompile && m_activeFilterSet >= 0 && m_record) {
            const std::size_t index = 2 * static_cast<std::size_t>(m_activeFilterSet) + static_cast<std::size_t>(layer);
            if (index < m_record->m_filters.size()) {
                const std::vector<CContainerFilterNode>& nodes = m_record->m_filters[index].m_nodes;
                // The same node list goes to the layer's filter and to the mixer; giving it to one
                // alone would let the two disagree.
                filter->CompileFilter(nodes, m_mixerInputs[layer]);
                if (m_mixer != nullptr)
                    m_mixer->AddFilter(layer, nodes);
            }
        }
        filter->m_filterActive = enable;
    }
    // The mixer's compute and apply both follow the filter set: its per-track layer weights
    // mean something only while the layers are filtered.
    if (m_mixer != nullptr) {
        m_mixer->m_filterActive = enable;
        m_mixer->m_mixActive = enable;
    }
}
