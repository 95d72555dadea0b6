#include "WidgetsTestSupport.h"

#include "engine/collada/CColladaCameraSceneNode.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/core/InitSteps.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CImage.h"
#include "engine/video/CMaterial.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/CCustomColladaFactory.h"
#include "game/app/CCustomResFactory.h"
#include "game/app/GameUtils.h"
#include "game/controls/CButtonHud.h"
#include "game/controls/CButtonHudSweep.h"
#include "game/controls/CHud.h"
#include "game/controls/CHudMaterial.h"
#include "game/controls/CHudShieldNode.h"
#include "game/controls/CHudSweepControlNode.h"
#include "game/level/CLevel.h"
#include "game/menus/SpriteManager.h"
#include "game/objects/AnimatedRecord.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/ObjectScenes.h"
#include "game/render/CQuadsBufferSceneNode.h"
#include "game/render/CVeskSceneManager.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/game/menus/MenusTestSupport.h"
#include "tests/game/render/GLDeviceFixture.h"
#include "tests/support/RecordingDriver.h"
#include "tests/support/ScreenProjection.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/hudmodel/lib/HudModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace controlstest;

// The HUD: the gauges' fill, the weapon carousel's quads, the HUD's button registry (with and
// without its model), the turn and step sway, and the HUD buttons and weapon selector on top.
using vantry::core::rect;
using vantry::core::vector3df;
using vantry::scene::CEmptySceneNode;
using vantry::scene::ISceneNode;

namespace {

// A sprite whose frame k is one module covering rects[k] (x1, y1, x2, y2) around (0, 0).
std::vector<uint8_t> BoxSprite(const std::vector<std::array<int16_t, 4>>& rects)
{
    spritefile::Sprite s;
    for (const auto& r : rects) {
        spritefile::Module m;
        m.width = int16_t(r[2] - r[0]);
        m.height = int16_t(r[3] - r[1]);
        s.modules.push_back(m);
        spritefile::FrameModule fm;
        fm.target = uint16_t(s.modules.size() - 1);
        fm.x = r[0];
        fm.y = r[1];
        s.fmodules.push_back(fm);
        spritefile::Frame f;
        f.count = 1;
        f.first = uint16_t(s.fmodules.size() - 1);
        s.frames.push_back(f);
    }
    return spritefile::Write(s);
}

// The HUD model's node tree, every node the HUD looks up (names as the model has them).
struct SHudModel
{
    SHudModel()
    {
        root = new CEmptySceneNode(-1);
        root->setName("hud_root");
        ISceneNode* dummy = Add(root, "Dummy_hud");
        ISceneNode* shield = Add(dummy, "sheald");
        Add(shield, "sheald_red");
        Add(shield, "sheald_blue");
        Add(shield, "mega_health");
        ISceneNode* weapons = Add(dummy, "weapons");
        Add(weapons, "ammo");
        ISceneNode* grenade = Add(dummy, "grenade_button");
        Add(dummy, "MM_camera");
        Add(dummy, "numbers");
        for (const char* n : {"pause_active", "pause_idle", "playlist_idle", "playlist_active",
                              "grenade_idle", "grenade_active", "mines", "flash_grenade_idle",
                              "flash_grenade_active", "healt_pack_idle", "healt_pack_active",
                              "arrow_left_idle", "arrow_left_active", "arrow_right_idle",
                              "arrow_right_activ"})
            Add(grenade, n);
    }
    ~SHudModel() { root->drop(); }
    ISceneNode* Add(ISceneNode* parent, const char* name)
    {
        CEmptySceneNode* n = new CEmptySceneNode(-1);
        n->setName(name);
        parent->addChild(n);
        n->drop();
        nodes[name] = n;
        return n;
    }
    bool Visible(const char* name) { return nodes.at(name)->isVisible(); }
    ISceneNode* root = nullptr;
    std::map<std::string, ISceneNode*> nodes;
};

class HudFixture : public WidgetsFixture
{
protected:
    void SetUp() override
    {
        WidgetsFixture::SetUp();
        PushState(GSK_INGAME);
        m_app->m_frameStep = 50;
    }
};

} // namespace

// Corners LT (-1, 1), RT (1, 1), LB (-1, -1), RB (1, -1) in x-z; texture u runs 0 to 1.
TEST(HudShieldNode, FillLeansTowardTheLeadingEdge)
{
    CHudShieldNode gauge(nullptr);
    std::vector<SHudVertex> quad(4);
    quad[0].x = -1, quad[0].z = 1, quad[0].u = 0;
    quad[1].x = 1, quad[1].z = 1, quad[1].u = 1;
    quad[2].x = -1, quad[2].z = -1, quad[2].u = 0;
    quad[3].x = 1, quad[3].z = -1, quad[3].u = 1;
    gauge.SetSourceVertices(quad);
    EXPECT_EQ(0, gauge.GetCornerIndex(0));  // LT
    EXPECT_EQ(3, gauge.GetCornerIndex(3));  // RB

    struct SFill { float p, top, bottom; };
    static const SFill Fills[] = {
        {1.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 0.5f}, {0.25f, 0.25f, 0.275f},
        {0.75f, 0.775f, 0.75f}, {1.5f, 1.0f, 1.5f},  // above 1 the bottom runs past RB
    };
    for (const SFill& f : Fills) {
        gauge.UpdatePercent(f.p);
        const SHudVertex* v = gauge.GetVertices();
        EXPECT_FLOAT_EQ(-1.0f, v[0].x) << f.p;
        EXPECT_FLOAT_EQ(-1.0f, v[0].z) << f.p;
        EXPECT_NEAR(-1.0f + 2.0f * f.bottom, v[1].x, 1e-5f) << f.p;
        EXPECT_NEAR(f.bottom, v[1].u, 1e-5f) << f.p;
        EXPECT_FLOAT_EQ(-1.0f, v[1].z) << f.p;
        EXPECT_NEAR(-1.0f + 2.0f * f.top, v[2].x, 1e-5f) << f.p;
        EXPECT_FLOAT_EQ(1.0f, v[2].z) << f.p;
        EXPECT_FLOAT_EQ(-1.0f, v[3].x) << f.p;
        EXPECT_EQ(255, v[2].a) << f.p;
        EXPECT_TRUE(gauge.isVisible()) << f.p;
    }
    // The quad's indices, as its buffer is filled at Init.
    gauge.GenerateIndices();
    const std::uint16_t expected[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], gauge.GetIndices()[i]);
}

TEST(HudShieldNode, EmptyHidesAndVisibilityFollowsTheEnabledFlag)
{
    CHudShieldNode gauge(nullptr);
    gauge.UpdatePercent(0.4f);
    const float x = gauge.GetVertices()[2].x;
    gauge.UpdatePercent(0.0f);
    EXPECT_FALSE(gauge.isVisible());
    gauge.SetVisible(true);  // 0 is not negative: shown again with the last quad
    EXPECT_TRUE(gauge.isVisible());
    EXPECT_EQ(x, gauge.GetVertices()[2].x);
    gauge.UpdatePercent(-1.0f);
    gauge.SetVisible(true);
    EXPECT_FALSE(gauge.isVisible());
    gauge.SetVisible(false);
    gauge.UpdatePercent(0.5f);
    EXPECT_FALSE(gauge.isVisible());  // a positive value shows it only while enabled
    // A source without a mesh: corners unknown, the quad degenerate but drawable.
    EXPECT_EQ(-1, gauge.GetCornerIndex(1));
}

TEST_F(HudFixture, CarouselQuadsFadeFromTheirOuterEdges)
{
    CHudSweepControlNode node;
    EXPECT_EQ(0, node.GetIndexCount());
    // Frame 0 of the interface sprite: a 100 x 40 module, so half sizes 30 x 12 units.
    const int a = node.InitFrame(0, m_sprite, 0, 0.0f, 1.0f);
    EXPECT_EQ(30, a);
    const int b = node.InitFrame(1, m_sprite, 0, float(a), 0.5f);
    EXPECT_EQ(30, b);
    const SHudVertex* v = node.GetVertices();
    EXPECT_FLOAT_EQ(-30.0f, v[0].x);
    EXPECT_FLOAT_EQ(-12.0f, v[0].z);
    EXPECT_FLOAT_EQ(30.0f, v[2].x);
    EXPECT_FLOAT_EQ(12.0f, v[2].z);
    EXPECT_EQ(255, v[0].a);
    EXPECT_EQ(255, v[1].a);
    // Slot 1: centred at 30 + 30 + 3; alpha 0.5 gives 127 inside and 0 outside.
    EXPECT_FLOAT_EQ(63.0f - 30.0f, v[4].x);
    EXPECT_FLOAT_EQ(63.0f + 30.0f, v[5].x);
    EXPECT_EQ(127, v[4].a);
    EXPECT_EQ(0, v[5].a);
    EXPECT_EQ(0, v[6].a);
    EXPECT_EQ(127, v[7].a);
    for (int n : {1, 0, 2, 3}) {
        node.SetFramesCount(n);
        EXPECT_EQ(n == 1 ? 6 : 12, node.GetIndexCount()) << n;
    }
    node.SetTranslation(-0.5f, 60.0f);
    EXPECT_FLOAT_EQ(-30.0f, node.getPosition().X);
    EXPECT_EQ(0, node.InitFrame(2, m_sprite, 0, 0.0f, 1.0f));
    EXPECT_EQ(0, node.InitFrame(0, nullptr, 0, 0.0f, 1.0f));
}

TEST_F(HudFixture, WithoutItsModelTheHudRegistersNothingAndButtonsStayInert)
{
    CHud hud;
    hud.Init(nullptr, nullptr);
    for (int kind = -1; kind <= 9; ++kind)
        EXPECT_EQ(-1, hud.GetButtonIndex(kind)) << kind;
    CButtonHud pause;
    hud.InitButton(&pause, CHud::BTN_PAUSE, true, 1.0f, 0.0f);
    EXPECT_EQ(-1, pause.GetHudIndex());
    EXPECT_EQ(0, pause.m_rect.getWidth());
    hud.SetButtonState(0, true);
    hud.HideButton(0);
    pause.SetEnabled(false);
    pause.SetEnabled(true);
    pause.Update();
    hud.SetShieldPercent(0.5f);
    hud.Render();
    EXPECT_TRUE(hud.GetButtons().empty());
}

TEST_F(HudFixture, ModelButtonsRegisterInTheirOrderAndMirrorTheButtonState)
{
    // hud3d: frames 10 to 12 the pause, playlist and power buttons on the 480 x 320 screen.
    g_ScreenW = 480;
    g_ScreenH = 320;
    std::vector<std::array<int16_t, 4>> rects(14, {{0, 0, 1, 1}});
    rects[10] = {{400, 0, 440, 30}};
    rects[11] = {{440, 0, 480, 30}};
    rects[12] = {{10, 5, 50, 40}};
    rects[13] = {{200, 260, 300, 300}};
    m_resources.Files["hud3d.bsprite"] = BoxSprite(rects);
    m_resources.AddTexture("hud.tga");
    ASSERT_EQ(CSpriteManager::LOAD_OK, m_sprites.LoadSprite("hud3d.bsprite", "hud.tga", false));

    SHudModel model;
    CHud hud;
    hud.InitFromRoot(model.root, nullptr);
    // pause, playlist, grenade, mines, flash grenade, health pack, kind 8, arrows.
    static const int Expected[9] = {0, 1, 2, 3, 4, 5, 7, 8, 6};
    for (int kind = 0; kind < 9; ++kind)
        EXPECT_EQ(Expected[kind], hud.GetButtonIndex(kind)) << kind;
    EXPECT_EQ(9u, hud.GetButtons().size());
    EXPECT_FALSE(model.root->isVisible());
    EXPECT_FALSE(model.Visible("numbers"));
    EXPECT_FALSE(model.Visible("sheald_blue"));

    CButtonHud grenade;
    hud.InitButton(&grenade, CHud::BTN_GRENADE, false, 0.0f, 0.0f);
    EXPECT_EQ(rect<short>(10, 5, 50, 40), grenade.m_rect);
    EXPECT_EQ(30, grenade.m_pos.X);
    EXPECT_EQ(22, grenade.m_pos.Y);
    CButtonHud scaled;
    hud.InitButton(&scaled, CHud::BTN_GRENADE, true, 1.0f, 0.0f);
    EXPECT_EQ(rect<short>(20, 5, 100, 40), scaled.m_rect);

    // Held: the pressed picture; released: the rest picture; disabled: neither.
    EXPECT_TRUE(model.Visible("grenade_idle"));
    grenade.touchBegan({30, 20}, 3);
    grenade.Update();
    EXPECT_FALSE(model.Visible("grenade_idle"));
    EXPECT_TRUE(model.Visible("grenade_active"));
    grenade.touchEnded({30, 20}, 3);
    grenade.Update();
    EXPECT_TRUE(model.Visible("grenade_idle"));
    EXPECT_FALSE(model.Visible("grenade_active"));
    grenade.SetEnabled(false);
    EXPECT_FALSE(model.Visible("grenade_idle"));
    EXPECT_FALSE(model.Visible("grenade_active"));

    // The shield: empty shows the red picture and hides the gauge.
    hud.SetShieldPercent(0.0f);
    EXPECT_TRUE(model.Visible("sheald_red"));
    EXPECT_FALSE(hud.GetShieldGauge()->isVisible());
    hud.SetShieldPercent(0.01f);
    EXPECT_FALSE(model.Visible("sheald_red"));
    EXPECT_TRUE(hud.GetShieldGauge()->isVisible());
    hud.EnabledWeapons(false);
    EXPECT_FALSE(model.Visible("weapons"));
    EXPECT_FALSE(model.Visible("ammo"));
    hud.EnabledGrenades(false);
    EXPECT_FALSE(model.Visible("grenade_button"));
    hud.SetTutorialAnimation(3);
    EXPECT_EQ(3, hud.GetTutorialAnimation());
    g_ScreenW = 1024;
    g_ScreenH = 600;
}

// The ammunition counters hang under "ammo" only on the smallest screen, and only there do the
// weapons' show and hide reach "ammo" itself; elsewhere they sit under "weapons" and "ammo" is the
// model's own.
TEST_F(HudFixture, AmmoNodeIsTheHudsOnlyOnTheSmallestScreen)
{
    struct SCase
    {
        int w, h;
        const char* parent;
        bool ammoShownWithoutWeapons;
    };
    static const SCase Cases[] = {{480, 320, "ammo", false}, {1024, 600, "weapons", true},
                                  {1024, 768, "weapons", true}};
    for (const SCase& c : Cases) {
        g_ScreenW = c.w;
        g_ScreenH = c.h;
        SHudModel model;
        CHud hud;
        hud.InitFromRoot(model.root, nullptr);
        ASSERT_NE(nullptr, hud.GetAmmoDigits(0)) << c.w;
        EXPECT_EQ(model.nodes.at(c.parent), hud.GetAmmoDigits(0)->getParent()) << c.w;
        EXPECT_EQ(model.nodes.at(c.parent), hud.GetAmmoDigits(1)->getParent()) << c.w;
        hud.EnabledWeapons(false);
        EXPECT_FALSE(model.Visible("weapons")) << c.w;
        EXPECT_EQ(c.ammoShownWithoutWeapons, model.Visible("ammo")) << c.w;
        hud.EnabledWeapons(true);
        EXPECT_TRUE(model.Visible("weapons")) << c.w;
        EXPECT_TRUE(model.Visible("ammo")) << c.w;
    }
    g_ScreenW = 1024;
    g_ScreenH = 600;
}

TEST(HudSway, TurnsWrapAndStepsAreClamped)
{
    CHud hud;
    // Starting at yaw -175 degrees, a turn to +175 counts as -10: clamped to -1.5, halved.
    const float r = 0.017453292f;
    hud.SetHudRotation({0, 0, 0}, {std::cos(-175 * r), std::sin(-175 * r), 0});
    const float before = hud.m_yawSway;
    hud.SetHudRotation({0, 0, 0}, {std::cos(175 * r), std::sin(175 * r), 0});
    EXPECT_NEAR((-1.5f + before) * 0.5f, hud.m_yawSway, 1e-5f);

    float pitch = 0, yaw = 0;
    CHud::GetPitchYaw({0, 0, -2}, pitch, yaw);
    EXPECT_FLOAT_EQ(-90.0f, pitch);
    EXPECT_FLOAT_EQ(90.0f, yaw);
    CHud::GetPitchYaw({0, -1, 1}, pitch, yaw);
    EXPECT_NEAR(45.0f, pitch, 1e-4f);
    EXPECT_NEAR(-90.0f, yaw, 1e-4f);

    // Looking along +y (yaw 90): a teleport of 100 on x is a step of 4.
    CHud step;
    step.SetHudRotation({0, 0, 0}, {0, 1, 0});
    step.SetHudRotation({100, 0, 0}, {0, 1, 0});
    EXPECT_NEAR(0.3f * 4.0f, step.m_swayOffset.X, 1e-5f);
    EXPECT_FLOAT_EQ(0.0f, step.m_swayOffset.Z);  // horizontal step: no vertical drift
    step.SetHudRotation({100.2f, 0, 3}, {0, 1, 0});
    EXPECT_NEAR(0.1f * 3.0f, step.m_swayOffset.Z, 1e-5f);
}

TEST_F(HudFixture, WeaponSelectorSwipesWrapAndSnap)
{
    struct SCalls { std::vector<int> values; int taps = 0; };
    static SCalls calls;
    calls = SCalls();
    CHudSweepControlNode node;
    CButtonHudSweep sel(1);
    EXPECT_EQ(5, sel.GetThreshold());
    sel.Init(nullptr, &node, 0, 0);
    sel.SetRect(rect<short>(0, 0, 100, 40));
    for (int value : {10, 11, 12})
        sel.AddFrame(m_sprite, 0, value);
    sel.m_sweepCallback = [](CButtonHudSweep*, int v) { calls.values.push_back(v); };
    sel.m_pressedNoSweepCallback = [](CButtonHudSweep*) { ++calls.taps; };
    sel.SetCurrentSelection(10);
    ASSERT_EQ(0, sel.GetCurrentIndex());

    // A held swipe of +130: one step back (wrapping to frame 2), 30 pixels left over.
    sel.touchBegan({50, 20}, 1);
    sel.touchMoved({180, 20}, 1);
    sel.Update();
    EXPECT_EQ(2, sel.GetCurrentIndex());
    EXPECT_EQ(std::vector<int>{12}, calls.values);
    EXPECT_EQ(30, sel.GetOffset());
    EXPECT_EQ(2, node.GetIndexCount() / 6);
    // Released past the threshold: +15 per 50 ms update until past 100, then one more step.
    sel.touchEnded({180, 20}, 1);
    static const int Offsets[] = {45, 60, 75, 90, 0};
    for (int o : Offsets) {
        sel.Update();
        EXPECT_EQ(o, sel.GetOffset());
    }
    EXPECT_EQ(1, sel.GetCurrentIndex());
    EXPECT_EQ((std::vector<int>{12, 11}), calls.values);
    EXPECT_EQ(0, calls.taps);  // the release after a swipe is not a tap
    EXPECT_EQ(6, node.GetIndexCount());

    // A small drag left at release shrinks back without a change; the tap calls the owner.
    sel.touchBegan({50, 20}, 2);
    sel.touchMoved({53, 20}, 2);
    sel.Update();
    EXPECT_EQ(3, sel.GetOffset());
    sel.touchEnded({53, 20}, 2);
    sel.Update();
    EXPECT_EQ(0, sel.GetOffset());
    EXPECT_EQ(1, sel.GetCurrentIndex());
    EXPECT_EQ(1, calls.taps);
    EXPECT_EQ(2u, calls.values.size());
}

TEST_F(HudFixture, WeaponSelectorSelectionEdges)
{
    CButtonHudSweep sel(1);
    EXPECT_EQ(-1, sel.GetCurrentSelection());
    // No frames: updates keep the touch state and change nothing.
    sel.touchBegan({0, 0}, 1);
    sel.touchMoved({300, 0}, 1);
    sel.Update();
    sel.touchEnded({300, 0}, 1);
    sel.Update();
    EXPECT_EQ(-1, sel.GetCurrentIndex());
    sel.SetCurrentSelection(4);  // no values: index 0, which is outside them
    EXPECT_EQ(-1, sel.GetCurrentSelection());
    EXPECT_EQ(-1, sel.GetCurrentIndex());
    sel.AddFrame(m_sprite, 0, -1);
    sel.AddFrame(m_sprite, 0, 7);
    sel.AddFrame(m_sprite, 0, -1);
    EXPECT_EQ(3, sel.GetFramesCount());
    struct SSel { int value, index; };
    static const SSel Sels[] = {{7, 1}, {2, 2}, {0, 0}, {99, 0}};
    for (const SSel& s : Sels) {
        sel.SetCurrentSelection(s.value);
        EXPECT_EQ(s.index, sel.GetCurrentIndex()) << s.value;
    }
    sel.ClearFrames();
    EXPECT_EQ(0, sel.GetFramesCount());
    EXPECT_EQ(-1, sel.GetCurrentSelection());
}

// Through a recording driver: the gauge's and the carousel's quads reach the driver as written,
// with the indices of their quads, and the carousel draws one quad or two by its index count.
TEST(HudNodesDriver, QuadsReachTheDriverAsWritten)
{
    vantry::init();
    vantry::intrusive_ptr<vantry::test::CRecordingDriver> driver(
        new vantry::test::CRecordingDriver(), false);
    vantry::scene::CSceneManager* manager =
        new vantry::scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr);
    vantry::scene::CSceneManager* old = g_sceneManager;
    g_sceneManager = manager;
    {
        CHudShieldNode gauge(nullptr);
        std::vector<SHudVertex> quad(4);
        quad[0].x = -1, quad[0].z = 1;
        quad[1].x = 1, quad[1].z = 1;
        quad[2].x = -1, quad[2].z = -1;
        quad[3].x = 1, quad[3].z = -1;
        gauge.SetSourceVertices(quad);
        gauge.Init();
        gauge.UpdatePercent(0.25f);
        EXPECT_EQ(1u, gauge.getMaterialCount());
        gauge.render(nullptr);
        ASSERT_EQ(1u, driver->Draws.size());
        const auto& d = driver->Draws[0];
        EXPECT_EQ((std::vector<vantry::u16>{0, 1, 2, 2, 3, 0}), d.Indices);
        ASSERT_EQ(4u, d.Positions.size());
        EXPECT_NEAR(-1.0f + 2.0f * 0.275f, d.Positions[1].X, 1e-5f);
        EXPECT_NEAR(-1.0f + 2.0f * 0.25f, d.Positions[2].X, 1e-5f);

        driver->Draws.clear();
        CHudSweepControlNode carousel;
        carousel.Init();
        carousel.render(nullptr);  // nothing before the selector sets a quad count
        EXPECT_TRUE(driver->Draws.empty());
        carousel.SetFramesCount(2);
        carousel.render(nullptr);
        ASSERT_EQ(1u, driver->Draws.size());
        EXPECT_EQ(12u, driver->Draws[0].Indices.size());
    }
    g_sceneManager = old;
    manager->drop();
}

// The HUD drawn on the OpenGL ES driver from the files our writer makes (its model, material,
// texture and "hud3d" sprite): pixel probes find the shield gauge filled as far as its value
// (the left half of the texture white, the right half blue), the carousel's picture centred on
// its pivot and, mid-swipe, the next picture beside it, and the ammunition digits; a second
// drawing of the same state gives the same pixels.
namespace {

using namespace vantry;

struct SHudColour
{
    int r, g, b;
};
const SHudColour HudBackground{0, 0, 0};
const SHudColour HudWhite{255, 255, 255};
const SHudColour HudBlue{0, 0, 255};

class GLHudPicture : public testsupport::GLDeviceTest
{
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        ASSERT_NE(nullptr, Driver);
        savedW = g_ScreenW, savedH = g_ScreenH;
        g_ScreenW = 1024, g_ScreenH = 600;
        ASSERT_TRUE(ov::modelfile::WriteBytes(
            "hud.bdae", ov::modelfile::WriteModelFile(ov::hudmodel::HudModel())));
        ASSERT_TRUE(ov::modelfile::WriteBytes(
            HudMaterialFileName, ov::modelfile::WriteModelFile(ov::hudmodel::HudMaterialModel())));
        ASSERT_TRUE(ov::modelfile::WriteBytes(HudTextureName, ov::hudmodel::HudTexture()));
        scene = new CVeskSceneManager(Driver, nullptr, nullptr, nullptr, nullptr);
        oldScene = g_sceneManager;
        g_sceneManager = scene;
        collada::CColladaDatabase db("hud.bdae");
        root = intrusive_ptr<collada::CRootSceneNode>(db.constructScene(Driver), false);
        ASSERT_TRUE(root);
        // As the level's HUD object's model: under the scene's root, drawn only by the HUD.
        scene->getRootSceneNode()->addChild(root.get());
        camera = GetColladaCameraFromVisualScene(root->getSceneNodeFromName("MM_camera"), nullptr);
        ASSERT_NE(nullptr, camera);
        texture = CCustomResFactory::getTexture(Driver->getTextureManager(), HudTextureName);
        ASSERT_TRUE(texture);
        resources.Files["hud3d.bsprite"] = spritefile::Write(ov::hudmodel::Hud3dSprite());
        resources.Textures[HudTextureName] = texture;
        sprites.reset(new CSpriteManager(&resources));
        ASSERT_EQ(CSpriteManager::LOAD_OK,
                  sprites->LoadSprite("hud3d.bsprite", HudTextureName, false));
        sprite = sprites->GetSprite("hud3d.bsprite");
        ASSERT_NE(nullptr, sprite);
    }
    void TearDown() override
    {
        hud.reset();
        sprites.reset();
        texture.reset();
        if (root)
            root->remove();
        root.reset();
        g_sceneManager = oldScene;
        if (scene)
            scene->drop();
        g_ScreenW = savedW, g_ScreenH = savedH;
        GLDeviceTest::TearDown();
    }

    void MakeHud()
    {
        hud.reset(new CHud());
        hud->InitFromRoot(root.get(), nullptr);
        hud->m_project = [this](const core::vector3df& p, int& x, int& y) {
            return Project(p, x, y);
        };
    }

    intrusive_ptr<video::CImage> Draw(CHud* which = nullptr)
    {
        Driver->beginScene();
        Driver->setClearColor(video::SColor(0, 0, 0, 255));
        Driver->clearBuffers(3);
        (which ? which : hud.get())->Render();
        intrusive_ptr<video::CImage> picture = Driver->createScreenShot();
        Driver->endScene(true);
        // OV_HUD_PICTURES=<folder> keeps every picture drawn (for the documentation).
        if (const char* folder = std::getenv("OV_HUD_PICTURES"))
            gldemo::writePNG(picture,
                             (std::string(folder) + "/hud_" + std::to_string(drawn++) + ".png").c_str());
        return picture;
    }

    // The pixel where a point of the model lands through the HUD camera (as last drawn).
    bool Project(const core::vector3df& p, int& x, int& y) const
    {
        return testsupport::ProjectToPicture(static_cast<scene::ICameraSceneNode*>(camera), p, x, y);
    }

    // "" when the pixel under the model point has the colour (within 24 over the channels),
    // else what was found there.
    std::string Probe(const intrusive_ptr<video::CImage>& picture, const core::vector3df& at,
                      SHudColour colour) const
    {
        int x = 0, y = 0;
        if (!Project(at, x, y) || x < 0 || x >= 1024 || y < 0 || y >= 600)
            return "not on screen (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        const u8* px =
            picture->getData() + std::size_t(y) * picture->getPitch() + 3 * std::size_t(x);
        if (std::abs(px[0] - colour.r) + std::abs(px[1] - colour.g) +
                std::abs(px[2] - colour.b) <= 24)
            return "";
        return std::to_string(px[0]) + " " + std::to_string(px[1]) + " " + std::to_string(px[2]) +
               " at " + std::to_string(x) + ", " + std::to_string(y);
    }

    // A point of the shield gauge: t along its width (0 left, 1 right), at mid height.
    core::vector3df GaugeAt(float t) const
    {
        const core::vector3df centre =
            root->getSceneNodeFromName("sheald")->getAbsoluteTransformation().getTranslation();
        return centre + core::vector3df(-20.0f + 40.0f * t, 0.0f, 0.0f);
    }

    core::vector3df WeaponsAt(float x, float z) const
    {
        return root->getSceneNodeFromName("weapons")->getAbsoluteTransformation().getTranslation() +
               core::vector3df(x, 0.0f, z);
    }

    int savedW = 0, savedH = 0;
    int drawn = 0;
    CVeskSceneManager* scene = nullptr;
    scene::CSceneManager* oldScene = nullptr;
    intrusive_ptr<collada::CRootSceneNode> root;
    scene::ISceneNode* camera = nullptr;
    intrusive_ptr<video::ITexture> texture;
    menutest::CMemoryResources resources;
    std::unique_ptr<CSpriteManager> sprites;
    CSprite* sprite = nullptr;
    std::unique_ptr<CHud> hud;
};

TEST_F(GLHudPicture, MaterialComesFromTheModelFileWithItsThirdTechnique)
{
    MakeHud();
    ASSERT_TRUE(hud->GetMaterial());
    EXPECT_EQ(2, hud->GetMaterial()->getTechnique());
    for (int i = 0; i < 2; ++i)
        ASSERT_NE(nullptr, hud->GetAmmoDigits(i));
    EXPECT_EQ(hud->GetMaterial(), hud->GetAmmoDigits(0)->getMaterial(0));
    EXPECT_EQ(hud->GetMaterial(), hud->GetGrenadeDigits()->getMaterial(0));
    EXPECT_EQ(8u, hud->GetGrenadeDigits()->getVertexCapacity());
}

TEST_F(GLHudPicture, MaterialFileWithFewTechniquesOrNoneAtAll)
{
    // A material file whose effect has a single technique draws with that one, not with a
    // technique the renderer does not have.
    ov::modelfile::SModelDesc one = ov::hudmodel::HudMaterialModel();
    for (ov::modelfile::SProfileDesc& profile : one.effectBodies[0].profiles)
        profile.techniques.resize(1);
    ASSERT_TRUE(ov::modelfile::WriteBytes(HudMaterialFileName, ov::modelfile::WriteModelFile(one)));
    intrusive_ptr<video::CMaterial> material = CreateHudMaterial(Driver, texture);
    ASSERT_TRUE(material);
    EXPECT_EQ(0, material->getTechnique());
    // Without the file the HUD has no material but builds all the same.
    ASSERT_EQ(0, std::remove(HudMaterialFileName));
    EXPECT_FALSE(CreateHudMaterial(Driver, texture));
    EXPECT_FALSE(CreateHudMaterial(nullptr, texture));
    MakeHud();
    EXPECT_FALSE(hud->GetMaterial());
    EXPECT_NE(nullptr, hud->GetAmmoDigits(1));
    hud->SetShieldPercent(0.5f);
    Draw();
}

TEST_F(GLHudPicture, NumbersKeepTheirLowestDigits)
{
    MakeHud();
    struct SCase
    {
        int value;
        vantry::u32 quads;
    };
    // 4 places for the ammunition: "0" for nothing or less, the lowest four digits beyond.
    static const SCase Cases[] = {{0, 1}, {-5, 1}, {7, 1}, {30, 2}, {9999, 4}, {123456, 4},
                                  {2147483647, 4}};
    for (const SCase& c : Cases) {
        CHud::WriteNumber(hud->GetAmmoDigits(1), sprite, c.value);
        EXPECT_EQ(4 * c.quads, hud->GetAmmoDigits(1)->getNumVertices()) << c.value;
    }
    CHud::WriteNumber(nullptr, sprite, 5);
    CHud::WriteNumber(hud->GetAmmoDigits(1), nullptr, 5);
    EXPECT_EQ(16u, hud->GetAmmoDigits(1)->getNumVertices());
}

TEST_F(GLHudPicture, ModelTornDownBeforeTheHudLeavesNothingDangling)
{
    MakeHud();
    CHud::WriteNumber(hud->GetAmmoDigits(0), sprite, 12);
    // The level clears its scene before it deletes the HUD: the gauges, the carousel and the
    // digit batches go on living on the HUD's references until it lets them go.
    root->removeAll();
    EXPECT_EQ(nullptr, hud->GetAmmoDigits(0)->getParent());
    EXPECT_EQ(8u, hud->GetAmmoDigits(0)->getNumVertices());
    hud.reset();
}

TEST_F(GLHudPicture, ShieldGaugeShowsItsFill)
{
    MakeHud();
    Draw(); // places the camera
    struct SCase
    {
        float percent;
        float t;
        SHudColour colour;
    };
    // The gauge's quad samples the whole texture: white on its left half, blue on its right.
    static const SCase Cases[] = {
        {1.0f, 0.10f, HudWhite},      {1.0f, 0.90f, HudBlue},
        {0.5f, 0.40f, HudWhite},      {0.5f, 0.60f, HudBackground},
        {0.25f, 0.15f, HudWhite},     {0.25f, 0.35f, HudBackground},
        {0.0f, 0.10f, HudBackground},
    };
    for (const SCase& c : Cases) {
        hud->SetShieldPercent(c.percent);
        const intrusive_ptr<video::CImage> picture = Draw();
        ASSERT_TRUE(picture);
        EXPECT_EQ("", Probe(picture, GaugeAt(c.t), c.colour)) << c.percent << " at " << c.t;
    }
}

TEST_F(GLHudPicture, CarouselAndDigitsAndASecondRunDrawsTheSame)
{
    MakeHud();
    Draw();
    CHudSweepControlNode* carousel = hud->GetWeaponsSweepControlNode();
    ASSERT_NE(nullptr, carousel);
    // The digits first, the carousel still empty: 12 x 16 pixels each, scaled 0.88, from
    // (-47, 8.5) under "weapons"; two of the four places are written.
    CHud::WriteNumber(hud->GetAmmoDigits(0), sprite, 30);
    CHud::WriteNumber(hud->GetGrenadeDigits(), sprite, 123); // two quads: "23"
    EXPECT_EQ(8u, hud->GetAmmoDigits(0)->getNumVertices());
    EXPECT_EQ(8u, hud->GetGrenadeDigits()->getNumVertices());
    const intrusive_ptr<video::CImage> digits = Draw();
    ASSERT_TRUE(digits);
    EXPECT_EQ("", Probe(digits, WeaponsAt(-47.0f + 0.88f * 6.0f, 8.5f - 0.88f * 8.0f), HudWhite));
    EXPECT_EQ("", Probe(digits, WeaponsAt(-47.0f + 0.88f * 18.0f, 8.5f - 0.88f * 8.0f), HudWhite));
    EXPECT_EQ("", Probe(digits, WeaponsAt(-47.0f + 0.88f * 30.0f, 8.5f - 0.88f * 8.0f),
                        HudBackground));
    hud->GetAmmoDigits(0)->removeAllQuads();

    // At rest: one picture (frame 13, 100 x 48 pixels, so 30 x 14.4 units each side of its
    // centre) on the pivot, white where it samples the left of the texture.
    const int half = carousel->InitFrame(0, sprite, 13, 0.0f, 1.0f);
    EXPECT_EQ(30, half);
    carousel->SetFramesCount(1);
    carousel->SetTranslation(0.0f, 0.0f);
    intrusive_ptr<video::CImage> first = Draw();
    ASSERT_TRUE(first);
    EXPECT_EQ("", Probe(first, WeaponsAt(-10.0f, 0.0f), HudWhite));
    EXPECT_EQ("", Probe(first, WeaponsAt(-40.0f, 0.0f), HudBackground));
    EXPECT_EQ("", Probe(first, WeaponsAt(40.0f, 0.0f), HudBackground));

    // Mid-swipe: the next picture sits to the right with a gap of 3 units and the pair has slid
    // half a picture to the left.
    carousel->InitFrame(1, sprite, 13, float(half), 1.0f);
    carousel->SetFramesCount(2);
    carousel->SetTranslation(-0.5f, 63.0f);
    const intrusive_ptr<video::CImage> swiping = Draw();
    EXPECT_EQ("", Probe(swiping, WeaponsAt(-31.5f - 10.0f, 0.0f), HudWhite));
    EXPECT_EQ("", Probe(swiping, WeaponsAt(-31.5f + 63.0f - 10.0f, 0.0f), HudWhite));
    EXPECT_EQ("", Probe(swiping, WeaponsAt(-31.5f + 31.5f, 0.0f), HudBackground));

    // The same state drawn again gives the same pixels.
    carousel->SetFramesCount(1);
    carousel->SetTranslation(0.0f, 0.0f);
    carousel->InitFrame(0, sprite, 13, 0.0f, 1.0f);
    const intrusive_ptr<video::CImage> again = Draw();
    ASSERT_TRUE(again);
    ASSERT_EQ(first->getPitch(), again->getPitch());
    const std::size_t bytes = std::size_t(first->getPitch()) * 600;
    EXPECT_EQ(0, std::memcmp(first->getData(), again->getData(), bytes));
}

// A weapon's picture lies on a texture of its own (the sample data's "hud_<weapon>" icons): the
// carousel draws it from that texture, while the shield gauge and the digits keep drawing from
// the HUD's texture, whichever the carousel was given last.
TEST_F(GLHudPicture, CarouselIconOnItsOwnTextureLeavesTheGaugeAndDigitsAlone)
{
    // A 64 x 32 opaque red picture and a sprite whose frame 0 is a 40 x 20 module on it.
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 32, 0, 32, 0x28};
    for (int i = 0; i < 64 * 32; ++i)
        tga.insert(tga.end(), {0, 0, 255, 255});
    ASSERT_TRUE(ov::modelfile::WriteBytes("hud_test_icon.tga", tga));
    intrusive_ptr<video::ITexture> iconTexture =
        CCustomResFactory::getTexture(Driver->getTextureManager(), "hud_test_icon.tga");
    ASSERT_TRUE(iconTexture);
    resources.Files["hud_test_icon.bsprite"] = BoxSprite({{{-20, -10, 20, 10}}});
    resources.Textures["hud_test_icon.tga"] = iconTexture;
    ASSERT_EQ(CSpriteManager::LOAD_OK,
              sprites->LoadSprite("hud_test_icon.bsprite", "hud_test_icon.tga", false));
    CSprite* icon = sprites->GetSprite("hud_test_icon.bsprite");
    ASSERT_NE(nullptr, icon);

    MakeHud();
    Draw(); // places the camera
    // Every node draws with a material of its own; the digit batches share theirs.
    const intrusive_ptr<video::CMaterial> digits = hud->GetMaterial();
    ASSERT_TRUE(digits);
    const intrusive_ptr<video::CMaterial> shield = hud->GetShieldGauge()->getMaterial(0);
    const intrusive_ptr<video::CMaterial> mega = hud->GetMegaShieldGauge()->getMaterial(0);
    const intrusive_ptr<video::CMaterial> carousel =
        hud->GetWeaponsSweepControlNode()->getMaterial(0);
    for (const intrusive_ptr<video::CMaterial>& m : {shield, mega, carousel}) {
        ASSERT_TRUE(m);
        EXPECT_EQ(2, m->getTechnique());
        EXPECT_NE(digits, m);
    }
    EXPECT_NE(shield, mega);
    EXPECT_NE(shield, carousel);
    EXPECT_NE(mega, carousel);
    for (CQuadsBufferSceneNode* batch :
         {hud->GetAmmoDigits(0), hud->GetAmmoDigits(1), hud->GetGrenadeDigits()})
        EXPECT_EQ(digits, batch->getMaterial(0));

    hud->SetShieldPercent(1.0f);
    CHud::WriteNumber(hud->GetAmmoDigits(0), sprite, 30);
    EXPECT_EQ(12, hud->GetWeaponsSweepControlNode()->InitFrame(0, icon, 0, 0.0f, 1.0f));
    hud->GetWeaponsSweepControlNode()->SetFramesCount(1);
    hud->GetWeaponsSweepControlNode()->SetTranslation(0.0f, 0.0f);
    const intrusive_ptr<video::CImage> picture = Draw();
    ASSERT_TRUE(picture);
    const SHudColour red{255, 0, 0};
    EXPECT_EQ("", Probe(picture, WeaponsAt(0.0f, 0.0f), red)) << "the carousel's icon";
    EXPECT_EQ("", Probe(picture, GaugeAt(0.10f), HudWhite)) << "the gauge's left half";
    EXPECT_EQ("", Probe(picture, GaugeAt(0.90f), HudBlue)) << "the gauge's right half";
    EXPECT_EQ("", Probe(picture, WeaponsAt(-47.0f + 0.88f * 6.0f, 8.5f - 0.88f * 8.0f), HudWhite))
        << "the first digit";
    std::remove("hud_test_icon.tga");
}

TEST_F(GLHudPicture, LibraryObjectsCarryTheHudAndItsTutorialModel)
{
    ASSERT_TRUE(ov::modelfile::WriteBytes(
        "hud_tutorial.bdae", ov::modelfile::WriteModelFile(ov::hudmodel::HudTutorialModel())));
    video::IVideoDriver* driver = Driver;
    const ObjectSceneBuilder previous =
        SetObjectSceneBuilder([driver](const char* file) -> scene::ISceneNode* {
            return collada::CColladaDatabase::constructScene(driver, file,
                                                            CCustomColladaFactory::GetInstance());
        });
    const std::vector<unsigned char> library =
        golfile::WriteLibrary(ov::hudmodel::HudLibraryTemplates());
    CGameObjectManager objects(library.data(), unsigned(library.size()), nullptr);
    EXPECT_EQ(1041, objects.GetTemplateIdFromName("hud"));
    EXPECT_EQ(1044, objects.GetTemplateIdFromName("hud_tutorial"));
    CGameObject* hudObject = objects.CreateObjectFromLibrary(1041, nullptr);
    CGameObject* tutorial = objects.CreateObjectFromLibrary(1044, nullptr);
    ASSERT_NE(nullptr, hudObject);
    ASSERT_NE(nullptr, tutorial);
    ASSERT_NE(nullptr, hudObject->GetSceneNode());
    ASSERT_NE(nullptr, tutorial->GetSceneNode());
    // The sample tutorial model carries no animations: a component with the two clips a
    // tutorial model has stands in for them.
    auto* clips = new CAnimationComponent(tutorial);
    tutorial->AddComponent(clips);
    clips->Load(CComponentAnimated());
    clips->SetClips({{"idle", 0, 100}, {"tutorial_arrows", 100, 600}, {"tutorial_grenade", 600, 1100}});
    ASSERT_NE(clips->GetAnimnationIdFromName("tutorial_arrows"), clips->GetAnimnationIdFromName("tutorial_grenade"));
    {
        CHud owner; // takes both objects
        owner.Init(hudObject, tutorial);
        scene::ISceneNode* model = hudObject->GetSceneNode();
        EXPECT_EQ(scene->getRootSceneNode(), model->getParent());
        EXPECT_FALSE(model->isVisible());
        EXPECT_TRUE(owner.GetMaterial());
        EXPECT_NE(nullptr, owner.GetAmmoDigits(0));
        // The tutorial model hangs under the HUD's dummy, active, hidden until an animation
        // starts; a step's animation plays looping on it.
        EXPECT_EQ(model->getSceneNodeFromName("Dummy_hud"), tutorial->GetSceneNode()->getParent());
        EXPECT_FALSE(tutorial->GetSceneNode()->isVisible());
        EXPECT_TRUE(tutorial->IsActive());
        struct SAnimationCase { int kind; const char* clip; };
        static const SAnimationCase animations[] = {{1, "tutorial_arrows"}, {2, "tutorial_grenade"}};
        for (const SAnimationCase& a : animations) {
            owner.SetTutorialAnimation(a.kind);
            EXPECT_TRUE(tutorial->GetSceneNode()->isVisible()) << a.clip;
            EXPECT_EQ(clips->GetAnimnationIdFromName(a.clip), clips->GetCurrentAnimationID()) << a.clip;
            EXPECT_TRUE(clips->IsCurrentAnimationLooping()) << a.clip;
        }
        owner.SetTutorialAnimation(0);
        EXPECT_FALSE(tutorial->GetSceneNode()->isVisible());
        owner.Update(50);

        // Drawn through its own camera: the gauge, filled to the middle, at the top.
        camera = GetColladaCameraFromVisualScene(model->getSceneNodeFromName("MM_camera"), nullptr);
        ASSERT_NE(nullptr, camera);
        owner.SetShieldPercent(0.5f);
        Draw(&owner);
        const intrusive_ptr<video::CImage> picture = Draw(&owner);
        const core::vector3df gauge =
            model->getSceneNodeFromName("sheald")->getAbsoluteTransformation().getTranslation();
        EXPECT_EQ("", Probe(picture, gauge + core::vector3df(-10.0f, 0.0f, 0.0f), HudWhite));
        EXPECT_EQ("", Probe(picture, gauge + core::vector3df(10.0f, 0.0f, 0.0f), HudBackground));
    }
    SetObjectSceneBuilder(previous);
}

} // namespace

// The HUD over the model our writer makes (library object 1041's model) and the "hud3d"
// sprite: every node the HUD looks up is found, the gauges take their quads from the model's
// meshes, and the buttons their rectangles from the sprite, scaled to the screen.
namespace {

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
