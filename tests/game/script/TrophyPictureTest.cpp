// The achievements drawn on Mesa: the pop-up of an achievement just earned slides in on the
// interface sprite's animations, shows the icon while it stays, and leaves; the end-of-level
// list and the in-game menu's list stack one row per achievement with its icon. The interface
// sprite is a dark-blue pop-up body (frame 184, centred on a 1024-pixel screen) and two icons,
// green for "mech slayer" (row 0) and orange for "epic win" (row 3). Texts need fonts, which
// the first fixture leaves out (the lists then take their rows from the icons); the second
// draws them with a font rasterised from the system's DejaVu face and a string table of the
// achievements' texts, which is how the documentation's picture is made.
#include "ScriptFixture.h"

#include "engine/video/CImage.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/menus/CharacterMaps.h"
#include "game/menus/Font.h"
#include "game/menus/SpriteManager.h"
#include "game/script/CGameTrophy.h"
#include "tests/game/render/GLDeviceFixture.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/fontfile/lib/FontFileWriter.h"
#include "tools/imagefiles/ImageFileWriters.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace vantry;
using testsupport::GLTestContext;

namespace {

struct STrophyRgb
{
    // Kept in red, green, blue order; the TGA writer below turns them round.
    std::uint8_t r, g, b;
};
// Any two of these colours differ by far more than the probe tolerance in at least one channel, so
// a probe cannot take one for another. New colours must keep that distance.
const STrophyRgb TrophyBlack = {0, 0, 0};
const STrophyRgb PopupBlue = {30, 40, 120};
const STrophyRgb SmallGrey = {120, 120, 120};
const STrophyRgb IconGreen = {40, 200, 60};
const STrophyRgb IconOrange = {240, 140, 40};

const int PopupW = 500;
const int PopupH = 120;
// (1024 - 500) / 2 = 262, the left edge of a centred body. It holds only for the screen width set
// in the fixture.
const int PopupX = (1024 - PopupW) / 2;
const int IconSize = 64;

// Returns void because a fatal assertion needs that. A failed open leaves just this function, so
// the caller carries on with the test marked as failed.
void WriteTrophyFile(const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(nullptr, f) << name;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Builds an image of horizontal bands, each given as its first row and colour. The last band that
// starts at or above a row wins, so bands must be listed from the top down. With {0, blue} and
// {130, grey}, row 129 is blue and row 130 grey; rows above the first band stay black.
std::vector<std::uint8_t> TrophyPicture(int w, int h, const std::vector<std::pair<int, STrophyRgb>>& bands)
{
    ov::tools::STGAFile f;
    f.Width = std::uint16_t(w);
    f.Height = std::uint16_t(h);
    f.Descriptor = 0x20;  // rows from the top
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            STrophyRgb c = TrophyBlack;
            for (const auto& band : bands)
                if (y >= band.first)
                    c = band.second;
            // TGA stores each pixel as blue, green, red.
            f.Data.insert(f.Data.end(), {c.b, c.g, c.r});
        }
    return ov::tools::writeTGA(f);
}

spritefile::Module TrophyModule(int x, int y, int w, int h)
{
    spritefile::Module m;
    m.x = std::int16_t(x);
    m.y = std::int16_t(y);
    m.width = std::int16_t(w);
    m.height = std::int16_t(h);
    return m;
}

// 200 frames: 184 the pop-up body placed at the centre, the others a small grey block.
// Animations 0 to 11 hold frame 0; 12 (opening) slides the body down in two steps of 2 ticks,
// 13 holds it, 14 (closing) slides it up in two steps of 2 ticks.
std::vector<std::uint8_t> TrophyInterfaceSprite()
{
    spritefile::Sprite s;
    // Module 0 is the body in the blue band. Module 1 starts at row 130, inside the grey band, so
    // its 40 by 20 block holds no blue.
    s.modules.push_back(TrophyModule(0, 0, PopupW, PopupH));
    s.modules.push_back(TrophyModule(0, 130, 40, 20));
    for (int frame = 0; frame < 200; ++frame) {
        spritefile::FrameModule fm;
        fm.target = frame == CGameTrophy::POPUP_WIDTH_FRAME ? 0 : 1;
        // The centring is part of the frame: the body sits at x = 262 within it, so the sprite
        // itself decides where on the screen the pop-up appears.
        fm.x = std::int16_t(frame == CGameTrophy::POPUP_WIDTH_FRAME ? PopupX : 0);
        s.fmodules.push_back(fm);
        spritefile::Frame fr;
        // Each frame has exactly one module entry, added just before it, so the entry's number
        // equals the frame's.
        fr.first = std::uint16_t(frame);
        fr.count = 1;
        s.frames.push_back(fr);
    }
    // Appends one animation, whose number is its place in the list, so the order of the calls
    // below is what makes 12 the opening and 14 the closing. Every step shows the pop-up frame and
    // differs only in height and duration.
    auto anim = [&s](std::vector<std::pair<int, int>> steps) {  // (y offset, ticks)
        spritefile::Anim a;
        // Taken before the steps are appended, so it is the index of this animation's first step.
        a.first = std::uint16_t(s.aframes.size());
        a.count = std::uint8_t(steps.size());
        for (const auto& step : steps) {
            spritefile::AnimFrame af;
            af.frame = std::uint16_t(CGameTrophy::POPUP_WIDTH_FRAME);
            af.y = std::int16_t(step.first);
            af.duration = std::uint8_t(step.second);
            s.aframes.push_back(af);
        }
        s.anims.push_back(a);
    };
    // Fills numbers 0 to 11 with one-tick animations so that the next three calls land on 12, 13
    // and 14.
    for (int i = 0; i < 12; ++i)
        anim({{0, 1}});
    // Starts 60 pixels above the resting place for 2 ticks, then spends 2 ticks in place; the
    // closing further down plays the same steps in reverse.
    anim({{-60, 2}, {0, 2}});
    anim({{0, 1}});
    anim({{0, 2}, {-60, 2}});
    return spritefile::Write(s);
}

// A sprite of one frame with one module that covers the whole 64 by 64 picture, so the picture's
// colour alone tells the two icons apart.
std::vector<std::uint8_t> TrophyIconSprite()
{
    spritefile::Sprite s;
    s.modules.push_back(TrophyModule(0, 0, IconSize, IconSize));
    spritefile::FrameModule fm;
    s.fmodules.push_back(fm);
    spritefile::Frame fr;
    fr.count = 1;
    s.frames.push_back(fr);
    return spritefile::Write(s);
}

// The lowest byte of the pixel is red, then green, then blue; alpha is ignored. Each channel may
// be off by up to 11, so a blue of 120 matches from 109 to 131.
bool TrophyIs(std::uint32_t pixel, STrophyRgb c)
{
    const int r = int(pixel & 0xFF), g = int((pixel >> 8) & 0xFF), b = int((pixel >> 16) & 0xFF);
    return std::abs(r - c.r) < 12 && std::abs(g - c.g) < 12 && std::abs(b - c.b) < 12;
}

struct STrophyProbe
{
    const char* what;
    // The y counts downwards, while the pixel reader counts from the bottom; Probe converts it.
    int x, y;  // from the top left
    STrophyRgb colour;
};

// Gives every test its own sprite manager and achievements on a real GL device, with the picture
// files written afresh. Tests draw through Draw and then check single pixels with Probe.
class TrophyPictureTest : public testsupport::GLDeviceTest
{
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        // The expected positions in this file are worked out for 1024 by 600, so these two must
        // change together with PopupX, PopupTop and the flips by 599 and 600.
        g_ScreenW = 1024;
        g_ScreenH = 600;
        g_device = Device;
        WriteTrophyFile("interface.tga", TrophyPicture(512, 256, {{0, PopupBlue}, {130, SmallGrey}}));
        WriteTrophyFile("interface.bsprite", TrophyInterfaceSprite());
        // The icon files have to exist before a row is enabled, because enabling a row loads its
        // icon.
        WriteTrophyFile("ACHIEV_LEVEL_MECH_SLAYER.tga", TrophyPicture(IconSize, IconSize, {{0, IconGreen}}));
        WriteTrophyFile("ACHIEV_LEVEL_MECH_SLAYER.bsprite", TrophyIconSprite());
        WriteTrophyFile("ACHIEV_LEVEL_EPIC_WIN.tga", TrophyPicture(IconSize, IconSize, {{0, IconOrange}}));
        WriteTrophyFile("ACHIEV_LEVEL_EPIC_WIN.bsprite", TrophyIconSprite());
        sprites = new CSpriteManager();
        ASSERT_EQ(CSpriteManager::LOAD_OK, sprites->LoadSprite("interface.bsprite", "interface.tga", false));
        trophy.reset(new CGameTrophy());
        trophy->LoadSprite();
    }
    void TearDown() override
    {
        // Undoes the setup backwards: the achievements let go of their sprites while the manager
        // and the device still exist, then the manager goes, and the base class closes the device
        // last.
        trophy->UnloadSprite();
        trophy->UnloadResources();
        trophy.reset();
        delete sprites;
        g_device = nullptr;
        GLDeviceTest::TearDown();
    }
    // Draws one frame of what `paint` draws over black; the picture is kept under
    // OV_TROPHY_PICTURES=<folder> when set (for the documentation).
    template <class TPaint>
    void Draw(const char* name, TPaint paint)
    {
        Driver->beginScene();
        Driver->setClearColor(video::SColor(0, 0, 0, 255));
        Driver->clearBuffers(3);
        Driver->beginScene2D();
        paint();
        Driver->endScene2D();
        // Without the variable nothing is saved, and the tests need no file: they read the pixels
        // straight from the frame just drawn.
        if (const char* folder = std::getenv("OV_TROPHY_PICTURES")) {
            intrusive_ptr<video::CImage> picture = Driver->createScreenShot();
            gldemo::writePNG(picture, (std::string(folder) + "/" + name + ".png").c_str());
        }
    }
    void DrawPopup(const char* name)
    {
        Draw(name, [this] { trophy->Draw2D(); });
    }
    // Returns the names of the probes that missed, joined by "; ", or an empty string when all
    // match, so comparing with "" prints what went wrong. Screen row 0 becomes GL row 599.
    std::string Probe(const std::vector<STrophyProbe>& probes) const
    {
        std::string failed;
        for (const STrophyProbe& p : probes)
            if (!TrophyIs(GLTestContext::ReadPixel(p.x, 599 - p.y), p.colour))
                failed += std::string(p.what) + "; ";
        return failed;
    }
    // Rows 0 and 3 offered by the level, earned in this order.
    void EarnTwo()
    {
        // Switches every row off first, so that the level offers just the two enabled next.
        trophy->LevelAchievementsSetEnabled(false);
        trophy->AchievementEnableByStringId(583);
        trophy->AchievementEnableByStringId(593);
        // Row 0 is earned before row 3, and the pop-ups are expected in that order.
        trophy->AchievementDoneByStringId(583);
        trophy->AchievementDoneByStringId(593);
    }
    // Owned by the fixture and deleted by hand in TearDown, after the achievements.
    CSpriteManager* sprites = nullptr;
    std::unique_ptr<CGameTrophy> trophy;
};

// A quarter of the screen height, 150, is the top of the body once it has opened.
const int PopupTop = 600 / 4;

} // namespace

TEST_F(TrophyPictureTest, GLPopUpSlidesInShowsTheIconAndLeaves)
{
    // Two pixels are kept per run, one from the opening and one from the icon, so entries 0 and 2
    // and entries 1 and 3 belong together.
    std::vector<std::uint32_t> seen;
    for (int run = 0; run < 2; ++run) {
        // Both runs use the same achievements object, so the marks are cleared as well and the
        // second run can earn the same rows afresh.
        trophy->Init(true);
        for (auto& a : trophy->m_achievements)
            a.done = a.shown = 0;
        EarnTwo();
        ASSERT_NE(nullptr, trophy->GetIcon(0)) << "enabling a row loads its icon";
        trophy->Update(50);  // starts the pop-up of row 0
        ASSERT_TRUE(trophy->m_popupShowing);
        trophy->Update(50);  // phase 1: the opening animation starts
        EXPECT_EQ(2, trophy->m_popupPhase);
        DrawPopup("achievement-opening");
        // Raised by 60 pixels, the body covers rows 90 to 209 instead of 150 to 269. Row 100 is
        // therefore blue, and row 240, which belongs to the body later, is still black.
        EXPECT_EQ("", Probe({
                          {"the body, 60 pixels up while opening", PopupX + 20, PopupTop - 50, PopupBlue},
                          {"below the raised body", PopupX + 20, PopupTop + PopupH - 30, TrophyBlack},
                          {"left of the body", PopupX - 20, PopupTop, TrophyBlack},
                          {"no icon yet", PopupX + 6 + 10, PopupTop + 46 + 10 - 60, PopupBlue},
                      }));
        seen.push_back(GLTestContext::ReadPixel(PopupX + 20, 599 - (PopupTop - 50)));
        // The opening animation takes its 4 ticks before the pop-up stays.
        int updates = 0;
        // The limit of 100 turns an animation that does not end into a failed count rather than a
        // hang.
        while (trophy->m_popupPhase == 2 && updates < 100) {
            trophy->Update(50);
            ++updates;
        }
        // Together with the update that started the opening, these three make up its 4 ticks.
        EXPECT_EQ(3, updates);
        ASSERT_EQ(3, trophy->m_popupPhase);
        DrawPopup("achievement-blocks");
        // At rest the icon starts 6 pixels right of and 46 below the body's corner, so it covers x
        // 268 to 331 and y 196 to 259. The probes touch it near two opposite corners and check the
        // body 4 pixels past its right edge.
        EXPECT_EQ("", Probe({
                          {"the body in place", PopupX + 300, PopupTop + PopupH - 10, PopupBlue},
                          {"the icon of row 0", PopupX + 6 + 10, PopupTop + 46 + 10, IconGreen},
                          {"the icon's right edge", PopupX + 6 + IconSize - 2, PopupTop + 46 + IconSize - 2, IconGreen},
                          {"the body beside the icon", PopupX + 6 + IconSize + 4, PopupTop + 46 + 10, PopupBlue},
                          {"above the body", PopupX + 20, PopupTop - 10, TrophyBlack},
                      }));
        seen.push_back(GLTestContext::ReadPixel(PopupX + 16, 599 - (PopupTop + 56)));
        // 5000 ms at 50 ms, the switch to closing, the closing animation's 4 ticks.
        updates = 0;
        // Also stops when another row takes over, so that updates spent on row 3 cannot be counted
        // as row 0's.
        while (trophy->m_popupShowing && trophy->m_popupIndex == 0 && updates < 1000) {
            trophy->Update(50);
            ++updates;
        }
        // 5000 / 50 = 100 updates of staying, 1 for the switch and 1 + 3 for the closing's 4
        // ticks: 105 in all.
        EXPECT_EQ(100 + 1 + 1 + 3, updates);
        EXPECT_FALSE(trophy->m_popupShowing);
        DrawPopup("achievement-closed");
        EXPECT_EQ("", Probe({{"nothing once closed", PopupX + 300, PopupTop + 50, TrophyBlack}}));
        trophy->Update(50);
        EXPECT_TRUE(trophy->m_popupShowing) << "row 3 follows on the next update";
        EXPECT_EQ(3, trophy->m_popupIndex);
        // Plays row 3 to its end, so the second run starts without a pop-up on the screen.
        while (trophy->m_popupShowing)
            trophy->Update(50);
    }
    ASSERT_EQ(4u, seen.size());
    EXPECT_EQ(seen[0], seen[2]);
    EXPECT_EQ(seen[1], seen[3]) << "a second run gives the same pixels";
}

TEST_F(TrophyPictureTest, GLEndOfLevelListsTheEarnedRowsWithTheirIcons)
{
    // Starts at -1, so the 0 expected for an empty list has to come from the call.
    int below = -1;
    Draw("achievement-endlevel-empty", [&] { below = trophy->DrawEndLevelAchievements(100, 0, 20); });
    EXPECT_EQ(0, below) << "nothing earned";
    EarnTwo();
    Draw("achievement-endlevel-blocks", [&] { below = trophy->DrawEndLevelAchievements(100, 200, 20); });
    // The list starts at 200, its rows begin 20 lower, and without text each row is as high as its
    // icon: 200 + 20 + 128 = 348.
    EXPECT_EQ(200 + 20 + 2 * IconSize, below);
    // The icons cover rows 220 to 283 and 284 to 347, so row 230 is green, 294 orange and 358
    // black again.
    EXPECT_EQ("", Probe({
                      {"row 0's icon", 110, 230, IconGreen},
                      {"row 3's icon under it", 110, 220 + IconSize + 10, IconOrange},
                      {"nothing under the list", 110, 220 + 2 * IconSize + 10, TrophyBlack},
                      {"nothing left of the list", 90, 230, TrophyBlack},
                  }));
}

TEST_F(TrophyPictureTest, GLInGameMenuListsTheLevelsOfferedRows)
{
    trophy->LevelAchievementsSetEnabled(false);
    EXPECT_EQ(0, trophy->GetIngameMenuAchievementsHeight()) << "the level offers none";
    int height = -1;
    Draw("achievement-menu-empty", [&] { height = trophy->DrawIngameMenuAchievements(50, 100); });
    EXPECT_EQ(0, height);
    trophy->AchievementEnableByStringId(583);
    // 594 is the description of row 3 and 593 its title; either one finds the row.
    trophy->AchievementEnableByStringId(594);  // by its text id
    // Without fonts: the gap under the heading, two icon rows, the gap before the objectives.
    EXPECT_EQ(17 + 2 * IconSize + 17, trophy->GetIngameMenuAchievementsHeight());
    Draw("achievement-menu-blocks", [&] { height = trophy->DrawIngameMenuAchievements(50, 100); });
    // The height measured beforehand and the one returned by drawing must agree, here 17 + 128 +
    // 17 = 162, since a caller may lay out by the first and draw by the second.
    EXPECT_EQ(trophy->GetIngameMenuAchievementsHeight(), height);
    EXPECT_EQ("", Probe({
                      {"the separator", 512 + 5, 100 + 5, SmallGrey},
                      {"row 0's icon", 60, 100 + 17 + 10, IconGreen},
                      {"row 3's icon", 60, 100 + 17 + IconSize + 10, IconOrange},
                  }));
}

namespace {

const char* const TrophyFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The string table up to the in-game menu's heading (698), the achievements' texts in place.
std::vector<ov::tools::SStringTableEntry> TrophyStrings()
{
    std::vector<ov::tools::SStringTableEntry> table;
    // Entry number and text id are the same because the ids start at 0 without gaps; the
    // assignments below index by id and depend on that.
    for (int id = 0; id <= 698; ++id)
        table.push_back({"STR_" + std::to_string(id), "-"});
    table[583].text = "Mech Slayer";
    table[584].text = "Destroy every mech of the level";
    table[593].text = "Epic Win";
    table[594].text = "Finish the level without dying";
    table[695].text = "Achievement unlocked!";
    table[696].text = "Achievement earned";
    table[697].text = "Achievements earned";
    table[698].text = "Achievements of this level";
    return table;
}

class TrophyTextPictureTest : public TrophyPictureTest
{
protected:
    void SetUp() override
    {
        // The application (for the strings) comes first: it brings a sprite manager and
        // achievements of its own, which the fixture's replace.
        strings.reset(new SApplicationWithStrings(Strings()));
        // Both have to be gone before the base class creates its own, or the tests would run
        // beside the application's objects.
        delete CSpriteManager::Singleton;
        delete CGameTrophy::Singleton;
        TrophyPictureTest::SetUp();
        std::vector<std::uint8_t> face;
        // Skipping leaves SetUp here and the test body does not run, but TearDown still does. That
        // is why the check comes after the base setup, when everything TearDown releases exists.
        if (!fontfile::ReadFile(TrophyFace, face))
            GTEST_SKIP() << "no " << TrophyFace << " (Debian package fonts-dejavu-core)";
        int size = 0;
        const std::uint32_t* table = CharacterMapForLanguage(0, size);
        // The 22-pixel font serves the headings and the 16-pixel one the descriptions. Both are
        // written as a sprite and picture pair and later fetched by the name of the .bsprite file.
        for (const auto& f : {std::make_pair("menu_font_medium", 22.0f), std::make_pair("menu_font_sm", 16.0f)}) {
            fontfile::Options options;
            options.PixelHeight = f.second;
            fontfile::Font font;
            std::string why;
            ASSERT_TRUE(fontfile::Rasterise(face, table, size, options, font, why)) << why;
            const std::string name = f.first;
            WriteTrophyFile(name + ".bsprite", fontfile::SpriteBytes(font));
            WriteTrophyFile(name + ".tga", fontfile::TgaBytes(font));
            ASSERT_EQ(CSpriteManager::LOAD_OK,
                      sprites->LoadSprite((name + ".bsprite").c_str(), (name + ".tga").c_str(), true));
        }
    }
    void TearDown() override
    {
        TrophyPictureTest::TearDown();
        strings.reset();
    }
    // Called from SetUp and not from a constructor, so an override in a derived fixture takes
    // effect.
    virtual std::vector<ov::tools::SStringTableEntry> Strings() const { return TrophyStrings(); }
    // Pixels of the rectangle (from the top left) that are light: drawn text.
    int LightPixels(int x, int y, int w, int h) const
    {
        int n = 0;
        // The reader wants the rectangle's bottom row counted from below: for y = 196 and h = 64
        // that is 600 - 196 - 64 = 340.
        const std::vector<std::uint8_t> rgba = GLTestContext::ReadRGBA(x, 600 - y - h, w, h);
        // All three channels must exceed 180, which none of the body, icon or separator colours
        // do, so an icon adds nothing to the count.
        for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
            n += rgba[i] > 180 && rgba[i + 1] > 180 && rgba[i + 2] > 180 ? 1 : 0;
        return n;
    }
    std::unique_ptr<SApplicationWithStrings> strings;
};

} // namespace

TEST_F(TrophyTextPictureTest, GLPopUpAndListsCarryTheirTexts)
{
    EarnTwo();
    trophy->Update(50);
    while (trophy->m_popupPhase != 3)
        trophy->Update(50);
    DrawPopup("achievement");
    const CFont* medium = sprites->GetFont("menu_font_medium.bsprite");
    ASSERT_NE(nullptr, medium);
    // Line heights are asked from the font, as they depend on the rasterised face; the light-pixel
    // limits are low for the same reason.
    const int line = medium->GetLineHeight();
    // 262 + 64 + 12 = 338, clear of the icon, which ends at 331.
    const int textX = PopupX + IconSize + 12;
    EXPECT_GT(LightPixels(textX, PopupTop + 46, 300, line), 50) << "the heading beside the icon";
    EXPECT_GT(LightPixels(textX, PopupTop + 46 + line, 300, line), 30) << "the title under it";
    EXPECT_EQ(0, LightPixels(PopupX + 6, PopupTop + 46, IconSize, IconSize)) << "the icon stays clear";

    int below = 0;
    Draw("achievement-endlevel", [&] { below = trophy->DrawEndLevelAchievements(100, 200, 40); });
    EXPECT_GT(LightPixels(100, 200, 400, line), 50) << "the heading for several";
    // The rows begin at 200 + 40, and the title is drawn 10 pixels right of the icon and 6 below
    // the row's top.
    EXPECT_GT(LightPixels(100 + IconSize + 10, 240 + 6, 300, line), 30) << "row 0's title";
    EXPECT_EQ(240 + 2 * IconSize, below) << "one line of text stays within its icon's height";

    int height = 0;
    Draw("achievement-menu", [&] { height = trophy->DrawIngameMenuAchievements(50, 100); });
    // Compared with the list without fonts, 17 + 2 * 64 + 17, the texts add three lines of the
    // medium font: two above the rows and one below them.
    EXPECT_EQ(2 * line + 17 + 2 * IconSize + line + 17, height);
    EXPECT_GT(LightPixels(312, 100, 400, line), 50) << "the heading centred";

    // A level that keeps its saves in memory only lists nothing.
    strings->app->m_noSaveToDisk = true;
    EXPECT_EQ(0, trophy->GetIngameMenuAchievementsHeight());
    Draw("achievement-nosave", [&] {
        // Both lists go into one picture, so a single count over the whole screen covers them.
        below = trophy->DrawEndLevelAchievements(100, 200, 40);
        height = trophy->DrawIngameMenuAchievements(50, 100);
    });
    EXPECT_EQ(0, below);
    EXPECT_EQ(0, height);
    EXPECT_EQ(0, LightPixels(0, 0, 1024, 600));
    strings->app->m_noSaveToDisk = false;
}

namespace {

// Row 0's text is 150 words long, row 3's 300 words (1,500 bytes).
class TrophyLongTextTest : public TrophyTextPictureTest
{
protected:
    std::vector<ov::tools::SStringTableEntry> Strings() const override
    {
        // Only the two descriptions change, so the titles and headings stay as short as in the
        // base fixture. Each repeat is 5 bytes: 750 for row 0 and 1,500 for row 3.
        std::vector<ov::tools::SStringTableEntry> table = TrophyStrings();
        table[584].text.clear();
        table[594].text.clear();
        for (int i = 0; i < 150; ++i)
            table[584].text += "mech ";
        for (int i = 0; i < 300; ++i)
            table[594].text += "mech ";
        return table;
    }
};

} // namespace

TEST_F(TrophyLongTextTest, GLADescriptionIsWrappedWhole)
{
    const CFont* small = sprites->GetFont("menu_font_sm.bsprite");
    ASSERT_NE(nullptr, small);
    const int line = small->GetLineHeight();
    int rows[2] = {0, 0};
    // Each pass earns one row alone, row 0 first and then row 3. The done marks are cleared in
    // between, or the second list would contain both rows and be too high.
    for (int k = 0; k < 2; ++k) {
        trophy->Init(true);
        trophy->LevelAchievementsSetEnabled(false);
        for (auto& a : trophy->m_achievements)
            a.done = 0;
        const int titleId = k == 0 ? 583 : 593;
        trophy->AchievementEnableByStringId(titleId);
        trophy->AchievementDoneByStringId(titleId);
        int below = 0;
        Draw("achievement-long", [&] { below = trophy->DrawEndLevelAchievements(100, 0, 40); });
        // The list starts at 0, so the result is the 40 pixels to the first row, the 6 above the
        // title, one line taken off for the title, and then the description. Only heights are
        // compared, so text below the screen's edge does no harm.
        rows[k] = below - 40 - 6 - line;  // the text's height
    }
    // The text must be clearly higher than the icon; otherwise the icon would set the row's height
    // and the comparison below would say nothing about the text.
    ASSERT_GT(rows[0], 4 * line) << "150 words take several lines";
    // The two lines of slack allow for partly filled last lines: if 150 words take 10 lines, 300
    // must take at least 18. A description cut at some fixed length would fall short.
    EXPECT_GE(rows[1], 2 * rows[0] - 2 * line) << "twice the words, twice the lines: nothing is cut";
}
