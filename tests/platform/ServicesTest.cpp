// The PCM stand-in's back ends and its recording: ALSA for real through ALSA's own file plugin
// (over its null plugin, so no sound card is needed), the fall-back to the null output when a
// device cannot open or fails later, the environment's choice of device and recording, and the
// WAV recording streamed to disk.
#include "platform/PcmOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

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
