// Meshes and animated meshes: entry accessors in and out of range, bounding boxes over real
// buffers (merged, empty ranges, no entries), what clones share, and the frame-0 forwarding
// of the animated mesh.
#include "SceneTestSupport.h"
#include "engine/core/os.h"
#include "engine/io/CAttributes.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/IReadFile.h"
#include "engine/scene/CAnimatedMeshSceneNode.h"
#include "engine/scene/CAppendMeshBuffer.h"
#include "engine/scene/CBatchMesh.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CMeshCache.h"
#include "engine/scene/CMeshConnectivity.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/CShadowVolumeSceneNode.h"
#include "engine/scene/IMeshCache.h"
#include "engine/scene/IMeshLoader.h"
#include "engine/scene/IShadowReceiverTarget.h"
#include "engine/scene/IShadowVolumeSceneNode.h"
#include "engine/scene/SAnimatedMesh.h"
#include "engine/video/CLight.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CNullShaderManager.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/SRenderPass.h"
#include "platform/Rand.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/IoFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace vantry;
using namespace vantry::scene;
using vantry::test::v3;

namespace {

// The six numbers are the least x, y, z and then the greatest x, y, z.
typedef core::aabbox3d<f32> box;

// Fixture for CMesh and SAnimatedMesh: each test gets a fresh null driver, whose buffers keep
// their data where the bounding-box code can read it.
class MeshTest : public ::testing::Test
{
protected:
    intrusive_ptr<CMeshBuffer> triangle(const v3& a, const v3& b, const v3& c)
    {
        return test::makeTriangleBuffer(Driver.get(), {a, b, c}, {0, 1, 2});
    }

    intrusive_ptr<video::CNullDriver> Driver = test::makeNullDriver();
};

TEST_F(MeshTest, AccessorsAnswerNullOutOfRange)
{
    intrusive_ptr<CMesh> mesh = adopt(new CMesh());
    EXPECT_EQ(1, mesh->getReferenceCount());
    // A null buffer is not stored, so the indices of a mesh keep matching real buffers.
    mesh->addMeshBuffer(nullptr, nullptr, nullptr);
    EXPECT_EQ(0u, mesh->getMeshBufferCount());
    intrusive_ptr<CMeshBuffer> mb = triangle(v3(0, 0, 0), v3(1, 0, 0), v3(0, 1, 0));
    mesh->addMeshBuffer(mb, nullptr, nullptr);
    ASSERT_EQ(1u, mesh->getMeshBufferCount());
    EXPECT_EQ(mb, mesh->getMeshBuffer(0));
    // One reference is the local pointer, the other the mesh's entry.
    EXPECT_EQ(2, mb->getReferenceCount());
    // Index 1 is one past the end; 0xFFFFFFFF would slip through a check that adds one to the
    // index, since the sum wraps to 0.
    for (u32 i : {1u, 2u, 0xFFFFFFFFu}) {
        EXPECT_EQ(nullptr, mesh->getMeshBuffer(i)) << i;
        EXPECT_EQ(nullptr, mesh->getMaterial(i)) << i;
        EXPECT_EQ(nullptr, mesh->getMaterialVertexAttributeMap(i)) << i;
        mesh->setMaterial(i, nullptr, nullptr); // nothing to change, nothing to break
    }
    mesh.reset();
    // Destroying the mesh must give back its reference, or the buffer would leak.
    EXPECT_EQ(1, mb->getReferenceCount());
}

TEST_F(MeshTest, BoundingBoxes)
{
    struct SCase
    {
        const char* Name;
        std::vector<intrusive_ptr<CMeshBuffer>> Buffers;
        box Expected;
    };
    intrusive_ptr<CMeshBuffer> empty = triangle(v3(5, 5, 5), v3(6, 6, 6), v3(7, 7, 7));
    // VertexEnd is one past the last vertex used, so 0 makes the range empty although the buffer
    // still holds three positions.
    empty->Primitives.VertexEnd = 0; // no vertices in the range
    intrusive_ptr<CMeshBuffer> partial = triangle(v3(0, 0, 0), v3(1, 1, 1), v3(9, 9, 9));
    partial->Primitives.VertexEnd = 2; // the third vertex is outside the range
    // In "merged" the second triangle supplies x = -3 and z = 8, the first x = 1. In the last case
    // the filled buffer alone spans (2, 2, 2) to (4, 3, 3); the empty one counts as a box at the
    // origin, which pulls the lower corner to 0.
    const SCase Cases[] = {
        {"none", {}, box(0, 0, 0, 0, 0, 0)},
        {"one", {triangle(v3(-1, 2, 3), v3(4, -5, 6), v3(0, 0, -7))}, box(-1, -5, -7, 4, 2, 6)},
        {"merged",
         {triangle(v3(0, 0, 0), v3(1, 1, 1), v3(0, 1, 0)),
          triangle(v3(-3, 0.5f, 0), v3(0, 0, 0), v3(0, 0, 8))},
         box(-3, 0, 0, 1, 1, 8)},
        {"vertex range", {partial}, box(0, 0, 0, 1, 1, 1)},
        {"empty range only", {empty}, box(0, 0, 0, 0, 0, 0)},
        {"empty range widens to the origin",
         {triangle(v3(2, 2, 2), v3(3, 3, 3), v3(4, 2, 2)), empty},
         box(0, 0, 0, 4, 3, 3)},
    };
    for (const SCase& c : Cases) {
        intrusive_ptr<CMesh> mesh = adopt(new CMesh());
        // A new mesh starts with the box -1 to 1, not with an empty one, and adding buffers does
        // not touch it. Code that fills a mesh must therefore call recalculateBoundingBox() or
        // setBoundingBox() itself.
        EXPECT_EQ(box(-1, -1, -1, 1, 1, 1), mesh->getBoundingBox()) << c.Name;
        for (const intrusive_ptr<CMeshBuffer>& b : c.Buffers)
            mesh->addMeshBuffer(b, nullptr, nullptr);
        EXPECT_EQ(box(-1, -1, -1, 1, 1, 1), mesh->getBoundingBox()) << c.Name << ": not by itself";
        mesh->recalculateBoundingBox();
        EXPECT_EQ(c.Expected, mesh->getBoundingBox()) << c.Name;
    }
}

TEST_F(MeshTest, ClonesShareEntriesButNotTheirReplacement)
{
    intrusive_ptr<CMesh> mesh = adopt(new CMesh());
    intrusive_ptr<CMeshBuffer> mb = triangle(v3(0, 0, 0), v3(1, 0, 0), v3(0, 1, 0));
    mesh->addMeshBuffer(mb, nullptr, nullptr);
    // This box does not match the triangle, so a clone that recomputed its box instead of copying
    // it would be noticed.
    mesh->setBoundingBox(box(1, 2, 3, 4, 5, 6));
    intrusive_ptr<IMesh> copy = mesh->clone();
    ASSERT_TRUE(copy);
    EXPECT_EQ(1, copy->getReferenceCount());
    EXPECT_EQ(mb, copy->getMeshBuffer(0));
    // The local pointer, the mesh and the copy each hold one.
    EXPECT_EQ(3, mb->getReferenceCount());
    EXPECT_EQ(box(1, 2, 3, 4, 5, 6), copy->getBoundingBox());

    mesh->clear();
    EXPECT_EQ(0u, mesh->getMeshBufferCount());
    EXPECT_EQ(box(1, 2, 3, 4, 5, 6), mesh->getBoundingBox()); // clear keeps the box
    EXPECT_EQ(1u, copy->getMeshBufferCount());
    // clear() gave up the mesh's reference; the copy has its own entry list and keeps its one.
    EXPECT_EQ(2, mb->getReferenceCount());
}

TEST_F(MeshTest, MaterialsAreSharedButSetPerMesh)
{
    video::CNullShaderManager* shaders =
        static_cast<video::CNullShaderManager*>(Driver->getShaderManager());
    intrusive_ptr<video::IShader> shader = shaders->createShader("mesh");
    // The renderer below is about as small as one can be: one technique with one pass. The
    // technique stores the address of pass, so pass must be set up and alive when allocate() reads
    // the list.
    video::SRenderPass pass;
    pass.Shader = shader.get();
    video::detail::material_renderer_manager::STechniqueList techniques;
    techniques.Entries[0].Name = "main";
    techniques.Entries[0].PassCount = 1;
    techniques.Entries[0].Passes = &pass;
    techniques.Count = 1;
    intrusive_ptr<video::CMaterialRenderer> renderer = video::CMaterialRenderer::allocate(
        nullptr, 0, "mesh", techniques, 0, nullptr, 0, 0, nullptr);
    intrusive_ptr<video::CMaterial> stone = video::CMaterial::allocate(renderer, "stone", 0);
    intrusive_ptr<video::CMaterial> glass = video::CMaterial::allocate(renderer, "glass", 0);
    intrusive_ptr<video::CMaterialVertexAttributeMap> map =
        video::CMaterialVertexAttributeMap::allocate(renderer);

    intrusive_ptr<CMesh> mesh = adopt(new CMesh());
    mesh->addMeshBuffer(triangle(v3(0, 0, 0), v3(1, 0, 0), v3(0, 1, 0)), stone, map);
    // The local pointer and the mesh's entry; the clone below adds a third.
    EXPECT_EQ(2, stone->ReferenceCounter);
    intrusive_ptr<IMesh> copy = mesh->clone();
    EXPECT_EQ(3, stone->ReferenceCounter);
    EXPECT_EQ(stone, copy->getMaterial(0));
    EXPECT_EQ(map, copy->getMaterialVertexAttributeMap(0));

    // Replaces both the material and the attribute map of the copy's entry, so passing null for
    // the map clears it rather than keeping the old one.
    copy->setMaterial(0, glass, nullptr);
    EXPECT_EQ(glass, copy->getMaterial(0));
    EXPECT_EQ(nullptr, copy->getMaterialVertexAttributeMap(0));
    EXPECT_EQ(stone, mesh->getMaterial(0)); // the source keeps its entry
    // The copy has let go of stone and taken glass, which leaves two holders for each: the local
    // pointer and one mesh.
    EXPECT_EQ(2, stone->ReferenceCounter);
    EXPECT_EQ(2, glass->ReferenceCounter);

    // An animated mesh speaks for its frame 0.
    intrusive_ptr<SAnimatedMesh> animated = adopt(new SAnimatedMesh(mesh, EAMT_UNKNOWN));
    // Reaches through to frame 0, which is the very mesh object passed in, so the change shows in
    // mesh as well. That entry was the last one holding stone.
    animated->setMaterial(0, glass, map);
    EXPECT_EQ(glass, mesh->getMaterial(0));
    EXPECT_EQ(map, animated->getMaterialVertexAttributeMap(0));
    // The copy, the animated mesh and the mesh let go one after the other; a count above 1
    // afterwards would mean that an entry kept a reference.
    copy.reset();
    animated.reset();
    mesh.reset();
    EXPECT_EQ(1, stone->ReferenceCounter);
    EXPECT_EQ(1, glass->ReferenceCounter);
}

TEST_F(MeshTest, AnimatedMeshWithoutFrames)
{
    // A null first mesh is not stored as a frame, so the object starts with frame count 0 rather
    // than with one null frame.
    intrusive_ptr<SAnimatedMesh> a = adopt(new SAnimatedMesh(nullptr, EAMT_UNKNOWN));
    EXPECT_EQ(1, a->getReferenceCount());
    EXPECT_EQ(0u, a->getFrameCount());
    // With no frame to take a box from, the box is the point at the origin, unlike the -1 to 1 of
    // a new CMesh.
    EXPECT_EQ(box(0, 0, 0, 0, 0, 0), a->getBoundingBox());
    EXPECT_EQ(0u, a->getMeshBufferCount());
    EXPECT_EQ(nullptr, a->getMeshBuffer(0));
    EXPECT_EQ(nullptr, a->getMaterial(0));
    EXPECT_EQ(nullptr, a->getMaterialVertexAttributeMap(0));
    a->setMaterial(0, nullptr, nullptr);
    // An animated node with no frames asks for frame -1 and gets nothing to draw.
    EXPECT_EQ(nullptr, a->getMesh(0));
    EXPECT_EQ(nullptr, a->getMesh(-1));
    a->addMesh(nullptr);
    EXPECT_EQ(0u, a->getFrameCount());
}

TEST_F(MeshTest, AnimatedMeshFramesBoxesAndClone)
{
    intrusive_ptr<CMesh> first = adopt(new CMesh());
    first->addMeshBuffer(triangle(v3(0, 0, 0), v3(1, 1, 1), v3(0, 1, 0)), nullptr, nullptr);
    first->recalculateBoundingBox();
    intrusive_ptr<CMesh> second = adopt(new CMesh());
    // The second frame has a box but no buffers, so the merged result below can only come from the
    // frames' stored boxes.
    second->setBoundingBox(box(-2, 0, 0, 0, 3, 0));

    intrusive_ptr<SAnimatedMesh> a = adopt(new SAnimatedMesh(first, EAMT_UNKNOWN));
    // The constructor takes over the first frame's box; frames added later count only after a
    // recalculation.
    EXPECT_EQ(box(0, 0, 0, 1, 1, 1), a->getBoundingBox());
    a->addMesh(second);
    EXPECT_EQ(box(0, 0, 0, 1, 1, 1), a->getBoundingBox()); // not by itself
    a->recalculateBoundingBox();
    // Merging 0 to 1 on each axis with (-2, 0, 0) to (0, 3, 0) gives (-2, 0, 0) to (1, 3, 1).
    EXPECT_EQ(box(-2, 0, 0, 1, 3, 1), a->getBoundingBox());
    EXPECT_EQ(2u, a->getFrameCount());
    EXPECT_EQ(first, a->getMesh(0, 255, -1, -1));
    EXPECT_EQ(second, a->getMesh(1));
    EXPECT_EQ(nullptr, a->getMesh(2));
    EXPECT_EQ(1u, a->getMeshBufferCount()); // frame 0 speaks for the mesh
    EXPECT_EQ(first->getMeshBuffer(0), a->getMeshBuffer(0));

    // Not the box of either frame, so the clone must copy the stored value.
    a->setBoundingBox(box(7, 7, 7, 8, 8, 8));
    intrusive_ptr<IMesh> c = a->clone();
    IAnimatedMesh* copy = static_cast<IAnimatedMesh*>(c.get());
    EXPECT_EQ(EAMT_UNKNOWN, copy->getMeshType());
    EXPECT_EQ(box(7, 7, 7, 8, 8, 8), copy->getBoundingBox());
    EXPECT_EQ(2u, copy->getFrameCount());
    // The clone holds the same frame objects, so a change to a frame's mesh shows in both animated
    // meshes.
    EXPECT_EQ(first, copy->getMesh(0));
    EXPECT_EQ(3, first->getReferenceCount()); // this test, a and the clone
}

} // namespace

// Mesh buffers and append mesh buffers: counts and sharing, clones, binding ownership, and the
// append buffer's construction, layout configuration, reset, resize and configured streams,
// over the null driver's buffers and over a buffer class that behaves like a GPU buffer.
using namespace vantry::video;

namespace {

// A binding that records when it is told of the buffer's end and when it is destroyed.
struct SBindingLog
{
    // Events in the order they happened. The binding writes here even from its destructor, so the
    // log must still exist when the binding goes.
    std::vector<std::string> Events;
};

// Keeps only a reference to its log. The test installs it in CMeshBuffer::Binding and reads the
// log to learn whether the mesh buffer calls onDelete() before it destroys the binding.
class CLoggingBinding : public CDriverBinding
{
public:
    explicit CLoggingBinding(SBindingLog& log) : CDriverBinding(nullptr), Log(log) {}
    ~CLoggingBinding() override { Log.Events.push_back("destroyed"); }
    void onDelete() override { Log.Events.push_back("onDelete"); }
    SBindingLog& Log;
};

// Uploads succeed except for usage System, which falls back to client memory as a failing
// GPU upload does.
class CGpuLikeBuffer : public IBuffer
{
public:
    // Passes the ownership of data on as the EF_OWNS_DATA flag, since the base constructor takes
    // flags and has no separate argument for it.
    CGpuLikeBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, u32 size, void* data, bool own)
        : IBuffer(type, usage, size, data, own ? u8(EF_OWNS_DATA) : u8(0))
    {
    }
    // Counts each upload request. For EBU_SYSTEM it changes the usage to client-only and returns
    // early, so the buffer stays out of video memory and EF_DIRTY is left as it was. For other
    // usages it clears EF_DIRTY and marks the buffer as uploaded.
    void bindImpl(bool) override
    {
        ++Binds;
        if (Usage == EBU_SYSTEM) {
            setUsage(EBU_CLIENT_ONLY);
            return;
        }
        setFlag(EF_DIRTY, false);
        setFlag(EF_IN_VRAM, true);
    }
    void unbindImpl() override { setFlag(EF_IN_VRAM, false); }
    // Mapping yields no pointer, so this class suits only tests that do not write through a
    // mapping.
    void* mapImpl(u32) const override { return nullptr; }
    void unmapImpl() const override {}
    void* getMappedPtr() const override { return nullptr; }
    intrusive_ptr<IBuffer> cloneImpl() const override { return nullptr; }
    int Binds = 0;
};

// Replaces only the buffer factory of the null driver, so a mesh buffer built with it gets
// CGpuLikeBuffer objects and goes through their bindImpl(). The test relies on this when it casts
// the buffers back.
class CGpuLikeDriver : public CNullDriver
{
public:
    CGpuLikeDriver() : CNullDriver(static_cast<IDevice*>(nullptr)) {}
    intrusive_ptr<IBuffer> createBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, u32 size,
                                        void* data, bool own) override
    {
        return new CGpuLikeBuffer(type, usage, size, data, own);
    }
};

class MeshBufferTest : public ::testing::Test
{
protected:
    intrusive_ptr<CNullDriver> Driver = test::makeNullDriver();
};

TEST_F(MeshBufferTest, StartsAtZeroAndHoldsOneReferenceOnStreamsAndIndexBuffer)
{
    intrusive_ptr<CMeshBuffer> mb =
        test::makeTriangleBuffer(Driver.get(), {v3(0, 0, 0), v3(1, 0, 0), v3(0, 1, 0)}, {0, 1, 2});
    EXPECT_EQ(1, mb->getReferenceCount()); // the one intrusive pointer
    EXPECT_EQ(1u, mb->VertexStreams->getReferenceCount());
    EXPECT_EQ(1, mb->Primitives.IndexBuffer->getReferenceCount());
    EXPECT_EQ(nullptr, mb->Binding);
    EXPECT_EQ(0, mb->Proxy);

    CMeshBuffer* raw = new CMeshBuffer(mb->VertexStreams, mb->Primitives, 1);
    // A bare new leaves the count at 0; adopt() brings it to 1, so that the reset below can take
    // it back to 0 and destroy the object.
    EXPECT_EQ(0, raw->getReferenceCount());
    intrusive_ptr<CMeshBuffer> held = adopt(raw);
    EXPECT_EQ(1, held->getReferenceCount());
    // The second mesh buffer shares the streams object itself, unlike a clone, which gets a new
    // one.
    EXPECT_EQ(2u, mb->VertexStreams->getReferenceCount());
    EXPECT_EQ(2, mb->Primitives.IndexBuffer->getReferenceCount());
    held.reset();
    EXPECT_EQ(1u, mb->VertexStreams->getReferenceCount());
    EXPECT_EQ(1, mb->Primitives.IndexBuffer->getReferenceCount());
}

TEST_F(MeshBufferTest, CloneSharesTheDataButNotTheBinding)
{
    intrusive_ptr<CMeshBuffer> mb =
        test::makeTriangleBuffer(Driver.get(), {v3(0, 0, 0), v3(1, 0, 0), v3(0, 1, 0)}, {0, 1, 2});
    mb->Proxy = 1;
    SBindingLog log;
    mb->Binding = new CLoggingBinding(log);

    intrusive_ptr<CMeshBuffer> c = mb->clone();
    ASSERT_TRUE(c);
    EXPECT_EQ(1, c->getReferenceCount());
    EXPECT_EQ(nullptr, c->Binding);
    EXPECT_EQ(1, c->Proxy);
    // The streams object is new but refers to the same vertex buffer, so the two layouts can
    // diverge while the vertex data stays common.
    EXPECT_NE(mb->VertexStreams.get(), c->VertexStreams.get());
    EXPECT_EQ(mb->VertexStreams->getStreams()[0].Buffer, c->VertexStreams->getStreams()[0].Buffer);
    EXPECT_EQ(mb->Primitives.IndexBuffer, c->Primitives.IndexBuffer);
    EXPECT_EQ(3u, c->Primitives.IndexCount);

    // Writing through the clone's buffer shows in the source.
    static_cast<f32*>(c->VertexStreams->getStreams()[0].Buffer->getData())[0] = 42.f;
    EXPECT_EQ(42.f, test::readPosition(*mb, 0).X);

    // Releasing the clone must leave the source's binding alone, so the log is still empty after
    // it.
    c.reset();
    EXPECT_TRUE(log.Events.empty());
    // Released here and not at the end of the test: log is declared after mb and would be
    // destroyed first, and the binding's destructor would then write into a log that is gone.
    mb.reset();
    EXPECT_EQ((std::vector<std::string>{"onDelete", "destroyed"}), log.Events);
}

TEST_F(MeshBufferTest, NewAppendBufferState)
{
    intrusive_ptr<CAppendMeshBuffer> b =
        adopt(new CAppendMeshBuffer(640, 96, Driver.get(), EBU_CLIENT_ONLY, 0xFFFFFFFF));
    EXPECT_EQ(1, b->getReferenceCount());
    // Capacities are in bytes: 640 for vertices and 96 for indices. A vertex stride of 1 makes the
    // vertex room equal the byte capacity until a layout is set, and 96 bytes of 2-byte indices
    // give an index room of 48.
    EXPECT_EQ(640u, b->VertexCapacity);
    EXPECT_EQ(96u, b->IndexCapacity);
    EXPECT_EQ(0u, b->VertexBytesUsed);
    EXPECT_EQ(0u, b->IndexBytesUsed);
    EXPECT_EQ(1u, b->VertexStride);
    EXPECT_EQ(2u, b->IndexSize);
    EXPECT_FALSE(b->isMapped());
    EXPECT_EQ(nullptr, b->MappedIndices);
    EXPECT_TRUE(b->ConfiguredAttributes.empty());
    EXPECT_EQ(1, b->Proxy);
    EXPECT_EQ(nullptr, b->Binding);
    EXPECT_EQ(EPT_TRIANGLES, b->Primitives.PrimitiveType);
    EXPECT_EQ(EIT_16BIT, b->Primitives.IndexType);
    EXPECT_EQ(b->IndexBuffer, b->Primitives.IndexBuffer);
    EXPECT_EQ(0u, b->Primitives.IndexCount);
    EXPECT_EQ(0u, b->Primitives.VertexEnd);
    // One stream per attribute the engine knows; the mask's two highest bits name none.
    EXPECT_EQ(u32(EVA_COUNT), b->VertexStreams->getStreamCount());
    // Client-only buffers get zeroed blocks of their full capacity.
    ASSERT_NE(nullptr, b->VertexBuffer->getData());
    EXPECT_EQ(640u, b->VertexBuffer->getSize());
    EXPECT_EQ(96u, b->IndexBuffer->getSize());
    // The last byte of the block, so the zeroing must reach the full capacity.
    EXPECT_EQ(0, static_cast<const u8*>(b->VertexBuffer->getData())[639]);
    EXPECT_EQ(0u, b->getVertexCount());
    EXPECT_EQ(640u, b->getVertexRoom());
    EXPECT_EQ(48u, b->getIndexRoom());
}

TEST_F(MeshBufferTest, AppendBufferPreparesItsBuffersByUsage)
{
    struct SCase
    {
        E_BUFFER_USAGE Usage;
        int Binds;        // uploads asked of each buffer
        bool ClientBlock; // whether it ends with a client block
    };
    static const SCase Cases[] = {
        {EBU_CLIENT_ONLY, 0, true}, // never uploaded: client memory only
        {EBU_DYNAMIC, 1, false},    // uploaded at once: no client copy needed
        {EBU_SYSTEM, 1, true},      // the upload fails: falls back to a client block
    };
    intrusive_ptr<CGpuLikeDriver> driver = adopt(new CGpuLikeDriver());
    for (const SCase& c : Cases) {
        intrusive_ptr<CAppendMeshBuffer> b =
            adopt(new CAppendMeshBuffer(256, 64, driver.get(), c.Usage, EVAM_POSITION));
        // The vertex and the index buffer are prepared in the same way, so both must show the same
        // count and the same kind of storage. The cast holds because CGpuLikeDriver creates
        // nothing else.
        for (IBuffer* buffer : {b->VertexBuffer.get(), b->IndexBuffer.get()}) {
            EXPECT_EQ(c.Binds, static_cast<CGpuLikeBuffer*>(buffer)->Binds) << c.Usage;
            EXPECT_EQ(c.ClientBlock, buffer->getData() != nullptr) << c.Usage;
        }
    }
}

TEST_F(MeshBufferTest, ConfiguredLayoutAndItsReset)
{
    intrusive_ptr<CAppendMeshBuffer> b =
        adopt(new CAppendMeshBuffer(640, 96, Driver.get(), EBU_CLIENT_ONLY, 0xFFFFFFFF));
    // Taken as a base because the append buffer already holds references of its own; only the
    // difference of three counts below.
    const int before = b->VertexBuffer->getReferenceCount();
    b->reset();
    // The position takes 3 floats (bytes 0 to 11), the normal bytes 12 to 23 and the texture
    // coordinates 24 to 31, hence the stride of 32. adjustStride() then puts that stride on the
    // three configured streams.
    b->configureStream(EVA_POSITION, 0, EVAVT_FLOAT, 3);
    b->configureStream(EVA_NORMAL, 12, EVAVT_FLOAT, 3);
    b->configureStream(EVA_TEXCOORD0, 24, EVAVT_FLOAT, 2);
    b->adjustStride(32);
    EXPECT_EQ(before + 3, b->VertexBuffer->getReferenceCount());
    EXPECT_EQ(32u, b->VertexStride);
    EXPECT_EQ((std::vector<u8>{EVA_POSITION, EVA_NORMAL, EVA_TEXCOORD0}), b->ConfiguredAttributes);
    struct SStreamRow
    {
        E_VERTEX_ATTRIBUTE Attribute;
        u32 Offset;
        u16 Count;
    };
    static const SStreamRow Rows[] = {
        {EVA_POSITION, 0, 3}, {EVA_NORMAL, 12, 3}, {EVA_TEXCOORD0, 24, 2}};
    for (const SStreamRow& r : Rows) {
        const SVertexStream* s = b->VertexStreams->getStream(r.Attribute);
        EXPECT_EQ(b->VertexBuffer, s->Buffer) << r.Attribute;
        EXPECT_EQ(r.Offset, s->Offset) << r.Attribute;
        EXPECT_EQ(r.Count, s->Count) << r.Attribute;
        EXPECT_EQ(32u, s->Stride) << r.Attribute;
    }
    EXPECT_FALSE(b->VertexStreams->getStream(EVA_COLOR0)->Buffer);

    // The copy that a compiled batch draws from: same layout over another buffer.
    b->VertexBytesUsed = 96;
    intrusive_ptr<IBuffer> copy =
        Driver->createBuffer(EBT_VERTEX, EBU_CLIENT_ONLY, 96, new u8[96](), true);
    // Builds a separate streams object from the configured attributes only. Each keeps its offset,
    // type and stride but points at the given buffer instead of the append buffer's own.
    intrusive_ptr<CVertexStreams> streams = b->allocateConfiguredVertexStreams(copy);
    ASSERT_TRUE(streams);
    // 96 used bytes at a stride of 32 are 3 vertices; the count comes from VertexBytesUsed, which
    // was set by hand above.
    EXPECT_EQ(3u, streams->getVertexCount());
    EXPECT_EQ(u32(EVAM_POSITION | EVAM_NORMAL | EVAM_TEXCOORD0), streams->getAttributeMask());
    for (const SStreamRow& r : Rows) {
        const SVertexStream* s = streams->getStream(r.Attribute);
        EXPECT_EQ(copy, s->Buffer) << r.Attribute;
        EXPECT_EQ(r.Offset, s->Offset) << r.Attribute;
        EXPECT_EQ(EVAVT_FLOAT, s->ValueType) << r.Attribute;
        EXPECT_EQ(32u, s->Stride) << r.Attribute;
    }
    streams.reset();

    // reset releases exactly the configured streams' references and empties the buffer.
    b->reset();
    // The three references of the streams go back, while the append buffer keeps its own hold on
    // the vertex buffer.
    EXPECT_EQ(before, b->VertexBuffer->getReferenceCount());
    EXPECT_TRUE(b->ConfiguredAttributes.empty());
    EXPECT_EQ(0u, b->VertexBytesUsed);
    const SVertexStream* n = b->VertexStreams->getStream(EVA_NORMAL);
    EXPECT_FALSE(n->Buffer);
    EXPECT_EQ(12u, n->Offset); // the description stays
    // With no configured attribute there is nothing to describe, so the answer is null rather than
    // an empty streams object.
    EXPECT_EQ(nullptr, b->allocateConfiguredVertexStreams(copy));
}

TEST_F(MeshBufferTest, ClearKeepsTheMappingAndResetUnmapsOnce)
{
    intrusive_ptr<CAppendMeshBuffer> b =
        adopt(new CAppendMeshBuffer(64, 64, Driver.get(), EBU_CLIENT_ONLY, EVAM_POSITION));
    // The test maps the buffers and sets the two pointer fields itself; isMapped() and reset() go
    // by these fields, so they must be set together with the mapping.
    b->MappedVertices = static_cast<u8*>(b->VertexBuffer->map(EBMA_WRITE));
    b->MappedIndices = static_cast<u8*>(b->IndexBuffer->map(EBMA_WRITE));
    b->VertexBytesUsed = 24;
    b->IndexBytesUsed = 12;
    // clear() only sets the used counts back, so appending can go on through the same mapping and
    // the map count stays 1.
    b->clear();
    EXPECT_EQ(0u, b->VertexBytesUsed);
    EXPECT_EQ(0u, b->IndexBytesUsed);
    EXPECT_TRUE(b->isMapped());
    EXPECT_EQ(1u, b->VertexBuffer->getMapCount());
    b->reset();
    EXPECT_FALSE(b->isMapped());
    EXPECT_EQ(nullptr, b->MappedIndices);
    EXPECT_EQ(0u, b->VertexBuffer->getMapCount());
    EXPECT_EQ(0u, b->IndexBuffer->getMapCount());
    // A second unmap would have no mapping to match it, so reset() must see that the pointers are
    // already cleared.
    b->reset(); // not mapped: nothing more to unmap
    EXPECT_EQ(0u, b->IndexBuffer->getMapCount());
}

TEST_F(MeshBufferTest, ResizeKeepsCapacitiesAndClientBlocksInStep)
{
    // An appending driver checks its room against the capacities and writes through the
    // client blocks: after a resize both must describe the new sizes.
    intrusive_ptr<CAppendMeshBuffer> b =
        adopt(new CAppendMeshBuffer(64, 32, Driver.get(), EBU_CLIENT_ONLY, EVAM_POSITION));
    b->MappedVertices = static_cast<u8*>(b->VertexBuffer->map(EBMA_WRITE));
    b->MappedIndices = static_cast<u8*>(b->IndexBuffer->map(EBMA_WRITE));
    b->VertexBytesUsed = 24;
    struct SResize
    {
        u32 Vertices, Indices;
    };
    // Shrinks first, from 64 and 32 bytes to 16 and 8, then grows past the original size. After
    // the first round the buffer is neither mapped nor filled, so the second round also covers a
    // resize with nothing to undo.
    for (const SResize& r : {SResize{16, 8}, SResize{4096, 1024}}) {
        b->resize(r.Vertices, r.Indices);
        EXPECT_FALSE(b->isMapped());
        EXPECT_EQ(0u, b->VertexBytesUsed);
        EXPECT_EQ(r.Vertices, b->VertexCapacity);
        EXPECT_EQ(r.Indices, b->IndexCapacity);
        EXPECT_EQ(r.Vertices, b->VertexBuffer->getSize());
        EXPECT_EQ(r.Indices, b->IndexBuffer->getSize());
        ASSERT_NE(nullptr, b->VertexBuffer->getData());
        ASSERT_NE(nullptr, b->IndexBuffer->getData());
        // Writes the last byte of the new size; with a block left at the old size, the growing
        // round would write out of bounds.
        static_cast<u8*>(b->VertexBuffer->getData())[r.Vertices - 1] = 1; // inside the block
        static_cast<u8*>(b->IndexBuffer->getData())[r.Indices - 1] = 1;
    }
}

TEST_F(MeshBufferTest, ConfiguringAnAttributeOutsideTheMaskChangesNothing)
{
    intrusive_ptr<CAppendMeshBuffer> b =
        adopt(new CAppendMeshBuffer(64, 64, Driver.get(), EBU_CLIENT_ONLY, EVAM_POSITION));
    // The mask has only the position, so there is no stream to configure for the colour, and the
    // call leaves no entry in the list.
    b->configureStream(EVA_COLOR0, 12, EVAVT_UBYTE, 4);
    EXPECT_TRUE(b->ConfiguredAttributes.empty());
    b->configureStream(EVA_POSITION, 0, EVAVT_FLOAT, 3);
    b->configureStream(EVA_POSITION, 4, EVAVT_FLOAT, 3); // a second time replaces the stream
    EXPECT_EQ(4u, b->VertexStreams->getStream(EVA_POSITION)->Offset);
    // The list takes an entry per accepted call, so an attribute set twice is listed twice while
    // its stream exists once.
    EXPECT_EQ(2u, b->ConfiguredAttributes.size());
}

} // namespace

// The mesh cache: name order (signed bytes), lower-cased names, binary search checked against a
// plain linear search, duplicates, renames, removal, the sweep of unused meshes and the
// generating operations.
namespace {

// Fixture for CMeshCache: tests add meshes under names and read the order back through names().
// Driver is declared before Cache because the cache is built from it.
class MeshCacheTest : public ::testing::Test
{
protected:
    static intrusive_ptr<SAnimatedMesh> frameMesh()
    {
        // The frame is an empty CMesh, which gives the lookups by frame 0 something to find.
        return adopt(new SAnimatedMesh(adopt(new CMesh()), EAMT_UNKNOWN));
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        // Goes by index, so the result shows the stored order that the binary search depends on.
        for (u32 i = 0; i < Cache->getMeshCount(); ++i)
            out.push_back(Cache->getMeshFilename(i));
        return out;
    }

    intrusive_ptr<video::CNullDriver> Driver = test::makeNullDriver();
    intrusive_ptr<CMeshCache> Cache = adopt(new CMeshCache(Driver.get()));
};

TEST_F(MeshCacheTest, KeepsNamesSortedAndFindsEach)
{
    EXPECT_EQ(1, Cache->getReferenceCount());
    intrusive_ptr<SAnimatedMesh> b = frameMesh(), a = frameMesh(), c = frameMesh();
    // Added out of order, so the sorted result below is the cache's own work.
    Cache->addMesh("b", b);
    Cache->addMesh("a", a);
    Cache->addMesh("c", c);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), names());
    EXPECT_EQ(a, Cache->getMeshByIndex(0));
    EXPECT_EQ(a, Cache->getMeshByFilename("a"));
    EXPECT_EQ(b, Cache->getMeshByFilename("b"));
    EXPECT_EQ(c, Cache->getMeshByFilename("c"));
    EXPECT_EQ(nullptr, Cache->getMeshByFilename("d"));
    EXPECT_EQ(nullptr, Cache->getMeshByFilename(""));
    // 3 is one past the last index; the calls that take an index answer null or false there.
    EXPECT_EQ(nullptr, Cache->getMeshByIndex(3));
    EXPECT_EQ(nullptr, Cache->getMeshFilename(3));
    EXPECT_FALSE(Cache->setMeshFilename(3u, "x"));
    // One reference is the test's, one the cache's entry; the pointers that the lookups returned
    // are gone again.
    EXPECT_EQ(2, a->getReferenceCount());
}

TEST_F(MeshCacheTest, OrdersNamesBySignedBytes)
{
    // A high byte reads as a negative char: it sorts before every ASCII byte. A prefix sorts
    // before the longer name.
    for (const char* n : {"b", "ab", "\xE9t\xE9", "a", "Z", "_"})
        Cache->addMesh(n, frameMesh());
    // Z is stored as z (122) and so comes after b; unfolded it would be 90 and stand before the
    // underscore (95). Read as a signed char, 0xE9 is -23, which puts that name first.
    EXPECT_EQ((std::vector<std::string>{"\xE9t\xE9", "_", "a", "ab", "b", "z"}), names());
    EXPECT_TRUE(Cache->isMeshLoaded("\xE9T\xE9")); // only A..Z fold
}

TEST_F(MeshCacheTest, NamesAreLowerCasedOnTheWayInAndOnLookup)
{
    intrusive_ptr<SAnimatedMesh> m = frameMesh();
    Cache->addMesh("Data/Models/Crate.BDAE", m);
    for (const char* query : {"data/models/crate.bdae", "DATA/MODELS/CRATE.BDAE",
                              "Data/Models/Crate.BDAE", "dAtA/mOdElS/cRaTe.bDaE"})
        EXPECT_EQ(m, Cache->getMeshByFilename(query)) << query;
    EXPECT_STREQ("data/models/crate.bdae", Cache->getMeshFilename(intrusive_ptr<const IAnimatedMesh>(m)));

    // A rename keeps its capitals, so the name no longer finds the entry.
    EXPECT_TRUE(Cache->setMeshFilename(intrusive_ptr<const IAnimatedMesh>(m), "Renamed"));
    EXPECT_STREQ("Renamed", Cache->getMeshFilename(0u));
    // The lookup lower-cases its query and searches for "renamed", which does not equal the stored
    // "Renamed".
    EXPECT_EQ(nullptr, Cache->getMeshByFilename("Renamed"));
    EXPECT_FALSE(Cache->isMeshLoaded("Renamed"));
}

TEST_F(MeshCacheTest, LookupsByMeshAndByFrameZero)
{
    intrusive_ptr<SAnimatedMesh> x = frameMesh(), y = frameMesh();
    Cache->addMesh("x", x);
    Cache->addMesh("y", y);
    Cache->addMesh("none", nullptr); // an entry without a mesh is skipped by mesh lookups
    const intrusive_ptr<const IMesh> yFrame = y->getMesh(0);
    // The entries in order are none, x, y, so y has index 2. The lookup by plain mesh compares
    // frame 0 and must step over the entry without a mesh instead of reading through it.
    EXPECT_EQ(2, Cache->getMeshIndex(intrusive_ptr<const IAnimatedMesh>(y)));
    EXPECT_EQ(2, Cache->getMeshIndex(yFrame));
    EXPECT_STREQ("y", Cache->getMeshFilename(yFrame));
    // A mesh that is not cached gives -1, so the result has to be checked before it is used as an
    // index.
    EXPECT_EQ(-1, Cache->getMeshIndex(intrusive_ptr<const IMesh>(adopt(new CMesh()))));
    EXPECT_EQ(nullptr, Cache->getMeshFilename(intrusive_ptr<const IAnimatedMesh>(frameMesh())));
    // The name is in the cache, but without a mesh it does not count as loaded.
    EXPECT_FALSE(Cache->isMeshLoaded("none"));

    // Renaming y to a has to move the entry to the front, or the binary search would work on an
    // unsorted list.
    EXPECT_TRUE(Cache->setMeshFilename(yFrame, "a"));
    EXPECT_EQ(y, Cache->getMeshByIndex(0));
    Cache->removeMesh(yFrame);
    // A null argument must not match the entry whose mesh is null: "none" is still listed below.
    Cache->removeMesh(intrusive_ptr<const IMesh>());
    Cache->removeMesh(intrusive_ptr<const IAnimatedMesh>());
    EXPECT_EQ((std::vector<std::string>{"none", "x"}), names());
    EXPECT_EQ(1, y->getReferenceCount());
}

TEST_F(MeshCacheTest, DuplicateNames)
{
    intrusive_ptr<SAnimatedMesh> one = frameMesh(), two = frameMesh();
    Cache->addMesh("same", one);
    // Folds to the name already stored. The cache keeps both entries, and which of them comes
    // first is left open here: the checks use whatever sits at index 0.
    Cache->addMesh("SAME", two);
    ASSERT_EQ(2u, Cache->getMeshCount());
    const intrusive_ptr<IAnimatedMesh> first = Cache->getMeshByIndex(0);
    const intrusive_ptr<IAnimatedMesh> second = Cache->getMeshByIndex(1);
    EXPECT_EQ(first, Cache->getMeshByFilename("same"));
    // Removal by mesh takes out this entry alone, although the other one has the same name.
    Cache->removeMesh(intrusive_ptr<const IAnimatedMesh>(second));
    ASSERT_EQ(1u, Cache->getMeshCount());
    EXPECT_EQ(first, Cache->getMeshByIndex(0));
}

TEST_F(MeshCacheTest, BinarySearchAgreesWithALinearSearch)
{
    // A fixed seed, so a failure comes back with the same names.
    platform::SRand(7);
    std::vector<std::pair<std::string, intrusive_ptr<IAnimatedMesh>>> added;
    for (int i = 0; i < 300; ++i) {
        std::string name;
        // Lengths of 1 to 4 from five characters: there are only five names of length 1, so
        // duplicates are to be expected and the search must pick the first of a run. The capital B
        // makes the folding matter.
        const int length = 1 + platform::Rand() % 4;
        for (int k = 0; k < length; ++k)
            name += "aBz\xE9_"[platform::Rand() % 5];
        intrusive_ptr<IAnimatedMesh> m = frameMesh();
        Cache->addMesh(name.c_str(), m);
        added.emplace_back(name, m);
    }
    for (u32 i = 1; i < Cache->getMeshCount(); ++i) {
        // The entries are compared through MeshEntry's own operator. Asking that the later one is
        // not less than the earlier one, instead of greater, allows for equal names.
        CMeshCache::MeshEntry prev{Cache->getMeshFilename(i - 1), nullptr};
        CMeshCache::MeshEntry cur{Cache->getMeshFilename(i), nullptr};
        EXPECT_FALSE(cur < prev) << i;
    }
    for (const auto& a : added) {
        // The reference: the first entry, in stored order, with that lower-cased name.
        std::string key = a.first;
        // Folds by hand, so the reference does not lean on the cache's own lower-casing; B (66)
        // becomes b (98) and the high byte stays as it is.
        for (char& ch : key)
            if (ch >= 'A' && ch <= 'Z')
                ch = char(ch + 32);
        intrusive_ptr<IAnimatedMesh> expected;
        // Stops at the first hit, which is what the binary search has to return for a run of equal
        // names.
        for (u32 i = 0; i < Cache->getMeshCount() && !expected; ++i)
            if (key == Cache->getMeshFilename(i))
                expected = Cache->getMeshByIndex(i);
        EXPECT_EQ(expected, Cache->getMeshByFilename(a.first.c_str())) << a.first;
    }
}

TEST_F(MeshCacheTest, ClearUnusedMeshesKeepsWhatOthersHold)
{
    intrusive_ptr<SAnimatedMesh> kept = frameMesh();
    Cache->addMesh("kept", kept);
    Cache->addMesh("dropped", frameMesh());
    Cache->addMesh("empty", nullptr);
    Cache->addMesh("also dropped", frameMesh());
    // In stored order the entries are "also dropped", "dropped", "empty" and "kept". The first
    // three go and are neighbours, so a sweep that stepped on after each removal would miss one.
    // An entry without a mesh counts as unused.
    Cache->clearUnusedMeshes();
    EXPECT_EQ((std::vector<std::string>{"kept"}), names());
    // With the test's pointer gone the cache is the last holder, and the next sweep removes the
    // entry.
    kept.reset();
    Cache->clearUnusedMeshes();
    EXPECT_EQ(0u, Cache->getMeshCount());
}

TEST_F(MeshCacheTest, GeneratingOperations)
{
    // Without a name the mesh could not be found again, and the call answers null.
    EXPECT_EQ(nullptr, Cache->addSphereMesh(1, nullptr, 1.f, 8, 8));
    intrusive_ptr<IAnimatedMesh> sphere = Cache->addSphereMesh(1, "Ball", 1.f, 8, 8);
    ASSERT_TRUE(sphere);
    EXPECT_EQ(1u, sphere->getFrameCount());
    // Radius 1 around the origin puts the top of the sphere at y = 1.
    EXPECT_FLOAT_EQ(1.f, sphere->getBoundingBox().MaxEdge.Y);
    // The same name gives the cached sphere, whatever the radius.
    EXPECT_EQ(sphere, Cache->addSphereMesh(1, "ball", 5.f, 8, 8));
    EXPECT_EQ(sphere, Cache->getMeshByFilename("BALL"));

    intrusive_ptr<IAnimatedMesh> arrow = Cache->addArrowMesh(
        0x60003, "arrow", video::SColor(255, 0, 0, 255), video::SColor(0, 255, 0, 255), 4, 8,
        10.f, 6.f, 0.5f, 1.f);
    ASSERT_TRUE(arrow);
    EXPECT_EQ(2u, arrow->getMeshBufferCount());
    // The 10 passed above comes back as the arrow's greatest y.
    EXPECT_FLOAT_EQ(10.f, arrow->getBoundingBox().MaxEdge.Y);

    intrusive_ptr<IAnimatedMesh> hills = Cache->addHillPlaneMesh(
        1, "hills", core::dimension2d<f32>(1, 1), core::dimension2d<u32>(4, 4), nullptr, nullptr,
        0.f, core::dimension2d<f32>(0, 0), core::dimension2d<f32>(1, 1));
    ASSERT_TRUE(hills);
    // The ball, the arrow and the hills; the second sphere call and the one without a name added
    // nothing.
    EXPECT_EQ(3u, Cache->getMeshCount());

    // Refused arguments and the terrain generator add nothing.
    EXPECT_EQ(nullptr, Cache->addHillPlaneMesh(1, "flat", core::dimension2d<f32>(1, 1),
                                               core::dimension2d<u32>(0, 4), nullptr, nullptr,
                                               1.f, core::dimension2d<f32>(1, 1),
                                               core::dimension2d<f32>(1, 1)));
    EXPECT_EQ(nullptr, Cache->addTerrainMesh("terrain", nullptr, nullptr,
                                             core::dimension2d<f32>(1, 1), 1.f,
                                             core::dimension2d<s32>(16, 16)));
    // The plane with a tile count of 0 in one direction and the terrain left no entry behind, not
    // even one without a mesh.
    EXPECT_EQ(3u, Cache->getMeshCount());
}

} // namespace

namespace {

// A loader of one extension that records the names it was asked about and where the file stood
// when it was handed over, reads a little (so the next loader must rewind), and makes a mesh
// only when told to.
class CFakeLoader : public IMeshLoader
{
public:
    // Extension is compared as a plain ending, so it should include the dot. Calls may be null;
    // the loader then runs without reporting.
    CFakeLoader(const char* extension, bool succeeds, std::vector<std::string>* calls)
        : Extension(extension), Succeeds(succeeds), Calls(calls)
    {
    }
    bool isALoadableFileExtension(const char* name) const override
    {
        // Recorded before the match is decided, so Asked also holds names this loader turned down.
        // The list is mutable because the query is const.
        Asked.push_back(name);
        const std::string n(name);
        // Compared from the end: for "meshloadingtest.msh" these are the last 4 of 19 characters.
        // A name shorter than the extension fails on the size first, as the subtraction would
        // wrap.
        return n.size() >= Extension.size() &&
               n.compare(n.size() - Extension.size(), Extension.size(), Extension) == 0;
    }
    intrusive_ptr<IAnimatedMesh> createMesh(io::IReadFile* file) override
    {
        // The position has to be taken before the read, which moves the file on by up to two bytes
        // and leaves it there.
        Positions.push_back(file->getPos());
        char buffer[2];
        file->read(buffer, sizeof buffer);
        if (Calls)
            Calls->push_back(Extension + (Succeeds ? " made" : " failed"));
        return Succeeds ? intrusive_ptr<IAnimatedMesh>(new SAnimatedMesh()) : nullptr;
    }

    std::string Extension;
    bool Succeeds;
    std::vector<std::string>* Calls;
    mutable std::vector<std::string> Asked;
    std::vector<long> Positions;
};

struct SLoadingScene
{
    // The manager is built from the driver and the file system, so those two are declared, and
    // therefore initialised, before it.
    SLoadingScene()
        : Driver(new test::CTraceDriver(), false), FileSystem(new io::CFileSystem()),
          Manager(new CSceneManager(Driver.get(), FileSystem, nullptr, nullptr, nullptr), false)
    {
    }
    // Registers a loader (the manager holds it) and returns it.
    CFakeLoader* add(const char* extension, bool succeeds)
    {
        // Each loader gets the address of the scene's one list, so the entries of several loaders
        // line up in call order. The scene must therefore stay in place while loaders run.
        CFakeLoader* loader = new CFakeLoader(extension, succeeds, &Calls);
        Manager->addExternalMeshLoader(loader);
        loader->drop();
        return loader;
    }

    intrusive_ptr<test::CTraceDriver> Driver;
    intrusive_ptr<io::IFileSystem> FileSystem;
    intrusive_ptr<CSceneManager> Manager;
    std::vector<std::string> Calls;
};

} // namespace

TEST(MeshLoading, NewestLoaderFirstRewoundBetweenLoadersThenCached)
{
    SLoadingScene s;
    // The manager may bring loaders of its own, so the count is taken before the test adds three.
    const u32 builtIn = s.Manager->getMeshLoaderCount();
    CFakeLoader* older = s.add(".msh", true);
    CFakeLoader* newer = s.add(".msh", false);
    s.add(".other", true);
    EXPECT_EQ(builtIn + 3, s.Manager->getMeshLoaderCount());
    ASSERT_TRUE(ov::test::writeDiskFile("MeshLoadingTest.MSH", std::string("0123456789")));

    test::CCapturingLogger log;
    intrusive_ptr<IAnimatedMesh> mesh = s.Manager->getMesh("MeshLoadingTest.MSH");
    ASSERT_TRUE(mesh);
    // Two loaders share the extension and are tried from the newest: the newer one reads and
    // fails, the older one makes the mesh. The ".other" loader leaves no entry, since its
    // extension does not match.
    EXPECT_EQ((std::vector<std::string>{".msh failed", ".msh made"}), s.Calls);
    // Both were asked with the lower-case name; the older one got the file from its start.
    EXPECT_EQ("meshloadingtest.msh", newer->Asked.back());
    // A single call at position 0, although the newer loader had read two of the ten bytes before
    // it.
    EXPECT_EQ((std::vector<long>{0}), older->Positions);
    EXPECT_EQ(0, newer->Positions[0]);
    ASSERT_EQ(1u, log.messages().size());
    EXPECT_EQ("Loaded mesh", log.messages()[0].Text);
    EXPECT_EQ("MeshLoadingTest.MSH", log.messages()[0].Hint);
    EXPECT_EQ(ELL_INFORMATION, log.messages()[0].Level);

    // Cached under the name as given; a name differing only in capitals finds it, without a
    // loader call and without a message.
    log.clear();
    EXPECT_EQ(mesh, s.Manager->getMesh("meshloadingtest.msh"));
    EXPECT_EQ(mesh, s.Manager->getMeshCache()->getMeshByFilename("MeshLoadingTest.MSH"));
    // Still the two calls of the first load, so both lookups were answered by the cache.
    EXPECT_EQ(2u, s.Calls.size());
    EXPECT_TRUE(log.messages().empty());
}

TEST(MeshLoading, FailuresAreLoggedAndNothingIsCached)
{
    SLoadingScene s;
    s.add(".msh", false);
    test::CCapturingLogger log;
    // The name has an extension that a loader claims, so the failure comes from opening the file,
    // and that loader is not reached.
    EXPECT_FALSE(s.Manager->getMesh("no such file.msh"));
    ASSERT_EQ(1u, log.messages().size());
    EXPECT_EQ("Could not load mesh, because file could not be opened.", log.messages()[0].Text);
    EXPECT_EQ(ELL_ERROR, log.messages()[0].Level);
    EXPECT_TRUE(s.Calls.empty());

    ASSERT_TRUE(ov::test::writeDiskFile("MeshLoadingTest.unknown", std::string("x")));
    ASSERT_TRUE(ov::test::writeDiskFile("MeshLoadingTest.msh", std::string("x")));
    // Two ways to the same message: none of the added loaders claims the first name, and the
    // loader for the second reads the file but makes nothing.
    for (const char* name : {"MeshLoadingTest.unknown", "MeshLoadingTest.msh"}) {
        SCOPED_TRACE(name);
        log.clear();
        // Counted anew for each name; a failed load that stored an entry, even one without a mesh,
        // would raise the count.
        const u32 cached = s.Manager->getMeshCache()->getMeshCount();
        EXPECT_FALSE(s.Manager->getMesh(name));
        ASSERT_EQ(1u, log.messages().size());
        EXPECT_EQ("Could not load mesh, file format seems to be unsupported",
                  log.messages()[0].Text);
        EXPECT_EQ(name, log.messages()[0].Hint);
        EXPECT_EQ(cached, s.Manager->getMeshCache()->getMeshCount());
    }
    // One entry for both names: only the ".msh" file reached the loader.
    EXPECT_EQ((std::vector<std::string>{".msh failed"}), s.Calls);
}

TEST(MeshLoading, OpenFileStaysTheCallers)
{
    SLoadingScene s;
    s.add(".msh", true);
    test::CCapturingLogger log;
    // The cast picks the overload for files. A null file gives a null mesh and, unlike a file that
    // cannot be opened, no message.
    EXPECT_FALSE(s.Manager->getMesh(static_cast<io::IReadFile*>(nullptr)));
    EXPECT_TRUE(log.messages().empty());
    io::IReadFile* file = ov::test::memoryFile(std::string("abcdef"), "Open.MSH");
    intrusive_ptr<IAnimatedMesh> mesh = s.Manager->getMesh(file);
    ASSERT_TRUE(mesh);
    // getMesh() neither drops the caller's file nor keeps a reference to it, so the caller's
    // drop() below is the one that frees it.
    EXPECT_EQ(1, file->getReferenceCount());
    // The mesh is found again by the file's own name, so the second call does not reach the
    // loader.
    EXPECT_EQ(mesh, s.Manager->getMesh(file)) << "the second call answers from the cache";
    EXPECT_EQ(1u, s.Calls.size());
    file->drop();
}

// Mesh connectivity: edges and faces built from small meshes (shared edges, welded seams,
// positions one bit apart, an edge of three faces, a trailing partial face), the file typed
// byte by byte from its record layout, round trips, and files that are short, inconsistent or
// do not fit their mesh.
namespace {

typedef std::vector<u8> Bytes;

// An expected edge. V0 is the smaller vertex index. F1 means something only when Faces is 2; with
// one face the rows hold 0 there and expectEdges() does not compare it.
struct SEdgeRow
{
    u16 V0, V1;
    u16 Faces;
    u32 F0, F1;
};

// Two triangles over four vertices sharing the edge 1-2: the file our writer must produce.
const Bytes TwoTrianglesFile = {
    4, 0, 0, 0,  // vertex count
    6, 0, 0, 0,  // index count
    5, 0, 0, 0,  // edge count
    0, 0, 1, 0,  0, 0, 0, 0,  0, 0, 0, 0,  1, 0, 0, 0, // 0-1: face 0
    1, 0, 2, 0,  0, 0, 0, 0,  1, 0, 0, 0,  2, 0, 0, 0, // 1-2: faces 0 and 1
    0, 0, 2, 0,  0, 0, 0, 0,  0, 0, 0, 0,  1, 0, 0, 0, // 0-2: face 0
    1, 0, 3, 0,  1, 0, 0, 0,  0, 0, 0, 0,  1, 0, 0, 0, // 1-3: face 1
    2, 0, 3, 0,  1, 0, 0, 0,  0, 0, 0, 0,  1, 0, 0, 0, // 2-3: face 1
    2, 0, 0, 0,                                       // face count
    0, 0, 1, 0, 2, 0,  2, 0, 1, 0, 3, 0,              // faces
    0x08, 0xE8, 0xFF, 0xC0,                           // end marker
};
// Edges appear in the order in which the faces first mention them. Face 0 (0, 1, 2) gives 0-1, 1-2
// and 0-2; face 1 (2, 1, 3) finds 1-2 again and adds 1-3 and 2-3.
const SEdgeRow TwoTrianglesEdges[] = {
    {0, 1, 1, 0, 0}, {1, 2, 2, 0, 1}, {0, 2, 1, 0, 0}, {1, 3, 1, 1, 0}, {2, 3, 1, 1, 0}};

// Fixture for CMeshConnectivity with helpers that run save() and load() over memory files, so the
// tests can compare and alter single bytes. The helpers keep the file objects to themselves and
// hand back plain bytes or a byte count.
class MeshConnectivityTest : public ::testing::Test
{
protected:
    intrusive_ptr<CMeshBuffer> buffer(const std::vector<v3>& positions, const std::vector<u16>& indices)
    {
        return test::makeTriangleBuffer(Driver.get(), positions, indices);
    }
    intrusive_ptr<CMeshBuffer> twoTriangles()
    {
        return buffer({v3(0, 0, 0), v3(1, 0, 0), v3(0, 1, 0), v3(1, 1, 0)}, {0, 1, 2, 2, 1, 3});
    }
    static Bytes saved(const CMeshConnectivity& c)
    {
        io::CMemoryWriteFile* out = new io::CMemoryWriteFile(0);
        // save() returns the number of bytes written; the check below holds it against what the
        // file really received.
        const u32 written = c.save(out);
        Bytes bytes(out->getBuffer(), out->getBuffer() + out->getBufferSize());
        out->drop();
        EXPECT_EQ(bytes.size(), written);
        return bytes;
    }
    // bytes comes by value because the memory file reads from it without owning it (the last
    // argument is false), so it must live until the file is dropped. The file's name is the hint
    // that the messages about a refused file carry. Returns load()'s byte count, which is 0 for a
    // refused file.
    static u32 load(CMeshConnectivity& c, Bytes bytes)
    {
        io::CMemoryReadFile* in =
            new io::CMemoryReadFile(bytes.data(), long(bytes.size()), "shadow.con", false);
        const u32 read = c.load(in);
        in->drop();
        return read;
    }
    static void expectEdges(const CMeshConnectivity& c, const std::vector<SEdgeRow>& rows,
                            const char* what)
    {
        // Leaves this helper on a wrong count, so the loop below does not read past the edges.
        ASSERT_EQ(rows.size(), c.getEdges().size()) << what;
        for (size_t i = 0; i < rows.size(); ++i) {
            const CMeshConnectivity::SEdge& e = c.getEdges()[i];
            EXPECT_EQ(rows[i].V0, e.Vertex0) << what << " edge " << i;
            EXPECT_EQ(rows[i].V1, e.Vertex1) << what << " edge " << i;
            EXPECT_EQ(rows[i].Faces, e.FaceCount) << what << " edge " << i;
            EXPECT_EQ(rows[i].F0, e.Face0) << what << " edge " << i;
            if (rows[i].Faces == 2) {
                EXPECT_EQ(rows[i].F1, e.Face1) << what << " edge " << i;
            }
        }
    }
    static std::vector<u16> faces(const CMeshConnectivity& c)
    {
        // Three indices per face; the array is raw, so its length has to come from the face count.
        return std::vector<u16>(c.getFaceIndices(), c.getFaceIndices() + 3 * c.getFaceCount());
    }

    intrusive_ptr<video::CNullDriver> Driver = test::makeNullDriver();
};

TEST_F(MeshConnectivityTest, TwoTrianglesMatchTheHandTypedFile)
{
    CMeshConnectivity built(twoTriangles());
    built.creatEdgeList(false);
    expectEdges(built, {std::begin(TwoTrianglesEdges), std::end(TwoTrianglesEdges)}, "built");
    EXPECT_EQ((std::vector<u16>{0, 1, 2, 2, 1, 3}), faces(built));
    // Byte for byte, so unused fields matter too: an edge with one face must be written with 0 for
    // its second face.
    EXPECT_EQ(TwoTrianglesFile, saved(built));
    // The vertex, index, edge and face counts take 16 bytes, five edges 80, two faces 12 and the
    // end marker 4: 112 together.
    EXPECT_EQ(16u + 16 * 5 + 6 * 2 + 4, TwoTrianglesFile.size());

    test::CCapturingLogger log;
    CMeshConnectivity loaded(twoTriangles());
    EXPECT_EQ(TwoTrianglesFile.size(), load(loaded, TwoTrianglesFile));
    EXPECT_TRUE(log.messages().empty()) << log.only();
    expectEdges(loaded, {std::begin(TwoTrianglesEdges), std::end(TwoTrianglesEdges)}, "loaded");
    EXPECT_EQ(faces(built), faces(loaded));
}

TEST_F(MeshConnectivityTest, BuiltEdgeTables)
{
    // The next float after 1. Welding compares positions exactly, so even this smallest difference
    // keeps two vertices apart.
    const f32 oneBitAbove = std::nextafter(1.f, 2.f);
    struct SCase
    {
        const char* Name;
        std::vector<v3> Positions;
        std::vector<u16> Indices;
        bool Weld;
        std::vector<SEdgeRow> Edges;
        std::vector<u16> Faces;
        size_t Warnings;
    };
    // A quad whose diagonal corners are duplicated: vertices 3 and 4 repeat 2 and 0.
    const std::vector<v3> quad = {v3(0, 0, 0), v3(1, 0, 0), v3(1, 1, 0),
                                  v3(1, 1, 0), v3(0, 0, 0), v3(0, 1, 0)};
    // With welding, index 3 becomes 2 and 4 becomes 0, so the second face turns from (3, 5, 4)
    // into (2, 5, 0) and shares the diagonal 0-2; without it the seam leaves six edges of one face
    // each. With three faces on edge 0-1, the edge keeps the first two and the third is reported
    // once, while that face's other edges are still added. Eight indices make two faces; the last
    // two are left out.
    const SCase Cases[] = {
        {"seam without weld", quad, {0, 1, 2, 3, 5, 4}, false,
         {{0, 1, 1, 0, 0}, {1, 2, 1, 0, 0}, {0, 2, 1, 0, 0}, {3, 5, 1, 1, 0}, {4, 5, 1, 1, 0}, {3, 4, 1, 1, 0}},
         {0, 1, 2, 3, 5, 4}, 0},
        {"seam welded", quad, {0, 1, 2, 3, 5, 4}, true,
         {{0, 1, 1, 0, 0}, {1, 2, 1, 0, 0}, {0, 2, 2, 0, 1}, {2, 5, 1, 1, 0}, {0, 5, 1, 1, 0}},
         {0, 1, 2, 2, 5, 0}, 0},
        {"one bit apart is not welded",
         {v3(0, 0, 0), v3(1, 0, 0), v3(0, 1, 0), v3(oneBitAbove, 0, 0), v3(0, 1, 0), v3(1, 1, 0)},
         {0, 1, 2, 3, 4, 5}, true,
         {{0, 1, 1, 0, 0}, {1, 2, 1, 0, 0}, {0, 2, 1, 0, 0}, {2, 3, 1, 1, 0}, {2, 5, 1, 1, 0}, {3, 5, 1, 1, 0}},
         {0, 1, 2, 3, 2, 5}, 0},
        {"three faces on one edge",
         {v3(0, 0, 0), v3(1, 0, 0), v3(0, 1, 0), v3(0, -1, 0), v3(0, 0, 1)},
         {0, 1, 2, 1, 0, 3, 0, 1, 4}, false,
         {{0, 1, 2, 0, 1}, {1, 2, 1, 0, 0}, {0, 2, 1, 0, 0}, {0, 3, 1, 1, 0}, {1, 3, 1, 1, 0}, {1, 4, 1, 2, 0}, {0, 4, 1, 2, 0}},
         {0, 1, 2, 1, 0, 3, 0, 1, 4}, 1},
        {"trailing indices belong to no face",
         {v3(0, 0, 0), v3(1, 0, 0), v3(0, 1, 0), v3(1, 1, 0)}, {0, 1, 2, 2, 1, 3, 0, 3}, false,
         {std::begin(TwoTrianglesEdges), std::end(TwoTrianglesEdges)}, {0, 1, 2, 2, 1, 3}, 0},
    };
    for (const SCase& c : Cases) {
        // A logger per case, so a warning counts only for the case that caused it.
        test::CCapturingLogger log;
        CMeshConnectivity con(buffer(c.Positions, c.Indices));
        con.creatEdgeList(c.Weld);
        expectEdges(con, c.Edges, c.Name);
        EXPECT_EQ(c.Faces, faces(con)) << c.Name;
        ASSERT_EQ(c.Warnings, log.messages().size()) << c.Name;
        if (c.Warnings) {
            EXPECT_EQ("Edge Warning : An edge have more than 2 faces, it might gives unexpected results.",
                      log.messages()[0].Text);
        }
    }
}

TEST_F(MeshConnectivityTest, RoundTripsThroughItsFile)
{
    // A sphere-like fan with welding: more edges and faces than the hand-typed file.
    std::vector<v3> positions;
    std::vector<u16> indices;
    // i % 6 makes vertices i and i + 6 come from the same calculation, so they are equal to the
    // last bit and get welded. The angle step is a sixth of a turn.
    for (u16 i = 0; i < 12; ++i) {
        const f32 a = f32(i % 6) * 1.0471976f; // the ring closes on repeated positions
        positions.push_back(v3(std::cos(a), 0, std::sin(a)));
    }
    positions.push_back(v3(0, 1, 0));
    // Twelve faces around the apex, vertex 12; the modulo closes the ring from 11 back to 0.
    for (u16 i = 0; i < 12; ++i)
        indices.insert(indices.end(), {u16(i), u16((i + 1) % 12), 12});
    intrusive_ptr<CMeshBuffer> mb = buffer(positions, indices);
    CMeshConnectivity built(mb);
    built.creatEdgeList(true);
    const Bytes file = saved(built);
    const size_t e = built.getEdges().size(), f = built.getFaceCount();
    // The counts are taken from the object, so the size rule is checked without fixing how many
    // edges welding leaves.
    EXPECT_EQ(16 + 16 * e + 6 * f + 4, file.size());

    CMeshConnectivity loaded(mb);
    EXPECT_EQ(file.size(), load(loaded, file));
    // Saving the loaded object again covers the edges as well, since their fields are among the
    // bytes compared.
    EXPECT_EQ(file, saved(loaded));
    EXPECT_EQ(faces(built), faces(loaded));
}

TEST_F(MeshConnectivityTest, RefusesFilesThatAreShortOrDoNotFitTheMesh)
{
    // Returns a copy of the good file with the given bytes written over it at offset at, so each
    // case breaks a single field.
    auto with = [](size_t at, std::initializer_list<u8> bytes) {
        Bytes b = TwoTrianglesFile;
        std::copy(bytes.begin(), bytes.end(), b.begin() + std::ptrdiff_t(at));
        return b;
    };
    // The layout in bytes: 12 for the three leading counts, then 16 per edge, so the face count
    // sits at 92 and the faces start at 96. Within an edge record the second vertex is at 2, the
    // second face at 8 and the number of faces at 12.
    const size_t faceCountAt = 12 + 16 * 5;
    const size_t facesAt = faceCountAt + 4;
    struct SBad
    {
        const char* Name;
        Bytes File;
    };
    // Two cases wrap in 32 bits: 0x10000000 edges of 16 bytes come to 0 and 0x2AAAAAAB faces of 6
    // bytes come to 2, so a size check in 32 bits would let both through. Two faces allow at most
    // six edges: a count of 6 passes that limit but leaves too few bytes for what follows, and 7
    // breaks it. The index at facesAt + 10 is the last one; the mesh has vertices 0 to 3.
    const SBad Cases[] = {
        {"edge count past any array", with(8, {0, 0, 0, 0x10})},
        {"edge count past the file", with(8, {6, 0, 0, 0})},
        {"more edges than three per face", with(8, {7, 0, 0, 0})},
        {"face count whose bytes overflow 32 bits", with(faceCountAt, {0xAB, 0xAA, 0xAA, 0x2A})},
        {"more faces than the mesh has", with(faceCountAt, {3, 0, 0, 0})},
        {"face index past the vertices", with(facesAt + 10, {4, 0})},
        {"edge vertex past the vertices", with(12 + 2, {4, 0})},
        {"edge of three faces", with(12 + 12, {3, 0})},
        {"edge naming a face past the faces", with(12 + 16 + 8, {2, 0, 0, 0})},
    };
    for (const SBad& c : Cases) {
        test::CCapturingLogger log;
        CMeshConnectivity con(twoTriangles());
        // A refused file gives 0 and leaves no partial edges or faces behind, so a caller can go
        // by the result alone.
        EXPECT_EQ(0u, load(con, c.File)) << c.Name;
        EXPECT_TRUE(con.getEdges().empty()) << c.Name;
        EXPECT_EQ(0u, con.getFaceCount()) << c.Name;
        ASSERT_FALSE(log.messages().empty()) << c.Name;
        EXPECT_EQ("shadow.con", log.messages().back().Hint) << c.Name;
    }
    // Cut anywhere, the file is refused and leaves the connectivity empty.
    for (size_t size = 0; size < TwoTrianglesFile.size(); ++size) {
        test::CCapturingLogger log;
        CMeshConnectivity con(twoTriangles());
        // Filled first, so the empty result shows that a failed load also clears what was there
        // before.
        con.creatEdgeList(false);
        // The lengths are 0 to 111 of 112 bytes, so a cut inside the end marker is refused as
        // well.
        EXPECT_EQ(0u, load(con, Bytes(TwoTrianglesFile.begin(), TwoTrianglesFile.begin() + std::ptrdiff_t(size))))
            << size;
        EXPECT_TRUE(con.getEdges().empty()) << size;
        EXPECT_EQ(0u, con.getFaceCount()) << size;
    }
}

TEST_F(MeshConnectivityTest, LogsButKeepsCountMismatchesAndAWrongMarker)
{
    struct SCase
    {
        const char* Name;
        size_t At;
        // Only the bytes given are replaced: {5} at offset 0 changes the low byte of the vertex
        // count from 4 to 5.
        Bytes Patch;
        const char* Message;
    };
    // These faults are logged, yet the file is taken. The two counts are compared with the mesh,
    // but the edges and faces still fit it; the marker stands behind the data. A marker with a
    // wrong byte is thus treated differently from one that is cut short, which the test above sees
    // refused.
    const SCase Cases[] = {
        {"vertex count", 0, {5}, "Mesh Connectivity load : The vertex or index count in the file does not match the current mesh"},
        {"index count", 4, {9}, "Mesh Connectivity load : The vertex or index count in the file does not match the current mesh"},
        {"end marker", TwoTrianglesFile.size() - 1, {0xC1}, "Mesh Connectivity load : error loading the file..."},
    };
    for (const SCase& c : Cases) {
        Bytes file = TwoTrianglesFile;
        std::copy(c.Patch.begin(), c.Patch.end(), file.begin() + std::ptrdiff_t(c.At));
        test::CCapturingLogger log;
        CMeshConnectivity con(twoTriangles());
        EXPECT_EQ(file.size(), load(con, file)) << c.Name;
        EXPECT_EQ(c.Message, log.only()) << c.Name;
        EXPECT_EQ(ELL_ERROR, log.messages().at(0).Level) << c.Name;
        EXPECT_EQ(5u, con.getEdges().size()) << c.Name;
        EXPECT_EQ(2u, con.getFaceCount()) << c.Name;
    }
}

} // namespace

using test::SSceneFixture;
using test::Trace;
using test::drawsOf;

namespace {

// A buffer of 24 positions (more than the driver batches) drawn as one triangle.
intrusive_ptr<CMeshBuffer> makeBuffer(video::IVideoDriver* driver)
{
    // Only three of the 24 vertices are indexed; the others are there to raise the vertex count of
    // the draw.
    const u32 vertices = 24;
    float* p = new float[3 * vertices];
    for (u32 i = 0; i < 3 * vertices; ++i)
        p[i] = float(i % 7) - 3.0f;
    intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(0u);
    // 12 bytes per vertex for three floats. With true the buffer takes over the array from new[],
    // so it must not be deleted or reused here.
    streams->setupStreams(driver->createBuffer(video::EBT_VERTEX, video::EBU_STATIC, 12 * vertices, p, true),
                          video::EVAM_POSITION);
    streams->setVertexCount(vertices);
    u16* indices = new u16[3]{0, 1, 2};
    intrusive_ptr<video::IBuffer> index =
        driver->createBuffer(video::EBT_INDEX, video::EBU_STATIC, 6, indices, true);
    // The stream covers 3 indices and the vertices 0 to 24, with the end of the vertex range
    // exclusive.
    return adopt(new CMeshBuffer(
        streams, video::CPrimitiveStream(index, video::EPT_TRIANGLES, 0, 3, 0, vertices, video::EIT_16BIT), 0));
}

// A mesh of buffers whose materials are named after them: 's' solid, 'b' blending, '0' none.
intrusive_ptr<CMesh> makeMesh(SSceneFixture& f, const char* kinds)
{
    intrusive_ptr<CMesh> mesh = adopt(new CMesh());
    int n = 0;
    for (const char* k = kinds; *k; ++k, ++n) {
        // The number counts buffers of any kind, so "s0b" yields s0, a buffer without a material
        // at 1, and b2.
        const std::string name = std::string(1, *k) + std::to_string(n);
        intrusive_ptr<video::CMaterial> material =
            *k == 's' ? f.Materials.solid(name.c_str())
                      : (*k == 'b' ? f.Materials.blend(name.c_str()) : nullptr);
        mesh->addMeshBuffer(makeBuffer(f.Driver.get()), material, nullptr);
    }
    mesh->recalculateBoundingBox();
    return mesh;
}

// Places the node at z = 10, without rotation or scaling, under parent or, when that is null,
// under the root. Returns a borrowed pointer: after the drop the node lives through its parent's
// reference.
CMeshSceneNode* addMeshNode(SSceneFixture& f, const intrusive_ptr<IMesh>& mesh,
                            ISceneNode* parent = nullptr)
{
    CMeshSceneNode* node = new CMeshSceneNode(mesh, -1, core::vector3df(0, 0, 10),
                                              core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1));
    (parent ? parent : f.Manager->getRootSceneNode())->addChild(node);
    node->drop();
    return node;
}

} // namespace

TEST(MeshNode, EachPassDrawsOnlyItsOwnBuffers)
{
    struct Row
    {
        const char* buffers;
        bool caster;
        Trace draws; // in frame order: solid pass, then transparent pass
    } rows[] = {
        {"ss", false, {"s0", "s1"}},
        {"bb", false, {"b0", "b1"}},
        {"sbs", false, {"s0", "s2", "b1"}},
        {"s0b", false, {"s0", "b2"}}, // a buffer without material is solid and not drawn
        {"sb", true, {"s0", "s0", "b1"}}, // the caster pass draws the solid buffers again
    };
    // A new scene for each row, so the registrations, the materials and the log of one row cannot
    // reach the next.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.buffers);
        SSceneFixture f;
        test::CTestCamera* camera = f.addCamera();
        (void)camera;
        if (r.caster) {
            // A target that draws the casters once, from the main camera.
            struct CTarget : IShadowReceiverTarget
            {
                // One pass, so the solid buffers are drawn exactly once more; the other calls need
                // do nothing for that.
                s32 getPassCount() override { return 1; }
                void selectPass(s32) override {}
                void begin(video::IVideoDriver*) override {}
                void beginPass(video::IVideoDriver*) override {}
                void endPass(video::IVideoDriver*) override {}
            };
            intrusive_ptr<CTarget> target(new CTarget, false);
            // Takes the active camera, so addCamera() must have run before this point.
            target->Camera = f.Manager->getActiveCamera();
            f.Manager->addShadowReceiverTarget(target);
        }
        CMeshSceneNode* node = addMeshNode(f, makeMesh(f, r.buffers));
        node->setNodeHierarchyAsShadowCaster(r.caster);
        f.Manager->update(0, false);
        f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
        // For "sb" with the caster flag the trace has s0 twice, once for the caster pass and once
        // for the solid pass, and b1 last; the blending buffer is not drawn as a caster.
        EXPECT_EQ(r.draws, drawsOf(f.Log));
        EXPECT_FALSE(f.Driver->Draws.empty());
        EXPECT_FALSE(f.Driver->Draws.back().WorldIdentity); // drawn at the node's transform
    }
}

TEST(MeshNode, ABufferThatStartsBlendingMovesToTheTransparentPass)
{
    SSceneFixture f;
    f.addCamera();
    intrusive_ptr<CMesh> mesh = makeMesh(f, "ss");
    CMeshSceneNode* node = addMeshNode(f, mesh);
    (void)node;
    f.Manager->update(0, false);
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    // There is no update between this change and the second drawAll, so the pass has to be chosen
    // from the material the buffer has when the frame is drawn. A choice stored at the first frame
    // would still draw it as solid.
    mesh->setMaterial(0, f.Materials.blend("now blending"), nullptr);
    // Cleared so that the trace holds the second frame alone.
    f.Log.clear();
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    EXPECT_EQ((Trace{"s1", "now blending"}), drawsOf(f.Log));
}

TEST(MeshNode, WithoutAMeshNothingIsFiledAndCullingStaysSafe)
{
    SSceneFixture f;
    f.addCamera();
    // A node may have no mesh. Questions that it otherwise passes on to the mesh then need an
    // answer of their own: a point for the box, 0 materials and null for a material.
    CMeshSceneNode* node = addMeshNode(f, nullptr);
    EXPECT_EQ(EAC_FRUSTUM_BOX, node->getAutomaticCulling());
    EXPECT_EQ(core::aabbox3df(core::vector3df(0, 0, 0)), node->getBoundingBox());
    EXPECT_EQ(0u, node->getMaterialCount());
    EXPECT_EQ(nullptr, node->getMaterial(0));
    f.Manager->update(0, false);
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    EXPECT_TRUE(drawsOf(f.Log).empty());
    intrusive_ptr<ISceneNode> copy(node->clone(), false);
    EXPECT_EQ(nullptr, static_cast<CMeshSceneNode*>(copy.get())->getMesh());
}

TEST(MeshNode, MaterialsAreTheMeshsAndTheCloneHasItsOwnMesh)
{
    SSceneFixture f;
    intrusive_ptr<CMesh> mesh = makeMesh(f, "sb");
    CMeshSceneNode* node = addMeshNode(f, mesh);
    EXPECT_EQ(2u, node->getMaterialCount());
    EXPECT_EQ(mesh->getMaterial(1), node->getMaterial(1));
    EXPECT_EQ(nullptr, node->getMaterial(2));
    EXPECT_EQ(mesh->getBoundingBox(), node->getBoundingBox());
    intrusive_ptr<ISceneNode> copy(node->clone(), false);
    intrusive_ptr<IMesh> copied = static_cast<CMeshSceneNode*>(copy.get())->getMesh();
    // A different mesh object with the same number of buffers, so setting a material through the
    // copy does not change the source node.
    EXPECT_NE(intrusive_ptr<IMesh>(mesh), copied);
    EXPECT_EQ(2u, copied->getMeshBufferCount());
    EXPECT_EQ(core::vector3df(0, 0, 10), copy->getPosition());
}

TEST(MeshNode, ShadowCasterMarksMeshNodesThroughPlainNodes)
{
    SSceneFixture f;
    CMeshSceneNode* top = addMeshNode(f, nullptr);
    // An empty node between two mesh nodes: the call has to walk through it, although it does not
    // take the flag itself.
    CEmptySceneNode* group = new CEmptySceneNode(-1);
    top->addChild(group);
    group->drop();
    CMeshSceneNode* below = addMeshNode(f, nullptr, group);
    top->setNodeHierarchyAsShadowCaster(true);
    EXPECT_TRUE(top->getFlag(ISceneNode::EF_SHADOW_CASTER));
    EXPECT_FALSE(group->getFlag(ISceneNode::EF_SHADOW_CASTER));
    EXPECT_TRUE(below->getFlag(ISceneNode::EF_SHADOW_CASTER));
    // Clearing walks the same way down as setting, so the node below the plain one loses its flag
    // too.
    top->setNodeHierarchyAsShadowCaster(false);
    EXPECT_FALSE(below->getFlag(ISceneNode::EF_SHADOW_CASTER));
}

TEST(MeshNode, MeshAttributeOutsideTheDataFolderLoadsNothing)
{
    SSceneFixture f;
    intrusive_ptr<CMesh> mesh = makeMesh(f, "s");
    CMeshSceneNode* node = addMeshNode(f, mesh);
    intrusive_ptr<io::CAttributes> set(new io::CAttributes(), false);
    node->serializeAttributes(set.get(), nullptr);
    EXPECT_STREQ("", set->getString("Mesh").c_str()); // not in a mesh cache
    // One name is absolute, one leads above the starting folder, one does so by a detour, one is
    // empty and one is simply not there. For each of them deserialising must keep the current mesh
    // rather than set null.
    for (const char* name : {"/etc/passwd", "../outside.obj", "models/../../x.obj", "", "missing.obj"}) {
        SCOPED_TRACE(name);
        set->setAttribute("Mesh", name);
        node->deserializeAttributes(set.get(), nullptr);
        EXPECT_EQ(intrusive_ptr<IMesh>(mesh), node->getMesh());
    }
}

namespace {

// One triangle whose three positions sit at x = frame.
intrusive_ptr<CMeshBuffer> frameBuffer(video::IVideoDriver* driver, int frame)
{
    // Positions (frame, 0, 0), (frame, 1, 0) and (frame, 0, 1), so x alone tells which frame a
    // buffer belongs to. The 36 bytes below are 3 vertices of 12.
    float* p = new float[9]{f32(frame), 0, 0, f32(frame), 1, 0, f32(frame), 0, 1};
    intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(0u);
    streams->setupStreams(driver->createBuffer(video::EBT_VERTEX, video::EBU_STATIC, 36, p, true),
                          video::EVAM_POSITION);
    streams->setVertexCount(3);
    u16* indices = new u16[3]{0, 1, 2};
    intrusive_ptr<video::IBuffer> index =
        driver->createBuffer(video::EBT_INDEX, video::EBU_STATIC, 6, indices, true);
    return adopt(new CMeshBuffer(
        streams, video::CPrimitiveStream(index, video::EPT_TRIANGLES, 0, 3, 0, 3, video::EIT_16BIT), 0));
}

// An animated mesh of `frames` frames; every frame has one buffer per letter of kinds ('s'
// solid, 'b' blending, '0' no material), the materials named after kind and buffer index.
intrusive_ptr<SAnimatedMesh> makeAnimated(SSceneFixture& f, int frames, const char* kinds = "s")
{
    intrusive_ptr<SAnimatedMesh> animated = adopt(new SAnimatedMesh());
    for (int frame = 0; frame < frames; ++frame) {
        intrusive_ptr<CMesh> mesh = adopt(new CMesh());
        int n = 0;
        for (const char* k = kinds; *k; ++k, ++n) {
            // The frame is not part of the name: buffer 0 of each frame has a material called s0,
            // so a trace tells the buffer and the pass but not the frame.
            const std::string name = std::string(1, *k) + std::to_string(n);
            mesh->addMeshBuffer(frameBuffer(f.Driver.get(), frame),
                                *k == 's' ? f.Materials.solid(name.c_str())
                                          : (*k == 'b' ? f.Materials.blend(name.c_str()) : nullptr),
                                nullptr);
        }
        mesh->recalculateBoundingBox();
        animated->addMesh(mesh);
    }
    // Runs after each frame has its own box, since it merges those. Ten frames give x from 0 to 9.
    animated->recalculateBoundingBox();
    return animated;
}

// Counts how often the end of an animation is reported and ignores which node reports it. Tests
// create it with one reference of their own; the node it is set on takes another.
class CCountingCallback : public IAnimationEndCallBack
{
public:
    void animationFinished(IAnimatedMeshSceneNode*) override { ++Calls; }
    int Calls = 0;
};

// A shadow child that counts its rebuilds and its destruction.
class CFakeShadow : public IShadowVolumeSceneNode
{
public:
    // destroyed points at a counter outside the scene, because the destructor may run while the
    // scene is being torn down. Type keeps the value the node chose, so that a test can check it.
    explicit CFakeShadow(int* destroyed, u32 type)
        : IShadowVolumeSceneNode(-1, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1),
                                 core::vector3df(1, 1, 1)),
          Destroyed(destroyed), Type(type)
    {
    }
    ~CFakeShadow() override { ++*Destroyed; }
    void updateShadowVolumes() override { ++Updates; }
    void setShadowMesh(const intrusive_ptr<const IMesh>&) override {}
    bool load(io::IReadFile*) override { return false; }
    u32 save(const char*, bool, const core::CMatrix4<f32>&) override { return 0; }
    void render(void*) override {}
    const core::aabbox3df& getBoundingBox() const override { return Box; }

    int* Destroyed;
    u32 Type;
    int Updates = 0;
    core::aabbox3df Box{core::vector3df(0, 0, 0)};
};

// An animated node that differs only in the factory for its shadow child, so the real code for
// adding, updating and releasing the child runs on a CFakeShadow. The counter's address is passed
// on to each shadow made.
class CShadowingNode : public CAnimatedMeshSceneNode
{
public:
    CShadowingNode(const intrusive_ptr<IAnimatedMesh>& mesh, int* destroyed)
        : CAnimatedMeshSceneNode(mesh, -1, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1),
                                 core::vector3df(1, 1, 1)),
          Destroyed(destroyed)
    {
    }

protected:
    IShadowVolumeSceneNode* createShadowVolume(video::IVideoDriver*, const intrusive_ptr<const IMesh>&,
                                               s32, u32 type, f32) override
    {
        return new CFakeShadow(Destroyed, type);
    }

private:
    int* Destroyed;
};

// Puts the node at z = 10 under the root, whose reference keeps it alive after the drop, so the
// pointer is valid while the node stays in the scene.
CAnimatedMeshSceneNode* addNode(SSceneFixture& f, const intrusive_ptr<IAnimatedMesh>& mesh)
{
    CAnimatedMeshSceneNode* node = new CAnimatedMeshSceneNode(
        mesh, -1, core::vector3df(0, 0, 10), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1));
    f.Manager->getRootSceneNode()->addChild(node);
    node->drop();
    return node;
}

// The driver feature that a node asks for before it makes a shadow; until it is set,
// addShadowVolumeSceneNode() answers null.
const video::E_VIDEO_DRIVER_FEATURE StencilShadows = video::E_VIDEO_DRIVER_FEATURE(3);

} // namespace

TEST(AnimatedMeshNode, FrameFollowsTimeThroughLoopsEndsAndDirections)
{
    struct Row
    {
        const char* what;
        f32 fps;
        s32 begin, end;
        bool looping;
        std::vector<std::pair<u32, f32>> frames; // time, frame
        std::vector<int> callbacks;             // calls after each step
    };
    // A speed in frames per second is used per millisecond: 25 becomes 0.025. Frames 0 to 9 then
    // take 9 / 0.025 = 360 ms, 200 ms shows frame 5, and at 360 ms the loop is back at 0, so frame
    // 9 itself is not shown. The callback stays silent while looping. Without looping the frame
    // stays at the end, and each step at or past the end calls back again.
    const Row rows[] = {
        {"default loop of 10 frames (360 ms)", 25, 0, 9, true,
         {{0, 0}, {200, 5}, {359, 8.975f}, {360, 0}, {400, 1}, {720, 0}}, {0, 0, 0, 0, 0, 0}},
        {"loop given backwards", 25, 7, 3, true, {{0, 3}, {80, 5}, {160, 3}}, {0, 0, 0}},
        {"not looping stops at the end and tells every step", 10, 0, 4, false,
         {{100, 1}, {399, 3.99f}, {400, 4}, {500, 4}, {600, 4}}, {0, 0, 1, 2, 3}},
        // -10 x 0.001 rounds to just over 0.01 frames/ms: the loop is 399 ms long.
        {"backwards loop runs down from the end", -10, 2, 6, true,
         {{0, 6}, {100, 5}, {398, 2.02f}, {399, 6}, {499, 5}}, {0, 0, 0, 0, 0}},
        {"backwards without looping stops at the start", -10, 0, 4, false,
         {{100, 3}, {500, 0}}, {0, 1}},
        {"speed 0 shows the start frame", 0, 2, 6, true, {{0, 2}, {1000, 2}}, {0, 0}},
        {"speed 0 not looping", 0, 2, 6, false, {{1000, 2}}, {0}},
        {"loop under one millisecond shows the start", 2000, 0, 1, true, {{0, 0}, {7, 0}}, {0, 0}},
        {"single-frame loop", 25, 4, 4, true, {{0, 4}, {999, 4}}, {0, 0}},
        {"tiny speed never overflows the clock", 1e-30f, 0, 9, true, {{0, 0}, {5000, 0}}, {0, 0}},
        // A speed read from a file ("FramesPerSecond" 1e99) may be infinite: the loop shows its
        // start frame, the walk through it is over after the first millisecond.
        {"infinite speed shows the start when it began", INFINITY, 0, 4, false, {{0, 0}, {1, 4}},
         {0, 1}},
        {"infinite speed backwards", -INFINITY, 0, 4, false, {{0, 4}, {1, 0}}, {0, 1}},
        {"infinite speed looping", INFINITY, 2, 6, true, {{0, 2}, {5, 2}}, {0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Stops the engine clock, so that the start time a node takes from it does not depend on
        // how long the test runs.
        test::SFrozenTime frozen;
        SSceneFixture f;
        CAnimatedMeshSceneNode* node = addNode(f, makeAnimated(f, 10));
        intrusive_ptr<CCountingCallback> callback(new CCountingCallback(), false);
        node->setAnimationEndCallback(callback.get());
        node->setLoopMode(row.looping);
        node->setAnimationSpeed(row.fps);
        // Comes after the speed and the mode, so that the restart it brings is the last change
        // before the first step.
        node->setFrameLoop(row.begin, row.end);
        for (size_t i = 0; i < row.frames.size(); ++i) {
            SCOPED_TRACE(row.frames[i].first);
            // The steps of a row run on the same node one after another, so the callback counts
            // add up.
            node->onAnimate(row.frames[i].first);
            EXPECT_NEAR(row.frames[i].second, node->getFrameNr(), 1e-4);
            EXPECT_EQ(row.callbacks[i], callback->Calls);
        }
    }
}

TEST(AnimatedMeshNode, FrameLoopIsClampedToTheMeshAndRestartsTheClock)
{
    struct Row
    {
        s32 a, b, start, end;
    };
    // Limits are put in order and clamped to the mesh's frames 0 to 9: (7, 3) becomes 3 to 7, (-5,
    // 50) becomes 0 to 9, (12, 15) collapses to 9 to 9 and (-3, -1) to 0 to 0.
    const Row rows[] = {{7, 3, 3, 7}, {-5, 50, 0, 9}, {12, 15, 9, 9}, {4, 4, 4, 4}, {-3, -1, 0, 0}};
    test::SFrozenTime frozen;
    SSceneFixture f;
    CAnimatedMeshSceneNode* node = addNode(f, makeAnimated(f, 10));
    EXPECT_EQ(0, node->getStartFrame());
    EXPECT_EQ(9, node->getEndFrame());
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.a) + " " + std::to_string(row.b));
        EXPECT_TRUE(node->setFrameLoop(row.a, row.b));
        EXPECT_EQ(row.start, node->getStartFrame());
        EXPECT_EQ(row.end, node->getEndFrame());
        // Setting a loop also jumps to its first frame, even when the old frame lies inside the
        // new range, as frame 3 does in the second row.
        EXPECT_EQ(f32(row.start), node->getFrameNr());
    }
    // setCurrentFrame clamps and moves the clock so the frame shows now: frame 6 of loop 2..8
    // at 25 fps began 160 ms ago.
    node->setFrameLoop(2, 8);
    // setCurrentFrame() works from the engine clock: 6 - 2 = 4 frames at 0.025 per ms are 160 ms,
    // so the start moves to 840. Then 1000 shows frame 6, and 1040 is 200 ms or 5 frames after the
    // start, which is frame 7.
    os::Timer::setTime(1000);
    node->setCurrentFrame(6);
    node->onAnimate(1000);
    EXPECT_NEAR(6.0f, node->getFrameNr(), 1e-4);
    node->onAnimate(1040);
    EXPECT_NEAR(7.0f, node->getFrameNr(), 1e-4);
    // Clamped to the loop's end, 8, and not to the mesh's last frame, 9.
    node->setCurrentFrame(50);
    EXPECT_EQ(8.0f, node->getFrameNr());
}

TEST(AnimatedMeshNode, SpeedZeroAndFramelessMeshesStaySafe)
{
    test::SFrozenTime frozen;
    SSceneFixture f;
    f.addCamera();
    CAnimatedMeshSceneNode* node = addNode(f, makeAnimated(f, 10));
    node->setAnimationSpeed(0);
    // At speed 0 no start time can be worked out for a frame, as that would mean dividing by the
    // speed; the call has to do without one.
    node->setCurrentFrame(5);
    node->setFrameLoop(1, 8);
    // A new mesh of four frames sets the loop to the whole mesh, so the old end of 8 becomes 3 and
    // the start goes back to 0, which is the frame shown at speed 0.
    node->setMesh(makeAnimated(f, 4));
    EXPECT_EQ(3, node->getEndFrame());
    node->onAnimate(12345);
    EXPECT_EQ(0.0f, node->getFrameNr());

    // A mesh without frames: loop 0..0 and nothing drawn.
    node->setAnimationSpeed(25);
    // A frame count of 0 would give -1 as the last frame; the loop must come out as 0 to 0
    // instead.
    node->setMesh(adopt(new SAnimatedMesh()));
    EXPECT_EQ(0, node->getStartFrame());
    EXPECT_EQ(0, node->getEndFrame());
    f.Manager->update(100, false);
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    EXPECT_TRUE(drawsOf(f.Log).empty());

    // A null mesh changes nothing.
    intrusive_ptr<IAnimatedMesh> kept = node->getMesh();
    node->setMesh(nullptr);
    EXPECT_EQ(kept, node->getMesh());
}

TEST(AnimatedMeshNode, EachPassDrawsItsOwnBuffersOfTheCurrentFrame)
{
    struct Row
    {
        const char* buffers;
        Trace draws;
    };
    // Solid buffers come first whatever their place in the mesh: for "bsb" the solid pass draws
    // s1, then the transparent pass b0 and b2.
    const Row rows[] = {
        {"s", {"s0"}},
        {"sb", {"s0", "b1"}},
        {"bsb", {"s1", "b0", "b2"}},
        {"0s", {"s1"}}, // a buffer without a material is skipped
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.buffers);
        test::SFrozenTime frozen;
        SSceneFixture f;
        f.addCamera();
        addNode(f, makeAnimated(f, 3, row.buffers));
        f.Manager->update(0, false);
        f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
        EXPECT_EQ(row.draws, drawsOf(f.Log));
    }
}

TEST(AnimatedMeshNode, RenderFromIdentityDrawsAtTheOrigin)
{
    test::SFrozenTime frozen;
    SSceneFixture f;
    f.addCamera();
    CAnimatedMeshSceneNode* node = addNode(f, makeAnimated(f, 2));
    f.Manager->update(0, false);
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    // The driver keeps the last world transform it was given, so after the frame it shows where
    // the node was drawn: z = 10, the node's position.
    EXPECT_EQ(10.0f, f.Driver->getTransform(video::ETS_WORLD).getTranslation().Z);
    // Takes effect on the next draw, without an update in between.
    node->setRenderFromIdentity(true);
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    EXPECT_EQ(core::vector3df(0, 0, 0), f.Driver->getTransform(video::ETS_WORLD).getTranslation());
}

TEST(AnimatedMeshNode, ShadowChildIsReleasedExactlyOnce)
{
    test::SFrozenTime frozen;
    // Declared outside the inner block, since the last shadow dies with the scene and is counted
    // after it.
    int destroyed = 0;
    {
        SSceneFixture f;
        f.addCamera();
        intrusive_ptr<SAnimatedMesh> mesh = makeAnimated(f, 2);
        CShadowingNode* node = new CShadowingNode(mesh, &destroyed);
        f.Manager->getRootSceneNode()->addChild(node);
        node->drop();

        // Without stencil shadows in the driver there is no shadow.
        EXPECT_EQ(nullptr, node->addShadowVolumeSceneNode(nullptr, -1, false, 0));
        f.Driver->setFeature(StencilShadows, true);
        auto* shadow = static_cast<CFakeShadow*>(node->addShadowVolumeSceneNode(nullptr, 7, true, 0));
        ASSERT_NE(nullptr, shadow);
        // The true passed above gives type 0x20, the false further down 0x10; in the real shadow
        // node these are a depth-fail and a depth-pass type.
        EXPECT_EQ(0x20u, shadow->Type);
        EXPECT_EQ(node, shadow->getParent());
        // A node has at most one shadow, so a second request gets null until the first is removed.
        EXPECT_EQ(nullptr, node->addShadowVolumeSceneNode(nullptr, -1, false, 0));

        // Rebuilt once per drawn frame, on the first draw after registration.
        f.Manager->update(0, false);
        f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
        f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
        // One update and two drawAll calls give 2, so the rebuilds follow the draws and not the
        // updates.
        EXPECT_EQ(2, shadow->Updates);

        // Removing the shadow unlinks and destroys it; a new one can follow.
        EXPECT_TRUE(node->removeChild(shadow));
        // The shadow is destroyed by the removal, so shadow must not be used after this line.
        EXPECT_EQ(1, destroyed);
        // Both the node's answer and its child list must forget the shadow, or a later draw would
        // reach a destroyed child.
        EXPECT_EQ(nullptr, node->getShadowVolumeSceneNode());
        EXPECT_TRUE(node->getChildren().empty());
        auto* second = static_cast<CFakeShadow*>(node->addShadowVolumeSceneNode(nullptr, -1, false, 0));
        ASSERT_NE(nullptr, second);
        EXPECT_EQ(0x10u, second->Type);
        second->remove(); // from the child's side
        EXPECT_EQ(2, destroyed);
        EXPECT_EQ(nullptr, node->getShadowVolumeSceneNode());

        // removeAll forgets it too.
        node->addShadowVolumeSceneNode(nullptr, -1, false, 0);
        node->removeAll();
        EXPECT_EQ(3, destroyed);
        EXPECT_EQ(nullptr, node->getShadowVolumeSceneNode());

        // A clone has no shadow; destroying both releases the source's once.
        node->addShadowVolumeSceneNode(nullptr, -1, false, 0);
        intrusive_ptr<ISceneNode> copy(node->clone(), false);
        EXPECT_EQ(nullptr, static_cast<CAnimatedMeshSceneNode*>(copy.get())->getShadowVolumeSceneNode());
        // The clone goes first and the count stays at 3: it held no part of the source's shadow.
        copy.reset();
        EXPECT_EQ(3, destroyed);
    }
    EXPECT_EQ(4, destroyed); // the node's destruction took its shadow with it
}

TEST(AnimatedMeshNode, AttributesKeepTheSpeedPerMillisecondAndCloneSharesState)
{
    test::SFrozenTime frozen;
    SSceneFixture f;
    intrusive_ptr<SAnimatedMesh> mesh = makeAnimated(f, 10, "sb");
    CAnimatedMeshSceneNode* node = addNode(f, mesh);
    EXPECT_EQ(ESNT_ANIMATED_MESH, node->getType());
    EXPECT_EQ(2u, node->getMaterialCount());
    EXPECT_EQ(nullptr, node->getMaterial(2));
    EXPECT_EQ(mesh->getBoundingBox(), node->getBoundingBox());

    intrusive_ptr<io::CAttributes> set(new io::CAttributes(), false);
    node->serializeAttributes(set.get(), nullptr);
    // Stored per millisecond: the default of 25 frames per second is written as 0.025, in spite of
    // the attribute's name.
    EXPECT_FLOAT_EQ(0.025f, set->getFloat("FramesPerSecond"));
    EXPECT_TRUE(set->getBool("Looping"));
    EXPECT_STREQ("", set->getString("Mesh").c_str());

    // 0.05 per ms is 50 frames per second. Code that took the attribute as frames per second would
    // run a thousand times too slow.
    set->setAttribute("FramesPerSecond", 0.05f);
    set->setAttribute("Looping", false);
    // Each name is refused, but the speed and the loop flag from the same set are still taken, as
    // the second serialisation shows.
    for (const char* name : {"/etc/passwd", "../x.bdae", "missing.bdae"}) {
        SCOPED_TRACE(name);
        set->setAttribute("Mesh", name);
        node->deserializeAttributes(set.get(), nullptr);
        EXPECT_EQ(intrusive_ptr<IAnimatedMesh>(mesh), node->getMesh());
    }
    io::CAttributes again;
    node->serializeAttributes(&again, nullptr);
    EXPECT_FLOAT_EQ(0.05f, again.getFloat("FramesPerSecond"));
    EXPECT_FALSE(again.getBool("Looping"));

    intrusive_ptr<CCountingCallback> callback(new CCountingCallback(), false);
    node->setAnimationEndCallback(callback.get());
    node->setFrameLoop(2, 5);
    intrusive_ptr<ISceneNode> copy(node->clone(), false);
    auto* c = static_cast<CAnimatedMeshSceneNode*>(copy.get());
    EXPECT_EQ(intrusive_ptr<IAnimatedMesh>(mesh), c->getMesh());
    EXPECT_EQ(2, c->getStartFrame());
    EXPECT_EQ(5, c->getEndFrame());
    EXPECT_EQ(3, callback->getReferenceCount()); // ours, the node's, the clone's
    // The loop from 2 to 5 is 3 frames long and over after 60 ms, so the end frame shows and the
    // callback runs once. For that the clone must have taken over the speed, the mode, the loop
    // and the callback.
    c->onAnimate(1000);                          // 0.05 frames/ms, not looping: past the end
    EXPECT_EQ(5.0f, c->getFrameNr());
    EXPECT_EQ(1, callback->Calls);
    copy.reset();
    EXPECT_EQ(2, callback->getReferenceCount());
}

using core::vector3df;

namespace {

// Copies the positions and indices into new arrays that the buffers take over, so the vectors
// passed in may be temporaries. A position takes 12 bytes and an index 2, and both ranges of the
// primitive stream cover the whole input.
intrusive_ptr<CMeshBuffer> makeShadowBuffer(video::IVideoDriver* driver, const std::vector<vector3df>& positions,
                                      const std::vector<u16>& indices)
{
    f32* p = new f32[positions.size() * 3];
    for (std::size_t i = 0; i < positions.size(); ++i) {
        p[3 * i] = positions[i].X;
        p[3 * i + 1] = positions[i].Y;
        p[3 * i + 2] = positions[i].Z;
    }
    intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(0u);
    streams->setupStreams(driver->createBuffer(video::EBT_VERTEX, video::EBU_STATIC,
                                               u32(positions.size() * 12), p, true),
                          video::EVAM_POSITION);
    streams->setVertexCount(u32(positions.size()));
    u16* i = new u16[indices.size()];
    std::memcpy(i, indices.data(), indices.size() * 2);
    intrusive_ptr<video::IBuffer> index =
        driver->createBuffer(video::EBT_INDEX, video::EBU_STATIC, u32(indices.size() * 2), i, true);
    return adopt(new CMeshBuffer(streams,
                                 video::CPrimitiveStream(index, video::EPT_TRIANGLES, 0, u32(indices.size()),
                                                         0, u32(positions.size()), video::EIT_16BIT),
                                 0));
}

// Materials and attribute maps stay null, as the volumes are built from positions and indices
// alone. The box is computed here because adding buffers does not do it.
intrusive_ptr<CMesh> makeShadowMesh(const std::vector<intrusive_ptr<CMeshBuffer>>& buffers)
{
    intrusive_ptr<CMesh> mesh = adopt(new CMesh());
    for (const intrusive_ptr<CMeshBuffer>& b : buffers)
        mesh->addMeshBuffer(b, nullptr, nullptr);
    mesh->recalculateBoundingBox();
    return mesh;
}

// One triangle in the plane y = 0 whose lit side faces +Y.
intrusive_ptr<CMeshBuffer> triangle(video::IVideoDriver* driver, f32 shift = 0)
{
    // The edges from the first corner are (0, 0, 1) and (1, 0, 0); their cross product is (0, 1,
    // 0), so the face looks up. shift moves the triangle along x.
    return makeShadowBuffer(driver, {{shift, 0, 0}, {shift, 0, 1}, {shift + 1, 0, 0}}, {0, 1, 2});
}

// A closed cube of 8 shared corners, faces wound outwards (lit from outside).
intrusive_ptr<CMeshBuffer> cube(video::IVideoDriver* driver)
{
    // Corners are shared between faces, so neighbouring triangles meet in the same two indices and
    // an edge can find both of its faces without welding. The silhouette types need that to tell
    // an inner edge from the outline.
    return makeShadowBuffer(driver,
                      {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                       {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
                      {0, 2, 1, 0, 3, 2,   // -Z
                       4, 5, 6, 4, 6, 7,   // +Z
                       0, 1, 5, 0, 5, 4,   // -Y
                       3, 7, 6, 3, 6, 2,   // +Y
                       0, 4, 7, 0, 7, 3,   // -X
                       1, 2, 6, 1, 6, 5}); // +X
}

// at is a position for point and spot lights but a direction for a directional one. The light is
// added to the driver before it is returned, so callers may ignore the result.
intrusive_ptr<video::CLight> addLight(video::IVideoDriver* driver, const vector3df& at,
                                      video::E_LIGHT_TYPE type = video::ELT_POINT, f32 radius = 1000,
                                      bool casts = true)
{
    intrusive_ptr<video::CLight> light = video::CLight::allocate(nullptr);
    core::CMatrix4<f32> m;
    if (type == video::ELT_DIRECTIONAL) {
        // The direction is the matrix's third column.
        m[8] = at.X;
        m[9] = at.Y;
        m[10] = at.Z;
        // Writing single elements leaves the identity flag as it was. Without clearing it the
        // matrix could still pass for an identity, and the direction would be lost.
        m.setIdentityFlag(false);
    } else {
        m.setTranslation(at);
    }
    light->setAbsoluteTransformation(m);
    light->Type = u16(type);
    light->Radius = radius;
    light->CastShadows = casts;
    driver->addDynamicLight(light);
    return light;
}

// Counts the messages that begin with "Shadow volume": rfind() with position 0 can match only at
// the start, so the phrase further on in a text does not count.
int shadowMessages(const test::CCapturingLogger& log)
{
    int n = 0;
    for (const test::SLoggedMessage& m : log.messages())
        n += m.Text.rfind("Shadow volume", 0) == 0 ? 1 : 0;
    return n;
}

// A scene with the effects and a parent node for the shadows.
struct SShadowScene : test::SEffectFiles, test::SSceneFixture
{
    // SEffectFiles is the first base, so it is constructed before the scene and destroyed after
    // it. The shadows hang under Parent, and moving it moves the lights relative to them.
    SShadowScene() { Parent = add("caster"); }
    CShadowVolumeSceneNode* addShadow(const intrusive_ptr<const IMesh>& mesh, u8 type, f32 extrusion = 100)
    {
        // The type comes in as a plain number so that tests can take it from a table. After the
        // drop the shadow lives through its parent's reference.
        CShadowVolumeSceneNode* shadow =
            new CShadowVolumeSceneNode(Driver.get(), mesh, -1, E_SHADOW_VOLUME_TYPE(type), extrusion);
        Parent->addChild(shadow);
        shadow->drop();
        return shadow;
    }
    test::CTestNode* Parent = nullptr;
};

} // namespace

TEST(ShadowVolumeGeometry, IndexCountsPerTypeOnATriangleAndACube)
{
    struct SCase
    {
        // Types with a bit of 0xAA (0x02, 0x08, 0x20, 0x80) are depth fail and have caps; the
        // others consist of sides only.
        u8 Type;
        // Index counts: an extruded edge is a quad of two triangles, 6 indices, so three edges
        // make 18, and the caps add 3 in front and 3 behind per lit face. For the cube, 6 edges
        // give 36, or 48 with the caps of two faces; the 4 rim edges give 24, or 36 with caps.
        u32 Triangle;
        u32 Cube;
    };
    // Triangle: 3 sides (18), caps 6. Cube lit from above: two lit faces; facing triangles
    // extrude all 6 of their edges, the silhouette only the 4 of the top's rim; caps 2 x 6.
    const SCase cases[] = {
        {0x01, 18, 36}, {0x02, 24, 48}, {0x04, 18, 24}, {0x08, 24, 36},
        {0x10, 18, 36}, {0x20, 24, 48}, {0x40, 18, 24}, {0x80, 24, 36},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(int(c.Type));
        SShadowScene s;
        // Above the cube and, seen from above, inside its outline, so the two triangles of the top
        // are lit and the four sides face away.
        addLight(s.Driver.get(), vector3df(0.25f, 10, 0.25f));
        CShadowVolumeSceneNode* tri = s.addShadow(makeShadowMesh({triangle(s.Driver.get())}), c.Type);
        CShadowVolumeSceneNode* box = s.addShadow(makeShadowMesh({cube(s.Driver.get())}), c.Type);
        // The second round finds the slot already filled, so its counts show that reuse does not
        // add to the old indices.
        for (int update = 0; update < 2; ++update) {
            tri->updateShadowVolumes();
            box->updateShadowVolumes();
            ASSERT_EQ(1u, tri->getVolumesInUse());
            EXPECT_EQ(c.Triangle, tri->getVolume(0).IndexCount);
            EXPECT_EQ(c.Cube, box->getVolume(0).IndexCount);
        }
        // Every side quad of the facing method on the closed cube has a twin of opposite
        // orientation along the shared diagonal, so the stencil counts cancel there.
        EXPECT_EQ((c.Type & 0xAA) != 0, box->isDepthFail());
    }
}

TEST(ShadowVolumeGeometry, ExtrusionBiasAndEdgeOrientation)
{
    SShadowScene s;
    const vector3df light(0, 10, 0);
    addLight(s.Driver.get(), light);
    // Depth pass, point light: v + (v - L) * E, without normalising.
    CShadowVolumeSceneNode* pass = s.addShadow(makeShadowMesh({triangle(s.Driver.get())}), 0x10, 2);
    pass->updateShadowVolumes();
    const CShadowVolumeSceneNode::SShadowVolume& v = pass->getVolume(0);
    // Vertices come in pairs: entry 2i is the source vertex and 2i + 1 its extruded copy. For (0,
    // 0, 1) the vector from the light is (0, -10, 1); twice that added to the vertex gives (0,
    // -20, 3).
    EXPECT_EQ(vector3df(0, -20, 0), v.Vertices[1]);
    EXPECT_EQ(vector3df(0, -20, 3), v.Vertices[3]);
    EXPECT_EQ(vector3df(3, -20, 0), v.Vertices[5]);
    // Edges (a, b), (b, c), (c, a) keep the face's order: quads (p, p+1, q), (q, p+1, q+1).
    EXPECT_EQ((std::vector<u16>{0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5, 4, 5, 0, 0, 5, 1}),
              std::vector<u16>(v.Indices.begin(), v.Indices.begin() + 18));
    EXPECT_EQ(0, v.RangeStart);
    // Three vertices and their copies fill 6 slots; the end of the range is exclusive.
    EXPECT_EQ(6, v.RangeEnd);
    EXPECT_EQ(6u, v.Primitives.VertexEnd);

    // Depth fail: caps, normalised extrusion, and the front vertices 0.5 away from the light.
    CShadowVolumeSceneNode* fail = s.addShadow(makeShadowMesh({triangle(s.Driver.get())}), 0x20, 2);
    fail->updateShadowVolumes();
    const CShadowVolumeSceneNode::SShadowVolume& f = fail->getVolume(0);
    // This vertex is straight below the light, so it moves down by exactly 0.5. The slanted one
    // further down is checked by its distance, which rounding can touch.
    EXPECT_EQ(vector3df(0, -0.5f, 0), f.Vertices[0]);
    // The sides extrude the moved vertices again, normalised: 2 beyond -0.5.
    EXPECT_EQ(vector3df(0, -2.5f, 0), f.Vertices[1]);
    const vector3df bent = f.Vertices[2] - vector3df(0, 0, 1);
    EXPECT_NEAR(0.5f, bent.getLength(), 1e-5f);
    // The front cap uses the even slots in face order, the back cap the odd slots in reverse
    // order, so the two caps face opposite ways.
    EXPECT_EQ((std::vector<u16>{0, 2, 4, 1, 5, 3}), std::vector<u16>(f.Indices.begin(), f.Indices.begin() + 6));

    // A directional light extrudes by direction * E; an edge-on face counts as lit.
    s.Driver->deleteAllDynamicLights();
    // The vector lies in the triangle's plane, so the face is exactly edge-on. The extrusion runs
    // against the vector given here: with a length of 2, (0, 0, 0) goes to (-2, 0, 0) and (1, 0,
    // 0) to (-1, 0, 0).
    addLight(s.Driver.get(), vector3df(1, 0, 0), video::ELT_DIRECTIONAL);
    pass->updateShadowVolumes();
    ASSERT_EQ(1u, pass->getVolumesInUse());
    EXPECT_EQ(18u, pass->getVolume(0).IndexCount);
    EXPECT_EQ(vector3df(-2, 0, 0), pass->getVolume(0).Vertices[1]);
    EXPECT_EQ(vector3df(-1, 0, 0), pass->getVolume(0).Vertices[5]);

    // Silhouette edges keep the orientation of their lit face, here the reverse of the
    // connectivity's (smaller, larger) order for (2, 0).
    CShadowVolumeSceneNode* rim = s.addShadow(makeShadowMesh({triangle(s.Driver.get())}), 0x40, 2);
    s.Driver->deleteAllDynamicLights();
    addLight(s.Driver.get(), light);
    rim->updateShadowVolumes();
    std::vector<std::pair<u16, u16>> edges;
    // Each side quad has six indices that start p, p + 1, q, so entries k and k + 2 are its two
    // source slots, and half a slot number is the vertex number. Slots 4 and 0 thus become the
    // edge from 2 to 0.
    for (u32 k = 0; k < 18; k += 6)
        edges.emplace_back(rim->getVolume(0).Indices[k] / 2, rim->getVolume(0).Indices[k + 2] / 2);
    // Only the direction within each pair is checked, not the order in which the quads were
    // written.
    std::sort(edges.begin(), edges.end());
    EXPECT_EQ((std::vector<std::pair<u16, u16>>{{0, 1}, {1, 2}, {2, 0}}), edges);
}

TEST(ShadowVolumeGeometry, StaticCapsStayPutOverManyUpdates)
{
    SShadowScene s;
    addLight(s.Driver.get(), vector3df(0.25f, 10, 0.25f));
    for (u8 type : {u8(0x02), u8(0x08)}) {
        SCOPED_TRACE(int(type));
        CShadowVolumeSceneNode* shadow = s.addShadow(makeShadowMesh({cube(s.Driver.get())}), type);
        shadow->updateShadowVolumes();
        // A copy, because the updates below work on the volume's own array.
        const std::vector<vector3df> first = shadow->getVolume(0).Vertices;
        // Depth-fail caps are moved 0.5 away from the light. If an update moved the already moved
        // vertices again, 50 rounds would carry them about 25 units off.
        for (int i = 0; i < 50; ++i)
            shadow->updateShadowVolumes();
        EXPECT_EQ(first, shadow->getVolume(0).Vertices);
    }
}

TEST(ShadowVolumeGeometry, ReusedSlotsGrowAndFollowTheirBuffer)
{
    SShadowScene s;
    addLight(s.Driver.get(), vector3df(0.25f, 10, 0.25f));
    CShadowVolumeSceneNode* shadow = s.addShadow(makeShadowMesh({triangle(s.Driver.get())}), 0x20);
    shadow->updateShadowVolumes();
    // Same three vertices, four faces: the slot's index array must grow (ASan watches).
    shadow->setShadowMesh(makeShadowMesh({makeShadowBuffer(s.Driver.get(), {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}},
                                               {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2})}));
    shadow->updateShadowVolumes();
    // Three side quads and two caps make 24 indices per face, so four faces need 96 indices or 192
    // bytes, against 48 bytes for the single face before.
    EXPECT_EQ(4u * 24, shadow->getVolume(0).IndexCount);
    EXPECT_LE(96u * 2, shadow->getVolume(0).IndexBuffer->getSize());
    // Growing may move the vector's storage; the index buffer has to point at the new place and
    // not at the freed one.
    EXPECT_EQ(shadow->getVolume(0).Indices.data(), shadow->getVolume(0).IndexBuffer->getData());

    // A silhouette slot that passes to another buffer is rebuilt for it.
    const intrusive_ptr<CMeshBuffer> tri = triangle(s.Driver.get());
    const intrusive_ptr<CMeshBuffer> box = cube(s.Driver.get());
    CShadowVolumeSceneNode* rim = s.addShadow(makeShadowMesh({tri, box}), 0x04);
    rim->updateShadowVolumes();
    // Slots follow the mesh's buffers: 0 is the triangle with 3 outline edges, 1 the cube with 4.
    EXPECT_EQ(18u, rim->getVolume(0).IndexCount);
    EXPECT_EQ(24u, rim->getVolume(1).IndexCount);
    // Slot 0 now passes from the triangle to the cube. Anything it kept for the triangle, such as
    // sizes or edges, would be wrong for the new buffer.
    rim->setShadowMesh(makeShadowMesh({box}));
    rim->updateShadowVolumes();
    ASSERT_EQ(1u, rim->getVolumesInUse());
    EXPECT_EQ(24u, rim->getVolume(0).IndexCount);
    // The cube's 8 vertices and their copies fill slots 0 to 15.
    for (u32 k = 0; k < 24; ++k)
        EXPECT_LT(rim->getVolume(0).Indices[k], 16) << k;
}

TEST(ShadowVolumeNode, WhichLightsCastAndInWhatOrder)
{
    struct SCase
    {
        const char* Name;
        video::E_LIGHT_TYPE Type;
        vector3df At;
        f32 Radius;
        bool Casts;
        u32 Volumes;
    };
    // With a radius of 10, a light at distance 20 still casts and one at 25 does not. A light
    // exactly at the origin gives no volume, and neither does an ambient one. The directional
    // light casts despite its flag and its radius of 1.
    const SCase cases[] = {
        {"point", video::ELT_POINT, {0, 10, 0}, 100, true, 1},
        {"not casting", video::ELT_POINT, {0, 10, 0}, 100, false, 0},
        {"ambient", video::ELT_AMBIENT, {0, 10, 0}, 100, true, 0},
        {"at the origin", video::ELT_POINT, {0, 0, 0}, 100, true, 0},
        {"2.5 radii away", video::ELT_POINT, {0, 25, 0}, 10, true, 0},
        {"2 radii away", video::ELT_POINT, {0, 20, 0}, 10, true, 1},
        {"spot", video::ELT_SPOT, {0, 10, 0}, 100, true, 1},
        {"directional, not casting", video::ELT_DIRECTIONAL, {0, -1, 0}, 1, false, 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.Name);
        SShadowScene s;
        addLight(s.Driver.get(), c.At, c.Type, c.Radius, c.Casts);
        CShadowVolumeSceneNode* shadow = s.addShadow(makeShadowMesh({triangle(s.Driver.get())}), 0x10);
        shadow->updateShadowVolumes();
        EXPECT_EQ(c.Volumes, shadow->getVolumesInUse());
    }

    // Three buffers: three slots in buffer order. The parent's transform moves the light into
    // its object space. (The null driver reads back one dynamic light; the GL test casts two.)
    SShadowScene s;
    addLight(s.Driver.get(), vector3df(0, 10, 0));
    s.Parent->setPosition(vector3df(0, 0, 3));
    // No scene update runs in this test, so the parent's absolute transform is recomputed by hand;
    // otherwise the move would not yet show in the light's object-space position.
    s.Parent->updateAbsolutePosition(false);
    CShadowVolumeSceneNode* shadow = s.addShadow(
        makeShadowMesh({triangle(s.Driver.get()), triangle(s.Driver.get(), 1), triangle(s.Driver.get(), 2)}), 0x40);
    shadow->updateShadowVolumes();
    ASSERT_EQ(3u, shadow->getVolumesInUse());
    for (u32 i = 0; i < 3; ++i) {
        // The light at (0, 10, 0), seen from a parent at z = 3, lies at z = -3.
        EXPECT_EQ(vector3df(0, 10, -3), shadow->getVolume(i).Light) << i;
        EXPECT_EQ(vector3df(f32(i), 0, 0), shadow->getVolume(i).Vertices[0]) << i;
    }
    // Without a mesh or a parent nothing is built.
    shadow->setShadowMesh(nullptr);
    // The mesh is taken away after volumes were built; the update must then report none instead of
    // leaving the old three in use.
    shadow->updateShadowVolumes();
    EXPECT_EQ(0u, shadow->getVolumesInUse());
}

TEST(ShadowVolumeNode, OversizedBuffersAreSkippedAndLoggedOnce)
{
    SShadowScene s;
    test::CCapturingLogger log;
    addLight(s.Driver.get(), vector3df(0, 10, 0));
    // Each vertex needs a second slot for its copy, so 32768 of them need 65536. Such a buffer is
    // skipped although only three of its vertices are indexed; one of 32767 is still accepted in
    // the file tests further down.
    std::vector<vector3df> many(32768, vector3df(0, 0, 0));
    many[1] = vector3df(0, 0, 1);
    many[2] = vector3df(1, 0, 0);
    CShadowVolumeSceneNode* shadow =
        s.addShadow(makeShadowMesh({makeShadowBuffer(s.Driver.get(), many, {0, 1, 2}), triangle(s.Driver.get())}), 0x10);
    shadow->updateShadowVolumes();
    // The second update meets the same buffer again and must not repeat the message.
    shadow->updateShadowVolumes();
    // The skipped buffer takes no slot: the triangle behind it becomes volume 0.
    EXPECT_EQ(1u, shadow->getVolumesInUse());
    EXPECT_EQ(18u, shadow->getVolume(0).IndexCount);
    EXPECT_EQ(1, shadowMessages(log));
}

TEST(ShadowVolumeNode, SharedMaterialTechniquesAndStencilReference)
{
    {
        SShadowScene s;
        // The material is a static member shared by the living shadow nodes, so this holds only
        // when the tests that ran before have released theirs.
        ASSERT_EQ(nullptr, IShadowVolumeSceneNode::Material);
        CShadowVolumeSceneNode* first = s.addShadow(makeShadowMesh({triangle(s.Driver.get())}), 0x20);
        // Held here so that the renderer reference taken below stays valid for the whole block.
        const intrusive_ptr<video::CMaterial> material = IShadowVolumeSceneNode::Material;
        ASSERT_NE(nullptr, material);
        EXPECT_EQ(1u, IShadowVolumeSceneNode::MaterialCount);
        CShadowVolumeSceneNode* second = s.addShadow(makeShadowMesh({triangle(s.Driver.get())}), 0x10);
        // Counts nodes, not materials: the second node reuses the first one's material and raises
        // the count.
        EXPECT_EQ(2u, IShadowVolumeSceneNode::MaterialCount);
        EXPECT_EQ(material, IShadowVolumeSceneNode::Material);
        const video::CMaterialRenderer& r = *material->getMaterialRenderer();
        // 0xFF is the answer for a name that the renderer does not know.
        for (const char* name : {"DepthPassFirstPass", "DepthPassSecondPass", "DepthFailFirstPass",
                                 "DepthFailSecondPass", "DrawShadowZone"})
            EXPECT_NE(0xFF, r.getTechniqueID(name)) << name;
        EXPECT_EQ(r.getTechniqueID("DrawShadowZone"), IShadowVolumeSceneNode::TechniqueDraw);

        // Drawn in pass 5 with colour writes off, first passes before second ones, then the zone.
        addLight(s.Driver.get(), vector3df(0.25f, 10, 0.25f));
        // Updated by hand before drawing, since getVolume(0) is used below to pick the two volumes
        // out of the recorded draws.
        first->updateShadowVolumes();
        second->updateShadowVolumes();
        s.addCamera();
        s.Log.clear();
        s.Driver->Draws.clear();
        s.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
        std::vector<u8> techniques;
        // Picks draws by their vertex streams, so the final zone and anything else drawn in the
        // frame are left out. Two volumes with two passes each leave four entries.
        for (const test::CRecordingDriver::SDraw& d : s.Driver->Draws)
            if (d.Streams == first->getVolume(0).VertexStreams.get() ||
                d.Streams == second->getVolume(0).VertexStreams.get()) {
                EXPECT_EQ(material.get(), d.Material);
                techniques.push_back(d.Technique);
            }
        // All first passes come before all second passes.
        ASSERT_EQ(4u, techniques.size());
        // The order of the two nodes within a pass is left open, so each half is sorted for
        // itself. A second pass drawn too early would land in the wrong half and fail the
        // comparison.
        std::sort(techniques.begin(), techniques.begin() + 2);
        std::sort(techniques.begin() + 2, techniques.end());
        const u8 firsts[2] = {std::min(r.getTechniqueID("DepthFailFirstPass"), r.getTechniqueID("DepthPassFirstPass")),
                              std::max(r.getTechniqueID("DepthFailFirstPass"), r.getTechniqueID("DepthPassFirstPass"))};
        const u8 seconds[2] = {std::min(r.getTechniqueID("DepthFailSecondPass"), r.getTechniqueID("DepthPassSecondPass")),
                               std::max(r.getTechniqueID("DepthFailSecondPass"), r.getTechniqueID("DepthPassSecondPass"))};
        EXPECT_EQ((std::vector<u8>{firsts[0], firsts[1], seconds[0], seconds[1]}), techniques);
        EXPECT_NE(s.Log.end(), std::find(s.Log.begin(), s.Log.end(), "mask off"));

        first->remove();
        EXPECT_EQ(1u, IShadowVolumeSceneNode::MaterialCount);
        second->remove();
        EXPECT_EQ(0u, IShadowVolumeSceneNode::MaterialCount);
        // The last node clears the static pointer, although the local pointer still keeps the
        // material itself alive until the block ends.
        EXPECT_EQ(nullptr, IShadowVolumeSceneNode::Material);
    }

    // A driver with a 4-bit stencil: every technique's first pass gets the reference 7.
    class CFourBitDriver : public test::CTraceDriver
    {
    public:
        // Four bits hold 0 to 15, so a reference of 7 leaves room to count in both directions.
        CFourBitDriver() { StencilBits = 4; }
    };
    test::SEffectFiles files;
    intrusive_ptr<CFourBitDriver> driver(new CFourBitDriver(), false);
    // Has no parent, so the creation reference is the only one: the drop below destroys the node,
    // and the static pointer is cleared with it.
    CShadowVolumeSceneNode* third = new CShadowVolumeSceneNode(
        driver.get(), makeShadowMesh({triangle(driver.get())}), -1, ESVT_FACING, 10);
    ASSERT_NE(nullptr, IShadowVolumeSceneNode::Material);
    const video::CMaterialRenderer& r = *IShadowVolumeSceneNode::Material->getMaterialRenderer();
    for (u8 t = 0; t < r.getTechniqueCount(); ++t)
        EXPECT_EQ(7u, r.getPass(t, 0).RenderState.getStencilFuncRef()) << int(t);
    third->drop();
    EXPECT_EQ(nullptr, IShadowVolumeSceneNode::Material);
}

TEST(ShadowVolumeNode, AnimatedMeshesMakeRealShadowChildren)
{
    SShadowScene s;
    s.Driver->setFeature(video::E_VIDEO_DRIVER_FEATURE(3), true);
    intrusive_ptr<SAnimatedMesh> animated = adopt(new SAnimatedMesh());
    animated->addMesh(makeShadowMesh({cube(s.Driver.get())}));
    animated->recalculateBoundingBox();
    CAnimatedMeshSceneNode* node = new CAnimatedMeshSceneNode(animated, -1, vector3df(0, 0, 0),
                                                              core::quaternion(0, 0, 0, 1),
                                                              vector3df(1, 1, 1));
    s.Manager->getRootSceneNode()->addChild(node);
    node->drop();
    // No mesh is passed, so the shadow has to be built from the node's own, here the cube in the
    // animated mesh's single frame.
    IShadowVolumeSceneNode* shadow = node->addShadowVolumeSceneNode(nullptr, 5, true, 50);
    ASSERT_NE(nullptr, shadow);
    EXPECT_EQ(ESNT_SHADOW_VOLUME, shadow->getType());
    EXPECT_TRUE(static_cast<CShadowVolumeSceneNode*>(shadow)->isDepthFail());
    addLight(s.Driver.get(), vector3df(0.25f, 10, 0.25f));
    shadow->updateShadowVolumes();
    // Six side quads and the caps of two lit faces, 36 + 12, as for type 0x20 on the cube in the
    // table further up.
    EXPECT_EQ(48u, static_cast<CShadowVolumeSceneNode*>(shadow)->getVolume(0).IndexCount);
    EXPECT_FALSE(shadow->load(nullptr));
}

// The shadow-volume file ------------------------------------------------------------------------

namespace {

// A reader of the file written from its byte table, for either byte order.
struct SVolumeFile
{
    // True only when the file was read to its end and its size matches its counts.
    bool Valid = false;
    bool BigEndian = false;
    u8 DepthFail = 0;
    f32 Box[6] = {};
    std::vector<vector3df> Vertices;
    std::vector<u16> Indices;
    // Starts at a value the expected files do not have here, so a field that was not reached is
    // not taken for 0.
    u16 VertexStart = 0xFFFF;
    u16 VertexEnd = 0xFFFF;
};

// Reads the fields in file order through take(), which moves a common position. Multi-byte values
// are turned into little-endian order there, so the decoders built on it need only one rule. Short
// or wrong input does not raise an error; it shows as Valid being false.
SVolumeFile parseVolumeFile(const std::vector<u8>& b)
{
    SVolumeFile f;
    std::size_t at = 0;
    // Past the end it returns nothing but still moves on, so at no longer equals the size and the
    // final check fails. The decoders then yield 0.
    const auto take = [&](std::size_t n) -> std::vector<u8> {
        std::vector<u8> out;
        if (at + n <= b.size()) {
            out.assign(b.begin() + long(at), b.begin() + long(at + n));
            if (f.BigEndian)
                std::reverse(out.begin(), out.end());
        }
        at += n;
        return out;
    };
    const auto u16At = [&] { std::vector<u8> v = take(2); return v.size() == 2 ? u16(v[0] | v[1] << 8) : u16(0); };
    const auto u32At = [&] {
        std::vector<u8> v = take(4);
        return v.size() == 4 ? u32(v[0] | v[1] << 8 | v[2] << 16 | u32(v[3]) << 24) : 0u;
    };
    const auto f32At = [&] {
        const u32 bits = u32At();
        f32 value;
        std::memcpy(&value, &bits, 4);
        return value;
    };
    // 43 is the smallest file: tag 4, byte-order mark 2, flag 1, box 24, two counts 8 and the
    // vertex range 4.
    if (b.size() < 43 || std::memcmp(b.data(), "STSV", 4) != 0)
        return f;
    at = 4;
    // Must be known before u16At() runs, because take() reverses by this flag. In either order the
    // mark then reads as 0x1234.
    f.BigEndian = b[4] == 0x12 && b[5] == 0x34;
    if (u16At() != 0x1234)
        return f;
    f.DepthFail = b[at++];
    for (f32& v : f.Box)
        v = f32At();
    const u32 vertices = u32At();
    // The test on at ends the loop once the data runs out, so a damaged count cannot keep it
    // going.
    for (u32 i = 0; i < vertices && at < b.size(); ++i) {
        // The three declarators run from left to right; as arguments of emplace_back() the calls
        // could run in any order and mix up the axes.
        const f32 x = f32At(), y = f32At(), z = f32At();
        f.Vertices.emplace_back(x, y, z);
    }
    const u32 indices = u32At();
    for (u32 i = 0; i < indices && at < b.size(); ++i)
        f.Indices.push_back(u16At());
    f.VertexStart = u16At();
    f.VertexEnd = u16At();
    f.Valid = at == b.size() && b.size() == 43 + 12 * vertices + 2 * indices;
    return f;
}

// Saves with an identity matrix into memory and returns the bytes, while save()'s own return value
// goes out through result. flag decides whether save() updates the volumes first. The returned
// vector is empty when nothing was written.
std::vector<u8> saveVolumes(CShadowVolumeSceneNode* shadow, os::E_ENDIAN endian, u32* result,
                            bool flag = true)
{
    intrusive_ptr<io::CMemoryWriteFile> file(new io::CMemoryWriteFile(), false);
    *result = shadow->save(file.get(), flag, core::CMatrix4<f32>(), endian);
    const u8* data = file->getBuffer();
    return data ? std::vector<u8>(data, data + file->getBufferSize()) : std::vector<u8>();
}

// Low byte first: 0x1234 in two bytes gives 0x34, 0x12.
void putLE(std::vector<u8>& out, u32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(u8(value >> (8 * i)));
}

void putFloat(std::vector<u8>& out, f32 value)
{
    // Copies the bit pattern; a cast would convert the number to an integer instead.
    u32 bits;
    std::memcpy(&bits, &value, 4);
    putLE(out, bits, 4);
}

} // namespace

TEST(ShadowVolumeFile, OneLitTriangleByteForByteInBothOrders)
{
    SShadowScene s;
    addLight(s.Driver.get(), vector3df(0, 10, 0));
    CShadowVolumeSceneNode* shadow = s.addShadow(makeShadowMesh({triangle(s.Driver.get())}), 0x10, 2);
    // The parent moves after the light was placed, which puts the light at z = -1 in object space.
    s.Parent->setPosition(vector3df(0, 0, 1));
    s.Parent->updateAbsolutePosition(false);

    // Typed from the layout: header, box, V = 6 (each vertex and its copy once), I = 18.
    std::vector<u8> expected = {'S', 'T', 'S', 'V', 0x34, 0x12, 0};
    for (f32 f : {-1.f, -1.f, -1.f, 1.f, 1.f, 1.f})
        putFloat(expected, f);
    putLE(expected, 6, 4);
    // Object space (the light is at (0, 10, -1) there), moved by the parent's +1 in Z.
    const f32 vertices[6][3] = {{0, 0, 1}, {0, -20, 3}, {0, 0, 2}, {0, -20, 6}, {1, 0, 1}, {3, -20, 3}};
    // For the vertex (1, 0, 0) the vector from the light is (1, -10, 1); twice that added gives
    // (3, -20, 2), and the parent's offset makes it (3, -20, 3), the last entry. The source vertex
    // and its copy stand side by side.
    for (const auto& v : vertices)
        for (f32 f : v)
            putFloat(expected, f);
    putLE(expected, 18, 4);
    for (u16 i : {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5, 4, 5, 0, 0, 5, 1})
        putLE(expected, i, 2);
    // The used vertex range, 0 to 6, with the end exclusive.
    putLE(expected, 0, 2);
    putLE(expected, 6, 2);

    u32 result = 0;
    const std::vector<u8> little = saveVolumes(shadow, os::E_ENDIAN(0), &result);
    EXPECT_EQ(expected, little);
    EXPECT_EQ(u32(expected.size()), result);
    // 43 fixed bytes, 72 for the vertices and 36 for the indices make 151.
    EXPECT_EQ(43u + 12 * 6 + 2 * 18, result);

    const std::vector<u8> big = saveVolumes(shadow, os::EE_BIG, &result);
    ASSERT_EQ(little.size(), big.size());
    // The tag is text and keeps its order in a big-endian file; the multi-byte numbers behind it
    // are reversed.
    EXPECT_EQ(0, std::memcmp(big.data(), "STSV", 4));
    EXPECT_EQ(0x12, big[4]);
    EXPECT_EQ(0x34, big[5]);
    const SVolumeFile a = parseVolumeFile(little), b = parseVolumeFile(big);
    ASSERT_TRUE(a.Valid);
    ASSERT_TRUE(b.Valid);
    EXPECT_TRUE(b.BigEndian);
    // After decoding, the two byte orders must give the same geometry.
    EXPECT_EQ(a.Vertices, b.Vertices);
    EXPECT_EQ(a.Indices, b.Indices);
    EXPECT_EQ(6, b.VertexEnd);
    EXPECT_EQ(0, b.VertexStart);
    EXPECT_EQ(1.0f, b.Box[5]);
}

TEST(ShadowVolumeFile, EmptyRefusedAndMergedFiles)
{
    SShadowScene s;
    CShadowVolumeSceneNode* shadow =
        s.addShadow(makeShadowMesh({triangle(s.Driver.get()), triangle(s.Driver.get(), 5)}), 0x20, 2);
    u32 result = 7;
    // No casting light: header, box, V = 0, I = 0, then 0 and 0.
    std::vector<u8> bytes = saveVolumes(shadow, os::E_ENDIAN(0), &result);
    // An update that yields no volumes is not a failure: a complete file with two zero counts is
    // written.
    EXPECT_EQ(43u, result);
    SVolumeFile f = parseVolumeFile(bytes);
    ASSERT_TRUE(f.Valid);
    EXPECT_EQ(1, f.DepthFail);
    EXPECT_TRUE(f.Vertices.empty());

    addLight(s.Driver.get(), vector3df(0, 10, 0));
    // With the flag false the volumes are not rebuilt, so the light added above has no effect yet.
    // Nothing is written and the result is 0, unlike the empty but complete file before.
    EXPECT_TRUE(saveVolumes(shadow, os::E_ENDIAN(0), &result, false).empty());
    EXPECT_EQ(0u, result);
    EXPECT_EQ(0u, shadow->getVolumesInUse()); // flag false runs no update

    // Two volumes merge, the second's indices after the first's vertices.
    f = parseVolumeFile(saveVolumes(shadow, os::E_ENDIAN(0), &result));
    ASSERT_TRUE(f.Valid);
    // Two triangles of 6 slots make 12 vertices, with 24 indices each. The second half is shifted
    // by 6, so its smallest index is 6 and not 0.
    EXPECT_EQ(12u, f.Vertices.size());
    EXPECT_EQ(48u, f.Indices.size());
    EXPECT_EQ(6, *std::min_element(f.Indices.begin() + 24, f.Indices.end()));

    // Volumes past the format's 16-bit keys: nothing written, 0, logged.
    std::vector<vector3df> many(30000, vector3df(0, 0, 0));
    many[1] = vector3df(0, 0, 1);
    // Indexing the last vertex sends the volume's indices up to slot 2 x 29999 + 1 = 59999, so one
    // such volume fits 16 bits and two together do not.
    many[29999] = vector3df(1, 0, 0);
    // Each volume references slots up to 59999: two pass 65536 together.
    const intrusive_ptr<CMeshBuffer> large = makeShadowBuffer(s.Driver.get(), many, {0, 1, 29999});
    shadow->setShadowMesh(makeShadowMesh({large, large}));
    test::CCapturingLogger log;
    EXPECT_TRUE(saveVolumes(shadow, os::E_ENDIAN(0), &result).empty());
    EXPECT_EQ(0u, result);
    EXPECT_EQ(1, shadowMessages(log));
    // The file-name form writes the same bytes.
    shadow->setShadowMesh(makeShadowMesh({triangle(s.Driver.get()), triangle(s.Driver.get(), 5)}));
    // 43 + 144 + 96 = 283 bytes, for 12 vertices and 48 indices.
    EXPECT_EQ(43u + 12 * 12 + 2 * 48, shadow->save("volumes.stsv", true, core::CMatrix4<f32>()));
    // The folder does not exist, so the file cannot be opened, and the result is 0 as for the
    // other failures.
    EXPECT_EQ(0u, shadow->save("no/such/folder/volumes.stsv", true, core::CMatrix4<f32>()));
}

TEST(ShadowVolumeFile, SixtyFiveThousandFiveHundredThirtySixVerticesKeepTheirIndices)
{
    SShadowScene s;
    addLight(s.Driver.get(), vector3df(0, 10, 0));
    // Degenerate faces count as lit: every vertex and its copy is used. 32767 vertices take
    // slots up to 65533, a one-vertex buffer two more: 65536 vertices, the last one 0xFFFF.
    std::vector<vector3df> positions(32767);
    std::vector<u16> faces;
    for (u32 k = 0; k < 32767; ++k) {
        positions[k] = vector3df(f32(k % 100), 0, f32(k / 100));
        // Naming vertex k three times gives a face without area, and one such face per vertex
        // means that no vertex can be left out of the merged file.
        faces.insert(faces.end(), {u16(k), u16(k), u16(k)});
    }
    CShadowVolumeSceneNode* shadow = s.addShadow(
        makeShadowMesh({makeShadowBuffer(s.Driver.get(), positions, faces),
                  makeShadowBuffer(s.Driver.get(), {vector3df(0, 0, 0)}, {0, 0, 0})}),
        0x10, 2);
    u32 result = 0;
    const SVolumeFile f = parseVolumeFile(saveVolumes(shadow, os::E_ENDIAN(0), &result));
    ASSERT_TRUE(f.Valid);
    EXPECT_EQ(65536u, f.Vertices.size());
    // 32767 faces and one more from the second buffer, each with three side quads of 6 indices.
    ASSERT_EQ(18u * 32768u, f.Indices.size());
    EXPECT_EQ(65535, *std::max_element(f.Indices.begin(), f.Indices.end()));
    // The one-vertex buffer's three sides: its vertex 65534 and copy 65535 each time.
    const std::vector<u16> last(f.Indices.end() - 18, f.Indices.end());
    const std::vector<u16> side = {65534, 65535, 65534, 65534, 65535, 65535};
    // A side runs p, p + 1, q, q, p + 1, q + 1. Here p and q are both slot 65534, which gives the
    // six values above, three times over.
    for (u32 i = 0; i < 18; ++i)
        EXPECT_EQ(side[i % 6], last[i]) << i;
}

TEST(ShadowVolumeFile, AShortWriteIsAFailure)
{
    // A file that takes at most Limit bytes of each write.
    struct CShortWriteFile : io::CMemoryWriteFile
    {
        s32 write(const void* buffer, u32 size) override
        {
            // Takes only part of the data and returns how much, as a full disk may do; save() must
            // compare that with what it asked for.
            return io::CMemoryWriteFile::write(buffer, size < Limit ? size : Limit);
        }
        // 0 until the test sets it, so a write before that would take nothing.
        u32 Limit = 0;
    };
    SShadowScene s;
    addLight(s.Driver.get(), vector3df(0, 10, 0));
    CShadowVolumeSceneNode* shadow = s.addShadow(makeShadowMesh({triangle(s.Driver.get())}), 0x10, 2);
    const u32 whole = 43u + 12 * 6 + 2 * 18;
    // With a limit of 150 for 151 bytes the save must fail too. That shows the file goes out in a
    // single write: smaller pieces would each fit under the limit and succeed.
    for (u32 limit : {10u, whole - 1, whole}) {
        intrusive_ptr<CShortWriteFile> file(new CShortWriteFile(), false);
        file->Limit = limit;
        EXPECT_EQ(limit == whole ? whole : 0u,
                  shadow->save(file.get(), true, core::CMatrix4<f32>(), os::E_ENDIAN(0)))
            << limit;
    }
}
