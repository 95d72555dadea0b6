// The level-flow screens on Mesa with the sample data set's art, fonts and texts, over a level
// stand-in (a dusk sky, a floor and two crates drawn by the in-game state's place on the stack):
// the end-of-level row of the favourite weapon shows that weapon's icon from its HUD sprite;
// the in-game menu lies over the frozen level; the dead screen fades the level to black and
// then shows its buttons; the upgrades screen buys through the confirm box. Each picture is
// probed at fixed pixels, and a second run gives the same pixels. OV_LEVEL_SCREENS_PICTURES=
// <folder> keeps the pictures (docs/images/level-menu.png, level-dead-half.png, level-dead.png,
// level-upgrades-confirm.png, level-upgrades.png, level-end-weapon.png).
#include "SampleSetFixture.h"

#include "engine/video/CImage.h"
#include "engine/video/IVideoDriver.h"
#include "game/controls/CButtonSpr.h"
#include "game/menus/Font.h"
#include "game/menus/Sprite.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/script/CGameTrophy.h"
#include "game/states/GS_Confirm.h"
#include "game/states/GS_EndLevel.h"
#include "game/states/GS_FaneMinigame.h"
#include "game/states/GS_InGame.h"
#include "game/states/LevelHooks.h"
#include "game/level/CLevel.h"
#include "game/states/GS_InGameMenu.h"
#include "game/states/GS_PlayerDead.h"
#include "game/states/GS_Upgrades.h"
#include "game/states/StateKinds.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CombatMatch.h"
#include "engine/core/os.h"
#include "game/controls/CMenuButtons.h"
#include "game/controls/TouchScreenWin32.h"
#include "tests/support/GLTestContext.h"
#include "tools/boardfile/lib/BoardWriter.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/sampledata/lib/MissionObjects.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace vantry;
using testsupport::GLTestContext;

namespace {

// Plain ints rather than bytes, so that the mixing in ScreensDarkened and the differences in
// ScreensIs can go above 255 or below 0 without wrapping.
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
        // Takes two corners, not a corner and a size. Later boxes cover earlier ones, so the
        // crates must come after the sky and the floor; both crates straddle the horizon at y 330.
        // The tests probe fixed points such as (200, 300) in the left crate, so moving a box means
        // moving those probes.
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
    // The range test stands before owned[i], so an index outside 0 to 7 gives false and is not
    // read. No money is counted: upgrade 3 is refused by its index alone.
    bool CanUpgrade(int i) const override { return i >= 0 && i < 8 && i != 2 && i != 3 && owned[i] == 0; }
    bool BuyUpgrade(int i) override
    {
        // Asks CanUpgrade again instead of relying on the screen's button, so a second purchase of
        // the same upgrade returns false and leaves its count at 1.
        if (!CanUpgrade(i))
            return false;
        owned[i] = 1;
        return true;
    }
    int GetUpgradeFrameIndex(int i) const override { return i; }
    // Type and index are the same number here, which lets owned be indexed by upgrade in
    // BuyUpgrade and by type in GetUpgradeLevelOwned.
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
    // A weighted mean per channel, cut down to a whole number: at a = 0 the colour is unchanged,
    // at 255 it is 20. The sky's red at a = 100 gives (58 * 155 + 20 * 100) / 255 = 10990 / 255 =
    // 43.
    auto mix = [a](int v) { return (v * (255 - a) + 20 * a) / 255; };
    return {mix(c.r), mix(c.g), mix(c.b)};
}

// Each channel must lie less than the tolerance away, so with the default a difference of 13
// passes and one of 14 fails. The slack takes up rounding in the blending and drawing.
bool ScreensIs(std::uint32_t pixel, SScreensRgb c, int tolerance = 14)
{
    // Red sits in the lowest byte, then green, then blue; the top byte, alpha, is left out of the
    // comparison.
    const int r = int(pixel & 0xFF), g = int((pixel >> 8) & 0xFF), b = int((pixel >> 16) & 0xFF);
    return std::abs(r - c.r) < tolerance && std::abs(g - c.g) < tolerance && std::abs(b - c.b) < tolerance;
}

struct SScreensProbe
{
    std::string what;
    int x, y;  // from the top left
    SScreensRgb colour;
    // With false the probe passes as soon as one channel is 14 or more away from the colour; it
    // says what must not be there, not what is.
    bool same;  // false: anything but the colour
};

class LevelScreensGLTest : public samplesettest::CSampleSetTest
{
protected:
    void SetUp() override
    {
        // The skip returns from SetUp before the application is opened, but TearDown still runs,
        // which is why that one tests app before using it.
        if (!testsupport::GLTestContext::Get())
            GTEST_SKIP() << "no EGL context";
        // Installed before Open so that the application's readings come from the test's clock from
        // the start; the lines after Open put back static members, which would otherwise keep what
        // an earlier test left in them.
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
        // The order matters: the states go first, while the upgrade table, the weapons and the
        // objects they may use still exist. The weapons go before the object manager, and the
        // combat code's pointer is cleared before the manager it points to is deleted. The clock
        // is given back last, after the base class has closed down.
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
    // One count for the whole process, starting at 1000 seconds. It is not reset between tests, so
    // each test goes on from where the one before stopped and time does not jump back under the
    // engine's timer.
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
        // The object manager is made and handed to the combat code before the weapons are created
        // and initialised; TearDown undoes these steps in the reverse order.
        objects = std::make_unique<CGameObjectManager>(false);
        SetCombatObjectManager(objects.get());
        weapons = std::make_unique<CWeaponManager>(&owner);
        weapons->Init();
    }
    // A frame `ms` after the last one on the test's clock.
    void Frame(int ms = 33)
    {
        // Time moves before the update, so the update sees the new reading. The milliseconds are
        // widened before the multiplication, and Frame(0) runs an update with no time passed.
        ScreensClockUs() += vantry::u64(ms) * 1000u;
        app->Update();
    }
    void Tap(int x, int y)
    {
        // Event 0 is the press and 2 the release, with 1 for a move between them. Press and
        // release each get a frame of their own, so the screens see the finger down before it
        // lifts; one more frame runs before the caller looks at the result.
        TouchScreenBase::AddTouchEvent(0, x, y, 0);
        Frame();
        TouchScreenBase::AddTouchEvent(2, x, y, 0);
        Frame();
        Frame();
    }
    // A template because the upgrade buttons, the buy button and the box's buttons need only share
    // an m_rect. The centre is worked out before the first frame runs, so a button that its own
    // tap deletes is not read afterwards.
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
            // ReadPixel counts rows from the bottom and the probes from the top of a 600-row
            // screen, so y 0 becomes row 599 and y 599 becomes row 0.
            const std::uint32_t pixel = GLTestContext::ReadPixel(p.x, 599 - p.y);
            // Stored whether the probe passes or not, so both runs fill the list with the same
            // number of entries and can be compared by index.
            seen.push_back(pixel);
            if (ScreensIs(pixel, p.colour) != p.same)
                failed += p.what + "; ";
        }
        // Names joined by semicolons, so a test that expects an empty string prints which probes
        // failed.
        return failed;
    }
    void Keep(const char* name) const
    {
        // Without the variable this does nothing. The folder's name is joined with a slash and the
        // extension, so level-menu goes to <folder>/level-menu.png.
        if (const char* folder = std::getenv("OV_LEVEL_SCREENS_PICTURES")) {
            intrusive_ptr<video::CImage> picture = app->GetVideoDriver()->createScreenShot();
            gldemo::writePNG(picture, (std::string(folder) + "/" + name + ".png").c_str());
        }
    }

    // Declared before the two managers and so destroyed after them; the weapon manager is given
    // its address.
    CGameObject owner{1, 15};
    std::unique_ptr<CGameObjectManager> objects;
    std::unique_ptr<CWeaponManager> weapons;
};

} // namespace

TEST_F(LevelScreensGLTest, GLTheFavouriteWeaponsRowShowsItsIcon)
{
    OpenLibrary();
    // Checked before the next line uses the result as an index: a negative one means the sample
    // library has no such weapon.
    ASSERT_GE(weapons->GetWeaponIndexById(sampledata::MissionRifle), 0);
    weapons->SetWeaponAvailable(weapons->GetWeaponIndexById(sampledata::MissionRifle), true);
    CFont* font = CSpriteManager::Singleton->GetFont("menu_font_medium.bsprite");
    ASSERT_NE(nullptr, font);
    // The label and the space are measured with the screen's own font, because the icon follows
    // the text and a fixed x would break with another font or wording.
    int labelW = 0, labelH = 0, spaceW = 0, spaceH = 0;
    font->GetStringSize(app->GetString(350), &labelW, &labelH, nullptr);
    font->GetStringSize(" ", &spaceW, &spaceH, nullptr);
    // The row under the kills on a 1024 x 600 screen; the icon's barrel and grip.
    const int left = (1024 - 720) / 2;
    // Here left is 152, so a label 100 wide and a space 8 wide would put the icon at x 410. The
    // line below centres the icon on the height of the label.
    const int iconX = left + 150 + labelW + spaceW;
    const int iconTop = 90 + 40 + 60 + labelH / 2 - sampledata::WeaponIconHeight / 2;
    struct SCase
    {
        const char* what;
        std::map<std::int32_t, std::int32_t> kills;
        bool shown;
        sampledata::SColour colour;
    };
    // A clear winner, a tie and a weapon that is not there. In the last case the rifle's colour is
    // the one that must be absent, although the rifle itself is available.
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
            // The whole map is replaced, so no kills from the case before are left in the count.
            CGameTrophy::Singleton->m_killsByWeapon = c.kills;
            app->m_noSaveToDisk = true;  // nothing advanced or written
            app->PushState(new CScreensLevelStandIn());
            app->PushState(new GS_EndLevel());
            app->m_noSaveToDisk = false;
            Frame();
            Frame();
            ASSERT_TRUE(app->CurrentState()->isKindOf(GSK_END_LEVEL)) << c.what;
            const SScreensRgb body = ScreensRgbOf(c.colour);
            // The third probe expects no icon colour 6 pixels left of the icon in every case, so
            // an icon drawn too far left or too wide fails even when the first two points match.
            EXPECT_EQ("", Probe({{"the icon's barrel", iconX + 64, iconTop + 16, body, c.shown},
                                 {"the icon's barrel nearer its grip", iconX + 50, iconTop + 16, body, c.shown},
                                 {"left of the icon", iconX - 6, iconTop + 16, body, false}},
                                seen))
                << c.what;
            // Two cases show an icon, so the red channel picks out the rifle's. The last case has
            // the rifle's colour too, but its shown is false.
            if (run == 0 && c.shown && c.colour.r == sampledata::WeaponIconRifle.r)
                Keep("level-end-weapon");
            app->ClearStateStack();
        }
    // Two runs of three cases with three probes each make 18, so probe i of the first run pairs
    // with i + 9 of the second.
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
    ::testing::internal::CaptureStdout();
    // Several frames, because a message printed on each draw would look right after just one.
    for (int i = 0; i < 3; ++i)
        Frame();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    const std::string message = "m_nStatsNbFire should not be 0!!!\n";
    const std::size_t first = printed.find(message);
    EXPECT_NE(std::string::npos, first) << printed;
    // The second search starts one character past the first find, so any repeat is caught. If
    // nothing was found, npos + 1 wraps to 0 and the search fails again, leaving the line above to
    // report it.
    EXPECT_EQ(std::string::npos, printed.find(message, first + 1)) << printed;
    // Drawing the figures must not raise the count to avoid dividing by zero; the percentage has
    // to cope with 0 shots itself.
    EXPECT_EQ(0, CGameTrophy::Singleton->m_nShotsFired);
    EXPECT_EQ(0, GS_EndLevel::AccuracyPercent(CGameTrophy::Singleton->m_nShotsFired, 0));
    app->ClearStateStack();
}

TEST_F(LevelScreensGLTest, GLTheInGameMenuLiesOverTheFrozenLevel)
{
    std::vector<std::uint32_t> seen;
    for (int run = 0; run < 2; ++run) {
        // The menu keeps part of its state in statics, so without this the second run would start
        // from what the first one left and its pixels could differ.
        GS_InGameMenu::ResetStatics();
        CGameSettings::Singleton->m_menuTab = 1;  // the options page
        app->PushState(new CScreensLevelStandIn());
        app->PushState(new GS_InGameMenu());
        Frame();
        Frame();
        ASSERT_TRUE(app->CurrentState()->isKindOf(GSK_INGAME_MENU));
        const GS_InGameMenu* menu = static_cast<const GS_InGameMenu*>(app->CurrentState());
        // The button probes are measured from the live rectangles and follow a change of layout,
        // while the sky, floor and crate probes are fixed points. These references point into the
        // menu and end with ClearStateStack.
        const core::rect<short>& quit = menu->m_quitButton->m_rect;
        const core::rect<short>& resume = menu->m_resumeButton->m_rect;
        EXPECT_EQ("MAIN MENU", menu->m_quitButton->m_caption);
        // The last probe works the other way round: (250, 380) lies within the left crate, which
        // spans x 120 to 300 and y 250 to 400, so it passes only if something covers the crate.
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
        // The darkening grows by one for every 5 ms: 500 / 5 = 100 and 1000 / 5 = 200. At 200 the
        // fade is done and the buttons can be used.
        const SStep steps[] = {{0, 0, false}, {500, 100, false}, {1000, 200, true}};
        int elapsed = 0;
        for (const SStep& step : steps) {
            // Ten frames of 50 ms lead from each step to the next, so the fade is built up over
            // many updates as in play, not reached in one jump.
            while (elapsed < step.elapsed) {
                Frame(50);
                elapsed += 50;
            }
            // The loop above runs no frame for the first step, so this one draws the screen
            // without moving the fade on.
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
            // The button is probed in the first run only, which makes the two runs unequal in
            // length; the comparison at the end allows for it.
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
    // Three steps with three probes make 9 a run, and the first run adds the restart button: 10 +
    // 9 = 19. The second run therefore starts at index 10, and the button's pixel at index 9 has
    // no partner.
    ASSERT_EQ(19u, seen.size());
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_EQ(seen[i], seen[i + 10]) << "probe " << i << ": a second run gives the same pixels";
}

TEST_F(LevelScreensGLTest, GLAnUpgradeIsBoughtThroughTheConfirmBox)
{
    std::vector<std::uint32_t> seen;
    for (int run = 0; run < 2; ++run) {
        // A new table for each run, so upgrade 1 is unowned again. It is installed by address and
        // must be taken out before this scope ends, after the states that read it are gone.
        SScreensUpgrades table;
        IUpgradeTable::Install(&table);
        app->PushState(new GS_Upgrades());
        Frame();
        // Kept while the confirm box lies on top: the upgrades screen stays on the stack below it,
        // so the pointer still holds when the box has closed.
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
        // Points into the box, which goes when YES is tapped, so it is used only before that. The
        // icon's rectangle on the next line belongs to the upgrades screen and is read again
        // later.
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
        // Shows that the purchase reached the table and was made once. CanUpgrade(1) is false from
        // now on, which the disabled buy button must reflect.
        EXPECT_EQ(1, table.owned[1]);
        EXPECT_FALSE(upgrades->m_buyButton->IsEnabled());
        Frame();
        const core::rect<short>& icon1 = upgrades->m_upgradeButtons[1]->m_rect;
        const core::rect<short>& icon2 = upgrades->m_upgradeButtons[2]->m_rect;
        const sampledata::SColour second = sampledata::UpgradeIcons()[1].colour;
        // The owned mark is measured from the icon's right edge, and the selection frame is looked
        // for 2 pixels outside its left edge. The locked upgrade must show grey in place of its
        // own colour.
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
    // Two probes with the box open and five after it make 7 a run.
    ASSERT_EQ(14u, seen.size());
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(seen[i], seen[i + 7]) << "probe " << i << ": a second run gives the same pixels";
}

TEST_F(LevelScreensGLTest, GLTheMinigameDrawsItsBoardAndItsBeamsWithTheSampleArt)
{
    {
        // The inner scope closes the stream, so the text is on disk before Start opens the file.
        // Binary mode keeps the line ends as the writer made them.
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
        // The cast gives null for any other state, so it also checks that the minigame is the one
        // on top.
        const auto* game = dynamic_cast<const GS_FaneMinigame*>(app->CurrentState());
        ASSERT_NE(nullptr, game) << "the board plays";
        // The first empty cell a beam crosses, and where along it to look: a straight beam's
        // right (across) or lower (along) half, a turned one's first arm (marks 5, 4, 7 and 6 turn
        // right, up, left and down first; up is -y on the screen).
        int beamX = -1, beamY = -1;
        // Both loops test beamX, so the first cell found ends the search in both directions and
        // each run probes the same cell.
        for (int row = 0; row < GS_FaneMinigame::ROWS && beamX < 0; ++row)
            for (int col = 0; col < GS_FaneMinigame::COLS && beamX < 0; ++col) {
                // Zero or less means that no beam crosses the cell. The type is a character, so an
                // empty cell is '0' and not the number 0.
                const int mark = game->m_board[row][col].beam;
                if (mark <= 0 || game->m_board[row][col].type != '0')
                    continue;
                static const int Arm[8][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}};
                // Looks 24 pixels from the cell's centre along the arm: mark 4 has the arm (0,
                // -1), so the point is the centre moved up by 24.
                beamX = GS_FaneMinigame::CellCenterX(col) + 24 * Arm[mark][0];
                beamY = GS_FaneMinigame::CellCenterY(row) + 24 * Arm[mark][1];
            }
        ASSERT_GE(beamX, 0) << "the sample board's emitter sends a beam through an empty cell";
        // One cell in from the board's left edge is the line between the first two columns; 20
        // pixels below the centre of the first row keeps the point away from the middle of the
        // cells, where beams run.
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
    // Any number above 0 keeps the no-shots message out of this test.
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
        // The margin is read again for each row, so a panel whose shade changes from top to bottom
        // is not counted as text. From x 222 to 850 in steps of 2, each row gives 315 samples, and
        // they must equal the margin exactly.
        int count = 0;
        for (int y = y0; y <= y1; ++y) {
            const std::uint32_t margin = GLTestContext::ReadPixel(left + 10, 599 - y);
            for (int x = left + 70; x < left + 700; x += 2)
                count += GLTestContext::ReadPixel(x, 599 - y) != margin ? 1 : 0;
        }
        return count;
    };
    // Without this the zero counts below would prove little, since a counter that saw no text
    // anywhere would pass them too.
    EXPECT_GT(textPixels(130, 160), 0) << "the heading and the first figure stand in the band";
    EXPECT_EQ(0, textPixels(52, 68)) << "nothing above the band before the scroll";
    // A press, a move 300 pixels up and a release, each in its own frame, so the screen sees a
    // drag and not a tap.
    TouchScreenBase::AddTouchEvent(0, left + 300, 420, 0);
    Frame();
    TouchScreenBase::AddTouchEvent(1, left + 300, 120, 0);
    Frame();
    TouchScreenBase::AddTouchEvent(2, left + 300, 120, 0);
    Frame();
    Frame();
    // The drag must not have set off a button and left the screen, or the counts below would be
    // taken from another picture.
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
    // Dead but still falling: this answer keeps the in-game state from moving on to the dead
    // screen, and the test checks in each pass that it is still on top.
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
    // Installed before the state and the level are made, and taken out only once the stack is
    // empty, because the hooks live on this function's stack.
    LevelHooks::Install(&hooks);
    GS_InGame* inGame = new GS_InGame();
    inGame->m_pLevel = new CLevel();
    app->PushState(inGame);
    ASSERT_NE(nullptr, CSpriteManager::Singleton->GetSprite(CLevel::DEAD_OVERLAY_SPRITE));
    // Red must exceed green by more than 70 and blue by more than 50, so the level's own colours
    // do not count: the crate (150, 96, 40) leads its green by only 54.
    const auto red = [](std::uint32_t pixel) {
        const int r = int(pixel & 0xFF), g = int((pixel >> 8) & 0xFF), b = int((pixel >> 16) & 0xFF);
        return r > 100 && r > g + 70 && r > b + 50;
    };
    struct SPlace { const char* what; int x, y; bool rim; };
    const SPlace places[] = {{"left edge", 2, 300, true},     {"right edge", 1021, 200, true},
                             {"top edge", 512, 2, true},      {"bottom edge", 700, 597, true},
                             {"top left corner", 3, 3, true}, {"the middle", 512, 300, false},
                             {"inside the rim", 100, 120, false}};
    // The pass without a hit comes first and shows that the edges are not red by themselves. The
    // same state serves both passes, so only the flag can bring the rim.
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
