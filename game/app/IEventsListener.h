// IEventsListener: how the platform event pump (EventHandler) reports window, exit and touch
// happenings: to the game object during the run, to the intro video player while the videos
// play. Every operation does nothing by default. Main thread only.
#pragma once

class IEventsListener
{
public:
    virtual void onFullScreen() {}
    virtual void onMinimizedOrInvisible() {}
    virtual void onScreenRotationChanged(int angle) { (void)angle; }
    virtual void onExit() {}
    virtual void onTouchPress(int id, int x, int y) { (void)id, (void)x, (void)y; }
    virtual void onTouchRelease(int id, int x, int y) { (void)id, (void)x, (void)y; }
    virtual void onTouchMove(int id, int x, int y) { (void)id, (void)x, (void)y; }
    virtual ~IEventsListener() {}
};
