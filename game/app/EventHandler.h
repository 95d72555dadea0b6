// EventHandler: the pump of platform events. Each pass hands the accelerometer's forces to the
// adapter and then takes every pending event without waiting, delivering touches, window
// states, keyboard and exit to the listener (none: events are taken and dropped). Keyboard
// events count only while the window is active. Function-local singleton; main thread only.
#pragma once

class IEventsListener;

namespace platform {
struct SPlatformEvent;
}

class EventHandler
{
public:
    static EventHandler& GetInstance();

    void init();
    void handleEvents();
    void destroy();

    void setListener(IEventsListener* listener) { m_listener = listener; }
    IEventsListener* getListener() const { return m_listener; }
    bool isRunning() const { return m_running; }
    bool isWindowActive() const { return m_windowActive; }

    IEventsListener* m_listener = nullptr;
    bool m_running = false;
    bool m_windowActive = true;
    int m_lastTouchX = 0;
    int m_lastTouchY = 0;
    double m_forces[3] = {0.0, 0.0, 0.0};

private:
    void handleScreenEvent(const platform::SPlatformEvent& event);
    void handleNavigatorEvent(const platform::SPlatformEvent& event);
    void handleVkbEvent(const platform::SPlatformEvent& event);
};
