/*
 * Keeps one sound's stream and decoder together with its track format, emitter ids and load state.
 * A source built in state 3 waits for Update, which runs its job once under m_lock and leaves it
 * at 0 (ready) or -1 (failed). The jobs probe the format, copy the encoded bytes into memory, or
 * decode everything to raw samples. The state has its own lock, taken inside m_lock where both are
 * held, so IsReady does not wait for a running job.
 */
#include "extern/AUVO/src/auvo_data.h"
#include "extern/AUVO/src/auvo_log.h"

#include "extern/AUVO/src/auvo_internal.h"
#include "extern/AUVO/src/auvo_new.h"
#include "extern/AUVO/src/auvo_stream_memorybuffer.h"

#include <algorithm>
#include <cstdio>

namespace auvo {

// Takes ownership of stream and decoder, which the destructor deletes. The caller picks the
// starting state: with 0 Update has nothing to do, with 3 it runs the job.
DataObj::DataObj(long long id, unsigned int stampIndex, int group, StreamInterface* stream,
                 DecoderInterface* decoder, const TrackParams& params, int state, int job)
    : Handlable(id, stampIndex), m_group(group), m_track(params), m_stream(stream),
      m_decoder(decoder), m_state(state), m_job(job)
{
}

DataObj::~DataObj()
{
    AuvoDelete(m_decoder);
    m_decoder = nullptr;
    AuvoDelete(m_stream);
    m_stream = nullptr;
}

void DataObj::SetState(int state)
{
    MutexLock guard(m_stateLock);
    m_state = state;
}

int DataObj::GetState()
{
    MutexLock guard(m_stateLock);
    return m_state;
}

bool DataObj::IsReady()
{
    return GetState() == 0;
}

bool DataObj::IsGroup(unsigned int mask) const
{
    // The range test comes first because shifting by a negative count or by 32 is undefined. Group
    // 3 matches a mask with bit 8 set; a group outside 0 to 31 matches no mask.
    return m_group >= 0 && m_group < 32 && (mask & (1u << m_group)) != 0;
}

float DataObj::GetDuration()
{
    if (!IsReady()) {
        LogWarning(4, "Current data source state doesn't allow %s calls\n",
                   "GetDuration");
        return 0.0f;
    }
    MutexLock guard(m_lock);
    if (m_track.rate == 0)
        return 0.0f;
    // The sample count is read as unsigned, so counts above 0x7FFFFFFF stay positive. 88200
    // samples at 44100 Hz give 2.0 seconds.
    return float(double(unsigned(m_track.samples)) / double(m_track.rate));
}

void DataObj::RegisterEmitter(long long id)
{
    MutexLock guard(m_lock);
    // Duplicates are not filtered: an id registered twice must be unregistered twice, as each
    // removal erases one entry.
    m_emitterIds.push_back(id);
}

void DataObj::UnregisterEmitter(long long id)
{
    MutexLock guard(m_lock);
    auto it = std::find(m_emitterIds.begin(), m_emitterIds.end(), id);
    if (it != m_emitterIds.end())
        m_emitterIds.erase(it);
}

int DataObj::GetEmitterCount()
{
    MutexLock guard(m_lock);
    return int(m_emitterIds.size());
}

long long DataObj::GetFirstEmitterId()
{
    MutexLock guard(m_lock);
    return m_emitterIds.empty() ? -1 : m_emitterIds.front();
}

std::vector<long long> DataObj::GetEmitterIds()
{
    MutexLock guard(m_lock);
    // Returns a copy, so the caller can walk the ids without holding the lock.
    return m_emitterIds;
}

void DataObj::NeedToDie()
{
    m_lock.Lock();
    // ShouldDie tests this flag as well as the state, so the request stands even if a job sets
    // another state afterwards.
    m_needsToDie = 1;
    m_lock.Unlock();
    SetState(4);
}

bool DataObj::ShouldDie()
{
    m_lock.Lock();
    // Either an emitter or a reference keeps the source alive, but a death request or a failed
    // load overrides both.
    const bool unused = m_emitterIds.empty() && m_refCount == 0;
    const bool dying = m_needsToDie != 0;
    m_lock.Unlock();
    if (unused || dying)
        return true;
    return GetState() == -1;
}

DataHandleUserData DataObj::GetUserData()
{
    MutexLock guard(m_lock);
    return m_userData;
}

void DataObj::SetUserData(const DataHandleUserData& data)
{
    MutexLock guard(m_lock);
    m_userData = data;
}

// Reads the track parameters through a new pair of cursors; the object lock is held.
bool DataObj::ProbeTrackParams()
{
    if (!m_stream || !m_decoder)
        return false;
    StreamCursorInterface* sc = m_stream->CreateNewCursor();
    if (!sc)
        return false;
    DecoderCursorInterface* dc = m_decoder->CreateNewCursor(sc);
    if (dc)
        m_track = dc->GetTrackParams();
    // The decoder cursor was made on top of the stream cursor, so it goes first.
    m_decoder->DestroyCursor(dc);
    m_stream->DestroyCursor(sc);
    return dc != nullptr;
}

// A memory stream of the engine that takes buffer (size bytes, from AuvoAlloc) as its own;
// without an engine or a stream the buffer is freed (once) and null returned.
static StreamInterface* MakeOwningMemoryStream(AuvoEngineInternal* engine, void* buffer,
                                               std::int32_t size)
{
    if (engine)
        return engine->MakeOwningMemoryStream(buffer, size);
    AuvoFree(buffer);
    return nullptr;
}

void DataObj::RunJobRamBuffer()
{
    AuvoEngineInternal* engine = AuvoEngineInternal::s_auvoEngineInternal;
    const int size = (m_stream && m_decoder) ? m_stream->Size() : 0;
    std::uint8_t* buffer = size > 0 ? static_cast<std::uint8_t*>(AuvoAlloc(unsigned(size))) : nullptr;
    StreamCursorInterface* sc = buffer ? m_stream->CreateNewCursor() : nullptr;
    if (!sc) {
        AuvoFree(buffer);
        SetState(-1);
        return;
    }
    const int read = sc->Read(buffer, size);
    m_stream->DestroyCursor(sc);
    // A partial copy would be a truncated file, so the job fails and the old stream stays in
    // place.
    if (read != size) {
        AuvoFree(buffer);
        SetState(-1);
        return;
    }
    // Ownership of the buffer passes on here, so the failure branch must not free it.
    StreamInterface* memory = MakeOwningMemoryStream(engine, buffer, size);
    if (!memory) {
        SetState(-1);
        return;
    }
    AuvoDelete(m_stream);
    m_stream = memory;
    // The bytes are still encoded and the decoder is unchanged; probing through the new stream
    // confirms that it can be read.
    SetState(ProbeTrackParams() ? 0 : -1);
}

void DataObj::RunJobRaw()
{
    AuvoEngineInternal* engine = AuvoEngineInternal::s_auvoEngineInternal;
    StreamCursorInterface* sc = (m_stream && m_decoder) ? m_stream->CreateNewCursor() : nullptr;
    DecoderCursorInterface* dc = sc ? m_decoder->CreateNewCursor(sc) : nullptr;
    if (!dc) {
        if (sc)
            m_stream->DestroyCursor(sc);
        SetState(-1);
        return;
    }
    m_track = dc->GetTrackParams();
    // Computed in 64 bits so the product cannot wrap before the limit check; Decode takes an int
    // size. Two channels of 44100 samples at 16 bits need 2 * 44100 * 2 = 176400 bytes.
    const long long size =
        (long long)m_track.channels * m_track.samples * (m_track.bits / 8);
    void* buffer = (size >= 1 && size <= 0x7FFFFFFF) ? AuvoAlloc(unsigned(size)) : nullptr;
    int decoded = buffer ? dc->Decode(buffer, int(size)) : 0;
    m_decoder->DestroyCursor(dc);
    m_stream->DestroyCursor(sc);
    if (!buffer || decoded < 1) {
        AuvoFree(buffer);
        SetState(-1);
        return;
    }
    // The whole expected size is kept, also when the decode came up short.
    StreamInterface* memory = MakeOwningMemoryStream(engine, buffer, std::int32_t(size));
    if (!memory) {
        SetState(-1);
        return;
    }
    // The engine cannot be null here, since without one no memory stream would have been made.
    DecoderInterface* raw = engine->MakeDecoder(0, &m_track);
    if (!raw) {
        AuvoDelete(memory);
        SetState(-1);
        return;
    }
    // Stream and decoder are replaced together, and only once both new ones exist, so a failure
    // above leaves the old pair intact.
    AuvoDelete(m_stream);
    m_stream = memory;
    AuvoDelete(m_decoder);
    m_decoder = raw;
    SetState(0);
}

void DataObj::Update()
{
    if (GetState() == 0)
        return;
    MutexLock guard(m_lock);
    // Checked again under the lock, because the state may have changed while waiting for it.
    if (GetState() != 3)
        return;
    switch (m_job) {
    case 0:
        // The result is not used: a failed probe leaves m_track as constructed, and the test below
        // judges whatever is there.
        ProbeTrackParams();
        if (!IsPlayableTrack(m_track)) {
            LogWarning(2, "%s\n", "Unable to load data source");
            SetState(-1);
        } else {
            SetState(0);
        }
        break;
    case 1: RunJobRamBuffer(); break;
    case 2: RunJobRaw(); break;
    default: SetState(0); break;
    }
}

void DataObj::PrintDebug()
{
    static const char* const line =
        "###############################################################################";
    MutexLock guard(m_lock);
    LogWarning(1, "%s\n", line);
    LogWarning(1, "%s\n",
               "############################      Data Source      ############################");
    LogWarning(1, "%s\n", line);
    LogWarning(1, "%s\n", "#");
    LogWarning(1, "#    Data source Id : %lld\n", m_id);
    LogWarning(1, "%s\n", "#");
    LogWarning(1, "#    Stream : %d\n", m_stream ? m_stream->GetType() : -1);
    LogWarning(1, "#    Decoder : %d\n", m_decoder ? m_decoder->GetType() : -1);
    LogWarning(1, "%s\n", "#");
    LogWarning(1, "#    Sampling Rate : %d\n", m_track.rate);
    LogWarning(1, "#    Channels : %d\n", m_track.channels);
    LogWarning(1, "#    Bits per sample(per channel) : %d\n", m_track.bits);
    // Worked out from the fields because GetDuration takes m_lock itself and gives 0 for a source
    // that isn't ready.
    LogWarning(1, "#    Duration : %4.3f s\n",
               m_track.rate ? double(unsigned(m_track.samples)) / m_track.rate : 0.0);
    LogWarning(1, "%s\n", "#");
    LogWarning(1, "#    GroupId : %d\n", m_group);
    LogWarning(1, "#    Reference count : %d\n", m_refCount);
    LogWarning(1, "#    Active Emitter : %d\n", int(m_emitterIds.size()));
    LogWarning(1, "%s\n", "#");
    LogWarning(1, "%s\n", line);
}

} // namespace auvo
