// Collision and navigation: ray, box and ellipsoid queries on a 50,000-triangle level (a
// bumpy terrain of small triangles in one static component, indexed by its loose octree)
// against a brute-force loop that tests every triangle the same way; and cross-zone paths
// built per second over a row of zones with strip meshes.
#include "game/app/CMemoryStream.h"
#include "game/collision/CCollisionComponent.h"
#include "game/collision/CCollisionManager.h"
#include "game/collision/CNavMesh.h"
#include "game/collision/CNavPath.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "platform/Rand.h"
#include "tools/navfile/lib/NavWriter.h"

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>
#include <memory>

using vantry::core::aabbox3df;
using vantry::core::triangle3df;
using vantry::core::vector3df;

namespace {

// 158 x 158 quads of 20 x 20 units with a gentle height field: 49,928 triangles.
struct SLevel
{
    // A dynamic component is not indexed: every query that meets its box takes all of its
    // triangles, which makes it the brute-force twin of the static one.
    explicit SLevel(bool indexed)
    {
        navfile::SCollisionRecord terrain;
        terrain.isStatic = indexed;
        const int n = 158;
        auto height = [](int x, int y) { return 20.0f * std::sin(0.3f * x) * std::cos(0.2f * y); };
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const vector3df p0(20.0f * x, 20.0f * y, height(x, y));
                const vector3df p1(20.0f * (x + 1), 20.0f * y, height(x + 1, y));
                const vector3df p2(20.0f * (x + 1), 20.0f * (y + 1), height(x + 1, y + 1));
                const vector3df p3(20.0f * x, 20.0f * (y + 1), height(x, y + 1));
                terrain.AddQuad(p0, p1, p2, p3, vector3df(0, 0, 1));
            }
        bytes = navfile::WriteCollisionRecord(terrain);
        CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
        component = new CCollisionComponent(&object);
        object.AddComponent(component);
        component->Load(&stream);
        component->Init();
    }
    CLevel level;
    CGameObject object{1};
    CCollisionComponent* component = nullptr;
    std::vector<std::uint8_t> bytes;
};

SLevel& Level()
{
    static SLevel* level = new SLevel(true);
    return *level;
}

SLevel& UnindexedLevel()
{
    static SLevel* level = new SLevel(false);
    return *level;
}

vector3df RandomPoint(float z)
{
    return vector3df(3160.0f * platform::Rand() / 32767.0f, 3160.0f * platform::Rand() / 32767.0f, z);
}

// The ray test of the collision world, over every triangle: the nearest front-face hit.
bool BruteRay(const std::vector<triangle3df>& triangles, const vector3df& s, const vector3df& e, vector3df& hit)
{
    vector3df d = e - s;
    const float lengthSQ = d.getLengthSQ();
    d.normalize();
    float best = FLT_MAX;
    bool found = false;
    for (const triangle3df& t : triangles) {
        vector3df n = (t.pointC - t.pointA).crossProduct(t.pointB - t.pointA);
        if (n.dotProduct(d) > 0.0f)
            continue;
        n.normalize();
        const float nd = n.dotProduct(d);
        if (!(std::fabs(nd) > 1e-6f))
            continue;
        const vector3df x = s + d * (-(n.dotProduct(s) - n.dotProduct(t.pointA)) / nd);
        if (!t.isPointInside(x))
            continue;
        const float dist = (x - s).getLengthSQ();
        if (dist < lengthSQ && dist < best) {
            best = dist;
            hit = x;
            found = true;
        }
    }
    return found;
}

void BM_RayOctree(benchmark::State& state)
{
    SLevel& level = Level();
    platform::SRand(3);
    vector3df hit;
    triangle3df triangle;
    for (auto _ : state) {
        const vector3df a = RandomPoint(200.0f);
        benchmark::DoNotOptimize(level.level.GetCollisionManager()->CollideRayWithWorld(
            a, a + vector3df(150, 90, -400), hit, triangle, nullptr));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RayOctree);

void BM_RayBruteForce(benchmark::State& state)
{
    SLevel& level = Level();
    platform::SRand(3);
    vector3df hit;
    for (auto _ : state) {
        const vector3df a = RandomPoint(200.0f);
        benchmark::DoNotOptimize(BruteRay(level.component->m_worldTriangles, a, a + vector3df(150, 90, -400), hit));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RayBruteForce);

void BM_BoxOctree(benchmark::State& state)
{
    SLevel& level = Level();
    platform::SRand(5);
    for (auto _ : state) {
        const vector3df c = RandomPoint(0.0f);
        benchmark::DoNotOptimize(
            level.level.GetCollisionManager()->CollideBoxWithWorld(aabbox3df(c - vector3df(60, 60, 60), c + vector3df(60, 60, 60))).size());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BoxOctree);

void BM_BoxBruteForce(benchmark::State& state)
{
    SLevel& level = Level();
    platform::SRand(5);
    std::vector<triangle3df> result;
    for (auto _ : state) {
        const vector3df c = RandomPoint(0.0f);
        const aabbox3df box(c - vector3df(60, 60, 60), c + vector3df(60, 60, 60));
        result.clear();
        for (const triangle3df& t : level.component->m_worldTriangles) {
            aabbox3df tb(t.pointA);
            tb.addInternalPoint(t.pointB);
            tb.addInternalPoint(t.pointC);
            if (tb.intersectsWithBox(box))
                result.push_back(t);
        }
        benchmark::DoNotOptimize(result.size());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BoxBruteForce);

// A walking step of 8 units with gravity: the same query over the indexed level and over its
// unindexed twin (every triangle gathered and swept).
void Ellipsoid(benchmark::State& state, SLevel& level)
{
    CCollisionManager& world = *level.level.GetCollisionManager();
    platform::SRand(9);
    const vector3df radii(30, 30, 90);
    for (auto _ : state) {
        const vector3df a = RandomPoint(25.0f);
        vector3df out, ground;
        bool noGround = false;
        world.CollideEllipsoidWithWorld(a, a + vector3df(8, 3, 0), radii, out, ground, noGround, true);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
void BM_EllipsoidOctree(benchmark::State& state) { Ellipsoid(state, Level()); }
void BM_EllipsoidAllTriangles(benchmark::State& state) { Ellipsoid(state, UnindexedLevel()); }
BENCHMARK(BM_EllipsoidOctree);
BENCHMARK(BM_EllipsoidAllTriangles);

// Cross-zone paths: eight zones in a row, each a strip of 20 cells, one portal between
// neighbours; a path from the first zone to the last.
void BM_CrossZonePaths(benchmark::State& state)
{
    CLevel level;
    CZonesManager* zm = level.GetZonesManager();
    std::vector<CZone*> zones;
    for (int i = 0; i < 8; ++i) {
        CZone* zone = zm->AddZone(std::make_unique<CZone>(i + 1));
        std::vector<std::uint8_t> bytes = navfile::WriteNavMeshRecord(
            navfile::SampleStrip(300.0f * static_cast<float>(i), 300.0f * static_cast<float>(i + 1), 10));
        CMemoryStream stream(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
        level.LoadNavMeshRecord(&stream, zone);
        zones.push_back(zone);
    }
    for (int i = 0; i + 1 < 8; ++i) {
        CZonePortal* p = zm->AddPortal(std::make_unique<CZonePortal>(i + 1));
        const float x = 300.0f * static_cast<float>(i + 1);
        p->m_zoneA = zones[static_cast<std::size_t>(i)];
        p->m_zoneB = zones[static_cast<std::size_t>(i + 1)];
        p->m_corners[0] = vector3df(x, 0, 100);
        p->m_corners[1] = vector3df(x, 100, 100);
        p->m_corners[2] = vector3df(x, 0, 0);
        p->m_corners[3] = vector3df(x, 100, 0);
        p->InitCrossing(*zm);
        p->m_zoneA->AddPortal(p);
        p->m_zoneB->AddPortal(p);
    }
    CNavPath path;
    for (auto _ : state)
        benchmark::DoNotOptimize(path.Set(zones.front(), vector3df(20, 30, 0), zones.back(), vector3df(2380, 70, 0), false));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CrossZonePaths);

} // namespace
