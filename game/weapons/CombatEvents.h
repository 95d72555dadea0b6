// The bus events of combat. Each is a plain value copied by its own size into the bus's
// slots (EVENT_FITS_SLOT beside each class); object fields are pointers of the host's size.
// Who raises and who hears them:
//   33 EvDetonate        weapon's detonate command, and the match message reader for a
//                        remote player's detonation, at once     -> grenades and mines
//   34 EvBulletTravel    flying projectile, queued (launch and last step at once) -> targets
//   35 EvBulletHit       the target hit, at once                  -> projectiles
//   36 EvGrenadeTravel   flying grenade, at once                  -> targets
//   37 EvGrenadeHit      the target hit, at once                  -> grenades
//   38 EvGrenadeExplode  (EvGrenadeExplode.h) explosions -> targets: at once from grenades,
//                        projectiles and the scripts' splash; queued (hurting one bus update
//                        later) from the enemies' blasts (the stomp, a self-detonation, the
//                        boss's shock wave), the damage emitters and thrown objects, whose own
//                        rules raise them queued
//   39 EvExplosionHitTarget  target hurt by the local player's explosion, at once -> projectiles
//   43 EvTargetDead      (EvObjectId, ObjectEvents.h) a target died, queued -> scripts
//   47 EvTargetHit       health component on every hit, at once   -> scripts
//   52 (no class)        the switch that shows the hit capsules, from an in-game debug page
//                        this game's in-game menu does not have: never raised; targets still
//                        hear it and would only re-check their low-health effect
//   55 EvRemoveMinesMp   match manager, at once                   -> grenades and mines
// Targets hear 34, 36, 38 and 52 through their own game object, which hears them through its
// zone, so only enabled targets in active zones are tested.
#pragma once

#include "engine/core/vector3d.h"
#include "game/app/IEvent.h"
#include "game/objects/ObjectEvents.h"
#include "game/weapons/EvGrenadeExplode.h"

#include <cstdint>

class CGameObject;

enum E_COMBAT_EVENT : unsigned int {
    EV_DETONATE = 33,
    EV_BULLET_TRAVEL = 34,
    EV_BULLET_HIT = 35,
    EV_GRENADE_TRAVEL = 36,
    EV_GRENADE_HIT = 37,
    EV_GRENADE_EXPLODE = 38,
    EV_EXPLOSION_HIT_TARGET = 39,
    EV_TARGET_DEAD = 43,
    EV_TARGET_HIT = 47,
    EV_DEBUG_CAPSULES = 52,
    EV_REMOVE_MINES_MP = 55,
};

class EvDetonate final : public IEvent
{
public:
    static constexpr unsigned int TYPE = EV_DETONATE;
    EvDetonate() : IEvent(TYPE) {}
    int GetSize() const override { return sizeof(*this); }

    std::int32_t m_playerId = -1;  // the local player's match id; -1 outside a match
};
EVENT_FITS_SLOT(EvDetonate);

class EvBulletTravel final : public IEvent
{
public:
    static constexpr unsigned int TYPE = EV_BULLET_TRAVEL;
    EvBulletTravel() : IEvent(TYPE) {}
    int GetSize() const override { return sizeof(*this); }

    vantry::core::vector3df m_start{0.0f, 0.0f, 0.0f};  // the segment flown in this step
    vantry::core::vector3df m_end{0.0f, 0.0f, 0.0f};
    float m_damage = 0.0f;
    std::int32_t m_damageType = 0;
    float m_radius = 0.0f;                  // of the swept capsule
    CGameObject* m_attacker = nullptr;
    std::int32_t m_weaponId = -1;
    CGameObject* m_projectile = nullptr;
    std::int32_t m_timeStamp = -1;          // ms of match time; matches only
};
EVENT_FITS_SLOT(EvBulletTravel);

class EvBulletHit final : public IEvent
{
public:
    static constexpr unsigned int TYPE = EV_BULLET_HIT;
    EvBulletHit() : IEvent(TYPE) {}
    int GetSize() const override { return sizeof(*this); }

    CGameObject* m_projectile = nullptr;
    CGameObject* m_target = nullptr;
};
EVENT_FITS_SLOT(EvBulletHit);

class EvGrenadeTravel final : public IEvent
{
public:
    static constexpr unsigned int TYPE = EV_GRENADE_TRAVEL;
    EvGrenadeTravel() : IEvent(TYPE) {}
    int GetSize() const override { return sizeof(*this); }

    vantry::core::vector3df m_start{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_end{0.0f, 0.0f, 0.0f};
    CGameObject* m_grenade = nullptr;
    CGameObject* m_thrower = nullptr;
};
EVENT_FITS_SLOT(EvGrenadeTravel);

class EvGrenadeHit final : public IEvent
{
public:
    static constexpr unsigned int TYPE = EV_GRENADE_HIT;
    EvGrenadeHit() : IEvent(TYPE) {}
    int GetSize() const override { return sizeof(*this); }

    CGameObject* m_grenade = nullptr;
    std::uint8_t m_stick = 0;  // 0: explode; 1: stick (targets always send 0)
    // Where the grenade's step touched the target: the grenade goes off (or sticks) there, not
    // where its step began.
    vantry::core::vector3df m_point{0.0f, 0.0f, 0.0f};
};
EVENT_FITS_SLOT(EvGrenadeHit);

class EvExplosionHitTarget final : public IEvent
{
public:
    static constexpr unsigned int TYPE = EV_EXPLOSION_HIT_TARGET;
    EvExplosionHitTarget() : IEvent(TYPE) {}
    int GetSize() const override { return sizeof(*this); }

    CGameObject* m_source = nullptr;
    CGameObject* m_target = nullptr;
};
EVENT_FITS_SLOT(EvExplosionHitTarget);

class EvTargetHit final : public IEvent
{
public:
    static constexpr unsigned int TYPE = EV_TARGET_HIT;
    explicit EvTargetHit(std::int32_t instanceId = -1) : IEvent(TYPE), m_instanceId(instanceId) {}
    int GetSize() const override { return sizeof(*this); }

    std::int32_t m_instanceId = -1;
};
EVENT_FITS_SLOT(EvTargetHit);

class EvRemoveMinesMp final : public IEvent
{
public:
    static constexpr unsigned int TYPE = EV_REMOVE_MINES_MP;
    explicit EvRemoveMinesMp(std::int32_t playerId = -1) : IEvent(TYPE), m_playerId(playerId) {}
    int GetSize() const override { return sizeof(*this); }

    std::int32_t m_playerId = -1;
};
EVENT_FITS_SLOT(EvRemoveMinesMp);
