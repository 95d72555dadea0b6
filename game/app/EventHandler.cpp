/*
 * Pumps platform events to the registered listener, with keys and accelerometer forces going to
 * AppPlaybook instead. init must run before handleEvents, which does nothing until m_running is
 * set. Each event is routed by its domain to one handler; window events maintain m_windowActive,
 * which gates keys and on-screen keyboard events. The handlers use m_listener unchecked, relying
 * on the test made in the loop for each event.
 */
#include "game/app/EventHandler.h"

#include "engine/core/os.h"
#include "game/app/AppPlaybook.h"
#include "game/app/IEventsListener.h"
#include "platform/DeviceServices.h"
#include "platform/EventPump.h"

#include <cstdio>

EventHandler& EventHandler::GetInstance()
{
    static EventHandler handler;
    return handler;
}

void EventHandler::init()
{
    platform::EventsInitialize();
    platform::SetAccelerometerUpdateFrequency(25);
    m_running = true;
    m_windowActive = true;
}

void EventHandler::handleEvents()
{
    if (!m_running)
        return;
    // The forces are passed on even when no listener is set. A reading of (0, -1, 0) reaches the
    // adapter as (9.81, 0, 0).
    platform::ReadAccelerometerForces(m_forces[0], m_forces[1], m_forces[2]);
    // The landscape window exchanges the axes and negates one; forces in g become m/s².
    AppPlaybook::GetInstance().onAccelerometer(-9.81 * m_forces[1], 9.81 * m_forces[0],
                                               9.81 * m_forces[2]);
    platform::SPlatformEvent event;
    // m_running is tested before every GetEvent, so a callback that calls destroy ends the loop
    // before the shut-down event source is asked again.
    while (m_running && platform::GetEvent(event)) {
        // Without a listener key events are dropped too, although they would go to AppPlaybook.
        if (!m_listener)
            continue;
        switch (event.Domain) {
        case platform::EED_SCREEN:
            handleScreenEvent(event);
            break;
        case platform::EED_KEYBOARD:
            handleVkbEvent(event);
            break;
        case platform::EED_NAVIGATOR:
            handleNavigatorEvent(event);
            break;
        case platform::EED_KEY:
            if (m_windowActive)
                AppPlaybook::GetInstance().onKey(event.Code, event.X != 0);
            break;
        default:
            break;
        }
    }
}

void EventHandler::handleScreenEvent(const platform::SPlatformEvent& event)
{
    // The position is recorded before the code is examined, so the listener already sees the new
    // one in its callback.
    m_lastTouchX = event.X;
    m_lastTouchY = event.Y;
    switch (event.Code) {
    case platform::ESE_TOUCH:
        m_listener->onTouchPress(event.TouchId, event.X, event.Y);
        break;
    case platform::ESE_MOVE:
        m_listener->onTouchMove(event.TouchId, event.X, event.Y);
        break;
    case platform::ESE_RELEASE:
        m_listener->onTouchRelease(event.TouchId, event.X, event.Y);
        break;
    default:
        break;
    }
}

void EventHandler::handleNavigatorEvent(const platform::SPlatformEvent& event)
{
    if (event.Code == platform::ENE_EXIT) {
        m_listener->onExit();
        return;
    }
    if (event.Code != platform::ENE_WINDOW_STATE)
        return;
    // The flag changes before the callback, so isWindowActive already gives the new state there.
    // Other window states leave it as it was.
    if (event.WindowState == platform::EWS_FULLSCREEN) {
        m_windowActive = true;
        m_listener->onFullScreen();
    } else if (event.WindowState == platform::EWS_THUMBNAIL ||
               event.WindowState == platform::EWS_INVISIBLE) {
        m_windowActive = false;
        m_listener->onMinimizedOrInvisible();
    }
}

// A shown keyboard is reported like a minimized window and a hidden one like a return to full
// screen. m_windowActive stays untouched, as otherwise the test at the top would swallow the later
// hidden event.
void EventHandler::handleVkbEvent(const platform::SPlatformEvent& event)
{
    if (!m_windowActive)
        return;
    vantry::os::Printer::logf("handleVkbEvent: %d", event.Code);
    if (event.Code == platform::EKE_SHOWN)
        m_listener->onMinimizedOrInvisible();
    else if (event.Code == platform::EKE_HIDDEN)
        m_listener->onFullScreen();
}

void EventHandler::destroy()
{
    // Stops a pass in progress at its next loop test; the listener stays registered.
    m_running = false;
    platform::EventsShutdown();
}
