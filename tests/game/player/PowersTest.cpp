// The power manager's slots, ammunition, specials, slow power and save block, and the pick-ups
// (power part and weapon part through a recording weapon table).
#include "game/app/Application.h"
#include "game/app/CMemoryStream.h"
#include "engine/scene/CEmptySceneNode.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/objects/CGameObject.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/CPowerManager.h"
#include "game/player/CPowerUpComponent.h"
#include "game/player/CUpgradesManager.h"
#include "game/weapons/CDamage.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "tests/game/player/ModeRoomSupport.h"
#include "tests/game/player/ScopedSettings.h"

#include <gtest/gtest.h>

#include <cstdint>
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

// The slow power from its button and from its animation's key 23: a health cost each time,
// none under single-player god mode (as no other power costs anything then).
TEST(Powers, TheSlowPowerCostsNoHealthUnderGodMode)
{
    for (const bool god : {false, true}) {
        SCOPED_TRACE(god ? "god mode" : "no cheats");
        SScopedSettings scoped;
        scoped.settings->m_cheats = god;
        SPowersFixture f;
        CPowerManager& p = *f.powers;
        p.GiveSpecialPower(1);
        p.SetCurrentSpecialPower(1);
        Application* app = Application::GetInstance();
        app->m_bulletTimeLeft = 0;
        p.UseSpecialPower();
        EXPECT_EQ(2000, app->m_bulletTimeLeft);
        EXPECT_FLOAT_EQ(god ? 100.0f : 80.0f, f.health->GetHealth());
        const std::int32_t key23[2] = {23, 0};
        p.OnEvent(7, key23);
        EXPECT_FLOAT_EQ(god ? 100.0f : 60.0f, f.health->GetHealth());
        app->m_bulletTimeLeft = 0;
        app->m_bulletTimeFactor = 1.0f;
    }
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
    int GetMaxRechargeAmo(int) const override { return 8; }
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

// A placed pick-up with a regeneration time comes back once that time has passed (the level's
// frame brings it back); one of time -1 is taken for good; a dropped one leaves the level's
// list of drops as it is taken.
TEST(PickUps, ATakenPickUpComesBackAfterItsRegenerationTime)
{
    struct SCase { const char* what; int regenerate; int id; bool listed; };
    static const SCase cases[] = {
        {"placed, 5 s", 5, 500, true},
        {"placed, at once", 0, 500, true},
        {"placed, taken for good", -1, 500, false},
        {"dropped", 5, CPowerUpComponent::FIRST_DROPPED_ID + 3, false},
    };
    for (const SCase& c : cases) {
        SPickUpFixture f;
        f.object.m_id = c.id;
        f.record.m_power = 1;
        f.record.m_regenerateTime = c.regenerate;
        f.powers.powers->m_ammo[0] = 0;
        f.level.m_powerUpsToRemove = {{c.id, 0}, {77, 0}};
        ASSERT_TRUE(f.pickUp->ConsumePowerUp(&f.powers.player)) << c.what;
        EXPECT_FALSE(f.object.IsEnabled()) << c.what;
        const bool listed = !f.level.m_powerUpsToRespawn.empty() && f.level.m_powerUpsToRespawn[0].m_instanceId == c.id;
        EXPECT_EQ(c.listed, listed) << c.what;
        const bool dropped = c.id >= CPowerUpComponent::FIRST_DROPPED_ID;
        EXPECT_EQ(dropped ? 1u : 2u, f.level.m_powerUpsToRemove.size()) << c.what;
        EXPECT_EQ(c.regenerate, CLevel::s_powerUpRegenerateSeconds(&f.object)) << "the level reads the pick-up's own time";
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

namespace {

// Melee (special slot 2): reach 200, 100 hit points a second, cost 5.
void PowersArmMelee(SPowersFixture& f)
{
    CContainerPowers_& melee = f.record.m_specialPowers[2];
    melee.m_effectValue = 200;
    melee.m_effectFactor = 100.0f;
    melee.m_healthCost = 5;
    f.powers->GiveSpecialPower(2);
    f.powers->SetCurrentSpecialPower(2);
}

// A victim with 100 hit points in `zone`.
struct SMeleeVictim
{
    SMeleeVictim(int id, float x, CZone* zone) : object(id, 900)
    {
        health = new CHealthComponent(&object);
        object.AddComponent(health);
        health->SetMaxHealth(100.0f);
        health->SetHealth(100.0f);
        object.SetPosition(vantry::core::vector3df(x, 0.0f, 0.0f));
        object.SetZone(zone);
        object.Enable(true);
    }
    ~SMeleeVictim() { object.SetZone(nullptr); }
    CGameObject object;
    CHealthComponent* health = nullptr;
};

// A match on this device, host or client, with the local player 0 and the player object of
// `powers` as its object.
struct SPowersMatch
{
    explicit SPowersMatch(bool host)
    {
        std::unique_ptr<Comms> comms(new Comms(&mp));
        if (host)
            comms->StartServer_BT();
        else
            comms->StartClient_BT();
        mp.AdoptComms(std::move(comms));
        mp.MP_CreatePlayers();
        mp.m_nPlayerIdx = 0;
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
            mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
        mp.MP_ModifyPlayerDetailsWithDevice("me", 0, 0, 0, 0, 0);
        mp.MP_ModifyPlayerDetailsWithDevice("other", 1, 1, 0, 0, 0);
    }
    ~SPowersMatch() { MpManager::Singleton = nullptr; }
    // The messages of a type in the commands packet, each from its type byte on.
    std::vector<const std::uint8_t*> Commands(int type)
    {
        const GenericDataPacket& p = mp.GetCommandsPacket();
        std::vector<const std::uint8_t*> found;
        for (int at = GenericDataPacket::HEADER_SIZE; at < p.getPosition();) {
            const int t = p.getMessageBody()[at];
            if (t == type)
                found.push_back(p.getMessageBody() + at);
            at += int(MP_MESSAGES_LENGTHS[t]);
        }
        return found;
    }
    MpManager mp;
};

} // namespace

TEST(Powers, MeleeHitsTheLivingWithinItsReachAndChargesOncePerUse)
{
    SPowersFixture f;
    PowersArmMelee(f);
    CZone zone(3);
    f.player.SetZone(&zone);
    Application::GetInstance()->m_frameStep = 50;
    struct SCase { const char* what; float x; bool enabled; bool dead; float after; };
    static const SCase cases[] = {
        {"inside the reach", 150.0f, true, false, 95.0f}, // 100 x 50 ms / 1000
        {"exactly at the reach", 200.0f, true, false, 95.0f},
        {"just beyond", 200.5f, true, false, 100.0f},
        {"disabled", 100.0f, false, false, 100.0f},
        {"dead", 100.0f, true, true, 100.0f},
    };
    std::vector<std::unique_ptr<SMeleeVictim>> victims;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        victims.emplace_back(new SMeleeVictim(100 + int(i), cases[i].x, &zone));
        victims.back()->object.Enable(cases[i].enabled);
        if (cases[i].dead)
            victims.back()->health->SetHealth(0.0f);
    }
    zone.UpdateAddRemoveLists();  // the victims are listed, as after the level's next frame
    const float deadBefore = victims[4]->health->GetHealth();
    const int key[2] = {CPowerManager::KEY_MELEE, 0};
    f.powers->OnEvent(7, key);
    for (std::size_t i = 0; i + 1 < std::size(cases); ++i)
        EXPECT_FLOAT_EQ(cases[i].after, victims[i]->health->GetHealth()) << cases[i].what;
    EXPECT_FLOAT_EQ(deadBefore, victims[4]->health->GetHealth()) << cases[4].what;
    EXPECT_FLOAT_EQ(95.0f, f.health->GetHealth()) << "the cost, once";
    EXPECT_FALSE(f.powers->IsMeleeCostPending());
    // The animation repeats the key: more damage, no second cost.
    f.powers->OnEvent(7, key);
    EXPECT_FLOAT_EQ(90.0f, victims[0]->health->GetHealth());
    EXPECT_FLOAT_EQ(95.0f, f.health->GetHealth());
    // A damage of its own: the upgrade-free formula with another frame length.
    f.powers->MeleeDamage(40.0f, 25);
    EXPECT_FLOAT_EQ(89.0f, victims[0]->health->GetHealth());
    victims.clear();
    f.player.SetZone(nullptr);
    Application::GetInstance()->m_frameStep = 0;
}

TEST(Powers, PlayerUsesAPowerOnlyWhenTheManagerAllowsIt)
{
    struct SCase { const char* what; bool special; int grenades; bool given; float health; bool pending; };
    static const SCase cases[] = {
        {"grenade with ammunition", false, 2, true, 100.0f, true},
        {"grenade without ammunition", false, 0, true, 100.0f, false},
        {"melee given", true, 0, true, 100.0f, true},
        {"melee not given", true, 0, false, 100.0f, false},
        {"melee with health equal to its cost", true, 0, true, 5.0f, false},
    };
    for (const SCase& c : cases) {
        SPowersFixture f;
        PowersArmMelee(f);
        if (!c.given) {
            f.powers->m_specialSlots[2].available = false;
        }
        f.powers->m_ammo[0] = c.grenades;
        f.health->SetHealth(c.health);
        f.pc->UsePower(c.special);
        EXPECT_EQ(c.pending, f.powers->IsStartPending()) << c.what;
    }
    // SetPower chooses the current normal or special power by its list position.
    SPowersFixture f;
    f.pc->SetPower(1, false);
    EXPECT_EQ(1, f.powers->GetCurrentNormalPowerIndex());
    f.pc->SetPower(2, true);
    EXPECT_EQ(2, f.powers->GetCurrentSpecialPowerIndex());
}

TEST(Powers, AUseEndsWithTheCoolDownRunningAndTheMeleeCostArmedAgain)
{
    SPowersFixture f;
    PowersArmMelee(f);
    f.record.m_specialPowers[2].m_cooldown = 300;
    Application::GetInstance()->m_frameStep = 50;
    const int key[2] = {CPowerManager::KEY_MELEE, 0};
    f.pc->UsePower(true);
    f.powers->Update(50);
    EXPECT_FALSE(f.powers->IsStartPending());
    EXPECT_EQ(300, f.powers->GetCooldown(2));
    f.powers->OnEvent(7, key);
    EXPECT_FLOAT_EQ(95.0f, f.health->GetHealth());
    // During the cool-down the request is refused; after it the next use pays again.
    f.pc->UsePower(true);
    EXPECT_FALSE(f.powers->IsStartPending());
    f.powers->Update(300);
    f.pc->UsePower(true);
    f.powers->Update(50);
    f.powers->OnEvent(7, key);
    EXPECT_FLOAT_EQ(90.0f, f.health->GetHealth());
    Application::GetInstance()->m_frameStep = 0;
}

TEST(Powers, ThePowerObjectIsPushedOutOfAWall)
{
    // The room's east wall is at x 1000. The object's node at x 950, the hand's node beyond
    // the wall at x 1050: the object moves back by (1050 - 1000) + 10 = 60.
    SModeRoom room;
    CPowerManager& p = *room.pc->GetPowerManager();
    struct SCase { const char* what; float attachX; float expectedX; };
    static const SCase cases[] = {
        {"hand through the wall", 1050.0f, 890.0f},
        {"hand inside the room", 990.0f, 950.0f},
    };
    for (const SCase& c : cases) {
        CGameObject object(77, 2041);
        auto* node = new vantry::scene::CEmptySceneNode(3);
        node->setPosition(vantry::core::vector3df(950.0f, 400.0f, 100.0f));
        object.SetSceneNode(node);
        object.SetPosition(vantry::core::vector3df(950.0f, 400.0f, 100.0f));
        auto* hand = new vantry::scene::CEmptySceneNode(4);
        hand->setPosition(vantry::core::vector3df(c.attachX, 400.0f, 100.0f));
        p.SetPowerObject(&object);
        p.UpdateCollision();
        EXPECT_FLOAT_EQ(950.0f, object.GetPosition().X) << c.what << ": no attach node, no move";
        p.SetAttachNode(hand);
        p.UpdateCollision();
        EXPECT_NEAR(c.expectedX, object.GetPosition().X, 0.01f) << c.what;
        EXPECT_FLOAT_EQ(400.0f, object.GetPosition().Y) << c.what;
        p.SetAttachNode(nullptr);
        p.SetPowerObject(nullptr);
        hand->drop();
    }
}

TEST(Powers, MeleeHitSoundsAndTheNearTest)
{
    SPowersFixture f;
    EXPECT_EQ(nullptr, f.pc->PlayMeleeHitSound()) << "an empty list plays nothing";
    static int a = 0, b = 0;
    f.pc->m_meleeHitSounds = {&a, &b};
    for (int i = 0; i < 8; ++i) {
        const SoundId played = f.pc->PlayMeleeHitSound();
        EXPECT_TRUE(played == &a || played == &b);
    }

    // Height 160 and radius 30 of the owner; the level's player at (0, 0, 0).
    CLevel level;
    f.player.m_bodyRadius = 30.0f;
    f.player.m_bodyHeight = 160.0f;
    EXPECT_FALSE(f.pc->collisionTo(vantry::core::vector3df(0, 0, 0), 0)) << "no player yet";
    level.SetPlayer(&f.player);
    struct SCase { float x, y, z; bool near; };
    static const SCase cases[] = {
        {0, 0, 0, true},
        {60, 0, 0, true},     // twice the radius
        {60.1f, 0, 0, false},
        {36, 48, 0, true},    // 60 away on a slant
        {0, 0, 160, true},    // the height
        {0, 0, -160.5f, false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.near, f.pc->collisionTo(vantry::core::vector3df(c.x, c.y, c.z), 0)) << c.x << " " << c.y << " " << c.z;
    level.SetPlayer(nullptr);
}

TEST(PowersInAMatch, HealthPackWithAndWithoutThePerkIsAnnounced)
{
    struct SCase { bool perk; float value; float before; float after; };
    static const SCase cases[] = {
        {false, 0.0f, 50.0f, 75.0f},
        {true, 40.0f, 50.0f, 85.0f}, // 25 x 1.4
        {true, 40.0f, 90.0f, 100.0f},
    };
    for (const SCase& c : cases) {
        SPowersFixture f;
        SPowersMatch match(true);
        CComponentMPPerks perkRecord;
        perkRecord.m_perkValues[MPPerksComponent::PERK_HEALTH_PACK - 1] = c.value;
        auto* perks = new MPPerksComponent(&f.player);
        f.player.AddComponent(perks);
        perks->SetTemplate(&perkRecord);
        perks->Load(nullptr);
        perks->SetPerk(MPPerksComponent::PERK_HEALTH_PACK, c.perk);
        f.powers->m_ammo[0] = 2;
        f.health->SetHealth(c.before);
        const int key[2] = {CPowerManager::KEY_HEALTH_PACK, 0};
        f.powers->OnEvent(7, key);
        EXPECT_FLOAT_EQ(c.after, f.health->GetHealth()) << c.perk << " " << c.before;
        EXPECT_EQ(1, f.powers->m_ammo[0]);
        const auto sent = match.Commands(MP_MESSAGE_HEALTH_PACK);
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(0, sent[0][1]) << "the local player";
    }
}

TEST(PowersInAMatch, SendersCheckRoleAndRangeAndClampTheFrame)
{
    SPowersMatch client(false);
    struct SCase { int frameMs; int strength; };
    static const SCase cases[] = {{50, 50}, {0, 1}, {250, 100}, {-7, 1}};
    for (const SCase& c : cases) {
        ASSERT_TRUE(client.mp.MP_ClientAddMeleeMessage(0, c.frameMs, vantry::core::vector3df(10, 20, 30))) << c.frameMs;
        const auto sent = client.Commands(MP_MESSAGE_MELEE);
        MpMelee m;
        ASSERT_TRUE(MpDecode(sent.back(), MP_MESSAGES_LENGTHS[MP_MESSAGE_MELEE], m));
        EXPECT_EQ(c.strength, m.strength) << c.frameMs;
        EXPECT_EQ(0, m.player);
    }
    EXPECT_FALSE(client.mp.MP_ClientAddMeleeMessage(10, 50, vantry::core::vector3df()));
    EXPECT_FALSE(client.mp.MP_ClientAddMeleeMessage(-1, 50, vantry::core::vector3df()));
    EXPECT_FALSE(client.mp.MP_AddHealthPackMessage(10));
    EXPECT_FALSE(client.mp.MP_AddStartUsePowerAnimMessage(0, 256));
    EXPECT_FALSE(client.mp.MP_AddStartUsePowerAnimMessage(-1, 1));
    ASSERT_TRUE(client.mp.MP_AddStartUsePowerAnimMessage(1, 7));
    const auto anim = client.Commands(MP_MESSAGE_USE_POWER_ANIM);
    ASSERT_EQ(1u, anim.size());
    EXPECT_EQ(1, anim[0][1]);
    EXPECT_EQ(7, anim[0][2]);
    SPowersMatch host(true);
    EXPECT_FALSE(host.mp.MP_ClientAddMeleeMessage(0, 50, vantry::core::vector3df())) << "the host judges its own";
}

TEST(PowersInAMatch, ThrowingAnnouncesTheAnimationAndAClientsMeleeGoesToTheHost)
{
    SPowersFixture f;
    SPowersMatch match(false);
    f.powers->m_ammo[0] = 3;
    f.pc->UsePower(false);
    const auto anim = match.Commands(MP_MESSAGE_USE_POWER_ANIM);
    ASSERT_EQ(1u, anim.size());
    EXPECT_EQ(0, anim[0][1]);
    EXPECT_EQ(1, anim[0][2]) << "the grenade's type";
    PowersArmMelee(f);
    f.powers->SetSpecialPower(2);
    Application::GetInstance()->m_frameStep = 40;
    const int key[2] = {CPowerManager::KEY_MELEE, 0};
    f.powers->OnEvent(7, key);
    EXPECT_EQ(1u, match.Commands(MP_MESSAGE_MELEE).size());
    EXPECT_FLOAT_EQ(100.0f, f.health->GetHealth()) << "no health cost in a match's melee";
    Application::GetInstance()->m_frameStep = 0;
}

// The player's Init in a match makes the loadout's power current: a power of the match's own
// (5, 6 or 7) that the record lists, else the grenade; the mode of one weapon for all starts
// with the first power empty and none chosen. Outside a match the first power is current.
TEST(PowersInAMatch, InitTakesThePowerTheLoadoutBrought)
{
    struct SLoadoutCase { bool match; int gameMode; int itemPower; int current; int loadout; int firstAmmo; };
    static const SLoadoutCase Cases[] = {
        {true, 0, 6, 3, 6, 3},   // the health pack, fourth in the list
        {true, 0, 5, 2, 5, 3},   // the flash grenade
        {true, 0, 7, 0, 7, 3},   // a power the record does not list: the first stays current
        {true, 0, 2, 1, 2, 3},   // the mine is not the loadout's: the grenade, second in the list
        {true, 0, 0, 1, 0, 3},   // no item power: the grenade
        {true, 4, 6, 0, 0, 0},   // one weapon for all
        {false, 0, 6, 0, 0, 0},  // a mission
    };
    for (const SLoadoutCase& c : Cases) {
        std::unique_ptr<SPowersMatch> match;
        if (c.match) {
            match.reset(new SPowersMatch(false));
            match->mp.SetItemPowerType(2511, c.itemPower);
            match->mp.SetLoadoutItem(2511);  // as the loadout screen commits it
            match->mp.m_gameDetails.gameMode = c.gameMode;
            match->mp.MP_UpdateGameDetails();
        }
        SPowersFixture f;
        // The match's table: mine, grenade, flash grenade, health pack.
        CContainerPowers flash, health;
        flash.m_type = 5;
        health.m_type = 6;
        std::swap(f.record.m_normalPowers[0], f.record.m_normalPowers[1]);
        f.record.m_normalPowers.push_back(flash);
        f.record.m_normalPowers.push_back(health);
        f.record.m_normalSlots = 4;
        f.powers->Init();
        SCOPED_TRACE(std::to_string(c.itemPower) + (c.match ? " in a match of mode " + std::to_string(c.gameMode) : " outside a match"));
        EXPECT_EQ(c.current, f.powers->GetCurrentNormalPowerIndex());
        EXPECT_EQ(c.loadout, f.powers->GetLoadoutPower());
        EXPECT_EQ(c.firstAmmo, f.powers->GetNormalPowerCrtAmmo(0));
    }
}

// A frozen player only looks round: the HUD's power buttons and the special-power selector ask
// the manager first, which refuses both kinds of power until the player is freed.
TEST(PowersInAMatch, AFrozenPlayerUsesNoPower)
{
    SPowersFixture f;
    SPowersMatch match(false);
    PowersArmMelee(f);
    f.powers->m_ammo[0] = 3;
    match.mp.ApplyFreeze(0, 1, true);
    for (bool special : {true, false}) {
        EXPECT_FALSE(f.powers->CanUsePower(special)) << special;
        f.pc->UsePower(special);
        EXPECT_FALSE(f.powers->IsStartPending()) << special;
    }
    EXPECT_TRUE(match.Commands(MP_MESSAGE_USE_POWER_ANIM).empty());
    match.mp.ApplyFreeze(0, 1, false);
    f.pc->UsePower(true);
    EXPECT_TRUE(f.powers->IsStartPending()) << "freed, the strike starts";
}

TEST(PickUpsInAMatch, ConsumptionsOfTheLocalAndAnotherPlayer)
{
    struct SCase
    {
        const char* what;
        bool host;
        int player;     // consumer
        int weapon, power;
        bool ammoOnly, stay;
        int grenades;   // before
        int onSlot;     // slot of weapon 10 before (-1 none)
        bool available; // weapon 10 before
        int reserve;    // weapon 10 before
        bool goesAway;
        int notice;
        int grenadesAfter;
        int reserveAfter;
        int consumeMessages;
    };
    static const SCase cases[] = {
        {"power only: the room there was", false, 0, -1, 1, false, false, 1, -1, false, 0, true, 4, 5, 0, 0},
        {"power only, host announces", true, 0, -1, 1, false, false, 1, -1, false, 0, true, 4, 5, 0, 1},
        {"power the player has no slot for", true, 0, -1, 9, false, false, 1, -1, false, 0, false, -1, 1, 0, 0},
        {"new weapon lands on slot 0", false, 0, 10, -1, false, false, 0, -1, false, 0, true, 10, 0, 10, 0},
        {"weapon not yet available: the record's maximum plus a clip", false, 0, 10, -1, false, false, 0, 1, false, 5, true, 48, 0, 40, 0},
        {"full weapon: taken all the same", false, 0, 10, -1, false, false, 0, 1, true, 50, true, -1, 0, 50, 0},
        {"weapons stay: the placed weapon stays", true, 0, 10, -1, false, true, 0, 1, false, 0, false, -1, 0, 0, 1},
        {"another player: goes away, nothing local", true, 1, 10, 1, false, false, 1, -1, false, 0, true, -1, 1, 0, 1},
        {"another player, nothing named", true, 1, -1, -1, false, false, 1, -1, false, 0, false, -1, 1, 0, 0},
    };
    for (const SCase& c : cases) {
        SPickUpFixture f;
        SPowersMatch match(c.host);
        match.mp.m_gameDetails.weaponsStay = c.stay;
        f.record.m_weapon = c.weapon;
        f.record.m_power = c.power;
        f.record.m_ammoOnly = c.ammoOnly;
        f.record.m_regenerateTime = 5;
        f.powers.powers->m_ammo[0] = c.grenades;
        if (c.onSlot >= 0) {
            f.weapons.slots[c.onSlot] = 10;
            if (c.available)
                f.weapons.available[10] = true;
            f.weapons.reserve[10] = c.reserve;
        }
        f.pickUp->ConsumePowerUpMp(&f.powers.player, c.player);
        EXPECT_EQ(c.goesAway, !f.object.IsEnabled()) << c.what;
        EXPECT_EQ(c.notice, f.pickUp->m_lastNotice) << c.what;
        EXPECT_EQ(c.grenadesAfter, f.powers.powers->GetNormalPowerCrtAmmo(0)) << c.what;
        EXPECT_EQ(c.reserveAfter, f.weapons.GetReserve(10)) << c.what;
        EXPECT_EQ(std::size_t(c.consumeMessages), match.Commands(MP_MESSAGE_CONSUME_POWERUP).size()) << c.what;
        if (c.weapon == 10 && c.onSlot < 0 && c.player == 0) {
            EXPECT_EQ(0, f.weapons.GetWeaponSlot(10)) << c.what;
        }
        // The host lists a placed pick-up that went away for its regeneration.
        const bool listed = !f.level.m_powerUpsToRespawn.empty();
        EXPECT_EQ(c.host && c.goesAway, listed) << c.what;
    }
}

TEST(PickUpsInAMatch, ATakenPickUpIsAppliedByTheMatchConsumptionOnHostAndClient)
{
    struct SCase
    {
        const char* what;
        bool host;
        int weapon, power;
        bool stay;
        bool goesAway;
        int grenadesAfter;  // 1 before
        int consumeMessages;
    };
    static const SCase cases[] = {
        {"host, a grenade pick-up", true, -1, 1, false, true, 5, 1},
        {"client told by the host", false, -1, 1, false, true, 5, 0},
        {"host, weapons stay: the placed weapon stays", true, 10, -1, true, false, 1, 1},
        {"client, weapons stay: the placed weapon stays", false, 10, -1, true, false, 1, 0},
    };
    for (const SCase& c : cases) {
        SPickUpFixture f;
        SPowersMatch match(c.host);
        match.mp.m_gameDetails.weaponsStay = c.stay;
        match.mp.GetPlayer(0)->SetObject(&f.powers.player);
        f.record.m_weapon = c.weapon;
        f.record.m_power = c.power;
        f.powers.powers->m_ammo[0] = 1;
        f.weapons.slots[1] = 10;
        f.weapons.available[10] = true;
        match.mp.ApplyPickUpTaken(0, &f.object);
        EXPECT_EQ(c.goesAway, !f.object.IsEnabled()) << c.what;
        EXPECT_EQ(c.grenadesAfter, f.powers.powers->GetNormalPowerCrtAmmo(0)) << c.what;
        EXPECT_EQ(std::size_t(c.consumeMessages), match.Commands(MP_MESSAGE_CONSUME_POWERUP).size()) << c.what;
        // A player the match holds no object for takes nothing.
        f.object.Enable(true);
        match.mp.GetPlayer(0)->SetObject(nullptr);
        match.mp.ApplyPickUpTaken(0, &f.object);
        EXPECT_TRUE(f.object.IsEnabled()) << c.what;
        EXPECT_EQ(std::size_t(c.consumeMessages), match.Commands(MP_MESSAGE_CONSUME_POWERUP).size()) << c.what;
    }
}

TEST(Powers, TheHitThatCrossesTheLowHealthMarkStartsTheSlowPowerWithItsUpgrade)
{
    // Modifier 8 at 0.5 (the upgrade owned) puts the mark at 30 % of the health; without the
    // upgrade there is no mark. Only the hit that takes the health across it counts.
    struct SCase { bool upgraded; float before; float hit; bool slows; };
    static const SCase cases[] = {
        {true, 50.0f, 20.0f, true},   // 50 -> 30: exactly on the mark
        {true, 50.0f, 25.0f, true},   // 50 -> 25
        {true, 50.0f, 10.0f, false},  // 50 -> 40: above it
        {true, 25.0f, 5.0f, false},   // already below it
        {false, 50.0f, 25.0f, false},
    };
    for (const SCase& c : cases) {
        SPowersFixture f;
        CComponentUpgradesManager table;
        CContainerUpgrade slowHit;
        slowHit.m_type = 8;
        slowHit.m_levels.resize(1);
        slowHit.m_levels[0].m_modifier = -50;
        slowHit.m_levels[0].m_cost = 10;
        table.m_upgrades = {slowHit};
        CUpgradesManager upgrades;
        upgrades.SetTable(&table);
        upgrades.m_points = 100;
        if (c.upgraded) {
            ASSERT_TRUE(upgrades.BuyUpgrade(0));
        }
        f.pc->Init();  // the player hears its health's hurt events
        Application* app = Application::GetInstance();
        app->m_bulletTimeLeft = 0;
        f.health->SetHealth(c.before);
        CDamage hit;
        hit.m_type = DAMAGE_SHOT;
        hit.m_amount = c.hit;
        f.player.ReceiveDamage(hit, false);
        EXPECT_EQ(c.slows, app->m_bulletTimeLeft > 0) << c.upgraded << " " << c.before << " " << c.hit;
        app->m_bulletTimeLeft = 0;
        app->m_bulletTimeFactor = 1.0f;
    }
}
