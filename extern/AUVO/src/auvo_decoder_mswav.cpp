/*
 * Reads the chunk list of a RIFF/WAVE file and hands the PCM or IMA ADPCM data in it to a matching
 * sub-decoder. The first cursor made for a decoder triggers the parse; later cursors reuse the
 * header kept in the decoder, so the decoder must outlive its cursors. A cursor picks its
 * sub-decoder while it is constructed and then forwards decoding, seeking and looping to it.
 * Sub-decoders step along the list of data chunks through GoToNextDataChunk, each keeping its own
 * place in the list.
 */
#include "extern/AUVO/src/auvo_decoder_mswav.h"
#include "extern/AUVO/src/auvo_log.h"

#include <cstdio>
#include <cstring>

#include "extern/AUVO/src/auvo_factories.h"
#include "extern/AUVO/src/auvo_mswav_subdecoder_imaadpcm.h"
#include "extern/AUVO/src/auvo_mswav_subdecoder_pcm.h"
#include "extern/AUVO/src/auvo_new.h"

namespace auvo {

// Assembled byte by byte, so the result depends neither on the byte order of the host nor on the
// alignment of p.
static std::uint32_t LittleU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

static std::uint16_t LittleU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Size of the stream behind a cursor (both cursor kinds put origin 2 on the last byte);
// -1 when it cannot be told.
static long long MeasureStream(StreamCursorInterface* stream)
{
    if (stream->Seek(0, AUVO_SEEK_END) != 0)
        return -1;
    // Tell now names the last byte, not the end: 999 means a stream of 1000 bytes.
    const int last = stream->Tell();
    return last < 0 ? -1 : static_cast<long long>(last) + 1;
}

// Skips bytes of a chunk; false when they pass the end of the stream (a truncated file).
static bool SkipBytes(StreamCursorInterface* stream, long long bytes, long long streamSize)
{
    if (bytes <= 0)
        return true;
    const long long position = stream->Tell();
    // Landing exactly on the end is allowed, so a last chunk that fills the file still counts as
    // skipped. The 0x7FFFFFFF limit keeps the position within the int that Seek and Tell work
    // with; it is the only upper limit when the stream size is unknown (-1).
    if (position < 0 || (streamSize >= 0 && position + bytes > streamSize) ||
        position + bytes > 0x7FFFFFFF)
        return false;
    return stream->Seek(static_cast<int>(bytes), AUVO_SEEK_CUR) == 0;
}

DecoderMSWav::~DecoderMSWav()
{
    FreeDataChunks();
    m_needsParse = 1;
}

void DecoderMSWav::FreeDataChunks()
{
    DataNode* node = m_header.dataChunks;
    while (node) {
        // Fetched before the delete, because the link lives in the node.
        DataNode* next = node->next;
        AuvoDelete(node);
        node = next;
    }
    m_header.dataChunks = nullptr;
}

bool DecoderMSWav::PrepareHeader(StreamCursorInterface* stream)
{
    if (!m_needsParse)
        return true;
    // The flag stays set after a failure, so the next cursor tries the parse again.
    if (!ParseFile(stream))
        return false;
    m_needsParse = 0;
    return true;
}

bool DecoderMSWav::ParseFile(StreamCursorInterface* stream)
{
    if (!stream)
        return false;
    // A failed parse may be retried by the next cursor: start from a clean header.
    FreeDataChunks();
    // Must follow FreeDataChunks: this overwrites the only pointer to the old nodes.
    m_header = WaveChunk();

    const int remembered = stream->Tell();
    const long long streamSize = MeasureStream(stream);
    stream->Seek(0, AUVO_SEEK_SET);

    bool ok = true;
    bool riffSeen = false;
    DataNode* last = nullptr;
    std::uint8_t h[8];
    for (;;) {
        if (stream->EndOfStream())
            break;
        if (stream->Tell() & 1)
            stream->Seek(1, AUVO_SEEK_CUR);  // chunks are padded to even sizes
        if (stream->Read(h, 8) < 8)
            break;
        if (std::memcmp(h, "RIFF", 4) == 0) {
            std::memcpy(m_header.riffTag, h, 4);
            m_header.riffSize = LittleU32(h + 4);
            riffSeen = true;
            // The other chunks lie inside the RIFF chunk, so it is entered rather than skipped by
            // its size. The header of the first inner chunk replaces the RIFF one in h and is
            // handled in this same pass.
            std::uint8_t form[4] = {0, 0, 0, 0};
            stream->Read(form, 4);
            std::memcpy(m_header.formType, form, 4);
            if (stream->EndOfStream() || stream->Read(h, 8) < 8)
                break;
        }
        const std::uint32_t size = LittleU32(h + 4);
        bool skipped = true;
        // "fmt " and "fact" are read for their own size only and skipped to their end, so a
        // short or long one never takes bytes of the next chunk.
        if (std::memcmp(h, "fmt ", 4) == 0) {
            std::memcpy(m_header.fmtTag, h, 4);
            m_header.fmtSize = size;
            // Zeroed first, so fields that a short chunk lacks read as 0. A PCM format of 14
            // bytes, for example, gets 0 bits per sample and is refused later by IsPlayablePCM.
            std::uint8_t f[16] = {0};
            const int want = size < 16 ? static_cast<int>(size) : 16;
            const int got = stream->Read(f, want);
            m_header.formatTag = LittleU16(f);
            m_header.channels = LittleU16(f + 2);
            m_header.sampleRate = LittleU32(f + 4);
            m_header.avgBytesPerSec = LittleU32(f + 8);
            m_header.blockAlign = LittleU16(f + 12);
            m_header.bitsPerSample = LittleU16(f + 14);
            skipped = SkipBytes(stream, static_cast<long long>(size) - got, streamSize);
        } else if (std::memcmp(h, "fact", 4) == 0) {
            std::memcpy(m_header.factTag, h, 4);
            m_header.factSize = size;
            std::uint8_t f[4] = {0, 0, 0, 0};
            const int got = stream->Read(f, size < 4 ? static_cast<int>(size) : 4);
            m_header.factSampleCount = LittleU32(f);
            skipped = SkipBytes(stream, static_cast<long long>(size) - got, streamSize);
        } else if (std::memcmp(h, "data", 4) == 0) {
            std::memcpy(m_header.dataTag, h, 4);
            const long long start = stream->Tell();
            // With a stream of 1000 bytes, data starting at 44 and a declared size of 2000, 956
            // bytes are kept.
            long long held = size;
            // A truncated file: the chunk holds only what the stream still has.
            if (streamSize >= 0 && start >= 0 && start + held > streamSize)
                held = streamSize - start;
            if (held < 0)
                held = 0;
            m_header.dataSize = static_cast<std::uint32_t>(held);
            DataNode* node = AuvoNew<DataNode>();
            if (!node) {
                // Within this loop only a failed allocation fails the parse. A file with missing
                // or foreign chunks still returns true and is turned down by the cursor's
                // constructor.
                ok = false;
                break;
            }
            node->position = static_cast<std::uint32_t>(start - 8);
            node->size = static_cast<std::uint32_t>(held);
            // Appended at the tail, so the list keeps the file order in which GoToNextDataChunk
            // walks it.
            if (last)
                last->next = node;
            else
                m_header.dataChunks = node;
            last = node;
            skipped = SkipBytes(stream, held, streamSize);
        } else {
            skipped = SkipBytes(stream, size, streamSize);
        }
        // A file that does not open with RIFF is given up after its first chunk, as is one whose
        // chunk runs past the end; what was gathered so far stays in the header.
        if (!skipped || !riffSeen)
            break;
    }
    stream->Seek(remembered < 0 ? 0 : remembered, AUVO_SEEK_SET);
    return ok;
}

DecoderCursorInterface* DecoderMSWav::CreateNewCursor(StreamCursorInterface* stream)
{
    return AuvoNewInitialized<DecoderMSWavCursor>(this, stream);
}

void DecoderMSWav::DestroyCursor(DecoderCursorInterface* cursor)
{
    AuvoShutdownAndDelete(cursor);
}

// Format fields come from the file; these would divide by zero or size buffers wrongly.
static bool IsPlayablePCM(const WaveChunk& h)
{
    // The upper limit keeps the rate positive once it is held in a signed 32-bit field such as
    // TrackParams::rate.
    return h.channels >= 1 && h.bitsPerSample >= 8 && h.bitsPerSample % 8 == 0 &&
           h.blockAlign >= 1 && h.sampleRate >= 1 && h.sampleRate <= 0x7FFFFFFF;
}

static bool IsPlayableIMA(const WaveChunk& h)
{
    // An IMA ADPCM block opens with a 4-byte header for each channel, so a stereo block needs at
    // least 8 bytes.
    return h.channels >= 1 && h.channels <= 8 && h.blockAlign >= 4 * h.channels &&
           h.sampleRate >= 1 && h.sampleRate <= 0x7FFFFFFF;
}

// An early return leaves the track parameters all zero, the sign that the cursor cannot play. The
// object itself stays usable: its methods test m_subDecoder before they forward a call.
DecoderMSWavCursor::DecoderMSWavCursor(DecoderMSWav* decoder, StreamCursorInterface* stream)
    : DecoderCursorInterface(decoder, stream)
{
    if (!decoder || !decoder->PrepareHeader(stream))
        return;
    m_header = &decoder->GetHeader();
    const WaveChunk& h = *m_header;
    const bool wave = std::memcmp(h.riffTag, "RIFF", 4) == 0 &&
                      std::memcmp(h.formType, "WAVE", 4) == 0;
    if (wave && h.formatTag == WAVE_FORMAT_PCM && IsPlayablePCM(h))
        m_subDecoder = AuvoNew<AuvoMSWavSubDecoderPCM>(stream, m_header);
    else if (wave && h.formatTag == WAVE_FORMAT_IMA_ADPCM && IsPlayableIMA(h))
        m_subDecoder = AuvoNew<AuvoMSWavSubDecoderIMAADPCM>(stream, m_header);
    if (!m_subDecoder) {
        LogWarning(1, "Assertion failed (%s:%d): Could not initialize MSWav subdecoder\n", "DecoderMSWavCursor", 70);
        return;
    }
    m_trackParams = m_subDecoder->GetTrackParams();
}

DecoderMSWavCursor::~DecoderMSWavCursor()
{
    AuvoDelete(m_subDecoder);
    m_subDecoder = nullptr;
}

int DecoderMSWavCursor::Decode(void* buffer, int bytes)
{
    if (!m_subDecoder) {
        LogWarning(1, "Assertion failed (%s:%d): Not MSWav subdecoder, cannot decode\n\n", "Decode", 91);
        return 0;
    }
    return m_subDecoder->Decode(buffer, bytes);
}

bool DecoderMSWavCursor::HasData()
{
    return m_subDecoder && m_subDecoder->HasData();
}

int DecoderMSWavCursor::Seek(unsigned int frame)
{
    if (!m_subDecoder) {
        LogWarning(1, "Assertion failed (%s:%d): Not MSWav subdecoder, cannot Seek\n\n", "Seek", 102);
        return -1;
    }
    return m_subDecoder->Seek(frame);
}

void DecoderMSWavCursor::SetLoop(bool loop)
{
    if (!m_subDecoder) {
        LogWarning(1, "Assertion failed (%s:%d): Not MSWav subdecoder, cannot SetLoop\n\n", "SetLoop", 112);
        return;
    }
    m_loop = loop ? 1 : 0;
    m_subDecoder->SetLoop(loop);
}

// A null m_node stands both for "not started" and for "past the last chunk". Running off the end
// sets m_dataSize to 0, and the call after that starts again at the first chunk: with two chunks,
// four calls give first, second, none, first.
void AuvoMSWavSubDecoder::GoToNextDataChunk()
{
    if (!m_header || !m_stream)
        return;
    if (m_node) {
        m_node = m_node->next;
        if (!m_node) {
            m_dataSize = 0;
            return;
        }
    } else {
        m_node = m_header->dataChunks;
        if (!m_node) {
            m_dataSize = 0;
            return;
        }
    }
    // The node stores where the chunk header begins; 8 more bytes lead to the sound data.
    m_stream->Seek(static_cast<int>(m_node->position + 8), AUVO_SEEK_SET);
    m_dataSize = m_node->size;
    m_bytePosition = 0;
}

DecoderInterface* DecoderMSWavFactory(void*)
{
    DecoderMSWav* decoder = AuvoNew<DecoderMSWav>();
    if (decoder)
        decoder->Init();
    return decoder;
}

} // namespace auvo
