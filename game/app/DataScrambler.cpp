/*
 * Scrambles and unscrambles a buffer with one shared routine, run, which seeds the generator and
 * then handles four bytes at a time, followed by a tail of one to three bytes. Both directions
 * must draw the same random numbers in the same order, because rotations and masks are not stored
 * but replayed from the seed. Adding, dropping or reordering a getRand call changes the result for
 * existing data.
 */
#include "game/app/DataScrambler.h"

#include "game/app/BuiltInKeys.h"

#include <cstdint>

namespace {

std::uint32_t g_scramblerState = 0;

std::uint32_t rotateLeft(std::uint32_t v, unsigned r, unsigned bits)
{
    // Shifting a 32-bit value by 32 is undefined, so the full mask is a case of its own. For 8
    // bits, 0x81 rotated by 1 gives 0x03.
    const std::uint32_t all = bits == 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u);
    r %= bits;
    if (r == 0)
        return v & all;
    return ((v << r) | (v >> (bits - r))) & all;
}

std::uint32_t rotateRight(std::uint32_t v, unsigned r, unsigned bits)
{
    // A right rotation is the complementary left one: 3 of 8 bits becomes 5 to the left. The outer
    // modulo turns a full turn back into 0.
    return rotateLeft(v, (bits - r % bits) % bits, bits);
}

std::uint32_t loadLE(const char* p, unsigned n)
{
    std::uint32_t v = 0;
    for (unsigned i = 0; i < n; ++i)
        v |= std::uint32_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

void storeLE(char* p, unsigned n, std::uint32_t v)
{
    for (unsigned i = 0; i < n; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}

// One value of `bytes` bytes: the draws of its rotation and mask, then the operation in the
// direction asked. `direction` was drawn before (for the tail it is the extra draw after the
// words).
std::uint32_t scrambleValue(std::uint32_t v, unsigned bytes, int direction, bool decode)
{
    const unsigned bits = 8 * bytes;
    // The rotation is drawn before the mask bytes, and the first mask byte drawn ends up highest.
    const unsigned r = unsigned(scrambler::getRand(int(bits)));
    std::uint32_t mask = 0;
    for (unsigned i = 0; i < bytes; ++i)
        mask = (mask << 8) | unsigned(scrambler::getRand(256));
    const bool right = direction == 1;
    // Decoding undoes the encoding steps in reverse order: it rotates back and then removes the
    // mask, whereas encoding applies the mask and then rotates the other way.
    if (decode) {
        v = right ? rotateRight(v, r, bits) : rotateLeft(v, r, bits);
        return v ^ mask;
    }
    v ^= mask;
    return right ? rotateLeft(v, r, bits) : rotateRight(v, r, bits);
}

void run(char* source, unsigned int length, char* target, unsigned int seed, bool decode)
{
    if (!source || !target)
        return;
    scrambler::setSeed(seed);
    unsigned int offset = 0;
    // The subtraction cannot wrap, since offset advances only while four bytes remain. A length of
    // 10 gives words at 0 and 4 and a tail of 2.
    for (; length - offset >= 4; offset += 4) {
        const int direction = scrambler::getRand(2);
        // The whole word is read before anything is written, which lets source and target be the
        // same buffer.
        const std::uint32_t w = loadLE(source + offset, 4);
        storeLE(target + offset, 4, scrambleValue(w, 4, direction, decode));
    }
    // The direction of the tail is drawn even when no bytes are left.
    const int direction = scrambler::getRand(2);
    const unsigned tail = length - offset;
    if (tail == 0)
        return;
    const std::uint32_t v = loadLE(source + offset, tail);
    storeLE(target + offset, tail, scrambleValue(v, tail, direction, decode));
}

} // namespace

namespace scrambler {

int getRand(int range)
{
    // The unsigned arithmetic wraps modulo 2^32, which the sequence relies on.
    g_scramblerState =
        g_scramblerState * BuiltInKeys::ScramblerMultiplier + BuiltInKeys::ScramblerIncrement;
    const unsigned out = g_scramblerState >> 16;
    if (range == 0)
        return int(out);
    return int(out % unsigned(range));
}

void setSeed(unsigned int seed)
{
    g_scramblerState = seed;
}

} // namespace scrambler

void DECODE_XOR32(char* source, unsigned int length, char* target, unsigned int seed)
{
    run(source, length, target, seed, true);
}

void ENCODE_XOR32(char* source, unsigned int length, char* target, unsigned int seed)
{
    run(source, length, target, seed, false);
}
