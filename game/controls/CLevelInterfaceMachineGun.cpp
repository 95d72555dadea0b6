/*
 * Puts the borrowed control scheme to work for three player modes and adds an exit button for the
 * first. EnableControls switches the scheme and the HUD together through one helper, Draw paints
 * the scheme, and the customize calls are passed on to it. The exit button is owned here and
 * polled in Update, which asks the level to end the interaction when it is pressed.
 */
#include "game/controls/CLevelInterfaceMachineGun.h"

#include "game/app/AppGlobals.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CHud.h"
#include "game/controls/ILevelInterfaceHost.h"

namespace {

// The scheme and the HUD as every vehicle interface sets them: weapons and grenades hidden.
void VehicleInterfaceEnable(ILevelInterfaceHost* level, CBaseControlScheme* scheme, bool on)
{
    // Done before the HUD is looked up, so the scheme is switched even when there is no HUD.
    if (scheme)
        scheme->SetEnabled(on);
    CHud* hud = level ? level->GetHud() : nullptr;
    if (!hud)
        return;
    hud->m_shown = on;
    // False in both directions: disabling a vehicle interface does not bring these parts back. The
    // on-foot interface sets them again from its own buttons in its EnableControls.
    hud->EnabledGrenades(false);
    hud->EnabledWeapons(false);
}

} // namespace

CLevelInterfaceMachineGun::CLevelInterfaceMachineGun(ILevelInterfaceHost* level)
    : CLevelInterfaceCommon(level)
{
    m_exit.reset(
        new CButtonSpr(10, g_ScreenH / 2 - 39, InterfaceSprite(), 88, 89, -1, 1, 17, 0, 0));
    m_exit->m_priority = ETP_HIGH;
    SetControlSchemeByIndex(GetControlSchemeIndex());
}

CLevelInterfaceMachineGun::~CLevelInterfaceMachineGun() = default;

void CLevelInterfaceMachineGun::EnableControls(bool on)
{
    // A forbidden exit stays off when the controls come back on.
    m_exit->SetEnabled(on && m_exitAllowed);
    VehicleInterfaceEnable(m_level, m_scheme, on);
}

void CLevelInterfaceMachineGun::EnableExitButton(bool allowed)
{
    // Stored first because EnableControls reads it. While another interface is current, just the
    // flag changes, and the next EnableControls applies it.
    m_exitAllowed = allowed;
    if (m_level && m_level->IsCurrentInterface(this))
        EnableControls(true);
}

void CLevelInterfaceMachineGun::Update(int ms)
{
    UpdateTimer(ms);
    m_exit->Update();
    if (m_exit->Pressed() && m_level)
        m_level->PlayerUnInteract();
}

void CLevelInterfaceMachineGun::Draw()
{
    if (m_exit->IsEnabled())
        m_exit->Draw(255);
    if (m_scheme)
        m_scheme->Draw(255);
    DrawTimer(InterfaceSprite(), BigFont(), 255);
}

void CLevelInterfaceMachineGun::EnableCustomizeMode(bool on)
{
    if (m_scheme)
        m_scheme->EnableCustomizeMode(on);
    m_exit->EnableCustomizeMode(on);
}

void CLevelInterfaceMachineGun::ResetCustomization()
{
    if (m_scheme)
        m_scheme->ResetCustomization();
    // The same place as in the constructor; change both together.
    m_exit->SetPosX(10);
    m_exit->SetPosY(short(g_ScreenH / 2 - 39));
}

bool CLevelInterfaceMachineGun::SaveCustomization(vantry::io::IWriteFile* file)
{
    m_exit->Save(file);
    return true;
}

bool CLevelInterfaceMachineGun::LoadCustomization(vantry::io::IReadFile* file)
{
    m_exit->Load(file);
    return true;
}

CLevelInterfaceMech::CLevelInterfaceMech(ILevelInterfaceHost* level)
    : CLevelInterfaceCommon(level)
{
    SetControlSchemeByIndex(GetControlSchemeIndex());
}

void CLevelInterfaceMech::Draw()
{
    if (m_scheme)
        m_scheme->Draw(255);
}

void CLevelInterfaceMech::EnableControls(bool on)
{
    VehicleInterfaceEnable(m_level, m_scheme, on);
}

void CLevelInterfaceMech::EnableCustomizeMode(bool on)
{
    if (m_scheme)
        m_scheme->EnableCustomizeMode(on);
}

void CLevelInterfaceMech::ResetCustomization()
{
    if (m_scheme)
        m_scheme->ResetCustomization();
}

CLevelInterfaceBike::CLevelInterfaceBike(ILevelInterfaceHost* level, bool openGLES2)
    : CLevelInterfaceCommon(level)
{
    // Here m_schemeIndex keeps the settings' index from the base constructor, so it need not match
    // the scheme taken.
    if (openGLES2)
        m_scheme = level ? level->GetBuiltControlScheme(0) : nullptr;
    else
        SetControlSchemeByIndex(GetControlSchemeIndex());
}

void CLevelInterfaceBike::Draw()
{
    if (m_scheme)
        m_scheme->Draw(255);
}

void CLevelInterfaceBike::EnableControls(bool on)
{
    VehicleInterfaceEnable(m_level, m_scheme, on);
}

void CLevelInterfaceBike::EnableCustomizeMode(bool on)
{
    if (m_scheme)
        m_scheme->EnableCustomizeMode(on);
}

void CLevelInterfaceBike::ResetCustomization()
{
    if (m_scheme)
        m_scheme->ResetCustomization();
}
