// How the program starts and runs where a new user first meets it: the mode it draws in and why,
// a stop with a message when a headless run has nothing to follow, a script that minimises and
// restores on different frames, stale temporary files of an interrupted save, and the frame
// road's end (the GUI environment drawn over the game).
#include "engine/core/IDevice.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/gui/IGUIStaticText.h"
#include "game/app/AppGlobals.h"
#include "game/app/CGameSettings.h"
#include "game/app/SaveFile.h"
#include "tests/e2e/E2EFixture.h"

#include <cstdlib>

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
