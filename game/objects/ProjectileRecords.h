// Records of what flies: projectile (30), grenade (28), grenade trap launcher and trigger (96,
// 97), thrown objects (45) and scripted jumps (27); and of the remote players of a match (34)
// with their weapons (33). Field lists are in stream order (see RecordFields.h).
#pragma once

#include "game/objects/IComponentBase.h"
#include "game/objects/RecordFields.h"

// Fills data objects for projectiles, grenades, thrown objects, jumps and remote players from a
// stream. The records share one path: Load passes the object to ReadRecordFields, the reader walks
// Fields, and lists of elements are read through the elements' own Fields. Flags and ids are
// stored without being interpreted, so a flag does not change which fields are read. Members may
// be used as a complete record only after Load returned true, because a failed load leaves the
// part read so far in place.
struct CContainerSounds___ : SRecordNameEntry {};

// Type 30.
class CComponentProjectile : public IComponentBase
{
public:
    bool m_passive = false;
    float m_damage = 0.0f;
    float m_falloff = 0.0f;
    float m_explosionRadius = 0.0f;
    float m_value5 = 0.0f;
    int32_t m_speed = 0; // units per second
    int32_t m_length = 0;
    int32_t m_hitRadius = 0;
    int32_t m_growRate = 0;
    std::string m_animation;
    std::string m_animation2;
    float m_value12 = 0.0f;
    float m_homingRate = 0.0f;
    std::string m_impactEffect;
    std::vector<CContainerSounds___> m_impactSounds;
    int32_t m_launchSoundRange = 0;
    // Does not control the reading: m_string18 and m_trailNode are in the stream even when this is
    // false.
    bool m_hasTrailNode = false;
    std::string m_string18;
    std::string m_trailNode;
    float m_cameraShake = 0.0f;
    // This flag and the next three are separate bytes; loading does not stop several from being
    // true at once.
    bool m_continuous = false;
    bool m_ballistic = false;
    bool m_bullet = false;
    bool m_ray = false;
    std::string m_texture;
    int32_t m_width = 0;
    bool m_railgun = false;
    int32_t m_railTime = 0; // ms
    float m_railFadeRate = 0.0f;

    // The smallest record is 83 bytes: 15 numbers (60), 7 flags (7), 6 empty strings (12) and an
    // empty list (4). The rail fields are read for non-railgun projectiles as well.
    template <class V>
    void Fields(V& v)
    {
        v(m_passive); v(m_damage); v(m_falloff); v(m_explosionRadius); v(m_value5); v(m_speed);
        v(m_length); v(m_hitRadius); v(m_growRate); v(m_animation); v(m_animation2);
        v(m_value12); v(m_homingRate); v(m_impactEffect); v(m_impactSounds);
        v(m_launchSoundRange); v(m_hasTrailNode); v(m_string18); v(m_trailNode);
        v(m_cameraShake); v(m_continuous); v(m_ballistic); v(m_bullet); v(m_ray); v(m_texture);
        v(m_width); v(m_railgun); v(m_railTime); v(m_railFadeRate);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

struct CContainerGrenadeSound : SRecordNameEntry {};

// Type 28.
class CComponentGrenade : public IComponentBase
{
public:
    int32_t m_fuseTime = 0; // ms
    float m_damage = 0.0f;
    int32_t m_damageRadius = 0;
    int32_t m_throwSpeed = 0;
    int32_t m_throwLift = 0;
    bool m_sticky = false;
    bool m_eventFlag = false;
    int32_t m_explosionEffectId = 0;
    bool m_explodeOnContact = false;
    int32_t m_damageType = 0;
    std::string m_sound1;
    std::string m_sound2;
    std::vector<CContainerGrenadeSound> m_bounceSounds;

    // The one-byte flags shift what follows: m_sticky is at byte 20, m_explosionEffectId at byte
    // 22 and m_damageType at byte 27.
    template <class V>
    void Fields(V& v)
    {
        v(m_fuseTime); v(m_damage); v(m_damageRadius); v(m_throwSpeed); v(m_throwLift);
        v(m_sticky); v(m_eventFlag); v(m_explosionEffectId); v(m_explodeOnContact);
        v(m_damageType); v(m_sound1); v(m_sound2); v(m_bounceSounds);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 96.
class CComponentGrenadeData : public IComponentBase
{
public:
    int32_t m_grenadeId = 0;
    int32_t m_value2 = 0;
    int32_t m_targetWaypoint = 0;

    template <class V>
    void Fields(V& v)
    {
        v(m_grenadeId); v(m_value2); v(m_targetWaypoint);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 97.
class CComponentGrenadeTrigger : public IComponentBase
{
public:
    int32_t m_rearmSeconds = 0;
    std::string m_readyNode;
    // Ids are kept in stream order, duplicates included, and loading does not look them up. Each
    // takes 4 bytes, so 3 launchers need 16 bytes with the count.
    std::vector<int32_t> m_launchers; // object ids

    template <class V>
    void Fields(V& v)
    {
        v(m_rearmSeconds); v(m_readyNode); v(m_launchers);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

struct CContainerFile : SRecordNameEntry {};

// Type 45.
class CComponentThrowMotion : public IComponentBase
{
public:
    float m_speed = 0.0f;
    int32_t m_damage = 0;
    int32_t m_radius = 0;
    // Three floats without a count, stored as read: they are not normalised, and a zero vector is
    // accepted.
    float m_elevateDir[3] = {0.0f, 0.0f, 0.0f};
    int32_t m_elevateDist = 0;
    int32_t m_elevateSpeed = 0;
    std::string m_shownNode;
    std::string m_hiddenNode;
    std::vector<CContainerFile> m_explodeSounds;

    template <class V>
    void Fields(V& v)
    {
        v(m_speed); v(m_damage); v(m_radius); v(m_elevateDir); v(m_elevateDist);
        v(m_elevateSpeed); v(m_shownNode); v(m_hiddenNode); v(m_explodeSounds);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Has no Load because it is read as part of the list in CComponentJump. One jump takes at least 10
// bytes, so 25 bytes after the count allow 2 jumps and a count of 3 is refused.
struct CContainerJump
{
    std::string m_animation;
    float m_height = 0.0f;
    float m_animSpeed = 0.0f;

    template <class V>
    void Fields(V& v)
    {
        v(m_animation); v(m_height); v(m_animSpeed);
    }
};

// Type 27.
class CComponentJump : public IComponentBase
{
public:
    std::vector<CContainerJump> m_jumps;

    template <class V>
    void Fields(V& v)
    {
        v(m_jumps);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Adds no field to its base, so an entry is encoded exactly like a plain string.
struct CContainerAnims : SRecordNameEntry {};

// One weapon a remote player can carry.
struct CContainerWeapons
{
    int32_t m_weaponType = 0; // library id of the player's weapon object of this type
    int32_t m_remoteWeaponId = 0;
    std::string m_attachNode;
    int32_t m_secondWeaponId = 0; // 0 or less: none
    std::string m_secondAttachNode;
    bool m_available = false;
    bool m_flag7 = false;
    std::vector<CContainerAnims> m_anims; // movement animations; callers check the count

    // m_secondAttachNode is read even if m_secondWeaponId means none. The smallest weapon entry is
    // 22 bytes, with its animation list empty.
    template <class V>
    void Fields(V& v)
    {
        v(m_weaponType); v(m_remoteWeaponId); v(m_attachNode); v(m_secondWeaponId);
        v(m_secondAttachNode); v(m_available); v(m_flag7); v(m_anims);
    }
};

// Type 34.
class CComponentRemotePlayer : public IComponentBase
{
public:
    // The 21 floats take the first 84 bytes, which puts m_value22 at place 22 and the weapon count
    // at byte 88.
    float m_tuning[21] = {};
    int32_t m_value22 = 0;
    std::vector<CContainerWeapons> m_weapons;
    // Plain strings need no element class, as the reader has an overload for them. If reading a
    // weapon fails, this list stays empty.
    std::vector<std::string> m_actionAnims;

    template <class V>
    void Fields(V& v)
    {
        v(m_tuning); v(m_value22); v(m_weapons); v(m_actionAnims);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 33.
class CComponentRemoteWeapon : public IComponentBase
{
public:
    int32_t m_muzzleObjectId = 0;
    std::string m_muzzleNode;
    std::string m_string3;
    int32_t m_muzzleTime = 0; // ms
    int32_t m_value5 = 0;

    // At least 16 bytes: three integers and two empty strings. m_muzzleTime follows both strings,
    // so its offset depends on their lengths.
    template <class V>
    void Fields(V& v)
    {
        v(m_muzzleObjectId); v(m_muzzleNode); v(m_string3); v(m_muzzleTime); v(m_value5);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};
