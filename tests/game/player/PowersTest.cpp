// The power manager's slots, ammunition, specials, slow power and save block, and the pick-ups
// (power part and weapon part through a recording weapon table).
#include "engine/scene/CEmptySceneNode.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CMemoryStream.h"
#include "game/app/SaveFile.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/level/CGmObjPool.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/CZone.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/ComponentRecords.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/objects/ProgressionRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/CPowerManager.h"
#include "game/player/CPowerUpComponent.h"
#include "game/player/CUpgradeObjectComponent.h"
#include "game/player/CUpgradesManager.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CProjectileComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "tests/game/player/ModeRoomSupport.h"
#include "tests/game/player/ScopedSettings.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/sampledata/lib/MissionObjects.h"
#include "tools/sampledata/lib/SamplePowerObject.h"
#include "tools/sampledata/lib/SamplePowers.h"
#include "tools/upgradesfile/lib/UpgradesFileWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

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
        perkRecord.m_perkValues[MPPerksComponent::PERK_HEALTH_PACK_VALUE - 1] = c.value;
        perkRecord.m_perkValues[15 - 1] = 5.0f;  // perk 14's parameter, not the health pack's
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
    client.mp.GetPlayer(0)->m_ownHistory.push_back({10, 20, 30, 100});  // a blow waits for a sample sent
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
    match.mp.GetPlayer(0)->m_ownHistory.push_back({0, 0, 0, 100});  // a blow waits for a sample sent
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

// The host judges its own player's blow at once, as it judges a client's: 50 thousandths of a
// point per ms of the frame, 2 points in a frame of 40 ms, to a player just ahead; no message
// asks anyone to judge it.
TEST(PowersInAMatch, TheHostsOwnMeleeBlowIsJudgedAtOnceByItsFrame)
{
    SPowersFixture f;
    SPowersMatch match(true);
    MpManager::Singleton = &match.mp;
    match.mp.GetPlayer(0)->m_facing = vantry::core::vector3df(0.0f, 1.0f, 0.0f);
    MpPlayer& target = *match.mp.GetPlayer(1);
    target.m_objectPosition = vantry::core::vector3df(0.0f, 100.0f, 0.0f);
    target.m_maxHealth = 100.0f;
    target.m_health = 100.0f;
    PowersArmMelee(f);
    f.powers->SetSpecialPower(2);
    Application::GetInstance()->m_frameStep = 40;
    const int key[2] = {CPowerManager::KEY_MELEE, 0};
    f.powers->OnEvent(7, key);
    Application::GetInstance()->m_frameStep = 0;
    EXPECT_TRUE(match.Commands(MP_MESSAGE_MELEE).empty());
    EXPECT_NEAR(98.0f, target.m_health, 0.001f);
    ASSERT_EQ(1u, match.Commands(MP_MESSAGE_DAMAGE).size()) << "the victim's device hears of the blow";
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

// The first-person power object: made from the level's library, a use that waits until the
// weapon is put away, the power's state played on the object, the throw, the melee blows and
// the end of the use driven by the state's game events, the special's held object from its
// pool and back, and the object kept across Init calls.
namespace {

const int kArmsThrown = 720, kArmsHeld = 721, kArmsGun = 301, kArmsGrenade = 722, kArmsDart = 723;
// The grenade's throw speed (units per second).
const int kArmsGrenadeSpeed = 800;
// The arms' states: idle (type 2), the throw (the key 0 at 150 ms of a 300 ms clip) and the
// blows (key 12 at 100, 200 and 300 ms of a 400 ms clip), each back to idle.
const int kArmsThrowState = 1, kArmsMeleeState = 2;

// With `sample`, the sample set's arms stand in for the ones above.
std::vector<unsigned char> ArmsLibrary(bool sample)
{
    auto base = std::make_shared<CComponentBase>();
    base->m_id = -1;
    base->m_scale[0] = base->m_scale[1] = base->m_scale[2] = 1.0f;
    base->m_visible = true;
    auto animated = std::make_shared<CComponentAnimated>();
    auto states = std::make_shared<CComponentStateSet>();
    using sampledata::PowerArmsState;
    states->m_states = {PowerArmsState("Idle", 2, "idle", true, 0, {}), PowerArmsState("Throw", 40, "throw", false, 0, {150}),
                        PowerArmsState("Melee", 41, "melee", false, 12, {100, 200, 300})};
    auto gun = std::make_shared<CComponentWeapon>();
    gun->m_name = "gun";
    gun->m_usesSlot = true;
    gun->m_clipSize = 3;
    gun->m_maxAmmo = 30;
    auto grenade = std::make_shared<CComponentGrenade>();
    grenade->m_fuseTime = 2000;
    grenade->m_throwSpeed = kArmsGrenadeSpeed;
    gun->m_fireModes.resize(1);
    auto dart = std::make_shared<CComponentProjectile>();
    dart->m_speed = 1000;
    auto table = std::make_shared<CComponentWeaponManager>();
    table->m_slotCount = 1;
    table->m_weapons = {{kArmsGun, true, true}};
    std::vector<golfile::STemplate> templates = {
        {CPowerManager::POWER_OBJECT_TEMPLATE, "arms", {}, {{0, true, base}, {8, true, animated}, {12, true, states}}},
        {kArmsThrown, "stone", {}, {{0, true, base}}},
        {kArmsHeld, "blade", {}, {{0, true, base}}},
        {kArmsGrenade, "grenade", {}, {{0, true, base}, {28, true, grenade}}},
        {kArmsDart, "dart", {}, {{0, true, base}, {30, true, dart}}},
        {kArmsGun, "gun", {}, {{58, true, gun}}},
        {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, table}}},
    };
    if (sample)
        templates[0] = sampledata::SamplePowerObjectTemplates()[0];
    return golfile::WriteLibrary(templates);
}

// The grenade (5 at most) thrown from the hand; melee (reach 200, 100 hit points a second,
// cost 5, cool-down 1000 ms) holding a blade from its pool.
CComponentPowerManager ArmsPowers()
{
    CComponentPowerManager r;
    r.m_normalSlots = 1;
    r.m_specialSlots = 1;
    CContainerPowers grenade;
    grenade.m_type = CPowerManager::POWER_GRENADE;
    grenade.m_useState = kArmsThrowState;
    grenade.m_maxAmmo = 5;
    grenade.m_thrownObjectId = kArmsThrown;
    grenade.m_holdNode = "hand";
    grenade.m_weaponId = -1;
    r.m_normalPowers = {grenade};
    CContainerPowers_ melee;
    melee.m_type = CPowerManager::POWER_MELEE;
    melee.m_useState = kArmsMeleeState;
    melee.m_effectValue = 200;
    melee.m_effectFactor = 100.0f;
    melee.m_thrownObjectId = -1;
    melee.m_holdNode = "hand";
    melee.m_weaponId = kArmsHeld;
    melee.m_availableAtStart = true;
    melee.m_selectedAtStart = true;
    melee.m_healthCost = 5;
    melee.m_cooldown = 1000;
    r.m_specialPowers = {melee};
    return r;
}

// A level whose library holds the arms, a player holding its gun, and a victim of 100 hit
// points 150 units ahead in the player's zone. Frames of 50 ms.
struct SArmsRoom
{
    // With `grenade`, the grenade power throws a real grenade instead of a stone; with
    // `paralyze`, the special is the paralyze power, which throws a dart.
    explicit SArmsRoom(bool sample = false, bool grenade = false, bool paralyze = false)
        : player(1, 15), victim(2, 900)
    {
        Application::GetInstance()->m_frameStep = 50;
        bytes = ArmsLibrary(sample);
        auto manager = std::make_unique<CGameObjectManager>(false);
        manager->LoadImage(bytes.data(), static_cast<unsigned>(bytes.size()), nullptr);
        objects = manager.get();
        level.SetObjectManager(std::move(manager));
        poolRecord.m_pools = {{kArmsThrown, -1, 2, 0}, {kArmsHeld, -1, 1, 0}, {kArmsGrenade, -1, 1, 0}};
        if (grenade)
            record.m_normalPowers[0].m_thrownObjectId = kArmsGrenade;
        if (paralyze) {
            CContainerPowers_& special = record.m_specialPowers[0];
            special.m_type = CPowerManager::POWER_PARALYZE;
            special.m_useState = kArmsThrowState;
            special.m_thrownObjectId = kArmsDart;
            poolRecord.m_pools.push_back({kArmsDart, -1, 1, 0});
        }
        level.Create(&poolRecord, objects);
        level.SetPlayer(&player);
        health = new CHealthComponent(&player);
        player.AddComponent(health);
        health->SetMaxHealth(100.0f);
        health->SetHealth(100.0f);
        player.AddComponent(new CPlayerBaseComponent(&player));
        pc = new PlayerComponent(&player);
        player.AddComponent(pc);
        player.SetZone(&zone);
        powers = pc->GetPowerManager();
        powers->SetRecord(&record);
        powers->Init();
        // The blade's pool is filled for the level (the arms request only what they throw).
        level.RequestElementById(kArmsHeld);
        level.InitPools(0, level.GetPoolsCount());
        // The held objects have no model: each gets a bare node.
        for (int id : {kArmsHeld, kArmsGrenade, kArmsDart})
            if (CGmObjPool* pool = level.GetPoolForTemplateID(id))
                for (unsigned i = 0; i < pool->Capacity(); ++i)
                    if (pool->Slot(i)->GetSceneNode() == nullptr)
                        pool->Slot(i)->SetSceneNode(new vantry::scene::CEmptySceneNode(-1));
        // The arms have no model either: a node with the hand under it, and the clips.
        arms = powers->GetPowerObject();
        if (arms != nullptr) {
            auto* node = new vantry::scene::CEmptySceneNode(-1);
            hand = new vantry::scene::CEmptySceneNode(-1);
            hand->setName(sampledata::SamplePowerHandNode);
            node->addChild(hand);
            hand->drop();
            arms->SetSceneNode(node);
            std::vector<CAnimationComponent::SClip> clips = {{"idle", 0, 500}, {"throw", 500, 800}, {"melee", 800, 1200}};
            if (sample) {
                clips.clear();
                for (const auto& c : sampledata::SamplePowerArmsModel().clips)
                    clips.push_back({c.name, c.start, c.end});
            }
            if (auto* anim = dynamic_cast<CAnimationComponent*>(arms->GetComponent(CAnimationComponent::TYPE)))
                anim->SetClips(clips);
        }
        weapons = pc->GetWeaponManager();
        weapons->Show();
        auto* victimHealth = new CHealthComponent(&victim);
        victim.AddComponent(victimHealth);
        victimHealth->SetMaxHealth(100.0f);
        victimHealth->SetHealth(100.0f);
        victim.SetPosition(vantry::core::vector3df(0.0f, 150.0f, 0.0f));
        victim.SetZone(&zone);
        victim.Enable(true);
        zone.UpdateAddRemoveLists();  // the victim joins the room as the level's next frame would
        this->victimHealth = victimHealth;
    }
    ~SArmsRoom()
    {
        victim.SetZone(nullptr);
        player.SetZone(nullptr);
        level.SetPlayer(nullptr);
        Application::GetInstance()->m_frameStep = 0;
    }
    // The weapon's put-away state ends by hiding the weapon object.
    void PutWeaponAway() { weapons->SetWeaponVisible(false); }
    int Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            powers->Update(50);
        return n;
    }
    unsigned UsedOf(int templateId) const
    {
        CGmObjPool* pool = level.GetPoolForTemplateID(templateId);
        return pool != nullptr ? pool->Used() : 0;
    }
    int SlotState() const { return powers->GetPowerStates()->GetCurrentStateIdxOnSlot(0); }

    CLevel level;
    std::vector<unsigned char> bytes;
    CGameObjectManager* objects = nullptr;
    CComponentLevelPool poolRecord;
    CComponentPowerManager record = ArmsPowers();
    CZone zone{1};
    CGameObject player;
    CGameObject victim;
    CHealthComponent* health = nullptr;
    CHealthComponent* victimHealth = nullptr;
    PlayerComponent* pc = nullptr;
    CPowerManager* powers = nullptr;
    CWeaponManager* weapons = nullptr;
    CGameObject* arms = nullptr;
    vantry::scene::CEmptySceneNode* hand = nullptr;
};

} // namespace

TEST(PowerObject, IsMadeOnceHiddenAndIdleAndKeptAcrossInit)
{
    SArmsRoom r;
    ASSERT_NE(nullptr, r.arms);
    ASSERT_NE(nullptr, r.powers->GetPowerStates());
    EXPECT_FALSE(r.arms->IsVisible());
    EXPECT_EQ(0, r.SlotState()) << "idle";
    EXPECT_TRUE(r.powers->IsIdle());
    r.powers->Init();
    EXPECT_EQ(r.arms, r.powers->GetPowerObject()) << "the same object";
    EXPECT_FALSE(r.arms->IsVisible());
    // A game event of the object reaches the manager: the throw key with no use begun
    // throws nothing and spends nothing.
    r.powers->m_ammo[0] = 2;
    const CStatesSetComponent::SGameEvent key{CPowerManager::KEY_THROW, 0};
    r.powers->OnEvent(7, &key);
    EXPECT_EQ(2, r.powers->m_ammo[0]);
    EXPECT_EQ(0u, r.UsedOf(kArmsThrown));
}

TEST(PowerObject, AThrowWaitsForTheWeaponThenHappensAtTheAnimationsKey)
{
    SArmsRoom r;
    ASSERT_NE(nullptr, r.arms);
    ASSERT_TRUE(r.weapons->IsWeaponVisible());
    r.powers->m_ammo[0] = 3;
    r.pc->UsePower(false);
    ASSERT_TRUE(r.powers->IsStartPending());
    // While the weapon shows, nothing starts.
    r.Frames(3);
    EXPECT_TRUE(r.powers->IsStartPending());
    EXPECT_FALSE(r.arms->IsVisible());
    EXPECT_EQ(0, r.SlotState());
    EXPECT_FALSE(r.powers->IsIdle()) << "the weapon manager may not change weapons meanwhile";
    r.PutWeaponAway();
    // Frame by frame: the state starts shown with nothing thrown; the key at 150 ms throws one
    // stone; the state ends after 300 ms, and the next frame hides the arms and shows the gun.
    struct SFrame { int ammo; unsigned thrown; bool armsShown; int state; bool gunShown; };
    static const SFrame frames[] = {
        {3, 0, true, kArmsThrowState, false},  // started; the clip at 50 ms
        {3, 0, true, kArmsThrowState, false},  // 100
        {2, 1, true, kArmsThrowState, false},  // 150: the key
        {2, 1, true, kArmsThrowState, false},  // 200
        {2, 1, true, kArmsThrowState, false},  // 250
        {2, 1, true, 0, false},                // 300: played out, back to idle
        {2, 1, false, 0, true},                // the use ends
    };
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        const SFrame& f = frames[i];
        r.Frames(1);
        EXPECT_EQ(f.ammo, r.powers->m_ammo[0]) << "frame " << i;
        EXPECT_EQ(f.thrown, r.UsedOf(kArmsThrown)) << "frame " << i;
        EXPECT_EQ(f.armsShown, r.arms->IsVisible()) << "frame " << i;
        EXPECT_EQ(f.state, r.SlotState()) << "frame " << i;
        EXPECT_EQ(f.gunShown, r.weapons->IsWeaponVisible()) << "frame " << i;
        // Back in idle but still shown, the use is not over: no new use may begin yet.
        EXPECT_EQ(f.gunShown, r.powers->CanUsePower(false)) << "frame " << i;
    }
    EXPECT_TRUE(r.powers->IsIdle());
    // Shown, the arms stand at the player's eye.
    r.player.SetPosition(vantry::core::vector3df(10.0f, 20.0f, 0.0f));
    r.pc->UsePower(false);
    r.PutWeaponAway();
    r.Frames(1);
    ASSERT_TRUE(r.arms->IsVisible());
    EXPECT_EQ(vantry::core::vector3df(10.0f, 20.0f, r.player.GetHeight()), r.arms->GetPosition());
}

TEST(PowerObject, MeleeStrikesOnEveryKeyPaysOnceAndHoldsItsBladeUntilTheEnd)
{
    SArmsRoom r;
    ASSERT_NE(nullptr, r.arms);
    r.pc->UsePower(true);
    r.Frames(2);
    EXPECT_EQ(0, r.powers->GetCooldown(0)) << "no cool-down before the animation starts";
    EXPECT_EQ(0u, r.UsedOf(kArmsHeld));
    r.PutWeaponAway();
    r.Frames(1);  // started; the clip at 50 ms
    EXPECT_EQ(1000, r.powers->GetCooldown(0)) << "the cool-down starts with the animation";
    EXPECT_EQ(1u, r.UsedOf(kArmsHeld));
    EXPECT_EQ(1u, r.hand->getChildren().size()) << "the blade in the hand";
    EXPECT_FLOAT_EQ(100.0f, r.health->GetHealth()) << "the cost waits for the first blow";
    // Blows at 100, 200 and 300 ms: 5 hit points each (100 a second over a 50 ms frame).
    struct SFrame { float victim; float player; unsigned held; };
    static const SFrame frames[] = {
        {95.0f, 95.0f, 1},  // 100: the first blow pays the cost
        {95.0f, 95.0f, 1},  // 150
        {90.0f, 95.0f, 1},  // 200
        {90.0f, 95.0f, 1},  // 250
        {85.0f, 95.0f, 1},  // 300
        {85.0f, 95.0f, 1},  // 350
        {85.0f, 95.0f, 1},  // 400: played out, back to idle
        {85.0f, 95.0f, 0},  // the use ends: the blade goes back to its pool
    };
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        r.Frames(1);
        EXPECT_FLOAT_EQ(frames[i].victim, r.victimHealth->GetHealth()) << "frame " << i;
        EXPECT_FLOAT_EQ(frames[i].player, r.health->GetHealth()) << "frame " << i;
        EXPECT_EQ(frames[i].held, r.UsedOf(kArmsHeld)) << "frame " << i;
    }
    EXPECT_TRUE(r.hand->getChildren().empty());
    EXPECT_FALSE(r.arms->IsVisible());
    EXPECT_TRUE(r.weapons->IsWeaponVisible());
    EXPECT_EQ(nullptr, r.powers->GetHeldObject());
    // The cool-down ran on from the start: 8 frames of 50 ms since.
    EXPECT_EQ(1000 - 8 * 50, r.powers->GetCooldown(0));
    EXPECT_FALSE(r.powers->CanUsePower(true));
}

TEST(PowerObject, TheSampleSetsArmsPlayEachPowerWithinHalfASecond)
{
    // The sample model's hand node carries the name a power record gives.
    const auto model = sampledata::SamplePowerArmsModel();
    ASSERT_EQ(1u, model.nodes.size());
    ASSERT_EQ(1u, model.nodes[0].children.size());
    EXPECT_EQ(std::string(sampledata::SamplePowerHandNode), model.nodes[0].children[0].name);
    EXPECT_EQ(2u, sampledata::SamplePowerObjectTemplates().size());
    EXPECT_EQ(CPowerManager::POWER_OBJECT_TEMPLATE_MP, sampledata::SamplePowerObjectTemplates()[1].id);

    // The grenade, melee and a health pack (a match's normal power on the sample's state 3).
    struct SCase
    {
        const char* what;
        bool special;
        int ammoAfter;        // of the power used (2 before)
        float victimAfter;    // 100 before
        float playerAfter;    // 50 before
        unsigned thrown;
    };
    static const SCase cases[] = {
        {"grenade: one throw", false, 1, 100.0f, 50.0f, 1},
        {"melee: three blows, one cost", true, 2, 85.0f, 45.0f, 0},
        {"health pack: 25 points", false, 1, 100.0f, 75.0f, 0},
    };
    for (const SCase& c : cases) {
        SArmsRoom r(true);
        ASSERT_NE(nullptr, r.arms) << c.what;
        ASSERT_EQ(sampledata::SamplePowerIdleState, r.SlotState()) << c.what;
        const bool healthPack = std::string(c.what).rfind("health", 0) == 0;
        if (healthPack) {
            r.record.m_normalPowers[0].m_useState = sampledata::SamplePowerHealthPackState;
            r.record.m_normalPowers[0].m_thrownObjectId = -1;
        }
        r.powers->m_ammo[0] = 2;
        r.health->SetHealth(50.0f);
        r.PutWeaponAway();
        r.pc->UsePower(c.special);
        int frames = 0;
        r.Frames(1);
        ASSERT_TRUE(r.arms->IsVisible()) << c.what;
        while (r.arms->IsVisible() && frames < 40)
            frames += r.Frames(1);
        EXPECT_LE(frames, 10) << c.what << ": played out and hidden within half a second";
        EXPECT_EQ(c.ammoAfter, r.powers->m_ammo[0]) << c.what;
        EXPECT_FLOAT_EQ(c.victimAfter, r.victimHealth->GetHealth()) << c.what;
        EXPECT_FLOAT_EQ(c.playerAfter, r.health->GetHealth()) << c.what;
        EXPECT_EQ(c.thrown, r.UsedOf(kArmsThrown)) << c.what;
        EXPECT_TRUE(r.powers->IsIdle()) << c.what;
    }
}

TEST(PowerObject, ALevelThatStartsAgainMidUseLeavesNothingHeldOrShown)
{
    SArmsRoom r;
    ASSERT_NE(nullptr, r.arms);
    r.PutWeaponAway();
    r.pc->UsePower(true);
    r.Frames(2);
    ASSERT_TRUE(r.arms->IsVisible());
    ASSERT_EQ(1u, r.UsedOf(kArmsHeld));
    r.powers->Init();
    EXPECT_EQ(r.arms, r.powers->GetPowerObject());
    EXPECT_FALSE(r.arms->IsVisible());
    EXPECT_EQ(0, r.SlotState());
    EXPECT_EQ(0u, r.UsedOf(kArmsHeld)) << "the blade back in its pool";
    EXPECT_TRUE(r.hand->getChildren().empty());
    EXPECT_TRUE(r.powers->IsIdle());
    // The next use starts afresh.
    r.powers->m_ammo[0] = 1;
    r.pc->UsePower(false);
    r.Frames(4);
    EXPECT_EQ(0, r.powers->m_ammo[0]);
    EXPECT_EQ(1u, r.UsedOf(kArmsThrown));
}

TEST(PowerObject, TheThrowKeySendsTheGrenadeItsThrowWithTheViewTheMotionAndTheThrower)
{
    SArmsRoom r(false, true);
    ASSERT_NE(nullptr, r.arms);
    CGmObjPool* pool = r.level.GetPoolForTemplateID(kArmsGrenade);
    ASSERT_NE(nullptr, pool);
    ASSERT_EQ(1u, pool->Capacity()) << "the power asks its pool for the grenade";
    auto* grenade = dynamic_cast<CGrenadeComponent*>(pool->Slot(0)->GetComponent(CGrenadeComponent::TYPE));
    ASSERT_NE(nullptr, grenade);
    // The player walks ahead at 1.5 units a second: a fraction that the throw must carry whole
    // (the throw speed grows by the motion along the view).
    r.pc->m_controlVelocity = vantry::core::vector3df(0.0f, 1.5f, 0.0f);
    r.powers->m_ammo[0] = 2;
    r.pc->UsePower(false);
    r.PutWeaponAway();
    r.Frames(3);  // the key at 150 ms
    ASSERT_EQ(1u, r.UsedOf(kArmsGrenade));
    EXPECT_EQ(1, r.powers->m_ammo[0]);
    EXPECT_EQ(CGrenadeComponent::STATE_FLYING, grenade->GetState());
    EXPECT_EQ(&r.player, grenade->GetThrower());
    EXPECT_EQ(vantry::core::vector3df(0.0f, 1.0f, 0.0f), grenade->GetVelocity()) << "along the player's view";
    const float speed = (static_cast<float>(kArmsGrenadeSpeed) * 1.5f + static_cast<float>(kArmsGrenadeSpeed)) * 0.001f;
    EXPECT_FLOAT_EQ(speed, grenade->GetSpeed());
    EXPECT_EQ(0, grenade->GetFuseTimer());
}

TEST(PowerObject, TheParalyzePowersThrowLaunchesItsDartWithParalysisFromThePlayer)
{
    SArmsRoom r(false, false, true);
    ASSERT_NE(nullptr, r.arms);
    CGmObjPool* pool = r.level.GetPoolForTemplateID(kArmsDart);
    ASSERT_NE(nullptr, pool);
    auto* dart = dynamic_cast<CProjectileComponent*>(pool->Slot(0)->GetComponent(CProjectileComponent::TYPE));
    ASSERT_NE(nullptr, dart);
    r.pc->UsePower(true);
    r.PutWeaponAway();
    r.Frames(3);  // the key at 150 ms
    ASSERT_EQ(1u, r.UsedOf(kArmsDart));
    EXPECT_TRUE(dart->IsInFlight());
    EXPECT_EQ(DAMAGE_PARALYSIS, dart->GetDamageType());
    EXPECT_EQ(&r.player, dart->GetAttacker());
    const vantry::core::vector3df along = dart->GetDirection();
    EXPECT_NEAR(1.0f, along.Y, 1e-4f) << "along the player's view";
    EXPECT_NEAR(0.0f, along.X, 1e-4f);
    // It flies: towards the victim 150 units ahead.
    const float before = dart->GetPosition().Y;
    r.level.GetPoolForTemplateID(kArmsDart)->Slot(0)->Update(50);
    EXPECT_GT(dart->GetPosition().Y, before);
}

// The sample set's own power record with its arms: the melee strike's one use takes a mission
// drone's whole health from within its reach (and nothing beyond it), for its cost once.
TEST(PowerObject, TheSampleStrikeTakesADronesHealthWithinItsReachForItsCostOnce)
{
    const auto sample = std::dynamic_pointer_cast<CComponentPowerManager>(
        sampledata::SamplePowerTemplates()[0].components[0].record);
    ASSERT_NE(nullptr, sample);
    ASSERT_EQ(2u, sample->m_normalPowers.size());
    EXPECT_EQ(sampledata::SampleGrenadeTemplate, sample->m_normalPowers[0].m_thrownObjectId);
    EXPECT_EQ(sampledata::SampleMineTemplate, sample->m_normalPowers[1].m_thrownObjectId);
    struct SReachCase { float distance; float victimAfter; };
    static const SReachCase cases[] = {
        {1.0f, 0.0f},
        {static_cast<float>(sampledata::SampleMeleeReach), 0.0f},  // the reach is inclusive
        {static_cast<float>(sampledata::SampleMeleeReach) + 0.1f, sampledata::MissionDroneHealth},
    };
    for (const SReachCase& c : cases) {
        SArmsRoom r(true);
        ASSERT_NE(nullptr, r.arms);
        r.powers->SetRecord(sample.get());
        r.powers->Init();
        ASSERT_TRUE(r.powers->CanUseSpecialPower(0)) << "available from the start";
        r.victimHealth->SetHealth(sampledata::MissionDroneHealth);
        r.victim.SetPosition(vantry::core::vector3df(0.0f, c.distance, 0.0f));
        r.PutWeaponAway();
        r.pc->UsePower(true);
        for (int i = 0; i < 20 && (r.powers->IsStartPending() || !r.powers->IsIdle()); ++i)
            r.Frames(1);
        EXPECT_TRUE(r.powers->IsIdle()) << c.distance;
        EXPECT_FLOAT_EQ(c.victimAfter, r.victimHealth->GetHealth()) << c.distance;
        EXPECT_FLOAT_EQ(100.0f - static_cast<float>(sampledata::SampleMeleeHealthCost), r.health->GetHealth())
            << c.distance;
        EXPECT_GT(r.powers->GetCooldown(0), 0) << c.distance << ": the cool-down runs on";
        EXPECT_FALSE(r.powers->CanUsePower(true)) << c.distance;
    }
}

// The upgrades manager and upgrade objects: prices, modifiers and purchases over a small table,
// the checkpoint stream, and "upgrades.dat" (a file typed byte by byte from its layout, files of
// our writer, other versions, truncated and lying files).
namespace {

CContainerUpgrade MakeUpgrade(int type, std::initializer_list<std::pair<int, int>> valueCost)
{
    CContainerUpgrade u;
    u.m_type = type;
    int frame = 10;
    for (const auto& vc : valueCost) {
        CContainerLevel__ l;
        l.m_modifier = vc.first;
        l.m_cost = vc.second;
        l.m_name = "l02";
        l.m_frame = frame++;
        l.m_description = "d" + std::to_string(type);
        u.m_levels.push_back(l);
    }
    return u;
}

// Types 0 (two levels, 50 % and 100 %), 8 (one level, -20 %), 10 (one level costing 0) and a type
// whose low byte is 4 (0x104).
struct SUpgradesFixture
{
    SUpgradesFixture()
    {
        table.m_upgrades = {MakeUpgrade(0, {{50, 100}, {100, 400}}), MakeUpgrade(8, {{-20, 300}}),
                            MakeUpgrade(10, {{25, 0}}), MakeUpgrade(0x104, {{30, 70}})};
        difficulty.m_upgradeCostFactor = {1.0f, 1.5f, 2.0f};
        difficulty.m_upgradeModifierFactor = {2.0f, 1.0f, 0.5f};
        difficulty.m_upgradePointsFactor = {1.0f, 1.5f, 0.5f};
        manager.SetTable(&table);
        manager.SetDifficultyRecord(&difficulty);
        CLevel::m_levelDifficulty = 1;
    }
    ~SUpgradesFixture() { CLevel::m_levelDifficulty = 0; }

    CComponentUpgradesManager table;
    CComponentDifficultyLevels difficulty;
    CUpgradesManager manager;
};

std::string UpgradesTempFolder()
{
    char pattern[] = "/tmp/ov_upgrades_XXXXXX";
    const char* made = mkdtemp(pattern);
    return made != nullptr ? std::string(made) + "/" : std::string("./");
}

std::vector<unsigned char> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The save folder of one test, with the level named "l01.lvc" running.
struct SSaveFolder
{
    SSaveFolder() : saved(strSavePath)
    {
        strSavePath = UpgradesTempFolder();
        level.InitLoading("l01.lvc");
    }
    ~SSaveFolder()
    {
        RemoveSaveFile(path());
        rmdir(strSavePath.c_str());
        strSavePath = saved;
    }
    std::string path() const { return strSavePath + "upgrades.dat"; }

    std::string saved;
    CLevel level;
};

} // namespace

TEST(Upgrades, TableQueriesByIndexAndType)
{
    SUpgradesFixture f;
    CUpgradesManager& m = f.manager;
    EXPECT_EQ(4, m.GetUpgradesCount());
    EXPECT_EQ(4, m.GetUpgradeType(3)); // low byte of 0x104
    EXPECT_EQ(255, m.GetUpgradeType(4));
    EXPECT_EQ(255, m.GetUpgradeType(-1));
    EXPECT_EQ(10, m.GetUpgradeFrameIndex(0));
    EXPECT_EQ("d8", m.GetUpgradeDescription(1));
    EXPECT_EQ(1, m.GetUpgradeIdx(8));
    EXPECT_EQ(3, m.GetUpgradeIdx(4));
    EXPECT_EQ(-1, m.GetUpgradeIdx(5));

    CUpgradesManager empty;
    EXPECT_EQ(0, empty.GetUpgradesCount());
    EXPECT_EQ(255, empty.GetUpgradeType(0));
    EXPECT_EQ(1.0f, empty.GetUpgradeModifier(0));
}

TEST(Upgrades, PricesPurchasesAndModifiers)
{
    SUpgradesFixture f;
    CUpgradesManager& m = f.manager;
    // Cost factor 1.5 on difficulty 1: 100 -> 150; 70 -> 105.
    EXPECT_EQ(150, m.GetUpgradeCost(0));
    EXPECT_EQ(105, m.GetUpgradeCost(3));
    EXPECT_EQ(1.0f, m.GetUpgradeModifier(0)); // not owned

    m.m_points = 400;
    EXPECT_FALSE(m.CanUpgrade(2)); // a price of 0 is never sold
    EXPECT_FALSE(m.BuyUpgrade(2));
    ASSERT_TRUE(m.BuyUpgrade(0));
    EXPECT_EQ(250, m.m_points);
    EXPECT_EQ(1, m.GetUpgradeLevelOwned(0));
    EXPECT_FLOAT_EQ(1.5f, m.GetUpgradeModifier(0)); // 1 + 50 x 1.0 / 100

    // Level 2 costs what level 1 cost.
    ASSERT_TRUE(m.BuyUpgrade(0));
    EXPECT_EQ(100, m.m_points);
    EXPECT_EQ(2, m.GetUpgradeLevelOwned(0));
    EXPECT_FLOAT_EQ(2.0f, m.GetUpgradeModifier(0));
    // At its last level it is not sold even with enough points.
    m.m_points = 100000;
    EXPECT_FALSE(m.CanUpgrade(0));
    EXPECT_FALSE(m.BuyUpgrade(0));
    // Not enough points.
    m.m_points = 449;
    EXPECT_FALSE(m.CanUpgrade(1)); // 300 x 1.5 = 450
    m.m_points = 450;
    EXPECT_TRUE(m.BuyUpgrade(1));
    EXPECT_EQ(0, m.m_points);

    // The effect factor of the difficulty scales the value: -20 % x 0.5 on difficulty 2.
    CLevel::m_levelDifficulty = 2;
    EXPECT_FLOAT_EQ(0.9f, m.GetUpgradeModifier(8));
    // A difficulty without a factor entry counts as 1.
    CLevel::m_levelDifficulty = 7;
    EXPECT_FLOAT_EQ(0.8f, m.GetUpgradeModifier(8));
    EXPECT_EQ(100, m.GetUpgradeCost(0));
}

TEST(Upgrades, PointsStayWithinZeroAndTheIntRange)
{
    CUpgradesManager m;
    m.m_points = 300;
    EXPECT_EQ(0, m.GiveUpgradePoints(-500));
    EXPECT_EQ(0, m.GetLevelUpgradePoints());
    EXPECT_EQ(80, m.GiveUpgradePoints(80));
    EXPECT_EQ(80, m.GetLevelUpgradePoints());
}

TEST(Upgrades, ApplyPushesOnlyTheGameSideTypesInTableOrder)
{
    struct SRecorder : IUpgradeReceiver
    {
        void ApplyUpgrade(unsigned char type, float modifier) override { calls.push_back({type, modifier}); }
        std::vector<std::pair<int, float>> calls;
    } recorder;
    SUpgradesFixture f;
    f.manager.SetReceiver(&recorder);
    f.manager.m_points = 1000;
    f.manager.BuyUpgrade(0);
    f.manager.ApplyUpgrades(8); // read by the player, not pushed
    EXPECT_TRUE(recorder.calls.empty());
    f.manager.ApplyUpgrades(255);
    ASSERT_EQ(2u, recorder.calls.size());
    EXPECT_EQ(0, recorder.calls[0].first);
    EXPECT_FLOAT_EQ(1.5f, recorder.calls[0].second);
    EXPECT_EQ(10, recorder.calls[1].first);
    EXPECT_FLOAT_EQ(1.0f, recorder.calls[1].second);
}

// "upgrades.dat" typed from the layout: version 4 and length 40 little-endian, then the stream
// big-endian: total 300, level points 20, third 7; one owned upgrade (type 8, level 1); one
// level record "l01.lvc" with object 1001 flags 5.
static const unsigned char kUpgradesFixture[] = {
    0x04, 0x00,             // version
    0x28, 0x00, 0x00, 0x00, // length 40
    0x00, 0x00, 0x01, 0x2C, // total 300
    0x00, 0x00, 0x00, 0x14, // level points 20
    0x00, 0x00, 0x00, 0x07, // third counter
    0x00, 0x00, 0x00, 0x01, // one owned upgrade
    0x08, 0x01,             // type 8, level 1
    0x00, 0x00, 0x00, 0x01, // one level record
    0x00, 0x07, 'l', '0', '1', '.', 'l', 'v', 'c',
    0x00, 0x00, 0x00, 0x01, // one object
    0x00, 0x00, 0x03, 0xE9, // id 1001
    0x05,                   // flags
};

TEST(UpgradesSave, ReadsTheFileTypedFromTheLayout)
{
    SSaveFolder folder;
    ASSERT_TRUE(upgradesfile::WriteFileBytes(folder.path(), std::vector<unsigned char>(std::begin(kUpgradesFixture),
                                                                                       std::end(kUpgradesFixture))));
    CUpgradesManager m;
    ASSERT_TRUE(m.Load());
    EXPECT_EQ(300, m.m_points);
    EXPECT_EQ(20, m.GetLevelUpgradePoints());
    EXPECT_EQ(7, m.m_thirdCounter);
    ASSERT_EQ(1u, m.GetOwnedUpgrades().size());
    EXPECT_EQ(8, m.GetOwnedUpgrades()[0].type);
    EXPECT_EQ(1, m.GetOwnedUpgrades()[0].level);
    ASSERT_EQ(1u, m.GetLevelRecords().size());
    EXPECT_EQ("l01.lvc", m.GetLevelRecords()[0].levelName);
    ASSERT_EQ(1u, m.GetLevelRecords()[0].ids.size());
    EXPECT_EQ(1001, m.GetLevelRecords()[0].ids[0]);
    EXPECT_EQ(5, m.GetLevelRecords()[0].flags[0]);

    // The writer makes the same bytes from the same values.
    upgradesfile::SUpgradesSave s;
    s.total = 300;
    s.levelPoints = 20;
    s.third = 7;
    s.owned = {{8, 1}};
    s.levels = {{"l01.lvc", {{1001, 5}}}};
    EXPECT_EQ(std::vector<unsigned char>(std::begin(kUpgradesFixture), std::end(kUpgradesFixture)),
              upgradesfile::WriteUpgradesFile(s));
}

TEST(UpgradesSave, RoundTripRestoresPointsLevelsAndObjectFlagsByteForByte)
{
    SSaveFolder folder;
    const std::vector<unsigned char> written = upgradesfile::WriteUpgradesFile(upgradesfile::SampleSave());
    ASSERT_TRUE(upgradesfile::WriteFileBytes(folder.path(), written));
    CUpgradesManager m;
    ASSERT_TRUE(m.Load());
    EXPECT_EQ(1250, m.m_points);
    // The running level "l01.lvc" has no upgrade objects: its record is kept as read.
    ASSERT_TRUE(m.Save());
    EXPECT_EQ(written, ReadAll(folder.path()));

    CUpgradesManager again;
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(m.GetOwnedUpgrades().size(), again.GetOwnedUpgrades().size());
    ASSERT_TRUE(again.Save());
    EXPECT_EQ(written, ReadAll(folder.path()));
}

TEST(UpgradesSave, ObjectsOfTheRunningLevelAreRecordedAndRestored)
{
    SSaveFolder folder;
    CLevel::m_levelDifficulty = 1;
    CGameObject a(1001, 4511), b(1002, 4511);
    auto* ca = new CUpgradeObjectComponent(&a);
    auto* cb = new CUpgradeObjectComponent(&b);
    a.AddComponent(ca);
    b.AddComponent(cb);
    CUpgradesManager m;
    m.AddUpgradeObject(&a);
    m.AddUpgradeObject(&b);
    m.AddUpgradeObject(&a); // listed once
    ASSERT_EQ(2u, m.GetUpgradeObjects().size());
    ca->ResetFlags(5); // collected on difficulty 1
    cb->ResetFlags(7);
    m.m_points = 55;
    ASSERT_TRUE(m.Save());

    upgradesfile::SUpgradesSave expected;
    expected.total = 55;
    expected.levels = {{"l01.lvc", {{1001, 5}, {1002, 7}}}};
    EXPECT_EQ(upgradesfile::WriteUpgradesFile(expected), ReadAll(folder.path()));

    // A fresh start of the level shows both; the save hides the collected one again.
    ca->ResetFlags(7);
    EXPECT_TRUE(a.IsEnabled());
    m.m_points = 0;
    ASSERT_TRUE(m.Load());
    EXPECT_EQ(55, m.m_points);
    EXPECT_EQ(5, ca->GetFlags());
    EXPECT_FALSE(a.IsEnabled());
    EXPECT_TRUE(b.IsEnabled());
    CLevel::m_levelDifficulty = 0;
}

TEST(UpgradesSave, OtherVersionsAndDamagedFilesAreDeletedAndChangeNothing)
{
    struct SCase
    {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    const upgradesfile::SUpgradesSave sample = upgradesfile::SampleSave();
    const std::vector<unsigned char> good = upgradesfile::WriteUpgradesFile(sample);
    std::vector<SCase> cases = {
        {"version 3", upgradesfile::WriteUpgradesFile(sample, 3)},
        {"version 5", upgradesfile::WriteUpgradesFile(sample, 5)},
        {"one byte", {0x04}},
        {"header only, length 0", upgradesfile::WriteUpgradesFile(upgradesfile::SUpgradesSave(), 4, 0)},
        {"length past the file", upgradesfile::WriteUpgradesFile(sample, 4, static_cast<int64_t>(good.size()))},
        {"length 4 GB", upgradesfile::WriteUpgradesFile(sample, 4, 0xFFFFFFFFll)},
        {"truncated in the owned list", std::vector<unsigned char>(good.begin(), good.begin() + 24)},
        {"truncated in a name", std::vector<unsigned char>(good.begin(), good.begin() + 30)},
        {"truncated at the last flag", std::vector<unsigned char>(good.begin(), good.end() - 1)},
    };
    // Counts larger than the bytes that follow.
    upgradesfile::SUpgradesSave huge = sample;
    std::vector<unsigned char> hugeCount = upgradesfile::WriteUpgradesFile(huge);
    hugeCount[6 + 12] = 0x7F; // owned count 0x7F000003
    cases.push_back({"owned count past the data", hugeCount});
    std::vector<unsigned char> negative = good;
    negative[6] = 0x80; // total points negative
    cases.push_back({"negative total", negative});
    // The truncated files keep a consistent header: only the body is short.
    for (SCase& c : cases) {
        if (std::string(c.what).rfind("truncated", 0) == 0) {
            const uint32_t length = static_cast<uint32_t>(c.bytes.size() - 6);
            for (int b = 0; b < 4; ++b)
                c.bytes[2 + b] = static_cast<unsigned char>(length >> (8 * b));
        }
    }

    SSaveFolder folder;
    for (const SCase& c : cases) {
        ASSERT_TRUE(upgradesfile::WriteFileBytes(folder.path(), c.bytes)) << c.what;
        CUpgradesManager m;
        m.m_points = 77;
        EXPECT_FALSE(m.Load()) << c.what;
        EXPECT_EQ(77, m.m_points) << c.what;
        EXPECT_TRUE(m.GetOwnedUpgrades().empty()) << c.what;
        EXPECT_FALSE(ExistsSaveFile(folder.path())) << c.what;
        // The checkpoint stream holds nothing of the bad file.
        EXPECT_TRUE(m.LoadCheckPoint()) << c.what;
        EXPECT_EQ(77, m.m_points) << c.what;
    }
}

TEST(UpgradesSave, MissingFileAndUnwritableFolder)
{
    SSaveFolder folder;
    CUpgradesManager m;
    m.m_points = 12;
    EXPECT_FALSE(m.Load());
    EXPECT_EQ(12, m.m_points);
    m.NewGame(); // no save: the total goes
    EXPECT_EQ(0, m.m_points);

    ASSERT_TRUE(m.Save());
    m.m_points = 12;
    m.NewGame(); // a save exists: the total stays
    EXPECT_EQ(12, m.m_points);

    // A folder that does not exist: false, nothing written.
    const std::string saved = strSavePath;
    strSavePath = "/nonexistent_ov_folder/";
    EXPECT_FALSE(m.Save());
    strSavePath = saved;
}

TEST(UpgradeObjects, FlagsPerDifficultyAndPoints)
{
    struct SCase
    {
        int collectOn;
        unsigned char flagsAfter;
        bool shownOn[3];
    };
    static const SCase cases[] = {
        {0, 6, {false, true, true}},
        {1, 5, {true, false, true}},
        {2, 3, {true, true, false}},
        {5, 7, {true, true, true}}, // a difficulty outside 0-2 clears no bit
    };
    CComponentUpgradeObject record;
    record.m_points = 7;
    record.m_radius = 50;
    CComponentDifficultyLevels difficulty;
    difficulty.m_upgradePointsFactor = {1.0f, 1.5f, 0.5f};
    for (const SCase& c : cases) {
        CLevel level;
        CGameObject player(1, 15);
        level.SetPlayer(&player);
        CUpgradesManager manager;
        manager.SetDifficultyRecord(&difficulty);
        CGameObject object(500, 4511);
        auto* u = new CUpgradeObjectComponent(&object);
        u->SetTemplate(&record);
        u->Load(nullptr);
        object.AddComponent(u);
        CLevel::m_levelDifficulty = c.collectOn;
        u->ReInit();
        object.Enable(true);
        u->Update(50);
        EXPECT_EQ(c.flagsAfter, u->GetFlags()) << c.collectOn;
        for (int d = 0; d < 3; ++d) {
            CLevel::m_levelDifficulty = d;
            u->ResetFlags(u->GetFlags());
            EXPECT_EQ(c.shownOn[d], object.IsEnabled()) << c.collectOn << " on " << d;
        }
        level.SetPlayer(nullptr);
    }
    CLevel::m_levelDifficulty = 0;

    // 7 points with a factor of 1.5 give 10 (truncated).
    CUpgradesManager manager;
    manager.SetDifficultyRecord(&difficulty);
    CGameObject object(501, 4511);
    CUpgradeObjectComponent u(&object);
    u.SetTemplate(&record);
    u.Load(nullptr);
    EXPECT_EQ(10, u.GetUpgradePoints(1));
    EXPECT_EQ(3, u.GetUpgradePoints(2));
}

TEST(UpgradeObjects, CollectingGivesPointsOnceAndOnlyWithinTheRadius)
{
    CComponentUpgradeObject record;
    record.m_points = 40;
    record.m_radius = 50; // + the player's radius 0: strictly below 50 units
    CLevel level;
    CGameObject player(1, 15);
    level.SetPlayer(&player);
    CUpgradesManager manager;
    CGameObject object(600, 4511);
    auto* u = new CUpgradeObjectComponent(&object);
    u->SetTemplate(&record);
    u->Load(nullptr);
    object.AddComponent(u);
    u->Init(); // empty sound name: no sound, collection still works
    object.SetPosition(vantry::core::vector3df(50.0f, 0.0f, 0.0f));
    u->Update(50);
    EXPECT_EQ(0, manager.m_points);
    object.SetPosition(vantry::core::vector3df(49.5f, 0.0f, 0.0f));
    u->Update(50);
    EXPECT_EQ(40, manager.m_points);
    EXPECT_FALSE(object.IsEnabled());
    u->Update(50);
    EXPECT_EQ(40, manager.m_points);
    level.SetPlayer(nullptr);
}

TEST(UpgradeObjects, CollectingOneShowsThePointsOnTheHud)
{
    SModeRoom room;
    room.world.level.Init();  // the HUD
    CLevelInterfaceNormal* hud = room.world.level.GetInterfaces()->Normal();
    ASSERT_EQ(-1, hud->GetPointsTime());
    CComponentUpgradeObject record;
    record.m_points = 40;
    record.m_radius = 50;
    CUpgradesManager manager;
    CGameObject object(600, 4511);
    auto* u = new CUpgradeObjectComponent(&object);
    u->SetTemplate(&record);
    u->Load(nullptr);
    object.AddComponent(u);
    u->Init();
    object.SetPosition(room.player.GetPosition() + vantry::core::vector3df(40.0f, 0.0f, 0.0f));
    u->Update(kModeFrameMs);
    EXPECT_EQ(40, manager.m_points);
    EXPECT_EQ(2000, hud->GetPointsTime());
}
