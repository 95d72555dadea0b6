// The sounds of the player's jumps and landings, played by the real sound manager while the
// player's frames run in the walled sample room: the level's jump and landing sounds of the
// current terrain (each a constant level, so the output says which play) beside the record's
// own jump sound, and a landing sound only from a drop of at least the record's height for it.
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/objects/PlayerRecords.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tests/game/sound/SoundManagerFixture.h"

using namespace soundtest;
using vantry::core::vector3df;

namespace {

constexpr std::int16_t JumpLevel = 1000;
constexpr std::int16_t LandLevel = 2000;
constexpr std::int16_t OwnJumpLevel = 4000;
constexpr int kFrameMs = 50;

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
    int FramesUntilGrounded(int limit)
    {
        for (int i = 1; i <= limit; ++i) {
            pc->Update(kFrameMs);
            if (pc->GetState() == PlayerComponent::STATE_ON_GROUND)
                return i;
        }
        return -1;
    }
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
