// Meshes: building the connectivity of generated spheres, with and without welding, against a
// hashed edge table that finds the same edges; and generating spheres of growing size. The
// connectivity searches its edges linearly, so its cost grows with the square of the edges:
// the comparison shows from which mesh size that matters.
#include "engine/core/InitSteps.h"
#include "engine/scene/CMeshConnectivity.h"
#include "engine/scene/GeometryCreator.h"
#include "engine/video/CNullDriver.h"

#include <benchmark/benchmark.h>

#include <unordered_map>

namespace {

using namespace vantry;

// Kept to the end of the program: buffers released from a static destructor would outlive
// the engine's buffer registry.
video::IVideoDriver* driver()
{
    static video::CNullDriver* d = nullptr;
    if (!d) {
        vantry::init();
        d = new video::CNullDriver(static_cast<IDevice*>(nullptr));
    }
    return d;
}

intrusive_ptr<scene::CMeshBuffer> sphere(int rings)
{
    return scene::createSphereMesh(1, driver(), 1.f, u32(2 * rings), u32(rings))->getMeshBuffer(0);
}

void ConnectivityLinear(benchmark::State& state, bool weld)
{
    const intrusive_ptr<scene::CMeshBuffer> mb = sphere(int(state.range(0)));
    for (auto _ : state) {
        scene::CMeshConnectivity con(mb);
        con.creatEdgeList(weld);
        benchmark::DoNotOptimize(con.getEdges().size());
    }
    state.counters["faces"] = double(mb->Primitives.IndexCount / 3);
}

// The reference: the same edges (without welding) found through a hash table of keys.
void ConnectivityHashed(benchmark::State& state)
{
    const intrusive_ptr<scene::CMeshBuffer> mb = sphere(int(state.range(0)));
    const u16* indices = static_cast<const u16*>(mb->Primitives.IndexBuffer->getData());
    const u32 faces = mb->Primitives.IndexCount / 3;
    for (auto _ : state) {
        std::unordered_map<u32, scene::CMeshConnectivity::SEdge> edges;
        edges.reserve(3 * faces);
        for (u32 f = 0; f < faces; ++f)
            for (u32 e = 0; e < 3; ++e) {
                const u16 a = indices[3 * f + e], b = indices[3 * f + (e + 1) % 3];
                const u32 key = u32(std::min(a, b)) | (u32(std::max(a, b)) << 16);
                edges[key].FaceCount < 2 ? (void)++edges[key].FaceCount : (void)0;
            }
        benchmark::DoNotOptimize(edges.size());
    }
    state.counters["faces"] = double(faces);
}

void SphereGeneration(benchmark::State& state)
{
    const u32 rings = u32(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(scene::createSphereMesh(0x60003, driver(), 1.f, 2 * rings, rings));
    state.counters["vertices"] = double(rings * (2 * rings + 1) + 2);
}

BENCHMARK_CAPTURE(ConnectivityLinear, plain, false)->Arg(8)->Arg(32)->Arg(64);
BENCHMARK_CAPTURE(ConnectivityLinear, welded, true)->Arg(8)->Arg(32)->Arg(64);
BENCHMARK(ConnectivityHashed)->Arg(8)->Arg(32)->Arg(64);
BENCHMARK(SphereGeneration)->Arg(8)->Arg(32)->Arg(64);

} // namespace
