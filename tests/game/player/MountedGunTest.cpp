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
#include "game/level/CCustomCameraSceneNode.h"
#include "game/level/CGameCamera.h"
#include "game/objects/WeaponRecords.h"
#include "game/player/CPlayerMachineGunComponent.h"
#include "game/player/PlayerVehicleSeams.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CWeaponComponent.h"
#include "tests/game/player/ModeRoomSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using vantry::core::vector3df;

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

CComponentWeapon GunWeaponRecord(bool continuous)
{
    CComponentWeapon r;
    r.m_name = "mounted";
    r.m_clipSize = 100;
    r.m_maxAmmo = -1;
    r.m_maxRange = 5000;
    r.m_pelletCount = 1;
    r.m_damageFactor = 1.0f;
    r.m_fireModes.resize(2);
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
    explicit SGunRoom(bool continuous = false) : weaponRecord(GunWeaponRecord(continuous)), gun(300)
    {
        body = new SGunBody(&gun);
        gun.AddComponent(body);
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

    CComponentWeapon weaponRecord;
    CComponentPlayerMachineGunComponent record;
    CGameObject gun;
    SGunBody* body = nullptr;
    CWeaponComponent* weapon = nullptr;
    CPlayerMachineGunComponent* mode = nullptr;
    SAIFlag flag;
};

} // namespace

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
