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
#include "engine/core/IDevice.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/gui/IGUIStaticText.h"
#include "game/app/AppGlobals.h"
#include "game/app/CGameSettings.h"
#include "game/app/SaveFile.h"
#include "game/app/Screen.h"
#include "game/level/CLevel.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZonesManager.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuSlider.h"
#include "game/menus/SpriteManager.h"
#include "game/objects/CGameObject.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/states/StateKinds.h"
#include "platform/PcmOutput.h"
#include "platform/Rand.h"
#include "tests/e2e/E2EFixture.h"
#include "tests/e2e/MissionRoad.h"
#include "tests/e2e/MissionSupport.h"
#include "tests/e2e/SteppedSound.h"
#include "tools/archive/ZipBuilder.h"
#include "tools/ova/lib/OvaWriter.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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
        // The platform randomness a fresh program starts from (the game's own seed, which the
        // drone's wander and bursts draw on, comes from the stepped clock at start-up).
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
    enum EPhase { LOOK, TO_TRIGGER, WAIT_DOOR, INTO_ROOM, FIGHT, PICK_UPS, ROAD };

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
        case LOOK:
            // The level starts the player facing the way on: a look down the row of rooms first.
            if (m_phaseFrames == 50) {
                Shot("ingame.png", "the landing bay as it starts, facing the rooms beyond its doorway, the HUD", -1, -1, "");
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
    EPhase m_phase = LOOK;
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
        "# game (tests/e2e/BootTest.cpp; OV_WRITE_TOUR=<file> writes them again when the game changes).\n";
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
    // on the walk as at the start.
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
    // The end-of-level screen comes up over the level while the HUD's upgrade-points notice
    // still shows at the right, beside the screen's panel: its white text is there and ends
    // inside the screen, as in play.
    e2e::SPicture ending;
    ASSERT_TRUE(ending.Read(m_root + "/shots/endlevel.png"));
    int inside = 0, atEdge = 0;
    for (int y = 140; y < 215; ++y)
        for (int x = ending.Width - 150; x < ending.Width; ++x)
            (x >= ending.Width - 6 ? atEdge : inside) += e2e::Near(ending.At(x, y), {255, 255, 255}, 30) ? 1 : 0;
    EXPECT_GT(inside, 150) << "no upgrade-points notice on the end-of-level screen";
    EXPECT_EQ(0, atEdge) << "the notice runs into the screen's edge on the end-of-level screen";
}

} // namespace

// The whole road from start-up to the main menu on the sample data set: the real program in a
// temporary run folder, the splash dismissed by a scripted tap, the OPTIONS button whose Lua
// handler goes to the options screen, pixels probed on each screen's picture, and the
// settings read back.

namespace {

using e2e::Near;
using e2e::SPicture;

class BootToMenuTest : public e2e::CRunFolderTest
{
};

// Colours of the sample set's pictures where the probes look (see tools/sampledata).
const std::array<int, 3> ButtonOrange = {236, 140, 42};
const std::array<int, 3> PanelBlue = {20, 36, 70};
const std::array<int, 3> TitleGlow = {255, 170, 60};

TEST_F(BootToMenuTest, BootsToTheMainMenuAndOpensTheOptionsScreen)
{
    // Settings saved by an earlier run: the music softer, the language English.
    {
        CGameSettings saved;
        saved.m_musicVolume = 0.25f;
        saved.m_sensitivity = 0.75f;
        const std::vector<std::uint8_t> bytes = saved.Serialize(0, false);
        ASSERT_TRUE(WriteSaveFile(m_root + "/data/settings.dat", bytes.data(), bytes.size()));
    }
    const std::vector<unsigned char> settingsBefore = ReadFile(m_root + "/data/settings.dat");

    std::vector<int> tops;
    int splashFrames = 0;
    int menuFrames = 0;
    int optionsFrames = 0;
    int frames = 0;
    float musicVolume = -1.0f;
    int language = -1;
    SOVGameOptions options = Headless();
    options.AfterFrame = [&](int frame) {
        frames = frame;
        e2e::RealMicros() += 33000;
        const int top = e2e::TopKind();
        if (tops.empty() || tops.back() != top)
            tops.push_back(top);
        CMenuManager* menus = CMenuManager::Singleton;
        if (top == GSK_SPLASH && ++splashFrames == 3)
            ShotThenTap("splash.png", 512, 300);
        if (top == GSK_MENU && menus && menus->GetTopScreenId() == sampledata::MainScreenId &&
            ++menuFrames == 20) {
            ShotThenTap("menu.png", sampledata::OptionsButton.x, sampledata::OptionsButton.y);
            musicVolume = CGameSettings::Singleton ? CGameSettings::Singleton->m_musicVolume : -1;
            language = Application::GetInstance()->m_languageIndex;
            // The menus' interface loaded, the 3D HUD not (a level loads it: see the mission's
            // achievements run, which reads it in the level and on the menus after).
            CSpriteManager* sprites = CSpriteManager::Singleton;
            ASSERT_NE(nullptr, sprites);
            EXPECT_NE(nullptr, sprites->GetSprite("interface.bsprite"));
            EXPECT_EQ(nullptr, sprites->GetSprite("hud3d.bsprite"));
        }
        if (top == GSK_MENU && menus && menus->GetTopScreenId() == sampledata::OptionsScreenId &&
            ++optionsFrames == 20) {
            ShotThenTap("options.png", -1, -1);
            platform::SScriptStep exit;
            exit.Kind = platform::SScriptStep::Exit;
            exit.Frame = platform::ScriptFrame() + 2;
            platform::AddScriptStep(exit);
        }
        if (frame > 1000)
            platform::ScriptExit();
    };
    std::string out;
    const int status = PlayGame(options, out);
    EXPECT_EQ(0, status) << out;
    EXPECT_LT(frames, 1000) << "the tour did not finish:\n" << out;
    EXPECT_EQ((std::vector<int>{GSK_LOGO, GSK_INTRO, GSK_LOAD_MENU, GSK_SPLASH, GSK_MENU}), tops);
    EXPECT_GE(optionsFrames, 20) << "the OPTIONS handler did not open the screen";
    EXPECT_TRUE(platform::ScriptErrors().empty());
    EXPECT_EQ(std::string::npos, out.find("File not found")) << out;
    EXPECT_EQ(std::string::npos, out.find("Can not load")) << out;
    EXPECT_EQ(std::string::npos, out.find("cannot be loaded")) << out;

    // The splash: the title in its glow colour over the night sky, the prompt line in white.
    SPicture splash;
    ASSERT_TRUE(splash.Read(m_root + "/splash.png"));
    ASSERT_EQ(1024, splash.Width);
    ASSERT_EQ(600, splash.Height);
    int glow = 0;
    int white = 0;
    for (int x = 200; x < 824; ++x) {
        glow += Near(splash.At(x, 150), TitleGlow, 40);
        white += Near(splash.At(x, 300), {255, 255, 255}, 40);
    }
    EXPECT_GT(glow, 40) << "no title on the splash";
    EXPECT_GT(white, 20) << "no prompt on the splash";
    const auto sky = splash.At(20, 580);
    EXPECT_GT(sky[2], sky[1]) << "the sky is blue-violet at the bottom";

    // The main menu: PLAY and OPTIONS buttons, orange, with white text; the title at the top.
    SPicture menu;
    ASSERT_TRUE(menu.Read(m_root + "/menu.png"));
    EXPECT_TRUE(Near(menu.At(380, sampledata::PlayButton.y), ButtonOrange, 40));
    EXPECT_TRUE(Near(menu.At(380, sampledata::OptionsButton.y), ButtonOrange, 40));
    EXPECT_FALSE(Near(menu.At(380, 150), ButtonOrange, 40));
    int text = 0;
    for (int x = 450; x < 574; ++x)
        text += Near(menu.At(x, sampledata::PlayButton.y), {255, 255, 255}, 30);
    EXPECT_GT(text, 5) << "no button text";

    // The options screen: its panel and the BACK button; the OPTIONS button is gone.
    SPicture screen;
    ASSERT_TRUE(screen.Read(m_root + "/options.png"));
    EXPECT_TRUE(Near(screen.At(250, 400), PanelBlue, 30));
    EXPECT_TRUE(Near(screen.At(380, sampledata::BackButton.y), ButtonOrange, 40));
    EXPECT_FALSE(Near(screen.At(380, sampledata::OptionsButton.y), ButtonOrange, 40));

    // The settings were loaded and read back the same after the run.
    EXPECT_FLOAT_EQ(0.25f, musicVolume);
    EXPECT_EQ(0, language);
    EXPECT_EQ(settingsBefore, ReadFile(m_root + "/data/settings.dat"));
    EXPECT_FALSE(Application::HasInstance()) << "the exit tears the game down";
}

} // namespace

// How the program starts and runs where a new user first meets it: the mode it draws in and why,
// a stop with a message when a headless run has nothing to follow, a script that minimises and
// restores on different frames, stale temporary files of an interrupted save, and the frame
// road's end (the GUI environment drawn over the game).

namespace {

// Sets an environment variable for the test's scope and puts the old value back.
class CScopedEnv
{
public:
    CScopedEnv(const char* name, const char* value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (old)
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~CScopedEnv()
    {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

class StartupModesTest : public e2e::CRunFolderTest
{
protected:
    // The program as it starts by itself (a window allowed), bounded to `maxFrames` frames.
    int RunAsProgram(std::string& out, int maxFrames)
    {
        SOVGameOptions options = Headless();
        options.Surface.AllowWindow = true;
        options.AfterFrame = [maxFrames](int frame) {
            e2e::RealMicros() += 33000;
            if (frame >= maxFrames)
                platform::ScriptExit();
        };
        testing::internal::CaptureStdout();
        OVGame game;
        const int status = game.start(options);
        out = testing::internal::GetCapturedStdout();
        return status;
    }

    std::string WriteScript(const std::string& text)
    {
        const std::string path = m_root + "/tour.txt";
        FILE* f = std::fopen(path.c_str(), "w");
        EXPECT_NE(nullptr, f);
        if (f) {
            std::fputs(text.c_str(), f);
            std::fclose(f);
        }
        return path;
    }
};

// Without a display the program either follows its script or stops with a message; a display
// that is named but cannot be opened is reported and the run goes on headless.
TEST_F(StartupModesTest, SaysHowItDrawsAndStopsWhenAHeadlessRunHasNothingToFollow)
{
    struct SCase
    {
        const char* display; // null: unset
        bool withScript;
        int status;
        const char* message;
    };
    const SCase cases[] = {
        {nullptr, false, 1, "Neither a display nor a script"},
        {"", false, 1, "Neither a display nor a script"},
        {":975", false, 1, "the display :975 cannot be opened"},
        {nullptr, true, 0, "Drawing off-screen, headless: DISPLAY is not set"},
        {":975", true, 0, "Warning: headless: the display :975 cannot be opened"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string("DISPLAY=") + (c.display ? c.display : "(unset)") +
                     (c.withScript ? " with a script" : " without a script"));
        TearDown();
        SetUp();
        const std::string script = WriteScript("5 exit\n");
        CScopedEnv display("DISPLAY", c.display);
        CScopedEnv tour("OV_SCRIPT", c.withScript ? script.c_str() : nullptr);
        // The mode a run draws in is a note: shown with the notes.
        CScopedEnv notes("OV_LOG", "info");
        std::string out;
        const int status = RunAsProgram(out, 300);
        EXPECT_EQ(c.status, status) << out;
        EXPECT_NE(std::string::npos, out.find(c.message)) << out;
        EXPECT_FALSE(Application::HasInstance());
    }
}

// Script time goes on while the game is minimised and presents nothing: the restore and the
// exit of later frames still come, and the game ends by itself.
TEST_F(StartupModesTest, AScriptThatMinimisesAndRestoresOnDifferentFramesRunsToItsEnd)
{
    CScopedEnv display("DISPLAY", nullptr);
    CScopedEnv tour("OV_SCRIPT", WriteScript("10 minimise\n"
                                             "20 restore\n"
                                             "30 minimise\n"
                                             "40 exit\n")
                                     .c_str());
    std::string out;
    const int status = RunAsProgram(out, 400);
    EXPECT_EQ(0, status) << out;
    // The exit of frame 40 ends the run as frame 39 ends.
    EXPECT_EQ(39, platform::ScriptFrame()) << out;
    EXPECT_EQ(0u, platform::ScriptStepsLeft());
}

// A save cut short leaves "<name>.tmp" in the save folder; the next start removes such files
// and nothing else.
TEST_F(StartupModesTest, TheStartRemovesStaleTemporaryFilesOfTheSaveFolder)
{
    const std::string saves = m_root + "/data/";
    const std::vector<unsigned char> junk = {1, 2, 3};
    for (const char* name : {"settings.dat.tmp", "game_save.dat.tmp", "keep.dat", "tmp"})
        ASSERT_TRUE(WriteSaveFile(saves + name, junk.data(), junk.size())) << name;
    ASSERT_EQ(0, mkdir((saves + "folder.tmp").c_str(), 0700));
    std::string out;
    {
        SOVGameOptions options = Headless();
        options.MaxFrames = 2;
        options.AfterFrame = [](int) { e2e::RealMicros() += 33000; };
        testing::internal::CaptureStdout();
        OVGame game;
        game.start(options);
        out = testing::internal::GetCapturedStdout();
    }
    EXPECT_FALSE(ExistsSaveFile(saves + "settings.dat.tmp")) << out;
    EXPECT_FALSE(ExistsSaveFile(saves + "game_save.dat.tmp")) << out;
    EXPECT_TRUE(ExistsSaveFile(saves + "keep.dat"));
    EXPECT_TRUE(ExistsSaveFile(saves + "tmp"));
    struct stat st;
    EXPECT_EQ(0, stat((saves + "folder.tmp").c_str(), &st)) << "a folder is no stale file";
}

// The GUI environment gets the input the game does not take, so the application's frame draws
// it over the game's picture: a white text placed on the main menu shows in the frame.
TEST_F(StartupModesTest, TheFrameDrawsTheGUIEnvironmentOverTheGame)
{
    int menuFrames = 0;
    bool placed = false;
    SOVGameOptions options = Headless();
    options.AfterFrame = [&](int frame) {
        e2e::RealMicros() += 33000;
        if (e2e::TopKind() == GSK_SPLASH && !placed && g_device &&
            g_device->getGUIEnvironment()) {
            vantry::gui::IGUIEnvironment* gui = g_device->getGUIEnvironment();
            vantry::gui::IGUIStaticText* text = gui->addStaticText(
                L"", vantry::core::rect<int>(40, 40, 140, 90), false, false, nullptr, -1, true);
            if (text)
                text->setBackgroundColor(vantry::video::SColor(0, 255, 0, 255));
            placed = text != nullptr;
            ShotThenTap("gui.png", -1, -1);
        }
        if (placed && ++menuFrames == 4)
            platform::ScriptExit();
        if (frame > 600)
            platform::ScriptExit();
    };
    testing::internal::CaptureStdout();
    OVGame game;
    const int status = game.start(options);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(0, status) << out;
    ASSERT_TRUE(placed) << out;
    e2e::SPicture picture;
    ASSERT_TRUE(picture.Read(m_root + "/gui.png"));
    EXPECT_TRUE(e2e::Near(picture.At(90, 65), {0, 255, 0}, 30))
        << "the GUI element is not drawn: " << picture.At(90, 65)[0] << ","
        << picture.At(90, 65)[1] << "," << picture.At(90, 65)[2];
}

} // namespace

// The title music around the back key, heard: the real program with its sound stepped into a
// recording. The splash plays the title music; the back key (Escape in a window) stops it; a
// touch dismisses the splash and the main menu starts the music again.

namespace {

class SplashMusicTest : public e2e::CSteppedSoundTest
{
};

TEST_F(SplashMusicTest, TheBackKeyStopsTheTitleMusicOnTheSplashAndTheMainMenuPlaysItAgain)
{
    // Recording sizes: on the splash before the key, after it, on the main menu.
    std::size_t marks[3] = {0, 0, 0};
    int splashFrames = 0;
    int menuFrames = 0;
    ASSERT_TRUE(platform::PcmStartRecording(nullptr));
    SOVGameOptions options = Headless();
    options.AfterFrame = [&](int frame) {
        e2e::RealMicros() += 33000;
        e2e::StepSound();
        const int top = e2e::TopKind();
        const std::size_t recorded = platform::PcmGetRecording().size();
        if (top == GSK_SPLASH) {
            ++splashFrames;
            if (splashFrames == 20) {
                marks[0] = recorded;
                platform::SScriptStep key;
                key.Kind = platform::SScriptStep::Key;
                key.Frame = platform::ScriptFrame() + 1;
                key.Code = 158;
                platform::AddScriptStep(key);
            }
            if (splashFrames == 40) {
                marks[1] = recorded;
                ShotThenTap("splash.png", 512, 300);
            }
        }
        if (top == GSK_MENU && ++menuFrames == 20) {
            marks[2] = recorded;
            platform::ScriptExit();
        }
        if (frame > 600)
            platform::ScriptExit();
    };
    std::string out;
    ASSERT_EQ(0, PlayGame(options, out)) << out;
    ASSERT_GT(menuFrames, 0) << "the main menu never came:\n" << out;
    // 0.3 s of sound before each mark (interleaved stereo samples).
    const std::vector<std::int16_t> sound = platform::PcmGetRecording();
    const std::size_t window = std::size_t(0.3 * platform::PcmRate) * 2;
    ASSERT_GT(marks[0], window);
    ASSERT_GE(sound.size(), marks[2]);
    const double splash = e2e::Rms(sound, marks[0] - window, marks[0]);
    const double stopped = e2e::Rms(sound, marks[1] - window, marks[1]);
    const double menu = e2e::Rms(sound, marks[2] - window, marks[2]);
    EXPECT_GT(splash, 100.0) << "no title music on the splash";
    EXPECT_LT(stopped, splash * 0.05) << "the back key left the title music playing";
    EXPECT_GT(menu, splash * 0.5) << "the main menu did not start the music again";
}

} // namespace

// The options screen's MUSIC VOLUME slider on the sample data set, heard: the real program with
// its sound engine stepped frame by frame into an in-memory recording of what the device got.
// The knob starts at the stored volume; dragging it to the left silences the title music and to
// the right makes it louder; leaving the screen saves the settings, and a second run shows the
// saved value on the knob.

namespace {

using e2e::Rms;
using e2e::StepSound;

CMenuSlider* VolumeSlider()
{
    return CMenuManager::Singleton ? dynamic_cast<CMenuSlider*>(CMenuManager::Singleton->FindObject(
                                         sampledata::MusicVolumeSliderId))
                                   : nullptr;
}

class OptionsSliderTest : public e2e::CSteppedSoundTest
{
protected:
    static void Touch(platform::SScriptStep::EKind kind, int frameAhead, int x, int y)
    {
        platform::SScriptStep s;
        s.Kind = kind;
        s.Frame = platform::ScriptFrame() + frameAhead;
        s.X = x;
        s.Y = y;
        platform::AddScriptStep(s);
    }

    // Drags the knob from its place to x on the bar over a few frames.
    static void Drag(int fromX, int toX)
    {
        const int y = sampledata::MusicSliderBar.y;
        Touch(platform::SScriptStep::Touch, 1, fromX, y);
        Touch(platform::SScriptStep::Move, 2, (fromX + toX) / 2, y);
        Touch(platform::SScriptStep::Move, 3, toX, y);
        Touch(platform::SScriptStep::Release, 4, toX, y);
    }
};

TEST_F(OptionsSliderTest, TheMusicFollowsTheSliderAndTheValueIsSavedForTheNextRun)
{
    // The run as a player makes it: splash away, OPTIONS, then the knob to the left end, then
    // to the right end, then BACK (which closes the screen and saves).
    enum EPhase { Boot, Menu, AtStart, Silenced, Loud, Back, Done };
    EPhase phase = Boot;
    int phaseFrames = 0;
    float knobAtStart = -1.0f;
    float knobLeft = -1.0f;
    float knobRight = -1.0f;
    std::size_t marks[3] = {0, 0, 0}; // recording sizes where each level is measured from
    ASSERT_TRUE(platform::PcmStartRecording(nullptr));
    SOVGameOptions options = Headless();
    options.AfterFrame = [&](int frame) {
        e2e::RealMicros() += 33000;
        StepSound();
        const int top = e2e::TopKind();
        CMenuManager* menus = CMenuManager::Singleton;
        const int screen = menus ? menus->GetTopScreenId() : 0;
        ++phaseFrames;
        const auto next = [&](EPhase p) {
            phase = p;
            phaseFrames = 0;
        };
        const std::size_t recorded = platform::PcmGetRecording().size();
        switch (phase) {
        case Boot:
            if (top == GSK_SPLASH && phaseFrames > 3) {
                Touch(platform::SScriptStep::Tap, 1, 512, 300);
                next(Menu);
            }
            break;
        case Menu:
            if (top == GSK_MENU && screen == sampledata::MainScreenId && phaseFrames == 20)
                Touch(platform::SScriptStep::Tap, 1, sampledata::OptionsButton.x,
                      sampledata::OptionsButton.y);
            if (screen == sampledata::OptionsScreenId)
                next(AtStart);
            break;
        case AtStart:
            // The click has died away; the music plays at the stored volume.
            if (phaseFrames == 20) {
                knobAtStart = VolumeSlider() ? VolumeSlider()->GetValue() : -1.0f;
                marks[0] = recorded;
            }
            if (phaseFrames == 50) {
                Drag(sampledata::MusicSliderBar.x + sampledata::MusicSliderBarWidth / 2,
                     sampledata::MusicSliderBar.x);
                next(Silenced);
            }
            break;
        case Silenced:
            if (phaseFrames == 10) {
                knobLeft = VolumeSlider() ? VolumeSlider()->GetValue() : -1.0f;
                marks[1] = recorded;
            }
            if (phaseFrames == 40) {
                Drag(sampledata::MusicSliderBar.x,
                     sampledata::MusicSliderBar.x + sampledata::MusicSliderBarWidth);
                next(Loud);
            }
            break;
        case Loud:
            if (phaseFrames == 10) {
                knobRight = VolumeSlider() ? VolumeSlider()->GetValue() : -1.0f;
                marks[2] = recorded;
            }
            if (phaseFrames == 40) {
                Touch(platform::SScriptStep::Tap, 1, sampledata::BackButton.x,
                      sampledata::BackButton.y);
                next(Back);
            }
            break;
        case Back:
            if (screen == sampledata::MainScreenId && phaseFrames > 10) {
                platform::ScriptExit();
                next(Done);
            }
            break;
        case Done:
            break;
        }
        if (frame > 1500)
            platform::ScriptExit();
    };
    testing::internal::CaptureStdout();
    int status = -1;
    {
        OVGame game;
        status = game.start(options);
    }
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(0, status) << out;
    ASSERT_EQ(Done, phase) << "the run stopped in phase " << int(phase) << "\n" << out;

    // The knob started at the stored (here the default) volume and went to both ends.
    EXPECT_NEAR(0.45f, knobAtStart, 0.01f);
    EXPECT_NEAR(0.0f, knobLeft, 0.01f);
    EXPECT_NEAR(1.0f, knobRight, 0.01f);

    // What the device got: 0.6 s of music measured from each mark.
    const std::vector<std::int16_t> sound = platform::PcmGetRecording();
    const std::size_t window = std::size_t(0.6 * platform::PcmRate) * 2;
    ASSERT_GT(sound.size(), marks[2] + window);
    const double atStart = Rms(sound, marks[0], marks[0] + window);
    const double silenced = Rms(sound, marks[1], marks[1] + window);
    const double loud = Rms(sound, marks[2], marks[2] + window);
    EXPECT_GT(atStart, 100.0) << "no music at the stored volume";
    EXPECT_LT(silenced, atStart * 0.05) << "the knob at 0 leaves the music playing";
    EXPECT_GT(loud, atStart * 1.5) << "the knob at 1 does not make the music louder";

    // BACK closed the screen and saved the volume the knob shows.
    std::vector<unsigned char> saved;
    ASSERT_TRUE(ReadSaveFile(m_root + "/data/settings.dat", saved));
    {
        CGameSettings read;
        int language = 0;
        bool collisionDebug = false;
        ASSERT_TRUE(read.Deserialize(saved.data(), saved.size(), language, collisionDebug));
        EXPECT_FLOAT_EQ(knobRight, read.m_musicVolume);
    }

    // The next run: the settings are loaded and the knob stands at the saved value.
    float knobNextRun = -1.0f;
    float musicNextRun = -1.0f;
    phase = Boot;
    phaseFrames = 0;
    SOVGameOptions again = Headless();
    again.AfterFrame = [&](int frame) {
        e2e::RealMicros() += 33000;
        StepSound();
        CMenuManager* menus = CMenuManager::Singleton;
        const int top = e2e::TopKind();
        ++phaseFrames;
        if (phase == Boot && top == GSK_SPLASH && phaseFrames > 3) {
            Touch(platform::SScriptStep::Tap, 1, 512, 300);
            phase = Menu;
            phaseFrames = 0;
        } else if (phase == Menu && menus && menus->GetTopScreenId() == sampledata::MainScreenId &&
                   phaseFrames == 20) {
            Touch(platform::SScriptStep::Tap, 1, sampledata::OptionsButton.x,
                  sampledata::OptionsButton.y);
        } else if (phase == Menu && menus &&
                   menus->GetTopScreenId() == sampledata::OptionsScreenId) {
            phase = AtStart;
            phaseFrames = 0;
        } else if (phase == AtStart && phaseFrames == 20) {
            knobNextRun = VolumeSlider() ? VolumeSlider()->GetValue() : -1.0f;
            musicNextRun =
                CGameSettings::Singleton ? CGameSettings::Singleton->m_musicVolume : -1.0f;
            platform::ScriptExit();
        }
        if (frame > 1000)
            platform::ScriptExit();
    };
    platform::ClearScript();
    status = PlayGame(again, out);
    EXPECT_EQ(0, status) << out;
    EXPECT_FLOAT_EQ(knobRight, musicNextRun);
    EXPECT_NEAR(knobRight, knobNextRun, 0.01f);
}

} // namespace

// The reload after a context loss on the sample data set: the platform takes the GL context
// away while the splash screen shows; the reload screen draws the splash picture with its
// progress bar while every texture comes back, pops, and the splash and then the main menu
// draw as before. The reload screen's picture is probed (docs/images/reload-screen.png).

namespace {

class ReloadAfterContextLossTest : public e2e::CRunFolderTest
{
};

int GlowAcross(const SPicture& picture, int y)
{
    int glow = 0;
    for (int x = 200; x < 824; ++x)
        glow += Near(picture.At(x, y), TitleGlow, 40);
    return glow;
}

TEST_F(ReloadAfterContextLossTest, TheSplashComesBackAfterTheReloadScreen)
{
    int splashFrames = 0;
    int reloadFrames = 0;
    int menuFrames = 0;
    bool lost = false;
    bool splashAgain = false;
    int frames = 0;
    int texturesToReload = 0;
    SOVGameOptions options = Headless();
    options.AfterFrame = [&](int frame) {
        frames = frame;
        e2e::RealMicros() += 33000;
        Application* app = Application::GetInstance();
        vqGameState* top = app->CurrentState();
        const bool reload = top && top->isKindOf(GSK_INTERRUPT_LOADING);
        const int kind = e2e::TopKind();
        if (kind == GSK_SPLASH && !lost && ++splashFrames == 3) {
            // The platform takes the context away; the shell reports the loss.
            ASSERT_TRUE(Screen::GetInstance().getSurface()->RecreateContext());
            ASSERT_TRUE(app->OnGraphicsContextLost(true));
            texturesToReload = app->m_texturesToReload;
            lost = true;
        }
        if (reload && ++reloadFrames == 13)
            ShotThenTap("reload.png", -1, -1); // drawn after the first batch's frame
        if (lost && !reload && kind == GSK_SPLASH && !splashAgain) {
            splashAgain = true;
            ShotThenTap("splash-again.png", 512, 300);
        }
        CMenuManager* menus = CMenuManager::Singleton;
        if (kind == GSK_MENU && menus && menus->GetTopScreenId() == sampledata::MainScreenId &&
            ++menuFrames == 10) {
            ShotThenTap("menu-after.png", -1, -1);
            platform::SScriptStep exit;
            exit.Kind = platform::SScriptStep::Exit;
            exit.Frame = platform::ScriptFrame() + 2;
            platform::AddScriptStep(exit);
        }
        if (frame > 1000)
            platform::ScriptExit();
    };
    std::string out;
    const int status = PlayGame(options, out);
    EXPECT_EQ(0, status) << out;
    EXPECT_LT(frames, 1000) << "the run did not finish:\n" << out;
    ASSERT_TRUE(lost);
    // Ten frames of waiting, two of preparing, one batch of five a frame (the bar's own
    // texture joins them), then the frame that pops.
    EXPECT_GE(reloadFrames, 13);
    EXPECT_LE(reloadFrames, 12 + (texturesToReload + 1 + 4) / 5 + 1) << texturesToReload;
    EXPECT_TRUE(splashAgain);
    EXPECT_GE(menuFrames, 10);
    EXPECT_EQ(std::string::npos, out.find("cannot be loaded")) << out;

    // The reload screen: the title picture behind, the bar's frame, at least one segment.
    SPicture reload;
    ASSERT_TRUE(reload.Read(m_root + "/reload.png"));
    EXPECT_GT(GlowAcross(reload, 150), 40) << "no title picture behind the bar";
    const int x0 = (1024 - 372) / 2;
    const int barRow = 600 - 50 + 14;
    int segmentPixels = 0;
    for (int x = x0; x < x0 + 372; ++x)
        segmentPixels += Near(reload.At(x, barRow), ButtonOrange, 60);
    // The shot shows the bar after one or two batches.
    const int most = std::min(int(10.0f / float(texturesToReload) * 17.0f), 17);
    EXPECT_GT(segmentPixels, 0) << "no segment";
    EXPECT_LE(segmentPixels, most * 20 + 8) << most << " segments at most";
    if (most < 16) {
        EXPECT_FALSE(Near(reload.At(x0 + 340, barRow), ButtonOrange, 60)) << "not full yet";
    }

    // After it: the splash with its title and prompt, then the main menu's buttons.
    SPicture splash;
    ASSERT_TRUE(splash.Read(m_root + "/splash-again.png"));
    EXPECT_GT(GlowAcross(splash, 150), 40);
    EXPECT_FALSE(Near(splash.At(x0 + 20, barRow), ButtonOrange, 60)) << "no bar any more";
    SPicture menu;
    ASSERT_TRUE(menu.Read(m_root + "/menu-after.png"));
    EXPECT_TRUE(Near(menu.At(380, sampledata::PlayButton.y), ButtonOrange, 40));
    // The picture of the reload screen, for the README, when asked for.
    KeepRunPictures("OV_KEEP_PICTURES", "reload.png", "reload-screen.png");
}

} // namespace

// Each file the boot opens, damaged in turn (cut in half, a wrong magic, a count far beyond the
// file), in a run folder of the sample set: the program says what is wrong and either stops
// with status 1 or goes on to the main menu without it; it never crashes (the test programs
// run under AddressSanitizer and UndefinedBehaviorSanitizer) and never idles silently.

namespace {

typedef std::vector<unsigned char> Bytes;

enum class EDamage
{
    Truncated,
    WrongMagic,
    BadCount,
    Missing,
    NotText // a text file replaced by bytes no compiler reads
};

const char* Name(EDamage d)
{
    static const char* const Names[] = {"truncated", "wrong magic", "bad count", "missing",
                                        "not text"};
    return Names[int(d)];
}

void PutBE32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// The damaged copy; `countAt` is where the file keeps a 32-bit big-endian count (for ZIP
// archives the 16-bit little-endian counts of the end record are set instead).
Bytes Damage(Bytes b, EDamage d, long countAt)
{
    switch (d) {
    case EDamage::Truncated:
        b.resize(b.size() / 2);
        break;
    case EDamage::WrongMagic:
        for (std::size_t i = 0; i < 4 && i < b.size(); ++i)
            b[i] = static_cast<unsigned char>(b[i] ^ 0x5A);
        break;
    case EDamage::Missing:
        break;
    case EDamage::NotText:
        b.assign({0x89, 'n', 'o', 't', ' ', 'G', 'L', 'S', 'L', 0x00, 0xFF, '{'});
        break;
    case EDamage::BadCount:
        if (countAt >= 0) {
            PutBE32(b, std::size_t(countAt), 0x7FFFFFF0u);
        } else if (b.size() >= 22) {
            // ZIP end record: entries on this disk and in all at 8 and 10 from its start.
            const std::size_t end = b.size() - 22;
            for (std::size_t at : {end + 8, end + 10}) {
                b[at] = 0xFF;
                b[at + 1] = 0xFF;
            }
        }
        break;
    }
    return b;
}

// What a damaged file leads to.
enum class EOutcome
{
    Stops,   // status 1 with the message
    GoesOn   // the main menu is reached; the message says what was left out
};

struct SCase
{
    const char* file;  // in the data folder
    const char* inner; // the entry of that archive damaged instead, or null
    long countAt;      // where the count is (-1: a ZIP archive's end record)
    EDamage damage;
    EOutcome outcome;
    const char* message; // printed; empty where the layer that notices prints nothing (below)
};

class DamagedDataTest : public e2e::CRunFolderTest
{
protected:
    // A folder of the set (linked whole) becomes a folder of links to its files, so that one of
    // them can be damaged without touching the shared set.
    void UnshareFolder(const std::string& folder)
    {
        const std::string path = m_data + folder;
        ASSERT_EQ(0, unlink(path.c_str())) << path;
        ASSERT_EQ(0, mkdir(path.c_str(), 0700));
        LinkSampleSet(SampleSet() + "/" + folder, path + "/");
    }

    // Runs the program until the main menu shows its splash or it stops; the top states and
    // the output.
    int Run(std::string& out, bool& reachedMenu)
    {
        SOVGameOptions options = Headless();
        reachedMenu = false;
        options.AfterFrame = [&](int frame) {
            e2e::RealMicros() += 33000;
            const int top = e2e::TopKind();
            if (top == GSK_SPLASH || top == GSK_MENU) {
                reachedMenu = true;
                platform::ScriptExit();
            }
            if (frame > 400)
                platform::ScriptExit();
        };
        const int status = PlayGame(options, out);
        return status;
    }
};

// The sample set writes menus.lvc, effects.bin and gol.bin each alone in its archive: the
// entry's bytes are read back from the archive's one record (big-endian data offset and size
// at 16 and 20).
Bytes SingleEntry(const Bytes& archive)
{
    auto be32 = [&](std::size_t at) {
        return std::uint32_t(archive[at]) << 24 | std::uint32_t(archive[at + 1]) << 16 |
               std::uint32_t(archive[at + 2]) << 8 | std::uint32_t(archive[at + 3]);
    };
    if (archive.size() < 32 || be32(12) != 1)
        return Bytes();
    const std::size_t offset = be32(16);
    const std::size_t size = be32(20);
    if (offset > archive.size() || size > archive.size() - offset)
        return Bytes();
    return Bytes(archive.begin() + long(offset), archive.begin() + long(offset + size));
}

Bytes SingleEntryArchive(const std::string& name, const Bytes& bytes)
{
    ov::tools::OvaWriter ova;
    ova.addPlain(name, std::string(bytes.begin(), bytes.end()));
    const std::vector<unsigned char> out = ova.finish();
    return Bytes(out.begin(), out.end());
}

// The game's archives have no magic (their first word is not read), so only their cuts and
// counts are damaged. Left silent, and checked only for running on: the effects file (its
// manager is not part of the start-up yet) and a ZIP end record whose counts exceed its
// directory (the sound archive is still read whole). Files whose loss leaves nothing to draw
// (the sprites, the built-in effects and their shaders) stop the start with a message that
// names them.
TEST_F(DamagedDataTest, EveryBootFileDamagedIsReportedAndNeverCrashes)
{
    const EDamage cut = EDamage::Truncated;
    const EDamage magic = EDamage::WrongMagic;
    const EDamage count = EDamage::BadCount;
    const EDamage missing = EDamage::Missing;
    const EDamage notText = EDamage::NotText;
    const EOutcome stops = EOutcome::Stops;
    const EOutcome goesOn = EOutcome::GoesOn;
    const char* const noStrings = "Cannot open \"strings.ova\"";
    const char* const noMenus = "The menus cannot be loaded";
    const char* const noEffects = "The built-in effects cannot be made from \"DefaultEffects.bdae\"";
    const std::vector<SCase> cases = {
        {"strings.ova", nullptr, 12, cut, stops, noStrings},
        {"strings.ova", nullptr, 12, count, stops, noStrings},
        {"menus.ova", nullptr, 12, cut, stops, noMenus},
        {"menus.ova", nullptr, 12, count, stops, noMenus},
        {"menus.ova", "menus.lvc", 4, cut, stops, "\"menus.lvc\" is damaged"},
        {"menus.ova", "menus.lvc", 4, magic, stops, "is not a menu data file"},
        // The record count only tells the loading's progress; the end marker ends the file.
        {"menus.ova", "menus.lvc", 4, count, goesOn, ""},
        {"sprites.ova", nullptr, 12, cut, stops, "Cannot read \"sprites.ova\""},
        {"sprites.ova", nullptr, 12, count, stops, "Cannot read \"sprites.ova\""},
        {"effects.ova", nullptr, 12, cut, goesOn, "effects.ova is damaged"},
        {"effects.ova", nullptr, 12, count, goesOn, "effects.ova is damaged"},
        {"effects.ova", "effects.bin", 0, cut, goesOn, ""},
        {"effects.ova", "effects.bin", 0, magic, goesOn, ""},
        {"levels.ova", nullptr, 12, cut, goesOn, "gol.bin could not be read"},
        {"levels.ova", nullptr, 12, count, goesOn, "gol.bin could not be read"},
        {"levels.ova", "gol.bin", 0, cut, goesOn, "gol.bin: "},
        {"levels.ova", "gol.bin", 0, magic, goesOn, "not a game objects library"},
        {"sounds_hi.ovza", nullptr, -1, cut, goesOn, "no sounds"},
        {"sounds_hi.ovza", nullptr, -1, magic, goesOn, "no sounds"},
        {"sounds_hi.ovza", nullptr, -1, count, goesOn, ""},
        {"DefaultEffects.bdae", nullptr, 8, cut, stops, noEffects},
        {"DefaultEffects.bdae", nullptr, 8, magic, stops, noEffects},
        {"DefaultEffects.bdae", nullptr, 8, missing, stops, noEffects},
        {"shaders/textured.fsh", nullptr, 0, missing, stops, "shaders/textured.fsh"},
        {"shaders/textured.fsh", nullptr, 0, notText, stops, "shaders/textured.fsh"},
        {"shaders/textured.fsh", nullptr, 0, notText, stops, "failed to compile"},
    };
    const std::string set = SampleSet();
    for (const SCase& c : cases) {
        {
            const EDamage d = c.damage;
            SCOPED_TRACE(std::string(c.file) + (c.inner ? std::string("/") + c.inner : "") +
                         ", " + Name(d));
            TearDown();
            SetUp();
            const std::string file = c.file;
            if (file.find('/') != std::string::npos)
                UnshareFolder(file.substr(0, file.find('/')));
            if (d == EDamage::Missing) {
                ASSERT_EQ(0, std::remove((m_data + c.file).c_str())) << c.file;
            } else if (c.inner) {
                const Bytes entry = SingleEntry(ReadFile(set + "/" + c.file));
                ASSERT_FALSE(entry.empty());
                ReplaceDataFile(c.file, SingleEntryArchive(c.inner, Damage(entry, d, c.countAt)));
            } else {
                ReplaceDataFile(c.file, Damage(ReadFile(set + "/" + c.file), d, c.countAt));
            }
            std::string out;
            bool reachedMenu = false;
            const int status = Run(out, reachedMenu);
            if (c.outcome == EOutcome::Stops) {
                EXPECT_EQ(1, status) << out;
                EXPECT_FALSE(reachedMenu);
            } else {
                EXPECT_EQ(0, status) << out;
                EXPECT_TRUE(reachedMenu) << out;
            }
            EXPECT_NE(std::string::npos, out.find(c.message)) << out;
            EXPECT_FALSE(Application::HasInstance());
        }
    }
}

// The engine's built-in effects file replaced by a model file in ZIP form whose image inflates
// to 300 MB: it is refused from its declared size (nothing that large is allocated) and the
// start ends as for any damaged effects file, with the entry and the file named.
TEST_F(DamagedDataTest, AZipBombEffectsFileIsRefusedAsADamagedOne)
{
    const std::vector<unsigned char> archive =
        ov::tools::zipOfZeros("little_endian_not_quantized.bdae", 300u << 20);
    ReplaceDataFile("DefaultEffects.bdae", Bytes(archive.begin(), archive.end()));
    std::string out;
    bool reachedMenu = false;
    EXPECT_EQ(1, Run(out, reachedMenu)) << out;
    EXPECT_FALSE(reachedMenu) << out;
    EXPECT_NE(std::string::npos, out.find("ZIP entry too large for its reader")) << out;
    EXPECT_NE(std::string::npos,
              out.find("The built-in effects cannot be made from \"DefaultEffects.bdae\"")) << out;
    EXPECT_FALSE(Application::HasInstance());
}

} // namespace

// What the run command's headless tour prints: the game program itself (OV_GAME_PROGRAM), run
// as scripts/run.sh runs it (in a folder of its own beside the data, OV_SCRIPT naming
// scripts/tour.txt, no display, the default log setting), its standard output sent to a file.
// A run prints its warnings and errors only, each a whole line in the logger's form: no debug
// chatter, no text that runs into the next line.

// The sanitizer build runs the mission's road in its own end-to-end runs; the tour's output is
// the release program's, which the release build's run of this test reads.
#if defined(__SANITIZE_ADDRESS__)
#define OV_RUN_OUTPUT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OV_RUN_OUTPUT_SANITIZED 1
#endif
#endif

namespace {

class RunOutputTest : public e2e::CRunFolderTest
{
protected:
    // Runs the program in the run folder with this environment less DISPLAY and OV_LOG, plus
    // `vars`; its standard output goes to `out`, its errors to `errors`. Its exit status, or -1.
    int RunProgram(const std::string& program, const std::vector<std::string>& vars, std::string& out,
                   std::string& errors)
    {
        std::vector<std::string> env = e2e::ChildEnvironment({"DISPLAY=", "OV_LOG=", "TMPDIR="}, vars);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(&e[0]);
        envp.push_back(nullptr);
        const std::string outPath = m_root + "/stdout.txt";
        const std::string errPath = m_root + "/stderr.txt";
        std::string path = program;
        char* argv[] = {&path[0], nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            return -1;
        // The tour ends by its own exit step; the deadline only keeps a broken run from hanging
        // the test.
        int status = 0;
        int result = -1;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(20);
        bool ended = false;
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            if (!ended)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (ended)
            result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        else {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        out = Slurp(outPath);
        errors = Slurp(errPath);
        return result;
    }

    static std::string Slurp(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(RunOutputTest, TheToursOutputIsWarningsAndErrorsOnlyEachAWholeLine)
{
    const char* program = std::getenv("OV_GAME_PROGRAM");
    const char* source = std::getenv("OV_SOURCE_DIR");
    if (program == nullptr || source == nullptr)
        GTEST_SKIP() << "OV_GAME_PROGRAM and OV_SOURCE_DIR name the game program and the sources (ctest sets them)";
#ifdef OV_RUN_OUTPUT_SANITIZED
    GTEST_SKIP() << "the tour's output is read in the release build; here the mission's own runs take its road";
#endif
    // The tour's folder: the data beside it, a save folder of its own, a folder for its pictures.
    for (const char* sub : {"/data", "/shots"})
        mkdir((m_root + sub).c_str(), 0700);
    std::string out;
    std::string errors;
    const int status = RunProgram(program,
                                  {"OV_SCRIPT=" + std::string(source) + "/scripts/tour.txt",
                                   // The platform's state folder, private to this run.
                                   "TMPDIR=" + m_root},
                                  out, errors);
    ASSERT_EQ(0, status) << out << errors;
    struct stat shot = {};
    EXPECT_EQ(0, stat((m_root + "/shots/menu-again.png").c_str(), &shot)) << "the tour did not reach its end";

    EXPECT_EQ("", e2e::OutputNotWarningsAndErrorsOnly(out));
    // What it wrote to standard error too (the sound output's notes, say where no sound device
    // opens, as on this headless machine): warnings and errors only, whole lines.
    EXPECT_EQ("", e2e::OutputNotWarningsAndErrorsOnly(errors));
}

} // namespace
