// GS_InGameMenu (kind 3): the pause menu of a running level. A tab control with the objectives
// (or, in a match, the scores) and the options page, whose buttons put the audio, controls,
// advanced and control-scheme pages in the options slot; resume, loadout (online matches) and
// back buttons below. It edits the game settings, restarts or quits through the confirm box and
// pushes the customisation page, the loadout page and the music box.
//
// In single player the level below is frozen (drawn, not updated); in a match the in-game
// state below is updated first every frame, and the menu checks that it still stands before it
// goes on. Keys move a focus over the controls of the current page (s_IGMCurrentMenuid, shared
// by every menu and by the pages it pushes; tests reset it with ResetStatics). The settings are
// saved on resume, quit, back and when the menu goes. Main thread only.
#pragma once

#include "game/app/IEventRecv.h"
#include "game/states/vqGameState.h"

#include <memory>

class CButton;
class CButtonMultiOption;
class CButtonSpr;
class CMatchStatisticsMp;
class CObjectivesDisplay;
class CScrollBar;
class CSlider;
class CSprite;
class CStatisticsMpDisplay;
class CTab;
class CTabControl;

class GS_InGameMenu : public vqGameState, public IEventRecv
{
public:
    GS_InGameMenu();
    ~GS_InGameMenu() override;

    bool isKindOf(int kind) const override;
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void Pause() override;
    void Resume() override;
    void onEvent(const IEvent* event, const EventManager* manager) override;

    // True while the audio page is current (the sounds an interruption paused come back then).
    bool NeedResumeSoundsFromInterrupt() const;
    // The tab control's frame for a tab index, and the tab stored as the menu's last.
    static void TabChangedCallback(CTabControl* tabs, int index);
    // 5 % of the slider's range down or up, held to the range; the knob follows.
    static void moveSliderleft(CSlider* slider);
    static void moveSliderright(CSlider* slider);
    // The control scheme after the previous (next = false) or next arrow from `scheme`.
    static int CycleControlScheme(int scheme, bool next);
    // Makes the state makers of the level and the main menu build the menu and its pages.
    static void RegisterStates();
    // The shared key and touch statics back to their start values.
    static void ResetStatics();

    static int s_IGMCurrentMenuid;
    static int s_touchFlag;
    static bool s_touchPressed;

    bool m_bSliderFocus = false;
    int m_focusCount = 0;
    CTabControl* m_tabControl = nullptr;
    CTab* m_optionsTab = nullptr;
    CTab* m_audioTab = nullptr;
    CTab* m_controlsTab = nullptr;
    CTab* m_advancedTab = nullptr;
    CTab* m_controlSchemeTab = nullptr;
    int m_optionsTabIndex = 1;
    CButtonSpr* m_resumeButton = nullptr;
    CButtonSpr* m_quitButton = nullptr;
    CButtonSpr* m_loadoutButton = nullptr;
    CScrollBar* m_scrollBar = nullptr;
    CObjectivesDisplay* m_objectivesDisplay = nullptr;
    CStatisticsMpDisplay* m_statisticsDisplay = nullptr;
    CButtonSpr* m_audioButton = nullptr;
    CButtonSpr* m_restartCheckpointButton = nullptr;
    CButtonSpr* m_restartLevelButton = nullptr;
    CButtonSpr* m_controlsButton = nullptr;
    CButtonSpr* m_advancedButton = nullptr;
    CButtonSpr* m_changeTeamButton = nullptr;
    CButtonSpr* m_leftHandedButton = nullptr;
    CButtonSpr* m_invertYButton = nullptr;
    CButtonSpr* m_gyroscopeButton = nullptr;
    CSlider* m_sensitivitySlider = nullptr;
    CButtonSpr* m_controlSchemeButton = nullptr;
    CButtonSpr* m_customizeButton = nullptr;
    CButtonSpr* m_orientationButton = nullptr;
    CButtonMultiOption* m_aimAssistSelector = nullptr;
    CButtonSpr* m_autoLevelingButton = nullptr;
    CButtonSpr* m_quickTurnButton = nullptr;
    CButtonSpr* m_compassButton = nullptr;
    bool m_bSelectorGuard = true;
    CSlider* m_masterVolumeSlider = nullptr;
    CSlider* m_sfxVolumeSlider = nullptr;
    CSlider* m_musicVolumeSlider = nullptr;
    CButtonSpr* m_musicBoxButton = nullptr;
    CButtonSpr* m_schemePrevButton = nullptr;
    CButtonSpr* m_schemeNextButton = nullptr;
    CSprite* m_interfaceSprite = nullptr;
    CButtonSpr* m_backButton = nullptr;
    int m_controlScheme = 0;
    int m_aboutSampleTimer = 0;

    // Controls made but not placed on a page (the orientation toggle and the aim-assist
    // selector on some screens and in some matches): owned here.
    CButton* m_unplacedOrientation = nullptr;
    CButton* m_unplacedSelector = nullptr;

private:
    void Attach(bool on);
    void BuildTabControl();
    void BuildFirstTab();
    void BuildOptionsPage();
    void BuildAudioPage();
    void BuildControlsPage();
    void BuildAdvancedPage();
    void BuildControlSchemePage();
    CButtonSpr* AddButton(CTab* tab, int x, int y, int captionId);
    CButtonSpr* AddToggle(CTab* tab, int x, int y, bool on, int captionOn, int captionOff);
    CSlider* AddSlider(CTab* tab, int x, int y, int labelId, int barFrame, float min, float max, float value);
    void ShowPage(CTab* page);

    // Each returns true when it changed the stack (this state may be gone).
    bool UpdateOptionsPage();
    void UpdateAudioPage();
    void UpdateControlsPage();
    void UpdateAdvancedPage();
    void UpdateControlSchemePage();
    bool UpdateButtons();
    void ApplyStoredScheme();

    CTab* CurrentPage() const;
    CButton* FocusedControl() const;
    void KeyPressed(int key);
    void KeyReleased(int key);
    void MoveFocus(int direction);
    void TouchEvent(int x, int y, bool pressed);
    void DrawSchemeDescription();

    std::unique_ptr<CMatchStatisticsMp> m_matchStatistics;
    bool m_attached = false;
    bool m_released = false;
};
