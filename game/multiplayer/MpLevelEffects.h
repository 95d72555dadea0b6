// What the match messages do to the level's objects on a receiving device: a remote player's
// shot launched as a projectile from the level's pool, a thrown grenade replayed, the screen
// flash of a flash-bang that hit the local player, a grenade trap set off, the hit effect on a
// remote player's targetable component, and the remote laser's end point found through the
// level's collision. The level is reached through IMpMatchLevel: the running level by default,
// a test's own when one is installed. Main thread only.
#pragma once

#include "engine/core/vector3d.h"

#include <vector>

class CGameObject;
class CZone;
class MpManager;
struct MpActivateTrigger;
struct MpDamage;
struct MpFlashGrenade;
struct MpLaunchBullet;
struct MpPowerup;
struct MpThrowGrenade;

class IMpMatchLevel
{
public:
    virtual ~IMpMatchLevel() = default;
    // An element of the level's pool of that template (projectiles, grenades), or null.
    virtual CGameObject* TakePoolElement(int templateId) = 0;
    // An object listed in one of the level's zones by its instance id (placed, or made during
    // the match, as a dropped weapon's pick-up), or null.
    virtual CGameObject* FindObject(int instanceId) = 0;
    // The local player's screen flash of that length.
    virtual void FlashScreen(int ms) = 0;
    // The segment from `from` to `to` through the level's collision: true on a hit, with the
    // nearest point.
    virtual bool CastRay(const vantry::core::vector3df& from, const vantry::core::vector3df& to,
                         vantry::core::vector3df& hit) = 0;
    // Every object of every zone that has a pick-up component, in zone and object order.
    virtual std::vector<CGameObject*> PickUps() { return {}; }
    // Moves the object into that zone of the level (null: the level's first zone). The running
    // level's zone queues it: it is listed there from the zone's next update on.
    virtual void PutInZone(CGameObject* /*object*/, CZone* /*zone*/) {}
    // The zone whose box holds the position, or null (none, or no zones).
    virtual CZone* ZoneAt(const vantry::core::vector3df& /*position*/) { return nullptr; }
    // The destination objects of the level's teleports, in zone and object order.
    virtual std::vector<vantry::core::vector3df> ArrivalPlaces() { return {}; }
};

namespace MpLevelEffects {

// The level in use: the installed one, else the running level (none: the calls below that
// reach the level do nothing; the weapon-record answers and DamageEffect need no level).
IMpMatchLevel* Level();
// Installs a level (not owned); null goes back to the running level.
void SetLevel(IMpMatchLevel* level);

// Range of a shot of that weapon: the weapon record's, as it is, since the shooter's own device
// launches the shot with that range; 100000 when the library does not know the weapon.
float ShotRange(int weapon);
// The shot messages one shot of that weapon sends: its shooter's device sends one per
// projectile the shot launches (the record's projectiles per shot, a shotgun's pellets); at
// least 1, and 1 when the library does not know the weapon.
int ProjectilesPerShot(int weapon);

// A remote player's shot: a projectile of the weapon's pool launched from the start along the
// direction over the weapon's range, homing on the target player's first body when one is
// named, and advanced by its lateness when it is slow enough to be seen flying (bullets, rays
// and rails are not). The catch-up is capped by the shooter's measured delay. The range the
// shot reaches: the weapon's, or 100000 when nothing was launched.
float LaunchShot(MpManager& mp, const MpLaunchBullet& m);

// A remote player's grenade replayed from the pool element of its kind.
void ThrowGrenade(MpManager& mp, const MpThrowGrenade& m);

// The local player's screen flashes for the message's duration; other players' flashes are
// theirs to show.
void Flash(MpManager& mp, const MpFlashGrenade& m);

// A pick-up of the level by its object id is enabled or disabled as the host says; an object
// that is not a pick-up is left as it is; a dropped weapon's pick-up (an id from
// CPowerUpComponent::FIRST_DROPPED_ID up) that is turned off goes back to its pool. An enabled
// dropped pick-up that the level's zones do not list is made from the pool of the pick-up
// template of the message's weapon and put at the message's position in the level's first
// zone, whose add and remove lists are applied at once, so that a message for it read in the
// same frame finds it; the made object, or null.
CGameObject* ApplyPickUp(MpManager& mp, const MpPowerup& m);

// Host: the pick-up of the weapon a dead player held (its weapon record's pick-up template),
// taken from the level's pool, given the next dropped id, put on the ground below where the
// player died (not where the body was: a weapon left in the air where a player died in a jump
// would be out of every player's reach), in the body's zone (the level's first zone when the
// player has no object), and enabled. Null when the level, the player, the weapon or the
// pick-up is missing, or the pool's object has no pick-up component. Announcing it is the
// caller's (MP_ServerDropWeapon).
CGameObject* DropWeapon(MpManager& mp, int victim);

// The pick-up object of a weapon from the level's pool (template from the weapon's record), or
// null when the library does not know the weapon or its pick-up.
CGameObject* TakeWeaponPickUp(int weapon);

// The grenade trap with that object id goes off (its trigger is activated).
void ActivateTrigger(const MpActivateTrigger& m);

// After damage of type 2 to a remote player: its targetable component shows the hit at the
// victim's position plus the message's hit offset (x and y signed bytes, z unsigned).
void DamageEffect(MpManager& mp, const MpDamage& m);

// Where a laser from `from` towards `target` ends: the first hit of the level's collision, else
// the target itself.
vantry::core::vector3df LaserEnd(const vantry::core::vector3df& from, const vantry::core::vector3df& target);

} // namespace MpLevelEffects
