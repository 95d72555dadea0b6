// EmitterObj: one playing instance of a data source. It owns a decoder cursor, a small ring of
// PCM buffers that it fills and uploads to its driver source (one voice of the mixer), and the
// playback state: what the caller asked for (the target: play, pause, stop) and what the driver
// source does (the state), joined by linear fades. Requests only change the target and the fade;
// Update, run once per engine emitter pass on the update thread, makes them take effect, feeds
// data and notices the end of the sound. The object lock guards every field except the gain
// modifier, the priority and the in-bank flag (written by the engine, see the engine's header).
#pragma once

#include "extern/AUVO/src/auvo_decoder.h"
#include "extern/AUVO/src/auvo_driver_callback_template.h"
#include "extern/AUVO/src/auvo_handle.h"
#include "extern/AUVO/src/auvo_types.h"

#include <atomic>
#include <vector>

namespace auvo {

class DataObj;
class EmitterHandle;

// A linear move from start to target over duration seconds.
struct Fader
{
    float start = 0.0f;
    float target = 1.0f;
    float elapsed = 0.0f;
    float duration = 0.0f;
    std::uint8_t done = 1;

    float Value() const;
    void Advance(float dt);
    void Retarget(float value, float time);
    void Reset();
    // The duration a fade time gives: itself, or 0 (no fade) when it is NaN or infinite.
    static float Duration(float time);
};

typedef void (*EmitterStateCallback)(EmitterHandle& handle, void* user, EmitterExternState state);

class EmitterObj : public Handlable
{
public:
    // Ready form: the cursor exists; the ring is made at once.
    EmitterObj(long long id, unsigned int stampIndex, int priority, int bankId, int bufferSize,
               DriverSourceInterface* source, DecoderCursorInterface* cursor, DataObj* data);
    // Asynchronous form: cursor and ring are made by the first Update.
    EmitterObj(long long id, unsigned int stampIndex, int priority, int bankId,
               DriverSourceInterface* source, DataObj* data);
    ~EmitterObj() override;

    // Requests (game thread); they take effect at the next Update.
    void Play(float fadeIn);
    void Stop(float fadeOut);
    void Pause(float fadeOut);
    void Resume(float fadeIn);
    void SetGain(float gain, float time);
    void SetPitch(float pitch, float time);
    void SetLoop(bool loop);
    void Reset();
    void SetState(int target);
    void SetGroup(int group);
    void SetUserData(const EmitterHandleUserData& data);
    void SetAutoKillAfterDone(bool on);
    void NeedToDie();
    // Written by the engine's update thread just before Update; no lock.
    void SetGainModifier(float gain) { m_gainModifier.store(gain, std::memory_order_relaxed); }
    void SetPlayCursor(float seconds);
    void SetDSPParameter(int index, void* value);
    // False (with a message) for names longer than 33 characters.
    bool SetInteractiveMusicStateChange(const char* name);
    // Whether a state name fits the emitter's field (null does not).
    static bool FitsMusicStateName(const char* name);
    // A state change asked for and not yet acted on by the update.
    bool IsMusicStateChangePending();
    void RegisterStateChangedCallback(EmitterStateCallback callback, void* user);
    void UnregisterStateChangedCallback();
    void SetDefaultParameters();

    void Set3DParameteri(int index, int value);
    void Set3DParameterf(int index, float value);
    void Set3DParameter3f(int index, float x, float y, float z);
    void Set3DParameterfv(int index, const AuvoVector3f& value);
    // Getters leave the output untouched on a wrong index or kind.
    void Get3DParameteri(int index, int& value);
    void Get3DParameterf(int index, float& value);
    void Get3DParameter3f(int index, float& x, float& y, float& z);
    void Get3DParameterfv(int index, AuvoVector3f& value);

    // Queries.
    int GetState();
    int GetTarget();
    float GetGain();
    float GetPitch();
    bool GetLoop();
    int GetGroup();
    EmitterHandleUserData GetUserData();
    bool IsGroup(unsigned int mask);
    bool IsReady();
    bool IsPlaying();
    bool IsDone();
    bool ShouldDie();
    bool IsAlive();
    int GetStatus();
    float GetPlayCursor();
    // Nothing in the engine calls it, so state-change callbacks are never delivered.
    bool NeedToSendStateChangedCallback(EmitterStateCallback& callback, void*& user,
                                        EmitterExternState& state);
    void PrintDebug();

    // Once per emitter pass, on the update thread.
    void Update(float dt);
    // Frees the ring buffers and the DSP strings (the engine, before destruction).
    void CleanUp();

    DriverSourceInterface* GetDriverSource() const { return m_source; }
    DecoderCursorInterface* GetCursor() const { return m_cursor; }
    DataObj* GetDataSource() const { return m_data; }
    int GetDecoderType() const { return m_decoderType; }
    int GetBankId() const { return m_bankId; }
    int GetBufferSize() const { return m_bufferSize; }
    int GetRingSize() const { return int(m_buffers.size()); }

    // Engine-owned fields (see the class comment).
    std::atomic<std::int32_t> m_priority{0};
    std::atomic<std::uint8_t> m_inBank{0};

private:
    bool LoadAsync();
    bool MakeRing(bool sourceAllows, bool cursorAllows);
    void Update3D();
    void UpdateDSP(float dt);
    void ProcessNonNativeData();
    void ProcessNativeData();
    void UploadCurrent(void* data, int bytes);
    void ActOnTarget();
    bool IsDoneLocked() const;
    bool ShouldDieLocked() const;

    std::uint8_t m_notReady = 0;
    std::int32_t m_bytesPerSecond = 1;
    std::int32_t m_totalBytes = 0;
    std::int32_t m_group = 0;
    std::int32_t m_bankId = 0;
    float m_appliedGain = 1.0f;
    float m_effectiveGain = 1.0f;
    float m_requestedGain = 1.0f;
    std::atomic<float> m_gainModifier{1.0f};
    Fader m_gainRamp;
    Fader m_fade;
    float m_appliedPitch = 1.0f;
    float m_pitch = 1.0f;
    Fader m_pitchRamp;
    std::uint8_t m_loop = 0;
    std::uint8_t m_requestedLoop = 0;
    std::int32_t m_state = 0;
    std::int32_t m_target = 0;
    std::uint8_t m_stateChanged = 0;
    std::uint8_t m_resetRequested = 0;
    float m_position[3] = {0, 0, 0};
    float m_direction[3] = {0, 0, 0};
    float m_velocity[3] = {0, 0, 0};
    std::int32_t m_relative = 0;
    // Parameters 1 to 7 (index 0 unused).
    float m_params[8] = {0, 3.4028235e38f, 100.0f, 1.0f, 360.0f, 360.0f, 0.0f, 3.4028235e38f};
    std::uint8_t m_dirty[11] = {};
    char* m_dsp = nullptr;
    char* m_pendingDsp = nullptr;
    std::vector<void*> m_buffers;
    std::int32_t m_currentBuffer = 0;
    std::int32_t m_bufferSize = 0;
    DriverSourceInterface* m_source = nullptr;
    DecoderCursorInterface* m_cursor = nullptr;
    DataObj* m_data = nullptr;
    std::uint8_t m_needsToDie = 0;
    std::uint8_t m_autoKill = 0;
    EmitterHandleUserData m_userData = -1;
    EmitterStateCallback m_callback = nullptr;
    void* m_callbackUser = nullptr;
    std::int32_t m_decoderType = 0;
    std::uint8_t m_musicChangePending = 0;
    std::uint8_t m_atStart = 1;
    char m_musicState[34] = {};
};

} // namespace auvo
