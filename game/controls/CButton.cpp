/*
 * Turns touches into holds, drags and clicks. The touch callbacks start, follow and end a single
 * hold, raising the press, move and release hooks as they go. A hold that ends in the right place
 * leaves only m_released behind; Update later converts that into m_clicked, which is what Pressed
 * reads. In customize mode the same callbacks move the control instead, and position changes go
 * through SetPosX and SetPosY so that the touch rectangle travels with m_pos. Enabling and
 * disabling ties all this to event registration, and disabling also drops any hold.
 */
#include "game/controls/CButton.h"

#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/menus/Sprite.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/states/StateKinds.h"
#include "game/states/vqGameState.h"

#include <algorithm>
#include <cstdint>

namespace {

SoundId SoundIdOf(const char* name)
{
    // Null without a sound manager, which Update takes as nothing to play.
    return AuvoSoundManager::Singleton ? AuvoSoundManager::Singleton->GetSoundIdFromName(name)
                                       : nullptr;
}

} // namespace

CButton::CButton(int x, int y, int soundKind, int tag)
    : TouchScreenBase(ETP_NORMAL), m_tag(tag), m_soundKind(soundKind),
      m_pos(short(x), short(y))
{
    // A 20 by 20 box until a real rectangle is set: x = 100 gives 90 to 110.
    m_rect = vantry::core::rect<short>(short(x - 10), short(y - 10), short(x + 10), short(y + 10));
    // Inside a constructor this runs CButton's own SetEnabled, so a subclass override does not see
    // this first enabling.
    SetEnabled(true);
    m_activateOnTouchMove = true;
    m_confirmSound = SoundIdOf("sfx_menu_confirm.wav");
    m_backSound = SoundIdOf("sfx_menu_back.wav");
}

// Unregisters directly instead of calling SetEnabled(false), so no ResetTouch runs and no release
// hook is raised during destruction.
CButton::~CButton()
{
    // Not virtual dispatch: a subclass is already gone; only the base's list bookkeeping runs.
    UnRegisterForEvents(this);
    m_enabled = false;
}

bool CButton::IsInOwnRect(const vantry::core::position2d<short>& pos) const
{
    return pos.X >= m_rect.UpperLeftCorner.X && pos.X <= m_rect.LowerRightCorner.X &&
           pos.Y >= m_rect.UpperLeftCorner.Y && pos.Y <= m_rect.LowerRightCorner.Y;
}

void CButton::Grab(const vantry::core::position2d<short>& pos, long id)
{
    // The id is cut to int here and in Holds alike, so the two still compare equal.
    m_touchId = int(id);
    m_active = true;
    m_touchStart = pos;
}

// Expects m_dragDelta to hold the step since m_touchStart, then moves the start so the next step
// is not counted twice. With m_pos.X 100 and start 50, a move to 57 gives position 107 and start
// 57.
void CButton::DragBy(const vantry::core::position2d<short>& pos)
{
    SetPosX(short(m_pos.X + m_dragDelta.X));
    SetPosY(short(m_pos.Y + m_dragDelta.Y));
    m_touchStart = pos;
}

void CButton::touchBegan(const vantry::core::position2d<short>& pos, long id)
{
    // A second finger is ignored while one is held.
    if (m_active)
        return;
    // Grab comes first so that the press hook already sees the control as active.
    Grab(pos, id);
    if (!m_customizeMode)
        RaisePressEvent();
}

void CButton::touchMoved(const vantry::core::position2d<short>& pos, long id)
{
    if (ActivateOnTouchMove() && !m_customizeMode) {
        // Sliding off lets go without a click: with m_active false, the touchEnded that follows
        // fails Holds and never sets m_released.
        if (!IsTouchInside(pos)) {
            m_active = false;
            return;
        }
        if (!m_active) {
            // The hold starts at this point, so the delta computed below is 0 for the first move.
            Grab(pos, id);
            RaisePressEvent();
            // The hook is virtual and may have dropped the hold, for example by disabling the
            // control.
            if (!m_active)
                return;
        }
    } else if (!Holds(id)) {
        return;
    }
    // Outside customize mode m_touchStart stays put, so this is the whole distance since the
    // press; in customize mode DragBy keeps moving the start, so it is only the latest step.
    m_dragDelta.X = Delta16(pos.X, m_touchStart.X);
    m_dragDelta.Y = Delta16(pos.Y, m_touchStart.Y);
    if (m_customizeMode) {
        DragBy(pos);
        // Tested again because DragBy calls virtual setters, which may have left the mode.
        if (m_customizeMode)
            return;
    }
    RaiseMoveEvent();
}

void CButton::touchEnded(const vantry::core::position2d<short>& pos, long id)
{
    if (!Holds(id))
        return;
    // Cleared before the hook, so RaiseReleaseEvent finds the control no longer held.
    m_active = false;
    if (!m_customizeMode && (IsInOwnRect(pos) || m_releaseAnywhere))
        m_released = true;
    m_dragDelta = vantry::core::position2d<short>(0, 0);
    if (!m_customizeMode) {
        RaiseReleaseEvent();
        // The hook may have switched the mode, so it is read again before the position is touched.
        if (!m_customizeMode)
            return;
    }
    // Adds the distance between the last drag step and the lift: position 107, start 57 and a lift
    // at 60 give 110.
    SetPosX(short(pos.X + m_pos.X - m_touchStart.X));
    SetPosY(short(pos.Y + m_pos.Y - m_touchStart.Y));
}

// Differs from touchEnded in three ways: m_releaseAnywhere is not consulted, the position is left
// alone, and the release hook is raised in customize mode too.
void CButton::touchCancelled(const vantry::core::position2d<short>& pos, long id)
{
    if (!Holds(id))
        return;
    m_active = false;
    if (!m_customizeMode && IsInOwnRect(pos))
        m_released = true;
    m_dragDelta = vantry::core::position2d<short>(0, 0);
    RaiseReleaseEvent();
}

// Also discards a click not yet reported. The release hook is raised even when nothing was held,
// so overrides must cope with a release that had no press.
void CButton::ResetTouch()
{
    m_dragDelta = vantry::core::position2d<short>(0, 0);
    m_active = false;
    m_released = false;
    m_clicked = false;
    RaiseReleaseEvent();
}

bool CButton::Pressed() const
{
    return m_enabled && (m_clicked || m_pressAnimFinished);
}

void CButton::SetPosX(short x)
{
    // The rectangle is shifted by the change in position, not rebuilt around it, so one that is
    // off centre keeps its shape: 90 to 130 at position 100 becomes 95 to 135 at 105. m_pos must
    // be written last, since the shift is measured from its old value.
    vantry::core::rect<short> r = m_rect;
    const short d = Delta16(x, m_pos.X);
    r.UpperLeftCorner.X = short(r.UpperLeftCorner.X + d);
    r.LowerRightCorner.X = short(r.LowerRightCorner.X + d);
    SetRect(r);
    m_pos.X = x;
}

void CButton::SetPosY(short y)
{
    vantry::core::rect<short> r = m_rect;
    const short d = Delta16(y, m_pos.Y);
    r.UpperLeftCorner.Y = short(r.UpperLeftCorner.Y + d);
    r.LowerRightCorner.Y = short(r.LowerRightCorner.Y + d);
    SetRect(r);
    m_pos.Y = y;
}

bool CButton::Save(vantry::io::IWriteFile* file)
{
    if (!file)
        return false;
    // Unsigned copies make the byte split well defined for negative positions: -2 is written as FE
    // FF.
    const std::uint16_t x = std::uint16_t(m_pos.X);
    const std::uint16_t y = std::uint16_t(m_pos.Y);
    const std::uint8_t bytes[4] = {std::uint8_t(x), std::uint8_t(x >> 8), std::uint8_t(y),
                                   std::uint8_t(y >> 8)};
    return file->write(bytes, 4) == 4;
}

bool CButton::Load(vantry::io::IReadFile* file)
{
    std::uint8_t bytes[4] = {0, 0, 0, 0};
    if (!file || file->read(bytes, 4) != 4)
        return false;
    // The save folder is the user's: a position off the screen would leave the control out of
    // reach.
    const int x = std::int16_t(std::uint16_t(bytes[0] | (bytes[1] << 8)));
    // The cast to 16 signed bits restores the sign, so FE FF reads as -2 and is then clamped to 0.
    const int y = std::int16_t(std::uint16_t(bytes[2] | (bytes[3] << 8)));
    // Using the setters moves the touch rectangle along with the loaded position.
    SetPosX(short(std::clamp(x, 0, g_ScreenW)));
    SetPosY(short(std::clamp(y, 0, g_ScreenH)));
    return true;
}

int CButton::GetFrameCount() const
{
    return Application::HasInstance() ? Application::GetInstance()->m_frameCounter : 0;
}

int CButton::GetFrameTime() const
{
    return Application::HasInstance() ? Application::GetInstance()->m_frameStep : 0;
}

void CButton::Update()
{
    // With no new release the click ends here, so it lasts from one Update to the next. A further
    // release in between keeps m_clicked set for another round.
    if (!m_released) {
        m_clicked = false;
        return;
    }
    m_clicked = true;
    m_released = false;
    SoundId sound = nullptr;
    if (m_soundKind == 1 || m_soundKind == 2)
        sound = m_confirmSound;
    else if (m_soundKind == 3)
        sound = m_backSound;
    if (sound && AuvoSoundManager::Singleton)
        AuvoSoundManager::Singleton->Play(sound, false, 0, 1, false);
}

void CButton::RaisePressEvent()
{
    // Kind 4 sounds on the press itself, so Update has no sound for it on the click.
    if (m_soundKind == 4 && AuvoSoundManager::Singleton)
        AuvoSoundManager::Singleton->Play("sfx_menu_browse.wav", false, 0, 1, false);
}

void CButton::SetEnabled(bool on)
{
    if (on) {
        RegisterForEvents(this);
        m_enabled = true;
        return;
    }
    // ResetTouch comes last, so its release hook runs with the control already marked disabled.
    UnRegisterForEvents(this);
    m_enabled = false;
    ResetTouch();
}

void CButton::SetPushSound(const char* name)
{
    m_confirmSound = SoundIdOf(name);
}

std::string CButton::LookUpText(int stringId)
{
    if (stringId == -1 || !Application::HasInstance())
        return std::string();
    const char* text = Application::GetInstance()->GetString(stringId);
    return text ? std::string(text) : std::string();
}

bool CButton::ActivateOnTouchMove() const
{
    if (!m_activateOnTouchMove)
        return false;
    // The state is looked up on every call, so sliding on follows state changes by itself. With no
    // application or no current state it stays allowed.
    vqGameState* top = Application::HasInstance() ? Application::GetInstance()->CurrentState()
                                                  : nullptr;
    return !(top && top->isKindOf(GSK_INGAME));
}

void CButton::SetRectFromFrame(CSprite* sprite, int frame, int flags)
{
    if (!sprite)
        return;
    CSprite::Rect16 r;
    // Measured at the current m_pos, so the position must be set first; later SetPosX and SetPosY
    // calls shift the result.
    sprite->GetFrameRect(r, frame, m_pos.X, m_pos.Y, flags, 0, 0, true);
    SetRect(r);
}

void CButton::PaintStateFrame(CSprite* sprite, int frame, int pressedFrame, int flags,
                              int alpha, int dx, int dy) const
{
    if (!sprite)
        return;
    // The pressed frame does not bob, so a control being dragged is drawn steadily.
    if (m_active)
        sprite->PaintFrame(pressedFrame, m_pos.X + dx, m_pos.Y + dy, flags, 0, 0, alpha);
    else
        sprite->PaintFrame(frame, m_pos.X + dx,
                           m_pos.Y + dy + (m_customizeMode ? GetFrameCount() % 2 : 0), flags, 0,
                           0, alpha);
}
