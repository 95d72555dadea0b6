// Thrown objects: the rise and the drag the thrower drives, the flight that ends on the
// target, on a wall or after ten seconds, the one destruction a throw ends in, and the
// thrower's death.
#include "game/ai/CThrowMotionComponent.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/SRenderPass.h"
#include "game/app/GlobalEventManager.h"
#include "game/collision/CCollisionComponent.h"
#include "game/objects/ObjectEvents.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/EvGrenadeExplode.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tests/engine/video/MaterialTestShaders.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tests/support/TargetDummy.h"

#include <gtest/gtest.h>

#include <vector>

using vantry::core::vector3df;

namespace {

struct SThrowBus : IEventRecv
{
    void onEvent(const IEvent* e, const EventManager*) override
    {
        if (e->m_type == EvObjectId::THROWABLE_DIED)
            died.push_back(static_cast<const EvObjectId*>(e)->m_instanceId);
        else if (e->m_type == EvGrenadeExplode::TYPE)
            explosions.push_back(*static_cast<const EvGrenadeExplode*>(e));
    }
    std::vector<int> died;
    std::vector<EvGrenadeExplode> explosions;
};

CHealthComponent* ThrowAddHealth(CGameObject& o, float maxHealth)
{
    auto* health = new CHealthComponent(&o);
    health->SetMaxHealth(maxHealth);
    health->ResetComponent();
    o.AddComponent(health);
    return health;
}

// A crate (radius 20) with a throw record: flight 1000 u/s, damage 40, blast radius 300,
// rising straight up 100 units at 300 u/s.
struct SThrown
{
    explicit SThrown(const vector3df& at = vector3df(0, 0, 0))
    {
        bus.attach(EvObjectId::THROWABLE_DIED, &recv);
        bus.attach(EvGrenadeExplode::TYPE, &recv);
        bus.UpdateEvents(0);
        object.SetPosition(at);
        object.m_bodyRadius = 20.0f;
        record.m_speed = 1000.0f;
        record.m_damage = 40;
        record.m_radius = 300;
        record.m_elevateDir[2] = 1.0f;
        record.m_elevateDist = 100;
        record.m_elevateSpeed = 300;
        motion = new CThrowMotionComponent(&object);
        motion->SetTemplate(&record);
        object.AddComponent(motion);
        motion->Load(nullptr);
        motion->Init();
    }
    GlobalEventManager bus;
    SThrowBus recv;
    CComponentThrowMotion record;
    CGameObject object{77};
    CThrowMotionComponent* motion = nullptr;
};

} // namespace

TEST(ThrownObject, RisesToItsDistanceThenIsDraggedPastItsPointByAtMostOneStep)
{
    SThrown t(vector3df(0, 0, 0));
    CGameObject thrower(5);
    t.motion->StartElevate(&thrower);
    EXPECT_EQ(CThrowMotionComponent::STATE_RISING, t.motion->GetState());
    // 300 u/s: 60 units in 200 ms, then the last 40 only.
    const float risen[] = {60.0f, 100.0f, 100.0f};
    for (float expected : risen) {
        t.motion->AIUpdateObject(200);
        EXPECT_FLOAT_EQ(expected, t.motion->GetElevated());
        EXPECT_FLOAT_EQ(expected, t.object.GetPosition().Z);
    }
    EXPECT_TRUE(t.motion->IsElevated());

    // Drag 100 units along x at 1000 u/s in steps of 60: the object passes the point by 20.
    t.motion->StartDrag(vector3df(100, 0, 100), 1000.0f);
    EXPECT_FLOAT_EQ(100.0f, t.motion->GetDragLength());
    t.motion->AIUpdateObject(60);
    EXPECT_FALSE(t.motion->IsDragEnded());
    t.motion->AIUpdateObject(60);
    EXPECT_TRUE(t.motion->IsDragEnded());
    EXPECT_FLOAT_EQ(100.0f, t.motion->GetDragged());
    EXPECT_FLOAT_EQ(120.0f, t.object.GetPosition().X);
    // The flight is the component's own update; the thrower's step does nothing there.
    t.motion->StartMotion(nullptr);
    const vector3df before = t.object.GetPosition();
    t.motion->AIUpdateObject(50);
    EXPECT_EQ(before, t.object.GetPosition());
}

TEST(ThrownObject, FlightEndsOnTheTargetOnAWallOrAfterTenSeconds)
{
    struct SCase
    {
        const char* what;
        vector3df target;  // the target's feet
        bool wall;         // a wall across x = 500
        int frames;        // of 50 ms
        bool hit;          // the target takes the damage
        int explosions;
    };
    const SCase cases[] = {
        {"target in the open", vector3df(400, 0, -180), false, 20, true, 0},
        {"wall before the target", vector3df(800, 0, -180), true, 20, false, 1},
        // Aimed at a target above that is then lifted away: nothing on the line; the flight
        // time passes 10000 at the 201st frame and the next update ends it.
        {"nothing on the line", vector3df(0, 0, 10000), false, 202, false, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SCollisionWorld w;
        if (c.wall) {
            navfile::SCollisionRecord wall;
            wall.AddQuad(vector3df(500, -300, -300), vector3df(500, 300, -300), vector3df(500, 300, 300),
                         vector3df(500, -300, 300), vector3df(-1, 0, 0));
            w.Add(wall, 5);
        }
        SThrown t;
        CGameObject target(9);
        target.SetPosition(c.target);
        target.m_bodyHeight = 180.0f;
        target.m_bodyRadius = 30.0f;
        CHealthComponent* health = ThrowAddHealth(target, 100.0f);
        t.motion->StartMotion(&target);
        EXPECT_EQ(c.wall, t.motion->HasWallPoint());
        if (c.frames > 100)
            target.SetPosition(vector3df(0, 5000, 10000));
        EXPECT_FLOAT_EQ(1000.0f, t.motion->GetVelocity().getLength());
        int endedAt = -1;
        for (int f = 0; f < c.frames && endedAt < 0; ++f) {
            t.motion->Update(50);
            if (t.motion->GetState() == CThrowMotionComponent::STATE_DESTROYED)
                endedAt = f;
        }
        ASSERT_GE(endedAt, 0);
        if (c.frames > 100) {
            EXPECT_EQ(201, endedAt);
        }
        t.bus.UpdateEvents(0);
        EXPECT_EQ(std::vector<int>{77}, t.recv.died);
        EXPECT_FLOAT_EQ(c.hit ? 60.0f : 100.0f, health->GetHealth());
        ASSERT_EQ(size_t(c.explosions), t.recv.explosions.size());
        if (c.explosions > 0) {
            EXPECT_FLOAT_EQ(40.0f, t.recv.explosions[0].m_damage);
            EXPECT_FLOAT_EQ(300.0f, t.recv.explosions[0].m_radius);
            EXPECT_EQ(&t.object, t.recv.explosions[0].m_source);
        }
        EXPECT_FALSE(t.object.IsVisible());
    }
}

TEST(ThrownObject, IsDestroyedOnceWhateverEndsItAndWithItsDeadThrower)
{
    // A timeout and a target hit in the same update: one end, no damage, one notice.
    {
        SThrown t;
        CGameObject target(9);
        target.SetPosition(vector3df(100000, 0, 0));
        target.m_bodyHeight = 10.0f;
        target.m_bodyRadius = 30.0f;
        CHealthComponent* health = ThrowAddHealth(target, 100.0f);
        t.motion->StartMotion(&target);
        t.motion->Update(10001);  // the flight time passes its bound
        target.SetPosition(t.object.GetPosition() + vector3df(10, 0, 0));
        t.motion->Update(50);
        t.motion->Destroy(true);
        t.motion->Update(50);
        t.bus.UpdateEvents(0);
        EXPECT_EQ(std::vector<int>{77}, t.recv.died);
        EXPECT_EQ(1u, t.recv.explosions.size());
        EXPECT_FLOAT_EQ(100.0f, health->GetHealth());
    }
    // The thrower dies while the object rises, while it is dragged and while it flies.
    for (int phase = 0; phase < 3; ++phase) {
        SCOPED_TRACE(phase);
        SThrown t;
        CGameObject thrower(5);
        CGameObject target(9);
        target.SetPosition(vector3df(0, 100000, 0));
        t.motion->StartElevate(&thrower);
        if (phase >= 1)
            t.motion->StartDrag(vector3df(0, 0, 500), 100.0f);
        if (phase == 2)
            t.motion->StartMotion(&target);
        t.motion->Update(50);
        EXPECT_NE(CThrowMotionComponent::STATE_DESTROYED, t.motion->GetState());
        thrower.SetDead(true);
        t.motion->Update(50);
        EXPECT_EQ(CThrowMotionComponent::STATE_DESTROYED, t.motion->GetState());
        t.bus.UpdateEvents(0);
        EXPECT_EQ(std::vector<int>{77}, t.recv.died);
        EXPECT_EQ(1u, t.recv.explosions.size());
    }
}

// A crate that misses its target blows up as its thrower's blast: the thrower's side is spared
// (the thrower that dragged it in front of itself, and its drone by the wall), the other side is
// hurt by the falloff at its distance.
TEST(ThrownObject, ACrateThatMissesSparesItsThrowersSide)
{
    SCollisionWorld w;
    navfile::SCollisionRecord wall;  // across x = 500
    wall.AddQuad(vector3df(500, -300, -300), vector3df(500, 300, -300), vector3df(500, 300, 300),
                 vector3df(500, -300, 300), vector3df(-1, 0, 0));
    w.Add(wall, 5);
    SThrown t(vector3df(300, 0, 0));
    CZone zone{4};
    zone.RegisterActive();
    struct SCase
    {
        const char* what;
        int id;
        vector3df at;
        int team;
        float taken;  // 40 x (1 - distance to the blast at x 500 / 300)
    };
    const SCase cases[] = {
        {"thrower", 10, vector3df(250, 0, 0), 2, 0.0f},
        {"thrower's drone", 11, vector3df(500, 150, 0), 2, 0.0f},
        {"soldier of the other side", 12, vector3df(500, -150, 0), 1, 20.0f},
    };
    std::vector<std::unique_ptr<testsupport::STargetDummy>> near;
    for (const SCase& c : cases) {
        near.push_back(std::make_unique<testsupport::STargetDummy>(c.id, c.at, 20.0f));
        near.back()->object.m_team = c.team;
        near.back()->object.SetZone(&zone);
    }
    for (int i = 0; i < 2; ++i) {
        zone.Update(0);
        t.bus.UpdateEvents(0);
    }
    CGameObject target(9);  // behind the wall
    target.SetPosition(vector3df(800, 0, -180));
    target.m_bodyHeight = 180.0f;
    t.motion->StartElevate(&near[0]->object);
    t.motion->StartMotion(&target);
    for (int f = 0; f < 10 && t.motion->GetState() != CThrowMotionComponent::STATE_DESTROYED; ++f)
        t.motion->Update(50);
    ASSERT_EQ(CThrowMotionComponent::STATE_DESTROYED, t.motion->GetState());
    t.bus.UpdateEvents(0);
    ASSERT_EQ(1u, t.recv.explosions.size());
    EXPECT_NEAR(500.0f, t.recv.explosions[0].m_centre.X, 0.5f);
    EXPECT_EQ(&near[0]->object, t.recv.explosions[0].m_attacker);
    for (size_t i = 0; i < near.size(); ++i) {
        EXPECT_NEAR(100.0f - cases[i].taken, near[i]->health->GetHealth(), 0.1f) << cases[i].what;
        near[i]->object.SetZone(nullptr);
    }
}

TEST(ThrownObject, TheThrowStopsTheObjectsOwnCollisionAndAResetStartsOver)
{
    SThrown t;
    auto* collision = new CCollisionComponent(&t.object);
    t.object.AddComponent(collision);
    CGameObject target(9);
    target.SetPosition(vector3df(0, 1000, 0));
    t.motion->StartMotion(&target);
    EXPECT_FALSE(collision->IsEnabled());
    t.motion->Destroy(false);
    t.motion->ResetComponent();
    EXPECT_EQ(CThrowMotionComponent::STATE_IDLE, t.motion->GetState());
    EXPECT_FLOAT_EQ(1.0f, t.motion->GetDragLength());
    EXPECT_EQ(nullptr, t.motion->GetThrower());
    t.motion->ReInit();
    EXPECT_FLOAT_EQ(1000.0f, t.motion->GetSpeed());
}

// A crate whose model's root is unnamed and whose throw record names no lifted look: lifting it
// keeps the model shown, and an empty entry among the object's ignored nodes hides nothing
// (looked up by the empty name, both would be the unnamed root, the whole model).
TEST(ThrownObject, ARecordThatNamesNoNodeHidesNoneOfTheModel)
{
    SThrown t;
    auto* root = new vantry::scene::CEmptySceneNode(1);
    auto* body = new vantry::scene::CEmptySceneNode(2);
    body->setName("crate");
    root->addChild(body);
    body->drop();
    t.object.SetSceneNode(root);
    t.record.m_shownNode = "crate";
    t.record.m_hiddenNode = "";
    t.motion->ReInit();
    CGameObject thrower(5);
    t.motion->StartElevate(&thrower);
    EXPECT_TRUE(root->isVisible());
    EXPECT_TRUE(body->isVisible());

    t.object.SetIgnoredNodes({"", "crate"});
    t.object.ShowIgnoredNodes(false);
    EXPECT_TRUE(root->isVisible());
    EXPECT_FALSE(body->isVisible());
}

namespace {

// A material whose renderer has the one parameter a scrolling distortion moves: "TexFactorY".
vantry::intrusive_ptr<vantry::video::CMaterial> ScrollingMaterial()
{
    using namespace vantry;
    video::SShaderParameterDef def;
    def.Name = "TexFactorY";
    def.Type = u16(video::ESPT_CONSTANT);
    def.ValueType = u8(video::ESPVT_FLOAT);
    def.ArraySize = 1;
    def.Offset = 0;
    const video::SShaderParameterDef* defs[] = {&def};
    intrusive_ptr<video::IShader> shader(new test::CMaterialTestShader(1, "shader", nullptr, {}));
    video::SRenderPass pass;
    pass.Shader = shader;
    video::detail::material_renderer_manager::STechniqueList list;
    list.Entries[0].Name = "main";
    list.Entries[0].PassCount = 1;
    list.Entries[0].Passes = &pass;
    list.Count = 1;
    intrusive_ptr<video::CMaterialRenderer> renderer = video::CMaterialRenderer::allocate(
        nullptr, 0, "distortion", list, 1, defs, video::detail::SShaderParameterTypeInspection::ValueTypeSize[video::ESPVT_FLOAT],
        0, nullptr);
    return video::CMaterial::allocate(renderer, "distortion", 0);
}

float TexFactorY(const vantry::intrusive_ptr<vantry::video::CMaterial>& m)
{
    float v = -1.0f;
    m->getParameter(m->getMaterialRenderer()->getParameterID("TexFactorY", 0), 0u, v);
    return v;
}

} // namespace

// A crate set up without scrolling starts its lifted look's distortion scrolling when it rises:
// the rise collects the scrolling materials again, and the object's updates move them.
TEST(ThrownObject, TheLiftedLooksDistortionScrollsOnceTheCrateRises)
{
    using namespace vantry;
    intrusive_ptr<video::CNullDriver> driver = test::makeNullDriver();
    intrusive_ptr<video::CMaterial> distortion = ScrollingMaterial();
    SThrown t;
    auto* root = new scene::CEmptySceneNode(1);
    auto* body = new scene::CEmptySceneNode(2);
    body->setName("crate");
    root->addChild(body);
    body->drop();
    intrusive_ptr<scene::CMesh> mesh = adopt(new scene::CMesh());
    mesh->addMeshBuffer(test::makeTriangleBuffer(driver.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}),
                        distortion, nullptr);
    auto* lifted = new scene::CMeshSceneNode(mesh, 3, vector3df(0, 0, 0), core::quaternion(), vector3df(1, 1, 1));
    lifted->setName("crate_lifted");
    root->addChild(lifted);
    lifted->drop();
    t.object.InitSceneNode(root, false, false, false, false);
    t.record.m_shownNode = "crate";
    t.record.m_hiddenNode = "crate_lifted";
    t.motion->ReInit();
    ASSERT_FALSE(lifted->isVisible());

    // Not lifted: nothing scrolls.
    distortion->setParameter(distortion->getMaterialRenderer()->getParameterID("TexFactorY", 0), 0u, 0.0f);
    t.object.Update(500);
    EXPECT_EQ(0.0f, TexFactorY(distortion));

    CGameObject thrower(5);
    t.motion->StartElevate(&thrower);
    EXPECT_TRUE(lifted->isVisible());
    std::vector<float> seen;
    for (int i = 0; i < 3; ++i) {
        t.object.Update(100);
        seen.push_back(TexFactorY(distortion));
    }
    EXPECT_GT(seen[0], 0.0f);
    EXPECT_GT(seen[1], seen[0]);
    EXPECT_GT(seen[2], seen[1]);
    t.object.SetSceneNode(nullptr);
    root->drop();
}
