// CarSounds: the engine noise of a vehicle made from looped recordings of the engine at fixed
// speeds. Two sets of layers, one recorded under load ("on", heard while the rpm rises) and one
// off load ("off", while it falls); only the set matching the throttle plays, and inside a set
// neighbouring layers cross-fade linearly by rpm while each is pitched by rpm / the rpm of its
// recording. Extras: a rumble, a one-shot start-up sound, a one-shot gear-change sound and a
// turbo (whine, second loop, one-shot on throttle release). Every sound is a 3D emitter.
//
// The synthesiser reaches the sound engine only through ICarSoundEngine (data and emitters as
// small integer ids, -1 for none), so tests can record what it asks for; CarSoundsAuvoEngine is
// the real sound engine behind it. Owned by a car's physics or the player's bike; the user
// opens the sound data, fills a CSInitParameters, calls Init once and Update every frame.
// Main thread only (the sound engine takes its own locks).
#pragma once

#include "engine/core/vector3d.h"
#include "extern/AUVO/src/auvo_types.h"

#include <memory>
#include <vector>

class ICarSoundEngine
{
public:
    virtual ~ICarSoundEngine() = default;
    // A new emitter on the data at that priority, or -1 when none can be made.
    virtual int CreateEmitter(int data, int priority) = 0;
    virtual void ReleaseEmitter(int emitter) = 0;
    virtual void ReleaseData(int data) = 0;
    virtual void Set3DEmitterParameters(int emitter, const auvo::Auvo3DEmitterParameters& params) = 0;
    virtual void SetPosition(int emitter, const vantry::core::vector3df& p) = 0;
    virtual void SetDirection(int emitter, const vantry::core::vector3df& d) = 0;
    virtual void SetVelocity(int emitter, const vantry::core::vector3df& v) = 0;
    virtual void SetGain(int emitter, float gain, float rampSeconds) = 0;
    virtual void SetPitch(int emitter, float pitch, float rampSeconds) = 0;
    virtual void Play(int emitter, bool loop, float fadeSeconds) = 0;
    virtual void Stop(int emitter, float fadeSeconds) = 0;
    virtual void Pause(int emitter, float fadeSeconds) = 0;
    virtual void Resume(int emitter, float fadeSeconds) = 0;
    virtual bool IsPlaying(int emitter) = 0;
    virtual bool IsDone(int emitter) = 0;
    // The game's master volume and the volume of a sound group (1 effects).
    virtual float GetMasterVolume() = 0;
    virtual float GetGroupVolume(int group) = 0;
};

// The real sound engine: data opened as streamed WAVE sources ("mode 1") of the effects group;
// ids are slots of its own tables, handed out in order. It uses the engine that exists and never
// creates one: without an engine nothing opens or plays.
class CarSoundsAuvoEngine : public ICarSoundEngine
{
public:
    CarSoundsAuvoEngine();
    ~CarSoundsAuvoEngine() override;
    // The data id of a sound file opened in `mode` (0 into memory, 1 streamed; any other mode,
    // or a file that cannot be opened, gives -1).
    int OpenData(const char* fileName, int mode);

    int CreateEmitter(int data, int priority) override;
    void ReleaseEmitter(int emitter) override;
    void ReleaseData(int data) override;
    void Set3DEmitterParameters(int emitter, const auvo::Auvo3DEmitterParameters& params) override;
    void SetPosition(int emitter, const vantry::core::vector3df& p) override;
    void SetDirection(int emitter, const vantry::core::vector3df& d) override;
    void SetVelocity(int emitter, const vantry::core::vector3df& v) override;
    void SetGain(int emitter, float gain, float rampSeconds) override;
    void SetPitch(int emitter, float pitch, float rampSeconds) override;
    void Play(int emitter, bool loop, float fadeSeconds) override;
    void Stop(int emitter, float fadeSeconds) override;
    void Pause(int emitter, float fadeSeconds) override;
    void Resume(int emitter, float fadeSeconds) override;
    bool IsPlaying(int emitter) override;
    bool IsDone(int emitter) override;
    float GetMasterVolume() override;
    float GetGroupVolume(int group) override;

private:
    struct SImpl;
    std::unique_ptr<SImpl> m_impl;
};

// The configuration handed to Init (copied there).
class CSInitParameters
{
public:
    static constexpr int MAX_LAYERS = 10;

    // Counts above 10 (or below 0) are held to 0..10.
    CSInitParameters(int onCount, int offCount);

    auvo::Auvo3DEmitterParameters m_emitterParams;
    vantry::core::vector3df m_position;
    vantry::core::vector3df m_direction;
    vantry::core::vector3df m_velocity;
    int m_startupPriority = 100;
    int m_priority = 50;
    int m_minRpm = 0;
    int m_maxRpm = 0;
    int m_rpm = 0;
    int m_rpmMargin = 20;
    float m_rateDecay = 0.5f;
    float m_rateScale = 5.0f;
    float m_fadeWidth = 0.04f;
    int m_gear = 0;
    int m_ignoredGearA = 0;
    int m_ignoredGearB = -1;

    int m_onCount = 0;
    int m_onData[MAX_LAYERS];
    float m_onVolume = 1.0f;
    std::vector<int> m_onNaturalRpm, m_onLowRpm, m_onHighRpm;
    int m_offCount = 0;
    int m_offData[MAX_LAYERS];
    float m_offVolume = 1.0f;
    std::vector<int> m_offNaturalRpm, m_offLowRpm, m_offHighRpm;

    bool m_rumbleEnabled = false;
    bool m_rumblePitchFollowsRpm = false;
    int m_rumbleData = -1;
    float m_rumbleVolume = 0.0f;
    int m_rumbleNaturalRpm = 0, m_rumbleFullRpm = 0, m_rumbleLowRpm = 0, m_rumbleHighRpm = 0;
    float m_rumbleFadeStart = 0.2f;
    float m_rumbleFadeEnd = 0.3f;

    bool m_startupEnabled = false;
    int m_startupData = -1;
    float m_startupVolume = 0.0f;
    bool m_gearChangeEnabled = false;
    int m_gearChangeData = -1;
    float m_gearChangeVolume = 0.0f;

    bool m_filterRpm = false;
    float m_filterCutoff = 0.1f;
};

// Handed to every Update.
class CSUpdateParameters
{
public:
    static constexpr int STOP = 0;
    static constexpr int PAUSE = 1;
    static constexpr int PLAY = 2;

    int m_command = STOP;
    bool m_start = false;
    int m_rpm = 0;
    int m_gear = 0;
    float m_volume = 1.0f;
    vantry::core::vector3df m_position;
    vantry::core::vector3df m_direction;
    vantry::core::vector3df m_velocity;
};

// Handed to AddTurboSounds.
class TurboSoundSettings
{
public:
    static constexpr int MAX_RELEASE = 3;
    // Counts above 3 (or below 0) are held to 0..3.
    explicit TurboSoundSettings(int releaseCount);

    int m_whineData = -1;
    float m_whinePitch = 1.0f;
    float m_whineVolume = 0.0f;
    int m_hasSecondLoop = 0;
    int m_secondData = -1;
    float m_secondVolume = 0.0f;
    int m_releaseCount = 0;
    int m_releaseData[MAX_RELEASE] = {-1, -1, -1};
    std::vector<int> m_releaseThresholds;  // m_releaseCount + 1 entries
    float m_releaseVolume = 0.0f;
};

class CarSounds
{
public:
    // `engine` is not owned and must outlive the synthesiser.
    explicit CarSounds(ICarSoundEngine* engine);
    ~CarSounds();
    CarSounds(const CarSounds&) = delete;
    CarSounds& operator=(const CarSounds&) = delete;

    // Copies the configuration; the data ids become the synthesiser's (released with it).
    void Init(const CSInitParameters* params);
    void Update(const CSUpdateParameters* params);
    void StopAllSounds();
    void PauseAllSounds();
    // Nothing calls it: no car of the game has a turbo; the engine layers alone make its sound.
    void AddTurboSounds(const TurboSoundSettings* settings);
    void RemoveTurboSounds();

    void SetRPMFilterCoefficients(float cutoff);
    int FilterRPMValues(int rpm);

    static float InterpolateLinear(int low, int high, int x, float a, float b);
    static float InterpolateLinearf(float low, float high, float x, float a, float b);
    static float InterpolateFlatEnded(int low, int high, int x, float a, float b);
    static float InterpolateFlatEndedf(float low, float high, float x, float a, float b);
    static float InterpolateSine(int low, int high, int x, float a, float b);

    // --- Read by tests and users ---
    bool IsInitialised() const { return m_initialised; }
    int GetRpm() const { return m_rpm; }
    int GetThrottleFlag() const { return m_throttleFlag; }
    bool IsGearChange() const { return m_gearChange; }
    bool IsSetActive(bool onSet) const { return onSet ? m_on.active : m_off.active; }
    float GetThrottleParameter() const { return m_throttleParam; }
    const std::vector<int>& GetReleaseThresholds() const { return m_releaseThresholds; }
    bool IsTurboOn() const { return m_turboOn; }

private:
    struct SLayerSet
    {
        int count = 0;
        int data[CSInitParameters::MAX_LAYERS];
        int emitter[CSInitParameters::MAX_LAYERS];
        bool playing[CSInitParameters::MAX_LAYERS];
        std::vector<int> natural, low, high;
        float volume = 1.0f;
        bool active = false;
    };
    struct SOneShot
    {
        bool enabled = false;
        int data = -1;
        int emitter = -1;
        float volume = 0.0f;
        bool playing = false;
    };
    struct SLoop
    {
        int data = -1;
        int emitter = -1;
        float volume = 0.0f;
        bool playing = false;
    };

    void UpdateThrottleDetector();
    void UpdateThrottleParameter();
    void UpdateSet(SLayerSet& set, bool onSet);
    void DeactivateSet(SLayerSet& set);
    void UpdateRumble();
    void UpdateOneShot(SOneShot& sound, bool trigger, int priority);
    void UpdateTurbo();
    void UpdateTurboLoop(SLoop& loop, int bandLow, int bandHigh, bool whine);
    bool EnsureEmitter(int& emitter, int data, int priority);
    void PlaceAndTune(int emitter, float gain, float pitch);
    void PlayOrResumeLoop(int emitter, bool& playing, float fade);
    void ReleaseLoop(int& emitter, bool& playing, float fade);
    float VolumeScale();

    ICarSoundEngine* m_engine = nullptr;
    int m_command = CSUpdateParameters::STOP;
    int m_prevCommand = CSUpdateParameters::STOP;
    bool m_initialised = false;
    float m_frameVolume = 1.0f;
    auvo::Auvo3DEmitterParameters m_emitterParams;
    vantry::core::vector3df m_position, m_direction, m_velocity;
    int m_startupPriority = 100;
    int m_priority = 50;
    int m_minRpm = 0, m_maxRpm = 0, m_rpmMargin = 20;
    float m_rateDecay = 0.5f, m_rateScale = 500.0f, m_fadeWidth = 0.04f;
    int m_ignoredGearA = 0, m_ignoredGearB = -1;
    int m_rpm = 0, m_prevRpm = 0;
    bool m_rising = false;
    int m_runCounter = 0;
    int m_throttleFlag = 0, m_prevThrottleFlag = -1;
    float m_throttleParam = 0.5f, m_prevThrottleParam = 0.5f, m_rateIntegrator = 0.0f;
    bool m_filterRpm = false;
    float m_filterState = 0.0f, m_filterIn = 1.0f, m_filterK = 0.0f;
    int m_gear = 0, m_prevGear = 0;
    bool m_gearChange = false;
    SLayerSet m_on, m_off;

    bool m_rumbleEnabled = false, m_rumblePitchFollowsRpm = false;
    SLoop m_rumble;
    int m_rumbleNaturalRpm = 0, m_rumbleFullRpm = 0, m_rumbleLowRpm = 0, m_rumbleHighRpm = 0;
    float m_rumbleFadeStart = 0.2f, m_rumbleFadeEnd = 0.3f;
    SOneShot m_startup, m_gearSound;

    bool m_turboOn = false;
    SLoop m_whine, m_second;
    bool m_hasSecondLoop = false;
    int m_whineLow = 0, m_whineHigh = 0, m_whineReference = 1;
    float m_whinePitchFactor = 0.0f;
    int m_releaseCount = 0;
    int m_releaseData[TurboSoundSettings::MAX_RELEASE] = {-1, -1, -1};
    int m_releaseEmitter = -1;
    bool m_releasePlaying = false;
    float m_releaseVolume = 0.0f;
    std::vector<int> m_releaseThresholds;
};
