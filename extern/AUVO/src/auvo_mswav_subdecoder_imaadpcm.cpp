/*
 * Decodes the IMA ADPCM data of a wave file into interleaved 16-bit samples, one compressed block
 * at a time. Decode hands out frames from the decoded block and calls DecodeBlock for the next one
 * when that block is used up; Seek picks the block that holds a frame and decodes it from its
 * start. They share the stream position, m_bytesConsumed, m_framePosition (in the sound) and
 * m_readPosition (in the block), which must move together. Looping is a Seek(0), made by Decode at
 * the end of the sound or by HasData.
 */
#include "extern/AUVO/src/auvo_mswav_subdecoder_imaadpcm.h"
#include "extern/AUVO/src/auvo_log.h"

#include <cstdio>
#include <cstring>

#include "extern/AUVO/src/auvo_new.h"

namespace auvo {

AuvoMSWavSubDecoderIMAADPCM::AuvoMSWavSubDecoderIMAADPCM(StreamCursorInterface* stream,
                                                         const WaveChunk* header)
    : AuvoMSWavSubDecoder(stream, header)
{
    GoToNextDataChunk();
    // Taken after the move to the data chunk, because Seek reckons its block offsets from here.
    m_dataStart = m_stream ? m_stream->Tell() : 0;
    const int blockAlign = header->blockAlign;
    const int channels = header->channels;
    // A compressed byte holds two 4-bit samples, which become four bytes of output, so four times
    // the block size is enough.
    m_decoded = static_cast<std::int16_t*>(AuvoAlloc(static_cast<unsigned int>(blockAlign) * 4));
    m_compressed = static_cast<std::uint8_t*>(AuvoAlloc(static_cast<unsigned int>(blockAlign)));
    if (!m_decoded || !m_compressed)
        return;
    if (channels == 0)
        return;
    if ((blockAlign - 4 * channels) * 2 % channels != 0)
        LogWarning(3, "Block size of adpcm is not compatible with %d channels, may "
                   "cause seek issues\n",  channels);
    m_samplesPerBlock = ImaAdpcmSamplesPerBlock(blockAlign, channels);
    // Frames that fit in m_decoded: 1024-byte stereo blocks give 4096 / 4 = 1024.
    m_capacityFrames = blockAlign * 4 / (2 * channels);
    if (channels > 8)
        return;
    m_trackParams.channels = channels;
    m_trackParams.rate = static_cast<std::int32_t>(header->sampleRate);
    m_trackParams.bits = 16;
    // The track's count is signed, so a larger header value is capped.
    m_trackParams.samples = static_cast<std::int32_t>(
        header->factSampleCount > 0x7FFFFFFF ? 0x7FFFFFFF : header->factSampleCount);
}

AuvoMSWavSubDecoderIMAADPCM::~AuvoMSWavSubDecoderIMAADPCM()
{
    AuvoFree(m_decoded);
    AuvoFree(m_compressed);
}

int AuvoMSWavSubDecoderIMAADPCM::DecodeBlock(std::uint32_t firstFrame)
{
    if (!m_decoded || !m_compressed || m_trackParams.channels < 1)
        return 0;
    // Stays at 0 instead of wrapping once the data is used up; the last block may be shorter than
    // blockAlign.
    const std::uint32_t left = m_dataSize > m_bytesConsumed ? m_dataSize - m_bytesConsumed : 0;
    const int want = left < m_header->blockAlign ? static_cast<int>(left) : m_header->blockAlign;
    if (want <= 0)
        return 0;
    const int got = m_stream->Read(m_compressed, want);
    m_bytesConsumed += static_cast<std::uint32_t>(got);
    int frames = ImaAdpcmDecodeBlock(m_compressed, got, m_trackParams.channels, m_states,
                                     m_decoded, m_capacityFrames);
    // Cuts what the last block holds beyond the sound's length: with 2500 samples and a block
    // starting at frame 2034, at most 466 frames are kept.
    const std::uint32_t samples = static_cast<std::uint32_t>(m_trackParams.samples);
    const std::uint32_t framesLeft = samples > firstFrame ? samples - firstFrame : 0;
    if (static_cast<std::uint32_t>(frames) > framesLeft)
        frames = static_cast<int>(framesLeft);
    return frames;
}

bool AuvoMSWavSubDecoderIMAADPCM::AtEnd() const
{
    return m_framePosition >= static_cast<std::uint32_t>(m_trackParams.samples) ||
           (m_bytesConsumed >= m_dataSize && m_readPosition >= m_framesInBuffer);
}

int AuvoMSWavSubDecoderIMAADPCM::Decode(void* buffer, int bytes)
{
    const int channels = m_trackParams.channels;
    if (!m_stream || !buffer || channels < 1 || bytes < 1)
        return 0;
    // Whole frames only: 10 bytes of stereo give 2 frames, and 8 is returned.
    const int wanted = bytes / (channels * 2);
    if (wanted == 0)
        return 0;
    std::int16_t* out = static_cast<std::int16_t*>(buffer);
    const std::uint32_t samples = static_cast<std::uint32_t>(m_trackParams.samples);
    int copied = 0;
    // Frames given since the last rewind; a pass that gives none ends the loop, which would
    // otherwise spin forever.
    int copiedSinceLoop = 0;
    while (copied < wanted) {
        if (m_readPosition >= m_framesInBuffer) {
            m_framesInBuffer = DecodeBlock(m_framePosition);
            m_readPosition = 0;
        }
        int n = wanted - copied;
        if (n > m_framesInBuffer - m_readPosition)
            n = m_framesInBuffer - m_readPosition;
        if (n > 0) {
            std::memcpy(out + copied * channels, m_decoded + m_readPosition * channels,
                        static_cast<std::size_t>(n) * channels * 2);
            copied += n;
            copiedSinceLoop += n;
            m_readPosition += n;
            m_framePosition += static_cast<std::uint32_t>(n);
        }
        bool endOfSound = m_framePosition >= samples;
        // The data ran out before the header's sample count was reached; this counts as the end,
        // so a looping sound still rewinds.
        if (!endOfSound && m_bytesConsumed >= m_dataSize && m_readPosition >= m_framesInBuffer) {
            LogWarning(4, "Reached end of file but still waiting for samples, missing : "
                       "%d\n",  static_cast<int>(samples - m_framePosition));
            endOfSound = true;
        }
        if (!endOfSound && n <= 0)
            endOfSound = true;  // a block that yields nothing: the stream cannot deliver
        if (endOfSound) {
            if (!m_loop || copiedSinceLoop == 0 || Seek(0) != 0)
                break;
            copiedSinceLoop = 0;
        }
    }
    return copied * channels * 2;
}

int AuvoMSWavSubDecoderIMAADPCM::Seek(unsigned int frame)
{
    const std::uint32_t samples = static_cast<std::uint32_t>(m_trackParams.samples);
    if (frame > samples) {
        LogWarning(4, "%s\n", "Decoder seek failed : position is outside stream");
        return -1;
    }
    // The position just past the last frame is refused too, but without a warning.
    if (frame == samples || m_samplesPerBlock < 1 || !m_stream)
        return -1;
    // With 1017 frames per block, frame 2500 lies in block 2, which starts at frame 2034, so
    // reading resumes 466 frames into it.
    const std::uint32_t block = frame / static_cast<std::uint32_t>(m_samplesPerBlock);
    const std::uint32_t blockStart = block * static_cast<std::uint32_t>(m_samplesPerBlock);
    // Set before DecodeBlock, which works out the bytes left from it and adds what it reads.
    m_bytesConsumed = block * m_header->blockAlign;
    m_stream->Seek(m_dataStart + static_cast<int>(m_bytesConsumed), AUVO_SEEK_SET);
    m_readPosition = static_cast<int>(frame - blockStart);
    m_framePosition = frame;
    m_framesInBuffer = DecodeBlock(blockStart);
    return 0;
}

bool AuvoMSWavSubDecoderIMAADPCM::HasData()
{
    if (!m_stream)
        return false;
    // A looping sound at its end is rewound here, so this query can move the stream and replace
    // the decoded block.
    if (m_loop && AtEnd())
        Seek(0);
    return m_framePosition < static_cast<std::uint32_t>(m_trackParams.samples) &&
           (m_bytesConsumed < m_dataSize || m_readPosition < m_framesInBuffer);
}

} // namespace auvo
