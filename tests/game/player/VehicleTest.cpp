// The mounted-gun mode over a gun body that clamps its own angles (yaw -60..60, pitch
// -10..30) and a real weapon component: look input turns the body within its limits, a timed
// look-at turns it linearly after its hold, fire edges fire the gun with a spread that grows
// and recovers, leaving puts the player on the ground under the camera (or leaves it above a
// hole), and the player's death returns it to foot. The gun's model camera becomes the view,
// its near plane five centimetres of the level away.
#include "engine/collada/CColladaDatabase.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "game/ai/CAIController.h"
#include "game/ai/CMachineGunAIComponent.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/CMemoryStream.h"
#include "game/app/EvGeneric.h"
#include "game/app/GlobalEventManager.h"
#include "game/collision/CActorsCollisionComponent.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButton.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CLevelInterfaceMachineGun.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/InputEvents.h"
#include "game/controls/TouchScreenBase.h"
#include "game/controls/TouchScreenWin32.h"
#include "game/level/CCustomCameraSceneNode.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/MachineRecords.h"
#include "game/objects/PlayerRecords.h"
#include "game/objects/StateSetRecord.h"
#include "game/objects/WeaponRecords.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/player/CCollidable.h"
#include "game/player/CCollisionBodyCar.h"
#include "game/player/CCollisionManagerCar.h"
#include "game/player/CPlayerBikeComponent.h"
#include "game/player/CPlayerCarComponent.h"
#include "game/player/CPlayerControl.h"
#include "game/player/CPlayerControlledFlyComponent.h"
#include "game/player/CPlayerMachineGunComponent.h"
#include "game/player/CPlayerMechComponent.h"
#include "game/player/CarSounds.h"
#include "game/player/PlayerModeSwitches.h"
#include "game/player/PlayerVehicleSeams.h"
#include "game/player/VehicleFrame.h"
#include "game/script/CLuaScriptManager.h"
#include "game/states/vqGameState.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tests/game/objects/ByteFixture.h"
#include "tests/game/player/CarTestSupport.h"
#include "tests/game/player/ModeRoomSupport.h"
#include "tests/game/player/ScopedSettings.h"
#include "tests/game/sound/SoundManagerFixture.h"
#include "tests/support/TargetDummy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using vantry::core::vector3df;
using vantry::core::quaternion;
using navfile::SCollisionRecord;
using vantry::core::aabbox3df;
using vantry::core::line3df;
using vantry::core::triangle3df;

namespace {

class SGunBody : public IComponent, public IMountedGunBody
{
public:
    explicit SGunBody(CGameObject* owner) : IComponent(CPlayerMachineGunComponent::GUN_AI_TYPE, owner) {}
    float& BodyYaw() override { return yaw; }
    float& BodyPitch() override { return pitch; }
    void RotateBodyYaw(float d) override { yaw = std::clamp(Wrap(yaw + d), -60.0f, 60.0f); }
    void RotateBodyPitch(float d) override { pitch = std::clamp(Wrap(pitch + d), -10.0f, 30.0f); }
    void ReservedBy(CGameObject* object) override { reservedBy = object; }
    void Deactivate() override { ++deactivations; }
    vantry::scene::ISceneNode* GetBodyNode() const override { return nullptr; }

    static float Wrap(float a)
    {
        while (a > 180.0f)
            a -= 360.0f;
        while (a < -180.0f)
            a += 360.0f;
        return a;
    }
    float yaw = 0.0f;
    float pitch = 0.0f;
    CGameObject* reservedBy = nullptr;
    int deactivations = 0;
};

class SAIFlag : public IAIControllerFlag
{
public:
    void SetPlayerOnFootFlag(bool on) override { flag = on; }
    int flag = -1;
};

// A vehicle's gun: a clip of 100, unlimited ammunition, `fireModes` modes that launch nothing.
CComponentWeapon VehicleGunRecord(const char* name, int fireModes, bool continuous = false)
{
    CComponentWeapon r;
    r.m_name = name;
    r.m_clipSize = 100;
    r.m_maxAmmo = -1;
    r.m_maxRange = 5000;
    r.m_pelletCount = 1;
    r.m_damageFactor = 1.0f;
    r.m_fireModes.resize(static_cast<std::size_t>(fireModes));
    for (CContainerMultiFire& m : r.m_fireModes) {
        m.m_projectileId = -1;
        m.m_continuous = continuous;
    }
    return r;
}

// A player manning a gun at (500, 400, 0) (its eye 160 above); gun spread: max 10 degrees,
// growth 20 and recovery 10 degrees per second.
struct SGunRoom : SModeRoom
{
    // `walkingGun`: the gun has a states set with a resting and a walking idle state.
    explicit SGunRoom(bool continuous = false, bool walkingGun = false)
        : weaponRecord(VehicleGunRecord("mounted", 2, continuous)), gun(300)
    {
        body = new SGunBody(&gun);
        gun.AddComponent(body);
        if (walkingGun) {
            CContainerState idle;
            idle.m_name = "idle";
            idle.m_type = CWeaponComponent::ST_IDLE;
            idle.m_loop = true;
            CContainerState walk = idle;
            walk.m_name = "walk";
            walk.m_type = CWeaponComponent::ST_IDLE_MOVE;
            gunStates.m_states = {idle, walk};
            states = new CStatesSetComponent(&gun);
            states->SetTemplate(&gunStates);
            gun.AddComponent(states);
            states->Load(nullptr);
            states->Init();
        }
        weapon = new CWeaponComponent(&gun);
        weapon->SetTemplate(&weaponRecord);
        gun.AddComponent(weapon);
        weapon->Load(nullptr);
        weapon->Init();
        record.m_maxSpread = 10.0f;
        record.m_fireSpreadInc = 20.0f;
        record.m_spreadDec = 10.0f;
        mode = new CPlayerMachineGunComponent(&player);
        player.AddComponent(mode);
        mode->SetRecord(&record);
        mode->SetTuning(&tuning);
        mode->Init();
        mode->m_aiFlag = &flag;
        player.SetPosition(vector3df(500, 400, 0));
        mode->SetMachineGun(&gun);
        pc->SwitchToMode(mode);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            mode->Update(kModeFrameMs);
    }

    CComponentStateSet gunStates;
    CComponentWeapon weaponRecord;
    CComponentPlayerMachineGunComponent record;
    CGameObject gun;
    SGunBody* body = nullptr;
    CStatesSetComponent* states = nullptr;
    CWeaponComponent* weapon = nullptr;
    CPlayerMachineGunComponent* mode = nullptr;
    SAIFlag flag;
};

} // namespace

// A player who steps onto the gun in mid-stride stops walking: the gun's weapon, which follows
// the player's steps, stays at rest.
TEST(MountedGun, AStrideCutShortByTheGunLeavesItsWeaponAtRest)
{
    GlobalEventManager bus;
    SGunRoom room(false, true);
    room.pc->SwitchToMode(room.pc);
    bus.UpdateEvents(0);  // the on-foot control listens from now on
    for (int i = 0; i < 3; ++i)
        room.pc->Update(kModeFrameMs);
    bus.raiseSync(EvStickMove(EV_MOVE_STICK_MOVE, 0.0f, -1.0f));
    bus.UpdateEvents(0);
    room.pc->Update(kModeFrameMs);
    ASSERT_TRUE(room.pc->m_moved) << "the stick walks the player";

    room.pc->SwitchToMode(room.mode);
    bus.UpdateEvents(0);
    for (int i = 0; i < 3; ++i) {
        room.gun.Update(kModeFrameMs);
        room.mode->Update(kModeFrameMs);
        EXPECT_EQ(CWeaponComponent::ST_IDLE, room.states->GetCurrentStateTypeOnSlot(0)) << "frame " << i;
    }
}

TEST(MountedGun, EnteringReservesTheGunAndLeavingHandsItBack)
{
    SGunRoom room;
    EXPECT_TRUE(room.mode->IsEnabled());
    EXPECT_FALSE(room.pc->IsEnabled());
    EXPECT_EQ(&room.player, room.body->reservedBy);
    EXPECT_EQ(&room.gun, room.player.m_parentObject);
    EXPECT_EQ(&room.gun, room.player.m_usedObject) << "enemies aiming at the player set the gun aside";
    EXPECT_EQ(0, room.flag.flag);
    EXPECT_TRUE(room.weapon->IsEnabled());
    room.mode->Enable(false);
    EXPECT_EQ(nullptr, room.player.m_parentObject);
    EXPECT_EQ(nullptr, room.player.m_usedObject);
    EXPECT_EQ(1, room.body->deactivations);
    EXPECT_EQ(1, room.flag.flag);
    EXPECT_FALSE(room.weapon->IsEnabled());
}

TEST(MountedGun, WithoutAFlagOfItsOwnTheGunReachesTheLevelAIController)
{
    SGunRoom room;
    CAIController* ai = room.world.level.GetAIController();
    ASSERT_NE(nullptr, ai);
    room.mode->Enable(false);
    room.mode->m_aiFlag = nullptr;
    ai->SetSingleMeleeRule(true);
    room.pc->SwitchToMode(room.mode);
    EXPECT_FALSE(ai->GetSingleMeleeRule());
    room.mode->Enable(false);
    EXPECT_TRUE(ai->GetSingleMeleeRule());
}

TEST(MountedGun, LookInputTurnsTheGunBodyWithinItsLimits)
{
    struct SCase { const char* what; float yawRate, pitchRate, targetYaw; bool target; int frames; float yaw, pitch; };
    static const SCase cases[] = {
        // -(rate x 50) x 0.02 degrees a frame
        {"yaw rate 2: -2 a frame", 2.0f, 0.0f, 0.0f, false, 5, -10.0f, 0.0f},
        {"yaw rate 10 stops at the body's limit", 10.0f, 0.0f, 0.0f, false, 10, -60.0f, 0.0f},
        {"yaw rate -10 stops at the other limit", -10.0f, 0.0f, 0.0f, false, 10, 60.0f, 0.0f},
        {"pitch rate 4 stops at 30", 0.0f, 4.0f, 0.0f, false, 10, 0.0f, 30.0f},
        {"pitch rate -4 stops at -10", 0.0f, -4.0f, 0.0f, false, 10, 0.0f, -10.0f},
        {"an absolute target", 0.0f, 0.0f, 25.0f, true, 1, 25.0f, 0.0f},
        {"a target past the limit", 0.0f, 0.0f, 90.0f, true, 1, 60.0f, 0.0f},
    };
    for (const SCase& c : cases) {
        SGunRoom room;
        room.mode->m_yawRate = room.mode->m_yawRateTarget = c.yawRate;
        room.mode->m_pitchRate = c.pitchRate;
        room.mode->m_targetYaw = c.targetYaw;
        room.mode->m_targetSet = c.target ? 1.0f : 0.0f;
        const float ownerYawBefore = room.player.GetRotation().Z;
        room.Frames(c.frames);
        EXPECT_NEAR(c.yaw, room.body->yaw, 1e-4f) << c.what;
        EXPECT_NEAR(c.pitch, room.body->pitch, 1e-4f) << c.what;
        // The player takes the gun's angles, not the look input's.
        EXPECT_NEAR(c.yaw, room.player.GetRotation().Z, 1e-4f) << c.what << " " << ownerYawBefore;
    }
}

TEST(MountedGun, ALookAtTurnsLinearlyAfterItsHold)
{
    struct SCase { vector3df point; float yaw, pitch; };
    // The eye is at (500, 400, 160).
    static const SCase cases[] = {
        {vector3df(500, 1400, 160), 0.0f, 0.0f},
        {vector3df(1500, 1400, 160), -45.0f, 0.0f},
        {vector3df(-500, 1400, 160), 45.0f, 0.0f},
        {vector3df(500, 1400, 1160), 0.0f, 45.0f},
        {vector3df(500, -600, 160), 180.0f, 0.0f},
    };
    for (const SCase& c : cases) {
        SGunRoom room;
        room.mode->LookAt(c.point, 200, 0);
        // acos near 1 in single precision: a unit y of 0.99999994 is 0.02 degrees.
        EXPECT_NEAR(c.yaw, room.mode->m_targetYawGoal, 0.03f) << c.point.X << " " << c.point.Y << " " << c.point.Z;
        EXPECT_NEAR(c.pitch, room.mode->m_targetPitchGoal, 1e-3f) << c.point.X << " " << c.point.Y << " " << c.point.Z;
    }
    SGunRoom room;
    // (-1000, 1000, 1000) from the eye: yaw 45, pitch 90 - acos(1 / sqrt 3) = 35.26.
    room.mode->LookAt(vector3df(-500, 1400, 1160), 200, 100);
    EXPECT_EQ(100, room.mode->m_lookAtHoldTime);
    room.Frames(1); // held
    EXPECT_EQ(0.0f, room.body->yaw);
    room.Frames(1); // the hold has run out: the first 50 of 200 ms
    EXPECT_NEAR(0.25f * 45.0f, room.body->yaw, 1e-3f);
    EXPECT_NEAR(0.25f * 35.26439f, room.body->pitch, 1e-3f);
    room.Frames(2);
    EXPECT_NEAR(0.75f * 45.0f, room.body->yaw, 1e-3f);
    EXPECT_NEAR(0.75f * 35.26439f, room.body->pitch, 1e-3f);
    room.Frames(1); // exactly the target; the body holds the pitch at its limit
    EXPECT_NEAR(45.0f, room.body->yaw, 1e-3f);
    EXPECT_NEAR(30.0f, room.body->pitch, 1e-3f);
}

TEST(MountedGun, FireEdgesFireAndTheSpreadGrowsThenRecoversAfterAPause)
{
    SGunRoom room;
    room.weapon->SetSpreadAngle(0.0f);
    room.mode->m_firePressed = true;
    room.mode->m_fireHeld = true;
    room.Frames(1);
    EXPECT_EQ(1, room.mode->m_shotCount);
    EXPECT_NEAR(1.0f, room.weapon->GetSpreadAngle(), 1e-5f); // 50 x 20 x 0.001
    // Held on a weapon without continuous fire: no more shots, and after 300 ms the spread
    // shrinks by 0.5 a frame.
    static const float spreads[] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f};
    for (float expected : spreads) {
        room.Frames(1);
        EXPECT_NEAR(expected, room.weapon->GetSpreadAngle(), 1e-5f);
    }
    EXPECT_EQ(1, room.mode->m_shotCount);
    // Released and pressed in one frame: stops, then fires again.
    room.mode->m_fireReleased = true;
    room.mode->m_firePressed = true;
    room.Frames(1);
    EXPECT_EQ(2, room.mode->m_shotCount);
    EXPECT_FALSE(room.mode->m_fireReleased);
    // The second fire.
    room.mode->m_fireHeld = false;
    room.mode->m_fire2Pressed = true;
    room.Frames(1);
    EXPECT_EQ(3, room.mode->m_shotCount);
}

TEST(MountedGun, ContinuousFireShootsEveryFrameAndTheSpreadStopsAtItsMaximum)
{
    SGunRoom room(true);
    room.weapon->SetSpreadAngle(0.0f);
    room.mode->m_fireHeld = true;
    room.Frames(15);
    EXPECT_EQ(15, room.mode->m_shotCount);
    EXPECT_FLOAT_EQ(10.0f, room.weapon->GetSpreadAngle());
}

// The ground is looked for from a metre above the camera down to ten metres below: 100 and
// 1000 units for a body of 160 units, a hundredth of that for a body in metres, which 50 units
// over the room's floor stands above a hole.
TEST(MountedGun, LeavingPutsThePlayerOnTheGroundUnlessAboveAHole)
{
    struct SCase { float bodyHeight; vector3df at; vector3df after; };
    static const SCase cases[] = {
        {160.0f, vector3df(500, 400, 50), vector3df(500, 400, 0)},
        {160.0f, vector3df(5000, 400, 50), vector3df(5000, 400, 50)},
        {1.8f, vector3df(500, 400, 0.5f), vector3df(500, 400, 0)},
        {1.8f, vector3df(500, 400, 50), vector3df(500, 400, 50)},
    };
    for (const SCase& c : cases) {
        SGunRoom room;
        room.player.m_bodyHeight = c.bodyHeight;
        room.player.SetPosition(c.at);
        room.mode->Enable(false);
        EXPECT_NEAR(c.after.X, room.player.GetPosition().X, 1e-3f) << "body " << c.bodyHeight << " at " << c.at.Z;
        EXPECT_NEAR(c.after.Z, room.player.GetPosition().Z, 0.01f) << "body " << c.bodyHeight << " at " << c.at.Z;
    }
}

TEST(MountedGun, DamageReachesTheBaseAndDeathReturnsThePlayerToFoot)
{
    SGunRoom room;
    CDamage hit;
    hit.m_amount = 30.0f;
    room.player.ReceiveDamage(hit, false);
    EXPECT_LT(room.health->GetHealth(), 100.0f);
    room.health->SetHealth(0.0f);
    room.Frames(1);
    EXPECT_FALSE(room.mode->IsEnabled());
    EXPECT_TRUE(room.pc->IsEnabled());
    EXPECT_EQ(nullptr, room.player.m_parentObject);
}

// Manning a gun whose model holds a camera looks through that camera, its near plane five
// centimetres of the level away: 5 units in a level in centimetres, 0.05 in a level in metres,
// where five units would cut away the gun's barrel and whatever comes within five metres.
TEST(MountedGun, TheViewIsTheGunsCameraWithItsNearPlaneFiveCentimetresOfTheLevelAway)
{
    const struct { float bodyHeight; float nearPlane; } Rows[] = {{160.0f, 5.0f}, {1.8f, 0.05f}};
    for (const auto& row : Rows) {
        SGunRoom room;
        room.mode->Enable(false);
        room.pc->Enable(true);
        vantry::collada::CColladaDatabase db;
        auto* model = new vantry::scene::CEmptySceneNode(3);
        auto* gunCamera = new CCustomCameraSceneNode(db, nullptr);
        model->addChild(gunCamera);
        gunCamera->drop();
        room.gun.SetSceneNode(model);
        auto* own = new vantry::scene::CCameraSceneNode(2, vector3df(0, 0, 0), vector3df(0, 100, 0), false);
        CGameCamera camera;
        camera.SetVantryCamera(own);
        room.player.m_bodyHeight = row.bodyHeight;
        camera.Init(&room.player);
        room.mode->m_camera = &camera;
        room.mode->SetMachineGun(&room.gun);
        room.pc->SwitchToMode(room.mode);

        EXPECT_EQ(static_cast<vantry::scene::ICameraSceneNode*>(gunCamera), camera.GetCamera()) << "body " << row.bodyHeight;
        EXPECT_FLOAT_EQ(row.nearPlane, gunCamera->getNearValue()) << "body " << row.bodyHeight;
        room.mode->Enable(false);
        EXPECT_EQ(static_cast<vantry::scene::ICameraSceneNode*>(own), camera.GetCamera()) << "body " << row.bodyHeight;
        room.gun.SetSceneNode(nullptr);
        model->drop();
        own->drop();
    }
}

// The mounted gun's aim assist on its own state: a flagged body entering the capsule is taken
// after the new-target delay and the gun told to turn to its shot point, taken again after the
// same-target delay once each easing ends, and let go after the release delay when it leaves;
// an unflagged body or one behind the capsule's start draws nothing; level 0 switches it off;
// a record's delays and blend time at the ends of their ranges.
namespace {

// Delays of 300 ms (new target), 100 (same target) and 200 (release); easing back at 14 per
// second, towards a target at 14; turns of 99 ms (a camera turn rate of 10); a capsule of radius 200.
CContainerAutoAimCoefs GunAssistCoefs()
{
    CContainerAutoAimCoefs c;
    c.m_rayLength = 200;
    c.m_switchDelay = 300;
    c.m_keepDelay = 100;
    c.m_releaseDelay = 200;
    c.m_blendRateFree = 14.0f;
    c.m_blendRateTarget = 14.0f;
    c.m_blendTime = 10.0f;
    return c;
}

// A target object at `position` with one body of radius 15, flagged for the assist or not.
struct SGunAssistTarget
{
    SGunAssistTarget(const vector3df& position, bool flagged) : object(50)
    {
        record.m_targetable = true;
        record.m_flag2 = true;
        CContainerCapsule head;
        head.m_radius = 15.0f;
        head.m_damageFactor = 1.0f;
        head.m_flag = flagged;
        record.m_bodies = {head};
        object.SetPosition(position);
        component = new CTargetableComponent(&object);
        component->SetTemplate(&record);
        object.AddComponent(component);
        component->Load(nullptr);
        component->Init();
        component->OnObjActivate();
        component->Update(0);
        zone.List(object);
    }
    CComponentTargetable record;
    CGameObject object;
    CTargetableComponent* component = nullptr;
    // The level lists the target in one of its zones, where the aim looks for targets.
    CLevel level;
    testsupport::STargetZone zone{level};
};

struct SGunAssistRun
{
    std::vector<int> decisions;  // ms of each turn (+) or release (-)
    vector3df lastTurnPoint{0.0f, 0.0f, 0.0f};
    vector3df aimPoint{0.0f, 0.0f, 0.0f};
};

// 10-ms frames looking along +y from the origin; at `leaveMs` the target stops being one.
SGunAssistRun RunGunAssist(SGunAssistTarget* target, int untilMs, int leaveMs)
{
    SGunAssistRun run;
    const CContainerAutoAimCoefs coefs = GunAssistCoefs();
    CWeaponManager::SAimAssist state;
    CGameObject gunner(1);
    const quaternion look;
    for (int t = 10; t <= untilMs; t += 10) {
        if (target != nullptr && t == leaveMs)
            target->component->SetTargetable(false);
        vector3df turnPoint(0.0f, 0.0f, 0.0f);
        int turnTime = 0;
        CWeaponManager::UpdateTargetRayS(10, look, turnPoint, turnTime, vector3df(0.0f, 0.0f, 0.0f), run.aimPoint,
                                         5000.0f, state, coefs, false, true, &gunner);
        if (turnTime > 0) {
            run.decisions.push_back(t);
            run.lastTurnPoint = turnPoint;
            // 1 / (0.001 x 10) in floats lies just below 100: the turn takes 99 ms.
            EXPECT_EQ(99, turnTime);
        } else if (turnTime < 0) {
            run.decisions.push_back(-t);
        }
    }
    return run;
}

} // namespace

TEST(MountedGunAssist, TakesAFlaggedTargetAfterItsDelaysAndLetsItGo)
{
    SGunAssistTarget target(vector3df(40.0f, 1000.0f, 0.0f), true);
    const SGunAssistRun run = RunGunAssist(&target, 1000, 480);
    // New target at 300 ms; the easing (1/14 s) ends at 370 and the same target is taken again
    // 100 ms later; after it left, the release delay runs from the end of that easing.
    ASSERT_EQ(3u, run.decisions.size());
    EXPECT_EQ(300, run.decisions[0]);
    EXPECT_EQ(470, run.decisions[1]);
    EXPECT_EQ(-740, run.decisions[2]);
    // The turn goes to the body's shot point, beside the look ray.
    EXPECT_NEAR(1000.0f, run.lastTurnPoint.Y, 20.0f);
    EXPECT_GT(run.lastTurnPoint.X, 0.0f);
}

TEST(MountedGunAssist, WhatTheAssistDoesNotTurnTo)
{
    struct SCase { const char* what; vector3df position; bool flagged; };
    static const SCase cases[] = {
        {"an unflagged body", vector3df(40.0f, 1000.0f, 0.0f), false},
        // The capsule starts 280 ahead; 280 - 200 - 15 leaves a body at 40 out of it.
        {"a body before the capsule", vector3df(0.0f, 40.0f, 0.0f), true},
        {"a body beyond the range", vector3df(0.0f, 6000.0f, 0.0f), true},
    };
    for (const SCase& c : cases) {
        SGunAssistTarget target(c.position, c.flagged);
        const SGunAssistRun run = RunGunAssist(&target, 1000, -1);
        EXPECT_TRUE(run.decisions.empty()) << c.what;
        // The aim stays on the look ray, 10000 ahead.
        EXPECT_FLOAT_EQ(0.0f, run.aimPoint.X) << c.what;
        EXPECT_FLOAT_EQ(10000.0f, run.aimPoint.Y) << c.what;
    }
}

TEST(MountedGunAssist, LevelZeroOrNoRecordSwitchesItOff)
{
    SScopedSettings scoped;
    CGameSettings& settings = *scoped.settings;
    settings.m_aimAssist = 0;
    EXPECT_EQ(nullptr, CWeaponManager::GetAimAssistCoefs());
    settings.m_aimAssist = 2;
    // Without a weapon-manager record there is no entry either.
    if (CWeaponManager::GetRecord() == nullptr) {
        EXPECT_EQ(nullptr, CWeaponManager::GetAimAssistCoefs());
    }
}

TEST(MountedGunAssist, DelaysAndBlendTimesAtTheEndsOfTheirRanges)
{
    // A record's delays can be any int32 and its blend time any float. Delays at the int's
    // lowest run down without wrapping: the target is taken in the first frame. A blend time
    // whose turn time an int cannot hold turns for the int's limit; one that is not a number,
    // not at all.
    struct SCase
    {
        const char* what;
        float blendTime;
        int turnMs;
    };
    const SCase cases[] = {
        {"an ordinary blend time", 10.0f, 99},
        {"a blend time of 1e-30 ms", 1e-30f, INT32_MAX},
        {"a negative one as small", -1e-30f, INT32_MIN},
        {"not a number", std::nanf(""), 0},
    };
    for (const SCase& c : cases) {
        SGunAssistTarget target(vector3df(40.0f, 1000.0f, 0.0f), true);
        CContainerAutoAimCoefs coefs = GunAssistCoefs();
        coefs.m_switchDelay = coefs.m_keepDelay = coefs.m_releaseDelay = INT32_MIN;
        coefs.m_blendTime = c.blendTime;
        CWeaponManager::SAimAssist state;
        CGameObject gunner(1);
        vector3df turnPoint(0.0f, 0.0f, 0.0f);
        vector3df aimPoint(0.0f, 0.0f, 0.0f);
        int turnTime = 0;
        CWeaponManager::UpdateTargetRayS(10, quaternion(), turnPoint, turnTime, vector3df(0.0f, 0.0f, 0.0f), aimPoint,
                                         5000.0f, state, coefs, false, true, &gunner);
        EXPECT_EQ(c.turnMs, turnTime) << c.what;
        EXPECT_NEAR(1000.0f, turnPoint.Y, 20.0f) << c.what << ": the target taken in the first frame";
    }
}

// The mech mode in the walled sample room: the player keeps only the mech's damage share of a
// hit, the pitch stays within 20 degrees, footsteps play at most once every 500 ms, the mech
// drops onto the floor and walks, pushes actors aside (six pushes at most), fires once per
// press with a spread that shrinks on release, and its death returns the player to foot.
namespace {

// The player (health 200) piloting a mech of radius 40 and height 120 at (500, 400, 30):
// damage share 0.25, spread max 10, growth 20, recovery 10 degrees per second.
struct SMechRoom : SModeRoom
{
    // `walkingGun`: the gun has a states set with a resting and a walking idle state.
    explicit SMechRoom(bool walkingGun = false) : weaponRecord(VehicleGunRecord("mech gun", 2)), mech(400)
    {
        health->SetMaxHealth(200.0f);
        health->SetHealth(200.0f);
        mech.m_bodyRadius = 40.0f;
        mech.m_bodyHeight = 120.0f;
        if (walkingGun) {
            CContainerState idle;
            idle.m_name = "idle";
            idle.m_type = CWeaponComponent::ST_IDLE;
            idle.m_loop = true;
            CContainerState walk = idle;
            walk.m_name = "walk";
            walk.m_type = CWeaponComponent::ST_IDLE_MOVE;
            gunStates.m_states = {idle, walk};
            states = new CStatesSetComponent(&mech);
            states->SetTemplate(&gunStates);
            mech.AddComponent(states);
            states->Load(nullptr);
            states->Init();
        }
        weapon = new CWeaponComponent(&mech);
        weapon->SetTemplate(&weaponRecord);
        mech.AddComponent(weapon);
        weapon->Load(nullptr);
        weapon->Init();
        record.m_maxSpread = 10.0f;
        record.m_fireSpreadInc = 20.0f;
        record.m_spreadDec = 10.0f;
        record.m_damageFactor = 0.25f;
        mode = new CPlayerMechComponent(&player);
        player.AddComponent(mode);
        mode->SetRecord(&record);
        mode->SetTuning(&tuning);
        mode->Init();
        player.SetPosition(vector3df(500, 400, 30));
        mode->SetMech(&mech);
        pc->SwitchToMode(mode);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            mode->Update(kModeFrameMs);
    }
    int FramesUntilGrounded(int limit)
    {
        for (int i = 1; i <= limit; ++i) {
            Frames(1);
            if (mode->GetState() == CPlayerMechComponent::STATE_ON_GROUND)
                return i;
        }
        return -1;
    }

    int GunState() const { return states != nullptr ? states->GetCurrentStateTypeOnSlot(0) : -1; }

    CComponentStateSet gunStates;
    CComponentWeapon weaponRecord;
    CComponentPlayerMechComponent record;
    CGameObject mech;
    CStatesSetComponent* states = nullptr;
    CWeaponComponent* weapon = nullptr;
    CPlayerMechComponent* mode = nullptr;
};

} // namespace

TEST(Mech, ThePlayerKeepsOnlyTheDamageShareOfAHit)
{
    // God mode keeps the player whole in single player; a match ignores it and the armour
    // still takes its share.
    struct SCase { float share; float hit; bool god; bool match; float healthAfter; };
    static const SCase cases[] = {
        {0.25f, 40.0f, false, false, 190.0f}, {1.0f, 40.0f, false, false, 160.0f}, {0.0f, 40.0f, false, false, 200.0f},
        {0.25f, 40.0f, true, false, 200.0f},  {0.25f, 40.0f, true, true, 190.0f},
    };
    for (const SCase& c : cases) {
        SScopedSettings scoped;
        scoped.settings->m_cheats = c.god;
        MpManager match;
        if (c.match) {
            std::unique_ptr<Comms> comms(new Comms(&match));
            comms->StartServer_BT();
            match.AdoptComms(std::move(comms));
        }
        SMechRoom room;
        room.record.m_damageFactor = c.share;
        CDamage hit;
        hit.m_amount = c.hit;
        room.player.ReceiveDamage(hit, false);
        EXPECT_FLOAT_EQ(c.healthAfter, room.health->GetHealth()) << c.share << " god " << c.god << " match " << c.match;
        MpManager::Singleton = nullptr;
    }
}

TEST(Mech, AKillingBlowReachesThePlayerBaseSoGodModeKeepsThePilotAlive)
{
    // One blow of more than the player's health, inside the mech: the base shows the hit
    // flash either way, and under god mode gives the health back before the death goes on.
    for (bool god : {false, true}) {
        SScopedSettings scoped;
        scoped.settings->m_cheats = god;
        SMechRoom room;
        room.world.level.ResetInterfaceEffect();
        CDamage hit;
        hit.m_amount = 1000.0f;
        room.player.ReceiveDamage(hit, false);
        EXPECT_EQ(!god, room.player.IsDead()) << "god " << god;
        if (god) {
            EXPECT_TRUE(room.player.IsEnabled()) << "the player is no corpse";
        }
        EXPECT_FLOAT_EQ(god ? 200.0f : -800.0f, room.health->GetHealth()) << "god " << god;
        EXPECT_EQ(100, room.world.level.m_interfaceEffectAlpha) << "god " << god << ": the hit flash";
    }
}

TEST(Mech, ThePitchNeverLeavesTwentyDegrees)
{
    for (float rate : {10.0f, -10.0f, 0.5f}) {
        SMechRoom room;
        room.mode->m_pitchRate = rate;
        room.Frames(10);
        const float expected = std::fabs(rate * 10.0f) < 20.0f ? rate * 10.0f : std::copysign(20.0f, rate);
        EXPECT_NEAR(expected, room.player.GetRotation().X, 1e-4f) << rate;
        EXPECT_EQ(room.player.GetRotation(), room.mech.GetRotation()) << rate;
    }
}

TEST(Mech, AFootstepPlaysAtMostOnceEvery500ms)
{
    SMechRoom room;
    ASSERT_GT(room.FramesUntilGrounded(20), 0);
    room.mode->m_stepTimer = 0;
    room.mode->PlayStepSound();
    EXPECT_EQ(500, room.mode->m_stepTimer);
    // 450 ms later the timer still runs: a step then plays nothing and keeps the timer.
    room.Frames(9);
    EXPECT_EQ(50, room.mode->m_stepTimer);
    room.mode->PlayStepSound();
    EXPECT_EQ(50, room.mode->m_stepTimer);
    room.Frames(1);
    room.mode->PlayStepSound();
    EXPECT_EQ(500, room.mode->m_stepTimer);
}

// The mech weapon's walk animation raises key 34 at each step: the pilot's mech mode plays a
// footstep (and starts its 500 ms wait).
TEST(Mech, TheWeaponsStepKeyPlaysAFootstep)
{
    SMechRoom room;
    ASSERT_GT(room.FramesUntilGrounded(20), 0);
    room.mode->m_stepTimer = 0;
    const CStatesSetComponent::SGameEvent step{34, 0};
    room.weapon->OnEvent(7, &step);
    EXPECT_EQ(500, room.mode->m_stepTimer);
}

// The mech's gun walks with the mech's steps, which the pilot's move stick makes: it sways while
// the mech walks and settles in the frame after the stick is let go, raising its step key, which
// plays the pilot's footstep. Each frame runs as the level's does: the zone's objects (the mech
// and its gun) first, then the player's mode.
TEST(Mech, TheGunWalksWhileTheStickWalksTheMechAndStepsWhenItStops)
{
    GlobalEventManager bus;
    SMechRoom room(true);
    bus.UpdateEvents(0);  // the pilot's control listens from now on
    const auto frame = [&room] {
        room.mech.Update(kModeFrameMs);
        room.mode->Update(kModeFrameMs);
    };
    for (int i = 0; i < 20 && room.mode->GetState() != CPlayerMechComponent::STATE_ON_GROUND; ++i)
        frame();
    ASSERT_EQ(CPlayerMechComponent::STATE_ON_GROUND, room.mode->GetState());
    frame();
    frame();
    ASSERT_EQ(CWeaponComponent::ST_IDLE, room.GunState()) << "standing, the gun rests";

    bus.raiseSync(EvStickMove(EV_MOVE_STICK_MOVE, 0.0f, -1.0f));  // forward
    bus.UpdateEvents(0);
    const vector3df start = room.mech.GetPosition();
    frame();
    frame();
    EXPECT_GT(room.mech.GetPosition().Y, start.Y + 10.0f) << "the stick walks the mech";
    EXPECT_EQ(CWeaponComponent::ST_IDLE_MOVE, room.GunState()) << "the gun sways with the steps";
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_EQ(CWeaponComponent::ST_IDLE_MOVE, room.GunState());
    ASSERT_LE(room.mode->m_stepTimer, 0) << "no footstep waits";

    bus.raiseSync(EvStickReleased(EV_MOVE_STICK_RELEASED));
    bus.UpdateEvents(0);
    frame();
    frame();
    EXPECT_EQ(CWeaponComponent::ST_IDLE, room.GunState()) << "the mech stopped: the gun rests";
    // The gun's step key played the footstep in the mech's update, 50 ms before the mode's.
    EXPECT_EQ(450, room.mode->m_stepTimer);
}

TEST(Mech, TheMechSettlesOnTheFloorAndWalksAlongItsFacing)
{
    SMechRoom room;
    ASSERT_GT(room.FramesUntilGrounded(20), 0);
    const vector3df start = room.mech.GetPosition();
    // The player's top at the top of the mech's ellipsoid: 120 + 80 - 160 above the mech.
    EXPECT_NEAR(start.Z + 40.0f, room.player.GetPosition().Z, 1e-3f);
    room.mode->m_moveY = 10.0f; // 0.2 units per ms forward (+y)
    room.Frames(5);
    EXPECT_TRUE(room.mode->m_moved);
    EXPECT_NEAR(start.Y + 50.0f, room.mech.GetPosition().Y, 1.0f);
    EXPECT_NEAR(start.X, room.mech.GetPosition().X, 1e-3f);
    room.mode->m_moveY = 0.0f;
    room.Frames(1);
    EXPECT_FALSE(room.mode->m_moved);
}

// A unit of the stick's push walks the mech 20 cm/s whatever the level's unit, judged by the
// pilot's body: 0.02 units a ms under a pilot of 160 units (centimetres), a hundredth of it
// under one 1.8 high (metres), where the centimetre figure walked it a hundred times too fast.
TEST(Mech, AUnitOfPushWalksTwentyCentimetresASecondInCentimetresAndInMetres)
{
    struct SCase { float pilotHeight; float walked; };
    static const SCase Cases[] = {{160.0f, 50.0f}, {1.8f, 0.5f}};
    for (const SCase& c : Cases) {
        SMechRoom room;
        room.player.m_bodyHeight = c.pilotHeight;
        ASSERT_GT(room.FramesUntilGrounded(20), 0) << c.pilotHeight;
        const vector3df start = room.mech.GetPosition();
        room.mode->m_moveY = 10.0f;  // 2 m/s for 250 ms
        room.Frames(5);
        EXPECT_NEAR(start.Y + c.walked, room.mech.GetPosition().Y, 0.02f * c.walked) << c.pilotHeight;
    }
}

TEST(Mech, WalkingIntoAnActorPushesTheMechAroundIt)
{
    SMechRoom room;
    ASSERT_GT(room.FramesUntilGrounded(20), 0);
    CZone zone(1);
    room.mech.SetZone(&zone);
    CGameObject actor(301, 2001);
    actor.AddComponent(new CActorsCollisionComponent(&actor));
    actor.m_bodyRadius = 30.0f;
    const vector3df at = room.mech.GetPosition();
    actor.SetPosition(vector3df(at.X + 20.0f, at.Y + 120.0f, at.Z));
    zone.m_objects.push_back(&actor);
    room.mode->MoveTo(vector3df(at.X, at.Y + 40.0f, at.Z), true);
    EXPECT_GE(room.mode->m_lastPushCount, 1);
    EXPECT_LE(room.mode->m_lastPushCount, CPlayerMechComponent::MAX_PUSHES);
    const vector3df p = room.mech.GetPosition();
    // Out to 1.7 x 40 + 30 + 1 from the actor, horizontally.
    const float d = std::hypot(p.X - actor.GetPosition().X, p.Y - actor.GetPosition().Y);
    EXPECT_GE(d, 68.0f + 30.0f + 1.0f - 0.5f);
    zone.m_objects.clear();
    room.mech.SetZone(nullptr);
}

TEST(Mech, APressFiresOnceAndAReleaseShrinksTheSpreadToNoLessThanZero)
{
    SMechRoom room;
    room.weapon->SetSpreadAngle(0.0f);
    room.mode->m_firePressed = true;
    room.mode->m_fireHeld = true;
    room.Frames(3);
    EXPECT_EQ(1, room.mode->m_shotCount[0]);
    EXPECT_NEAR(1.0f, room.weapon->GetSpreadAngle(), 1e-5f);
    room.mode->m_fire2Pressed = true;
    room.Frames(1);
    EXPECT_EQ(1, room.mode->m_shotCount[1]);
    EXPECT_NEAR(2.0f, room.weapon->GetSpreadAngle(), 1e-5f);
    room.mode->m_fireHeld = false;
    for (float expected : {1.5f, 1.0f, 0.5f, 0.0f, 0.0f}) {
        room.mode->m_fireReleased = true;
        room.Frames(1);
        EXPECT_NEAR(expected, room.weapon->GetSpreadAngle(), 1e-5f);
    }
}

TEST(Mech, TheMechsDeathReturnsThePlayerToFoot)
{
    SMechRoom room;
    EXPECT_FALSE(room.pc->IsEnabled());
    EXPECT_TRUE(room.mech.IsEnabled());
    room.mech.SetDead(true);
    room.Frames(1);
    EXPECT_FALSE(room.mode->IsEnabled());
    EXPECT_TRUE(room.pc->IsEnabled());
    EXPECT_FALSE(room.mech.IsVisible());
}

TEST(Mech, ThePilotSwitchesTheLevelAIControllersSingleMeleeRuleOffUntilItLeaves)
{
    SMechRoom room;
    CAIController* ai = room.world.level.GetAIController();
    ASSERT_NE(nullptr, ai);
    ASSERT_EQ(ai, CAIController::Singleton);
    // The room put the player in the mech through no flag of its own: the level's controller
    // heard it.
    EXPECT_FALSE(ai->GetSingleMeleeRule());
    room.mode->Enable(false);
    EXPECT_TRUE(ai->GetSingleMeleeRule());
    room.pc->SwitchToMode(room.mode);
    EXPECT_FALSE(ai->GetSingleMeleeRule());
    room.mech.SetDead(true);
    room.Frames(1);
    EXPECT_TRUE(ai->GetSingleMeleeRule());
}

TEST(Mech, ACinematicLookAtTurnsTheMechAndLocksTheTurningInput)
{
    SMechRoom room;
    // From facing +y to facing +x in 200 ms; a yaw rate meanwhile changes nothing.
    const vector3df eye = room.player.GetPosition() + vector3df(0, 0, 160);
    room.mode->CinematicLookAt(eye + vector3df(1000, 0, 0), 200);
    room.mode->m_yawRate = room.mode->m_yawRateTarget = 10.0f;
    room.Frames(2);
    const vector3df half = room.player.m_axisY;
    EXPECT_NEAR(std::sqrt(0.5f), half.X, 1e-3f);
    EXPECT_NEAR(std::sqrt(0.5f), half.Y, 1e-3f);
    room.Frames(2); // the whole 200 ms: facing +x, still locked
    EXPECT_NEAR(1.0f, room.player.m_axisY.X, 1e-4f);
    EXPECT_TRUE(room.mode->m_cinematicLookAt);
    room.mode->m_yawRate = room.mode->m_yawRateTarget = 0.0f;
    room.Frames(1); // past the end: the turn is over
    EXPECT_NEAR(1.0f, room.player.m_axisY.X, 1e-4f);
    EXPECT_FALSE(room.mode->m_cinematicLookAt);
    EXPECT_EQ(room.player.GetRotation(), room.mech.GetRotation());
    // Over: the turning input works again.
    const float yaw = room.player.GetRotation().Z;
    room.mode->m_yawRate = room.mode->m_yawRateTarget = 1.0f;
    room.Frames(1);
    EXPECT_NE(yaw, room.player.GetRotation().Z);
}

TEST(Mech, OnlyASkippableCinematicShowsItsSkipButtonWhileThePilotIsInIt)
{
    struct SCase { bool skippable; bool shownInIt; };
    static const SCase cases[] = {{true, true}, {false, false}};
    for (const SCase& c : cases) {
        SMechRoom room;
        room.world.level.Init();  // the level's buttons, the skip button disabled
        CButton* skip = room.world.level.GetSkipCinematicButton();
        ASSERT_NE(nullptr, skip);
        room.world.level.StartCinematic(vector3df(0, 0, 0), c.skippable);
        room.mode->StartCinematic(vector3df(0, 0, 0));
        EXPECT_EQ(c.shownInIt, skip->IsEnabled()) << c.skippable;
        room.mode->EndCinematic();
        EXPECT_FALSE(skip->IsEnabled()) << c.skippable;
    }
}

// The vehicle modes against the level's own interfaces and the real gun AI: manning the gun,
// piloting the mech and riding the bike make their interfaces current with their controls set,
// leaving brings the on-foot interface back with what the vehicle had turned off; the real gun
// AI is the mounted gun's body; the car takes its move values from the player's input events
// and hands the jump control back when left; god mode keeps the mech pilot's health whole.
namespace {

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
    explicit SRealGun(int fireModes) : weaponRecord(VehicleGunRecord("vehicle gun", fireModes))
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
    CComponentWeapon weaponRecord = VehicleGunRecord("vehicle gun", 2);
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

// A finger on the walk stick lifted in the very frame in which the player leaves the on-foot
// mode for the mech, the car or the steered fall: the frame drains its touches before the level
// switches (the lift comes first), or the lift comes with the next frame's touches. Either way,
// once the bus has delivered, the stick is let go and the new mode moves nothing; a finger that
// stays down keeps steering the new mode. The touches come through the platform's ring to the
// controls of the state on top, the events through the bus, as in a running level.
namespace {

// The in-game state on top of the stack, with which the level's controls register.
class SStickInGameState : public vqGameState
{
public:
    bool isKindOf(int kind) const override { return kind == 2; }
    void Update() override {}
    void Render() override {}
};

} // namespace

TEST(VehicleInterfaces, AFingerLiftedInTheFrameOfASwitchLeavesTheNewModesStickLetGo)
{
    enum EMode { Mech, Car, Fall };
    enum ELift { InTheSwitchFramesTouches, InTheNextFramesTouches, NotLifted };
    const char* const modeNames[] = {"mech", "car", "fall"};
    const char* const liftNames[] = {"lifted in the switch frame's touches", "lifted in the next frame's touches",
                                     "held"};
    // The layouts with a walk stick of each kind: the fixed stick (4) and the floating one (5).
    for (int layout : {4, 5})
        for (EMode mode : {Mech, Car, Fall})
            for (ELift lift : {InTheSwitchFramesTouches, InTheNextFramesTouches, NotLifted}) {
                const std::string what = std::string("layout ") + std::to_string(layout) + ", " +
                                         modeNames[mode] + ", " + liftNames[lift];
                SScopedSettings scoped;
                scoped.settings->m_controlScheme = layout;
                GlobalEventManager bus;
                Application* app = Application::GetInstance();
                ASSERT_TRUE(app->PushState(new SStickInGameState())) << what;
                TouchScreenBase::ResetQueue();
                TouchScreenWin32 touches(vantry::core::rect<short>(0, 0, 1024, 600));
                {
                    SVehicleUiRoom room;
                    ASSERT_NE(nullptr, room.ui) << what;
                    CComponentWeapon weaponRecord = VehicleGunRecord("mech gun", 2);
                    CGameObject mech(400);
                    auto* weapon = new CWeaponComponent(&mech);
                    weapon->SetTemplate(&weaponRecord);
                    mech.AddComponent(weapon);
                    weapon->Load(nullptr);
                    weapon->Init();
                    CComponentPlayerMechComponent mechRecord;
                    auto* mechMode = new CPlayerMechComponent(&room.player);
                    room.player.AddComponent(mechMode);
                    mechMode->SetRecord(&mechRecord);
                    mechMode->SetTuning(&room.tuning);
                    mechMode->Init();
                    auto* carMode = new CPlayerCarComponent(&room.player);
                    room.player.AddComponent(carMode);
                    carMode->SetTuning(&room.tuning);
                    carMode->Init();
                    CComponentPlayerControlledFlyComponent flyRecord;
                    auto* fallMode = new CPlayerControlledFlyComponent(&room.player);
                    room.player.AddComponent(fallMode);
                    fallMode->SetRecord(&flyRecord);
                    fallMode->SetTuning(&room.tuning);
                    fallMode->Init();
                    CPlayerControl* const controls[] = {mechMode, carMode, fallMode};
                    IComponent* const components[] = {mechMode, carMode, fallMode};
                    CPlayerControl& entered = *controls[mode];

                    CBaseControlScheme* scheme = room.world.level.GetCurrentControlScheme();
                    CButton* stick = scheme != nullptr ? scheme->GetMoveControl() : nullptr;
                    ASSERT_NE(nullptr, stick) << what;
                    ASSERT_TRUE(stick->IsEnabled()) << what;
                    const auto& r = stick->m_rect;
                    const int x = (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2;
                    const int y = (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2;
                    // A frame's input: its touches drained into the controls, then the bus.
                    const auto input = [&] {
                        touches.update(0);
                        bus.UpdateEvents(0);
                    };
                    room.pc->Enable(true);
                    input();
                    // The finger down on the stick and pushed forward: the player walks.
                    TouchScreenBase::AddTouchEvent(0, x, y, 7);
                    input();
                    TouchScreenBase::AddTouchEvent(1, x, y - 40, 7);
                    input();
                    ASSERT_TRUE(stick->IsActive()) << what;
                    ASSERT_NE(0.0f, room.pc->m_moveY) << what << ": the stick does not walk the player";

                    // The switch frame: its touches, the bus, then the level's switch.
                    if (lift == InTheSwitchFramesTouches)
                        TouchScreenBase::AddTouchEvent(2, x, y - 40, 7);
                    input();
                    switch (mode) {
                    case Mech:
                        ASSERT_TRUE(PlayerModes::SwitchToMech(&room.player, &mech)) << what;
                        break;
                    case Car:  // as the level script's SwitchToCar does
                        room.pc->Enable(false);
                        carMode->Enable(true);
                        break;
                    case Fall:  // as SwitchToPlayerControlledFly does
                        room.pc->Enable(false);
                        fallMode->Enable(true);
                        break;
                    }
                    ASSERT_TRUE(components[mode]->IsEnabled()) << what;
                    // The next frames.
                    if (lift == InTheNextFramesTouches)
                        TouchScreenBase::AddTouchEvent(2, x, y - 40, 7);
                    input();
                    input();
                    if (lift == NotLifted) {
                        EXPECT_TRUE(stick->IsActive()) << what;
                        EXPECT_NE(0.0f, entered.m_moveY) << what << ": the finger held does not steer the new mode";
                    } else {
                        EXPECT_FALSE(stick->IsActive()) << what << ": the stick still holds the lifted finger";
                        EXPECT_EQ(0.0f, entered.m_moveX) << what;
                        EXPECT_EQ(0.0f, entered.m_moveY) << what << ": the new mode still walks on the lifted finger";
                    }
                    mechMode->Enable(false);
                    carMode->Enable(false);
                    fallMode->Enable(false);
                }
                TouchScreenBase::ResetQueue();
                app->ClearStateStack();
            }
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

// The vehicles' meeting point with the level: the frame conversion, the collision body's dirty
// bits, and the floor, wall and crash-mesh queries against a collision world our writer makes.
namespace {

const vector3df WorldUp(0, 0, 1);

// A manager that queries `world`; the instance is the test's own.
struct SVehicleWorld
{
    SCollisionWorld world;
    CCollisionManagerCar manager;
    SVehicleWorld() { manager.SetCollisionWorld(&world.World()); }
};

void AddFloorQuad(SVehicleWorld& w, float z, float half = 1000.0f, int id = 1)
{
    SCollisionRecord r;
    r.AddQuad(vector3df(-half, -half, z), vector3df(half, -half, z), vector3df(half, half, z),
              vector3df(-half, half, z), WorldUp);
    w.world.Add(r, id);
}

// A body of 100 x 40 x 30 (front, back, sides, height) at `p`, level.
void ShapeBody(CCollidable& b, const vector3df& p)
{
    b.m_front = b.m_back = 100.0f;
    b.m_sidePos = b.m_sideNeg = 40.0f;
    b.m_height = 30.0f;
    b.m_probeFront = b.m_probeBack = 80.0f;
    b.m_probeSidePos = b.m_probeSideNeg = 30.0f;
    b.m_position = p;
    b.m_flags = 0xFFFF;
}

} // namespace

TEST(VehicleFrame, SwapsYAndZAndKeepsTheWinding)
{
    const triangle3df world(vector3df(1, 2, 3), vector3df(4, 5, 6), vector3df(7, 8, 9));
    const triangle3df vehicle = VehicleFrame::FromWorld(world);
    EXPECT_EQ(vector3df(1, 3, 2), vehicle.pointA);
    EXPECT_EQ(vector3df(7, 9, 8), vehicle.pointB);
    EXPECT_EQ(vector3df(4, 6, 5), vehicle.pointC);
    // A floor facing world up faces vehicle up through the vehicle tests' (c - a) x (b - a).
    const triangle3df floor(vector3df(0, 0, 0), vector3df(0, 10, 0), vector3df(10, 0, 0));
    const vector3df worldFace = (floor.pointC - floor.pointA).crossProduct(floor.pointB - floor.pointA);
    ASSERT_GT(worldFace.Z, 0.0f);
    const triangle3df v = VehicleFrame::FromWorld(floor);
    const vector3df face = (v.pointC - v.pointA).crossProduct(v.pointB - v.pointA);
    EXPECT_GT(face.Y, 0.0f);
    EXPECT_EQ(vector3df(3, 1, 2), VehicleFrame::ToWorld(VehicleFrame::FromWorld(vector3df(3, 1, 2))));
}

TEST(VehicleCollisionBody, RecomputesOnlyWhatItsBitsAsk)
{
    CCollidable b;
    EXPECT_EQ(0xFFFFu, b.m_flags);
    ShapeBody(b, vector3df(0, 0, 0));
    b.ComputeCollisionBody();
    EXPECT_EQ(0u, b.m_flags);
    EXPECT_FLOAT_EQ(std::sqrt(100.0f * 100 + 40 * 40 + 30 * 30), b.m_radius);
    // Forward is +z and side +x once the axes are computed from angle 0.
    EXPECT_EQ(vector3df(40, 0, 100), b.m_contactPoints[0]);
    EXPECT_EQ(vector3df(-40, 0, -100), b.m_contactPoints[3]);

    const CCollidable before = b;
    b.m_position.set(50, 0, 0);  // moved without a bit: nothing recomputed
    b.ComputeCollisionBody();
    EXPECT_EQ(before.m_contactPoints[0], b.m_contactPoints[0]);
    b.m_flags = CCollidable::DIRTY_SNAP_PREVIOUS;  // alone it does nothing
    b.ComputeCollisionBody();
    EXPECT_EQ(before.m_contactPoints[0], b.m_contactPoints[0]);
    EXPECT_EQ(0u, b.m_flags);

    b.m_flags = CCollidable::DIRTY_MOVED;
    b.ComputeCollisionBody();
    EXPECT_FLOAT_EQ(before.m_contactPoints[0].X + 50.0f, b.m_contactPoints[0].X);
    EXPECT_EQ(before.m_contactPoints[0].X, b.m_prevContactPoints[0].X);  // trails by one
    EXPECT_FLOAT_EQ(-100.0f, b.m_box.MinEdge.Z);
}

TEST(VehicleCollisionBody, ContactPointsStayLevelWhileProbesTilt)
{
    CCollidable b;
    ShapeBody(b, vector3df(0, 10, 0));
    b.m_rotation.set(0.3f, 0.0f, 0.0f);  // pitched
    b.ComputeCollisionBody();
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(10.0f, b.m_contactPoints[i].Y) << i;
    EXPECT_NE(b.m_floorPoints[0].Y, b.m_floorPoints[2].Y);
    // On equal distances the lower index wins; the points are read as they are.
    CCollidable c;
    c.m_contactPoints[0].set(100, 0, 0);
    c.m_contactPoints[1].set(0, 0, 1);
    c.m_contactPoints[2].set(0, 0, -1);
    c.m_contactPoints[3].set(-100, 0, 0);
    EXPECT_EQ(1, c.GetClosestContactPoint(vector3df(0, 0, 0)));
    EXPECT_EQ(2, c.GetClosestContactPoint(vector3df(0, 0, -0.5f)));
}

TEST(VehicleCollisionBody, CarBoxFromExtentsAndFromCorners)
{
    CCollisionBodyCar box;
    box.SetBox(vector3df(), vector3df(1, 0, 0), vector3df(0, 0, 1), 3.0f, 4.0f);
    EXPECT_FLOAT_EQ(5.0f, box.m_radius);

    // Half extent along A of 0.6 truncates to 0 and leaves that offset as it was.
    box.SetBoxFromVertices(vector3df(-0.6f, 0, -5), vector3df(0.6f, 0, -5), vector3df(0.6f, 0, 5),
                           vector3df(-0.6f, 0, 5));
    EXPECT_EQ(0.0f, box.m_halfA);
    EXPECT_FLOAT_EQ(0.6f, box.m_axisA.X);  // not normalised
    EXPECT_EQ(0.0f, box.m_halfB);          // corners 1 and 3 meet at the centre
}

TEST(VehicleCollisionManager, GatheringReportsTheWorldCountAndCopiesTheCapacity)
{
    SVehicleWorld w;
    SCollisionRecord walls;
    for (int i = 0; i < 300; ++i) {
        const float x = static_cast<float>(i);
        walls.AddQuad(vector3df(x, 0, 0), vector3df(x, 10, 0), vector3df(x, 10, 10), vector3df(x, 0, 10),
                      vector3df(-1, 0, 0), CCollisionManagerCar::WALL_TAG);
    }
    w.world.Add(walls, 2);
    AddFloorQuad(w, 0.0f);
    int count = 0;
    const aabbox3df box(-1, -1, -1, 400, 20, 20);  // vehicle frame: y up
    w.manager.GetWallCollisionTriangles(w.manager.m_wallTriangles, CCollisionManagerCar::WALL_CAPACITY, count, box,
                                        nullptr);
    EXPECT_EQ(600, count);
    int floors = 0;
    w.manager.GetFloorCollisionTriangles(w.manager.m_floorSections, CCollisionManagerCar::FLOOR_CAPACITY, floors, box,
                                         nullptr);
    EXPECT_EQ(2, floors);  // the walls are no floor
}

TEST(VehicleFloor, ProbesFindTheFloorPlaneUnderThem)
{
    SVehicleWorld w;
    SCollisionRecord slope;
    // A ramp rising 1 unit per 10 along world x, from x = 0 to 1000.
    slope.AddQuad(vector3df(0, -500, 0), vector3df(1000, -500, 100), vector3df(1000, 500, 100), vector3df(0, 500, 0),
                  vector3df(-0.1f, 0, 1));
    w.world.Add(slope, 3);
    struct SCase
    {
        const char* what;
        vector3df probe;
        float above, below;
        bool found;
        float height;
    };
    const SCase cases[] = {
        {"on the slope", vector3df(500, 80, 0), 500, 10000, true, 50.0f},
        {"sunk 100 below", vector3df(200, -80, 0), 500, 10000, true, 20.0f},
        {"floor 600 above", vector3df(700, -530, 0), 500, 10000, false, -10530.0f},
        {"over a hole", vector3df(2000, 0, 0), 500, 10000, false, -10000.0f},
    };
    for (const SCase& c : cases) {
        vector3df p = c.probe;
        EXPECT_EQ(c.found, w.manager.TestFloorRay(p, c.above, c.below, true, nullptr, true)) << c.what;
        EXPECT_NEAR(c.height, p.Y, 1e-2f) << c.what;
        EXPECT_EQ(c.probe.X, p.X) << c.what;
        EXPECT_EQ(c.probe.Z, p.Z) << c.what;
    }
    vector3df untouched(500, 80, 0);
    EXPECT_TRUE(w.manager.TestFloorRay(untouched, 500, 10000, false, nullptr, true));
    EXPECT_EQ(vector3df(500, 80, 0), untouched);
}

TEST(VehicleFloor, FourProbesSetTheirHeights)
{
    SVehicleWorld w;
    AddFloorQuad(w, 25.0f);
    CCollidable b;
    ShapeBody(b, vector3df(0, 40, 0));
    EXPECT_TRUE(w.manager.TestFloorWithContactPoints(b, true, false, false));
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(25.0f, b.m_floorPoints[i].Y) << i;
    EXPECT_FLOAT_EQ(80.0f, b.m_floorPoints[0].Z);  // x and z stay
}

TEST(VehicleWalls, LookAheadRayGivesTheHorizontalCorrection)
{
    SVehicleWorld w;
    SCollisionRecord wall;
    // A wall in the world plane x = 100 facing -x, tagged for cars.
    wall.AddQuad(vector3df(100, -50, -50), vector3df(100, 50, -50), vector3df(100, 50, 50), vector3df(100, -50, 50),
                 vector3df(-1, 0, 0), CCollisionManagerCar::WALL_TAG);
    w.world.Add(wall, 4);
    CCollisionResult r;
    EXPECT_TRUE(w.manager.TestWallRay(line3df(vector3df(50, 10, 0), vector3df(102, 10, 0)), r));
    EXPECT_NEAR(2.0f, r.m_correction.getLength(), 1e-4f);
    EXPECT_LT(r.m_correction.X, 0.0f);
    EXPECT_EQ(0.0f, r.m_correction.Y);
    EXPECT_NEAR(100.0f, r.m_point.X, 1e-4f);
    // From behind the wall is no hit.
    CCollisionResult behind;
    EXPECT_FALSE(w.manager.TestWallRay(line3df(vector3df(150, 10, 0), vector3df(98, 10, 0)), behind));
}

TEST(VehicleWalls, FootprintIsPushedOutOfTwoWallsInACorner)
{
    SVehicleWorld w;
    SCollisionRecord walls;
    walls.AddQuad(vector3df(90, -500, -50), vector3df(90, 500, -50), vector3df(90, 500, 50), vector3df(90, -500, 50),
                  vector3df(-1, 0, 0), CCollisionManagerCar::WALL_TAG);
    walls.AddQuad(vector3df(-500, 30, -50), vector3df(500, 30, -50), vector3df(500, 30, 50), vector3df(-500, 30, 50),
                  vector3df(0, -1, 0), CCollisionManagerCar::WALL_TAG);
    w.world.Add(walls, 5);
    CCollidable b;
    ShapeBody(b, vector3df(0, 0, 0));
    b.m_rotation.set(0, 1.5707964f, 0);  // turned: its length runs along x
    b.m_flags = 0xFFFF;
    CCollisionResult r;
    EXPECT_TRUE(w.manager.TestWallHybrid(b, r, true));
    EXPECT_LE(b.m_position.X, -10.0f + 1e-3f);  // front 100 now clear of x = 90
    EXPECT_LE(b.m_position.Z, -10.0f + 1e-3f);  // side 40 clear of world y = 30
    EXPECT_LT(r.m_normal.X, 0.0f);  // the sum of both faces
    EXPECT_LT(r.m_normal.Z, 0.0f);
}

TEST(VehicleCrashMesh, FloorsPushUpByTheDepthAtEntry)
{
    SVehicleWorld w;
    const triangle3df floors[2] = {
        triangle3df(vector3df(-500, 3, -500), vector3df(500, 3, -500), vector3df(-500, 3, 500)),
        triangle3df(vector3df(500, 3, 500), vector3df(-500, 3, 500), vector3df(500, 3, -500)),
    };
    for (const triangle3df& t : floors)
        ASSERT_GT((t.pointC - t.pointA).crossProduct(t.pointB - t.pointA).Y, 0.0f);
    CCollidable b;
    ShapeBody(b, vector3df(0, 0, 0));
    CCollisionResult r;
    EXPECT_TRUE(w.manager.TestMesh(floors, 1, b, r, true));
    EXPECT_NEAR(3.0f, b.m_position.Y, 1e-4f);

    CCollidable twice;
    ShapeBody(twice, vector3df(0, 0, 0));
    CCollisionResult r2;
    EXPECT_TRUE(w.manager.TestMesh(floors, 2, twice, r2, true));
    EXPECT_NEAR(6.0f, twice.m_position.Y, 1e-4f);

    CCollisionResult empty;
    empty.m_point.set(1, 2, 3);
    EXPECT_FALSE(w.manager.TestMesh(floors, 0, twice, empty, true));
    EXPECT_EQ(vector3df(1, 2, 3), empty.m_point);
}

TEST(VehicleWalls, FootprintTestRejectsWhatItCannotTouch)
{
    SVehicleWorld w;
    CCollidable b;
    ShapeBody(b, vector3df());
    b.ComputeCollisionBody();
    vector3df contact, push;
    // Entirely above the body's 30 units: rejected by the boxes.
    const triangle3df above(vector3df(-50, 40, 50), vector3df(50, 40, 50), vector3df(0, 60, 50));
    EXPECT_FALSE(w.manager.CheckAxisAlignedBoxWithTriangle(b, above, contact, push));
    // A wall holding a footprint diagonal in its plane: no hit.
    const triangle3df along(vector3df(20, 0, 50), vector3df(60, 0, 150), vector3df(20, 40, 50));
    EXPECT_FALSE(w.manager.CheckAxisAlignedBoxWithTriangle(b, along, contact, push));
    // Across the front, facing the body: pushed back by the 10 units it reaches past z = 90.
    const triangle3df across(vector3df(-500, -10, 90), vector3df(500, -10, 90), vector3df(0, 500, 90));
    EXPECT_TRUE(w.manager.CheckAxisAlignedBoxWithTriangle(b, across, contact, push));
    EXPECT_NEAR(10.0f, push.getLength(), 1e-3f);
    EXPECT_EQ(0.0f, push.Y);
}

TEST(VehicleCrashMesh, WallsAndFloorsOfTheWorldPushATumblingBody)
{
    SVehicleWorld w;
    AddFloorQuad(w, 5.0f);  // 5 units above the body's bottom
    SCollisionRecord wall;
    wall.AddQuad(vector3df(95, -500, -50), vector3df(95, 500, -50), vector3df(95, 500, 200), vector3df(95, -500, 200),
                 vector3df(-1, 0, 0), CCollisionManagerCar::WALL_TAG);
    w.world.Add(wall, 6);
    CCollidable b;
    ShapeBody(b, vector3df(0, 0, 0));
    b.m_rotation.set(0.0f, 1.5707964f, 0.0f);
    b.m_flags = 0xFFFF;
    CCollisionResult r;
    EXPECT_TRUE(w.manager.UpdateCrashCollisions(b, r, true));
    // Each of the floor quad's two triangles pushes by the depth at entry: 5 and 5.
    EXPECT_NEAR(10.0f, b.m_position.Y, 1e-2f);
    EXPECT_LT(b.m_position.X, -4.0f);          // out of the wall (its front reached x = 100)
}

// The player's checkpoint block with the vehicle modes: saved on the bike, in a mech or at a
// mounted gun, the block puts the player back into that mode (the mech and the gun found by
// their instance ids in the level's rooms); a block cut short changes no mode. A switch leaves
// whichever mode ran before, so one mode at most is enabled.
namespace {

class SCheckpointGunBody : public IComponent, public IMountedGunBody
{
public:
    explicit SCheckpointGunBody(CGameObject* owner) : IComponent(CPlayerMachineGunComponent::GUN_AI_TYPE, owner) {}
    float& BodyYaw() override { return yaw; }
    float& BodyPitch() override { return pitch; }
    void RotateBodyYaw(float d) override { yaw += d; }
    void RotateBodyPitch(float d) override { pitch += d; }
    void ReservedBy(CGameObject*) override {}
    void Deactivate() override {}
    vantry::scene::ISceneNode* GetBodyNode() const override { return nullptr; }
    float yaw = 0.0f;
    float pitch = 0.0f;
};

CComponentWeapon CheckpointWeapon()
{
    CComponentWeapon r;
    r.m_name = "vehicle gun";
    r.m_clipSize = 10;
    r.m_maxAmmo = -1;
    r.m_maxRange = 5000;
    r.m_pelletCount = 1;
    r.m_fireModes.resize(1);
    r.m_fireModes[0].m_projectileId = -1;
    return r;
}

// The player with all three vehicle modes; a mech (id 400) and a gun (id 300) in room 5.
struct SVehicleRoom : SModeRoom
{
    SVehicleRoom() : weaponRecord(CheckpointWeapon()), mechObject(400), gunObject(300)
    {
        zone = world.level.GetZonesManager()->AddZone(std::make_unique<CZone>(5));
        for (CGameObject* o : {&mechObject, &gunObject}) {
            auto* weapon = new CWeaponComponent(o);
            weapon->SetTemplate(&weaponRecord);
            o->AddComponent(weapon);
            weapon->Load(nullptr);
            weapon->Init();
            zone->m_objects.push_back(o);
        }
        mechObject.m_bodyRadius = 40.0f;
        mechObject.m_bodyHeight = 120.0f;
        gunObject.AddComponent(new SCheckpointGunBody(&gunObject));
        gunObject.SetPosition(vector3df(700, 600, 20));
        bike = new CPlayerBikeComponent(&player);
        player.AddComponent(bike);
        bike->SetLevelHasBike(true);
        bike->SetRecord(&bikeRecord);
        bike->Init();
        mech = new CPlayerMechComponent(&player);
        player.AddComponent(mech);
        mech->SetRecord(&mechRecord);
        mech->Init();
        gun = new CPlayerMachineGunComponent(&player);
        player.AddComponent(gun);
        gun->SetRecord(&gunRecord);
        gun->Init();
        player.SetPosition(vector3df(500, 400, 0));
    }
    ~SVehicleRoom()
    {
        pc->SwitchToMode(pc);
        gun->SetMachineGun(nullptr);
        mech->SetMech(nullptr);
        zone->m_objects.clear();
    }
    int EnabledModes() const
    {
        int n = 0;
        for (const IComponent* c : {static_cast<const IComponent*>(pc), static_cast<const IComponent*>(bike),
                                    static_cast<const IComponent*>(mech), static_cast<const IComponent*>(gun)})
            n += c->IsEnabled() ? 1 : 0;
        return n;
    }

    CComponentWeapon weaponRecord;
    CComponentPlayerBikeComponent bikeRecord;
    CComponentPlayerMechComponent mechRecord;
    CComponentPlayerMachineGunComponent gunRecord;
    CGameObject mechObject;
    CGameObject gunObject;
    CZone* zone = nullptr;
    CPlayerBikeComponent* bike = nullptr;
    CPlayerMechComponent* mech = nullptr;
    CPlayerMachineGunComponent* gun = nullptr;
};

} // namespace

TEST(VehicleCheckpoint, TheBlockPutsThePlayerBackIntoItsVehicle)
{
    enum EMode { BIKE, MECH, GUN };
    for (EMode m : {BIKE, MECH, GUN}) {
        SVehicleRoom room;
        IComponent* mode = nullptr;
        switch (m) {
        case BIKE: ASSERT_TRUE(PlayerModes::SwitchToPlayerBike(&room.player, nullptr)); mode = room.bike; break;
        case MECH: ASSERT_TRUE(PlayerModes::SwitchToMech(&room.player, &room.mechObject)); mode = room.mech; break;
        case GUN: ASSERT_TRUE(PlayerModes::SwitchToMachineGun(&room.player, &room.gunObject)); mode = room.gun; break;
        }
        ASSERT_TRUE(mode->IsEnabled()) << m;
        ASSERT_EQ(1, room.EnabledModes()) << m;
        CMemoryStream out(512);
        room.pc->SaveSave(&out);
        ASSERT_FALSE(out.HasError());
        const std::vector<unsigned char> block(out.m_buffer, out.m_buffer + out.m_size);
        // The tail: vehicle id, on bike, in mech, mech id.
        const unsigned char* tail = block.data() + block.size() - 10;
        const int vehicle = (tail[0] << 24) | (tail[1] << 16) | (tail[2] << 8) | tail[3];
        EXPECT_EQ(m == GUN ? 300 : -1, vehicle) << m;
        EXPECT_EQ(m == BIKE ? 1 : 0, tail[4]) << m;
        EXPECT_EQ(m == MECH ? 1 : 0, tail[5]) << m;
        EXPECT_EQ(m == MECH ? 400 : -1, (tail[6] << 24) | (tail[7] << 16) | (tail[8] << 8) | tail[9]) << m;

        room.pc->SwitchToMode(room.pc);
        room.mech->SetMech(nullptr);
        room.gun->SetMachineGun(nullptr);
        ASSERT_FALSE(mode->IsEnabled());
        // Cut anywhere in the vehicle part: no mode changes.
        for (std::size_t cut : {block.size() - 1, block.size() - 6, block.size() - 9}) {
            CMemoryStream in(block.data(), static_cast<unsigned int>(cut), false);
            room.pc->SaveLoad(&in);
            EXPECT_TRUE(room.pc->IsEnabled()) << m << " " << cut;
            EXPECT_FALSE(mode->IsEnabled()) << m << " " << cut;
        }
        CMemoryStream in(block.data(), static_cast<unsigned int>(block.size()), false);
        room.pc->SaveLoad(&in);
        EXPECT_TRUE(mode->IsEnabled()) << m;
        EXPECT_EQ(1, room.EnabledModes()) << m;
        if (m == MECH) {
            EXPECT_EQ(&room.mechObject, room.mech->GetMech());
        }
        if (m == GUN) {
            EXPECT_EQ(&room.gunObject, room.gun->GetMachineGun());
            EXPECT_EQ(vector3df(700, 600, 20), room.player.GetPosition()); // at the gun
        }
    }
}

TEST(VehicleCheckpoint, SwitchingBetweenVehiclesLeavesOneModeEnabled)
{
    SVehicleRoom room;
    ASSERT_TRUE(PlayerModes::SwitchToPlayerBike(&room.player, nullptr));
    ASSERT_TRUE(PlayerModes::SwitchToMech(&room.player, &room.mechObject));
    EXPECT_FALSE(room.bike->IsEnabled());
    EXPECT_EQ(1, room.EnabledModes());
    ASSERT_TRUE(PlayerModes::SwitchToMachineGun(&room.player, &room.gunObject));
    EXPECT_FALSE(room.mech->IsEnabled());
    EXPECT_FALSE(room.mechObject.IsEnabled());
    EXPECT_EQ(1, room.EnabledModes());
    room.pc->SwitchToMode(room.pc);
    EXPECT_TRUE(room.pc->IsEnabled());
    EXPECT_EQ(1, room.EnabledModes());
    EXPECT_EQ(nullptr, room.player.m_parentObject);
    // No such vehicle: nothing changes.
    EXPECT_FALSE(PlayerModes::SwitchToMech(&room.player, nullptr));
    // An unknown road waypoint takes the bike off its road and switches no mode.
    EXPECT_TRUE(PlayerModes::SetBikeRoad(&room.player, 999));
    EXPECT_EQ(nullptr, room.bike->m_roadTarget);
    EXPECT_TRUE(room.pc->IsEnabled());
}

namespace {

// A level start point (id 40, in room 5) naming a car, a mounted gun, a bike and a mech by
// instance id (-1 for none), at (100, 200, 0) facing 90 degrees.
std::unique_ptr<CSpawnPointObject> VehicleStartPoint(int gun, int bike, int mech, bool start = true,
                                                     const char* script = "")
{
    SBytes b;
    b.i32(40).f32(100).f32(200).f32(0).f32(0).f32(0).f32(90).f32(1).f32(1).f32(1).b8(true);
    b.b8(start).b8(false).b8(true).str(script); // level start, flag, enabled, its script
    b.i32(-1).i32(0).i32(gun).i32(bike).i32(mech).i32(0);
    auto point = std::make_unique<CSpawnPointObject>();
    CMemoryStream in(b.m_bytes.data(), static_cast<unsigned int>(b.size()), false);
    EXPECT_TRUE(point->Create(&in));
    return point;
}

} // namespace

TEST(VehicleCheckpoint, TheLevelStartPointPutsThePlayerIntoTheVehicleItNames)
{
    struct SCase { int gun, bike, mech; int expected; };
    // 0 on foot, 1 bike, 2 mech, 3 gun: the gun first, then the bike, then the mech.
    static const SCase cases[] = {
        {-1, -1, 400, 2}, {300, -1, 400, 3}, {-1, 999, -1, 1}, {-1, -1, 401, 0}, {-1, -1, -1, 0},
    };
    for (const SCase& c : cases) {
        SVehicleRoom room;
        CGameObject bikeObject(999);
        room.zone->m_objects.push_back(&bikeObject);
        std::unique_ptr<CSpawnPointObject> point = VehicleStartPoint(c.gun, c.bike, c.mech);
        room.zone->AddSpawnPoint(point.get());
        room.world.level.SetCurrentSpawnPointId(40);
        // The level's own start: the player is initialised (placed on the point) and put into
        // the vehicle the point names.
        room.world.level.Init();
        const IComponent* modes[] = {room.pc, room.bike, room.mech, room.gun};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(i == c.expected, modes[i]->IsEnabled()) << c.gun << " " << c.bike << " " << c.mech << " " << i;
        if (c.expected == 2) {
            EXPECT_EQ(&room.mechObject, room.mech->GetMech());
            EXPECT_EQ(vector3df(100, 200, 0), room.mechObject.GetPosition());
        }
        if (c.expected == 3) {
            EXPECT_EQ(vector3df(100, 200, 0), room.gunObject.GetPosition());
            EXPECT_NEAR(90.0f, room.gunObject.GetRotation().Z, 1e-4f);
        }
        if (c.expected == 1) {
            EXPECT_FALSE(bikeObject.IsEnabled());
        }
        room.pc->SwitchToMode(room.pc);
        room.zone->m_objects.pop_back();
        room.world.level.SetCurrentSpawnPointId(-1);
    }
}

TEST(VehicleCheckpoint, TheLevelsStartRunsThePlayersSpawnPointScriptWhateverThePoint)
{
    for (bool start : {true, false}) {
        SVehicleRoom room;  // its level runs the scripts
        std::unique_ptr<CSpawnPointObject> point = VehicleStartPoint(
            -1, -1, -1, start, "greeted = 0 function Obj40_Default() greeted = greeted + 1 end function Greeted() return greeted end");
        room.zone->AddSpawnPoint(point.get());
        room.world.level.SetCurrentSpawnPointId(40);
        room.world.level.Init();
        EXPECT_EQ(1, CLuaScriptManager::Singleton->CallFunction("Greeted", 0, nullptr)) << start;
        room.world.level.SetCurrentSpawnPointId(-1);
    }
}

// The engine sound synthesiser on a recording sound engine: which layers play, at what gain
// and pitch, the throttle detector, the rpm filter and the command state machine.
namespace {

// Records what the synthesiser asks of the sound engine. Emitter ids count up from 100.
class CRecordingSoundEngine : public ICarSoundEngine
{
public:
    struct SEmitter
    {
        int data = -1;
        int priority = 0;
        float gain = -1.0f;
        float pitch = -1.0f;
        bool playing = false;
        bool loop = false;
        float playFade = -1.0f;
        float stopFade = -1.0f;
        bool released = false;
        bool paused = false;
    };

    int CreateEmitter(int data, int priority) override
    {
        if (failCreates)
            return -1;
        SEmitter e;
        e.data = data;
        e.priority = priority;
        emitters[next] = e;
        return next++;
    }
    void ReleaseEmitter(int id) override { emitters[id].released = true; }
    void ReleaseData(int data) override { releasedData.push_back(data); }
    void Set3DEmitterParameters(int, const auvo::Auvo3DEmitterParameters&) override {}
    void SetPosition(int, const vector3df&) override {}
    void SetDirection(int, const vector3df&) override {}
    void SetVelocity(int, const vector3df&) override {}
    void SetGain(int id, float gain, float) override { emitters[id].gain = gain; }
    void SetPitch(int id, float pitch, float) override { emitters[id].pitch = pitch; }
    void Play(int id, bool loop, float fade) override
    {
        emitters[id].playing = true;
        emitters[id].loop = loop;
        emitters[id].playFade = fade;
    }
    void Stop(int id, float fade) override
    {
        emitters[id].playing = false;
        emitters[id].stopFade = fade;
        ++stops;
    }
    void Pause(int id, float) override
    {
        emitters[id].paused = true;
        ++pauses;
    }
    void Resume(int id, float) override { emitters[id].paused = false; }
    bool IsPlaying(int id) override { return emitters[id].playing; }
    bool IsDone(int) override { return false; }
    float GetMasterVolume() override { return 1.0f; }
    float GetGroupVolume(int) override { return 1.0f; }

    // The live (not released) emitter of a data id, or null.
    const SEmitter* Live(int data) const
    {
        for (const auto& e : emitters) {
            if (e.second.data == data && !e.second.released)
                return &e.second;
        }
        return nullptr;
    }

    std::map<int, SEmitter> emitters;
    std::vector<int> releasedData;
    int next = 100;
    int stops = 0;
    int pauses = 0;
    bool failCreates = false;
};

// The car's tables; data ids 0-2 are the on layers, 10-13 the off layers.
CSInitParameters CarParameters(bool filter)
{
    CSInitParameters p(3, 4);
    const int onNatural[3] = {1232, 1770, 2943}, onLow[3] = {0, 1071, 1887}, onHigh[3] = {1560, 2400, 5000};
    const int offNatural[4] = {714, 1240, 1785, 2295}, offLow[4] = {0, 746, 1318, 2011},
              offHigh[4] = {1086, 1716, 2388, 5000};
    for (int i = 0; i < 3; ++i) {
        p.m_onData[i] = i;
        p.m_onNaturalRpm[i] = onNatural[i];
        p.m_onLowRpm[i] = onLow[i];
        p.m_onHighRpm[i] = onHigh[i];
    }
    for (int i = 0; i < 4; ++i) {
        p.m_offData[i] = 10 + i;
        p.m_offNaturalRpm[i] = offNatural[i];
        p.m_offLowRpm[i] = offLow[i];
        p.m_offHighRpm[i] = offHigh[i];
    }
    p.m_minRpm = 1000;
    p.m_maxRpm = 7000;
    p.m_rpm = 1000;
    p.m_gear = 1;
    p.m_priority = 1;
    p.m_startupPriority = 2;
    p.m_filterRpm = filter;
    return p;
}

struct SSynth
{
    CRecordingSoundEngine engine;
    CarSounds sounds{&engine};
    CSUpdateParameters frame;

    explicit SSynth(bool filter = false)
    {
        const CSInitParameters p = CarParameters(filter);
        sounds.Init(&p);
        frame.m_command = CSUpdateParameters::PLAY;
        frame.m_gear = 1;
    }
    void Play(int rpm)
    {
        frame.m_rpm = rpm;
        sounds.Update(&frame);
    }
};

} // namespace

TEST(EngineSound, TheFirstFrameStartsTheOffSetWithAFadeIn)
{
    SSynth s;
    s.Play(1000);
    EXPECT_EQ(0, s.sounds.GetThrottleFlag());
    EXPECT_TRUE(s.sounds.IsSetActive(false));
    EXPECT_FALSE(s.sounds.IsSetActive(true));
    const auto* idle = s.engine.Live(10);
    ASSERT_NE(nullptr, idle);
    EXPECT_TRUE(idle->playing);
    EXPECT_TRUE(idle->loop);
    EXPECT_FLOAT_EQ(0.25f, idle->playFade);
    EXPECT_EQ(nullptr, s.engine.Live(0));  // the on set is silent
}

TEST(EngineSound, ThrottleTurnsOnAfterTenRisingStepsAndTheOnSetCrossFadesAt1300)
{
    SSynth s;
    s.Play(1000);
    // The first rise turns the direction; the flag follows on the tenth step after it.
    s.Play(1025);
    for (int k = 2; k <= 10; ++k) {
        s.Play(1000 + 25 * k);
        EXPECT_EQ(0, s.sounds.GetThrottleFlag()) << k;
    }
    s.Play(1275);
    EXPECT_EQ(1, s.sounds.GetThrottleFlag());
    EXPECT_TRUE(s.sounds.IsSetActive(true));
    EXPECT_FALSE(s.sounds.IsSetActive(false));
    EXPECT_EQ(nullptr, s.engine.Live(10));  // the off layers were faded out and released
    s.Play(1300);
    const auto* veryLow = s.engine.Live(0);
    const auto* low = s.engine.Live(1);
    ASSERT_NE(nullptr, veryLow);
    ASSERT_NE(nullptr, low);
    EXPECT_NEAR((1560.0f - 1300.0f) / (1560.0f - 1071.0f), veryLow->gain, 1e-6f);  // 0.53
    EXPECT_NEAR((1300.0f - 1071.0f) / (1560.0f - 1071.0f), low->gain, 1e-6f);      // 0.47
    EXPECT_NEAR(1.0f, veryLow->gain + low->gain, 1e-6f);
    EXPECT_NEAR(1300.0f / 1232.0f, veryLow->pitch, 1e-6f);  // 1.06
    EXPECT_NEAR(1300.0f / 1770.0f, low->pitch, 1e-6f);      // 0.73
    EXPECT_EQ(nullptr, s.engine.Live(2));
    EXPECT_FLOAT_EQ(0.25f, veryLow->playFade);
}

TEST(EngineSound, APlayingLayerKeepsItsMarginOfTwenty)
{
    SSynth s;
    s.Play(1000);
    for (int k = 1; k <= 12; ++k)
        s.Play(1000 + 25 * k);
    ASSERT_EQ(1, s.sounds.GetThrottleFlag());
    for (int rpm : {1400, 1500, 1560, 1570, 1580}) {
        s.Play(rpm);
        ASSERT_NE(nullptr, s.engine.Live(0)) << rpm;
    }
    EXPECT_EQ(0.0f, s.engine.Live(0)->gain);  // past its band: silent, still playing
    s.Play(1581);
    EXPECT_EQ(nullptr, s.engine.Live(0));
    EXPECT_EQ(1, s.sounds.GetThrottleFlag());
}

TEST(EngineSound, RpmFilterSeries)
{
    CRecordingSoundEngine engine;
    CarSounds sounds(&engine);
    sounds.SetRPMFilterCoefficients(0.1f);
    const int expected[5] = {535, 927, 1214, 1424, 1578};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(expected[k], sounds.FilterRPMValues(2000)) << k;
    int out = 0;
    for (int k = 5; k < 14; ++k)
        out = sounds.FilterRPMValues(2000);
    EXPECT_LE(out, 1980);
    EXPECT_GT(sounds.FilterRPMValues(2000), 1980);  // the fifteenth frame

    // Through the synthesiser the layers see the car's minimum for the first two frames.
    SSynth s(true);
    s.Play(2000);
    EXPECT_EQ(1000, s.sounds.GetRpm());
    s.Play(2000);
    EXPECT_EQ(1000, s.sounds.GetRpm());
    s.Play(2000);
    EXPECT_EQ(1214, s.sounds.GetRpm());
}

TEST(EngineSound, GearChangesAndCommands)
{
    SSynth s;
    struct SCase
    {
        int from, to;
        bool change;
    };
    const SCase cases[] = {{1, 0, false}, {-1, 1, false}, {2, 3, true}, {3, 3, false}};
    for (const SCase& c : cases) {
        s.frame.m_gear = c.from;
        s.Play(1000);
        s.frame.m_gear = c.to;
        s.Play(1000);
        EXPECT_EQ(c.change, s.sounds.IsGearChange()) << c.from << " to " << c.to;
    }
    ASSERT_NE(nullptr, s.engine.Live(10));
    s.frame.m_command = CSUpdateParameters::STOP;
    s.sounds.Update(&s.frame);
    const int stops = s.engine.stops;
    EXPECT_GT(stops, 0);
    EXPECT_EQ(nullptr, s.engine.Live(10));
    s.sounds.Update(&s.frame);  // stop twice stops once
    EXPECT_EQ(stops, s.engine.stops);
    s.frame.m_command = CSUpdateParameters::PAUSE;
    s.sounds.Update(&s.frame);  // pause after stop does nothing
    EXPECT_EQ(0, s.engine.pauses);
}

// An engine stopped and played again at the same revolutions sounds again at once: stopping
// releases the layers but leaves the set that was heard in charge (only a turn of the throttle
// flag changes sets), so the next play frame starts its layers, without a fade.
TEST(EngineSound, AStoppedEnginePlaysItsSetAgainOnTheNextPlayFrame)
{
    for (int throttle : {0, 1}) {
        SSynth s;
        s.Play(1000);
        for (int k = 1; throttle == 1 && k <= 12; ++k)
            s.Play(1000 + 25 * k);
        ASSERT_EQ(throttle, s.sounds.GetThrottleFlag());
        const int rpm = throttle == 1 ? 1300 : 1000;
        s.Play(rpm);
        const int layer = throttle == 1 ? 0 : 10;  // on set "very low" / off set idle
        ASSERT_NE(nullptr, s.engine.Live(layer)) << throttle;

        s.frame.m_command = CSUpdateParameters::STOP;
        s.sounds.Update(&s.frame);
        EXPECT_EQ(nullptr, s.engine.Live(layer)) << throttle;

        s.frame.m_command = CSUpdateParameters::PLAY;
        s.Play(rpm);
        EXPECT_EQ(throttle, s.sounds.GetThrottleFlag());
        const auto* again = s.engine.Live(layer);
        ASSERT_NE(nullptr, again) << throttle << ": silent after a stop";
        EXPECT_TRUE(again->playing);
        EXPECT_TRUE(again->loop);
        EXPECT_FLOAT_EQ(0.0f, again->playFade);
        EXPECT_EQ(nullptr, s.engine.Live(throttle == 1 ? 10 : 0)) << "the other set stays silent";
    }
}

// A pause holds every loop that sounds (the layers of the set in charge, the rumble, the
// turbo's whine and second loop); the next play frame resumes the same emitters, as it resumes a
// one-shot, instead of leaving the engine silent behind loops still marked as playing.
TEST(EngineSound, PlayAfterAPauseResumesEveryLoop)
{
    for (int throttle : {0, 1}) {
        CRecordingSoundEngine engine;
        CSInitParameters p = CarParameters(false);
        p.m_rumbleEnabled = true;
        p.m_rumbleData = 20;
        p.m_rumbleVolume = 1.0f;
        p.m_rumbleNaturalRpm = 1000;
        p.m_rumbleFullRpm = 1000;
        p.m_rumbleLowRpm = 0;
        p.m_rumbleHighRpm = 5000;
        p.m_rumbleFadeStart = 0.9f;  // the throttle parameter rests at 0.5: the rumble sounds
        p.m_rumbleFadeEnd = 1.0f;
        p.m_startupEnabled = true;
        p.m_startupData = 21;
        p.m_startupVolume = 1.0f;
        CarSounds sounds(&engine);
        sounds.Init(&p);
        TurboSoundSettings turbo(0);
        turbo.m_whineData = 30;
        turbo.m_whineVolume = 1.0f;
        turbo.m_hasSecondLoop = 1;
        turbo.m_secondData = 31;
        turbo.m_secondVolume = 1.0f;
        sounds.AddTurboSounds(&turbo);

        CSUpdateParameters frame;
        frame.m_command = CSUpdateParameters::PLAY;
        frame.m_gear = 1;
        frame.m_start = true;
        frame.m_rpm = 1000;
        sounds.Update(&frame);
        frame.m_start = false;
        for (int k = 1; throttle == 1 && k <= 12; ++k) {
            frame.m_rpm = 1000 + 25 * k;
            sounds.Update(&frame);
        }
        ASSERT_EQ(throttle, sounds.GetThrottleFlag());
        frame.m_rpm = throttle == 1 ? 1300 : 1000;
        sounds.Update(&frame);
        const int layer = throttle == 1 ? 0 : 10;
        std::map<int, int> emitterOf;  // data id -> emitter id
        for (int data : {layer, 20, 21, 30, 31}) {
            const auto* e = engine.Live(data);
            ASSERT_NE(nullptr, e) << throttle << ": data " << data << " silent before the pause";
            for (const auto& kv : engine.emitters) {
                if (&kv.second == e)
                    emitterOf[data] = kv.first;
            }
        }

        frame.m_command = CSUpdateParameters::PAUSE;
        sounds.Update(&frame);
        for (const auto& kv : emitterOf)
            EXPECT_TRUE(engine.emitters[kv.second].paused) << throttle << ": data " << kv.first;

        frame.m_command = CSUpdateParameters::PLAY;
        sounds.Update(&frame);
        for (const auto& kv : emitterOf) {
            const auto& e = engine.emitters[kv.second];
            EXPECT_FALSE(e.released) << throttle << ": data " << kv.first;
            EXPECT_FALSE(e.paused) << throttle << ": data " << kv.first << " still paused after play";
        }
    }
}

TEST(EngineSound, AFailedEmitterIsTriedAgainNextFrame)
{
    SSynth s;
    s.engine.failCreates = true;
    s.Play(1000);
    EXPECT_EQ(nullptr, s.engine.Live(10));
    s.engine.failCreates = false;
    s.Play(1000);
    ASSERT_NE(nullptr, s.engine.Live(10));
    EXPECT_FLOAT_EQ(0.0f, s.engine.Live(10)->playFade);  // no transition on this frame
}

TEST(EngineSound, TurboReleaseThresholdsAndNothingBeforeInit)
{
    CRecordingSoundEngine engine;
    CarSounds idle(&engine);
    TurboSoundSettings turbo(3);
    idle.AddTurboSounds(&turbo);
    EXPECT_FALSE(idle.IsTurboOn());
    idle.StopAllSounds();
    EXPECT_EQ(0, engine.stops);

    CSInitParameters p = CarParameters(false);
    p.m_maxRpm = 9000;
    CarSounds sounds(&engine);
    sounds.Init(&p);
    sounds.AddTurboSounds(&turbo);
    ASSERT_TRUE(sounds.IsTurboOn());
    EXPECT_EQ((std::vector<int>{0, 3000, 6000, 9000}), sounds.GetReleaseThresholds());
    sounds.RemoveTurboSounds();
    EXPECT_FALSE(sounds.IsTurboOn());
}

TEST(EngineSound, InterpolationCurves)
{
    EXPECT_FLOAT_EQ(5.0f, CarSounds::InterpolateLinear(0, 10, 5, 0.0f, 10.0f));
    EXPECT_FLOAT_EQ(5.0f, CarSounds::InterpolateFlatEnded(0, 10, 5, 0.0f, 10.0f));
    EXPECT_NEAR(0.0f, CarSounds::InterpolateFlatEndedf(0.0f, 10.0f, 0.0f, 0.0f, 10.0f), 1e-6f);
    EXPECT_NEAR(10.0f, CarSounds::InterpolateSine(0, 10, 10, 0.0f, 10.0f), 1e-5f);
    EXPECT_FLOAT_EQ(3.0f, CarSounds::InterpolateSine(0, 10, 7, 3.0f, 3.0f));
}

// The engine sound synthesiser on the real sound engine: tone layers written by our wave writer
// play through the stepped PCM stand-in while the rpm climbs a staircase; the recording (also
// written to a WAV file) is measured per 100 ms window: each audible layer sounds at its tone x
// rpm / natural rpm within 1 %, and the two layers of a cross-fade keep the level ratio of
// their gains within 1 dB.
namespace {

constexpr double WavePi = 3.14159265358979;
constexpr int WaveRate = 48000;

// One second of a stereo sine at a whole number of hertz: it loops without a seam.
ov::test::Bytes ToneWave(int hertz, double amplitude)
{
    std::vector<std::int16_t> samples(WaveRate * 2);
    for (int i = 0; i < WaveRate; ++i) {
        const auto v = static_cast<std::int16_t>(amplitude * std::sin(2.0 * WavePi * hertz * i / WaveRate));
        samples[2 * i] = samples[2 * i + 1] = v;
    }
    return ov::test::WritePcmWave(2, WaveRate, samples);
}

// Amplitude of the frequency f in the left channel of a Hann-windowed stretch.
double ToneLevel(const std::vector<std::int16_t>& stereo, std::size_t first, std::size_t frames, double f)
{
    double re = 0.0, im = 0.0, wsum = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * WavePi * i / (frames - 1));
        const double x = stereo[2 * (first + i)] * w;
        re += x * std::cos(2.0 * WavePi * f * i / WaveRate);
        im -= x * std::sin(2.0 * WavePi * f * i / WaveRate);
        wsum += w;
    }
    return 2.0 * std::sqrt(re * re + im * im) / wsum;
}

// The strongest frequency within +-5 % of `expected`, searched in 0.05 % steps.
double PeakNear(const std::vector<std::int16_t>& stereo, std::size_t first, std::size_t frames, double expected)
{
    double best = expected, bestLevel = -1.0;
    for (double f = expected * 0.95; f <= expected * 1.05; f += expected * 0.0005) {
        const double level = ToneLevel(stereo, first, frames, f);
        if (level > bestLevel) {
            bestLevel = level;
            best = f;
        }
    }
    return best;
}

class EngineSoundWave : public soundtest::SoundManagerTest
{
};

} // namespace

TEST_F(EngineSoundWave, RpmStaircaseOverToneLayers)
{
    // On layers: tones of 300, 700 and 1500 Hz recorded at the car's natural rpm; the off set is
    // silent, so the recording holds the on set alone once the throttle flag is up.
    const char* onNames[3] = {"tone_on0.wav", "tone_on1.wav", "tone_on2.wav"};
    const int onTones[3] = {300, 700, 1500};
    const char* offNames[4] = {"tone_off0.wav", "tone_off1.wav", "tone_off2.wav", "tone_off3.wav"};
    std::vector<soundtest::SSoundFile> files;
    for (int i = 0; i < 3; ++i)
        files.push_back(soundtest::SSoundFile{ov::test::SoundTableRow{onNames[i], 1, 0, 1, 0, 0}, ToneWave(onTones[i], 8000.0)});
    for (int i = 0; i < 4; ++i)
        files.push_back(soundtest::SSoundFile{ov::test::SoundTableRow{offNames[i], 1, 0, 1, 0, 0}, ToneWave(100, 0.0)});
    Start(files);

    CarSoundsAuvoEngine soundEngine;
    CSInitParameters p(3, 4);
    const int natural[3] = {1232, 1770, 2943}, low[3] = {0, 1071, 1887}, high[3] = {1560, 2400, 5000};
    for (int i = 0; i < 3; ++i) {
        p.m_onData[i] = soundEngine.OpenData(onNames[i], 1);
        ASSERT_GE(p.m_onData[i], 0) << onNames[i];
        p.m_onNaturalRpm[i] = natural[i];
        p.m_onLowRpm[i] = low[i];
        p.m_onHighRpm[i] = high[i];
    }
    const int offLow[4] = {0, 746, 1318, 2011}, offHigh[4] = {1086, 1716, 2388, 5000};
    for (int i = 0; i < 4; ++i) {
        p.m_offData[i] = soundEngine.OpenData(offNames[i], 1);
        p.m_offNaturalRpm[i] = 1000;
        p.m_offLowRpm[i] = offLow[i];
        p.m_offHighRpm[i] = offHigh[i];
    }
    p.m_emitterParams.relativeToListener = 1;
    p.m_minRpm = 1000;
    p.m_maxRpm = 7000;
    p.m_rpm = 1000;
    p.m_gear = 1;
    {
        CarSounds sounds(&soundEngine);
        sounds.Init(&p);
        CSUpdateParameters frame;
        frame.m_command = CSUpdateParameters::PLAY;
        frame.m_gear = 1;
        std::vector<std::int16_t> recording;
        auto play = [&](int rpm, int fragments) {
            frame.m_rpm = rpm;
            sounds.Update(&frame);
            const std::vector<std::int16_t> out = Run(fragments);
            recording.insert(recording.end(), out.begin(), out.end());
        };
        // Twelve rising frames raise the throttle flag; then stairs of about 300 ms each.
        for (int k = 0; k <= 12; ++k)
            play(1000 + 10 * k, 2);
        ASSERT_EQ(1, sounds.GetThrottleFlag());
        const int stairs[] = {1300, 1450, 1700, 2000, 2200, 2600, 3200};
        const std::size_t window = WaveRate / 10;
        for (int rpm : stairs) {
            play(rpm, 14);  // 14 fragments: about 299 ms
            ASSERT_EQ(1, sounds.GetThrottleFlag());
            const std::size_t frames = recording.size() / 2;
            const std::size_t first = frames - window;
            // The layers that should sound, with their gains.
            double gains[3] = {0, 0, 0};
            for (int i = 0; i < 3; ++i) {
                const int prevHigh = i > 0 ? high[i - 1] : 0;
                const int nextLow = i < 2 ? low[i + 1] : 7000;
                if (rpm <= low[i] || rpm >= high[i])
                    gains[i] = 0.0;
                else if (rpm < prevHigh)
                    gains[i] = double(rpm - low[i]) / (prevHigh - low[i]);
                else if (rpm <= nextLow)
                    gains[i] = 1.0;
                else
                    gains[i] = double(high[i] - rpm) / (high[i] - nextLow);
            }
            double levels[3] = {0, 0, 0};
            for (int i = 0; i < 3; ++i) {
                if (gains[i] < 0.05)
                    continue;
                const double expected = onTones[i] * double(rpm) / natural[i];
                const double found = PeakNear(recording, first, window, expected);
                EXPECT_NEAR(expected, found, expected * 0.01) << "layer " << i << " at " << rpm;
                levels[i] = ToneLevel(recording, first, window, found);
                EXPECT_GT(levels[i], 50.0) << "layer " << i << " at " << rpm;
            }
            for (int i = 0; i + 1 < 3; ++i) {
                if (gains[i] < 0.05 || gains[i + 1] < 0.05)
                    continue;
                const double measured = 20.0 * std::log10(levels[i] / levels[i + 1]);
                const double wanted = 20.0 * std::log10(gains[i] / gains[i + 1]);
                EXPECT_NEAR(wanted, measured, 1.0) << "layers " << i << ", " << i + 1 << " at " << rpm;
            }
        }
        EXPECT_TRUE(platform::PcmWriteWavFile("engine_sweep.wav", recording));
    }
}

TEST_F(EngineSoundWave, ACarPlaysItsEngineThroughTheSoundEngine)
{
    const char* names[7] = {"sfx_car_onverylow.wav", "sfx_car_onlow.wav",    "sfx_car_onmid.wav", "sfx_car_idle.wav",
                            "sfx_car_offverylow.wav", "sfx_car_offlow.wav", "sfx_car_offmid.wav"};
    std::vector<soundtest::SSoundFile> files;
    for (int i = 0; i < 7; ++i)
        files.push_back(soundtest::SSoundFile{ov::test::SoundTableRow{names[i], 1, 0, 1, 0, 0}, ToneWave(200 + 100 * i, 6000.0)});
    Start(files);
    {
        SCarWorld world;
        CCarPhysicsComponent* car = world.AddCar(MakeCarRecord());
        ASSERT_NE(nullptr, car->m_sounds);
        EXPECT_TRUE(car->m_sounds->IsInitialised());
        car->Update(50);
        for (int i = 0; i < 4; ++i) {
            car->Update(50);
            Run(2);
        }
        // Idle: the off set plays (the idle layer at about 1000 rpm).
        const std::vector<std::int16_t> out = Run(4);
        int loudest = 0;
        for (std::int16_t s : out)
            loudest = std::max(loudest, std::abs(static_cast<int>(s)));
        EXPECT_GT(loudest, 1000);
        car->StopCarSound();
        car->Update(50);
        Run(20);  // the fade-out of 0.2 s
        const std::vector<std::int16_t> after = Run(4);
        int rest = 0;
        for (std::int16_t s : after)
            rest = std::max(rest, std::abs(static_cast<int>(s)));
        EXPECT_EQ(0, rest);
    }
}
