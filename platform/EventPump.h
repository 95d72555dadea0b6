// EventPump: the platform's event services as the shell sees them: one queue of events told
// apart by domain and code, taken one at a time without waiting, and the accelerometer's last
// forces. Two sources feed the queue: the X11 window of a GLSurface (the mouse acts as one
// finger with contact id 0, a touch screen's fingers come as contacts 1 and up through the X
// input extension (XTouch.h), unmapping the window is minimising it, mapping it returns to full
// screen, closing it asks the program to exit) and a scripted queue that tests and headless runs fill (touches,
// window states, the virtual keyboard, exit, locale changes, accelerometer forces). Scripted
// events come first, window events after them, each source in its own order.
//
// Main thread only. Nothing is delivered while the pump is not running (between Initialize and
// Shutdown); scripted events wait in their queue until then.
#pragma once

#include <cstddef>

namespace platform {

class GLSurface;

// Event domains.
enum E_EVENT_DOMAIN
{
    EED_SCREEN = 1,
    EED_KEYBOARD = 2,
    EED_NAVIGATOR = 3,
    EED_LOCALE = 4,
    // Key presses of a keyboard (scripted runs, and Escape in a window): Code is the key code,
    // X is 1 for a press and 0 for a release.
    EED_KEY = 5
};

// The device's own keys as key codes: menu and back. A window's Escape key is the back key.
enum E_DEVICE_KEY
{
    KeyMenu = 139,
    KeyBack = 158
};

// Codes of the screen domain: touch kinds.
enum E_SCREEN_EVENT
{
    ESE_TOUCH = 100,
    ESE_MOVE = 101,
    ESE_RELEASE = 102
};

// Codes of the navigator domain, and the window states of EENC_WINDOW_STATE.
enum E_NAVIGATOR_EVENT
{
    ENE_EXIT = 2,
    ENE_WINDOW_STATE = 3
};
enum E_WINDOW_STATE
{
    EWS_FULLSCREEN = 0,
    EWS_THUMBNAIL = 1,
    EWS_INVISIBLE = 2
};

// Codes of the keyboard domain.
enum E_KEYBOARD_EVENT
{
    EKE_SHOWN = 1,
    EKE_HIDDEN = 2
};

struct SPlatformEvent
{
    int Domain = 0;
    int Code = 0;
    // Screen events: contact id and position in window pixels.
    int TouchId = 0;
    int X = 0;
    int Y = 0;
    // Navigator window-state events: an E_WINDOW_STATE value.
    int WindowState = 0;
};

// Starts and stops delivery. Shutdown also forgets the attached window.
void EventsInitialize();
void EventsShutdown();
bool EventsRunning();

// Takes the next event without waiting; false when none is pending or the pump is stopped.
bool GetEvent(SPlatformEvent& event);

// Window events of this surface's X11 window feed the queue (nothing for a pbuffer); null
// detaches. The surface must outlive the attachment.
void AttachWindow(GLSurface* surface);

// The scripted queue.
void ScriptEvent(const SPlatformEvent& event);
void ScriptTouch(int code, int id, int x, int y);
void ScriptWindowState(int state);
void ScriptKeyboard(bool shown);
void ScriptExit();
void ScriptLocaleChange();
void ClearScriptedEvents();
std::size_t ScriptedEventCount();

// Accelerometer: forces in g along the device axes; scripted values, 0 until set.
void SetAccelerometerUpdateFrequency(int hertz);
int GetAccelerometerUpdateFrequency();
void SetAccelerometerForces(double x, double y, double z);
void ReadAccelerometerForces(double& x, double& y, double& z);

} // namespace platform
