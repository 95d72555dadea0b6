// A match's loading screen on Mesa with the sample data set's fonts and texts: five lines at the
// left (the player, the game mode, and the match's three rules), each rule's text following
// its setting. The screen is read back and probed band by band.
#include "SampleSetFixture.h"

#include "engine/core/os.h"
#include "engine/video/CImage.h"
#include "engine/video/IVideoDriver.h"
#include "game/multiplayer/MpManager.h"
#include "game/states/GS_Loading.h"
#include "tests/game/multiplayer/CommsTestSupport.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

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
