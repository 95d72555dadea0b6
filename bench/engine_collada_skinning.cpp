// Software skinning: the engine's CPU blend (palette entries by index from the skin records,
// checked indices, the weight list ended by the first zero weight, positions and normals)
// against a plain weighted-matrix loop over the same vertices, indices and weights (no checks,
// always four influences). 10,000 vertices, 40 joints, 4 influences. Reported as vertices per
// second.
//
// Software against hardware: a frame of the written walking character (built by scene
// construction on the OpenGL ES driver on a headless Mesa context) animated, skinned and drawn
// by the scene manager with each technique of the effect "Skinning": on the processor, or in the
// vertex shader from a bone texture, a matrix palette or dual quaternions. Reported as frames
// per second (each frame waits for GL to finish).
#include "engine/collada/ColladaSkinning.h"
#include "engine/core/InitSteps.h"
#include "platform/GLSurface.h"
#include "tools/skindemo/SkinDemo.h"

#include <GLES2/gl2.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace vantry;
using vantry::collada::detail::SkinRecordStride;
using vantry::collada::detail::SkinVertices;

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

// One device on a headless surface for the frame benchmarks, made on first use.
struct SCharacterScene
{
    SCharacterScene()
    {
        vantry::init();
        platform::SGLSurfaceParameters p;
        p.AllowWindow = false;
        Surface = platform::GLSurface::Create(p);
        if (Surface)
            Demo.reset(new skindemo::CSkinDemo("bench_skinning"));
    }
    std::unique_ptr<platform::GLSurface> Surface;
    std::unique_ptr<skindemo::CSkinDemo> Demo;
};

// Kept to the end of the process: torn down among the statics at exit, the device would
// outlive the engine's own static registries.
SCharacterScene& characterScene()
{
    static SCharacterScene* scene = new SCharacterScene();
    return *scene;
}

void BM_CharacterFrame(benchmark::State& state, const char* technique)
{
    SCharacterScene& scene = characterScene();
    if (!scene.Demo || !scene.Demo->isOpen() || !scene.Demo->open("character.bdae", technique)) {
        state.SkipWithError("no GL device or no character");
        return;
    }
    video::IVideoDriver* driver = scene.Demo->getDriver();
    u32 ms = 0;
    const auto frame = [&] {
        // Forward through the walk (its clip loops): a new pose every frame.
        ms += 33;
        driver->beginScene();
        driver->clearBuffers(3);
        scene.Demo->render(ms, core::rect<int>(0, 0, skindemo::Width, skindemo::Height));
        driver->endScene(true);
        glFinish();
    };
    // One frame untimed: the technique's first draw builds its GL program and uploads its
    // buffers, a cost of the load and not of the frame.
    frame();
    for (auto _ : state)
        frame();
    scene.Demo->close();
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK_CAPTURE(BM_CharacterFrame, software, "software");
BENCHMARK_CAPTURE(BM_CharacterFrame, bone_texture, "texture");
BENCHMARK_CAPTURE(BM_CharacterFrame, matrix_palette, "matrices");
BENCHMARK_CAPTURE(BM_CharacterFrame, dual_quaternions, "quaternions");

} // namespace
