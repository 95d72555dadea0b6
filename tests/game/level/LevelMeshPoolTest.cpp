// The level's pooled meshes: objects whose mesh asks for a pool share scene copies of the model
// that the level builds while the objects initialise (seven per model), so showing a pooled
// object in play instantiates nothing; a pool with no free copy grows by five, a copy comes
// back hidden and unlinked, and only the pool's own copies are taken back.
#include "engine/core/IDevice.h"
#include "engine/io/CFileSystem.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/ISceneNode.h"
#include "game/app/AppGlobals.h"
#include "game/app/CScNodesPool.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/objects/ObjectRecords.h"
#include "game/render/CColladaLODSceneNode.h"
#include "tools/modelfile/lib/ModelFileWriter.h"
#include "tools/modelfile/lib/SampleScenes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace mf = ov::modelfile;

namespace {

struct LevelMeshPoolFixture : ::testing::Test
{
    void SetUp() override
    {
        char cwd[1024];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
        previous = cwd;
        ASSERT_EQ(0, std::system("rm -rf levelpool && mkdir -p levelpool/props"));
        ASSERT_EQ(0, chdir("levelpool"));
        ASSERT_TRUE(mf::WriteBytes("props/crate.bdae", mf::WriteModelFile(mf::RoomScene())));
        g_device = vantry::createDevice(vantry::video::EDT_NULL, vantry::core::dimension2d<int>(1024, 600), 16,
                                        false, false, false, nullptr);
        ASSERT_NE(nullptr, g_device);
    }
    void TearDown() override
    {
        if (g_device)
            g_device->drop();
        g_device = nullptr;
        vantry::intrusive_ptr<vantry::io::IFileSystem> clear(new vantry::io::CFileSystem());
        ASSERT_EQ(0, chdir(previous.c_str()));
    }
    // An object whose mesh record asks for a pooled copy of `file`, initialised in the level.
    CGameObject& PooledObject(const char* file)
    {
        objects.push_back(std::make_unique<CGameObject>(int(objects.size()) + 1));
        auto* mesh = new CComponentMesh();
        mesh->m_fileName = file;
        mesh->m_useMeshPool = true;
        objects.back()->InitComponentMesh(mesh, true);
        return *objects.back();
    }
    std::string previous;
    std::vector<std::unique_ptr<CGameObject>> objects;
};

TEST_F(LevelMeshPoolFixture, PooledModelsAreBuiltAsObjectsInitialiseAndShownWithoutLoadingInPlay)
{
    CLevel level;
    for (int i = 0; i < 8; ++i)
        PooledObject("props/crate.bdae");
    const int index = objects[0]->m_meshPoolIndex;
    ASSERT_EQ(0, index);
    const CScNodesPool* pool = level.GetMeshPool(index);
    ASSERT_NE(nullptr, pool);
    EXPECT_EQ(7u, pool->Capacity()) << "one pool for the model, its first seven copies built at once";
    EXPECT_EQ(0u, pool->Used());

    // The model file goes: the copies built at load still serve the first seven objects.
    ASSERT_EQ(0, std::remove("props/crate.bdae"));
    std::set<vantry::scene::ISceneNode*> nodes;
    for (int i = 0; i < 7; ++i) {
        objects[std::size_t(i)]->OnObjActivate();
        vantry::scene::ISceneNode* node = objects[std::size_t(i)]->GetSceneNode();
        ASSERT_NE(nullptr, node) << "object " << i << " shows a copy made while the level loaded";
        EXPECT_TRUE(node->isVisible()) << i;
        EXPECT_NE(nullptr, dynamic_cast<CColladaRootLODSceneNode*>(node)) << "built by the game's factory";
        nodes.insert(node);
    }
    EXPECT_EQ(7u, nodes.size()) << "each object its own copy";
    EXPECT_EQ(7u, pool->Capacity()) << "nothing built in play";

    // The eighth grows the pool by five, from the file.
    ASSERT_TRUE(mf::WriteBytes("props/crate.bdae", mf::WriteModelFile(mf::RoomScene())));
    objects[7]->OnObjActivate();
    ASSERT_NE(nullptr, objects[7]->GetSceneNode());
    EXPECT_EQ(12u, pool->Capacity());
    EXPECT_EQ(8u, pool->Used());

    // A copy given back is hidden and unlinked, and the next object takes it again.
    vantry::scene::CEmptySceneNode parent(-1);
    vantry::scene::ISceneNode* given = objects[2]->GetSceneNode();
    parent.addChild(given);
    objects[2]->OnObjDeactivate();
    EXPECT_EQ(nullptr, objects[2]->GetSceneNode());
    EXPECT_FALSE(given->isVisible());
    EXPECT_EQ(nullptr, given->getParent());
    EXPECT_EQ(7u, pool->Used());
    objects[2]->OnObjActivate();
    EXPECT_EQ(given, objects[2]->GetSceneNode()) << "the free copy is handed out again, not a new one";

    // A node of no pool is not taken.
    vantry::scene::CEmptySceneNode* stranger = new vantry::scene::CEmptySceneNode(-1);
    parent.addChild(stranger);
    level.FreePooledMesh(index, stranger);
    EXPECT_EQ(&parent, stranger->getParent());
    EXPECT_EQ(8u, pool->Used());
    stranger->drop();

    // Another folder, same model name: the same pool; a name leaving the data folder builds nothing.
    EXPECT_EQ(index, PooledObject("other\\crate.bdae").m_meshPoolIndex);
    const int outside = PooledObject("../props/lamp.bdae").m_meshPoolIndex;
    ASSERT_EQ(1, outside);
    EXPECT_EQ(nullptr, level.GetPooledMesh(outside));
    for (std::unique_ptr<CGameObject>& o : objects)
        o->OnObjDeactivate();
    parent.removeAll();
}

} // namespace
