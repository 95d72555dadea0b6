// Text helpers of the GUI: case-insensitive comparison of wide text (A-Z and the Latin-1
// letters fold to lower case), and the names of per-entry attributes.
#pragma once

#include "engine/core/SAllocator.h"
#include "engine/core/vantryTypes.h"

namespace vantry {
namespace core {

// The length difference when the lengths differ, else the number of positions whose
// characters differ after folding: 0 means equal.
s32 wcsicmp(const wchar_t* a, const wchar_t* b);

} // namespace core

namespace gui {

// Bytes widened as Latin-1 (each byte unsigned), the way GUI text from narrow sources
// (the clipboard) becomes wide text.
core::stringw latin1ToWide(const char* text);

} // namespace gui

namespace io {
class IAttributes;
} // namespace io

namespace gui {

// The attribute name of entry i of a list: the word followed by the single byte i for
// entries 1 to 255 and by nothing for entry 0 (the stored form), or, for entries from 256
// and where zeroIsDistinct asks it for entry 0, the word, "#" and the decimal index, so that
// no two entries share a name.
core::stringc indexedName(const char* word, u32 i, bool zeroIsDistinct = false);
// The name to read entry i under: the distinct form when the set has it, else the old form
// (one byte), so that files written before still read.
core::stringc indexedNameToRead(io::IAttributes* in, const char* word, u32 i,
                                bool zeroIsDistinct = false);
// A count of entries read from a file, bounded by the attributes that could describe them.
u32 boundedCount(io::IAttributes* in, s32 count);

} // namespace gui
} // namespace vantry
