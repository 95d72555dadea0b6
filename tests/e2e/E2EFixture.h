// The end-to-end fixture: a temporary run folder ("app/native/data/" with the sample data set
// built from the repository's data/ by the sample-data writer, "data/" for the saves), the
// real program (OVGame, Application and the real states, engine, sound engine over the PCM
// stand-in, Lua) started headless in it with a frame clock of its own, and the top state of
// every frame. The set is built once per program (or once for all the program's shares that
// CTest runs, see SharedSampleSet) and linked into each run folder, so a test may replace one
// file with a damaged copy.
#pragma once

#include "engine/core/os.h"
#include "engine/io/CFileSystem.h"
#include "game/app/AppPlaybook.h"
#include "game/app/Application.h"
#include "game/app/OVGame.h"
#include "game/controls/TouchScreenBase.h"
#include "game/states/GS_LoadMenu.h"
#include "game/states/StateKinds.h"
#include "game/states/vqGameState.h"
#include "platform/EventPump.h"
#include "platform/MediaRenderer.h"
#include "platform/ScriptRunner.h"
#include "tools/sampledata/lib/SampleData.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace e2e {

// This process's environment for a program it starts: less the variables that begin with one of
// `dropPrefixes`, plus `vars` ("NAME=value").
inline std::vector<std::string> ChildEnvironment(const std::vector<std::string>& dropPrefixes,
                                                 const std::vector<std::string>& vars)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool dropped = false;
        for (const std::string& prefix : dropPrefixes)
            dropped = dropped || entry.rfind(prefix, 0) == 0;
        if (!dropped)
            env.push_back(entry);
    }
    env.insert(env.end(), vars.begin(), vars.end());
    return env;
}

// The check of a run's output against the README's promise: every line a warning or an error in
// the logger's form ("Warning: ..." / "Error: ..."), the last one ended too. "" when it holds,
// else what broke it (the lines caught, each in brackets, then the whole output).
inline std::string OutputNotWarningsAndErrorsOnly(const std::string& out)
{
    std::string others;
    std::size_t count = 0;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        const std::string line = out.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.rfind("Warning: ", 0) != 0 && line.rfind("Error: ", 0) != 0) {
            others += "[" + line + "]\n";
            ++count;
        }
        start = end == std::string::npos ? out.size() : end + 1;
    }
    std::string why;
    if (!out.empty() && out.back() != '\n')
        why += "the output ends inside a line\n";
    if (count > 0)
        why += std::to_string(count) + " lines neither a warning nor an error:\n" + others;
    return why.empty() ? why : why + "the whole output:\n" + out;
}

inline std::uint64_t& RealMicros()
{
    static std::uint64_t micros = 0;
    return micros;
}

inline vantry::u64 RealClock()
{
    return RealMicros();
}

// The runs draw with Mesa's software rasteriser (llvmpipe: no display, no GPU), which finishes a
// frame on worker threads of its own. A worker counts the frame's fence done and only then wakes
// the fence's waiters and releases its lock; the drawing thread looks at the count without that
// lock, may see the fence done in between and free it, and the worker then writes into the freed
// block (ThreadSanitizer shows the fence's mutex and condition destroyed by the drawing thread
// while a worker still locks and broadcasts them). On two loaded cores a worker can be held
// between the two steps long enough for the block to be handed out again, and its write then
// lands in whatever object got it: a heap corrupted now and then, far from any cause. Without
// worker threads (LP_NUM_THREADS=0) the drawing thread rasterises each frame itself: the same
// pixels, and nothing left to race. Set before main (no thread runs yet), so the GL of every run
// and every program the runs start (second players, match servers) take it; a value given from
// outside is kept.
inline const bool RasteriseOnTheDrawingThread = ::setenv("LP_NUM_THREADS", "0", 0) == 0;

// The pixels of the frame the current GL surface holds: RGBA, rows from the bottom.
struct SFramePixels
{
    int Width = 0;
    int Height = 0;
    const unsigned char* Rgba = nullptr;
};

// Reads the current frame into one buffer kept for the process (false: no context or surface).
// The end-to-end runs read every frame, and a buffer made for each read (zeroed by the engine's
// allocator, its pages faulted in anew under the sanitizers) cost more than the read itself.
// The pixels stay valid until the next read.
inline bool ReadFrame(SFramePixels& frame)
{
    EGLDisplay display = eglGetCurrentDisplay();
    EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    EGLint width = 0;
    EGLint height = 0;
    if (display == EGL_NO_DISPLAY || surface == EGL_NO_SURFACE ||
        !eglQuerySurface(display, surface, EGL_WIDTH, &width) ||
        !eglQuerySurface(display, surface, EGL_HEIGHT, &height) || width < 1 || height < 1)
        return false;
    static std::vector<unsigned char> pixels;
    pixels.resize(std::size_t(width) * std::size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    frame = {int(width), int(height), pixels.data()};
    return true;
}

// A hash of the frame the current GL surface holds (0: no context or surface). The end-to-end
// runs hash every frame to compare two runs, so the pixels are hashed as read, by the standard
// library's byte hash: a picture made, turned and hashed byte by byte per frame took three
// quarters of those runs' time under the sanitizers.
inline std::uint64_t FrameHash()
{
    SFramePixels frame;
    if (!ReadFrame(frame))
        return 0;
    const std::size_t bytes = std::size_t(frame.Width) * std::size_t(frame.Height) * 4;
    const std::uint64_t hash =
        std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(frame.Rgba), bytes));
    return hash == 0 ? 1 : hash;
}

// A picture read back from a PNG, RGB rows from the top.
struct SPicture
{
    int Width = 0;
    int Height = 0;
    std::vector<unsigned char> Rgb;
    bool Read(const std::string& path)
    {
        png_image image;
        std::memset(&image, 0, sizeof(image));
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str()))
            return false;
        image.format = PNG_FORMAT_RGB;
        Rgb.assign(PNG_IMAGE_SIZE(image), 0);
        if (!png_image_finish_read(&image, nullptr, Rgb.data(), 0, nullptr))
            return false;
        Width = int(image.width);
        Height = int(image.height);
        return true;
    }
    // Red, green and blue at (x, y).
    std::array<int, 3> At(int x, int y) const
    {
        const unsigned char* p = &Rgb[(std::size_t(y) * std::size_t(Width) + std::size_t(x)) * 3];
        return {p[0], p[1], p[2]};
    }
};

// True when every channel is within `tolerance`.
inline bool Near(const std::array<int, 3>& a, const std::array<int, 3>& b, int tolerance = 24)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

inline int TopKind()
{
    if (!Application::HasInstance() || !Application::GetInstance()->CurrentState())
        return 0;
    for (int kind : {GSK_LOGO, GSK_INTRO, GSK_LOAD_MENU, GSK_SPLASH, GSK_MENU})
        if (Application::GetInstance()->CurrentState()->isKindOf(kind))
            return kind;
    return -1;
}

inline std::string SourceDataDir()
{
    const char* source = std::getenv("OV_SOURCE_DIR");
    return std::string(source ? source : "..") + "/data";
}

// The sample set every run links its data folder to: written by the program for itself into
// "sample_set" of its working folder, or, when OV_E2E_SAMPLE_SET names a folder that
// `WriteSharedSampleSet` completed, that one. CTest runs the program as several shares at once,
// and one test writes the set for all of them first (writing it is seconds under the sanitizers).
const char* const SharedSampleSetVar = "OV_E2E_SAMPLE_SET";
const char* const SharedSampleSetDone = ".complete";

// Writes the set into `folder` (emptied first), the options the runs need.
inline bool WriteSampleSetTo(const std::string& folder, std::string& error)
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    sampledata::SOptions options;
    options.SourceDir = SourceDataDir();
    options.OutDir = folder;
    options.AsianFonts = false; // the boot in English draws with the Latin fonts only
    return sampledata::WriteSampleData(options, error);
}

// Writes the shared set into the folder OV_E2E_SAMPLE_SET names; the mark that it is whole comes
// last, so a share never takes a set whose writing failed or stopped half-way.
inline bool WriteSharedSampleSet(std::string& error)
{
    const char* folder = std::getenv(SharedSampleSetVar);
    if (!folder || !*folder) {
        error = std::string(SharedSampleSetVar) + " names no folder";
        return false;
    }
    if (!WriteSampleSetTo(folder, error))
        return false;
    const std::string mark = std::string(folder) + "/" + SharedSampleSetDone;
    std::FILE* file = std::fopen(mark.c_str(), "w");
    if (!file || std::fclose(file) != 0) {
        error = "cannot write " + mark;
        return false;
    }
    return true;
}

// The shared set's folder when it is whole, else "".
inline std::string SharedSampleSet()
{
    const char* folder = std::getenv(SharedSampleSetVar);
    if (!folder || !*folder)
        return "";
    struct stat mark;
    const std::string path = std::string(folder) + "/" + SharedSampleSetDone;
    return stat(path.c_str(), &mark) == 0 && S_ISREG(mark.st_mode) ? std::string(folder) : "";
}

class CRunFolderTest : public ::testing::Test
{
protected:
    // The sample set, built once for the program (or once for every share of it) into a folder of
    // its own.
    static std::string& SampleSet()
    {
        static std::string folder;
        return folder;
    }
    static void SetUpTestSuite()
    {
        if (!SampleSet().empty())
            return;
        if (std::string shared = SharedSampleSet(); !shared.empty()) {
            SampleSet() = shared;
            return;
        }
        char cwd[1024];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
        const std::string folder = std::string(cwd) + "/sample_set";
        std::string error;
        ASSERT_TRUE(WriteSampleSetTo(folder, error)) << error;
        SampleSet() = folder;
    }

    void SetUp() override
    {
        char cwd[1024];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
        m_previous = cwd;
        char templ[] = "/tmp/ove2e-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(templ));
        m_root = templ;
        for (const char* sub : {"/app", "/app/native", "/app/native/data"})
            ASSERT_EQ(0, mkdir((m_root + sub).c_str(), 0700));
        m_data = m_root + "/app/native/data/";
        LinkSampleSet(SampleSet(), m_data);
        ASSERT_EQ(0, chdir(m_root.c_str()));
        ASSERT_TRUE(AppPlaybook::GetInstance().initFolders());
        platform::SetPpsRoot(m_root + "/pps");
        platform::ClearScriptedEvents();
        platform::ClearScript();
        // The clock starts at 0, as a script's stepped clock does: the game's start-up takes its
        // random seed from it, so each run starts from seed 0 as the run command's tour does.
        vantry::os::Timer::setMicroSecondClock(&RealClock);
        RealMicros() = 0;
        TouchScreenBase::ResetQueue();
    }
    void TearDown() override
    {
        vantry::os::Timer::setMicroSecondClock(nullptr);
        platform::SetPpsRoot("");
        platform::ClearScriptedEvents();
        platform::ClearScript();
        GS_LoadMenu::SetMenuLoader(nullptr);
        vantry::intrusive_ptr<vantry::io::IFileSystem> clear(new vantry::io::CFileSystem());
        ASSERT_EQ(0, chdir(m_previous.c_str()));
        const std::string command = "rm -rf '" + m_root + "'";
        EXPECT_EQ(0, std::system(command.c_str()));
    }

    // Every file of the set as a link in the data folder (the shader folder too).
    static void LinkSampleSet(const std::string& from, const std::string& to)
    {
        DIR* dir = opendir(from.c_str());
        ASSERT_NE(nullptr, dir) << from;
        while (dirent* e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            ASSERT_EQ(0, symlink((from + "/" + name).c_str(), (to + name).c_str())) << name;
        }
        closedir(dir);
    }

    // The headless options: no window, a clock of 33 ms a frame, no real sleeping.
    SOVGameOptions Headless()
    {
        SOVGameOptions o;
        o.Surface.AllowWindow = false;
        o.ClockMs = [] { return std::int64_t(RealMicros() / 1000); };
        o.SleepMs = [](int) {};
        return o;
    }

    // Replaces a data file by these bytes (the link goes, a real file comes).
    void ReplaceDataFile(const std::string& name, const std::vector<unsigned char>& bytes)
    {
        const std::string path = m_data + name;
        std::remove(path.c_str());
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        ASSERT_EQ(bytes.size(), std::fwrite(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
    }
    static std::vector<unsigned char> ReadFile(const std::string& path)
    {
        std::vector<unsigned char> bytes;
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f)
            return bytes;
        unsigned char buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), f)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
        return bytes;
    }

    // Runs the program with these options; its exit status, and its output in `out`.
    static int PlayGame(const SOVGameOptions& options, std::string& out)
    {
        testing::internal::CaptureStdout();
        int status = -1;
        {
            OVGame game;
            status = game.start(options);
        }
        out = testing::internal::GetCapturedStdout();
        return status;
    }

    // Copies the run's pictures into the folder the environment variable `var` names (nothing
    // when it is unset): every ".png" of the run folder, or the one picture `only`, kept under
    // `as` when given. A way to take a run's pictures for a look or for the README.
    void KeepRunPictures(const char* var, const char* only = nullptr, const char* as = nullptr) const
    {
        const char* keep = std::getenv(var);
        if (keep == nullptr)
            return;
        for (const std::filesystem::directory_entry& e : std::filesystem::directory_iterator(m_root)) {
            const std::string name = e.path().filename().string();
            if (e.path().extension() != ".png" || (only != nullptr && name != only))
                continue;
            std::error_code error;
            std::filesystem::copy_file(e.path(), std::filesystem::path(keep) / (as != nullptr ? as : name.c_str()),
                                       std::filesystem::copy_options::overwrite_existing, error);
            EXPECT_FALSE(error) << e.path() << ": " << error.message();
        }
    }

    // Adds a screenshot to the running script at the next frame and a tap at the one after.
    static void ShotThenTap(const std::string& file, int x, int y)
    {
        platform::SScriptStep shot;
        shot.Kind = platform::SScriptStep::Shot;
        shot.Frame = platform::ScriptFrame() + 1;
        shot.File = file;
        platform::AddScriptStep(shot);
        if (x < 0)
            return;
        platform::SScriptStep tap;
        tap.Kind = platform::SScriptStep::Tap;
        tap.Frame = platform::ScriptFrame() + 2;
        tap.X = x;
        tap.Y = y;
        platform::AddScriptStep(tap);
    }

    std::string m_previous;
    std::string m_root;
    std::string m_data;
};

} // namespace e2e
