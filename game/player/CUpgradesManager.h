// CUpgradesManager: the program-wide store of the player's upgrade points and bought upgrades,
// the per-level record of which upgrade objects were collected on which difficulty, and the
// save file "upgrades.dat" that keeps all of it between runs. Singleton made by the
// application's constructor; alive for the whole run. Main thread only.
//
// "upgrades.dat" (save folder): a 16-bit version (4) and a 32-bit length L in little-endian
// order, then L bytes of the checkpoint stream, big-endian: int32 total points, int32 level
// points, int32 third counter; int32 n and n x (u8 type, u8 owned level); int32 m level records,
// each a 16-bit name length and the name, int32 k and k x (int32 instance id, u8 flags).
// The file is outside input: every count is checked against the bytes left and a file that
// does not parse is handled like one of another version (deleted, state unchanged, false).
#pragma once

#include <memory>
#include <string>
#include <vector>

class CGameObject;
class CMemoryStream;
class CComponentUpgradesManager;
class CComponentDifficultyLevels;

// Takes the effect of the upgrade types that are pushed into the game (reserve ammunition of
// weapons 1008, 4505 and 1009, the grenade power's ammunition, the player's maximum health).
// The player object registers one; the manager does not own it.
class IUpgradeReceiver
{
public:
    virtual ~IUpgradeReceiver() = default;
    virtual void ApplyUpgrade(unsigned char type, float modifier) = 0;
};

class CUpgradesManager
{
public:
    static constexpr unsigned short SAVE_VERSION = 4;
    static constexpr const char* SAVE_FILE_NAME = "upgrades.dat";
    // Library object whose instances are upgrade objects, and the templates of the records.
    static constexpr int UPGRADE_OBJECT_TEMPLATE = 4511;
    static constexpr int TABLE_TEMPLATE = 4510;
    static constexpr int DIFFICULTY_TEMPLATE = 4509;
    static constexpr int ALL_TYPES = 255;

    struct UpgradeInfo
    {
        unsigned char type = 0;
        unsigned char level = 0; // 1 = first level
    };

    struct LevelUpgradeObjectsInfo
    {
        std::string levelName;
        std::vector<int> ids;
        std::vector<unsigned char> flags; // parallel to ids
    };

    CUpgradesManager();
    virtual ~CUpgradesManager();
    CUpgradesManager(const CUpgradesManager&) = delete;
    CUpgradesManager& operator=(const CUpgradesManager&) = delete;

    // --- By upgrade index (the upgrades screen's order) ---
    int GetUpgradesCount() const;
    // 255 without a table or for an index outside it.
    unsigned char GetUpgradeType(int i) const;
    // Of the upgrade's first level; 0 and "" for an index outside the table.
    int GetUpgradeFrameIndex(int i) const;
    std::string GetUpgradeDescription(int i) const;
    // The first level's cost times the difficulty's cost factor, truncated; every level of the
    // upgrade is sold at this price. 0 for an index outside the table.
    int GetUpgradeCost(int i) const;
    bool CanUpgrade(int i) const;
    // The lock state of the level that unlocks the upgrade (a level the levels manager does not
    // hold answers for its first level). False without a levels manager.
    bool IsUpgradeLocked(int i) const;
    // Takes the price and raises the owned level of the upgrade's type; false when it cannot.
    bool BuyUpgrade(int i);

    // --- By type ---
    int GetUpgradeIdx(unsigned char type) const;
    int GetUpgradeLevelOwned(unsigned char type) const;
    // 1 + value(owned level) x effect factor / 100; exactly 1 when not owned or not in the table.
    float GetUpgradeModifier(unsigned char type) const;
    // Pushes types 0, 1, 2, 3 and 10 to the receiver; 255 pushes every type of the table in
    // table order. Other types, or no receiver, do nothing.
    void ApplyUpgrades(unsigned char type);
    void SetReceiver(IUpgradeReceiver* receiver) { m_receiver = receiver; }
    IUpgradeReceiver* GetReceiver() const { return m_receiver; }

    // --- Points and lifecycle ---
    // Adds n to the total and the level points, each kept within 0 and INT_MAX; returns the total.
    int GiveUpgradePoints(int points);
    int GetUpgradePoints() const { return m_points; }
    int GetLevelUpgradePoints() const { return m_levelPoints; }
    void ClearLevelUpgradePoints() { m_levelPoints = 0; }
    // Clears the level points; the total too when no save file exists.
    void NewGame();
    // Takes the table and difficulty record of the running level's object library and collects
    // the level's upgrade objects.
    void StartLevel(bool unused);
    void UpdateUpgradeObjects();
    void RestartLevel();

    // The checkpoint stream: the state written from its start / read back. LoadCheckPoint does
    // nothing for an empty stream and returns false (state unchanged) for one that fails.
    void SaveCheckPoint();
    bool LoadCheckPoint();
    // "upgrades.dat" through the atomic save writer: false when the write fails (the old file
    // stays). Load: false when the file is missing, of another version or damaged (the last two
    // delete it).
    bool Save();
    bool Load();

    // Tables of a level; not owned. The level (StartLevel) sets them; tests set them directly.
    void SetTable(const CComponentUpgradesManager* table) { m_table = table; }
    void SetDifficultyRecord(const CComponentDifficultyLevels* record) { m_difficulty = record; }
    // The list of the current level's upgrade objects; not owned.
    void AddUpgradeObject(CGameObject* object);
    const std::vector<CGameObject*>& GetUpgradeObjects() const { return m_levelObjects; }
    const std::vector<UpgradeInfo>& GetOwnedUpgrades() const { return m_owned; }
    const std::vector<LevelUpgradeObjectsInfo>& GetLevelRecords() const { return m_levelRecords; }
    CMemoryStream& GetCheckPointStream() { return *m_checkpoint; }

    // Factor lists of the difficulty record at the current difficulty (points: at the one
    // given, -1 = current); 1 when the record or the entry is absent.
    float GetCostFactor() const;
    float GetEffectFactor() const;
    float GetPointsFactor(int difficulty = -1) const;

    static CUpgradesManager* Singleton;

    int m_points = 0;      // spendable total
    int m_levelPoints = 0; // gained in the current level
    int m_thirdCounter = 0;

private:
    struct SState
    {
        int points = 0;
        int levelPoints = 0;
        int third = 0;
        std::vector<UpgradeInfo> owned;
        std::vector<LevelUpgradeObjectsInfo> records;
    };
    // Reads a whole checkpoint image; false (out unspecified) when it does not parse.
    static bool ParseCheckPoint(CMemoryStream& stream, SState& out);
    void UpdateLevelRecord();
    std::string CurrentLevelName() const;
    bool DeleteSave(const std::string& path) const;

    const CComponentUpgradesManager* m_table = nullptr;
    const CComponentDifficultyLevels* m_difficulty = nullptr;
    std::unique_ptr<CMemoryStream> m_checkpoint;
    std::vector<UpgradeInfo> m_owned;
    std::vector<CGameObject*> m_levelObjects;
    std::vector<LevelUpgradeObjectsInfo> m_levelRecords;
    IUpgradeReceiver* m_receiver = nullptr;
    // A manager made while another exists (a tool's or a test's) stands in for it until it goes.
    CUpgradesManager* m_previousSingleton = nullptr;
};
