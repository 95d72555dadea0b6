// Touch streams through the touch ring and the dispatcher while game states are pushed and
// popped and controls and layouts are built, switched and destroyed between drains: no control
// may be reached after it or its state is gone, and a full ring must not lose touches.
#include "fuzz/ControlsFuzz.h"

#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "fuzz/FuzzTarget.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/GlobalEventManager.h"
#include "game/controls/AccelerometerAndroid.h"
#include "game/controls/AnalogJoystick.h"
#include "game/controls/CButtonShoot.h"
#include "game/controls/CButtonSweep.h"
#include "game/controls/CScrollBar.h"
#include "game/controls/ControlSchemes.h"
#include "game/controls/TouchScreenWin32.h"
#include "game/states/StateKinds.h"
#include "game/states/vqGameState.h"

#include <memory>
#include <vector>

namespace {

// A state with no behaviour of its own: it reports the kind it was given, so a state can pass for
// the in-game one without a level behind it.
class CFuzzState : public vqGameState
{
public:
    explicit CFuzzState(int kind) : m_kind(kind) {}
    bool isKindOf(int kind) const override { return kind == m_kind; }
    void Update() override {}
    void Render() override {}
    int m_kind;
};

// A cursor over the input, which it borrows and does not own. U8 and Coordinate read without a
// bounds check, so callers must ask Take for the full operand size first.
class CBytes
{
public:
    CBytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    // Only checks, and does not advance: with 3 bytes left, Take(5) is false and those 3 bytes
    // stay to be read.
    bool Take(size_t n) const { return m_pos + n <= m_size; }
    uint8_t U8() { return m_data[m_pos++]; }
    int Coordinate() // -32768 .. 32767, mostly on and around the screen
    {
        // High byte first, in two's complement: 02 00 gives 512 and FF FE gives -2. It uses two
        // bytes.
        const int v = int(int16_t(uint16_t(m_data[m_pos] << 8 | m_data[m_pos + 1])));
        m_pos += 2;
        return v;
    }
    bool End() const { return m_pos >= m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// The caller owns the returned control. Coordinates may be negative or far off the screen.
TouchScreenBase* MakeControl(int type, int x, int y)
{
    switch (type % ovfuzz::CONTROL_TYPES) {
    case 0: return new CButton(x, y, type % 5, -1);
    case 1: return new AnalogJoystick(x, y);
    case 2: return new WalkJoystick(x, y);
    case 3: return new MobileAnalogJoystick();
    case 4: return new FullScreenRotateJoystick();
    case 5: return new FullScreenShoot();
    case 6: return new AngularRotateControl();
    // The remainder keeps the sign of x and y, so these two arguments run from -199 to 199: -250
    // gives -50.
    case 7: return new CButtonShoot(x, y, x % 200, y % 200, 27, 28);
    case 8: return new CButtonMoveF(x, y);
    case 9: return new CButtonMoveL(x, y);
    case 10: return new CScrollBar(x, y, nullptr, -1, -1, 0);
    case 11: return new CSlider(x, y, nullptr, 0, 0, 0, 0, 0.0f, 1.0f, 0.5f, 4, 10);
    default: {
        CButtonSweep* s = new CButtonSweep(x, y, nullptr, 0, 0, 1);
        if (y % 2)
            s->AddFrame(nullptr, 0, 0, 1, -1, nullptr, -1);
        // Starts anywhere from -3 to 1, since a negative x leaves a negative remainder: x = -2
        // gives -3, x = 5 gives 1.
        s->m_current = x % 3 - 1;
        return s;
    }
    }
}

// The case number is not the scheme number: cases 6 and 7 build schemes 7 and 8. The caller owns
// the result.
CBaseControlScheme* MakeLayout(int which)
{
    switch (which % 8) {
    case 0: return new ControlScheme();
    case 1: return new ControlScheme1();
    case 2: return new ControlScheme2();
    case 3: return new ControlScheme3();
    case 4: return new ControlScheme4();
    case 5: return new ControlScheme5();
    case 6: return new ControlScheme7();
    default: return new ControlScheme8();
    }
}

// The meaning of arg depends on the operation. Only the last case reads further from the input,
// and it checks for itself that bytes remain.
void LayoutDo(CBaseControlScheme& l, int what, int arg, CBytes& in)
{
    switch (what % 8) {
    case 0: l.SetEnabled(true); break;
    case 1: l.SetEnabled(false); break;
    case 2: l.SetLeftHanded(arg % 2 != 0); break;
    case 3: l.EnableCustomizeMode(arg % 2 != 0); break;
    case 4: l.ResetCustomization(); break;
    case 5:
        // One bit of arg per switch: 5 asks for move and shoot, and leaves rotate, second shot and
        // jump off.
        l.EnableMoveControl(arg & 1);
        l.EnableRotateControl(arg & 2);
        l.EnableShootControl(arg & 4);
        l.EnableShootSecondControl(arg & 8);
        l.EnableJumpControl(arg & 16);
        break;
    case 6: l.Draw(arg); break;
    default: {
        // A record of arg bytes from the input (or fewer when it ends), loaded.
        std::vector<uint8_t> record;
        for (int i = 0; i < arg && in.Take(1); ++i)
            record.push_back(in.U8());
        // Gives an empty record some storage, so that data() is not null when arg is 0 or the
        // input has ended.
        record.reserve(1);
        vantry::io::IReadFile* file = vantry::io::createMemoryReadFile(
            record.data(), long(record.size()), "interface.dat", false);
        // The layout is saved whether or not the record loaded, so SaveCustomization also runs on
        // what a short or bad record leaves behind.
        l.LoadCustomization(file);
        file->drop();
        vantry::io::CMemoryWriteFile out;
        l.SaveCustomization(&out);
        break;
    }
    }
}

} // namespace

OV_FUZZ_TARGET(fuzz_touch_controls)
{
    g_ScreenW = 1024;
    g_ScreenH = 600;
    // These objects are created once and kept for the whole run, so whatever an input changes in
    // them has to be undone at the end of this function.
    static Application* app = Application::GetInstance();
    static GlobalEventManager* bus = new GlobalEventManager();
    static TouchScreenWin32* source =
        new TouchScreenWin32(vantry::core::rect<short>(0, 0, 1024, 600));
    static AccelerometerAndroid* accel = new AccelerometerAndroid();
    static GyroscopeWin32* gyro = new GyroscopeWin32();
    (void)accel, (void)gyro;

    // These own the controls and layouts independently of the state stack, so a control can
    // outlive the state it was built under, or go before it.
    std::vector<std::unique_ptr<TouchScreenBase>> controls;
    std::vector<std::unique_ptr<CBaseControlScheme>> layouts;
    CBytes in(data, size);
    // Gives the first controls a state to be built under, though the input may pop it at once.
    app->PushState(new CFuzzState(0));
    while (!in.End()) {
        // An operation whose operands don't fit, or whose limit is reached, does nothing and uses
        // only its own byte. The bytes after it are then read as operations.
        const int op = in.U8() % ovfuzz::OP_COUNT;
        switch (op) {
        case ovfuzz::OP_PUSH_STATE:
            if (in.Take(1))
                app->PushState(new CFuzzState(in.U8() % 2 ? GSK_INGAME : 0));
            break;
        case ovfuzz::OP_POP_STATE: app->PopState(); break;
        case ovfuzz::OP_NEW_CONTROL:
            // One byte of type and two coordinates of two bytes. The cap bounds the cost of one
            // input.
            if (in.Take(5) && controls.size() < 64) {
                // Read into locals because C++ leaves the order in which call arguments are
                // evaluated open, and the same input must build the same control each time.
                const int type = in.U8();
                const int x = in.Coordinate();
                const int y = in.Coordinate();
                controls.emplace_back(MakeControl(type, x, y));
            }
            break;
        case ovfuzz::OP_DELETE_CONTROL:
            // Touches queued earlier may still be waiting at this point, so a later drain runs
            // without the control they would have reached.
            if (in.Take(1) && !controls.empty())
                controls.erase(controls.begin() + in.U8() % controls.size());
            break;
        case ovfuzz::OP_ENABLE_CONTROL:
            if (in.Take(2) && !controls.empty()) {
                TouchScreenBase* c = controls[in.U8() % controls.size()].get();
                const bool on = in.U8() % 2;
                // Controls of other types are left alone, but both operand bytes are used up all
                // the same.
                if (CButton* b = dynamic_cast<CButton*>(c))
                    b->SetEnabled(on);
                else if (AngularRotateControl* a = dynamic_cast<AngularRotateControl*>(c))
                    a->SetEnabled(on);
            }
            break;
        case ovfuzz::OP_TOUCH:
            // One byte of kind, four of coordinates and one for the last argument. Keeping that to
            // 0 to 3 makes repeated values likely.
            if (in.Take(6)) {
                const int kind = in.U8() % 4;
                const int x = in.Coordinate();
                const int y = in.Coordinate();
                TouchScreenBase::AddTouchEvent(kind, x, y, in.U8() % 4);
            }
            break;
        case ovfuzz::OP_DRAIN:
            // The source goes first, so anything it posts on the bus can be delivered in the same
            // step.
            source->update(0);
            bus->UpdateEvents(0);
            break;
        case ovfuzz::OP_UPDATE:
            for (auto& c : controls)
                if (CButton* b = dynamic_cast<CButton*>(c.get())) {
                    b->Update();
                    b->Draw(255);
                }
            break;
        case ovfuzz::OP_NEW_LAYOUT:
            if (in.Take(1) && layouts.size() < 8)
                layouts.emplace_back(MakeLayout(in.U8()));
            break;
        case ovfuzz::OP_DELETE_LAYOUT:
            if (in.Take(1) && !layouts.empty())
                layouts.erase(layouts.begin() + in.U8() % layouts.size());
            break;
        case ovfuzz::OP_LAYOUT:
            if (in.Take(3) && !layouts.empty()) {
                CBaseControlScheme& l = *layouts[in.U8() % layouts.size()];
                const int what = in.U8();
                // The argument byte is read before LayoutDo's body starts, so a record it loads
                // begins at the byte after it.
                LayoutDo(l, what, in.U8(), in);
            }
            break;
        case ovfuzz::OP_CLEAR_STATES: app->ClearStateStack(); break;
        case ovfuzz::OP_ORIENTATION:
            if (in.Take(1))
                CGameSettings::Singleton->m_orientation = in.U8() % 3;
            break;
        }
    }
    // Drain what is left with every state gone and back.
    source->update(0);
    // The surviving controls now have none of their states left. One more touch under a new state
    // shows whether any of them is still reached through an old one.
    app->ClearStateStack();
    app->PushState(new CFuzzState(0));
    TouchScreenBase::AddTouchEvent(0, 500, 300, 1);
    source->update(0);
    // Layouts and controls go while a state is still on the stack, the reverse of the clearing
    // above, where the states went first.
    layouts.clear();
    controls.clear();
    app->ClearStateStack();
    // The touch queue, the bus, the layout switches and the orientation outlive this call. Without
    // these resets an input's result would depend on the ones before it, and a crash might not
    // repeat from its input alone.
    TouchScreenBase::ResetQueue();
    bus->Reset();
    CBaseControlScheme::ResetSwitches();
    CGameSettings::Singleton->m_orientation = 0;
    return 0;
}
