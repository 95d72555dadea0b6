// The on-foot interface over a small level: the weapon carousel built from the usable weapons,
// a swipe that changes weapon and a tap that reloads, which controls each power and gate
// enables, the notices taking turns, the blinking power controls and the counters.

#include "WidgetsTestSupport.h"

#include "game/controls/CButtonHud.h"
#include "game/controls/CButtonHudSweep.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CButtonSweep.h"
#include "game/controls/CHud.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/ControlSchemes.h"
#include "game/controls/ILevelInterfaceHost.h"
#include "game/controls/ILevelMessage.h"

#include <map>
#include <string>

using namespace controlstest;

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
