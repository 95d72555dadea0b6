/*
 * Runs a mounted gun that aims and fires at the target its awareness component tracks while a user
 * mans it. Update turns elapsed time into state steps: idle looks for the target, event 18 starts
 * a burst, FireStep shoots until the burst is spent, and STATE_STOPPING and STATE_WAITING cover
 * the pause before the next burst or the return to idle. STATE_STOPPING and STATE_ROCKET last
 * until an event reports that their clip or state has ended. Bullets and rockets both fly along
 * m_aim, which UpdateBodyRotation refreshes. The last two methods write and read the gun's
 * checkpoint block.
 */
#include "game/ai/CMachineGunAIComponent.h"

#include "engine/core/CMatrix4.h"
#include "engine/scene/ISceneNode.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CNPCWeaponComponent.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GameUtils.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CProjectileComponent.h"

#include <algorithm>
#include <cmath>
#include <string>

using vantry::core::vector3df;

namespace {

constexpr float GunRadToDeg = 57.295776f;

// Takes off or adds whole turns until the angle lies in -180 to 180, both ends included: 190
// becomes -170, and 180 stays 180.
float GunWrap180(float a)
{
    while (a > 180.0f)
        a -= 360.0f;
    while (a < -180.0f)
        a += 360.0f;
    return a;
}

} // namespace

CMachineGunAIComponent::CMachineGunAIComponent(CGameObject* owner) : IComponent(owner)
{
    // Undone in the destructor, which calls the owner again: the owner has to outlive this
    // component.
    if (owner != nullptr)
        owner->AddListener(this);
}

void CMachineGunAIComponent::PlaceUserOffGun(CGameObject& user)
{
    vantry::scene::ISceneNode* node = user.GetSceneNode();
    if (node == nullptr)
        return;
    // The absolute pose is refreshed and read while the node still hangs where it did; after the
    // move under the zone's node below, it would follow the new parent instead.
    node->updateAbsolutePosition(false);
    user.SetPosition(node->getAbsolutePosition());
    vantry::core::vector3df r = node->getAbsoluteTransformation().getRotationDegrees();
    // Each angle is brought into 0..360. A tiny negative angle can round to exactly 360 after
    // the addition; that is the same turn as 0, and SetRotation takes any angle, so it is kept.
    for (float* a : {&r.X, &r.Y, &r.Z}) {
        *a = std::fmod(*a, 360.0f);
        if (*a < 0.0f)
            *a += 360.0f;
    }
    user.SetRotation(r);
    CZone* zone = user.GetZone();
    if (zone != nullptr && zone->m_sceneNode != nullptr)
        zone->m_sceneNode->addChild(node);
}

CMachineGunAIComponent::~CMachineGunAIComponent()
{
    if (m_owner != nullptr)
        m_owner->RemoveListener(this);
}

CAwarenessComponent* CMachineGunAIComponent::Awareness() const
{
    return m_owner != nullptr ? static_cast<CAwarenessComponent*>(m_owner->m_awareness) : nullptr;
}

CStatesSetComponent* CMachineGunAIComponent::States() const
{
    return m_owner != nullptr ? dynamic_cast<CStatesSetComponent*>(m_owner->GetComponent(CStatesSetComponent::TYPE))
                              : nullptr;
}

// Serves both as the origin for aiming and as the start of bullets and rockets, so the two agree.
// Without the fire node the owner's position stands in.
vector3df CMachineGunAIComponent::BodyPosition() const
{
    if (m_body != nullptr)
        return m_body->getAbsolutePosition();
    return m_owner != nullptr ? m_owner->GetPosition() : vector3df(0.0f, 0.0f, 0.0f);
}

void CMachineGunAIComponent::EnableInteractive(bool enable)
{
    if (m_owner != nullptr)
        if (IComponent* interactive = m_owner->GetComponent(56))
            interactive->Enable(enable);
}

bool CMachineGunAIComponent::Load(CMemoryStream* stream)
{
    const bool ok = m_record.Load(stream, m_template);
    if (CLevel* level = CLevel::GetLevel())
        if (m_record) {
            level->RequestElementById(m_record->m_projectileTemplate);
            level->RequestElementById(FLASH_TEMPLATE);
            level->RequestElementById(m_record->m_rocketTemplate);
        }
    return ok;
}

void CMachineGunAIComponent::Init()
{
    if (m_owner == nullptr)
        return;
    if (CStatesSetComponent* s = States()) {
        s->AddStateEndListener(this);
        m_idleState = s->GetStateIdx("Idle", nullptr);
        m_attackState = s->GetStateIdx("Attack_AI", nullptr);
        m_secondAttackState = s->GetStateIdx("SecondAttack", nullptr);
        m_stopFireState = s->GetStateIdx("StopFire", nullptr);
    }
    if (IComponent* weapon = m_owner->GetComponent(58))
        weapon->Enable(false);
    if (CAwarenessComponent* a = Awareness()) {
        CLevel* level = CLevel::GetLevel();
        a->SetTrackedTarget(level != nullptr ? level->GetPlayer() : nullptr);
        a->AddListener(this);
    }
    if (auto* animation = static_cast<CAnimationComponent*>(m_owner->m_animation))
        animation->AddAnimationFinishedListener(this);
    ReleaseFlash();
    // NPCs find the guns of their zone to man.
    if (CZone* zone = m_owner->GetZone())
        zone->RegisterMachineGun(m_owner);
    // Set here and not in ReInit, so a later ReInit leaves a running countdown alone.
    m_rocketTimer = m_record ? m_record->m_rocketInterval : 0;
    ReInit();
}

void CMachineGunAIComponent::ReInit()
{
    vantry::scene::ISceneNode* root = m_owner != nullptr ? m_owner->GetSceneNode() : nullptr;
    if (root != nullptr && m_record) {
        m_body = GetColladaNodeFromVisualScene(m_record->m_fireNode.c_str(), root);
        m_flashNode = GetColladaNodeFromVisualScene(m_record->m_flashNode.c_str(), root);
        m_seatNode = GetColladaNodeFromVisualScene(m_record->m_node3.c_str(), root);
    }
    m_shotCooldown = 0;
    m_yaw = m_pitch = 0.0f;
    m_inUse = m_reserved = false;
    m_user = nullptr;
    // A record of one burst or pause length keeps that length: a draw of 0 there would give a
    // burst that never runs (no bullet, its fire sound looping on) and no pause at all.
    m_burstTime = m_record ? randomFromRange(m_record->m_burstMin, m_record->m_burstMax) : 0;
    m_pauseTime = m_record ? randomFromRange(m_record->m_pauseMin, m_record->m_pauseMax) : 0;
    AuvoSoundManager* sounds = AuvoSoundManager::Singleton;
    auto sound = [sounds](const std::string& name) {
        return sounds != nullptr && !name.empty() ? sounds->GetSoundIdFromName(name.c_str()) : nullptr;
    };
    if (m_record) {
        m_fireSound = sound(m_record->m_fireSound);
        m_stopSound = sound(m_record->m_burstEndSound);
        m_rocketSound = sound(m_record->m_rocketSound);
    }
    m_state = STATE_WAITING;  // so that entering idle counts as a change
    SetState(STATE_IDLE);
}

// ---------------------------------------------------------------- users

void CMachineGunAIComponent::ActivateBy(CGameObject* user)
{
    // Someone else holds the reservation and is told that the gun is gone before m_user is
    // overwritten. The event lives on the stack, so the receiver must not keep its address.
    if (m_reserved && m_user != nullptr && m_user != user) {
        IC_Event_Script_Event taken;
        taken.name = "machinegun_taken";
        m_user->OnEvent(CGameObject::EVENT_SCRIPT, &taken);
    }
    m_user = user;
    m_inUse = true;
    // A player takes the gun over at the angles it has; for another user it starts straight ahead.
    if (user == nullptr || !user->IsPlayer())
        m_yaw = m_pitch = 0.0f;
    EnableInteractive(false);
}

void CMachineGunAIComponent::Deactivate()
{
    m_user = nullptr;
    m_inUse = false;
    m_reserved = false;
    // Leaving a burst this way also stops its looping sound and lets go of the flash.
    SetState(STATE_IDLE);
    EnableInteractive(true);
}

void CMachineGunAIComponent::ReservedBy(CGameObject* npc)
{
    // m_inUse is not set here, so a reservation alone does not make Update look for a target.
    // Update still watches m_user: if the reserver dies, Deactivate frees the gun.
    m_user = npc;
    m_reserved = true;
}

void CMachineGunAIComponent::RotateBodyYaw(float delta)
{
    // Despite its name, m_yawSpeed is the furthest turn to either side in degrees: with 60, a yaw
    // of 50 turned by 20 stops at 60. It must not be negative, as std::clamp needs its low bound
    // first.
    const float limit = m_record ? m_record->m_yawSpeed : 0.0f;
    m_yaw = std::clamp(GunWrap180(m_yaw + delta), -limit, limit);
}

void CMachineGunAIComponent::RotateBodyPitch(float delta)
{
    const float low = m_record ? m_record->m_pitchMin : 0.0f, high = m_record ? m_record->m_pitchMax : 0.0f;
    // std::clamp needs the low bound first; this way the record's two limits may come in either
    // order.
    m_pitch = std::clamp(GunWrap180(m_pitch + delta), std::min(low, high), std::max(low, high));
}

// ---------------------------------------------------------------- aiming

bool CMachineGunAIComponent::AimAngles(CGameObject* target, float& yaw, float& elevation, bool fullFrame) const
{
    if (target == nullptr || m_owner == nullptr)
        return false;
    const vector3df aim = target->GetPosition() + vector3df(0.0f, 0.0f, 0.9f * target->GetHeight());
    vector3df offset = aim - BodyPosition();
    vantry::core::CMatrix4<float> toOwner;
    vantry::scene::ISceneNode* node = m_owner->GetSceneNode();
    if (fullFrame && node != nullptr && node->getAbsoluteTransformation().getInverse(toOwner)) {
        // Into the owner's frame by the inverse of its node's whole transformation (an offset
        // is a direction: the inverse's translation does not apply).
        toOwner.rotateVect(offset);
    } else {
        // Into the owner's frame: turned back by the owner's yaw about the vertical axis.
        const float a = -m_owner->GetRotation().Z / GunRadToDeg;
        // Forward is +y. For an owner turned by 90, an offset of (-10, 0) becomes (0, 10),
        // straight ahead.
        offset = vector3df(offset.X * std::cos(a) - offset.Y * std::sin(a),
                           offset.X * std::sin(a) + offset.Y * std::cos(a), offset.Z);
    }
    // Target and gun in one spot give no direction; the two results are then left as the caller
    // set them.
    if (offset.getLengthSQ() == 0.0f)
        return false;
    offset.normalize();
    // acos gives the angle from straight up, so 90 degrees minus it is the elevation: a Z of 0.5
    // gives 60, then 30. The clamp stops rounding just past 1 from making acos return not a
    // number.
    elevation = (1.5707964f - std::acos(std::clamp(offset.Z, -1.0f, 1.0f))) * GunRadToDeg;
    vector3df h(offset.X, offset.Y, 0.0f);
    if (h.getLengthSQ() == 0.0f) {
        yaw = 0.0f;
        return true;
    }
    h.normalize();
    // acos of Y gives 0 to 180 without a side, and X supplies it: due +x gives 90, then -90.
    // Positive yaw turns towards -x, the same sense UpdateBodyRotation uses.
    yaw = std::acos(std::clamp(h.Y, -1.0f, 1.0f)) * GunRadToDeg;
    if (h.X > 0.0f)
        yaw = -yaw;
    yaw = GunWrap180(yaw);
    return true;
}

bool CMachineGunAIComponent::IsTargetInRange(CGameObject* target) const
{
    float yaw = 0.0f, elevation = 0.0f;
    if (!m_record || !AimAngles(target, yaw, elevation))
        return false;
    return m_record->m_pitchMin <= elevation && elevation <= m_record->m_pitchMax && std::fabs(yaw) <= m_record->m_yawSpeed;
}

// True means the target lies within the gun's limits, not that the gun points at it yet, so
// FireStep shoots while the gun is still turning.
bool CMachineGunAIComponent::CheckAndUpdateRotation(int ms)
{
    CAwarenessComponent* a = Awareness();
    if (a == nullptr || !m_record)
        return false;
    CGameObject* target = a->GetTrackedTarget();
    if (!IsTargetInRange(target))
        return false;
    float yaw = 0.0f, elevation = 0.0f;
    AimAngles(target, yaw, elevation, true);
    // m_value13 works as degrees per millisecond: 0.1 over 16 ms allows 1.6 degrees on each axis.
    // The clamp turns by the remaining gap when that is smaller, so the gun does not swing past.
    const float step = static_cast<float>(ms) * m_record->m_value13;
    m_yaw += std::clamp(yaw - m_yaw, -step, step);
    m_pitch += std::clamp(elevation - m_pitch, -step, step);
    UpdateBodyRotation();
    return true;
}

void CMachineGunAIComponent::UpdateBodyRotation()
{
    if (m_body == nullptr) {
        // Without a body node the direction is worked out from the angles, with the owner's own
        // yaw added: a sum of 90 at pitch 0 gives (-1, 0, 0).
        const float y = (m_yaw + (m_owner != nullptr ? m_owner->GetRotation().Z : 0.0f)) / GunRadToDeg;
        const float p = m_pitch / GunRadToDeg;
        m_aim = vector3df(-std::sin(y) * std::cos(p), std::cos(y) * std::cos(p), std::sin(p));
        return;
    }
    vantry::core::CMatrix4<float> m;
    m.setRotationDegrees(vector3df(m_pitch, 0.0f, m_yaw));
    m_body->setRotation(vantry::core::quaternion(m));
    // Has to come before the transformation is read, or m_aim would lag behind the rotation just
    // set.
    m_body->updateAbsolutePosition(false);
    vector3df local(0.0f, 1.0f, 0.0f);
    m_body->getAbsoluteTransformation().rotateVect(local);
    m_aim = local;
    // A scale in the transformation would lengthen the vector, and shots take 10000 times m_aim as
    // their reach.
    if (m_aim.getLengthSQ() > 0.0f)
        m_aim.normalize();
}

// ---------------------------------------------------------------- states

void CMachineGunAIComponent::ReleaseFlash()
{
    if (m_flash != nullptr) {
        m_flash->SetVisible(false);
        m_flash->ReqInvalidate();
        m_flash = nullptr;
    }
}

void CMachineGunAIComponent::SetState(int state)
{
    // Entering the state already held does nothing, so it cannot restart a clip or draw a new
    // burst.
    if (state == m_state)
        return;
    CStatesSetComponent* s = States();
    if (m_state == STATE_FIRING) {
        AuvoSoundManager* sounds = AuvoSoundManager::Singleton;
        // The fire sound loops and would go on after the burst. The burst's end sound is tied to
        // it: no loop started, no end sound.
        if (m_fireHandle != -1 && sounds != nullptr) {
            sounds->StopByHandleId(m_fireSound, m_fireHandle, 0);
            if (m_stopSound != nullptr && m_owner != nullptr)
                m_stopHandle = sounds->Play3D(m_stopSound, m_owner->GetPosition(), false, 1, false, 1.0f, 10500.0f, 1.0f, 0);
        }
        m_fireHandle = -1;
        if (m_flash != nullptr)
            m_flash->SetVisible(false);
    }
    // Changed after the old state is left and before the new one acts, so an event raised by the
    // calls below finds the new state.
    m_state = state;
    switch (state) {
    case STATE_IDLE:
    case STATE_WAITING:
        if (s != nullptr && m_idleState >= 0)
            s->SetStateOnSlot(0, m_idleState, 2, false);
        ReleaseFlash();
        break;
    case STATE_FIRING: {
        m_burstTime = m_record ? randomFromRange(m_record->m_burstMin, m_record->m_burstMax) : 0;
        if (s != nullptr && m_attackState >= 0)
            s->SetStateOnSlot(0, m_attackState, 2, false);
        CLevel* level = CLevel::GetLevel();
        if (m_flash == nullptr && level != nullptr)
            m_flash = level->GetElementById(FLASH_TEMPLATE);
        if (m_flash != nullptr && m_flashNode != nullptr && m_flash->GetSceneNode() != nullptr)
            m_flashNode->addChild(m_flash->GetSceneNode());
        if (m_fireSound != nullptr && AuvoSoundManager::Singleton != nullptr && m_owner != nullptr)
            m_fireHandle =
                AuvoSoundManager::Singleton->Play3D(m_fireSound, m_owner->GetPosition(), true, 1, false, 1.0f, 10000.0f, 1.0f, 0);
        break;
    }
    case STATE_STOPPING:
        if (s != nullptr && m_stopFireState >= 0)
            s->SetStateOnSlot(0, m_stopFireState, 2, false);
        ReleaseFlash();
        break;
    case STATE_ROCKET: LaunchRocket(); break;
    default: break;
    }
}

void CMachineGunAIComponent::LaunchRocket()
{
    if (CStatesSetComponent* s = States())
        if (m_secondAttackState >= 0)
            s->SetStateOnSlot(0, m_secondAttackState, 2, true);
    if (m_rocketSound != nullptr && AuvoSoundManager::Singleton != nullptr && m_owner != nullptr)
        AuvoSoundManager::Singleton->Play3D(m_rocketSound, m_owner->GetPosition(), false, 1, false, 1.0f, 10500.0f, 1.0f, 0);
    CLevel* level = CLevel::GetLevel();
    if (level == nullptr || !m_record)
        return;
    const vector3df start = BodyPosition();
    vector3df end = start + m_aim * 10000.0f;
    vector3df hit;
    vantry::core::triangle3df triangle;
    // A hit shortens the flight to the point the ray met; without one the end stays 10000 units
    // out.
    if (level->RayCollision(start, m_aim * 10000.0f, hit, triangle, nullptr))
        end = hit;
    CGameObject* rocket = level->GetElementById(m_record->m_rocketTemplate);
    if (auto* p = rocket != nullptr ? dynamic_cast<CProjectileComponent*>(rocket->GetComponent(CProjectileComponent::TYPE)) : nullptr) {
        p->Launch(start, end, 2, m_user, -1, 10000.0f, vector3df(0.0f, 0.0f, 0.0f), -1, 1.0f);
        // A homing rocket follows the gun's tracked target.
        const CAwarenessComponent* a = Awareness();
        CNPCWeaponComponent::LockOnTarget(p, a != nullptr ? a->GetTrackedTarget() : nullptr);
    }
}

void CMachineGunAIComponent::FireStep(int ms)
{
    if (m_burstTime <= 0)
        return;
    m_shotCooldown -= ms;
    const bool turned = CheckAndUpdateRotation(ms);
    if (turned && m_shotCooldown < 1 && m_record) {
        CLevel* level = CLevel::GetLevel();
        CGameObject* bullet = level != nullptr ? level->GetElementById(m_record->m_projectileTemplate) : nullptr;
        if (auto* p = bullet != nullptr ? dynamic_cast<CProjectileComponent*>(bullet->GetComponent(CProjectileComponent::TYPE)) : nullptr) {
            const vector3df start = BodyPosition();
            p->Launch(start, start + m_aim * 10000.0f, 2, m_user, -1, 10000.0f, vector3df(0.0f, 0.0f, 0.0f), -1, 1.0f);
            ++m_shotsFired;
        }
        // Set and not added, so time overrun is lost: a delay of 100 at 40 ms frames goes 60, 20,
        // -20 and fires on the third frame. At most one bullet leaves per call.
        m_shotCooldown = m_record->m_fireDelay;
    }
    // A target outside the limits ends the burst at once, whatever time it has left; otherwise the
    // burst runs until its time is spent.
    if (turned) {
        m_burstTime -= ms;
        if (m_burstTime > 0)
            return;
    }
    // Drawn before the stop, since WaitStep already counts it down in STATE_STOPPING.
    m_pauseTime = m_record ? randomFromRange(m_record->m_pauseMin, m_record->m_pauseMax) : 0;
    StopFire();
}

void CMachineGunAIComponent::WaitStep(int ms, bool recheck)
{
    m_pauseTime -= ms;
    const bool turned = CheckAndUpdateRotation(ms);
    // STATE_STOPPING passes false: the pause runs and the gun follows its target, but leaving is
    // up to the clip's end event. A stop clip longer than the pause adds no further wait.
    if (!recheck || m_pauseTime >= 0)
        return;
    CAwarenessComponent* a = Awareness();
    if (a != nullptr && a->GetTrackedTarget() != nullptr)
        a->DetectTarget(a->GetTrackedTarget());
    // A target that is seen but outside the gun's limits changes nothing: the gun stays in this
    // state and tests again next frame.
    if (!m_inUse || a == nullptr || !a->IsSeen())
        SetState(STATE_IDLE);
    else if (turned)
        SetState(STATE_FIRING);
}

void CMachineGunAIComponent::Update(int ms)
{
    if (m_owner == nullptr)
        return;
    if (m_user != nullptr) {
        if (m_user->IsDead()) {
            Deactivate();
        } else if (auto* health = dynamic_cast<CHealthComponent*>(m_user->GetComponent(CHealthComponent::TYPE));
                   health != nullptr && health->IsParalyzed()) {
            // The -1 marks the burst as already cut, so SetState is not called again on the
            // following frames. The return also holds back aiming and the rocket countdown while
            // the paralysis lasts.
            if (m_burstTime >= 1) {
                SetState(STATE_IDLE);
                m_burstTime = -1;
            }
            return;
        }
    }
    // A gun on a car moves: its burst and the burst's end sound go with it.
    if (AuvoSoundManager* sounds = AuvoSoundManager::Singleton) {
        const vector3df at = m_owner->GetPosition();
        if (m_fireHandle != -1 && sounds->IsPlayingByHandleId(m_fireSound, m_fireHandle))
            sounds->SetSoundPositionByHandleId(m_fireSound, m_fireHandle, at);
        if (m_stopHandle != -1 && sounds->IsPlayingByHandleId(m_stopSound, m_stopHandle))
            sounds->SetSoundPositionByHandleId(m_stopSound, m_stopHandle, at);
    }
    UpdateBodyRotation();
    CAwarenessComponent* a = Awareness();
    // The countdown runs while the gun is manned and sees its target, and stands still otherwise.
    // It does not look at m_state, so a rocket can cut a burst short.
    if (m_inUse && m_record && m_record->m_firesRockets && a != nullptr && a->IsSeen()) {
        m_rocketTimer -= ms;
        if (m_rocketTimer < 1) {
            m_rocketTimer = m_record->m_rocketInterval;
            SetState(STATE_ROCKET);
        }
    }
    switch (m_state) {
    case STATE_IDLE:
        // This step raises the alert but does not fire; the move to STATE_FIRING waits for event
        // 18, which also wants the target seen, not just heard.
        if (m_inUse && a != nullptr && a->GetTrackedTarget() != nullptr) {
            a->DetectTarget(a->GetTrackedTarget());
            if (a->IsSeen() || a->IsHeard())
                a->Alert(true, true, a->GetTrackedTarget());
        }
        break;
    case STATE_FIRING: FireStep(ms); break;
    case STATE_STOPPING: WaitStep(ms, false); break;
    case STATE_WAITING: WaitStep(ms, true); break;
    default: break;
    }
}

void CMachineGunAIComponent::OnEvent(int id, const void* data)
{
    switch (id) {
    case 0:
        // The end of some other clip must not cut into a burst or a rocket launch.
        if (m_state == STATE_STOPPING)
            SetState(STATE_WAITING);
        break;
    case 15: {
        const CStatesSetComponent* s = States();
        if (m_state == STATE_ROCKET && s != nullptr && s->GetCurrentStateIdxOnSlot(0) == m_secondAttackState)
            SetState(STATE_WAITING);
        break;
    }
    case 18: {
        const CAwarenessComponent* a = Awareness();
        if (m_state == STATE_IDLE && a != nullptr && a->IsSeen())
            SetState(STATE_FIRING);
        break;
    }
    case 26:
        Deactivate();
        if (m_flash != nullptr)
            m_flash->SetVisible(false);
        break;
    default: IComponent::OnEvent(id, data); break;
    }
}

// ---------------------------------------------------------------- checkpoints

void CMachineGunAIComponent::SaveSave(CMemoryStream* stream)
{
    if (stream == nullptr || m_owner == nullptr)
        return;
    // SaveLoad reads the same order: position, zone id, parent id and, with a parent, the node's
    // name. A change here needs the same change there.
    const vector3df p = m_owner->GetPosition();
    stream->Write(p.X);
    stream->Write(p.Y);
    stream->Write(p.Z);
    stream->Write(static_cast<int>(m_owner->GetZone() != nullptr ? m_owner->GetZone()->m_id : -1));
    // A gun a vehicle carries hangs under a node of that object: its id and the node's name
    // let the checkpoint hang it there again.
    vantry::scene::ISceneNode* node = m_owner->GetSceneNode();
    vantry::scene::ISceneNode* mount = node != nullptr ? node->getParent() : nullptr;
    if (m_owner->m_parentObject == nullptr || mount == nullptr) {
        // No name follows a -1, and SaveLoad stops reading there too, so the data behind this
        // block stays in step.
        stream->Write(static_cast<int>(-1));
        return;
    }
    stream->Write(static_cast<int>(m_owner->m_parentObject->GetID()));
    stream->Write(std::string(mount->getName()));
}

void CMachineGunAIComponent::SaveLoad(CMemoryStream* stream)
{
    if (stream == nullptr || m_owner == nullptr)
        return;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    int zoneId = -1, parentId = -1;
    // All five values are read before the gun is touched, so a broken block cannot move it
    // halfway.
    stream->Read(x);
    stream->Read(y);
    stream->Read(z);
    stream->Read(zoneId);
    stream->Read(parentId);
    if (stream->HasError() || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return;  // a block that does not read leaves the gun where it is
    m_owner->SetPosition(vector3df(x, y, z));
    CZonesManager* zones = CZonesManager::Singleton;
    if (CZone* zone = zones != nullptr ? zones->FindZone(zoneId) : nullptr)
        m_owner->SetZone(zone);
    if (parentId == -1)
        return;
    std::string name;
    // Read before the parent is looked for, so a missing parent does not leave the name in the
    // stream for the next reader.
    stream->Read(name);
    CLevel* level = CLevel::GetLevel();
    CGameObject* parent = level != nullptr && !stream->HasError() ? level->FindObjectInRooms(parentId) : nullptr;
    vantry::scene::ISceneNode* node = parent != nullptr && parent->GetSceneNode() != nullptr && !name.empty()
                                          ? GetColladaNodeFromVisualScene(name.c_str(), parent->GetSceneNode())
                                          : nullptr;
    // An unknown parent object or node leaves the gun in its zone.
    if (node == nullptr || m_owner->GetSceneNode() == nullptr)
        return;
    node->addChild(m_owner->GetSceneNode());
    m_owner->m_parentObject = parent;
    // SetPosition above took a place in the level; kept under the mount it would act as an offset,
    // so the node goes to the mount's own origin and rotation.
    m_owner->GetSceneNode()->setPosition(vector3df(0.0f, 0.0f, 0.0f));
    m_owner->GetSceneNode()->setRotation(vantry::core::quaternion());
}
