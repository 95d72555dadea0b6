// The player control: one input event in, the control values out. A tuning record with values
// of their own per field, settings with sensitivity 1 (so the numbers stay readable) and an
// owner turned to yaw 30, pitch 10.
#include "game/app/CGameSettings.h"
#include "game/app/EvGamePad.h"
#include "game/app/GlobalEventManager.h"
#include "game/controls/CButton.h"
#include "game/controls/InputEvents.h"
#include "game/level/CLevel.h"
#include "game/objects/PlayerRecords.h"
#include "game/player/CPlayerControl.h"
#include "tests/game/player/ScopedSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

// A control whose key events count as in-game, and that records interface keys.
class CTestControl : public CPlayerControl
{
public:
    CTestControl(float* yaw, float* pitch) : CPlayerControl(yaw, pitch) {}
    bool IsInGameTopState() const override { return inGame; }
    bool OnInterfaceKey(int key, bool, bool, const EventManager*) override
    {
        lastInterfaceKey = key;
        return interfaceTakesAction;
    }
    bool SkipCinematicOrTutorial() override { return skips; }
    bool inGame = true;
    bool interfaceTakesAction = false;
    bool skips = false;
    int lastInterfaceKey = -1;
};

struct SControlFixture
{
    SControlFixture() : control(&yaw, &pitch)
    {
        settings.m_sensitivity = 1.0f;
        settings.m_invertY = false;
        settings.m_orientation = 1;
        tuning.m_lookSensitivityY = 60; // max pitch
        tuning.m_lookSensitivityX = 3;  // look stick speed
        tuning.m_moveFactor = 5;        // move stick x speed
        tuning.m_strafeFactor = 7;      // move stick y speed
        tuning.m_tiltMoveFactor = 11;
        tuning.m_tiltStrafeFactor = 13;
        tuning.m_keyForward = 17; // button strafe speed
        tuning.m_keySide = 19;    // button forward speed
        tuning.m_moveLimit1 = 0.3f;
        tuning.m_moveLimit2 = 0.7f;
        tuning.m_moveValue1 = 1.0f;
        tuning.m_moveValue2 = 2.0f;
        tuning.m_moveValue3 = 4.0f;
        tuning.m_strafeLimit1 = 0.25f;
        tuning.m_strafeLimit2 = 0.5f;
        tuning.m_strafeValue1 = 10.0f;
        tuning.m_strafeValue2 = 20.0f;
        tuning.m_strafeValue3 = 40.0f;
        tuning.m_stepLimit1 = 0.2f;
        tuning.m_stepLimit2 = 0.6f;
        tuning.m_stepValue1 = 0.5f;
        tuning.m_stepValue2 = 1.5f;
        tuning.m_stepValue3 = 3.0f;
        tuning.m_look2SensitivityY = 0.5f; // drag look y factor
        tuning.m_look2SensitivityX = 0.25f; // drag look x factor
        tuning.m_sniperSensitivity = 0.3f;
        tuning.m_sniperSensitivityMax = 0.9f;
        control.SetTuning(&tuning);
        control.ResetControls();
    }

    void Send(const IEvent& e) { control.onEvent(&e, reinterpret_cast<const EventManager*>(&busTag)); }

    SScopedSettings scoped;
    CGameSettings& settings = *scoped.settings;
    CComponentPlayerControl tuning;
    float yaw = 30.0f;
    float pitch = 10.0f;
    int busTag = 0;
    CTestControl control;
};

constexpr float kWeights = 2.0f - 1.0f / 512.0f;

} // namespace

TEST(PlayerControl, SticksAndButtonsSetMoveValues)
{
    struct SCase
    {
        const char* what;
        bool stepped;
        unsigned int type;
        float x, y;
        float moveX, moveY;
    };
    static const SCase cases[] = {
        {"linear stick", false, EV_MOVE_STICK_MOVE, 0.5f, -0.5f, 2.5f, 3.5f},
        {"stepped, small up", true, EV_MOVE_STICK_MOVE, 0.1f, -0.1f, 1.0f, 10.0f},
        {"stepped, small down", true, EV_MOVE_STICK_MOVE, -0.1f, 0.1f, -1.0f, -10.0f},
        {"stepped, middle band", true, EV_MOVE_STICK_MOVE, 0.5f, -0.3f, 2.0f, 20.0f},
        {"stepped, at the limits", true, EV_MOVE_STICK_MOVE, 0.7f, 0.5f, 4.0f, -40.0f},
    };
    for (const SCase& c : cases) {
        SControlFixture f;
        f.tuning.m_steppedMove = c.stepped;
        f.Send(EvStickMove(c.type, c.x, c.y));
        EXPECT_FLOAT_EQ(c.moveX, f.control.m_moveX) << c.what;
        EXPECT_FLOAT_EQ(c.moveY, f.control.m_moveY) << c.what;
        f.Send(EvStickReleased(EV_MOVE_STICK_RELEASED));
        EXPECT_EQ(0.0f, f.control.m_moveX) << c.what;
        EXPECT_EQ(0.0f, f.control.m_moveY) << c.what;
    }

    SControlFixture f;
    f.Send(EvGeneric(EV_MOVE_FORWARD_PRESSED));
    f.Send(EvGeneric(EV_MOVE_LEFT_PRESSED));
    EXPECT_EQ(19.0f, f.control.m_moveY);
    EXPECT_EQ(-17.0f, f.control.m_moveX);
    f.Send(EvGeneric(EV_MOVE_RIGHT_PRESSED));
    EXPECT_EQ(17.0f, f.control.m_moveX);
    f.Send(EvGeneric(EV_MOVE_FORWARD_RELEASED));
    f.Send(EvGeneric(EV_MOVE_RIGHT_RELEASED));
    EXPECT_EQ(0.0f, f.control.m_moveY);
    EXPECT_EQ(0.0f, f.control.m_moveX);
}

TEST(PlayerControl, TiltToMoveIsNeutralAtFortyFiveDegrees)
{
    struct SCase { float t; float moveY; };
    static const SCase cases[] = {
        {std::sqrt(0.5f), 0.0f}, {0.0f, -13.0f}, {-0.5f, -13.0f}, {1.0f, 13.0f}, {2.0f, 13.0f},
    };
    for (const SCase& c : cases) {
        SControlFixture f;
        f.Send(EvAcceleration(EV_TILT_MOVE, 0.0f, 0.5f, c.t, 0.0f, 0.0f, 0.0f));
        EXPECT_NEAR(c.moveY, f.control.m_moveY, 1e-4f) << c.t;
        EXPECT_FLOAT_EQ(5.5f, f.control.m_moveX) << c.t;
    }
    SControlFixture f;
    f.settings.m_orientation = 0; // the other landscape side mirrors sideways tilt
    f.Send(EvAcceleration(EV_TILT_MOVE, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(-5.5f, f.control.m_moveX);
}

TEST(PlayerControl, LookStickRatesPitchAndRelease)
{
    SControlFixture f;
    f.control.m_lookAtHoldTime = 300;
    f.control.m_idleTime = 900;
    f.Send(EvStickMove(EV_LOOK_STICK_MOVE, 0.5f, 0.25f));
    EXPECT_EQ(0, f.control.m_idleTime);
    EXPECT_EQ(300, f.control.m_lookAtHold);
    EXPECT_FLOAT_EQ(1.5f, f.control.m_lookX);
    EXPECT_FLOAT_EQ(1.5f, f.control.m_yawRate);
    EXPECT_FLOAT_EQ(1.5f, f.control.m_yawRateTarget);
    EXPECT_FLOAT_EQ(15.0f, f.control.m_lookY);
    EXPECT_FLOAT_EQ(-15.0f, f.control.m_targetPitch); // negated without invert-look
    EXPECT_FLOAT_EQ(-25.0f, f.control.m_pitchStep);
    EXPECT_EQ(0.0f, f.control.m_targetSet);

    // Release without pitch-rate mode: the view returns to level in one step.
    f.Send(EvStickReleased(EV_LOOK_STICK_RELEASED));
    EXPECT_EQ(0.0f, f.control.m_yawRate);
    EXPECT_EQ(0.0f, f.control.m_targetPitch);
    EXPECT_FLOAT_EQ(-10.0f, f.control.m_pitchStep);

    // Pitch-rate mode, stepped: band 2 for |y| = 0.4, sign of y, negated without invert.
    SControlFixture r;
    r.tuning.m_directLook = true;
    r.tuning.m_steppedLook = true;
    r.Send(EvStickMove(EV_LOOK_STICK_MOVE, 0.0f, -0.4f));
    EXPECT_FLOAT_EQ(-1.5f, r.control.m_lookY);
    EXPECT_FLOAT_EQ(1.5f, r.control.m_pitchRate);
    r.settings.m_invertY = true;
    r.tuning.m_steppedLook = false;
    r.Send(EvStickMove(EV_LOOK_STICK_MOVE, 0.0f, 0.5f));
    EXPECT_FLOAT_EQ(1.5f, r.control.m_pitchRate); // 3 x 0.5, inverted keeps the sign
    // Release in pitch-rate mode: the pitch stays.
    r.Send(EvStickReleased(EV_LOOK_STICK_RELEASED));
    EXPECT_EQ(0.0f, r.control.m_pitchRate);
    EXPECT_EQ(10.0f, r.control.m_targetPitch);
}

TEST(PlayerControl, DragLookSmoothsAddsToThePendingTargetAndFoldsPitch)
{
    SControlFixture f;
    f.Send(EvStickMove(EV_DRAG_LOOK, 8.0f, 4.0f)); // samples 2 and 2
    const float first = 2.0f / kWeights;
    EXPECT_FLOAT_EQ(first, f.control.m_lookX);
    EXPECT_FLOAT_EQ(first, f.control.m_lookY);
    EXPECT_EQ(1.0f, f.control.m_targetSet);
    EXPECT_FLOAT_EQ(30.0f - first, f.control.m_targetYaw);
    EXPECT_FLOAT_EQ(10.0f - first, f.control.m_targetPitch);
    EXPECT_FLOAT_EQ(-first, f.control.m_pitchStep);

    // The second drag of the frame replaces the newest sample and adds to the pending target.
    f.Send(EvStickMove(EV_DRAG_LOOK, 8.0f, 4.0f));
    EXPECT_FLOAT_EQ(30.0f - first - first, f.control.m_targetYaw);

    // A frame ages the history: the next sample is averaged with the older one at half weight.
    f.control.UpdateFromInput(50);
    EXPECT_EQ(0.0f, f.control.m_lookHistoryX[9]);
    EXPECT_EQ(2.0f, f.control.m_lookHistoryX[8]);
    f.Send(EvStickMove(EV_DRAG_LOOK, 8.0f, 4.0f));
    EXPECT_FLOAT_EQ((2.0f + 2.0f * 0.5f) / kWeights, f.control.m_lookX);

    // A target pitch of 190 folds to -170 and clamps to -max pitch.
    SControlFixture g;
    g.pitch = 185.0f;
    g.settings.m_invertY = true; // the pitch change is +look y
    g.Send(EvStickMove(EV_DRAG_LOOK, 0.0f, 10.0f * kWeights)); // look y = 5
    EXPECT_FLOAT_EQ(-60.0f, g.control.m_targetPitch);
    EXPECT_FLOAT_EQ(-245.0f, g.control.m_pitchStep);
}

TEST(PlayerControl, GyroscopeResetSkipsThePitchOfTheNextSample)
{
    SControlFixture f;
    f.settings.m_orientation = 1;
    f.Send(EvAcceleration(EV_GYRO_RESET, 0, 0, 0, 0, 0, 0));
    EXPECT_TRUE(f.control.m_gyroReset);
    const float rad = 1.0f / 57.29578f; // one degree
    f.Send(EvAcceleration(EV_GYRO_LOOK, 0, 0, 0, rad, rad, 0));
    EXPECT_FALSE(f.control.m_gyroReset);
    EXPECT_NEAR(-2.0f / kWeights, f.control.m_lookX, 1e-5f);
    EXPECT_EQ(0.0f, f.control.m_lookY);
    EXPECT_NEAR(30.0f + 2.0f / kWeights, f.control.m_targetYaw, 1e-4f);
    EXPECT_FLOAT_EQ(10.0f, f.control.m_targetPitch);
    // The next one turns the pitch too.
    f.Send(EvAcceleration(EV_GYRO_LOOK, 0, 0, 0, 0, rad, 0));
    EXPECT_NEAR(2.0f / kWeights, f.control.m_lookY, 1e-5f);
}

TEST(PlayerControl, FireKeysAndEdges)
{
    SControlFixture f;
    f.Send(EvGamePad(5, true, false));
    EXPECT_TRUE(f.control.m_firePressed);
    f.control.m_firePressed = false; // consumed by the mode
    f.Send(EvGamePad(5, true, false)); // pressed again without a release: no new edge
    EXPECT_FALSE(f.control.m_firePressed);
    f.Send(EvGamePad(5, false, false));
    EXPECT_TRUE(f.control.m_fireReleased);
    EXPECT_FALSE(f.control.m_fireHeld);

    f.Send(EvGeneric(EV_FIRE2_PRESSED));
    EXPECT_TRUE(f.control.m_fire2Pressed && f.control.m_fire2Held && !f.control.m_fire2Released);
    f.Send(EvGeneric(EV_FIRE2_RELEASED));
    EXPECT_TRUE(!f.control.m_fire2Pressed && !f.control.m_fire2Held && f.control.m_fire2Released);
    f.Send(EvTapShoot(EV_TAP_SHOOT_PRESSED, 1, 2));
    EXPECT_TRUE(f.control.m_firePressed && f.control.m_fireHeld && !f.control.m_fireReleased);

    // Keys outside the in-game state change nothing.
    SControlFixture g;
    g.control.inGame = false;
    g.Send(EvGamePad(0, true, false));
    EXPECT_EQ(0.0f, g.control.m_moveX);
}

// The action key asks the running level to skip: its cinematic while the skip-cinematic button
// shows, else its tutorial while the skip-tutorial button shows; only with nothing to skip does
// it jump.
TEST(PlayerControl, ActionKeySkipsTheLevelsCinematicOrTutorial)
{
    class CLevelControl : public CPlayerControl
    {
    public:
        CLevelControl(float* yaw, float* pitch) : CPlayerControl(yaw, pitch) {}
        bool IsInGameTopState() const override { return true; }
        bool OnInterfaceKey(int, bool, bool, const EventManager*) override { return false; }
    };
    struct SCase { const char* what; bool cinematicButton; bool tutorialButton; bool cinematicSkipped; bool jump; };
    static const SCase cases[] = {
        {"a cinematic runs", true, false, true, false},
        {"both buttons show: the cinematic goes", true, true, true, false},
        {"a tutorial runs", false, true, false, false},
        {"nothing to skip", false, false, false, true},
    };
    for (const SCase& c : cases) {
        SControlFixture f;
        CLevelControl control(&f.yaw, &f.pitch);
        control.SetTuning(&f.tuning);
        CLevel level;
        auto cinematic = std::make_unique<CButton>(0, 0, 0, 0);
        auto tutorial = std::make_unique<CButton>(0, 0, 0, 0);
        cinematic->SetEnabled(c.cinematicButton);
        tutorial->SetEnabled(c.tutorialButton);
        level.SetSkipButtons(std::move(tutorial), std::move(cinematic));
        level.m_controlsEnabled = false;
        EvGamePad key(8, true, false);
        control.onEvent(&key, reinterpret_cast<const EventManager*>(&f.busTag));
        EXPECT_EQ(c.cinematicSkipped, level.m_cinematicSkipped) << c.what;
        EXPECT_EQ(c.tutorialButton && !c.cinematicButton, level.m_controlsEnabled) << c.what;
        EXPECT_EQ(c.jump, control.m_jumpRequest) << c.what;
    }
}

TEST(PlayerControl, ActionKeyJumpsOnlyWithABusAndNothingToSkip)
{
    struct SCase { bool bus; bool interfaceTakes; bool skips; bool jump; };
    static const SCase cases[] = {
        {true, false, false, true},
        {false, false, false, false},
        {true, true, false, false},
        {true, false, true, false},
    };
    for (const SCase& c : cases) {
        SControlFixture f;
        f.control.interfaceTakesAction = c.interfaceTakes;
        f.control.skips = c.skips;
        EvGamePad key(8, true, false);
        f.control.onEvent(&key, c.bus ? reinterpret_cast<const EventManager*>(&f.busTag) : nullptr);
        EXPECT_EQ(c.jump, f.control.m_jumpRequest) << c.bus << c.interfaceTakes << c.skips;
    }
    SControlFixture f;
    f.Send(EvGamePad(8, false, false));
    EXPECT_TRUE(f.control.m_jumpKeyReleased);
    f.Send(EvGamePad(2, true, false));
    EXPECT_EQ(5.0f, f.control.m_moveY); // the keys move at the stick's x speed
    f.Send(EvGamePad(7, true, false));
    EXPECT_EQ(7, f.control.lastInterfaceKey);
}

TEST(PlayerControl, UnusedTypesChangeNothingAndResetsClearTheirSets)
{
    SControlFixture f;
    f.Send(EvStickMove(EV_MOVE_STICK_MOVE, 0.5f, 0.5f));
    f.Send(EvGeneric(EV_FIRE_PRESSED));
    f.Send(EvGeneric(EV_DOUBLE_TAP));
    for (unsigned int type : {0u, 2u, 3u, 4u, 6u, 22u})
        f.Send(EvGeneric(type));
    EXPECT_FLOAT_EQ(2.5f, f.control.m_moveX);
    f.control.ResetControl();
    EXPECT_EQ(0.0f, f.control.m_moveX);
    EXPECT_TRUE(f.control.m_firePressed); // flags are kept
    f.control.m_lookScale = 0.5f;
    f.control.ResetControls();
    EXPECT_FALSE(f.control.m_firePressed);
    EXPECT_FALSE(f.control.m_doubleTap);
    EXPECT_EQ(0.5f, f.control.m_lookScale);
    EXPECT_FLOAT_EQ(0.3f, f.control.GetSniperSensitivity());
    EXPECT_FLOAT_EQ(0.9f, f.control.GetSniperSensitivityMax());
}

namespace {

// A bus that counts, per event type, the detachments that leave it without receivers.
class CCountingBus : public GlobalEventManager
{
public:
    void OnReceiverDetached(unsigned int type, bool noReceiverLeft) override
    {
        GlobalEventManager::OnReceiverDetached(type, noReceiverLeft);
        if (noReceiverLeft)
            ++emptied[type];
    }
    std::map<unsigned int, int> emptied;
};

// A control that goes while attached leaves every type of the bus: an event raised later (a
// control scheme switching its gyroscope off as the level's interfaces go) reaches no one.
TEST(PlayerControl, AControlThatGoesLeavesTheBus)
{
    CCountingBus bus;
    {
        SControlFixture f;
        f.control.EnablePlayerControl(true);
        bus.UpdateEvents(0);  // the attachments take effect
    }
    // Detachments are applied when the bus clears its removals; until then none is called.
    bus.raiseAsync(EvAcceleration(EV_GYRO_RESET, 0, 0, 0, 0, 0, 0));
    bus.ClearRemovals();
    for (int i = 0; i < CPlayerControl::EVENT_TYPE_COUNT; ++i)
        EXPECT_EQ(1, bus.emptied[CPlayerControl::EVENT_TYPES[i]]) << "type " << CPlayerControl::EVENT_TYPES[i];
}

} // namespace
