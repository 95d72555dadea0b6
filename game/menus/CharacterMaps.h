// The code points a font's glyphs stand for, one sorted table per script: the position of a code
// point in its table is its glyph index in the font file. The Latin table serves every language
// but Japanese (5), Korean (6) and Chinese (7). docs/font-character-tables.md says how the three
// Asian tables were chosen; fonts are written from these same tables (tools/fontfile).
#pragma once

#include <cstdint>

extern const uint32_t* const __CHARACTERS_MAP;
extern const uint32_t* const __JP_CHARACTERS_MAP;
extern const uint32_t* const __KR_CHARACTERS_MAP;
extern const uint32_t* const __CH_CHARACTERS_MAP;
extern const int g__CHARACTERS_MAP_SIZE;
extern const int g__JP_CHARACTERS_MAP_SIZE;
extern const int g__KR_CHARACTERS_MAP_SIZE;
extern const int g__CH_CHARACTERS_MAP_SIZE;

// The table of a language and its size.
const uint32_t* CharacterMapForLanguage(int language, int& size);
