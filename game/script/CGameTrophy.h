// CGameTrophy: the 48 local achievements and the level statistics they are checked against.
// This holds the records with their file "trophy.dat" (version 9, 388 bytes, little-endian) and
// the statistics' block in the checkpoint stream; the checks, pop-ups and drawing come with the
// achievements' own work. One exists for the run (Singleton), made by the application.
//
// "trophy.dat" comes from the writable save folder: a file of another version or size, or
// with a flag other than 0 or 1 or an index other than its row, is deleted and the records
// keep their state. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class CMemoryStream;

class CGameTrophy
{
public:
    static const int ACHIEVEMENT_COUNT = 48;
    static const int VERSION = 9;
    static const std::size_t FILE_SIZE = 4 + 8 * ACHIEVEMENT_COUNT;
    static const char* const FILE_NAME;
    // The statistics counters of the checkpoint block, in their stream order.
    static const int COUNTER_COUNT = 23;

    struct Achievement
    {
        std::uint8_t enabled = 0;
        std::uint8_t done = 0;
        std::uint8_t shown = 0;
        std::int32_t index = 0;
    };

    CGameTrophy();
    ~CGameTrophy();
    CGameTrophy(const CGameTrophy&) = delete;
    CGameTrophy& operator=(const CGameTrophy&) = delete;

    bool Load();
    bool Save();
    bool Delete();
    // Clears the level statistics for a new level.
    void Init(bool unused);
    void LevelAchievementsSetEnabled(bool enabled);

    // The 388-byte image of the records; reading it back into records (false, nothing changed,
    // for a bad image).
    std::vector<std::uint8_t> Serialize() const;
    bool Deserialize(const std::uint8_t* data, std::size_t size);

    // The statistics in the checkpoint stream (big-endian). Load returns false when the block
    // runs past the stream's end or holds a negative or oversized weapon count.
    bool SaveLevelProgressAndStats(CMemoryStream* stream) const;
    bool LoadLevelProgressAndStats(CMemoryStream* stream);

    Achievement m_achievements[ACHIEVEMENT_COUNT];
    std::int32_t m_counters[COUNTER_COUNT] = {};
    std::int32_t m_nPlayerDeaths = 0;
    std::int32_t m_nCarsCreated = 0;
    std::int32_t m_nCarsEnabled = 0;
    bool m_bLowHealth = false;
    std::map<std::int32_t, std::int32_t> m_killsByWeapon;
    std::int32_t m_nShotsFired = 0;
    std::int32_t m_nShotsMissed = 0;
    // Power-ups taken from interactive objects in this level, and how many the level holds.
    std::int32_t m_nPowerUpTaken = 0;
    std::int32_t m_nPowerUpTotal = 0;

    static CGameTrophy* Singleton;
};
