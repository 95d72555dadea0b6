// The level interfaces: the scheme chosen from the settings' index, the shared countdown, the
// sniper's zoom and look sensitivity, the gun's exit button, the HUD parts the vehicle
// interfaces hide, and the customisation records (sizes, bytes, short records).

#include "WidgetsTestSupport.h"

#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/IReadFile.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CHud.h"
#include "game/controls/CLevelInterfaceMachineGun.h"
#include "game/controls/CLevelInterfaceSniper.h"
#include "game/controls/CScrollBar.h"
#include "game/controls/ControlSchemes.h"
#include "game/controls/ILevelInterfaceHost.h"

using namespace controlstest;
using Bytes = std::vector<uint8_t>;

namespace {

// The level as the interfaces see it: eight schemes in build order, a HUD, a weapon view.
class CTestLevel : public ILevelInterfaceHost
{
public:
    CTestLevel()
    {
        Schemes = {new ControlScheme(),  new ControlScheme1(), new ControlScheme2(),
                   new ControlScheme3(), new ControlScheme4(), new ControlScheme5(),
                   new ControlScheme7(), new ControlScheme8()};
        for (CBaseControlScheme* s : Schemes)
            s->SetEnabled(false);
    }
    ~CTestLevel() override
    {
        for (CBaseControlScheme* s : Schemes)
            delete s;
    }
    CBaseControlScheme* GetBuiltControlScheme(int order) override
    {
        return order >= 0 && order < int(Schemes.size()) ? Schemes[std::size_t(order)] : nullptr;
    }
    CHud* GetHud() override { return &Hud; }
    bool IsCurrentInterface(const ILevelInterface* i) const override { return i == Current; }
    bool AreCinematicBarsActive() const override { return Bars; }
    float GetWeaponFOV() const override { return Fov; }
    void SetWeaponFOV(float d) override { Fov = d; }
    void WeaponUnAim() override { ++UnAims; }
    bool HasPlayer() const override { return true; }
    float GetSniperSensitivity() const override { return Sens; }
    float GetSniperSensitivityMax() const override { return SensMax; }
    void SetLookSensitivityFactor(float f) override { Factor = f; }
    void PlayerUnInteract() override { ++UnInteracts; }

    std::vector<CBaseControlScheme*> Schemes;
    CHud Hud;
    const ILevelInterface* Current = nullptr;
    bool Bars = false;
    float Fov = 35.0f;
    int UnAims = 0;
    float Sens = 0.3f, SensMax = 0.9f, Factor = -1.0f;
    int UnInteracts = 0;
};

Bytes SaveInterface(CLevelInterfaceCommon& i)
{
    vantry::io::CMemoryWriteFile out;
    EXPECT_TRUE(i.SaveCustomization(&out));
    return out.getBuffer() ? Bytes(out.getBuffer(), out.getBuffer() + out.getBufferSize())
                           : Bytes();
}

void LoadInterface(CLevelInterfaceCommon& i, Bytes bytes)
{
    bytes.reserve(1);
    vantry::intrusive_ptr<vantry::io::IReadFile> in(
        vantry::io::createMemoryReadFile(bytes.data(), long(bytes.size()), "record", false),
        false);
    EXPECT_TRUE(i.LoadCustomization(in.get()));
}

class InterfacesFixture : public WidgetsFixture
{
protected:
    void SetUp() override
    {
        WidgetsFixture::SetUp();
        PushState(GSK_INGAME);
        ILevelInterface::m_iTimer = -1.0f;
    }
    void TearDown() override
    {
        ILevelInterface::m_iTimer = -1.0f;
        CGameSettings::Singleton->m_controlScheme = 4;
        WidgetsFixture::TearDown();
    }
};

} // namespace

TEST_F(InterfacesFixture, SchemeFollowsTheSettingsIndex)
{
    CTestLevel level;
    CLevelInterfaceMech mech(&level);
    struct SChoice { int index, order, settings; };
    static const SChoice Choices[] = {
        {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 6, 5}, {8, 7, 8},
        {6, 0, 0}, {7, 0, 0}, {-1, 0, 0}, {9, 0, 0},
    };
    for (const SChoice& c : Choices) {
        mech.SetControlSchemeByIndex(c.index);
        EXPECT_EQ(level.Schemes[std::size_t(c.order)], mech.GetControlScheme()) << c.index;
        EXPECT_EQ(c.settings, CGameSettings::Singleton->m_controlScheme) << c.index;
        EXPECT_EQ(c.index, mech.GetControlSchemeIndexField()) << c.index;
    }
    // The bike under OpenGL ES 2 keeps ControlScheme whatever the settings say.
    CGameSettings::Singleton->m_controlScheme = 3;
    CLevelInterfaceBike gles(&level, true);
    EXPECT_EQ(level.Schemes[0], gles.GetControlScheme());
    EXPECT_EQ(3, CGameSettings::Singleton->m_controlScheme);
    CLevelInterfaceBike other(&level, false);
    EXPECT_EQ(level.Schemes[3], other.GetControlScheme());
}

TEST_F(InterfacesFixture, CountdownShowsWholeSecondsAndEndsBelowZero)
{
    ILevelInterface::m_iTimer = 10.0f;
    struct SStep { int ms; int shown; };
    static const SStep Steps[] = {{0, 10}, {50, 9}, {950, 9}, {1000, 8}, {7950, 0}, {49, 0}};
    for (const SStep& s : Steps) {
        CLevelInterfaceCommon::UpdateTimer(s.ms);
        ASSERT_GE(ILevelInterface::m_iTimer, 0.0f) << s.ms;
        EXPECT_EQ(s.shown, int(ILevelInterface::m_iTimer)) << s.ms;
    }
    CLevelInterfaceCommon::UpdateTimer(50);
    EXPECT_LT(ILevelInterface::m_iTimer, 0.0f);
    const float ended = ILevelInterface::m_iTimer;
    CLevelInterfaceCommon::UpdateTimer(1000);  // an ended countdown stays where it is
    EXPECT_EQ(ended, ILevelInterface::m_iTimer);
    // It runs whatever interface is current: the mech's update counts it down, unseen.
    CTestLevel level;
    CLevelInterfaceMech mech(&level);
    ILevelInterface::m_iTimer = 3.0f;
    mech.Update(1000);
    EXPECT_FLOAT_EQ(2.0f, ILevelInterface::m_iTimer);
    mech.Reset();
    EXPECT_FLOAT_EQ(-1.0f, ILevelInterface::m_iTimer);
}

TEST_F(InterfacesFixture, SniperZoomStepsATenthOfTheRangeWithinItsEnds)
{
    CTestLevel level;
    CLevelInterfaceSniper sniper(&level);
    CSlider* zoom = sniper.GetZoomSlider();
    EXPECT_FLOAT_EQ(35.0f, zoom->m_value);
    sniper.ZoomIn();
    EXPECT_FLOAT_EQ(40.0f, zoom->m_value);
    for (int i = 0; i < 7; ++i)
        sniper.ZoomIn();
    EXPECT_FLOAT_EQ(60.0f, zoom->m_value);
    zoom->m_value = 35.0f;
    for (int i = 0; i < 5; ++i)
        sniper.ZoomOut();
    EXPECT_FLOAT_EQ(10.0f, zoom->m_value);
    sniper.ZoomOut();
    EXPECT_FLOAT_EQ(10.0f, zoom->m_value);
    // The changed zoom reaches the weapon at the next update.
    sniper.Update(50);
    EXPECT_FLOAT_EQ(10.0f, level.Fov);
}

TEST_F(InterfacesFixture, SniperLookSensitivityFollowsTheZoom)
{
    CTestLevel level;
    CLevelInterfaceSniper sniper(&level);
    struct SSens { float fov, sens, max, factor; };
    static const SSens Cases[] = {
        {60, 0.3f, 0.9f, 0.9f}, {35, 0.3f, 0.9f, 0.6f}, {10, 0.3f, 0.9f, 0.3f},
        {10, 1.7f, 0.9f, 1.0f},  // a sensitivity above 1 counts as 1
        {60, 0.3f, -2.0f, 0.0f},
    };
    for (const SSens& c : Cases) {
        level.Fov = c.fov;
        level.Sens = c.sens;
        level.SensMax = c.max;
        sniper.ShowInteractButton(true);
        EXPECT_NEAR(c.factor, level.Factor, 1e-5f) << c.fov << " " << c.sens;
    }
    EXPECT_TRUE(sniper.GetExitButton()->IsEnabled());
    sniper.EnableControls(false);
    EXPECT_FLOAT_EQ(1.0f, level.Factor);
    EXPECT_FALSE(sniper.GetZoomSlider()->IsEnabled());
}

TEST_F(InterfacesFixture, SniperAimEndsOnItsButtonOrTheCinematicBars)
{
    CTestLevel level;
    CLevelInterfaceSniper sniper(&level);
    sniper.ShowInteractButton(true);
    sniper.Update(50);
    EXPECT_EQ(0, level.UnAims);
    level.Bars = true;
    sniper.Update(50);
    EXPECT_EQ(1, level.UnAims);
    level.Bars = false;
    sniper.m_unaimRequested = true;
    sniper.Update(50);
    EXPECT_EQ(2, level.UnAims);
    EXPECT_FALSE(sniper.m_unaimRequested);
    CButtonSpr* exit = sniper.GetExitButton();
    const int x = exit->m_pos.X, y = exit->m_pos.Y;
    exit->touchBegan({short(x), short(y)}, 4);
    exit->touchEnded({short(x), short(y)}, 4);
    sniper.Update(50);
    EXPECT_EQ(3, level.UnAims);
}

TEST_F(InterfacesFixture, GunExitButtonFollowsTheAllowedFlag)
{
    CTestLevel level;
    CLevelInterfaceMachineGun gun(&level);
    EXPECT_TRUE(gun.IsThisKindOf(1));
    EXPECT_FALSE(gun.IsThisKindOf(2));
    gun.EnableExitButton(false);  // not current: only stored
    EXPECT_TRUE(gun.GetExitButton()->IsEnabled());
    gun.EnableControls(true);
    EXPECT_FALSE(gun.GetExitButton()->IsEnabled());
    EXPECT_TRUE(level.Hud.m_shown);
    level.Current = &gun;
    gun.EnableExitButton(true);
    EXPECT_TRUE(gun.GetExitButton()->IsEnabled());
    CButtonSpr* exit = gun.GetExitButton();
    exit->touchBegan({exit->m_pos.X, exit->m_pos.Y}, 2);
    exit->touchEnded({exit->m_pos.X, exit->m_pos.Y}, 2);
    gun.Update(50);
    EXPECT_EQ(1, level.UnInteracts);
    gun.EnableControls(false);
    EXPECT_FALSE(level.Hud.m_shown);
    EXPECT_FALSE(gun.GetExitButton()->IsEnabled());
}

TEST_F(InterfacesFixture, CustomisationRecordsHaveTheirSizesAndRoundTrip)
{
    CTestLevel level;
    CLevelInterfaceSniper sniper(&level);
    CLevelInterfaceMachineGun gun(&level);
    CLevelInterfaceMech mech(&level);
    CLevelInterfaceBike bike(&level, false);
    EXPECT_EQ(0u, SaveInterface(mech).size());
    EXPECT_EQ(0u, SaveInterface(bike).size());
    // The gun: the exit button's x then y, 16-bit little-endian: (10, 600 / 2 - 39).
    EXPECT_EQ((Bytes{10, 0, 5, 1}), SaveInterface(gun));
    // The sniper: exit button, then the zoom slider at (1024 - 30, 600 / 2 - 40).
    EXPECT_EQ((Bytes{10, 0, 5, 1, 0xE2, 3, 4, 1}), SaveInterface(sniper));

    LoadInterface(sniper, Bytes{100, 0, 200, 0, 0x2C, 1, 50, 0});
    EXPECT_EQ(100, sniper.GetExitButton()->m_pos.X);
    EXPECT_EQ(200, sniper.GetExitButton()->m_pos.Y);
    EXPECT_EQ(300, sniper.GetZoomSlider()->m_pos.X);
    EXPECT_EQ((Bytes{100, 0, 200, 0, 0x2C, 1, 50, 0}), SaveInterface(sniper));
    // A short record moves what it holds whole and keeps the rest.
    LoadInterface(sniper, Bytes{20, 0, 30, 0, 1});
    EXPECT_EQ(20, sniper.GetExitButton()->m_pos.X);
    EXPECT_EQ(300, sniper.GetZoomSlider()->m_pos.X);
    // A position off the screen is clamped to it.
    LoadInterface(gun, Bytes{0xFF, 0x7F, 0x00, 0x80});
    EXPECT_LE(gun.GetExitButton()->m_pos.X, 1024);
    EXPECT_GE(gun.GetExitButton()->m_pos.Y, 0);
    sniper.ResetCustomization();
    EXPECT_EQ(10, sniper.GetExitButton()->m_pos.X);
    EXPECT_EQ(994, sniper.GetZoomSlider()->m_pos.X);
}

TEST_F(InterfacesFixture, VehicleInterfacesHideTheHudWeaponParts)
{
    CTestLevel level;
    CLevelInterfaceMech mech(&level);
    CLevelInterfaceBike bike(&level, false);
    EXPECT_TRUE(mech.IsThisKindOf(2));
    EXPECT_FALSE(bike.IsThisKindOf(1));
    for (CLevelInterfaceCommon* i : {static_cast<CLevelInterfaceCommon*>(&mech),
                                     static_cast<CLevelInterfaceCommon*>(&bike)}) {
        i->EnableControls(true);
        EXPECT_TRUE(level.Hud.m_shown);
        i->Draw();
        i->EnableControls(false);
        EXPECT_FALSE(level.Hud.m_shown);
    }
}
