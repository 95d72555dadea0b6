/*
 * Buffers raw touches in a static ring and later plays them back as calls on the object that
 * drains it. The base versions of the touch methods are the dispatcher: they raise the global
 * event first, then pass the touch to the controls listed with the top state. A registered control
 * therefore has to override them, or its inherited version would dispatch to the same list again
 * without end. Control and state each list the other, and registering, unregistering and
 * forgetting a state change both sides together.
 */
#include "game/controls/TouchScreenBase.h"

#include "engine/core/os.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/controls/InputEvents.h"
#include "game/states/vqGameState.h"

#include <algorithm>
#include <cstdio>

TouchScreenBase::STouchEntry TouchScreenBase::s_touchQueue[TouchScreenBase::QUEUE_SIZE];
int TouchScreenBase::s_touchQueueFirst = 0;
// The last index names the newest entry, so -1 with first at 0 means empty.
int TouchScreenBase::s_touchQueueLast = -1;
int TouchScreenBase::s_touchQueueDropped = 0;

namespace {

// Wrapping by mask works because the queue size is a power of two.
const int QueueMask = TouchScreenBase::QUEUE_SIZE - 1;

vqGameState* TopState()
{
    return Application::HasInstance() ? Application::GetInstance()->CurrentState() : nullptr;
}

void RaisePress(const vantry::core::position2d<short>& pos, long id, bool pressed,
                bool cancelled)
{
    RaiseInputSync(EvTouchScreenPress(pos.X, pos.Y, int(id), pressed, cancelled));
}

} // namespace

// The touch rectangle stays at zero until setRect, while the clip rectangle takes the screen size
// known at construction.
TouchScreenBase::TouchScreenBase(E_TouchPriority priority)
    : m_priority(priority), m_rect(0, 0, 0, 0),
      m_clipRect(0, 0, short(g_ScreenW), short(g_ScreenH))
{
}

TouchScreenBase::~TouchScreenBase()
{
    // A destroyed control must not stay listed with any state, paused ones included.
    UnRegisterForEvents(this);
}

bool TouchScreenBase::IsTouchInside(const vantry::core::position2d<short>& pos) const
{
    // The touch area is the overlap of the control's rectangle and its clip rectangle, with the
    // edges counted as inside.
    const short right = std::min(m_clipRect.LowerRightCorner.X, m_rect.LowerRightCorner.X);
    const short left =
        std::min(std::max(m_clipRect.UpperLeftCorner.X, m_rect.UpperLeftCorner.X), right);
    const short bottom = std::min(m_clipRect.LowerRightCorner.Y, m_rect.LowerRightCorner.Y);
    const short top =
        std::min(std::max(m_clipRect.UpperLeftCorner.Y, m_rect.UpperLeftCorner.Y), bottom);
    return left <= pos.X && pos.X <= right && top <= pos.Y && pos.Y <= bottom;
}

namespace {

int QueueCount()
{
    // The mask also corrects a negative difference: first 510 and last 2 give -507, masked to 5,
    // for slots 510, 511, 0, 1 and 2.
    return (TouchScreenBase::s_touchQueueLast + 1 - TouchScreenBase::s_touchQueueFirst) &
           QueueMask;
}

// The ring is full (511 unread entries: one more would make it look empty). Makes room for a
// touch down or up by removing the oldest move, or the oldest entry when there is no move;
// false when the new entry (a move) is to be dropped instead.
bool MakeRoomFor(int kind)
{
    using T = TouchScreenBase;
    // Each overflow is counted, but the log gets one line for the first, so a flood of touches
    // does not flood the log too.
    ++T::s_touchQueueDropped;
    if (T::s_touchQueueDropped == 1)
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Touch queue full: touches are dropped");
    if (kind == 1)
        return false;
    const int first = T::s_touchQueueFirst;
    const int count = QueueCount();
    int victim = 0;
    for (int i = 0; i < count; ++i)
        if (T::s_touchQueue[(first + i) & QueueMask].kind == 1) {
            // Without a move in the ring the victim stays 0, the oldest entry.
            victim = i;
            break;
        }
    // Close the gap: the older entries move up by one, the oldest slot is freed.
    for (int i = victim; i > 0; --i)
        T::s_touchQueue[(first + i) & QueueMask] = T::s_touchQueue[(first + i - 1) & QueueMask];
    // With first at 10 and the oldest move in slot 12, slots 11 and 10 are copied to 12 and 11 and
    // first becomes 11; the remaining touches keep their order.
    T::s_touchQueueFirst = (first + 1) & QueueMask;
    return true;
}

} // namespace

void TouchScreenBase::AddTouchEvent(int kind, int x, int y, long id)
{
    // Mirroring happens on entry, so the ring holds positions already turned to the game's
    // orientation.
    if (CGameSettings::Singleton && CGameSettings::Singleton->m_orientation == 2) {
        x = g_ScreenW - x;
        y = g_ScreenH - y;
    }
    // One slot stays unused: with 512 entries the masked count would be 0, the same as for an
    // empty ring.
    if (QueueCount() == QUEUE_SIZE - 1 && !MakeRoomFor(kind))
        return;
    s_touchQueueLast = (s_touchQueueLast + 1) & QueueMask;
    STouchEntry& e = s_touchQueue[s_touchQueueLast];
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.id = int(id);
}

void TouchScreenBase::ResetQueue()
{
    s_touchQueueFirst = 0;
    s_touchQueueLast = -1;
}

void TouchScreenBase::update(int frameTime)
{
    (void)frameTime;
    // The end is fixed before the loop, so touches that a handler adds meanwhile wait for the next
    // call.
    const int end = (s_touchQueueLast + 1) & QueueMask;
    while (s_touchQueueFirst != end) {
        const STouchEntry e = s_touchQueue[s_touchQueueFirst];
        const vantry::core::position2d<short> pos(short(e.x), short(e.y));
        if (e.kind == 0)
            touchBegan(pos, e.id);
        else if (e.kind == 1)
            touchMoved(pos, e.id);
        else if (e.kind == 2)
            touchEnded(pos, e.id);
        s_touchQueueFirst = (s_touchQueueFirst + 1) & QueueMask;
    }
}

void TouchScreenBase::touchBegan(const vantry::core::position2d<short>& pos, long id)
{
    // A touch outside the source's own rectangle is dropped before an event is raised; ends and
    // moves have no such test.
    if (pos.X < m_rect.UpperLeftCorner.X || pos.X > m_rect.LowerRightCorner.X ||
        pos.Y < m_rect.UpperLeftCorner.Y || pos.Y > m_rect.LowerRightCorner.Y)
        return;
    RaisePress(pos, id, true, false);
    if (!TopState())
        return;
    TouchScreenBase* best = nullptr;
    // The list is looked up again at every step: a handler may register or unregister.
    for (std::size_t i = 0;; ++i) {
        vqGameState* top = TopState();
        if (!top || i >= top->m_controls.size())
            break;
        TouchScreenBase* c = *std::next(top->m_controls.begin(), long(i));
        if (!c->IsTouchInside(pos))
            continue;
        // A later control needs a strictly higher priority, so the first registered wins among
        // equals. Background controls pass the same test, but are called during the scan and do
        // not become the best one.
        if (best && best->m_priority >= c->m_priority)
            continue;
        if (c->AllowBackgroundTouch())
            c->touchBegan(pos, id);
        else
            best = c;
    }
    if (best)
        best->touchBegan(pos, id);
}

namespace {

template <class TCall>
void ForEachControl(TCall call)
{
    // Walking by index with a fresh look at the top state keeps no list iterator across a call
    // that may change the list.
    for (std::size_t i = 0;; ++i) {
        vqGameState* top = TopState();
        if (!top || i >= top->m_controls.size())
            return;
        call(*std::next(top->m_controls.begin(), long(i)));
    }
}

} // namespace

void TouchScreenBase::touchMoved(const vantry::core::position2d<short>& pos, long id)
{
    RaiseInputSync(EvTouchScreenMove(pos.X, pos.Y, int(id)));
    ForEachControl([&](TouchScreenBase* c) { c->touchMoved(pos, id); });
}

void TouchScreenBase::touchEnded(const vantry::core::position2d<short>& pos, long id)
{
    RaisePress(pos, id, false, false);
    ForEachControl([&](TouchScreenBase* c) { c->touchEnded(pos, id); });
}

void TouchScreenBase::touchCancelled(const vantry::core::position2d<short>& pos, long id)
{
    RaisePress(pos, id, false, true);
    ForEachControl([&](TouchScreenBase* c) { c->touchCancelled(pos, id); });
}

void TouchScreenBase::RegisterForEvents(TouchScreenBase* control)
{
    // With no state on the stack the control is not registered, and nothing retries later.
    vqGameState* top = TopState();
    if (!control || !top)
        return;
    if (std::find(top->m_controls.begin(), top->m_controls.end(), control) !=
        top->m_controls.end())
        return;
    top->m_controls.push_back(control);
    control->m_registeredStates.push_back(top);
}

void TouchScreenBase::UnRegisterForEvents(TouchScreenBase* control)
{
    if (!control)
        return;
    // The control's own list is cleared after the loop that reads it.
    for (vqGameState* state : control->m_registeredStates)
        state->m_controls.remove(control);
    control->m_registeredStates.clear();
}

void TouchScreenBase::ForgetState(vqGameState* state)
{
    if (!state)
        return;
    // Just the controls' side is edited inside the loop; the state's list is being walked and is
    // cleared afterwards.
    for (TouchScreenBase* control : state->m_controls) {
        std::vector<vqGameState*>& states = control->m_registeredStates;
        states.erase(std::remove(states.begin(), states.end(), state), states.end());
    }
    state->m_controls.clear();
}
