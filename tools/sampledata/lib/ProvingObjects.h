// The proving ground's own templates of the game-objects library ("gol.bin" of the sample set)
// and their models: the kinds of object the sample mission does not place, each with a
// flat-coloured model that reads in a screenshot. Level sources place them with
// "object ID id=N pos=x,y,z" (the base per placement, everything else kept by the template).
#pragma once

#include "tools/golfile/lib/GolWriter.h"
#include "tools/modelfile/lib/ModelFileWriter.h"

#include <string>
#include <utility>
#include <vector>

namespace sampledata {

// A jump pad (a green plate): a player on foot who comes within ProvingJumpPadRadius units of
// it is thrown at ProvingJumpPadAngle degrees along an arc that lands on the level's waypoint
// ProvingJumpPadTarget.
constexpr int ProvingJumpPadTemplate = 390;
constexpr int ProvingJumpPadRadius = 2;
constexpr int ProvingJumpPadAngle = 45;
constexpr int ProvingJumpPadTarget = 391;
// A teleport (a violet plate): a player who comes within ProvingTeleportRange units of it is
// moved onto the object ProvingTeleportExitId (the exit, template ProvingTeleportExitTemplate,
// a pale plate), into the exit's zone, turned to face away from the exit's forward. The plate
// reaches ProvingTeleportHalfSide from its centre along x and y: its corners (1.98 away) lie
// within the range, so a step anywhere on the plate fires it.
constexpr int ProvingTeleportTemplate = 392;
constexpr int ProvingTeleportRange = 2;
constexpr float ProvingTeleportHalfSide = 1.4f;
constexpr int ProvingTeleportExitTemplate = 393;
constexpr int ProvingTeleportExitId = 921;

// A gas vent (an ochre plate): the level script's SendEvent(id, "activate") starts a leak of
// ProvingGasVentMs during which it hurts whoever stands within ProvingGasVentRadius units,
// ProvingGasVentDamage a second at its centre, less further out.
constexpr int ProvingGasVentTemplate = 394;
constexpr int ProvingGasVentDamage = 30;
constexpr int ProvingGasVentRadius = 4;
constexpr int ProvingGasVentMs = 1500;

// A cannon (a dark block with a barrel, ProvingCannonHealth points, shot like any target: a
// sphere of ProvingCannonBody units 0.3 over its origin) that fires only when the level script
// asks (FireCannon): a rocket of the level pools' template ProvingCannonRocket from its origin
// towards a waypoint, ProvingCannonRocketDamage to a body within ProvingCannonRocketReach of its
// line. The machine is of no side, so its rockets hurt the player and the player's shots hurt
// it. Its origin is its barrel, ProvingCannonHeight over its base: a level places it that high.
constexpr int ProvingCannonTemplate = 395;
constexpr float ProvingCannonHeight = 1.0f;
constexpr float ProvingCannonBody = 0.9f;
constexpr int ProvingCannonRocketReach = 2;
constexpr int ProvingCannonRocket = 27;  // the template the cannon takes from the level pools
constexpr int ProvingCannonHealth = 40;
constexpr int ProvingCannonRocketDamage = 8;
constexpr int ProvingCannonRocketSpeed = 25;  // units per second

// An elevator (a steel-blue platform ProvingElevatorWidth along x by ProvingElevatorLength along
// y, ProvingElevatorThickness thick, whose level placement gives it a moving collision box of
// that size; a player walking on at a slant still stands on it at the top): a player who
// stands on it rides it from its start waypoint ProvingElevatorStart to its end waypoint
// ProvingElevatorEnd at ProvingElevatorSpeed units a second, the platform closing for
// ProvingElevatorDoorMs before it travels and opening as long after it arrives.
constexpr int ProvingElevatorTemplate = 396;
constexpr int ProvingElevatorStart = 396;
constexpr int ProvingElevatorEnd = 397;
constexpr float ProvingElevatorSpeed = 2.0f;
constexpr float ProvingElevatorWidth = 2.4f;
constexpr float ProvingElevatorLength = 6.0f;
constexpr float ProvingElevatorThickness = 0.2f;
constexpr int ProvingElevatorDoorMs = 300;

// A grunt (the jet-pack soldier's brain in the soldiers' figure, "soldier.bdae"): it sees the
// player from ProvingGruntSight units, shoots the soldiers' shot from its right hand on the key
// of its "fire" clip, ducks behind low cover when there is some, and dies by its "death" clip.
// ProvingGruntHealth points.
constexpr int ProvingGruntTemplate = 398;
constexpr float ProvingGruntSight = 25.0f;
constexpr int ProvingGruntHealth = 60;

// A door (a rust-red panel ProvingDoorWidth wide along its x, ProvingDoorHeight high, standing on
// its origin) between the zones ProvingDoorZoneA and ProvingDoorZoneB, which it joins by a portal
// it builds from its panel: it opens (the panel rises into the lintel in ProvingDoorMs, the
// portal opens) while the player stands within ProvingDoorOpenDistance units and no enemy of
// the level lives, and closes again (the portal shut) once nobody is near. Its placement gives it
// a moving collision box that follows the panel's node "door" ("box=... moving follows=door"):
// the shut panel stops the player, the raised one lets it through; and the zones it joins
// ("link=3,4"), which the level reads from every placement (the library's record names the same
// for a door made without a level).
constexpr int ProvingDoorTemplate = 399;
constexpr float ProvingDoorWidth = 4.0f;
constexpr float ProvingDoorHeight = 3.0f;
constexpr int ProvingDoorOpenDistance = 4;
constexpr int ProvingDoorZoneA = 3;
constexpr int ProvingDoorZoneB = 4;
constexpr int ProvingDoorMs = 500;

// A mounted gun (a grey pedestal under an olive housing and barrel along +y) that the player
// mans: placed with "interact=FUNC", standing at it shows the interact button, whose press
// calls FUNC (the level script switches the player onto it); its body turns within
// ProvingGunYawLimit degrees either side and -10 to 30 up, the gunner's eye ProvingGunEyeHeight
// over its base, and its weapon fires the player's shot from the barrel's mouth, ProvingGunRounds
// in its clip and no reserve.
constexpr int ProvingGunTemplate = 400;
constexpr float ProvingGunYawLimit = 60.0f;
constexpr float ProvingGunEyeHeight = 1.9f;
constexpr float ProvingGunBarrel = 1.4f;
constexpr int ProvingGunRounds = 50;
// The ledge the elevator rises to, placed as a room part ("object 302 ... mesh=proving_ledge.bdae
// box=..."): its model a block of this size (x, y, z) standing on its origin, in this colour
// (its top and its -x side lighter).
constexpr float ProvingLedgeSize[3] = {6.6f, 29.8f, 3.0f};
constexpr int ProvingLedgeColour[3] = {40, 150, 140};
std::vector<golfile::STemplate> ProvingTemplates();
// "jump_pad.bdae", "teleport.bdae", "teleport_exit.bdae", "gas_vent.bdae": plates 2 x 2 x 0.1
// (the teleport's 2.8 x 2.8) standing on their origin, green, violet, pale violet and ochre; "cannon.bdae": a slate block
// 1.2 x 1.4 with a barrel along -x, and its rocket "cannon_rocket.bdae"; "elevator.bdae": the
// platform on its origin, with the clips "idle", "close" and "open" (the platform still);
// "proving_door.bdae": the door's panel on its origin, with the clips "shut", "open", "wide"
// and "close" (the panel down, rising, up, coming down); "mounted_gun.bdae": the mounted gun,
// with the clips "idle" and "fire"; "proving_ledge.bdae": the ledge's block.
std::vector<std::pair<std::string, ov::modelfile::SModelDesc>> ProvingModels();

} // namespace sampledata
