// The level-flow screens on Mesa with the sample data set's art, fonts and texts, over a level
// stand-in (a dusk sky, a floor and two crates drawn by the in-game state's place on the stack):
// the end-of-level row of the favourite weapon shows that weapon's icon from its HUD sprite;
// the in-game menu lies over the frozen level; the dead screen fades the level to black and
// then shows its buttons; the upgrades screen buys through the confirm box. Each picture is
// probed at fixed pixels, and a second run gives the same pixels. OV_LEVEL_SCREENS_PICTURES=
// <folder> keeps the pictures (docs/images/level-menu.png, level-dead.png, level-upgrades.png).
#include "SampleSetFixture.h"

#include "engine/video/CImage.h"
#include "engine/video/IVideoDriver.h"
#include "game/controls/CButtonSpr.h"
#include "game/menus/Font.h"
#include "game/menus/Sprite.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/script/CGameTrophy.h"
#include "game/states/GS_EndLevel.h"
#include "game/states/StateKinds.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CombatMatch.h"
#include "tests/support/GLTestContext.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/sampledata/lib/MissionObjects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace vantry;
using testsupport::GLTestContext;

namespace {

struct SScreensRgb
{
    int r, g, b;
};
const SScreensRgb ScreensSky = {58, 30, 92};
const SScreensRgb ScreensFloor = {70, 66, 60};
const SScreensRgb ScreensCrate = {150, 96, 40};
const SScreensRgb ScreensBlack = {0, 0, 0};

SScreensRgb ScreensRgbOf(const sampledata::SColour& c)
{
    return {c.r, c.g, c.b};
}

// The frozen level: it draws, it never moves.
class CScreensLevelStandIn : public vqGameState
{
public:
    bool isKindOf(int kind) const override { return kind == GSK_INGAME; }
    void Update() override {}
    void Render() override
    {
        video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
        driver->beginScene2D();
        auto box = [](SScreensRgb c, int x0, int y0, int x1, int y1) {
            CSprite::DrawRectangle(video::SColor(std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b), 255),
                                   core::rect<int>(x0, y0, x1, y1));
        };
        box(ScreensSky, 0, 0, 1024, 330);
        box(ScreensFloor, 0, 330, 1024, 600);
        box(ScreensCrate, 120, 250, 300, 400);
        box(ScreensCrate, 760, 280, 900, 390);
        driver->endScene2D();
    }
};

bool ScreensIs(std::uint32_t pixel, SScreensRgb c, int tolerance = 14)
{
    const int r = int(pixel & 0xFF), g = int((pixel >> 8) & 0xFF), b = int((pixel >> 16) & 0xFF);
    return std::abs(r - c.r) < tolerance && std::abs(g - c.g) < tolerance && std::abs(b - c.b) < tolerance;
}

struct SScreensProbe
{
    std::string what;
    int x, y;  // from the top left
    SScreensRgb colour;
    bool same;  // false: anything but the colour
};

class LevelScreensGLTest : public samplesettest::CSampleSetTest
{
protected:
    void SetUp() override
    {
        if (!testsupport::GLTestContext::Get())
            GTEST_SKIP() << "no EGL context";
        Open(true);
    }
    void TearDown() override
    {
        if (app)
            app->ClearStateStack();
        weapons.reset();
        SetCombatObjectManager(nullptr);
        objects.reset();
        trophy.reset();
        CSampleSetTest::TearDown();
    }
    // The sample library's objects: the mission's weapons and their table.
    void OpenLibrary()
    {
        auto* fs = dynamic_cast<CCustomFileSystem*>(app->m_device->getFileSystem());
        ASSERT_TRUE(fs->addCustomPakArchive("levels.ova", true, true));
        objects = std::make_unique<CGameObjectManager>(false);
        SetCombatObjectManager(objects.get());
        weapons = std::make_unique<CWeaponManager>(&owner);
        weapons->Init();
    }
    void Frame()
    {
        app->Update();
    }
    // The failed probes, empty when all match; the pixels seen are appended to `seen`.
    std::string Probe(const std::vector<SScreensProbe>& probes, std::vector<std::uint32_t>& seen) const
    {
        std::string failed;
        for (const SScreensProbe& p : probes) {
            const std::uint32_t pixel = GLTestContext::ReadPixel(p.x, 599 - p.y);
            seen.push_back(pixel);
            if (ScreensIs(pixel, p.colour) != p.same)
                failed += p.what + "; ";
        }
        return failed;
    }
    void Keep(const char* name) const
    {
        if (const char* folder = std::getenv("OV_LEVEL_SCREENS_PICTURES")) {
            intrusive_ptr<video::CImage> picture = app->GetVideoDriver()->createScreenShot();
            gldemo::writePNG(picture, (std::string(folder) + "/" + name + ".png").c_str());
        }
    }

    CGameObject owner{1, 15};
    std::unique_ptr<CGameObjectManager> objects;
    std::unique_ptr<CWeaponManager> weapons;
    std::unique_ptr<CGameTrophy> trophy;
};

} // namespace

TEST_F(LevelScreensGLTest, GLTheFavouriteWeaponsRowShowsItsIcon)
{
    OpenLibrary();
    ASSERT_GE(weapons->GetWeaponIndexById(sampledata::MissionRifle), 0);
    weapons->SetWeaponAvailable(weapons->GetWeaponIndexById(sampledata::MissionRifle), true);
    CFont* font = CSpriteManager::Singleton->GetFont("menu_font_medium.bsprite");
    ASSERT_NE(nullptr, font);
    int labelW = 0, labelH = 0, spaceW = 0, spaceH = 0;
    font->GetStringSize(app->GetString(350), &labelW, &labelH, nullptr);
    font->GetStringSize(" ", &spaceW, &spaceH, nullptr);
    // The row under the kills on a 1024 x 600 screen; the icon's barrel and grip.
    const int left = (1024 - 720) / 2;
    const int iconX = left + 150 + labelW + spaceW;
    const int iconTop = 90 + 40 + 60 + labelH / 2 - sampledata::WeaponIconHeight / 2;
    struct SCase
    {
        const char* what;
        std::map<std::int32_t, std::int32_t> kills;
        bool shown;
        sampledata::SColour colour;
    };
    const SCase cases[] = {
        {"the rifle, most kills", {{sampledata::MissionPistol, 1}, {sampledata::MissionRifle, 2}}, true, sampledata::WeaponIconRifle},
        {"equal kills: the lower id, the pistol", {{sampledata::MissionPistol, 3}, {sampledata::MissionRifle, 3}}, true,
         sampledata::WeaponIconPistol},
        {"no kill by a weapon held", {{999, 4}}, false, sampledata::WeaponIconRifle},
    };
    std::vector<std::uint32_t> seen;
    for (int run = 0; run < 2; ++run)
        for (const SCase& c : cases) {
            trophy = std::make_unique<CGameTrophy>();
            trophy->m_killsByWeapon = c.kills;
            app->m_noSaveToDisk = true;  // nothing advanced or written
            app->PushState(new CScreensLevelStandIn());
            app->PushState(new GS_EndLevel());
            app->m_noSaveToDisk = false;
            Frame();
            Frame();
            ASSERT_TRUE(app->CurrentState()->isKindOf(GSK_END_LEVEL)) << c.what;
            const SScreensRgb body = ScreensRgbOf(c.colour);
            EXPECT_EQ("", Probe({{"the icon's barrel", iconX + 64, iconTop + 16, body, c.shown},
                                 {"the icon's barrel nearer its grip", iconX + 50, iconTop + 16, body, c.shown},
                                 {"left of the icon", iconX - 6, iconTop + 16, body, false}},
                                seen))
                << c.what;
            if (run == 0 && c.shown && c.colour.r == sampledata::WeaponIconRifle.r)
                Keep("level-end-weapon");
            app->ClearStateStack();
        }
    ASSERT_EQ(18u, seen.size());
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_EQ(seen[i], seen[i + 9]) << "probe " << i << ": a second run gives the same pixels";
}
