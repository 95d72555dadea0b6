// CGameSettings: the player's options. This holds the sound volumes and the one operation that
// changes them, which keeps the stored value and hands it to the game's sound manager; the
// other options, "settings.dat" and its loading and saving come with the application shell.
// The application makes exactly one (Singleton). Main thread only.
#pragma once

class CGameSettings
{
public:
    CGameSettings() { Singleton = this; }
    ~CGameSettings()
    {
        if (Singleton == this)
            Singleton = nullptr;
    }
    CGameSettings(const CGameSettings&) = delete;
    CGameSettings& operator=(const CGameSettings&) = delete;

    // Stores the volume (groups 1 and 3: effects and voice; group 2: music; others: nothing)
    // and passes group, volume and fade (seconds) on to AuvoSoundManager::SetSoundVolume.
    void SetSoundVolume(int group, float volume, float fade);

    float m_effectsVolume = 0.75f;
    float m_musicVolume = 0.45f;
    float m_masterVolume = 1.0f;

    static CGameSettings* Singleton;
};
