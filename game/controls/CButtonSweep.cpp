/*
 * Runs the selectors that let a touch choose among options. The multi-option button advances its
 * index when a tap or a hold repeat arrives. The sweep selector keeps a current index and a pixel
 * offset: Update turns the drag, or the slide after release, into that offset and changes the
 * entry once it passes the content width, and Draw places the current entry and its neighbour from
 * it. Stepping wraps round at both ends, and an index outside the list draws no entry. The scroll
 * variant adds a moving text on top of the same state.
 */
#include "game/controls/CButtonSweep.h"

#include "game/controls/TextFormat.h"
#include "game/menus/Font.h"
#include "game/menus/SpriteManager.h"

#include <algorithm>
#include <cstdlib>

using Rect16 = vantry::core::rect<short>;

namespace {

CFont* MediumFont()
{
    return CSpriteManager::Singleton ? CSpriteManager::Singleton->GetFont("menu_font_medium.bsprite")
                                     : nullptr;
}

int CentreX(const Rect16& r)
{
    return (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2;
}

int CentreY(const Rect16& r)
{
    return (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2;
}

} // namespace

// ---- multi-option button ----

CButtonMultiOption::CButtonMultiOption(int x, int y, CSprite* sprite, int frame,
                                       int pressedFrame, int optionCount, const int* optionIds,
                                       int soundKind, int labelId, int labelAnchor,
                                       int labelOffsetX, int labelOffsetY)
    : CButton(x, y, soundKind, -1), m_sprite(sprite), m_frame(frame),
      m_pressedFrame(pressedFrame), m_labelAnchor(labelAnchor), m_labelOffsetX(labelOffsetX),
      m_labelOffsetY(labelOffsetY)
{
    UpdateRect();
    SetOptions(optionCount, optionIds);
    m_hasLabel = labelId != -1;
    m_label = LookUpText(labelId);
}

void CButtonMultiOption::UpdateRect()
{
    SetRectFromFrame(m_sprite, m_frame, 0);
}

void CButtonMultiOption::SetFrame(int frame, int pressedFrame)
{
    m_frame = frame;
    m_pressedFrame = pressedFrame;
    UpdateRect();
}

void CButtonMultiOption::SetSprite(CSprite* sprite)
{
    m_sprite = sprite;
    UpdateRect();
}

void CButtonMultiOption::SetOptions(int count, const int* ids)
{
    // The ids are copied, so the caller's array may go afterwards. Clearing first means that a bad
    // count or null leaves an empty button rather than the old options, and a new list starts at
    // its first entry.
    m_options.clear();
    m_optionText.clear();
    m_selected = 0;
    if (count < 1 || !ids)
        return;
    m_options.assign(ids, ids + count);
    m_optionText = LookUpText(m_options[0]);
}

void CButtonMultiOption::SetSelectedOption(int index)
{
    if (index < 0 || index >= int(m_options.size()))
        return;
    m_selected = index;
    m_optionText = LookUpText(m_options[std::size_t(index)]);
}

void CButtonMultiOption::SetSelectedOptionFromStrID(int stringId)
{
    for (std::size_t i = 0; i < m_options.size(); ++i)
        if (m_options[i] == stringId) {
            SetSelectedOption(int(i));
            return;
        }
}

int CButtonMultiOption::GetSelectedOptionStrID() const
{
    return m_selected >= 0 && m_selected < int(m_options.size())
               ? m_options[std::size_t(m_selected)]
               : -1;
}

void CButtonMultiOption::Update()
{
    CButton::Update();
    if (m_active) {
        m_holdTime += GetFrameTime();
        // Taking off 100 rather than clearing sets up the next repeat: a hold time of 1010 clicks
        // and falls to 910, so the next click comes when more than 90 ms have been added. Setting
        // m_clicked before the Pressed() test below lets a repeat go through the same step as a
        // tap.
        if (m_holdTime > 1000) {
            m_clicked = true;
            m_holdTime -= 100;
        }
    } else {
        m_holdTime = 0;
    }
    if (Pressed() && !m_options.empty())
        SetSelectedOption((m_selected + 1) % int(m_options.size()));
}

void CButtonMultiOption::Draw(int alpha)
{
    PaintStateFrame(m_sprite, m_frame, m_pressedFrame, 0, alpha);
    CFont* font = MediumFont();
    if (!font)
        return;
    if (!m_options.empty())
        font->DrawString(m_optionText.c_str(), CentreX(m_rect), CentreY(m_rect), 17, 255, 0,
                         CFont::WHOLE_TEXT, nullptr);
    if (m_hasLabel)
        font->DrawString(m_label.c_str(), CentreX(m_rect) + m_labelOffsetX,
                         CentreY(m_rect) + m_labelOffsetY, m_labelAnchor, 255, 0,
                         CFont::WHOLE_TEXT, nullptr);
}

// ---- sweep selector ----

CButtonSweep::CButtonSweep(int x, int y, CSprite* sprite, int frame, int pressedFrame,
                           int soundKind)
    : CButton(x, y, soundKind, -1), m_sprite(sprite), m_frame(frame),
      m_pressedFrame(pressedFrame)
{
    UpdateRect();
    m_threshold = (m_rect.LowerRightCorner.X - m_rect.UpperLeftCorner.X) / 4;
    m_releaseAnywhere = true;
}

void CButtonSweep::UpdateRect()
{
    SetRectFromFrame(m_sprite, m_frame, m_flip ? CSprite::FLAG_FLIP_X : 0);
}

void CButtonSweep::FlipX(bool on)
{
    m_flip = on;
    UpdateRect();
}

int CButtonSweep::ContentWidth() const
{
    const int w =
        m_rect.LowerRightCorner.X - m_rect.UpperLeftCorner.X - m_leftMargin - m_rightMargin;
    return std::max(w, 1);
}

int CButtonSweep::Wrap(int index) const
{
    const int n = int(m_entries.size());
    if (n == 0)
        return -1;
    // The remainder of a negative number is negative in C++, hence the added n: with 5 entries, -1
    // gives (-1 + 5) % 5 = 4, and 5 gives 0.
    return ((index % n) + n) % n;
}

std::string CButtonSweep::EntryText(const SweepData& entry)
{
    const std::string text = LookUpText(entry.stringId);
    return entry.number == -1 ? text : FormatWithOneInteger(text.c_str(), entry.number);
}

void CButtonSweep::AddFrame(CSprite* sprite, int frame, int disabledFrame, int optionId,
                            int stringId, CFont* font, int number)
{
    SweepData e;
    e.sprite = sprite;
    e.font = font;
    e.frame = frame;
    e.disabledFrame = disabledFrame;
    e.optionId = optionId;
    e.stringId = stringId;
    e.number = number;
    m_entries.push_back(e);
}

int CButtonSweep::GetCurrentSelection()
{
    if (m_current == -1)
        return -1;
    // Entries may have been cleared since the index was set, so a stale index is dropped here,
    // which is why this getter is not const.
    if (!HasCurrent()) {
        m_current = -1;
        return -1;
    }
    return m_entries[std::size_t(m_current)].optionId;
}

void CButtonSweep::SetCurrentSelection(int optionId)
{
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].optionId == optionId) {
            m_current = int(i);
            return;
        }
    // An unknown id falls back to 0 even in an empty list, where HasCurrent still refuses it.
    m_current = 0;
}

void CButtonSweep::SetOptionDisabled(int index, bool disabled)
{
    if (index >= 0 && index < int(m_entries.size()))
        m_entries[std::size_t(index)].disabled = disabled;
}

void CButtonSweep::ChangeTo(int index)
{
    // State is updated before the callback, which can therefore read the new selection. The entry
    // is passed by reference into m_entries, so a callback that adds or clears entries must not
    // use it afterwards.
    m_current = index;
    m_changed = true;
    if (m_onChange && HasCurrent())
        m_onChange(this, m_entries[std::size_t(index)].optionId, m_entries[std::size_t(index)]);
}

void CButtonSweep::CallSweepCallbackForce()
{
    if (m_entries.empty()) {
        m_current = 0;
        return;
    }
    m_current = Wrap(m_current + 1);
    if (m_onChange)
        m_onChange(this, m_entries[std::size_t(m_current)].optionId,
                   m_entries[std::size_t(m_current)]);
}

void CButtonSweep::CallNoSweepCallbackForce()
{
    if (m_onTap)
        m_onTap(this);
}

void CButtonSweep::touchBegan(const vantry::core::position2d<short>& pos, long id)
{
    // A second finger during a held touch must not erase the record that this drag already changed
    // the entry, or its release could count as a tap.
    if (!m_active)
        m_changed = false;
    CButton::touchBegan(pos, id);
}

void CButtonSweep::ResetTouch()
{
    CButton::ResetTouch();
    // Without this a half-finished slide would go on in the next Update.
    m_offset = 0;
    m_changed = false;
}

void CButtonSweep::Update()
{
    CButton::Update();
    if (m_customizeMode)
        return;
    const int w = ContentWidth();
    if (m_active) {
        if (HasCurrent()) {
            m_offset = m_dragDelta.X;
            // Past one content width the entry changes and the drag is rebased: with w 200, a drag
            // of 210 moves the touch start 200 to the right and leaves an offset of 10. Start and
            // drag shift together so that they still agree on where the finger is.
            if (m_offset > w) {
                m_touchStart.X = short(m_touchStart.X + w);
                m_dragDelta.X = short(m_dragDelta.X - w);
                m_offset -= w;
                ChangeTo(Wrap(m_current - 1));
            }
            if (m_offset < -w) {
                m_touchStart.X = short(m_touchStart.X - w);
                m_dragDelta.X = short(m_dragDelta.X + w);
                m_offset += w;
                ChangeTo(Wrap(m_current + 1));
            }
        }
    } else {
        // After release the offset moves by speed times frame time. With a threshold of 50 and a
        // 33 ms frame, s is 19.8: an offset of 30 goes to 10 and then 0, while 60 goes to 79 and
        // on past w, where it returns to 0 and the previous entry becomes current. Negative
        // offsets mirror this toward the next entry.
        const float s = m_returnSpeed * float(GetFrameTime());
        const int o = m_offset;
        if (o > 0 && o < m_threshold) {
            m_offset = std::max(0, int(float(o) - s));
        } else if (o >= m_threshold && o > 0) {
            m_offset = int(float(o) + s);
            if (m_offset > w) {
                m_offset = 0;
                if (HasCurrent())
                    ChangeTo(Wrap(m_current - 1));
            }
        } else if (o < 0 && o > -m_threshold) {
            m_offset = std::min(0, int(float(o) + s));
        } else if (o <= -m_threshold && o < 0) {
            m_offset = int(float(o) - s);
            if (m_offset < -w) {
                m_offset = 0;
                if (HasCurrent())
                    ChangeTo(Wrap(m_current + 1));
            }
        }
    }
    // A press counts as a tap only near rest and when no entry changed during the touch. The flag
    // is cleared once used, so the next tap is judged afresh.
    if (Pressed() && -m_threshold < m_offset && m_offset < m_threshold) {
        if (!m_changed && m_onTap && !m_entries.empty())
            m_onTap(this);
        m_changed = false;
    }
}

void CButtonSweep::DrawEntry(const SweepData& e, int dx, int dy, int clipX, int clipW,
                             bool drawSprite, bool allowDisabled, int textShift,
                             int alpha) const
{
    const int left = m_rect.UpperLeftCorner.X + m_leftMargin;
    // Callers may pass a negative clip width, which becomes 0. The clip is set on CSprite itself,
    // not on one sprite, so it has to be reset at the end or later drawing would be cut too.
    CSprite::SetClip(left + clipX, m_rect.UpperLeftCorner.Y, std::max(clipW, 0),
                     m_rect.LowerRightCorner.Y - m_rect.UpperLeftCorner.Y, false);
    const int flags = m_flip ? CSprite::FLAG_FLIP_X : 0;
    if (drawSprite && e.sprite)
        e.sprite->PaintFrame(e.disabled && allowDisabled ? e.disabledFrame : e.frame,
                             m_pos.X + dx, m_pos.Y + dy, flags, 0, 0, alpha);
    if (e.font)
        e.font->DrawString(EntryText(e).c_str(), m_pos.X + m_textOffsetX + dx + textShift,
                           m_pos.Y + m_textOffsetY + dy, m_textAnchor, 255, 0, CFont::WHOLE_TEXT,
                           nullptr);
    CSprite::ResetClip();
}

void CButtonSweep::Draw(int alpha)
{
    PaintStateFrame(m_sprite, m_frame, m_pressedFrame, m_flip ? CSprite::FLAG_FLIP_X : 0, alpha);
    if (!HasCurrent())
        return;
    const int w = ContentWidth();
    const int dx = m_active ? m_dragDelta.X : m_offset;
    const int dy = m_customizeMode ? GetFrameCount() % 2 : 0;
    DrawEntry(m_entries[std::size_t(m_current)], dx, dy, 0, w, true, !m_customizeMode, 0, alpha);
    // The neighbour lies exactly one content width away: with w 200 and an offset of 60 the
    // previous entry is drawn at -140. With a single entry Wrap returns that same entry.
    if (m_offset > 0)
        DrawEntry(m_entries[std::size_t(Wrap(m_current - 1))], m_offset - w, 0, 0, w, true, true,
                  0, alpha);
    else if (m_offset < 0)
        DrawEntry(m_entries[std::size_t(Wrap(m_current + 1))], w + m_offset, 0, 0, w, true, true,
                  0, alpha);
}

// ---- scroll selector ----

void CButtonScroll::AddFrame(CSprite* sprite, int frame, int disabledFrame, int optionId,
                             int stringId, CFont* font, int number)
{
    CButtonSweep::AddFrame(sprite, frame, disabledFrame, optionId, stringId, font, number);
    SweepData& e = m_entries.back();
    if (!font)
        return;
    int width = 0;
    int height = 0;
    font->GetStringSize(EntryText(e).c_str(), &width, &height, nullptr);
    e.textWidth = width;
    e.textScroll = 0;
    // Measured once, against the rectangle as it is now: at 200 pixels wide, a text over about 170
    // scrolls.
    e.overflows =
        float(width) > 0.85f * float(m_rect.LowerRightCorner.X - m_rect.UpperLeftCorner.X);
}

void CButtonScroll::Update()
{
    CButtonSweep::Update();
    if (m_active || !HasCurrent())
        return;
    SweepData& e = m_entries[std::size_t(m_current)];
    if (!e.overflows)
        return;
    e.textScroll = int(float(e.textScroll) + 50.0f * float(GetFrameTime()) * 0.001f);
    if (e.textScroll > e.textWidth)
        e.textScroll = 0;
}

void CButtonScroll::Draw(int alpha)
{
    PaintStateFrame(m_sprite, m_frame, m_pressedFrame, m_flip ? CSprite::FLAG_FLIP_X : 0, alpha);
    if (!HasCurrent())
        return;
    const int w = ContentWidth();
    const SweepData& e = m_entries[std::size_t(m_current)];
    const int dx = m_active ? m_dragDelta.X : m_offset;
    const int dy = m_customizeMode ? GetFrameCount() % 2 : 0;
    // During a drag the clips split the content: with w 200 and an offset of 60 the current entry
    // shows in 60 to 200 and the previous one in 0 to 55.
    const int clipX = m_active ? std::max(m_offset, 0) : 0;
    const int clipW = m_active ? w - std::abs(m_offset) : w;
    const bool marquee = !m_customizeMode;
    DrawEntry(e, dx, dy, clipX, clipW, true, !m_customizeMode, marquee ? -e.textScroll : 0,
              alpha);
    // A second copy follows 5 pixels behind the first, without the sprite: a text 120 wide
    // scrolled by 30 has its copies shifted by -30 and 95.
    if (marquee && e.overflows)
        DrawEntry(e, dx, dy, clipX, clipW, false, false, e.textWidth + 5 - e.textScroll, alpha);
    if (m_offset > 0)
        DrawEntry(m_entries[std::size_t(Wrap(m_current - 1))], m_offset - w, 0, 0, m_offset - 5,
                  true, true, 0, alpha);
    else if (m_offset < 0)
        DrawEntry(m_entries[std::size_t(Wrap(m_current + 1))], w + m_offset, 0, w + m_offset,
                  -m_offset - 5, true, true, 0, alpha);
}
