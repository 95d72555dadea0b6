// CGameTrophy: the 48 local achievements and the level statistics they are checked against.
// This holds the records with their file "trophy.dat" (version 9, 388 bytes, little-endian),
// the statistics' block in the checkpoint stream, the achievements that level scripts earn or
// fail by title and the end-of-level checks; the per-frame checks, pop-ups, icons and drawing
// come with the achievements' own work. One exists for the run (Singleton), made by the
// application.
//
// While the level keeps its saves in memory only (the application's no-save-to-disk switch),
// nothing is earned, failed or checked.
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
    enum ECounter
    {
        MECHS_KILLED, RESERVED_1, TRANQUIL_KILLS, PROTECTED_DEATHS,
        ROCKET_MISSES, CARS_DESTROYED,
        MINE_BEST_KILLS, POWER_UP_TAKEN, RED_IS_BAD_FAILS, LOW_HEALTH_RECOVERIES,
        BULLET_TIME_HEADSHOTS, SUICIDAL_KILLS, MINE_FRAME_KILLS, HEADSHOT_STREAK, RESERVED_2,
        RESERVED_3, NEVER_FALL_FAILS, RESERVED_4, EARTH_PROTECTOR_FAILS, DOUBLE_FRAME_KILLS,
        PLAYER_HURTS, HEADSHOT_KILLS, PLAYER_KILLS,
        COUNTER_COUNT
    };
    // Upgrade points an achievement earned in a level gives.
    static const int UPGRADE_POINTS = 80;

    // One row of the achievements table: its index, the string ids of its title and text, and
    // the name of its icon ("" for none).
    struct SAttributes
    {
        std::int32_t index;
        std::int32_t titleId;
        std::int32_t textId;
        const char* icon;
    };
    static const SAttributes ACHIEV_ATTR[ACHIEVEMENT_COUNT];

    struct Achievement
    {
        std::uint8_t enabled = 0;
        std::uint8_t done = 0;
        std::uint8_t shown = 0;
        std::int32_t index = 0;

        // Marks an enabled record done (once); unless quiet, gives the upgrade points. True
        // when it became done now.
        bool SetDone(bool quiet);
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

    // The row whose title or text string id is `id`, else -1.
    static int GetAchievementIndexByStringId(int id);
    // Enable the row of the string id (or of the named string of the current table).
    void AchievementEnableByStringId(int id);
    void AchievementEnableByTitle(const char* name);
    // An enabled row not yet done becomes done with its upgrade points; rows up to 20 join
    // the list of this level's achievements.
    void AchievementDoneByStringId(int id);
    void AchievementDoneByTitle(const char* name);
    // An enabled row counts one failure of its condition (rows 8, 15 and 16 have one).
    void AchievementFailByStringId(int id);
    void AchievementFailByTitle(const char* name);
    // At the end of a single-player level: earns each enabled level achievement whose end
    // condition holds (done, points, shown by the end-of-level screen, listed).
    void CheckEndLevelTrophy();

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
    // Power-ups taken from interactive objects in this level (the POWER_UP_TAKEN counter of
    // the checkpoint block), and how many the level holds.
    std::int32_t m_nPowerUpTaken = 0;
    std::int32_t m_nPowerUpTotal = 0;
    // The achievements earned in this level, in the order they were earned.
    std::vector<std::int32_t> m_earnedThisLevel;

    static CGameTrophy* Singleton;

private:
    // Rows are found, earned and failed only while the level saves to disk.
    static bool Counting();
    void Earn(int index);
};
