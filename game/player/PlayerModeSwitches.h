// The player's mode switches that scripts and the level call: man a mounted gun, ride the bike,
// follow a bike road, ride a scripted bike curve, pilot a mech. Each takes the player object
// and leaves the on-foot mode for the vehicle mode. False (and nothing changed) when the player
// lacks that mode or the named object or waypoint does not exist. Main thread only.
#pragma once

class CGameObject;

namespace PlayerModes {

// The gun object (with its gun AI) becomes the mounted-gun mode's gun; the mode is entered.
bool SwitchToMachineGun(CGameObject* player, CGameObject* gun);
// configObject (may be null) configures the bike with its type-37 record; the bike mode is
// entered.
bool SwitchToPlayerBike(CGameObject* player, CGameObject* configObject);
// The bike follows the road from the waypoint with that id (found through the zones manager);
// an id of no waypoint takes it off its road.
bool SetBikeRoad(CGameObject* player, int waypointId);
// The bike rides a curve to the waypoint, arriving along (sin angle, cos angle, 0); angle in
// radians.
bool PlayerBikeMoveTo(CGameObject* player, int waypointId, float angle, const char* animation);
// The mech object becomes the mech mode's mech; the mode is entered.
bool SwitchToMech(CGameObject* player, CGameObject* mech);

} // namespace PlayerModes
