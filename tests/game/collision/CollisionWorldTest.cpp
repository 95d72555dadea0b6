// The collision component's record and the collision world's ray and box queries.
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/SViewFrustum.h"
#include "game/app/Application.h"
#include "game/app/CMemoryStream.h"
#include "game/collision/CActorsCollisionComponent.h"
#include "game/collision/CTriLooseOctTree.h"
#include "game/collision/Capsule.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CombatRecords.h"
#include "game/weapons/CHealthComponent.h"
#include "platform/Rand.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tests/game/objects/ByteFixture.h"
#include "tools/navfile/lib/NavWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using navfile::SCollisionRecord;
using vantry::core::aabbox3df;
using vantry::core::triangle3df;
using vantry::core::vector3df;

namespace {

const vector3df Up(0, 0, 1);

// A floor square 0..100 at height z facing up, tagged `tag`.
SCollisionRecord Floor(float z, std::int8_t tag = 0)
{
    SCollisionRecord r;
    r.AddQuad(vector3df(0, 0, z), vector3df(100, 0, z), vector3df(100, 100, z), vector3df(0, 100, z), Up, tag);
    return r;
}

} // namespace

TEST(CollisionComponent, ReadsTheRecordTypedByHand)
{
    // Five flags, the name, one node link, two triangles (the second tagged -1).
    SBytes bytes;
    bytes.b8(true).b8(true).b8(true).b8(false).b8(false).str("col");
    bytes.i32(1).str("door").i32(3);
    bytes.i32(2);
    for (float v : {0.f, 0.f, 0.f, 0.f, 10.f, 0.f, 10.f, 0.f, 0.f})
        bytes.f32(v);
    bytes.u8(5);
    for (float v : {0.f, 0.f, 5.f, 0.f, 10.f, 5.f, 10.f, 0.f, 5.f})
        bytes.f32(v);
    bytes.u8(0xFF);
    SCollisionWorld w;
    CCollisionComponent* c = w.Add(bytes.m_bytes, 4, vector3df(100, 0, 0));
    ASSERT_TRUE(c->HasCollision());
    EXPECT_TRUE(c->IsStatic());
    EXPECT_TRUE(c->ShouldExplodeMinesOnCollision());
    EXPECT_TRUE(c->IsCollisionEnabled());
    ASSERT_EQ(2u, c->m_worldTriangles.size());
    EXPECT_EQ(vector3df(100, 10, 0), c->m_worldTriangles[0].pointB); // placed at the object's position
    EXPECT_EQ(std::vector<std::int8_t>({5, -1}), c->m_tags);
    EXPECT_EQ(aabbox3df(100, 0, 0, 110, 10, 5), c->GetBox());

    // Tags are signed: -1 matches -1, not 255.
    std::vector<int> out;
    const aabbox3df all(90, -10, -10, 120, 20, 20);
    c->SelectColTris(all, -1, out, false);
    EXPECT_EQ(std::vector<int>{1}, out);
    c->SelectColTris(all, 255, out, false);
    EXPECT_TRUE(out.empty());
    c->SelectColTris(all, 5, out, true);
    EXPECT_EQ(std::vector<int>{1}, out);
    c->SelectColTris(all, 7, out, true);
    EXPECT_EQ(2u, out.size());

    // Zone 0 took it; the world's ray query finds it and names the object.
    vector3df hit;
    triangle3df tri;
    int id = 0;
    EXPECT_EQ(1, w.World().CollideRayWithWorld(vector3df(102, 2, 50), vector3df(102, 2, -50), hit, tri, &id));
    EXPECT_EQ(4, id);
    EXPECT_NEAR(5.0f, hit.Z, 1e-4f);
}

// A destroyed object stops blocking: its collision hears the death its health announces, and
// a ray through it then meets nothing.
TEST(CollisionComponent, ADeadOwnerNoLongerCollides)
{
    SCollisionWorld w;
    w.objects.push_back(std::make_unique<CGameObject>(4));
    CGameObject& object = *w.objects.back();
    CComponentHealth healthRecord;
    healthRecord.m_maxHealth = 100.0f;
    auto* health = new CHealthComponent(&object);
    health->SetTemplate(&healthRecord);
    object.AddComponent(health);
    health->Load(nullptr);
    health->Init();
    auto* collision = new CCollisionComponent(&object);
    object.AddComponent(collision);
    std::vector<std::uint8_t> bytes = navfile::WriteCollisionRecord(Floor(0));
    CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    ASSERT_TRUE(collision->Load(&stream));
    collision->Init();
    collision->Init();  // again, as a restart does: one listener still
    EXPECT_EQ(1, health->GetDeadListenerCount());
    ASSERT_TRUE(collision->IsCollisionEnabled());
    vector3df hit;
    triangle3df tri;
    int id = 0;
    ASSERT_EQ(1, w.World().CollideRayWithWorld(vector3df(50, 50, 10), vector3df(50, 50, -10), hit, tri, &id));

    health->SetHealth(0.0f);
    EXPECT_FALSE(collision->IsCollisionEnabled());
    EXPECT_EQ(0, w.World().CollideRayWithWorld(vector3df(50, 50, 10), vector3df(50, 50, -10), hit, tri, &id));
}

TEST(CollisionComponent, CutRecordsAndMissingStreamsGiveNoCollision)
{
    SCollisionWorld w;
    std::vector<std::uint8_t> bytes = navfile::WriteCollisionRecord(Floor(0));
    std::vector<std::uint8_t> cut(bytes.begin(), bytes.end() - 1);
    // Claims a million triangles in a handful of bytes: refused before anything is sized.
    std::vector<std::uint8_t> huge = navfile::WriteCollisionRecord(SCollisionRecord());
    huge[huge.size() - 2] = 0x0F; // triangle count 0x0F420F00: far more than the bytes left
    huge[huge.size() - 3] = 0x42;
    huge[huge.size() - 4] = 0x0F;
    for (const std::vector<std::uint8_t>* data : {&cut, &huge}) {
        CCollisionComponent* c = w.Add(*data);
        EXPECT_FALSE(c->HasCollision());
        EXPECT_TRUE(c->m_worldTriangles.empty());
        std::vector<int> out{1};
        c->SelectColTris(aabbox3df(-1000, -1000, -1000, 1000, 1000, 1000), out);
        EXPECT_TRUE(out.empty());
    }
    CGameObject object(9);
    CCollisionComponent bare(&object);
    bare.Load(nullptr);
    bare.Init(); // no record: registers nowhere, selects nothing
    std::vector<int> out{1};
    bare.SelectColTris(vantry::core::line3df(vector3df(0, 0, 0), vector3df(1, 1, 1)), out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(w.World().GetCollisionZone(0)->m_components.empty() ||
                std::find(w.World().GetCollisionZone(0)->m_components.begin(),
                          w.World().GetCollisionZone(0)->m_components.end(),
                          &bare) == w.World().GetCollisionZone(0)->m_components.end());
}

namespace {

struct SRayCase
{
    const char* what;
    vector3df start, end;
    int expected;
    float hitZ; // when hit
};

// The floor at z 0 (tag 0) and a second floor at z 10 (tag 5), both 0..100 square.
const SRayCase RayCases[] = {
    {"zero length", vector3df(50, 50, 20), vector3df(50, 50, 20), 0, 0},
    {"down through both: the nearest", vector3df(50, 50, 20), vector3df(50, 50, -20), 1, 10},
    {"from below: back faces pass", vector3df(50, 50, -20), vector3df(50, 50, 20), 0, 0},
    // A segment holds both its ends: one that ends on a face hits it, and so does one that
    // starts on it heading in (an object standing on the floor looks down).
    {"ends exactly on the floor", vector3df(50, 50, 5), vector3df(50, 50, 0), 1, 0},
    {"starts exactly on the floor heading down", vector3df(50, 50, 0), vector3df(50, 50, -5), 1, 0},
    {"ends a hair short of the floor", vector3df(50, 50, 5), vector3df(50, 50, 0.01f), 0, 0},
    {"starts on the plane pointing away", vector3df(50, 50, 10), vector3df(50, 50, 15), 0, 0},
    {"beside the floors", vector3df(150, 50, 20), vector3df(150, 50, -20), 0, 0},
};

} // namespace

TEST(CollisionWorld, RayQueriesFindTheNearestFrontFace)
{
    SCollisionWorld w;
    w.Add(Floor(0), 1);
    w.Add(Floor(10, 5), 2);
    for (const SRayCase& c : RayCases) {
        vector3df hit;
        triangle3df tri;
        int id = -7;
        EXPECT_EQ(c.expected, w.World().CollideRayWithWorld(c.start, c.end, hit, tri, &id)) << c.what;
        if (c.expected) {
            EXPECT_NEAR(c.hitZ, hit.Z, 1e-4f) << c.what;
        } else {
            EXPECT_EQ(c.end, hit) << c.what;
            EXPECT_EQ(-7, id) << c.what;
        }
    }
    // The tag filter: leaving tag 5 out finds the lower floor.
    vector3df hit;
    triangle3df tri;
    EXPECT_EQ(1, w.World().CollideRayWithWorld(vector3df(50, 50, 20), vector3df(50, 50, -20), hit, tri, 5, true));
    EXPECT_NEAR(0.0f, hit.Z, 1e-4f);
    EXPECT_TRUE(w.level.SegmentCollision(vector3df(50, 50, 20), vector3df(50, 50, -20)));
    int id = 0;
    EXPECT_TRUE(w.level.RayCollision(vector3df(50, 50, 20), vector3df(0, 0, -15), hit, tri, &id));
    EXPECT_EQ(2, id);
}

TEST(CollisionWorld, EqualDistancesKeepTheFirstFoundAndTransparentComponentsAreSkipped)
{
    SCollisionWorld w;
    w.Add(Floor(0), 1);
    w.Add(Floor(0), 2); // the same floor again, later in the list
    SCollisionRecord glass = Floor(10);
    glass.transparent = true;
    w.Add(glass, 3);
    vector3df hit;
    triangle3df tri;
    int id = 0;
    EXPECT_EQ(1, w.World().CollideRayWithWorld(vector3df(30, 60, 20), vector3df(30, 60, -20), hit, tri, &id));
    EXPECT_EQ(1, id);
    EXPECT_TRUE(w.World().CollideBoxWithWorld(aabbox3df(0, 0, 9, 100, 100, 11)).empty());
}

TEST(CollisionWorld, BoxQueriesFilterTagFiveAndInactiveZonesDropOut)
{
    SCollisionWorld w;
    SCollisionRecord track = Floor(0);
    track.AddQuad(vector3df(0, 0, 0), vector3df(100, 0, 0), vector3df(100, 0, 50), vector3df(0, 0, 50),
                  vector3df(0, 1, 0), 5);
    w.Add(track, 1);
    const aabbox3df box(-10, -10, -10, 110, 110, 60);
    EXPECT_EQ(2u, w.World().CollideBoxWithWorld(box, 5, true).size());  // floor only
    EXPECT_EQ(2u, w.World().CollideBoxWithWorld(box, 5, false).size()); // walls only
    EXPECT_EQ(0.0f, w.World().CollideBoxWithWorld(box, 5, false)[0].pointA.Z);
    EXPECT_EQ(4u, w.World().CollideBoxWithWorld(box).size());

    // An object in an inactive zone takes part only once the zone is active.
    CZone* zone = w.level.GetZonesManager()->AddZone(std::make_unique<CZone>(3));
    w.level.AddZoneCollision(zone);
    ASSERT_EQ(1, zone->m_collisionZoneIndex);
    CGameObject roof(20);
    roof.SetZone(zone);
    auto* component = new CCollisionComponent(&roof);
    roof.AddComponent(component);
    std::vector<std::uint8_t> bytes = navfile::WriteCollisionRecord(Floor(40));
    CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    component->Load(&stream);
    component->Init(); // in a zone: the zone adds it
    zone->UpdateAddRemoveLists(); // the zone takes the object (and its collision) in
    EXPECT_EQ(4u, w.World().CollideBoxWithWorld(box).size());
    zone->m_activeCount = 1;
    EXPECT_EQ(6u, w.World().CollideBoxWithWorld(box).size());
    zone->RemoveObject(&roof);
    zone->UpdateAddRemoveLists();
    EXPECT_EQ(4u, w.World().CollideBoxWithWorld(box).size());
    w.World().RemoveCollisionObject(1, component); // not listed: nothing changes
    aabbox3df world(0, 0, 0, 0, 0, 0);
    w.World().GetBoundingBox(world);
    EXPECT_EQ(aabbox3df(0, 0, 0, 100, 100, 100), world); // the track's octree cube
}

TEST(CollisionComponent, DynamicTrianglesFollowTheirNodes)
{
    // A door: its frame follows the object's node, its leaf (tag 3) the node "leaf".
    SCollisionRecord door;
    door.isStatic = false;
    door.links = {{"leaf", 3}};
    door.AddQuad(vector3df(0, 0, 0), vector3df(10, 0, 0), vector3df(10, 0, 10), vector3df(0, 0, 10),
                 vector3df(0, -1, 0), 0);
    door.AddQuad(vector3df(0, 0, 0), vector3df(10, 0, 0), vector3df(10, 0, 10), vector3df(0, 0, 10),
                 vector3df(0, -1, 0), 3);
    SCollisionWorld w;
    w.objects.push_back(std::make_unique<CGameObject>(5));
    CGameObject* object = w.objects.back().get();
    vantry::scene::CEmptySceneNode* root = new vantry::scene::CEmptySceneNode(1);
    vantry::scene::CEmptySceneNode* leaf = new vantry::scene::CEmptySceneNode(2);
    leaf->setName("leaf");
    root->addChild(leaf);
    leaf->drop();
    root->setPosition(vector3df(100, 0, 0));
    leaf->setPosition(vector3df(0, 0, 50)); // the leaf starts 50 up from the object
    object->SetSceneNode(root);
    auto* component = new CCollisionComponent(object);
    object->AddComponent(component);
    std::vector<std::uint8_t> bytes = navfile::WriteCollisionRecord(door);
    CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    ASSERT_TRUE(component->Load(&stream));
    component->Init();
    ASSERT_FALSE(component->IsStatic());
    // Both start where the object's node puts them (the leaf's triangles re-expressed in the
    // leaf's space at the first Init; the writer ordered b and c to face -y).
    EXPECT_EQ(vector3df(110, 0, 10), component->m_worldTriangles[0].pointB);
    EXPECT_EQ(vector3df(110, 0, 10), component->m_worldTriangles[2].pointB);

    leaf->setPosition(vector3df(0, 0, 80)); // the leaf rises 30; the frame stays
    component->UpdateDinamicCollision();
    EXPECT_EQ(vector3df(110, 0, 10), component->m_worldTriangles[0].pointB);
    EXPECT_EQ(vector3df(110, 0, 40), component->m_worldTriangles[2].pointB);
    // Any box meeting the component's box lists every triangle, last first.
    std::vector<int> out;
    component->SelectColTris(aabbox3df(105, -1, -1, 106, 1, 1), out);
    EXPECT_EQ((std::vector<int>{3, 2, 1, 0}), out);
    component->SelectColTris(aabbox3df(105, -1, -1, 106, 1, 1), 3, out, false);
    EXPECT_EQ((std::vector<int>{3, 2}), out);
    // A dead owner's collision is off until enabled again.
    component->OnEvent(12, nullptr);
    EXPECT_FALSE(component->IsCollisionEnabled());
    object->SetSceneNode(nullptr);
    root->drop();
}

// Swept-ellipsoid collide and slide in the sample room our writer makes, and the actors
// collision component's sizes.

namespace {

// A standing actor: radii 30 x 30 x 90 (its feet at the position).
const vector3df Radii(30, 30, 90);

struct SSlide : ::testing::Test
{
    SSlide()
    {
        Application::GetInstance()->m_frameStep = 33;
        w.Add(navfile::SampleRoom());
    }
    ~SSlide() override { Application::GetInstance()->m_frameStep = 0; }

    vector3df Move(const vector3df& from, const vector3df& to, bool gravity, bool* noGround = nullptr,
                   vector3df* normal = nullptr)
    {
        vector3df out, n(9, 9, 9);
        bool none = false;
        EXPECT_TRUE(w.World().CollideEllipsoidWithWorld(from, to, Radii, out, n, none, gravity));
        if (noGround)
            *noGround = none;
        if (normal)
            *normal = n;
        return out;
    }

    SCollisionWorld w;
};

} // namespace

TEST_F(SSlide, AWallStopsTheMoveJustShortAndASlantedMoveSlidesAlongIt)
{
    // Straight into the wall at x 1000: the sphere stops 0.05 (ellipsoid units) short.
    const vector3df end = Move(vector3df(900, 400, 1), vector3df(1100, 400, 1), false);
    EXPECT_NEAR(1000.0f - 30.0f - 0.05f * 30.0f, end.X, 0.05f);
    EXPECT_NEAR(400.0f, end.Y, 1e-3f);
    vector3df normal;
    ASSERT_TRUE(w.World().GetLastCollisionNormal(normal));
    EXPECT_NEAR(-1.0f, normal.X, 1e-5f);

    // At 45 degrees into the same wall: stopped in x, the y part of the move survives.
    const vector3df slid = Move(vector3df(900, 300, 1), vector3df(1100, 500, 1), false);
    EXPECT_GT(slid.X, 966.0f);
    EXPECT_LT(slid.X, 970.0f);
    EXPECT_GT(slid.Y, 450.0f);
    EXPECT_LE(w.World().GetLastSweepCount(), 5);
}

TEST_F(SSlide, SweepsStopAfterFiveAndStandingStillSkipsTheMove)
{
    // Into the corner at (1000, 800) at a shallow angle: at most five sweeps.
    Move(vector3df(800, 700, 1), vector3df(1400, 900, 1), false);
    EXPECT_LE(w.World().GetLastSweepCount(), 5);
    EXPECT_GE(w.World().GetLastSweepCount(), 2);

    const vector3df here(500, 500, 7);
    bool noGround = true;
    EXPECT_EQ(here, Move(here, here, false, &noGround));
    EXPECT_FALSE(noGround);
    EXPECT_EQ(0, w.World().GetLastSweepCount());
}

TEST(EllipsoidSlide, ANarrowWedgeStopsTheMoveAfterFiveSweeps)
{
    // Two walls meeting at a sharp angle, open toward -y: a long move into the wedge slides
    // from one wall onto the other until the sweep limit ends it.
    SCollisionWorld w;
    SCollisionRecord wedge;
    const vector3df apex(500, 700, 0);
    for (float side : {-1.0f, 1.0f}) {
        const vector3df mouth(500 + side * 120, 100, 0);
        const vector3df inward(-side, 0.2f, 0);
        wedge.AddQuad(mouth, apex, apex + vector3df(0, 0, 300), mouth + vector3df(0, 0, 300), inward);
    }
    w.Add(wedge);
    vector3df out, normal;
    bool noGround = false;
    w.World().CollideEllipsoidWithWorld(vector3df(505, 300, 1), vector3df(560, 2300, 1), vector3df(30, 30, 90), out,
                                        normal, noGround, false);
    EXPECT_EQ(5, w.World().GetLastSweepCount());
    EXPECT_LT(out.Y, 700.0f);
}

TEST_F(SSlide, GravityProbesThirtyThreeMillisecondsAndFallsOffTheLedge)
{
    // The probe at dt 33 is 33 * 9.8 * 0.02 = 6.468 units down.
    bool noGround = false;
    vector3df normal;
    // Standing 5 above the floor: within the probe, lands on it, resting 0.05 (ellipsoid
    // units: 4.5 world units at a z radius of 90) above it.
    vector3df end = Move(vector3df(500, 500, 5), vector3df(500, 500, 5), true, &noGround, &normal);
    EXPECT_FALSE(noGround);
    EXPECT_NEAR(4.5f, end.Z, 1e-3f);
    EXPECT_EQ(vector3df(0, 0, 1), normal);
    // 6.6 above: out of reach of one probe, falls the full 6.468.
    end = Move(vector3df(500, 500, 6.6f), vector3df(500, 500, 6.6f), true, &noGround, &normal);
    EXPECT_TRUE(noGround);
    EXPECT_NEAR(6.6f - 6.468f, end.Z, 1e-3f);
    EXPECT_EQ(vector3df(0, 0, 1), normal);

    // Walking off the platform's edge (x 300, 100 high): frame after frame the actor drops.
    vector3df feet(250, 200, 100);
    int framesInAir = 0;
    for (int frame = 0; frame < 60; ++frame) {
        feet = Move(feet, feet + vector3df(5, 0, 0), true, &noGround);
        framesInAir += noGround ? 1 : 0;
    }
    EXPECT_GT(feet.X, 400.0f);
    EXPECT_LT(feet.Z, 4.6f); // down on the floor (resting at most 0.05 z radii above it)
    EXPECT_GE(feet.Z, 0.0f);
    EXPECT_GT(framesInAir, 10);
}

TEST_F(SSlide, TheGroundNormalIsTheMostUpwardOfTheTrianglesLandedOn)
{
    // At the ramp's foot (the floor and the ramp meet at y 400): both are hit by the probe.
    bool noGround = true;
    vector3df normal;
    Move(vector3df(700, 395, 3), vector3df(700, 395, 3), true, &noGround, &normal);
    EXPECT_FALSE(noGround);
    EXPECT_EQ(vector3df(0, 0, 1), normal);
    // On the ramp alone: its own normal (0, -1, 3) made unit length.
    Move(vector3df(700, 550, 53), vector3df(700, 550, 53), true, &noGround, &normal);
    EXPECT_FALSE(noGround);
    EXPECT_NEAR(3.0f / std::sqrt(10.0f), normal.Z, 1e-4f);
    EXPECT_NEAR(-1.0f / std::sqrt(10.0f), normal.Y, 1e-4f);
}

TEST(ActorsCollision, SizesFollowTheObjectsScale)
{
    SBytes record;
    record.f32(0.5f).f32(1.8f).f32(7.0f);
    CGameObject object(3);
    object.m_scale = vector3df(1, 2, 3);
    CActorsCollisionComponent actors(&object);
    SFixtureStream f(record.m_bytes);
    ASSERT_TRUE(actors.Load(&f.m_stream));
    EXPECT_EQ(0.0f, actors.GetRadius()); // before Init
    actors.Init();
    EXPECT_FLOAT_EQ(1.0f, actors.GetRadius());
    EXPECT_FLOAT_EQ(5.4f, actors.GetHeight());
    EXPECT_FLOAT_EQ(7.0f, actors.GetDamage());
    EXPECT_FLOAT_EQ(1.0f, object.GetRadius());
    EXPECT_FLOAT_EQ(5.4f, object.GetHeight());
    CActorsCollisionComponent none(&object);
    none.Load(nullptr); // no shared record either
    none.Init();
    EXPECT_EQ(0.0f, none.GetDamage());
}

// The loose octree's candidates against a brute-force overlap test on random triangle soups.

using vantry::core::line3df;

namespace {

float Random(float lo, float hi)
{
    return lo + (hi - lo) * static_cast<float>(platform::Rand()) / 32767.0f;
}

vector3df RandomPoint(float lo, float hi)
{
    return vector3df(Random(lo, hi), Random(lo, hi), Random(lo, hi));
}

// Small and large triangles mixed, so that some stay high in the tree and some go deep.
std::vector<triangle3df> Soup(int count)
{
    std::vector<triangle3df> soup;
    for (int i = 0; i < count; ++i) {
        const vector3df a = RandomPoint(-500, 500);
        const float size = i % 10 == 0 ? 300.0f : 8.0f;
        soup.emplace_back(a, a + RandomPoint(-size, size), a + RandomPoint(-size, size));
    }
    return soup;
}

aabbox3df BoxOf(const triangle3df& t)
{
    aabbox3df b(t.pointA);
    b.addInternalPoint(t.pointB);
    b.addInternalPoint(t.pointC);
    return b;
}

// Every triangle whose box meets the query must be a candidate.
void ExpectSuperset(const std::vector<int>& candidates, const std::vector<int>& truth, const char* what)
{
    const std::set<int> got(candidates.begin(), candidates.end());
    EXPECT_EQ(got.size(), candidates.size()) << what << ": a triangle listed twice";
    for (int index : truth)
        EXPECT_TRUE(got.count(index)) << what << ": missing triangle " << index;
}

} // namespace

TEST(LooseOctTree, BoxAndSegmentCandidatesCoverEveryOverlap)
{
    platform::SRand(7);
    CTriLooseOctTreeNodeFactory factory;
    const std::vector<triangle3df> soup = Soup(2000);
    CTriLooseOctTree tree;
    tree.SetTriangles(soup);
    std::vector<int> out;
    std::size_t total = 0;
    for (int q = 0; q < 200; ++q) {
        const vector3df c = RandomPoint(-600, 600);
        const vector3df e = RandomPoint(0, 60);
        const aabbox3df box(c - e, c + e);
        std::vector<int> truth;
        for (std::size_t i = 0; i < soup.size(); ++i)
            if (BoxOf(soup[i]).intersectsWithBox(box))
                truth.push_back(static_cast<int>(i));
        tree.GetIntersTriangles(box, out);
        ExpectSuperset(out, truth, "box");
        total += out.size();

        const line3df line(RandomPoint(-700, 700), RandomPoint(-700, 700));
        truth.clear();
        for (std::size_t i = 0; i < soup.size(); ++i)
            if (BoxOf(soup[i]).intersectsWithLine(line))
                truth.push_back(static_cast<int>(i));
        tree.GetIntersTriangles(line, out);
        ExpectSuperset(out, truth, "segment");
    }
    // The tree prunes: the box candidates are far fewer than every triangle each time.
    EXPECT_LT(total, 200u * soup.size() / 4);
}

TEST(LooseOctTree, MarksWrapWithoutDroppingCandidatesAndNodesGoBackToTheFactory)
{
    platform::SRand(11);
    CTriLooseOctTreeNodeFactory factory;
    const std::vector<triangle3df> soup = Soup(300);
    {
        CTriLooseOctTree tree;
        tree.SetTriangles(soup);
        const int nodes = factory.GetLiveNodeCount();
        EXPECT_GT(nodes, 1);
        tree.SetTriangles(soup); // a rebuild releases the old nodes first
        EXPECT_EQ(nodes, factory.GetLiveNodeCount());

        const line3df line(vector3df(-600, 0, 0), vector3df(600, 10, 5));
        std::vector<int> first, out;
        tree.GetIntersTriangles(line, first);
        std::sort(first.begin(), first.end());
        const line3df elsewhere(vector3df(400, 400, 400), vector3df(410, 400, 400));
        for (int i = 0; i < 65534; ++i) // the first query made the mark 1
            tree.GetIntersTriangles(elsewhere, out);
        EXPECT_EQ(65535, tree.GetMark());
        tree.GetIntersTriangles(line, out); // the mark wraps to 0 here
        EXPECT_EQ(0, tree.GetMark());
        std::sort(out.begin(), out.end());
        EXPECT_TRUE(std::includes(out.begin(), out.end(), first.begin(), first.end()));
    }
    EXPECT_EQ(0, factory.GetLiveNodeCount());
    EXPECT_EQ(0, factory.GetBatchCount()); // emptied batches are freed
    // A new tree after the release starts a fresh batch.
    CTriLooseOctTree again;
    again.SetTriangles(soup);
    EXPECT_GE(factory.GetBatchCount(), 1);
}

// A batch's next free slot is the node the factory hands out next; a full batch, or a batch
// that does not exist, has none.
TEST(LooseOctTree, TheEmptyPlaceIsTheNextNodeHandedOut)
{
    CTriLooseOctTreeNodeFactory factory;
    std::vector<CTriLooseOctTreeNode*> nodes;
    CTriLooseOctTreeNode* next = factory.getEmptyPlace(factory.GetBatchCount() - 1);
    nodes.push_back(factory.newTriLooseOctTreeNode(vector3df(), 1, 0));
    if (next) {
        EXPECT_EQ(next, nodes.back()); // a batch made at construction
    }
    next = factory.getEmptyPlace(0);
    ASSERT_NE(nullptr, next);
    nodes.push_back(factory.newTriLooseOctTreeNode(vector3df(), 1, 0));
    EXPECT_EQ(next, nodes.back());
    while (nodes.size() < size_t(CTriLooseOctTreeNodeFactory::BATCH_SIZE))
        nodes.push_back(factory.newTriLooseOctTreeNode(vector3df(), 1, 0));
    EXPECT_EQ(nullptr, factory.getEmptyPlace(0));
    EXPECT_EQ(nullptr, factory.getEmptyPlace(1));
    EXPECT_EQ(nullptr, factory.getEmptyPlace(-1));
    for (CTriLooseOctTreeNode* n : nodes)
        factory.delTriLooseOctTreeNode(n);
    EXPECT_EQ(0, factory.GetLiveNodeCount());
}

TEST(LooseOctTree, MoreThan65536TrianglesKeepTheirIndices)
{
    CTriLooseOctTreeNodeFactory factory;
    std::vector<triangle3df> soup;
    for (int i = 0; i < 70000; ++i) {
        const float x = static_cast<float>(i % 300) * 3.0f;
        const float y = static_cast<float>(i / 300) * 3.0f;
        soup.emplace_back(vector3df(x, y, 0), vector3df(x + 1, y, 0), vector3df(x, y + 1, 0));
    }
    CTriLooseOctTree tree;
    tree.SetTriangles(soup);
    std::vector<int> out;
    const triangle3df& last = soup.back();
    tree.GetIntersTriangles(aabbox3df(last.pointA, last.pointA + vector3df(0.5f, 0.5f, 0.1f)), out);
    EXPECT_NE(out.end(), std::find(out.begin(), out.end(), 69999));
}

TEST(LooseOctTree, UnbuiltTreesAndMissesReturnNothing)
{
    CTriLooseOctTreeNodeFactory factory;
    std::vector<int> out{1, 2};
    CTriLooseOctTree tree;
    tree.GetIntersTriangles(aabbox3df(-5, -5, -5, 5, 5, 5), out);
    EXPECT_TRUE(out.empty());
    tree.SetTriangles({triangle3df(vector3df(0, 0, 0), vector3df(10, 0, 0), vector3df(0, 10, 0))});
    tree.GetIntersTriangles(line3df(vector3df(50, 50, 50), vector3df(60, 50, 50)), out);
    EXPECT_TRUE(out.empty());
    tree.GetIntersTriangles(aabbox3df(20, 20, 20, 30, 30, 30), out);
    EXPECT_TRUE(out.empty());
    tree.GetIntersTriangles(line3df(vector3df(1, 1, 0), vector3df(1, 1, 0)), out); // zero length inside
    EXPECT_EQ(std::vector<int>{0}, out);
}

// Hit points drawn toward a body's core, frustum tests and the circle's distance.

namespace {

struct SCoreCase
{
    const char* what;
    float offset;        // the shot passes this far from the body's centre (along +y)
    vector3df expected;  // where the hit lands
};

// A sphere body of radius 2 at the origin: its core has radius 0.4 at 0.2.
const SCoreCase CoreCases[] = {
    {"outside the core: drawn 0.4 toward the path", 1.0f, vector3df(0, 0.4f, 0)},
    {"inside the core: the path's own point", 0.3f, vector3df(0, 0.3f, 0)},
    {"through the centre: the centre", 0.0f, vector3df(0, 0, 0)},
};

vantry::scene::SViewFrustum BoxFrustum()
{
    // Six planes of the cube -10..10, normals pointing out.
    vantry::scene::SViewFrustum f;
    const vector3df normals[6] = {vector3df(1, 0, 0), vector3df(-1, 0, 0), vector3df(0, 1, 0),
                                  vector3df(0, -1, 0), vector3df(0, 0, 1), vector3df(0, 0, -1)};
    for (int i = 0; i < 6; ++i)
        f.Planes[i] = vantry::core::plane3df(normals[i], -10.0f);
    return f;
}

} // namespace

TEST(CollisionPrimitives, HitPointsAreDrawnTowardTheBodyCore)
{
    ASSERT_FLOAT_EQ(0.2f, g_BodyCoreSizeCoef);
    Sphere body;
    body.radius = 2.0f;
    Capsule capsuleBody;
    capsuleBody.a = vector3df(0, 0, -1);
    capsuleBody.b = vector3df(0, 0, 1);
    capsuleBody.radius = 2.0f;
    for (const SCoreCase& c : CoreCases) {
        Capsule shot;
        shot.a = vector3df(-50, c.offset, 0);
        shot.b = vector3df(50, c.offset, 0);
        shot.radius = 0.1f;
        vector3df c1, hit;
        EXPECT_TRUE(shot.TestSphereIntersection(body, c1, hit)) << c.what;
        EXPECT_NEAR(0.0f, (hit - c.expected).getLength(), 1e-6f) << c.what;
        EXPECT_TRUE(shot.TestCapsuleIntersection(capsuleBody, c1, hit)) << c.what;
        EXPECT_NEAR(0.0f, (hit - c.expected).getLength(), 1e-6f) << "capsule body: " << c.what;
    }
}

TEST(CollisionPrimitives, FrustumTestsKeepShapesThatTouchOrReachInside)
{
    const vantry::scene::SViewFrustum f = BoxFrustum();
    vector3df point;
    Sphere s;
    s.radius = 1.0f;
    s.centre = vector3df(11, 0, 0); // exactly its radius outside: still in (strictly greater)
    EXPECT_TRUE(s.TestFrustumIntersection(f, point));
    EXPECT_EQ(s.centre, point);
    s.centre = vector3df(11.01f, 0, 0);
    EXPECT_FALSE(s.TestFrustumIntersection(f, point));

    Capsule c;
    c.a = vector3df(0, 0, 0);
    c.b = vector3df(500, 0, 0); // one end far outside
    c.radius = 0.5f;
    EXPECT_TRUE(c.TestFrustumIntersection(f, point));
    EXPECT_EQ(vector3df(250, 0, 0), point);
    c.a = vector3df(20, 0, 0);
    EXPECT_FALSE(c.TestFrustumIntersection(f, point));
}

TEST(CollisionPrimitives, CircleDistanceToSegments)
{
    const Circle circle(vector3df(0, 0, 0), vector3df(0, 0, 2), 10.0f, 5.0f);
    EXPECT_EQ(vector3df(0, 0, 1), circle.normal);
    vector3df nearest;
    // In the circle's plane, crossing the rim: distance 0.
    EXPECT_FLOAT_EQ(0.0f, circle.GetDistanceTo(vantry::core::line3df(vector3df(0, 0, 0), vector3df(20, 0, 0)), nearest));
    // In the plane, outside: distance to the rim.
    EXPECT_FLOAT_EQ(5.0f, circle.GetDistanceTo(vantry::core::line3df(vector3df(15, -5, 0), vector3df(15, 5, 0)), nearest));
    EXPECT_NEAR(0.0f, (nearest - vector3df(10, 0, 0)).getLength(), 1e-5f);
    // A vertical segment above the rim: 3 above the circle's point.
    EXPECT_NEAR(3.0f, circle.GetDistanceTo(vantry::core::line3df(vector3df(10, 0, 3), vector3df(10, 0, 9)), nearest),
                1e-5f);
    EXPECT_NEAR(0.0f, (nearest - vector3df(10, 0, 0)).getLength(), 1e-5f);
}

// Capsule and sphere tests and the segment helpers beneath them.

TEST(Capsules, SegmentDistancesAndIntersections)
{
    EXPECT_FLOAT_EQ(4.0f, SqDistPointSegment(vector3df(0, 0, 0), vector3df(10, 0, 0), vector3df(5, 2, 0)));
    EXPECT_FLOAT_EQ(9.0f, SqDistPointSegment(vector3df(0, 0, 0), vector3df(10, 0, 0), vector3df(-3, 0, 0)));
    EXPECT_FLOAT_EQ(1.0f, SqDistPointSegment(vector3df(0, 0, 0), vector3df(10, 0, 0), vector3df(11, 0, 0)));
    float s = 0, t = 0;
    vector3df c1, c2;
    // Crossing segments one unit apart.
    EXPECT_FLOAT_EQ(1.0f, ClosestPointSegmentSegment(vector3df(-1, 0, 0), vector3df(1, 0, 0), vector3df(0, -1, 1),
                                                     vector3df(0, 1, 1), s, t, c1, c2));
    EXPECT_FLOAT_EQ(0.5f, s);
    EXPECT_FLOAT_EQ(0.5f, t);
    // Parallel segments, and both degenerate to points.
    EXPECT_FLOAT_EQ(4.0f, ClosestPointSegmentSegment(vector3df(0, 0, 0), vector3df(4, 0, 0), vector3df(1, 2, 0),
                                                     vector3df(3, 2, 0), s, t, c1, c2));
    EXPECT_FLOAT_EQ(25.0f, ClosestPointSegmentSegment(vector3df(0, 0, 0), vector3df(0, 0, 0), vector3df(3, 4, 0),
                                                      vector3df(3, 4, 0), s, t, c1, c2));

    Capsule a;
    a.a = vector3df(0, 0, 0);
    a.b = vector3df(0, 0, 10);
    a.radius = 1.0f;
    Capsule b = a;
    b.a = vector3df(3, 0, 5);
    b.b = vector3df(3, 0, 20);
    b.radius = 2.0f;
    EXPECT_TRUE(a.TestCapsuleIntersection(b));  // touching: distance 3 = 1 + 2
    b.radius = 1.99f;
    EXPECT_FALSE(a.TestCapsuleIntersection(b));
    Sphere sphere;
    sphere.centre = vector3df(2, 0, 5);
    sphere.radius = 1.0f;
    EXPECT_FALSE(a.TestSphereIntersection(sphere));  // touching does not count for spheres
    sphere.radius = 1.01f;
    vector3df closest;
    EXPECT_TRUE(a.TestSphereIntersection(sphere, closest));
    EXPECT_EQ(vector3df(0, 0, 5), closest);
    EXPECT_TRUE(a.TestSegmentIntersection(vector3df(0.5f, -5, 8), vector3df(0.5f, 5, 8)));
    EXPECT_FALSE(a.TestSegmentIntersection(vector3df(2, -5, 5), vector3df(2, 5, 5)));
}
