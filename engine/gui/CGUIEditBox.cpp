/*
 * Holds the text of an edit box, changes it from keyboard, mouse and clipboard input, and draws it
 * with its mark and blinking cursor. onEvent hands input to processKey and processMouse, which
 * change Text, CursorPos and the mark. breakText then rebuilds the broken lines and their start
 * positions, and calculateScrollPos moves the scroll offsets until the cursor shows, so the lines
 * must be current before it runs. setTextRect turns a line number into CurrentTextRect, a shared
 * scratch rectangle that hit testing, scrolling and drawing read right after the call.
 */
#include "engine/gui/CGUIEditBox.h"

#include "engine/core/IOSOperator.h"
#include "engine/core/SEvent.h"
#include "engine/core/os.h"
#include "engine/core/stringConversion.h"
#include "engine/gui/GUIText.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/gui/IGUIFont.h"
#include "engine/gui/IGUISkin.h"
#include "engine/io/IAttributes.h"

#include <algorithm>

namespace vantry {
namespace gui {

// A null text becomes an empty one. FrameRect starts from the rectangle passed in, shrunk by the
// border when there is a skin, and draw() later replaces it with one taken from AbsoluteRect. The
// lines are broken before the scroll offsets are worked out, because the latter looks up the
// cursor's line.
CGUIEditBox::CGUIEditBox(const wchar_t* text, bool border, IGUIEnvironment* environment,
                         IGUIElement* parent, s32 id, const core::rect<int>& rectangle)
    : IGUIEditBox(environment, parent, id, rectangle), Border(border), FrameRect(rectangle)
{
    Text = text ? text : L"";
    Operator = Environment ? Environment->getOSOperator() : nullptr;
    // The box holds its own reference on the operator for its whole life; the destructor gives it
    // back.
    if (Operator)
        Operator->grab();
    setTabStop(true);
    setTabOrder(-1);
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    if (Border && skin) {
        const s32 dx = skin->getSize(EGDS_TEXT_DISTANCE_X) + 1;
        const s32 dy = skin->getSize(EGDS_TEXT_DISTANCE_Y) + 1;
        FrameRect.UpperLeftCorner.X += dx;
        FrameRect.LowerRightCorner.X -= dx;
        FrameRect.UpperLeftCorner.Y += dy;
        FrameRect.LowerRightCorner.Y -= dy;
    }
    breakText();
    calculateScrollPos();
}

CGUIEditBox::~CGUIEditBox()
{
    if (OverrideFont)
        OverrideFont->drop();
    if (Operator)
        Operator->drop();
}

// The override font wins over the skin's font. The result is null when there is neither, so
// callers have to test it.
IGUIFont* CGUIEditBox::font() const
{
    if (OverrideFont)
        return OverrideFont;
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    return skin ? skin->getFont() : nullptr;
}

// Valid positions run from 0 to the text length inclusive, the last one being the place behind the
// final character. For "abc", -2 gives 0 and 9 gives 3.
s32 CGUIEditBox::clampPos(s32 pos) const
{
    return pos < 0 ? 0 : (pos > textLength() ? textLength() : pos);
}

// MarkBegin is where marking started and MarkEnd is the moving end, so MarkEnd may be the smaller
// one. Marking leftwards from 5 to 3 gives a low of 3 and a high of 5. Both ends are clamped
// because the text may have become shorter since they were set.
s32 CGUIEditBox::markLow() const
{
    return clampPos(std::min(MarkBegin, MarkEnd));
}

s32 CGUIEditBox::markHigh() const
{
    return clampPos(std::max(MarkBegin, MarkEnd));
}

// The width of the first count characters of text; 0 without a font (a box without one
// measures every text as empty, so the cursor stays at the start).
s32 CGUIEditBox::widthOf(const core::stringw& text, s32 count) const
{
    IGUIFont* f = font();
    if (!f || count <= 0)
        return 0;
    const std::size_t n = std::min(std::size_t(count), text.size());
    return f->getDimension(text.substr(0, n).c_str()).Width;
}

// The result is at least 1, also for a text without broken lines, so loops over the lines run once
// and set CurrentTextRect.
s32 CGUIEditBox::lineCount() const
{
    if (!multi())
        return 1;
    return BrokenText.empty() ? 1 : s32(BrokenText.size());
}

// Line i of the broken text; the whole text when no lines were broken yet (a box that
// was just switched to multi-line mode, or that has no skin).
core::stringw CGUIEditBox::lineText(s32 line) const
{
    if (!multi() || BrokenText.empty())
        return Text;
    return BrokenText[std::size_t(std::clamp(line, 0, s32(BrokenText.size()) - 1))];
}

// The position in Text of the line's first character. It is added to a column to get a text
// position, and subtracted from a position to get a column. A line number out of range is clamped
// to the first or last line.
s32 CGUIEditBox::lineStart(s32 line) const
{
    if (!multi() || BrokenTextPositions.empty())
        return 0;
    return BrokenTextPositions[std::size_t(
        std::clamp(line, 0, s32(BrokenTextPositions.size()) - 1))];
}

void CGUIEditBox::setOverrideFont(IGUIFont* font)
{
    // The new font is grabbed before the old one is dropped, so that setting the font already in
    // use cannot release its last reference in between. Null returns the box to the skin's font.
    if (font)
        font->grab();
    if (OverrideFont)
        OverrideFont->drop();
    OverrideFont = font;
    breakText();
}

void CGUIEditBox::setOverrideColor(video::SColor color)
{
    OverrideColor = color;
    OverrideColorEnabled = true;
}

void CGUIEditBox::setTextAlignment(EGUI_ALIGNMENT horizontal, EGUI_ALIGNMENT vertical)
{
    HAlign = horizontal;
    VAlign = vertical;
}

void CGUIEditBox::setWordWrap(bool enable)
{
    WordWrap = enable;
    breakText();
}

// The lines are rebuilt here too, so that no lookup sees lines of another mode.
void CGUIEditBox::setMultiLine(bool enable)
{
    MultiLine = enable;
    breakText();
}

// A password box is a single line, so both multi-line mode and word wrap are switched off; leaving
// password mode does not switch them back on. draw() keeps the masked text in BrokenText and
// rebuilds it when its length differs from the text's, so the lines are cleared here to make a
// changed passwordChar show for a text of the same length.
void CGUIEditBox::setPasswordBox(bool passwordBox, wchar_t passwordChar)
{
    PasswordBox = passwordBox;
    if (PasswordBox) {
        PasswordChar = passwordChar;
        setMultiLine(false);
        setWordWrap(false);
        BrokenText.clear();
        BrokenTextPositions.clear();
    }
}

// A max of 0 means no limit. A text that is already longer is cut, while CursorPos and the mark
// stay as they were; code that uses them as an index passes them through clampPos first.
void CGUIEditBox::setMax(u32 max)
{
    Max = max;
    if (Max != 0 && Text.size() > Max)
        Text.resize(Max);
}

void CGUIEditBox::setText(const wchar_t* text)
{
    Text = text ? text : L"";
    CursorPos = 0;
    MarkBegin = 0;
    MarkEnd = 0;
    HScrollPos = 0;
    breakText();
}

void CGUIEditBox::updateAbsolutePosition()
{
    IGUIElement::updateAbsolutePosition();
    // The wrap limit comes from the element's width, which may have just changed.
    breakText();
}

// The size of the smallest rectangle around the lines' rectangles. As a side effect
// CurrentTextRect is left at the last line measured, so a caller that needs another line must call
// setTextRect again.
core::dimension2d<int> CGUIEditBox::getTextDimension()
{
    setTextRect(0);
    core::rect<int> box = CurrentTextRect;
    for (s32 i = 1; i < s32(BrokenText.size()); ++i) {
        setTextRect(i);
        box.addInternalPoint(CurrentTextRect.UpperLeftCorner);
        box.addInternalPoint(CurrentTextRect.LowerRightCorner);
    }
    return core::dimension2d<int>(box.getWidth(), box.getHeight());
}

// Splits Text into BrokenText and records in BrokenTextPositions where each line starts. Words and
// the blanks before them are collected separately, so that a word can move to the next line
// without those blanks. "ab\ncd" in multi-line mode gives "ab " at 0 and "cd" at 3: the break is
// kept as a blank, so line lengths still count it. Without a skin, or in a single-line box, the
// old lines stay untouched; without a font they are cleared and lineText falls back to the whole
// text.
void CGUIEditBox::breakText()
{
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    if (!multi() || !skin)
        return;
    BrokenText.clear();
    BrokenTextPositions.clear();
    IGUIFont* f = font();
    if (!f)
        return;
    // Remembered so that draw() can tell when the font has changed and the lines must be measured
    // again.
    LastBreakFont = f;

    core::stringw line, word, whitespace;
    s32 length = 0;
    s32 lastLineStart = 0;
    s32 size = textLength();
    const s32 limit = RelativeRect.getWidth() - 6;
    for (s32 i = 0; i < size; ++i) {
        wchar_t c = Text[std::size_t(i)];
        bool lineBreak = false;
        if (c == L'\r') {
            lineBreak = true;
            c = L' ';
            // A "\r\n" pair is reduced to "\r" in Text itself, so that one break takes up one
            // position for the cursor. size has to shrink along with it, or the loop would read
            // past the end.
            if (i + 1 < size && Text[std::size_t(i + 1)] == L'\n') {
                Text.erase(std::size_t(i + 1), 1);
                --size;
            }
        } else if (c == L'\n') {
            lineBreak = true;
            c = L' ';
        }
        // With word wrap alone, a break character does not end the line; it counts as an ordinary
        // blank at which the line may wrap.
        if (!MultiLine)
            lineBreak = false;
        // The last character takes this path even when it is a letter. For "ab", the word "a" is
        // moved into the line, "b" is put into whitespace, and the joining after the loop gives
        // "ab".
        if (c == L' ' || c == 0 || i == size - 1) {
            if (!word.empty()) {
                const s32 whitespaceWidth = f->getDimension(whitespace.c_str()).Width;
                const s32 wordWidth = f->getDimension(word.c_str()).Width;
                // With a width of 100 the limit is 94: a line of 60, a blank of 5 and a word of 30
                // make 95, so the word starts a new line. The blanks in between go into neither
                // line's text, but still count as positions. If "ab cd ef" wraps before "cd", i is
                // 5 at that moment and the new line starts at 5 - 2 = 3, while position 2, the
                // blank, still belongs to the first line. Words are not split.
                if (WordWrap && length + wordWidth + whitespaceWidth > limit) {
                    BrokenText.push_back(line);
                    BrokenTextPositions.push_back(lastLineStart);
                    lastLineStart = i - s32(word.size());
                    line = word;
                    length = wordWidth;
                } else {
                    line += whitespace;
                    line += word;
                    length += whitespaceWidth + wordWidth;
                }
                word.clear();
                whitespace.clear();
            }
            whitespace += c;
            if (lineBreak) {
                line += whitespace;
                line += word;
                BrokenText.push_back(line);
                BrokenTextPositions.push_back(lastLineStart);
                lastLineStart = i + 1;
                line.clear();
                word.clear();
                whitespace.clear();
                length = 0;
            }
        } else {
            word += c;
        }
    }
    line += whitespace;
    line += word;
    BrokenText.push_back(line);
    BrokenTextPositions.push_back(lastLineStart);
    // Reducing "\r\n" pairs may have made the text shorter than the cursor position.
    if (CursorPos > textLength())
        CursorPos = textLength();
}

// Computes CurrentTextRect for one line: first relative to the frame by alignment, then moved by
// the scroll offsets, then by the frame's corner. A positive scroll offset therefore moves the
// text left or up. A single-line box uses the element's full height as its line height, a
// multi-line one the height of the measured line.
void CGUIEditBox::setTextRect(s32 line)
{
    IGUIFont* f = font();
    core::dimension2d<int> d(0, 0);
    s32 count = 1;
    s32 lineHeight = 0;
    const s32 kerning = f ? f->getKerningHeight() : 0;
    if (!multi()) {
        if (f)
            d = f->getDimension(Text.c_str());
        lineHeight = AbsoluteRect.getHeight() + kerning;
    } else {
        count = lineCount();
        if (f)
            d = f->getDimension(lineText(line).c_str());
        lineHeight = d.Height + kerning;
    }
    const s32 W = FrameRect.getWidth();
    const s32 H = FrameRect.getHeight();
    core::rect<int>& r = CurrentTextRect;
    switch (HAlign) {
    case EGUIA_LOWERRIGHT:
        r.UpperLeftCorner.X = W - d.Width;
        r.LowerRightCorner.X = W;
        break;
    case EGUIA_CENTER:
        r.UpperLeftCorner.X = W / 2 - d.Width / 2;
        r.LowerRightCorner.X = W / 2 + d.Width / 2;
        break;
    default:
        r.UpperLeftCorner.X = 0;
        r.LowerRightCorner.X = d.Width;
        break;
    }
    switch (VAlign) {
    case EGUIA_LOWERRIGHT:
        r.UpperLeftCorner.Y = H + lineHeight * (line - count);
        break;
    case EGUIA_CENTER:
        r.UpperLeftCorner.Y = line * lineHeight + H / 2 - (count * lineHeight) / 2;
        break;
    default:
        r.UpperLeftCorner.Y = line * lineHeight;
        break;
    }
    r.UpperLeftCorner.X -= HScrollPos;
    r.LowerRightCorner.X -= HScrollPos;
    r.UpperLeftCorner.Y -= VScrollPos;
    r.LowerRightCorner.Y = r.UpperLeftCorner.Y + lineHeight;
    r += FrameRect.UpperLeftCorner;
}

s32 CGUIEditBox::getLineFromPos(s32 pos) const
{
    if (!multi() || BrokenTextPositions.empty())
        return 0;
    s32 i = 0;
    while (i + 1 < s32(BrokenTextPositions.size()) && BrokenTextPositions[std::size_t(i + 1)] <= pos)
        ++i;
    return i;
}

// Maps a mouse point to a text position. The line is found first by y, and the loop stops with
// CurrentTextRect set to that line, which the x offset below relies on. On an edge shared by two
// lines the upper one wins.
s32 CGUIEditBox::getCursorPos(s32 x, s32 y)
{
    const s32 count = lineCount();
    x += 3;
    core::stringw text = Text;
    s32 start = 0;
    for (s32 i = 0; i < count; ++i) {
        setTextRect(i);
        // A point above the first line is treated as being on that line, and one below the last
        // line as being on the last, so a drag that leaves the box vertically still finds a
        // position.
        if (i == 0 && y < CurrentTextRect.UpperLeftCorner.Y)
            y = CurrentTextRect.UpperLeftCorner.Y;
        if (i == count - 1 && y > CurrentTextRect.LowerRightCorner.Y)
            y = CurrentTextRect.LowerRightCorner.Y;
        if (CurrentTextRect.UpperLeftCorner.Y <= y && y <= CurrentTextRect.LowerRightCorner.Y) {
            text = lineText(i);
            start = lineStart(i);
            break;
        }
    }
    IGUIFont* f = font();
    if (!f)
        return clampPos(start);
    const s32 offset = std::max(0, x - CurrentTextRect.UpperLeftCorner.X);
    const s32 idx = f->getCharacterFromPos(text.c_str(), offset);
    return clampPos(idx != -1 ? idx + start : start + s32(text.size()));
}

// Scrolls just far enough to show the cursor, and goes back to 0 when it would show without
// scrolling. Lines must have been broken for the current text beforehand. With AutoScroll off the
// offsets stay as they are.
void CGUIEditBox::calculateScrollPos()
{
    if (!AutoScroll)
        return;
    const s32 cursorLine = getLineFromPos(CursorPos);
    setTextRect(cursorLine);
    if (!WordWrap) {
        const core::stringw line = MultiLine ? lineText(cursorLine) : Text;
        const s32 relative = clampPos(CursorPos) - (MultiLine ? lineStart(cursorLine) : 0);
        IGUIFont* f = font();
        // setTextRect has already subtracted HScrollPos, so it is added back to get the cursor's
        // place in unscrolled text. With a frame from 10 to 110, a cursor at 150 and 12 for "_ ",
        // cursorEnd is 162 and HScrollPos becomes 52. The left-hand case gives a negative offset,
        // which can arise when centred or right-aligned text is wider than the frame.
        const s32 cursorStart = CurrentTextRect.UpperLeftCorner.X + HScrollPos +
                                widthOf(line, relative);
        const s32 cursorEnd = cursorStart + (f ? f->getDimension(L"_ ").Width : 0);
        if (FrameRect.LowerRightCorner.X < cursorEnd)
            HScrollPos = cursorEnd - FrameRect.LowerRightCorner.X;
        else if (cursorStart < FrameRect.UpperLeftCorner.X)
            HScrollPos = cursorStart - FrameRect.UpperLeftCorner.X;
        else
            HScrollPos = 0;
    }
    // The same approach vertically: the line's unscrolled bottom is tested first, then its top. A
    // bottom at 130 in a frame that ends at 100 gives an offset of 30.
    s32 t = VScrollPos + CurrentTextRect.LowerRightCorner.Y;
    if (FrameRect.LowerRightCorner.Y < t) {
        VScrollPos = t - FrameRect.LowerRightCorner.Y;
    } else {
        t = VScrollPos + CurrentTextRect.UpperLeftCorner.Y;
        VScrollPos = t < FrameRect.UpperLeftCorner.Y ? t - FrameRect.UpperLeftCorner.Y : 0;
    }
}

// Removes the marked characters and puts the cursor where they began. The mark itself keeps its
// old values, so callers clear it afterwards, and they also have to break the lines again.
void CGUIEditBox::removeMarked()
{
    const s32 low = markLow();
    Text.erase(std::size_t(low), std::size_t(markHigh() - low));
    CursorPos = low;
}

void CGUIEditBox::inputChar(wchar_t c)
{
    if (!IsEnabled)
        return;
    // A character of 0 comes from keys that produce no text and is not inserted; neither is
    // anything once the text has reached a non-zero Max.
    if (c != 0 && (Max == 0 || Text.size() < Max)) {
        if (marked()) {
            removeMarked();
            Text.insert(std::size_t(CursorPos), 1, c);
            CursorPos = CursorPos + 1;
        } else {
            CursorPos = clampPos(CursorPos);
            Text.insert(std::size_t(CursorPos), 1, c);
            ++CursorPos;
        }
        BlinkStartTime = os::Timer::getTime();
        clearMark();
    }
    breakText();
}

// Handles keys pressed together with Control. An unknown combination returns false without
// inserting its character, because processKey returns this result directly and does not reach
// inputChar.
bool CGUIEditBox::processControlKey(const SEvent& event)
{
    const SEvent::SKeyInput& k = event.KeyInput;
    bool changed = false;
    switch (k.Key) {
    case GUIKEY_KEY_A:
        MarkBegin = 0;
        MarkEnd = textLength();
        break;
    case GUIKEY_KEY_C:
    case GUIKEY_KEY_X:
        // A password box copies nothing, so its text does not reach the clipboard this way.
        // Cutting removes the text after it has been copied.
        if (!PasswordBox && Operator && marked()) {
            const s32 low = markLow();
            const core::stringw part = Text.substr(std::size_t(low), std::size_t(markHigh() - low));
            Operator->copyToClipboard(core::stringw2stringc(part).c_str());
            if (k.Key == GUIKEY_KEY_X && IsEnabled) {
                removeMarked();
                clearMark();
                changed = true;
            }
        }
        break;
    case GUIKEY_KEY_V:
        if (IsEnabled && Operator) {
            if (const char* p = Operator->getTextFromClipboard()) {
                const core::stringw wide = latin1ToWide(p);
                const s32 from = marked() ? markLow() : clampPos(CursorPos);
                const s32 to = marked() ? markHigh() : from;
                // The new text is built in full before its length is tested, so a paste that would
                // exceed Max is dropped as a whole and not shortened. With "abcdef", a mark from 2
                // to 4 and "XYZ" on the clipboard, the result is "abXYZef" with the cursor at 5;
                // with a Max of 6 the text stays "abcdef". The mark is cleared in both cases.
                const core::stringw candidate =
                    Text.substr(0, std::size_t(from)) + wide + Text.substr(std::size_t(to));
                if (Max == 0 || candidate.size() <= Max) {
                    Text = candidate;
                    CursorPos = from + s32(wide.size());
                }
            }
            clearMark();
            changed = true;
        }
        break;
    case GUIKEY_HOME:
        if (k.Shift) {
            MarkEnd = CursorPos;
            MarkBegin = 0;
        } else {
            clearMark();
        }
        CursorPos = 0;
        break;
    case GUIKEY_END:
        if (k.Shift) {
            MarkBegin = CursorPos;
            MarkEnd = textLength();
        } else {
            clearMark();
        }
        CursorPos = textLength();
        break;
    default:
        return false;
    }
    // The lines come first, since the scroll offsets are worked out from them.
    if (changed)
        breakText();
    calculateScrollPos();
    return true;
}

// Up and down: the same column in the line above or below, or that line's last character
// when it is shorter (never before the line's start, also for an empty line).
bool CGUIEditBox::processLineKey(const SEvent& event, bool up)
{
    if (!(MultiLine || (WordWrap && BrokenText.size() > 1)))
        return false;
    const s32 l = getLineFromPos(CursorPos);
    // The end of the mark that stays put. With Shift and Up from position 10, the first press
    // marks from 10 up to the new cursor; at the next press the larger end is still 10, so the
    // mark grows upwards from there.
    const s32 mb = !marked() ? CursorPos : (up ? std::max(MarkBegin, MarkEnd)
                                              : std::min(MarkBegin, MarkEnd));
    const s32 target = up ? l - 1 : l + 1;
    if (target >= 0 && target < lineCount()) {
        const s32 cp = CursorPos - lineStart(l);
        const s32 len = s32(lineText(target).size());
        if (cp > len)
            CursorPos = lineStart(target) + std::max(len - 1, 0);
        else
            CursorPos = lineStart(target) + cp;
        CursorPos = clampPos(CursorPos);
        if (event.KeyInput.Shift) {
            MarkBegin = mb;
            MarkEnd = CursorPos;
        } else {
            clearMark();
        }
    }
    // On the first or last line nothing moves, yet the key counts as handled. It is passed on just
    // when the box has a single line to move in.
    return true;
}

// Returns true when the key was used; otherwise onEvent passes the event to the base class. Key
// releases are not used.
bool CGUIEditBox::processKey(const SEvent& event)
{
    const SEvent::SKeyInput& k = event.KeyInput;
    if (!k.PressedDown)
        return false;
    if (k.Control)
        return processControlKey(event);

    // Must come before the cases below, which use CursorPos as an index into Text; setMax can
    // leave it behind the end of a shortened text.
    CursorPos = clampPos(CursorPos);
    const u32 key = k.Key;
    switch (key) {
    case GUIKEY_BACK:
    case GUIKEY_DELETE:
        if (IsEnabled && !Text.empty()) {
            if (marked()) {
                removeMarked();
            } else if (key == GUIKEY_BACK) {
                if (CursorPos > 0) {
                    Text.erase(std::size_t(CursorPos - 1), 1);
                    --CursorPos;
                }
            } else if (CursorPos < textLength()) {
                Text.erase(std::size_t(CursorPos), 1);
            }
            CursorPos = clampPos(CursorPos);
            BlinkStartTime = os::Timer::getTime();
            clearMark();
            breakText();
        }
        break;
    case GUIKEY_RETURN:
        if (MultiLine) {
            inputChar(L'\n');
        } else {
            sendGUIEvent(EGUI_EVENT_EDITBOX_ENTER);
        }
        break;
    case GUIKEY_LEFT:
    case GUIKEY_RIGHT: {
        // The mark is worked out before the cursor moves, since both of its ends derive from the
        // old position. Shift and Left twice from 5 gives MarkBegin 5 and MarkEnd 4, then MarkEnd
        // 3 with MarkBegin unchanged. Without Shift the mark is dropped, even if the cursor cannot
        // move.
        const bool left = key == GUIKEY_LEFT;
        const bool canMove = left ? CursorPos > 0 : CursorPos < textLength();
        if (k.Shift) {
            if (canMove) {
                if (!marked())
                    MarkBegin = CursorPos;
                MarkEnd = CursorPos + (left ? -1 : 1);
            }
        } else {
            clearMark();
        }
        if (canMove)
            CursorPos += left ? -1 : 1;
        BlinkStartTime = os::Timer::getTime();
        break;
    }
    case GUIKEY_HOME:
    case GUIKEY_END: {
        s32 p = 0;
        if (key == GUIKEY_HOME) {
            p = multi() ? lineStart(getLineFromPos(CursorPos)) : 0;
        } else if (multi()) {
            const s32 l = getLineFromPos(CursorPos);
            p = clampPos(lineStart(l) + s32(lineText(l).size()));
            // A line that ends in a break counts the break in its length, so the cursor steps back
            // in front of it. On the first line of "ab\ncd", p is 0 + 3 = 3, Text[2] is the break,
            // and p becomes 2.
            if (p > 0 && (Text[std::size_t(p - 1)] == L'\r' || Text[std::size_t(p - 1)] == L'\n'))
                --p;
        } else {
            p = textLength();
        }
        if (k.Shift) {
            if (!marked())
                MarkBegin = CursorPos;
            MarkEnd = p;
        } else {
            clearMark();
        }
        CursorPos = p;
        BlinkStartTime = os::Timer::getTime();
        break;
    }
    case GUIKEY_UP:
    case GUIKEY_DOWN:
        if (!processLineKey(event, key == GUIKEY_UP))
            return false;
        break;
    case GUIKEY_TAB:
    case GUIKEY_SHIFT:
    case GUIKEY_ESCAPE:
        return false;
    default:
        if (key >= GUIKEY_F1 && key <= GUIKEY_F24)
            return false;
        // Remaining keys count as handled even when they carry no character, which inputChar then
        // ignores.
        inputChar(k.Char);
        break;
    }
    calculateScrollPos();
    return true;
}

// A left press sets the fixed end of the mark, moves drag the other end along with the cursor, and
// the release ends the drag. MouseMarking is true between press and release. False sends the event
// on to the base class.
bool CGUIEditBox::processMouse(const SEvent& event)
{
    const s32 x = event.MouseInput.X;
    const s32 y = event.MouseInput.Y;
    const bool focused = Environment && Environment->hasFocus(this);
    switch (event.MouseInput.Event) {
    case EMIE_LMOUSE_PRESSED_DOWN:
        if (!focused) {
            BlinkStartTime = os::Timer::getTime();
            MouseMarking = true;
            CursorPos = getCursorPos(x, y);
            MarkBegin = MarkEnd = CursorPos;
        } else {
            // A focused box can receive presses that lie outside its visible area; those are not
            // used here and leave the cursor and mark alone.
            const core::rect<int>& c = AbsoluteClippingRect;
            if (x < c.UpperLeftCorner.X || x > c.LowerRightCorner.X ||
                y < c.UpperLeftCorner.Y || y > c.LowerRightCorner.Y)
                return false;
            CursorPos = getCursorPos(x, y);
            if (!MouseMarking)
                MarkBegin = CursorPos;
            MouseMarking = true;
            MarkEnd = CursorPos;
        }
        break;
    case EMIE_LMOUSE_LEFT_UP:
        if (!focused)
            return false;
        CursorPos = getCursorPos(x, y);
        if (MouseMarking)
            MarkEnd = CursorPos;
        MouseMarking = false;
        break;
    case EMIE_MOUSE_MOVED:
        if (!MouseMarking)
            return false;
        CursorPos = MarkEnd = getCursorPos(x, y);
        break;
    default:
        return false;
    }
    calculateScrollPos();
    return true;
}

// A disabled box handles nothing itself and leaves the event to the base class.
bool CGUIEditBox::onEvent(const SEvent& event)
{
    if (IsEnabled) {
        switch (event.EventType) {
        case EET_GUI_EVENT:
            if (event.GUIEvent.EventType == EGUI_EVENT_FOCUS_LOST &&
                event.GUIEvent.Caller == this) {
                // Ends a drag still in progress, so that later mouse moves do not go on marking
                // text in a box without focus.
                MouseMarking = false;
                clearMark();
            }
            break;
        case EET_MOUSE_INPUT_EVENT:
            if (processMouse(event))
                return true;
            break;
        case EET_KEY_INPUT_EVENT:
            if (processKey(event))
                return true;
            break;
        default:
            break;
        }
    }
    return IGUIElement::onEvent(event);
}

// Draws at CurrentTextRect, so setTextRect must have run for the line first. The font must not be
// null.
void CGUIEditBox::drawText(IGUIFont* f, const wchar_t* text, video::SColor colour,
                           const core::rect<int>& clip)
{
    f->draw(text, CurrentTextRect, colour, false, true, &clip);
}

void CGUIEditBox::draw()
{
    if (!IsVisible)
        return;
    const bool focus = Environment && Environment->hasFocus(this);
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    if (!skin)
        return;

    // The frame is rebuilt on each draw from the absolute rectangle, so it follows a moved or
    // resized element. It has to be set before setTextRect is called below.
    FrameRect = AbsoluteRect;
    if (Border) {
        skin->draw3DSunkenPane(this, skin->getColor(EGDC_WINDOW), false, true, FrameRect,
                               &AbsoluteClippingRect);
        const s32 dx = skin->getSize(EGDS_TEXT_DISTANCE_X) + 1;
        const s32 dy = skin->getSize(EGDS_TEXT_DISTANCE_Y) + 1;
        FrameRect.UpperLeftCorner.X += dx;
        FrameRect.LowerRightCorner.X -= dx;
        FrameRect.UpperLeftCorner.Y += dy;
        FrameRect.LowerRightCorner.Y -= dy;
    }
    core::rect<int> localClip = FrameRect;
    localClip.clipAgainst(AbsoluteClippingRect);

    IGUIFont* f = font();
    if (f) {
        if (LastBreakFont != f)
            breakText();
        const bool ml = !PasswordBox && multi();
        const s32 begin = markLow();
        const s32 end = markHigh();
        // The lines the mark touches. With line starts 0, 3 and 6 and a mark from 1 to 4,
        // firstMarked is 0 and markedCount is 2. A password box is drawn as one line.
        const s32 firstMarked = ml ? getLineFromPos(begin) : 0;
        const s32 markedCount = ml ? getLineFromPos(end) - firstMarked + 1 : 1;
        const s32 count = ml ? lineCount() : 1;
        core::stringw lastLine = Text;
        s32 lastStart = 0;

        if (!Text.empty()) {
            const bool savedEnabled = OverrideColorEnabled;
            const video::SColor savedColor = OverrideColor;
            // A disabled box without its own colour borrows the override colour for grey text; the
            // saved values are put back after the loop.
            if (!IsEnabled && !OverrideColorEnabled) {
                OverrideColorEnabled = true;
                OverrideColor = skin->getColor(EGDC_GRAY_TEXT);
            }
            for (s32 i = 0; i < count; ++i) {
                setTextRect(i);
                if (PasswordBox) {
                    if (BrokenText.size() != 1) {
                        BrokenText.assign(1, core::stringw());
                        BrokenTextPositions.assign(1, 0);
                    }
                    // The mask has one PasswordChar for each character of Text, so cursor and mark
                    // positions fit both strings. It is kept between draws and rebuilt when the
                    // length changes.
                    if (BrokenText[0].size() != Text.size())
                        BrokenText[0] = core::stringw(Text.size(), PasswordChar);
                    lastLine = BrokenText[0];
                    lastStart = 0;
                } else {
                    lastLine = ml ? lineText(i) : Text;
                    lastStart = ml ? lineStart(i) : 0;
                }
                const video::SColor textColour =
                    OverrideColorEnabled ? OverrideColor : skin->getColor(EGDC_BUTTON_TEXT);
                drawText(f, lastLine.c_str(), textColour, localClip);

                if (focus && begin != end && firstMarked <= i && i < firstMarked + markedCount) {
                    s32 markStart = 0;
                    s32 markEndPixel = 0;
                    s32 from = 0;
                    s32 to = s32(lastLine.size());
                    // On the first marked line the mark starts at its column, on the last it stops
                    // at its column, and lines in between are marked in full. With 8 pixels per
                    // character and a mark from 1 to 3 in "hello", markStart is 8 and markEndPixel
                    // 24, so the bar is 16 wide.
                    if (i == firstMarked) {
                        from = std::clamp(begin - lastStart, 0, s32(lastLine.size()));
                        markStart = widthOf(lastLine, from);
                    }
                    if (i == firstMarked + markedCount - 1) {
                        to = std::clamp(end - lastStart, 0, s32(lastLine.size()));
                        markEndPixel = widthOf(lastLine, to);
                    } else {
                        markEndPixel = widthOf(lastLine, s32(lastLine.size()));
                    }
                    CurrentTextRect.UpperLeftCorner.X += markStart;
                    CurrentTextRect.LowerRightCorner.X =
                        CurrentTextRect.UpperLeftCorner.X + markEndPixel - markStart;
                    skin->draw2DRectangle(this, skin->getColor(EGDC_HIGH_LIGHT), CurrentTextRect,
                                          &localClip);
                    // The marked characters are drawn a second time over the bar, which has just
                    // covered them. CurrentTextRect already starts at the bar's left edge, so they
                    // land on their old place.
                    if (to > from) {
                        const core::stringw part =
                            lastLine.substr(std::size_t(from), std::size_t(to - from));
                        drawText(f, part.c_str(),
                                 OverrideColorEnabled ? OverrideColor
                                                      : skin->getColor(EGDC_HIGH_LIGHT_TEXT),
                                 localClip);
                    }
                }
            }
            OverrideColorEnabled = savedEnabled;
            OverrideColor = savedColor;
        }

        s32 cursorLine = 0;
        if (multi()) {
            cursorLine = getLineFromPos(CursorPos);
            lastLine = lineText(cursorLine);
            lastStart = lineStart(cursorLine);
        }
        // In a password box with text, lastLine is still the mask from the loop above, so the
        // cursor is placed by the width of the mask characters and not by that of the hidden text.
        const s32 cursorOffset = widthOf(lastLine, clampPos(CursorPos) - lastStart);
        // The cursor shows for the first 350 of every 700 timer units. Setting BlinkStartTime to
        // the current time, as edits and cursor keys do, therefore makes it visible at once.
        if (focus && (os::Timer::getTime() - BlinkStartTime) % 700 < 350) {
            setTextRect(cursorLine);
            CurrentTextRect.UpperLeftCorner.X += cursorOffset;
            drawText(f, L"_",
                     OverrideColorEnabled ? OverrideColor : skin->getColor(EGDC_BUTTON_TEXT),
                     localClip);
        }
    }
    IGUIElement::draw();
}

void CGUIEditBox::serializeAttributes(io::IAttributes* out,
                                      io::SAttributeReadWriteOptions* options) const
{
    out->addBool("OverrideColorEnabled", OverrideColorEnabled, false);
    out->addColor("OverrideColor", OverrideColor, false);
    out->addInt("MaxChars", s32(Max), false);
    out->addBool("WordWrap", WordWrap, false);
    out->addBool("MultiLine", MultiLine, false);
    out->addBool("AutoScroll", AutoScroll, false);
    out->addBool("PasswordBox", PasswordBox, false);
    const wchar_t passwordChar[2] = {PasswordChar, 0};
    out->addString("PasswordChar", passwordChar, false);
    out->addEnum("HTextAlign", HAlign, GUIAlignmentNames, false);
    out->addEnum("VTextAlign", VAlign, GUIAlignmentNames, false);
    // Must stay ahead of the blanking of the caption below, so that the blank value is the one
    // that remains for a password box.
    IGUIElement::serializeAttributes(out, options);
    // A password never reaches a file.
    if (PasswordBox)
        out->setAttribute("Caption", L"");
}

void CGUIEditBox::deserializeAttributes(io::IAttributes* in,
                                        io::SAttributeReadWriteOptions* options)
{
    IGUIElement::deserializeAttributes(in, options);
    // setOverrideColor switches the override on, so the stored flag has to be applied after it.
    setOverrideColor(in->getColor("OverrideColor"));
    enableOverrideColor(in->getBool("OverrideColorEnabled"));
    setMax(u32(in->getInt("MaxChars")));
    setWordWrap(in->getBool("WordWrap"));
    setMultiLine(in->getBool("MultiLine"));
    setAutoScroll(in->getBool("AutoScroll"));
    const core::stringw ch = in->getStringW("PasswordChar");
    // Comes after word wrap and multi-line mode because a password box switches both off, whatever
    // was stored for them. A missing mask character is replaced by an asterisk.
    setPasswordBox(in->getBool("PasswordBox"), ch.empty() ? L'*' : ch[0]);
    setTextAlignment(EGUI_ALIGNMENT(in->getEnum("HTextAlign", GUIAlignmentNames)),
                     EGUI_ALIGNMENT(in->getEnum("VTextAlign", GUIAlignmentNames)));
}

} // namespace gui
} // namespace vantry
