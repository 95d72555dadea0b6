// The weapon's shots and its time: fire requests, the key events of the fire and reload
// animations, the launch of pooled projectiles and grenades, loop sounds, detonation, the frame
// update with cool-downs, zoom and lock-on, and the crosshair.
#include "game/weapons/CWeaponComponent.h"

#include "engine/core/os.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/collision/CNavMesh.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/menus/Font.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/SceneRecords.h"
#include "game/objects/StateSetRecord.h"
#include "game/objects/WeaponRecords.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/player/CPlayerMechComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CCollisionBody.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CProjectileComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CWeaponTrailNode.h"
#include "game/weapons/CombatEvents.h"
#include "game/weapons/CombatMatch.h"

#include <cmath>
#include <cstdio>
#include <string>

using vantry::core::vector3df;

namespace {

// Placement slopes: a floor takes at most 7 degrees, a wall at least 80.
// The screen the crosshair is drawn on (the game's 2D space).
const int FireScreenWidth = 1024;
const int FireScreenHeight = 600;
const float FireFloorSlopeMax = 7.0f;
const float FireWallSlopeMin = 80.0f;
// The checkpointed charge keeps this instance id, so a checkpoint finds it again.
const int FireSavedChargeTemplate = 2013;
const int FireSavedChargeId = 37373737;

// The unit normal of a hit triangle, as the placement rules measure it.
vector3df FireTriangleNormal(const vantry::core::triangle3df& t)
{
    vector3df n = (t.pointC - t.pointA).crossProduct(t.pointB - t.pointA);
    if (n.getLengthSQ() != 0.0f)
        n.normalize();
    return n;
}

// Slope of a triangle against the vertical, degrees.
float FireSlopeDegrees(const vantry::core::triangle3df& t)
{
    const vector3df n = FireTriangleNormal(t);
    float c = n.dotProduct(vector3df(0.0f, 0.0f, 1.0f));
    c = c < -1.0f ? -1.0f : c > 1.0f ? 1.0f : c;
    return std::acos(c) * 57.295776f;
}

vector3df FireRotated(const vector3df& v, const vector3df& degrees)
{
    vantry::core::CMatrix4<float> m;
    m.setRotationDegrees(degrees);
    vector3df out = v;
    m.rotateVect(out);
    return out;
}

// A shot fired from a vehicle in motion carries its speed: the root of the level player's chain
// of parent objects (the player on a mounted gun that rides a car), when it drives as a car,
// moves at its speed (km/h) x 0.036 along its forward vector. The walk is bounded, as the parent
// links come from the game's objects.
vector3df FireVehicleVelocity()
{
    CLevel* level = CLevel::GetLevel();
    const CGameObject* root = level != nullptr ? level->GetPlayer() : nullptr;
    for (int i = 0; i < 16 && root != nullptr && root->m_parentObject != nullptr; ++i)
        root = root->m_parentObject;
    const auto* car = root != nullptr ? dynamic_cast<const CCarPhysicsComponent*>(root->GetComponent(CCarPhysicsComponent::TYPE)) : nullptr;
    return car != nullptr ? root->m_axisY * (car->m_CurrentSpeed * 0.036f) : vector3df(0.0f, 0.0f, 0.0f);
}

// Whether a placed projectile of that size fits at p: in every zone that holds objects, on the
// zone's navigation mesh (when it has one) and no nearer to an enabled object than the two
// radii together.
bool FirePlacementFits(const CComponentActorsCollision& size, const vector3df& p)
{
    CLevel* level = CLevel::GetLevel();
    const CZonesManager* zones = level != nullptr ? level->GetZonesManager() : nullptr;
    if (zones == nullptr)
        return true;
    for (const std::unique_ptr<CZone>& zone : zones->GetZones()) {
        if (zone->m_objects.empty())
            continue;
        vector3df onMesh;
        if (const CNavMesh* mesh = zone->GetNavMesh(); mesh != nullptr && !mesh->ProjectPointOnMesh(p, onMesh))
            return false;
        for (const CGameObject* o : zone->m_objects) {
            if (o != nullptr && o->IsEnabled() && (o->GetPosition() - p).getLength() < size.m_radius + o->GetRadius())
                return false;
        }
    }
    return true;
}

// Where the weapon object is in the world: its scene node's absolute position, brought up to
// date. A player's weapon hangs below the weapon root at the eye, and its object's own position
// is never moved there; the guns of the mech and the mounted gun are their carriers' nodes.
vector3df FireWeaponPosition(const CGameObject* weapon)
{
    if (weapon == nullptr)
        return vector3df(0.0f, 0.0f, 0.0f);
    vantry::scene::ISceneNode* node = weapon->GetSceneNode();
    if (node == nullptr)
        return weapon->GetPosition();
    FastNodeUpdate(node);
    return node->getAbsolutePosition();
}

bool FireIsAnyType(int t, std::initializer_list<int> types)
{
    for (int x : types)
        if (t == x)
            return true;
    return false;
}

} // namespace

float CWeaponComponent::GetSlopeDegrees(const vantry::core::triangle3df& triangle)
{
    return FireSlopeDegrees(triangle);
}

bool CWeaponComponent::AcceptsPlacementSlope(int placement, float degrees)
{
    if (placement == 1)
        return !(degrees > FireFloorSlopeMax);
    if (placement == 2)
        return !(degrees < FireWallSlopeMin);
    return true;
}

bool CWeaponComponent::CanFire(int mode) const
{
    if (mode < 0 || mode >= GetFireModeCount() || m_clipAmmo[mode] < 1)
        return false;
    const int t = m_statesSet != nullptr ? m_statesSet->GetCurrentStateTypeOnSlot(0) : -1;
    if (FireIsAnyType(t, {28, 35, 10, 36, 19, 6, 5, 20}))
        return false;
    if (!m_dualSlots) {
        if (t == ST_FIRE)
            return false;
    } else if (m_statesSet != nullptr) {
        if (m_statesSet->GetCurrentStateTypeOnSlot(1) < 0 && StateIndex(ST_IDLE) >= 0)
            m_statesSet->SetStateOnSlot(1, StateIndex(ST_IDLE), 1, false);
        const int t1 = m_statesSet->GetCurrentStateTypeOnSlot(1);
        if (m_heldShots != 0 && (t == ST_FIRE || t1 == ST_FIRE))
            return false;
        // The hand follows the clip count: odd fires the first hand, even the second.
        const int slot = (m_clipAmmo[mode] & 1) ? 0 : 1;
        if (m_statesSet->GetCurrentStateTypeOnSlot(slot) == ST_FIRE) {
            const CAnimationComponent* anim =
                m_owner != nullptr ? dynamic_cast<const CAnimationComponent*>(m_owner->GetComponent(CAnimationComponent::TYPE)) : nullptr;
            if (anim != nullptr) {
                const int window = std::min(anim->GetCurrentAnimationLengthOnSlot(slot), GetRecord()->m_fireModes[mode].m_refireTime);
                if (anim->GetCurrentAnimationTimeOnSlot(slot) <= window)
                    return false;
            }
        }
    }
    if (GetRecord()->m_placement != 0 && m_invalidMarker != nullptr && m_invalidMarker->isVisible())
        return false;
    return true;
}

bool CWeaponComponent::FireWeapon(CGameObject* target, bool, int mode)
{
    if (mode < 0 || mode >= GetFireModeCount())
        return false;
    m_currentFireMode = mode;
    if (!CanFire(mode) || m_cooldowns[mode] > 0)
        return false;
    const CComponentWeapon* record = GetRecord();
    m_cooldowns[mode] = record->m_fireModes[mode].m_cooldown;
    if (record->m_placement == 1 || record->m_placement == 2) {
        CLevel* level = CLevel::GetLevel();
        if (target != nullptr || level == nullptr || m_aimPointSource == nullptr || m_owner == nullptr)
            return false;
        const vector3df start = m_owner->GetSceneNode() != nullptr ? m_owner->GetSceneNode()->getAbsolutePosition() : m_owner->GetPosition();
        vector3df hit;
        vantry::core::triangle3df triangle;
        if (!level->RayCollision(start, *m_aimPointSource - start, hit, triangle, nullptr))
            return false;
        if (!AcceptsPlacementSlope(record->m_placement, GetSlopeDegrees(triangle)))
            return false;
        m_placementPoint = hit;
        if (record->m_placement == 1) {
            vector3df above;
            if (level->RayCollision(hit, vector3df(0.0f, 0.0f, 10000.0f), above, triangle, nullptr))
                return false;
        }
    }
    if (m_statesSet != nullptr) {
        if (mode == 0) {
            if (!(IsState(0, ST_FIRE) || IsState(0, ST_FIRE_MOVE)))
                FireStartSound(0);
            m_statesSet->m_speedFactor = m_fireSpeedFactor;
            if (m_dualSlots && StateIndex(ST_FIRE) >= 0) {
                m_statesSet->SetStateOnSlot((m_clipAmmo[0] & 1) ^ 1, StateIndex(ST_FIRE), 2, false);
            } else {
                SetStateType(StateIndex(ST_FIRE_MOVE) >= 0 && PlayerMovedThisFrame() ? ST_FIRE_MOVE : ST_FIRE);
            }
        } else {
            if (!(IsState(0, ST_FIRE2) || IsState(0, ST_FIRE2_MOVE)))
                FireStartSound(1);
            SetStateType(StateIndex(ST_FIRE2_MOVE) >= 0 && PlayerMovedThisFrame() ? ST_FIRE2_MOVE : ST_FIRE2);
        }
    }
    const std::vector<void*>& sounds = m_fireSounds[mode];
    if (!sounds.empty()) {
        m_fireSoundTurn = m_fireSoundTurn + 1 >= static_cast<int>(sounds.size()) ? 0 : m_fireSoundTurn + 1;
        if (sounds[m_fireSoundTurn] != nullptr && AuvoSoundManager::Singleton != nullptr)
            AuvoSoundManager::Singleton->Play(sounds[m_fireSoundTurn], false, 0, 1, false);
    }
    m_fireTarget = target;
    return true;
}

vector3df CWeaponComponent::ShotDirection(const vector3df& aim, int i) const
{
    const CComponentWeapon* record = GetRecord();
    vector3df d = aim;
    if (record == nullptr)
        return d;
    const int count = record->m_pelletCount;
    if (record->m_placement == 0 && count > 1) {
        if (record->m_pelletPattern == 1 && i >= 1) {
            // The outer projectiles go round the centre one evenly: count - 1 of them, 360 /
            // (count - 1) degrees apart (a ring of 5 at 0, 90, 180 and 270 degrees). Dividing by
            // the whole count would leave a gap in the ring where the centre shot's share goes.
            const float a = static_cast<float>(i - 1) * 360.0f / static_cast<float>(count - 1) * 0.017453292f;
            const float r = record->m_ringAngle < 1.0f ? 1.0f : record->m_ringAngle;
            d = FireRotated(d, vector3df(r * std::cos(a), 0.0f, r * std::sin(a)));
        } else if (record->m_pelletPattern == 2) {
            const float b = std::cos(static_cast<float>(i) * 360.0f / static_cast<float>(count) * 0.017453292f);
            d = FireRotated(d, vector3df(b, 0.0f, 0.0f));
        }
    }
    if (record->m_placement == 0 && m_spreadAngle > 0.0f) {
        const float s = m_spreadAngle;
        const int r1 = random(100);
        const int r2 = random(100);
        d = FireRotated(d, vector3df(static_cast<float>(2 * r2) * s * 0.01f - s, 0.0f, static_cast<float>(2 * r1) * s * 0.01f - s));
    }
    return d;
}

void CWeaponComponent::LaunchShot(const vector3df& from, const vector3df& to, int mode)
{
    const CComponentWeapon* record = GetRecord();
    CLevel* level = CLevel::GetLevel();
    if (level == nullptr || record == nullptr)
        return;
    const int pool = record->m_fireModes[mode].m_projectileId;
    CGameObject* element = level->GetElementById(pool);
    if (element == nullptr)
        return;
    auto* projectile = dynamic_cast<CProjectileComponent*>(element->GetComponent(CProjectileComponent::TYPE));
    if (projectile == nullptr)
        return;
    CGameObject* shooter = FireShooter();
    const int weaponId = m_owner != nullptr ? m_owner->GetTemplateID() : -1;
    const int launchTime = CombatMatch().IsMatch() ? CombatMatch().Now() : -1;
    projectile->Launch(from, to, DAMAGE_SHOT, shooter, weaponId, static_cast<float>(record->m_maxRange), vector3df(0, 0, 0),
                       launchTime, record->m_damageFactor);
    if (FireSpeaksForLocalPlayer())
        CombatMatch().OnShot(from, to, weaponId, shooter, pool);
}

CGameObject* CWeaponComponent::FireShooter() const
{
    if (m_shooter != nullptr)
        return m_shooter;
    CLevel* level = CLevel::GetLevel();
    return level != nullptr ? level->GetPlayer() : nullptr;
}

bool CWeaponComponent::FireSpeaksForLocalPlayer() const
{
    return CombatIsLocalPlayer(FireShooter());
}

void CWeaponComponent::DoFire(bool secondMuzzle)
{
    const int mode = m_currentFireMode;
    const CComponentWeapon* record = GetRecord();
    if (mode < 0 || mode >= GetFireModeCount() || m_owner == nullptr)
        return;
    --m_clipAmmo[mode];
    const CContainerMultiFire& fire = record->m_fireModes[mode];
    CGameObject* muzzle = secondMuzzle ? m_muzzleObjects2[mode] : m_muzzleObjects[mode];
    vantry::scene::ISceneNode* muzzleNode = secondMuzzle ? m_muzzleNodes2[mode] : m_muzzleNodes[mode];
    if (muzzle != nullptr) {
        muzzle->SetVisible(true);
        (secondMuzzle ? m_flashTimers2[mode] : m_flashTimers[mode]) = secondMuzzle ? fire.m_muzzleTime2 : fire.m_muzzleTime;
    }
    if (m_scoped)
        muzzleNode = nullptr;
    if (fire.m_projectileId < 0)
        return;
    vantry::scene::ISceneNode* own = m_owner->GetSceneNode();
    if (own != nullptr)
        own->updateAbsolutePosition(true);
    const vector3df start = muzzleNode != nullptr ? muzzleNode->getAbsolutePosition()
                                                  : (own != nullptr ? own->getAbsolutePosition() : m_owner->GetPosition());
    const vector3df aim = m_aimPointSource != nullptr ? *m_aimPointSource : start + vector3df(0.0f, 10000.0f, 0.0f);
    CLevel* level = CLevel::GetLevel();
    CGameObject* shooter = FireShooter();
    const bool announce = FireSpeaksForLocalPlayer();
    // A weapon whose laser comes from its projectiles fires them along the beam, unbent.
    const vector3df extra = m_laserFromProjectile ? vector3df(0.0f, 0.0f, 0.0f) : FireVehicleVelocity();
    // Each projectile takes its pool element first and only then draws its spread: a projectile
    // without an element draws nothing, and the draws follow whatever the element's
    // initialisation draws, shot after shot, the same way in every run.
    for (int i = 0; i < record->m_pelletCount; ++i) {
        CGameObject* element = level != nullptr ? level->GetElementById(fire.m_projectileId) : nullptr;
        if (element == nullptr)
            continue;
        element->ResetObject();
        element->Init(nullptr);
        if (element->GetTemplateID() == FireSavedChargeTemplate)
            element->m_id = FireSavedChargeId;
        const vector3df d = ShotDirection(aim - start, i);
        const vector3df target = record->m_placement == 0 ? start + d : m_placementPoint;
        if (auto* projectile = dynamic_cast<CProjectileComponent*>(element->GetComponent(CProjectileComponent::TYPE))) {
            const int launchTime = CombatMatch().IsMatch() ? CombatMatch().Now() : -1;
            projectile->Launch(start, target, DAMAGE_SHOT, shooter, m_owner->GetTemplateID(),
                               static_cast<float>(record->m_maxRange), extra, launchTime, record->m_damageFactor);
            if (record->m_lockTime >= 0) {
                if (m_lockTimer > record->m_lockTime)
                    projectile->SetHomingTarget(static_cast<CCollisionBody*>(const_cast<void*>(m_lockedBody)));
                ResetLock();
            }
            if (announce)
                CombatMatch().OnShot(start, target, m_owner->GetTemplateID(), shooter, fire.m_projectileId);
        }
        else if (auto* grenade = dynamic_cast<CGrenadeComponent*>(element->GetComponent(CGrenadeComponent::TYPE))) {
            element->SetPosition(start);
            vector3df unit = d;
            if (unit.getLengthSQ() != 0.0f)
                unit.normalize();
            grenade->StartRealThrow(unit, unit, shooter, fire.m_projectileId, m_owner->GetTemplateID());
        }
    }
}

void CWeaponComponent::UpdateFire()
{
    const int mode = m_currentFireMode;
    if (!CanFire(mode) || !m_laserFromProjectile) {
        if (m_firing)
            FireStop(mode);
        return;
    }
    if (!m_firing)
        return;
    --m_clipAmmo[mode];
    const vector3df from = !m_muzzleNodes.empty() && m_muzzleNodes[0] != nullptr ? m_muzzleNodes[0]->getAbsolutePosition()
                                                                                  : (m_owner != nullptr ? m_owner->GetPosition() : vector3df());
    LaunchShot(from, m_laserEnd, mode);
}

void CWeaponComponent::FireStart(int mode)
{
    FireStartSound(mode);
    m_firing = true;
}

void CWeaponComponent::FireStop(int mode)
{
    FireStopSound(mode);
    m_firing = false;
    if (IsState(0, ST_FIRE_CONTINUOUS) || IsState(0, ST_FIRE_MOVE))
        SetStateType(ST_IDLE);
}

void CWeaponComponent::FireStartSound(int mode)
{
    if (mode < 0 || mode >= GetFireModeCount() || m_loopSounds[mode] == nullptr || m_loopHandle != -1 ||
        AuvoSoundManager::Singleton == nullptr)
        return;
    m_loopHandle = AuvoSoundManager::Singleton->Play(m_loopSounds[mode], true, 0, 1, false);
}

void CWeaponComponent::FireStopSound(int mode)
{
    if (mode < 0 || mode >= GetFireModeCount())
        return;
    if (m_loopSounds[mode] != nullptr && FireSpeaksForLocalPlayer())
        CombatMatch().OnFireStopSound();
    if (m_loopHandle != -1 && AuvoSoundManager::Singleton != nullptr) {
        AuvoSoundManager::Singleton->StopByHandleId(m_loopSounds[mode], m_loopHandle, 200);
        m_loopHandle = -1;
        if (m_stopSounds[mode] != nullptr)
            AuvoSoundManager::Singleton->Play(m_stopSounds[mode], false, 0, 1, false);
    }
    m_loopHandle = -1;
}

float CWeaponComponent::GetRemainingCooldownPercent(int mode) const
{
    if (mode < 0 || mode >= GetFireModeCount())
        return 0.0f;
    const int total = GetRecord()->m_fireModes[mode].m_cooldown;
    if (total <= 0)
        return 0.0f;
    const float f = static_cast<float>(m_cooldowns[mode]) / static_cast<float>(total);
    return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
}

void CWeaponComponent::Detonate()
{
    if (m_currentFireMode >= 0 && m_currentFireMode < GetFireModeCount())
        m_clipAmmo[m_currentFireMode] = 0;
    // The other devices set off this player's charges too, whether or not this one has a bus.
    if (FireSpeaksForLocalPlayer())
        CombatMatch().OnDetonate();
    if (GlobalEventManager::Singleton == nullptr)
        return;
    EvDetonate e;
    e.m_playerId = CombatMatch().IsMatch() ? CombatMatch().LocalPlayerId() : -1;
    GlobalEventManager::Singleton->raiseAsync(e);
}

void CWeaponComponent::OnEvent(int type, const void* data)
{
    if (type == 7 && data != nullptr) {
        const auto* key = static_cast<const CStatesSetComponent::SGameEvent*>(data);
        const int mode = m_currentFireMode;
        const bool loaded = mode >= 0 && mode < GetFireModeCount() && m_clipAmmo[mode] >= 1;
        switch (key->code) {
        case 0:
        case 2:
            if (loaded)
                DoFire(false);
            break;
        case 1:
            if (loaded)
                DoFire(true);
            break;
        case 3:
            DoReload(mode);
            if (m_owner != nullptr && FireSpeaksForLocalPlayer())
                CombatMatch().OnReload(m_owner->GetTemplateID());
            // A scoped weapon zooms back in after its reload. An unscoped one stays as it is:
            // zooming it in here would narrow the view without the sniper interface, which only
            // the fire press puts up.
            if (StateIndex(ST_AIM) >= 0 && m_scoped)
                Aim();
            break;
        case 5:
            ResetLock();
            break;
        case 24:
            Detonate();
            break;
        case 25:
            if (m_statesSet != nullptr && m_statesSet->GetCurrentStateOnSlot(0) != nullptr)
                m_statesSet->SetStateOnSlot(0, m_statesSet->GetCurrentStateIdxOnSlot(0), 2, true);
            break;
        case 26:
            UnAim(false);
            break;
        case 34:
            // A step of the mech's walk: the pilot's mech mode plays its footstep.
            if (CGameObject* player = FireShooter()) {
                if (auto* mech = dynamic_cast<CPlayerMechComponent*>(player->GetComponent(CPlayerMechComponent::TYPE)))
                    mech->PlayStepSound();
            }
            break;
        default:
            break;
        }
        return;
    }
    if (type == 15) {
        // A state ended; the states set enters its next state after this notice, so the current
        // state is still the one that ended. The end of the zoom-in gives the sniper interface
        // its controls back (hidden while the zoom ran); the return to idle ends the speed that
        // a perk gave the reload or fire animation.
        if (m_statesSet == nullptr)
            return;
        CLevel* level = CLevel::GetLevel();
        if (IsState(0, ST_AIM) && level != nullptr)
            level->ShowInteractButton(true);
        const std::string next = m_statesSet->GetNextStateOnSlot(0);
        const CContainerState* nextState = next.empty() ? nullptr : m_statesSet->GetState(next.c_str());
        if (nextState != nullptr && nextState->m_type == ST_IDLE)
            m_statesSet->m_speedFactor = 1.0f;
        return;
    }
    if (type == 26) {
        HideMuzzleObjects();
        return;
    }
    IComponent::OnEvent(type, data);
}

void CWeaponComponent::OnScriptEvent(const IC_Event_Script_Event& event)
{
    if (m_statesSet == nullptr)
        return;
    const CContainerState* current = m_statesSet->GetCurrentStateOnSlot(0);
    const std::string name = current != nullptr ? current->m_name : std::string();
    if (event.name == "block") {
        if (name == "BlockFire" || name == "BlockIdle" || name == "BlockUp" || name == "Block")
            return;
        m_statesSet->SetStateOnSlot(0, "Block", 2, false);
        // The block starts where the catcher's move is: the first value is its time in ms.
        auto* anim = m_owner != nullptr ? dynamic_cast<CAnimationComponent*>(m_owner->GetComponent(CAnimationComponent::TYPE)) : nullptr;
        if (anim != nullptr && !event.values.empty())
            anim->SetCurrentAnimationTime(event.values[0].number);
    } else if (event.name == "block_fire") {
        if (name == "BlockIdle")
            m_statesSet->SetStateOnSlot(0, "BlockFire", 2, false);
    } else if (event.name == "block_end") {
        if (IsState(0, ST_BLOCKING))
            m_statesSet->SetStateOnSlot(0, "BlockEnd", 2, false);
    }
}

// --- Frame ---

bool CWeaponComponent::PlayerMovedThisFrame()
{
    const CLevel* level = CLevel::GetLevel();
    const PlayerComponent* player = level != nullptr ? level->GetPlayerComponent() : nullptr;
    return player != nullptr && player->m_moved;
}

void CWeaponComponent::Update(int dt)
{
    const CComponentWeapon* record = GetRecord();
    if (record == nullptr || GetFireModeCount() == 0)
        return;
    for (std::int32_t& c : m_cooldowns)
        if (c > 0)
            c -= dt;
    if (record->m_autoReload && m_clipAmmo[0] == 0) {
        CLevel* level = CLevel::GetLevel();
        if (m_scoped && level != nullptr)
            level->ShowInteractButton(false);
        StartReload();
    }
    int t = m_statesSet != nullptr ? m_statesSet->GetCurrentStateTypeOnSlot(0) : -1;
    if (t != ST_AIM) {
        if (t == ST_FIRE_CONTINUOUS && !(m_firing && m_clipAmmo[0] > 0)) {
            SetStateType(ST_IDLE);
            t = m_statesSet != nullptr ? m_statesSet->GetCurrentStateTypeOnSlot(0) : -1;
        }
        if (t == ST_PUT_AWAY) {
            SetVisible(false);
            return;
        }
        if (!PlayerMovedThisFrame()) {
            if (t == ST_IDLE_MOVE || t == ST_FIRE_MOVE || t == ST_FIRE2_MOVE) {
                CStatesSetComponent::SGameEvent step;
                step.code = 34;
                OnEvent(7, &step);
                SetStateType(ST_IDLE);
            }
        } else if (t == ST_IDLE && !m_aimRequested) {
            SetStateType(ST_IDLE_MOVE);
        } else if (t == ST_FIRE && StateIndex(ST_FIRE_MOVE) >= 0) {
            SetStateType(ST_FIRE_MOVE);
        } else if (t == ST_FIRE2 && StateIndex(ST_FIRE2_MOVE) >= 0) {
            SetStateType(ST_FIRE2_MOVE);
        }
    } else if (CLevel::GetLevel() != nullptr) {
        CLevel::GetLevel()->ShowInteractButton(false);
    }
    const int t2 = m_statesSet != nullptr ? m_statesSet->GetCurrentStateTypeOnSlot(0) : -1;
    if (m_dualSlots && t2 == ST_IDLE && m_statesSet != nullptr && m_statesSet->GetCurrentStateTypeOnSlot(1) == ST_IDLE)
        m_statesSet->DisableStateSlot(1);
    if (record->m_lockTime >= 0) {
        if (m_lockTimer >= 0)
            m_lockTimer += dt;
        if ((t2 == ST_IDLE || t2 == ST_IDLE_MOVE) && m_lockTimer > record->m_lockTime) {
            // The lock is complete: the marker takes its locked look. The level's lock effect
            // plays its sound only when the locked look is not shown yet, so asking every frame
            // keeps it once per lock; a lock passed straight to another target restarted the
            // marker with its building look, which a flag left from the first lock would keep.
            if (CLevel* level = CLevel::GetLevel())
                level->StartTargetingLockEffect();
            if (m_lockTargetAimed)
                m_lockGrace = LOCK_GRACE_MS;
            else if (m_lockGrace > 0)
                m_lockGrace -= dt;
        } else if (m_lockGrace > 0 && !m_lockTargetAimed) {
            m_lockGrace -= dt;
        }
    }
    if (t2 == ST_IDLE && m_aimRequested) {
        SetVisible(false);
        m_aimRequested = false;
        m_scoped = true;
        return;
    }
    for (int m = 0; m < GetFireModeCount(); ++m) {
        CGameObject* objects[2] = {m_muzzleObjects[m], m_muzzleObjects2[m]};
        std::int32_t* timers[2] = {&m_flashTimers[m], &m_flashTimers2[m]};
        for (int k = 0; k < 2; ++k) {
            if (objects[k] == nullptr)
                continue;
            if (*timers[k] > 0) {
                *timers[k] -= dt;
                if (*timers[k] < 1)
                    objects[k]->SetVisible(false);
            }
            if (objects[k]->IsVisible())
                objects[k]->Update(dt);
        }
    }
    if (t2 == ST_FIRE || t2 == ST_FIRE_MOVE || t2 == ST_FIRE2 || t2 == ST_FIRE2_MOVE) {
        if (m_firing) {
            const float m = GetMaxSpreadAngle();
            if (std::fabs(m) <= 1e-6f)
                m_crosshairJitter = 0;
            else if (std::fabs(m_spreadAngle - m) <= 1e-6f)
                m_crosshairJitter ^= 1;
            else
                m_crosshairJitter = 0;
        }
    } else {
        m_crosshairJitter = 0;
    }
}

float CWeaponComponent::GetMaxSpreadAngle() const
{
    if (GetRecord() == nullptr)
        return 0.0f;
    return GetRecord()->m_maxSpread * m_spreadFactor * (2.0f - CombatUpgradeModifier(4));
}

bool CWeaponComponent::GetCollisionPoint(vector3df& out) const
{
    if (m_collisionNode == nullptr)
        return false;
    FastNodeUpdate(m_collisionNode);  // the weapon and its carrier may have moved this frame
    out = m_collisionNode->getAbsolutePosition();
    return true;
}

bool CWeaponComponent::GetSecondCollisionPoint(vector3df& out) const
{
    if (m_collisionNode2 == nullptr)
        return false;
    FastNodeUpdate(m_collisionNode2);
    out = m_collisionNode2->getAbsolutePosition();
    return true;
}

void CWeaponComponent::Aim()
{
    SetStateType(ST_AIM);
    CLevel* level = CLevel::GetLevel();
    if (level != nullptr) {
        // Only the level player's own weapon moves the camera's field of view.
        if (FireShooter() == level->GetPlayer())
            level->SetTargetFov(level->GetWeaponFOV(), ZOOM_BLEND_MS);
        level->ShowInteractButton(true);
    }
    m_aimRequested = true;
}

void CWeaponComponent::LeaveZoomView() const
{
    CLevel* level = CLevel::GetLevel();
    if (level == nullptr)
        return;
    level->ShowInteractButton(false);
    if (FireShooter() != level->GetPlayer())
        return;
    // Back to the normal view, and the look no longer slowed down by the scope.
    level->SetTargetFov(CGameCamera::DEFAULT_FOV, ZOOM_BLEND_MS);
    if (PlayerComponent* player = level->GetPlayerComponent())
        player->m_lookScale = 1.0f;
}

void CWeaponComponent::UnAim(bool setState)
{
    if (!m_scoped)
        return;
    LeaveZoomView();
    if (setState)
        SetStateType(ST_UNAIM);
    SetVisible(true);
    m_scoped = false;
    m_aimRequested = false;
}

void CWeaponComponent::ForceUnAim()
{
    LeaveZoomView();
    SetStateType(ST_UNAIM);
    SetVisible(true);
    m_scoped = false;
    m_aimRequested = false;
}

void CWeaponComponent::UpdateLock(TTarget& target, int)
{
    const CComponentWeapon* record = GetRecord();
    CGameObject* o = target.m_target;
    if (o != nullptr && o != m_lockedObject) {
        const auto* targetable = dynamic_cast<const CTargetableComponent*>(o->GetComponent(CTargetableComponent::TYPE));
        if (targetable != nullptr && targetable->IsLockable()) {
            m_lockedObject = o;
            m_lockedBody = target.m_body;
            m_lockTimer = 0;
            // The level's marker follows the body while the lock builds.
            if (CLevel* level = CLevel::GetLevel())
                level->StartTargetingEffect(target.m_body, static_cast<float>(record->m_lockTime));
        } else {
            ResetLock();
        }
    } else if (o == nullptr && m_lockedObject != nullptr) {
        const auto* body = static_cast<const CCollisionBody*>(m_lockedBody);
        const vector3df centre = body != nullptr ? body->GetCenter() : m_lockedObject->GetPosition();
        vector3df d = centre - FireWeaponPosition(m_owner);
        if (d.getLengthSQ() != 0.0f)
            d.normalize();
        const vector3df forward = m_owner != nullptr ? m_owner->m_axisY : vector3df(0, 1, 0);
        const float cone = std::cos(static_cast<float>(record->m_lockAngle) * 0.5f * 0.017453292f);
        if (forward.dotProduct(d) < cone || m_lockGrace < 1) {
            ResetLock();
            m_lockGrace = -1;
        }
    }
    m_lockTargetAimed = o != nullptr && o == m_lockedObject;
}

void CWeaponComponent::UpdateTarget(TTarget& target)
{
    const CComponentWeapon* record = GetRecord();
    if (record == nullptr || GetFireModeCount() == 0)
        return;
    const int t = m_statesSet != nullptr ? m_statesSet->GetCurrentStateTypeOnSlot(0) : -1;
    if (t == ST_RELOAD || t == ST_HIDE || t == ST_SHOW || t == ST_PUT_AWAY) {
        if (m_previewObject != nullptr)
            m_previewObject->SetVisible(false);
        if (m_laserNode != nullptr)
            m_laserNode->setVisible(false);
        return;
    }
    if (m_previewObject != nullptr || m_laserFromProjectile) {
        const bool laserShows = (m_previewObject != nullptr && !m_laserFromProjectile) ||
                                (m_firing && (t == ST_FIRE || t == ST_FIRE_MOVE || t == ST_FIRE_CONTINUOUS));
        vector3df p;
        bool valid = false;
        CLevel* level = CLevel::GetLevel();
        if (target.m_target != nullptr) {
            p = target.m_point;
            if (m_previewObject != nullptr)
                m_previewObject->SetVisible(false);
        } else if (level != nullptr && m_owner != nullptr) {
            const vector3df from = FireWeaponPosition(m_owner);
            vantry::core::triangle3df triangle;
            if (level->RayCollision(from, m_owner->m_axisY * static_cast<float>(record->m_maxRange), p, triangle, nullptr)) {
                valid = !(record->m_placement == 1 && FireSlopeDegrees(triangle) > FireFloorSlopeMax);
                // A projectile with a body of its own (a mine) needs room where it lands.
                const auto* size = valid && CombatObjectManager() != nullptr
                                       ? dynamic_cast<const CComponentActorsCollision*>(CombatObjectManager()->GetComponentTemplateFromObject(
                                             record->m_fireModes[static_cast<std::size_t>(m_currentFireMode)].m_projectileId, 11))
                                       : nullptr;
                if (size != nullptr)
                    valid = FirePlacementFits(*size, p);
                if (m_previewObject != nullptr) {
                    m_previewObject->SetPosition(p);
                    // Its z axis along the surface's normal, out of the surface.
                    m_previewObject->SetUpOntoNormal(FireTriangleNormal(triangle));
                    m_previewObject->SetVisible(true);
                }
            } else if (m_previewObject != nullptr) {
                m_previewObject->SetVisible(false);
            }
        }
        if (m_laserNode != nullptr)
            m_laserNode->setVisible(laserShows);
        if (laserShows || m_laserFromProjectile) {
            m_laserEnd = p;
            if (m_validMarker != nullptr)
                m_validMarker->setVisible(valid);
            if (m_invalidMarker != nullptr)
                m_invalidMarker->setVisible(!valid);
        }
    }
    if (record->m_lockTime >= 1 && !(m_currentFireMode == 0 && t == ST_FIRE) && !(m_currentFireMode == 1 && t != ST_FIRE2))
        UpdateLock(target, 0);
}

std::vector<std::array<int, 4>> CWeaponComponent::ScopeBands(int x, int y)
{
    // The scope image is screen-sized and centred on the aim: what it leaves uncovered on the
    // far side of the aim is painted black.
    std::vector<std::array<int, 4>> bands;
    const int cx = FireScreenWidth / 2;
    const int cy = FireScreenHeight / 2;
    if (x < cx)
        bands.push_back({x + cx, 0, FireScreenWidth, FireScreenHeight});
    else if (x > cx)
        bands.push_back({0, 0, x - cx, FireScreenHeight});
    if (y < cy)
        bands.push_back({0, y + cy, FireScreenWidth, FireScreenHeight});
    else if (y > cy)
        bands.push_back({0, 0, FireScreenWidth, y - cy});
    return bands;
}

void CWeaponComponent::DrawTargetCrossHair(TTarget& target, bool outOfRange, float distanceSquared, const vector3df& point,
                                           int alpha)
{
    m_lastCrosshair = SCrosshair();
    if (m_crosshair == nullptr && m_aimPointSource == nullptr)
        return;
    if ((StateIndex(ST_AIM) >= 0 && !m_scoped) || IsState(0, ST_BLOCKING) || m_lockTimer >= 0)
        return;
    // The aim point on the screen; the centre when the level cannot project it.
    int x = FireScreenWidth / 2;
    int y = FireScreenHeight / 2;
    if (CLevel* level = CLevel::GetLevel()) {
        int px = x;
        int py = y;
        if (level->GetScreenCoordinatesFrom3DPosition(point, px, py, nullptr, false)) {
            x = px;
            y = py;
        } else {
            vantry::os::Printer::logf("GetScreenCoordinatesFrom3DPosition FAILED");
        }
    }
    if (m_scoped) {
        m_lastCrosshair.bands = ScopeBands(x, y);
        if (m_crosshair != nullptr) {
            for (const std::array<int, 4>& b : m_lastCrosshair.bands)
                CSprite::DrawRectangle(vantry::video::SColor(0, 0, 0, 255), vantry::core::rect<int>(b[0], b[1], b[2], b[3]));
        }
    }
    const int base = target.m_target != nullptr ? 9 : outOfRange ? 14 : 4;
    const int o = static_cast<int>(2.0f * m_spreadAngle - static_cast<float>(m_crosshairJitter));
    const bool cross = GetRecord() != nullptr && GetRecord()->m_crossHairOnAxes;
    const int dx[5] = {0, cross ? 0 : -o, cross ? o : o, cross ? 0 : o, cross ? -o : -o};
    const int dy[5] = {0, cross ? -o : -o, cross ? 0 : -o, cross ? o : o, cross ? 0 : o};
    for (int i = 0; i < 5; ++i) {
        m_lastCrosshair.frames[i] = base + i;
        m_lastCrosshair.x[i] = x + dx[i];
        m_lastCrosshair.y[i] = y + dy[i];
        if (m_crosshair != nullptr)
            m_crosshair->PaintFrame(base + i, x + dx[i], y + dy[i], 0, 0, 0, alpha);
    }
    if (m_scoped) {
        // The distance to the aim point in metres (world units are centimetres).
        char text[32];
        const float metres = distanceSquared > 0.0f ? std::sqrt(distanceSquared) / 100.0f : 0.0f;
        std::snprintf(text, sizeof text, "%0.2fm", static_cast<double>(metres));
        m_lastCrosshair.distance = text;
        // Framed by the font's palette escapes: palette 1 for the figure, then the one before.
        const std::string shown = std::string("\x01\x01") + text + "\x01\xFF";
        // A weapon without a crosshair sprite draws nothing, the readout neither.
        if (m_crosshair != nullptr && CSpriteManager::Singleton != nullptr &&
            CSpriteManager::Singleton->ExistsFont("menu_font_medium.bsprite")) {
            CFont* font = CSpriteManager::Singleton->GetFont("menu_font_medium.bsprite");
            font->DrawString(shown.c_str(), FireScreenWidth / 2, 275, CFont::ANCHOR_HCENTER, 127, 0, CFont::WHOLE_TEXT, nullptr);
        }
    }
}
