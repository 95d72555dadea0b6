// Loads a written arena as the game loads a level (objects library, level file record by
// record, the pre-initialisation steps) around a player the caller owns, and makes the room
// the camera's zone so that it updates. Shared by the AI tests and the enemies benchmark.
#pragma once

#include "tools/arenafile/lib/ArenaWriter.h"

#include <memory>
#include <vector>

class CGameObject;
class CLevel;
class CZone;

namespace vantry {
namespace scene {
class ISceneNode;
} // namespace scene
} // namespace vantry

namespace arenafile {

// Owns the level. The player is taken out of the arena's zone before the level goes, so it
// may outlive it.
struct SLoadedArena
{
    SLoadedArena() = default;
    SLoadedArena(SLoadedArena&& other) noexcept;
    SLoadedArena& operator=(SLoadedArena&&) = delete;
    ~SLoadedArena();

    std::unique_ptr<CLevel> level;
    CZone* zone = nullptr;
    CGameObject* player = nullptr;
    // Soldiers, grunts, then the other kinds, in instance-id order.
    std::vector<CGameObject*> enemies;
    // Per enemy: the state its body last showed and the ms it has shown it (see PlayBodyKeys).
    std::vector<int> shownState;
    std::vector<int> shownFor;
    // The head and muzzle nodes the loader gives a laser turret that has no model (dropped
    // after the level).
    std::vector<vantry::scene::ISceneNode*> turretNodes;
    // The door (when the arena has one) and how long its state has shown.
    CGameObject* door = nullptr;
    int doorState = -1;
    int doorShownFor = 0;
};

// Null level when the files do not load. The player (team 1) stands in the arena's zone.
// `bodySpeed` > 0: the arena has no animations, so the enemies' motion components carry them
// at that speed (units per second) where root motion would.
// The level's pools come from the arena library's pool list, filled after the load. A door
// gets the doorway's portal from the level and its two zones (the level builds that portal,
// the door has no model to measure one by).
SLoadedArena LoadArena(const SArena& arena, CGameObject* player, float bodySpeed = 300.0f);

// The arena's bodies have no animations, so nothing would raise the keys and ends their
// timed states carry. This stand-in does, for the grunts, after `ms` more of the frame: in
// "Attack" the two pistol keys (1 at 150 ms, 2 at 300 ms), in "ThrowGrenade" the throw key (8
// at 300 ms), and the state's end once it has run its length (Attack, ThrowGrenade 500 ms;
// ToLowCover, FromLowCover, the jump starts and landings 300 ms; AttackIdle 800 ms). Looping states (idle,
// run, flight, cover wait) never end by themselves. The door's opening and closing lead on to
// open and closed after 500 ms. A soldier's one-shot states (attack, rolls, getting down and
// up) lead on to the state they name after 400 ms. The alien commander's and the boss's
// one-shot states raise their attack keys (the commander's blast and blow, the boss's gun,
// rockets and shockwave, the take-off of a leap) and end after 400 ms, telling their brain,
// then lead on to the state they name. A laser turret's and a static shooter's attack raise
// the bolt key (0) and end the same way. A mech's clip ends every 400 ms, and a burst's clip
// raises its guns' key halfway.
void PlayBodyKeys(SLoadedArena& arena, int ms);

} // namespace arenafile
