// TouchScreenBase: everything that receives touches (the touch source and every control), and
// the ring through which the shell's touch callbacks hand raw touches to the frame's input pass.
// The touch source (TouchScreenWin32) drains the ring once per frame: it raises the touch
// events on the global bus and hands each touch to the controls registered with the state on
// top of the stack. A new touch goes to one control: the first registered with the highest
// priority among those that contain the point (plus any that take background touches); moves
// and ends go to every registered control.
//
// The ring holds 512 entries. When it is full, a new move is dropped (a later move or the touch
// up carries the newer position); a new touch down or up takes the place of the oldest move, or
// of the oldest entry when no move is left, so touch-ups are not lost to a flood of moves and a
// full ring never looks empty.
//
// Registration: a control is listed with the state that was on top when it registered, and
// remembers that state. Unregistering (SetEnabled(false), destruction) removes it from every
// state it is listed with, not only from the state now on top; a state that is destroyed tells
// its controls, so neither side keeps a pointer to the other once it is gone. Main thread only.
#pragma once

#include "engine/core/position2d.h"
#include "engine/core/rect.h"

#include <vector>

class vqGameState;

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
    // Removes the control from every state it registered with.
    static void UnRegisterForEvents(TouchScreenBase* control);
    // A state is being destroyed: its controls forget it (called by ~vqGameState).
    static void ForgetState(vqGameState* state);
    // The states the control is listed with, in registration order.
    const std::vector<vqGameState*>& GetRegisteredStates() const { return m_registeredStates; }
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
    // Entries refused or overwritten because the ring was full, since program start.
    static int s_touchQueueDropped;

    E_TouchPriority m_priority = ETP_NORMAL;
    vantry::core::rect<short> m_rect;
    vantry::core::rect<short> m_clipRect;
    bool m_backgroundTouch = false;

private:
    std::vector<vqGameState*> m_registeredStates;
};
