// AuvoEngineInternal: the single object behind the sound engine's facade. It owns the registry
// of data sources and emitters (and resolves handles to them), the stream and decoder factory
// tables, the output driver, the priority banks, the master and group gains, the listener and
// general 3D parameters and the suspension count, and runs the two update passes on the
// engine's update thread: UpdateSources (new and released data sources, loading jobs) and
// UpdateEmitters (3D, gains, decoding, banks, dead emitters).
//
// Locks and their order: the live controller of a kind, then its new-object controller, then an
// object's lock, then the bank manager's lock, then the release-queue mutex. Destroying an
// emitter takes read access on the live data-source controller while holding write access on the
// live emitter controller. The engine lock guards suspension, gains, 3D parameters and the driver
// calls; it is never held while a controller is taken (except by PrintDebug). Request operations
// hold read access on the live controller of their kind for their whole duration, so an object
// is never destroyed while a request uses it.
#pragma once

#include "extern/AUVO/src/auvo_data.h"
#include "extern/AUVO/src/auvo_decoder.h"
#include "extern/AUVO/src/auvo_driver_callback_template.h"
#include "extern/AUVO/src/auvo_emitter.h"
#include "extern/AUVO/src/auvo_handle.h"
#include "extern/AUVO/src/auvo_mutex.h"
#include "extern/AUVO/src/auvo_priority_bank.h"
#include "extern/AUVO/src/auvo_stream.h"
#include "extern/AUVO/src/auvo_types.h"

#include <atomic>
#include <deque>
#include <vector>

namespace auvo {

class AuvoEngineInternal
{
public:
    // The singleton, created on first call; null (with a message) when no memory.
    static AuvoEngineInternal* GetAuvoEngineInternal();
    static AuvoEngineInternal* s_auvoEngineInternal;

    AuvoEngineInternal();
    virtual ~AuvoEngineInternal();
    AuvoEngineInternal(const AuvoEngineInternal&) = delete;
    AuvoEngineInternal& operator=(const AuvoEngineInternal&) = delete;

    // Makes the output driver and the sound file system.
    virtual void Initialize();
    virtual void Suspend();
    virtual void Resume();
    virtual bool IsSuspended();
    virtual void UpdateSources();
    virtual void UpdateEmitters(float dt);
    virtual void KillEmitter(EmitterObj* emitter);
    virtual void SetGroupGain(unsigned int groupMask, float gain, float time);
    virtual void SetMasterGain(float gain, float time);

    // Registry (handles).
    long long GetFreeEmitterObjectId();
    long long GetFreeDataObjectId();
    // The caller holds read access on the live controller of the kind.
    EmitterObj* GetEmitterObject(EmitterHandle& handle);
    DataObj* GetDataObject(DataHandle& handle);
    void IncreaseEmitterObjectRefCount(EmitterHandle& handle);
    void DecreaseEmitterObjectRefCount(EmitterHandle& handle);
    void IncreaseDataObjectRefCount(DataHandle& handle);
    void DecreaseDataObjectRefCount(DataHandle& handle);
    bool IsValid(EmitterHandle& handle);
    bool IsValid(DataHandle& handle);

    // Factories: the type number, or -1 when the 31 slots are taken.
    int RegisterStreamType(StreamFactory factory);
    int RegisterDecoderType(DecoderFactory factory);
    // A stream (decoder) from the factory of that type; null when there is none.
    StreamInterface* MakeStream(int type, void* params);
    // A memory stream (type 0) that takes `buffer` (size bytes, from AuvoAlloc) as its own. The
    // buffer is the stream's from the call on: when no stream can be made it is already freed,
    // and the caller must not free it again.
    StreamInterface* MakeOwningMemoryStream(void* buffer, std::int32_t size);
    DecoderInterface* MakeDecoder(int type, void* params);

    // Data sources.
    DataHandle LoadDataSource(int streamType, void* streamParams, int decoderType,
                              void* decoderParams, int group);
    DataHandle LoadDataSourceAsync(int streamType, void* streamParams, int decoderType,
                                   void* decoderParams, int group, AuvoSourceLoadingFlags flags);
    DataHandle ConvertToRamBufferSource(DataHandle& handle);
    DataHandle ConvertToRawSource(DataHandle& handle);
    void ReleaseDatasource(DataHandle& handle);
    void ReleaseDatasource(unsigned int groupMask);
    float GetDuration(DataHandle& handle);
    bool IsReady(DataHandle& handle);
    int GetAllDataSources(DataHandle* out, int max);
    int GetEmitterHandles(DataHandle& data, EmitterHandle* out, int max);
    DataHandle GetData(EmitterHandle& handle);
    void SetUid(DataHandle& handle, int uid);
    int GetUid(DataHandle& handle);
    void SetPriorityBankId(DataHandle& handle, int bank);
    void SetUserData(DataHandle& handle, DataHandleUserData& data);
    DataHandleUserData GetUserData(DataHandle& handle);

    // Emitters.
    EmitterHandle CreateEmitter(DataHandle& data, int priority, void* params);
    EmitterHandle CreateEmitterAsync(DataHandle& data, int priority, void* params);
    void Play(EmitterHandle& handle, bool loop, float fadeIn);
    void Stop(EmitterHandle& handle, float fadeOut);
    void Pause(EmitterHandle& handle, float fadeOut);
    void Resume(EmitterHandle& handle, float fadeIn);
    void KillEmitter(EmitterHandle& handle);
    void SetGain(EmitterHandle& handle, float gain, float time);
    float GetGain(EmitterHandle& handle);
    void SetPitch(EmitterHandle& handle, float pitch, float time);
    float GetPitch(EmitterHandle& handle);
    void SetLoop(EmitterHandle& handle, bool loop);
    void SetGroup(EmitterHandle& handle, int group);
    int GetGroup(EmitterHandle& handle);
    void SetPriority(EmitterHandle& handle, int priority);
    int GetPriority(EmitterHandle& handle);
    bool IsPlaying(EmitterHandle& handle);
    bool IsDone(EmitterHandle& handle);
    bool IsAlive(EmitterHandle& handle);
    bool IsReady(EmitterHandle& handle);
    int GetStatus(EmitterHandle& handle);
    void SetPlayCursor(EmitterHandle& handle, float seconds);
    float GetPlayCursor(EmitterHandle& handle);
    void SetUserData(EmitterHandle& handle, EmitterHandleUserData& data);
    EmitterHandleUserData GetUserData(EmitterHandle& handle);
    void SetAutoKillAfterDone(EmitterHandle& handle, bool on);
    void Set3DEmitterPosition(EmitterHandle& handle, float x, float y, float z);
    void Set3DEmitterVelocity(EmitterHandle& handle, float x, float y, float z);
    void Set3DEmitterDirection(EmitterHandle& handle, float x, float y, float z);
    void Get3DEmitterPosition(EmitterHandle& handle, float& x, float& y, float& z);
    void Get3DEmitterVelocity(EmitterHandle& handle, float& x, float& y, float& z);
    void Get3DEmitterDirection(EmitterHandle& handle, float& x, float& y, float& z);
    void Set3DEmitterParameters(EmitterHandle& handle, const Auvo3DEmitterParameters& params);
    void Get3DEmitterParameters(EmitterHandle& handle, Auvo3DEmitterParameters& params);
    void Set3DEmitterParameteri(EmitterHandle& handle, int index, int value);
    void Set3DEmitterParameterf(EmitterHandle& handle, int index, float value);
    void Get3DEmitterParameteri(EmitterHandle& handle, int index, int& value);
    void Get3DEmitterParameterf(EmitterHandle& handle, int index, float& value);
    void SetDSPEmitterParameter(EmitterHandle& handle, int index, void* value);
    void SetInteractiveMusicState(EmitterHandle& handle, const char* name);
    void RegisterForEmitterStateChangeNotification(EmitterHandle& handle,
                                                   EmitterStateCallback callback, void* user);
    void UnregisterForEmitterStateChangeNotification(EmitterHandle& handle);
    int GetAllEmitters(EmitterHandle* out, int max);
    void PlayAllEmitters(unsigned int mask, float fadeIn);
    void StopAllEmitters(unsigned int mask, float fadeOut);
    void PauseAllEmitters(unsigned int mask, float fadeOut);
    void ResumeAllEmitters(unsigned int mask, float fadeIn);

    // Gains.
    float GetGroupGain(int group);
    float GetMasterGain();

    // Listener and general 3D parameters.
    void Set3DListenerPosition(float x, float y, float z);
    void Set3DListenerVelocity(float x, float y, float z);
    void Set3DListenerOrientation(float fx, float fy, float fz, float ux, float uy, float uz);
    void Get3DListenerPosition(float& x, float& y, float& z);
    void Get3DListenerVelocity(float& x, float& y, float& z);
    void Get3DListenerOrientation(float& fx, float& fy, float& fz, float& ux, float& uy,
                                  float& uz);
    void Set3DGeneralParameter(const Auvo3DGeneralParameters& params);
    void Get3DGeneralParameter(Auvo3DGeneralParameters& params);
    void Set3DGeneralParameterf(int index, float value);
    void Get3DGeneralParameterf(int index, float& value);
    void Set3DGeneralParameteri(int index, int value);
    void Get3DGeneralParameteri(int index, int& value);

    // Driver pass-through.
    void SetOutputMode(AuvoOutputMode mode);
    int GetOutputMode();
    void SetSFXPresetActive(int preset, bool active, float time);
    void SetDynamicBusRouting(char* routing);
    void SetStaticBusRouting(char* routing);
    void SetRoutingVolume(char*, char*, AuvoDSPGeneralParameter::BusRoutingType, float, float,
                          float)
    {
    }

    bool SetPriorityBank(int bank, int minimumPriority, int maximumEmitters,
                         PriorityBankBehavior behaviour);
    void GetDebugInfo(DebugInfo& info);
    void PrintDebug();

    // Tests and tools: the driver and the bank manager as made by the engine.
    DriverInterface* GetDriver() const { return m_driver; }
    PriorityBankManager* GetBankManager() const { return m_banks; }
    // Replaces the driver (before any emitter exists); the engine owns it and destroys it.
    void SetDriver(DriverInterface* driver);

    // Hands an interactive-music state name to a native-music decoder cursor.
    static void PassMusicState(DecoderCursorInterface* cursor, const char* name);

private:
    // Tests replace factories to reach failures the system heap never gives them, and the
    // step that hands a music state to the cursor to see what the emitter shows at that moment.
    friend struct InternalTestAccess;
    static void (*s_musicStateToCursor)(DecoderCursorInterface* cursor, const char* name);
    DataHandle MakeDataHandle(DataObj* data);
    // LoadDataSource once its stream exists; takes the stream on every path.
    DataHandle LoadWithStream(StreamInterface* stream, int decoderType, void* decoderParams,
                              int group);
    EmitterHandle MakeEmitterHandle(EmitterObj* emitter);
    unsigned int NextStampIndex();
    void BumpStamp(unsigned int index);
    void QueueForRelease(DataObj* data);
    DataObj* DetachDataObject(long long id);
    EmitterObj* DetachEmitterObject(long long id);
    // Destroys a detached data source with its emitters.
    void ReleaseDatasource(DataObj* data);
    void PlayObject(EmitterObj* emitter, bool loop, float fadeIn);
    void StopObject(EmitterObj* emitter, float fadeOut);
    template <class F>
    void ForEachEmitterInGroups(unsigned int mask, F f);
    int CheckedGroup(int group) const;
    void UpdateDriver3D();

    // Registry: data sources.
    HandlableContainer m_liveData;
    HandlableContainer m_newData;
    AccessController m_liveDataAccess;
    AccessController m_newDataAccess;
    std::deque<DataObj*> m_releaseQueue;
    Mutex m_releaseQueueMutex;
    // Registry: emitters.
    HandlableContainer m_liveEmitters;
    HandlableContainer m_newEmitters;
    // Ids of the emitters found dead in the current pass.
    std::vector<long long> m_killIds;
    AccessController m_liveEmitterAccess;
    AccessController m_newEmitterAccess;

    PriorityBankManager* m_banks = nullptr;
    Fader m_masterGain;
    Fader m_groupGains[32];
    float m_effectiveGroupGains[32] = {};
    Mutex m_engineLock;
    float m_listenerPosition[3] = {0, 0, 0};
    float m_listenerVelocity[3] = {0, 0, 0};
    float m_listenerOrientation[6] = {0, 0, 0, 0, 0, 0};
    float m_dopplerFactor = 0.0f;
    float m_speedOfSound = 0.0f;
    std::int32_t m_distanceModel = 0;
    std::uint8_t m_dirty3D[6] = {};
    StreamFactory m_streamFactories[32] = {};
    std::int32_t m_streamCount = 0;
    DecoderFactory m_decoderFactories[32] = {};
    std::int32_t m_decoderCount = 0;
    DriverInterface* m_driver = nullptr;
    // Read and advanced by several threads without another lock.
    std::atomic<unsigned int> m_timeStamps[16];
    std::atomic<unsigned int> m_stampCursor{0};
    std::int32_t m_suspendCount = 0;
};

} // namespace auvo
