/*
 * Runs the sound engine: it builds data sources and emitters, finds them again for handles, and
 * drives them in two update passes. Created objects wait in the new containers until UpdateSources
 * or UpdateEmitters merges them into the live ones. A request by handle takes read access, finds
 * the object by time stamp or id and acts on it; destruction moves the object's stamp so that
 * cached addresses stop matching. Data sources are destroyed by way of the release queue, emitters
 * by way of the kill list. Gains and 3D settings are only stored, and reach the driver and the
 * emitters in UpdateEmitters.
 */
#include "extern/AUVO/src/auvo_internal.h"
#include "extern/AUVO/src/auvo_log.h"

#include "extern/AUVO/src/auvo_driver_qsa.h"
#include "extern/AUVO/src/auvo_decoder_native.h"
#include "extern/AUVO/src/auvo_filesystem.h"
#include "extern/AUVO/src/auvo_native_subdecoder.h"
#include "extern/AUVO/src/auvo_new.h"
#include "extern/AUVO/src/auvo_stream_memorybuffer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace auvo {

// Handles keep the address of this pointer and not its value, so once it is null they find no
// engine and stop counting.
AuvoEngineInternal* AuvoEngineInternal::s_auvoEngineInternal = nullptr;

namespace {
// Handles may outlive an engine and meet the next one through the same singleton location:
// every engine starts its time stamps and ids where the previous one stopped, so that such a
// handle never matches an object of the new engine.
std::atomic<unsigned int> s_stampGeneration{0};
// Ids start at 1 and only grow, which leaves -1 free to mark an invalid handle.
std::atomic<long long> s_nextEmitterId{1};
std::atomic<long long> s_nextDataId{1};
} // namespace

AuvoEngineInternal* AuvoEngineInternal::GetAuvoEngineInternal()
{
    // No lock covers the creation, so the first call must be over before other threads call. After
    // a failed creation the pointer stays null and the next call tries again.
    if (!s_auvoEngineInternal) {
        s_auvoEngineInternal = AuvoNew<AuvoEngineInternal>();
        if (!s_auvoEngineInternal)
            LogWarning(1, "Assertion failed (%s:%d): AuvoEngineInternal creation "
                       "failed\n\n",  "GetAuvoEngineInternal", 27);
    }
    return s_auvoEngineInternal;
}

AuvoEngineInternal::AuvoEngineInternal()
{
    // The kill list is reused by each UpdateEmitters pass; with this room it allocates nothing
    // until more than 128 emitters die in one pass.
    m_killIds.reserve(128);
    // The manager may be missing after a failed allocation, so later uses test for null;
    // PlayObject then starts nothing.
    m_banks = AuvoNew<PriorityBankManager>(2);
    m_masterGain.done = 0;
    for (Fader& g : m_groupGains)
        g.done = 0;
    // The first engine's stamps start at 0x01000000, the second's at 0x02000000. One slot would
    // need 16,777,216 bumps to reach the range of the next engine.
    const unsigned int base = (s_stampGeneration.fetch_add(1) + 1) * 0x01000000u;
    for (std::atomic<unsigned int>& s : m_timeStamps)
        s.store(base);
}

AuvoEngineInternal::~AuvoEngineInternal()
{
    // The sources move to a vector and the maps forget them, so the vector alone owns them; left
    // in the maps, they would be destroyed a second time by the container's destructor.
    std::vector<DataObj*> sources;
    for (const auto& e : m_liveData)
        sources.push_back(static_cast<DataObj*>(e.second));
    for (const auto& e : m_newData)
        sources.push_back(static_cast<DataObj*>(e.second));
    m_liveData.Forget();
    m_newData.Forget();
    for (DataObj* d : sources) {
        // DetachDataObject normally moves the stamp, but it is bypassed here, so the stamp is
        // moved by hand.
        BumpStamp(d->GetTimeStampIndex());
        ReleaseDatasource(d);
    }
    // Releasing a source also kills the emitters registered with it, so all four containers are
    // expected to be empty now.
    if (!m_liveData.Empty() || !m_newData.Empty() || !m_liveEmitters.Empty() ||
        !m_newEmitters.Empty())
        LogWarning(1, "Assertion failed (%s:%d): Not all data was released\n",
                   "~AuvoEngineInternal", 76);
    // The queue holds plain pointers to sources that are already destroyed; they are dropped
    // without being followed.
    m_releaseQueue.clear();
    AuvoNativeSubDecoder::Clean();
    // Banks and driver go after the emitters, because KillEmitter takes an emitter out of its bank
    // and gives its driver source back.
    AuvoDelete(m_banks);
    m_banks = nullptr;
    AuvoDelete(m_driver);
    m_driver = nullptr;
    FileSystemInterface::DestroyInstance();
    // Cleared only when it names this engine, so destroying another instance leaves the current
    // one reachable.
    if (s_auvoEngineInternal == this)
        s_auvoEngineInternal = nullptr;
}

void AuvoEngineInternal::Initialize()
{
    // A driver already set, for instance by SetDriver, is kept, so a repeated call does not
    // replace it. A missing driver is only logged: the engine goes on, but CreateEmitter then
    // returns invalid handles.
    if (!m_driver) {
        m_driver = CreateDriver();
        if (!m_driver)
            LogWarning(1, "Assertion failed (%s:%d): Hardware driver could not be "
                       "created\n",  "Initialize", 92);
    }
    // Called for its side effect: the file system exists from here on and is not first made in the
    // middle of a load.
    FileSystemInterface::GetInstance();
}

void AuvoEngineInternal::SetDriver(DriverInterface* driver)
{
    // Takes ownership of the driver. Existing emitters would keep sources made by the old one, and
    // KillEmitter would hand those to the new one, so the driver has to be set before emitters are
    // created.
    AuvoDelete(m_driver);
    m_driver = driver;
}

void AuvoEngineInternal::PassMusicState(DecoderCursorInterface* cursor, const char* name)
{
    // Only the native-music decoder's cursors take states; any other cursor is left alone.
    if (DecoderNativeCursor* native = dynamic_cast<DecoderNativeCursor*>(cursor))
        native->SetInteractiveMusicState(name);
}

// ---------------------------------------------------------------------------------------------
// Suspension

void AuvoEngineInternal::Suspend()
{
    LogWarning(2, "%s\n", "Suspend");
    if (!m_driver)
        return;
    // Suspensions nest: only the first reaches the driver, the others just count. Without a driver
    // nothing is counted, here or in Resume.
    MutexLock guard(m_engineLock);
    if (m_suspendCount == 0)
        m_driver->Suspend();
    ++m_suspendCount;
}

void AuvoEngineInternal::Resume()
{
    LogWarning(2, "%s\n", "Resume");
    {
        MutexLock guard(m_engineLock);
        // Only a message: with a count of 0 neither branch below runs, so the count never drops
        // under 0.
        if (m_suspendCount < 1)
            LogWarning(1, "%s\n", "Trying to resume a non-suspended engine");
    }
    if (!m_driver)
        return;
    MutexLock guard(m_engineLock);
    // Only the last matching call wakes the driver. After three suspensions the count goes from 3
    // to 2, then to 1, and the third Resume restarts the output.
    if (m_suspendCount >= 2) {
        --m_suspendCount;
    } else if (m_suspendCount == 1) {
        m_driver->Resume();
        m_suspendCount = 0;
    }
}

bool AuvoEngineInternal::IsSuspended()
{
    MutexLock guard(m_engineLock);
    return m_suspendCount > 0;
}

// ---------------------------------------------------------------------------------------------
// Registry

unsigned int AuvoEngineInternal::NextStampIndex()
{
    // Deals out the 16 stamp slots in turn: with the cursor at 15 the caller gets 15 and the
    // cursor wraps to 0. When another thread moves the cursor first, the failed exchange reloads
    // current and the loop tries again.
    unsigned int current = m_stampCursor.load();
    while (!m_stampCursor.compare_exchange_weak(current, (current + 1) % 16u)) {
    }
    return current;
}

// Emitters and data sources share the 16 slots, so one bump also outdates cached addresses of
// other objects in the slot. That costs their handles one lookup by id, after which the stamp is
// fresh again.
void AuvoEngineInternal::BumpStamp(unsigned int index)
{
    m_timeStamps[index % 16u].fetch_add(1);
}

// Takes write access to the live emitters; CreateEmitter and CreateEmitterAsync call it while
// holding only read access to the data.
long long AuvoEngineInternal::GetFreeEmitterObjectId()
{
    m_liveEmitterAccess.GetWriteAccess();
    const long long id = s_nextEmitterId.fetch_add(1);
    m_liveEmitterAccess.ReleaseWriteAccess();
    return id;
}

// Takes write access to the live data, so the loading functions call it with no data access held.
// The two conversions release theirs before they load for the same reason.
long long AuvoEngineInternal::GetFreeDataObjectId()
{
    m_liveDataAccess.GetWriteAccess();
    const long long id = s_nextDataId.fetch_add(1);
    m_liveDataAccess.ReleaseWriteAccess();
    return id;
}

// The caller holds access to the live emitters. When the slot's stamp still equals the handle's,
// no emitter of that slot has been killed since, and the cached address is used without a search.
// Otherwise the id decides.
EmitterObj* AuvoEngineInternal::GetEmitterObject(EmitterHandle& handle)
{
    unsigned int stamp = 0, index = 0;
    handle.GetTimeStamp(stamp, index);
    if (index < 16 && m_timeStamps[index].load() == stamp && handle.GetObjectPointer())
        return static_cast<EmitterObj*>(handle.GetObjectPointer());
    Handlable* found = m_liveEmitters.Find(handle.GetId());
    // An emitter made since the last UpdateEmitters is only in the new container, which has its
    // own access.
    if (!found) {
        m_newEmitterAccess.GetReadAccess();
        found = m_newEmitters.Find(handle.GetId());
        m_newEmitterAccess.ReleaseReadAccess();
    }
    if (!found)
        return nullptr;
    const unsigned int i = found->GetTimeStampIndex();
    // Refreshing the stamp is enough: an object keeps its address for life, so the address cached
    // with this id is right again. A handle without an address, such as the one GetData returns,
    // is looked up by id each time.
    handle.SetTimeStamp(m_timeStamps[i].load(), i);
    return static_cast<EmitterObj*>(found);
}

// Works as GetEmitterObject does, under access to the live data held by the caller, with the new
// sources searched last.
DataObj* AuvoEngineInternal::GetDataObject(DataHandle& handle)
{
    unsigned int stamp = 0, index = 0;
    handle.GetTimeStamp(stamp, index);
    if (index < 16 && m_timeStamps[index].load() == stamp && handle.GetObjectPointer())
        return static_cast<DataObj*>(handle.GetObjectPointer());
    Handlable* found = m_liveData.Find(handle.GetId());
    if (!found) {
        m_newDataAccess.GetReadAccess();
        found = m_newData.Find(handle.GetId());
        m_newDataAccess.ReleaseReadAccess();
    }
    if (!found)
        return nullptr;
    const unsigned int i = found->GetTimeStampIndex();
    handle.SetTimeStamp(m_timeStamps[i].load(), i);
    return static_cast<DataObj*>(found);
}

void AuvoEngineInternal::IncreaseEmitterObjectRefCount(EmitterHandle& handle)
{
    m_liveEmitterAccess.GetReadAccess();
    if (EmitterObj* e = GetEmitterObject(handle))
        e->Retain();
    m_liveEmitterAccess.ReleaseReadAccess();
}

// Nothing is queued here, unlike for data sources: UpdateEmitters asks each live emitter in each
// pass whether it should die.
void AuvoEngineInternal::DecreaseEmitterObjectRefCount(EmitterHandle& handle)
{
    m_liveEmitterAccess.GetReadAccess();
    if (EmitterObj* e = GetEmitterObject(handle))
        e->Release();
    m_liveEmitterAccess.ReleaseReadAccess();
}

void AuvoEngineInternal::IncreaseDataObjectRefCount(DataHandle& handle)
{
    m_liveDataAccess.GetReadAccess();
    if (DataObj* d = GetDataObject(handle))
        d->Retain();
    m_liveDataAccess.ReleaseReadAccess();
}

void AuvoEngineInternal::QueueForRelease(DataObj* data)
{
    MutexLock guard(m_releaseQueueMutex);
    // The flag and the queue change under one mutex, so a source stands in the queue at most once
    // however many handles let go of it. UpdateSources clears the flag when it keeps the source.
    if (!data->m_queued) {
        data->m_queued = 1;
        m_releaseQueue.push_back(data);
    }
}

void AuvoEngineInternal::DecreaseDataObjectRefCount(DataHandle& handle)
{
    m_liveDataAccess.GetReadAccess();
    if (DataObj* d = GetDataObject(handle)) {
        d->Release();
        // UpdateSources looks only at queued sources, so without this a source that lost its last
        // reference would go unnoticed.
        QueueForRelease(d);
    }
    m_liveDataAccess.ReleaseReadAccess();
}

// The answer holds only for the moment of the call; once the access is released another thread may
// destroy the emitter.
bool AuvoEngineInternal::IsValid(EmitterHandle& handle)
{
    m_liveEmitterAccess.GetReadAccess();
    const bool found = GetEmitterObject(handle) != nullptr;
    m_liveEmitterAccess.ReleaseReadAccess();
    return found;
}

bool AuvoEngineInternal::IsValid(DataHandle& handle)
{
    m_liveDataAccess.GetReadAccess();
    const bool found = GetDataObject(handle) != nullptr;
    m_liveDataAccess.ReleaseReadAccess();
    return found;
}

DataHandle AuvoEngineInternal::MakeDataHandle(DataObj* data)
{
    const unsigned int index = data->GetTimeStampIndex();
    // The handle takes its reference before the source enters the map, so an update pass cannot
    // come across the new source with a count of 0.
    DataHandle local(data->GetId(), &s_auvoEngineInternal, data, m_timeStamps[index].load(),
                     index);
    m_newDataAccess.GetWriteAccess();
    m_newData.Add(data);
    m_newDataAccess.ReleaseWriteAccess();
    // The copy counts a second reference. When local goes out of scope the count falls back to 1,
    // and that decrease also queues the source for the next UpdateSources.
    DataHandle result(local);
    return result;
}

EmitterHandle AuvoEngineInternal::MakeEmitterHandle(EmitterObj* emitter)
{
    const unsigned int index = emitter->GetTimeStampIndex();
    // As with data, the emitter is referenced before it becomes visible in the new container.
    // Dropping local only lowers the count, as emitters have no queue.
    EmitterHandle local(emitter->GetId(), &s_auvoEngineInternal, emitter,
                        m_timeStamps[index].load(), index);
    m_newEmitterAccess.GetWriteAccess();
    m_newEmitters.Add(emitter);
    m_newEmitterAccess.ReleaseWriteAccess();
    EmitterHandle result(local);
    return result;
}

DataObj* AuvoEngineInternal::DetachDataObject(long long id)
{
    // The caller holds write access to the live data and becomes the owner of the result. A source
    // destroyed before its first merge is still in the new container, hence the second search.
    Handlable* h = m_liveData.Detach(id);
    if (!h) {
        m_newDataAccess.GetWriteAccess();
        h = m_newData.Detach(id);
        m_newDataAccess.ReleaseWriteAccess();
    }
    // The stamp moves while write access is held, so no reader can still take the fast path
    // to an object that is about to be destroyed.
    if (h)
        BumpStamp(h->GetTimeStampIndex());
    return static_cast<DataObj*>(h);
}

// Called with write access to the live emitters. Unlike the data version it leaves the stamp
// alone, because the callers pass the result to KillEmitter, which moves it first.
EmitterObj* AuvoEngineInternal::DetachEmitterObject(long long id)
{
    Handlable* h = m_liveEmitters.Detach(id);
    if (!h) {
        m_newEmitterAccess.GetWriteAccess();
        h = m_newEmitters.Detach(id);
        m_newEmitterAccess.ReleaseWriteAccess();
    }
    return static_cast<EmitterObj*>(h);
}

// ---------------------------------------------------------------------------------------------
// Factories

int AuvoEngineInternal::RegisterStreamType(StreamFactory factory)
{
    if (m_streamCount >= 31) {
        LogWarning(2, "%s\n", "Maximum stream type reached, cannot add new stream type");
        return -1;
    }
    // The number returned is the slot, so types are numbered in the order of registration.
    // MakeOwningMemoryStream uses slot 0 with memory buffer parameters, so the memory stream has
    // to be registered first.
    m_streamFactories[m_streamCount] = factory;
    return m_streamCount++;
}

// Numbered in the same way as the streams. ConvertToRawSource loads with type 0 and passes a
// TrackParams, so the first decoder registered must accept one.
int AuvoEngineInternal::RegisterDecoderType(DecoderFactory factory)
{
    if (m_decoderCount >= 31) {
        LogWarning(2, "%s\n",
                   "Maximum decoder type reached, cannot add new decoder type");
        return -1;
    }
    m_decoderFactories[m_decoderCount] = factory;
    return m_decoderCount++;
}

StreamInterface* AuvoEngineInternal::MakeStream(int type, void* params)
{
    // A number that was not registered gives null, which the loading functions turn into an
    // invalid handle.
    if (type < 0 || type >= m_streamCount || !m_streamFactories[type])
        return nullptr;
    return m_streamFactories[type](params);
}

StreamInterface* AuvoEngineInternal::MakeOwningMemoryStream(void* buffer, std::int32_t size)
{
    // The memory stream's factory frees a buffer handed over when it cannot make the stream.
    if (!m_streamFactories[0]) {
        AuvoFree(buffer);
        return nullptr;
    }
    StreamMemoryBufferParams params;
    params.buffer = buffer;
    params.size = size;
    // The stream works on the caller's memory itself and takes it over, so the callers must not
    // touch or free the buffer after this call, whether it succeeds or not.
    params.copy = 0;
    params.takeOwnership = 1;
    return m_streamFactories[0](&params);
}

DecoderInterface* AuvoEngineInternal::MakeDecoder(int type, void* params)
{
    if (type < 0 || type >= m_decoderCount || !m_decoderFactories[type])
        return nullptr;
    return m_decoderFactories[type](params);
}

// ---------------------------------------------------------------------------------------------
// Data sources

int AuvoEngineInternal::CheckedGroup(int group) const
{
    // A group is a bit position in the 32-bit masks that the group calls take, so only 0 to 31 can
    // exist; any other number is logged and replaced by the default group.
    if (group < 0 || group > 31) {
        LogWarning(3, "Emitter group Id cannot be %d (needs %d~%d), set to "
                   "k_nAuvoGroupId_default\n",  group, 0, 31);
        return k_nAuvoGroupId_default;
    }
    return group;
}

DataHandle AuvoEngineInternal::LoadDataSource(int streamType, void* streamParams, int decoderType,
                                              void* decoderParams, int group)
{
    StreamInterface* stream = MakeStream(streamType, streamParams);
    if (!stream)
        return DataHandle();
    return LoadWithStream(stream, decoderType, decoderParams, group);
}

// Owns the stream from the first line: each failure destroys it, so a caller has nothing to clean
// up. A pair of trial cursors reads the track's format and turns away tracks that cannot be
// played; emitters later open cursors of their own.
DataHandle AuvoEngineInternal::LoadWithStream(StreamInterface* stream, int decoderType,
                                              void* decoderParams, int group)
{
    DecoderInterface* decoder = MakeDecoder(decoderType, decoderParams);
    if (!decoder) {
        AuvoDelete(stream);
        return DataHandle();
    }
    StreamCursorInterface* sc = stream->CreateNewCursor();
    DecoderCursorInterface* dc = sc ? decoder->CreateNewCursor(sc) : nullptr;
    if (!dc || !IsPlayableTrack(dc->GetTrackParams())) {
        LogWarning(2, "%s\n", "Could not create DataSource");
        decoder->DestroyCursor(dc);
        if (sc)
            stream->DestroyCursor(sc);
        AuvoDelete(decoder);
        AuvoDelete(stream);
        return DataHandle();
    }
    // A copy, since the cursor it comes from is destroyed on the next line.
    const TrackParams params = dc->GetTrackParams();
    // The decoder's cursor was built on the stream's cursor, so it goes first.
    decoder->DestroyCursor(dc);
    stream->DestroyCursor(sc);
    const long long id = GetFreeDataObjectId();
    DataObj* data = AuvoNew<DataObj>(id, NextStampIndex(), CheckedGroup(group), stream, decoder,
                                     params, 0, 0);
    // With no data object to hold them, decoder and stream must be destroyed here.
    if (!data) {
        AuvoDelete(decoder);
        AuvoDelete(stream);
        return DataHandle();
    }
    return MakeDataHandle(data);
}

DataHandle AuvoEngineInternal::LoadDataSourceAsync(int streamType, void* streamParams,
                                                   int decoderType, void* decoderParams, int group,
                                                   AuvoSourceLoadingFlags flags)
{
    StreamInterface* stream = MakeStream(streamType, streamParams);
    if (!stream)
        return DataHandle();
    // No cursor is opened, so the format is still unknown and an unplayable track is not refused
    // here. The source starts with empty track parameters, and CreateEmitter turns it down until
    // it reports ready.
    DecoderInterface* decoder = MakeDecoder(decoderType, decoderParams);
    if (!decoder) {
        AuvoDelete(stream);
        return DataHandle();
    }
    const long long id = GetFreeDataObjectId();
    // Only the low 16 bits of the flags are passed on: 0x12345 becomes 0x2345.
    DataObj* data = AuvoNew<DataObj>(id, NextStampIndex(), CheckedGroup(group), stream, decoder,
                                     TrackParams(), 3, int(flags & 0xFFFF));
    if (!data) {
        AuvoDelete(decoder);
        AuvoDelete(stream);
        return DataHandle();
    }
    DataHandle handle = MakeDataHandle(data);
    // Being in the queue is what makes UpdateSources call the source's Update; a source that is
    // not queued is never looked at.
    QueueForRelease(data);
    return handle;
}

// Copies the bytes of the stream, still encoded, into memory and loads them with the same type of
// decoder. The original source stays as it is, and the caller gets a handle to a second,
// independent one.
DataHandle AuvoEngineInternal::ConvertToRamBufferSource(DataHandle& handle)
{
    m_liveDataAccess.GetReadAccess();
    DataObj* data = GetDataObject(handle);
    if (!data || !data->IsReady() || !data->GetStream() || !data->GetDecoder()) {
        m_liveDataAccess.ReleaseReadAccess();
        return DataHandle();
    }
    StreamInterface* stream = data->GetStream();
    // The copy reads through a cursor of its own, so it shares none with the emitters playing the
    // source.
    StreamCursorInterface* sc = stream->CreateNewCursor();
    if (!sc) {
        m_liveDataAccess.ReleaseReadAccess();
        return DataHandle();
    }
    // An empty stream is refused before a buffer is allocated for it.
    const int size = stream->Size();
    if (size < 1) {
        stream->DestroyCursor(sc);
        m_liveDataAccess.ReleaseReadAccess();
        return DataHandle();
    }
    std::uint8_t* buffer = static_cast<std::uint8_t*>(AuvoAlloc(unsigned(size)));
    if (buffer) {
        sc->Seek(0, 0);
        if (sc->Read(buffer, size) != size)
            LogWarning(1, "Assertion failed (%s:%d): Stream conversion error\n",
                       "ConvertToRamBufferSource", 860);
    }
    stream->DestroyCursor(sc);
    const int decoderType = data->GetDecoder()->GetType();
    void* decoderParams = data->GetDecoder()->GetParam();
    // The parameters, like the decoder type and the group, are copied while access is held;
    // afterwards the source may be destroyed and a pointer into its decoder would dangle.
    TrackParams rawParams;
    if (decoderParams)
        rawParams = *static_cast<const TrackParams*>(decoderParams);
    const int group = data->GetGroup();
    // Must come before LoadWithStream, which takes write access to the live data for a new id and
    // would wait for this reader to leave.
    m_liveDataAccess.ReleaseReadAccess();
    if (!buffer)
        return DataHandle();
    StreamInterface* memory = MakeOwningMemoryStream(buffer, size);
    if (!memory)
        return DataHandle(); // the buffer went with the failed stream
    return LoadWithStream(memory, decoderType, decoderParams ? &rawParams : nullptr, group);
}

// Decodes the whole track once and loads the samples as a new source, which costs memory and
// spares later decoding. The original source is not changed.
DataHandle AuvoEngineInternal::ConvertToRawSource(DataHandle& handle)
{
    m_liveDataAccess.GetReadAccess();
    DataObj* data = GetDataObject(handle);
    if (!data || !data->IsReady() || !data->GetStream() || !data->GetDecoder()) {
        m_liveDataAccess.ReleaseReadAccess();
        return DataHandle();
    }
    StreamInterface* stream = data->GetStream();
    DecoderInterface* decoder = data->GetDecoder();
    StreamCursorInterface* sc = stream->CreateNewCursor();
    DecoderCursorInterface* dc = sc ? decoder->CreateNewCursor(sc) : nullptr;
    if (!dc) {
        if (sc)
            stream->DestroyCursor(sc);
        m_liveDataAccess.ReleaseReadAccess();
        return DataHandle();
    }
    TrackParams t = dc->GetTrackParams();
    // One second of 16-bit stereo at 44100 samples is 2 * 44100 * 2 = 176400 bytes. The cast comes
    // first so that the product is formed in 64 bits and a long track does not overflow.
    const long long size = (long long)t.channels * t.samples * (t.bits / 8);
    // Decode and the memory stream take the size as a signed 32-bit number, so a larger track is
    // refused and not cut.
    if (size < 1 || size > 0x7FFFFFFF) {
        decoder->DestroyCursor(dc);
        stream->DestroyCursor(sc);
        m_liveDataAccess.ReleaseReadAccess();
        return DataHandle();
    }
    void* buffer = AuvoAlloc(unsigned(size));
    int decoded = 0;
    if (buffer) {
        dc->Seek(0);
        decoded = dc->Decode(buffer, int(size));
        if (decoded != size)
            LogWarning(4, "(%s) Data size not the size expected : %d B instead of %d B\n", "ConvertToRawSource", decoded, int(size));
    }
    // Read again so that the new source gets the format the cursor reports after decoding.
    t = dc->GetTrackParams();
    decoder->DestroyCursor(dc);
    stream->DestroyCursor(sc);
    const int group = data->GetGroup();
    m_liveDataAccess.ReleaseReadAccess();
    if (!buffer)
        return DataHandle();
    // The stream gets the number of bytes really decoded. After a short decode the unwritten end
    // of the buffer must not be played.
    StreamInterface* memory = MakeOwningMemoryStream(buffer, decoded > 0 ? decoded : 0);
    if (!memory)
        return DataHandle(); // the buffer went with the failed stream
    // Raw samples carry no header, so the format travels as the decoder's parameters.
    return LoadWithStream(memory, 0, &t, group);
}

// Only marks and queues the source; UpdateSources destroys it. As that pass returns at once while
// the engine is suspended, the source and its emitters stay until after Resume.
void AuvoEngineInternal::ReleaseDatasource(DataHandle& handle)
{
    m_liveDataAccess.GetReadAccess();
    if (DataObj* d = GetDataObject(handle)) {
        d->NeedToDie();
        QueueForRelease(d);
    }
    m_liveDataAccess.ReleaseReadAccess();
}

void AuvoEngineInternal::ReleaseDatasource(unsigned int groupMask)
{
    // Live and new sources are walked one after the other. Queueing changes neither map, so it can
    // be done while iterating.
    m_liveDataAccess.GetReadAccess();
    for (const auto& e : m_liveData) {
        DataObj* d = static_cast<DataObj*>(e.second);
        if (d->IsGroup(groupMask)) {
            d->NeedToDie();
            QueueForRelease(d);
        }
    }
    m_liveDataAccess.ReleaseReadAccess();
    m_newDataAccess.GetReadAccess();
    for (const auto& e : m_newData) {
        DataObj* d = static_cast<DataObj*>(e.second);
        if (d->IsGroup(groupMask)) {
            d->NeedToDie();
            QueueForRelease(d);
        }
    }
    m_newDataAccess.ReleaseReadAccess();
}

// Destroys a source that is already out of the maps, together with its emitters. It must be called
// without access to the live data, because KillEmitter takes read access to it.
void AuvoEngineInternal::ReleaseDatasource(DataObj* data)
{
    {
        // Killing the emitters below must not queue the source that is going away.
        MutexLock guard(m_releaseQueueMutex);
        data->m_queued = 1;
    }
    // The emitters point to this source and must go first. Each round removes one registration:
    // KillEmitter does it for an emitter it finds, and an id that is no longer in the containers
    // is removed directly, so the loop comes to an end.
    while (data->GetEmitterCount() > 0) {
        const long long id = data->GetFirstEmitterId();
        // Taken anew for each emitter, so other threads can get in between two of them.
        m_liveEmitterAccess.GetWriteAccess();
        EmitterObj* e = DetachEmitterObject(id);
        if (e)
            KillEmitter(e);
        else
            data->UnregisterEmitter(id);
        m_liveEmitterAccess.ReleaseWriteAccess();
    }
    AuvoDelete(data);
}

float AuvoEngineInternal::GetDuration(DataHandle& handle)
{
    m_liveDataAccess.GetReadAccess();
    DataObj* d = GetDataObject(handle);
    const float r = d ? d->GetDuration() : 0.0f;
    m_liveDataAccess.ReleaseReadAccess();
    return r;
}

bool AuvoEngineInternal::IsReady(DataHandle& handle)
{
    m_liveDataAccess.GetReadAccess();
    DataObj* d = GetDataObject(handle);
    const bool r = d ? d->IsReady() : false;
    m_liveDataAccess.ReleaseReadAccess();
    return r;
}

// Fills at most max handles and returns how many were written. Assigning to an entry releases
// whatever that handle held before.
int AuvoEngineInternal::GetAllDataSources(DataHandle* out, int max)
{
    int n = 0;
    m_liveDataAccess.GetReadAccess();
    // Both accesses are held together, because a merge between the two walks could make a source
    // appear twice or not at all.
    m_newDataAccess.GetReadAccess();
    for (const HandlableContainer* c : {&m_liveData, &m_newData}) {
        for (const auto& e : *c) {
            if (n >= max)
                break;
            const unsigned int i = e.second->GetTimeStampIndex();
            // The assignment counts through the engine and takes read access to the live data once
            // more, so this thread must be able to nest read access.
            out[n++] = DataHandle(e.first, &s_auvoEngineInternal, e.second,
                                  m_timeStamps[i].load(), i);
        }
    }
    m_newDataAccess.ReleaseReadAccess();
    m_liveDataAccess.ReleaseReadAccess();
    return n;
}

int AuvoEngineInternal::GetEmitterHandles(DataHandle& data, EmitterHandle* out, int max)
{
    int n = 0;
    m_liveDataAccess.GetReadAccess();
    DataObj* d = GetDataObject(data);
    // A handle that finds no source gives 0 and leaves out untouched. The data access is kept to
    // the end so that the source compared below stays alive.
    if (d) {
        m_liveEmitterAccess.GetReadAccess();
        m_newEmitterAccess.GetReadAccess();
        for (const HandlableContainer* c : {&m_liveEmitters, &m_newEmitters}) {
            for (const auto& e : *c) {
                if (n >= max)
                    break;
                // Compared by address, which works because the emitter keeps a pointer to its
                // source.
                if (static_cast<EmitterObj*>(e.second)->GetDataSource() != d)
                    continue;
                const unsigned int i = e.second->GetTimeStampIndex();
                out[n++] = EmitterHandle(e.first, &s_auvoEngineInternal, e.second,
                                         m_timeStamps[i].load(), i);
            }
        }
        m_newEmitterAccess.ReleaseReadAccess();
        m_liveEmitterAccess.ReleaseReadAccess();
    }
    m_liveDataAccess.ReleaseReadAccess();
    return n;
}

DataHandle AuvoEngineInternal::GetData(EmitterHandle& handle)
{
    // Only the id leaves the locked part. The handle is made after the emitter access is released,
    // since counting its reference takes access to the data.
    long long id = -1;
    m_liveEmitterAccess.GetReadAccess();
    if (EmitterObj* e = GetEmitterObject(handle))
        id = e->GetDataSource() ? e->GetDataSource()->GetId() : -1;
    m_liveEmitterAccess.ReleaseReadAccess();
    if (id < 0)
        return DataHandle();
    // Without a cached address the engine finds the source by id, so the zero stamp is never
    // relied on. If the source has gone meanwhile, the handle finds nothing.
    return DataHandle(id, &s_auvoEngineInternal, nullptr, 0, 0);
}

// Runs body with d as the source behind handle, under read access that keeps it from being
// destroyed. When nothing is found body is skipped, which is why the getters set their default
// first. A return or break inside body would leave the access held.
#define AUVO_WITH_DATA(handle, body)                                                           \
    do {                                                                                       \
        m_liveDataAccess.GetReadAccess();                                                      \
        if (DataObj* d = GetDataObject(handle)) {                                              \
            body;                                                                              \
        }                                                                                      \
        m_liveDataAccess.ReleaseReadAccess();                                                  \
    } while (0)

void AuvoEngineInternal::SetUid(DataHandle& handle, int uid)
{
    AUVO_WITH_DATA(handle, d->SetUid(uid));
}

int AuvoEngineInternal::GetUid(DataHandle& handle)
{
    int r = -1;
    AUVO_WITH_DATA(handle, r = d->GetUid());
    return r;
}

// CreateEmitter hands the source's bank to each new emitter, so the bank has to be set before the
// emitters are created.
void AuvoEngineInternal::SetPriorityBankId(DataHandle& handle, int bank)
{
    AUVO_WITH_DATA(handle, d->SetPriorityBankId(bank));
}

void AuvoEngineInternal::SetUserData(DataHandle& handle, DataHandleUserData& data)
{
    AUVO_WITH_DATA(handle, d->SetUserData(data));
}

DataHandleUserData AuvoEngineInternal::GetUserData(DataHandle& handle)
{
    DataHandleUserData r = -1;
    AUVO_WITH_DATA(handle, r = d->GetUserData());
    return r;
}

// ---------------------------------------------------------------------------------------------
// Emitters: creation and destruction

EmitterHandle AuvoEngineInternal::CreateEmitter(DataHandle& dataHandle, int priority, void* params)
{
    // Held while the emitter is built, so the source, its stream and its decoder cannot be
    // destroyed under it. Each exit below must release it and undo the finished steps in reverse
    // order.
    m_liveDataAccess.GetReadAccess();
    DataObj* data = GetDataObject(dataHandle);
    const char* refusal = !data              ? "Could not get a data source, cannot create emitter"
                          : !data->IsReady() ? "Data source not ready yet, cannot create emitter"
                                             : nullptr;
    if (refusal) {
        LogWarning(3, "%s\n", refusal);
        m_liveDataAccess.ReleaseReadAccess();
        return EmitterHandle();
    }
    StreamInterface* stream = data->GetStream();
    DecoderInterface* decoder = data->GetDecoder();
    // Each emitter gets its own pair of cursors, so several can play one source at different
    // positions.
    StreamCursorInterface* sc = (stream && decoder) ? stream->CreateNewCursor() : nullptr;
    DecoderCursorInterface* dc = sc ? decoder->CreateNewCursor(sc) : nullptr;
    if (!dc) {
        if (sc)
            stream->DestroyCursor(sc);
        m_liveDataAccess.ReleaseReadAccess();
        return EmitterHandle();
    }
    TrackParams t = dc->GetTrackParams();
    DriverSourceInterface* source = nullptr;
    if (IsPlayableTrack(t) && m_driver)
        source = m_driver->CreateDriverSource(&t, params, priority);
    long long size = 0;
    const int frameBytes = t.channels * t.bits / 8;
    if (source) {
        // Unless driver source and cursor both allow working by reference, the buffer holds a
        // quarter of a second: 44100 frames of 4 bytes give 176400 / 4 = 44100 bytes.
        if (source->AllowBufferReference() && dc->AllowBufferReference())
            size = (long long)t.bits * t.samples / 8;
        else
            size = (long long)t.rate * frameBytes / 4;
    }
    // The size is later passed as an int, so anything outside 1 to 0x7FFFFFFF is refused here,
    // along with a missing driver source.
    if (!source || size <= 0 || size > 0x7FFFFFFF) {
        if (source)
            m_driver->DestroyDriverSource(source);
        decoder->DestroyCursor(dc);
        stream->DestroyCursor(sc);
        m_liveDataAccess.ReleaseReadAccess();
        return EmitterHandle();
    }
    // Cuts the buffer to whole frames, so that channels cannot get out of step. At 11025 Hz and 4
    // bytes a frame a quarter second is 11025 bytes, which becomes 11024.
    if (frameBytes > 0)
        size -= size % frameBytes;
    const long long id = GetFreeEmitterObjectId();
    EmitterObj* e = AuvoNew<EmitterObj>(id, NextStampIndex(), priority, data->GetPriorityBankId(),
                                        int(size), source, dc, data);
    if (!e) {
        m_driver->DestroyDriverSource(source);
        decoder->DestroyCursor(dc);
        stream->DestroyCursor(sc);
        m_liveDataAccess.ReleaseReadAccess();
        return EmitterHandle();
    }
    e->SetGroup(data->GetGroup());
    // The source lists its emitters by id; ReleaseDatasource walks that list to kill them, so an
    // emitter left off it would outlive its source.
    data->RegisterEmitter(id);
    m_liveDataAccess.ReleaseReadAccess();
    return MakeEmitterHandle(e);
}

EmitterHandle AuvoEngineInternal::CreateEmitterAsync(DataHandle& dataHandle, int priority,
                                                     void* params)
{
    m_liveDataAccess.GetReadAccess();
    DataObj* data = GetDataObject(dataHandle);
    const char* refusal = !data              ? "Could not get a data source, cannot create emitter"
                          : !data->IsReady() ? "Data source not ready yet, cannot create emitter"
                                             : nullptr;
    if (refusal) {
        LogWarning(3, "%s\n", refusal);
        m_liveDataAccess.ReleaseReadAccess();
        return EmitterHandle();
    }
    // Takes the format stored with the source and opens no cursor, which makes this cheaper than
    // CreateEmitter. The emitter therefore starts without a cursor, and code that uses one has to
    // test for null.
    TrackParams t = data->GetTrackParams();
    DriverSourceInterface* source = nullptr;
    if (data->GetStream() && data->GetDecoder() && IsPlayableTrack(t) && m_driver)
        source = m_driver->CreateDriverSource(&t, params, priority);
    if (!source) {
        m_liveDataAccess.ReleaseReadAccess();
        return EmitterHandle();
    }
    const long long id = GetFreeEmitterObjectId();
    EmitterObj* e =
        AuvoNew<EmitterObj>(id, NextStampIndex(), priority, data->GetPriorityBankId(), source, data);
    // Only the driver source exists at this point, so it is all there is to undo.
    if (!e) {
        m_driver->DestroyDriverSource(source);
        m_liveDataAccess.ReleaseReadAccess();
        return EmitterHandle();
    }
    e->SetGroup(data->GetGroup());
    data->RegisterEmitter(id);
    m_liveDataAccess.ReleaseReadAccess();
    return MakeEmitterHandle(e);
}

// Expects an emitter already detached from the containers and write access to the live emitters
// held by the caller. Null is accepted because Detach returns it for an id that another thread has
// already dealt with.
void AuvoEngineInternal::KillEmitter(EmitterObj* emitter)
{
    if (!emitter)
        return;
    // First of all, so that handles no longer match by stamp while the emitter is taken apart.
    BumpStamp(emitter->GetTimeStampIndex());
    // The bank keeps a pointer to the emitter and would use it in its next update.
    if (emitter->m_inBank.load() && m_banks) {
        m_banks->RemoveEmitter(emitter->GetBankId(), emitter);
        emitter->m_inBank.store(0);
    }
    if (emitter->GetDriverSource() && m_driver)
        m_driver->DestroyDriverSource(emitter->GetDriverSource());
    emitter->CleanUp();
    m_liveDataAccess.GetReadAccess();
    if (DataObj* data = emitter->GetDataSource()) {
        if (DecoderCursorInterface* cursor = emitter->GetCursor()) {
            // Fetched before the decoder's cursor is destroyed, as it can only be reached through
            // that cursor.
            StreamCursorInterface* sc = cursor->GetStreamCursor();
            if (data->GetDecoder())
                data->GetDecoder()->DestroyCursor(cursor);
            else
                AuvoDelete(cursor);
            if (data->GetStream())
                data->GetStream()->DestroyCursor(sc);
            else
                AuvoDelete(sc);
        }
        // This must happen before the emitter is destroyed, as the id comes from it; it is also
        // what lets the loop in ReleaseDatasource advance.
        data->UnregisterEmitter(emitter->GetId());
        // Has the next UpdateSources check the source again. When the source itself is being
        // released its flag is already set and this does nothing.
        QueueForRelease(data);
    }
    m_liveDataAccess.ReleaseReadAccess();
    AuvoDelete(emitter);
}

void AuvoEngineInternal::KillEmitter(EmitterHandle& handle)
{
    // The whole destruction runs under write access, so a data source being destroyed at the
    // same time never waits for an emitter that is detached but not yet unregistered.
    m_liveEmitterAccess.GetWriteAccess();
    // Found by id and not by the cached address. An emitter that is already gone gives null, so
    // killing twice through copies of a handle does no harm.
    KillEmitter(DetachEmitterObject(handle.GetId()));
    m_liveEmitterAccess.ReleaseWriteAccess();
}

// ---------------------------------------------------------------------------------------------
// Emitters: requests by handle

#define AUVO_WITH_EMITTER(handle, body)                                                        \
    do {                                                                                       \
        m_liveEmitterAccess.GetReadAccess();                                                   \
        if (EmitterObj* e = GetEmitterObject(handle)) {                                        \
            body;                                                                              \
        }                                                                                      \
        m_liveEmitterAccess.ReleaseReadAccess();                                               \
    } while (0)

// Expects access to the live emitters held by the caller. A repeated Play first leaves the bank,
// so the emitter never stands in it twice and has to be admitted again.
void AuvoEngineInternal::PlayObject(EmitterObj* e, bool loop, float fadeIn)
{
    if (!e)
        return;
    if (e->m_inBank.load()) {
        if (m_banks)
            m_banks->RemoveEmitter(e->GetBankId(), e);
        e->m_inBank.store(0);
    }
    if (!m_banks)
        return;
    // The emitter asks to play before it joins its bank: the bank's update pass, running on the
    // other thread, drops elements that do not play, and would drop it in between otherwise.
    if (e->IsPlaying())
        e->Reset();
    e->Play(fadeIn);
    e->SetLoop(loop);
    // A bank that refuses the emitter stops it again without a fade. The flag records whether the
    // bank holds a pointer, which KillEmitter and StopObject rely on.
    if (m_banks->AddEmitter(e->GetBankId(), e)) {
        e->m_inBank.store(1);
    } else {
        e->m_inBank.store(0);
        e->Stop(0.0f);
    }
}

void AuvoEngineInternal::StopObject(EmitterObj* e, float fadeOut)
{
    if (!e)
        return;
    // The emitter leaves its bank at once, even when a fade-out follows, so a fading sound takes
    // no place from a new one.
    if (e->m_inBank.load() && m_banks)
        m_banks->RemoveEmitter(e->GetBankId(), e);
    e->m_inBank.store(0);
    e->Stop(fadeOut);
}

void AuvoEngineInternal::Play(EmitterHandle& h, bool loop, float fadeIn)
{
    // A request on a handle whose emitter is gone does nothing and reports nothing; IsValid tells
    // the difference.
    AUVO_WITH_EMITTER(h, PlayObject(e, loop, fadeIn));
}

void AuvoEngineInternal::Stop(EmitterHandle& h, float fadeOut)
{
    AUVO_WITH_EMITTER(h, StopObject(e, fadeOut));
}

void AuvoEngineInternal::Pause(EmitterHandle& h, float fadeOut)
{
    // Unlike Stop, this does not itself take the emitter out of its bank.
    AUVO_WITH_EMITTER(h, e->Pause(fadeOut));
}

void AuvoEngineInternal::Resume(EmitterHandle& h, float fadeIn)
{
    AUVO_WITH_EMITTER(h, e->Resume(fadeIn));
}

void AuvoEngineInternal::SetGain(EmitterHandle& h, float gain, float time)
{
    AUVO_WITH_EMITTER(h, e->SetGain(gain, time));
}

float AuvoEngineInternal::GetGain(EmitterHandle& h)
{
    float r = 0.0f;
    AUVO_WITH_EMITTER(h, r = e->GetGain());
    return r;
}

void AuvoEngineInternal::SetPitch(EmitterHandle& h, float pitch, float time)
{
    AUVO_WITH_EMITTER(h, e->SetPitch(pitch, time));
}

float AuvoEngineInternal::GetPitch(EmitterHandle& h)
{
    float r = 0.0f;
    AUVO_WITH_EMITTER(h, r = e->GetPitch());
    return r;
}

void AuvoEngineInternal::SetLoop(EmitterHandle& h, bool loop)
{
    AUVO_WITH_EMITTER(h, e->SetLoop(loop));
}

void AuvoEngineInternal::SetGroup(EmitterHandle& h, int group)
{
    // The number is checked as at loading. The gain of the new group takes effect in the next
    // UpdateEmitters.
    AUVO_WITH_EMITTER(h, e->SetGroup(CheckedGroup(group)));
}

int AuvoEngineInternal::GetGroup(EmitterHandle& h)
{
    int r = 0;
    AUVO_WITH_EMITTER(h, r = e->GetGroup());
    return r;
}

void AuvoEngineInternal::SetPriority(EmitterHandle& h, int priority)
{
    AUVO_WITH_EMITTER(h, e->m_priority.store(priority));
}

int AuvoEngineInternal::GetPriority(EmitterHandle& h)
{
    int r = -1073741824;
    AUVO_WITH_EMITTER(h, r = e->m_priority.load());
    return r;
}

bool AuvoEngineInternal::IsPlaying(EmitterHandle& h)
{
    bool r = false;
    AUVO_WITH_EMITTER(h, r = e->IsPlaying());
    return r;
}

bool AuvoEngineInternal::IsDone(EmitterHandle& h)
{
    // An emitter that no longer exists counts as done, so a caller waiting for the end of a sound
    // does not wait forever. The other state queries answer false in that case.
    bool r = true;
    AUVO_WITH_EMITTER(h, r = e->IsDone());
    return r;
}

bool AuvoEngineInternal::IsAlive(EmitterHandle& h)
{
    bool r = false;
    AUVO_WITH_EMITTER(h, r = e->IsAlive());
    return r;
}

bool AuvoEngineInternal::IsReady(EmitterHandle& h)
{
    bool r = false;
    AUVO_WITH_EMITTER(h, r = e->IsReady());
    return r;
}

int AuvoEngineInternal::GetStatus(EmitterHandle& h)
{
    int r = 0;
    AUVO_WITH_EMITTER(h, r = e->GetStatus());
    return r;
}

void AuvoEngineInternal::SetPlayCursor(EmitterHandle& h, float seconds)
{
    AUVO_WITH_EMITTER(h, e->SetPlayCursor(seconds));
}

float AuvoEngineInternal::GetPlayCursor(EmitterHandle& h)
{
    float r = 0.0f;
    AUVO_WITH_EMITTER(h, r = e->GetPlayCursor());
    return r;
}

void AuvoEngineInternal::SetUserData(EmitterHandle& h, EmitterHandleUserData& data)
{
    AUVO_WITH_EMITTER(h, e->SetUserData(data));
}

EmitterHandleUserData AuvoEngineInternal::GetUserData(EmitterHandle& h)
{
    EmitterHandleUserData r = -1;
    AUVO_WITH_EMITTER(h, r = e->GetUserData());
    return r;
}

void AuvoEngineInternal::SetAutoKillAfterDone(EmitterHandle& h, bool on)
{
    AUVO_WITH_EMITTER(h, e->SetAutoKillAfterDone(on));
}

void AuvoEngineInternal::Set3DEmitterPosition(EmitterHandle& h, float x, float y, float z)
{
    // Emitter parameters share one numbering: 0 is an integer, 1 to 7 are floats, and 8, 9 and 10
    // are the position, velocity and direction vectors. Setters and getters must use the same
    // numbers.
    AUVO_WITH_EMITTER(h, e->Set3DParameter3f(8, x, y, z));
}

void AuvoEngineInternal::Set3DEmitterVelocity(EmitterHandle& h, float x, float y, float z)
{
    AUVO_WITH_EMITTER(h, e->Set3DParameter3f(9, x, y, z));
}

void AuvoEngineInternal::Set3DEmitterDirection(EmitterHandle& h, float x, float y, float z)
{
    AUVO_WITH_EMITTER(h, e->Set3DParameter3f(10, x, y, z));
}

void AuvoEngineInternal::Get3DEmitterPosition(EmitterHandle& h, float& x, float& y, float& z)
{
    // When the emitter is gone x, y and z keep the values the caller put in, so they should be set
    // beforehand.
    AUVO_WITH_EMITTER(h, e->Get3DParameter3f(8, x, y, z));
}

void AuvoEngineInternal::Get3DEmitterVelocity(EmitterHandle& h, float& x, float& y, float& z)
{
    AUVO_WITH_EMITTER(h, e->Get3DParameter3f(9, x, y, z));
}

void AuvoEngineInternal::Get3DEmitterDirection(EmitterHandle& h, float& x, float& y, float& z)
{
    AUVO_WITH_EMITTER(h, e->Get3DParameter3f(10, x, y, z));
}

void AuvoEngineInternal::Set3DEmitterParameters(EmitterHandle& h,
                                                const Auvo3DEmitterParameters& p)
{
    // The whole block is one macro argument only because its commas stand inside parentheses;
    // declaring two variables with a comma here would split it. One read access covers all eight
    // calls, so the emitter cannot disappear halfway.
    AUVO_WITH_EMITTER(h, {
        e->Set3DParameteri(0, p.relativeToListener);
        e->Set3DParameterf(1, p.maximumDistance);
        e->Set3DParameterf(2, p.referenceDistance);
        e->Set3DParameterf(3, p.rolloffFactor);
        e->Set3DParameterf(4, p.coneInnerAngle);
        e->Set3DParameterf(5, p.coneOuterAngle);
        e->Set3DParameterf(6, p.coneOuterGain);
        e->Set3DParameterf(7, p.parameter7);
    });
}

void AuvoEngineInternal::Get3DEmitterParameters(EmitterHandle& h, Auvo3DEmitterParameters& p)
{
    // The numbers must pair with the same fields as in Set3DEmitterParameters. For a missing
    // emitter p stays unchanged.
    AUVO_WITH_EMITTER(h, {
        e->Get3DParameteri(0, p.relativeToListener);
        e->Get3DParameterf(1, p.maximumDistance);
        e->Get3DParameterf(2, p.referenceDistance);
        e->Get3DParameterf(3, p.rolloffFactor);
        e->Get3DParameterf(4, p.coneInnerAngle);
        e->Get3DParameterf(5, p.coneOuterAngle);
        e->Get3DParameterf(6, p.coneOuterGain);
        e->Get3DParameterf(7, p.parameter7);
    });
}

void AuvoEngineInternal::Set3DEmitterParameteri(EmitterHandle& h, int index, int value)
{
    // The index is not checked here; it goes to the emitter as it is.
    AUVO_WITH_EMITTER(h, e->Set3DParameteri(index, value));
}

void AuvoEngineInternal::Set3DEmitterParameterf(EmitterHandle& h, int index, float value)
{
    AUVO_WITH_EMITTER(h, e->Set3DParameterf(index, value));
}

void AuvoEngineInternal::Get3DEmitterParameteri(EmitterHandle& h, int index, int& value)
{
    AUVO_WITH_EMITTER(h, e->Get3DParameteri(index, value));
}

void AuvoEngineInternal::Get3DEmitterParameterf(EmitterHandle& h, int index, float& value)
{
    AUVO_WITH_EMITTER(h, e->Get3DParameterf(index, value));
}

void AuvoEngineInternal::SetDSPEmitterParameter(EmitterHandle& h, int index, void* value)
{
    AUVO_WITH_EMITTER(h, e->SetDSPParameter(index, value));
}

// The hand-over to the cursor goes through this pointer, which starts at PassMusicState and can be
// set to another function.
void (*AuvoEngineInternal::s_musicStateToCursor)(DecoderCursorInterface*, const char*) =
    &AuvoEngineInternal::PassMusicState;

// The cursor's queue gets the state before the emitter flags the change: the update thread
// acts on the flag at once (it takes back the buffered music, rewinds the cursor and decodes
// again), and that decode must already find the new state. Flagged first, an update between
// the two steps decoded the old state again and the switch came only after the buffered music.
void AuvoEngineInternal::SetInteractiveMusicState(EmitterHandle& h, const char* name)
{
    // An emitter with another type of decoder, or one without a cursor yet, ignores the request,
    // as does a null name.
    AUVO_WITH_EMITTER(h, {
        if (e->GetDecoderType() == 4 && e->GetCursor() && name) {
            // Tested before the hand-over so that cursor and emitter agree: a name the emitter is
            // going to refuse must not reach the cursor's queue either.
            if (EmitterObj::FitsMusicStateName(name))
                s_musicStateToCursor(e->GetCursor(), name);
            e->SetInteractiveMusicStateChange(name);  // refuses, with its message, a name too long
        }
    });
}

void AuvoEngineInternal::RegisterForEmitterStateChangeNotification(EmitterHandle& h,
                                                                   EmitterStateCallback callback,
                                                                   void* user)
{
    AUVO_WITH_EMITTER(h, e->RegisterStateChangedCallback(callback, user));
}

void AuvoEngineInternal::UnregisterForEmitterStateChangeNotification(EmitterHandle& h)
{
    AUVO_WITH_EMITTER(h, e->UnregisterStateChangedCallback());
}

int AuvoEngineInternal::GetAllEmitters(EmitterHandle* out, int max)
{
    int n = 0;
    m_liveEmitterAccess.GetReadAccess();
    // Held together with the live access, so an emitter being merged is listed exactly once.
    m_newEmitterAccess.GetReadAccess();
    for (const HandlableContainer* c : {&m_liveEmitters, &m_newEmitters}) {
        for (const auto& e : *c) {
            if (n >= max)
                break;
            const unsigned int i = e.second->GetTimeStampIndex();
            out[n++] = EmitterHandle(e.first, &s_auvoEngineInternal, e.second,
                                     m_timeStamps[i].load(), i);
        }
    }
    m_newEmitterAccess.ReleaseReadAccess();
    m_liveEmitterAccess.ReleaseReadAccess();
    return n;
}

template <class F>
void AuvoEngineInternal::ForEachEmitterInGroups(unsigned int mask, F f)
{
    // f runs with read access to both containers held, so it must not create or kill an emitter,
    // which needs write access. PlayObject and StopObject fit because they take the object and no
    // access of their own.
    m_liveEmitterAccess.GetReadAccess();
    m_newEmitterAccess.GetReadAccess();
    for (const HandlableContainer* c : {&m_liveEmitters, &m_newEmitters}) {
        for (const auto& entry : *c) {
            EmitterObj* e = static_cast<EmitterObj*>(entry.second);
            if (e->IsGroup(mask))
                f(e);
        }
    }
    m_newEmitterAccess.ReleaseReadAccess();
    m_liveEmitterAccess.ReleaseReadAccess();
}

void AuvoEngineInternal::PlayAllEmitters(unsigned int mask, float fadeIn)
{
    // PlayObject sets the loop flag, so each emitter's present flag is passed back in to keep it.
    ForEachEmitterInGroups(mask, [&](EmitterObj* e) { PlayObject(e, e->GetLoop(), fadeIn); });
}

void AuvoEngineInternal::StopAllEmitters(unsigned int mask, float fadeOut)
{
    ForEachEmitterInGroups(mask, [&](EmitterObj* e) { StopObject(e, fadeOut); });
}

void AuvoEngineInternal::PauseAllEmitters(unsigned int mask, float fadeOut)
{
    ForEachEmitterInGroups(mask, [&](EmitterObj* e) { e->Pause(fadeOut); });
}

void AuvoEngineInternal::ResumeAllEmitters(unsigned int mask, float fadeIn)
{
    ForEachEmitterInGroups(mask, [&](EmitterObj* e) { e->Resume(fadeIn); });
}

// ---------------------------------------------------------------------------------------------
// Gains

namespace {
float ClampGain(float gain, const char* low, const char* high, unsigned int mask, bool group)
{
    // A group message has a place for the mask and is used as the format itself; the master
    // messages have none and are printed as plain text.
    if (gain < 0.0f) {
        if (group)
            LogWarning(4, low, mask);
        else
            LogWarning(4, "%s", low);
        return 0.0f;
    }
    if (gain > 1.0f) {
        if (group)
            LogWarning(4, high, mask);
        else
            LogWarning(4, "%s", high);
        return 1.0f;
    }
    // NaN fails both comparisons above and ends up here, where it becomes silence and cannot
    // spread into the mixed gains.
    return std::isnan(gain) ? 0.0f : gain;
}
} // namespace

void AuvoEngineInternal::SetGroupGain(unsigned int mask, float gain, float time)
{
    MutexLock guard(m_engineLock);
    gain = ClampGain(gain, "Trying to set groups %#x gain lower than 0, set to 0\n",
                     "Trying to set groups %#x gain higher than 1, set to 1\n", mask,
                     true);
    if (mask == 0) {
        LogWarning(4, "%s\n", "No group set to set gain to");
        return;
    }
    // Each set bit names a group: mask 0x5 changes groups 0 and 2. The added 0.001 keeps the
    // fade's length above zero when time is 0.
    for (int g = 0; g < 32; ++g)
        if (mask & (1u << g))
            m_groupGains[g].Retarget(gain, time + 0.001f);
}

void AuvoEngineInternal::SetMasterGain(float gain, float time)
{
    MutexLock guard(m_engineLock);
    gain = ClampGain(gain, "Trying to set master gain lower than 0, set to 0",
                     "Trying to set master gain higher than 1, set to 1", 0, false);
    // The same small addition as for groups, so an immediate change is a very short fade.
    m_masterGain.Retarget(gain, time + 0.001f);
}

float AuvoEngineInternal::GetGroupGain(int group)
{
    if (group < 0 || group > 31)
        return 0.0f;
    MutexLock guard(m_engineLock);
    // This is where the fade is heading, not the gain reached so far.
    return m_groupGains[group].target;
}

float AuvoEngineInternal::GetMasterGain()
{
    MutexLock guard(m_engineLock);
    return m_masterGain.target;
}

// ---------------------------------------------------------------------------------------------
// Listener and general 3D parameters

void AuvoEngineInternal::Set3DListenerPosition(float x, float y, float z)
{
    // Only stored and flagged; UpdateDriver3D passes it on in the next UpdateEmitters. Several
    // changes between two passes reach the driver as one, and changes made while suspended wait
    // for Resume.
    MutexLock guard(m_engineLock);
    m_listenerPosition[0] = x;
    m_listenerPosition[1] = y;
    m_listenerPosition[2] = z;
    m_dirty3D[3] = 1;
}

void AuvoEngineInternal::Set3DListenerVelocity(float x, float y, float z)
{
    MutexLock guard(m_engineLock);
    m_listenerVelocity[0] = x;
    m_listenerVelocity[1] = y;
    m_listenerVelocity[2] = z;
    m_dirty3D[4] = 1;
}

void AuvoEngineInternal::Set3DListenerOrientation(float fx, float fy, float fz, float ux, float uy,
                                                  float uz)
{
    MutexLock guard(m_engineLock);
    // Kept in argument order in one array, which the driver receives whole and
    // Get3DListenerOrientation reads back by position.
    const float o[6] = {fx, fy, fz, ux, uy, uz};
    std::memcpy(m_listenerOrientation, o, sizeof(o));
    m_dirty3D[5] = 1;
}

void AuvoEngineInternal::Get3DListenerPosition(float& x, float& y, float& z)
{
    MutexLock guard(m_engineLock);
    x = m_listenerPosition[0];
    y = m_listenerPosition[1];
    z = m_listenerPosition[2];
}

void AuvoEngineInternal::Get3DListenerVelocity(float& x, float& y, float& z)
{
    MutexLock guard(m_engineLock);
    x = m_listenerVelocity[0];
    y = m_listenerVelocity[1];
    z = m_listenerVelocity[2];
}

void AuvoEngineInternal::Get3DListenerOrientation(float& fx, float& fy, float& fz, float& ux,
                                                  float& uy, float& uz)
{
    MutexLock guard(m_engineLock);
    fx = m_listenerOrientation[0];
    fy = m_listenerOrientation[1];
    fz = m_listenerOrientation[2];
    ux = m_listenerOrientation[3];
    uy = m_listenerOrientation[4];
    uz = m_listenerOrientation[5];
}

void AuvoEngineInternal::Set3DGeneralParameter(const Auvo3DGeneralParameters& p)
{
    MutexLock guard(m_engineLock);
    m_dopplerFactor = p.dopplerFactor;
    m_speedOfSound = p.speedOfSound;
    m_distanceModel = p.distanceModel;
    // All three are flagged, even when a value did not change.
    m_dirty3D[0] = m_dirty3D[1] = m_dirty3D[2] = 1;
}

void AuvoEngineInternal::Get3DGeneralParameter(Auvo3DGeneralParameters& p)
{
    MutexLock guard(m_engineLock);
    p.dopplerFactor = m_dopplerFactor;
    p.speedOfSound = m_speedOfSound;
    p.distanceModel = m_distanceModel;
}

void AuvoEngineInternal::Set3DGeneralParameterf(int index, float value)
{
    MutexLock guard(m_engineLock);
    // Parameters 0 and 1 are floats and 2 is an integer. A call of the wrong type, or with an
    // unknown index, is logged and changes nothing.
    if (index == 0 || index == 1) {
        (index == 0 ? m_dopplerFactor : m_speedOfSound) = value;
        m_dirty3D[index] = 1;
    } else if (index == 2) {
        LogWarning(4, "Emitter parameter %d doesn't take a f32 as value\n", index);
    } else {
        LogWarning(4, "Emitter parameter %d doesn't exist\n", index);
    }
}

void AuvoEngineInternal::Get3DGeneralParameterf(int index, float& value)
{
    MutexLock guard(m_engineLock);
    // For an index that is not a float, value is left as the caller set it.
    if (index == 0 || index == 1)
        value = index == 0 ? m_dopplerFactor : m_speedOfSound;
    else if (index == 2)
        LogWarning(4, "Emitter parameter %d doesn't take a f32 as value\n", index);
    else
        LogWarning(4, "Emitter parameter %d doesn't exist\n", index);
}

void AuvoEngineInternal::Set3DGeneralParameteri(int index, int value)
{
    MutexLock guard(m_engineLock);
    // The counterpart for integers: only the distance model, index 2, is accepted.
    if (index == 2) {
        m_distanceModel = value;
        m_dirty3D[2] = 1;
    } else if (index == 0 || index == 1) {
        LogWarning(4, "Emitter parameter %d doesn't take an int as value\n", index);
    } else {
        LogWarning(4, "Emitter parameter %d doesn't exist\n", index);
    }
}

void AuvoEngineInternal::Get3DGeneralParameteri(int index, int& value)
{
    MutexLock guard(m_engineLock);
    if (index == 2)
        value = m_distanceModel;
    else if (index == 0 || index == 1)
        LogWarning(4, "Emitter parameter %d doesn't take an int as value\n", index);
    else
        LogWarning(4, "Emitter parameter %d doesn't exist\n", index);
}

// The engine lock is held.
void AuvoEngineInternal::UpdateDriver3D()
{
    // The flags stay set when there is no driver, so the pending values go to one that is set
    // later.
    if (!m_driver)
        return;
    // The position in this table is both the driver's parameter number and the index in m_dirty3D,
    // so the setters' flags and this order must change together. The entries point to different
    // types, which only the index tells apart.
    void* values[6] = {&m_dopplerFactor, &m_speedOfSound, &m_distanceModel, m_listenerPosition,
                       m_listenerVelocity, m_listenerOrientation};
    for (int i = 0; i < 6; ++i) {
        if (m_dirty3D[i]) {
            m_driver->Set3DParameter(i, values[i]);
            m_dirty3D[i] = 0;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Driver pass-through, banks, diagnostics

void AuvoEngineInternal::SetOutputMode(AuvoOutputMode mode)
{
    if (m_driver)
        m_driver->SetOutputMode(mode);
}

int AuvoEngineInternal::GetOutputMode()
{
    return m_driver ? m_driver->GetOutputMode() : -1;
}

void AuvoEngineInternal::SetSFXPresetActive(int preset, bool active, float time)
{
    // UpdateEmitters updates the driver under the same lock, so a preset cannot change in the
    // middle of that update.
    MutexLock guard(m_engineLock);
    if (m_driver)
        m_driver->SetSFXPresetActive(preset, active, time);
}

void AuvoEngineInternal::SetDynamicBusRouting(char* routing)
{
    MutexLock guard(m_engineLock);
    if (m_driver)
        m_driver->SetDynamicBusRouting(routing);
}

void AuvoEngineInternal::SetStaticBusRouting(char* routing)
{
    MutexLock guard(m_engineLock);
    if (m_driver)
        m_driver->SetStaticBusRouting(routing);
}

bool AuvoEngineInternal::SetPriorityBank(int bank, int minimumPriority, int maximumEmitters,
                                         PriorityBankBehavior behaviour)
{
    // Without a bank manager the setting is refused with false.
    return m_banks ? m_banks->SetPriorityBank(bank, minimumPriority, maximumEmitters, behaviour)
                   : false;
}

void AuvoEngineInternal::GetDebugInfo(DebugInfo& info)
{
    // Counts only merged objects; those created since the last update pass are left out.
    m_liveDataAccess.GetReadAccess();
    info.dataSources = int(m_liveData.Size());
    m_liveDataAccess.ReleaseReadAccess();
    m_liveEmitterAccess.GetReadAccess();
    info.emitters = int(m_liveEmitters.Size());
    info.playingEmitters = 0;
    for (const auto& e : m_liveEmitters)
        if (static_cast<EmitterObj*>(e.second)->IsPlaying())
            ++info.playingEmitters;
    m_liveEmitterAccess.ReleaseReadAccess();
    info.reserved = -1;
}

void AuvoEngineInternal::PrintDebug()
{
    {
        MutexLock guard(m_engineLock);
        if (m_driver)
            m_driver->PrintDebug();
    }
    m_liveDataAccess.GetReadAccess();
    m_liveEmitterAccess.GetReadAccess();
    for (const auto& entry : m_liveData) {
        DataObj* d = static_cast<DataObj*>(entry.second);
        d->PrintDebug();
        // Held for the emitters of one source at a time, so the update thread can get the lock
        // between two sources.
        MutexLock guard(m_engineLock);
        // An emitter not merged yet is not found among the live ones and is not printed.
        for (long long id : d->GetEmitterIds())
            if (Handlable* e = m_liveEmitters.Find(id))
                static_cast<EmitterObj*>(e)->PrintDebug();
    }
    m_liveEmitterAccess.ReleaseReadAccess();
    m_liveDataAccess.ReleaseReadAccess();
}

// ---------------------------------------------------------------------------------------------
// The update passes

void AuvoEngineInternal::UpdateSources()
{
    // While suspended nothing is merged or destroyed. New sources can still be reached, because
    // the lookup also searches the new container.
    if (IsSuspended())
        return;
    // With write access to both containers no reader can see a source in neither of them or in
    // both while it moves.
    m_liveDataAccess.GetWriteAccess();
    m_newDataAccess.GetWriteAccess();
    if (!m_newData.Empty()) {
        m_liveData.Merge(&m_newData);
        // Merge copied only the pointers; forgetting them here leaves the live container as the
        // one owner.
        m_newData.Forget();
    }
    m_newDataAccess.ReleaseWriteAccess();
    m_liveDataAccess.ReleaseWriteAccess();

    size_t n = 0;
    {
        MutexLock guard(m_releaseQueueMutex);
        // The length is fixed before the loop, so sources queued during this pass wait for the
        // next one and the pass cannot run without end.
        n = m_releaseQueue.size();
    }
    for (size_t i = 0; i < n; ++i) {
        // Taken before the source is examined: no handle request is running between the question
        // whether it should die and its removal, so nobody can pick it up in between.
        m_liveDataAccess.GetWriteAccess();
        DataObj* data = nullptr;
        {
            MutexLock guard(m_releaseQueueMutex);
            if (!m_releaseQueue.empty()) {
                data = m_releaseQueue.front();
                m_releaseQueue.pop_front();
            }
        }
        if (!data) {
            m_liveDataAccess.ReleaseWriteAccess();
            break;
        }
        if (!data->ShouldDie()) {
            {
                MutexLock guard(m_releaseQueueMutex);
                // Cleared before Update runs, so a release asked for from now on queues the source
                // again and is not lost.
                data->m_queued = 0;
            }
            m_liveDataAccess.ReleaseWriteAccess();
            // Read access is enough for Update, so requests by other threads go on while a source
            // does its work.
            m_liveDataAccess.GetReadAccess();
            data->Update();
            m_liveDataAccess.ReleaseReadAccess();
        } else {
            // Detached while write access is held, but destroyed only after its release, because
            // killing the emitters takes read access to the live data.
            DetachDataObject(data->GetId());
            m_liveDataAccess.ReleaseWriteAccess();
            ReleaseDatasource(data);
        }
    }
}

void AuvoEngineInternal::UpdateEmitters(float dt)
{
    {
        MutexLock guard(m_engineLock);
        if (m_suspendCount > 0)
            return;
        // Written as a negation so that NaN is caught as well as zero and negative times.
        if (!(dt > 0.0f))
            dt = 0.0f;
        // After a long stall a step of 2.5 counts as 0.1, so fades move on gradually and do not
        // jump to their end.
        if (dt > 0.1f)
            dt = 0.1f;
        // Sent before the driver's update, so that changed 3D values already count in this pass.
        UpdateDriver3D();
        if (m_driver)
            m_driver->Update(dt);
        m_masterGain.Advance(dt);
        const float m = m_masterGain.Value();
        for (int g = 0; g < 32; ++g) {
            m_groupGains[g].Advance(dt);
            // The product is kept for the emitter loop below, which then needs no engine lock: a
            // master gain of 0.5 and a group gain of 0.8 give 0.4.
            m_effectiveGroupGains[g] = m * m_groupGains[g].Value();
        }
    }

    // Moved under both write accesses, as in UpdateSources, so a lookup never misses an emitter on
    // its way. Merging before the loop means new emitters get their first update in this pass.
    m_liveEmitterAccess.GetWriteAccess();
    m_newEmitterAccess.GetWriteAccess();
    if (!m_newEmitters.Empty()) {
        m_liveEmitters.Merge(&m_newEmitters);
        m_newEmitters.Forget();
    }
    m_newEmitterAccess.ReleaseWriteAccess();
    m_liveEmitterAccess.ReleaseWriteAccess();

    std::vector<long long>& kill = m_killIds;
    kill.clear();
    // Read access lets requests by handle run beside the update. It also keeps the emitters alive,
    // since killing one needs write access.
    m_liveEmitterAccess.GetReadAccess();
    for (const auto& entry : m_liveEmitters) {
        EmitterObj* e = static_cast<EmitterObj*>(entry.second);
        const int group = e->GetGroup();
        // A group outside 0 to 31 has no gain and is silenced. The modifier is set before Update
        // so that this step already uses it.
        e->SetGainModifier(group >= 0 && group < 32 ? m_effectiveGroupGains[group] : 0.0f);
        e->Update(dt);
    }
    // Collected now and killed later: destroying needs write access, which has to wait until this
    // read access is released.
    for (const auto& entry : m_liveEmitters)
        if (static_cast<EmitterObj*>(entry.second)->ShouldDie())
            kill.push_back(entry.first);
    // Runs after the emitters' own updates, so it sees their present state, and before the kills,
    // so the pointers in the banks are still good.
    if (m_banks)
        m_banks->Update();
    m_liveEmitterAccess.ReleaseReadAccess();
    // In the common case nothing died and the readers are not held up by another write access.
    if (kill.empty())
        return;

    m_liveEmitterAccess.GetWriteAccess();
    while (!kill.empty()) {
        // The id, not the object: another thread may have destroyed the emitter since.
        Handlable* h = m_liveEmitters.Detach(kill.back());
        // An emitter destroyed in the meantime gives null, which KillEmitter ignores. For the
        // others KillEmitter also queues the data source for the next UpdateSources.
        KillEmitter(static_cast<EmitterObj*>(h));
        kill.pop_back();
    }
    m_liveEmitterAccess.ReleaseWriteAccess();
}

} // namespace auvo
