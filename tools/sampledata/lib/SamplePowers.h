// The mission player's powers in the sample set: the power record (library template 72) that
// gives the on-foot player a grenade and a mine on its two normal slots and the melee strike as
// its one special power, available from the start; the grenade and the mine it throws (kept
// ready in the level's pools); and the grenade's HUD sprite and model. The record names the states and the hand
// node of the power object (SamplePowerObject.h). A match's player has a power record of its own
// (library template 2571): the same melee strike, the grenade on its first normal place and the
// health pack on its fourth, the places the HUD's grenade and health-pack buttons stand for. The
// match's items table (library template 2580) offers the grenade and the health pack on the
// loadout; the health pack's weapon record names the power type it brings into the match.
#pragma once

#include "tools/golfile/lib/GolWriter.h"
#include "tools/modelfile/lib/ModelFileWriter.h"

#include <memory>
#include <string>
#include <vector>

namespace ov { namespace tools { class OvaWriter; } }

namespace sampledata {

constexpr int SamplePowersRecordTemplate = 72;
constexpr int SampleMatchPowersRecordTemplate = 2571;
// The thrown grenade (grenade record, base and model "grenade.bdae").
constexpr int SampleGrenadeTemplate = 370;
constexpr int SampleGrenadeMaxAmmo = 3;
constexpr int SampleGrenadeFuseMs = 1500;
constexpr float SampleGrenadeDamage = 40.0f;
constexpr int SampleGrenadeRadius = 3;   // units
constexpr int SampleGrenadeSpeed = 12;   // units per second
// The mine (a sticky grenade, model "pw_mine.bdae"): thrown by the HUD's mines button while the
// detonator is in hand, it sticks where it lands and waits there for the detonator (its fuse
// counts only while it flies: a mine that flies that long goes off in the air; one that touches a
// target's body on the way goes off at once). Using the mine power puts a round in the detonator
// (library weapon SampleDetonatorTemplate, built with the mission's weapons), whose shot sets off
// every mine laid.
constexpr int SampleMineTemplate = 503;
constexpr int SampleDetonatorTemplate = 504;
constexpr int SampleMineMaxAmmo = 1;
constexpr int SampleMineFuseMs = 30000;
constexpr float SampleMineDamage = 150.0f;
constexpr int SampleMineRadius = 5;   // units
constexpr int SampleMineSpeed = 8;    // units per second
// The match's items table, and the health pack: its item (a weapon record of its power type),
// its place among the match's normal powers, and the uses a match gives it.
constexpr int SampleMatchItemsTemplate = 2580;
constexpr int SampleHealthPackItem = 375;
constexpr int SampleHealthPackPowerType = 6;
constexpr int SampleMatchHealthPackIndex = 3;
constexpr int SampleHealthPackMaxAmmo = 3;
// The loadout's other tables: one for each weapon slot (primary, secondary, heavy, sidearm, in
// the order the game reads them) and the perks'. Each slot's sweep steps through four entries,
// every one open from the first rank. The primary and heavy slots are open from the first rank,
// the secondary and sidearm slots from the ranks below: the sample set has no rank table, so
// its player stays at the first rank and sees those two slots locked, with the rank that opens
// them. A match's player carries the pistol alone (library template 2521), so every weapon entry
// names it: whatever the loadout chooses, the match gives the pistol, drawn. The perks are four
// whose effect is a percentage of the perks record's values (SampleLoadoutPerkValues, in the
// order of SampleLoadoutPerks): the loadout's perk slot shows each perk's name with its value.
constexpr int SampleLoadoutEntries = 4;
constexpr int SampleWeaponUnlockTemplates[4] = {2578, 2583, 2581, 2582};
constexpr int SampleWeaponSlotRanks[4] = {0, 3, 0, 6};
constexpr int SamplePerkUnlockTemplate = 2579;
constexpr int SampleLoadoutPerks[SampleLoadoutEntries] = {3, 4, 7, 8};
// Damage, fire rate, spread (less) and reload speed, in percent.
constexpr int SampleLoadoutPerkValues[SampleLoadoutEntries] = {10, 15, 20, 25};
// The melee strike: its reach (units), damage per second of a blow's frame, health cost and
// cool-down (ms). A blow lasts one 50 ms frame: three blows of 400 per second take 60 points.
constexpr int SampleMeleeReach = 3;
constexpr float SampleMeleeDamagePerSecond = 400.0f;
constexpr int SampleMeleeHealthCost = 10;
constexpr int SampleMeleeCooldownMs = 3000;
// The grenade's and the mine's HUD sprites and their textures.
constexpr const char* SampleGrenadeSprite = "hud_grenade.bsprite";
constexpr const char* SampleGrenadeTexture = "hud_grenade.pvr";
constexpr const char* SampleMineSprite = "hud_mine.bsprite";
constexpr const char* SampleMineTexture = "hud_mine.pvr";

// Template 72 (the power record), the match's items table and health pack, the loadout's weapon
// and perk tables, the grenade, the mine and template 2571 (the match's power record).
std::vector<golfile::STemplate> SamplePowerTemplates();
// The perks record (44) of a match's players, the local one's and the remote ones': the values
// of the loadout's perks, the others 0.
std::shared_ptr<IComponentBase> SampleMatchPerksRecord();
ov::modelfile::SModelDesc SampleGrenadeModel();
// The mine's model ("pw_mine.bdae"): a flat dark disc-like block with a red top.
ov::modelfile::SModelDesc SampleMineModel();
// The grenade's and the mine's HUD sprites (the weapon icons' layout) and their textures.
void AddPowerIcons(ov::tools::OvaWriter& ova);

} // namespace sampledata
