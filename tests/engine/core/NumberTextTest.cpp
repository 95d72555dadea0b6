#include "engine/core/fast_atof.h"
#include "engine/core/stringConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

using vantry::core::fast_atof_move;

struct SAtofCase
{
    const char* text;
    float value;
    int consumed; // characters read
    float tolerance;
};

static const SAtofCase AtofCases[] = {
    {"12", 12.f, 2, 0.f},
    {"3.25x", 3.25f, 4, 0.f},
    {"-.5", -0.5f, 3, 0.f},
    {"1.5e2", 150.f, 5, 0.f},
    {"1.5E2", 1.5f, 3, 0.f},        // only a lower-case exponent
    {"1e2", 100.f, 3, 0.f},         // an exponent may follow the integer part
    {"1e+07", 1e7f, 5, 0.f},        // as printf's %g writes round values
    {"3.40282e+38", 3.40282e38f, 11, 1e32f},
    {"-2.5e+1", -25.f, 7, 0.f},
    {"e5", 0.f, 0, 0.f},            // an exponent needs a number before it
    {".e5", 0.f, 1, 0.f},
    {"1.e2", 100.f, 4, 0.f},
    {"2.5e-1", 0.25f, 6, 1e-7f},
    {"2.5e+1", 25.f, 6, 0.f},       // the exponent's sign may be '+'
    {"2.5e+", 2.5f, 5, 0.f},        // a sign without digits: 10^0
    {"+1", 0.f, 0, 0.f},
    {" 1", 0.f, 0, 0.f},            // blanks are not skipped
    {"", 0.f, 0, 0.f},
    {"x", 0.f, 0, 0.f},
    {"4294967296", 0.f, 10, 0.f},   // the integer part wraps at 32 bits
    {"4294967295", 4294967296.f, 10, 0.f},
    {"0.1234567890", 0.1234568f, 12, 1e-7f},
    {"0.12345678901", 0.0375574f, 13, 1e-7f}, // the fraction wraps to 3755744309
    {"1.5e", 1.5f, 4, 0.f},         // no exponent digits: 10^0
    {"7.", 7.f, 2, 0.f},
    {"-0", 0.f, 2, 0.f},
    {"1e-4294967297", 0.f, 13, 0.f}, // exponent digits saturate, they do not wrap to -1
    {"5e-99999999999", 0.f, 14, 0.f},
    {"0e99", 0.f, 4, 0.f},           // zero stays zero (not zero times infinity)
    {"0.0e+4294967297", 0.f, 15, 0.f},
};

TEST(FastAtof, ValuesAndStopPositions)
{
    for (const SAtofCase& c : AtofCases) {
        float value = -99.f;
        const char* end = fast_atof_move(c.text, value);
        EXPECT_EQ(c.consumed, end - c.text) << '"' << c.text << '"';
        EXPECT_NEAR(c.value, value, c.tolerance) << '"' << c.text << '"';
    }
}

TEST(FastAtof, LoneMinusIsNegativeZero)
{
    float value = 1.f;
    const char* text = "-";
    EXPECT_EQ(text + 1, fast_atof_move(text, value));
    EXPECT_EQ(0.f, value);
    EXPECT_TRUE(std::signbit(value));
}

TEST(FastAtof, FractionLongerThanTheTableIsReadOverWithoutIndexingPastIt)
{
    // 20 fraction digits: all are consumed, only the first 15 count.
    const char* text = "0.12345678901234567890;";
    float value = 0.f;
    const char* end = fast_atof_move(text, value);
    EXPECT_EQ(';', *end);
    // The first 15 digits wrap to 123456789012345 mod 2^32 = 2249056121, times 1e-15.
    EXPECT_NEAR(2249056121.f * 1e-15f, value, 1e-12f);
}

TEST(FastAtof, TableScalesOneFractionDigitCountEach)
{
    EXPECT_EQ(0.f, vantry::core::fast_atof_table[0]);
    for (int n = 1; n < 16; ++n)
        EXPECT_FLOAT_EQ(std::pow(10.f, float(-n)), vantry::core::fast_atof_table[n]) << n;
}

TEST(TextConversion, NarrowingKeepsTheLowByteAndTheLength)
{
    const wchar_t wide[] = {L'a', wchar_t(0xE9), wchar_t(0x20AC), wchar_t(0x100), L'z', 0};
    vantry::core::stringc narrow = vantry::core::stringw2stringc(wide);
    ASSERT_EQ(5u, narrow.size());
    EXPECT_EQ('a', narrow[0]);
    EXPECT_EQ(char(0xE9), narrow[1]);
    EXPECT_EQ(char(0xAC), narrow[2]);
    EXPECT_EQ('\0', narrow[3]); // U+0100 leaves a zero inside the string
    EXPECT_EQ('z', narrow[4]);
}

TEST(TextConversion, WideningSignExtendsAndRoundTrips)
{
    std::string bytes;
    for (int b = 1; b < 256; ++b)
        bytes.push_back(char(b));
    vantry::core::stringw wide = vantry::core::stringc2stringw(bytes.c_str());
    ASSERT_EQ(255u, wide.size());
    EXPECT_EQ(wchar_t(0x7F), wide[0x7E]);
    EXPECT_EQ(wchar_t(0xFFFFFFE9), wide[0xE8]);
    EXPECT_EQ(wchar_t(0xFFFFFFFF), wide[0xFE]);
    vantry::core::stringc back = vantry::core::stringw2stringc(wide);
    EXPECT_EQ(0, std::memcmp(bytes.data(), back.data(), bytes.size()));
}

TEST(TextConversion, NullAndEmbeddedZeros)
{
    EXPECT_TRUE(vantry::core::stringw2stringc(static_cast<const wchar_t*>(nullptr)).empty());
    EXPECT_TRUE(vantry::core::stringc2stringw(static_cast<const char*>(nullptr)).empty());
    vantry::core::stringc withZero("a\0b", 3);
    EXPECT_EQ(3u, vantry::core::stringc2stringw(withZero).size());
}

} // namespace
