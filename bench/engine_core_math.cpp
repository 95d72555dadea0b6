// Speed of the matrix work that scene updates and skinning repeat every frame: products,
// inversion and point transforms over large vertex runs.
#include "engine/core/CMatrix4.h"
#include "engine/core/aabbox3d.h"
#include "engine/core/computeBoundingBox.h"
#include "engine/core/quaternion.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace vantry;
using vantry::core::aabbox3df;
using vantry::core::computeBoundingBox;
using vantry::core::matrix4;
using vantry::core::quaternion;
using vantry::core::vector3df;

namespace {

// Turns one seed into a rotation and a translation with no scale set: seed 10 gives 10, 20 and 30
// degrees and the offset (10, -10, 5).
matrix4 SomeTransform(f32 seed)
{
    matrix4 m;
    m.setRotationDegrees(vector3df(seed, 2.0f * seed, 3.0f * seed));
    m.setTranslation(vector3df(seed, -seed, 0.5f * seed));
    return m;
}

void BM_MatrixMultiply(benchmark::State& state)
{
    matrix4 a = SomeTransform(10.0f);
    const matrix4 b = SomeTransform(20.0f);
    for (auto _ : state) {
        // The product is fed back as the left operand, so each multiplication waits for the one
        // before and none can be moved out of the loop.
        a = a * b;
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_MatrixMultiply);

void BM_MatrixInverse(benchmark::State& state)
{
    const matrix4 a = SomeTransform(10.0f);
    matrix4 out(matrix4::EM4CONST_NOTHING);
    for (auto _ : state) {
        // The return value and the written matrix are both kept, so neither part of the work can
        // be dropped.
        benchmark::DoNotOptimize(a.getInverse(out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MatrixInverse);

void BM_TransformVectors(benchmark::State& state)
{
    const matrix4 m = SomeTransform(30.0f);
    std::vector<vector3df> points(state.range(0));
    for (size_t i = 0; i < points.size(); ++i)
        points[i].set(f32(i), f32(i % 7), f32(i % 13));
    for (auto _ : state) {
        // Points are overwritten in place: a pass starts from the results of the previous one, not
        // from the values set above.
        for (vector3df& p : points)
            m.transformVect(p);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TransformVectors)->Arg(1024)->Arg(65536);

void BM_QuaternionToMatrix(benchmark::State& state)
{
    const quaternion q(0.3f, 0.2f, 0.1f);
    matrix4 m(matrix4::EM4CONST_NOTHING);
    for (auto _ : state) {
        q.getMatrix(m);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_QuaternionToMatrix);

void BM_BoundingBoxOfFloatPositions(benchmark::State& state)
{
    std::vector<f32> data(state.range(0) * 8);  // position, normal, uv: 32-byte stride
    // Values run from -50 to 50. A component recurs every 8 floats, and 8 shares no factor with
    // 101, so each axis meets all 101 values and the box spans -50 to 50.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = f32(i % 101) - 50.0f;
    aabbox3df box;
    for (auto _ : state) {
        computeBoundingBox(data.data(), video::EVAVT_FLOAT, 3, 32, u32(state.range(0)), box);
        benchmark::DoNotOptimize(box);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BoundingBoxOfFloatPositions)->Arg(65536);

} // namespace
