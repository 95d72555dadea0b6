#include "game/app/CGameSettings.h"

#include "game/sound/AuvoSoundManager.h"

CGameSettings* CGameSettings::Singleton = nullptr;

void CGameSettings::SetSoundVolume(int group, float volume, float fade)
{
    if (group == 1 || group == 3)
        m_effectsVolume = volume;
    else if (group == 2)
        m_musicVolume = volume;
    if (AuvoSoundManager::Singleton)
        AuvoSoundManager::Singleton->SetSoundVolume(group, volume, fade);
}
