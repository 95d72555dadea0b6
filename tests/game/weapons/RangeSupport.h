// What the firing ranges share: the weapon records (a pistol-like gun of 40 a round and a
// rifle of 60 a round, bullets fast enough to reach a dummy within a frame) and the dummy of
// 100 health with a torso (factor 1) and a head (factor 2), a team-2 target on its own.
#pragma once

#include "game/objects/CGameObject.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/PlayerRecords.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/objects/ProjectileRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "tools/golfile/lib/GolWriter.h"

#include <memory>
#include <vector>

namespace rangetest {

using vantry::core::vector3df;

constexpr int kRangeFrameMs = 50;
const int kRangeGun = 301, kRangeRifle = 302;
const int kRangeBullet = 310, kRangeHeavyBullet = 311;

inline std::shared_ptr<CComponentWeapon> RangeWeapon(const char* name, int clip, int bullet)
{
    auto r = std::make_shared<CComponentWeapon>();
    r->m_name = name;
    r->m_usesSlot = true;
    r->m_canBeChanged = true;
    r->m_clipSize = clip;
    r->m_maxAmmo = 30;
    r->m_maxRange = 5000;
    r->m_pelletCount = 1;
    r->m_damageFactor = 1.0f;
    r->m_fireModes.resize(1);
    r->m_fireModes[0].m_projectileId = bullet;
    // The first-person arms hang under the weapon object's "hand" node, when it has one.
    r->m_modelFile = "arms.bdae";
    r->m_modelNode = "hand";
    return r;
}

inline std::shared_ptr<CComponentProjectile> RangeBullet(float damage)
{
    auto r = std::make_shared<CComponentProjectile>();
    r->m_damage = damage;
    r->m_speed = 20000;  // units per second: a dummy 400 units away is reached within a frame
    r->m_bullet = true;
    return r;
}

// A weapon template's model record: the object's scene is built from "weapon.bdae".
inline std::shared_ptr<CComponentMesh> RangeWeaponModel()
{
    auto mesh = std::make_shared<CComponentMesh>();
    mesh->m_fileName = "weapon.bdae";
    return mesh;
}

// The gun (the default) and the rifle in the selector, then `weapons` after them; `extra`
// templates join the library. With `models` the gun and the rifle have a model record.
inline std::vector<unsigned char> RangeLibrary(const std::vector<CContainerWeaponEntry>& weapons = {},
                                               const std::vector<golfile::STemplate>& extra = {},
                                               bool models = false)
{
    auto manager = std::make_shared<CComponentWeaponManager>();
    // Every assist level turns to a target at once and eases onto it in about 70 ms.
    CContainerAutoAimCoefs coefs;
    coefs.m_blendRateFree = 14.0f;
    coefs.m_blendTime = 20.0f;
    coefs.m_bodyCoreSizeCoef = 0.2f;
    manager->m_aimAssistLevels.assign(3, coefs);
    manager->m_slotCount = 2 + static_cast<int>(weapons.size());
    manager->m_weapons = {{kRangeGun, true, true}, {kRangeRifle, true, false}};
    manager->m_weapons.insert(manager->m_weapons.end(), weapons.begin(), weapons.end());
    std::vector<golfile::STemplate> templates = {
        {kRangeGun, "gun", {}, {{58, true, RangeWeapon("gun", 3, kRangeBullet)}}},
        {kRangeRifle, "rifle", {}, {{58, true, RangeWeapon("rifle", 5, kRangeHeavyBullet)}}},
        {kRangeBullet, "bullet", {}, {{30, true, RangeBullet(40.0f)}}},
        {kRangeHeavyBullet, "heavy bullet", {}, {{30, true, RangeBullet(60.0f)}}},
        {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, manager}}},
    };
    for (std::size_t i = 0; models && i < 2; ++i)
        templates[i].components.insert(templates[i].components.begin(), {1, true, RangeWeaponModel()});
    templates.insert(templates.end(), extra.begin(), extra.end());
    return golfile::WriteLibrary(templates);
}

inline CContainerCapsule RangeSphere(float radius, float height, float factor)
{
    CContainerCapsule e;
    e.m_radius = radius;
    e.m_position[2] = height;
    e.m_damageFactor = factor;
    e.m_flag = true;
    return e;
}

// The ranges' player on foot: a body 30 wide and 160 high of 100 health, gravity 9.8, a jump of
// a metre, falls of up to 1000 units unhurt; its player component made with the record and the
// tuning and returned (the caller initialises it). A null tuning leaves the player with the
// record its control took from the running level's library.
inline PlayerComponent* RangePlayerOnFoot(CGameObject& player, CComponentPlayerComponent& record,
                                          const CComponentPlayerControl* tuning, CHealthComponent*& health)
{
    player.m_bodyRadius = 30.0f;
    player.m_bodyHeight = 160.0f;
    record.m_gravity = 9.8f;
    record.m_jumpHeight = 1.0f;
    record.m_maxSafeFall = 1000.0f;
    health = new CHealthComponent(&player);
    player.AddComponent(health);
    health->SetMaxHealth(100.0f);
    health->SetHealth(100.0f);
    player.AddComponent(new CPlayerBaseComponent(&player));
    auto* pc = new PlayerComponent(&player);
    player.AddComponent(pc);
    pc->SetRecord(&record);
    if (tuning != nullptr)
        pc->SetTuning(tuning);
    return pc;
}

inline PlayerComponent* RangePlayerOnFoot(CGameObject& player, CComponentPlayerComponent& record,
                                          const CComponentPlayerControl& tuning, CHealthComponent*& health)
{
    return RangePlayerOnFoot(player, record, &tuning, health);
}

// A dummy of 100 health: a torso (factor 1) and a head (factor 2) above it.
struct SRangeDummy
{
    SRangeDummy(int id, vector3df at) : object(id)
    {
        object.SetPosition(at);
        object.m_team = 2;
        healthRecord.m_maxHealth = 100.0f;
        health = new CHealthComponent(&object);
        health->SetTemplate(&healthRecord);
        object.AddComponent(health);
        health->Load(nullptr);
        health->Init();
        record.m_targetable = true;
        record.m_flag2 = true;
        record.m_bodies = {RangeSphere(30.0f, 90.0f, 1.0f), RangeSphere(12.0f, 150.0f, 2.0f)};
        target = new CTargetableComponent(&object);
        target->SetTemplate(&record);
        object.AddComponent(target);
        target->Load(nullptr);
        target->Init();
        target->OnObjActivate();
        target->Update(0);
    }
    vector3df Torso() const { return object.GetPosition() + vector3df(0, 0, 90); }
    vector3df Head() const { return object.GetPosition() + vector3df(0, 0, 150); }

    CGameObject object;
    CComponentHealth healthRecord;
    CComponentTargetable record;
    CHealthComponent* health = nullptr;
    CTargetableComponent* target = nullptr;
};

} // namespace rangetest
