// The level's compass (library object 2024): made hidden when the load begins, and at the
// level's last set-up hung in the scene with its meshes on their own rendering layer, which
// the scene draws after the level's geometry. Each level frame places it ahead of the camera,
// turned toward the player's guide waypoint, while there is one to show.
#include "engine/collada/ColladaNodeTypes.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CNullDriver.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/LevelRecords.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/CPlayerMachineGunComponent.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tools/levelfile/lib/LevelWriter.h"
#include "game/level/CGameCamera.h"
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

namespace {

// Stands in for the player's machine-gun component: only its type and enabled flag count.
struct SMachineGun : IComponent
{
    explicit SMachineGun(CGameObject* owner) : IComponent(CPlayerMachineGunComponent::TYPE, owner) {}
};

} // namespace

TEST(LevelCompass, EachFrameHangsItAheadOfTheCameraTurnedToTheGuideWaypoint)
{
    auto mesh = std::make_shared<CComponentMesh>();
    mesh->m_fileName = "compass.bdae";
    const std::vector<unsigned char> library =
        golfile::WriteLibrary({{CLevel::COMPASS_TEMPLATE, "compass", {}, {{1, true, mesh}}}});
    CComponentLevelProperties properties;
    properties.m_value14 = 50.0f;  // the compass distance ahead of the camera
    properties.m_value15 = 10.0f;  // and its lift along the camera's up axis
    properties.m_farClip = CGameCamera::ZFAR;  // the level's far plane is program-wide: left as it is
    levelfile::SLevel file;
    file.Add(levelfile::Properties(properties));
    const levelfile::Bytes bytes = levelfile::WriteLevel(file);

    vantry::intrusive_ptr<vantry::video::CNullDriver> driver = vantry::test::makeNullDriver();
    vantry::intrusive_ptr<vantry::scene::CSceneManager> scene(
        new vantry::scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr), false);
    // The camera rides a rig that moved this frame, before any scene update.
    auto* rig = new vantry::scene::CEmptySceneNode(-1);
    scene->getRootSceneNode()->addChild(rig);
    rig->drop();
    auto* camera = new vantry::scene::CCameraSceneNode(-1, vantry::core::vector3df(0, 0, 0), vantry::core::vector3df(0, 1, 0), false);
    rig->addChild(camera);
    camera->drop();
    scene->setActiveCamera(camera);
    scene->getRootSceneNode()->updateAbsolutePosition(true);

    CGameObject player(1);
    auto* base = new CPlayerBaseComponent(&player);
    player.AddComponent(base);
    auto* gun = new SMachineGun(&player);
    player.AddComponent(gun);
    CWayPointObject waypoint(nullptr);
    waypoint.m_position[0] = 100.0f;  // ahead along +x from the player
    {
        CLevel level;
        level.SetObjectManager(
            std::make_unique<CGameObjectManager>(library.data(), static_cast<unsigned int>(library.size()), nullptr));
        level.InitLoading("");
        level.LoadRawLvlFromMemory(bytes.data(), static_cast<unsigned int>(bytes.size()), "compass.lvc");
        while (level.LoadStep()) {
        }
        level.Init();
        level.SetSceneManager(scene.get());
        level.SetPlayer(&player);
        CGameObject* compass = level.GetCompass();
        ASSERT_NE(nullptr, compass);

        struct SCase
        {
            const char* what;
            bool guided, controls, onGun, shown;
        };
        const SCase cases[] = {
            {"guided", true, true, false, true},
            {"no waypoint to point at", false, true, false, false},
            {"the controls off", true, false, false, false},
            {"on the machine gun", true, true, true, false},
        };
        for (const SCase& c : cases) {
            rig->setPosition(vantry::core::vector3df(300, 0, 0));
            base->m_currentWayPoint = c.guided ? &waypoint : nullptr;
            level.EnableControls(c.controls);
            gun->Enable(c.onGun);
            level.Update(50);
            EXPECT_EQ(c.shown, compass->IsVisible()) << c.what;
            if (!c.shown)
                continue;
            const vantry::core::matrix4& m = camera->getAbsoluteTransformation();
            const vantry::core::vector3df expected = vantry::core::vector3df(300, 0, 0) -
                                                     vantry::core::vector3df(m[8], m[9], m[10]) * 50.0f +
                                                     vantry::core::vector3df(m[4], m[5], m[6]) * 10.0f;
            EXPECT_NEAR(expected.X, compass->GetPosition().X, 1e-3f) << c.what;
            EXPECT_NEAR(expected.Y, compass->GetPosition().Y, 1e-3f) << c.what;
            EXPECT_NEAR(expected.Z, compass->GetPosition().Z, 1e-3f) << c.what;
            EXPECT_NEAR(-90.0f, compass->GetRotation().Z, 1e-3f) << c.what << ": turned toward +x";
        }
        level.SetPlayer(nullptr);
        level.SetSceneManager(nullptr);
    }
}
