// The weapon power-up that an enemy's death leaves behind outside a match: a dead enemy whose
// health record drops power-ups draws over the player's owned weapons, weighted by the
// ammunition each one misses; a zone gives at most three, and a player whose weapons are full
// gets none. The enemy dies as the game kills it (its damage reception), the pick-up comes from
// the level's pool.
#include "RangeSupport.h"

#include "game/level/CGmObjPool.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/ILevelPool.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/LevelRecords.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CombatMatch.h"
#include "platform/Rand.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace rangetest;

namespace {

const int kDropGun = 401, kDropBox = 402;

std::vector<unsigned char> DropLibrary()
{
    auto gun = RangeWeapon("drop gun", 5, -1);
    gun->m_maxAmmo = 30;
    gun->m_powerUpProbability = 100;
    gun->m_powerUpId = kDropBox;
    auto manager = std::make_shared<CComponentWeaponManager>();
    manager->m_aimAssistLevels.resize(3);
    manager->m_slotCount = 1;
    manager->m_weapons = {{kDropGun, true, true}};
    return golfile::WriteLibrary({
        {kDropGun, "drop gun", {}, {{58, true, gun}}},
        {kDropBox, "ammo box", {}, {{0, true, nullptr}}},
        {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, manager}}},
    });
}

struct SDropCase
{
    const char* what;
    int reserve;      // the gun's reserve when the enemy dies (max 30)
    int zoneDrops;    // drops the zone already gave
    bool drops;
};

const SDropCase DropCases[] = {
    {"an empty reserve", 0, 0, true},
    {"a reserve short of its maximum", 0, 2, true},
    {"a zone that gave three already", 0, 3, false},
    {"a full reserve", 30, 0, false},
};

} // namespace

TEST(DeathDrops, AnEnemysDeathLeavesAPowerUpOfAWeaponThatMissesAmmunition)
{
    for (const SDropCase& c : DropCases) {
        platform::SRand(7);
        const std::vector<unsigned char> bytes = DropLibrary();
        CGameObjectManager objects(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
        SetCombatObjectManager(&objects);
        CZone zone(5);  // made before the level, whose pooled box may end up in it
        zone.m_powerUpCount = c.zoneDrops;
        CLevel level;
        CComponentLevelPool pools;
        pools.m_pools = {{kDropBox, -1, 1, 0}};
        level.Create(&pools, &objects);
        level.RequestElementById(kDropBox);
        level.InitPools(0, level.GetPoolsCount());
        CGameObject player(1, 15);
        CWeaponManager weapons(&player);
        weapons.Init();
        CWeaponComponent* gun = weapons.GetCurrentWeapon();
        ASSERT_NE(nullptr, gun) << c.what;
        gun->SetTotalAmmo(c.reserve, 0);
        ASSERT_EQ(c.reserve, gun->GetReserveAmmo(0)) << c.what;

        CGameObject enemy(50, 900);
        CComponentHealth record;
        record.m_maxHealth = 10.0f;
        record.m_dropsPowerUp = true;
        auto* health = new CHealthComponent(&enemy);
        health->SetTemplate(&record);
        enemy.AddComponent(health);
        health->Load(nullptr);
        health->Init();
        enemy.SetZone(&zone);
        enemy.SetPosition(vector3df(400, 200, 0));

        CDamage shot;
        shot.m_amount = 25.0f;
        shot.m_type = DAMAGE_SHOT;
        shot.m_attacker = &player;
        enemy.ReceiveDamage(shot, false);
        ASSERT_TRUE(enemy.IsDead()) << c.what;

        CGmObjPool* pool = level.GetPoolForTemplateID(kDropBox);
        ASSERT_NE(nullptr, pool) << c.what;
        EXPECT_EQ(c.drops ? 1u : 0u, pool->Used()) << c.what;
        EXPECT_EQ(c.zoneDrops + (c.drops ? 1 : 0), zone.m_powerUpCount) << c.what;
        if (c.drops && pool->Used() == 1) {
            EXPECT_EQ(vector3df(400, 200, 0), pool->Slot(0)->GetPosition()) << c.what;
            EXPECT_EQ(&zone, pool->Slot(0)->GetZone()) << c.what;
        }
        enemy.SetZone(nullptr);
        SetCombatObjectManager(nullptr);
    }
}
