/*
 * Loads the tables of an interactive music file into a decoder and plays them through cursors that
 * can change state and rewind. The first cursor has the file parsed: the chunks are read into
 * memory, turned into tables, completed and then checked before a cursor uses them. Each cursor
 * drives a PCM or IMA ADPCM sub-decoder chosen by the format tag. State requests wait in a queue
 * guarded by a mutex, from which Decode takes at most one per call. Decode also keeps two
 * alternating snapshots of the sub-decoder, which Rewind restores and plays forward from.
 */
#include "extern/AUVO/src/auvo_decoder_native.h"
#include "extern/AUVO/src/auvo_log.h"

#include <cstdio>
#include <cstring>

#include "extern/AUVO/src/auvo_factories.h"
#include "extern/AUVO/src/auvo_native_subdecoder_imaadpcm.h"
#include "extern/AUVO/src/auvo_native_subdecoder_pcm.h"
#include "extern/AUVO/src/auvo_new.h"

namespace auvo {

namespace {

// A field of a record: the default when the record is too short to hold it.
std::uint32_t U32At(const std::uint8_t* record, int recordSize, int offset,
                    std::uint32_t fallback = 0)
{
    // A field must fit whole: offset 28 needs a record of 32 bytes, and with 28 to 31 bytes the
    // fallback is returned.
    if (offset + 4 > recordSize)
        return fallback;
    const std::uint8_t* p = record + offset;
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::int32_t S32At(const std::uint8_t* record, int recordSize, int offset, std::int32_t fallback)
{
    // The fallback passes through the unsigned type and back, so -1 arrives as -1.
    return static_cast<std::int32_t>(
        U32At(record, recordSize, offset, static_cast<std::uint32_t>(fallback)));
}

float F32At(const std::uint8_t* record, int recordSize, int offset)
{
    const std::uint32_t bits = U32At(record, recordSize, offset);
    float value = 0.0f;
    // Copies the bit pattern instead of converting the number; a missing field has all bits zero
    // and gives 0.0f.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool IsTag(const std::uint8_t* p, const char* tag)
{
    return std::memcmp(p, tag, 4) == 0;
}

// Chunks with these tags share one layout: a 32-bit record count, then records of equal size. Any
// other tag except "Afmt" is stepped over by its size.
const char* const RecordTags[] = {"Segm", "Cues", "Plst", "Grps", "Grpe", "Rule", "Stat", "Trsn"};

} // namespace

// ---- Reading the file ---------------------------------------------------------------------

void DecoderNative::ClearTables()
{
    // ParseFile starts here each time, so whatever a failed attempt left half filled never mixes
    // with the next one.
    m_chunks = NativeChunks();
    m_segments = AudioSegments();
    m_playlists.Init(0);
    m_states = States();
    m_rules = TransitionRules();
    m_cues.clear();
    m_transitions.clear();
    m_names.clear();
    m_dataOffset = 0;
}

bool DecoderNative::PrepareTables(StreamCursorInterface* stream)
{
    if (!m_needsParse)
        return true;
    if (!ParseFile(stream))
        return false;
    // Cleared only after success. From then on the tables are not rebuilt, which the pointers
    // given out by GetTables rely on.
    m_needsParse = 0;
    return true;
}

bool DecoderNative::ParseFile(StreamCursorInterface* stream)
{
    ClearTables();
    if (!stream)
        return false;
    long long streamSize = -1;
    // The end origin puts the stream on its last byte, hence the 1 added. If the size cannot be
    // told it stays -1 and the checks against it are passed over.
    if (stream->Seek(0, AUVO_SEEK_END) == 0 && stream->Tell() >= 0)
        streamSize = stream->Tell() + 1LL;
    stream->Seek(0, AUVO_SEEK_SET);

    std::uint8_t head[8];
    if (stream->Read(head, 8) != 8 || !IsTag(head, "AuvN"))
        return false;
    std::memcpy(m_chunks.magic, head, 4);
    const std::uint32_t headerSize = U32At(head, 8, 4);
    m_chunks.headerSize = headerSize;
    if (streamSize >= 0 && headerSize > streamSize - 8)
        return false;
    // Only the first 16 header bytes are kept; a longer header is skipped to its end so that the
    // read position lands on the first chunk.
    const int kept = headerSize < 16 ? static_cast<int>(headerSize) : 16;
    if (stream->Read(m_chunks.header, kept) != kept)
        return false;
    if (headerSize > 16 && stream->Seek(static_cast<int>(headerSize - 16), AUVO_SEEK_CUR) != 0)
        return false;
    m_dataOffset = U32At(m_chunks.header, 16, 12);
    // The data offset sizes the chunk area: it must lie inside the file.
    if (streamSize >= 0 && m_dataOffset > streamSize)
        return false;
    // The chunk area starts at 8 + headerSize and stops 8 bytes before the data offset. With a
    // header of 16 bytes and a data offset of 200 it is 168 bytes long, from 24 up to 192.
    // Computed in 64 bits so that a small data offset gives a negative size, which means no
    // chunks, instead of wrapping.
    const long long areaSize = static_cast<long long>(m_dataOffset) - 16 - headerSize;
    bool ok = true;
    if (areaSize > 0) {
        std::uint8_t* area = static_cast<std::uint8_t*>(AuvoAlloc(static_cast<unsigned>(areaSize)));
        if (!area)
            return false;
        ok = stream->Read(area, static_cast<int>(areaSize)) == areaSize &&
             ParseChunks(area, static_cast<std::uint32_t>(areaSize));
        // Can go at once, whether or not the parse succeeded: the tables hold copies of the
        // values, not pointers into the area.
        AuvoFree(area);
    }
    if (!ok)
        return false;
    // Cue lists are completed only now, when every cue has been added; doing it earlier would
    // leave the closing entries in the middle of a list.
    CompleteCueLists();
    return CheckTables();
}

// Walks the area chunk by chunk. The order of chunks matters for two pairs: "Cues" needs "Segm"
// before it and "Trsn" needs "Stat", since their records are checked at once against the segment
// and state counts, which are 0 until then.
bool DecoderNative::ParseChunks(const std::uint8_t* area, std::uint32_t size)
{
    std::uint32_t offset = 0;
    while (offset < size) {
        if (size - offset < 8)
            return false;  // a chunk header cut short
        const std::uint8_t* chunk = area + offset;
        const std::uint32_t chunkSize = U32At(chunk, 8, 4);
        // The subtraction cannot wrap, because at least 8 bytes were found to remain just above.
        if (chunkSize > size - offset - 8)
            return false;  // a chunk that passes the end of the area
        const std::uint8_t* payload = chunk + 8;
        if (IsTag(chunk, "Afmt")) {
            std::memcpy(m_chunks.afmtTag, chunk, 4);
            m_chunks.afmtSize = chunkSize;
            const int n = chunkSize < 12 ? static_cast<int>(chunkSize) : 12;
            NativeAudioFormat& f = m_chunks.format;
            // The first word holds two fields: the format tag in the low half and the channel
            // count in the high half. 0x00020011 is IMA ADPCM with 2 channels.
            f.formatTag = static_cast<std::uint16_t>(U32At(payload, n, 0) & 0xFFFF);
            f.channels = static_cast<std::uint16_t>(U32At(payload, n, 0) >> 16);
            f.sampleRate = U32At(payload, n, 4);
            f.blockAlign = static_cast<std::uint16_t>(U32At(payload, n, 8) & 0xFFFF);
            f.bitsPerSample = 16;
            offset += 8 + chunkSize;
            continue;
        }
        bool isRecordChunk = false;
        for (const char* tag : RecordTags)
            isRecordChunk = isRecordChunk || IsTag(chunk, tag);
        if (!isRecordChunk) {
            offset += 8 + chunkSize;
            continue;
        }
        if (chunkSize < 4)
            return false;
        const std::uint32_t count = U32At(payload, 4, 0);
        // Every record takes at least one byte of the chunk: counts stay bounded by the file.
        if (count > chunkSize - 4)
            return false;
        // The record size is not stored but derived: a chunk of 100 bytes with 3 records gives
        // (100 - 4) / 3 = 32. Readers use it to tell which trailing fields a record has. The test
        // above makes it at least 1 whenever there are records.
        const int recordSize = count > 0 ? static_cast<int>((chunkSize - 4) / count) : 0;
        char tag[5] = {0, 0, 0, 0, 0};
        std::memcpy(tag, chunk, 4);
        if (!ReadRecords(tag, payload + 4, static_cast<int>(count), recordSize))
            return false;
        offset += 12 + count * static_cast<std::uint32_t>(recordSize);
    }
    return true;
}

bool DecoderNative::ReadRecords(const char* tag, const std::uint8_t* records, int count,
                                int recordSize)
{
    // Multiplied as size_t, so the offset of a late record does not overflow int.
    auto record = [&](int i) { return records + static_cast<std::size_t>(i) * recordSize; };
    if (std::strcmp(tag, "Segm") == 0) {
        if (!CreateSegmentsInfoContainers(count, recordSize))
            return false;
        for (int i = 0; i < count; ++i) {
            AudioSegment& s = m_segments.segments[static_cast<std::size_t>(i)];
            s.offset = U32At(record(i), recordSize, 0);
            s.size = U32At(record(i), recordSize, 4);
            s.length = U32At(record(i), recordSize, 8);
            // Segment data is reached by 32-bit stream positions.
            if (static_cast<unsigned long long>(m_dataOffset) + s.offset + s.size > 0x7FFFFFFFull ||
                s.length > 0x7FFFFFFFu)
                return false;
        }
        return true;
    }
    if (std::strcmp(tag, "Cues") == 0) {
        for (int i = 0; i < count; ++i) {
            // A record too short to name its segment gets -1 and fails the parse instead of
            // landing on segment 0.
            const std::int32_t segment = S32At(record(i), recordSize, 4, -1);
            const std::int32_t position = S32At(record(i), recordSize, 8, 0);
            if (segment < 0 || segment >= m_segments.count)
                return false;
            const std::uint32_t length = m_segments.segments[static_cast<std::size_t>(segment)].length;
            if (position < 0 || static_cast<std::uint32_t>(position) >= length)
                return false;
            // Goes in behind the 0 that CreateSegmentsInfoContainers put at the front of each
            // list; cues keep the order of their records.
            m_cues[static_cast<std::size_t>(segment)].push_back(position);
        }
        return true;
    }
    if (std::strcmp(tag, "Plst") == 0) {
        if (!CreatePlaylistsContainer(count))
            return false;
        for (int i = 0; i < count; ++i) {
            NativePlaylistInfos infos;
            infos.groupMode = U32At(record(i), recordSize, 0, 0);
            // A record without this field gets 1, unlike the other fields here, which fall back to
            // 0.
            infos.loopCount = U32At(record(i), recordSize, 4, 1);
            m_playlists.AddPlaylist(i, infos);
            // Tested after each addition, so the first record the manager rejects ends the parse.
            if (!m_playlists.IsValid())
                return false;
        }
        return true;
    }
    if (std::strcmp(tag, "Grps") == 0) {
        for (int i = 0; i < count; ++i) {
            NativeGroupInfos infos;
            infos.playlist = U32At(record(i), recordSize, 0);
            infos.group = U32At(record(i), recordSize, 4);
            infos.selection = U32At(record(i), recordSize, 8);
            infos.repeatAvoidance = S32At(record(i), recordSize, 12, 0);
            infos.passCount = U32At(record(i), recordSize, 16);
            infos.pickBudget = U32At(record(i), recordSize, 20);
            m_playlists.AddGroup(infos);
            if (!m_playlists.IsValid())
                return false;
        }
        return true;
    }
    if (std::strcmp(tag, "Grpe") == 0) {
        for (int i = 0; i < count; ++i) {
            NativeElementInfos infos;
            infos.playlist = U32At(record(i), recordSize, 0);
            infos.position = U32At(record(i), recordSize, 4);
            infos.group = U32At(record(i), recordSize, 8);
            infos.segment = U32At(record(i), recordSize, 12);
            infos.startAtSegmentStart = U32At(record(i), recordSize, 16);
            infos.playTail = U32At(record(i), recordSize, 20);
            infos.playCount = U32At(record(i), recordSize, 24);
            infos.weight = U32At(record(i), recordSize, 28);
            m_playlists.AddPlaylistElement(infos);
            if (!m_playlists.IsValid())
                return false;
        }
        return true;
    }
    if (std::strcmp(tag, "Rule") == 0) {
        if (!CreateTransitionRulesContainer(count, recordSize))
            return false;
        for (int i = 0; i < count; ++i) {
            TransitionRule& r = m_rules.rules[static_cast<std::size_t>(i)];
            r.continueInPlace = U32At(record(i), recordSize, 0);
            r.syncKind = U32At(record(i), recordSize, 4);
            r.startAtSegmentStart = U32At(record(i), recordSize, 8);
            r.oldPlaysToEnd = U32At(record(i), recordSize, 12);
            r.fadeInTime = F32At(record(i), recordSize, 16);
            r.fadeInEnd = F32At(record(i), recordSize, 20);
            r.fadeOutTime = F32At(record(i), recordSize, 24);
            r.fadeOutDelay = F32At(record(i), recordSize, 28);
            r.reserved = U32At(record(i), recordSize, 32);
        }
        return true;
    }
    if (std::strcmp(tag, "Stat") == 0) {
        if (!CreateStatesContainer(count))
            return false;
        for (int i = 0; i < count; ++i) {
            m_states.playlists[static_cast<std::size_t>(i)] =
                S32At(record(i), recordSize, 0, 0);
            // At most 27 characters and a NUL, whatever the record holds.
            char name[28] = {0};
            // Four bytes go to the playlist index. A record of 36 bytes offers 32 for the name, of
            // which 27 are taken; one of 4 bytes or fewer leaves the name empty.
            const int available = recordSize - 4 < 27 ? recordSize - 4 : 27;
            if (available > 0)
                std::memcpy(name, record(i) + 4, static_cast<std::size_t>(available));
            // When two states carry the same name, the later one replaces the earlier in the
            // lookup; both keep their index.
            m_names[AuvoString(name)] = i;
        }
        return true;
    }
    if (std::strcmp(tag, "Trsn") == 0) {
        // Sized by the number of states, not of records: the table has one list for each state
        // that transitions leave from.
        if (!CreateTransitionsContainer(m_states.count))
            return false;
        for (int i = 0; i < count; ++i) {
            const std::uint32_t from = U32At(record(i), recordSize, 0, 0);
            TransitionParams params;
            // A missing rule becomes -1, which CheckTables accepts as "no rule index".
            params.rule = S32At(record(i), recordSize, 8, -1);
            // This field is a single byte, so a record of 13 bytes is long enough to hold it.
            params.resetPlaylist =
                12 < recordSize ? static_cast<std::uint8_t>(record(i)[12]) : std::uint8_t(0);
            if (from >= static_cast<std::uint32_t>(m_states.count))
                return false;  // a transition out of a state that does not exist
            // Records of one state are listed in file order, and the four bytes at offset 4 are
            // not read, so a transition's place in the list is all that tells it from the others.
            m_transitions[from].push_back(params);
        }
        return true;
    }
    return true;
}

// Indexes between the tables may come in any chunk order: they are checked once all is read.
bool DecoderNative::CheckTables() const
{
    // The channel count and rate size the cursor's snapshot interval (bytes of one second,
    // 32 bits) and the segment readers' buffers: refuse what no music can have.
    const NativeAudioFormat& f = m_chunks.format;
    if (f.channels > MaxChannels || f.sampleRate > MaxSampleRate)
        return false;
    // Completeness and the segment numbers of elements can only be judged here, as "Segm" may come
    // after the playlist chunks.
    if (!m_playlists.IsValid() || !m_playlists.IsComplete() ||
        !m_playlists.ElementsWithin(m_segments.count))
        return false;
    for (std::int32_t playlist : m_states.playlists)
        if (playlist < 0 || playlist >= m_playlists.GetNbPlaylists())
            return false;
    for (const TransitionList& list : m_transitions)
        for (const TransitionParams& t : list)
            if (t.rule < -1 || t.rule >= m_rules.count)
                return false;
    return true;
}

// Gives each list at least four entries, with 0 first and the last frame at the end. For a segment
// of 48000 frames, no cue gives 0, 0, 47999, 47999; a single cue at 1000 gives 0, 1000, 47999,
// 47999; cues at 1000 and 2000 give 0, 1000, 2000, 47999.
void DecoderNative::CompleteCueLists()
{
    for (std::size_t i = 0; i < m_cues.size(); ++i) {
        AuvoIntVector& cues = m_cues[i];
        const std::int32_t last =
            static_cast<std::int32_t>(m_segments.segments[i].length) - 1;
        if (cues.size() == 1)
            cues.push_back(0);
        if (cues.size() < 3)
            cues.push_back(last);
        cues.push_back(last);
    }
}

bool DecoderNative::CreateSegmentsInfoContainers(int count, int)
{
    if (count < 0)
        return false;
    m_segments.count = count;
    m_segments.segments.assign(static_cast<std::size_t>(count), AudioSegment());
    // Kept the same length as the segment table, because CompleteCueLists indexes both with one
    // counter. Each list starts with a single 0.
    m_cues.assign(static_cast<std::size_t>(count), AuvoIntVector(1, 0));
    return true;
}

bool DecoderNative::CreatePlaylistsContainer(int count)
{
    m_playlists.Init(count);
    return m_playlists.IsValid();
}

bool DecoderNative::CreateStatesContainer(int count)
{
    if (count < 0)
        return false;
    m_states.count = count;
    m_states.playlists.assign(static_cast<std::size_t>(count), 0);
    m_names.clear();
    return true;
}

bool DecoderNative::CreateTransitionRulesContainer(int count, int)
{
    if (count < 0)
        return false;
    m_rules.count = count;
    m_rules.rules.assign(static_cast<std::size_t>(count), TransitionRule());
    return true;
}

bool DecoderNative::CreateTransitionsContainer(int stateCount)
{
    if (stateCount < 0)
        return false;
    m_transitions.assign(static_cast<std::size_t>(stateCount), TransitionList());
    return true;
}

// Hands out pointers to the decoder's own members, not copies, so the result is valid only while
// the decoder lives.
NativeMusicTables DecoderNative::GetTables() const
{
    NativeMusicTables t;
    t.format = &m_chunks.format;
    t.dataOffset = m_dataOffset;
    t.states = &m_states;
    t.segments = &m_segments;
    t.cues = &m_cues;
    t.rules = &m_rules;
    t.transitions = &m_transitions;
    t.names = &m_names;
    return t;
}

int DecoderNative::FindState(const char* name) const
{
    if (!name)
        return -1;
    // Searched with find, so asking for an unknown name does not add it to the table.
    const auto found = m_names.find(AuvoString(name));
    return found == m_names.end() ? -1 : found->second;
}

DecoderCursorInterface* DecoderNative::CreateNewCursor(StreamCursorInterface* stream)
{
    return AuvoNewInitialized<DecoderNativeCursor>(this, stream);
}

void DecoderNative::DestroyCursor(DecoderCursorInterface* cursor)
{
    AuvoShutdownAndDelete(cursor);
}

// ---- The cursor ---------------------------------------------------------------------------

DecoderNativeCursor::DecoderNativeCursor(DecoderNative* decoder, StreamCursorInterface* stream)
    : DecoderCursorInterface(decoder, stream), m_native(decoder)
{
    // Each early return from here on leaves the track parameters at zero, and Decode then yields
    // nothing.
    if (!decoder || !decoder->PrepareTables(stream))
        return;
    // Built from the decoder's manager but owned by this cursor, and passed to its sub-decoder and
    // snapshots.
    m_playlists = AuvoNew<NativePlaylistsManager>(decoder->GetPlaylists());
    if (!m_playlists || !m_playlists->IsValid())
        return;
    const NativeMusicTables tables = decoder->GetTables();
    const std::uint16_t formatTag = decoder->GetChunks().format.formatTag;
    if (formatTag == 1) {
        m_subDecoder = AuvoNew<AuvoNativeSubDecoderPCM>(stream, tables, m_playlists);
        m_older = AuvoNew<NativeSubDecoderPCMState>(*m_playlists);
        m_newer = AuvoNew<NativeSubDecoderPCMState>(*m_playlists);
    } else if (formatTag == 0x11) {
        m_subDecoder = AuvoNew<AuvoNativeSubDecoderIMAADPCM>(stream, tables, m_playlists);
        m_older = AuvoNew<NativeSubDecoderIMAADPCMState>(*m_playlists);
        m_newer = AuvoNew<NativeSubDecoderIMAADPCMState>(*m_playlists);
    } else {
        LogWarning(1, "Assertion failed (%s:%d): Could not initialize Auvo native "
                   "subdecoder\n",  "DecoderNativeCursor", 215);
        return;
    }
    if (!m_subDecoder)
        return;
    const TrackParams t = m_subDecoder->GetTrackParams();
    if (!m_older || !m_newer || !m_older->IsValid() || !m_newer->IsValid() || t.channels < 1 ||
        t.rate < 1)
        return;
    // Set only once the sub-decoder and both snapshots exist, so the channel test in Decode also
    // protects its use of the snapshots.
    m_trackParams = t;
    // Despite its name this is 500 times the bytes in a second of 16-bit sound. Stereo at 48000
    // gives 96000000, and divided by 500 an interval of 192000 bytes, one second. The product
    // needs 64 bits: 8 channels at 384000 would pass the 32-bit range.
    const long long bytesPerSecond = static_cast<long long>(t.channels) * t.rate * 1000;
    m_snapshotInterval = static_cast<std::int32_t>(static_cast<float>(bytesPerSecond) / 500.0f);
}

DecoderNativeCursor::~DecoderNativeCursor()
{
    // The snapshots and the sub-decoder were constructed with m_playlists, so it is deleted last.
    AuvoDelete(m_older);
    AuvoDelete(m_newer);
    AuvoDelete(m_subDecoder);
    AuvoDelete(m_playlists);
}

// Only queues the request; the change takes effect in a later Decode. Unknown names are dropped
// without a message.
void DecoderNativeCursor::SetInteractiveMusicState(const char* name)
{
    if (!m_native)
        return;
    MutexLock lock(m_queueMutex);
    const int state = m_native->FindState(name);
    if (state >= 0)
        m_pending.push_back(state);
}

// Takes the oldest request, or returns -1 when none waits. Three requests made together are
// therefore spread over three Decode calls, in order.
int DecoderNativeCursor::GetStateIndex()
{
    MutexLock lock(m_queueMutex);
    if (m_pending.empty())
        return -1;
    const int state = m_pending.front();
    m_pending.pop_front();
    return state;
}

int DecoderNativeCursor::Decode(void* buffer, int bytes)
{
    if (!m_subDecoder) {
        LogWarning(1, "Assertion failed (%s:%d): Not Auvo native subdecoder, cannot "
                   "decode\n\n",  "Decode", 283);
        return 0;
    }
    if (m_trackParams.channels < 1)
        return 0;
    // Takes a snapshot before the second call and whenever this call would pass the interval. The
    // buffers swap roles, so the previous newer snapshot becomes the older one and the oldest is
    // overwritten. With an interval of 192000 and calls of 65536 bytes, the second call snapshots,
    // and the fourth does again because 131072 + 65536 is too much.
    if (m_decodeCalls == 1 ||
        static_cast<long long>(m_bytesSinceNewer) + bytes > m_snapshotInterval) {
        NativeSubDecoderState* swap = m_older;
        m_older = m_newer;
        m_newer = swap;
        m_subDecoder->GetState(m_newer);
        // After the first snapshot both distances are equal, so Rewind picks the newer one and
        // does not touch the older buffer, which has not been filled yet.
        m_bytesSinceOlder = m_bytesSinceNewer;
        m_bytesSinceNewer = 0;
    }
    const int state = GetStateIndex();
    // Comes after the snapshot, which thus holds the sub-decoder as it was before the change.
    if (state >= 0) {
        m_subDecoder->SetState(state);
        m_bytesSinceChange = 0;
    } else if (m_decodeCalls == 0) {
        // Playback starts in state 0 unless a request was already waiting.
        m_subDecoder->SetState(0);
    }
    const int produced = m_subDecoder->Decode(buffer, bytes);
    // Output of the first call is not counted: the regular snapshots begin with the second call,
    // and the distances are measured from them.
    if (m_decodeCalls != 0) {
        m_bytesSinceOlder += produced;
        m_bytesSinceNewer += produced;
        m_bytesSinceChange += produced;
    }
    ++m_decodeCalls;
    return produced;
}

int DecoderNativeCursor::GetRewindLimit()
{
    // Rewind replays from a snapshot without repeating a state change, so the limit stops short of
    // one. With snapshots 4000 and 12000 bytes back, a change 2000 bytes back gives 0, one 8000
    // back gives 4000, and one 20000 back gives 12000.
    if (m_bytesSinceNewer > m_bytesSinceChange)
        return 0;
    return m_bytesSinceChange < m_bytesSinceOlder ? m_bytesSinceNewer : m_bytesSinceOlder;
}

void DecoderNativeCursor::Rewind(int bytes)
{
    if (!m_subDecoder || bytes < 0)
        return;
    // The target is reached forwards: the nearest snapshot that lies far enough back is restored,
    // then the remaining distance is run through EmulateDecode. With the newer snapshot 4000 bytes
    // back, a rewind of 1000 restores it and emulates 3000.
    if (bytes <= m_bytesSinceNewer) {
        m_subDecoder->SetState(m_newer);
        m_subDecoder->EmulateDecode(m_bytesSinceNewer - bytes);
    } else if (bytes > m_bytesSinceOlder) {
        // Nothing is moved in this case; GetRewindLimit tells beforehand how far a caller may go.
        LogWarning(4, "%s\n", "Trying to rewind native decoder before oldest snapshot");
    } else {
        m_subDecoder->SetState(m_older);
        m_subDecoder->EmulateDecode(m_bytesSinceOlder - bytes);
    }
}

bool DecoderNativeCursor::HasData()
{
    return m_subDecoder && m_subDecoder->HasData();
}

void DecoderNativeCursor::Reset()
{
    // Done directly rather than through Seek(0) as in the base class, because Seek does not move
    // this cursor.
    if (m_subDecoder)
        m_subDecoder->Reset();
    // Makes the next Decode choose a starting state again and the one after it take a fresh
    // snapshot, so the zeroed distances match.
    m_decodeCalls = 0;
    m_bytesSinceOlder = m_bytesSinceNewer = m_bytesSinceChange = 0;
    MutexLock lock(m_queueMutex);
    // Requests queued before the reset are forgotten, so playback restarts in state 0 unless a new
    // one arrives.
    m_pending.clear();
}

// Reports success for any frame without changing the position; going back to the start is left to
// Reset.
int DecoderNativeCursor::Seek(unsigned int)
{
    if (!m_subDecoder) {
        LogWarning(1, "Assertion failed (%s:%d): Not Auvo native subdecoder, cannot "
                   "Seek\n\n",  "Seek", 823);
        return -1;
    }
    return 0;
}

// The flag is ignored and m_loop keeps its value.
void DecoderNativeCursor::SetLoop(bool)
{
    if (!m_subDecoder)
        LogWarning(1, "Assertion failed (%s:%d): Not Auvo native subdecoder, cannot "
                   "SetLoop\n\n",  "SetLoop", 884);
}

DecoderInterface* DecoderNativeFactory(void*)
{
    DecoderNative* decoder = AuvoNew<DecoderNative>();
    if (decoder)
        decoder->Init();
    return decoder;
}

} // namespace auvo
