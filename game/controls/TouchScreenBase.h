// TouchScreenBase: everything that receives touches (the touch source and every control), and
// the ring through which the shell's touch callbacks hand raw touches to the frame's input pass.
// The touch source (TouchScreenWin32) drains the ring once per frame: it raises the touch
// events on the global bus and hands each touch to the controls registered with the state on
// top of the stack. A new touch goes to one control: the first registered with the highest
// priority among those that contain the point (plus any that take background touches); moves
// and ends go to every registered control.
//
// The ring holds 512 entries; 512 writes between two drains make it look empty again (the
// producer does not check). Main thread only.
#pragma once

#include "engine/core/position2d.h"
#include "engine/core/rect.h"

enum E_TouchPriority
{
    ETP_NORMAL = 0,
    ETP_HIGH = 1
};

class TouchScreenBase
{
public:
    explicit TouchScreenBase(E_TouchPriority priority);
    virtual ~TouchScreenBase();
    TouchScreenBase(const TouchScreenBase&) = delete;
    TouchScreenBase& operator=(const TouchScreenBase&) = delete;

    virtual void touchBegan(const vantry::core::position2d<short>& pos, long id);
    virtual void touchMoved(const vantry::core::position2d<short>& pos, long id);
    virtual void touchEnded(const vantry::core::position2d<short>& pos, long id);
    virtual void touchCancelled(const vantry::core::position2d<short>& pos, long id);
    virtual void setRect(const vantry::core::rect<short>& rect) { m_rect = rect; }
    virtual void ResetTouch() {}
    virtual bool IsTouchInside(const vantry::core::position2d<short>& pos) const;
    virtual bool AllowBackgroundTouch() const { return m_backgroundTouch; }

    // Kind 0 down, 1 moved, 2 up; mirrored when the settings' orientation is 2.
    static void AddTouchEvent(int kind, int x, int y, long id);
    // Drains the ring into touchBegan, touchMoved and touchEnded of this object.
    void update(int frameTime);
    // With the state on top of the stack; null is ignored, a second registration too.
    static void RegisterForEvents(TouchScreenBase* control);
    static void UnRegisterForEvents(TouchScreenBase* control);
    // Forgets the ring's content (program start and tests).
    static void ResetQueue();

    static const int QUEUE_SIZE = 512;
    struct STouchEntry
    {
        int kind = 0;
        int x = 0;
        int y = 0;
        int id = 0;
    };
    static STouchEntry s_touchQueue[QUEUE_SIZE];
    static int s_touchQueueFirst;
    static int s_touchQueueLast;

    E_TouchPriority m_priority = ETP_NORMAL;
    vantry::core::rect<short> m_rect;
    vantry::core::rect<short> m_clipRect;
    bool m_backgroundTouch = false;
};
