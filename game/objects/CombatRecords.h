// Records of the combat body and perception of enemies, targets and players: health (13),
// targetable (14), motion (16), awareness (18), AI (65), AI controller (19), enemy group (29)
// and enemy grenades (98). Field lists are in stream order (see RecordFields.h).
#pragma once

#include "game/objects/IComponentBase.h"
#include "game/objects/RecordFields.h"

// An animation name with its speed factor; the health record's three animation lists each have
// their own element class.
struct CContainerAnimationEntry
{
    std::string m_name;
    float m_speed = 0.0f;

    template <class V>
    void Fields(V& v)
    {
        v(m_name); v(m_speed);
    }
};
struct CContainerAnimation : CContainerAnimationEntry {};
struct CContainerAnimation_ : CContainerAnimationEntry {};
struct CContainerAnimation__ : CContainerAnimationEntry {};

struct CContainerSounds : SRecordNameEntry {};
struct CContainerSounds_ : SRecordNameEntry {};

// Type 13.
class CComponentHealth : public IComponentBase
{
public:
    float m_maxHealth = 0.0f;
    int32_t m_paralyzeDuration = 0; // ms
    int32_t m_minHurtDuration = 0;  // ms
    std::vector<CContainerAnimation> m_hurtAnimations;
    std::vector<CContainerSounds> m_hurtSounds;
    std::vector<CContainerAnimation_> m_extraAnimations;
    std::vector<CContainerAnimation__> m_deathAnimations;
    std::vector<CContainerSounds_> m_deathSounds;
    std::string m_hurtMaterialFile;
    std::string m_hurtMaterialName;
    std::string m_deathMaterialFile;
    std::string m_deathMaterialName;
    std::string m_paralyzeMaterialFile;
    std::string m_paralyzeMaterialName;
    std::vector<std::string> m_ignoredNodes;
    bool m_dropsPowerUp = false;

    template <class V>
    void Fields(V& v)
    {
        v(m_maxHealth); v(m_paralyzeDuration); v(m_minHurtDuration); v(m_hurtAnimations);
        v(m_hurtSounds); v(m_extraAnimations); v(m_deathAnimations); v(m_deathSounds);
        v(m_hurtMaterialFile); v(m_hurtMaterialName); v(m_deathMaterialFile);
        v(m_deathMaterialName); v(m_paralyzeMaterialFile); v(m_paralyzeMaterialName);
        v(m_ignoredNodes); v(m_dropsPowerUp);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// One hit body of a targetable object. The schema's field names are kept; what the targetable
// component reads them as is noted beside them.
struct CContainerCapsule
{
    float m_length = 0.0f; // 0: a sphere
    float m_radius = 0.0f;
    float m_position[3] = {0.0f, 0.0f, 0.0f};  // the offset
    float m_rotation[3] = {0.0f, 0.0f, 0.0f};  // degrees, capsules only
    float m_value9 = 0.0f;                     // the capsule's axis offset of its shot point
    float m_damageFactor = 0.0f;
    bool m_flag = false;
    std::string m_node; // empty: the object itself

    template <class V>
    void Fields(V& v)
    {
        v(m_length); v(m_radius); v(m_position); v(m_rotation); v(m_value9); v(m_damageFactor);
        v(m_flag); v(m_node);
    }
};

// Type 14.
class CComponentTargetable : public IComponentBase
{
public:
    // The schema's field names are kept; what the targetable component reads them as is noted
    // beside the ones whose names say otherwise.
    bool m_targetable = false;
    bool m_flag2 = false;              // target visible to the player
    bool m_lockable = false;
    std::vector<CContainerCapsule> m_bodies;
    std::string m_lowHealthEffect;
    float m_lowHealthPercent = 0.0f;
    std::string m_hitSound;            // the low-health sound, started by a hit effect
    bool m_hitSoundLoops = false;      // whether the low-health sound loops
    std::string m_damageEffect;        // the hit effect
    std::string m_damageNode;          // the low-health effect's node; hit effects go there too
    std::string m_deathEffect;
    std::string m_deathNode;

    template <class V>
    void Fields(V& v)
    {
        v(m_targetable); v(m_flag2); v(m_lockable); v(m_bodies); v(m_lowHealthEffect);
        v(m_lowHealthPercent); v(m_hitSound); v(m_hitSoundLoops); v(m_damageEffect);
        v(m_damageNode); v(m_deathEffect); v(m_deathNode);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 16.
class CComponentMotion : public IComponentBase
{
public:
    std::string m_motionNode;
    std::string m_moveAnimation;
    float m_moveAnimationSpeed = 0.0f;
    std::string m_runAnimation;
    float m_runAnimationSpeed = 0.0f;
    std::string m_strafeLeftAnimation;
    float m_strafeLeftAnimationSpeed = 0.0f;
    std::string m_strafeRightAnimation;
    float m_strafeRightAnimationSpeed = 0.0f;
    bool m_flag = false;

    template <class V>
    void Fields(V& v)
    {
        v(m_motionNode); v(m_moveAnimation); v(m_moveAnimationSpeed); v(m_runAnimation);
        v(m_runAnimationSpeed); v(m_strafeLeftAnimation); v(m_strafeLeftAnimationSpeed);
        v(m_strafeRightAnimation); v(m_strafeRightAnimationSpeed); v(m_flag);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 18.
class CComponentAwareness : public IComponentBase
{
public:
    float m_sightDistance = 0.0f;
    float m_sightAngle = 0.0f; // full cone width, degrees
    float m_alertSightDistance = 0.0f;
    float m_alertSightAngle = 0.0f;
    float m_hearingDistance = 0.0f;
    float m_closeDistance = 0.0f;
    bool m_raiseCloseEvent = false;
    float m_eyeHeightPercent = 0.0f;
    float m_value9 = 0.0f;

    template <class V>
    void Fields(V& v)
    {
        v(m_sightDistance); v(m_sightAngle); v(m_alertSightDistance); v(m_alertSightAngle);
        v(m_hearingDistance); v(m_closeDistance); v(m_raiseCloseEvent); v(m_eyeHeightPercent);
        v(m_value9);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 65.
class CComponentAI : public IComponentBase
{
public:
    bool m_isTactical = false;
    bool m_hasRangeAttack = false;
    bool m_hasStomp = false;
    bool m_hasKamikaze = false;
    bool m_useCoversForAttack = false;
    bool m_useTeleport = false;
    bool m_useFlank = false;
    bool m_flag8 = false;
    int32_t m_goal = 0; // -1: no goal

    template <class V>
    void Fields(V& v)
    {
        v(m_isTactical); v(m_hasRangeAttack); v(m_hasStomp); v(m_hasKamikaze);
        v(m_useCoversForAttack); v(m_useTeleport); v(m_useFlank); v(m_flag8); v(m_goal);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 19.
class CComponentAIController : public IComponentBase
{
public:
    int32_t m_activePercent = 0;

    template <class V>
    void Fields(V& v)
    {
        v(m_activePercent);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 29.
class CComponentEnemyGroup : public IComponentBase
{
public:
    int32_t m_groupId = 0; // negative: no squad
    bool m_assignPlayerTarget = false;
    bool m_canSearchTarget = false;

    template <class V>
    void Fields(V& v)
    {
        v(m_groupId); v(m_assignPlayerTarget); v(m_canSearchTarget);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 98.
class CComponentEnemyGrenades : public IComponentBase
{
public:
    std::vector<int32_t> m_grenadeTemplates;

    template <class V>
    void Fields(V& v)
    {
        v(m_grenadeTemplates);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};
