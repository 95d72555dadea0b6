// CGameSettings: the player's options (orientation, control scheme, aim assist, volumes,
// sensitivity, difficulty, compass, gyroscope, cheats) and the game-speed slider with its time
// factor. The application makes exactly one (Singleton) and loads it once at start-up.
//
// "settings.dat" in the save folder, version 26, 62 bytes, every field in native
// (little-endian) order with no padding; the language index (the application's) and the
// level's collision-debug switch travel in it too. The file comes from a writable folder: a
// file of another size or version, or with any field out of its range, counts as a file of
// another version: it is deleted and the defaults stay. Saves are written whole or not at all.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CGameSettings
{
public:
    static const int VERSION = 26;
    static const std::size_t FILE_SIZE = 62;
    static const char* const FILE_NAME;

    CGameSettings();
    ~CGameSettings();
    CGameSettings(const CGameSettings&) = delete;
    CGameSettings& operator=(const CGameSettings&) = delete;

    // False when the file cannot be written (the old file stays). The file carries the
    // application's language and the level's collision-debug drawing switch as they stand.
    bool Save();
    // False when the file is missing (defaults kept) or was rejected (deleted, defaults kept);
    // a file that reads sets the application's language and the level's collision-debug switch.
    bool Load();
    bool Delete();
    // Groups 1 and 3 (effects and voice share one stored volume), 2 music; others store
    // nothing. Group, volume and fade (seconds) always reach the sound manager.
    void SetSoundVolume(int group, float volume, float fade);
    // factor = 1 + (slider - 5) * k / 5, k = 9 above 5 and 0.9 below.
    void CalculateTimeFactorFromSliderValue();

    // The 62-byte image of these settings with the given language index and debug switch.
    std::vector<std::uint8_t> Serialize(int languageIndex, bool collisionDebug) const;
    // Reads a 62-byte image into this object; false (nothing changed) for another version or
    // size or any field out of range.
    bool Deserialize(const std::uint8_t* data, std::size_t size, int& languageIndex,
                     bool& collisionDebug);

    std::int32_t m_orientation = 0;
    bool m_cheats = false;
    std::int32_t m_controlScheme = 4;
    std::int32_t m_aimAssist = 2;
    bool m_autoLevelling = true;
    bool m_advancedOption = false;
    float m_timeFactor = 1.0f;
    float m_timeSlider = 5.0f;
    float m_effectsVolume = 0.75f;
    float m_musicVolume = 0.45f;
    float m_masterVolume = 1.0f;
    std::int32_t m_reserved1 = 0;
    std::int32_t m_reserved2 = 0;
    std::int32_t m_menuTab = 0;
    bool m_leftHanded = false;
    bool m_invertY = false;
    float m_sensitivity = 1.4f;
    std::int32_t m_difficulty = 0;
    bool m_hardUnlocked = false;
    bool m_compass = true;
    bool m_reserved3 = false;
    bool m_useGyroscope = false;
    // The aim assist of the match being set up (the host's choice, or the host's start message
    // on a client); not saved.
    bool m_mpAimAssist = false;

    static CGameSettings* Singleton;
};
