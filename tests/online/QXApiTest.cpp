// The online client's text layer: field extraction, small text helpers, the request text code,
// the debug printer and the masking of secrets in what it prints.
#include "online/QXApi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Catch appends to this text, so output that arrives in several calls still adds up. It lives as
// long as the program, so a test clears it before it installs the sink.
std::string g_printed;
void Catch(const char* text) { g_printed += text; }

struct SFieldCase { const char* text; int n; int start; const char* field; };
// The start is the offset of the field's first character: in "f|15|i|7|" field 3 is the "7" at
// offset 7. An absent field and an empty one give the same result, -1 and an empty text.
const SFieldCase FieldCases[] = {
    {"f|15|i|7|", 1, 2, "15"},
    {"f|15|i|7|", 0, 0, "f"},
    {"f|15|i|7|", 3, 7, "7"},
    {"f|15|i|7|", 5, -1, ""},    // absent
    {"a||c", 1, -1, ""},         // empty between two separators
    {"a||c", 2, 3, "c"},
    {"", 0, -1, ""},
    {"|x", 1, 1, "x"},
};

TEST(QXApiFields, ExtractsFieldNumberNAndItsStart)
{
    for (const SFieldCase& c : FieldCases) {
        // Filled beforehand, so the rows that expect an empty field prove that the parser clears
        // the buffer.
        char out[16] = "junk";
        EXPECT_EQ(c.start, QX_API_PARSE_DATA(c.text, out, sizeof(out), c.n, '|')) << c.text << " " << c.n;
        EXPECT_STREQ(c.field, out) << c.text << " " << c.n;
        std::string whole;
        EXPECT_EQ(c.start, QX_API_PARSE_DATA_NEW(c.text, whole, c.n, '|'));
        EXPECT_EQ(c.field, whole);
    }
}

TEST(QXApiFields, CutsAFieldToTheCallersBuffer)
{
    // Room for three characters and the terminator, so nine digits come back as "123"; the start
    // offset is not affected by the cut.
    char out[4];
    EXPECT_EQ(2, QX_API_PARSE_DATA("f|123456789|", out, sizeof(out), 1, '|'));
    EXPECT_STREQ("123", out);
}

TEST(QXApiTexts, SmallHelpers)
{
    char text[] = "  two words ";
    EXPECT_STREQ("two words ", QX_API_STRTRIM(text));

    const char* name = "eth:0";
    // Occurrences count from 1. The first helper points at the separator, the second just past it;
    // occurrence 0 of the second is the start of the text.
    EXPECT_EQ(name + 3, QX_API_STRCHR(name, ':', 1));
    EXPECT_EQ(name + 4, QX_API_STRCHRFIND(name, ':', 1));
    EXPECT_EQ(name, QX_API_STRCHRFIND(name, ':', 0));
    EXPECT_EQ(nullptr, QX_API_STRCHR(name, ':', 2));
    EXPECT_EQ(nullptr, QX_API_STRCHRFIND(name, ':', -1));

    char digits[34];
    EXPECT_STREQ("-FF", QX_API_ITOA(-255, digits, 16));
    EXPECT_STREQ("0", QX_API_ITOA(0, digits, 10));
    EXPECT_STREQ("-2147483648", QX_API_ITOA(INT32_MIN, digits, 10));

    EXPECT_EQ(0, QX_API_STRCASECMP("Content-Length", "content-LENGTH"));
    // By plain byte value 'a' (97) would follow 'B' (66), so the negative result shows that the
    // order ignores case as well.
    EXPECT_LT(QX_API_STRCASECMP("a", "B"), 0);

    char ip[16];
    EXPECT_STREQ("10.0.0.2", QX_API_IP_INT2STR(QX_API_IP_STR2INT("10.0.0.2"), ip));
    EXPECT_EQ(0x0100007Fu, QX_API_IP_STR2INT("127.0.0.1"));
}

TEST(QXApiTextCode, LengthsAndRoundTrips)
{
    struct SCase { std::string bytes; size_t symbols; };
    // A non-empty text of n bytes gives n * 8 / 6 symbols, rounded down, plus one: 4 bytes are 32
    // bits, so 5 + 1 = 6.
    const SCase cases[] = {{"", 0}, {"a", 2}, {"ab", 3}, {"abc", 5}, {"abcd", 6}, {"abcdef", 9},
                           {std::string("\0\xff\x80", 3), 5}};
    for (const SCase& c : cases) {
        const std::string code =
            SSEncDec_ByteArray2Blob(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(c.symbols, code.size()) << c.bytes;
        std::vector<uint8_t> back;
        EXPECT_EQ(int(c.bytes.size()), SSEncDec_Blob2ByteArray(back, code.c_str()));
        EXPECT_EQ(c.bytes, std::string(back.begin(), back.end()));
        for (char s : code)
            EXPECT_TRUE(isalnum(static_cast<unsigned char>(s)) || s == '-' || s == '_') << code;
    }
}

TEST(QXApiTextCode, BitsGoLeastSignificantFirst)
{
    // 'f' is 0x66 = 01100110: the first group is its bits 0-5 (100110 = 38, 'm'), the second its
    // bits 6-7 (01 = 1, 'B').
    EXPECT_EQ("mB", SSEncDec_String2Blob("f"));
    // Three bytes give four groups and the appended symbol of value 0.
    EXPECT_EQ("AAAAA", SSEncDec_ByteArray2Blob(reinterpret_cast<const uint8_t*>("\0\0\0"), 3));
    EXPECT_EQ("f|1|", SSEncDec_Blob2String(SSEncDec_String2Blob("f|1|").c_str()));
}

TEST(QXApiDebug, PrintsIntsAndTextsAndDropsOtherPercents)
{
    g_printed.clear();
    QX_DEBUG_SetSinkForTests(Catch);
    // The dropped %x takes no argument, leaving -7 for %d, and the null text prints as nothing.
    QX_DEBUG_OUT("%x %d [%s][%s]", int32_t(-7), "t", static_cast<const char*>(nullptr));
    QX_DEBUG_SetSinkForTests(nullptr);
    EXPECT_EQ("x -7 [t][]", g_printed);
}

TEST(QXApiDebug, MasksSecretValuesOfARequest)
{
    EXPECT_EQ("f|50|i|7|u|12|p|***|np|***|vp|***|", QX_MaskSecrets("f|50|i|7|u|12|p|old|np|new|vp|new|"));
    // The empty value after "u" still takes its place, so the first "p" is read as a key and the
    // second as its value.
    EXPECT_EQ("f|15|i|7|u||p|***|t|***", QX_MaskSecrets("f|15|i|7|u||p|p|t|9"));
    EXPECT_EQ("f|16|i|7|u|12|", QX_MaskSecrets("f|16|i|7|u|12|"));
}

TEST(QXApiValues, RefusesSeparatorsAndControlCharacters)
{
    struct SCase { const char* value; bool safe; };
    const SCase cases[] = {{"player one", true}, {"a|un|5", false}, {"line\nbreak", false},
                           {"tab\t", false}, {"\x7f", false}, {"caf\xc3\xa9", true}, {"", true}};
    for (const SCase& c : cases)
        EXPECT_EQ(c.safe, QX_IsSafeValue(c.value)) << c.value;
}

TEST(QXApiUtf, ConvertsBothWaysWithinTheBuffer)
{
    const uint16_t units[] = {'A', 0xE9, 0x20AC, 0};
    char utf8[16];
    EXPECT_EQ(6, ConvertUnicodeToUTF8(utf8, sizeof(utf8), units, 3));
    EXPECT_STREQ("A\xc3\xa9\xe2\x82\xac", utf8);
    // The six bytes and the terminator: with a null destination the call only measures.
    EXPECT_EQ(7, ConvertUnicodeToUTF8_Old(nullptr, 0, units));
    uint16_t back[8];
    EXPECT_EQ(3, ConvertUTF8ToUnicode(back, 8, utf8, 6));
    EXPECT_EQ(0x20AC, back[2]);
    EXPECT_EQ(3, UTF8ToUnicode_Old(back, 8, utf8));
    // A destination of 4 bytes keeps "A" and the 2-byte character, not half of the third.
    EXPECT_EQ(3, ConvertUnicodeToUTF8(utf8, 4, units, 3));
    // A sequence cut by the end of the input ends the text.
    EXPECT_EQ(1, ConvertUTF8ToUnicode(back, 8, "A\xe2\x82", 3));
}

} // namespace
