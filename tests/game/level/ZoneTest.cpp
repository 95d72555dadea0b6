// The level's zones: visibility through portals, what they draw, their members, the events
// they pass on, their cover and attack points, and the rooms that stay awake.
#include "engine/scene/CCameraSceneNode.h"
#include "game/app/AppGlobals.h"
#include "game/app/GlobalEventManager.h"
#include "game/collision/CCollisionComponent.h"
#include "game/collision/CCollisionManager.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZoneSceneNode.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CWayPointObject.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/IComponent.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/ObjectScenes.h"
#include "game/render/CVeskSceneManager.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CombatEvents.h"
#include "tests/engine/scene/SceneTestSupport.h"
#include "tests/game/render/RenderTestSupport.h"
#include "tools/golfile/lib/GolSamples.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/levelfile/lib/LevelWriter.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace vantry;
using vantry::core::vector3df;

// Zones seen through portals: the camera walking through the four-room level, rings, occlusion
// pairs, closed portals, meta zones, teleports, the portal tests themselves and the zones'
// activity events.
namespace {

using vantry::core::vector3df;
using vantry::scene::SViewFrustum;

// A camera frustum at `cam` looking along the horizontal unit direction `dir` (z up), with
// half angles (degrees) and near and far distances.
SViewFrustum Frustum(const vector3df& cam, const vector3df& dir, float halfH = 60.0f, float halfV = 45.0f,
                     float nearD = 0.1f, float farD = 1000.0f)
{
    const vector3df up(0.0f, 0.0f, 1.0f);
    const vector3df right = vector3df(dir).crossProduct(up);
    const float ch = std::cos(halfH * 0.017453292f), sh = std::sin(halfH * 0.017453292f);
    const float cv = std::cos(halfV * 0.017453292f), sv = std::sin(halfV * 0.017453292f);
    SViewFrustum f;
    f.CameraPosition = cam;
    auto through = [&](const vector3df& n) { return vantry::core::plane3df(n, -n.dotProduct(cam)); };
    f.Planes[SViewFrustum::VF_FAR_PLANE] = vantry::core::plane3df(dir, -dir.dotProduct(cam) - farD);
    f.Planes[SViewFrustum::VF_NEAR_PLANE] = vantry::core::plane3df(-dir, dir.dotProduct(cam) + nearD);
    f.Planes[SViewFrustum::VF_LEFT_PLANE] = through(right * -ch - dir * sh);
    f.Planes[SViewFrustum::VF_RIGHT_PLANE] = through(right * ch - dir * sh);
    f.Planes[SViewFrustum::VF_BOTTOM_PLANE] = through(up * -cv - dir * sv);
    f.Planes[SViewFrustum::VF_TOP_PLANE] = through(up * cv - dir * sv);
    return f;
}

std::set<int> VisibleZones(const CZonesManager& zones)
{
    std::set<int> ids;
    for (const auto& z : zones.GetZones()) {
        if (z->m_visible)
            ids.insert(z->m_id);
    }
    return ids;
}

// The four rooms loaded and initialised; room r spans x 20(r-1) to 20r, y -10 to 10, z 0 to 5.
struct SFourRooms
{
    SFourRooms()
    {
        const levelfile::Bytes file = levelfile::WriteLevel(levelfile::FourRooms());
        level.LoadRawLvlFromMemory(file.data(), static_cast<unsigned int>(file.size()), "rooms.lvc");
        while (level.LoadStep()) {
        }
        zones = level.GetZonesManager();
        zones->Init();
        for (int r = 1; r <= 4; ++r)
            level.GetRoomFromID(r)->m_box = vantry::core::aabbox3df(20.0f * float(r - 1), -10, 0, 20.0f * float(r), 10, 5);
    }
    CLevel level;
    CZonesManager* zones = nullptr;
};

TEST(ZoneVisibility, ACameraWalksThroughTheFourRooms)
{
    SFourRooms rooms;
    bool opened = false;
    for (int frame = 0; frame <= 28; ++frame) {
        const float x = 5.0f + 2.5f * float(frame);
        if (x >= 55.0f && !opened) {
            rooms.zones->FindPortal(3)->m_enabled = true;  // the script's "EnablePortal"
            opened = true;
        }
        rooms.zones->UpdateVisibility(Frustum(vector3df(x, 0.0f, 1.5f), vector3df(1.0f, 0.0f, 0.0f)));
        // The room holding the camera (a point on a doorway's plane belongs to the room ahead);
        // the closed doorway at x = 60 keeps the camera's room until it opens.
        const int current = std::min(int(x / 20.0f) + 1, 4);
        // On a doorway's plane the eye stands in that doorway: the room behind is still seen.
        const bool inDoorway = current > 1 && x == 20.0f * float(current - 1);
        std::set<int> expected;
        for (int r = inDoorway ? current - 1 : current; r <= (opened ? 4 : 3); ++r)
            expected.insert(r);
        ASSERT_NE(nullptr, rooms.zones->GetCurrentZone()) << "x " << x;
        EXPECT_EQ(current, rooms.zones->GetCurrentZone()->m_id) << "x " << x;
        EXPECT_EQ(expected, VisibleZones(*rooms.zones)) << "x " << x;
        for (int r = 1; r <= 4; ++r) {
            const CZone* zone = rooms.level.GetRoomFromID(r);
            EXPECT_EQ(zone->m_visible ? 1 : 0, zone->m_activeCount) << "x " << x << " room " << r;
            EXPECT_EQ(zone->m_visible, !zone->m_frusta.empty()) << "x " << x << " room " << r;
        }
    }
}

TEST(ZoneVisibility, AClosedDoorwayStopsTheCameraAndHidesTheRoomBehind)
{
    SFourRooms rooms;
    rooms.zones->UpdateVisibility(Frustum(vector3df(45, 0, 1.5f), vector3df(1, 0, 0)));
    EXPECT_EQ((std::set<int>{3}), VisibleZones(*rooms.zones));
    rooms.zones->FindPortal(3)->m_enabled = true;
    rooms.zones->UpdateVisibility(Frustum(vector3df(45, 0, 1.5f), vector3df(1, 0, 0)));
    EXPECT_EQ((std::set<int>{3, 4}), VisibleZones(*rooms.zones));
    // Closed again: the next pass hides room 4 (hiding passes closed portals too).
    rooms.zones->FindPortal(3)->m_enabled = false;
    rooms.zones->UpdateVisibility(Frustum(vector3df(50, 0, 1.5f), vector3df(1, 0, 0)));
    EXPECT_EQ((std::set<int>{3}), VisibleZones(*rooms.zones));
    EXPECT_EQ(0, rooms.level.GetRoomFromID(4)->m_activeCount);
    // The camera cannot pass the closed doorway.
    rooms.zones->UpdateVisibility(Frustum(vector3df(65, 0, 1.5f), vector3df(1, 0, 0)));
    EXPECT_EQ(3, rooms.zones->GetCurrentZone()->m_id);
}

// The eye at a doorway: nearer to the doorway's plane than the near plane, on it, or looking
// along it. The room ahead stays seen, and so active (its walls are solid only while it is);
// a doorway wholly behind the eye is still not followed.
TEST(ZoneVisibility, TheRoomAheadStaysSeenWhileTheEyeStandsInItsDoorway)
{
    struct SEyeCase { const char* name; vector3df eye, dir; std::set<int> seen; };
    const float d = 0.70710678f;
    const SEyeCase Cases[] = {
        {"before the near plane's reach", {19.8f, 0, 1.5f}, {1, 0, 0}, {1, 2, 3}},
        {"within the near plane's reach", {19.95f, 0, 1.5f}, {1, 0, 0}, {1, 2, 3}},
        {"a hair before the doorway", {19.999f, 0, 1.5f}, {1, 0, 0}, {1, 2, 3}},
        {"on the doorway's plane", {20.0f, 0, 1.5f}, {1, 0, 0}, {1, 2, 3}},
        {"by the doorway's edge, looking aslant", {19.95f, 1.5f, 1.5f}, {d, d, 0}, {1, 2, 3}},
        {"by the other edge, looking aslant", {19.95f, -1.5f, 1.5f}, {d, -d, 0}, {1, 2, 3}},
        {"looking along the doorway's wall", {19.97f, 0, 1.5f}, {0, 1, 0}, {1, 2}},
        {"the doorway just behind the eye", {19.95f, 0, 1.5f}, {-1, 0, 0}, {1}},
    };
    for (const SEyeCase& c : Cases) {
        SFourRooms rooms;
        rooms.zones->UpdateVisibility(Frustum(c.eye, c.dir));
        ASSERT_NE(nullptr, rooms.zones->GetCurrentZone()) << c.name;
        EXPECT_EQ(1, rooms.zones->GetCurrentZone()->m_id) << c.name;
        EXPECT_EQ(c.seen, VisibleZones(*rooms.zones)) << c.name;
        EXPECT_EQ(c.seen.count(2) != 0, rooms.level.GetRoomFromID(2)->IsActive()) << c.name;
    }
    // Stepping through the doorway a centimetre a frame, the room ahead never drops out.
    SFourRooms rooms;
    for (int frame = 0; frame <= 40; ++frame) {
        const float x = 19.805f + 0.01f * float(frame);
        rooms.zones->UpdateVisibility(Frustum(vector3df(x, 0.0f, 1.5f), vector3df(1.0f, 0.0f, 0.0f)));
        const int current = x < 20.0f ? 1 : 2;
        ASSERT_NE(nullptr, rooms.zones->GetCurrentZone()) << "x " << x;
        EXPECT_EQ(current, rooms.zones->GetCurrentZone()->m_id) << "x " << x;
        std::set<int> expected;
        for (int r = current; r <= 3; ++r)
            expected.insert(r);
        EXPECT_EQ(expected, VisibleZones(*rooms.zones)) << "x " << x;
        EXPECT_TRUE(rooms.level.GetRoomFromID(2)->IsActive()) << "x " << x;
    }
}

// A portal quad at x with y from y0 to y1 and z from -1 to 1, between two zones.
CZonePortal* AddPortal(CZonesManager& zones, int id, CZone* a, CZone* b, float x, float y0, float y1)
{
    const vector3df corners[4] = {{x, y1, 1}, {x, y0, 1}, {x, y0, -1}, {x, y1, -1}};
    std::unique_ptr<CZonePortal> p(new CZonePortal(id));
    for (int i = 0; i < 4; ++i)
        p->m_corners[i] = corners[i];
    vector3df n = (corners[2] - corners[0]).crossProduct(corners[1] - corners[0]).normalize();
    p->m_normal = n;
    p->m_distance = n.dotProduct(corners[0]);
    p->m_zoneA = a;
    p->m_zoneB = b;
    a->AddPortal(p.get());
    b->AddPortal(p.get());
    return zones.AddPortal(std::move(p));
}

TEST(ZoneVisibility, ARingReachesAZoneTwiceAndCountsItOnce)
{
    CLevel level;
    CZonesManager& zones = *level.GetZonesManager();
    CZone* z1 = zones.AddZone(std::make_unique<CZone>(1));
    CZone* z2 = zones.AddZone(std::make_unique<CZone>(2));
    CZone* z3 = zones.AddZone(std::make_unique<CZone>(3));
    AddPortal(zones, 12, z1, z2, 10.0f, -1.0f, 1.0f);
    AddPortal(zones, 23, z2, z3, 20.0f, -1.0f, 1.0f);
    AddPortal(zones, 13, z1, z3, 10.0f, -5.0f, -3.0f);
    z1->m_box = vantry::core::aabbox3df(-5, -10, -5, 10, 10, 5);
    zones.UpdateVisibility(Frustum(vector3df(0, 0, 0), vector3df(1, 0, 0)));
    EXPECT_EQ((std::set<int>{1, 2, 3}), VisibleZones(zones));
    EXPECT_EQ(1u, z1->m_frusta.size());
    EXPECT_EQ(1u, z2->m_frusta.size());
    EXPECT_EQ(2u, z3->m_frusta.size());
    EXPECT_EQ(1, z3->m_activeCount);
    for (const auto& p : zones.GetPortals())
        EXPECT_EQ(0u, p->m_pathStamp) << p->m_id;
}

TEST(ZoneVisibility, AnOcclusionPairIsNotFollowedFromOneToTheOther)
{
    struct SPairCase { bool paired; std::set<int> visible; };
    const SPairCase Cases[] = {{false, {1, 2, 3}}, {true, {1, 2}}};
    for (const SPairCase& c : Cases) {
        CLevel level;
        CZonesManager& zones = *level.GetZonesManager();
        CZone* a = zones.AddZone(std::make_unique<CZone>(1));
        CZone* b = zones.AddZone(std::make_unique<CZone>(2));
        CZone* d = zones.AddZone(std::make_unique<CZone>(3));
        CZonePortal* p1 = AddPortal(zones, 1, a, b, 10.0f, -1.0f, 1.0f);
        CZonePortal* p2 = AddPortal(zones, 2, b, d, 20.0f, -1.0f, 1.0f);
        if (c.paired) {
            p1->m_occluders.insert(p2);
            p2->m_occluders.insert(p1);
        }
        EXPECT_EQ(!c.paired, p1->NotOccluded(p2));
        a->m_box = vantry::core::aabbox3df(-5, -10, -5, 10, 10, 5);
        zones.UpdateVisibility(Frustum(vector3df(0, 0, 0), vector3df(1, 0, 0)));
        EXPECT_EQ(c.visible, VisibleZones(zones)) << (c.paired ? "paired" : "not paired");
    }
}

TEST(ZoneVisibility, MetaZonesShowWithTheCameraZoneOnlyAndMayNameEachOther)
{
    SFourRooms rooms;
    // Meta zone 100 groups room 1 and meta zone 101; 101 groups 100 back.
    CZone* m100 = rooms.zones->AddZone(std::make_unique<CZone>(100));
    m100->m_isMeta = true;
    m100->m_linkedZoneIds = {1, 101};
    CZone* m101 = rooms.zones->AddZone(std::make_unique<CZone>(101));
    m101->m_isMeta = true;
    m101->m_linkedZoneIds = {100};
    for (const auto& z : rooms.zones->GetZones())
        z->Init1();
    for (const auto& z : rooms.zones->GetZones())
        z->Init2();
    for (int r = 1; r <= 4; ++r)
        rooms.level.GetRoomFromID(r)->m_box = vantry::core::aabbox3df(20.0f * float(r - 1), -10, 0, 20.0f * float(r), 10, 5);
    m100->m_box = m101->m_box = vantry::core::aabbox3df(1000, 1000, 1000, 1001, 1001, 1001);

    rooms.zones->UpdateVisibility(Frustum(vector3df(5, 0, 1.5f), vector3df(1, 0, 0)));
    EXPECT_EQ((std::set<int>{1, 2, 3, 100, 101}), VisibleZones(*rooms.zones));
    EXPECT_EQ(1, m100->m_activeCount);
    // From room 2 looking back, room 1 is seen through its doorway but its meta zone is not.
    rooms.zones->TeleportInZone(nullptr);
    rooms.zones->UpdateVisibility(Frustum(vector3df(30, 0, 1.5f), vector3df(-1, 0, 0)));
    EXPECT_EQ((std::set<int>{1, 2}), VisibleZones(*rooms.zones));
    EXPECT_EQ(0, m100->m_activeCount);
    EXPECT_EQ(0, m101->m_activeCount);
}

TEST(ZoneVisibility, ATeleportIsTrustedForTwoPasses)
{
    SFourRooms rooms;
    CZone* room3 = rooms.level.GetRoomFromID(3);
    rooms.zones->UpdateVisibility(Frustum(vector3df(5, 0, 1.5f), vector3df(1, 0, 0)));
    rooms.zones->TeleportInZone(room3);
    EXPECT_TRUE(room3->m_visible);
    EXPECT_TRUE(room3->m_frusta.empty());
    EXPECT_EQ((std::set<int>{3}), VisibleZones(*rooms.zones));
    // The camera goes back and forth over doorway 2 (x = 40): two passes keep room 3 whatever
    // the camera does; the third tests again, and each crossing of a portal of the zone the
    // camera is believed in takes it to the zone on the other side.
    const float xs[] = {41.0f, 39.0f, 41.0f, 39.0f};
    const int expected[] = {3, 3, 2, 3};
    for (int pass = 0; pass < 4; ++pass) {
        rooms.zones->UpdateVisibility(Frustum(vector3df(xs[pass], 0, 1.5f), vector3df(1, 0, 0)));
        EXPECT_EQ(expected[pass], rooms.zones->GetCurrentZone()->m_id) << "pass " << pass;
    }
    // A teleport to no zone (an unknown zone): the next pass finds the zone by position.
    rooms.zones->TeleportInZone(nullptr);
    EXPECT_TRUE(VisibleZones(*rooms.zones).empty());
    rooms.zones->UpdateVisibility(Frustum(vector3df(65, 0, 1.5f), vector3df(1, 0, 0)));
    EXPECT_EQ(4, rooms.zones->GetCurrentZone()->m_id);
    // Outside every room nothing is visible.
    rooms.zones->Reset();
    rooms.zones->UpdateVisibility(Frustum(vector3df(500, 0, 1.5f), vector3df(1, 0, 0)));
    EXPECT_EQ(nullptr, rooms.zones->GetCurrentZone());
}

TEST(ZonePortal, SightNarrowingAndCrossing)
{
    CZone a(1), b(2);
    CLevel level;
    CZonePortal* p = AddPortal(*level.GetZonesManager(), 1, &a, &b, 10.0f, -1.0f, 1.0f);
    const SViewFrustum ahead = Frustum(vector3df(0, 0, 0), vector3df(1, 0, 0));
    EXPECT_TRUE(p->IntersectsWithFrustum(ahead));
    EXPECT_FALSE(p->IntersectsWithFrustum(Frustum(vector3df(0, 0, 0), vector3df(-1, 0, 0))));
    // Wholly inside the side planes: they become the planes through the camera and the edges.
    SViewFrustum narrowed = ahead;
    EXPECT_TRUE(p->IntersectsFrustum(narrowed));
    const vantry::core::plane3df& left = narrowed.Planes[SViewFrustum::VF_LEFT_PLANE];
    const vantry::core::plane3df& right = narrowed.Planes[SViewFrustum::VF_RIGHT_PLANE];
    // Looking along +x with z up, right is -y: the left plane passes through the edge y = 1.
    EXPECT_NEAR(0.0f, left.Normal.dotProduct(vector3df(10, 1, 0)) + left.D, 1e-4f);
    EXPECT_NEAR(0.0f, right.Normal.dotProduct(vector3df(10, -1, 0)) + right.D, 1e-4f);
    EXPECT_GT(left.Normal.dotProduct(vector3df(20, 3, 0)) + left.D, 0.0f);  // now outside
    EXPECT_LT(left.Normal.dotProduct(vector3df(20, 1, 0)) + left.D, 0.0f);
    // Straddling a side plane leaves it as it was.
    SViewFrustum narrow = Frustum(vector3df(0, 0, 0), vector3df(1, 0, 0), 5.0f, 45.0f);
    const vantry::core::plane3df before = narrow.Planes[SViewFrustum::VF_LEFT_PLANE];
    EXPECT_TRUE(p->IntersectsFrustum(narrow));
    EXPECT_TRUE(before == narrow.Planes[SViewFrustum::VF_LEFT_PLANE]);

    struct SCrossCase { vector3df from, to; bool through; };
    const SCrossCase Cases[] = {
        {{5, 0, 0}, {15, 0, 0}, true},   {{15, 0, 0}, {5, 0, 0}, true},
        {{5, 1, 1}, {15, 1, 1}, true},   // through a corner: edges count as inside
        {{5, 2, 0}, {15, 2, 0}, false},  // beside the quad
        {{10, 0, 0}, {10, 0.5f, 0}, false},  // in the plane
    };
    for (const SCrossCase& c : Cases) {
        EXPECT_EQ(c.through, p->PassedTroughPortal(c.from, c.to)) << c.from.X << "," << c.from.Y;
        EXPECT_EQ(c.through || c.from.Y == 2.0f, p->PassedByPortal(c.from, c.to)) << c.from.X;
    }
    p->m_enabled = false;
    EXPECT_FALSE(p->IntersectsWithFrustum(ahead));
    SViewFrustum untouched = ahead;
    EXPECT_FALSE(p->IntersectsFrustum(untouched));
    EXPECT_FALSE(p->PassedTroughPortal({5, 0, 0}, {15, 0, 0}));
    EXPECT_FALSE(p->PassedByPortal({5, 0, 0}, {15, 0, 0}));
}

// Counts the activity events its object receives.
struct SEventCounter : IComponent
{
    explicit SEventCounter(CGameObject* owner) : IComponent(80, owner) {}
    void OnEvent(int type, const void*) override { events += std::to_string(type) + " "; }
    std::string events;
};

TEST(Zone, ActivityEventsOnceAtTheNextUpdate)
{
    CZone zone(1);
    CGameObject object(1);
    auto* counter = new SEventCounter(&object);
    object.AddComponent(counter);
    object.AddListener(counter);
    zone.m_objects.push_back(&object);
    // Visible and invisible again between two updates, or held by an object and let go: nothing.
    zone.ForceVisible();
    zone.SetInvisible();
    zone.RegisterActive();
    zone.UnregisterActive();
    zone.Update(50);
    EXPECT_EQ("", counter->events);
    // A hold wakes the zone at its update, not when it is taken.
    zone.RegisterActive();
    EXPECT_EQ("", counter->events);
    zone.Update(50);
    zone.Update(50);
    zone.ForceVisible();  // a second reason: no new event
    zone.Update(50);
    EXPECT_EQ("21 ", counter->events);
    zone.SetInvisible();
    zone.UnregisterActive();
    EXPECT_EQ("21 ", counter->events) << "asleep only at the update";
    zone.Update(50);
    zone.Update(50);
    EXPECT_EQ("21 22 ", counter->events);
    zone.m_objects.clear();
}

// Counts its object's updates; the dropper's also puts a pick-up back into the zone once.
struct SZoneUpdateCounter : IComponent
{
    SZoneUpdateCounter(CGameObject* owner, CZone* zone, CGameObject* drop)
        : IComponent(81, owner), zone(zone), drop(drop) {}
    void Update(int) override
    {
        ++updates;
        if (drop != nullptr)
            zone->AddPowerUp(std::exchange(drop, nullptr));
    }
    CZone* zone;
    CGameObject* drop;
    int updates = 0;
};

TEST(Zone, APickUpPutBackDuringTheUpdateWaitsForTheNextFrame)
{
    CZone zone(1);
    zone.RegisterActive();
    EXPECT_TRUE(zone.IsCollisionActive());
    CGameObject pickup(2), dropper(1);
    auto* pickupCount = new SZoneUpdateCounter(&pickup, &zone, nullptr);
    pickup.AddComponent(pickupCount);
    auto* dropperCount = new SZoneUpdateCounter(&dropper, &zone, &pickup);
    dropper.AddComponent(dropperCount);
    zone.AddObject(&dropper);

    zone.Update(50);
    EXPECT_EQ(1, dropperCount->updates);
    EXPECT_EQ(0, pickupCount->updates) << "appended while the zone walked its list";
    EXPECT_EQ(&pickup, zone.FindObject(2)) << "but listed at once";
    zone.Update(50);
    EXPECT_EQ(2, dropperCount->updates);
    EXPECT_EQ(1, pickupCount->updates);
    zone.m_objects.clear();
}

} // namespace

// What a loaded level draws of its zones through the game's scene manager: every zone's objects
// hang under a zone node that starts hidden, is shown only while the visibility pass sees its
// zone, and culls what hangs under it against the frusta the zone is seen through, which the
// doorways narrow. The four-room level of the level writer (doorways at x = 20, 40 and 60, the
// last one shut), a real engine camera, test nodes standing in the rooms.
namespace {

// A thing of one unit in a room, culled by its box like the game's models.
struct SZoneDrawingThing
{
    const char* name;
    int room;
    core::vector3df position;
};

const SZoneDrawingThing ZoneDrawingThings[] = {
    {"bay", 1, {12, 0, 1.5f}},            // ahead in the camera's room
    {"bay-side", 1, {5, 10, 1.5f}},       // beside the camera, by the side wall
    {"corridor", 2, {30, 0, 1.5f}},       // in line with the first doorway
    {"corridor-side", 2, {38, 8, 1.5f}},  // in the camera's view from the bay, but behind the wall
    {"armoury", 3, {50, 0, 1.5f}},        // through both doorways
    {"control", 4, {70, 0, 1.5f}},        // behind the shut door
};

struct ZoneDrawing : ::testing::Test
{
    ZoneDrawing() : Driver((vantry::init(), new test::CTargetDriver(&Log)), false)
    {
        Manager = new CVeskSceneManager(Driver.get(), nullptr, nullptr, nullptr, nullptr);
        OldManager = g_sceneManager;
        g_sceneManager = Manager;
        Materials.reset(new test::SMaterials(Driver.get()));
        Level.reset(new CLevel());
        Level->SetSceneManager(Manager);
        const levelfile::Bytes file = levelfile::WriteLevel(levelfile::FourRooms());
        Level->LoadRawLvlFromMemory(file.data(), static_cast<unsigned int>(file.size()), "rooms.lvc");
        while (Level->LoadStep()) {
        }
        Zones = Level->GetZonesManager();
        Zones->Init();
        for (int r = 1; r <= 4; ++r)
            Level->GetRoomFromID(r)->m_box = core::aabbox3df(20.0f * float(r - 1), -15, 0, 20.0f * float(r), 15, 4);
        // The game camera's lens on a 1024 x 600 screen, with the clip distances it applies.
        Camera = new scene::CCameraSceneNode(-1, core::vector3df(0, 0, 0), core::vector3df(1, 0, 0), false);
        Manager->getRootSceneNode()->addChild(Camera);
        Camera->drop();
        Camera->setUpVector(core::vector3df(0, 0, 1));
        Camera->setAspectRatio(1024.0f / 600.0f);
        Camera->setFOV(CGameCamera::FovToRadians(80.0f));
        Camera->setNearValue(CGameCamera::ZNEAR);
        Camera->setFarValue(400.0f);
        Manager->setActiveCamera(Camera);
        for (const SZoneDrawingThing& t : ZoneDrawingThings) {
            test::CTestNode* node = new test::CTestNode(t.name, &Log);
            Level->GetRoomFromID(t.room)->m_sceneNode->addChild(node);
            node->drop();
            node->Box = core::aabbox3df(-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
            node->setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
            node->setPosition(t.position);
            node->updateAbsolutePosition(false);
            test::SFiling f;
            f.Pass = scene::ESNRP_SOLID;
            f.Material = Materials->solid(t.name);
            node->Filings.push_back(f);
        }
    }
    ~ZoneDrawing() override
    {
        Level.reset();
        g_sceneManager = OldManager;
        Manager->drop();
    }
    // One frame seen from `eye` towards `target`: the names of the things drawn.
    std::set<std::string> Frame(const core::vector3df& eye, const core::vector3df& target)
    {
        Camera->setPosition(eye);
        Camera->updateAbsolutePosition(false);
        Camera->setTarget(target);
        Log.clear();
        Manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
        std::set<std::string> drawn;
        for (const std::string& line : Log)
            if (line.compare(0, 5, "draw ") == 0)
                drawn.insert(line.substr(5));
        return drawn;
    }

    test::Trace Log;
    intrusive_ptr<test::CTargetDriver> Driver;
    CVeskSceneManager* Manager = nullptr;
    scene::CSceneManager* OldManager = nullptr;
    std::unique_ptr<test::SMaterials> Materials;
    std::unique_ptr<CLevel> Level;
    CZonesManager* Zones = nullptr;
    scene::CCameraSceneNode* Camera = nullptr;
};

TEST_F(ZoneDrawing, EveryZoneHasAZoneNodeHiddenUntilTheVisibilityPassShowsIt)
{
    for (const auto& zone : Zones->GetZones()) {
        ASSERT_NE(nullptr, dynamic_cast<CZoneSceneNode*>(zone->m_sceneNode)) << "zone " << zone->m_id;
        EXPECT_EQ(zone.get(), static_cast<CZoneSceneNode*>(zone->m_sceneNode)->GetZone());
        EXPECT_FALSE(zone->m_sceneNode->isVisible()) << "zone " << zone->m_id << " before any pass";
    }
    Frame({5, 0, 1.5f}, {100, 0, 1.5f});
    for (const auto& zone : Zones->GetZones())
        EXPECT_EQ(zone->m_visible, zone->m_sceneNode->isVisible()) << "zone " << zone->m_id;
}

struct SZoneDrawingCase
{
    const char* view;
    core::vector3df eye;
    core::vector3df target;
    std::set<std::string> drawn;
};

TEST_F(ZoneDrawing, ThingsAreDrawnWhereTheCameraSeesThemThroughTheDoorways)
{
    const SZoneDrawingCase cases[] = {
        {"down the row from the bay", {5, 0, 1.5f}, {100, 0, 1.5f}, {"bay", "corridor", "armoury"}},
        {"at the bay's side wall", {5, 0, 1.5f}, {5, 100, 1.5f}, {"bay-side"}},
        {"down the row from the corridor", {25, 0, 1.5f}, {100, 0, 1.5f}, {"corridor", "corridor-side", "armoury"}},
        {"back along the row from the corridor", {35, 0, 1.5f}, {-100, 0, 1.5f}, {"bay", "corridor"}},
        {"at the shut door from the armoury", {45, 0, 1.5f}, {100, 0, 1.5f}, {"armoury"}},
    };
    for (const SZoneDrawingCase& c : cases) {
        // Each view as a camera teleported there.
        Zones->TeleportInZone(Zones->GetZoneFromPos(c.eye));
        EXPECT_EQ(c.drawn, Frame(c.eye, c.target)) << c.view;
    }
}

TEST_F(ZoneDrawing, TheRoomBehindTheDoorIsDrawnOnceTheDoorOpens)
{
    Zones->TeleportInZone(Level->GetRoomFromID(3));
    EXPECT_EQ(0u, Frame({45, 0, 1.5f}, {100, 0, 1.5f}).count("control"));
    Zones->FindPortal(3)->m_enabled = true;  // the level script's "EnablePortal"
    EXPECT_EQ(1u, Frame({45, 0, 1.5f}, {100, 0, 1.5f}).count("control"));
    Zones->FindPortal(3)->m_enabled = false;
    EXPECT_EQ(0u, Frame({45, 0, 1.5f}, {100, 0, 1.5f}).count("control"));
}

TEST_F(ZoneDrawing, AfterTheLevelItsZoneNodesStayInTheSceneHiddenAndNamingNoZone)
{
    Frame({5, 0, 1.5f}, {100, 0, 1.5f});
    std::vector<CZoneSceneNode*> nodes;
    for (const auto& zone : Zones->GetZones())
        nodes.push_back(static_cast<CZoneSceneNode*>(zone->m_sceneNode));
    ASSERT_TRUE(nodes[0]->isVisible());
    Level.reset();
    for (CZoneSceneNode* node : nodes) {
        ASSERT_EQ(Manager->getRootSceneNode(), node->getParent()) << "the scene tree keeps it";
        EXPECT_EQ(nullptr, node->GetZone());
        EXPECT_FALSE(node->isVisible());
    }
    // A frame of the whole scene (the menus draw one behind their 3D backgrounds) passes them.
    EXPECT_TRUE(Frame({5, 0, 1.5f}, {100, 0, 1.5f}).empty());
}

// What belongs to no zone hangs straight under the scene's root (the weapon manager's root with
// the held gun, a shot in flight) or under the global root (pooled objects): each is drawn where
// the camera sees it, whichever zone the walk saw last, here the armoury seen down the row
// through two doorways whose narrow view leaves out the gun, low and to the right, and the shot
// beside the bay's wall. A thing in the bay beside the doorway stays culled by the bay's view.
TEST_F(ZoneDrawing, WhatBelongsToNoZoneIsDrawnWhereverTheCameraSeesIt)
{
    CWeaponManager weapons(nullptr);
    ASSERT_NE(nullptr, weapons.GetWeaponRoot());
    const core::vector3df eye(5, 0, 1.5f);
    weapons.GetWeaponRoot()->setPosition(eye);  // the aim origin, as each frame of play sets it
    struct SThing
    {
        const char* name;
        scene::ISceneNode* parent;
        core::vector3df position;
    };
    const SThing things[] = {
        {"gun", weapons.GetWeaponRoot(), {0.4f, -0.2f, -0.2f}},
        {"shot", Manager->getRootSceneNode(), {15, 5, 1.5f}},
        {"pooled", Manager->getGlobalRootNode(), {15, -5, 1.5f}},
    };
    for (const SThing& t : things) {
        test::CTestNode* node = new test::CTestNode(t.name, &Log);
        t.parent->addChild(node);
        node->drop();
        node->Box = core::aabbox3df(-0.1f, -0.1f, -0.1f, 0.1f, 0.1f, 0.1f);
        node->setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
        node->setPosition(t.position);
        test::SFiling f;
        f.Pass = scene::ESNRP_SOLID;
        f.Material = Materials->solid(t.name);
        node->Filings.push_back(f);
    }
    Manager->getRootSceneNode()->updateAbsolutePosition(true);
    for (scene::ISceneNode& child : Manager->getRootSceneNode()->getChildren())
        child.updateAbsolutePosition(true);
    weapons.GetWeaponRoot()->updateAbsolutePosition(true);
    for (scene::ISceneNode& child : weapons.GetWeaponRoot()->getChildren())
        child.updateAbsolutePosition(true);
    Zones->TeleportInZone(Zones->GetZoneFromPos(eye));
    const std::set<std::string> drawn = Frame(eye, {100, 0, 1.5f});
    ASSERT_EQ(1u, drawn.count("armoury")) << "the last zone is seen through the doorways";
    for (const SThing& t : things)
        EXPECT_EQ(1u, drawn.count(t.name)) << t.name;
    EXPECT_EQ(0u, drawn.count("corridor-side")) << "the corridor's things stay behind its doorway";
}

// An object of the level's pools with a model of its own (a shot, an effect) hangs in the scene
// as soon as the pool builds it: taken from the pool and placed in the open, in view of the
// camera, it is drawn although it never joined a zone; given back, it is hidden.
TEST_F(ZoneDrawing, APooledObjectWithItsOwnModelIsDrawnWithoutAZone)
{
    constexpr int kShotTemplate = 610;
    test::Trace* log = &Log;
    test::SMaterials* materials = Materials.get();
    int built = 0;
    // The model builder stands in for the model files: each object's model is one test node.
    const ObjectSceneBuilder previous = SetObjectSceneBuilder([&](const char*) -> scene::ISceneNode* {
        const std::string name = "shot" + std::to_string(built++);
        test::CTestNode* node = new test::CTestNode(name.c_str(), log);
        node->Box = core::aabbox3df(-0.1f, -0.1f, -0.1f, 0.1f, 0.1f, 0.1f);
        node->setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
        test::SFiling f;
        f.Pass = scene::ESNRP_SOLID;
        f.Material = materials->solid("shot");
        node->Filings.push_back(f);
        return node;
    });
    auto mesh = std::make_shared<CComponentMesh>();
    mesh->m_fileName = "weapons/shot.bdae";
    const std::vector<unsigned char> bytes = golfile::WriteLibrary(
        {{kShotTemplate, "shot", {}, {{0, true, golfile::BaseRecord(-1, 0.0f)}, {1, true, mesh}}}});
    CGameObjectManager library(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool pools;
    pools.m_pools = {{kShotTemplate, -1, 2, 0}};
    Level->Create(&pools, &library);
    Level->RequestElementById(kShotTemplate);
    Level->InitPools(0, 1);
    ASSERT_EQ(2, built) << "the pool builds its two shots while the level loads";

    CGameObject* shot = Level->GetElementById(kShotTemplate);
    ASSERT_NE(nullptr, shot);
    ASSERT_NE(nullptr, shot->GetSceneNode());
    EXPECT_EQ(nullptr, shot->GetZone());
    EXPECT_EQ(Manager->getGlobalRootNode(), shot->GetSceneNode()->getParent());
    const std::string name = shot->GetSceneNode()->getName();
    shot->SetPosition({15, -5, 1.5f});  // in the bay, ahead of the camera
    Manager->getGlobalRootNode()->updateAbsolutePosition(true);
    for (scene::ISceneNode& child : Manager->getGlobalRootNode()->getChildren())
        child.updateAbsolutePosition(true);
    const core::vector3df eye(5, 0, 1.5f);
    Zones->TeleportInZone(Zones->GetZoneFromPos(eye));
    std::set<std::string> drawn = Frame(eye, {100, 0, 1.5f});
    EXPECT_EQ(1u, drawn.count(name)) << "the shot handed out is drawn";
    const auto shotsDrawn = [](const std::set<std::string>& names) {
        return std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.compare(0, 4, "shot") == 0; });
    };
    EXPECT_EQ(1, shotsDrawn(drawn)) << "the shot still in the pool is not";

    shot->ReqInvalidate();
    drawn = Frame(eye, {100, 0, 1.5f});
    EXPECT_EQ(0, shotsDrawn(drawn)) << "given back, it is hidden";
    Level->DestroyPools();
    SetObjectSceneBuilder(previous);
}

// A pooled object that joined a zone (an effect played on an object in a room) and asked to be
// removed goes back to its pool out of that zone's node: taken again and placed in the open, it
// is drawn wherever the camera sees it, not only while the room it once joined is drawn.
TEST_F(ZoneDrawing, APooledObjectGivenBackFromAZoneIsDrawnInTheOpenWhenTakenAgain)
{
    constexpr int kEffectTemplate = 611;
    test::Trace* log = &Log;
    test::SMaterials* materials = Materials.get();
    int built = 0;
    const ObjectSceneBuilder previous = SetObjectSceneBuilder([&](const char*) -> scene::ISceneNode* {
        const std::string name = "effect" + std::to_string(built++);
        test::CTestNode* node = new test::CTestNode(name.c_str(), log);
        node->Box = core::aabbox3df(-0.1f, -0.1f, -0.1f, 0.1f, 0.1f, 0.1f);
        node->setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
        test::SFiling f;
        f.Pass = scene::ESNRP_SOLID;
        f.Material = materials->solid("effect");
        node->Filings.push_back(f);
        return node;
    });
    auto mesh = std::make_shared<CComponentMesh>();
    mesh->m_fileName = "fx/spark.bdae";
    const std::vector<unsigned char> bytes = golfile::WriteLibrary(
        {{kEffectTemplate, "spark", {}, {{0, true, golfile::BaseRecord(-1, 0.0f)}, {1, true, mesh}}}});
    CGameObjectManager library(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool pools;
    pools.m_pools = {{kEffectTemplate, -1, 2, 0}};
    Level->Create(&pools, &library);
    Level->RequestElementById(kEffectTemplate);
    Level->InitPools(0, 1);
    const core::vector3df eye(5, 0, 1.5f);
    Zones->TeleportInZone(Zones->GetZoneFromPos(eye));
    ASSERT_EQ(0u, Frame(eye, {100, 0, 1.5f}).count("control")) << "the control room is behind its shut door";

    CGameObject* effect = Level->GetElementById(kEffectTemplate);
    ASSERT_NE(nullptr, effect);
    ASSERT_NE(nullptr, effect->GetSceneNode());
    const std::string name = effect->GetSceneNode()->getName();
    effect->ChangeZone(Level->GetRoomFromID(4));  // played on an object of the control room
    effect->SetPosition({70, 2, 1.5f});
    ASSERT_EQ(Level->GetRoomFromID(4)->m_sceneNode, effect->GetSceneNode()->getParent());
    effect->ReqInvalidate();  // its effect ended: it asks to be removed
    EXPECT_EQ(nullptr, effect->GetZone());

    CGameObject* again = Level->GetElementById(kEffectTemplate);
    ASSERT_EQ(effect, again) << "the object given back last is the first free one";
    EXPECT_EQ(nullptr, again->GetZone());
    again->SetPosition({15, -5, 1.5f});  // in the bay, ahead of the camera, in no zone
    Manager->getRootSceneNode()->updateAbsolutePosition(true);
    for (scene::ISceneNode& child : Manager->getRootSceneNode()->getChildren())
        child.updateAbsolutePosition(true);
    for (scene::ISceneNode& child : Manager->getGlobalRootNode()->getChildren())
        child.updateAbsolutePosition(true);
    const std::set<std::string> drawn = Frame(eye, {100, 0, 1.5f});
    EXPECT_EQ(1u, drawn.count(name)) << "taken again in the open, it is drawn";
    EXPECT_EQ(0u, drawn.count("control"));
    Level->DestroyPools();
    SetObjectSceneBuilder(previous);
}

} // namespace

namespace {

// The level's debug layer over the same rooms: with the entities' debug flag set, a level frame
// fills each portal's quad in green after the scene (two triangles over its four corners), and
// nothing of it without the flag.
TEST_F(ZoneDrawing, TheDebugLayerFillsEveryPortalsQuadWhileEntitiesAreDebugged)
{
    Camera->setPosition({5, 0, 1.5f});
    Camera->updateAbsolutePosition(false);
    Camera->setTarget({100, 0, 1.5f});
    const auto portalTriangles = [&]() {
        std::set<std::vector<float>> seen;
        for (const test::CRecordingDriver::SDraw& d : Driver->Draws) {
            if (d.Positions.size() != 3)
                continue;
            std::vector<float> xs;
            for (const core::vector3df& p : d.Positions)
                xs.push_back(std::round(p.X));
            seen.insert(xs);
        }
        return seen;
    };
    for (bool debug : {false, true}) {
        CLevel::s_bDebugEntities = debug;
        Driver->Draws.clear();
        Level->Render();
        CLevel::s_bDebugEntities = false;
        const std::set<std::vector<float>> triangles = portalTriangles();
        for (float x : {20.0f, 40.0f, 60.0f}) {
            const std::vector<float> flat = {x, x, x};  // a doorway's quad lies in its wall x = const
            EXPECT_EQ(debug ? 1u : 0u, triangles.count(flat)) << "portal at x " << x << (debug ? " with" : " without")
                                                              << " the debug flag";
        }
    }
}

} // namespace

// Objects joining and leaving zones through the zones' queues: when the list and the collision
// zone change, the cancel rule, the order kept, an object moving during a walk, and objects
// destroyed while they wait in a queue or while a zone walks its list (run under ASan too).
namespace {

// A level with two zones, each with a collision zone of its own.
struct SQueueWorld
{
    SQueueWorld()
    {
        for (int id : {1, 2}) {
            CZone* zone = level.GetZonesManager()->AddZone(std::make_unique<CZone>(id));
            level.AddZoneCollision(zone);
            zones.push_back(zone);
        }
    }
    // Entries of the object's collision component in the zone's collision zone.
    int CollisionEntries(const CZone* zone, const CGameObject& object) const
    {
        const CCollisionZone* c = level.GetCollisionManager()->GetCollisionZone(zone->m_collisionZoneIndex);
        IComponent* component = object.GetComponent(CCollisionComponent::TYPE);
        return c != nullptr ? static_cast<int>(std::count(c->m_components.begin(), c->m_components.end(), component)) : -1;
    }
    static int Listed(const CZone* zone, const CGameObject* object)
    {
        return static_cast<int>(std::count(zone->m_objects.begin(), zone->m_objects.end(), object));
    }
    CLevel level;
    std::vector<CZone*> zones;
};

// An object with a collision component (owned by the object).
std::unique_ptr<CGameObject> SolidObject(int id)
{
    auto object = std::make_unique<CGameObject>(id);
    object->AddComponent(new CCollisionComponent(object.get()));
    return object;
}

// Runs `act` on each update (and on each object event) of its object and logs them.
struct SZoneQueueProbe : IComponent
{
    SZoneQueueProbe(CGameObject* owner, std::string* log) : IComponent(82, owner), log(log) {}
    void Update(int) override
    {
        *log += "u" + std::to_string(m_owner->GetID()) + " ";
        if (onUpdate)
            std::exchange(onUpdate, nullptr)();
    }
    void OnEvent(int type, const void*) override
    {
        *log += "e" + std::to_string(type) + ":" + std::to_string(m_owner->GetID()) + " ";
        if (onEvent)
            std::exchange(onEvent, nullptr)();
    }
    std::string* log;
    std::function<void()> onUpdate;
    std::function<void()> onEvent;
};

SZoneQueueProbe* Probe(CGameObject* object, std::string* log)
{
    auto* probe = new SZoneQueueProbe(object, log);
    object->AddComponent(probe);
    object->AddListener(probe);
    return probe;
}

struct SQueueCase
{
    const char* name;
    bool listedBefore;
    const char* calls;  // 'a' AddObject, 'r' RemoveObject, in order, within one frame
    int listedAfter;
};
const SQueueCase QueueCases[] = {
    {"joins", false, "a", 1},
    {"leaves", true, "r", 0},
    {"joins and leaves", false, "ar", 0},
    {"leaves and comes back", true, "ra", 1},
    {"comes again and leaves", true, "ar", 1},
    {"joins twice and leaves once", false, "aar", 1},
    {"joins once and leaves twice", false, "arr", 0},
    {"leaves a zone it is not in", false, "r", 0},
};

TEST(ZoneMembership, ListAndCollisionChangeWhenTheQueuesApplyAndAJoinCancelsALeave)
{
    for (const SQueueCase& c : QueueCases) {
        SQueueWorld world;
        CZone* zone = world.zones[0];
        std::unique_ptr<CGameObject> object = SolidObject(7);
        if (c.listedBefore) {
            zone->AddObject(object.get());
            zone->UpdateAddRemoveLists();
        }
        const int before = c.listedBefore ? 1 : 0;
        for (const char* k = c.calls; *k != '\0'; ++k) {
            if (*k == 'a')
                zone->AddObject(object.get());
            else
                zone->RemoveObject(object.get());
        }
        // Until the zone applies its queues, readers see the list as it was.
        EXPECT_EQ(before, SQueueWorld::Listed(zone, object.get())) << c.name;
        EXPECT_EQ(c.listedBefore ? object.get() : nullptr, zone->FindObject(7)) << c.name;
        EXPECT_EQ(before, world.CollisionEntries(zone, *object)) << c.name;

        zone->Update(50);  // inactive: it applies the queues and does nothing more
        EXPECT_EQ(c.listedAfter, SQueueWorld::Listed(zone, object.get())) << c.name;
        EXPECT_EQ(c.listedAfter, world.CollisionEntries(zone, *object)) << c.name;
        EXPECT_TRUE(zone->GetObjectsToAdd().empty() && zone->GetObjectsToRemove().empty()) << c.name;
        EXPECT_TRUE(object->m_queuedInZones.empty()) << c.name;
        zone->RemoveObject(object.get());
        zone->UpdateAddRemoveLists();
        EXPECT_EQ(0, world.CollisionEntries(zone, *object)) << c.name;
    }
}

TEST(ZoneMembership, ObjectsJoinInQueueOrderLeaveKeepingTheOthersOrderAndUpdateLastFirst)
{
    SQueueWorld world;
    CZone* zone = world.zones[0];
    zone->RegisterActive();
    zone->Update(50);  // awake before the objects come: they join an active zone
    std::string log;
    std::vector<std::unique_ptr<CGameObject>> objects;
    for (int id = 1; id <= 5; ++id) {
        objects.push_back(std::make_unique<CGameObject>(id));
        Probe(objects.back().get(), &log);
    }
    for (int i : {0, 1, 2, 3})
        objects[std::size_t(i)]->SetZone(zone);
    zone->Update(50);
    EXPECT_EQ("u4 u3 u2 u1 ", log);
    log.clear();
    objects[2]->SetZone(nullptr);
    objects[0]->SetZone(nullptr);
    objects[4]->SetZone(zone);
    zone->Update(50);
    EXPECT_EQ((std::vector<CGameObject*>{objects[1].get(), objects[3].get(), objects[4].get()}), zone->m_objects);
    EXPECT_EQ("u5 u4 u2 ", log);
}

TEST(ZoneMembership, AnObjectMovingDuringItsZonesWalkLeavesAtThatZonesNextUpdate)
{
    SQueueWorld world;
    CZone* a = world.zones[0];
    CZone* b = world.zones[1];
    a->RegisterActive();
    b->RegisterActive();
    world.level.GetZonesManager()->Update(50);  // both awake before the walker comes
    std::string log;
    CGameObject walker(3);
    SZoneQueueProbe* probe = Probe(&walker, &log);
    walker.AddComponent(new CCollisionComponent(&walker));
    walker.SetZone(a);
    a->UpdateAddRemoveLists();
    probe->onUpdate = [&] { walker.SetZone(b); };

    world.level.GetZonesManager()->Update(50);
    // Its new zone comes after the old one and is active: updated a second time this frame.
    EXPECT_EQ("u3 u3 ", log);
    EXPECT_EQ(b, walker.GetZone());
    EXPECT_EQ(1, SQueueWorld::Listed(a, &walker)) << "the old zone lists it until its next update";
    EXPECT_EQ(1, world.CollisionEntries(a, walker));
    EXPECT_EQ(1, SQueueWorld::Listed(b, &walker));
    EXPECT_EQ(1, world.CollisionEntries(b, walker));

    log.clear();
    world.level.GetZonesManager()->Update(50);
    EXPECT_EQ("u3 ", log);
    EXPECT_EQ(0, SQueueWorld::Listed(a, &walker));
    EXPECT_EQ(0, world.CollisionEntries(a, walker));
    walker.SetZone(nullptr);
    b->UpdateAddRemoveLists();
    EXPECT_EQ(0, world.CollisionEntries(b, walker));
}

TEST(ZoneMembership, AnObjectDestroyedWhileQueuedIsForgottenAtOnce)
{
    struct SDestroyCase
    {
        const char* name;
        bool listedInA;  // joined zone A before the frame
        bool movesToB;   // then moves to B (queued to leave A and to join B)
        bool leaves;     // then leaves for no zone
    };
    static const SDestroyCase Cases[] = {
        {"queued to join", false, false, false},
        {"listed", true, false, false},
        {"queued to leave", true, false, true},
        {"moving between zones", true, true, false},
        {"queued to join one zone, then to leave it", false, true, true},
    };
    for (const SDestroyCase& c : Cases) {
        SQueueWorld world;
        CZone* a = world.zones[0];
        CZone* b = world.zones[1];
        a->RegisterActive();
        b->RegisterActive();
        std::unique_ptr<CGameObject> doomed = SolidObject(9);
        CGameObject bystander(10);
        bystander.SetZone(a);
        doomed->SetZone(a);
        if (c.listedInA)
            a->UpdateAddRemoveLists();
        if (c.movesToB)
            doomed->SetZone(b);
        if (c.leaves)
            doomed->SetZone(nullptr);
        const CGameObject* gone = doomed.get();
        doomed.reset();
        for (CZone* zone : {a, b}) {
            EXPECT_EQ(0, SQueueWorld::Listed(zone, gone)) << c.name;
            for (const std::vector<CGameObject*>* queue : {&zone->GetObjectsToAdd(), &zone->GetObjectsToRemove()})
                EXPECT_EQ(queue->end(), std::find(queue->begin(), queue->end(), gone)) << c.name;
            const CCollisionZone* collision = world.level.GetCollisionManager()->GetCollisionZone(zone->m_collisionZoneIndex);
            EXPECT_TRUE(collision->m_components.empty()) << c.name;
        }
        // The frame after: nothing of the freed object is reached, the bystander joins.
        world.level.GetZonesManager()->Update(50);
        EXPECT_EQ((std::vector<CGameObject*>{&bystander}), a->m_objects) << c.name;
        EXPECT_TRUE(b->m_objects.empty()) << c.name;
        bystander.SetZone(nullptr);
    }
}

// An enemy that holds its zone awake (it fights) steps through the doorway out of one unseen
// zone into another. The zone it leaves still lists it until its next update; the zone it enters
// lists it only from its own. Both zones tell their objects at their update: the new zone wakes
// the newcomer with its own objects, and the old one puts to sleep only the objects it keeps, so
// the enemy stays awake (a sleeping one would give back its pooled mesh and stop its sounds).
TEST(ZoneMembership, AnObjectMovingWithItsHoldIsWokenByItsNewZoneAndNotPutToSleepByItsOld)
{
    SQueueWorld world;
    CZone* a = world.zones[0];
    CZone* b = world.zones[1];
    AddPortal(*world.level.GetZonesManager(), 1, a, b, 10.0f, -1.0f, 1.0f);
    std::string log;
    CGameObject walker(3), stayer(4), resident(5);
    SZoneQueueProbe* probe = Probe(&walker, &log);
    Probe(&stayer, &log);
    Probe(&resident, &log);
    walker.SetPosition(vector3df(9, 0, 0));
    walker.SetZone(a);
    stayer.SetZone(a);
    resident.SetZone(b);
    walker.KeepCrtZoneActive(true);
    world.level.GetZonesManager()->Update(50);
    EXPECT_EQ("e21:3 e21:4 u4 u3 ", log) << "zone 2 sleeps";
    EXPECT_TRUE(walker.IsActive() && stayer.IsActive());
    EXPECT_FALSE(resident.IsActive());

    log.clear();
    probe->onUpdate = [&] { walker.SetPosition(vector3df(11, 0, 0)); };
    world.level.GetZonesManager()->Update(50);
    ASSERT_EQ(b, walker.GetZone());
    EXPECT_EQ("u4 u3 e20:3 e21:5 e21:3 u3 u5 ", log) << "the walker is woken by zone 2, never put to sleep";
    EXPECT_EQ(0, a->m_activeCount);
    EXPECT_EQ(1, b->m_activeCount);

    log.clear();
    world.level.GetZonesManager()->Update(50);
    EXPECT_EQ("e22:4 u3 u5 ", log) << "zone 1 puts to sleep what it keeps";
    EXPECT_TRUE(walker.IsActive() && resident.IsActive());
    EXPECT_FALSE(stayer.IsActive());

    walker.KeepCrtZoneActive(false);
    for (CGameObject* o : {&walker, &stayer, &resident})
        o->SetZone(nullptr);
    world.level.GetZonesManager()->UpdateAddRemoveLists();
}

TEST(ZoneMembership, ObjectsDestroyedDuringAWalkAreSkippedAndNoOtherIsRepeated)
{
    SQueueWorld world;
    CZone* zone = world.zones[0];
    std::string log;
    std::vector<std::unique_ptr<CGameObject>> objects;
    std::vector<SZoneQueueProbe*> probes;
    for (int id = 1; id <= 5; ++id) {
        objects.push_back(std::make_unique<CGameObject>(id));
        probes.push_back(Probe(objects.back().get(), &log));
        objects.back()->SetZone(zone);
    }
    zone->UpdateAddRemoveLists();
    // Object 4 destroys 2, which the walk (5 4 3 2 1) has not reached; object 3 destroys 5,
    // which it has passed.
    probes[3]->onUpdate = [&] { objects[1].reset(); };
    probes[2]->onUpdate = [&] { objects[4].reset(); };
    zone->RegisterActive();
    zone->Update(50);  // event 21 to each, first to last, then the walk
    EXPECT_EQ("e21:1 e21:2 e21:3 e21:4 e21:5 u5 u4 u3 u1 ", log);

    log.clear();
    zone->UnregisterActive();
    EXPECT_EQ("", log) << "a hold only counts: the zone tells its objects at its update";
    zone->Update(50);
    EXPECT_EQ("e22:1 e22:3 e22:4 ", log);
    std::vector<std::unique_ptr<CGameObject>> more;
    for (int id = 6; id <= 9; ++id) {
        more.push_back(std::make_unique<CGameObject>(id));
        probes.push_back(Probe(more.back().get(), &log));
        more.back()->SetZone(zone);
    }
    zone->Update(50);  // inactive: the newcomers are listed, nobody is told anything
    EXPECT_EQ("e22:1 e22:3 e22:4 ", log);
    log.clear();
    // The activation walk goes first to last: object 7 destroys 1 (passed) and 8 (ahead).
    probes[6]->onEvent = [&] { objects[0].reset(); more[2].reset(); };
    zone->RegisterActive();
    zone->Update(50);
    EXPECT_EQ("e21:1 e21:3 e21:4 e21:6 e21:7 e21:9 u9 u7 u6 u4 u3 ", log);
    std::vector<int> ids;
    for (const CGameObject* o : zone->m_objects)
        ids.push_back(o->GetID());
    EXPECT_EQ((std::vector<int>{3, 4, 6, 7, 9}), ids);
    for (auto* list : {&objects, &more})
        for (std::unique_ptr<CGameObject>& o : *list)
            if (o)
                o->SetZone(nullptr);
    zone->UpdateAddRemoveLists();
    EXPECT_TRUE(zone->m_objects.empty());
}

TEST(ZoneMembership, AZoneThatGoesFirstLeavesNoTraceInItsQueuedObjects)
{
    auto object = std::make_unique<CGameObject>(4);
    {
        CZone zone(1);
        object->SetZone(&zone);
        ASSERT_EQ((std::vector<CZone*>{&zone}), object->m_queuedInZones);
        object->SetZone(nullptr);
    }
    EXPECT_TRUE(object->m_queuedInZones.empty());
    object.reset();  // must not reach the freed zone (ASan)
}

} // namespace

// An object that moves itself into another zone as it initialises (re-homed by its Init).
struct SRehomeOnInit : IComponent
{
    SRehomeOnInit(CGameObject* owner, CZone* to) : IComponent(82, owner), to(to) {}
    void Init() override { m_owner->SetZone(to); }
    CZone* to;
};

TEST(ZoneMembership, AnObjectReHomedAsTheZonesInitialiseIsListedInItsNewZoneWhenTheyAreDone)
{
    // The second zone's object moves into the first zone, whose own initialisation has already
    // applied its queues: the level's initialisation step lists it there all the same.
    SQueueWorld w;
    auto object = SolidObject(7);
    object->AddComponent(new SRehomeOnInit(object.get(), w.zones[0]));
    object->SetZone(w.zones[1]);
    w.zones[1]->UpdateAddRemoveLists();
    ASSERT_EQ(1, SQueueWorld::Listed(w.zones[1], object.get()));
    w.level.PreInit(18);
    EXPECT_EQ(w.zones[0], object->GetZone());
    EXPECT_EQ(1, SQueueWorld::Listed(w.zones[0], object.get()));
    EXPECT_EQ(0, SQueueWorld::Listed(w.zones[1], object.get()));
    EXPECT_TRUE(w.zones[0]->GetObjectsToAdd().empty());
}

// A zone passes the program-wide bus's events to the objects in it: a target standing in an
// active zone takes a shot and an explosion raised program-wide, the same target in an
// inactive zone takes nothing, and the zone listens on the program-wide bus only while an
// object in it listens to the type.
namespace {

using vantry::core::vector3df;

constexpr int kRelayFrameMs = 50;

CContainerCapsule RelaySphere(float radius, float height, float factor)
{
    CContainerCapsule e;
    e.m_radius = radius;
    e.m_position[2] = height;
    e.m_damageFactor = factor;
    e.m_flag = true;
    return e;
}

// A target of 100 health (one torso body, factor 1) and a shooter, both in zone 4; the frame
// runs the zone and then the program-wide bus, as the level does.
struct SRelayRoom
{
    SRelayRoom() : target(60), shooter(61), shell(62)
    {
        target.SetPosition(vector3df(0, 400, 0));
        target.m_team = 2;
        healthRecord.m_maxHealth = 100.0f;
        health = new CHealthComponent(&target);
        health->SetTemplate(&healthRecord);
        target.AddComponent(health);
        health->Load(nullptr);
        health->Init();
        record.m_targetable = true;
        record.m_flag2 = true;
        record.m_bodies = {RelaySphere(30.0f, 90.0f, 1.0f)};
        targetable = new CTargetableComponent(&target);
        targetable->SetTemplate(&record);
        target.AddComponent(targetable);
        targetable->Load(nullptr);
        targetable->Init();
        targetable->OnObjActivate();
        targetable->Update(0);
        shooter.m_team = 1;
        zone.RegisterActive();
        target.SetZone(&zone);
        shooter.SetZone(&zone);
        Frames(3);
    }
    ~SRelayRoom()
    {
        target.SetZone(nullptr);
        shooter.SetZone(nullptr);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            zone.Update(kRelayFrameMs);
            bus.UpdateEvents(kRelayFrameMs);
        }
    }
    // A bullet's step through the target's torso, raised program-wide as a flying bullet does.
    void Shoot(float damage)
    {
        EvBulletTravel e;
        e.m_start = vector3df(0, 0, 90);
        e.m_end = vector3df(0, 800, 90);
        e.m_damage = damage;
        e.m_attacker = &shooter;
        e.m_projectile = &shell;
        bus.raiseAsync(e);
    }
    bool ZoneListensTo(unsigned int type) const
    {
        const auto& types = zone.GetGlobalEventTypes();
        return std::find(types.begin(), types.end(), type) != types.end();
    }

    GlobalEventManager bus;
    CZone zone{4};
    CGameObject target;
    CGameObject shooter;
    CGameObject shell;
    CComponentHealth healthRecord;
    CComponentTargetable record;
    CHealthComponent* health = nullptr;
    CTargetableComponent* targetable = nullptr;
};

TEST(ZoneEventRelay, TargetInAnActiveZoneTakesProgramWideShotsAndExplosions)
{
    SRelayRoom room;
    EXPECT_TRUE(room.ZoneListensTo(EV_BULLET_TRAVEL));
    EXPECT_TRUE(room.ZoneListensTo(EV_GRENADE_EXPLODE));
    // Grenades in flight and the hit-capsule switch (52, on which a target re-checks its
    // low-health effect) come the same way.
    EXPECT_TRUE(room.ZoneListensTo(EV_GRENADE_TRAVEL));
    EXPECT_TRUE(room.ZoneListensTo(EV_DEBUG_CAPSULES));

    room.Shoot(40.0f);
    EXPECT_FLOAT_EQ(60.0f, room.health->GetHealth());

    // An explosion at the target's feet with a radius of 1000 and no attacker.
    EvGrenadeExplode blast;
    blast.m_centre = vector3df(0, 400, 0);
    blast.m_damage = 20.0f;
    blast.m_radius = 1000.0f;
    room.bus.raiseAsync(blast);
    EXPECT_LT(room.health->GetHealth(), 60.0f);
    EXPECT_GT(room.health->GetHealth(), 40.0f);
}

TEST(ZoneEventRelay, InactiveZoneDropsTheEventsUntilItIsActiveAgain)
{
    SRelayRoom room;
    room.zone.UnregisterActive();
    room.Frames(1);
    room.Shoot(40.0f);
    EXPECT_FLOAT_EQ(100.0f, room.health->GetHealth());
    // A blast has no shooter whose zone must be awake: only the sleeping zone holds it back.
    EvGrenadeExplode blast;
    blast.m_centre = vector3df(0, 400, 0);
    blast.m_damage = 20.0f;
    blast.m_radius = 1000.0f;
    room.bus.raiseAsync(blast);
    EXPECT_FLOAT_EQ(100.0f, room.health->GetHealth());

    room.zone.RegisterActive();
    room.Frames(1);
    room.Shoot(40.0f);
    EXPECT_FLOAT_EQ(60.0f, room.health->GetHealth());
}

TEST(ZoneEventRelay, ZoneStopsListeningWhenItsLastListenerLeaves)
{
    SRelayRoom room;
    ASSERT_TRUE(room.ZoneListensTo(EV_BULLET_TRAVEL));
    // The target moves to another zone: the first zone has no listener of the type left.
    CZone other{5};
    other.RegisterActive();
    room.target.SetZone(&other);
    for (int i = 0; i < 3; ++i) {
        room.zone.Update(kRelayFrameMs);
        other.Update(kRelayFrameMs);
        room.bus.UpdateEvents(kRelayFrameMs);
    }
    EXPECT_FALSE(room.ZoneListensTo(EV_BULLET_TRAVEL));
    EXPECT_NE(other.GetGlobalEventTypes().end(),
              std::find(other.GetGlobalEventTypes().begin(), other.GetGlobalEventTypes().end(), EV_BULLET_TRAVEL));
    // It is still hit, through the zone it stands in now.
    room.Shoot(40.0f);
    EXPECT_FLOAT_EQ(60.0f, room.health->GetHealth());
    room.target.SetZone(nullptr);
}

TEST(ZoneEventRelay, DestroyedZoneIsNoLongerCalledByTheProgramWideBus)
{
    GlobalEventManager bus;
    CGameObject target(70);
    {
        CZone zone{6};
        zone.RegisterActive();
        // A receiver of the object's own bus makes the object, then the zone, listen.
        struct SCount : IEventRecv
        {
            void onEvent(const IEvent*, const EventManager*) override { ++count; }
            int count = 0;
        } counter;
        target.attach(EV_TARGET_HIT, &counter);
        target.SetZone(&zone);
        target.UpdateEvents(0);
        zone.Update(kRelayFrameMs);
        bus.UpdateEvents(kRelayFrameMs);
        bus.raiseAsync(EvTargetHit(1));
        EXPECT_EQ(1, counter.count);
        target.withdraw(EV_TARGET_HIT, &counter);
        target.UpdateEvents(0);
        target.SetZone(nullptr);
    }
    // The zone withdrew itself when it went: raising the type reaches nobody.
    bus.raiseAsync(EvTargetHit(1));
    bus.UpdateEvents(kRelayFrameMs);
    bus.raiseAsync(EvTargetHit(1));
}

} // namespace

// The zone's cover and attack points: waypoints with the first or the third flag stand in their
// own lists (a waypoint with both in each, with a taken flag of its own there); a query hands out
// the nearest free, enabled point other than the one excluded (cover points only within the
// bound), takes it until it is given back or the zone is reset, and leaves its list in order of
// that query's distance.
namespace {

// A waypoint of the zone at (x, y, z) with the given flags: cover (first) and attack (third).
CWayPointObject* AddFlaggedPoint(CZone& zone, int id, float x, float y, float z, bool cover, bool attack,
                                 bool enabled = true)
{
    auto* w = new CWayPointObject(&zone);
    w->m_id = id;
    w->m_position[0] = x;
    w->m_position[1] = y;
    w->m_position[2] = z;
    w->m_pointFlags[0] = cover;
    w->m_pointFlags[2] = attack;
    zone.AddWayPoint(w);
    w->m_enabled = enabled;
    return w;
}

std::string PointIds(const std::vector<CZone::TWayPoint>& points)
{
    std::string s;
    for (const CZone::TWayPoint& p : points)
        s += std::to_string(p.waypoint->m_id) + (p.taken ? "* " : " ");
    return s;
}

int IdOf(const CWayPointObject* w)
{
    return w != nullptr ? w->m_id : -1;
}

} // namespace

TEST(ZonePoints, CoverAndAttackPointsAreHandedOutNearestFreeFirstAndTakenUntilGivenBack)
{
    CZone zone(1);
    CWayPointObject* far = AddFlaggedPoint(zone, 1, 900, 0, 0, true, true);
    CWayPointObject* high = AddFlaggedPoint(zone, 2, 0, 0, 300, true, false);  // near in x and y, high up
    CWayPointObject* near = AddFlaggedPoint(zone, 3, 100, 0, 0, true, true);
    AddFlaggedPoint(zone, 4, 50, 0, 0, false, true, false);  // disabled
    AddFlaggedPoint(zone, 5, 10, 0, 0, false, false);        // a plain waypoint: in neither list
    EXPECT_EQ("1 2 3 ", PointIds(zone.GetCoverPoints()));
    EXPECT_EQ("1 3 4 ", PointIds(zone.GetAttackPoints()));

    const vector3df at(0, 0, 0);
    // Cover: the nearest in three dimensions (3 at 100, before 2 at 300 up), then the next free
    // one; the bound keeps the far one out.
    EXPECT_EQ(3, IdOf(zone.GetClosestCoverPoint(at, nullptr, 500.0f * 500.0f)));
    EXPECT_EQ("3* 2 1 ", PointIds(zone.GetCoverPoints()));
    EXPECT_EQ(2, IdOf(zone.GetClosestCoverPoint(at, nullptr, 500.0f * 500.0f)));
    EXPECT_EQ(nullptr, zone.GetClosestCoverPoint(at, nullptr, 500.0f * 500.0f));
    EXPECT_EQ(nullptr, zone.GetClosestCoverPoint(at, nullptr, 300.0f * 300.0f)) << "the bound is strict";
    // Attack: its own taken flags (3 is free here), the disabled one and the excluded one passed over.
    EXPECT_EQ(1, IdOf(zone.GetClosestAttackPoint(at, near)));
    EXPECT_EQ(3, IdOf(zone.GetClosestAttackPoint(at, nullptr)));
    EXPECT_EQ(nullptr, zone.GetClosestAttackPoint(at, nullptr));

    // Given back: free again, in that list only.
    zone.ResetCoverPoint(high);
    zone.ResetAttackPoint(far);
    zone.ResetAttackPoint(nullptr);
    EXPECT_EQ("3* 2 1 ", PointIds(zone.GetCoverPoints()));
    EXPECT_EQ("4 3* 1 ", PointIds(zone.GetAttackPoints()));
    EXPECT_EQ(2, IdOf(zone.GetClosestCoverPoint(at, nullptr, FLT_MAX)));
    // The zone's reset frees every point of every list.
    zone.Reset();
    EXPECT_EQ("3 2 1 ", PointIds(zone.GetCoverPoints()));
    EXPECT_EQ("4 3 1 ", PointIds(zone.GetAttackPoints()));
}

// The zones' initialisation (at the level's start and after a respawn) frees every point of
// every list: no enemy holds one when the zones start.
TEST(ZonePoints, TheZonesInitialisationFreesEveryPointOfEveryList)
{
    SQueueWorld world;
    CZone& zone = *world.zones[0];
    AddFlaggedPoint(zone, 1, 100, 0, 0, true, true)->m_startEnabled = true;
    CWayPointObject* jump = new CWayPointObject(&zone);
    jump->m_id = 2;
    jump->m_pointFlags[3] = true;
    zone.AddWayPoint(jump);
    jump->m_enabled = true;
    const vector3df at(0, 0, 0);
    ASSERT_EQ(1, IdOf(zone.GetClosestCoverPoint(at, nullptr, FLT_MAX)));
    ASSERT_EQ(1, IdOf(zone.GetClosestAttackPoint(at, nullptr)));
    ASSERT_EQ(1u, zone.GetJumpPoints().size());
    zone.GetJumpPoints()[0].taken = true;  // an enemy jumping there holds it
    ASSERT_EQ("1* ", PointIds(zone.GetCoverPoints()));
    ASSERT_EQ("1* ", PointIds(zone.GetAttackPoints()));

    world.level.GetZonesManager()->Init();
    EXPECT_EQ("1 ", PointIds(zone.GetCoverPoints()));
    EXPECT_EQ("1 ", PointIds(zone.GetAttackPoints()));
    EXPECT_EQ("2 ", PointIds(zone.GetJumpPoints()));
    EXPECT_EQ(1, IdOf(zone.GetClosestCoverPoint(at, nullptr, FLT_MAX))) << "handed out again";
}

// A room is awake (updates its objects) while it is seen or while objects hold it, as an enemy
// that fights in it does. The count of those holds through what re-initialises and resets the
// holders: the rooms' initialisation, a spawner taking a pooled object again, the pool taking
// it back during the level's frame, and a restart from a checkpoint.
namespace {

constexpr int kEnemyTemplate = 700;

// Counts its object's updates.
struct SUpdateCounter : IComponent
{
    explicit SUpdateCounter(CGameObject* owner) : IComponent(9003, owner) {}
    void Update(int) override { ++updates; }
    int updates = 0;
};

// An enemy's brain, as far as its room is concerned: awake from its Init on (it has seen the
// player), it holds its room; with a life it gives its pooled object back after that many ms.
struct SWaker : IComponent
{
    SWaker(CGameObject* owner, int lifeMs) : IComponent(9002, owner), life(lifeMs) {}
    void Init() override { GetOwner()->KeepCrtZoneActive(true); }
    void ResetComponent() override { age = 0; }
    void Update(int dt) override
    {
        age += dt;
        if (life > 0 && age >= life)
            GetOwner()->ReqInvalidate();
    }
    int life;
    int age = 0;
};

// A level of two rooms, none seen, with a crate in room 1 that counts the updates it gets.
struct SRooms
{
    SRooms()
    {
        CZonesManager& zones = *level.GetZonesManager();
        room = zones.AddZone(std::make_unique<CZone>(1));
        other = zones.AddZone(std::make_unique<CZone>(2));
        crate.AddComponent(counter);
        crate.SetZone(room);
        zones.Init();
    }
    ~SRooms()
    {
        level.ResetPools();
        crate.SetZone(nullptr);
        level.GetZonesManager()->UpdateAddRemoveLists();
    }
    // One frame of the rooms; whether room 1 updated its objects in it.
    bool RoomRuns()
    {
        const int before = counter->updates;
        level.GetZonesManager()->Update(50);
        return counter->updates != before;
    }
    // A pool of one enemy of kEnemyTemplate.
    void AddEnemyPool()
    {
        const std::vector<unsigned char> bytes = golfile::WriteLibrary({{kEnemyTemplate, "enemy", {}, {{0, true, golfile::BaseRecord(-1, 0.0f)}}}});
        manager = std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
        poolRecord.m_pools = {{kEnemyTemplate, -1, 1, 0}};
        level.Create(&poolRecord, manager.get());
        level.RequestElementById(kEnemyTemplate);
        level.InitPools(0, 1);
    }

    CLevel level;
    CZone* room = nullptr;
    CZone* other = nullptr;
    CGameObject crate{40};
    SUpdateCounter* counter = new SUpdateCounter(&crate);
    std::unique_ptr<CGameObjectManager> manager;
    CComponentLevelPool poolRecord;
};

TEST(RoomWake, AnObjectInitialisedAgainHoldsItsRoomOnceAndLetsItSleep)
{
    struct SCase { const char* what; void (*reinit)(SRooms&, CGameObject&); };
    static const SCase Cases[] = {
        {"the rooms initialise again", [](SRooms& r, CGameObject&) { r.level.GetZonesManager()->Init(); }},
        {"a spawner resets it and initialises it", [](SRooms& r, CGameObject& o) {
             o.ResetObject();
             o.Init(r.room);
         }},
        {"initialised twice in its room", [](SRooms& r, CGameObject& o) {
             o.Init(r.room);
             o.Init(r.room);
         }},
    };
    for (const SCase& c : Cases) {
        SRooms r;
        CGameObject guard{50};
        auto* brain = new SWaker(&guard, 0);
        guard.AddComponent(brain);
        guard.SetZone(r.room);
        guard.Init(r.room);
        EXPECT_TRUE(r.RoomRuns()) << c.what << ": the guard's hold wakes its room";

        c.reinit(r, guard);
        r.level.GetZonesManager()->UpdateAddRemoveLists();
        EXPECT_EQ(1, r.room->m_activeCount) << c.what << ": one guard, one hold";
        guard.KeepCrtZoneActive(false);  // it gives up the fight
        EXPECT_EQ(0, r.room->m_activeCount) << c.what;
        EXPECT_FALSE(r.RoomRuns()) << c.what << ": the room sleeps once its only holder let go";
        guard.SetZone(nullptr);
        r.level.GetZonesManager()->UpdateAddRemoveLists();
    }
}

// A spawner's enemy from the level's pool: it holds the room while it lives, and its pool takes
// it back during the level's frame. Taken again it holds the room once more, and no longer after
// it has gone back a second time.
TEST(RoomWake, APooledEnemyGivenBackInTheLevelsFrameLetsItsRoomSleep)
{
    SRooms r;
    r.AddEnemyPool();
    CGameObject* enemy = r.level.GetElementById(kEnemyTemplate);
    ASSERT_NE(nullptr, enemy);
    enemy->AddComponent(new SWaker(enemy, 200));
    for (int life = 0; life < 2; ++life) {
        if (life == 1) {
            ASSERT_EQ(enemy, r.level.GetElementById(kEnemyTemplate)) << "the pool hands out its one enemy again";
            enemy->ResetObject();
        }
        enemy->SetZone(r.room);
        enemy->Init(r.room);
        EXPECT_EQ(1, r.room->m_activeCount) << "life " << life;
        int frames = 0;
        while (enemy->m_inUse && frames < 20) {
            EXPECT_TRUE(r.RoomRuns()) << "life " << life << ", frame " << frames;
            r.level.Update(50);
            ++frames;
        }
        ASSERT_FALSE(enemy->m_inUse) << "life " << life << ": its pool took it back";
        EXPECT_EQ(0, r.room->m_activeCount) << "life " << life;
        EXPECT_FALSE(r.RoomRuns()) << "life " << life << ": the room sleeps again";
    }
}

// A restart from a checkpoint resets the rooms, then the player. Whatever held a room before it
// (the room seen, an enemy placed in it, one from a pool, the player standing in it), the room
// sleeps after it and is woken and let sleep again by one hold, never left below zero.
TEST(RoomWake, ARestartFromACheckpointLeavesEveryRoomAsleepAndCountingRight)
{
    enum EHolder { SEEN, PLACED, POOLED, PLAYER };
    struct SCase { const char* what; EHolder holder; bool seen; };
    static const SCase Cases[] = {
        {"the room seen", SEEN, true},
        {"an enemy placed in it", PLACED, false},
        {"an enemy placed in it, seen", PLACED, true},
        {"an enemy from a pool", POOLED, false},
        {"the player standing in it", PLAYER, false},
        {"the player standing in it, seen", PLAYER, true},
    };
    for (const SCase& c : Cases) {
        SRooms r;
        r.AddEnemyPool();
        CGameObject player{1};
        player.m_isPlayer = true;  // as its player component makes it: in no room's list
        r.level.SetPlayer(&player);
        CGameObject placed{51};
        placed.SetZone(r.room);
        r.level.GetZonesManager()->Init();
        CGameObject* holder = nullptr;
        switch (c.holder) {
        case SEEN: break;
        case PLACED: holder = &placed; break;
        case POOLED:
            holder = r.level.GetElementById(kEnemyTemplate);
            ASSERT_NE(nullptr, holder);
            holder->SetZone(r.room);
            break;
        case PLAYER:
            holder = &player;
            player.SetZone(r.room);
            break;
        }
        if (c.seen)
            r.room->ForceVisible();
        if (holder != nullptr)
            holder->KeepCrtZoneActive(true);
        ASSERT_TRUE(r.RoomRuns()) << c.what;

        r.level.RespawnInit();
        EXPECT_EQ(0, r.room->m_activeCount) << c.what;
        EXPECT_EQ(0, r.other->m_activeCount) << c.what;
        EXPECT_FALSE(r.RoomRuns()) << c.what << ": asleep after the restart";

        // The same holder (the level's player, or an enemy back in the room) holds it again.
        CGameObject* again = holder != nullptr ? holder : &placed;
        if (again->m_pool != nullptr && !again->m_inUse) {
            ASSERT_EQ(again, r.level.GetElementById(kEnemyTemplate)) << c.what;
        }
        again->SetZone(r.room);
        r.level.GetZonesManager()->UpdateAddRemoveLists();
        again->KeepCrtZoneActive(true);
        EXPECT_EQ(1, r.room->m_activeCount) << c.what;
        EXPECT_TRUE(r.RoomRuns()) << c.what;
        again->KeepCrtZoneActive(false);
        EXPECT_EQ(0, r.room->m_activeCount) << c.what;
        EXPECT_FALSE(r.RoomRuns()) << c.what;

        r.level.SetPlayer(nullptr);
        player.SetZone(nullptr);
        placed.SetZone(nullptr);
        r.level.GetZonesManager()->UpdateAddRemoveLists();
    }
}

} // namespace
