/*
 * Puts a single public engine object in front of one internal engine, which does the sound work.
 * GetAuvoEngine creates the object, Initialize registers stream and decoder factories and starts
 * the update thread, and DestroyAuvoEngine stops that thread before the internal engine is freed.
 * On the thread, UpdateThreaded updates the sources and then the emitters with a measured time
 * step. Nearly all the remaining methods test the shared static pointer m_internal, log when it is
 * null, and otherwise pass their arguments on unchanged.
 */
#include "extern/AUVO/src/auvo.h"
#include "extern/AUVO/src/auvo_log.h"

#include "extern/AUVO/src/auvo_factories.h"
#include "extern/AUVO/src/auvo_new.h"
#include "platform/PcmOutput.h"

#include <cstdio>

namespace auvo {

// Static, so HaveInternal and UpdateThreaded can reach it without an object; the constructor sets
// it and the destructor clears it.
AuvoEngineInternal* AuvoEngine::m_internal = nullptr;
// The one instance that GetAuvoEngine hands out; null before the first call and after
// DestroyAuvoEngine.
AuvoEngine* AuvoEngine::s_auvoEngine = nullptr;

namespace {

// Reports a missing internal engine; true when there is one after all.
bool HaveInternal(const char* operation, int line)
{
    if (AuvoEngine::m_internal)
        return true;
    LogWarning(1, "Assertion failed (%s:%d): AuvoInternal doesn't exist\n\n",
               operation, line);
    // The pointer is read again after the message, so an engine that has appeared in the meantime
    // is accepted.
    return AuvoEngine::m_internal != nullptr;
}

} // namespace

// Creates the instance on first use. When creation fails the pointer stays null and null is
// returned after the log message, so callers have to test the result; the next call tries again.
AuvoEngine* AuvoEngine::GetAuvoEngine()
{
    if (!s_auvoEngine) {
        s_auvoEngine = AuvoNew<AuvoEngine>();
        if (!s_auvoEngine)
            LogWarning(1, "Assertion failed (%s:%d): AuvoEngine creation failed\n\n",
                       "GetAuvoEngine", 40);
    }
    return s_auvoEngine;
}

// Clearing the pointer makes a second call do nothing and lets a later GetAuvoEngine build a new
// engine. Pointers obtained earlier from GetAuvoEngine are dead after this.
void AuvoEngine::DestroyAuvoEngine()
{
    if (s_auvoEngine) {
        AuvoDelete(s_auvoEngine);
        s_auvoEngine = nullptr;
    }
}

// Only fetches the internal engine; factories and the update thread have to wait for Initialize.
AuvoEngine::AuvoEngine()
{
    m_internal = AuvoEngineInternal::GetAuvoEngineInternal();
}

// The order matters: UpdateThreaded uses m_internal, so the thread is joined before the internal
// engine is deleted. Resetting the static pointer lets HaveInternal report the absence instead of
// leading a later call to freed memory. No other thread may be inside a forwarding call while this
// runs.
AuvoEngine::~AuvoEngine()
{
    Shutdown();
    AuvoDelete(m_internal);
    m_internal = nullptr;
}

// Takes effect once per object: a second call logs and returns without registering anything again.
// Shutdown does not reset m_initialised, so starting over means destroying the engine and getting
// a new one.
void AuvoEngine::Initialize()
{
    if (!HaveInternal("Initialize", 70))
        return;
    if (m_initialised) {
        LogWarning(1, "Assertion failed (%s:%d): Auvo already initialized\n\n",
                   "Initialize", 74);
        return;
    }
    m_initialised = true;
    m_internal->Initialize();
    // LoadDataSource later chooses a stream and a decoder by integer type, while the integers
    // returned by these registrations are dropped. Treat the order of the calls as fixed.
    m_internal->RegisterStreamType(&StreamMemoryBufferFactory);
    m_internal->RegisterStreamType(&StreamCFileFactory);
    m_internal->RegisterDecoderType(&DecoderRawFactory);
    m_internal->RegisterDecoderType(&DecoderMSWavFactory);
    m_internal->RegisterDecoderType(&DecoderStbVorbisFactory);
    m_internal->RegisterDecoderType(&DecoderNativeFactory);
    m_internal->RegisterDecoderType(nullptr);
    // The first emitter step is measured from here, before the thread starts.
    m_lastEmitterUpdate = GetEngineTime();
    // The thread comes last because it may run UpdateThreaded at once, which needs the initialised
    // internal engine and a start time. In stepped mode no thread is created, and Shutdown then
    // finds nothing to stop.
    if (!platform::PcmIsStepped())
        m_thread = AuvoNew<AuvoThread>(&AuvoEngine::UpdateThreaded, this, nullptr,
                                       "AuvoEngine::Update");
}

// May be called more than once, and the destructor calls it again: the null pointer marks the
// thread as already gone. The internal engine stays alive, so the forwarding calls still reach it,
// but this thread no longer updates it.
void AuvoEngine::Shutdown()
{
    if (m_thread) {
        AuvoDelete(m_thread);  // stops and joins
        m_thread = nullptr;
    }
}

// The update thread is not stopped here; what suspension means is left to the internal engine.
void AuvoEngine::SuspendEngine()
{
    if (HaveInternal("SuspendEngine", 100))
        m_internal->Suspend();
}

void AuvoEngine::ResumeEngine()
{
    if (HaveInternal("ResumeEngine", 106))
        m_internal->Resume();
}

// A missing internal engine counts as suspended.
bool AuvoEngine::IsEngineSuspended()
{
    if (!HaveInternal("IsEngineSuspended", 112))
        return true;
    return m_internal->IsSuspended();
}

// Does no update work and ignores its argument: the time step is measured in UpdateThreaded, not
// supplied by a caller.
void AuvoEngine::Update(float)
{
    LogWarning(1, "%s cannot be call when threading is enabled\n", "Update");
}

void AuvoEngine::UpdateSources()
{
    LogWarning(1, "%s cannot be call when threading is enabled\n", "UpdateSources");
}

// Only logs, like Update. UpdateThreaded already accounts for all elapsed time, so a step added
// from outside would be counted twice.
void AuvoEngine::UpdateEmitters(float)
{
    LogWarning(1, "%s cannot be call when threading is enabled\n", "UpdateEmitters");
}

// One update pass. The function receives the engine as caller, which is the this pointer that
// Initialize gave to AuvoThread; the second argument is not used.
void AuvoEngine::UpdateThreaded(void* caller, void*)
{
    AuvoEngine* self = static_cast<AuvoEngine*>(caller);
    if (HaveInternal("UpdateThreaded", 136))
        m_internal->UpdateSources();
    // Read after the source update, so the time which that update took belongs to this step.
    const double now = GetEngineTime();
    // Subtracted in double and narrowed to float only as a small difference. Near 100000 a float
    // moves in steps of about 0.008, which would distort a step of 0.02.
    double step = now - self->m_lastEmitterUpdate;
    if (step < 0.0)
        step = 0.0;
    // The mark only moves forward. If it stands at 10.0 and the clock reads 9.5, the step is 0 and
    // the mark stays, so a following reading of 10.02 gives 0.02 and not 0.52.
    if (now > self->m_lastEmitterUpdate)
        self->m_lastEmitterUpdate = now;
    // The mark has already moved, so time that passes without an internal engine is not made up
    // for later.
    if (HaveInternal("UpdateThreaded", 145))
        m_internal->UpdateEmitters(float(step));
}

// ---------------------------------------------------------------------------------------------
// Forwarding operations: each hands its call to the internal engine, or returns its default
// when there is none.

void AuvoEngine::SetGroupGain(unsigned int groupMask, float gain, float rampSeconds)
{
    // A call made without an internal engine is dropped, not kept for later. The same goes for the
    // other setters, so a setting made too early has to be made again.
    if (!HaveInternal("SetGroupGain", __LINE__))
        return;
    m_internal->SetGroupGain(groupMask, gain, rampSeconds);
}

// Takes a single group number, whereas SetGroupGain takes a mask that can cover several groups;
// the two arguments are not interchangeable.
float AuvoEngine::GetGroupGain(int group)
{
    if (!HaveInternal("GetGroupGain", __LINE__))
        return 0.0f;
    return m_internal->GetGroupGain(group);
}

// rampSeconds is handed on as it is; no ramp is computed in this layer.
void AuvoEngine::SetMasterGain(float gain, float rampSeconds)
{
    if (!HaveInternal("SetMasterGain", __LINE__))
        return;
    m_internal->SetMasterGain(gain, rampSeconds);
}

// The fallback is 0, so code that saves the gain to restore it later should know that the engine
// exists when it reads the value.
float AuvoEngine::GetMasterGain()
{
    if (!HaveInternal("GetMasterGain", __LINE__))
        return 0.0f;
    return m_internal->GetMasterGain();
}

void AuvoEngine::SetOutputMode(AuvoOutputMode mode)
{
    if (!HaveInternal("SetOutputMode", __LINE__))
        return;
    m_internal->SetOutputMode(mode);
}

// Returns an int instead of AuvoOutputMode, with -1 for a missing engine; test for that before
// casting to the enum.
int AuvoEngine::GetOutputMode()
{
    if (!HaveInternal("GetOutputMode", __LINE__))
        return -1;
    return m_internal->GetOutputMode();
}

// Without an internal engine, info keeps what the caller put in it, so it should be initialised
// first.
void AuvoEngine::GetDebugInfo(DebugInfo& info)
{
    if (!HaveInternal("GetDebugInfo", __LINE__))
        return;
    m_internal->GetDebugInfo(info);
}

void AuvoEngine::PrintDebug()
{
    if (!HaveInternal("PrintDebug", __LINE__))
        return;
    m_internal->PrintDebug();
}

// value is untyped, so nothing here checks that it suits index; the caller has to match the two.
// The handle is a non-const reference, here and in the other emitter calls, so it must be a named
// variable: a temporary does not bind.
void AuvoEngine::SetDSPEmitterParameter(EmitterHandle& handle, int index, void* value)
{
    if (!HaveInternal("SetDSPEmitterParameter", __LINE__))
        return;
    m_internal->SetDSPEmitterParameter(handle, index, value);
}

void AuvoEngine::SetSFXPresetActive(int preset, bool active, float time)
{
    if (!HaveInternal("SetSFXPresetActive", __LINE__))
        return;
    m_internal->SetSFXPresetActive(preset, active, time);
}

// from and to are not const, so a string literal cannot be passed directly. The three floats go on
// in the order given.
void AuvoEngine::SetRoutingVolume(char* from, char* to, AuvoDSPGeneralParameter::BusRoutingType type, float a, float b, float c)
{
    if (!HaveInternal("SetRoutingVolume", __LINE__))
        return;
    m_internal->SetRoutingVolume(from, to, type, a, b, c);
}

// As in SetRoutingVolume, the text has to be passed through a non-const pointer.
void AuvoEngine::SetDynamicBusRouting(char* routing)
{
    if (!HaveInternal("SetDynamicBusRouting", __LINE__))
        return;
    m_internal->SetDynamicBusRouting(routing);
}

void AuvoEngine::SetStaticBusRouting(char* routing)
{
    if (!HaveInternal("SetStaticBusRouting", __LINE__))
        return;
    m_internal->SetStaticBusRouting(routing);
}

void AuvoEngine::Set3DListenerPosition(float x, float y, float z)
{
    if (!HaveInternal("Set3DListenerPosition", __LINE__))
        return;
    m_internal->Set3DListenerPosition(x, y, z);
}

// Velocity is not derived from successive positions in this layer, so a moving listener needs this
// call as well as Set3DListenerPosition.
void AuvoEngine::Set3DListenerVelocity(float x, float y, float z)
{
    if (!HaveInternal("Set3DListenerVelocity", __LINE__))
        return;
    m_internal->Set3DListenerVelocity(x, y, z);
}

// The first three floats and the last three form two separate vectors. All six have the same type,
// so a wrong order compiles unnoticed.
void AuvoEngine::Set3DListenerOrientation(float fx, float fy, float fz, float ux, float uy, float uz)
{
    if (!HaveInternal("Set3DListenerOrientation", __LINE__))
        return;
    m_internal->Set3DListenerOrientation(fx, fy, fz, ux, uy, uz);
}

// Without an internal engine the outputs keep the caller's values and no return value reports it,
// so give them a start value. This holds for the other getters that answer through references too.
void AuvoEngine::Get3DListenerPosition(float& x, float& y, float& z)
{
    if (!HaveInternal("Get3DListenerPosition", __LINE__))
        return;
    m_internal->Get3DListenerPosition(x, y, z);
}

void AuvoEngine::Get3DListenerVelocity(float& x, float& y, float& z)
{
    if (!HaveInternal("Get3DListenerVelocity", __LINE__))
        return;
    m_internal->Get3DListenerVelocity(x, y, z);
}

void AuvoEngine::Get3DListenerOrientation(float& fx, float& fy, float& fz, float& ux, float& uy, float& uz)
{
    if (!HaveInternal("Get3DListenerOrientation", __LINE__))
        return;
    m_internal->Get3DListenerOrientation(fx, fy, fz, ux, uy, uz);
}

// The int and float variants have different names instead of being overloads, so the caller has to
// choose the one that fits the index.
void AuvoEngine::Set3DGeneralParameteri(int index, int value)
{
    if (!HaveInternal("Set3DGeneralParameteri", __LINE__))
        return;
    m_internal->Set3DGeneralParameteri(index, value);
}

void AuvoEngine::Set3DGeneralParameterf(int index, float value)
{
    if (!HaveInternal("Set3DGeneralParameterf", __LINE__))
        return;
    m_internal->Set3DGeneralParameterf(index, value);
}

// Hands over the whole set in one call, where the indexed variants pass a single value.
void AuvoEngine::Set3DGeneralParameter(const Auvo3DGeneralParameters& params)
{
    if (!HaveInternal("Set3DGeneralParameter", __LINE__))
        return;
    m_internal->Set3DGeneralParameter(params);
}

void AuvoEngine::Get3DGeneralParameteri(int index, int& value)
{
    if (!HaveInternal("Get3DGeneralParameteri", __LINE__))
        return;
    m_internal->Get3DGeneralParameteri(index, value);
}

void AuvoEngine::Get3DGeneralParameterf(int index, float& value)
{
    if (!HaveInternal("Get3DGeneralParameterf", __LINE__))
        return;
    m_internal->Get3DGeneralParameterf(index, value);
}

void AuvoEngine::Get3DGeneralParameter(Auvo3DGeneralParameters& params)
{
    if (!HaveInternal("Get3DGeneralParameter", __LINE__))
        return;
    m_internal->Get3DGeneralParameter(params);
}

// Only the presence of the internal engine is tested in this layer, not the handle; the same is
// true of the other emitter calls.
void AuvoEngine::Set3DEmitterPosition(EmitterHandle& h, float x, float y, float z)
{
    if (!HaveInternal("Set3DEmitterPosition", __LINE__))
        return;
    m_internal->Set3DEmitterPosition(h, x, y, z);
}

void AuvoEngine::Set3DEmitterVelocity(EmitterHandle& h, float x, float y, float z)
{
    if (!HaveInternal("Set3DEmitterVelocity", __LINE__))
        return;
    m_internal->Set3DEmitterVelocity(h, x, y, z);
}

void AuvoEngine::Set3DEmitterDirection(EmitterHandle& h, float x, float y, float z)
{
    if (!HaveInternal("Set3DEmitterDirection", __LINE__))
        return;
    m_internal->Set3DEmitterDirection(h, x, y, z);
}

void AuvoEngine::Get3DEmitterPosition(EmitterHandle& h, float& x, float& y, float& z)
{
    if (!HaveInternal("Get3DEmitterPosition", __LINE__))
        return;
    m_internal->Get3DEmitterPosition(h, x, y, z);
}

void AuvoEngine::Get3DEmitterVelocity(EmitterHandle& h, float& x, float& y, float& z)
{
    if (!HaveInternal("Get3DEmitterVelocity", __LINE__))
        return;
    m_internal->Get3DEmitterVelocity(h, x, y, z);
}

void AuvoEngine::Get3DEmitterDirection(EmitterHandle& h, float& x, float& y, float& z)
{
    if (!HaveInternal("Get3DEmitterDirection", __LINE__))
        return;
    m_internal->Get3DEmitterDirection(h, x, y, z);
}

// Neither index nor value is range-checked before it is passed on.
void AuvoEngine::Set3DEmitterParameteri(EmitterHandle& h, int index, int value)
{
    if (!HaveInternal("Set3DEmitterParameteri", __LINE__))
        return;
    m_internal->Set3DEmitterParameteri(h, index, value);
}

void AuvoEngine::Set3DEmitterParameterf(EmitterHandle& h, int index, float value)
{
    if (!HaveInternal("Set3DEmitterParameterf", __LINE__))
        return;
    m_internal->Set3DEmitterParameterf(h, index, value);
}

// The structure is taken by const reference, so the caller's copy is not changed. To alter a few
// fields, fill one with Get3DEmitterParameters, edit it and pass it back here.
void AuvoEngine::Set3DEmitterParameters(EmitterHandle& h, const Auvo3DEmitterParameters& params)
{
    if (!HaveInternal("Set3DEmitterParameters", __LINE__))
        return;
    m_internal->Set3DEmitterParameters(h, params);
}

void AuvoEngine::Get3DEmitterParameteri(EmitterHandle& h, int index, int& value)
{
    if (!HaveInternal("Get3DEmitterParameteri", __LINE__))
        return;
    m_internal->Get3DEmitterParameteri(h, index, value);
}

void AuvoEngine::Get3DEmitterParameterf(EmitterHandle& h, int index, float& value)
{
    if (!HaveInternal("Get3DEmitterParameterf", __LINE__))
        return;
    m_internal->Get3DEmitterParameterf(h, index, value);
}

void AuvoEngine::Get3DEmitterParameters(EmitterHandle& h, Auvo3DEmitterParameters& params)
{
    if (!HaveInternal("Get3DEmitterParameters", __LINE__))
        return;
    m_internal->Get3DEmitterParameters(h, params);
}

// Returns nothing, so a call dropped for want of an engine shows only in the log.
void AuvoEngine::Play(EmitterHandle& h, bool loop, float fadeInSeconds)
{
    if (!HaveInternal("Play", __LINE__))
        return;
    m_internal->Play(h, loop, fadeInSeconds);
}

void AuvoEngine::Stop(EmitterHandle& h, float fadeSeconds)
{
    if (!HaveInternal("Stop", __LINE__))
        return;
    m_internal->Stop(h, fadeSeconds);
}

void AuvoEngine::Pause(EmitterHandle& h, float fadeSeconds)
{
    if (!HaveInternal("Pause", __LINE__))
        return;
    m_internal->Pause(h, fadeSeconds);
}

// Acts on one emitter; ResumeEngine is the call for the engine as a whole.
void AuvoEngine::Resume(EmitterHandle& h, float fadeSeconds)
{
    if (!HaveInternal("Resume", __LINE__))
        return;
    m_internal->Resume(h, fadeSeconds);
}

// Takes no fade time, unlike Stop and Pause.
void AuvoEngine::KillEmitter(EmitterHandle& h)
{
    if (!HaveInternal("KillEmitter", __LINE__))
        return;
    m_internal->KillEmitter(h);
}

void AuvoEngine::SetGain(EmitterHandle& h, float gain, float rampSeconds)
{
    if (!HaveInternal("SetGain", __LINE__))
        return;
    m_internal->SetGain(h, gain, rampSeconds);
}

float AuvoEngine::GetGain(EmitterHandle& h)
{
    if (!HaveInternal("GetGain", __LINE__))
        return 0.0f;
    return m_internal->GetGain(h);
}

void AuvoEngine::SetPitch(EmitterHandle& h, float pitch, float rampSeconds)
{
    if (!HaveInternal("SetPitch", __LINE__))
        return;
    m_internal->SetPitch(h, pitch, rampSeconds);
}

// The fallback is 0, not 1, so the result should not be used as a factor unless the engine is
// known to exist.
float AuvoEngine::GetPitch(EmitterHandle& h)
{
    if (!HaveInternal("GetPitch", __LINE__))
        return 0.0f;
    return m_internal->GetPitch(h);
}

void AuvoEngine::SetLoop(EmitterHandle& h, bool loop)
{
    if (!HaveInternal("SetLoop", __LINE__))
        return;
    m_internal->SetLoop(h, loop);
}

void AuvoEngine::SetAutoKillAfterDone(EmitterHandle& h, bool on)
{
    if (!HaveInternal("SetAutoKillAfterDone", __LINE__))
        return;
    m_internal->SetAutoKillAfterDone(h, on);
}

void AuvoEngine::SetPriority(EmitterHandle& h, int priority)
{
    if (!HaveInternal("SetPriority", __LINE__))
        return;
    m_internal->SetPriority(h, priority);
}

// -1073741824 is minus 2 to the power of 30, so in a comparison the fallback sorts below ordinary
// priorities.
int AuvoEngine::GetPriority(EmitterHandle& h)
{
    if (!HaveInternal("GetPriority", __LINE__))
        return -1073741824;
    return m_internal->GetPriority(h);
}

void AuvoEngine::SetGroup(EmitterHandle& h, int group)
{
    if (!HaveInternal("SetGroup", __LINE__))
        return;
    m_internal->SetGroup(h, group);
}

// The fallback 0 cannot be told from a real group 0 by its value.
int AuvoEngine::GetGroup(EmitterHandle& h)
{
    if (!HaveInternal("GetGroup", __LINE__))
        return 0;
    return m_internal->GetGroup(h);
}

void AuvoEngine::SetPlayCursor(EmitterHandle& h, float seconds)
{
    if (!HaveInternal("SetPlayCursor", __LINE__))
        return;
    m_internal->SetPlayCursor(h, seconds);
}

float AuvoEngine::GetPlayCursor(EmitterHandle& h)
{
    if (!HaveInternal("GetPlayCursor", __LINE__))
        return 0.0f;
    return m_internal->GetPlayCursor(h);
}

int AuvoEngine::GetStatus(EmitterHandle& h)
{
    if (!HaveInternal("GetStatus", __LINE__))
        return 0;
    return m_internal->GetStatus(h);
}

// Answers true without an internal engine, unlike the other yes-or-no queries on an emitter. A
// loop that waits for a sound to end then finishes instead of running forever.
bool AuvoEngine::IsDone(EmitterHandle& h)
{
    if (!HaveInternal("IsDone", __LINE__))
        return true;
    return m_internal->IsDone(h);
}

// The fallback false agrees with the true that IsDone gives in the same situation.
bool AuvoEngine::IsPlaying(EmitterHandle& h)
{
    if (!HaveInternal("IsPlaying", __LINE__))
        return false;
    return m_internal->IsPlaying(h);
}

bool AuvoEngine::IsAlive(EmitterHandle& h)
{
    if (!HaveInternal("IsAlive", __LINE__))
        return false;
    return m_internal->IsAlive(h);
}

// There is a second overload for data handles; the declared type of the handle decides which one
// is called.
bool AuvoEngine::IsValid(EmitterHandle& h)
{
    if (!HaveInternal("IsValid", __LINE__))
        return false;
    return m_internal->IsValid(h);
}

// Stays false without an internal engine, so a loop that polls for readiness needs another way
// out.
bool AuvoEngine::IsReady(EmitterHandle& h)
{
    if (!HaveInternal("IsReady", __LINE__))
        return false;
    return m_internal->IsReady(h);
}

// A default-constructed handle is the answer when there is no engine, here and in the calls that
// load, convert or create.
DataHandle AuvoEngine::GetData(EmitterHandle& h)
{
    if (!HaveInternal("GetData", __LINE__))
        return DataHandle();
    return m_internal->GetData(h);
}

// data is a non-const reference, so a literal cannot be passed; put the value in a variable first.
void AuvoEngine::SetUserData(EmitterHandle& h, EmitterHandleUserData& data)
{
    if (!HaveInternal("SetUserData", __LINE__))
        return;
    m_internal->SetUserData(h, data);
}

// -1 is the answer without an engine, so it is better not to store -1 as real data.
EmitterHandleUserData AuvoEngine::GetUserData(EmitterHandle& h)
{
    if (!HaveInternal("GetUserData", __LINE__))
        return -1;
    return m_internal->GetUserData(h);
}

void AuvoEngine::SetInteractiveMusicState(EmitterHandle& h, const char* state)
{
    if (!HaveInternal("SetInteractiveMusicState", __LINE__))
        return;
    m_internal->SetInteractiveMusicState(h, state);
}

// One fade time serves all the emitters that the mask selects.
void AuvoEngine::PlayAllEmitters(unsigned int mask, float fadeSeconds)
{
    if (!HaveInternal("PlayAllEmitters", __LINE__))
        return;
    m_internal->PlayAllEmitters(mask, fadeSeconds);
}

void AuvoEngine::StopAllEmitters(unsigned int mask, float fadeSeconds)
{
    if (!HaveInternal("StopAllEmitters", __LINE__))
        return;
    m_internal->StopAllEmitters(mask, fadeSeconds);
}

void AuvoEngine::PauseAllEmitters(unsigned int mask, float fadeSeconds)
{
    if (!HaveInternal("PauseAllEmitters", __LINE__))
        return;
    m_internal->PauseAllEmitters(mask, fadeSeconds);
}

void AuvoEngine::ResumeAllEmitters(unsigned int mask, float fadeSeconds)
{
    if (!HaveInternal("ResumeAllEmitters", __LINE__))
        return;
    m_internal->ResumeAllEmitters(mask, fadeSeconds);
}

// Tests m_internal directly and not through HaveInternal, so unlike GetAllDataSources it stays
// quiet without an engine. In that case nothing is written to out, and the 0 tells the caller not
// to read it.
int AuvoEngine::GetAllEmitters(EmitterHandle* out, int max)
{
    if (!m_internal)
        return 0;
    return m_internal->GetAllEmitters(out, max);
}

// The real types behind the two void pointers depend on streamType and decoderType. The compiler
// cannot check the pairing, so the caller has to get it right.
DataHandle AuvoEngine::LoadDataSource(int streamType, void* streamParams, int decoderType, void* decoderParams, int group)
{
    if (!HaveInternal("LoadDataSource", __LINE__))
        return DataHandle();
    return m_internal->LoadDataSource(streamType, streamParams, decoderType, decoderParams, group);
}

// Takes the arguments of LoadDataSource plus flags. The parameter blocks are passed on as pointers
// and are not copied in this layer.
DataHandle AuvoEngine::LoadDataSourceAsync(int streamType, void* streamParams, int decoderType, void* decoderParams, int group, AuvoSourceLoadingFlags flags)
{
    if (!HaveInternal("LoadDataSourceAsync", __LINE__))
        return DataHandle();
    return m_internal->LoadDataSourceAsync(streamType, streamParams, decoderType, decoderParams, group, flags);
}

// The result is a handle of its own; h is not released here.
DataHandle AuvoEngine::ConvertToRamBufferSource(DataHandle& h)
{
    if (!HaveInternal("ConvertToRamBufferSource", __LINE__))
        return DataHandle();
    return m_internal->ConvertToRamBufferSource(h);
}

DataHandle AuvoEngine::ConvertToRawSource(DataHandle& h)
{
    if (!HaveInternal("ConvertToRawSource", __LINE__))
        return DataHandle();
    return m_internal->ConvertToRawSource(h);
}

// userData is passed on as a raw pointer, and this layer does not take ownership of it.
EmitterHandle AuvoEngine::CreateEmitter(DataHandle& h, int priority, void* userData)
{
    if (!HaveInternal("CreateEmitter", __LINE__))
        return EmitterHandle();
    return m_internal->CreateEmitter(h, priority, userData);
}

EmitterHandle AuvoEngine::CreateEmitterAsync(DataHandle& h, int priority, void* userData)
{
    if (!HaveInternal("CreateEmitterAsync", __LINE__))
        return EmitterHandle();
    return m_internal->CreateEmitterAsync(h, priority, userData);
}

float AuvoEngine::GetDuration(DataHandle& h)
{
    if (!HaveInternal("GetDuration", __LINE__))
        return 0.0f;
    return m_internal->GetDuration(h);
}

bool AuvoEngine::IsValid(DataHandle& h)
{
    if (!HaveInternal("IsValid", __LINE__))
        return false;
    return m_internal->IsValid(h);
}

bool AuvoEngine::IsReady(DataHandle& h)
{
    if (!HaveInternal("IsReady", __LINE__))
        return false;
    return m_internal->IsReady(h);
}

int AuvoEngine::GetAllDataSources(DataHandle* out, int max)
{
    if (!HaveInternal("GetAllDataSources", __LINE__))
        return 0;
    return m_internal->GetAllDataSources(out, max);
}

// max is not applied here but handed on with out, so it must not exceed the room in the array.
int AuvoEngine::GetEmitterHandles(DataHandle& h, EmitterHandle* out, int max)
{
    if (!HaveInternal("GetEmitterHandles", __LINE__))
        return 0;
    return m_internal->GetEmitterHandles(h, out, max);
}

void AuvoEngine::ReleaseDatasource(DataHandle& h)
{
    if (!HaveInternal("ReleaseDatasource", __LINE__))
        return;
    m_internal->ReleaseDatasource(h);
}

// Selects by group mask instead of by handle, so one call can release several sources. A plain
// integer argument picks this overload, so a uid passed by mistake would be read as a mask.
void AuvoEngine::ReleaseDatasource(unsigned int groupMask)
{
    if (!HaveInternal("ReleaseDatasource", __LINE__))
        return;
    m_internal->ReleaseDatasource(groupMask);
}

void AuvoEngine::SetUid(DataHandle& h, int uid)
{
    if (!HaveInternal("SetUid", __LINE__))
        return;
    m_internal->SetUid(h, uid);
}

// -1 is the answer without an engine, so it is a poor choice for a real uid.
int AuvoEngine::GetUid(DataHandle& h)
{
    if (!HaveInternal("GetUid", __LINE__))
        return -1;
    return m_internal->GetUid(h);
}

// The bank is set on a data handle, whereas SetPriority works on a single emitter handle.
void AuvoEngine::SetPriorityBankId(DataHandle& h, int bank)
{
    if (!HaveInternal("SetPriorityBankId", __LINE__))
        return;
    m_internal->SetPriorityBankId(h, bank);
}

void AuvoEngine::SetUserData(DataHandle& h, DataHandleUserData& data)
{
    if (!HaveInternal("SetUserData", __LINE__))
        return;
    m_internal->SetUserData(h, data);
}

DataHandleUserData AuvoEngine::GetUserData(DataHandle& h)
{
    if (!HaveInternal("GetUserData", __LINE__))
        return -1;
    return m_internal->GetUserData(h);
}

// false can simply mean that there is no internal engine; the log then shows the message from
// HaveInternal.
bool AuvoEngine::SetPriorityBank(int bank, int minimumPriority, int maximumEmitters, PriorityBankBehavior behaviour)
{
    if (!HaveInternal("SetPriorityBank", __LINE__))
        return false;
    return m_internal->SetPriorityBank(bank, minimumPriority, maximumEmitters, behaviour);
}

// -1 tells that nothing was registered because the engine is missing. Initialize registers the
// built-in factories straight on the internal engine, so a factory passed in here before
// Initialize goes in ahead of them.
int AuvoEngine::RegisterStreamType(StreamFactory factory)
{
    if (!HaveInternal("RegisterStreamType", __LINE__))
        return -1;
    return m_internal->RegisterStreamType(factory);
}

// The same order rule applies as for streams: decoders registered before Initialize precede the
// built-in ones.
int AuvoEngine::RegisterDecoderType(DecoderFactory factory)
{
    if (!HaveInternal("RegisterDecoderType", __LINE__))
        return -1;
    return m_internal->RegisterDecoderType(factory);
}
} // namespace auvo
