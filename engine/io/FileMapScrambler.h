// The two obscuring transforms of disk files that a file-name map names: the rolling-key
// scrambler of the map files and the mask of a file's first four bytes. The file system
// unscrambles and unmasks; the masking tool and the tests scramble and mask with the same code,
// so both directions stay one rule.
#pragma once

#include "engine/core/vantryTypes.h"

#include <cstddef>

namespace vantry {
namespace io {

// In place: stored bytes become plain text (unscramble) or plain text becomes stored bytes
// (scramble), starting with the rolling key `key`.
void unscrambleFileMap(u8* bytes, std::size_t count, u8 key);
void scrambleFileMap(u8* bytes, std::size_t count, u8 key);

// The mask of the first four bytes, for `count` bytes that lie at file position `position`:
// unmask adds the mask byte of each position below 4, mask subtracts it.
void unmaskFirstBytes(u8* bytes, std::size_t count, long position);
void maskFirstBytes(u8* bytes, std::size_t count, long position);

} // namespace io
} // namespace vantry
