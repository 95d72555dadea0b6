#include "game/ai/CThrowMotionComponent.h"

#include "engine/scene/ISceneNode.h"
#include "game/ai/AISceneRoot.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/collision/Capsule.h"
#include "game/collision/CCollisionComponent.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/objects/CEffectComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/ObjectEvents.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/EvGrenadeExplode.h"
#include "game/weapons/TTarget.h"
#include "platform/Rand.h"

using vantry::core::vector3df;

namespace {

// The object's hit test ray when it is thrown: long enough to cross any level.
constexpr float ThrowWallProbeLength = 100000.0f;

vector3df ThrowUnit(const vector3df& v)
{
    vector3df u = v;
    if (u.getLengthSQ() > 0.0f)
        u.normalize();
    return u;
}

} // namespace

bool CThrowMotionComponent::Load(CMemoryStream* stream)
{
    const bool ok = m_record.Load(stream, m_template);
    if (CLevel* level = CLevel::GetLevel())
        level->RequestElementById(CLevel::EXPLOSION_TEMPLATE);
    return ok;
}

void CThrowMotionComponent::ReInit()
{
    m_speed = m_record ? m_record->m_speed : 0.0f;
    if (m_velocity.getLengthSQ() > 0.0f)
        m_velocity = ThrowUnit(m_velocity) * m_speed;
    vantry::scene::ISceneNode* root = m_owner != nullptr ? m_owner->GetSceneNode() : nullptr;
    m_normalNode = nullptr;
    m_liftedNode = nullptr;
    if (root != nullptr && m_record) {
        m_normalNode = GetColladaNodeFromVisualScene(m_record->m_shownNode.c_str(), root);
        m_liftedNode = GetColladaNodeFromVisualScene(m_record->m_hiddenNode.c_str(), root);
    }
    if (m_normalNode != nullptr)
        m_normalNode->setVisible(true);
    if (m_liftedNode != nullptr)
        m_liftedNode->setVisible(false);
}

void CThrowMotionComponent::ResetComponent()
{
    m_state = STATE_IDLE;
    m_speed = 0.0f;
    m_elevated = 0.0f;
    m_dragged = 0.0f;
    m_dragLength = 1.0f;
    m_thrower = nullptr;
    m_normalNode = nullptr;
    m_liftedNode = nullptr;
}

void CThrowMotionComponent::StartElevate(CGameObject* thrower)
{
    m_elevated = 0.0f;
    m_state = STATE_RISING;
    m_thrower = thrower;
    if (m_liftedNode == nullptr || m_owner == nullptr)
        return;
    if (m_normalNode != nullptr)
        m_normalNode->setVisible(false);
    // Its distortion scrolls (flag 1) and bends the screen: the lifted look is bound to the
    // level's render target and put on that target's rendering layer, 10000 (BindParamsFromRTT
    // does both). Flag 8 is the mark an object set up to draw through the target carries
    // (InitSceneNode); nothing reads it, the binding alone does the drawing. It is set so that
    // the flags of a lifted crate say what they say of any such object.
    m_owner->m_materialFlags |= 1 | 8;
    m_owner->BindParamsFromRTT(m_liftedNode);
    // Its distortion scrolls: the scrolling materials are collected again under the new flags.
    m_owner->InitMaterials(m_owner->GetSceneNode());
    m_liftedNode->setVisible(true);
}

bool CThrowMotionComponent::IsElevated() const
{
    return m_elevated >= static_cast<float>(GetElevateDist());
}

void CThrowMotionComponent::StartDrag(const vector3df& point, float speed)
{
    m_state = STATE_DRAGGED;
    m_dragged = 0.0f;
    const vector3df to = m_owner != nullptr ? point - m_owner->GetPosition() : vector3df(0.0f, 0.0f, 0.0f);
    m_dragLength = to.getLength();
    m_dragVelocity = ThrowUnit(to) * speed;
}

void CThrowMotionComponent::StartMotion(CGameObject* target)
{
    m_state = STATE_FLYING;
    m_target = target;
    m_wallHit = false;
    m_flightTime = 0;
    if (m_owner == nullptr)
        return;
    const vector3df from = m_owner->GetPosition();
    // A throw without a target (its thrower lost the one it tracked between the lift and the
    // throw) has nothing to aim at: the object keeps no speed and hangs where the drag left
    // it, spinning, until its flight time runs out and it blows up there as any throw that
    // meets nothing does. Its thrower and the scripts waiting for its end still get that end.
    vector3df aim = from;
    if (target != nullptr) {
        aim = target->GetPosition();
        aim.Z += target->GetHeight();
    }
    const vector3df dir = ThrowUnit(aim - from);
    m_velocity = dir * m_speed;
    CLevel* level = CLevel::GetLevel();
    // Without a direction there is no line to test: a ray of no length meets no wall.
    if (level != nullptr && dir.getLengthSQ() > 0.0f) {
        vantry::core::triangle3df triangle;
        vector3df hit;
        if (level->RayCollision(from, dir * ThrowWallProbeLength, hit, triangle, nullptr)) {
            m_wallHit = true;
            m_wallPoint = hit;
        }
    }
    if (IComponent* collision = m_owner->GetComponent(CCollisionComponent::TYPE))
        collision->Enable(false);
}

void CThrowMotionComponent::AIUpdateObject(int dt)
{
    if (m_state == STATE_RISING)
        UpdateRise(dt);
    else if (m_state == STATE_DRAGGED)
        UpdateDrag(dt);
}

void CThrowMotionComponent::UpdateRise(int dt)
{
    if (m_owner == nullptr || !m_record)
        return;
    const vector3df dir(m_record->m_elevateDir[0], m_record->m_elevateDir[1], m_record->m_elevateDir[2]);
    const float riseDistance = static_cast<float>(m_record->m_elevateDist);
    vector3df step = dir * static_cast<float>(m_record->m_elevateSpeed) * static_cast<float>(dt) * 0.001f;
    float length = step.getLength();
    if (m_elevated + length > riseDistance) {
        length = riseDistance - m_elevated;
        step = dir * length;
    }
    m_owner->SetPosition(m_owner->GetPosition() + step);
    m_elevated += length;
}

void CThrowMotionComponent::UpdateDrag(int dt)
{
    if (m_owner == nullptr)
        return;
    const vector3df step = m_dragVelocity * static_cast<float>(dt) * 0.001f;
    m_dragged += step.getLength();
    if (m_dragged > m_dragLength)
        m_dragged = m_dragLength;
    // The object moves the whole step: it may pass its point by up to one step.
    m_owner->SetPosition(m_owner->GetPosition() + step);
}

void CThrowMotionComponent::Update(int dt)
{
    if (m_state == STATE_FLYING || m_state == STATE_RISING || m_state == STATE_DRAGGED) {
        if (m_thrower != nullptr && m_thrower->IsDead())
            Destroy(false);
    }
    if (m_state == STATE_FLYING)
        UpdateFlight(dt);
}

void CThrowMotionComponent::UpdateFlight(int dt)
{
    if (m_owner == nullptr)
        return;
    if (m_flightTime <= MAX_FLIGHT_MS)
        m_flightTime += dt;
    else
        Destroy(false);  // the object still finishes this step, hidden
    const vector3df old = m_owner->GetPosition();
    const vector3df now = old + m_velocity * static_cast<float>(dt) * 0.001f;
    m_owner->SetPosition(now);
    const float spin = SPIN_DEGREES_PER_SECOND * static_cast<float>(dt) * 0.001f;
    m_owner->SetRotation(m_owner->GetRotation() + vector3df(spin, spin, spin));
    // A destroyed object is over: a second destruction would explode and report it twice.
    if (m_state != STATE_FLYING)
        return;
    if (HitsTarget(old, now)) {
        Destroy(true);
        return;
    }
    const float r = m_owner->GetRadius();
    if (m_wallHit && now.getDistanceFromSQ(m_wallPoint) < r * r)
        Destroy(false);
}

bool CThrowMotionComponent::HitsTarget(const vector3df& from, const vector3df& to) const
{
    if (m_target == nullptr)
        return false;
    Capsule shot;
    shot.a = from;
    shot.b = to;
    shot.radius = m_owner->GetRadius();
    // The target is met where its hit bodies are; one without any cannot be hit, and the
    // throw ends on what lies behind it or by time.
    auto* targetable = dynamic_cast<CTargetableComponent*>(m_target->GetComponent(CTargetableComponent::TYPE));
    TTarget t;
    return targetable != nullptr && targetable->CheckCollisionWithRay(shot, t);
}

void CThrowMotionComponent::Destroy(bool hitTarget)
{
    if (m_state == STATE_DESTROYED || m_owner == nullptr)
        return;
    m_state = STATE_DESTROYED;
    const vector3df at = m_owner->GetPosition();
    const int damage = m_record ? m_record->m_damage : 0;
    if (hitTarget && m_target != nullptr) {
        CDamage d;
        d.m_amount = static_cast<float>(damage);
        d.m_type = 9;
        d.m_weaponId = -1;
        d.m_reactionIndex = CDamage::REACTION_RANDOM;
        d.m_interrupts = 1;
        m_target->ReceiveDamage(d, false);
    } else if (!hitTarget && GlobalEventManager::Singleton != nullptr) {
        EvGrenadeExplode e;
        e.m_centre = at;
        e.m_damage = static_cast<float>(damage);
        e.m_radius = m_record ? static_cast<float>(m_record->m_radius) : 0.0f;
        e.m_source = m_owner;
        // No flash, no weapon, no player of a match, and of damage type 1.
        e.m_flashDuration = -1;
        e.m_weaponId = -1;
        e.m_playerIndex = -1;
        e.m_damageType = 1;
        // The crate is the blast's source object and the blast names no attacker: a crate that
        // misses, runs out of time or falls when its thrower dies hurts whatever stands within
        // its radius, the thrower's side as well (a blast spares only its attacker's team,
        // CTargetableComponent). The thrower is never at the centre of it, unlike a stomper or
        // the boss's shockwave, which name themselves so as not to be hurt by their own wave.
        e.m_attacker = nullptr;
        GlobalEventManager::Singleton->raiseSync(e);
    }
    ShowExplosion(at);
    if (GlobalEventManager::Singleton != nullptr)
        GlobalEventManager::Singleton->raiseAsync(EvObjectId(EvObjectId::THROWABLE_DIED, m_owner->GetID()));
    m_owner->SetVisible(false);
}

void CThrowMotionComponent::ShowExplosion(const vector3df& at)
{
    CLevel* level = CLevel::GetLevel();
    if (level == nullptr)
        return;
    if (CGameObject* effect = level->GetExplosionEffect(at)) {
        if (auto* fx = dynamic_cast<CEffectComponent*>(effect->GetComponent(CEffectComponent::TYPE))) {
            fx->SetVisible(true);
            fx->Restart();
        }
        // The blast belongs to no zone: it hangs under the game scene's global root.
        if (effect->GetSceneNode() != nullptr)
            if (vantry::scene::ISceneNode* root = AIWorldSceneRoot())
                root->addChild(effect->GetSceneNode());
        effect->SetPosition(at);
        // An empty sound list plays nothing (no index is taken modulo 0).
        const size_t sounds = m_record ? m_record->m_explodeSounds.size() : 0;
        if (sounds > 0 && AuvoSoundManager::Singleton != nullptr) {
            const std::string& name = m_record->m_explodeSounds[static_cast<size_t>(platform::Rand()) % sounds].m_name;
            AuvoSoundManager::Singleton->Play3D(name.c_str(), at, false, 1, false, 1.0f, 5000.0f, 1.0f, 0);
        }
    }
    if (level->GetCamera() != nullptr)
        level->GetCamera()->ShakeCamera(at, 2.0f);
}
