// RESTART LEVEL from the in-game menu, headless on the real program: the player, turned down the
// rooms by a look drag and walked by the walk stick, takes the rifle that lies on the way to the
// corridor, walks into the corridor's checkpoint, opens the menu with the menu key, picks OPTIONS, RESTART
// LEVEL and YES by touches, and the level loads again as it was at its start: the rifle lies on
// the floor again (its pick-up shown and enabled) and the player no longer has it, though the
// corridor's checkpoint was saved with the rifle taken.
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/states/StateKinds.h"
#include "game/weapons/CWeaponManager.h"
#include "tests/e2e/MissionRoad.h"
#include "tests/e2e/MissionSupport.h"
#include "tools/sampledata/lib/MissionObjects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The rifle's pick-up in the mission (placed by the level file at x 10 of the landing bay).
constexpr int RestartRiflePickUpId = 501;

// The road by touch: the corridor's checkpoint trigger (x 24 to 28 at the corridor's middle),
// reached along the rooms' middle line from the start, which runs over the rifle; a point far
// down that line for the view; the look area where the drag turns the player.
const vantry::core::vector3df RestartCheckpointAt(26.0f, 0.0f, 1.0f);
const vantry::core::vector3df RestartDownTheRooms(60.0f, 0.0f, 1.0f);
constexpr int RestartLookX = 560;
constexpr int RestartLookY = 260;

// The walk stick, held down, leaned towards `to`: up walks ahead, right strafes right, as the
// player faces.
// The finger's place comes back.
e2e::SRoomFight RestartLean(const CGameObject& player, const vantry::core::vector3df& to)
{
    const vantry::core::vector3df& p = player.GetPosition();
    const float dx = to.X - p.X, dy = to.Y - p.Y;
    const float length = std::max(std::sqrt(dx * dx + dy * dy), 0.001f);
    const float yaw = player.GetRotation().Z * 3.14159265f / 180.0f;
    const float right = (dx * std::cos(yaw) + dy * std::sin(yaw)) / length;
    const float ahead = (-dx * std::sin(yaw) + dy * std::cos(yaw)) / length;
    e2e::SRoomFight finger;
    finger.down = true;
    finger.x = e2e::RoadStickX + int(std::lround(50.0f * right));
    finger.y = e2e::RoadStickY - int(std::lround(50.0f * ahead));
    e2e::Finger(platform::SScriptStep::Move, finger.x, finger.y);
    return finger;
}

struct SRifleState
{
    bool pickUpThere = false;  // found, enabled and shown
    bool playerHasRifle = false;
};

SRifleState RifleState(CLevel& level)
{
    SRifleState s;
    CGameObject* pickUp = level.FindObject(RestartRiflePickUpId);
    s.pickUpThere = pickUp != nullptr && pickUp->IsEnabled() && pickUp->IsVisible();
    CWeaponManager* weapons = CWeaponManager::GetInstance();
    const int rifle = weapons ? weapons->GetWeaponIndexById(sampledata::MissionRifle) : -1;
    s.playerHasRifle = rifle >= 0 && weapons->IsAvailable(rifle);
    return s;
}

// The top state's kind, the in-game menu and the confirm box among those of a mission run.
int RestartTopKind()
{
    const vqGameState* top = Application::HasInstance() ? Application::GetInstance()->CurrentState() : nullptr;
    if (top != nullptr && top->isKindOf(GSK_INGAME_MENU))
        return GSK_INGAME_MENU;
    if (top != nullptr && top->isKindOf(GSK_CONFIRM))
        return GSK_CONFIRM;
    return e2e::MissionTopKind();
}

// The road through the menu's pages: the picture taken, then the touch.
struct SMenuStep
{
    const char* picture;
    int x, y;
};
const SMenuStep RestartMenuRoad[] = {
    {"objectives.png", 753, 116}, // the OPTIONS tab
    {"options.png", 512, 335},    // AUDIO
    {"audio.png", 230, 409},      // the way back
    {"options2.png", 512, 389},   // CONTROLS
    {"controls.png", 230, 409},   // the way back
    {"options3.png", 512, 443},   // ADVANCED
    {"advanced.png", 230, 409},   // the way back
    {"options4.png", 512, 227},   // RESTART LEVEL
};

// Light pixels (every channel above 200) of a row of a picture between two x: what a label's
// letters put across its line.
int RestartLightPixels(const e2e::SPicture& p, int x0, int x1, int y)
{
    int n = 0;
    for (int x = x0; x < x1; ++x) {
        const std::array<int, 3> c = p.At(x, y);
        n += c[0] > 200 && c[1] > 200 && c[2] > 200;
    }
    return n;
}

class MissionRestartTest : public e2e::CRunFolderTest
{
protected:
    void Play()
    {
        int inGame = 0;
        // The levels played: the first, then the one the restart loads (counted when the game
        // state comes back after a loading screen; the new level may reuse the old's memory).
        int levels = 0;
        bool loadingSeen = true;
        int menuFrames = 0;
        int confirmFrames = 0;
        e2e::SMenuToLevel road;
        e2e::SRoomFight look;   // the look drag's finger
        e2e::SRoomFight stick;  // the walk stick's
        bool turning = false, turned = false;
        int walk = 0;           // 1 walking to the corridor's trigger, 2 there
        int walkEnd = 0, restartShot = 0;
        SOVGameOptions options = Headless();
        options.AfterFrame = [&](int frame) {
            e2e::RealMicros() += 33000;
            const int top = RestartTopKind();
            m_road.push_back(top);
            road.Step(top, &ShotThenTap);
            if (top == GSK_LOADING)
                loadingSeen = true;
            if (top == GSK_LOADING && levels == 1 && road.loading % 8 == 0)
                ShotThenTap("reloading.png", 512, 300);
            CLevel* level = CLevel::GetLevel();
            if (top == GSK_INGAME && level != nullptr && level->GetPlayer() != nullptr) {
                if (loadingSeen) {
                    loadingSeen = false;
                    ++levels;
                    inGame = 0;
                }
                ++inGame;
                CGameObject& player = *level->GetPlayer();
                // The view down the row of rooms, the rifle ahead (+x): a look drag, in each
                // level, from its sixth frame on.
                if (inGame == 6)
                    turned = turning = false;
                // (`turned` the frame after the drag's finger lifted, so that the next finger
                // comes down alone.)
                if (inGame >= 6 && !turned) {
                    turned = turning;
                    turning = turning || e2e::TurnTowardsStep(player, RestartDownTheRooms, look, RestartLookX,
                                                              RestartLookY, 2.0f);
                }
                if (levels == 1) {
                    if (turned && walk == 0 && inGame >= 10) {
                        m_atStart = RifleState(*level);
                        ShotThenTap("start.png", -1, -1);
                        // The walk stick, leaned towards the corridor's trigger: the way there
                        // runs over the rifle, whose pick-up takes it.
                        walk = 1;
                        stick.x = e2e::RoadStickX;
                        stick.y = e2e::RoadStickY;
                        e2e::Finger(platform::SScriptStep::Touch, stick.x, stick.y);
                    } else if (walk == 1 && player.GetPosition().X < RestartCheckpointAt.X) {
                        stick = RestartLean(player, RestartCheckpointAt);
                    } else if (walk == 1) {
                        // In the trigger, which saves the checkpoint: the finger lifts.
                        e2e::Finger(platform::SScriptStep::Release, stick.x, stick.y);
                        walk = 2;
                        walkEnd = inGame;
                    } else if (walk == 2 && inGame == walkEnd + 20) {
                        m_taken = RifleState(*level);
                        platform::SScriptStep key;
                        key.Kind = platform::SScriptStep::Key;
                        key.Frame = platform::ScriptFrame() + 1;
                        key.Code = 139;
                        platform::AddScriptStep(key);
                    }
                } else if (turned && restartShot == 0 && inGame >= 10) {
                    restartShot = inGame;
                    m_afterRestart = RifleState(*level);
                    ShotThenTap("restarted.png", -1, -1);
                } else if (restartShot > 0 && inGame == restartShot + 4) {
                    platform::ScriptExit();
                }
            }
            // The menu: OPTIONS, each of its pages and back, then RESTART LEVEL; the confirm
            // box: YES. A picture of each page before the touch that leaves it.
            // First the objectives page as it opens, then scrolled to its end (the pad's down
            // key, three times).
            if (top == GSK_INGAME_MENU && menuFrames == 2)
                ShotThenTap("objectives-opened.png", -1, -1);
            if (top == GSK_INGAME_MENU && menuFrames == 3)
                for (int i = 0; i < 3; ++i) {
                    platform::SScriptStep key;
                    key.Kind = platform::SScriptStep::Key;
                    key.Frame = platform::ScriptFrame() + 1 + i;
                    key.Code = 3;
                    platform::AddScriptStep(key);
                }
            if (top == GSK_INGAME_MENU && ++menuFrames % 8 == 0 && menuFrames / 8 <= int(std::size(RestartMenuRoad))) {
                const SMenuStep& step = RestartMenuRoad[menuFrames / 8 - 1];
                ShotThenTap(step.picture, step.x, step.y);
            }
            if (top == GSK_CONFIRM && ++confirmFrames == 8)
                ShotThenTap("confirm.png", 512, 365);
            if (frame > 1500)
                platform::ScriptExit();
        };
        m_status = PlayGame(options, m_out);
        KeepRunPictures("OV_MISSION_PICTURES");
    }

    int m_status = -1;
    std::string m_out;
    std::vector<int> m_road;
    SRifleState m_atStart, m_taken, m_afterRestart;
};

TEST_F(MissionRestartTest, RestartLevelPutsThePickedUpRifleBackOnTheFloor)
{
    Play();
    ASSERT_EQ(0, m_status) << m_out;
    EXPECT_TRUE(m_atStart.pickUpThere);
    EXPECT_FALSE(m_atStart.playerHasRifle);
    EXPECT_FALSE(m_taken.pickUpThere) << "the rifle was not picked up";
    EXPECT_TRUE(m_taken.playerHasRifle);
    ASSERT_NE(m_road.end(), std::find(m_road.begin(), m_road.end(), int(GSK_CONFIRM))) << "no confirm box:\n" << m_out;
    EXPECT_TRUE(m_afterRestart.pickUpThere) << "the rifle is missing after the restart:\n" << m_out;
    EXPECT_FALSE(m_afterRestart.playerHasRifle);
}

} // namespace

// The in-game menu's pages carry their labels: the objectives page, as it opens and scrolled to
// its end, the objective the level's script set on entry under its header; a row across each button's caption and each
// switch's and slider's label holds the light pixels of its letters; the pages that replace the
// options page show their way back, and the confirm box asks its question.
TEST_F(MissionRestartTest, TheInGameMenusPagesShowTheirLabelsAndTheWayBack)
{
    Play();
    ASSERT_EQ(0, m_status) << m_out;
    struct SLabelRow
    {
        const char* picture;
        const char* what;
        int x0, x1, y;
    };
    const SLabelRow rows[] = {
        {"objectives-opened.png", "the objectives' header, unscrolled", 390, 620, 335},
        {"objectives-opened.png", "the objective the level set, unscrolled", 360, 710, 375},
        {"objectives.png", "the objectives' header", 390, 620, 335},
        {"objectives.png", "the objective the level set", 360, 710, 375},
        {"options.png", "LAST CHECKPOINT", 400, 624, 173},   {"options.png", "RESTART LEVEL", 400, 624, 227},
        {"options.png", "MAIN MENU", 400, 624, 281},         {"options.png", "AUDIO", 400, 624, 335},
        {"options.png", "CONTROLS", 400, 624, 389},          {"options.png", "ADVANCED", 400, 624, 443},
        {"options.png", "RESUME", 40, 276, 569},             {"audio.png", "the AUDIO tab", 670, 836, 116},
        {"audio.png", "Master volume", 290, 470, 165},       {"audio.png", "Effects volume", 290, 470, 225},
        {"audio.png", "Music volume", 290, 470, 285},        {"audio.png", "the way back", 200, 260, 409},
        {"controls.png", "Left-handed", 290, 470, 169},      {"controls.png", "Invert look", 290, 470, 223},
        {"controls.png", "Look speed", 270, 470, 263},       {"controls.png", "CONTROL SCHEME", 400, 624, 335},
        {"controls.png", "MOVE BUTTONS", 400, 624, 389},     {"controls.png", "the way back", 200, 260, 409},
        {"advanced.png", "Screen", 290, 470, 169},           {"advanced.png", "Aim assist", 400, 624, 227},
        {"advanced.png", "Auto levelling", 290, 470, 277},
        {"advanced.png", "Quick turn", 290, 470, 331},       {"advanced.png", "Compass", 290, 470, 385},
        {"advanced.png", "the way back", 200, 260, 409},     {"confirm.png", "the restart's question", 380, 650, 200},
    };
    for (const SLabelRow& row : rows) {
        e2e::SPicture picture;
        ASSERT_TRUE(picture.Read(m_root + "/" + row.picture)) << row.picture << ":\n" << m_out;
        EXPECT_GE(RestartLightPixels(picture, row.x0, row.x1, row.y), 8) << row.what << " in " << row.picture;
    }
}
