// Multiplayer records: perks (44), flag (79), home base (80), power-up (94), game mode (95), and
// the tables the multiplayer manager copies at boot: experience awards (93), unlock tables (99,
// 100, 101), experience per level (102), ranks (103) and match music (104). Field lists are in
// stream order (see RecordFields.h).
#pragma once

#include "game/objects/IComponentBase.h"
#include "game/objects/RecordFields.h"

// Type 44: value of perk i in element i - 1.
class CComponentMPPerks : public IComponentBase
{
public:
    float m_perkValues[19] = {};

    template <class V>
    void Fields(V& v)
    {
        v(m_perkValues);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Types 79 and 80 share the layout (two int32).
class CComponentFlag : public IComponentBase
{
public:
    int32_t m_radius = 0;
    int32_t m_team = 0;

    template <class V>
    void Fields(V& v)
    {
        v(m_radius); v(m_team);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

class CComponentHomeBase : public IComponentBase
{
public:
    int32_t m_radius = 0;
    int32_t m_team = 0;

    template <class V>
    void Fields(V& v)
    {
        v(m_radius); v(m_team);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 94.
class CComponentMPPowerUp : public IComponentBase
{
public:
    int32_t m_kind = 0; // 0 double damage, 1 extra jump, 2 extra health, 3 health pack
    int32_t m_value2 = 0;
    int32_t m_respawnTime = 0;
    int32_t m_duration = 0; // seconds
    int32_t m_amount = 0;
    std::string m_sound;

    template <class V>
    void Fields(V& v)
    {
        v(m_kind); v(m_value2); v(m_respawnTime); v(m_duration); v(m_amount); v(m_sound);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 95: in which match modes the object is enabled.
class CComponentMPGameMode : public IComponentBase
{
public:
    bool m_optFreeForAll = false;
    bool m_optTeam = false;
    bool m_optCaptureFlag = false;
    bool m_optFreeze = false;
    bool m_flag5 = false;
    bool m_freeForAll = false;
    bool m_team = false;
    bool m_captureFlag = false;
    bool m_freeze = false;

    template <class V>
    void Fields(V& v)
    {
        v(m_optFreeForAll); v(m_optTeam); v(m_optCaptureFlag); v(m_optFreeze); v(m_flag5);
        v(m_freeForAll); v(m_team); v(m_captureFlag); v(m_freeze);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

// Type 93: award k in element k - 1.
class CComponentMPXPGain : public IComponentBase
{
public:
    int32_t m_xp[27] = {};

    template <class V>
    void Fields(V& v)
    {
        v(m_xp);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

struct CContainerWeapon
{
    int32_t m_id = 0;
    int32_t m_unlockLevel = 0;
    int32_t m_value3 = 0;
    int32_t m_value4 = 0;

    template <class V>
    void Fields(V& v)
    {
        v(m_id); v(m_unlockLevel); v(m_value3); v(m_value4);
    }
};

struct CContainerItem
{
    int32_t m_id = 0;
    int32_t m_unlockLevel = 0;
    int32_t m_value3 = 0;
    int32_t m_value4 = 0;

    template <class V>
    void Fields(V& v)
    {
        v(m_id); v(m_unlockLevel); v(m_value3); v(m_value4);
    }
};

struct CContainerPerk
{
    int32_t m_id = 0; // perk number 1 to 15
    int32_t m_unlockLevel = 0;
    int32_t m_requirement = 0;
    int32_t m_value4 = 0;
    int32_t m_value5 = 0;

    template <class V>
    void Fields(V& v)
    {
        v(m_id); v(m_unlockLevel); v(m_requirement); v(m_value4); v(m_value5);
    }
};

// Types 99, 100 and 101: one loadout unlock table each.
template <class TEntry>
class TComponentMPUnlockTable : public IComponentBase
{
public:
    int32_t m_value1 = 0;
    int32_t m_slotLevel = 0;
    std::vector<TEntry> m_entries;

    template <class V>
    void Fields(V& v)
    {
        v(m_value1); v(m_slotLevel); v(m_entries);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};
class CComponentMPUnlockTableWeapons : public TComponentMPUnlockTable<CContainerWeapon> {};
class CComponentMPUnlockTableItems : public TComponentMPUnlockTable<CContainerItem> {};
class CComponentMPUnlockTablePerks : public TComponentMPUnlockTable<CContainerPerk> {};

// Type 102: experience thresholds in ascending order.
class CComponentMPLevelXPTable : public IComponentBase
{
public:
    std::vector<int32_t> m_levelXp;

    template <class V>
    void Fields(V& v)
    {
        v(m_levelXp);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

struct CContainerRank
{
    std::string m_name;
    int32_t m_iconOffset = 0;

    template <class V>
    void Fields(V& v)
    {
        v(m_name); v(m_iconOffset);
    }
};

// Type 103.
class CComponentMPRankLevel : public IComponentBase
{
public:
    std::vector<CContainerRank> m_ranks;

    template <class V>
    void Fields(V& v)
    {
        v(m_ranks);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};

struct CContainerMusic : SRecordNameEntry {};

// Type 104. The list comes from data and may be empty.
class CComponentMPMusics : public IComponentBase
{
public:
    std::vector<CContainerMusic> m_musics;

    template <class V>
    void Fields(V& v)
    {
        v(m_musics);
    }
    bool Load(CMemoryStream* stream) { return ReadRecordFields(*this, stream); }
};
