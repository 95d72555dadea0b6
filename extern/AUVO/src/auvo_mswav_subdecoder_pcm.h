// AuvoMSWavSubDecoderPCM: uncompressed WAVE data, read chunk after chunk as one sound.
#pragma once

#include "extern/AUVO/src/auvo_decoder_mswav.h"

namespace auvo {

class AuvoMSWavSubDecoderPCM : public AuvoMSWavSubDecoder
{
public:
    // The header must hold a playable format (channels, bits and block align above 0).
    AuvoMSWavSubDecoderPCM(StreamCursorInterface* stream, const WaveChunk* header);

    int Decode(void* buffer, int bytes) override;
    int Seek(unsigned int frame) override;
    bool HasData() override;
    void SetLoop(bool loop) override { m_loop = loop ? 1 : 0; }

private:
    // Reads into out up to the end of the request or of the current chunk.
    int ReadFromChunk(std::uint8_t* out, int wanted);

    std::uint32_t m_framePosition = 0;
    std::uint8_t m_loop = 0;
    int m_frameBytes = 0;
};

} // namespace auvo
