// Materials: setting and reading parameter values on a material (exact, converting, arrays,
// matrices) and computing its hash code after a change, for comparison with the draw path that
// commits the same values.
#include "engine/core/InitSteps.h"
#include "engine/video/CMaterial.h"
#include "engine/video/IShader.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace vantry;
using namespace vantry::video;

// Passes a value as an input only: the in/out form of DoNotOptimize in the packaged library
// version can lose a pointer under GCC.
void keepAsInput(const void* p)
{
    benchmark::DoNotOptimize(p);
}

// The engine's init steps (shared strings, process buffers), run once for the whole program.
struct SMaterialEngine
{
    SMaterialEngine()
    {
        static const bool initialised = vantry::init();
        (void)initialised;
    }
};

// A shader whose parameter table is the renderer's definitions, all bound by the pass.
class CBenchShader : public IShader
{
public:
    explicit CBenchShader(std::vector<SShaderParameterDef>& params)
        : IShader(7, "bench", nullptr)
    {
        Stages[0].Parameters = params.data();
        Stages[0].Count = u16(params.size());
    }
    void releaseDriverSpecificResources() override {}
};

// A material of a renderer with one pass binding a float, a colour, a float4 array of 8 and a
// matrix.
struct SMaterialFixture
{
    std::vector<SShaderParameterDef> Definitions;
    std::vector<SShaderParameterDef> ShaderParameters;
    intrusive_ptr<CMaterialRenderer> Renderer;
    intrusive_ptr<CMaterial> Material;

    SMaterialFixture()
    {
        u32 offset = 0;
        add("f", ESPT_SHININESS, ESPVT_FLOAT, 1, offset);
        add("c", ESPT_DIFFUSE_COLOR, ESPVT_COLORF, 1, offset);
        add("v", ESPT_CONSTANT, ESPVT_FLOAT4, 8, offset);
        add("m", ESPT_TEXTURE_MATRIX, ESPVT_FLOAT4X4, 1, offset);
        std::vector<const SShaderParameterDef*> defs;
        for (const SShaderParameterDef& d : Definitions)
            defs.push_back(&d);
        ShaderParameters = Definitions;
        std::vector<u16> ids = {0, 1, 2, 3};
        SRenderPass pass;
        pass.Shader = new CBenchShader(ShaderParameters);
        pass.ParameterIds = ids.data();
        detail::material_renderer_manager::STechniqueList techniques;
        techniques.Entries[0].Name = "main";
        techniques.Entries[0].PassCount = 1;
        techniques.Entries[0].Passes = &pass;
        techniques.Count = 1;
        Renderer = CMaterialRenderer::allocate(nullptr, 0, "bench", techniques, u16(defs.size()),
                                               defs.data(), offset, u16(ids.size()), ids.data());
        Material = CMaterial::allocate(Renderer, "bench", 0);
    }

    void add(const char* name, unsigned type, unsigned valueType, u32 size, u32& offset)
    {
        SShaderParameterDef d;
        d.Name = name;
        d.Type = u16(type);
        d.ValueType = u8(valueType);
        d.ArraySize = size;
        d.Offset = offset;
        offset += size * detail::SShaderParameterTypeInspection::ValueTypeSize[valueType];
        Definitions.push_back(d);
    }
};

void BM_MaterialSetFloat(benchmark::State& state)
{
    SMaterialEngine engine;
    SMaterialFixture f;
    float value = 0.0f;
    for (auto _ : state) {
        value += 1.0f;
        benchmark::DoNotOptimize(f.Material->setParameter<float>(0, 0u, value));
    }
}
BENCHMARK(BM_MaterialSetFloat);

void BM_MaterialSetColorConverting(benchmark::State& state)
{
    SMaterialEngine engine;
    SMaterialFixture f;
    SColor colour(10, 20, 30, 255);
    for (auto _ : state) {
        ++colour.r;
        benchmark::DoNotOptimize(f.Material->setParameterCvt<SColor>(1, 0u, colour));
    }
}
BENCHMARK(BM_MaterialSetColorConverting);

void BM_MaterialGetFloat4Array(benchmark::State& state)
{
    SMaterialEngine engine;
    SMaterialFixture f;
    core::vector4df out[8];
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.Material->getParameter<core::vector4df>(2, out, 0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MaterialGetFloat4Array);

void BM_MaterialSetMatrix(benchmark::State& state)
{
    SMaterialEngine engine;
    SMaterialFixture f;
    core::matrix4 m;
    for (auto _ : state) {
        m[12] += 1.0f;
        benchmark::DoNotOptimize(f.Material->setParameter(3, m));
    }
}
BENCHMARK(BM_MaterialSetMatrix);

// Every iteration changes a value, so the hash code is recomputed from all bound values.
void BM_MaterialHashAfterChange(benchmark::State& state)
{
    SMaterialEngine engine;
    SMaterialFixture f;
    core::matrix4 m;
    m[12] = 2.0f;
    f.Material->setParameter(3, m);
    float value = 0.0f;
    for (auto _ : state) {
        value += 1.0f;
        f.Material->setParameter<float>(0, 0u, value);
        f.Material->clearParametersDirty(0);
        benchmark::DoNotOptimize(f.Material->getHashCode(0));
    }
}
BENCHMARK(BM_MaterialHashAfterChange);

// Nothing changed: the cached code is answered.
void BM_MaterialHashCached(benchmark::State& state)
{
    SMaterialEngine engine;
    SMaterialFixture f;
    f.Material->getHashCode(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(f.Material->getHashCode(0));
}
BENCHMARK(BM_MaterialHashCached);

void BM_MaterialClone(benchmark::State& state)
{
    SMaterialEngine engine;
    SMaterialFixture f;
    for (auto _ : state) {
        CMaterial* copy = f.Material->cloneHeap(nullptr);
        keepAsInput(copy);
        CMaterial::destroyProcessBufferHeap(copy);
    }
}
BENCHMARK(BM_MaterialClone);

} // namespace
