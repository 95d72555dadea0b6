// Records of the smaller machine and alien enemies (fire trail 46, drone 50, laser turret 51,
// cannon 52, tentacle 54, machine gun 55) and of the self-moving level machinery (car AI 70,
// its per-object configuration 71, door 73, elevator 75). Field lists are in stream order
// (see RecordFields.h).
#pragma once

#include "game/objects/IComponentBase.h"
#include "game/objects/RecordFields.h"
#include "game/objects/SceneRecords.h"

// Type 46.
class CComponentFireTrailAI : public IComponentBase
{
public:
    float m_damage = 0.0f;
    // Component updates receive milliseconds, so a step is speed * dt / 1000: 500 over 33 ms is
    // 16.5 units, and integer arithmetic would drop the half.
    int32_t m_speed = 0; // units per second
    int32_t m_partCount = 0;

    template <class V>
    void Fields(V& v)
    {
        v(m_damage); v(m_speed); v(m_partCount);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// A type of its own over the shared name layout, which keeps these sounds apart from the other
// name lists at compile time.
struct CContainerFireSound : SRecordNameEntry {};

// Type 50. m_trailSamples comes from data and may be 0: users must not divide by it.
class CComponentDroneAI : public IComponentBase
{
public:
    bool m_followTarget = false;
    int32_t m_projectileTemplate = 0;
    std::vector<CContainerFireSound> m_fireSounds;
    // The minimum and maximum pairs in this record are stored as read. Nothing here checks that
    // the minimum is the smaller, so code drawing a value between them has to cope with equal or
    // reversed bounds.
    int32_t m_hoverMin = 0;
    int32_t m_hoverMax = 0;
    int32_t m_detectDistance = 0;
    int32_t m_targetDistanceMin = 0;
    int32_t m_targetDistanceMax = 0;
    int32_t m_speed = 0;
    float m_hoverProbe = 0.0f;
    float m_hoverRate = 0.0f;
    float m_minClearance = 0.0f;
    int32_t m_wanderTimeMin = 0; // ms
    // The upper bound is exclusive: 1000 and 3000 give 1000 to 2999, a span of 2000. Equal bounds
    // leave an empty span, which must not be used as a divisor.
    int32_t m_wanderTimeMax = 0; // ms, not included
    float m_wanderSpeed = 0.0f;
    int32_t m_trailSamples = 0;
    float m_followDistance = 0.0f;
    float m_followRate = 0.0f;
    int32_t m_burstPauseMin = 0; // ms
    int32_t m_burstPauseMax = 0; // ms, not included
    // Not a time, unlike the fields of the same name in CComponentMachineGunAI, which are
    // milliseconds. With 3 and 6 the possible values are 3, 4 and 5; a constant 3 needs 3 and 4.
    int32_t m_burstMin = 0;
    int32_t m_burstMax = 0; // not included
    int32_t m_shotInterval = 0; // ms
    float m_avoidLookAhead = 0.0f;
    float m_avoidStrength = 0.0f;
    int32_t m_separationDistance = 0;
    float m_separationStrength = 0.0f;
    float m_giveUpDamping = 0.0f;

    // m_fireSounds comes third and varies in length, so no field from m_hoverMin on has a fixed
    // offset.
    template <class V>
    void Fields(V& v)
    {
        v(m_followTarget); v(m_projectileTemplate); v(m_fireSounds); v(m_hoverMin);
        v(m_hoverMax); v(m_detectDistance); v(m_targetDistanceMin); v(m_targetDistanceMax);
        v(m_speed); v(m_hoverProbe); v(m_hoverRate); v(m_minClearance); v(m_wanderTimeMin);
        v(m_wanderTimeMax); v(m_wanderSpeed); v(m_trailSamples); v(m_followDistance);
        v(m_followRate); v(m_burstPauseMin); v(m_burstPauseMax); v(m_burstMin); v(m_burstMax);
        v(m_shotInterval); v(m_avoidLookAhead); v(m_avoidStrength); v(m_separationDistance);
        v(m_separationStrength); v(m_giveUpDamping);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

struct CContainerWaypoints
{
    // An id and not a position or a list index, so it has to be resolved to a waypoint before use.
    int32_t m_waypoint = 0; // waypoint id

    template <class V>
    void Fields(V& v)
    {
        v(m_waypoint);
    }
};

struct CContainerSound_______ : SRecordNameEntry {};

// Type 51.
class CComponentLaserTurretAI : public IComponentBase
{
public:
    int32_t m_projectileTemplate = 0;
    int32_t m_muzzleTemplate = 0;
    std::string m_node;
    int32_t m_muzzleTime = 0; // ms
    int32_t m_scatter = 0;
    bool m_friendly = false;
    bool m_attackFast = false;
    std::string m_node2;
    float m_rotationSpeed = 0.0f;
    int32_t m_shotsPerPoint = 0;
    // May be empty after a successful read, so code that steps through the points has to check the
    // size before indexing or wrapping around.
    std::vector<CContainerWaypoints> m_aimPoints;
    int32_t m_shotRange = 0;
    std::vector<CContainerSound_______> m_fireSounds;

    // m_node and m_node2 are both strings, with four fields between them. Exchanging the two calls
    // would not make the read fail; it would silently swap the names.
    template <class V>
    void Fields(V& v)
    {
        v(m_projectileTemplate); v(m_muzzleTemplate); v(m_node); v(m_muzzleTime); v(m_scatter);
        v(m_friendly); v(m_attackFast); v(m_node2); v(m_rotationSpeed); v(m_shotsPerPoint);
        v(m_aimPoints); v(m_shotRange); v(m_fireSounds);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 52: no fields.
class CComponentCannonAI : public CComponentNoFields {};

// Type 54.
class CComponentTentacleAI : public IComponentBase
{
public:
    // A rate per second, while updates count milliseconds: 200 over 50 ms is 10 units.
    int32_t m_growSpeed = 0; // units per second
    std::string m_segmentBaseNode;
    std::string m_segmentTipNode;

    template <class V>
    void Fields(V& v)
    {
        v(m_growSpeed); v(m_segmentBaseNode); v(m_segmentTipNode);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 55.
class CComponentMachineGunAI : public IComponentBase
{
public:
    int32_t m_projectileTemplate = 0;
    std::string m_fireNode;
    std::string m_flashNode;
    float m_yawSpeed = 0.0f;
    float m_pitchMin = 0.0f;
    float m_pitchMax = 0.0f;
    std::string m_node3;
    int32_t m_fireDelay = 0; // ms
    // Burst and pause lengths are times with an exclusive upper bound: 500 and 1500 give 500 to
    // 1499 ms.
    int32_t m_burstMin = 0;  // ms
    int32_t m_burstMax = 0;  // ms, not included
    int32_t m_pauseMin = 0;  // ms
    int32_t m_pauseMax = 0;  // ms, not included
    float m_value13 = 0.0f;
    std::string m_fireSound;
    std::string m_burstEndSound;
    // The flag does not change the layout. The rocket fields after it are in the stream and are
    // read even when it is false, so a filled m_rocketTemplate does not mean that rockets are
    // fired.
    bool m_firesRockets = false;
    int32_t m_rocketTemplate = 0;
    // Eighteenth in the stream; leaving out its read would make m_rocketInterval take the string's
    // bytes.
    std::string m_string18;
    int32_t m_rocketInterval = 0; // ms
    std::string m_rocketSound;

    // Strings are mixed in with the numbers, so the position of nearly every number depends on the
    // lengths of the strings before it.
    template <class V>
    void Fields(V& v)
    {
        v(m_projectileTemplate); v(m_fireNode); v(m_flashNode); v(m_yawSpeed); v(m_pitchMin);
        v(m_pitchMax); v(m_node3); v(m_fireDelay); v(m_burstMin); v(m_burstMax); v(m_pauseMin);
        v(m_pauseMax); v(m_value13); v(m_fireSound); v(m_burstEndSound); v(m_firesRockets);
        v(m_rocketTemplate); v(m_string18); v(m_rocketInterval); v(m_rocketSound);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 70.
class CComponentCarAI : public IComponentBase
{
public:
    // These values are common to all objects using the record; what differs from car to car is in
    // CComponentCarAI_Config.
    int32_t m_gunnerTemplate = 0;
    int32_t m_gunTemplate = 0;
    std::string m_gunNode;
    std::string m_hiddenNode;

    template <class V>
    void Fields(V& v)
    {
        v(m_gunnerTemplate); v(m_gunTemplate); v(m_gunNode); v(m_hiddenNode);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 71.
class CComponentCarAI_Config : public IComponentBase
{
public:
    // Kept apart from type 70 so that cars sharing one CComponentCarAI record can start at
    // different waypoints.
    int32_t m_startWaypoint = 0;
    bool m_armed = false;

    template <class V>
    void Fields(V& v)
    {
        v(m_startWaypoint); v(m_armed);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 73.
class CComponentDoorAI : public IComponentBase
{
public:
    // A whole number, so a distance computed as a float is compared with it after conversion. The
    // default 0 stands until a read replaces it.
    int32_t m_openDistance = 0;
    std::string m_node1;
    std::string m_node2;

    template <class V>
    void Fields(V& v)
    {
        v(m_openDistance); v(m_node1); v(m_node2);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 75.
class CComponentElevatorAI : public IComponentBase
{
public:
    int32_t m_startWaypoint = 0;
    int32_t m_endWaypoint = 0;
    // Stored as read, with 0 as the default, so a travel time computed as distance / speed needs a
    // check for 0 first.
    float m_speed = 0.0f;

    template <class V>
    void Fields(V& v)
    {
        v(m_startWaypoint); v(m_endWaypoint); v(m_speed);
    }
    // False means that the stream ended early or an earlier read from it had already failed;
    // m_speed, read last, may then still hold its previous value.
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};
