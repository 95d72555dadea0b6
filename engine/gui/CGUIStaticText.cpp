/*
 * Draws a text label with optional background, border and word wrap. Wrapped lines are kept in
 * BrokenText, which breakText rebuilds whenever the text, override font, position or wrap setting
 * changes; draw and the measuring methods only walk that list. A change of the skin's font sends
 * no notice, so draw compares fonts and wraps again when they differ. Text, wrapping and measuring
 * all take their font from fontInUse, so they agree on widths.
 */
#include "engine/gui/CGUIStaticText.h"

#include "engine/gui/GUIDraw2D.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/gui/IGUIFont.h"
#include "engine/io/IAttributes.h"

namespace vantry {
namespace gui {

CGUIStaticText::CGUIStaticText(const wchar_t* text, bool border, IGUIEnvironment* environment,
                               IGUIElement* parent, s32 id, const core::rect<int>& rectangle,
                               bool background)
    : IGUIStaticText(environment, parent, id, rectangle), Border(border), Background(background)
{
    Text = text ? text : L"";
    // Copies the skin's face colour once. Without a skin, BGColor keeps its default.
    if (Environment && Environment->getSkin())
        BGColor = Environment->getSkin()->getColor(EGDC_3D_FACE);
}

CGUIStaticText::~CGUIStaticText()
{
    if (OverrideFont)
        OverrideFont->drop();
}

IGUIFont* CGUIStaticText::fontInUse() const
{
    // The override font wins over the skin's default. The result can be null, so callers test it,
    // and no reference is taken for them.
    if (OverrideFont)
        return OverrideFont;
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    return skin ? skin->getFont() : nullptr;
}

s32 CGUIStaticText::lineHeight(IGUIFont* font) const
{
    // Uses "A" as the sample for every line, so the height does not depend on the text. The font
    // must not be null.
    return font->getDimension(L"A").Height + font->getKerningHeight();
}

void CGUIStaticText::draw()
{
    if (!IsVisible)
        return;
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    if (!skin)
        return;
    video::IVideoDriver* driver = Environment->getVideoDriver();
    core::rect<int> frame = AbsoluteRect;
    // The background goes first so that the border and the text lie on top of it.
    if (Background)
        guiFill(driver, BGColor, frame, &AbsoluteClippingRect);
    if (Border) {
        skin->draw3DSunkenPane(this, video::SColor(0, 0, 0, 0), true, false, frame,
                               &AbsoluteClippingRect);
        // Moves only the left edge, so the text starts clear of the border.
        frame.UpperLeftCorner.X += skin->getSize(EGDS_TEXT_DISTANCE_X);
    }
    IGUIFont* font = fontInUse();
    if (!Text.empty() && font) {
        const video::SColor color =
            OverrideColorEnabled ? OverrideColor
                                 : skin->getColor(IsEnabled ? EGDC_BUTTON_TEXT : EGDC_GRAY_TEXT);
        const s32 height = lineHeight(font);
        if (!WordWrap) {
            // Bottom and right alignment are done by moving the upper left corner: with a bottom
            // edge of 100 and a height of 12, the text starts at 88. Centring is left to the font.
            if (VAlign == EGUIA_LOWERRIGHT)
                frame.UpperLeftCorner.Y = frame.LowerRightCorner.Y - height;
            if (HAlign == EGUIA_LOWERRIGHT)
                frame.UpperLeftCorner.X =
                    frame.LowerRightCorner.X - font->getDimension(Text.c_str()).Width;
            font->draw(Text.c_str(), frame, color, HAlign == EGUIA_CENTER, VAlign == EGUIA_CENTER,
                       &AbsoluteClippingRect);
        } else {
            // Catches a font changed in the skin since the last wrap; the old line breaks were
            // measured with other widths.
            if (font != LastBreakFont)
                breakText();
            const s32 lines = s32(BrokenText.size());
            // Tracking counts only between lines: three lines of 12 with a tracking of 2 take 36 +
            // 4 = 40. Centred in a frame from 0 to 100, the block starts at 50 - 20 = 30.
            const s32 total = height * lines + font->getTracking() * (lines - 1);
            core::rect<int> r = frame;
            if (VAlign == EGUIA_CENTER)
                r.UpperLeftCorner.Y =
                    (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2 - total / 2;
            else if (VAlign == EGUIA_LOWERRIGHT)
                r.UpperLeftCorner.Y = r.LowerRightCorner.Y - total;
            for (const core::stringw& line : BrokenText) {
                // Each line has its own width, so the left edge is worked out again from the
                // frame's right edge.
                if (HAlign == EGUIA_LOWERRIGHT)
                    r.UpperLeftCorner.X =
                        frame.LowerRightCorner.X - font->getDimension(line.c_str()).Width;
                // Vertical centring is off here because the whole block has already been placed.
                font->draw(line.c_str(), r, color, HAlign == EGUIA_CENTER, false,
                           &AbsoluteClippingRect);
                r.UpperLeftCorner.Y += height + font->getTracking();
                r.LowerRightCorner.Y += height + font->getTracking();
            }
        }
    }
    IGUIElement::draw();
}

void CGUIStaticText::setOverrideFont(IGUIFont* font)
{
    // Setting the same font again would otherwise drop a reference, perhaps the last one, before
    // taking it back.
    if (font == OverrideFont)
        return;
    if (OverrideFont)
        OverrideFont->drop();
    OverrideFont = font;
    if (OverrideFont)
        OverrideFont->grab();
    // Another font has other widths, so the stored lines no longer fit.
    breakText();
}

void CGUIStaticText::setOverrideColor(video::SColor color)
{
    OverrideColor = color;
    // Choosing a colour also switches it on; until then draw takes the colour from the skin.
    OverrideColorEnabled = true;
}

void CGUIStaticText::setBackgroundColor(video::SColor color)
{
    BGColor = color;
    Background = true;
}

void CGUIStaticText::setTextAlignment(EGUI_ALIGNMENT horizontal, EGUI_ALIGNMENT vertical)
{
    HAlign = horizontal;
    VAlign = vertical;
}

void CGUIStaticText::setWordWrap(bool enable)
{
    WordWrap = enable;
    // When wrapping is turned off, breakText returns at once and the old lines stay in the list,
    // but draw and the measuring methods do not use them.
    breakText();
}

void CGUIStaticText::setText(const wchar_t* text)
{
    IGUIElement::setText(text);
    breakText();
}

void CGUIStaticText::updateAbsolutePosition()
{
    // The base call comes first so that the text is wrapped to the updated rectangle.
    IGUIElement::updateAbsolutePosition();
    breakText();
}

// Greedy wrap: a word and the separators before it are held back until the word's width is known,
// then they join the line or start the next one. Words are not split, even when one is wider than
// the label.
void CGUIStaticText::breakText()
{
    if (!WordWrap || !Environment || !Environment->getSkin())
        return;
    BrokenText.clear();
    IGUIFont* font = fontInUse();
    if (!font)
        return;
    LastBreakFont = font;

    const s32 available = RelativeRect.getWidth() - 6;
    core::stringw line, word, whitespace;
    s32 length = 0;
    s32 size = s32(Text.size());
    for (s32 i = 0; i < size; ++i) {
        wchar_t c = Text[std::size_t(i)];
        bool lineBreak = false;
        if (c == L'\r') {
            lineBreak = true;
            // Treats "\r\n" as one break. The "\n" is erased from Text itself, so size has to
            // shrink with it.
            if (i + 1 < size && Text[std::size_t(i) + 1] == L'\n') {
                Text.erase(std::size_t(i) + 1, 1);
                --size;
            }
            c = L' ';
        } else if (c == L'\n') {
            lineBreak = true;
            c = L' ';
        }
        const bool last = i == size - 1;
        // A word ends at a space, a hyphen, a zero character, a line break or the last character
        // of the text.
        if (!lineBreak && c != L' ' && c != L'-' && c != 0 && !last) {
            word += c;
            continue;
        }
        if (!word.empty() || last) {
            const s32 whitelength = font->getDimension(whitespace.c_str()).Width;
            s32 worldlength = font->getDimension(word.c_str()).Width;
            // The last character is not part of word; it joins the line after the loop. Its width
            // is added here so that the fit test covers it.
            if (last) {
                const wchar_t one[2] = {c, 0};
                worldlength += font->getDimension(one).Width;
            }
            length += whitelength + worldlength;
            // The comparison is strict: with 94 available, a line of 50 plus a space of 4 and a
            // word of 40 reaches 94 and wraps. The new line then starts with a length of 40.
            if (available > length) {
                line += whitespace;
                line += word;
            } else {
                // A hyphen stays at the end of the old line, so "ab-cd" splits into "ab-" and
                // "cd". Spaces at the wrap point are dropped.
                if (whitespace == L"-")
                    line += whitespace;
                BrokenText.push_back(line);
                line = word;
                length = worldlength;
            }
            word.clear();
            whitespace.clear();
        }
        // The separator waits here, since only the next word decides whether it is kept.
        whitespace += c;
        if (lineBreak) {
            line += whitespace;
            line += word;
            BrokenText.push_back(line);
            line.clear();
            word.clear();
            whitespace.clear();
            length = 0;
        }
    }
    line += whitespace;
    line += word;
    // Adds the remaining line even when it is empty: empty text gives one line, and a break at the
    // very end gives an empty last line.
    BrokenText.push_back(line);
}

s32 CGUIStaticText::getTextHeight() const
{
    IGUIFont* font = fontInUse();
    if (!Environment || !Environment->getSkin() || !font)
        return 0;
    const s32 height = lineHeight(font);
    // Counts the lines from the last wrap: three lines of 12 give 36. Without wrapping the result
    // is one line height, whatever the text.
    return WordWrap ? height * s32(BrokenText.size()) : height;
}

s32 CGUIStaticText::getTextWidth() const
{
    IGUIFont* font = fontInUse();
    if (!Environment || !Environment->getSkin() || !font)
        return 0;
    if (!WordWrap)
        return font->getDimension(Text.c_str()).Width;
    // For wrapped text the width is that of the longest stored line, not of the label: lines of
    // 40, 72 and 55 give 72.
    s32 widest = 0;
    for (const core::stringw& line : BrokenText) {
        const s32 w = font->getDimension(line.c_str()).Width;
        if (w > widest)
            widest = w;
    }
    return widest;
}

void CGUIStaticText::serializeAttributes(io::IAttributes* out,
                                         io::SAttributeReadWriteOptions* options) const
{
    IGUIElement::serializeAttributes(out, options);
    out->addBool("Border", Border, false);
    out->addBool("OverrideColorEnabled", OverrideColorEnabled, false);
    out->addBool("WordWrap", WordWrap, false);
    out->addBool("Background", Background, false);
    out->addColor("OverrideColor", OverrideColor, false);
    // Alignments are written through GUIAlignmentNames, and reading uses the same table.
    out->addEnum("HTextAlign", HAlign, GUIAlignmentNames, false);
    out->addEnum("VTextAlign", VAlign, GUIAlignmentNames, false);
}

void CGUIStaticText::deserializeAttributes(io::IAttributes* in,
                                           io::SAttributeReadWriteOptions* options)
{
    IGUIElement::deserializeAttributes(in, options);
    Border = in->getBool("Border");
    OverrideColor = in->getColor("OverrideColor");
    enableOverrideColor(in->getBool("OverrideColorEnabled"));
    // Goes through the setter so that the lines are rebuilt at once if wrapping is on.
    setWordWrap(in->getBool("WordWrap"));
    Background = in->getBool("Background");
    setTextAlignment(EGUI_ALIGNMENT(in->getEnum("HTextAlign", GUIAlignmentNames)),
                     EGUI_ALIGNMENT(in->getEnum("VTextAlign", GUIAlignmentNames)));
}

} // namespace gui
} // namespace vantry
