// Light props and effect objects: the breakable component's bodies and drift, and the effect
// component's particle systems from an effects library written by our writer (ending systems
// hand a pooled object back, skipped loading, the checkpoint flag).
#include "engine/scene/CEmptySceneNode.h"
#include "game/app/CMemoryStream.h"
#include "game/level/CGmObjPool.h"
#include "game/objects/CBreakableComponent.h"
#include "game/objects/CEffectComponent.h"
#include "game/objects/CGameObject.h"
#include "game/render/CEffectsManager.h"
#include "game/render/CFpsParticleSystemSceneNode.h"
#include "game/weapons/CCollisionBody.h"
#include "tools/effectsfile/lib/EffectsFileWriter.h"

#include <gtest/gtest.h>

#include <memory>

using vantry::core::vector3df;

namespace {

// Builds small component records in memory, drives the components through load, init, update and
// save, and checks the state they expose. A record is filled first, then handed over by
// SetTemplate, and Load comes before Init; the tests rely on that order. Breakable tests build
// their own objects, while effect tests share a fixture holding the library, a counting pool, one
// object and one record. Time is passed in by hand as milliseconds, so outcomes do not depend on a
// clock. The helper here fills one body record, where length 0 gives a sphere and rotation is in
// degrees.
CContainerCapsule_ Body(float length, float radius, vector3df offset, const char* node = "",
                        vector3df rotation = vector3df(0, 0, 0))
{
    CContainerCapsule_ b;
    b.m_length = length;
    b.m_radius = radius;
    b.m_offset[0] = offset.X;
    b.m_offset[1] = offset.Y;
    b.m_offset[2] = offset.Z;
    b.m_rotation[0] = rotation.X;
    b.m_rotation[1] = rotation.Y;
    b.m_rotation[2] = rotation.Z;
    b.m_nodeName = node;
    return b;
}

// Compares within 0.0001 per axis, because centres and capsule ends come out of float transforms;
// values expected to be exact use EXPECT_EQ instead.
void ExpectNear(const vector3df& expected, const vector3df& got, const char* what)
{
    EXPECT_NEAR(expected.X, got.X, 1e-4f) << what;
    EXPECT_NEAR(expected.Y, got.Y, 1e-4f) << what;
    EXPECT_NEAR(expected.Z, got.Z, 1e-4f) << what;
}

} // namespace

TEST(Breakable, BodiesOnTheObjectAndOnNamedNodes)
{
    CComponentBreakable record;
    // Order matters: the built bodies are checked by the same index as their records.
    record.m_bodies = {
        Body(0.0f, 1.5f, vector3df(0, 0, 2)),                               // sphere on the object
        Body(4.0f, 0.5f, vector3df(1, 0, 0), "", vector3df(90, 0, 0)),     // capsule, turned
        Body(2.0f, 0.25f, vector3df(0, 0, 0), "lid"),                       // capsule on a node
        Body(2.0f, 0.25f, vector3df(0, 0, 0), "missing"),                   // a name not found
    };
    CGameObject crate(3);
    auto* root = new vantry::scene::CEmptySceneNode(-1);
    auto* lid = new vantry::scene::CEmptySceneNode(-1);
    lid->setName("lid");
    lid->setPosition(vector3df(0, 0, 10));
    root->addChild(lid);
    // Gives up the creating reference. The lid stays usable below because its parent keeps it.
    lid->drop();
    crate.SetSceneNode(root);  // the object takes the reference
    crate.SetPosition(vector3df(100, 0, 0));
    // The node gets the same place as the object, since bodies on the object and the body on the
    // lid are all expected around x = 100.
    root->setPosition(vector3df(100, 0, 0));
    auto* breakable = new CBreakableComponent(&crate);
    breakable->SetTemplate(&record);
    crate.AddComponent(breakable);
    ASSERT_TRUE(breakable->Load(nullptr));
    EXPECT_TRUE(crate.IsBreakable());
    // Disabled on purpose, so the next check shows that Init itself enables the component.
    breakable->Enable(false);
    breakable->Init();
    EXPECT_TRUE(breakable->IsEnabled());
    const auto& bodies = breakable->GetBodies();
    ASSERT_EQ(4u, bodies.size());

    EXPECT_EQ(CCollisionBody::SPHERE, bodies[0]->GetType());
    ExpectNear(vector3df(100, 0, 2), bodies[0]->GetCenter(), "sphere at its offset");
    EXPECT_EQ(1.5f, bodies[0]->GetRadius());
    // A capsule on the object runs from the origin along z, then is turned and moved.
    auto* turned = static_cast<CCollisionBodyCapsule*>(bodies[1]);
    EXPECT_EQ(CCollisionBody::CAPSULE, turned->GetType());
    // Turning must not change the length: the segment is still 4 long.
    EXPECT_NEAR(4.0f, turned->GetHeight(), 1e-4f);
    // The start is the local origin, so the turn leaves it alone and only the moves count: 100
    // from the object plus 1 from the offset.
    ExpectNear(vector3df(101, 0, 0), turned->GetCapsule().a, "turned capsule start");
    EXPECT_NEAR(0.0f, turned->GetCapsule().b.Z, 1e-4f);  // 90 degrees about x: off the z axis
    // On a node: centred on it.
    auto* onLid = static_cast<CCollisionBodyCapsule*>(bodies[2]);
    EXPECT_EQ(lid, onLid->GetParentNode());
    // The lid's absolute z is 10 and the length is 2, so the ends lie 1 either side, at 9 and 11.
    ExpectNear(vector3df(100, 0, 9), onLid->GetCapsule().a, "lid capsule start");
    ExpectNear(vector3df(100, 0, 11), onLid->GetCapsule().b, "lid capsule end");
    // A name that is not found: no parent, a zero-length segment.
    auto* lost = static_cast<CCollisionBodyCapsule*>(bodies[3]);
    EXPECT_EQ(nullptr, lost->GetParentNode());
    EXPECT_EQ(0.0f, lost->GetHeight());
    // This ray passes through the sphere's centre at z = 2. The next runs at z = 5, 3 away from
    // the centre and so outside the radius of 1.5.
    EXPECT_TRUE(bodies[0]->CheckCollisionWithRay(vector3df(90, 0, 2), vector3df(110, 0, 2)));
    EXPECT_FALSE(bodies[0]->CheckCollisionWithRay(vector3df(90, 0, 5), vector3df(110, 0, 5)));

    // A second Init builds nothing more; ReInit keeps the bodies and centres the lost capsule.
    breakable->Init();
    EXPECT_EQ(4u, breakable->GetBodies().size());
    // Changing the record after Init works because ReInit reads it again. The old pointer to the
    // lost capsule is then checked, so bodies must be updated in place and not recreated.
    record.m_bodies[3].m_radius = 0.75f;
    breakable->ReInit();
    EXPECT_EQ(4u, breakable->GetBodies().size());
    EXPECT_EQ(0.75f, lost->GetRadius());
    // Length 2 centred on the origin gives ends at -1 and 1. These are local ends, as this capsule
    // has no parent node.
    EXPECT_EQ(vector3df(0, 0, -1), lost->GetLocalA());
    EXPECT_EQ(vector3df(0, 0, 1), lost->GetLocalB());
}

TEST(Breakable, KnockedObjectDriftsUntilReset)
{
    CComponentBreakable record;
    record.m_bodies = {Body(0.0f, 1.0f, vector3df(0, 0, 0))};
    CGameObject barrel(4);
    auto* breakable = new CBreakableComponent(&barrel);
    breakable->SetTemplate(&record);
    barrel.AddComponent(breakable);
    ASSERT_TRUE(breakable->Load(nullptr));
    breakable->Init();
    breakable->m_velocity = vector3df(1, 0, 0);  // what the player writes
    // Velocity is distance per millisecond: 1 * 33 moves the barrel by 33, and the second update
    // adds another 33.
    breakable->Update(33);
    EXPECT_EQ(vector3df(33, 0, 0), barrel.GetPosition());
    ExpectNear(vector3df(33, 0, 0), breakable->GetBodies()[0]->GetCenter(), "body follows");
    breakable->Update(33);
    EXPECT_EQ(vector3df(66, 0, 0), barrel.GetPosition());
    // Reset stops the drift but does not move the barrel back, so the position stays at 66 after
    // another update.
    breakable->ResetComponent();
    breakable->Update(33);
    EXPECT_EQ(vector3df(66, 0, 0), barrel.GetPosition());
}

namespace {

// A pool that records the objects handed back.
struct SPool : CGmObjPool
{
    // Only counts the call. The object is neither deleted nor recycled, so the fixture's
    // unique_ptr remains its owner.
    void FreeElement(CGameObject* object) override { ++returned; (void)object; }
    int returned = 0;
};

// "burst": one system that lives 300 ms and emits nothing; "mixed": that one and one that
// never ends.
effectsfile::Bytes EffectsLibrary()
{
    effectsfile::SSystem ending;
    // Equal minimum and maximum leave no random spread, so the end time is predictable.
    ending.sysMinLifeTime = ending.sysMaxLifeTime = 300;
    ending.emitter.minParticlesPerSecond = ending.emitter.maxParticlesPerSecond = 0;
    // Copied after the emitter rates are set, so both systems emit nothing and differ only in
    // lifetime.
    effectsfile::SSystem forever = ending;
    forever.sysMinLifeTime = forever.sysMaxLifeTime = -1;
    return effectsfile::WriteEffectsFile({{"burst", {ending}}, {"mixed", {ending, forever}}});
}

struct Effects : ::testing::Test
{
    Effects()
    {
        const effectsfile::Bytes bytes = EffectsLibrary();
        EXPECT_EQ(0, library.Deserialize(bytes.data(), bytes.size()));
        object->m_pool = &pool;
        object->m_inUse = true;
    }

    // Rewrites the one shared record, creates a component on the current object and takes it
    // through Load and Init. Load is expected to succeed even when the effect is unknown or
    // skipped, so callers tell those cases apart by the empty system list.
    CEffectComponent* Make(const char* name, bool autoStart, bool skipLoad = false)
    {
        record.m_effectName = name;
        record.m_autoStart = autoStart;
        record.m_skipLoad = skipLoad;
        auto* e = new CEffectComponent(object.get());
        e->SetTemplate(&record);
        object->AddComponent(e);
        EXPECT_TRUE(e->Load(nullptr));
        e->Init();
        return e;
    }

    // Runs every system for `ms` after a first step.
    static void Run(CEffectComponent* e, unsigned int ms)
    {
        for (CFpsParticleSystemSceneNode* s : e->GetSystems()) {
            // onAnimate takes a point in time, not a step. With ms = 400 the calls are 1 and 401,
            // which is 400 elapsed and past the 300 ms lifetime.
            s->onAnimate(1);
            s->onAnimate(1 + ms);
        }
    }

    CEffectsManager library;
    SPool pool;
    // Declared after the library and pool, so it is destroyed before them and m_pool never
    // outlives its target.
    std::unique_ptr<CGameObject> object = std::make_unique<CGameObject>(5);
    CComponentBuiltinEffect record;
};

} // namespace

TEST_F(Effects, EndedSystemsHandTheObjectBackAndOneRunningKeepsIt)
{
    struct SCase { const char* effect; std::size_t systems; int returned; };
    static const SCase cases[] = {{"burst", 1, 1}, {"mixed", 2, 0}};
    for (const SCase& c : cases) {
        // A fresh object per case. The fixture's constructor prepared only the first one, so the
        // pool link and in-use flag are set again, and the shared counter is cleared.
        object = std::make_unique<CGameObject>(5);
        object->m_pool = &pool;
        object->m_inUse = true;
        pool.returned = 0;
        CEffectComponent* e = Make(c.effect, true);
        ASSERT_EQ(c.systems, e->GetSystems().size()) << c.effect;
        ASSERT_NE(nullptr, object->GetSceneNode()) << "an empty node carries the systems";
        EXPECT_EQ(object->GetSceneNode(), e->GetSystems()[0]->getParent());
        EXPECT_TRUE(e->GetSystems()[0]->isVisible());
        // No system has been animated yet, so this update must not hand the object back.
        e->Update(33);
        EXPECT_EQ(0, pool.returned) << c.effect;
        Run(e, 400);
        e->Update(33);
        // For "burst" the only system has ended, giving one return. For "mixed" the endless system
        // is still running, giving none.
        EXPECT_EQ(c.returned, pool.returned) << c.effect;
    }
}

TEST_F(Effects, MissingOrSkippedEffectHasNoSystems)
{
    // Capturing has to start before Make, since the message is printed while the component loads
    // and initialises.
    testing::internal::CaptureStdout();
    CEffectComponent* missing = Make("smoke", true);
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStdout().find("CEffectComponent cannot load effect 'smoke'!!!"));
    EXPECT_TRUE(missing->GetSystems().empty());
    EXPECT_FALSE(missing->IsAlive());
    missing->Update(33);
    EXPECT_EQ(1, pool.returned);  // invalidated on its first update

    object = std::make_unique<CGameObject>(6);
    // "burst" is in the library and auto start is on, so the skip flag alone accounts for the
    // missing systems and scene node.
    CEffectComponent* skipped = Make("burst", true, true);
    EXPECT_TRUE(skipped->GetSystems().empty());
    EXPECT_EQ(nullptr, object->GetSceneNode());
}

TEST_F(Effects, CheckpointRestartsARunningEffectOnlyOnAnEnabledObject)
{
    CEffectComponent* e = Make("burst", false);
    ASSERT_EQ(1u, e->GetSystems().size());
    EXPECT_FALSE(e->GetSystems()[0]->isVisible());  // not started by itself
    CMemoryStream running(8);
    // The effect is still hidden here, yet the saved flag is expected to be 1: it records that the
    // systems have not ended, not that they are visible.
    e->SaveSave(&running);
    e->SetVisible(true);
    Run(e, 400);  // ends
    CMemoryStream ended(8);
    e->SaveSave(&ended);
    EXPECT_EQ(1, running.m_buffer[0]);
    EXPECT_EQ(0, ended.m_buffer[0]);

    // The effect has ended before the loop, and the restarting case comes last, so the first two
    // cases really show that nothing revived it.
    struct SCase { CMemoryStream* save; bool enabled; bool visible; bool alive; };
    // Saved running but loaded on a disabled object, saved ended, then saved running.
    const SCase cases[] = {{&running, false, false, false}, {&ended, true, false, false}, {&running, true, true, true}};
    for (const SCase& c : cases) {
        object->Enable(c.enabled);
        // Rewinds the stream, which was left after the written flag; the running one is also read
        // twice.
        c.save->m_position = 0;
        e->SaveLoad(c.save);
        EXPECT_EQ(c.visible, e->GetSystems()[0]->isVisible()) << c.enabled;
        EXPECT_EQ(c.alive, e->IsAlive()) << c.enabled;
    }
}

TEST_F(Effects, ARenamedEffectIsBuiltByTheNextFirstInit)
{
    CEffectComponent* e = Make("burst", true);
    ASSERT_EQ(1u, e->GetSystems().size());
    e->SetEffectName("mixed");
    e->Init();
    EXPECT_EQ(1u, e->GetSystems().size()) << "an initialised effect keeps its systems";
    // Without this mark cleared, Init leaves existing systems alone, as the check above shows.
    e->ClearInitializedMark();
    e->Init();
    // The record still says "burst", so the name set on the component takes precedence over the
    // template when building.
    EXPECT_EQ("mixed", e->GetEffectName());
    // Two systems, not three: the old "burst" system is gone, not added to.
    EXPECT_EQ(2u, e->GetSystems().size()) << "the renamed effect replaces the old systems";

    // A null name is accepted and stored as an empty string.
    e->SetEffectName(nullptr);
    EXPECT_EQ("", e->GetEffectName());
}
