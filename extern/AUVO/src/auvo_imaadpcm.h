// IMA ADPCM as the WAVE format stores it (format tag 0x11): a block starts with one 4-byte
// header per channel (predictor s16 little-endian, step index u8, one reserved byte; the
// predictor is the block's first frame), then 4-byte groups per channel in channel order, each
// holding 8 samples of its channel, low nibble first. Shared by the WAVE decoder and the
// native music reader.
#pragma once

#include <cstdint>

namespace auvo {

struct AdpcmState
{
    std::int16_t predictor = -1;
    std::uint8_t stepIndex = 0;
};

// Decodes one nibble into state and returns the new sample.
std::int16_t ImaAdpcmDecodeNibble(AdpcmState& state, unsigned nibble);

// Decodes one block of bytes (possibly a short last block) of a stream of channels (1 to 8)
// into interleaved s16 frames at out, writing at most maxFrames frames. Returns the frames the
// block holds (1 + 8 per pass over the channels' groups), at most maxFrames; 0 when the bytes
// do not hold the channel headers. Step indexes read from the data are clamped to the table.
int ImaAdpcmDecodeBlock(const std::uint8_t* in, int bytes, int channels, AdpcmState* states,
                        std::int16_t* out, int maxFrames);

// Frames in a full block: (blockAlign - 4 * channels) * 2 / channels + 1.
inline int ImaAdpcmSamplesPerBlock(int blockAlign, int channels)
{
    return (blockAlign - 4 * channels) * 2 / channels + 1;
}

} // namespace auvo
