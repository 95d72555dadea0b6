#include "engine/core/os.h"
#include "engine/io/CFileSystem.h"
#include "game/app/AppGlobals.h"
#include "game/app/AppPlaybook.h"
#include "game/app/Application.h"
#include "game/app/EventHandler.h"
#include "game/app/OVGame.h"
#include "game/app/Screen.h"
#include "game/app/VideoPlayer.h"
#include "game/controls/TouchScreenBase.h"
#include "game/states/GS_LoadMenu.h"
#include "game/states/IMenuLoader.h"
#include "game/states/StateKinds.h"
#include "game/states/vqGameState.h"
#include "platform/EventPump.h"
#include "platform/MediaRenderer.h"
#include "tests/support/WindowInput.h"
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/ova/lib/OvaWriter.h"
#include "tools/ova/lib/StringTableWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::uint64_t s_mediaNow = 0;
std::uint64_t MediaClock()
{
    return s_mediaNow;
}
vantry::u64 s_realMicros = 0;
vantry::u64 RealClock()
{
    return s_realMicros;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// A scratch root with the data and save folders, the current folder while the test runs.
struct SShellFixture : ::testing::Test
{
    void SetUp() override
    {
        char cwd[1024];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
        previous = cwd;
        char templ[] = "/tmp/ovshell-XXXXXX";
        root = mkdtemp(templ);
        ASSERT_EQ(0, mkdir((root + "/app").c_str(), 0700));
        ASSERT_EQ(0, mkdir((root + "/app/native").c_str(), 0700));
        ASSERT_EQ(0, mkdir((root + "/app/native/data").c_str(), 0700));
        ASSERT_EQ(0, mkdir((root + "/data").c_str(), 0700));
        data = root + "/app/native/data/";
        // The built-in effects every drawing needs: without them the start stops.
        std::string why;
        ASSERT_TRUE(ov::modelfile::WriteBuiltInEffects(data, why)) << why;
        ASSERT_EQ(0, chdir(root.c_str()));
        ASSERT_TRUE(AppPlaybook::GetInstance().initFolders());
        platform::SetPpsRoot(root + "/pps");
        platform::SetMediaClock(&MediaClock);
        platform::SetMediaPlayTime(3000);
        platform::ClearScriptedEvents();
        vantry::os::Timer::setMicroSecondClock(&RealClock);
        s_realMicros = 1000000;
        TouchScreenBase::ResetQueue();
    }
    void TearDown() override
    {
        vantry::os::Timer::setMicroSecondClock(nullptr);
        platform::SetMediaClock(nullptr);
        platform::SetPpsRoot("");
        platform::ClearScriptedEvents();
        GS_LoadMenu::SetMenuLoader(nullptr);
        // The game moved the engine's working directory (shared by every file system) into
        // the data folder; a new file system clears it again for the tests that follow.
        vantry::intrusive_ptr<vantry::io::IFileSystem> clear(new vantry::io::CFileSystem());
        ASSERT_EQ(0, chdir(previous.c_str()));
        std::string command = "rm -rf '" + root + "'";
        EXPECT_EQ(0, std::system(command.c_str()));
    }
    // "strings.ova" with the main texts in English, and the menu data.
    void WriteGameData()
    {
        std::vector<ov::tools::SStringTableEntry> entries = {
            {"STR_PRESS", "Touch the screen"}, {"STR_LOADING", "Loading"}};
        ov::tools::SStringTableFiles files;
        ASSERT_TRUE(ov::tools::writeStringTable(entries, files));
        ov::tools::OvaWriter ova;
        const auto text = [](const std::vector<unsigned char>& b) {
            return std::string(b.begin(), b.end());
        };
        ova.addPlain(ov::tools::stringTextsFileName("MAIN", "EN"), text(files.texts));
        ova.addPlain(ov::tools::stringOffsetsFileName("MAIN", "EN"), text(files.offsets));
        ova.addPlain(ov::tools::stringNamesFileName("MAIN"), text(files.names));
        ASSERT_TRUE(ova.writeFile(data + "strings.ova"));
        WriteFile(data + "menus.lvc", std::string("VK\0\3", 4));
        WriteFile(data + "ovlogo.mp4", "logo");
        WriteFile(data + "k4intro.mp4", "intro");
    }
    SOVGameOptions HeadlessOptions()
    {
        SOVGameOptions o;
        o.Surface.AllowWindow = false;
        o.ClockMs = [] { return std::int64_t(s_realMicros / 1000); };
        o.SleepMs = [](int) {};
        o.DuringVideo = [](int) { s_mediaNow += 100; };
        return o;
    }
    std::string previous;
    std::string root;
    std::string data;
};

class CMainMenu : public vqGameState
{
public:
    bool isKindOf(int kind) const override { return kind == GSK_MENU; }
    void Update() override {}
    void Render() override {}
};

// The menu manager's part of the boot: loads in three units, then gives a main menu.
class CFakeMenus : public IMenuLoader
{
public:
    void LoadInit() override { ++inits; }
    bool Load(CMemoryStream* data) override { return data && ++units == 3; }
    void OnEnter() override {}
    vqGameState* CreateMainMenu() override { return new CMainMenu(); }
    int inits = 0;
    int units = 0;
};

int TopKind()
{
    if (!Application::HasInstance() || !Application::GetInstance()->CurrentState())
        return 0;
    for (int kind : {GSK_LOGO, GSK_INTRO, GSK_LOAD_MENU, GSK_SPLASH, GSK_MENU})
        if (Application::GetInstance()->CurrentState()->isKindOf(kind))
            return kind;
    return -1;
}

// A private X server for a window run when the environment has none: Xvfb on a free display
// number, stopped (and DISPLAY unset) when the object goes.
class CPrivateXServer
{
public:
    CPrivateXServer(const CPrivateXServer&) = delete;
    CPrivateXServer& operator=(const CPrivateXServer&) = delete;
    CPrivateXServer()
    {
        const char* xvfb = "/usr/bin/Xvfb";
        if (access(xvfb, X_OK) != 0)
            return;
        for (int n = 100 + int(getpid() % 200), tries = 0; tries < 10 && m_pid <= 0; ++n, ++tries) {
            const std::string display = ":" + std::to_string(n);
            if (access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0)
                continue;
            const pid_t pid = fork();
            if (pid == 0) {
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, 1);
                dup2(null, 2);
                execl(xvfb, "Xvfb", display.c_str(), "-screen", "0", "1280x800x24", "-nolisten",
                      "tcp", static_cast<char*>(nullptr));
                _exit(127);
            }
            if (pid < 0)
                return;
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            // The server is up once its socket exists; one that exits (display taken) is not.
            for (int wait = 0; wait < 200; ++wait) {
                if (access(socket.c_str(), F_OK) == 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
                    m_pid = pid;
                    setenv("DISPLAY", display.c_str(), 1);
                    break;
                }
                if (waitpid(pid, nullptr, WNOHANG) == pid)
                    break;
                usleep(50000);
            }
            if (m_pid <= 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    }
    ~CPrivateXServer()
    {
        if (m_pid <= 0)
            return;
        unsetenv("DISPLAY");
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    bool Running() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

} // namespace

TEST_F(SShellFixture, IntroVideosSkipOnlyTheSecondAndPauseWithTheWindow)
{
    WriteGameData();
    VideoPlayer player("group_1");
    s_mediaNow = 0;
    // The logo: a release does not skip it.
    VideoPlayer::s_isLogo = true;
    player.play((data + "ovlogo.mp4").c_str());
    player.onTouchRelease(0, 10, 10);
    EXPECT_TRUE(player.isPlaying());
    // Minimised at 1200 ms: paused, still "playing" while time passes; resumed at 1200.
    s_mediaNow = 1200;
    EXPECT_TRUE(player.isPlaying());
    player.onMinimizedOrInvisible();
    s_mediaNow = 60000;
    EXPECT_TRUE(player.isPlaying());
    player.onFullScreen();
    s_mediaNow = 60500;
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(1700, player.m_position);
    s_mediaNow = 61800; // 3000 ms of play in all
    EXPECT_FALSE(player.isPlaying());
    player.stop();
    // The intro: a release ends it at the next poll.
    VideoPlayer::s_isLogo = false;
    player.play((data + "k4intro.mp4").c_str());
    EXPECT_TRUE(player.isPlaying());
    player.onTouchRelease(0, 10, 10);
    EXPECT_FALSE(player.isPlaying());
    // A missing video ends at once.
    player.play((data + "missing.mp4").c_str());
    EXPECT_FALSE(player.isPlaying());
    // A turn of the screen while a video plays turns the window, as in the game.
    const int rotation = Screen::GetInstance().m_rotation;
    player.onScreenRotationChanged(90);
    EXPECT_EQ(90, Screen::GetInstance().m_rotation);
    Screen::GetInstance().setRotation(rotation);
}

TEST_F(SShellFixture, VideoNamesAndTheVideoMark)
{
    AppPlaybook& playbook = AppPlaybook::GetInstance();
    EXPECT_EQ(data + "ovlogo.mp4", playbook.getVideoFileName(0));
    struct stat st;
    EXPECT_NE(0, stat((root + "/data/video.sav").c_str(), &st));
    EXPECT_EQ(data + "k4intro.mp4", playbook.getVideoFileName(1));
    ASSERT_EQ(0, stat((root + "/data/video.sav").c_str(), &st));
    EXPECT_EQ(1, st.st_size);
}

TEST_F(SShellFixture, WithoutStringsArchiveTheGameStopsWithAMessage)
{
    testing::internal::CaptureStdout();
    OVGame game;
    const int status = game.start(HeadlessOptions());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(1, status);
    EXPECT_NE(std::string::npos, out.find("Cannot open \"strings.ova\""));
    EXPECT_FALSE(Application::HasInstance());
}

TEST_F(SShellFixture, WithoutAnEGLConfigurationTheGameStopsWithAMessage)
{
    WriteGameData();
    SOVGameOptions options = HeadlessOptions();
    options.Surface.RedBits = 64; // no configuration has that
    testing::internal::CaptureStdout();
    OVGame game;
    const int status = game.start(options);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(1, status);
    EXPECT_NE(std::string::npos, out.find("No EGL configuration"));
}

TEST_F(SShellFixture, HeadlessBootReachesTheMainMenuUnderTheSplash)
{
    WriteGameData();
    CFakeMenus menus;
    GS_LoadMenu::SetMenuLoader(&menus);
    std::vector<int> tops;
    SOVGameOptions options = HeadlessOptions();
    int splashFrames = 0;
    options.AfterFrame = [&](int frame) {
        s_realMicros += 20000; // 20 ms per frame
        const int top = TopKind();
        if (tops.empty() || tops.back() != top)
            tops.push_back(top);
        if (top == GSK_SPLASH && ++splashFrames == 3) {
            platform::ScriptTouch(platform::ESE_TOUCH, 0, 500, 300);
            platform::ScriptTouch(platform::ESE_RELEASE, 0, 500, 300);
        }
        if (top == GSK_MENU || frame > 200)
            platform::ScriptExit();
    };
    OVGame game;
    const int status = game.start(options);
    EXPECT_EQ(0, status);
    EXPECT_EQ((std::vector<int>{GSK_LOGO, GSK_INTRO, GSK_LOAD_MENU, GSK_SPLASH, GSK_MENU}), tops);
    EXPECT_EQ(1, menus.inits);
    EXPECT_EQ(3, menus.units);
    EXPECT_FALSE(Application::HasInstance()) << "the exit tears the game down";
}

// What a run prints: the messages logged at or above the setting's level (warnings and errors
// by default), each line whole and a warning's or an error's beginning with "Warning: " or
// "Error: "; never the engine's console fallback, whatever the setting.
TEST_F(SShellFixture, ARunPrintsItsLoggedWarningsAndErrorsAsWholeLinesAndNoConsoleText)
{
    WriteGameData();
    CFakeMenus menus;
    GS_LoadMenu::SetMenuLoader(&menus);
    struct SCase
    {
        const char* setting; // OV_LOG, null: unset
        bool info;
        bool warning;
    };
    const SCase cases[] = {{nullptr, false, true}, {"info", true, true}, {"error", false, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        if (c.setting)
            setenv("OV_LOG", c.setting, 1);
        else
            unsetenv("OV_LOG");
        SOVGameOptions options = HeadlessOptions();
        options.AfterFrame = [](int frame) {
            s_realMicros += 20000;
            if (frame != 2)
                return;
            // The engine's console fallback, which writes nowhere.
            vantry::os::Printer::print("- Error - File not found   -");
            vantry::os::Printer::log("an engine note", vantry::ELL_INFORMATION);
            vantry::os::Printer::logf(vantry::ELL_WARNING, "an engine warning %d", 2);
            // Each line of a text of several lines is a line of its level.
            vantry::os::Printer::log("two lines\nof a warning", vantry::ELL_WARNING);
            vantry::os::Printer::log(L"a wide error", vantry::ELL_ERROR);
            vantry::os::Printer::log("an error", "with its hint", vantry::ELL_ERROR);
            std::printf("after");
            std::fflush(stdout);
            platform::ScriptExit();
        };
        testing::internal::CaptureStdout();
        OVGame game;
        game.start(options);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::string::npos, out.find("File not found")) << out;
        EXPECT_EQ(c.info, out.find("\nan engine note\n") != std::string::npos) << out;
        EXPECT_EQ(c.warning, out.find("\nWarning: an engine warning 2\n") != std::string::npos) << out;
        EXPECT_EQ(c.warning, out.find("\nWarning: two lines\nWarning: of a warning\n") != std::string::npos) << out;
        EXPECT_NE(std::string::npos, out.find("Error: a wide error\nError: an error: with its hint\nafter")) << out;
    }
    unsetenv("OV_LOG");
}

// A run whose output goes to a file and that is killed has written every whole line before the
// kill: the program's output is line-buffered, not held until the buffer fills. The test runs
// the game in a process of its own (this program again, running the case below) and kills it
// once the game has shown that its line is out.
TEST_F(SShellFixture, AKilledRunHasWrittenItsLinesBeforeTheKill)
{
    const std::string mark = root + "/logged";
    const std::string log = root + "/output.txt";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    env.push_back("OV_SHELL_KILL_MARK=" + mark);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=SShellFixture.ARunThatIsKilled";
    char* argv[] = {&program[0], &filter[0], nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    ASSERT_EQ(0, posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()));
    posix_spawn_file_actions_destroy(&actions);
    // The mark comes once the line is logged (or the process ends without it; the deadline
    // only keeps a broken run from hanging the test).
    int status = 0;
    bool ended = false;
    const time_t deadline = time(nullptr) + 300;
    while (access(mark.c_str(), F_OK) != 0 && !ended && time(nullptr) < deadline) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        usleep(20000);
    }
    if (!ended) {
        kill(pid, SIGKILL);
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
    }
    ASSERT_EQ(0, access(mark.c_str(), F_OK)) << "the run ended before it logged its line";
    FILE* f = std::fopen(log.c_str(), "r");
    ASSERT_NE(nullptr, f);
    std::string out;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), f)) > 0;)
        out.append(chunk, n);
    std::fclose(f);
    EXPECT_NE(std::string::npos, out.find("a warning before the kill\n")) << out;
    // The killed process's scratch folder, which it named in its mark.
    if (FILE* m = std::fopen(mark.c_str(), "r")) {
        char childRoot[1024] = {};
        const size_t n = std::fread(childRoot, 1, sizeof(childRoot) - 1, m);
        std::fclose(m);
        const std::string folder(childRoot, n);
        if (folder.rfind("/tmp/ovshell-", 0) == 0) {
            EXPECT_EQ(0, std::system(("rm -rf '" + folder + "'").c_str()));
        }
    }
}

// The run of the case above, in its own process; skipped anywhere else.
TEST_F(SShellFixture, ARunThatIsKilled)
{
    const char* mark = std::getenv("OV_SHELL_KILL_MARK");
    if (!mark)
        GTEST_SKIP() << "the process that AKilledRunHasWrittenItsLinesBeforeTheKill kills";
    WriteGameData();
    CFakeMenus menus;
    GS_LoadMenu::SetMenuLoader(&menus);
    SOVGameOptions options = HeadlessOptions();
    options.MaxFrames = 1000000; // the kill comes long before, but a lost parent is no reason
                                 // to run for ever
    const std::string markPath = mark;
    const std::string ownRoot = root;
    int logged = 0;
    int splashFrames = 0;
    options.AfterFrame = [markPath, ownRoot, &logged, &splashFrames](int frame) {
        s_realMicros += 20000;
        if (TopKind() == GSK_SPLASH && ++splashFrames == 3) {
            platform::ScriptTouch(platform::ESE_TOUCH, 0, 500, 300);
            platform::ScriptTouch(platform::ESE_RELEASE, 0, 500, 300);
        }
        // On the main menu, when the start-up's reports (some of which flush the output
        // themselves) are all out.
        if (logged == 0 && TopKind() == GSK_MENU) {
            vantry::os::Printer::log("a warning before the kill", vantry::ELL_WARNING);
            logged = frame;
        }
        if (logged > 0 && frame == logged + 2) {
            // The killed process leaves its folder to the killer; the mark appears whole.
            WriteFile(markPath + ".part", ownRoot);
            std::rename((markPath + ".part").c_str(), markPath.c_str());
        }
    };
    OVGame game;
    game.start(options); // runs until it is killed
}

TEST_F(SShellFixture, AMissingMenuDataFileStopsTheBootWithAMessage)
{
    WriteGameData();
    std::remove((data + "menus.lvc").c_str());
    CFakeMenus menus;
    GS_LoadMenu::SetMenuLoader(&menus);
    SOVGameOptions options = HeadlessOptions();
    options.AfterFrame = [](int) { s_realMicros += 20000; };
    options.MaxFrames = 100;
    testing::internal::CaptureStdout();
    OVGame game;
    const int status = game.start(options);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(1, status);
    EXPECT_NE(std::string::npos, out.find("\"menus.lvc\" is missing"));
    EXPECT_EQ(0, menus.inits);
}

TEST_F(SShellFixture, MinimisedWindowNeitherUpdatesNorDraws)
{
    WriteGameData();
    CFakeMenus menus;
    GS_LoadMenu::SetMenuLoader(&menus);
    SOVGameOptions options = HeadlessOptions();
    int updatesWhileMinimised = -1;
    int sleeps100 = 0;
    options.SleepMs = [&](int ms) { sleeps100 += ms == 100; };
    options.AfterFrame = [&](int frame) {
        s_realMicros += 20000;
        Application* app = Application::GetInstance();
        if (frame == 2) {
            platform::ScriptWindowState(platform::EWS_THUMBNAIL);
            platform::ScriptKeyboard(true); // ignored while minimised
        }
        if (frame == 3)
            updatesWhileMinimised = app->m_frameCounter;
        if (frame == 6) {
            EXPECT_EQ(updatesWhileMinimised, app->m_frameCounter);
            EXPECT_TRUE(app->m_interrupted);
            platform::ScriptWindowState(platform::EWS_FULLSCREEN);
        }
        if (frame == 8) {
            EXPECT_FALSE(app->m_interrupted);
            EXPECT_GT(app->m_frameCounter, updatesWhileMinimised);
            platform::ScriptExit();
        }
    };
    OVGame game;
    EXPECT_EQ(0, game.start(options));
    EXPECT_EQ(4, sleeps100); // frames 3 to 6
}

// The virtual keyboard pauses the game as minimising does while the window is full screen; while
// the window is a thumbnail its events are ignored, so its hiding does not resume the game.
TEST_F(SShellFixture, TheKeyboardPausesAFullScreenGameAndIsIgnoredWhileMinimised)
{
    WriteGameData();
    CFakeMenus menus;
    GS_LoadMenu::SetMenuLoader(&menus);
    SOVGameOptions options = HeadlessOptions();
    std::vector<bool> interrupted;
    options.AfterFrame = [&](int frame) {
        s_realMicros += 20000;
        Application* app = Application::GetInstance();
        interrupted.push_back(app->m_interrupted);
        switch (frame) {
        case 2: platform::ScriptKeyboard(true); break;   // frame 3: paused
        case 3: platform::ScriptKeyboard(false); break;  // frame 4: resumed
        case 4: platform::ScriptWindowState(platform::EWS_THUMBNAIL); break;  // 5: paused
        case 5: platform::ScriptKeyboard(false); break;  // 6: ignored, still paused
        case 6: platform::ScriptWindowState(platform::EWS_FULLSCREEN); break;  // 7: resumed
        case 7: platform::ScriptExit(); break;
        default: break;
        }
    };
    OVGame game;
    EXPECT_EQ(0, game.start(options));
    EXPECT_EQ((std::vector<bool>{false, false, true, false, true, true, false}), interrupted);
}

TEST_F(SShellFixture, AWindowRunTakesMouseClicks)
{
    // Without a display of its own the test runs a private X server (Xvfb, installed by the
    // set-up script).
    const char* display = std::getenv("DISPLAY");
    std::unique_ptr<CPrivateXServer> server;
    if (!display || !*display) {
        server.reset(new CPrivateXServer());
        if (!server->Running())
            GTEST_SKIP() << "no X display, and no Xvfb to make one";
    }
    WriteGameData();
    CFakeMenus menus;
    GS_LoadMenu::SetMenuLoader(&menus);
    SOVGameOptions options = HeadlessOptions();
    options.Surface.AllowWindow = true;
    int splashFrames = 0;
    bool sawMenu = false;
    options.AfterFrame = [&](int frame) {
        s_realMicros += 20000;
        const int top = TopKind();
        if (top == GSK_SPLASH && ++splashFrames == 3) {
            platform::GLSurface* surface = Screen::GetInstance().getSurface();
            ASSERT_TRUE(surface->IsWindow());
            testsupport::SendMouseButton(surface, true, 512, 300);
            testsupport::SendMouseButton(surface, false, 512, 300);
        }
        sawMenu = sawMenu || top == GSK_MENU;
        if (sawMenu || frame > 300)
            platform::ScriptExit();
    };
    OVGame game;
    EXPECT_EQ(0, game.start(options));
    EXPECT_TRUE(sawMenu) << "a click dismissed the splash";
}
