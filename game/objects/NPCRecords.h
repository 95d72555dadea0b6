// Records of the tactical soldiers and static shooters (NPC 62, its per-object configuration 63,
// NPC weapon 59, static shooter 64) and of the grunt (21, configuration 22). Field lists are in
// stream order (see RecordFields.h).
#pragma once

#include "game/objects/IComponentBase.h"
#include "game/objects/RecordFields.h"

struct CContainerPattern
{
    float m_factor = 0.0f; // distance factor

    template <class V>
    void Fields(V& v)
    {
        v(m_factor);
    }
};

struct CContainerAttack_
{
    std::string m_state; // state of the character's states-set
    float m_weight = 0.0f;

    template <class V>
    void Fields(V& v)
    {
        v(m_state); v(m_weight);
    }
};

// Type 62.
class CComponentNPC : public IComponentBase
{
public:
    int32_t m_team = 0;
    int32_t m_weaponTemplate = 0;
    int32_t m_rocketLauncherTemplate = 0;
    float m_preferredRange = 0.0f;
    float m_nearDistance = 0.0f;
    // Farther than this (times the gait's range factor) from its target, the soldier runs
    // without facing it.
    float m_runWithoutFacingDistance = 0.0f;
    float m_coverDistance = 0.0f;
    std::string m_rightWeaponNode;
    std::string m_leftWeaponNode;
    int32_t m_grenadeTemplate = 0; // negative: throws none
    float m_grenadeMinDistance = 0.0f;
    float m_grenadeMaxDistance = 0.0f;
    std::string m_grenadeNode;
    float m_value14 = 0.0f;
    float m_fallAcceleration = 0.0f;
    float m_defaultFallSpeed = 0.0f; // a "fall" key without a speed of its own
    float m_interactiveDistance = 0.0f;
    float m_meleeDamage = 0.0f;
    float m_meleeAngle = 0.0f;
    float m_lineOfFireAngleStep = 0.0f; // degrees between two firing-position candidates
    int32_t m_lineOfFireSteps = 0;
    std::vector<CContainerPattern> m_lineOfFirePatterns;
    float m_lineOfFireOffsetScale = 0.0f; // scales the radial offsets of the patterns above
    int32_t m_lineOfFireChance = 0; // % to look for a new firing position
    int32_t m_rollChance = 0;
    int32_t m_teleportDelayMin = 0;
    int32_t m_teleportDelayMax = 0;
    // The next three are named for what the soldier does with them: the material that blends its
    // body in and out as it teleports (AddTeleportMaterial; the file it comes from and its name
    // there, the two things AddMaterialToAllNodes takes to find a material) and the sound played
    // once per teleport (PlayTeleportSoundOnce). They were called m_dyingMaterialFile,
    // m_dyingMaterialName and m_dyingSound before; the file reads the fields by position, so the
    // names change nothing in it.
    std::string m_teleportMaterialFile;
    std::string m_teleportMaterialName;
    std::string m_teleportSound;
    float m_stompMinDistance = 0.0f;
    float m_stompMaxDistance = 0.0f;
    float m_stompDamage = 0.0f;
    float m_stompRadius = 0.0f;
    float m_stompDelayMin = 0.0f;
    float m_stompDelayMax = 0.0f;
    float m_stompRiseCap = 0.0f; // the stomp's leap: cap of its rising value
    float m_stompRiseRate = 0.0f; // and its rising rate per second
    bool m_hovers = false;
    int32_t m_moveSpeed = 0;
    int32_t m_rangedAttackChance = 0;
    int32_t m_heavyChance = 0;
    int32_t m_heavyDelayMin = 0;
    int32_t m_heavyDelayMax = 0;
    int32_t m_sweepChance = 0;
    int32_t m_droneDelayMin = 0;
    int32_t m_droneDelayMax = 0;
    int32_t m_detonateDamage = 0;
    int32_t m_detonateRadius = 0;
    int32_t m_droneChance = 0;
    int32_t m_droneTemplate = 0; // negative: none
    int32_t m_maxDrones = 0;
    int32_t m_repositionChance = 0;
    std::vector<CContainerAttack_> m_attacks;
    std::vector<std::string> m_aggroSounds;

    template <class V>
    void Fields(V& v)
    {
        v(m_team); v(m_weaponTemplate); v(m_rocketLauncherTemplate); v(m_preferredRange);
        v(m_nearDistance); v(m_runWithoutFacingDistance); v(m_coverDistance); v(m_rightWeaponNode);
        v(m_leftWeaponNode); v(m_grenadeTemplate); v(m_grenadeMinDistance);
        v(m_grenadeMaxDistance); v(m_grenadeNode); v(m_value14); v(m_fallAcceleration);
        v(m_defaultFallSpeed); v(m_interactiveDistance); v(m_meleeDamage); v(m_meleeAngle);
        v(m_lineOfFireAngleStep); v(m_lineOfFireSteps); v(m_lineOfFirePatterns); v(m_lineOfFireOffsetScale);
        v(m_lineOfFireChance); v(m_rollChance); v(m_teleportDelayMin); v(m_teleportDelayMax);
        v(m_teleportMaterialFile); v(m_teleportMaterialName); v(m_teleportSound); v(m_stompMinDistance);
        v(m_stompMaxDistance);
        v(m_stompDamage); v(m_stompRadius); v(m_stompDelayMin); v(m_stompDelayMax);
        v(m_stompRiseCap); v(m_stompRiseRate); v(m_hovers); v(m_moveSpeed);
        v(m_rangedAttackChance); v(m_heavyChance); v(m_heavyDelayMin); v(m_heavyDelayMax);
        v(m_sweepChance); v(m_droneDelayMin); v(m_droneDelayMax); v(m_detonateDamage);
        v(m_detonateRadius); v(m_droneChance); v(m_droneTemplate); v(m_maxDrones);
        v(m_repositionChance); v(m_attacks); v(m_aggroSounds);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 63.
class CComponentNPC_Config : public IComponentBase
{
public:
    int32_t m_weaponKind = 0; // 1, 3, 4, 5: m_weaponTemplate; 2: rocket launcher
    int32_t m_grenades = 0;
    bool m_immobile = false;
    bool m_canUseMachineGuns = false;

    template <class V>
    void Fields(V& v)
    {
        v(m_weaponKind); v(m_grenades); v(m_immobile); v(m_canUseMachineGuns);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

struct CContainerNPCFireSounds : SRecordNameEntry {};

// Type 59.
class CComponentNPCWeapon : public IComponentBase
{
public:
    int32_t m_projectileTemplate = 0; // negative: fires nothing
    int32_t m_sweepProjectiles = 0;
    bool m_persistentShot = false;
    int32_t m_value4 = 0;
    int32_t m_range = 0;
    float m_maxSpread = 0.0f;
    float m_spreadIncrease = 0.0f;
    int32_t m_muzzleTemplate = 0; // -1: none
    std::string m_muzzleNode;
    int32_t m_muzzleTime = 0; // ms
    bool m_hasLaser = false;
    std::string m_laserTexture;
    float m_laserMinDistance = 0.0f;
    float m_laserTrackDivisor = 0.0f;
    std::vector<CContainerNPCFireSounds> m_fireSounds;

    template <class V>
    void Fields(V& v)
    {
        v(m_projectileTemplate); v(m_sweepProjectiles); v(m_persistentShot); v(m_value4);
        v(m_range); v(m_maxSpread); v(m_spreadIncrease); v(m_muzzleTemplate); v(m_muzzleNode);
        v(m_muzzleTime); v(m_hasLaser); v(m_laserTexture); v(m_laserMinDistance);
        v(m_laserTrackDivisor); v(m_fireSounds);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 64.
class CComponentNPCStatic : public IComponentBase
{
public:
    int32_t m_projectileTemplate = 0;
    std::string m_muzzleNode;
    std::string m_barrelBaseNode;
    float m_yawLimitA = 0.0f; // degrees from the initial heading
    float m_yawLimitB = 0.0f;
    float m_value6 = 0.0f;
    float m_contactDamage = 0.0f;
    bool m_contactDamageOn = false;

    template <class V>
    void Fields(V& v)
    {
        v(m_projectileTemplate); v(m_muzzleNode); v(m_barrelBaseNode); v(m_yawLimitA);
        v(m_yawLimitB); v(m_value6); v(m_contactDamage); v(m_contactDamageOn);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

struct CContainerSounds__ : SRecordNameEntry {};
struct CContainerFlyNodes : SRecordNameEntry {};

// Type 21.
class CComponentGruntAI : public IComponentBase
{
public:
    int32_t m_scatterHorizontal = 0;
    int32_t m_scatterVertical = 0;
    int32_t m_grenadeTemplate = 0;
    std::string m_grenadeNode;
    int32_t m_coverWaitMin = 0; // ms
    int32_t m_coverWaitMax = 0;
    int32_t m_jumpMinDistance = 0;
    int32_t m_jumpMaxDistance = 0;
    int32_t m_jumpChance = 0;
    int32_t m_idleChance = 0;
    // m_meleeDamage, m_attackCooldown, m_runStopDistance and m_landingSound are named for what the
    // grunt does with them: the damage of its melee key, the wait between two pistol attacks, the
    // distance to its goal at which a run stops, and the sound of a landing. They were called
    // m_value11, m_attackDuration, m_arriveDistance and m_jumpStartSound before; the file reads
    // the fields by position, so the names change nothing in it.
    int32_t m_meleeDamage = 0;
    int32_t m_value12 = 0;
    int32_t m_attackCooldown = 0; // ms
    int32_t m_runStopDistance = 0;
    int32_t m_coverDistance = 0;
    int32_t m_projectileTemplate = 0;
    std::string m_rightFireNode;
    std::string m_leftFireNode;
    std::string m_jetSound;
    std::string m_landingSound;
    std::string m_deathInAirSound;
    std::vector<CContainerSounds__> m_fireSounds;
    std::vector<CContainerFlyNodes> m_flyNodes;
    std::vector<std::string> m_aggroSounds;

    template <class V>
    void Fields(V& v)
    {
        v(m_scatterHorizontal); v(m_scatterVertical); v(m_grenadeTemplate); v(m_grenadeNode);
        v(m_coverWaitMin); v(m_coverWaitMax); v(m_jumpMinDistance); v(m_jumpMaxDistance);
        v(m_jumpChance); v(m_idleChance); v(m_meleeDamage); v(m_value12); v(m_attackCooldown);
        v(m_runStopDistance); v(m_coverDistance); v(m_projectileTemplate); v(m_rightFireNode);
        v(m_leftFireNode); v(m_jetSound); v(m_landingSound); v(m_deathInAirSound);
        v(m_fireSounds); v(m_flyNodes); v(m_aggroSounds);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 22.
class CComponentGruntAI_Config : public IComponentBase
{
public:
    bool m_holdFacing = false;
    bool m_canJump = false;
    int32_t m_grenades = 0;

    template <class V>
    void Fields(V& v)
    {
        v(m_holdFacing); v(m_canJump); v(m_grenades);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};
