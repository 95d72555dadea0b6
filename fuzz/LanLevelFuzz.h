// The small running level the LAN handling target plays its match messages over, and the ids
// its seeds name: the four-room sample of the level writer with a grenade trap and a pick-up
// placed in room 1, over a game-objects library of our writer that holds a weapon, the pool list
// and the pooled templates (its shot, a grenade, the weapon's pick-up). So a remote shot, a
// grenade, a dropped weapon's pick-up, a flash-bang and a trap reach real level objects.
#pragma once

#include "game/level/CLevel.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/ProgressionRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/weapons/CombatMatch.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/levelfile/lib/LevelWriter.h"

#include <memory>
#include <vector>

namespace lanlevel {

const int WEAPON = 2001;         // shots fly as SHOT, it drops as PICK_UP
const int SHOT = 5001;           // a slow homing projectile
const int GRENADE = 6001;
const int PICK_UP = 7001;
const int TRAP_TEMPLATE = 800;   // a grenade trap placed as TRAP
const int TRAP = 900;
const int PLACED_PICK_UP = 901;  // a pick-up of PICK_UP placed in room 1
const int POOLS = 2026;          // CLevel::POOLS_OBJECT

inline std::shared_ptr<IComponentBase> Record(int type) { return golfile::MakeRecord(type); }

inline const std::vector<unsigned char>& Library()
{
    static const std::vector<unsigned char> bytes = [] {
        auto weapon = std::static_pointer_cast<CComponentWeapon>(Record(58));
        weapon->m_maxRange = 200;
        weapon->m_powerUpId = PICK_UP;
        weapon->m_fireModes.resize(1);
        weapon->m_fireModes[0].m_projectileId = SHOT;
        auto shot = std::static_pointer_cast<CComponentProjectile>(Record(30));
        shot->m_speed = 40;
        shot->m_damage = 10.0f;
        shot->m_homingRate = 2.0f;
        auto pickUp = std::static_pointer_cast<CComponentPowerUp>(Record(61));
        pickUp->m_weapon = WEAPON;
        pickUp->m_power = -1;
        pickUp->m_ammo = 20;
        pickUp->m_radius = 2;
        auto pools = std::static_pointer_cast<CComponentLevelPool>(Record(72));
        for (int templateId : {SHOT, GRENADE, PICK_UP}) {
            CContainerPoolEntry entry;
            entry.m_templateId = templateId;
            entry.m_altTemplateId = -1;
            entry.m_size = 2;
            pools->m_pools.push_back(entry);
        }
        return golfile::WriteLibrary({{WEAPON, "gun", {}, {{58, true, weapon}}},
                                      {SHOT, "shot", {}, {{30, true, shot}}},
                                      {GRENADE, "grenade", {}, {{28, true, Record(28)}}},
                                      {PICK_UP, "gun pick-up", {}, {{0, false, nullptr}, {61, true, pickUp}}},
                                      {TRAP_TEMPLATE, "trap", {}, {{0, false, nullptr}, {97, true, Record(97)}}},
                                      {POOLS, "pools", {}, {{72, true, pools}}}});
    }();
    return bytes;
}

inline const std::vector<unsigned char>& LevelFile()
{
    static const std::vector<unsigned char> bytes = [] {
        levelfile::SLevel level = levelfile::FourRooms();
        levelfile::SZone& room = level.AddZone(5);
        room.zone.m_base.m_position[0] = 90.0f;
        CComponentBase trap;
        trap.m_id = TRAP;
        trap.m_position[0] = 85.0f;
        trap.m_scale[0] = trap.m_scale[1] = trap.m_scale[2] = 1.0f;
        room.block.push_back(levelfile::Object(TRAP_TEMPLATE, {{0, &trap}}));
        CComponentBase pickUp = trap;
        pickUp.m_id = PLACED_PICK_UP;
        pickUp.m_position[0] = 95.0f;
        room.block.push_back(levelfile::Object(PICK_UP, {{0, &pickUp}}));
        return levelfile::WriteLevel(level);
    }();
    return bytes;
}

// The level loaded and initialised as it runs, its pools filled; the weapons' records come
// from its library while it lives.
struct SRunningLevel
{
    SRunningLevel()
    {
        const std::vector<unsigned char>& library = Library();
        level.reset(new CLevel());
        level->SetObjectManager(
            std::make_unique<CGameObjectManager>(library.data(), static_cast<unsigned int>(library.size()), nullptr));
        CGameObjectManager* objects = level->GetObjectManager();
        level->Create(dynamic_cast<const CComponentLevelPool*>(objects->GetComponentTemplateFromObject(POOLS, 72)),
                      objects);
        for (int templateId : {SHOT, GRENADE, PICK_UP})
            level->RequestElementById(templateId);
        const std::vector<unsigned char>& file = LevelFile();
        level->LoadRawLvlFromMemory(file.data(), static_cast<unsigned int>(file.size()), "match.lvc");
        while (level->LoadStep()) {
        }
        for (int step = 0; !level->PreInit(step); ++step) {
        }
        level->InitPools(0, level->GetPoolsCount());
        level->Init();
        SetCombatObjectManager(objects);
    }
    ~SRunningLevel() { SetCombatObjectManager(nullptr); }
    std::unique_ptr<CLevel> level;
};

} // namespace lanlevel
