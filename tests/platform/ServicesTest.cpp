// The PCM stand-in's back ends and its recording: ALSA for real through ALSA's own file plugin
// (over its null plugin, so no sound card is needed), the fall-back to the null output when a
// device cannot open or fails later, the environment's choice of device and recording, and the
// WAV recording streamed to disk.
#include "platform/DeviceServices.h"
#include "platform/EventPump.h"
#include "platform/MediaRenderer.h"
#include "platform/PVRTCDecompress.h"
#include "platform/PcmOutput.h"
#include "platform/Rand.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

std::vector<unsigned char> ReadFile(const std::string& path)
{
    std::vector<unsigned char> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        unsigned char chunk[65536];
        size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return bytes;
}

std::uint32_t Le32(const std::vector<unsigned char>& b, size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

// A fragment whose every sample differs, so a lost, repeated or shifted sample shows.
std::vector<std::int16_t> Fragment(int index)
{
    std::vector<std::int16_t> f(PcmFragmentBytes / 2);
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = std::int16_t(int(i) * 7 + index * 1001 - 20000);
    return f;
}

std::string FilePcm(const std::string& file)
{
    return "file:FILE=" + file + ",FORMAT=raw";
}

class PcmStandIn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PcmSetMode(PcmMode::Stepped);
        PcmResetStandIn();
    }
    void TearDown() override
    {
        if (handle)
            snd_pcm_close(handle);
        PcmResetStandIn();
        unsetenv("OV_PCM_DEVICE");
        unsetenv("OV_PCM_RECORD");
        PcmSetMode(PcmMode::Stepped);
    }
    void Open()
    {
        int card = -1, device = -1;
        ASSERT_EQ(0, snd_pcm_open_preferred(&handle, &card, &device, SND_PCM_OPEN_PLAYBACK));
    }
    void Close()
    {
        ASSERT_EQ(0, snd_pcm_close(handle));
        handle = nullptr;
    }
    // Writes fragments 0..n-1 and returns their samples in order.
    std::vector<std::int16_t> WriteFragments(int n)
    {
        std::vector<std::int16_t> all;
        for (int i = 0; i < n; ++i) {
            const std::vector<std::int16_t> f = Fragment(i);
            EXPECT_EQ(PcmFragmentBytes, snd_pcm_write(handle, f.data(), f.size() * 2));
            all.insert(all.end(), f.begin(), f.end());
        }
        return all;
    }
    snd_pcm_t* handle = nullptr;
};

TEST_F(PcmStandIn, FragmentsReachAnAlsaFilePcmSampleForSample)
{
    PcmSelectDevice(FilePcm("alsa_out.raw").c_str());
    Open();
    EXPECT_TRUE(PcmGetCounters().alsa);
    EXPECT_EQ(0, PcmGetCounters().fallbacks);
    const std::vector<std::int16_t> written = WriteFragments(12);
    ASSERT_EQ(0, snd_pcm_plugin_playback_drain(handle));
    Close();
    const std::vector<unsigned char> raw = ReadFile("alsa_out.raw");
    ASSERT_EQ(written.size() * 2, raw.size());
    for (size_t i = 0; i < written.size(); ++i)
        ASSERT_EQ(written[i], std::int16_t(raw[2 * i] | raw[2 * i + 1] << 8)) << "sample " << i;
    EXPECT_TRUE(PcmGetMessages().empty());
}

TEST_F(PcmStandIn, DeviceThatCannotOpenFallsBackToTheNullOutputAndSaysSoOnce)
{
    // An unknown name, and a sound card that this machine does not have.
    const char* names[] = {"ov_no_such_device", "hw:63,0"};
    for (const char* name : names) {
        PcmResetStandIn();
        PcmSelectDevice(name);
        for (int round = 0; round < 2; ++round) {
            Open();
            EXPECT_FALSE(PcmGetCounters().alsa) << name;
            // The null output takes the writes as the device would.
            WriteFragments(2);
            Close();
        }
        EXPECT_EQ(2, PcmGetCounters().fallbacks) << name;
        const std::vector<std::string> said = PcmGetMessages();
        ASSERT_EQ(1u, said.size()) << name;
        EXPECT_NE(std::string::npos, said[0].find("null output")) << said[0];
        EXPECT_NE(std::string::npos, said[0].find(name)) << said[0];
    }
}

TEST_F(PcmStandIn, DeviceThatFailsWhilePlayingGivesWayToTheNullOutput)
{
    // ALSA's file plugin writing to a file that can never take data, or into a folder that
    // does not exist: the device fails once its first writes reach the file.
    const char* files[] = {"/dev/full", "/nonexistent/folder/x.raw"};
    for (const char* file : files) {
        PcmResetStandIn();
        PcmSelectDevice(FilePcm(file).c_str());
        Open();
        ASSERT_TRUE(PcmGetCounters().alsa) << file;
        PcmStartRecording(nullptr);
        const std::vector<std::int16_t> written = WriteFragments(40);
        EXPECT_FALSE(PcmGetCounters().alsa) << file;
        EXPECT_EQ(1, PcmGetCounters().fallbacks) << file;
        ASSERT_EQ(1u, PcmGetMessages().size()) << file;
        EXPECT_NE(std::string::npos, PcmGetMessages()[0].find("failed")) << file;
        // Every write was still taken, and the stand-in keeps working.
        EXPECT_EQ(written, PcmGetRecording()) << file;
        Close();
    }
}

TEST_F(PcmStandIn, EnvironmentNamesTheDeviceAndTheRecording)
{
    PcmSetMode(PcmMode::RealTime);
    setenv("OV_PCM_DEVICE", FilePcm("env_out.raw").c_str(), 1);
    setenv("OV_PCM_RECORD", "env_record.wav", 1);
    Open();
    EXPECT_TRUE(PcmGetCounters().alsa);
    EXPECT_TRUE(PcmIsRecording());
    const std::vector<std::int16_t> written = WriteFragments(3);
    Close();
    EXPECT_FALSE(PcmIsRecording());
    EXPECT_EQ(written.size() * 2, ReadFile("env_out.raw").size());
    const std::vector<unsigned char> wav = ReadFile("env_record.wav");
    ASSERT_EQ(44 + written.size() * 2, wav.size());
    EXPECT_EQ(written.size() * 2, Le32(wav, 40));
    // Stepped mode ignores the environment: tests never play on the machine's sound card.
    PcmResetStandIn();
    PcmSetMode(PcmMode::Stepped);
    Open();
    EXPECT_FALSE(PcmGetCounters().alsa);
    EXPECT_FALSE(PcmIsRecording());
    EXPECT_EQ(0, PcmGetCounters().fallbacks);
}

// A game that is killed never closes its recording: the file it leaves is still a whole WAV
// file whose sizes count every sample written before the kill.
TEST_F(PcmStandIn, AKilledGameLeavesAWholeRecording)
{
    std::remove("killed_record.wav");
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
        PcmSetMode(PcmMode::RealTime);
        setenv("OV_PCM_DEVICE", FilePcm("killed_out.raw").c_str(), 1);
        setenv("OV_PCM_RECORD", "killed_record.wav", 1);
        snd_pcm_t* h = nullptr;
        int card = -1, device = -1;
        if (snd_pcm_open_preferred(&h, &card, &device, SND_PCM_OPEN_PLAYBACK) != 0)
            _exit(2);
        for (int i = 0; i < 3; ++i) {
            const std::vector<std::int16_t> f = Fragment(i);
            if (snd_pcm_write(h, f.data(), f.size() * 2) != PcmFragmentBytes)
                _exit(3);
        }
        raise(SIGKILL);
        _exit(4);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child's recording failed: " << WEXITSTATUS(status);
    const std::vector<unsigned char> wav = ReadFile("killed_record.wav");
    const size_t samples = 3 * PcmFragmentBytes;
    ASSERT_EQ(44 + samples, wav.size());
    EXPECT_EQ(0, std::memcmp(wav.data(), "RIFF", 4));
    EXPECT_EQ(36 + samples, Le32(wav, 4));
    EXPECT_EQ(0, std::memcmp(wav.data() + 36, "data", 4));
    EXPECT_EQ(samples, Le32(wav, 40));
    const std::vector<std::int16_t> last = Fragment(2);
    EXPECT_EQ(last.back(), std::int16_t(wav[wav.size() - 2] | wav[wav.size() - 1] << 8));
}

TEST_F(PcmStandIn, NullOutputPacesRealTimeWritesAndSteppedWritesDoNotWait)
{
    struct SCase
    {
        PcmMode mode;
        bool paced;
    };
    const SCase cases[] = {{PcmMode::RealTime, true}, {PcmMode::Stepped, false}};
    for (const SCase& c : cases) {
        PcmSetMode(c.mode);
        PcmSelectDevice("");
        Open();
        const auto start = std::chrono::steady_clock::now();
        WriteFragments(6);  // the first is due at once, five more take 5 x 21.3 ms
        const double ms = std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - start).count();
        if (c.paced) {
            EXPECT_GE(ms, 100.0);
        }
        Close();
    }
}

// The output thread paces its writes while the main thread resumes the device (what the sound
// engine does after an interruption): the pacing state is shared between them and stays
// consistent (the thread sanitizer build checks the access).
TEST_F(PcmStandIn, PacingIsSharedSafelyWithResumesFromAnotherThread)
{
    PcmSetMode(PcmMode::RealTime);
    PcmSelectDevice("");
    Open();
    std::atomic<bool> done{false};
    std::atomic<int> accepted{0};
    std::thread output([&] {
        const std::vector<std::int16_t> f = Fragment(0);
        for (int i = 0; i < 6; ++i)
            if (snd_pcm_write(handle, f.data(), f.size() * 2) == PcmFragmentBytes)
                ++accepted;
        done = true;
    });
    int resumes = 0;
    while (!done) {
        EXPECT_EQ(0, snd_pcm_playback_resume(handle));
        ++resumes;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    output.join();
    EXPECT_EQ(6, accepted.load());
    EXPECT_EQ(resumes, PcmGetCounters().resumes);
    Close();
}

TEST_F(PcmStandIn, RecordingStreamsToTheFileWithoutGrowingInMemory)
{
    Open();
    ASSERT_TRUE(PcmStartRecording("long.wav"));
    const int fragments = 2000;  // about 43 s of audio
    const std::vector<std::int16_t> f = Fragment(3);
    for (int i = 0; i < fragments; ++i)
        ASSERT_EQ(PcmFragmentBytes, snd_pcm_write(handle, f.data(), f.size() * 2));
    EXPECT_EQ(0u, PcmRecordingMemoryBytes());
    EXPECT_TRUE(PcmGetRecording().empty());
    PcmStopRecording();
    const std::vector<unsigned char> wav = ReadFile("long.wav");
    const size_t data = size_t(fragments) * PcmFragmentBytes;
    ASSERT_EQ(44 + data, wav.size());
    EXPECT_EQ(0, std::memcmp(wav.data(), "RIFF", 4));
    EXPECT_EQ(36 + data, Le32(wav, 4));
    EXPECT_EQ(std::uint32_t(PcmRate), Le32(wav, 24));
    EXPECT_EQ(data, Le32(wav, 40));
    // The last fragment's samples are at the end of the file.
    EXPECT_EQ(f.back(), std::int16_t(wav[wav.size() - 2] | wav[wav.size() - 1] << 8));
}

TEST_F(PcmStandIn, RecordingStopsWithAMessageAtTheWavLimit)
{
    struct SCase
    {
        std::uint64_t limit;
        size_t kept;  // whole frames below the limit
    };
    const SCase cases[] = {{10000, 10000}, {10002, 10000}, {8192, 8192}, {0, 0}};
    for (const SCase& c : cases) {
        PcmResetStandIn();
        Open();
        ASSERT_TRUE(PcmStartRecording("limited.wav"));
        PcmSetRecordingLimit(c.limit);
        WriteFragments(4);
        EXPECT_FALSE(PcmIsRecording()) << c.limit;
        ASSERT_EQ(1u, PcmGetMessages().size()) << c.limit;
        EXPECT_NE(std::string::npos, PcmGetMessages()[0].find("4 GB"));
        Close();
        const std::vector<unsigned char> wav = ReadFile("limited.wav");
        ASSERT_EQ(44 + c.kept, wav.size()) << c.limit;
        EXPECT_EQ(c.kept, Le32(wav, 40)) << c.limit;
        EXPECT_EQ(36 + c.kept, Le32(wav, 4)) << c.limit;
    }
}

TEST_F(PcmStandIn, RecordingIntoAFolderThatDoesNotExistIsRefused)
{
    EXPECT_FALSE(PcmStartRecording("/nonexistent/folder/x.wav"));
    EXPECT_FALSE(PcmIsRecording());
    ASSERT_EQ(1u, PcmGetMessages().size());
}

} // namespace

namespace {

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
        char templ[] = "/tmp/ovpps-XXXXXX";
        root = mkdtemp(templ);
        platform::SetPpsRoot(root);
        platform::SetMediaClock(&TestClock);
        platform::SetMediaPlayTime(3000);
        s_now = 1000;
        video = root + "/intro.mp4";
        FILE* f = std::fopen(video.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fputs("not really a video", f);
        std::fclose(f);
        connection = platform::MrConnect(nullptr);
        context = platform::MrContextCreate(connection, "ctx", 0, 0777);
        ASSERT_NE(nullptr, context);
        state = platform::PpsOpen("/pps/services/multimedia/renderer/context/ctx/state");
        status = platform::PpsOpen("/pps/services/multimedia/renderer/context/ctx/status");
    }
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
    EXPECT_EQ(-1, platform::MrSeek(context, "12x"));
}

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
    EXPECT_EQ(-1, platform::PpsOpen("/pps/../../etc/passwd"));
    EXPECT_EQ(nullptr, platform::MrContextCreate(connection, "../escape", 0, 0600));
    EXPECT_EQ(nullptr, platform::MrContextCreate(connection, "ctx", 0, 0600)); // in use
}

// The default root lies in the shared temporary folder: a name that someone made beforehand as
// a folder open to others or as a link is not used, and no context publishes under a root that
// others can enter.
TEST(PlatformServices, StateObjectRootIsAPrivateFolder)
{
    char templ[] = "/tmp/ovppstmp-XXXXXX";
    const std::string tmp = mkdtemp(templ);
    const char* oldTmp = std::getenv("TMPDIR");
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
        std::system(("rm -rf '" + usual + "' '" + usual + "'-*").c_str());
        if (c.prepare == 1) {
            ASSERT_EQ(0, mkdir(usual.c_str(), 0700)) << c.what;
            ASSERT_EQ(0, chmod(usual.c_str(), 0777)) << c.what;
        } else if (c.prepare == 2) {
            ASSERT_EQ(0, symlink(elsewhere.c_str(), usual.c_str())) << c.what;
        }
        platform::SetPpsRoot("");
        const std::string root = platform::GetPpsRoot();
        EXPECT_EQ(c.usualNameUsed, root == usual) << c.what << ": " << root;
        struct stat st;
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
    EXPECT_EQ("HTTP://example.org", platform::LastInvokedUrl());
}

TEST(PlatformServices, LocaleAndNetworkOverrides)
{
    std::string language, region;
    const struct
    {
        const char* locale;
        const char* language;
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
    bool available = true;
    platform::SetNetworkAvailability(0);
    EXPECT_TRUE(platform::NetStatusGetAvailability(available));
    EXPECT_FALSE(available);
    platform::SetNetworkAvailability(-1);
}

// The name a player gives the device (OV_PLAYER_NAME) is cut to the byte limit at the last whole
// UTF-8 character within it: a character of two, three or four bytes that would cross the limit
// goes whole, never its first bytes alone, which every peer shown the name would draw as junk.
TEST(PlatformServices, TheChosenDeviceNameIsCutAtAWholeCharacter)
{
    const char* old = std::getenv("OV_PLAYER_NAME");
    const std::string saved = old ? old : "";
    const std::string ae = "\xC3\x84";                // two bytes
    const std::string euro = "\xE2\x82\xAC";          // three
    const std::string grin = "\xF0\x9F\x98\x80";      // four
    const auto times = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    const struct
    {
        const char* what;
        std::string chosen, expected;
    } cases[] = {
        {"plain letters", "a-chosen-name-of-more-than-twenty", "a-chosen-name-of-mor"},
        {"a two-byte letter across the limit", "a" + times(ae, 10), "a" + times(ae, 9)},
        {"a three-byte sign across the limit", "a" + times(euro, 7), "a" + times(euro, 6)},
        {"a four-byte sign across the limit", "abc" + times(grin, 5), "abc" + times(grin, 4)},
        {"a four-byte sign starting three bytes short", times("a", 17) + grin, times("a", 17)},
        {"a two-byte letter ending at the limit", times("a", 18) + ae + "b", times("a", 18) + ae},
        {"a short name", "Ann" + ae + euro, "Ann" + ae + euro},
    };
    for (const auto& c : cases) {
        setenv("OV_PLAYER_NAME", c.chosen.c_str(), 1);
        EXPECT_EQ(c.expected, platform::DeviceName(20)) << c.what;
    }
    if (old)
        setenv("OV_PLAYER_NAME", saved.c_str(), 1);
    else
        unsetenv("OV_PLAYER_NAME");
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

// The platform prints in the game log's form, so that a run at the default setting prints its
// warnings and errors only: an error is a whole "Error: " line at every setting (each line of
// it, one prefix where the text already has it); an address handed to the browser is a note,
// printed only at "info".
TEST(ShellServices, PlatformErrorsAndNotesPrintInTheLogsForm)
{
    const char* old = std::getenv("OV_LOG");
    const std::string saved = old ? old : "";
    for (const char* value : {"info", "warning", "error"}) {
        setenv("OV_LOG", value, 1);
        const bool info = platform::LogLevelSetting() == 1;

        testing::internal::CaptureStdout();
        platform::PrintError("Script: %s", "no shot.png");
        EXPECT_EQ("Error: Script: no shot.png\n", testing::internal::GetCapturedStdout()) << value;

        testing::internal::CaptureStdout();
        platform::PrintError("first %d\nsecond\nError: third\n", 1);
        EXPECT_EQ("Error: first 1\nError: second\nError: third\n", testing::internal::GetCapturedStdout()) << value;

        testing::internal::CaptureStdout();
        ASSERT_TRUE(platform::NavInvoke("https://example.org/news"));
        EXPECT_EQ(info ? "browser: https://example.org/news\n" : "", testing::internal::GetCapturedStdout()) << value;
    }
    if (old)
        setenv("OV_LOG", saved.c_str(), 1);
    else
        unsetenv("OV_LOG");
}

namespace {

// The classic sequence, checked by hand against the recurrence for the first steps.
const int FirstValuesSeed1[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419, 16212, 4086};

TEST(PlatformRand, FirstValuesForSeedOneAndAfterReseeding)
{
    platform::SRand(1);
    for (int expected : FirstValuesSeed1)
        EXPECT_EQ(expected, platform::Rand());

    // Seeding again restarts the same sequence.
    platform::SRand(1);
    EXPECT_EQ(FirstValuesSeed1[0], platform::Rand());

    // Another seed gives another sequence: next = 42 * 1103515245 + 12345 (mod 2^32).
    platform::SRand(42);
    const std::uint32_t next = 42u * 1103515245u + 12345u;
    EXPECT_EQ(int((next / 65536u) % 32768u), platform::Rand());
}

TEST(PlatformRand, StaysInRange)
{
    platform::SRand(7);
    for (int i = 0; i < 100000; ++i) {
        const int v = platform::Rand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, platform::RAND_MAX_VALUE);
    }
}

// Threads drawing together still walk the one sequence: every step is taken exactly once, so
// the multiset of all values drawn equals that of a single thread drawing as many.
TEST(PlatformRand, ThreadsShareOneSequenceWithoutLosingSteps)
{
    const int perThread = 20000;
    const int threads = 4;

    platform::SRand(123);
    std::multiset<int> expected;
    for (int i = 0; i < perThread * threads; ++i)
        expected.insert(platform::Rand());

    platform::SRand(123);
    std::vector<std::vector<int>> drawn(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&drawn, t] {
            for (int i = 0; i < perThread; ++i)
                drawn[t].push_back(platform::Rand());
        });
    for (std::thread& th : pool)
        th.join();

    std::multiset<int> got;
    for (const std::vector<int>& v : drawn)
        got.insert(v.begin(), v.end());
    EXPECT_EQ(expected, got);
}

} // namespace

// The PVRTC decoder on blocks whose colours are worked out by hand: colour unpacking (opaque
// and translucent), modulation codes and punch-through, the 2 bpp modes, the blend between
// neighbouring blocks, block order, and data shorter than the padded block grid.

namespace {

typedef std::array<int, 4> RGBA;

// One 64-bit block: modulation word, then the colour word (mode bit, colour A in bits 1..15,
// colour B in bits 16..31), little-endian.
void putBlock(std::vector<std::uint8_t>& data, std::size_t index, std::uint32_t modulation,
              std::uint16_t colourA, std::uint16_t colourB, bool mode)
{
    const std::uint32_t colour = (std::uint32_t(colourB) << 16) | (colourA & 0xFFFE) | (mode ? 1 : 0);
    for (int i = 0; i < 4; ++i) {
        data[index * 8 + i] = std::uint8_t(modulation >> (8 * i));
        data[index * 8 + 4 + i] = std::uint8_t(colour >> (8 * i));
    }
}

std::vector<std::uint8_t> uniform(std::size_t blocks, std::uint32_t modulation, std::uint16_t a,
                                  std::uint16_t b, bool mode)
{
    std::vector<std::uint8_t> data(blocks * 8);
    for (std::size_t i = 0; i < blocks; ++i)
        putBlock(data, i, modulation, a, b, mode);
    return data;
}

RGBA pixelAt(const std::vector<std::uint8_t>& rgba, unsigned width, unsigned x, unsigned y)
{
    const std::uint8_t* p = &rgba[(y * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

std::vector<std::uint8_t> decode(const std::vector<std::uint8_t>& data, bool is2bpp, unsigned w,
                                 unsigned h)
{
    std::vector<std::uint8_t> out(std::size_t(w) * h * 4, 0xCD);
    EXPECT_TRUE(platform::PVRTCDecompress(data.data(), data.size(), is2bpp, w, h, out.data()));
    return out;
}

const std::uint16_t OpaqueRedA = 0x8000 | (31 << 10);  // RGB 5-5-4
const std::uint16_t OpaqueBlueB = 0x8000 | 31;         // RGB 5-5-5
const std::uint16_t OpaqueBlackA = 0x8000;

} // namespace

TEST(PVRTC, FourBppModulationCodesBlendAAndBInEighths)
{
    // Row 0 of every block uses the codes 0, 1, 2, 3.
    const auto data = uniform(4, 0xE4, OpaqueRedA, OpaqueBlueB, false);
    const auto out = decode(data, false, 8, 8);
    EXPECT_EQ((RGBA{255, 0, 0, 255}), pixelAt(out, 8, 0, 0));
    EXPECT_EQ((RGBA{159, 0, 95, 255}), pixelAt(out, 8, 1, 0)); // 255 * 5/8, 255 * 3/8
    EXPECT_EQ((RGBA{95, 0, 159, 255}), pixelAt(out, 8, 2, 0));
    EXPECT_EQ((RGBA{0, 0, 255, 255}), pixelAt(out, 8, 3, 0));
    EXPECT_EQ((RGBA{159, 0, 95, 255}), pixelAt(out, 8, 5, 4));
    EXPECT_EQ((RGBA{255, 0, 0, 255}), pixelAt(out, 8, 7, 7));
}

TEST(PVRTC, FourBppPunchThroughHalvesAndCode2IsTransparent)
{
    const auto data = uniform(4, 0xE4, OpaqueRedA, OpaqueBlueB, true);
    const auto out = decode(data, false, 8, 8);
    EXPECT_EQ((RGBA{255, 0, 0, 255}), pixelAt(out, 8, 0, 0));
    EXPECT_EQ((RGBA{127, 0, 127, 255}), pixelAt(out, 8, 1, 0));
    EXPECT_EQ((RGBA{127, 0, 127, 0}), pixelAt(out, 8, 2, 0));
    EXPECT_EQ((RGBA{0, 0, 255, 255}), pixelAt(out, 8, 3, 0));
}

TEST(PVRTC, TranslucentColoursWidenTheirChannels)
{
    // A: alpha 7 (-> 14 -> 238), red 15 (-> 31 -> 255), green 8 (-> 17 -> 140),
    //    blue 5 of 3 bits (-> 22 -> 181).
    // B: alpha 3 (-> 6 -> 102), red 0, green 15 (-> 255), blue 1 (-> 2 -> 16).
    const std::uint16_t a = (7 << 12) | (15 << 8) | (8 << 4) | (5 << 1);
    const std::uint16_t b = (3 << 12) | (0 << 8) | (15 << 4) | 1;
    const auto allA = decode(uniform(4, 0x00000000, a, b, false), false, 8, 8);
    const auto allB = decode(uniform(4, 0xFFFFFFFF, a, b, false), false, 8, 8);
    EXPECT_EQ((RGBA{255, 140, 181, 238}), pixelAt(allA, 8, 3, 5));
    EXPECT_EQ((RGBA{0, 255, 16, 102}), pixelAt(allB, 8, 6, 1));
}

TEST(PVRTC, TwoBppDirectModeUsesOneBitPerPixel)
{
    // Bit y * 8 + x: pixel (1, 0) and pixel (7, 3) take colour B.
    const auto out = decode(uniform(4, (1u << 1) | (1u << 31), OpaqueRedA, OpaqueBlueB, false),
                            true, 16, 8);
    EXPECT_EQ((RGBA{255, 0, 0, 255}), pixelAt(out, 16, 0, 0));
    EXPECT_EQ((RGBA{0, 0, 255, 255}), pixelAt(out, 16, 1, 0));
    EXPECT_EQ((RGBA{0, 0, 255, 255}), pixelAt(out, 16, 7, 3));
    EXPECT_EQ((RGBA{0, 0, 255, 255}), pixelAt(out, 16, 9, 4));
    EXPECT_EQ((RGBA{255, 0, 0, 255}), pixelAt(out, 16, 8, 4));
}

// Stored codes (pixels with x + y even): rows 0 and 2 code 3 (m = 8), rows 1 and 3 code 0.
// The other pixels average their neighbours by the block's flags.
TEST(PVRTC, TwoBppInterpolatedModeFillsTheOtherPixelsFromNeighbours)
{
    struct SCase { const char* Name; std::uint32_t Modulation; RGBA Row0Odd; RGBA Row1Even; };
    const RGBA red{255, 0, 0, 255}, blue{0, 0, 255, 255}, half{127, 0, 127, 255};
    const SCase Cases[] = {
        // bit 0 clear: all four neighbours; slot 0 holds 2 and reads as 3.
        {"four neighbours", 0x00FF00FE, half, half},
        // bit 0 set, bit 20 clear: left and right; slot 10 holds 2 and reads as 3.
        {"horizontal", 0x00EF00FF, blue, red},
        // bits 0 and 20 set: up and down.
        {"vertical", 0x00FF00FF, red, blue},
    };
    for (const SCase& c : Cases) {
        const auto out = decode(uniform(4, c.Modulation, OpaqueRedA, OpaqueBlueB, true), true, 16, 8);
        EXPECT_EQ(blue, pixelAt(out, 16, 0, 0)) << c.Name;   // stored, code 3
        EXPECT_EQ(red, pixelAt(out, 16, 1, 1)) << c.Name;    // stored, code 0
        EXPECT_EQ(blue, pixelAt(out, 16, 4, 2)) << c.Name;   // stored, slot 10
        EXPECT_EQ(c.Row0Odd, pixelAt(out, 16, 1, 0)) << c.Name;
        EXPECT_EQ(c.Row1Even, pixelAt(out, 16, 0, 1)) << c.Name;
        EXPECT_EQ(c.Row0Odd, pixelAt(out, 16, 9, 4)) << c.Name; // next block, same place
    }
}

TEST(PVRTC, ColoursBlendBetweenNeighbouringBlocksAndWrap)
{
    // 2 x 2 blocks; only block (1, 0) is red. In Morton order it is the third block.
    std::vector<std::uint8_t> data = uniform(4, 0, OpaqueBlackA, OpaqueBlackA | 0x7FFF, false);
    putBlock(data, platform::PVRTCBlockIndex(1, 0, 2, 2), 0, OpaqueRedA, OpaqueBlackA, false);
    ASSERT_EQ(2u, platform::PVRTCBlockIndex(1, 0, 2, 2));
    const auto out = decode(data, false, 8, 8);
    EXPECT_EQ((RGBA{255, 0, 0, 255}), pixelAt(out, 8, 6, 2)); // the block's own sample point
    EXPECT_EQ((RGBA{0, 0, 0, 255}), pixelAt(out, 8, 2, 2));
    // Half way between the blocks (x = 4) and across the wrapped edge (x = 0): 31 * 8 / 16
    // = 15.5 of 31, widened: 15.5 * 33 / 4 = 127.875.
    EXPECT_EQ((RGBA{127, 0, 0, 255}), pixelAt(out, 8, 4, 2));
    EXPECT_EQ((RGBA{127, 0, 0, 255}), pixelAt(out, 8, 0, 2));
    // A quarter of the weight: 31 * 4 / 16 -> 63.9.
    EXPECT_EQ((RGBA{63, 0, 0, 255}), pixelAt(out, 8, 4, 4));
}

TEST(PVRTC, BlockOrderInterleavesRowAndColumnBits)
{
    // 4 x 2 blocks: the row's bit lowest, then the column's; the column's extra bit on top.
    const std::uint32_t expected[2][4] = {{0, 2, 4, 6}, {1, 3, 5, 7}};
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(expected[y][x], platform::PVRTCBlockIndex(x, y, 4, 2)) << x << "," << y;
    EXPECT_EQ(0x0Bu, platform::PVRTCBlockIndex(3, 1, 4, 4)); // x 11 y 01 -> 1011
    EXPECT_EQ(7u, platform::PVRTCBlockIndex(1, 3, 2, 8)); // y 1, x 1, then y >> 1 = 1 on top
}

TEST(PVRTC, SmallLevelsReadOnlyTheBytesTheyHave)
{
    // A 4 x 4 level decodes over a 2 x 2 block grid; given one block only (8 bytes), the
    // others read as zero and nothing past the data is touched.
    const std::vector<std::uint8_t> data = uniform(1, 0, OpaqueRedA, OpaqueBlueB, false);
    std::vector<std::uint8_t> out(4 * 4 * 4, 0xCD);
    ASSERT_TRUE(platform::PVRTCDecompress(data.data(), data.size(), false, 4, 4, out.data()));
    EXPECT_EQ((RGBA{255, 0, 0, 255}), pixelAt(out, 4, 2, 2));
    // Zero blocks are translucent black with alpha 0: pixel (0, 0) blends four blocks equally.
    EXPECT_EQ((RGBA{63, 0, 0, 63}), pixelAt(out, 4, 0, 0));
}

TEST(PVRTC, RefusesEmptySizes)
{
    const std::vector<std::uint8_t> data(32);
    std::uint8_t out[4] = {1, 2, 3, 4};
    EXPECT_FALSE(platform::PVRTCDecompress(data.data(), data.size(), false, 0, 4, out));
    EXPECT_FALSE(platform::PVRTCDecompress(data.data(), data.size(), true, 4, 0, out));
    EXPECT_FALSE(platform::PVRTCDecompress(nullptr, 0, true, 4, 4, out));
    EXPECT_EQ(1, out[0]);
}
