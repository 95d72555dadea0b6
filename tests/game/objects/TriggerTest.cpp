// The trigger component running real Lua handlers: enter, exit, staying in or out, crossing a
// thin volume within one frame, run counts, the cylinder volume and the box test itself.
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CShapeNodeComponents.h"
#include "game/objects/CTriggerComponent.h"
#include "game/script/CLuaScriptManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using vantry::core::vector3df;

// Handlers append one digit each to `log`: 1 enter, 2 exit, 3 while in, 4 while out.
const char* const kTriggerScript =
    "log = 0\n"
    "function Obj500_OnEnter() log = log * 10 + 1 end\n"
    "function Obj500_OnExit() log = log * 10 + 2 end\n"
    "function Obj500_WhileIn() log = log * 10 + 3 end\n"
    "function Obj500_WhileOut() log = log * 10 + 4 end\n"
    "function Log() local v = log log = 0 return v end\n";

struct Triggers : ::testing::Test
{
    Triggers()
    {
        level.SetPlayer(&player);
        player.SetPosition(vector3df(-10, 0, 0));
        player.ResetOldPosition();
        record.m_objectId = 500;
        record.m_position[0] = record.m_position[1] = record.m_position[2] = 0.0f;
        record.m_scale[0] = record.m_scale[1] = record.m_scale[2] = 1.0f;
        record.m_startEnabled = true;
        record.m_script = kTriggerScript;
        record.m_targetId = -1;
    }

    // A trigger object with a box (width, depth, height) or a cylinder (radius, height).
    std::unique_ptr<CGameObject> MakeTrigger(bool box, float a, float b, float c = 0.0f)
    {
        std::unique_ptr<CGameObject> o(new CGameObject());
        if (box) {
            auto* shape = new CBoxNodeComponent(o.get());
            shape->m_record.m_size[0] = a;
            shape->m_record.m_size[1] = b;
            shape->m_record.m_size[2] = c;
            o->AddComponent(shape);
        } else {
            auto* shape = new CCylinderNodeComponent(o.get());
            shape->m_record.m_radius = a;
            shape->m_record.m_height = b;
            o->AddComponent(shape);
        }
        trigger = new CTriggerComponent(o.get());
        trigger->SetTemplate(&record);
        o->AddComponent(trigger);
        EXPECT_TRUE(trigger->Load(nullptr));
        o->Init(nullptr);
        return o;
    }

    int Step(const vector3df& to)
    {
        player.SetPosition(to);
        trigger->Update(33);
        const int log = CLuaScriptManager::Singleton->CallFunction("Log", 0, nullptr);
        player.ResetOldPosition();
        return log;
    }

    CLevel level;
    CGameObject player{1};
    CComponentTrigger record;
    CTriggerComponent* trigger = nullptr;
};

} // namespace

TEST_F(Triggers, EnterStayExitAndCrossingInOneFrame)
{
    auto o = MakeTrigger(true, 2.0f, 2.0f, 2.0f);
    EXPECT_EQ(500, o->GetID());
    ASSERT_NE(nullptr, trigger->GetShape());
    EXPECT_EQ(4, Step(vector3df(-10, 0, 0)));   // outside, standing still
    EXPECT_EQ(1, Step(vector3df(0, 0, 1)));     // in
    EXPECT_EQ(3, Step(vector3df(0.5f, 0, 1)));  // staying in
    EXPECT_EQ(2, Step(vector3df(5, 0, 1)));     // out
    EXPECT_EQ(12, Step(vector3df(-5, 0, 1)));   // through the box within one frame
    EXPECT_EQ(4, Step(vector3df(-5, 0, 50)));   // past it, above
}

TEST_F(Triggers, RunCountDisablesTheObjectAtItsLastRun)
{
    record.m_runCount = 2;
    auto o = MakeTrigger(true, 2.0f, 2.0f, 2.0f);
    EXPECT_EQ(4, Step(vector3df(-10, 0, 0)));
    EXPECT_TRUE(o->IsEnabled());
    EXPECT_EQ(1, Step(vector3df(0, 0, 1)));
    EXPECT_FALSE(o->IsEnabled());
    EXPECT_EQ(0, trigger->GetRunsLeft());
    trigger->ResetRunCount();
    EXPECT_EQ(2, trigger->GetRunsLeft());
}

TEST_F(Triggers, MissingHandlersUseNoRunAndCylinderVolumes)
{
    record.m_script = "log = 0 function Obj500_OnEnter() log = log * 10 + 1 end\n"
                      "function Log() local v = log log = 0 return v end";
    record.m_runCount = 1;
    auto o = MakeTrigger(false, 3.0f, 4.0f);
    EXPECT_EQ(0, Step(vector3df(10, 0, 0)));   // no while-out handler: nothing, no run used
    EXPECT_TRUE(o->IsEnabled());
    EXPECT_EQ(0, Step(vector3df(0, 3.5f, 5)));  // above the top
    EXPECT_EQ(1, Step(vector3df(0, 2.9f, 1)));  // inside the radius
    EXPECT_FALSE(o->IsEnabled());
}

TEST_F(Triggers, AScriptThatIsNotLuaLeavesTheTriggerInert)
{
    record.m_script = "this is not Lua";
    auto o = MakeTrigger(true, 2.0f, 2.0f, 2.0f);
    trigger->Update(33);
    player.SetPosition(vector3df(0, 0, 1));
    trigger->Update(33);  // no handler exists
    EXPECT_TRUE(o->IsEnabled());
}

TEST(TriggerShapes, BoxSlabTestOnSegments)
{
    const CTriggerShapeAABB box(vector3df(0, 0, 0), vector3df(1, 1, 1));
    struct SCase
    {
        vector3df a, b;
        bool hit;
    };
    const SCase cases[] = {
        {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, true},   // a point inside
        {{2, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, false},         // a point outside
        {{-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, true},         // through along x
        {{-1, 2, 0.5f}, {2, 2, 0.5f}, false},              // beside it, not moving along y
        {{-1, -1, 0.5f}, {0.5f, 0.5f, 0.5f}, true},        // ending inside
        {{2, 2, 0.5f}, {3, 0, 0.5f}, false},               // diagonal past the corner
        {{1, 1, 1}, {2, 2, 2}, true},                      // touching the corner
    };
    for (const SCase& c : cases) {
        Capsule capsule;
        capsule.a = c.a;
        capsule.b = c.b;
        capsule.radius = 5.0f;  // ignored by the box
        EXPECT_EQ(c.hit, box.IntersectWith(capsule)) << c.a.X << "," << c.a.Y << " -> " << c.b.X << "," << c.b.Y;
    }
}
