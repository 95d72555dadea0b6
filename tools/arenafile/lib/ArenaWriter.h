// Writer of an arena: one square room (zone 1) with its navigation mesh, attack and patrol
// waypoints, a squad, soldiers, grunts with hand grenades, mounted guns and cover crates (and,
// on request, one enemy of each other kind with the shots they fire), written as a level file (".lvc") and the objects library its placed objects come from. A
// crate fills one cell of the room's mesh grid: the mesh has a hole there (nobody walks
// through it), the crate's collision box stops sight and shots below its top, and a jump
// point on its top lets the grunts leap onto it. The AI tests,
// the enemies benchmark and the fuzz seeds share it, so every one of them fights in the same
// room.
#pragma once

#include "tools/levelfile/lib/LevelWriter.h"

#include <cstdint>
#include <vector>

namespace arenafile {

using Bytes = std::vector<std::uint8_t>;

// Library templates of the arena.
constexpr std::int32_t SOLDIER_TEMPLATE = 700;
constexpr std::int32_t GRUNT_TEMPLATE = 701;
constexpr std::int32_t GUN_TEMPLATE = 702;
constexpr std::int32_t COVER_TEMPLATE = 703;
constexpr std::int32_t GRENADE_TEMPLATE = 704;
constexpr std::int32_t SPAWNER_TEMPLATE = 705;
constexpr std::int32_t DOOR_TEMPLATE = 706;
// The other enemy kinds (SArenaOptions::everyKind) and the shots they fire.
constexpr std::int32_t DRONE_TEMPLATE = 707;
constexpr std::int32_t ENEMY_SHOT_TEMPLATE = 708;
constexpr std::int32_t SOLDIER_RIFLE_TEMPLATE = 709;  // the soldiers' weapon in such an arena
constexpr std::int32_t COMMANDER_TEMPLATE = 710;
constexpr std::int32_t BOSS_TEMPLATE = 711;
constexpr std::int32_t TURRET_TEMPLATE = 712;
constexpr std::int32_t STATIC_TEMPLATE = 713;
constexpr std::int32_t MECH_TEMPLATE = 714;
// The commander's repelling shot: the level pool template its brain asks for.
constexpr std::int32_t REPEL_SHOT_TEMPLATE = 23;
// Their instance ids, one each from here, in the order of the templates above.
constexpr std::int32_t FIRST_KIND_ID = 7000;
// The side room behind the door (zone 2), the door's instance id and its portal's id.
constexpr std::int32_t SIDE_ZONE = 2;
constexpr std::int32_t DOOR_ID = 6000;
constexpr std::int32_t DOOR_PORTAL_ID = 900;
// The doorway in the room's east wall: its size and the distance at which the door opens.
constexpr float DOORWAY_WIDTH = 300.0f;
constexpr float DOORWAY_HEIGHT = 300.0f;
constexpr std::int32_t DOOR_OPEN_DISTANCE = 300;
// The spawner's instance id and its four spawn locations (waypoints near the room's corners).
constexpr std::int32_t SPAWNER_ID = 5000;
constexpr std::int32_t FIRST_SPAWN_POINT_ID = 70;
// A jump point on top of each crate (no walk reaches it: the mesh has a hole there).
constexpr std::int32_t FIRST_CRATE_JUMP_POINT_ID = 80;
// The library object whose pool list (component 72) gives the level its pools.
constexpr std::int32_t POOLS_TEMPLATE = 2026;
// A crate's height: low cover, below a standing body's eyes (90 % of 180).
constexpr float CRATE_HEIGHT = 120.0f;
// The cover points of a crate lie this far outside its sides.
constexpr float COVER_STANDOFF = 40.0f;
// Instance ids: soldiers from 1000, grunts from 2000, guns from 3000, covers from 4000;
// waypoints from 10 (attack points) and 50 (the patrol loop).
constexpr std::int32_t FIRST_SOLDIER_ID = 1000;
constexpr std::int32_t FIRST_GRUNT_ID = 2000;
constexpr std::int32_t FIRST_GUN_ID = 3000;
constexpr std::int32_t FIRST_COVER_ID = 4000;
constexpr std::int32_t FIRST_ATTACK_POINT_ID = 10;
constexpr std::int32_t FIRST_PATROL_POINT_ID = 50;
constexpr std::int32_t ARENA_ZONE = 1;
constexpr std::int32_t ARENA_SQUAD = 3;

struct SArenaOptions
{
    int soldiers = 6;
    int grunts = 2;
    int guns = 1;
    int covers = 4;
    // The room is size x size units, centred on the origin, floor at z 0, with `cells` x
    // `cells` squares of mesh (each two triangles).
    float size = 4000.0f;
    int cells = 16;
    // Share of the enemies that may attack at once (the controller's active percent).
    int activePercent = 50;
    // Jump points on the crates' tops, for the grunts' jet jumps.
    bool crateJumpPoints = true;
    // Hand grenades each grunt carries (a pool of `grenadePool` grenades serves them all).
    int grenades = 2;
    int grenadePool = 4;
    // A grenade's fuse from the throw (ms).
    int grenadeFuse = 1500;
    // Waves of the spawner: each brings `waveSize` pooled enemies (soldier, grunt, soldier,
    // ...) to the spawn locations, `waveDelay` ms apart, once fewer than `waveBelow` enemies
    // live. 0 waves: no spawner.
    int waves = 0;
    int waveSize = 2;
    int waveDelay = 400;
    int waveBelow = 2;
    // A side room (zone 2) east of the room, seen through a doorway in the middle of the east
    // wall whose door (locked while enemies live) owns the doorway's portal.
    bool door = false;
    // One enemy of each other kind besides the soldiers and grunts (a drone, an alien
    // commander, the alien boss, a laser turret, a static shooter and a mech), on a ring of
    // 0.3 x size, with the shots they fire kept in a level pool; the soldiers carry rifles.
    bool everyKind = false;
};

// Where the enemies stand: soldiers on a ring of radius 0.4 x size, grunts on one of 0.3,
// guns and covers between them; all face the centre, where the player is expected.
struct SArena
{
    Bytes level;
    std::vector<unsigned char> library;
    int soldiers = 0;
    int grunts = 0;
    int guns = 0;
    int covers = 0;
    int kinds = 0;  // enemies of the other kinds, from FIRST_KIND_ID
    // The crates' centres (each the centre of a mesh cell) and their side (the cell's).
    std::vector<vantry::core::vector3df> crates;
    float crateSide = 0.0f;
};

SArena WriteArena(const SArenaOptions& options = SArenaOptions());
// The arena's room as a level-writer description (what WriteArena writes as `level`).
levelfile::SLevel ArenaLevel(const SArenaOptions& options);
// The arena's library: the four templates above with their records.
std::vector<unsigned char> ArenaLibrary(const SArenaOptions& options);
// The room's mesh: a grid of cells x cells squares over the room, without the squares whose
// centres are listed in `holes`.
navfile::SNavMesh ArenaMesh(float size, int cells, const std::vector<vantry::core::vector3df>& holes = {});
// Where the crates stand: on a ring of radius 0.25 x size, each moved to the centre of the
// mesh cell it falls in.
std::vector<vantry::core::vector3df> ArenaCrates(const SArenaOptions& options);
// The collision box of a crate of side `side` (centred on its object, CRATE_HEIGHT high).
navfile::SCollisionRecord CrateCollision(float side);

} // namespace arenafile
