/*
 * Obscures and restores bytes in place by addition modulo 256: the map transform chains each byte
 * to the plain bytes before it, so a buffer has to be passed whole from its start, while the mask
 * depends on file position alone.
 */
#include "engine/io/FileMapScrambler.h"

#include "engine/io/ObscuringKeys.h"

namespace vantry {
namespace io {

namespace {

// The rolling key depends only on the plain text, so both directions share this walk.
template <bool Scramble>
void rollKey(u8* bytes, std::size_t count, u8 key)
{
    u8 ring[3] = {0, 0, 0};
    u8 rolling = key;
    for (std::size_t i = 0; i < count; ++i) {
        u8 plain;
        if (Scramble) {
            plain = bytes[i];
            bytes[i] = u8(plain + rolling);
        } else {
            plain = u8(bytes[i] - rolling);
            bytes[i] = plain;
        }
        // Overwrites the oldest of three slots, so the sum covers the last three plain bytes; the
        // zeros at the start stand in for missing ones.
        ring[i % 3] = plain;
        const unsigned sum = unsigned(ring[0]) + ring[1] + ring[2];
        rolling = u8(plain * obscuring::FileMapKeyFactor + sum + unsigned(i) + key);
    }
}

template <int Sign>
void applyMask(u8* bytes, std::size_t count, long position)
{
    // With position 2 and count 10, only bytes[0] and bytes[1] change, using mask entries 2 and 3;
    // a negative position changes nothing.
    for (std::size_t i = 0; i < count && position >= 0 && position + long(i) < 4; ++i)
        bytes[i] = u8(bytes[i] + Sign * int(obscuring::FirstBytesMask[position + long(i)]));
}

} // namespace

void unscrambleFileMap(u8* bytes, std::size_t count, u8 key)
{
    rollKey<false>(bytes, count, key);
}

void scrambleFileMap(u8* bytes, std::size_t count, u8 key)
{
    rollKey<true>(bytes, count, key);
}

void unmaskFirstBytes(u8* bytes, std::size_t count, long position)
{
    applyMask<1>(bytes, count, position);
}

void maskFirstBytes(u8* bytes, std::size_t count, long position)
{
    applyMask<-1>(bytes, count, position);
}

} // namespace io
} // namespace vantry
