// The pit's own templates of the game-objects library ("gol.bin" of the sample set) and their
// models: the alien boss with the crates it lifts and throws and the tentacle it lifts them by,
// the spawn manager that sends waves of drones ahead of it, the cinematic of its entrance, and
// a plane and a cylinder marking the pit. Level sources place them with "object ID id=N pos=...".
#pragma once

#include "tools/golfile/lib/GolWriter.h"
#include "tools/modelfile/lib/ModelFileWriter.h"

#include <string>
#include <utility>
#include <vector>

namespace sampledata {

// The alien boss (library template 38001, the one whose health asks the boss's brain before it
// applies damage): a violet figure AlienBossHeight high on its origin, AlienBossHealth points,
// shot like any target (a body of AlienBossBody units). It sees the player from
// AlienBossSight units, taunts when it first does, and then runs its attack sequence: a crate
// lifted by its tentacle and thrown at the player, then a shockwave (AlienBossShockwaveDamage
// within AlienBossShockwaveRadius units), with AlienBossAttackPauseMs between attacks. Its
// death clip sinks it into the floor. While the level script keeps its phase 1 on, the player's
// guns (its record's weapon group 0) do it no harm.
constexpr int AlienBossTemplate = 38001;
constexpr float AlienBossHeight = 2.4f;
constexpr float AlienBossBody = 0.9f;
constexpr int AlienBossHealth = 72;
constexpr float AlienBossSight = 40.0f;
constexpr int AlienBossShockwaveDamage = 6;
constexpr int AlienBossShockwaveRadius = 40;
constexpr int AlienBossAttackPauseMs = 1200;
constexpr int AlienBossDeathMs = 800;

// A crate the boss throws (a brown block 0.8 on a side, standing on its origin): it rises
// AlienCrateRise units, is dragged before the boss and flies at AlienCrateSpeed units a second
// at the player, AlienCrateDamage to the player it meets (an explosion of that much within
// AlienCrateBlast units where it meets a wall instead).
constexpr int AlienCrateTemplate = 441;
constexpr int AlienCrateRise = 1;
constexpr float AlienCrateSpeed = 14.0f;
constexpr int AlienCrateDamage = 15;
constexpr int AlienCrateBlast = 2;

// The tentacle's pooled parts, at the template ids its brain takes them by: the tentacle (20),
// its segments (21, AlienTentacleSegment units long along -y) and the knot on its anchor (22).
constexpr int AlienTentacleTemplate = 20;
constexpr int AlienTentacleSegmentTemplate = 21;
constexpr int AlienTentacleRootTemplate = 22;
constexpr float AlienTentacleSegment = 0.5f;
constexpr int AlienTentacleSpeed = 8;  // units a second

// The pit's drone: the mission's drone (its model and flight) with AlienDroneHealth points,
// firing a weaker shot (template AlienDroneShot, AlienDroneShotDamage a hit); both come from
// the level pools.
constexpr int AlienDroneTemplate = 447;
constexpr int AlienDroneShot = 448;
constexpr int AlienDroneHealth = 24;
constexpr float AlienDroneShotDamage = 3.0f;

// The spawn manager: two waves of the pit's drone, one at each of its two locations (the
// waypoints AlienSpawnPoints), the second once fewer than AlienSecondWaveBelow aliens live.
constexpr int AlienSpawnManagerTemplate = 442;
constexpr int AlienSpawnPoints[2] = {3011, 3012};
constexpr int AlienSpawnMarkerTemplate = 446;  // a location: a dark plate on the floor
constexpr int AlienSecondWaveBelow = 1;
constexpr int AlienFirstWaveMs = 1500;  // the first drone shows this long after the start

// The boss's entrance: a cutscene of AlienCinematicMs whose camera sweeps from behind the player
// to the boss, and whose script event near its end wakes the boss (its instance id
// AlienBossId), placed as object AlienCinematicId.
constexpr int AlienCinematicTemplate = 443;
constexpr int AlienCinematicId = 3020;
constexpr int AlienBossId = 3001;
constexpr int AlienCinematicMs = 1500;

// The alien commander (a teal figure AlienCommanderHeight high, AlienCommanderHealth points),
// shown by the level script once the boss is down: it sees the player from AlienCommanderSight
// units and answers with a crate in its reach thrown by its tentacle, once with a fire trail
// (the range's), and then with its repelling shot (library template 23 from the level pools,
// AlienRepelDamage a hit, fired from its hand on the key of its "Repel" state); between attacks
// it leaps to a jump point or steps aside cloaked: its body fades out over AlienCloakFadeMs to
// the pale ghost of its cloak material, cannot be aimed at, and shows again after AlienCloakMs,
// when it cannot cloak for as long.
constexpr int AlienCommanderTemplate = 440;
constexpr int AlienCommanderId = 3050;
constexpr float AlienCommanderHeight = 2.0f;
constexpr int AlienCommanderHealth = 36;
constexpr float AlienCommanderSight = 40.0f;
constexpr int AlienRepelShot = 23;
constexpr float AlienRepelDamage = 4.0f;
// Its simple melee, when the player stands within its reach: a blow of AlienCommanderBlowDamage
// and a push.
constexpr int AlienCommanderBlowDamage = 5;
constexpr int AlienCloakFadeMs = 300;
constexpr int AlienCloakMs = 1500;
// The commander's body colour, and the alpha its cloak draws it with.
constexpr int AlienCommanderColour[3] = {40, 190, 170};
constexpr float AlienCloakAlpha = 0.12f;

// The pit's markers: a plane (the red rim plate before the boss, a plane record) and a
// cylinder (a grey pillar, a cylinder record).
constexpr int AlienPlaneTemplate = 444;
constexpr int AlienPillarTemplate = 445;

std::vector<golfile::STemplate> ProvingAlienTemplates();
// "pa_boss.bdae" (the boss and its nodes, clips "idle", "taunt", "attack" and "death"),
// "pa_commander.bdae" (the commander, its hand node "cmdHand", clips "idle", "repel", "step" and
// "death"), "alien_commander_inv_effect.bdae" (the cloak's materials "AirDistorsionFx" and
// "AirDistorsionBlendFx": the body's vertex colours blended at AlienCloakAlpha and at half),
// "pa_repel.bdae",
// "pa_crate.bdae", "pa_segment.bdae", "pa_knot.bdae", "pa_rim.bdae", "pa_pillar.bdae" and
// "pa_spawn.bdae".
std::vector<std::pair<std::string, ov::modelfile::SModelDesc>> ProvingAlienModels();

} // namespace sampledata
