// The grunt's jet sound over the real sound engine: it starts where a fly-in takes off and then
// follows the grunt through the flight, so that the roar comes from where the grunt is.
#include "game/level/CLevel.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/CGameObject.h"
#include "tests/game/ai/GruntTestSupport.h"
#include "tests/game/sound/SoundManagerFixture.h"

#include <gtest/gtest.h>

using vantry::core::vector3df;

namespace {

class GruntJetSound : public soundtest::SoundManagerTest
{
protected:
    // Where the only emitter stands (the jet sound is the only sound the grunt plays here).
    vector3df JetAt()
    {
        auvo::EmitterHandle all[8];
        vector3df at(-1.0f, -1.0f, -1.0f);
        if (engine->GetAllEmitters(all, 8) == 1)
            engine->Get3DEmitterPosition(all[0], at.X, at.Y, at.Z);
        return at;
    }
};

} // namespace

TEST_F(GruntJetSound, TheJetSoundFollowsTheGruntThroughItsFlight)
{
    Start({soundtest::Effect("jet.wav", 1000)});
    CLevel level;
    for (int id : {5, 6}) {
        auto* wp = new CWayPointObject(nullptr);
        wp->m_id = id;
        wp->m_position[1] = 500.0f * static_cast<float>(id);
        level.GetZonesManager()->AddWayPoint(wp);
    }
    SGrunt g(vector3df(10.0f, 20.0f, 0.0f));
    g.record.m_jetSound = "jet.wav";
    g.Init();

    IC_Event_Script_Event fly;
    fly.name = "fly_spawn";
    fly.values = {{SScriptEventValue::Integer, 5, nullptr},
                  {SScriptEventValue::Integer, 6, nullptr},
                  {SScriptEventValue::Integer, 800, nullptr}};
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &fly);
    EXPECT_EQ(vector3df(10.0f, 20.0f, 0.0f), JetAt());

    // The take-off is over: the grunt flies, and the sound goes with it frame by frame.
    IC_Event_Script_Event flight;
    flight.name = "set_state";
    flight.values = {{SScriptEventValue::Text, 0, "FlyF"}};
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &flight);
    ASSERT_EQ(g.State("FlyF"), g.grunt->GetCurrentState());
    for (const vector3df& at : {vector3df(10.0f, 120.0f, 80.0f), vector3df(10.0f, 260.0f, 150.0f)}) {
        g.object.SetPosition(at);
        g.grunt->Update(50);
        EXPECT_EQ(at, JetAt());
    }
}
