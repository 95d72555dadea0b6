/*
 * Hands out uncompressed WAVE samples as one continuous sound even when they lie in several data
 * chunks. Decode fills a request through ReadFromChunk, which stays inside one chunk, and steps to
 * the next chunk when one runs out. m_framePosition counts frames over the whole sound while
 * m_bytePosition counts bytes in the current chunk, so a change to one usually needs the other
 * kept in line. Seek(0) is also how a loop starts again.
 */
#include "extern/AUVO/src/auvo_mswav_subdecoder_pcm.h"
#include "extern/AUVO/src/auvo_log.h"

#include <cstdio>

namespace auvo {

AuvoMSWavSubDecoderPCM::AuvoMSWavSubDecoderPCM(StreamCursorInterface* stream,
                                               const WaveChunk* header)
    : AuvoMSWavSubDecoder(stream, header)
{
    m_frameBytes = header->channels * (header->bitsPerSample / 8);
    unsigned long long total = 0;
    for (const DataNode* node = header->dataChunks; node; node = node->next)
        total += node->size;
    // The length covers the data chunks together: 600 and 400 bytes with 4-byte frames give 250
    // frames. A frame size of 0 gives 0 frames instead of a division by zero.
    const unsigned long long frames = m_frameBytes > 0 ? total / m_frameBytes : 0;
    m_trackParams.channels = header->channels;
    m_trackParams.rate = static_cast<std::int32_t>(header->sampleRate);
    m_trackParams.bits = header->bitsPerSample;
    m_trackParams.samples =
        static_cast<std::int32_t>(frames > 0x7FFFFFFF ? 0x7FFFFFFF : frames);
    GoToNextDataChunk();
}

int AuvoMSWavSubDecoderPCM::ReadFromChunk(std::uint8_t* out, int wanted)
{
    const std::uint32_t left = m_dataSize - m_bytePosition;
    if (static_cast<std::uint32_t>(wanted) <= left) {
        const int got = m_stream->Read(out, wanted);
        m_bytePosition += static_cast<std::uint32_t>(got);
        return got;
    }
    // The request reaches past the chunk, so it is cut to what is left. The chunk counts as used
    // up even when the stream returned less, which makes Decode move on instead of asking for the
    // missing bytes again.
    const int got = m_stream->Read(out, static_cast<int>(left));
    m_bytePosition = m_dataSize;
    return got;
}

int AuvoMSWavSubDecoderPCM::Decode(void* buffer, int bytes)
{
    if (!m_stream || !buffer || m_frameBytes < 1)
        return 0;
    // At the end the chunk walk would start over from the first chunk: only a loop does that.
    if (m_framePosition >= static_cast<std::uint32_t>(m_trackParams.samples) &&
        (!m_loop || Seek(0) != 0))
        return 0;
    if (m_bytePosition >= m_dataSize)
        GoToNextDataChunk();
    // Whole blocks only: with a block align of 4, a request for 1023 bytes becomes 1020.
    bytes -= bytes % m_header->blockAlign;
    if (bytes <= 0)
        return 0;

    std::uint8_t* out = static_cast<std::uint8_t*>(buffer);
    const std::uint32_t samples = static_cast<std::uint32_t>(m_trackParams.samples);
    int produced = 0;
    int producedSinceLoop = 0;
    while (produced < bytes) {
        const int got = m_node ? ReadFromChunk(out + produced, bytes - produced) : 0;
        produced += got;
        producedSinceLoop += got;
        m_framePosition += static_cast<std::uint32_t>(got / m_frameBytes);

        bool endOfSound = false;
        if (m_node && m_bytePosition < m_dataSize) {
            if (m_framePosition >= samples)
                endOfSound = true;
            else if (got == 0)
                break;
        } else if (m_framePosition < samples) {
            GoToNextDataChunk();
            if (m_node)
                continue;
            if (!m_loop) {
                // The chunks ended before the counted frames did; moving to the end makes HasData
                // report false.
                m_framePosition = samples;
                break;
            }
            endOfSound = true;
        } else {
            endOfSound = true;
        }
        if (endOfSound) {
            // Looping over data that yields nothing would never fill the request.
            if (!m_loop || producedSinceLoop == 0 || Seek(0) != 0)
                break;
            producedSinceLoop = 0;
        }
    }
    return produced;
}

int AuvoMSWavSubDecoderPCM::Seek(unsigned int frame)
{
    if (frame > static_cast<std::uint32_t>(m_trackParams.samples)) {
        LogWarning(4, "%s\n", "Decoder seek failed : position is outside stream");
        return -1;
    }
    m_framePosition = 0;
    m_node = nullptr;
    GoToNextDataChunk();
    if (frame == 0 || !m_node)
        return 0;
    const std::uint32_t blockAlign = m_header->blockAlign;
    std::uint32_t left = frame;
    while (m_node) {
        const std::uint32_t chunkFrames = m_node->size / blockAlign;
        // Whole chunks are taken off first: with chunks of 100 and 50 frames, frame 120 leaves 20
        // after the first and lands 20 frames into the second.
        if (chunkFrames > left) {
            m_stream->Seek(static_cast<int>(left * blockAlign), AUVO_SEEK_CUR);
            m_framePosition += left;
            m_bytePosition = left * blockAlign;
            return 0;
        }
        m_framePosition += chunkFrames;
        left -= chunkFrames;
        GoToNextDataChunk();
        if (left == 0)
            return 0;
    }
    return 0;
}

bool AuvoMSWavSubDecoderPCM::HasData()
{
    if (!m_stream)
        return false;
    const std::uint32_t samples = static_cast<std::uint32_t>(m_trackParams.samples);
    // A looping sound is rewound here, so this query can move the stream.
    if (m_loop && m_framePosition >= samples)
        Seek(0);
    return m_framePosition < samples;
}

} // namespace auvo
