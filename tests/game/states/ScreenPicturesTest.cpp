// The sample data set's side of the level-flow screens: the labels the end-of-level screen and
// the in-game menu read by id have texts, and the in-game menu's panel and tab headers have
// faces of the size its pages are laid out in.
#include "SampleSetFixture.h"

#include "engine/core/IDevice.h"
#include "engine/core/os.h"
#include "engine/video/CImage.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/GlobalEventManager.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CMenuButtons.h"
#include "game/controls/CTabControl.h"
#include "game/controls/TouchScreenWin32.h"
#include "game/level/CLevel.h"
#include "game/menus/Font.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/script/CGameTrophy.h"
#include "game/states/GS_Confirm.h"
#include "game/states/GS_EndLevel.h"
#include "game/states/GS_FaneMinigame.h"
#include "game/states/GS_InGame.h"
#include "game/states/GS_InGameMenu.h"
#include "game/states/GS_InterruptLoading.h"
#include "game/states/GS_Loading.h"
#include "game/states/GS_PlayerDead.h"
#include "game/states/GS_Upgrades.h"
#include "game/states/LevelHooks.h"
#include "game/states/StateKinds.h"
#include "game/states/StateSprites.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CombatMatch.h"
#include "game/weapons/DeathCause.h"
#include "tests/game/multiplayer/CommsTestSupport.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/GLTestContext.h"
#include "tools/boardfile/lib/BoardWriter.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/imagefiles/ImageFileWriters.h"
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/sampledata/lib/MissionObjects.h"
#include "tools/sampledata/lib/SampleData.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace vantry;
using testsupport::GLTestContext;

namespace {

struct SScreenFrameBox
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The box a frame's modules cover, and whether every module shows opaque atlas pixels at its
// centre.
SScreenFrameBox ScreenFrameBox(const spritefile::Sprite& sprite, const sampledata::CCanvas& atlas, int frame, bool& allShown)
{
    SScreenFrameBox box{1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
    allShown = true;
    const spritefile::Frame& f = sprite.frames.at(std::size_t(frame));
    for (int i = 0; i < f.count; ++i) {
        const spritefile::FrameModule& fm = sprite.fmodules.at(std::size_t(f.first + i));
        const spritefile::Module& m = sprite.modules.at(fm.target);
        box.left = std::min(box.left, int(fm.x));
        box.top = std::min(box.top, int(fm.y));
        box.right = std::max(box.right, fm.x + m.width);
        box.bottom = std::max(box.bottom, fm.y + m.height);
        if (atlas.At(m.x + m.width / 2, m.y + m.height / 2).a < 200)
            allShown = false;
    }
    return box;
}

} // namespace

TEST(SampleScreenData, EveryLabelTheScreensReadHasAText)
{
    // The level-flow screens' captions back to the menus and on; the end-of-level screen's
    // title, heading, figure labels and campaign line; the in-game menu's objectives and
    // options tabs; the options page's buttons, the audio page's title and sliders, the
    // controls and advanced pages' switches (both texts of each), slider and buttons, the aim
    // assist's three levels and the restart buttons' questions.
    const int read[] = {4,  6,  344, 345, 348, 349, 350, 351, 352, 542, 737, 126, 25,  27,  28,  114, 115,
                        116, 95, 96,  97,  98,  71,  72,  73,  74,  75,  79,  125, 87,  88,  89,  90,  60,
                        61,  62, 63,  802, 803, 804, 107, 432};
    std::set<int> ids;
    for (const sampledata::SScreenText& t : sampledata::ScreenTexts()) {
        EXPECT_TRUE(ids.insert(t.id).second) << "id " << t.id << " twice";
        EXPECT_FALSE(std::string(t.text).empty()) << t.name;
    }
    for (const int id : read)
        EXPECT_EQ(1u, ids.count(id)) << "no text for id " << id;
}

TEST(SampleScreenData, TheInGameMenusPanelAndTabsHaveFaces)
{
    const spritefile::Sprite sprite = sampledata::InterfaceSprite();
    const sampledata::CCanvas atlas = sampledata::InterfaceAtlas();
    // The panel frames (single player, other pages, match): 716 x 352 from the tab control's
    // place, so that the pages' content (102 pixels in on each side) has room.
    for (const int frame : {104, 105, 106}) {
        bool shown = false;
        const SScreenFrameBox box = ScreenFrameBox(sprite, atlas, frame, shown);
        EXPECT_TRUE(shown) << frame;
        EXPECT_EQ(0, box.left) << frame;
        EXPECT_EQ(0, box.top) << frame;
        EXPECT_EQ(716, box.right) << frame;
        EXPECT_EQ(352, box.bottom) << frame;
    }
    // The tab headers: equal boxes, standing above the panel's top on a 1024 x 600 screen (the
    // panel starts (600 - 20) / 2 - 176 below the control's place) and inside its width.
    bool shown = false;
    const SScreenFrameBox tab = ScreenFrameBox(sprite, atlas, 102, shown);
    EXPECT_TRUE(shown);
    const SScreenFrameBox chosen = ScreenFrameBox(sprite, atlas, 103, shown);
    EXPECT_TRUE(shown);
    EXPECT_EQ(tab.left, chosen.left);
    EXPECT_EQ(tab.bottom, chosen.bottom);
    EXPECT_EQ(tab.right - tab.left, chosen.right - chosen.left);
    EXPECT_GE(tab.right - tab.left, 120);
    EXPECT_LE(tab.bottom, (600 - 20) / 2 - 176);
    EXPECT_GE(tab.top, 0);
    const int panelLeft = 1024 / 2 - 358;
    const int secondTab = -45 + (1024 - 726) + (tab.right - tab.left);
    EXPECT_GE(-45 + tab.left, panelLeft);
    EXPECT_LE(secondTab + tab.right, panelLeft + 716);
    // The frames the pop-up and buttons use keep their single module.
    EXPECT_EQ(1, sprite.frames.at(100).count);
    // The scroll panel is the end-of-level screen's 720-pixel layout, from 50 pixels down to
    // above its buttons on a 1024 x 600 screen: a knob-sized frame made the statistics' clip
    // (its inside less 20 pixels above and below) too short for a single row.
    const SScreenFrameBox scroll = ScreenFrameBox(sprite, atlas, 107, shown);
    EXPECT_TRUE(shown);
    EXPECT_EQ(0, scroll.left);
    EXPECT_EQ(0, scroll.top);
    EXPECT_EQ(720, scroll.right);
    EXPECT_EQ(442, scroll.bottom);
    EXPECT_LE(50 + scroll.bottom, 600 - 59) << "the panel ends above the screen's buttons";
}

TEST(SampleScreenData, TheInGameMenusPageControlsHaveFacesAndTheScreensButtonsStayOnTheScreen)
{
    const spritefile::Sprite sprite = sampledata::InterfaceSprite();
    const sampledata::CCanvas atlas = sampledata::InterfaceAtlas();
    // The way back, the on and off boxes, the slider's bar and knob, the control scheme's
    // arrows: a page whose controls drew nothing showed labels beside empty places and no
    // way back.
    for (const int frame : {88, 89, 92, 93, 94, 95, 63, 64, 65, 66, 96, 97, 98, 99}) {
        bool shown = false;
        const SScreenFrameBox box = ScreenFrameBox(sprite, atlas, frame, shown);
        EXPECT_TRUE(shown) << frame;
        EXPECT_GE(box.right - box.left, 24) << frame;
        EXPECT_GE(box.bottom - box.top, 24) << frame;
    }
    // The screens' button placed at the left edge (the in-game menu's RESUME at -45, the
    // end-of-level screen's MAIN MENU at -15), at the right edge (a screen's width less 409)
    // and centred (half its place, 204, left of the middle): its face on a 1024-pixel screen,
    // centred in the last case.
    for (const int frame : {100, 101}) {
        bool shown = false;
        const SScreenFrameBox box = ScreenFrameBox(sprite, atlas, frame, shown);
        EXPECT_TRUE(shown) << frame;
        EXPECT_GE(-45 + box.left, 0) << frame;
        EXPECT_LE(1024 - 409 + box.right, 1024) << frame;
        EXPECT_NEAR(512, 512 - 204 + (box.left + box.right) / 2, 4) << frame;
    }
}

// The level-flow screens' captions as the game reads them from the sample data set: the way back
// to the menus (text 4) and the way on (text 6) have texts of their own, apart from the main
// menu's PLAY, OPTIONS and BACK (found by name); the end-of-level and upgrades screens' buttons
// say what they do.
class SampleSetCaptions : public samplesettest::CSampleSetTest
{
};

TEST_F(SampleSetCaptions, TheScreensCaptionsReadApartFromTheMainMenusTexts)
{
    Open(false);
    struct SText
    {
        int id;
        const char* text;
    };
    const SText byId[] = {
        {3, "Loading"}, {4, "MAIN MENU"}, {6, "CONTINUE"}, {344, "MISSION COMPLETE"}, {350, "Favourite weapon:"},
    };
    for (const SText& t : byId)
        EXPECT_EQ(std::string(t.text), app->GetString(t.id)) << "id " << t.id;
    const char* const menuTexts[][2] = {{"STR_PLAY", "PLAY"}, {"STR_OPTIONS", "OPTIONS"}, {"STR_BACK", "BACK"}};
    for (const auto& t : menuTexts) {
        const int id = app->GetStringIdFromName(t[0]);
        EXPECT_GT(id, 6) << t[0];
        EXPECT_EQ(std::string(t[1]), app->GetString(id)) << t[0];
    }
}

TEST_F(SampleSetCaptions, TheEndOfLevelAndUpgradesButtonsSayWhatTheyDo)
{
    Open(false);
    // Saving off: the end-of-level screen advances nothing and writes nothing.
    app->m_noSaveToDisk = true;
    GS_EndLevel* end = new GS_EndLevel();
    app->PushState(end);
    ASSERT_NE(nullptr, end->m_menuButton);
    EXPECT_EQ("MAIN MENU", end->m_menuButton->m_caption);
    EXPECT_EQ("CONTINUE", end->m_upgradesButton->m_caption);
    app->ClearStateStack();
    app->m_noSaveToDisk = false;

    GS_Upgrades* upgrades = new GS_Upgrades();
    app->PushState(upgrades);
    ASSERT_NE(nullptr, upgrades->m_continueButton);
    EXPECT_EQ("CONTINUE", upgrades->m_continueButton->m_caption);
    EXPECT_EQ("MAIN MENU", upgrades->m_mainMenuButton->m_caption);
    app->ClearStateStack();
}

// The level-flow screens on Mesa with the sample data set's art, fonts and texts, over a level
// stand-in (a dusk sky, a floor and two crates drawn by the in-game state's place on the stack):
// the end-of-level row of the favourite weapon shows that weapon's icon from its HUD sprite;
// the in-game menu lies over the frozen level; the dead screen fades the level to black and
// then shows its buttons; the upgrades screen buys through the confirm box. Each picture is
// probed at fixed pixels, and a second run gives the same pixels. OV_LEVEL_SCREENS_PICTURES=
// <folder> keeps the pictures (docs/images/level-menu.png, level-dead-half.png, level-dead.png,
// level-upgrades-confirm.png, level-upgrades.png, level-end-weapon.png).
namespace {

struct SScreensRgb
{
    int r, g, b;
};
const SScreensRgb ScreensSky = {58, 30, 92};
const SScreensRgb ScreensFloor = {70, 66, 60};
const SScreensRgb ScreensCrate = {150, 96, 40};
const SScreensRgb ScreensButtonFace = {255, 176, 64};  // the sample screens' button, at its top
// The upgrades screen's kind (it has no name among the stack's kinds).
constexpr int ScreensUpgradesKind = 48;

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

// Eight sample upgrades: 2 is locked, 3 costs more than the player has, 5 is owned.
struct SScreensUpgrades : IUpgradeTable
{
    int GetUpgradesCount() const override { return 8; }
    bool IsUpgradeLocked(int i) const override { return i == 2; }
    bool CanUpgrade(int i) const override { return i >= 0 && i < 8 && i != 2 && i != 3 && owned[i] == 0; }
    bool BuyUpgrade(int i) override
    {
        if (!CanUpgrade(i))
            return false;
        owned[i] = 1;
        return true;
    }
    int GetUpgradeFrameIndex(int i) const override { return i; }
    int GetUpgradeType(int i) const override { return i; }
    int GetUpgradeLevelOwned(int type) const override { return type >= 0 && type < 8 ? owned[type] : 0; }
    int GetUpgradeCost(int i) const override { return 100 + 50 * i; }
    const char* GetUpgradeDescription(int i) const override { return i % 2 == 0 ? "STR_UPGRADE_HEALTH" : "STR_UPGRADE_DAMAGE"; }
    void EndOfLevelSave() override {}
    int owned[8] = {0, 0, 0, 0, 0, 1, 0, 0};
};

// The level's colour under the dead screen's darkening at alpha a (of 255) towards grey 20.
SScreensRgb ScreensDarkened(SScreensRgb c, int a)
{
    auto mix = [a](int v) { return (v * (255 - a) + 20 * a) / 255; };
    return {mix(c.r), mix(c.g), mix(c.b)};
}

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
        vantry::os::Timer::setMicroSecondClock(&ScreensClock);
        Open(true);
        GS_InGameMenu::ResetStatics();
        GS_Upgrades::s_flag = -1;
        GS_Upgrades::s_touchPressed = false;
        GS_Confirm::s_touch = SButtonNavTouch();
        GS_PlayerDead::s_touch = SButtonNavTouch();
    }
    void TearDown() override
    {
        if (app)
            app->ClearStateStack();
        IUpgradeTable::Install(nullptr);
        GS_InGameMenu::ResetStatics();
        weapons.reset();
        SetCombatObjectManager(nullptr);
        objects.reset();
        CSampleSetTest::TearDown();
        vantry::os::Timer::setMicroSecondClock(nullptr);
    }
    static vantry::u64& ScreensClockUs()
    {
        static vantry::u64 us = 1000000000ull;
        return us;
    }
    static vantry::u64 ScreensClock() { return ScreensClockUs(); }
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
    // A frame `ms` after the last one on the test's clock.
    void Frame(int ms = 33)
    {
        ScreensClockUs() += vantry::u64(ms) * 1000u;
        app->Update();
    }
    void Tap(int x, int y)
    {
        TouchScreenBase::AddTouchEvent(0, x, y, 0);
        Frame();
        TouchScreenBase::AddTouchEvent(2, x, y, 0);
        Frame();
        Frame();
    }
    template <class TButton>
    void TapButton(const TButton& b)
    {
        Tap((b.m_rect.UpperLeftCorner.X + b.m_rect.LowerRightCorner.X) / 2,
            (b.m_rect.UpperLeftCorner.Y + b.m_rect.LowerRightCorner.Y) / 2);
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
            // The application's achievements, as the level left them.
            ASSERT_NE(nullptr, CGameTrophy::Singleton);
            CGameTrophy::Singleton->m_killsByWeapon = c.kills;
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

TEST_F(LevelScreensGLTest, GLALevelWithoutAShotFiredSaysSoOnce)
{
    // Statistics drawn with no shot counted: the message once, whatever the frames, and the
    // count left as it was (the accuracy row reads 0%).
    ASSERT_NE(nullptr, CGameTrophy::Singleton);
    CGameTrophy::Singleton->m_nShotsFired = 0;
    CGameTrophy::Singleton->m_nShotsMissed = 0;
    app->m_noSaveToDisk = true;
    app->PushState(new CScreensLevelStandIn());
    app->PushState(new GS_EndLevel());
    app->m_noSaveToDisk = false;
    vantry::test::CCapturingLogger logged;
    for (int i = 0; i < 3; ++i)
        Frame();
    const std::string printed = logged.text();
    const std::string message = "m_nStatsNbFire should not be 0!!!\n";
    const std::size_t first = printed.find(message);
    EXPECT_NE(std::string::npos, first) << printed;
    EXPECT_EQ(std::string::npos, printed.find(message, first + 1)) << printed;
    EXPECT_EQ(0, CGameTrophy::Singleton->m_nShotsFired);
    EXPECT_EQ(0, GS_EndLevel::AccuracyPercent(CGameTrophy::Singleton->m_nShotsFired, 0));
    app->ClearStateStack();
}

TEST_F(LevelScreensGLTest, GLTheInGameMenuLiesOverTheFrozenLevel)
{
    std::vector<std::uint32_t> seen;
    for (int run = 0; run < 2; ++run) {
        GS_InGameMenu::ResetStatics();
        CGameSettings::Singleton->m_menuTab = 1;  // the options page
        app->PushState(new CScreensLevelStandIn());
        app->PushState(new GS_InGameMenu());
        Frame();
        Frame();
        ASSERT_TRUE(app->CurrentState()->isKindOf(GSK_INGAME_MENU));
        const GS_InGameMenu* menu = static_cast<const GS_InGameMenu*>(app->CurrentState());
        const core::rect<short>& quit = menu->m_quitButton->m_rect;
        const core::rect<short>& resume = menu->m_resumeButton->m_rect;
        EXPECT_EQ("MAIN MENU", menu->m_quitButton->m_caption);
        EXPECT_EQ("", Probe({{"the sky left of the panel", 30, 60, ScreensSky, true},
                             {"the floor right of the panel", 1000, 450, ScreensFloor, true},
                             {"the quit button's face", quit.UpperLeftCorner.X + 12, quit.UpperLeftCorner.Y + 8,
                              ScreensButtonFace, true},
                             {"the resume button's face", resume.LowerRightCorner.X - 24, resume.UpperLeftCorner.Y + 8,
                              ScreensButtonFace, true},
                             {"the panel hides the crate", 250, 380, ScreensCrate, false}},
                            seen))
            << "run " << run;
        if (run == 0)
            Keep("level-menu");
        app->ClearStateStack();
    }
    ASSERT_EQ(10u, seen.size());
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(seen[i], seen[i + 5]) << "probe " << i << ": a second run gives the same pixels";
}

TEST_F(LevelScreensGLTest, GLTheDeadScreenDarkensTheLevelThenOffersItsButtons)
{
    std::vector<std::uint32_t> seen;
    for (int run = 0; run < 2; ++run) {
        Frame(0);  // the clock's last reading, with nothing on the stack: the screen's first step is 0
        app->PushState(new CScreensLevelStandIn());
        app->PushState(new GS_PlayerDead());
        GS_PlayerDead* dead = static_cast<GS_PlayerDead*>(app->CurrentState());
        struct SStep
        {
            int elapsed;  // ms since the screen came
            int alpha;    // of the darkening
            bool buttons;
        };
        const SStep steps[] = {{0, 0, false}, {500, 100, false}, {1000, 200, true}};
        int elapsed = 0;
        for (const SStep& step : steps) {
            while (elapsed < step.elapsed) {
                Frame(50);
                elapsed += 50;
            }
            if (step.elapsed == 0)
                Frame(0);
            ASSERT_TRUE(app->CurrentState()->isKindOf(GSK_PLAYER_DEAD));
            const std::string row = "run " + std::to_string(run) + " at " + std::to_string(step.elapsed) + " ms";
            EXPECT_EQ(step.buttons, dead->m_buttons->GetButton(0)->IsEnabled()) << row;
            EXPECT_EQ("", Probe({{"the sky", 30, 60, ScreensDarkened(ScreensSky, step.alpha), true},
                                 {"the crate", 200, 300, ScreensDarkened(ScreensCrate, step.alpha), true},
                                 {"the floor", 1000, 560, ScreensDarkened(ScreensFloor, step.alpha), true}},
                                seen))
                << row;
            if (run == 0 && step.buttons) {
                const core::rect<short>& restart = dead->m_buttons->GetButton(0)->m_rect;
                EXPECT_EQ("", Probe({{"the restart button", restart.UpperLeftCorner.X + 12, restart.UpperLeftCorner.Y + 8,
                                      ScreensButtonFace, true}},
                                    seen))
                    << row;
                Keep("level-dead");
            } else if (run == 0 && step.alpha == 100) {
                Keep("level-dead-half");
            }
        }
        app->ClearStateStack();
    }
    ASSERT_EQ(19u, seen.size());
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_EQ(seen[i], seen[i + 10]) << "probe " << i << ": a second run gives the same pixels";
}

TEST_F(LevelScreensGLTest, GLAnUpgradeIsBoughtThroughTheConfirmBox)
{
    std::vector<std::uint32_t> seen;
    for (int run = 0; run < 2; ++run) {
        SScreensUpgrades table;
        IUpgradeTable::Install(&table);
        app->PushState(new GS_Upgrades());
        Frame();
        GS_Upgrades* upgrades = static_cast<GS_Upgrades*>(app->CurrentState());
        ASSERT_EQ(8u, upgrades->m_upgradeButtons.size());
        // Upgrade 1: selected by a tap, bought through the box's YES.
        TapButton(*upgrades->m_upgradeButtons[1]);
        ASSERT_EQ(1, upgrades->m_selected);
        ASSERT_TRUE(upgrades->m_buyButton->IsEnabled());
        TapButton(*upgrades->m_buyButton);
        ASSERT_TRUE(app->CurrentState()->isKindOf(GSK_CONFIRM)) << "run " << run;
        const GS_Confirm* box = static_cast<const GS_Confirm*>(app->CurrentState());
        Frame();
        const core::rect<short>& yes = box->m_buttons->GetButton(GS_Confirm::BUTTON_YES)->m_rect;
        const core::rect<short>& icon0 = upgrades->m_upgradeButtons[0]->m_rect;
        const sampledata::SColour first = sampledata::UpgradeIcons()[0].colour;
        // The box darkens the screen below it by 177 of 255.
        const SScreensRgb dimmedFirst = {first.r * 78 / 255, first.g * 78 / 255, first.b * 78 / 255};
        EXPECT_EQ("", Probe({{"the box's YES", yes.UpperLeftCorner.X + 12, yes.UpperLeftCorner.Y + 8,
                              ScreensButtonFace, true},
                             {"the first icon, darkened", icon0.UpperLeftCorner.X + 48, icon0.UpperLeftCorner.Y + 6, dimmedFirst, true}},
                            seen))
            << "run " << run;
        if (run == 0)
            Keep("level-upgrades-confirm");
        TapButton(*box->m_buttons->GetButton(GS_Confirm::BUTTON_YES));
        ASSERT_TRUE(app->CurrentState()->isKindOf(ScreensUpgradesKind)) << "run " << run;
        EXPECT_EQ(1, table.owned[1]);
        EXPECT_FALSE(upgrades->m_buyButton->IsEnabled());
        Frame();
        const core::rect<short>& icon1 = upgrades->m_upgradeButtons[1]->m_rect;
        const core::rect<short>& icon2 = upgrades->m_upgradeButtons[2]->m_rect;
        const sampledata::SColour second = sampledata::UpgradeIcons()[1].colour;
        EXPECT_EQ("", Probe({{"the first icon", icon0.UpperLeftCorner.X + 48, icon0.UpperLeftCorner.Y + 6, ScreensRgbOf(first), true},
                             {"the bought icon", icon1.UpperLeftCorner.X + 48, icon1.UpperLeftCorner.Y + 6, ScreensRgbOf(second), true},
                             {"its owned mark", icon1.UpperLeftCorner.X + sampledata::UpgradeIconSize - 8, icon1.UpperLeftCorner.Y + 8,
                              SScreensRgb{60, 190, 80}, true},
                             {"the locked icon", icon2.UpperLeftCorner.X + 48, icon2.UpperLeftCorner.Y + 6,
                              ScreensRgbOf(sampledata::UpgradeLockedGrey), true},
                             {"the selection frame", icon1.UpperLeftCorner.X - 2, icon1.UpperLeftCorner.Y + 48,
                              ScreensRgbOf(sampledata::UpgradeSelection), true}},
                            seen))
            << "run " << run;
        if (run == 0)
            Keep("level-upgrades");
        app->ClearStateStack();
        IUpgradeTable::Install(nullptr);
    }
    ASSERT_EQ(14u, seen.size());
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(seen[i], seen[i + 7]) << "probe " << i << ": a second run gives the same pixels";
}

TEST_F(LevelScreensGLTest, GLTheMinigameDrawsItsBoardAndItsBeamsWithTheSampleArt)
{
    {
        std::ofstream board("screens_board.txt", std::ios::binary);
        board << boardfile::WriteBoard(boardfile::SampleBoard());
    }
    const SScreensRgb beam = {90, 240, 255};
    const SScreensRgb grid = {50, 66, 92};
    std::vector<std::uint32_t> seen;
    for (int run = 0; run < 2; ++run) {
        app->PushState(new CScreensLevelStandIn());
        ASSERT_TRUE(GS_FaneMinigame::Start(42, "screens_board.txt"));
        for (int i = 0; i < 6; ++i)
            Frame();
        const auto* game = dynamic_cast<const GS_FaneMinigame*>(app->CurrentState());
        ASSERT_NE(nullptr, game) << "the board plays";
        // The first empty cell a beam crosses, and where along it to look: a straight beam's
        // right (across) or lower (along) half, a turned one's first arm (marks 5, 4, 7 and 6 turn
        // right, up, left and down first; up is -y on the screen).
        int beamX = -1, beamY = -1;
        for (int row = 0; row < GS_FaneMinigame::ROWS && beamX < 0; ++row)
            for (int col = 0; col < GS_FaneMinigame::COLS && beamX < 0; ++col) {
                const int mark = game->m_board[row][col].beam;
                if (mark <= 0 || game->m_board[row][col].type != '0')
                    continue;
                static const int Arm[8][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}};
                beamX = GS_FaneMinigame::CellCenterX(col) + 24 * Arm[mark][0];
                beamY = GS_FaneMinigame::CellCenterY(row) + 24 * Arm[mark][1];
            }
        ASSERT_GE(beamX, 0) << "the sample board's emitter sends a beam through an empty cell";
        const int gridX = GS_FaneMinigame::BoardLeft() + GS_FaneMinigame::CELL;
        const int gridY = GS_FaneMinigame::CellCenterY(0) + 20;
        EXPECT_EQ("", Probe({{"a beam in its cell", beamX, beamY, beam, true},
                             {"the board's grid line", gridX, gridY, grid, true},
                             {"the level hidden under the board", GS_FaneMinigame::CellCenterX(4) + 30,
                              GS_FaneMinigame::CellCenterY(5) + 30, ScreensFloor, false}},
                            seen))
            << "run " << run;
        if (run == 0)
            Keep("minigame");
        app->ClearStateStack();
    }
    ASSERT_EQ(6u, seen.size());
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(seen[i], seen[i + 3]) << "probe " << i << ": a second run gives the same pixels";
    std::remove("screens_board.txt");
}

TEST_F(LevelScreensGLTest, GLTheEndOfLevelsFiguresScrollInsideThePanelsBand)
{
    // Ten achievements earned in the level: the figures run past the bottom of the panel, and a
    // drag up the panel scrolls them. What scrolls out at the top stops 20 pixels inside the
    // panel (from y 70 on a 1024 x 600 screen): the panel's top rows show no text.
    ASSERT_NE(nullptr, CGameTrophy::Singleton);
    CGameTrophy::Singleton->m_earnedThisLevel.clear();
    for (int i = 0; i < 10; ++i) {
        CGameTrophy::Singleton->m_achievements[i].enabled = 1;
        CGameTrophy::Singleton->m_earnedThisLevel.push_back(i);
    }
    CGameTrophy::Singleton->m_nShotsFired = 10;
    app->m_noSaveToDisk = true;
    app->PushState(new CScreensLevelStandIn());
    app->PushState(new GS_EndLevel());
    app->m_noSaveToDisk = false;
    Frame();
    Frame();
    const int left = (1024 - 720) / 2;
    // Text pixels in rows y0 .. y1: those that differ from the panel at its left margin, where
    // no text stands (labels begin 70 pixels in).
    const auto textPixels = [&](int y0, int y1) {
        int count = 0;
        for (int y = y0; y <= y1; ++y) {
            const std::uint32_t margin = GLTestContext::ReadPixel(left + 10, 599 - y);
            for (int x = left + 70; x < left + 700; x += 2)
                count += GLTestContext::ReadPixel(x, 599 - y) != margin ? 1 : 0;
        }
        return count;
    };
    EXPECT_GT(textPixels(130, 160), 0) << "the heading and the first figure stand in the band";
    EXPECT_EQ(0, textPixels(52, 68)) << "nothing above the band before the scroll";
    TouchScreenBase::AddTouchEvent(0, left + 300, 420, 0);
    Frame();
    TouchScreenBase::AddTouchEvent(1, left + 300, 120, 0);
    Frame();
    TouchScreenBase::AddTouchEvent(2, left + 300, 120, 0);
    Frame();
    Frame();
    ASSERT_TRUE(app->CurrentState()->isKindOf(GSK_END_LEVEL));
    EXPECT_GT(textPixels(80, 460), 0) << "the figures scrolled, still in the band";
    EXPECT_EQ(0, textPixels(52, 68)) << "scrolled figures are clipped at the band's top";
    Keep("level-end-scrolled");
    for (int i = 0; i < 10; ++i)
        CGameTrophy::Singleton->m_achievements[i].enabled = 0;
    CGameTrophy::Singleton->m_earnedThisLevel.clear();
    app->ClearStateStack();
}

namespace {

// A dead player over the frozen level: the in-game state asks these for the death and the hit.
struct SDeadPlayerHooks : LevelHooks
{
    void InitLevel(CLevel&) override {}
    void UpdateLevel(CLevel&, int) override {}
    void RenderLevel(CLevel&) override { CScreensLevelStandIn().Render(); }
    bool IsPlayerDead(const CLevel&) override { return true; }
    bool IsDeathAnimationOver(const CLevel&) override { return false; }
    bool IsPlayerHitFlagSet(const CLevel&) override { return hit; }
    bool InMatch() override { return false; }
    bool hit = false;
};

} // namespace

TEST_F(LevelScreensGLTest, GLAPlayerKilledByAHitSeesTheRedRimOfTheSampleSet)
{
    // The level loads the dead overlay from the sample set when it is made; while the death
    // animation plays, a player whose death came with a hit sees the level through a red rim.
    SDeadPlayerHooks hooks;
    LevelHooks::Install(&hooks);
    GS_InGame* inGame = new GS_InGame();
    inGame->m_pLevel = new CLevel();
    app->PushState(inGame);
    ASSERT_NE(nullptr, CSpriteManager::Singleton->GetSprite(CLevel::DEAD_OVERLAY_SPRITE));
    const auto red = [](std::uint32_t pixel) {
        const int r = int(pixel & 0xFF), g = int((pixel >> 8) & 0xFF), b = int((pixel >> 16) & 0xFF);
        return r > 100 && r > g + 70 && r > b + 50;
    };
    struct SPlace { const char* what; int x, y; bool rim; };
    const SPlace places[] = {{"left edge", 2, 300, true},     {"right edge", 1021, 200, true},
                             {"top edge", 512, 2, true},      {"bottom edge", 700, 597, true},
                             {"top left corner", 3, 3, true}, {"the middle", 512, 300, false},
                             {"inside the rim", 100, 120, false}};
    for (const bool hit : {false, true}) {
        hooks.hit = hit;
        Frame();
        ASSERT_EQ(inGame, app->CurrentState());
        for (const SPlace& p : places) {
            const std::uint32_t pixel = GLTestContext::ReadPixel(p.x, 599 - p.y);
            EXPECT_EQ(hit && p.rim, red(pixel)) << p.what << (hit ? " after a hit" : " without a hit") << ": 0x"
                                                << std::hex << pixel;
        }
        if (hit)
            Keep("level-dead-rim");
    }
    app->ClearStateStack();
    LevelHooks::Install(nullptr);
}

namespace {

// A dead player whose health recorded what killed it; the level stays as it is (the test
// pushes the dead screen itself).
struct SKilledPlayerHooks : LevelHooks
{
    void InitLevel(CLevel&) override {}
    void UpdateLevel(CLevel&, int) override {}
    void RenderLevel(CLevel&) override { CScreensLevelStandIn().Render(); }
    bool IsPlayerDead(const CLevel&) override { return false; }
    int PlayerDeathCause(const CLevel&) override { return cause; }
    bool InMatch() override { return false; }
    int cause = DEATH_CAUSE_NONE;
};

} // namespace

TEST_F(LevelScreensGLTest, GLTheDeadScreenSaysWhatKilledThePlayerInTheSampleSetsWords)
{
    // Over a frozen level the dead screen shows, once darkened, one line above its restart
    // button in the screens' font: the sample string pack's words for what killed the player.
    // A plain death (no blow, or a level script's damage) says so; a screen over a player that
    // was never killed (a script failed the level) has no line.
    SKilledPlayerHooks hooks;
    LevelHooks::Install(&hooks);
    struct SCase
    {
        int cause;
        const char* words;  // empty: no line
    };
    const SCase cases[] = {{DEATH_CAUSE_DRONE, "Killed by a drone."},
                           {DEATH_CAUSE_FALL, "Killed by a fall."},
                           {DEATH_CAUSE_PLAIN, "You died."},
                           {DEATH_CAUSE_NONE, ""}};
    for (const SCase& c : cases) {
        hooks.cause = c.cause;
        GS_InGame* inGame = new GS_InGame();
        inGame->m_pLevel = new CLevel();
        app->PushState(inGame);
        Frame();
        app->PushState(new GS_PlayerDead());
        auto* dead = static_cast<GS_PlayerDead*>(app->CurrentState());
        for (int elapsed = 0; elapsed <= 1000; elapsed += 50)
            Frame(50);
        ASSERT_TRUE(app->CurrentState()->isKindOf(GSK_PLAYER_DEAD)) << c.words;
        EXPECT_EQ(c.words, dead->m_causeLine);
        // The line's band, between the screen's top and the restart button: the darkened level
        // has no bright pixel there, the words do; none reaches the screen's sides.
        const int y = GS_PlayerDead::CauseLineY();
        const int buttonTop = dead->m_buttons->GetButton(0)->m_rect.UpperLeftCorner.Y;
        int bright = 0, left = 1024, right = -1;
        for (int row = y - 16; row <= y + 16; ++row)
            for (int x = 0; x < 1024; ++x) {
                const std::uint32_t pixel = GLTestContext::ReadPixel(x, 599 - row);
                const int r = int(pixel & 0xFF), g = int((pixel >> 8) & 0xFF), b = int((pixel >> 16) & 0xFF);
                if ((r + g + b) / 3 >= 150) {
                    ++bright;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        EXPECT_LT(y + 16, buttonTop) << "the line keeps clear of the button";
        if (*c.words != 0) {
            EXPECT_GT(bright, 100) << c.words << ": the words are not drawn";
            EXPECT_GT(left, 40) << c.words;
            EXPECT_LT(right, 1024 - 40) << c.words;
            if (c.cause != DEATH_CAUSE_PLAIN)
                Keep(c.cause == DEATH_CAUSE_DRONE ? "level-dead-drone" : "level-dead-fall");
        } else {
            EXPECT_EQ(0, bright) << "a line without a cause";
        }
        app->ClearStateStack();
    }
    LevelHooks::Install(nullptr);
}

// The in-game menu on Mesa, driven by touches through the touch ring: over a level stand-in
// that fills the screen red, the objectives panel (frame 105) with its header lit, the resume
// button, and the level showing around them; a tap on the options header lights that header
// and swaps the panel for frame 104; a tap on the audio button shows the back button; a tap on
// resume leaves the level alone. Each picture is probed at fixed pixels; a second run of the
// same touches gives the same pixels.
namespace {

struct SRgb
{
    std::uint8_t r, g, b;
};
const SRgb LevelRed = {200, 30, 30};
const SRgb PanelGrey = {128, 128, 128};
const SRgb PanelBlue = {40, 60, 200};
const SRgb ButtonOrange = {240, 140, 40};
const SRgb HeaderDim = {30, 120, 30};
const SRgb HeaderLit = {120, 240, 120};
const SRgb Small = {250, 250, 250};
const SRgb Black = {0, 0, 0};

// Blocks of the interface picture; frames pick a block (and its size).
struct SMenuBlock
{
    int x, y, w, h;
    SRgb c;
};
const SMenuBlock Blocks[] = {
    {0, 0, 620, 360, PanelGrey},    // 0: the options panel (frame 104)
    {0, 380, 620, 360, PanelBlue},  // 1: the objectives panel (frames 105, 106, 244)
    {640, 0, 200, 44, ButtonOrange}, // 2: buttons (frames 100, 101)
    {640, 60, 150, 40, HeaderDim},  // 3: tab headers (102)
    {640, 120, 150, 40, HeaderLit}, // 4: the current tab's header (103)
    {640, 180, 40, 40, Small},      // 5: everything else
};

int BlockOfFrame(int frame)
{
    switch (frame) {
    case 104:
        return 0;
    case 105:
    case 106:
        return 1;
    case 100:
    case 101:
        return 2;
    case 102:
        return 3;
    case 103:
        return 4;
    default:
        return 5;
    }
}

void WriteBytes(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(nullptr, f) << name;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::vector<std::uint8_t> MenuPicture()
{
    ov::tools::STGAFile f;
    f.Width = 1024;
    f.Height = 768;
    f.Descriptor = 0x20; // rows from the top
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) {
            SRgb c = Black;
            for (const SMenuBlock& b : Blocks)
                if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h)
                    c = b.c;
            f.Data.insert(f.Data.end(), {c.b, c.g, c.r});
        }
    return ov::tools::writeTGA(f);
}

// 300 frames, frame n showing its block at the frame's position.
std::vector<std::uint8_t> MenuSprite()
{
    spritefile::Sprite s;
    for (const SMenuBlock& b : Blocks) {
        spritefile::Module m;
        m.x = std::int16_t(b.x);
        m.y = std::int16_t(b.y);
        m.width = std::int16_t(b.w);
        m.height = std::int16_t(b.h);
        s.modules.push_back(m);
    }
    for (int frame = 0; frame < 300; ++frame) {
        spritefile::FrameModule fm;
        fm.target = std::uint16_t(BlockOfFrame(frame));
        s.fmodules.push_back(fm);
        spritefile::Frame fr;
        fr.first = std::uint16_t(frame);
        fr.count = 1;
        s.frames.push_back(fr);
    }
    return spritefile::Write(s);
}

bool Is(std::uint32_t pixel, SRgb c)
{
    const int r = int(pixel & 0xFF), g = int((pixel >> 8) & 0xFF), b = int((pixel >> 16) & 0xFF);
    return std::abs(r - c.r) < 12 && std::abs(g - c.g) < 12 && std::abs(b - c.b) < 12;
}

// The level below the menu: the whole screen red.
class CLevelStandIn : public vqGameState
{
public:
    bool isKindOf(int kind) const override { return kind == GSK_INGAME; }
    void Update() override {}
    void Render() override
    {
        video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
        driver->beginScene2D();
        CSprite::DrawRectangle(video::SColor(LevelRed.r, LevelRed.g, LevelRed.b, 255), core::rect<int>(0, 0, 1024, 600));
        driver->endScene2D();
    }
};

struct SProbe
{
    const char* what;
    int x, y; // from the top left
    SRgb colour;
};

class InGameMenuGLTest : public testsupport::GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        std::string error;
        ASSERT_TRUE(ov::modelfile::WriteBuiltInEffects(".", error)) << error;
        WriteBytes("interface.tga", MenuPicture());
        WriteBytes("interface.bsprite", MenuSprite());
        g_ScreenW = 1024;
        g_ScreenH = 600;
        app = Application::GetInstance();
        app->m_device = createDevice(video::EDT_OGLES2, core::dimension2d<int>(1024, 600), 16, false, false, false, nullptr);
        ASSERT_NE(nullptr, app->m_device);
        g_device = app->m_device;
        new GlobalEventManager();
        new CSpriteManager();
        if (!CGameSettings::Singleton)
            new CGameSettings();
        new TouchScreenWin32(core::rect<short>(0, 0, 1024, 600));
        TouchScreenBase::ResetQueue();
        GS_InGameMenu::ResetStatics();
        ASSERT_EQ(CSpriteManager::LOAD_OK,
                  CSpriteManager::Singleton->LoadSprite("interface.bsprite", "interface.tga", false));
    }
    void TearDown() override
    {
        app->ClearStateStack();
        Application::SelfDestroy();
        TouchScreenBase::ResetQueue();
        GS_InGameMenu::ResetStatics();
        g_device = nullptr;
        GLTest::TearDown();
    }
    void Tap(int x, int y)
    {
        TouchScreenBase::AddTouchEvent(0, x, y, 0);
        app->Update();
        TouchScreenBase::AddTouchEvent(2, x, y, 0);
        app->Update();
        app->Update();
    }
    // The failed probes of one picture, empty when all match.
    std::string Probe(const std::vector<SProbe>& probes) const
    {
        std::string failed;
        for (const SProbe& p : probes)
            if (!Is(GLTestContext::ReadPixel(p.x, 599 - p.y), p.colour))
                failed += std::string(p.what) + "; ";
        return failed;
    }
    // The whole scripted run; the pixels of each step at the probes, in order.
    std::vector<std::uint32_t> Run()
    {
        std::vector<std::uint32_t> seen;
        CGameSettings::Singleton->m_menuTab = 0;
        app->PushState(new CLevelStandIn());
        app->PushState(new GS_InGameMenu());
        app->Update();
        GS_InGameMenu* menu = static_cast<GS_InGameMenu*>(app->CurrentState());
        const CTab* options = menu->m_tabControl->GetTab(1);
        const int headerX = (options->m_rect.UpperLeftCorner.X + options->m_rect.LowerRightCorner.X) / 2;
        const int headerY = (options->m_rect.UpperLeftCorner.Y + options->m_rect.LowerRightCorner.Y) / 2;
        const core::rect<short>& panel = menu->m_tabControl->GetContentRectNoMargins();
        const int panelX = panel.UpperLeftCorner.X + 30;
        const int panelY = panel.LowerRightCorner.Y - 20;
        const std::vector<SProbe> objectives = {
            {"the objectives panel", panelX, panelY, PanelBlue},
            {"the objectives header lit", 20, 40, HeaderLit},
            {"the options header dim", headerX, headerY, HeaderDim},
            {"the resume button", 50, 560, ButtonOrange},
            {"the level to the right", 1010, 300, LevelRed},
            {"the level below", 700, 590, LevelRed},
        };
        EXPECT_EQ("", Probe(objectives)) << "objectives";
        for (const SProbe& p : objectives)
            seen.push_back(GLTestContext::ReadPixel(p.x, 599 - p.y));

        Tap(headerX, headerY);
        EXPECT_EQ(1, menu->m_tabControl->GetCurrentTab());
        const std::vector<SProbe> optionsPage = {
            {"the options panel", panelX, panelY, PanelGrey},
            {"the options header lit", headerX, headerY, HeaderLit},
            {"the objectives header dim", 20, 40, HeaderDim},
            {"the level to the right", 1010, 300, LevelRed},
        };
        EXPECT_EQ("", Probe(optionsPage)) << "options";
        for (const SProbe& p : optionsPage)
            seen.push_back(GLTestContext::ReadPixel(p.x, 599 - p.y));

        const CButtonSpr* audio = menu->m_audioButton;
        Tap((audio->m_rect.UpperLeftCorner.X + audio->m_rect.LowerRightCorner.X) / 2,
            (audio->m_rect.UpperLeftCorner.Y + audio->m_rect.LowerRightCorner.Y) / 2);
        EXPECT_EQ(menu->m_audioTab, menu->m_tabControl->GetTab(1));
        EXPECT_TRUE(menu->m_backButton->IsEnabled());
        const CButtonSpr* back = menu->m_backButton;
        const std::vector<SProbe> audioPage = {
            {"the back button", back->m_rect.UpperLeftCorner.X + 5, back->m_rect.UpperLeftCorner.Y + 5, Small},
            {"the panel", panelX, panelY, PanelGrey},
        };
        EXPECT_EQ("", Probe(audioPage)) << "audio";
        for (const SProbe& p : audioPage)
            seen.push_back(GLTestContext::ReadPixel(p.x, 599 - p.y));

        Tap(50, 560); // resume
        EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_INGAME));
        const std::vector<SProbe> level = {
            {"the level where the panel was", panelX, panelY, LevelRed},
            {"the level where resume was", 50, 560, LevelRed},
        };
        EXPECT_EQ("", Probe(level)) << "resumed";
        for (const SProbe& p : level)
            seen.push_back(GLTestContext::ReadPixel(p.x, 599 - p.y));
        app->ClearStateStack();
        return seen;
    }
    Application* app = nullptr;
};

} // namespace

TEST_F(InGameMenuGLTest, GLTouchesThroughThePagesOverTheFrozenLevel)
{
    const std::vector<std::uint32_t> first = Run();
    GS_InGameMenu::ResetStatics();
    const std::vector<std::uint32_t> second = Run();
    EXPECT_EQ(first, second) << "a second run gives the same pixels";
}

// A match's loading screen on Mesa with the sample data set's fonts and texts: five lines at the
// left (the player, the game mode, and the match's three rules), each rule's text following
// its setting. The screen is read back and probed band by band.
namespace {

class LoadingMatchLinesGLTest : public samplesettest::CSampleSetTest
{
protected:
    void SetUp() override
    {
        if (!testsupport::GLTestContext::Get())
            GTEST_SKIP() << "no EGL context";
        Open(true);
        mp = std::make_unique<MpManager>();
        lantest::StartCapturingHost(*mp);
        // A game on the local network: the player's name is the transport's.
        mp->GetComms()->SetConnectionType(Comms::CONNECTION_LOCAL);
        mp->GetComms()->SetLocalDeviceName("Ada");
    }
    void TearDown() override
    {
        if (app)
            app->ClearStateStack();
        mp.reset();
        CSampleSetTest::TearDown();
    }
    // White text pixels in each of the five lines' bands (their bottoms at y = 150, 170, ...
    // 230 on a 600-pixel-high screen, left edge at x = 30), on the loading screen's first frame.
    std::array<int, 5> LinePixels()
    {
        GS_Loading* loading = new GS_Loading();
        loading->m_levelName = "match01.lvc";
        app->PushState(loading);
        app->Update();
        vantry::intrusive_ptr<vantry::video::CImage> shot = app->GetVideoDriver()->createScreenShot();
        app->ClearStateStack();
        std::array<int, 5> n = {};
        if (!shot)
            return n;
        for (int line = 0; line < 5; ++line)
            for (int y = 150 + 20 * line - 18; y < 150 + 20 * line; ++y)
                for (int x = 28; x < 420; ++x) {
                    const vantry::video::SColor c = shot->getPixel(vantry::u32(x), vantry::u32(y));
                    n[std::size_t(line)] += c.r > 160 && c.g > 160 && c.b > 160;
                }
        return n;
    }

    std::unique_ptr<MpManager> mp;
};

} // namespace

TEST_F(LoadingMatchLinesGLTest, GLShowsThePlayerTheModeAndTheRulesOfTheMatch)
{
    ASSERT_TRUE(mp->IsMultiplayerGame());
    mp->m_gameDetails.gameMode = 1;
    const std::array<int, 5> off = LinePixels();
    for (int line = 0; line < 5; ++line)
        EXPECT_GT(off[std::size_t(line)], 40) << "line " << line << " is empty";

    // Each rule on: its own line changes, the others stay as they were.
    struct SRule { bool MpManager::SGameDetails::*flag; int line; };
    const SRule Rules[] = {{&MpManager::SGameDetails::aimAssist, 2},
                           {&MpManager::SGameDetails::weaponsStay, 3},
                           {&MpManager::SGameDetails::friendlyFire, 4}};
    for (const SRule& r : Rules) {
        mp->m_gameDetails.*r.flag = true;
        const std::array<int, 5> on = LinePixels();
        mp->m_gameDetails.*r.flag = false;
        for (int line = 0; line < 5; ++line) {
            if (line == r.line)
                EXPECT_NE(off[std::size_t(line)], on[std::size_t(line)]) << "rule of line " << r.line;
            else
                EXPECT_EQ(off[std::size_t(line)], on[std::size_t(line)]) << "rule of line " << r.line << ", line " << line;
        }
    }
    // Another mode, another name on the second line; another player, another first line.
    mp->m_gameDetails.gameMode = 2;
    EXPECT_NE(off[1], LinePixels()[1]);
    mp->m_gameDetails.gameMode = 1;
    mp->GetComms()->SetLocalDeviceName("Bartholomew");
    EXPECT_NE(off[0], LinePixels()[0]);
}

// The reload screen after a forced context loss on Mesa: twelve textures come back five per
// frame from the thirteenth frame on, while the screen shows the splash picture with a bar
// whose segments follow the batches (7, 14, then all 17); the frame after the last batch pops
// the screen, keeps the splash picture loaded and removes the bar's texture.
namespace {

class CSplashStandIn : public vqGameState
{
public:
    bool isKindOf(int kind) const override { return kind == GSK_SPLASH; }
    void Update() override {}
    void Render() override {}
};

const SRgb Sky = {30, 60, 200};
const SRgb Frame = {128, 128, 128};
const SRgb Segment = {240, 140, 40};
const SRgb EndPiece = {40, 200, 40};

// A 24-bit picture of one colour with rectangles of others.
struct SBox
{
    int x, y, w, h;
    SRgb c;
};
std::vector<std::uint8_t> Tga(int w, int h, SRgb fill, const std::vector<SBox>& boxes)
{
    ov::tools::STGAFile f;
    f.Width = std::uint16_t(w);
    f.Height = std::uint16_t(h);
    f.Descriptor = 0x20; // rows from the top
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            SRgb c = fill;
            for (const SBox& b : boxes)
                if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h)
                    c = b.c;
            f.Data.insert(f.Data.end(), {c.b, c.g, c.r});
        }
    return ov::tools::writeTGA(f);
}

// One frame per module, each module placed at the frame's offset.
std::vector<std::uint8_t> Sprite(const std::vector<SBox>& modules, int offsetX, int offsetY)
{
    spritefile::Sprite s;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        spritefile::Module m;
        m.x = std::int16_t(modules[i].x);
        m.y = std::int16_t(modules[i].y);
        m.width = std::int16_t(modules[i].w);
        m.height = std::int16_t(modules[i].h);
        s.modules.push_back(m);
        spritefile::FrameModule fm;
        fm.target = std::uint16_t(i);
        fm.x = std::int16_t(i == 0 ? 0 : offsetX);
        fm.y = std::int16_t(i == 0 ? 0 : offsetY);
        s.fmodules.push_back(fm);
        spritefile::Frame frame;
        frame.first = std::uint16_t(i);
        frame.count = 1;
        s.frames.push_back(frame);
    }
    return spritefile::Write(s);
}

// The bar as drawn: segments (runs of the segment colour) and where the end piece begins,
// along one screen row (y from the top).
struct SBarProbe
{
    int segments = 0;
    int endPieceX = -1;
};
SBarProbe ProbeBar(int y)
{
    SBarProbe probe;
    bool inSegment = false;
    for (int x = 300; x < 720; ++x) {
        const std::uint32_t pixel = GLTestContext::ReadPixel(x, 599 - y);
        const bool segment = Is(pixel, Segment);
        probe.segments += segment && !inSegment;
        inSegment = segment;
        if (probe.endPieceX < 0 && Is(pixel, EndPiece))
            probe.endPieceX = x;
    }
    return probe;
}

int TextureCount(const video::CTextureManager* textures)
{
    return int(std::distance(textures->idBegin(), textures->idEnd()));
}

class ReloadScreenGLTest : public testsupport::GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        std::string error;
        ASSERT_TRUE(ov::modelfile::WriteBuiltInEffects(".", error)) << error;
        // The splash: blue over its 256 x 128 corner. The bar: its frame, one segment and the
        // end piece, side by side in one picture (symmetric about its middle row).
        WriteBytes("splash.tga", Tga(256, 128, Sky, {}));
        WriteBytes("splash.bsprite", Sprite({{0, 0, 256, 128, Sky}}, 0, 0));
        const std::vector<SBox> bar = {
            {0, 2, 372, 28, Frame}, {400, 6, 18, 20, Segment}, {440, 6, 8, 20, EndPiece}};
        WriteBytes("loading_bar_Interrupts.tga", Tga(512, 32, {0, 0, 0}, bar));
        WriteBytes("loading_bar_Interrupts.bsprite", Sprite(bar, 6, 4));

        app = Application::GetInstance();
        app->m_device = createDevice(video::EDT_OGLES2, core::dimension2d<int>(1024, 600), 16,
                                     false, false, false, nullptr);
        ASSERT_NE(nullptr, app->m_device);
        g_device = app->m_device;
        new GlobalEventManager();
        new CSpriteManager();
    }
    void TearDown() override
    {
        Application::SelfDestroy();
        g_device = nullptr;
        GLTest::TearDown();
    }
    Application* app = nullptr;
};

} // namespace

TEST_F(ReloadScreenGLTest, GLTwelveTexturesComeBackUnderTheSplashWithAGrowingBar)
{
    video::CTextureManager* textures = app->m_device->getVideoDriver()->getTextureManager();
    // The splash state's picture is loaded; the manager is topped up to twelve textures.
    ASSERT_EQ(CSpriteManager::LOAD_OK,
              CSpriteManager::Singleton->LoadSprite("splash.bsprite", "splash.tga", false));
    for (int i = TextureCount(textures); i < 12; ++i)
        textures->addTexture(core::dimension2d<int>(2, 2), ("t" + std::to_string(i)).c_str(),
                             video::EPF_A8R8G8B8, false);
    ASSERT_EQ(12, TextureCount(textures));
    app->PushState(new CSplashStandIn());

    ASSERT_TRUE(GLTestContext::Recreate());
    testing::internal::CaptureStdout();
    ASSERT_TRUE(app->OnGraphicsContextLost(true));
    ASSERT_EQ(12, app->m_texturesToReload);
    vqGameState* reload = app->CurrentState();
    ASSERT_TRUE(reload->isKindOf(GSK_INTERRUPT_LOADING));
    EXPECT_TRUE(static_cast<GS_InterruptLoading*>(reload)->m_keepSplash);

    // Frame: the bar's full segments and the end piece's place after that frame's update.
    const int x0 = (1024 - 372) / 2;
    struct SFrame
    {
        int frame;
        int segments;
    };
    int frame = 0;
    for (const SFrame& f : {SFrame{1, 0}, SFrame{12, 0}, SFrame{13, 7}, SFrame{14, 14},
                            SFrame{15, 17}}) {
        while (frame < f.frame) {
            app->Update();
            ++frame;
        }
        ASSERT_EQ(reload, app->CurrentState()) << "frame " << f.frame;
        const SBarProbe bar = ProbeBar(600 - 50 + 16);
        EXPECT_EQ(std::max(f.segments - 1, 0), bar.segments) << "frame " << f.frame;
        EXPECT_EQ(GS_InterruptLoading::EndPieceX(x0, f.segments) + 6, bar.endPieceX)
            << "frame " << f.frame;
        EXPECT_TRUE(Is(GLTestContext::ReadPixel(x0 + 1, 599 - (600 - 50 + 1)), Frame))
            << "the bar's frame, frame " << f.frame;
        EXPECT_TRUE(Is(GLTestContext::ReadPixel(100, 599 - 60), Sky))
            << "the splash picture behind, frame " << f.frame;
        EXPECT_TRUE(Is(GLTestContext::ReadPixel(600, 599 - 300), {0, 0, 0}))
            << "black where nothing is drawn, frame " << f.frame;
    }
    app->Update(); // frame 16: the buffers come back and the screen pops
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_SPLASH));
    EXPECT_FALSE(app->m_interrupted);
    EXPECT_NE(nullptr, CSpriteManager::Singleton->GetSprite("splash.bsprite"))
        << "the splash below keeps its picture";
    EXPECT_EQ(nullptr, CSpriteManager::Singleton->GetSprite("loading_bar_Interrupts.bsprite"));
    EXPECT_EQ(12, TextureCount(textures)) << "the bar's texture left the manager";
    const int none = video::CTextureManager::InvalidId;
    EXPECT_EQ(none, int(textures->getId("loading_bar_Interrupts.tga")));
    EXPECT_NE(none, int(textures->getId("splash.tga")));
}

// Two pictures over one texture: the first removal takes the texture out of the manager while
// the second sprite still holds it; the second removal lets the texture go and looks at it no
// more (it is no longer the manager's).
TEST_F(ReloadScreenGLTest, GLTwoSpritesOverOneTextureLeaveTheManagerOnce)
{
    video::CTextureManager* textures = app->m_device->getVideoDriver()->getTextureManager();
    WriteBytes("splash_copy.bsprite", Sprite({{0, 0, 256, 128, Sky}}, 0, 0));
    CSpriteManager* sprites = CSpriteManager::Singleton;
    ASSERT_EQ(CSpriteManager::LOAD_OK, sprites->LoadSprite("splash.bsprite", "splash.tga", false));
    ASSERT_EQ(CSpriteManager::LOAD_OK,
              sprites->LoadSprite("splash_copy.bsprite", "splash.tga", false));
    const int before = TextureCount(textures);
    const int none = video::CTextureManager::InvalidId;
    ASSERT_NE(none, int(textures->getId("splash.tga")));

    RemoveSpriteTextures(sprites->GetSprite("splash.bsprite"));
    EXPECT_EQ(none, int(textures->getId("splash.tga")));
    EXPECT_EQ(before - 1, TextureCount(textures));
    RemoveSpriteTextures(sprites->GetSprite("splash_copy.bsprite"));
    EXPECT_EQ(before - 1, TextureCount(textures));
    EXPECT_EQ(none, int(textures->getId("splash.tga")));
}
