// The HUD over the model our writer makes (library object 1041's model) and the "hud3d"
// sprite: every node the HUD looks up is found, the gauges take their quads from the model's
// meshes, and the buttons their rectangles from the sprite, scaled to the screen.

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/core/InitSteps.h"
#include "game/app/AppGlobals.h"
#include "game/app/GameUtils.h"
#include "game/controls/CButtonHud.h"
#include "game/controls/CHud.h"
#include "game/controls/CHudShieldNode.h"
#include "game/level/CLevel.h"
#include "game/menus/SpriteManager.h"
#include "game/render/CVeskSceneManager.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/game/menus/MenusTestSupport.h"
#include "tests/support/RecordingDriver.h"
#include "tools/hudmodel/lib/HudModel.h"

#include <gtest/gtest.h>

namespace {

using namespace vantry;

class HudModel : public ov::test::CModelFolderTest
{
protected:
    HudModel() : CModelFolderTest("hud_model") {}
    void SetUp() override
    {
        vantry::init();
        CModelFolderTest::SetUp();
        driver.reset(new test::CRecordingDriver(), false);
        ASSERT_TRUE(ov::modelfile::WriteBytes(
            "hud.bdae", ov::modelfile::WriteModelFile(ov::hudmodel::HudModel())));
        collada::CColladaDatabase db("hud.bdae");
        root = intrusive_ptr<collada::CRootSceneNode>(db.constructScene(driver.get()), false);
        ASSERT_TRUE(root);
        savedW = g_ScreenW, savedH = g_ScreenH;
        g_ScreenW = 1024;
        g_ScreenH = 600;
    }
    void TearDown() override
    {
        g_ScreenW = savedW, g_ScreenH = savedH;
        root.reset();
        driver.reset();
        CModelFolderTest::TearDown();
    }

    intrusive_ptr<test::CRecordingDriver> driver;
    intrusive_ptr<collada::CRootSceneNode> root;
    int savedW = 0, savedH = 0;
};

} // namespace

TEST_F(HudModel, EveryNodeTheHudNeedsIsInTheModel)
{
    for (const std::string& name : ov::hudmodel::HudNodeNames())
        EXPECT_NE(nullptr, root->getSceneNodeFromName(name.c_str())) << name;
    EXPECT_NE(nullptr, GetColladaCameraFromVisualScene(root->getSceneNodeFromName("MM_camera"),
                                                       nullptr));
}

TEST_F(HudModel, GaugesTakeTheirQuadsFromTheModelMeshes)
{
    CHud hud;
    hud.InitFromRoot(root.get(), nullptr);
    CHudShieldNode* gauge = hud.GetShieldGauge();
    ASSERT_NE(nullptr, gauge);
    for (int corner = 0; corner < 4; ++corner)
        EXPECT_NE(-1, gauge->GetCornerIndex(corner)) << corner;
    // Full: the quad of the model, 40 x 6 in x-z, textured over 0..1.
    gauge->UpdatePercent(1.0f);
    const SHudVertex* v = gauge->GetVertices();
    EXPECT_FLOAT_EQ(-20.0f, v[0].x);
    EXPECT_FLOAT_EQ(-3.0f, v[0].z);
    EXPECT_FLOAT_EQ(20.0f, v[1].x);
    EXPECT_FLOAT_EQ(1.0f, v[1].u);
    EXPECT_FLOAT_EQ(20.0f, v[2].x);
    EXPECT_FLOAT_EQ(3.0f, v[2].z);
    EXPECT_FLOAT_EQ(0.0f, v[3].u);
    gauge->UpdatePercent(0.5f);
    EXPECT_FLOAT_EQ(0.0f, gauge->GetVertices()[1].x);
    EXPECT_FLOAT_EQ(0.0f, gauge->GetVertices()[2].x);
    // The model's own gauge meshes stay hidden; the red "empty" picture too while not empty.
    EXPECT_FALSE(root->getSceneNodeFromName("sheald_blue")->isVisible());
    EXPECT_FALSE(root->getSceneNodeFromName("sheald_red")->isVisible());
    EXPECT_NE(nullptr, hud.GetWeaponsSweepControlNode());
}

TEST_F(HudModel, ButtonsTakeTheirRectanglesFromTheHudSprite)
{
    menutest::CMemoryResources resources;
    resources.Files["hud3d.bsprite"] = spritefile::Write(ov::hudmodel::Hud3dSprite());
    resources.AddTexture("hud.tga");
    CSpriteManager sprites(&resources);
    ASSERT_EQ(CSpriteManager::LOAD_OK, sprites.LoadSprite("hud3d.bsprite", "hud.tga", false));
    CHud hud;
    hud.InitFromRoot(root.get(), nullptr);
    struct SButton { int kind; short x1, y1, x2, y2; };
    // 480 x 320 reference rectangles scaled to 1024 x 600.
    static const SButton Buttons[] = {
        {CHud::BTN_PAUSE, 938, 0, 1024, 60},
        {CHud::BTN_PLAYLIST, 853, 0, 938, 60},
        {CHud::BTN_GRENADE, 896, 468, 1002, 562},
        {CHud::BTN_HEALTH_PACK, 896, 468, 1002, 562},
    };
    for (const SButton& b : Buttons) {
        CButtonHud button;
        hud.InitButton(&button, b.kind, false, 0.0f, 0.0f);
        EXPECT_EQ(vantry::core::rect<short>(b.x1, b.y1, b.x2, b.y2), button.m_rect) << b.kind;
    }
    // The arrows are placed by projecting their nodes: without a running level they are empty.
    CButtonHud arrow;
    hud.InitButton(&arrow, CHud::BTN_ARROW_LEFT, false, 0.0f, 0.0f);
    EXPECT_EQ(0, arrow.m_rect.getWidth());
}

// In a running level the HUD projects its nodes through its own camera: the tutorial arrows
// get rectangles on the screen, and the weapons pivot (where the on-foot
// interface puts its weapon selector) a point on the screen.
TEST_F(HudModel, NodesProjectThroughTheHudCameraInARunningLevel)
{
    CLevel level;
    ASSERT_EQ(&level, CLevel::GetLevel());
    CHud hud;
    hud.InitFromRoot(root.get(), nullptr);
    CButtonHud left, right;
    hud.InitButton(&left, CHud::BTN_ARROW_LEFT, false, 0.0f, 0.0f);
    hud.InitButton(&right, CHud::BTN_ARROW_RIGHT, false, 0.0f, 0.0f);
    for (const CButtonHud* b : {&left, &right}) {
        EXPECT_GT(b->m_rect.getWidth(), 0);
        EXPECT_GT(b->m_rect.getHeight(), 0);
        EXPECT_TRUE(vantry::core::rect<short>(0, 0, 1024, 600).isRectCollided(b->m_rect));
    }
    int x = -1, y = -1;
    ASSERT_TRUE(hud.GetNode2DPosition(hud.GetWeaponsPivot(), x, y));
    EXPECT_TRUE(x >= 0 && x <= 1024 && y >= 0 && y <= 600) << x << ", " << y;
}

TEST_F(HudModel, RenderDrawsTheShownHudWithItsCameraAndHidesItAgain)
{
    CVeskSceneManager* scene =
        new CVeskSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr);
    scene::CSceneManager* old = g_sceneManager;
    g_sceneManager = scene;
    {
        CHud hud;
        hud.InitFromRoot(root.get(), nullptr);
        hud.SetShieldPercent(0.5f);
        driver->Draws.clear();
        scene::ICameraSceneNode* before = scene->getActiveCamera();
        hud.Render();
        EXPECT_EQ(before, scene->getActiveCamera());
        EXPECT_FALSE(root->isVisible());
        // The shield gauge's quad is among the draws, filled to the middle.
        bool gauge = false;
        for (const auto& d : driver->Draws)
            if (d.Indices.size() == 6 && d.Positions.size() == 4 && d.Positions[1].X == 0.0f &&
                d.Positions[0].X == -20.0f)
                gauge = true;
        EXPECT_TRUE(gauge);
        hud.m_shown = false;
        driver->Draws.clear();
        hud.Render();
        EXPECT_TRUE(driver->Draws.empty());
    }
    g_sceneManager = old;
    scene->drop();
}
