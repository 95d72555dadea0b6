// The pool of scene copies of one model file: copies are built five at a time through the
// game's model factory (detail-level roots), handed out visible and taken back hidden; a model
// file that gives nothing, or a name outside the data folder, gives no copy.
#include "engine/core/IDevice.h"
#include "engine/io/CFileSystem.h"
#include "engine/scene/ISceneNode.h"
#include "game/app/AppGlobals.h"
#include "game/app/CScNodesPool.h"
#include "game/render/CColladaLODSceneNode.h"
#include "tools/modelfile/lib/ModelFileWriter.h"
#include "tools/modelfile/lib/SampleScenes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace mf = ov::modelfile;

namespace {

// The working directory stands for the data folder: SetUp moves into a fresh "pool" folder holding
// one model and puts a null-video device in the global g_device.
struct SNodesPoolFixture : ::testing::Test
{
    void SetUp() override
    {
        char cwd[1024];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
        previous = cwd;
        ASSERT_EQ(0, std::system("rm -rf pool && mkdir -p pool"));
        ASSERT_EQ(0, chdir("pool"));
        ASSERT_TRUE(mf::WriteBytes("room.bdae", mf::WriteModelFile(mf::RoomScene())));
        g_device = vantry::createDevice(vantry::video::EDT_NULL,
                                        vantry::core::dimension2d<int>(1024, 600), 16, false,
                                        false, false, nullptr);
        ASSERT_NE(nullptr, g_device);
    }
    void TearDown() override
    {
        // TearDown also runs after a fatal failure in SetUp, when createDevice may have given
        // null.
        if (g_device)
            g_device->drop();
        g_device = nullptr;
        vantry::intrusive_ptr<vantry::io::IFileSystem> clear(new vantry::io::CFileSystem());
        ASSERT_EQ(0, chdir(previous.c_str()));
    }
    std::string previous;
};

} // namespace

TEST_F(SNodesPoolFixture, CopiesAreBuiltFiveAtATimeAndHandedOutVisible)
{
    // The pool is a local, so it is gone before TearDown drops the device.
    CScNodesPool pool("room.bdae");
    pool.Init(0);
    vantry::scene::ISceneNode* first = pool.GetElement();
    ASSERT_NE(nullptr, first);
    // One request builds a whole batch: five copies exist, one is in use.
    EXPECT_EQ(5u, pool.Capacity());
    EXPECT_EQ(1u, pool.Used());
    EXPECT_NE(nullptr, dynamic_cast<CColladaRootLODSceneNode*>(first)) << "the game's factory";
    EXPECT_TRUE(first->isVisible());
    vantry::scene::ISceneNode* second = pool.GetElement();
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second) << "each copy is a tree of its own";
    EXPECT_TRUE(pool.FreeElement(first));
    EXPECT_FALSE(first->isVisible());
    // Freeing the first copy leaves the second in slot 0, so a slot index is no lasting handle to
    // a copy.
    EXPECT_EQ(second, pool.Slot(0));
    EXPECT_FALSE(pool.FreeElement(first)) << "taken back once";
    pool.Clear();
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(0u, pool.Used());
    // The sixth request goes past a batch of five, so a second batch brings the capacity to 10.
    for (unsigned i = 0; i < 6; ++i)
        ASSERT_NE(nullptr, pool.GetElement()) << i;
    EXPECT_EQ(10u, pool.Capacity());
    // Six copies are in use, so shrinking to 3 has to cut the used ones too.
    pool.Resize(3);
    EXPECT_EQ(3u, pool.Capacity());
    EXPECT_EQ(3u, pool.Used());
}

TEST_F(SNodesPoolFixture, NamesThatGiveNoModelGiveNoCopy)
{
    // A valid model really stands at this path, so its refusal comes from the name leading out of
    // the folder, not from a missing file.
    ASSERT_EQ(0, std::system("cp room.bdae ../outside.bdae"));
    for (const char* name : {"missing.bdae", "../outside.bdae", "/etc/hostname", ""}) {
        CScNodesPool pool(name);
        EXPECT_EQ(nullptr, pool.GetElement()) << name;
        EXPECT_EQ(0u, pool.Used()) << name;
    }
    // The path is relative to "pool", so this must run before TearDown changes directory back.
    std::remove("../outside.bdae");
}
