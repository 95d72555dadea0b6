// Records of the special enemies: alien commander (23, per-object configuration 24), alien boss
// (25) and mech (26). Field lists are in stream order (see RecordFields.h).
#pragma once

#include "game/objects/IComponentBase.h"
#include "game/objects/RecordFields.h"

// Adds no field, so an entry has the layout of SRecordNameEntry; the separate type keeps this list
// from being mixed up with the other name lists.
struct CContainerSound__ : SRecordNameEntry {};

// Type 23.
class CComponentAlienCommanderAI : public IComponentBase
{
public:
    // The zeros here are what a record holds before Load. The order of the declarations has no
    // effect on reading; Fields below decides it.
    int32_t m_throwWeight = 0;
    int32_t m_repelWeight = 0;
    int32_t m_fireWeight = 0;
    int32_t m_throwMinDistance = 0;
    int32_t m_throwObjectMinDistance = 0;
    int32_t m_dragSpeed = 0;
    int32_t m_holdDistance = 0;
    int32_t m_repelDistance = 0;
    int32_t m_fireMinDistance = 0;
    int32_t m_strafeWeight = 0;
    int32_t m_invisibleStrafeWeight = 0;
    int32_t m_lateralRunWeight = 0;
    int32_t m_invisibleLateralRunWeight = 0;
    int32_t m_jumpWeight = 0;
    int32_t m_jumpDistance = 0;
    int32_t m_throwAngle = 0; // degrees
    int32_t m_attackChance = 0;
    // The number is the field's place in Fields, counted from 1: 17 fields are visited before this
    // one. The same holds for m_value19, m_value28 and m_value29, so a field inserted further up
    // would put these names out of step with the stream.
    int32_t m_value18 = 0;
    int32_t m_value19 = 0;
    int32_t m_lateralRunMin = 0;
    int32_t m_lateralRunMax = 0;
    int32_t m_attackWaitTime = 0; // ms
    int32_t m_throwSearchRadius = 0;
    int32_t m_followTime = 0; // ms
    std::string m_throwNode;
    // The default of 0 does not switch the fire attack off, as -1 does: a record filled by hand
    // has to set -1 itself.
    int32_t m_fireObjectTemplate = 0; // -1: no fire attack
    int32_t m_maxFireObjects = 0;
    int32_t m_value28 = 0;
    int32_t m_value29 = 0;
    int32_t m_healthThresholdA = 0;
    int32_t m_revealDamagePercent = 0;
    int32_t m_invisibleFadeTime = 0; // ms
    int32_t m_invisibleValue = 0;
    int32_t m_invisibleTime = 0; // ms
    int32_t m_eventDamage = 0;
    int32_t m_meleeDamage = 0;
    std::vector<CContainerSound__> m_aggroSounds;
    std::string m_grabSound;
    std::string m_throwSound;

    template <class V>
    void Fields(V& v)
    {
        // The calls are the record's layout: each takes the next value of the stream into the
        // member it names. Two neighbouring int32_t members swapped here would still compile and
        // trade their values, and a missing one would shift everything behind it.
        v(m_throwWeight); v(m_repelWeight); v(m_fireWeight); v(m_throwMinDistance);
        v(m_throwObjectMinDistance); v(m_dragSpeed); v(m_holdDistance); v(m_repelDistance);
        v(m_fireMinDistance); v(m_strafeWeight); v(m_invisibleStrafeWeight);
        v(m_lateralRunWeight); v(m_invisibleLateralRunWeight); v(m_jumpWeight);
        v(m_jumpDistance); v(m_throwAngle); v(m_attackChance); v(m_value18); v(m_value19);
        v(m_lateralRunMin); v(m_lateralRunMax); v(m_attackWaitTime); v(m_throwSearchRadius);
        v(m_followTime); v(m_throwNode); v(m_fireObjectTemplate); v(m_maxFireObjects);
        v(m_value28); v(m_value29); v(m_healthThresholdA); v(m_revealDamagePercent);
        v(m_invisibleFadeTime); v(m_invisibleValue); v(m_invisibleTime); v(m_eventDamage);
        v(m_meleeDamage); v(m_aggroSounds); v(m_grabSound); v(m_throwSound);
    }
    // Fields names this class's own members, so what IComponentBase holds is not filled through
    // it. The result is that of the reader, for the caller to check.
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 24.
class CComponentAlienCommanderAI_Config : public IComponentBase
{
public:
    bool m_startInvisible = false;
    bool m_noPauseMoves = false;

    template <class V>
    void Fields(V& v)
    {
        v(m_startInvisible); v(m_noPauseMoves);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

struct CContainerAttack
{
    // 0 is a valid kind, so an entry left at its default counts as a throw, not as no attack.
    int32_t m_kind = 0; // 0 throw, 1 laser, 2 rocket launcher, 3 machine gun, 4 drones, 5 shockwave

    template <class V>
    void Fields(V& v)
    {
        v(m_kind);
    }
};

struct CContainerWeaponSet
{
    std::vector<int32_t> m_weapons;

    template <class V>
    void Fields(V& v)
    {
        v(m_weapons);
    }
};

struct CContainerWeaponName : SRecordNameEntry {};

// Type 25. The boss's immunity flags cover the first 32 weapon sets.
class CComponentAlienBossAI : public IComponentBase
{
public:
    std::string m_node1;
    std::string m_node2;
    std::string m_node3;
    std::string m_node4;
    std::string m_node5;
    std::string m_laserNode;
    std::string m_node7;
    int32_t m_repathInterval = 0; // ms
    std::vector<CContainerAttack> m_attackSequence;
    // With flags for 32 sets, indices 0 to 31 have one; a set at index 32 or later has none.
    // Reordering the list also moves the sets to other flags.
    std::vector<CContainerWeaponSet> m_weaponSets;
    int32_t m_droneSlots = 0;
    int32_t m_droneTemplate = 0;
    int32_t m_droneHeightMin = 0;
    int32_t m_droneHeightMax = 0;
    int32_t m_rocketTemplate = 0;
    int32_t m_bulletTemplate = 0;
    std::string m_laserTexture;
    int32_t m_value18 = 0;
    int32_t m_value19 = 0;
    int32_t m_dragSpeed = 0;
    int32_t m_holdDistance = 0;
    int32_t m_jumpPointMinDistance = 0;
    int32_t m_shootDistance = 0;
    int32_t m_preferredDistance = 0;
    int32_t m_jumpMinLength = 0;
    int32_t m_jumpPointMaxDistance = 0;
    int32_t m_jumpCooldown = 0;   // ms
    int32_t m_attackInterval = 0; // ms
    int32_t m_wristTurnSpeed = 0; // degrees per second
    int32_t m_shockwaveDamage = 0;
    int32_t m_shockwaveRadius = 0;
    int32_t m_closeRange = 0;
    std::vector<CContainerWeaponName> m_weaponNames;

    template <class V>
    void Fields(V& v)
    {
        // Strings, lists and integers are mixed here, so a call moved to another place makes the
        // reader take one kind of value for another from there on.
        v(m_node1); v(m_node2); v(m_node3); v(m_node4); v(m_node5); v(m_laserNode); v(m_node7);
        v(m_repathInterval); v(m_attackSequence); v(m_weaponSets); v(m_droneSlots);
        v(m_droneTemplate); v(m_droneHeightMin); v(m_droneHeightMax); v(m_rocketTemplate);
        v(m_bulletTemplate); v(m_laserTexture); v(m_value18); v(m_value19); v(m_dragSpeed);
        v(m_holdDistance); v(m_jumpPointMinDistance); v(m_shootDistance);
        v(m_preferredDistance); v(m_jumpMinLength); v(m_jumpPointMaxDistance);
        v(m_jumpCooldown); v(m_attackInterval); v(m_wristTurnSpeed); v(m_shockwaveDamage);
        v(m_shockwaveRadius); v(m_closeRange); v(m_weaponNames);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

struct CContainerMechMachineGunNode
{
    std::string m_node;
    bool m_left = false; // first of the two node lists when true

    template <class V>
    void Fields(V& v)
    {
        v(m_node); v(m_left);
    }
};

struct CContainerMechRocketNode
{
    // The same two fields in the same order as the machine gun's entry, yet a separate type: a
    // change to one layout leaves the other alone.
    std::string m_node;
    bool m_left = false;

    template <class V>
    void Fields(V& v)
    {
        v(m_node); v(m_left);
    }
};

struct CContainerMechWalkSound : SRecordNameEntry {};

// Type 26.
class CComponentMechAI : public IComponentBase
{
public:
    int32_t m_attackRange = 0;
    bool m_attackOnlyInRange = false;
    // The upper end is left out: 3 and 6 stand for bursts of 3, 4 or 5. A fixed length of 4 is
    // written as 4 and 5.
    int32_t m_burstMin = 0;
    int32_t m_burstMax = 0; // not included
    int32_t m_salvoMin = 0;
    int32_t m_salvoMax = 0; // not included
    // A fraction and not a percentage: 0.25 is one time in four.
    float m_missileChance = 0.0f; // 0 to 1
    int32_t m_value8 = 0;
    int32_t m_value9 = 0;
    int32_t m_value10 = 0;
    int32_t m_value11 = 0;
    int32_t m_value12 = 0;
    int32_t m_fireRange = 0;
    int32_t m_gunDistance = 0;
    int32_t m_missileDistance = 0;
    float m_pitchSpeed = 0.0f;
    std::vector<CContainerMechMachineGunNode> m_machineGunNodes;
    std::vector<CContainerMechRocketNode> m_rocketNodes;
    std::string m_string19;
    std::string m_string20;
    std::string m_string21;
    // The schema's "torso" and "weapons" node fields hold the first and the second arm node: the
    // two that carry the guns and take their pitch and convergence. The torso's yaw turns the
    // model's node "body", which no field names.
    std::string m_torsoNode;
    std::string m_weaponsNode;
    std::string m_gunLoopSound;
    std::string m_gunStopSound;
    std::string m_missileSound;
    std::string m_cooldownSound;
    std::vector<CContainerMechWalkSound> m_walkSounds;
    float m_rotateAnimSpeed = 0.0f;
    float m_torsoYawSpeed = 0.0f;
    float m_torsoYawLimit = 0.0f;
    // Places 32 to 34 in Fields; m_followTime closes the record as the 35th value.
    int32_t m_value32 = 0;
    int32_t m_value33 = 0;
    int32_t m_value34 = 0;
    int32_t m_followTime = 0; // ms

    template <class V>
    void Fields(V& v)
    {
        // The bool in second place sits between two int32_t values, and m_missileChance is a float
        // among integers: keep each member's type as well as its order, since the type decides how
        // its value is read.
        v(m_attackRange); v(m_attackOnlyInRange); v(m_burstMin); v(m_burstMax); v(m_salvoMin);
        v(m_salvoMax); v(m_missileChance); v(m_value8); v(m_value9); v(m_value10); v(m_value11);
        v(m_value12); v(m_fireRange); v(m_gunDistance); v(m_missileDistance); v(m_pitchSpeed);
        v(m_machineGunNodes); v(m_rocketNodes); v(m_string19); v(m_string20); v(m_string21);
        v(m_torsoNode); v(m_weaponsNode); v(m_gunLoopSound); v(m_gunStopSound);
        v(m_missileSound); v(m_cooldownSound); v(m_walkSounds); v(m_rotateAnimSpeed);
        v(m_torsoYawSpeed); v(m_torsoYawLimit); v(m_value32); v(m_value33); v(m_value34);
        v(m_followTime);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};
