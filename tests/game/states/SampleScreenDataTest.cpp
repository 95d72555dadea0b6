// The sample data set's side of the level-flow screens: the labels the end-of-level screen and
// the in-game menu read by id have texts, and the in-game menu's panel and tab headers have
// faces of the size its pages are laid out in.
#include "tools/sampledata/lib/SampleData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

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
