// The player on foot in the sample room our collision writer makes (a 1000 x 800 room with a
// platform 100 high over x 0..300, y 0..400): standing, walking off the platform's edge,
// falling and landing with fall damage, the jump cooldown, the jump pad's launch and arc,
// explosion impulses, the base component's hit indicator and sounds, and the checkpoint block.
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CNullDriver.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/CMemoryStream.h"
#include "game/app/EvGamePad.h"
#include "game/app/GlobalEventManager.h"
#include "game/collision/CActorsCollisionComponent.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButton.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/InputEvents.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/CZone.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/GenericDataPacket.h"
#include "game/multiplayer/MpMessageTypes.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/CBreakableComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CInteractiveComponent.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/objects/PlayerRecords.h"
#include "game/objects/WorldRecords.h"
#include "game/player/CJumpPadComponent.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/CPlayerCaughtComponent.h"
#include "game/player/CPlayerControl.h"
#include "game/player/CPlayerControlledFlyComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/script/CGameTrophy.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CombatEvents.h"
#include "game/weapons/DeathCause.h"
#include "platform/Rand.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tests/game/player/ModeRoomSupport.h"
#include "tests/game/player/ScopedSettings.h"
#include "tests/game/sound/SoundManagerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

using vantry::core::vector3df;
using namespace soundtest;
using namespace vantry;

namespace {

constexpr int kFrameMs = 50;

// Runs frames of kFrameMs until the player stands on the ground again (at most `limit`); the
// count run, -1 when it never does.
int FramesToGround(PlayerComponent* pc, int limit)
{
    for (int i = 1; i <= limit; ++i) {
        pc->Update(kFrameMs);
        if (pc->GetState() == PlayerComponent::STATE_ON_GROUND)
            return i;
    }
    return -1;
}

// A player of radius 30 and height 160 with health 100 in the sample room; gravity 9.8 (the
// record's units: 0.00098 units per ms squared), a jump height of 1 (metre: 100 units), safe
// fall `safeFall`, fall damage factor 10. The ellipsoid query keeps the feet a few units above
// the floor it rests on.
struct SPlayerRoom
{
    // `roomScale` sizes the sample room (0.03: a level in metres whose platform is 3 high).
    explicit SPlayerRoom(float safeFall = 150.0f, float roomScale = 1.0f) : player(1, 15)
    {
        Application::GetInstance()->m_frameStep = kFrameMs;
        navfile::SCollisionRecord room = navfile::SampleRoom();
        for (navfile::SCollisionTriangle& t : room.triangles) {
            t.a *= roomScale;
            t.b *= roomScale;
            t.c *= roomScale;
        }
        world.Add(room);
        world.level.SetPlayer(&player);
        player.m_bodyRadius = 30.0f;
        player.m_bodyHeight = 160.0f;
        record.m_gravity = 9.8f;
        record.m_jumpHeight = 1.0f;
        record.m_maxSafeFall = safeFall;
        record.m_landSoundHeight = 120.0f;
        record.m_fallDamageFactor = 10.0f;
        record.m_explosionImpulse = 2.0f;
        record.m_slideFactor = 0.5f;
        record.m_firstStepTime = 100;
        tuning.m_lookSensitivityY = 60;
        tuning.m_moveFactor = 10;
        tuning.m_strafeFactor = 10;
        health = new CHealthComponent(&player);
        player.AddComponent(health);
        health->SetMaxHealth(100.0f);
        health->SetHealth(100.0f);
        base = new CPlayerBaseComponent(&player);
        player.AddComponent(base);
        pc = new PlayerComponent(&player);
        player.AddComponent(pc);
        pc->SetRecord(&record);
        pc->SetTuning(&tuning);
        pc->Init();
    }
    ~SPlayerRoom()
    {
        world.level.SetPlayer(nullptr);
        Application::GetInstance()->m_frameStep = 0;
    }

    // A player `bodyHeight` high and 30 cm wide falling at 9.8 m/s^2 in a level of
    // `unitsPerMetre` units a metre (the player is started again by the caller's Init).
    void SizeInUnits(float bodyHeight, float unitsPerMetre)
    {
        player.m_bodyRadius = 0.3f * unitsPerMetre;
        player.m_bodyHeight = bodyHeight;
        record.m_gravity = 0.098f * unitsPerMetre;
    }
    void Place(const vector3df& p, int state)
    {
        player.SetPosition(p);
        pc->m_state = state;
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            pc->Update(kFrameMs);
    }
    // Frames until the player stands on the ground again (at most `limit`); the count run.
    int FramesUntilGrounded(int limit) { return FramesToGround(pc, limit); }

    SCollisionWorld world;
    CGameObject player;
    CComponentPlayerComponent record;
    CComponentPlayerControl tuning;
    CHealthComponent* health = nullptr;
    CPlayerBaseComponent* base = nullptr;
    PlayerComponent* pc = nullptr;
};

} // namespace

TEST(PlayerOnFoot, FallDamageStartsAboveTheSafeHeight)
{
    struct SCase { float height; float damage; };
    static const SCase cases[] = {
        {0.0f, 0.0f}, {299.0f, 0.0f}, {300.0f, 0.0f}, // exactly the threshold: unhurt
        {300.5f, 3.005f * 3.005f * 10.0f}, {400.0f, 160.0f},
    };
    SPlayerRoom room(300.0f);
    for (const SCase& c : cases)
        EXPECT_FLOAT_EQ(c.damage, room.pc->FallDamageFor(c.height)) << c.height;
}

TEST(PlayerOnFoot, StandingStillOnThePlatformMovesNothing)
{
    SPlayerRoom room;
    room.Place(vector3df(150, 200, 100), PlayerComponent::STATE_IN_AIR);
    ASSERT_GT(room.FramesUntilGrounded(10), 0);
    const vector3df here = room.player.GetPosition();
    EXPECT_NEAR(100.0f, here.Z, 1.0f);
    room.Frames(5);
    EXPECT_EQ(PlayerComponent::STATE_ON_GROUND, room.pc->GetState());
    EXPECT_EQ(here, room.player.GetPosition());
    EXPECT_EQ(100.0f, room.health->GetHealth());
}

// A body dropped onto the platform rests on it whatever the level's unit: the sweep stops a
// twentieth of the ellipsoid's vertical radius short, which is a few units for a body in
// centimetres and must stay a few centimetres for a body in metres (not half a metre).
TEST(PlayerOnFoot, ADroppedBodyRestsOnThePlatformInCentimetresAndInMetres)
{
    struct SCase { float radius; float height; float drop; float restAbove; float tolerance; };
    static const SCase cases[] = {
        {30.0f, 160.0f, 20.0f, 4.5f, 0.6f},  // 10 units of head-room: 0.05 x 90
        {30.0f, 180.0f, 20.0f, 5.0f, 0.6f},  // 0.05 x 100
        {0.4f, 1.8f, 1.0f, 0.05f, 0.02f},    // 0.05 x (0.1125 + 0.9)
    };
    for (const SCase& c : cases) {
        SPlayerRoom room;
        room.player.m_bodyRadius = c.radius;
        room.player.m_bodyHeight = c.height;
        room.Place(vector3df(150, 200, 100 + c.drop), PlayerComponent::STATE_IN_AIR);
        ASSERT_GT(room.FramesUntilGrounded(60), 0) << c.height;
        room.Frames(5);
        EXPECT_EQ(PlayerComponent::STATE_ON_GROUND, room.pc->GetState()) << c.height;
        EXPECT_NEAR(100.0f + c.restAbove, room.player.GetPosition().Z, c.tolerance) << c.height;
    }
}

TEST(PlayerOnFoot, WalkingOffTheLedgeFallsAndLandsHurtOnlyAboveTheSafeHeight)
{
    struct SCase { float safeFall; bool god; bool hurt; };
    static const SCase cases[] = {{150.0f, false, false}, {50.0f, false, true}, {50.0f, true, false}};
    for (const SCase& c : cases) {
        SScopedSettings scoped;
        scoped.settings->m_cheats = c.god;
        SPlayerRoom room(c.safeFall);
        room.Place(vector3df(150, 340, 100), PlayerComponent::STATE_IN_AIR);
        ASSERT_GT(room.FramesUntilGrounded(10), 0) << c.safeFall;
        // Forward is +y: the platform ends at y 400.
        room.pc->m_moveY = 10.0f;
        int frames = 0;
        while (room.pc->GetState() == PlayerComponent::STATE_ON_GROUND && frames < 40) {
            room.Frames(1);
            ++frames;
        }
        ASSERT_EQ(PlayerComponent::STATE_IN_AIR, room.pc->GetState()) << c.safeFall;
        EXPECT_GT(room.player.GetPosition().Y, 400.0f - 30.0f) << c.safeFall;
        room.pc->m_moveY = 0.0f;
        ASSERT_GT(room.FramesUntilGrounded(60), 0) << c.safeFall;
        EXPECT_NEAR(0.0f, room.player.GetPosition().Z, 5.0f) << c.safeFall;
        if (c.hurt) {
            // The fall counts from the highest point seen in the air (below the platform's top
            // by the walking frame's settling step): about (90 / 100)^2 x 10.
            EXPECT_GT(room.pc->m_lastFallDamage, 5.0f) << c.safeFall;
            EXPECT_LT(room.pc->m_lastFallDamage, 11.0f) << c.safeFall;
            EXPECT_FLOAT_EQ(100.0f - room.pc->m_lastFallDamage, room.health->GetHealth()) << c.safeFall;
        } else {
            EXPECT_EQ(0.0f, room.pc->m_lastFallDamage) << c.safeFall;
            EXPECT_EQ(100.0f, room.health->GetHealth()) << c.safeFall;
        }
    }
}

// A landing that kills names the fall as the death's cause (the blow has no attacker, so only the
// landing can): the dead screen tells the player it fell. A landing that only hurts names none.
TEST(PlayerOnFoot, ALandingThatKillsNamesTheFallAsTheCause)
{
    struct SCase { float health; bool dead; int cause; };
    static const SCase cases[] = {{100.0f, false, DEATH_CAUSE_NONE}, {10.0f, true, DEATH_CAUSE_FALL}};
    for (const SCase& c : cases) {
        SPlayerRoom room(50.0f);
        room.health->SetHealth(c.health);
        room.Place(vector3df(150, 200, 250), PlayerComponent::STATE_IN_AIR);
        ASSERT_GT(room.FramesUntilGrounded(60), 0) << c.health;
        EXPECT_GT(room.pc->m_lastFallDamage, 10.0f) << c.health;
        EXPECT_EQ(c.dead, room.health->IsDead()) << c.health;
        EXPECT_EQ(c.cause, room.health->GetDeathCause()) << c.health;
    }
}

// In a level in metres (the room at 0.03: the platform 3 high, its ledge at y 12) a body 1.8
// high walking off the platform falls from it in about the time a real 3 m fall takes and is
// hurt by it above a safe height of 2, instead of being carried down in one frame.
TEST(PlayerOnFoot, WalkingOffALedgeInALevelInMetresFallsFromIt)
{
    SPlayerRoom room(2.0f, 0.03f);
    room.player.m_bodyRadius = 0.3f;
    room.player.m_bodyHeight = 1.8f;
    room.record.m_gravity = 0.098f;
    room.record.m_landSoundHeight = 1.2f;
    room.pc->Init();
    room.Place(vector3df(4.5f, 10.2f, 3.1f), PlayerComponent::STATE_IN_AIR);
    ASSERT_GT(room.FramesUntilGrounded(20), 0);
    const float top = room.player.GetPosition().Z;
    room.pc->m_moveY = 60.0f;  // 12 m/s towards the ledge
    int walked = 0;
    while (room.pc->GetState() == PlayerComponent::STATE_ON_GROUND && walked < 40) {
        room.Frames(1);
        ++walked;
    }
    ASSERT_EQ(PlayerComponent::STATE_IN_AIR, room.pc->GetState()) << "carried down the ledge on the ground";
    EXPECT_GT(room.player.GetPosition().Z, top - 0.2f) << "left the ledge at its top";
    room.pc->m_moveY = 0.0f;
    const int frames = room.FramesUntilGrounded(60);
    const float realFrames = std::sqrt(2.0f * 3.0f / 9.8f) / 0.05f;
    EXPECT_GT(float(frames), 0.7f * realFrames);
    EXPECT_LT(float(frames), 1.3f * realFrames);
    EXPECT_NEAR(0.0f, room.player.GetPosition().Z, 0.06f);
    EXPECT_GT(room.pc->m_lastFallDamage, 0.0f);
    EXPECT_FLOAT_EQ(100.0f - room.pc->m_lastFallDamage, room.health->GetHealth());
}

TEST(PlayerOnFoot, JumpRisesLandsAndWaitsForTheCooldown)
{
    SPlayerRoom room;
    room.Place(vector3df(500, 600, 0), PlayerComponent::STATE_IN_AIR);
    ASSERT_GT(room.FramesUntilGrounded(10), 0);
    // 0.1 x sqrt(2 x 10000 x 0.00098 x 1)
    EXPECT_NEAR(0.1f * std::sqrt(19.6f), room.pc->m_jumpSpeed, 1e-5f);
    room.pc->m_jumpCooldown = 0;
    room.pc->Jump();
    ASSERT_EQ(PlayerComponent::STATE_IN_AIR, room.pc->GetState());
    EXPECT_EQ(PlayerComponent::JUMP_COOLDOWN_MS, room.pc->m_jumpCooldown);
    float top = 0.0f;
    int frames = 0;
    while (room.pc->GetState() != PlayerComponent::STATE_ON_GROUND && frames < 40) {
        room.Frames(1);
        top = std::max(top, room.player.GetPosition().Z);
        ++frames;
    }
    ASSERT_EQ(PlayerComponent::STATE_ON_GROUND, room.pc->GetState());
    // Under a metre: the ellipsoid query's gravity pass takes 9.8 units (at 50 ms frames) of
    // every rising step.
    EXPECT_GT(top, 25.0f);
    EXPECT_LT(top, 110.0f);
    EXPECT_EQ(100.0f, room.health->GetHealth()); // a jump of 100 on flat ground is unhurt

    // Landed with the cooldown still running: the jump request does nothing until it ran out.
    room.pc->m_jumpCooldown = 150;
    room.pc->m_jumpRequest = true;
    room.Frames(1); // the request is taken before this frame's 50 ms come off
    EXPECT_EQ(PlayerComponent::STATE_ON_GROUND, room.pc->GetState());
    room.pc->m_jumpCooldown = 1;
    room.pc->Jump();
    EXPECT_EQ(PlayerComponent::STATE_ON_GROUND, room.pc->GetState());
    room.pc->m_jumpCooldown = 0;
    room.pc->Jump();
    EXPECT_EQ(PlayerComponent::STATE_IN_AIR, room.pc->GetState());
}

// A level in metres: a body 1.8 high, gravity 9.8 m/s^2 (the record's 0.1), a jump height of a
// metre (the record's 0.01). The jump key lifts it about a metre off the floor and it comes down.
TEST(PlayerOnFoot, AJumpInALevelInMetresLeavesTheFloorByAboutItsHeight)
{
    SPlayerRoom room;
    room.player.m_bodyRadius = 0.4f;
    room.player.m_bodyHeight = 1.8f;
    room.record.m_gravity = 0.1f;
    room.record.m_jumpHeight = 0.01f;
    room.record.m_maxSafeFall = 5.0f;
    room.record.m_landSoundHeight = 0.5f;
    room.pc->Init();
    room.Place(vector3df(500, 600, 0.5f), PlayerComponent::STATE_IN_AIR);
    ASSERT_GT(room.FramesUntilGrounded(60), 0);
    const float floor = room.player.GetPosition().Z;
    room.pc->m_jumpCooldown = 0;
    room.pc->m_jumpRequest = true;  // as the jump key leaves it
    float top = floor;
    int frames = 0;
    do {
        room.Frames(1);
        top = std::max(top, room.player.GetPosition().Z);
    } while (room.pc->GetState() != PlayerComponent::STATE_ON_GROUND && ++frames < 60);
    ASSERT_EQ(PlayerComponent::STATE_ON_GROUND, room.pc->GetState());
    EXPECT_GT(top - floor, 0.8f);
    EXPECT_LT(top - floor, 1.2f);  // 50 ms steps overshoot the exact arc a little
    room.Frames(5);
    // Back on the floor: the sweep leaves a body in metres resting a few centimetres up,
    // by how its last frame's drop met the floor.
    EXPECT_NEAR(floor, room.player.GetPosition().Z, 0.03f);
    EXPECT_EQ(100.0f, room.health->GetHealth());
}

// A fall takes about the time a real one does (the record's gravity 9.8 in centimetres, 0.098
// in metres: 9.8 m/s^2 both), in a level in metres as in one in centimetres, whose settling
// pull adds a little; it ends on the floor, hurt by the height fallen.
TEST(PlayerOnFoot, AFallTakesTheTimeOfARealFallInMetreAndCentimetreLevels)
{
    struct SFallCase { float bodyHeight; float unitsPerMetre; float metres; };
    static const SFallCase Cases[] = {
        {1.8f, 1.0f, 2.0f},   {1.8f, 1.0f, 10.0f},  // a level in metres
        {160.0f, 100.0f, 2.0f}, {160.0f, 100.0f, 10.0f},  // a level in centimetres
    };
    for (const SFallCase& c : Cases) {
        SPlayerRoom room;
        room.SizeInUnits(c.bodyHeight, c.unitsPerMetre);
        room.record.m_maxSafeFall = 5.0f * c.unitsPerMetre;
        room.pc->Init();
        room.Place(vector3df(500, 600, c.metres * c.unitsPerMetre), PlayerComponent::STATE_IN_AIR);
        const int frames = room.FramesUntilGrounded(100);
        const float realFrames = std::sqrt(2.0f * c.metres / 9.8f) / 0.05f;
        EXPECT_GT(float(frames), 0.7f * realFrames) << c.bodyHeight << " from " << c.metres << " m";
        EXPECT_LT(float(frames), 1.2f * realFrames) << c.bodyHeight << " from " << c.metres << " m";
        const float landed = room.player.GetPosition().Z;
        EXPECT_NEAR(0.0f, landed, 0.06f * c.unitsPerMetre) << c.bodyHeight;
        EXPECT_FLOAT_EQ(100.0f - room.pc->FallDamageFor(c.metres * c.unitsPerMetre - landed), room.health->GetHealth())
            << c.bodyHeight << " from " << c.metres << " m";
        EXPECT_LT(room.health->GetHealth(), c.metres > 5.0f ? 100.0f : 100.5f) << "hurt above the safe height";
    }
}

// A unit of push (the stick's deflection times its whole-number speed) walks the player 20 cm/s
// in a level in metres as in one in centimetres: a full stick of speed 35 walks 7 m/s, where the
// centimetre figure of 0.02 units a ms made it 700 m/s in metres. The player stands below
// 10 cm/s: a walk of a few metres a second carries it along the floor, one of a few centimetres
// a second does not.
TEST(PlayerOnFoot, AWalkCountsAsStandingOnlyBelowTenCentimetresASecond)
{
    struct SWalkCase { float bodyHeight; float unitsPerMetre; float push; bool walks; };
    static const SWalkCase Cases[] = {
        {1.8f, 1.0f, 35.0f, true},     // 7 m/s
        {1.8f, 1.0f, 20.0f, true},     // 4 m/s
        {1.8f, 1.0f, 5.0f, true},      // 1 m/s
        {1.8f, 1.0f, 0.3f, false},     // 6 cm/s
        {160.0f, 100.0f, 35.0f, true},  // 7 m/s
        {160.0f, 100.0f, 10.0f, true},  // 2 m/s
        {160.0f, 100.0f, 0.2f, false},  // 4 cm/s
    };
    for (const SWalkCase& c : Cases) {
        SPlayerRoom room;
        room.SizeInUnits(c.bodyHeight, c.unitsPerMetre);
        room.pc->Init();
        room.Place(vector3df(500, 200, 0.1f * c.unitsPerMetre), PlayerComponent::STATE_IN_AIR);
        ASSERT_GT(room.FramesUntilGrounded(20), 0) << c.bodyHeight << " at " << c.push;
        const vector3df start = room.player.GetPosition();
        room.pc->m_moveY = c.push;
        room.Frames(10);
        EXPECT_EQ(PlayerComponent::STATE_ON_GROUND, room.pc->GetState()) << c.bodyHeight << " at " << c.push;
        const float walked = room.player.GetPosition().Y - start.Y;
        if (c.walks) {
            // 10 frames of 50 ms at 0.2 m/s per unit of push.
            const float expected = 0.5f * 0.2f * c.push * c.unitsPerMetre;
            EXPECT_NEAR(expected, walked, 0.1f * expected) << c.bodyHeight << " at " << c.push;
        } else {
            EXPECT_EQ(start, room.player.GetPosition()) << c.bodyHeight << " at " << c.push;
        }
    }
}

// A player left standing over a floor farther down than the 20 cm the ground is looked for
// (a lift gone from under it, a teleport) falls to it and is hurt by the height above the safe
// one, in a level in metres as in one in centimetres; a floor within reach holds it.
TEST(PlayerOnFoot, StandingOverAFloorBeyondReachFallsToIt)
{
    struct SProbeCase { float bodyHeight; float unitsPerMetre; float metres; bool falls; };
    static const SProbeCase Cases[] = {
        {1.8f, 1.0f, 0.1f, false},
        {1.8f, 1.0f, 3.0f, true},
        {1.8f, 1.0f, 15.0f, true},
        {160.0f, 100.0f, 0.1f, false},
        {160.0f, 100.0f, 3.0f, true},
    };
    for (const SProbeCase& c : Cases) {
        SPlayerRoom room;
        room.SizeInUnits(c.bodyHeight, c.unitsPerMetre);
        room.record.m_maxSafeFall = 5.0f * c.unitsPerMetre;
        room.pc->Init();
        const float height = c.metres * c.unitsPerMetre;
        room.Place(vector3df(500, 600, height), PlayerComponent::STATE_ON_GROUND);
        room.Frames(1);
        if (!c.falls) {
            EXPECT_EQ(PlayerComponent::STATE_ON_GROUND, room.pc->GetState()) << c.bodyHeight << " over " << c.metres;
            EXPECT_EQ(height, room.player.GetPosition().Z) << c.bodyHeight << " over " << c.metres;
            continue;
        }
        ASSERT_EQ(PlayerComponent::STATE_IN_AIR, room.pc->GetState()) << c.bodyHeight << " over " << c.metres;
        const int frames = room.FramesUntilGrounded(100);
        const float realFrames = std::sqrt(2.0f * c.metres / 9.8f) / 0.05f;
        EXPECT_GT(float(frames), 0.7f * realFrames) << c.bodyHeight << " over " << c.metres;
        EXPECT_LT(float(frames), 1.3f * realFrames) << c.bodyHeight << " over " << c.metres;
        EXPECT_NEAR(0.0f, room.player.GetPosition().Z, 0.06f * c.unitsPerMetre) << c.bodyHeight << " over " << c.metres;
        EXPECT_EQ(c.metres > 5.0f, room.health->GetHealth() < 100.0f) << c.bodyHeight << " over " << c.metres;
    }
}

TEST(PlayerOnFoot, ExplosionImpulseAwayFromTheCentreOrBackwardsFromDirectlyAbove)
{
    struct SCase { vector3df from; vector3df direction; };
    const float n = 1.0f / std::sqrt(1.0f + 0.09f);
    const SCase cases[] = {
        {vector3df(400, 600, 0), vector3df(n, 0, 0.3f * n)},
        {vector3df(500, 700, 50), vector3df(0, -n, 0.3f * n)},
        {vector3df(500, 600, 200), vector3df(0, -1, 0)}, // straight above: backwards
    };
    for (const SCase& c : cases) {
        SPlayerRoom room;
        room.Place(vector3df(500, 600, 0), PlayerComponent::STATE_ON_GROUND);
        room.pc->ApplyExplosionImpulseFrom(c.from, 0.75f);
        const vector3df expected = c.direction * 1.5f;
        EXPECT_NEAR(expected.X, room.pc->m_impulse.X, 1e-5f);
        EXPECT_NEAR(expected.Y, room.pc->m_impulse.Y, 1e-5f);
        EXPECT_NEAR(expected.Z, room.pc->m_impulse.Z, 1e-5f);
    }
    SPlayerRoom room;
    room.Place(vector3df(500, 600, 0), PlayerComponent::STATE_JUMP_PAD);
    room.pc->ApplyExplosionImpulseFrom(vector3df(0, 0, 0), 1.0f);
    EXPECT_EQ(vector3df(0, 0, 0), room.pc->m_impulse);
}

TEST(JumpPad, LaunchSpeedFollowsTheRangeFormulaAndRefusesAnglesWithoutOne)
{
    struct SCase { int angle; bool launches; };
    static const SCase cases[] = {{45, true}, {30, true}, {60, true}, {89, true},
                                  {0, false}, {90, false}, {120, false}, {-30, false}, {180, false}};
    const vector3df from(0, 0, 0), to(400, 0, 0);
    for (const SCase& c : cases) {
        CJumpPadComponent::SLaunch launch;
        const bool ok = CJumpPadComponent::ComputeLaunch(from, to, c.angle, launch);
        EXPECT_EQ(c.launches, ok) << c.angle;
        if (ok) {
            EXPECT_TRUE(std::isfinite(launch.velocity.X) && std::isfinite(launch.push.Z)) << c.angle;
            // Level with the pad: the arc lands on the waypoint (t in seconds, 980 units/s^2).
            const float vz = 100.0f * launch.push.Z;
            const float t = 2.0f * vz / 980.0f;
            EXPECT_NEAR(400.0f, 100.0f * launch.velocity.X * t, 0.5f) << c.angle;
        }
    }
    // 45 degrees gives the smallest speed.
    CJumpPadComponent::SLaunch at45, at30;
    CJumpPadComponent::ComputeLaunch(from, to, 45, at45);
    CJumpPadComponent::ComputeLaunch(from, to, 30, at30);
    EXPECT_LT((at45.velocity + at45.push).getLength(), (at30.velocity + at30.push).getLength());
    EXPECT_NEAR(std::sqrt(4.0f * 9.8f), (at45.velocity + at45.push).getLength(), 1e-3f);
    // A waypoint above the pad: k below 1, a slightly smaller speed than the same distance level.
    CJumpPadComponent::SLaunch up;
    CJumpPadComponent::ComputeLaunch(from, vector3df(400 * 0.8f, 0, 400 * 0.6f), 45, up);
    // The launch speed v k is push / sin 45: compare the pushes.
    EXPECT_LT(up.push.Z, at45.push.Z);
    EXPECT_GT(up.push.Z, 0.95f * at45.push.Z);
}

TEST(JumpPad, ThrowsThePlayerAlongTheArcOnceAndNeverAtAZeroAngle)
{
    struct SCase { int angle; bool flies; };
    static const SCase cases[] = {{45, true}, {0, false}, {90, false}};
    for (const SCase& c : cases) {
        SPlayerRoom room;
        room.Place(vector3df(500, 150, 0), PlayerComponent::STATE_IN_AIR);
        ASSERT_GT(room.FramesUntilGrounded(10), 0);
        CComponentJumpPad padRecord;
        padRecord.m_radius = 60;
        padRecord.m_angle = c.angle;
        CGameObject padObject(70, 2000);
        padObject.SetPosition(vector3df(500, 150, 0));
        CJumpPadComponent pad(&padObject);
        pad.SetTemplate(&padRecord);
        pad.Load(nullptr);
        CWayPointObject waypoint(nullptr);
        waypoint.m_position[0] = 500.0f;
        waypoint.m_position[1] = 550.0f;
        waypoint.m_position[2] = room.player.GetPosition().Z;
        pad.SetTarget(&waypoint);
        pad.Update(kFrameMs);
        if (!c.flies) {
            EXPECT_EQ(PlayerComponent::STATE_ON_GROUND, room.pc->GetState()) << c.angle;
            continue;
        }
        ASSERT_EQ(PlayerComponent::STATE_JUMP_PAD, room.pc->GetState());
        pad.Update(kFrameMs); // no second launch while in flight
        EXPECT_EQ(0, room.pc->m_jumpPadTime);
        float top = 0.0f;
        int frames = 0;
        while (room.pc->GetState() == PlayerComponent::STATE_JUMP_PAD && frames < 100) {
            room.Frames(1);
            top = std::max(top, room.player.GetPosition().Z);
            ++frames;
        }
        EXPECT_GT(top, 80.0f);
        EXPECT_NEAR(550.0f, room.player.GetPosition().Y, 40.0f);
        EXPECT_NEAR(500.0f, room.player.GetPosition().X, 1.0f);
    }
}

// A throw of 5 m at 45 degrees flies as long as a real one (launched at 7 m/s, about a second)
// and lands on the waypoint whatever the level's unit: a level in metres (the room at 0.01, a
// body 1.8 high) takes its launch in metres a second and 9.8 m/s^2 as metres, not as the
// centimetres that ended the throw within two frames.
TEST(JumpPad, AThrowLastsAsLongAsARealOneInCentimetresAndInMetres)
{
    struct SCase { float scale; float radius; float height; int padRadius; };
    static const SCase cases[] = {{1.0f, 30.0f, 160.0f, 60}, {0.01f, 0.3f, 1.8f, 1}};
    const float realFrames = 2.0f * std::sqrt(5.0f * 9.8f) * std::sin(0.7853982f) / 9.8f / 0.05f;
    for (const SCase& c : cases) {
        SPlayerRoom room(150.0f * c.scale, c.scale);
        room.player.m_bodyRadius = c.radius;
        room.player.m_bodyHeight = c.height;
        room.record.m_gravity = 9.8f * c.scale;
        room.pc->Init();
        room.Place(vector3df(500, 150, 20) * c.scale, PlayerComponent::STATE_IN_AIR);
        ASSERT_GT(room.FramesUntilGrounded(40), 0) << c.scale;
        CComponentJumpPad padRecord;
        padRecord.m_radius = c.padRadius;
        padRecord.m_angle = 45;
        CGameObject padObject(70, 2000);
        padObject.SetPosition(vector3df(500, 150, 0) * c.scale);
        CJumpPadComponent pad(&padObject);
        pad.SetTemplate(&padRecord);
        pad.Load(nullptr);
        CWayPointObject waypoint(nullptr);
        waypoint.m_position[0] = 500.0f * c.scale;
        waypoint.m_position[1] = 650.0f * c.scale;
        waypoint.m_position[2] = room.player.GetPosition().Z;
        pad.SetTarget(&waypoint);
        pad.Update(kFrameMs);
        ASSERT_EQ(PlayerComponent::STATE_JUMP_PAD, room.pc->GetState()) << c.scale;
        int frames = 0;
        while (room.pc->GetState() == PlayerComponent::STATE_JUMP_PAD && frames < 100) {
            room.Frames(1);
            ++frames;
        }
        EXPECT_GT(float(frames), 0.8f * realFrames) << c.scale;
        EXPECT_LT(float(frames), 1.2f * realFrames) << c.scale;
        EXPECT_NEAR(650.0f * c.scale, room.player.GetPosition().Y, 40.0f * c.scale) << c.scale;
    }
}

TEST(PlayerBase, HitIndicatorBySector)
{
    struct SCase { vector3df direction; int indicator; };
    // The player faces +y; a damage direction is where the shot travelled.
    const SCase cases[] = {
        {vector3df(0, 0, 0), 8},    // none: red flash
        {vector3df(0, -1, 0), 9},   // into the face
        {vector3df(0, 1, 0), 13},   // from behind
        {vector3df(0, -1, -5), 9},  // only x and y count
        {vector3df(-1, 0, 0), 11},
        {vector3df(1, 0, 0), 15},
        {vector3df(-1, -1, 0), 10},
        {vector3df(1, -1, 0), 16},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.indicator, CPlayerBaseComponent::HitIndicator(vector3df(0, 1, 0), c.direction))
            << c.direction.X << "," << c.direction.Y;
}

// A blast beside the player lights the wedge of the side it went off on, wherever the player
// stands in the level and whichever way it faces: the blast's record holds the explosion's
// centre, a place, and the wedge follows the way from there to the player, as a shot flown from
// that place would (9 ahead, 13 behind, 11 the side of the player's x axis, 15 the other).
TEST(PlayerBase, ABlastLightsTheWedgeOfTheSideItWentOffOn)
{
    struct SCase { const char* what; vector3df at; vector3df forward; vector3df offset; int indicator; };
    const vector3df north(0, 1, 0), east(1, 0, 0);
    const SCase cases[] = {
        {"in front", vector3df(500, 600, 0), north, vector3df(0, 150, 0), 9},
        {"behind", vector3df(500, 600, 0), north, vector3df(0, -150, 0), 13},
        {"on the x axis's side", vector3df(500, 600, 0), north, vector3df(150, 0, 0), 11},
        {"on the other side", vector3df(500, 600, 0), north, vector3df(-150, 0, 0), 15},
        {"in front, far from the origin", vector3df(-40000, 25000, 0), north, vector3df(0, 150, 30), 9},
        {"behind, far from the origin", vector3df(40000, -25000, 0), north, vector3df(0, -150, -30), 13},
        {"in front of a player facing x", vector3df(30000, 30000, 0), east, vector3df(150, 0, 0), 9},
        {"behind a player facing x", vector3df(30000, 30000, 0), east, vector3df(-150, 0, 0), 13},
    };
    for (const SCase& c : cases) {
        SPlayerRoom room;
        room.player.SetPosition(c.at);
        room.player.m_axisY = c.forward;
        room.player.m_axisX = c.forward.crossProduct(vector3df(0, 0, 1));
        CComponentTargetable targetRecord;
        CContainerCapsule body;
        body.m_radius = 30.0f;
        body.m_damageFactor = 1.0f;
        body.m_flag = true;
        targetRecord.m_targetable = true;
        targetRecord.m_flag2 = true;
        targetRecord.m_bodies = {body};
        auto* target = new CTargetableComponent(&room.player);
        target->SetTemplate(&targetRecord);
        room.player.AddComponent(target);
        target->Load(nullptr);
        target->Init();
        target->OnObjActivate();
        target->Update(0);

        EvGrenadeExplode blast;
        blast.m_centre = c.at + c.offset;
        blast.m_damage = 10.0f;
        blast.m_radius = 400.0f;
        blast.m_damageType = DAMAGE_EXPLOSION;
        room.base->m_lastIndicator = -1;
        target->onEvent(&blast, nullptr);
        ASSERT_LT(room.health->GetHealth(), 100.0f) << c.what << ": the blast reached the player";
        EXPECT_EQ(c.indicator, room.base->m_lastIndicator) << c.what;
    }
}

TEST(PlayerBase, SoundPicksNeverRepeatAndAnEmptyListPlaysNothing)
{
    platform::SRand(7);
    EXPECT_EQ(-1, CPlayerBaseComponent::PickSound(0, -1));
    EXPECT_EQ(-1, CPlayerBaseComponent::PickSound(0, 3));
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(0, CPlayerBaseComponent::PickSound(1, -1));
        const int pick = CPlayerBaseComponent::PickSound(3, 1);
        EXPECT_TRUE(pick == 0 || pick == 2) << pick;
    }
    // The player with no hurt or death sounds resolved takes hurt and death without a sound.
    SPlayerRoom room;
    room.base->PlayHurtSound();
    room.base->PlayDeathSound();
    EXPECT_EQ(-1, room.base->m_lastHurtSound);
}

// Coming back from low health (30 % or less) by regeneration, frame by frame as the player
// runs: the fifth recovery earns its achievement at the next achievements frame, four do not.
TEST(PlayerBase, FiveRecoveriesFromLowHealthEarnTheirAchievement)
{
    const int RecoveriesRow = 9;
    CGameTrophy* const previous = CGameTrophy::Singleton;
    for (int recoveries : {4, 5}) {
        CGameTrophy trophy;
        trophy.LevelAchievementsSetEnabled(true);
        SPlayerRoom room;
        CComponentPlayerBaseComponent record;
        record.m_regenRate = 400.0f;  // 20 points a frame
        record.m_regenDelay = 0.0f;
        room.base->SetTemplate(&record);
        room.base->Load(nullptr);
        room.base->Init();
        room.Place(vector3df(500, 600, 0), PlayerComponent::STATE_ON_GROUND);
        for (int i = 0; i < recoveries; ++i) {
            CDamage hit;
            hit.m_amount = room.health->GetHealth() - 25.0f;
            room.player.ReceiveDamage(hit, false);
            ASSERT_FLOAT_EQ(25.0f, room.health->GetHealth());
            room.Frames(6);  // back to full health
            trophy.Update(kFrameMs);
        }
        EXPECT_EQ(recoveries, trophy.m_counters[CGameTrophy::LOW_HEALTH_RECOVERIES]);
        EXPECT_EQ(recoveries >= 5, trophy.m_achievements[RecoveriesRow].done != 0) << recoveries;
    }
    CGameTrophy::Singleton = previous;
}

TEST(PlayerBase, RegenerationAndTheLowShieldWarning)
{
    SPlayerRoom room;
    CComponentPlayerBaseComponent record;
    record.m_regenRate = 20.0f;     // health points per second
    record.m_regenDelay = 1000.0f;  // ms
    room.base->SetTemplate(&record);
    room.base->Load(nullptr);
    room.base->Init();
    room.Place(vector3df(500, 600, 0), PlayerComponent::STATE_ON_GROUND);

    CDamage hit;
    hit.m_amount = 80.0f;
    room.health->SetHealth(20.0f);
    room.base->ReceiveDamage(hit);
    EXPECT_TRUE(room.base->m_lowShield);
    EXPECT_EQ(1000, room.base->m_regenTimer);
    EXPECT_EQ(8, room.base->m_lastIndicator);
    // The delay runs out after 1000 ms, then 1 point per 50 ms frame.
    for (int i = 0; i < 20; ++i)
        room.base->UpdateBase(kFrameMs);
    EXPECT_FLOAT_EQ(20.0f, room.health->GetHealth());
    room.base->UpdateBase(kFrameMs);
    EXPECT_FLOAT_EQ(21.0f, room.health->GetHealth());
    // Passing 30 % keeps the warning state until 50 %.
    for (int i = 0; i < 15; ++i)
        room.base->UpdateBase(kFrameMs);
    EXPECT_FLOAT_EQ(36.0f, room.health->GetHealth());
    EXPECT_TRUE(room.base->m_lowShield);
    for (int i = 0; i < 15; ++i)
        room.base->UpdateBase(kFrameMs);
    EXPECT_FALSE(room.base->m_lowShield);
    // Damage stops it again.
    room.base->ReceiveDamage(hit);
    EXPECT_EQ(1000, room.base->m_regenTimer);
    // Full health arms the delay again.
    room.health->SetHealth(99.5f);
    room.base->m_regenTimer = 0;
    room.base->UpdateBase(kFrameMs);
    EXPECT_FLOAT_EQ(100.0f, room.health->GetHealth());
    EXPECT_EQ(1000, room.base->m_regenTimer);
}

TEST(PlayerSaves, CheckpointBlockRoundTripAndAShortBlockRestoresNothing)
{
    SPlayerRoom room;
    room.world.level.SetCurrentSpawnPointId(42);
    CMemoryStream s(64);
    room.pc->SaveSave(&s);
    room.base->SaveSave(&s);
    ASSERT_FALSE(s.HasError());
    // The weapon manager's block (no weapons: the current index -1), the power manager's block
    // (no slots: count 0, current special 0, current normal 0), then spawn id, vehicle id, on
    // bike, in mech, mech id; then the base's waypoint id.
    const unsigned char expected[] = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 42, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                                      0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(sizeof(expected), static_cast<std::size_t>(s.m_size));
    EXPECT_EQ(0, std::memcmp(expected, s.m_buffer, sizeof(expected)));

    room.world.level.SetCurrentSpawnPointId(5);
    CMemoryStream in(s.m_buffer, static_cast<unsigned int>(s.m_size), false);
    room.pc->SaveLoad(&in);
    EXPECT_EQ(42, room.world.level.GetCurrentSpawnPointId());

    room.world.level.SetCurrentSpawnPointId(5);
    CMemoryStream shortBlock(s.m_buffer, 23, false);
    room.pc->SaveLoad(&shortBlock);
    EXPECT_TRUE(shortBlock.HasError());
    EXPECT_EQ(5, room.world.level.GetCurrentSpawnPointId());
}

TEST(ControlledFlight, ViewTurnsDownInEighteenFramesAndTheFallKeepsItsTerminalSpeed)
{
    SPlayerRoom room;
    CComponentPlayerControlledFlyComponent flyRecord;
    flyRecord.m_minVerticalSpeed = -0.3f;
    auto* fly = new CPlayerControlledFlyComponent(&room.player);
    room.player.AddComponent(fly);
    fly->SetRecord(&flyRecord);
    fly->SetTuning(&room.tuning);
    fly->Init();
    room.pc->Enable(false);
    fly->Enable(true);
    room.Place(vector3df(500, 400, 280), PlayerComponent::STATE_IN_AIR);
    room.player.m_rotation.X = 0.0f;

    for (int frame = 1; frame <= 18; ++frame) {
        fly->Update(kFrameMs);
        if (frame == 17) {
            EXPECT_FLOAT_EQ(-85.0f, room.player.GetRotation().X);
        }
    }
    EXPECT_FLOAT_EQ(-89.5f, room.player.GetRotation().X);
    EXPECT_FLOAT_EQ(-0.3f, fly->m_fallVelocity.Z); // 0.00098 a ms each 50 ms: capped on frame 7
    EXPECT_LT(room.player.GetPosition().Z, 280.0f);
    // Down to the floor: the speed stays at the terminal value while nothing is touched.
    for (int frame = 0; frame < 40; ++frame)
        fly->Update(kFrameMs);
    EXPECT_NEAR(0.0f, room.player.GetPosition().Z, 5.0f);

    // Dying hands the player back to the on-foot mode.
    room.health->SetHealth(0.0f);
    fly->Update(kFrameMs);
    EXPECT_FALSE(fly->IsEnabled());
    EXPECT_TRUE(room.pc->IsEnabled());
}

TEST(PlayerLook, AFollowLookAtWaitsForTheHoldThenTurnsTowardsThePoint)
{
    SPlayerRoom room;
    room.Place(vector3df(500, 400, 0), PlayerComponent::STATE_IN_AIR);
    ASSERT_GT(room.FramesUntilGrounded(10), 0);
    const vector3df eye = room.player.GetPosition() + vector3df(0, 0, 160);
    room.pc->LookAt(eye + vector3df(300, 0, 0), 200, 300);
    // Look input keeps the hold up: the turn does not start.
    for (int i = 0; i < 4; ++i) {
        room.pc->m_lookAtHold = room.pc->m_lookAtHoldTime;
        room.Frames(1);
        EXPECT_FALSE(room.pc->m_lookAtStarted);
    }
    // 300 ms after the last input it starts, and 200 ms later it has arrived.
    room.Frames(6);
    EXPECT_TRUE(room.pc->m_lookAtStarted);
    room.Frames(5);
    EXPECT_FALSE(room.pc->IsLookAtRunning());
    EXPECT_NEAR(1.0f, room.player.m_axisY.X, 1e-3f);
    EXPECT_NEAR(0.0f, room.player.m_axisY.Z, 1e-3f);
}

TEST(PlayerLook, ACinematicLookAtLocksTheViewAndAZeroTimeSnaps)
{
    SPlayerRoom room;
    room.Place(vector3df(500, 400, 0), PlayerComponent::STATE_IN_AIR);
    ASSERT_GT(room.FramesUntilGrounded(10), 0);
    const vector3df eye = room.player.GetPosition() + vector3df(0, 0, 160);
    room.pc->CinematicLookAt(eye + vector3df(-300, 0, 0), 1000);
    room.pc->LookAt(eye + vector3df(300, 0, 0), 100, 0); // ignored while the cinematic runs
    room.pc->m_moveY = 10.0f;
    room.Frames(2);
    EXPECT_EQ(vector3df(0, 0, 0), room.pc->m_controlVelocity); // no walking
    room.pc->m_moveY = 0.0f;
    room.Frames(20);
    EXPECT_FALSE(room.pc->IsLookAtRunning());
    EXPECT_FALSE(room.pc->m_cinematicLookAt);
    EXPECT_NEAR(-1.0f, room.player.m_axisY.X, 1e-3f);

    // A time of 0 ends on the next update with a snap to the end orientation; a negative time
    // is no look-at at all.
    room.pc->LookAt(eye + vector3df(300, 0, 0), -1, 0);
    room.Frames(1);
    EXPECT_NEAR(-1.0f, room.player.m_axisY.X, 1e-3f);
    room.pc->LookAt(eye + vector3df(0, 300, 0), 0, 0);
    room.Frames(1);
    EXPECT_FALSE(room.pc->IsLookAtRunning());
    EXPECT_NEAR(1.0f, room.player.m_axisY.Y, 1e-3f);
}

TEST(PlayerLook, AutoLevelingReturnsTheViewToLevelAtTheRecordsSpeed)
{
    SPlayerRoom room;
    SScopedSettings scoped;
    scoped.settings->m_autoLevelling = true;
    room.record.m_levelDelay = 500.0f;
    room.record.m_levelSpeed = 40.0f; // degrees per second: 2 per 50 ms frame
    room.Place(vector3df(500, 400, 0), PlayerComponent::STATE_IN_AIR);
    ASSERT_GT(room.FramesUntilGrounded(10), 0);
    room.player.RotatePitch(10.0f - room.player.GetRotation().X);
    room.pc->m_idleTime = 0;
    room.Frames(10); // 500 ms: not yet above the delay
    EXPECT_NEAR(10.0f, room.player.GetRotation().X, 1e-4f);
    room.Frames(1);
    EXPECT_NEAR(8.0f, room.player.GetRotation().X, 1e-4f);
    room.Frames(10);
    EXPECT_NEAR(0.0f, room.player.GetRotation().X, 1e-4f);
    // Input restarts the delay.
    room.player.RotatePitch(-6.0f);
    room.pc->m_idleTime = 0;
    room.Frames(5);
    EXPECT_NEAR(-6.0f, room.player.GetRotation().X, 1e-4f);
}

// An explosion's push dies away by the record's slide factor each frame until it is under
// 10 cm/s: a level in metres (the record's impulse a hundredth of the centimetre one) carries
// the player as far, in metres, as a level in centimetres does in centimetres.
TEST(PlayerOnFoot, AnExplosionPushesAsFarInMetresAsInCentimetres)
{
    struct SPushCase { float bodyHeight; float unitsPerMetre; };
    static const SPushCase Cases[] = {{160.0f, 100.0f}, {1.8f, 1.0f}};
    float metresPushed[2] = {0.0f, 0.0f};
    for (std::size_t i = 0; i < 2; ++i) {
        const SPushCase& c = Cases[i];
        SPlayerRoom room;
        room.SizeInUnits(c.bodyHeight, c.unitsPerMetre);
        room.record.m_explosionImpulse = 0.02f * c.unitsPerMetre;
        room.pc->Init();
        room.Place(vector3df(500, 300, 0.1f * c.unitsPerMetre), PlayerComponent::STATE_IN_AIR);
        ASSERT_GT(room.FramesUntilGrounded(20), 0) << c.bodyHeight;
        const vector3df start = room.player.GetPosition();
        room.pc->ApplyExplosionImpulseFrom(start - vector3df(0, c.unitsPerMetre, 0), 1.0f);
        room.Frames(40);
        metresPushed[i] = (room.player.GetPosition().Y - start.Y) / c.unitsPerMetre;
        EXPECT_EQ(vector3df(0, 0, 0), room.pc->m_impulse) << c.bodyHeight << ": the push has died away";
    }
    EXPECT_GT(metresPushed[0], 1.0f);
    EXPECT_NEAR(metresPushed[0], metresPushed[1], 0.1f * metresPushed[0]);
}

TEST(PlayerOnFoot, MovesArePushedOutOfOtherActors)
{
    SPlayerRoom room;
    CZone zone(1);
    room.player.SetZone(&zone);
    CGameObject actor(300, 2001);
    actor.AddComponent(new CActorsCollisionComponent(&actor));
    actor.m_bodyRadius = 30.0f;
    actor.SetPosition(vector3df(540, 400, 0));
    actor.m_visible = true;
    zone.m_objects.push_back(&actor);
    room.Place(vector3df(500, 400, 0), PlayerComponent::STATE_ON_GROUND);
    room.pc->MoveTo(vector3df(520, 400, 0), true, false, false);
    // Straight out along the line between the two, to the sum of the radii plus one.
    EXPECT_NEAR(540.0f - 61.0f, room.player.GetPosition().X, 0.5f);
    EXPECT_NEAR(400.0f, room.player.GetPosition().Y, 0.5f);

    // A dead-centre overlap steps back along the player's forward axis.
    room.player.SetPosition(vector3df(540, 300, 0));
    room.pc->MoveTo(vector3df(540, 400, 0), true, false, false);
    EXPECT_NEAR(400.0f - 61.0f, room.player.GetPosition().Y, 0.5f);

    // An invisible actor does not push.
    actor.m_visible = false;
    room.player.SetPosition(vector3df(500, 400, 0));
    room.pc->MoveTo(vector3df(520, 400, 0), true, false, false);
    EXPECT_NEAR(520.0f, room.player.GetPosition().X, 0.5f);
    zone.m_objects.clear();
    room.player.SetZone(nullptr);
}

namespace {

// A crate of 50 hit points with one ball of radius 20 a little above the floor for a body,
// and nothing that makes it an actor.
struct SCrate
{
    SCrate(const vector3df& at, CZone& zone) : object(310, 2301)
    {
        CContainerCapsule_ ball;
        ball.m_radius = 20.0f;
        ball.m_offset[2] = 20.0f;
        record.m_bodies = {ball};
        auto* health = new CHealthComponent(&object);
        object.AddComponent(health);
        health->SetMaxHealth(50.0f);
        health->SetHealth(50.0f);
        object.SetPosition(at);
        breakable = new CBreakableComponent(&object);
        breakable->SetTemplate(&record);
        object.AddComponent(breakable);
        breakable->Load(nullptr);
        breakable->Init();
        object.m_visible = true;
        zone.m_objects.push_back(&object);
    }
    CComponentBreakable record;
    CGameObject object;
    CBreakableComponent* breakable = nullptr;
};

} // namespace

// Walking into an actor leaves the player a centimetre clear of it, in a level in metres as in
// one in centimetres (not a metre off, which one unit is there).
TEST(PlayerOnFoot, AnActorWalkedIntoLeavesTheSameCentimetreGapInEitherUnit)
{
    struct SGapCase { float bodyHeight; float unitsPerMetre; };
    static const SGapCase Cases[] = {{160.0f, 100.0f}, {1.8f, 1.0f}};
    for (const SGapCase& c : Cases) {
        const float u = c.unitsPerMetre;
        SPlayerRoom room;
        room.player.m_bodyRadius = 0.3f * u;
        room.player.m_bodyHeight = c.bodyHeight;
        CZone zone(1);
        room.player.SetZone(&zone);
        CGameObject actor(300, 2001);
        actor.AddComponent(new CActorsCollisionComponent(&actor));
        actor.m_bodyRadius = 0.3f * u;
        actor.SetPosition(vector3df(500, 400, 0));
        actor.m_visible = true;
        zone.m_objects.push_back(&actor);
        room.Place(vector3df(500 - 1.0f * u, 400, 0), PlayerComponent::STATE_ON_GROUND);
        room.pc->MoveTo(vector3df(500 - 0.5f * u, 400, 0), true, false, false);
        EXPECT_NEAR(500.0f - 0.61f * u, room.player.GetPosition().X, 0.002f * u) << c.bodyHeight;
        zone.m_objects.clear();
        room.player.SetZone(nullptr);
    }
}

TEST(PlayerOnFoot, WalkingIntoACrateBreaksItAndAFallThrowsItsPieces)
{
    SPlayerRoom room;
    CZone zone(1);
    room.player.SetZone(&zone);
    SCrate crate(vector3df(500, 520, 0), zone);
    SCrate far(vector3df(900, 200, 0), zone);
    room.Place(vector3df(500, 400, 0), PlayerComponent::STATE_IN_AIR);
    ASSERT_GT(room.FramesUntilGrounded(10), 0);
    room.pc->m_moveY = 10.0f;  // forward, +y: into the crate
    for (int i = 0; i < 20 && !crate.object.IsDead(); ++i)
        room.Frames(1);
    EXPECT_TRUE(crate.object.IsDead()) << "crushed: all its health";
    EXPECT_EQ(vector3df(0, 0, 0), crate.breakable->m_velocity) << "walking throws no pieces";
    EXPECT_FALSE(far.object.IsDead());
    room.pc->m_moveY = 0.0f;

    // A steered fall onto a crate throws the pieces on at twice the fall's speed.
    CComponentPlayerControlledFlyComponent flyRecord;
    flyRecord.m_minVerticalSpeed = -0.3f;
    auto* fly = new CPlayerControlledFlyComponent(&room.player);
    room.player.AddComponent(fly);
    fly->SetRecord(&flyRecord);
    fly->SetTuning(&room.tuning);
    fly->Init();
    room.pc->Enable(false);
    fly->Enable(true);
    room.Place(vector3df(900, 200, 200), PlayerComponent::STATE_IN_AIR);
    for (int i = 0; i < 40 && !far.object.IsDead(); ++i) {
        const vector3df falling = fly->m_fallVelocity;
        fly->Update(kFrameMs);
        if (far.object.IsDead()) {
            EXPECT_EQ(falling * 2.0f, far.breakable->m_velocity);
            EXPECT_LT(far.breakable->m_velocity.Z, 0.0f);
        }
    }
    EXPECT_TRUE(far.object.IsDead());
    zone.m_objects.clear();
    room.player.SetZone(nullptr);
}

TEST(PlayerOnFoot, AMoveThatCrushesActorsKillsTheFirstOneMetAndTakesItsContactDamage)
{
    // The bike's moves crush: an actor met is killed outright and its contact damage hurts
    // the player; the player is not pushed out of it.
    struct SCase { const char* what; float contactDamage; float x; bool crushed; float playerHealth; };
    static const SCase cases[] = {
        {"a harmless actor in the way", 0.0f, 540.0f, true, 100.0f},
        {"a spiked actor in the way", 15.0f, 540.0f, true, 85.0f},
        {"an actor out of reach", 15.0f, 700.0f, false, 100.0f},
    };
    for (const SCase& c : cases) {
        SPlayerRoom room;
        CZone zone(1);
        room.player.SetZone(&zone);
        CComponentActorsCollision actorRecord;
        actorRecord.m_radius = 30.0f;
        actorRecord.m_height = 160.0f;
        actorRecord.m_damage = c.contactDamage;
        CGameObject actor(300, 2001);
        auto* health = new CHealthComponent(&actor);
        actor.AddComponent(health);
        health->SetMaxHealth(80.0f);
        health->SetHealth(80.0f);
        auto* body = new CActorsCollisionComponent(&actor);
        body->SetTemplate(&actorRecord);
        actor.AddComponent(body);
        body->Load(nullptr);
        body->Init();
        actor.SetPosition(vector3df(c.x, 400, 0));
        actor.m_visible = true;
        zone.m_objects.push_back(&actor);
        room.Place(vector3df(500, 400, 0), PlayerComponent::STATE_ON_GROUND);
        room.pc->MoveTo(vector3df(520, 400, 0), true, true, false);
        EXPECT_EQ(c.crushed, actor.IsDead()) << c.what;
        EXPECT_FLOAT_EQ(c.playerHealth, room.health->GetHealth()) << c.what;
        EXPECT_NEAR(520.0f, room.player.GetPosition().X, 0.5f) << c.what;
        zone.m_objects.clear();
        room.player.SetZone(nullptr);
    }
}

// A door panel the player walks up to shows the level's USE button; a jump that carries the
// player out of its reach takes the button away as it leaves the ground, so none is left after
// landing that would do nothing when tapped. Landing and walking back brings it again.
TEST(PlayerOnFoot, AJumpOutOfReachOfAnObjectTakesItsUseButtonAway)
{
    SPlayerRoom room;
    CZone zone(1);
    room.player.SetZone(&zone);
    // The panel's reach: a capsule of radius 80 along y from 560 to 720, at x 500, 80 up.
    CComponentInteractive record;
    record.m_componentEnabled = true;
    record.m_reusable = true;
    record.m_margin[0] = record.m_margin[1] = record.m_margin[2] = 80.0f;
    record.m_script = "function Obj7_OnEnter() end\n";
    auto panel = std::make_unique<CGameObject>(7);
    auto* node = new vantry::scene::CEmptySceneNode(-1);
    node->setPosition(vector3df(500, 640, 80));
    panel->SetSceneNode(node); // the object takes the reference
    auto* interactive = new CInteractiveComponent(panel.get());
    interactive->SetTemplate(&record);
    panel->AddComponent(interactive);
    ASSERT_TRUE(interactive->Load(nullptr));
    panel->SetZone(&zone);
    interactive->Init();
    panel->OnObjActivate(); // its zone is the player's
    zone.UpdateAddRemoveLists();
    CLevel& level = room.world.level;

    room.Place(vector3df(500, 400, 0), PlayerComponent::STATE_IN_AIR);
    ASSERT_GT(room.FramesUntilGrounded(10), 0);
    room.pc->m_moveY = 10.0f; // forward is +y
    for (int i = 0; i < 40 && room.pc->GetObjectInReach() == nullptr; ++i)
        room.Frames(1);
    room.pc->m_moveY = 0.0f;
    ASSERT_EQ(panel.get(), room.pc->GetObjectInReach());
    ASSERT_TRUE(level.IsInteractButtonShown());

    room.pc->m_jumpCooldown = 0;
    room.pc->Jump();
    ASSERT_EQ(PlayerComponent::STATE_IN_AIR, room.pc->GetState());
    const vector3df up = room.player.GetPosition();
    room.player.SetPosition(vector3df(800, up.Y, up.Z)); // carried sideways, away from the panel
    ASSERT_GT(room.FramesUntilGrounded(40), 0);
    EXPECT_EQ(nullptr, room.pc->GetObjectInReach());
    EXPECT_FALSE(level.IsInteractButtonShown());

    // Walking back shows it again.
    room.player.SetPosition(vector3df(520, room.player.GetPosition().Y, room.player.GetPosition().Z));
    room.pc->m_moveY = 10.0f;
    room.Frames(1);
    room.pc->m_moveY = 0.0f;
    EXPECT_EQ(panel.get(), room.pc->GetObjectInReach());
    EXPECT_TRUE(level.IsInteractButtonShown());
    room.player.SetZone(nullptr);
}

TEST(PlayerSaves, DeathStopsEverythingButTheBaseUntilRespawn)
{
    SPlayerRoom room;
    room.Place(vector3df(500, 400, 0), PlayerComponent::STATE_IN_AIR);
    ASSERT_GT(room.FramesUntilGrounded(10), 0);
    room.health->SetHealth(0.0f);
    ASSERT_TRUE(room.player.IsDead());
    const vector3df here = room.player.GetPosition();
    room.pc->m_moveY = 10.0f;
    room.pc->m_jumpRequest = true;
    room.Frames(5);
    EXPECT_EQ(here, room.player.GetPosition()); // input accumulates without effect
    EXPECT_TRUE(room.pc->m_jumpRequest);

    room.world.level.SetCurrentSpawnPointId(-1);
    room.health->ResetComponent(); // the checkpoint load brings the health back
    room.pc->Respawn();
    EXPECT_EQ(PlayerComponent::STATE_IN_AIR, room.pc->GetState());
    EXPECT_FALSE(room.pc->m_jumpRequest);
    EXPECT_EQ(0.0f, room.pc->m_moveY);
    EXPECT_TRUE(room.pc->IsEnabled());
    ASSERT_GT(room.FramesUntilGrounded(10), 0);
}

// Back from death the weapon selector, the HUD gauges and the normal power show again, whatever
// hid them when the player died: a tutorial the level's script started and never ended, or a
// match that took its controls away.
TEST(PlayerSaves, ARespawnShowsTheHudThatTheLifeBeforeHid)
{
    struct SCase
    {
        const char* what;
        void (*hide)(CLevel&);
    };
    const SCase Cases[] = {
        {"a tutorial the script started", [](CLevel& l) { l.StartTutorial(); }},
        {"the match's controls taken away", [](CLevel& l) { l.MP_EnableControls(false); }},
    };
    for (const SCase& c : Cases) {
        SPlayerRoom room;
        CLevel& level = room.world.level;
        c.hide(level);
        ASSERT_FALSE(level.m_weaponSelectorEnabled) << c.what;
        room.health->SetHealth(0.0f);
        ASSERT_TRUE(room.player.IsDead()) << c.what;
        room.world.level.SetCurrentSpawnPointId(-1);
        room.health->ResetComponent();
        room.pc->Respawn();
        EXPECT_TRUE(level.m_weaponSelectorEnabled) << c.what;
        EXPECT_TRUE(level.m_hudGaugesEnabled) << c.what;
        EXPECT_TRUE(level.m_normalPowerEnabled) << c.what;
    }
}

// Back from death the player looks through its own camera again, whatever camera node was
// active when it died (a vehicle's, a cinematic's).
TEST(PlayerSaves, ARespawnLooksThroughThePlayersOwnCameraAgain)
{
    using namespace vantry;
    SPlayerRoom room;
    intrusive_ptr<video::CNullDriver> driver = test::makeNullDriver();
    intrusive_ptr<scene::CSceneManager> scene = adopt(new scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr));
    room.world.level.SetSceneManager(scene.get());
    auto* own = new scene::CCameraSceneNode(2, core::vector3df(0, 0, 0), core::vector3df(0, 100, 0), false);
    scene->getRootSceneNode()->addChild(own);
    own->drop();
    auto* other = new scene::CCameraSceneNode(3, core::vector3df(300, 200, 180), core::vector3df(300, 300, 180), false);
    scene->getRootSceneNode()->addChild(other);
    other->drop();
    CGameCamera camera;
    camera.SetVantryCamera(own);
    room.pc->m_camera = &camera;
    scene->setActiveCamera(other);
    room.health->SetHealth(0.0f);
    ASSERT_TRUE(room.player.IsDead());
    room.health->ResetComponent();
    room.pc->Respawn();
    EXPECT_EQ(own, scene->getActiveCamera());
    room.world.level.SetSceneManager(nullptr);
}

TEST(PlayerSaves, ASpawnPointWithoutAnIdSavesNothing)
{
    SPlayerRoom room;
    room.world.level.SetCurrentSpawnPointId(7);
    CSpawnPointObject point; // id -1
    EXPECT_FALSE(room.pc->SaveGame(&point));
    EXPECT_EQ(7, room.world.level.GetCurrentSpawnPointId());
    // No point named, and the player's zone has none: the zone is recorded, nothing is saved.
    CZone* const zoneBefore = room.player.GetZone();
    CZone zone(3);
    room.player.SetZone(&zone);
    EXPECT_FALSE(room.pc->SaveGame(nullptr));
    EXPECT_EQ(&zone, room.pc->m_checkpointZone);
    EXPECT_EQ(7, room.world.level.GetCurrentSpawnPointId());
    room.player.SetZone(zoneBefore);
}

TEST(PlayerSaves, ASaveAtASpawnPointTakesItsIdAndShowsTheSavedNotice)
{
    SPlayerRoom room;
    Application& app = *Application::GetInstance();
    const bool diskBefore = app.m_noSaveToDisk;
    app.m_noSaveToDisk = true;  // the checkpoint is kept in memory only
    room.world.level.m_noticeTimer = 0;
    CSpawnPointObject point;
    point.m_id = 12;
    EXPECT_TRUE(room.pc->SaveGame(&point));
    EXPECT_EQ(12, room.world.level.GetCurrentSpawnPointId());
    EXPECT_FALSE(point.IsEnabled()) << "a spawn point saves once";
    EXPECT_EQ(CLevel::GAME_SAVED_MS, room.world.level.m_noticeTimer);
    app.m_noSaveToDisk = diskBefore;
}

TEST(CaughtMode, BlocksOnFireStopsRegenerationAndDeathReturnsOnFoot)
{
    SPlayerRoom room;
    CComponentPlayerBaseComponent baseRecord;
    baseRecord.m_regenRate = 100.0f;
    room.base->SetTemplate(&baseRecord);
    room.base->Load(nullptr);
    room.base->Init();
    auto* caught = new CPlayerCaughtComponent(&room.player);
    room.player.AddComponent(caught);
    caught->Init();
    room.pc->Enable(false);
    caught->Enable(true);

    // Without a weapon table holding the block weapon a block request does nothing.
    caught->StartBlock(3);
    EXPECT_TRUE(caught->m_sentEvents.empty());
    caught->m_firePressed = true;
    room.health->SetHealth(50.0f);
    for (int i = 0; i < 10; ++i)
        caught->Update(kFrameMs);
    EXPECT_TRUE(caught->m_blocking);
    EXPECT_FALSE(caught->m_firePressed); // the press is consumed
    EXPECT_FLOAT_EQ(50.0f, room.health->GetHealth()); // no regeneration while caught

    room.health->SetHealth(0.0f);
    caught->Update(kFrameMs);
    EXPECT_FALSE(caught->IsEnabled());
    EXPECT_TRUE(room.pc->IsEnabled());
}

namespace {

// Two walking and three running footsteps, as the level lists them.
class SStepSounds : public IPlayerStepSounds
{
public:
    int GetStepsSoundsCount(bool running) const override { return running ? runCount : walkCount; }
    SoundId GetStepSound(bool, int) const override { return nullptr; }
    int walkCount = 2;
    int runCount = 3;
};

} // namespace

TEST(PlayerOnFoot, FootstepsComeFasterWithTheStickAndNeverRepeatTheLastOne)
{
    struct SCase { float moveY; int count; int frames; int steps; };
    static const SCase cases[] = {
        // The first step 100 ms after walking starts, counted down 50 ms a frame until below 0
        // (frame 3); then every 500 - 300 x |move y| / 10 ms.
        {10.0f, 2, 13, 3}, // 200 ms: frames 3, 8, 13
        {5.0f, 2, 13, 2},  // 350 ms: frames 3, 11
        {10.0f, 0, 13, 0}, // empty lists play nothing
    };
    for (const SCase& c : cases) {
        SPlayerRoom room;
        room.record.m_stepTimeFast = 200;
        room.record.m_stepTimeSlow = 500;
        SStepSounds sounds;
        sounds.walkCount = sounds.runCount = c.count;
        room.pc->m_stepSounds = &sounds;
        room.Place(vector3df(500, 100, 0), PlayerComponent::STATE_IN_AIR);
        ASSERT_GT(room.FramesUntilGrounded(10), 0);
        room.pc->m_moveY = c.moveY;
        std::vector<int> picks;
        for (int i = 0; i < c.frames; ++i) {
            const int before = room.pc->m_stepCount;
            room.Frames(1);
            if (room.pc->m_stepCount != before)
                picks.push_back(room.pc->m_lastStepSound);
        }
        EXPECT_EQ(c.steps, static_cast<int>(picks.size())) << c.moveY << " " << c.count;
        for (std::size_t i = 1; i < picks.size(); ++i)
            EXPECT_NE(picks[i - 1], picks[i]) << c.moveY;
    }
}

namespace {

// A match hosted on this device with the player of `room` as its local player 0, and a perks
// component on it whose jump perk (12) adds 44 %.
struct SPerkMatch
{
    explicit SPerkMatch(SPlayerRoom& room)
    {
        std::unique_ptr<Comms> comms(new Comms(&mp));
        comms->StartServer_BT();
        mp.AdoptComms(std::move(comms));
        mp.MP_CreatePlayers();
        mp.m_nPlayerIdx = 0;
        mp.SetPlayerObject(0, &room.player);
        values.m_perkValues[PlayerComponent::JUMP_PERK - 1] = 44.0f;
        perks = new MPPerksComponent(&room.player);
        perks->SetTemplate(&values);
        perks->Load(nullptr);
        room.player.AddComponent(perks);
    }
    MpManager mp;
    CComponentMPPerks values;
    MPPerksComponent* perks = nullptr;
};

} // namespace

// The jump perk raises the jump by its parameter in a match only; a respawn in a match gives
// the player the perk chosen for it again (the others dropped) with its jump.
TEST(PlayerOnFoot, TheJumpPerkCountsInAMatchAndComesBackWithEachLife)
{
    const float plain = 0.1f * std::sqrt(19.6f);
    {
        SPlayerRoom room;
        auto* perks = new MPPerksComponent(&room.player);
        room.player.AddComponent(perks);
        perks->SetPerk(PlayerComponent::JUMP_PERK, true);
        room.pc->ResetInitialJumpVelocityZ();
        EXPECT_NEAR(plain, room.pc->m_jumpSpeed, 1e-5f) << "no match: no perk";
    }
    SPlayerRoom room;
    SPerkMatch match(room);
    room.pc->ResetInitialJumpVelocityZ();
    EXPECT_NEAR(plain, room.pc->m_jumpSpeed, 1e-5f) << "a match without the perk";
    match.perks->SetPerk(PlayerComponent::JUMP_PERK, true);
    room.pc->ResetInitialJumpVelocityZ();
    EXPECT_NEAR(0.1f * std::sqrt(19.6f * 1.44f), room.pc->m_jumpSpeed, 1e-5f);

    match.perks->ResetPerks();
    match.perks->SetPerk(4, true);
    match.mp.m_perkChoice = PlayerComponent::JUMP_PERK;
    room.pc->Respawn();
    EXPECT_TRUE(match.perks->IsPerkActive(PlayerComponent::JUMP_PERK));
    EXPECT_FALSE(match.perks->IsPerkActive(4)) << "the perks are those chosen for the match";
    EXPECT_NEAR(0.1f * std::sqrt(19.6f * 1.44f), room.pc->m_jumpSpeed, 1e-5f);
}

// In a match the player heals only by the regeneration perk (6), by its value in percent of the
// maximum a second, never by the campaign's delay and rate.
TEST(PlayerBase, AMatchPlayerHealsOnlyByTheRegenerationPerk)
{
    SPlayerRoom room;
    CComponentPlayerBaseComponent record;
    record.m_regenRate = 20.0f;  // health points per second in the campaign
    record.m_regenDelay = 0.0f;
    room.base->SetTemplate(&record);
    room.base->Load(nullptr);
    room.base->Init();
    room.health->SetHealth(40.0f);
    room.base->UpdateBase(kFrameMs);
    ASSERT_FLOAT_EQ(41.0f, room.health->GetHealth()) << "the campaign's regeneration";

    SPerkMatch match(room);
    match.values.m_perkValues[MPPerksComponent::PERK_REGENERATION - 1] = 10.0f;  // 10 % a second
    match.perks->Load(nullptr);
    room.health->SetHealth(40.0f);
    for (int i = 0; i < 10; ++i)
        room.base->UpdateBase(kFrameMs);
    EXPECT_FLOAT_EQ(40.0f, room.health->GetHealth()) << "no perk, no healing in a match";
    match.perks->SetPerk(MPPerksComponent::PERK_REGENERATION, true);
    for (int i = 0; i < 10; ++i)
        room.base->UpdateBase(kFrameMs);
    EXPECT_NEAR(45.0f, room.health->GetHealth(), 1e-3f) << "10 % of 100 a second for half a second";
    room.health->SetHealth(99.9f);
    room.base->UpdateBase(kFrameMs);
    EXPECT_FLOAT_EQ(100.0f, room.health->GetHealth()) << "never past the maximum";
}

// A match moves the player by its own rules: no fall damage, the speed perk (5, +50 % here)
// quickens the walk, the jump power-up lifts by 1.5 (the height times 1.5), and a second jump
// in the air, after the key was let go, carries on by the record's percentage.
TEST(PlayerOnFoot, AMatchHasNoFallDamageAndItsOwnWalkJumpAndDoubleJump)
{
    // Off the ledge with a safe fall of 50: hurt alone, unhurt in a match.
    for (const bool inMatch : {false, true}) {
        SPlayerRoom room(50.0f);
        std::unique_ptr<SPerkMatch> match(inMatch ? new SPerkMatch(room) : nullptr);
        room.Place(vector3df(150, 380, 100), PlayerComponent::STATE_IN_AIR);
        ASSERT_GT(room.FramesUntilGrounded(10), 0);
        room.pc->m_moveY = 10.0f;
        for (int frames = 0; room.pc->GetState() == PlayerComponent::STATE_ON_GROUND && frames < 40; ++frames)
            room.Frames(1);
        room.pc->m_moveY = 0.0f;
        ASSERT_GT(room.FramesUntilGrounded(60), 0);
        EXPECT_EQ(inMatch, room.health->GetHealth() == 100.0f) << inMatch;
    }

    // One frame's walk on the platform, with and without the speed perk.
    float walked[2] = {};
    for (const bool perk : {false, true}) {
        SPlayerRoom room;
        SPerkMatch match(room);
        match.values.m_perkValues[PlayerComponent::SPEED_PERK - 1] = 50.0f;
        match.perks->SetPerk(PlayerComponent::SPEED_PERK, perk);
        room.Place(vector3df(150, 200, 100), PlayerComponent::STATE_IN_AIR);
        ASSERT_GT(room.FramesUntilGrounded(10), 0);
        room.Frames(3);
        const float before = room.player.GetPosition().Y;
        room.pc->m_moveY = 5.0f;
        room.Frames(1);
        walked[perk ? 1 : 0] = room.player.GetPosition().Y - before;
    }
    ASSERT_GT(walked[0], 1.0f);
    EXPECT_NEAR(1.5f * walked[0], walked[1], 0.01f * walked[0]);

    SPlayerRoom room;
    SPerkMatch match(room);
    room.record.m_jumpCarry = 50.0f;
    room.Place(vector3df(500, 600, 0), PlayerComponent::STATE_IN_AIR);
    ASSERT_GT(room.FramesUntilGrounded(10), 0);
    const float plain = room.pc->m_jumpSpeed;
    match.mp.GetPlayer(0)->m_extraJumpTime = 1000;
    room.pc->m_jumpCooldown = 0;
    room.pc->Jump();
    EXPECT_NEAR(plain * std::sqrt(1.5f), room.pc->m_fallVelocity.Z, 1e-5f) << "the jump power-up";
    room.pc->Jump();
    EXPECT_NEAR(plain * std::sqrt(1.5f), room.pc->m_fallVelocity.Z, 1e-5f) << "the key is still held";
    room.pc->m_jumpKeyReleasedInAir = true;
    room.pc->Jump();
    EXPECT_NEAR(plain * std::sqrt(1.5f) + 0.5f * plain, room.pc->m_fallVelocity.Z, 1e-5f) << "the double jump";
    room.pc->Jump();
    EXPECT_NEAR(plain * std::sqrt(1.5f) + 0.5f * plain, room.pc->m_fallVelocity.Z, 1e-5f) << "once a jump";
}

// Each frame of a match runs the player's power-up times down (the jump power-up of 120 ms is
// spent after three 50 ms frames, and the next jump is a plain one) and adds where the player
// stands to its own history, which keeps the newest 63 places.
TEST(PlayerOnFoot, AMatchFrameSpendsThePowerUpsAndRecordsWhereThePlayerStood)
{
    SPlayerRoom room;
    SPerkMatch match(room);
    MpPlayer& self = *match.mp.GetPlayer(0);
    room.Place(vector3df(500, 600, 0), PlayerComponent::STATE_IN_AIR);
    ASSERT_GT(room.FramesUntilGrounded(10), 0);
    self.m_extraJumpTime = 120;
    self.m_doubleDamageTime = 120;
    room.Frames(3);
    EXPECT_LE(self.m_extraJumpTime, 0);
    EXPECT_LE(self.m_doubleDamageTime, 0);
    room.pc->m_jumpCooldown = 0;
    room.pc->Jump();
    EXPECT_NEAR(room.pc->m_jumpSpeed, room.pc->m_fallVelocity.Z, 1e-5f) << "the power-up is spent";
    ASSERT_GT(room.FramesUntilGrounded(40), 0);

    room.pc->m_moveY = 5.0f;
    room.Frames(70);
    ASSERT_EQ(std::size_t(MpPlayer::MAX_RECEIVED), self.m_ownHistory.size());
    EXPECT_EQ(room.player.GetPosition(), self.m_ownHistory.back().Position());
    EXPECT_LT(self.m_ownHistory.front().y, self.m_ownHistory.back().y) << "the oldest places went first";
    for (std::size_t i = 1; i < self.m_ownHistory.size(); ++i)
        EXPECT_LE(self.m_ownHistory[i - 1].time, self.m_ownHistory[i].time);
}

// A match player whose spawn invulnerability ran out is invulnerable again when its player
// component starts (as at the start of the match), with the perk.
TEST(PlayerOnFoot, AMatchPlayerStartsInvulnerableWithThePerk)
{
    SPlayerRoom room;
    SPerkMatch match(room);
    match.values.m_perkValues[MPPerksComponent::PERK_SPAWN_INVULNERABILITY - 1] = 3000.0f;
    match.perks->SetPerk(MPPerksComponent::PERK_SPAWN_INVULNERABILITY, true);
    match.perks->Update(4000);
    ASSERT_FALSE(match.perks->IsInvulnerabil());
    room.pc->Init();
    EXPECT_TRUE(match.perks->IsInvulnerabil());
}

// Back to life still frozen (a freeze match whose records mark the player frozen): the level's
// match controls stay closed.
TEST(PlayerOnFoot, ARespawnStillFrozenKeepsTheMatchControlsClosed)
{
    for (const bool frozen : {false, true}) {
        SPlayerRoom room;
        SPerkMatch match(room);
        match.mp.m_freezeGame = true;
        match.mp.GetPlayer(0)->m_frozen = frozen;
        room.world.level.m_weaponSelectorEnabled = true;
        room.world.level.m_hudGaugesEnabled = true;
        room.pc->Respawn();
        EXPECT_EQ(!frozen, room.world.level.m_weaponSelectorEnabled) << frozen;
        EXPECT_EQ(!frozen, room.world.level.m_hudGaugesEnabled) << frozen;
    }
}

// The host's own player frozen in a freeze match comes back on its feet after its wait, still
// frozen: shots and blasts then take nothing from it, and its shooter earns no second freeze.
TEST(PlayerOnFoot, TheHostsFrozenPlayerBackOnItsFeetTakesNoHitAndNoSecondFreeze)
{
    SPlayerRoom room;
    SPerkMatch match(room);
    match.mp.m_freezeGame = true;
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
        match.mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
    match.mp.MP_ModifyPlayerDetailsWithDevice("host", 0, 0, 0, 0, 0);
    match.mp.MP_ModifyPlayerDetailsWithDevice("one", 1, 1, 0, 0, 0);
    match.mp.MP_InitCommandsMessage();
    const vector3df at(150, 200, 100);
    room.player.SetPosition(at);
    CComponentTargetable targetRecord;
    CContainerCapsule body;
    body.m_radius = 20.0f;
    body.m_damageFactor = 1.0f;
    body.m_flag = true;
    targetRecord.m_targetable = true;
    targetRecord.m_flag2 = true;
    targetRecord.m_bodies = {body};
    auto* target = new CTargetableComponent(&room.player);
    target->SetTemplate(&targetRecord);
    room.player.AddComponent(target);
    target->Load(nullptr);
    target->Init();
    target->OnObjActivate();
    target->Update(0);

    CZone zone(1);
    zone.RegisterActive();
    CGameObject shooter(2);
    shooter.SetZone(&zone);
    shooter.SetPosition(at - vector3df(300, 0, 0));
    match.mp.SetPlayerObject(1, &shooter);
    CGameObject bullet(3);
    EvBulletTravel shot;
    shot.m_start = at - vector3df(300, 0, 0);
    shot.m_end = at + vector3df(300, 0, 0);
    shot.m_damage = 60.0f;
    shot.m_damageType = DAMAGE_SHOT;
    shot.m_attacker = &shooter;
    shot.m_projectile = &bullet;
    shot.m_timeStamp = match.mp.GetMatchTime();
    EvGrenadeExplode blast;
    blast.m_centre = at;
    blast.m_damage = 80.0f;
    blast.m_radius = 200.0f;
    blast.m_attacker = &shooter;
    blast.m_playerIndex = 1;

    const MpPlayer& self = *match.mp.GetPlayer(0);
    const MpPlayer& other = *match.mp.GetPlayer(1);
    target->onEvent(&shot, nullptr);
    target->onEvent(&shot, nullptr);
    ASSERT_TRUE(self.m_frozen);
    ASSERT_TRUE(room.player.IsDead());
    EXPECT_EQ(1, other.m_freezes);

    room.pc->Respawn();  // what its dead state does after the wait
    ASSERT_FALSE(room.player.IsDead());
    ASSERT_TRUE(self.m_frozen);
    for (int i = 0; i < 3; ++i) {
        target->onEvent(&shot, nullptr);
        target->onEvent(&blast, nullptr);
    }
    EXPECT_EQ(100.0f, room.health->GetHealth());
    EXPECT_FALSE(room.player.IsDead());
    EXPECT_EQ(1, other.m_freezes) << "no second freeze and its XP";
    match.mp.SetPlayerObject(1, nullptr);
    shooter.SetZone(nullptr);
}

// The host's own player frozen by a hit from something without a player record (a shooter
// with none, a blast that names no player) is frozen as by itself, on its record as on its
// health: it counts as dead to hits, the freeze message goes to the other devices, and nobody is
// credited with it.
TEST(PlayerOnFoot, TheHostsPlayerFrozenByNoPlayerIsFrozenOnItsRecordAndAnnounced)
{
    for (const bool blast : {false, true}) {
        SPlayerRoom room;
        SPerkMatch match(room);
        match.mp.m_freezeGame = true;
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
            match.mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
        match.mp.MP_ModifyPlayerDetailsWithDevice("host", 0, 0, 0, 0, 0);
        match.mp.MP_ModifyPlayerDetailsWithDevice("one", 1, 1, 0, 0, 0);
        match.mp.MP_InitCommandsMessage();
        const vector3df at(150, 200, 100);
        room.player.SetPosition(at);
        CComponentTargetable targetRecord;
        CContainerCapsule body;
        body.m_radius = 20.0f;
        body.m_damageFactor = 1.0f;
        body.m_flag = true;
        targetRecord.m_targetable = true;
        targetRecord.m_flag2 = true;
        targetRecord.m_bodies = {body};
        auto* target = new CTargetableComponent(&room.player);
        target->SetTemplate(&targetRecord);
        room.player.AddComponent(target);
        target->Load(nullptr);
        target->Init();
        target->OnObjActivate();
        target->Update(0);

        CZone zone(1);
        zone.RegisterActive();
        CGameObject hazard(2);  // no player's object
        hazard.SetZone(&zone);
        hazard.SetPosition(at - vector3df(300, 0, 0));
        CGameObject bullet(3);
        EvBulletTravel shot;
        shot.m_start = at - vector3df(300, 0, 0);
        shot.m_end = at + vector3df(300, 0, 0);
        shot.m_damage = 150.0f;
        shot.m_damageType = DAMAGE_SHOT;
        shot.m_attacker = &hazard;
        shot.m_projectile = &bullet;
        shot.m_timeStamp = match.mp.GetMatchTime();
        EvGrenadeExplode explosion;
        explosion.m_centre = at;
        explosion.m_damage = 150.0f;
        explosion.m_radius = 200.0f;
        explosion.m_attacker = &hazard;
        explosion.m_playerIndex = -1;
        if (blast)
            target->onEvent(&explosion, nullptr);
        else
            target->onEvent(&shot, nullptr);

        const MpPlayer& self = *match.mp.GetPlayer(0);
        EXPECT_TRUE(self.m_frozen) << blast;
        EXPECT_TRUE(self.m_wasFrozen) << blast;
        EXPECT_TRUE(room.player.IsDead()) << blast << ": dead to hits while frozen";
        EXPECT_EQ(0, self.m_freezes + match.mp.GetPlayer(1)->m_freezes) << blast;
        const GenericDataPacket& sent = match.mp.GetCommandsPacket();
        int freezes = 0;
        for (int i = GenericDataPacket::HEADER_SIZE; i < sent.getPosition(); i += int(MP_MESSAGES_LENGTHS[sent.getMessageBody()[i]]))
            freezes += sent.getMessageBody()[i] == MP_MESSAGE_FREEZE ? 1 : 0;
        EXPECT_EQ(1, freezes) << blast;
        hazard.SetZone(nullptr);
    }
}

// Saving in a zone without a named point takes its first enabled point other than the level's
// start point; a zone whose only enabled point is the start point saves nothing.
TEST(PlayerSaves, AZoneSaveSkipsTheLevelsStartPoint)
{
    SPlayerRoom room;
    Application& app = *Application::GetInstance();
    const bool diskBefore = app.m_noSaveToDisk;
    app.m_noSaveToDisk = true;
    const bool startBefore = CSpawnPointObject::startPointSet;
    CSpawnPointObject::startPointSet = false;
    CZone zone(4);
    CSpawnPointObject start, disabled, next;
    start.m_id = 40;
    disabled.m_id = 41;
    next.m_id = 42;
    for (CSpawnPointObject* p : {&start, &disabled, &next}) {
        p->Init(&zone);
        zone.AddSpawnPoint(p);
        p->Enable(p != &disabled);
    }
    ASSERT_TRUE(start.IsStartPoint());
    EXPECT_EQ(&next, zone.FindFirstSpawnPointEnabled());
    CZone* const zoneBefore = room.player.GetZone();
    room.player.SetZone(&zone);  // the player walked into the zone: no point named
    room.world.level.SetCurrentSpawnPointId(7);
    room.pc->SaveGame(nullptr);
    EXPECT_EQ(42, room.world.level.GetCurrentSpawnPointId());

    next.Enable(false);  // saved there once
    EXPECT_EQ(nullptr, zone.FindFirstSpawnPointEnabled()) << "the start point alone is never taken";
    room.world.level.SetCurrentSpawnPointId(7);
    room.pc->SaveGame(nullptr);
    EXPECT_EQ(7, room.world.level.GetCurrentSpawnPointId());
    room.player.SetZone(zoneBefore);
    for (CSpawnPointObject* p : {&start, &disabled, &next})
        p->SetZone(nullptr);
    CSpawnPointObject::startPointSet = startBefore;
    app.m_noSaveToDisk = diskBefore;
}

// The level hands out the player's mode components: those the player object has, null for the
// others and without a player.
TEST(PlayerOnFoot, TheLevelFindsThePlayersModes)
{
    SPlayerRoom room;
    CLevel& level = room.world.level;
    EXPECT_EQ(room.base, level.GetPlayerBaseComponent());
    EXPECT_EQ(room.pc, level.GetPlayerComponent());
    EXPECT_EQ(nullptr, level.GetPlayerBikeComponent());
    EXPECT_EQ(nullptr, level.GetPlayerCarComponent());
    EXPECT_EQ(nullptr, level.GetPlayerMachineGunComponent());
    EXPECT_EQ(nullptr, level.GetPlayerMechComponent());
    EXPECT_EQ(nullptr, level.GetPlayerControlledFlyComponent());
    auto* fly = new CPlayerControlledFlyComponent(&room.player);
    room.player.AddComponent(fly);
    EXPECT_EQ(fly, level.GetPlayerControlledFlyComponent());
    level.SetPlayer(nullptr);
    EXPECT_EQ(nullptr, level.GetPlayerBaseComponent());
    EXPECT_EQ(nullptr, level.GetPlayerControlledFlyComponent());
    level.SetPlayer(&room.player);
}

TEST(PlayerLook, ASkippableCinematicShowsItsSkipButtonWhileThePlayerIsInIt)
{
    struct SCase { bool skippable; bool shownInIt; };
    static const SCase cases[] = {{true, true}, {false, false}};
    for (const SCase& c : cases) {
        SPlayerRoom room;
        room.world.level.Init();  // the level's buttons, the skip button disabled
        CButton* skip = room.world.level.GetSkipCinematicButton();
        ASSERT_NE(nullptr, skip);
        ASSERT_FALSE(skip->IsEnabled());
        room.world.level.StartCinematic(vector3df(0, 0, 0), c.skippable);
        room.pc->StartCinematic(vector3df(0, 0, 0));
        EXPECT_EQ(c.shownInIt, skip->IsEnabled()) << c.skippable;
        room.pc->EndCinematic();
        EXPECT_FALSE(skip->IsEnabled()) << c.skippable;
    }
}

TEST(PlayerOnFoot, TheHudsJumpButtonMakesThePlayerJump)
{
    SPlayerRoom room;
    room.world.level.Init();  // the level's interfaces, the on-foot one current
    room.Place(vector3df(500, 600, 0), PlayerComponent::STATE_IN_AIR);
    ASSERT_GT(room.FramesUntilGrounded(10), 0);
    CLevelInterfaceNormal* hud = room.world.level.GetInterfaces()->Normal();
    CButton* jump = hud->GetControlScheme()->GetJumpControl();
    ASSERT_NE(nullptr, jump);
    const auto& r = jump->m_rect;
    jump->touchBegan(vantry::core::position2d<short>(short((r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2),
                                                     short((r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2)),
                     1);
    hud->Update(kFrameMs);
    EXPECT_EQ(PlayerComponent::STATE_IN_AIR, room.pc->GetState());
    EXPECT_GT(room.pc->m_fallVelocity.Z, 0.0f);
}

TEST(PlayerLook, ADoubleTapTurnsThePlayerRoundInHalfASecondWithTheQuickTurnSwitchOn)
{
    for (bool on : {true, false}) {
        SPlayerRoom room;
        room.Place(vector3df(500, 600, 0), PlayerComponent::STATE_IN_AIR);
        ASSERT_GT(room.FramesUntilGrounded(10), 0) << on;
        SScopedSettings scoped;
        scoped.settings->m_advancedOption = on;  // the in-game menu's quick-turn switch
        scoped.settings->m_autoLevelling = false;
        ASSERT_NEAR(1.0f, room.player.m_axisY.Y, 1e-4f) << on;
        room.pc->m_doubleTap = true;
        room.Frames(1);
        EXPECT_EQ(on ? PlayerComponent::STATE_QUICK_TURN : PlayerComponent::STATE_ON_GROUND, room.pc->GetState()) << on;
        EXPECT_FALSE(room.pc->m_doubleTap) << on;
        // The turn starts with the next frame and runs 500 ms (frames of 50): the frame past
        // its end faces the other way and ends the state.
        room.Frames(10);
        EXPECT_EQ(on ? PlayerComponent::STATE_QUICK_TURN : PlayerComponent::STATE_ON_GROUND, room.pc->GetState()) << on;
        room.Frames(1);
        EXPECT_EQ(PlayerComponent::STATE_ON_GROUND, room.pc->GetState()) << on;
        EXPECT_NEAR(on ? -1.0f : 1.0f, room.player.m_axisY.Y, 1e-3f) << on;
    }
}

// Crates the player walks through die of crushing, each a kill of the suicidal achievement:
// the eleventh earns it at the next achievements frame, ten do not.
TEST(PlayerOnFoot, ElevenCratesCrushedOnTheWayEarnTheirAchievement)
{
    const int SuicidalRow = 12;
    CGameTrophy* const previous = CGameTrophy::Singleton;
    for (int crates : {10, 11}) {
        CGameTrophy trophy;
        trophy.LevelAchievementsSetEnabled(true);
        SPlayerRoom room;
        CZone zone(1);
        room.player.SetZone(&zone);
        std::vector<std::unique_ptr<SCrate>> row;
        for (int i = 0; i < crates; ++i)
            row.push_back(std::make_unique<SCrate>(vector3df(500, 470 + 28.0f * float(i), 0), zone));
        room.Place(vector3df(500, 400, 0), PlayerComponent::STATE_IN_AIR);
        ASSERT_GT(room.FramesUntilGrounded(10), 0);
        room.pc->m_moveY = 10.0f;  // forward, +y: along the row
        for (int i = 0; i < 200 && !row.back()->object.IsDead(); ++i) {
            room.Frames(1);
            trophy.Update(kFrameMs);
        }
        for (const auto& crate : row)
            EXPECT_TRUE(crate->object.IsDead()) << crates;
        trophy.Update(kFrameMs);
        EXPECT_EQ(crates >= 11, trophy.m_achievements[SuicidalRow].done != 0) << crates;
        zone.m_objects.clear();
        room.player.SetZone(nullptr);
    }
    CGameTrophy::Singleton = previous;
}

// The player control: one input event in, the control values out. A tuning record with values
// of their own per field, settings with sensitivity 1 (so the numbers stay readable) and an
// owner turned to yaw 30, pitch 10.
namespace {

// A control whose key events count as in-game, and that records interface keys.
class CTestControl : public CPlayerControl
{
public:
    CTestControl(float* yaw, float* pitch) : CPlayerControl(yaw, pitch) {}
    bool IsInGameTopState() const override { return inGame; }
    bool OnInterfaceKey(int key, bool, bool, const EventManager*) override
    {
        lastInterfaceKey = key;
        return interfaceTakesAction;
    }
    bool SkipCinematicOrTutorial() override { return skips; }
    bool inGame = true;
    bool interfaceTakesAction = false;
    bool skips = false;
    int lastInterfaceKey = -1;
};

struct SControlFixture
{
    SControlFixture() : control(&yaw, &pitch)
    {
        settings.m_sensitivity = 1.0f;
        settings.m_invertY = false;
        settings.m_orientation = 1;
        tuning.m_lookSensitivityY = 60; // max pitch
        tuning.m_lookSensitivityX = 3;  // look stick speed
        tuning.m_moveFactor = 5;        // move stick x speed
        tuning.m_strafeFactor = 7;      // move stick y speed
        tuning.m_tiltMoveFactor = 11;
        tuning.m_tiltStrafeFactor = 13;
        tuning.m_keyForward = 17; // button strafe speed
        tuning.m_keySide = 19;    // button forward speed
        tuning.m_moveLimit1 = 0.3f;
        tuning.m_moveLimit2 = 0.7f;
        tuning.m_moveValue1 = 1.0f;
        tuning.m_moveValue2 = 2.0f;
        tuning.m_moveValue3 = 4.0f;
        tuning.m_strafeLimit1 = 0.25f;
        tuning.m_strafeLimit2 = 0.5f;
        tuning.m_strafeValue1 = 10.0f;
        tuning.m_strafeValue2 = 20.0f;
        tuning.m_strafeValue3 = 40.0f;
        tuning.m_stepLimit1 = 0.2f;
        tuning.m_stepLimit2 = 0.6f;
        tuning.m_stepValue1 = 0.5f;
        tuning.m_stepValue2 = 1.5f;
        tuning.m_stepValue3 = 3.0f;
        tuning.m_look2SensitivityY = 0.5f; // drag look y factor
        tuning.m_look2SensitivityX = 0.25f; // drag look x factor
        tuning.m_sniperSensitivity = 0.3f;
        tuning.m_sniperSensitivityMax = 0.9f;
        control.SetTuning(&tuning);
        control.ResetControls();
    }

    void Send(const IEvent& e) { control.onEvent(&e, reinterpret_cast<const EventManager*>(&busTag)); }

    SScopedSettings scoped;
    CGameSettings& settings = *scoped.settings;
    CComponentPlayerControl tuning;
    float yaw = 30.0f;
    float pitch = 10.0f;
    int busTag = 0;
    CTestControl control;
};

constexpr float kWeights = 2.0f - 1.0f / 512.0f;

} // namespace

TEST(PlayerControl, SticksAndButtonsSetMoveValues)
{
    struct SCase
    {
        const char* what;
        bool stepped;
        unsigned int type;
        float x, y;
        float moveX, moveY;
    };
    static const SCase cases[] = {
        {"linear stick", false, EV_MOVE_STICK_MOVE, 0.5f, -0.5f, 2.5f, 3.5f},
        {"stepped, small up", true, EV_MOVE_STICK_MOVE, 0.1f, -0.1f, 1.0f, 10.0f},
        {"stepped, small down", true, EV_MOVE_STICK_MOVE, -0.1f, 0.1f, -1.0f, -10.0f},
        {"stepped, middle band", true, EV_MOVE_STICK_MOVE, 0.5f, -0.3f, 2.0f, 20.0f},
        {"stepped, at the limits", true, EV_MOVE_STICK_MOVE, 0.7f, 0.5f, 4.0f, -40.0f},
    };
    for (const SCase& c : cases) {
        SControlFixture f;
        f.tuning.m_steppedMove = c.stepped;
        f.Send(EvStickMove(c.type, c.x, c.y));
        EXPECT_FLOAT_EQ(c.moveX, f.control.m_moveX) << c.what;
        EXPECT_FLOAT_EQ(c.moveY, f.control.m_moveY) << c.what;
        f.Send(EvStickReleased(EV_MOVE_STICK_RELEASED));
        EXPECT_EQ(0.0f, f.control.m_moveX) << c.what;
        EXPECT_EQ(0.0f, f.control.m_moveY) << c.what;
    }

    SControlFixture f;
    f.Send(EvGeneric(EV_MOVE_FORWARD_PRESSED));
    f.Send(EvGeneric(EV_MOVE_LEFT_PRESSED));
    EXPECT_EQ(19.0f, f.control.m_moveY);
    EXPECT_EQ(-17.0f, f.control.m_moveX);
    f.Send(EvGeneric(EV_MOVE_RIGHT_PRESSED));
    EXPECT_EQ(17.0f, f.control.m_moveX);
    f.Send(EvGeneric(EV_MOVE_FORWARD_RELEASED));
    f.Send(EvGeneric(EV_MOVE_RIGHT_RELEASED));
    EXPECT_EQ(0.0f, f.control.m_moveY);
    EXPECT_EQ(0.0f, f.control.m_moveX);
}

TEST(PlayerControl, TiltToMoveIsNeutralAtFortyFiveDegrees)
{
    struct SCase { float t; float moveY; };
    static const SCase cases[] = {
        {std::sqrt(0.5f), 0.0f}, {0.0f, -13.0f}, {-0.5f, -13.0f}, {1.0f, 13.0f}, {2.0f, 13.0f},
    };
    for (const SCase& c : cases) {
        SControlFixture f;
        f.Send(EvAcceleration(EV_TILT_MOVE, 0.0f, 0.5f, c.t, 0.0f, 0.0f, 0.0f));
        EXPECT_NEAR(c.moveY, f.control.m_moveY, 1e-4f) << c.t;
        EXPECT_FLOAT_EQ(5.5f, f.control.m_moveX) << c.t;
    }
    SControlFixture f;
    f.settings.m_orientation = 0; // the other landscape side mirrors sideways tilt
    f.Send(EvAcceleration(EV_TILT_MOVE, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(-5.5f, f.control.m_moveX);
}

TEST(PlayerControl, LookStickRatesPitchAndRelease)
{
    SControlFixture f;
    f.control.m_lookAtHoldTime = 300;
    f.control.m_idleTime = 900;
    f.Send(EvStickMove(EV_LOOK_STICK_MOVE, 0.5f, 0.25f));
    EXPECT_EQ(0, f.control.m_idleTime);
    EXPECT_EQ(300, f.control.m_lookAtHold);
    EXPECT_FLOAT_EQ(1.5f, f.control.m_lookX);
    EXPECT_FLOAT_EQ(1.5f, f.control.m_yawRate);
    EXPECT_FLOAT_EQ(1.5f, f.control.m_yawRateTarget);
    EXPECT_FLOAT_EQ(15.0f, f.control.m_lookY);
    EXPECT_FLOAT_EQ(-15.0f, f.control.m_targetPitch); // negated without invert-look
    EXPECT_FLOAT_EQ(-25.0f, f.control.m_pitchStep);
    EXPECT_EQ(0.0f, f.control.m_targetSet);

    // Release without pitch-rate mode: the view returns to level in one step.
    f.Send(EvStickReleased(EV_LOOK_STICK_RELEASED));
    EXPECT_EQ(0.0f, f.control.m_yawRate);
    EXPECT_EQ(0.0f, f.control.m_targetPitch);
    EXPECT_FLOAT_EQ(-10.0f, f.control.m_pitchStep);

    // Pitch-rate mode, stepped: band 2 for |y| = 0.4, sign of y, negated without invert.
    SControlFixture r;
    r.tuning.m_directLook = true;
    r.tuning.m_steppedLook = true;
    r.Send(EvStickMove(EV_LOOK_STICK_MOVE, 0.0f, -0.4f));
    EXPECT_FLOAT_EQ(-1.5f, r.control.m_lookY);
    EXPECT_FLOAT_EQ(1.5f, r.control.m_pitchRate);
    r.settings.m_invertY = true;
    r.tuning.m_steppedLook = false;
    r.Send(EvStickMove(EV_LOOK_STICK_MOVE, 0.0f, 0.5f));
    EXPECT_FLOAT_EQ(1.5f, r.control.m_pitchRate); // 3 x 0.5, inverted keeps the sign
    // Release in pitch-rate mode: the pitch stays.
    r.Send(EvStickReleased(EV_LOOK_STICK_RELEASED));
    EXPECT_EQ(0.0f, r.control.m_pitchRate);
    EXPECT_EQ(10.0f, r.control.m_targetPitch);
}

TEST(PlayerControl, DragLookSmoothsAddsToThePendingTargetAndFoldsPitch)
{
    SControlFixture f;
    f.Send(EvStickMove(EV_DRAG_LOOK, 8.0f, 4.0f)); // samples 2 and 2
    const float first = 2.0f / kWeights;
    EXPECT_FLOAT_EQ(first, f.control.m_lookX);
    EXPECT_FLOAT_EQ(first, f.control.m_lookY);
    EXPECT_EQ(1.0f, f.control.m_targetSet);
    EXPECT_FLOAT_EQ(30.0f - first, f.control.m_targetYaw);
    EXPECT_FLOAT_EQ(10.0f - first, f.control.m_targetPitch);
    EXPECT_FLOAT_EQ(-first, f.control.m_pitchStep);

    // The second drag of the frame replaces the newest sample and adds to the pending target.
    f.Send(EvStickMove(EV_DRAG_LOOK, 8.0f, 4.0f));
    EXPECT_FLOAT_EQ(30.0f - first - first, f.control.m_targetYaw);

    // A frame ages the history: the next sample is averaged with the older one at half weight.
    f.control.UpdateFromInput(50);
    EXPECT_EQ(0.0f, f.control.m_lookHistoryX[9]);
    EXPECT_EQ(2.0f, f.control.m_lookHistoryX[8]);
    f.Send(EvStickMove(EV_DRAG_LOOK, 8.0f, 4.0f));
    EXPECT_FLOAT_EQ((2.0f + 2.0f * 0.5f) / kWeights, f.control.m_lookX);

    // A target pitch of 190 folds to -170 and clamps to -max pitch.
    SControlFixture g;
    g.pitch = 185.0f;
    g.settings.m_invertY = true; // the pitch change is +look y
    g.Send(EvStickMove(EV_DRAG_LOOK, 0.0f, 10.0f * kWeights)); // look y = 5
    EXPECT_FLOAT_EQ(-60.0f, g.control.m_targetPitch);
    EXPECT_FLOAT_EQ(-245.0f, g.control.m_pitchStep);
}

TEST(PlayerControl, GyroscopeResetSkipsThePitchOfTheNextSample)
{
    SControlFixture f;
    f.settings.m_orientation = 1;
    f.Send(EvAcceleration(EV_GYRO_RESET, 0, 0, 0, 0, 0, 0));
    EXPECT_TRUE(f.control.m_gyroReset);
    const float rad = 1.0f / 57.29578f; // one degree
    f.Send(EvAcceleration(EV_GYRO_LOOK, 0, 0, 0, rad, rad, 0));
    EXPECT_FALSE(f.control.m_gyroReset);
    EXPECT_NEAR(-2.0f / kWeights, f.control.m_lookX, 1e-5f);
    EXPECT_EQ(0.0f, f.control.m_lookY);
    EXPECT_NEAR(30.0f + 2.0f / kWeights, f.control.m_targetYaw, 1e-4f);
    EXPECT_FLOAT_EQ(10.0f, f.control.m_targetPitch);
    // The next one turns the pitch too.
    f.Send(EvAcceleration(EV_GYRO_LOOK, 0, 0, 0, 0, rad, 0));
    EXPECT_NEAR(2.0f / kWeights, f.control.m_lookY, 1e-5f);
}

TEST(PlayerControl, FireKeysAndEdges)
{
    SControlFixture f;
    f.Send(EvGamePad(5, true, false));
    EXPECT_TRUE(f.control.m_firePressed);
    f.control.m_firePressed = false; // consumed by the mode
    f.Send(EvGamePad(5, true, false)); // pressed again without a release: no new edge
    EXPECT_FALSE(f.control.m_firePressed);
    f.Send(EvGamePad(5, false, false));
    EXPECT_TRUE(f.control.m_fireReleased);
    EXPECT_FALSE(f.control.m_fireHeld);

    f.Send(EvGeneric(EV_FIRE2_PRESSED));
    EXPECT_TRUE(f.control.m_fire2Pressed && f.control.m_fire2Held && !f.control.m_fire2Released);
    f.Send(EvGeneric(EV_FIRE2_RELEASED));
    EXPECT_TRUE(!f.control.m_fire2Pressed && !f.control.m_fire2Held && f.control.m_fire2Released);
    f.Send(EvTapShoot(EV_TAP_SHOOT_PRESSED, 1, 2));
    EXPECT_TRUE(f.control.m_firePressed && f.control.m_fireHeld && !f.control.m_fireReleased);

    // Keys outside the in-game state change nothing.
    SControlFixture g;
    g.control.inGame = false;
    g.Send(EvGamePad(0, true, false));
    EXPECT_EQ(0.0f, g.control.m_moveX);
}

// The action key asks the running level to skip: its cinematic while the skip-cinematic button
// shows, else its tutorial while the skip-tutorial button shows; only with nothing to skip does
// it jump.
TEST(PlayerControl, ActionKeySkipsTheLevelsCinematicOrTutorial)
{
    class CLevelControl : public CPlayerControl
    {
    public:
        CLevelControl(float* yaw, float* pitch) : CPlayerControl(yaw, pitch) {}
        bool IsInGameTopState() const override { return true; }
        bool OnInterfaceKey(int, bool, bool, const EventManager*) override { return false; }
    };
    struct SCase { const char* what; bool cinematicButton; bool tutorialButton; bool cinematicSkipped; bool jump; };
    static const SCase cases[] = {
        {"a cinematic runs", true, false, true, false},
        {"both buttons show: the cinematic goes", true, true, true, false},
        {"a tutorial runs", false, true, false, false},
        {"nothing to skip", false, false, false, true},
    };
    for (const SCase& c : cases) {
        SControlFixture f;
        CLevelControl control(&f.yaw, &f.pitch);
        control.SetTuning(&f.tuning);
        CLevel level;
        auto cinematic = std::make_unique<CButton>(0, 0, 0, 0);
        auto tutorial = std::make_unique<CButton>(0, 0, 0, 0);
        cinematic->SetEnabled(c.cinematicButton);
        tutorial->SetEnabled(c.tutorialButton);
        level.SetSkipButtons(std::move(tutorial), std::move(cinematic));
        level.m_controlsEnabled = false;
        EvGamePad key(8, true, false);
        control.onEvent(&key, reinterpret_cast<const EventManager*>(&f.busTag));
        EXPECT_EQ(c.cinematicSkipped, level.m_cinematicSkipped) << c.what;
        EXPECT_EQ(c.tutorialButton && !c.cinematicButton, level.m_controlsEnabled) << c.what;
        EXPECT_EQ(c.jump, control.m_jumpRequest) << c.what;
    }
}

TEST(PlayerControl, ActionKeyJumpsOnlyWithABusAndNothingToSkip)
{
    struct SCase { bool bus; bool interfaceTakes; bool skips; bool jump; };
    static const SCase cases[] = {
        {true, false, false, true},
        {false, false, false, false},
        {true, true, false, false},
        {true, false, true, false},
    };
    for (const SCase& c : cases) {
        SControlFixture f;
        f.control.interfaceTakesAction = c.interfaceTakes;
        f.control.skips = c.skips;
        EvGamePad key(8, true, false);
        f.control.onEvent(&key, c.bus ? reinterpret_cast<const EventManager*>(&f.busTag) : nullptr);
        EXPECT_EQ(c.jump, f.control.m_jumpRequest) << c.bus << c.interfaceTakes << c.skips;
    }
    SControlFixture f;
    f.Send(EvGamePad(8, false, false));
    EXPECT_TRUE(f.control.m_jumpKeyReleased);
    f.Send(EvGamePad(2, true, false));
    EXPECT_EQ(5.0f, f.control.m_moveY); // the keys move at the stick's x speed
    f.Send(EvGamePad(7, true, false));
    EXPECT_EQ(7, f.control.lastInterfaceKey);
}

TEST(PlayerControl, UnusedTypesChangeNothingAndResetsClearTheirSets)
{
    SControlFixture f;
    f.Send(EvStickMove(EV_MOVE_STICK_MOVE, 0.5f, 0.5f));
    f.Send(EvGeneric(EV_FIRE_PRESSED));
    f.Send(EvGeneric(EV_DOUBLE_TAP));
    for (unsigned int type : {0u, 2u, 3u, 4u, 6u, 22u})
        f.Send(EvGeneric(type));
    EXPECT_FLOAT_EQ(2.5f, f.control.m_moveX);
    f.control.ResetControl();
    EXPECT_EQ(0.0f, f.control.m_moveX);
    EXPECT_TRUE(f.control.m_firePressed); // flags are kept
    f.control.m_lookScale = 0.5f;
    f.control.ResetControls();
    EXPECT_FALSE(f.control.m_firePressed);
    EXPECT_FALSE(f.control.m_doubleTap);
    EXPECT_EQ(0.5f, f.control.m_lookScale);
    EXPECT_FLOAT_EQ(0.3f, f.control.GetSniperSensitivity());
    EXPECT_FLOAT_EQ(0.9f, f.control.GetSniperSensitivityMax());
}

namespace {

// A bus that counts, per event type, the detachments that leave it without receivers.
class CCountingBus : public GlobalEventManager
{
public:
    void OnReceiverDetached(unsigned int type, bool noReceiverLeft) override
    {
        GlobalEventManager::OnReceiverDetached(type, noReceiverLeft);
        if (noReceiverLeft)
            ++emptied[type];
    }
    std::map<unsigned int, int> emptied;
};

// A control that goes while attached leaves every type of the bus: an event raised later (a
// control scheme switching its gyroscope off as the level's interfaces go) reaches no one.
TEST(PlayerControl, AControlThatGoesLeavesTheBus)
{
    CCountingBus bus;
    {
        SControlFixture f;
        f.control.EnablePlayerControl(true);
        bus.UpdateEvents(0);  // the attachments take effect
    }
    // Detachments are applied when the bus clears its removals; until then none is called.
    bus.raiseAsync(EvAcceleration(EV_GYRO_RESET, 0, 0, 0, 0, 0, 0));
    bus.ClearRemovals();
    for (int i = 0; i < CPlayerControl::EVENT_TYPE_COUNT; ++i)
        EXPECT_EQ(1, bus.emptied[CPlayerControl::EVENT_TYPES[i]]) << "type " << CPlayerControl::EVENT_TYPES[i];
}

} // namespace

// The sounds of the player's jumps and landings, played by the real sound manager while the
// player's frames run in the walled sample room: the level's jump and landing sounds of the
// current terrain (each a constant level, so the output says which play) beside the record's
// own jump sound, and a landing sound only from a drop of at least the record's height for it.
namespace {

constexpr std::int16_t JumpLevel = 1000;
constexpr std::int16_t LandLevel = 2000;
constexpr std::int16_t OwnJumpLevel = 4000;

class PlayerMovementSounds : public SoundManagerTest
{
protected:
    void SetUp() override
    {
        SoundManagerTest::SetUp();
        Start({Effect("sfx_level_jump.wav", JumpLevel, 480000), Effect("sfx_level_land.wav", LandLevel, 480000),
               Effect("sfx_player_jump.wav", OwnJumpLevel, 480000)});
        CLevel::StepsSounds ground;
        ground.m_terrain = 0;
        ground.m_jumps = {manager->GetSoundIdFromName("sfx_level_jump.wav")};
        ground.m_lands = {manager->GetSoundIdFromName("sfx_level_land.wav")};
        ASSERT_NE(nullptr, ground.m_jumps[0]);
        world.level.m_stepsSounds = {ground};
        world.level.m_defaultTerrainIndex = 0;
        world.level.m_currentTerrainIndex = 0;
        world.Add(navfile::SampleRoom());
        world.level.SetPlayer(&player);
        player.m_bodyRadius = 30.0f;
        player.m_bodyHeight = 160.0f;
        record.m_gravity = 9.8f;
        record.m_jumpHeight = 1.0f;
        record.m_maxSafeFall = 1000.0f;
        record.m_landSoundHeight = 500.0f;
        record.m_stepSoundHeight = 40.0f;
        record.m_jumpSound = "sfx_player_jump.wav";
        auto* health = new CHealthComponent(&player);
        player.AddComponent(health);
        health->SetMaxHealth(100.0f);
        health->SetHealth(100.0f);
        player.AddComponent(new CPlayerBaseComponent(&player));
        pc = new PlayerComponent(&player);
        player.AddComponent(pc);
        pc->SetRecord(&record);
        pc->Init();
    }
    void TearDown() override
    {
        world.level.SetPlayer(nullptr);
        SoundManagerTest::TearDown();
    }
    // Frames until the player stands again (at most `limit`); the count, -1 when it never does.
    int FramesUntilGrounded(int limit) { return FramesToGround(pc, limit); }
    void Quiet()
    {
        manager->StopAllSounds();
        Level();
    }

    SCollisionWorld world;
    CComponentPlayerComponent record;
    CGameObject player{1, 15};
    PlayerComponent* pc = nullptr;
};

} // namespace

TEST_F(PlayerMovementSounds, AJumpSoundsTwiceAndItsLandingOnce)
{
    player.SetPosition(vector3df(500, 600, 0));
    ASSERT_GT(FramesUntilGrounded(10), 0);
    Quiet();
    pc->m_jumpRequest = true;
    pc->Update(kFrameMs);
    ASSERT_EQ(PlayerComponent::STATE_IN_AIR, pc->GetState());
    EXPECT_EQ(JumpLevel + OwnJumpLevel, Level()) << "the player's jump sound and the level's";
    Quiet();
    // A jump of a metre comes down from more than the landing sound's height.
    ASSERT_GT(FramesUntilGrounded(40), 0);
    EXPECT_EQ(LandLevel, Level());
}

TEST_F(PlayerMovementSounds, OnlyADropOfTheRecordsHeightSoundsItsLanding)
{
    struct SCase { const char* what; float drop; int level; };
    static const SCase Cases[] = {
        {"a step down", 20.0f, 0},
        {"a drop of a table's height", 80.0f, LandLevel},
    };
    for (const SCase& c : Cases) {
        player.SetPosition(vector3df(500, 600, c.drop));
        pc->SetState(PlayerComponent::STATE_IN_AIR);
        pc->m_fallVelocity.set(0.0f, 0.0f, -0.1f);  // already falling
        Quiet();
        ASSERT_GT(FramesUntilGrounded(40), 0) << c.what;
        EXPECT_NEAR(0.0f, player.GetPosition().Z, 5.0f) << c.what;
        EXPECT_EQ(c.level, Level()) << c.what;
    }
}

// The caught mode as the catcher starts it: the player held in the walled room of the vehicle
// tests, looking through the catcher's camera node (the game camera switches to it, with the
// near plane the catcher's close view needs), the HUD's gauges and the walk and jump controls
// away while held, the body under the active camera; released, everything comes back.
TEST(CaughtMode, TheHeldPlayerSeesThroughTheCatchersCameraWithoutWalkingOrJumping)
{
    SModeRoom room;
    intrusive_ptr<video::CNullDriver> driver = test::makeNullDriver();
    intrusive_ptr<scene::CSceneManager> scene = adopt(new scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr));
    room.world.level.SetSceneManager(scene.get());
    room.world.level.Init();  // the interfaces, the on-foot one current with its controls on
    auto* own = new scene::CCameraSceneNode(2, core::vector3df(0, 0, 0), core::vector3df(0, 100, 0), false);
    scene->getRootSceneNode()->addChild(own);
    own->drop();
    auto* catcher = new scene::CCameraSceneNode(3, core::vector3df(300, 200, 180), core::vector3df(300, 300, 180), false);
    scene->getRootSceneNode()->addChild(catcher);
    catcher->drop();
    CGameCamera camera;
    camera.SetVantryCamera(own);
    auto* caught = new CPlayerCaughtComponent(&room.player);
    room.player.AddComponent(caught);
    caught->Init();
    caught->m_camera = &camera;
    caught->m_catcherCamera = catcher;  // as the catcher hands it over

    room.pc->Enable(false);
    caught->Enable(true);
    EXPECT_EQ(catcher, camera.GetCamera());
    EXPECT_EQ(catcher, scene->getActiveCamera());
    EXPECT_FLOAT_EQ(CPlayerCaughtComponent::CATCHER_CAMERA_NEAR, catcher->getNearValue());
    EXPECT_FALSE(CBaseControlScheme::m_bMoveControlEnabled);
    EXPECT_FALSE(CBaseControlScheme::m_bJumpControlEnabled);
    EXPECT_TRUE(CBaseControlScheme::m_bShootControlEnabled) << "the block still fires";
    EXPECT_FALSE(room.world.level.m_weaponSelectorEnabled);
    EXPECT_FALSE(room.world.level.m_hudGaugesEnabled);
    EXPECT_FALSE(room.world.level.m_normalPowerEnabled);
    // The body hangs its height under the view.
    caught->Update(kModeFrameMs);
    EXPECT_EQ(core::vector3df(300, 200, 180 - room.player.GetHeight()), room.player.GetPosition());
    // The catcher grabs the held player again (a hold left unanswered): the view stays the
    // catcher's, and the release still brings back the player's own.
    caught->Enable(true);
    EXPECT_EQ(catcher, camera.GetCamera());

    caught->Enable(false);
    EXPECT_EQ(own, camera.GetCamera());
    EXPECT_EQ(own, scene->getActiveCamera());
    EXPECT_TRUE(CBaseControlScheme::m_bMoveControlEnabled);
    EXPECT_TRUE(CBaseControlScheme::m_bJumpControlEnabled);
    EXPECT_TRUE(room.world.level.m_weaponSelectorEnabled);
    EXPECT_TRUE(room.world.level.m_hudGaugesEnabled);
    EXPECT_TRUE(room.world.level.m_normalPowerEnabled);
    room.world.level.SetSceneManager(nullptr);
}

TEST(CaughtMode, ReleaseBringsTheHudBackOnALevelWithoutAControlLayout)
{
    SModeRoom room;  // the level never initialised: no interfaces, no control layout
    auto* caught = new CPlayerCaughtComponent(&room.player);
    room.player.AddComponent(caught);
    caught->Init();
    room.pc->Enable(false);
    caught->Enable(true);
    EXPECT_FALSE(room.world.level.m_hudGaugesEnabled);
    caught->Enable(false);
    EXPECT_TRUE(room.world.level.m_weaponSelectorEnabled);
    EXPECT_TRUE(room.world.level.m_hudGaugesEnabled);
    EXPECT_TRUE(room.world.level.m_normalPowerEnabled);
}
