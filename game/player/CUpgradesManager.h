// CUpgradesManager: the player's upgrade points and upgrades. This holds the points that the
// achievements give; the upgrade table, the owned upgrades and their save file come with the
// player's own work. Singleton made by the application's constructor. Main thread only.
#pragma once

class CUpgradesManager
{
public:
    CUpgradesManager();
    ~CUpgradesManager();
    CUpgradesManager(const CUpgradesManager&) = delete;
    CUpgradesManager& operator=(const CUpgradesManager&) = delete;

    // Adds points (a negative count takes them away); the total is kept within 0 and INT_MAX.
    void GiveUpgradePoints(int points);
    int GetUpgradePoints() const { return m_points; }
    // The upgrades have no save file yet: false.
    bool Save();

    int m_points = 0;

    static CUpgradesManager* Singleton;
};
