// Dynamic batching against direct submission on the null driver: many small quads drawn with
// one material, either each going to the back end or baked into the shared append buffer and
// drawn as one batch per frame. The back end counts draws; the figures are draws per second
// of the caller's side (submission cost). The material is one of a one-pass renderer.
#include "engine/core/InitSteps.h"
#include "engine/scene/CAppendMeshBuffer.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CNullShaderManager.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBatchBaker.h"

#include <benchmark/benchmark.h>

#include <cstring>

using namespace vantry;
using namespace vantry::video;

namespace {

// Turns a frame of small quads into driver calls and measures only the caller's cost, since
// submission ends in two counters. drawQuads builds a one-pass material, attaches a position-only
// baker to its shader, then sets the material, draws quad by quad and flushes in each iteration.
// With batching on, the baker gathers the quads in a shared buffer; with it off, they go to
// drawImpl one at a time. Source data, baker and append buffer must agree on 12-byte positions and
// 16-bit indices.
class CVideoBatchCountingDriver : public CNullDriver
{
public:
    CVideoBatchCountingDriver() : CNullDriver(static_cast<IDevice*>(nullptr))
    {
        // Called here, where virtual calls already reach this class's overrides, and paired with
        // the clear in the destructor, where they still do.
        initImplementationDependentData();
    }
    ~CVideoBatchCountingDriver() override { clearImplementationDependentData(); }
    void drawImpl(const intrusive_ptr<const CVertexStreams>&, const CPrimitiveStream& p,
                  CDriverBinding**) override
    {
        ++Draws;
        Primitives += p.getPrimitiveCount();
    }
    // Both counts grow over the whole run and are not reset per frame, so drawQuads divides by the
    // iterations.
    u64 Draws = 0;
    u64 Primitives = 0;
};

// Copies positions and rebases indices, as the generic baker does for a position-only layout.
class CPositionBaker : public IBatchBaker
{
public:
    explicit CPositionBaker(const intrusive_ptr<CMaterial>& m) : Batch(m)
    {
        // Filling with 0xFF leaves 255 for every attribute but position, which maps to stream 0,
        // the stream bake writes to.
        u8 map[EVA_COUNT];
        std::memset(map, 0xFF, sizeof map);
        map[EVA_POSITION] = 0;
        Map = new CVertexAttributeMap(map);
    }
    // Moves vertices first to end (exclusive) and count triangles into the destination at the
    // given vertex and triangle positions. The rebased indices must still fit 16 bits.
    void bake(const intrusive_ptr<const CVertexStreams>& source, const CPrimitiveStream& primitives,
              const CMaterial*, u8, const u8* sourceMap, const intrusive_ptr<CVertexStreams>& dest,
              CPrimitiveStream& destPrimitives, const intrusive_ptr<CMaterial>&,
              const intrusive_ptr<CVertexAttributeMap>&, IVideoDriver*, u32 first, u32 end, u32,
              u32 count, u32 destFirstVertex, u32 destFirstTriangle, u32) override
    {
        const SVertexStream& from = source->getStreams()[sourceMap[EVA_POSITION]];
        const u8* src = static_cast<const u8*>(from.Buffer->getData()) + from.Offset;
        u8* dst = static_cast<u8*>(dest->getStreams()[0].Buffer->getData());
        // One block copy works only for tightly packed source positions: the stride moves the
        // start, but does not space the vertices.
        std::memcpy(dst + 12 * destFirstVertex, src + from.Stride * first, 12 * (end - first));
        u16* out = static_cast<u16*>(destPrimitives.IndexBuffer->getData()) + 3 * destFirstTriangle;
        // The source offset is in bytes, so it is added before the cast to 16-bit indices.
        const u16* in = reinterpret_cast<const u16*>(
            static_cast<const u8*>(primitives.IndexBuffer->getData()) + primitives.Offset);
        // With first = 8 and destFirstVertex = 4, source index 9 becomes 9 - 8 + 4 = 5.
        for (u32 i = 0; i < 3 * count; ++i)
            out[i] = u16(in[i] - first + destFirstVertex);
    }
    intrusive_ptr<CMaterial> getBatchMaterial(const intrusive_ptr<CMaterial>&, u8) override
    {
        return Batch;
    }
    const intrusive_ptr<CVertexAttributeMap>& getVertexAttributeMap() const override { return Map; }
    // The stride of 12 and the single position attribute must match the offsets bake computes and
    // the map built in the constructor.
    void configureAppendBuffer(scene::CAppendMeshBuffer* b) override
    {
        b->VertexStride = 12;
        b->ConfiguredAttributes.assign(1, u8(EVA_POSITION));
        b->VertexStreams->setupStreams(b->VertexBuffer, EVAM_POSITION);
    }
    bool isCompatible(const intrusive_ptr<CMaterial>&, u8) override { return true; }

    intrusive_ptr<CMaterial> Batch;
    intrusive_ptr<CVertexAttributeMap> Map;
};

void drawQuads(benchmark::State& state, bool batching)
{
    // Start and shutdown enclose an inner block, so the driver, materials and buffers held there
    // are let go before exit runs.
    vantry::init();
    {
        const u32 quads = u32(state.range(0));
        intrusive_ptr<CVideoBatchCountingDriver> driver(new CVideoBatchCountingDriver(), false);
        CNullShaderManager* shaders = static_cast<CNullShaderManager*>(driver->getShaderManager());
        intrusive_ptr<IShader> shader = shaders->createShader("sprite");
        SRenderPass pass;
        pass.Shader = shader.get();
        detail::material_renderer_manager::STechniqueList techniques;
        techniques.Entries[0].Name = "main";
        techniques.Entries[0].PassCount = 1;
        techniques.Entries[0].Passes = &pass;
        techniques.Count = 1;
        intrusive_ptr<CMaterialRenderer> renderer = CMaterialRenderer::allocate(
            nullptr, 0, "sprites", techniques, 0, nullptr, 0, 0, nullptr);
        renderer->getPass(0, 0).Dirty = 0;
        intrusive_ptr<CPositionBaker> baker(
            new CPositionBaker(CMaterial::allocate(renderer, "batch", 0)), false);
        shaders->getProperties(shader->getID()).BatchBaker = baker;
        intrusive_ptr<CMaterial> material = CMaterial::allocate(renderer, "sprite", 0);
        material->setDirtyMask(0);

        // Four vertices of three floats per quad, 48 bytes, all zero: the positions do not matter
        // because nothing is rasterised.
        float* positions = new float[12 * quads]();
        intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(0u);
        streams->setupStreams(
            driver->createBuffer(EBT_VERTEX, EBU_STATIC, 48 * quads, positions, true), EVAM_POSITION);
        // 1024 quads use vertices 0 to 4095. Beyond 16384 quads the 16-bit indices would wrap.
        u16* indices = new u16[6 * quads];
        for (u32 k = 0; k < quads; ++k) {
            const u16 quad[6] = {0, 1, 2, 2, 1, 3};
            for (int i = 0; i < 6; ++i)
                indices[6 * k + i] = u16(4 * k + quad[i]);
        }
        intrusive_ptr<IBuffer> indexBuffer =
            driver->createBuffer(EBT_INDEX, EBU_STATIC, 12 * quads, indices, true);
        const intrusive_ptr<const CVertexStreams> source(streams.get());

        driver->setOption(EDO_DYNAMIC_BATCHING, batching);
        for (auto _ : state) {
            driver->setMaterial(material, 0, nullptr);
            // Quad k = 2 starts at byte 24 of the index buffer and uses vertices 8 to 12, end
            // exclusive.
            for (u32 k = 0; k < quads; ++k)
                driver->draw(source,
                             CPrimitiveStream(indexBuffer, EPT_TRIANGLES, 12 * k, 6, 4 * k,
                                              4 * k + 4, EIT_16BIT),
                             nullptr, nullptr);
            // Flushing inside the loop keeps quads still waiting in a batch from slipping into the
            // next frame, and counts their submission in this one.
            driver->flush();
        }
        state.counters["backend_draws_per_frame"] =
            double(driver->Draws) / double(state.iterations());
        state.SetItemsProcessed(state.iterations() * quads);
        // Switched off while the material, baker and buffers are still alive.
        driver->setOption(EDO_DYNAMIC_BATCHING, false);
    }
    vantry::exit();
}

void BM_UnbatchedQuads(benchmark::State& state) { drawQuads(state, false); }
void BM_BatchedQuads(benchmark::State& state) { drawQuads(state, true); }

BENCHMARK(BM_UnbatchedQuads)->Arg(64)->Arg(1024);
BENCHMARK(BM_BatchedQuads)->Arg(64)->Arg(1024);

} // namespace
