// AuvoMSWavSubDecoderIMAADPCM: IMA ADPCM WAVE data (format tag 0x11), decoded block by block.
// Reads only the first data chunk; the length comes from the "fact" chunk.
#pragma once

#include "extern/AUVO/src/auvo_decoder_mswav.h"
#include "extern/AUVO/src/auvo_imaadpcm.h"

namespace auvo {

class AuvoMSWavSubDecoderIMAADPCM : public AuvoMSWavSubDecoder
{
public:
    // The header must hold 1 to 8 channels and a block align of at least 4 bytes per channel.
    AuvoMSWavSubDecoderIMAADPCM(StreamCursorInterface* stream, const WaveChunk* header);
    ~AuvoMSWavSubDecoderIMAADPCM() override;

    int Decode(void* buffer, int bytes) override;
    int Seek(unsigned int frame) override;
    bool HasData() override;
    void SetLoop(bool loop) override { m_loop = loop ? 1 : 0; }

    int GetSamplesPerBlock() const { return m_samplesPerBlock; }

private:
    // Decodes the next block into the decoded-block buffer; firstFrame is the frame of the
    // sound the block starts at. Returns the frames it holds, at most the sound's frames from
    // firstFrame on (counted from the block's start, not from a seek target inside it: a seek
    // into the last block still finds the frames after its target).
    int DecodeBlock(std::uint32_t firstFrame);
    bool AtEnd() const;

    std::uint8_t m_loop = 0;
    AdpcmState m_states[8];
    std::int16_t* m_decoded = nullptr;  // block align x 4 bytes
    int m_samplesPerBlock = 0;
    std::uint32_t m_bytesConsumed = 0;
    int m_dataStart = 0;
    int m_framesInBuffer = 0;
    int m_readPosition = 0;
    std::uint32_t m_framePosition = 0;
    std::uint8_t* m_compressed = nullptr;  // block align bytes
    int m_capacityFrames = 0;
};

} // namespace auvo
