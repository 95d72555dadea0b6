// AuvoSoundManager: the game's single door to sound. The logo state creates it at start-up (the
// sound engine is created and initialised with it) and calls Init a few frames later, which
// opens the sound archive ("sounds_hi.ovza" under OpenGL ES 2.0, else "sounds_lo.ovza") and
// reads the sound table "soundsInfo.dat" from it. Sounds are named by SoundId (the address of
// their table entry, see SoundId.h) and load into engine data sources on first play, streamed
// from the archive or held in memory. Plays start emitters with the group, priority and 3D
// settings of the table; looping emitters are tracked so that whole groups can be paused,
// resumed, muted ("shadowed") and stopped, with a flag that says whether each is meant to play.
// Groups: 1 effects, 2 music, 3 voice (masks 2, 4, 8; all but music -5; all -1).
// Main thread only; the manager takes no lock, the engine's own locks guard its threads.
#pragma once

#include "engine/core/vector3d.h"
#include "extern/AUVO/src/auvo.h"
#include "game/sound/CustomEmitterHandle.h"
#include "game/sound/SoundId.h"
#include "game/sound/SoundTable.h"

#include <cstdint>
#include <memory>
#include <vector>

class AuvoSoundManager
{
public:
    typedef vantry::core::vector3d<float> Vector3;

    // Makes this the singleton and creates and initialises the sound engine.
    AuvoSoundManager();
    // Releases every sound and destroys the sound engine.
    ~AuvoSoundManager();
    AuvoSoundManager(const AuvoSoundManager&) = delete;
    AuvoSoundManager& operator=(const AuvoSoundManager&) = delete;

    // Opens the sound archive, reads the sound table, sets up priority bank 0 and loads the
    // sounds of load mode 1 into memory. A missing or bad table is reported and leaves the
    // table empty: every lookup then fails and nothing plays.
    void Init();

    // The sound id of a name (letter case ignored; when absent, the name with "_l" before its
    // first "." is tried as given), or null.
    SoundId GetSoundIdFromName(const char* name);
    // The entry's lower-case name, or null for a null id.
    const char* GetSoundNameFromId(SoundId id) const;

    // Starts the sound on a new emitter, unattenuated and not moved by the listener, with a
    // fade-in (ms). Returns the engine emitter id, or -1 when nothing started (null id, master
    // off, a muted one-shot, voice off for a voice sound, not loadable or not ready). A looping
    // sound of a muted group starts paused and is tracked, to play once the group is unmuted.
    // The last two arguments are not used.
    SoundEmitterId Play(SoundId id, bool loop, int fadeInMs, int unused1, bool unused2);
    SoundEmitterId Play(const char* name, bool loop, int fadeInMs, int unused1, bool unused2);
    // Play at a position: when both distances are at least 0, the emitter gets the position,
    // the reference and maximum distances and the rolloff. The int and bool after the loop
    // flag are not used.
    SoundEmitterId Play3D(SoundId id, const Vector3& position, bool loop, int unused1,
                          bool unused2, float referenceDistance, float maximumDistance,
                          float rolloff, int fadeInMs);
    SoundEmitterId Play3D(const char* name, const Vector3& position, bool loop, int unused1,
                          bool unused2, float referenceDistance, float maximumDistance,
                          float rolloff, int fadeInMs);
    // Plays a WAVE file of the sound archive in the voice group, replacing the current voice.
    // Returns its duration in ms, or -1.0.
    float PlayVoice(const char* fileName);
    // "STR_HELLO" plays "HELLO.wav": the key less its first four characters, plus ".wav".
    // -1.0 for a key of fewer than 4 characters or one whose rest exceeds 71 characters.
    float PlayVoiceByStringName(const char* key);

    // Whether an emitter of the sound plays or a tracked one is meant to play.
    bool IsPlaying(SoundId id);
    bool IsPlaying(const char* name);
    // Whether any engine emitter (up to the query limit) plays.
    bool IsPlaying();
    int GetEmittersCount();
    float GetSoundVolume(int group);
    float GetMasterVolume();
    // The engine user data of that emitter of the sound; -1 when there is none.
    int GetUserData(SoundId id, SoundEmitterId emitterId);

    // Per-sound operations: emitterId -1 means every emitter of the sound. Each does nothing
    // for a null id or a sound that is not loaded. Fades in ms unless stated.
    void StopByHandleId(SoundId id, SoundEmitterId emitterId, int fadeMs);
    void PauseByHandleId(SoundId id, SoundEmitterId emitterId, int fadeMs);
    void ResumeByHandleId(SoundId id, SoundEmitterId emitterId, float fadeSeconds);
    void SetPitchByHandleId(SoundId id, SoundEmitterId emitterId, float pitch);
    void SetVolumeByHandleId(SoundId id, SoundEmitterId emitterId, float gain);
    bool IsPlayingByHandleId(SoundId id, SoundEmitterId emitterId);
    void SetSoundPositionByHandleId(SoundId id, SoundEmitterId emitterId,
                                    const Vector3& position);
    void SetLoopByHandleId(SoundId id, SoundEmitterId emitterId, bool loop);
    // True when the sound is loaded (whether or not that emitter exists).
    bool SetUserData(SoundId id, SoundEmitterId emitterId, int value);
    void SetInteractiveMusicState(SoundId id, const char* state);
    void SetInteractiveMusicState(const char* name, const char* state);

    // Short forms over every emitter of the sound. Stop does nothing while the master is off.
    void Stop(SoundId id, int fadeMs);
    void Pause(SoundId id, int fadeMs);
    void Resume(SoundId id);
    void SetSoundPosition(SoundId id, const Vector3& position);
    void SetLoop(SoundId id, bool loop);

    // Groups (engine and tracked emitters).
    void PauseAllSounds();
    void PauseAllSFX();
    // Nothing pauses the music alone: menus and interruptions pause every sound, the music box
    // every sound but the music.
    void PauseAllMusics();
    void PauseAllNonMusic();
    void ResumeAllSounds();
    void ResumeAllSFX();
    void ResumeAllNonMusic();
    // Nothing when the user's own music plays; else re-applies the music volume of the
    // settings and resumes the music.
    void ResumeAllMusics();
    void StopAllSounds();
    void StopAllSFX();
    void StopAllMusics();
    void StopAllVoices();
    // Stops every emitter but the music, and the tracked ones whose group is not in keepMask.
    void StopAllPlayingSounds(std::uint32_t keepMask);
    void ReleaseSounds();

    // Ends recording; stops the sounds recorded since recording began when stopThem.
    void StopRecordingSounds(bool stopThem);
    // Mutes (true) or restores (false) the tracked looping emitters of the groups in mask;
    // music mutes nest (a count), so music comes back only when every mute is lifted.
    void ShadowMusic(bool shadow, std::uint32_t mask);
    // Whether a shadow (a mute of groups) is in force.
    bool IsShadowActive() const { return m_shadowActive; }

    // Gain of one group (0 to 1, ramp in seconds); a group at 0 counts as off: music and
    // effects are shadowed, voice plays nothing.
    void SetSoundVolume(int group, float volume, float rampSeconds);
    void SetMasterVolume(float volume, float rampSeconds);
    // Pitch of every effect emitter; called each frame with the game's time factor.
    void SetGlobalPitch(float pitch);
    void SetListenerPos(const Vector3& position, const Vector3& front, const Vector3& up);

    void FreeAllVoiceItems();
    // Lets go of the voice once it no longer plays. Nothing calls it: a finished voice's data
    // stays loaded until the next PlayVoice or FreeAllVoiceItems frees it.
    void UpdateVoiceItems();

    void SetSkipCinematic(bool) {}
    void DebugEmitters() {}

    // The emitter limit of engine queries and of priority bank 0 (128 under OpenGL ES 2.0,
    // else 7).
    int GetQueryLimit() const { return m_queryLimit; }

    // Set by the level while a cinematic runs: plays of sounds other than music are recorded.
    bool m_recording = false;

    static AuvoSoundManager* Singleton;
    // The lower-cased name of the last lookup (names of 512 bytes or more are not copied).
    static char s_soundName[512];

private:
    struct STrackedEmitter
    {
        SoundId id = nullptr;
        CustomEmitterHandle emitter;
        std::uint8_t flags = 0;  // bit 0: meant to be playing
    };
    struct SRecordedSound
    {
        SoundId id = nullptr;
        SoundEmitterId emitterId = -1;
    };
    struct SSfxCacheEntry
    {
        SoundId id = nullptr;
        std::int32_t age = 2147483647;
    };
    enum
    {
        SfxCacheSize = 30,
        MaxQueryLimit = 128
    };

    static SoundTableEntry* Entry(SoundId id) { return static_cast<SoundTableEntry*>(id); }
    static std::uint32_t GroupBit(int group) { return group >= 0 && group < 32 ? 1u << group : 0; }
    SoundId Lookup(const char* name) const;
    void ReadSoundTable();
    // Loads the sound's data source unless it is loaded: into memory when toMemory or the
    // table's load mode is 1, else streamed.
    void LoadSound(SoundId id, bool toMemory);
    SoundEmitterId StartEmitter(SoundId id, bool loop, bool is3D, const Vector3& position,
                                float referenceDistance, float maximumDistance, float rolloff,
                                float fadeSeconds);
    int SfxCacheGetSlot();
    void SfxCacheReset();
    void SfxCacheInsert(SoundId id, int slot);
    // The engine's emitters of the sound's data source (up to the query limit): their count.
    int LiveEmitters(SoundId id, auvo::EmitterHandle* out);
    // An engine setter of one emitter value with its ramp time (gain, pitch).
    typedef void (auvo::AuvoEngine::*EmitterSetter)(auvo::EmitterHandle& h, float value,
                                                    float rampSeconds);
    // Sets value, without ramp, on the sound's emitters that emitterId selects (-1: all): the
    // engine's live ones, then the tracked ones.
    void SetOnEmitters(SoundId id, SoundEmitterId emitterId, EmitterSetter set, float value);
    void StopTrackedWhere(bool (*matches)(int group, std::uint32_t mask), std::uint32_t mask);
    void FreeVoiceItem();

    auvo::AuvoEngine* m_engine = nullptr;
    bool m_masterOn = true;
    bool m_effectsOn = true;
    bool m_musicOn = true;
    bool m_voiceOn = true;
    SoundTableMap m_table;
    std::vector<SSfxCacheEntry> m_sfxCache;  // made by Init; used without OpenGL ES 2.0
    std::unique_ptr<auvo::DataHandle> m_voiceData;
    auvo::EmitterHandle m_voiceEmitter;
    float m_listenerPos[3] = {0.0f, 0.0f, 0.0f};
    std::int32_t m_queryLimit = 7;
    std::vector<SRecordedSound> m_recorded;
    bool m_shadowActive = false;
    std::int8_t m_musicShadowCount = 0;
    std::uint32_t m_shadowMask = 0;
    std::vector<STrackedEmitter> m_tracked;
};
