// Attribute helpers shared by the animators that save lists: indexed names ("Point" or
// "Texture" followed by one character whose code is the 1-based index) and the editor flag
// that asks for one extra empty entry.
#pragma once

#include "engine/core/vantryTypes.h"
#include "engine/io/SAttributeReadWriteOptions.h"

#include <string>

namespace vantry {
namespace scene {

// stem followed by the character of code index; the one-byte index repeats after 255.
inline std::string indexedAttributeName(const char* stem, u32 index)
{
    std::string name(stem);
    name.push_back(char(u8(index)));
    return name;
}

// Editors get one empty entry to fill in.
inline bool writesEditorEntries(const io::SAttributeReadWriteOptions* options)
{
    return options && (options->Flags & 2u);
}

} // namespace scene
} // namespace vantry
