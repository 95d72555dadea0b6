// Shared pieces of the controls tests: a game state to register controls with, a recorder of
// the input events on the global bus, and a fixture that gives each test the 1024 x 600 screen,
// the touch source, the motion sources and an empty state on top.
#pragma once

#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/GlobalEventManager.h"
#include "game/controls/AccelerometerAndroid.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/InputEvents.h"
#include "game/controls/TouchScreenWin32.h"
#include "game/states/StateKinds.h"
#include "game/states/vqGameState.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace controlstest {

// Feeds made-up input to the controls and records what comes out. A touch goes into the static
// queue of TouchScreenBase, the touch source's update takes it out, and the bus delivers the
// resulting events to the recorder, which copies each into a flat record. Down, Move and Up run
// that whole path before they return; a motion sample sent straight to its source may still need
// Deliver. The plain state does nothing but stand on the stack and answer for its kind. The static
// switches and the touch queue outlive a test, so the fixture resets them both before and after.
class CPlainState : public vqGameState
{
public:
    explicit CPlainState(int kind = 0) : m_kind(kind) {}
    bool isKindOf(int kind) const override { return kind == m_kind; }
    void Update() override {}
    void Render() override {}
    int m_kind;
};

// One delivered event with every payload field any input event has.
struct SRecorded
{
    // The payload is copied by value, so a test can read it after the event itself is gone. Fields
    // that the event's type does not have stay 0 or false.
    unsigned int Type = 0;
    float X = 0, Y = 0, Z = 0, A = 0, B = 0, C = 0;
    int IX = 0, IY = 0, Id = 0;
    bool Pressed = false, Cancelled = false;
};

class CInputRecorder : public IEventRecv
{
public:
    void onEvent(const IEvent* event, const EventManager*) override
    {
        SRecorded r;
        r.Type = event->m_type;
        // The type alone decides the cast, and static_cast checks nothing, so an event type must
        // be listed under the class it is really sent as. A type with a payload but no case here
        // is recorded with zeros.
        switch (event->m_type) {
        case EV_TOUCH_PRESS: {
            const auto* e = static_cast<const EvTouchScreenPress*>(event);
            r.IX = e->m_x, r.IY = e->m_y, r.Id = e->m_id;
            r.Pressed = e->m_pressed, r.Cancelled = e->m_cancelled;
            break;
        }
        case EV_TOUCH_MOVE: {
            const auto* e = static_cast<const EvTouchScreenMove*>(event);
            r.IX = e->m_x, r.IY = e->m_y, r.Id = e->m_id;
            break;
        }
        case EV_TILT_MOVE:
        case EV_TILT_LOOK:
        case EV_GYRO_LOOK:
        case EV_GYRO_RESET: {
            const auto* e = static_cast<const EvAcceleration*>(event);
            r.X = e->m_x, r.Y = e->m_y, r.Z = e->m_z, r.A = e->m_a, r.B = e->m_b, r.C = e->m_c;
            break;
        }
        case EV_LOOK_STICK_MOVE:
        case EV_DRAG_LOOK:
        case EV_ARC_ROTATE:
        case EV_MOVE_STICK_MOVE: {
            const auto* e = static_cast<const EvStickMove*>(event);
            r.X = e->m_x, r.Y = e->m_y;
            break;
        }
        case EV_TAP_SHOOT_PRESSED:
        case EV_TAP_SHOOT_RELEASED: {
            const auto* e = static_cast<const EvTapShoot*>(event);
            r.IX = e->m_x, r.IY = e->m_y;
            break;
        }
        // Events without a case, such as button presses and releases, still reach the push below
        // and count by their type.
        default:
            break;
        }
        Events.push_back(r);
    }
    std::vector<unsigned int> Types() const
    {
        std::vector<unsigned int> t;
        for (const SRecorded& r : Events)
            t.push_back(r.Type);
        return t;
    }
    // Keeps the order of delivery, so an index in the result is the order in which events of this
    // type arrived.
    std::vector<SRecorded> Of(unsigned int type) const
    {
        std::vector<SRecorded> out;
        for (const SRecorded& r : Events)
            if (r.Type == type)
                out.push_back(r);
        return out;
    }
    std::vector<SRecorded> Events;
};

using Types = std::vector<unsigned int>;

class ControlsFixture : public ::testing::Test
{
protected:
    static const std::vector<unsigned int>& InputTypes()
    {
        // The recorder is attached to these types only. An input event missing from the list is
        // never seen, and a test that expects no events would pass in spite of it.
        static const std::vector<unsigned int> t = {5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                                    16, 17, 18, 19, 20, 21, 27, 28, 29, 30, 31,
                                                    32, 53, 54};
        return t;
    }
    void SetUp() override
    {
        g_ScreenW = 1024;
        g_ScreenH = 600;
        m_scaleFactor = 1.0f;
        m_app = Application::GetInstance();
        m_app->ClearStateStack();
        m_app->m_gameTime = 0;
        m_app->m_frameStep = 50;
        CGameSettings::Singleton->m_orientation = 0;
        CGameSettings::Singleton->m_useGyroscope = false;
        CGameSettings::Singleton->m_controlScheme = 4;
        CBaseControlScheme::ResetSwitches();
        TouchScreenBase::ResetQueue();
        // The bus is made and the recorder attached before the sources and the first state, so
        // nothing they send later is missed.
        m_bus.reset(new GlobalEventManager());
        for (unsigned int t : InputTypes())
            m_bus->attach(t, &Recorder);
        m_bus->UpdateEvents(0);
        m_source.reset(new TouchScreenWin32(vantry::core::rect<short>(0, 0, 1024, 600)));
        m_accel.reset(new AccelerometerAndroid());
        m_gyro.reset(new GyroscopeWin32());
        // Last, so that controls built by a test find a state to register with.
        PushState(0);
    }
    void TearDown() override
    {
        // The states go first, then the sources, and the bus last, so it is still there while the
        // others are torn down.
        m_app->ClearStateStack();
        m_source.reset();
        m_accel.reset();
        m_gyro.reset();
        m_bus.reset();
        TouchScreenBase::ResetQueue();
        CBaseControlScheme::ResetSwitches();
        CGameSettings::Singleton->m_orientation = 0;
    }
    // The application's stack takes the state; the returned pointer is only borrowed and ends with
    // ClearStateStack. A kind of GSK_INGAME makes controls behave as in the game, 0 as in a menu.
    vqGameState* PushState(int kind)
    {
        vqGameState* s = new CPlainState(kind);
        m_app->PushState(s);
        return s;
    }
    // Touches through the ring, drained at once, queued events delivered.
    void Down(int x, int y, int id = 0) { Ring(0, x, y, id); }
    void Move(int x, int y, int id = 0) { Ring(1, x, y, id); }
    void Up(int x, int y, int id = 0) { Ring(2, x, y, id); }
    // The kind is 0 for a press, 1 for a move and 2 for a release. The id tells fingers apart, so
    // touches with different ids can be down at the same time.
    void Ring(int kind, int x, int y, int id)
    {
        TouchScreenBase::AddTouchEvent(kind, x, y, id);
        Drain();
    }
    void Drain()
    {
        // The source has to run before the bus: its update is what turns waiting touches into
        // events to deliver.
        m_source->update(0);
        Deliver();
    }
    void Deliver() { m_bus->UpdateEvents(0); }
    // The recorded events other than the raw touch events 5 and 6, then forgets all.
    Types TakeInput()
    {
        Deliver();
        Types t;
        for (const SRecorded& r : Recorder.Events)
            if (r.Type != EV_TOUCH_PRESS && r.Type != EV_TOUCH_MOVE)
                t.push_back(r.Type);
        return t;
    }
    // Forgets the events of the other types as well, so a test that needs two types from one step
    // must read the recorder itself.
    std::vector<SRecorded> TakeOf(unsigned int type)
    {
        Deliver();
        std::vector<SRecorded> out = Recorder.Of(type);
        Recorder.Events.clear();
        return out;
    }
    void Clear()
    {
        // Delivers before clearing, or events still waiting on the bus would turn up in the next
        // check.
        Deliver();
        Recorder.Events.clear();
    }

    Application* m_app = nullptr;
    // Declared before the bus, which holds its address, so it is destroyed after it.
    CInputRecorder Recorder;
    std::unique_ptr<GlobalEventManager> m_bus;
    std::unique_ptr<TouchScreenWin32> m_source;
    std::unique_ptr<AccelerometerAndroid> m_accel;
    std::unique_ptr<GyroscopeWin32> m_gyro;
};

} // namespace controlstest
