// The game's file system: per-GPU variants of texture, model, batch, segment and shader names
// for each maker group and OpenGL ES version, existence, lookup order over the game archives,
// the engine's archives and the disk, and adding and removing game archives.
#include "game/app/CCustomFileSystem.h"
#include "game/app/CCustomPakReader.h"
#include "tests/support/IoFixtures.h"
#include "tools/archive/PakWriter.h"
#include "tools/ova/lib/OvaWriter.h"

#include <boost/intrusive_ptr.hpp>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vantry;
using ov::test::readAll;
using ov::test::writeDiskFile;
using ov::tools::OvaWriter;

namespace {

class FakeDevice : public IGraphicsDeviceInfo
{
public:
    FakeDevice(int makerFlag, bool gles2) : m_maker(makerFlag), m_gles2(gles2) {}
    bool isDeviceMaker(E_DEVICE_MAKER_FLAG flag) const override { return int(flag) == m_maker; }
    bool isOpenGLES2() const override { return m_gles2; }

private:
    int m_maker = -1;
    bool m_gles2 = false;
};

// The low-detail shader switch has no setter in the game; a test subclass reaches it.
class TestFileSystem : public CCustomFileSystem
{
public:
    void setLowDetailShaders(bool on) { LowDetailShaders = on ? 1 : 0; }
};

const int NoMaker = -1;

// Each test runs in a fresh folder of its own, which is the working directory of the process
// (the file system's own working directory stays empty).
class GameFileSystem : public ::testing::Test
{
protected:
    void SetUp() override
    {
        start = ov::test::currentDirectory();
        ASSERT_EQ(0, std::system("rm -rf gfs && mkdir gfs"));
        ASSERT_EQ(0, chdir("gfs"));
        fs.reset(new TestFileSystem());
    }
    void TearDown() override
    {
        fs.reset();
        ASSERT_EQ(0, chdir(start.c_str()));
    }

    // An archive whose entries hold their own names as data.
    static void writeArchive(const std::string& path, const std::vector<std::string>& names)
    {
        OvaWriter writer;
        for (const std::string& n : names)
            ASSERT_TRUE(writer.addPlain(n, n));
        ASSERT_TRUE(writer.writeFile(path));
    }

    // The name of the entry that opened (entries hold their names), or "<null>".
    std::string opened(const char* name)
    {
        io::IReadFile* file = fs->createAndOpenFile(name);
        if (!file)
            return "<null>";
        const std::string text = readAll(file);
        file->drop();
        return text;
    }

    std::string start;
    boost::intrusive_ptr<TestFileSystem> fs;
};

struct SVariantCase
{
    int maker; // an E_DEVICE_MAKER_FLAG, or NoMaker
    bool gles2;
    bool lowShaders;
    const char* asked;
    std::vector<std::string> archive;
    const char* expected; // the entry opened, or "<null>"
    const char* printed;
};

TEST_F(GameFileSystem, OpensTheVariantOfEachMakerGroupAndGLVersion)
{
    const SVariantCase Cases[] = {
        // PVR group: SAMSUNG / PLAYBOOK and MOTOROLA.
        {EDMF_SAMSUNG_PLAYBOOK, true, false, "tex/wall.tga", {"wall.pvr", "wall_gl1.pvr"}, "wall.pvr", ""},
        {EDMF_SAMSUNG_PLAYBOOK, false, false, "tex/wall.tga", {"wall.pvr", "wall_gl1.pvr"}, "wall_gl1.pvr", ""},
        {EDMF_SAMSUNG_PLAYBOOK, false, false, "tex/wall.tga", {"wall.pvr"}, "wall.pvr", ""},
        {EDMF_MOTOROLA, true, false, "w.psd", {"w.pvr", "w.atc"}, "w.pvr", ""},
        {EDMF_MOTOROLA, true, false, "w.psd", {"w.atc"}, "<null>", ""},
        // ATC group: HTC and SHARP, also any other maker and none.
        {EDMF_HTC, true, false, "a.png.tga", {"a.png.atc", "a.png.pvr"}, "a.png.atc", ""},
        {EDMF_HTC, true, false, "a.png.tga", {"a.png.pvr"}, "a.png.pvr", ""},
        {EDMF_HTC, true, false, "x.tga.bak", {"x.atc"}, "x.atc", ""},
        {EDMF_SHARP, false, false, "b.TGA", {"b_gl1.atc", "b.atc"}, "b_gl1.atc", ""},
        {EDMF_SHARP, true, false, "b.TGA", {"b_gl1.atc", "b.atc"}, "b.atc", ""},
        {NoMaker, true, false, "c.dds", {"c.atc", "c.pvr"}, "c.atc", ""},
        {NoMaker, false, false, "c.dds", {"c.pvr"}, "c.pvr", ""},
        {EDMF_UNUSED, true, false, "c.dds", {"c.atc"}, "c.atc", ""},
        // DXT group: LG / LGE.
        {EDMF_LG, false, false, "b.dds", {"b_gl1.dxt", "b.dxt"}, "b_gl1.dxt", "File b_gl1.dxt\n"},
        {EDMF_LG, false, false, "b.dds", {"b.dxt", "b.dds"}, "b.dxt", "File b_gl1.dxt\n"},
        {EDMF_LG, false, false, "b.dds", {"b.dds"}, "<null>", "File b_gl1.dxt\n"},
        {EDMF_LG, true, false, "b.dds", {"b_gl1.dxt", "b.dxt"}, "b.dxt", ""},
        {EDMF_LG, true, false, "b.dds", {"b.pvr", "b.atc"}, "<null>", ""},
        // The first extension of the list found, at its first occurrence.
        {EDMF_HTC, true, false, "q.tga.psd", {"q.tga.atc", "q.atc"}, "q.tga.atc", ""},
        // Models, batches and segments: the GL variant first, then the name asked.
        {NoMaker, true, false, "ship.bdae", {"ship_gl2.bdae", "ship.bdae"}, "ship_gl2.bdae", ""},
        {NoMaker, true, false, "ship.bdae", {"ship.bdae", "ship_gl1.bdae"}, "ship.bdae", ""},
        {NoMaker, false, false, "ship.bdae", {"ship_gl1.bdae", "ship_gl2.bdae"}, "ship_gl1.bdae", ""},
        {NoMaker, true, false, "level.batch", {"level_gl2.batch", "level.batch"}, "level_gl2.batch", ""},
        {NoMaker, false, false, "level.batch", {"level.batch", "level_gl2.batch"}, "level.batch", ""},
        {NoMaker, false, false, "zone1.btsegs", {"zone1_gl1.btsegs", "zone1.btsegs"}, "zone1_gl1.btsegs", ""},
        {NoMaker, true, false, "zone1.btsegs", {"zone1.btsegs"}, "zone1.btsegs", ""},
        {NoMaker, true, false, "m.bdae", {}, "<null>", ""},
        // Shaders: as named, unless the low-detail switch is on.
        {NoMaker, true, false, "fx.glsl", {"fx.glsl", "fx_LOW.glsl"}, "fx.glsl", ""},
        {NoMaker, true, true, "fx.glsl", {"fx.glsl", "fx_LOW.glsl"}, "fx_LOW.glsl", ""},
        {NoMaker, true, true, "fx.glsl", {"fx.glsl"}, "fx.glsl", ""},
        // Anything else as asked.
        {EDMF_LG, false, false, "menu.bsprite", {"menu.bsprite"}, "menu.bsprite", ""},
        {EDMF_LG, false, false, "menu.png", {"menu.pvr"}, "<null>", ""},
    };
    // The "File" line of the DXT group's first candidate is information: shown with OV_LOG=info.
    setenv("OV_LOG", "info", 1);
    for (const SVariantCase& c : Cases) {
        const std::string row = std::string(c.asked) + " maker " + std::to_string(c.maker) +
                                (c.gles2 ? " ES2" : " ES1") + (c.lowShaders ? " low" : "");
        fs.reset(new TestFileSystem());
        FakeDevice device(c.maker, c.gles2);
        fs->setGraphicsDeviceInfo(&device);
        fs->setLowDetailShaders(c.lowShaders);
        writeArchive("case.ova", c.archive);
        ASSERT_TRUE(fs->addCustomPakArchive("case.ova", true, true)) << row;
        testing::internal::CaptureStdout();
        const std::string got = opened(c.asked);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.expected, got) << row;
        EXPECT_NE(std::string::npos, printed.find(c.printed)) << row << ": " << printed;
        if (!*c.printed) {
            EXPECT_EQ(std::string::npos, printed.find("File ")) << row << ": " << printed;
        }
        fs.reset();
    }
    // By default a run prints its warnings and errors only.
    unsetenv("OV_LOG");
    fs.reset(new TestFileSystem());
    FakeDevice device(EDMF_LG, false);
    fs->setGraphicsDeviceInfo(&device);
    writeArchive("case.ova", {"b.dxt"});
    ASSERT_TRUE(fs->addCustomPakArchive("case.ova", true, true));
    testing::internal::CaptureStdout();
    EXPECT_EQ("b.dxt", opened("b.dds"));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    fs.reset();
}

TEST_F(GameFileSystem, TexturesAreNeverOpenedUnderTheNameAsked)
{
    ASSERT_TRUE(writeDiskFile("b.dds", "b.dds"));
    ASSERT_TRUE(writeDiskFile("a.tga", "a.tga"));
    FakeDevice lg(EDMF_LG, true);
    fs->setGraphicsDeviceInfo(&lg);
    EXPECT_EQ("<null>", opened("b.dds"));
    EXPECT_EQ("<null>", opened("a.tga"));
    // A variant on disk is found behind the game archives.
    ASSERT_TRUE(writeDiskFile("b.dxt", "b.dxt on disk"));
    EXPECT_EQ("b.dxt on disk", opened("b.dds"));
}

struct SExistCase
{
    int maker;
    const char* asked;
    std::vector<std::string> archive;
    std::vector<std::string> disk;
    bool exists;
};

TEST_F(GameFileSystem, ExistenceFollowsTheMakerGroupWithoutGLVariants)
{
    const SExistCase Cases[] = {
        {EDMF_SAMSUNG_PLAYBOOK, "a.tga", {"a.pvr"}, {}, true},
        {EDMF_SAMSUNG_PLAYBOOK, "a.tga", {}, {"a.pvr"}, true},
        {EDMF_SAMSUNG_PLAYBOOK, "a.tga", {"a.tga", "a_gl1.pvr"}, {"a.tga"}, false},
        {EDMF_SAMSUNG_PLAYBOOK, "a.tga", {"a.atc"}, {}, false},
        {EDMF_HTC, "a.tga", {"a.atc"}, {}, true},
        {EDMF_HTC, "a.tga", {"a.pvr"}, {}, true},
        {EDMF_HTC, "a.tga", {}, {"a.pvr"}, true},
        // Kept as the game does it: an ".atc" outside the game archives is not asked for.
        {EDMF_HTC, "a.tga", {}, {"a.atc"}, false},
        {NoMaker, "a.psd", {"a.atc"}, {}, true},
        {EDMF_LG, "a.dds", {"a.dxt"}, {}, true},
        {EDMF_LG, "a.dds", {}, {"a.dxt"}, true},
        {EDMF_LG, "a.dds", {"a.pvr", "a.dds"}, {"a.dds"}, false},
        {NoMaker, "ship.bdae", {"ship_gl2.bdae"}, {}, false},
        {NoMaker, "ship.bdae", {"ship.bdae"}, {}, true},
        {NoMaker, "ship.bdae", {}, {"ship.bdae"}, true},
        {NoMaker, "menu.bsprite", {}, {}, false},
    };
    for (const SExistCase& c : Cases) {
        const std::string row = std::string(c.asked) + " maker " + std::to_string(c.maker);
        ASSERT_EQ(0, std::system("rm -f ./*"));
        fs.reset(new TestFileSystem());
        FakeDevice device(c.maker, true);
        fs->setGraphicsDeviceInfo(&device);
        writeArchive("case.ova", c.archive);
        for (const std::string& d : c.disk)
            ASSERT_TRUE(writeDiskFile(d, "disk"));
        ASSERT_TRUE(fs->addCustomPakArchive("case.ova", true, true)) << row;
        EXPECT_EQ(c.exists, fs->existFile(c.asked)) << row;
        EXPECT_EQ(c.exists, fs->existFile(core::stringc(c.asked))) << row;
        fs.reset();
    }
}

TEST_F(GameFileSystem, WithoutDeviceInfoNoMakerAndOpenGLES1)
{
    EXPECT_EQ(CCustomFileSystem::ETG_ATC, fs->getTextureGroup());
    EXPECT_FALSE(fs->isOpenGLES2());
    writeArchive("case.ova", {"t_gl1.atc", "t.atc", "m_gl1.bdae", "m_gl2.bdae"});
    ASSERT_TRUE(fs->addCustomPakArchive("case.ova", true, true));
    EXPECT_EQ("t_gl1.atc", opened("t.tga"));
    EXPECT_EQ("m_gl1.bdae", opened("m.bdae"));
}

// ---- Lookup order and the archive list --------------------------------------------------------

TEST_F(GameFileSystem, GameArchivesComeFirstFirstAddedFirst)
{
    OvaWriter first, second;
    first.addPlain("same.txt", "first ova");
    second.addPlain("same.txt", "second ova");
    second.addPlain("only2.txt", "only in the second");
    ASSERT_TRUE(first.writeFile("first.ova"));
    ASSERT_TRUE(second.writeFile("second.ova"));
    ASSERT_TRUE(writeDiskFile("same.txt", "disk"));
    ASSERT_TRUE(writeDiskFile("a.pak", ov::tools::writePak({{"same.txt", "pak"}})));
    ASSERT_TRUE(fs->addPakFileArchive("a.pak", true, true));
    ASSERT_TRUE(fs->addCustomPakArchive("first.ova", true, true));
    ASSERT_TRUE(fs->addCustomPakArchive("second.ova", true, true));

    EXPECT_EQ("first ova", opened("data/SAME.TXT"));
    EXPECT_EQ("only in the second", opened("only2.txt"));
    EXPECT_TRUE(fs->existFile("only2.txt"));
    EXPECT_TRUE(fs->removeFileArchive("first.ova"));
    EXPECT_EQ("second ova", opened("same.txt"));
    EXPECT_TRUE(fs->removeFileArchive("second.ova"));
    EXPECT_EQ("pak", opened("same.txt"));
    EXPECT_FALSE(fs->existFile("only2.txt"));
    // No game archive of that name left: the engine's archives answer.
    EXPECT_TRUE(fs->removeFileArchive("a.pak"));
    EXPECT_EQ("disk", opened("same.txt"));
    EXPECT_FALSE(fs->removeFileArchive("second.ova"));
}

TEST_F(GameFileSystem, RemovingAnArchiveAddedTwiceRemovesTheLastAdded)
{
    // Two different archives under one name: the first "dup.ova" comes from inside an outer
    // game archive, the second, once the outer one is gone, from the disk.
    OvaWriter older;
    older.addPlain("x.txt", "older");
    const std::vector<unsigned char> olderBytes = older.finish();
    OvaWriter outer;
    outer.addPlain("dup.ova", std::string(olderBytes.begin(), olderBytes.end()));
    ASSERT_TRUE(outer.writeFile("outer.ova"));
    OvaWriter newer;
    newer.addPlain("x.txt", "newer");
    newer.addPlain("y.txt", "only newer");
    ASSERT_TRUE(newer.writeFile("dup.ova"));
    ASSERT_TRUE(fs->addCustomPakArchive("outer.ova", true, true));
    ASSERT_TRUE(fs->addCustomPakArchive("dup.ova", true, true));
    ASSERT_TRUE(fs->removeFileArchive("outer.ova"));
    ASSERT_TRUE(fs->addCustomPakArchive("dup.ova", true, true));

    EXPECT_EQ("older", opened("x.txt"));
    EXPECT_EQ("only newer", opened("y.txt"));
    EXPECT_TRUE(fs->removeFileArchive("dup.ova"));
    EXPECT_EQ("older", opened("x.txt"));
    EXPECT_EQ("<null>", opened("y.txt"));
    EXPECT_TRUE(fs->removeFileArchive("dup.ova"));
    EXPECT_EQ("<null>", opened("x.txt"));
}

TEST_F(GameFileSystem, AddingArchives)
{
    testing::internal::CaptureStdout();
    EXPECT_FALSE(fs->addCustomPakArchive("missing.ova", true, true));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos,
              printed.find("Could not open file. CustomPakArchive not added missing.ova"))
        << printed;

    // An archive inside a game archive already added opens from there, plain or scrambled.
    OvaWriter inner;
    inner.addScrambled("deep.txt", "inside the inner archive");
    const std::vector<unsigned char> innerBytes = inner.finish();
    const std::string innerText(innerBytes.begin(), innerBytes.end());
    OvaWriter outer;
    outer.addPlain("inner.ova", innerText);
    outer.addScrambled("hidden.ova", innerText);
    ASSERT_TRUE(outer.writeFile("outer.ova"));
    ASSERT_TRUE(fs->addCustomPakArchive("outer.ova", true, true));
    ASSERT_TRUE(fs->addCustomPakArchive("inner.ova", true, true));
    EXPECT_EQ("inside the inner archive", opened("deep.txt"));
    EXPECT_TRUE(fs->removeFileArchive("inner.ova"));
    EXPECT_EQ("<null>", opened("deep.txt"));
    ASSERT_TRUE(fs->addCustomPakArchive("hidden.ova", true, true));
    EXPECT_EQ("inside the inner archive", opened("deep.txt"));

    // An archive whose table does not fit the file is refused with a message; an empty one
    // is added.
    const std::vector<unsigned char> whole = inner.finish();
    OvaWriter cut;
    cut.addPlain("cut.ova", std::string(whole.begin(), whole.begin() + long(whole.size() / 2)));
    ASSERT_TRUE(cut.writeFile("holder.ova"));
    ASSERT_TRUE(fs->addCustomPakArchive("holder.ova", true, true));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(fs->addCustomPakArchive("cut.ova", true, true));
    const std::string refused = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, refused.find("The archive cut.ova is damaged")) << refused;
    writeArchive("empty.ova", {});
    EXPECT_TRUE(fs->addCustomPakArchive("empty.ova", true, true));

    fs->Init();
    EXPECT_EQ(fs->CFileSystem::getAbsolutePath("x/y.txt"), fs->getAbsolutePath("x/y.txt"));
}

TEST_F(GameFileSystem, DiskReferencesOpenThroughTheFileSystem)
{
    ASSERT_TRUE(writeDiskFile("intro.mp4", "video bytes"));
    OvaWriter writer;
    writer.addDiskReference("intro.mp4", "intro.mp4");
    writer.addDiskReference("gone.mp4", "gone.mp4");
    ASSERT_TRUE(writer.writeFile("videos.ova"));
    ASSERT_TRUE(fs->addCustomPakArchive("videos.ova", true, true));
    EXPECT_EQ("video bytes", opened("intro.mp4"));
    // A reference whose file is missing opens as null, not as an empty file.
    EXPECT_EQ("<null>", opened("gone.mp4"));
    ASSERT_TRUE(writeDiskFile("gone.mp4", "x"));
    EXPECT_EQ("x", opened("gone.mp4"));
}

} // namespace
