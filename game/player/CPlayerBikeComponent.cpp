#include "game/player/CPlayerBikeComponent.h"
#include "engine/core/os.h"
#include "game/player/PlayerVehicleSeams.h"

#include "engine/core/vantryMath.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/ISceneNode.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GameUtils.h"
#include "game/collision/CCollisionManager.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CWayPointObject.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CProjectileComponent.h"
#include "game/weapons/TTarget.h"
#include "engine/scene/SViewFrustum.h"
#include "engine/core/triangle3d.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using vantry::core::quaternion;
using vantry::core::vector3df;

namespace {

const vector3df kBikeUp(0.0f, 0.0f, 1.0f);

// v turned about +z by `angle` radians (a positive angle turns +x towards -y).
vector3df BikeTurnZ(const vector3df& v, float angle)
{
    quaternion q;
    q.fromAngleAxis(angle, kBikeUp);
    return q * v;
}

vector3df BikeUnit(vector3df v)
{
    if (v.getLengthSQ() > 0.0f)
        v.normalize();
    return v;
}

vector3df BikeWaypointPosition(const CWayPointObject* w)
{
    return vector3df(w->m_position[0], w->m_position[1], w->m_position[2]);
}

SoundId BikeSoundId(const std::string& name)
{
    if (name.empty() || AuvoSoundManager::Singleton == nullptr)
        return nullptr;
    return AuvoSoundManager::Singleton->GetSoundIdFromName(name.c_str());
}

CAnimationComponent* BikeAnimationOf(CGameObject* object)
{
    return object != nullptr ? dynamic_cast<CAnimationComponent*>(object->GetComponent(CAnimationComponent::TYPE)) : nullptr;
}

// Plays a clip of the object's animation component by name (nothing without one).
void BikePlay(CGameObject* object, const char* clip, bool loop)
{
    if (CAnimationComponent* animation = BikeAnimationOf(object)) {
        animation->PlayAnimation(clip);
        animation->SetCurrentAnimationLoop(loop);
    }
}

} // namespace

CPlayerBikeComponent::CPlayerBikeComponent(CGameObject* owner)
    : IComponent(TYPE, owner), CPlayerControl(owner != nullptr ? &owner->m_rotation.Z : nullptr,
                                              owner != nullptr ? &owner->m_rotation.X : nullptr)
{
    ResetComponent();
}

CPlayerBikeComponent::~CPlayerBikeComponent() = default;

// --- Record values by their use ---

float CPlayerBikeComponent::GroundSteerRate() const { return m_record ? m_record->m_accel : 0.0f; }
float CPlayerBikeComponent::AirSteerRate() const { return m_record ? m_record->m_accelAlt : 0.0f; }
float CPlayerBikeComponent::GroundTurnRate() const { return m_record ? m_record->m_turnRate : 0.0f; }
float CPlayerBikeComponent::AirTurnRate() const { return m_record ? m_record->m_turnRateAlt : 0.0f; }
float CPlayerBikeComponent::Gravity() const { return m_record ? m_record->m_idleDecel : 0.0f; }
float CPlayerBikeComponent::TiltRate() const { return m_record ? m_record->m_leanDivisor : 0.0f; }
int CPlayerBikeComponent::CornerThreshold() const { return m_record ? m_record->m_slideThreshold : 0; }
float CPlayerBikeComponent::CornerSpeedLoss() const { return m_record ? m_record->m_slideFriction : 0.0f; }
float CPlayerBikeComponent::CornerMinSpeed() const { return m_record ? m_record->m_slideFriction2 : 0.0f; }

// --- Life cycle ---

bool CPlayerBikeComponent::Load(CMemoryStream* stream)
{
    const bool ok = m_record.Load(stream, m_template);
    CLevel* level = CLevel::GetLevel();
    m_levelHasBike = level != nullptr && level->LevelHasBike();
    if (m_levelHasBike)
        MakeBikeObjects();
    return ok;
}

void CPlayerBikeComponent::MakeBikeObjects()
{
    CLevel* level = CLevel::GetLevel();
    CGameObjectManager* objects = level != nullptr ? level->GetObjectManager() : nullptr;
    if (objects == nullptr)
        return;
    SetBikeObjects(std::unique_ptr<CGameObject>(objects->CreateObjectFromLibrary(16, nullptr)),
                   std::unique_ptr<CGameObject>(objects->CreateObjectFromLibrary(17, nullptr)),
                   std::unique_ptr<CGameObject>(objects->CreateObjectFromLibrary(18, nullptr)),
                   std::unique_ptr<CGameObject>(objects->CreateObjectFromLibrary(19, nullptr)));
    // The library's objects come in no zone and out of the scene: the bike's node joins the
    // scene's root, so that it is drawn and its camera and muzzles follow it frame by frame.
    vantry::scene::ISceneNode* bike = m_bikeObject != nullptr ? m_bikeObject->GetSceneNode() : nullptr;
    if (bike != nullptr && bike->getParent() == nullptr && level->GetSceneManager() != nullptr)
        level->GetSceneManager()->getRootSceneNode()->addChild(bike);
    level->RequestElementById(51);
}

void CPlayerBikeComponent::SetBikeObjects(std::unique_ptr<CGameObject> bikeObject, std::unique_ptr<CGameObject> dial,
                                          std::unique_ptr<CGameObject> glass,
                                          std::unique_ptr<CGameObject> holograms)
{
    m_bikeObject = std::move(bikeObject);
    m_dialObject = std::move(dial);
    m_glassObject = std::move(glass);
    m_hologramsObject = std::move(holograms);
    m_cameraNode = nullptr;
    m_bikeCamera = nullptr;
    m_leftMuzzle = m_rightMuzzle = nullptr;
    vantry::scene::ISceneNode* bike = m_bikeObject != nullptr ? m_bikeObject->GetSceneNode() : nullptr;
    if (bike != nullptr) {
        m_cameraNode = GetColladaNodeFromVisualScene("camera", bike);
        if (m_cameraNode != nullptr) {
            m_bikeCamera =
                dynamic_cast<vantry::scene::ICameraSceneNode*>(GetColladaCameraFromVisualScene(m_cameraNode, nullptr));
            m_cameraBase = m_cameraNode->getPosition();
        }
        m_leftMuzzle = GetColladaNodeFromVisualScene("muzzle_L", bike);
        m_rightMuzzle = GetColladaNodeFromVisualScene("muzzle_R", bike);
        // The cockpit parts hang on their nodes of the bike's model.
        const struct { CGameObject* object; const char* node; } parts[] = {
            {m_glassObject.get(), "glass"}, {m_hologramsObject.get(), "holograms"}, {m_dialObject.get(), "center_dial"}};
        for (const auto& part : parts) {
            vantry::scene::ISceneNode* mount = GetColladaNodeFromVisualScene(part.node, bike);
            if (part.object != nullptr && part.object->GetSceneNode() != nullptr && mount != nullptr)
                mount->addChild(part.object->GetSceneNode());
        }
    }
    // The handlebar clip's length scales the steering onto it; the bike then idles.
    m_handlebarLength = 0;
    if (CAnimationComponent* animation = BikeAnimationOf(m_bikeObject.get())) {
        animation->OnObjActivate();
        animation->PlayAnimation("idle_to_turn_left");
        m_handlebarLength = std::max(animation->GetCurrentAnimationLength(0), 0);
        BikePlay(m_bikeObject.get(), "idle2", true);
        m_bikeObject->Update(0);
    }
}

void CPlayerBikeComponent::Init()
{
    if (m_camera == nullptr)
        m_camera = PlayerLevelCamera();
    if (!m_levelHasBike || m_owner == nullptr) {
        m_enabled = false;
        return;
    }
    m_direction = m_owner->m_axisY;
    m_roadDirection = m_owner->m_axisY;
    m_airborne = false;
    m_bouncing = false;
    m_state = STATE_RIDING;
    m_player = dynamic_cast<PlayerComponent*>(m_owner->GetComponent(PlayerComponent::TYPE));
    // The health component tells only its enabled listeners, and the on-foot component is
    // disabled while the bike rides: the bike hears the hurt events and passes them on to it,
    // so a hit on the bike shows, sounds and stops the regeneration as one on foot does.
    if (auto* health = dynamic_cast<CHealthComponent*>(m_owner->GetComponent(CHealthComponent::TYPE)))
        health->AddHurtListener(this);
    m_speedHistory.fill(0.0f);
    m_verticalHistory.fill(0.0f);
    m_speedIndex = 0;
    m_verticalIndex = 0;
    m_speedSum = 0.0f;
    m_sinkValue = 0.0f;
    for (CGameObject* object : {m_bikeObject.get(), m_dialObject.get(), m_glassObject.get(), m_hologramsObject.get()})
        if (object != nullptr)
            object->Init(nullptr);
    // The dial's needle runs over its clip's frames, once, by the speed.
    m_dialLastFrame = 0;
    if (CAnimationComponent* dial = BikeAnimationOf(m_dialObject.get())) {
        m_dialLastFrame = std::max(dial->GetCurrentAnimationLength(0) - 1, 0);
        dial->SetCurrentAnimationLoop(false);
    }
    m_dialFrame = 0;
    ReInit();
    m_targetSpeed = m_maxSpeed;
    InitEngineSounds();
    Enable(false);
}

void CPlayerBikeComponent::ReInit()
{
    if (!m_levelHasBike)
        return;
    m_crashSound = m_record ? BikeSoundId(m_record->m_sound1) : nullptr;
    m_gunSound = m_record ? BikeSoundId(m_record->m_sound2) : nullptr;
    m_maxSpeed = m_record ? m_record->m_maxSpeed / 36.0f : 0.0f;
    static const char* const LoopNames[LOOP_COUNT] = {"sfx_motion_layer_1.wav", "sfx_motion_layer_2.wav",
                                                      "sfx_motion_layer_3.wav", "sfx_chopper.wav"};
    for (int i = 0; i < LOOP_COUNT; ++i)
        m_loopSounds[i] = BikeSoundId(LoopNames[i]);
}

void CPlayerBikeComponent::ResetComponent()
{
    m_velocity.set(0.0f, 0.0f, 0.0f);
    m_targetSpeed = 0.0f;
    m_steering = 0.0f;
    m_handlebarTime = 0.0f;
    m_shakeOffset.set(0.0f, 0.0f, 0.0f);
    m_shakeVelocity.set(0.0f, 0.0f, 0.0f);
    m_direction.set(0.0f, 0.0f, 0.0f);
    m_airborne = false;
    m_bouncing = false;
    m_player = nullptr;
}

void CPlayerBikeComponent::OnEvent(int event, const void* data)
{
    if (!m_enabled || m_player == nullptr)
        return;
    if (event == CHealthComponent::EVENT_HURT || event == CHealthComponent::EVENT_HURT_COOLDOWN ||
        event == CHealthComponent::EVENT_DEAD)
        m_player->OnEvent(event, data);
}

void CPlayerBikeComponent::Configure(const CComponentPlayerBikeConfig* c)
{
    if (c == nullptr)
        return;
    CComponentPlayerBikeComponent* r = m_record.Mutable();
    r->m_accel = c->m_accel;
    r->m_accelAlt = c->m_accelAlt;
    r->m_turnRate = c->m_turnRate;
    r->m_turnRateAlt = c->m_turnRateAlt;
    r->m_maxSpeed = c->m_maxSpeed;
    r->m_idleDecel = c->m_idleDecel;
    r->m_leanDivisor = c->m_leanDivisor;
    r->m_slideThreshold = c->m_slideThreshold;
    r->m_slideFriction = c->m_slideFriction;
    r->m_slideFriction2 = c->m_slideFriction2;
    ReInit();
}

// --- Enable ---

void CPlayerBikeComponent::RefreshBikeNode()
{
    // The model's nodes (the camera, the muzzles) where the bike stands now, not where the last
    // scene update left them.
    if (m_bikeObject != nullptr && m_bikeObject->GetSceneNode() != nullptr)
        m_bikeObject->GetSceneNode()->updateAbsolutePosition(true);
}

void CPlayerBikeComponent::Enable(bool on)
{
    if (!m_levelHasBike)
        return;
    if (m_bikeObject != nullptr) {
        m_bikeObject->SetVisible(on);
        if (on && m_owner != nullptr) {
            m_bikeObject->SetPosition(m_owner->GetPosition());
            m_bikeObject->SetRotation(m_owner->GetRotation());
        }
    }
    if (on && m_cameraNode != nullptr)
        m_cameraNode->setPosition(m_cameraBase);
    if (on)
        RefreshBikeNode();
    if (on) {
        if (m_camera != nullptr && m_bikeCamera != nullptr) {
            m_previousCamera = m_camera->GetCamera();
            m_camera->SetVantryCamera(m_bikeCamera);
        }
        if (CLevel* level = CLevel::GetLevel())
            level->SwitchToBikeInterface();
        StartEngine();
    } else {
        if (m_camera != nullptr && m_previousCamera != nullptr) {
            m_camera->SetVantryCamera(m_previousCamera);
            m_previousCamera = nullptr;
        }
        StopEngine();
        // Only a mode that was riding hands the on-foot interface back: the disable of a mode
        // that never ran (its Init, a switch between two other modes) leaves the current one.
        if (CLevel* level = CLevel::GetLevel())
            if (m_enabled)
                level->SwitchToOnFootInterface(false, true);
    }
    EnablePlayerControl(on);
    m_enabled = on;
}

// --- Road ---

void CPlayerBikeComponent::BuildPassingPlane(CWayPointObject* previous, CWayPointObject* target)
{
    const vector3df t = BikeWaypointPosition(target);
    vector3df n = t - BikeWaypointPosition(previous);
    if (target->m_next != nullptr)
        n += BikeWaypointPosition(target->m_next) - t;
    m_planeNormal = BikeUnit(n);
    m_planeDistance = -m_planeNormal.dotProduct(t);
}

void CPlayerBikeComponent::SetRoad(CWayPointObject* w)
{
    if (w == nullptr || w->m_next == nullptr) {
        // A waypoint with no next one gives no road leg to follow.
        m_roadTarget = nullptr;
        return;
    }
    m_roadTarget = w->m_next;
    m_roadDirection = BikeUnit(BikeWaypointPosition(m_roadTarget) - BikeWaypointPosition(w));
    BuildPassingPlane(w, m_roadTarget);
}

void CPlayerBikeComponent::UpdateRoad()
{
    if (m_roadTarget == nullptr || m_owner == nullptr)
        return;
    if (m_planeNormal.dotProduct(m_owner->GetPosition()) + m_planeDistance <= 0.0f)
        return;
    CWayPointObject* previous = m_roadTarget;
    m_roadTarget = previous->m_next;
    // A road that loops back on itself keeps going round; the target only ever moves one
    // waypoint a frame, so a loop cannot hang the frame.
    if (m_roadTarget == nullptr)
        return;
    m_roadDirection = BikeUnit(BikeWaypointPosition(m_roadTarget) - BikeWaypointPosition(previous));
    BuildPassingPlane(previous, m_roadTarget);
}

// --- States and the scripted move ---

void CPlayerBikeComponent::SetState(int state)
{
    if (state == STATE_WRECKED && m_owner != nullptr) {
        const float unit = PlayerComponent::CentimetreOf(m_owner);  // a centimetre
        CDamage damage;
        damage.m_amount = 100.0f;
        damage.m_type = DAMAGE_GENERIC;
        damage.m_attacker = nullptr;
        m_owner->ReceiveDamage(damage, false);
        if (CLevel* level = CLevel::GetLevel())
            level->GetExplosionEffect(m_owner->GetPosition() + vector3df(0.0f, 0.0f, 200.0f * unit));
    }
    m_state = state;
}

void CPlayerBikeComponent::StartMoveTo(const vector3df& end, const vector3df& endDirection, const char* animation)
{
    if (m_owner == nullptr)
        return;
    if (animation != nullptr && animation[0] != '\0')
        BikePlay(m_bikeObject.get(), animation, false);
    m_curveStart = m_owner->GetPosition();
    m_curvePoint = m_curveStart;
    m_curveEnd = end;
    const float d = m_curveStart.getDistanceFrom(end);
    m_startTangent = m_direction * (2.0f * d);
    m_endTangent = BikeUnit(endDirection) * (2.0f * d);
    m_curveParameter = 0.0f;
    // A point every 500 units; a move to where the bike already is has no curve and ends at
    // once. The curve keeps at most MAX_CURVE_POINTS points: an end point far past any level
    // (a position gone wild) must not make a frame walk millions of them.
    m_curveStep = d > 0.0f ? std::max(1.0f / (0.002f * d), 1.0f / static_cast<float>(MAX_CURVE_POINTS)) : 2.0f;
    SetState(STATE_SCRIPTED_MOVE);
}

bool CPlayerBikeComponent::GetNextMoveToPoint(vector3df& out)
{
    if (m_curveParameter >= 1.0f)
        return false;
    // A step too small to move the parameter (a far end point) or not a number jumps to the
    // end: the parameter must grow, or the ride along the curve would never end.
    const float next = m_curveParameter + m_curveStep;
    m_curveParameter = next > m_curveParameter ? next : 1.0f;
    // The curve's end is always its last point, also when the steps do not land on 1 (a move
    // shorter than one step, or a sum of steps rounding past 1): the move stops on the end.
    const float u = std::min(m_curveParameter, 1.0f);
    if (m_curveParameter > 1.0f)
        m_curveParameter = 1.5f;
    const float u2 = u * u;
    const float u3 = u2 * u;
    const float h00 = 2.0f * u3 - 3.0f * u2 + 1.0f;
    const float h10 = u3 - 2.0f * u2 + u;
    const float h01 = 3.0f * u2 - 2.0f * u3;
    const float h11 = u3 - u2;
    out = m_curveStart * h00 + m_startTangent * h10 + m_curveEnd * h01 + m_endTangent * h11;
    return true;
}

void CPlayerBikeComponent::UpdateScriptedMove(int frameMs)
{
    vector3df q = m_owner->GetPosition();
    float r = static_cast<float>(frameMs) * m_maxSpeed;
    bool more = true;
    while (more && q.getDistanceFromSQ(m_curvePoint) < r * r) {
        r -= q.getDistanceFrom(m_curvePoint);
        q = m_curvePoint;
        more = GetNextMoveToPoint(m_curvePoint);
    }
    const vector3df toward = m_curvePoint - q;
    if (toward.getLengthSQ() > 0.0f) {
        m_direction = BikeUnit(toward);
        q += m_direction * r;
        m_owner->SetPosition(q);
        m_owner->SetOrientation(m_direction, kBikeUp);
    } else {
        m_owner->SetPosition(q);
    }
    // The bike's model hangs on the scene's root, not on the rider: it carries the camera and
    // the cockpit along the curve only when it is put where the rider now is.
    BikeFollowsOwner();
}

void CPlayerBikeComponent::BikeFollowsOwner()
{
    if (m_bikeObject != nullptr && m_owner != nullptr) {
        m_bikeObject->SetPosition(m_owner->GetPosition());
        m_bikeObject->SetRotation(m_owner->GetRotation());
    }
}

// --- Riding ---

float CPlayerBikeComponent::UpdateSteering(int frameMs)
{
    const float rate = (m_airborne ? AirSteerRate() : GroundSteerRate()) * static_cast<float>(frameMs);
    if (m_moveX == 0.0f) {
        if (m_steering > 0.0f)
            m_steering = std::max(0.0f, m_steering - rate);
        else if (m_steering < 0.0f)
            m_steering = std::min(0.0f, m_steering + rate);
        return 0.0f;
    }
    const float t = std::clamp(m_moveX * 0.01f, -MAX_STEERING, MAX_STEERING);
    if ((m_steering > 0.0f && t < 0.0f) || (m_steering < 0.0f && t > 0.0f))
        m_steering = 0.0f;
    if (m_steering < t)
        m_steering = std::min(t, m_steering + rate);
    else if (m_steering > t)
        m_steering = std::max(t, m_steering - rate);
    return t;
}

void CPlayerBikeComponent::UpdateHandlebar(int frameMs)
{
    if (m_steering == 0.0f) {
        if (m_handlebarTime != 0.0f)
            BikePlay(m_bikeObject.get(), "idle2", true);
        m_handlebarTime = 0.0f;
        m_animationStep = frameMs;
        return;
    }
    // A turn from the centre, or to the other side, starts its handlebar clip from its start;
    // the clip then follows the steering (a return towards the centre plays it backwards).
    if (m_handlebarTime == 0.0f || (m_handlebarTime > 0.0f) != (m_steering > 0.0f)) {
        BikePlay(m_bikeObject.get(), m_steering < 0.0f ? "idle_to_turn_left" : "idle_to_turn_right", false);
        m_handlebarTime = 0.0f;
    }
    const float next = static_cast<float>(m_handlebarLength) * m_steering / MAX_STEERING;
    m_animationStep = vantry::core::truncateToS32(std::fabs(next) - std::fabs(m_handlebarTime));
    m_handlebarTime = next;
}

float CPlayerBikeComponent::UpdateMotion(int frameMs)
{
    const float ms = static_cast<float>(frameMs);
    // The motion's speeds are centimetres a millisecond: a level in metres takes them a
    // hundredth as large (and a speed in them a hundred times as large).
    const float unit = PlayerComponent::CentimetreOf(m_owner);
    float m = m_velocity.getLength();
    if (!m_airborne && m_bouncing) {
        if (m <= 2.5f * unit) {
            m_bouncing = false;
            return m;
        }
        m_direction = BikeTurnZ(m_direction, (m_bounceSide ? 1.0f : -1.0f) * 0.0004f * ms * (m / unit));
        m_velocity *= (1.0f - 0.001f * ms);
    } else if (!m_airborne) {
        const float c = static_cast<float>(CornerThreshold()) * 0.6f * 0.01f;
        if (std::fabs(m_steering) > c) {
            m = m - ms * std::fabs(m_steering) * m * CornerSpeedLoss();
            if (m < CornerMinSpeed())
                m = CornerMinSpeed();
        } else if (m < m_targetSpeed) {
            m = std::min(m_targetSpeed, m + 0.002f * unit * ms);
        } else if (m > m_targetSpeed) {
            m = std::max(m_targetSpeed, m - 0.002f * unit * ms);
        }
        const vector3df g = m_player != nullptr ? m_player->m_groundNormal : kBikeUp;
        m_velocity = BikeUnit(g.crossProduct(m_direction.crossProduct(kBikeUp))) * m;
        ComputeRPMAndGear(m_velocity.getLength(), frameMs);
    } else if (m_bouncing) {
        const float turn =
            0.00016f * ms * (m_velocity.X * m_velocity.X + m_velocity.Y * m_velocity.Y) / (unit * unit);
        m_direction = BikeTurnZ(m_direction, m_bounceSide ? turn : -turn);
        m_velocity.X *= (1.0f - 0.001f * ms);
        m_velocity.Y *= (1.0f - 0.001f * ms);
        m_velocity.Z -= ms * Gravity();
    } else {
        m_velocity.Z -= ms * Gravity();
    }
    return m;
}

void CPlayerBikeComponent::MoveAndCollide(int frameMs, float m)
{
    const float ms = static_cast<float>(frameMs);
    // Speeds and pushes in centimetres (a millisecond): a hundredth as large in a level in
    // metres, where a wall's push would otherwise never reach a crash's.
    const float unit = PlayerComponent::CentimetreOf(m_owner);
    const vector3df requested = m_owner->GetPosition() + m_velocity * ms;
    if (m_player->MoveTo(requested, true, true, false)) {
        m_airborne = true;
    } else if (m_airborne) {
        m_lastLandingSpeed = m_velocity.Z;
        if (m_velocity.Z < -2.0f * unit) {
            vantry::os::Printer::logf("ground hit %f", m_velocity.Z);
            m_shakeVelocity.set(0.0f, 0.0f, 0.08f * m_velocity.Z);
        }
        m_airborne = false;
        m_bouncing = false;
    }
    const vector3df push = m_owner->GetPosition() - requested;
    const float h2 = push.X * push.X + push.Y * push.Y;
    const vector3df n = BikeUnit(push);
    CLevel* level = CLevel::GetLevel();
    vector3df normal;
    const bool hasNormal = level != nullptr && level->GetCollisionManager() != nullptr &&
                           level->GetCollisionManager()->GetLastCollisionNormal(normal);
    if (hasNormal && h2 > 0.04f * ms * ms * unit * unit && normal.Z < 0.6f) {
        ++m_hologramHits;
        BikePlay(m_hologramsObject.get(), "holograms_damage", false);
        const float impact = -n.dotProduct(m_velocity);
        if (impact > 0.4f * m) {
            ++m_crashCount;
            CDamage damage;
            damage.m_amount = 2.0f * impact / unit;
            damage.m_type = DAMAGE_GENERIC;
            damage.m_attacker = nullptr;
            m_owner->ReceiveDamage(damage, false);
            m_bounceSide = m_velocity.Y * m_roadDirection.X - m_velocity.X * m_roadDirection.Y > 0.0f;
            m_bouncing = true;
            const vector3df g = m_player->m_groundNormal;
            const vector3df flat = n - g * n.dotProduct(g);
            m_velocity += flat * (impact + 2.5f * unit);
            quaternion inverse;
            m_owner->GetQuaternionRotation(inverse);
            inverse.makeInverse();
            m_shakeVelocity = inverse * (vector3df(-0.5f * flat.X, -flat.Y, -0.5f * flat.Z) * unit);
            BikePlay(m_glassObject.get(), "glass_damaged", false);
            if (m_crashSound != nullptr && AuvoSoundManager::Singleton != nullptr)
                AuvoSoundManager::Singleton->Play(m_crashSound, false, 0, 0, false);
        }
    } else if (h2 > 0.0004f * ms * ms * unit * unit && frameMs > 0) {
        const float turn = 0.02f * std::sqrt(h2) / unit / ms;
        m_direction = BikeTurnZ(m_direction, n.X * m_velocity.Y - n.Y * m_velocity.X > 0.0f ? turn : -turn);
    }
}

void CPlayerBikeComponent::UpdateCamera(int frameMs, float m, float& mean)
{
    const float ms = static_cast<float>(frameMs);
    m_speedSum += m;
    mean = (m_speedSum - m_speedHistory[m_speedIndex]) / static_cast<float>(SPEED_HISTORY);
    m_speedHistory[m_speedIndex] = m_speedSum;
    m_speedIndex = (m_speedIndex + 1) % SPEED_HISTORY;
    m_sinkValue += (m_verticalHistory[m_verticalIndex] - m_velocity.Z) / static_cast<float>(SINK_HISTORY);
    m_verticalHistory[m_verticalIndex] = m_velocity.Z;
    m_verticalIndex = (m_verticalIndex + 1) % SINK_HISTORY;
    m_shakeVelocity -= m_shakeOffset * (0.0005f * ms);
    m_shakeVelocity *= (1.0f - 0.007f * ms);
    m_shakeOffset += m_shakeVelocity * ms;
    const float v2 = m_shakeVelocity.getLengthSQ();
    if (v2 < 0.01f && ms * ms * v2 > m_shakeOffset.getLengthSQ()) {
        m_shakeVelocity.set(0.0f, 0.0f, 0.0f);
        m_shakeOffset.set(0.0f, 0.0f, 0.0f);
    }
    const float ratio = m_maxSpeed > 0.0f ? mean / m_maxSpeed : 0.0f;
    // The camera's lean, lag and sink are centimetres of a level in centimetres: a level in
    // metres takes them a hundredth as large, or the camera would ride ten metres ahead of the
    // bike at full speed.
    const float unit = PlayerComponent::CentimetreOf(m_owner);
    m_cameraPosition = m_cameraBase +
                       vector3df(15.0f * m_steering, 10.0f * ratio - 5.0f * (m - mean), 4.4f * m_sinkValue) * unit +
                       m_shakeOffset;
    if (m_cameraNode != nullptr)
        m_cameraNode->setPosition(m_cameraPosition);
    m_effectParam = ratio;
    if (CLevel* level = CLevel::GetLevel())
        level->SetEffectOnBikeParams(ratio);
}

float CPlayerBikeComponent::UpdateTurning(int frameMs, float t)
{
    const float c = m_direction.X * m_roadDirection.Y - m_direction.Y * m_roadDirection.X;
    if (!((c < 0.3f || t < 0.0f) && (c > -0.3f || t > 0.0f)))
        return 0.0f;
    const float rate = m_airborne ? AirTurnRate() : GroundTurnRate();
    const float angle = static_cast<float>(frameMs) * rate * t * 0.02f;
    m_direction = BikeUnit(BikeTurnZ(m_direction, angle));
    return angle;
}

void CPlayerBikeComponent::UpdateTilt(int frameMs)
{
    const vector3df g = m_player != nullptr ? m_player->m_groundNormal : kBikeUp;
    if (g.getDistanceFromSQ(m_lastGroundNormal) >= 0.01f) {
        m_lastGroundNormal = g;
        // The turn that takes straight up onto the ground's normal, as the quaternions turn
        // vectors: rotationFromTo builds its turn in the matrix convention, the conjugate one
        // (quaternion.h), so it is asked for the turn from the normal to straight up.
        m_tiltTarget.rotationFromTo(BikeUnit(g), kBikeUp);
        m_tiltStart = m_tiltCurrent;
        const float rate = TiltRate();
        const float dot = std::clamp(m_tiltCurrent.dotProduct(m_tiltTarget), -1.0f, 1.0f);
        // A zero tilt rate would never finish: the bike then takes the slope at once.
        const float total = rate > 0.0f ? 2.0f * std::acos(dot) / rate : 0.0f;
        m_tiltTotal = vantry::core::truncateToS32(total);
        m_tiltRemaining = m_tiltTotal;
        if (m_tiltTotal <= 0)
            m_tiltCurrent = m_tiltTarget;
    }
    if (m_tiltRemaining > 0) {
        m_tiltRemaining -= frameMs;
        if (m_tiltRemaining < 1)
            m_tiltCurrent = m_tiltTarget;
        else
            m_tiltCurrent.slerp(m_tiltStart, m_tiltTarget,
                                1.0f - static_cast<float>(m_tiltRemaining) / static_cast<float>(m_tiltTotal));
    }
}

void CPlayerBikeComponent::UpdateOrientation(float m, float mean, float turnAngle)
{
    quaternion roll;
    roll.fromAngleAxis(m_steering, -m_direction);
    quaternion pitch;
    const float unit = PlayerComponent::CentimetreOf(m_owner);  // speeds in cm a ms
    pitch.fromAngleAxis(0.005f * (m - mean) / unit, vector3df(1.0f, 0.0f, 0.0f));
    const vector3df forward = (m_tiltCurrent * pitch) * m_direction;
    const vector3df up = roll * kBikeUp;
    m_owner->SetOrientation(forward, up);
    if (m_airborne && !m_bouncing && turnAngle != 0.0f)
        m_velocity = BikeTurnZ(m_velocity, turnAngle);
    if (m_bikeCamera != nullptr) {
        const quaternion half = roll * 0.5f;
        m_bikeCamera->setUpVector(half * kBikeUp);
    }
    BikeFollowsOwner();
}

void CPlayerBikeComponent::Fire()
{
    if (!m_firePressed)
        return;
    // The on-foot interface keeps the note that the player fired, which a tutorial step waits
    // for; the muzzles are read from the bike where it stands this frame.
    CLevel* level = CLevel::GetLevel();
    CLevelInterfaces* interfaces = level != nullptr ? level->GetInterfaces() : nullptr;
    if (interfaces != nullptr && interfaces->Normal() != nullptr)
        interfaces->Normal()->m_shot = true;
    RefreshBikeNode();
    m_firePressed = false;
    vantry::scene::ISceneNode* muzzle = m_muzzleToggle ? m_leftMuzzle : m_rightMuzzle;
    m_lastShotLeft = m_muzzleToggle;
    m_muzzleToggle = !m_muzzleToggle;
    const vector3df origin = muzzle != nullptr ? muzzle->getAbsolutePosition() : m_owner->GetPosition();
    m_aimPoint = origin + m_owner->m_axisY * 10000.0f;
    m_aimedObject = GetTarget(m_owner->m_axisY, origin, m_aimPoint);
    ++m_shotCount;
    LaunchShot(origin);
    if (m_gunSound != nullptr && AuvoSoundManager::Singleton != nullptr)
        AuvoSoundManager::Singleton->Play(m_gunSound, false, 0, 0, false);
}

CGameObject* CPlayerBikeComponent::GetTarget(const vector3df& /*direction*/, const vector3df& origin,
                                             vector3df& aimPoint) const
{
    CLevel* level = CLevel::GetLevel();
    const vantry::scene::SViewFrustum* frustum = m_bikeCamera != nullptr ? m_bikeCamera->getViewFrustum() : nullptr;
    if (level == nullptr || frustum == nullptr)
        return nullptr;
    TTarget t;
    if (!level->GetClosestTarget(t, *frustum, m_owner) || t.m_target == nullptr)
        return nullptr;
    // A wall between the muzzle and the target keeps the shot straight ahead.
    vector3df hit;
    vantry::core::triangle3df triangle;
    if (level->RayCollision(origin, t.m_point - origin, hit, triangle, nullptr) &&
        (hit - origin).getLengthSQ() < t.m_distance)
        return nullptr;
    aimPoint = t.m_point;
    return t.m_target;
}

void CPlayerBikeComponent::LaunchShot(const vector3df& origin)
{
    CLevel* level = CLevel::GetLevel();
    CGameObject* element = level != nullptr ? level->GetElementById(26) : nullptr;
    if (element == nullptr)
        return;
    element->ResetObject();
    element->Init(nullptr);
    if (auto* projectile = dynamic_cast<CProjectileComponent*>(element->GetComponent(CProjectileComponent::TYPE)))
        projectile->Launch(origin, m_aimPoint, DAMAGE_SHOT, m_owner, -1, 20000.0f, m_velocity, -1, 1.0f);
}

void CPlayerBikeComponent::Update(int frameMs)
{
    if (m_owner == nullptr || !m_levelHasBike)
        return;
    if (auto* base = dynamic_cast<CPlayerBaseComponent*>(m_owner->GetComponent(CPlayerBaseComponent::TYPE)))
        base->UpdateBase(frameMs);
    m_dialStep = 0;
    m_animationStep = frameMs;
    if (m_state == STATE_SCRIPTED_MOVE) {
        UpdateScriptedMove(frameMs);
    } else if (m_state == STATE_WRECKED) {
        if (CLevel* level = CLevel::GetLevel())
            level->SetEffectOnBikeParams(0.0f);
    } else if (m_state == STATE_RIDING && m_player != nullptr) {
        CPlayerControl::UpdateFromInput(frameMs);
        const float t = UpdateSteering(frameMs);
        UpdateHandlebar(frameMs);
        m_targetSpeed = m_maxSpeed;
        const float m = UpdateMotion(frameMs);
        const int dial = m >= m_maxSpeed ? m_dialLastFrame
                                         : vantry::core::truncateToS32(static_cast<float>(m_dialLastFrame) * m / m_maxSpeed);
        m_dialStep = dial - m_dialFrame;
        m_dialFrame = dial;
        MoveAndCollide(frameMs, m);
        float mean = 0.0f;
        UpdateCamera(frameMs, m, mean);
        const float turn = UpdateTurning(frameMs, t);
        UpdateTilt(frameMs);
        UpdateOrientation(m, mean, turn);
        Fire();
    }
    UpdateBikeObjects(frameMs);
    UpdateRoad();
    UpdateEngineSounds();
}

void CPlayerBikeComponent::UpdateBikeObjects(int frameMs)
{
    // The handlebar clip moves by the animation step (the frame time outside riding).
    if (CAnimationComponent* bike = BikeAnimationOf(m_bikeObject.get()))
        bike->Update(m_animationStep);
    if (m_glassObject != nullptr)
        m_glassObject->Update(frameMs);
    if (m_hologramsObject != nullptr) {
        m_hologramsObject->Update(frameMs);
        CAnimationComponent* holograms = BikeAnimationOf(m_hologramsObject.get());
        if (holograms != nullptr && holograms->IsCurrentAnimFinished())
            BikePlay(m_hologramsObject.get(), "holograms_idle", true);
    }
    // The speed dial turns by the frames its needle moved.
    if (m_dialObject != nullptr)
        m_dialObject->Update(m_dialStep);
}

// --- Saves ---

void CPlayerBikeComponent::SaveSave(CMemoryStream* s)
{
    const vector3df position = m_owner != nullptr ? m_owner->GetPosition() : vector3df(0.0f, 0.0f, 0.0f);
    const vector3df rotation = m_owner != nullptr ? m_owner->GetRotation() : vector3df(0.0f, 0.0f, 0.0f);
    s->Write(position);
    s->Write(rotation);
    s->WriteFloat(m_targetSpeed);
    s->Write(m_velocity);
    s->Write(m_direction);
    s->WriteInt(m_roadTarget != nullptr ? m_roadTarget->m_id : -1);
    s->Write(m_airborne);
    const CComponentPlayerBikeComponent defaults;
    const CComponentPlayerBikeComponent& r = m_record ? *m_record.Get() : defaults;
    s->WriteFloat(r.m_accel);
    s->WriteFloat(r.m_accelAlt);
    s->WriteFloat(r.m_turnRate);
    s->WriteFloat(r.m_turnRateAlt);
    s->WriteFloat(r.m_maxSpeed);
    s->WriteFloat(r.m_idleDecel);
    s->WriteFloat(r.m_leanDivisor);
    s->WriteInt(r.m_slideThreshold);
    s->WriteFloat(r.m_slideFriction);
    s->WriteFloat(r.m_slideFriction2);
}

void CPlayerBikeComponent::SaveLoad(CMemoryStream* s)
{
    // Everything is read first: a block that ends early or fails restores nothing.
    vector3df position, rotation, velocity, direction;
    s->Read(position);
    s->Read(rotation);
    const float targetSpeed = s->ReadFloat();
    s->Read(velocity);
    s->Read(direction);
    const int roadId = s->ReadInt();
    bool airborne = false;
    s->Read(airborne);
    CComponentPlayerBikeConfig tuning;
    tuning.m_accel = s->ReadFloat();
    tuning.m_accelAlt = s->ReadFloat();
    tuning.m_turnRate = s->ReadFloat();
    tuning.m_turnRateAlt = s->ReadFloat();
    tuning.m_maxSpeed = s->ReadFloat();
    tuning.m_idleDecel = s->ReadFloat();
    tuning.m_leanDivisor = s->ReadFloat();
    tuning.m_slideThreshold = s->ReadInt();
    tuning.m_slideFriction = s->ReadFloat();
    tuning.m_slideFriction2 = s->ReadFloat();
    if (s->HasError())
        return;
    if (m_enabled && m_owner != nullptr) {
        m_owner->SetPosition(position);
        m_owner->SetRotation(rotation);
    }
    m_targetSpeed = targetSpeed;
    m_velocity = velocity;
    m_direction = direction;
    m_airborne = airborne;
    if (roadId < 0) {
        SetRoad(nullptr);
    } else {
        CLevel* level = CLevel::GetLevel();
        CZonesManager* zones = level != nullptr ? level->GetZonesManager() : nullptr;
        CWayPointObject* w = zones != nullptr ? zones->FindWayPoint(roadId) : nullptr;
        if (w != nullptr && w->m_next != nullptr)
            SetRoad(w);
    }
    Configure(&tuning);
}
