/*
 * Tests the effects library: a file image is loaded, an effect is looked up by name and its record
 * is read back through a stream. A file holds a little-endian directory of names and offsets,
 * followed by a block of big-endian records. The library has a single stream that each successful
 * lookup moves to the start of the found record, so a record has to be read before the next
 * lookup. Loading returns 0, or -1 for a bad file, and then the previous content stays.
 */
#include "game/app/CMemoryStream.h"
#include "game/render/CEffectsManager.h"
#include "tools/effectsfile/lib/EffectsFileWriter.h"

#include <gtest/gtest.h>

using effectsfile::Bytes;
using effectsfile::SEffect;

namespace {

// Builds an effect with the given number of default particle systems. With 0 the record ends after
// its system count.
SEffect effect(const char* name, int systems = 1)
{
    SEffect e{name, {}};
    for (int i = 0; i < systems; ++i)
        e.systems.emplace_back();
    return e;
}

int load(CEffectsManager& library, const Bytes& bytes)
{
    return library.Deserialize(bytes.data(), bytes.size());
}

// One effect, "fx", whose record holds no system, typed byte by byte from the layout: the
// little-endian directory, then the big-endian block.
const Bytes HandTyped = {
    6, 0, 0, 0,             // version 6
    1, 0, 0, 0,             // one effect
    2, 0, 0, 0, 'f', 'x',   // name length 2, "fx"
    0, 0, 0, 0,             // record at offset 0
    8, 0, 0, 0,             // data block of 8 bytes
    0, 2, 'f', 'x',         // record: 16-bit name length 2, "fx"
    0, 0, 0, 0,             // no particle system
};

// Comparing the writer's output with typed bytes fixes the layout itself; otherwise writer and
// reader could agree on the same mistake and still pass.
TEST(EffectsLibrary, HandTypedFileMatchesTheWriter)
{
    EXPECT_EQ(HandTyped, effectsfile::WriteEffectsFile({effect("fx", 0)}));
    CEffectsManager library;
    ASSERT_EQ(0, load(library, HandTyped));
    CMemoryStream* s = library.GetEffectStream("fx");
    ASSERT_NE(nullptr, s);
    std::string name;
    // The record repeats the name before the system count, so the two reads together use up the 8
    // bytes of the block.
    s->ReadString(name);
    EXPECT_EQ("fx", name);
    EXPECT_EQ(0, s->ReadInt());
    EXPECT_FALSE(s->HasError());
}

TEST(EffectsLibrary, LooksUpByExactNameTheFirstOfDuplicates)
{
    CEffectsManager library;
    ASSERT_EQ(0, load(library, effectsfile::WriteEffectsFile(
                                   {effect("smoke"), effect("fire", 2), effect("smoke", 3)})));
    // Duplicates are all counted, although only the first can be reached by name.
    EXPECT_EQ(3u, library.GetCount());
    EXPECT_EQ(nullptr, library.GetEffectStream("Smoke")) << "names are case-sensitive";
    EXPECT_EQ(nullptr, library.GetEffectStream("none"));
    CMemoryStream* smoke = library.GetEffectStream("smoke");
    ASSERT_NE(nullptr, smoke);
    // Records lie in file order, so position 0 is the first smoke; the third effect's record
    // starts further on.
    EXPECT_EQ(0u, smoke->m_position) << "the first smoke";
    CMemoryStream* fire = library.GetEffectStream("fire");
    EXPECT_EQ(smoke, fire) << "one shared stream, moved to the latest lookup";
    std::string name;
    fire->ReadString(name);
    EXPECT_EQ("fire", name);
    EXPECT_EQ(2, fire->ReadInt());
}

TEST(EffectsLibrary, AnEmptyFileLoadsAnEmptyLibrary)
{
    CEffectsManager library;
    ASSERT_EQ(0, load(library, effectsfile::WriteEffectsFile({})));
    EXPECT_EQ(0u, library.GetCount());
    EXPECT_EQ(nullptr, library.GetEffectStream(""));
}

struct SBadCase
{
    const char* name;
    Bytes bytes;
};

Bytes withVersion(std::uint32_t version)
{
    return effectsfile::WriteEffectsFile({effect("other")}, version);
}

// Keeps the first bytes of a valid file. The directory takes 25 bytes, so 14 ends inside the name
// and 30 leaves only 5 bytes of the data block.
Bytes truncated(size_t keep)
{
    Bytes b = effectsfile::WriteEffectsFile({effect("other")});
    b.resize(keep);
    return b;
}

// Overwrites four bytes of a valid file, lowest byte first as in the directory; patched(4,
// 0x7FFFFFFF) puts FF FF FF 7F over the effect count. The caller must leave four bytes after the
// position.
Bytes patched(size_t at, std::uint32_t value)
{
    Bytes b = effectsfile::WriteEffectsFile({effect("other")});
    for (int i = 0; i < 4; ++i)
        b[at + i] = std::uint8_t(value >> (8 * i));
    return b;
}

TEST(EffectsLibrary, BadFilesKeepThePreviousLibrary)
{
    // Directory of "other": version 0-3, count 4-7, length 8-11, name 12-16, offset 17-20,
    // data size 21-24.
    const SBadCase cases[] = {
        {"version 5", withVersion(5)},
        {"version 7", withVersion(7)},
        {"empty", {}},
        {"cut in the directory", truncated(14)},
        {"cut in the data block", truncated(30)},
        {"huge count", patched(4, 0x7FFFFFFF)},
        {"name longer than the file", patched(8, 0xFFFFFFF0)},
        {"offset past the block", patched(17, 100000)},
        {"data size past the file", patched(21, 0xFFFFFFFF)},
    };
    CEffectsManager library;
    ASSERT_EQ(0, load(library, effectsfile::WriteEffectsFile({effect("kept")})));
    // All cases run against the same library, so a refused file that damaged it would also show in
    // the cases after it.
    for (const SBadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(-1, load(library, c.bytes));
        EXPECT_EQ(1u, library.GetCount());
        EXPECT_NE(nullptr, library.GetEffectStream("kept"));
        EXPECT_EQ(nullptr, library.GetEffectStream("other"));
    }
}

TEST(EffectsLibrary, ReloadingReplacesEverything)
{
    CEffectsManager library;
    EXPECT_EQ(&library, CEffectsManager::Singleton);
    ASSERT_EQ(0, load(library, effectsfile::WriteEffectsFile({effect("a"), effect("b")})));
    ASSERT_EQ(0, load(library, effectsfile::WriteEffectsFile({effect("c")})));
    EXPECT_EQ(nullptr, library.GetEffectStream("a"));
    EXPECT_NE(nullptr, library.GetEffectStream("c"));
    // The cast selects the overload that takes one pointer; null gives -1.
    EXPECT_EQ(-1, library.Deserialize(static_cast<const char*>(nullptr)));
}

} // namespace
