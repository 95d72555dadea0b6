// The track's own templates of the game-objects library ("gol.bin" of the sample set) and their
// models: the vehicles the player rides that the mission and the first proving ground lack,
// each with a flat-coloured model that reads in a screenshot. Level sources place them with
// "object ID id=N pos=x,y,z"; a start point names the one the player starts in ("mech=ID").
#pragma once

#include "game/objects/LevelRecords.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/modelfile/lib/ModelFileWriter.h"

#include <string>
#include <utility>
#include <vector>

namespace sampledata {

// A mech (a steel-grey body on two dark legs, a barrel along +y): the player's mech mode walks
// it by the move stick at the mode's walking speed and fires its weapon (the player's shot from
// the barrel's mouth, ProvingMechRounds in its clip and no reserve, a round each
// ProvingMechCooldown ms) through its own camera, ProvingMechEyeHeight over its feet. Its body
// in the collision world is ProvingMechRadius round; it keeps ProvingMechDamageShare of a hit
// off the player.
constexpr int ProvingPlayerMechTemplate = 470;
constexpr float ProvingMechEyeHeight = 3.2f;
constexpr float ProvingMechRadius = 1.0f;
constexpr float ProvingMechHeight = 1.5f;
constexpr float ProvingMechBarrel = 1.6f;
constexpr int ProvingMechRounds = 40;
constexpr int ProvingMechCooldown = 200;
constexpr float ProvingMechDamageShare = 0.5f;

// The bike (the player's bike mode, in a level whose properties say it has one): the library's
// bike (template ProvingBikeTemplate, fixed by the game: a dark frame and a cyan fairing, its
// camera "camera" behind and over it, its muzzles "muzzle_L" and "muzzle_R") and its speed dial
// (ProvingBikeDialTemplate), and the bike's shot (ProvingBikeShotTemplate, ProvingBikeShotDamage
// a hit), kept by the level's pools. A bike placed in a level (template ProvingBikeStandTemplate,
// the same model) carries the tuning the level script's SwitchToPlayerBike gives the mode: it
// rides at ProvingBikeSpeed units a millisecond whatever the stick says, which steers it.
constexpr int ProvingBikeTemplate = 16;
constexpr int ProvingBikeDialTemplate = 17;
constexpr int ProvingBikeShotTemplate = 26;
constexpr int ProvingBikeShotDamage = 20;
constexpr int ProvingBikeStandTemplate = 471;
constexpr float ProvingBikeSpeed = 0.004f;

// A car driven by its AI (the mission's car, template 330, under a driver): placed with
// "road=ID", it drives along the chain of waypoints that starts at that waypoint as soon as its
// zone runs, and stops at the chain's end.
constexpr int ProvingAICarTemplate = 472;

// The catcher (the alien commander's brain in a tall violet figure): it follows the player and,
// the player within ProvingCatcherReach, grabs it: the player, held, sees through the catcher's
// camera ("catcherEye", before the figure and turned to it) and can only fight back by FIRE,
// which turns the hold into the catcher's blocked end, its death, and sets the player free. It
// has no ranged attack, never evades and never cloaks. ProvingCatcherHealth points.
constexpr int ProvingCatcherTemplate = 473;
constexpr float ProvingCatcherReach = 3.0f;
constexpr int ProvingCatcherHealth = 100;
// The blow of each hold: a player held who does not fight back dies of the fourth (the player's
// 100 points, which do not come back by themselves), about eight seconds after the grab.
constexpr int ProvingCatcherHoldDamage = 30;
constexpr int ProvingCatcherFollowMs = 600;

// Controlled flight (the player's steered fall): the fall never goes faster than
// ProvingFlyTerminalSpeed units a millisecond.
constexpr float ProvingFlyTerminalSpeed = -0.012f;

// A loose crate (a brown box ProvingCrateSize on a side, standing on its origin), light enough
// to be knocked: no body in the collision world, only a sphere about its middle that the
// player's moves test. A player flying into it breaks it (its ProvingCrateHealth points at once,
// and its clip "break") and knocks it on at twice the flight's speed.
constexpr int ProvingCrateTemplate = 474;
constexpr float ProvingCrateSize = 1.0f;
constexpr int ProvingCrateHealth = 10;

// The track's yard runs ProvingYardLength along x (and 30 along y). The yard's landing, painted
// on its floor: a square of ProvingLandingSize at ProvingLandingX, ProvingLandingY from the
// yard's origin.
constexpr float ProvingYardLength = 60.0f;
constexpr float ProvingLandingX = -26.0f;
constexpr float ProvingLandingY = 1.0f;
constexpr float ProvingLandingSize = 5.0f;

// The player's bike, caught, mech and controlled-flight modes, for the player's template.
std::vector<golfile::SComponent> ProvingPlayerModes();
// The level pools of the track's shots (the bike's).
std::vector<CContainerPoolEntry> ProvingModesPools();
std::vector<golfile::STemplate> ProvingModesTemplates();
// "pm_mech.bdae": the mech, its camera "mechEye" and its barrel's mouth "muzzle", with the clips
// "idle" and "fire"; "pm_yard.bdae": the track's yard, a room open to the sky with its landing;
// "pm_catcher.bdae": the catcher, with its hand "hand", its camera "catcherEye" and its clips
// (still but for "death", a fall); "pm_bike.bdae": the bike, with the clips "idle2", "idle_to_turn_left" and "idle_to_turn_right"
// (its handlebar still, turning left, turning right); "pm_bike_dial.bdae": its speed dial, with
// the clip "dial" (the needle over its arc); "pm_crate.bdae": the loose crate, with the clips
// "idle" and "break".
std::vector<std::pair<std::string, ov::modelfile::SModelDesc>> ProvingModesModels();

} // namespace sampledata
