/*
 * Runs the player while it rides a mech: it turns stick, fire and look input into movement, aiming
 * and shots of a separate mech object, and keeps the owner object placed inside it. SetMech
 * supplies the mech, its weapon and its camera, and Enable swaps interface, camera and on-foot
 * weapon in both directions. Each Update then goes through timed turns, input, aim, fire and
 * movement in that order, because each step reads what the earlier ones left in the owner's
 * rotation, the mech's rotation or m_aimPoint. Movement switches between an air state and a ground
 * state on the answer of MoveTo, which collides with the world, pushes out of actors and collides
 * again. Health events come in through OnEvent, which returns part of each hit to the player.
 */
#include "game/player/CPlayerMechComponent.h"

#include "engine/core/os.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/app/GameUtils.h"
#include "game/collision/CCollisionManager.h"
#include "game/collision/Capsule.h"
#include "game/level/CCustomCameraSceneNode.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/objects/CGameObject.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CombatMatch.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "platform/Rand.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using vantry::core::vector3df;

bool CPlayerMechComponent::s_bNoClip = false;

namespace {

// Scales the mech's radius into the reach kept from other actors: a radius of 10 keeps them out to
// 17.
constexpr float kMechPushFactor = 1.7f;
// Component type that UpdateAim switches off on the target while it casts its line-of-sight ray.
constexpr int kMechCollisionType = 9;

// The owner's axis laid flat and normalised (zero when it points straight up or down).
vector3df MechFlat(const vector3df& axis)
{
    vector3df flat(axis.X, axis.Y, 0.0f);
    // Normalising is skipped for a zero vector, so callers that scale the result get no movement
    // instead of a made-up direction.
    if (flat.getLengthSQ() > 0.0f)
        flat.normalize();
    return flat;
}

} // namespace

// The control base gets the addresses of the owner's yaw and pitch (rotation Z and X), so the
// owner has to outlive this component. A null owner is accepted and passes null for both. The
// reset in the body finds no weapon yet, since the member initialisers have already run.
CPlayerMechComponent::CPlayerMechComponent(CGameObject* owner)
    : IComponent(TYPE, owner), CPlayerControl(owner != nullptr ? &owner->m_rotation.Z : nullptr,
                                              owner != nullptr ? &owner->m_rotation.X : nullptr)
{
    ResetComponent();
}

// The vehicle's weapon is not touched here: the level may have deleted the vehicle first. The
// weapon only fires through this mode, so its aim point source is not read after this.
CPlayerMechComponent::~CPlayerMechComponent() = default;

// Prepares the mode and leaves it switched off. A camera that was assigned beforehand is kept. The
// weapon is let go before Enable(false) runs, so that call skips the block that moves and hides
// the mech.
void CPlayerMechComponent::Init()
{
    if (m_camera == nullptr)
        m_camera = PlayerLevelCamera();
    // The weapon was given the address of m_aimPoint, so that link is cut before the pointer to
    // the weapon is dropped.
    if (m_mechWeapon != nullptr)
        m_mechWeapon->SetAimPointSource(nullptr);
    m_mechWeapon = nullptr;
    if (m_owner == nullptr)
        return;
    CPlayerBaseComponent::ListenToHealth(m_owner, this);
    m_player = dynamic_cast<PlayerComponent*>(m_owner->GetComponent(PlayerComponent::TYPE));
    Enable(false);
}

// Goes back to the air state, so the next move tests for ground again instead of assuming it. The
// flat ground normal and the cleared look-at drop whatever an earlier ride left behind.
void CPlayerMechComponent::ResetComponent()
{
    SetState(STATE_IN_AIR);
    if (m_mechWeapon != nullptr)
        m_mechWeapon->ResetComponent();
    ResetControls();
    m_groundNormal.set(0.0f, 0.0f, 1.0f);
    m_cinematicLookAt = false;
    m_lookAtTimeLeft = -1;
    m_moved = false;
}

void CPlayerMechComponent::SetMech(CGameObject* mech)
{
    // The old weapon must stop reading this component's m_aimPoint before a new one takes its
    // place; two mechs would otherwise follow the same aim.
    if (m_mechWeapon != nullptr)
        m_mechWeapon->SetAimPointSource(nullptr);
    m_mech = mech;
    m_mechWeapon = mech != nullptr ? dynamic_cast<CWeaponComponent*>(mech->GetComponent(WEAPON_TYPE)) : nullptr;
    m_mechCamera = nullptr;
    // With no mech, weapon and camera are null by now, and Update does nothing beyond the base
    // component's share.
    if (mech == nullptr)
        return;
    if (m_owner != nullptr) {
        mech->SetPosition(m_owner->GetPosition());
        mech->ResetOldPosition();
        mech->SetRotation(m_owner->GetRotation());
    }
    if (m_mechWeapon != nullptr)
        m_mechWeapon->SetAimPointSource(&m_aimPoint);
    if (mech->GetSceneNode() != nullptr)
        m_mechCamera = dynamic_cast<vantry::scene::ICameraSceneNode*>(
            GetColladaCameraFromVisualScene(mech->GetSceneNode(), nullptr));
}

// Stores the state being left in m_previousState, even when the new state is the same one.
// EndCinematic returns to that value, so setting the cinematic state twice in a row would lose the
// state to go back to.
void CPlayerMechComponent::SetState(int state)
{
    m_previousState = m_state;
    // Only a cinematic that may be skipped swaps the pause button for its skip button.
    CLevel* level = CLevel::GetLevel();
    // Read once, so leaving and entering a cinematic within one call judge the buttons by the same
    // answer.
    const bool skippable = level != nullptr && level->m_cinematicSkippable;
    if (m_state == STATE_CINEMATIC && skippable)
        level->UpdateCinematicButtons(false);
    m_state = state;
    if (state == STATE_CINEMATIC) {
        ResetControls();
        if (skippable)
            level->UpdateCinematicButtons(true);
    }
}

void CPlayerMechComponent::StartCinematic(const vector3df&)
{
    // A second start would make SetState record the cinematic itself as the previous state. From
    // the ground, 0 is stored and EndCinematic goes back to 0; after a repeat it would find 2.
    if (m_state == STATE_CINEMATIC)
        return;
    SetState(STATE_CINEMATIC);
    EnablePlayerControl(false);
    ResetControls();
    vantry::os::Printer::logf(vantry::ELL_INFORMATION, "StartCinematic (Mech)");
}

// Belongs after a StartCinematic, whose SetState left the state to restore in m_previousState.
// Controls are reset before they are enabled again, so input from during the scene does not carry
// over.
void CPlayerMechComponent::EndCinematic()
{
    SetState(m_previousState);
    ResetControls();
    EnablePlayerControl(true);
    vantry::os::Printer::logf(vantry::ELL_INFORMATION, "EndCinematic (Mech)");
}

// --- Enable ---

void CPlayerMechComponent::Enable(bool on)
{
    ResetControls();
    if (m_mech != nullptr && m_mechWeapon != nullptr && m_owner != nullptr) {
        m_mech->SetPosition(m_owner->GetPosition());
        m_mech->SetRotation(m_owner->GetRotation());
        if (m_mech->GetZone() != m_owner->GetZone())
            m_mech->SetZone(m_owner->GetZone());
        m_mechWeapon->Enable(on);
        m_mechWeapon->SetVisible(on);
        m_mech->Enable(on);
        m_mech->SetVisible(on);
    }
    CWeaponManager* weapons = m_player != nullptr ? m_player->GetWeaponManager() : nullptr;
    if (on) {
        // Starting in the air makes the first Update run a move with gravity, which settles the
        // mech or finds that there is no ground.
        SetState(STATE_IN_AIR);
        if (CLevel* level = CLevel::GetLevel()) {
            // Lives only for this scope, so it covers exactly the interface switch on the next
            // line.
            const CKeepHeldMoveStick keep;
            level->SwitchToMechInterface();
        }
        if (weapons != nullptr) {
            // The on-foot trigger is released first, so the weapon is not put away with its fire
            // button still down.
            weapons->FireButtonRelease(0);
            const int current = weapons->GetCurrentWeaponIndex();
            // No current weapon is stored as 0, and on leaving 0 means the default weapon. Any
            // other saved index is forced back as it was.
            if (current == -1) {
                m_savedWeapon = 0;
            } else if (CWeaponComponent* weapon = weapons->GetWeapon(current)) {
                m_savedWeapon = current;
                weapon->Hide(1.0f);
            }
        }
        if (m_camera != nullptr && m_mechCamera != nullptr) {
            // Remembered for the way out; a non-null m_previousCamera there means a camera is owed
            // back.
            m_previousCamera = m_camera->GetCamera();
            m_camera->SetVantryCamera(m_mechCamera);
            // The camera's up follows the mech's sway.
            if (auto* custom = dynamic_cast<CCustomCameraSceneNode*>(m_mechCamera))
                custom->m_bFixedUpVector = false;
        }
        if (IAIControllerFlag* flag = m_aiFlag != nullptr ? m_aiFlag : PlayerLevelAIFlag())
            flag->SetPlayerOnFootFlag(false);
    } else {
        // The weapon is reset and both fire modes are stopped, so no shot goes on after the player
        // has left.
        if (m_mechWeapon != nullptr) {
            m_mechWeapon->ResetComponent();
            m_mechWeapon->FireStop(0);
            m_mechWeapon->FireStop(1);
        }
        // Only a mode that was riding hands the on-foot interface back: the disable of a mode
        // that never ran (its Init, a switch between two other modes) leaves the current one.
        if (CLevel* level = CLevel::GetLevel())
            if (m_enabled) {
                const CKeepHeldMoveStick keep;
                level->SwitchToOnFootInterface(false, false);
            }
        if (m_camera != nullptr && m_previousCamera != nullptr) {
            m_camera->SetVantryCamera(m_previousCamera);
            // Cleared once the camera is handed back, so a further disable leaves the current
            // camera alone.
            m_previousCamera = nullptr;
        }
        if (weapons != nullptr) {
            if (m_savedWeapon == 0)
                weapons->EquipDefaultWeapon();
            else
                weapons->ForceChangeWeapon(m_savedWeapon);
        }
        if (IAIControllerFlag* flag = m_aiFlag != nullptr ? m_aiFlag : PlayerLevelAIFlag())
            flag->SetPlayerOnFootFlag(true);
    }
    // Comes after the interface switch and the control resets above, which would otherwise discard
    // the stick the player is still holding.
    if (on)
        TakeHeldMoveStick();
    EnablePlayerControl(on);
    m_enabled = on;
}

// --- Damage and sounds ---

void CPlayerMechComponent::OnEvent(int event, const void* data)
{
    if (!m_enabled)
        return;
    // While the player rides the mech the on-foot mode hears nothing: god mode keeps the
    // player from becoming a corpse here, as the on-foot mode does.
    if (event == CHealthComponent::EVENT_DEATH_OVER) {
        if (data != nullptr && CombatSinglePlayerGodMode())
            *static_cast<bool*>(const_cast<void*>(data)) = false;
        return;
    }
    const CDamage* damage = CPlayerBaseComponent::DamageOfHealthEvent(event, data);
    if (damage == nullptr)
        return;
    // The base hears every blow, the killing one too: its flash shows where the blow came from,
    // and under god mode it gives the health back before the death goes on.
    if (auto* base = m_owner != nullptr ? dynamic_cast<CPlayerBaseComponent*>(m_owner->GetComponent(CPlayerBaseComponent::TYPE))
                                        : nullptr)
        base->ReceiveDamage(*damage);
    if (event == CHealthComponent::EVENT_DEAD || m_owner == nullptr || m_owner->IsDead())
        return;
    // The mech's armour gives back what the player does not keep of the hit; under god mode the
    // base's own handling (health back to the maximum) stands.
    if (CombatSinglePlayerGodMode())
        return;
    // The hit has already been taken off, so it is added back and only the record's share is
    // subtracted. A hit of 30 that took 100 down to 70, with a factor of 0.4, gives 70 + 30 - 12 =
    // 88. Without a record the factor is 1 and the whole hit stands.
    const float share = m_record ? m_record->m_damageFactor : 1.0f;
    m_owner->SetHealth(m_owner->GetHealth() + damage->m_amount - damage->m_amount * share);
}

void CPlayerMechComponent::PlayStepSound()
{
    if (m_stepTimer > 0)
        return;
    // Restarted before the checks below, so a step that cannot sound uses up the interval too.
    // Only Update counts it down.
    m_stepTimer = STEP_SOUND_MS;
    if (m_mech == nullptr || !m_mech->IsEnabled() || !m_record || m_record->m_stepSounds.empty())
        return;
    const std::size_t count = m_record->m_stepSounds.size();
    // The empty list was ruled out above, so the modulo never divides by zero; the cast to an
    // unsigned type keeps the index from being negative.
    const std::size_t pick = static_cast<std::size_t>(platform::Rand()) % count;
    if (AuvoSoundManager::Singleton != nullptr)
        AuvoSoundManager::Singleton->Play(m_record->m_stepSounds[pick].m_name.c_str(), false, 0, 0, false);
}

// Draws from what the last UpdateAim left in the aim members, so it shows the aim of the latest
// frame. Nothing is drawn in a cinematic or without a mech weapon.
void CPlayerMechComponent::DrawTargetCrosshair(int alpha)
{
    if (m_mechWeapon != nullptr && m_state != STATE_CINEMATIC)
        m_mechWeapon->DrawTargetCrossHair(m_aimTarget, m_outOfRange, m_targetDistance, m_aimPoint, alpha);
}

// --- Frame ---

void CPlayerMechComponent::Update(int frameMs)
{
    if (m_owner == nullptr)
        return;
    if (auto* base = dynamic_cast<CPlayerBaseComponent*>(m_owner->GetComponent(CPlayerBaseComponent::TYPE)))
        base->UpdateBase(frameMs);
    if (m_mechWeapon == nullptr || m_mech == nullptr)
        return;
    // A destroyed mech ends the ride: this mode gives everything back first, then the on-foot
    // component takes over. Returning here keeps the rest of the frame from driving the dead mech.
    if (m_mech->IsDead()) {
        Enable(false);
        if (m_player != nullptr)
            m_player->Enable(true);
        return;
    }
    if (m_stepTimer > 0)
        m_stepTimer -= frameMs;
    UpdateLookAt(frameMs);
    UpdateFromInput(frameMs);
    UpdateAim();
    UpdateFire(0, m_firePressed, m_fireHeld, m_fireReleased, frameMs);
    UpdateFire(1, m_fire2Pressed, m_fire2Held, m_fire2Released, frameMs);
    // Cleared each frame and set again only by the branches that move, in this component and in
    // the player component alike.
    m_moved = false;
    if (m_player != nullptr)
        m_player->m_moved = false;
    const vector3df position = m_mech->GetPosition();
    if (m_state == STATE_IN_AIR) {
        m_moved = true;
        if (m_player != nullptr)
            m_player->m_moved = true;
        const vector3df velocity = m_player != nullptr ? m_player->m_controlVelocity : vector3df(0.0f, 0.0f, 0.0f);
        // MoveTo returns true while there is no ground, so false means the mech has landed.
        if (!MoveTo(position + velocity * static_cast<float>(frameMs), true))
            SetState(STATE_ON_GROUND);
    } else if (m_state == STATE_ON_GROUND) {
        // The axes are flattened so that looking up or down does not slow the walk: at a pitch of
        // 20 degrees the raw forward axis would have only about 0.94 of its length along the
        // floor. The speed is per millisecond, as it is multiplied by frameMs below.
        const vector3df v = (MechFlat(m_owner->m_axisX) * m_moveX + MechFlat(m_owner->m_axisY) * m_moveY) *
                            PlayerComponent::MoveSpeedPerUnit(m_owner);
        // With the stick at rest no move is made, so a standing mech skips the collision work and
        // keeps its ground state.
        if (std::fabs(v.X) > 0.000001f || std::fabs(v.Y) > 0.000001f || std::fabs(v.Z) > 0.000001f) {
            m_moved = true;
            if (m_player != nullptr)
                m_player->m_moved = true;
            vector3df target = position + v * static_cast<float>(frameMs);
            // The target is pulled back for the weapon before the body is collided, so MoveTo
            // works on the shortened step.
            UpdateWeaponCollision(target);
            if (MoveTo(target, true))
                SetState(STATE_IN_AIR);
        }
    }
}

void CPlayerMechComponent::UpdateFromInput(int frameMs)
{
    CPlayerControl::UpdateFromInput(frameMs);
    if (m_owner == nullptr)
        return;
    if (!m_cinematicLookAt) {
        TurnOwner(m_owner, frameMs);
        // The excess is turned back rather than the angle being set: a pitch of 25 gets a turn of
        // -5, and -23 gets +3. A cinematic look-at skips this block, limit included.
        const float pitch = m_owner->GetRotation().X;
        if (pitch > MAX_PITCH)
            m_owner->RotatePitch(MAX_PITCH - pitch);
        else if (pitch < -MAX_PITCH)
            m_owner->RotatePitch(-MAX_PITCH - pitch);
    }
    // Also done during a cinematic look-at, so the mech follows the turn that UpdateLookAt gave
    // the owner.
    if (m_mech != nullptr)
        m_mech->SetRotation(m_owner->GetRotation());
}

// Finds the aim point and target for this frame. It uses owner, mech and weapon without null
// tests, so it may run only after Update has checked them. Distances are compared squared: a range
// of 50 becomes 2500, and a target 60 away, at 3600, is dropped.
void CPlayerMechComponent::UpdateAim()
{
    const float range = static_cast<float>(m_mechWeapon->GetMaxRange());
    const float rangeSquared = range * range;
    if (m_camera != nullptr && m_camera->GetCamera() != nullptr)
        m_aimOrigin = m_camera->GetCamera()->getAbsolutePosition();
    else
        m_aimOrigin = m_owner->GetPosition() + vector3df(0.0f, 0.0f, m_owner->GetHeight());
    // The starting aim point lies far ahead along the mech's facing, so the weapon has a direction
    // even when no target is found.
    m_aimPoint = m_aimOrigin + m_mech->m_axisY * 100000.0f;
    if (m_player == nullptr || m_player->GetWeaponManager() == nullptr)
        return;
    m_player->GetWeaponManager()->AcquireTarget(m_aimOrigin, m_aimPoint, m_aimTarget, m_outOfRange, rangeSquared,
                                                m_targetDistance);
    CGameObject* target = m_aimTarget.m_target;
    if (target == nullptr) {
        m_outOfRange = false;
        return;
    }
    if (m_targetDistance > rangeSquared) {
        m_aimTarget.m_target = nullptr;
        return;
    }
    // Line of sight: the target's own collision body must not hide it from the ray.
    IComponent* collision = target->GetComponent(kMechCollisionType);
    // The old setting is remembered so that a body that was already off stays off. No return may
    // be added between here and the end of the method, or the target would keep its collision
    // disabled.
    const bool wasEnabled = collision != nullptr && collision->IsEnabled();
    if (wasEnabled)
        collision->Enable(false);
    CLevel* level = CLevel::GetLevel();
    vector3df hit;
    vantry::core::triangle3df triangle;
    const vector3df ray = m_aimTarget.m_point - m_aimOrigin;
    // Only a hit nearer than the target's point blocks the view. The target is then dropped and
    // the aim point moves onto the obstacle.
    if (level != nullptr && level->RayCollision(m_aimOrigin, ray, hit, triangle, nullptr) &&
        hit.getDistanceFromSQ(m_aimOrigin) < ray.getLengthSQ()) {
        m_aimTarget.m_target = nullptr;
        m_aimPoint = hit;
    }
    if (wasEnabled)
        collision->Enable(true);
}

// Fires one of the two modes; mode indexes m_shotCount and has to be 0 or 1. A press is used up
// only when the weapon can fire, so one made too early stays pending. Both modes change the same
// spread angle, at a rate per second: a growth of 2 over a 33 ms frame adds 0.066.
void CPlayerMechComponent::UpdateFire(int mode, bool& pressed, bool held, bool& released, int frameMs)
{
    float s = m_mechWeapon->GetSpreadAngle();
    const float growth = m_record ? m_record->m_fireSpreadInc : 0.0f;
    const float recovery = m_record ? m_record->m_spreadDec : 0.0f;
    if (pressed && m_mechWeapon->CanFire(mode)) {
        m_shotCount[mode] += m_mechWeapon->FireWeapon(nullptr, false, mode) ? 1 : 0;
        s += static_cast<float>(frameMs) * growth * 0.001f;
        pressed = false;
    } else if (held && m_mechWeapon->HasContinousFire(mode) && m_mechWeapon->CanFire(mode)) {
        m_shotCount[mode] += m_mechWeapon->FireWeapon(nullptr, false, mode) ? 1 : 0;
        s += static_cast<float>(frameMs) * growth * 0.001f;
    } else if (released) {
        m_mechWeapon->FireStop(mode);
        released = false;
        s -= static_cast<float>(frameMs) * recovery * 0.001f;
    } else {
        // Nothing was fired or released, so the spread angle is left as it is.
        return;
    }
    // The upper bound is kept from going negative because std::clamp needs its low bound not to
    // exceed its high one. Without a record the bound is 0 and the spread closes completely.
    const float maxSpread = m_record ? std::max(0.0f, m_record->m_maxSpread) : 0.0f;
    m_mechWeapon->SetSpreadAngle(std::clamp(s, 0.0f, maxSpread));
}

// --- Look-at ---

void CPlayerMechComponent::CinematicLookAt(const vector3df& target, int timeMs)
{
    m_lookAtTarget = target;
    m_lookAtStarted = false;
    m_cinematicLookAt = true;
    m_lookAtTimeLeft = m_lookAtTime = timeMs;
    if (timeMs < 0)
        m_pitchStep = 0.0f;
    m_lookAtHold = m_lookAtHoldTime = 0;
}

void CPlayerMechComponent::LookAt(const vector3df& target, int timeMs, int holdMs)
{
    if (m_cinematicLookAt)
        return;
    m_lookAtTarget = target;
    m_lookAtTimeLeft = m_lookAtTime = timeMs;
    m_lookAtHoldTime = holdMs;
    m_lookAtStarted = false;
    if (timeMs < 0)
        m_pitchStep = 0.0f;
}

// Blends the owner's rotation from where it stood at the first update to the direction of the
// target. A negative m_lookAtTimeLeft means no turn is running.
void CPlayerMechComponent::UpdateLookAt(int frameMs)
{
    m_lookAtHold -= frameMs;
    if (m_owner == nullptr || m_lookAtTimeLeft < 0 || m_lookAtHold > 0)
        return;
    if (!m_lookAtStarted) {
        m_lookAtStarted = true;
        m_owner->GetQuaternionRotation(m_lookAtStart);
        // The direction is taken from the eye, the owner's position raised by its height, so the
        // view and not the feet faces the target.
        const vector3df eye = m_owner->GetPosition() + vector3df(0.0f, 0.0f, m_owner->GetHeight());
        PlayerComponent::GetQuatFromDir(m_lookAtEnd, m_lookAtTarget - eye, vector3df(0.0f, 0.0f, 1.0f));
        m_pitchStep = 0.0f;
    }
    m_lookAtTimeLeft -= frameMs;
    if (m_lookAtTimeLeft < 0) {
        // The last step sets the exact end rotation, so uneven frame times leave no remainder.
        // After a cinematic turn the look values are cleared too, so the control does not add old
        // pitch to the new view.
        m_owner->SetRotationQauternion(m_lookAtEnd);
        if (m_cinematicLookAt) {
            m_pitchStep = m_targetSet = m_pitchRate = 0.0f;
            m_cinematicLookAt = false;
            m_idleTime = 0;
            m_yawRateTarget = m_yawRate;
        }
        return;
    }
    // Runs from 0 to 1: with 750 of 1000 ms left it is 0.25. The test avoids dividing by a turn
    // time of 0.
    const float t = m_lookAtTime > 0 ? 1.0f - static_cast<float>(m_lookAtTimeLeft) / static_cast<float>(m_lookAtTime)
                                     : 1.0f;
    m_owner->SetRotationQauternion(PlayerComponent::LookSlerp(m_lookAtStart, m_lookAtEnd, t));
}

// --- Movement ---

vector3df CPlayerMechComponent::Radii() const
{
    const float r = m_mech->GetRadius();
    return vector3df(r, r, m_mech->GetHeight() + 2.0f * r);
}

// Moves result out of the actors met on the way from the mech's position and crushes breakable
// objects there. Returns the number of pushes, which tells MoveTo whether a second collision pass
// is needed. Objects with actor collision are only pushed away from; the others are tested for
// breaking.
int CPlayerMechComponent::PushOutOfActors(vector3df& result)
{
    CZone* zone = m_mech->GetZone();
    if (zone == nullptr)
        return 0;
    const float reach = kMechPushFactor * m_mech->GetRadius();
    int pushes = 0;
    bool restart = true;
    // Every push changes the end of the path, so the list is walked again from the start. The
    // limit ends the loop when two actors keep pushing the mech back and forth between them.
    while (restart && pushes < MAX_PUSHES) {
        restart = false;
        Capsule body;
        body.a = m_mech->GetPosition();
        body.b = result;
        body.radius = reach;
        for (CGameObject* other : zone->m_objects) {
            if (other == nullptr || other == m_mech || other == m_owner || other->IsDead() || !other->IsVisible())
                continue;
            if (other->HasActorsCollision()) {
                Sphere sphere;
                sphere.centre = other->GetPosition();
                sphere.radius = other->GetRadius();
                vector3df contact;
                if (!body.TestSphereIntersection(sphere, contact))
                    continue;
                vector3df away(contact.X - sphere.centre.X, contact.Y - sphere.centre.Y, 0.0f);
                if (away.getLengthSQ() == 0.0f)
                    away = -MechFlat(m_owner->m_axisY); // dead centre: back off the way it came
                if (away.getLengthSQ() > 0.0f)
                    away.normalize();
                // The extra unit leaves a gap so that the next pass does not touch the same actor
                // again. With a reach of 17 and a sphere radius of 5, the mech ends 23 from the
                // centre. Height is not changed.
                const float d = reach + sphere.radius + 1.0f;
                result.X = sphere.centre.X + away.X * d;
                result.Y = sphere.centre.Y + away.Y * d;
                vantry::os::Printer::logf(vantry::ELL_INFORMATION, "Collision with Object ID: %d", other->GetID());
                ++pushes;
                restart = true;
                break;
            }
            if (other->IsBreakable()) {
                auto* targetable = dynamic_cast<CTargetableComponent*>(other->m_targetable);
                TTarget hit;
                if (targetable != nullptr && targetable->CheckCollisionWithRay(body, hit)) {
                    CDamage crush;
                    // Damage equal to the object's whole remaining health, so one touch is enough
                    // to break it.
                    crush.m_amount = other->GetHealth();
                    crush.m_type = DAMAGE_CRUSH;
                    crush.m_reactionIndex = -1;
                    crush.m_attacker = nullptr;
                    other->ReceiveDamage(crush, false);
                }
            }
        }
    }
    return pushes;
}

// Moves mech and owner together and returns true when there is no ground below, which is also the
// answer without a mech or owner. With no-clip on or no collision world the target is taken
// directly and the answer is false.
bool CPlayerMechComponent::MoveTo(const vector3df& target, bool gravity)
{
    if (m_mech == nullptr || m_owner == nullptr)
        return true;
    CLevel* level = CLevel::GetLevel();
    CCollisionManager* world = level != nullptr ? level->GetCollisionManager() : nullptr;
    const vector3df radii = Radii();
    vector3df result = target;
    bool noGround = false;
    if (!s_bNoClip && world != nullptr)
        world->CollideEllipsoidWithWorld(m_mech->GetPosition(), target, radii, result, m_groundNormal, noGround,
                                         gravity);
    m_lastPushCount = PushOutOfActors(result);
    // A push can end inside a wall, so the pushed position is collided with the world again from
    // the old position. Under no-clip the pushes are counted but the plain target is restored.
    if (m_lastPushCount > 0) {
        const vector3df pushed = result;
        if (s_bNoClip || world == nullptr)
            result = target;
        else
            world->CollideEllipsoidWithWorld(m_mech->GetPosition(), pushed, radii, result, m_groundNormal, noGround,
                                             gravity);
    }
    m_mech->SetPosition(result);
    // Places the owner along the mech's own up axis, so it leans with the mech. With a Z radius of
    // 300 and an owner height of 180, it sits 120 above the mech's position.
    const float lift = radii.Z - m_owner->GetHeight();
    m_owner->SetPosition(result + m_mech->m_axisZ * lift);
    // Below 0.5 the slope is steeper than 60 degrees. A wall normal of (1, 0, 0) gives the axis
    // (0, 1, 0) and becomes about (0.71, 0, 0.71). A normal pointing straight down has no such
    // axis, so X is used instead.
    if (m_groundNormal.Z < 0.5f) {
        // Too steep to stand on: straight up turned 45 degrees towards the slope.
        vector3df axis = vector3df(0.0f, 0.0f, 1.0f).crossProduct(m_groundNormal);
        if (axis.getLengthSQ() > 0.0f)
            axis.normalize();
        else
            axis.set(1.0f, 0.0f, 0.0f);
        const float s = std::sin(0.785398163f);
        m_groundNormal.set(axis.Y * s, -axis.X * s, std::cos(0.785398163f));
    }
    return noGround;
}

// Casts a ray from the intended position to each collision point the weapon has. What lies beyond
// the hit is that point's depth, and the larger depth counts, not the sum: 3 and 8 move the
// position back by 8. No hit leaves it unchanged.
void CPlayerMechComponent::UpdateWeaponCollision(vector3df& position)
{
    CLevel* level = CLevel::GetLevel();
    if (level == nullptr || m_mechWeapon == nullptr)
        return;
    float depth = 0.0f;
    vector3df points[2];
    const bool has[2] = {m_mechWeapon->GetCollisionPoint(points[0]), m_mechWeapon->GetSecondCollisionPoint(points[1])};
    for (int i = 0; i < 2; ++i) {
        if (!has[i])
            continue;
        vector3df hit;
        vantry::core::triangle3df triangle;
        if (level->RayCollision(position, points[i] - position, hit, triangle, nullptr))
            depth = std::max(depth, hit.getDistanceFrom(points[i]));
    }
    position -= m_owner->m_axisY * depth;
}
