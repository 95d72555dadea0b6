// The engine file system: lookup order over archives and disk, nested ZIP paths, names, the
// working directory and the file-name map.
#include "engine/io/CFileSystem.h"
#include "engine/io/FileMapScrambler.h"
#include "engine/io/ObscuringKeys.h"
#include "tests/support/IoFixtures.h"
#include "tools/archive/PakWriter.h"
#include "tools/archive/ZipBuilder.h"

#include <cstdlib>
#include <string>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vantry;
using namespace vantry::io;
using ov::test::readAll;
using ov::test::writeDiskFile;
using ov::test::zipWithEngineWriter;

namespace {

// The same name on disk, in a folder archive, a PAK and two ZIPs, in a folder of its own; the
// working directory is put back after each test.
class FileSystemFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        start = ov::test::currentDirectory();
        ASSERT_EQ(0, std::system("rm -rf fs && mkdir -p fs/folder/sub fs/dir"));
        ASSERT_TRUE(writeDiskFile("fs/same.txt", "disk"));
        ASSERT_TRUE(writeDiskFile("fs/folder/same.txt", "folder"));
        ASSERT_TRUE(writeDiskFile("fs/folder/sub/x.txt", "x"));
        ASSERT_TRUE(writeDiskFile("fs/secret.txt", "outside"));
        ASSERT_TRUE(writeDiskFile("fs/a.pak", ov::tools::writePak({{"same.txt", "pak"}})));
        ASSERT_TRUE(writeDiskFile("fs/a.zip", zipWithEngineWriter({{"same.txt", "zip1"}})));
        ASSERT_TRUE(writeDiskFile("fs/b.zip", zipWithEngineWriter({{"same.txt", "zip2"}})));
        ov::tools::ZipBuilder inner;
        inner.add({"c.txt", "nested", true, false, ""});
        const ov::test::Bytes innerZip = inner.finish();
        ASSERT_TRUE(writeDiskFile(
            "fs/dir/a.zip",
            zipWithEngineWriter({{"b.zip", std::string(innerZip.begin(), innerZip.end())}})));
        ASSERT_TRUE(writeDiskFile("fs/dir/plain.bin", "not an archive/c.txt"));
        fs = new CFileSystem();
        fs->grab();
    }
    void TearDown() override
    {
        fs->drop();
        ASSERT_EQ(0, chdir(start.c_str()));
        CFileSystem::WorkingDirectory[0] = 0;
    }

    std::string text(const char* name)
    {
        IReadFile* f = fs->createAndOpenFile(name);
        if (!f)
            return "<none>";
        const std::string t = readAll(f);
        f->drop();
        return t;
    }

    std::string start;
    CFileSystem* fs = nullptr;
};

} // namespace

TEST_F(FileSystemFixture, LookupOrderZipPakFolderDisk)
{
    EXPECT_EQ("disk", text("fs/same.txt"));
    ASSERT_TRUE(fs->addFolderFileArchive("fs/folder", true, true));
    EXPECT_EQ("folder", text("same.txt"));
    ASSERT_TRUE(fs->addPakFileArchive("fs/a.pak", true, true));
    EXPECT_EQ("pak", text("same.txt"));
    ASSERT_TRUE(fs->addZipFileArchive("fs/b.zip", true, true, 0));
    ASSERT_TRUE(fs->addZipFileArchive("fs/a.zip", true, true, 0));
    EXPECT_EQ("zip2", text("same.txt"));
    EXPECT_TRUE(fs->existFile("same.txt"));
    EXPECT_FALSE(fs->existFile("nothing.txt"));

    EXPECT_TRUE(fs->removeFileArchive("fs/b.zip"));
    EXPECT_EQ("zip1", text("same.txt"));
    EXPECT_TRUE(fs->removeFileArchive("fs/a.zip"));
    EXPECT_EQ("pak", text("same.txt"));
    EXPECT_TRUE(fs->removeFileArchive("fs/a.pak"));
    EXPECT_EQ("folder", text("same.txt"));
    EXPECT_FALSE(fs->removeFileArchive("fs/unknown"));
    EXPECT_TRUE(fs->removeFileArchive("fs/folder/"));
    EXPECT_EQ("<none>", text("same.txt"));

    EXPECT_FALSE(fs->addZipFileArchive("fs/missing.zip", true, true, 0));
    EXPECT_FALSE(fs->addPakFileArchive("fs/missing.pak", true, true));
}

// The file system hands the release on to its ZIP archives: by archive file name to that
// archive alone, without a name to all of them, summing what they gave back.
TEST_F(FileSystemFixture, PoolHandlesAreReleasedPerArchiveOrForAll)
{
    ASSERT_TRUE(writeDiskFile("fs/pool.zip",
                              zipWithEngineWriter({{"a", "AAAA"}, {"b", "BBBB"}, {"c", "CCCC"}})));
    ASSERT_TRUE(writeDiskFile("fs/more.zip", zipWithEngineWriter({{"d", "DDDD"}, {"e", "EEEE"}, {"f", "FFFF"}})));
    ASSERT_TRUE(fs->addZipFileArchive("fs/pool.zip", true, true, 4));
    ASSERT_TRUE(fs->addZipFileArchive("fs/more.zip", true, true, 4));
    EXPECT_EQ(0u, fs->releaseUnusedPoolHandles());

    // Each archive's first open file reads through the archive file itself; later ones take
    // pooled copies, which stay in the pool when their file closes. An archive gives back the
    // copies no file uses while at least two of its files are open.
    IReadFile* a = fs->createAndOpenFile("a");
    IReadFile* b = fs->createAndOpenFile("b");
    IReadFile* c = fs->createAndOpenFile("c");
    IReadFile* d = fs->createAndOpenFile("d");
    IReadFile* e = fs->createAndOpenFile("e");
    IReadFile* f = fs->createAndOpenFile("f");
    ASSERT_TRUE(a && b && c && d && e && f);
    c->drop();
    f->drop();
    EXPECT_EQ(0u, fs->releaseUnusedPoolHandles("fs/unknown.zip"));
    EXPECT_EQ(1u, fs->releaseUnusedPoolHandles("fs/pool.zip"));
    EXPECT_EQ(0u, fs->releaseUnusedPoolHandles("fs/pool.zip"));
    EXPECT_EQ("AAAA", readAll(a));
    EXPECT_EQ("BBBB", readAll(b));

    IReadFile* c2 = fs->createAndOpenFile("c");
    ASSERT_NE(nullptr, c2);
    c2->drop();
    EXPECT_EQ(2u, fs->releaseUnusedPoolHandles()); // one from each archive
    EXPECT_EQ(0u, fs->releaseUnusedPoolHandles());
    EXPECT_EQ("DDDD", readAll(d));
    EXPECT_EQ("EEEE", readAll(e));
    a->drop();
    b->drop();
    d->drop();
    e->drop();
}

TEST_F(FileSystemFixture, FolderArchives)
{
    ASSERT_TRUE(fs->addFolderFileArchive("fs/folder/", false, false));
    EXPECT_FALSE(fs->addFolderFileArchive("fs/folder/", false, false));
    IReadFile* f = fs->createAndOpenFile("sub/x.txt");
    ASSERT_NE(nullptr, f);
    EXPECT_STREQ("sub/x.txt", f->getFileName());
    EXPECT_STREQ("fs/folder/sub/x.txt", f->getFullPath());
    f->drop();
    EXPECT_TRUE(fs->existFile("sub/x.txt"));
    // A name that would leave the folder is not opened through it.
    EXPECT_FALSE(fs->existFile("../secret.txt"));
    EXPECT_EQ("outside", text("fs/secret.txt")); // the disk step still opens disk names
}

// Names from data and scripts are opened only inside the data folder: a ".." component is
// refused whatever the separator, while absolute names (the application's own save paths) and
// names that merely contain dots still open.
TEST_F(FileSystemFixture, NamesThatClimbOutOfTheFolderAreRefused)
{
    ASSERT_TRUE(writeDiskFile("fs/dir/..name", "dots"));
    const std::string absolute = start + "/fs/secret.txt";
    struct SCase
    {
        std::string name;
        const char* expected;
    };
    const SCase Cases[] = {
        {"fs/secret.txt", "outside"},
        {absolute, "outside"},
        {"fs/dir/..name", "dots"},
        {"fs/dir/../secret.txt", "<none>"},
        {"fs/dir\\..\\secret.txt", "<none>"},
        {"../" + start.substr(start.rfind('/') + 1) + "/fs/secret.txt", "<none>"},
        {"fs/dir/a.zip/../../secret.txt", "<none>"},
    };
    for (const SCase& c : Cases) {
        EXPECT_EQ(c.expected, text(c.name.c_str())) << c.name;
        EXPECT_EQ(std::string(c.expected) != "<none>", fs->existFile(c.name.c_str())) << c.name;
    }
}

TEST_F(FileSystemFixture, NestedZipPaths)
{
    EXPECT_EQ("nested", text("fs/dir/a.zip/b.zip/c.txt"));
    EXPECT_EQ("<none>", text("fs/dir/a.zip/b.zip/missing.txt"));
    EXPECT_EQ("<none>", text("fs/dir/plain.bin/c.txt"));
    EXPECT_EQ("<none>", text("fs/nothing/here.txt"));
    // Through a registered archive too.
    ASSERT_TRUE(fs->addFolderFileArchive("fs/dir", true, true));
    EXPECT_EQ("nested", text("a.zip/b.zip/c.txt"));
}

TEST_F(FileSystemFixture, NamesAndDirectories)
{
    EXPECT_EQ("a/b", fs->getFileDir("a/b\\c.txt"));
    EXPECT_EQ(".", fs->getFileDir("c.txt"));
    EXPECT_EQ("b.c", fs->getFileBasename("a/b.c.d", false));
    EXPECT_EQ("b.c.d", fs->getFileBasename("a/b.c.d", true));
    EXPECT_EQ("c", fs->getFileBasename("a.b/c", false));

    const std::string work = start + "/fs";
    EXPECT_FALSE(fs->changeWorkingDirectoryTo("fs/does-not-exist"));
    EXPECT_STREQ("", fs->getWorkingDirectory());
    EXPECT_FALSE(fs->changeWorkingDirectoryTo(std::string(1100, 'd').c_str()));
    // A relative directory is found from the current one and kept as the directory reached,
    // so disk names are put under it once, not twice.
    ASSERT_TRUE(fs->changeWorkingDirectoryTo("fs"));
    EXPECT_STREQ(work.c_str(), fs->getWorkingDirectory());
    EXPECT_EQ("disk", text("same.txt"));
    ASSERT_TRUE(fs->changeWorkingDirectoryTo("folder/sub"));
    EXPECT_EQ("x", text("x.txt"));
    ASSERT_TRUE(fs->changeWorkingDirectoryTo("../.."));
    EXPECT_STREQ(work.c_str(), fs->getWorkingDirectory());
    ASSERT_TRUE(fs->changeWorkingDirectoryTo(work.c_str()));
    EXPECT_STREQ(work.c_str(), fs->getWorkingDirectory());
    EXPECT_EQ((work + "/x/y").c_str(), fs->getAbsolutePath("x/y"));
    EXPECT_EQ("/x", fs->getAbsolutePath("/x"));
    IReadFile* f = fs->createAndOpenFile("same.txt");
    ASSERT_NE(nullptr, f);
    EXPECT_STREQ("same.txt", f->getFileName());
    EXPECT_STREQ((work + "/same.txt").c_str(), f->getFullPath());
    f->drop();
    // A name with a colon or a leading "/" is opened as given, without the working directory
    // in front; a relative one still finds its file, the process being in that directory.
    ASSERT_TRUE(writeDiskFile(work + "/c:x", "colon"));
    EXPECT_EQ("colon", text("c:x"));
    for (const std::string& asGiven : {std::string("c:x"), work + "/same.txt"}) {
        IReadFile* g = fs->createAndOpenFile(asGiven.c_str());
        ASSERT_NE(nullptr, g) << asGiven;
        EXPECT_EQ(asGiven, g->getFullPath());
        g->drop();
    }

    IFileList* list = fs->createFileList();
    EXPECT_EQ(0u, list->getFileCount());
    EXPECT_EQ(nullptr, list->getFileName(0));
    EXPECT_EQ(nullptr, list->getFullFileName(0));
    EXPECT_FALSE(list->isDirectory(0));
    list->drop();
}

TEST_F(FileSystemFixture, MemoryAndWriteFiles)
{
    EXPECT_EQ(nullptr, fs->createMemoryReadFile(nullptr, 4, "m", false));
    char block[] = "memory";
    IReadFile* m = fs->createMemoryReadFile(block, 6, "m", false);
    EXPECT_EQ("memory", readAll(m));
    m->drop();
    IWriteFile* w = fs->createAndWriteFile("fs/written.txt", false);
    ASSERT_NE(nullptr, w);
    w->write("abc", 3);
    w->drop();
    EXPECT_EQ("abc", text("fs/written.txt"));
}

TEST_F(FileSystemFixture, FileNameMapSendsNamesToMaskedFiles)
{
    std::string masked = "REAL-CONTENT";
    maskFirstBytes(reinterpret_cast<u8*>(&masked[0]), masked.size(), 0);
    ASSERT_TRUE(writeDiskFile("fs/hidden.bin", masked));
    std::string plain = "hidden.bin:levels/l01.lvc\n../secret.txt:escape.txt\n";
    plain += obscuring::FileMapMarker;
    std::string stored = plain;
    scrambleFileMap(reinterpret_cast<u8*>(&stored[0]), stored.size(), 0x33);
    ASSERT_TRUE(writeDiskFile("fs/names.map", stored));
    ASSERT_TRUE(writeDiskFile("fs/bad.map", "no marker here"));

    EXPECT_FALSE(fs->addObfuscationFileMap("fs/missing.map", 0x33, "fs/"));
    EXPECT_FALSE(fs->addObfuscationFileMap("fs/bad.map", 0x33, "fs/"));
    ASSERT_TRUE(fs->addObfuscationFileMap("fs/names.map", 0x33, "fs/"));
    EXPECT_EQ("REAL-CONTENT", text("levels/l01.lvc"));
    EXPECT_EQ("REAL-CONTENT", text(".\\levels\\l01.lvc"));
    // A target that climbs out of the prefix folder is not taken into the map.
    EXPECT_EQ(0u, CFileSystem::ObfuscationMap.count("escape.txt"));
    CFileSystem::ObfuscationMap.clear();
}

namespace {

std::vector<std::string> listNames(IFileList* list)
{
    std::vector<std::string> names;
    for (u32 i = 0; i < list->getFileCount(); ++i)
        names.push_back(std::string(list->isDirectory(i) ? "d:" : "f:") + list->getFileName(i));
    return names;
}

TEST_F(FileSystemFixture, FolderListingsStayUnderTheWorkingDirectory)
{
    ASSERT_TRUE(fs->changeWorkingDirectoryTo((start + "/fs").c_str()));
    IFileList* top = fs->createFileList("");
    ASSERT_NE(nullptr, top);
    EXPECT_EQ((std::vector<std::string>{"d:dir", "d:folder", "f:a.pak", "f:a.zip", "f:b.zip",
                                        "f:same.txt", "f:secret.txt"}),
              listNames(top));
    EXPECT_STREQ("same.txt", top->getFullFileName(5));
    top->drop();

    // A link leading out of the data folder is not listed.
    const std::string link = start + "/fs/folder/outside";
    ASSERT_EQ(0, symlink("/", link.c_str()));
    IFileList* folder = fs->createFileList("folder");
    unlink(link.c_str());
    ASSERT_NE(nullptr, folder);
    EXPECT_EQ((std::vector<std::string>{"d:..", "d:sub", "f:same.txt"}), listNames(folder));
    EXPECT_EQ("folder", text(folder->getFullFileName(2))); // the full name opens
    folder->drop();

    for (const char* refused : {"/etc", "../fs", "folder/../..", "..", "missing"})
        EXPECT_EQ(nullptr, fs->createFileList(refused)) << refused;
    EXPECT_EQ(start + "/fs", ov::test::currentDirectory()); // listing changes no directory
}

} // namespace
