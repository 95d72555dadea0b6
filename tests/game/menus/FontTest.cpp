// Fonts: UTF-8 decoding, glyph lookup in the character tables, measuring, drawing with anchors,
// palette escapes and accent folding, width-limited drawing and word wrap, on a font whose
// glyph widths are fixed (MenusTestSupport.h), and a real face rasterised by the font writer.
#include "MenusTestSupport.h"

#include "game/menus/CharacterMaps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

using menutest::CMemoryResources;
using menutest::CRecordingOutput;
using menutest::GlyphOfDraw;

// Holds two test fonts in one sprite manager, with m_font as the big one. What a test draws ends
// up in m_out.Draws, which keeps growing until the test clears it, so a test that draws more than
// once clears it before looking at the next result.
class FontTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The override is static and shared by every font in the process. TearDown puts it back to
        // -1, and gtest runs TearDown even when an ASSERT here fails, so no language carries over
        // into later tests.
        CFont::SetLanguageOverride(0);
        // The 3 gives this font three images, bsprite0.tga to bsprite2.tga, which the palette test
        // switches between.
        ASSERT_EQ(menutest::LoadTestFont(m_manager, m_resources, "menu_font_big.bsprite", 3), 1);
        ASSERT_EQ(menutest::LoadTestFont(m_manager, m_resources, "menu_font_sm.bsprite"), 1);
        m_font = m_manager.GetFont("menu_font_big.bsprite");
        ASSERT_NE(m_font, nullptr);
    }
    void TearDown() override { CFont::SetLanguageOverride(-1); }

    // One glyph index per recorded draw, in drawing order. In these tests 26 is A and 27 is B,
    // their positions in the character table.
    std::vector<int> Glyphs() const
    {
        std::vector<int> g;
        for (const menutest::SDraw& d : m_out.Draws)
            g.push_back(GlyphOfDraw(d));
        return g;
    }
    std::vector<int> Xs() const
    {
        std::vector<int> x;
        for (const menutest::SDraw& d : m_out.Draws)
            x.push_back(d.Destination.UpperLeftCorner.X);
        return x;
    }

    // Declared before m_manager, which takes its address: members are built in this order and
    // destroyed in reverse, so the manager never outlives its resources.
    CMemoryResources m_resources;
    CSpriteManager m_manager{&m_resources};
    CRecordingOutput m_out;
    // Looked up from m_manager in SetUp and not deleted here.
    CFont* m_font = nullptr;
};

// A character's position in its table is its glyph index, so these positions are fixed points that
// the other tests count from. The tables leave out some code points: '0' is 16 past the space in
// ASCII but sits at index 12.
TEST(FontTables, SizesOrderAndKnownGlyphs)
{
    struct STable
    {
        int language;
        int size;
    };
    for (STable t : {STable{0, 138}, STable{5, 1432}, STable{6, 952}, STable{7, 2439}}) {
        int size = 0;
        const uint32_t* table = CharacterMapForLanguage(t.language, size);
        ASSERT_EQ(size, t.size);
        // Strictly ascending order also rules out duplicates. The ASSERT stops at the first bad
        // pair instead of reporting the rest of the table.
        for (int i = 1; i < size; ++i)
            ASSERT_LT(table[i - 1], table[i]) << "language " << t.language << " at " << i;
        EXPECT_EQ(table[0], 0x20u);
        EXPECT_EQ(table[80], uint32_t('|')) << "the 81 Basic Latin code points come first";
        EXPECT_EQ(table[12], uint32_t('0'));
        EXPECT_EQ(table[26], uint32_t('A'));
        EXPECT_EQ(table[54], uint32_t('a'));
    }
    EXPECT_EQ(__CHARACTERS_MAP[137], 0x221Eu);
    EXPECT_EQ(g__CH_CHARACTERS_MAP_SIZE, 2439);
}

// A sequence cut short by the end of the text gives U+FFFD and consumes only the bytes that are
// there: "\xE2\x80" advances by 2, not 3. Were the terminator swallowed as a continuation byte, a
// loop waiting for code 0 would run on past the text.
TEST(FontDecoding, NextCharNeverPassesTheTerminator)
{
    struct SCase
    {
        const char* text;
        int code;
        int advance;
    };
    const SCase cases[] = {
        {"A", 'A', 1},
        {"\xC3\x89", 0xC9, 2},
        {"\xE2\x80\xA6", 0x2026, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xC3", 0xFFFD, 1},
        {"\xE2\x80", 0xFFFD, 2},
        {"\xFF", 0xFFFD, 1},
        {"\x80", 0xFFFD, 1},
        {"", 0, 1},
    };
    for (const SCase& c : cases) {
        int pos = 0;
        EXPECT_EQ(CFont::NextChar(c.text, &pos), c.code) << c.text;
        EXPECT_EQ(pos, c.advance) << c.text;
        // Only the empty text may advance beyond its length, by one, because there the terminator
        // itself is the character read.
        EXPECT_LE(pos, int(std::strlen(c.text)) + (c.text[0] == 0 ? 1 : 0));
    }
    EXPECT_TRUE(CFont::IsCharacterSupported('@'));
    EXPECT_FALSE(CFont::IsCharacterSupported('!'));
    EXPECT_FALSE(CFont::IsCharacterSupported(0x100));
}

TEST_F(FontTest, MeasuresLinesWithAndWithoutTheTerminator)
{
    struct SCase
    {
        const char* text;
        int start, end;
        int lines, width;
        std::vector<int> widths;
    };
    // Advances: A 8, B 7, | 3, space 5; a line ended by a break or the terminator loses the
    // base spacing (1).
    const SCase cases[] = {
        {"A|B", 0, 0x10000, 1, 17, {17}},
        {"AB", 0, 2, 1, 15, {15}},
        {"AB", 0, 0x10000, 1, 14, {14}},
        {"AB\n", 0, 0x10000, 2, 14, {14, 0}},
        {"AB\nA", 0, 0x10000, 2, 14, {14, 7}},
        {"AB\nA", 0, 4, 1, 14, {14}},
        {"\x01\x02" "A", 0, 0x10000, 1, 7, {7}},
        {"A\x01", 0, 0x10000, 1, 8, {8}},
        {"", 0, 0x10000, 1, 0, {0}},
        {"AB", 1, 0x10000, 1, 6, {6}},
        {"AB", 9, 0x10000, 1, 0, {0}}, // a start past the text stops at its terminator
    };
    // The end limit matters as much as the text. "AB" up to 2 stops before the terminator and
    // keeps the spacing, 8 + 7 = 15, while reading the terminator gives 14. "AB\nA" up to 4 leaves
    // its second line open, and that line is not counted. In "A\x01" the escape has no operand,
    // and the line keeps its full 8.
    for (const SCase& c : cases) {
        // Preset to -1 so that an entry the call fails to write shows up. The call is not told the
        // array's length, so the texts here must stay within four lines.
        int widths[4] = {-1, -1, -1, -1};
        int w = -1, h = -1;
        EXPECT_EQ(m_font->GetStringSize(c.text, &w, &h, c.start, c.end, widths), c.lines)
            << c.text;
        EXPECT_EQ(w, c.width) << c.text;
        EXPECT_EQ(h, c.lines * 10) << c.text;
        for (size_t i = 0; i < c.widths.size(); ++i)
            EXPECT_EQ(widths[i], c.widths[i]) << c.text << " line " << i;
    }
    m_font->m_lineSpacing = 4;
    int h = 0;
    m_font->GetStringSize("A\nB", nullptr, &h, nullptr);
    // Spacing goes between lines but not after the last: 2 * (10 + 4) - 4 = 24.
    EXPECT_EQ(h, 2 * 14 - 4);
}

TEST_F(FontTest, DrawsSkippingBreakHintsAndReturnsThePen)
{
    EXPECT_EQ(m_font->DrawString(nullptr, 0, 0, 0), -1);
    // The '|' adds 3 when measured but nothing when drawn, so B lands at 100 + 8 = 108. The
    // returned pen packs y into the high 16 bits and x into the low 16, here 108 + 7 = 115 with
    // the last spacing kept.
    const int pen = m_font->DrawString("A|B", 100, 50, 0);
    EXPECT_EQ(Glyphs(), (std::vector<int>{26, 27}));
    EXPECT_EQ(Xs(), (std::vector<int>{100, 108}));
    EXPECT_EQ(pen, (50 << 16) | 115);
    m_out.Draws.clear();
    // A start left of zero must not spill its sign into the y half: -3 + 8 = 5.
    EXPECT_EQ(m_font->DrawString("A", -3, 2, 0), int((2u << 16) | uint32_t(5 & 0xFFFF)));
    // A start past the text draws nothing and reads nothing beyond it.
    m_out.Draws.clear();
    const std::string text("AB");
    EXPECT_EQ(m_font->DrawString(text.c_str(), 7, 3, 0, 255, 40, 0x10000, nullptr), (3 << 16) | 7);
    EXPECT_TRUE(m_out.Draws.empty());
}

TEST_F(FontTest, AnchorsEachLine)
{
    struct SCase
    {
        int anchor;
        std::vector<int> xs;
        int firstY;
    };
    // Line widths 14 and 7, height 20.
    const SCase cases[] = {
        {0x00, {100, 108, 100}, 50},
        {0x02, {86, 94, 93}, 50},
        {0x01, {93, 101, 97}, 50},
        {0x03, {79, 87, 90}, 50},
        {0x20, {100, 108, 100}, 30},
        {0x10, {100, 108, 100}, 40},
        {0x30, {100, 108, 100}, 20},
    };
    // Each line is shifted by its own width, the block by its full height. Right (0x02) gives 100
    // - 14 = 86 and 100 - 7 = 93; centre (0x01) gives 93 and, with 7 / 2 cut to 3, 97. The bits
    // add up: 0x03 starts at 100 - 14 - 7 = 79, and 0x30 at 50 - 20 - 10 = 20.
    for (const SCase& c : cases) {
        m_out.Draws.clear();
        m_font->DrawString("AB\nA", 100, 50, c.anchor);
        EXPECT_EQ(Xs(), c.xs) << "anchor " << c.anchor;
        // Fatal, because the next checks index the third draw.
        ASSERT_EQ(m_out.Draws.size(), 3u);
        EXPECT_EQ(m_out.Draws[0].Destination.UpperLeftCorner.Y, c.firstY) << c.anchor;
        EXPECT_EQ(m_out.Draws[2].Destination.UpperLeftCorner.Y, c.firstY + 10) << c.anchor;
    }
}

TEST_F(FontTest, PaletteEscapesSelectImagesAndRestore)
{
    // A sprite's palette starts locked: escapes change nothing.
    m_font->DrawString("\x01\x02" "A", 0, 0, 0);
    EXPECT_EQ(m_out.Draws.at(0).Texture, m_resources.Textures["menu_font_big.bsprite0.tga"].get());
    m_out.Draws.clear();
    m_font->SetPaletteLock(false);
    // An escape is \x01 followed by a palette byte. The literals are split because A and B are hex
    // digits and would otherwise be read as part of the \x escape before them.
    m_font->DrawString("\x01\x02" "A\x01\x01" "B\x01\xFF" "A", 0, 0, 0, 255, 0, 0x10000, "B");
    ASSERT_EQ(m_out.Draws.size(), 4u);
    const auto* image0 = m_resources.Textures["menu_font_big.bsprite0.tga"].get();
    const auto* image1 = m_resources.Textures["menu_font_big.bsprite1.tga"].get();
    const auto* image2 = m_resources.Textures["menu_font_big.bsprite2.tga"].get();
    EXPECT_EQ(m_out.Draws[0].Texture, image2);
    EXPECT_EQ(m_out.Draws[1].Texture, image1);
    EXPECT_EQ(m_out.Draws[2].Texture, image0) << "0xFF restores the palette before the text";
    EXPECT_EQ(m_out.Draws[3].Texture, image0);
    EXPECT_EQ(GlyphOfDraw(m_out.Draws[3]), 27) << "the trailing character";
    EXPECT_EQ(m_font->GetPalette(), 0);
    // -1 means no palette is waiting to be restored.
    EXPECT_EQ(m_font->m_savedPalette, -1);
    m_out.Draws.clear();
    m_font->DrawString("\x01\x02" "A", 0, 0, 0);
    EXPECT_EQ(m_font->GetPalette(), 0) << "a palette left set is restored at the end";
    m_font->DrawString("A\x01", 0, 0, 0);
    m_font->DrawString("\x01\xFF" "A", 0, 0, 0);
    EXPECT_EQ(m_font->GetPalette(), 0) << "a restore without an escape before it changes nothing";
}

TEST_F(FontTest, FrenchFoldsAccentsExceptSmallLettersOfTheSmallFont)
{
    CFont::SetLanguageOverride(1);
    // Glyph indices: A is at 26 and a at 54, and E and e come four letters later.
    const int E = 26 + 4, e = 54 + 4;
    m_font->DrawString("\xC3\x89\xC3\xA9\xC3\x82", 0, 0, 0);
    EXPECT_EQ(m_font->GetCharacterFModule(0xC2), 0) << "kept, and not in the Latin table";
    // The last 0 is the space's glyph, used for a character the table lacks.
    EXPECT_EQ(Glyphs(), (std::vector<int>{E, e, 0}));
    m_out.Draws.clear();
    CFont* small = m_manager.GetFont("menu_font_sm.bsprite");
    small->DrawString("\xC3\x89\xC3\xA9", 0, 0, 0);
    EXPECT_EQ(Glyphs(), (std::vector<int>{E, small->GetCharacterFModule(0xE9)}));
    CFont::SetLanguageOverride(0);
    m_out.Draws.clear();
    m_font->DrawString("\xC3\x89", 0, 0, 0);
    EXPECT_EQ(Glyphs(), (std::vector<int>{m_font->GetCharacterFModule(0xC9)}));
}

TEST_F(FontTest, LimitedWidthCutsWithAnEllipsis)
{
    // Units: A 8, "." 6 (ellipsis 18).
    const int dot = m_font->GetCharacterFModule('.');
    m_font->DrawStringLimitWidth("AAAAA", 0, 0, 0, 40, 255, 0, 0x10000, nullptr);
    EXPECT_EQ(Glyphs(), (std::vector<int>{26, 26, 26, 26, 26}));
    m_out.Draws.clear();
    m_font->DrawStringLimitWidth("AAAAA", 0, 0, 0, 30, 255, 0, 0x10000, nullptr);
    // The dots take 18 of the 30, leaving 12: one A (8) fits, but two would need 16 + 18 = 34.
    EXPECT_EQ(Glyphs(), (std::vector<int>{26, dot, dot, dot}));
    m_out.Draws.clear();
    m_font->DrawStringLimitWidth("AB\nAAAAAAAAAA", 0, 0, 0, 30, 255, 0, 0x10000, nullptr);
    EXPECT_EQ(Glyphs(), (std::vector<int>{26, 27})) << "the first line only";
    EXPECT_EQ(m_font->DrawStringLimitWidth(nullptr, 0, 0, 0, 30, 255, 0, 10, nullptr), -1);
}

TEST_F(FontTest, SplitsWordsWithoutSeparatingPunctuation)
{
    struct SCase
    {
        const char* text;
        int maxWidth;
        const char* expected;
    };
    const SCase cases[] = {
        {"AA AA ?", 30, "AA\nAA ?"},
        {"AA AA !", 100, "AA AA !"},
        {"AAAAAAAA", 10, "AAAAAAAA"},
        {"AA AAAAAAAA AA", 20, "AA\nAAAAAAAA\nAA"},
        {"AA|AA", 20, "AA\nAA"},
        {"AA\nAA AA", 30, "AA\nAA\nAA"},
        {"AA   ", 30, "AA"},
        {"", 30, ""},
    };
    // "AA AA" needs 16 + 5 + 16 = 37, so at 30 the space between the words becomes the break. A
    // word wider than the limit is not cut but gets a line of its own, a '|' turns into a break
    // where one is needed, and trailing spaces are dropped.
    for (const SCase& c : cases) {
        char out[64];
        // Filled with a non-zero byte so that a leftover zero cannot pass for a terminator that
        // SplitText failed to write.
        std::memset(out, 'x', sizeof(out));
        m_font->SplitText(c.text, out, int(sizeof(out)), c.maxWidth, ' ');
        EXPECT_STREQ(out, c.expected) << c.text;
    }
    // Room for three characters and the terminator.
    char small[4];
    m_font->SplitText("AAAAAAA", small, 4, 100, ' ');
    EXPECT_STREQ(small, "AAA") << "cut at the capacity";
}

TEST_F(FontTest, KoreanWrapsCharacterByCharacter)
{
    CFont::SetLanguageOverride(6);
    // Hangul syllables lie past the test font's glyphs: each advances by the spacing (1).
    const char* text = "\xEA\xB0\x80\xEA\xB0\x81\xEA\xB0\x82\xEA\xB0\x83";
    char out[64];
    m_font->SplitText(text, out, int(sizeof(out)), 2, ' ');
    // Two syllables of width 1 fill the limit of 2, so the break falls between characters with no
    // space to replace.
    EXPECT_STREQ(out, "\xEA\xB0\x80\xEA\xB0\x81\n\xEA\xB0\x82\xEA\xB0\x83");
    // The table is sorted, so the index is the number of entries below U+AC00, 253 in all; the
    // leading 81 are the Basic Latin ones.
    EXPECT_EQ(m_font->GetCharacterFModule(0xAC00), 81 + 13 + 7 + 1 + 4 + 71 + 76);
}

TEST_F(FontTest, MoreThanTheLineTableStillDraws)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "A\n";
    int widths[CFont::MAX_LINES];
    // 300 breaks make 301 lines, the last one empty. Counting goes on after the width table is
    // full, but nothing may be written past its MAX_LINES entries.
    EXPECT_EQ(m_font->GetStringSize(text.c_str(), nullptr, nullptr, widths), 301);
    m_font->DrawString(text.c_str(), 500, 0, CFont::ANCHOR_RIGHT);
    ASSERT_EQ(m_out.Draws.size(), 300u);
    // This line's width is in the table, so it is right-aligned: 500 - 7 = 493.
    EXPECT_EQ(m_out.Draws[0].Destination.UpperLeftCorner.X, 493);
    EXPECT_EQ(m_out.Draws[299].Destination.UpperLeftCorner.X, 500) << "past the table: unanchored";
}

// Takes a face through the whole chain: rasterise it for the Latin table, write it as sprite
// bytes, load those through the sprite manager and measure with the resulting CFont.
TEST(FontWriter, RasterisedFaceLoadsAndMeasures)
{
    std::vector<uint8_t> ttf;
    ASSERT_TRUE(fontfile::ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", ttf))
        << "fonts-dejavu-core is installed by the set-up";
    fontfile::Options options;
    fontfile::Font font;
    std::string error;
    ASSERT_TRUE(fontfile::Rasterise(ttf, __CHARACTERS_MAP, g__CHARACTERS_MAP_SIZE, options, font,
                                    error));
    EXPECT_EQ(font.MissingGlyphs, 0);
    std::string garbageError;
    fontfile::Font garbage;
    // Bytes that are not a font must be refused by the return value.
    EXPECT_FALSE(fontfile::Rasterise(std::vector<uint8_t>(64, 7), __CHARACTERS_MAP, 3, options,
                                     garbage, garbageError));
    CMemoryResources r;
    CSpriteManager manager(&r);
    r.Files["f.bsprite"] = fontfile::SpriteBytes(font);
    r.AddTexture("f.tga", font.Width, font.Height);
    ASSERT_EQ(manager.LoadSprite("f.bsprite", "f.tga", true), 1);
    // Null unless the manager built a CFont for this sprite, so the check below also covers the
    // kind of object loaded.
    CFont* f = dynamic_cast<CFont*>(manager.GetSprite("f.bsprite"));
    ASSERT_NE(f, nullptr);
    // There is no fixture here to undo the override. The ASSERTs all come before this line and
    // only EXPECTs follow, so the reset at the end is reached even when a check fails.
    CFont::SetLanguageOverride(0);
    int wi = 0, wl = 0, wW = 0;
    f->GetStringSize("i", &wi, nullptr, nullptr);
    f->GetStringSize("l", &wl, nullptr, nullptr);
    f->GetStringSize("W", &wW, nullptr, nullptr);
    EXPECT_GT(wW, 2 * wi) << "a proportional face";
    EXPECT_EQ(f->GetLineHeight(), font.Sprite.modules[0].height);
    EXPECT_GE(f->GetLineHeight(), 16);
    const std::vector<uint8_t> tga = fontfile::TgaBytes(font);
    // An 18-byte TGA header, then four bytes per pixel.
    EXPECT_EQ(tga.size(), size_t(18 + 4 * font.Width * font.Height));
    CFont::SetLanguageOverride(-1);
}

} // namespace
