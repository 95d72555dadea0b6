#include "tools/sampledata/lib/SamplePowers.h"

#include "game/objects/ComponentRecords.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/objects/ProgressionRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/objects/WeaponRecords.h"
#include "tools/golfile/lib/GolSamples.h"
#include "tools/ova/lib/OvaWriter.h"
#include "tools/sampledata/lib/SampleArt.h"
#include "tools/sampledata/lib/SampleData.h"
#include "tools/sampledata/lib/MissionObjects.h"
#include "tools/sampledata/lib/SampleMeshes.h"
#include "tools/sampledata/lib/SamplePowerObject.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

#include <array>
#include <memory>

namespace sampledata {

namespace {

std::shared_ptr<CComponentPowerManager> SamplePowerRecord()
{
    auto r = std::static_pointer_cast<CComponentPowerManager>(golfile::MakeRecord(60));
    r->m_normalSlots = 2;
    r->m_specialSlots = 1;
    CContainerPowers grenade;
    grenade.m_type = 1;
    grenade.m_useState = SamplePowerThrowState;
    grenade.m_maxAmmo = SampleGrenadeMaxAmmo;
    grenade.m_thrownObjectId = SampleGrenadeTemplate;
    grenade.m_holdNode = SamplePowerHandNode;
    grenade.m_weaponId = -1;
    grenade.m_sprite = SampleGrenadeSprite;
    grenade.m_spriteTextures.resize(1);
    grenade.m_spriteTextures[0].m_texture = SampleGrenadeTexture;
    r->m_normalPowers.push_back(grenade);
    // The mine is thrown as the grenade is; its use loads the detonator, which sets it off.
    CContainerPowers mine = grenade;
    mine.m_type = 2;
    mine.m_maxAmmo = SampleMineMaxAmmo;
    mine.m_thrownObjectId = SampleMineTemplate;
    mine.m_weaponId = SampleDetonatorTemplate;
    mine.m_sprite = SampleMineSprite;
    mine.m_spriteTextures[0].m_texture = SampleMineTexture;
    r->m_normalPowers.push_back(mine);
    // The strike holds nothing and throws nothing: its blows hurt what stands within reach.
    CContainerPowers_ melee;
    melee.m_type = 7;
    melee.m_useState = SamplePowerMeleeState;
    melee.m_effectValue = SampleMeleeReach;
    melee.m_effectFactor = SampleMeleeDamagePerSecond;
    melee.m_thrownObjectId = -1;
    melee.m_holdNode = "";
    melee.m_weaponId = -1;
    melee.m_availableAtStart = true;
    melee.m_selectedAtStart = true;
    melee.m_healthCost = SampleMeleeHealthCost;
    melee.m_cooldown = SampleMeleeCooldownMs;
    r->m_specialPowers.push_back(melee);
    return r;
}

// A thrown charge's template: its model, and the grenade record that sets it off `fuseMs` after
// the throw (`damage` within `radius` units), thrown at `speed` units a second with no lift;
// a sticky one holds where it lands. The sample set has no explosion effect.
golfile::STemplate SampleThrownCharge(int id, const char* name, const char* model, int fuseMs, float damage, int radius,
                                      int speed, bool sticky)
{
    using golfile::MakeRecord;
    auto base = golfile::BaseRecord(-1, 0.0f);  // a template's: no instance id
    auto mesh = std::static_pointer_cast<CComponentMesh>(MakeRecord(1));
    mesh->m_fileName = model;
    auto g = std::static_pointer_cast<CComponentGrenade>(MakeRecord(28));
    g->m_fuseTime = fuseMs;
    g->m_damage = damage;
    g->m_damageRadius = radius;
    g->m_throwSpeed = speed;
    g->m_throwLift = 0;
    g->m_sticky = sticky;
    g->m_explosionEffectId = -1;
    return {id, name, {}, {{0, true, base}, {1, true, mesh}, {28, true, g}}};
}

} // namespace

std::shared_ptr<IComponentBase> SampleMatchPerksRecord()
{
    auto perks = std::static_pointer_cast<CComponentMPPerks>(golfile::MakeRecord(44));
    // Value n of the record is perk n's (element n - 1) for the loadout's perks 2 to 13.
    for (int i = 0; i < SampleLoadoutEntries; ++i)
        perks->m_perkValues[SampleLoadoutPerks[i] - 1] = float(SampleLoadoutPerkValues[i]);
    return perks;
}

std::vector<golfile::STemplate> SamplePowerTemplates()
{
    // A match's player strikes as the mission's does (the host's rules judge its blows) and
    // throws the grenade, the match's normal power when the loadout names none of its own; it
    // lays no mines (a match has no detonator).
    auto match = std::make_shared<CComponentPowerManager>(*SamplePowerRecord());
    match->m_normalSlots = SampleMatchHealthPackIndex + 1;
    match->m_normalPowers.resize(1);
    // The HUD's buttons go by the normal power's place: the grenade's first, the health pack's
    // fourth. The places between (the mines' and the flash grenade's) hold nothing here: no
    // type, no ammunition, nothing thrown.
    CContainerPowers empty;
    empty.m_thrownObjectId = -1;
    empty.m_weaponId = -1;
    match->m_normalPowers.resize(std::size_t(SampleMatchHealthPackIndex), empty);
    // The health pack, the loadout's own power when the player chooses it: the arms' health-pack
    // clip, whose key gives the player its points.
    CContainerPowers pack;
    pack.m_type = SampleHealthPackPowerType;
    pack.m_useState = SamplePowerHealthPackState;
    pack.m_maxAmmo = SampleHealthPackMaxAmmo;
    pack.m_thrownObjectId = -1;
    pack.m_holdNode = "";
    pack.m_weaponId = -1;
    match->m_normalPowers.push_back(pack);
    // The match's items, the loadout's last choice: the grenade (of no power type of its own:
    // every match's player throws it) and the health pack, whose weapon record names its
    // power type. Both are open from the first rank.
    auto items = std::static_pointer_cast<CComponentMPUnlockTableItems>(golfile::MakeRecord(100));
    items->m_slotLevel = 0;
    for (int id : {SampleGrenadeTemplate, SampleHealthPackItem}) {
        CContainerItem item;
        item.m_id = id;
        item.m_unlockLevel = 0;
        items->m_entries.push_back(item);
    }
    auto perks = std::static_pointer_cast<CComponentMPUnlockTablePerks>(golfile::MakeRecord(101));
    perks->m_slotLevel = 0;
    for (int id : SampleLoadoutPerks) {
        CContainerPerk perk;
        perk.m_id = id;
        perk.m_unlockLevel = 0;
        perk.m_requirement = 0;  // no evolving needed
        perks->m_entries.push_back(perk);
    }
    auto packWeapon = std::static_pointer_cast<CComponentWeapon>(golfile::MakeRecord(58));
    packWeapon->m_name = "health pack";
    packWeapon->m_weaponKind = SampleHealthPackPowerType;
    packWeapon->m_usesSlot = false;
    packWeapon->m_placementObjectId = -1;
    std::vector<golfile::STemplate> templates = {
        {SamplePowersRecordTemplate, "powers", {}, {{60, true, SamplePowerRecord()}}},
        {SampleMatchItemsTemplate, "match items", {}, {{100, true, items}}},
        {SamplePerkUnlockTemplate, "match perks", {}, {{101, true, perks}}},
        {SampleHealthPackItem, "health pack", {}, {{58, true, packWeapon}}},
        SampleThrownCharge(SampleGrenadeTemplate, "grenade", "grenade.bdae", SampleGrenadeFuseMs,
                           SampleGrenadeDamage, SampleGrenadeRadius, SampleGrenadeSpeed, false),
        SampleThrownCharge(SampleMineTemplate, "mine", "pw_mine.bdae", SampleMineFuseMs, SampleMineDamage,
                           SampleMineRadius, SampleMineSpeed, true),
        {SampleMatchPowersRecordTemplate, "match powers", {}, {{60, true, match}}}};
    const char* const slotNames[4] = {"match primary weapons", "match secondary weapons", "match heavy weapons",
                                      "match sidearms"};
    for (int slot = 0; slot < 4; ++slot) {
        auto weapons = std::static_pointer_cast<CComponentMPUnlockTableWeapons>(golfile::MakeRecord(99));
        weapons->m_slotLevel = SampleWeaponSlotRanks[slot];
        for (int n = 0; n < SampleLoadoutEntries; ++n) {
            CContainerWeapon weapon;
            weapon.m_id = MissionPistol;
            weapon.m_unlockLevel = 0;
            weapons->m_entries.push_back(weapon);
        }
        templates.push_back({SampleWeaponUnlockTemplates[slot], slotNames[slot], {}, {{99, true, weapons}}});
    }
    return templates;
}

ov::modelfile::SModelDesc SampleGrenadeModel()
{
    // A dark green egg-sized block with a lighter cap: 0.12 units across.
    CColouredMesh mesh;
    mesh.Block({-0.06f, -0.06f, -0.07f}, {0.06f, 0.06f, 0.05f}, {50, 80, 40}, 30);
    mesh.Block({-0.03f, -0.03f, 0.05f}, {0.03f, 0.03f, 0.08f}, {150, 150, 140}, 30);
    return mesh.Model("grenade", "matGrenade", "grenade", {-0.06f, -0.06f, -0.07f, 0.06f, 0.06f, 0.08f});
}

ov::modelfile::SModelDesc SampleMineModel()
{
    // A dark disc-like block 0.3 units across with a red pressure cap.
    CColouredMesh mesh;
    mesh.Block({-0.15f, -0.15f, 0.0f}, {0.15f, 0.15f, 0.06f}, {45, 45, 40}, 30);
    mesh.Block({-0.05f, -0.05f, 0.06f}, {0.05f, 0.05f, 0.1f}, {210, 40, 30}, 30);
    return mesh.Model("mine", "matMine", "mine", {-0.15f, -0.15f, 0.0f, 0.15f, 0.15f, 0.1f});
}

void AddPowerIcons(ov::tools::OvaWriter& ova)
{
    const std::vector<uint8_t> sprite = spritefile::Write(WeaponHudSprite());
    CCanvas icon(WeaponIconWidth, WeaponHudTextureHeight);
    icon.Fill(Rgb(0, 0, 0, 0));
    DrawCrosshairPieces(icon);
    icon.RoundBox(0, 0, WeaponIconWidth, WeaponIconHeight, 8, Rgb(20, 28, 48, 220), Rgb(10, 14, 30, 220), 1);
    // The grenade: a green body, its lever and pin ring on top.
    icon.Disc(64.0f, 20.0f, 12.0f, Rgb(70, 110, 50));
    icon.RoundBox(58, 4, 12, 6, 2, Rgb(160, 160, 150), Rgb(120, 120, 110));
    icon.RoundBox(70, 6, 10, 4, 2, Rgb(160, 160, 150), Rgb(120, 120, 110));
    const std::vector<uint8_t> texture = PvrBytes(icon);
    ova.addPlain(SampleGrenadeSprite, std::string(sprite.begin(), sprite.end()));
    ova.addPlain(SampleGrenadeTexture, std::string(texture.begin(), texture.end()));
    // The mine: a flat dark body seen from the side, its red cap on top.
    CCanvas mine(WeaponIconWidth, WeaponHudTextureHeight);
    mine.Fill(Rgb(0, 0, 0, 0));
    DrawCrosshairPieces(mine);
    mine.RoundBox(0, 0, WeaponIconWidth, WeaponIconHeight, 8, Rgb(20, 28, 48, 220), Rgb(10, 14, 30, 220), 1);
    mine.RoundBox(40, 20, 48, 14, 4, Rgb(70, 70, 62), Rgb(40, 40, 36));
    mine.RoundBox(58, 12, 12, 8, 2, Rgb(210, 40, 30), Rgb(150, 30, 20));
    const std::vector<uint8_t> mineTexture = PvrBytes(mine);
    ova.addPlain(SampleMineSprite, std::string(sprite.begin(), sprite.end()));
    ova.addPlain(SampleMineTexture, std::string(mineTexture.begin(), mineTexture.end()));
}

} // namespace sampledata
