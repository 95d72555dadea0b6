/*
 * Builds model descriptions in memory, writes them as binary images and loads them back, through
 * the file cache and CColladaDatabase or straight into res::File, to check what each layer finds,
 * shares, frees and refuses. The cache and texture fixtures each make a scratch folder and move
 * the process into it, so their tests name files by relative paths; the working directory is
 * shared by the whole process and has to be restored afterwards. The image tests work on byte
 * vectors instead, patching single fields and loading from a reader or in place. The remaining
 * tests cover path joining, the XML description with its tree dump, and textures leaving the
 * texture manager together with their model file.
 */
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaResFileManager.h"
#include "engine/collada/ColladaPaths.h"
#include "engine/collada/SColladaRecords.h"
#include "engine/collada/resFile.h"
#include "engine/core/IDevice.h"
#include "engine/io/CFileSystem.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IVideoDriver.h"
#include "tests/engine/collada/ModelFixtures.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/ChildProcess.h"
#include "tools/archive/ZipBuilder.h"
#include "tools/imagefiles/ImageFileWriters.h"
#include "tools/modelfile/lib/ModelText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <unistd.h>

// The model-file cache and the model database over the real file system and ZIP reader.
using namespace vantry;
using namespace vantry::collada;
namespace mf = ov::modelfile;

namespace {

// Extends the small model with duplicates and near misses for the lookup tests. The order of the
// additions is part of the contract: tests address materials, effects and segments by index, and
// several of them check which of two candidates comes first.
mf::SModelDesc LibraryModel()
{
    mf::SModelDesc d = ov::test::SmallModel();
    mf::SNodeDesc knee;
    knee.id = "knee";
    mf::SNodeDesc foot;
    foot.id = "foot";
    knee.children.push_back(foot);
    d.nodes[0].children.push_back(knee);
    mf::SNodeDesc second;
    second.id = "foot"; // a later top-level node of the same id: the first in depth order wins
    second.name = "second";
    d.nodes.push_back(second);
    d.images.push_back({"shared", "tex/a.tga", 1});
    d.effects = {"fxA", "fxB"};
    d.materials.push_back({"matA", "", "", "", 0});
    d.materials.push_back({"matCount", "", "", "", 2}); // index equal to the count: none
    // With the index 0xFFFFFFFF the effect has to come from the named file and URL: this material
    // must end at "fxE", the second effect of models/effects.bdae, while the next one names a file
    // that does not exist.
    d.materials.push_back({"matExt", "", "effects.bdae", "#fxE", 0xFFFFFFFFu});
    d.materials.push_back({"matMissing", "", "missing.bdae", "#fxE", 0xFFFFFFFFu});
    d.materials.push_back({"shared", "", "", "", 0xFFFFFFFFu}); // same id as the image
    d.clips.push_back({"walk", 0, 1000});
    // Animations for the type-matching rules: target, type, sub byte.
    struct SA
    {
        const char* id;
        const char* target;
        uint32_t type;
        uint32_t sub;
    };
    // "w2" stands before "w1" on purpose: a lookup that ignored the sub byte would answer "w2" for
    // both. The id "shared" is also the id of an image and a material, so that a search over
    // several kinds has to choose.
    const SA anims[] = {{"py", "knee", 3, 0},  {"rot9", "knee", 9, 0}, {"w2", "morph", 14, 2},
                        {"w1", "morph", 14, 1}, {"tex", "mat", 90, 0}, {"shared", "knee", 20, 0}};
    for (const SA& a : anims) {
        mf::SAnimationDesc ad;
        ad.id = a.id;
        mf::SChannelDesc c;
        c.target = a.target;
        c.type = a.type;
        c.subByte = a.sub;
        c.timeType = 1;
        ad.channels.push_back(c);
        d.animations.push_back(ad);
    }
    mf::SAnimationDesc param;
    param.id = "param";
    mf::SChannelDesc pc;
    pc.target = "mat";
    pc.type = 86;
    pc.parameterName = "DiffuseColor";
    param.channels.push_back(pc);
    d.animations.push_back(param);
    // The description was copied into the list, so changing the id and parameter name here leaves
    // the first animation as it was.
    param.id = "param2"; // another parameter of the same material
    param.channels[0].parameterName = "SpecularColor";
    d.animations.push_back(param);
    // Starts at 2000, exactly where the first segment ends, so that the boundary time has two
    // candidates. It reuses the vectors of the first segment, since only the times matter to the
    // segment lookup.
    d.segments.push_back({2000, 3000, false, d.segments[0].vectors});
    return d;
}

// Gives each test a fresh folder "mc" of model files and an empty cache over it. The databases are
// opened by path alone and still reach this cache, so a test can check from both sides who holds a
// file.
class ModelCache : public testing::Test
{
protected:
    void SetUp() override
    {
        char here[4096];
        ASSERT_NE(nullptr, getcwd(here, sizeof(here)));
        // The starting folder has to be saved before the change of directory, because TearDown
        // returns to it by this absolute path.
        start = here;
        ASSERT_EQ(0, std::system("rm -rf mc && mkdir -p mc/models/sub"));
        ASSERT_EQ(0, chdir("mc"));
        const ov::test::Image small = mf::WriteModelFile(ov::test::SmallModel());
        ASSERT_TRUE(mf::WriteBytes("models/a.bdae", small));
        ASSERT_TRUE(mf::WriteBytes("models/lib.bdae", mf::WriteModelFile(LibraryModel())));
        ASSERT_TRUE(mf::WriteBytes("models/b.zip", mf::WrapInZip(small)));
        // A single wrong byte at the start is enough to make the image refused, while the file
        // itself exists and can be read.
        ov::test::Image bad = small;
        bad[0] = 'X';
        ASSERT_TRUE(mf::WriteBytes("models/bad.bdae", bad));
        mf::SModelDesc effects;
        effects.effects = {"fxD", "fxE"};
        ASSERT_TRUE(mf::WriteBytes("models/effects.bdae", mf::WriteModelFile(effects)));
        mf::SModelDesc old = ov::test::SmallModel();
        old.version = "0,0,0,700";
        ASSERT_TRUE(mf::WriteBytes("models/old.bdae", mf::WriteModelFile(old)));
        fs = new io::CFileSystem();
        // The fixture keeps its own reference to the file system and gives it back in TearDown,
        // after the cache that works on it has been dropped.
        fs->grab();
        cache = new CResFileManager(fs, nullptr);
        // Keeps ZIP detection on after a plain file has loaded. Otherwise a test that opens
        // models/a.bdae first could not open models/b.zip afterwards.
        cache->m_detectZipOnce = false;
    }
    void TearDown() override
    {
        cache->drop();
        fs->drop();
        ASSERT_EQ(0, chdir(start.c_str()));
        // This buffer is static and outlives the file system object, so it is emptied to keep a
        // path stored in it from reaching later tests.
        io::CFileSystem::WorkingDirectory[0] = 0;
    }

    std::string start;
    io::CFileSystem* fs = nullptr;
    CResFileManager* cache = nullptr;
};

// Sharing is checked by pointer: asking twice gives the same object and one entry, and a database
// opened on the same path holds that object too instead of loading a second copy.
TEST_F(ModelCache, ALoadedFileIsSharedByItsAbsolutePath)
{
    CResFile* a = cache->get("models/a.bdae", true);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(a, cache->get("models/a.bdae", true));
    EXPECT_EQ(1u, cache->getFileCount());
    // With a null third argument load gives null and adds no entry, although models/lib.bdae is
    // there on disk.
    EXPECT_EQ(nullptr, cache->load("models/lib.bdae", true, nullptr));
    EXPECT_EQ(1u, cache->getFileCount());
    CColladaDatabase db("models/a.bdae");
    ASSERT_TRUE(db.isValid());
    EXPECT_EQ(a, db.getResFile());
    EXPECT_STREQ("0,0,0,777", db.getVersion());
}

TEST_F(ModelCache, AModelInsideAZipContainerLoadsFromItsImageEntry)
{
    CColladaDatabase db("models/b.zip");
    ASSERT_TRUE(db.isValid());
    const SNode* hip = db.getNode("hip");
    ASSERT_NE(nullptr, hip);
    EXPECT_FLOAT_EQ(1.5f, hip->position[0]);
}

TEST_F(ModelCache, ZipDetectionStopsAfterThePlainFileOnlyWhenAskedOnce)
{
    // Asking once means that the first plain file switches detection off, so the archive after it
    // gives null. The pass with true leaves the switch off, which is why both flags are set again,
    // and the cache is emptied because a cached a.bdae would be answered without a load.
    for (bool once : {true, false}) {
        SCOPED_TRACE(once);
        cache->unloadAll();
        cache->m_detectZip = true;
        cache->m_detectZipOnce = once;
        test::CCapturingLogger log;
        ASSERT_NE(nullptr, cache->get("models/a.bdae", true));
        EXPECT_EQ(!once, cache->m_detectZip);
        EXPECT_EQ(!once, cache->get("models/b.zip", true) != nullptr);
    }
}

// A file that does not load leaves nothing cached and gives null (and a reason); a file that
// is not there is an error through the engine's log, which a player sees, naming the file.
TEST_F(ModelCache, FilesThatDoNotLoadAreNotCached)
{
    // A ZIP archive stores an entry name both in front of the data and in the central directory,
    // so the loop renames every occurrence. Replacing just the first character keeps the name
    // length, and with it the offsets inside the archive, unchanged; the container stays readable
    // but holds no image entry.
    ov::test::Image zipWithoutImage = mf::WrapInZip(mf::WriteModelFile(ov::test::SmallModel()));
    const std::string entry = "little_endian_not_quantized.bdae";
    for (size_t at = 0; (at = std::string(zipWithoutImage.begin(), zipWithoutImage.end())
                                  .find(entry, at)) != std::string::npos;
         ++at)
        zipWithoutImage[at] = 'X';
    ASSERT_TRUE(mf::WriteBytes("models/empty.zip", zipWithoutImage));
    std::vector<std::string> printed;
    // Silences the console for the messages expected here. The hook is global, so it is set back
    // to null at the end, which the checks in the loop cannot skip because they do not return from
    // the test.
    os::Printer::Console = [](const char*) {};
    for (const char* name : {"models/bad.bdae", "models/empty.zip", "models/none.bdae"}) {
        SCOPED_TRACE(name);
        // A new log for each name, so that a message about one file cannot count for the next.
        test::CCapturingLogger log;
        EXPECT_EQ(nullptr, cache->get(name, true));
        EXPECT_EQ(0u, cache->getFileCount());
        bool notFound = false;
        for (const test::SLoggedMessage& m : log.messages())
            notFound |= m.Level == ELL_ERROR && m.Text == "File not found" && m.Hint == name;
        // Of the three names only models/none.bdae is absent. The other two exist and fail for
        // their content, so they must not be reported as missing.
        EXPECT_EQ(std::string(name) == "models/none.bdae", notFound);
        CColladaDatabase db(name);
        EXPECT_FALSE(db.isValid());
    }
    os::Printer::Console = nullptr;
}

// A model file in ZIP form whose image entry inflates to 300 MB (a ratio deflate allows) is
// refused from its declared size before anything is allocated: under a memory limit far below
// that size the load fails with a message instead of stopping the program, and asking again
// fails at once without opening the archive again.
TEST_F(ModelCache, AZipBombIsRefusedWithinBoundedMemoryAndRemembered)
{
    // 300u << 20 is 314572800 bytes of zeros once inflated, while the child below may use 160 <<
    // 20, that is 167772160 bytes; a load that tried to inflate the entry could not finish.
    const std::vector<unsigned char> archive =
        ov::tools::zipOfZeros("little_endian_not_quantized.bdae", 300u << 20);
    ASSERT_TRUE(mf::WriteBytes("models/bomb.zip", std::vector<uint8_t>(archive.begin(), archive.end())));

    // The memory limit has to apply to this load alone, hence a process of its own. The lambda
    // answers with a number that names the failed step: 1 for the first refusal, 2 for the second
    // request, 3 for an entry left in the cache, 0 for success.
    const int result = ov::test::RunInChild(
        [this] {
            os::Printer::Console = [](const char*) {};
            auto refusals = [](const test::CCapturingLogger& log) {
                int n = 0;
                for (const test::SLoggedMessage& m : log.messages())
                    n += m.Text.find("too large") != std::string::npos ? 1 : 0;
                return n;
            };
            test::CCapturingLogger log;
            if (cache->get("models/bomb.zip", true) != nullptr || refusals(log) != 1)
                return 1;
            // Emptied so that the second request is judged alone: it must give null again but log
            // no refusal, which shows that the answer was remembered.
            log.clear();
            if (cache->get("models/bomb.zip", true) != nullptr || refusals(log) != 0)
                return 2;
            return cache->getFileCount() == 0 ? 0 : 3;
        },
        60, std::size_t(160) << 20);
    EXPECT_EQ(0, result);  // -1: stopped by the memory limit or the time limit
}

TEST_F(ModelCache, UnloadAnswersByHoldersAndForce)
{
    struct SCase
    {
        bool held;
        bool force;
        const char* name;
        int result;
        bool cachedAfter;
    };
    // The results read: 0 removed with no holder, 2 refused because a database holds the file, 1
    // removed by force in spite of a holder, 3 no such file in the cache. In the last row a.bdae
    // stays cached because another name was asked for.
    const SCase cases[] = {
        {false, false, "models/a.bdae", 0, false},
        {true, false, "models/a.bdae", 2, true},
        {true, true, "models/a.bdae", 1, false},
        {false, false, "models/none.bdae", 3, true},
    };
    // Switched off so that a file leaves the cache through the unload calls under test and not
    // because its last database went away.
    cache->m_autoUnload = false;
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.held << c.force << c.name);
        cache->unloadAll();
        ASSERT_NE(nullptr, cache->get("models/a.bdae", true));
        CColladaDatabase db;
        if (c.held)
            db = CColladaDatabase("models/a.bdae");
        EXPECT_EQ(c.result, cache->unload(c.name, c.force));
        // With false, get answers from the cache only. With true it would load the file again and
        // hide that it had been removed.
        EXPECT_EQ(c.cachedAfter, cache->get("models/a.bdae", false) != nullptr);
        if (c.held) {
            // The database still holds its entry, also after a forced unload.
            EXPECT_STREQ("0,0,0,777", db.getVersion());
        }
    }
    cache->unloadAll();
    // Emptying a cache that is already empty is no error and also answers 0.
    EXPECT_EQ(0, cache->unloadAll());
    ASSERT_NE(nullptr, cache->get("models/a.bdae", true));
    // A file can also be named by its root record. A null root matches nothing and gives 3, as an
    // unknown name does.
    const SCollada* root = cache->get("models/a.bdae", false)->getRoot();
    EXPECT_EQ(3, cache->unload(static_cast<const SCollada*>(nullptr), false));
    EXPECT_EQ(0, cache->unload(root, false));
}

TEST_F(ModelCache, TheLastDatabaseUnloadsTheFileOnlyWithAutomaticUnloading)
{
    for (bool autoUnload : {true, false}) {
        cache->m_autoUnload = autoUnload;
        {
            CColladaDatabase db("models/a.bdae");
            CColladaDatabase copy = db;
            ASSERT_TRUE(copy.isValid());
            // Three references: one of the cache and one for each of the two databases. When the
            // block ends the two go, and the flag decides whether the cache then gives up its own.
            EXPECT_EQ(3, db.getResFile()->getReferenceCount());
        }
        EXPECT_EQ(!autoUnload, cache->get("models/a.bdae", false) != nullptr) << autoUnload;
    }
}

TEST_F(ModelCache, AWrongVersionIsReportedAndTheFileStillLoads)
{
    test::CCapturingLogger log;
    CColladaDatabase db("models/old.bdae");
    EXPECT_TRUE(db.isValid());
    // An assertion rather than an expectation, because the lines below index into the messages.
    // The check logs a block of seven lines, all counted here, and the fourth carries the version
    // found in the file.
    ASSERT_EQ(7u, log.messages().size());
    EXPECT_EQ("- Error - Collada binary version check failed -----", log.messages()[0].Text);
    EXPECT_EQ("0,0,0,700", log.messages()[3].Text);
    EXPECT_EQ(ELL_WARNING, log.messages()[0].Level);
}

TEST_F(ModelCache, MaterialsLinkTheirEffectsAndExternalFilesStayLoaded)
{
    test::CCapturingLogger log;
    CColladaDatabase db("models/lib.bdae");
    ASSERT_TRUE(db.isValid());
    // This list runs parallel to the materials of the file, with null for a material that has no
    // effect. Here entry 0 comes from a local index, entry 1 has an index equal to the effect
    // count, entry 2 comes from another file, entry 3 names a missing one and entry 4 names
    // nothing.
    const std::vector<const SEffect*>& links = db.getResFile()->MaterialEffects;
    ASSERT_EQ(5u, links.size());
    EXPECT_EQ(db.getEffect("fxA"), links[0]);
    EXPECT_EQ(nullptr, links[1]);
    ASSERT_NE(nullptr, links[2]);
    // Opened only to compare addresses: the link equals the effect seen through this database only
    // if both use the same loaded copy of effects.bdae, so the file must have stayed in the cache
    // since the material was linked.
    CColladaDatabase effects("models/effects.bdae");
    EXPECT_EQ(effects.getEffect("fxE"), links[2]);
    EXPECT_EQ(nullptr, links[3]);
    bool reported = false;
    for (const test::SLoggedMessage& m : log.messages())
        reported |= m.Text == "File : [missing.bdae] not found";
    EXPECT_TRUE(reported);
    EXPECT_EQ(nullptr, links[4]);
}

TEST_F(ModelCache, LookupsByNameKindAndNode)
{
    CColladaDatabase db("models/lib.bdae");
    ASSERT_TRUE(db.isValid());
    EXPECT_EQ(db.getMaterial(0), db.getMaterial("matA"));
    // Ids are compared with regard to case, and an index outside the list gives null on both
    // sides, as does index 0 of an empty list.
    EXPECT_EQ(nullptr, db.getMaterial("mata"));
    EXPECT_EQ(nullptr, db.getMaterial(99));
    EXPECT_EQ(nullptr, db.getMaterial(-1));
    EXPECT_EQ(nullptr, db.getCamera(0));
    EXPECT_EQ(db.getAnimationClip(0), db.getAnimationClip("walk"));

    struct SFind
    {
        const char* name;
        u32 kinds;
        u32 kindsAfter;
        bool found;
    };
    // The second argument of find goes in as a mask of the kinds to search and comes back as the
    // kind that was hit. For example "shared" with 4 | 16 comes back as 4, since the image is
    // reached before the material; a search without a hit leaves the mask as it was.
    const SFind finds[] = {
        {"shared", 0, 0, false},
        {"shared", 0xFF, 1, true},   // the animation comes first
        {"shared", 4 | 16, 4, true}, // then images before materials
        {"shared", 16, 16, true},
        {"walk", 0xFF, 2, true},
        {"nothing", 0xFF, 0xFF, false},
    };
    for (const SFind& f : finds) {
        u32 kinds = f.kinds;
        EXPECT_EQ(f.found, db.find(f.name, kinds) != nullptr) << f.name << " " << f.kinds;
        EXPECT_EQ(f.kindsAfter, kinds) << f.name << " " << f.kinds;
    }

    // Two nodes carry this id. Going down first, the search passes hip and knee and meets the
    // nameless foot before it reaches the second top-level node, so a null name identifies the
    // right one.
    const SNode* foot = db.getNode("foot");
    ASSERT_NE(nullptr, foot);
    EXPECT_EQ(nullptr, db.getFile().str(foot->name)); // the child of knee, not "second"
    // Given a start node, the search covers only what lies beneath it: knee is found from hip, but
    // hip is not found from knee.
    EXPECT_EQ(db.getNode("knee"), db.getNode("knee", *db.getNode("hip")));
    EXPECT_EQ(nullptr, db.getNode("hip", *db.getNode("knee")));
    EXPECT_EQ(nullptr, db.getNode("HIP"));
}

TEST_F(ModelCache, AnimationsMatchByTargetAndTypeFamily)
{
    CColladaDatabase db("models/lib.bdae");
    ASSERT_TRUE(db.isValid());
    struct SCase
    {
        const char* target;
        u32 type;
        u8 parameter;
        const char* expected; // animation id, null for none
    };
    // The requested type need not equal the type of the channel: the position channel "py" has
    // type 3 and answers requests for 1 and 2. For type 14 the parameter has to equal the sub
    // byte, so 1 skips "w2", passes on to "w1", and 3 finds nothing.
    const SCase cases[] = {
        {"knee", 2, 7, "py"}, // any position component, parameter ignored
        {"knee", 1, 0, "py"},
        {"knee", 5, 3, "rot9"},
        {"knee", 9, 0, "rot9"},
        {"knee", 6, 0, nullptr}, // angle about an axis matches only itself
        {"morph", 14, 1, "w1"},
        {"morph", 14, 2, "w2"},
        {"morph", 14, 3, nullptr},
        {"mat", 87, 0, "tex"}, // any texture transform
        {"mat", 256, 0, "tex"},
        {"knee", 20, 0, "shared"},
        {"Knee", 2, 0, nullptr},
    };
    for (const SCase& c : cases) {
        const SAnimation* a = db.getAnimation(c.target, c.type, c.parameter);
        // Null stands for no animation in both the table and the result; EXPECT_STREQ treats two
        // null pointers as equal and a null against a string as a failure, so no separate branch
        // is needed.
        const char* id = a ? db.getFile().str(a->id) : nullptr;
        EXPECT_STREQ(c.expected, id) << c.target << " " << c.type << " " << int(c.parameter);
    }
    // Parameter names are compared without regard to case but in full: "diffusecolor" finds
    // DiffuseColor, while "Specular" does not find SpecularColor.
    EXPECT_EQ(db.getAnimation("param"), db.getAnimation("mat", 86, "diffusecolor"));
    EXPECT_EQ(nullptr, db.getAnimation("mat", 86, "Specular"));
    // Looked up in its own database, an animation must be its own counterpart. "w1" has the same
    // target and type as "w2", so the sub byte has to take part in the match.
    EXPECT_EQ(db.getAnimation("w2"), db.getBlendableAnimation(db.getAnimation("w2")));
    // Material-parameter channels blend with the channel of the same parameter name.
    for (const char* id : {"param", "param2"})
        EXPECT_EQ(db.getAnimation(id), db.getBlendableAnimation(db.getAnimation(id))) << id;
    EXPECT_EQ(nullptr, db.getBlendableAnimation(static_cast<const SAnimation*>(nullptr)));
}

TEST_F(ModelCache, SegmentsAreFoundWithExclusiveEnds)
{
    CColladaDatabase db("models/lib.bdae");
    ASSERT_TRUE(db.isValid());
    ASSERT_EQ(2, db.getAnimationSegmentCount());
    const SAnimationSegment* first = db.getAnimationSegmentAt(0);
    const SAnimationSegment* second = db.getAnimationSegmentAt(1);
    // The segments run from 0 to 2000 and from 2000 to 3000. Time 1999 is still in the first, 2000
    // is already in the second, and 3000 and -5 lie in neither.
    const struct
    {
        int time;
        const SAnimationSegment* segment;
    } cases[] = {{0, first},     {1999, first},  {2000, second},
                 {2999, second}, {3000, second}, {-5, second}}; // no hit: the last segment
    for (const auto& c : cases)
        EXPECT_EQ(c.segment, db.getAnimationSegment(c.time)) << c.time;
    CAnimationData data;
    EXPECT_TRUE(db.getSegmentData(first, data));
    EXPECT_EQ(2, data.getVectorCount());
}

TEST_F(ModelCache, AMaterialOfAnotherFileComesWithADatabaseThatKeepsItLoaded)
{
    ASSERT_TRUE(mf::WriteBytes("models/sub/mats.bdae", mf::WriteModelFile(LibraryModel())));
    CColladaDatabase db("models/a.bdae");
    CColladaDatabase holder;
    // The name is taken relative to the folder of a.bdae, so it means models/sub/mats.bdae. The
    // database passed last receives that file, and the material pointer is good only while
    // something keeps the file loaded.
    const SMaterial* m = db.getMaterial("sub/mats.bdae", "matA", holder);
    ASSERT_NE(nullptr, m);
    EXPECT_TRUE(holder.isValid());
    EXPECT_STREQ("matA", holder.getFile().str(m->id));
    // Climbing from models reaches the working directory, which is itself "mc", so the name
    // becomes mc/models/a.bdae beneath it. That stays inside the allowed folder, but no such file
    // exists, and the answer is null.
    EXPECT_EQ(nullptr, db.getMaterial("../mc/models/a.bdae", "matA", holder) ? m : nullptr);
}

// Names from files are joined to the model's folder; ".." may climb within the working
// directory but never above it, and absolute names are refused.
TEST(ModelPaths, NamesFromFilesStayInsideTheDataFolder)
{
    char here[4096];
    ASSERT_NE(nullptr, getcwd(here, sizeof(here)));
    const std::string cwd = here;
    struct SCase
    {
        std::string folder;
        const char* name;
        std::string expected;
    };
    // An empty result means refused. From "models", one ".." reaches the working directory and is
    // accepted, while a second would leave it; from "models/char" the name "../tex/a.tga" ends at
    // "models/tex/a.tga". The test creates none of these files, so the answer depends on the path
    // text and not on what is on disk.
    const SCase cases[] = {
        {"models", "a.tga", "models/a.tga"},
        {"models/char", "../tex/a.tga", "models/tex/a.tga"},
        {"models", "../a.tga", "a.tga"},
        {"models", "../../a.tga", ""},
        {"models", "/etc/passwd", ""},
        {"models", "", ""},
        {"./models", "./x/./y.tga", "models/x/y.tga"},
        {cwd + "/models", "../tex/a.tga", cwd + "/tex/a.tga"},
        {cwd + "/models", "../../a.tga", ""},
        {"/elsewhere/models", "../a.tga", ""}, // outside the working directory: no climbing
        {"/elsewhere/models", "a.tga", "/elsewhere/models/a.tga"},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.expected, JoinInsideDataFolder(c.folder, c.name)) << c.folder << " " << c.name;
}

} // namespace

namespace {

// Effect files that name themselves or each other: every file of them can still be unloaded.
struct SEffectCycleCase
{
    const char* what;
    std::vector<std::pair<const char*, const char*>> files; // name, external effect file
    std::vector<const char*> unloadOrder;
    std::vector<bool> linked; // per file: its material found the external effect
};

} // namespace

TEST_F(ModelCache, EffectFilesThatNameEachOtherDoNotKeepEachOtherLoaded)
{
    // Loading pairA brings in pairB, which links back to pairA; a link from pairA to pairB would
    // then make each hold the other for good, so it is left out. pairB has to be unloaded first
    // because its link holds pairA. A file that names itself does get its link and can still be
    // unloaded.
    const SEffectCycleCase cases[] = {
        {"a file naming itself", {{"self.bdae", "self.bdae"}}, {"models/self.bdae"}, {true}},
        {"two files naming each other",
         {{"pairA.bdae", "pairB.bdae"}, {"pairB.bdae", "pairA.bdae"}},
         {"models/pairB.bdae", "models/pairA.bdae"},
         {false, true}}, // the file that would close the cycle gets no link
    };
    for (const SEffectCycleCase& c : cases) {
        for (const auto& file : c.files) {
            mf::SModelDesc d;
            d.effects = {"fxOwn"};
            // Each file has an effect of the same name, but the index 0xFFFFFFFF makes the
            // material go through the named file, so the link really tests the reference between
            // files.
            d.materials.push_back({"m", "", file.second, "#fxOwn", 0xFFFFFFFFu});
            ASSERT_TRUE(mf::WriteBytes(std::string("models/") + file.first,
                                       mf::WriteModelFile(d)))
                << c.what;
        }
        // Only the first file is requested. The others must be in the cache as a result of that,
        // which the loop below checks by asking with false.
        ASSERT_NE(nullptr, cache->get((std::string("models/") + c.files[0].first).c_str(), true))
            << c.what;
        for (size_t i = 0; i < c.files.size(); ++i) {
            CResFile* file = cache->get((std::string("models/") + c.files[i].first).c_str(), false);
            ASSERT_NE(nullptr, file) << c.what;
            ASSERT_EQ(1u, file->MaterialEffects.size()) << c.what;
            EXPECT_EQ(c.linked[i], file->MaterialEffects[0] != nullptr) << c.what << " " << i;
        }
        for (const char* name : c.unloadOrder)
            EXPECT_EQ(0, cache->unload(name, false)) << c.what << " " << name;
        EXPECT_EQ(0u, cache->getFileCount()) << c.what;
    }
}

// The resource image: relocation in both modes over a hand-typed file and written files,
// removable blocks, the dependency, and the refusal of damaged headers and slots.
using ov::test::CVectorReader;
using ov::test::Image;

namespace {

// The two ways an image is loaded: from a reader, into memory that belongs to the File, or
// directly in the memory of the caller, which relocation then changes.
enum class EMode
{
    Reader,
    Memory
};

// Loads an image in one mode; the image copy outlives the File in memory mode.
struct SLoaded
{
    // Declared before the File so that it is destroyed after it. It is a copy because loading in
    // place writes into the bytes, and the tests use one image for both modes.
    Image bytes;
    res::File file;
    int result = -1;
    SLoaded(const Image& image, EMode mode) : bytes(image)
    {
        if (mode == EMode::Reader) {
            // The reader lives only for the call, so whatever a test reads later must be in the
            // memory of the File by then.
            CVectorReader reader(bytes);
            result = file.Init(&reader);
        } else {
            result = file.Init(bytes.data(), u32(bytes.size()));
        }
    }
};

// Walks the small model from its root through each kind of reference, so that one wrongly
// relocated slot shows up as a null or a wrong value. It is shared by the tests that load the
// model in different ways and expect the same content.
void ExpectSmallModel(const res::File& f)
{
    const SCollada* root = f.getRoot<SCollada>();
    ASSERT_NE(nullptr, root);
    EXPECT_STREQ("0,0,0,777", f.str(root->version));
    EXPECT_EQ(1u, root->upAxis);
    EXPECT_EQ(2000, root->wholeFile.end);
    const SVisualScene* scene = f.at(root->visualScenes, 0);
    ASSERT_NE(nullptr, scene);
    const SNode* hip = f.at(scene->nodes, 0);
    ASSERT_NE(nullptr, hip);
    EXPECT_STREQ("hip", f.str(hip->id));
    EXPECT_STREQ("Hip", f.str(hip->name));
    // An id that was not given reads as a null string, not as an empty one; likewise an empty
    // child list has count 0 and gives null for its first element.
    EXPECT_EQ(nullptr, f.str(hip->scopeId));
    EXPECT_FLOAT_EQ(1.5f, hip->position[0]);
    EXPECT_FLOAT_EQ(-2.f, hip->position[1]);
    EXPECT_FLOAT_EQ(3.f, hip->position[2]);
    EXPECT_FLOAT_EQ(1.f, hip->rotation[3]);
    EXPECT_FLOAT_EQ(2.f, hip->scale[1]);
    EXPECT_EQ(1u, hip->visible);
    EXPECT_EQ(0, f.count(hip->children));
    EXPECT_EQ(nullptr, f.at(hip->children, 0));

    const SAnimation* anim = f.at(root->animations, 0);
    ASSERT_NE(nullptr, anim);
    const SChannel* channel = f.at(anim->channels, 0);
    ASSERT_NE(nullptr, channel);
    EXPECT_STREQ("hip", f.str(channel->target));
    EXPECT_EQ(1u, channel->type);
    const res::vector<SAnimationSegment>* segments = f.get(root->segments);
    ASSERT_NE(nullptr, segments);
    const SAnimationSegment* segment = f.at(*segments, 0);
    ASSERT_NE(nullptr, segment);
    EXPECT_EQ(2000, segment->endTime);

    // Key data through its self-relative offsets, then the accessor's oracle: frames 0/30/60
    // at 1000 ms give key 1, ratio 0.001, key times 999 and 1999.
    u64 left = 0;
    // Besides the address, region reports in its second argument how many bytes remain there, and
    // parse needs that number to stay within the key data.
    const u8* record = f.region(segment->data, left);
    CAnimationData data;
    ASSERT_TRUE(data.parse(record, left));
    ASSERT_EQ(2, data.getVectorCount());
    EXPECT_EQ(30, data.getVector(0)->data[1]);
    SAnimationAccessor acc(&f, anim, &data);
    EXPECT_TRUE(acc.checkKeys(0, 3, 4));
    s32 key = -1;
    f32 ratio = -1;
    // Time 1000 lies between the keys at 999 and 1999, so the key is 1 and the ratio is (1000 -
    // 999) / (1999 - 999) = 0.001.
    EXPECT_TRUE(acc.findKeyFrameNo(0, 1000, key, ratio));
    EXPECT_EQ(1, key);
    EXPECT_NEAR(0.001f, ratio, 1e-7f);
    EXPECT_EQ(999, acc.getKeyTime(0, 1));
    EXPECT_EQ(1999, acc.getKeyTime(0, 2));
    f32 value[3];
    // Each output is three floats, 12 bytes, so key 1 starts at byte 12. Copying the bytes avoids
    // reading floats through a byte pointer.
    std::memcpy(value, acc.getOutput(0)->data + 12 * key, 12);
    EXPECT_FLOAT_EQ(4.f, value[0]);
    EXPECT_FLOAT_EQ(6.f, value[2]);
}

TEST(ResImage, HandTypedAndWrittenFilesReadTheSameInBothModes)
{
    // The hand-typed image does not depend on the writer, so a mistake made alike in writing and
    // reading cannot pass unnoticed.
    const Image images[] = {ov::test::HandTypedModel(),
                            ov::modelfile::WriteModelFile(ov::test::SmallModel())};
    for (const Image& image : images)
        for (EMode mode : {EMode::Reader, EMode::Memory}) {
            SCOPED_TRACE(mode == EMode::Reader ? "reader" : "memory");
            SLoaded l(image, mode);
            ASSERT_EQ(0, l.result);
            EXPECT_TRUE(l.file.getHeader()->flags & res::RelocatedFlag);
            ExpectSmallModel(l.file);
        }
}

TEST(ResImage, RelocatingTheSameMemoryTwiceChangesNothing)
{
    Image image = ov::test::HandTypedModel();
    res::File first;
    ASSERT_EQ(0, first.Init(image.data(), u32(image.size())));
    // A snapshot after the first relocation; adding the base to a slot a second time would show as
    // a difference from it.
    const Image once = image;
    res::File second;
    ASSERT_EQ(0, second.Init(image.data(), u32(image.size())));
    EXPECT_EQ(once, image);
    ExpectSmallModel(second);
}

// A file written with either base offset relocates in place, and a second relocation of the
// same memory is a successful no-op: the relocated header's root no longer carries the base.
TEST(ResImage, RelocatingInPlaceTwiceWorksWithEitherBaseOffset)
{
    for (u32 base : {0u, 0x80000000u}) {
        ov::modelfile::SModelDesc d = ov::test::SmallModel();
        d.baseOffset = base;
        Image image = ov::modelfile::WriteModelFile(d);
        res::File first;
        ASSERT_EQ(0, first.Init(image.data(), u32(image.size()))) << std::hex << base;
        ExpectSmallModel(first);
        const Image once = image;
        res::File second;
        // The first File still refers to this memory, so the second one may succeed only by
        // leaving the bytes alone.
        ASSERT_EQ(0, second.Init(image.data(), u32(image.size()))) << std::hex << base;
        EXPECT_EQ(once, image) << std::hex << base;
        ExpectSmallModel(second);
    }
}

// Removable blocks: data-area pointers to a block reach the data after its kind mask, in both
// relocation modes; separate blocks free by kind, a shared allocation only when the mask covers
// every kind in it.
TEST(ResImage, RemovableBlocksResolveAndFreeByKind)
{
    struct SCase
    {
        bool separate;
        u32 mask;
        u32 freed;
        bool meshLeft, skinLeft;
    };
    // The count of freed blocks is by block and not by allocation: with both kinds in the mask a
    // shared allocation still gives 2. With only the mesh kind it gives 0, and both pointers keep
    // resolving.
    const SCase cases[] = {
        {true, res::BlockKindMesh, 1, false, true},
        {true, res::BlockKindMesh | res::BlockKindSkin, 2, false, false},
        {false, res::BlockKindMesh, 0, true, true}, // skin data still in use stays
        {false, res::BlockKindMesh | res::BlockKindSkin, 2, false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "separate " << c.separate << " mask " << c.mask);
        ov::modelfile::ResImageWriter w;
        w.setSeparateBlocks(c.separate);
        ov::modelfile::SRef root = w.data(16);
        w.setRoot(root);
        // Blocks are numbered in the order they are added, mesh 0 and skin 1, which the check of
        // getBlockKind(1) below relies on.
        const u32 mesh = w.addBlock(res::BlockKindMesh);
        const u32 skin = w.addBlock(res::BlockKindSkin);
        ov::modelfile::SRef m = w.blockData(mesh, 8);
        ov::modelfile::SRef s = w.blockData(skin, 8);
        w.putU32(m, 0x11111111);
        w.putU32(s, 0x22222222);
        w.putSlot(s + 4, m + 4); // a slot inside a block may point anywhere in the blocks
        w.putSlot(root, m);
        w.putSlot(root + 4, s);
        const Image image = w.finish();
        for (EMode mode : {EMode::Reader, EMode::Memory}) {
            SLoaded l(image, mode);
            ASSERT_EQ(0, l.result);
            const u32* words = l.file.getRoot<u32>();
            ASSERT_NE(nullptr, words);
            // The root words are relocated slots, not addresses, so each is wrapped in a res::ptr
            // and resolved by the File.
            const u32* meshData = l.file.get(res::ptr<u32>{words[0]});
            const u32* skinData = l.file.get(res::ptr<u32>{words[1]});
            ASSERT_NE(nullptr, meshData);
            ASSERT_NE(nullptr, skinData);
            EXPECT_EQ(0x11111111u, *meshData);
            EXPECT_EQ(0x22222222u, *skinData);
            // The slot at byte 4 of the skin block was pointed at byte 4 of the mesh block, which
            // is one u32 past the start of the mesh data.
            EXPECT_EQ(meshData + 1, l.file.get(res::ptr<u32>{skinData[1]}));
            EXPECT_EQ(res::BlockKindSkin, l.file.getBlockKind(1));
            if (mode == EMode::Memory)
                continue; // the caller's memory: nothing is freed
            EXPECT_EQ(c.freed, l.file.freeRemovable(c.mask));
            // The same slots are resolved again after freeing. The root lies in the data area and
            // stays readable, but a slot into a freed block must now give null instead of an old
            // address.
            EXPECT_EQ(c.meshLeft, l.file.get(res::ptr<u32>{words[0]}) != nullptr);
            EXPECT_EQ(c.skinLeft, l.file.get(res::ptr<u32>{words[1]}) != nullptr);
        }
    }
}

TEST(ResImage, ADependencyLoadsFirstAndItsNameIsChecked)
{
    struct SCase
    {
        std::string name;
        bool loads;
        int asked;
    };
    // A name that leaves the folder, is absolute or does not fit must be refused before the loader
    // is called, hence 0 calls in those rows. An accepted name is passed on once and unchanged.
    const SCase cases[] = {
        {"base.bdae", true, 1},
        {"x", true, 1},
        {"../outside.bdae", false, 0},
        {"/abs.bdae", false, 0},
        {std::string(255, 'n'), true, 1}, // 255 characters and the terminator fit 256 bytes
        {std::string(256, 'n'), false, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20));
        ov::modelfile::SModelDesc d = ov::test::SmallModel();
        d.dependency = c.name;
        const Image image = ov::modelfile::WriteModelFile(d);
        std::vector<std::string> asked;
        // The loader captures nothing, since it is passed on as a plain callback; the list it
        // fills reaches it through the user pointer. Returning true reports the dependency as
        // loaded, without loading anything here.
        auto loader = [](const char* name, void* user) {
            static_cast<std::vector<std::string>*>(user)->push_back(name);
            return true;
        };
        test::CCapturingLogger log;
        CVectorReader reader(image);
        res::File f;
        // Init answers 0 for success and 1 for a refused image.
        EXPECT_EQ(c.loads ? 0 : 1, f.Init(&reader, loader, &asked));
        ASSERT_EQ(size_t(c.asked), asked.size());
        if (c.asked) {
            EXPECT_EQ(c.name, asked[0]);
        }
    }
}

// Damaged files: each is refused with a logged reason and never read out of bounds.
TEST(ResImage, DamagedImagesAreRefused)
{
    const Image good = ov::test::HandTypedModel();
    typedef std::function<void(Image&)> Damage;
    struct SCase
    {
        const char* what;
        Damage damage;
        size_t readLimit;
    };
    using ov::test::Put32;
    // Each row changes a good image in one respect, so that a refusal can be traced to one check.
    // The positions 60 + 4 * n are entry n of the offset table, which has four bytes for each
    // entry. A read limit of size_t(-1) lets the reader deliver everything; the last row leaves
    // the bytes intact and stops one byte short.
    const SCase cases[] = {
        {"magic", [](Image& b) { b[3] = 'X'; }, size_t(-1)},
        {"header size", [](Image& b) { Put32(b, 0x08, 64); }, size_t(-1)},
        {"file size past the data", [](Image& b) { Put32(b, 0x0C, ov::test::HandSize + 4); },
         size_t(-1)},
        {"offset count past the file", [](Image& b) { Put32(b, 0x10, 0x40000000); }, size_t(-1)},
        {"string table not after the offsets", [](Image& b) { Put32(b, 0x1C, 124); }, size_t(-1)},
        {"root outside the data", [](Image& b) { Put32(b, 0x20, 40); }, size_t(-1)},
        {"removable size without blocks", [](Image& b) { Put32(b, 0x2C, 8); }, size_t(-1)},
        {"streamed size past the file", [](Image& b) { Put32(b, 0x38, 0x10000); }, size_t(-1)},
        {"base offset", [](Image& b) { Put32(b, 0x14, 4); }, size_t(-1)},
        {"marked relocated on disk", [](Image& b) { b[7] = 0x80; }, size_t(-1)},
        {"slot outside the file", [](Image& b) { Put32(b, 60 + 4 * 8, 0x7000); }, size_t(-1)},
        {"slot in the offset table", [](Image& b) { Put32(b, 60 + 4 * 8, 64); }, size_t(-1)},
        {"slot listed twice", [](Image& b) { Put32(b, 60 + 4 * 9, ov::test::HandNode); },
         size_t(-1)},
        {"content into the offset table",
         [](Image& b) { Put32(b, ov::test::HandNode, 64); }, size_t(-1)},
        {"content into another file",
         [](Image& b) { Put32(b, ov::test::HandNode, 0x80000010u); }, size_t(-1)},
        {"dependency name length 300",
         [](Image& b) {
             // Points the dependency slot of the header at existing data and writes 300 there as
             // the name length, more than the 256 bytes a name may take with its terminator.
             Put32(b, 0x24, ov::test::HandSegTable);
             Put32(b, ov::test::HandSegTable, 300);
         },
         size_t(-1)},
        {"short read", [](Image&) {}, ov::test::HandSize - 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        Image bad = good;
        c.damage(bad);
        test::CCapturingLogger log;
        CVectorReader reader(bad, c.readLimit);
        res::File f;
        EXPECT_EQ(1, f.Init(&reader));
        // A refused image must leave the File empty, so that neither the flag nor the header
        // suggests that something usable was loaded.
        EXPECT_FALSE(f.isLoaded());
        EXPECT_EQ(nullptr, f.getHeader());
        EXPECT_FALSE(log.messages().empty());
        // In memory the relocated mark means "done before", and no dependency is loaded.
        const std::string what = c.what;
        // The short read is left out as well: its bytes are undamaged, and in memory there is no
        // reader to fall short.
        if (c.readLimit == size_t(-1) && what != "marked relocated on disk" &&
            what.find("dependency") == std::string::npos) {
            res::File m;
            EXPECT_EQ(1, m.Init(bad.data(), u32(bad.size())));
        }
    }
}

// Records read through references never leave their region: a vector whose count runs past
// the image, a string without terminator, a misaligned record.
TEST(ResImage, ReferencesAreCheckedAgainstTheirRegion)
{
    Image image = ov::test::HandTypedModel();
    // 1000 nodes of 80 bytes would need 80000 bytes, far more than the image has. The load below
    // still succeeds, because such counts are met only when the records are read.
    ov::test::Put32(image, ov::test::HandScene + 8, 1000); // 1000 nodes of 80 bytes
    ov::test::Put32(image, ov::test::HandRoot + 148, 0x7fffffff);
    SLoaded l(image, EMode::Reader);
    ASSERT_EQ(0, l.result);
    const SCollada* root = l.file.getRoot<SCollada>();
    // A vector that does not fit its region counts as empty instead of being cut to the part that
    // fits, so a loop over count and at does nothing.
    EXPECT_EQ(0, l.file.count(root->visualScenes));
    EXPECT_EQ(nullptr, l.file.at(root->visualScenes, 0));
    EXPECT_EQ(nullptr, l.file.at(root->visualScenes, -1));
    EXPECT_EQ(nullptr, l.file.get(res::ptr<SNode>{3}));      // misaligned
    EXPECT_EQ(nullptr, l.file.get(res::ptr<SNode>{0x7fff0000})); // nowhere
    EXPECT_EQ(nullptr, l.file.str(String{0x7fff0000}));
}

} // namespace

// The modelfile tool's XML description and tree dump, through the engine's XML reader and
// model loader.
namespace {

TEST(ModelText, AnXmlDescriptionWritesAFileThatDumpsAsItsTree)
{
    // Leaves out most attributes on purpose: knee gives only its id and visibility, so the dump
    // has to show the defaults, position 0, rotation (0, 0, 0, 1) and scale 1.
    const std::string xml =
        "<model end=\"2000\">"
        "<node id=\"hip\" position=\"1 2 3\"><node id=\"knee\" visible=\"0\"/></node>"
        "<node id=\"tail\"/>"
        "<animation id=\"move\" target=\"hip\" type=\"1\" times=\"0 1000\" "
        "values=\"0 0 0 1 0 0\"/>"
        "<clip name=\"walk\" start=\"0\" end=\"1000\"/>"
        "<event key=\"500\" names=\"step dust\"/>"
        "<light id=\"sun\" type=\"3\"/>"
        "</model>";
    mf::SModelDesc d;
    std::string error;
    ASSERT_TRUE(mf::ModelFromXml(xml, d, error)) << error;
    const std::string dump = mf::DumpModel(mf::WriteModelFile(d));
    // Each entry is searched for as a piece of the dump, so it may be the start of a longer line,
    // and the order is not checked. The indentation matters: four spaces place knee beneath hip,
    // two keep tail at the top level. The last entry spans two lines to tie "sun" to the lights.
    const char* expected[] = {
        "model version \"0,0,0,777\"",
        "  node \"hip\" position (1, 2, 3)",
        "    node \"knee\" position (0, 0, 0) rotation (0, 0, 0, 1) scale (1, 1, 1) hidden",
        "  node \"tail\"",
        "  \"move\" target \"hip\" type 1 time type 4 vectors 0/1",
        "  \"walk\" 0..1000",
        "  0..2000 in image",
        "events 1",
        "lights 1\n  \"sun\"",
    };
    for (const char* line : expected)
        EXPECT_NE(std::string::npos, dump.find(line)) << line << "\nin:\n" << dump;
}

TEST(ModelText, RefusedInputsSayWhy)
{
    mf::SModelDesc d;
    std::string error;
    EXPECT_FALSE(mf::ModelFromXml("<scene/>", d, error));
    EXPECT_EQ("unknown element <scene>", error);
    EXPECT_FALSE(mf::ModelFromXml("", d, error));
    // Three bytes are no model, and the dump says so in its text instead of failing.
    EXPECT_EQ("not a loadable model file\n", mf::DumpModel({1, 2, 3}));
}

} // namespace

namespace {

// A device over the null driver in a folder of its own, with model files whose images name
// textures beside them.
class ModelTextures : public testing::Test
{
protected:
    void SetUp() override
    {
        char here[4096];
        ASSERT_NE(nullptr, getcwd(here, sizeof(here)));
        start = here;
        ASSERT_EQ(0, std::system("rm -rf mt && mkdir -p mt/models/tex"));
        ASSERT_EQ(0, chdir("mt"));
        ov::tools::STGAFile tga;
        tga.Width = 2;
        tga.Height = 2;
        // 2 by 2 pixels at three bytes each make the 12 bytes.
        tga.Data.assign(12, 0x80);
        for (const char* name : {"models/tex/a.tga", "models/tex/b.tga"})
            ASSERT_TRUE(mf::WriteBytes(name, ov::tools::writeTGA(tga)));
        mf::SModelDesc d = ov::test::SmallModel();
        d.images.push_back({"ia", "tex/a.tga", 0});
        d.images.push_back({"ib", "tex/b.tga", 0});
        d.images.push_back({"ia2", "tex/a.tga", 0}); // a second image of the same texture
        ASSERT_TRUE(mf::WriteBytes("models/t.bdae", mf::WriteModelFile(d)));
        // Created after the change of directory, so that the relative model and texture paths are
        // resolved in the scratch folder.
        device = createDevice(video::EDT_NULL, core::dimension2d<int>(64, 64), 16, false, false,
                              false, nullptr);
        ASSERT_NE(nullptr, device);
        // Belongs to the video driver of the device and must not be used once the device is
        // dropped.
        textures = device->getVideoDriver()->getTextureManager();
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp has failed, and then there may be no
        // device yet.
        if (device)
            device->drop();
        ASSERT_EQ(0, chdir(start.c_str()));
        io::CFileSystem::WorkingDirectory[0] = 0;
    }
    static std::string texturePath(const char* name) { return std::string("models/tex/") + name; }
    bool listed(const char* name) const
    {
        return textures->getId(texturePath(name).c_str()) != video::CTextureManager::InvalidId;
    }

    std::string start;
    IDevice* device = nullptr;
    video::CTextureManager* textures = nullptr;
};

} // namespace

// Unloading a model file takes its textures out of the texture manager once nothing else holds
// them, so the textures of the models of one level do not stay resident through the next. A
// texture somebody else still holds stays, and without automatic unloading they all stay.
TEST_F(ModelTextures, ReleasingAModelFileTakesItsTexturesOutOfTheManager)
{
    struct SCase
    {
        const char* what;
        bool autoUnload;
        bool holdB;
        bool aStays, bStays;
    };
    const SCase cases[] = {
        {"automatic unloading", true, false, false, false},
        {"a texture held elsewhere", true, true, false, true},
        {"no automatic unloading", false, false, true, true},
    };
    collada::CResFileManager* cache = device->getResFileManager();
    for (const SCase& c : cases) {
        cache->m_autoUnload = c.autoUnload;
        // Declared outside the inner block so that it outlives the database; in the second case it
        // is what keeps b.tga listed after the model file has gone.
        intrusive_ptr<video::ITexture> heldB;
        {
            CColladaDatabase db("models/t.bdae");
            ASSERT_TRUE(db.isValid()) << c.what;
            ASSERT_TRUE(listed("a.tga")) << c.what;
            ASSERT_TRUE(listed("b.tga")) << c.what;
            if (c.holdB)
                heldB = textures->get(textures->getId(texturePath("b.tga").c_str()));
        }
        // With automatic unloading off the file is still cached after its last database, so it is
        // unloaded by hand. The result 0 confirms that nothing held it, and the textures must stay
        // listed even then.
        if (!c.autoUnload) {
            EXPECT_EQ(0, cache->unload("models/t.bdae", false)) << c.what;
        }
        EXPECT_EQ(nullptr, cache->get("models/t.bdae", false)) << c.what;
        EXPECT_EQ(c.aStays, listed("a.tga")) << c.what;
        EXPECT_EQ(c.bStays, listed("b.tga")) << c.what;
        // Clears what this case left behind. A texture still listed would satisfy the checks after
        // the next load even if that load had brought in nothing.
        heldB.reset();
        for (const char* name : {"a.tga", "b.tga"})
            if (listed(name))
                textures->removeTexture(
                    textures->get(textures->getId(texturePath(name).c_str())).get());
    }
}
