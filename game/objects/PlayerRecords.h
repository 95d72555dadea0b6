// Records of the player character: shared base (31), on foot (32), input tuning (43), and its
// vehicle and special modes: bike (36) with its tuning record (37), caught (38), car (39),
// mounted gun (40), mech (41) and controlled flight (42). Field lists are in stream order
// (see RecordFields.h).
#pragma once

#include "game/objects/IComponentBase.h"
#include "game/objects/RecordFields.h"

// Reads the player's settings from a big-endian stream into plain data objects whose members start
// at zero, false or empty. Load hands the object to ReadRecordFields, which runs a CRecordReader
// over the Fields list; a v(...) call there picks the reader overload for the member's C++ type
// and moves the stream on. The sequence of calls in Fields, not the order of the declarations, is
// therefore the layout, and both order and types must match the data. Load returns false for a
// null stream, a short one or a list count that cannot fit; members read before the failure keep
// their values.
struct CContainerSound____ : SRecordNameEntry {};
struct CContainerSound_____ : SRecordNameEntry {};
struct CContainerSound______ : SRecordNameEntry {};

// Type 31.
class CComponentPlayerBaseComponent : public IComponentBase
{
public:
    float m_regenRate = 0.0f;
    float m_regenDelay = 0.0f;
    // A count of zero or less gives an empty list and does not fail the load. A positive count is
    // first held against the bytes left: a name takes at least 2 bytes, so with 10 bytes left a
    // count of 5 passes the check and 6 fails the load.
    std::vector<CContainerSound____> m_hurtSounds;
    std::vector<CContainerSound_____> m_deathSounds;

    // The visitor type is a template parameter so that one list serves the reader, the size
    // counter CRecordMinBytes and other visitors. The method is not const because the reader
    // writes into the members.
    template <class V>
    void Fields(V& v)
    {
        v(m_regenRate); v(m_regenDelay); v(m_hurtSounds); v(m_deathSounds);
    }
    // Each vector is emptied before it is filled, so loading into a used object does not append to
    // its old lists. With a null stream the object is left untouched.
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 32.
class CComponentPlayerComponent : public IComponentBase
{
public:
    float m_speedFactorA = 0.0f;
    float m_speedFactorB = 0.0f;
    // The number in names such as m_value3 and m_value20 is the field's place in the stream,
    // counted from 1.
    float m_value3 = 0.0f;
    float m_jumpHeight = 0.0f;
    float m_jumpHeightMP = 0.0f;
    float m_gravity = 0.0f;
    float m_explosionImpulse = 0.0f;
    float m_slideFactor = 0.0f;
    float m_maxSafeFall = 0.0f;
    float m_value10 = 0.0f;
    float m_landSoundHeight = 0.0f;
    float m_fallDamageFactor = 0.0f;
    float m_value13 = 0.0f;
    float m_stepSoundHeight = 0.0f;
    float m_levelDelay = 0.0f; // ms
    float m_levelSpeed = 0.0f; // degrees per second
    float m_value17 = 0.0f;
    float m_jumpCarry = 0.0f; // percent
    // The stream changes from float to int32_t here, after 18 floats (72 bytes). Both types take 4
    // bytes, so a wrong type would neither shift later fields nor fail the load; it would only
    // give wrong numbers: the bits of 1.0f read as an int32_t are 1065353216.
    int32_t m_firstStepTime = 0; // ms
    int32_t m_value20 = 0;
    int32_t m_stepTimeFast = 0; // ms
    int32_t m_stepTimeSlow = 0; // ms
    int32_t m_runThreshold = 0; // percent
    // First field of variable length. What precedes it takes 92 bytes; the places of the six sound
    // names after it depend on the entries in this list.
    std::vector<CContainerSound______> m_meleeHitSounds;
    std::string m_jumpSound;
    std::string m_landSound;
    std::string m_fallDamageSound;
    std::string m_waterHighSound;
    std::string m_waterSound;
    std::string m_waterExitSound;

    template <class V>
    void Fields(V& v)
    {
        v(m_speedFactorA); v(m_speedFactorB); v(m_value3); v(m_jumpHeight); v(m_jumpHeightMP);
        v(m_gravity); v(m_explosionImpulse); v(m_slideFactor); v(m_maxSafeFall); v(m_value10);
        v(m_landSoundHeight); v(m_fallDamageFactor); v(m_value13); v(m_stepSoundHeight);
        v(m_levelDelay); v(m_levelSpeed); v(m_value17); v(m_jumpCarry); v(m_firstStepTime);
        v(m_value20); v(m_stepTimeFast); v(m_stepTimeSlow); v(m_runThreshold);
        v(m_meleeHitSounds); v(m_jumpSound); v(m_landSound); v(m_fallDamageSound);
        v(m_waterHighSound); v(m_waterSound); v(m_waterExitSound);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 43.
class CComponentPlayerControl : public IComponentBase
{
public:
    // Y comes before X in the data, here and in the m_look2 pair. Exchanging the two calls in
    // Fields would still load, with the axes swapped.
    int32_t m_lookSensitivityY = 0;
    int32_t m_lookSensitivityX = 0;
    int32_t m_moveFactor = 0;
    int32_t m_strafeFactor = 0;
    int32_t m_value5 = 0;
    int32_t m_value6 = 0;
    int32_t m_value7 = 0;
    int32_t m_tiltMoveFactor = 0;
    int32_t m_tiltStrafeFactor = 0;
    int32_t m_keyForward = 0;
    int32_t m_keySide = 0;
    // A bool takes one byte in the stream, so m_moveLimit1 starts at byte 45: eleven int32 values
    // (44 bytes) and this flag. Making it an int32_t would shift all later fields by 3 bytes.
    bool m_steppedMove = false;
    float m_moveLimit1 = 0.0f;
    float m_moveLimit2 = 0.0f;
    float m_moveValue1 = 0.0f;
    float m_moveValue2 = 0.0f;
    float m_moveValue3 = 0.0f;
    float m_strafeLimit1 = 0.0f;
    float m_strafeLimit2 = 0.0f;
    float m_strafeValue1 = 0.0f;
    float m_strafeValue2 = 0.0f;
    float m_strafeValue3 = 0.0f;
    bool m_steppedLook = false;
    bool m_directLook = false;
    float m_stepLimit1 = 0.0f;
    float m_stepLimit2 = 0.0f;
    float m_stepValue1 = 0.0f;
    float m_stepValue2 = 0.0f;
    float m_stepValue3 = 0.0f;
    bool m_flag30 = false;
    // Arrays have no count in the stream, so the size is part of the layout. These eight values
    // fill places 31 to 38, and the next flag is number 39.
    float m_values31[8] = {};
    bool m_flag39 = false;
    float m_values40[5] = {};
    float m_look2SensitivityY = 0.0f;
    float m_look2SensitivityX = 0.0f;
    float m_sniperSensitivity = 0.0f;
    float m_sniperSensitivityMax = 0.0f;

    // With no strings or vectors, this record has a fixed size of 177 bytes.
    template <class V>
    void Fields(V& v)
    {
        v(m_lookSensitivityY); v(m_lookSensitivityX); v(m_moveFactor); v(m_strafeFactor);
        v(m_value5); v(m_value6); v(m_value7); v(m_tiltMoveFactor); v(m_tiltStrafeFactor);
        v(m_keyForward); v(m_keySide); v(m_steppedMove); v(m_moveLimit1); v(m_moveLimit2);
        v(m_moveValue1); v(m_moveValue2); v(m_moveValue3); v(m_strafeLimit1); v(m_strafeLimit2);
        v(m_strafeValue1); v(m_strafeValue2); v(m_strafeValue3); v(m_steppedLook);
        v(m_directLook); v(m_stepLimit1); v(m_stepLimit2); v(m_stepValue1); v(m_stepValue2);
        v(m_stepValue3); v(m_flag30); v(m_values31); v(m_flag39); v(m_values40);
        v(m_look2SensitivityY); v(m_look2SensitivityX); v(m_sniperSensitivity);
        v(m_sniperSensitivityMax);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 37: the bike's tuning block; also fields 8 to 17 of the bike record.
class CComponentPlayerBikeConfig : public IComponentBase
{
public:
    float m_accel = 0.0f;
    float m_accelAlt = 0.0f;
    float m_turnRate = 0.0f;
    float m_turnRateAlt = 0.0f;
    float m_maxSpeed = 0.0f;
    float m_idleDecel = 0.0f;
    float m_leanDivisor = 0.0f;
    int32_t m_slideThreshold = 0;
    float m_slideFriction = 0.0f;
    float m_slideFriction2 = 0.0f;

    // Ten values of 4 bytes, 40 bytes in all. The bike record repeats them in its own list, so a
    // change of order or type here does not reach it and has to be made there too.
    template <class V>
    void Fields(V& v)
    {
        v(m_accel); v(m_accelAlt); v(m_turnRate); v(m_turnRateAlt); v(m_maxSpeed);
        v(m_idleDecel); v(m_leanDivisor); v(m_slideThreshold); v(m_slideFriction);
        v(m_slideFriction2);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 39: the first seven fields of the bike record.
class CComponentPlayerCarComponent : public IComponentBase
{
public:
    std::string m_string1;
    std::string m_string2;
    std::string m_sound1;
    std::string m_sound2;
    std::string m_string5;
    float m_value6 = 0.0f;
    int32_t m_value7 = 0;

    // Takes at least 18 bytes: five empty strings of 2 bytes and two values of 4. m_value6 starts
    // at byte 10 only when all five strings are empty.
    template <class V>
    void Fields(V& v)
    {
        v(m_string1); v(m_string2); v(m_sound1); v(m_sound2); v(m_string5); v(m_value6);
        v(m_value7);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 36: the car's fields followed by the tuning block of the bike-config record.
class CComponentPlayerBikeComponent : public IComponentBase
{
public:
    std::string m_string1;
    std::string m_string2;
    std::string m_sound1;
    std::string m_sound2;
    std::string m_string5;
    float m_value6 = 0.0f;
    int32_t m_value7 = 0;
    float m_accel = 0.0f;
    float m_accelAlt = 0.0f;
    float m_turnRate = 0.0f;
    float m_turnRateAlt = 0.0f;
    float m_maxSpeed = 0.0f;
    float m_idleDecel = 0.0f;
    float m_leanDivisor = 0.0f;
    int32_t m_slideThreshold = 0;
    float m_slideFriction = 0.0f;
    float m_slideFriction2 = 0.0f;

    // The car fields must be read first, since the tuning block begins where they end: at byte 18
    // if the strings are empty, which makes 58 bytes the smallest record.
    template <class V>
    void Fields(V& v)
    {
        v(m_string1); v(m_string2); v(m_sound1); v(m_sound2); v(m_string5); v(m_value6);
        v(m_value7); v(m_accel); v(m_accelAlt); v(m_turnRate); v(m_turnRateAlt); v(m_maxSpeed);
        v(m_idleDecel); v(m_leanDivisor); v(m_slideThreshold); v(m_slideFriction);
        v(m_slideFriction2);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 38.
class CComponentPlayerCaughtComponent : public IComponentBase
{
public:
    // An empty name still takes 2 bytes for its length, so a stream with nothing left fails the
    // load instead of giving an empty name.
    std::string m_name;

    template <class V>
    void Fields(V& v)
    {
        v(m_name);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 40.
class CComponentPlayerMachineGunComponent : public IComponentBase
{
public:
    std::string m_name;
    float m_maxSpread = 0.0f;
    float m_fireSpreadInc = 0.0f;
    float m_spreadDec = 0.0f;

    template <class V>
    void Fields(V& v)
    {
        v(m_name); v(m_maxSpread); v(m_fireSpreadInc); v(m_spreadDec);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Inherits its one-field list from SRecordNameEntry. A member added here would not be read until
// the struct had a Fields of its own.
struct CContainerFootStepSound : SRecordNameEntry {};

// Type 41.
class CComponentPlayerMechComponent : public IComponentBase
{
public:
    std::string m_name;
    float m_maxSpread = 0.0f;
    float m_fireSpreadInc = 0.0f;
    float m_spreadDec = 0.0f;
    std::vector<CContainerFootStepSound> m_stepSounds;
    float m_damageFactor = 0.0f;

    // Begins with the same four fields as the mounted gun record. m_damageFactor follows the list,
    // so if the list's count is refused this value does not come from its place in the data;
    // Load's result tells the caller.
    template <class V>
    void Fields(V& v)
    {
        v(m_name); v(m_maxSpread); v(m_fireSpreadInc); v(m_spreadDec); v(m_stepSounds);
        v(m_damageFactor);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 42.
class CComponentPlayerControlledFlyComponent : public IComponentBase
{
public:
    float m_minVerticalSpeed = 0.0f;

    // A field added here without matching data would consume bytes of whatever follows in the
    // stream, or fail the load at its end.
    template <class V>
    void Fields(V& v)
    {
        v(m_minVerticalSpeed);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};
