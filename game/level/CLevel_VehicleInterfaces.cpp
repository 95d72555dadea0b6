// The level's interface switches for the player's vehicles: the mounted gun, the mech and the
// bike take their own interfaces, and leaving one brings the on-foot interface back.
#include "game/level/CLevel.h"

#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CLevelInterfaceMachineGun.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/ILevelInterface.h"

namespace {

// The target's scheme, or null when the level cannot switch (no interfaces yet, or no
// interface current: the level is not in play).
CBaseControlScheme* VehicleInterfaceEnter(CLevel& level, CLevelInterfaceCommon* target)
{
    // Null has a second meaning: a target without a scheme also returns it, although the switch
    // has been made by then. Callers therefore check the target and the current interface
    // themselves beforehand, and treat a null scheme only as nothing to configure.
    if (target == nullptr || level.m_currentInterface == nullptr)
        return nullptr;
    // The outgoing interface must be turned off before the pointer is replaced, or its controls
    // would stay on. The target's controls are left to the caller, which enables them after
    // setting up the scheme.
    level.m_currentInterface->EnableControls(false);
    level.m_currentInterface = target;
    return target->GetControlScheme();
}

} // namespace

// The cast to the machine gun's own class is needed for EnableExitButton. Of the scheme's
// controls, only move, jump and second shot are set; rotating and the main shot keep their state.
void CLevel::SwitchToMachineGunInterface(bool exitAllowed, bool secondFire)
{
    auto* gun = m_interfaces ? dynamic_cast<CLevelInterfaceMachineGun*>(m_interfaces->MachineGun()) : nullptr;
    if (gun == nullptr || m_currentInterface == nullptr)
        return;
    CBaseControlScheme* scheme = VehicleInterfaceEnter(*this, gun);
    gun->EnableExitButton(exitAllowed);
    if (scheme != nullptr) {
        scheme->EnableMoveControl(false);
        scheme->EnableJumpControl(false);
        scheme->EnableShootSecondControl(secondFire);
    }
    gun->EnableControls(true);
}

void CLevel::SwitchToMechInterface()
{
    CLevelInterfaceCommon* mech = m_interfaces ? m_interfaces->Mech() : nullptr;
    if (mech == nullptr || m_currentInterface == nullptr)
        return;
    if (CBaseControlScheme* scheme = VehicleInterfaceEnter(*this, mech)) {
        scheme->EnableShootSecondControl(true);
        scheme->EnableJumpControl(false);
    }
    mech->EnableControls(true);
}

// Also turns rotating off, which the gun and mech switches leave alone. SwitchToOnFootInterface
// restores it only when called with enableRotate true.
void CLevel::SwitchToBikeInterface()
{
    CLevelInterfaceCommon* bike = m_interfaces ? m_interfaces->Bike() : nullptr;
    if (bike == nullptr || m_currentInterface == nullptr)
        return;
    if (CBaseControlScheme* scheme = VehicleInterfaceEnter(*this, bike)) {
        scheme->EnableJumpControl(false);
        scheme->EnableRotateControl(false);
        scheme->EnableShootSecondControl(false);
    }
    bike->EnableControls(true);
}

// The wish is recorded even when no interface is current to show the button.
void CLevel::ShowInteractButton(bool show)
{
    m_interactButtonShown = show;
    if (auto* current = dynamic_cast<CLevelInterfaceCommon*>(m_currentInterface))
        current->ShowInteractButton(show);
}

// Sets the on-foot interface directly, so unlike the switches it also works when no interface is
// current. It undoes what the vehicle switches turned off in a scheme. With controlsOn false the
// controls are not enabled here, but they are not turned off either.
void CLevel::ResetInterfacesForRespawn(bool secondFire, bool controlsOn)
{
    if (!m_interfaces || m_interfaces->Normal() == nullptr)
        return;
    CLevelInterfaceNormal* normal = m_interfaces->Normal();
    normal->ShowInteractButton(false);
    for (CLevelInterfaceCommon* vehicle : {m_interfaces->MachineGun(), m_interfaces->Mech(), m_interfaces->Bike()})
        if (vehicle != nullptr)
            vehicle->EnableControls(false);
    m_currentInterface = normal;
    if (CBaseControlScheme* scheme = normal->GetControlScheme()) {
        scheme->EnableMoveControl(true);
        scheme->EnableRotateControl(true);
        scheme->EnableShootControl(true);
        scheme->EnableJumpControl(true);
        scheme->EnableShootSecondControl(secondFire);
    }
    if (controlsOn)
        normal->EnableControls(true);
}

// False for enableMove or enableRotate leaves that control as it was; it does not disable it.
// Second shot is not touched, so a caller that needs it in a known state must set it separately.
void CLevel::SwitchToOnFootInterface(bool enableMove, bool enableRotate)
{
    if (m_normalInterface == nullptr || m_currentInterface == nullptr)
        return;
    m_currentInterface->EnableControls(false);
    m_currentInterface = m_normalInterface;
    auto* normal = dynamic_cast<CLevelInterfaceCommon*>(m_normalInterface);
    if (CBaseControlScheme* scheme = normal != nullptr ? normal->GetControlScheme() : nullptr) {
        scheme->EnableJumpControl(true);
        if (enableMove)
            scheme->EnableMoveControl(true);
        if (enableRotate)
            scheme->EnableRotateControl(true);
    }
    // These calls go through the interface itself, so they take effect even when it has no scheme.
    m_currentInterface->EnableJump(true);
    m_currentInterface->EnableControls(true);
}
