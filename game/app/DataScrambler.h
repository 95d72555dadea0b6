// The game's data scrambler: DECODE_XOR32 and its inverse ENCODE_XOR32 hide the names and the
// scrambled entries of the ".ova" archives and the game-objects data patch. Each word (and the
// 1 to 3 bytes left after the words) is rotated and combined with mask bytes drawn from a
// private 32-bit generator that every call reseeds, so the result depends only on the bytes,
// the length and the seed. The seeds and generator constants are in BuiltInKeys.h.
//
// This only obscures data; it protects nothing. Main thread only: the generator state is one
// unguarded value shared by both functions.
#pragma once

// The scrambler's own generator, kept apart from the game's getRand family (its state is not
// the game's random seed).
namespace scrambler {

// Advances the generator and returns the upper 16 bits of the new state, reduced modulo
// `range` (unsigned) when `range` is not 0.
int getRand(int range);

// Sets the generator state (every DECODE_XOR32/ENCODE_XOR32 call does so with its seed).
void setSeed(unsigned int seed);

} // namespace scrambler

// Unscrambles `length` bytes of `source` into `target` with `seed`; the two may be the same
// buffer. Nothing is done when either is null.
void DECODE_XOR32(char* source, unsigned int length, char* target, unsigned int seed);

// The exact inverse of DECODE_XOR32 for the same seed and length.
void ENCODE_XOR32(char* source, unsigned int length, char* target, unsigned int seed);
