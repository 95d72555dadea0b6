/*
 * Merges two sources of input, a scripted queue and the X11 window of an attached GLSurface, into
 * one stream that GetEvent hands out an event at a time. GetEvent drains the scripted queue first
 * and then calls NextWindowEvent, which reads X events until Translate or the touch translator
 * makes a platform event of one. Both share one SPumpState. EventsInitialize and AttachWindow may
 * come in either order, but EventsShutdown drops the window, so it has to be attached again after
 * a restart. Scripted events and the accelerometer values survive a shutdown.
 */
#include "platform/EventPump.h"

#include "platform/GLSurface.h"
#include "platform/XTouch.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <deque>

namespace platform {

namespace {

struct SPumpState
{
    bool Running = false;
    std::deque<SPlatformEvent> Scripted;
    GLSurface* Window = nullptr;
    Atom DeleteWindow = 0;
    // Set by a press of button 1 and cleared by its release; moves and releases count as the
    // finger's only while it is set, so hovering reports nothing.
    bool ButtonDown = false;
    // A touch screen's fingers (X input extension; opcode -1 without one).
    XTouchTranslator Touch;
    int TouchOpcode = -1;
    int Frequency = 0;
    double Forces[3] = {0.0, 0.0, 0.0};
};

SPumpState& State()
{
    static SPumpState state;
    return state;
}

SPlatformEvent ScreenEvent(int code, int x, int y)
{
    SPlatformEvent e;
    e.Domain = EED_SCREEN;
    e.Code = code;
    e.TouchId = 0;
    e.X = x;
    e.Y = y;
    return e;
}

SPlatformEvent WindowStateEvent(int state)
{
    SPlatformEvent e;
    e.Domain = EED_NAVIGATOR;
    e.Code = ENE_WINDOW_STATE;
    e.WindowState = state;
    return e;
}

// Turns one X11 event into a platform event; false for events the platform does not report.
bool Translate(SPumpState& s, const XEvent& x, SPlatformEvent& out)
{
    switch (x.type) {
    case ButtonPress:
        if (x.xbutton.button != Button1)
            return false;
        s.ButtonDown = true;
        out = ScreenEvent(ESE_TOUCH, x.xbutton.x, x.xbutton.y);
        return true;
    case ButtonRelease:
        if (x.xbutton.button != Button1 || !s.ButtonDown)
            return false;
        s.ButtonDown = false;
        out = ScreenEvent(ESE_RELEASE, x.xbutton.x, x.xbutton.y);
        return true;
    case MotionNotify:
        if (!s.ButtonDown)
            return false;
        out = ScreenEvent(ESE_MOVE, x.xmotion.x, x.xmotion.y);
        return true;
    case KeyPress:
    case KeyRelease: {
        // Escape is the device's back key (158) and the keyboard's menu key the device's menu
        // key (139), which opens and closes the in-game menu; other keys of the keyboard are
        // not the tablet's.
        XKeyEvent key = x.xkey;
        // Index 0 asks for the key's symbol without Shift or other modifiers; the copy above is
        // needed because Xlib takes a pointer to a non-const event.
        const KeySym sym = XLookupKeysym(&key, 0);
        if (sym != XK_Escape && sym != XK_Menu)
            return false;
        if (x.type == KeyRelease && XPending(key.display) > 0) {
            // X repeats a held key as release-press pairs: the release of a pair is dropped.
            XEvent next;
            // XPeekEvent would wait on an empty queue, hence the XPending test. The press stays
            // queued and is reported in turn, so a held Escape gives press after press and one
            // release when it is let go.
            XPeekEvent(key.display, &next);
            if (next.type == KeyPress && next.xkey.time == key.time &&
                next.xkey.keycode == key.keycode)
                return false;
        }
        out = SPlatformEvent();
        out.Domain = EED_KEY;
        out.Code = sym == XK_Menu ? KeyMenu : KeyBack;
        out.X = x.type == KeyPress ? 1 : 0;
        return true;
    }
    case UnmapNotify:
        out = WindowStateEvent(EWS_THUMBNAIL);
        return true;
    case MapNotify:
        out = WindowStateEvent(EWS_FULLSCREEN);
        return true;
    case ClientMessage:
        // The window manager sends the protocol atom in the first data word. The window is not
        // closed here; the program learns of the request as ENE_EXIT.
        if (static_cast<Atom>(x.xclient.data.l[0]) != s.DeleteWindow)
            return false;
        out = SPlatformEvent();
        out.Domain = EED_NAVIGATOR;
        out.Code = ENE_EXIT;
        return true;
    default:
        return false;
    }
}

bool NextWindowEvent(SPumpState& s, SPlatformEvent& out)
{
    if (!s.Window || !s.Window->IsWindow())
        return false;
    Display* display = static_cast<Display*>(s.Window->GetXDisplay());
    // XNextEvent blocks when nothing is queued, so XPending guards every pass. Events that
    // translate to nothing, such as an Expose, are taken off and skipped, so false means that the
    // X queue was empty at the last look.
    while (XPending(display) > 0) {
        XEvent x;
        XNextEvent(display, &x);
        if (x.type == GenericEvent) {
            SXTouchRecord touch;
            if (XTouchRead(display, x, s.TouchOpcode, touch) && s.Touch.Translate(touch, out))
                return true;
            continue;
        }
        if (Translate(s, x, out))
            return true;
    }
    return false;
}

} // namespace

void EventsInitialize()
{
    State().Running = true;
}

void EventsShutdown()
{
    SPumpState& s = State();
    s.Running = false;
    s.Window = nullptr;
    s.ButtonDown = false;
    s.Touch.Reset();
    s.TouchOpcode = -1;
}

bool EventsRunning()
{
    return State().Running;
}

bool GetEvent(SPlatformEvent& event)
{
    SPumpState& s = State();
    if (!s.Running)
        return false;
    // Window events stay in X's own queue while scripted ones are left.
    if (!s.Scripted.empty()) {
        event = s.Scripted.front();
        s.Scripted.pop_front();
        return true;
    }
    return NextWindowEvent(s, event);
}

void AttachWindow(GLSurface* surface)
{
    SPumpState& s = State();
    s.Window = surface;
    // Cleared before the early return, so that a press or touch begun in the old window is not
    // carried into a new one, nor kept after a detach.
    s.ButtonDown = false;
    s.Touch.Reset();
    s.TouchOpcode = -1;
    if (!surface || !surface->IsWindow())
        return;
    Display* display = static_cast<Display*>(surface->GetXDisplay());
    ::Window window = static_cast<::Window>(surface->GetXWindow());
    // Without this protocol a window manager closes the window by cutting the client's connection,
    // and no ENE_EXIT would come.
    s.DeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &s.DeleteWindow, 1);
    // Without the extension (or a server older than 2.2) the mouse stays the only finger.
    XTouchSelect(display, static_cast<unsigned long>(window), s.TouchOpcode);
    XFlush(display);
}

void ScriptEvent(const SPlatformEvent& event)
{
    State().Scripted.push_back(event);
}

void ScriptTouch(int code, int id, int x, int y)
{
    SPlatformEvent e = ScreenEvent(code, x, y);
    // ScreenEvent gives contact 0, the mouse's finger; a script may name another.
    e.TouchId = id;
    ScriptEvent(e);
}

void ScriptWindowState(int state)
{
    ScriptEvent(WindowStateEvent(state));
}

void ScriptKeyboard(bool shown)
{
    SPlatformEvent e;
    e.Domain = EED_KEYBOARD;
    e.Code = shown ? EKE_SHOWN : EKE_HIDDEN;
    ScriptEvent(e);
}

void ScriptExit()
{
    SPlatformEvent e;
    e.Domain = EED_NAVIGATOR;
    e.Code = ENE_EXIT;
    ScriptEvent(e);
}

void ScriptLocaleChange()
{
    SPlatformEvent e;
    e.Domain = EED_LOCALE;
    e.Code = 1;
    ScriptEvent(e);
}

void ClearScriptedEvents()
{
    State().Scripted.clear();
}

std::size_t ScriptedEventCount()
{
    return State().Scripted.size();
}

void SetAccelerometerUpdateFrequency(int hertz)
{
    State().Frequency = hertz;
}

int GetAccelerometerUpdateFrequency()
{
    return State().Frequency;
}

void SetAccelerometerForces(double x, double y, double z)
{
    SPumpState& s = State();
    s.Forces[0] = x;
    s.Forces[1] = y;
    s.Forces[2] = z;
}

void ReadAccelerometerForces(double& x, double& y, double& z)
{
    const SPumpState& s = State();
    x = s.Forces[0];
    y = s.Forces[1];
    z = s.Forces[2];
}

} // namespace platform
