// Records of the world components: waypoint (6), trigger (5), built-in shapes (105, 106, 107),
// interactive (56), spawn manager (74), breakable (15), effect (112), light (10), sound
// emitter (78), teleport (77), run-script (17), damage emitter (81) and throwable (20).
// Field lists are in stream order (see RecordFields.h).
#pragma once

#include "game/objects/IComponentBase.h"
#include "game/objects/RecordFields.h"

// Type 6: one waypoint of a path. The waypoint object derives from it.
class CComponentWaypoint : public IComponentBase
{
public:
    int32_t m_id = 0;
    bool m_startEnabled = false;
    float m_position[3] = {0.0f, 0.0f, 0.0f};
    int32_t m_nextId = 0; // negative: none
    bool m_pointFlags[5] = {false, false, false, false, false};
    float m_radius = 0.0f;
    uint8_t m_pointBytes[4] = {0, 0, 0, 0};
    bool m_lastFlag = false;

    template <class V>
    void Fields(V& v)
    {
        v(m_id); v(m_startEnabled); v(m_position); v(m_nextId); v(m_pointFlags); v(m_radius);
        v(m_pointBytes); v(m_lastFlag);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 5.
class CComponentTrigger : public IComponentBase
{
public:
    int32_t m_objectId = 0;
    float m_position[3] = {0.0f, 0.0f, 0.0f};
    float m_scale[3] = {0.0f, 0.0f, 0.0f};
    int32_t m_runCount = 0; // 0 or less: no limit
    bool m_startEnabled = false;
    std::string m_script;
    int32_t m_targetId = 0; // negative or not found: the player

    template <class V>
    void Fields(V& v)
    {
        v(m_objectId); v(m_position); v(m_scale); v(m_runCount); v(m_startEnabled); v(m_script);
        v(m_targetId);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 105: the box stands on its origin, x and y centred, z from 0 to the height.
class CComponentBuiltinBox : public IComponentBase
{
public:
    float m_size[3] = {0.0f, 0.0f, 0.0f};
    int32_t m_boxValue[6] = {0, 0, 0, 0, 0, 0};
    uint8_t m_boxBytes[6][4] = {};

    template <class V>
    void Fields(V& v)
    {
        v(m_size);
        for (int i = 0; i < 6; ++i) { // interleaved: value i, then its four bytes
            v(m_boxValue[i]); v(m_boxBytes[i]);
        }
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 106.
class CComponentBuiltinPlane : public IComponentBase
{
public:
    float m_planeFloat1 = 0.0f;
    float m_planeFloat2 = 0.0f;
    int32_t m_planeValue = 0;
    uint8_t m_planeBytes[4] = {0, 0, 0, 0};

    template <class V>
    void Fields(V& v)
    {
        v(m_planeFloat1); v(m_planeFloat2); v(m_planeValue); v(m_planeBytes);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 107.
class CComponentBuiltinCylinder : public IComponentBase
{
public:
    float m_radius = 0.0f;
    float m_height = 0.0f;
    bool m_cylinderFlag = false;
    int32_t m_cylinderValue1 = 0;
    uint8_t m_cylinderBytes1[4] = {0, 0, 0, 0};
    int32_t m_cylinderValue2 = 0;
    uint8_t m_cylinderBytes2[4] = {0, 0, 0, 0};
    int32_t m_cylinderValue3 = 0;
    int32_t m_cylinderValue4 = 0;
    int32_t m_cylinderValue5 = 0;
    uint8_t m_cylinderBytes3[8] = {0, 0, 0, 0, 0, 0, 0, 0};

    template <class V>
    void Fields(V& v)
    {
        v(m_radius); v(m_height); v(m_cylinderFlag); v(m_cylinderValue1); v(m_cylinderBytes1);
        v(m_cylinderValue2); v(m_cylinderBytes2); v(m_cylinderValue3); v(m_cylinderValue4);
        v(m_cylinderValue5); v(m_cylinderBytes3);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 56.
class CComponentInteractive : public IComponentBase
{
public:
    bool m_componentEnabled = false;
    float m_margin[3] = {0.0f, 0.0f, 0.0f};
    std::string m_buttonNodeName;
    std::string m_pressedNodeName;
    std::string m_usedNodeName;
    std::string m_script;
    bool m_reusable = false;
    bool m_minigame = false;
    std::string m_minigameMap;
    std::string m_sound;

    template <class V>
    void Fields(V& v)
    {
        v(m_componentEnabled); v(m_margin); v(m_buttonNodeName); v(m_pressedNodeName);
        v(m_usedNodeName); v(m_script); v(m_reusable); v(m_minigame); v(m_minigameMap); v(m_sound);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

struct CContainerEnemy
{
    int32_t m_templateId = 0; // -1: no enemy at this location in this wave
    int32_t m_delay = 0;      // ms after the wave start
    int32_t m_scriptArg = 0;  // -1: no "run" script event

    template <class V>
    void Fields(V& v)
    {
        v(m_templateId); v(m_delay); v(m_scriptArg);
    }
};

struct CContainerWave
{
    std::vector<CContainerEnemy> m_enemies; // entry i belongs to spawn location i
    int32_t m_group = 0;
    int32_t m_startBelow = 0;

    template <class V>
    void Fields(V& v)
    {
        v(m_enemies); v(m_group); v(m_startBelow);
    }
};

// Type 74. A wave read from data may hold fewer enemy entries than there are locations; the
// record keeps it as read (padding at read time would let a small stream allocate locations x
// waves entries), and users treat a missing entry as no enemy (-1).
class CComponentSpawnManager : public IComponentBase
{
public:
    std::vector<int32_t> m_spawnPointIds;
    std::vector<CContainerWave> m_waves;
    bool m_loop = false;
    bool m_oldAliens = false;

    template <class V>
    void Fields(V& v)
    {
        v(m_spawnPointIds); v(m_waves); v(m_loop); v(m_oldAliens);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

struct CContainerCapsule_
{
    float m_length = 0.0f; // exactly 0: a sphere
    float m_radius = 0.0f;
    float m_offset[3] = {0.0f, 0.0f, 0.0f};
    float m_rotation[3] = {0.0f, 0.0f, 0.0f}; // degrees
    std::string m_nodeName;                   // empty: the object itself

    template <class V>
    void Fields(V& v)
    {
        v(m_length); v(m_radius); v(m_offset); v(m_rotation); v(m_nodeName);
    }
};

// Type 15.
class CComponentBreakable : public IComponentBase
{
public:
    std::vector<CContainerCapsule_> m_bodies;

    template <class V>
    void Fields(V& v)
    {
        v(m_bodies);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 112.
class CComponentBuiltinEffect : public IComponentBase
{
public:
    std::string m_effectName;
    int32_t m_linkObjectId = 0;
    std::string m_secondName;
    bool m_autoStart = false;
    bool m_skipLoad = false;

    template <class V>
    void Fields(V& v)
    {
        v(m_effectName); v(m_linkObjectId); v(m_secondName); v(m_autoStart); v(m_skipLoad);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 10.
class CComponentLight : public IComponentBase
{
public:
    int32_t m_lightKind = 0;
    uint8_t m_color[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    bool m_lightFlag = false;
    float m_range1 = 0.0f;
    float m_range2 = 0.0f;

    template <class V>
    void Fields(V& v)
    {
        v(m_lightKind); v(m_color); v(m_lightFlag); v(m_range1); v(m_range2);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 78.
class CComponentSoundEmitter : public IComponentBase
{
public:
    std::vector<std::string> m_sounds;
    bool m_loop = false;
    bool m_pauseOnParalyze = false;
    float m_range = 0.0f;
    int32_t m_fadeInMs = 0;
    int32_t m_fadeOutMs = 0;
    uint8_t m_emitterBytes[4] = {0, 0, 0, 0};

    template <class V>
    void Fields(V& v)
    {
        v(m_sounds); v(m_loop); v(m_pauseOnParalyze); v(m_range); v(m_fadeInMs); v(m_fadeOutMs);
        v(m_emitterBytes);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 77 (layout shared with types 2, 79, 80, 83 and 89: two int32).
class CComponentTeleport : public IComponentBase
{
public:
    int32_t m_range = 0;
    int32_t m_targetId = 0;

    template <class V>
    void Fields(V& v)
    {
        v(m_range); v(m_targetId);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 17.
class CComponentRunScript : public IComponentBase
{
public:
    std::string m_script;
    int32_t m_timerPeriod = 0; // ms; 0: no timer

    template <class V>
    void Fields(V& v)
    {
        v(m_script); v(m_timerPeriod);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 81.
class CComponentDamageEmitter : public IComponentBase
{
public:
    int32_t m_damagePerSecond = 0;
    int32_t m_radius = 0;
    int32_t m_duration = 0; // ms after each "activate"
    bool m_eventSign = false;

    template <class V>
    void Fields(V& v)
    {
        v(m_damagePerSecond); v(m_radius); v(m_duration); v(m_eventSign);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 20.
class CComponentThrowable : public IComponentBase
{
public:
    bool m_throwableFlag = false;

    template <class V>
    void Fields(V& v)
    {
        v(m_throwableFlag);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};
