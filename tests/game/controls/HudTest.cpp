// The HUD: the gauges' fill, the weapon carousel's quads, the HUD's button registry (with and
// without its model), the turn and step sway, and the HUD buttons and weapon selector on top.

#include "WidgetsTestSupport.h"

#include "engine/core/InitSteps.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "tests/support/RecordingDriver.h"
#include "game/controls/CButtonHud.h"
#include "game/controls/CButtonHudSweep.h"
#include "game/controls/CHud.h"
#include "game/controls/CHudShieldNode.h"
#include "game/controls/CHudSweepControlNode.h"

#include <cmath>
#include <map>
#include <string>

using namespace controlstest;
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
