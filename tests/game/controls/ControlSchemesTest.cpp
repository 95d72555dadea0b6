// The eight control layouts: positions for both hands, customisation records (a record typed
// byte by byte, sizes, round trips, short records), which controls are live, and the two
// halves of the floating-stick layout.
#include "ControlsTestSupport.h"

#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/IReadFile.h"
#include "game/controls/AnalogJoystick.h"
#include "game/controls/CButtonShoot.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/ControlSchemes.h"

using namespace controlstest;
using Pos16 = vantry::core::position2d<short>;
using Bytes = std::vector<uint8_t>;

namespace {

// Checks whole layouts, mostly through the bytes they save. SaveRecord and LoadRecord pass a
// customisation record through memory files, so a test can compare it with typed bytes, load it
// into another layout or cut it short. SLayouts owns one of each layout, all disabled, for the
// tests that go over the full set or switch between layouts. The remaining tests build a layout of
// their own, and some send touches through the fixture to see which control answers. A failed save
// is reported inside SaveRecord, and the bytes written so far are still returned.
Bytes SaveRecord(CBaseControlScheme& layout)
{
    vantry::io::CMemoryWriteFile out;
    EXPECT_TRUE(layout.SaveCustomization(&out));
    // With nothing written the buffer may be null, and then an empty record is returned instead of
    // a range built on a null pointer.
    return out.getBuffer() ? Bytes(out.getBuffer(), out.getBuffer() + out.getBufferSize())
                           : Bytes();
}

// Takes its bytes by value, because the reader wants a writable buffer and the callers pass
// records they still need. The result is the layout's own answer, so a test can expect a refusal.
bool LoadRecord(CBaseControlScheme& layout, Bytes bytes)
{
    bytes.reserve(1);
    vantry::intrusive_ptr<vantry::io::IReadFile> in(
        vantry::io::createMemoryReadFile(bytes.data(), long(bytes.size()), "record", false),
        false);
    return layout.LoadCustomization(in.get());
}

// The level's eight layouts, built in its order and disabled at once.
struct SLayouts
{
    SLayouts()
    {
        All = {new ControlScheme(),  new ControlScheme1(), new ControlScheme2(),
               new ControlScheme3(), new ControlScheme4(), new ControlScheme5(),
               new ControlScheme7(), new ControlScheme8()};
        // Several layouts have controls in the same places, so they must not stay live together; a
        // test enables the one it wants.
        for (CBaseControlScheme* l : All)
            l->SetEnabled(false);
    }
    // The list owns its layouts. As a local of the test body it is destroyed before the fixture's
    // TearDown, while the bus, the sources and the state are still there.
    ~SLayouts()
    {
        for (CBaseControlScheme* l : All)
            delete l;
    }
    // Places and class numbers part after ControlScheme5: there is no ControlScheme6, so place 6
    // holds ControlScheme7 and place 7 holds ControlScheme8.
    std::vector<CBaseControlScheme*> All;
};

} // namespace

using ControlsLayouts = ControlsFixture;

TEST_F(ControlsLayouts, RecordsHaveTheirSizesAndRoundTrip)
{
    SLayouts layouts;
    // In the order of SLayouts::All, so the last two entries belong to ControlScheme7 and
    // ControlScheme8. A 17-byte record such as ControlScheme4's is one byte for the hand and four
    // positions of 4 bytes.
    const int sizes[] = {8, 8, 21, 16, 17, 8, 17, 17};
    for (size_t i = 0; i < layouts.All.size(); ++i) {
        CBaseControlScheme& l = *layouts.All[i];
        EXPECT_EQ(sizes[i], l.GetCustomizationSize()) << i;
        const Bytes saved = SaveRecord(l);
        EXPECT_EQ(size_t(sizes[i]), saved.size()) << i;
        // A moved control comes back where it was saved.
        l.EnableCustomizeMode(true);
        l.ResetCustomization();
        EXPECT_TRUE(LoadRecord(l, saved)) << i;
        // Saving again compares every byte, so a field that is written but not read back would
        // show, unless it happens to have its default value.
        EXPECT_EQ(saved, SaveRecord(l)) << i;
        // Cut short: refused, so the file counts as one of another version.
        EXPECT_FALSE(LoadRecord(l, Bytes(saved.begin(), saved.end() - 1))) << i;
        l.EnableCustomizeMode(false);
    }
}

TEST_F(ControlsLayouts, TypedRecordOfTheDragLayout)
{
    // lh, fire (875, 447), second fire (889, 345), walk stick (116, 483), jump (928, 501).
    const Bytes right = {0x00, 0x6B, 0x03, 0xBF, 0x01, 0x79, 0x03, 0x59, 0x01,
                         0x74, 0x00, 0xE3, 0x01, 0xA0, 0x03, 0xF5, 0x01};
    ControlScheme4 layout;
    // After the hand's byte each position is x then y, low byte first: 875 is 0x036B, stored as 6B
    // 03, and 447 is 0x01BF, stored as BF 01.
    EXPECT_EQ(right, SaveRecord(layout));
    // Left-handed: x mirrored, y kept.
    const Bytes left = {0x01, 0x95, 0x00, 0xBF, 0x01, 0x87, 0x00, 0x59, 0x01,
                        0x8C, 0x03, 0xE3, 0x01, 0x60, 0x00, 0xF5, 0x01};
    // Mirrored about the screen's width of 1024: the fire button's 875 becomes 1024 - 875 = 149,
    // which is 0x0095 and is stored as 95 00.
    layout.SetLeftHanded(true);
    EXPECT_EQ(left, SaveRecord(layout));
    // Loading stores the flag without mirroring again.
    ControlScheme4 other;
    ASSERT_TRUE(LoadRecord(other, left));
    EXPECT_TRUE(other.IsLeftHanded());
    // The loaded x is 0x038C = 908. Mirroring it once more because of the flag would give 116, the
    // right-handed place.
    EXPECT_EQ(Pos16(908, 483), other.m_walkStick->m_pos);
    EXPECT_EQ(left, SaveRecord(other));
}

TEST_F(ControlsLayouts, DefaultPositionsForBothHands)
{
    struct SCase
    {
        const char* What;
        bool LeftHanded;
        Pos16 Walk, Fire, Second, Jump;
    };
    const SCase cases[] = {
        {"right", false, {116, 483}, {875, 447}, {889, 345}, {928, 501}},
        {"left", true, {908, 483}, {149, 447}, {135, 345}, {96, 501}},
    };
    for (const SCase& c : cases) {
        ControlScheme4 l;
        // The hand is set before the reset, because the reset picks the defaults of the hand in
        // force at that moment.
        l.SetLeftHanded(c.LeftHanded);
        // Moved, then reset to the defaults of the hand.
        l.m_fire->SetPosX(10);
        l.ResetCustomization();
        EXPECT_EQ(c.Walk, l.m_walkStick->m_pos) << c.What;
        EXPECT_EQ(c.Fire, l.m_fire->m_pos) << c.What;
        EXPECT_EQ(c.Second, l.m_secondFire->m_pos) << c.What;
        EXPECT_EQ(c.Jump, l.m_jump->m_pos) << c.What;
        EXPECT_EQ(c.LeftHanded, l.m_jump->m_flip) << c.What;
    }
    ControlScheme2 two;
    EXPECT_EQ(Pos16(849, 493), static_cast<AnalogJoystick*>(two.GetRotateControl())->m_pos);
    two.SetLeftHanded(true);
    // 1024 - 849 = 175.
    EXPECT_EQ(Pos16(175, 493), two.GetRotateControl()->m_pos);
    ControlScheme3 three;
    EXPECT_EQ(Pos16(450, 255), three.m_forward->m_pos);
    EXPECT_EQ(Pos16(30, 160), three.m_left->m_pos);
    EXPECT_EQ(Pos16(450, 160), three.m_right->m_pos);
    three.SetLeftHanded(true); // only stored: this layout does not mirror
    three.ResetCustomization();
    // A mirroring layout would have put this button at 1024 - 30 = 994.
    EXPECT_EQ(Pos16(30, 160), three.m_left->m_pos);
}

TEST_F(ControlsLayouts, SettingsIndexPicksALayout)
{
    const int in[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1};
    // Paired with the list above by place. The values 6 and 7 fall back to 0 like the out-of-range
    // 9 and -1, although a ControlScheme7 exists. The result is not a place in SLayouts::All,
    // where ControlScheme8 stands at 7.
    const int out[] = {0, 1, 2, 3, 4, 5, 0, 0, 8, 0, 0};
    for (size_t i = 0; i < std::size(in); ++i)
        EXPECT_EQ(out[i], SelectControlSchemeIndex(in[i])) << in[i];
}

TEST_F(ControlsLayouts, SwitchesDecideWhatIsLive)
{
    SLayouts layouts;
    // The cast is unchecked and relies on the order in which SLayouts builds its list.
    auto* four = static_cast<ControlScheme4*>(layouts.All[4]);
    four->SetEnabled(true);
    EXPECT_TRUE(four->m_walkStick->IsEnabled());
    EXPECT_TRUE(four->m_fire->IsEnabled());
    EXPECT_FALSE(four->m_secondFire->IsEnabled()); // second shoot is off at start
    // The layout is already live, so a switch has to act on its controls at once, not only at the
    // next SetEnabled.
    four->EnableShootSecondControl(true);
    EXPECT_TRUE(four->m_secondFire->IsEnabled());
    four->EnableMoveControl(false);
    EXPECT_FALSE(four->m_walkStick->IsEnabled());
    // Disabled before the next layout goes live, or its fire button at (875, 447) could take the
    // touch sent below.
    four->SetEnabled(false);

    auto* eight = static_cast<ControlScheme8*>(layouts.All[7]);
    eight->SetEnabled(true);
    EXPECT_TRUE(eight->m_dragLook->IsEnabled());
    for (CButton* c : {static_cast<CButton*>(eight->m_walkStick),
                       static_cast<CButton*>(eight->m_fire),
                       static_cast<CButton*>(eight->m_secondFire),
                       static_cast<CButton*>(eight->m_jump)})
        EXPECT_FALSE(c->IsEnabled());
    // Only the drag area answers, also on the fire buttons' place (the tap-to-fire layout's
    // unseen fire button included).
    Clear();
    Down(875, 447, 1);
    Up(875, 447, 1);
    EXPECT_EQ(Types({EV_DRAG_LOOK}), TakeInput());
    // Turning shooting off and on again must not wake the fire button, which this layout keeps
    // disabled.
    eight->EnableShootControl(false);
    eight->EnableShootControl(true);
    EXPECT_FALSE(eight->m_fire->IsEnabled());
}

TEST_F(ControlsLayouts, FloatingStickLayoutSwapsItsHalvesForTheLeftHand)
{
    struct SCase
    {
        bool LeftHanded;
        Pos16 StickTouch, LookTouch;
    };
    for (const SCase& c : {SCase{false, {100, 300}, {700, 300}},
                           SCase{true, {700, 300}, {100, 300}}}) {
        // A new layout for each hand, told its hand before it goes live, so the halves are settled
        // when the first touch comes.
        ControlScheme7 l;
        l.SetLeftHanded(c.LeftHanded);
        l.SetEnabled(true);
        Clear();
        Down(c.StickTouch.X, c.StickTouch.Y, 1);
        // The stick has no fixed place: it moves its centre to the point where the finger lands.
        EXPECT_EQ(c.StickTouch, l.m_moveStick->m_pos) << c.LeftHanded;
        // A second finger with its own id, while the first is still down, so both halves have to
        // work at the same time.
        Down(c.LookTouch.X, c.LookTouch.Y, 2);
        EXPECT_EQ(Types({EV_MOVE_STICK_MOVE, EV_DRAG_LOOK}), TakeInput()) << c.LeftHanded;
        // Both fingers are lifted, so no touch is still held when the next hand's layout is built.
        Up(c.StickTouch.X, c.StickTouch.Y, 1);
        Up(c.LookTouch.X, c.LookTouch.Y, 2);
    }
}
