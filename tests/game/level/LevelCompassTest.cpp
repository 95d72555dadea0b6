// The level's compass (library object 2024): made hidden when the load begins, and at the
// level's last set-up hung in the scene with its meshes on their own rendering layer, which
// the scene draws after the level's geometry.
#include "engine/collada/ColladaNodeTypes.h"
#include "engine/scene/CEmptySceneNode.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/ObjectScenes.h"
#include "tools/golfile/lib/GolWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A model's mesh node as the model database makes it (only its kind matters here).
class CCompassMeshNode : public vantry::scene::CEmptySceneNode
{
public:
    CCompassMeshNode() : CEmptySceneNode(-1) {}
    vantry::scene::E_SCENE_NODE_TYPE getType() const override { return vantry::collada::ESNT_DAE_MESH; }
};

} // namespace

TEST(LevelCompass, TheCompassMeshesDrawOnTheirOwnLayer)
{
    std::vector<vantry::scene::ISceneNode*> meshes;
    const ObjectSceneBuilder previous = SetObjectSceneBuilder([&meshes](const char* file) {
        auto* root = new vantry::scene::CEmptySceneNode(-1);
        if (std::string(file) == "compass.bdae") {
            for (int i = 0; i < 2; ++i) {
                auto* mesh = new CCompassMeshNode();
                root->addChild(mesh);
                meshes.push_back(mesh);
                mesh->drop();
            }
        }
        return root;
    });
    auto mesh = std::make_shared<CComponentMesh>();
    mesh->m_fileName = "compass.bdae";
    const std::vector<unsigned char> bytes =
        golfile::WriteLibrary({{CLevel::COMPASS_TEMPLATE, "compass", {}, {{1, true, mesh}}}});
    {
        CLevel level;
        level.SetObjectManager(
            std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr));
        level.InitLoading("");
        ASSERT_NE(nullptr, level.GetCompass());
        ASSERT_EQ(2u, meshes.size());
        EXPECT_FALSE(level.GetCompass()->IsVisible());
        level.Init();
        for (const vantry::scene::ISceneNode* node : meshes)
            EXPECT_EQ(CLevel::COMPASS_LAYER, node->getRenderingLayer());
    }
    SetObjectSceneBuilder(previous);
}
