// gtest first: the X11 headers define macros (None, Bool) that gtest uses as names.
#include <gtest/gtest.h>

#include "platform/EventPump.h"
#include "platform/GLSurface.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Puts a mouse event straight on the window without moving a real pointer. Motion is filled in
// through xbutton as well, because window, x, y and state lie at the same places in Xlib's button
// and motion structures.
void SendButton(Display* d, Window w, int type, int x, int y)
{
    XEvent e{};
    e.type = type;
    e.xbutton.window = w;
    e.xbutton.button = Button1;
    e.xbutton.x = x;
    e.xbutton.y = y;
    // Motion sent here says button 1 is held, even the one after the release. That it gives no
    // touch therefore rests on the pump remembering the release, not on this field.
    e.xbutton.state = type == MotionNotify ? Button1Mask : 0;
    // With an empty event mask the X server delivers the event to the client that created the
    // window, here the surface's own connection.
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
    // Waits until the server has handled the requests so far, so the window's opening events have
    // arrived and the loop below can drain them ahead of the test's own.
    XSync(d, False);
    platform::SPlatformEvent e;
    while (platform::GetEvent(e)) {
    } // the first map and exposure

    SendButton(d, w, ButtonPress, 10, 20);
    SendButton(d, w, MotionNotify, 15, 25);
    SendButton(d, w, ButtonRelease, 30, 40);
    SendButton(d, w, MotionNotify, 50, 50); // no button held: no touch
    XUnmapWindow(d, w);
    // The message a window manager sends when the user closes a window. It only asks: the window
    // stays until the program acts, so the pump can report an exit.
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
        // Screen rows are compared by x and y, navigator rows by state; the other fields are
        // fillers.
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
    // Nothing may be left over, which also proves that the motion at 50, 50 gave no event.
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
    // Key events carry a keycode, not a symbol, so the symbol is turned back into a code through
    // the display's current keyboard map.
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
    // The letter goes first: if it gave an event, that would come out ahead of Escape and fail the
    // first comparison.
    SendKey(d, w, KeyPress, XK_a, 10);
    SendKey(d, w, KeyRelease, XK_a, 11);
    SendKey(d, w, KeyPress, XK_Escape, 12);
    SendKey(d, w, KeyRelease, XK_Escape, 20);
    SendKey(d, w, KeyPress, XK_Menu, 30);
    SendKey(d, w, KeyRelease, XK_Menu, 40);
    XSync(d, False);
    // Expects four events in the order sent: back down, back up, menu down, menu up. For a key
    // event, X holds 1 for pressed and 0 for released.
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
