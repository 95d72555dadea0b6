/*
 * Tests a big-endian byte stream, a small-block allocator with its heap manager, and a pool of
 * reusable elements. The stream tests compare written bytes with hand-made images, read them back
 * through exactly sized heap copies, and then drive reads and writes past their limits. The
 * allocator tests put a recording heap under the allocator, so they can see which chunks it takes
 * and when it gives them back. The pool tests pass in traits that number, fail and count the
 * builds. Apart from the application's global heap manager, the tests build their own objects and
 * share no state.
 */
#include "engine/core/vector3d.h"
#include "game/app/CMemoryStream.h"
#include "game/app/ElementPool.h"
#include "game/app/HeapManager.h"
#include "game/app/MicroAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

typedef std::vector<unsigned char> StreamBytes;
using vantry::u32;

// Takes the bytes up to m_size, not up to the capacity, so room left over from growing does not
// show in a comparison.
StreamBytes Written(const CMemoryStream& s)
{
    return StreamBytes(s.m_buffer, s.m_buffer + s.m_size);
}

// A read-only view over a heap copy of exactly the given bytes, so that AddressSanitizer sees
// any read past them.
struct SView
{
    // An empty message still allocates one byte, so the stream gets a real pointer with size 0.
    // The false argument makes the stream a fixed view, and the copy stays owned by this struct.
    explicit SView(const StreamBytes& bytes)
        : Copy(new unsigned char[bytes.empty() ? 1 : bytes.size()]),
          Stream(Copy.get(), static_cast<unsigned int>(bytes.size()), false)
    {
        if (!bytes.empty())
            std::memcpy(Copy.get(), bytes.data(), bytes.size());
    }
    // Must stay declared before Stream: members are built in this order, and Stream takes its
    // pointer from Copy.
    std::unique_ptr<unsigned char[]> Copy;
    CMemoryStream Stream;
};

// One row of the write table: `write` runs on a fresh stream, and `bytes` is everything the stream
// must hold afterwards.
struct SWriteCase
{
    const char* name;
    std::function<void(CMemoryStream&)> write;
    StreamBytes bytes;
};

// Byte images written by hand from the stream's encoding table (big-endian throughout).
const SWriteCase WriteCases[] = {
    {"bool true", [](CMemoryStream& s) { s.Write(true); }, {0x01}},
    {"bool false", [](CMemoryStream& s) { s.Write(false); }, {0x00}},
    {"char", [](CMemoryStream& s) { s.Write('A'); }, {0x41}},
    {"WriteChar -1", [](CMemoryStream& s) { s.WriteChar(char(-1)); }, {0xFF}},
    {"unsigned char", [](CMemoryStream& s) { s.Write((unsigned char)0x80); }, {0x80}},
    {"short -2", [](CMemoryStream& s) { s.Write((short)-2); }, {0xFF, 0xFE}},
    {"WriteShort", [](CMemoryStream& s) { s.WriteShort(0x1234); }, {0x12, 0x34}},
    {"unsigned short", [](CMemoryStream& s) { s.Write((unsigned short)0xABCD); }, {0xAB, 0xCD}},
    {"int", [](CMemoryStream& s) { s.Write(0x01020304); }, {0x01, 0x02, 0x03, 0x04}},
    {"WriteInt -1", [](CMemoryStream& s) { s.WriteInt(-1); }, {0xFF, 0xFF, 0xFF, 0xFF}},
    {"float 1", [](CMemoryStream& s) { s.Write(1.0f); }, {0x3F, 0x80, 0x00, 0x00}},
    {"WriteFloat -2.5", [](CMemoryStream& s) { s.WriteFloat(-2.5f); }, {0xC0, 0x20, 0x00, 0x00}},
    {"vector X Y Z",
     [](CMemoryStream& s) { s.Write(vantry::core::vector3d<float>(1.0f, -2.0f, 0.5f)); },
     {0x3F, 0x80, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00}},
    {"terminated ab", [](CMemoryStream& s) { s.Write("ab"); }, {0x61, 0x62, 0x00}},
    {"terminated empty", [](CMemoryStream& s) { s.WriteString(""); }, {0x00}},
    {"text abc", [](CMemoryStream& s) { s.Write(std::string("abc")); },
     {0x00, 0x03, 0x61, 0x62, 0x63}},
    {"text empty", [](CMemoryStream& s) { s.WriteString(std::string()); }, {0x00, 0x00}},
    {"data", [](CMemoryStream& s) { s.WriteData("\x01\x02\x03", 3); }, {0x01, 0x02, 0x03}},
    {"empty block",
     [](CMemoryStream& s) {
         // A block is a two-byte content length, the content and the end byte 0x55. The length
         // counts neither itself nor the end byte, so an empty block still takes three bytes.
         s.WriteBlockStart();
         s.WriteBlockEnd();
     },
     {0x00, 0x00, 0x55}},
    {"block of one int",
     [](CMemoryStream& s) {
         s.WriteBlockStart();
         s.Write(7);
         s.WriteBlockEnd();
     },
     {0x00, 0x04, 0x00, 0x00, 0x00, 0x07, 0x55}},
    {"nested blocks",
     [](CMemoryStream& s) {
         // An end closes the innermost block still open, so each start needs its own end. The
         // outer length can be filled in only after both inner blocks are complete, because it
         // counts their length and end bytes too.
         s.WriteBlockStart();
         s.Write('x');
         s.WriteBlockStart();
         s.Write((short)1);
         s.WriteBlockEnd();
         s.WriteBlockStart();
         s.WriteBlockEnd();
         s.WriteBlockEnd();
     },
     // outer: 'x' + inner (2 + 2 + 1) + empty (2 + 1) = 9 content bytes
     {0x00, 0x09, 0x78, 0x00, 0x02, 0x00, 0x01, 0x55, 0x00, 0x00, 0x55, 0x55}},
};

TEST(MemoryStream, WritesTheByteImageOfEveryFieldType)
{
    for (const SWriteCase& c : WriteCases) {
        CMemoryStream s(2);  // small on purpose: every case also grows the buffer
        c.write(s);
        EXPECT_EQ(c.bytes, Written(s)) << c.name;
        // The position must end up on the size: a write moves both, even when the buffer was
        // replaced on the way.
        EXPECT_EQ(c.bytes.size(), s.m_position) << c.name;
        EXPECT_FALSE(s.HasError()) << c.name;
    }
}

TEST(MemoryStream, ReadsHandWrittenBytesOfEveryFieldType)
{
    const StreamBytes bytes = {
        0x02,                    // bool: any non-zero byte is true
        0x00,                    // bool false
        0xFE,                    // char -2
        0xFE,                    // unsigned char 254
        0xFF, 0xFE,              // short -2
        0xFF, 0xFE,              // unsigned short 65534
        0x01, 0x02, 0x03, 0x04,  // int
        0x80, 0x00, 0x00, 0x00,  // int min
        0x3F, 0x80, 0x00, 0x00,  // float 1
        0x61, 0x62, 0x00,        // "ab"
        0x00, 0x02, 0x68, 0x69,  // text "hi"
        0x00, 0x00,              // empty text
        0x80, 0x01, 0x09,        // length with the top bit: empty text, then 0x09 is next
        0x3F, 0x80, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00,  // vector
    };
    SView v(bytes);
    CMemoryStream& s = v.Stream;
    // The variables start with the opposite of what is expected where that matters: b2 is true, so
    // a read that left it alone would show.
    bool b1 = false, b2 = true;
    char c = 0;
    unsigned char uc = 0;
    short sh = 0;
    unsigned short us = 0;
    s.Read(b1);
    s.Read(b2);
    s.Read(c);
    s.Read(uc);
    s.Read(sh);
    s.Read(us);
    EXPECT_TRUE(b1);
    EXPECT_FALSE(b2);
    EXPECT_EQ(-2, c);
    EXPECT_EQ(254, uc);
    EXPECT_EQ(-2, sh);
    EXPECT_EQ(65534, us);
    EXPECT_EQ(0x01020304, s.ReadInt());
    int i = 0;
    s.Read(i);
    EXPECT_EQ(int(0x80000000u), i);
    EXPECT_EQ(1.0f, s.ReadFloat());
    // The fields so far take 1 + 1 + 1 + 1 + 2 + 2 + 4 + 4 + 4 = 20 bytes.
    EXPECT_EQ(20u, s.m_position);
    EXPECT_STREQ("ab", s.ReadString());
    EXPECT_EQ(23u, s.m_position);
    // A preset value shows that reading replaces the string and does not append to it.
    std::string text = "old";
    s.Read(text);
    EXPECT_EQ("hi", text);
    s.ReadString(text);
    EXPECT_EQ("", text);
    EXPECT_EQ(29u, s.m_position);
    text = "old";
    // The length 0x8001 is negative as a signed 16-bit value. It gives an empty text, uses up just
    // its own two bytes (29 to 31) and does not raise the error flag.
    s.Read(text);
    EXPECT_EQ("", text);
    EXPECT_EQ(31u, s.m_position);
    EXPECT_EQ(9, s.ReadChar());
    vantry::core::vector3d<float> vec;
    s.Read(vec);
    EXPECT_EQ(vantry::core::vector3d<float>(1.0f, -2.0f, 0.5f), vec);
    EXPECT_FALSE(s.HasError());
    EXPECT_EQ(bytes.size(), s.m_position);
}

TEST(MemoryStream, BlocksReadAndSkipWhateverTheyHold)
{
    CMemoryStream s(16);
    s.WriteBlockStart();            // outer
    s.Write(5);
    s.WriteBlockStart();            // inner, holding one int
    s.Write(6);
    s.WriteBlockEnd();
    s.WriteBlockEnd();
    s.Write((short)0x7777);         // what follows the blocks
    ASSERT_EQ(2u + 4 + (2 + 4 + 1) + 1 + 2, u32(s.m_size));

    s.m_position = 0;
    // The returned length is the content alone: 4 bytes for the int and 7 for the whole inner
    // block.
    EXPECT_EQ(4u + 7, s.ReadBlockStart());
    EXPECT_EQ(5, s.ReadInt());
    const unsigned int innerStart = s.m_position;
    // The skip starts on the length, not on the content: from 6 it passes 2 length bytes, 4
    // content bytes and the end byte, and stops at 13, where the outer end byte is.
    s.SkipBlock();
    EXPECT_EQ(innerStart + 7, s.m_position);
    s.ReadBlockEnd();
    EXPECT_EQ(0x7777, s.ReadShort());

    s.m_position = 0;
    // Skipping the outer block passes the nested one unread: 2 + 11 + 1 = 14 bytes, which leaves
    // the position on the short.
    s.SkipBlock();
    EXPECT_EQ(0x7777, s.ReadShort());
    EXPECT_FALSE(s.HasError());
}

TEST(MemoryStream, GrowsToTwiceTheNeedAndKeepsTheBytes)
{
    CMemoryStream s(4);
    s.Write(0x0A0B0C0D);
    // Filling the buffer exactly does not grow it; growth waits for the first byte that does not
    // fit.
    EXPECT_EQ(4, s.GetCapacity());
    EXPECT_TRUE(s.Write('e'));
    // Five bytes are needed now, and twice that is 10. Doubling the old capacity would give 8.
    EXPECT_EQ(10, s.GetCapacity());
    EXPECT_EQ((StreamBytes{0x0A, 0x0B, 0x0C, 0x0D, 'e'}), Written(s));
    // A write after a seek backwards keeps the size.
    s.m_position = 1;
    s.Write((short)0);
    EXPECT_EQ(5, s.m_size);
    EXPECT_EQ((StreamBytes{0x0A, 0x00, 0x00, 0x0D, 'e'}), Written(s));
}

TEST(MemoryStream, FixedViewsDropWritesAndOwnedBuffersGrow)
{
    unsigned char fixedBytes[3] = {1, 2, 3};
    CMemoryStream view(fixedBytes, 3, false);
    // A refused write must change nothing at all. A moved position or a partly copied value would
    // show in the checks after these calls.
    EXPECT_FALSE(view.Write(true));
    EXPECT_FALSE(view.Write(std::string("x")));
    view.Write(42);
    view.WriteBlockStart();
    view.WriteBlockEnd();
    EXPECT_EQ(3, view.m_size);
    EXPECT_EQ(0u, view.m_position);
    EXPECT_EQ((StreamBytes{1, 2, 3}), StreamBytes(fixedBytes, fixedBytes + 3));

    // With a capacity of 0 the stream has no buffer to grow from, so even a single byte is
    // refused.
    CMemoryStream zero(0);
    EXPECT_FALSE(zero.Write('a'));
    EXPECT_EQ(0, zero.m_size);

    // The true argument hands the array over to the stream, which may replace it when it grows.
    // The test therefore does not touch `owned` again and compares through the stream.
    unsigned char* owned = new unsigned char[2]{9, 8};
    CMemoryStream grows(owned, 2, true);
    grows.m_position = 2;
    grows.Write(0x01020304);
    EXPECT_EQ((StreamBytes{9, 8, 1, 2, 3, 4}), Written(grows));
    // Two old bytes and four new ones need 6, doubled to 12.
    EXPECT_EQ(12, grows.GetCapacity());
}

TEST(MemoryStream, RefusesStringsAndBlocksTooLongForTheirLengths)
{
    CMemoryStream s(16);
    // One byte goes in first, to show that the refused text after it neither removes nor moves
    // what was already written.
    s.Write('a');
    EXPECT_FALSE(s.Write(std::string(70000, 'x')));
    EXPECT_TRUE(s.HasError());
    EXPECT_EQ(1, s.m_size);
    EXPECT_EQ(1u, s.m_position);

    struct SLimit { size_t length; bool text; bool accepted; };
    // Both limits come from 32767, the largest signed 16-bit value. A text may have that many
    // characters, while a terminated string must fit its closing zero in as well, so 32766
    // characters pass and 32767 do not. A text of 32768 would read back with a negative length,
    // and 65536 would wrap to 0.
    const SLimit limits[] = {
        {32767, true, true},   {32768, true, false},  {65536, true, false},
        {32766, false, true},  {32767, false, false},
    };
    for (const SLimit& l : limits) {
        CMemoryStream t(16);
        const std::string value(l.length, 'q');
        // The argument type selects the encoding: std::string writes a length in front, a char
        // pointer writes a closing zero.
        const bool written = l.text ? t.Write(value) : t.Write(value.c_str());
        EXPECT_EQ(l.accepted, written) << l.length << (l.text ? " text" : " terminated");
        EXPECT_EQ(!l.accepted, t.HasError()) << l.length;
        if (!l.accepted) {
            EXPECT_EQ(0, t.m_size) << l.length;
            continue;
        }
        t.m_position = 0;
        std::string back;
        if (l.text)
            t.Read(back);
        else
            back = t.ReadString();
        EXPECT_EQ(value, back) << l.length;
        // The read must use up all that was written: 2 + 32767 bytes for the text, 32766 + 1 for
        // the terminated string.
        EXPECT_EQ(u32(t.m_size), t.m_position) << l.length;
    }

    // A block whose content passes 65535 bytes cannot carry its length: nothing is written.
    CMemoryStream b(16);
    b.WriteBlockStart();
    b.WriteData(std::string(65536, 'z').data(), 65536);
    // The failed end adds no end byte either, so the size stays at 2 placeholder bytes plus the
    // 65536 bytes of content.
    EXPECT_FALSE(b.WriteBlockEnd());
    EXPECT_TRUE(b.HasError());
    EXPECT_EQ(0xFF, b.m_buffer[0]);  // the placeholder is left
    EXPECT_EQ(2 + 65536, b.m_size);

    CMemoryStream m(16);
    m.WriteBlockStart();
    m.WriteData(std::string(65535, 'z').data(), 65535);
    EXPECT_TRUE(m.WriteBlockEnd());
    EXPECT_FALSE(m.HasError());
    m.m_position = 0;
    // Block lengths use all 16 bits, unlike text lengths: 65535 must not come back as -1.
    EXPECT_EQ(65535, m.ReadBlockStart());
    m.m_position = 0;
    m.SkipBlock();
    EXPECT_EQ(u32(m.m_size), m.m_position);

    CMemoryStream unopened(4);
    // An end without a start has no length to fill in, so it reports failure and raises the flag.
    EXPECT_FALSE(unopened.WriteBlockEnd());
    EXPECT_TRUE(unopened.HasError());
}

TEST(MemoryStream, ReadsPastTheSizeGiveZerosAStickyFlagAndStopAtTheEnd)
{
    SView v(StreamBytes{0x12, 0x34, 0x56});
    CMemoryStream& s = v.Stream;
    // Three bytes are too few for an int. The read gives 0 rather than a value made of the three,
    // and moves to the end so that later reads fail as well.
    EXPECT_EQ(0, s.ReadInt());
    EXPECT_TRUE(s.HasError());
    EXPECT_EQ(3u, s.m_position);

    s.m_position = 0;
    EXPECT_EQ(0x1234, s.ReadShort());
    EXPECT_TRUE(s.HasError()) << "the flag is sticky";
    s.ClearError();
    EXPECT_FALSE(s.HasError());

    // A read that must fail near the end, with its own check of the value it gives back.
    struct SFail { const char* name; std::function<void(CMemoryStream&)> read; };
    const SFail fails[] = {
        {"bool", [](CMemoryStream& t) { bool b = true; t.Read(b); EXPECT_FALSE(b); }},
        {"short", [](CMemoryStream& t) { EXPECT_EQ(0, t.ReadShort()); }},
        {"float", [](CMemoryStream& t) { EXPECT_EQ(0.0f, t.ReadFloat()); }},
        {"terminated", [](CMemoryStream& t) { EXPECT_STREQ("", t.ReadString()); }},
        {"text", [](CMemoryStream& t) { std::string x = "x"; t.Read(x); EXPECT_EQ("", x); }},
        {"data pointer", [](CMemoryStream& t) { EXPECT_EQ(nullptr, t.ReadData(3)); }},
        {"data copy",
         [](CMemoryStream& t) {
             // Filled with 7 beforehand to show that a failed copy clears the whole target and
             // does not leave the caller's old bytes in place.
             unsigned char out[3] = {7, 7, 7};
             t.ReadData(out, 3);
             EXPECT_EQ((StreamBytes{0, 0, 0}), StreamBytes(out, out + 3));
         }},
        {"negative data", [](CMemoryStream& t) { EXPECT_EQ(nullptr, t.ReadData(-1)); }},
        {"block end", [](CMemoryStream& t) { t.ReadBlockEnd(); }},
        {"skip", [](CMemoryStream& t) { t.SkipBlock(); }},
    };
    for (const SFail& f : fails) {
        s.ClearError();
        s.m_position = 2;  // one byte left: 0x56
        // These two need a single byte, so the one left at position 2 would be enough for them.
        // They start at the end instead.
        if (std::string(f.name) == "bool" || std::string(f.name) == "block end")
            s.m_position = 3;
        f.read(s);
        EXPECT_TRUE(s.HasError()) << f.name;
        // Whatever the read asked for, even a negative count, a failure leaves the position on the
        // size.
        EXPECT_EQ(3u, s.m_position) << f.name;
    }

    // A position set beyond the size stays where it was; reads there fail.
    s.ClearError();
    // The step to the end on failure never moves the position backwards: 100 is already past the
    // size of 3 and stays.
    s.m_position = 100;
    EXPECT_EQ(0, s.ReadChar());
    EXPECT_TRUE(s.HasError());
    EXPECT_EQ(100u, s.m_position);
}

TEST(MemoryStream, TextLengthsPastTheEndAndUnterminatedStringsFail)
{
    {
        // The length promises 5 characters but 2 follow. The text comes back empty, not as "ab",
        // and the position goes to the end.
        SView v(StreamBytes{0x00, 0x05, 'a', 'b'});
        std::string x;
        v.Stream.Read(x);
        EXPECT_EQ("", x);
        EXPECT_TRUE(v.Stream.HasError());
        EXPECT_EQ(4u, v.Stream.m_position);
    }
    {
        SView v(StreamBytes{'a', 'b', 'c'});
        EXPECT_STREQ("", v.Stream.ReadString());
        EXPECT_TRUE(v.Stream.HasError());
        EXPECT_EQ(3u, v.Stream.m_position);
    }
}

TEST(MemoryStream, BoundedStringReadsCopyOnlyWhatFits)
{
    const StreamBytes bytes = {'a', 'b', 'c', 0, 'd', 0, 'e', 'f'};
    {
        SView v(bytes);
        // Filled with ones so that the closing zero must come from the read. "abc" and its zero
        // fill the array exactly, which still counts as fitting.
        char out[4] = {1, 1, 1, 1};
        EXPECT_TRUE(v.Stream.Read(out));  // array form: bounded by the array
        EXPECT_STREQ("abc", out);
        char two[2];
        EXPECT_TRUE(v.Stream.ReadString(two, 2));
        EXPECT_STREQ("d", two);
        EXPECT_FALSE(v.Stream.HasError());
        EXPECT_FALSE(v.Stream.Read(out, 4));  // "ef" has no terminator
        EXPECT_STREQ("", out);
        EXPECT_TRUE(v.Stream.HasError());
        EXPECT_EQ(8u, v.Stream.m_position);
    }
    {
        SView v(bytes);
        // One byte short for "abc" and its zero. The read keeps "ab", reports failure, and still
        // passes the zero at offset 3, so a following read would start at the next field.
        char out[3];
        EXPECT_FALSE(v.Stream.Read(out));
        EXPECT_STREQ("ab", out);  // truncated and terminated
        EXPECT_TRUE(v.Stream.HasError());
        EXPECT_EQ(4u, v.Stream.m_position) << "the whole string is consumed";
        // A target of size 0 has no room even for the closing zero, so the call fails without
        // needing to write to it.
        EXPECT_FALSE(v.Stream.Read(out, 0));
    }
}

TEST(MemoryStream, ConstructionAndAllocateClearTheFlagAndAllocateBoundsReads)
{
    CMemoryStream s(8);
    s.Write(1);
    s.Write(2);
    EXPECT_EQ(0, s.ReadInt());  // at the end
    EXPECT_TRUE(s.HasError());
    // The new buffer holds 4 bytes while m_size still says 8. Reads must respect the smaller of
    // the two: the first int takes bytes 0 to 3, and the second must fail although the size would
    // allow it.
    s.Allocate(4);
    EXPECT_FALSE(s.HasError());
    EXPECT_EQ(0u, s.m_position);
    EXPECT_EQ(8, s.m_size) << "Allocate keeps the size";
    EXPECT_EQ(4, s.GetCapacity());
    EXPECT_EQ(0, s.ReadInt());  // zero-filled
    EXPECT_FALSE(s.HasError());
    s.ReadInt();                // past the new buffer although within the old size
    EXPECT_TRUE(s.HasError());
    EXPECT_EQ(4u, s.m_position);
}

// A message holding every field type, as a peer or a save would carry it.
StreamBytes EveryFieldMessage()
{
    // Starts small, so building the message also grows the buffer while blocks are open. A block
    // start must therefore still be found after the bytes have moved.
    CMemoryStream s(8);
    s.Write(true);
    s.Write('c');
    s.Write((unsigned char)200);
    s.Write((short)-300);
    s.Write((unsigned short)60000);
    s.Write(-123456789);
    s.Write(3.25f);
    s.Write(vantry::core::vector3d<float>(1.5f, 2.5f, -3.5f));
    s.WriteBlockStart();
    s.Write("name");
    s.Write(std::string("text"));
    s.WriteBlockStart();
    s.WriteData("\x01\x02\x03\x04\x05", 5);
    s.WriteBlockEnd();
    s.WriteBlockEnd();
    s.WriteBlockStart();
    s.Write(99);
    s.WriteBlockEnd();
    s.Write("tail");
    return Written(s);
}

// Reads the message back field by field; true when every value matched.
bool ReadEveryField(CMemoryStream& s)
{
    // Mismatches are collected and reading goes on to the end. The truncation test depends on
    // this: the reads after the first failure must also stay inside the buffer.
    bool ok = true;
    bool b = false;
    char c = 0;
    unsigned char uc = 0;
    unsigned short us = 0;
    s.Read(b);
    s.Read(c);
    s.Read(uc);
    ok &= b && c == 'c' && uc == 200;
    ok &= s.ReadShort() == -300;
    s.Read(us);
    ok &= us == 60000;
    ok &= s.ReadInt() == -123456789;
    ok &= s.ReadFloat() == 3.25f;
    vantry::core::vector3d<float> v;
    s.Read(v);
    ok &= v == vantry::core::vector3d<float>(1.5f, 2.5f, -3.5f);
    // The content is "name" with its zero (5), the text with its length (2 + 4) and the inner
    // block (2 + 5 + 1), 19 bytes together.
    ok &= s.ReadBlockStart() == 5 + (2 + 4) + (2 + 5 + 1);
    char name[8];
    ok &= s.Read(name) && std::strcmp(name, "name") == 0;
    std::string text;
    s.Read(text);
    ok &= text == "text";
    ok &= s.ReadBlockStart() == 5;
    const unsigned char* data = s.ReadData(5);
    // ReadData gives null when the bytes are not there, as in a cut message, so the pointer is
    // tested before it is used.
    ok &= data && data[4] == 5;
    s.ReadBlockEnd();
    s.ReadBlockEnd();
    s.SkipBlock();
    ok &= std::strcmp(s.ReadString(), "tail") == 0;
    return ok;
}

TEST(MemoryStream, EveryTruncationOfAMessageFailsInsideTheBuffer)
{
    const StreamBytes message = EveryFieldMessage();
    {
        SView whole(message);
        EXPECT_TRUE(ReadEveryField(whole.Stream));
        EXPECT_FALSE(whole.Stream.HasError());
        EXPECT_EQ(message.size(), whole.Stream.m_position);
    }
    // A cut is a length that leaves at least the last byte out, so every pass must end in an
    // error. Cut 0 is the empty message.
    for (size_t cut = 0; cut < message.size(); ++cut) {
        SView v(StreamBytes(message.begin(), message.begin() + cut));
        // The result is ignored, since a cut message cannot match. What counts is the flag, the
        // position, and that no read leaves the exactly sized copy.
        ReadEveryField(v.Stream);
        EXPECT_TRUE(v.Stream.HasError()) << "cut at " << cut;
        EXPECT_LE(v.Stream.m_position, cut) << "cut at " << cut;
    }
}

TEST(MemoryStream, CrcIsTheStandardCrc32)
{
    const unsigned char* digits = reinterpret_cast<const unsigned char*>("123456789");
    // This is the published check value of CRC-32 for the digits 1 to 9.
    EXPECT_EQ(0xCBF43926u, CMemoryStream::ComputeCRC(digits, 9));
    EXPECT_EQ(0u, CMemoryStream::ComputeCRC(digits, 0));
    const unsigned char zero = 0;
    // A single zero byte shows that the calculation starts from all ones: starting from zero would
    // give 0 here.
    EXPECT_EQ(0xD202EF8Du, CMemoryStream::ComputeCRC(&zero, 1));
}

} // namespace

namespace {

using namespace MICRO_ALLOCATOR;

// A system-heap source that records what is outstanding and can be told to refuse.
struct CRecordingHeap : MicroHeap
{
    // Refusal comes before any bookkeeping, so a refused request is neither counted nor listed as
    // outstanding.
    void* micro_malloc(std::size_t size) override
    {
        if (refuse)
            return nullptr;
        void* p = std::malloc(size);
        live[p] = size;
        ++mallocs;
        return p;
    }
    void micro_free(void* pointer) override
    {
        // A second free of the same pointer also fails here, because the first one removed the
        // entry.
        EXPECT_EQ(1u, live.erase(pointer)) << "freeing memory the heap did not give";
        std::free(pointer);
    }
    void* micro_realloc(void* pointer, std::size_t size) override
    {
        if (refuse)
            return nullptr;
        // The old entry goes first, since realloc may free that address. On refusal above, the old
        // block stays valid and stays listed.
        live.erase(pointer);
        void* p = std::realloc(pointer, size);
        live[p] = size;
        return p;
    }
    // Counts outstanding blocks by exact size. The tests look for the chunk size, which picks the
    // chunks out from the allocator's other memory.
    size_t LiveOfSize(std::size_t size) const
    {
        return size_t(std::count_if(live.begin(), live.end(),
                                    [size](const auto& e) { return e.second == size; }));
    }

    std::map<void*, std::size_t> live;
    int mallocs = 0;
    bool refuse = false;
};

struct SAllocator
{
    // The heap must be declared before this object so that it outlives it: the destructor still
    // gives memory back through it.
    SAllocator(CRecordingHeap& heap, unsigned int chunkSize)
        : Heap(heap), A(createMicroAllocator(&heap, chunkSize))
    {
    }
    ~SAllocator() { releaseMicroAllocator(A); }
    // free needs the chunk the block lies in, so it is looked up from the address first.
    void Free(void* p) { A->free(p, A->isMicroAlloc(p)); }

    CRecordingHeap& Heap;
    MicroAllocator* A;
};

struct SSizeCase
{
    unsigned int request;
    unsigned int block;  // 0: not a small block
};
// Block sizes are powers of two from 8 to 256, and a request goes to the smallest that holds it.
// The rows sit on both sides of each limit: 16 stays at 16, 17 goes to 32. A request for 0 bytes
// still gets a block of 8.
const SSizeCase SizeCases[] = {
    {0, 8},   {1, 8},    {8, 8},     {9, 16},    {16, 16},   {17, 32},   {32, 32},
    {33, 64}, {64, 64},  {65, 128},  {128, 128}, {129, 256}, {256, 256}, {257, 0},
    {4096, 0},
};

TEST(MicroAllocator, RequestsGetTheBlockSizeOfTheirPool)
{
    HeapManager* manager = createHeapManager(65536);
    ASSERT_NE(nullptr, manager);
    CRecordingHeap probeHeap;
    SAllocator probe(probeHeap, 65536);
    for (const SSizeCase& c : SizeCases) {
        // The manager serves every size, the allocator alone stops at 256. The same request
        // therefore goes to both: the manager shows it can be used in full, the probe shows which
        // pool it belongs to.
        void* p = heap_malloc(manager, c.request);
        ASSERT_NE(nullptr, p) << c.request;
        std::memset(p, 0xA5, c.request);  // the whole request is usable
        void* q = probe.A->malloc(c.request);
        MemoryChunk* chunk = probe.A->isMicroAlloc(q);
        // For 257 and 4096 q is null, and the size looked up through it must come out as 0.
        EXPECT_EQ(c.block, probe.A->getChunkSize(chunk)) << c.request;
        if (c.block)
            EXPECT_EQ(0u, (static_cast<unsigned char*>(q) - chunk->m_start) % c.block);
        else
            EXPECT_EQ(nullptr, q) << "the allocator itself takes nothing above 256";
        if (q)
            probe.A->free(q, chunk);
        heap_free(manager, p);
    }
    releaseHeapManager(manager);
}

TEST(MicroAllocator, FirstChunksHoldAChunkOfBlocksWithoutTouchingTheHeap)
{
    struct SCount { unsigned int size; unsigned int blocks; };
    // Blocks in one chunk of 65536 bytes: 65536 / 8 = 8192 and 65536 / 256 = 256.
    const SCount counts[] = {{8, 8192}, {256, 256}};
    for (const SCount& c : counts) {
        CRecordingHeap heap;
        SAllocator s(heap, 65536);
        // Taken after the allocator is built, because creating it already draws on the heap for
        // the first chunks.
        const int baseline = heap.mallocs;
        std::vector<void*> blocks;
        for (unsigned int i = 0; i < c.blocks; ++i)
            blocks.push_back(s.A->malloc(c.size));
        EXPECT_EQ(baseline, heap.mallocs) << c.size;
        std::sort(blocks.begin(), blocks.end());
        // After sorting, a block handed out twice would stand next to itself. Different addresses
        // spanning size * (blocks - 1) bytes, 65528 for size 8, mean the blocks lie side by side.
        EXPECT_EQ(blocks.end(), std::adjacent_find(blocks.begin(), blocks.end())) << c.size;
        EXPECT_EQ(c.size * (c.blocks - 1),
                  size_t(static_cast<char*>(blocks.back()) - static_cast<char*>(blocks[0])));
        void* extra = s.A->malloc(c.size);
        EXPECT_EQ(1u, heap.LiveOfSize(65536)) << "one chunk from the heap, " << c.size;
        s.Free(extra);
        for (void* p : blocks)
            s.Free(p);
    }
}

TEST(MicroAllocator, ChunksFromTheHeapGoBackWhenEmpty)
{
    CRecordingHeap heap;
    SAllocator s(heap, 1024);  // 8 blocks of 128 bytes per chunk
    std::vector<void*> first, second;
    // 100 bytes round up to a block of 128, so both loops draw on the same pool: the first 8
    // requests fill its first chunk, the next 8 one chunk from the heap.
    for (int i = 0; i < 8; ++i)
        first.push_back(s.A->malloc(100));
    for (int i = 0; i < 8; ++i)
        second.push_back(s.A->malloc(128));
    EXPECT_EQ(1u, heap.LiveOfSize(1024));
    MemoryChunk* heapChunk = s.A->isMicroAlloc(second[0]);
    ASSERT_NE(s.A->isMicroAlloc(first[0]), heapChunk);
    // The heap chunk's blocks, freed in any order: the memory goes back with the last one.
    for (int i : {3, 0, 7, 1, 2, 6, 5})
        s.Free(second[i]);
    EXPECT_EQ(1u, heap.LiveOfSize(1024));
    s.Free(second[4]);
    EXPECT_EQ(0u, heap.LiveOfSize(1024));
    // The pool's first chunk stays even when empty.
    for (void* p : first)
        s.Free(p);
    EXPECT_EQ(0u, heap.LiveOfSize(1024));
    // The emptied slot stays the pool's current chunk: the next request refills it.
    void* again = s.A->malloc(128);
    EXPECT_EQ(1u, heap.LiveOfSize(1024));
    // The chunk record outlives its memory: the record is the same as before although its 1024
    // bytes went back and were requested anew.
    EXPECT_EQ(heapChunk, s.A->isMicroAlloc(again));
    s.Free(again);
    EXPECT_EQ(0u, heap.LiveOfSize(1024));
}

TEST(MicroAllocator, ManyChunksAndGroupsAreFoundAndGivenBack)
{
    CRecordingHeap heap;
    SAllocator s(heap, 256);  // one 256-byte block per chunk: 32 chunks fill a group
    // Counted after construction, so a group added later shows as an increase.
    const size_t groupsBefore = heap.live.size();
    std::vector<void*> blocks;
    for (int i = 0; i < 80; ++i) {
        void* p = s.A->malloc(200);
        ASSERT_NE(nullptr, p);
        // Fills all 256 bytes although 200 were asked for. The index identifies the block, and 79
        // still fits in a byte.
        std::memset(p, i, 256);
        blocks.push_back(p);
    }
    // 80 blocks take 80 chunks, and the pool's first one did not come as a separate block of 256
    // from the heap.
    EXPECT_EQ(79u, heap.LiveOfSize(256));
    // Every block is found in its own chunk (bisection over the ranges) and kept its bytes.
    for (size_t i = 0; i < blocks.size(); ++i) {
        // Looks up the last byte of the block, so the lookup must work for addresses inside a
        // block and not just for its start.
        MemoryChunk* chunk = s.A->isMicroAlloc(static_cast<char*>(blocks[i]) + 255);
        ASSERT_NE(nullptr, chunk) << i;
        EXPECT_EQ(static_cast<unsigned char*>(blocks[i]), chunk->m_start) << i;
        EXPECT_EQ(static_cast<unsigned char>(i), static_cast<unsigned char*>(blocks[i])[255]);
    }
    int onStack = 0;
    EXPECT_EQ(nullptr, s.A->isMicroAlloc(&onStack));
    // Free from both ends towards the middle; every heap chunk goes back.
    for (size_t i = 0; i < blocks.size() / 2; ++i) {
        // Emptying chunks from both ends removes ranges at both edges of the lookup order, so the
        // ranges that remain must still be found.
        s.Free(blocks[i]);
        s.Free(blocks[blocks.size() - 1 - i]);
    }
    EXPECT_EQ(0u, heap.LiveOfSize(256));
    EXPECT_LT(groupsBefore, heap.live.size()) << "groups stay until the allocator is released";
}

// Hands out the allocator's 1024-byte chunks as consecutive slices of one buffer from its top
// down, so each chunk ends exactly where the one before it begins; anything else comes from
// the recording heap.
struct CSlicingHeap : CRecordingHeap
{
    static constexpr std::size_t Slice = 1024;
    static constexpr int Slices = 8;

    void* micro_malloc(std::size_t size) override
    {
        if (size != Slice)
            return CRecordingHeap::micro_malloc(size);
        EXPECT_LT(handedOut, Slices) << "the buffer is used up";
        // The expectation above records the failure but does not stop the test. Without this
        // return the offset below would be negative.
        if (handedOut == Slices)
            return nullptr;
        ++handedOut;
        // The first slice starts at 7 * 1024 = 7168 and the second at 6144, so the second ends on
        // the address where the first begins.
        unsigned char* slice = buffer.data() + (Slices - handedOut) * Slice;
        slices.push_back(slice);
        return slice;
    }
    void micro_free(void* pointer) override
    {
        const auto at = std::find(slices.begin(), slices.end(), pointer);
        if (at != slices.end())
            slices.erase(at);
        else
            CRecordingHeap::micro_free(pointer);  // fails on a pointer inside a slice
    }

    std::vector<unsigned char> buffer = std::vector<unsigned char>(Slice * Slices);
    std::vector<unsigned char*> slices;  // outstanding
    // Counts slices ever given out and does not go down on a free, so a returned slice is not
    // handed out again.
    int handedOut = 0;
};

TEST(MicroAllocator, ChunksThatTouchAreEachFoundAndGivenBack)
{
    CSlicingHeap heap;
    SAllocator s(heap, 1024);  // chunks of 8 blocks of 128 bytes or 4 of 256 bytes
    // The pools' first chunks, then six heap chunks, the two pools' alternating: enough
    // ranges that lookups bisect them.
    std::vector<std::pair<void*, unsigned int>> blocks;
    for (int chunk = 0; chunk < 8; ++chunk) {
        // Alternating sizes give touching chunks different block sizes. A lookup that picks the
        // neighbour then shows in the block size as well as in the range.
        const unsigned int size = chunk % 2 ? 256 : 128;
        for (unsigned int i = 0; i < 1024 / size; ++i) {
            void* p = s.A->malloc(size);
            ASSERT_NE(nullptr, p);
            std::memset(p, 0x5A, size);
            blocks.emplace_back(p, size);
        }
    }
    // Chunks 0 and 1 fill the first chunks of the two pools, so 2 to 7 are the six that needed a
    // slice.
    ASSERT_EQ(6, heap.handedOut);
    ASSERT_EQ(6u, heap.slices.size());
    // Every block, at its first and last byte, is in the chunk that holds it.
    for (const auto& b : blocks) {
        unsigned char* first = static_cast<unsigned char*>(b.first);
        // The two edge bytes are where touching ranges can be confused: a chunk's end is also the
        // start of the next, so the end must not count as part of the chunk.
        for (unsigned char* p : {first, first + b.second - 1}) {
            MemoryChunk* chunk = s.A->isMicroAlloc(p);
            ASSERT_NE(nullptr, chunk) << static_cast<void*>(p);
            EXPECT_LE(chunk->m_start, first);
            EXPECT_LE(first + b.second, chunk->m_end);
            ASSERT_EQ(b.second, s.A->getChunkSize(chunk));
        }
    }
    // Freed from the lowest address up, each chunk goes back whole to the heap.
    std::sort(blocks.begin(), blocks.end());
    for (const auto& b : blocks)
        s.Free(b.first);
    EXPECT_TRUE(heap.slices.empty());
}

TEST(MicroAllocator, ReleaseGivesEverythingBackToTheHeap)
{
    CRecordingHeap heap;
    MicroAllocator* a = createMicroAllocator(&heap, 256);
    // 130 bytes take a 256-byte block, and a chunk of 256 holds one. The 40 chunks therefore need
    // more than one group of 32, and none of the blocks is freed before the release.
    for (int i = 0; i < 40; ++i)
        a->malloc(130);
    a->malloc(8);
    releaseMicroAllocator(a);
    EXPECT_TRUE(heap.live.empty());
}

TEST(MicroAllocator, RefusedHeapMemoryGivesNull)
{
    CRecordingHeap heap;
    SAllocator s(heap, 256);
    // Uses up the pool's first chunk, which holds a single block, so the next request of this size
    // must go to the heap.
    void* first = s.A->malloc(256);
    ASSERT_NE(nullptr, first);
    heap.refuse = true;
    EXPECT_EQ(nullptr, s.A->malloc(256));
    // The first chunk of the 8-byte pool has 256 / 8 = 32 blocks, so this request needs nothing
    // from the heap.
    EXPECT_NE(nullptr, s.A->malloc(8)) << "a pool with room still serves";
    heap.refuse = false;
    // The refusal must leave the pool usable: once the heap gives memory again, the same request
    // works.
    EXPECT_NE(nullptr, s.A->malloc(256));

    CRecordingHeap none;
    none.refuse = true;
    EXPECT_EQ(nullptr, createMicroAllocator(&none, 65536));
    EXPECT_EQ(nullptr, createMicroAllocator(&heap, 255)) << "too small for a 256-byte block";
}

TEST(MicroAllocator, ReallocationCopiesTheSmallerOfTheTwoSizes)
{
    HeapManager* manager = createHeapManager(1024);
    CRecordingHeap probeHeap;
    unsigned char* small = static_cast<unsigned char*>(heap_malloc(manager, 16));
    for (int i = 0; i < 16; ++i)
        small[i] = static_cast<unsigned char>(i + 1);
    // 100 bytes need a block of 128, so the data must move out of the 16-byte one. Copying 100
    // bytes would read past the old block, so 16 are copied.
    unsigned char* grown = static_cast<unsigned char*>(heap_realloc(manager, small, 100));
    ASSERT_NE(small, grown);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(i + 1, grown[i]);
    // The old 16-byte block went back: the next 16-byte request gets it again.
    void* reused = heap_malloc(manager, 10);
    // Freed blocks are reused last in, first out, so the address comes back at once.
    EXPECT_EQ(static_cast<void*>(small), reused);
    heap_free(manager, reused);

    // 128-byte block down to 10 bytes, then out to the system heap and back in.
    std::memset(grown + 16, 0x77, 112);
    unsigned char* shrunk = static_cast<unsigned char*>(heap_realloc(manager, grown, 10));
    EXPECT_EQ(1, shrunk[0]);
    EXPECT_EQ(10, shrunk[9]);
    // 1000 bytes are beyond the pools, so the block moves to the system heap. The step to 5000
    // then stays within it.
    unsigned char* big = static_cast<unsigned char*>(heap_realloc(manager, shrunk, 1000));
    EXPECT_EQ(10, big[9]);
    big[999] = 9;
    unsigned char* bigger = static_cast<unsigned char*>(heap_realloc(manager, big, 5000));
    EXPECT_EQ(10, bigger[9]);
    EXPECT_EQ(9, bigger[999]);
    heap_free(manager, bigger);
    heap_free(manager, nullptr);
    releaseHeapManager(manager);
}

// A reallocation to 0 bytes gives a block that can be freed, from either source: null would
// mean the old block was kept.
TEST(MicroAllocator, ReallocationToZeroBytesGivesABlock)
{
    HeapManager* manager = createHeapManager(1024);
    // 16 bytes come from a pool and 1000 from the system heap, which take different paths through
    // the reallocation.
    for (unsigned size : {16u, 1000u}) {
        void* block = heap_malloc(manager, size);
        ASSERT_NE(nullptr, block) << size;
        void* moved = heap_realloc(manager, block, 0);
        EXPECT_NE(nullptr, moved) << size;
        heap_free(manager, moved);
    }
    releaseHeapManager(manager);
}

TEST(MicroAllocator, ApplicationHeapManagerLivesBetweenCreateAndDestroy)
{
    // Expects that no earlier test in the process left the global manager behind.
    EXPECT_EQ(nullptr, s_HeapManager);
    CreateHeapManager();
    ASSERT_NE(nullptr, s_HeapManager);
    void* p = heap_malloc(s_HeapManager, 24);
    EXPECT_NE(nullptr, p);
    heap_free(s_HeapManager, p);
    DestroyHeapManager();
    EXPECT_EQ(nullptr, s_HeapManager);
    DestroyHeapManager();  // twice is harmless
}

} // namespace

namespace {

struct SElement
{
    int id = 0;
    bool active = false;
};

// Builds numbered elements; the builds listed in `failures` give null.
struct STraits
{
    std::shared_ptr<std::vector<std::unique_ptr<SElement>>> built =
        std::make_shared<std::vector<std::unique_ptr<SElement>>>();
    std::vector<int> failures;
    std::shared_ptr<int> builds = std::make_shared<int>(0);
    std::shared_ptr<int> destroyed = std::make_shared<int>(0);

    SElement* Create()
    {
        // Failed builds count too, and numbering starts at 1, so an element's id is the number of
        // its build.
        const int n = ++*builds;
        for (int f : failures)
            if (f == n)
                return nullptr;
        // The elements are owned here and not by the pool. Pointers to them stay valid when the
        // vector grows and after Destroy, which lets tests look at destroyed elements.
        built->push_back(std::unique_ptr<SElement>(new SElement{n, false}));
        return built->back().get();
    }
    void Destroy(SElement* e) { ++*destroyed, e->active = false; }
    void Activate(SElement* e) { e->active = true; }
    void Deactivate(SElement* e) { e->active = false; }
};

typedef TElementPool<SElement, STraits> Pool;

} // namespace

TEST(ElementPool, TakingAndReturningKeepHandedOutElementsPacked)
{
    STraits traits;
    Pool pool(traits, 2);
    SElement* first = pool.GetElement();
    EXPECT_EQ(2u, pool.Capacity()); // a new pool builds two and hands out the first
    SElement* second = pool.GetElement();
    SElement* third = pool.GetElement();
    // The third request finds both slots taken and makes the pool grow to 4.
    EXPECT_EQ(4u, pool.Capacity());
    // The slots below Used() are the ones handed out. Freeing slot 0 of 3 swaps in the last used
    // element, so `third` moves to 0 and `first` to 2, just past the used part.
    EXPECT_TRUE(pool.FreeElement(first));
    EXPECT_EQ(third, pool.Slot(0));
    EXPECT_EQ(second, pool.Slot(1));
    EXPECT_EQ(first, pool.Slot(2));
    EXPECT_FALSE(first->active);
    EXPECT_EQ(2u, pool.Used());
    EXPECT_TRUE(pool.FreeElement(second)); // the last handed out: nothing swaps
    EXPECT_EQ(third, pool.Slot(0));
    EXPECT_EQ(second, pool.Slot(1));
    // A foreign element, or one given back twice, changes nothing.
    SElement stranger;
    EXPECT_FALSE(pool.FreeElement(&stranger));
    // `second` is still in slot 1, but with Used() at 1 that slot is free, so the pool refuses it.
    EXPECT_FALSE(pool.FreeElement(second));
    EXPECT_EQ(1u, pool.Used());
    EXPECT_TRUE(third->active);
}

TEST(ElementPool, ShrinkingDestroysTheHighestSlotsAndClearKeepsAll)
{
    STraits traits;
    Pool pool(traits, 5);
    pool.Init(6);
    for (int i = 0; i < 5; ++i)
        pool.GetElement();
    // Slots 3, 4 and 5 go. Two of them were handed out, so Used() falls from 5 to 3 along with the
    // capacity.
    pool.Resize(3);
    EXPECT_EQ(3u, pool.Capacity());
    EXPECT_EQ(3u, pool.Used());
    EXPECT_EQ(3, *traits.destroyed);
    // Clear takes every element back and switches it off but keeps it built, so the capacity does
    // not change.
    pool.Clear();
    EXPECT_EQ(0u, pool.Used());
    EXPECT_EQ(3u, pool.Capacity());
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_FALSE(pool.Slot(i)->active);
}

TEST(ElementPool, ElementsThatCannotBeBuiltAreNeverHandedOut)
{
    STraits traits;
    // The first build works and the next seven fail, more than the two requests below use up.
    traits.failures = {2, 3, 4, 5, 6, 7, 8};
    Pool pool(traits, 2);
    EXPECT_NE(nullptr, pool.GetElement()); // build 1 works, build 2 gives an empty slot
    EXPECT_EQ(nullptr, pool.GetElement()); // builds 3 and 4 fail: nothing to hand out
    // The failed request must not count as handed out, or Used() would cover a slot without an
    // element.
    EXPECT_EQ(1u, pool.Used());
}
