/*
 * Turns left-button mouse events into touch calls, scaled to game pixels and mirrored like the
 * ring's entries. These calls go straight to the inherited dispatcher when the event arrives,
 * without passing through the ring. A file-level flag remembers whether the button is held, so
 * moves count as touches only between press and release.
 */
#include "game/controls/TouchScreenWin32.h"

#include "engine/core/SEvent.h"
#include "game/app/AppGlobals.h"
#include "game/app/CGameSettings.h"

TouchScreenWin32* TouchScreenWin32::Singleton = nullptr;

namespace {
bool s_mouseDown = false;
}

TouchScreenWin32::TouchScreenWin32(const vantry::core::rect<short>& area)
    : TouchScreenBase(ETP_NORMAL)
{
    m_rect = area;
    Singleton = this;
}

TouchScreenWin32::~TouchScreenWin32()
{
    // A newer instance may have replaced this one, and its pointer must survive.
    if (Singleton == this)
        Singleton = nullptr;
}

bool TouchScreenWin32::onEvent(const vantry::SEvent& event)
{
    if (event.EventType != vantry::EET_MOUSE_INPUT_EVENT)
        return false;
    // With a scale of 1.5, a mouse X of 300 becomes 200.
    const float scale = GetDeviceScaleFactor();
    int x = int(float(event.MouseInput.X) / scale);
    int y = int(float(event.MouseInput.Y) / scale);
    if (CGameSettings::Singleton && CGameSettings::Singleton->m_orientation == 2) {
        x = g_ScreenW - x;
        y = g_ScreenH - y;
    }
    const vantry::core::position2d<short> pos{short(x), short(y)};
    const bool inside = pos.X >= m_rect.UpperLeftCorner.X && pos.X <= m_rect.LowerRightCorner.X &&
                        pos.Y >= m_rect.UpperLeftCorner.Y && pos.Y <= m_rect.LowerRightCorner.Y;
    if (!inside) {
        // Leaving the area ends a held touch, since a release outside would not reach the switch
        // below.
        if (s_mouseDown) {
            s_mouseDown = false;
            touchEnded(pos, 1);
        }
        return false;
    }
    switch (event.MouseInput.Event) {
    case vantry::EMIE_LMOUSE_PRESSED_DOWN:
        s_mouseDown = true;
        touchBegan(pos, 1);
        return true;
    case vantry::EMIE_LMOUSE_LEFT_UP:
        s_mouseDown = false;
        touchEnded(pos, 1);
        return true;
    case vantry::EMIE_MOUSE_MOVED:
        if (s_mouseDown)
            touchMoved(pos, 1);
        return true;
    default:
        return false;
    }
}
