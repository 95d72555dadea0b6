// The option selectors.
// - CButtonMultiOption steps through a list of texts on each tap; held, it repeats every
//   100 ms after the first second.
// - CButtonSweep is a horizontal carousel of entries (a sprite frame and an optional text): a
//   drag by the content width changes the entry at once; a released drag springs back under
//   the threshold (a quarter of the touch rectangle's width) or completes the change at 0.6
//   pixels per ms at or beyond it; a tap that changed nothing calls the on-tap callback.
// - CButtonScroll is a sweep selector whose texts too long for it scroll (a marquee, 50 pixels
//   per second) and whose neighbouring entries keep a 5-pixel gap.
// Entry texts formatted with a number take one integer conversion at most (TextFormat.h).
// Without options or entries the selectors follow the touch only: they draw no entry and call
// no callback. Main thread only.
#pragma once

#include "game/controls/CButton.h"

#include <functional>
#include <string>
#include <vector>

class CFont;
class CSprite;

class CButtonMultiOption : public CButton
{
public:
    CButtonMultiOption(int x, int y, CSprite* sprite, int frame, int pressedFrame,
                       int optionCount, const int* optionIds, int soundKind, int labelId,
                       int labelAnchor, int labelOffsetX, int labelOffsetY);

    void Update() override;
    void Draw(int alpha) override;

    // A count below 1 (or no ids) leaves no options and no text.
    void SetOptions(int count, const int* ids);
    // An index outside 0 .. count - 1 changes nothing.
    void SetSelectedOption(int index);
    void SetSelectedOptionFromStrID(int stringId);
    // -1 when there are no options.
    int GetSelectedOptionStrID() const;
    int GetSelectedOption() const { return m_selected; }
    void SetFrame(int frame, int pressedFrame);
    void SetSprite(CSprite* sprite);

    CSprite* m_sprite = nullptr;
    std::string m_optionText;
    int m_frame = 0;
    int m_pressedFrame = 0;
    std::vector<int> m_options;
    int m_selected = 0;
    int m_holdTime = 0;
    std::string m_label;
    bool m_hasLabel = false;
    int m_labelAnchor = 0;
    int m_labelOffsetX = 0;
    int m_labelOffsetY = 0;

private:
    void UpdateRect();
};

struct SweepData
{
    CSprite* sprite = nullptr;
    CFont* font = nullptr;
    int frame = 0;
    int disabledFrame = 0;
    bool disabled = false;
    int stringId = -1;
    int optionId = 0;
    // -1: the string as it stands; else the string formatted with this number.
    int number = -1;
    int textWidth = 0;
    int textScroll = 0;
    bool overflows = false;
};

class CButtonSweep : public CButton
{
public:
    using ChangeCallback = std::function<void(CButtonSweep*, int optionId, const SweepData&)>;
    using TapCallback = std::function<void(CButtonSweep*)>;

    CButtonSweep(int x, int y, CSprite* sprite, int frame, int pressedFrame, int soundKind);

    void touchBegan(const vantry::core::position2d<short>& pos, long id) override;
    void ResetTouch() override;
    void Update() override;
    void Draw(int alpha) override;

    virtual void AddFrame(CSprite* sprite, int frame, int disabledFrame, int optionId,
                          int stringId, CFont* font, int number);
    void ClearFrames() { m_entries.clear(); }
    int GetFramesCount() const { return int(m_entries.size()); }
    // -1 for none; an index out of range is reset to -1.
    int GetCurrentSelection();
    // The first entry with that option id, else entry 0.
    void SetCurrentSelection(int optionId);
    void SetOptionDisabled(int index, bool disabled);
    void FlipX(bool on);
    bool IsFlippedX() const { return m_flip; }
    void CallSweepCallbackForce();
    void CallNoSweepCallbackForce();
    // The entry's text, formatted with its number when it has one.
    static std::string EntryText(const SweepData& entry);
    // The content width: the touch rectangle less both margins (at least 1).
    int ContentWidth() const;

    CSprite* m_sprite = nullptr;
    int m_frame = 0;
    int m_pressedFrame = 0;
    std::vector<SweepData> m_entries;
    int m_offset = 0;
    int m_current = -1;
    int m_leftMargin = 0;
    int m_rightMargin = 0;
    float m_returnSpeed = 0.6f;
    int m_threshold = 0;
    bool m_changed = false;
    bool m_flip = false;
    int m_textOffsetX = 0;
    int m_textOffsetY = 0;
    int m_textAnchor = 0;
    ChangeCallback m_onChange;
    TapCallback m_onTap;

protected:
    bool HasCurrent() const { return m_current >= 0 && m_current < int(m_entries.size()); }
    int Wrap(int index) const;
    // Makes entry `index` current and reports it.
    void ChangeTo(int index);
    // One entry at (dx, dy) clipped to [clipX, clipX + clipW) of the content; the text moved
    // by textShift more.
    void DrawEntry(const SweepData& e, int dx, int dy, int clipX, int clipW, bool drawSprite,
                   bool allowDisabled, int textShift, int alpha) const;
    void UpdateRect();
};

class CButtonScroll : public CButtonSweep
{
public:
    CButtonScroll(int x, int y, CSprite* sprite, int frame, int pressedFrame, int soundKind)
        : CButtonSweep(x, y, sprite, frame, pressedFrame, soundKind)
    {
    }

    void AddFrame(CSprite* sprite, int frame, int disabledFrame, int optionId, int stringId,
                  CFont* font, int number) override;
    void Update() override;
    void Draw(int alpha) override;
};
