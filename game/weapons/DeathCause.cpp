/*
 * Names the cause of a fatal blow and maps a cause to the string name of its dead-screen line. The
 * attacker's components are tried first against an ordered table, and the blow's type decides only
 * when that finds nothing. Both steps work on constant tables and keep no state, but the blow's
 * attacker must still be a live object when asked.
 */
#include "game/weapons/DeathCause.h"

#include "game/ai/CAlienBossAIComponent.h"
#include "game/ai/CAlienCommanderAIComponent.h"
#include "game/ai/CCannonAIComponent.h"
#include "game/ai/CDroneAIComponent.h"
#include "game/ai/CFireTrailAIComponent.h"
#include "game/ai/CGruntAIComponent.h"
#include "game/ai/CLaserTurretAIComponent.h"
#include "game/ai/CMachineGunAIComponent.h"
#include "game/ai/CMechAIComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/ai/CNPCStaticComponent.h"
#include "game/ai/CTentacleAIComponent.h"
#include "game/objects/CDamageEmitterComponent.h"
#include "game/objects/CGameObject.h"
#include "game/player/CCarAIComponent.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/weapons/CDamage.h"

namespace {

struct SAttackerKind
{
    int componentType;
    EDeathCause cause;
};

// The component that makes an attacker what the player is told of; the first the attacker
// carries wins (a soldier's body comes before the brain it shares with other kinds).
const SAttackerKind AttackerKinds[] = {
    {CDroneAIComponent::TYPE, DEATH_CAUSE_DRONE},
    {CLaserTurretAIComponent::TYPE, DEATH_CAUSE_TURRET},
    {CMachineGunAIComponent::TYPE, DEATH_CAUSE_TURRET},
    {CCannonAIComponent::TYPE, DEATH_CAUSE_CANNON},
    {CMechAIComponent::TYPE, DEATH_CAUSE_MECH},
    {CAlienBossAIComponent::TYPE, DEATH_CAUSE_ALIEN},
    {CAlienCommanderAIComponent::TYPE, DEATH_CAUSE_ALIEN},
    {CTentacleAIComponent::TYPE, DEATH_CAUSE_ALIEN},
    {CFireTrailAIComponent::TYPE, DEATH_CAUSE_FIRE},
    {CNPCComponent::TYPE, DEATH_CAUSE_SOLDIER},
    {CGruntAIComponent::TYPE, DEATH_CAUSE_SOLDIER},
    {CNPCStaticComponent::TYPE, DEATH_CAUSE_SOLDIER},
    {CDamageEmitterComponent::TYPE, DEATH_CAUSE_HAZARD},
    {CCarPhysicsComponent::TYPE, DEATH_CAUSE_VEHICLE},
    {CCarAIComponent::TYPE, DEATH_CAUSE_VEHICLE},
};

// Indexed by the EDeathCause value, so the order must match the enum: DEATH_CAUSE_CANNON is 14 and
// its name stands last. A cause added to the enum without a name here reads as null.
const char* const CauseTextNames[DEATH_CAUSE_COUNT] = {
    nullptr,
    "STR_DEAD_CAUSE_UNKNOWN",
    "STR_DEAD_CAUSE_SOLDIER",
    "STR_DEAD_CAUSE_DRONE",
    "STR_DEAD_CAUSE_TURRET",
    "STR_DEAD_CAUSE_MECH",
    "STR_DEAD_CAUSE_ALIEN",
    "STR_DEAD_CAUSE_FIRE",
    "STR_DEAD_CAUSE_HAZARD",
    "STR_DEAD_CAUSE_VEHICLE",
    "STR_DEAD_CAUSE_EXPLOSION",
    "STR_DEAD_CAUSE_CRUSH",
    "STR_DEAD_CAUSE_FALL",
    "STR_DEAD_CAUSE_PLAIN",
    "STR_DEAD_CAUSE_CANNON",
};

} // namespace

EDeathCause DeathCauseOfBlow(const CDamage& blow, const CGameObject* victim)
{
    const CGameObject* attacker = blow.m_attacker;
    // A drone's explosion is thus reported as the drone, while a victim's own grenade skips the
    // table and becomes an explosion. An attacker with no listed component also falls through to
    // the type.
    if (attacker != nullptr && attacker != victim)
        for (const SAttackerKind& kind : AttackerKinds)
            if (attacker->GetComponent(kind.componentType) != nullptr)
                return kind.cause;
    switch (blow.m_type) {
    case DAMAGE_EXPLOSION:
        return DEATH_CAUSE_EXPLOSION;
    case DAMAGE_CRUSH:
        return DEATH_CAUSE_CRUSH;
    // Falls and plain deaths are never returned from here; they end as unknown unless the caller
    // names them.
    default:
        return DEATH_CAUSE_UNKNOWN;
    }
}

const char* DeathCauseTextName(std::int32_t cause)
{
    // The range check keeps a bad number from reading past the table: -1 and 15 both give null.
    return cause >= 0 && cause < DEATH_CAUSE_COUNT ? CauseTextNames[cause] : nullptr;
}
