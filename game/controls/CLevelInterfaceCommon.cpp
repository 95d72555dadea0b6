/*
 * Keeps the settings' scheme index, the index field and the borrowed scheme in step, and runs and
 * paints the countdown. A derived constructor normally passes the stored index to
 * SetControlSchemeByIndex; from then on m_scheme points at a scheme the level built, or is null.
 * UpdateTimer and DrawTimer share m_iTimer, where a value below zero means stopped.
 */
#include "game/controls/CLevelInterfaceCommon.h"

#include "game/app/AppGlobals.h"
#include "game/app/CGameSettings.h"
#include "game/controls/ILevelInterfaceHost.h"
#include "game/menus/Font.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"

#include <cstdio>

// m_scheme is still null after this; the derived constructor has to choose one.
CLevelInterfaceCommon::CLevelInterfaceCommon(ILevelInterfaceHost* level)
    : m_level(level), m_schemeIndex(GetControlSchemeIndex())
{
}

void CLevelInterfaceCommon::Reset()
{
    // The countdown is static, so this stops it for every interface. Zero would not do: DrawTimer
    // still paints at 0.
    m_iTimer = -1.0f;
}

int CLevelInterfaceCommon::GetControlSchemeIndex()
{
    return CGameSettings::Singleton ? CGameSettings::Singleton->m_controlScheme : 0;
}

void CLevelInterfaceCommon::SetControlSchemeByIndex(int i)
{
    m_schemeIndex = i;
    // Settings index to the level's build order; ControlScheme5 is never chosen.
    int order = 0;
    // Index 5 asks for build order 6 and index 8 for 7; 6, 7 and negative values leave order at 0.
    if (i >= 0 && i <= 4)
        order = i;
    else if (i == 5)
        order = 6;
    else if (i == 8)
        order = 7;
    const bool known = (i >= 0 && i <= 5) || i == 8;
    if (CGameSettings::Singleton)
        CGameSettings::Singleton->m_controlScheme = known ? i : 0;
    m_scheme = m_level ? m_level->GetBuiltControlScheme(order) : nullptr;
}

void CLevelInterfaceCommon::UpdateTimer(int ms)
{
    if (m_iTimer >= 0.0f)
        m_iTimer -= float(ms) * 0.001f;
}

void CLevelInterfaceCommon::DrawTimer(CSprite* sprite, CFont* font, int alpha)
{
    if (m_iTimer < 0.0f)
        return;
    if (sprite)
        sprite->PaintFrame(119, (g_ScreenW - 118) / 2, 48, 0, 0, 0, alpha & 255);
    if (font) {
        char text[16];
        // The cast drops the fraction: 9.7 seconds left shows 9, and the last second shows 0.
        std::snprintf(text, sizeof text, "%d", int(m_iTimer));
        font->DrawString(text, g_ScreenW / 2, 72, 17, (unsigned char)(alpha & 255), 0, 65536,
                         nullptr);
    }
}

CSprite* CLevelInterfaceCommon::InterfaceSprite()
{
    return CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite("interface.bsprite")
                                     : nullptr;
}

CFont* CLevelInterfaceCommon::BigFont()
{
    if (!CSpriteManager::Singleton)
        return nullptr;
    if (CSpriteManager::Singleton->ExistsFont("menu_font_big.bsprite"))
        return CSpriteManager::Singleton->GetFont("menu_font_big.bsprite");
    return CSpriteManager::Singleton->GetFont("menu_font_medium.bsprite");
}
