// The on-foot interface of every control layout the settings can choose (0 to 5 and 8), for
// the right and the left hand, drawn on the OpenGL ES driver with the sample data's interface
// sprite and atlas over a plain background, as a player sees it. Every recorded draw is probed
// at its centre against the atlas texels blended over the background; each control's face
// shows where its layout puts it (the places the layout drawing test checks), mirrored for the
// left hand; a second run gives identical frames. OV_CONTROL_SCHEMES_PICTURE=<file.png> writes the montage (rows:
// layouts 0 to 5 and 8; columns: right hand, left hand).
#include "ControlsTestSupport.h"
#include "LayoutTestSupport.h"

#include "engine/video/CImage.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/CCustomResFactory.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/menus/SpriteManager.h"
#include "tests/game/menus/MenusTestSupport.h"
#include "tests/game/render/GLDeviceFixture.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/modelfile/lib/ModelFileWriter.h"
#include "tools/sampledata/lib/SampleData.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vantry;

const int OnFootBackground[3] = {60, 64, 72};

// The settings' layout numbers, the level's build order and the layout class of each.
struct SOnFootLayout
{
    int Setting;
    int Order;
    int Class;
};
const SOnFootLayout OnFootLayouts[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3},
                                       {4, 4, 4}, {5, 6, 7}, {8, 7, 8}};

// The atlas as a 32-bit TGA, rows from the top (the texture the game loads from "interface.pvr").
std::vector<uint8_t> OnFootAtlasTga(const sampledata::CCanvas& atlas)
{
    const int w = atlas.Width(), h = atlas.Height();
    std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(w & 0xFF),
                                uint8_t(w >> 8), uint8_t(h & 0xFF), uint8_t(h >> 8), 32, 0x28};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const sampledata::SColour c = atlas.At(x, y);
            out.insert(out.end(), {c.b, c.g, c.r, c.a});
        }
    return out;
}

struct SOnFootFrame
{
    intrusive_ptr<video::CImage> Picture;
    std::vector<menutest::SDraw> Draws;       // the whole interface
    std::vector<menutest::SDraw> LayoutDraws; // the layout's own controls
};

class GLOnFootLayouts : public testsupport::GLDeviceTest
{
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        ASSERT_NE(nullptr, Driver);
        g_ScreenW = 1024;
        g_ScreenH = 600;
        m_scaleFactor = 1.0f;
        app = Application::GetInstance();
        app->ClearStateStack();
        app->m_frameCounter = 0;
        savedScheme = CGameSettings::Singleton->m_controlScheme;
        CGameSettings::Singleton->m_orientation = 0;
        CBaseControlScheme::ResetSwitches();
        TouchScreenBase::ResetQueue();
        app->PushState(new controlstest::CPlainState(GSK_INGAME));
        savedDevice = g_device;
        g_device = Device;
        ILevelInterface::m_iTimer = -1.0f;
        ASSERT_TRUE(ov::modelfile::WriteBytes("onfoot_interface.tga", OnFootAtlasTga(atlas)));
        texture = CCustomResFactory::getTexture(Driver->getTextureManager(), "onfoot_interface.tga");
        ASSERT_TRUE(texture);
        resources.Files["interface.bsprite"] = spritefile::Write(sampledata::InterfaceSprite());
        resources.Textures["interface.tga"] = texture;
        sprites.reset(new CSpriteManager(&resources));
        ASSERT_EQ(CSpriteManager::LOAD_OK,
                  sprites->LoadSprite("interface.bsprite", "interface.tga", false));
    }
    void TearDown() override
    {
        CSprite::SetOutput(nullptr);
        sprites.reset();
        texture.reset();
        g_device = savedDevice;
        if (app)
            app->ClearStateStack();
        CGameSettings::Singleton->m_controlScheme = savedScheme;
        TouchScreenBase::ResetQueue();
        CBaseControlScheme::ResetSwitches();
        GLDeviceTest::TearDown();
    }

    // The on-foot interface of a layout for one hand: recorded, then drawn on GL.
    SOnFootFrame Draw(const SOnFootLayout& layout, bool left)
    {
        SOnFootFrame frame;
        CGameSettings::Singleton->m_controlScheme = layout.Setting;
        controlstest::CLayoutsLevel level(left);
        CLevelInterfaceNormal foot(&level);
        foot.EnableControls(true);
        {
            menutest::CRecordingOutput recorder;
            foot.Draw();
            frame.Draws = recorder.Draws;
            recorder.Draws.clear();
            level.GetBuiltControlScheme(layout.Order)->Draw(255);
            frame.LayoutDraws = recorder.Draws;
        }
        CSprite::SetOutput(nullptr);
        Driver->beginScene();
        Driver->setClearColor(video::SColor(OnFootBackground[0], OnFootBackground[1],
                                            OnFootBackground[2], 255));
        Driver->clearBuffers(3);
        Driver->beginScene2D();
        foot.Draw();
        Driver->endScene2D();
        frame.Picture = Driver->createScreenShot();
        Driver->endScene(true);
        foot.EnableControls(false);
        return frame;
    }

    // The colour expected at a point: the background with every recorded draw over the point
    // blended on in order, each by its texel's alpha.
    void Expected(const std::vector<menutest::SDraw>& draws, int x, int y, float out[3]) const
    {
        for (int i = 0; i < 3; ++i)
            out[i] = float(OnFootBackground[i]);
        for (const menutest::SDraw& d : draws) {
            if (!d.Destination.isPointInside(core::position2d<int>(x, y)) ||
                d.Destination.getWidth() <= 0 || d.Destination.getHeight() <= 0)
                continue;
            const int sx = d.Source.UpperLeftCorner.X + (x - d.Destination.UpperLeftCorner.X) *
                                                            d.Source.getWidth() /
                                                            d.Destination.getWidth();
            const int sy = d.Source.UpperLeftCorner.Y + (y - d.Destination.UpperLeftCorner.Y) *
                                                            d.Source.getHeight() /
                                                            d.Destination.getHeight();
            if (sx < 0 || sy < 0 || sx >= atlas.Width() || sy >= atlas.Height())
                continue;
            const sampledata::SColour t = atlas.At(sx, sy);
            const float a = float(t.a) / 255.0f;
            const float texel[3] = {float(t.r), float(t.g), float(t.b)};
            for (int i = 0; i < 3; ++i)
                out[i] = out[i] * (1.0f - a) + texel[i] * a;
        }
    }

    static const u8* At(const intrusive_ptr<video::CImage>& picture, int x, int y)
    {
        return picture->getData() + std::size_t(y) * picture->getPitch() + 3 * std::size_t(x);
    }

    // "" when the picture shows, at the centre of every recorded draw on screen, the atlas
    // blended over the background (within 24 over the channels); else the first mismatch.
    std::string ProbeDraws(const SOnFootFrame& frame) const
    {
        for (const menutest::SDraw& d : frame.Draws) {
            const int x = (d.Destination.UpperLeftCorner.X + d.Destination.LowerRightCorner.X) / 2;
            const int y = (d.Destination.UpperLeftCorner.Y + d.Destination.LowerRightCorner.Y) / 2;
            if (x < 0 || x >= 1024 || y < 0 || y >= 600)
                continue;
            float want[3];
            Expected(frame.Draws, x, y, want);
            const u8* px = At(frame.Picture, x, y);
            float off = 0.0f;
            for (int i = 0; i < 3; ++i)
                off += std::abs(float(px[i]) - want[i]);
            if (off > 24.0f)
                return "at " + std::to_string(x) + ", " + std::to_string(y) + ": " +
                       std::to_string(px[0]) + " " + std::to_string(px[1]) + " " +
                       std::to_string(px[2]) + " for " + std::to_string(int(want[0])) + " " +
                       std::to_string(int(want[1])) + " " + std::to_string(int(want[2]));
        }
        return "";
    }

    Application* app = nullptr;
    IDevice* savedDevice = nullptr;
    int savedScheme = 0;
    const sampledata::CCanvas atlas = sampledata::InterfaceAtlas();
    intrusive_ptr<video::ITexture> texture;
    menutest::CMemoryResources resources;
    std::unique_ptr<CSpriteManager> sprites;
};

// The centre of a layout frame's face in the sample atlas: the round stick control, the red
// fire and move buttons, the green jump button; false for the stick's base, which the sample
// data leaves empty under the knob.
bool OnFootFaceInAtlas(int frame, int& x, int& y)
{
    switch (frame) {
    case 0: x = 64, y = 64; return true;
    case 3: x = 170, y = 40; return true;
    case 78: x = 150, y = 104; return true;
    default: return false;
    }
}

// Rows of the montage: the layouts; columns: right hand, left hand; each tile a quarter of the
// screen (4 x 4 pixels averaged), 2-pixel lines between.
intrusive_ptr<video::CImage> OnFootMontage(const std::vector<intrusive_ptr<video::CImage>>& tiles,
                                           int rows)
{
    const int tw = 256, th = 150, gap = 2;
    const int w = 2 * tw + 3 * gap, h = rows * th + (rows + 1) * gap;
    intrusive_ptr<video::CImage> out(
        new video::CImage(video::EPF_R8G8B8, core::dimension2d<int>(w, h)), false);
    std::memset(out->getData(), 24, std::size_t(out->getPitch()) * std::size_t(h));
    for (std::size_t t = 0; t < tiles.size(); ++t) {
        const int ox = gap + int(t % 2) * (tw + gap), oy = gap + int(t / 2) * (th + gap);
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x)
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int dy = 0; dy < 4; ++dy)
                        for (int dx = 0; dx < 4; ++dx)
                            sum += tiles[t]->getData()[std::size_t(4 * y + dy) * tiles[t]->getPitch() +
                                                       3 * std::size_t(4 * x + dx) + std::size_t(c)];
                    out->getData()[std::size_t(oy + y) * out->getPitch() + 3 * std::size_t(ox + x) +
                                   std::size_t(c)] = u8(sum / 16);
                }
    }
    return out;
}

} // namespace

TEST_F(GLOnFootLayouts, EveryLayoutForBothHandsShowsItsControlsMirroredAndTheSameTwice)
{
    std::vector<intrusive_ptr<video::CImage>> tiles;
    for (const SOnFootLayout& layout : OnFootLayouts) {
        const std::string name = "layout " + std::to_string(layout.Setting);
        const controlstest::SLayoutPlaces& places = controlstest::LayoutPlacesOf(layout.Class);
        const SOnFootFrame right = Draw(layout, false);
        const SOnFootFrame left = Draw(layout, true);
        for (const SOnFootFrame* f : {&right, &left}) {
            ASSERT_TRUE(f->Picture) << name;
            EXPECT_EQ("", ProbeDraws(*f)) << name << (f == &left ? " left" : " right");
            // Away from every control the background stays as it was cleared.
            const u8* middle = At(f->Picture, 512, 300);
            EXPECT_EQ(OnFootBackground[0], middle[0]) << name;
            EXPECT_EQ(OnFootBackground[2], middle[2]) << name;
        }

        // The layout's controls for the left hand are those for the right, their places
        // mirrored across the screen's width (x to 1024 - x); layouts without a left-handed
        // form stay where they are. The sample frames are centred on their control's place.
        ASSERT_EQ(right.LayoutDraws.size(), left.LayoutDraws.size()) << name;
        for (std::size_t i = 0; i < right.LayoutDraws.size(); ++i) {
            const core::rect<int>& r = right.LayoutDraws[i].Destination;
            const core::rect<int>& l = left.LayoutDraws[i].Destination;
            const int rx = r.UpperLeftCorner.X + r.getWidth() / 2;
            const int lx = l.UpperLeftCorner.X + l.getWidth() / 2;
            // (A button mirrored by its box lands within a pixel of the mirrored centre.)
            EXPECT_NEAR(places.Mirrored ? 1024 - rx : rx, lx, 1) << name << " draw " << i;
            EXPECT_EQ(r.UpperLeftCorner.Y, l.UpperLeftCorner.Y) << name << " draw " << i;
        }

        // Each control's face, centred where the layout puts it, for either hand.
        for (const controlstest::SLayoutControl& control : places.Controls) {
            int ax = 0, ay = 0;
            if (!OnFootFaceInAtlas(control.Frame, ax, ay))
                continue;
            const sampledata::SColour t = atlas.At(ax, ay);
            ASSERT_GT(t.a, 0) << "no face in the atlas at " << ax << ", " << ay;
            const int texel[3] = {t.r, t.g, t.b};
            for (const SOnFootFrame* f : {&right, &left}) {
                const int x = controlstest::LayoutControlX(places, control, f == &left);
                const u8* px = At(f->Picture, x, control.Y);
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(OnFootBackground[c] + (texel[c] - OnFootBackground[c]) * t.a / 255,
                                px[c], 3)
                        << name << " frame " << control.Frame << " at " << x << ", " << control.Y
                        << " channel " << c;
            }
        }
        tiles.push_back(right.Picture);
        tiles.push_back(left.Picture);
    }

    // A second run, each interface built afresh, gives the same frames bit for bit.
    std::size_t t = 0;
    for (const SOnFootLayout& layout : OnFootLayouts)
        for (bool left : {false, true}) {
            const SOnFootFrame again = Draw(layout, left);
            ASSERT_TRUE(again.Picture);
            EXPECT_EQ(0, std::memcmp(tiles[t]->getData(), again.Picture->getData(),
                                     std::size_t(again.Picture->getPitch()) * 600))
                << "layout " << layout.Setting << (left ? " left" : " right");
            ++t;
        }

    if (const char* file = std::getenv("OV_CONTROL_SCHEMES_PICTURE")) {
        EXPECT_TRUE(gldemo::writePNG(OnFootMontage(tiles, int(std::size(OnFootLayouts))), file));
    }
}
