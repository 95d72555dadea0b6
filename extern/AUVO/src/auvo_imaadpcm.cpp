/*
 * Expands blocks of 4-bit ADPCM into interleaved 16-bit samples. The block decoder sets each
 * channel's state from its header, then passes the nibbles one by one to the nibble decoder, which
 * moves the predictor and the step index. As the headers reset the states, no block depends on the
 * one before it.
 */
#include "extern/AUVO/src/auvo_imaadpcm.h"

namespace auvo {

static const std::int16_t StepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Bit 3 is the sign, so both halves are equal. Magnitudes 0 to 3 shrink the step by one entry, 4
// to 7 grow it by 2 to 8.
static const int IndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

static const int MaxStepIndex = 88;

std::int16_t ImaAdpcmDecodeNibble(AdpcmState& state, unsigned nibble)
{
    const int step = StepTable[state.stepIndex > MaxStepIndex ? MaxStepIndex : state.stepIndex];
    // Each shift truncates on its own: step 7 with magnitude 7 gives 0 + 7 + 3 + 1 = 11, where a
    // single 15 * 7 / 8 would give 13. Merging them would change the sound.
    int diff = step >> 3;
    if (nibble & 4)
        diff += step;
    if (nibble & 2)
        diff += step >> 1;
    if (nibble & 1)
        diff += step >> 2;
    int predictor = state.predictor;
    if (nibble & 8) {
        // Computed as int and clamped before narrowing, so a loud peak flattens and does not wrap
        // to the other sign.
        predictor -= diff;
        if (predictor < -32768)
            predictor = -32768;
    } else {
        predictor += diff;
        if (predictor > 32767)
            predictor = 32767;
    }
    state.predictor = static_cast<std::int16_t>(predictor);
    int index = state.stepIndex + IndexTable[nibble & 15];
    if (index < 0)
        index = 0;
    if (index > MaxStepIndex)
        index = MaxStepIndex;
    state.stepIndex = static_cast<std::uint8_t>(index);
    return state.predictor;
}

int ImaAdpcmDecodeBlock(const std::uint8_t* in, int bytes, int channels, AdpcmState* states,
                        std::int16_t* out, int maxFrames)
{
    if (channels < 1 || bytes < 4 * channels || maxFrames < 1)
        return 0;
    for (int c = 0; c < channels; ++c) {
        const std::uint8_t* h = in + 4 * c;
        states[c].predictor = static_cast<std::int16_t>(h[0] | (h[1] << 8));
        // The index comes from the file: out-of-table values are held at the last step.
        states[c].stepIndex = h[2] > MaxStepIndex ? MaxStepIndex : h[2];
        out[c] = states[c].predictor;
    }
    // The headers already gave frame 0. Two channels in 24 bytes leave 16 bytes after the headers,
    // two passes, so 1 + 16 = 17 frames.
    int frames = 1;
    int position = 4 * channels;
    while (position < bytes) {
        // One pass: a 4-byte group (8 samples) per channel, in channel order.
        for (int c = 0; c < channels && position < bytes; ++c) {
            for (int k = 0; k < 8; ++k) {
                const int byteIndex = position + k / 2;
                if (byteIndex >= bytes)
                    break;
                const unsigned nibble = (k & 1) ? (in[byteIndex] >> 4) : (in[byteIndex] & 15);
                const std::int16_t sample = ImaAdpcmDecodeNibble(states[c], nibble);
                const int frame = frames + k;
                // Samples past maxFrames are decoded but not stored.
                if (frame < maxFrames)
                    out[frame * channels + c] = sample;
            }
            position += 4;
        }
        frames += 8;
    }
    return frames < maxFrames ? frames : maxFrames;
}

} // namespace auvo
