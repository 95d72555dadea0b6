// The run command's headless tour (scripts/tour.txt): its touches, fixed frame by frame, play the
// whole mission on the script's stepped clock: the splash, the options screen and back, PLAY,
// the loading, the walk down the rooms, the control room's fight, the pick-ups, the garage's
// cinematic, the drive through the gate, the end-of-level screen and the main menu again.
//
// The tour is written by a play that decides as it goes (OV_WRITE_TOUR=<file> runs it): the
// touches a player would make, chosen from where the player, the enemies and the car stand,
// each at the frame it came to; on the stepped clock a run of those touches from the file is the
// same run. When the game changes so that the tour no longer reaches the end, this test says so
// and the tour is written again.
#include "game/app/GameUtils.h"
#include "game/level/CLevel.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZonesManager.h"
#include "game/menus/MenuManager.h"
#include "game/objects/CGameObject.h"
#include "tests/e2e/MissionRoad.h"
#include "platform/Rand.h"
#include "tests/e2e/MissionSupport.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

// The tour's pictures, each the frame it is taken at, with what it shows.
struct STourNote
{
    int frame;
    std::string text;
};

class TourTest : public e2e::CRunFolderTest
{
protected:
    // The options a headless run of the program has (game/app/main.cpp): the runner's clock,
    // no sleeping while it is stepped.
    SOVGameOptions TourOptions()
    {
        // The randomness a fresh program starts from (the drone's wander and bursts draw on it).
        g_nRandomSeed = 0;
        platform::SRand(1);
        vantry::os::Timer::setMicroSecondClock(&platform::ScriptClockMicros);
        SOVGameOptions o;
        o.Surface.AllowWindow = false;
        o.ClockMs = [] { return std::int64_t(platform::ScriptClockMicros() / 1000); };
        o.SleepMs = [](int) {};
        return o;
    }

    static std::string TourPath()
    {
        const char* source = std::getenv("OV_SOURCE_DIR");
        return std::string(source ? source : "..") + "/scripts/tour.txt";
    }
};

int TourTopKind()
{
    return e2e::MissionTopKind();
}

// The walk stick leans towards (x, y) for a player facing `yaw` degrees: up walks ahead,
// right strafes right.
void TourLean(const CGameObject& player, float x, float y, int& fingerX, int& fingerY)
{
    const vantry::core::vector3df& p = player.GetPosition();
    const float dx = x - p.X;
    const float dy = y - p.Y;
    const float length = std::max(std::sqrt(dx * dx + dy * dy), 0.001f);
    const float yaw = player.GetRotation().Z * 3.14159265f / 180.0f;
    const float right = (dx * std::cos(yaw) + dy * std::sin(yaw)) / length;
    const float ahead = (-dx * std::sin(yaw) + dy * std::cos(yaw)) / length;
    fingerX = e2e::RoadStickX + int(std::lround(50.0f * right));
    fingerY = e2e::RoadStickY - int(std::lround(50.0f * ahead));
    e2e::Finger(platform::SScriptStep::Move, fingerX, fingerY);
}

// The play that writes the tour: what a player does, frame by frame, from the boot to the main
// menu after the mission. Its notes say what each picture shows.
class CTourPlay
{
public:
    explicit CTourPlay(std::vector<STourNote>& notes) : m_notes(notes) {}

    void Frame(int frame)
    {
        const int top = TourTopKind();
        if (m_tops.empty() || m_tops.back() != top) {
            m_tops.push_back(top);
            m_topFrames = 0;
        }
        ++m_topFrames;
        CMenuManager* menus = CMenuManager::Singleton;
        if (top == GSK_SPLASH && m_topFrames == 3)
            Shot("splash.png", "the splash screen", 512, 300, "a touch dismisses it");
        if (top == GSK_MENU && !m_played) {
            ++m_menuFrames;
            if (m_menuFrames == 10)
                Shot("menu.png", "the main menu", sampledata::OptionsButton.x, sampledata::OptionsButton.y,
                     "OPTIONS: its Lua handler opens the options screen");
            if (m_menuFrames == 45)
                Shot("options.png", "the options screen", sampledata::BackButton.x, sampledata::BackButton.y, "BACK");
            if (m_menuFrames == 80 && menus != nullptr && menus->GetTopScreenId() == sampledata::MainScreenId) {
                m_played = true;
                Tap(sampledata::PlayButton.x, sampledata::PlayButton.y, "PLAY: the mission \"Outpost\" loads");
            }
        }
        if (top == GSK_LOADING) {
            if (m_topFrames == 5)
                Shot("loading.png", "the mission's loading picture, its bar on its way", -1, -1, "");
            if (m_topFrames % 8 == 0)
                Tap(512, 300, m_topFrames == 8 ? "a touch every 8 frames: once the level is loaded, one starts it" : "");
        }
        if (top == GSK_PLAYER_DEAD && m_topFrames == 45)
            Tap(512 - 204 + 120, 300 - 57 + 28, "killed: RESTART from the checkpoint");
        if (top == GSK_END_LEVEL && m_topFrames == 10)
            Shot("endlevel.png", "the end-of-level screen", 120, 600 - 30, "its MENU button");
        if (top == GSK_MENU && m_played && m_ended && !m_exiting && m_topFrames == 10) {
            m_exiting = true;
            Shot("menu-again.png", "back at the main menu", -1, -1, "");
            Step(platform::SScriptStep::Exit, 0, 0, 2, "the end of the tour");
        }
        if (top == GSK_END_LEVEL)
            m_ended = true;
        CLevel* level = CLevel::GetLevel();
        if (top == GSK_INGAME && level != nullptr && level->GetPlayer() != nullptr)
            InGame(*level, *level->GetPlayer(), frame);
    }

    bool Exiting() const { return m_exiting; }
    const std::vector<int>& Tops() const { return m_tops; }

private:
    enum EPhase { TURN, TO_TRIGGER, WAIT_DOOR, INTO_ROOM, FIGHT, PICK_UPS, ROAD };

    void InGame(CLevel& level, CGameObject& player, int frame)
    {
        ++m_inGame;
        if (m_wasDead) {
            // Back at the checkpoint: the walk starts again, the view where the checkpoint
            // turns it.
            m_wasDead = false;
            m_phase = TO_TRIGGER;
            m_phaseFrames = 0;
            m_down = false;
            m_fight = e2e::SRoomFight();
        }
        if (m_tops.size() >= 2 && m_tops[m_tops.size() - 2] == e2e::MissionRespawnKind && m_topFrames == 1)
            m_wasDead = true;
        ++m_phaseFrames;
        const vantry::core::vector3df& p = player.GetPosition();
        CZonePortal* door = level.GetZonesManager()->FindPortal(3);
        switch (m_phase) {
        case TURN:
            // A drag on the screen to the right turns the view a quarter: down the row of rooms.
            if (m_phaseFrames == 20)
                Step(platform::SScriptStep::Touch, 400, 300, 1, "a drag to the right turns the view ...");
            if (m_phaseFrames > 20 && m_phaseFrames <= 30)
                Step(platform::SScriptStep::Move, 400 + 18 * (m_phaseFrames - 20), 300, 1, "");
            if (m_phaseFrames == 32)
                Step(platform::SScriptStep::Release, 580, 300, 1, "... a quarter turn: down the row of rooms");
            if (m_phaseFrames == 50) {
                Shot("ingame.png", "the landing bay, the rooms beyond its doorway, the HUD", -1, -1, "");
                m_phase = TO_TRIGGER;
                m_phaseFrames = 0;
            }
            return;
        case TO_TRIGGER:
            // The walk stick leans towards the armoury's trigger before the control room's door.
            Walk(player, 57.0f, 0.0f, "the walk stick: down the rooms to the trigger before the control room's door");
            if (!m_roomsShot && p.X >= 26.0f) {
                m_roomsShot = true;
                Shot("rooms.png", "in the corridor: the armoury through its doorway, the shut door beyond", -1, -1, "");
            }
            if (p.X >= 56.0f) {
                Lift("in the trigger: the door opens a second later");
                m_phase = WAIT_DOOR;
                m_phaseFrames = 0;
            }
            return;
        case WAIT_DOOR:
            if (door != nullptr && door->m_enabled && m_doorMs < 0)
                m_doorMs = int(level.m_elapsedTime);
            if (m_doorMs >= 0 && level.m_elapsedTime >= m_doorMs + 300) {
                m_phase = INTO_ROOM;
                m_phaseFrames = 0;
            }
            return;
        case INTO_ROOM:
            Walk(player, 65.0f, 0.0f, "through the open door into the control room");
            if (!m_fightShot && p.X >= 62.0f) {
                m_fightShot = true;
                Shot("fight.png", "the control room from its door: the drone, the soldiers, the pick-ups", -1, -1, "");
            }
            if (p.X >= 64.0f) {
                Lift("in the control room: the drone and the soldiers fire");
                m_phase = FIGHT;
                m_phaseFrames = 0;
                m_fightStart = frame;
            }
            return;
        case FIGHT:
            if (m_phaseFrames == 1)
                Note("the fight: a finger on FIRE, dragged to aim at each enemy in turn, lifted and put down to shoot");
            if (e2e::RoomFightStep(level, player, frame - m_fightStart, m_fight)) {
                m_phase = PICK_UPS;
                m_phaseFrames = 0;
            }
            return;
        case PICK_UPS: {
            // A moment for the shots still flying, then over the rounds and the health pack.
            if (m_phaseFrames < 12)
                return;
            CGameObject* next = nullptr;
            for (int id : {502, 503}) {
                CGameObject* pickUp = level.FindObjectInRooms(id);
                if (pickUp != nullptr && pickUp->IsEnabled()) {
                    next = pickUp;
                    break;
                }
            }
            if (next != nullptr && m_phaseFrames < 400) {
                Walk(player, next->GetPosition().X, next->GetPosition().Y, "the room clear: over the rounds and the health pack");
                return;
            }
            Lift("");
            m_phase = ROAD;
            m_phaseFrames = 0;
            Note("into the garage, to the car's side, where USE seats the player: its cinematic, then the drive through the gate");
            m_road.Start();
            return;
        }
        case ROAD:
            m_road.Step(level, player, frame, m_roadRun);
            if (!m_garageShot && m_roadRun.cinematicCamera.size() == 30) {
                m_garageShot = true;
                Shot("garage.png", "the garage's cinematic", -1, -1, "");
            }
            if (!m_driveShot && m_roadRun.carAfterShortDrive.Y != 0.0f) {
                m_driveShot = true;
                Shot("drive.png", "driving out, seen from the car's camera", -1, -1, "");
            }
            return;
        }
    }

    // A finger on the walk stick leaning towards (x, y).
    void Walk(CGameObject& player, float x, float y, const char* note)
    {
        if (!m_down) {
            m_down = true;
            m_x = e2e::RoadStickX;
            m_y = e2e::RoadStickY;
            Step(platform::SScriptStep::Touch, m_x, m_y, 1, note);
            return;
        }
        TourLean(player, x, y, m_x, m_y);
    }
    void Lift(const char* note)
    {
        if (m_down)
            Step(platform::SScriptStep::Release, m_x, m_y, 1, note);
        m_down = false;
    }

    void Note(const std::string& text)
    {
        if (!text.empty())
            m_notes.push_back({platform::ScriptFrame() + 2, text});
    }
    void Step(platform::SScriptStep::EKind kind, int x, int y, int ahead, const std::string& note)
    {
        platform::SScriptStep step;
        step.Kind = kind;
        step.Frame = platform::ScriptFrame() + ahead;
        step.X = x;
        step.Y = y;
        platform::AddScriptStep(step);
        Note(note);
    }
    void Tap(int x, int y, const std::string& note) { Step(platform::SScriptStep::Tap, x, y, 2, note); }
    // A picture of the next frame, and a tap after it (x < 0: none).
    void Shot(const std::string& name, const std::string& what, int x, int y, const std::string& then)
    {
        platform::SScriptStep shot;
        shot.Kind = platform::SScriptStep::Shot;
        shot.Frame = platform::ScriptFrame() + 1;
        shot.File = "shots/" + name;
        platform::AddScriptStep(shot);
        m_notes.push_back({shot.Frame, what});
        if (x >= 0)
            Tap(x, y, then);
    }

    std::vector<STourNote>& m_notes;
    std::vector<int> m_tops;
    int m_topFrames = 0;
    int m_menuFrames = 0;
    bool m_played = false;
    bool m_ended = false;
    bool m_exiting = false;
    int m_inGame = 0;
    bool m_wasDead = false;
    EPhase m_phase = TURN;
    int m_phaseFrames = 0;
    bool m_down = false;
    int m_x = 0, m_y = 0;
    int m_doorMs = -1;
    int m_fightStart = 0;
    bool m_roomsShot = false, m_fightShot = false, m_garageShot = false, m_driveShot = false;
    e2e::SRoomFight m_fight;
    e2e::CRoadByTouch m_road;
    e2e::SRoadRun m_roadRun;
};

// The steps as the tour's text: a header, then each step with the notes of its frame.
std::string TourText(const std::vector<platform::SScriptStep>& steps, std::vector<STourNote> notes)
{
    std::stable_sort(notes.begin(), notes.end(), [](const STourNote& a, const STourNote& b) { return a.frame < b.frame; });
    std::string text =
        "# The headless tour of scripts/run.sh (read through OV_SCRIPT): frame numbers count the frames\n"
        "# the program presents; screenshots go to shots/ in the folder it runs in (the run command\n"
        "# copies them into the run folder's). The clock is stepped (33 ms a frame), so every run plays\n"
        "# the same and writes the same pictures. The touches were chosen by a play that watched the\n"
        "# game (tests/e2e/TourTest.cpp; OV_WRITE_TOUR=<file> writes them again when the game changes).\n";
    std::size_t note = 0;
    for (const platform::SScriptStep& step : steps) {
        for (; note < notes.size() && notes[note].frame <= step.Frame; ++note)
            text += "# " + notes[note].text + "\n";
        text += platform::FormatScript({step});
    }
    return text;
}

TEST_F(TourTest, WritesTheTourFromAPlayThatWatchesTheGame)
{
    const char* out = std::getenv("OV_WRITE_TOUR");
    if (out == nullptr || *out == '\0')
        GTEST_SKIP() << "OV_WRITE_TOUR=<file> writes the tour";
    ASSERT_EQ(0, mkdir((m_root + "/shots").c_str(), 0700));
    platform::SScriptStep clock;
    clock.Kind = platform::SScriptStep::FrameTime;
    clock.Frame = 1;
    clock.Code = 33;
    platform::SetScript({clock});
    std::vector<STourNote> notes;
    CTourPlay play(notes);
    SOVGameOptions options = TourOptions();
    options.MaxFrames = 4000;
    options.AfterFrame = [&](int frame) { play.Frame(frame); };
    std::string log;
    const int status = PlayGame(options, log);
    EXPECT_EQ(0, status) << log;
    ASSERT_TRUE(play.Exiting()) << "the play never came back to the main menu\n" << log;
    std::ofstream file(out, std::ios::binary);
    file << TourText(platform::ScriptStepsGiven(), notes);
    ASSERT_TRUE(file.good()) << out;
}

TEST_F(TourTest, TheToursTouchesPlayTheMissionToItsEndAndBackToTheMenu)
{
    std::ifstream in(TourPath(), std::ios::binary);
    ASSERT_TRUE(in.good()) << TourPath();
    std::stringstream text;
    text << in.rdbuf();
    std::vector<platform::SScriptStep> steps;
    std::string error;
    ASSERT_TRUE(platform::ParseScript(text.str(), steps, error)) << error;
    ASSERT_FALSE(steps.empty());
    ASSERT_EQ(0, mkdir((m_root + "/shots").c_str(), 0700));
    platform::SetScript(steps);
    EXPECT_TRUE(platform::ScriptClockStepped()) << "the tour runs on a stepped clock";
    std::vector<int> road;
    SOVGameOptions options = TourOptions();
    options.MaxFrames = steps.back().Frame + 200;
    options.AfterFrame = [&](int) {
        const int top = TourTopKind();
        if (road.empty() || road.back() != top)
            road.push_back(top);
    };
    std::string log;
    EXPECT_EQ(0, PlayGame(options, log)) << log;
    EXPECT_EQ(0u, platform::ScriptStepsLeft()) << "the tour did not run to its exit";
    EXPECT_TRUE(platform::ScriptErrors().empty());
    // The road of a whole mission: the menus, the level, its end and the menu again (a death and
    // the checkpoint's restart on the way would not change the end).
    ASSERT_GE(road.size(), 4u) << log;
    const std::vector<int> start = {GSK_LOGO, GSK_INTRO, GSK_LOAD_MENU, GSK_SPLASH, GSK_MENU, GSK_LOADING, GSK_INGAME};
    EXPECT_EQ(start, std::vector<int>(road.begin(), road.begin() + std::min(road.size(), start.size())));
    const std::vector<int> end = {GSK_INGAME, GSK_END_LEVEL, GSK_LOAD_MENU, GSK_MENU};
    EXPECT_EQ(end, std::vector<int>(road.end() - std::min(road.size(), end.size()), road.end()))
        << "the tour no longer plays the mission to its end; OV_WRITE_TOUR=<file> writes it again";
    // Each picture written.
    for (const platform::SScriptStep& step : steps)
        if (step.Kind == platform::SScriptStep::Shot) {
            e2e::SPicture picture;
            EXPECT_TRUE(picture.Read(m_root + "/" + step.File)) << step.File;
        }
    // The gun the player holds reaches into the view's lower right on every picture of play,
    // after the turn and the walk as at the start.
    for (const char* file : {"shots/ingame.png", "shots/rooms.png", "shots/fight.png"}) {
        e2e::SPicture picture;
        ASSERT_TRUE(picture.Read(m_root + "/" + file)) << file;
        int dark = 0;
        for (int y = picture.Height / 2; y < picture.Height; ++y)
            for (int x = picture.Width / 2; x < picture.Width; ++x) {
                const std::array<int, 3> p = picture.At(x, y);
                dark += p[0] < 70 && p[1] < 70 && p[2] < 80 && std::abs(p[0] - p[1]) < 8 ? 1 : 0;
            }
        EXPECT_GT(dark, 3000) << "no gun in view on " << file;
    }
}

} // namespace
