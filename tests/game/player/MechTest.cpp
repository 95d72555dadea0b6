// The mech mode in the walled sample room: the player keeps only the mech's damage share of a
// hit, the pitch stays within 20 degrees, footsteps play at most once every 500 ms, the mech
// drops onto the floor and walks, pushes actors aside (six pushes at most), fires once per
// press with a spread that shrinks on release, and its death returns the player to foot.
#include "game/ai/CAIController.h"
#include "game/collision/CActorsCollisionComponent.h"
#include "game/controls/CButton.h"
#include "game/level/CZone.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/WeaponRecords.h"
#include "game/player/CPlayerMechComponent.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CWeaponComponent.h"
#include "tests/game/player/ModeRoomSupport.h"
#include "tests/game/player/ScopedSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using vantry::core::vector3df;

namespace {

CComponentWeapon MechWeaponRecord()
{
    CComponentWeapon r;
    r.m_name = "mech gun";
    r.m_clipSize = 100;
    r.m_maxAmmo = -1;
    r.m_maxRange = 5000;
    r.m_pelletCount = 1;
    r.m_damageFactor = 1.0f;
    r.m_fireModes.resize(2);
    for (CContainerMultiFire& m : r.m_fireModes)
        m.m_projectileId = -1;
    return r;
}

// The player (health 200) piloting a mech of radius 40 and height 120 at (500, 400, 30):
// damage share 0.25, spread max 10, growth 20, recovery 10 degrees per second.
struct SMechRoom : SModeRoom
{
    SMechRoom() : weaponRecord(MechWeaponRecord()), mech(400)
    {
        health->SetMaxHealth(200.0f);
        health->SetHealth(200.0f);
        mech.m_bodyRadius = 40.0f;
        mech.m_bodyHeight = 120.0f;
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

    CComponentWeapon weaponRecord;
    CComponentPlayerMechComponent record;
    CGameObject mech;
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
