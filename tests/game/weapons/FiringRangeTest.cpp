// The firing range played by touch: the level's own on-foot interface (layout 4 of the
// settings) takes the script's fingers from the platform's event queue; a drag in the middle of
// the screen aims, the FIRE button shoots, a swipe over the weapon carousel changes weapon and
// the grenade button throws. In the walled sample room the player kills three dummies with the
// gun and the rifle (a head counts twice), throws a grenade at the right wall that comes back
// and kills two more, and fires a rocket at the left wall beside a sixth. Each dummy's health
// after each hit follows the hit rules; a second run gives the same trace.
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/EventHandler.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/app/OVGame.h"
#include "game/controls/CButtonHud.h"
#include "game/controls/CButtonHudSweep.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/ControlSchemes.h"
#include "game/controls/ILevelInterfaceHost.h"
#include "game/level/CGmObjPool.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/CZone.h"
#include "game/level/ILevelInterface.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/ObjectScenes.h"
#include "game/objects/PlayerRecords.h"
#include "game/objects/ProgressionRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/objects/SceneRecords.h"
#include "game/objects/StateSetRecord.h"
#include "game/objects/WeaponRecords.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/CPowerManager.h"
#include "game/player/PlayerComponent.h"
#include "game/script/CGameTrophy.h"
#include "game/script/CLuaScriptManager.h"
#include "game/states/StateKinds.h"
#include "game/weapons/CCollisionBody.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CProjectileComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CombatEvents.h"
#include "game/weapons/CombatMatch.h"
#include "game/weapons/EvGrenadeExplode.h"
#include "platform/EventPump.h"
#include "platform/Rand.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tests/game/controls/WidgetsTestSupport.h"
#include "tests/game/multiplayer/CommsTestSupport.h"
#include "tests/game/sound/SoundManagerFixture.h"
#include "tests/game/weapons/RangeSupport.h"
#include "tests/support/TargetDummy.h"
#include "tools/golfile/lib/GolWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace controlstest;
using namespace rangetest;
using vantry::core::vector3df;

namespace {

const int kTouchLauncher = 303, kTouchRocket = 312, kTouchGrenade = 320;
// The grenade: 1100 ms fuse, 200 at the centre to nothing at 400 units.
const float kGrenadeDamage = 200.0f, kGrenadeRadius = 400.0f;
// The rocket's blast: 80 at the centre to nothing at 300 units.
const float kRocketDamage = 80.0f, kRocketRadius = 300.0f;

// One normal power: the grenade, three at most.
CComponentPowerManager TouchRangePowers()
{
    CComponentPowerManager powers;
    powers.m_normalSlots = 1;
    CContainerPowers g;
    g.m_type = CPowerManager::POWER_GRENADE;
    g.m_maxAmmo = 3;
    g.m_thrownObjectId = kTouchGrenade;
    g.m_weaponId = -1;
    powers.m_normalPowers = {g};
    return powers;
}

std::vector<golfile::STemplate> TouchRangeExtras(bool models, const std::vector<golfile::STemplate>& more)
{
    auto launcher = RangeWeapon("launcher", 2, kTouchRocket);
    launcher->m_hudSprite = "interface.bsprite";  // its icon in the carousel (the others have none)
    auto rocket = std::make_shared<CComponentProjectile>();
    rocket->m_speed = 10000;
    rocket->m_hitRadius = 4;
    rocket->m_explosionRadius = kRocketDamage;  // the record's fourth field: the blast's damage
    rocket->m_value5 = kRocketRadius;           // and its fifth: the blast's radius
    auto grenade = std::make_shared<CComponentGrenade>();
    grenade->m_fuseTime = 1100;
    grenade->m_damage = kGrenadeDamage;
    grenade->m_damageRadius = static_cast<int>(kGrenadeRadius);
    grenade->m_throwSpeed = 1000;
    grenade->m_explosionEffectId = -1;
    std::vector<golfile::STemplate> extras = {
        {kTouchLauncher, "launcher", {}, {{58, true, launcher}}},
        {kTouchRocket, "rocket", {}, {{30, true, rocket}}},
        {kTouchGrenade, "grenade", {}, {{28, true, grenade}}},
    };
    if (models)
        extras[0].components.insert(extras[0].components.begin(), {1, true, RangeWeaponModel()});
    extras.insert(extras.end(), more.begin(), more.end());
    return extras;
}

// An angle's difference brought to -180 to 180 degrees.
float TurnBetween(float a)
{
    return std::remainder(a, 360.0f);
}

vantry::core::position2d<int> TouchCentre(const vantry::core::rect<short>& r)
{
    return {(r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2, (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2};
}

// Records the explosions of the run.
struct SExplosions : IEventRecv
{
    void onEvent(const IEvent* event, const EventManager*) override
    {
        centres.push_back(static_cast<const EvGrenadeExplode*>(event)->m_centre);
    }
    std::vector<vector3df> centres;
};

// Records the grenade's steps.
struct SGrenadeSteps : IEventRecv
{
    void onEvent(const IEvent* event, const EventManager*) override
    {
        ends.push_back(static_cast<const EvGrenadeTravel*>(event)->m_end);
    }
    std::vector<vector3df> ends;
};

class TouchRange : public WidgetsFixture
{
protected:
    void SetUp() override
    {
        m_savedFrameStep = Application::GetInstance()->m_frameStep;
        // A test before may have taken the application's settings away.
        if (CGameSettings::Singleton == nullptr)
            m_settings = std::make_unique<CGameSettings>();
        WidgetsFixture::SetUp();
        PushState(GSK_INGAME);
        CGameSettings::Singleton->m_controlScheme = 4;
        // The player aims alone: the aim assist (an option) would pull the view onto the
        // dummies beside the walls the grenade and the rocket are thrown at.
        m_savedAssist = CGameSettings::Singleton->m_aimAssist;
        CGameSettings::Singleton->m_aimAssist = 0;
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
        CGameSettings::Singleton->m_controlScheme = 4;
        CGameSettings::Singleton->m_aimAssist = m_savedAssist;
        WidgetsFixture::TearDown();
        // The other weapon tests step their effects by the application's frame step.
        m_app->m_frameStep = m_savedFrameStep;
        m_settings.reset();
    }
    std::vector<std::string> Run();
    int m_savedFrameStep = 0;
    int m_savedAssist = 2;
    std::unique_ptr<CGameSettings> m_settings;
};

// The room (1000 x 800, walls 300 high), its pools, the player at (200, 200) and six dummies:
// A, B, C for the gun, D and E by the right wall for the grenade, F by the left wall.
struct STouchRange
{
    // models: the weapons have model records (their scenes come from the object scene builder);
    // `more` templates join the library.
    // With `tuningFromLibrary` the player's control keeps the record it took from the library
    // (`more` gives it) instead of the range's own tuning.
    STouchRange(GlobalEventManager& bus, TouchScreenWin32& touches, bool models = false,
                const std::vector<golfile::STemplate>& more = {}, bool tuningFromLibrary = false)
        : bus(bus), touches(touches),
          bytes(RangeLibrary({{kTouchLauncher, true, false}}, TouchRangeExtras(models, more), models)),
          objects(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr), player(1, 15)
    {
        platform::SRand(7);
        g_nRandomSeed = 7;
        SetCombatObjectManager(&objects);
        previousTrophy = CGameTrophy::Singleton;
        trophy = std::make_unique<CGameTrophy>();
        world.Add(navfile::SampleRoom(false));
        poolRecord.m_pools = {{kRangeBullet, -1, 8, 0}, {kRangeHeavyBullet, -1, 8, 0}, {kTouchRocket, -1, 2, 0}, {kTouchGrenade, -1, 4, 0}};
        world.level.Create(&poolRecord, &objects);
        for (int id : {kRangeBullet, kRangeHeavyBullet, kTouchRocket, kTouchGrenade})
            world.level.RequestElementById(id);
        world.level.InitPools(0, world.level.GetPoolsCount());
        // The grenades have no model: each gets a bare node to fly with.
        if (CGmObjPool* pool = world.level.GetPoolForTemplateID(kTouchGrenade)) {
            for (unsigned i = 0; i < pool->Capacity(); ++i) {
                grenadeNodes.push_back(new vantry::scene::CEmptySceneNode(-1));
                pool->Slot(i)->SetSceneNode(grenadeNodes.back());
            }
        }
        world.level.SetPlayer(&player);
        zone.RegisterActive();
        player.SetZone(&zone);
        player.m_team = 1;
        // A drag of a pixel turns the view by a tenth of a degree times the settings' sensitivity
        // (1.4); the view tilts 60 degrees at most.
        tuning.m_look2SensitivityX = 0.1f;
        tuning.m_look2SensitivityY = 0.1f;
        tuning.m_lookSensitivityY = 60;
        // The library the level runs with, where the player's control looks its tuning up.
        if (tuningFromLibrary)
            world.level.SetObjectManager(
                std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr));
        pc = RangePlayerOnFoot(player, record, tuningFromLibrary ? nullptr : &tuning, health);
        pc->GetPowerManager()->SetRecord(&powerRecord);
        pc->Init();
        weapons = pc->GetWeaponManager();
        powers = pc->GetPowerManager();
        powers->AddNormalPowerAmmo(0, 3);
        player.SetPosition(vector3df(200, 200, 0));
        const vector3df at[6] = {{200, 600, 0}, {350, 650, 0}, {50, 650, 0}, {850, 380, 0}, {850, 20, 0}, {60, 120, 0}};
        for (int i = 0; i < 6; ++i)
            dummies.push_back(std::make_unique<SRangeDummy>(50 + i, at[i]));
        world.level.CreateInterface();
        foot = world.level.GetInterfaces()->Normal();
        // The range has no HUD model: the grenade button takes the place the HUD's grenade
        // node would give it, at the top right.
        foot->GetGrenadeButton()->Init(nullptr, 0, vantry::core::rect<short>(880, 120, 960, 200));
        bus.attach(EV_GRENADE_EXPLODE, &explosions);
        bus.attach(EV_GRENADE_TRAVEL, &grenadeSteps);
        for (int i = 0; i < 10 && pc->GetState() != PlayerComponent::STATE_ON_GROUND; ++i)
            Frame();
    }
    ~STouchRange()
    {
        bus.detach(EV_GRENADE_EXPLODE, &explosions);
        bus.detach(EV_GRENADE_TRAVEL, &grenadeSteps);
        trophy.reset();
        CGameTrophy::Singleton = previousTrophy;
        dummies.clear();
        if (CGmObjPool* pool = world.level.GetPoolForTemplateID(kTouchGrenade))
            for (unsigned i = 0; i < pool->Capacity() && i < grenadeNodes.size(); ++i)
                pool->Slot(i)->SetSceneNode(nullptr);
        for (auto* node : grenadeNodes)
            node->drop();
        world.level.ResetPools();
        player.SetZone(nullptr);
        world.level.SetPlayer(nullptr);
        SetCombatObjectManager(nullptr);
    }

    CLevelInterfaceNormal* Foot() const { return foot; }
    CBaseControlScheme* Layout() const { return foot->GetControlScheme(); }

    // One frame as the level runs it: the platform's queued touches reach the touch ring through
    // the game's event handler, the ring drains into the controls, the bus delivers; the
    // interface, the running tutorial step, the player (and its weapons and powers), the pools,
    // the dummies' buses.
    void Frame()
    {
        EventHandler::GetInstance().handleEvents();
        touches.update(kRangeFrameMs);
        bus.UpdateEvents(kRangeFrameMs);
        foot->Update(kRangeFrameMs);
        if (world.level.m_currentTutorial != nullptr)
            world.level.m_currentTutorial->Update(kRangeFrameMs);
        const vector3df eye = player.GetPosition() + vector3df(0, 0, player.GetHeight());
        for (int i = 0; i < weapons->GetWeaponCount(); ++i)
            if (CGameObject* o = weapons->GetEntry(i).object)
                o->SetPosition(eye);
        pc->Update(kRangeFrameMs);
        world.level.UpdatePools(kRangeFrameMs);
        for (auto& d : dummies)
            d->object.UpdateEvents(kRangeFrameMs);
        bus.UpdateEvents(kRangeFrameMs);
        ++frame;
        Trace();
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            Frame();
    }

    // The yaw (degrees; 0 faces +y and turns towards -x) and elevation (degrees up) of a
    // direction.
    static void Bearing(const vector3df& d, float& yaw, float& up)
    {
        yaw = std::atan2(-d.X, d.Y) * 180.0f / 3.14159265f;
        up = std::atan2(d.Z, std::sqrt(d.X * d.X + d.Y * d.Y)) * 180.0f / 3.14159265f;
    }
    // How far the view is off `point`: yaw and elevation errors in degrees.
    void AimError(const vector3df& point, float& dYaw, float& dUp) const
    {
        const vector3df eye = player.GetPosition() + vector3df(0, 0, player.GetHeight());
        vantry::core::quaternion look;
        player.GetQuaternionRotation(look);
        float yaw = 0, up = 0, wantYaw = 0, wantUp = 0;
        Bearing(look * vector3df(0, 1, 0), yaw, up);
        Bearing(point - eye, wantYaw, wantUp);
        dYaw = Wrap(wantYaw - yaw);
        dUp = wantUp - up;
    }
    static float Wrap(float a)
    {
        while (a > 180.0f)
            a -= 360.0f;
        while (a < -180.0f)
            a += 360.0f;
        return a;
    }
    // A finger in the middle of the screen drags the view onto `point`: each frame it moves by
    // the error left (at most 40 pixels), lifts at the screen's edge and comes down again.
    // True once the view is within 0.3 degrees (a pixel of drag turns it by 0.14).
    bool DragToAim(const vector3df& point)
    {
        int x = 512, y = 300;
        platform::ScriptTouch(platform::ESE_TOUCH, 2, x, y);
        Frame();
        for (int step = 0; step < 200; ++step) {
            float dy = 0, du = 0;
            AimError(point, dy, du);
            if (std::fabs(dy) < 0.3f && std::fabs(du) < 0.3f) {
                platform::ScriptTouch(platform::ESE_RELEASE, 2, x, y);
                Frame();
                return true;
            }
            // A drag to the right turns towards -x (lower yaw), a drag up looks up.
            const int mx = std::max(-30, std::min(30, static_cast<int>(std::lround(-dy * 3.0f))));
            const int my = std::max(-30, std::min(30, static_cast<int>(std::lround(-du * 3.0f))));
            if (x + mx < 300 || x + mx > 724 || y + my < 150 || y + my > 450) {
                platform::ScriptTouch(platform::ESE_RELEASE, 2, x, y);
                Frame();
                x = 512, y = 300;
                platform::ScriptTouch(platform::ESE_TOUCH, 2, x, y);
                Frame();
                continue;
            }
            x += mx, y += my;
            platform::ScriptTouch(platform::ESE_MOVE, 2, x, y);
            Frame();
        }
        platform::ScriptTouch(platform::ESE_RELEASE, 2, x, y);
        Frame();
        return false;
    }
    // FIRE held for a frame; the weapon animation's fire key for each shot the weapon counted;
    // then released, and the shots fly.
    void Shoot()
    {
        const auto fire = TouchCentre(Layout()->GetShootControl()->m_rect);
        platform::ScriptTouch(platform::ESE_TOUCH, 3, fire.X, fire.Y);
        Frame();
        CWeaponComponent* weapon = weapons->GetCurrentWeapon();
        const CStatesSetComponent::SGameEvent key{0, 0};
        for (int i = 0; i < weapon->GetHeldShots(); ++i)
            weapon->OnEvent(7, &key);
        platform::ScriptTouch(platform::ESE_RELEASE, 3, fire.X, fire.Y);
        Frames(3);
    }
    // A swipe to the left over the weapon carousel by its own width: the next weapon.
    void SwipeCarousel()
    {
        CButtonHudSweep* sel = foot->GetWeaponSelector();
        const auto strip = TouchCentre(sel->m_rect);
        const int w = sel->m_rect.LowerRightCorner.X - sel->m_rect.UpperLeftCorner.X;
        platform::ScriptTouch(platform::ESE_TOUCH, 4, strip.X, strip.Y);
        Frame();
        platform::ScriptTouch(platform::ESE_MOVE, 4, strip.X - w, strip.Y);
        Frame();
        platform::ScriptTouch(platform::ESE_RELEASE, 4, strip.X - w, strip.Y);
        Frames(20);
    }
    void TapGrenadeButton()
    {
        const auto g = TouchCentre(foot->GetGrenadeButton()->m_rect);
        platform::ScriptTouch(platform::ESE_TOUCH, 5, g.X, g.Y);
        Frame();
        platform::ScriptTouch(platform::ESE_RELEASE, 5, g.X, g.Y);
        Frame();
    }
    void Trace()
    {
        CWeaponComponent* w = weapons->GetCurrentWeapon();
        std::string line = std::to_string(frame) + " w" + std::to_string(weapons->GetCurrentWeaponType()) + " c" +
                           std::to_string(w != nullptr ? w->GetClipAmmo(0) : -9) + " g" +
                           std::to_string(powers->m_ammo.empty() ? -9 : powers->m_ammo[0]) + " |";
        char text[64];
        for (auto& d : dummies) {
            std::snprintf(text, sizeof text, " %.3f", d->health->GetHealth());
            line += text;
        }
        std::snprintf(text, sizeof text, " | look %.4f %.4f", player.GetRotation().X, player.GetRotation().Z);
        line += text;
        trace.push_back(line);
    }

    GlobalEventManager& bus;
    TouchScreenWin32& touches;
    std::unique_ptr<CGameTrophy> trophy;
    CGameTrophy* previousTrophy = nullptr;
    std::vector<unsigned char> bytes;
    CGameObjectManager objects;
    SCollisionWorld world;
    CComponentLevelPool poolRecord;
    CZone zone{1};
    CGameObject player;
    CComponentPlayerComponent record;
    CComponentPlayerControl tuning;
    CComponentPowerManager powerRecord = TouchRangePowers();
    CHealthComponent* health = nullptr;
    PlayerComponent* pc = nullptr;
    CWeaponManager* weapons = nullptr;
    CPowerManager* powers = nullptr;
    CLevelInterfaceNormal* foot = nullptr;
    std::vector<std::unique_ptr<SRangeDummy>> dummies;
    std::vector<vantry::scene::CEmptySceneNode*> grenadeNodes;
    SExplosions explosions;
    SGrenadeSteps grenadeSteps;
    int frame = 0;
    std::vector<std::string> trace;
};

// Nodes below `node`, all levels.
int CountRangeNodes(const vantry::scene::ISceneNode* node)
{
    int n = 0;
    for (const vantry::scene::ISceneNode& child : node->getChildren())
        n += 1 + CountRangeNodes(&child);
    return n;
}

// The health an explosion leaves: full damage at the centre falling linearly to nothing at
// the radius, measured to the nearest body; a centre inside that body also takes its factor.
float HealthAfterBlast(const SRangeDummy& d, const vector3df& centre, float damage, float radius, float before)
{
    float d2 = 0.0f;
    CCollisionBody* body = d.target->GetClosestCapusle(centre, d2);
    if (body == nullptr || !(radius * radius > d2))
        return before;
    float amount = (1.0f - std::sqrt(d2) / radius) * damage;
    if (d2 <= body->GetRadius() * body->GetRadius())
        amount *= body->GetDamageFactor();
    return before - amount;
}

std::vector<std::string> TouchRange::Run()
{
    STouchRange r(*m_bus, *m_source);
    EXPECT_EQ(PlayerComponent::STATE_ON_GROUND, r.pc->GetState());
    EXPECT_EQ(kRangeGun, r.weapons->GetCurrentWeaponType());
    // The carousel holds the three weapons the player owns; the grenade button is live.
    EXPECT_EQ(3, r.Foot()->GetWeaponSelector()->GetFramesCount());
    EXPECT_TRUE(r.Foot()->GetGrenadeButton()->IsEnabled());

    // The gun (40 a round): two rounds into A's head (a factor of 2), one into B's torso; the
    // clip of three is then empty. A swipe over the carousel brings the rifle (60 a round):
    // B's torso again, then two rounds into C's torso. Health after each hit; a dead dummy's
    // health is at or below 0.
    struct SShot
    {
        int dummy;
        bool head;
        bool swipeFirst;
        int weapon;
        float after;  // -1: dead
    };
    static const SShot Shots[] = {
        {0, true, false, kRangeGun, 20.0f},  {0, true, false, kRangeGun, -1.0f},
        {1, false, false, kRangeGun, 60.0f}, {1, false, true, kRangeRifle, -1.0f},
        {2, false, false, kRangeRifle, 40.0f}, {2, false, false, kRangeRifle, -1.0f},
    };
    int row = 0;
    for (const SShot& s : Shots) {
        SRangeDummy& d = *r.dummies[std::size_t(s.dummy)];
        if (s.swipeFirst) {
            EXPECT_EQ(0, r.weapons->GetCurrentWeapon()->GetClipAmmo(0));
            r.SwipeCarousel();
        }
        EXPECT_EQ(s.weapon, r.weapons->GetCurrentWeaponType()) << "row " << row;
        EXPECT_TRUE(r.DragToAim(s.head ? d.Head() : d.Torso())) << "row " << row;
        r.Shoot();
        if (s.after < 0.0f) {
            EXPECT_TRUE(d.object.IsDead()) << "row " << row;
            EXPECT_LE(d.health->GetHealth(), 0.0f) << "row " << row;
        } else {
            EXPECT_FLOAT_EQ(s.after, d.health->GetHealth()) << "row " << row;
        }
        ++row;
    }
    EXPECT_EQ(1, r.trophy->m_counters[CGameTrophy::HEADSHOT_KILLS]);
    EXPECT_EQ(3, r.trophy->m_counters[CGameTrophy::PLAYER_KILLS]);
    for (std::size_t i = 3; i < r.dummies.size(); ++i)
        EXPECT_FLOAT_EQ(100.0f, r.dummies[i]->health->GetHealth()) << "dummy " << i;

    // The grenade button: a grenade out of the eye towards the right wall, a little upwards.
    // It comes back off the wall at half speed (its steps turn from +x to -x) and its fuse
    // ends among D and E, which it kills; the gun's three dead stay as they are.
    EXPECT_TRUE(r.DragToAim(vector3df(1000, 200, 320)));
    r.TapGrenadeButton();
    EXPECT_EQ(2, r.powers->m_ammo[0]);
    for (int f = 0; f < 40 && r.explosions.centres.empty(); ++f)
        r.Frame();
    EXPECT_EQ(1u, r.explosions.centres.size());
    float furthest = 0.0f;
    bool cameBack = false;
    for (const vector3df& p : r.grenadeSteps.ends) {
        furthest = std::max(furthest, p.X);
        cameBack = cameBack || (furthest > 990.0f && p.X < furthest - 50.0f);
    }
    EXPECT_GT(furthest, 990.0f);
    EXPECT_LE(furthest, 1000.0f);
    EXPECT_TRUE(cameBack);
    if (!r.explosions.centres.empty()) {
        const vector3df blast = r.explosions.centres[0];
        // Back on the floor short of the wall, between D and E.
        EXPECT_GT(blast.X, 800.0f);
        EXPECT_LT(blast.X, 990.0f);
        EXPECT_LT(blast.Z, 50.0f);
        for (int i : {3, 4}) {
            SRangeDummy& d = *r.dummies[std::size_t(i)];
            const float rule = HealthAfterBlast(d, blast, kGrenadeDamage, kGrenadeRadius, 100.0f);
            EXPECT_LE(rule, 0.0f) << "dummy " << i;
            EXPECT_FLOAT_EQ(rule, d.health->GetHealth()) << "dummy " << i;
            EXPECT_TRUE(d.object.IsDead()) << "dummy " << i;
        }
        EXPECT_FLOAT_EQ(100.0f, r.dummies[5]->health->GetHealth());  // beyond the radius
    }
    EXPECT_EQ(5, r.trophy->m_counters[CGameTrophy::PLAYER_KILLS]);

    // The carousel again: the launcher; a rocket at the left wall, beside F. The blast (80 at
    // the centre, nothing at 300 units) leaves F what the rule says: about 100 units off its
    // head, some 53 points.
    r.SwipeCarousel();
    EXPECT_EQ(kTouchLauncher, r.weapons->GetCurrentWeaponType());
    EXPECT_TRUE(r.DragToAim(vector3df(0, 200, 160)));
    r.explosions.centres.clear();
    r.Shoot();
    for (int f = 0; f < 10 && r.explosions.centres.empty(); ++f)
        r.Frame();
    EXPECT_EQ(1u, r.explosions.centres.size());
    if (!r.explosions.centres.empty()) {
        const vector3df blast = r.explosions.centres[0];
        EXPECT_NEAR(0.0f, blast.X, 6.0f);
        SRangeDummy& f = *r.dummies[5];
        const float rule = HealthAfterBlast(f, blast, kRocketDamage, kRocketRadius, 100.0f);
        EXPECT_FLOAT_EQ(rule, f.health->GetHealth());
        EXPECT_NEAR(47.0f, f.health->GetHealth(), 3.0f);
        EXPECT_FALSE(f.object.IsDead());
    }
    return r.trace;
}

} // namespace

TEST_F(TouchRange, TouchesAimShootThrowAndFireARocketAndASecondRunTracesTheSame)
{
    const std::vector<std::string> first = Run();
    if (HasFailure()) {
        // The frames of the failed run, to see where the view or the shots went.
        for (const std::string& line : first)
            std::printf("%s\n", line.c_str());
        return;
    }
    const std::vector<std::string> second = Run();
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(first[i], second[i]) << "frame " << i;
}

TEST_F(TouchRange, TenDeathsAndRespawnsLeaveTheWeaponNodesAsTheyWere)
{
    // A weapon's scene: a root with a "hand" node; the arms: one node.
    int weaponScenes = 0, arms = 0;
    const ObjectSceneBuilder previous = SetObjectSceneBuilder([&](const char* file) {
        auto* root = new vantry::scene::CEmptySceneNode(-1);
        if (std::string(file) == "weapon.bdae") {
            ++weaponScenes;
            auto* hand = new vantry::scene::CEmptySceneNode(-1);
            hand->setName("hand");
            root->addChild(hand);
            hand->drop();
        } else {
            ++arms;
        }
        return root;
    });
    {
        STouchRange r(*m_bus, *m_source, true);
        auto weaponNodes = [&r] {
            int n = 0;
            for (int i = 0; i < r.weapons->GetWeaponCount(); ++i) {
                const CGameObject* o = r.weapons->GetEntry(i).object;
                if (o != nullptr && o->GetSceneNode() != nullptr)
                    n += CountRangeNodes(o->GetSceneNode());
            }
            return n;
        };
        // Three weapons: a hand and the arms below it each.
        EXPECT_EQ(3, weaponScenes);
        EXPECT_EQ(3, arms);
        EXPECT_EQ(6, weaponNodes());
        for (int death = 0; death < 10; ++death) {
            CDamage damage;
            damage.m_amount = 1000.0f;
            r.player.ReceiveDamage(damage, false);
            r.Frames(2);
            ASSERT_TRUE(r.player.IsDead()) << "death " << death;
            // The level's respawn, as the respawn state drives it.
            r.world.level.InitRespawnStep();
            r.world.level.RespawnInit();
            r.Frames(2);
            EXPECT_FALSE(r.player.IsDead()) << "death " << death;
            EXPECT_EQ(6, weaponNodes()) << "death " << death;
        }
        EXPECT_EQ(3, weaponScenes);
        EXPECT_EQ(3, arms);
        EXPECT_EQ(kRangeGun, r.weapons->GetCurrentWeaponType());
    }
    SetObjectSceneBuilder(previous);
}

// The health upgrade raises the player's maximum by its factor (1.5 here), but a new life starts
// at the base health, not at the raised maximum: the level's respawn resets the player and
// fills its health to the base alone.
TEST_F(TouchRange, ARespawnFillsThePlayerOnlyToItsBaseHealthUnderTheHealthUpgrade)
{
    STouchRange r(*m_bus, *m_source);
    r.pc->ApplyUpgrade(10, 1.5f);  // the upgrades hand the health factor over
    EXPECT_FLOAT_EQ(150.0f, r.health->GetMaxHealth());
    EXPECT_FLOAT_EQ(100.0f, r.health->GetHealth());
    CDamage damage;
    damage.m_amount = 1000.0f;
    r.player.ReceiveDamage(damage, false);
    r.Frames(2);
    ASSERT_TRUE(r.player.IsDead());
    r.world.level.InitRespawnStep();
    r.world.level.RespawnInit();
    r.Frames(2);
    ASSERT_FALSE(r.player.IsDead());
    EXPECT_FLOAT_EQ(100.0f, r.health->GetHealth()) << "the base, not the raised maximum";
    EXPECT_FLOAT_EQ(150.0f, r.health->GetMaxHealth()) << "the factor stays";
}

TEST_F(TouchRange, TheGrenadeButtonSpendsNothingWithoutAGrenadeToThrowOrWhenEmpty)
{
    STouchRange r(*m_bus, *m_source);
    ILevelInterfaceHost& host = r.world.level.GetInterfaces()->Host();
    EXPECT_EQ(3, host.GetNormalPowerCrtAmmo());
    // A power whose thrown object no pool serves: the button throws nothing and spends nothing.
    r.powerRecord.m_normalPowers[0].m_thrownObjectId = 999;
    r.TapGrenadeButton();
    r.Frames(3);
    EXPECT_EQ(3, host.GetNormalPowerCrtAmmo());
    EXPECT_TRUE(r.explosions.centres.empty());
    // Three throws empty it; a fourth tap finds the power unusable.
    r.powerRecord.m_normalPowers[0].m_thrownObjectId = kTouchGrenade;
    for (int ammo : {2, 1, 0}) {
        r.TapGrenadeButton();
        EXPECT_EQ(ammo, host.GetNormalPowerCrtAmmo());
    }
    EXPECT_FALSE(host.CanUsePower(false));
    r.TapGrenadeButton();
    EXPECT_EQ(0, host.GetNormalPowerCrtAmmo());
}

// The carousel follows changes the player did not swipe onto the launcher, the weapon with an
// icon: the rifle, emptied, gives way to it by itself, and a change the game forces (leaving a
// vehicle, a capture) moves the carousel too.
TEST_F(TouchRange, TheCarouselFollowsAnAutomaticOrForcedWeaponChange)
{
    STouchRange r(*m_bus, *m_source);
    CButtonHudSweep* carousel = r.Foot()->GetWeaponSelector();
    r.SwipeCarousel();
    ASSERT_EQ(kRangeRifle, r.weapons->GetCurrentWeaponType());
    ASSERT_EQ(1, carousel->GetCurrentSelection());
    CWeaponComponent* rifle = r.weapons->GetCurrentWeapon();
    rifle->SetClipAmmo(0, 0);
    rifle->SetTotalAmmo(0, 0);
    r.Frames(20);
    EXPECT_EQ(kTouchLauncher, r.weapons->GetCurrentWeaponType());
    EXPECT_EQ(2, carousel->GetCurrentSelection());

    rifle->SetClipAmmo(0, 3);
    r.weapons->ForceChangeWeapon(1);
    carousel->SetCurrentSelection(1);  // the rifle has no icon: the carousel is put on it by hand
    r.weapons->ForceChangeWeapon(2);
    EXPECT_EQ(kTouchLauncher, r.weapons->GetCurrentWeaponType());
    EXPECT_EQ(2, carousel->GetCurrentSelection());
}

TEST_F(TouchRange, TheLevelAnswersTheInterfaceFromItsPlayerAndNeutrallyWithoutOne)
{
    STouchRange r(*m_bus, *m_source);
    ILevelInterfaceHost& host = r.world.level.GetInterfaces()->Host();
    EXPECT_EQ(3, host.GetWeaponIdCount());
    EXPECT_EQ(kRangeRifle, host.GetWeaponIdAt(1));
    EXPECT_EQ(-1, host.GetWeaponIdAt(3));
    EXPECT_EQ(-1, host.GetWeaponIdAt(-1));
    EXPECT_EQ(2, host.GetWeaponIndexById(kTouchLauncher));
    EXPECT_FALSE(host.IsWeaponUsable(3));
    EXPECT_EQ(3, host.GetLoadedAmmo());
    EXPECT_EQ(30, host.GetMaxAmmo());
    // An index the carousel could not hold changes nothing.
    host.SetCurrentWeapon(7, 1);
    host.SetCurrentWeapon(-1, 1);
    r.Frames(5);
    EXPECT_EQ(kRangeGun, r.weapons->GetCurrentWeaponType());
    // A level without a player: the host's neutral answers, and the controls do nothing.
    r.world.level.SetPlayer(nullptr);
    EXPECT_EQ(0, host.GetWeaponIdCount());
    EXPECT_EQ(-1, host.GetCurrentWeaponIndex());
    EXPECT_EQ(-1, host.GetReserveAmmo());
    EXPECT_EQ(-1, host.GetNormalPowerCrtAmmo());
    EXPECT_FALSE(host.CanUsePower(false));
    host.PlayerUsePower();
    host.ReloadWeapon();
    host.SetCurrentWeapon(1, 1);
    r.world.level.SetPlayer(&r.player);
    EXPECT_EQ(kRangeGun, r.weapons->GetCurrentWeaponType());
}

// A level script's tutorial closes the on-foot HUD's gates and its steps open them one at a
// time: after "StartTutorial" neither a swipe over the carousel nor a tap on the grenade button
// does anything; the grenade step opens the grenade button alone, and the tutorial's end the
// carousel as well.
TEST_F(TouchRange, ALevelScriptsTutorialOpensTheHudsButtonsOneStepAtATime)
{
    STouchRange r(*m_bus, *m_source);
    ASSERT_NE(nullptr, CLuaScriptManager::Singleton);
    const auto script = [](const std::string& line) {
        return CLuaScriptManager::Singleton->LoadFromBuffer(line.data(), int(line.size()), "level", true);
    };
    ILevelInterfaceHost& host = r.world.level.GetInterfaces()->Host();
    ASSERT_EQ(0, script("StartTutorial()"));
    EXPECT_FALSE(r.Foot()->GetWeaponSelector()->IsEnabled());
    EXPECT_FALSE(r.Foot()->GetGrenadeButton()->IsEnabled());
    r.SwipeCarousel();
    r.TapGrenadeButton();
    r.Frames(3);
    EXPECT_EQ(kRangeGun, r.weapons->GetCurrentWeaponType());
    EXPECT_EQ(3, host.GetNormalPowerCrtAmmo());
    EXPECT_FALSE(r.Foot()->m_grenadeThrown);

    ASSERT_EQ(0, script("StartGrenadeTutorial()"));
    EXPECT_TRUE(r.Foot()->GetGrenadeButton()->IsEnabled());
    EXPECT_FALSE(r.Foot()->GetWeaponSelector()->IsEnabled());
    r.TapGrenadeButton();
    EXPECT_EQ(2, host.GetNormalPowerCrtAmmo());
    EXPECT_TRUE(r.Foot()->m_grenadeThrown) << "what the grenade step waits for";
    r.SwipeCarousel();
    EXPECT_EQ(kRangeGun, r.weapons->GetCurrentWeaponType());

    ASSERT_EQ(0, script("EndTutorial()"));
    EXPECT_TRUE(r.Foot()->GetWeaponSelector()->IsEnabled());
    r.SwipeCarousel();
    EXPECT_EQ(kRangeRifle, r.weapons->GetCurrentWeaponType());
    CBaseControlScheme::ResetSwitches();
}

namespace {

int RunScript(const std::string& line)
{
    return CLuaScriptManager::Singleton->LoadFromBuffer(line.data(), int(line.size()), "level", true);
}

// A finger down on a control's centre for a frame, then up.
void TapControl(STouchRange& r, const CButton* control, int id)
{
    const auto c = TouchCentre(control->m_rect);
    platform::ScriptTouch(platform::ESE_TOUCH, id, c.X, c.Y);
    r.Frame();
    platform::ScriptTouch(platform::ESE_RELEASE, id, c.X, c.Y);
    r.Frame();
}

} // namespace

// A level script's move step turns the player, level, to the object its record names, and the
// walk stick's walk shows on the HUD's walked flag; the step ends only once the walk has taken
// the player further than the record's distance. The reload step ends when the tapped reload
// has filled the clip, not at the tap.
TEST_F(TouchRange, ALevelScriptsMoveStepTurnsThePlayerAndItsReloadStepWaitsForAFullClip)
{
    auto record = std::make_shared<CComponentTutorial>();
    record->m_moveDistance = 120;
    record->m_lookTargetId = 77;
    STouchRange r(*m_bus, *m_source, false, {{67, "tutorial", {}, {{47, true, record}}}});
    // The level reads the tutorial record from its own copy of the library.
    r.world.level.SetObjectManager(
        std::make_unique<CGameObjectManager>(r.bytes.data(), static_cast<unsigned int>(r.bytes.size()), nullptr));
    CGameObject waypoint(77);
    waypoint.SetPosition(vector3df(800, 500, 0));
    r.zone.AddObject(&waypoint);
    r.zone.UpdateAddRemoveLists();
    struct SUnlist
    {
        ~SUnlist() { zone.ForgetObject(&object); }
        CZone& zone;
        CGameObject& object;
    } unlist{r.zone, waypoint};
    r.player.RotatePitch(25.0f);
    r.Frames(2);
    r.Foot()->m_walked = false;
    ASSERT_EQ(0, RunScript("StartTutorial()"));
    ASSERT_EQ(0, RunScript("StartMoveTutorial()"));
    ASSERT_NE(nullptr, r.world.level.m_currentTutorial);
    // Facing the waypoint, the view level.
    const vector3df start = r.player.GetPosition();
    float dYaw = 0, dUp = 0;
    r.AimError(vector3df(800, 500, start.Z + r.player.GetHeight()), dYaw, dUp);
    EXPECT_NEAR(0.0f, dYaw, 0.5f);
    EXPECT_NEAR(0.0f, dUp, 0.5f);
    EXPECT_NEAR(0.0f, r.player.GetRotation().X, 0.01f);
    r.Frames(3);
    EXPECT_FALSE(r.Foot()->m_walked) << "standing still";

    // The walk stick pushed forward: the player walks to the waypoint, ten units a frame, and
    // the step ends at its first look at a place more than 120 units from where it started.
    r.tuning.m_moveFactor = 10;
    r.tuning.m_strafeFactor = 10;
    CButton* stick = r.Layout()->GetMoveControl();
    ASSERT_NE(nullptr, stick);
    const auto c = TouchCentre(stick->m_rect);
    platform::ScriptTouch(platform::ESE_TOUCH, 6, c.X, c.Y);
    r.Frame();
    platform::ScriptTouch(platform::ESE_MOVE, 6, c.X, c.Y - 60);
    float seen = 0.0f;  // the distance the step looks at: the player's place before the frame
    for (int f = 0; f < 100 && r.world.level.m_currentTutorial != nullptr; ++f) {
        seen = (r.player.GetPosition() - start).getLength();
        r.Frame();
    }
    platform::ScriptTouch(platform::ESE_RELEASE, 6, c.X, c.Y - 60);
    r.Frames(2);
    EXPECT_EQ(nullptr, r.world.level.m_currentTutorial);
    EXPECT_GT(seen, 120.0f);
    EXPECT_LE(seen, 130.0f);
    EXPECT_TRUE(r.Foot()->m_walked);
    EXPECT_LT((r.player.GetPosition() - waypoint.GetPosition()).getLength(),
              (start - waypoint.GetPosition()).getLength() - 100.0f) << "walked towards it";

    // A round spent; the reload step; a tap on the carousel reloads, but the step waits for the
    // weapon's reload to fill the clip.
    CWeaponComponent* gun = r.weapons->GetCurrentWeapon();
    gun->SetClipAmmo(0, 2);
    ASSERT_EQ(0, RunScript("StartReloadTutorial()"));
    TapControl(r, r.Foot()->GetWeaponSelector(), 7);
    r.Frames(2);
    EXPECT_TRUE(r.Foot()->m_reloaded);
    EXPECT_NE(nullptr, r.world.level.m_currentTutorial) << "the clip is not full yet";
    const CStatesSetComponent::SGameEvent reloadKey{3, 0};
    gun->OnEvent(7, &reloadKey);
    EXPECT_EQ(3, gun->GetClipAmmo(0));
    r.Frame();
    EXPECT_EQ(nullptr, r.world.level.m_currentTutorial);
    ASSERT_EQ(0, RunScript("EndTutorial()"));
    CBaseControlScheme::ResetSwitches();
}

// The jump button let go in the air asks the player for its jump in mid-air (the request a
// match's double jump waits for), and the landing clears it. While a menu lies over the
// in-game state the HUD's frame stops after its controls: a pick-up notice waits.
// A player in a match walks, turns and aims by the library's tuning: the match player's
// record, or, in a library whose match player (template 1003) has none, the campaign player's
// (template 15). Touches on the level's walk stick walk the host's player and a drag beside
// it turns its view, as in the campaign; with no tuning every speed was zero and no touch
// moved or turned a match player.
TEST_F(TouchRange, InAMatchTheWalkStickAndADragWalkAndTurnThePlayerByTheCampaignTuning)
{
    MpManager mp;
    lantest::StartCapturingHost(mp);
    ASSERT_TRUE(mp.IsMultiplayerGame());
    auto library = std::make_shared<CComponentPlayerControl>();
    library->m_moveFactor = 20;
    library->m_strafeFactor = 20;
    library->m_lookSensitivityY = 60;
    library->m_look2SensitivityX = 0.1f;
    library->m_look2SensitivityY = 0.1f;
    STouchRange r(*m_bus, *m_source, false, {{15, "player", {}, {{43, true, library}}}}, true);
    const vector3df start = r.player.GetPosition();
    const float yaw = r.player.GetRotation().Z;
    // The walk stick pushed to the right for a second.
    CButton* stick = r.Layout()->GetMoveControl();
    ASSERT_NE(nullptr, stick);
    const auto centre = TouchCentre(stick->m_rect);
    platform::ScriptTouch(platform::ESE_TOUCH, 2, centre.X, centre.Y);
    r.Frame();
    for (int step = 1; step <= 4; ++step) {
        platform::ScriptTouch(platform::ESE_MOVE, 2, centre.X + 10 * step, centre.Y);
        r.Frame();
    }
    r.Frames(20);
    platform::ScriptTouch(platform::ESE_RELEASE, 2, centre.X + 40, centre.Y);
    r.Frames(2);
    EXPECT_GT(r.player.GetPosition().getDistanceFrom(start), 20.0f) << "the walk stick walked the player";
    EXPECT_FLOAT_EQ(yaw, r.player.GetRotation().Z) << "a walk does not turn";
    // A drag across the right half of the screen.
    platform::ScriptTouch(platform::ESE_TOUCH, 3, 600, 300);
    r.Frame();
    for (int step = 1; step <= 5; ++step) {
        platform::ScriptTouch(platform::ESE_MOVE, 3, 600 + 20 * step, 300);
        r.Frame();
    }
    platform::ScriptTouch(platform::ESE_RELEASE, 3, 700, 300);
    r.Frames(2);
    EXPECT_GT(std::fabs(TurnBetween(r.player.GetRotation().Z - yaw)), 5.0f) << "the drag turned the view";
}

TEST_F(TouchRange, TheJumpButtonAsksForAMidAirJumpAndAMenuOnTopHoldsTheHudsFrame)
{
    STouchRange r(*m_bus, *m_source);
    CButton* jump = r.Layout()->GetJumpControl();
    ASSERT_NE(nullptr, jump);
    EXPECT_FALSE(r.pc->m_jumpKeyReleasedInAir);
    // The range's sprite has no jump picture: the button takes a place of its own, clear of FIRE.
    jump->SetRect(vantry::core::rect<short>(950, 300, 1020, 380));
    TapControl(r, jump, 8);
    EXPECT_TRUE(r.Foot()->m_jumped);
    ASSERT_EQ(PlayerComponent::STATE_IN_AIR, r.pc->GetState());
    EXPECT_TRUE(r.pc->m_jumpKeyReleasedInAir);
    for (int f = 0; f < 100 && r.pc->GetState() != PlayerComponent::STATE_ON_GROUND; ++f)
        r.Frame();
    ASSERT_EQ(PlayerComponent::STATE_ON_GROUND, r.pc->GetState());
    EXPECT_FALSE(r.pc->m_jumpKeyReleasedInAir);

    PushState(GSK_INGAME_MENU);
    r.Foot()->ShowPowerUpInfo(nullptr, 5);
    r.Frames(3);
    EXPECT_EQ(2000, r.Foot()->GetPickUpTime());
    m_app->PopState();
    r.Frames(2);
    EXPECT_EQ(2000 - 2 * kRangeFrameMs, r.Foot()->GetPickUpTime());
}

// The level's blink of the HUD's power controls: while its countdown runs they are drawn on
// one frame in four, and the HUD's drawing counts it down by the frame time; then on every
// frame.
TEST_F(TouchRange, TheLevelsBlinkCountdownBlinksTheHudsPowerControls)
{
    STouchRange r(*m_bus, *m_source);
    r.world.level.m_blinkCountdown = 4 * m_app->m_frameStep - 1;
    int shown = 0;
    for (int f = 0; f < 4; ++f) {
        m_app->m_frameCounter = f;
        r.Foot()->Draw();
        shown += r.Foot()->Blinking() ? 0 : 1;
    }
    EXPECT_EQ(1, shown);
    EXPECT_LT(r.world.level.m_blinkCountdown, 0);
    m_app->m_frameCounter = 0;
    r.Foot()->Draw();
    EXPECT_FALSE(r.Foot()->Blinking());
}

// The carousel offers the weapons of the selector's slots in slot order, as a match's pick-up
// leaves them: a weapon on no slot (its slot emptied) or pushed off its slot by the pick-up's
// weapon stays available in the table but is no longer offered.
TEST_F(TouchRange, TheCarouselListsTheSlotsWeaponsNotTheWholeTable)
{
    STouchRange r(*m_bus, *m_source);
    CButtonHudSweep* carousel = r.Foot()->GetWeaponSelector();
    EXPECT_EQ(std::vector<int>({0, 1, 2}), carousel->GetValues());
    // The launcher's slot empties; then a pick-up puts the launcher on slot 0, the gun's, and
    // the level refreshes the carousel as the pick-up does.
    r.weapons->SetWeaponOnSlot(2, 0);
    r.weapons->SetWeaponOnSlot(0, kTouchLauncher);
    r.world.level.SetChangeWeaponButtonFrames();
    ASSERT_TRUE(r.weapons->IsAvailable(0)) << "the gun stays available in the table";
    EXPECT_EQ(std::vector<int>({2, 1}), carousel->GetValues()) << "the launcher on slot 0, then the rifle";
    ILevelInterfaceHost& host = r.world.level.GetInterfaces()->Host();
    EXPECT_EQ(3, host.GetWeaponIdCount());
    EXPECT_EQ(kTouchLauncher, host.GetWeaponIdAt(0));
    EXPECT_EQ(0, host.GetWeaponIdAt(2)) << "an empty slot";
}

// A scripted firing range: the player on foot, its weapon manager driven through the player's
// fire buttons, shoots pooled bullets at three dummies (a head body of factor 2) standing in a
// walled collision room, reloads, switches weapons and kills two of them; the achievements count
// the kills. The whole run is made twice and gives the same frame-by-frame trace.
namespace {

// The room, its bus and pools, the player and three dummies 400 units in front of it.
struct SFiringRange
{
    SFiringRange() : bytes(RangeLibrary()), objects(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr), player(1, 15)
    {
        platform::SRand(7);
        g_nRandomSeed = 7;
        SetCombatObjectManager(&objects);
        Application::GetInstance()->m_frameStep = kRangeFrameMs;
        // The range's own achievements; the application's come back at the end.
        previousTrophy = CGameTrophy::Singleton;
        trophy = std::make_unique<CGameTrophy>();
        world.Add(navfile::SampleRoom(false));
        poolRecord.m_pools = {{kRangeBullet, -1, 8, 0}, {kRangeHeavyBullet, -1, 8, 0}};
        world.level.Create(&poolRecord, &objects);
        world.level.RequestElementById(kRangeBullet);
        world.level.RequestElementById(kRangeHeavyBullet);
        world.level.InitPools(0, world.level.GetPoolsCount());
        world.level.SetPlayer(&player);
        // Shots count only from an active zone.
        zone.RegisterActive();
        player.SetZone(&zone);
        player.m_team = 1;
        pc = RangePlayerOnFoot(player, record, tuning, health);
        pc->Init();
        weapons = pc->GetWeaponManager();
        player.SetPosition(vector3df(500, 200, 0));
        dummies.push_back(std::make_unique<SRangeDummy>(50, vector3df(500, 600, 0)));
        dummies.push_back(std::make_unique<SRangeDummy>(51, vector3df(300, 600, 0)));
        dummies.push_back(std::make_unique<SRangeDummy>(52, vector3df(700, 600, 0)));
        Buses(0);
        for (int i = 0; i < 10 && pc->GetState() != PlayerComponent::STATE_ON_GROUND; ++i)
            Frame();
    }
    ~SFiringRange()
    {
        trophy.reset();
        CGameTrophy::Singleton = previousTrophy;
        dummies.clear();
        world.level.ResetPools();
        player.SetZone(nullptr);
        world.level.SetPlayer(nullptr);
        Application::GetInstance()->m_frameStep = 0;
        SetCombatObjectManager(nullptr);
    }

    // One frame: the player (and through it the weapon manager), the pooled bullets, the bus.
    // The weapon hangs at the player's eye (the tests have no scene to carry it there).
    void Frame()
    {
        const vector3df eye = player.GetPosition() + vector3df(0, 0, player.GetHeight());
        for (int i = 0; i < weapons->GetWeaponCount(); ++i) {
            if (CGameObject* o = weapons->GetEntry(i).object)
                o->SetPosition(eye);
        }
        pc->Update(kRangeFrameMs);
        world.level.UpdatePools(kRangeFrameMs);
        Buses(kRangeFrameMs);
        ++frame;
        Trace();
    }
    // The buses as the level runs them: the dummies' own (outside any zone they listen to the
    // program's bus directly), then the program's.
    void Buses(int dt)
    {
        for (auto& d : dummies)
            d->object.UpdateEvents(dt);
        bus.UpdateEvents(dt);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            Frame();
    }
    void LookAt(const vector3df& point)
    {
        pc->LookAt(point, kRangeFrameMs, 0);
        Frames(4);
    }
    // A press of the fire button, the weapon animation's fire key for each shot it counted,
    // and the release; then the bullets fly.
    void Shoot()
    {
        pc->m_firePressed = true;
        Frame();
        CWeaponComponent* weapon = weapons->GetCurrentWeapon();
        const CStatesSetComponent::SGameEvent key{0, 0};
        for (int i = 0; i < weapon->GetHeldShots(); ++i)
            weapon->OnEvent(7, &key);
        pc->m_fireReleased = true;
        Frames(3);
    }
    // The reload button and the reload animation's key.
    void Reload()
    {
        weapons->ReloadWeapon();
        const CStatesSetComponent::SGameEvent key{3, 0};
        weapons->GetCurrentWeapon()->OnEvent(7, &key);
        Frame();
    }
    void Trace()
    {
        CWeaponComponent* w = weapons->GetCurrentWeapon();
        char line[160];
        std::snprintf(line, sizeof line, "%d w%d c%d r%d | %.3f %.3f %.3f | look %.4f %.4f %.4f", frame,
                      weapons->GetCurrentWeaponType(), w != nullptr ? w->GetClipAmmo(0) : -9,
                      w != nullptr ? w->GetReserveAmmo(0) : -9, dummies.empty() ? 0.0f : dummies[0]->health->GetHealth(),
                      dummies.size() < 2 ? 0.0f : dummies[1]->health->GetHealth(),
                      dummies.size() < 3 ? 0.0f : dummies[2]->health->GetHealth(), player.GetRotation().X,
                      player.GetRotation().Y, player.GetRotation().Z);
        trace.emplace_back(line);
    }

    GlobalEventManager bus;
    std::unique_ptr<CGameTrophy> trophy;
    CGameTrophy* previousTrophy = nullptr;
    std::vector<unsigned char> bytes;
    CGameObjectManager objects;
    SCollisionWorld world;
    CComponentLevelPool poolRecord;
    CZone zone{1};
    CGameObject player;
    CComponentPlayerComponent record;
    CComponentPlayerControl tuning;
    CHealthComponent* health = nullptr;
    PlayerComponent* pc = nullptr;
    CWeaponManager* weapons = nullptr;
    std::vector<std::unique_ptr<SRangeDummy>> dummies;
    int frame = 0;
    std::vector<std::string> trace;
};

// The scripted run; the checks hold for every run, and the trace is returned.
std::vector<std::string> RunFiringRangeIn(SFiringRange& r);

std::vector<std::string> RunFiringRange()
{
    // The application a run makes goes with it (after the range and its bus); one made
    // before stays.
    const bool ownsApplication = !Application::HasInstance();
    std::vector<std::string> trace;
    {
        SFiringRange r;
        trace = RunFiringRangeIn(r);
    }
    if (ownsApplication)
        Application::SelfDestroy();
    return trace;
}

std::vector<std::string> RunFiringRangeIn(SFiringRange& r)
{
    EXPECT_EQ(PlayerComponent::STATE_ON_GROUND, r.pc->GetState());
    EXPECT_EQ(kRangeGun, r.weapons->GetCurrentWeaponType());
    CWeaponComponent* gun = r.weapons->GetCurrentWeapon();
    SRangeDummy& a = *r.dummies[0];
    SRangeDummy& b = *r.dummies[1];
    SRangeDummy& c = *r.dummies[2];

    // Two shots at the first dummy's head (40 x 2 each): 20 left, then dead.
    r.LookAt(a.Head());
    r.Shoot();
    EXPECT_FLOAT_EQ(20.0f, a.health->GetHealth());
    EXPECT_EQ(2, gun->GetClipAmmo(0));
    r.Shoot();
    EXPECT_TRUE(a.object.IsDead());
    EXPECT_EQ(1, r.trophy->m_counters[CGameTrophy::HEADSHOT_KILLS]);
    EXPECT_EQ(1, r.trophy->m_counters[CGameTrophy::PLAYER_KILLS]);
    EXPECT_EQ(1, r.trophy->m_killsByWeapon[kRangeGun]);

    // The last round of the clip into the second dummy's torso (40 x 1).
    r.LookAt(b.Torso());
    r.Shoot();
    EXPECT_FLOAT_EQ(60.0f, b.health->GetHealth());
    EXPECT_EQ(0, gun->GetClipAmmo(0));
    // An empty clip fires nothing.
    r.Shoot();
    EXPECT_FLOAT_EQ(60.0f, b.health->GetHealth());
    r.Reload();
    EXPECT_EQ(3, gun->GetClipAmmo(0));
    EXPECT_EQ(24, gun->GetReserveAmmo(0));

    // The rifle (60 a round) finishes the second dummy; the third is never hit.
    r.weapons->SetNextWeapon(true);
    r.Frames(3);
    EXPECT_EQ(kRangeRifle, r.weapons->GetCurrentWeaponType());
    r.Shoot();
    EXPECT_TRUE(b.object.IsDead());
    EXPECT_EQ(4, r.weapons->GetCurrentWeapon()->GetClipAmmo(0));
    EXPECT_FLOAT_EQ(100.0f, c.health->GetHealth());
    EXPECT_EQ(2, r.trophy->m_counters[CGameTrophy::PLAYER_KILLS]);
    EXPECT_EQ(1, r.trophy->m_counters[CGameTrophy::HEADSHOT_KILLS]);
    EXPECT_EQ(1, r.trophy->m_killsByWeapon[kRangeRifle]);
    // A shot into a corpse is no second kill.
    r.Shoot();
    EXPECT_EQ(2, r.trophy->m_counters[CGameTrophy::PLAYER_KILLS]);
    return r.trace;
}

} // namespace

TEST(FiringRange, ThePlayerShootsReloadsSwitchesAndKillsAndASecondRunTracesTheSame)
{
    const std::vector<std::string> first = RunFiringRange();
    if (HasFailure())
        return;
    const std::vector<std::string> second = RunFiringRange();
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(first[i], second[i]) << "frame " << i;
}

// A pooled enemy without a death fade goes back to its pool within its death, reset and alive
// again by the time the killing hit returns; the player's kill of it counts all the same, once.
TEST(FiringRange, AKillOfAPooledTargetThatGoesBackToItsPoolAtOnceCounts)
{
    const bool ownsApplication = !Application::HasInstance();
    {
        SFiringRange r;
        // Takes its objects back as a level pool does: disabled, reset and out of use.
        struct SHandBackPool : CGmObjPool
        {
            void FreeElement(CGameObject* object) override
            {
                object->Enable(false);
                object->Invalidate();
            }
        } pool;
        SRangeDummy& a = *r.dummies[0];
        a.object.m_pool = &pool;
        a.object.m_inUse = true;
        r.LookAt(a.Head());
        r.Shoot();
        EXPECT_TRUE(a.object.m_inUse);
        r.Shoot();
        EXPECT_FALSE(a.object.m_inUse) << "the dead target was not handed back";
        EXPECT_FLOAT_EQ(100.0f, a.health->GetHealth()) << "the pool did not reset it";
        EXPECT_EQ(1, r.trophy->m_counters[CGameTrophy::PLAYER_KILLS]);
        EXPECT_EQ(1, r.trophy->m_killsByWeapon[kRangeGun]);
        a.object.m_pool = nullptr;
    }
    if (ownsApplication)
        Application::SelfDestroy();
}

// A shot fired while the player rides a car (the player's chain of parent objects ends at an
// object with car physics) carries the car's speed: at 100 km/h it drifts 3.6 units a
// millisecond along the car's forward vector (here the room's x axis, across the shot).
TEST(FiringRange, AShotFromAMovingCarCarriesItsSpeed)
{
    const bool ownsApplication = !Application::HasInstance();
    std::vector<float> drift;
    for (const float kmh : {0.0f, 100.0f}) {
        SFiringRange r;
        r.dummies.clear();  // nothing in the way: the bullet flies on
        CGameObject car(60);
        auto* physics = new CCarPhysicsComponent(&car);
        car.AddComponent(physics);
        physics->m_CurrentSpeed = kmh;
        car.m_axisY = vector3df(1, 0, 0);
        CGameObject gun(61);
        gun.m_parentObject = &car;
        r.player.m_parentObject = &gun;
        r.Frame();
        CWeaponComponent* weapon = r.weapons->GetCurrentWeapon();
        const CStatesSetComponent::SGameEvent key{0, 0};
        weapon->OnEvent(7, &key);
        CProjectileComponent* bullet = nullptr;
        CGmObjPool* pool = r.world.level.GetPoolForTemplateID(kRangeBullet);
        for (unsigned i = 0; pool != nullptr && i < pool->Capacity() && bullet == nullptr; ++i) {
            auto* p = static_cast<CProjectileComponent*>(pool->Slot(i)->GetComponent(CProjectileComponent::TYPE));
            if (p != nullptr && p->IsInFlight())
                bullet = p;
        }
        ASSERT_NE(nullptr, bullet) << kmh;
        const vector3df start = bullet->GetPosition();
        bullet->Update(10);
        drift.push_back(bullet->GetPosition().X - start.X);
        r.player.m_parentObject = nullptr;
    }
    if (ownsApplication)
        Application::SelfDestroy();
    ASSERT_EQ(2u, drift.size());
    EXPECT_NEAR(0.0f, drift[0], 1e-3f);
    EXPECT_NEAR(3.6f * 10.0f, drift[1] - drift[0], 1e-3f);
}

// The player's weapons in the level's frame: the player stands in the walled sample room with a
// rocket launcher (lock time 300 ms) in hand, a gun and a scoped rifle, and a dummy the level
// lists in an active zone. The level's lock-on marker (library object 4508, whose model holds a
// "target" reticle and a "target_locked" one) shows its reticle as the lock builds, turns to its
// locked look when the lock is complete, and the sound manager plays
// "sfx_rocket_target_locked.wav" once, heard in the PCM output. A dummy that leaves the lock cone
// drops the lock and hides the marker; one that the level does not show as a target (its
// target-visible flag clear) is never locked. The fire button tells the on-foot interface that
// the player fired; on the rifle it zooms in through the level's sniper interface, and a weapon
// change while aiming takes the level out of it. The mine layer's preview lies on the surface
// aimed at and marks where the mine has no room.
namespace {

const int kLockLauncher = 330, kLockGun = 331, kLockRifle = 332;
// A mine layer whose preview (with "ok" and "bad" markers) shows where its mine (a body of
// radius 50) would land.
const int kLockMineLayer = 333, kLockPreview = 334, kLockMine = 335;
const int kLockTimeMs = 300;
const char* const kLockedSound = "sfx_rocket_target_locked.wav";

// The launcher (lock time 300 ms, a 30-degree cone) with an idle state, in hand, a gun and a
// rifle with a zoom-in state in the weapon manager's table; the marker, whose model file the
// scene builder below makes.
std::vector<unsigned char> LockLibrary()
{
    auto launcher = RangeWeapon("launcher", 2, -1);
    launcher->m_lockTime = kLockTimeMs;
    launcher->m_lockAngle = 30;
    auto states = std::make_shared<CComponentStateSet>();
    CContainerState idle;
    idle.m_name = "idle";
    idle.m_type = CWeaponComponent::ST_IDLE;
    idle.m_loop = true;
    states->m_states = {idle};
    auto scoped = std::make_shared<CComponentStateSet>(*states);
    CContainerState zoom;
    zoom.m_name = "zoom";
    zoom.m_type = CWeaponComponent::ST_AIM;
    scoped->m_states.push_back(zoom);
    auto marker = std::make_shared<CComponentMesh>();
    marker->m_fileName = "marker.bdae";
    auto manager = std::make_shared<CComponentWeaponManager>();
    manager->m_aimAssistLevels.resize(3);
    manager->m_slotCount = 4;
    manager->m_weapons = {{kLockLauncher, true, true}, {kLockGun, true, false}, {kLockRifle, true, false},
                          {kLockMineLayer, true, false}};
    auto layer = RangeWeapon("mine layer", 3, kLockMine);
    layer->m_placement = 1;
    layer->m_placementObjectId = kLockPreview;
    layer->m_placementOkNode = "ok";
    layer->m_placementBadNode = "bad";
    auto preview = std::make_shared<CComponentMesh>();
    preview->m_fileName = "preview.bdae";
    // The model in hand, which the weapon manager hangs below its root at the eye.
    auto arms = std::make_shared<CComponentMesh>();
    arms->m_fileName = "arms.bdae";
    auto mineSize = std::make_shared<CComponentActorsCollision>();
    mineSize->m_radius = 50.0f;
    mineSize->m_height = 10.0f;
    return golfile::WriteLibrary({
        {15, "player", {}, {}},
        {kLockLauncher, "launcher", {}, {{1, true, arms}, {12, true, states}, {58, true, launcher}}},
        {kLockGun, "gun", {}, {{58, true, RangeWeapon("gun", 3, -1)}}},
        {kLockRifle, "rifle", {}, {{12, true, scoped}, {58, true, RangeWeapon("rifle", 3, -1)}}},
        {kLockMineLayer, "mine layer", {}, {{1, true, arms}, {58, true, layer}}},
        {kLockPreview, "preview", {}, {{1, true, preview}}},
        {kLockMine, "mine", {}, {{11, true, mineSize}, {30, true, RangeBullet(100.0f)}}},
        {CLevel::TARGETING_EFFECT_TEMPLATE, "marker", {}, {{1, true, marker}}},
        {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, manager}}},
    });
}

// A model of a root with two named nodes below it: the marker's reticles, the preview's markers.
vantry::scene::ISceneNode* TwoNodeScene(const char* first, const char* second)
{
    auto* root = new vantry::scene::CEmptySceneNode(-1);
    for (const char* name : {first, second}) {
        auto* reticle = new vantry::scene::CEmptySceneNode(-1);
        reticle->setName(name);
        root->addChild(reticle);
        reticle->drop();
    }
    return root;
}

class LevelWeapons : public soundtest::SoundManagerTest
{
protected:
    void SetUp() override
    {
        soundtest::SoundManagerTest::SetUp();
        // Two seconds of a constant level: the output's value counts the plays.
        Start({soundtest::Effect(kLockedSound, 1000, 96000)});
        scene = vantry::adopt(new vantry::scene::CSceneManager(videoDriver.get(), nullptr, nullptr, nullptr, nullptr));
        // The game's scene: the weapons hang their previews below its root.
        previousScene = g_sceneManager;
        g_sceneManager = scene.get();
        previousBuilder = SetObjectSceneBuilder([](const char* file) -> vantry::scene::ISceneNode* {
            if (std::strcmp(file, "marker.bdae") == 0)
                return TwoNodeScene("target", "target_locked");
            if (std::strcmp(file, "arms.bdae") == 0)
                return new vantry::scene::CEmptySceneNode(-1);
            return std::strcmp(file, "preview.bdae") == 0 ? TwoNodeScene("ok", "bad") : nullptr;
        });
        world = std::make_unique<SCollisionWorld>();
        world->Add(navfile::SampleRoom(false));
        CLevel& level = world->level;
        level.SetSceneManager(scene.get());
        level.SetObjectManager(std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr));
        SetCombatObjectManager(level.GetObjectManager());
        level.CreatePlayers(1);
        player = level.GetPlayer();
        ASSERT_NE(nullptr, player);
        pc = RangePlayerOnFoot(*player, record, tuning, health);
        player->SetPosition(vector3df(500, 200, 0));
        level.Init();  // initialises the player and makes the marker
        ASSERT_NE(nullptr, level.GetTargetingEffect());
        weapons = pc->GetWeaponManager();
        ASSERT_EQ(kLockLauncher, weapons->GetCurrentWeaponType());
        zone = std::make_unique<testsupport::STargetZone>(level);
        for (int i = 0; i < 10 && pc->GetState() != PlayerComponent::STATE_ON_GROUND; ++i)
            Frame();
    }
    void TearDown() override
    {
        zone.reset();
        dummies.clear();
        world.reset();
        SetCombatObjectManager(nullptr);
        SetObjectSceneBuilder(previousBuilder);
        g_sceneManager = previousScene;
        scene.reset();
        soundtest::SoundManagerTest::TearDown();
    }

    // A dummy 400 units ahead of the player that rockets may lock onto, listed in the level's zone.
    SRangeDummy& AddDummy(int id)
    {
        dummies.push_back(std::make_unique<SRangeDummy>(id, vector3df(500, 600, 0)));
        dummies.back()->record.m_lockable = true;
        zone->List(dummies.back()->object);
        return *dummies.back();
    }
    // One level frame. The weapons hang below the weapon manager's root, which it carries to
    // the player's eye; their objects' own positions stay where they were made.
    void Frame() { world->level.Update(kRangeFrameMs); }
    bool Shown(const char* reticle) const
    {
        CGameObject* marker = world->level.GetTargetingEffect();
        vantry::scene::ISceneNode* node = scene->getSceneNodeFromName(reticle, marker->GetSceneNode());
        return marker->IsEnabled() && marker->IsVisible() && node != nullptr && node->isVisible();
    }

    vantry::intrusive_ptr<vantry::video::CNullDriver> videoDriver = vantry::test::makeNullDriver();
    vantry::intrusive_ptr<vantry::scene::CSceneManager> scene;
    ObjectSceneBuilder previousBuilder;
    vantry::scene::CSceneManager* previousScene = nullptr;
    std::vector<unsigned char> bytes = LockLibrary();
    std::unique_ptr<SCollisionWorld> world;
    CGameObject* player = nullptr;
    CComponentPlayerComponent record;
    CComponentPlayerControl tuning;
    CHealthComponent* health = nullptr;
    PlayerComponent* pc = nullptr;
    CWeaponManager* weapons = nullptr;
    CGameObject obstacle{70};
    std::vector<std::unique_ptr<SRangeDummy>> dummies;
    std::unique_ptr<testsupport::STargetZone> zone;
};

} // namespace

TEST_F(LevelWeapons, TheMarkerFollowsTheLockAndTheLockedSoundPlaysOnce)
{
    ASSERT_EQ(PlayerComponent::STATE_ON_GROUND, pc->GetState());
    EXPECT_FALSE(Shown("target"));
    SRangeDummy& dummy = AddDummy(50);
    CWeaponComponent* launcher = weapons->GetCurrentWeapon();

    // The first frame on the dummy starts the lock: the marker follows its body, reticle shown.
    Frame();
    ASSERT_EQ(&dummy.object, weapons->GetAimTarget().m_target);
    EXPECT_EQ(&dummy.object, launcher->GetLockedObject());
    EXPECT_TRUE(Shown("target"));
    EXPECT_FALSE(Shown("target_locked"));
    EXPECT_NE(nullptr, world->level.m_targetBody);
    EXPECT_EQ(0, Level(2));  // no sound while the lock builds

    // After the lock time the locked reticle replaces the other and the sound plays, once,
    // however long the lock holds.
    for (int ms = 0; ms <= kLockTimeMs; ms += kRangeFrameMs)
        Frame();
    EXPECT_TRUE(Shown("target_locked"));
    EXPECT_FALSE(Shown("target"));
    EXPECT_EQ(1000, Level(2));
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_TRUE(Shown("target_locked"));
    EXPECT_EQ(1000, Level(2));
    EXPECT_EQ(1, manager->GetEmittersCount());

    // The dummy steps aside, out from under the crosshair but within half the lock cone as seen
    // from the weapon in hand at the eye: the complete lock holds. The player aims alone here
    // (the aim assist would pull the view back onto the dummy).
    std::unique_ptr<CGameSettings> settings;
    if (CGameSettings::Singleton == nullptr)
        settings = std::make_unique<CGameSettings>();
    const int assist = CGameSettings::Singleton->m_aimAssist;
    CGameSettings::Singleton->m_aimAssist = 0;
    dummy.object.SetPosition(vector3df(550, 600, 0));
    dummy.target->Update(0);
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(nullptr, weapons->GetAimTarget().m_target);
    EXPECT_EQ(&dummy.object, launcher->GetLockedObject());
    EXPECT_TRUE(Shown("target_locked"));
    CGameSettings::Singleton->m_aimAssist = assist;

    // The dummy steps far out of the cone: the lock is lost and the marker goes.
    dummy.object.SetPosition(vector3df(900, 250, 0));
    dummy.target->Update(0);
    Frame();
    EXPECT_EQ(nullptr, launcher->GetLockedObject());
    EXPECT_FALSE(Shown("target_locked"));
    EXPECT_EQ(nullptr, world->level.m_targetBody);
    EXPECT_FALSE(world->level.m_lockSoundPlayed);
}

// A complete lock that passes straight to another target (no shot, no loss between): the marker
// starts over on the new target with its building look, and when that lock completes it takes
// its locked look again. A lock-on is only seen through the marker, as the crosshair is hidden
// while a lock builds or holds.
TEST_F(LevelWeapons, ALockPassedStraightToAnotherTargetShowsItsLockedLookAgain)
{
    ASSERT_EQ(PlayerComponent::STATE_ON_GROUND, pc->GetState());
    std::unique_ptr<CGameSettings> settings;
    if (CGameSettings::Singleton == nullptr)
        settings = std::make_unique<CGameSettings>();
    const int assist = CGameSettings::Singleton->m_aimAssist;
    CGameSettings::Singleton->m_aimAssist = 0;  // the player aims alone, straight ahead
    SRangeDummy& first = AddDummy(50);
    CWeaponComponent* launcher = weapons->GetCurrentWeapon();
    for (int ms = 0; ms <= kLockTimeMs + kRangeFrameMs; ms += kRangeFrameMs)
        Frame();
    ASSERT_EQ(&first.object, launcher->GetLockedObject());
    ASSERT_TRUE(Shown("target_locked"));

    // The first target walks off and a second one steps under the crosshair in the same frame.
    first.object.SetPosition(vector3df(900, 250, 0));
    first.target->Update(0);
    SRangeDummy& second = AddDummy(51);
    Frame();
    ASSERT_EQ(&second.object, weapons->GetAimTarget().m_target);
    EXPECT_EQ(&second.object, launcher->GetLockedObject());
    EXPECT_TRUE(Shown("target"));
    EXPECT_FALSE(Shown("target_locked"));

    for (int ms = 0; ms <= kLockTimeMs + kRangeFrameMs; ms += kRangeFrameMs)
        Frame();
    EXPECT_EQ(&second.object, launcher->GetLockedObject());
    EXPECT_TRUE(Shown("target_locked")) << "the second lock is complete: the marker must say so";
    EXPECT_FALSE(Shown("target"));
    CGameSettings::Singleton->m_aimAssist = assist;
}

TEST_F(LevelWeapons, ATargetNotShownAsOneIsNeitherAimedAtNorLocked)
{
    ASSERT_EQ(PlayerComponent::STATE_ON_GROUND, pc->GetState());
    SRangeDummy& dummy = AddDummy(50);
    dummy.object.SetTargetVisible(false);  // as a static shooter or the cloaked commander
    for (int ms = 0; ms <= 2 * kLockTimeMs; ms += kRangeFrameMs)
        Frame();
    EXPECT_EQ(nullptr, weapons->GetAimTarget().m_target);
    EXPECT_EQ(nullptr, weapons->GetCurrentWeapon()->GetLockedObject());
    EXPECT_FALSE(Shown("target"));
    EXPECT_FALSE(Shown("target_locked"));
    EXPECT_EQ(0, Level(2));
}

TEST_F(LevelWeapons, AWeaponChangeWhileAimingLeavesTheSniperView)
{
    CLevel& level = world->level;
    level.WeaponAim();
    ASSERT_EQ(level.m_sniperInterface, level.m_currentInterface);
    // The change is asked for; it happens once the launcher is put away.
    weapons->SetNextWeapon(false);
    EXPECT_EQ(level.m_normalInterface, level.m_currentInterface);
    Frame();
    EXPECT_EQ(level.m_normalInterface, level.m_currentInterface);
}

TEST_F(LevelWeapons, TheFireButtonTellsTheInterfaceAndOnAScopedWeaponZoomsInThroughTheLevel)
{
    CLevel& level = world->level;
    CLevelInterfaceNormal* foot = level.GetInterfaces()->Normal();
    ASSERT_NE(nullptr, foot);
    foot->m_shot = false;
    pc->m_firePressed = true;
    Frame();
    EXPECT_TRUE(foot->m_shot);  // the shooting tutorial's step ends on it
    pc->m_fireReleased = true;
    Frame();

    weapons->ForceChangeWeapon(weapons->GetWeaponIndexById(kLockRifle));
    ASSERT_EQ(kLockRifle, weapons->GetCurrentWeaponType());
    Frame();
    ASSERT_EQ(level.m_normalInterface, level.m_currentInterface);
    pc->m_firePressed = true;
    Frame();
    EXPECT_EQ(level.m_sniperInterface, level.m_currentInterface);
    const CGameObject* rifle = weapons->GetEntry(weapons->GetCurrentWeaponIndex()).object;
    const auto* states = dynamic_cast<const CStatesSetComponent*>(rifle->GetComponent(CStatesSetComponent::TYPE));
    ASSERT_NE(nullptr, states);
    EXPECT_EQ(CWeaponComponent::ST_AIM, states->GetCurrentStateTypeOnSlot(0));
}

TEST_F(LevelWeapons, TheMineLayersPreviewMarksWhereTheMineHasNoRoom)
{
    // A post of radius 30 that is no target (the aim passes it) stands in the zone.
    obstacle.SetPosition(vector3df(500, 600, 0));
    obstacle.m_bodyRadius = 30.0f;
    zone->List(obstacle);
    weapons->ForceChangeWeapon(weapons->GetWeaponIndexById(kLockMineLayer));
    ASSERT_EQ(kLockMineLayer, weapons->GetCurrentWeaponType());
    vantry::scene::ISceneNode* ok = scene->getSceneNodeFromName("ok", scene->getRootSceneNode());
    vantry::scene::ISceneNode* bad = scene->getSceneNodeFromName("bad", scene->getRootSceneNode());
    ASSERT_NE(nullptr, ok);
    ASSERT_NE(nullptr, bad);
    vantry::scene::ISceneNode* preview = ok->getParent();
    struct SCase
    {
        const char* what;
        vector3df aim;
        bool valid;
        vector3df normal;  // of the surface aimed at, into the room
    };
    static const SCase cases[] = {
        {"the floor beside the post", vector3df(500, 560, 0), false, vector3df(0, 0, 1)},  // 40 from it: 50 + 30 needed
        {"the open floor", vector3df(500, 400, 0), true, vector3df(0, 0, 1)},
        {"the far wall", vector3df(500, 800, 150), false, vector3df(0, -1, 0)},  // no floor: too steep
    };
    for (const SCase& c : cases) {
        pc->LookAt(c.aim, kRangeFrameMs, 0);
        for (int i = 0; i < 6; ++i)
            Frame();
        EXPECT_EQ(c.valid, ok->isVisible()) << c.what;
        EXPECT_EQ(!c.valid, bad->isVisible()) << c.what;
        // The preview lies on the surface: its z axis along the surface's normal, out of it.
        preview->updateAbsolutePosition(false);
        vector3df up(0, 0, 1);
        preview->getAbsoluteTransformation().rotateVect(up);
        EXPECT_NEAR(1.0f, up.dotProduct(c.normal), 1e-3f)
            << c.what << ": its z axis is (" << up.X << ", " << up.Y << ", " << up.Z << ")";
    }
}
