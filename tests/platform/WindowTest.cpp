// gtest first: the X11 headers define macros (None, Bool) that gtest uses as names.
#include <gtest/gtest.h>

#include "platform/EventPump.h"
#include "platform/GLSurface.h"
#include "platform/ScriptRunner.h"
#include "platform/XTouch.h"
#include "tests/support/GLTestContext.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

using platform::SScriptStep;

TEST(ScriptRunner, ParsesStepsInFrameOrderAndRefusesWhatItCannotFollow)
{
    std::vector<SScriptStep> steps;
    std::string error;
    ASSERT_TRUE(platform::ParseScript("# a tour\n"
                                      "30 exit\n"
                                      "5 tap 512 300   # the splash\n"
                                      "\n"
                                      "5 shot shots/a.png\n"
                                      "7 key 3\n"
                                      "8 minimise\n"
                                      "9 restore\n"
                                      "2 touch 1 2\n2 move 3 4\n2 release 5 6\n",
                                      steps, error))
        << error;
    ASSERT_EQ(9u, steps.size());
    EXPECT_EQ(SScriptStep::Touch, steps[0].Kind);
    EXPECT_EQ(SScriptStep::Move, steps[1].Kind);
    EXPECT_EQ(3, steps[1].X);
    EXPECT_EQ(SScriptStep::Release, steps[2].Kind);
    EXPECT_EQ(SScriptStep::Tap, steps[3].Kind); // same frame: file order kept
    EXPECT_EQ(300, steps[3].Y);
    EXPECT_EQ("shots/a.png", steps[4].File);
    EXPECT_EQ(3, steps[5].Code);
    EXPECT_EQ(SScriptStep::Exit, steps[8].Kind);
    EXPECT_EQ(30, steps[8].Frame);

    const struct
    {
        const char* text;
        const char* error;
    } bad[] = {
        {"0 exit", "line 1: a step starts with its frame number"},
        {"exit", "line 1: a step starts with its frame number"},
        {"\n\n3", "line 3: a frame number without a command"},
        {"3 jump", "line 1: unknown command"},
        {"3 tap 1", "line 1: wrong number of arguments"},
        {"3 exit now", "line 1: wrong number of arguments"},
        {"3 tap -1 4", "line 1: a position is two numbers"},
        {"3 tap 1 99999999999", "line 1: a position is two numbers"},
        {"3 key x", "line 1: a key code is a number"},
        {"3 shot frame.bmp", "line 1: a screenshot is written to a \".png\" file"},
        {"2 frametime 33", "line 1: a frame time is set at frame 1"},
        {"1 frametime 0", "line 1: a frame time is a number of milliseconds from 1 to 1000"},
        {"1 frametime 1001", "line 1: a frame time is a number of milliseconds from 1 to 1000"},
        {"1 frametime fast", "line 1: a frame time is a number of milliseconds from 1 to 1000"},
        {"1 frametime", "line 1: wrong number of arguments"},
    };
    for (const auto& b : bad) {
        EXPECT_FALSE(platform::ParseScript(b.text, steps, error)) << b.text;
        EXPECT_EQ(0u, error.find(b.error)) << b.text << ": " << error;
        EXPECT_TRUE(steps.empty());
    }
}

// A script written out reads back to the same steps, every kind with its arguments.
TEST(ScriptRunner, AScriptWrittenOutReadsBackToTheSameSteps)
{
    std::vector<SScriptStep> steps;
    std::string error;
    ASSERT_TRUE(platform::ParseScript("1 frametime 33\n2 touch 1 2\n2 move 3 4\n3 release 5 6\n"
                                      "4 tap 65535 0\n5 key 1023\n6 minimise\n7 restore\n"
                                      "8 shot shots/a.png\n9 exit\n",
                                      steps, error))
        << error;
    ASSERT_EQ(10u, steps.size());
    const std::string text = platform::FormatScript(steps);
    std::vector<SScriptStep> again;
    ASSERT_TRUE(platform::ParseScript(text, again, error)) << error << "\n" << text;
    ASSERT_EQ(steps.size(), again.size()) << text;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i].Frame, again[i].Frame);
        EXPECT_EQ(steps[i].Kind, again[i].Kind);
        EXPECT_EQ(steps[i].X, again[i].X);
        EXPECT_EQ(steps[i].Y, again[i].Y);
        EXPECT_EQ(steps[i].Code, again[i].Code);
        EXPECT_EQ(steps[i].File, again[i].File);
    }
}

// A script with a frame time runs on a stepped clock: 0 at the start, the frame time more at
// every frame, presented or idle; without one the clock is the time of day.
TEST(ScriptRunner, AFrameTimeStepsTheClockByFramesWhateverTheRealTime)
{
    platform::EventsInitialize();
    std::vector<SScriptStep> steps;
    std::string error;
    ASSERT_TRUE(platform::ParseScript("1 frametime 40\n9 exit\n", steps, error)) << error;
    platform::SetScript(steps);
    EXPECT_TRUE(platform::ScriptClockStepped());
    EXPECT_EQ(0u, platform::ScriptClockMicros());
    for (int i = 0; i < 3; ++i)
        platform::ScriptOnIdleFrame();
    EXPECT_EQ(3u * 40000u, platform::ScriptClockMicros());
    EXPECT_EQ(3u * 40000u, platform::ScriptClockMicros()) << "reading the clock moves it";
    // Only the script chooses the clock: a frame time added while it runs changes nothing.
    SScriptStep faster;
    faster.Kind = SScriptStep::FrameTime;
    faster.Frame = 1;
    faster.Code = 1000;
    platform::AddScriptStep(faster);
    platform::ScriptOnIdleFrame();
    EXPECT_EQ(4u * 40000u, platform::ScriptClockMicros());

    platform::ClearScript();
    EXPECT_FALSE(platform::ScriptClockStepped());
    timeval now;
    gettimeofday(&now, nullptr);
    const double real = double(now.tv_sec) * 1e6 + double(now.tv_usec);
    EXPECT_NEAR(real, double(platform::ScriptClockMicros()), 5e6);
    platform::ClearScriptedEvents();
    platform::EventsShutdown();
}

// The steps a run was given, set or added as it went, come back at the frames they ran at: a
// step added for a frame whose events were queued already runs a frame later, a screenshot of a
// frame already presented at the next; written out, they replay the run.
TEST(ScriptRunner, GivesBackEveryStepAtTheFrameItRanAt)
{
    platform::EventsInitialize();
    std::vector<SScriptStep> steps;
    std::string error;
    ASSERT_TRUE(platform::ParseScript("1 frametime 33\n2 tap 5 6\n", steps, error)) << error;
    platform::SetScript(steps);
    platform::ScriptOnIdleFrame();
    platform::ScriptOnIdleFrame(); // frame 2 ended: frame 3's events are queued
    auto add = [](SScriptStep::EKind kind, int frame) {
        SScriptStep s;
        s.Kind = kind;
        s.Frame = frame;
        s.X = frame;
        s.File = "late.png";
        platform::AddScriptStep(s);
    };
    add(SScriptStep::Touch, 3);   // late: runs at frame 4
    add(SScriptStep::Release, 9); // in time
    add(SScriptStep::Shot, 1);    // frame 2 already presented: taken at frame 3
    const std::vector<SScriptStep> given = platform::ScriptStepsGiven();
    ASSERT_EQ(5u, given.size());
    const struct
    {
        SScriptStep::EKind kind;
        int frame;
    } expected[] = {{SScriptStep::FrameTime, 1},
                    {SScriptStep::Tap, 2},
                    {SScriptStep::Shot, 3},
                    {SScriptStep::Touch, 4},
                    {SScriptStep::Release, 9}};
    for (std::size_t i = 0; i < given.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].kind, given[i].Kind);
        EXPECT_EQ(expected[i].frame, given[i].Frame);
    }
    // The late touch comes with frame 4's events, as a file's step of frame 4 would.
    platform::ClearScriptedEvents();
    platform::ScriptOnIdleFrame(); // frame 3 ended: frame 4's events
    platform::SPlatformEvent e;
    bool touched = false;
    while (platform::GetEvent(e))
        touched = touched || (e.Domain == platform::EED_SCREEN && e.X == 3);
    EXPECT_TRUE(touched);
    platform::ClearScript();
    platform::ClearScriptedEvents();
    platform::EventsShutdown();
    std::remove("late.png");
}

// Frames are counted by swaps: the events of frame N are queued by the swap that ends frame
// N - 1 (frame 1's when the script is set); a tap's and a key's second halves come one frame
// later; screenshots are taken from the frame being presented.
TEST(ScriptRunner, QueuesEachFramesEventsAndSavesItsScreenshots)
{
    platform::SGLSurfaceParameters p;
    p.Width = 64;
    p.Height = 32;
    p.AllowWindow = false;
    std::string error;
    std::unique_ptr<platform::GLSurface> surface = platform::GLSurface::Create(p, &error);
    ASSERT_TRUE(surface) << error;
    platform::EventsInitialize();
    platform::ClearScriptedEvents();
    std::vector<SScriptStep> steps;
    ASSERT_TRUE(platform::ParseScript("1 tap 10 20\n2 shot frame2.png\n3 key 7\n4 exit\n", steps,
                                      error));
    platform::SetScript(steps);
    auto drain = [] {
        std::vector<std::pair<int, int>> events; // domain, code
        platform::SPlatformEvent e;
        while (platform::GetEvent(e))
            events.push_back({e.Domain, e.Code == platform::ESE_TOUCH || e.Domain == platform::EED_KEY
                                            ? e.Code * 10 + e.X % 10
                                            : e.Code});
        return events;
    };
    using V = std::vector<std::pair<int, int>>;
    EXPECT_EQ((V{{platform::EED_SCREEN, platform::ESE_TOUCH * 10}}), drain()); // frame 1
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(surface->SwapBuffers());
    EXPECT_EQ((V{{platform::EED_SCREEN, platform::ESE_RELEASE}}), drain()); // frame 2
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(surface->SwapBuffers()); // frame 2 is saved
    EXPECT_EQ((V{{platform::EED_KEY, 71}}), drain()); // frame 3: key 7 down
    ASSERT_TRUE(surface->SwapBuffers());
    EXPECT_EQ((V{{platform::EED_KEY, 70}, {platform::EED_NAVIGATOR, platform::ENE_EXIT}}), drain());
    EXPECT_EQ(3, platform::ScriptFrame());
    EXPECT_EQ(0u, platform::ScriptStepsLeft());
    EXPECT_TRUE(platform::ScriptErrors().empty());

    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, "frame2.png"));
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    EXPECT_EQ(64u, image.width);
    EXPECT_EQ(32u, image.height);
    EXPECT_EQ(0, rgb[0]);
    EXPECT_EQ(255, rgb[2]) << "the frame presented second is blue";
    std::remove("frame2.png");

    // A screenshot that cannot be written is reported, and the run goes on.
    platform::SetScript({SScriptStep{1, SScriptStep::Shot, 0, 0, 0, "no/such/folder/x.png"}});
    ASSERT_TRUE(surface->SwapBuffers());
    ASSERT_EQ(1u, platform::ScriptErrors().size());
    EXPECT_NE(std::string::npos, platform::ScriptErrors()[0].find("cannot create"));
    platform::ClearScript();
    platform::EventsShutdown();
}

// While the program is minimised it presents nothing; its idle frames still count, so the
// restore of a later frame comes, and a screenshot of an idle frame is an error, not a file.
TEST(ScriptRunner, IdleFramesCountSoThatARestoreOfALaterFrameComes)
{
    platform::EventsInitialize();
    platform::ClearScriptedEvents();
    std::vector<SScriptStep> steps;
    std::string error;
    ASSERT_TRUE(platform::ParseScript("1 minimise\n3 shot idle.png\n4 restore\n5 exit\n", steps,
                                      error));
    platform::SetScript(steps);
    auto codes = [] {
        std::vector<int> out;
        platform::SPlatformEvent e;
        while (platform::GetEvent(e))
            out.push_back(e.Domain == platform::EED_NAVIGATOR && e.Code == platform::ENE_WINDOW_STATE
                              ? 100 + e.WindowState
                              : e.Code);
        return out;
    };
    EXPECT_EQ(std::vector<int>{100 + platform::EWS_THUMBNAIL}, codes()); // frame 1
    platform::ScriptOnIdleFrame();
    EXPECT_TRUE(codes().empty()); // frame 2
    platform::ScriptOnIdleFrame();
    EXPECT_TRUE(codes().empty()); // frame 3
    testing::internal::CaptureStdout();
    platform::ScriptOnIdleFrame();
    // The missing shot is printed as the game's log prints an error, whatever OV_LOG says.
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(0u, printed.rfind("Error: Script: frame 3 was not drawn", 0)) << printed;
    EXPECT_EQ(1, std::count(printed.begin(), printed.end(), '\n')) << printed;
    EXPECT_EQ('\n', printed.empty() ? ' ' : printed.back()) << printed;
    EXPECT_EQ(std::vector<int>{100 + platform::EWS_FULLSCREEN}, codes()); // frame 4
    platform::ScriptOnIdleFrame();
    EXPECT_EQ(std::vector<int>{platform::ENE_EXIT}, codes()); // frame 5
    EXPECT_EQ(4, platform::ScriptFrame());
    EXPECT_EQ(0u, platform::ScriptStepsLeft());
    ASSERT_EQ(1u, platform::ScriptErrors().size());
    EXPECT_NE(std::string::npos, platform::ScriptErrors()[0].find("frame 3 was not drawn"));
    struct stat st;
    EXPECT_NE(0, stat("idle.png", &st));
    platform::ClearScript();
    platform::EventsShutdown();
}

TEST(ScriptRunner, ASurfaceIsNotMadeWhenTheScriptItIsGivenCannotBeFollowed)
{
    FILE* f = std::fopen("bad_script.txt", "w");
    ASSERT_NE(nullptr, f);
    std::fputs("1 tap 10\n", f);
    std::fclose(f);
    setenv("OV_SCRIPT", "bad_script.txt", 1);
    platform::SGLSurfaceParameters p;
    p.AllowWindow = false;
    std::string error;
    EXPECT_FALSE(platform::GLSurface::Create(p, &error));
    EXPECT_NE(std::string::npos, error.find("bad_script.txt: line 1: wrong number of arguments"))
        << error;
    setenv("OV_SCRIPT", "missing_script.txt", 1);
    EXPECT_FALSE(platform::GLSurface::Create(p, &error));
    EXPECT_NE(std::string::npos, error.find("cannot read missing_script.txt")) << error;
    // A folder opens but cannot be read (it is no empty script); a device that never ends is
    // not read for ever.
    for (const char* unreadable : {".", "/dev/zero"}) {
        setenv("OV_SCRIPT", unreadable, 1);
        EXPECT_FALSE(platform::GLSurface::Create(p, &error)) << unreadable;
        EXPECT_NE(std::string::npos, error.find(std::string("cannot read ") + unreadable)) << error;
    }
    unsetenv("OV_SCRIPT");
    std::remove("bad_script.txt");
    EXPECT_TRUE(platform::GLSurface::Create(p, &error)) << error;
}

} // namespace

namespace {

void SendButton(Display* d, Window w, int type, int x, int y)
{
    XEvent e{};
    e.type = type;
    e.xbutton.window = w;
    e.xbutton.button = Button1;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.state = type == MotionNotify ? Button1Mask : 0;
    XSendEvent(d, w, False, 0, &e);
}

} // namespace

// A window run: the mouse acts as one finger, unmapping is minimising, closing is exit. Runs
// only with an X display (the test command's virtual display).
TEST(PlatformWindowEvents, MouseUnmapAndCloseBecomePlatformEvents)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no X display";
    platform::SGLSurfaceParameters p;
    p.Width = 320;
    p.Height = 200;
    std::unique_ptr<platform::GLSurface> surface = platform::GLSurface::Create(p);
    ASSERT_TRUE(surface && surface->IsWindow());
    Display* d = static_cast<Display*>(surface->GetXDisplay());
    const Window w = surface->GetXWindow();
    platform::EventsInitialize();
    platform::ClearScriptedEvents();
    platform::AttachWindow(surface.get());
    XSync(d, False);
    platform::SPlatformEvent e;
    while (platform::GetEvent(e)) {
    } // the first map and exposure

    SendButton(d, w, ButtonPress, 10, 20);
    SendButton(d, w, MotionNotify, 15, 25);
    SendButton(d, w, ButtonRelease, 30, 40);
    SendButton(d, w, MotionNotify, 50, 50); // no button held: no touch
    XUnmapWindow(d, w);
    XEvent close{};
    close.type = ClientMessage;
    close.xclient.window = w;
    close.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    XSendEvent(d, w, False, 0, &close);
    XSync(d, False);

    struct SExpected
    {
        int domain, code, x, y, state;
    };
    const SExpected expected[] = {
        {platform::EED_SCREEN, platform::ESE_TOUCH, 10, 20, 0},
        {platform::EED_SCREEN, platform::ESE_MOVE, 15, 25, 0},
        {platform::EED_SCREEN, platform::ESE_RELEASE, 30, 40, 0},
        {platform::EED_NAVIGATOR, platform::ENE_WINDOW_STATE, 0, 0, platform::EWS_THUMBNAIL},
        {platform::EED_NAVIGATOR, platform::ENE_EXIT, 0, 0, 0}};
    for (const SExpected& x : expected) {
        ASSERT_TRUE(platform::GetEvent(e)) << x.domain << "/" << x.code;
        EXPECT_EQ(x.domain, e.Domain);
        EXPECT_EQ(x.code, e.Code);
        if (x.domain == platform::EED_SCREEN) {
            EXPECT_EQ(x.x, e.X);
            EXPECT_EQ(x.y, e.Y);
        } else {
            EXPECT_EQ(x.state, e.WindowState);
        }
    }
    EXPECT_FALSE(platform::GetEvent(e));
    platform::EventsShutdown();
}

namespace {

void SendKey(Display* d, Window w, int type, KeySym sym, Time time)
{
    XEvent e{};
    e.type = type;
    e.xkey.display = d;
    e.xkey.window = w;
    e.xkey.keycode = XKeysymToKeycode(d, sym);
    e.xkey.time = time;
    XSendEvent(d, w, False, 0, &e);
}

} // namespace

// In a window, Escape is the tablet's back key (158) and the keyboard's menu key the tablet's
// menu key (139), pressed and released; other keys of the keyboard are not the tablet's and
// give nothing.
TEST(PlatformWindowEvents, EscapeIsTheBackKeyAndTheMenuKeyTheMenuKey)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no X display";
    platform::SGLSurfaceParameters p;
    p.Width = 320;
    p.Height = 200;
    std::unique_ptr<platform::GLSurface> surface = platform::GLSurface::Create(p);
    ASSERT_TRUE(surface && surface->IsWindow());
    Display* d = static_cast<Display*>(surface->GetXDisplay());
    const Window w = surface->GetXWindow();
    platform::EventsInitialize();
    platform::ClearScriptedEvents();
    platform::AttachWindow(surface.get());
    XSync(d, False);
    platform::SPlatformEvent e;
    while (platform::GetEvent(e)) {
    }
    SendKey(d, w, KeyPress, XK_a, 10);
    SendKey(d, w, KeyRelease, XK_a, 11);
    SendKey(d, w, KeyPress, XK_Escape, 12);
    SendKey(d, w, KeyRelease, XK_Escape, 20);
    SendKey(d, w, KeyPress, XK_Menu, 30);
    SendKey(d, w, KeyRelease, XK_Menu, 40);
    XSync(d, False);
    for (int code : {int(platform::KeyBack), int(platform::KeyMenu)})
        for (int pressed : {1, 0}) {
            ASSERT_TRUE(platform::GetEvent(e)) << code << " " << pressed;
            EXPECT_EQ(platform::EED_KEY, e.Domain);
            EXPECT_EQ(code, e.Code);
            EXPECT_EQ(pressed, e.X);
        }
    EXPECT_FALSE(platform::GetEvent(e));
    platform::EventsShutdown();
}

// Several games on one screen open side by side: a window goes where its parameters, else the
// setting OV_WINDOW_POSITION, put it, and tells the window manager the place was asked for.
TEST(PlatformWindowPlace, TheWindowOpensWhereItsParametersOrTheSettingPutIt)
{
    int x = 7, y = 9;
    for (const char* bad : {"", "1", "1,", ",2", "1;2", "1,2,3", "-1,2", "1, 2", "1,2x", "200000,0", "a,b"}) {
        EXPECT_FALSE(platform::ParseWindowPosition(bad, x, y)) << bad;
        EXPECT_EQ(7, x);
        EXPECT_EQ(9, y);
    }
    EXPECT_FALSE(platform::ParseWindowPosition(nullptr, x, y));
    ASSERT_TRUE(platform::ParseWindowPosition("1030,25", x, y));
    EXPECT_EQ(1030, x);
    EXPECT_EQ(25, y);

    const char* display = std::getenv("DISPLAY");
    if (!display || !*display)
        GTEST_SKIP() << "no X display";
    // A connection of the test's own holds the display between the windows: an X server left
    // without clients resets, and refuses connections meanwhile (as it may still do after the
    // window of a test before this one: the connection is tried until the server takes it).
    Display* held = nullptr;
    for (int tries = 0; tries < 200 && held == nullptr; ++tries) {
        held = XOpenDisplay(nullptr);
        if (held == nullptr)
            usleep(10000);
    }
    ASSERT_NE(nullptr, held);
    const char* saved = std::getenv("OV_WINDOW_POSITION");
    const std::string previous = saved ? saved : "";
    struct SPlaceCase
    {
        int x, y;             // the parameters' place
        const char* setting;  // null: not set
        int expectedX, expectedY;
    };
    const SPlaceCase cases[] = {
        {-1, -1, nullptr, 0, 0},
        {-1, -1, "330,40", 330, 40},
        {-1, -1, "330;40", 0, 0},  // not a position: the corner
        {120, 60, "330,40", 120, 60},
    };
    for (const SPlaceCase& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        if (c.setting)
            setenv("OV_WINDOW_POSITION", c.setting, 1);
        else
            unsetenv("OV_WINDOW_POSITION");
        platform::SGLSurfaceParameters p;
        p.Width = 320;
        p.Height = 200;
        p.X = c.x;
        p.Y = c.y;
        std::string error;
        std::unique_ptr<platform::GLSurface> surface = platform::GLSurface::Create(p, &error);
        ASSERT_TRUE(surface && surface->IsWindow()) << error << (surface ? surface->GetModeReason() : "");
        Display* d = static_cast<Display*>(surface->GetXDisplay());
        const Window w = surface->GetXWindow();
        XSync(d, False);
        XSizeHints hints{};
        long supplied = 0;
        ASSERT_NE(0, XGetWMNormalHints(d, w, &hints, &supplied));
        EXPECT_TRUE(hints.flags & USPosition);
        EXPECT_EQ(c.expectedX, hints.x);
        EXPECT_EQ(c.expectedY, hints.y);
        // Where the window stands on the screen (a window manager may add its frame).
        int rootX = -1, rootY = -1;
        Window child = 0;
        ASSERT_TRUE(XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &rootX, &rootY, &child));
        EXPECT_LE(c.expectedX, rootX);
        EXPECT_LE(c.expectedY, rootY);
        EXPECT_GT(c.expectedX + 60, rootX);
        EXPECT_GT(c.expectedY + 60, rootY);
    }
    if (saved)
        setenv("OV_WINDOW_POSITION", previous.c_str(), 1);
    else
        unsetenv("OV_WINDOW_POSITION");
    XCloseDisplay(held);
}

using testsupport::GLTestContext;

namespace {

class GLSurfaceTest : public testsupport::GLTest
{
};

// What an eglinfo-style look at the context shows: an ES context of at least 2.0 on a
// 1024 x 600 pbuffer, with a shading language. The version is read, not assumed: drivers
// answer the 2.0 request with later compatible versions.
TEST_F(GLSurfaceTest, GLContextIsOpenGLESTwoOrLaterOnAPbuffer)
{
    EXPECT_FALSE(Surface->IsWindow());
    EXPECT_EQ(1024, Surface->GetWidth());
    EXPECT_EQ(600, Surface->GetHeight());

    EGLint w = 0, h = 0;
    EGLDisplay display = static_cast<EGLDisplay>(Surface->GetEGLDisplay());
    EGLSurface drawn = eglGetCurrentSurface(EGL_DRAW);
    ASSERT_NE(EGL_NO_SURFACE, drawn);
    eglQuerySurface(display, drawn, EGL_WIDTH, &w);
    eglQuerySurface(display, drawn, EGL_HEIGHT, &h);
    EXPECT_EQ(1024, w);
    EXPECT_EQ(600, h);

    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(nullptr, version);
    unsigned major = 0, minor = 0;
    ASSERT_EQ(2, std::sscanf(version, "OpenGL ES %u.%u", &major, &minor)) << version;
    EXPECT_GE(major, 2u) << version;
    const char* glsl = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    ASSERT_NE(nullptr, glsl);
    EXPECT_NE(nullptr, std::strstr(glsl, "OpenGL ES GLSL ES")) << glsl;

    GLint depthBits = 0, stencilBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    EXPECT_GE(depthBits, 16);
    EXPECT_GE(stencilBits, 8);
}

TEST_F(GLSurfaceTest, GLClearReachesThePbufferAndSwapSucceeds)
{
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(0xFF0000FFu, GLTestContext::ReadPixel(0, 0));
    EXPECT_EQ(0xFF0000FFu, GLTestContext::ReadPixel(1023, 599));
    EXPECT_TRUE(Surface->SwapBuffers());
}

// A context loss drops every GL object: a texture made before is no texture afterwards, and
// the new context draws into the same pbuffer.
TEST_F(GLSurfaceTest, GLRecreatedContextHasLostItsObjects)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    ASSERT_TRUE(glIsTexture(texture));

    ASSERT_TRUE(GLTestContext::Recreate());
    EXPECT_TRUE(Surface->HasContext());
    EXPECT_EQ(static_cast<EGLContext>(Surface->GetEGLContext()), eglGetCurrentContext());
    EXPECT_FALSE(glIsTexture(texture));

    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(0xFFFF0000u, GLTestContext::ReadPixel(512, 300));
}

TEST(GLSurface, GLRefusesAnEmptySize)
{
    platform::SGLSurfaceParameters parameters;
    parameters.Width = 0;
    parameters.AllowWindow = false;
    std::string error;
    EXPECT_EQ(nullptr, platform::GLSurface::Create(parameters, &error));
    EXPECT_FALSE(error.empty());
}

} // namespace

// A touch screen's fingers in a window: records of the X input extension (typed as the server
// sends them: kind, the server's touch id, fractional window position) become the tablet's
// screen events with small contact ids of their own, so two fingers move two sticks at once.

using namespace platform;

namespace {

struct SXTouchStep
{
    int type;
    unsigned long touch;
    double x, y;
    // The expected event: code 0 for none.
    int code;
    int id;
    int ex, ey;
};

std::string XTouchRun(XTouchTranslator& t, const std::vector<SXTouchStep>& steps)
{
    std::string failed;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const SXTouchStep& s = steps[i];
        SXTouchRecord r;
        r.Type = s.type;
        r.Touch = s.touch;
        r.X = s.x;
        r.Y = s.y;
        SPlatformEvent e;
        const bool got = t.Translate(r, e);
        const bool ok = s.code == 0 ? !got
                                    : got && e.Domain == EED_SCREEN && e.Code == s.code && e.TouchId == s.id &&
                                          e.X == s.ex && e.Y == s.ey;
        if (!ok)
            failed += "step " + std::to_string(i) + (got ? " gave code " + std::to_string(e.Code) + " id " +
                                                               std::to_string(e.TouchId) + " at " + std::to_string(e.X) +
                                                               "," + std::to_string(e.Y)
                                                         : " gave nothing") +
                      "; ";
    }
    return failed;
}

const int B = EXT_TOUCH_BEGIN, U = EXT_TOUCH_UPDATE, E = EXT_TOUCH_END;

} // namespace

TEST(XTouchTranslation, FingersBecomeContactsOfTheirOwn)
{
    struct SCase
    {
        const char* what;
        std::vector<SXTouchStep> steps;
    };
    const SCase Cases[] = {
        {"two fingers held at once: the walk stick and the look area",
         {{B, 4711, 100.0, 500.0, ESE_TOUCH, 1, 100, 500},
          {B, 4712, 900.25, 300.75, ESE_TOUCH, 2, 900, 300},
          {U, 4711, 120.5, 480.0, ESE_MOVE, 1, 120, 480},
          {U, 4712, 850.0, 310.0, ESE_MOVE, 2, 850, 310},
          {E, 4711, 121.0, 481.0, ESE_RELEASE, 1, 121, 481},
          {U, 4712, 800.0, 320.0, ESE_MOVE, 2, 800, 320},
          {E, 4712, 800.0, 320.0, ESE_RELEASE, 2, 800, 320}}},
        {"a lifted finger's contact goes to the next finger, the lowest free first",
         {{B, 7, 10, 10, ESE_TOUCH, 1, 10, 10},
          {B, 8, 20, 20, ESE_TOUCH, 2, 20, 20},
          {B, 9, 30, 30, ESE_TOUCH, 3, 30, 30},
          {E, 8, 20, 20, ESE_RELEASE, 2, 20, 20},
          {B, 10, 40, 40, ESE_TOUCH, 2, 40, 40},
          {U, 9, 31, 31, ESE_MOVE, 3, 31, 31}}},
        {"updates and ends of touches never begun here give nothing",
         {{U, 55, 1, 1, 0, 0, 0, 0}, {E, 55, 1, 1, 0, 0, 0, 0}}},
        {"a finger that wandered off the window's left and top edges",
         {{B, 3, 0.5, 0.5, ESE_TOUCH, 1, 0, 0}, {U, 3, -0.5, -20.25, ESE_MOVE, 1, -1, -21}}},
        {"other kinds of the extension give nothing",
         {{21, 3, 1, 1, 0, 0, 0, 0}, {2, 3, 1, 1, 0, 0, 0, 0}, {0, 3, 1, 1, 0, 0, 0, 0}}},
        {"a begin of a touch already down presses the same contact again",
         {{B, 3, 5, 5, ESE_TOUCH, 1, 5, 5}, {B, 3, 6, 6, ESE_TOUCH, 1, 6, 6}, {E, 3, 6, 6, ESE_RELEASE, 1, 6, 6},
          {U, 3, 7, 7, 0, 0, 0, 0}}},
        {"server ids beyond 32 bits' middle are ids like any other",
         {{B, 0xFFFFFFFFul, 1, 2, ESE_TOUCH, 1, 1, 2}, {E, 0xFFFFFFFFul, 1, 2, ESE_RELEASE, 1, 1, 2}}},
    };
    for (const SCase& c : Cases) {
        XTouchTranslator t;
        EXPECT_EQ("", XTouchRun(t, c.steps)) << c.what;
    }
}

TEST(XTouchTranslation, FingersBeyondTheLimitAreDroppedWithTheirMovesAndEnds)
{
    XTouchTranslator t;
    std::vector<SXTouchStep> steps;
    for (int i = 0; i < XTouchTranslator::MaxFingers; ++i)
        steps.push_back({B, 100ul + i, double(i), 0, ESE_TOUCH, i + 1, i, 0});
    steps.push_back({B, 999, 50, 50, 0, 0, 0, 0});
    steps.push_back({U, 999, 51, 51, 0, 0, 0, 0});
    steps.push_back({E, 999, 51, 51, 0, 0, 0, 0});
    // A place freed: a new finger takes it; the dropped one stays dropped.
    steps.push_back({E, 104, 4, 0, ESE_RELEASE, 5, 4, 0});
    steps.push_back({U, 999, 52, 52, 0, 0, 0, 0});
    steps.push_back({B, 1000, 60, 60, ESE_TOUCH, 5, 60, 60});
    EXPECT_EQ("", XTouchRun(t, steps));
    EXPECT_EQ(XTouchTranslator::MaxFingers, t.ActiveFingers());
}

TEST(XTouchTranslation, ResetForgetsEveryFinger)
{
    XTouchTranslator t;
    EXPECT_EQ("", XTouchRun(t, {{B, 1, 1, 1, ESE_TOUCH, 1, 1, 1}, {B, 2, 2, 2, ESE_TOUCH, 2, 2, 2}}));
    EXPECT_EQ(2, t.ActiveFingers());
    t.Reset();
    EXPECT_EQ(0, t.ActiveFingers());
    EXPECT_EQ("", XTouchRun(t, {{U, 1, 1, 1, 0, 0, 0, 0}, {B, 2, 3, 3, ESE_TOUCH, 1, 3, 3}}));
}

TEST(XTouchTranslation, WithoutADisplayNoWindowHasTouches)
{
    int opcode = 5;
    EXPECT_FALSE(XTouchSelect(nullptr, 0, opcode));
    EXPECT_EQ(-1, opcode);
}
