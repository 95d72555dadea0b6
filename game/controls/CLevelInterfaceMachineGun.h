// CLevelInterfaceMachineGun, CLevelInterfaceMech, CLevelInterfaceBike: the small interfaces of
// the mounted gun, the mech and the bike: the control scheme, plus an exit button at the gun.
// Each hides the HUD's weapon and grenade parts while it is enabled, and draws its controls at
// full opacity. Only the gun shows the level countdown; it keeps running in the mech and on the
// bike, unseen.
#pragma once

#include "game/controls/CLevelInterfaceCommon.h"

#include <memory>

class CButtonSpr;

class CLevelInterfaceMachineGun : public CLevelInterfaceCommon
{
public:
    explicit CLevelInterfaceMachineGun(ILevelInterfaceHost* level);
    ~CLevelInterfaceMachineGun() override;

    void Update(int ms) override;
    void Draw() override;
    void EnableControls(bool on) override;
    void ShowInteractButton(bool) override {}
    bool IsThisKindOf(int kind) const override { return kind == 1; }
    void EnableCustomizeMode(bool on) override;
    void ResetCustomization() override;
    bool SaveCustomization(vantry::io::IWriteFile* file) override;
    bool LoadCustomization(vantry::io::IReadFile* file) override;

    // The gun's player mode allows or forbids leaving; applied at once while current.
    void EnableExitButton(bool allowed);
    CButtonSpr* GetExitButton() const { return m_exit.get(); }

private:
    std::unique_ptr<CButtonSpr> m_exit;
    bool m_exitAllowed = true;
};

class CLevelInterfaceMech : public CLevelInterfaceCommon
{
public:
    explicit CLevelInterfaceMech(ILevelInterfaceHost* level);

    void Update(int ms) override { UpdateTimer(ms); }
    void Draw() override;
    void EnableControls(bool on) override;
    void ShowInteractButton(bool) override {}
    bool IsThisKindOf(int kind) const override { return kind == 2; }
    void EnableCustomizeMode(bool on) override;
    void ResetCustomization() override;
    bool SaveCustomization(vantry::io::IWriteFile*) override { return true; }
    bool LoadCustomization(vantry::io::IReadFile*) override { return true; }
};

class CLevelInterfaceBike : public CLevelInterfaceCommon
{
public:
    // Under an OpenGL ES 2 driver the bike always takes ControlScheme, without touching the
    // settings; otherwise the settings' scheme.
    CLevelInterfaceBike(ILevelInterfaceHost* level, bool openGLES2);

    void Update(int ms) override { UpdateTimer(ms); }
    void Draw() override;
    void EnableControls(bool on) override;
    void ShowInteractButton(bool) override {}
    void EnableCustomizeMode(bool on) override;
    void ResetCustomization() override;
    bool SaveCustomization(vantry::io::IWriteFile*) override { return true; }
    bool LoadCustomization(vantry::io::IReadFile*) override { return true; }
};
