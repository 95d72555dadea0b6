// The sound file system: search order between disk and archive, archive lookups without case
// and paths, windows onto the archive, names that leave their folder, directory parts.
#include <cstring>
#include <sys/stat.h>

#include "extern/AUVO/src/auvo_zip_reader.h"
#include "tests/extern/AUVO/src/AuvoTestFiles.h"
#include "tools/soundfile/lib/StoredZipWriter.h"

using namespace auvo;
using auvotest::SoundFileSystemTest;
using ov::test::Bytes;
using ov::test::ZipEntrySpec;

namespace {

// The terminating zero is left out, so an entry's size equals the visible text length and the
// tests can compare contents directly.
Bytes Text(const char* s)
{
    return Bytes(s, s + std::strlen(s));
}

// Reads one byte at a time from the current position until Read returns anything but 1. For a
// window onto the archive that point is the end of the entry, so bytes of a neighbouring entry
// would show up in the result. The caller still has to close the file.
std::string ReadAll(FileInterface* file)
{
    std::string s;
    char c = 0;
    while (file->Read(&c, 1, 1) == 1)
        s += c;
    return s;
}

// Builds the shared archive, with one entry for each header variation the lookups must cope with.
// Adding or removing an entry changes the file count checked in the lookup test.
void WriteArchive(const char* name)
{
    ZipEntrySpec theme{"Music/Theme.WAV", Text("archived theme"), 0, 0, Bytes()};
    ZipEntrySpec both{"both.txt", Text("from archive"), 0, 0, Bytes()};
    // The 8 marks the entry as deflated, which is method 8 in ZIP; the other entries here use 0,
    // stored.
    ZipEntrySpec packed{"packed.txt", Text("deflated?"), 8, 0, Bytes()};
    // In a ZIP local header the extra field lies between the name and the data. A reader that
    // ignored its four bytes would return "xyzwafter e" instead of "after extra".
    ZipEntrySpec extra{"extra.txt", Text("after extra"), 0, 0, Text("xyzw")};
    ZipEntrySpec described{"described.txt", Text("sizes after the name"), 0, 8, Text("e")};
    ZipEntrySpec other{"other.txt", Text("second signature"), 0, 0, Bytes(), 0x05044C51u};
    auvotest::WriteFile(name, ov::test::WriteStoredZip({theme, both, packed, extra, described,
                                                         other}));
}

} // namespace

TEST_F(SoundFileSystemTest, ArchiveLookupIgnoresCaseAndPaths)
{
    WriteArchive("sounds.zip");
    FileSystemInterface* fs = FileSystemInterface::GetInstance();
    ASSERT_EQ(0, fs->SetArchive("sounds.zip", true, true, true));
    const CZipReader* zip = fs->GetArchive();
    ASSERT_NE(nullptr, zip);
    // The count includes packed.txt, although looking that entry up fails further down.
    EXPECT_EQ(6, zip->getFileCount());

    // The entry is stored as "Music/Theme.WAV", so these names match only if case is ignored and
    // the folder is dropped on both sides, with either kind of slash.
    for (const char* name : {"theme.wav", "sfx/theme.wav", "sfx\\THEME.wav", "Theme.WAV"}) {
        FileInterface* file = fs->OpenFile(name, AUVO_FILE_RB);
        ASSERT_NE(nullptr, file) << name;
        EXPECT_TRUE(file->IsWindow());
        EXPECT_EQ("archived theme", ReadAll(file)) << name;
        fs->CloseFile(file);
    }
    FileInterface* extra = fs->OpenFile("extra.txt", AUVO_FILE_RB);
    ASSERT_NE(nullptr, extra);
    EXPECT_EQ("after extra", ReadAll(extra));  // the extra field is skipped
    fs->CloseFile(extra);
    for (const char* name : {"described.txt", "other.txt"}) {
        FileInterface* file = fs->OpenFile(name, AUVO_FILE_RB);
        ASSERT_NE(nullptr, file) << name;
        EXPECT_EQ(name[0] == 'd' ? "sizes after the name" : "second signature", ReadAll(file));
        fs->CloseFile(file);
    }

    int offset = 0, size = 0;
    EXPECT_FALSE(zip->getFileInfo("packed.txt", offset, size));  // compressed: absent
    EXPECT_EQ(nullptr, fs->OpenFile("packed.txt", AUVO_FILE_RB));
}

// both.txt has a different text on disk and in the archive, so the content read shows which place
// was searched first.
TEST_F(SoundFileSystemTest, SearchOrderFollowsTheArchiveFirstFlag)
{
    WriteArchive("sounds.zip");
    auvotest::WriteFile("both.txt", Text("from disk"));
    FileSystemInterface* fs = FileSystemInterface::GetInstance();

    struct SOrderCase
    {
        bool archiveFirst;
        const char* expected;
    };
    const SOrderCase cases[] = {{false, "from disk"}, {true, "from archive"}};
    for (const SOrderCase& c : cases) {
        ASSERT_EQ(0, fs->SetArchive("sounds.zip", true, true, c.archiveFirst));
        FileInterface* file = fs->OpenFile("both.txt", AUVO_FILE_RB);
        ASSERT_NE(nullptr, file);
        EXPECT_EQ(c.expected, ReadAll(file)) << c.archiveFirst;
        fs->CloseFile(file);
        // Only in the archive: found either way.
        FileInterface* only = fs->OpenFile("theme.wav", AUVO_FILE_RB);
        ASSERT_NE(nullptr, only);
        fs->CloseFile(only);
    }
    // A failed SetArchive does not keep the previous archive: GetArchive turns null, and
    // theme.wav, which opened in the loop above, is no longer found.
    EXPECT_EQ(-1, fs->SetArchive("missing.zip", true, true, true));
    EXPECT_EQ(nullptr, fs->GetArchive());
    EXPECT_EQ(nullptr, fs->OpenFile("theme.wav", AUVO_FILE_RB));
}

TEST_F(SoundFileSystemTest, WindowReadsAndSeeksStayInsideTheEntry)
{
    ZipEntrySpec e{"w.bin", Bytes(10, 7), 0, 0, Bytes()};
    // A second entry follows so that a read running past the window would meet real archive bytes
    // rather than the end of the file.
    ZipEntrySpec after{"after.bin", Bytes(20, 9), 0, 0, Bytes()};
    auvotest::WriteFile("w.zip", ov::test::WriteStoredZip({e, after}));
    FileSystemInterface* fs = FileSystemInterface::GetInstance();
    ASSERT_EQ(0, fs->SetArchive("w.zip", false, false, true));
    FileInterface* file = fs->OpenFile("w.bin", AUVO_FILE_RB);
    ASSERT_NE(nullptr, file);

    // Forty bytes, enough for the full request of ten 4-byte items even if the window failed to
    // shorten it.
    std::uint32_t items[10] = {0};
    EXPECT_EQ(0, file->Seek(4, AUVO_FILE_SEEK_SET));
    EXPECT_EQ(1, file->Read(items, 4, 10));  // 6 bytes left: 1 item, 2 bytes stay
    EXPECT_EQ(8, file->Tell());
    // Two bytes are left at position 8, less than one item, so nothing is read.
    EXPECT_EQ(0, file->Read(items, 4, 1));
    EXPECT_EQ(0, file->Write(items, 1, 1));

    EXPECT_EQ(0, file->Seek(0, AUVO_FILE_SEEK_END));
    EXPECT_EQ(10, file->Tell());
    EXPECT_EQ(-1, file->Seek(1, AUVO_FILE_SEEK_END));
    EXPECT_EQ(10, file->Tell());
    EXPECT_EQ(-1, file->Seek(11, AUVO_FILE_SEEK_SET));
    EXPECT_EQ(10, file->Tell());
    // A seek past the end keeps the old position, but one before the start makes Tell return -1
    // afterwards.
    EXPECT_EQ(-1, file->Seek(-1, AUVO_FILE_SEEK_SET));
    EXPECT_EQ(-1, file->Tell());
    EXPECT_EQ(-1, file->Seek(0, 9));
    fs->CloseFile(file);
    EXPECT_EQ(-1, fs->CloseFile(nullptr));
}

// SetArchive returns 0 for all three damaged files, so success does not mean that anything was
// indexed; only the file count tells.
TEST_F(SoundFileSystemTest, DamagedArchivesIndexOnlyWhatTheyHold)
{
    FileSystemInterface* fs = FileSystemInterface::GetInstance();
    // Not a ZIP at all.
    auvotest::WriteFile("junk.zip", Bytes{'J', 'U', 'N', 'K', 0, 0, 0, 0});
    ASSERT_EQ(0, fs->SetArchive("junk.zip", true, true, true));
    EXPECT_EQ(0, fs->GetArchive()->getFileCount());

    // An overlong name is passed over; the entry after it is still found.
    ZipEntrySpec longName{std::string(1100, 'n'), Text("long"), 0, 0, Bytes()};
    ZipEntrySpec next{"next.txt", Text("next"), 0, 0, Bytes()};
    auvotest::WriteFile("long.zip", ov::test::WriteStoredZip({longName, next}));
    ASSERT_EQ(0, fs->SetArchive("long.zip", true, true, true));
    // Unlike a compressed entry, one with an overlong name is not counted at all.
    EXPECT_EQ(1, fs->GetArchive()->getFileCount());
    int offset = 0, size = 0;
    EXPECT_TRUE(fs->GetArchive()->getFileInfo("next.txt", offset, size));

    // An entry whose data passes the end of the archive is not indexed.
    Bytes cut = ov::test::WriteStoredZip({ZipEntrySpec{"cut.txt", Bytes(64, 1), 0, 0, Bytes()}});
    // Keeps the 30-byte local header, the 7 characters of "cut.txt" and 20 of the 64 data bytes.
    // The header still promises 64, and the central directory behind the data is gone too.
    cut.resize(30 + 7 + 20);
    auvotest::WriteFile("cut.zip", cut);
    ASSERT_EQ(0, fs->SetArchive("cut.zip", true, true, true));
    EXPECT_EQ(0, fs->GetArchive()->getFileCount());
}

TEST_F(SoundFileSystemTest, NamesStayInsideTheirFolder)
{
    mkdir("data", 0755);
    auvotest::WriteFile("data/in.txt", Text("inside"));
    auvotest::WriteFile("top.txt", Text("outside"));
    FileSystemInterface* fs = FileSystemInterface::GetInstance();
    ASSERT_EQ(0, fs->PushDirectory("data/"));
    FileInterface* in = fs->OpenFile("in.txt", AUVO_FILE_RB);
    ASSERT_NE(nullptr, in);
    EXPECT_EQ("inside", ReadAll(in));
    fs->CloseFile(in);
    // Covers a direct climb, a climb hidden behind a subfolder (one level down, two up), a
    // backslash and an absolute path. top.txt does exist one level above data/, so the first name
    // is refused for leaving the folder, not because its target is absent.
    for (const char* name : {"../top.txt", "a/../../top.txt", "..\\top.txt", "/etc/hostname"})
        EXPECT_EQ(nullptr, fs->OpenFile(name, AUVO_FILE_RB)) << name;
    // The -1 is no sign of failure here: the pushed folder is gone, and top.txt then opens by its
    // plain name.
    EXPECT_EQ(-1, fs->PopDirectory());
    FileInterface* top = fs->OpenFile("top.txt", AUVO_FILE_RB);
    ASSERT_NE(nullptr, top);
    fs->CloseFile(top);
    EXPECT_EQ(-1, fs->PushDirectory(nullptr));
}

// The result keeps its final slash and needs room for the terminator: "a/b/" takes 5 bytes, so
// capacity 5 succeeds and 4 gives -1. A path without a slash also gives -1, but leaves an empty
// string in the buffer.
TEST(SoundFileSystem, GetDirectoryKeepsThePathUpToItsLastSlash)
{
    struct SDirCase
    {
        const char* path;
        int capacity;
        int result;
        // Null means the buffer's content is not checked for that case.
        const char* out;
    };
    const SDirCase cases[] = {
        {"a/b/c.wav", 5, 0, "a/b/"},
        {"a/b/c.wav", 64, 0, "a/b/"},
        {"a/b/c.wav", 4, -1, nullptr},
        {"c.wav", 64, -1, ""},
    };
    for (const SDirCase& c : cases) {
        // Filled beforehand, so the case expecting an empty string passes only if GetDirectory
        // really writes to the buffer.
        char out[64] = "unchanged";
        EXPECT_EQ(c.result, FileSystemInterface::GetDirectory(out, c.capacity, c.path)) << c.path;
        if (c.out) {
            EXPECT_STREQ(c.out, out) << c.path;
        }
    }
    char out[8];
    EXPECT_EQ(-1, FileSystemInterface::GetDirectory(out, 8, nullptr));
    EXPECT_EQ(-1, FileSystemInterface::GetDirectory(nullptr, 8, "a/b"));
}
