// The player on foot and its weapon manager over a small library of three weapons (the first the
// default, the third not yet owned): fire presses and releases reach the weapons in the frame,
// the checkpoint block carries the weapons, a cut block changes none of them, and a pick-up
// reaches the player's own weapon manager.
#include "engine/core/os.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/SColor.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/CMemoryStream.h"
#include "game/app/EvGamePad.h"
#include "game/app/GlobalEventManager.h"
#include "game/controls/InputEvents.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/level/CGameCamera.h"
#include "game/level/CGmObjPool.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/CZone.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/AnimatedRecord.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CDamageEmitterComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/objects/PlayerRecords.h"
#include "game/objects/ProgressionRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/objects/StateSetRecord.h"
#include "game/objects/WeaponRecords.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/CPlayerControlledFlyComponent.h"
#include "game/player/CPlayerMachineGunComponent.h"
#include "game/player/CPowerManager.h"
#include "game/player/CPowerUpComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/states/vqGameState.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CombatMatch.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tests/engine/video/MaterialTestShaders.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tests/game/multiplayer/CommsTestSupport.h"
#include "tests/game/player/ScopedSettings.h"
#include "tests/game/sound/SoundManagerFixture.h"
#include "tests/game/weapons/RangeSupport.h"
#include "tests/support/CapturingLogger.h"
#include "tools/golfile/lib/GolWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using vantry::core::vector3df;
using namespace soundtest;

namespace {

constexpr int kWeaponsFrameMs = 50;
const int kGun = 201, kRifle = 202, kLauncher = 203;

std::shared_ptr<CComponentWeapon> PlayerWeaponRecord(const char* name)
{
    auto r = std::make_shared<CComponentWeapon>();
    r->m_name = name;
    r->m_usesSlot = true;
    r->m_canBeChanged = true;
    r->m_clipSize = 30;
    r->m_maxAmmo = 200;
    r->m_maxRange = 5000;
    r->m_pelletCount = 1;
    r->m_fireModes.resize(1);
    r->m_fireModes[0].m_projectileId = -1;
    return r;
}

// Two selector slots (gun, rifle); the launcher is in the table but not owned.
std::vector<unsigned char> PlayerArsenalLibrary()
{
    auto manager = std::make_shared<CComponentWeaponManager>();
    manager->m_aimAssistLevels.resize(3);
    manager->m_slotCount = 2;
    manager->m_weapons = {{kGun, true, true}, {kRifle, true, false}, {kLauncher, false, false}};
    return golfile::WriteLibrary({
        {kGun, "gun", {}, {{58, true, PlayerWeaponRecord("gun")}}},
        {kRifle, "rifle", {}, {{58, true, PlayerWeaponRecord("rifle")}}},
        {kLauncher, "launcher", {}, {{58, true, PlayerWeaponRecord("launcher")}}},
        {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, manager}}},
    });
}

// A player standing on the sample room's platform, its weapons made from the library above.
struct SArmedPlayer
{
    explicit SArmedPlayer(std::vector<unsigned char> library = PlayerArsenalLibrary())
        : bytes(std::move(library)), objects(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr),
          player(1, 15)
    {
        SetCombatObjectManager(&objects);
        Application::GetInstance()->m_frameStep = kWeaponsFrameMs;
        world.Add(navfile::SampleRoom());
        world.level.SetPlayer(&player);
        world.level.SetCurrentSpawnPointId(7);
        tuning.m_moveFactor = 10;
        tuning.m_strafeFactor = 10;
        pc = rangetest::RangePlayerOnFoot(player, record, tuning, health);
        pc->Init();
        weapons = pc->GetWeaponManager();
        player.SetPosition(vector3df(150, 200, 100));
        for (int i = 0; i < 10 && pc->GetState() != PlayerComponent::STATE_ON_GROUND; ++i)
            pc->Update(kWeaponsFrameMs);
    }
    ~SArmedPlayer()
    {
        world.level.SetPlayer(nullptr);
        Application::GetInstance()->m_frameStep = 0;
        SetCombatObjectManager(nullptr);
    }
    CWeaponComponent* Weapon(int id) const { return weapons->GetWeapon(weapons->GetWeaponIndexById(id)); }
    // The fire key of the weapon's animation, once per shot the weapon counted.
    void FireKeys(CWeaponComponent* weapon, int shots) const
    {
        const CStatesSetComponent::SGameEvent key{0, 0};
        for (int i = 0; i < shots; ++i)
            weapon->OnEvent(7, &key);
    }
    std::vector<unsigned char> Checkpoint() const
    {
        CMemoryStream s(64);
        pc->SaveSave(&s);
        EXPECT_FALSE(s.HasError());
        return std::vector<unsigned char>(s.m_buffer, s.m_buffer + s.m_size);
    }

    std::vector<unsigned char> bytes;
    CGameObjectManager objects;
    SCollisionWorld world;
    CGameObject player;
    CComponentPlayerComponent record;
    CComponentPlayerControl tuning;
    CHealthComponent* health = nullptr;
    PlayerComponent* pc = nullptr;
    CWeaponManager* weapons = nullptr;
};

// The in-game state on top of the stack, in which keys reach the player's control.
class SKeysInGameState : public vqGameState
{
public:
    bool isKindOf(int kind) const override { return kind == 2; }
    void Update() override {}
    void Render() override {}
};

// A key pressed on the pad, through the global bus as the key source raises it.
void PressPadKey(int key)
{
    GlobalEventManager::Singleton->raiseSync(EvGamePad(key, true, false));
    GlobalEventManager::Singleton->UpdateEvents(0);
}

} // namespace

TEST(PlayerWeapons, ThePadsInterfaceKeysChangeTheWeaponAndFireTheGunsSecondBarrel)
{
    SArmedPlayer p;
    GlobalEventManager bus;
    CLevel& level = p.world.level;
    level.Init();  // the interfaces, the on-foot one current
    ASSERT_NE(nullptr, level.GetInterfaces());
    Application* app = Application::GetInstance();
    ASSERT_TRUE(app->PushState(new SKeysInGameState()));
    p.pc->Enable(true);
    GlobalEventManager::Singleton->UpdateEvents(0);  // the control listens from now on

    // Key 9 sweeps the carousel to the next weapon; on the next interface update the weapon
    // manager is asked for it.
    ASSERT_EQ(kGun, p.weapons->GetCurrentWeaponType());
    PressPadKey(9);
    level.GetInterfaces()->Normal()->Update(kWeaponsFrameMs);  // the carousel completes the swipe
    EXPECT_TRUE(p.weapons->IsChangeRequested());
    EXPECT_EQ(p.weapons->GetWeaponIndexById(kRifle), p.weapons->GetRequested());

    // Key 4 on foot is the special power's button, not a second fire; on the mounted gun's and
    // the mech's interfaces it is the second fire.
    PressPadKey(4);
    EXPECT_FALSE(p.pc->m_fire2Pressed);
    for (CLevelInterfaceCommon* gun : {level.GetInterfaces()->MachineGun(), level.GetInterfaces()->Mech()}) {
        level.m_currentInterface = gun;
        p.pc->m_fire2Pressed = p.pc->m_fire2Held = false;
        PressPadKey(4);
        EXPECT_TRUE(p.pc->m_fire2Pressed);
        EXPECT_TRUE(p.pc->m_fire2Held);
    }
    level.m_currentInterface = level.GetInterfaces()->Normal();
    app->PopState();
}

// The weapon walks with the player's steps: a gun with a moving idle state sways while the move
// stick walks the player, also while it presses the player against a wall, where the eye stays
// put, and settles back to rest in the frame after the stick is let go.
namespace {

std::vector<unsigned char> WalkingGunLibrary()
{
    auto states = std::make_shared<CComponentStateSet>();
    CContainerState idle;
    idle.m_name = "idle";
    idle.m_type = CWeaponComponent::ST_IDLE;
    idle.m_loop = true;
    CContainerState walk;
    walk.m_name = "walk";
    walk.m_type = CWeaponComponent::ST_IDLE_MOVE;
    walk.m_loop = true;
    states->m_states = {idle, walk};
    auto manager = std::make_shared<CComponentWeaponManager>();
    manager->m_aimAssistLevels.resize(3);
    manager->m_slotCount = 1;
    manager->m_weapons = {{kGun, true, true}};
    return golfile::WriteLibrary({
        {kGun, "gun", {}, {{12, true, states}, {58, true, PlayerWeaponRecord("gun")}}},
        {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, manager}}},
    });
}

int SlotState(const CWeaponComponent* weapon)
{
    const auto* states = static_cast<const CStatesSetComponent*>(weapon->GetOwner()->GetComponent(CStatesSetComponent::TYPE));
    return states != nullptr ? states->GetCurrentStateTypeOnSlot(0) : -1;
}

} // namespace

TEST(PlayerWeapons, TheGunWalksWhileTheMoveStickWalksThePlayerEvenAgainstAWall)
{
    GlobalEventManager bus;
    SArmedPlayer p(WalkingGunLibrary());
    bus.UpdateEvents(0);  // the on-foot control listens from now on
    CWeaponComponent* gun = p.Weapon(kGun);
    ASSERT_NE(nullptr, gun);
    ASSERT_EQ(PlayerComponent::STATE_ON_GROUND, p.pc->GetState());
    p.pc->Update(kWeaponsFrameMs);
    ASSERT_EQ(CWeaponComponent::ST_IDLE, SlotState(gun)) << "standing, the gun rests";

    // The stick pushed fully left: the player strafes to the room's wall at x = 0 and stays
    // pressed against it.
    bus.raiseSync(EvStickMove(EV_MOVE_STICK_MOVE, -1.0f, 0.0f));
    bus.UpdateEvents(0);
    p.pc->Update(kWeaponsFrameMs);
    EXPECT_EQ(CWeaponComponent::ST_IDLE_MOVE, SlotState(gun)) << "the first step sways the gun";
    const float startX = p.player.GetPosition().X;
    for (int i = 0; i < 40; ++i)
        p.pc->Update(kWeaponsFrameMs);
    ASSERT_LT(p.player.GetPosition().X, startX - 50.0f) << "the stick walked the player";
    const vector3df pressed = p.player.GetPosition();
    for (int i = 0; i < 3; ++i) {
        p.pc->Update(kWeaponsFrameMs);
        EXPECT_EQ(CWeaponComponent::ST_IDLE_MOVE, SlotState(gun)) << "walking against the wall, frame " << i;
    }
    EXPECT_NEAR(pressed.X, p.player.GetPosition().X, 0.5f) << "the wall holds the player";

    bus.raiseSync(EvStickReleased(EV_MOVE_STICK_RELEASED));
    bus.UpdateEvents(0);
    p.pc->Update(kWeaponsFrameMs);
    EXPECT_EQ(CWeaponComponent::ST_IDLE, SlotState(gun)) << "the player stopped: the gun rests again";
}

TEST(PlayerWeapons, ThePlayerMakesItsWeaponManagerWithTheDefaultWeaponShown)
{
    SArmedPlayer p;
    ASSERT_NE(nullptr, p.weapons);
    EXPECT_EQ(CWeaponManager::GetInstance(), p.weapons);
    ASSERT_EQ(PlayerComponent::STATE_ON_GROUND, p.pc->GetState());
    EXPECT_EQ(3, p.weapons->GetWeaponCount());
    EXPECT_EQ(kGun, p.weapons->GetCurrentWeaponType());
    EXPECT_TRUE(p.weapons->IsWeaponVisible());
    // A disabled mode hides the weapon.
    p.pc->Enable(false);
    EXPECT_FALSE(p.weapons->IsWeaponVisible());
    p.pc->Enable(true);
    EXPECT_TRUE(p.weapons->IsWeaponVisible());
    // A dead player's weapon is hidden and a press does not fire; a respawn shows it again.
    p.health->SetHealth(0.0f);
    ASSERT_TRUE(p.player.IsDead());
    p.pc->m_firePressed = true;
    p.pc->Update(kWeaponsFrameMs);
    EXPECT_FALSE(p.weapons->IsWeaponVisible());
    EXPECT_FALSE(p.weapons->IsFireButtonHeld());
    p.health->ResetComponent();
    p.pc->Respawn();
    EXPECT_TRUE(p.weapons->IsWeaponVisible());
    EXPECT_EQ(kGun, p.weapons->GetCurrentWeaponType());
}

TEST(PlayerWeapons, AFirePressFiresInTheFrameAndAReleaseEndsTheBurst)
{
    SArmedPlayer p;
    CWeaponComponent* gun = p.Weapon(kGun);
    ASSERT_NE(nullptr, gun);
    const int clip = gun->GetClipAmmo(0);
    ASSERT_GT(clip, 0);

    p.pc->m_firePressed = true;
    p.pc->Update(kWeaponsFrameMs);
    EXPECT_FALSE(p.pc->m_firePressed);  // taken once
    EXPECT_TRUE(p.weapons->IsFireButtonHeld());
    const int shots = gun->GetHeldShots();
    EXPECT_EQ(1, shots);
    p.FireKeys(gun, shots);
    EXPECT_EQ(clip - shots, gun->GetClipAmmo(0));

    p.pc->m_fireReleased = true;
    p.pc->Update(kWeaponsFrameMs);
    EXPECT_FALSE(p.pc->m_fireReleased);
    EXPECT_FALSE(p.weapons->IsFireButtonHeld());

    // The second fire of a weapon without one is taken and does nothing.
    p.pc->m_fire2Pressed = true;
    p.pc->Update(kWeaponsFrameMs);
    EXPECT_FALSE(p.pc->m_fire2Pressed);
    EXPECT_FALSE(p.weapons->IsFireButtonHeld());
}

TEST(PlayerWeapons, ACinematicLeavesTheFirePressPendingAndEndsAHeldFire)
{
    SArmedPlayer p;
    p.pc->m_firePressed = true;
    p.pc->Update(kWeaponsFrameMs);
    ASSERT_TRUE(p.weapons->IsFireButtonHeld());
    p.pc->SetState(PlayerComponent::STATE_CINEMATIC);
    EXPECT_FALSE(p.weapons->IsFireButtonHeld());
    p.pc->m_firePressed = true;
    p.pc->Update(kWeaponsFrameMs);
    EXPECT_TRUE(p.pc->m_firePressed);
    EXPECT_FALSE(p.weapons->IsFireButtonHeld());
}

// A level cinematic puts the player's weapon away and tells the object the player was using that
// it let go; the cinematic's end brings the weapon back.
TEST(PlayerWeapons, ALevelCinematicPutsTheWeaponAwayAndLetsGoOfTheObjectInReach)
{
    // What the object in reach is told.
    struct SEventSpy : IComponent
    {
        explicit SEventSpy(CGameObject* owner) : IComponent(56, owner) {}
        void OnEvent(int type, const void*) override { events.push_back(type); }
        std::vector<int> events;
    };
    SArmedPlayer p;
    CGameObject panel(40);
    auto* spy = new SEventSpy(&panel);
    panel.AddComponent(spy);
    panel.AddListener(spy);
    p.pc->m_objectInReach = &panel;
    ASSERT_TRUE(p.weapons->IsWeaponVisible());

    p.world.level.StartCinematic(vector3df(0, 0, 0), false);
    ASSERT_EQ(PlayerComponent::STATE_CINEMATIC, p.pc->GetState());
    EXPECT_FALSE(p.weapons->IsWeaponVisible());
    EXPECT_EQ(std::vector<int>{PlayerComponent::PLAYER_UNINTERACT_EVENT}, spy->events);
    p.pc->Update(kWeaponsFrameMs);
    EXPECT_FALSE(p.weapons->IsWeaponVisible()) << "the weapon stays away for the cinematic";

    p.world.level.EndCinematic();
    EXPECT_EQ(PlayerComponent::STATE_ON_GROUND, p.pc->GetState());
    EXPECT_TRUE(p.weapons->IsWeaponVisible());
    EXPECT_EQ(1u, spy->events.size()) << "the end of the cinematic tells the object nothing";
    p.pc->m_objectInReach = nullptr;
}

// On a match host any death of a body that plays clips lets go of the player's fire, whoever
// died; outside a match a death elsewhere leaves the player's fire alone.
TEST(PlayerWeapons, OnAMatchHostAnyDeathLetsGoOfThePlayersFire)
{
    struct SHost : ICombatMatch
    {
        bool IsMatch() const override { return true; }
        bool IsServer() const override { return true; }
    } host;
    for (bool onHost : {true, false}) {
        SArmedPlayer p;
        p.pc->m_firePressed = true;
        p.pc->Update(kWeaponsFrameMs);
        ASSERT_TRUE(p.weapons->IsFireButtonHeld()) << onHost;
        if (onHost)
            SetCombatMatch(&host);
        CComponentHealth record;
        record.m_maxHealth = 10.0f;
        CGameObject body(50);
        body.AddComponent(new CAnimationComponent(&body));
        auto* health = new CHealthComponent(&body);
        health->SetTemplate(&record);
        body.AddComponent(health);
        health->Load(nullptr);
        health->Init();
        CDamage blow;
        blow.m_amount = 100.0f;
        body.ReceiveDamage(blow, false);
        SetCombatMatch(nullptr);
        ASSERT_TRUE(body.IsDead()) << onHost;
        EXPECT_EQ(!onHost, p.weapons->IsFireButtonHeld()) << (onHost ? "on the host" : "outside a match");
    }
}

// A script that drops the player into a steered fall while it holds fire (on foot off, the flight
// on) lets go of the fire: back on foot, the next press fires again.
TEST(PlayerWeapons, AControlledFallLetsGoOfAFireHeldOnFoot)
{
    SArmedPlayer p;
    auto* fly = new CPlayerControlledFlyComponent(&p.player);
    p.player.AddComponent(fly);
    fly->Init();
    p.pc->m_firePressed = true;
    p.pc->Update(kWeaponsFrameMs);
    ASSERT_TRUE(p.weapons->IsFireButtonHeld());

    p.pc->Enable(false);
    fly->Enable(true);
    EXPECT_FALSE(p.weapons->IsFireButtonHeld());

    fly->Enable(false);
    p.pc->Enable(true);
    CWeaponComponent* gun = p.Weapon(kGun);
    const int before = gun->GetHeldShots();
    p.pc->m_firePressed = true;
    p.pc->Update(kWeaponsFrameMs);
    EXPECT_TRUE(p.weapons->IsFireButtonHeld());
    EXPECT_EQ(before + 1, gun->GetHeldShots()) << "the first press on foot fires";
}

// The view does not level out while the player changes weapons after a pause: the change holds
// the auto-leveling back, and the leveling's delay runs again from the change.
TEST(PlayerWeapons, AWeaponChangeHoldsTheAutoLevelingBack)
{
    SArmedPlayer p;
    SScopedSettings scoped;
    scoped.settings->m_autoLevelling = true;
    p.record.m_levelDelay = 500.0f;
    p.record.m_levelSpeed = 40.0f;  // degrees per second: 2 per 50 ms frame
    p.player.RotatePitch(10.0f - p.player.GetRotation().X);
    p.pc->m_idleTime = 2000;  // long past the delay
    p.weapons->SetCurrentWeapon(p.weapons->GetWeaponIndexById(kRifle), 1);
    ASSERT_TRUE(p.weapons->IsChangeRequested());
    p.pc->Update(kWeaponsFrameMs);
    EXPECT_NEAR(10.0f, p.player.GetRotation().X, 1e-4f) << "no leveling during the change";
    ASSERT_EQ(kRifle, p.weapons->GetCurrentWeaponType());
    for (int i = 0; i < 10; ++i)
        p.pc->Update(kWeaponsFrameMs);
    EXPECT_NEAR(10.0f, p.player.GetRotation().X, 1e-4f) << "the delay runs again from the change";
    p.pc->Update(kWeaponsFrameMs);
    EXPECT_NEAR(8.0f, p.player.GetRotation().X, 1e-4f);
}

TEST(PlayerWeapons, ACheckpointKeepsTheCurrentWeaponAndTheAmmunition)
{
    std::vector<unsigned char> saved;
    {
        SArmedPlayer a;
        a.weapons->ForceChangeWeapon(a.weapons->GetWeaponIndexById(kRifle));
        a.Weapon(kRifle)->SetClipAmmo(0, 9);
        a.Weapon(kGun)->SetClipAmmo(0, 4);
        saved = a.Checkpoint();
    }
    SArmedPlayer b;
    b.world.level.SetCurrentSpawnPointId(3);
    CMemoryStream in(saved.data(), static_cast<unsigned int>(saved.size()), false);
    b.pc->SaveLoad(&in);
    EXPECT_FALSE(in.HasError());
    EXPECT_EQ(kRifle, b.weapons->GetCurrentWeaponType());
    EXPECT_EQ(9, b.Weapon(kRifle)->GetClipAmmo(0));
    EXPECT_EQ(4, b.Weapon(kGun)->GetClipAmmo(0));
    EXPECT_EQ(7, b.world.level.GetCurrentSpawnPointId());
}

TEST(PlayerWeapons, ACutCheckpointChangesNoneOfTheWeapons)
{
    std::vector<unsigned char> saved;
    {
        SArmedPlayer a;
        a.weapons->ForceChangeWeapon(a.weapons->GetWeaponIndexById(kRifle));
        a.Weapon(kRifle)->SetClipAmmo(0, 9);
        a.Weapon(kGun)->SetClipAmmo(0, 4);
        a.weapons->SetWeaponAvailable(a.weapons->GetWeaponIndexById(kLauncher), true);
        saved = a.Checkpoint();
    }
    // Cut after the current index, inside the first and the second weapon, inside the powers'
    // block and in the player's own fields: each leaves the weapons as they were.
    const std::size_t cuts[] = {2, 5, 20, 60, saved.size() - 1};
    for (std::size_t cut : cuts) {
        SArmedPlayer b;
        b.world.level.SetCurrentSpawnPointId(3);
        CMemoryStream in(saved.data(), static_cast<unsigned int>(cut), false);
        b.pc->SaveLoad(&in);
        EXPECT_TRUE(in.HasError()) << cut;
        EXPECT_EQ(kGun, b.weapons->GetCurrentWeaponType()) << cut;
        EXPECT_EQ(30, b.Weapon(kGun)->GetClipAmmo(0)) << cut;
        EXPECT_EQ(30, b.Weapon(kRifle)->GetClipAmmo(0)) << cut;
        EXPECT_FALSE(b.weapons->IsAvailable(b.weapons->GetWeaponIndexById(kLauncher))) << cut;
        EXPECT_EQ(3, b.world.level.GetCurrentSpawnPointId()) << cut;
    }
}

TEST(PlayerWeapons, APickUpReachesThePlayersWeaponManager)
{
    SArmedPlayer p;
    CWeaponComponent* launcher = p.Weapon(kLauncher);
    ASSERT_NE(nullptr, launcher);
    launcher->SetTotalAmmo(100, 0);
    const int reserve = launcher->GetReserveAmmo(0);
    CComponentPowerUp record;
    record.m_weapon = kLauncher;
    record.m_power = -1;
    record.m_ammo = 10;
    record.m_radius = 50;
    CGameObject box(500, 3000);
    auto* pickUp = new CPowerUpComponent(&box);
    box.AddComponent(pickUp);
    pickUp->SetTemplate(&record);
    pickUp->Load(nullptr);
    ASSERT_EQ(nullptr, CPowerUpComponent::s_weapons);
    EXPECT_TRUE(pickUp->ConsumePowerUp(&p.player));
    // Both slots are taken: the launcher goes on slot 0 and becomes usable.
    EXPECT_EQ(0, p.weapons->GetWeaponSlot(kLauncher));
    EXPECT_TRUE(p.weapons->IsAvailable(p.weapons->GetWeaponIndexById(kLauncher)));
    EXPECT_EQ(reserve + 10, launcher->GetReserveAmmo(0));
}

TEST(PlayerWeapons, APickUpInReachShowsItsNoticeOnTheHudAndLeavesTheZonesCount)
{
    SArmedPlayer p;
    p.world.level.Init();  // the HUD
    CLevelInterfaceNormal* hud = p.world.level.GetInterfaces()->Normal();
    ASSERT_EQ(-1, hud->GetPickUpTime());
    CWeaponComponent* gun = p.Weapon(kGun);
    gun->SetTotalAmmo(20, 0);
    CComponentPowerUp record;
    record.m_weapon = kGun;
    record.m_power = -1;
    record.m_ammo = 10;
    record.m_radius = 50;
    CZone zone(9);  // made before the box, which leaves it as it goes
    zone.m_powerUpCount = 2;
    CGameObject box(500, 3000);
    auto* pickUp = new CPowerUpComponent(&box);
    box.AddComponent(pickUp);
    pickUp->SetTemplate(&record);
    pickUp->Load(nullptr);
    box.SetZone(&zone);
    box.SetPosition(p.player.GetPosition() + vector3df(60, 0, 0));  // within 50 + the player's 30
    pickUp->Update(kWeaponsFrameMs);
    EXPECT_FALSE(box.IsEnabled());
    EXPECT_EQ(30, gun->GetReserveAmmo(0));
    EXPECT_EQ(2000, hud->GetPickUpTime());
    EXPECT_EQ(1, zone.m_powerUpCount);
}

// The armed player's arms on the null driver: the power object and every weapon object hold a
// triangle of their own material, and the player's skin record lists `count` textures
// ("skins/0.tga" ...) for the "DiffuseMap" parameter.
struct SDressedArms
{
    SDressedArms(SArmedPlayer& player, int count) : p(player)
    {
        using namespace vantry;
        p.world.level.SetSceneManager(scene.get());
        CComponentSkin_Config config;
        config.m_textureParameter = "DiffuseMap";
        for (int i = 0; i < count; ++i) {
            const std::string name = "skins/" + std::to_string(i) + ".tga";
            skins.push_back(driver->getTextureManager()->addTexture(core::dimension2d<int>(8, 8), name.c_str(),
                                                                    video::EPF_R8G8B8A8, true));
            config.m_skins.emplace_back();
            config.m_skins.back().m_textureName = name;
        }
        p.pc->LoadConfig(&config);
        p.pc->GetPowerManager()->SetPowerObject(&powerObject);
        std::vector<CGameObject*> dressed{&powerObject};
        for (int i = 0; i < p.weapons->GetWeaponCount(); ++i)
            dressed.push_back(p.weapons->GetEntry(i).object);
        for (CGameObject* object : dressed) {
            EXPECT_NE(nullptr, object);
            if (object == nullptr)
                continue;
            materials.push_back(video::CMaterial::allocate(renderer, "arms", 0));
            intrusive_ptr<scene::CMesh> mesh = adopt(new scene::CMesh());
            mesh->addMeshBuffer(test::makeTriangleBuffer(driver.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}),
                                materials.back(), nullptr);
            auto* root = new scene::CEmptySceneNode(-1);
            auto* node = new scene::CMeshSceneNode(mesh, -1, vector3df(0, 0, 0), core::quaternion(), vector3df(1, 1, 1));
            root->addChild(node);
            node->drop();
            object->InitSceneNode(root, false, false, false, false);
        }
    }
    ~SDressedArms() { p.pc->GetPowerManager()->SetPowerObject(nullptr); }
    vantry::intrusive_ptr<vantry::video::ITexture> SkinOf(std::size_t i) const
    {
        vantry::intrusive_ptr<vantry::video::ITexture> t;
        materials[i]->getParameter(renderer->getParameterID("DiffuseMap", 0), 0u, t);
        return t;
    }
    // The skin every dressed object wears, or "mixed" / "none".
    std::string Worn() const
    {
        std::string worn;
        for (std::size_t i = 0; i < materials.size(); ++i) {
            const vantry::intrusive_ptr<vantry::video::ITexture> t = SkinOf(i);
            std::string one = "none";
            for (std::size_t k = 0; k < skins.size(); ++k)
                if (t && t == skins[k])
                    one = std::to_string(k);
            if (i > 0 && one != worn)
                return "mixed";
            worn = one;
        }
        return worn;
    }

    SArmedPlayer& p;
    vantry::intrusive_ptr<vantry::video::CNullDriver> driver = vantry::test::makeNullDriver();
    vantry::intrusive_ptr<vantry::scene::CSceneManager> scene{
        new vantry::scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr), false};
    std::vector<vantry::intrusive_ptr<vantry::video::ITexture>> skins;
    const vantry::intrusive_ptr<vantry::video::CMaterialRenderer> renderer =
        vantry::test::makeSamplerRenderer("arms", {"DiffuseMap"});
    std::vector<vantry::intrusive_ptr<vantry::video::CMaterial>> materials;
    CGameObject powerObject{600};
};

// A match's player is skinned when it comes back: the power object and every weapon object take
// the skin the match gave the player (team games hand out the team's), in the skin record's
// parameter; a single-player respawn leaves the arms as they are.
TEST(PlayerWeapons, AMatchRespawnDressesTheArmsInThePlayersSkin)
{
    SArmedPlayer p;
    SDressedArms arms(p, 2);
    p.pc->Respawn();
    EXPECT_EQ("none", arms.Worn()) << "single player";

    MpManager match;
    std::unique_ptr<Comms> comms(new Comms(&match));
    comms->StartServer_BT();
    match.AdoptComms(std::move(comms));
    match.MP_CreatePlayers();
    match.m_nPlayerIdx = 0;
    match.MP_AddPlayerDetails("me", 0, 0, 2, 1, 0);
    match.GetPlayer(0)->m_skin = 1;
    match.m_skinChoice = 0;  // the team's skin counts, not the menu's choice
    p.pc->Respawn();
    EXPECT_EQ("1", arms.Worn());
}

namespace {

vantry::u64 g_respawnClockUs = 0;
vantry::u64 RespawnClock() { return g_respawnClockUs; }

} // namespace

// A match host's player killed under a hurt flash comes back, 2.5 s after its death by the
// level's step for the dead player, as a new life: alive, without the flash of the life before.
TEST(PlayerWeapons, AMatchRespawnAfterTheWaitLeavesTheHurtFlashBehind)
{
    SArmedPlayer p;
    MpManager match;
    std::unique_ptr<Comms> comms(new Comms(&match));
    comms->StartServer_BT();
    match.AdoptComms(std::move(comms));
    match.MP_CreatePlayers();
    match.m_nPlayerIdx = 0;
    match.MP_AddPlayerDetails("me", 0, 0, 2, 1, 0);
    CLevel& level = p.world.level;
    level.StartInterfaceEffect(3, vantry::video::SColor(255, 255, 0, 0));
    p.health->SetHealth(0.0f);
    ASSERT_TRUE(p.player.IsDead());
    vantry::os::Timer::setMicroSecondClock(&RespawnClock);
    g_respawnClockUs = 50'000'000;
    p.pc->MpUpdateDeadState();  // dead since now
    g_respawnClockUs += 2'400'000;
    p.pc->MpUpdateDeadState();
    EXPECT_TRUE(p.player.IsDead()) << "back before the wait is over";
    g_respawnClockUs += 200'000;
    p.pc->MpUpdateDeadState();
    vantry::os::Timer::setMicroSecondClock(nullptr);
    EXPECT_FALSE(p.player.IsDead());
    EXPECT_GT(0, level.m_interfaceEffectAlpha) << "the hurt flash outlived its life";
}

namespace {

// `mp` as a match client on a capturing transport: player 1 of three, whose body is `own`.
lantest::CCapturingComms* StartClientOfThree(MpManager& mp, CGameObject& own)
{
    lantest::CCapturingComms* comms = lantest::StartCapturingClient(mp);
    mp.MP_CreatePlayers();
    mp.m_nPlayerIdx = 1;
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
        mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
    for (int id = 0; id < 3; ++id)
        mp.MP_ModifyPlayerDetailsWithDevice("p", id, id, 0, 0, 0);
    mp.SetPlayerObject(1, &own);
    return comms;
}

} // namespace

// This device's own player moved to the other side mid-match, by the host's team change message
// on a client and by the host's own team balance on the host, dresses its arms in the new side's
// skin (2 for team 1, 10 for team 2) at once; a change the host refused (reset 0) changes nothing.
TEST(PlayerWeapons, ATeamChangeOfTheMatchDressesTheOwnArmsInTheNewSidesSkin)
{
    SArmedPlayer p;
    SDressedArms arms(p, 11);
    {
        MpManager client;
        lantest::CCapturingComms* comms = StartClientOfThree(client, p.player);
        struct SCase { std::uint8_t reset, team; const char* worn; };
        const SCase Cases[] = {{1, 2, "10"}, {1, 1, "2"}, {0, 2, "2"}};
        for (const SCase& k : Cases) {
            const std::vector<std::uint8_t> m = lantest::Message(MP_MESSAGE_CHANGE_TEAM, {1, k.reset, k.team});
            ASSERT_TRUE(comms->QueuePut(m.data(), std::uint32_t(m.size()), 0));
            client.MP_HandleIncomingMessages();
            EXPECT_EQ(k.worn, arms.Worn()) << "client, reset " << int(k.reset) << " team " << int(k.team);
        }
        EXPECT_EQ(2, client.m_skinChoice) << "the own skin choice follows";
        client.SetPlayerObject(1, nullptr);
    }
    {
        MpManager host;
        lantest::StartCapturingHost(host);
        for (int id = 0; id < 3; ++id) {
            host.MP_ModifyPlayerDetailsWithDevice("p", id, id, 0, 0, 0);
            host.GetPlayer(id)->m_team = 1;
        }
        host.m_gameDetails.gameMode = 1;
        host.MP_UpdateGameDetails();
        host.SetPlayerObject(0, &p.player);
        host.UpdateAutoBallanceTeams();
        EXPECT_EQ(2, host.GetPlayer(0)->m_team) << "the balance moves the lowest id, the host's own";
        EXPECT_EQ("10", arms.Worn()) << "host";
        host.SetPlayerObject(0, nullptr);
    }
}

// A match client's player killed by its host's death message puts its weapon away, stops firing
// it and lets go of its controls: a key that reached it before reaches it no more. Another
// player's death changes none of it.
namespace {

// The gun alone, with a resting state and a putting-away state.
std::vector<unsigned char> HidingGunLibrary()
{
    auto states = std::make_shared<CComponentStateSet>();
    CContainerState idle;
    idle.m_name = "idle";
    idle.m_type = CWeaponComponent::ST_IDLE;
    idle.m_loop = true;
    CContainerState hide;
    hide.m_name = "hide";
    hide.m_type = CWeaponComponent::ST_HIDE;
    states->m_states = {idle, hide};
    auto manager = std::make_shared<CComponentWeaponManager>();
    manager->m_aimAssistLevels.resize(3);
    manager->m_slotCount = 1;
    manager->m_weapons = {{kGun, true, true}};
    return golfile::WriteLibrary({
        {kGun, "gun", {}, {{12, true, states}, {58, true, PlayerWeaponRecord("gun")}}},
        {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, manager}}},
    });
}

// The same gun that can also be aimed: states to aim and to stop aiming as well.
std::vector<unsigned char> AimingGunLibrary()
{
    auto states = std::make_shared<CComponentStateSet>();
    const std::pair<const char*, int> kinds[] = {{"idle", CWeaponComponent::ST_IDLE},
                                                 {"aim", CWeaponComponent::ST_AIM},
                                                 {"unaim", CWeaponComponent::ST_UNAIM},
                                                 {"hide", CWeaponComponent::ST_HIDE}};
    for (const auto& kind : kinds) {
        CContainerState state;
        state.m_name = kind.first;
        state.m_type = kind.second;
        state.m_loop = kind.second == CWeaponComponent::ST_IDLE;
        states->m_states.push_back(state);
    }
    auto manager = std::make_shared<CComponentWeaponManager>();
    manager->m_aimAssistLevels.resize(3);
    manager->m_slotCount = 1;
    manager->m_weapons = {{kGun, true, true}};
    return golfile::WriteLibrary({
        {kGun, "gun", {}, {{12, true, states}, {58, true, PlayerWeaponRecord("gun")}}},
        {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, manager}}},
    });
}

} // namespace

TEST(PlayerWeapons, AMatchClientsPlayerKilledByItsHostPutsItsWeaponAwayAndLetsGoOfItsKeys)
{
    SArmedPlayer p(HidingGunLibrary());
    GlobalEventManager bus;
    CLevel& level = p.world.level;
    level.Init();  // the interfaces
    Application* app = Application::GetInstance();
    ASSERT_TRUE(app->PushState(new SKeysInGameState()));
    p.pc->Enable(true);
    GlobalEventManager::Singleton->UpdateEvents(0);  // the control listens from now on
    // On the mounted gun's interface key 4 is the second fire: it reaches the player's control.
    level.m_currentInterface = level.GetInterfaces()->MachineGun();
    const auto keyReaches = [&] {
        p.pc->m_fire2Pressed = p.pc->m_fire2Held = false;
        PressPadKey(4);
        return p.pc->m_fire2Pressed;
    };
    MpManager client;
    lantest::CCapturingComms* comms = StartClientOfThree(client, p.player);
    CWeaponComponent* gun = p.Weapon(kGun);
    ASSERT_NE(nullptr, gun);
    for (std::uint8_t victim : {2, 1}) {
        p.weapons->FireButtonPress(0, 0);  // the fire key held down as the message comes
        ASSERT_TRUE(p.weapons->IsFireButtonHeld()) << int(victim);
        const std::vector<std::uint8_t> m = lantest::Message(MP_MESSAGE_DEAD, {victim, 0, 0, 0, 0, 0});
        ASSERT_TRUE(comms->QueuePut(m.data(), std::uint32_t(m.size()), 0));
        client.MP_HandleIncomingMessages();
        GlobalEventManager::Singleton->UpdateEvents(0);  // a detachment takes effect
        const bool own = victim == 1;
        EXPECT_EQ(own, SlotState(gun) == CWeaponComponent::ST_HIDE) << int(victim);
        EXPECT_EQ(!own, keyReaches()) << int(victim);
        EXPECT_EQ(!own, p.weapons->IsFireButtonHeld()) << int(victim) << ": its weapon stops firing";
    }
    level.m_currentInterface = level.GetInterfaces()->Normal();
    client.SetPlayerObject(1, nullptr);
    MpManager::Singleton = nullptr;
    app->PopState();
}

// A match client's player frozen by its host's message stops where it stands: it stops aiming,
// what it was doing with the sticks ends, its keys reach it no more, and only its look still
// answers.
TEST(PlayerWeapons, AMatchClientsFrozenPlayerKeepsItsLookAlone)
{
    SArmedPlayer p(AimingGunLibrary());
    GlobalEventManager bus;
    CLevel& level = p.world.level;
    level.Init();  // the interfaces
    Application* app = Application::GetInstance();
    ASSERT_TRUE(app->PushState(new SKeysInGameState()));
    p.pc->Enable(true);
    GlobalEventManager::Singleton->UpdateEvents(0);  // the control listens from now on
    level.m_currentInterface = level.GetInterfaces()->MachineGun();  // key 4: the second fire
    CWeaponComponent* gun = p.Weapon(kGun);
    ASSERT_NE(nullptr, gun);
    gun->Aim();
    ASSERT_EQ(CWeaponComponent::ST_AIM, SlotState(gun));
    MpManager client;
    lantest::CCapturingComms* comms = StartClientOfThree(client, p.player);
    client.m_gameDetails.gameMode = 3;
    client.MP_UpdateGameDetails();
    p.pc->m_moveX = 0.5f;
    p.pc->m_moveY = 0.5f;
    const std::vector<std::uint8_t> m = lantest::Message(MP_MESSAGE_FREEZE, {1, 0, 1});
    ASSERT_TRUE(comms->QueuePut(m.data(), std::uint32_t(m.size()), 0));
    client.MP_HandleIncomingMessages();
    GlobalEventManager::Singleton->UpdateEvents(0);  // a detachment takes effect
    ASSERT_TRUE(client.GetPlayer(1)->m_frozen);
    EXPECT_EQ(CWeaponComponent::ST_UNAIM, SlotState(gun)) << "it stops aiming";
    EXPECT_EQ(0.0f, p.pc->m_moveX) << "its walk ends";
    EXPECT_EQ(0.0f, p.pc->m_moveY);
    p.pc->m_fire2Pressed = p.pc->m_fire2Held = false;
    PressPadKey(4);
    EXPECT_FALSE(p.pc->m_fire2Pressed) << "a key reaches it no more";
    p.pc->m_lookX = 1.0f;  // turning by the look stick, which is let go
    GlobalEventManager::Singleton->raiseSync(EvStickMove(EV_LOOK_STICK_RELEASED, 0.0f, 0.0f));
    GlobalEventManager::Singleton->UpdateEvents(0);
    EXPECT_EQ(0.0f, p.pc->m_lookX) << "the look stick still reaches it";
    level.m_currentInterface = level.GetInterfaces()->Normal();
    client.SetPlayerObject(1, nullptr);
    MpManager::Singleton = nullptr;
    app->PopState();
}

// A lone player of an online match gets its controls back when a second player is there, from
// rest: a walk it held while it could only look round does not carry on by itself.
TEST(PlayerWeapons, AnOnlinePlayerJoinedByASecondStartsFromRest)
{
    SArmedPlayer p(AimingGunLibrary());
    GlobalEventManager bus;
    CLevel& level = p.world.level;
    level.Init();  // the interfaces
    Application* app = Application::GetInstance();
    ASSERT_TRUE(app->PushState(new SKeysInGameState()));
    p.pc->Enable(true);
    MpManager client;
    lantest::CCapturingComms* comms = StartClientOfThree(client, p.player);
    comms->SetConnectionType(Comms::CONNECTION_ONLINE);
    client.m_controlState = 2;  // it was alone until now
    p.pc->m_moveX = 0.5f;
    p.pc->m_moveY = 0.5f;
    client.UpdateEnablePlayerControl();
    EXPECT_EQ(1, client.m_controlState);
    EXPECT_EQ(0.0f, p.pc->m_moveX) << "its held walk ends";
    EXPECT_EQ(0.0f, p.pc->m_moveY);
    client.SetPlayerObject(1, nullptr);
    MpManager::Singleton = nullptr;
    app->PopState();
}

// Back on foot (after a vehicle whose interface showed its second fire button), the HUD's second
// fire button follows the weapon in hand: the gun has one fire mode, so it goes.
TEST(PlayerWeapons, BackOnFootTheSecondFireButtonFollowsTheWeapon)
{
    SArmedPlayer p;
    p.world.level.Init();  // the HUD
    auto* mode = new CPlayerMachineGunComponent(&p.player);
    p.player.AddComponent(mode);
    p.pc->SwitchToMode(mode);
    CBaseControlScheme::m_bShootSecondControlEnabled = true;  // the gun's interface left it shown
    p.pc->SwitchToMode(p.pc);
    EXPECT_FALSE(CBaseControlScheme::m_bShootSecondControlEnabled);
}

// What a hit on the player does that the player notices, driven the way the game hits it: a
// damage record handed to the player object, which its health component passes on as hurt and
// death events. The player has a game camera and melee hit sounds played by the real sound
// manager (a constant level, so the output says whether the blow sounded); the level shows post
// effects. Also the named "hit" event of an attacker's animation, and god mode at death.
namespace {

constexpr std::int16_t MeleeLevel = 3000;
constexpr std::int16_t LowShieldLevel = 1000;
constexpr std::int16_t DeathLevel = 500;

class PlayerHit : public SoundManagerTest
{
protected:
    void SetUp() override
    {
        SoundManagerTest::SetUp();
        Start({Effect("sfx_melee_hit.wav", MeleeLevel, 480000), Effect("sfx_low_shield.wav", LowShieldLevel, 480000),
               Effect("sfx_death.wav", DeathLevel, 480000)});
        level.m_hasPostEffects = true;
        level.SetPlayer(&player);
        record.m_explosionImpulse = 2.0f;
        record.m_meleeHitSounds.resize(1);
        record.m_meleeHitSounds[0].m_name = "sfx_melee_hit.wav";
        health = new CHealthComponent(&player);
        player.AddComponent(health);
        health->SetMaxHealth(100.0f);
        health->SetHealth(100.0f);
        base = new CPlayerBaseComponent(&player);
        player.AddComponent(base);
        pc = new PlayerComponent(&player);
        player.AddComponent(pc);
        pc->SetRecord(&record);
        pc->m_camera = &camera;
        pc->Init();
        pc->m_state = PlayerComponent::STATE_ON_GROUND;
    }
    void TearDown() override
    {
        level.SetPlayer(nullptr);
        SoundManagerTest::TearDown();
    }
    void Hit(int type, float amount)
    {
        CDamage damage;
        damage.m_type = type;
        damage.m_amount = amount;
        player.ReceiveDamage(damage, false);
    }

    CLevel level;
    CGameCamera camera;
    CComponentPlayerComponent record;
    CGameObject player{1, 15};
    CHealthComponent* health = nullptr;
    CPlayerBaseComponent* base = nullptr;
    PlayerComponent* pc = nullptr;
};

} // namespace

TEST_F(PlayerHit, EachKindOfHitShowsAndSoundsItsOwnWay)
{
    struct SCase { const char* what; int type; bool shakes; int postEffect; int sound; };
    static const SCase Cases[] = {
        {"a shot of the shaking kind", 1, true, -1, 0},
        {"a repel blast", DAMAGE_REPEL, false, 5, 0},
        {"a light melee blow", DAMAGE_MELEE_LIGHT, false, 0, MeleeLevel},
        {"a heavy melee blow", DAMAGE_MELEE_HEAVY, false, 0, MeleeLevel},
        {"a plain shot", DAMAGE_SHOT, false, -1, 0},
    };
    for (const SCase& c : Cases) {
        health->SetHealth(100.0f);
        camera.m_nShakeTimeLeft = 0;
        level.m_postEffectId = -1;
        Hit(c.type, 10.0f);
        EXPECT_FLOAT_EQ(90.0f, health->GetHealth()) << c.what;
        EXPECT_EQ(c.shakes, camera.m_nShakeTimeLeft > 0) << c.what;
        EXPECT_EQ(c.postEffect, level.m_postEffectId) << c.what;
        EXPECT_EQ(c.sound, Level()) << c.what;
        manager->StopAllSounds();
        Level();
    }
}

TEST_F(PlayerHit, AMeleeBlowOnTheDeadSoundsAndNothingElse)
{
    health->SetHealth(0.0f);
    ASSERT_TRUE(player.IsDead());
    manager->StopAllSounds();
    Level();
    level.m_postEffectId = -1;
    CDamage blow;
    blow.m_type = DAMAGE_MELEE_HEAVY;
    blow.m_amount = 10.0f;
    pc->ReceiveDamage(blow);  // as the other player modes forward it
    EXPECT_EQ(MeleeLevel, Level());
    EXPECT_EQ(-1, level.m_postEffectId) << "no flash for the dead";
    manager->StopAllSounds();
    Level();
    blow.m_type = DAMAGE_SHOT;
    pc->ReceiveDamage(blow);
    EXPECT_EQ(0, Level());
}

TEST_F(PlayerHit, AnAttackersHitEventKnocksThePlayerAway)
{
    player.SetPosition(vector3df(100.0f, 0.0f, 0.0f));
    struct SCase { const char* what; const char* name; std::vector<SScriptEventValue> values; bool pushed; };
    SScriptEventValue x, y, z, word;
    x.kind = SScriptEventValue::Real;
    y.number = 0;
    z.number = 0;
    word.kind = SScriptEventValue::Text;
    word.text = "left";
    const SCase Cases[] = {
        {"a hit from the left", "hit", {x, y, z}, true},
        {"another event's name", "jump", {x, y, z}, false},
        {"a hit without its point", "hit", {x, y}, false},
        {"a hit whose point is a word", "hit", {x, y, word}, false},
    };
    for (const SCase& c : Cases) {
        pc->m_impulse.set(0.0f, 0.0f, 0.0f);
        IC_Event_Script_Event event{c.name, c.values};
        player.OnEvent(CGameObject::EVENT_SCRIPT, &event);
        EXPECT_EQ(c.pushed, pc->m_impulse.X > 0.0f) << c.what;
        EXPECT_EQ(c.pushed, pc->m_impulse.Z > 0.0f) << c.what;
        // 0.75 of the record's impulse of 2, away from the point and a little up.
        EXPECT_NEAR(c.pushed ? 1.5f : 0.0f, pc->m_impulse.getLength(), 1e-4f) << c.what;
    }
}

// A hit of twice the player's health: without god mode the player dies and is a corpse; with
// it the health is refilled and the player lives on, so the in-game state, which asks the player
// whether it is dead, shows no death screen. A second such hit is taken like the first.
TEST_F(PlayerHit, GodModeTellsTheHealthThePlayerDoesNotDie)
{
    SScopedSettings scoped;
    for (bool god : {false, true}) {
        scoped.settings->m_cheats = god;
        health->ResetComponent();
        health->SetMaxHealth(100.0f);
        health->SetHealth(100.0f);
        for (int hit = 0; hit < 2; ++hit) {
            Hit(DAMAGE_SHOT, 200.0f);
            EXPECT_EQ(!god, player.IsDead()) << god << " hit " << hit;
            EXPECT_EQ(!god, health->IsCorpse()) << god << " hit " << hit;
            EXPECT_EQ(god ? 100.0f : 0.0f, std::max(0.0f, health->GetHealth())) << god << " hit " << hit;
        }
    }
}

TEST_F(PlayerHit, DeathTakesTheScopeDownExceptOnAMatchClient)
{
    // A match client hears of its player's death from its host: its own health's notice
    // leaves everything as it is.
    for (bool client : {false, true}) {
        MpManager match;
        if (client) {
            std::unique_ptr<Comms> comms(new Comms(&match));
            comms->StartClient_BT();
            match.AdoptComms(std::move(comms));
        }
        CLevel scoped;  // the level with its interfaces, aiming through the scope
        scoped.SetPlayer(&player);
        scoped.CreateInterface();
        scoped.SwitchToSniperInterface();
        ASSERT_NE(nullptr, scoped.m_sniperInterface);
        ASSERT_EQ(scoped.m_sniperInterface, scoped.m_currentInterface);
        health->ResetComponent();
        health->SetMaxHealth(100.0f);
        health->SetHealth(100.0f);
        Hit(DAMAGE_SHOT, 200.0f);
        ASSERT_TRUE(player.IsDead()) << client;
        EXPECT_EQ(client, scoped.m_currentInterface == scoped.m_sniperInterface) << client;
        scoped.SetPlayer(nullptr);
        MpManager::Singleton = nullptr;
    }
    level.SetPlayer(&player);
}

// A match client's player dies when its host's death message names it (its own health's notice
// is left to the host): the scope comes down, the low-shield warning stops, its death sounds, its
// camera plays the death animation (6), and with perk 14 the player's last grenade is asked of the level's pool (a pool without it is warned
// of in the engine's log, as on the host). Another player's death changes none of it.
TEST_F(PlayerHit, AMatchClientsPlayerDiesByItsHostsDeathMessage)
{
    MpManager client;
    lantest::CCapturingComms* comms = StartClientOfThree(client, player);
    CComponentMPPerks values;
    auto* perks = new MPPerksComponent(&player);
    perks->SetTemplate(&values);
    perks->Load(nullptr);
    player.AddComponent(perks);
    perks->SetPerk(14, true);
    CLevel scoped;  // the level with its interfaces, aiming through the scope
    scoped.m_hasPostEffects = true;
    scoped.SetPlayer(&player);
    scoped.CreateInterface();
    scoped.SwitchToSniperInterface();
    base->m_lowShieldSound = manager->GetSoundIdFromName("sfx_low_shield.wav");
    ASSERT_NE(nullptr, base->m_lowShieldSound);
    base->m_deathSounds = {manager->GetSoundIdFromName("sfx_death.wav")};
    ASSERT_NE(nullptr, base->m_deathSounds[0]);
    CComponentAnimated cameraRecord;  // the camera's clips, without a model file
    auto* cameraAnimation = new CAnimationComponent(&camera);
    camera.AddComponent(cameraAnimation);
    cameraAnimation->Load(cameraRecord);
    std::vector<CAnimationComponent::SClip> clips;
    for (int id = 0; id < 8; ++id)
        clips.push_back({"clip" + std::to_string(id), id * 1000, id * 1000 + 500});
    cameraAnimation->SetClips(clips);
    cameraAnimation->Init();
    cameraAnimation->PlayAnimation(0);
    Hit(DAMAGE_SHOT, 80.0f);  // the host's damage: under 30 %, the warning sounds
    ASSERT_EQ(LowShieldLevel, Level());
    Hit(DAMAGE_SHOT, 200.0f);
    ASSERT_TRUE(player.IsDead());
    ASSERT_EQ(scoped.m_sniperInterface, scoped.m_currentInterface) << "its own health leaves it to the host";

    auto feed = [&](std::uint8_t victim) {
        const std::vector<std::uint8_t> m = lantest::Message(MP_MESSAGE_DEAD, {victim, 0, 0, 0, 0, 0});
        EXPECT_TRUE(comms->QueuePut(m.data(), std::uint32_t(m.size()), 0));
        vantry::test::CCapturingLogger logged;
        client.MP_HandleIncomingMessages();
        std::string warnings;
        for (const vantry::test::SLoggedMessage& line : logged.messages())
            warnings += line.Level == vantry::ELL_WARNING ? line.Text + "\n" : "";
        return warnings;
    };
    std::string out = feed(2);
    EXPECT_EQ(scoped.m_sniperInterface, scoped.m_currentInterface) << "another player's death";
    EXPECT_EQ(std::string::npos, out.find("Could Not get grenade"));
    EXPECT_EQ(LowShieldLevel, Level());
    EXPECT_EQ(0, cameraAnimation->GetCurrentAnimationID());

    out = feed(1);
    EXPECT_TRUE(client.GetPlayer(1)->m_dead);
    EXPECT_NE(scoped.m_sniperInterface, scoped.m_currentInterface) << "the scope comes down";
    EXPECT_EQ(DeathLevel, Level()) << "the warning stops and the death sounds";
    EXPECT_EQ(6, cameraAnimation->GetCurrentAnimationID()) << "the camera's death animation";
    // The test's level has no pool of that grenade: the death goes on without it.
    EXPECT_NE(std::string::npos, out.find("Could Not get grenade 38003 !!!"));

    scoped.SetPlayer(nullptr);
    client.SetPlayerObject(1, nullptr);
    MpManager::Singleton = nullptr;
    level.SetPlayer(&player);
}

// With perk 14, a match client's player killed by its host's message leaves its last grenade
// live where it fell: one taken from the level's pool of that grenade, placed at the player and
// thrown by it. Without the perk the pool is left alone.
TEST_F(PlayerHit, AMatchClientsPlayerWithTheLastGrenadePerkDropsALiveGrenadeWhereItFalls)
{
    const int LastGrenade = 38003;
    auto grenadeRecord = std::make_shared<CComponentGrenade>();
    grenadeRecord->m_fuseTime = 1000;
    grenadeRecord->m_throwSpeed = 500;
    const std::vector<unsigned char> bytes = golfile::WriteLibrary(
        {{LastGrenade, "last grenade", {}, {{CGrenadeComponent::TYPE, true, grenadeRecord}}}});
    CComponentMPPerks values;
    auto* perks = new MPPerksComponent(&player);
    perks->SetTemplate(&values);
    perks->Load(nullptr);
    player.AddComponent(perks);
    for (bool perk : {false, true}) {
        MpManager client;
        lantest::CCapturingComms* comms = StartClientOfThree(client, player);
        perks->SetPerk(14, perk);
        CLevel pooled;
        pooled.SetObjectManager(std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr));
        CComponentLevelPool pools;
        pools.m_pools = {{LastGrenade, -1, 1, 0}};
        pooled.Create(&pools, pooled.GetObjectManager());
        pooled.RequestElementById(LastGrenade);
        pooled.InitPools(0, pooled.GetPoolsCount());
        CGmObjPool* pool = pooled.GetPoolForTemplateID(LastGrenade);
        ASSERT_NE(nullptr, pool);
        ASSERT_EQ(1u, pool->Capacity());
        CGameObject* grenadeObject = pool->Slot(0);
        ASSERT_NE(nullptr, grenadeObject);
        auto* node = new vantry::scene::CEmptySceneNode(-1);
        grenadeObject->SetSceneNode(node);
        auto* grenade = dynamic_cast<CGrenadeComponent*>(grenadeObject->GetComponent(CGrenadeComponent::TYPE));
        ASSERT_NE(nullptr, grenade);
        pooled.SetPlayer(&player);
        player.SetPosition(vector3df(300.0f, 400.0f, 50.0f));
        health->ResetComponent();
        health->SetMaxHealth(100.0f);
        health->SetHealth(100.0f);
        Hit(DAMAGE_SHOT, 200.0f);
        ASSERT_TRUE(player.IsDead());

        const std::vector<std::uint8_t> m = lantest::Message(MP_MESSAGE_DEAD, {1, 0, 0, 0, 0, 0});
        ASSERT_TRUE(comms->QueuePut(m.data(), std::uint32_t(m.size()), 0));
        client.MP_HandleIncomingMessages();
        ASSERT_TRUE(client.GetPlayer(1)->m_dead) << perk;
        EXPECT_EQ(perk ? 1u : 0u, pool->Used()) << perk;
        if (perk) {
            EXPECT_EQ(player.GetPosition(), grenadeObject->GetPosition()) << "where it fell";
            EXPECT_EQ(&player, grenade->GetThrower()) << "thrown, by the player";
        } else {
            EXPECT_EQ(nullptr, grenade->GetThrower());
        }
        pooled.SetPlayer(nullptr);
        client.SetPlayerObject(1, nullptr);
        MpManager::Singleton = nullptr;
        grenadeObject->SetSceneNode(nullptr);
        node->drop();
    }
    level.SetPlayer(&player);
}

// A pooled object of the last grenade's id that is no grenade is not thrown: it goes back to its
// pool rather than staying taken, unused, for the rest of the match.
TEST_F(PlayerHit, AMatchClientsLastGrenadeThatIsNoGrenadeGoesBackToItsPool)
{
    const int LastGrenade = 38003;
    const std::vector<unsigned char> bytes = golfile::WriteLibrary({{LastGrenade, "not a grenade", {}, {{0, true, nullptr}}}});
    CComponentMPPerks values;
    auto* perks = new MPPerksComponent(&player);
    perks->SetTemplate(&values);
    perks->Load(nullptr);
    player.AddComponent(perks);
    MpManager client;
    lantest::CCapturingComms* comms = StartClientOfThree(client, player);
    perks->SetPerk(14, true);
    CLevel pooled;
    pooled.SetObjectManager(std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr));
    CComponentLevelPool pools;
    pools.m_pools = {{LastGrenade, -1, 1, 0}};
    pooled.Create(&pools, pooled.GetObjectManager());
    pooled.RequestElementById(LastGrenade);
    pooled.InitPools(0, pooled.GetPoolsCount());
    CGmObjPool* pool = pooled.GetPoolForTemplateID(LastGrenade);
    ASSERT_NE(nullptr, pool);
    pooled.SetPlayer(&player);
    health->ResetComponent();
    health->SetMaxHealth(100.0f);
    health->SetHealth(100.0f);
    Hit(DAMAGE_SHOT, 200.0f);
    ASSERT_TRUE(player.IsDead());
    vantry::test::CCapturingLogger logged;
    const std::vector<std::uint8_t> m = lantest::Message(MP_MESSAGE_DEAD, {1, 0, 0, 0, 0, 0});
    ASSERT_TRUE(comms->QueuePut(m.data(), std::uint32_t(m.size()), 0));
    client.MP_HandleIncomingMessages();
    ASSERT_TRUE(client.GetPlayer(1)->m_dead);
    EXPECT_NE(std::string::npos, logged.text().find("Could Not get grenade 38003 !!!"));
    EXPECT_EQ(0u, pool->Used()) << "the object that is no grenade stays taken";
    pooled.SetPlayer(nullptr);
    client.SetPlayerObject(1, nullptr);
    MpManager::Singleton = nullptr;
    level.SetPlayer(&player);
}

TEST_F(PlayerHit, AnyDeathOnAMatchHostSilencesTheLowShieldWarning)
{
    MpManager match;
    std::unique_ptr<Comms> comms(new Comms(&match));
    comms->StartServer_BT();
    match.AdoptComms(std::move(comms));
    base->m_lowShieldSound = manager->GetSoundIdFromName("sfx_low_shield.wav");
    ASSERT_NE(nullptr, base->m_lowShieldSound);
    Hit(DAMAGE_SHOT, 80.0f);  // under 30 %: the warning sounds
    ASSERT_EQ(LowShieldLevel, Level());
    // Another player, with the animations a body dies with, falls.
    CGameObject other{2, 15};
    auto* otherHealth = new CHealthComponent(&other);
    other.AddComponent(otherHealth);
    otherHealth->SetMaxHealth(100.0f);
    otherHealth->SetHealth(100.0f);
    other.AddComponent(new CAnimationComponent(&other));
    CDamage shot;
    shot.m_type = DAMAGE_SHOT;
    shot.m_amount = 200.0f;
    other.ReceiveDamage(shot, false);
    ASSERT_TRUE(other.IsDead());
    EXPECT_EQ(0, Level());
    MpManager::Singleton = nullptr;
}

TEST_F(PlayerHit, TheHudShowsWhereAHitCameFromAndAShownEffectHoldsTheWarningBack)
{
    // Facing +y: a shot flying along -y came from the front, along +y from behind; a hit
    // without a direction flashes red.
    struct SCase { vector3df direction; int indicator; bool red; };
    static const SCase Cases[] = {
        {vector3df(0, -50, 0), 9, false},
        {vector3df(0, 50, 0), 13, false},
        {vector3df(0, 0, 0), 8, true},
    };
    for (const SCase& c : Cases) {
        health->SetHealth(100.0f);
        level.m_interfaceEffectFrame = -1;
        CDamage shot;
        shot.m_type = DAMAGE_SHOT;
        shot.m_amount = 5.0f;
        shot.m_direction = c.direction;
        player.ReceiveDamage(shot, false);
        EXPECT_EQ(c.indicator, level.m_interfaceEffectFrame) << c.indicator;
        EXPECT_EQ(c.red ? vantry::video::SColor(255, 0, 0, 255) : vantry::video::SColor(255, 255, 255, 255),
                  level.m_interfaceEffectColor)
            << c.indicator;
    }
    // Under 30 % while the level shows another post effect: no red warning over it.
    base->m_lowShieldSound = manager->GetSoundIdFromName("sfx_low_shield.wav");
    health->SetHealth(100.0f);
    level.m_postEffectId = 3;
    Hit(DAMAGE_SHOT, 80.0f);
    EXPECT_EQ(3, level.m_postEffectId);
    EXPECT_EQ(0, Level()) << "no low-shield warning";
}

TEST_F(PlayerHit, OnAMatchClientThePlayerTheHostCallsDeadGetsNoWarning)
{
    // A hit handed on by another mode of the player (as the mech does) while the health is
    // already under 30 %: the warning sounds unless the host has the player dead.
    base->m_lowShieldSound = manager->GetSoundIdFromName("sfx_low_shield.wav");
    for (bool deadOnHost : {true, false}) {
        MpManager match;
        std::unique_ptr<Comms> comms(new Comms(&match));
        comms->StartClient_BT();
        match.AdoptComms(std::move(comms));
        match.MP_CreatePlayers();
        match.m_nPlayerIdx = 0;
        ASSERT_NE(nullptr, match.GetPlayer(0));
        match.GetPlayer(0)->m_dead = deadOnHost;
        health->SetHealth(20.0f);
        manager->StopAllSounds();
        Level();
        level.m_postEffectId = -1;
        CDamage shot;
        shot.m_type = DAMAGE_SHOT;
        shot.m_amount = 5.0f;
        pc->ReceiveDamage(shot);
        EXPECT_EQ(deadOnHost ? 0 : LowShieldLevel, Level()) << deadOnHost;
        MpManager::Singleton = nullptr;
    }
}

// A fire (a damage emitter whose events carry the shaking damage kind) that a level script lights
// beside the player: its queued explosions reach the player's body through the bus, hurt it and
// shake the view; the other kind of emitter hurts without a shake, and a fire out of reach does
// neither.
TEST_F(PlayerHit, AFireLitBesideThePlayerHurtsItAndShakesTheView)
{
    GlobalEventManager bus;
    CComponentTargetable bodyRecord;
    bodyRecord.m_targetable = true;
    bodyRecord.m_bodies = {rangetest::RangeSphere(30.0f, 90.0f, 1.0f)};
    auto* body = new CTargetableComponent(&player);
    body->SetTemplate(&bodyRecord);
    player.AddComponent(body);
    body->Load(nullptr);
    body->Init();
    body->OnObjActivate();
    body->Update(0);
    player.UpdateEvents(0);  // the body's subscriptions reach the bus as a frame makes them
    bus.UpdateEvents(0);
    struct SCase { const char* what; bool shaking; float distance; bool hurt; bool shakes; };
    static const SCase Cases[] = {
        {"a fire at arm's length", true, 100.0f, true, true},
        {"a gas leak at arm's length", false, 100.0f, true, false},
        {"a fire out of reach", true, 400.0f, false, false},
    };
    for (const SCase& c : Cases) {
        health->SetHealth(100.0f);
        camera.m_nShakeTimeLeft = 0;
        CComponentDamageEmitter record;
        record.m_damagePerSecond = 100;
        record.m_radius = 300;
        record.m_duration = 1000;
        record.m_eventSign = c.shaking;
        CGameObject fire(40);
        fire.SetPosition(player.GetPosition() + vector3df(c.distance, 0, 90));
        auto* emitter = new CDamageEmitterComponent(&fire);
        emitter->SetTemplate(&record);
        fire.AddComponent(emitter);
        emitter->Load(nullptr);
        emitter->Init();
        IC_Event_Script_Event activate{"activate", {}};
        fire.OnEvent(CGameObject::EVENT_SCRIPT, &activate);
        fire.Update(50);
        bus.UpdateEvents(0);
        EXPECT_EQ(c.hurt, health->GetHealth() < 100.0f) << c.what;
        EXPECT_EQ(c.shakes, camera.m_nShakeTimeLeft > 0) << c.what;
    }
}

// A match client's player killed by its host's message while raising its scope (the aim pressed,
// its animation not finished, the sniper interface already up) ends that aim with its death: the
// camera goes back to the normal field of view at once and stays there through the frames that
// follow, with the weapon never turning scoped. Another player's death leaves the aim going.
TEST(PlayerWeapons, AMatchClientsPlayerKilledWhileRaisingItsScopeStopsAiming)
{
    SArmedPlayer p(AimingGunLibrary());
    GlobalEventManager bus;
    CLevel& level = p.world.level;
    level.Init();  // the interfaces
    MpManager client;
    lantest::CCapturingComms* comms = StartClientOfThree(client, p.player);
    CWeaponComponent* gun = p.Weapon(kGun);
    ASSERT_NE(nullptr, gun);
    // The fire key on a scoped weapon raises the scope: the level puts up its sniper interface
    // and the weapon starts aiming, zooming in.
    p.weapons->FireButtonPress(0, 0);
    ASSERT_EQ(level.m_sniperInterface, level.m_currentInterface);
    ASSERT_EQ(CWeaponComponent::ST_AIM, SlotState(gun));
    ASSERT_FALSE(gun->IsScoped()) << "the aim is not finished";
    ASSERT_EQ(level.GetWeaponFOV(), CGameCamera::FOV);
    for (std::uint8_t victim : {2, 1}) {
        const std::vector<std::uint8_t> m = lantest::Message(MP_MESSAGE_DEAD, {victim, 0, 0, 0, 0, 0});
        ASSERT_TRUE(comms->QueuePut(m.data(), std::uint32_t(m.size()), 0));
        client.MP_HandleIncomingMessages();
        const bool own = victim == 1;
        ASSERT_TRUE(client.GetPlayer(victim)->m_dead) << int(victim);
        EXPECT_EQ(own ? CGameCamera::DEFAULT_FOV : level.GetWeaponFOV(), CGameCamera::FOV) << int(victim);
        EXPECT_EQ(!own, level.m_currentInterface == level.m_sniperInterface) << int(victim);
    }
    for (int frame = 0; frame < 10; ++frame)
        p.pc->Update(kWeaponsFrameMs);  // the game's frames after the death
    EXPECT_FALSE(gun->IsScoped()) << "no zoom through its death";
    EXPECT_EQ(CGameCamera::DEFAULT_FOV, CGameCamera::FOV);
    client.SetPlayerObject(1, nullptr);
    MpManager::Singleton = nullptr;
    CGameCamera::FOV = CGameCamera::DEFAULT_FOV;
}
