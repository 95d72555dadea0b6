#include "game/multiplayer/MpLevelEffects.h"

#include "engine/core/triangle3d.h"
#include "game/app/IntRange.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpMessages.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CTeleportComponent.h"
#include "game/objects/WeaponRecords.h"
#include "game/player/CPowerUpComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CCollisionBody.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CGrenadeTriggerComponent.h"
#include "game/weapons/CProjectileComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CombatMatch.h"

#include <algorithm>
#include <memory>

using vantry::core::vector3df;

namespace {

// The running level as the match messages see it.
class CRunningMatchLevel final : public IMpMatchLevel
{
public:
    CGameObject* TakePoolElement(int templateId) override
    {
        CLevel* level = CLevel::GetLevel();
        return level != nullptr ? level->GetElementById(templateId) : nullptr;
    }
    // Every zone: a message names an object whatever zone this device's player stands in.
    CGameObject* FindObject(int instanceId) override
    {
        CLevel* level = CLevel::GetLevel();
        return level != nullptr ? level->FindObjectInRooms(instanceId) : nullptr;
    }
    void FlashScreen(int ms) override
    {
        if (CLevel* level = CLevel::GetLevel())
            level->StartFlash(ms);
    }
    bool CastRay(const vector3df& from, const vector3df& to, vector3df& hit) override
    {
        CLevel* level = CLevel::GetLevel();
        if (level == nullptr || level->GetCollisionManager() == nullptr)
            return false;
        vantry::core::triangle3df triangle;
        return level->RayCollision(from, to - from, hit, triangle, nullptr);
    }
    std::vector<CGameObject*> PickUps() override
    {
        std::vector<CGameObject*> found;
        CLevel* level = CLevel::GetLevel();
        if (level == nullptr || level->GetZonesManager() == nullptr)
            return found;
        for (const std::unique_ptr<CZone>& zone : level->GetZonesManager()->GetZones())
            for (CGameObject* object : zone->m_objects)
                if (object != nullptr && object->GetComponent(CPowerUpComponent::TYPE) != nullptr &&
                    std::find(found.begin(), found.end(), object) == found.end())
                    found.push_back(object);
        return found;
    }
    std::vector<vector3df> ArrivalPlaces() override
    {
        std::vector<vector3df> found;
        CLevel* level = CLevel::GetLevel();
        if (level == nullptr || level->GetZonesManager() == nullptr)
            return found;
        for (const std::unique_ptr<CZone>& zone : level->GetZonesManager()->GetZones())
            for (CGameObject* object : zone->m_objects) {
                const auto* teleport = object != nullptr ? dynamic_cast<const CTeleportComponent*>(
                                                              object->GetComponent(CTeleportComponent::TYPE))
                                                        : nullptr;
                if (teleport != nullptr && teleport->GetTarget() != nullptr)
                    found.push_back(teleport->GetTarget()->GetPosition());
            }
        return found;
    }
    void PutInZone(CGameObject* object, CZone* zone) override
    {
        CLevel* level = CLevel::GetLevel();
        if (zone == nullptr && level != nullptr && level->GetZonesManager() != nullptr &&
            !level->GetZonesManager()->GetZones().empty())
            zone = level->GetZonesManager()->GetZones().front().get();
        // The zone queues the object (CZone::AddObject): it joins the zone's list, and so can be
        // found by id or listed among the pick-ups, when the zone next applies its add and remove
        // lists, at the start of the zone's next update (ApplyPickUp applies them at once).
        if (zone != nullptr)
            object->ChangeZone(zone);
    }
    CZone* ZoneAt(const vector3df& position) override
    {
        CLevel* level = CLevel::GetLevel();
        return level != nullptr && level->GetZonesManager() != nullptr ? level->GetZonesManager()->GetZoneFromPos(position)
                                                                       : nullptr;
    }
};

CRunningMatchLevel s_runningMatchLevel;
IMpMatchLevel* s_installedMatchLevel = nullptr;

const CComponentWeapon* LevelEffectsWeaponRecord(int weapon)
{
    CGameObjectManager* library = CombatObjectManager();
    return library != nullptr ? dynamic_cast<const CComponentWeapon*>(library->GetComponentTemplateFromObject(weapon, 58))
                              : nullptr;
}

CGameObject* LevelEffectsPlayerObject(MpManager& mp, int id)
{
    MpPlayer* p = mp.GetPlayer(id);
    return p != nullptr ? p->GetObject() : nullptr;
}

CTargetableComponent* LevelEffectsTargetable(CGameObject* object)
{
    return object != nullptr ? dynamic_cast<CTargetableComponent*>(object->GetComponent(CTargetableComponent::TYPE))
                             : nullptr;
}

} // namespace

namespace MpLevelEffects {

IMpMatchLevel* Level()
{
    if (s_installedMatchLevel != nullptr)
        return s_installedMatchLevel;
    return CLevel::GetLevel() != nullptr ? &s_runningMatchLevel : nullptr;
}

void SetLevel(IMpMatchLevel* level)
{
    s_installedMatchLevel = level;
}

float ShotRange(int weapon)
{
    const CComponentWeapon* config = LevelEffectsWeaponRecord(weapon);
    return config != nullptr ? float(config->m_maxRange) : 100000.0f;
}

int ProjectilesPerShot(int weapon)
{
    const CComponentWeapon* config = LevelEffectsWeaponRecord(weapon);
    return config != nullptr && config->m_pelletCount > 1 ? int(config->m_pelletCount) : 1;
}

float LaunchShot(MpManager& mp, const MpLaunchBullet& m)
{
    const CComponentWeapon* config = LevelEffectsWeaponRecord(m.weapon);
    IMpMatchLevel* level = Level();
    // A weapon without a record or a primary fire names no pool: nothing is launched.
    if (config == nullptr || config->m_fireModes.empty() || level == nullptr)
        return 100000.0f;
    CGameObject* element = level->TakePoolElement(config->m_fireModes[0].m_projectileId);
    auto* projectile =
        element != nullptr ? dynamic_cast<CProjectileComponent*>(element->GetComponent(CProjectileComponent::TYPE)) : nullptr;
    if (projectile == nullptr) {
        // Taken and not launched, the element goes back to its pool, as the last grenade's object
        // that is no grenade does: left taken it would stay out of its pool for the rest of the
        // match, one more with every such shot.
        if (element != nullptr)
            element->ReqInvalidate();
        return 100000.0f;
    }
    const float range = ShotRange(m.weapon);
    const vector3df start = mp.GetLevelBox().MP_GetLevelFromShortPos(m.start.x, m.start.y, m.start.z);
    const vector3df dir(MpShortToDirection(m.dir[0]), MpShortToDirection(m.dir[1]), MpShortToDirection(m.dir[2]));
    projectile->Launch(start, start + dir * range, m.parameter, LevelEffectsPlayerObject(mp, m.shooter), m.weapon, range,
                       vector3df(0.0f, 0.0f, 0.0f), m.time, 1.0f);
    if (m.target != MP_PLAYER_NONE) {
        CTargetableComponent* targetable = LevelEffectsTargetable(LevelEffectsPlayerObject(mp, m.target));
        if (targetable != nullptr && !targetable->GetBodies().empty())
            projectile->SetHomingTarget(targetable->GetBodies().front());
    }
    const int lateness = IntFromWide(MpTimeSpan(mp.GetMatchTime(), m.time));
    if (lateness > 0 && !projectile->IsBullet() && !projectile->IsRay() && !projectile->IsRailgun()) {
        // The lateness comes from the sender's time stamp, so it is held to the shooter record's
        // render delay rather than taken whole: on the host the delay its clock sync measured
        // for the shooter's device, on a client (whose records all take the delay the host
        // measured for it) that of its own link to the host, the last one every shot travels.
        // The delay is half a round trip and 125 ms more (310 at most), so a shot is caught up in
        // full unless it came later than that (a held-up datagram, a relayed shot over two slow
        // links); a stamp set early cannot make a rocket skip further ahead.
        const MpPlayer* shooter = mp.GetPlayer(m.shooter);
        projectile->SetCatchUpFromPeer(lateness, 2, shooter != nullptr ? shooter->m_renderDelay : -1);
    }
    return range;
}

void ThrowGrenade(MpManager& mp, const MpThrowGrenade& m)
{
    IMpMatchLevel* level = Level();
    CGameObject* element = level != nullptr ? level->TakePoolElement(m.pool) : nullptr;
    auto* grenade =
        element != nullptr ? dynamic_cast<CGrenadeComponent*>(element->GetComponent(CGrenadeComponent::TYPE)) : nullptr;
    if (grenade == nullptr) {
        // Not thrown: back to its pool, as for a shot's element that is no projectile.
        if (element != nullptr)
            element->ReqInvalidate();
        return;
    }
    const vector3df position = mp.GetLevelBox().MP_GetLevelFromShortPos(m.position.x, m.position.y, m.position.z);
    const vector3df dir(MpShortToDirection(m.dir[0]), MpShortToDirection(m.dir[1]), MpShortToDirection(m.dir[2]));
    const vector3df extra(m.throwVector[0], m.throwVector[1], m.throwVector[2]);
    grenade->StartThrowSimulate(position, dir, extra, m.time, m.thrower);
}

void Flash(MpManager& mp, const MpFlashGrenade& m)
{
    IMpMatchLevel* level = Level();
    // The host writes no flash of 0 ms or less (its writer refuses one); such a message could
    // only end the flash running on this screen, which a flash of 0 ms stops, so it is ignored.
    // The local player is flashed as its object's ReceiveFlash flashes a player object: by the
    // level's screen flash, started here directly.
    if (level == nullptr || int(m.player) != mp.m_nPlayerIdx || m.duration <= 0)
        return;
    level->FlashScreen(m.duration);
}

CGameObject* TakeWeaponPickUp(int weapon)
{
    const CComponentWeapon* config = LevelEffectsWeaponRecord(weapon);
    IMpMatchLevel* level = Level();
    if (config == nullptr || config->m_powerUpId <= 0 || level == nullptr)
        return nullptr;
    return level->TakePoolElement(config->m_powerUpId);
}

CGameObject* ApplyPickUp(MpManager& mp, const MpPowerup& m)
{
    IMpMatchLevel* level = Level();
    if (level == nullptr)
        return nullptr;
    if (CGameObject* object = level->FindObject(m.object)) {
        if (object->GetComponent(CPowerUpComponent::TYPE) == nullptr)
            return nullptr;
        object->Enable(m.enabled != 0);
        // A dropped pick-up that is gone never comes back: its pool takes it again.
        if (m.enabled == 0 && m.object >= CPowerUpComponent::FIRST_DROPPED_ID)
            object->ReqInvalidate();
        return nullptr;
    }
    // Only a dropped weapon the host shows is made here: a placed object this level lacks, or a
    // pick-up already gone, is not. It is made from the dropped weapon's own record, whether or
    // not this device's player carries that weapon: the host gives a dropped weapon to the
    // first live player touching it, whatever that player carries, so every device shows what
    // the host shows; a device that left it out would see its player take a pick-up it was
    // never shown.
    if (m.enabled == 0 || m.object < CPowerUpComponent::FIRST_DROPPED_ID)
        return nullptr;
    CGameObject* pickUp = TakeWeaponPickUp(m.weapon);
    // A pool object without a pick-up component is not made, as the host's drop makes none
    // (DropWeapon): nobody could take it. It goes back to its pool.
    if (pickUp == nullptr || pickUp->GetComponent(CPowerUpComponent::TYPE) == nullptr) {
        if (pickUp != nullptr)
            pickUp->ReqInvalidate();
        return nullptr;
    }
    pickUp->ResetObject();
    pickUp->Init(nullptr);
    pickUp->m_id = m.object;
    pickUp->SetPosition(mp.GetLevelBox().MP_GetLevelFromShortPos(m.position.x, m.position.y, m.position.z));
    pickUp->ResetOldPosition();
    level->PutInZone(pickUp, nullptr);
    // The zone lists it at once rather than at its next update: a client may read the host's
    // next word on this pick-up in the same frame (taken, gone, shown again), which must find
    // this object rather than leave it shown or make a second one.
    if (CZone* zone = pickUp->GetZone())
        zone->UpdateAddRemoveLists();
    pickUp->Enable(true);
    return pickUp;
}

CGameObject* DropWeapon(MpManager& mp, int victim)
{
    MpPlayer* player = mp.GetPlayer(victim);
    IMpMatchLevel* level = Level();
    if (player == nullptr || level == nullptr)
        return nullptr;
    CGameObject* dead = player->GetObject();
    int weapon = -1;
    if (victim == mp.m_nPlayerIdx) {
        if (CWeaponManager* weapons = CWeaponManager::GetInstance())
            weapon = weapons->GetCurrentWeaponType();
    } else if (RemotePlayerComponent* remote = player->GetRemoteComponent()) {
        weapon = remote->GetCurrentWeaponType();
    }
    CGameObject* pickUp = weapon > 0 ? TakeWeaponPickUp(weapon) : nullptr;
    // An object of the pool without a power-up component could never be picked up: dropping and
    // announcing it would leave every device an object on the ground that nobody can take, and a
    // dropped id used for it. It goes back to its pool and nothing is dropped.
    if (pickUp == nullptr || pickUp->GetComponent(CPowerUpComponent::TYPE) == nullptr) {
        if (pickUp != nullptr)
            pickUp->ReqInvalidate();  // not a pick-up: back to its pool
        return nullptr;
    }
    pickUp->ResetObject();
    pickUp->Init(nullptr);
    pickUp->m_id = mp.GetMatchObjects().TakeDroppedId();
    const vector3df at = dead != nullptr ? dead->GetPosition() : player->m_objectPosition;
    // Laid on the ground below the body rather than where the body was: a player killed in the
    // air (a jump, a jump pad's flight, a fall) would leave it hanging there, and the host
    // gives a pick-up to a player whose body comes strictly within the pick-up's radius plus
    // the body's (MP_ServerUpdatePickUps), so one hanging above the floor could stay out of
    // every player's reach. The enemies' drops outside a match
    // are lowered the same way (CHealthComponent::SpawnPowerUp); with no ground below within
    // the ray's 10000 units it stays where the body was.
    vector3df ground = at;
    if (!level->CastRay(at, at + vector3df(0.0f, 0.0f, -10000.0f), ground))
        ground = at;
    pickUp->SetPosition(ground);
    pickUp->ResetOldPosition();
    level->PutInZone(pickUp, dead != nullptr ? dead->GetZone() : nullptr);
    pickUp->Enable(true);
    return pickUp;
}

void ActivateTrigger(const MpActivateTrigger& m)
{
    IMpMatchLevel* level = Level();
    CGameObject* object = level != nullptr ? level->FindObject(m.object) : nullptr;
    auto* trigger = object != nullptr
                        ? dynamic_cast<CGrenadeTriggerComponent*>(object->GetComponent(CGrenadeTriggerComponent::TYPE))
                        : nullptr;
    if (trigger != nullptr)
        trigger->SetActivated();
}

void DamageEffect(MpManager& mp, const MpDamage& m)
{
    if (int(m.victim) == mp.m_nPlayerIdx || m.strength != 2)
        return;
    CGameObject* victim = LevelEffectsPlayerObject(mp, m.victim);
    CTargetableComponent* targetable = LevelEffectsTargetable(victim);
    if (targetable == nullptr)
        return;
    const vector3df offset(float(std::int8_t(m.offX)), float(std::int8_t(m.offY)), float(m.offZ));
    targetable->StartDamageEffect(victim->GetPosition() + offset);
}

vector3df LaserEnd(const vector3df& from, const vector3df& target)
{
    IMpMatchLevel* level = Level();
    vector3df hit;
    if (level != nullptr && level->CastRay(from, target, hit))
        return hit;
    return target;
}

} // namespace MpLevelEffects
