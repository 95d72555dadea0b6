// The edit box (keys, clipboard, mouse marking, line breaking, drawing, attributes and the
// password box) and the spin box built on it (number reading and printing, range, steps).
#include "GUITestKit.h"

#include "engine/core/IOSOperator.h"
#include "engine/gui/CGUIEditBox.h"
#include "engine/gui/CGUISpinBox.h"
#include "engine/gui/GUIWidgets.h"
#include "engine/io/CAttributes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

using namespace vantry;
using namespace vantry::gui;
using namespace vantry::test;

namespace {

typedef core::rect<int> R;

// Keeps the clipboard in memory, so a test can see what the box copied, plant what it will paste
// and count the copies.
class CTestOSOperator : public IOSOperator
{
public:
    const core::stringw& getOperationSystemVersion() const override { return Version; }
    void copyToClipboard(const char* text) const override
    {
        Clipboard = text;
        ++Copies;
    }
    const char* getTextFromClipboard() const override
    {
        // A null pointer stands for a clipboard without text, which is a different case from an
        // empty string. Otherwise the pointer reaches into Clipboard and holds only until that
        // string is next changed.
        return HasText ? Clipboard.c_str() : nullptr;
    }
    bool getProcessorSpeedMHz(u32*) const override { return false; }
    bool getSystemMemory(u32*, u32*) const override { return false; }
    core::stringw Version;
    // Mutable, because copyToClipboard is const in the interface and still has to record the text
    // and the count.
    mutable std::string Clipboard;
    mutable int Copies = 0;
    bool HasText = true;
};

// One edit box "hello" under a logging parent P. Keys and mouse events go straight into the box,
// and what it raises is read back from Log, which P fills.
struct EditBoxTest : ::testing::Test
{
    EditBoxTest()
    {
        vantry::init();
        // Time stands still at 0 and moves only where a test sets it. The cursor's blinking is
        // drawn from this clock, so a running one would make the draw counts depend on the speed
        // of the machine.
        os::Timer::stopTimer();
        os::Timer::setTime(0);
        Driver = new CGUITestDriver();
        Operator = new CTestOSOperator();
        FileSystem = intrusive_ptr<io::IFileSystem>(new io::CFileSystem());
        Env = createGUIEnvironment(FileSystem, Driver, Operator);
        Font = new CFixedFont();
        Env->getSkin()->setFont(Font);
        // The skin holds the font from here on, so the fixture gives up its own reference and
        // keeps Font only as a plain pointer to look into. P is handled the same way below, with
        // the root element as its holder.
        Font->drop();
        P = new CLoggingElement(Env, Env->getRootGUIElement(), "p", R(0, 0, 1024, 600), &Log);
        P->drop();
        E = static_cast<CGUIEditBox*>(Env->addEditBox(L"hello", R(10, 10, 210, 40), true, P));
    }
    ~EditBoxTest() override
    {
        // The environment goes first because it was created with the driver and the operator. The
        // timer is shared by the whole program and is started again for whatever runs next.
        Env->drop();
        Operator->drop();
        Driver->drop();
        os::Timer::startTimer();
    }
    // Sends a key press only, with no release, and hands it to the box directly, so no focus is
    // needed. The result is the box's own answer whether it took the key.
    bool key(u32 k, wchar_t ch = 0, bool shift = false, bool control = false)
    {
        return E->onEvent(keyEvent(k, true, ch, shift, control));
    }
    // Uses the character code as the key code too; the box is expected to insert the character
    // that comes with it.
    void type(const wchar_t* text)
    {
        for (const wchar_t* p = text; *p; ++p)
            key(u32(*p), *p);
    }
    // Counts the entries that match as a whole. An entry reads logging element, event number,
    // sender's name, with colons between; "p:16:" ends empty because the box has no name.
    int count(const std::string& entry) const
    {
        return int(std::count(Log.begin(), Log.end(), entry));
    }
    CGUITestDriver* Driver = nullptr;
    CTestOSOperator* Operator = nullptr;
    intrusive_ptr<io::IFileSystem> FileSystem;
    IGUIEnvironment* Env = nullptr;
    CFixedFont* Font = nullptr;
    std::vector<std::string> Log;
    CLoggingElement* P = nullptr;
    CGUIEditBox* E = nullptr;
};

// The steps run on one box and each starts from the text, cursor and mark the step before left. A
// row added or moved therefore changes what all rows after it must expect.
TEST_F(EditBoxTest, KeysEditTheText)
{
    struct Step
    {
        u32 key;
        wchar_t ch;
        bool shift;
        bool control;
        const wchar_t* text;
        // The mark's begin is the place where marking started and its end follows the cursor, so
        // begin may be the larger one: two shifted Lefts from 6 give 6 to 4. Equal values mean
        // that nothing is marked.
        s32 cursor, markBegin, markEnd;
        bool handled;
    } steps[] = {
        {GUIKEY_END, 0, false, false, L"hello", 5, 0, 0, true},
        {'X', L'!', false, false, L"hello!", 6, 0, 0, true},
        {GUIKEY_LEFT, 0, true, false, L"hello!", 5, 6, 5, true},
        {GUIKEY_LEFT, 0, true, false, L"hello!", 4, 6, 4, true},
        {'Z', L'z', false, false, L"hellz", 5, 0, 0, true},          // replaces the mark
        {GUIKEY_BACK, 0, false, false, L"hell", 4, 0, 0, true},
        {GUIKEY_HOME, 0, false, false, L"hell", 0, 0, 0, true},
        {GUIKEY_BACK, 0, false, false, L"hell", 0, 0, 0, true},      // nothing before 0
        {GUIKEY_DELETE, 0, false, false, L"ell", 0, 0, 0, true},
        {GUIKEY_END, 0, true, false, L"ell", 3, 0, 3, true},
        {GUIKEY_DELETE, 0, false, false, L"", 0, 0, 0, true},
        {GUIKEY_DELETE, 0, false, false, L"", 0, 0, 0, true},
        {GUIKEY_RIGHT, 0, false, false, L"", 0, 0, 0, true},
        {GUIKEY_UP, 0, false, false, L"", 0, 0, 0, false},            // single line
        {GUIKEY_TAB, 0, false, false, L"", 0, 0, 0, false},
        {GUIKEY_ESCAPE, 0, false, false, L"", 0, 0, 0, false},
        {GUIKEY_F1 + 3, 0, false, false, L"", 0, 0, 0, false},
        {'Q', L'q', false, true, L"", 0, 0, 0, false},               // control with another key
    };
    for (const Step& s : steps) {
        // Names the key code in a failure, since all steps share the same expectations.
        SCOPED_TRACE(s.key);
        EXPECT_EQ(s.handled, key(s.key, s.ch, s.shift, s.control));
        EXPECT_STREQ(s.text, E->getText());
        EXPECT_EQ(s.cursor, E->getCursorPosition());
        EXPECT_EQ(s.markBegin, E->getMarkBegin());
        EXPECT_EQ(s.markEnd, E->getMarkEnd());
    }
    // Key releases are not handled; a box at its maximum refuses input even over a mark.
    EXPECT_FALSE(E->onEvent(keyEvent('A', false, L'a')));
    // The steps left the box empty with the cursor at 0, so the text is now exactly "abc" with the
    // cursor at 3.
    type(L"abc");
    E->setMax(3);
    // Control and A mark all three characters. Putting 'd' in their place would leave a single
    // one, yet the key is refused because the length before the replacement already equals the
    // maximum.
    key(GUIKEY_KEY_A, 0, false, true);
    key('D', L'd');
    EXPECT_STREQ(L"abc", E->getText());
    E->setMax(2); // cuts the text, leaves the cursor past its end
    EXPECT_STREQ(L"ab", E->getText());
    EXPECT_EQ(3, E->getCursorPosition());
    // A maximum of 0 lifts the limit. End then brings the cursor from 3 back to 2, the end of
    // "ab", so that the next character lands behind the b.
    E->setMax(0);
    key(GUIKEY_END);
    key('E', L'e');
    EXPECT_STREQ(L"abe", E->getText());
    key(GUIKEY_BACK);
    EXPECT_STREQ(L"ab", E->getText());
}

TEST_F(EditBoxTest, ReturnRaisesEnterOnlyOnOneLine)
{
    key(GUIKEY_RETURN);
    EXPECT_EQ(1, count("p:16:"));
    EXPECT_STREQ(L"hello", E->getText());
    // With several lines Return becomes a line feed in the text, so the count of enter events has
    // to stay at the 1 reached above.
    E->setMultiLine(true);
    key(GUIKEY_END);
    key(GUIKEY_RETURN);
    EXPECT_STREQ(L"hello\n", E->getText());
    EXPECT_EQ(1, count("p:16:"));
    // Without a parent the box raises nothing (and does not crash).
    CGUIEditBox* orphan = new CGUIEditBox(L"x", false, Env, nullptr, -1, R(0, 0, 50, 20));
    EXPECT_TRUE(orphan->onEvent(keyEvent(GUIKEY_RETURN)));
    // No parent holds this box, so the reference from its creation is the only one and the drop
    // frees it.
    orphan->drop();
}

TEST_F(EditBoxTest, ClipboardCopyCutPaste)
{
    key(GUIKEY_KEY_C, 0, false, true); // nothing marked
    EXPECT_EQ(0, Operator->Copies);
    // Home and two shifted Rights mark 0 to 2, the "he" that copy and cut then take. Cutting moves
    // the cursor to the start of the removed part, here 0.
    key(GUIKEY_HOME);
    key(GUIKEY_RIGHT, 0, true);
    key(GUIKEY_RIGHT, 0, true);
    key(GUIKEY_KEY_C, 0, false, true);
    EXPECT_EQ("he", Operator->Clipboard);
    key(GUIKEY_KEY_X, 0, false, true);
    EXPECT_STREQ(L"llo", E->getText());
    EXPECT_EQ(0, E->getCursorPosition());
    Operator->Clipboard = "\xe9!"; // Latin-1 widens unsigned
    key(GUIKEY_END);
    key(GUIKEY_KEY_V, 0, false, true);
    EXPECT_STREQ(L"llo\u00e9!", E->getText());
    // The cursor ends behind the pasted text: it stood at 3, at the end of "llo", and two
    // characters came in.
    EXPECT_EQ(5, E->getCursorPosition());
    // A paste that would pass the maximum inserts nothing but clears the mark.
    E->setMax(6);
    key(GUIKEY_KEY_A, 0, false, true);
    // Seven characters pass the maximum of 6 even if the five marked ones were all replaced, so
    // the refusal does not depend on how the mark is counted.
    Operator->Clipboard = "1234567";
    key(GUIKEY_KEY_V, 0, false, true);
    EXPECT_STREQ(L"llo\u00e9!", E->getText());
    EXPECT_EQ(0, E->getMarkEnd());
    // The clipboard now gives a null pointer. The key still counts as handled although there is
    // nothing to insert.
    Operator->HasText = false;
    EXPECT_TRUE(key(GUIKEY_KEY_V, 0, false, true));
    // A password box never copies.
    E->setPasswordBox(true);
    key(GUIKEY_KEY_A, 0, false, true);
    // Copies have been made earlier in this test, so the password box is measured against the
    // count so far and not against 0. Cutting must leave its text alone as well.
    const int copies = Operator->Copies;
    key(GUIKEY_KEY_C, 0, false, true);
    key(GUIKEY_KEY_X, 0, false, true);
    EXPECT_EQ(copies, Operator->Copies);
    EXPECT_STREQ(L"llo\u00e9!", E->getText());
}

TEST_F(EditBoxTest, MouseMarksByDragging)
{
    // Frame left: 10 + TextDistanceX + 1; characters 6 wide; the box scrolls nothing.
    IGUISkin* skin = Env->getSkin();
    // The box begins at 10 in a parent that begins at 0, so this is also the screen position of
    // its first character.
    const s32 left = 10 + skin->getSize(EGDS_TEXT_DISTANCE_X) + 1;
    // 7 px into characters 6 px wide falls into the second one, so the cursor goes to 1.
    EXPECT_TRUE(E->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, left + 7, 20)));
    EXPECT_EQ(1, E->getCursorPosition());
    // The press was given to the box directly and not through the environment, which would have
    // moved the focus, so the focus is set by hand before the drag goes on.
    Env->setFocus(E);
    // 20 px in is past three whole characters, 20 / 6 = 3, so the mark runs from the pressed place
    // 1 to 3. After the button is released a further move is no longer taken.
    EXPECT_TRUE(E->onEvent(mouseEvent(EMIE_MOUSE_MOVED, left + 20, 20)));
    EXPECT_TRUE(E->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, left + 20, 20)));
    EXPECT_EQ(1, E->getMarkBegin());
    EXPECT_EQ(3, E->getMarkEnd());
    EXPECT_FALSE(E->onEvent(mouseEvent(EMIE_MOUSE_MOVED, left + 30, 20)));
    // Far right gives the end; a press outside the clip while focused is not taken.
    EXPECT_TRUE(E->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, left + 150, 20)));
    // 150 px would be character 25, but the text has five, so the cursor stops at 5.
    EXPECT_EQ(5, E->getCursorPosition());
    EXPECT_FALSE(E->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 500, 500)));
    // Losing the focus ends the marking and clears the mark.
    Env->removeFocus(E);
    EXPECT_EQ(0, E->getMarkBegin());
    EXPECT_EQ(0, E->getMarkEnd());
}

TEST_F(EditBoxTest, LinesBreakAtWordsAndLineBreaks)
{
    // Width limit 200 - 6 = 194 px: 32 characters of 6 px.
    E->setText(L"one two\r\nthree");
    E->setMultiLine(true);
    EXPECT_STREQ(L"one two\rthree", E->getText()); // the LF of a CR LF goes
    ASSERT_EQ(2u, E->getBrokenText().size());
    EXPECT_EQ(core::stringw(L"one two "), E->getBrokenText()[0]);
    EXPECT_EQ(core::stringw(L"three"), E->getBrokenText()[1]);
    EXPECT_EQ(8, E->getBrokenTextPositions()[1]);
    EXPECT_TRUE(E->isMultiLineEnabled());
    // The block of both lines: the longer line's width, two line heights.
    const core::dimension2d<int> first = Font->getDimension(L"one two ");
    EXPECT_EQ(core::dimension2d<int>(first.Width, 2 * first.Height),
              E->getTextDimension());
    E->setMultiLine(false);
    EXPECT_FALSE(E->isMultiLineEnabled());
    // Word wrap without multi-line breaks by width only. A line feed in the text starts no line
    // and is shown as a space, as the "bbb... cc" line below expects.
    E->setWordWrap(true);
    E->setText(L"aaaaaaaaaaaaaaaaaaaa bbbbbbbbbbbbbbbbbbbb\ncc");
    ASSERT_EQ(2u, E->getBrokenText().size());
    EXPECT_EQ(21, E->getBrokenTextPositions()[1]);
    EXPECT_EQ(core::stringw(L"bbbbbbbbbbbbbbbbbbbb cc"), E->getBrokenText()[1]);
    // Down keeps the column; up from a short line stops at the line's last character.
    key(GUIKEY_HOME, 0, false, true);
    for (int i = 0; i < 3; ++i)
        key(GUIKEY_RIGHT);
    EXPECT_TRUE(key(GUIKEY_DOWN));
    EXPECT_EQ(24, E->getCursorPosition());
    EXPECT_TRUE(key(GUIKEY_UP, 0, true));
    EXPECT_EQ(3, E->getCursorPosition());
    EXPECT_EQ(24, E->getMarkBegin());
}

TEST_F(EditBoxTest, CursorNeverLeavesTheTextOnEmptyLines)
{
    // A first word wider than the box makes an empty line 0; up from line 1 must not put the
    // cursor before the text.
    E->setWordWrap(true);
    E->setText(L"wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww x");
    ASSERT_GE(E->getBrokenText().size(), 2u);
    EXPECT_EQ(core::stringw(), E->getBrokenText()[0]);
    key(GUIKEY_END, 0, false, true);
    EXPECT_TRUE(key(GUIKEY_UP));
    EXPECT_EQ(0, E->getCursorPosition());
    key('Y', L'y');
    EXPECT_EQ(L'y', E->getText()[0]);
    // Switching to multi-line breaks the lines at once, so keys find lines.
    E->setWordWrap(false);
    E->setText(L"a\nb");
    E->setMultiLine(true);
    EXPECT_EQ(2u, E->getBrokenText().size());
    key(GUIKEY_END, 0, false, true);
    EXPECT_TRUE(key(GUIKEY_UP));
    // The end is place 3, column 1 of the line "b". Up keeps that column and gives 1, just before
    // the line feed.
    EXPECT_EQ(1, E->getCursorPosition());
}

TEST_F(EditBoxTest, DrawsTextMarkAndBlinkingCursor)
{
    Env->setFocus(E);
    key(GUIKEY_HOME);
    key(GUIKEY_RIGHT, 0, true);
    key(GUIKEY_RIGHT, 0, true);
    IGUISkin* skin = Env->getSkin();
    struct Case
    {
        u32 time;
        // The cursor shows for the first 350 ms of each 700 ms: 349 is still on, 350 is off, and
        // 700 starts over.
        bool cursor;
    } cases[] = {{0, true}, {349, true}, {350, false}, {699, false}, {700, true}};
    for (const Case& c : cases) {
        os::Timer::setTime(c.time);
        Font->Draws.clear();
        Driver->Fills.clear();
        E->draw();
        std::vector<std::wstring> texts;
        for (const auto& d : Font->Draws)
            texts.push_back(d.Text);
        // The whole line is drawn first, then the marked part again over it in the highlight
        // colour, then the cursor as an underscore when it shows. The colour checks below rely on
        // this order.
        std::vector<std::wstring> want = {L"hello", L"he"};
        if (c.cursor)
            want.push_back(L"_");
        EXPECT_EQ(want, texts) << c.time;
        ASSERT_GE(Font->Draws.size(), 2u);
        EXPECT_EQ(skin->getColor(EGDC_BUTTON_TEXT), Font->Draws[0].Color);
        EXPECT_EQ(skin->getColor(EGDC_HIGH_LIGHT_TEXT), Font->Draws[1].Color);
        EXPECT_TRUE(Font->Draws[0].VCenter);
        if (c.cursor) { // after two characters, at 12 px
            EXPECT_EQ(Font->Draws[0].Position.UpperLeftCorner.X + 12,
                      Font->Draws[2].Position.UpperLeftCorner.X);
        }
    }
    // Disabled: grey text and no events taken; not visible: nothing at all.
    Env->removeFocus(E);
    E->setEnabled(false);
    Font->Draws.clear();
    E->draw();
    ASSERT_EQ(1u, Font->Draws.size());
    EXPECT_EQ(skin->getColor(EGDC_GRAY_TEXT), Font->Draws[0].Color);
    EXPECT_FALSE(key('A', L'a'));
    E->setVisible(false);
    Font->Draws.clear();
    Driver->Fills.clear();
    E->draw();
    EXPECT_TRUE(Font->Draws.empty());
    EXPECT_TRUE(Driver->Fills.empty());
}

TEST_F(EditBoxTest, PasswordBoxMasksAndKeepsItsTextOutOfFiles)
{
    E->setText(L"abc");
    E->setPasswordBox(true, L'*');
    Env->setFocus(E);
    key(GUIKEY_END);
    Font->Draws.clear();
    E->draw();
    // The masked text and the cursor make two draws. The clock still stands at 0, in the half in
    // which the cursor shows, and its place is three mask characters of 6 px along.
    ASSERT_EQ(2u, Font->Draws.size());
    EXPECT_EQ(L"***", Font->Draws[0].Text);
    EXPECT_EQ(Font->Draws[0].Position.UpperLeftCorner.X + 18,
              Font->Draws[1].Position.UpperLeftCorner.X);

    // The false makes the pointer take over the reference the object is created with. Adding
    // another would leave the set alive after the test.
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(), false);
    E->serializeAttributes(a.get(), nullptr);
    // A file written from these attributes therefore does not carry the password, while the mask
    // character and the setting itself are kept.
    EXPECT_TRUE(a->getStringW("Caption").empty());
    EXPECT_TRUE(a->getBool("PasswordBox"));
    EXPECT_EQ(core::stringw(L"*"), a->getStringW("PasswordChar"));
    // An ordinary box keeps its caption; its settings read back.
    CGUIEditBox* other =
        static_cast<CGUIEditBox*>(Env->addEditBox(L"open", R(0, 0, 80, 20), false));
    other->setMax(12);
    other->setTextAlignment(EGUIA_CENTER, EGUIA_LOWERRIGHT);
    other->setOverrideColor(video::SColor(1, 2, 3, 4));
    intrusive_ptr<io::CAttributes> b(new io::CAttributes(), false);
    other->serializeAttributes(b.get(), nullptr);
    EXPECT_EQ(core::stringw(L"open"), b->getStringW("Caption"));
    CGUIEditBox* copy = static_cast<CGUIEditBox*>(Env->addEditBox(L"", R(0, 0, 80, 20)));
    copy->deserializeAttributes(b.get(), nullptr);
    // The copy is written out again and compared by attribute instead of through getters, so a
    // setting lost in either writing or reading shows up.
    intrusive_ptr<io::CAttributes> c(new io::CAttributes(), false);
    copy->serializeAttributes(c.get(), nullptr);
    for (const char* name : {"MaxChars", "HTextAlign", "VTextAlign", "OverrideColor",
                             "OverrideColorEnabled", "Caption", "PasswordChar"})
        EXPECT_EQ(b->getStringW(name), c->getStringW(name)) << name;
    // Without a password character a password box masks with '*'.
    intrusive_ptr<io::CAttributes> d(new io::CAttributes(), false);
    d->addBool("PasswordBox", true, false);
    copy->deserializeAttributes(d.get(), nullptr);
    EXPECT_TRUE(copy->isPasswordBox());
    intrusive_ptr<io::CAttributes> e(new io::CAttributes(), false);
    copy->serializeAttributes(e.get(), nullptr);
    EXPECT_EQ(core::stringw(L"*"), e->getStringW("PasswordChar"));
}

TEST_F(EditBoxTest, WithoutFontOrSkinNothingBreaks)
{
    Env->getSkin()->setFont(nullptr);
    E->setMultiLine(true);
    E->setText(L"abc\ndef");
    Env->setFocus(E);
    EXPECT_TRUE(E->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 40, 20)));
    EXPECT_TRUE(key(GUIKEY_DOWN));
    EXPECT_TRUE(key('X', L'x'));
    E->draw();
    // Goes one step further than the missing font: now there is no skin to ask for colours or
    // sizes, and drawing and keys still have to get through.
    Env->setSkin(nullptr);
    E->draw();
    EXPECT_TRUE(key(GUIKEY_UP));
}

// ---- spin box ----

struct SpinBoxTest : EditBoxTest
{
    // The edit box fixture is built first, so the spin box shares its environment and its parent
    // P, and its events land in the same Log.
    SpinBoxTest() { S = static_cast<CGUISpinBox*>(Env->addSpinBox(L"12", R(0, 0, 100, 20), P)); }
    CGUISpinBox* S = nullptr;
};

TEST_F(SpinBoxTest, ReadsNumbersWithTheEngineReader)
{
    // The number ends at the first character that does not fit, so "5abc" is 5. Only a small e
    // starts an exponent, which leaves "1.5E2" at 1.5, and a leading plus or space gives 0.
    struct Case
    {
        const wchar_t* text;
        f32 value;
    } cases[] = {
        {L"-2.5e3", -2500.f}, {L"1e3", 1000.f}, {L"1.e2", 100.f}, {L".5", 0.5f},
        {L"-.5", -0.5f},      {L"+5", 0.f},    {L"abc", 0.f},    {L" 5", 0.f},
        {L"5abc", 5.f},       {L"1.5E2", 1.5f}, {L"", 0.f},
        {L"7.25", 7.25f},     {L"-12.5e-1", -1.25f},
    };
    for (const Case& c : cases) {
        // Written into the inner edit box, past the spin box, so that getValue has to read the
        // number from the text shown there.
        S->getEditBox()->setText(c.text);
        EXPECT_FLOAT_EQ(c.value, S->getValue()) << c.text;
    }
}

TEST_F(SpinBoxTest, FormatsWithTheDecimalPlaces)
{
    EXPECT_FLOAT_EQ(12.f, S->getValue());
    // The text given at creation is kept as it was written; only setting the decimal places or a
    // value prints it anew.
    EXPECT_STREQ(L"12", S->getText());
    S->setDecimalPlaces(2);
    EXPECT_STREQ(L"12.00", S->getText());
    EXPECT_EQ(core::stringw(L"%.2f"), S->getFormatText());
    // With -1 the number is printed by a plain %f, which gives six places. Other negative counts,
    // such as the -7 below, act the same.
    S->setDecimalPlaces(-1);
    S->setValue(3.5f);
    EXPECT_STREQ(L"3.500000", S->getText());
    // Huge place counts are capped so that the largest float still prints.
    S->setDecimalPlaces(1000);
    EXPECT_EQ(core::stringw(L"%.40f"), S->getFormatText());
    S->setValue(FLT_MAX);
    const std::wstring big = S->getText();
    EXPECT_EQ(0u, big.find(L"340282346638528859811704183484516925440."));
    // The largest float has 39 digits before the point, and the cap leaves 40 behind it: 80
    // characters in all.
    EXPECT_EQ(39u + 1u + 40u, big.size());
    S->setDecimalPlaces(-7);
    EXPECT_EQ(core::stringw(L"%f"), S->getFormatText());
}

TEST_F(SpinBoxTest, ButtonsStepWithinTheRange)
{
    S->setRange(0.f, 10.f);
    S->setValue(9.5f);
    SEvent up = guiEvent(S->getUpButton(), EGUI_EVENT_BUTTON_CLICKED);
    EXPECT_TRUE(S->onEvent(up));
    EXPECT_FLOAT_EQ(10.f, S->getValue());
    EXPECT_STREQ(L"10.000000", S->getText());
    // At the upper bound the click changes nothing, but it is still taken and still raises the
    // event, which makes two.
    EXPECT_TRUE(S->onEvent(up));
    EXPECT_FLOAT_EQ(10.f, S->getValue());
    EXPECT_EQ(2, count("p:20:"));
    S->setStepSize(4.f);
    EXPECT_TRUE(S->onEvent(guiEvent(S->getDownButton(), EGUI_EVENT_BUTTON_CLICKED)));
    EXPECT_FLOAT_EQ(6.f, S->getValue());
    // Typed text and enter: kept as typed when inside the range.
    S->getEditBox()->setText(L"");
    Env->setFocus(S->getEditBox());
    for (wchar_t c : std::wstring(L"42"))
        S->getEditBox()->onEvent(keyEvent(u32(c), true, c));
    S->getEditBox()->onEvent(keyEvent(GUIKEY_RETURN));
    EXPECT_STREQ(L"10.000000", S->getText()); // 42 is outside 0..10
    // With the widest range 42 is allowed, so the typed text stays "42" and is not printed again
    // with its places.
    S->setRange(-FLT_MAX, FLT_MAX);
    S->getEditBox()->setText(L"42");
    S->getEditBox()->onEvent(keyEvent(GUIKEY_RETURN));
    EXPECT_STREQ(L"42", S->getText());
    // Three button clicks and two Returns. setRange, setValue, setStepSize and setText on the
    // inner box raise none.
    EXPECT_EQ(5, count("p:20:"));
    // A click of a button that is not the spin box's goes on to the parent.
    IGUIButton* other = Env->addButton(R(0, 0, 5, 5), P);
    EXPECT_FALSE(S->onEvent(guiEvent(other, EGUI_EVENT_BUTTON_CLICKED)));
    S->setEnabled(false);
    EXPECT_FALSE(S->onEvent(up));
    EXPECT_FLOAT_EQ(42.f, S->getValue());
}

TEST_F(SpinBoxTest, BadRangesEndWithoutLooping)
{
    // A minimum above the maximum, and a bound that does not read back once printed.
    S->setRange(5.f, 1.f);
    EXPECT_FLOAT_EQ(5.f, S->getMin());
    // The minimum wins over a smaller maximum and the maximum is lifted to it. The 12 the box
    // started with is then held at 5.
    EXPECT_FLOAT_EQ(5.f, S->getMax());
    EXPECT_FLOAT_EQ(5.f, S->getValue());
    S->setDecimalPlaces(1);
    // With one decimal place 0.04 is printed as "0.0", which reads back as 0 and is below the
    // minimum again. Correcting until the text fits the range would go on for ever.
    S->setRange(0.04f, 1.f);
    S->setValue(0.f);
    EXPECT_STREQ(L"0.0", S->getText());
    // Not a number: printed, read back as 0, held at the bound once.
    S->setValue(std::nanf(""));
    EXPECT_STREQ(L"0.0", S->getText());
}

TEST_F(SpinBoxTest, AttributesAndAnEmptySet)
{
    S->setRange(-3.f, 7.f);
    S->setStepSize(0.5f);
    S->setDecimalPlaces(1);
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(), false);
    S->serializeAttributes(a.get(), nullptr);
    EXPECT_FLOAT_EQ(-3.f, a->getFloat("Min"));
    EXPECT_FLOAT_EQ(7.f, a->getFloat("Max"));
    EXPECT_FLOAT_EQ(0.5f, a->getFloat("Step"));
    EXPECT_EQ(1, a->getInt("DecimalPlaces"));
    // The box started at 12, the range held it at 7, and one decimal place prints that as "7.0".
    EXPECT_EQ(core::stringw(L"7.0"), a->getStringW("Caption"));
    // Only base attributes: range 0 to 0, no decimal places.
    intrusive_ptr<io::CAttributes> b(new io::CAttributes(), false);
    b->addString("Caption", L"8", false);
    b->addBool("Visible", true, false);
    // Values missing from the set read as 0, so both bounds become 0, the 8 from the caption is
    // held at 0, and without decimal places it prints as "0".
    S->deserializeAttributes(b.get(), nullptr);
    EXPECT_FLOAT_EQ(0.f, S->getMin());
    EXPECT_FLOAT_EQ(0.f, S->getMax());
    EXPECT_STREQ(L"0", S->getText());
}

TEST_F(SpinBoxTest, ButtonsWithoutSkinShowSigns)
{
    Env->setSkin(nullptr);
    CGUISpinBox* bare = static_cast<CGUISpinBox*>(Env->addSpinBox(L"1", R(0, 0, 100, 20)));
    EXPECT_STREQ(L"+", bare->getUpButton()->getText());
    EXPECT_STREQ(L"-", bare->getDownButton()->getText());
    // The buttons take the right 16 px, 100 - 16 = 84, and split the height of 20 at 10. One pixel
    // stays free between them and also between them and the edit box.
    EXPECT_EQ(R(84, 0, 100, 10), bare->getUpButton()->getRelativePosition());
    EXPECT_EQ(R(84, 11, 100, 20), bare->getDownButton()->getRelativePosition());
    EXPECT_EQ(R(0, 0, 83, 20), bare->getEditBox()->getRelativePosition());
}

} // namespace
