#include "game/player/CUpgradesManager.h"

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
    if (points > 0)
        m_points += points;
}

bool CUpgradesManager::Save()
{
    return false;
}
