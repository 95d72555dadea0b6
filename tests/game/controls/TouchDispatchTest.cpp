// The touch ring and the dispatch to the controls of the state on top: who wins a new touch,
// mirroring, a full ring, and controls that outlive or are outlived by the state they
// registered with.
#include "ControlsTestSupport.h"

#include "game/controls/AnalogJoystick.h"
#include "game/controls/CButtonShoot.h"

using namespace controlstest;
using Pos16 = vantry::core::position2d<short>;
using Rect16 = vantry::core::rect<short>;

namespace {

// A control that logs the touches it is offered.
class CProbe : public TouchScreenBase
{
public:
    CProbe(const Rect16& r, int priority, std::vector<std::string>& log, const char* name)
        : TouchScreenBase(E_TouchPriority(priority)), m_log(log), m_name(name)
    {
        m_rect = r;
        RegisterForEvents(this);
    }
    void touchBegan(const Pos16& p, long id) override { Log("began", p, id); }
    void touchMoved(const Pos16& p, long id) override { Log("moved", p, id); }
    void touchEnded(const Pos16& p, long id) override { Log("ended", p, id); }
    void touchCancelled(const Pos16& p, long id) override { Log("cancelled", p, id); }

private:
    void Log(const char* what, const Pos16& p, long id)
    {
        m_log.push_back(m_name + "." + what + " " + std::to_string(p.X) + "," +
                        std::to_string(p.Y) + " #" + std::to_string(id));
    }
    std::vector<std::string>& m_log;
    std::string m_name;
};

struct SProbeSpec
{
    Rect16 Rect;
    int Priority;
};

struct SDispatchCase
{
    const char* What;
    std::vector<SProbeSpec> Probes; // registered in this order, named p0, p1, ...
    Pos16 Touch;
    int Winner; // index into Probes, -1 for nobody
};

const Rect16 Screen(0, 0, 1024, 600);
const Rect16 Stick(20, 200, 120, 300);

} // namespace

using ControlsDispatch = ControlsFixture;

TEST_F(ControlsDispatch, NewTouchGoesToTheFirstRegisteredOfHighestPriority)
{
    const SDispatchCase cases[] = {
        {"equal priority: the first registered", {{Screen, 0}, {Stick, 0}}, {50, 250}, 0},
        {"equal priority, other order", {{Stick, 0}, {Screen, 0}}, {50, 250}, 0},
        {"stick (1) before area (0), on the stick", {{Stick, 1}, {Screen, 0}}, {50, 250}, 0},
        {"stick (1) before area (0), elsewhere", {{Stick, 1}, {Screen, 0}}, {500, 250}, 1},
        {"area (0) before a button (1): the button", {{Screen, 0}, {Stick, 1}}, {50, 250}, 1},
        {"edges are inside", {{Stick, 0}}, {120, 300}, 0},
        {"outside every control", {{Stick, 0}}, {121, 300}, -1},
    };
    for (const SDispatchCase& c : cases) {
        std::vector<std::string> log;
        std::vector<std::unique_ptr<CProbe>> probes;
        for (size_t i = 0; i < c.Probes.size(); ++i)
            probes.emplace_back(new CProbe(c.Probes[i].Rect, c.Probes[i].Priority, log,
                                           ("p" + std::to_string(i)).c_str()));
        Down(c.Touch.X, c.Touch.Y, 3);
        std::vector<std::string> expected;
        if (c.Winner >= 0)
            expected.push_back("p" + std::to_string(c.Winner) + ".began " +
                               std::to_string(c.Touch.X) + "," + std::to_string(c.Touch.Y) +
                               " #3");
        EXPECT_EQ(expected, log) << c.What;
    }
}

TEST_F(ControlsDispatch, MovesEndsAndStrayUpsReachEveryControlWithTheirEvents)
{
    std::vector<std::string> log;
    CProbe a(Stick, 0, log, "a");
    CProbe b(Screen, 0, log, "b");
    Clear();
    Up(600, 500, 9); // an up whose down was never seen
    Move(601, 501, 9);
    const std::vector<std::string> expected = {"a.ended 600,500 #9", "b.ended 600,500 #9",
                                               "a.moved 601,501 #9", "b.moved 601,501 #9"};
    EXPECT_EQ(expected, log);
    ASSERT_EQ(2u, Recorder.Events.size());
    EXPECT_EQ(EV_TOUCH_PRESS, Recorder.Events[0].Type);
    EXPECT_FALSE(Recorder.Events[0].Pressed);
    EXPECT_FALSE(Recorder.Events[0].Cancelled);
    EXPECT_EQ(EV_TOUCH_MOVE, Recorder.Events[1].Type);
    EXPECT_EQ(501, Recorder.Events[1].IY);
}

TEST_F(ControlsDispatch, TurnedScreenMirrorsTouches)
{
    std::vector<std::string> log;
    CProbe a(Screen, 0, log, "a");
    CGameSettings::Singleton->m_orientation = 2;
    Clear();
    Down(10, 20, 1);
    EXPECT_EQ(std::vector<std::string>{"a.began 1014,580 #1"}, log);
    ASSERT_EQ(1u, Recorder.Events.size());
    EXPECT_EQ(1014, Recorder.Events[0].IX);
    EXPECT_EQ(580, Recorder.Events[0].IY);
    EXPECT_TRUE(Recorder.Events[0].Pressed);
}

TEST_F(ControlsDispatch, RegistryKeepsOneEntryAndTheRingSkipsUnknownKinds)
{
    std::vector<std::string> log;
    CProbe a(Screen, 0, log, "a");
    TouchScreenBase::RegisterForEvents(&a);
    EXPECT_EQ(1u, m_app->CurrentState()->m_controls.size());
    Ring(7, 5, 5, 0);
    Down(5, 5, 0);
    EXPECT_EQ(std::vector<std::string>{"a.began 5,5 #0"}, log);
    // A touch down outside the source's own rectangle is dropped without an event.
    Clear();
    m_source->setRect(Rect16(0, 0, 100, 100));
    Down(200, 50, 0);
    EXPECT_EQ(1u, log.size());
    EXPECT_TRUE(Recorder.Events.empty());
}

TEST_F(ControlsDispatch, OnlyTheTopStatesControlsAreOffered)
{
    std::vector<std::string> log;
    CProbe a(Screen, 0, log, "a");
    PushState(0);
    Down(5, 5, 0);
    EXPECT_TRUE(log.empty());
    m_app->PopState();
    Down(6, 6, 0);
    EXPECT_EQ(std::vector<std::string>{"a.began 6,6 #0"}, log);
}

// 512 entries between two drains used to make the ring look empty and lose the touch-up,
// leaving the stick held. The up must arrive whatever floods the ring.
TEST_F(ControlsDispatch, FullRingKeepsTouchUps)
{
    struct SFlood
    {
        const char* What;
        int Moves;
    };
    const SFlood floods[] = {{"exactly a ring of entries", 510}, {"far more", 3000}};
    for (const SFlood& f : floods) {
        AnalogJoystick stick(100, 400);
        Clear();
        TouchScreenBase::AddTouchEvent(0, 100, 400, 4);
        for (int i = 0; i < f.Moves; ++i)
            TouchScreenBase::AddTouchEvent(1, 100 + (i % 30), 400, 4);
        TouchScreenBase::AddTouchEvent(2, 110, 400, 4);
        Drain();
        EXPECT_FALSE(stick.IsActive()) << f.What;
        EXPECT_EQ(1u, TakeOf(EV_LOOK_STICK_RELEASED).size()) << f.What;
    }
    // Without moves to drop, the oldest entries give way: the last up still arrives.
    AnalogJoystick stick(100, 400);
    for (int i = 0; i < 600; ++i)
        TouchScreenBase::AddTouchEvent(i % 2 ? 2 : 0, 100, 400, 4);
    Drain();
    EXPECT_FALSE(stick.IsActive());
}

// A control registered with a state that another state covers, then disabled or destroyed:
// it must not stay listed there (the state would hand touches to freed memory once it is on
// top again). A state destroyed first must not stay remembered by its controls.
TEST_F(ControlsDispatch, ControlsAndStatesForgetEachOther)
{
    vqGameState* below = m_app->CurrentState();
    std::unique_ptr<CButtonShoot> disabled(new CButtonShoot(500, 300, 0, 0, 27, 28));
    std::unique_ptr<CButtonShoot> destroyed(new CButtonShoot(200, 300, 0, 0, 29, 30));
    EXPECT_EQ(2u, below->m_controls.size());
    PushState(0);
    disabled->SetEnabled(false);
    destroyed.reset();
    EXPECT_TRUE(below->m_controls.empty());
    m_app->PopState();
    Clear();
    Down(200, 300, 1);
    Up(200, 300, 1);
    EXPECT_EQ(Types{}, TakeInput());

    // Registered with two states; the upper one goes first, then the control.
    std::unique_ptr<CButtonShoot> fire(new CButtonShoot(500, 300, 0, 0, 27, 28));
    vqGameState* upper = PushState(0);
    fire->SetEnabled(true);
    EXPECT_EQ((std::vector<vqGameState*>{below, upper}), fire->GetRegisteredStates());
    m_app->PopState();
    EXPECT_EQ(std::vector<vqGameState*>{below}, fire->GetRegisteredStates());
    m_app->ClearStateStack();
    EXPECT_TRUE(fire->GetRegisteredStates().empty());
    fire.reset();
}
