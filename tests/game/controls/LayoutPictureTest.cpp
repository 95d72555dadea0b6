// Every control layout drawn on the OpenGL ES driver, for both hands: "interface.bsprite" holds
// numbered 8 x 8 frames over a texture that colours each frame apart (the stick base green,
// its knob red, fire blue, jump white...), so a probe at each control's place tells which
// picture the layout drew there; the same places come from a recorded drawing of the same
// layout. A second drawing gives identical pixels.
#include "ControlsTestSupport.h"
#include "LayoutTestSupport.h"

#include "engine/video/CImage.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/CCustomResFactory.h"
#include "game/controls/CHud.h"
#include "game/controls/CLevelInterfaceMachineGun.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/CLevelInterfaceSniper.h"
#include "game/controls/ControlSchemes.h"
#include "game/controls/ILevelInterfaceHost.h"
#include "game/menus/SpriteManager.h"
#include "tests/game/menus/MenusTestSupport.h"
#include "tests/game/render/GLDeviceFixture.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/modelfile/lib/ModelFileWriter.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace vantry;

struct SLayoutColour
{
    int r, g, b;
};

// The colour of each frame's texels; frames without a colour of their own are grey.
SLayoutColour LayoutFrameColour(int frame)
{
    switch (frame) {
    case 0: return {255, 0, 0};     // stick knob
    case 1: return {255, 255, 0};   // held knob
    case 2: return {0, 255, 0};     // stick base
    case 3: return {0, 0, 255};     // fire, move buttons
    case 4: return {255, 0, 255};   // held fire
    case 5: return {0, 255, 255};   // second fire
    case 78: return {255, 255, 255}; // jump
    default: return {128, 128, 128};
    }
}

// 2048 x 16, 32-bit, rows from the top: each 10-texel column band in its frame's colour.
std::vector<uint8_t> LayoutPictureTexture()
{
    const int width = 2048, height = 16;
    std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(width & 0xFF),
                                uint8_t(width >> 8), uint8_t(height), 0, 32, 0x28};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const SLayoutColour c = LayoutFrameColour(x / 10);
            out.push_back(uint8_t(c.b));
            out.push_back(uint8_t(c.g));
            out.push_back(uint8_t(c.r));
            out.push_back(255);
        }
    return out;
}

class GLLayoutPicture : public testsupport::GLDeviceTest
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
        CGameSettings::Singleton->m_orientation = 0;
        CGameSettings::Singleton->m_controlScheme = 4;
        CBaseControlScheme::ResetSwitches();
        TouchScreenBase::ResetQueue();
        app->PushState(new controlstest::CPlainState(GSK_INGAME));
        savedDevice = g_device;
        g_device = Device;
        ASSERT_TRUE(ov::modelfile::WriteBytes("layout_frames.tga", LayoutPictureTexture()));
        texture = CCustomResFactory::getTexture(Driver->getTextureManager(), "layout_frames.tga");
        ASSERT_TRUE(texture);
        resources.Files["interface.bsprite"] = controlstest::NumberedLayoutFrames(128);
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
        TouchScreenBase::ResetQueue();
        CBaseControlScheme::ResetSwitches();
        GLDeviceTest::TearDown();
    }

    intrusive_ptr<video::CImage> Draw(CBaseControlScheme& layout, const char* name)
    {
        return DrawWith([&layout] { layout.Draw(255); }, name);
    }
    intrusive_ptr<video::CImage> DrawWith(const std::function<void()>& paint, const char* name)
    {
        Driver->beginScene();
        Driver->setClearColor(video::SColor(0, 0, 0, 255));
        Driver->clearBuffers(3);
        Driver->beginScene2D();
        paint();
        Driver->endScene2D();
        intrusive_ptr<video::CImage> picture = Driver->createScreenShot();
        Driver->endScene(true);
        // OV_LAYOUT_PICTURES=<folder> keeps the pictures (for the documentation).
        if (const char* folder = std::getenv("OV_LAYOUT_PICTURES"))
            gldemo::writePNG(picture, (std::string(folder) + "/" + name + ".png").c_str());
        return picture;
    }

    // Draws with a recorder, then on GL: at the centre of every recorded picture, the colour of
    // the last picture drawn over that point. Returns the number of probes.
    int ProbeAgainstRecording(const std::function<void()>& paint, const std::string& name)
    {
        menutest::CRecordingOutput recorder;
        CSprite::SetOutput(&recorder);
        paint();
        CSprite::SetOutput(nullptr);
        const intrusive_ptr<video::CImage> picture = DrawWith(paint, name.c_str());
        EXPECT_TRUE(picture) << name;
        if (!picture)
            return 0;
        Last = picture;
        int probes = 0;
        for (const menutest::SDraw& d : recorder.Draws) {
            const int x = d.Destination.UpperLeftCorner.X + 4;
            const int y = d.Destination.UpperLeftCorner.Y + 4;
            if (x < 0 || x >= 1024 || y < 0 || y >= 600 || d.Destination.getWidth() != 8)
                continue;
            int frame = -1;
            for (const menutest::SDraw& over : recorder.Draws)
                if (over.Destination.isPointInside(core::position2d<int>(x, y)))
                    frame = over.Source.UpperLeftCorner.X / 10;
            const u8* px =
                picture->getData() + std::size_t(y) * picture->getPitch() + 3 * std::size_t(x);
            const SLayoutColour c = LayoutFrameColour(frame);
            EXPECT_LE(std::abs(px[0] - c.r) + std::abs(px[1] - c.g) + std::abs(px[2] - c.b), 24)
                << name << ": frame " << frame << " at " << x << ", " << y << " shows "
                << int(px[0]) << " " << int(px[1]) << " " << int(px[2]);
            ++probes;
        }
        return probes;
    }

    intrusive_ptr<video::CImage> Last;
    Application* app = nullptr;
    IDevice* savedDevice = nullptr;
    intrusive_ptr<video::ITexture> texture;
    menutest::CMemoryResources resources;
    std::unique_ptr<CSpriteManager> sprites;
};

} // namespace

TEST_F(GLLayoutPicture, EveryLayoutForBothHandsShowsItsControlsWhereItPutsThem)
{
    for (int which : {0, 1, 2, 3, 4, 5, 7, 8}) {
        for (bool left : {false, true}) {
            std::unique_ptr<CBaseControlScheme> layout(controlstest::MakeLayout(which));
            layout->SetEnabled(false);
            layout->SetLeftHanded(left);
            layout->SetEnabled(true);
            const std::string name = "layout" + std::to_string(which) + (left ? "_left" : "_right");
            const int probes = ProbeAgainstRecording([&layout] { layout->Draw(255); }, name);
            // Only the drag-to-look layout draws nothing.
            EXPECT_EQ(which == 8, probes == 0) << name;
            // Away from every control the screen stays clear.
            const intrusive_ptr<video::CImage> picture = Last;
            const u8* corner = picture->getData() + std::size_t(300) * picture->getPitch() + 3 * 512;
            EXPECT_EQ(0, corner[0] + corner[1] + corner[2]) << name;
            // The same layout drawn again gives the same pixels.
            const intrusive_ptr<video::CImage> again = Draw(*layout, (name + "_again").c_str());
            ASSERT_TRUE(again);
            EXPECT_EQ(0, std::memcmp(picture->getData(), again->getData(),
                                     std::size_t(picture->getPitch()) * 600))
                << name;
            layout->SetEnabled(false);
        }
    }
}

// The interfaces over layout 4 for both hands: the layout's controls and the interface's own
// buttons (the sniper's exit and zoom while aiming) where the recorded drawing puts them.
TEST_F(GLLayoutPicture, OnFootSniperAndVehicleInterfacesShowTheirControls)
{
    ILevelInterface::m_iTimer = -1.0f;
    for (bool left : {false, true}) {
        const std::string hand = left ? "_left" : "_right";
        {
            controlstest::CLayoutsLevel level(left);
            CLevelInterfaceNormal foot(&level);
            foot.EnableControls(true);
            EXPECT_GT(ProbeAgainstRecording([&foot] { foot.Draw(); }, "onfoot" + hand), 0);
        }
        {
            controlstest::CLayoutsLevel level(left);
            CLevelInterfaceSniper sniper(&level);
            sniper.EnableControls(true);
            sniper.ShowInteractButton(true); // aiming: the exit and zoom buttons
            EXPECT_GT(ProbeAgainstRecording([&sniper] { sniper.Draw(); }, "sniper" + hand), 0);
        }
        {
            controlstest::CLayoutsLevel level(left);
            CLevelInterfaceMachineGun gun(&level);
            gun.EnableControls(true);
            EXPECT_GT(ProbeAgainstRecording([&gun] { gun.Draw(); }, "gun" + hand), 0);
        }
    }
}
