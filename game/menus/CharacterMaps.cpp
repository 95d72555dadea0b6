/*
 * Builds the glyph tables at compile time from short lists of code point ranges. Expand writes
 * each list out into an array, and the index at which a code point lands is its glyph number.
 * CharacterMapForLanguage then picks an array and its length for a language number. CFont searches
 * the result with a binary search, so the ranges must stay in ascending order without overlap, and
 * inserting a code point shifts the glyph number of those after it.
 */
#include "game/menus/CharacterMaps.h"

#include <array>
#include <cstddef>

namespace {

// Both ends are included, so a single code point is written as a range whose two values are equal.
struct SRange
{
    uint32_t first;
    uint32_t last;
};

// Copies the ranges in list order and stops at N entries. If N were larger than the ranges need,
// the rest would stay zero and break the ascending order that the lookup relies on; if it were
// smaller, the last code points would be lost.
template <std::size_t N, std::size_t R>
constexpr std::array<uint32_t, N> Expand(const SRange (&ranges)[R])
{
    std::array<uint32_t, N> out{};
    std::size_t n = 0;
    for (std::size_t r = 0; r < R; ++r)
        for (uint32_t c = ranges[r].first; c <= ranges[r].last && n < N; ++c)
            out[n++] = c;
    return out;
}

template <std::size_t R>
constexpr std::size_t Count(const SRange (&ranges)[R])
{
    std::size_t n = 0;
    for (std::size_t r = 0; r < R; ++r)
        n += ranges[r].last - ranges[r].first + 1;
    return n;
}

// Basic Latin (81), shared by every table.
#define OV_BASIC_LATIN                                                                         \
    {0x20, 0x22}, {0x25, 0x25}, {0x27, 0x29}, {0x2B, 0x3B}, {0x3F, 0x5A}, {0x5C, 0x5C},        \
        {0x5F, 0x5F}, {0x61, 0x7A}, {0x7C, 0x7C}
// General punctuation (7) and the infinity sign, shared by every table.
#define OV_PUNCTUATION                                                                         \
    {0x2013, 0x2015}, {0x2019, 0x2019}, {0x201C, 0x201D}, {0x2026, 0x2026}, {0x221E, 0x221E}

// Glyph numbers follow from the running count: 0x20 to 0x22 take 0 to 2, 0x25 takes 3, 0x27 to
// 0x29 take 4 to 6, 0x2B to 0x3B take 7 to 23, and 0x3F starts at 24, so 'A' (0x41) is glyph 26.
constexpr SRange kLatin[] = {
    OV_BASIC_LATIN,
    {0xA0, 0xA1}, {0xA9, 0xA9}, {0xB0, 0xB0}, {0xB7, 0xB7}, {0xBA, 0xBA}, {0xBF, 0xC1},
    {0xC3, 0xC4}, {0xC7, 0xCA}, {0xCC, 0xCD}, {0xD3, 0xD6}, {0xDA, 0xDC}, {0xDF, 0xE4},
    {0xE7, 0xEE}, {0xF1, 0xF6}, {0xF9, 0xFC}, {0x107, 0x107},
    OV_PUNCTUATION};

constexpr SRange kJapanese[] = {
    OV_BASIC_LATIN,
    {0xA0, 0xA1}, {0xA9, 0xA9}, {0xB0, 0xB0}, {0xB7, 0xB7}, {0xBA, 0xBA}, {0xBF, 0xC1},
    {0xC3, 0xC4}, {0xC7, 0xCA}, {0xCC, 0xCD}, {0xD3, 0xD6}, {0xDA, 0xDC}, {0xDF, 0xE4},
    {0xE7, 0xEE}, {0xF1, 0xF6}, {0xF9, 0xFC},
    OV_PUNCTUATION,
    {0x3000, 0x3002}, {0x300C, 0x300D},  // ideographic space, comma, full stop, quotes
    {0x3041, 0x3087},                    // hiragana
    {0x30A1, 0x30EC},                    // katakana
    {0x4E00, 0x4E00 + 1128},             // ideographs
    {0xFF01, 0xFF0E}};                   // full-width punctuation

constexpr SRange kKorean[] = {
    OV_BASIC_LATIN,
    {0xA0, 0xA1}, {0xA9, 0xA9}, {0xB0, 0xB0}, {0xB7, 0xB7}, {0xBA, 0xBA}, {0xBF, 0xC0},
    {0xC9, 0xC9}, {0xE0, 0xE0}, {0xE9, 0xE9}, {0xF6, 0xF6}, {0xFC, 0xFC},
    OV_PUNCTUATION,
    {0x3000, 0x3003},
    {0x3041, 0x3087},
    {0x30A1, 0x30EC},
    {0xAC00, 0xAC00 + 690},              // hangul syllables
    {0xFF01, 0xFF01}, {0xFF08, 0xFF09}, {0xFF0C, 0xFF0C}, {0xFF0E, 0xFF0E}, {0xFF1A, 0xFF1B},
    {0xFF1F, 0xFF1F}};

constexpr SRange kChinese[] = {
    OV_BASIC_LATIN,
    {0xA0, 0xA1}, {0xA9, 0xA9}, {0xB0, 0xB0}, {0xB7, 0xB7}, {0xBF, 0xC1},
    {0xC3, 0xC4}, {0xC7, 0xCA}, {0xCC, 0xCD}, {0xD3, 0xD6}, {0xDA, 0xDC}, {0xDF, 0xE4},
    {0xE7, 0xEE}, {0xF1, 0xF6}, {0xF9, 0xFC},
    OV_PUNCTUATION,
    {0x3000, 0x3002}, {0x300C, 0x300D},
    {0x3041, 0x3087},
    {0x30A1, 0x30EC},
    {0x4E00, 0x4E00 + 1451},
    {0xAC00, 0xAC00 + 690},
    {0xFF01, 0xFF01}, {0xFF08, 0xFF09}, {0xFF0C, 0xFF0C}, {0xFF0E, 0xFF0E}, {0xFF1A, 0xFF1B},
    {0xFF1F, 0xFF1F}};

// Ties each range list to the length given to Expand below. After a change to a list, the count
// here, the Expand argument and the matching size constant must all change together.
static_assert(Count(kLatin) == 138, "the Latin table holds 138 code points");
static_assert(Count(kJapanese) == 1432, "the Japanese table holds 1432 code points");
static_assert(Count(kKorean) == 952, "the Korean table holds 952 code points");
static_assert(Count(kChinese) == 2439, "the Chinese table holds 2439 code points");

constexpr auto kLatinTable = Expand<138>(kLatin);
constexpr auto kJapaneseTable = Expand<1432>(kJapanese);
constexpr auto kKoreanTable = Expand<952>(kKorean);
constexpr auto kChineseTable = Expand<2439>(kChinese);

} // namespace

extern const uint32_t* const __CHARACTERS_MAP = kLatinTable.data();
extern const uint32_t* const __JP_CHARACTERS_MAP = kJapaneseTable.data();
extern const uint32_t* const __KR_CHARACTERS_MAP = kKoreanTable.data();
extern const uint32_t* const __CH_CHARACTERS_MAP = kChineseTable.data();
extern const int g__CHARACTERS_MAP_SIZE = 138;
extern const int g__JP_CHARACTERS_MAP_SIZE = 1432;
extern const int g__KR_CHARACTERS_MAP_SIZE = 952;
extern const int g__CH_CHARACTERS_MAP_SIZE = 2439;

// Numbers other than 5, 6 and 7, negative ones included, get the Latin table, so the result is not
// null and size is set on each path.
const uint32_t* CharacterMapForLanguage(int language, int& size)
{
    switch (language) {
    case 5:
        size = g__JP_CHARACTERS_MAP_SIZE;
        return kJapaneseTable.data();
    case 6:
        size = g__KR_CHARACTERS_MAP_SIZE;
        return kKoreanTable.data();
    case 7:
        size = g__CH_CHARACTERS_MAP_SIZE;
        return kChineseTable.data();
    default:
        size = g__CHARACTERS_MAP_SIZE;
        return kLatinTable.data();
    }
}
