// The built-in constants that only obscure data on disk: the first-bytes mask of files named by
// a file-name map, and the rolling-key scrambler of the map files themselves. They hide data
// from casual eyes and protect nothing; never rely on them for integrity. The tool that masks
// files and writes map files uses these same values (FileMapScrambler.h).
#pragma once

#include "engine/core/vantryTypes.h"

namespace vantry {
namespace io {
namespace obscuring {

// Added (modulo 256) to the stored bytes at file positions 0 to 3 when a masked file is read.
static const u8 FirstBytesMask[4] = {0x5A, 0xC3, 0x17, 0x9E};

// The text every file-name map ends with, once unscrambled.
static const char FileMapMarker[] = "#VMAP#";
static const unsigned FileMapMarkerLength = 6;
static_assert(sizeof(FileMapMarker) == FileMapMarkerLength + 1, "six marker characters");

// Rolling key after each byte: (plain * FileMapKeyFactor + sum of the last three plain bytes
// + position + start key) modulo 256.
static const unsigned FileMapKeyFactor = 7;

} // namespace obscuring
} // namespace io
} // namespace vantry
