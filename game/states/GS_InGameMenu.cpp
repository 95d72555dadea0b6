/*
 * Builds and runs the menu page that lies over a running level, single player or match. Create
 * lays out a tab control whose first tab shows objectives or match statistics and whose second tab
 * is one slot, in which the options page and its sub-pages replace each other through ShowPage.
 * Update polls the controls each frame, writes changed values straight into CGameSettings and
 * leaves UpdateButtons for last, since that call can delete the menu. Pad keys and touches arrive
 * through onEvent and become touches on the focused control, which the next Update reads as
 * presses. The focus is a static index into the current page's control list, so it has to be
 * dropped or range-checked whenever the page changes. Release frees the pages and applies the
 * stored control scheme to the level.
 */
#include "game/states/GS_InGameMenu.h"

#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/EvGamePad.h"
#include "game/app/GlobalEventManager.h"
#include "game/app/cMediaPlayer.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CButtonSweep.h"
#include "game/controls/CButtonText.h"
#include "game/controls/CMatchStatisticsMp.h"
#include "game/controls/CObjectivesDisplay.h"
#include "game/controls/CScrollBar.h"
#include "game/controls/CStatisticsMpDisplay.h"
#include "game/controls/CTabControl.h"
#include "game/controls/TouchEvents.h"
#include "game/level/CLevel.h"
#include "game/menus/Font.h"
#include "game/menus/MenuManager.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/script/CGameTrophy.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/states/GS_Confirm.h"
#include "game/states/GS_IGMCustomizeInterface.h"
#include "game/states/GS_IGMLoadout.h"
#include "game/states/GS_Menu.h"
#include "game/states/GS_MusicBoxMenu.h"
#include "game/states/LevelHooks.h"
#include "game/states/StateKinds.h"

#include <algorithm>

// Index of the focused control in the current page's m_controls; -2 means no focus. It is static
// and so outlives a single menu: FocusedControl checks it against the page before each use.
int GS_InGameMenu::s_IGMCurrentMenuid = -2;
// Index of the control in which the running touch began, or -1. TouchEvent ends a touch on that
// control even if the focus has moved since.
int GS_InGameMenu::s_touchFlag = -1;
// True from a touch press to its release; onEvent drops pad events in between, so a key cannot
// move the focus under a finger.
bool GS_InGameMenu::s_touchPressed = false;

namespace {

typedef vantry::core::position2d<short> IgmPos;
typedef vantry::core::rect<short> IgmRect;

const char* const IgmSampleMusic = "m_about.wav";
const char* const IgmButtonSound = "sfx_i_button.wav";
const char* const IgmSensitivitySound = "sfx_sniper_rifle_zoom_loop.wav";

// Middle of a control, where key presses place their imitated touches. The short corners are added
// as int, so the sum cannot overflow before it is halved: edges 100 and 301 give 200.
IgmPos IgmCentre(const CButton& c)
{
    return IgmPos(short((c.m_rect.UpperLeftCorner.X + c.m_rect.LowerRightCorner.X) / 2),
                  short((c.m_rect.UpperLeftCorner.Y + c.m_rect.LowerRightCorner.Y) / 2));
}

// A whole press and release in one call, used where a key acts on its press alone, as in switching
// tabs. A missing or disabled control is left untouched.
void IgmTap(CButton* c)
{
    if (!c || !c->IsEnabled())
        return;
    c->touchBegan(IgmCentre(*c), 0);
    c->touchEnded(IgmCentre(*c), 0);
}

// First half of a key-driven press; IgmEnd sends the second half when the key is released, so the
// control sees the key held like a finger.
void IgmBegin(CButton* c)
{
    if (c && c->IsEnabled())
        c->touchBegan(IgmCentre(*c), 0);
}

void IgmEnd(CButton* c)
{
    if (c && c->IsEnabled())
        c->touchEnded(IgmCentre(*c), 0);
}

// The sample music and button sounds go through the sound manager when there is one.
void IgmPlayOnce(const char* name)
{
    AuvoSoundManager* sound = AuvoSoundManager::Singleton;
    // A sound still running is not started again, so a slider dragged over many frames does not
    // restart its click in each of them.
    if (sound && !sound->IsPlaying(name))
        sound->Play(name, false, 0, 0, false);
}

// Fades the sound out over fadeMs. Update calls this in each frame in which the audio page is not
// shown, whether or not the sound is playing.
void IgmStopSound(const char* name, int fadeMs)
{
    AuvoSoundManager* sound = AuvoSoundManager::Singleton;
    if (sound)
        sound->Stop(sound->GetSoundIdFromName(name), fadeMs);
}

// The sensitivity slider's zoom sound loops: it is stopped once the slider stands still, and
// with the page and the menu, or it would go on playing over the level.
void IgmStopSensitivitySound()
{
    AuvoSoundManager* sound = AuvoSoundManager::Singleton;
    if (sound && sound->IsPlaying(IgmSensitivitySound))
        IgmStopSound(IgmSensitivitySound, 0);
}

void IgmSaveSettings()
{
    if (CGameSettings::Singleton)
        CGameSettings::Singleton->Save();
}

bool IgmSmallScreen()
{
    return (Is854x480Res() || Is800x480Res() || Is1024x600Res()) && GetDeviceScaleFactor() == 2.0f;
}

// A subset of IgmSmallScreen: 1024x600 at scale 2 takes the small content offsets but keeps the
// ordinary tab positions.
bool IgmNarrowScreen()
{
    return (Is854x480Res() || Is800x480Res()) && GetDeviceScaleFactor() == 2.0f;
}

bool IgmInMatch()
{
    return LevelHooks::Get().InMatch();
}

// False without a multiplayer manager, so callers may read this as "no team features" and need no
// null check of their own.
bool IgmTeamMatch()
{
    return IgmInMatch() && MpManager::Singleton && MpManager::Singleton->m_teamGame;
}

// An online match: a multiplayer game that is not on the local network.
bool IgmOnlineMatch()
{
    return IgmInMatch() && MpManager::Singleton && !MpManager::Singleton->IsLocal();
}

// A plain function, because CLevel::s_stateMakers holds its address: the level makes this menu
// through the pointer.
vqGameState* IgmMakeMenu()
{
    return new GS_InGameMenu();
}

// The level's maker passes true, while the registration below and the audio page's button pass
// false.
vqGameState* IgmMakeMusicBox()
{
    return new GS_MusicBoxMenu(true);
}

} // namespace

GS_InGameMenu::GS_InGameMenu()
{
    if (CSpriteManager::Singleton)
        m_interfaceSprite = CSpriteManager::Singleton->GetSprite("interface.bsprite");
}

// Release runs here only if nobody called it before, and m_released keeps it from running twice.
// The settings are saved last, so each way of destroying the menu stores what its pages changed.
GS_InGameMenu::~GS_InGameMenu()
{
    if (!m_released)
        Release();
    IgmSaveSettings();
}

bool GS_InGameMenu::isKindOf(int kind) const
{
    return kind == GSK_INGAME_MENU;
}

// Fills in the makers through which the level and the main menu create these states; it has to run
// before either of them asks for one.
void GS_InGameMenu::RegisterStates()
{
    CLevel::s_stateMakers.ingameMenu = &IgmMakeMenu;
    CLevel::s_stateMakers.musicBoxMenu = &IgmMakeMusicBox;
    GS_Menu::RegisterState(GS_Menu::STATE_MUSIC_BOX, [] { return static_cast<vqGameState*>(new GS_MusicBoxMenu(false)); });
}

// Puts back the values the statics start with, so that no focus or half-finished touch of an
// earlier menu carries over.
void GS_InGameMenu::ResetStatics()
{
    s_IGMCurrentMenuid = -2;
    s_touchFlag = -1;
    s_touchPressed = false;
}

// Registers for pad and touch events, or withdraws from both. A repeated call with the same value
// returns early, so Pause followed by Release withdraws once. Without an event manager m_attached
// keeps its value, and a later call can still attach.
void GS_InGameMenu::Attach(bool on)
{
    GlobalEventManager* bus = GlobalEventManager::Singleton;
    if (!bus || on == m_attached)
        return;
    if (on) {
        bus->attach(EvGamePad::TYPE, this);
        bus->attach(EvTouchScreenPress::TYPE, this);
    } else {
        bus->withdraw(EvGamePad::TYPE, this);
        bus->withdraw(EvTouchScreenPress::TYPE, this);
        bus->ClearRemovals();
    }
    m_attached = on;
}

// Between Pause and Resume no key or touch reaches the menu, so a page lying over it does not also
// move the focus or press buttons here.
void GS_InGameMenu::Pause()
{
    Attach(false);
}

void GS_InGameMenu::Resume()
{
    Attach(true);
}

// Compares page pointers and not tab indices, because the audio page shares its slot with the
// options page and the other sub-pages.
bool GS_InGameMenu::NeedResumeSoundsFromInterrupt() const
{
    return m_tabControl && m_audioTab && m_tabControl->GetTab(m_tabControl->GetCurrentTab()) == m_audioTab;
}

void GS_InGameMenu::TabChangedCallback(CTabControl* tabs, int index)
{
    // Frame 104 serves the second tab. The first tab takes 105 outside a match, 244 in a team
    // match and 106 in any other match.
    int frame = 104;
    if (index == 0)
        frame = !IgmInMatch() ? 105 : IgmTeamMatch() ? 244 : 106;
    if (tabs)
        tabs->SetFrame(frame);
    // Create reads this index back and, outside a match, opens the next menu on the same tab.
    if (CGameSettings::Singleton)
        CGameSettings::Singleton->m_menuTab = index;
}

// Moves the value down by 5 percent of the range and stops at the end. For the sensitivity slider
// (0.5 to 2.0) a step is 0.075: 1.4 becomes 1.325, and 0.55 stops at 0.5. The settings are not
// touched here; the page's update sees that slider and setting differ and stores the value.
void GS_InGameMenu::moveSliderleft(CSlider* slider)
{
    if (!slider)
        return;
    // The ends are sorted first, so a slider built with min above max still steps and clamps
    // correctly.
    const float lo = std::min(slider->m_min, slider->m_max);
    const float hi = std::max(slider->m_min, slider->m_max);
    slider->m_value = std::max(lo, std::min(hi, slider->m_value - (hi - lo) * 5.0f / 100.0f));
    // The value was written directly, so the knob's position must be derived from it again or the
    // drawing and the next imitated touch would use the old place.
    slider->CalculatePositionFromValue();
}

// The counterpart of moveSliderleft. On the music slider (0 to 0.6) a step is 0.03: 0.45 becomes
// 0.48, and 0.59 stops at 0.6.
void GS_InGameMenu::moveSliderright(CSlider* slider)
{
    if (!slider)
        return;
    const float lo = std::min(slider->m_min, slider->m_max);
    const float hi = std::max(slider->m_min, slider->m_max);
    slider->m_value = std::max(lo, std::min(hi, slider->m_value + (hi - lo) * 5.0f / 100.0f));
    slider->CalculatePositionFromValue();
}

// Forward the order is 4, 5, 2 and 4 again; backward it is the reverse. Any other scheme, 8
// included, goes to 4 in both directions.
int GS_InGameMenu::CycleControlScheme(int scheme, bool next)
{
    switch (scheme) {
    case 4:
        return next ? 5 : 2;
    case 5:
        return next ? 2 : 4;
    case 2:
        return next ? 4 : 5;
    default:
        return 4;
    }
}

// --- Building ---

void GS_InGameMenu::BuildTabControl()
{
    m_tabControl = new CTabControl(0, 20, m_interfaceSprite, 104);
    m_tabControl->m_firstTabX = IgmNarrowScreen() ? -136 : -45;
    // With g_ScreenW at 1024 the ordinary layout gives a spacing of 1024 - 726 = 298.
    m_tabControl->m_tabSpacing = IgmNarrowScreen() ? g_ScreenW - 544 : g_ScreenW - 726;
    m_tabControl->m_contentOffsetX = IgmSmallScreen() ? g_ScreenW / 2 - 308 : g_ScreenW / 2 - 358;
    // The 20 taken off the height is the tab control's own top, so the page is centred in the
    // space below it: with g_ScreenH at 768, 374 - 176 = 198.
    m_tabControl->m_contentOffsetY = IgmSmallScreen() ? (g_ScreenH - 20) / 2 - 141 : (g_ScreenH - 20) / 2 - 176;
    m_tabControl->m_horizontalMargin = 102;
    m_tabControl->m_verticalMargin = IgmSmallScreen() || Is1024x768Res() ? 9 : 11;
    m_tabControl->m_onChange = &GS_InGameMenu::TabChangedCallback;
}

// Makes either the statistics or the objectives display, never both; Update tests each pointer
// before it scrolls. The scroll bar is built in both cases.
void GS_InGameMenu::BuildFirstTab()
{
    const IgmRect content = m_tabControl->GetContentRect();
    IgmRect display = content;
    display.LowerRightCorner.X = short(display.LowerRightCorner.X - 16);
    CTab* first = nullptr;
    if (IgmInMatch()) {
        first = new CTab(m_interfaceSprite, 102, 103, 820, 1);
        m_scrollBar = new CScrollBar(content.LowerRightCorner.X - 457, content.UpperLeftCorner.Y + 2, m_interfaceSprite, 297, 298, 0);
        // The menu owns the statistics and the display below gets a bare pointer to them, null
        // without a manager. They have to stay alive as long as the display does.
        if (MpManager::Singleton)
            m_matchStatistics.reset(new CMatchStatisticsMp(*MpManager::Singleton));
        m_statisticsDisplay = new CStatisticsMpDisplay(display, IgmOnlineMatch(), m_matchStatistics.get());
        first->AddControl(m_scrollBar);
        first->AddControl(m_statisticsDisplay);
    } else {
        first = new CTab(m_interfaceSprite, 102, 103, 126, 1);
        m_scrollBar = new CScrollBar(content.LowerRightCorner.X - 43, content.UpperLeftCorner.Y, m_interfaceSprite, 47, 48, 0);
        CObjectivesDisplay::SLevelData level;
        if (const CLevel* running = CLevel::GetLevel()) {
            // The level keeps one objective, the one its script set last: the page lists it.
            if (running->m_objectiveStringId != -1) {
                CObjectivesDisplay::SObjective objective;
                objective.stringIds.push_back(running->m_objectiveStringId);
                level.objectives.push_back(objective);
            }
            // The panel text is the one the script's last message named for this page.
            level.panelTextId = running->m_speakerStringId;
        }
        if (CGameTrophy* trophy = CGameTrophy::Singleton) {
            level.achievementsHeight = trophy->GetIngameMenuAchievementsHeight();
            // The height is taken once, now, but the drawing runs later in each frame: the
            // singleton is looked up again there, and 0 is returned once it is gone.
            level.drawAchievements = [](int x, int y) {
                return CGameTrophy::Singleton ? CGameTrophy::Singleton->DrawIngameMenuAchievements(x, y) : 0;
            };
        }
        m_objectivesDisplay = new CObjectivesDisplay(display, level);
        // The achievements and the briefing come first and can push the objective below the
        // page's bottom: the page opens at its end, the current objective in view, and scrolls
        // up to the rest.
        if (!level.objectives.empty())
            m_objectivesDisplay->SetScrollPosY(m_objectivesDisplay->GetMinScroll());
        first->AddControl(m_scrollBar);
        first->AddControl(m_objectivesDisplay);
    }
    m_tabControl->AddTab(first);
}

// The order of AddControl calls is the order in which keys move the focus, since the focus is an
// index into the tab's list. A new button belongs where it stands on the screen.
CButtonSpr* GS_InGameMenu::AddButton(CTab* tab, int x, int y, int captionId)
{
    CButtonSpr* button = new CButtonSpr(x, y, m_interfaceSprite, 100, 101, captionId, 1, 17, 0, 0);
    tab->AddControl(button);
    return button;
}

// Frames 92 and 93 show the switch on, 94 and 95 off. The page updates set the same pairs when a
// switch is flipped, so both places have to change together.
CButtonSpr* GS_InGameMenu::AddToggle(CTab* tab, int x, int y, bool on, int captionOn, int captionOff)
{
    // The caption stands left of the box.
    CButtonSpr* button = new CButtonSpr(x, y, m_interfaceSprite, on ? 92 : 94, on ? 93 : 95, on ? captionOn : captionOff,
                                        1, 16, -300, 0);
    tab->AddControl(button);
    return button;
}

// Adds two entries to the tab's list, the label and then the slider. MoveFocus relies on this
// order: stepping once past a label always reaches a control that can take the focus.
CSlider* GS_InGameMenu::AddSlider(CTab* tab, int x, int y, int labelId, int barFrame, float min, float max, float value)
{
    tab->AddControl(new CButtonText(x - 200, y + 10, labelId, false, 16));
    CSlider* slider = new CSlider(x, y, m_interfaceSprite, barFrame, barFrame, 65, 66, min, max, value, 4, 40);
    slider->m_value = value;
    slider->CalculatePositionFromValue();
    tab->AddControl(slider);
    return slider;
}

// The rows depend on the game. Outside a match two restart buttons come first and quit stands at y
// + 108; in a team match the team button comes first and quit stands at y + 54; in other matches
// quit is the top row. Buttons a mode lacks are not made, so UpdateOptionsPage tests their
// pointers.
void GS_InGameMenu::BuildOptionsPage()
{
    const IgmRect c = m_tabControl->GetContentRect();
    const int x = (c.UpperLeftCorner.X + c.LowerRightCorner.X) / 2 - 204;
    int y = c.UpperLeftCorner.Y;
    m_optionsTab = new CTab(m_interfaceSprite, 102, 103, 25, 1);
    if (!IgmInMatch()) {
        m_restartCheckpointButton = AddButton(m_optionsTab, x, y, 27);
        y += 54;
        m_restartLevelButton = AddButton(m_optionsTab, x, y, 28);
        y += 54;
    } else if (IgmTeamMatch()) {
        m_changeTeamButton = AddButton(m_optionsTab, x, y, 163);
        y += 54;
    }
    m_quitButton = AddButton(m_optionsTab, x, y, 4);
    m_audioButton = AddButton(m_optionsTab, x, y + 54, 114);
    m_controlsButton = AddButton(m_optionsTab, x, y + 108, 115);
    m_advancedButton = AddButton(m_optionsTab, x, y + 162, 116);
    // Only this page is added to the tab control. The index is kept because ShowPage puts the
    // other pages into this same slot, and those outside it stay the menu's to delete.
    m_optionsTabIndex = m_tabControl->AddTab(m_optionsTab);
}

void GS_InGameMenu::BuildAudioPage()
{
    const CGameSettings* s = CGameSettings::Singleton;
    const IgmRect c = m_tabControl->GetContentRect();
    // Each pair starts 219 pixels left of the page's centre: its label there and its slider
    // 200 pixels to the right (a slider at the pair's start would push its label off the page).
    const int x = (c.UpperLeftCorner.X + c.LowerRightCorner.X) / 2 - 219 + 200;
    const int y = c.UpperLeftCorner.Y + 10;
    m_audioTab = new CTab(m_interfaceSprite, 102, 103, 95, 1);
    m_masterVolumeSlider = AddSlider(m_audioTab, x, y, 96, 63, 0.0f, 1.0f, s ? s->m_masterVolume : 1.0f);
    m_sfxVolumeSlider = AddSlider(m_audioTab, x, y + 60, 97, 63, 0.0f, 1.0f, s ? s->m_effectsVolume : 0.75f);
    // The slider works in stored volumes, so its right end is 0.6 and not 1. The fallback of 0.45
    // stands at three quarters of the bar, just as 0.75 does on the effects slider.
    m_musicVolumeSlider = AddSlider(m_audioTab, x, y + 120, 98, 63, 0.0f, 0.6f, s ? s->m_musicVolume : 0.45f);
    if (cMediaPlayer::IsEnabled())
        m_musicBoxButton = AddButton(m_audioTab, (c.UpperLeftCorner.X + c.LowerRightCorner.X) / 2 - 204, y + 180, 134);
    m_audioTab->SetEnabled(false);
}

// Runs in Create and again from UpdateButtons, which deletes the page and rebuilds it. Each
// control pointer of the page must therefore be set anew here, or it would point into the deleted
// page.
void GS_InGameMenu::BuildControlsPage()
{
    const CGameSettings* s = CGameSettings::Singleton;
    const Application* app = Application::GetInstance();
    const IgmRect c = m_tabControl->GetContentRect();
    const int x = (c.UpperLeftCorner.X + c.LowerRightCorner.X) / 2 + 60;
    int y = c.UpperLeftCorner.Y;
    m_controlsTab = new CTab(m_interfaceSprite, 102, 103, 115, 1);
    m_leftHandedButton = AddToggle(m_controlsTab, x, y, s && s->m_leftHanded, 71, 72);
    m_invertYButton = AddToggle(m_controlsTab, x, y += 54, s && s->m_invertY, 73, 74);
    // Cleared for a rebuild without a gyroscope; UpdateControlsPage takes null to mean that there
    // is no such switch.
    m_gyroscopeButton = nullptr;
    if (app->HasGyroscope())
        m_gyroscopeButton = AddToggle(m_controlsTab, x, y += 54, s && s->m_useGyroscope, 559, 560);
    // Each y += 54 opens the next row. Without the gyroscope switch the slider stands 108 below
    // the top and the two buttons at 162 and 216; with it they all move down by 54.
    m_sensitivitySlider = AddSlider(m_controlsTab, x - 100, y += 54, 75, 64, 0.5f, 2.0f, s ? s->m_sensitivity : 1.4f);
    const int bx = (c.UpperLeftCorner.X + c.LowerRightCorner.X) / 2 - 204;
    m_controlSchemeButton = AddButton(m_controlsTab, bx, y += 54, 79);
    m_customizeButton = AddButton(m_controlsTab, bx, y + 54, 125);
    m_controlsTab->SetEnabled(false);
}

void GS_InGameMenu::BuildAdvancedPage()
{
    const CGameSettings* s = CGameSettings::Singleton;
    const IgmRect c = m_tabControl->GetContentRect();
    const int x = (c.UpperLeftCorner.X + c.LowerRightCorner.X) / 2 + 60;
    int y = c.UpperLeftCorner.Y;
    m_advancedTab = new CTab(m_interfaceSprite, 102, 103, 116, 1);
    // Orientation 0 counts as upright, and so does having no settings; the other value the button
    // sets is 2.
    const bool upright = !s || s->m_orientation == 0;
    m_orientationButton = new CButtonSpr(x, y, m_interfaceSprite, upright ? 92 : 94, upright ? 93 : 95, upright ? 87 : 88, 1, 16, -300, 0);
    m_orientationButton->m_priority = ETP_HIGH;
    // At these two resolutions the button joins no tab, yet it is still made, because
    // UpdateAdvancedPage asks it without a null check. m_unplacedOrientation remembers it for
    // Release, and y stays put so that no gap is left.
    if (Is1024x768Res() || Is854x480Res()) {
        m_orientationButton->SetEnabled(false);
        m_unplacedOrientation = m_orientationButton;
    } else {
        m_advancedTab->AddControl(m_orientationButton);
        y += 54;
    }
    // The selector is a screen button as wide as the options page's: it stands in their column,
    // where its longest caption fits inside the page (in the switches' column it ran past the
    // page's right edge and was cut).
    static const int AimAssistCaptions[3] = {802, 803, 804};
    const int bx = (c.UpperLeftCorner.X + c.LowerRightCorner.X) / 2 - 204;
    m_aimAssistSelector = new CButtonMultiOption(bx, y, m_interfaceSprite, 100, 101, 3, AimAssistCaptions, 1, -1, 16, 0, 0);
    m_aimAssistSelector->SetSelectedOption(s ? s->m_aimAssist : 2);
    const bool matchWithoutAim = IgmInMatch() && MpManager::Singleton && !MpManager::Singleton->m_gameDetails.aimAssist;
    // When the match's details rule out aim assist, the selector is kept off the page the same
    // way. It must still exist, since the key and touch handlers read it on any page.
    if (matchWithoutAim) {
        m_aimAssistSelector->SetEnabled(false);
        m_unplacedSelector = m_aimAssistSelector;
    } else {
        m_advancedTab->AddControl(m_aimAssistSelector);
        y += 54;
    }
    m_autoLevelingButton = AddToggle(m_advancedTab, x, y, !s || s->m_autoLevelling, 89, 90);
    m_quickTurnButton = AddToggle(m_advancedTab, x, y += 54, s && s->m_advancedOption, 60, 61);
    m_compassButton = AddToggle(m_advancedTab, x, y + 54, !s || s->m_compass, 62, 63);
    m_advancedTab->SetEnabled(false);
}

// Holds just the two arrows; the picture and texts between them are no controls and come from
// DrawSchemeDescription.
void GS_InGameMenu::BuildControlSchemePage()
{
    const IgmRect c = m_tabControl->GetContentRect();
    const int y = (c.UpperLeftCorner.Y + c.LowerRightCorner.Y) / 2;
    m_controlSchemeTab = new CTab(m_interfaceSprite, 102, 103, 115, 1);
    m_schemePrevButton = new CButtonSpr(c.UpperLeftCorner.X, y, m_interfaceSprite, 96, 97, -1, 4, 17, 0, 0);
    m_schemeNextButton = new CButtonSpr(c.LowerRightCorner.X - 60, y, m_interfaceSprite, 98, 99, -1, 4, 17, 0, 0);
    m_controlSchemeTab->AddControl(m_schemePrevButton);
    m_controlSchemeTab->AddControl(m_schemeNextButton);
    // The key handlers take an enabled arrow as the sign that this page is shown, so the page has
    // to start disabled.
    m_controlSchemeTab->SetEnabled(false);
}

// The tab control comes first because each page measures its content rectangle. The first tab must
// be added before the options page: the menu counts on index 0 for objectives or statistics, and
// KeyPressed on index 1 for the options slot.
int GS_InGameMenu::Create()
{
    Attach(true);
    BuildTabControl();
    BuildFirstTab();
    BuildOptionsPage();
    BuildAudioPage();
    BuildControlsPage();
    BuildAdvancedPage();
    BuildControlSchemePage();
    const int firstX = m_tabControl->m_firstTabX;
    m_resumeButton = new CButtonSpr(firstX, g_ScreenH - 59, m_interfaceSprite, 100, 101, 26, 0, 17, 0, 0);
    m_loadoutButton = new CButtonSpr(g_ScreenW / 2 + (Is1024x600Res() ? 150 : 0), g_ScreenH - 59, m_interfaceSprite, 100, 101, 847, 1, 17, 0, 0);
    const MpManager* mp = MpManager::Singleton;
    // The menus keep the match's rage option (no loadout changes in it).
    const bool rage = CMenuManager::Singleton && CMenuManager::Singleton->m_mpRageMode;
    // Loadout changes need an online match, no rage option and a game mode other than 4. Otherwise
    // the button is disabled, and Render leaves it out.
    const bool loadout = IgmOnlineMatch() && mp && !rage && mp->m_gameDetails.gameMode != 4;
    m_loadoutButton->SetEnabled(loadout);
    const IgmRect n = m_tabControl->GetContentRectNoMargins();
    const int w = n.LowerRightCorner.X - n.UpperLeftCorner.X;
    const int h = n.LowerRightCorner.Y - n.UpperLeftCorner.Y;
    // The offsets scale with the page: at 700 by 390 the button stands 28 pixels in from the left
    // edge and 78 + 30 = 108 above the bottom.
    m_backButton = new CButtonSpr(n.UpperLeftCorner.X + w / 25, n.LowerRightCorner.Y - 78 - h / 13, m_interfaceSprite, 88, 89, -1, 3, 17, 0, 0);
    m_backButton->m_priority = ETP_HIGH;
    // A match always opens on the statistics; outside one the tab used last comes back.
    m_tabControl->SetCurrentTab(IgmInMatch() || !CGameSettings::Singleton ? 0 : CGameSettings::Singleton->m_menuTab);
    // A working copy: the scheme page's arrows change this value alone, and the setting follows in
    // ApplyStoredScheme.
    m_controlScheme = CGameSettings::Singleton ? CGameSettings::Singleton->m_controlScheme : 4;
    return 1;
}

// --- Frame ---

CTab* GS_InGameMenu::CurrentPage() const
{
    // Null before the tab control is built and after Release, so callers check the result.
    return m_tabControl ? m_tabControl->GetTab(m_tabControl->GetCurrentTab()) : nullptr;
}

// Swaps the page in the options slot and brings that tab to the front. The page that leaves the
// slot is not deleted: it can be shown again, and Release frees it.
void GS_InGameMenu::ShowPage(CTab* page)
{
    m_tabControl->SetTab(m_optionsTabIndex, page);
    m_tabControl->SetCurrentTab(m_optionsTabIndex);
}

// Stores the menu's chosen scheme in the settings before applying it to the level. The order of
// the two matters little here, but the setting must be written before the menu goes, because
// Release applies the stored value.
void GS_InGameMenu::ApplyStoredScheme()
{
    if (CGameSettings::Singleton)
        CGameSettings::Singleton->m_controlScheme = m_controlScheme;
    if (CLevel* level = CLevel::GetLevel())
        LevelHooks::Get().ApplyControlScheme(*level, m_controlScheme, true);
}

void GS_InGameMenu::Update()
{
    CTab* slot = m_tabControl->GetTab(m_optionsTabIndex);
    // The back button exists for the sub-pages only: it is enabled while the options slot is in
    // front and holds something other than the options page.
    m_backButton->SetEnabled(slot != m_optionsTab && m_tabControl->GetCurrentTab() == m_optionsTabIndex);
    if (IgmInMatch()) {
        // A match goes on under the menu, so the state below is updated from here. Outside a match
        // it is not, and the level stands still while the menu is open.
        if (vqGameState* parent = GetParent(0)) {
            parent->Update();
            // The match may have changed the stack: nothing of this menu is touched unless
            // it still stands.
            if (!Application::GetInstance()->HoldsState(this))
                return;
        }
    }
    m_tabControl->Update();
    m_resumeButton->Update();
    m_backButton->Update();
    m_loadoutButton->Update();
    if (m_scrollBar && m_tabControl->GetCurrentTab() == 0) {
        // The bar's offset becomes a scroll step of at most 10 a frame: 60 gives 5, 300 gives 10,
        // and anything under 12 gives 0 by integer division.
        const int delta = std::max(-10, std::min(10, m_scrollBar->GetDY() / 12));
        if (m_objectivesDisplay)
            m_objectivesDisplay->SetScrollPosY(m_objectivesDisplay->GetScroll() + delta);
        if (m_statisticsDisplay)
            m_statisticsDisplay->SetScrollPosY(m_statisticsDisplay->GetScroll() + delta);
    }
    // True means that a confirmation now lies over the menu, so the remaining pages and buttons
    // are left alone for this frame.
    if (UpdateOptionsPage())
        return;
    UpdateAudioPage();
    UpdateControlsPage();
    UpdateAdvancedPage();
    UpdateControlSchemePage();
    // Covers each way off the audio page, by the back button or by another tab: the sample fades
    // out and its countdown starts afresh next time.
    if (m_tabControl->GetTab(m_optionsTabIndex) != m_audioTab || !m_audioTab->m_current) {
        IgmStopSound(IgmSampleMusic, 500);
        m_aboutSampleTimer = 0;
    }
    UpdateButtons(); // may delete this menu: nothing after it
}

// Returns true when it has pushed a confirmation page. Switching to a sub-page returns false, and
// that page is already updated in the same frame.
bool GS_InGameMenu::UpdateOptionsPage()
{
    if (!m_optionsTab->m_current)
        return false;
    Application* app = Application::GetInstance();
    if (m_restartCheckpointButton && m_restartCheckpointButton->Pressed()) {
        // Saved before the confirmation, so changed settings are kept whatever the answer leads
        // to.
        IgmSaveSettings();
        app->PushState(new GS_Confirm(107, GS_Confirm::ACTION_CHECKPOINT, false));
        return true;
    }
    if (m_restartLevelButton && m_restartLevelButton->Pressed()) {
        IgmSaveSettings();
        app->PushState(new GS_Confirm(432, GS_Confirm::ACTION_RESTART, false));
        return true;
    }
    if (m_changeTeamButton && m_changeTeamButton->Pressed() && !LevelHooks::Get().IsHost())
        LevelHooks::Get().MatchStep("MP_ClientAddRequestChangeTeam");
    if (m_audioButton->Pressed())
        ShowPage(m_audioTab);
    else if (m_controlsButton->Pressed())
        ShowPage(m_controlsTab);
    else if (m_advancedButton->Pressed())
        ShowPage(m_advancedTab);
    return false;
}

void GS_InGameMenu::UpdateAudioPage()
{
    if (!m_audioTab->m_current)
        return;
    CGameSettings* s = CGameSettings::Singleton;
    AuvoSoundManager* sound = AuvoSoundManager::Singleton;
    // Sliders are read by comparing them with the stored setting, which catches finger drags and
    // key steps alike without any event from the slider.
    if (s && m_masterVolumeSlider->m_value != s->m_masterVolume) {
        s->m_masterVolume = m_masterVolumeSlider->m_value;
        if (sound)
            sound->SetMasterVolume(s->m_masterVolume, 0);
        IgmPlayOnce(IgmButtonSound);
    }
    if (s && m_sfxVolumeSlider->m_value != s->m_effectsVolume) {
        // One slider drives sound groups 1 and 3 together; the music slider below drives group 2.
        s->SetSoundVolume(1, m_sfxVolumeSlider->m_value, 0);
        s->SetSoundVolume(3, m_sfxVolumeSlider->m_value, 0);
        IgmPlayOnce(IgmButtonSound);
    }
    if (s && m_musicVolumeSlider->m_value != s->m_musicVolume) {
        s->SetSoundVolume(2, m_musicVolumeSlider->m_value, 0);
        IgmPlayOnce(IgmButtonSound);
    }
    // While a master or music slider is held, the countdown is set back to 1000. After that the
    // sample plays on until it drops below zero: with a frame step of 33 that is the 31st frame
    // (1000 - 1023 = -23).
    m_aboutSampleTimer -= Application::GetInstance()->m_frameStep;
    const bool held = m_masterVolumeSlider->IsActive() || m_masterVolumeSlider->Pressed() ||
                      m_musicVolumeSlider->IsActive() || m_musicVolumeSlider->Pressed();
    if (held) {
        m_aboutSampleTimer = 1000;
        if (sound && !sound->IsPlaying(IgmSampleMusic))
            sound->Play(IgmSampleMusic, false, 500, 0, false);
    } else if (m_aboutSampleTimer < 0) {
        IgmStopSound(IgmSampleMusic, 500);
    }
    if (m_musicBoxButton && m_musicBoxButton->Pressed())
        Application::GetInstance()->PushState(new GS_MusicBoxMenu(false));
}

void GS_InGameMenu::UpdateControlsPage()
{
    // The zoom sound loops, so leaving the page with the slider still held has to stop it here;
    // the code below does not run any more.
    if (!m_controlsTab->m_current) {
        IgmStopSensitivitySound();
        return;
    }
    CGameSettings* s = CGameSettings::Singleton;
    Application* app = Application::GetInstance();
    if (s && m_leftHandedButton->Pressed()) {
        // The setting is flipped first, and frame and caption are then taken from its new value,
        // so button and setting cannot drift apart. The other switches work the same way.
        s->m_leftHanded = !s->m_leftHanded;
        m_leftHandedButton->SetFrame(s->m_leftHanded ? 92 : 94, s->m_leftHanded ? 93 : 95);
        m_leftHandedButton->SetText(s->m_leftHanded ? 71 : 72);
        app->UpdateLeftHanded();
    }
    if (s && m_invertYButton->Pressed()) {
        s->m_invertY = !s->m_invertY;
        m_invertYButton->SetFrame(s->m_invertY ? 92 : 94, s->m_invertY ? 93 : 95);
        m_invertYButton->SetText(s->m_invertY ? 73 : 74);
    }
    if (s && m_gyroscopeButton && m_gyroscopeButton->Pressed()) {
        s->m_useGyroscope = !s->m_useGyroscope;
        m_gyroscopeButton->SetFrame(s->m_useGyroscope ? 92 : 94, s->m_useGyroscope ? 93 : 95);
        m_gyroscopeButton->SetText(s->m_useGyroscope ? 559 : 560);
        app->EnableGyroscope(s->m_useGyroscope);
    }
    // The loop starts with the first change and runs on while the slider is active, even if the
    // finger rests; the branch below ends it after the release.
    if (s && m_sensitivitySlider->m_value != s->m_sensitivity) {
        s->m_sensitivity = m_sensitivitySlider->m_value;
        AuvoSoundManager* sound = AuvoSoundManager::Singleton;
        if (sound && !sound->IsPlaying(IgmSensitivitySound))
            sound->Play(IgmSensitivitySound, true, 0, 0, false);
    } else if (!m_sensitivitySlider->IsActive()) {
        IgmStopSensitivitySound(); // no finger holds the slider and no key moved it
    }
    if (m_controlSchemeButton->Pressed()) {
        ShowPage(m_controlSchemeTab);
        // The page has just been replaced, so its other button is not looked at in this frame.
        return;
    }
    if (m_customizeButton->Pressed())
        app->PushState(new GS_IGMCustomizeInterface());
}

void GS_InGameMenu::UpdateAdvancedPage()
{
    if (!m_advancedTab->m_current)
        return;
    CGameSettings* s = CGameSettings::Singleton;
    if (!s)
        return;
    if (m_orientationButton->Pressed()) {
        // Toggles between 0 and 2; any other stored value goes to 0.
        const int orientation = s->m_orientation == 0 ? 2 : 0;
        Application::GetInstance()->SetOrientation(orientation);
        s->m_orientation = orientation;
        m_orientationButton->SetFrame(orientation == 0 ? 92 : 94, orientation == 0 ? 93 : 95);
        m_orientationButton->SetText(orientation == 0 ? 87 : 88);
    }
    if (m_aimAssistSelector->Pressed()) {
        // A press that no release inside the selector confirmed is undone first.
        if (m_bSelectorGuard)
            m_aimAssistSelector->SetSelectedOption(s->m_aimAssist);
        // With the guard set, this reads back the stored option just restored, so the setting
        // keeps its value; with the guard clear it takes the new one.
        s->m_aimAssist = m_aimAssistSelector->GetSelectedOption();
        if (CLevel* level = CLevel::GetLevel())
            LevelHooks::Get().InitAimCoefs(*level);
        // Set again after each use, so one confirming release lets through one change.
        m_bSelectorGuard = true;
    }
    // One row per switch: the button, the setting it flips and its two captions. The flag points
    // into the settings singleton, so the table must not outlive this call.
    struct SToggle
    {
        CButtonSpr* button;
        bool* flag;
        int on;
        int off;
    };
    const SToggle toggles[] = {{m_autoLevelingButton, &s->m_autoLevelling, 89, 90},
                               {m_quickTurnButton, &s->m_advancedOption, 60, 61},
                               {m_compassButton, &s->m_compass, 62, 63}};
    for (const SToggle& t : toggles) {
        if (!t.button->Pressed())
            continue;
        *t.flag = !*t.flag;
        t.button->SetFrame(*t.flag ? 92 : 94, *t.flag ? 93 : 95);
        t.button->SetText(*t.flag ? t.on : t.off);
    }
}

// Changes the working copy only. Back or resume stores it; quitting from here leaves the stored
// scheme as it was.
void GS_InGameMenu::UpdateControlSchemePage()
{
    if (!m_controlSchemeTab->m_current)
        return;
    if (m_schemePrevButton->Pressed())
        m_controlScheme = CycleControlScheme(m_controlScheme, false);
    else if (m_schemeNextButton->Pressed())
        m_controlScheme = CycleControlScheme(m_controlScheme, true);
}

// Returns true when the state stack has changed. After resume or loadout the menu is already
// deleted, so a caller must not touch a member afterwards.
bool GS_InGameMenu::UpdateButtons()
{
    Application* app = Application::GetInstance();
    if (m_resumeButton->Pressed()) {
        // KeyReleased sets this flag to imitate a finished press. It is cleared as the press is
        // taken, which matters most for quit: the menu stays under the confirmation and would
        // otherwise take the same press again.
        m_resumeButton->m_pressAnimFinished = false;
        IgmSaveSettings();
        // Must come before PopState: Release applies the scheme from the settings, so the new
        // choice has to be there by then.
        ApplyStoredScheme();
        CLevel* level = CLevel::GetLevel();
        app->PopState(); // deletes this menu: nothing of it after this line
        if (level)
            LevelHooks::Get().EnableControls(*level, true);
        return true;
    }
    if (m_quitButton->Pressed()) {
        m_quitButton->m_pressAnimFinished = false;
        IgmSaveSettings();
        app->PushState(new GS_Confirm(105, GS_Confirm::ACTION_QUIT, true));
        return true;
    }
    if (m_backButton->Pressed()) {
        m_backButton->m_pressAnimFinished = false;
        CGameSettings* s = CGameSettings::Singleton;
        // The menu starts from the stored scheme and its arrows cycle 2, 4 and 5 only, so today
        // this runs only if the stored scheme changes behind the open menu. It is kept so that
        // a way into the key scheme from the menu brings that scheme's sensitivity with it.
        if (s && m_controlScheme != s->m_controlScheme && m_controlScheme == 8) {
            // The default sensitivity of that scheme; the controls page shows it.
            s->m_sensitivity = 1.4f / 2.0f;
            const bool shown = m_tabControl->GetTab(m_optionsTabIndex) == m_controlsTab;
            // The slot must let go of the page before it is deleted, or the tab control would hold
            // a dangling pointer; the rebuilt page then takes its place.
            if (shown)
                m_tabControl->SetTab(m_optionsTabIndex, m_optionsTab);
            delete m_controlsTab;
            BuildControlsPage();
            if (shown)
                m_tabControl->SetTab(m_optionsTabIndex, m_controlsTab);
        }
        IgmSaveSettings();
        // Back climbs one level: from the scheme page to the controls page, storing the scheme,
        // and from any other page to the options. The scheme is written after the save above, so a
        // later save stores it, at the latest the destructor's.
        if (m_tabControl->GetTab(m_optionsTabIndex) == m_controlSchemeTab) {
            ShowPage(m_controlsTab);
            ApplyStoredScheme();
        } else {
            ShowPage(m_optionsTab);
        }
        // The old index belonged to the page just left and would pick an unrelated control on the
        // new one.
        s_IGMCurrentMenuid = -2;
        return false;
    }
    if (m_loadoutButton->Pressed()) {
        // The menu goes first, so the loadout page comes to lie directly on the in-game state.
        // Only the local app pointer may be used from here on.
        app->PopState(); // deletes this menu
        app->PushState(new GS_IGMLoadout());
        return true;
    }
    return false;
}

// --- Drawing ---

void GS_InGameMenu::Render()
{
    if (vqGameState* parent = GetParent(0))
        parent->Render();
    Application* app = Application::GetInstance();
    vqGameState* top = app->CurrentState();
    // With another kind of state on top, only the game below is drawn, so the menu does not show
    // through the page that covers it.
    if (!top || !top->isKindOf(GSK_INGAME_MENU))
        return;
    vantry::video::IVideoDriver* driver = app->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    m_tabControl->Draw(255);
    m_resumeButton->Draw(255);
    if (m_loadoutButton->IsEnabled())
        m_loadoutButton->Draw(255);
    if (m_backButton->IsEnabled())
        m_backButton->Draw(255);
    if (CurrentPage() == m_controlSchemeTab)
        DrawSchemeDescription();
    driver->endScene2D();
    // Scheme 8 is steered by keys, so a control always has to show focus: a cleared focus goes to
    // the first control on the options tab, and the focused control gets a touchMoved each frame.
    // Sliders get it at their knob, other controls at their centre.
    if (m_controlScheme == 8 && CurrentPage()) {
        if (m_tabControl->GetCurrentTab() == m_optionsTabIndex && s_IGMCurrentMenuid == -2)
            s_IGMCurrentMenuid = 0;
        if (CButton* focus = FocusedControl()) {
            if (focus->isKindOf(73)) {
                CSlider* slider = static_cast<CSlider*>(focus);
                focus->touchMoved(IgmPos(short(slider->GetsliderPosX()), short(slider->GetsliderPosY())), 0);
                m_bSliderFocus = true;
            } else {
                focus->touchMoved(IgmCentre(*focus), 0);
            }
        }
    }
}

void GS_InGameMenu::DrawSchemeDescription()
{
    CSpriteManager* sprites = CSpriteManager::Singleton;
    if (!sprites || !m_interfaceSprite)
        return;
    CFont* medium = sprites->GetFont("menu_font_medium.bsprite");
    CFont* small = sprites->GetFont("menu_font_sm.bsprite");
    if (!medium)
        medium = small;
    const IgmRect c = m_tabControl->GetContentRect();
    const int cw = c.LowerRightCorner.X - c.UpperLeftCorner.X;
    const int ch = c.LowerRightCorner.Y - c.UpperLeftCorner.Y;
    // Placed relative to the page's centre: a content area 600 wide starting at 100 gives x = 100
    // - 121 + 300 = 279.
    const int x = c.UpperLeftCorner.X - 121 + cw / 2;
    const int y = c.UpperLeftCorner.Y - 104 + ch / 2 + ch / 20;
    const int title = m_controlScheme == 2 ? 82 : m_controlScheme == 4 ? 80 : 81;
    const Application* app = Application::GetInstance();
    if (medium && app->GetString(title))
        medium->DrawString(app->GetString(title), x, y - 20, CFont::ANCHOR_HCENTER);
    // Schemes 2 and 4 share a picture and differ in the order of the captions; 4 and 5 share the
    // captions and differ in the picture.
    m_interfaceSprite->PaintFrame(m_controlScheme == 5 ? 91 : 90, x, y, 0, 0, 0, 255);
    static const int Captions2[3] = {77, 76, 78};
    static const int Captions45[3] = {77, 78, 76};
    const int* captions = m_controlScheme == 2 ? Captions2 : Captions45;
    const int offsets[3] = {-30, 120, 270};
    if (!small)
        return;
    small->SetPalette(1);
    for (int i = 0; i < 3; ++i)
        if (const char* text = app->GetString(captions[i]))
            small->DrawString(text, x + offsets[i], y + 4, 0);
    // The font belongs to the sprite manager and is shared, so the palette is put back or later
    // texts would be drawn in palette 1.
    small->SetPalette(0);
}

// --- Keys and touches ---

CButton* GS_InGameMenu::FocusedControl() const
{
    // The index may come from a longer page, so it is checked against the current list; -2 and
    // indices past the end give null.
    const CTab* page = CurrentPage();
    if (!page || s_IGMCurrentMenuid < 0 || s_IGMCurrentMenuid >= int(page->m_controls.size()))
        return nullptr;
    return page->m_controls[std::size_t(s_IGMCurrentMenuid)];
}

// Moves the focus by one control and stops at the ends of the page. With no focus yet it starts at
// index 0 whatever the direction. On the audio page, moving down from there skips the label at 0
// to the slider at 1, and the next move passes the label at 2 to reach 3.
void GS_InGameMenu::MoveFocus(int direction)
{
    const CTab* page = CurrentPage();
    if (!page || page->m_controls.empty())
        return;
    const int last = int(page->m_controls.size()) - 1;
    int focus = s_IGMCurrentMenuid;
    if (focus < 0)
        focus = 0;
    else
        focus = std::max(0, std::min(last, focus + direction));
    // Text labels take no focus.
    if (page->m_controls[std::size_t(focus)]->isKindOf(74))
        focus = std::max(0, std::min(last, focus + (direction == 0 ? 1 : direction)));
    s_IGMCurrentMenuid = focus;
    CButton* control = page->m_controls[std::size_t(focus)];
    if (control->isKindOf(73)) {
        CSlider* slider = static_cast<CSlider*>(control);
        slider->CalculatePositionFromValue();
        control->touchMoved(IgmPos(short(slider->GetsliderPosX()), short(slider->GetsliderPosY())), 0);
        // The slider is touched at its knob, not at its centre, as in Render.
        m_bSliderFocus = true;
    } else {
        m_bSliderFocus = false;
        control->touchMoved(IgmCentre(*control), 0);
    }
}

// Keys 0 and 1 work the scheme arrows, the tabs or a slider; 2 and 3 scroll the objectives and
// move the focus; 8 presses the focused control; 9 presses back, or resume where back is disabled.
// Presses begun here are finished in KeyReleased.
void GS_InGameMenu::KeyPressed(int key)
{
    // Each new press arms the guard; a release on the aim assist selector has to clear it before a
    // change counts.
    m_bSelectorGuard = true;
    if (CButton* focus = FocusedControl())
        focus->ResetTouch();
    CButton* focus = FocusedControl();
    CSlider* slider = focus && focus->isKindOf(73) ? static_cast<CSlider*>(focus) : nullptr;
    switch (key) {
    case 0:
        // The arrow is only begun here and ends with the key's release, whereas the tab below is
        // tapped at once.
        if (m_schemePrevButton->IsEnabled())
            IgmBegin(m_schemePrevButton);
        else if (CurrentPage() == m_optionsTab)
            IgmTap(m_tabControl->GetTab(0));
        if (slider) {
            moveSliderleft(slider);
            slider->touchMoved(IgmPos(short(slider->GetsliderPosX()), short(slider->GetsliderPosY())), 0);
        }
        break;
    case 1:
        if (m_tabControl->GetCurrentTab() == 0)
            IgmTap(m_tabControl->GetTab(1));
        else if (m_schemeNextButton->IsEnabled())
            IgmBegin(m_schemeNextButton);
        else if (slider) {
            moveSliderright(slider);
            slider->touchMoved(IgmPos(short(slider->GetsliderPosX()), short(slider->GetsliderPosY())), 0);
        }
        break;
    case 2:
    case 3:
        // The scroll value falls towards the end of the page, so key 2 adds 100 to go up and key 3
        // takes 100 off to go down.
        if (m_objectivesDisplay && m_objectivesDisplay->IsEnabled())
            m_objectivesDisplay->SetScrollPosY(m_objectivesDisplay->GetScroll() + (key == 2 ? 100 : -100));
        MoveFocus(key == 2 ? -1 : 1);
        break;
    case 8:
        // Sliders are left out: keys 0 and 1 move them, and a press at the centre is no way to set
        // a value.
        if (focus && !slider)
            IgmBegin(focus);
        break;
    case 9:
        if (m_backButton->IsEnabled())
            IgmBegin(m_backButton);
        else
            IgmBegin(m_resumeButton);
        break;
    default:
        break;
    }
}

void GS_InGameMenu::KeyReleased(int key)
{
    switch (key) {
    case 0:
        IgmEnd(m_schemePrevButton);
        break;
    case 1:
        IgmEnd(m_schemeNextButton);
        break;
    case 8:
        // Asked before the touch is ended below, while the selector still counts as active.
        if (m_aimAssistSelector->IsActive())
            m_bSelectorGuard = false;
        if (CButton* focus = FocusedControl()) {
            // On the scheme page the arrows belong to keys 0 and 1, so releasing key 8 ends
            // nothing there.
            if (!m_schemePrevButton->IsEnabled() && !m_schemeNextButton->IsEnabled()) {
                focus->Update();
                IgmEnd(focus);
                // The press may switch the page, so the focus is dropped and not carried over to
                // another list.
                s_IGMCurrentMenuid = -2;
            }
        }
        break;
    case 9:
        if (m_backButton->IsEnabled()) {
            IgmEnd(m_backButton);
            s_IGMCurrentMenuid = -2;
        } else {
            IgmEnd(m_resumeButton);
        }
        break;
    case 11:
    case 13:
        // Marks the button as pressed and leaves the rest to UpdateButtons. Resuming from here
        // would delete the menu in the middle of its own event handler.
        m_resumeButton->m_pressAnimFinished = true;
        break;
    case 12:
        // The quit button is enabled while its page is shown; elsewhere the same key goes back one
        // page.
        if (m_quitButton->IsEnabled())
            m_quitButton->m_pressAnimFinished = true;
        else
            m_backButton->m_pressAnimFinished = true;
        break;
    default:
        break;
    }
}

// Handles touches for the focused control. A press inside it begins a touch and notes the index;
// the release counts only inside that same control, so sliding off it cancels the press.
void GS_InGameMenu::TouchEvent(int x, int y, bool pressed)
{
    const IgmPos pos{short(x), short(y)};
    CButton* focus = FocusedControl();
    if (pressed) {
        m_bSelectorGuard = true;
        s_touchPressed = true;
        if (focus) {
            if (focus->IsInOwnRect(pos)) {
                focus->touchBegan(pos, 0);
                s_touchFlag = s_IGMCurrentMenuid;
            } else {
                focus->ResetTouch();
            }
        }
        return;
    }
    s_touchPressed = false;
    // A release inside the selector confirms its new option, which UpdateAdvancedPage then stores.
    if (m_aimAssistSelector->IsInOwnRect(pos))
        m_bSelectorGuard = false;
    const CTab* page = CurrentPage();
    // The page can change between press and release, so the noted index is checked against the
    // list as it is now.
    if (page && s_touchFlag >= 0 && s_touchFlag < int(page->m_controls.size())) {
        CButton* flagged = page->m_controls[std::size_t(s_touchFlag)];
        if (flagged->IsInOwnRect(pos)) {
            flagged->touchEnded(IgmCentre(*flagged), 0);
            s_IGMCurrentMenuid = -2;
        }
    }
    s_touchFlag = -1;
}

void GS_InGameMenu::onEvent(const IEvent* event, const EventManager* manager)
{
    (void)manager;
    // After Release the pages and buttons are gone and the handlers below would follow null
    // pointers.
    if (m_released)
        return;
    const CTab* page = CurrentPage();
    m_focusCount = page ? int(page->m_controls.size()) : 0;
    if (event->m_type == EvGamePad::TYPE) {
        if (s_touchPressed)
            return;
        const EvGamePad* pad = static_cast<const EvGamePad*>(event);
        if (pad->m_pressed)
            KeyPressed(pad->m_key);
        else
            KeyReleased(pad->m_key);
        return;
    }
    if (event->m_type == EvTouchScreenPress::TYPE) {
        const EvTouchScreenPress* touch = static_cast<const EvTouchScreenPress*>(event);
        TouchEvent(touch->m_x, touch->m_y, touch->m_pressed);
    }
}

// --- Leaving ---

void GS_InGameMenu::Release()
{
    // Called by the stack and, if need be, by the destructor; the second call must find nothing
    // left to free.
    if (m_released)
        return;
    m_released = true;
    Attach(false);
    // Applies the stored scheme, not the working copy, so a choice that was never confirmed does
    // not reach the level. The working copy serves only when there are no settings.
    if (CLevel* level = CLevel::GetLevel())
        LevelHooks::Get().ApplyControlScheme(*level, CGameSettings::Singleton ? CGameSettings::Singleton->m_controlScheme : m_controlScheme, false);
    if (m_tabControl) {
        CTab* slot = m_tabControl->GetTab(m_optionsTabIndex);
        // The page in the slot belongs to the tab control and goes with it below; deleting it here
        // as well would free it twice. The pages outside the slot have no other owner.
        for (CTab* page : {m_optionsTab, m_audioTab, m_controlsTab, m_advancedTab, m_controlSchemeTab})
            if (page != slot)
                delete page;
    }
    delete m_tabControl;
    delete m_resumeButton;
    delete m_loadoutButton;
    delete m_backButton;
    // These two are set only when their control joined no tab; otherwise the control goes with its
    // page.
    delete m_unplacedOrientation;
    delete m_unplacedSelector;
    // Cleared because CurrentPage, and through it FocusedControl, tells by this pointer that there
    // are no pages any more.
    m_tabControl = nullptr;
    m_optionsTab = m_audioTab = m_controlsTab = m_advancedTab = m_controlSchemeTab = nullptr;
    m_resumeButton = m_loadoutButton = m_backButton = nullptr;
    m_unplacedOrientation = m_unplacedSelector = nullptr;
    Application* app = Application::GetInstance();
    AuvoSoundManager* sound = AuvoSoundManager::Singleton;
    if (sound) {
        if (app->m_top == 1)
            sound->ResumeAllSounds();
        IgmStopSound(IgmSampleMusic, 200);
        // The loop would not end by itself, and no further Update comes to stop it.
        IgmStopSensitivitySound();
        sound->Play("sfx_menu_unpause.wav", false, 0, 0, false);
    }
}
