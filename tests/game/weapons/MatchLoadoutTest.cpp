// The weapons a player has in a match: the local loadout, once a weapon place is chosen,
// decides which record weapons are available and which one is in hand, both when the manager
// is built and at every reset; a one-shot match has only its one weapon; without a choice, and
// outside a match, the record's own flags hold. The reset tells the other devices the weapon.
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/WeaponRecords.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CombatMatch.h"
#include "tools/golfile/lib/GolWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

const int kLoadoutW1 = 121, kLoadoutW2 = 122, kLoadoutW3 = 123;
const int kLoadoutOneShot = CWeaponManager::ONE_SHOT_WEAPON;
const int kLoadoutEquipment = 2506;  // the loadout's default equipment: no weapon of the record

std::shared_ptr<CComponentWeapon> LoadoutWeapon(const char* name)
{
    auto r = std::make_shared<CComponentWeapon>();
    r->m_name = name;
    r->m_usesSlot = true;
    r->m_canBeChanged = true;
    r->m_clipSize = 10;
    r->m_maxAmmo = 50;
    r->m_maxRange = 5000;
    r->m_pelletCount = 1;
    r->m_fireModes.resize(1);
    r->m_fireModes[0].m_projectileId = -1;
    return r;
}

// One record for both the single-player and the match library objects: W1 available and in
// hand, W2 available, W3 and the one-shot weapon not; four slots.
std::vector<unsigned char> LoadoutLibrary()
{
    auto manager = std::make_shared<CComponentWeaponManager>();
    manager->m_aimAssistLevels.resize(3);
    manager->m_slotCount = 4;
    manager->m_weapons = {
        {kLoadoutW1, true, true}, {kLoadoutW2, true, false}, {kLoadoutW3, false, false}, {kLoadoutOneShot, false, false}};
    return golfile::WriteLibrary({
        {kLoadoutW1, "w1", {}, {{58, true, LoadoutWeapon("w1")}}},
        {kLoadoutW2, "w2", {}, {{58, true, LoadoutWeapon("w2")}}},
        {kLoadoutW3, "w3", {}, {{58, true, LoadoutWeapon("w3")}}},
        {kLoadoutOneShot, "one shot", {}, {{58, true, LoadoutWeapon("one shot")}}},
        {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, manager}}},
        {CWeaponManager::RECORD_OBJECT_MP, "mp weapons", {}, {{57, true, manager}}},
    });
}

// A match (or not) whose local player is `player`, with a loadout, recording the weapons the
// manager announces.
struct SLoadoutMatch : ICombatMatch
{
    bool IsMatch() const override { return match; }
    bool IsOneShotMatch() const override { return oneShot; }
    int LocalPlayerId() const override { return 0; }
    int PlayerIdOf(const CGameObject* object) const override { return object != nullptr && object == player ? 0 : -1; }
    SCombatLoadout LocalLoadout() const override { return loadout; }
    void OnChangeWeapon(int weaponId) override { announced.push_back(weaponId); }
    bool match = true;
    bool oneShot = false;
    SCombatLoadout loadout;
    const CGameObject* player = nullptr;
    std::vector<int> announced;
};

SCombatLoadout Loadout(int a, int b, int c, int d, int equipment)
{
    SCombatLoadout l;
    const int ids[] = {a, b, c, d, equipment};
    for (int k = 0; k < SCombatLoadout::PLACES; ++k)
        l.ids[k] = ids[k];
    return l;
}

// The ids the manager holds as available, in table order.
std::vector<int> AvailableIds(const CWeaponManager& manager)
{
    std::vector<int> ids;
    for (int i = 0; i < manager.GetWeaponCount(); ++i)
        if (manager.IsAvailable(i))
            ids.push_back(manager.GetEntry(i).id);
    return ids;
}

struct SLoadoutArsenal
{
    SLoadoutArsenal() : bytes(LoadoutLibrary()), objects(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr)
    {
        SetCombatObjectManager(&objects);
        SetCombatMatch(&match);
        match.player = &player;
    }
    ~SLoadoutArsenal()
    {
        manager.reset();
        SetCombatMatch(nullptr);
        SetCombatObjectManager(nullptr);
    }
    // As the player component does: built, initialised, and reset when the player appears.
    void Build() { manager = std::make_unique<CWeaponManager>(&player); }
    void InitAndReset()
    {
        manager->Init();
        manager->Reset();
    }
    std::vector<unsigned char> bytes;
    CGameObjectManager objects;
    CGameObject player{1};
    SLoadoutMatch match;
    std::unique_ptr<CWeaponManager> manager;
};

struct SLoadoutCase
{
    const char* what;
    bool match;
    bool oneShot;
    SCombatLoadout loadout;
    std::vector<int> available;  // in table order
    int current;
};

std::vector<SLoadoutCase> LoadoutCases()
{
    const int none = -1;
    return {
        {"no weapon place chosen: the record's flags", true, false, Loadout(none, none, none, none, kLoadoutEquipment),
         {kLoadoutW1, kLoadoutW2}, kLoadoutW1},
        {"two places: only they, the first in hand", true, false, Loadout(kLoadoutW3, kLoadoutW2, none, none, none),
         {kLoadoutW2, kLoadoutW3}, kLoadoutW3},
        {"a place in the middle is enough", true, false, Loadout(kLoadoutW2, none, kLoadoutW3, none, kLoadoutEquipment),
         {kLoadoutW2, kLoadoutW3}, kLoadoutW2},
        {"an id the record lacks is passed over", true, false, Loadout(kLoadoutW2, 999, none, none, kLoadoutEquipment),
         {kLoadoutW2}, kLoadoutW2},
        {"the equipment place counts when the record has it", true, false,
         Loadout(kLoadoutW1, none, none, none, kLoadoutW3), {kLoadoutW1, kLoadoutW3}, kLoadoutW1},
        {"a one-shot match keeps only its weapon", true, true, Loadout(kLoadoutW2, kLoadoutW3, none, none, none),
         {kLoadoutOneShot}, kLoadoutOneShot},
        {"outside a match the loadout is not read", false, false, Loadout(kLoadoutW3, none, none, none, none),
         {kLoadoutW1, kLoadoutW2}, kLoadoutW1},
    };
}

} // namespace

TEST(MatchLoadout, TheLoadoutDecidesTheWeaponsAtBuildingAndAtEachReset)
{
    for (const SLoadoutCase& c : LoadoutCases()) {
        SCOPED_TRACE(c.what);
        SLoadoutArsenal a;
        a.match.match = c.match;
        a.match.oneShot = c.oneShot;
        a.match.loadout = c.loadout;
        a.Build();
        EXPECT_EQ(c.available, AvailableIds(*a.manager)) << "built";
        EXPECT_EQ(c.current, a.manager->GetCurrentWeaponType()) << "built";
        a.InitAndReset();
        EXPECT_EQ(c.available, AvailableIds(*a.manager)) << "reset";
        EXPECT_EQ(c.current, a.manager->GetCurrentWeaponType()) << "reset";
        // Only the weapon in hand is a default: ReInit and EquipDefaultWeapon return to it.
        for (int i = 0; i < a.manager->GetWeaponCount(); ++i)
            EXPECT_EQ(a.manager->GetEntry(i).id == c.current, a.manager->GetEntry(i).isDefault) << a.manager->GetEntry(i).id;
        // Each reset in a match tells the other devices the weapon in hand; outside one, nothing.
        const std::vector<int> announced = c.match ? std::vector<int>{c.current, c.current} : std::vector<int>{};
        EXPECT_EQ(announced, a.match.announced);
    }
}

TEST(MatchLoadout, ALoadoutChangedDuringTheMatchHoldsFromTheNextReset)
{
    SLoadoutArsenal a;
    a.match.loadout = Loadout(kLoadoutW2, -1, -1, -1, kLoadoutEquipment);
    a.Build();
    a.InitAndReset();
    ASSERT_EQ(kLoadoutW2, a.manager->GetCurrentWeaponType());
    // The in-game loadout screen chose again; the player reappears.
    a.match.loadout = Loadout(kLoadoutW3, kLoadoutW1, -1, -1, kLoadoutEquipment);
    EXPECT_EQ((std::vector<int>{kLoadoutW2}), AvailableIds(*a.manager));
    a.manager->Reset();
    EXPECT_EQ((std::vector<int>{kLoadoutW1, kLoadoutW3}), AvailableIds(*a.manager));
    EXPECT_EQ(kLoadoutW3, a.manager->GetCurrentWeaponType());
    EXPECT_EQ(kLoadoutW3, a.match.announced.back());
}
