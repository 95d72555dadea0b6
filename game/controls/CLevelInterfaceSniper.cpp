/*
 * Turns the touch controls of an aimed weapon into calls on the level: the exit button ends
 * aiming, and the zoom slider drives the weapon's field of view and the look sensitivity. The
 * slider's value is the working copy, which ShowInteractButton fills from the weapon and Update
 * writes back after a touch or a step. ZoomIn and ZoomOut change just the slider and raise a flag,
 * so the weapon follows at the next Update. Exit and zoom stay disabled until
 * ShowInteractButton(true).
 */
#include "game/controls/CLevelInterfaceSniper.h"

#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "game/app/AppGlobals.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CScrollBar.h"
#include "game/controls/ILevelInterfaceHost.h"
#include "game/sound/AuvoSoundManager.h"

#include <algorithm>

CLevelInterfaceSniper::CLevelInterfaceSniper(ILevelInterfaceHost* level)
    : CLevelInterfaceCommon(level)
{
    CSprite* sprite = InterfaceSprite();
    m_exit.reset(new CButtonSpr(10, g_ScreenH / 2 - 39, sprite, 88, 89, -1, 1, 17, 0, 0));
    m_exit->m_priority = ETP_HIGH;
    m_exit->SetEnabled(false);
    m_zoom.reset(new CSlider(g_ScreenW - 30, g_ScreenH / 2 - 40, sprite, 44, 44, 45, 46, MaxFov,
                             MinFov, DefaultFov, 0, 20));
    m_zoom->m_priority = ETP_HIGH;
    m_zoom->SetEnabled(false);
    m_third.reset(new CButtonSpr(24, 5, sprite, 247, 248, -1, 1, 17, 0, 0));
    m_third->SetEnabled(false);
    SetControlSchemeByIndex(GetControlSchemeIndex());
}

// Defined here, where the button and slider types are complete, because the header only
// forward-declares what its unique_ptr members delete.
CLevelInterfaceSniper::~CLevelInterfaceSniper() = default;

void CLevelInterfaceSniper::ShowInteractButton(bool show)
{
    m_controlsShown = show;
    m_exit->SetEnabled(show);
    m_zoom->SetEnabled(show);
    m_third->SetEnabled(show);
    // The value must come from the weapon before the next two calls: both the knob's position and
    // the sensitivity are worked out from it.
    if (m_level)
        m_zoom->m_value = m_level->GetWeaponFOV();
    m_zoom->CalculatePositionFromValue();
    UpdateCameraSensitivity(show);
}

void CLevelInterfaceSniper::EnableControls(bool on)
{
    if (on) {
        SetControlSchemeByIndex(GetControlSchemeIndex());
        // Exit and zoom come back only if they were shown before, while the third button returns
        // in either case.
        m_exit->SetEnabled(m_controlsShown);
        m_zoom->SetEnabled(m_controlsShown);
        m_third->SetEnabled(true);
    } else {
        m_exit->SetEnabled(false);
        m_zoom->SetEnabled(false);
        m_third->SetEnabled(false);
    }
    if (m_scheme)
        m_scheme->SetEnabled(on);
    UpdateCameraSensitivity(on);
}

void CLevelInterfaceSniper::ZoomIn()
{
    // The clamp takes m_min as the numerically larger end. With ends of 60 and 10 degrees the step
    // is 5, so 35 becomes 40 and 58 stops at 60.
    const float step = (m_zoom->m_min - m_zoom->m_max) * 10.0f / 100.0f;
    m_zoom->m_value = std::min(m_zoom->m_value + step, m_zoom->m_min);
    m_zoom->CalculatePositionFromValue();
    m_zoomChanged = true;
}

void CLevelInterfaceSniper::ZoomOut()
{
    const float step = (m_zoom->m_min - m_zoom->m_max) * 10.0f / 100.0f;
    m_zoom->m_value = std::max(m_zoom->m_value - step, m_zoom->m_max);
    m_zoom->CalculatePositionFromValue();
    m_zoomChanged = true;
}

void CLevelInterfaceSniper::UpdateCameraSensitivity(bool sniper)
{
    if (!m_level || !m_level->HasPlayer())
        return;
    if (!sniper) {
        m_level->SetLookSensitivityFactor(1.0f);
        return;
    }
    // Blends two settings, each held to 0..1, by the slider's place: m applies at m_min and s at
    // m_max. With s 0.2, m 0.8, ends 60 and 10 and a value of 35, t is 0.5 and the factor 0.5.
    const float s = std::max(0.0f, std::min(1.0f, m_level->GetSniperSensitivity()));
    const float m = std::max(0.0f, std::min(1.0f, m_level->GetSniperSensitivityMax()));
    const float t = (m_zoom->m_value - m_zoom->m_min) / (m_zoom->m_max - m_zoom->m_min);
    m_level->SetLookSensitivityFactor(s + (1.0f - t) * (m - s));
}

void CLevelInterfaceSniper::Update(int ms)
{
    UpdateTimer(ms);
    m_exit->Update();
    if (m_exit->Pressed() || (m_level && m_level->AreCinematicBarsActive()) || m_unaimRequested) {
        if (m_level)
            m_level->WeaponUnAim();
        m_unaimRequested = false;
    }
    m_zoom->Update();
    AuvoSoundManager* sounds = AuvoSoundManager::Singleton;
    if (m_zoom->IsActive() || m_zoom->Pressed() || m_zoomChanged) {
        m_zoomChanged = false;
        // Compared before SetWeaponFOV below makes the two equal, so holding the slider still
        // starts no new zoom sound.
        if (m_level && m_level->GetWeaponFOV() != m_zoom->m_value) {
            if (sounds && !sounds->IsPlaying("sfx_sniper_rifle_zoom_loop.wav"))
                sounds->Play("sfx_sniper_rifle_zoom_loop.wav", false, 0, 1, false);
            UpdateCameraSensitivity(true);
        }
        if (m_level)
            m_level->SetWeaponFOV(m_zoom->m_value);
    }
    if (m_zoom->Pressed())
        m_zooming = true;
    // The latch makes the stop sound play when a drag ends, not in every idle frame.
    if (m_zooming && !(m_zoom->Pressed() && m_zoom->IsActive())) {
        m_zooming = false;
        if (sounds)
            sounds->Play("sfx_sniper_rifle_zoom_stop.wav", false, 0, 1, false);
    }
}

void CLevelInterfaceSniper::Draw()
{
    const int alpha = m_level ? m_level->GetCinematicAlpha() : 255;
    if (m_controlsShown) {
        m_exit->Draw(alpha);
        m_zoom->Draw(alpha);
    }
    m_third->Draw(alpha);
    if (m_scheme)
        m_scheme->Draw(alpha);
    // The countdown keeps full opacity while the cinematic alpha fades the controls.
    DrawTimer(InterfaceSprite(), BigFont(), 255);
}

void CLevelInterfaceSniper::EnableCustomizeMode(bool on)
{
    if (m_scheme)
        m_scheme->EnableCustomizeMode(on);
    m_zoom->EnableCustomizeMode(on);
    m_exit->EnableCustomizeMode(on);
}

void CLevelInterfaceSniper::ResetCustomization()
{
    if (m_scheme)
        m_scheme->ResetCustomization();
    // These positions repeat the constructor's and must change together with them.
    m_exit->SetPosX(10);
    m_exit->SetPosY(short(g_ScreenH / 2 - 39));
    m_zoom->SetPosX(short(g_ScreenW - 30));
    m_zoom->SetPosY(short(g_ScreenH / 2 - 40));
}

bool CLevelInterfaceSniper::SaveCustomization(vantry::io::IWriteFile* file)
{
    m_exit->Save(file);
    m_zoom->Save(file);
    return true;
}

bool CLevelInterfaceSniper::LoadCustomization(vantry::io::IReadFile* file)
{
    // Read in the order SaveCustomization writes: exit, then zoom.
    m_exit->Load(file);
    m_zoom->Load(file);
    return true;
}
