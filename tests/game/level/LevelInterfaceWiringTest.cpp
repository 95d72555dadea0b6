// The level's own interfaces: Init builds them with the on-foot one current and live, the
// frame updates the current one, and aiming switches to the sniper interface and back with
// the controls following the switch.
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButtonHud.h"
#include "game/controls/CButtonHudSweep.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/CLevelInterfaceSniper.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/ILevelInterface.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/MpManager.h"

#include <memory>

#include <gtest/gtest.h>

namespace {

struct LevelInterfaceWiring : ::testing::Test
{
    LevelInterfaceWiring()
    {
        ILevelInterface::m_iTimer = 0.0f;
        level.Init();
    }
    ~LevelInterfaceWiring() override { ILevelInterface::m_iTimer = 0.0f; }

    CLevel level;
};

TEST_F(LevelInterfaceWiring, InitMakesTheOnFootInterfaceCurrentWithItsControlsOn)
{
    CLevelInterfaces* ui = level.GetInterfaces();
    ASSERT_NE(nullptr, ui);
    ASSERT_NE(nullptr, ui->Normal());
    ASSERT_NE(nullptr, ui->Sniper());
    for (CLevelInterfaceCommon* other : {ui->MachineGun(), ui->Mech(), ui->Bike()})
        EXPECT_NE(nullptr, other);
    EXPECT_EQ(static_cast<ILevelInterface*>(ui->Normal()), level.m_currentInterface);
    EXPECT_EQ(static_cast<ILevelInterface*>(ui->Normal()), level.m_normalInterface);
    EXPECT_EQ(static_cast<ILevelInterface*>(ui->Sniper()), level.m_sniperInterface);
    EXPECT_TRUE(ui->Host().IsCurrentInterface(ui->Normal()));
    EXPECT_FALSE(ui->Host().IsCurrentInterface(ui->Sniper()));

    // The interfaces borrow the level's schemes, all eight built.
    for (int order = 0; order < 8; ++order)
        EXPECT_NE(nullptr, ui->Scheme(order)) << order;
    EXPECT_EQ(nullptr, ui->Scheme(8));
    EXPECT_EQ(nullptr, ui->Scheme(-1));
    CBaseControlScheme* scheme = ui->Normal()->GetControlScheme();
    ASSERT_NE(nullptr, scheme);
    bool borrowed = false;
    for (int order = 0; order < 8; ++order)
        borrowed = borrowed || ui->Scheme(order) == scheme;
    EXPECT_TRUE(borrowed);
    EXPECT_TRUE(CBaseControlScheme::m_bMoveControlEnabled);
    EXPECT_TRUE(CBaseControlScheme::m_bRotateControlEnabled);
    EXPECT_TRUE(CBaseControlScheme::m_bShootControlEnabled);
    EXPECT_TRUE(CBaseControlScheme::m_bJumpControlEnabled);
    // Without a player there is no weapon with a second fire.
    EXPECT_FALSE(CBaseControlScheme::m_bShootSecondControlEnabled);

    EXPECT_TRUE(ui->Normal()->GetWeaponSelector()->IsEnabled());
    EXPECT_FALSE(ui->Sniper()->GetThirdButton()->IsEnabled());
}

TEST_F(LevelInterfaceWiring, TheFrameUpdatesTheCurrentInterface)
{
    ILevelInterface::m_iTimer = 5.0f;
    level.Update(500);
    EXPECT_FLOAT_EQ(4.5f, ILevelInterface::m_iTimer);
    level.SwitchToSniperInterface();
    level.Update(1000);
    EXPECT_FLOAT_EQ(3.5f, ILevelInterface::m_iTimer);
}

TEST_F(LevelInterfaceWiring, AimingSwitchesToTheSniperInterfaceAndBack)
{
    CLevelInterfaces* ui = level.GetInterfaces();
    ASSERT_NE(nullptr, ui);
    for (int round = 0; round < 2; ++round) {
        level.WeaponAim();
        EXPECT_EQ(static_cast<ILevelInterface*>(ui->Sniper()), level.m_currentInterface) << round;
        EXPECT_TRUE(ui->Host().IsCurrentInterface(ui->Sniper()));
        EXPECT_TRUE(ui->Sniper()->GetThirdButton()->IsEnabled());
        EXPECT_FALSE(ui->Normal()->GetWeaponSelector()->IsEnabled());

        // A second aim keeps the sniper interface as it is.
        level.SwitchToSniperInterface();
        EXPECT_EQ(static_cast<ILevelInterface*>(ui->Sniper()), level.m_currentInterface);

        level.WeaponUnAim();
        EXPECT_EQ(static_cast<ILevelInterface*>(ui->Normal()), level.m_currentInterface) << round;
        EXPECT_FALSE(ui->Sniper()->GetThirdButton()->IsEnabled());
        EXPECT_TRUE(ui->Normal()->GetWeaponSelector()->IsEnabled());
    }
}

// The letterbox of a cinematic ends an aim at the next frame, back on the on-foot interface
// (whose controls stay off while the cinematic runs); without bars the aim goes on.
TEST_F(LevelInterfaceWiring, ACinematicsBarsEndTheAimAtTheNextFrame)
{
    CLevelInterfaces* ui = level.GetInterfaces();
    ASSERT_NE(nullptr, ui);
    level.WeaponAim();
    level.Update(50);
    ASSERT_EQ(static_cast<ILevelInterface*>(ui->Sniper()), level.m_currentInterface);
    level.StartCinematic(vantry::core::vector3df(0, 0, 0), true);
    EXPECT_EQ(static_cast<ILevelInterface*>(ui->Sniper()), level.m_currentInterface) << "until the frame";
    level.Update(50);
    EXPECT_EQ(static_cast<ILevelInterface*>(ui->Normal()), level.m_currentInterface);
    level.EndCinematic();
    for (int frame = 0; frame < 40 && level.m_cinematicActive; ++frame)
        level.Update(50);
    ASSERT_FALSE(level.m_cinematicActive);
    level.WeaponAim();
    level.Update(50);
    EXPECT_EQ(static_cast<ILevelInterface*>(ui->Sniper()), level.m_currentInterface) << "the bars have gone";
}

// The music box's button follows too, but only where the platform has playlists: here it stays
// off while the other controls come back.
TEST_F(LevelInterfaceWiring, TheControlsFollowTheLevelsSwitch)
{
    CLevelInterfaces* ui = level.GetInterfaces();
    ASSERT_NE(nullptr, ui);
    ASSERT_NE(nullptr, level.GetMusicBoxButton());
    level.EnableControls(false);
    EXPECT_FALSE(ui->Normal()->GetWeaponSelector()->IsEnabled());
    EXPECT_FALSE(level.GetMusicBoxButton()->IsEnabled());
    level.EnableControls(true);
    EXPECT_TRUE(ui->Normal()->GetWeaponSelector()->IsEnabled());
    EXPECT_FALSE(level.GetMusicBoxButton()->IsEnabled()) << "no playlists on this platform";
}

// In a match the level tells its on-foot HUD so, and which power the loadout brought: a change
// of the normal power then shows that power's own button (the health pack's for the fourth)
// instead of the mission's grenade-or-mines pair.
TEST_F(LevelInterfaceWiring, InAMatchTheHudShowsTheButtonOfTheCurrentPower)
{
    CLevelInterfaces* ui = level.GetInterfaces();
    ASSERT_NE(nullptr, ui);
    MpManager mp;
    EXPECT_FALSE(ui->Host().IsMultiplayerGame());
    std::unique_ptr<Comms> comms(new Comms(&mp));
    comms->StartClient_BT();
    mp.AdoptComms(std::move(comms));
    mp.m_loadoutPower = 6;
    EXPECT_TRUE(ui->Host().IsMultiplayerGame());
    EXPECT_EQ(6, ui->Host().GetMatchLoadoutPowerType());
    level.NotifyNormalPowerChanged(3);
    CLevelInterfaceNormal* onFoot = ui->Normal();
    EXPECT_TRUE(onFoot->GetHealthPackButton()->IsEnabled());
    EXPECT_FALSE(onFoot->GetGrenadeButton()->IsEnabled());
    EXPECT_FALSE(onFoot->GetMinesButton()->IsEnabled());
}

TEST(LevelInterfaceHandOver, InterfacesHandedOverBeforeInitAreKept)
{
    ILevelInterface normal, sniper;
    CLevel level;
    level.SetInterfaces(&normal, &sniper);
    level.Init();
    EXPECT_EQ(nullptr, level.GetInterfaces());
    EXPECT_EQ(&normal, level.m_normalInterface);

    // Built once: a second call keeps the first set.
    CLevel built;
    built.Init();
    CLevelInterfaces* first = built.GetInterfaces();
    ASSERT_NE(nullptr, first);
    built.CreateInterface();
    EXPECT_EQ(first, built.GetInterfaces());
}

} // namespace
