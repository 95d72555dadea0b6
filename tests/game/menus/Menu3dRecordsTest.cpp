// The records of the 3D menu objects, typed byte by byte from their field lists (big-endian
// integers and floats, one-byte flags, strings as a 16-bit length and the bytes): every field
// lands in its place, and a record cut short leaves the stream's error flag set.
#include "game/app/CMemoryStream.h"
#include "game/menus/MenuObjects.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Int(Bytes& b, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(uint8_t(v >> shift));
}

void Text(Bytes& b, const char* text)
{
    const std::string s(text);
    b.push_back(uint8_t(s.size() >> 8));
    b.push_back(uint8_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

// Object id 0x01020304; position (1, 2, 3); rotation (90, 0, -45); scale (0.5, 0.5, 2);
// visible.
Bytes BasePart()
{
    Bytes b;
    Int(b, 0x01020304);
    for (uint32_t f : {0x3F800000u, 0x40000000u, 0x40400000u, 0x42B40000u, 0x00000000u,
                       0xC2340000u, 0x3F000000u, 0x3F000000u, 0x40000000u})
        Int(b, f);
    b.push_back(1);
    return b;
}

// Model "m.bdae" and six unused flags.
void MeshPart(Bytes& b)
{
    Text(b, "m.bdae");
    b.insert(b.end(), {1, 0, 1, 0, 1, 0});
}

void ExpectBasePart(const SMenuObjectBase& r, int id, const char* what)
{
    EXPECT_EQ(0x01020304, id) << what;
    EXPECT_EQ(1.0f, r.position[0]) << what;
    EXPECT_EQ(2.0f, r.position[1]) << what;
    EXPECT_EQ(3.0f, r.position[2]) << what;
    EXPECT_EQ(90.0f, r.rotation[0]) << what;
    EXPECT_EQ(0.0f, r.rotation[1]) << what;
    EXPECT_EQ(-45.0f, r.rotation[2]) << what;
    EXPECT_EQ(0.5f, r.scale[0]) << what;
    EXPECT_EQ(0.5f, r.scale[1]) << what;
    EXPECT_EQ(2.0f, r.scale[2]) << what;
    EXPECT_TRUE(r.visible) << what;
}

// What a record read gives: the base part and the record's own fields (empty or zero where the
// record has none).
struct SRead
{
    SMenuObjectBase base;
    int id = 0;
    std::string text; // camera model, slot name or clip
    int32_t value = 0;
    bool flag = false;
};

struct SRecordCase
{
    const char* what;
    Bytes (*bytes)();
    SRead (*read)(CMemoryStream& s);
    const char* model;
    const char* text;
    int32_t value;
    bool flag;
};

const SRecordCase RecordCases[] = {
    {"background",
     [] {
         Bytes b = BasePart();
         MeshPart(b);
         return b;
     },
     [](CMemoryStream& s) {
         SRead out;
         CTemplateMenuBackground3d r;
         r.Load(&s, out.id);
         out.base = r;
         return out;
     },
     "m.bdae", "", 0, false},
    {"camera",
     [] {
         Bytes b = BasePart();
         Text(b, "cam.bdae");
         return b;
     },
     [](CMemoryStream& s) {
         SRead out;
         CTemplateMenuCamera r;
         r.Load(&s, out.id);
         out.base = r;
         out.text = r.m_cameraModel;
         return out;
     },
     "", "cam.bdae", 0, false}, // a camera record has no mesh part
    {"screen dummy",
     [] {
         Bytes b = BasePart();
         MeshPart(b);
         Int(b, 0xFFFFFFFE);
         Text(b, "slot_a");
         return b;
     },
     [](CMemoryStream& s) {
         SRead out;
         CTemplateMenuScreenDummy r;
         r.Load(&s, out.id);
         out.base = r;
         out.text = r.m_slotName;
         out.value = r.m_duration;
         return out;
     },
     "m.bdae", "slot_a", -2, false},
    {"3D object",
     [] {
         Bytes b = BasePart();
         MeshPart(b);
         Text(b, "first");
         Text(b, "idle");
         b.push_back(0);
         b.push_back(7); // any nonzero byte is true
         return b;
     },
     [](CMemoryStream& s) {
         SRead out;
         CTemplateMenuObject3d r;
         r.Load(&s, out.id);
         out.base = r;
         out.text = r.m_clip;
         out.flag = r.m_usesMenuCamera;
         return out;
     },
     "m.bdae", "idle", 0, true},
};

} // namespace

TEST(Menu3dRecords, EveryFieldLandsInItsPlaceAndTheRecordEndsWhereItsBytesEnd)
{
    for (const SRecordCase& c : RecordCases) {
        Bytes b = c.bytes();
        b.push_back(0xAB); // the next record's first byte
        CMemoryStream s(b.data(), unsigned(b.size()), false);
        const SRead r = c.read(s);
        EXPECT_FALSE(s.HasError()) << c.what;
        ExpectBasePart(r.base, r.id, c.what);
        EXPECT_EQ(c.model, r.base.model) << c.what;
        EXPECT_EQ(c.text, r.text) << c.what;
        EXPECT_EQ(c.value, r.value) << c.what;
        EXPECT_EQ(c.flag, r.flag) << c.what;
        EXPECT_EQ(0xAB, s.ReadChar() & 0xFF) << c.what << ": read too much or too little";
    }
}

TEST(Menu3dRecords, ARecordCutShortSetsTheStreamError)
{
    for (const SRecordCase& c : RecordCases) {
        const Bytes whole = c.bytes();
        for (std::size_t cut : {std::size_t(0), std::size_t(4), whole.size() - 1}) {
            CMemoryStream s(whole.data(), unsigned(cut), false);
            c.read(s);
            EXPECT_TRUE(s.HasError()) << c.what << " cut at " << cut;
        }
    }
}
