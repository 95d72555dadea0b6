/*
 * Lets the player's look and fire input drive a mounted gun, while the player's position and
 * rotation are taken from the gun each frame. SetMachineGun must bind the gun's body, weapon and
 * camera before Enable(true), because entering reads all three. Enable then swaps camera,
 * interface and AI flag, and Update runs input, timed turn, car motion, fire, player placement and
 * aiming in that order. The weapon holds a pointer to m_aimEnd, so each new aim ray reaches it
 * without another call.
 */
#include "game/player/CPlayerMachineGunComponent.h"

#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/ISceneNode.h"
#include "game/app/GameUtils.h"
#include "game/level/CCustomCameraSceneNode.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/script/CLuaScriptManager.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using vantry::core::CMatrix4;
using vantry::core::quaternion;
using vantry::core::vector3df;

namespace {

constexpr float kGunRadToDeg = 57.29577951308232f;
constexpr int kGunCarPhysicsType = 69;
// The object event a gun's weapon gets when its gunner leaves (its AI may take over again).
constexpr int kGunLeftEvent = 26;
constexpr int kGunInteractiveType = 56;

// The rotation part of a node's absolute transformation, inverted: world directions into the
// gun's own frame.
vector3df GunToLocal(const vantry::scene::ISceneNode* node, const vector3df& v)
{
    // Without a node, or with a matrix that has no inverse, the direction comes back unchanged, so
    // world axes then serve as the gun's axes.
    if (node == nullptr)
        return v;
    CMatrix4<float> inverse;
    if (!node->getAbsoluteTransformation().getInverse(inverse))
        return v;
    vector3df out;
    inverse.rotateVect(out, v);
    return out;
}

// The y axis of a node's absolute transformation (the gun's forward), normalised.
vector3df GunForwardOf(const vantry::scene::ISceneNode* node)
{
    const CMatrix4<float>& m = node->getAbsoluteTransformation();
    // Elements 4 to 6 are the matrix's second row, its y axis. Normalising removes any scale, so
    // the aim ray built from it keeps its set length. The node must not be null; Update uses the
    // owner's own axis when there is none.
    vector3df y(m[4], m[5], m[6]);
    return y.normalize();
}

// The gun may be left through its interface's exit button only when its level script holds
// the gun's exit handler ("Obj<id>_OnExit") for its interactive component to call.
bool GunHasExitScript(const CGameObject* gun)
{
    if (gun == nullptr || gun->GetComponent(kGunInteractiveType) == nullptr || CLuaScriptManager::Singleton == nullptr)
        return false;
    char name[64];
    // A gun with id 12 looks for "Obj12_OnExit"; a reference of -1 means the script has no such
    // function.
    std::snprintf(name, sizeof(name), "Obj%d_OnExit", gun->GetID());
    return CLuaScriptManager::Singleton->GetFuncRef(name) != -1;
}

} // namespace

// The look control starts out reading the player's own yaw and pitch; SetMachineGun later points
// it at the gun body. Health events are listened to from construction on, so OnEvent has to check
// whether the mode is on.
CPlayerMachineGunComponent::CPlayerMachineGunComponent(CGameObject* owner)
    : IComponent(TYPE, owner), CPlayerControl(owner != nullptr ? &owner->m_rotation.Z : nullptr,
                                              owner != nullptr ? &owner->m_rotation.X : nullptr)
{
    m_aimDistanceSquared = m_aimTarget.m_distance;
    CPlayerBaseComponent::ListenToHealth(owner, this);
}

// The vehicle's weapon is not touched here: the level may have deleted the vehicle first. The
// weapon only fires through this mode, so its aim point source is not read after this.
CPlayerMachineGunComponent::~CPlayerMachineGunComponent() = default;

void CPlayerMachineGunComponent::Init()
{
    // A camera already set by the level is kept; the lookup only fills a gap.
    if (m_camera == nullptr)
        m_camera = PlayerLevelCamera();
    if (m_owner != nullptr)
        m_player = dynamic_cast<PlayerComponent*>(m_owner->GetComponent(PlayerComponent::TYPE));
    // The flag is cleared directly rather than through Enable(false), so Init does not switch
    // interfaces or touch the AI flag.
    m_enabled = false;
    m_lookAtTime = 0;
    m_lookAtTimeLeft = 0;
}

// Forgets the car's last height and tilt (the identity rotation), so FollowCar does not carry over
// the motion of an earlier ride.
void CPlayerMachineGunComponent::ResetComponent()
{
    m_previousCarHeight = 0.0f;
    m_previousCarTilt = quaternion(0.0f, 0.0f, 0.0f, 1.0f);
}

void CPlayerMachineGunComponent::SetMachineGun(CGameObject* gun)
{
    // The old weapon is detached while its pointer is still known; otherwise it would go on
    // reading this component's aim point after another gun is manned.
    if (m_gunWeapon != nullptr)
        m_gunWeapon->SetAimPointSource(nullptr);
    m_gun = gun;
    m_aimAssist.Clear();
    m_gunBody = gun != nullptr ? dynamic_cast<IMountedGunBody*>(gun->GetComponent(GUN_AI_TYPE)) : nullptr;
    m_gunWeapon = gun != nullptr ? dynamic_cast<CWeaponComponent*>(gun->GetComponent(WEAPON_TYPE)) : nullptr;
    if (m_gunWeapon != nullptr)
        m_gunWeapon->SetAimPointSource(&m_aimEnd);
    // Cleared first, so a gun without a scene node or a model camera leaves it null and EnterGun
    // then keeps the current view.
    m_gunCamera = nullptr;
    if (gun != nullptr && gun->GetSceneNode() != nullptr)
        m_gunCamera = dynamic_cast<vantry::scene::ICameraSceneNode*>(
            GetColladaCameraFromVisualScene(gun->GetSceneNode(), nullptr));
    // Absolute look targets (the gyroscope, a drag) are computed from the gun body's angles.
    if (m_gunBody != nullptr) {
        // These point straight at the gun body's angles, so they are valid only while that body
        // exists; binding another gun, or null, replaces them.
        m_yawSource = &m_gunBody->BodyYaw();
        m_pitchSource = &m_gunBody->BodyPitch();
    } else if (m_owner != nullptr) {
        m_yawSource = &m_owner->m_rotation.Z;
        m_pitchSource = &m_owner->m_rotation.X;
    }
}

// --- Enable ---

void CPlayerMachineGunComponent::Enable(bool on)
{
    ResetControls();
    if (m_gunWeapon != nullptr)
        m_gunWeapon->Enable(on);
    if (on)
        EnterGun();
    else
        LeaveGun();
    EnablePlayerControl(on);
    // Written last on purpose: LeaveGun still needs the old value to tell leaving a manned gun
    // from disabling a mode that was not on.
    m_enabled = on;
}

void CPlayerMachineGunComponent::EnterGun()
{
    if (m_owner != nullptr) {
        // Both links are set to the gun, and LeaveGun clears each one only if it still points at
        // this gun.
        m_owner->m_parentObject = m_gun;
        m_owner->m_usedObject = m_gun;
    }
    if (m_gunBody != nullptr)
        m_gunBody->ReservedBy(m_owner);
    if (CLevel* level = CLevel::GetLevel())
        level->SwitchToMachineGunInterface(GunHasExitScript(m_gun),
                                           m_gunWeapon != nullptr && m_gunWeapon->HasSecondaryFire());
    // A fire held on foot is released here; otherwise the on-foot weapon would keep the press and
    // ignore the first one after the player gets off.
    if (m_player != nullptr && m_player->GetWeaponManager() != nullptr)
        m_player->GetWeaponManager()->FireButtonRelease(0);
    if (m_camera != nullptr && m_gunCamera != nullptr) {
        // The current camera is saved before it is replaced, since LeaveGun has no other way back
        // to it.
        m_previousCamera = m_camera->GetCamera();
        m_camera->SetVantryCamera(m_gunCamera);
        // The camera's up follows the gun (and the car it may sit on).
        if (auto* custom = dynamic_cast<CCustomCameraSceneNode*>(m_gunCamera))
            custom->m_bFixedUpVector = false;
        // Five centimetres of the level: in a level in metres, five units would cut away the
        // gun's own barrel and all that comes near it.
        m_gunCamera->setNearValue(GUN_CAMERA_NEAR * m_camera->UnitsPerCentimetre());
    }
    if (IAIControllerFlag* flag = m_aiFlag != nullptr ? m_aiFlag : PlayerLevelAIFlag())
        flag->SetPlayerOnFootFlag(false);
}

void CPlayerMachineGunComponent::LeaveGun()
{
    if (m_gunWeapon != nullptr && m_owner != nullptr) {
        // The player steps off onto the ground under the camera, looked for from a metre above
        // it down to ten metres; above a hole it stays where the camera put it. The metre and the
        // ten are a hundredth as many units in a level in metres, where 100 and 1000 units would
        // put the player on a roof a hundred metres up or a floor far below.
        const float unit = PlayerComponent::CentimetreOf(m_owner);
        // This has to run before the camera is switched back below, while the view is still the
        // gun's. In a centimetre level the ray starts 100 units above the camera and is 1000 long,
        // so it ends 900 below it; in a metre level it starts 1 above and ends 9 below.
        const vector3df from = ActiveCameraPosition() + vector3df(0.0f, 0.0f, 100.0f * unit);
        vector3df hit;
        vantry::core::triangle3df triangle;
        CLevel* level = CLevel::GetLevel();
        const vector3df down(0.0f, 0.0f, -1000.0f * unit);
        if (level != nullptr && level->RayCollision(from, down, hit, triangle, nullptr))
            m_owner->SetPosition(hit);
        m_gunWeapon->FireStop(0);
        m_gunWeapon->OnEvent(kGunLeftEvent, nullptr);
    }
    // Only the gun this mode put the player on is left: a disable while the player rides
    // something else (Init, a switch from another mode) keeps that.
    if (m_owner != nullptr && m_gun != nullptr && m_owner->m_parentObject == m_gun)
        m_owner->m_parentObject = nullptr;
    if (m_owner != nullptr && m_gun != nullptr && m_owner->m_usedObject == m_gun)
        m_owner->m_usedObject = nullptr;
    // From here m_enabled still tells whether the gun was really manned. Without that check,
    // disabling an idle mode would deactivate the gun and switch the interface and camera under
    // another mode.
    if (m_gunBody != nullptr && m_enabled)
        m_gunBody->Deactivate();
    if (CLevel* level = CLevel::GetLevel())
        if (m_enabled)
            level->SwitchToOnFootInterface(true, false);
    if (m_camera != nullptr && m_previousCamera != nullptr && m_enabled) {
        m_camera->SetVantryCamera(m_previousCamera);
        // Cleared once used, so a later disable cannot bring back an old camera.
        m_previousCamera = nullptr;
    }
    if (IAIControllerFlag* flag = m_aiFlag != nullptr ? m_aiFlag : PlayerLevelAIFlag())
        flag->SetPlayerOnFootFlag(true);
}

// --- Damage ---

void CPlayerMachineGunComponent::ReceiveDamage(const CDamage& damage)
{
    // Hits after death are dropped; the next Update sees the dead owner and leaves the gun.
    if (m_owner != nullptr && m_owner->IsDead())
        return;
    CPlayerBaseComponent::PassDamageToBase(m_owner, damage);
}

void CPlayerMachineGunComponent::OnEvent(int event, const void* data)
{
    if (!m_enabled)
        return;
    if (const CDamage* damage = CPlayerBaseComponent::DamageOfHealthEvent(event, data))
        ReceiveDamage(*damage);
}

// --- Look ---

void CPlayerMachineGunComponent::UpdateFromInput(int frameMs)
{
    CPlayerControl::UpdateFromInput(frameMs);
    if (m_gunBody == nullptr)
        return;
    // RotateBodyYaw takes a change, not an angle, so an absolute target is turned into a
    // difference: target 30 with the body at 10 turns it by 20. The flag is cleared so that this
    // happens once.
    if (m_targetSet != 0.0f) {
        m_gunBody->RotateBodyYaw(m_targetYaw - m_gunBody->BodyYaw());
        m_targetSet = 0.0f;
    }
    // The yaw rate moves one step a frame towards its target and snaps to it within 0.001, so
    // rounding cannot make it step past.
    if (m_yawRate != m_yawRateTarget) {
        m_yawRate += m_yawRateStep;
        if (std::fabs(m_yawRate - m_yawRateTarget) <= 0.001f)
            m_yawRate = m_yawRateTarget;
    }
    const float pitch = m_gunBody->BodyPitch();
    // A direct pitch rate wins over a stepped pitch target.
    if (m_pitchRate != 0.0f) {
        m_gunBody->RotateBodyPitch(m_pitchRate);
    } else if ((m_pitchStep < 0.0f && m_targetPitch < pitch) || (m_pitchStep > 0.0f && m_targetPitch > pitch)) {
        // Steps towards the target, then takes back any overshoot. With pitch 2, target 0 and step
        // -4 the body reaches -2, is turned back by 2 to land on 0, and the step is cleared. The
        // pitch is read again after the step because the gun body applies its own limits.
        m_gunBody->RotateBodyPitch(m_pitchStep);
        const float now = m_gunBody->BodyPitch();
        if ((m_pitchStep < 0.0f && m_targetPitch >= now) || (m_pitchStep > 0.0f && m_targetPitch <= now)) {
            m_gunBody->RotateBodyPitch(m_targetPitch - now);
            m_pitchStep = 0.0f;
        }
    }
    // 0.02 is one fiftieth, so the rate is degrees per 50 ms: a rate of 2 over a 50 ms frame turns
    // the gun by 2 degrees. A positive rate lowers the yaw.
    m_gunBody->RotateBodyYaw(-(m_yawRate * static_cast<float>(frameMs)) * 0.02f);
}

// Only stores start angles, goal angles and times; UpdateGunLookAt does the turning over the
// following frames. A new call replaces a turn in progress.
void CPlayerMachineGunComponent::LookAt(const vector3df& point, int timeMs, int holdMs)
{
    if (m_gunBody == nullptr || m_owner == nullptr)
        return;
    const vector3df eye = m_owner->GetPosition() + vector3df(0.0f, 0.0f, m_owner->GetHeight());
    vector3df d = GunToLocal(m_gunBody->GetBodyNode(), point - eye);
    // A point at the eye (or a non-finite one) gives no direction to turn to.
    if (!(d.getLengthSQ() > 0.0f) || !std::isfinite(d.getLengthSQ()))
        return;
    d.normalize();
    m_lookAtTime = timeMs;
    m_lookAtTimeLeft = timeMs;
    m_lookAtHold = holdMs;
    m_lookAtHoldTime = holdMs;
    m_startYaw = m_gunBody->BodyYaw();
    m_startPitch = m_gunBody->BodyPitch();
    // The angle above the horizon: a local Z of 0 gives 0 degrees, 0.5 gives 90 - 60 = 30, and 1
    // gives 90. The clamp keeps rounding from pushing acos outside its range, which would give
    // NaN.
    m_targetPitchGoal = 90.0f - std::acos(std::clamp(d.Z, -1.0f, 1.0f)) * kGunRadToDeg;
    vector3df h(d.X, d.Y, 0.0f);
    if (h.getLengthSQ() > 0.0f)
        h.normalize();
    else
        h.set(0.0f, 1.0f, 0.0f); // straight up or down: keep facing ahead
    // Yaw is measured from the y axis, but acos cannot tell the sides apart, so the sign comes
    // from X: a direction along +X gives -90, along -X gives 90.
    m_targetYawGoal = std::acos(std::clamp(h.Y, -1.0f, 1.0f)) * kGunRadToDeg;
    if (h.X > 0.0f)
        m_targetYawGoal = -m_targetYawGoal;
    if (m_targetYawGoal > 180.0f)
        m_targetYawGoal -= 360.0f;
    if (m_targetPitchGoal < -180.0f)
        m_targetPitchGoal += 360.0f;
}

void CPlayerMachineGunComponent::UpdateGunLookAt(int frameMs)
{
    // The hold runs out first, and the turn advances in the same frame the hold ends. With a hold
    // of 100, a turn of 200 and 50 ms frames, the first frame only waits and the second leaves 150
    // ms of turn.
    m_lookAtHoldTime -= frameMs;
    if (m_gunBody == nullptr || m_lookAtTimeLeft <= 0 || m_lookAtHoldTime > 0)
        return;
    m_lookAtTimeLeft -= frameMs;
    float yaw = m_targetYawGoal;
    float pitch = m_targetPitchGoal;
    if (m_lookAtTimeLeft >= 1 && m_lookAtTime > 0) {
        // The share of the turn already done: 150 of 200 ms left gives 0.25, so a turn from 0 to
        // 40 degrees stands at 10. Once the time is used up the exact goals apply, so no rounding
        // remains.
        const float f = 1.0f - static_cast<float>(m_lookAtTimeLeft) / static_cast<float>(m_lookAtTime);
        yaw = m_startYaw + f * (m_targetYawGoal - m_startYaw);
        pitch = m_startPitch + f * (m_targetPitchGoal - m_startPitch);
    }
    // The difference is taken from the body's present angles, so a running turn overrides the look
    // input applied earlier in the frame.
    m_gunBody->RotateBodyYaw(yaw - m_gunBody->BodyYaw());
    m_gunBody->RotateBodyPitch(pitch - m_gunBody->BodyPitch());
}

// --- Frame ---

void CPlayerMachineGunComponent::Update(int frameMs)
{
    if (m_owner == nullptr)
        return;
    if (auto* base = dynamic_cast<CPlayerBaseComponent*>(m_owner->GetComponent(CPlayerBaseComponent::TYPE)))
        base->UpdateBase(frameMs);
    if (m_owner->IsDead()) {
        // The gun is left before the on-foot mode is enabled, so the switch back is complete when
        // that mode takes over. Nothing else of the gun's frame runs after it.
        Enable(false);
        if (m_player != nullptr)
            m_player->Enable(true);
        return;
    }
    UpdateFromInput(frameMs);
    UpdateGunLookAt(frameMs);
    FollowCar();
    // Firing comes before the aim ray is rebuilt below, so a shot uses the aim point left by the
    // previous frame, including any shift by the aim assist.
    if (m_gunWeapon != nullptr)
        UpdateFire(frameMs);
    if (m_gun != nullptr) {
        // Shown again every frame, together with the object it sits on, whatever else hid them
        // meanwhile.
        m_gun->SetVisible(true);
        if (m_gun->m_parentObject != nullptr)
            m_gun->m_parentObject->SetVisible(true);
    }
    PlaceOwnerAtCamera();
    // PlaceOwnerAtCamera lowered the player by its height, so adding the height gives the camera's
    // position again: camera at 300 and height 180 put the player at 120 and the eye at 300.
    m_eye = m_owner->GetPosition() + vector3df(0.0f, 0.0f, m_owner->GetHeight());
    const vantry::scene::ISceneNode* bodyNode = m_gunBody != nullptr ? m_gunBody->GetBodyNode() : nullptr;
    const vector3df forward = bodyNode != nullptr ? GunForwardOf(bodyNode) : m_owner->m_axisY;
    m_aimEnd = m_eye + forward * AIM_LENGTH;
    // Comes before AcquireTarget because it may move m_aimEnd, and the target must be looked for
    // along the moved ray.
    UpdateAimAssist(frameMs, bodyNode, forward);
    if (m_gunWeapon != nullptr && m_player != nullptr && m_player->GetWeaponManager() != nullptr) {
        const float range = static_cast<float>(m_gunWeapon->GetMaxRange());
        m_player->GetWeaponManager()->AcquireTarget(m_eye, m_aimEnd, m_aimTarget, m_targetOutOfRange,
                                                    range * range, m_aimDistanceSquared);
    }
}

void CPlayerMachineGunComponent::UpdateAimAssist(int frameMs, const vantry::scene::ISceneNode* bodyNode,
                                                 const vector3df& forward)
{
    // Null coefficients mean no assist: the aim end stays as computed and no turn is started.
    const CContainerAutoAimCoefs* coefs = CWeaponManager::GetAimAssistCoefs();
    if (coefs == nullptr || m_gunWeapon == nullptr)
        return;
    quaternion look;
    if (bodyNode != nullptr) {
        look = quaternion(bodyNode->getAbsoluteTransformation());
        look.normalize();
    } else {
        CWeaponManager::GetQuatFromDir(forward, look);
    }
    vector3df turnPoint(0.0f, 0.0f, 0.0f);
    int turnTime = 0;
    // A negative frame time is raised to 0 before the unsigned cast, which would otherwise turn -1
    // into more than four billion milliseconds.
    CWeaponManager::UpdateTargetRayS(static_cast<unsigned int>(frameMs > 0 ? frameMs : 0), look, turnPoint, turnTime,
                                     m_eye, m_aimEnd, static_cast<float>(m_gunWeapon->GetMaxRange()), m_aimAssist,
                                     *coefs, false, false, m_owner);
    // Only a target taken turns the gun; letting one go (turn time -1) carries no point to turn
    // to, so the gun stays where the gunner holds it.
    if (turnTime > 0)
        LookAt(turnPoint, turnTime, CWeaponManager::GetCamFollowTargetDelay());
}

void CPlayerMachineGunComponent::FollowCar()
{
    if (m_gun == nullptr || m_gun->m_parentObject == nullptr || m_camera == nullptr ||
        m_camera->GetCamera() == nullptr)
        return;
    // Only a gun whose parent object has car physics goes further; on any other parent its camera
    // is left alone.
    const auto* car = dynamic_cast<const CCarPhysicsComponent*>(m_gun->m_parentObject->GetComponent(kGunCarPhysicsType));
    if (car == nullptr)
        return;
    const float h = car->m_bodyHeightOffset;
    vantry::scene::ICameraSceneNode* node = m_camera->GetCamera();
    node->setPosition(vector3df(0.0f, 10.0f * m_previousCarHeight - h, 0.0f));
    m_previousCarHeight = h;
    quaternion q;
    car->GetBankTiltRotation(q, true, true);
    const quaternion& p = m_previousCarTilt;
    node->setRotation(quaternion(p.X - q.X, p.Y - q.Y, p.Z - q.Z, p.W + q.W));
    // This must stay after setRotation: p is a reference to m_previousCarTilt, so assigning
    // earlier would make p equal to q.
    m_previousCarTilt = q;
}

// Called for every attempt to fire. An attempt the weapon refuses still widens the spread and
// restarts the hold; only the shot count depends on `fired`.
void CPlayerMachineGunComponent::GrowSpread(int frameMs, bool fired)
{
    if (fired)
        ++m_shotCount;
    m_spreadTimer = SPREAD_HOLD_MS;
    const float growth = m_record ? m_record->m_fireSpreadInc : 0.0f;
    // Growth is per second: an increase of 6 over a 50 ms frame adds 0.3. The upper limit is
    // applied at the end of UpdateFire.
    m_gunWeapon->SetSpreadAngle(m_gunWeapon->GetSpreadAngle() + static_cast<float>(frameMs) * growth * 0.001f);
}

void CPlayerMachineGunComponent::UpdateFire(int frameMs)
{
    // The release is handled before the press, so a release and a new press in one frame stop the
    // old fire and then start the new; the other order would stop the new one.
    if (m_fireReleased) {
        m_gunWeapon->FireStop(0);
        m_fireReleased = false;
    }
    if (m_firePressed) {
        GrowSpread(frameMs, m_gunWeapon->FireWeapon(nullptr, false, 0));
        // The branches exclude each other, so one kind of fire runs per frame. A secondary press
        // that loses to the primary is not cleared here and can fire in a later frame.
        m_firePressed = false;
    } else if (m_fireHeld && m_gunWeapon->HasContinousFire(0)) {
        GrowSpread(frameMs, m_gunWeapon->FireWeapon(nullptr, false, 0));
    } else if (m_fire2Pressed) {
        GrowSpread(frameMs, m_gunWeapon->FireWeapon(nullptr, false, 1));
        m_fire2Pressed = false;
    } else {
        // After a shot the timer stands at 300, so with 50 ms frames recovery begins in the sixth
        // idle frame.
        m_spreadTimer -= frameMs;
        if (m_spreadTimer <= 0) {
            const float recovery = m_record ? m_record->m_spreadDec : 0.0f;
            m_gunWeapon->SetSpreadAngle(m_gunWeapon->GetSpreadAngle() - static_cast<float>(frameMs) * recovery * 0.001f);
        }
    }
    // A negative maximum is raised to 0 because std::clamp needs its lower bound not above its
    // upper one. Without a record the spread is held at 0.
    const float maxSpread = m_record ? std::max(0.0f, m_record->m_maxSpread) : 0.0f;
    m_gunWeapon->SetSpreadAngle(std::clamp(m_gunWeapon->GetSpreadAngle(), 0.0f, maxSpread));
}

// Prefers the camera in use, then the gun model's, then the player's eye. The last needs an owner,
// which both callers check first.
vector3df CPlayerMachineGunComponent::ActiveCameraPosition() const
{
    if (m_camera != nullptr && m_camera->GetCamera() != nullptr)
        return m_camera->GetCamera()->getAbsolutePosition();
    if (m_gunCamera != nullptr)
        return m_gunCamera->getAbsolutePosition();
    return m_owner->GetPosition() + vector3df(0.0f, 0.0f, m_owner->GetHeight());
}

void CPlayerMachineGunComponent::PlaceOwnerAtCamera()
{
    m_owner->SetPosition(ActiveCameraPosition() - vector3df(0.0f, 0.0f, m_owner->GetHeight()));
    if (m_gunBody == nullptr)
        return;
    // Used when the body has no node. With a node, its absolute rotation is taken instead, which
    // also includes whatever the gun is mounted on.
    vector3df rotation(m_gunBody->BodyPitch(), 0.0f, m_gunBody->BodyYaw());
    if (const vantry::scene::ISceneNode* node = m_gunBody->GetBodyNode()) {
        rotation = node->getAbsoluteTransformation().getRotationDegrees();
        // Brings the pitch into a signed range: 350 becomes -10, a look slightly below level.
        if (rotation.X > 180.0f)
            rotation.X -= 360.0f;
    }
    m_owner->SetRotation(rotation);
}

// Draws from the target and aim end left by the last Update; without a gun weapon nothing is
// drawn.
void CPlayerMachineGunComponent::DrawTargetCrossHair(int alpha)
{
    if (m_gunWeapon != nullptr)
        m_gunWeapon->DrawTargetCrossHair(m_aimTarget, m_targetOutOfRange, m_aimDistanceSquared, m_aimEnd, alpha);
}
