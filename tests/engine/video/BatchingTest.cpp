// Material setting and dynamic batching on the recording driver, with materials of a one-pass
// renderer and a baker that copies positions and rebases indices into the append buffer.
#include "tests/support/RecordingDriver.h"

#include "engine/core/InitSteps.h"
#include "engine/scene/CAppendMeshBuffer.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CNullShaderManager.h"
#include "engine/video/IBatchBaker.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vantry;
using namespace vantry::video;
using vantry::test::CRecordingDriver;

namespace {

// A renderer of one technique with one clean pass of the shader, binding nothing.
intrusive_ptr<CMaterialRenderer> makeRenderer(IShader* shader)
{
    SRenderPass pass;
    pass.Shader = shader;
    // The list points at the local pass, so the pass has to stay in scope until allocate returns.
    detail::material_renderer_manager::STechniqueList techniques;
    techniques.Entries[0].Name = "main";
    techniques.Entries[0].PassCount = 1;
    techniques.Entries[0].Passes = &pass;
    techniques.Count = 1;
    intrusive_ptr<CMaterialRenderer> renderer =
        CMaterialRenderer::allocate(nullptr, 0, "batched", techniques, 0, nullptr, 0, 0, nullptr);
    // A clean pass lets a repeated setMaterial with an unchanged material commit nothing.
    // MaterialsAreCommittedOnlyWhenTheyChange counts on this and sets the flag back to 1 itself to
    // get a renderer commit.
    renderer->getPass(0, 0).Dirty = 0;
    return renderer;
}

// Stands in for a shader's baker: the driver reaches it through the shader's properties, and the
// tests read its counters to see when baking happened. Its methods share one layout, a single
// stream of 12-byte positions, so the map, the append buffer set-up and the copy in bake have to
// change together.
class CCopyingBaker : public IBatchBaker
{
public:
    explicit CCopyingBaker(const intrusive_ptr<CMaterial>& batchMaterial)
        : BatchMaterial(batchMaterial), Map(new CVertexAttributeMap(DefaultMap()))
    {
    }

    // Maps an attribute to its stream number: Position comes from stream 0, and 0xFF in the other
    // slots means no stream. The table is static, so the returned pointer stays valid after the
    // call.
    static const u8* DefaultMap()
    {
        static u8 map[EVA_COUNT];
        std::memset(map, 0xFF, sizeof map);
        map[EVA_POSITION] = 0;
        return map;
    }

    // Appends one draw to the batch: vertices first up to but not including end go to
    // destFirstVertex onwards, and count triangles go to destFirstTriangle onwards. It checks no
    // room in the destination, so the caller has to have made sure that both ranges fit.
    void bake(const intrusive_ptr<const CVertexStreams>& source, const CPrimitiveStream& primitives,
              const CMaterial* sourceMaterial, u8, const u8* sourceMap,
              const intrusive_ptr<CVertexStreams>& dest, CPrimitiveStream& destPrimitives,
              const intrusive_ptr<CMaterial>&, const intrusive_ptr<CVertexAttributeMap>&,
              IVideoDriver*, u32 first, u32 end, u32, u32 count, u32 destFirstVertex,
              u32 destFirstTriangle, u32) override
    {
        ++Bakes;
        LastSourceMaterial = sourceMaterial;
        LastPositionStream = sourceMap[EVA_POSITION];
        // The source map has to name a real stream for Position, as its value indexes the stream
        // array unchecked.
        const SVertexStream& from = source->getStreams()[sourceMap[EVA_POSITION]];
        const u8* src = static_cast<const u8*>(from.Buffer->getData());
        u8* dst = static_cast<u8*>(dest->getStreams()[0].Buffer->getData());
        // Twelve bytes are the three floats of a position. The source is read with its own offset
        // and stride, while the destination is tightly packed. With first 20 and destFirstVertex
        // 4, source vertex 20 lands at byte 48.
        for (u32 v = first; v < end; ++v)
            std::memcpy(dst + 12 * (destFirstVertex + v - first), src + from.Offset + from.Stride * v, 12);
        u16* indices = static_cast<u16*>(destPrimitives.IndexBuffer->getData());
        // Primitives.Offset counts bytes, not indices, so it is added before the cast to u16.
        // Without an index buffer the pointer stays null and the loop below numbers the vertices
        // itself.
        const u16* srcIndices =
            primitives.IndexBuffer
                ? reinterpret_cast<const u16*>(static_cast<const u8*>(primitives.IndexBuffer->getData()) + primitives.Offset)
                : nullptr;
        for (u32 i = 0; i < 3 * count; ++i) {
            // Source indices count from the start of the source block, so first is taken off and
            // the batch position added. Quad 5 behind one other quad has first 20 and
            // destFirstVertex 4: its indices 20, 21, 22, 22, 21, 23 become 4, 5, 6, 6, 5, 7,
            // written from slot 6 as destFirstTriangle is 2.
            const u32 index = srcIndices ? srcIndices[i] : first + i;
            indices[3 * destFirstTriangle + i] = u16(index - first + destFirstVertex);
        }
    }
    // Returns the same material for every source material and technique, so tests can recognise a
    // batched draw by comparing pointers.
    intrusive_ptr<CMaterial> getBatchMaterial(const intrusive_ptr<CMaterial>&, u8) override
    {
        return BatchMaterial;
    }
    const intrusive_ptr<CVertexAttributeMap>& getVertexAttributeMap() const override { return Map; }
    // The stride and the one attribute have to agree with the 12 bytes per vertex that bake writes
    // into stream 0.
    void configureAppendBuffer(scene::CAppendMeshBuffer* b) override
    {
        ++Configures;
        b->VertexStride = 12;
        b->ConfiguredAttributes.assign(1, u8(EVA_POSITION));
        b->VertexStreams->setupStreams(b->VertexBuffer, EVAM_POSITION);
    }
    bool isCompatible(const intrusive_ptr<CMaterial>&, u8) override { return Compatible; }

    intrusive_ptr<CMaterial> BatchMaterial;
    intrusive_ptr<CVertexAttributeMap> Map;
    // Cleared by a test to make the next setMaterial draw the pending batch instead of joining it.
    bool Compatible = true;
    int Bakes = 0;
    int Configures = 0;
    const CMaterial* LastSourceMaterial = nullptr;
    // Starts at 0xFF, so reading 0 after a draw shows that bake ran and found Position in stream
    // 0.
    u8 LastPositionStream = 0xFF;
};

// Geometry for the draws: a block of positions with an index buffer of quads.
struct SGeometry
{
    SGeometry(IVideoDriver* d, u32 vertices)
    {
        float* p = new float[3 * vertices];
        // Each float holds its own index, so vertex v is (3v, 3v+1, 3v+2) and a position in a
        // recorded draw tells which source vertex it came from.
        for (u32 i = 0; i < 3 * vertices; ++i)
            p[i] = float(i);
        Streams = CVertexStreams::allocate(0u);
        Streams->setupStreams(d->createBuffer(EBT_VERTEX, EBU_STATIC, 12 * vertices, p, true),
                              EVAM_POSITION);
        Streams->setVertexCount(vertices);
        // Sixty-four quads of four vertices use indices up to 4 * 63 + 3 = 255, so the block needs
        // at least 256 vertices for all of them to be valid.
        u16* q = new u16[6 * 64];
        for (u16 k = 0; k < 64; ++k) {
            const u16 quad[6] = {0, 1, 2, 2, 1, 3};
            for (int i = 0; i < 6; ++i)
                q[6 * k + i] = u16(4 * k + quad[i]);
        }
        QuadIndices = d->createBuffer(EBT_INDEX, EBU_STATIC, 12 * 64, q, true);
    }
    // Quad k of the block: vertices 4k..4k+3.
    CPrimitiveStream quad(u32 k) const
    {
        // A quad is six 16-bit indices, hence the byte offset of 12 * k. The vertex range excludes
        // its end: quad 5 starts at byte 60 and covers vertices 20 to 23.
        return CPrimitiveStream(QuadIndices, EPT_TRIANGLES, 12 * k, 6, 4 * k, 4 * k + 4, EIT_16BIT);
    }
    intrusive_ptr<const CVertexStreams> streams() const { return Streams.get(); }

    intrusive_ptr<CVertexStreams> Streams;
    intrusive_ptr<IBuffer> QuadIndices;
};

class BatchingFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The engine is initialised before the first engine object is made, and TearDown ends it
        // after the last one is released.
        vantry::init();
        Driver = intrusive_ptr<CRecordingDriver>(new CRecordingDriver(), false);
        CNullShaderManager* shaders = static_cast<CNullShaderManager*>(Driver->getShaderManager());
        Shader = shaders->createShader("batched");
        Renderer = makeRenderer(Shader.get());
        Baker = intrusive_ptr<CCopyingBaker>(
            new CCopyingBaker(CMaterial::allocate(Renderer, "batch", 0)), false);
        // This registration is what connects the baker to the materials: they share the renderer,
        // whose pass uses this shader. It is done before any test sets a material.
        shaders->getProperties(Shader->getID()).BatchBaker = Baker;
        Material = CMaterial::allocate(Renderer, "m", 0);
        Geometry.reset(new SGeometry(Driver.get(), 256));
    }
    void TearDown() override
    {
        // Geometry goes first because the driver created its buffers. The driver is the last
        // object released, ahead of the engine's exit.
        Geometry.reset();
        Material.reset();
        Baker.reset();
        Renderer.reset();
        Shader.reset();
        Driver.reset();
        vantry::exit();
    }
    // Draws with whatever material the driver has current, so a test calls setMaterial first.
    void draw(const CPrimitiveStream& p) { Driver->draw(Geometry->streams(), p, nullptr, nullptr); }

    intrusive_ptr<CRecordingDriver> Driver;
    intrusive_ptr<IShader> Shader;
    intrusive_ptr<CMaterialRenderer> Renderer;
    intrusive_ptr<CCopyingBaker> Baker;
    intrusive_ptr<CMaterial> Material;
    std::unique_ptr<SGeometry> Geometry;
};

} // namespace

TEST_F(BatchingFixture, SmallDrawsWaitForTheFlushAndGoOutAsOneDraw)
{
    Driver->setOption(EDO_DYNAMIC_BATCHING, true);
    Driver->setMaterial(Material, 0, nullptr);
    // With batching on, setMaterial makes the baker's material current rather than the one asked
    // for.
    EXPECT_EQ(Baker->BatchMaterial.get(), Driver->getCurrentMaterial());
    draw(Geometry->quad(0));
    draw(Geometry->quad(5));
    // Baking happens at each draw call, not at the flush: both quads are already in the append
    // buffer although nothing has been drawn.
    EXPECT_TRUE(Driver->Draws.empty());
    EXPECT_EQ(2, Baker->Bakes);
    EXPECT_EQ(0, Baker->LastPositionStream); // the default map: stream 0 feeds Position

    Driver->flush();
    ASSERT_EQ(1u, Driver->Draws.size());
    const CRecordingDriver::SDraw& d = Driver->Draws[0];
    EXPECT_EQ(8u, d.VertexCount);
    EXPECT_EQ(12u, d.Primitives.IndexCount);
    EXPECT_EQ((std::vector<u16>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}), d.Indices);
    // Quad 5 starts at vertex 20, whose floats are 60, 61 and 62. It follows the four vertices of
    // quad 0, hence position 4.
    EXPECT_EQ(core::vector3d<float>(60, 61, 62), d.Positions[4]); // quad 5's first vertex
    EXPECT_EQ(Baker->BatchMaterial.get(), d.Material);
    EXPECT_EQ(1u, Driver->getCurrentAppendBufferIndex()); // the other buffer is current now

    Driver->flush(); // nothing pending: nothing drawn, same buffer
    EXPECT_EQ(1u, Driver->Draws.size());
    EXPECT_EQ(1u, Driver->getCurrentAppendBufferIndex());
}

TEST_F(BatchingFixture, LargeDrawFlushesFirstSoTheOrderStays)
{
    Driver->setOption(EDO_DYNAMIC_BATCHING, true);
    Driver->setMaterial(Material, 0, nullptr);
    draw(Geometry->quad(0));
    // One vertex more than the 16 that OnlySmallTriangleDrawsWith16BitOrNoIndicesJoin shows still
    // being batched.
    draw(CPrimitiveStream(nullptr, EPT_TRIANGLES, 0, 15, 0, 17, EIT_NONE)); // 17 vertices
    ASSERT_EQ(2u, Driver->Draws.size());
    EXPECT_EQ(4u, Driver->Draws[0].VertexCount); // the pending quad first
    EXPECT_EQ(17u, Driver->Draws[1].Primitives.VertexEnd);
    EXPECT_NE(Baker->BatchMaterial.get(), Driver->Draws[1].Material); // the requested copy
    EXPECT_EQ(0, Driver->Draws[1].Material->ReferenceCounter); // a process-buffer copy
}

TEST_F(BatchingFixture, KeepPendingBatchDrawsTheLargeDrawFirst)
{
    // The second option gives up the draw order of the test above: the large draw overtakes the
    // waiting quad, and the batch stays open so that quad 1 can still join it.
    Driver->setOption(EDO_DYNAMIC_BATCHING | EDO_KEEP_PENDING_BATCH, true);
    Driver->setMaterial(Material, 0, nullptr);
    draw(Geometry->quad(0));
    draw(CPrimitiveStream(nullptr, EPT_TRIANGLES, 0, 15, 0, 17, EIT_NONE));
    draw(Geometry->quad(1));
    ASSERT_EQ(1u, Driver->Draws.size());
    EXPECT_EQ(17u, Driver->Draws[0].Primitives.VertexEnd);
    // The large draw went out in between, yet the batch material has to be current again for quad
    // 1 to be batched.
    EXPECT_EQ(Baker->BatchMaterial.get(), Driver->getCurrentMaterial());
    Driver->flush();
    ASSERT_EQ(2u, Driver->Draws.size());
    // Both quads, four vertices each, leave in one draw although the large draw came between them.
    EXPECT_EQ(8u, Driver->Draws[1].VertexCount);
}

TEST_F(BatchingFixture, OnlySmallTriangleDrawsWith16BitOrNoIndicesJoin)
{
    Driver->setOption(EDO_DYNAMIC_BATCHING, true);
    Driver->setMaterial(Material, 0, nullptr);
    struct SCase
    {
        const char* note;
        CPrimitiveStream primitives;
        bool batched;
    };
    const SCase cases[] = {
        {"lines", CPrimitiveStream(nullptr, EPT_LINES, 0, 4, 0, 4, EIT_NONE), false},
        {"32-bit indices",
         CPrimitiveStream(Geometry->QuadIndices, EPT_TRIANGLES, 0, 6, 0, 4, EIT_32BIT), false},
        {"non-indexed triangles", CPrimitiveStream(nullptr, EPT_TRIANGLES, 0, 6, 0, 6, EIT_NONE),
         true},
        {"16 vertices", CPrimitiveStream(nullptr, EPT_TRIANGLES, 0, 15, 0, 16, EIT_NONE), true},
        {"triangle strip", CPrimitiveStream(nullptr, EPT_TRIANGLE_STRIP, 0, 4, 0, 4, EIT_NONE),
         true},
        {"no primitive", CPrimitiveStream(nullptr, EPT_TRIANGLES, 0, 0, 0, 4, EIT_NONE), true},
        {"triangle fan", CPrimitiveStream(nullptr, EPT_TRIANGLE_FAN, 0, 4, 0, 4, EIT_NONE), true},
        // No triangle index would be written for quads: drawn on their own.
        {"quads", CPrimitiveStream(Geometry->QuadIndices, EPT_QUADS, 0, 8, 0, 8, EIT_16BIT), false},
        {"quad strip", CPrimitiveStream(nullptr, EPT_QUAD_STRIP, 0, 6, 0, 6, EIT_NONE), false},
    };
    for (const SCase& c : cases) {
        const int bakes = Baker->Bakes;
        const size_t draws = Driver->Draws.size();
        draw(c.primitives);
        if (c.batched) {
            EXPECT_EQ(draws, Driver->Draws.size()) << c.note;
        } else {
            EXPECT_EQ(draws + 1, Driver->Draws.size()) << c.note;
            EXPECT_EQ(bakes, Baker->Bakes) << c.note;
        }
        // Empties the batch between cases. A quad left pending would go out ahead of the next
        // unbatched case and break its count of exactly one new draw.
        Driver->flush();
    }
}

// A draw without indices is its vertex range: six vertices make two triangles in the batch,
// whatever its index count says, as they do when drawn directly.
TEST_F(BatchingFixture, UnindexedDrawsBatchTheTrianglesOfTheirVertexRange)
{
    Driver->setOption(EDO_DYNAMIC_BATCHING, true);
    Driver->setMaterial(Material, 0, nullptr);
    draw(CPrimitiveStream(nullptr, EPT_TRIANGLES, 0, 3, 0, 6, EIT_NONE));
    Driver->flush();
    ASSERT_EQ(1u, Driver->Draws.size());
    EXPECT_EQ(6u, Driver->Draws[0].VertexCount);
    EXPECT_EQ(6u, Driver->Draws[0].Primitives.IndexCount);
    // Bake takes its path without source indices here, writing first + i rebased to 0. Six indices
    // mean it was given two triangles, from the six vertices and not from the index count of 3.
    EXPECT_EQ((std::vector<u16>{0, 1, 2, 3, 4, 5}), Driver->Draws[0].Indices);
}

TEST_F(BatchingFixture, AFullBufferIsDrawnAndTheDrawLandsInTheOther)
{
    Driver->setOption(EDO_DYNAMIC_BATCHING, true);
    Driver->setMaterial(Material, 0, nullptr);
    // 4096 index bytes hold 2048 indices: 341 quads of six.
    for (u32 k = 0; k < 341; ++k)
        draw(Geometry->quad(k % 64));
    // 341 quads use 2046 of the 2048 indices, so the last of them still fits.
    EXPECT_TRUE(Driver->Draws.empty());
    // Six more indices would make 2052. The full buffer is drawn first, and this quad goes whole
    // into the other buffer instead of being split or lost.
    draw(Geometry->quad(0));
    ASSERT_EQ(1u, Driver->Draws.size());
    EXPECT_EQ(341u * 4, Driver->Draws[0].VertexCount);
    EXPECT_EQ(341u * 6, Driver->Draws[0].Primitives.IndexCount);
    EXPECT_EQ(1u, Driver->getCurrentAppendBufferIndex());
    Driver->flush();
    ASSERT_EQ(2u, Driver->Draws.size());
    EXPECT_EQ(4u, Driver->Draws[1].VertexCount);
}

TEST_F(BatchingFixture, TheRequestedMaterialIsCopiedOncePerChange)
{
    Driver->setOption(EDO_DYNAMIC_BATCHING, true);
    // A zero mask on the source makes the copy recognisable: it reads 0 until a new copy is taken
    // after the mask changes.
    Material->setDirtyMask(0);
    Driver->setMaterial(Material, 0, nullptr);
    ASSERT_NE(nullptr, Driver->getRequestedMaterialCopy());
    EXPECT_EQ(0, Driver->getRequestedMaterialCopy()->getDirtyMask());
    Driver->setMaterial(Material, 0, nullptr);
    EXPECT_EQ(0, Driver->getRequestedMaterialCopy()->getDirtyMask());
    // Setting the same material twice configures the append buffer just once.
    EXPECT_EQ(1, Baker->Configures);

    // Parameters changed: copied again (the new copy carries the changed mask).
    Material->setDirtyMask(0xFF);
    Driver->setMaterial(Material, 0, nullptr);
    ASSERT_NE(nullptr, Driver->getRequestedMaterialCopy());
    EXPECT_EQ(0xFF, Driver->getRequestedMaterialCopy()->getDirtyMask());
    // The source has bit 0 cleared while the copy still reads 0xFF, so the copy has to be taken
    // before the source is marked clean.
    EXPECT_EQ(0, Material->getDirtyMask() & 1);

    // An incompatible material draws the pending batch first.
    draw(Geometry->quad(0));
    EXPECT_TRUE(Driver->Draws.empty());
    intrusive_ptr<CMaterial> other = CMaterial::allocate(Renderer, "other", 0);
    Baker->Compatible = false;
    Driver->setMaterial(other, 0, nullptr);
    EXPECT_EQ(1u, Driver->Draws.size());

    // Destroying the requested material forgets its copy, so a new material at the same
    // address cannot pass for the same request.
    Driver->onMaterialDestroyed(other.get());
    EXPECT_EQ(nullptr, Driver->getRequestedMaterialCopy());
    Driver->setOption(EDO_DYNAMIC_BATCHING, false);
}

TEST_F(BatchingFixture, MaterialsAreCommittedOnlyWhenTheyChange)
{
    // Batching stays off in this test, so setMaterial commits the material itself and no baker
    // takes part.
    Driver->setMaterial(Material, 0, nullptr);
    EXPECT_EQ(1, Driver->MaterialCommits);
    EXPECT_EQ(Material.get(), Driver->getCommittedMaterial());
    EXPECT_EQ(0, Material->getDirtyMask() & 1);

    Driver->setMaterial(Material, 0, nullptr); // unchanged, one clean pass: nothing
    EXPECT_EQ(1, Driver->MaterialCommits);
    EXPECT_EQ(0, Driver->RendererCommits);
    Renderer->getPass(0, 0).Dirty = 1;
    Driver->setMaterial(Material, 0, nullptr); // only the renderer is committed again
    EXPECT_EQ(1, Driver->MaterialCommits);
    EXPECT_EQ(1, Driver->RendererCommits);

    // A dirty mask on the material brings a full material commit, unlike the dirty pass above,
    // which recommitted just the renderer.
    Material->setDirtyMask(0xFF);
    Driver->setMaterial(Material, 0, nullptr);
    EXPECT_EQ(2, Driver->MaterialCommits);

    Driver->setMaterial(nullptr, 0, nullptr);
    EXPECT_EQ(nullptr, Driver->getCurrentMaterial());
    // 0xFF stands for no technique when no material is set.
    EXPECT_EQ(0xFF, Driver->getCurrentTechnique());

    // Destroying the current and committed material: the next material commits in full.
    Driver->setMaterial(Material, 0, nullptr);
    Driver->onMaterialDestroyed(Material.get());
    EXPECT_EQ(nullptr, Driver->getCurrentMaterial());
    EXPECT_EQ(nullptr, Driver->getCommittedMaterial());
    EXPECT_EQ(nullptr, Driver->getCurrentVertexAttributeMap());
    // The count is taken afresh because setting the material again after null may or may not have
    // committed it, which this test leaves open.
    const int commits = Driver->MaterialCommits;
    Driver->setMaterial(Material, 0, nullptr);
    // The pointer is the same as before, yet it commits again: the driver must not take it for the
    // material it had committed earlier.
    EXPECT_EQ(commits + 1, Driver->MaterialCommits);
}
