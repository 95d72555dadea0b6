// The armoury's templates of the game-objects library ("gol.bin" of the sample set) and their
// models: what the player's arms meet in the proving ground "proving05" besides the mission's
// weapons, pick-ups and soldiers: a box of grenades, an upgrade object, practice targets, the
// shootable grenade trap with its launchers, and the enemy's mounted gun with its gunner. Level sources place them with
// "object ID id=N pos=x,y,z"; every model is flat-coloured and named "pw_*.bdae".
#pragma once

#include "game/objects/LevelRecords.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/modelfile/lib/ModelFileWriter.h"

#include <string>
#include <utility>
#include <vector>

namespace sampledata {

// The grenade trap (library object 2575, the id the game's hit rules know it by): a dark post
// under a red head ("pw_trap.bdae", its green lamp on the node "armed", shown while it is armed),
// shot like any target (a sphere of ProvingArmsTrapBody units at ProvingArmsTrapBodyHeight over
// its foot). A shot that hits it fires it for the shooter: each of its launchers (the objects
// ProvingArmsLauncherIds, which a level places with those ids) throws a grenade of the level
// pools towards its waypoint; it re-arms after ProvingArmsTrapRearmSeconds.
constexpr int ProvingArmsTrapTemplate = 2575;
constexpr float ProvingArmsTrapBody = 0.6f;
constexpr float ProvingArmsTrapBodyHeight = 1.7f;
constexpr int ProvingArmsTrapRearmSeconds = 5;
constexpr int ProvingArmsLauncherIds[2] = {5201, 5202};
constexpr int ProvingArmsTrapColour[3] = {200, 40, 50};
// A launcher of the trap (a small grey box, "pw_launcher.bdae"): it throws the sample grenade
// (SampleGrenadeTemplate) at the level's waypoint ProvingArmsLauncherTarget.
constexpr int ProvingArmsLauncherTemplate = 500;
constexpr int ProvingArmsLauncherTarget = 501;
// A box of grenades (a dark green cube, "pw_grenades.bdae"), taken by walking over it (within
// a unit): ProvingArmsGrenadeBoxCount grenades for the player's grenade power.
constexpr int ProvingArmsGrenadeBoxTemplate = 501;
constexpr int ProvingArmsGrenadeBoxCount = 3;
// A box of mines (a dark red cube, "pw_mines.bdae"), taken by walking over it (within a unit):
// ProvingArmsMineBoxCount mines for the player's mine power and the detonator (the library's
// SampleDetonatorTemplate), which it puts in hand.
constexpr int ProvingArmsMineBoxTemplate = 505;
constexpr int ProvingArmsMineBoxCount = 1;
// A practice target (a straw-yellow standing board, "pw_target.bdae", ProvingArmsTargetHealth
// points): of no side, it never shoots; the player's shots and blasts hurt it (a sphere of
// ProvingArmsTargetBody units at ProvingArmsTargetBodyHeight over its foot).
constexpr int ProvingArmsTargetTemplate = 502;
constexpr float ProvingArmsTargetHealth = 30.0f;
constexpr float ProvingArmsTargetBody = 0.7f;
constexpr float ProvingArmsTargetBodyHeight = 1.7f;
constexpr int ProvingArmsTargetColour[3] = {220, 190, 70};
// An upgrade object (library object 4511, the id the upgrades manager looks for; a gold cube,
// "pw_upgrade.bdae"): the player walking within ProvingArmsUpgradeReach of it takes
// ProvingArmsUpgradePoints upgrade points, once.
constexpr int ProvingArmsUpgradeTemplate = 4511;
constexpr int ProvingArmsUpgradePoints = 250;
constexpr int ProvingArmsUpgradeReach = 1;

// The enemy's mounted gun (a violet housing on a grey pedestal, "pw_gun.bdae"): whoever
// mans it fires its bursts at the player, ProvingArmsGunBurstMs of fire, a bullet every
// ProvingArmsGunShotMs, then a pause of ProvingArmsGunPauseMs, and a rocket every
// ProvingArmsGunRocketMs while it sees the player. It turns its housing (the node "gunBody",
// ProvingArmsGunBodyHeight over its foot) up to ProvingArmsGunYawLimit degrees either side and
// -20 to 30 up; its gunner sits on the node "seat", ProvingArmsGunSeatBack behind its foot. Its
// senses see the player up to 25 units off. Burst and pause are fixed (their ranges one
// millisecond wide), so that a run does not hang on the random sequence the sound threads share.
constexpr int ProvingArmsGunTemplate = 520;
constexpr int ProvingArmsGunBullet = 522;
constexpr int ProvingArmsGunRocket = 523;
constexpr float ProvingArmsGunBulletDamage = 3.0f;
constexpr float ProvingArmsGunRocketDamage = 7.0f;
constexpr int ProvingArmsGunShotMs = 200;
constexpr int ProvingArmsGunBurstMs = 900;
constexpr int ProvingArmsGunPauseMs = 1200;
constexpr int ProvingArmsGunRocketMs = 3000;
constexpr float ProvingArmsGunYawLimit = 60.0f;
constexpr float ProvingArmsGunBodyHeight = 1.2f;
constexpr float ProvingArmsGunSeatBack = 1.0f;
constexpr int ProvingArmsGunColour[3] = {120, 60, 160};
// The gunner: the mission's soldier (its body, rifle and senses) that mans a free mounted gun
// within its reach (3 units) once it fights the player, and leaves it when the player is out
// of the gun's turn. Placed with "object 521 id=N pos=x,y,z weapon=1 guns" (its settings, read
// from the placement: the rifle, and the guns usable).
constexpr int ProvingArmsGunnerTemplate = 521;

// The templates above.
std::vector<golfile::STemplate> ProvingArmsTemplates();
// The level pools the gun's bullets and rockets are taken from.
std::vector<CContainerPoolEntry> ProvingArmsPools();
// Their models, by file name ("pw_trap.bdae", "pw_launcher.bdae", "pw_grenades.bdae",
// "pw_mines.bdae", "pw_target.bdae", "pw_upgrade.bdae", "pw_gun.bdae").
std::vector<std::pair<std::string, ov::modelfile::SModelDesc>> ProvingArmsModels();

} // namespace sampledata
