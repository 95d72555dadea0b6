// The level's cinematic mode (letterbox timer, interface opacity, skip buttons), its in-game
// menu, the timing of its on-screen texts, and its tutorial steps.
#include "game/level/CLevel.h"

#include "engine/core/os.h"
#include "game/controls/ILevelMessage.h"

#include "engine/core/vantryMath.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButton.h"
#include "game/controls/CHud.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CButtonSweep.h"
#include "game/controls/CLevelInterfaceCommon.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/CLevelTutorials.h"
#include "game/player/CPlayerMechComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/level/ILevelInterface.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/CGameObject.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/states/vqGameState.h"
#include "game/states/vqStateStack.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

void CLevel::StartCinematic(const vantry::core::vector3df& lookAt, bool skippable)
{
    // Targeting and the voices already playing stop before recording is switched on, so what gets
    // recorded begins with the cinematic.
    StopTargetingEffect();
    if (AuvoSoundManager* sound = AuvoSoundManager::Singleton) {
        sound->StopAllVoices();
        sound->m_recording = true;  // a skip stops what the cinematic started
    }
    m_cinematicSkippable = skippable;
    // The player (in its mech when it drives one) enters its cinematic state: weapon away,
    // controls off.
    if (CPlayerMechComponent* mech = GetPlayerMechComponent(); mech != nullptr && mech->IsEnabled())
        mech->StartCinematic(lookAt);
    else if (PlayerComponent* player = GetPlayerComponent())
        player->StartCinematic(lookAt);
    EnableControls(false);
    m_hudGaugesEnabled = false;
    m_cinematicActive = true;
    m_cinematicTarget = CINEMATIC_TARGET;
    // Remembers where the timer stood when the transition began. The opacity and letterbox height
    // divide by it while the timer runs down.
    m_cinematicLength = m_cinematicTime;
}

// Hands control and gauges back at once, while the bars are still on their way out.
// UpdateCinematicTimer clears the active flag when they are gone.
void CLevel::EndCinematic()
{
    if (CPlayerMechComponent* mech = GetPlayerMechComponent(); mech != nullptr && mech->IsEnabled())
        mech->EndCinematic();
    else if (PlayerComponent* player = GetPlayerComponent())
        player->EndCinematic();
    EnableControls(true);
    m_hudGaugesEnabled = true;
    m_cinematicActive = true;  // until the bars have left
    m_cinematicTarget = 0;
    m_cinematicLength = m_cinematicTime;
    // Passes on whether SkipCinematic was accepted, so the sound manager can treat a skipped
    // cinematic differently from one that ran to its end.
    if (AuvoSoundManager* sound = AuvoSoundManager::Singleton)
        sound->StopRecordingSounds(m_cinematicSkipped);
}

// Moves the timer towards its target by the frame time: up to the target and no further, or down
// to 0, where the cinematic mode ends. With a target of 1000 and the timer at 990, a frame of 33
// ms gives 1000, not 1023.
void CLevel::UpdateCinematicTimer(int dt)
{
    if (m_cinematicTime < m_cinematicTarget) {
        m_cinematicTime = std::min(m_cinematicTime + dt, m_cinematicTarget);
    } else if (m_cinematicTime > m_cinematicTarget) {
        m_cinematicTime -= dt;
        if (m_cinematicTime <= 0) {
            m_cinematicTime = 0;
            m_cinematicActive = false;
        }
    } else if (m_cinematicTime <= 0) {
        // Timer and target are both 0 without a run down, for example after
        // SetCinematicBars(false, 0) has jumped there. The mode still has to end, and the branch
        // above would not be entered.
        m_cinematicActive = false;
    }
}

// Opacity from 0 to 255, the reverse of the bars. With a target of 1000 and the timer at 250 on
// the way in, 750 / 1000 * 255 gives 191. On the way out from 1000, the timer at 250 gives 191
// again.
int CLevel::GetCinematicAlpha() const
{
    const float t = float(m_cinematicTime);
    const float g = float(m_cinematicTarget);
    const float l = float(m_cinematicLength);
    if (g == 0.0f && t == 0.0f)
        return 255;
    if (t < g)
        return int((g - t) / g * 255.0f);
    // A transition that started at 0 has no length to fade over: it is already done.
    if (t > g && t != 0.0f && l > 0.0f)
        return int((l - t) / l * 255.0f);
    // Also the answer while the bars rest at their target: fully transparent.
    return 0;
}

int CLevel::GetLetterboxHeight() const
{
    if (!m_cinematicActive)
        return 0;
    const int cur = m_cinematicTime;
    int h = 0;
    // The product is formed before the integer division. Dividing first would give 0 for every
    // timer value below the target.
    if (cur < m_cinematicTarget && cur != 0)
        h = LETTERBOX_MAX * cur / m_cinematicTarget;        // coming in
    else if (cur > m_cinematicTarget && m_cinematicLength != 0)
        h = LETTERBOX_MAX * cur / m_cinematicLength;        // leaving from where they were
    else if (cur == m_cinematicTarget && cur != 0)
        h = LETTERBOX_MAX;
    return std::clamp(h, 0, LETTERBOX_MAX);
}

// The button being enabled is the permission to skip; UpdateCinematicButtons turns it on during a
// cinematic. This does not end the cinematic itself but records the skip, which EndCinematic hands
// to the sound manager. False means the skip was refused and nothing changed.
bool CLevel::SkipCinematic()
{
    if (!m_skipCinematicButton || !m_skipCinematicButton->IsEnabled())
        return false;
    m_skipCinematicButton->Update();
    m_cinematicSkipped = true;
    if (Application::HasInstance())
        Application::GetInstance()->m_bulletTimeLeft = 0;
    return true;
}

bool CLevel::SkipTutorial()
{
    if (!m_skipTutorialButton || !m_skipTutorialButton->IsEnabled())
        return false;
    m_skipTutorialButton->Update();
    // The step may call StopTutorial from its Skip and so clear this pointer, which is why it is
    // not used again afterwards. With no current step, the controls still come back.
    if (m_currentTutorial != nullptr)
        m_currentTutorial->Skip();
    m_controlsEnabled = true;
    return true;
}

void CLevel::UpdateCinematicButtons(bool inCinematic)
{
    // The skip and pause buttons are opposites: one is on exactly when the other is off.
    // SetEnabled is called only on a change. For the pause button, being equal to inCinematic is
    // the wrong state, hence the == in its test.
    if (m_skipCinematicButton && m_skipCinematicButton->IsEnabled() != inCinematic)
        m_skipCinematicButton->SetEnabled(inCinematic);
    if (m_pauseButton && m_pauseButton->IsEnabled() == inCinematic)
        m_pauseButton->SetEnabled(!inCinematic);
}

bool CLevel::OpenIngameMenu()
{
    vqStateStack* stack = GetStateStack();
    vqGameState* menu = s_stateMakers.ingameMenu != nullptr ? s_stateMakers.ingameMenu() : nullptr;
    if (stack == nullptr || menu == nullptr) {
        // The menu is made before the stack is checked, so it may exist without a stack to take it
        // and has to be freed here. Deleting null does nothing.
        delete menu;
        return false;
    }
    EnableControls(false);
    if (!stack->PushState(menu))
        return false;
    // Over the in-game state alone the game pauses its sounds; deeper menus keep them as is.
    if (stack->m_top == 1 && AuvoSoundManager::Singleton != nullptr) {
        // Pause first, then play: the other way round the menu's own sound would be paused with
        // the rest.
        AuvoSoundManager::Singleton->PauseAllSounds();
        AuvoSoundManager::Singleton->Play("sfx_menu_pause.wav", false, 0, 0, false);
    }
    return true;
}

bool CLevel::openIGM()
{
    // In a multiplayer match a dead player may still open the menu; outside one it takes a living
    // player.
    const bool match = MpManager::Singleton != nullptr && MpManager::Singleton->IsMultiplayerGame();
    if (!match && (m_player == nullptr || m_player->IsDead()))
        return false;
    return OpenIngameMenu();
}

// Converts a 480x320 position in place. At 1024x600 the point (240, 160) becomes (512, 300). A
// screen size without a branch here leaves the position unchanged.
void CLevel::ScaleFrom480x320(int screenW, int screenH, int& x, int& y)
{
    // Positions come from scripts and may be any int: the scaled value is held inside the int range.
    const auto scale = [](int v, double factor) { return vantry::core::truncateToS32(double(float(v) * float(factor))); };
    if (screenW == 1024 && screenH == 600) {
        x = scale(x, 2.1333334);
        y = scale(y, 1.875);
    } else if (screenW == 1024 && screenH == 768) {
        x = vantry::core::truncateToS32(double(x) * 1.0666);
        y = vantry::core::truncateToS32(double(y) * 1.0666);
    } else if (screenW == 854 && screenH == 480) {
        x = scale(x, 1.7791667);
        y = scale(y, 1.5);
    } else if (screenW == 800 && screenH == 480) {
        x = scale(x, 1.6666666);
        y = scale(y, 1.5);
    }
}

void CLevel::ShowMessageEx(int durationMs, int x, int y, bool typewriter, const char* vAlign,
                           const char* hAlign, int fadeOutAt, float fadeMs)
{
    // Compared with the time left, not the time passed: with a duration of 3000 and a fadeOutAt of
    // 500, the text fades in and holds for about 2500 ms, then fades out over the last 500.
    m_timedText.fadeOutAt = fadeOutAt;
    m_timedText.fadeMs = fadeMs;
    m_timedText.alpha = 0.0f;
    m_timedText.time = durationMs;
    m_timedTextTypewriter = typewriter;
    // Each text reveals from its first character, not from where the last one stopped.
    m_timedTextReveal = 0.0f;
    // Until the screen size is known, 1024x600 stands in, a size that ScaleFrom480x320 has a
    // branch for.
    const int w = g_ScreenW > 0 ? g_ScreenW : 1024;
    const int h = g_ScreenH > 0 ? g_ScreenH : 600;
    ScaleFrom480x320(w, h, x, y);
    m_timedTextX = x;
    m_timedTextY = y;
    // The vertical choice adds 16 or 32 and the horizontal one 1 or 2, so A_BOTTOM with A_RIGHT
    // gives 34. Null or another word leaves that direction at 0.
    m_timedTextAnchor = 0;
    if (vAlign != nullptr && std::strcmp(vAlign, "A_VCENTER") == 0)
        m_timedTextAnchor |= 16;
    else if (vAlign != nullptr && std::strcmp(vAlign, "A_BOTTOM") == 0)
        m_timedTextAnchor |= 32;
    if (hAlign != nullptr && std::strcmp(hAlign, "A_HCENTER") == 0)
        m_timedTextAnchor |= 1;
    else if (hAlign != nullptr && std::strcmp(hAlign, "A_RIGHT") == 0)
        m_timedTextAnchor |= 2;
}

namespace {

// fadeMs is the time for one unit of alpha, not for the whole fade: with 2, a frame of 16 ms moves
// alpha by 8, and the full 255 take about 510 ms. A fadeOutAt well below that ends the text's time
// before alpha reaches 0.
void LevelTextFadeStep(CLevel::STextFade& text, int dt)
{
    if (text.time <= 0)
        return;
    text.time -= dt;
    // A fade speed of 0 ms per step (or less) shows or hides at once.
    const float step = text.fadeMs > 0.0f ? float(dt) / text.fadeMs : 255.0f;
    if (text.time > text.fadeOutAt)
        text.alpha = std::min(text.alpha + step, 255.0f);
    else
        text.alpha = std::max(text.alpha - step, 0.0f);
}

} // namespace

void CLevel::UpdateTextFades(int dt)
{
    // One character per 50 ms, so a second reveals 20. The count stops growing past 65536. It is
    // tested before the fade step below takes this frame off the time.
    if (m_timedText.time > 0 && m_timedTextReveal < 65536.0f)
        m_timedTextReveal += float(dt) / 50.0f;
    LevelTextFadeStep(m_timedText, dt);
    LevelTextFadeStep(m_mpMessage, dt);
    LevelTextFadeStep(m_mpXPMessage, dt);
}

// --- Messages ---

int CLevel::LevelStringId(const char* name)
{
    // The application is tested first because the lookup goes through it. -1 stands for a missing
    // name as well as a missing application.
    if (name == nullptr || *name == '\0' || !Application::HasInstance())
        return -1;
    const CStringTableScope table(CStringTableScope::LEVEL);
    return table.App()->GetStringIdFromName(name);
}

void CLevel::ShowMessage(const std::vector<std::string>& names, const std::vector<int>& keys, const char* speaker, int param)
{
    // Without a speaker name, the speaker of the message before stays set.
    if (speaker != nullptr && *speaker != '\0')
        m_speakerStringId = LevelStringId(speaker);
    std::vector<int> ids;
    ids.reserve(names.size());
    for (const std::string& name : names)
        ids.push_back(LevelStringId(name.c_str()));
    // A message that is refused, or has no box to go to, is not logged.
    if (m_levelMessage == nullptr || !m_levelMessage->Init(ids, keys, param))
        return;
    // A run of equal keys is one entry; the log only grows until the level restarts.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const int key = i < keys.size() ? keys[i] : -1;
        // The first string opens a new entry even when its key equals the last one logged, so two
        // messages are not merged and back() has an entry to refer to. Keys 5, 5, 7 give two
        // entries: 5 with two strings and 7 with one. Strings beyond the end of keys get -1.
        if (i == 0 || key != m_messageLog.back().key)
            m_messageLog.push_back({key, {}});
        m_messageLog.back().values.push_back(ids[i]);
    }
}

void CLevel::ShowMessage2(const char* a, const char* b, const char* c, const char* speaker, int timeA, int timeB,
                          int timeC, int width, const char* font)
{
    if (speaker != nullptr && *speaker != '\0')
        m_speakerStringId = LevelStringId(speaker);
    const char* names[3] = {a, b, c};
    const int times[3] = {timeA, timeB, timeC};
    for (int i = 0; i < 3; ++i) {
        if (names[i] == nullptr || *names[i] == '\0')
            continue;
        const int id = LevelStringId(names[i]);
        // An unknown name drops that one line with a warning, and the others are still queued with
        // their own times.
        if (id < 0) {
            vantry::os::Printer::logf(vantry::ELL_WARNING, "ShowMessage2 cannot find string %s", names[i]);
            continue;
        }
        if (m_levelMessageQueue != nullptr)
            m_levelMessageQueue->AddMessage(id, times[i], width, font);
    }
}

void CLevel::ShowStatusMessage(const char* name)
{
    if (name == nullptr || *name == '\0') {
        m_statusStringId = -1;
        return;
    }
    const int id = LevelStringId(name);
    // An unknown name keeps the status line that is showing; only a null or empty name clears it.
    if (id >= 0)
        m_statusStringId = id;
}

void CLevel::SetCinematicBars(bool on, int ms)
{
    m_cinematicTarget = on ? CINEMATIC_TARGET : 0;
    m_cinematicLength = m_cinematicTime;
    // Zero or less puts the bars in their end state at once. Otherwise UpdateCinematicTimer moves
    // them there frame by frame.
    if (ms <= 0)
        m_cinematicTime = m_cinematicTarget;
}

// --- Tutorials ---

ILevelTutorialStep* CLevel::StartTutorialStep(int kind)
{
    if (!m_tutorials)
        m_tutorials = std::make_unique<CLevelTutorials>(*this);
    CLevelTutorialRun* run = m_tutorials->Start(kind);
    // An unknown kind returns null and leaves the running tutorial current.
    if (run != nullptr)
        m_currentTutorial = run;
    return run;
}

namespace {

CBaseControlScheme* TutorialCurrentScheme(ILevelInterface* current)
{
    auto* common = dynamic_cast<CLevelInterfaceCommon*>(current);
    return common != nullptr ? common->GetControlScheme() : nullptr;
}

void TutorialShowWeapon(CLevel& level, bool show)
{
    PlayerComponent* player = level.GetPlayerComponent();
    if (player != nullptr && player->GetWeaponManager() != nullptr)
        player->GetWeaponManager()->SetWeaponVisible(show);
}

} // namespace

// Puts the weapon away, closes the four gates and switches off the scheme's controls, so that the
// steps can give them back one at a time. EndTutorial reopens the gates together; StopTutorial
// does not.
void CLevel::StartTutorial()
{
    TutorialShowWeapon(*this, false);
    m_weaponSelectorEnabled = false;
    m_specialPowersEnabled = false;
    m_hudGaugesEnabled = false;
    m_normalPowerEnabled = false;
    m_controlsEnabled = false;
    if (CBaseControlScheme* scheme = TutorialCurrentScheme(m_currentInterface)) {
        scheme->EnableRotateControl(false);
        scheme->EnableMoveControl(false);
        scheme->EnableShootControl(false);
        scheme->EnableJumpControl(false);
    }
    EnableControls(true);
}

void CLevel::NotifyWeaponChanged(int index)
{
    // Goes to the on-foot interface whether or not it is the current one, and is dropped when
    // there is none. The four forwarding methods below work the same way.
    if (CLevelInterfaceNormal* normal = m_interfaces != nullptr ? m_interfaces->Normal() : nullptr)
        normal->NotifyWeaponChanged(index);
}

void CLevel::SetChangeWeaponButtonFrames()
{
    if (CLevelInterfaceNormal* normal = m_interfaces != nullptr ? m_interfaces->Normal() : nullptr)
        normal->SetChangeWeaponButtonFrames();
}

void CLevel::NotifyNormalPowerChanged(int index)
{
    if (CLevelInterfaceNormal* normal = m_interfaces != nullptr ? m_interfaces->Normal() : nullptr)
        normal->NotifyNormalPowerChanged(index);
}

void CLevel::NotifySpecialPowerChanged(int slot)
{
    if (CLevelInterfaceNormal* normal = m_interfaces != nullptr ? m_interfaces->Normal() : nullptr)
        normal->NotifySpecialPowerChanged(slot);
}

void CLevel::SetChangeSpecialPowerButtonFrames()
{
    if (CLevelInterfaceNormal* normal = m_interfaces != nullptr ? m_interfaces->Normal() : nullptr)
        normal->SetChangeSpecialPowerButtonFrames();
}

CBaseControlScheme* CLevel::GetCurrentControlScheme() const
{
    return TutorialCurrentScheme(m_currentInterface);
}

// Switches weapon, gauges and controls in one call. Special powers are not among them:
// m_specialPowersEnabled keeps its value.
void CLevel::MP_EnableControls(bool on)
{
    TutorialShowWeapon(*this, on);
    m_weaponSelectorEnabled = on;
    m_hudGaugesEnabled = on;
    m_normalPowerEnabled = on;
    if (CBaseControlScheme* scheme = TutorialCurrentScheme(m_currentInterface)) {
        scheme->EnableRotateControl(on);
        scheme->EnableMoveControl(on);
        scheme->EnableShootControl(on);
        scheme->EnableJumpControl(on);
    }
    EnableControls(true);
}

void CLevel::HudKeyInterface(bool on)
{
    if (CBaseControlScheme* scheme = TutorialCurrentScheme(m_currentInterface)) {
        scheme->EnableRotateControl(on);
        scheme->EnableMoveControl(on);
        scheme->EnableShootControl(on);
        scheme->EnableJumpControl(on);
        PlayerComponent* player = GetPlayerComponent();
        const bool secondary = player != nullptr && player->GetWeaponManager() != nullptr &&
                               player->GetWeaponManager()->HasSecondaryFire();
        // The second fire button needs both the key interface on and a weapon with secondary fire,
        // so turning the interface on does not show it for other weapons.
        if (CButton* second = scheme->GetSecondShootControl())
            second->SetEnabled(on && secondary);
    }
    CLevelInterfaceNormal* normal = m_interfaces != nullptr ? m_interfaces->Normal() : nullptr;
    if (normal == nullptr)
        return;
    // The two selectors are moved rather than disabled: on, they sit the offset above the screen's
    // bottom edge; off, the same distance below it and out of view.
    const short y = static_cast<short>(on ? g_ScreenH - KEY_PAD_CAROUSEL_OFFSET : g_ScreenH + KEY_PAD_CAROUSEL_OFFSET);
    if (CButton* carousel = normal->GetSpecialPowerSelector())
        carousel->SetPosY(y);
    if (CButton* power = normal->GetPowerButton())
        power->SetPosY(y);
}

void CLevel::EndTutorial()
{
    // Only the pointer is cleared. The step object stays with CLevelTutorials until it is replaced
    // or dropped.
    m_currentTutorial = nullptr;
    TutorialShowWeapon(*this, true);
    m_weaponSelectorEnabled = true;
    m_specialPowersEnabled = true;
    m_hudGaugesEnabled = true;
    m_normalPowerEnabled = true;
    m_controlsEnabled = true;
    if (CBaseControlScheme* scheme = TutorialCurrentScheme(m_currentInterface)) {
        scheme->EnableMoveControl(true);
        scheme->EnableShootControl(true);
        scheme->EnableJumpControl(true);
    }
    EnableControls(true);
}

// Ends the current step alone, and a step may call it through its host in the middle of its
// Update. Gates and controls stay as the steps have set them, ready for the next step.
void CLevel::StopTutorial()
{
    m_currentTutorial = nullptr;
    if (m_gameHud)
        m_gameHud->SetTutorialAnimation(0);
}
