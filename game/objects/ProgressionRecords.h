// Records of the player's powers and progression: power manager (60), pick-up (61), upgrades
// table (92), upgrade-point pick-up (91), difficulty table (48) and tutorial thresholds (47);
// and the car physics tuning sheet (69). Field lists are in stream order (see RecordFields.h).
#pragma once

#include "game/objects/IComponentBase.h"
#include "game/objects/RecordFields.h"

// Reads tables of powers, upgrades, difficulty factors and car tuning, some of them nested, from a
// stream. Element structs have a Fields list but no Load: they are read in place when the reader
// reaches the vector that holds them, so control runs from the record's Load to its Fields, to the
// reader's vector overload, to the element's Fields, and further inward for a list inside an
// element. The smallest encoded size used to check a list's count is worked out from that same
// element list. Once a read has failed, the lists still to come in the record end up empty.
struct CContainerSpriteTex_
{
    std::string m_texture;

    template <class V>
    void Fields(V& v)
    {
        v(m_texture);
    }
};

// A normal power: 1 grenade, 2 mine.
struct CContainerPowers
{
    // Stored as it comes: loading does not check that the number is one of the types this list is
    // meant for.
    int32_t m_type = 0;
    int32_t m_useState = 0;
    int32_t m_maxAmmo = 0;
    int32_t m_thrownObjectId = 0;
    std::string m_holdNode;
    int32_t m_weaponId = 0; // -1: none
    std::string m_sprite;
    std::vector<CContainerSpriteTex_> m_spriteTextures;

    // The smallest encoding is 28 bytes: five integers (20), two empty strings (4) and an empty
    // list (4). With 100 bytes left after the count, 100 / 28 gives room for 3 powers, so a count
    // of 4 is refused before anything is appended.
    template <class V>
    void Fields(V& v)
    {
        v(m_type); v(m_useState); v(m_maxAmmo); v(m_thrownObjectId); v(m_holdNode);
        v(m_weaponId); v(m_sprite); v(m_spriteTextures);
    }
};

// A special power: 3 paralyse, 4 slow, 7 melee.
struct CContainerPowers_
{
    int32_t m_type = 0;
    int32_t m_useState = 0;
    int32_t m_effectValue = 0;
    float m_effectFactor = 0.0f;
    int32_t m_thrownObjectId = 0;
    std::string m_holdNode;
    int32_t m_weaponId = 0;
    bool m_availableAtStart = false;
    bool m_selectedAtStart = false;
    int32_t m_healthCost = 0;
    int32_t m_cooldown = 0; // ms

    // Only the first two fields match CContainerPowers; the third is an effect value here and an
    // ammo limit there, so the two element types cannot stand in for each other. The smallest
    // encoding is 36 bytes.
    template <class V>
    void Fields(V& v)
    {
        v(m_type); v(m_useState); v(m_effectValue); v(m_effectFactor); v(m_thrownObjectId);
        v(m_holdNode); v(m_weaponId); v(m_availableAtStart); v(m_selectedAtStart);
        v(m_healthCost); v(m_cooldown);
    }
};

// Type 60.
class CComponentPowerManager : public IComponentBase
{
public:
    // The slot numbers are read as plain values. Loading does not compare them with the lengths of
    // the two lists, which carry their own counts.
    int32_t m_normalSlots = 0;
    int32_t m_specialSlots = 0;
    // If the stream ends inside an element, that partly read element stays as the last one in the
    // list and m_specialPowers is left empty. The lists are complete only when Load returned true.
    std::vector<CContainerPowers> m_normalPowers;
    std::vector<CContainerPowers_> m_specialPowers;

    template <class V>
    void Fields(V& v)
    {
        v(m_normalSlots); v(m_specialSlots); v(m_normalPowers); v(m_specialPowers);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 61.
class CComponentPowerUp : public IComponentBase
{
public:
    int32_t m_weapon = 0;
    int32_t m_power = 0;
    bool m_special = false;
    bool m_ammoOnly = false;
    int32_t m_ammo = 0;
    int32_t m_radius = 0;
    int32_t m_regenerateTime = 0;
    std::string m_name;
    bool m_countsForAchievement = false;

    // At least 25 bytes: five integers, three one-byte flags and an empty string. The last flag
    // comes after m_name, so its offset moves with the length of the name.
    template <class V>
    void Fields(V& v)
    {
        v(m_weapon); v(m_power); v(m_special); v(m_ammoOnly); v(m_ammo); v(m_radius);
        v(m_regenerateTime); v(m_name); v(m_countsForAchievement);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// One level of an upgrade.
struct CContainerLevel__
{
    int32_t m_modifier = 0; // percent
    int32_t m_cost = 0;     // upgrade points
    std::string m_name;
    int32_t m_frame = 0;
    std::string m_description;

    // The two texts are split by m_frame, so the order number, number, text, number, text has to
    // be kept; an upgrade level takes at least 16 bytes.
    template <class V>
    void Fields(V& v)
    {
        v(m_modifier); v(m_cost); v(m_name); v(m_frame); v(m_description);
    }
};

// Holds a list inside a list element. Its smallest size, 8 bytes, counts the inner list as empty;
// the inner count gets its own check when the reader comes to it.
struct CContainerUpgrade
{
    int32_t m_type = 0; // compared as an 8-bit value
    std::vector<CContainerLevel__> m_levels;

    template <class V>
    void Fields(V& v)
    {
        v(m_type); v(m_levels);
    }
};

// Type 92.
class CComponentUpgradesManager : public IComponentBase
{
public:
    // Entries keep the order of the data, and duplicates of a type are not removed. With 20 bytes
    // left after the count, 2 upgrades can fit (20 / 8), so a count of 3 fails the load.
    std::vector<CContainerUpgrade> m_upgrades; // display order

    template <class V>
    void Fields(V& v)
    {
        v(m_upgrades);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 91.
class CComponentUpgradeObject : public IComponentBase
{
public:
    int32_t m_points = 0;
    int32_t m_radius = 0;
    std::string m_sound;

    // The smallest record is 10 bytes: two integers and an empty sound name.
    template <class V>
    void Fields(V& v)
    {
        v(m_points); v(m_radius); v(m_sound);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 48: factor lists indexed by difficulty level. The lists come from data and may be
// shorter than the number of difficulty levels; readers check the index.
class CComponentDifficultyLevels : public IComponentBase
{
public:
    // The seven lists have separate counts, so one may be longer than another and an index that is
    // valid here need not be valid in the next. A list of 3 factors takes 16 bytes: the count and
    // three floats.
    std::vector<float> m_healthFactor;
    std::vector<float> m_playerHealthFactor;
    std::vector<float> m_regenRateFactor;
    std::vector<float> m_regenDelayFactor;
    std::vector<float> m_upgradeCostFactor;
    std::vector<float> m_upgradeModifierFactor;
    std::vector<float> m_upgradePointsFactor;

    template <class V>
    void Fields(V& v)
    {
        v(m_healthFactor); v(m_playerHealthFactor); v(m_regenRateFactor); v(m_regenDelayFactor);
        v(m_upgradeCostFactor); v(m_upgradeModifierFactor); v(m_upgradePointsFactor);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 47.
class CComponentTutorial : public IComponentBase
{
public:
    int32_t m_moveWaypointId = 0;
    int32_t m_moveDistance = 0;
    int32_t m_lookTargetId = 0;
    int32_t m_lookAngle1 = 0; // degrees
    int32_t m_lookAngle2 = 0;
    int32_t m_lookAngleFree = 0;
    int32_t m_shootTargetId1 = 0;
    int32_t m_shootTargetId2 = 0;
    int32_t m_shootTargetId3 = 0;
    int32_t m_shootRate = 0; // per second

    // Ten int32 values, a fixed 40 bytes. Identifiers and angles share one encoding, so two calls
    // in the wrong order would load without an error.
    template <class V>
    void Fields(V& v)
    {
        v(m_moveWaypointId); v(m_moveDistance); v(m_lookTargetId); v(m_lookAngle1);
        v(m_lookAngle2); v(m_lookAngleFree); v(m_shootTargetId1); v(m_shootTargetId2);
        v(m_shootTargetId3); v(m_shootRate);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 69.
class CComponentCarPhysics : public IComponentBase
{
public:
    float m_bodyWidth = 0.0f;
    float m_bodyLength = 0.0f;
    float m_value3 = 0.0f;
    float m_wheelBase = 0.0f;
    float m_frontTrack = 0.0f;
    float m_rearTrack = 0.0f;
    float m_frontWeight = 0.0f;
    float m_cgHeight = 0.0f;
    int32_t m_mass = 0;
    float m_dragCoef = 0.0f;
    float m_value11 = 0.0f;
    float m_engineBrake = 0.0f;
    int32_t m_rollSpeed = 0;
    float m_downforceFront = 0.0f;
    float m_downforceRear = 0.0f;
    // Read as three values in a row without a count, so they take places 16 to 18 and
    // m_driveLayout is number 19.
    int32_t m_bodyMargins[3] = {0, 0, 0};
    int32_t m_driveLayout = 0; // 1 front, 2 rear, 0 all four
    float m_maxSteerDegrees = 0.0f;
    int32_t m_corneringFront = 0;
    int32_t m_corneringRear = 0;
    float m_gripFront = 0.0f;
    float m_gripRear = 0.0f;
    float m_gripCurveExponents[7] = {};
    float m_transferLong = 0.0f;
    float m_transferLat = 0.0f;
    int32_t m_brakeForce = 0;
    float m_brakeBalance = 0.0f;
    float m_value36 = 0.0f;
    // Six entries, like the rear list, while m_surfaceResistance has seven: index 6 is valid only
    // there. m_value43 lies between the two grip arrays in the stream, so they cannot be read as
    // one block.
    float m_surfaceGripFront[6] = {};
    float m_value43 = 0.0f;
    float m_surfaceGripRear[6] = {};
    int32_t m_surfaceResistance[7] = {};
    // Everything before this list is at a fixed offset, and its count is at byte 224. m_maxRpm is
    // at byte 236 when the list is empty and at byte 244 when it holds two boosts.
    std::vector<int32_t> m_nitroBoosts;
    int32_t m_values58[2] = {0, 0};
    int32_t m_maxRpm = 0;
    int32_t m_values61[2] = {0, 0};
    float m_driveFactor = 0.0f;
    std::vector<float> m_gearRatios;
    float m_finalDrive = 0.0f;
    float m_wheelRadius = 0.0f;
    int32_t m_wheelMass = 0;
    int32_t m_shiftValue = 0;
    float m_awdFrontShare = 0.0f;
    float m_awdShareFrontSpin = 0.0f;
    float m_awdShareRearSpin = 0.0f;
    // The number of entries comes from the data and is not compared with the number of engine
    // speeds when loading. The same holds for m_gearRatios, which may also be empty.
    std::vector<int32_t> m_torqueCurve; // pound-feet at the fixed engine speeds
    float m_springStiffness = 0.0f;
    float m_springDamping = 0.0f;
    float m_travelDown = 0.0f;
    float m_travelUp = 0.0f;
    float m_bounceStiffness = 0.0f;
    float m_bounceDamping = 0.0f;
    // Up comes before down here, whereas the travel pair has down first. The calls in Fields
    // follow the same order.
    float m_bounceUp = 0.0f;
    float m_bounceDown = 0.0f;
    float m_playerHitDamage = 0.0f;
    float m_playerHitSpeed = 0.0f;
    float m_playerHitDamageRate = 0.0f;

    // The list covers 83 places, with an array counted once per element and a vector once. Each
    // place takes at least 4 bytes, so the smallest record is 332 bytes.
    template <class V>
    void Fields(V& v)
    {
        v(m_bodyWidth); v(m_bodyLength); v(m_value3); v(m_wheelBase); v(m_frontTrack);
        v(m_rearTrack); v(m_frontWeight); v(m_cgHeight); v(m_mass); v(m_dragCoef);
        v(m_value11); v(m_engineBrake); v(m_rollSpeed); v(m_downforceFront);
        v(m_downforceRear); v(m_bodyMargins); v(m_driveLayout); v(m_maxSteerDegrees);
        v(m_corneringFront); v(m_corneringRear); v(m_gripFront); v(m_gripRear);
        v(m_gripCurveExponents); v(m_transferLong); v(m_transferLat); v(m_brakeForce);
        v(m_brakeBalance); v(m_value36); v(m_surfaceGripFront); v(m_value43);
        v(m_surfaceGripRear); v(m_surfaceResistance); v(m_nitroBoosts); v(m_values58);
        v(m_maxRpm); v(m_values61); v(m_driveFactor); v(m_gearRatios); v(m_finalDrive);
        v(m_wheelRadius); v(m_wheelMass); v(m_shiftValue); v(m_awdFrontShare);
        v(m_awdShareFrontSpin); v(m_awdShareRearSpin); v(m_torqueCurve); v(m_springStiffness);
        v(m_springDamping); v(m_travelDown); v(m_travelUp); v(m_bounceStiffness);
        v(m_bounceDamping); v(m_bounceUp); v(m_bounceDown); v(m_playerHitDamage);
        v(m_playerHitSpeed); v(m_playerHitDamageRate);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};
