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
#include "game/app/EventHandler.h"
#include "game/app/OVGame.h"
#include "platform/EventPump.h"
#include "game/controls/AnalogJoystick.h"
#include "game/controls/CButtonShoot.h"

#include <functional>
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
