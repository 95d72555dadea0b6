// ILevelInterfaceHost: what the level interfaces (on foot, sniper, mounted gun, mech, bike) ask
// of the level and its player. The level implements it; tests give a small one. It keeps the
// interfaces free of the level's and the player's classes, which change with their own work.
// Main thread only.
#pragma once

class CBaseControlScheme;
class CHud;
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
};
