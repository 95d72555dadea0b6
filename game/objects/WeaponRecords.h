// Records of the player's arsenal: one weapon (58) with its fire modes, and the game-wide
// weapon settings (57). Field lists are in stream order (see RecordFields.h).
#pragma once

#include "game/objects/IComponentBase.h"
#include "game/objects/RecordFields.h"

// One entry of CComponentWeapon::m_visibleNodes. Wrapping the string in a struct gives the list
// element a Fields method of its own, like the other list elements here.
struct CContainerNodesVisibility
{
    std::string m_node;

    template <class V>
    void Fields(V& v)
    {
        v(m_node);
    }
};

// Adds nothing to its base, so its layout is that of SRecordNameEntry, and a change to the base
// changes every fire mode's sound list.
struct CContainerFireSound_ : SRecordNameEntry {};

struct CContainerSpriteTex
{
    std::string m_texture;

    template <class V>
    void Fields(V& v)
    {
        v(m_texture);
    }
};

// One fire mode of a weapon.
struct CContainerMultiFire
{
    int32_t m_projectileId = 0; // negative: launches nothing
    bool m_continuous = false;
    int32_t m_cooldown = 0;   // ms
    int32_t m_refireTime = 0; // ms
    int32_t m_recoilAnim = 0;
    // The default 0 is not the unlimited value, so a mode that was never read starts without
    // ammunition rather than with an endless supply.
    int32_t m_initialAmmo = 0; // -1: unlimited
    // The default 0 counts as an object id, since just negative values mean none. Code that builds
    // a mode by hand has to set -1 for no muzzle object.
    int32_t m_muzzleObjectId = 0; // negative: none
    std::string m_muzzleNode;
    std::string m_muzzleNode2;
    int32_t m_muzzleTime = 0;  // ms
    int32_t m_muzzleTime2 = 0; // ms
    std::vector<CContainerFireSound_> m_shotSounds;
    std::string m_reloadSound;
    std::string m_fireLoopSound;
    std::string m_fireStopSound;

    // The muzzle values are grouped by kind, not by muzzle: both nodes come first, then both
    // times. Visiting a node and its time as a pair would read a number where the stream has a
    // string.
    template <class V>
    void Fields(V& v)
    {
        v(m_projectileId); v(m_continuous); v(m_cooldown); v(m_refireTime); v(m_recoilAnim);
        v(m_initialAmmo); v(m_muzzleObjectId); v(m_muzzleNode); v(m_muzzleNode2);
        v(m_muzzleTime); v(m_muzzleTime2); v(m_shotSounds); v(m_reloadSound);
        v(m_fireLoopSound); v(m_fireStopSound);
    }
};

// Type 58.
class CComponentWeapon : public IComponentBase
{
public:
    std::string m_name;
    std::string m_modelFile;
    std::string m_modelNode;
    std::string m_model2File;
    std::string m_model2Node;
    std::vector<CContainerNodesVisibility> m_visibleNodes;
    int32_t m_weaponKind = 0;
    std::vector<CContainerMultiFire> m_fireModes; // mode 0: primary fire
    int32_t m_placementObjectId = 0;
    std::string m_placementOkNode;
    std::string m_placementBadNode;
    std::string m_beamTexture;
    bool m_canBeChanged = false;
    bool m_autoReload = false;
    bool m_canIgnoreTargets = false;
    int32_t m_placement = 0; // 0 ordinary, 1 on the ground, 2 on a wall
    int32_t m_pelletCount = 0;
    int32_t m_pelletPattern = 0;
    // Uses the same -1 convention as CContainerMultiFire::m_initialAmmo, so comparisons such as
    // ammo below maximum must handle -1 first.
    int32_t m_maxAmmo = 0; // -1: unlimited
    int32_t m_clipSize = 0;
    int32_t m_powerUpProbability = 0;
    int32_t m_powerUpId = 0;
    int32_t m_maxRange = 0;
    int32_t m_lockTime = 0; // ms
    int32_t m_lockAngle = 0; // degrees
    float m_damageFactor = 0.0f;
    float m_ringAngle = 0.0f;
    float m_maxSpread = 0.0f;
    float m_walkSpreadInc = 0.0f;
    float m_walkSpreadDec = 0.0f;
    float m_fireSpreadInc = 0.0f;
    std::string m_hudSprite;
    std::vector<CContainerSpriteTex> m_hudSpriteTextures;
    bool m_crossHairOnAxes = false;
    int32_t m_clipPosY = 0;
    int32_t m_clipBulletSpacing = 0;
    int32_t m_clipRowsCount = 0;
    int32_t m_clipRowsSpacing = 0;
    std::string m_collisionNode;
    std::string m_collisionNode2;
    bool m_usesSlot = false;
    bool m_weaponLayer = false;

    // The fire modes are nested in the middle of the record, so a change to CContainerMultiFire
    // moves every field from m_placementObjectId on, once for each mode in the list.
    template <class V>
    void Fields(V& v)
    {
        v(m_name); v(m_modelFile); v(m_modelNode); v(m_model2File); v(m_model2Node);
        v(m_visibleNodes); v(m_weaponKind); v(m_fireModes); v(m_placementObjectId);
        v(m_placementOkNode); v(m_placementBadNode); v(m_beamTexture); v(m_canBeChanged);
        v(m_autoReload); v(m_canIgnoreTargets); v(m_placement); v(m_pelletCount);
        v(m_pelletPattern); v(m_maxAmmo); v(m_clipSize); v(m_powerUpProbability);
        v(m_powerUpId); v(m_maxRange); v(m_lockTime); v(m_lockAngle); v(m_damageFactor);
        v(m_ringAngle); v(m_maxSpread); v(m_walkSpreadInc); v(m_walkSpreadDec);
        v(m_fireSpreadInc); v(m_hudSprite); v(m_hudSpriteTextures); v(m_crossHairOnAxes);
        v(m_clipPosY); v(m_clipBulletSpacing); v(m_clipRowsCount); v(m_clipRowsSpacing);
        v(m_collisionNode); v(m_collisionNode2); v(m_usesSlot); v(m_weaponLayer);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Aim-assist coefficients of one aim-assist level.
struct CContainerAutoAimCoefs
{
    // For the level at index 2 the value read here is replaced by CComponentWeaponManager::Load.
    int32_t m_rayLength = 0;
    int32_t m_rayLengthAimed = 0;
    float m_blendRateTarget = 0.0f; // per second
    int32_t m_switchDelay = 0;      // ms
    int32_t m_keepDelay = 0;        // ms
    float m_blendRateFree = 0.0f;   // per second
    int32_t m_releaseDelay = 0;     // ms
    // A float although it counts milliseconds, unlike the integer delays above, so its type must
    // not be changed to match them.
    float m_blendTime = 0.0f;       // ms
    int32_t m_camFollowTargetDelay = 0;
    float m_bodyCoreSizeCoef = 0.0f;

    template <class V>
    void Fields(V& v)
    {
        v(m_rayLength); v(m_rayLengthAimed); v(m_blendRateTarget); v(m_switchDelay);
        v(m_keepDelay); v(m_blendRateFree); v(m_releaseDelay); v(m_blendTime);
        v(m_camFollowTargetDelay); v(m_bodyCoreSizeCoef);
    }
};

// Refers to a weapon by id and does not contain it: the weapon's own data is in a CComponentWeapon
// record.
struct CContainerWeaponEntry
{
    int32_t m_weaponId = 0;
    bool m_available = false;
    bool m_default = false;

    template <class V>
    void Fields(V& v)
    {
        v(m_weaponId); v(m_available); v(m_default);
    }
};

// Type 57.
class CComponentWeaponManager : public IComponentBase
{
public:
    std::vector<CContainerAutoAimCoefs> m_aimAssistLevels; // indexed by aim-assist level
    std::string m_name;
    int32_t m_slotCount = 0;
    std::vector<CContainerWeaponEntry> m_weapons;

    template <class V>
    void Fields(V& v)
    {
        v(m_aimAssistLevels); v(m_name); v(m_slotCount); v(m_weapons);
    }

    // Reads every field; the third aim-assist level, when present, always gets a ray length of
    // 200 and a target blend rate of 14, whatever the stream holds.
    bool Load(CMemoryStream* stream)
    {
        // The result is kept rather than returned at once, because the fixed values below have to
        // be written after the read, which would otherwise overwrite them.
        const bool ok = ReadRecordFields(*this, stream);
        // Index 2 exists from three levels up; with two levels nothing is changed. The test looks
        // at the list and not at ok, so a failed read that still produced three levels gets the
        // fixed values too.
        if (m_aimAssistLevels.size() > 2) {
            // Just these two fields are fixed. m_rayLengthAimed and the delays of the same level
            // keep what the stream gave them.
            m_aimAssistLevels[2].m_rayLength = 200;
            m_aimAssistLevels[2].m_blendRateTarget = 14.0f;
        }
        return ok;
    }
};
