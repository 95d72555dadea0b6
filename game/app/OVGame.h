// OVGame: the platform game object. start() opens the window (or pbuffer) and the event pump,
// starts the game through the adapter, plays the two intro videos and runs the frame loop: pump
// the events, update and draw while the window is full screen (else sleep 100 ms), then sleep
// out the rest of the frame time of the application's target frame rate. The loop ends when
// the platform asks the program to exit (after the game, the pump and the window were torn
// down: status 0) or when start-up cannot go on (status 1).
//
// Headless runs and tests drive the same loop with SOVGameOptions: a pbuffer instead of a
// window, a frame limit, a clock and a sleep of their own, and a hook called after each frame.
// Function-local singleton for the program; tests may make their own. Main thread only.
#pragma once

#include "game/app/IEventsListener.h"
#include "platform/GLSurface.h"

#include <cstdint>
#include <functional>

class VideoPlayer;
namespace vantry {
class ILogger;
}

struct SOVGameOptions
{
    platform::SGLSurfaceParameters Surface;
    // 0: run until exit.
    int MaxFrames = 0;
    // Milliseconds of a wall clock; null: gettimeofday.
    std::function<std::int64_t()> ClockMs;
    // Sleeps ms milliseconds; null: usleep.
    std::function<void(int ms)> SleepMs;
    // Called after every frame of the loop with the frame's number (from 1).
    std::function<void(int frame)> AfterFrame;
    // Called while each intro video is polled (tests script events there); may be null.
    std::function<void(int video)> DuringVideo;
};

class OVGame : public IEventsListener
{
public:
    static OVGame& GetInstance();
    OVGame() = default;
    ~OVGame() override;

    // The whole run; returns the program's exit status.
    int start(const SOVGameOptions& options = SOVGameOptions());
    bool init();
    void playIntroVideo();
    void destroy();

    void onFullScreen() override;
    void onMinimizedOrInvisible() override;
    void onScreenRotationChanged(int angle) override;
    void onExit() override;
    void onTouchPress(int id, int x, int y) override;
    void onTouchRelease(int id, int x, int y) override;
    void onTouchMove(int id, int x, int y) override;

    // Milliseconds to sleep after a frame that took elapsedMs at the target frame rate: the
    // frame time minus the elapsed time in single precision, truncated; 0 when not positive.
    static int FrameSleepMs(int targetFPS, std::int64_t elapsedMs);

    VideoPlayer* m_videoPlayer = nullptr;
    bool m_active = true;
    bool m_exited = false;
    int m_frames = 0;

private:
    std::int64_t now() const;
    void sleepMs(int ms) const;

    void installLogger();
    void removeLogger();

    SOVGameOptions m_options;
    vantry::ILogger* m_logger = nullptr;
};
