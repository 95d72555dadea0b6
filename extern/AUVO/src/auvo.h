// auvo::AuvoEngine: the one public entry into the sound engine. A process-wide singleton that
// owns the engine's update thread ("AuvoEngine::Update": source pass, then emitter pass with the
// measured step) and hands every other operation to the internal engine. The game's sound
// manager and the application's pause handling call it from the main thread. The facade takes
// no lock of its own: the internal engine's controllers and mutexes make the calls safe.
// With the PCM stand-in in stepped mode no update thread is started: tests call
// UpdateThreaded themselves.
#pragma once

#include "extern/AUVO/src/auvo_emitter.h"
#include "extern/AUVO/src/auvo_handle.h"
#include "extern/AUVO/src/auvo_internal.h"
#include "extern/AUVO/src/auvo_thread.h"
#include "extern/AUVO/src/auvo_types.h"

namespace auvo {

class AuvoEngine
{
public:
    // The singleton, created on first call; null (with a message) when no memory.
    static AuvoEngine* GetAuvoEngine();
    static void DestroyAuvoEngine();

    AuvoEngine();
    virtual ~AuvoEngine();
    AuvoEngine(const AuvoEngine&) = delete;
    AuvoEngine& operator=(const AuvoEngine&) = delete;

    // Once: the driver, the file system, the stream types (0 memory, 1 file), the decoder
    // types (0 raw, 1 WAVE, 2 Vorbis, 3 native music, 4 empty) and the update thread.
    virtual void Initialize();
    virtual void Shutdown();
    virtual void SuspendEngine();
    virtual void ResumeEngine();
    virtual bool IsEngineSuspended();

    // All updating happens on the update thread: these only print a message.
    void Update(float dt);
    void UpdateSources();
    void UpdateEmitters(float dt);
    // One pass of the update thread (caller: the facade).
    static void UpdateThreaded(void* caller, void* param);

    // State-change notification is not offered at the facade.
    void RegisterForEmitterStateChangeNotification(EmitterHandle&, EmitterStateCallback, void*) {}
    void UnregisterForEmitterStateChangeNotification(EmitterHandle&) {}

    void SetGroupGain(unsigned int groupMask, float gain, float rampSeconds);
    float GetGroupGain(int group);
    void SetMasterGain(float gain, float rampSeconds);
    float GetMasterGain();
    void SetOutputMode(AuvoOutputMode mode);
    int GetOutputMode();
    void GetDebugInfo(DebugInfo& info);
    void PrintDebug();

    void SetDSPEmitterParameter(EmitterHandle& handle, int index, void* value);
    void SetSFXPresetActive(int preset, bool active, float time);
    void SetRoutingVolume(char* from, char* to, AuvoDSPGeneralParameter::BusRoutingType type,
                          float a, float b, float c);
    void SetDynamicBusRouting(char* routing);
    void SetStaticBusRouting(char* routing);

    void Set3DListenerPosition(float x, float y, float z);
    void Set3DListenerVelocity(float x, float y, float z);
    void Set3DListenerOrientation(float fx, float fy, float fz, float ux, float uy, float uz);
    void Get3DListenerPosition(float& x, float& y, float& z);
    void Get3DListenerVelocity(float& x, float& y, float& z);
    void Get3DListenerOrientation(float& fx, float& fy, float& fz, float& ux, float& uy,
                                  float& uz);
    void Set3DGeneralParameteri(int index, int value);
    void Set3DGeneralParameterf(int index, float value);
    void Set3DGeneralParameter(const Auvo3DGeneralParameters& params);
    void Get3DGeneralParameteri(int index, int& value);
    void Get3DGeneralParameterf(int index, float& value);
    void Get3DGeneralParameter(Auvo3DGeneralParameters& params);

    void Set3DEmitterPosition(EmitterHandle& h, float x, float y, float z);
    void Set3DEmitterVelocity(EmitterHandle& h, float x, float y, float z);
    void Set3DEmitterDirection(EmitterHandle& h, float x, float y, float z);
    void Get3DEmitterPosition(EmitterHandle& h, float& x, float& y, float& z);
    void Get3DEmitterVelocity(EmitterHandle& h, float& x, float& y, float& z);
    void Get3DEmitterDirection(EmitterHandle& h, float& x, float& y, float& z);
    void Set3DEmitterParameteri(EmitterHandle& h, int index, int value);
    void Set3DEmitterParameterf(EmitterHandle& h, int index, float value);
    void Set3DEmitterParameters(EmitterHandle& h, const Auvo3DEmitterParameters& params);
    void Get3DEmitterParameteri(EmitterHandle& h, int index, int& value);
    void Get3DEmitterParameterf(EmitterHandle& h, int index, float& value);
    void Get3DEmitterParameters(EmitterHandle& h, Auvo3DEmitterParameters& params);
    void Play(EmitterHandle& h, bool loop, float fadeInSeconds);
    void Stop(EmitterHandle& h, float fadeSeconds);
    void Pause(EmitterHandle& h, float fadeSeconds);
    void Resume(EmitterHandle& h, float fadeSeconds);
    void KillEmitter(EmitterHandle& h);
    void SetGain(EmitterHandle& h, float gain, float rampSeconds);
    float GetGain(EmitterHandle& h);
    void SetPitch(EmitterHandle& h, float pitch, float rampSeconds);
    float GetPitch(EmitterHandle& h);
    void SetLoop(EmitterHandle& h, bool loop);
    void SetAutoKillAfterDone(EmitterHandle& h, bool on);
    void SetPriority(EmitterHandle& h, int priority);
    int GetPriority(EmitterHandle& h);
    void SetGroup(EmitterHandle& h, int group);
    int GetGroup(EmitterHandle& h);
    void SetPlayCursor(EmitterHandle& h, float seconds);
    float GetPlayCursor(EmitterHandle& h);
    int GetStatus(EmitterHandle& h);
    bool IsDone(EmitterHandle& h);
    bool IsPlaying(EmitterHandle& h);
    bool IsAlive(EmitterHandle& h);
    bool IsValid(EmitterHandle& h);
    bool IsReady(EmitterHandle& h);
    DataHandle GetData(EmitterHandle& h);
    void SetUserData(EmitterHandle& h, EmitterHandleUserData& data);
    EmitterHandleUserData GetUserData(EmitterHandle& h);
    void SetInteractiveMusicState(EmitterHandle& h, const char* state);

    void PlayAllEmitters(unsigned int mask, float fadeSeconds);
    void StopAllEmitters(unsigned int mask, float fadeSeconds);
    void PauseAllEmitters(unsigned int mask, float fadeSeconds);
    void ResumeAllEmitters(unsigned int mask, float fadeSeconds);
    int GetAllEmitters(EmitterHandle* out, int max);

    DataHandle LoadDataSource(int streamType, void* streamParams, int decoderType,
                              void* decoderParams, int group);
    DataHandle LoadDataSourceAsync(int streamType, void* streamParams, int decoderType,
                                   void* decoderParams, int group, AuvoSourceLoadingFlags flags);
    DataHandle ConvertToRamBufferSource(DataHandle& h);
    DataHandle ConvertToRawSource(DataHandle& h);
    EmitterHandle CreateEmitter(DataHandle& h, int priority, void* userData);
    EmitterHandle CreateEmitterAsync(DataHandle& h, int priority, void* userData);
    float GetDuration(DataHandle& h);
    bool IsValid(DataHandle& h);
    bool IsReady(DataHandle& h);
    int GetAllDataSources(DataHandle* out, int max);
    int GetEmitterHandles(DataHandle& h, EmitterHandle* out, int max);
    void ReleaseDatasource(DataHandle& h);
    void ReleaseDatasource(unsigned int groupMask);
    void SetUid(DataHandle& h, int uid);
    int GetUid(DataHandle& h);
    void SetPriorityBankId(DataHandle& h, int bank);
    void SetUserData(DataHandle& h, DataHandleUserData& data);
    DataHandleUserData GetUserData(DataHandle& h);

    bool SetPriorityBank(int bank, int minimumPriority, int maximumEmitters,
                         PriorityBankBehavior behaviour);
    int RegisterStreamType(StreamFactory factory);
    int RegisterDecoderType(DecoderFactory factory);

    bool HasUpdateThread() const { return m_thread != nullptr; }

    static AuvoEngineInternal* m_internal;
    static AuvoEngine* s_auvoEngine;

private:
    AuvoThread* m_thread = nullptr;
    double m_lastEmitterUpdate = 0.0;
    bool m_initialised = false;
};

} // namespace auvo
