// The zone's cover and attack points: waypoints with the first or the third flag stand in their
// own lists (a waypoint with both in each, with a taken flag of its own there); a query hands out
// the nearest free, enabled point other than the one excluded (cover points only within the
// bound), takes it until it is given back or the zone is reset, and leaves its list in order of
// that query's distance.
#include "game/level/CZone.h"
#include "game/objects/CWayPointObject.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>

using vantry::core::vector3df;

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
