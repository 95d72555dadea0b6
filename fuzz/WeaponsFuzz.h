// Shared pieces of the weapon fuzz targets and their seeds: a small arsenal library written with
// the library writer (player weapons with one or two fire modes, a weapon without fire modes,
// projectiles of every kind, a grenade, a target with health and hit bodies, the weapon-manager
// record, a trap and its launcher), and the frames of play that the targets run on objects.
#pragma once

#include "game/app/CMemoryStream.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CProjectileComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CombatEvents.h"
#include "game/weapons/CombatMatch.h"
#include "tools/golfile/lib/GolWriter.h"

#include <memory>
#include <vector>

namespace weaponfuzz {

// Builds a fresh weapon record on each call, so the weapons of the library share no state. A
// non-zero pattern gives it several pellets, and modes sets the length of the fire mode list,
// where zero is allowed and makes a weapon that has none.
inline std::shared_ptr<CComponentWeapon> Weapon(const char* name, int modes, int pattern)
{
    auto r = std::make_shared<CComponentWeapon>();
    r->m_name = name;
    r->m_usesSlot = true;
    r->m_canBeChanged = true;
    r->m_autoReload = true;
    r->m_clipSize = 6;
    r->m_maxAmmo = 30;
    r->m_maxRange = 3000;
    // Pattern 0 fires a single pellet and any other pattern five, so "pistol" gets 1 while
    // "shotgun" (pattern 1) and "launcher" (pattern 2) get 5.
    r->m_pelletCount = pattern != 0 ? 5 : 1;
    r->m_pelletPattern = pattern;
    r->m_ringAngle = 2.0f;
    r->m_maxSpread = 4.0f;
    r->m_fireSpreadInc = 10.0f;
    r->m_walkSpreadInc = 10.0f;
    r->m_walkSpreadDec = 20.0f;
    r->m_lockTime = 300;
    r->m_lockAngle = 30;
    r->m_damageFactor = 1.0f;
    r->m_fireModes.resize(static_cast<std::size_t>(modes));
    for (CContainerMultiFire& m : r->m_fireModes) {
        // 300 and 310 are the ids that ArsenalTemplates gives the bullet and the rocket; change
        // them in both places together.
        m.m_projectileId = 300;
        m.m_cooldown = 100;
        m.m_muzzleObjectId = -1;
    }
    // Index 1 exists only with two or more modes, so the test also protects the access. "launcher"
    // is built with 2 and so fires 300 from its first mode and 310 from its second.
    if (modes > 1)
        r->m_fireModes[1].m_projectileId = 310;
    return r;
}

// Lists every object of the library as an id, a name and its components, each component a type
// number with its record. The records refer to one another by these ids: the manager lists 201 to
// 204, the fire modes name 300 and 310, and the trap launcher names 320. Renumbering an entry
// means changing the records that point at it.
inline std::vector<golfile::STemplate> ArsenalTemplates()
{
    auto manager = std::make_shared<CComponentWeaponManager>();
    manager->m_aimAssistLevels.resize(3);
    manager->m_slotCount = 3;
    manager->m_weapons = {{201, true, true}, {202, true, false}, {203, true, false}, {204, false, false}};
    auto bullet = std::make_shared<CComponentProjectile>();
    bullet->m_damage = 10.0f;
    bullet->m_speed = 4000;
    bullet->m_hitRadius = 2;
    bullet->m_bullet = true;
    auto rocket = std::make_shared<CComponentProjectile>();
    rocket->m_damage = 30.0f;
    rocket->m_speed = 1500;
    rocket->m_explosionRadius = 50.0f;
    rocket->m_value5 = 300.0f;
    rocket->m_homingRate = 2.0f;
    rocket->m_value12 = 0.0001f;
    auto grenade = std::make_shared<CComponentGrenade>();
    grenade->m_fuseTime = 800;
    grenade->m_damage = 60.0f;
    grenade->m_damageRadius = 300;
    grenade->m_throwSpeed = 900;
    grenade->m_sticky = true;
    auto health = std::make_shared<CComponentHealth>();
    health->m_maxHealth = 100.0f;
    health->m_minHurtDuration = 200;
    health->m_paralyzeDuration = 500;
    health->m_dropsPowerUp = true;
    auto target = std::make_shared<CComponentTargetable>();
    target->m_targetable = true;
    target->m_flag2 = true;
    target->m_lockable = true;
    CContainerCapsule body;
    body.m_length = 120.0f;
    body.m_radius = 30.0f;
    body.m_damageFactor = 1.0f;
    // Sets no length, unlike the body, so the head keeps the one its constructor gives. It sits 90
    // up the third axis and doubles damage where the body leaves it at 1.
    CContainerCapsule head;
    head.m_radius = 12.0f;
    head.m_position[2] = 90.0f;
    head.m_damageFactor = 2.0f;
    head.m_flag = true;
    target->m_bodies = {body, head};
    auto trap = std::make_shared<CComponentGrenadeTrigger>();
    trap->m_rearmSeconds = 2;
    trap->m_launchers = {1, 2};
    auto launcher = std::make_shared<CComponentGrenadeData>();
    launcher->m_grenadeId = 320;
    return {
        {201, "pistol", {}, {{58, true, Weapon("pistol", 1, 0)}}},
        {202, "shotgun", {}, {{58, true, Weapon("shotgun", 1, 1)}}},
        {203, "launcher", {}, {{58, true, Weapon("launcher", 2, 2)}}},
        {204, "empty", {}, {{58, true, Weapon("empty", 0, 0)}}},
        {300, "bullet", {}, {{30, true, bullet}}},
        {310, "rocket", {}, {{30, true, rocket}}},
        {320, "grenade", {}, {{28, true, grenade}}},
        {400, "dummy", {}, {{13, true, health}, {14, true, target}}},
        {500, "trap", {}, {{97, true, trap}}},
        {501, "trap launcher", {}, {{96, true, launcher}}},
        {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, manager}}},
    };
}

inline const std::vector<unsigned char>& ArsenalBytes()
{
    // Written on the first call and kept for the life of the program, so later calls cost nothing
    // and the returned reference stays valid.
    static const std::vector<unsigned char> bytes = golfile::WriteLibrary(ArsenalTemplates());
    return bytes;
}

// Frames of play with the player's weapons and every flying and exploding object the library
// holds: fire presses and releases on both modes, reloads, weapon changes, projectiles launched
// at dummies, grenades thrown and set off. `ops` picks what each frame does (cycled).
inline void PlayFrames(CGameObjectManager& objects, CWeaponManager* weapons, const unsigned char* ops, std::size_t opCount,
                       int frames)
{
    // Owns every object made below. The three lists after it hold plain pointers to components
    // inside these objects, so nothing may leave this vector while the frames run.
    std::vector<std::unique_ptr<CGameObject>> things;
    std::vector<CTargetableComponent*> targets;
    std::vector<CProjectileComponent*> projectiles;
    std::vector<CGrenadeComponent*> grenades;
    for (const auto& entry : objects.GetObjects()) {
        std::unique_ptr<CGameObject> o(objects.CreateObjectFromLibrary(entry.first, nullptr));
        if (!o)
            continue;
        // The object is initialised and activated before its components are looked up, and the
        // three lookups are independent, so one object may land in several lists.
        o->Init(nullptr);
        o->OnObjActivate();
        if (auto* t = dynamic_cast<CTargetableComponent*>(o->GetComponent(CTargetableComponent::TYPE)))
            targets.push_back(t);
        if (auto* p = dynamic_cast<CProjectileComponent*>(o->GetComponent(CProjectileComponent::TYPE)))
            projectiles.push_back(p);
        if (auto* g = dynamic_cast<CGrenadeComponent*>(o->GetComponent(CGrenadeComponent::TYPE)))
            grenades.push_back(g);
        // Only the owning pointer moves; the object stays at its address, so the component
        // pointers taken above remain good even when the vector grows.
        things.push_back(std::move(o));
    }
    vantry::core::vector3df turn;
    int turnTime = 0;
    for (int f = 0; f < frames; ++f) {
        // Cycles through the operations: with 3 of them, frame 7 uses ops[1]. With none, the low
        // byte of the frame number stands in, which avoids a remainder by zero and a read through
        // ops.
        const unsigned char op = opCount != 0 ? ops[static_cast<std::size_t>(f) % opCount] : static_cast<unsigned char>(f);
        const vantry::core::vector3df eye(static_cast<float>(op % 7) * 10.0f, 0.0f, 150.0f);
        if (weapons != nullptr) {
            switch (op % 8) {
            case 0: weapons->FireButtonPress(50, op & 1); break;
            case 1: weapons->FireButtonRelease(op & 1); break;
            case 2: weapons->ReloadWeapon(); break;
            // Bit 16 varies the flag among the values that reach this case: 3 passes false and 19
            // passes true.
            case 3: weapons->SetNextWeapon((op & 16) != 0); break;
            case 4: weapons->SetPrevWeapon(false); break;
            // The index runs from -1 to 3: 5 gives -1 and 13 gives 2.
            case 5: weapons->ForceChangeWeapon(op % 5 - 1); break;
            default: break;
            }
            weapons->Update(50, eye, vantry::core::quaternion(0.0f, 0.0f, static_cast<float>(op) * 0.01f), turn, turnTime);
        }
        for (std::size_t i = 0; i < projectiles.size(); ++i) {
            // Adding the index staggers the launches: an op of 10 picks projectiles 0 and 5, an op
            // of 9 picks 1 and 6. One still in flight is left alone.
            if ((op + i) % 5 == 0 && !projectiles[i]->IsInFlight())
                projectiles[i]->Launch(vantry::core::vector3df(0, 0, 100), vantry::core::vector3df(0, 600, 100), DAMAGE_SHOT,
                                       nullptr, 201, 2000.0f, vantry::core::vector3df(0, 0, 0), -1, 1.0f);
            projectiles[i]->Update(50);
        }
        for (std::size_t i = 0; i < grenades.size(); ++i) {
            // Holds for 3, 14, 25 and so on. Unlike the projectiles, a grenade is thrown again
            // even if its last throw is still running.
            if (op % 11 == 3)
                grenades[i]->StartRealThrow(vantry::core::vector3df(0, 1, 0.2f), vantry::core::vector3df(0, 0, 0), nullptr, 0, -1);
            grenades[i]->Update(50);
        }
        for (CTargetableComponent* t : targets) {
            EvBulletTravel shot;
            shot.m_start = vantry::core::vector3df(0, -200, 100);
            shot.m_end = vantry::core::vector3df(0, 200, 100);
            shot.m_damage = static_cast<float>(op % 40);
            shot.m_radius = 2.0f;
            // Any object serves as the projectile here. front() is valid because a target in the
            // list means that at least its own object was stored in things.
            shot.m_projectile = things.front().get();
            t->onEvent(&shot, nullptr);
            EvGrenadeExplode boom;
            // Centre and radius grow together, so the blast just reaches the origin: 100 puts it
            // at x 100 with radius 100, and 0 gives a blast with no radius.
            boom.m_centre = vantry::core::vector3df(static_cast<float>(op), 0, 0);
            boom.m_damage = 20.0f;
            boom.m_radius = static_cast<float>(op);
            t->onEvent(&boom, nullptr);
            if (t->GetOwner() != nullptr)
                t->GetOwner()->Update(50);
        }
    }
}

} // namespace weaponfuzz
