// CGameTrophy: the 48 local achievements and the level statistics they are checked against.
// This holds the records with their file "trophy.dat" (version 9, 388 bytes, little-endian),
// the statistics' block in the checkpoint stream, the achievements that level scripts earn or
// fail by title, the per-frame and end-of-level checks, and their drawing: the pop-up of an
// achievement just earned (CGameTrophy_Draw.cpp), the end-of-level list and the in-game menu's
// list, each with the achievement's icon. One exists for the run (Singleton), made by the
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
#include <memory>
#include <vector>

#include "engine/core/rect.h"

class CGameObject;
class CMemoryStream;
class CSprite;
class CSpriteInstance;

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
    // The row the online service's first-game reward earns (GiveOnlineReward).
    static const int ONLINE_REWARD_ROW = 22;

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

    // At the end of the last level of a single-player game: with difficulty 1 row 20, with 2
    // row 21, earned as at the end of a level.
    void CheckEndGameTrophy();
    // The online service confirmed the reward request: row 22 becomes done (no points) and
    // "trophy.dat" is saved. False when the save failed.
    bool GiveOnlineReward();

    // ---- Statistics fed by other subsystems (library ids are game-objects library ids) ----
    void OnMechKilled() { Bump(m_nMechsKilled); }
    // A shot of the player hit an object (dying or not).
    void OnPlayerShotHit(int damageType, int victimLibraryId);
    void OnProjectileLaunched() { Bump(m_nShotsFired); }
    // A projectile of the player ended without a hit.
    void OnProjectileMissed(int projectileLibraryId);
    void OnExplosionKills(int explosiveLibraryId, int kills);
    void OnPowerUpTaken(int libraryId);
    // Each player update: health at most 30 % of the maximum (and above 0) marks low health;
    // leaving it counts a recovery.
    void OnPlayerHealth(float health, float maximum);
    // A kill by the player: headshot (damage multiplier above 1), during bullet time, the
    // weapon id and whether the player's weapon manager knows it.
    void OnPlayerKill(bool headshot, bool bulletTime, int weaponId, bool knownWeapon);
    void OnCarCreated(bool enabledAndVisible);
    // A script enabled an object (its library id and whether it was visible).
    void OnObjectEnabledByScript(int libraryId, bool wasVisible);
    // The player chose a respawn at the last checkpoint.
    void OnRespawnAtCheckpoint() { Bump(m_nPlayerDeaths); }
    // The health component: an object took damage without dying, or died; `source` is the
    // library id of what dealt the damage. Nothing for a null victim or in a multiplayer game.
    void UpdateOnHurt(const CGameObject* victim, int source, int damageType);
    void UpdateOnDeath(const CGameObject* victim, int source, int damageType);
    // The same with the victim described, for callers that know it without an object.
    void OnHurt(int victimLibraryId);
    void OnDeath(int victimLibraryId, bool victimIsCar, int source, int damageType);

    // ---- The match, as the multiplayer manager reports it ----
    struct SMatch
    {
        bool multiplayer = false;   // a multiplayer game runs
        bool localNetwork = false;  // ... over the local network (no online checks, no pop-ups)
        // The local player's values in the current match.
        std::int32_t kills = 0, unfreezes = 0, headshots = 0, flags = 0, xp = 0;
    };
    SMatch m_match;
    // Reads m_match from the multiplayer manager, when there is one: whether a match runs, over
    // which network, and the local player's figures in it. Every entry that depends on the match
    // reads it first.
    void ReadMatch();
    // The multiplayer level of an XP total; null asks the multiplayer manager's table (level 0
    // without a manager).
    int (*m_levelOfXP)(int xp) = nullptr;
    // The current player's online totals.
    struct SOnlineTotals
    {
        std::int32_t matches = 0, kills = 0, xp = 0, wins = 0, headshots = 0, flags = 0, unfreezes = 0;
        std::int32_t playedByMode[5] = {0, 0, 0, 0, 0};
    };
    // Online instagib kills: `times` (ms, oldest first) are the local player's last kill times
    // the multiplayer manager keeps (at most 10 count). Row 46 is done quietly when 5
    // consecutive times lie within 10000 ms, row 47 when 10 do.
    void CheckInstagibKillTimes(const std::int32_t* times, int count);
    static const int INSTAGIB_WINDOW_MS = 10000;
    // The leaderboard's totals of the current player (zeros for values it has not given, or
    // without an online client).
    static SOnlineTotals LeaderboardTotals();
    // The online match checks: the totals plus the match's values; rows done quietly.
    void CheckOnlineTrophy(const SOnlineTotals& totals);

    // Once per level frame: multi-kill windows, in-game checks, pop-up. `frameMs` is the
    // frame's time; Update() takes the application's frame step.
    void Update();
    void Update(int frameMs);
    // The pop-up: showing, its achievement and phase (1 to 5), the countdown of phase 3 (ms).
    bool m_popupShowing = false;
    std::int32_t m_popupIndex = -1;
    std::int32_t m_popupPhase = 0;
    std::int32_t m_popupCountdown = 0;
    static const int POPUP_MS = 5000;

    // ---- Drawing (CGameTrophy_Draw.cpp); nothing without the sprite manager ----
    // Takes "interface.bsprite" from the sprite manager and makes the pop-up's sprite instance
    // on it (the level's construction); the instance goes with UnloadSprite (its destruction).
    void LoadSprite();
    void UnloadSprite();
    // Unloads the icon sprite files of all rows and forgets the icons (the level's destruction).
    void UnloadResources();
    // The pop-up, while one shows (the level's 2D interface pass).
    void Draw2D();
    // The achievements earned in this level under a heading at (x, y), rows from y + spacing;
    // returns the y below the last row, 0 when nothing was drawn.
    int DrawEndLevelAchievements(int x, int y, int spacing);
    // The in-game menu's block of this level's achievements (rows 0 to 19 that are enabled):
    // its height, and drawing it at (x, y) (returns the height drawn). 0 while the level does
    // not save to disk or offers none.
    int GetIngameMenuAchievementsHeight() const;
    int DrawIngameMenuAchievements(int x, int y);
    // Paints frame `frame` of an icon at (x, y) and gives its rectangle; a null icon paints
    // nothing and gives an empty rectangle.
    static void DrawIcon(CSprite* icon, int frame, int x, int y, int flags,
                         vantry::core::rect<int>& out);
    // The icon of a row (loaded when the row was enabled), or null.
    CSprite* GetIcon(int index) const;
    // The pop-up sprite's animations and the frame whose width is the pop-up's.
    static constexpr int POPUP_ANIM_OPEN = 12;
    static constexpr int POPUP_ANIM_SHOW = 13;
    static constexpr int POPUP_ANIM_CLOSE = 14;
    static constexpr int POPUP_WIDTH_FRAME = 184;
    static constexpr int MENU_SEPARATOR_FRAME = 58;
    const CSpriteInstance* GetPopupInstance() const { return m_popupInstance.get(); }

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
    // The level statistics by name: each is the slot of m_counters that the checkpoint block
    // holds at its place, so the block's order stays in one enum.
    std::int32_t& m_nMechsKilled = m_counters[MECHS_KILLED];            // a mech died
    std::int32_t& m_nTranquilKills = m_counters[TRANQUIL_KILLS];        // tranquilliser hits
    std::int32_t& m_nProtectedDeaths = m_counters[PROTECTED_DEATHS];    // the protected one died
    std::int32_t& m_nRocketMisses = m_counters[ROCKET_MISSES];          // the player's rockets that hit nothing
    std::int32_t& m_nCarsDestroyed = m_counters[CARS_DESTROYED];
    std::int32_t& m_nMineBestKills = m_counters[MINE_BEST_KILLS];       // most kills of one mine
    std::int32_t& m_nRedIsBadFails = m_counters[RED_IS_BAD_FAILS];
    std::int32_t& m_nLowHealthRecoveries = m_counters[LOW_HEALTH_RECOVERIES];
    std::int32_t& m_nBulletTimeHeadshots = m_counters[BULLET_TIME_HEADSHOTS];
    std::int32_t& m_nSuicidalKills = m_counters[SUICIDAL_KILLS];        // deaths by damage type 8
    std::int32_t& m_nMineFrameKills = m_counters[MINE_FRAME_KILLS];     // mine kills between two updates
    std::int32_t& m_nHeadshotStreak = m_counters[HEADSHOT_STREAK];
    std::int32_t& m_nNeverFallFails = m_counters[NEVER_FALL_FAILS];
    std::int32_t& m_nEarthProtectorFails = m_counters[EARTH_PROTECTOR_FAILS];
    std::int32_t& m_nDoubleFrameKills = m_counters[DOUBLE_FRAME_KILLS]; // kills by 9042 between two updates
    std::int32_t& m_nPlayerHurts = m_counters[PLAYER_HURTS];
    std::int32_t& m_nHeadshotKills = m_counters[HEADSHOT_KILLS];
    std::int32_t& m_nPlayerKills = m_counters[PLAYER_KILLS];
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

    // Counters come from checkpoints too: they stop at the largest value instead of wrapping.
    static void Bump(std::int32_t& counter)
    {
        if (counter < INT32_MAX)
            ++counter;
    }

private:
    void UpdateMultiKillWindow(int row, ECounter counter, int needed);
    void CheckIngameTrophy();
    void UpdatePopup(int frameMs);
    void StartNextPopup();
    // The pop-up instance's animation: start it, and whether it has ended (true without an
    // instance, or for an animation the sprite lacks or cannot advance).
    void StartPopupAnim(int anim);
    bool PopupAnimEnded() const;
    void LoadIcon(int index);
    // The height of an achievement's row in a list: its icon, or its title and wrapped text
    // when they are taller.
    int ListRowHeight(int index, int textWidth) const;
    // Rows are found, earned and failed only while the level saves to disk.
    static bool Counting();
    void Earn(int index);

    CSprite* m_interfaceSprite = nullptr;
    std::unique_ptr<CSpriteInstance> m_popupInstance;
    // Row index -> icon sprite (owned by the sprite manager).
    std::map<int, CSprite*> m_icons;
};
