// VideoPlayer: plays the two intro videos through the platform's multimedia renderer. The
// shell makes it the listener of the platform events while the videos play and polls
// isPlaying: the renderer's published state tells when a video ends; a touch released during
// the second video skips it; minimising pauses it and the return to full screen resumes it at
// the last reported position. The renderer's state objects are owner-only. Main thread only.
#pragma once

#include "game/app/IEventsListener.h"

namespace platform {
struct SMediaConnection;
struct SMediaContext;
} // namespace platform

class VideoPlayer : public IEventsListener
{
public:
    // windowGroup: the shell window's group name, where the video is drawn.
    explicit VideoPlayer(const char* windowGroup);
    ~VideoPlayer() override;
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    void play(const char* path);
    bool isPlaying();
    void stop();
    void pause();
    void resume();

    void onFullScreen() override { resume(); }
    void onMinimizedOrInvisible() override { pause(); }
    // The platform asks the program to end: the video stops and reports its end even when
    // paused, and the shell, told by exitRequested(), plays nothing more and ends the run.
    void onExit() override;
    bool exitRequested() const { return m_exitRequested; }
    // The window turns while a video plays as it does in the game.
    void onScreenRotationChanged(int angle) override;
    void onTouchRelease(int id, int x, int y) override;

    // True while the logo video plays: touches then skip nothing.
    static bool s_isLogo;

    platform::SMediaConnection* m_connection = nullptr;
    bool m_inputAttached = false;
    platform::SMediaContext* m_context = nullptr;
    int m_videoOutput = -1;
    int m_audioOutput = -1;
    int m_stateFd = -1;
    int m_statusFd = -1;
    int m_position = 0;
    bool m_paused = false;
    char* m_stateBuffer = nullptr;
    char* m_statusBuffer = nullptr;
    int m_stateSize = 200;
    int m_statusSize = 200;
    bool m_skip = false;
    bool m_exitRequested = false;

private:
    void logError() const;
    static int s_contextCounter;
};
