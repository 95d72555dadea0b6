// platform::Rand and platform::SRand: the program's stand-in for the C library's rand() and
// srand(). Engine, sound engine and game code call these instead, so that every build draws the
// same sequence: the classic 15-bit linear congruential generator (next = next * 1103515245 +
// 12345, result (next / 65536) % 32768), seeded with 1 until SRand is called.
// Safe to call from any thread: the sound engine's threads draw from it beside the main thread.
#pragma once

#include <cstdint>

namespace platform {

// The largest value Rand returns.
constexpr int RAND_MAX_VALUE = 32767;

// Returns the next value of the shared sequence, in [0, 32767].
int Rand();

// Restarts the shared sequence from the given seed.
void SRand(unsigned int seed);

} // namespace platform
