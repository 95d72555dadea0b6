// The sound emitter component over the real sound manager in stepped mode: the player's range
// (d² <= r² counts as inside), leaving and returning, death and deactivation, and paralysis
// only for its own object and only when the record asks for it.
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CSoundEmitterComponent.h"
#include "tests/game/sound/SoundManagerFixture.h"

#include <gtest/gtest.h>

#include <cstdint>

using vantry::core::vector3df;

namespace {

class SoundEmitter : public soundtest::SoundManagerTest
{
protected:
    void SetUp() override
    {
        soundtest::SoundManagerTest::SetUp();
        Start({soundtest::Effect("hum.wav", 1000)});
        level.SetPlayer(&player);
        record.m_sounds = {"hum.wav"};
        record.m_range = 10.0f;
        record.m_loop = true;
        record.m_pauseOnParalyze = true;
        emitterObject.SetPosition(vector3df(10, 0, 0));
        emitter = new CSoundEmitterComponent(&emitterObject);
        emitter->SetTemplate(&record);
        emitterObject.AddComponent(emitter);
        ASSERT_TRUE(emitter->Load(nullptr));
        emitter->Init();
        bus.UpdateEvents(0);  // the paralysis subscriptions
    }
    void TearDown() override
    {
        emitterObject.ResetObject();
        soundtest::SoundManagerTest::TearDown();
    }

    // The player steps to x; one update of the component and one of the sound engine.
    void Step(float x)
    {
        player.SetPosition(vector3df(x, 0, 0));
        emitter->Update(33);
        Run(1);
    }
    bool Playing() { return emitter->HasEmitter() && EmitterPlays(emitter->GetEmitterHandle()); }

    GlobalEventManager bus;
    CLevel level;
    CGameObject player{1};
    CGameObject emitterObject{2};
    CComponentSoundEmitter record;
    CSoundEmitterComponent* emitter = nullptr;
};

} // namespace

TEST_F(SoundEmitter, StartsInRangeStopsOutsideAndStartsAfreshOnReturn)
{
    ASSERT_NE(nullptr, emitter->m_soundId);
    Step(-1.0f);  // 11 away
    EXPECT_LT(emitter->m_soundEmitterId, 0);
    Step(0.0f);  // exactly at the range
    EXPECT_TRUE(Playing());
    EXPECT_FALSE(emitter->m_canStart);
    const long long first = emitter->GetEmitterHandle();
    Step(-0.01f);
    EXPECT_LT(emitter->m_soundEmitterId, 0);
    EXPECT_FALSE(EmitterPlays(first));
    EXPECT_TRUE(emitter->m_canStart);
    Step(5.0f);
    EXPECT_TRUE(Playing());
}

TEST_F(SoundEmitter, DeathAndDeactivationStopItUntilTheObjectIsActivatedAgain)
{
    struct SCase { const char* what; bool death; };
    for (const SCase& c : {SCase{"death", true}, SCase{"deactivation", false}}) {
        Step(5.0f);
        const long long running = emitter->GetEmitterHandle();
        ASSERT_TRUE(Playing()) << c.what;
        if (c.death)
            emitterObject.OnEvent(CGameObject::EVENT_DIED, nullptr);
        else
            emitter->OnObjDeactivate();
        Run(1);
        EXPECT_FALSE(EmitterPlays(running)) << c.what;
        Step(5.0f);  // in range, but not allowed to start
        EXPECT_LT(emitter->m_soundEmitterId, 0) << c.what;
        emitter->OnObjActivate();
        Step(5.0f);
        EXPECT_TRUE(Playing()) << c.what;
        Step(50.0f);  // leaves: ready for the next case
    }
}

TEST_F(SoundEmitter, ParalysisPausesOnlyItsOwnObjectsSoundWhenTheRecordAsks)
{
    Step(5.0f);
    const long long id = emitter->GetEmitterHandle();
    ASSERT_TRUE(Playing());
    bus.raiseAsync(EvParalyze(3));  // another object
    Run(1);
    EXPECT_TRUE(EmitterPlays(id));
    bus.raiseAsync(EvParalyze(2));
    Run(1);
    EXPECT_FALSE(EmitterPlays(id));
    bus.raiseAsync(EvUnParalyze(2));
    Run(1);
    EXPECT_TRUE(EmitterPlays(id));

    record.m_pauseOnParalyze = false;
    bus.raiseAsync(EvParalyze(2));
    Run(1);
    EXPECT_TRUE(EmitterPlays(id));
}

struct SHandleCase
{
    long long handle;
    int32_t low;
    int32_t high;
};
static const SHandleCase HandleCases[] = {
    {-1, -1, -1},                                  // the engine's "no emitter"
    {0, 0, 0},
    {7, 7, 0},
    {0x0000000500000007LL, 7, 5},
    {0x0000000180000000LL, INT32_MIN, 1},          // low word with its top bit set
    {0x7FFFFFFFFFFFFFFFLL, -1, INT32_MAX},
    {static_cast<long long>(0x8000000000000001ULL), 1, INT32_MIN},
};

TEST(SoundEmitterHandle, SplitsIntoTwoWordsAndJoinsBack)
{
    for (const SHandleCase& c : HandleCases) {
        int32_t low = 0, high = 0;
        CSoundEmitterComponent::SplitHandle(c.handle, low, high);
        EXPECT_EQ(c.low, low) << c.handle;
        EXPECT_EQ(c.high, high) << c.handle;
        EXPECT_EQ(c.handle, CSoundEmitterComponent::JoinHandle(low, high)) << c.handle;
    }
}
