/*
 * Drives GUI widgets with synthetic events and checks their state, the events their parent
 * receives and what they draw. A fixture builds an environment around a recording driver, and most
 * tests swap in a font with fixed character widths, so that expected positions can be worked out
 * by hand. Events go straight to a widget's onEvent, or through the environment where hit testing
 * and focus matter. What a widget raises lands as text in a log kept by a parent element, and
 * draws land in lists that a test clears before the frame it inspects. Time comes from a settable
 * engine clock or a replaceable microsecond clock; both are global, so a test that changes one has
 * to leave it usable for the next.
 */
#include "engine/core/IOSOperator.h"
#include "engine/gui/CGUIButton.h"
#include "engine/gui/CGUIEditBox.h"
#include "engine/gui/CGUIImage.h"
#include "engine/gui/CGUIMeshViewer.h"
#include "engine/gui/CGUIModalScreen.h"
#include "engine/gui/CGUIScrollBar.h"
#include "engine/gui/CGUISpinBox.h"
#include "engine/gui/CGUIStaticText.h"
#include "engine/gui/GUIWidgets.h"
#include "engine/io/CAttributes.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/GeometryCreator.h"
#include "engine/scene/SAnimatedMesh.h"
#include "engine/video/CImage.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IRenderTarget.h"

#include "GUITestKit.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

// The edit box (keys, clipboard, mouse marking, line breaking, drawing, attributes and the
// password box) and the spin box built on it (number reading and printing, range, steps).
using namespace vantry;
using namespace vantry::gui;
using namespace vantry::test;

namespace {

typedef core::rect<int> R;

// Keeps the clipboard in memory so that a test can preset what is pasted and read what was copied.
// The interface's methods are const, which is why the recorded state is mutable. Copies counts the
// calls, so a refused copy can be told from one that wrote the same text again.
class CTestOSOperator : public IOSOperator
{
public:
    const core::stringw& getOperationSystemVersion() const override { return Version; }
    // The text is assigned to a std::string, so it has to be a non-null, zero-terminated string.
    void copyToClipboard(const char* text) const override
    {
        Clipboard = text;
        ++Copies;
    }
    // Returns null while HasText is false, which stands for a clipboard without text. Otherwise
    // the pointer refers into Clipboard and lasts until that string is next changed or destroyed.
    const char* getTextFromClipboard() const override
    {
        return HasText ? Clipboard.c_str() : nullptr;
    }
    bool getProcessorSpeedMHz(u32*) const override { return false; }
    bool getSystemMemory(u32*, u32*) const override { return false; }
    core::stringw Version;
    mutable std::string Clipboard;
    mutable int Copies = 0;
    bool HasText = true;
};

// Sets up its own environment, so that the edit box talks to the CTestOSOperator above. E sits
// under the logging parent P, so events the box raises can be counted in Log. P, E and Font are
// borrowed pointers: the element tree and the skin keep those objects alive, and the fixture drops
// just Env, Operator and Driver.
struct EditBoxTest : ::testing::Test
{
    EditBoxTest()
    {
        vantry::init();
        // The engine clock is frozen at 0, so the cursor's blink phase depends on nothing but the
        // setTime calls of a test. The clock is static and outlives the fixture, hence the
        // startTimer in the destructor.
        os::Timer::stopTimer();
        os::Timer::setTime(0);
        Driver = new CGUITestDriver();
        Operator = new CTestOSOperator();
        FileSystem = intrusive_ptr<io::IFileSystem>(new io::CFileSystem());
        Env = createGUIEnvironment(FileSystem, Driver, Operator);
        Font = new CFixedFont();
        Env->getSkin()->setFont(Font);
        // Gives up the creating reference once the skin has taken its own. From here Font is valid
        // while the skin keeps this font; a test that replaces the font or the skin must not use
        // Font afterwards unless it took a reference first.
        Font->drop();
        P = new CLoggingElement(Env, Env->getRootGUIElement(), "p", R(0, 0, 1024, 600), &Log);
        P->drop();
        E = static_cast<CGUIEditBox*>(Env->addEditBox(L"hello", R(10, 10, 210, 40), true, P));
    }
    ~EditBoxTest() override
    {
        // The environment goes first, because its elements and skin may still use the driver and
        // the operator while they are torn down.
        Env->drop();
        Operator->drop();
        Driver->drop();
        os::Timer::startTimer();
    }
    // Sends a key press, without the matching release, directly to the box. It therefore works
    // whether or not the box has the focus, and the result is the box's own answer to whether it
    // handled the key.
    bool key(u32 k, wchar_t ch = 0, bool shift = false, bool control = false)
    {
        return E->onEvent(keyEvent(k, true, ch, shift, control));
    }
    // Uses the character's own value as the key code too. That suits plain text as long as no
    // character's value equals a key code the box treats as a command.
    void type(const wchar_t* text)
    {
        for (const wchar_t* p = text; *p; ++p)
            key(u32(*p), *p);
    }
    // Compares whole entries, so "p:16:" counts just that event from the parent named p, and an
    // entry with further text after it is not counted.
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

// The table is one continuous session: each row starts from the text, cursor and mark the row
// before it left, so a row cannot be moved or removed without reworking those that follow.
TEST_F(EditBoxTest, KeysEditTheText)
{
    struct Step
    {
        u32 key;
        wchar_t ch;
        bool shift;
        bool control;
        const wchar_t* text;
        // markBegin is where the marking started and markEnd follows the cursor, so begin may be
        // the larger. In "hello!" two shifted lefts from the end give 6 and 4, which covers "o!";
        // typing z then replaces those two characters and gives "hellz". Equal values mean that
        // nothing is marked.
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
        SCOPED_TRACE(s.key);
        EXPECT_EQ(s.handled, key(s.key, s.ch, s.shift, s.control));
        EXPECT_STREQ(s.text, E->getText());
        EXPECT_EQ(s.cursor, E->getCursorPosition());
        EXPECT_EQ(s.markBegin, E->getMarkBegin());
        EXPECT_EQ(s.markEnd, E->getMarkEnd());
    }
    // Key releases are not handled; a box at its maximum refuses input even over a mark.
    EXPECT_FALSE(E->onEvent(keyEvent('A', false, L'a')));
    // The table ended with an empty text, so this gives exactly "abc". With a maximum of 3 the box
    // is then full, and typing over the marked whole is refused although the result would have
    // been one character long.
    type(L"abc");
    E->setMax(3);
    key(GUIKEY_KEY_A, 0, false, true);
    key('D', L'd');
    EXPECT_STREQ(L"abc", E->getText());
    E->setMax(2); // cuts the text, leaves the cursor past its end
    EXPECT_STREQ(L"ab", E->getText());
    EXPECT_EQ(3, E->getCursorPosition());
    // A maximum of 0 means no limit. The cursor is still at 3 in the two-character "ab", so End
    // has to bring it back to 2 before the next character is inserted at the end.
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
    // From here Return inserts a line feed instead of raising the event, so the count of "p:16:"
    // must stay at the 1 from the single-line press.
    E->setMultiLine(true);
    key(GUIKEY_END);
    key(GUIKEY_RETURN);
    EXPECT_STREQ(L"hello\n", E->getText());
    EXPECT_EQ(1, count("p:16:"));
    // Without a parent the box raises nothing (and does not crash).
    CGUIEditBox* orphan = new CGUIEditBox(L"x", false, Env, nullptr, -1, R(0, 0, 50, 20));
    EXPECT_TRUE(orphan->onEvent(keyEvent(GUIKEY_RETURN)));
    // No parent took a reference, so the test holds the single one and this drop destroys the box.
    // The fixture's environment is still alive at this point.
    orphan->drop();
}

TEST_F(EditBoxTest, ClipboardCopyCutPaste)
{
    key(GUIKEY_KEY_C, 0, false, true); // nothing marked
    EXPECT_EQ(0, Operator->Copies);
    key(GUIKEY_HOME);
    key(GUIKEY_RIGHT, 0, true);
    key(GUIKEY_RIGHT, 0, true);
    // Two shifted rights from position 0 mark characters 0 and 1, so the copy yields "he". The cut
    // that follows removes the same two and leaves the cursor at 0, where the mark began.
    key(GUIKEY_KEY_C, 0, false, true);
    EXPECT_EQ("he", Operator->Clipboard);
    key(GUIKEY_KEY_X, 0, false, true);
    EXPECT_STREQ(L"llo", E->getText());
    EXPECT_EQ(0, E->getCursorPosition());
    // As a signed char 0xE9 is negative; widened with its sign it would become a different wide
    // character. The test expects U+00E9, so the conversion has to go through the unsigned value.
    Operator->Clipboard = "\xe9!"; // Latin-1 widens unsigned
    key(GUIKEY_END);
    key(GUIKEY_KEY_V, 0, false, true);
    EXPECT_STREQ(L"llo\u00e9!", E->getText());
    EXPECT_EQ(5, E->getCursorPosition());
    // A paste that would pass the maximum inserts nothing but clears the mark.
    E->setMax(6);
    // The box holds five characters, all marked here. The seven pasted ones pass the limit of 6
    // even if they replace the whole text, so the old text has to survive intact rather than be
    // deleted before the length is checked.
    key(GUIKEY_KEY_A, 0, false, true);
    Operator->Clipboard = "1234567";
    key(GUIKEY_KEY_V, 0, false, true);
    EXPECT_STREQ(L"llo\u00e9!", E->getText());
    EXPECT_EQ(0, E->getMarkEnd());
    // The operator now returns null instead of a string. The paste key must still count as
    // handled, without reading through that pointer.
    Operator->HasText = false;
    EXPECT_TRUE(key(GUIKEY_KEY_V, 0, false, true));
    // A password box never copies.
    E->setPasswordBox(true);
    key(GUIKEY_KEY_A, 0, false, true);
    // The call count is compared rather than the clipboard's contents, so an attempt to copy would
    // show even if it wrote the text already there. The unchanged text afterwards shows that cut
    // does not delete from a password box either.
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
    // This is the x at which the first character starts. A point d pixels to its right falls on
    // character d / 6: 7 gives position 1 and 20 gives position 3, which are the two ends of the
    // mark checked below.
    const s32 left = 10 + skin->getSize(EGDS_TEXT_DISTANCE_X) + 1;
    EXPECT_TRUE(E->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, left + 7, 20)));
    EXPECT_EQ(1, E->getCursorPosition());
    // The press above went directly to the box and not through the environment, so the test sets
    // the focus itself. The refused press outside the box and the removeFocus at the end depend on
    // it.
    Env->setFocus(E);
    EXPECT_TRUE(E->onEvent(mouseEvent(EMIE_MOUSE_MOVED, left + 20, 20)));
    EXPECT_TRUE(E->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, left + 20, 20)));
    EXPECT_EQ(1, E->getMarkBegin());
    EXPECT_EQ(3, E->getMarkEnd());
    // The release ended the marking, so a further move is no longer handled and the mark stays 1
    // to 3.
    EXPECT_FALSE(E->onEvent(mouseEvent(EMIE_MOUSE_MOVED, left + 30, 20)));
    // Far right gives the end; a press outside the clip while focused is not taken.
    EXPECT_TRUE(E->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, left + 150, 20)));
    // The text is 5 x 6 = 30 pixels wide, so a point 150 pixels in lies past it and gives the
    // text's length.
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
    EXPECT_EQ(1, E->getCursorPosition());
}

TEST_F(EditBoxTest, DrawsTextMarkAndBlinkingCursor)
{
    Env->setFocus(E);
    key(GUIKEY_HOME);
    key(GUIKEY_RIGHT, 0, true);
    key(GUIKEY_RIGHT, 0, true);
    IGUISkin* skin = Env->getSkin();
    // The cursor is shown for 350 ms and hidden for the next 350, counted from time 0 because the
    // focus and the keys came while the clock stood there. The times sit on both sides of each
    // switch: 349 and 350, then 699 and 700.
    struct Case
    {
        u32 time;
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
        // The order matters: the whole text is drawn first, the marked part again over it in the
        // highlight colour, and the cursor last as an underscore. The indices 0, 1 and 2 used
        // below rely on this.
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
    // A single draw is left because removing the focus cleared the mark and the box no longer
    // shows a cursor.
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
    // One draw is the masked text, the other the cursor, which is in its visible phase since the
    // clock still stands at 0. The cursor's offset of 18 pixels is three mask characters of 6, so
    // it is placed by the masked text.
    ASSERT_EQ(2u, Font->Draws.size());
    EXPECT_EQ(L"***", Font->Draws[0].Text);
    EXPECT_EQ(Font->Draws[0].Position.UpperLeftCorner.X + 18,
              Font->Draws[1].Position.UpperLeftCorner.X);

    intrusive_ptr<io::CAttributes> a(new io::CAttributes(), false);
    E->serializeAttributes(a.get(), nullptr);
    // The caption attribute comes out empty, so the typed password does not reach the file, while
    // the box's kind and its mask character are still written.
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
    // Reading b into a box created with other settings and writing it out again has to reproduce
    // the listed attributes. A setting that is written but not read back would show up as a
    // difference.
    copy->deserializeAttributes(b.get(), nullptr);
    intrusive_ptr<io::CAttributes> c(new io::CAttributes(), false);
    copy->serializeAttributes(c.get(), nullptr);
    for (const char* name : {"MaxChars", "HTextAlign", "VTextAlign", "OverrideColor",
                             "OverrideColorEnabled", "Caption", "PasswordChar"})
        EXPECT_EQ(b->getStringW(name), c->getStringW(name)) << name;
    // Without a password character a password box masks with '*'.
    intrusive_ptr<io::CAttributes> d(new io::CAttributes(), false);
    // The set holds nothing but this flag, so the mask character has to come from a default. It is
    // checked by writing the attributes again, which shows the character in use.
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
    // Breaking lines and finding the cursor under the mouse both measure text, which is impossible
    // without a font. The keys and the press still have to be handled, and there must be lines for
    // the down key to move between.
    E->setMultiLine(true);
    E->setText(L"abc\ndef");
    Env->setFocus(E);
    EXPECT_TRUE(E->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 40, 20)));
    EXPECT_TRUE(key(GUIKEY_DOWN));
    EXPECT_TRUE(key('X', L'x'));
    E->draw();
    // A stricter case than the missing font: now colours and sizes are gone as well, so drawing
    // has nothing to work with, and the up key has to do without the skin.
    Env->setSkin(nullptr);
    E->draw();
    EXPECT_TRUE(key(GUIKEY_UP));
}

// ---- spin box ----

struct SpinBoxTest : EditBoxTest
{
    // The base fixture's constructor has already run, so Env and P exist. The spin box shares the
    // parent P, and its change events end up in the same Log as those of E.
    SpinBoxTest() { S = static_cast<CGUISpinBox*>(Env->addSpinBox(L"12", R(0, 0, 100, 20), P)); }
    CGUISpinBox* S = nullptr;
};

// The reader stops at the first character it cannot use and keeps what it has, so "5abc" is 5. A
// leading minus is accepted, but a leading plus or space gives 0, and just the lower-case e starts
// an exponent: "1.5E2" reads as 1.5, while "1e3" is 1000.
TEST_F(SpinBoxTest, ReadsNumbersWithTheEngineReader)
{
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
        // Setting the inner box's text bypasses the spin box's own formatting and range, so
        // getValue has to parse the text exactly as given here.
        S->getEditBox()->setText(c.text);
        EXPECT_FLOAT_EQ(c.value, S->getValue()) << c.text;
    }
}

TEST_F(SpinBoxTest, FormatsWithTheDecimalPlaces)
{
    EXPECT_FLOAT_EQ(12.f, S->getValue());
    EXPECT_STREQ(L"12", S->getText());
    // Changing the places prints the current value again at once, without a new value being set.
    S->setDecimalPlaces(2);
    EXPECT_STREQ(L"12.00", S->getText());
    EXPECT_EQ(core::stringw(L"%.2f"), S->getFormatText());
    // A negative count selects plain "%f", whose six decimals give "3.500000". The -7 at the end
    // shows that other negative counts do the same.
    S->setDecimalPlaces(-1);
    S->setValue(3.5f);
    EXPECT_STREQ(L"3.500000", S->getText());
    // Huge place counts are capped so that the largest float still prints.
    S->setDecimalPlaces(1000);
    EXPECT_EQ(core::stringw(L"%.40f"), S->getFormatText());
    S->setValue(FLT_MAX);
    const std::wstring big = S->getText();
    EXPECT_EQ(0u, big.find(L"340282346638528859811704183484516925440."));
    // FLT_MAX has 39 digits before the point; with the point and the 40 places allowed at most
    // that makes 80 characters, which the buffer for printing has to hold.
    EXPECT_EQ(39u + 1u + 40u, big.size());
    S->setDecimalPlaces(-7);
    EXPECT_EQ(core::stringw(L"%f"), S->getFormatText());
}

TEST_F(SpinBoxTest, ButtonsStepWithinTheRange)
{
    // A step up from 9.5 would pass 10 and is held there. The next click leaves the value at 10
    // and still raises an event, so the count is two after two clicks.
    S->setRange(0.f, 10.f);
    S->setValue(9.5f);
    SEvent up = guiEvent(S->getUpButton(), EGUI_EVENT_BUTTON_CLICKED);
    EXPECT_TRUE(S->onEvent(up));
    EXPECT_FLOAT_EQ(10.f, S->getValue());
    EXPECT_STREQ(L"10.000000", S->getText());
    EXPECT_TRUE(S->onEvent(up));
    EXPECT_FLOAT_EQ(10.f, S->getValue());
    EXPECT_EQ(2, count("p:20:"));
    // With a step of 4 the down button goes from 10 to 6. This is the third event; setting a
    // range, a step or a value from code adds none to the count.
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
    S->setRange(-FLT_MAX, FLT_MAX);
    S->getEditBox()->setText(L"42");
    // This Return is the fifth event, after three button clicks and the first Return. 42 lies
    // inside the widened range, so the text is not printed again and stays "42" instead of
    // becoming "42.000000".
    S->getEditBox()->onEvent(keyEvent(GUIKEY_RETURN));
    EXPECT_STREQ(L"42", S->getText());
    EXPECT_EQ(5, count("p:20:"));
    // A click of a button that is not the spin box's goes on to the parent.
    IGUIButton* other = Env->addButton(R(0, 0, 5, 5), P);
    EXPECT_FALSE(S->onEvent(guiEvent(other, EGUI_EVENT_BUTTON_CLICKED)));
    // A disabled spin box refuses even a click from its own up button, and the value stays 42.
    S->setEnabled(false);
    EXPECT_FALSE(S->onEvent(up));
    EXPECT_FLOAT_EQ(42.f, S->getValue());
}

TEST_F(SpinBoxTest, BadRangesEndWithoutLooping)
{
    // A minimum above the maximum, and a bound that does not read back once printed.
    S->setRange(5.f, 1.f);
    // The maximum is raised to the minimum, which leaves the range 5 to 5, and the former value 12
    // is pulled onto it.
    EXPECT_FLOAT_EQ(5.f, S->getMin());
    EXPECT_FLOAT_EQ(5.f, S->getMax());
    EXPECT_FLOAT_EQ(5.f, S->getValue());
    S->setDecimalPlaces(1);
    S->setRange(0.04f, 1.f);
    // The value 0 is raised to the minimum 0.04, but one decimal prints that as "0.0", which reads
    // back as 0 and is below the minimum again. Correcting until the text fits would not end, so
    // the range is applied once and the text stays "0.0".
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
    // The initial 12 was pulled down to the maximum 7 when the range was set, and the one decimal
    // place prints it as "7.0".
    EXPECT_EQ(core::stringw(L"7.0"), a->getStringW("Caption"));
    // Only base attributes: range 0 to 0, no decimal places.
    intrusive_ptr<io::CAttributes> b(new io::CAttributes(), false);
    b->addString("Caption", L"8", false);
    b->addBool("Visible", true, false);
    // The missing bounds read as 0, so the caption's 8 is held at 0. The missing place count reads
    // as 0 too and replaces the earlier 1, hence "0" and not "0.0".
    S->deserializeAttributes(b.get(), nullptr);
    EXPECT_FLOAT_EQ(0.f, S->getMin());
    EXPECT_FLOAT_EQ(0.f, S->getMax());
    EXPECT_STREQ(L"0", S->getText());
}

TEST_F(SpinBoxTest, ButtonsWithoutSkinShowSigns)
{
    // The skin has to go before the spin box is created, since the buttons' faces and sizes are
    // chosen then. The buttons take the rightmost 16 of 100 pixels and share the height of 20 with
    // a pixel between them; the edit box ends at 83, a pixel before the buttons.
    Env->setSkin(nullptr);
    CGUISpinBox* bare = static_cast<CGUISpinBox*>(Env->addSpinBox(L"1", R(0, 0, 100, 20)));
    EXPECT_STREQ(L"+", bare->getUpButton()->getText());
    EXPECT_STREQ(L"-", bare->getDownButton()->getText());
    EXPECT_EQ(R(84, 0, 100, 10), bare->getUpButton()->getRelativePosition());
    EXPECT_EQ(R(84, 11, 100, 20), bare->getDownButton()->getRelativePosition());
    EXPECT_EQ(R(0, 0, 83, 20), bare->getEditBox()->getRelativePosition());
}

} // namespace

// Image, button, check box, modal screen and fader: input tables, drawing and attributes.
namespace {

struct WidgetTest : ::testing::Test
{
    SGUIFixture F;
    std::vector<std::string> Log;
    // Made on demand, for tests that look at events. The returned pointer is borrowed from the
    // element tree, and the element writes to this fixture's Log.
    CLoggingElement* parent()
    {
        CLoggingElement* p = new CLoggingElement(F.Env, F.Env, "p", R(0, 0, 1024, 600), &Log);
        p->drop();
        return p;
    }
    // The name is built from the width alone, so 64 x 64 is registered as "tex64"; a test that
    // wants two separate names has to use two widths.
    intrusive_ptr<video::ITexture> texture(int w, int h)
    {
        intrusive_ptr<video::CImage> image(
            new video::CImage(video::EPF_A8R8G8B8, core::dimension2d<int>(w, h)));
        return F.Driver->getTextureManager()->addTexture(("tex" + std::to_string(w)).c_str(),
                                                         image, true, video::ETL_LINEAR);
    }
    // Counts the entries in which kind starts at index 2, directly after "p:". With "7" the entry
    // "p:7:" counts, while "p:17:" does not because its 7 is at index 3. It compares a beginning,
    // so a number that starts with the same digit would match as well.
    int clicks(const char* kind) const
    {
        int n = 0;
        for (const std::string& l : Log)
            n += l.find(kind) == 2;
        return n;
    }
};

TEST_F(WidgetTest, ImageDrawsScaledOrNot)
{
    IGUIImage* img = F.Env->addImage(R(10, 20, 110, 120));
    F.Env->drawAll();
    ASSERT_EQ(1u, F.Driver->Fills.size()); // no texture: the dark shadow rectangle
    EXPECT_EQ(F.Env->getSkin()->getColor(EGDC_3D_DARK_SHADOW), F.Driver->Fills[0].UL);
    img->setImage(texture(64, 64));
    F.Driver->Fills.clear();
    F.Env->drawAll();
    ASSERT_EQ(1u, F.Driver->Fills.size());
    // Unscaled, the texture keeps its own 64 x 64 pixels from the element's upper left corner: 10
    // + 64 = 74 and 20 + 64 = 84. Scaled, the same texture fills the whole 100 x 100 element.
    EXPECT_EQ(R(10, 20, 74, 84), F.Driver->Fills[0].Dest);
    EXPECT_EQ(R(0, 0, 64, 64), F.Driver->Fills[0].Source);
    EXPECT_FALSE(img->isImageScaled());
    img->setScaleImage(true);
    EXPECT_TRUE(img->isImageScaled());
    EXPECT_FALSE(img->isAlphaChannelUsed());
    img->setUseAlphaChannel(true);
    EXPECT_TRUE(img->isAlphaChannelUsed());
    F.Driver->Fills.clear();
    F.Env->drawAll();
    EXPECT_EQ(R(10, 20, 110, 120), F.Driver->Fills[0].Dest);
    EXPECT_EQ(R(10, 20, 110, 120), F.Driver->Fills[0].Clip);
    img->setVisible(false);
    F.Driver->Fills.clear();
    F.Env->drawAll();
    EXPECT_TRUE(F.Driver->Fills.empty());
    intrusive_ptr<io::CAttributes> none(new io::CAttributes(nullptr), false);
    // Reading from a set without any attributes does not keep the old colour: the missing value
    // reads as four zeros.
    img->deserializeAttributes(none.get(), nullptr);
    EXPECT_EQ(video::SColor(0, 0, 0, 0), static_cast<CGUIImage*>(img)->getColor());
}

TEST_F(WidgetTest, ButtonInputTable)
{
    // Each step: an event, then the pressed state and the clicks counted so far.
    enum Kind
    {
        Press,
        Release,
        KeyDown,
        KeyUp,
        Lose
    };
    struct Step
    {
        Kind kind;
        int x;
        u32 key;
        bool pressed;
        int clicks;
    };
    struct Case
    {
        const char* name;
        // Push buttons treat mouse and keys differently. The mouse toggles the state on release
        // and reports a click both times. A key toggles on its press, and its release reports a
        // click just when the button is then down, so "push return" ends with one click after two
        // strokes and "push twice" with two.
        bool push;
        std::vector<Step> steps;
    } cases[] = {
        {"click", false, {{Press, 20, 0, true, 0}, {Release, 20, 0, false, 1}}},
        {"release outside", false, {{Press, 20, 0, true, 0}, {Release, 500, 0, false, 0}}},
        {"release alone", false, {{Release, 20, 0, false, 0}}},
        {"push twice", true, {{Press, 20, 0, false, 0}, {Release, 20, 0, true, 1},
                              {Press, 20, 0, true, 1}, {Release, 20, 0, false, 2}}},
        {"return", false, {{KeyDown, 0, GUIKEY_RETURN, true, 0}, {KeyUp, 0, GUIKEY_RETURN, false, 1}}},
        {"escape cancels", false, {{KeyDown, 0, GUIKEY_SPACE, true, 0},
                                   {KeyDown, 0, GUIKEY_ESCAPE, false, 0},
                                   {KeyUp, 0, GUIKEY_SPACE, false, 0}}},
        {"push return", true, {{KeyDown, 0, GUIKEY_RETURN, true, 0}, {KeyUp, 0, GUIKEY_RETURN, true, 1},
                               {KeyDown, 0, GUIKEY_RETURN, false, 1}, {KeyUp, 0, GUIKEY_RETURN, false, 1}}},
        {"focus lost", false, {{Press, 20, 0, true, 0}, {Lose, 0, 0, false, 0},
                               {Release, 20, 0, false, 0}}},
    };
    for (const Case& c : cases) {
        // A fresh environment and log for each case, so that neither the focus nor clicks counted
        // earlier carry over into the next.
        SGUIFixture f;
        std::vector<std::string> log;
        CLoggingElement* p = new CLoggingElement(f.Env, f.Env, "p", R(0, 0, 1024, 600), &log);
        p->drop();
        IGUIButton* b = f.Env->addButton(R(10, 10, 50, 30), p, -1, L"ok");
        b->setIsPushButton(c.push);
        int clicks = 0;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            // Presses go through the environment, which finds the button under the point and gives
            // it the focus that the Lose step takes away. The other events are handed to the
            // button directly, so that a release at x = 500, far outside it, still arrives.
            switch (s.kind) {
            case Press: f.Env->postEventFromUser(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, s.x, 20)); break;
            case Release: b->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, s.x, 20)); break;
            case KeyDown: b->onEvent(keyEvent(s.key, true)); break;
            case KeyUp: b->onEvent(keyEvent(s.key, false)); break;
            case Lose: f.Env->setFocus(nullptr); break;
            }
            // The count is taken anew from the whole log after each step, so the numbers in the
            // table are running totals.
            clicks = 0;
            for (const std::string& l : log)
                clicks += l == "p:5:";
            EXPECT_EQ(s.pressed, b->isPressed()) << c.name << " step " << i;
            EXPECT_EQ(s.clicks, clicks) << c.name << " step " << i;
        }
    }
}

TEST_F(WidgetTest, ButtonDrawingAndSprites)
{
    CFixedFont* font = F.useFixedFont();
    IGUIButton* b = F.Env->addButton(R(10, 10, 50, 30));
    F.Env->drawAll();
    EXPECT_EQ(4u, F.Driver->Fills.size()); // only the standard pane
    EXPECT_TRUE(font->Draws.empty());
    const intrusive_ptr<video::ITexture> t = texture(8, 8);
    b->setImage(t);
    b->setText(L"x");
    b->setPressed(true);
    F.Driver->Fills.clear();
    F.Env->drawAll();
    ASSERT_EQ(5u, F.Driver->Fills.size());
    // One image for both states: drawn pushed in by one pixel.
    EXPECT_EQ(R(27, 17, 35, 25), F.Driver->Fills[4].Dest);
    ASSERT_EQ(1u, font->Draws.size());
    EXPECT_EQ(12, font->Draws[0].Position.UpperLeftCorner.Y);
    b->setEnabled(false);
    font->Draws.clear();
    F.Env->drawAll();
    EXPECT_EQ(F.Env->getSkin()->getColor(EGDC_GRAY_TEXT), font->Draws[0].Color);

    CGUIButton* cb = static_cast<CGUIButton*>(b);
    cb->setSprite(EGBS_BUTTON_UP, 3);
    // Without a sprite bank the index cannot refer to anything, so the call is ignored and the
    // state reads -1. The bank has to be set first, as the later 229 shows.
    EXPECT_EQ(-1, cb->getSpriteIndex(EGBS_BUTTON_UP)); // no bank yet
    cb->setSpriteBank(F.Env->getSkin()->getSpriteBank());
    cb->setSprite(EGUI_BUTTON_STATE(6), 3); // outside the table: ignored
    cb->setSprite(EGUI_BUTTON_STATE(-1), 3);
    cb->setSprite(EGBS_BUTTON_DOWN, 229);
    EXPECT_EQ(229, cb->getSpriteIndex(EGBS_BUTTON_DOWN));
    os::Timer::setTime(500);
    // The button has been down since the setPressed above. Pressing it again is no change, so the
    // stored time must not move to the 500 set just before.
    const u32 clickTime = cb->getClickTime();
    cb->setPressed(true);
    EXPECT_EQ(clickTime, cb->getClickTime()); // the same state keeps the animation's start
}

TEST_F(WidgetTest, ButtonAttributesKeepImageRectangles)
{
    IGUIButton* b = F.Env->addButton(R(0, 0, 10, 10));
    b->setIsPushButton(true);
    b->setPressed(true);
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(F.Driver), false);
    b->serializeAttributes(a.get(), nullptr);
    EXPECT_TRUE(a->existsAttribute("Pressed"));
    IGUIButton* c = F.Env->addButton(R(0, 0, 10, 10));
    c->deserializeAttributes(a.get(), nullptr);
    EXPECT_TRUE(c->isPushButton());
    EXPECT_TRUE(c->isPressed());
    EXPECT_TRUE(c->isDrawingBorder());

    // Image rectangles from a file are held at the GUI's pixel bound.
    struct SRectCase
    {
        R stored;
        R read;
    } rects[] = {
        {R(1, 2, 30, 40), R(1, 2, 30, 40)},
        {R(-2147483647 - 1, 0, 2147483647, 10), R(-32767, 0, 32767, 10)},
        {R(0, -2147483647 - 1, 5, 2147483647), R(0, -32767, 5, 32767)},
    };
    for (const SRectCase& rc : rects) {
        for (const char* name : {"ImageRect", "PressedImageRect"}) {
            intrusive_ptr<io::CAttributes> in(new io::CAttributes(F.Driver), false);
            // Starts from the button's complete set and replaces one rectangle, so the read does
            // not reset the other settings to the defaults of missing attributes.
            c->serializeAttributes(in.get(), nullptr);
            in->setAttribute(name, rc.stored);
            c->deserializeAttributes(in.get(), nullptr);
            intrusive_ptr<io::CAttributes> out(new io::CAttributes(F.Driver), false);
            c->serializeAttributes(out.get(), nullptr);
            // Each coordinate is limited by itself to -32767..32767: the smallest and largest int
            // become the two bounds while 0 and 10 stay. The width of the stored rectangle would
            // not fit into an int; that of the limited one does.
            EXPECT_EQ(rc.read, out->getRect(name)) << name << " " << rc.stored.UpperLeftCorner.X;
        }
    }
}

TEST_F(WidgetTest, CheckBoxToggles)
{
    CLoggingElement* p = parent();
    IGUICheckBox* c = F.Env->addCheckBox(false, R(10, 10, 100, 30), p, 4, L"check");
    F.Env->postEventFromUser(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 20, 20));
    // The release is 70 pixels from the press but still within 10 to 100. What counts is that it
    // ends inside the box, not that it ends at the same place.
    c->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 90, 20));
    EXPECT_TRUE(c->isChecked());
    EXPECT_EQ(1, clicks("7"));
    c->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 20, 20));
    c->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 500, 20)); // outside: nothing
    EXPECT_TRUE(c->isChecked());
    c->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 20, 20)); // no press before
    EXPECT_TRUE(c->isChecked());
    c->onEvent(keyEvent(GUIKEY_RETURN, true));
    // Escape between the press and the release of Return cancels the toggle, so the release that
    // follows must leave the box checked.
    c->onEvent(keyEvent(GUIKEY_ESCAPE, true));
    c->onEvent(keyEvent(GUIKEY_RETURN, false));
    EXPECT_TRUE(c->isChecked());
    c->onEvent(keyEvent(GUIKEY_SPACE, true));
    c->onEvent(keyEvent(GUIKEY_SPACE, false));
    EXPECT_FALSE(c->isChecked());
    // One change from the mouse and one from the space key; the cancelled and outside attempts
    // added none.
    EXPECT_EQ(2, clicks("7"));
    F.Driver->Fills.clear();
    c->setChecked(true);
    F.Env->drawAll();
    // The sunken box (5 fills), the check mark from the built-in font's icons, then the
    // five glyphs of the caption.
    ASSERT_EQ(5u + 1u + 5u, F.Driver->Fills.size());
    EXPECT_FALSE(F.Driver->Fills[4].isImage());
    EXPECT_TRUE(F.Driver->Fills[5].isImage());
}

TEST_F(WidgetTest, ModalScreenKeepsTheFocusAndGoesWithItsChild)
{
    IGUIButton* outside = F.Env->addButton(R(500, 500, 550, 520));
    IGUIElement* modal = F.Env->addModalScreen(nullptr);
    EXPECT_EQ(R(0, 0, 1024, 600), modal->getAbsolutePosition());
    IGUIButton* inside = F.Env->addButton(R(10, 10, 50, 30), modal);
    EXPECT_EQ(inside, F.Env->getFocus());
    os::Timer::setTime(1000);
    // The refusal does more than keep the focus: it stores the current time, 1000, as the start of
    // the flash tested below.
    EXPECT_FALSE(F.Env->setFocus(outside));
    EXPECT_EQ(inside, F.Env->getFocus());
    EXPECT_EQ(1000u, static_cast<CGUIModalScreen*>(modal)->getMouseDownTime());
    // The flash: odd 70 ms slices within 300 ms.
    struct Case
    {
        u32 now;
        bool flash;
    } cases[] = {{1000, false}, {1050, true}, {1120, false}, {1190, true}, {1330, false}};
    // The slices are counted on the absolute time, not from the refusal: 1050 / 70 = 15 and 1190 /
    // 70 = 17 are odd and flash, while 1000 / 70 = 14 and 1120 / 70 = 16 do not. 1330 / 70 = 19 is
    // odd too, but 330 ms have passed since the refusal, which is over the limit.
    for (const Case& c : cases) {
        os::Timer::setTime(c.now);
        F.Driver->Fills.clear();
        F.Env->drawAll();
        // Both buttons draw four fills for their pane in every case; the flash adds one, drawn by
        // the modal screen.
        EXPECT_EQ(c.flash ? 4u + 1u + 4u : 4u + 4u, F.Driver->Fills.size()) << c.now;
    }
    // Removing the last child makes the screen take itself out of the tree. The extra reference
    // keeps the object alive so that its parent and count can still be read; the drop below then
    // destroys it.
    modal->grab();
    inside->remove();
    EXPECT_EQ(nullptr, modal->getParent());
    EXPECT_EQ(1, modal->getReferenceCount());
    modal->drop();
    // Under a parent away from the origin, the screen covers the parent exactly.
    IGUIElement* window = F.Env->addImage(R(100, 100, 300, 200));
    IGUIElement* m2 = F.Env->addModalScreen(window);
    // The parent's offset must count once. Taking the parent's absolute rectangle as a relative
    // one would put the screen at (200, 200).
    EXPECT_EQ(R(100, 100, 300, 200), m2->getAbsolutePosition());
}

TEST_F(WidgetTest, FaderColoursOverTime)
{
    IGUIInOutFader* fader = F.Env->addInOutFader();
    EXPECT_EQ(R(0, 0, 1024, 600), fader->getAbsolutePosition());
    F.Env->drawAll();
    EXPECT_TRUE(F.Driver->Fills.empty()); // never faded: nothing
    fader->setColor(video::SColor(200, 100, 50, 7));
    // The last component was given as 7 and reads back as 0, since the fade and not the caller
    // decides the opacity.
    EXPECT_EQ(video::SColor(200, 100, 50, 0), fader->getColor());
    os::Timer::setTime(1000);
    fader->fadeIn(1000);
    struct Case
    {
        u32 now;
        int alpha; // -1: nothing drawn
        bool ready;
    } cases[] = {{1000, 255, false}, {1500, 127, false}, {2000, 0, false}, {2001, -1, true}};
    // The fade runs from 1000 to 2000, and the opacity falls from 255 to 0: halfway it is 127.5,
    // which the tolerance of 1 allows to round either way. At exactly 2000 the fader still draws,
    // fully transparent, and is not ready; it becomes ready one millisecond later.
    for (const Case& c : cases) {
        os::Timer::setTime(c.now);
        F.Driver->Fills.clear();
        F.Env->drawAll();
        if (c.alpha < 0) {
            EXPECT_TRUE(F.Driver->Fills.empty()) << c.now;
        } else {
            ASSERT_EQ(1u, F.Driver->Fills.size()) << c.now;
            EXPECT_NEAR(c.alpha, F.Driver->Fills[0].UL.a, 1) << c.now;
        }
        EXPECT_EQ(c.ready, fader->isReady()) << c.now;
    }
    fader->fadeOut(100);
    os::Timer::setTime(5000);
    F.Driver->Fills.clear();
    F.Env->drawAll();
    ASSERT_EQ(1u, F.Driver->Fills.size());
    EXPECT_EQ(255, F.Driver->Fills[0].UL.a); // a finished fade out stays opaque
}

} // namespace

// The scroll bar: geometry, clamping, keys, wheel, arrows, timed tray steps on the real clock
// and attributes.
namespace {

u64 RealMicroseconds = 0;
// The timer takes a plain function, which cannot carry state, so the time it reports is kept in a
// namespace-scope variable. A test that installs it has to hand back nullptr at its end, because
// the timer is shared with the tests after it.
u64 fakeRealClock() { return RealMicroseconds; }

// The bar is 100 x 10 and horizontal, with the default range 0 to 100, and lies under a logging
// parent.
struct ScrollBarTest : ::testing::Test
{
    ScrollBarTest()
    {
        P = new CLoggingElement(F.Env, F.Env, "p", R(0, 0, 1024, 600), &Log);
        P->drop();
        B = static_cast<CGUIScrollBar*>(F.Env->addScrollBar(true, R(0, 0, 100, 10), P));
        F.Env->drawAll(); // computes the slider rectangle
    }
    // Looks for "p:6:" at the very start of an entry, so whatever follows it in the entry does not
    // matter.
    int changes() const
    {
        int n = 0;
        for (const std::string& l : Log)
            n += l.find("p:6:") == 0;
        return n;
    }
    SGUIFixture F;
    std::vector<std::string> Log;
    CLoggingElement* P = nullptr;
    CGUIScrollBar* B = nullptr;
};

TEST_F(ScrollBarTest, DefaultsGeometryAndClamping)
{
    IGUIScrollBar* v = F.Env->addScrollBar(false, R(0, 0, 10, 100));
    EXPECT_EQ(0, v->getPos());
    EXPECT_EQ(100, v->getMax());
    EXPECT_EQ(10, v->getSmallStep());
    EXPECT_EQ(50, v->getLargeStep());
    EXPECT_EQ(s32(F.Env->getSkin()->getIcon(EGDI_CURSOR_UP)),
              static_cast<CGUIButton*>(static_cast<CGUIScrollBar*>(v)->getUpButton())
                  ->getSpriteIndex(EGBS_BUTTON_UP));

    // The arrow buttons are as long as the bar is thick, 10 pixels, and so is the slider. It can
    // travel 100 - 3 x 10 = 70 pixels, from x = 10 at position 0 to x = 80 at position 100.
    EXPECT_EQ(R(10, 0, 20, 10), B->getSliderRect());
    B->setPos(100);
    F.Env->drawAll();
    EXPECT_EQ(R(80, 0, 90, 10), B->getSliderRect());
    // A point is taken as the slider's middle: 15 is the middle at the start of the travel and 85
    // the middle at its end, so they map to 0 and 100.
    EXPECT_EQ(0, B->getPosFromMousePos(15, 5));
    EXPECT_EQ(100, B->getPosFromMousePos(85, 5));
    B->setPos(-3);
    EXPECT_EQ(0, B->getPos());
    B->setPos(101);
    EXPECT_EQ(100, B->getPos());
    // Steps of zero or less are ignored and the former ones kept, whereas a negative maximum is
    // accepted as 0 and pulls the position down with it.
    B->setSmallStep(0);
    B->setLargeStep(-5);
    EXPECT_EQ(10, B->getSmallStep());
    EXPECT_EQ(50, B->getLargeStep());
    B->setMax(-4);
    EXPECT_EQ(0, B->getPos());
    EXPECT_FALSE(B->getUpButton()->isEnabled());
    F.Driver->Fills.clear();
    B->draw();
    // The tray, no slider, and the two arrow buttons: a pane and an icon each.
    EXPECT_EQ(1u + 2u * (4u + 1u), F.Driver->Fills.size());
    // Moving the bar with setPos or setMax raises no change event; those come from user input.
    EXPECT_EQ(0, changes());
    // A bar exactly three thicknesses long maps every point to 0 instead of dividing by zero.
    IGUIScrollBar* tight = F.Env->addScrollBar(true, R(0, 0, 30, 10));
    EXPECT_EQ(0, static_cast<CGUIScrollBar*>(tight)->getPosFromMousePos(25, 5));
    // Shorter bars have no tray either: no point maps to a position, at either end.
    struct SShortCase
    {
        bool horizontal;
        R rect;
        s32 x, y;
    } shortBars[] = {
        {true, R(0, 0, 20, 10), 0, 5},  {true, R(0, 0, 20, 10), 19, 5},
        {false, R(0, 0, 40, 100), 20, 0}, {false, R(0, 0, 40, 100), 20, 99},
        {true, R(0, 0, 0, 10), 0, 5},
    };
    // Length is compared with three times the thickness: 20 is less than 30, and the vertical
    // bar's 100 is less than 3 x 40 = 120. The travel would be negative in these cases, so the
    // answer is 0 for a point at either end.
    for (const SShortCase& c : shortBars) {
        IGUIScrollBar* bar = F.Env->addScrollBar(c.horizontal, c.rect);
        EXPECT_EQ(0, static_cast<CGUIScrollBar*>(bar)->getPosFromMousePos(c.x, c.y))
            << c.rect.getWidth() << "x" << c.rect.getHeight() << " at " << c.x << "," << c.y;
    }
}

TEST_F(ScrollBarTest, KeysWheelAndArrows)
{
    struct Step
    {
        u32 key;
        int pos;
        int changes;
    } steps[] = {{GUIKEY_HOME, 0, 0},  {GUIKEY_NEXT, 50, 1}, {GUIKEY_RIGHT, 60, 2},
                 {GUIKEY_UP, 50, 3},   {GUIKEY_END, 100, 4}, {GUIKEY_NEXT, 100, 4},
                 {GUIKEY_PRIOR, 50, 5}};
    // The rows build on each other. Next and Prior move by the large step of 50, the arrow keys by
    // the small step of 10. An event is counted just when the position moves, so Home at 0 and
    // Next at 100 add nothing.
    for (const Step& s : steps) {
        EXPECT_TRUE(B->onEvent(keyEvent(s.key, true)));
        EXPECT_EQ(s.pos, B->getPos()) << s.key;
        EXPECT_EQ(s.changes, changes()) << s.key;
    }
    EXPECT_FALSE(B->onEvent(keyEvent(GUIKEY_HOME, false))); // releases go to the parent
    B->setPos(30);
    B->onEvent(mouseEvent(EMIE_MOUSE_WHEEL, 0, 0, 1.f)); // not focused: passed on
    EXPECT_EQ(30, B->getPos());
    F.Env->setFocus(B);
    B->onEvent(mouseEvent(EMIE_MOUSE_WHEEL, 0, 0, 1.f));
    EXPECT_EQ(20, B->getPos());
    B->setPos(0);
    const int before = changes();
    B->onEvent(guiEvent(B->getUpButton(), EGUI_EVENT_BUTTON_CLICKED));
    EXPECT_EQ(0, B->getPos());
    EXPECT_EQ(before + 1, changes()); // raised even without a change
}

TEST_F(ScrollBarTest, TrayPressStepsOnTheRealClock)
{
    os::Timer::setMicroSecondClock(&fakeRealClock);
    // The tray's repeat runs on the real clock, which the frozen engine clock does not affect. The
    // first draw and the press both happen at 1000 ms.
    RealMicroseconds = 1000000;
    F.Env->drawAll();
    B->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 85, 5)); // far right in the tray
    struct Frame
    {
        u64 ms;
        int pos;
    } frames[] = {{1300, 50}, {1400, 50}, {1501, 100}, {1800, 100}};
    // The first step of 50 comes at 1300. At 1400 just 100 ms have passed since then and nothing
    // moves; at 1501, after 201 ms, the second step reaches 100. At 1800 the bar is at its end, so
    // the total stays at two changes.
    for (const Frame& f : frames) {
        RealMicroseconds = f.ms * 1000;
        F.Env->drawAll();
        EXPECT_EQ(f.pos, B->getPos()) << f.ms;
    }
    EXPECT_EQ(2, changes());
    // A release in the tray must not be taken as the end of a slider drag: x = 15 would map to
    // position 0, but the bar stays at 100.
    B->onEvent(mouseEvent(EMIE_LMOUSE_LEFT_UP, 15, 5)); // released over the tray's start
    EXPECT_EQ(100, B->getPos());
    os::Timer::setMicroSecondClock(nullptr);
}

TEST_F(ScrollBarTest, HandlersMayRemoveElementsWhileTheTrayStepsInDrawing)
{
    // The tray steps while the bar is drawn; the application's answer to the change removes
    // the bar itself, or the element drawn after it.
    struct CRemovingReceiver : IEventReceiver
    {
        bool onEvent(const SEvent& e) override
        {
            if (e.EventType == EET_GUI_EVENT &&
                e.GUIEvent.EventType == EGUI_EVENT_SCROLL_BAR_CHANGED && Victim) {
                // Victim is cleared before the removal, so an event raised while the element
                // leaves the tree cannot remove it a second time.
                IGUIElement* v = Victim;
                Victim = nullptr;
                v->remove();
                ++Removed;
            }
            return false;
        }
        IGUIElement* Victim = nullptr;
        int Removed = 0;
    };
    os::Timer::setMicroSecondClock(&fakeRealClock);
    for (bool removeSelf : {true, false}) {
        SCOPED_TRACE(removeSelf ? "the bar removes itself" : "the bar removes its next sibling");
        F.Env->clear();
        IGUIScrollBar* bar = F.Env->addScrollBar(true, R(0, 0, 100, 10));
        IGUIElement* after = F.Env->addButton(R(0, 20, 10, 30));
        CRemovingReceiver receiver;
        receiver.Victim = removeSelf ? static_cast<IGUIElement*>(bar) : after;
        // The receiver lives on this iteration's stack, so the fixture's own receiver has to be
        // put back before the iteration ends.
        F.Env->setUserEventReceiver(&receiver);
        RealMicroseconds = 1000000;
        F.Env->drawAll();
        bar->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 85, 5));
        RealMicroseconds = 1300000;
        F.Env->drawAll(); // the tray steps: the handler removes an element
        EXPECT_EQ(1, receiver.Removed);
        // Two elements were added and one was removed in the middle of the draw. The frame after
        // it shows that the tree can still be walked.
        EXPECT_EQ(1u, F.Env->getChildren().size());
        F.Env->drawAll();
        F.Env->setUserEventReceiver(&F.Receiver);
    }
    os::Timer::setMicroSecondClock(nullptr);
}

TEST_F(ScrollBarTest, AttributesSwitchTheOrientation)
{
    IGUIScrollBar* v = F.Env->addScrollBar(false, R(0, 0, 10, 100));
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(nullptr), false);
    B->setPos(40);
    B->serializeAttributes(a.get(), nullptr);
    // The horizontal bar's attributes are read into a vertical one, so its buttons have to change
    // their sprites from up and down to left and right along with it.
    v->deserializeAttributes(a.get(), nullptr);
    EXPECT_EQ(40, v->getPos());
    EXPECT_EQ(s32(F.Env->getSkin()->getIcon(EGDI_CURSOR_LEFT)),
              static_cast<CGUIButton*>(static_cast<CGUIScrollBar*>(v)->getUpButton())
                  ->getSpriteIndex(EGBS_BUTTON_UP));
    intrusive_ptr<io::CAttributes> none(new io::CAttributes(nullptr), false);
    v->deserializeAttributes(none.get(), nullptr);
    // Missing values follow the setters' rules: a maximum of 0 is accepted, while a step of 0 is
    // ignored and leaves the 10.
    EXPECT_EQ(0, v->getMax());
    EXPECT_EQ(10, v->getSmallStep());
}

} // namespace

// The mesh viewer: its frame lines, the viewport it draws in and restores, the camera it draws
// the mesh under and the transforms it gives back, the frame of an animated mesh by engine
// time, references to mesh and material, and events passed on.
namespace {

TEST(MeshViewer, FrameViewportAndAnimationFrame)
{
    SGUIFixture f;
    CLoggingElement* parent = new CLoggingElement(f.Env, f.Env, "p", R(0, 0, 500, 500), nullptr);
    parent->drop();
    IGUIMeshViewer* v = f.Env->addMeshViewer(R(10, 10, 110, 60), parent, -1, L"hidden");
    // Ten frames, each a cube of its own.
    intrusive_ptr<scene::SAnimatedMesh> mesh = adopt(new scene::SAnimatedMesh());
    std::vector<const video::CVertexStreams*> streams;
    for (int i = 0; i < 10; ++i) {
        intrusive_ptr<scene::CMesh> cube = scene::createCubeMesh(0, f.Driver, 1.f + f32(i));
        // Every cube has vertex streams of its own, so the pointer seen in a draw tells which
        // frame was chosen. The raw pointers stay valid because the animated mesh keeps the cubes.
        streams.push_back(cube->getMeshBuffer(0)->getVertexStreams().get());
        mesh->addMesh(cube);
    }
    v->setMesh(mesh);
    const R before = f.Driver->getCurrentRenderTarget()->getViewport();

    struct Case
    {
        u32 time;
        std::size_t frame;
    } cases[] = {{1060, 3}, {200, 0}, {19, 0}, {20, 1}};
    // A frame lasts 20 ms and the ten frames repeat: 1060 / 20 = 53, which is frame 3; 200 / 20 =
    // 10 wraps to 0; 19 is still frame 0 and 20 the first moment of frame 1.
    for (const Case& c : cases) {
        os::Timer::setTime(c.time);
        f.Driver->Fills.clear();
        f.Driver->Draws.clear();
        f.Driver->Viewports.clear();
        v->draw();
        ASSERT_EQ(4u, f.Driver->Fills.size());
        EXPECT_EQ(R(10, 10, 110, 11), f.Driver->Fills[0].Dest);
        EXPECT_EQ(R(10, 10, 11, 60), f.Driver->Fills[1].Dest);
        EXPECT_EQ(R(109, 10, 110, 60), f.Driver->Fills[2].Dest);
        EXPECT_EQ(R(10, 59, 110, 60), f.Driver->Fills[3].Dest);
        EXPECT_EQ(f.Env->getSkin()->getColor(EGDC_3D_SHADOW), f.Driver->Fills[0].UL);
        EXPECT_EQ(f.Env->getSkin()->getColor(EGDC_3D_HIGH_LIGHT), f.Driver->Fills[3].UL);
        ASSERT_EQ(1u, f.Driver->Draws.size()) << c.time;
        EXPECT_EQ(streams[c.frame], f.Driver->Draws[0].Streams) << c.time;
        EXPECT_TRUE(f.Driver->Draws[0].WorldIdentity);
        ASSERT_FALSE(f.Driver->Viewports.empty());
        // The first viewport set is the element less its one-pixel frame on each side. The check
        // after it makes sure that the render target has its former viewport back.
        EXPECT_EQ(R(11, 11, 109, 59), f.Driver->Viewports.front());
        EXPECT_EQ(before, f.Driver->getCurrentRenderTarget()->getViewport());
    }
    // No mesh: only the frame. Invisible or without a skin: nothing.
    v->setMesh(nullptr);
    f.Driver->Draws.clear();
    f.Driver->Fills.clear();
    v->draw();
    EXPECT_EQ(4u, f.Driver->Fills.size());
    EXPECT_TRUE(f.Driver->Draws.empty());
    f.Env->setSkin(nullptr);
    f.Driver->Fills.clear();
    v->draw();
    EXPECT_TRUE(f.Driver->Fills.empty());
    // Events go to the parent; the viewer's answer is the parent's.
    parent->TakeInput = true;
    EXPECT_TRUE(v->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 20, 20)));
    EXPECT_EQ(1, parent->InputEvents);
    v->setEnabled(false);
    // A disabled viewer still passes the event to its parent and returns the parent's answer.
    EXPECT_TRUE(v->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 20, 20)));
}

// A point as a row vector (x, y, z, 1) through view then projection: clip coordinates.
void toClip(const core::vector3df& p, const core::CMatrix4<float>& view,
            const core::CMatrix4<float>& projection, float clip[4])
{
    // The matrices are indexed as M[4 * row + column]. The fourth component of 1 makes the
    // translation in elements 12 to 14 take part.
    const float in[4] = {p.X, p.Y, p.Z, 1.f};
    float eye[4];
    for (int c = 0; c < 4; ++c)
        eye[c] = in[0] * view.M[c] + in[1] * view.M[4 + c] + in[2] * view.M[8 + c] +
                 in[3] * view.M[12 + c];
    for (int c = 0; c < 4; ++c)
        clip[c] = eye[0] * projection.M[c] + eye[1] * projection.M[4 + c] +
                  eye[2] * projection.M[8 + c] + eye[3] * projection.M[12 + c];
}

core::CMatrix4<float> translation(float x, float y, float z)
{
    core::CMatrix4<float> m;
    m.setTranslation(core::vector3df(x, y, z));
    return m;
}

// The viewer draws under a camera of its own whatever the driver held (the 2D pass's pixel
// projection in the GUI), with world identity, and gives the driver's three transforms back.
// Every corner of the mesh's box lands inside the viewport and between the depth planes, in
// wide and tall viewers and for boxes away from the origin; an empty box is still framed.
TEST(MeshViewer, FramesTheMeshAndGivesTheTransformsBack)
{
    struct SCase
    {
        const char* what;
        R rect;
        core::aabbox3d<f32> box;
    } cases[] = {
        {"unit cube, wide viewer", R(10, 10, 110, 60),
         core::aabbox3d<f32>(-.5f, -.5f, -.5f, .5f, .5f, .5f)},
        {"unit cube, tall viewer", R(0, 0, 22, 102),
         core::aabbox3d<f32>(-.5f, -.5f, -.5f, .5f, .5f, .5f)},
        {"long box off the origin", R(100, 200, 300, 260),
         core::aabbox3d<f32>(8.f, -7.f, 1.f, 12.f, -3.f, 41.f)},
        {"empty box", R(0, 0, 50, 50), core::aabbox3d<f32>(2.f, 2.f, 2.f, 2.f, 2.f, 2.f)},
    };
    for (const SCase& c : cases) {
        SGUIFixture f;
        IGUIMeshViewer* v = f.Env->addMeshViewer(c.rect);
        intrusive_ptr<scene::SAnimatedMesh> mesh = adopt(new scene::SAnimatedMesh());
        mesh->addMesh(scene::createCubeMesh(0, f.Driver, 1.f));
        // The box is set independently of the cube's real size, because the viewer is expected to
        // frame the box the mesh reports.
        mesh->setBoundingBox(c.box);
        v->setMesh(mesh);
        // What the driver holds before: three distinct matrices, none of them the identity.
        const core::CMatrix4<float> view = translation(1, 2, 3);
        const core::CMatrix4<float> world = translation(4, 5, 6);
        const core::CMatrix4<float> projection = translation(7, 8, 9);
        f.Driver->setTransform(video::ETS_VIEW, view);
        f.Driver->setTransform(video::ETS_WORLD, world);
        f.Driver->setTransform(video::ETS_PROJECTION, projection);
        v->draw();

        ASSERT_EQ(1u, f.Driver->Draws.size()) << c.what;
        const CRecordingDriver::SDraw& d = f.Driver->Draws[0];
        EXPECT_TRUE(d.World.isIdentity()) << c.what;
        EXPECT_NE(view, d.View) << c.what;
        EXPECT_NE(projection, d.Projection) << c.what;
        // The bits of corner choose the edges: bit 0 for X, bit 1 for Y, bit 2 for Z. Corner 5,
        // for example, has the largest X, the smallest Y and the largest Z.
        for (int corner = 0; corner < 8; ++corner) {
            const core::vector3df p(corner & 1 ? c.box.MaxEdge.X : c.box.MinEdge.X,
                                    corner & 2 ? c.box.MaxEdge.Y : c.box.MinEdge.Y,
                                    corner & 4 ? c.box.MaxEdge.Z : c.box.MinEdge.Z);
            float clip[4];
            toClip(p, d.View, d.Projection, clip);
            // Checked first and fatally, since the following checks divide by this value and a
            // point behind the camera could otherwise appear to be inside.
            ASSERT_GT(clip[3], 0.f) << c.what << " corner " << corner;
            for (int axis = 0; axis < 2; ++axis)
                EXPECT_LE(std::fabs(clip[axis] / clip[3]), 1.f)
                    << c.what << " corner " << corner << " axis " << axis;
            EXPECT_GE(clip[2], 0.f) << c.what << " corner " << corner; // past the near plane
            EXPECT_LE(clip[2], clip[3]) << c.what << " corner " << corner; // before the far
        }
        // The box's centre is in the middle of the viewport.
        float centre[4];
        toClip(c.box.getCenter(), d.View, d.Projection, centre);
        EXPECT_NEAR(0.f, centre[0] / centre[3], 1e-4f) << c.what;
        EXPECT_NEAR(0.f, centre[1] / centre[3], 1e-4f) << c.what;

        // Exact comparison is right here: the matrices have to be stored and put back, not
        // computed again.
        EXPECT_EQ(view, f.Driver->getTransform(video::ETS_VIEW)) << c.what;
        EXPECT_EQ(world, f.Driver->getTransform(video::ETS_WORLD)) << c.what;
        EXPECT_EQ(projection, f.Driver->getTransform(video::ETS_PROJECTION)) << c.what;
    }
}

// Without a mesh nothing is drawn and the driver's transforms are left alone.
TEST(MeshViewer, WithoutAMeshLeavesTheTransforms)
{
    SGUIFixture f;
    IGUIMeshViewer* v = f.Env->addMeshViewer(R(0, 0, 40, 40));
    const core::CMatrix4<float> view = translation(1, 2, 3);
    f.Driver->setTransform(video::ETS_VIEW, view);
    v->draw();
    EXPECT_TRUE(f.Driver->Draws.empty());
    EXPECT_EQ(view, f.Driver->getTransform(video::ETS_VIEW));
}

TEST(MeshViewer, HoldsMeshAndMaterial)
{
    SGUIFixture f;
    IGUIMeshViewer* v = f.Env->addMeshViewer(R(0, 0, 10, 10));
    intrusive_ptr<scene::SAnimatedMesh> mesh = adopt(new scene::SAnimatedMesh());
    const int count = mesh->getReferenceCount();
    v->setMesh(mesh);
    EXPECT_EQ(count + 1, mesh->getReferenceCount());
    // Setting the mesh already held must leave the count as it was. A setter that releases the old
    // reference before taking the new one could destroy a mesh that nobody else holds.
    v->setMesh(v->getMesh()); // the same mesh stays alive
    EXPECT_EQ(count + 1, mesh->getReferenceCount());
    v->setMesh(nullptr);
    EXPECT_EQ(count, mesh->getReferenceCount());
    EXPECT_EQ(nullptr, v->getMaterial());
}

} // namespace

// The static text: line breaking, measures, drawing positions and attributes.
namespace {

TEST(StaticText, LineBreakingTable)
{
    // The fixed font: 6 pixels a character, 2 a space. The available width is the element's
    // width minus 6.
    struct Case
    {
        const wchar_t* text;
        // The text has to be strictly narrower than this minus 6. "one two" measures 6 x 6 + 2 =
        // 38 and fits into 39, while "abcd" with 24 does not fit into 24 and is moved behind an
        // empty line. "well-known" may break after its hyphen, as "well-" takes 30 of 40.
        int width;
        std::vector<std::wstring> lines;
    } cases[] = {
        {L"one two", 6 + 6 * 6 + 2 + 1, {L"one two"}},
        {L"one two", 6 + 30, {L"one", L"two"}},
        {L"well-known", 6 + 40, {L"well-", L"known"}},
        {L"abcd", 6 + 24, {L"", L"abcd"}},          // exactly as wide: broken
        {L"wide", 6 + 10, {L"", L"wide"}},          // first word too wide: empty line first
        {L"a\r\nb", 200, {L"a ", L"b"}},
        {L"a\n", 200, {L"a ", L""}},
        {L"", 200, {L""}},
    };
    for (const Case& c : cases) {
        SGUIFixture f;
        f.useFixedFont();
        IGUIStaticText* t = f.Env->addStaticText(c.text, R(0, 0, c.width, 50), false, true);
        EXPECT_EQ(c.lines, std::vector<std::wstring>(
                               static_cast<CGUIStaticText*>(t)->getBrokenText().begin(),
                               static_cast<CGUIStaticText*>(t)->getBrokenText().end()))
            << std::wstring(c.text).size() << " " << c.width;
    }
    SGUIFixture f;
    f.useFixedFont();
    IGUIStaticText* t = f.Env->addStaticText(L"a\r\nb", R(0, 0, 200, 50), false, true);
    EXPECT_STREQ(L"a\rb", t->getText()); // the LF of a CR LF pair leaves the text
}

TEST(StaticText, MeasuresAndDrawing)
{
    SGUIFixture f;
    CFixedFont* font = f.useFixedFont();
    font->Tracking = 3;
    IGUIStaticText* t = f.Env->addStaticText(L"aa bb cc", R(10, 10, 6 + 10 + 18, 200), false, true);
    // The element is 24 wide, which leaves 18 for text; "aa" takes 12 and "aa bb" 26, so there are
    // three lines. The height is 3 x 10 and does not include the tracking, which does move the
    // lines apart when they are drawn.
    EXPECT_EQ(30, t->getTextHeight());
    EXPECT_EQ(12, t->getTextWidth());
    t->setTextAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT);
    font->Draws.clear();
    f.Env->drawAll();
    ASSERT_EQ(3u, font->Draws.size());
    // Three lines of 10 plus two trackings end at the bottom, each line against the right.
    EXPECT_EQ(200 - 36, font->Draws[0].Position.UpperLeftCorner.Y);
    // Right alignment starts a 12-pixel line at 34 - 12. The second line lies 10 + 3 pixels below
    // the first.
    EXPECT_EQ(34 - 12, font->Draws[0].Position.UpperLeftCorner.X);
    EXPECT_EQ(200 - 36 + 13, font->Draws[1].Position.UpperLeftCorner.Y);

    // Disabled text in GrayText; the override colour wins.
    t->setEnabled(false);
    font->Draws.clear();
    f.Env->drawAll();
    EXPECT_EQ(f.Env->getSkin()->getColor(EGDC_GRAY_TEXT), font->Draws[0].Color);
    EXPECT_FALSE(t->isOverrideColorEnabled());
    t->setOverrideColor(video::SColor(1, 2, 3, 4));
    EXPECT_TRUE(t->isOverrideColorEnabled());
    EXPECT_EQ(video::SColor(1, 2, 3, 4), t->getOverrideColor());
    font->Draws.clear();
    f.Env->drawAll();
    EXPECT_EQ(video::SColor(1, 2, 3, 4), font->Draws[0].Color);
    // An override font draws instead of the skin's.
    EXPECT_EQ(nullptr, t->getOverrideFont());
    CFixedFont* other = new CFixedFont();
    // The test keeps its creating reference until after the override is taken back, so the font's
    // recorded draws can be read in between.
    t->setOverrideFont(other);
    EXPECT_EQ(other, t->getOverrideFont());
    f.Env->drawAll();
    EXPECT_FALSE(other->Draws.empty());
    t->setOverrideFont(nullptr);
    other->drop();

    // Without a skin nothing is drawn and both measures are 0; the background keeps its default.
    font->grab();
    // The skin goes away here and its reference to the font with it. The reference taken just
    // before keeps the font's record readable until the drop at the end.
    f.Env->setSkin(nullptr);
    EXPECT_EQ(0, t->getTextHeight());
    font->Draws.clear();
    f.Env->drawAll();
    EXPECT_TRUE(font->Draws.empty());
    // This element lives on the stack, so its reference count must not reach zero through a drop.
    // It has no parent that would take and release references.
    CGUIStaticText bare(L"x", false, f.Env, nullptr, -1, R(0, 0, 5, 5));
    EXPECT_EQ(video::SColor(210, 210, 210, 101), bare.getBackgroundColor());
    font->drop();
}

TEST(StaticText, AttributesRoundTrip)
{
    SGUIFixture f;
    IGUIStaticText* t = f.Env->addStaticText(L"x", R(0, 0, 50, 50), true, true, nullptr, 1, true);
    t->setTextAlignment(EGUIA_CENTER, EGUIA_LOWERRIGHT);
    t->setOverrideColor(video::SColor(9, 8, 7, 6));
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(nullptr), false);
    t->serializeAttributes(a.get(), nullptr);
    // The exact number is part of the test: adding an attribute to this element or to its base
    // means changing it here.
    EXPECT_EQ(24u, a->getAttributeCount());
    // Text, size, border and wrapping differ from the source element, so equal output below can
    // only come from values that were read.
    IGUIStaticText* u = f.Env->addStaticText(L"", R(0, 0, 1, 1), false, false);
    u->deserializeAttributes(a.get(), nullptr);
    intrusive_ptr<io::CAttributes> b(new io::CAttributes(nullptr), false);
    u->serializeAttributes(b.get(), nullptr);
    // Compares by index, so both elements have to write their attributes in the same order as well
    // as with the same values.
    for (u32 i = 0; i < a->getAttributeCount(); ++i)
        EXPECT_EQ(a->getString(s32(i)), b->getString(s32(i))) << a->getAttributeName(s32(i));
}

} // namespace
