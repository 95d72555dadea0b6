// Scene collision queries on a 20,000-triangle terrain (a 100 x 100 grid of rolling hills):
// vertical segment hits and ellipsoid slides (a step with gravity) through the scene collision
// manager, whose selector hands over only the triangles near the query's box, against the same
// tests run over every triangle of the terrain. The comparison shows what the box query saves.
#include "engine/core/InitSteps.h"
#include "engine/scene/CSceneCollisionManager.h"
#include "engine/video/CNullDriver.h"
#include "tests/support/TriangleListSelector.h"

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cmath>

namespace {

using namespace vantry;
using vantry::core::vector3df;

const int GridSize = 100;

f32 height(f32 x, f32 z) { return 5.0f * std::sin(x * 0.1f) * std::cos(z * 0.1f); }

// The terrain's triangles, faces up.
const std::vector<core::triangle3df>& terrain()
{
    static std::vector<core::triangle3df> triangles;
    if (triangles.empty()) {
        for (int i = 0; i < GridSize; ++i)
            for (int k = 0; k < GridSize; ++k) {
                const f32 x = f32(i), z = f32(k);
                const vector3df a(x, height(x, z), z), b(x + 1, height(x + 1, z), z);
                const vector3df c(x + 1, height(x + 1, z + 1), z + 1), d(x, height(x, z + 1), z + 1);
                triangles.push_back(core::triangle3df(a, b, c));
                triangles.push_back(core::triangle3df(a, c, d));
            }
    }
    return triangles;
}

// Every triangle for every query: the brute-force side of the slide comparison.
class CAllTrianglesSelector : public test::CTriangleListSelector
{
public:
    using CTriangleListSelector::CTriangleListSelector;
    void collectTrianglesNearBox(core::triangle3df* out, s32 capacity, s32& outCount,
                                 const core::aabbox3df&,
                                 const core::CMatrix4<f32>* transform) const override
    {
        getTriangles(out, capacity, outCount, transform);
    }
};

struct SSceneCollisionWorld
{
    SSceneCollisionWorld() : Collision(nullptr, nullptr)
    {
        vantry::init();
        Near = new test::CTriangleListSelector(terrain());
        All = new CAllTrianglesSelector(terrain());
    }
    scene::CSceneCollisionManager Collision;
    test::CTriangleListSelector* Near;
    CAllTrianglesSelector* All;
};

// Kept to the end of the program.
SSceneCollisionWorld& world()
{
    static SSceneCollisionWorld* w = new SSceneCollisionWorld();
    return *w;
}

// Query points spread over the terrain by a fixed sequence.
vector3df spot(u32 i)
{
    const u32 h = i * 2654435761u;
    return vector3df(f32(h % 9700) / 100.0f + 1.5f, 0, f32((h / 9700) % 9700) / 100.0f + 1.5f);
}

void SegmentHitsThroughManager(benchmark::State& state)
{
    SSceneCollisionWorld& w = world();
    u32 i = 0, hits = 0;
    for (auto _ : state) {
        const vector3df p = spot(i++);
        vector3df point;
        core::triangle3df triangle;
        hits += w.Collision.getCollisionPoint(core::line3df(p.X, 20, p.Z, p.X, -20, p.Z), w.Near,
                                              point, triangle);
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
}

// The same segment test over every triangle: nearest plane hit inside a triangle.
void SegmentHitsBruteForce(benchmark::State& state)
{
    const std::vector<core::triangle3df>& triangles = terrain();
    u32 i = 0, hits = 0;
    for (auto _ : state) {
        const vector3df p = spot(i++);
        const core::line3df segment(p.X, 20, p.Z, p.X, -20, p.Z);
        f32 nearest = FLT_MAX;
        bool hit = false;
        for (const core::triangle3df& t : triangles) {
            vector3df point;
            if (t.getIntersectionWithLimitedLine(segment, point)) {
                const f32 d = point.getDistanceFromSQ(segment.start);
                if (d < nearest) {
                    nearest = d;
                    hit = true;
                }
            }
        }
        hits += hit;
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
}

void EllipsoidSlides(benchmark::State& state, bool allTriangles)
{
    SSceneCollisionWorld& w = world();
    scene::ITriangleSelector* selector = allTriangles ? static_cast<scene::ITriangleSelector*>(w.All)
                                                      : w.Near;
    u32 i = 0;
    f32 sum = 0;
    for (auto _ : state) {
        const vector3df p = spot(i++);
        core::triangle3df triangle;
        bool falling = false;
        const vector3df start(p.X, height(p.X, p.Z) + 1.5f, p.Z);
        sum += w.Collision
                   .getCollisionResultPosition(selector, start, vector3df(0.5f, 1, 0.5f),
                                               vector3df(0.3f, 0, 0.2f), triangle, falling,
                                               0.0005f, vector3df(0, -0.2f, 0))
                   .Y;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(SegmentHitsThroughManager);
BENCHMARK(SegmentHitsBruteForce);
BENCHMARK_CAPTURE(EllipsoidSlides, ThroughManager, false);
BENCHMARK_CAPTURE(EllipsoidSlides, BruteForce, true);

} // namespace
