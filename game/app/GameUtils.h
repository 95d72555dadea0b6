// Game utilities used all over the game: its pseudo-random generator, the tolerant position
// comparison of path following, and the rotation that turns one direction into another. The
// walks over model node trees and the debug drawing come with the scene graph. Main thread.
#pragma once

#include "engine/core/CMatrix4.h"
#include "engine/core/vector3d.h"

#include <cstdint>

// The generator's state: seed = seed * 1664525 + 1013904223 (mod 2^32), value seed >> 16.
// Set at start to the real time in milliseconds.
extern std::uint32_t g_nRandomSeed;

int getRand();
// low to high inclusive, from the second of two steps; low when high <= low (one step less
// would change nothing the callers rely on; no division by zero).
int getRand(int low, int high);
// low to high inclusive, one step.
float getRand(float low, float high);
// low up to but not including high; 0 without a step when high - low < 1.
int random(int low, int high);
// 0 to n - 1; 0 without a step when n < 1.
int random(int n);

// X and Y within 0.1 of each other, Z within the tolerance.
bool EqualsVector3d(const vantry::core::vector3d<float>& a, const vantry::core::vector3d<float>& b,
                    float tolerance);

// The rotation that turns the unit vector `from` into the unit vector `to` (nine rotation
// entries; the others keep their values, except for the identity case, which sets all).
void GetRotationFromVectorToVector(const vantry::core::vector3d<float>& from,
                                   const vantry::core::vector3d<float>& to,
                                   vantry::core::CMatrix4<float>& out);
