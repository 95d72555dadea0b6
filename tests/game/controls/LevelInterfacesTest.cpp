#include "WidgetsTestSupport.h"
#include "ControlsTestSupport.h"
#include "LayoutTestSupport.h"

#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/IReadFile.h"
#include "engine/video/CImage.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/CCustomResFactory.h"
#include "game/app/EventHandler.h"
#include "game/app/OVGame.h"
#include "game/controls/AnalogJoystick.h"
#include "game/controls/CButtonHud.h"
#include "game/controls/CButtonHudSweep.h"
#include "game/controls/CButtonShoot.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CButtonSweep.h"
#include "game/controls/CHud.h"
#include "game/controls/CLevelInterfaceMachineGun.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/CLevelInterfaceSniper.h"
#include "game/controls/CScrollBar.h"
#include "game/controls/ControlSchemes.h"
#include "game/controls/ILevelInterfaceHost.h"
#include "game/controls/ILevelMessage.h"
#include "game/menus/SpriteManager.h"
#include "platform/EventPump.h"
#include "tests/game/menus/MenusTestSupport.h"
#include "tests/game/render/GLDeviceFixture.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/modelfile/lib/ModelFileWriter.h"
#include "tools/sampledata/lib/SampleData.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using namespace controlstest;

// The level interfaces: the scheme chosen from the settings' index, the shared countdown, the
// sniper's zoom and look sensitivity, the gun's exit button, the HUD parts the vehicle
// interfaces hide, and the customisation records (sizes, bytes, short records).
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

// The customisation record of an interface or a control layout (both save and load it alike).
template <typename TOwner>
Bytes SaveRecord(TOwner& owner)
{
    vantry::io::CMemoryWriteFile out;
    EXPECT_TRUE(owner.SaveCustomization(&out));
    return out.getBuffer() ? Bytes(out.getBuffer(), out.getBuffer() + out.getBufferSize())
                           : Bytes();
}

template <typename TOwner>
bool LoadRecord(TOwner& owner, Bytes bytes)
{
    bytes.reserve(1);
    vantry::intrusive_ptr<vantry::io::IReadFile> in(
        vantry::io::createMemoryReadFile(bytes.data(), long(bytes.size()), "record", false),
        false);
    return owner.LoadCustomization(in.get());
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
    EXPECT_EQ(0u, SaveRecord(mech).size());
    EXPECT_EQ(0u, SaveRecord(bike).size());
    // The gun: the exit button's x then y, 16-bit little-endian: (10, 600 / 2 - 39).
    EXPECT_EQ((Bytes{10, 0, 5, 1}), SaveRecord(gun));
    // The sniper: exit button, then the zoom slider at (1024 - 30, 600 / 2 - 40).
    EXPECT_EQ((Bytes{10, 0, 5, 1, 0xE2, 3, 4, 1}), SaveRecord(sniper));

    EXPECT_TRUE(LoadRecord(sniper, Bytes{100, 0, 200, 0, 0x2C, 1, 50, 0}));
    EXPECT_EQ(100, sniper.GetExitButton()->m_pos.X);
    EXPECT_EQ(200, sniper.GetExitButton()->m_pos.Y);
    EXPECT_EQ(300, sniper.GetZoomSlider()->m_pos.X);
    EXPECT_EQ((Bytes{100, 0, 200, 0, 0x2C, 1, 50, 0}), SaveRecord(sniper));
    // A short record moves what it holds whole and keeps the rest.
    EXPECT_TRUE(LoadRecord(sniper, Bytes{20, 0, 30, 0, 1}));
    EXPECT_EQ(20, sniper.GetExitButton()->m_pos.X);
    EXPECT_EQ(300, sniper.GetZoomSlider()->m_pos.X);
    // A position off the screen is clamped to it.
    EXPECT_TRUE(LoadRecord(gun, Bytes{0xFF, 0x7F, 0x00, 0x80}));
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

// The on-foot interface over a small level: the weapon carousel built from the usable weapons,
// a swipe that changes weapon and a tap that reloads, which controls each power and gate
// enables, the notices taking turns, the blinking power controls and the counters.
namespace {

class COnFootLevel : public ILevelInterfaceHost
{
public:
    COnFootLevel()
    {
        for (int i = 0; i < 8; ++i)
            Schemes.push_back(new ControlScheme4());
        for (CBaseControlScheme* s : Schemes)
            s->SetEnabled(false);
    }
    ~COnFootLevel() override
    {
        for (CBaseControlScheme* s : Schemes)
            delete s;
    }
    CBaseControlScheme* GetBuiltControlScheme(int order) override { return Schemes[std::size_t(order)]; }
    CHud* GetHud() override { return &Hud; }
    bool IsCurrentInterface(const ILevelInterface*) const override { return true; }
    bool HasPlayer() const override { return true; }
    int GetPlayerState() const override { return State; }

    // Weapons 10, 11, 12, 13 at indices 0-3; 11 cannot be used.
    int GetWeaponIdCount() const override { return 4; }
    int GetWeaponIdAt(int i) const override { return 10 + i; }
    int GetWeaponIndexById(int id) const override { return id - 10; }
    bool IsWeaponUsable(int index) const override { return index != 1; }
    CSprite* GetWeaponHudIcon(int) const override { return Icon; }
    int GetCurrentWeaponIndex() const override { return Weapon; }
    void SetCurrentWeapon(int index, int direction) override
    {
        Weapon = index;
        LastDirection = direction;
    }
    void ReloadWeapon() override { ++Reloads; }
    bool CurrentWeaponCanBeReloaded() const override { return true; }
    int GetLoadedAmmo() const override { return 7; }
    int GetReserveAmmo() const override { return Reserve; }
    int GetMaxAmmo() const override { return 30; }

    int GetSpecialPowersSlotsCount() const override { return Slots; }
    bool IsSpecialPowerOnSlotAvailable(int) const override { return true; }
    bool CanUseSpecialPower(int) const override { return true; }
    int GetPowerTypeOnSlot(int slot) const override { return slot == 0 ? 3 : 4; }
    void SetSpecialPower(int slot) override { Special = slot; }
    bool CanUsePower(bool) const override { return true; }
    void UseSpecialPower() override { ++SpecialUses; }
    int GetCurrentNormalPower() const override { return NormalPower; }
    int GetNormalPowerCrtAmmo() const override { return NormalAmmo; }
    void PlayerUsePower() override { ++PowerUses; }

    bool GateWeaponButtons() const override { return GateWeapons; }
    bool GateSpecialPower() const override { return GateSpecial; }
    bool GateNormalPower() const override { return GateNormal; }
    bool IsMultiplayerGame() const override { return Match; }
    void DrawNumericText(int digits, const char* text) override { Digits[digits] = text; }

    std::vector<CBaseControlScheme*> Schemes;
    CHud Hud;
    CSprite* Icon = nullptr;
    int State = 0, Weapon = 0, LastDirection = 0, Reloads = 0, Reserve = 20;
    int Slots = 0, Special = -1, SpecialUses = 0;
    int NormalPower = 0, NormalAmmo = 3, PowerUses = 0;
    bool GateWeapons = true, GateSpecial = true, GateNormal = true, Match = false;
    std::map<int, std::string> Digits;
};

class OnFootFixture : public WidgetsFixture
{
protected:
    void SetUp() override
    {
        WidgetsFixture::SetUp();
        PushState(GSK_INGAME);
        ILevelInterface::m_iTimer = -1.0f;
        m_level.Icon = m_sprite;
    }
    void TearDown() override
    {
        CGameSettings::Singleton->m_controlScheme = 4;
        ILevelMessage::bIsMessageActive = false;
        WidgetsFixture::TearDown();
    }
    COnFootLevel m_level;
};

} // namespace

TEST_F(OnFootFixture, CarouselHoldsTheUsableWeaponsAndASwipeChangesWeapon)
{
    m_level.Weapon = 2;
    CLevelInterfaceNormal foot(&m_level);
    CButtonHudSweep* sel = foot.GetWeaponSelector();
    EXPECT_EQ(3, sel->GetFramesCount());  // weapon 1 cannot be used
    EXPECT_EQ(2, sel->GetCurrentSelection());
    foot.EnableControls(true);
    // A played swipe left by the strip's width: the change completes on the next update,
    // to the next weapon, index 3.
    foot.SweepChangeWeaponButton(1);
    EXPECT_EQ(2, m_level.Weapon);
    foot.Update(50);
    EXPECT_EQ(3, m_level.Weapon);
    EXPECT_TRUE(foot.m_weaponChanged);
    EXPECT_EQ(0, m_level.Reloads);
    for (int i = 0; i < 20; ++i)
        foot.Update(50);
    EXPECT_EQ(3, sel->GetCurrentSelection());
    EXPECT_FALSE(foot.m_reloaded);
    // A tap reloads.
    const auto& r = sel->m_rect;
    const vantry::core::position2d<short> c(short((r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2),
                                            short((r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2));
    sel->touchBegan(c, 5);
    sel->touchEnded(c, 5);
    foot.Update(50);
    EXPECT_EQ(1, m_level.Reloads);
    EXPECT_TRUE(foot.m_reloaded);
    // Another interface's selector does not drive this one's level.
    CButtonHudSweep stranger(1);
    stranger.m_callbackOwner = &foot;
    stranger.AddFrame(m_sprite, 0, 0);
    stranger.SetCurrentSelection(0);
    stranger.m_pressedNoSweepCallback = sel->m_pressedNoSweepCallback;
    stranger.touchBegan({0, 0}, 6);
    stranger.touchEnded({0, 0}, 6);
    stranger.Update();
    EXPECT_EQ(1, m_level.Reloads);
}

TEST_F(OnFootFixture, PowersAndGatesPickTheLiveButtons)
{
    struct SCase
    {
        bool match; int power; bool gate;
        bool grenade, mines, flash, health, powerButton;
    };
    static const SCase Cases[] = {
        {false, 0, true, true, false, false, false, false},
        {false, 1, true, false, true, false, false, false},
        {false, 1, false, false, true, false, false, false},  // the gate leaves the mines alone
        {false, 0, false, false, false, false, false, false},
        {true, 2, true, true, false, true, false, false},      // loadout power 0: grenade too
        {true, 3, true, true, false, false, true, false},
        {true, 4, true, true, false, false, false, true},
        {true, 3, false, false, false, false, false, false},
    };
    for (const SCase& c : Cases) {
        m_level.Match = c.match;
        m_level.NormalPower = c.power;
        m_level.GateNormal = c.gate;
        CLevelInterfaceNormal foot(&m_level);
        foot.EnableControls(true);
        const std::string row = std::to_string(c.match) + "/" + std::to_string(c.power) + "/" +
                                std::to_string(c.gate);
        EXPECT_EQ(c.grenade, foot.GetGrenadeButton()->IsEnabled()) << row;
        EXPECT_EQ(c.mines, foot.GetMinesButton()->IsEnabled()) << row;
        EXPECT_EQ(c.flash, foot.GetFlashGrenadeButton()->IsEnabled()) << row;
        EXPECT_EQ(c.health, foot.GetHealthPackButton()->IsEnabled()) << row;
        EXPECT_EQ(c.powerButton, foot.GetPowerButton()->IsEnabled()) << row;
        EXPECT_TRUE(m_level.Hud.m_shown) << row;
        foot.EnableControls(false);
        EXPECT_FALSE(foot.GetGrenadeButton()->IsEnabled()) << row;
        EXPECT_FALSE(m_level.Hud.m_shown) << row;
    }
    // In a cinematic the controls stay off.
    m_level.Match = false;
    m_level.State = 2;
    CLevelInterfaceNormal foot(&m_level);
    foot.EnableControls(true);
    EXPECT_FALSE(foot.GetWeaponSelector()->IsEnabled());
    EXPECT_FALSE(m_level.Hud.m_shown);
}

TEST_F(OnFootFixture, SpecialPowerSelectorNeedsASlotAndTapsUseThePower)
{
    CLevelInterfaceNormal foot(&m_level);
    foot.EnableControls(true);
    EXPECT_FALSE(foot.GetSpecialPowerSelector()->IsEnabled());
    foot.PressSpecialPowerButton(false);
    EXPECT_EQ(0, m_level.SpecialUses);
    // A new slot enables it even with the gate closed.
    m_level.GateSpecial = false;
    m_level.Slots = 2;
    foot.NotifySpecialPowerChanged(1);
    EXPECT_TRUE(foot.GetSpecialPowerSelector()->IsEnabled());
    EXPECT_EQ(1, foot.GetSpecialPowerSelector()->GetCurrentSelection());
    // The test sprite has no selector frames: give the selector a rectangle to tap.
    foot.GetSpecialPowerSelector()->setRect(vantry::core::rect<short>(800, 300, 1000, 400));
    foot.GetSpecialPowerSelector()->m_threshold = 50;
    foot.PressSpecialPowerButton(false);
    foot.Update(50);
    EXPECT_EQ(1, m_level.SpecialUses);
    EXPECT_EQ(1, m_level.Special);
    EXPECT_TRUE(foot.m_specialPowerUsed);
    // Under scheme 8 the selected power is used without a touch.
    CGameSettings::Singleton->m_controlScheme = 8;
    CLevelInterfaceNormal drag(&m_level);
    drag.PressSpecialPowerButton(false);
    EXPECT_EQ(2, m_level.SpecialUses);
}

TEST_F(OnFootFixture, NoticesTakeTurnsForTwoSecondsEach)
{
    CLevelInterfaceNormal foot(&m_level);
    foot.ShowUpgradePointsInfo(50);
    foot.Update(50);
    foot.ShowPowerUpInfo(m_sprite, 12);  // waits for the points notice
    int frames = 0;
    while (foot.GetPointsTime() >= 0 && frames < 100) {
        EXPECT_EQ(2000, foot.GetPickUpTime()) << frames;
        foot.Update(50);
        ++frames;
    }
    EXPECT_EQ(40, frames);  // from 1950 down past 0 at 50 per update
    foot.Update(50);
    EXPECT_EQ(1950, foot.GetPickUpTime());
    foot.ShowPowerUpInfo(m_sprite, 3);  // a second pick-up restarts the single slot
    EXPECT_EQ(2000, foot.GetPickUpTime());
    foot.Draw();
}

// The notices stand in a column 75 pixels from the right edge of the 1024 x 600 screen; a label
// wider than 150 pixels there ends inside the screen, not cut off by its edge, while a short
// number stays centred on the column.
TEST_F(OnFootFixture, TheNoticesStayInsideTheScreen)
{
    std::vector<ov::tools::SStringTableEntry> main;
    for (int i = 0; i < 740; ++i)
        main.push_back({"STR_M" + std::to_string(i), "M" + std::to_string(i)});
    main[737].text = "Upgrade points earned in this mission so far";
    std::unique_ptr<CStrings> table = MakeStrings(main);
    m_app->m_mainStrings = m_app->m_currentStrings = table.get();
    CFont* big = m_sprites.GetFont("menu_font_big.bsprite");
    ASSERT_NE(nullptr, big);
    int labelWidth = 0, height = 0;
    big->GetStringSize(main[737].text.c_str(), &labelWidth, &height, nullptr);
    ASSERT_GT(labelWidth, 150) << "the label must not fit the column";

    // The extent of what one notice draws.
    auto extent = [&](const std::function<void(CLevelInterfaceNormal&)>& show, int& left, int& right) {
        CLevelInterfaceNormal foot(&m_level);
        show(foot);
        m_output.Draws.clear();
        foot.Draw();
        left = 1024;
        right = 0;
        for (const menutest::SDraw& d : m_output.Draws) {
            left = std::min(left, d.Destination.UpperLeftCorner.X);
            right = std::max(right, d.Destination.LowerRightCorner.X);
        }
        return !m_output.Draws.empty();
    };
    int left = 0, right = 0;
    ASSERT_TRUE(extent([](CLevelInterfaceNormal& f) { f.ShowUpgradePointsInfo(80); }, left, right));
    EXPECT_LE(right, 1024 - 8) << "the upgrade-points label ends inside the screen";
    EXPECT_GE(right, 1024 - 8 - 2);
    EXPECT_GE(left, 1024 - 8 - labelWidth - 2);
    ASSERT_TRUE(extent([](CLevelInterfaceNormal& f) { f.ShowPowerUpInfo(nullptr, 180); }, left, right));
    EXPECT_NEAR(1024 - 75, (left + right) / 2, 2) << "the amount stays on its column";
    m_app->m_mainStrings = m_app->m_currentStrings = m_main.get();
}

TEST_F(OnFootFixture, CountersAndBlinkingPowerControls)
{
    CLevelInterfaceNormal foot(&m_level);
    foot.EnableControls(true);
    foot.Draw();
    EXPECT_EQ("3", m_level.Digits[0]);
    EXPECT_EQ("7", m_level.Digits[1]);
    EXPECT_EQ("20", m_level.Digits[2]);
    m_level.NormalAmmo = -1;
    m_level.Reserve = -1;
    foot.Draw();
    EXPECT_EQ("", m_level.Digits[0]);
    EXPECT_EQ("", m_level.Digits[2]);
    // Blinking: the power counters are written only on one frame in four.
    m_level.NormalAmmo = 5;
    m_level.BlinkCountdown() = 1000;
    int written = 0;
    for (int f = 0; f < 8; ++f) {
        m_app->m_frameCounter = f;
        m_level.Digits.erase(0);
        foot.Draw();
        written += m_level.Digits.count(0) ? 1 : 0;
    }
    EXPECT_EQ(2, written);
    m_app->m_frameCounter = 0;
}

TEST_F(OnFootFixture, InteractButtonSitsClearOfTheMessageBox)
{
    CLevelInterfaceNormal foot(&m_level);
    foot.ShowInteractButton(true);
    EXPECT_EQ(600 / 2 + 100, foot.GetInteractButton()->m_pos.Y);
    foot.MoveInteractButtonUp();
    EXPECT_EQ(600 / 2 + 20, foot.GetInteractButton()->m_pos.Y);
    ILevelMessage::bIsMessageActive = true;
    foot.ShowInteractButton(false);
    foot.ShowInteractButton(true);
    EXPECT_EQ(600 / 2 + 20, foot.GetInteractButton()->m_pos.Y);
    foot.ShowInteractButton(false);
    EXPECT_FALSE(foot.GetInteractButton()->IsEnabled());
    foot.MoveInteractButtonUp();  // hidden: stays where it is
}

namespace {

// A stand-in player fed by the input events: the walk stick moves it (2 units per frame at
// full deflection, forward along -y of the stick), dragging to look turns it (0.1 degrees per
// pixel) and the fire button shoots once per frame while held.
class CScriptedRunPlayer : public IEventRecv
{
public:
    void onEvent(const IEvent* event, const EventManager*) override
    {
        switch (event->m_type) {
        case EV_MOVE_STICK_MOVE: {
            const auto* e = static_cast<const EvStickMove*>(event);
            StickX = e->m_x, StickY = e->m_y;
            break;
        }
        case EV_MOVE_STICK_RELEASED:
            StickX = StickY = 0.0f;
            break;
        case EV_DRAG_LOOK:
            Yaw += 0.1f * static_cast<const EvStickMove*>(event)->m_x;
            break;
        case EV_FIRE_PRESSED:
            Firing = true;
            break;
        case EV_FIRE_RELEASED:
            Firing = false;
            break;
        default:
            break;
        }
    }
    void Step()
    {
        X += 2.0f * StickX;
        Forward -= 2.0f * StickY;
        if (Firing)
            ++Shots;
    }
    float StickX = 0, StickY = 0, X = 0, Forward = 0, Yaw = 0;
    bool Firing = false;
    int Shots = 0;
};

class ScriptedRunFixture : public OnFootFixture
{
protected:
    void SetUp() override
    {
        OnFootFixture::SetUp();
        // The layouts register with the state on top, the in-game state, as the level's do.
        for (CBaseControlScheme*& s : m_level.Schemes) {
            delete s;
            s = new ControlScheme4();
            s->SetEnabled(false);
        }
        for (unsigned int t : {EV_MOVE_STICK_MOVE, EV_MOVE_STICK_RELEASED, EV_DRAG_LOOK,
                               EV_FIRE_PRESSED, EV_FIRE_RELEASED})
            m_bus->attach(t, &Player);
        g_TouchScreen = m_source.get();
        platform::ClearScriptedEvents();
        EventHandler::GetInstance().init();
        EventHandler::GetInstance().setListener(&OVGame::GetInstance());
    }
    void TearDown() override
    {
        EventHandler::GetInstance().setListener(nullptr);
        platform::ClearScriptedEvents();
        g_TouchScreen = nullptr;
        OnFootFixture::TearDown();
    }
    // One frame: the platform's queued touches reach the touch ring through the game's event
    // handler, the ring drains into the controls, the bus delivers, the interface and the
    // player update.
    void Frame(CLevelInterfaceNormal& foot)
    {
        EventHandler::GetInstance().handleEvents();
        m_source->update(50);
        m_bus->UpdateEvents(50);
        foot.Update(50);
        Player.Step();
    }
    void Touch(int code, int id, int x, int y) { platform::ScriptTouch(code, id, x, y); }

    CScriptedRunPlayer Player;
};

vantry::core::position2d<int> ScriptedRunCentre(const vantry::core::rect<short>& r)
{
    return {(r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2,
            (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2};
}

} // namespace

TEST_F(ScriptedRunFixture, TouchesThroughThePlatformQueueMoveTurnShootAndChangeWeapon)
{
    CGameSettings::Singleton->m_controlScheme = 4;
    m_level.Weapon = 0;
    CLevelInterfaceNormal foot(&m_level);
    foot.EnableControls(true);
    auto* layout = static_cast<ControlScheme4*>(m_level.Schemes[4]);
    ASSERT_TRUE(layout->m_walkStick->IsEnabled());
    Frame(foot);

    // The walk stick pushed 40 pixels up (full forward) for ten frames, then let go.
    const auto walk = ScriptedRunCentre(layout->m_walkStick->m_rect);
    Touch(platform::ESE_TOUCH, 1, walk.X, walk.Y);
    Touch(platform::ESE_MOVE, 1, walk.X, walk.Y - 40);
    for (int f = 0; f < 10; ++f)
        Frame(foot);
    Touch(platform::ESE_RELEASE, 1, walk.X, walk.Y - 40);
    Frame(foot);
    EXPECT_FLOAT_EQ(0.0f, Player.StickX);
    EXPECT_FLOAT_EQ(0.0f, Player.StickY);
    EXPECT_FLOAT_EQ(20.0f, Player.Forward);
    EXPECT_FLOAT_EQ(0.0f, Player.X);
    Frame(foot);
    EXPECT_FLOAT_EQ(20.0f, Player.Forward);

    // A drag in the middle of the screen, 50 pixels right in two steps: a turn of 5 degrees.
    Touch(platform::ESE_TOUCH, 2, 512, 300);
    Frame(foot);
    Touch(platform::ESE_MOVE, 2, 532, 300);
    Frame(foot);
    Touch(platform::ESE_MOVE, 2, 562, 300);
    Frame(foot);
    Touch(platform::ESE_RELEASE, 2, 562, 300);
    Frame(foot);
    EXPECT_NEAR(5.0f, Player.Yaw, 1e-4f);

    // The fire button held for three frames.
    const auto fire = ScriptedRunCentre(layout->m_fire->m_rect);
    Touch(platform::ESE_TOUCH, 3, fire.X, fire.Y);
    for (int f = 0; f < 3; ++f)
        Frame(foot);
    Touch(platform::ESE_RELEASE, 3, fire.X, fire.Y);
    Frame(foot);
    EXPECT_FALSE(Player.Firing);
    EXPECT_GE(Player.Shots, 3);
    EXPECT_LE(Player.Shots, 4);
    EXPECT_NEAR(5.0f, Player.Yaw, 1e-4f); // the fire touch did not turn the view

    // A swipe of 130 pixels to the left over the weapon carousel (100 wide): one picture on,
    // and released 30 pixels past it (beyond the snap threshold) one more: of the usable
    // weapons 0, 2 and 3, the last.
    CButtonHudSweep* sel = foot.GetWeaponSelector();
    const auto strip = ScriptedRunCentre(sel->m_rect);
    Touch(platform::ESE_TOUCH, 4, strip.X, strip.Y);
    Frame(foot);
    Touch(platform::ESE_MOVE, 4, strip.X - 130, strip.Y);
    Frame(foot);
    Touch(platform::ESE_RELEASE, 4, strip.X - 130, strip.Y);
    for (int f = 0; f < 20; ++f)
        Frame(foot);
    EXPECT_EQ(3, m_level.Weapon);
    EXPECT_EQ(0, m_level.Reloads);
    EXPECT_FLOAT_EQ(20.0f, Player.Forward);
    EXPECT_EQ(0u, platform::ScriptedEventCount());
}

// The eight control layouts: positions for both hands, customisation records (a record typed
// byte by byte, sizes, round trips, short records), which controls are live, and the two
// halves of the floating-stick layout.
using Pos16 = vantry::core::position2d<short>;

namespace {

// The level's eight layouts, built in its order and disabled at once.
struct SLayouts
{
    SLayouts()
    {
        All = {new ControlScheme(),  new ControlScheme1(), new ControlScheme2(),
               new ControlScheme3(), new ControlScheme4(), new ControlScheme5(),
               new ControlScheme7(), new ControlScheme8()};
        for (CBaseControlScheme* l : All)
            l->SetEnabled(false);
    }
    ~SLayouts()
    {
        for (CBaseControlScheme* l : All)
            delete l;
    }
    std::vector<CBaseControlScheme*> All;
};

} // namespace

using ControlsLayouts = ControlsFixture;

TEST_F(ControlsLayouts, RecordsHaveTheirSizesAndRoundTrip)
{
    SLayouts layouts;
    const int sizes[] = {8, 8, 21, 16, 17, 8, 17, 17};
    for (size_t i = 0; i < layouts.All.size(); ++i) {
        CBaseControlScheme& l = *layouts.All[i];
        EXPECT_EQ(sizes[i], l.GetCustomizationSize()) << i;
        const Bytes saved = SaveRecord(l);
        EXPECT_EQ(size_t(sizes[i]), saved.size()) << i;
        // A moved control comes back where it was saved.
        l.EnableCustomizeMode(true);
        l.ResetCustomization();
        EXPECT_TRUE(LoadRecord(l, saved)) << i;
        EXPECT_EQ(saved, SaveRecord(l)) << i;
        // Cut short: refused, so the file counts as one of another version.
        EXPECT_FALSE(LoadRecord(l, Bytes(saved.begin(), saved.end() - 1))) << i;
        l.EnableCustomizeMode(false);
    }
}

TEST_F(ControlsLayouts, TypedRecordOfTheDragLayout)
{
    // lh, fire (875, 447), second fire (889, 345), walk stick (116, 483), jump (928, 501).
    const Bytes right = {0x00, 0x6B, 0x03, 0xBF, 0x01, 0x79, 0x03, 0x59, 0x01,
                         0x74, 0x00, 0xE3, 0x01, 0xA0, 0x03, 0xF5, 0x01};
    ControlScheme4 layout;
    EXPECT_EQ(right, SaveRecord(layout));
    // Left-handed: x mirrored, y kept.
    const Bytes left = {0x01, 0x95, 0x00, 0xBF, 0x01, 0x87, 0x00, 0x59, 0x01,
                        0x8C, 0x03, 0xE3, 0x01, 0x60, 0x00, 0xF5, 0x01};
    layout.SetLeftHanded(true);
    EXPECT_EQ(left, SaveRecord(layout));
    // Loading stores the flag without mirroring again.
    ControlScheme4 other;
    ASSERT_TRUE(LoadRecord(other, left));
    EXPECT_TRUE(other.IsLeftHanded());
    EXPECT_EQ(Pos16(908, 483), other.m_walkStick->m_pos);
    EXPECT_EQ(left, SaveRecord(other));
}

TEST_F(ControlsLayouts, DefaultPositionsForBothHands)
{
    struct SCase
    {
        const char* What;
        bool LeftHanded;
        Pos16 Walk, Fire, Second, Jump;
    };
    const SCase cases[] = {
        {"right", false, {116, 483}, {875, 447}, {889, 345}, {928, 501}},
        {"left", true, {908, 483}, {149, 447}, {135, 345}, {96, 501}},
    };
    for (const SCase& c : cases) {
        ControlScheme4 l;
        l.SetLeftHanded(c.LeftHanded);
        // Moved, then reset to the defaults of the hand.
        l.m_fire->SetPosX(10);
        l.ResetCustomization();
        EXPECT_EQ(c.Walk, l.m_walkStick->m_pos) << c.What;
        EXPECT_EQ(c.Fire, l.m_fire->m_pos) << c.What;
        EXPECT_EQ(c.Second, l.m_secondFire->m_pos) << c.What;
        EXPECT_EQ(c.Jump, l.m_jump->m_pos) << c.What;
        EXPECT_EQ(c.LeftHanded, l.m_jump->m_flip) << c.What;
    }
    ControlScheme2 two;
    EXPECT_EQ(Pos16(849, 493), static_cast<AnalogJoystick*>(two.GetRotateControl())->m_pos);
    two.SetLeftHanded(true);
    EXPECT_EQ(Pos16(175, 493), two.GetRotateControl()->m_pos);
    ControlScheme3 three;
    EXPECT_EQ(Pos16(450, 255), three.m_forward->m_pos);
    EXPECT_EQ(Pos16(30, 160), three.m_left->m_pos);
    EXPECT_EQ(Pos16(450, 160), three.m_right->m_pos);
    three.SetLeftHanded(true); // only stored: this layout does not mirror
    three.ResetCustomization();
    EXPECT_EQ(Pos16(30, 160), three.m_left->m_pos);
}

TEST_F(ControlsLayouts, SettingsIndexPicksALayout)
{
    const int in[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1};
    const int out[] = {0, 1, 2, 3, 4, 5, 0, 0, 8, 0, 0};
    for (size_t i = 0; i < std::size(in); ++i)
        EXPECT_EQ(out[i], SelectControlSchemeIndex(in[i])) << in[i];
}

TEST_F(ControlsLayouts, SwitchesDecideWhatIsLive)
{
    SLayouts layouts;
    auto* four = static_cast<ControlScheme4*>(layouts.All[4]);
    four->SetEnabled(true);
    EXPECT_TRUE(four->m_walkStick->IsEnabled());
    EXPECT_TRUE(four->m_fire->IsEnabled());
    EXPECT_FALSE(four->m_secondFire->IsEnabled()); // second shoot is off at start
    four->EnableShootSecondControl(true);
    EXPECT_TRUE(four->m_secondFire->IsEnabled());
    four->EnableMoveControl(false);
    EXPECT_FALSE(four->m_walkStick->IsEnabled());
    four->SetEnabled(false);

    auto* eight = static_cast<ControlScheme8*>(layouts.All[7]);
    eight->SetEnabled(true);
    EXPECT_TRUE(eight->m_dragLook->IsEnabled());
    for (CButton* c : {static_cast<CButton*>(eight->m_walkStick),
                       static_cast<CButton*>(eight->m_fire),
                       static_cast<CButton*>(eight->m_secondFire),
                       static_cast<CButton*>(eight->m_jump)})
        EXPECT_FALSE(c->IsEnabled());
    // Only the drag area answers, also on the fire buttons' place (the tap-to-fire layout's
    // unseen fire button included).
    Clear();
    Down(875, 447, 1);
    Up(875, 447, 1);
    EXPECT_EQ(Types({EV_DRAG_LOOK}), TakeInput());
    eight->EnableShootControl(false);
    eight->EnableShootControl(true);
    EXPECT_FALSE(eight->m_fire->IsEnabled());
}

TEST_F(ControlsLayouts, FloatingStickLayoutSwapsItsHalvesForTheLeftHand)
{
    struct SCase
    {
        bool LeftHanded;
        Pos16 StickTouch, LookTouch;
    };
    for (const SCase& c : {SCase{false, {100, 300}, {700, 300}},
                           SCase{true, {700, 300}, {100, 300}}}) {
        ControlScheme7 l;
        l.SetLeftHanded(c.LeftHanded);
        l.SetEnabled(true);
        Clear();
        Down(c.StickTouch.X, c.StickTouch.Y, 1);
        EXPECT_EQ(c.StickTouch, l.m_moveStick->m_pos) << c.LeftHanded;
        Down(c.LookTouch.X, c.LookTouch.Y, 2);
        EXPECT_EQ(Types({EV_MOVE_STICK_MOVE, EV_DRAG_LOOK}), TakeInput()) << c.LeftHanded;
        Up(c.StickTouch.X, c.StickTouch.Y, 1);
        Up(c.LookTouch.X, c.LookTouch.Y, 2);
    }
}

// What each control layout draws, for both hands: every frame of "interface.bsprite" is an
// 8 x 8 module centred on its position whose texture x is 10 x the frame number, so each
// recorded draw tells which frame was painted where.
namespace {

// (frame, centre x, centre y)
using Painted = std::set<std::tuple<int, int, int>>;

class LayoutDrawFixture : public ControlsFixture
{
protected:
    void SetUp() override
    {
        ControlsFixture::SetUp();
        PushState(GSK_INGAME);
        m_resources.Files["interface.bsprite"] = NumberedLayoutFrames(80);
        m_resources.AddTexture("interface.tga", 1024, 16);
        ASSERT_EQ(CSpriteManager::LOAD_OK,
                  m_sprites.LoadSprite("interface.bsprite", "interface.tga", false));
    }
    Painted Draw(CBaseControlScheme& layout)
    {
        m_output.Draws.clear();
        layout.Draw(255);
        Painted p;
        for (const menutest::SDraw& d : m_output.Draws)
            p.insert({d.Source.UpperLeftCorner.X / 10, d.Destination.UpperLeftCorner.X + 4,
                      d.Destination.UpperLeftCorner.Y + 4});
        return p;
    }

    menutest::CRecordingOutput m_output;
    menutest::CMemoryResources m_resources;
    CSpriteManager m_sprites{&m_resources};
};

} // namespace

TEST_F(LayoutDrawFixture, EveryLayoutDrawsItsControlsForBothHands)
{
    for (const SLayoutPlaces& places : LayoutPlaces())
        for (bool left : {false, true}) {
            Painted expected;
            for (const SLayoutControl& c : places.Controls)
                expected.insert({c.Frame, LayoutControlX(places, c, left), c.Y});
            std::unique_ptr<CBaseControlScheme> layout(MakeLayout(places.Layout));
            layout->SetEnabled(false);
            layout->SetLeftHanded(left);
            layout->SetEnabled(true);
            EXPECT_EQ(expected, Draw(*layout)) << places.Layout << (left ? " left" : " right");
            layout->SetEnabled(false);
        }
}

TEST_F(LayoutDrawFixture, SwitchesAndSettingsChangeWhatIsDrawn)
{
    ControlScheme4 four;
    four.SetEnabled(true);
    four.EnableShootSecondControl(true);
    EXPECT_EQ(1u, Draw(four).count({5, 889, 345})); // live and drawn at once
    Down(875, 447, 1);
    EXPECT_EQ(1u, Draw(four).count({4, 875, 447})); // held fire
    Up(875, 447, 1);
    four.EnableCustomizeMode(true);
    m_app->m_frameCounter = 1; // customize mode bobs the controls on odd frames
    EXPECT_EQ(1u, Draw(four).count({3, 875, 448}));
    four.EnableCustomizeMode(false);

    // Layout 0 draws nothing while the settings select the drag-only layout.
    ControlScheme zero;
    zero.SetEnabled(true);
    CGameSettings::Singleton->m_controlScheme = 8;
    EXPECT_TRUE(Draw(zero).empty());
    CGameSettings::Singleton->m_controlScheme = 0;
    EXPECT_FALSE(Draw(zero).empty());

    // A held look stick draws its knob toward the drag, at most 40 pixels out.
    four.SetEnabled(false);
    zero.SetEnabled(false);
    ControlScheme2 two;
    two.SetEnabled(true);
    Down(849, 493, 2);
    Move(949, 493, 2);
    EXPECT_EQ(1u, Draw(two).count({1, 889, 493}));
    Up(949, 493, 2);
}

// Every control layout drawn on the OpenGL ES driver, for both hands: "interface.bsprite" holds
// numbered 8 x 8 frames over a texture that colours each frame apart (the stick base green,
// its knob red, fire blue, jump white...), so a probe at each control's place tells which
// picture the layout drew there; the same places come from a recorded drawing of the same
// layout. A second drawing gives identical pixels.
namespace {

using namespace vantry;

struct SLayoutColour
{
    int r, g, b;
};

// The colour of each frame's texels; frames without a colour of their own are grey.
SLayoutColour LayoutFrameColour(int frame)
{
    switch (frame) {
    case 0: return {255, 0, 0};     // stick knob
    case 1: return {255, 255, 0};   // held knob
    case 2: return {0, 255, 0};     // stick base
    case 3: return {0, 0, 255};     // fire, move buttons
    case 4: return {255, 0, 255};   // held fire
    case 5: return {0, 255, 255};   // second fire
    case 78: return {255, 255, 255}; // jump
    default: return {128, 128, 128};
    }
}

// 2048 x 16, 32-bit, rows from the top: each 10-texel column band in its frame's colour.
std::vector<uint8_t> LayoutPictureTexture()
{
    const int width = 2048, height = 16;
    std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(width & 0xFF),
                                uint8_t(width >> 8), uint8_t(height), 0, 32, 0x28};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const SLayoutColour c = LayoutFrameColour(x / 10);
            out.push_back(uint8_t(c.b));
            out.push_back(uint8_t(c.g));
            out.push_back(uint8_t(c.r));
            out.push_back(255);
        }
    return out;
}

class GLLayoutPicture : public testsupport::GLDeviceTest
{
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        ASSERT_NE(nullptr, Driver);
        g_ScreenW = 1024;
        g_ScreenH = 600;
        m_scaleFactor = 1.0f;
        app = Application::GetInstance();
        app->ClearStateStack();
        app->m_frameCounter = 0;
        CGameSettings::Singleton->m_orientation = 0;
        CGameSettings::Singleton->m_controlScheme = 4;
        CBaseControlScheme::ResetSwitches();
        TouchScreenBase::ResetQueue();
        app->PushState(new controlstest::CPlainState(GSK_INGAME));
        savedDevice = g_device;
        g_device = Device;
        ASSERT_TRUE(ov::modelfile::WriteBytes("layout_frames.tga", LayoutPictureTexture()));
        texture = CCustomResFactory::getTexture(Driver->getTextureManager(), "layout_frames.tga");
        ASSERT_TRUE(texture);
        resources.Files["interface.bsprite"] = controlstest::NumberedLayoutFrames(128);
        resources.Textures["interface.tga"] = texture;
        sprites.reset(new CSpriteManager(&resources));
        ASSERT_EQ(CSpriteManager::LOAD_OK,
                  sprites->LoadSprite("interface.bsprite", "interface.tga", false));
    }
    void TearDown() override
    {
        CSprite::SetOutput(nullptr);
        sprites.reset();
        texture.reset();
        g_device = savedDevice;
        if (app)
            app->ClearStateStack();
        TouchScreenBase::ResetQueue();
        CBaseControlScheme::ResetSwitches();
        GLDeviceTest::TearDown();
    }

    intrusive_ptr<video::CImage> Draw(CBaseControlScheme& layout, const char* name)
    {
        return DrawWith([&layout] { layout.Draw(255); }, name);
    }
    intrusive_ptr<video::CImage> DrawWith(const std::function<void()>& paint, const char* name)
    {
        Driver->beginScene();
        Driver->setClearColor(video::SColor(0, 0, 0, 255));
        Driver->clearBuffers(3);
        Driver->beginScene2D();
        paint();
        Driver->endScene2D();
        intrusive_ptr<video::CImage> picture = Driver->createScreenShot();
        Driver->endScene(true);
        // OV_LAYOUT_PICTURES=<folder> keeps the pictures (for the documentation).
        if (const char* folder = std::getenv("OV_LAYOUT_PICTURES"))
            gldemo::writePNG(picture, (std::string(folder) + "/" + name + ".png").c_str());
        return picture;
    }

    // Draws with a recorder, then on GL: at the centre of every recorded picture, the colour of
    // the last picture drawn over that point. Returns the number of probes.
    int ProbeAgainstRecording(const std::function<void()>& paint, const std::string& name)
    {
        menutest::CRecordingOutput recorder;
        CSprite::SetOutput(&recorder);
        paint();
        CSprite::SetOutput(nullptr);
        const intrusive_ptr<video::CImage> picture = DrawWith(paint, name.c_str());
        EXPECT_TRUE(picture) << name;
        if (!picture)
            return 0;
        Last = picture;
        int probes = 0;
        for (const menutest::SDraw& d : recorder.Draws) {
            const int x = d.Destination.UpperLeftCorner.X + 4;
            const int y = d.Destination.UpperLeftCorner.Y + 4;
            if (x < 0 || x >= 1024 || y < 0 || y >= 600 || d.Destination.getWidth() != 8)
                continue;
            int frame = -1;
            for (const menutest::SDraw& over : recorder.Draws)
                if (over.Destination.isPointInside(core::position2d<int>(x, y)))
                    frame = over.Source.UpperLeftCorner.X / 10;
            const u8* px =
                picture->getData() + std::size_t(y) * picture->getPitch() + 3 * std::size_t(x);
            const SLayoutColour c = LayoutFrameColour(frame);
            EXPECT_LE(std::abs(px[0] - c.r) + std::abs(px[1] - c.g) + std::abs(px[2] - c.b), 24)
                << name << ": frame " << frame << " at " << x << ", " << y << " shows "
                << int(px[0]) << " " << int(px[1]) << " " << int(px[2]);
            ++probes;
        }
        return probes;
    }

    intrusive_ptr<video::CImage> Last;
    Application* app = nullptr;
    IDevice* savedDevice = nullptr;
    intrusive_ptr<video::ITexture> texture;
    menutest::CMemoryResources resources;
    std::unique_ptr<CSpriteManager> sprites;
};

} // namespace

TEST_F(GLLayoutPicture, EveryLayoutForBothHandsShowsItsControlsWhereItPutsThem)
{
    for (int which : {0, 1, 2, 3, 4, 5, 7, 8}) {
        for (bool left : {false, true}) {
            std::unique_ptr<CBaseControlScheme> layout(controlstest::MakeLayout(which));
            layout->SetEnabled(false);
            layout->SetLeftHanded(left);
            layout->SetEnabled(true);
            const std::string name = "layout" + std::to_string(which) + (left ? "_left" : "_right");
            const int probes = ProbeAgainstRecording([&layout] { layout->Draw(255); }, name);
            // Only the drag-to-look layout draws nothing.
            EXPECT_EQ(which == 8, probes == 0) << name;
            // Away from every control the screen stays clear.
            const intrusive_ptr<video::CImage> picture = Last;
            const u8* corner = picture->getData() + std::size_t(300) * picture->getPitch() + 3 * 512;
            EXPECT_EQ(0, corner[0] + corner[1] + corner[2]) << name;
            // The same layout drawn again gives the same pixels.
            const intrusive_ptr<video::CImage> again = Draw(*layout, (name + "_again").c_str());
            ASSERT_TRUE(again);
            EXPECT_EQ(0, std::memcmp(picture->getData(), again->getData(),
                                     std::size_t(picture->getPitch()) * 600))
                << name;
            layout->SetEnabled(false);
        }
    }
}

// The interfaces over layout 4 for both hands: the layout's controls and the interface's own
// buttons (the sniper's exit and zoom while aiming) where the recorded drawing puts them.
TEST_F(GLLayoutPicture, OnFootSniperAndVehicleInterfacesShowTheirControls)
{
    ILevelInterface::m_iTimer = -1.0f;
    for (bool left : {false, true}) {
        const std::string hand = left ? "_left" : "_right";
        {
            controlstest::CLayoutsLevel level(left);
            CLevelInterfaceNormal foot(&level);
            foot.EnableControls(true);
            EXPECT_GT(ProbeAgainstRecording([&foot] { foot.Draw(); }, "onfoot" + hand), 0);
        }
        {
            controlstest::CLayoutsLevel level(left);
            CLevelInterfaceSniper sniper(&level);
            sniper.EnableControls(true);
            sniper.ShowInteractButton(true); // aiming: the exit and zoom buttons
            EXPECT_GT(ProbeAgainstRecording([&sniper] { sniper.Draw(); }, "sniper" + hand), 0);
        }
        {
            controlstest::CLayoutsLevel level(left);
            CLevelInterfaceMachineGun gun(&level);
            gun.EnableControls(true);
            EXPECT_GT(ProbeAgainstRecording([&gun] { gun.Draw(); }, "gun" + hand), 0);
        }
    }
}

// The on-foot interface of every control layout the settings can choose (0 to 5 and 8), for
// the right and the left hand, drawn on the OpenGL ES driver with the sample data's interface
// sprite and atlas over a plain background, as a player sees it. Every recorded draw is probed
// at its centre against the atlas texels blended over the background; each control's face
// shows where its layout puts it (the places the layout drawing test checks), mirrored for the
// left hand; a second run gives identical frames. OV_CONTROL_SCHEMES_PICTURE=<file.png> writes the montage (rows:
// layouts 0 to 5 and 8; columns: right hand, left hand).
namespace {

const int OnFootBackground[3] = {60, 64, 72};

// The settings' layout numbers, the level's build order and the layout class of each.
struct SOnFootLayout
{
    int Setting;
    int Order;
    int Class;
};
const SOnFootLayout OnFootLayouts[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3},
                                       {4, 4, 4}, {5, 6, 7}, {8, 7, 8}};

// The atlas as a 32-bit TGA, rows from the top (the texture the game loads from "interface.pvr").
std::vector<uint8_t> OnFootAtlasTga(const sampledata::CCanvas& atlas)
{
    const int w = atlas.Width(), h = atlas.Height();
    std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(w & 0xFF),
                                uint8_t(w >> 8), uint8_t(h & 0xFF), uint8_t(h >> 8), 32, 0x28};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const sampledata::SColour c = atlas.At(x, y);
            out.insert(out.end(), {c.b, c.g, c.r, c.a});
        }
    return out;
}

struct SOnFootFrame
{
    intrusive_ptr<video::CImage> Picture;
    std::vector<menutest::SDraw> Draws;       // the whole interface
    std::vector<menutest::SDraw> LayoutDraws; // the layout's own controls
};

class GLOnFootLayouts : public testsupport::GLDeviceTest
{
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        ASSERT_NE(nullptr, Driver);
        g_ScreenW = 1024;
        g_ScreenH = 600;
        m_scaleFactor = 1.0f;
        app = Application::GetInstance();
        app->ClearStateStack();
        app->m_frameCounter = 0;
        savedScheme = CGameSettings::Singleton->m_controlScheme;
        CGameSettings::Singleton->m_orientation = 0;
        CBaseControlScheme::ResetSwitches();
        TouchScreenBase::ResetQueue();
        app->PushState(new controlstest::CPlainState(GSK_INGAME));
        savedDevice = g_device;
        g_device = Device;
        ILevelInterface::m_iTimer = -1.0f;
        ASSERT_TRUE(ov::modelfile::WriteBytes("onfoot_interface.tga", OnFootAtlasTga(atlas)));
        texture = CCustomResFactory::getTexture(Driver->getTextureManager(), "onfoot_interface.tga");
        ASSERT_TRUE(texture);
        resources.Files["interface.bsprite"] = spritefile::Write(sampledata::InterfaceSprite());
        resources.Textures["interface.tga"] = texture;
        sprites.reset(new CSpriteManager(&resources));
        ASSERT_EQ(CSpriteManager::LOAD_OK,
                  sprites->LoadSprite("interface.bsprite", "interface.tga", false));
    }
    void TearDown() override
    {
        CSprite::SetOutput(nullptr);
        sprites.reset();
        texture.reset();
        g_device = savedDevice;
        if (app)
            app->ClearStateStack();
        CGameSettings::Singleton->m_controlScheme = savedScheme;
        TouchScreenBase::ResetQueue();
        CBaseControlScheme::ResetSwitches();
        GLDeviceTest::TearDown();
    }

    // The on-foot interface of a layout for one hand: recorded, then drawn on GL.
    SOnFootFrame Draw(const SOnFootLayout& layout, bool left)
    {
        SOnFootFrame frame;
        CGameSettings::Singleton->m_controlScheme = layout.Setting;
        controlstest::CLayoutsLevel level(left);
        CLevelInterfaceNormal foot(&level);
        foot.EnableControls(true);
        {
            menutest::CRecordingOutput recorder;
            foot.Draw();
            frame.Draws = recorder.Draws;
            recorder.Draws.clear();
            level.GetBuiltControlScheme(layout.Order)->Draw(255);
            frame.LayoutDraws = recorder.Draws;
        }
        CSprite::SetOutput(nullptr);
        Driver->beginScene();
        Driver->setClearColor(video::SColor(OnFootBackground[0], OnFootBackground[1],
                                            OnFootBackground[2], 255));
        Driver->clearBuffers(3);
        Driver->beginScene2D();
        foot.Draw();
        Driver->endScene2D();
        frame.Picture = Driver->createScreenShot();
        Driver->endScene(true);
        foot.EnableControls(false);
        return frame;
    }

    // The colour expected at a point: the background with every recorded draw over the point
    // blended on in order, each by its texel's alpha.
    void Expected(const std::vector<menutest::SDraw>& draws, int x, int y, float out[3]) const
    {
        for (int i = 0; i < 3; ++i)
            out[i] = float(OnFootBackground[i]);
        for (const menutest::SDraw& d : draws) {
            if (!d.Destination.isPointInside(core::position2d<int>(x, y)) ||
                d.Destination.getWidth() <= 0 || d.Destination.getHeight() <= 0)
                continue;
            const int sx = d.Source.UpperLeftCorner.X + (x - d.Destination.UpperLeftCorner.X) *
                                                            d.Source.getWidth() /
                                                            d.Destination.getWidth();
            const int sy = d.Source.UpperLeftCorner.Y + (y - d.Destination.UpperLeftCorner.Y) *
                                                            d.Source.getHeight() /
                                                            d.Destination.getHeight();
            if (sx < 0 || sy < 0 || sx >= atlas.Width() || sy >= atlas.Height())
                continue;
            const sampledata::SColour t = atlas.At(sx, sy);
            const float a = float(t.a) / 255.0f;
            const float texel[3] = {float(t.r), float(t.g), float(t.b)};
            for (int i = 0; i < 3; ++i)
                out[i] = out[i] * (1.0f - a) + texel[i] * a;
        }
    }

    static const u8* At(const intrusive_ptr<video::CImage>& picture, int x, int y)
    {
        return picture->getData() + std::size_t(y) * picture->getPitch() + 3 * std::size_t(x);
    }

    // "" when the picture shows, at the centre of every recorded draw on screen, the atlas
    // blended over the background (within 24 over the channels); else the first mismatch.
    std::string ProbeDraws(const SOnFootFrame& frame) const
    {
        for (const menutest::SDraw& d : frame.Draws) {
            const int x = (d.Destination.UpperLeftCorner.X + d.Destination.LowerRightCorner.X) / 2;
            const int y = (d.Destination.UpperLeftCorner.Y + d.Destination.LowerRightCorner.Y) / 2;
            if (x < 0 || x >= 1024 || y < 0 || y >= 600)
                continue;
            float want[3];
            Expected(frame.Draws, x, y, want);
            const u8* px = At(frame.Picture, x, y);
            float off = 0.0f;
            for (int i = 0; i < 3; ++i)
                off += std::abs(float(px[i]) - want[i]);
            if (off > 24.0f)
                return "at " + std::to_string(x) + ", " + std::to_string(y) + ": " +
                       std::to_string(px[0]) + " " + std::to_string(px[1]) + " " +
                       std::to_string(px[2]) + " for " + std::to_string(int(want[0])) + " " +
                       std::to_string(int(want[1])) + " " + std::to_string(int(want[2]));
        }
        return "";
    }

    Application* app = nullptr;
    IDevice* savedDevice = nullptr;
    int savedScheme = 0;
    const sampledata::CCanvas atlas = sampledata::InterfaceAtlas();
    intrusive_ptr<video::ITexture> texture;
    menutest::CMemoryResources resources;
    std::unique_ptr<CSpriteManager> sprites;
};

// The centre of a layout frame's face in the sample atlas: the round stick control, the red
// fire and move buttons, the green jump button; false for the stick's base, which the sample
// data leaves empty under the knob.
bool OnFootFaceInAtlas(int frame, int& x, int& y)
{
    switch (frame) {
    case 0: x = 64, y = 64; return true;
    case 3: x = 170, y = 40; return true;
    case 78: x = 150, y = 104; return true;
    default: return false;
    }
}

// Rows of the montage: the layouts; columns: right hand, left hand; each tile a quarter of the
// screen (4 x 4 pixels averaged), 2-pixel lines between.
intrusive_ptr<video::CImage> OnFootMontage(const std::vector<intrusive_ptr<video::CImage>>& tiles,
                                           int rows)
{
    const int tw = 256, th = 150, gap = 2;
    const int w = 2 * tw + 3 * gap, h = rows * th + (rows + 1) * gap;
    intrusive_ptr<video::CImage> out(
        new video::CImage(video::EPF_R8G8B8, core::dimension2d<int>(w, h)), false);
    std::memset(out->getData(), 24, std::size_t(out->getPitch()) * std::size_t(h));
    for (std::size_t t = 0; t < tiles.size(); ++t) {
        const int ox = gap + int(t % 2) * (tw + gap), oy = gap + int(t / 2) * (th + gap);
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x)
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int dy = 0; dy < 4; ++dy)
                        for (int dx = 0; dx < 4; ++dx)
                            sum += tiles[t]->getData()[std::size_t(4 * y + dy) * tiles[t]->getPitch() +
                                                       3 * std::size_t(4 * x + dx) + std::size_t(c)];
                    out->getData()[std::size_t(oy + y) * out->getPitch() + 3 * std::size_t(ox + x) +
                                   std::size_t(c)] = u8(sum / 16);
                }
    }
    return out;
}

} // namespace

TEST_F(GLOnFootLayouts, EveryLayoutForBothHandsShowsItsControlsMirroredAndTheSameTwice)
{
    std::vector<intrusive_ptr<video::CImage>> tiles;
    for (const SOnFootLayout& layout : OnFootLayouts) {
        const std::string name = "layout " + std::to_string(layout.Setting);
        const controlstest::SLayoutPlaces& places = controlstest::LayoutPlacesOf(layout.Class);
        const SOnFootFrame right = Draw(layout, false);
        const SOnFootFrame left = Draw(layout, true);
        for (const SOnFootFrame* f : {&right, &left}) {
            ASSERT_TRUE(f->Picture) << name;
            EXPECT_EQ("", ProbeDraws(*f)) << name << (f == &left ? " left" : " right");
            // Away from every control the background stays as it was cleared.
            const u8* middle = At(f->Picture, 512, 300);
            EXPECT_EQ(OnFootBackground[0], middle[0]) << name;
            EXPECT_EQ(OnFootBackground[2], middle[2]) << name;
        }

        // The layout's controls for the left hand are those for the right, their places
        // mirrored across the screen's width (x to 1024 - x); layouts without a left-handed
        // form stay where they are. The sample frames are centred on their control's place.
        ASSERT_EQ(right.LayoutDraws.size(), left.LayoutDraws.size()) << name;
        for (std::size_t i = 0; i < right.LayoutDraws.size(); ++i) {
            const core::rect<int>& r = right.LayoutDraws[i].Destination;
            const core::rect<int>& l = left.LayoutDraws[i].Destination;
            const int rx = r.UpperLeftCorner.X + r.getWidth() / 2;
            const int lx = l.UpperLeftCorner.X + l.getWidth() / 2;
            // (A button mirrored by its box lands within a pixel of the mirrored centre.)
            EXPECT_NEAR(places.Mirrored ? 1024 - rx : rx, lx, 1) << name << " draw " << i;
            EXPECT_EQ(r.UpperLeftCorner.Y, l.UpperLeftCorner.Y) << name << " draw " << i;
        }

        // Each control's face, centred where the layout puts it, for either hand.
        for (const controlstest::SLayoutControl& control : places.Controls) {
            int ax = 0, ay = 0;
            if (!OnFootFaceInAtlas(control.Frame, ax, ay))
                continue;
            const sampledata::SColour t = atlas.At(ax, ay);
            ASSERT_GT(t.a, 0) << "no face in the atlas at " << ax << ", " << ay;
            const int texel[3] = {t.r, t.g, t.b};
            for (const SOnFootFrame* f : {&right, &left}) {
                int x = controlstest::LayoutControlX(places, control, f == &left);
                // The jump face stands just right of its place (left of it, flipped, for the
                // left hand), clear of FIRE's box.
                if (control.Frame == 78 || control.Frame == 79)
                    x += (f == &left && places.Mirrored ? -1 : 1) * (sampledata::JumpFaceOffsetX + 20);
                const u8* px = At(f->Picture, x, control.Y);
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(OnFootBackground[c] + (texel[c] - OnFootBackground[c]) * t.a / 255,
                                px[c], 3)
                        << name << " frame " << control.Frame << " at " << x << ", " << control.Y
                        << " channel " << c;
            }
        }
        tiles.push_back(right.Picture);
        tiles.push_back(left.Picture);
    }

    // A second run, each interface built afresh, gives the same frames bit for bit.
    std::size_t t = 0;
    for (const SOnFootLayout& layout : OnFootLayouts)
        for (bool left : {false, true}) {
            const SOnFootFrame again = Draw(layout, left);
            ASSERT_TRUE(again.Picture);
            EXPECT_EQ(0, std::memcmp(tiles[t]->getData(), again.Picture->getData(),
                                     std::size_t(again.Picture->getPitch()) * 600))
                << "layout " << layout.Setting << (left ? " left" : " right");
            ++t;
        }

    if (const char* file = std::getenv("OV_CONTROL_SCHEMES_PICTURE")) {
        EXPECT_TRUE(gldemo::writePNG(OnFootMontage(tiles, int(std::size(OnFootLayouts))), file));
    }
}
