// The collision component's record and the collision world's ray and box queries.
#include "engine/scene/CEmptySceneNode.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tests/game/objects/ByteFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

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
    {"ends exactly on the floor: strict", vector3df(50, 50, 5), vector3df(50, 50, 0), 0, 0},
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
