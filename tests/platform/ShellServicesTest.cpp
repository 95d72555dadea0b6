/*
 * Exercises the platform services that a game calls: media playback, the folder its state objects
 * live in, scripted input, the browser call, locale, network and log settings. The media tests
 * share a fixture that builds a context under a fresh temporary root. A test drives that context
 * by calls and reads the result back as text through two descriptors. Playback time is a variable
 * the tests set, so nothing waits for real time. Settings and environment variables outlive a
 * single test, so the tests that change TMPDIR or OV_LOG put the old value back at their end.
 */
#include "platform/DeviceServices.h"
#include "platform/EventPump.h"
#include "platform/MediaRenderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The renderer's time, in the unit of the play time: moving it from 1000 to 2500 moves the
// position by 1500. It stands outside the fixture because TestClock is a plain function with no
// argument through which to reach an object.
std::uint64_t s_now = 0;
std::uint64_t TestClock()
{
    return s_now;
}

// The renderer over a private state-object root, its clock in the test's hands.
struct SRendererFixture : ::testing::Test
{
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal. It makes the folder with mode 0700, as private as a root has to be.
        char templ[] = "/tmp/ovpps-XXXXXX";
        root = mkdtemp(templ);
        platform::SetPpsRoot(root);
        platform::SetMediaClock(&TestClock);
        // The file written below has no real running time; its length is this setting. Started at
        // 1000, it ends at 4000.
        platform::SetMediaPlayTime(3000);
        s_now = 1000;
        video = root + "/intro.mp4";
        FILE* f = std::fopen(video.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fputs("not really a video", f);
        std::fclose(f);
        connection = platform::MrConnect(nullptr);
        // The wide mode is asked for on purpose: StateObjectsAreOwnerOnly checks that the
        // published files come out narrower.
        context = platform::MrContextCreate(connection, "ctx", 0, 0777);
        ASSERT_NE(nullptr, context);
        // The leading /pps stands for the root set above, so on disk this is root +
        // "/services/multimedia/renderer/context/ctx/state". It is opened after the context is
        // made, since the context publishes it.
        state = platform::PpsOpen("/pps/services/multimedia/renderer/context/ctx/state");
        status = platform::PpsOpen("/pps/services/multimedia/renderer/context/ctx/status");
    }
    // Undoes SetUp in reverse: descriptors, context, connection, then the global clock and root,
    // so that later tests do not run on s_now or publish into the folder that is removed last.
    void TearDown() override
    {
        platform::PpsClose(state);
        platform::PpsClose(status);
        platform::MrContextDestroy(context);
        platform::MrDisconnect(connection);
        platform::SetMediaClock(nullptr);
        platform::SetPpsRoot("");
        std::string command = "rm -rf '" + root + "'";
        EXPECT_EQ(0, std::system(command.c_str()));
    }
    // Gives the object's current text, up to 199 bytes, and an empty string when the read fails.
    // Tests call it repeatedly on one descriptor without rewinding and expect the newest state
    // each time.
    std::string Text(int fd)
    {
        char buffer[200];
        const int n = platform::PpsRead(fd, buffer, sizeof(buffer) - 1);
        return n < 0 ? "" : std::string(buffer, std::size_t(n));
    }
    std::string root;
    std::string video;
    platform::SMediaConnection* connection = nullptr;
    platform::SMediaContext* context = nullptr;
    int state = -1;
    int status = -1;
};

} // namespace

TEST_F(SRendererFixture, AnExistingFilePlaysForItsTimeOnTheClock)
{
    ASSERT_EQ(0, platform::MrInputAttach(context, video.c_str(), "track"));
    ASSERT_EQ(0, platform::MrPlay(context));
    // Between rows only the clock changes, so the end of playback has to follow from time alone.
    // 3999 is the last playing moment; at 1000 + 3000 = 4000 the state turns to stopped and the
    // position rests at the full length.
    const struct
    {
        std::uint64_t at;
        const char* state;
        const char* position;
    } timeline[] = {{1000, "state::playing", "position::0"},
                    {2500, "state::playing", "position::1500"},
                    {3999, "state::playing", "position::2999"},
                    {4000, "state::stopped", "position::3000"}};
    for (const auto& t : timeline) {
        s_now = t.at;
        EXPECT_NE(std::string::npos, Text(state).find(t.state)) << t.at;
        EXPECT_NE(std::string::npos, Text(status).find(t.position)) << t.at;
    }
}

// Played from 1000 to 2200, the position is 1200, and the stop holds it there. Playing resumes at
// 9000, the seek sets 1200, and 500 later the position is 1700; the 6800 spent stopped do not
// count.
TEST_F(SRendererFixture, StopAndSeekKeepThePositionForAResume)
{
    ASSERT_EQ(0, platform::MrInputAttach(context, video.c_str(), "track"));
    platform::MrPlay(context);
    s_now = 2200;
    platform::MrStop(context);
    EXPECT_NE(std::string::npos, Text(state).find("state::stopped"));
    s_now = 9000; // time passes while stopped
    platform::MrPlay(context);
    platform::MrSeek(context, "1200");
    s_now = 9500;
    EXPECT_NE(std::string::npos, Text(status).find("position::1700"));
    // The whole text has to be a number: digits followed by a letter are refused, not cut short.
    EXPECT_EQ(-1, platform::MrSeek(context, "12x"));
}

// A failed attach leaves an error text on the context, and a later play is refused too, as there
// is no input to play.
TEST_F(SRendererFixture, AMissingFileEndsAtOnce)
{
    EXPECT_EQ(-1, platform::MrInputAttach(context, (root + "/missing.mp4").c_str(), "track"));
    EXPECT_NE(std::string(""), platform::MrErrorInfo(context));
    EXPECT_EQ(-1, platform::MrPlay(context));
    EXPECT_EQ(std::string::npos, Text(state).find("state::playing"));
}

TEST_F(SRendererFixture, StateObjectsAreOwnerOnly)
{
    struct stat st;
    for (const char* name : {"state", "status"}) {
        const std::string path = root + "/services/multimedia/renderer/context/ctx/" + name;
        ASSERT_EQ(0, stat(path.c_str(), &st)) << name;
        EXPECT_EQ(0600u, st.st_mode & 0777u) << name; // asked for 0777
    }
    ASSERT_EQ(0, stat((root + "/services/multimedia/renderer/context/ctx").c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777u);
    // Paths outside the published tree are not opened.
    EXPECT_EQ(-1, platform::PpsOpen("/etc/passwd"));
    // This path has the right prefix but climbs out of the tree, so looking at the prefix alone
    // would not be enough.
    EXPECT_EQ(-1, platform::PpsOpen("/pps/../../etc/passwd"));
    // The context's name becomes a folder name under the root, so a name that leads elsewhere
    // gives no context.
    EXPECT_EQ(nullptr, platform::MrContextCreate(connection, "../escape", 0, 0600));
    EXPECT_EQ(nullptr, platform::MrContextCreate(connection, "ctx", 0, 0600)); // in use
}

// The default root lies in the shared temporary folder: a name that someone made beforehand as
// a folder open to others or as a link is not used, and no context publishes under a root that
// others can enter.
TEST(PlatformServices, StateObjectRootIsAPrivateFolder)
{
    char templ[] = "/tmp/ovppstmp-XXXXXX";
    // TMPDIR is pointed at a folder of the test's own, so the default root can be prepared and
    // deleted without touching the user's real one.
    const std::string tmp = mkdtemp(templ);
    const char* oldTmp = std::getenv("TMPDIR");
    // Copied, because setenv may invalidate the text getenv returned. Afterwards oldTmp only tells
    // whether the variable was set.
    const std::string savedTmp = oldTmp ? oldTmp : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    const std::string usual = tmp + "/ovgame-pps-" + std::to_string(getuid());
    const std::string elsewhere = tmp + "/elsewhere";
    ASSERT_EQ(0, mkdir(elsewhere.c_str(), 0700));
    struct SCase
    {
        const char* what;
        int prepare; // 0 nothing, 1 a folder open to everyone, 2 a link to another folder
        bool usualNameUsed;
    };
    const SCase cases[] = {
        {"made by the renderer", 0, true},
        {"a folder open to others", 1, false},
        {"a link", 2, false},
    };
    for (const SCase& c : cases) {
        // Clears what the case before left, including fallback names that extend the usual one.
        // The star stands outside the quotes so that the shell expands it; rm removes a link
        // itself, not the folder it leads to.
        std::system(("rm -rf '" + usual + "' '" + usual + "'-*").c_str());
        if (c.prepare == 1) {
            ASSERT_EQ(0, mkdir(usual.c_str(), 0700)) << c.what;
            // A separate chmod is needed because the umask would take bits away from the mode
            // given to mkdir.
            ASSERT_EQ(0, chmod(usual.c_str(), 0777)) << c.what;
        } else if (c.prepare == 2) {
            ASSERT_EQ(0, symlink(elsewhere.c_str(), usual.c_str())) << c.what;
        }
        platform::SetPpsRoot("");
        const std::string root = platform::GetPpsRoot();
        EXPECT_EQ(c.usualNameUsed, root == usual) << c.what << ": " << root;
        struct stat st;
        // lstat does not follow links, so a root that is itself a link would fail the folder check
        // below.
        ASSERT_EQ(0, lstat(root.c_str(), &st)) << c.what;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.what;
        EXPECT_EQ(0700u, st.st_mode & 0777u) << c.what;
        platform::SMediaConnection* connection = platform::MrConnect(nullptr);
        platform::SMediaContext* context =
            platform::MrContextCreate(connection, "rootcase", 0, 0600);
        EXPECT_NE(nullptr, context) << c.what;
        platform::MrContextDestroy(context);
        platform::MrDisconnect(connection);
    }
    struct stat st;
    EXPECT_NE(0, lstat((elsewhere + "/services").c_str(), &st)); // nothing went through the link

    // A root given explicitly is used only when private.
    ASSERT_EQ(0, chmod(elsewhere.c_str(), 0755));
    // Mode 0755 lets others enter and read but not write, and that is already too open. The
    // refusal shows when a context is created.
    platform::SetPpsRoot(elsewhere);
    platform::SMediaConnection* connection = platform::MrConnect(nullptr);
    EXPECT_EQ(nullptr, platform::MrContextCreate(connection, "rootcase", 0, 0600));
    platform::MrDisconnect(connection);

    platform::SetPpsRoot("");
    if (oldTmp)
        setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_EQ(0, std::system(("rm -rf '" + tmp + "'").c_str()));
}

TEST(PlatformEvents, ScriptedEventsComeInOrderOnlyWhileRunning)
{
    platform::ClearScriptedEvents();
    platform::EventsShutdown();
    // Events scripted while the pump is stopped are kept, not dropped: they come out after
    // EventsInitialize, in one order across screen, navigator and keyboard.
    platform::ScriptTouch(platform::ESE_TOUCH, 3, 10, 20);
    platform::ScriptWindowState(platform::EWS_THUMBNAIL);
    platform::ScriptKeyboard(true);
    platform::ScriptExit();
    platform::SPlatformEvent e;
    EXPECT_FALSE(platform::GetEvent(e)) << "stopped pump delivers nothing";
    platform::EventsInitialize();
    const struct
    {
        int domain;
        int code;
    } expected[] = {{platform::EED_SCREEN, platform::ESE_TOUCH},
                    {platform::EED_NAVIGATOR, platform::ENE_WINDOW_STATE},
                    {platform::EED_KEYBOARD, platform::EKE_SHOWN},
                    {platform::EED_NAVIGATOR, platform::ENE_EXIT}};
    for (const auto& x : expected) {
        ASSERT_TRUE(platform::GetEvent(e));
        EXPECT_EQ(x.domain, e.Domain);
        EXPECT_EQ(x.code, e.Code);
    }
    EXPECT_FALSE(platform::GetEvent(e));
    platform::EventsShutdown();
}

TEST(PlatformServices, BrowserTakesOnlyWebAddresses)
{
    const struct
    {
        const char* url;
        bool accepted;
    } cases[] = {{"https://example.org/a", true}, {"HTTP://example.org", true},
                 {"file:///etc/passwd", false},   {"javascript:alert(1)", false},
                 {"ftp://example.org", false},    {"", false},
                 {nullptr, false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.accepted, platform::NavInvoke(c.url)) << (c.url ? c.url : "null");
    // The five refused addresses after it leave the last accepted one in place, with its capitals
    // unchanged although the scheme is matched without regard to case.
    EXPECT_EQ("HTTP://example.org", platform::LastInvokedUrl());
}

TEST(PlatformServices, LocaleAndNetworkOverrides)
{
    std::string language, region;
    const struct
    {
        const char* locale;
        const char* language;
        // Language and region are parted by "_" or "-", and what follows "." or "@" is dropped:
        // "sv-SE@euro" gives "sv" and "SE". Without a region the text is empty, which also clears
        // the one from the row before.
        const char* region;
    } cases[] = {{"pt_BR", "pt", "BR"}, {"de_DE.UTF-8", "de", "DE"}, {"ja", "ja", ""},
                 {"sv-SE@euro", "sv", "SE"}};
    for (const auto& c : cases) {
        platform::SetLocale(c.locale);
        platform::LocaleGet(language, region);
        EXPECT_EQ(c.language, language) << c.locale;
        EXPECT_EQ(c.region, region) << c.locale;
    }
    platform::SetLocale(nullptr);
    // Starts as true, so the false expected below can only have been written by the call.
    bool available = true;
    platform::SetNetworkAvailability(0);
    EXPECT_TRUE(platform::NetStatusGetAvailability(available));
    EXPECT_FALSE(available);
    platform::SetNetworkAvailability(-1);
}

// OV_LOG chooses how much a run prints: warnings and errors unless it asks for more or less;
// information lines are printed only at "info".
TEST(ShellServices, TheLogSettingComesFromTheEnvironment)
{
    const char* old = std::getenv("OV_LOG");
    const std::string saved = old ? old : "";
    const struct
    {
        const char* value; // null: unset
        int level;
    } cases[] = {{nullptr, 2}, {"info", 1}, {"INFO", 1}, {"warning", 2},
                 {"error", 3}, {"", 2},     {"loud", 2}};
    for (const auto& c : cases) {
        if (c.value)
            setenv("OV_LOG", c.value, 1);
        else
            unsetenv("OV_LOG");
        // The variable is looked up anew at each call; a level remembered from the first row would
        // fail the next.
        EXPECT_EQ(c.level, platform::LogLevelSetting()) << (c.value ? c.value : "(unset)");
        testing::internal::CaptureStdout();
        platform::PrintInfo("step %d\n", 7);
        EXPECT_EQ(c.level == 1 ? "step 7\n" : "", testing::internal::GetCapturedStdout())
            << (c.value ? c.value : "(unset)");
    }
    if (old)
        setenv("OV_LOG", saved.c_str(), 1);
    else
        unsetenv("OV_LOG");
}
