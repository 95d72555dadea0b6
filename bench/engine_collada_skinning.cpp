// Software skinning: the engine's CPU blend (palette entries by index from the skin records,
// checked indices, the weight list ended by the first zero weight, positions and normals)
// against a plain weighted-matrix loop over the same vertices, indices and weights (no checks,
// always four influences). 10,000 vertices, 40 joints, 4 influences. Reported as vertices per
// second.
#include "engine/collada/ColladaSkinning.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace vantry;
using namespace vantry::collada::detail;

const u32 Vertices = 10000;
const u32 Joints = 40;
const u32 Influences = 4;

struct SSkinData
{
    std::vector<core::matrix4> palette;
    std::vector<u8> records;
    std::vector<f32> positions, normals, outPositions, outNormals;

    SSkinData()
    {
        palette.resize(Joints);
        for (u32 j = 0; j < Joints; ++j) {
            core::matrix4& m = palette[j];
            m.makeIdentity();
            const f32 a = 0.05f * f32(j);
            m[0] = std::cos(a), m[1] = std::sin(a), m[4] = -std::sin(a), m[5] = std::cos(a);
            m[12] = 0.1f * f32(j), m[13] = 0.2f, m[14] = -0.1f * f32(j);
            m.setIdentityFlag(false);
        }
        const u32 stride = SkinRecordStride(Influences);
        records.resize(size_t(Vertices) * stride);
        positions.resize(3 * size_t(Vertices));
        normals.resize(3 * size_t(Vertices));
        for (u32 v = 0; v < Vertices; ++v) {
            u8* r = &records[size_t(v) * stride];
            const f32 w[4] = {0.4f, 0.3f, 0.2f, 0.1f};
            for (u32 k = 0; k < 4; ++k) {
                r[k] = u8((v + 7 * k) % Joints);
                std::memcpy(r + 4 + 4 * k, &w[k], 4);
            }
            for (u32 c = 0; c < 3; ++c) {
                positions[3 * v + c] = f32((v * (c + 3)) % 101) * 0.01f;
                normals[3 * v + c] = c == 1 ? 1.f : 0.f;
            }
        }
        outPositions.resize(positions.size());
        outNormals.resize(normals.size());
    }
};

SSkinData& data()
{
    static SSkinData d;
    return d;
}

void BM_EngineSoftwareSkinning(benchmark::State& state)
{
    SSkinData& d = data();
    for (auto _ : state) {
        SkinVertices(d.palette, d.records.data(), Influences, d.positions.data(),
                     d.normals.data(), 0, Vertices, d.outPositions.data(), d.outNormals.data());
        benchmark::DoNotOptimize(d.outPositions.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Vertices);
}
BENCHMARK(BM_EngineSoftwareSkinning);

// The floor: four weighted 3 x 4 matrices a vertex, no checks.
void BM_PlainWeightedMatrixLoop(benchmark::State& state)
{
    SSkinData& d = data();
    const u32 stride = SkinRecordStride(Influences);
    for (auto _ : state) {
        for (u32 v = 0; v < Vertices; ++v) {
            const u8* r = &d.records[size_t(v) * stride];
            const f32* p = &d.positions[3 * size_t(v)];
            const f32* n = &d.normals[3 * size_t(v)];
            f32 P[3] = {0, 0, 0}, N[3] = {0, 0, 0};
            for (u32 k = 0; k < 4; ++k) {
                f32 w;
                std::memcpy(&w, r + 4 + 4 * k, 4);
                const core::matrix4& m = d.palette[r[k]];
                for (u32 c = 0; c < 3; ++c) {
                    P[c] += w * (m[c] * p[0] + m[4 + c] * p[1] + m[8 + c] * p[2] + m[12 + c]);
                    N[c] += w * (m[c] * n[0] + m[4 + c] * n[1] + m[8 + c] * n[2]);
                }
            }
            std::memcpy(&d.outPositions[3 * size_t(v)], P, sizeof(P));
            std::memcpy(&d.outNormals[3 * size_t(v)], N, sizeof(N));
        }
        benchmark::DoNotOptimize(d.outPositions.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Vertices);
}
BENCHMARK(BM_PlainWeightedMatrixLoop);

} // namespace
