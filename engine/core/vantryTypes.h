// Fixed-width names the engine uses everywhere. Sizes that reach files, saves or the wire are
// these, never `long` (the tablet's long was 32 bits; ours is 64).
#pragma once

#include <cstdint>

namespace vantry {

typedef std::int8_t s8;
typedef std::uint8_t u8;
typedef std::int16_t s16;
typedef std::uint16_t u16;
typedef std::int32_t s32;
typedef std::uint32_t u32;
typedef std::int64_t s64;
typedef std::uint64_t u64;
typedef float f32;
typedef double f64;

static_assert(sizeof(f32) == 4 && sizeof(f64) == 8, "IEEE single and double floats");

} // namespace vantry
