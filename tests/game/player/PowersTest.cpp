// The power manager's slots, ammunition, specials, slow power and save block, and the pick-ups
// (power part and weapon part through a recording weapon table).
#include "game/app/Application.h"
#include "game/app/CMemoryStream.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/CPowerManager.h"
#include "game/player/CPowerUpComponent.h"
#include "game/player/CUpgradesManager.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CHealthComponent.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Normal powers: grenade (type 1, at most 5) and mine (2, at most 3). Specials: paralyze (3,
// cost 10, cool-down 1000 ms, given), slow (4, 2000 ms at factor 0.3, cost 20, not given) and
// melee (7).
CComponentPowerManager PowersRecord()
{
    CComponentPowerManager r;
    r.m_normalSlots = 2;
    r.m_specialSlots = 3;
    CContainerPowers grenade;
    grenade.m_type = 1;
    grenade.m_maxAmmo = 5;
    CContainerPowers mine;
    mine.m_type = 2;
    mine.m_maxAmmo = 3;
    r.m_normalPowers = {grenade, mine};
    CContainerPowers_ paralyze;
    paralyze.m_type = 3;
    paralyze.m_healthCost = 10;
    paralyze.m_cooldown = 1000;
    paralyze.m_availableAtStart = true;
    paralyze.m_selectedAtStart = true;
    CContainerPowers_ slow;
    slow.m_type = 4;
    slow.m_effectValue = 2000;
    slow.m_effectFactor = 0.3f;
    slow.m_healthCost = 20;
    CContainerPowers_ melee;
    melee.m_type = 7;
    r.m_specialPowers = {paralyze, slow, melee};
    return r;
}

struct SPowersFixture
{
    SPowersFixture() : player(1, 15)
    {
        health = new CHealthComponent(&player);
        player.AddComponent(health);
        health->SetMaxHealth(100.0f);
        health->SetHealth(100.0f);
        player.AddComponent(new CPlayerBaseComponent(&player));
        pc = new PlayerComponent(&player);
        player.AddComponent(pc);
        powers = pc->GetPowerManager();
        powers->SetRecord(&record);
        powers->Init();
    }
    CComponentPowerManager record = PowersRecord();
    CGameObject player;
    CHealthComponent* health = nullptr;
    PlayerComponent* pc = nullptr;
    CPowerManager* powers = nullptr;
};

} // namespace

TEST(Powers, AmmunitionOnSlotsAndTypesThatDoNotExist)
{
    SPowersFixture f;
    CPowerManager& p = *f.powers;
    EXPECT_EQ(0, p.GetPowerSlot(1));
    EXPECT_EQ(1, p.GetPowerSlot(2));
    EXPECT_EQ(-1, p.GetPowerSlot(9));
    EXPECT_EQ(5, p.GetNormalPowerMaxAmmo(0));
    EXPECT_EQ(0, p.GetNormalPowerCrtAmmo(0));

    struct SCase { int slot; int before; int offered; int after; int returned; };
    static const SCase cases[] = {
        {0, 2, 10, 5, 3}, // the room there was, not the amount added
        {0, 5, 10, 5, 0}, // full: nothing
        {0, 0, 1, 1, 5},
        {1, 1, 1, 2, 2},
    };
    for (const SCase& c : cases) {
        p.m_ammo[static_cast<std::size_t>(c.slot)] = c.before;
        EXPECT_EQ(c.returned, p.AddNormalPowerAmmo(c.slot, c.offered)) << c.slot << " " << c.before;
        EXPECT_EQ(c.after, p.GetNormalPowerCrtAmmo(c.slot)) << c.slot << " " << c.before;
    }
    // A type missing from the record maps to -1 and indexes nothing.
    EXPECT_EQ(0, p.AddNormalPowerAmmo(-1, 3));
    EXPECT_EQ(0, p.AddNormalPowerAmmo(7, 3));
    p.SetNormalPowerAmmoFactor(9, 2.0f);
    p.SetPowerOnSlot(1, 9);
    EXPECT_EQ(0, p.GetNormalPowerMaxAmmo(1));
    EXPECT_EQ(0, p.AddNormalPowerAmmo(1, 3));
    EXPECT_EQ(-1, p.GetPowerIndexByName("rocket", false));
    EXPECT_EQ(1, p.GetPowerIndexByName("SLOW", true));
    EXPECT_EQ(-1, p.GetPowerTypeOnSlot(3));
    // The grenade upgrade's factor: 5 x 1.5 = 7 (truncated).
    p.SetNormalPowerAmmoFactor(1, 1.5f);
    EXPECT_EQ(7, p.GetNormalPowerMaxAmmo(0));
}

TEST(Powers, SpecialsNeedToBeGivenAndCoolDown)
{
    SPowersFixture f;
    CPowerManager& p = *f.powers;
    EXPECT_EQ(0, p.GetCurrentSpecialPowerIndex());
    p.SetCurrentSpecialPower(1); // slow not given yet
    EXPECT_EQ(0, p.GetCurrentSpecialPowerIndex());
    p.GiveSpecialPower(1);
    p.GiveSpecialPower(12); // outside the slots: nothing
    p.SetCurrentSpecialPower(1);
    EXPECT_EQ(1, p.GetCurrentSpecialPowerIndex());

    // Paralyze: starts, its cool-down runs from the start.
    p.SetCurrentSpecialPower(0);
    ASSERT_TRUE(p.CanUsePower(true));
    p.UseSpecialPower();
    EXPECT_TRUE(p.IsStartPending());
    p.Update(50);
    EXPECT_EQ(1000, p.GetCooldown(0));
    EXPECT_FALSE(p.CanUsePower(true));
    p.Update(999);
    EXPECT_FALSE(p.CanUsePower(true));
    p.Update(1);
    EXPECT_TRUE(p.CanUsePower(true));
    // Not enough health: health must be strictly above the cost.
    f.health->SetHealth(10.0f);
    p.UseSpecialPower();
    EXPECT_FALSE(p.IsStartPending());
}

TEST(Powers, SlowWorksAtOnceForItsDurationAndCostsHealth)
{
    SPowersFixture f;
    CPowerManager& p = *f.powers;
    p.GiveSpecialPower(1);
    p.SetCurrentSpecialPower(1);
    Application* app = Application::GetInstance();
    app->m_bulletTimeLeft = 0;
    p.UseSpecialPower();
    EXPECT_FALSE(p.IsStartPending()); // no animation, no cool-down
    EXPECT_EQ(0, p.GetCooldown(1));
    EXPECT_EQ(2000, app->m_bulletTimeLeft);
    EXPECT_FLOAT_EQ(0.3f, app->m_bulletTimeFactor);
    EXPECT_FLOAT_EQ(80.0f, f.health->GetHealth());
    // Started by a hit without its cost.
    p.UseSpecialPowerEffect(4, false);
    EXPECT_FLOAT_EQ(80.0f, f.health->GetHealth());
    app->m_bulletTimeLeft = 0;
    app->m_bulletTimeFactor = 1.0f;
}

TEST(Powers, HealthPackGivesTwentyFivePointsUpToTheMaximum)
{
    struct SCase { float before; float after; };
    static const SCase cases[] = {{50.0f, 75.0f}, {80.0f, 100.0f}, {100.0f, 100.0f}};
    for (const SCase& c : cases) {
        SPowersFixture f;
        f.powers->m_ammo[0] = 2;
        f.health->SetHealth(c.before);
        const int event[2] = {CPowerManager::KEY_HEALTH_PACK, 0};
        f.powers->OnEvent(7, event);
        EXPECT_FLOAT_EQ(c.after, f.health->GetHealth()) << c.before;
        EXPECT_EQ(1, f.powers->m_ammo[0]) << c.before;
    }
}

TEST(Powers, SaveBlockRoundTripAndAShortBlockRestoresNothing)
{
    SPowersFixture f;
    f.powers->m_ammo = {4, 1};
    f.powers->SetNormalPowerAmmoFactor(1, 1.5f);
    f.powers->GiveSpecialPower(1);
    f.powers->SetCurrentSpecialPower(1);
    f.powers->SetNormalPower(1);
    CMemoryStream s(64);
    f.powers->SaveSave(&s);
    // count 2, ammo 4 and 1, factors 1.5 and 1, three (type, flag) pairs, special 1, normal 1
    ASSERT_EQ(4 + 8 + 8 + 3 * 5 + 8, s.m_size);

    SPowersFixture g;
    CMemoryStream in(s.m_buffer, static_cast<unsigned int>(s.m_size), false);
    g.powers->SaveLoad(&in);
    EXPECT_FALSE(in.HasError());
    EXPECT_EQ(4, g.powers->m_ammo[0]);
    EXPECT_EQ(1, g.powers->m_ammo[1]);
    EXPECT_EQ(7, g.powers->GetNormalPowerMaxAmmo(0));
    EXPECT_TRUE(g.powers->IsSpecialPowerOnSlotAvailable(1));
    EXPECT_EQ(1, g.powers->GetCurrentSpecialPowerIndex());
    EXPECT_EQ(1, g.powers->GetCurrentNormalPowerIndex());

    SPowersFixture h;
    CMemoryStream cut(s.m_buffer, static_cast<unsigned int>(s.m_size - 1), false);
    h.powers->SaveLoad(&cut);
    EXPECT_TRUE(cut.HasError());
    EXPECT_EQ(0, h.powers->m_ammo[0]);
    EXPECT_FALSE(h.powers->IsSpecialPowerOnSlotAvailable(1));
    // A count larger than the bytes left is refused before it sizes anything.
    const unsigned char huge[] = {0x7F, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1};
    CMemoryStream bad(huge, sizeof(huge), false);
    h.powers->SaveLoad(&bad);
    EXPECT_TRUE(bad.HasError());
}

namespace {

// Three slots; weapons 10 and 11 in the table; reserve per weapon, maximum 50.
class CRecordingWeapons : public IPickUpWeapons
{
public:
    int GetSlotCount() const override { return 3; }
    int GetWeaponSlot(int id) const override
    {
        for (int i = 0; i < 3; ++i)
            if (slots[i] == id)
                return i;
        return -1;
    }
    int GetFirstFreeSlot() const override { return GetWeaponSlot(-1); }
    bool HasWeapon(int id) const override { return id == 10 || id == 11; }
    bool IsAvailable(int id) const override { return available.count(id) != 0; }
    void SetAvailable(int id) override { available[id] = true; }
    void SetWeaponOnSlot(int slot, int id) override
    {
        ASSERT_GE(slot, 0);
        ASSERT_LT(slot, 3);
        slots[slot] = id;
    }
    bool CanUse(int) const override { return true; }
    int GetReserve(int id) const override { return reserve.count(id) ? reserve.at(id) : 0; }
    int GetMaxAmo(int) const override { return 50; }
    int GetMaxAmmoRecord(int) const override { return 40; }
    int SetTotalAmmo(int id, int total) override
    {
        const int before = GetReserve(id);
        reserve[id] = std::min(total, 50);
        return reserve[id] - before;
    }
    int GetCurrentWeaponSlot() const override { return current; }
    void SetCurrentWeapon(int id) override { current = GetWeaponSlot(id); }

    int slots[3] = {-1, -1, -1};
    std::map<int, bool> available;
    std::map<int, int> reserve;
    int current = 0;
};

struct SPickUpFixture
{
    SPickUpFixture() : object(500, 3000), pickUp(new CPowerUpComponent(&object))
    {
        level.SetPlayer(&powers.player);
        powers.player.m_bodyRadius = 30.0f;
        object.AddComponent(pickUp);
        pickUp->SetTemplate(&record);
        pickUp->Load(nullptr);
        record.m_radius = 50;
        record.m_weapon = -1;
        record.m_power = -1;
        record.m_ammo = 10;
        CPowerUpComponent::s_weapons = &weapons;
        object.Enable(true);
    }
    ~SPickUpFixture()
    {
        CPowerUpComponent::s_weapons = nullptr;
        level.SetPlayer(nullptr);
    }
    CLevel level;
    SPowersFixture powers;
    CComponentPowerUp record;
    CRecordingWeapons weapons;
    CGameObject object;
    CPowerUpComponent* pickUp;
};

} // namespace

TEST(PickUps, SinglePlayerConsumptions)
{
    struct SCase
    {
        const char* what;
        int weapon, power;
        int grenades;            // grenade ammunition before
        int onSlot;              // slot of weapon 10 before (-1: none)
        int reserve;             // reserve of weapon 10 before
        bool full;               // every slot holds another weapon
        bool consumed;
        int notice;
    };
    static const SCase cases[] = {
        {"power only", -1, 1, 2, -1, 0, false, true, 3},
        {"power full, no weapon: stays", -1, 1, 5, -1, 0, false, false, -1},
        {"new weapon on the free slot", 10, -1, 0, -1, 0, false, true, 10},
        {"new weapon, every slot taken: slot 0", 10, -1, 0, -1, 0, true, true, 10},
        {"weapon full, no power: stays", 10, -1, 0, 1, 50, false, false, -1},
        {"power and a full weapon: consumed, the power's notice", 10, 1, 0, 1, 50, false, true, 5},
        {"weapon on a slot, room for ammunition", 10, -1, 0, 1, 45, false, true, 5},
        {"weapon not in the table: consumed, nothing given", 12, -1, 0, -1, 0, false, true, -1},
    };
    for (const SCase& c : cases) {
        SPickUpFixture f;
        f.record.m_weapon = c.weapon;
        f.record.m_power = c.power;
        f.powers.powers->m_ammo[0] = c.grenades;
        if (c.full) {
            f.weapons.slots[0] = 20;
            f.weapons.slots[1] = 21;
            f.weapons.slots[2] = 22;
        }
        if (c.onSlot >= 0) {
            f.weapons.slots[c.onSlot] = 10;
            f.weapons.available[10] = true;
            f.weapons.reserve[10] = c.reserve;
        }
        f.object.SetPosition(vantry::core::vector3df(79.0f, 0, 0));
        f.pickUp->Update(50);
        EXPECT_EQ(c.consumed, !f.object.IsEnabled()) << c.what;
        EXPECT_EQ(c.notice, f.pickUp->m_lastNotice) << c.what;
        if (c.weapon == 10 && c.onSlot < 0) {
            EXPECT_EQ(0, f.weapons.GetWeaponSlot(10)) << c.what; // the free slot, or slot 0
        }
    }
}

TEST(PickUps, TheDistanceTestIsStrict)
{
    SPickUpFixture f;
    f.record.m_power = 1;
    f.object.SetPosition(vantry::core::vector3df(80.0f, 0, 0)); // exactly 50 + 30
    f.pickUp->Update(50);
    EXPECT_TRUE(f.object.IsEnabled());
    f.object.SetPosition(vantry::core::vector3df(79.9f, 0, 0));
    f.pickUp->Update(50);
    EXPECT_FALSE(f.object.IsEnabled());
    EXPECT_EQ(5, f.powers.powers->GetNormalPowerCrtAmmo(0));
}

TEST(Powers, UpgradesReachTheGrenadesAndTheMaximumHealth)
{
    SPowersFixture f;
    CComponentUpgradesManager table;
    CContainerUpgrade grenades;
    grenades.m_type = 2;
    grenades.m_levels.resize(1);
    grenades.m_levels[0].m_modifier = 60;
    grenades.m_levels[0].m_cost = 10;
    CContainerUpgrade health = grenades;
    health.m_type = 10;
    health.m_levels[0].m_modifier = 50;
    table.m_upgrades = {grenades, health};
    CUpgradesManager upgrades;
    upgrades.SetTable(&table);
    upgrades.m_points = 100;
    ASSERT_TRUE(upgrades.BuyUpgrade(0));
    ASSERT_TRUE(upgrades.BuyUpgrade(1));
    upgrades.SetReceiver(f.pc);
    upgrades.ApplyUpgrades(255);
    EXPECT_EQ(8, f.powers->GetNormalPowerMaxAmmo(0)); // 5 x 1.6
    EXPECT_FLOAT_EQ(1.5f, f.health->GetMaxHealthFactor());
    EXPECT_FLOAT_EQ(150.0f, f.health->GetMaxHealth());
}
