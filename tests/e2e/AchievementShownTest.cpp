// The sample mission's achievements, headless on the real program: the level offers two (its
// properties name "Awakened" and "Sure Hand"); the player walks to the control room, shoots its
// drone down, and the level script gives "Awakened": its pop-up opens over the level (the
// interface sprite's panel, the achievement's icon, the heading). The player then takes the
// garage's car and drives it through the gate: the level ends, "Sure Hand"
// is earned at the end, and the end-of-level screen lists both with their icons; the
// achievements' save holds both rows done. The level source's properties line names the
// achievements a level offers.
#include "game/app/GameUtils.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButton.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZonesManager.h"
#include "game/menus/MenuManager.h"
#include "game/objects/CGameObject.h"
#include "game/script/CGameTrophy.h"
#include "platform/Rand.h"
#include "tests/e2e/MissionRoad.h"
#include "tests/e2e/MissionSupport.h"
#include "tools/levelfile/lib/LevelSource.h"
#include "tools/levelfile/lib/LevelWriter.h"

#include <algorithm>
#include <cmath>

namespace {

// The achievements the mission offers: the one its script gives when the drone is down, and
// the one earned at the level's end (no rocket missed).
constexpr int ShownScriptRow = 19;
constexpr int ShownEndRow = 4;
// The walk stick's centre on the 1024 x 600 screen.
constexpr int ShownStickX = 116;
constexpr int ShownStickY = 483;
// The pop-up on a 1024 x 600 screen: its top a quarter down, 440 pixels wide and centred; the
// icon 6 pixels in and 46 down, 64 pixels square.
constexpr int ShownPopupTop = 600 / 4;
constexpr int ShownPopupLeft = (1024 - 440) / 2;
constexpr int ShownIconSize = 64;

// A pixel of a level achievement's badge (blue, lighter at the top).
bool ShownBadgeBlue(const std::array<int, 3>& c)
{
    return c[2] >= 90 && c[2] > c[0] + 60 && c[1] < c[2];
}

// The rows of the picture's column band [x0, x1) with at least `least` badge pixels, grouped
// into runs of consecutive rows: the runs' heights, top to bottom.
std::vector<int> ShownBadgeRuns(const e2e::SPicture& picture, int x0, int x1, int least)
{
    std::vector<int> runs;
    int run = 0;
    for (int y = 0; y < picture.Height; ++y) {
        int n = 0;
        for (int x = x0; x < x1; ++x)
            n += ShownBadgeBlue(picture.At(x, y));
        if (n >= least) {
            ++run;
        } else if (run > 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    if (run > 0)
        runs.push_back(run);
    return runs;
}

// What the run saw.
struct SShownRun
{
    int status = -1;
    std::string out;
    int frames = 0;
    std::vector<int> road;
    // Rows offered when the level started, and the achievement's row and state as it was won.
    bool scriptRowOffered = false, endRowOffered = false, otherRowOffered = false;
    bool scriptRowDoneBeforeFight = true;
    int wonFrame = -1;
    int popupIndex = -1;
    bool popupShot = false, beforeShot = false, endShot = false;
    std::vector<std::int32_t> earnedAtEnd;
    bool scriptRowDone = false, endRowDone = false;
    int deaths = 0;
};

class AchievementShownTest : public e2e::CRunFolderTest
{
protected:
    SShownRun Play()
    {
        SShownRun run;
        int splashFrames = 0, menuFrames = 0, loadingFrames = 0, inGameFrames = 0, endFrames = 0, deadFrames = 0;
        int phase = 0;  // 0 to the armoury, 1 door open, 2 walking in, 3 fighting, 4 done
        int phaseStart = 0;
        int popupFrames = 0;
        bool pressedPlay = false, exiting = false;
        e2e::SRoomFight fight;
        e2e::CRoadByTouch garage;
        e2e::SRoadRun garageRun;
        g_nRandomSeed = 0;
        platform::SRand(1);
        SOVGameOptions options = Headless();
        options.AfterFrame = [&](int frame) {
            run.frames = frame;
            e2e::RealMicros() += 33000;
            const int top = e2e::MissionTopKind();
            if (run.road.empty() || run.road.back() != top)
                run.road.push_back(top);
            CMenuManager* menus = CMenuManager::Singleton;
            if (top == GSK_SPLASH && ++splashFrames == 3)
                ShotThenTap("splash.png", 512, 300);
            if (top == GSK_MENU && menus && menus->GetTopScreenId() == sampledata::MainScreenId && ++menuFrames == 10) {
                if (!pressedPlay) {
                    pressedPlay = true;
                    ShotThenTap("menu.png", sampledata::PlayButton.x, sampledata::PlayButton.y);
                } else if (!exiting) {
                    exiting = true;
                    platform::SScriptStep exit;
                    exit.Kind = platform::SScriptStep::Exit;
                    exit.Frame = platform::ScriptFrame() + 2;
                    platform::AddScriptStep(exit);
                }
            }
            if (top != GSK_MENU)
                menuFrames = 0;
            if (top == GSK_LOADING && ++loadingFrames % 8 == 0)
                ShotThenTap("loading.png", 512, 300);
            CGameTrophy* trophy = CGameTrophy::Singleton;
            CLevel* level = CLevel::GetLevel();
            if (top == GSK_INGAME && level != nullptr && trophy != nullptr) {
                if (inGameFrames++ == 0) {
                    run.scriptRowOffered = trophy->m_achievements[ShownScriptRow].enabled != 0;
                    run.endRowOffered = trophy->m_achievements[ShownEndRow].enabled != 0;
                    for (int row = 0; row < 20; ++row)
                        if (row != ShownScriptRow && row != ShownEndRow && trophy->m_achievements[row].enabled)
                            run.otherRowOffered = true;
                }
                CGameObject* player = level->GetPlayer();
                CZonePortal* door = level->GetZonesManager()->FindPortal(3);
                if (player != nullptr) {
                    const float x = player->GetPosition().X;
                    // The stick: pressed, dragged right (the player walks along +x), let go.
                    if ((phase == 0 && inGameFrames == 30) || (phase == 1 && inGameFrames == phaseStart))
                        e2e::Finger(platform::SScriptStep::Touch, ShownStickX, ShownStickY);
                    const int since = inGameFrames - (phase == 0 ? 30 : phaseStart);
                    if ((phase == 0 || phase == 1) && since > 0 && since <= 4)
                        e2e::Finger(platform::SScriptStep::Move, ShownStickX + 15 * since, ShownStickY);
                    if (phase == 0 && since > 4 && x >= 56.0f) {
                        e2e::Finger(platform::SScriptStep::Release, ShownStickX + 60, ShownStickY);
                        phase = 5;  // waiting for the door
                    }
                    if (phase == 5 && door != nullptr && door->m_enabled) {
                        phase = 1;
                        phaseStart = inGameFrames + 10;
                    }
                    if (phase == 1 && since > 4 && x >= 64.0f) {
                        e2e::Finger(platform::SScriptStep::Release, ShownStickX + 60, ShownStickY);
                        phase = 3;
                        phaseStart = inGameFrames;
                        run.scriptRowDoneBeforeFight = trophy->m_achievements[ShownScriptRow].done != 0;
                    }
                    if (phase == 3 && e2e::RoomFightStep(*level, *player, inGameFrames - phaseStart, fight))
                        phase = 4;
                    // The pop-up seen: on into the garage and out through its gate, which ends the level.
                    if (phase == 4 && run.popupShot && !garage.Started())
                        garage.Start();
                    garage.Step(*level, *player, frame, garageRun);
                }
                if (run.wonFrame < 0 && trophy->m_achievements[ShownScriptRow].done) {
                    run.wonFrame = frame;
                    // The level as it stood the frame the achievement was won, before its pop-up.
                    ShotThenTap("before_popup.png", -1, -1);
                    run.beforeShot = true;
                }
                if (trophy->m_popupShowing && trophy->m_popupPhase == 3 && ++popupFrames == 5) {
                    run.popupIndex = trophy->m_popupIndex;
                    ShotThenTap("popup.png", -1, -1);
                    run.popupShot = true;
                }
            }
            if (top == GSK_PLAYER_DEAD && ++deadFrames == 45) {
                // Killed before the drone went down: start again from the checkpoint (the
                // drone keeps the damage it took).
                ShotThenTap("dead.png", 512 - 204 + 120, 300 - 57 + 28);
                ++run.deaths;
                deadFrames = 0;
                phase = 0;
                inGameFrames = 1;
                fight = e2e::SRoomFight();
            }
            if (top == GSK_END_LEVEL && trophy != nullptr && ++endFrames == 10) {
                run.earnedAtEnd = trophy->m_earnedThisLevel;
                run.scriptRowDone = trophy->m_achievements[ShownScriptRow].done != 0;
                run.endRowDone = trophy->m_achievements[ShownEndRow].done != 0;
                ShotThenTap("endlevel.png", 120, 600 - 30);  // then the MENU button
                run.endShot = true;
            }
            if (frame > 2500)
                platform::ScriptExit();
        };
        run.status = PlayGame(options, run.out);
        // OV_ACHIEVEMENT_PICTURES=<folder>: the run's pictures are kept there.
        KeepRunPictures("OV_ACHIEVEMENT_PICTURES");
        return run;
    }
};

TEST_F(AchievementShownTest, TheDroneDownShowsTheAchievementsPopUpThenTheEndOfLevelListAndSavesBoth)
{
    const SShownRun run = Play();
    EXPECT_EQ(0, run.status) << run.out;
    std::string road;
    for (int top : run.road)
        road += std::to_string(top) + " ";
    ASSERT_NE(run.road.end(), std::find(run.road.begin(), run.road.end(), GSK_END_LEVEL))
        << "road " << road << "after " << run.frames << " frames:\n" << run.out;
    EXPECT_EQ(GSK_MENU, run.road.back());

    // The level offers what its properties name, and nothing else of the level rows.
    EXPECT_TRUE(run.scriptRowOffered);
    EXPECT_TRUE(run.endRowOffered);
    EXPECT_FALSE(run.otherRowOffered);
    EXPECT_FALSE(run.scriptRowDoneBeforeFight) << "won before the drone was down";
    ASSERT_GE(run.wonFrame, 0) << "the achievement was never won";

    // The pop-up over the level: the panel's glowing band across the middle, the achievement's
    // icon (a blue badge) at its left, and the heading's letters beside the icon.
    ASSERT_TRUE(run.popupShot);
    EXPECT_EQ(ShownScriptRow, run.popupIndex);
    e2e::SPicture popup;
    ASSERT_TRUE(popup.Read(m_root + "/popup.png"));
    e2e::SPicture before;
    ASSERT_TRUE(before.Read(m_root + "/before_popup.png"));
    const auto band = popup.At(512, ShownPopupTop + 22);
    EXPECT_TRUE(band[0] > 200 && band[1] > 90 && band[1] < 220 && band[2] < 110)
        << "band " << band[0] << "," << band[1] << "," << band[2];
    const auto bandBefore = before.At(512, ShownPopupTop + 22);
    EXPECT_FALSE(bandBefore[0] > 200 && bandBefore[1] > 90 && bandBefore[1] < 220 && bandBefore[2] < 110)
        << "the pop-up showed before the achievement was won";
    const int iconX = ShownPopupLeft + 6;
    const int iconY = ShownPopupTop + 46;
    int badge = 0;
    for (int y = iconY; y < iconY + ShownIconSize; ++y)
        for (int x = iconX; x < iconX + ShownIconSize; ++x)
            badge += ShownBadgeBlue(popup.At(x, y));
    EXPECT_GE(badge, 1500) << "no icon in the pop-up";
    int letters = 0;
    for (int y = iconY; y < iconY + 30; ++y)
        for (int x = iconX + ShownIconSize + 6; x < ShownPopupLeft + 430; ++x) {
            const auto c = popup.At(x, y);
            letters += c[0] > 200 && c[1] > 200 && c[2] > 200;
        }
    EXPECT_GE(letters, 60) << "no heading in the pop-up";

    // The end-of-level screen: both achievements earned in this level, in the order won, each
    // row with its icon (two badges one above the other in the list's column).
    ASSERT_TRUE(run.endShot);
    EXPECT_EQ((std::vector<std::int32_t>{ShownScriptRow, ShownEndRow}), run.earnedAtEnd);
    EXPECT_TRUE(run.scriptRowDone);
    EXPECT_TRUE(run.endRowDone);
    e2e::SPicture end;
    ASSERT_TRUE(end.Read(m_root + "/endlevel.png"));
    const int listX = (1024 - 720) / 2 + 70;
    std::vector<int> runs;
    for (int height : ShownBadgeRuns(end, listX, listX + ShownIconSize, 30))
        if (height >= 40)
            runs.push_back(height);
    EXPECT_EQ(2u, runs.size()) << "icons in the end-of-level list";

    // The save: 388 bytes of version 9, both rows enabled, done and shown.
    const std::vector<unsigned char> save = ReadFile(m_root + "/data/" + CGameTrophy::FILE_NAME);
    const std::size_t fileSize = CGameTrophy::FILE_SIZE;
    const int version = CGameTrophy::VERSION;
    ASSERT_EQ(fileSize, save.size());
    EXPECT_EQ(version, save[0] | save[1] << 8 | save[2] << 16 | save[3] << 24);
    for (int row : {ShownScriptRow, ShownEndRow}) {
        const unsigned char* r = &save[4 + 8 * std::size_t(row)];
        EXPECT_EQ(1, r[0]) << "row " << row << " enabled";
        EXPECT_EQ(1, r[1]) << "row " << row << " done";
        EXPECT_EQ(1, r[2]) << "row " << row << " shown";
    }
    const unsigned char* other = &save[4 + 8 * 3];
    EXPECT_EQ(0, other[1]) << "a row the level does not offer was earned";
}

// The properties line's achievements= become the properties record's achievements, in order;
// a name that is not a plain string name is refused with its line.
TEST(AchievementSourceTest, ThePropertiesLineNamesTheAchievementsTheLevelOffers)
{
    levelfile::SLevelSource source;
    levelfile::SSourceError error;
    ASSERT_TRUE(levelfile::ReadLevelSource("level a\nproperties id=3 achievements=STR_ACHIEV_AWAKENED,STR_ACHIEV_SURE_HAND\n",
                                           source, error))
        << error.Describe();
    CComponentLevelProperties p;
    p.m_levelObjectId = 3;
    p.m_fadeNear = 100.0f;  // the source's default fade band
    p.m_fadeFar = 1000.0f;
    for (const char* name : {"STR_ACHIEV_AWAKENED", "STR_ACHIEV_SURE_HAND"}) {
        CContainerAchievement a;
        a.m_name = name;
        p.m_achievements.push_back(a);
    }
    levelfile::SLevel expected;
    expected.Add(levelfile::Properties(p));
    EXPECT_EQ(levelfile::WriteLevel(expected), levelfile::WriteLevel(source.level));

    for (const char* bad : {"achievements=STR_A,../STR_B", "achievements=STR_A,STR/B", "achievements=.STR_A"}) {
        SCOPED_TRACE(bad);
        levelfile::SLevelSource refused;
        EXPECT_FALSE(levelfile::ReadLevelSource(std::string("level a\nproperties id=3 ") + bad + "\n", refused, error));
        EXPECT_EQ(2, error.line);
        EXPECT_NE(std::string::npos, error.message.find("achievements")) << error.message;
    }
}

} // namespace
