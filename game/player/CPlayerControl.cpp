/*
 * Turns input events from the global bus into the control values a player mode reads, and applies
 * the look values to the owner's rotation. onEvent picks a handler by event type: move events set
 * the move pair, button events set held, pressed and released flags, and look events leave either
 * rates or a target with a step. TurnOwner applies these once per frame, while UpdateFromInput
 * ages the samples that smooth the look. OnInterfaceKey sends some keys to the level's interfaces
 * and the player on foot instead. CKeepHeldMoveStick carries a touch on the move stick across a
 * switch of interfaces.
 */
#include "game/player/CPlayerControl.h"

#include "engine/core/os.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/EvGamePad.h"
#include "game/app/GlobalEventManager.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButton.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/CLevelInterfaceSniper.h"
#include "game/controls/InputEvents.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CInteractiveComponent.h"
#include "game/objects/PlayerRecords.h"
#include "game/player/PlayerComponent.h"
#include "game/states/GS_FaneMinigame.h"
#include "game/states/vqGameState.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr float kControlRadToDeg = 57.29578f;
constexpr int kInGameStateKind = 2;
constexpr int kMinigameStateKind = 19;

// Lets callers read tuning fields without a null test. The static is built on first use and lives
// until the program ends, so the returned reference stays valid.
const CComponentPlayerControl& ControlTuningOrEmpty(const CComponentPlayerControl* t)
{
    static const CComponentPlayerControl empty;
    return t != nullptr ? *t : empty;
}

// A stepped response: the band value for |v| (below the first limit, below the second, beyond)
// with the sign of v.
float ControlBand(float v, float limit1, float limit2, float value1, float value2, float value3)
{
    // The limits are strict: with limits 0.3 and 0.7 and values 1, 2 and 3, an input of -0.3 falls
    // in the second band and gives -2. An input of 0 gives +value1, so a centred stick reads as
    // still only when the record's first value is 0.
    const float a = std::fabs(v);
    const float band = a < limit1 ? value1 : a < limit2 ? value2 : value3;
    return v < 0.0f ? -band : band;
}

// An empty list averages to 0 instead of dividing by zero.
float ControlAverage(const std::vector<float>& list)
{
    float sum = 0.0f;
    for (float v : list)
        sum += v;
    return list.empty() ? 0.0f : sum / static_cast<float>(list.size());
}

} // namespace

// Attaching, detaching and the destructor walk this one table, so a type newly handled in onEvent
// must also be listed here to arrive through the bus.
const unsigned int CPlayerControl::EVENT_TYPES[] = {0,  1,  2,  3,  4,  5,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                                    16, 17, 18, 19, 20, 21, 27, 28, 29, 30, 31, 32, 53, 54};
const int CPlayerControl::EVENT_TYPE_COUNT = static_cast<int>(sizeof(EVENT_TYPES) / sizeof(EVENT_TYPES[0]));

// The two pointers are kept, not copied from: Yaw() and Pitch() read through them as look events
// arrive, so they must stay valid for as long as this control can receive events. The tuning is
// looked up once, here; built without a level, the control keeps a null record until SetTuning
// gives it one.
CPlayerControl::CPlayerControl(float* yawSource, float* pitchSource)
    : m_yawSource(yawSource), m_pitchSource(pitchSource)
{
    CLevel* level = CLevel::GetLevel();
    if (level != nullptr && level->GetObjectManager() != nullptr) {
        const bool match = MpManager::Singleton != nullptr && MpManager::Singleton->IsMultiplayerGame();
        CGameObjectManager& objects = *level->GetObjectManager();
        if (match)
            m_tuning = dynamic_cast<const CComponentPlayerControl*>(objects.GetComponentTemplateFromObject(1003, 43));
        // A match player whose library has no tuning of its own (a set that gives the match
        // player only its perks) walks, turns and aims by the campaign player's: without any,
        // every move, look and stick speed would be zero, and no touch would move or turn it.
        if (m_tuning == nullptr)
            m_tuning = dynamic_cast<const CComponentPlayerControl*>(objects.GetComponentTemplateFromObject(15, 43));
    }
}

CPlayerControl::~CPlayerControl()
{
    // The bus must not keep a receiver that is gone: an event raised later (a control scheme
    // switching its gyroscope off as the level's interfaces go) would reach freed memory.
    if (GlobalEventManager* bus = GlobalEventManager::Singleton) {
        // Uses withdraw where EnablePlayerControl uses detach, because a detach waits for the
        // bus's next update and this object would be gone by then.
        for (int i = 0; i < EVENT_TYPE_COUNT; ++i)
            bus->withdraw(EVENT_TYPES[i], this);
    }
}

void CPlayerControl::EnablePlayerControl(bool enable)
{
    GlobalEventManager* bus = GlobalEventManager::Singleton;
    if (bus == nullptr)
        return;
    for (int i = 0; i < EVENT_TYPE_COUNT; ++i) {
        if (enable)
            bus->attach(EVENT_TYPES[i], this);
        else
            bus->detach(EVENT_TYPES[i], this);
    }
}

void CPlayerControl::MP_EnableRotatePlayerControl(bool enable)
{
    GlobalEventManager* bus = GlobalEventManager::Singleton;
    if (bus == nullptr)
        return;
    // These four types are in EVENT_TYPES too, so a later EnablePlayerControl(false) also detaches
    // them.
    for (unsigned int type = 9; type <= 12; ++type) {
        if (enable)
            bus->attach(type, this);
        else
            bus->detach(type, this);
    }
}

void CPlayerControl::UpdateFromInput(int)
{
    // Index 0 is the oldest sample and the last index the newest. A sample of 8 written this frame
    // moves one place down, where SmoothLook weighs it 0.5 instead of 1. The zero put in the last
    // place means that a frame without a look event counts as no movement.
    for (int i = 0; i < HISTORY - 1; ++i) {
        m_lookHistoryX[i] = m_lookHistoryX[i + 1];
        m_lookHistoryY[i] = m_lookHistoryY[i + 1];
    }
    m_lookHistoryX[HISTORY - 1] = 0.0f;
    m_lookHistoryY[HISTORY - 1] = 0.0f;
    // Emptied so that OnTiltLook averages just the samples that arrived since the previous call.
    m_tiltXY.clear();
    m_tiltYZ.clear();
    m_tiltZX.clear();
}

// Clears moves, looks, buttons, touch flags and histories, but leaves the idle and look-at timers
// and m_gyroReset alone. A fire button held at this moment drops without m_fireReleased being
// raised.
void CPlayerControl::ResetControls()
{
    m_moveX = m_moveY = m_lookX = m_lookY = 0.0f;
    m_yawRate = m_yawRateTarget = m_yawRateStep = 0.0f;
    m_targetYaw = m_targetSet = m_targetPitch = m_pitchStep = m_pitchRate = 0.0f;
    m_fireHeld = m_firePressed = m_fireReleased = false;
    m_fire2Held = m_fire2Pressed = m_fire2Released = false;
    m_doubleTap = m_jumpRequest = m_jumpKeyReleased = false;
    m_touchDown = m_touchUp = false;
    std::fill(std::begin(m_lookHistoryX), std::end(m_lookHistoryX), 0.0f);
    std::fill(std::begin(m_lookHistoryY), std::end(m_lookHistoryY), 0.0f);
    m_tiltXY.clear();
    m_tiltYZ.clear();
    m_tiltZX.clear();
}

// Lighter than ResetControls: fire flags, jump requests and look histories survive. m_targetYaw
// and m_targetPitch keep old values, which TurnOwner ignores because m_targetSet, m_pitchStep and
// m_pitchRate are all 0.
void CPlayerControl::ResetControl()
{
    m_moveY = m_lookX = m_lookY = m_moveX = 0.0f;
    m_yawRate = m_yawRateTarget = 0.0f;
    m_targetSet = m_pitchStep = m_pitchRate = 0.0f;
}

CButton* CPlayerControl::HeldMoveStick()
{
    CLevel* level = CLevel::GetLevel();
    CBaseControlScheme* scheme = level != nullptr ? level->GetCurrentControlScheme() : nullptr;
    CButton* stick = scheme != nullptr ? scheme->GetMoveControl() : nullptr;
    if (stick == nullptr || !stick->IsEnabled() || !stick->IsActive() || stick->IsCustomizeMode())
        return nullptr;
    return stick;
}

void CPlayerControl::TakeHeldMoveStick()
{
    // The stick raises its deflection as a finger move does. The bus queues it after whatever a
    // switch of interfaces raised before (the release of the stick's touch, given back since),
    // and hands it out once this control has joined the bus, at the bus's next update.
    if (CButton* stick = HeldMoveStick())
        stick->RaiseMoveEvent();
}

// Must be built while the finger still holds the stick, since the switch clears the touch. The
// touch id, start and drag are therefore copied by value. With no held stick m_stick stays null
// and the destructor does nothing.
CKeepHeldMoveStick::CKeepHeldMoveStick()
{
    m_stick = CPlayerControl::HeldMoveStick();
    if (m_stick == nullptr)
        return;
    m_touchId = m_stick->m_touchId;
    m_startX = m_stick->m_touchStart.X;
    m_startY = m_stick->m_touchStart.Y;
    m_dragX = m_stick->m_dragDelta.X;
    m_dragY = m_stick->m_dragDelta.Y;
}

// Looks the stick up again, because the switch may have changed the control scheme. The old
// pointer is only compared, never followed: once it is known to be non-null and equal to the
// current stick, the current one is used.
CKeepHeldMoveStick::~CKeepHeldMoveStick()
{
    CLevel* level = CLevel::GetLevel();
    CBaseControlScheme* scheme = level != nullptr ? level->GetCurrentControlScheme() : nullptr;
    CButton* stick = scheme != nullptr ? scheme->GetMoveControl() : nullptr;
    // Another stick, one left off by the interface entered, or one a new touch holds keeps its state.
    if (m_stick == nullptr || stick != m_stick || !stick->IsEnabled() || stick->IsActive() || stick->IsCustomizeMode())
        return;
    // This restores the stick's state without raising an event; reporting the deflection to the
    // new mode is the job of TakeHeldMoveStick.
    stick->m_active = true;
    stick->m_touchId = m_touchId;
    stick->m_touchStart = vantry::core::position2d<short>(m_startX, m_startY);
    stick->m_dragDelta = vantry::core::position2d<short>(m_dragX, m_dragY);
}

float CPlayerControl::GetSniperSensitivity() const
{
    return ControlTuningOrEmpty(m_tuning).m_sniperSensitivity;
}

float CPlayerControl::GetSniperSensitivityMax() const
{
    return ControlTuningOrEmpty(m_tuning).m_sniperSensitivityMax;
}

// Doubles the look scale at 1024x768, and at the three wide sizes only when the device scale
// factor is exactly 2: a scale of 1 stays 1 at 1024x600 with factor 1. It applies to the look
// stick and the drag look, not to the gyroscope, tilt or arc events.
float CPlayerControl::LookMultiplier() const
{
    const bool wide = Is854x480Res() || Is800x480Res() || Is1024x600Res();
    if (Is1024x768Res() || (wide && GetDeviceScaleFactor() == 2.0f))
        return m_lookScale * 2.0f;
    return m_lookScale;
}

// The player's setting times the level's script factor, with 1.4 and 1 standing in when either
// source is missing. The gyroscope look reads the setting directly, so the script factor does not
// reach it.
float CPlayerControl::Sensitivity() const
{
    const float settings = CGameSettings::Singleton != nullptr ? CGameSettings::Singleton->m_sensitivity : 1.4f;
    const CLevel* level = CLevel::GetLevel();
    return settings * (level != nullptr ? level->m_scriptLookSensitivity : 1.0f);
}

// The tutorial is tried only when no cinematic was skipped, so one press skips at most one of
// them.
bool CPlayerControl::SkipCinematicOrTutorial()
{
    CLevel* level = CLevel::GetLevel();
    return level != nullptr && (level->SkipCinematic() || level->SkipTutorial());
}

bool CPlayerControl::IsInGameTopState() const
{
    if (!Application::HasInstance())
        return false;
    const vqGameState* top = Application::GetInstance()->CurrentState();
    return top != nullptr && top->isKindOf(kInGameStateKind);
}

// Releases and held repeats are dealt with first and return false, so only a fresh press reaches
// the switch and can report the key as used.
bool CPlayerControl::OnInterfaceKey(int key, bool pressed, bool held, const EventManager* bus)
{
    CLevel* level = CLevel::GetLevel();
    CLevelInterfaces* interfaces = level != nullptr ? level->GetInterfaces() : nullptr;
    if (interfaces == nullptr)
        return false;
    CLevelInterfaceNormal* normal = interfaces->Normal();
    CLevelInterfaceSniper* sniper = interfaces->Sniper();
    const auto* current = dynamic_cast<const CLevelInterfaceCommon*>(level->m_currentInterface);
    // Interface kind 1 sets both flags and kind 2 only vehicleGun, so a test on vehicleGun covers
    // the two kinds.
    const bool mountedGun = current != nullptr && current->IsThisKindOf(1);
    const bool vehicleGun = mountedGun || (current != nullptr && current->IsThisKindOf(2));
    PlayerComponent* player = level->GetPlayerComponent();
    // A non-null inReach implies a non-null player, which is why the cases below call player
    // without testing it.
    CGameObject* inReach = player != nullptr ? player->GetObjectInReach() : nullptr;
    CWeaponManager* weapons = player != nullptr ? player->GetWeaponManager() : nullptr;
    const CWeaponComponent* weapon = weapons != nullptr ? weapons->GetCurrentWeapon() : nullptr;
    // Includes the test for the sniper interface, so code under scoped may use sniper directly.
    const bool scoped = weapon != nullptr && weapon->IsScoped() && sniper != nullptr;

    if (!pressed) {
        // Key 4 released: a hold past a second ends the hold; a short press picks the next power.
        if (key == 4 && !mountedGun) {
            if (nLTimeKeyTimeOnHold > 1000)
                nLTimeKeyTimeOnHold = 0;
            else if (normal != nullptr)
                normal->PressSpecialPowerButton(true);
        }
        return false;
    }
    if (held) {
        if (key == 4 && !mountedGun && normal != nullptr)
            normal->PressSpecialPowerButton(false);
        return false;
    }
    const Application* app = Application::HasInstance() ? Application::GetInstance() : nullptr;
    const vqGameState* top = app != nullptr ? app->CurrentState() : nullptr;
    switch (key) {
    case 4:
        // A fresh press of key 4 acts only as the second fire. Without a vehicle gun the press
        // does nothing yet, and the special power is driven by the repeats and the release above.
        if (vehicleGun) {
            m_fire2Held = m_fire2Pressed = true;
            m_fire2Released = false;
        }
        return true;
    case 6:
        if (scoped)
            sniper->ZoomIn();
        else if (normal != nullptr)
            normal->PressNormalPowerButton();
        return true;
    case 7:
        if (IsInGameTopState() && normal != nullptr)
            normal->ReloadWeapons();
        return true;
    case 8:
        if (bus == nullptr)
            return false;
        // An object in reach claims the key even when it cannot be used. Returning true stops
        // OnKey from going on to skip a cinematic or ask for a jump.
        if (inReach != nullptr) {
            const auto* interactive =
                dynamic_cast<const CInteractiveComponent*>(inReach->GetComponent(CInteractiveComponent::TYPE));
            if (interactive != nullptr && interactive->IsUsable() && !vehicleGun &&
                !(top != nullptr && top->isKindOf(kMinigameStateKind)))
                player->Interact();
            return true;
        }
        if (scoped) {
            sniper->ZoomOut();
            return true;
        }
        return false;
    case 9:
        // An object in reach takes precedence: the scope and the weapon sweep are considered only
        // when there is none. The key counts as used in either case.
        if (inReach != nullptr) {
            if (top != nullptr && top->isKindOf(kMinigameStateKind)) {
                // The state is held through a const pointer for the kind tests, so const is
                // dropped just to set the quit flag. The dynamic_cast leaves a state of that kind
                // but of another class untouched.
                if (auto* minigame = dynamic_cast<GS_FaneMinigame*>(const_cast<vqGameState*>(top)))
                    minigame->m_bQuitRequested = true;
            } else if (vehicleGun) {
                player->UnInteract();
            }
        } else if (scoped) {
            sniper->m_unaimRequested = true;
        } else if (normal != nullptr) {
            normal->SweepChangeWeaponButton(1);
        }
        return true;
    default:
        return false;
    }
}

// Weighted mean of the last ten samples, each older one counting half as much as the next. After
// nine zeros a sample of 8 gives about 4, and a steady 8 gives 8. A second event before the next
// UpdateFromInput replaces the sample of the first, as both write the last place.
void CPlayerControl::SmoothLook(float sampleX, float sampleY)
{
    m_lookHistoryX[HISTORY - 1] = sampleX;
    m_lookHistoryY[HISTORY - 1] = sampleY;
    float x = 0.0f, y = 0.0f, w = 1.0f;
    for (int i = HISTORY - 1; i >= 0; --i) {
        x += m_lookHistoryX[i] * w;
        y += m_lookHistoryY[i] * w;
        w *= 0.5f;
    }
    // The sum 1 + 1/2 + ... + 1/512 of ten weights. It holds only for HISTORY = 10, so change the
    // two together.
    const float weights = 2.0f - 1.0f / 512.0f;
    m_lookX = x / weights;
    m_lookY = y / weights;
}

// The record's m_lookSensitivityY serves here as the pitch limit in degrees. With a limit of 60, a
// target of 75 and a pitch of 50, the target becomes 60 and the step 10, which TurnOwner covers in
// one call.
void CPlayerControl::ClampTargetPitchAndStep()
{
    const float maxPitch = static_cast<float>(ControlTuningOrEmpty(m_tuning).m_lookSensitivityY);
    if (m_targetPitch > maxPitch)
        m_targetPitch = maxPitch;
    if (m_targetPitch < -maxPitch)
        m_targetPitch = -maxPitch;
    m_pitchStep = m_targetPitch - Pitch();
}

void CPlayerControl::AddAbsoluteTarget(float dYaw, float dPitch, bool fold180)
{
    // Events that arrive before TurnOwner must add up. From a yaw of 90, two turns of -5 give 85
    // and then 80; starting from the owner's yaw each time would lose the first.
    const bool pending = m_targetSet != 0.0f;
    m_targetYaw = (pending ? m_targetYaw : Yaw()) + dYaw;
    m_targetPitch = (pending ? m_targetPitch : Pitch()) + dPitch;
    m_targetSet = 1.0f;
    // A pitch read as 355 means -5. Without the fold the clamp below would take it for a steep
    // angle and pin it to the positive limit.
    if (fold180 && m_targetPitch > 180.0f)
        m_targetPitch -= 360.0f;
    ClampTargetPitchAndStep();
}

// Sets the yaw rate and its target to the same value, so stick turns are not eased. For pitch
// there are two modes: without m_directLook the deflection is itself the wanted angle, otherwise
// it is a speed.
void CPlayerControl::OnLookStick(float x, float y, float m)
{
    const CComponentPlayerControl& t = ControlTuningOrEmpty(m_tuning);
    const bool invert = CGameSettings::Singleton != nullptr && CGameSettings::Singleton->m_invertY;
    const float sens = Sensitivity();
    // Look input restarts the idle clock and renews the wait before an automatic look-at; the
    // drag, gyroscope and tilt looks do the same.
    m_idleTime = 0;
    m_lookAtHold = m_lookAtHoldTime;
    m_lookX = static_cast<float>(t.m_lookSensitivityX) * x;
    m_yawRate = m_yawRateTarget = m * m_lookX * sens;
    if (!t.m_directLook) {
        // With a sensitivity record of 60, y = 0.5, m = 1 and sens = 1.4, m_lookY is 42 and the
        // target pitch -42, or +42 when inverted.
        m_lookY = static_cast<float>(t.m_lookSensitivityY) * y * m * sens;
        m_targetPitch = invert ? m_lookY : -m_lookY;
        m_pitchStep = m_targetPitch - Pitch();
        return;
    }
    const float raw = t.m_steppedLook
                          ? ControlBand(y, t.m_stepLimit1, t.m_stepLimit2, t.m_stepValue1, t.m_stepValue2, t.m_stepValue3)
                          : static_cast<float>(t.m_lookSensitivityX) * y;
    m_lookY = m * sens * raw;
    // Degrees per call of TurnOwner, which does not scale this rate by the frame time as it does
    // the yaw rate.
    m_pitchRate = invert ? m_lookY : -m_lookY;
}

// Takes angles in radians and steers by their averages in degrees. The device is neutral at 90 for
// the second angle and 30 for the third.
void CPlayerControl::OnTiltLook(float a, float b, float c)
{
    m_idleTime = 0;
    m_lookAtHold = m_lookAtHoldTime;
    m_tiltXY.push_back(a * kControlRadToDeg);
    m_tiltYZ.push_back(b * kControlRadToDeg);
    m_tiltZX.push_back(c * kControlRadToDeg);
    const float xy = ControlAverage(m_tiltXY), yz = ControlAverage(m_tiltYZ), zx = ControlAverage(m_tiltZX);

    const float d = 90.0f - yz;
    // The first factor carries the sign and the second the strength. An average of 80 gives d =
    // 10, so 10/90 x 70, about 7.8; an average of 88 gives only 2/90 x 20, about 0.44, which keeps
    // small tilts gentle.
    const float lookX = (d / 90.0f) * std::min(10.0f * std::fabs(d), 70.0f);
    m_yawRateTarget = lookX;
    // Compares with the previous m_lookX, so it must run before that is overwritten. On a change
    // of direction the old rate is dropped and the turn restarts from zero.
    if ((lookX < 0.0f) != (m_lookX < 0.0f))
        m_yawRate = 0.0f;
    m_yawRateStep = lookX - m_yawRate;
    m_lookX = lookX;

    const float e = (30.0f - zx) * 3.0f;
    // An average of 20 gives e = 30 and p = 30/90 x 85, about 28.3. The outer clamp matters once e
    // passes 90, that is, more than 30 degrees from neutral.
    const float p = std::max(-85.0f, std::min(85.0f, (e / 90.0f) * std::min(10.0f * std::fabs(e), 85.0f)));
    m_lookY = p;
    m_targetPitch = -p;
    const float g = m_targetPitch - Pitch();
    const float ag = std::fabs(g);
    // The divisor shrinks as the gap grows, so the pitch closes quickly from afar and slowly near
    // the target: a gap of 12 gives a step of 4, a gap of 2 a step of 0.2.
    const float k = ag <= 2.0f ? 10.0f : ag <= 4.0f ? 9.0f : ag <= 5.0f ? 8.0f : ag <= 6.0f ? 7.0f
                  : ag <= 7.0f ? 6.0f : ag <= 8.0f ? 5.0f : ag <= 10.0f ? 4.0f : 3.0f;
    m_pitchStep = g / k;
    vantry::os::Printer::logf("angleXY: %3.5f, angleYZ: %3.5f, angleZX: %3.5f", xy, yz, zx);
}

void CPlayerControl::onEvent(const IEvent* event, const EventManager* bus)
{
    if (event == nullptr)
        return;
    const CComponentPlayerControl& t = ControlTuningOrEmpty(m_tuning);
    const bool invert = CGameSettings::Singleton != nullptr && CGameSettings::Singleton->m_invertY;
    const int orientation = CGameSettings::Singleton != nullptr ? CGameSettings::Singleton->m_orientation : 0;
    const float m = LookMultiplier();
    const float sens = Sensitivity();

    // The type alone decides which class the event is cast to, so a sender must pair each type
    // with the class read in its case.
    switch (event->m_type) {
    case EV_TOUCH_PRESS: {
        const auto* e = static_cast<const EvTouchScreenPress*>(event);
        if (e->m_pressed) {
            m_touchDown = true;
            m_touchUp = false;
            m_touchDownX = e->m_x;
            m_touchDownY = e->m_y;
            m_touchDownId = e->m_id;
        } else {
            // A release records only the finger's id; the position of the last press stays
            // readable.
            m_touchDown = false;
            m_touchUp = true;
            m_touchUpId = e->m_id;
        }
        break;
    }
    case EV_LOOK_STICK_MOVE: {
        const auto* e = static_cast<const EvStickMove*>(event);
        OnLookStick(e->m_x, e->m_y, m);
        break;
    }
    case EV_LOOK_STICK_RELEASED:
        // Without direct look the deflection was the pitch, so letting go sends the owner back to
        // level through a step of -Pitch().
        m_lookX = m_lookY = m_yawRate = m_yawRateTarget = 0.0f;
        m_targetPitch = 0.0f;
        m_pitchStep = -Pitch();
        if (t.m_directLook) {
            m_pitchRate = 0.0f;
            // With direct look the view stays where it is: the target equals the current pitch, so
            // neither step branch of TurnOwner runs.
            m_targetPitch = Pitch();
        }
        break;
    case EV_DRAG_LOOK: {
        const auto* e = static_cast<const EvStickMove*>(event);
        m_idleTime = 0;
        m_lookAtHold = m_lookAtHoldTime;
        SmoothLook(e->m_x * t.m_look2SensitivityX * m * sens, e->m_y * t.m_look2SensitivityY * m * sens);
        // A positive x lowers the yaw, the same sign that the arc rotation and TurnOwner's yaw
        // rate use.
        AddAbsoluteTarget(-m_lookX, invert ? m_lookY : -m_lookY, true);
        break;
    }
    case EV_ARC_ROTATE: {
        const auto* e = static_cast<const EvStickMove*>(event);
        // Yaw is relative and accumulates, while pitch is absolute: with m_lookSensitivityY at 60,
        // a y of 0.5 asks for a pitch of 30 wherever the owner looks now.
        m_targetYaw = (m_targetSet != 0.0f ? m_targetYaw : Yaw()) - e->m_x;
        m_targetPitch = static_cast<float>(t.m_lookSensitivityY) * e->m_y;
        m_pitchStep = m_targetPitch - Pitch();
        m_targetSet = 1.0f;
        break;
    }
    case EV_MOVE_STICK_MOVE: {
        const auto* e = static_cast<const EvStickMove*>(event);
        if (t.m_steppedMove) {
            m_moveX = ControlBand(e->m_x, t.m_moveLimit1, t.m_moveLimit2, t.m_moveValue1, t.m_moveValue2, t.m_moveValue3);
            m_moveY = -ControlBand(e->m_y, t.m_strafeLimit1, t.m_strafeLimit2, t.m_strafeValue1, t.m_strafeValue2,
                                   t.m_strafeValue3);
        } else {
            m_moveX = static_cast<float>(t.m_moveFactor) * e->m_x;
            m_moveY = -(static_cast<float>(t.m_strafeFactor) * e->m_y);
        }
        break;
    }
    case EV_MOVE_STICK_RELEASED:
        m_moveX = m_moveY = 0.0f;
        break;
    case EV_TILT_MOVE: {
        const auto* e = static_cast<const EvAcceleration*>(event);
        // asin has no result beyond 1, which a shaken sensor can exceed, so the value is limited
        // first.
        const float tilt = std::max(0.0f, std::min(1.0f, e->m_z));
        const float a = std::asin(tilt) * kControlRadToDeg;
        m_moveX = static_cast<float>(t.m_tiltMoveFactor) * e->m_y;
        if (orientation == 0)
            m_moveX = -m_moveX;
        // Neutral at 45 degrees: a = 90 gives the full factor, a = 0 its negative.
        m_moveY = ((a - 45.0f) / 45.0f) * static_cast<float>(t.m_tiltStrafeFactor);
        break;
    }
    case EvGamePad::TYPE:
        if (IsInGameTopState()) {
            const auto* e = static_cast<const EvGamePad*>(event);
            OnKey(e->m_key, e->m_pressed, e->m_held, bus);
        }
        break;
    case EV_GYRO_RESET:
        // ResetControls does not touch m_gyroReset, which makes the next gyroscope sample count
        // for yaw only.
        ResetControls();
        m_gyroReset = true;
        break;
    case EV_GYRO_LOOK: {
        const auto* e = static_cast<const EvAcceleration*>(event);
        const float control = CGameSettings::Singleton != nullptr ? CGameSettings::Singleton->m_sensitivity : 1.4f;
        m_idleTime = 0;
        m_lookAtHold = m_lookAtHoldTime;
        float d = e->m_a * kControlRadToDeg;
        if (d > 350.0f)
            d = 360.0f - d;
        else if (d < -350.0f)
            d = -360.0f - d;
        const float vertical = m_gyroReset ? 0.0f : e->m_b * kControlRadToDeg * 2.0f * control;
        m_gyroReset = false;
        SmoothLook(d * -2.0f * control, vertical);
        // Inversion and orientation 0 each flip the sign, so together they cancel out.
        if (invert)
            m_lookY = -m_lookY;
        if (orientation == 0)
            m_lookY = -m_lookY;
        AddAbsoluteTarget(-m_lookX, -m_lookY, false);
        break;
    }
    case EV_TILT_LOOK: {
        const auto* e = static_cast<const EvAcceleration*>(event);
        OnTiltLook(e->m_a, e->m_b, e->m_c);
        break;
    }
    // The record's tenth int is the buttons' strafe speed, its eleventh their forward speed.
    case EV_MOVE_FORWARD_PRESSED: m_moveY = static_cast<float>(t.m_keySide); break;
    case EV_MOVE_FORWARD_RELEASED: m_moveY = 0.0f; break;
    case EV_MOVE_LEFT_PRESSED: m_moveX = -static_cast<float>(t.m_keyForward); break;
    case EV_MOVE_LEFT_RELEASED: m_moveX = 0.0f; break;
    case EV_MOVE_RIGHT_PRESSED: m_moveX = static_cast<float>(t.m_keyForward); break;
    case EV_MOVE_RIGHT_RELEASED: m_moveX = 0.0f; break;
    // A press clears a waiting release and a release clears a waiting press, so when both come
    // between two reads the later one wins. Nothing here lowers an edge with time; that is left to
    // the reader or a reset.
    case EV_FIRE_PRESSED:
        m_fireReleased = false;
        m_idleTime = 0;
        m_firePressed = m_fireHeld = true;
        break;
    case EV_FIRE_RELEASED:
    case EV_TAP_SHOOT_RELEASED:
        m_firePressed = m_fireHeld = false;
        m_fireReleased = true;
        break;
    case EV_FIRE2_PRESSED:
        m_fire2Released = false;
        m_idleTime = 0;
        m_fire2Pressed = m_fire2Held = true;
        break;
    case EV_FIRE2_RELEASED:
        m_fire2Pressed = m_fire2Held = false;
        m_fire2Released = true;
        break;
    // Sets the same flags as the fire button, but leaves m_idleTime running.
    case EV_TAP_SHOOT_PRESSED:
        m_fireHeld = m_firePressed = true;
        m_fireReleased = false;
        break;
    case EV_DOUBLE_TAP:
        m_doubleTap = true;
        break;
    default:
        break;
    }
}

// Handles release, then repeat, then fresh press. Only key 4 listens to repeats, so holding
// another key does not raise its edge again.
void CPlayerControl::OnKey(int key, bool pressed, bool held, const EventManager* bus)
{
    const CComponentPlayerControl& t = ControlTuningOrEmpty(m_tuning);
    const float speed = static_cast<float>(t.m_moveFactor);
    if (!pressed) {
        switch (key) {
        case 0: case 1: m_moveX = 0.0f; break;
        case 2: case 3: m_moveY = 0.0f; break;
        case 4: OnInterfaceKey(key, false, false, bus); break;
        case 5:
            m_firePressed = m_fireHeld = false;
            m_fireReleased = true;
            break;
        case 8: m_jumpKeyReleased = true; break;
        default: break;
        }
        return;
    }
    if (held) {
        if (key == 4)
            OnInterfaceKey(key, true, true, bus);
        return;
    }
    switch (key) {
    case 0: m_moveX = -speed; break;
    case 1: m_moveX = speed; break;
    case 2: m_moveY = speed; break;
    case 3: m_moveY = -speed; break;
    case 5:
        m_idleTime = 0;
        // While fire is already held, from a touch for instance, the key raises no second press
        // edge.
        if (!m_fireHeld) {
            m_fireReleased = false;
            m_firePressed = m_fireHeld = true;
        }
        break;
    case 8:
        if (bus != nullptr && OnInterfaceKey(key, true, false, bus))
            break;
        // The skip is called before the bus test so that a key forwarded without a bus can still
        // skip, though it never jumps.
        if (!SkipCinematicOrTutorial() && bus != nullptr)
            m_jumpRequest = true;
        break;
    case 4: case 6: case 7: case 9:
        OnInterfaceKey(key, true, false, bus);
        break;
    default:
        break;
    }
}

void CPlayerControl::TurnOwner(CGameObject* owner, int frameMs)
{
    if (owner == nullptr)
        return;
    if (m_targetSet != 0.0f) {
        // RotateYaw takes a difference, so the current yaw is subtracted. Clearing the flag makes
        // the target apply once and lets the next look event start from the real rotation.
        owner->RotateYaw(m_targetYaw - owner->GetRotation().Z);
        m_targetSet = 0.0f;
    }
    // Eases by a fixed step per call and snaps within 0.001, so rounding cannot keep the rate
    // hovering beside its target.
    if (m_yawRate != m_yawRateTarget) {
        m_yawRate += m_yawRateStep;
        if (std::fabs(m_yawRate - m_yawRateTarget) <= 0.001f)
            m_yawRate = m_yawRateTarget;
    }
    const float pitch = owner->GetRotation().X;
    // A pitch rate takes precedence over a pending step. With a limit of 60, a pitch of 58 and a
    // rate of 5, the owner reaches 63 and is turned back by 3. Without a tuning record the limit
    // is 0, which holds the owner level.
    if (m_pitchRate != 0.0f) {
        owner->RotatePitch(m_pitchRate);
        const float maxPitch = GetTuning() != nullptr ? static_cast<float>(GetTuning()->m_lookSensitivityY) : 0.0f;
        const float p = owner->GetRotation().X;
        if (p > maxPitch)
            owner->RotatePitch(maxPitch - p);
        else if (p < -maxPitch)
            owner->RotatePitch(-maxPitch - p);
    } else if (m_pitchStep < 0.0f && m_targetPitch < pitch) {
        // The step may overshoot, so the excess is turned back and the step ended. From pitch 5
        // with target -10 and step -8, the first call gives -3; the second gives -11, corrected to
        // -10. The next branch mirrors this for upward steps.
        owner->RotatePitch(m_pitchStep);
        if (m_targetPitch >= owner->GetRotation().X) {
            owner->RotatePitch(m_targetPitch - owner->GetRotation().X);
            m_pitchStep = 0.0f;
        }
    } else if (m_pitchStep > 0.0f && m_targetPitch > pitch) {
        owner->RotatePitch(m_pitchStep);
        if (m_targetPitch <= owner->GetRotation().X) {
            owner->RotatePitch(m_targetPitch - owner->GetRotation().X);
            m_pitchStep = 0.0f;
        }
    }
    // Added on top of any absolute turn made above. A rate of 5 over a 33 ms frame turns the owner
    // by -3.3 degrees.
    owner->RotateYaw(-(m_yawRate * static_cast<float>(frameMs)) * 0.02f);
}
