/*
 * Tests the capsule scene node, which shows one body model and two cap models read from files.
 * Each test runs in a folder of its own: SetUp creates it, moves the process into it, writes the
 * two model files and opens a file system and a model cache over them. make() then hangs an
 * initialised capsule under the scene root, and the tests change height and radius and read back
 * the parts' positions and scales. The working directory belongs to the whole process, so TearDown
 * has to move back.
 */
#include "engine/collada/CColladaResFileManager.h"
#include "engine/io/CFileSystem.h"
#include "game/render/CCapsuleSceneNode.h"
#include "game/render/CColladaLODSceneNode.h"
#include "game/render/GameNodeTypes.h"
#include "tests/game/render/RenderTestSupport.h"
#include "tools/modelfile/lib/ModelFileWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace vantry;
namespace mf = ov::modelfile;

namespace {

// The capsule's model files written into a folder of their own: one node each.
class Capsule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char here[4096];
        ASSERT_NE(nullptr, getcwd(here, sizeof(here)));
        Start = here;
        ASSERT_EQ(0, std::system("rm -rf capsule && mkdir -p capsule"));
        ASSERT_EQ(0, chdir("capsule"));
        for (const char* name : {"Cylinder.bdae", "SemiSphere.bdae"}) {
            mf::SModelDesc d;
            mf::SNodeDesc n;
            n.id = n.name = "shape";
            d.nodes.push_back(n);
            ASSERT_TRUE(mf::WriteBytes(name, mf::WriteModelFile(d)));
        }
        Fs = new io::CFileSystem();
        Fs->grab();
        Cache = new collada::CResFileManager(Fs, nullptr);
    }
    void TearDown() override
    {
        // The cache was built on the file system, so it is released first.
        Cache->drop();
        Fs->drop();
        ASSERT_EQ(0, chdir(Start.c_str()));
        // This buffer is static and outlives the test, so it is emptied once the process has left
        // the capsule folder.
        io::CFileSystem::WorkingDirectory[0] = 0;
    }
    CCapsuleSceneNode* make()
    {
        CCapsuleSceneNode* c = new CCapsuleSceneNode(-1);
        Scene.Manager->getRootSceneNode()->addChild(c);
        // The root holds the node from here on, so callers get a borrowed pointer and must not
        // drop it.
        c->drop();
        c->Init();
        return c;
    }

    std::string Start;
    io::CFileSystem* Fs = nullptr;
    collada::CResFileManager* Cache = nullptr;
    test::SGameScene Scene;
};

TEST_F(Capsule, PartsArePlacedAndScaled)
{
    CCapsuleSceneNode* c = make();
    EXPECT_EQ(gamenode::CAPSULE_SHAPE, u32(c->getType()));
    ASSERT_NE(nullptr, c->getTopCap());
    ASSERT_NE(nullptr, c->getBottomCap());
    ASSERT_NE(nullptr, c->getBody());
    EXPECT_NE(nullptr, dynamic_cast<CColladaRootLODSceneNode*>(c->getBody())) << "the game's roots";
    EXPECT_EQ(3u, c->getChildren().size());
    // The default height is 10, so the caps sit half of that, 5, to each side of the centre.
    EXPECT_EQ(core::vector3df(0, 0, 5), c->getTopCap()->getPosition());
    EXPECT_EQ(core::vector3df(0, 0, -5), c->getBottomCap()->getPosition());
    EXPECT_EQ(core::vector3df(1, 1, 1), c->getBody()->getScale());
    const core::quaternion& turned = c->getBottomCap()->getRotation();
    // A half turn about X is the quaternion (1, 0, 0, 0). Its negative is the same rotation, hence
    // the absolute value.
    EXPECT_NEAR(1.0f, std::fabs(turned.X), 1e-6f);
    EXPECT_NEAR(0.0f, turned.W, 1e-6f);

    c->SetHeight(30);
    EXPECT_EQ(core::vector3df(0, 0, 15), c->getTopCap()->getPosition());
    EXPECT_EQ(core::vector3df(0, 0, -15), c->getBottomCap()->getPosition());
    // Height stretches the body along Z only: 30 / 10 = 3.
    EXPECT_EQ(core::vector3df(1, 1, 3), c->getBody()->getScale());
    c->SetRadius(20);
    // The radius scale is 20 / 10 = 2 on X and Y, and Z keeps the 3 from the height. The caps
    // scale on all three axes, so they stay round.
    EXPECT_EQ(core::vector3df(2, 2, 3), c->getBody()->getScale());
    EXPECT_EQ(core::vector3df(2, 2, 2), c->getTopCap()->getScale());
    EXPECT_EQ(core::vector3df(2, 2, 2), c->getBottomCap()->getScale());
}

TEST_F(Capsule, InitAgainReplacesTheParts)
{
    CCapsuleSceneNode* c = make();
    c->SetHeight(30);
    scene::ISceneNode* oldBody = c->getBody();
    // This extra reference keeps the old body alive through Init, so that its parent and count can
    // still be read.
    oldBody->grab();
    c->Init();
    EXPECT_EQ(3u, c->getChildren().size());
    EXPECT_EQ(nullptr, oldBody->getParent()) << "the old body left the capsule";
    EXPECT_EQ(1, oldBody->getReferenceCount()) << "and the capsule let go of it";
    oldBody->drop();
    ASSERT_NE(nullptr, c->getTopCap());
    EXPECT_EQ(core::vector3df(0, 0, 5), c->getTopCap()->getPosition());
}

TEST_F(Capsule, MissingModelsLeaveNullPartsThatAreSkipped)
{
    // The file goes before make(), so Init finds no body model. Both setters must then pass over
    // the null part.
    ASSERT_EQ(0, std::remove("Cylinder.bdae"));
    CCapsuleSceneNode* c = make();
    EXPECT_EQ(nullptr, c->getBody());
    EXPECT_NE(nullptr, c->getTopCap());
    c->SetHeight(20);
    c->SetRadius(5);
    EXPECT_EQ(2u, c->getChildren().size());
    c->remove();
}

} // namespace
