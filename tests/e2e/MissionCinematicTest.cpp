// A cinematic in the mission, headless on the real program: in the landing bay the level enters
// cinematic mode as its script does and puts a text on the screen. The letterbox bars come in at
// the top and bottom, the controls leave the screen, the room stays drawn between the bars under
// the text; once the cinematic ends the bars go and the controls come back.
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "tests/e2e/MissionSupport.h"

#include <cstdlib>
#include <string>

namespace {

// Rows of a picture that are black from side to side.
int CinematicBlackRows(const e2e::SPicture& p, int y0, int y1)
{
    int rows = 0;
    for (int y = y0; y < y1; ++y) {
        bool black = true;
        for (int x = 0; x < p.Width && black; x += 4)
            black = e2e::Near(p.At(x, y), {0, 0, 0}, 6);
        rows += black;
    }
    return rows;
}

// Light pixels of a rectangle (every channel above 200): what a text or a control puts over the
// room's darker colours.
int CinematicBrightPixels(const e2e::SPicture& p, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const std::array<int, 3> c = p.At(x, y);
            n += c[0] > 200 && c[1] > 200 && c[2] > 200;
        }
    return n;
}

class MissionCinematicTest : public e2e::CRunFolderTest
{
protected:
    // Boot, the splash, PLAY, the level; the cinematic with its text; its end. Three pictures.
    void Play()
    {
        int inGame = 0;
        e2e::SMenuToLevel road;
        SOVGameOptions options = Headless();
        options.AfterFrame = [&](int frame) {
            e2e::RealMicros() += 33000;
            const int top = e2e::MissionTopKind();
            road.Step(top, &ShotThenTap);
            CLevel* level = CLevel::GetLevel();
            if (top == GSK_INGAME && level != nullptr && level->GetPlayer() != nullptr) {
                ++inGame;
                // The level's cinematic look down the row of rooms (yaw -90 faces +x).
                if (inGame == 16)
                    level->GetPlayer()->SetRotation(vantry::core::vector3df(0.0f, 0.0f, -90.0f));
                if (inGame == 20)
                    ShotThenTap("before.png", -1, -1);
                if (inGame == 24) {
                    // What the level script's StartCinematic and its text do.
                    level->StartCinematic(vantry::core::vector3df(0.0f, 0.0f, 0.0f), true);
                    level->ShowMessageEx("STR_MISSION01_TITLE", 6000, 240, 160, 400, "menu_font_blue.bsprite",
                                         false, "A_VCENTER", "A_HCENTER", 1000, 2.0f, true);
                }
                // The bars take their 1.5 s to come in.
                if (inGame == 24 + 60) {
                    m_inCinematic = level->m_cinematicActive;
                    m_barHeight = level->GetLetterboxHeight();
                    ShotThenTap("cinematic.png", -1, -1);
                }
                if (inGame == 24 + 64)
                    level->EndCinematic();
                if (inGame == 24 + 124) {
                    m_cinematicOver = !level->m_cinematicActive;
                    ShotThenTap("after.png", -1, -1);
                }
                if (inGame == 24 + 128)
                    platform::ScriptExit();
            }
            if (frame > 1500)
                platform::ScriptExit();
        };
        m_status = PlayGame(options, m_out);
        // OV_MISSION_PICTURES=<folder>: the run's pictures are kept there.
        KeepRunPictures("OV_MISSION_PICTURES", "cinematic.png", "mission-cinematic.png");
    }

    int m_status = -1;
    std::string m_out;
    bool m_inCinematic = false;
    bool m_cinematicOver = false;
    int m_barHeight = 0;
};

TEST_F(MissionCinematicTest, TheBarsAndTheTextComeOverTheRoomAndGoWhenTheCinematicEnds)
{
    Play();
    ASSERT_EQ(0, m_status) << m_out;
    e2e::SPicture before, cinematic, after;
    ASSERT_TRUE(before.Read(m_root + "/before.png")) << "the level never ran:\n" << m_out;
    ASSERT_TRUE(cinematic.Read(m_root + "/cinematic.png")) << m_out;
    ASSERT_TRUE(after.Read(m_root + "/after.png")) << m_out;
    EXPECT_TRUE(m_inCinematic);
    EXPECT_TRUE(m_cinematicOver);
    EXPECT_EQ(CLevel::LETTERBOX_MAX, m_barHeight);

    const int w = cinematic.Width, h = cinematic.Height;
    const int bar = m_barHeight;
    // Bars of their height across the top and the bottom; not before, not after.
    EXPECT_EQ(bar, CinematicBlackRows(cinematic, 0, bar));
    EXPECT_EQ(bar, CinematicBlackRows(cinematic, h - bar, h));
    EXPECT_EQ(0, CinematicBlackRows(before, 0, bar));
    EXPECT_EQ(0, CinematicBlackRows(after, 0, bar));
    // Between them the room is drawn: hardly a black row in the middle.
    EXPECT_EQ(0, CinematicBlackRows(cinematic, bar + 10, h - bar - 10));
    // The text, light over the room, in the middle of the screen.
    EXPECT_GT(CinematicBrightPixels(cinematic, w / 4, h / 3, 3 * w / 4, 2 * h / 3), 100)
        << "no text over the room:\n" << m_out;
    // Before it, only the crosshair's white square (6 x 6) is light there.
    EXPECT_LT(CinematicBrightPixels(before, w / 4, h / 3, 3 * w / 4, 2 * h / 3), 60);
    // The controls leave the screen for the cinematic (bottom corners, above the bar) and come back.
    const auto controls = [&](const e2e::SPicture& p) {
        return CinematicBrightPixels(p, 0, h / 2, w / 4, h - bar - 4) +
               CinematicBrightPixels(p, 3 * w / 4, h / 2, w, h - bar - 4);
    };
    const int shown = controls(before);
    EXPECT_GT(shown, 0) << "the controls were never on the screen";
    EXPECT_LT(controls(cinematic), shown / 4);
    EXPECT_EQ(shown, controls(after));
}

} // namespace
