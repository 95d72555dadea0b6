// CDamage: what one hit takes away and who dealt it. Shots, explosions, melee, crashes and
// scripts build one and hand it to the victim's CGameObject::ReceiveDamage, which forwards it to
// the health component. A plain value passed by const reference; keep a copy to use it later.
#pragma once

#include "engine/core/vector3d.h"

#include <cstdint>

class CGameObject;

// Damage types; a projectile carries the type given to its launch. The enemies' own rules and
// the damage emitters use three more values, written as numbers by their builders: 1 for the
// blasts of a stomp, the boss's shock wave, a destroyed thrown object and some damage emitters;
// -1 (as a script's splash) for a self-detonation's blast and the other damage emitters; 9 for a
// thrown object's direct hit. Of these only 1 is singled out, by the player, whose camera shakes
// on such a hit; -1 and 9 read as the generic type everywhere.
enum E_DAMAGE_TYPE : std::int32_t {
    DAMAGE_SPLASH_SCRIPT = -1,  // a script's splash (GiveSplashDamage's explosion)
    DAMAGE_GENERIC = 0,         // a script's direct damage, crashes, static shooters
    DAMAGE_SHOT = 2,            // bullets, rays, rails, rockets
    DAMAGE_BOSS_LASER = 3,
    DAMAGE_REPEL = 4,
    DAMAGE_MELEE_LIGHT = 5,
    DAMAGE_MELEE_HEAVY = 6,
    DAMAGE_PARALYSIS = 7,       // thrown objects: starts or ends a paralysis, no hurt reaction
    DAMAGE_CRUSH = 8,           // the amount is the victim's whole health
    DAMAGE_EXPLOSION = 10,      // grenades and exploding rockets
};

struct CDamage
{
    // Reaction indexes with a meaning of their own.
    static constexpr std::int32_t REACTION_RANDOM = -1;
    static constexpr std::int32_t REACTION_NONE = -2;  // no hurt or death animation

    float m_amount = 0.0f;        // hit points, before the victim's own modifiers
    std::int32_t m_type = DAMAGE_GENERIC;
    std::int32_t m_weaponId = -1; // library id of the weapon; -1 or an object's id without one
    // A shot: end minus start of the segment flown in its last step (not unit length). An
    // explosion: the explosion centre (a position; see m_directionIsPlace). Zero when the builder
    // has none.
    vantry::core::vector3df m_direction{0.0f, 0.0f, 0.0f};
    // Index into the victim's hurt and death animations; REACTION_RANDOM or REACTION_NONE.
    std::int32_t m_reactionIndex = REACTION_RANDOM;
    // Every builder sets 1. With 1, a hit arriving while the victim's hurt cool-down runs is held
    // back: it only flashes and tells the hurt listeners (notice 11), and the running reaction
    // goes on; with 0 it would start a hurt reaction of its own (CHealthComponent::GoToHurtState).
    std::int32_t m_interrupts = 1;
    CGameObject* m_attacker = nullptr;  // may be null; not owned
    // Unit flight direction of the rocket whose explosion did the damage; zero otherwise.
    vantry::core::vector3df m_impactDirection{0.0f, 0.0f, 0.0f};
    // True when m_direction holds a place, an explosion's centre, and not a direction: a reader
    // that wants the way the blow came takes the victim's position minus that place. Readers of
    // the place itself (the camera shake) take m_direction as it is.
    bool m_directionIsPlace = false;
};
