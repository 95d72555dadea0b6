// Records of a level: its properties with step sounds (66), the campaign and multiplayer level
// lists (67, 68), zone structure (2, 3, 4) and object pools (72). Field lists are in stream
// order (see RecordFields.h).
#pragma once

#include "game/objects/IComponentBase.h"
#include "game/objects/RecordFields.h"

struct CContainerLodLevel
{
    float m_distance = 0.0f;

    // The order of the v calls is the layout of the stream. Records carry no tag or length, so
    // adding, dropping or moving a call shifts what every later field receives. Being a template,
    // the one list can serve different kinds of visitor.
    template <class V>
    void Fields(V& v)
    {
        v(m_distance);
    }
};

struct CContainerAchievement
{
    std::string m_name;

    template <class V>
    void Fields(V& v)
    {
        v(m_name);
    }
};

// These five share the layout of SRecordNameEntry but are distinct types, so a vector of one
// cannot be assigned to a vector of another by mistake.
struct CContainerWalk : SRecordNameEntry {};
struct CContainerRun : SRecordNameEntry {};
struct CContainerJump_ : SRecordNameEntry {};
struct CContainerLand : SRecordNameEntry {};
struct CContainerRoll : SRecordNameEntry {};

// The sounds for one terrain type. It is an element of m_stepsSounds, yet has a Load of its own,
// so a set can also be read on its own from a stream.
struct CContainerStepsSounds
{
    int32_t m_terrainType = 0; // 0: the default set
    std::vector<CContainerWalk> m_walkSounds;
    std::vector<CContainerRun> m_runSounds;
    std::vector<CContainerJump_> m_jumpSounds;
    std::vector<CContainerLand> m_landSounds;
    std::vector<CContainerRoll> m_rollSounds;

    // Five lists follow one another with nothing between them to tell them apart; swapping two
    // calls would still read without error but would exchange, say, the walk and run sounds.
    template <class V>
    void Fields(V& v)
    {
        v(m_terrainType); v(m_walkSounds); v(m_runSounds); v(m_jumpSounds); v(m_landSounds);
        v(m_rollSounds);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 66. The level keeps at most nine level-of-detail distances; the record holds the list
// as read.
class CComponentLevelProperties : public IComponentBase
{
public:
    int32_t m_levelObjectId = 0;
    // Kept as separate bytes instead of one packed integer, so the order of the channels in memory
    // is the same on every host.
    uint8_t m_fogColor[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    float m_fogStart = 0.0f;
    float m_fogEnd = 0.0f;
    // Fifth in the stream. It has to be read even where nobody uses it, or m_farClip would take
    // its bytes.
    float m_value5 = 0.0f;
    float m_farClip = 0.0f;
    float m_fadeNear = 0.0f;
    float m_fadeFar = 0.0f;
    float m_lodBlend = 0.0f;
    // Its length comes from the data and is not limited here, so code copying it into a fixed
    // array has to apply the limit itself.
    std::vector<CContainerLodLevel> m_lodDistances;
    std::vector<CContainerStepsSounds> m_stepsSounds;
    bool m_showCollision = false;
    bool m_tutorial = false;
    float m_value14 = 0.0f;
    float m_value15 = 0.0f;
    std::string m_stringsFile;
    bool m_hasBike = false;
    bool m_noWeaponSave = false;
    std::vector<CContainerAchievement> m_achievements;
    std::string m_rimTexture;
    std::string m_script;

    // Two lists of variable length precede m_showCollision, so the flags and everything after them
    // have no fixed offset and are found only by reading in order.
    template <class V>
    void Fields(V& v)
    {
        v(m_levelObjectId); v(m_fogColor); v(m_fogStart); v(m_fogEnd); v(m_value5); v(m_farClip);
        v(m_fadeNear); v(m_fadeFar); v(m_lodBlend); v(m_lodDistances); v(m_stepsSounds);
        v(m_showCollision); v(m_tutorial); v(m_value14); v(m_value15); v(m_stringsFile);
        v(m_hasBike); v(m_noWeaponSave); v(m_achievements); v(m_rimTexture); v(m_script);
    }
    // On a reload the lists and strings are replaced, not appended to. A failed read can leave new
    // values beside earlier ones, so the result has to be checked before the record is used.
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// A campaign level entry; entries are chained by name through m_nextLevel.
struct CContainerLevel
{
    std::string m_name;
    std::string m_fileName;
    std::string m_sprite;
    std::string m_spriteImage;
    std::string m_loadingSprite;
    std::string m_title;
    std::string m_loadingText;
    // Refers to the m_name of another entry. Reordering the list keeps the chain intact, while
    // renaming an entry breaks the link that leads to it.
    std::string m_nextLevel;
    bool m_locked = false;
    bool m_enabled = false;

    template <class V>
    void Fields(V& v)
    {
        v(m_name); v(m_fileName); v(m_sprite); v(m_spriteImage); v(m_loadingSprite); v(m_title);
        v(m_loadingText); v(m_nextLevel); v(m_locked); v(m_enabled);
    }
};

// A multiplayer map entry: a campaign entry without the loading text.
struct CContainerLevel_
{
    std::string m_name;
    std::string m_fileName;
    std::string m_sprite;
    std::string m_spriteImage;
    std::string m_loadingSprite;
    std::string m_title;
    std::string m_nextLevel;
    bool m_locked = false;
    bool m_enabled = false;

    // The title is followed directly by the next level's name. Reading this entry as a
    // CContainerLevel would take m_nextLevel for the loading text and misplace all that follows,
    // which is why the types are separate.
    template <class V>
    void Fields(V& v)
    {
        v(m_name); v(m_fileName); v(m_sprite); v(m_spriteImage); v(m_loadingSprite); v(m_title);
        v(m_nextLevel); v(m_locked); v(m_enabled);
    }
};

// Type 67.
class CComponentGameLevels : public IComponentBase
{
public:
    // A newly built record holds 0 here, not -1, with no entries in m_levels, so a value of 0 does
    // not prove that the list has an entry.
    int32_t m_firstLevel = 0; // -1: empty catalogue
    std::vector<CContainerLevel> m_levels;

    template <class V>
    void Fields(V& v)
    {
        v(m_firstLevel); v(m_levels);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 68.
class CComponentMPLevels : public IComponentBase
{
public:
    int32_t m_firstLevel = 0; // -1: empty list
    // The entry type differs from that of type 67, so the two records cannot stand in for each
    // other although their field names agree.
    std::vector<CContainerLevel_> m_levels;

    template <class V>
    void Fields(V& v)
    {
        v(m_firstLevel); v(m_levels);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 2: two portals that occlude each other.
class CComponentZonesOcclusion : public IComponentBase
{
public:
    int32_t m_portalA = 0;
    int32_t m_portalB = 0;

    template <class V>
    void Fields(V& v)
    {
        v(m_portalA); v(m_portalB);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 3.
class CComponentMetaZone : public IComponentBase
{
public:
    // Empty until a read succeeds in filling it; code that takes a first zone has to allow for an
    // empty list.
    std::vector<int32_t> m_zones;

    template <class V>
    void Fields(V& v)
    {
        v(m_zones);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 4: bit mask of the parts of a split level in which the zone exists.
class CComponentLevelSplit : public IComponentBase
{
public:
    // Example: 5 is binary 101, so bits 0 and 2 are set. The default 0 has no bit set and names no
    // part at all.
    int32_t m_splitMask = 0;

    template <class V>
    void Fields(V& v)
    {
        v(m_splitMask);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

struct CContainerPoolEntry
{
    int32_t m_templateId = 0;
    // The default 0 is not "none": only a value below 0 is, so test for < 0 and not for == 0.
    int32_t m_altTemplateId = 0; // negative: none
    int32_t m_size = 0;
    int32_t m_value4 = 0;

    template <class V>
    void Fields(V& v)
    {
        v(m_templateId); v(m_altTemplateId); v(m_size); v(m_value4);
    }
};

// Type 72.
class CComponentLevelPool : public IComponentBase
{
public:
    // Each entry is read in full through CContainerPoolEntry::Fields before the next begins, so a
    // field added there changes the stride of the whole list.
    std::vector<CContainerPoolEntry> m_pools;

    template <class V>
    void Fields(V& v)
    {
        v(m_pools);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};
