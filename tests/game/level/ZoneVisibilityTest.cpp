// Zones seen through portals: the camera walking through the four-room level, rings, occlusion
// pairs, closed portals, meta zones, teleports, the portal tests themselves and the zones'
// activity events.
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/IComponent.h"
#include "tools/levelfile/lib/LevelWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>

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
        std::set<int> expected;
        for (int r = current; r <= (opened ? 4 : 3); ++r)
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
    // Visible and invisible again between two updates: nothing.
    zone.ForceVisible();
    zone.SetInvisible();
    zone.Update(50);
    EXPECT_EQ("", counter->events);
    zone.ForceVisible();
    zone.Update(50);
    zone.Update(50);
    zone.RegisterActive();  // a second holder: no new event
    zone.Update(50);
    EXPECT_EQ("21 ", counter->events);
    zone.SetInvisible();
    zone.UnregisterActive();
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
