// CLevelInterfaceNormal: the interface of the player on foot, current most of the time. Around
// the control scheme: the weapon carousel on the HUD (swipe to change weapon, tap to reload), the
// special-power selector (swipe to choose, tap to use), the HUD buttons of the normal powers
// (grenade; in matches also mines, flash grenade, health pack and a fifth power button), the
// interact button shown near an interactive object, the ammunition and power counters, two
// short notices (a pick-up and earned upgrade points) that take turns, and the countdown. It
// keeps the action flags that the tutorial steps clear and watch. Main thread only.
#pragma once

#include "engine/core/rect.h"
#include "game/controls/CLevelInterfaceCommon.h"

#include <memory>

class CButtonHud;
class CButtonHudSweep;
class CButtonSpr;
class CButtonSweep;

class CLevelInterfaceNormal : public CLevelInterfaceCommon
{
public:
    explicit CLevelInterfaceNormal(ILevelInterfaceHost* level);
    ~CLevelInterfaceNormal() override;

    void Update(int ms) override;
    void Draw() override;
    void EnableControls(bool on) override;
    void ShowInteractButton(bool show) override;
    void EnableCustomizeMode(bool on) override;
    void ResetCustomization() override;
    bool SaveCustomization(vantry::io::IWriteFile* file) override;
    bool LoadCustomization(vantry::io::IReadFile* file) override;

    // Lifts the shown interact button clear of an opening message box.
    void MoveInteractButtonUp();
    void SetChangeWeaponButtonFrames();
    void NotifyWeaponChanged(int index);
    void SetChangeSpecialPowerButtonFrames();
    void NotifySpecialPowerChanged(int slot);
    void NotifyNormalPowerChanged(int index);
    void ReloadWeapons();
    // Played gestures (the player control's keys and the tutorials).
    void SweepChangeWeaponButton(int direction);
    void PressNormalPowerButton();
    void PressSpecialPowerButton(bool next);
    // Notices, 2000 ms of game time each, one after the other.
    void ShowPowerUpInfo(CSprite* icon, int amount);
    void ShowUpgradePointsInfo(int points);
    void EnableUpperInterface(bool on);
    // The grenade, mines, flash-grenade and health-pack buttons (and their pictures and count on
    // the HUD) where the HUD puts them, or mirrored to the left for a left-handed player, whose
    // walk stick stands where they are otherwise.
    void SetPowerButtonsLeftHanded(bool left);

    CButtonHudSweep* GetWeaponSelector() const { return m_weaponSelector.get(); }
    CButtonSweep* GetSpecialPowerSelector() const { return m_powerSelector.get(); }
    CButtonSpr* GetInteractButton() const { return m_interact.get(); }
    CButtonHud* GetGrenadeButton() const { return m_grenade.get(); }
    CButtonHud* GetMinesButton() const { return m_mines.get(); }
    CButtonHud* GetFlashGrenadeButton() const { return m_flash.get(); }
    CButtonHud* GetHealthPackButton() const { return m_health.get(); }
    CButtonSpr* GetPowerButton() const { return m_power.get(); }
    int GetPickUpTime() const { return m_pickUpTime; }
    int GetPickUpAmount() const { return m_pickUpAmount; }
    CSprite* GetPickUpIcon() const { return m_pickUpIcon; }
    int GetPointsTime() const { return m_pointsTime; }

    // The action flags: set here when the player acts, cleared by the tutorial steps.
    bool m_specialPowerUsed = false;
    bool m_reloaded = false;
    bool m_weaponChanged = false;
    bool m_jumped = false;
    bool m_shot = false;
    bool m_grenadeThrown = false;
    bool m_walked = false;
    bool m_interactShown = false;
    // The last drawing left the power controls out: the level's blink runs.
    bool Blinking() const { return m_blinkHidden; }

private:
    static void HudSweepCallback(CButtonHudSweep* selector, int value);
    static void HudPressedNoSweepCallback(CButtonHudSweep* selector);
    void SweepCallback(CButtonSweep* selector, int value);
    void PressedNoSweepCallback(CButtonSweep* selector);
    // Plays a tap at the centre of a control's rectangle.
    static void TapCentre(class CButton* button);

    std::unique_ptr<CButtonHudSweep> m_weaponSelector;
    std::unique_ptr<CButtonSweep> m_powerSelector;
    std::unique_ptr<CButtonSpr> m_interact;
    std::unique_ptr<CButtonHud> m_grenade;
    std::unique_ptr<CButtonHud> m_mines;
    std::unique_ptr<CButtonHud> m_flash;
    std::unique_ptr<CButtonHud> m_health;
    std::unique_ptr<CButtonSpr> m_power;
    CFont* m_bigFont = nullptr;
    CFont* m_mediumFont = nullptr;
    int m_pickUpTime = -1;
    CSprite* m_pickUpIcon = nullptr;
    int m_pickUpAmount = 0;
    bool m_pickUpRunning = false;
    int m_pointsTime = -1;
    int m_points = 0;
    bool m_pointsRunning = false;
    bool m_blinkHidden = false;
    // The power buttons' touch boxes as the HUD gives them (right-handed), in the order grenade,
    // mines, flash grenade, health pack.
    vantry::core::rect<short> m_powerButtonBoxes[4];
};
