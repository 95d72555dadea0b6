// CLevelInterfaces: the level's in-game interfaces and what they borrow from it. The level
// owns one of these from Init on: the eight control schemes in build order (ControlScheme,
// ControlScheme1 to 5, ControlScheme7, ControlScheme8, each built disabled), the adaptor
// through which the interfaces ask the level (ILevelInterfaceHost), and the five interfaces
// (on foot, mounted gun, sniper, mech, bike) built in that order with their controls off.
// Main thread only.
#pragma once

#include "game/controls/ILevelInterfaceHost.h"

#include <array>
#include <memory>

class CLevel;
class CLevelInterfaceCommon;
class CLevelInterfaceNormal;
class CLevelInterfaceSniper;

// The level as its interfaces see it. Without a player the player's queries give the host's
// neutral answers.
class CLevelInterfaceHostAdaptor : public ILevelInterfaceHost
{
public:
    CLevelInterfaceHostAdaptor(CLevel& level, const std::array<CBaseControlScheme*, 8>& schemes)
        : m_level(level), m_schemes(schemes)
    {
    }

    CBaseControlScheme* GetBuiltControlScheme(int order) override;
    CHud* GetHud() override;
    bool IsCurrentInterface(const ILevelInterface* i) const override;
    int GetCinematicAlpha() const override;
    // The letterbox is shown or moving (a cinematic, or a dialog's bars): the sniper view ends.
    bool AreCinematicBarsActive() const override;
    bool HasPlayer() const override;
    // The sniper view: the level's weapon field of view and its slider, leaving the view, and
    // the look of the level's player slowed between its two sniper sensitivities.
    float GetWeaponFOV() const override;
    void SetWeaponFOV(float degrees) override;
    void WeaponUnAim() override;
    float GetSniperSensitivity() const override;
    float GetSniperSensitivityMax() const override;
    void SetLookSensitivityFactor(float factor) override;
    // The on-foot interact button and the mounted gun's exit button: the player interacts with
    // the object in reach, or un-interacts with the gun it mans.
    void PlayerInteract() override;
    // The on-foot HUD's JUMP button: the player on foot jumps (when it stands and may).
    void PlayerJump() override;
    void PlayerUnInteract() override;
    void DrawNumericText(int digits, const char* text) override;

    // The player component's walk of this frame, and its request for a jump in mid-air (the
    // flag its double jump in a match waits for: the jump control pressed again in the air).
    bool PlayerWalkedThisFrame() const override;
    bool GetMidAirJumpRequest() const override;
    void SetMidAirJumpRequest() override;
    // The in-game state is the state stack's top; a level driven without states (tools,
    // tests) counts as on top, so its interface keeps running.
    bool IsInGameStateOnTop() const override;
    // The level's own blink countdown of the power controls.
    int& BlinkCountdown() override;

    // The on-foot player's state, weapons and normal power, from the level's player component
    // and its weapon and power managers (the weapon carousel, its reload tap, the ammunition
    // digits and the grenade button act on them). Without a player the host's defaults hold.
    int GetPlayerState() const override;
    int GetWeaponIdCount() const override;
    int GetWeaponIdAt(int i) const override;
    int GetWeaponIndexById(int id) const override;
    bool IsWeaponUsable(int index) const override;
    CSprite* GetWeaponHudIcon(int index) const override;
    int GetCurrentWeaponIndex() const override;
    void SetCurrentWeapon(int index, int direction) override;
    void ReloadWeapon() override;
    bool CurrentWeaponCanBeReloaded() const override;
    int GetLoadedAmmo() const override;
    int GetReserveAmmo() const override;
    int GetMaxAmmo() const override;
    int GetCurrentNormalPower() const override;
    int GetNormalPowerCrtAmmo() const override;
    bool CanUsePower(bool special) const override;
    // The special powers' button: the player's power manager's special slots.
    int GetSpecialPowersSlotsCount() const override;
    bool IsSpecialPowerOnSlotAvailable(int slot) const override;
    bool CanUseSpecialPower(int slot) const override;
    int GetPowerTypeOnSlot(int slot) const override;
    void SetSpecialPower(int slot) override;
    void SetCurrentSpecialPower(int slot, int direction) override;
    void UseSpecialPower() override;
    // The grenade button: the current normal power when it can be used.
    void PlayerUsePower() override;
    // The level's gates of the weapon carousel, the special-power selector and the normal-power
    // buttons: a tutorial opens them one by one, a frozen or waiting match player has the
    // first and the last closed (the on-foot interface reads them whenever it is enabled).
    bool GateWeaponButtons() const override;
    bool GateSpecialPower() const override;
    bool GateNormalPower() const override;
    // A match runs, and the power its loadout brought (the HUD's match buttons read both).
    bool IsMultiplayerGame() const override;
    int GetMatchLoadoutPowerType() const override;

private:
    CLevel& m_level;
    const std::array<CBaseControlScheme*, 8>& m_schemes;
};

class CLevelInterfaces
{
public:
    // Builds the schemes, then the interfaces; every interface ends with its controls off.
    explicit CLevelInterfaces(CLevel& level);
    ~CLevelInterfaces();
    CLevelInterfaces(const CLevelInterfaces&) = delete;
    CLevelInterfaces& operator=(const CLevelInterfaces&) = delete;

    CLevelInterfaceNormal* Normal() const { return m_normal.get(); }
    CLevelInterfaceSniper* Sniper() const { return m_sniper.get(); }
    CLevelInterfaceCommon* MachineGun() const { return m_machineGun.get(); }
    CLevelInterfaceCommon* Mech() const { return m_mech.get(); }
    CLevelInterfaceCommon* Bike() const { return m_bike.get(); }
    CBaseControlScheme* Scheme(int order) const;
    ILevelInterfaceHost& Host() { return m_host; }

private:
    std::array<CBaseControlScheme*, 8> m_schemes{};
    std::array<std::unique_ptr<CBaseControlScheme>, 8> m_ownedSchemes;
    CLevelInterfaceHostAdaptor m_host;
    // Declared after the schemes and the host: the interfaces go first.
    std::unique_ptr<CLevelInterfaceNormal> m_normal;
    std::unique_ptr<CLevelInterfaceCommon> m_machineGun;
    std::unique_ptr<CLevelInterfaceSniper> m_sniper;
    std::unique_ptr<CLevelInterfaceCommon> m_mech;
    std::unique_ptr<CLevelInterfaceCommon> m_bike;
};
