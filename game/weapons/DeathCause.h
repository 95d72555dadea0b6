// What killed an object, in the few kinds a player is told of on the dead screen: the kind of
// enemy that dealt the fatal blow (found from the attacker's components), else what the blow
// was (an explosion, a crush, a fall); a death no enemy and no blow explains (the health set to
// nothing, a level script's damage) is a plain death. The health component works it out from
// the blow as the object dies, while the attacker still exists; a fall is named by the player's
// landing, which alone knows the blow came from the ground, and a script's damage by the script
// function that dealt it. Main thread only.
#pragma once

#include <cstdint>

class CGameObject;
struct CDamage;

enum EDeathCause : std::int32_t {
    DEATH_CAUSE_NONE = 0,     // alive (or never killed: a script failed the level)
    DEATH_CAUSE_UNKNOWN,      // a blow from nothing the list below names
    DEATH_CAUSE_SOLDIER,
    DEATH_CAUSE_DRONE,
    DEATH_CAUSE_TURRET,
    DEATH_CAUSE_MECH,
    DEATH_CAUSE_ALIEN,
    DEATH_CAUSE_FIRE,
    DEATH_CAUSE_HAZARD,       // a damaging emitter of the level (a gas vent)
    DEATH_CAUSE_VEHICLE,
    DEATH_CAUSE_EXPLOSION,
    DEATH_CAUSE_CRUSH,
    DEATH_CAUSE_FALL,
    DEATH_CAUSE_PLAIN,        // the health set to nothing, or a level script's damage
    DEATH_CAUSE_CANNON,       // (after the others: a saved cause keeps its number)
    DEATH_CAUSE_COUNT
};

// The cause of a fatal blow on `victim`: the attacker's kind when it has one (not the victim
// itself: its own grenade is an explosion), else the blow's type; DEATH_CAUSE_UNKNOWN for
// anything else.
EDeathCause DeathCauseOfBlow(const CDamage& blow, const CGameObject* victim);

// The string pack's name of the dead screen's line for a cause; null for DEATH_CAUSE_NONE and
// for values outside the list.
const char* DeathCauseTextName(std::int32_t cause);
