// The level's tutorial steps: each start makes a new step of its kind and makes it current,
// the tutorial's start and end close and open the gates and controls, a step that ends (here
// by the skip button) leaves no current step, and the steps' questions reach the level.
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButton.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/app/AppGlobals.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CButtonSweep.h"
#include "game/controls/CLevelTutorialSteps.h"
#include "game/menus/SpriteManager.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/CLevelTutorials.h"
#include "game/level/ILevelInterface.h"

#include <gtest/gtest.h>

namespace {

struct LevelTutorialWiring : ::testing::Test
{
    LevelTutorialWiring()
    {
        CBaseControlScheme::ResetSwitches();
        level.Init();
    }
    ~LevelTutorialWiring() override { CBaseControlScheme::ResetSwitches(); }

    CLevel level;
};

TEST_F(LevelTutorialWiring, EachStartMakesANewCurrentStepOfItsKind)
{
    struct SKind { void (CLevel::*start)(); int kind; };
    static const SKind Kinds[] = {
        {&CLevel::StartRotateTutorial, ILevelTutorialStep::ROTATE},
        {&CLevel::StartMoveTutorial, ILevelTutorialStep::MOVE},
        {&CLevel::StartShootTutorial, ILevelTutorialStep::SHOOT},
        {&CLevel::StartReloadTutorial, ILevelTutorialStep::RELOAD},
        {&CLevel::StartParalyzeTutorial, ILevelTutorialStep::PARALYZE},
        {&CLevel::StartShieldTutorial, ILevelTutorialStep::SHIELD},
        {&CLevel::StartChangeWeaponTutorial, ILevelTutorialStep::CHANGE_WEAPON},
        {&CLevel::StartJumpTutorial, ILevelTutorialStep::JUMP},
        {&CLevel::StartGrenadeTutorial, ILevelTutorialStep::GRENADE},
    };
    for (const SKind& k : Kinds) {
        (level.*k.start)();
        ASSERT_NE(nullptr, level.m_currentTutorial) << k.kind;
        EXPECT_EQ(k.kind, level.m_currentTutorial->GetTutorialKind());
        CLevelTutorialRun* first = level.GetTutorials()->Get(k.kind);
        EXPECT_EQ(static_cast<ILevelTutorialStep*>(first), level.m_currentTutorial);
        (level.*k.start)();
        EXPECT_NE(first->Step(), level.GetTutorials()->Get(k.kind)->Step()) << "a new step each start";
    }
    EXPECT_NE(nullptr, dynamic_cast<CLevelTutorialMove*>(level.GetTutorials()->Get(ILevelTutorialStep::MOVE)->Step()));
    EXPECT_NE(nullptr, dynamic_cast<CLevelTutorialChangeWeapon*>(
                           level.GetTutorials()->Get(ILevelTutorialStep::CHANGE_WEAPON)->Step()));

    // The unused slots and unknown kinds start nothing and keep the current step.
    ILevelTutorialStep* current = level.m_currentTutorial;
    for (int kind : {int(ILevelTutorialStep::UNUSED_2), int(ILevelTutorialStep::UNUSED_10), -1, 11})
        EXPECT_EQ(nullptr, level.StartTutorialStep(kind)) << kind;
    EXPECT_EQ(current, level.m_currentTutorial);

    level.StopTutorial();
    EXPECT_EQ(nullptr, level.m_currentTutorial);
}

TEST_F(LevelTutorialWiring, StartAndEndCloseAndOpenTheGatesAndControls)
{
    level.StartTutorial();
    EXPECT_FALSE(level.m_weaponSelectorEnabled);
    EXPECT_FALSE(level.m_specialPowersEnabled);
    EXPECT_FALSE(level.m_hudGaugesEnabled);
    EXPECT_FALSE(level.m_normalPowerEnabled);
    EXPECT_TRUE(level.m_controlsEnabled);  // EnableControls(true) ends the start
    EXPECT_FALSE(CBaseControlScheme::m_bRotateControlEnabled);
    EXPECT_FALSE(CBaseControlScheme::m_bMoveControlEnabled);
    EXPECT_FALSE(CBaseControlScheme::m_bShootControlEnabled);
    EXPECT_FALSE(CBaseControlScheme::m_bJumpControlEnabled);

    level.StartMoveTutorial();
    level.EndTutorial();
    EXPECT_EQ(nullptr, level.m_currentTutorial);
    EXPECT_TRUE(level.m_weaponSelectorEnabled);
    EXPECT_TRUE(level.m_specialPowersEnabled);
    EXPECT_TRUE(level.m_hudGaugesEnabled);
    EXPECT_TRUE(level.m_normalPowerEnabled);
    EXPECT_TRUE(CBaseControlScheme::m_bMoveControlEnabled);
    EXPECT_TRUE(CBaseControlScheme::m_bShootControlEnabled);
    EXPECT_TRUE(CBaseControlScheme::m_bJumpControlEnabled);
    EXPECT_FALSE(CBaseControlScheme::m_bRotateControlEnabled) << "the end leaves rotation alone";
}

TEST_F(LevelTutorialWiring, ASkippedStepEndsOnceAndLeavesNoCurrentStep)
{
    level.StartRotateTutorial();
    ILevelTutorial* step = level.GetTutorials()->Get(ILevelTutorialStep::ROTATE)->Step();
    // The frame offers the skip button for a step that may be skipped.
    level.Update(10);
    ASSERT_TRUE(level.GetSkipTutorialButton()->IsEnabled());
    EXPECT_TRUE(level.SkipTutorial());
    EXPECT_EQ(nullptr, level.m_currentTutorial);
    EXPECT_EQ(1, step->GetEndEventsRaised());
    EXPECT_TRUE(level.m_hudGaugesEnabled);  // the rotate step opens the HUD when skipped
    // The next frame takes the button away again.
    level.Update(10);
    EXPECT_FALSE(level.GetSkipTutorialButton()->IsEnabled());
}

// The rotate step opens its dialog only once the HUD gate is open and the level's HUD delay,
// which the frame counts down only while that gate is open, has run out.
TEST_F(LevelTutorialWiring, TheRotateStepWaitsForTheOpenHudAndItsDelay)
{
    level.StartTutorial();
    level.m_gaugeCountdown = 120;
    level.StartRotateTutorial();
    ILevelTutorial* step = level.GetTutorials()->Get(ILevelTutorialStep::ROTATE)->Step();
    for (int frame = 0; frame < 4; ++frame)
        level.Update(50);
    EXPECT_FALSE(step->IsDialogActive()) << "the HUD gate is closed";
    EXPECT_EQ(120, level.m_gaugeCountdown);
    level.m_hudGaugesEnabled = true;
    for (int frame = 0; frame < 2; ++frame) {
        level.Update(50);
        EXPECT_FALSE(step->IsDialogActive()) << frame;
    }
    level.Update(50);
    EXPECT_TRUE(step->IsDialogActive());
    level.StopTutorial();
}

TEST_F(LevelTutorialWiring, TheStepsQuestionsReachTheLevel)
{
    level.StartMoveTutorial();
    ILevelTutorialHost& host = level.GetTutorials()->Host();
    EXPECT_EQ(level.GetInterfaces()->Normal(), host.GetOnFootInterface());
    EXPECT_EQ(level.GetInterfaces()->Normal()->GetControlScheme(), host.GetCurrentScheme());

    struct SGate { ILevelTutorialHost::EGate gate; bool CLevel::*flag; };
    static const SGate Gates[] = {
        {ILevelTutorialHost::GATE_WEAPON_BUTTONS, &CLevel::m_weaponSelectorEnabled},
        {ILevelTutorialHost::GATE_SPECIAL_POWER, &CLevel::m_specialPowersEnabled},
        {ILevelTutorialHost::GATE_HUD, &CLevel::m_hudGaugesEnabled},
        {ILevelTutorialHost::GATE_NORMAL_POWER, &CLevel::m_normalPowerEnabled},
    };
    for (const SGate& g : Gates) {
        level.*g.flag = false;
        EXPECT_FALSE(host.IsGateOpen(g.gate)) << g.gate;
        host.OpenGate(g.gate);
        EXPECT_TRUE(level.*g.flag) << g.gate;
    }

    // The bars without cinematic mode: at once, and over time.
    host.SetCinematicBars(true, 0);
    EXPECT_EQ(CLevel::CINEMATIC_TARGET, level.m_cinematicTime);
    EXPECT_TRUE(level.m_controlsEnabled);
    host.SetCinematicBars(false, 500);
    level.UpdateCinematicTimer(500);
    EXPECT_EQ(CLevel::CINEMATIC_TARGET - 500, level.m_cinematicTime);

    // Without an object library there is no tutorial record.
    int value = 7;
    EXPECT_FALSE(host.GetTutorialField(1, value));
    EXPECT_EQ(7, value);
    host.StopTutorial();
    EXPECT_EQ(nullptr, level.m_currentTutorial);
}

} // namespace

// A match's controls close and open the gates (not the special powers) and the scheme's
// controls together; a key pad sends the special-power carousel and its button off the screen
// and back, with the scheme's controls.
TEST_F(LevelTutorialWiring, AMatchsControlsAndAKeyPadMoveGatesControlsAndTheCarousel)
{
    level.MP_EnableControls(false);
    EXPECT_FALSE(level.m_weaponSelectorEnabled);
    EXPECT_FALSE(level.m_hudGaugesEnabled);
    EXPECT_FALSE(level.m_normalPowerEnabled);
    EXPECT_TRUE(level.m_specialPowersEnabled) << "left alone";
    EXPECT_TRUE(level.m_controlsEnabled);
    EXPECT_FALSE(CBaseControlScheme::m_bRotateControlEnabled);
    EXPECT_FALSE(CBaseControlScheme::m_bMoveControlEnabled);
    EXPECT_FALSE(CBaseControlScheme::m_bShootControlEnabled);
    EXPECT_FALSE(CBaseControlScheme::m_bJumpControlEnabled);
    level.MP_EnableControls(true);
    EXPECT_TRUE(level.m_weaponSelectorEnabled && level.m_hudGaugesEnabled && level.m_normalPowerEnabled);
    EXPECT_TRUE(CBaseControlScheme::m_bRotateControlEnabled && CBaseControlScheme::m_bMoveControlEnabled &&
                CBaseControlScheme::m_bShootControlEnabled && CBaseControlScheme::m_bJumpControlEnabled);

    CLevelInterfaceNormal* normal = level.GetInterfaces()->Normal();
    ASSERT_NE(nullptr, normal);
    ASSERT_NE(nullptr, normal->GetSpecialPowerSelector());
    ASSERT_NE(nullptr, normal->GetPowerButton());
    level.HudKeyInterface(false);
    EXPECT_EQ(g_ScreenH + CLevel::KEY_PAD_CAROUSEL_OFFSET, normal->GetSpecialPowerSelector()->m_pos.Y);
    EXPECT_EQ(g_ScreenH + CLevel::KEY_PAD_CAROUSEL_OFFSET, normal->GetPowerButton()->m_pos.Y);
    EXPECT_FALSE(CBaseControlScheme::m_bMoveControlEnabled);
    EXPECT_FALSE(CBaseControlScheme::m_bRotateControlEnabled);
    level.HudKeyInterface(true);
    EXPECT_EQ(g_ScreenH - CLevel::KEY_PAD_CAROUSEL_OFFSET, normal->GetSpecialPowerSelector()->m_pos.Y);
    EXPECT_EQ(g_ScreenH - CLevel::KEY_PAD_CAROUSEL_OFFSET, normal->GetPowerButton()->m_pos.Y);
    EXPECT_TRUE(CBaseControlScheme::m_bMoveControlEnabled && CBaseControlScheme::m_bRotateControlEnabled);
}
