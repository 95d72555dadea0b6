#include "platform/ScriptRunner.h"

#include "platform/DeviceServices.h"
#include "platform/EventPump.h"

#include <GLES2/gl2.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/time.h>
#include <unistd.h>

namespace platform {

namespace {

struct SRunnerState
{
    // Each sorted by frame, stable; Next* is the first not yet run.
    std::vector<SScriptStep> Events;
    std::vector<SScriptStep> Shots;
    std::size_t NextEvent = 0;
    std::size_t NextShot = 0;
    int Frame = 0;
    std::vector<std::string> Errors;
    // Relative screenshot names are taken from this folder: the working folder when the
    // script was set (the program moves its own into the data folder later).
    std::string Base;
    // The stepped clock (FrameMs 0: the real clock) and every step given since the script
    // was set, at the frame it ran at.
    int FrameMs = 0;
    std::uint64_t Micros = 0;
    std::vector<SScriptStep> Given;
};

// Where a stepped clock starts: at 0, as the end-to-end runs start theirs. A program that takes
// its random seed from the real time at start-up (the game does) so starts every scripted run
// from seed 0.
constexpr std::uint64_t SteppedClockStart = 0;

SRunnerState& Runner()
{
    static SRunnerState state;
    return state;
}

bool ParseInt(const std::string& word, int& out)
{
    if (word.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < INT_MIN || v > INT_MAX)
        return false;
    out = int(v);
    return true;
}

bool EndsWith(const std::string& s, const char* suffix)
{
    const std::size_t n = std::strlen(suffix);
    return s.size() > n && s.compare(s.size() - n, n, suffix) == 0;
}

void QueueKey(int code, bool pressed)
{
    SPlatformEvent e;
    e.Domain = EED_KEY;
    e.Code = code;
    e.X = pressed ? 1 : 0;
    ScriptEvent(e);
}

// Queues the events of one step; a tap and a key leave their second half for the next frame.
void Queue(const SScriptStep& s, std::vector<SScriptStep>& later)
{
    switch (s.Kind) {
    case SScriptStep::Touch:
        ScriptTouch(ESE_TOUCH, 0, s.X, s.Y);
        break;
    case SScriptStep::Move:
        ScriptTouch(ESE_MOVE, 0, s.X, s.Y);
        break;
    case SScriptStep::Release:
        ScriptTouch(ESE_RELEASE, 0, s.X, s.Y);
        break;
    case SScriptStep::Tap: {
        ScriptTouch(ESE_TOUCH, 0, s.X, s.Y);
        SScriptStep up = s;
        up.Kind = SScriptStep::Release;
        up.Frame = s.Frame + 1;
        later.push_back(up);
        break;
    }
    case SScriptStep::Key: {
        QueueKey(s.Code, true);
        SScriptStep up = s;
        up.Kind = SScriptStep::Key;
        up.Frame = s.Frame + 1;
        up.Code = -1 - s.Code; // marks the release
        later.push_back(up);
        break;
    }
    case SScriptStep::Minimise:
        ScriptWindowState(EWS_THUMBNAIL);
        break;
    case SScriptStep::Restore:
        ScriptWindowState(EWS_FULLSCREEN);
        break;
    case SScriptStep::Exit:
        ScriptExit();
        break;
    case SScriptStep::Shot:
    case SScriptStep::FrameTime:
        break;
    }
}

void Sort(std::vector<SScriptStep>& steps)
{
    std::stable_sort(steps.begin(), steps.end(),
                     [](const SScriptStep& a, const SScriptStep& b) { return a.Frame < b.Frame; });
}

} // namespace

bool ParseScript(const std::string& text, std::vector<SScriptStep>& steps, std::string& error)
{
    steps.clear();
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string w; in >> w;)
            words.push_back(w);
        if (words.empty())
            continue;
        const auto fail = [&](const char* why) {
            error = "line " + std::to_string(number) + ": " + why;
            steps.clear();
            return false;
        };
        SScriptStep s;
        if (!ParseInt(words[0], s.Frame) || s.Frame < 1)
            return fail("a step starts with its frame number, 1 or more");
        if (words.size() < 2)
            return fail("a frame number without a command");
        const std::string& command = words[1];
        const struct
        {
            const char* name;
            SScriptStep::EKind kind;
            std::size_t arguments;
        } commands[] = {{"touch", SScriptStep::Touch, 2},       {"move", SScriptStep::Move, 2},
                        {"release", SScriptStep::Release, 2},   {"tap", SScriptStep::Tap, 2},
                        {"key", SScriptStep::Key, 1},           {"minimise", SScriptStep::Minimise, 0},
                        {"restore", SScriptStep::Restore, 0},   {"shot", SScriptStep::Shot, 1},
                        {"exit", SScriptStep::Exit, 0},         {"frametime", SScriptStep::FrameTime, 1}};
        bool known = false;
        for (const auto& c : commands) {
            if (command != c.name)
                continue;
            known = true;
            if (words.size() != 2 + c.arguments)
                return fail("wrong number of arguments");
            s.Kind = c.kind;
        }
        if (!known)
            return fail("unknown command");
        if (s.Kind == SScriptStep::Shot) {
            s.File = words[2];
            if (!EndsWith(s.File, ".png"))
                return fail("a screenshot is written to a \".png\" file");
        } else if (s.Kind == SScriptStep::Key) {
            if (!ParseInt(words[2], s.Code) || s.Code < 0 || s.Code > 1023)
                return fail("a key code is a number from 0 to 1023");
        } else if (s.Kind == SScriptStep::FrameTime) {
            if (s.Frame != 1)
                return fail("a frame time is set at frame 1, for the whole run");
            if (!ParseInt(words[2], s.Code) || s.Code < 1 || s.Code > 1000)
                return fail("a frame time is a number of milliseconds from 1 to 1000");
        } else if (words.size() == 4) {
            if (!ParseInt(words[2], s.X) || !ParseInt(words[3], s.Y) || s.X < 0 || s.Y < 0 ||
                s.X > 65535 || s.Y > 65535)
                return fail("a position is two numbers from 0 to 65535");
        }
        steps.push_back(s);
    }
    Sort(steps);
    return true;
}

std::string FormatScript(const std::vector<SScriptStep>& steps)
{
    static const char* const Names[] = {"touch", "move",    "release", "tap",  "key",
                                        "minimise", "restore", "shot", "exit", "frametime"};
    std::string text;
    for (const SScriptStep& s : steps) {
        text += std::to_string(s.Frame) + " " + Names[s.Kind];
        switch (s.Kind) {
        case SScriptStep::Touch:
        case SScriptStep::Move:
        case SScriptStep::Release:
        case SScriptStep::Tap:
            text += " " + std::to_string(s.X) + " " + std::to_string(s.Y);
            break;
        case SScriptStep::Key:
        case SScriptStep::FrameTime:
            text += " " + std::to_string(s.Code);
            break;
        case SScriptStep::Shot:
            text += " " + s.File;
            break;
        case SScriptStep::Minimise:
        case SScriptStep::Restore:
        case SScriptStep::Exit:
            break;
        }
        text += "\n";
    }
    return text;
}

namespace {

// Queues the events up to `frame`; the second halves of taps and keys join the list.
void QueueUpTo(SRunnerState& r, int frame)
{
    std::vector<SScriptStep> later;
    for (; r.NextEvent < r.Events.size() && r.Events[r.NextEvent].Frame <= frame; ++r.NextEvent) {
        const SScriptStep& s = r.Events[r.NextEvent];
        if (s.Kind == SScriptStep::Key && s.Code < 0)
            QueueKey(-1 - s.Code, false);
        else
            Queue(s, later);
    }
    // A second half goes before the other steps of its frame (a key is up before an exit).
    for (const SScriptStep& step : later) {
        auto at = std::lower_bound(r.Events.begin() + long(r.NextEvent), r.Events.end(), step,
                                   [](const SScriptStep& x, const SScriptStep& y) {
                                       return x.Frame < y.Frame;
                                   });
        r.Events.insert(at, step);
    }
}

} // namespace

void SetScript(const std::vector<SScriptStep>& steps)
{
    SRunnerState& r = Runner();
    r.Events.clear();
    r.Shots.clear();
    r.FrameMs = 0;
    r.Given = steps;
    for (const SScriptStep& s : steps) {
        if (s.Kind == SScriptStep::FrameTime)
            r.FrameMs = s.Code;
        else
            (s.Kind == SScriptStep::Shot ? r.Shots : r.Events).push_back(s);
    }
    r.Micros = SteppedClockStart;
    Sort(r.Events);
    Sort(r.Shots);
    r.NextEvent = 0;
    r.NextShot = 0;
    r.Frame = 0;
    r.Errors.clear();
    char cwd[4096];
    r.Base = getcwd(cwd, sizeof(cwd)) ? std::string(cwd) + "/" : std::string();
    // Events of frame 1 wait for the first event pump.
    QueueUpTo(r, 1);
}

void ClearScript()
{
    SetScript({});
}

void AddScriptStep(const SScriptStep& step)
{
    SRunnerState& r = Runner();
    if (step.Kind == SScriptStep::FrameTime)
        return;
    // The frame it will run at: events of the frame after this one are queued already, and
    // this frame's screenshots are taken.
    SScriptStep given = step;
    given.Frame = std::max(step.Frame, r.Frame + (step.Kind == SScriptStep::Shot ? 1 : 2));
    r.Given.push_back(given);
    std::vector<SScriptStep>& list = step.Kind == SScriptStep::Shot ? r.Shots : r.Events;
    const std::size_t first = step.Kind == SScriptStep::Shot ? r.NextShot : r.NextEvent;
    auto at = std::upper_bound(list.begin() + long(first), list.end(), step,
                               [](const SScriptStep& x, const SScriptStep& y) {
                                   return x.Frame < y.Frame;
                               });
    list.insert(at, step);
}

std::vector<SScriptStep> ScriptStepsGiven()
{
    std::vector<SScriptStep> steps = Runner().Given;
    Sort(steps);
    return steps;
}

bool ScriptFromEnvironment()
{
    const char* path = std::getenv("OV_SCRIPT");
    return path && *path;
}

bool LoadScriptFromEnvironment(std::string& error)
{
    const char* path = std::getenv("OV_SCRIPT");
    if (!path || !*path)
        return true;
    // A file that opens but cannot be read (a folder) is no empty script, and one longer than
    // any script (a device that never ends) is not read for ever.
    const std::size_t MaxScriptBytes = std::size_t(1) << 22;
    std::string text;
    std::FILE* in = std::fopen(path, "rb");
    bool readable = in != nullptr;
    if (in) {
        char chunk[4096];
        for (std::size_t n; readable && (n = std::fread(chunk, 1, sizeof(chunk), in)) > 0;) {
            text.append(chunk, n);
            readable = text.size() <= MaxScriptBytes;
        }
        readable = readable && !std::ferror(in);
        std::fclose(in);
    }
    if (!readable) {
        error = std::string("OV_SCRIPT: cannot read ") + path +
                (in ? " (not a readable script file of at most 4 MiB)" : "");
        return false;
    }
    std::vector<SScriptStep> steps;
    std::string why;
    if (!ParseScript(text, steps, why)) {
        error = std::string("OV_SCRIPT ") + path + ": " + why;
        return false;
    }
    SetScript(steps);
    return true;
}

namespace {

// Ends frame N: its screenshots (none when nothing was presented), then the events of N + 1.
void EndFrame(int width, int height, bool presented)
{
    SRunnerState& r = Runner();
    ++r.Frame;
    if (r.FrameMs > 0)
        r.Micros += std::uint64_t(r.FrameMs) * 1000u;
    for (; r.NextShot < r.Shots.size() && r.Shots[r.NextShot].Frame <= r.Frame; ++r.NextShot) {
        const std::string& name = r.Shots[r.NextShot].File;
        const std::string file = !name.empty() && name[0] == '/' ? name : r.Base + name;
        std::string why;
        if (!presented)
            why = "frame " + std::to_string(r.Frame) + " was not drawn (minimised): no " + file;
        else if (SaveFramePng(file, width, height, why))
            continue;
        r.Errors.push_back(why);
        PrintError("Script: %s", why.c_str());
    }
    QueueUpTo(r, r.Frame + 1);
}

} // namespace

void ScriptOnSwap(int width, int height)
{
    EndFrame(width, height, true);
}

void ScriptOnIdleFrame()
{
    EndFrame(0, 0, false);
}

std::uint64_t ScriptClockMicros()
{
    const SRunnerState& r = Runner();
    if (r.FrameMs > 0)
        return r.Micros;
    timeval t;
    gettimeofday(&t, nullptr);
    return std::uint64_t(t.tv_sec) * 1000000u + std::uint64_t(t.tv_usec);
}

bool ScriptClockStepped()
{
    return Runner().FrameMs > 0;
}

int ScriptFrame()
{
    return Runner().Frame;
}

std::size_t ScriptStepsLeft()
{
    const SRunnerState& r = Runner();
    return r.Events.size() - r.NextEvent + r.Shots.size() - r.NextShot;
}

const std::vector<std::string>& ScriptErrors()
{
    return Runner().Errors;
}

namespace {

// Writes rows of RGBA pixels (top row first) as an RGB PNG: libpng drops each pixel's alpha
// byte as it writes. Only plain C values live across libpng's error jump.
bool WritePng(std::FILE* file, png_bytep* rows, int width, int height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool SaveFramePng(const std::string& path, int width, int height, std::string& error)
{
    if (width < 1 || height < 1) {
        error = "no frame to save as " + path;
        return false;
    }
    std::vector<unsigned char> rgba(std::size_t(width) * std::size_t(height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // GL rows start at the bottom: the PNG takes them in reverse, without copying the frame.
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        rows[std::size_t(y)] = &rgba[std::size_t(height - 1 - y) * std::size_t(width) * 4];
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot create " + path;
        return false;
    }
    const bool written = WritePng(f, rows.data(), width, height);
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        error = "cannot write " + path;
        std::remove(path.c_str());
        return false;
    }
    return true;
}

} // namespace platform
