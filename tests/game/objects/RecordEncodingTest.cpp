// The record encoding and the dispatcher: the shared encoding terms, type ids outside the
// table, in-place re-reads, and the bounds on data that comes from outside.
#include "game/objects/ComponentRecords.h"
#include "game/objects/ComponentTemplates.h"
#include "tests/game/objects/ByteFixture.h"
#include "tools/golfile/lib/RecordWriter.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks the record reader from outside: bytes go in through a fixture stream, a type id picks the
// record class, and the tests look at the returned pointer, the field values, the stream position
// and the error flag. Generate makes a new record, while reloading fills one the caller already
// has. FilledRecordBytes and RecordBytes form a round trip, writing a filled record to bytes and
// later writing the record that was read, so two records are compared as byte vectors. The bounds
// tests then shorten the data or inflate its counts and expect null.
template <class R>
std::unique_ptr<R> Generate(int type, CMemoryStream& stream)
{
    IComponentBase* base = GenerateComponentTemplate(type, &stream);
    R* typed = dynamic_cast<R*>(base);
    // The dispatcher hands over a raw owning pointer. When the cast fails, the object is deleted
    // here through its base, so a wrong class ends as a null unique_ptr and not as a leak.
    if (base && !typed)
        delete base;
    return std::unique_ptr<R>(typed);
}

// Fills a record of the type with distinct values and returns its bytes.
std::vector<unsigned char> FilledRecordBytes(int type, int elements = 2)
{
    std::vector<unsigned char> bytes;
    WithComponentRecordType(type, [&](auto* tag) {
        using R = std::remove_pointer_t<decltype(tag)>;
        R record;
        // The first argument differs by 100 between neighbouring types: type 3 passes 301 and type
        // 4 passes 401. The second is the element count, two by default.
        CRecordFiller filler(type * 100 + 1, elements);
        filler(record);
        bytes = WriteRecordBytes(record);
    });
    return bytes;
}

// Requires base to be a non-null record of exactly this type, because the cast result is
// dereferenced at once. The callers assert that the record was created before they come here.
std::vector<unsigned char> RecordBytes(int type, IComponentBase* base)
{
    std::vector<unsigned char> bytes;
    WithComponentRecordType(type, [&](auto* tag) {
        using R = std::remove_pointer_t<decltype(tag)>;
        bytes = WriteRecordBytes(*dynamic_cast<R*>(base));
    });
    return bytes;
}

} // namespace

TEST(RecordDispatcher, IdsOutsideTheTableGiveNullAndReadNothing)
{
    // Eight bytes are on offer, enough for a two-integer record, so a position of 0 shows that the
    // id was refused and not that the data ran out.
    SBytes b;
    b.i32(5).i32(7);
    for (int type : {118, -1, 1000, -118}) {
        SFixtureStream f(b.m_bytes);
        EXPECT_EQ(nullptr, GenerateComponentTemplate(type, &f.m_stream)) << type;
        EXPECT_EQ(0u, f.m_stream.m_position) << type;
        // An unknown id is not a stream error: the caller gets null while the stream stays usable
        // at the same position.
        EXPECT_FALSE(f.m_stream.HasError()) << type;
        CComponentTeleport record;
        EXPECT_EQ(nullptr, ReloadComponentTemplate(&record, type, &f.m_stream)) << type;
        EXPECT_EQ(0u, f.m_stream.m_position) << type;
    }
}

TEST(RecordDispatcher, RecordsWithoutFieldsConsumeNothing)
{
    SBytes b;
    b.i32(1);
    for (int type : {52, 109, 110, 115, 116}) {
        SFixtureStream f(b.m_bytes);
        std::unique_ptr<IComponentBase> record(GenerateComponentTemplate(type, &f.m_stream));
        EXPECT_NE(nullptr, record) << type;
        EXPECT_EQ(0u, f.m_stream.m_position) << type;
        EXPECT_EQ(record.get(), ReloadComponentTemplate(record.get(), type, &f.m_stream)) << type;
        EXPECT_EQ(0u, f.m_stream.m_position) << type;
    }
}

TEST(RecordDispatcher, TwoIntegerLayoutReadsAndReloads)
{
    // Integers are stored with the high byte first, so 0, 0, 0, 5 reads as 5. Two of them take the
    // 8 bytes checked below.
    const std::vector<unsigned char> bytes = {0, 0, 0, 5, 0, 0, 0, 7};
    SFixtureStream f(bytes);
    std::unique_ptr<CComponentTeleport> teleport = Generate<CComponentTeleport>(77, f.m_stream);
    ASSERT_NE(nullptr, teleport);
    EXPECT_EQ(5, teleport->m_range);
    EXPECT_EQ(7, teleport->m_targetId);
    EXPECT_EQ(8u, f.m_stream.m_position);

    SFixtureStream g(bytes);
    CComponentZonesOcclusion occlusion;
    EXPECT_EQ(&occlusion, ReloadComponentTemplate(&occlusion, 2, &g.m_stream));
    EXPECT_EQ(5, occlusion.m_portalA);
    EXPECT_EQ(7, occlusion.m_portalB);
    EXPECT_EQ(8u, g.m_stream.m_position);
}

TEST(RecordDispatcher, ReloadRefusesARecordOfAnotherClass)
{
    SFixtureStream f({0, 0, 0, 5, 0, 0, 0, 7});
    CComponentTeleport teleport; // same layout as type 2, but not a type-2 record
    EXPECT_EQ(nullptr, ReloadComponentTemplate(&teleport, 2, &f.m_stream));
    // The position still at 0 proves that the class is compared before a field is read, so a
    // refused reload leaves both the bytes and the record alone.
    EXPECT_EQ(0u, f.m_stream.m_position);
    EXPECT_EQ(nullptr, ReloadComponentTemplate(nullptr, 77, &f.m_stream));
}

TEST(RecordEncoding, String16Lengths)
{
    struct SCase
    {
        std::vector<unsigned char> bytes;
        const char* text;
        // Counts the two length bytes plus the text: 2 + 3 = 5 for "abc" and 2 for an empty
        // string. The four bytes of the integer that follows are added in the check, giving 9 and
        // 6.
        unsigned consumed;
    };
    // The length is a signed 16-bit value. 0x8000 is -32768 and 0xFFFF is -1, and both read as
    // empty; the 9 behind them lands in the next field only if nothing was skipped.
    const SCase cases[] = {
        {{0x00, 0x03, 'a', 'b', 'c', 0, 0, 0, 9}, "abc", 5},
        {{0x80, 0x00, 0, 0, 0, 9}, "", 2},     // top bit set: empty, nothing more read
        {{0xFF, 0xFF, 0, 0, 0, 9}, "", 2},     // -1
        {{0x00, 0x00, 0, 0, 0, 9}, "", 2},
    };
    for (const SCase& c : cases) {
        SFixtureStream f(c.bytes);
        std::unique_ptr<CComponentRunScript> record = Generate<CComponentRunScript>(17, f.m_stream);
        ASSERT_NE(nullptr, record) << c.text;
        EXPECT_EQ(c.text, record->m_script);
        EXPECT_EQ(9, record->m_timerPeriod) << c.text;
        EXPECT_EQ(c.consumed + 4, f.m_stream.m_position) << c.text;
    }
}

TEST(RecordEncoding, Bool8IsAnyNonZeroByteAndUint8IsKept)
{
    SBytes b;
    b.i32(0).raw({0x7F, 0x80, 0x00, 0xFF}).raw({0x02}).f32(0).f32(0); // light: kind, colour, flag
    SFixtureStream f(b.m_bytes);
    std::unique_ptr<CComponentLight> light = Generate<CComponentLight>(10, f.m_stream);
    ASSERT_NE(nullptr, light);
    EXPECT_EQ(0x7F, light->m_color[0]);
    EXPECT_EQ(0x80, light->m_color[1]);
    EXPECT_EQ(0x00, light->m_color[2]);
    EXPECT_EQ(0xFF, light->m_color[3]);
    EXPECT_TRUE(light->m_lightFlag);
}

TEST(RecordEncoding, NegativeAndZeroCountsReadNoElements)
{
    // The last value is the smallest 32-bit integer, written as a subtraction because 2147483648
    // does not fit an int literal.
    for (int count : {0, -1, -2147483647 - 1}) {
        SBytes b;
        b.i32(count).i32(4).i32(-1); // meta zone: count; then the next record's bytes
        SFixtureStream f(b.m_bytes);
        std::unique_ptr<CComponentMetaZone> zone = Generate<CComponentMetaZone>(3, f.m_stream);
        ASSERT_NE(nullptr, zone) << count;
        EXPECT_TRUE(zone->m_zones.empty());
        // Just the count is consumed, 4 of the 12 bytes, so the reader of the next record starts
        // at the value 4.
        EXPECT_EQ(4u, f.m_stream.m_position) << count;
    }
}

TEST(RecordEncoding, ReloadReplacesVectorsAndStrings)
{
    CComponentMetaZone zone;
    zone.m_zones = {1, 2, 3};
    SBytes b;
    b.i32(1).i32(42);
    SFixtureStream f(b.m_bytes);
    ASSERT_EQ(&zone, ReloadComponentTemplate(&zone, 3, &f.m_stream));
    // A reload that appended would give {1, 2, 3, 42}.
    EXPECT_EQ(std::vector<int32_t>{42}, zone.m_zones);

    CComponentStateSet states; // nested: three states become one with an empty name
    states.m_states.resize(3);
    states.m_states[0].m_name = "old";
    states.m_states[0].m_animations.resize(2);
    SBytes s;
    s.i32(9).i32(1).str("").i32(0).b8(false).i32(0).i32(0).str("");
    // Five integers of the state itself, then a zero animation count and a zero trigger count. The
    // two animations set up above must vanish with the old state.
    s.i32(0).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0);
    SFixtureStream g(s.m_bytes);
    ASSERT_EQ(&states, ReloadComponentTemplate(&states, 12, &g.m_stream));
    ASSERT_EQ(1u, states.m_states.size());
    EXPECT_EQ("", states.m_states[0].m_name);
    EXPECT_TRUE(states.m_states[0].m_animations.empty());
    EXPECT_EQ(9, states.m_initialState);

    CComponentRunScript script;
    script.m_script = "old text";
    SFixtureStream h({0, 0, 0, 0, 0, 3});
    ASSERT_EQ(&script, ReloadComponentTemplate(&script, 17, &h.m_stream));
    EXPECT_TRUE(script.m_script.empty());
    EXPECT_EQ(3, script.m_timerPeriod);
}

// A count that claims more elements than the bytes left could hold fails at once, before it
// sizes anything: a few bytes cannot make the reader append two billion elements.
TEST(RecordBounds, CountsLargerThanTheDataFailWithoutAppending)
{
    SBytes b;
    // The count asks for 2147483647 integers of 4 bytes, but 8 bytes are left, which hold two.
    b.i32(0x7FFFFFFF).i32(1).i32(2);
    SFixtureStream f(b.m_bytes);
    EXPECT_EQ(nullptr, GenerateComponentTemplate(3, &f.m_stream));
    EXPECT_TRUE(f.m_stream.HasError());

    CComponentMetaZone zone;
    SFixtureStream g(b.m_bytes);
    EXPECT_EQ(nullptr, ReloadComponentTemplate(&zone, 3, &g.m_stream));
    EXPECT_TRUE(zone.m_zones.empty());

    // Three ints fit exactly; four do not.
    SBytes ok;
    // The count 3 needs 3 * 4 = 12 bytes and 12 are left. With the count 4 below, 16 are needed
    // for the same 12.
    ok.i32(3).i32(1).i32(2).i32(3);
    SFixtureStream h(ok.m_bytes);
    EXPECT_NE(nullptr, std::unique_ptr<IComponentBase>(GenerateComponentTemplate(3, &h.m_stream)));
    SBytes bad;
    bad.i32(4).i32(1).i32(2).i32(3);
    SFixtureStream k(bad.m_bytes);
    EXPECT_EQ(nullptr, GenerateComponentTemplate(3, &k.m_stream));
}

TEST(RecordBounds, NestedCountsAreCheckedAgainstWhatIsLeft)
{
    // A cinematic whose fifth list claims a million animated objects of 28 bytes each.
    SBytes b;
    b.i32(100).b8(false).f32(1.0f).b8(false).b8(false).b8(false);
    // Four empty lists come first. After the fifth count one integer is left, so 1000000 * 28
    // bytes are checked against 4 and the read fails.
    b.i32(0).i32(0).i32(0).i32(0).i32(1000000).i32(0);
    SFixtureStream f(b.m_bytes);
    EXPECT_EQ(nullptr, GenerateComponentTemplate(53, &f.m_stream));
    EXPECT_TRUE(f.m_stream.HasError());
}

TEST(RecordBounds, NullStreamFails)
{
    EXPECT_EQ(nullptr, GenerateComponentTemplate(0, nullptr));
    CComponentBase record;
    EXPECT_EQ(nullptr, ReloadComponentTemplate(&record, 0, nullptr));
}

// Every type id: a record filled with distinct values reads back from its bytes, consuming
// exactly them; every shorter prefix fails cleanly.
TEST(RecordRoundTrip, EveryTypeReadsWhatWasWrittenAndFailsOnEveryTruncation)
{
    for (int type = 0; type < kComponentTypeCount; ++type) {
        const std::vector<unsigned char> bytes = FilledRecordBytes(type);
        SFixtureStream f(bytes);
        std::unique_ptr<IComponentBase> record(GenerateComponentTemplate(type, &f.m_stream));
        ASSERT_NE(nullptr, record) << "type " << type;
        EXPECT_FALSE(f.m_stream.HasError()) << "type " << type;
        EXPECT_EQ(bytes.size(), f.m_stream.m_position) << "type " << type;
        EXPECT_EQ(bytes, RecordBytes(type, record.get())) << "type " << type;

        // Reading the bytes again into the same record gives the same record.
        SFixtureStream g(bytes);
        // The lists already hold elements at this point, so a reload that failed to clear them
        // would write more bytes than it read.
        EXPECT_EQ(record.get(), ReloadComponentTemplate(record.get(), type, &g.m_stream));
        EXPECT_EQ(bytes, RecordBytes(type, record.get())) << "type " << type;

        // Cuts run from 0 to one byte short of the full size. A record without fields has no bytes
        // and so skips this loop.
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            std::vector<unsigned char> prefix(bytes.begin(), bytes.begin() + cut);
            SFixtureStream t(prefix);
            EXPECT_EQ(nullptr, GenerateComponentTemplate(type, &t.m_stream))
                << "type " << type << " cut at " << cut;
            EXPECT_TRUE(t.m_stream.HasError()) << "type " << type << " cut at " << cut;
            EXPECT_LE(t.m_stream.m_position, cut);
        }
    }
}

// The encoded size of every record with empty lists and strings, where the record's
// description states it.
TEST(RecordSizes, EmptyRecordSizes)
{
    struct SCase
    {
        int type;
        std::size_t bytes;
    };
    // A string counts as its 2 length bytes, a list as its 4 count bytes. Type 9 is five flags, a
    // name, a list and an integer: 5 + 2 + 4 + 4 = 15.
    const SCase cases[] = {
        {2, 8},   {3, 4},    {4, 4},    {5, 39},   {7, 5},    {9, 15},   {10, 17},
        {11, 12}, {13, 49},  {15, 4},   {17, 6},   {20, 1},  {44, 76},  {49, 13},  {52, 0},
        {53, 32}, {56, 27},  {66, 66},  {67, 8},   {68, 8},  {69, 332}, {72, 4},   {74, 10},
        {76, 14}, {77, 8},   {78, 22},  {79, 8},   {80, 8},  {81, 13},  {82, 4},   {83, 8},
        {84, 4},  {85, 4},   {86, 8},   {87, 4},   {88, 4},  {89, 8},   {95, 9},   {105, 60},
        {106, 16}, {107, 45}, {108, 2}, {109, 0},  {110, 0}, {111, 22}, {112, 10}, {113, 40},
        {114, 16}, {115, 0}, {116, 0},
    };
    for (const SCase& c : cases) {
        std::size_t bytes = 0;
        WithComponentRecordType(c.type, [&](auto* tag) {
            bytes = RecordMinBytes<std::remove_pointer_t<decltype(tag)>>();
        });
        EXPECT_EQ(c.bytes, bytes) << "type " << c.type;
    }
    // Elements whose sizes are stated.
    EXPECT_EQ(24u, RecordMinBytes<CContainerStepsSounds>());
    EXPECT_EQ(18u, RecordMinBytes<CContainerLevel>());
    EXPECT_EQ(16u, RecordMinBytes<CContainerLevel_>());
    EXPECT_EQ(28u, RecordMinBytes<CContainerTracksAnimatedObject>());
    EXPECT_EQ(20u, RecordMinBytes<CContainerTrackPosEvent>());
    EXPECT_EQ(22u, RecordMinBytes<CContainerTrackRotEvent>());
    EXPECT_EQ(32u, RecordMinBytes<CContainerTrackCinematicCameraEvent>());
    EXPECT_EQ(16u, RecordMinBytes<CContainerTrackCinematicGameEvent>());
    EXPECT_EQ(34u, RecordMinBytes<CContainerCapsule_>()); // with the name's length field
    EXPECT_EQ(16u, RecordMinBytes<CContainerPoolEntry>());
    EXPECT_EQ(6u, RecordMinBytes<CContainerCollisionLink>()); // 9 with a 3-byte name
}

TEST(RecordDispatcher, EveryTypeIdHasItsOwnClass)
{
    // Distinct ids must create distinct classes, or a reload could accept a foreign record.
    std::unique_ptr<IComponentBase> records[kComponentTypeCount];
    for (int type = 0; type < kComponentTypeCount; ++type) {
        const std::vector<unsigned char> bytes = FilledRecordBytes(type);
        SFixtureStream f(bytes);
        records[type].reset(GenerateComponentTemplate(type, &f.m_stream));
        ASSERT_NE(nullptr, records[type]) << type;
    }
    for (int a = 0; a < kComponentTypeCount; ++a) {
        for (int b = 0; b < kComponentTypeCount; ++b) {
            if (a == b)
                continue;
            // The bytes are valid for type a, so the class of the record is what makes the reload
            // fail.
            SFixtureStream f(FilledRecordBytes(a));
            EXPECT_EQ(nullptr, ReloadComponentTemplate(records[b].get(), a, &f.m_stream))
                << "record of type " << b << " reloaded as type " << a;
        }
    }
}
