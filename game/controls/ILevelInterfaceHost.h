// ILevelInterfaceHost: what the level interfaces (on foot, sniper, mounted gun, mech, bike) ask
// of the level and its player. The level implements it; tests give a small one. It keeps the
// interfaces free of the level's and the player's classes, which change with their own work.
// Main thread only.
#pragma once

class CBaseControlScheme;
class CHud;
class CSprite;
class ILevelInterface;

class ILevelInterfaceHost
{
public:
    virtual ~ILevelInterfaceHost() = default;

    // The level's schemes in the order it builds them: ControlScheme, ControlScheme1 to
    // ControlScheme5, ControlScheme7, ControlScheme8 (0 to 7); null when not built.
    virtual CBaseControlScheme* GetBuiltControlScheme(int order) = 0;
    // Null while the level has no HUD.
    virtual CHud* GetHud() { return nullptr; }
    virtual bool IsCurrentInterface(const ILevelInterface* i) const = 0;
    // 0 to 255: the fade of the 2D controls while the cinematic bars come and go.
    virtual int GetCinematicAlpha() const { return 255; }
    virtual bool AreCinematicBarsActive() const { return false; }

    // Sniper aim: the weapon's field of view in degrees, and the end of aiming.
    virtual float GetWeaponFOV() const { return 35.0f; }
    virtual void SetWeaponFOV(float degrees) { (void)degrees; }
    virtual void WeaponUnAim() {}

    // The on-foot player: false while the level has none (nothing below is then called).
    virtual bool HasPlayer() const { return false; }
    virtual float GetSniperSensitivity() const { return 1.0f; }
    virtual float GetSniperSensitivityMax() const { return 1.0f; }
    virtual void SetLookSensitivityFactor(float factor) { (void)factor; }
    // Leaves the mounted gun.
    virtual void PlayerUnInteract() {}

    // --- On foot (the player component, its weapon and power managers, the level's gates) ---
    // The player component's state: 1 in the air, 2 in a cinematic.
    virtual int GetPlayerState() const { return 0; }
    virtual bool PlayerWalkedThisFrame() const { return false; }
    virtual void PlayerJump() {}
    // The mid-air jump request of the player component.
    virtual bool GetMidAirJumpRequest() const { return false; }
    virtual void SetMidAirJumpRequest() {}
    virtual void PlayerInteract() {}
    virtual void PlayerUsePower() {}

    // Weapons: the ordered id list (the ids on the selector's slots, 0 for an empty slot); an
    // index for an id (-1 when unknown); whether the weapon at an index has a component, is
    // available and can be used; its HUD icon (frame 1).
    virtual int GetWeaponIdCount() const { return 0; }
    virtual int GetWeaponIdAt(int i) const { (void)i; return -1; }
    virtual int GetWeaponIndexById(int id) const { (void)id; return -1; }
    virtual bool IsWeaponUsable(int index) const { (void)index; return false; }
    virtual CSprite* GetWeaponHudIcon(int index) const { (void)index; return nullptr; }
    virtual int GetCurrentWeaponIndex() const { return -1; }
    // direction: 1 when the swipe went right, else -1.
    virtual void SetCurrentWeapon(int index, int direction) { (void)index, (void)direction; }
    virtual void ReloadWeapon() {}
    virtual bool CurrentWeaponCanBeReloaded() const { return false; }
    // The current weapon's first fire mode: loaded rounds, reserve (-1 infinite), maximum.
    virtual int GetLoadedAmmo() const { return 0; }
    virtual int GetReserveAmmo() const { return -1; }
    virtual int GetMaxAmmo() const { return 0; }

    // Powers: special slots, their type (3 paralyze, 4 slow, 7 melee), use; the current normal
    // power (0 grenade, 1 mines, 2 flash grenade, 3 health pack, 4 the fifth) and its ammunition.
    virtual int GetSpecialPowersSlotsCount() const { return 0; }
    virtual bool IsSpecialPowerOnSlotAvailable(int slot) const { (void)slot; return false; }
    virtual bool CanUseSpecialPower(int slot) const { (void)slot; return false; }
    virtual int GetPowerTypeOnSlot(int slot) const { (void)slot; return -1; }
    virtual void SetSpecialPower(int slot) { (void)slot; }
    virtual void SetCurrentSpecialPower(int slot, int direction) { (void)slot, (void)direction; }
    virtual bool CanUsePower(bool special) const { (void)special; return false; }
    virtual void UseSpecialPower() {}
    virtual int GetCurrentNormalPower() const { return 0; }
    virtual int GetNormalPowerCrtAmmo() const { return -1; }

    // The level's tutorial gates and play state.
    virtual bool GateWeaponButtons() const { return true; }
    virtual bool GateSpecialPower() const { return true; }
    virtual bool GateNormalPower() const { return true; }
    virtual bool IsMultiplayerGame() const { return false; }
    // The normal power chosen in the match loadout (0 by default).
    virtual int GetMatchLoadoutPowerType() const { return 0; }
    // Whether the in-game state is on top of the state stack.
    virtual bool IsInGameStateOnTop() const { return true; }
    // The level's blink countdown of the power controls, ms (below 0 when not blinking).
    virtual int& BlinkCountdown() { return m_blink; }
    // Writes a number text into a HUD digits node: 0 grenade digits, 1 and 2 the ammunition.
    virtual void DrawNumericText(int digits, const char* text) { (void)digits, (void)text; }

private:
    int m_blink = -1;
};
