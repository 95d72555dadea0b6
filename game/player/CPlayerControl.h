// CPlayerControl: the input receiver that every player mode derives from (on foot, bike, car,
// mech, mounted gun, controlled flight, caught). While its mode is enabled it listens on the
// global bus for the input events of the touch controls, the motion sensors and the keys, and
// turns each into control values: move, look targets and rates, fire edges, jump requests. The
// mode reads and consumes them once per frame in UpdateFromInput; the control moves nothing.
// It reads the owner's yaw and pitch (degrees) through two pointers the mode gives it.
// Events are read by their fields (never by byte offsets). Main thread only.
#pragma once

#include "game/app/IEventRecv.h"

#include <vector>

class CButton;
class CComponentPlayerControl;
class CGameObject;
class IEvent;

class CPlayerControl : public IEventRecv
{
public:
    static constexpr int HISTORY = 10;
    // Input event types the control listens to while enabled.
    static const unsigned int EVENT_TYPES[];
    static const int EVENT_TYPE_COUNT;

    // yawSource, pitchSource: the owner's rotation z and x; may be null (read as 0). The tuning
    // record is the library's record of type 43 of template 15 (1003 in a match, or 15's when
    // 1003 has none); tests may replace it with SetTuning.
    CPlayerControl(float* yawSource, float* pitchSource);
    ~CPlayerControl() override;
    CPlayerControl(const CPlayerControl&) = delete;
    CPlayerControl& operator=(const CPlayerControl&) = delete;

    // Attaches to (true) or detaches from the global bus for the input types; takes effect at
    // the bus's next UpdateEvents. Nothing without a global bus.
    void EnablePlayerControl(bool enable);
    // Only the look types 9 to 12.
    void MP_EnableRotatePlayerControl(bool enable);

    // One event. `bus` is null when the in-game state forwards a key directly (then the action
    // key skips a cinematic or tutorial but never asks for a jump).
    void onEvent(const IEvent* event, const EventManager* bus) override;
    // Base: ages the look histories and empties the tilt lists; frameMs is not used.
    virtual void UpdateFromInput(int frameMs);

    // Applies the pending look to the owner once per frame: the absolute yaw target, the eased
    // yaw rate, the pitch rate (kept within the record's max pitch) or the pitch step (stopped
    // at the target pitch), then the turn of yaw rate x frameMs x 0.02 degrees.
    void TurnOwner(CGameObject* owner, int frameMs);

    void ResetControls();
    void ResetControl();
    // A mode entered while a finger holds the level's move stick (the walk stick or the floating
    // move stick of the current control scheme) takes the stick's deflection as if the finger had
    // just moved there, once the control has joined the bus: a switch of vehicles does not make
    // the player lift the finger and press again. Nothing without a level, or a move stick that
    // is enabled and held (not in customize mode).
    void TakeHeldMoveStick();
    float GetSniperSensitivity() const;
    float GetSniperSensitivityMax() const;

    void SetTuning(const CComponentPlayerControl* record) { m_tuning = record; }
    const CComponentPlayerControl* GetTuning() const { return m_tuning; }

    // --- Values (public: the modes, the interfaces and the weapons read and clear them) ---
    float m_lookX = 0.0f;
    float m_lookY = 0.0f;
    float m_moveX = 0.0f;
    float m_moveY = 0.0f;
    float m_lookScale = 1.0f;
    bool m_fireHeld = false;
    bool m_firePressed = false;
    bool m_fireReleased = false;
    bool m_fire2Held = false;
    bool m_fire2Pressed = false;
    bool m_fire2Released = false;
    bool m_doubleTap = false;
    bool m_jumpRequest = false;
    bool m_jumpKeyReleased = false;
    float m_yawRate = 0.0f;
    float m_yawRateTarget = 0.0f;
    float m_yawRateStep = 0.0f;
    float m_targetYaw = 0.0f;
    float m_targetSet = 0.0f; // 1 while an absolute target is pending
    float m_targetPitch = 0.0f;
    float m_pitchStep = 0.0f;
    float m_pitchRate = 0.0f;
    bool m_gyroReset = false;
    float m_lookHistoryX[HISTORY] = {};
    float m_lookHistoryY[HISTORY] = {};
    std::vector<float> m_tiltXY;
    std::vector<float> m_tiltYZ;
    std::vector<float> m_tiltZX;
    bool m_touchDown = false;
    bool m_touchUp = false;
    int m_touchDownX = 0;
    int m_touchDownY = 0;
    int m_touchDownId = 0;
    int m_touchUpId = 0;
    int m_idleTime = 0;     // ms since the last look or fire input
    int m_lookAtHold = 0;   // ms an automatic look-at still waits
    int m_lookAtHoldTime = 0;

    // The level's move stick while a finger holds it, or null.
    static CButton* HeldMoveStick();

protected:
    // Keys that act through the running level's interfaces and its player on foot: 4 picks or
    // uses the special power (on the mounted gun and the mech it is the second fire), 6 uses the
    // normal power or zooms the scope in, 7 reloads, 8 uses the object in reach or zooms the
    // scope out, 9 leaves the minigame or the mounted gun, ends the scope's aim, or sweeps to
    // the next weapon. True when the key was used; for the action key (8, pressed) false lets it
    // skip a cinematic or tutorial, or ask for a jump. Without a level's interfaces no key acts.
    virtual bool OnInterfaceKey(int key, bool pressed, bool held, const EventManager* bus);
    // The action key (8) pressed: the running level skips its cinematic, or failing that its
    // tutorial; true when it skipped one (false without a level).
    virtual bool SkipCinematicOrTutorial();
    // Key events act only while the top state is the in-game state.
    virtual bool IsInGameTopState() const;

    float* m_yawSource = nullptr;
    float* m_pitchSource = nullptr;
    const CComponentPlayerControl* m_tuning = nullptr;

private:
    float LookMultiplier() const;
    float Sensitivity() const;
    void SmoothLook(float sampleX, float sampleY);
    // Adds (dYaw, dPitch) to the pending target (or one from the owner's rotation), clamps the
    // pitch and sets the pitch step.
    void AddAbsoluteTarget(float dYaw, float dPitch, bool fold180);
    void ClampTargetPitchAndStep();
    void OnKey(int key, bool pressed, bool held, const EventManager* bus);
    void OnLookStick(float x, float y, float m);
    void OnTiltLook(float a, float b, float c);
    float Yaw() const { return m_yawSource != nullptr ? *m_yawSource : 0.0f; }
    float Pitch() const { return m_pitchSource != nullptr ? *m_pitchSource : 0.0f; }
};

// Keeps the finger on the level's move stick through a switch of the level's interfaces (into
// or out of a vehicle's): the switch disables the controls of the interface it leaves, which
// lets go of their touches, and enables those of the one it enters. Made before the switch, it
// gives the stick its touch back afterwards (the same stick, enabled again, no touch of its
// own since), so the finger's later moves and its lift still reach it.
class CKeepHeldMoveStick
{
public:
    CKeepHeldMoveStick();
    ~CKeepHeldMoveStick();
    CKeepHeldMoveStick(const CKeepHeldMoveStick&) = delete;
    CKeepHeldMoveStick& operator=(const CKeepHeldMoveStick&) = delete;

private:
    CButton* m_stick = nullptr;
    int m_touchId = 0;
    short m_startX = 0, m_startY = 0;
    short m_dragX = 0, m_dragY = 0;
};
