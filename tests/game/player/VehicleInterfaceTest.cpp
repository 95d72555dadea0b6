// The vehicle modes against the level's own interfaces and the real gun AI: manning the gun,
// piloting the mech and riding the bike make their interfaces current with their controls set,
// leaving brings the on-foot interface back with what the vehicle had turned off; the real gun
// AI is the mounted gun's body; the car takes its move values from the player's input events
// and hands the jump control back when left; god mode keeps the mech pilot's health whole.
#include "game/ai/CMachineGunAIComponent.h"
#include "game/app/CGameSettings.h"
#include "game/app/EvGeneric.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CLevelInterfaceMachineGun.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/InputEvents.h"
#include "game/level/CLevelInterfaces.h"
#include "game/objects/MachineRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/player/CPlayerBikeComponent.h"
#include "game/player/CPlayerCarComponent.h"
#include "game/player/CPlayerMachineGunComponent.h"
#include "game/player/CPlayerMechComponent.h"
#include "game/player/PlayerModeSwitches.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CWeaponComponent.h"
#include "tests/game/player/CarTestSupport.h"
#include "tests/game/player/ModeRoomSupport.h"
#include "tests/game/player/ScopedSettings.h"

#include <gtest/gtest.h>

using vantry::core::vector3df;

namespace {

CComponentWeapon VehicleUiWeaponRecord(int fireModes)
{
    CComponentWeapon r;
    r.m_name = "vehicle gun";
    r.m_clipSize = 100;
    r.m_maxAmmo = -1;
    r.m_maxRange = 5000;
    r.m_pelletCount = 1;
    r.m_damageFactor = 1.0f;
    r.m_fireModes.resize(static_cast<std::size_t>(fireModes));
    for (CContainerMultiFire& m : r.m_fireModes)
        m.m_projectileId = -1;
    return r;
}

// The mode room with the level's interfaces built (the on-foot one current, all controls on).
struct SVehicleUiRoom : SModeRoom
{
    SVehicleUiRoom()
    {
        CBaseControlScheme::ResetSwitches();
        world.level.CreateInterface();
        ui = world.level.GetInterfaces();
    }
    ~SVehicleUiRoom() { CBaseControlScheme::ResetSwitches(); }

    ILevelInterface* Current() const { return world.level.m_currentInterface; }
    CLevelInterfaces* ui = nullptr;
};

// A mounted gun whose body is the real gun AI (yaw within 60 of ahead, pitch -10..30).
struct SRealGun
{
    explicit SRealGun(int fireModes) : weaponRecord(VehicleUiWeaponRecord(fireModes))
    {
        record.m_yawSpeed = 60.0f;
        record.m_pitchMin = -10.0f;
        record.m_pitchMax = 30.0f;
        record.m_value13 = 0.1f;
        ai = new CMachineGunAIComponent(&gun);
        ai->SetTemplate(&record);
        gun.AddComponent(ai);
        ai->Load(nullptr);
        ai->Init();
        weapon = new CWeaponComponent(&gun);
        weapon->SetTemplate(&weaponRecord);
        gun.AddComponent(weapon);
        weapon->Load(nullptr);
        weapon->Init();
    }
    CComponentMachineGunAI record;
    CComponentWeapon weaponRecord;
    CGameObject gun{300};
    CMachineGunAIComponent* ai = nullptr;
    CWeaponComponent* weapon = nullptr;
};

} // namespace

TEST(VehicleInterfaces, TheMountedGunTakesItsInterfaceAndHandsTheOnFootOneBack)
{
    for (int fireModes : {1, 2}) {
        SVehicleUiRoom room;
        ASSERT_NE(nullptr, room.ui);
        SRealGun gun(fireModes);
        CComponentPlayerMachineGunComponent record;
        auto* mode = new CPlayerMachineGunComponent(&room.player);
        room.player.AddComponent(mode);
        mode->SetRecord(&record);
        mode->SetTuning(&room.tuning);
        mode->Init();

        ASSERT_TRUE(PlayerModes::SwitchToMachineGun(&room.player, &gun.gun));
        EXPECT_EQ(static_cast<ILevelInterface*>(room.ui->MachineGun()), room.Current()) << fireModes;
        EXPECT_FALSE(CBaseControlScheme::m_bMoveControlEnabled);
        EXPECT_FALSE(CBaseControlScheme::m_bJumpControlEnabled);
        EXPECT_TRUE(CBaseControlScheme::m_bRotateControlEnabled);
        EXPECT_EQ(fireModes == 2, CBaseControlScheme::m_bShootSecondControlEnabled) << fireModes;
        // Without the gun's exit handler in the level script there is no way out but the script.
        auto* gunUi = static_cast<CLevelInterfaceMachineGun*>(room.ui->MachineGun());
        ASSERT_NE(nullptr, gunUi->GetExitButton());
        EXPECT_FALSE(gunUi->GetExitButton()->IsEnabled());
        // The real gun AI is the body: reserved by the player and turned by its look.
        EXPECT_EQ(static_cast<IMountedGunBody*>(gun.ai), mode->GetGunBody());
        EXPECT_TRUE(gun.ai->IsReserved());
        EXPECT_EQ(&room.player, gun.ai->GetUser());
        mode->m_yawRate = 10.0f;  // -10 degrees a frame, held at the gun's limit
        for (int i = 0; i < 8; ++i)
            mode->Update(kModeFrameMs);
        EXPECT_FLOAT_EQ(-60.0f, gun.ai->GetYaw());

        mode->Enable(false);
        room.pc->Enable(true);
        EXPECT_EQ(static_cast<ILevelInterface*>(room.ui->Normal()), room.Current());
        EXPECT_TRUE(CBaseControlScheme::m_bMoveControlEnabled);
        EXPECT_TRUE(CBaseControlScheme::m_bJumpControlEnabled);
        EXPECT_FALSE(gun.ai->IsReserved());
        EXPECT_EQ(nullptr, gun.ai->GetUser());
    }
}

TEST(VehicleInterfaces, TheLevelsVehicleSwitchesSetTheirControls)
{
    struct SCase
    {
        const char* what;
        int vehicle;  // 0 gun, 1 mech, 2 bike
        bool move, rotate, jump, second;
    };
    static const SCase cases[] = {
        {"mounted gun with a second fire", 0, false, true, false, true},
        {"mech", 1, true, true, false, true},
        {"bike", 2, true, false, false, false},
    };
    for (const SCase& c : cases) {
        SVehicleUiRoom room;
        ASSERT_NE(nullptr, room.ui);
        CLevel& level = room.world.level;
        ILevelInterface* expected = nullptr;
        switch (c.vehicle) {
        case 0: level.SwitchToMachineGunInterface(true, true); expected = room.ui->MachineGun(); break;
        case 1: level.SwitchToMechInterface(); expected = room.ui->Mech(); break;
        default: level.SwitchToBikeInterface(); expected = room.ui->Bike(); break;
        }
        EXPECT_EQ(expected, room.Current()) << c.what;
        EXPECT_EQ(c.move, CBaseControlScheme::m_bMoveControlEnabled) << c.what;
        EXPECT_EQ(c.rotate, CBaseControlScheme::m_bRotateControlEnabled) << c.what;
        EXPECT_EQ(c.jump, CBaseControlScheme::m_bJumpControlEnabled) << c.what;
        EXPECT_EQ(c.second, CBaseControlScheme::m_bShootSecondControlEnabled) << c.what;
        if (c.vehicle == 0) {
            auto* gunUi = static_cast<CLevelInterfaceMachineGun*>(room.ui->MachineGun());
            EXPECT_TRUE(gunUi->GetExitButton()->IsEnabled());
        }
        // Back on foot: what each vehicle turned off is on again.
        level.SwitchToOnFootInterface(c.vehicle == 0, c.vehicle == 2);
        EXPECT_EQ(static_cast<ILevelInterface*>(room.ui->Normal()), room.Current()) << c.what;
        EXPECT_TRUE(CBaseControlScheme::m_bMoveControlEnabled) << c.what;
        EXPECT_TRUE(CBaseControlScheme::m_bRotateControlEnabled) << c.what;
        EXPECT_TRUE(CBaseControlScheme::m_bJumpControlEnabled) << c.what;
    }
    // Out of play (no interface current) the switches change nothing.
    SModeRoom bare;
    bare.world.level.SwitchToMechInterface();
    bare.world.level.SwitchToOnFootInterface(true, true);
    EXPECT_EQ(nullptr, bare.world.level.m_currentInterface);
}

TEST(VehicleInterfaces, TheMechTakesItsInterfaceAndGodModeKeepsThePilotWhole)
{
    SVehicleUiRoom room;
    ASSERT_NE(nullptr, room.ui);
    CComponentWeapon weaponRecord = VehicleUiWeaponRecord(2);
    CGameObject mech(400);
    auto* weapon = new CWeaponComponent(&mech);
    weapon->SetTemplate(&weaponRecord);
    mech.AddComponent(weapon);
    weapon->Load(nullptr);
    weapon->Init();
    CComponentPlayerMechComponent record;
    record.m_damageFactor = 0.25f;
    auto* mode = new CPlayerMechComponent(&room.player);
    room.player.AddComponent(mode);
    mode->SetRecord(&record);
    mode->SetTuning(&room.tuning);
    mode->Init();
    ASSERT_TRUE(PlayerModes::SwitchToMech(&room.player, &mech));
    EXPECT_EQ(static_cast<ILevelInterface*>(room.ui->Mech()), room.Current());
    EXPECT_FALSE(CBaseControlScheme::m_bJumpControlEnabled);
    EXPECT_TRUE(CBaseControlScheme::m_bShootSecondControlEnabled);

    SScopedSettings scoped;
    CGameSettings& settings = *scoped.settings;
    struct SCase { bool god; float before, hit, after; };
    // Without god mode the mech gives back three quarters of the hit; with it the player is
    // back at the maximum whatever the hit.
    static const SCase cases[] = {{false, 80.0f, 40.0f, 70.0f}, {true, 80.0f, 40.0f, 100.0f}, {true, 100.0f, 60.0f, 100.0f}};
    for (const SCase& c : cases) {
        settings.m_cheats = c.god;
        room.health->SetHealth(c.before);
        CDamage hit;
        hit.m_amount = c.hit;
        room.player.ReceiveDamage(hit, false);
        EXPECT_FLOAT_EQ(c.after, room.health->GetHealth()) << c.god << " " << c.before;
    }
    settings.m_cheats = false;

    mode->Enable(false);
    EXPECT_EQ(static_cast<ILevelInterface*>(room.ui->Normal()), room.Current());
    EXPECT_TRUE(CBaseControlScheme::m_bJumpControlEnabled);
}

TEST(VehicleInterfaces, TheCarIsDrivenByThePlayersInputEventsAndGivesTheJumpBack)
{
    SCarWorld world;
    CCarPhysicsComponent* car = world.AddCar(MakeCarRecord());
    world.world.level.CreateInterface();
    CBaseControlScheme::ResetSwitches();
    CGameObject player(1);
    player.m_bodyHeight = 160.0f;
    auto* onFoot = new PlayerComponent(&player);
    player.AddComponent(onFoot);
    auto* mode = new CPlayerCarComponent(&player);
    player.AddComponent(mode);
    CComponentPlayerControl tuning;
    tuning.m_keySide = 1;  // the forward key's speed: any positive value is "forward"
    mode->SetTuning(&tuning);
    mode->Init();
    // Init's disable leaves the controls as they are.
    EXPECT_TRUE(CBaseControlScheme::m_bJumpControlEnabled);
    mode->SetCar(world.carObjects[0].get());
    onFoot->Enable(false);
    mode->Enable(true);
    EXPECT_FALSE(CBaseControlScheme::m_bJumpControlEnabled);
    EXPECT_TRUE(world.world.level.m_controlsEnabled);

    // The forward key (as a touch button or the keyboard sends it) opens the throttle.
    const char busTag = 0;
    const EvGeneric forward(EV_MOVE_FORWARD_PRESSED);
    mode->onEvent(&forward, reinterpret_cast<const EventManager*>(&busTag));
    for (int i = 0; i < 3; ++i)
        mode->Update(33);
    EXPECT_FLOAT_EQ(3 * 4.95f, car->m_throttle);
    EXPECT_EQ(CCarPhysicsComponent::INPUT_ACCEL, car->m_inputBits);
    const EvGeneric released(EV_MOVE_FORWARD_RELEASED);
    mode->onEvent(&released, reinterpret_cast<const EventManager*>(&busTag));
    mode->Update(33);
    EXPECT_EQ(0, car->m_inputBits);
    // Without a camera the player rides at the car.
    EXPECT_EQ(world.carObjects[0]->GetPosition(), player.GetPosition());

    mode->Enable(false);
    EXPECT_TRUE(CBaseControlScheme::m_bJumpControlEnabled);
    CBaseControlScheme::ResetSwitches();
}

TEST(VehicleInterfaces, ARespawnBringsTheOnFootInterfaceBackWithAllItsControls)
{
    SVehicleUiRoom room;
    ASSERT_NE(nullptr, room.ui);
    CLevel& level = room.world.level;
    level.SwitchToBikeInterface();
    ASSERT_EQ(static_cast<ILevelInterface*>(room.ui->Bike()), room.Current());
    ASSERT_FALSE(CBaseControlScheme::m_bRotateControlEnabled);
    room.pc->Respawn();
    EXPECT_EQ(static_cast<ILevelInterface*>(room.ui->Normal()), room.Current());
    for (bool on : {CBaseControlScheme::m_bMoveControlEnabled, CBaseControlScheme::m_bRotateControlEnabled,
                    CBaseControlScheme::m_bShootControlEnabled, CBaseControlScheme::m_bJumpControlEnabled})
        EXPECT_TRUE(on);
    // The player's weapons have no second fire here.
    EXPECT_FALSE(CBaseControlScheme::m_bShootSecondControlEnabled);
}

namespace {

class SReachRecorder : public IComponent
{
public:
    explicit SReachRecorder(CGameObject* owner) : IComponent(98, owner) {}
    void OnEvent(int type, const void*) override { events.push_back(type); }
    std::vector<int> events;
};

} // namespace

TEST(VehicleInterfaces, TheInteractAndExitButtonsReachTheObjectInReach)
{
    SVehicleUiRoom room;
    ASSERT_NE(nullptr, room.ui);
    ILevelInterfaceHost& host = room.ui->Host();
    // Nothing in reach: nothing happens.
    host.PlayerInteract();
    host.PlayerUnInteract();
    CGameObject gun(300);
    auto* recorder = new SReachRecorder(&gun);
    gun.AddComponent(recorder);
    gun.AddListener(recorder);
    room.pc->m_objectInReach = &gun;
    // The on-foot interact button interacts (event 25); the gun's exit button un-interacts
    // (event 26), which runs the gun's exit handler.
    host.PlayerInteract();
    host.PlayerUnInteract();
    EXPECT_EQ((std::vector<int>{PlayerComponent::PLAYER_INTERACT_EVENT, PlayerComponent::PLAYER_UNINTERACT_EVENT}),
              recorder->events);
    room.pc->m_objectInReach = nullptr;
}
