#include "game/weapons/CGrenadeComponent.h"

#include "engine/core/os.h"
#include "game/ai/CAIController.h"

#include "engine/scene/CSceneManager.h"
#include "game/app/AppGlobals.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/collision/CCollisionComponent.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CEffectComponent.h"
#include "game/objects/CGameObject.h"
#include "game/script/CGameTrophy.h"
#include "game/objects/ProjectileRecords.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CombatEvents.h"
#include "game/weapons/CombatMatch.h"

#include <cstdint>
#include <cstdio>

using vantry::core::quaternion;
using vantry::core::vector3df;

namespace {

const int GrenadeCollisionType = 9;

vector3df GrenadeRandomAxis()
{
    vector3df axis(static_cast<float>(random(-100, 100)) * 0.01f, static_cast<float>(random(-100, 100)) * 0.01f,
                   static_cast<float>(random(-100, 100)) * 0.01f);
    if (axis.getLengthSQ() == 0.0f)
        axis = vector3df(0.0f, 0.0f, 1.0f);
    axis.normalize();
    return axis;
}

} // namespace

struct CGrenadeComponent::SRecordHolder
{
    TComponentRecord<CComponentGrenade> record;
    std::vector<SoundId> explosionSounds;
    SoundId firstContact = nullptr;
    SoundId bounce = nullptr;
};

CGrenadeComponent::CGrenadeComponent(CGameObject* owner) : IComponent(owner), m_record(new SRecordHolder)
{
    if (GlobalEventManager::Singleton != nullptr) {
        for (unsigned int t : {EV_GRENADE_HIT, EV_DETONATE, EV_REMOVE_MINES_MP})
            GlobalEventManager::Singleton->attach(t, this);
    }
}

CGrenadeComponent::~CGrenadeComponent()
{
    if (GlobalEventManager::Singleton != nullptr) {
        for (unsigned int t : {EV_GRENADE_HIT, EV_DETONATE, EV_REMOVE_MINES_MP})
            GlobalEventManager::Singleton->withdraw(t, this);
        GlobalEventManager::Singleton->ClearRemovals();
    }
    delete m_record;
}

const CComponentGrenade* CGrenadeComponent::GetRecord() const
{
    return m_record->record.Get();
}

bool CGrenadeComponent::Load(CMemoryStream* stream)
{
    return m_record->record.Load(stream, m_template);
}

void CGrenadeComponent::Init()
{
    m_fuseTimer = -1;
    m_state = STATE_IDLE;
    m_weaponId = -1;
    const CComponentGrenade* record = GetRecord();
    m_record->explosionSounds.clear();
    if (record != nullptr && AuvoSoundManager::Singleton != nullptr) {
        // The record's last list holds the explosion sounds; the two names before it the
        // first-contact and bounce sounds.
        for (const CContainerGrenadeSound& s : record->m_bounceSounds)
            if (SoundId id = AuvoSoundManager::Singleton->GetSoundIdFromName(s.m_name.c_str()))
                m_record->explosionSounds.push_back(id);
        m_record->firstContact = AuvoSoundManager::Singleton->GetSoundIdFromName(record->m_sound1.c_str());
        m_record->bounce = AuvoSoundManager::Singleton->GetSoundIdFromName(record->m_sound2.c_str());
    }
    m_bounceHandle = -1;
    if (m_owner != nullptr)
        m_owner->AddListener(this);
    m_initialized = true;
}

int CGrenadeComponent::GetDamageRadius() const
{
    return GetRecord() != nullptr ? GetRecord()->m_damageRadius : 0;
}

bool CGrenadeComponent::IsSticky() const
{
    return GetRecord() != nullptr && GetRecord()->m_sticky;
}

bool CGrenadeComponent::IsValid() const
{
    return m_owner != nullptr && (m_owner->m_pool == nullptr || m_owner->m_inUse);
}

void CGrenadeComponent::PlayAt(void* sound, const vector3df& where)
{
    if (sound != nullptr && AuvoSoundManager::Singleton != nullptr)
        m_bounceHandle = AuvoSoundManager::Singleton->Play3D(sound, where, false, 1, false, 1.0f, 5000.0f, 1.0f, 0);
}

void CGrenadeComponent::NewSpin(int minAngle, int maxAngle)
{
    const vector3df axis = GrenadeRandomAxis();
    m_spin.fromAngleAxis(static_cast<float>(random(minAngle, maxAngle)) * 0.01f, axis);
}

void CGrenadeComponent::BeginFlight(const vector3df& direction, const vector3df& extraVelocity)
{
    const CComponentGrenade* record = GetRecord();
    const float throwSpeed = record != nullptr ? static_cast<float>(record->m_throwSpeed) : 0.0f;
    const float s = direction.dotProduct(extraVelocity);
    const float bonus = s > 0.0f ? throwSpeed * s : 0.0f;
    m_velocity = direction;
    if (m_velocity.getLengthSQ() != 0.0f)
        m_velocity.normalize();
    m_gravity = vector3df(0.0f, 0.0f, -GRAVITY);
    NewSpin(10, 40);
    m_speed = (bonus + throwSpeed) * 0.001f;
    m_deceleration = record != nullptr ? static_cast<float>(record->m_throwLift) : 0.0f;
    m_fuseTimer = 0;
    m_state = STATE_FLYING;
}

void CGrenadeComponent::StartRealThrow(const vector3df& direction, const vector3df& extraVelocity, CGameObject* thrower,
                                       int pool, int weaponId)
{
    if (m_owner == nullptr)
        return;
    vantry::scene::ISceneNode* node = m_owner->GetSceneNode();
    if (node == nullptr) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Grenade doesn't have a scene node !!!");
        return;
    }
    // The hand that holds the grenade may have moved this frame: the chain from the root down.
    FastNodeUpdate(node);
    const vector3df at = node->getAbsolutePosition();
    if (g_sceneManager != nullptr && node->getParent() != g_sceneManager->getRootSceneNode())
        g_sceneManager->getRootSceneNode()->addChild(node);
    m_thrower = thrower;
    ICombatMatch& match = CombatMatch();
    if (match.IsMatch()) {
        // The throw is its thrower's player's: its team, perks and kills judge the blast. The
        // host throws a trap's grenades for the player who set the trap off, which may be another
        // device's. In a local match a throw by something without a player record is this
        // device's player's; online it names no player. Another device's own throws come back as
        // replays, with the index their message names.
        const int throwerId = match.PlayerIdOf(thrower);
        m_playerIndex = match.IsLocalMatch() && throwerId < 0 ? match.LocalPlayerId() : throwerId;
        // The local player's throws, and the host's for a trap that went off for a player: the
        // other devices replay them from the same element of their pools.
        if (CombatIsLocalPlayer(thrower) || match.IsServer())
            match.OnThrow(at, direction, extraVelocity, pool, m_playerIndex);
    }
    m_owner->SetPosition(at);
    m_owner->SetPosition(at);
    m_owner->ResetOldPosition();
    BeginFlight(direction, extraVelocity);
    m_weaponId = weaponId;
}

void CGrenadeComponent::StartThrowSimulate(const vector3df& position, const vector3df& direction, const vector3df& extraVelocity,
                                           int time, int playerIndex)
{
    if (m_owner == nullptr)
        return;
    vantry::scene::ISceneNode* node = m_owner->GetSceneNode();
    if (node != nullptr && g_sceneManager != nullptr && node->getParent() != g_sceneManager->getRootSceneNode())
        g_sceneManager->getRootSceneNode()->addChild(node);
    ICombatMatch& match = CombatMatch();
    // The thrower is the sender's player object: its detonation sets its mines off, its blast is
    // judged as its own (teams, perks, the killer), and the grenade passes through its body.
    m_playerIndex = playerIndex;
    m_thrower = match.PlayerObject(playerIndex);
    m_owner->SetPosition(position);
    m_owner->SetPosition(position);
    m_owner->ResetOldPosition();
    BeginFlight(direction, extraVelocity);
    // A sender's clock cannot make its grenade skip further ahead than its measured latency; its
    // time can be any int32, so the time since the throw is taken in 64 bits.
    std::int64_t elapsed = std::int64_t(match.Now()) - std::int64_t(time);
    const int latency = match.LatencyOf(playerIndex);
    if (elapsed > (latency > 0 ? latency : 0))
        elapsed = latency > 0 ? latency : 0;
    if (elapsed >= 1)
        Update(static_cast<int>(elapsed));
}

void CGrenadeComponent::StartThrow(const vector3df& from, const vector3df& to)
{
    if (m_owner == nullptr)
        return;
    vantry::scene::ISceneNode* node = m_owner->GetSceneNode();
    if (node != nullptr && g_sceneManager != nullptr && node->getParent() != g_sceneManager->getRootSceneNode())
        g_sceneManager->getRootSceneNode()->addChild(node);
    m_owner->SetPosition(from);
    m_owner->SetPosition(from);
    m_owner->ResetOldPosition();
    // The jump command carries whole units: the tagged values hold integers.
    IC_Event_Script_Event jump;
    jump.name = "jump";
    for (float v : {from.X, from.Y, from.Z, to.X, to.Y, to.Z}) {
        SScriptEventValue value;
        value.kind = SScriptEventValue::Integer;
        value.number = static_cast<std::int32_t>(v);
        jump.values.push_back(value);
    }
    m_owner->OnEvent(CGameObject::EVENT_SCRIPT, &jump);
    m_state = STATE_CARRIED;
}

void CGrenadeComponent::RaiseTravel(const vector3df& from, const vector3df& to)
{
    if (GlobalEventManager::Singleton == nullptr)
        return;
    EvGrenadeTravel e;
    e.m_start = from;
    e.m_end = to;
    e.m_grenade = m_owner;
    e.m_thrower = m_thrower;
    GlobalEventManager::Singleton->raiseAsync(e);
}

void CGrenadeComponent::ReflectOffWall(const vector3df& from, vector3df& to, const vector3df& hit, const vector3df& normal,
                                       vector3df& velocity)
{
    vector3df step = to - from;
    if (step.getLengthSQ() != 0.0f)
        step.normalize();
    to = hit - step * BOUNCE_STAND_OFF;
    vector3df n = normal;
    if (n.getLengthSQ() != 0.0f)
        n.normalize();
    velocity = (velocity - n * (2.0f * velocity.dotProduct(n))) * 0.5f;
}

void CGrenadeComponent::ChangeDirection(const vector3df& previous, vector3df& p, const vector3df& hit, const vector3df& normal)
{
    ReflectOffWall(previous, p, hit, normal, m_velocity);
    NewSpin(30, 70);
    if (m_velocity.getLengthSQ() < 0.01f)
        return;
    if (!m_firstContactDone) {
        PlayAt(m_record->firstContact, p);
        m_firstContactDone = true;
    } else if (m_bounceHandle == -1 || AuvoSoundManager::Singleton == nullptr ||
               !AuvoSoundManager::Singleton->IsPlayingByHandleId(m_record->bounce, m_bounceHandle)) {
        PlayAt(m_record->bounce, p);
    }
}

void CGrenadeComponent::Update(int dt)
{
    const CComponentGrenade* record = GetRecord();
    if (record == nullptr || m_owner == nullptr)
        return;
    if (m_state == STATE_CARRIED) {
        m_fuseTimer += dt;
        if (m_fuseTimer <= record->m_fuseTime) {
            RaiseTravel(m_owner->m_oldPosition, m_owner->GetPosition());
        } else {
            m_fuseTimer = -1;
            StartExplode();
        }
        return;
    }
    if (m_state != STATE_FLYING)
        return;
    m_fuseTimer += dt;
    const vector3df previous = m_owner->GetPosition();
    vector3df p = previous + m_velocity * (m_speed * static_cast<float>(dt));
    m_speed -= static_cast<float>(dt) * m_deceleration * 0.001f;
    if (m_speed < 0.0f)
        m_speed = 0.1f;
    CLevel* level = CLevel::GetLevel();
    vector3df hit;
    vantry::core::triangle3df triangle;
    int hitId = -1;
    if (level != nullptr && level->RayCollision(previous, p - previous, hit, triangle, &hitId)) {
        CGameObject* hitObject = nullptr;
        if (hitId >= 0 && level->GetZonesManager() != nullptr)
            hitObject = level->GetZonesManager()->FindObject(hitId);
        const auto* collision =
            hitObject != nullptr ? dynamic_cast<const CCollisionComponent*>(hitObject->GetComponent(GrenadeCollisionType)) : nullptr;
        const vector3df normal = (triangle.pointC - triangle.pointA).crossProduct(triangle.pointB - triangle.pointA);
        // A grenade that goes off on contact does so where it touched, not where its step began.
        if (collision != nullptr && collision->ShouldExplodeMinesOnCollision()) {
            m_owner->SetPosition(hit);
            StartExplode();
            return;
        }
        if (record->m_sticky) {
            m_state = STATE_STUCK;
            // The mine stands on what it hit, its up axis along the face's normal (walls and
            // slopes face every way: no fixed forward axis can serve as a second axis here).
            m_owner->SetUpOntoNormal(normal);
            m_owner->SetPosition(hit);
            PlayAt(m_record->firstContact, hit);
            return;
        }
        if (record->m_explodeOnContact) {
            m_owner->SetPosition(hit);
            StartExplode();
            return;
        }
        ChangeDirection(previous, p, hit, normal);
    }
    RaiseTravel(previous, p);
    if (m_state != STATE_FLYING)
        return;  // a target's answer made it explode during the travel event
    m_owner->SetPosition(p);
    m_velocity += m_gravity * static_cast<float>(dt);
    if (m_velocity.getLengthSQ() > 0.01f) {
        quaternion r;
        m_owner->GetQuaternionRotation(r);
        r = m_spin * r;
        r.normalize();
        m_owner->SetRotationQauternion(r);
    }
    if (m_fuseTimer > record->m_fuseTime)
        StartExplode();
}

void CGrenadeComponent::StartExplode()
{
    const CComponentGrenade* record = GetRecord();
    if (m_owner == nullptr || record == nullptr)
        return;
    m_killCount = 0;
    m_owner->ReqInvalidate();
    m_owner->SetVisible(false);
    m_state = STATE_IDLE;
    // An enemy's grenade in flight holds the AI's grenade marker: the next enemy may throw.
    if (CAIController::Singleton != nullptr && CAIController::Singleton->IsGrenadeActive(m_owner))
        CAIController::Singleton->UnsetGrenadeActive(m_owner);
    const vector3df at = m_owner->GetPosition();
    CLevel* level = CLevel::GetLevel();
    if (level != nullptr) {
        if (CGameObject* effect = level->GetElementById(record->m_explosionEffectId, at)) {
            if (effect->GetSceneNode() != nullptr && g_sceneManager != nullptr)
                g_sceneManager->getRootSceneNode()->addChild(effect->GetSceneNode());
            effect->SetPosition(at);
            if (auto* fx = dynamic_cast<CEffectComponent*>(effect->GetComponent(CEffectComponent::TYPE))) {
                fx->SetVisible(true);
                fx->Restart();
            }
        }
        if (level->GetCamera() != nullptr)
            level->GetCamera()->ShakeCamera(at, 2.0f);
    }
    if (!m_record->explosionSounds.empty() && AuvoSoundManager::Singleton != nullptr)
        AuvoSoundManager::Singleton->Play3D(m_record->explosionSounds[random(static_cast<int>(m_record->explosionSounds.size()))], at,
                                            false, 1, false, 1.0f, 5000.0f, 1.0f, 0);
    if (GlobalEventManager::Singleton == nullptr)
        return;
    EvGrenadeExplode e;
    // The node's absolute position is refreshed first: it was last computed when the frame
    // began (or at the throw), and the blast would stand where the grenade had been.
    vantry::scene::ISceneNode* node = m_owner->GetSceneNode();
    if (node != nullptr)
        node->updateAbsolutePosition(true);
    e.m_centre = node != nullptr ? node->getAbsolutePosition() : at;
    e.m_damage = record->m_damage;
    e.m_radius = static_cast<float>(record->m_damageRadius);
    e.m_flash = record->m_eventFlag ? 1 : 0;
    e.m_flashDuration = static_cast<std::int16_t>(record->m_damageType);  // the record's flash duration field
    e.m_source = m_owner;
    e.m_attacker = m_thrower;
    e.m_weaponId = m_weaponId != -1 ? m_weaponId : m_owner->GetTemplateID();
    e.m_playerIndex = static_cast<std::int8_t>(m_playerIndex);
    e.m_damageType = DAMAGE_EXPLOSION;
    GlobalEventManager::Singleton->raiseAsync(e);
    // The targets counted their deaths by this blast while the event was delivered.
    if (CGameTrophy::Singleton != nullptr)
        CGameTrophy::Singleton->OnExplosionKills(m_owner->GetTemplateID(), m_killCount);
}

void CGrenadeComponent::onEvent(const IEvent* event, const EventManager*)
{
    if (event == nullptr || m_owner == nullptr)
        return;
    ICombatMatch& match = CombatMatch();
    switch (event->m_type) {
    case EV_GRENADE_HIT: {
        const auto* e = static_cast<const EvGrenadeHit*>(event);
        // Every target its step touched answers: the first sets it off, the rest find it gone.
        if (e->m_grenade != m_owner || m_state == STATE_IDLE)
            return;
        // The target answered during the travel event, before the grenade moved along its step.
        m_owner->SetPosition(e->m_point);
        if (e->m_stick == 0) {
            StartExplode();
        } else {
            m_state = STATE_STUCK;
            PlayAt(m_record->firstContact, m_owner->GetPosition());
        }
        break;
    }
    case EV_DETONATE: {
        if (!IsValid())
            return;
        const auto* e = static_cast<const EvDetonate*>(event);
        if (!match.IsMatch() || match.PlayerIdOf(m_thrower) == e->m_playerId)
            StartExplode();
        break;
    }
    case EV_REMOVE_MINES_MP: {
        const auto* e = static_cast<const EvRemoveMinesMp*>(event);
        if (IsValid() && IsSticky() && m_thrower != nullptr && match.PlayerIdOf(m_thrower) == e->m_playerId) {
            m_owner->ReqInvalidate();
            m_owner->SetVisible(false);
            m_state = STATE_IDLE;
        }
        break;
    }
    default:
        break;
    }
}

void CGrenadeComponent::OnScriptEvent(const IC_Event_Script_Event& event)
{
    if (event.name != "throw" || event.values.size() < 6)
        return;
    // A script passes whole thousandths; the player's power passes floats, then the thrower
    // and the thrown object's pool id.
    const auto v = [&](int i) { return ScriptEventThousandths(event.values[static_cast<std::size_t>(i)]); };
    const std::size_t n = event.values.size();
    CGameObject* thrower = n > 6 && event.values[6].kind == SScriptEventValue::Object ? event.values[6].object : nullptr;
    const int type = n > 7 && event.values[7].kind == SScriptEventValue::Integer ? event.values[7].number : 0;
    StartRealThrow(vector3df(v(0), v(1), v(2)), vector3df(v(3), v(4), v(5)), thrower, type, -1);
}
