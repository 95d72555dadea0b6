// CButton: the base of every touch control and 2D widget (sticks, fire and move buttons, HUD
// buttons, the menus' sprite, text and animated buttons, selectors, sliders, tabs). On top of
// the touch receiver it keeps one held touch, turns it into press, move and release hooks
// (where subclasses raise their input events), latches a click for exactly one Update, plays
// the menu sounds, lets the player drag the control in customize mode, and saves and loads its
// position.
//
// A click is reported one Update late: a touch that ends inside the rectangle sets `released`,
// the owner's next Update turns it into `clicked` (and plays the sound), the Update after that
// clears it; owners poll Pressed() between their Update calls. A control registers with the
// state on top while it is enabled (built enabled) and leaves every touch list when it is
// disabled or destroyed. Main thread only.
#pragma once

#include "game/controls/TouchScreenBase.h"
#include "game/sound/SoundId.h"

#include <string>

namespace vantry {
namespace io {
class IReadFile;
class IWriteFile;
} // namespace io
} // namespace vantry

class CSprite;

class CButton : public TouchScreenBase
{
public:
    // Sound kinds: 0 or less none; 1 and 2 the confirm sound on a click; 3 the back sound on a
    // click; 4 "sfx_menu_browse.wav" when pressed.
    CButton(int x, int y, int soundKind, int tag);
    ~CButton() override;

    void touchBegan(const vantry::core::position2d<short>& pos, long id) override;
    void touchMoved(const vantry::core::position2d<short>& pos, long id) override;
    void touchEnded(const vantry::core::position2d<short>& pos, long id) override;
    void touchCancelled(const vantry::core::position2d<short>& pos, long id) override;
    // Drops the held touch and raises the release hook.
    void ResetTouch() override;

    virtual bool IsActive() const { return m_active; }
    // False while disabled; else the click of this update or the press-animation flag.
    virtual bool Pressed() const;
    virtual bool PressedAnimFinished() const { return m_clicked || m_pressAnimFinished; }
    // Move the rectangle with the position.
    virtual void SetPosX(short x);
    virtual void SetPosY(short y);
    virtual void SetRect(const vantry::core::rect<short>& rect) { setRect(rect); }
    virtual bool IsCustomizeMode() const { return m_customizeMode; }
    virtual void EnableCustomizeMode(bool on) { m_customizeMode = on; }
    // The position as x then y, 16-bit little-endian each. Save returns false when the file
    // took fewer bytes; Load keeps the current position and returns false when the file has
    // fewer than 4 bytes left, and clamps the position it reads to the screen.
    virtual bool Save(vantry::io::IWriteFile* file);
    virtual bool Load(vantry::io::IReadFile* file);
    // The application's frame counter and frame step (ms).
    virtual int GetFrameCount() const;
    virtual int GetFrameTime() const;
    virtual void Update();
    virtual void Draw(int alpha) { (void)alpha; }
    virtual void RaisePressEvent();
    virtual void RaiseMoveEvent() {}
    virtual void RaiseReleaseEvent() {}
    virtual void SetEnabled(bool on);
    virtual bool IsEnabled() const { return m_enabled; }
    virtual void Reset() {}
    virtual void SaveResetState() {}
    virtual bool isKindOf(int kind) const { return kind == 72; }

    // Replaces the click sound of sound kinds 1 and 2.
    void SetPushSound(const char* name);
    // A finger sliding onto the control presses it, except during play (in-game state).
    bool ActivateOnTouchMove() const;
    // The text of a string id in the current string table; empty for -1 or an unknown id.
    static std::string LookUpText(int stringId);
    // The rectangle test without the clip rectangle, edges included.
    bool IsInOwnRect(const vantry::core::position2d<short>& pos) const;

    bool m_active = false;
    bool m_released = false;
    bool m_clicked = false;
    bool m_enabled = false;
    bool m_customizeMode = false;
    bool m_releaseAnywhere = false;
    int m_touchId = 0;
    // Set and cleared by owners only: makes the button report a press made elsewhere.
    bool m_pressAnimFinished = false;
    int m_tag = -1;
    int m_soundKind = 0;
    vantry::core::position2d<short> m_touchStart{0, 0};
    vantry::core::position2d<short> m_dragDelta{0, 0};
    vantry::core::position2d<short> m_pos{0, 0};
    bool m_activateOnTouchMove = false;
    SoundId m_confirmSound = nullptr;
    SoundId m_backSound = nullptr;

protected:
    // The rectangle of a sprite frame at the position (mirrored by the flags); nothing without
    // a sprite.
    void SetRectFromFrame(CSprite* sprite, int frame, int flags);
    // The pressed frame while a touch is held; else the frame, one pixel lower on odd frames
    // in customize mode; at the position moved by (dx, dy). Nothing without a sprite.
    void PaintStateFrame(CSprite* sprite, int frame, int pressedFrame, int flags, int alpha,
                         int dx = 0, int dy = 0) const;
    // Starts holding the touch (no hook).
    void Grab(const vantry::core::position2d<short>& pos, long id);
    // In customize mode: the control follows the drag (position += delta, start = pos).
    void DragBy(const vantry::core::position2d<short>& pos);
    bool Holds(long id) const { return m_active && int(id) == m_touchId; }
};

// The difference of two 16-bit coordinates, cut to 16 bits as the touch bookkeeping keeps it.
inline short Delta16(short a, short b)
{
    return short(int(a) - int(b));
}
