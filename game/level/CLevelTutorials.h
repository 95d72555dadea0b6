// CLevelTutorials: the level's tutorial steps and what they borrow from it. The level owns one
// from Init on. Each start of a step makes a new step object of its kind (the kind's previous
// object is kept until then, so a step that ends itself inside its own update is never freed
// under it) and makes it the level's current tutorial through a small run wrapper that the
// frame updates, skips and asks for its kind. The steps reach the level, its interfaces, HUD
// and player through CLevelTutorialHostAdaptor, which gives the host's neutral answers while
// the level has no player. Main thread only.
#pragma once

#include "game/controls/ILevelTutorialHost.h"
#include "game/level/LevelFrameHooks.h"

#include <array>
#include <memory>

class CLevel;
class ILevelTutorial;

class CLevelTutorialHostAdaptor : public ILevelTutorialHost
{
public:
    explicit CLevelTutorialHostAdaptor(CLevel& level) : m_level(level) {}

    CLevelInterfaceNormal* GetOnFootInterface() override;
    CBaseControlScheme* GetCurrentScheme() override;
    CHud* GetHud() override;
    void StopTutorial() override;
    void SetCinematicBars(bool on, int ms) override;
    void OpenGate(EGate gate) override;
    bool IsGateOpen(EGate gate) const override;
    // The level's HUD delay: the countdown that runs while the HUD gate is open.
    int GetHudDelay() const override;
    int GetPostEffectId() const override;
    bool IsLeftHanded() const override;
    bool GetTutorialField(int field, int& value) const override;
    bool FindObject(int instanceId, vantry::core::vector3df& position) const override;
    vantry::core::vector3df GetPlayerPosition() const override;
    vantry::core::vector3df GetPlayerFacing() const override;
    // The player object's pitch (degrees) and its turns.
    float GetPlayerPitch() const override;
    void RotatePlayerYaw(float degrees) override;
    void RotatePlayerPitch(float degrees) override;
    void ResetPlayerControl() override;
    bool PlayerWalkedThisFrame() const override;
    void SetWeaponVisible(bool on) override;
    // The current weapon's loaded rounds (first fire mode) and its full clip; 0 without one.
    int GetLoadedAmmo() const override;
    int GetMaxRechargeAmmo() const override;
    float GetHealth() const override;
    float GetMaxHealth() const override;
    void SetHealth(float health) override;
    void StopHealthRegeneration() override;

private:
    CLevel& m_level;
};

// A running step as the level's frame sees it.
class CLevelTutorialRun : public ILevelTutorialStep
{
public:
    CLevelTutorialRun(std::unique_ptr<ILevelTutorial> step, int kind);
    ~CLevelTutorialRun() override;
    void Update(int dt) override;
    void Skip() override;
    int GetTutorialKind() const override { return m_kind; }
    ILevelTutorial* Step() const { return m_step.get(); }

private:
    std::unique_ptr<ILevelTutorial> m_step;
    int m_kind;
};

class CLevelTutorials
{
public:
    explicit CLevelTutorials(CLevel& level);
    ~CLevelTutorials();
    CLevelTutorials(const CLevelTutorials&) = delete;
    CLevelTutorials& operator=(const CLevelTutorials&) = delete;

    static constexpr int KINDS = 11;  // ILevelTutorialStep::E_KIND, two slots unused
    // Makes a new step of the kind (ILevelTutorialStep::E_KIND) and calls its Init; null for
    // an unused or unknown kind. The kind's previous step object goes when the next one of
    // that kind starts, not before.
    CLevelTutorialRun* Start(int kind);
    // The kind's last step, or null.
    CLevelTutorialRun* Get(int kind) const;
    // Deletes the kind's last step (a respawn's: the steps of the life before go); nothing for
    // a kind without one. Not while that step updates.
    void Drop(int kind);
    ILevelTutorialHost& Host() { return m_host; }

private:
    CLevelTutorialHostAdaptor m_host;
    std::array<std::unique_ptr<CLevelTutorialRun>, KINDS> m_runs;
    // A replaced step is kept until the next start, in case it is the one updating now.
    std::unique_ptr<CLevelTutorialRun> m_replaced;
};
