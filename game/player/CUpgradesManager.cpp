#include "game/player/CUpgradesManager.h"

#include <climits>

CUpgradesManager* CUpgradesManager::Singleton = nullptr;

CUpgradesManager::CUpgradesManager()
{
    Singleton = this;
}

CUpgradesManager::~CUpgradesManager()
{
    if (Singleton == this)
        Singleton = nullptr;
}

void CUpgradesManager::GiveUpgradePoints(int points)
{
    // Points come from records and scripts: the total stays between 0 and the int range.
    const long long total = static_cast<long long>(m_points) + points;
    m_points = total < 0 ? 0 : total > INT_MAX ? INT_MAX : static_cast<int>(total);
}

bool CUpgradesManager::Save()
{
    return false;
}
