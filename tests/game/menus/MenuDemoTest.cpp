// The demo menu on Mesa: the main screen with its buttons, texts and 2D screen is drawn, a touch
// on the first button runs its Lua handler, which goes to the second screen; another from the
// main screen reaches the widgets screen; pixel probes of the three pictures.
#include "tests/support/GLTestContext.h"
#include "engine/video/CTextureManager.h"
#include "game/menus/MenuSlider.h"
#include "game/render/CRTTObject.h"
#include "tools/menudemo/MenuDemo.h"

#include "tools/modelfile/lib/DefaultEffects.h"

#include <gtest/gtest.h>

namespace {

using menudemo::Near;
using menudemo::PixelOf;

class MenuDemoGLTest : public testsupport::GLTest
{
protected:
    // A device on the OpenGL ES driver, with the built-in effects the 2D materials draw with
    // written into the working folder where the engine opens them.
    vantry::IDevice* MakeDevice()
    {
        std::string written;
        EXPECT_TRUE(ov::modelfile::WriteBuiltInEffects(".", written)) << written;
        return vantry::createDevice(vantry::video::EDT_OGLES2,
                                    vantry::core::dimension2d<int>(1024, 600), 16, false, false,
                                    false, nullptr);
    }
};

void ProbeMainScreen(const vantry::intrusive_ptr<vantry::video::CImage>& main)
{
    EXPECT_TRUE(Near(PixelOf(main, menudemo::ButtonProbe), menudemo::ButtonFace));
    EXPECT_TRUE(Near(PixelOf(main, menudemo::OverlayProbe), menudemo::OverlayFace));
    EXPECT_TRUE(Near(PixelOf(main, menudemo::PanelProbe), menudemo::Background))
        << "the second screen's panel is not shown yet";
    // The button's label: some pixel of its centre row is white over the orange face.
    bool text = false;
    for (int x = 450; x < 580; ++x) {
        const menudemo::SRGB c = PixelOf(main, {x, menudemo::ButtonCentre.y});
        text = text || (c.b > 150 && c.r > 200);
    }
    EXPECT_TRUE(text) << "the white label over the orange face";
}

void ProbeSecondScreen(const vantry::intrusive_ptr<vantry::video::CImage>& next)
{
    EXPECT_TRUE(Near(PixelOf(next, menudemo::PanelProbe), menudemo::ScreenTwoPanel));
    EXPECT_TRUE(Near(PixelOf(next, menudemo::ButtonProbe), menudemo::Background))
        << "the first screen is gone";
    EXPECT_TRUE(Near(PixelOf(next, menudemo::OverlayProbe), menudemo::OverlayFace))
        << "the second screen shows the same 2D screen";
}

void ProbeWidgetsScreen(const vantry::intrusive_ptr<vantry::video::CImage>& shot)
{
    struct SProbe
    {
        const char* what;
        menudemo::SPoint at;
        menudemo::SRGB colour;
    };
    const SProbe probes[] = {
        {"rectangle", menudemo::RectangleProbe, menudemo::RectangleColour},
        {"texture preview", menudemo::PreviewProbe, menudemo::PreviewColour},
        {"sweep item", menudemo::SweepProbe, menudemo::ButtonFace},
        {"table panel", menudemo::TablePanelProbe, menudemo::ScreenTwoPanel},
        {"selected table row", menudemo::TableRowProbe, menudemo::ButtonFace},
        {"selected row's right end", menudemo::TableRowEndProbe, menudemo::ButtonFace},
        {"past the table's right edge", menudemo::PastTableProbe, menudemo::Background},
        {"column separator", menudemo::TableSeparatorProbe, menudemo::ButtonFace},
        {"list's button", menudemo::ListButtonProbe, menudemo::ButtonFace},
        {"background", menudemo::BackgroundProbe, menudemo::Background},
    };
    for (const SProbe& p : probes)
        EXPECT_TRUE(Near(PixelOf(shot, p.at), p.colour)) << p.what;
    // The wrapped text box: white glyph pixels on more than one line of the box.
    int rowsWithText = 0;
    for (int y = 120; y < 360; y += 4) {
        bool white = false;
        for (int x = 40; x < 540 && !white; ++x) {
            const menudemo::SRGB c = PixelOf(shot, {x, y});
            white = c.r > 200 && c.g > 200 && c.b > 200;
        }
        rowsWithText += white;
    }
    EXPECT_GT(rowsWithText, 8) << "the text box wraps over several lines";
}

TEST_F(MenuDemoGLTest, ScriptedTouchGoesToTheSecondScreen)
{
    vantry::IDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    {
        menudemo::CDemo demo(device);
        std::string error;
        bool started = demo.Start(error);
        EXPECT_TRUE(started) << error;
        for (int i = 0; started && i < 10; ++i)
            EXPECT_TRUE(demo.Frame());
        auto main = started ? demo.Shot() : nullptr;
        EXPECT_NE(dynamic_cast<CMenuSlider*>(demo.Menus().FindObject(23)), nullptr);
        ASSERT_TRUE(main);
        ProbeMainScreen(main);
        if (started) {
            demo.Tap(menudemo::ButtonCentre.x, menudemo::ButtonCentre.y);
            for (int i = 0; i < 10; ++i)
                EXPECT_TRUE(demo.Frame());
            EXPECT_EQ(demo.Menus().GetTopScreenId(), 11);
            ProbeSecondScreen(demo.Shot());
            // Back to the main screen, then to the widgets.
            demo.Menus().GoToPrevMenuScreen();
            for (int i = 0; i < 10; ++i)
                EXPECT_TRUE(demo.Frame());
            ASSERT_EQ(demo.Menus().GetTopScreenId(), 10);
            ASSERT_TRUE(demo.ShowWidgets());
            ProbeWidgetsScreen(demo.Shot());
        }
    }
    device->drop();
}

// The same menus in the 3D carousel: the scripted touch reaches the PLAY button through a ray
// onto the main screen's quad; the second screen then stands in front (its texture fills the
// view, so the same probes hold) and the main screen one slot behind it, faded; the 3D prop,
// a model file written by the model-file writer, stands over them.
TEST_F(MenuDemoGLTest, TheCarouselShowsTheStackedScreensInTheMenuScene)
{
    vantry::IDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    {
        menudemo::CDemo demo(device, true);
        std::string error;
        ASSERT_TRUE(demo.Start(error)) << error;
        ASSERT_TRUE(demo.Menus().UsesCarousel());
        for (int i = 0; i < 10; ++i)
            EXPECT_TRUE(demo.Frame());
        ProbeMainScreen(demo.Shot());
        demo.Tap(menudemo::ButtonCentre.x, menudemo::ButtonCentre.y);
        for (int i = 0; i < 15; ++i)
            EXPECT_TRUE(demo.Frame());
        EXPECT_EQ(demo.Menus().GetTopScreenId(), 11);
        auto shot = demo.Shot();
        EXPECT_TRUE(Near(PixelOf(shot, menudemo::PanelProbe), menudemo::ScreenTwoPanel));
        EXPECT_TRUE(Near(PixelOf(shot, menudemo::OverlayProbe), menudemo::OverlayFace));
        const menudemo::SRGB faded = PixelOf(shot, menudemo::FadedButtonProbe);
        EXPECT_FALSE(Near(faded, menudemo::Background)) << "the main screen shows behind";
        EXPECT_LT(faded.r, 120) << "but faded";
        // The 3D prop: its record named the model file the demo wrote, which loaded as a
        // model root with its two mesh nodes, drawn through the menu camera over the screens.
        ASSERT_EQ(1u, demo.Menus().m_objects3d.size());
        CMenuObject3d* prop = demo.Menus().m_objects3d[0];
        EXPECT_EQ(menufile::DEMO_PROP_ID, prop->m_id);
        EXPECT_TRUE(prop->IsUsingMenuCamera());
        vantry::scene::ISceneNode* root = prop->GetSceneNode();
        ASSERT_NE(nullptr, root);
        EXPECT_EQ(2u, root->getChildren().size());
        EXPECT_FALSE(root->isVisible()) << "kept out of the scene's own pass";
        EXPECT_TRUE(Near(PixelOf(shot, menudemo::PropRedProbe), menudemo::PropRed));
        EXPECT_TRUE(Near(PixelOf(shot, menudemo::PropGreenProbe), menudemo::PropGreen));
    }
    device->drop();
}

// Unloading the carousel lets the targets' textures leave the texture manager: the quads,
// whose materials sample them, go before the targets that remove them.
TEST_F(MenuDemoGLTest, UnloadingTheCarouselRemovesTheTargetsTextures)
{
    vantry::IDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    {
        menudemo::CDemo demo(device, true);
        std::string error;
        ASSERT_TRUE(demo.Start(error)) << error;
        ASSERT_TRUE(demo.Menus().UsesCarousel());
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(demo.Frame());
        vantry::video::CTextureManager* textures =
            device->getVideoDriver()->getTextureManager();
        std::vector<std::string> names;
        for (CRTTObject* target : demo.Menus().m_rttScreens) {
            ASSERT_TRUE(target->GetTexture());
            names.push_back(target->GetTexture()->getName().c_str());
        }
        ASSERT_EQ(3u, names.size());
        demo.Menus().Unload();
        for (const std::string& name : names)
            EXPECT_FALSE(textures->getTexture(name.c_str(), nullptr)) << name;
    }
    device->drop();
}

} // namespace
