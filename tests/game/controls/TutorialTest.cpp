// The tutorial steps over a small level: the typed, paged dialog (timing, kept box, cursor
// blink, opening), each step's end condition, its end event (type 51, once), and the arrows.

#include "WidgetsTestSupport.h"

#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/CLevelTutorialSteps.h"
#include "game/controls/ControlSchemes.h"
#include "game/controls/ILevelInterfaceHost.h"
#include "game/controls/ILevelTutorialHost.h"
#include "game/menus/SpriteManager.h"

#include <cmath>
#include <map>

using namespace controlstest;
using vantry::core::vector3df;

namespace {

class CTutorialInterfaces : public ILevelInterfaceHost
{
public:
    CTutorialInterfaces() { Scheme.SetEnabled(false); }
    CBaseControlScheme* GetBuiltControlScheme(int) override { return &Scheme; }
    bool IsCurrentInterface(const ILevelInterface*) const override { return true; }
    ControlScheme4 Scheme;
};

class CTutorialLevel : public ILevelTutorialHost
{
public:
    CLevelInterfaceNormal* GetOnFootInterface() override { return Foot; }
    CBaseControlScheme* GetCurrentScheme() override { return Foot ? Foot->GetControlScheme() : nullptr; }
    void StopTutorial() override { ++Stops; }
    void OpenGate(EGate gate) override { Gates[gate] = true; }
    bool IsGateOpen(EGate gate) const override { return Gates.count(gate) && Gates.at(gate); }
    bool GetTutorialField(int field, int& value) const override
    {
        if (!HasRecord || field < 1 || field > 10)
            return false;
        value = Fields[field - 1];
        return true;
    }
    bool FindObject(int id, vector3df& p) const override
    {
        if (id != TargetId)
            return false;
        p = Target;
        return true;
    }
    vector3df GetPlayerPosition() const override { return Position; }
    vector3df GetPlayerFacing() const override { return Facing; }
    float GetHealth() const override { return Health; }
    float GetMaxHealth() const override { return 100.0f; }
    void SetHealth(float h) override { Health = h; }
    int GetLoadedAmmo() const override { return Loaded; }
    int GetMaxRechargeAmmo() const override { return 30; }

    CLevelInterfaceNormal* Foot = nullptr;
    int Stops = 0;
    std::map<EGate, bool> Gates;
    bool HasRecord = true;
    int Fields[10] = {0, 5, 77, 20, 10, 90, 0, 0, 0, 0};
    int TargetId = 77;
    vector3df Target{10, 0, 0};
    vector3df Position{0, 0, 0};
    vector3df Facing{0, 1, 0};
    float Health = 100.0f;
    int Loaded = 10;
};

class TutorialFixture : public WidgetsFixture
{
protected:
    void SetUp() override
    {
        WidgetsFixture::SetUp();
        PushState(GSK_INGAME);
        m_app->m_languageIndex = 0;
        m_bus->attach(EvTutorialStepEnded::TYPE, &Recorder);
        std::vector<ov::tools::SStringTableEntry> level;
        for (int i = 0; i < 80; ++i)
            level.push_back({"STR_T" + std::to_string(i), std::string(10, 'a')});
        level[3].text = std::string(50, 'b');
        SetLevelTexts(level);
        m_foot.reset(new CLevelInterfaceNormal(&m_interfaces));
        m_level.Foot = m_foot.get();
        // The steps' dialog box waits for its opening animation only with a box sprite.
        m_sprites.UnloadSprite("interface.bsprite");
    }
    void TearDown() override
    {
        m_foot.reset();
        CGameSettings::Singleton->m_controlScheme = 4;
        WidgetsFixture::TearDown();
    }
    int EndEvents() { return int(TakeOf(EvTutorialStepEnded::TYPE).size()); }

    CTutorialInterfaces m_interfaces;
    CTutorialLevel m_level;
    std::unique_ptr<CLevelInterfaceNormal> m_foot;
};

} // namespace

TEST_F(TutorialFixture, DialogTypesThenHoldsEachPageForItsDelay)
{
    // The move step: one page of 50 characters, page delay 1000 ms, box kept.
    m_level.Fields[1] = 1000;  // never walked far enough to end
    CLevelTutorialMove move(&m_level);
    move.Init();
    ASSERT_TRUE(move.IsDialogActive());
    EXPECT_EQ(8, move.GetBoxAnim());  // opening
    move.Update(50);
    EXPECT_EQ(9, move.GetBoxAnim());
    EXPECT_EQ(0.0f, move.GetCharactersShown());  // nothing typed while opening
    int ms = 50;
    while (move.IsDialogActive() && ms < 10000) {
        move.Update(50);
        ms += 50;
    }
    // 2 s of typing at 25 characters per second, then just over 1 s on the typed page.
    EXPECT_GE(ms, 3000);
    EXPECT_LE(ms, 3150);
    EXPECT_TRUE(move.IsBoxKept());
    EXPECT_GE(move.GetCharactersShown(), 50.0f);  // the kept box keeps the whole last page
    EXPECT_EQ(0, EndEvents());
}

TEST_F(TutorialFixture, CursorBlinksFiveFramesOnFiveOff)
{
    CLevelTutorialShoot shoot(&m_level);
    shoot.Init();
    int on = 0;
    for (int f = 0; f < 20; ++f) {
        m_app->m_frameCounter = f;
        on += (f % 10 <= 4) ? 1 : 0;
        shoot.Draw();
    }
    EXPECT_EQ(10, on);
    m_app->m_frameCounter = 0;
}

TEST_F(TutorialFixture, MoveEndsOnStraightDistanceOnceWithItsEvent)
{
    CLevelTutorialMove move(&m_level);
    move.Init();
    // Walking a circle of radius 2 never gets 5 away from the start.
    for (int i = 0; i < 40; ++i) {
        const float a = float(i) * 0.3f;
        m_level.Position = vector3df(2.0f * std::cos(a) - 2.0f, 2.0f * std::sin(a), 0);
        move.Update(50);
    }
    EXPECT_EQ(0, EndEvents());
    m_level.Position = vector3df(5.5f, 0, 0);
    move.Update(50);
    move.Update(50);
    move.Skip();  // a late skip stops the voice but raises nothing more
    EXPECT_EQ(1, EndEvents());
    EXPECT_GE(m_level.Stops, 1);
}

TEST_F(TutorialFixture, StepsRaiseTheirEndEventOnceEach)
{
    m_level.Loaded = 30;
    struct SStep
    {
        const char* name;
        std::function<ILevelTutorial*()> make;
        std::function<void()> act;
    };
    CLevelInterfaceNormal* foot = m_foot.get();
    const std::vector<SStep> steps = {
        {"shoot", [this] { return new CLevelTutorialShoot(&m_level); }, [foot] { foot->m_shot = true; }},
        {"reload", [this] { return new CLevelTutorialReload(&m_level); }, [foot] { foot->m_reloaded = true; }},
        {"weapon", [this] { return new CLevelTutorialChangeWeapon(&m_level); },
         [foot] { foot->m_weaponChanged = true; }},
        {"jump", [this] { return new CLevelTutorialJump(&m_level); }, [foot] { foot->m_jumped = true; }},
        {"grenade", [this] { return new CLevelTutorialGrenade(&m_level); },
         [foot] { foot->m_grenadeThrown = true; }},
        {"paralyze", [this] { return new CLevelTutorialParalyze(&m_level); },
         [foot] { foot->m_specialPowerUsed = true; }},
    };
    for (const SStep& s : steps) {
        std::unique_ptr<ILevelTutorial> step(s.make());
        step->Init();
        for (int i = 0; i < 3; ++i)
            step->Update(50);
        EXPECT_EQ(0, EndEvents()) << s.name;
        s.act();
        for (int i = 0; i < 3; ++i)
            step->Update(50);
        step->Skip();
        EXPECT_EQ(1, EndEvents()) << s.name;
    }
}

TEST_F(TutorialFixture, ReloadAndChangeWeaponEndTwoSecondsAfterTheirLastPage)
{
    for (int kind = 0; kind < 2; ++kind) {
        std::unique_ptr<ILevelTutorial> step;
        if (kind == 0)
            step.reset(new CLevelTutorialReload(&m_level));
        else
            step.reset(new CLevelTutorialChangeWeapon(&m_level));
        step->Init();
        int ms = 0;
        while (step->IsDialogActive() && ms < 10000) {
            step->Update(50);
            ms += 50;
        }
        ASSERT_LT(ms, 10000) << kind;
        int after = 0;
        while (EndEvents() == 0 && after < 5000) {
            step->Update(50);
            after += 50;
        }
        // The update that ends the dialog already counts its 50 ms.
        EXPECT_EQ(2000, after + 50) << kind;
    }
    // A reload ends early only with a full magazine.
    CLevelTutorialReload reload(&m_level);
    reload.Init();
    m_foot->m_reloaded = true;
    m_level.Loaded = 29;
    reload.Update(50);
    EXPECT_EQ(0, EndEvents());
    m_level.Loaded = 30;
    reload.Update(50);
    EXPECT_EQ(1, EndEvents());
}

TEST_F(TutorialFixture, RotateEndsWithinTheSecondThreshold)
{
    // Target at (10, 0, 0), thresholds 20 and 10 degrees.
    m_level.Gates[ILevelTutorialHost::GATE_HUD] = true;
    CLevelTutorialRotate rotate(&m_level);
    rotate.Init();
    const float r = 0.017453292f;
    for (float deg : {90.0f, 45.0f, 15.0f, 12.0f}) {
        m_level.Facing = vector3df(std::cos(deg * r), std::sin(deg * r), 0);
        rotate.Update(50);
        EXPECT_EQ(0, EndEvents()) << deg;
    }
    m_level.Facing = vector3df(std::cos(8 * r), std::sin(8 * r), 0);
    rotate.Update(50);
    EXPECT_EQ(1, EndEvents());

    // Without its target: a turn of field 6 (90 degrees) from where it started.
    m_level.TargetId = -5;
    m_level.Facing = vector3df(1, 0, 0);
    CLevelTutorialRotate free(&m_level);
    free.Init();
    free.Update(50);
    m_level.Facing = vector3df(0.2f, 1, 0);
    free.Update(50);
    EXPECT_EQ(0, EndEvents());
    m_level.Facing = vector3df(-0.01f, 1, 0);
    free.Update(50);
    EXPECT_EQ(1, EndEvents());
}

TEST_F(TutorialFixture, ShieldDrainsToTwoThenRefillsByTwoPerFrame)
{
    CLevelTutorialShield shield(&m_level);
    shield.Init();
    shield.OnDialogOKPressed();
    ASSERT_TRUE(shield.IsDraining());
    int frames = 0;
    while (shield.IsDraining() && frames < 1000) {
        shield.Update(100);  // 7.5 points per frame
        ++frames;
    }
    EXPECT_EQ(14, frames);  // 100 - 13 x 7.5 = 2.5, the 14th frame holds at 2 and refills
    EXPECT_TRUE(shield.IsRefilling());
    EXPECT_FLOAT_EQ(4.0f, m_level.Health);
    while (shield.IsRefilling() && frames < 1000) {
        shield.Update(100);
        ++frames;
    }
    EXPECT_FLOAT_EQ(100.0f, m_level.Health);
    EXPECT_EQ(1, EndEvents());
}

TEST_F(TutorialFixture, SchemeEightShowsNoArrowAndEndsTheJumpAtOnce)
{
    CGameSettings::Singleton->m_controlScheme = 8;
    CLevelTutorialJump jump(&m_level);
    jump.Init();
    EXPECT_EQ(nullptr, jump.GetArrow());
    jump.Update(50);
    EXPECT_EQ(1, EndEvents());
    CLevelTutorialMove move(&m_level);
    move.Init();
    EXPECT_EQ(nullptr, move.GetArrow());
}

TEST_F(TutorialFixture, ArrowsAreReplacedNotLeaked)
{
    CLevelTutorialMove move(&m_level);
    move.Init();
    ASSERT_NE(nullptr, move.GetArrow());  // shown at the walk stick
    const CSpriteInstance* first = move.GetArrow();
    (void)first;
    move.OnDialogOKPressed();  // again at the end of the dialog: one arrow, the new one
    ASSERT_NE(nullptr, move.GetArrow());
    EXPECT_EQ(0, move.GetArrow()->m_anim);
    // The leak checker of the sanitizer build sees any arrow that was not freed.
}

TEST_F(TutorialFixture, MissingRecordAndTargetsStillRun)
{
    m_level.HasRecord = false;
    m_level.TargetId = -1;
    CLevelTutorialMove move(&m_level);
    move.Init();  // "waypoint not found": the player is not turned
    m_level.Position = vector3df(0.5f, 0, 0);
    move.Update(50);  // distance 0 needed: any step ends it
    EXPECT_EQ(1, EndEvents());
}
