// ILevelTutorialHost: what the tutorial steps ask of the level and its player. The level
// implements it; tests give a small one. Main thread only.
#pragma once

#include "engine/core/vector3d.h"

class CBaseControlScheme;
class CHud;
class CLevelInterfaceNormal;

class ILevelTutorialHost
{
public:
    enum EGate { GATE_WEAPON_BUTTONS, GATE_SPECIAL_POWER, GATE_HUD, GATE_NORMAL_POWER };

    virtual ~ILevelTutorialHost() = default;

    // The on-foot interface (its scheme takes the enabling calls) and the current interface's
    // scheme (its controls place the arrows); either may be null.
    virtual CLevelInterfaceNormal* GetOnFootInterface() = 0;
    virtual CBaseControlScheme* GetCurrentScheme() = 0;
    virtual CHud* GetHud() { return nullptr; }
    // Makes no step current and hides the HUD's tutorial animation.
    virtual void StopTutorial() = 0;
    // The cinematic bars over ms (0 removes them), never entering cinematic mode.
    virtual void SetCinematicBars(bool on, int ms) { (void)on, (void)ms; }
    virtual void OpenGate(EGate gate) { (void)gate; }
    virtual bool IsGateOpen(EGate gate) const { (void)gate; return true; }
    // The HUD's start delay, ms left.
    virtual int GetHudDelay() const { return 0; }
    // -1 while no post effect runs.
    virtual int GetPostEffectId() const { return -1; }
    // The settings' left-handed flag.
    virtual bool IsLeftHanded() const { return false; }

    // The tutorial record's ten integers (1 to 10); false when the level has no record.
    virtual bool GetTutorialField(int field, int& value) const { (void)field, (void)value; return false; }
    // The position of an object of the player's zone by instance id; false when missing.
    virtual bool FindObject(int instanceId, vantry::core::vector3df& position) const
    {
        (void)instanceId, (void)position;
        return false;
    }

    // The player.
    virtual vantry::core::vector3df GetPlayerPosition() const { return {0, 0, 0}; }
    // Normalised view direction.
    virtual vantry::core::vector3df GetPlayerFacing() const { return {1, 0, 0}; }
    virtual float GetPlayerPitch() const { return 0.0f; }
    virtual void RotatePlayerYaw(float degrees) { (void)degrees; }
    virtual void RotatePlayerPitch(float degrees) { (void)degrees; }
    virtual void ResetPlayerControl() {}
    virtual bool PlayerWalkedThisFrame() const { return false; }
    virtual void SetWeaponVisible(bool on) { (void)on; }
    virtual int GetLoadedAmmo() const { return 0; }
    virtual int GetMaxRechargeAmmo() const { return 0; }
    virtual float GetHealth() const { return 0.0f; }
    virtual float GetMaxHealth() const { return 100.0f; }
    virtual void SetHealth(float health) { (void)health; }
    virtual void StopHealthRegeneration() {}
};
