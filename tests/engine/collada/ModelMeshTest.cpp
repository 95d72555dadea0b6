// Static model meshes from written geometry records on a recording null driver: mesh buffers
// from separate and interleaved sources (streams, index types, ranges, dequantisation), buffer
// sharing and clones, records that do not fit the file, the mesh node's registrations and
// draws, the scene road, two instances of one file, and getMesh on a ".bdae" name.
#include "engine/collada/CColladaBinaryFileLoader.h"
#include "engine/collada/CColladaFactory.h"
#include "engine/collada/CColladaMesh.h"
#include "engine/collada/CColladaMeshSceneNode.h"
#include "engine/collada/CColladaResFileManager.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/core/InitSteps.h"
#include "engine/io/CFileSystem.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/IAnimatedMesh.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/support/RecordingDriver.h"
#include "tools/modelfile/lib/SampleMeshes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vantry;
using namespace vantry::collada;
namespace mf = ov::modelfile;

namespace {

// A scene manager that records registrations (pass, render data) as it files them.
class CRecordingSceneManager : public scene::CSceneManager
{
public:
    using scene::CSceneManager::CSceneManager;
    // Notes the pass and render data of each call and then hands the call on unchanged, so the
    // base class still queues the node and a later drawAll works as usual. The note is made before
    // the base is asked, so the list shows what nodes requested, whatever the base returns.
    bool registerNodeForRendering(scene::ISceneNode* node,
                                  const intrusive_ptr<video::CMaterial>& material,
                                  void* renderData, scene::E_SCENE_NODE_RENDER_PASS pass,
                                  const core::vector3df* position, s32 layer) override
    {
        // The render data is kept as a number because the mesh node passes a small tag rather than
        // an address: the tests below see 1, 2 and 3 for buffers 0, 1 and 2.
        Registered.push_back({int(pass), reinterpret_cast<std::uintptr_t>(renderData)});
        return scene::CSceneManager::registerNodeForRendering(node, material, renderData, pass,
                                                              position, layer);
    }
    // In call order, which the tests compare exactly. Nothing here empties it, so a test clears it
    // before each new round of registrations.
    std::vector<std::pair<int, std::uintptr_t>> Registered;
};

// Answers no for every database and geometry. A database given this factory builds separate mesh
// buffer objects for each mesh, which lets a test compare that with the sharing it gets by
// default.
class NoSharingFactory : public CColladaFactory
{
public:
    bool isSharingMeshBuffers(const CColladaDatabase&, const SGeometry*) override
    {
        return false;
    }
};

// Gives each test a fresh recording driver on top of the model folder fixture. The tests write a
// model file, open it by its bare name and build meshes through geometry(), with no real graphics
// device behind them.
class ModelMesh : public ov::test::CModelFolderTest
{
protected:
    ModelMesh() : CModelFolderTest("model_mesh") {}
    void SetUp() override
    {
        vantry::init();
        CModelFolderTest::SetUp();
        // The false takes over the reference that new already holds. Adding another would keep the
        // driver alive after TearDown.
        driver.reset(new test::CRecordingDriver(), false);
    }
    // Undoes SetUp in reverse: the driver reference goes first, while the base fixture is still in
    // place.
    void TearDown() override
    {
        driver.reset();
        CModelFolderTest::TearDown();
    }

    // Builds the geometry with the given id and narrows it to CMesh. A result of another type, or
    // no result, comes back as null, so callers assert on it before use. The returned pointer
    // takes its own reference before the local one is released.
    intrusive_ptr<CMesh> geometry(const CColladaDatabase& db, const char* id)
    {
        intrusive_ptr<IMesh> mesh = db.constructGeometry(driver.get(), db.getGeometry(id));
        return intrusive_ptr<CMesh>(dynamic_cast<CMesh*>(mesh.get()));
    }

    // Its Draws list holds the recorded draw calls. Tests clear it just before the calls they want
    // to count.
    intrusive_ptr<test::CRecordingDriver> driver;
};

// Reads back the positions a buffer's draws may touch, three floats for each vertex from
// VertexStart up to but not including VertexEnd. It needs a position stream of plain floats whose
// buffer data can be read by the processor; quantised values would not be decoded.
std::vector<float> positionsOf(const scene::CMeshBuffer& b)
{
    std::vector<float> out;
    const video::SVertexStream* s = b.VertexStreams->getStream(video::EVA_POSITION);
    // Offset and Stride are in bytes, so the address is worked out on a byte pointer. With a
    // stride of 32, vertex 2 starts 64 bytes after the stream's offset.
    const u8* base = static_cast<const u8*>(s->Buffer->getData()) + s->Offset;
    for (u32 v = b.Primitives.VertexStart; v < b.Primitives.VertexEnd; ++v) {
        const float* p = reinterpret_cast<const float*>(base + size_t(v) * s->Stride);
        out.insert(out.end(), p, p + 3);
    }
    return out;
}

// Runs the same checks on two quads that differ only in how their vertex data is laid out, so the
// corners, index data and draw range must come out alike while stride and stored vertex count
// differ.
TEST_F(ModelMesh, BuffersFromSeparateAndInterleavedSources)
{
    ASSERT_TRUE(mf::WriteBytes("quads.bdae", mf::WriteModelFile(mf::QuadScene())));
    CColladaDatabase db("quads.bdae");
    ASSERT_TRUE(db.isValid());
    const std::vector<float> corners = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0,
                                        0.5f,  0.5f,  0, -0.5f, 0.5f, 0};
    struct
    {
        const char* id;
        u32 vertexCount; // separate sources leave the count to the vertex range
        // Bytes from one position to the next: 12 is three floats on their own, 32 is eight
        // floats, which fits position, normal and one texture coordinate pair side by side.
        u16 stride;
    } cases[] = {{"quadA", 0, 12}, {"quadB", 4, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        intrusive_ptr<CMesh> mesh = geometry(db, c.id);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(0, mesh->getType());
        EXPECT_STREQ(c.id, mesh->getObjectId());
        ASSERT_EQ(1u, mesh->getMeshBufferCount());
        intrusive_ptr<scene::CMeshBuffer> b = mesh->getMeshBuffer(0);
        ASSERT_TRUE(b && b->isValid());
        EXPECT_EQ(video::EVAM_POSITION | video::EVAM_TEXCOORD0 | video::EVAM_NORMAL,
                  b->VertexStreams->getAttributeMask());
        EXPECT_EQ(c.vertexCount, b->VertexStreams->getVertexCount());
        EXPECT_EQ(c.stride, b->VertexStreams->getStream(video::EVA_POSITION)->Stride);
        EXPECT_EQ(u16(video::EIT_16BIT), b->Primitives.IndexType);
        EXPECT_EQ(u16(video::EPT_TRIANGLES), b->Primitives.PrimitiveType);
        EXPECT_EQ(6u, b->Primitives.IndexCount);
        EXPECT_EQ(0u, b->Primitives.VertexStart);
        // One past the highest index: the quad's indices run from 0 to 3, so the end is 4.
        EXPECT_EQ(4u, b->Primitives.VertexEnd);
        EXPECT_EQ(corners, positionsOf(*b));
        EXPECT_FLOAT_EQ(-0.5f, mesh->getBoundingBox().MinEdge.X);
        EXPECT_FLOAT_EQ(0.5f, mesh->getBoundingBox().MaxEdge.Y);
        // Buffers read from a file are ready as they are, so both the registration stage and the
        // render stage must report that there is nothing to do.
        EXPECT_EQ(EPBR_NOTHING_TO_PREPARE,
                  mesh->onPrepareBufferForRendering(EPBS_REGISTER, driver.get(), 0));
        EXPECT_EQ(EPBR_NOTHING_TO_PREPARE,
                  mesh->onPrepareBufferForRendering(EPBS_RENDER, driver.get(), 0));
        // Index 1 is one past the only buffer. Both getters answer null there, so callers may
        // probe without checking the count first.
        EXPECT_FALSE(mesh->getMeshBuffer(1));
        EXPECT_FALSE(mesh->getMaterial(1));
    }
}

// Meshes kept past the file's mesh-data blocks: freeing the blocks gives the buffers made over
// them copies of their own (the meshes still read the same corners), and a file that goes while
// others hold its buffers leaves them without the file's memory rather than pointing into it.
TEST_F(ModelMesh, MeshesOutliveTheFilesRemovableMemory)
{
    ASSERT_TRUE(mf::WriteBytes("quads.bdae", mf::WriteModelFile(mf::QuadScene())));
    const std::vector<float> corners = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0,
                                        0.5f,  0.5f,  0, -0.5f, 0.5f, 0};
    // Declared outside the block so that the meshes are still held when the database goes out of
    // scope.
    intrusive_ptr<CMesh> separate, interleaved;
    {
        CColladaDatabase db("quads.bdae");
        ASSERT_TRUE(db.isValid());
        separate = geometry(db, "quadA");
        interleaved = geometry(db, "quadB");
        ASSERT_TRUE(separate && interleaved);
        // Has to come after both meshes are built, since the point is what happens to buffers that
        // already lie over the blocks. A result above zero shows that something was really freed,
        // without which the checks below would prove nothing.
        EXPECT_LT(0u, db.getResFile()->releaseRemovableBuffer(1));
        for (const intrusive_ptr<CMesh>& mesh : {separate, interleaved}) {
            const intrusive_ptr<scene::CMeshBuffer> b = mesh->getMeshBuffer(0);
            EXPECT_EQ(corners, positionsOf(*b));
            // The corners alone could still read correctly from freed memory, so ownership is
            // checked as well.
            EXPECT_TRUE(b->VertexStreams->getStream(video::EVA_POSITION)->Buffer->ownsData());
            // Reading the indices as u16 is right here because a quad's highest index, 3, gives
            // 16-bit indices.
            const u16* indices = static_cast<const u16*>(b->Primitives.IndexBuffer->getData());
            ASSERT_NE(nullptr, indices);
            EXPECT_EQ(2u, indices[2]);
        }
    }
    ASSERT_TRUE(mf::WriteBytes("other.bdae", mf::WriteModelFile(mf::QuadScene())));
    // These hold only the two data buffers, not the mesh, and live past the block so they can be
    // examined after the file has gone.
    intrusive_ptr<video::IBuffer> vertices, indices;
    {
        CColladaDatabase db("other.bdae");
        intrusive_ptr<CMesh> kept = geometry(db, "quadA");
        vertices = kept->getMeshBuffer(0)->VertexStreams->getStream(video::EVA_POSITION)->Buffer;
        indices = kept->getMeshBuffer(0)->Primitives.IndexBuffer;
        // Shows the data was there before the unload, so the null seen afterwards is caused by the
        // file going.
        EXPECT_NE(nullptr, indices->getData());
        EXPECT_EQ(1, cache->unload("other.bdae", true));
    }
    EXPECT_EQ(nullptr, vertices->getData());
    EXPECT_EQ(nullptr, indices->getData());
}

// Builds one geometry per case and checks the index width and the primitive type chosen for it.
// The width depends on the highest index: 65535 is the last value that fits 16 bits, and 65536 is
// the first that needs 32.
TEST_F(ModelMesh, IndexTypeFollowsTheHighestIndexAndPrimitiveKindsMapToTypes)
{
    mf::SModelDesc d;
    const struct
    {
        u32 largest;
        u32 primitive;
        u16 indexType;
        u16 primitiveType;
    } cases[] = {{65535, 0, video::EIT_16BIT, video::EPT_TRIANGLES},
                 {65536, 1, video::EIT_32BIT, video::EPT_TRIANGLE_STRIP},
                 {3, 2, video::EIT_16BIT, video::EPT_LINES},
                 {3, 3, video::EIT_16BIT, video::EPT_LINE_STRIP},
                 {3, 4, video::EIT_16BIT, video::EPT_LINE_LOOP}};
    for (const auto& c : cases) {
        // The name uses the number of geometries added so far, giving g0 to g4 in case order. The
        // loop further down rebuilds the same names, so the push_back must stay after this line.
        mf::SGeometryDesc g = mf::QuadGeometry("g" + std::to_string(d.geometries.size()), 0, 0,
                                               1, 1, false);
        // Enough vertices for the highest index.
        g.sources[0] = mf::SourceF32(std::vector<float>(3 * (c.largest + 1), 0.f), 3);
        // Only the positions were made long enough, so the other sources are dropped. The normal
        // and texture references must then be set to -1, because a reference past the sources
        // leaves the mesh without that buffer.
        g.sources.resize(1);
        g.buffers[0].normal = -1;
        g.buffers[0].texCoord[0] = -1;
        g.buffers[0].primitive = c.primitive;
        // The case's highest index is really used, so the range taken from the indices ends there.
        // For 65536 the source above holds 65537 vertices of three floats.
        g.buffers[0].indices = {0, 1, c.largest};
        d.geometries.push_back(g);
    }
    ASSERT_TRUE(mf::WriteBytes("kinds.bdae", mf::WriteModelFile(d)));
    CColladaDatabase db("kinds.bdae");
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(i);
        intrusive_ptr<CMesh> mesh = geometry(db, ("g" + std::to_string(i)).c_str());
        ASSERT_TRUE(mesh && mesh->getMeshBuffer(0));
        const video::CPrimitiveStream& p = mesh->getMeshBuffer(0)->Primitives;
        EXPECT_EQ(cases[i].indexType, p.IndexType);
        EXPECT_EQ(cases[i].primitiveType, p.PrimitiveType);
        EXPECT_EQ(cases[i].largest + 1, p.VertexEnd);
        // Three indices take 6 bytes at 16 bits and 12 bytes at 32 bits, which shows the stored
        // data has the width that the type promises.
        EXPECT_EQ(3u * (cases[i].indexType == video::EIT_32BIT ? 4u : 2u),
                  p.IndexBuffer->getSize());
    }
}

// Checks that the decode numbers written with a quantised geometry reach the vertex streams,
// together with the flags that mark them as present.
TEST_F(ModelMesh, QuantisedPositionsCarryTheirDecodeRecord)
{
    mf::SModelDesc d;
    mf::SGeometryDesc g = mf::QuadGeometry("q", 0, 0, 1, 1, true);
    // Six numbers per entry, in the order of the sources, with the middle one left empty. Each
    // filled entry becomes two records of three: the first gives (2, 2, 2) and (10, 20, 30) as
    // records 0 and 1, and the last starts at record 2, so the empty entry takes up no records
    // between them.
    g.decode = {{2, 2, 2, 10, 20, 30}, {}, {0.5f, 0.5f, 1, 0, 0, 0}};
    d.geometries.push_back(g);
    ASSERT_TRUE(mf::WriteBytes("q.bdae", mf::WriteModelFile(d)));
    CColladaDatabase db("q.bdae");
    intrusive_ptr<CMesh> mesh = geometry(db, "q");
    ASSERT_TRUE(mesh && mesh->getMeshBuffer(0));
    const video::CVertexStreams& s = *mesh->getMeshBuffer(0)->VertexStreams;
    // Two entries were filled, so two neighbouring flags must be set. Multiplying the base flag by
    // 3 gives a mask of that flag and the next one up, which keeps other flags out of the
    // comparison.
    EXPECT_EQ(video::CVertexStreams::EF_QUANTIZED_BASE |
                  (video::CVertexStreams::EF_QUANTIZED_BASE << 1),
              s.getFlags() & (video::CVertexStreams::EF_QUANTIZED_BASE * 3));
    EXPECT_FLOAT_EQ(2, s.getRecords()[0].X);
    EXPECT_FLOAT_EQ(30, s.getRecords()[1].Z);
    EXPECT_FLOAT_EQ(0.5f, s.getRecords()[2].Y);
}

// Separates what meshes of one geometry have in common from what is their own: the buffers are
// shared, the material slots are not. The second half repeats this with sharing switched off.
TEST_F(ModelMesh, SharedBuffersClonesAndOwnMaterials)
{
    ASSERT_TRUE(mf::WriteBytes("quads.bdae", mf::WriteModelFile(mf::QuadScene())));
    CColladaDatabase db("quads.bdae");
    intrusive_ptr<CMesh> a = geometry(db, "quadA");
    intrusive_ptr<CMesh> b = geometry(db, "quadA");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->getMeshBuffer(0), b->getMeshBuffer(0));
    intrusive_ptr<video::CMaterial> material =
        db.constructMaterial(driver.get(), db.getMaterial(0), nullptr);
    ASSERT_TRUE(material);
    a->setMaterial(0, material, nullptr);
    a->setMaterial(0, material, nullptr); // the same pointers again are harmless
    a->setMaterial(5, material, nullptr); // past the count: ignored
    EXPECT_EQ(material, a->getMaterial(0));
    // The material sits in the mesh and not in the shared buffer, so setting it on one mesh leaves
    // the other empty.
    EXPECT_FALSE(b->getMaterial(0));

    // A clone shares the buffers and starts with the same materials, but has an empty object id.
    // Its slots are its own: clearing one must not touch the source mesh.
    intrusive_ptr<scene::IMesh> copy = a->clone();
    CMesh* clone = dynamic_cast<CMesh*>(copy.get());
    ASSERT_TRUE(clone);
    EXPECT_STREQ("", clone->getObjectId());
    EXPECT_EQ(a->getMeshBuffer(0), clone->getMeshBuffer(0));
    EXPECT_EQ(material, clone->getMaterial(0));
    clone->setMaterial(0, nullptr, nullptr);
    EXPECT_EQ(material, a->getMaterial(0));

    // Without sharing every mesh has its own buffers over the same GPU data.
    NoSharingFactory own;
    // The factory is handed over by address and is declared first, so it is destroyed after the
    // database that uses it.
    CColladaDatabase unshared("quads.bdae", &own);
    intrusive_ptr<CMesh> c = geometry(unshared, "quadA");
    intrusive_ptr<CMesh> e = geometry(unshared, "quadA");
    ASSERT_TRUE(c && e && c->getMeshBuffer(0) && e->getMeshBuffer(0));
    EXPECT_NE(c->getMeshBuffer(0), e->getMeshBuffer(0));
    EXPECT_NE(a->getMeshBuffer(0), c->getMeshBuffer(0));
    // Only the mesh buffer objects are separate. The index buffer beneath is the same object, even
    // between this database and the one above that was opened with the default factory.
    EXPECT_EQ(c->getMeshBuffer(0)->Primitives.IndexBuffer,
              e->getMeshBuffer(0)->Primitives.IndexBuffer);
    EXPECT_EQ(a->getMeshBuffer(0)->Primitives.IndexBuffer,
              c->getMeshBuffer(0)->Primitives.IndexBuffer);
}

// Damages one quad per case and expects a mesh whose single entry has no buffer. For example, a
// stated highest index of 2 conflicts with a quad that uses 3, and a texture source cut to 8 bytes
// holds one pair of floats where four vertices need one each.
TEST_F(ModelMesh, RecordsThatDoNotFitTheFileBuildNoBuffer)
{
    // Each geometry breaks one rule; its buffer entry stays without a buffer.
    struct SCase
    {
        // Also serves as the geometry's id in the file, so each text must be unique for the lookup
        // below to find the right one.
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*breakIt)(mf::SGeometryDesc&);
    };
    const SCase cases[] = {
        {"index past the highest index",
         [](mf::SGeometryDesc& g) {
             g.buffers[0].explicitRange = true;
             g.buffers[0].smallest = 0;
             g.buffers[0].largest = 2;
         }},
        {"highest index past the vertices",
         [](mf::SGeometryDesc& g) { g.buffers[0].indices = {0, 1, 9}; }},
        {"unknown primitive kind", [](mf::SGeometryDesc& g) { g.buffers[0].primitive = 7; }},
        {"texture source shorter than the positions",
         [](mf::SGeometryDesc& g) { g.sources[2].bytes.resize(8); }},
        {"source index past the sources", [](mf::SGeometryDesc& g) { g.buffers[0].normal = 9; }},
        {"no position stream", [](mf::SGeometryDesc& g) { g.buffers[0].position = -1; }},
        {"unknown value type", [](mf::SGeometryDesc& g) { g.sources[1].valueType = 9; }},
        {"inverted vertex range",
         [](mf::SGeometryDesc& g) {
             // The stated range starts at 3 and ends at 1, so it holds no vertex at all.
             g.buffers[0].explicitRange = true;
             g.buffers[0].smallest = 3;
             g.buffers[0].largest = 1;
         }},
    };
    mf::SModelDesc d;
    for (const SCase& c : cases) {
        mf::SGeometryDesc g = mf::QuadGeometry(c.what, 0, 0, 1, 1, false);
        g.dataInBlock = false;
        c.breakIt(g);
        d.geometries.push_back(g);
    }
    ASSERT_TRUE(mf::WriteBytes("bad.bdae", mf::WriteModelFile(d)));
    CColladaDatabase db("bad.bdae");
    // A bad buffer record does not make the whole file invalid. The refusal comes later, when the
    // geometry is built.
    ASSERT_TRUE(db.isValid());
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        intrusive_ptr<CMesh> mesh = geometry(db, c.what);
        ASSERT_TRUE(mesh);
        // The entry is still counted, so a count above zero does not promise a buffer. Code that
        // walks the entries has to test each one for null.
        EXPECT_EQ(1u, mesh->getMeshBufferCount());
        EXPECT_FALSE(mesh->getMeshBuffer(0));
    }
}

TEST_F(ModelMesh, BuffersThatShareASourceEachGetAllTheVerticesTheyDraw)
{
    // Two buffers share the normal and texture sources; the first draws 4 vertices, the second
    // 8 (its own positions). Whichever is built first, every stream's buffer holds the
    // vertices its draws read.
    mf::SGeometryDesc g = mf::QuadGeometry("shared", 0, 0, 1, 1, false);
    // 24 floats make 8 normals, and the 16 below make 8 texture pairs: enough for the wider
    // buffer, twice what the first one draws.
    g.sources[1] = mf::SourceF32(std::vector<float>(24, 1.f), 3);
    g.sources[2] = mf::SourceF32(std::vector<float>(16, 0.5f), 2);
    g.sources.push_back(mf::SourceF32(std::vector<float>(24, 2.f), 3));
    mf::SMeshBufferDesc wide = g.buffers[0];
    // The index of the position source just added, which relies on the quad having exactly three
    // sources before it.
    wide.position = 3;
    // Uses vertices 4 to 7, so its range ends at 8 where the first buffer's ends at 4. A normal
    // stream sized for the first alone would hold 48 bytes, while this one reads up to byte 96.
    wide.indices = {4, 5, 6, 4, 6, 7};
    g.buffers.push_back(wide);
    mf::SModelDesc d;
    d.geometries.push_back(g);
    ASSERT_TRUE(mf::WriteBytes("shared.bdae", mf::WriteModelFile(d)));
    CColladaDatabase db("shared.bdae");
    intrusive_ptr<CMesh> mesh = geometry(db, "shared");
    ASSERT_TRUE(mesh);
    ASSERT_EQ(2u, mesh->getMeshBufferCount());
    for (u32 i = 0; i < 2; ++i) {
        intrusive_ptr<scene::CMeshBuffer> b = mesh->getMeshBuffer(i);
        ASSERT_TRUE(b && b->isValid()) << i;
        const video::CVertexStreams& streams = *b->VertexStreams;
        for (const video::SVertexStream* s = streams.getStreams(); s != streams.getStreamsEnd(); ++s) {
            ASSERT_TRUE(s->Buffer) << i;
            // The last byte a draw can reach is bounded by the offset plus VertexEnd strides. With
            // offset 0, stride 12 and VertexEnd 8 the buffer must hold at least 96 bytes.
            // VertexEnd is widened before the multiplication so the product cannot wrap at 32
            // bits.
            EXPECT_GE(u64(s->Buffer->getSize()),
                      u64(s->Offset) + u64(b->Primitives.VertexEnd) * s->Stride)
                << "buffer " << i << " stream " << (s - streams.getStreams());
        }
    }
}

// Writes 33 equal buffers, one over the limit. The surplus one is dropped and the mesh is still
// built with the first 32, rather than being refused.
TEST_F(ModelMesh, AMeshKeepsAtMost32Buffers)
{
    mf::SModelDesc d;
    mf::SGeometryDesc g = mf::QuadGeometry("many", 0, 0, 1, 1, false);
    g.buffers.resize(33, g.buffers[0]);
    d.geometries.push_back(g);
    ASSERT_TRUE(mf::WriteBytes("many.bdae", mf::WriteModelFile(d)));
    CColladaDatabase db("many.bdae");
    intrusive_ptr<CMesh> mesh = geometry(db, "many");
    ASSERT_TRUE(mesh);
    EXPECT_EQ(32u, mesh->getMeshBufferCount());
}

// Follows one mesh node from registration to drawing. Its three buffers are copies of one another,
// so any difference in pass comes from the material alone.
TEST_F(ModelMesh, NodeRegistersEachBufferInItsPassAndDrawsIt)
{
    mf::SModelDesc d = mf::QuadScene();
    d.geometries[0].buffers.resize(3, d.geometries[0].buffers[0]);
    ASSERT_TRUE(mf::WriteBytes("three.bdae", mf::WriteModelFile(d)));
    CColladaDatabase db("three.bdae");
    intrusive_ptr<CMesh> mesh = geometry(db, "quadA");
    ASSERT_TRUE(mesh && mesh->getMeshBufferCount() == 3);
    intrusive_ptr<video::CMaterial> solid =
        db.constructMaterial(driver.get(), db.getMaterial(0), nullptr);
    // A second instance made from the same record, so that changing its technique leaves the solid
    // one as it was.
    intrusive_ptr<video::CMaterial> blend =
        db.constructMaterial(driver.get(), db.getMaterial(0), nullptr);
    ASSERT_TRUE(solid && blend);
    // This technique is what moves buffer 1 from pass 4 to pass 8 in the expected lists below.
    blend->setTechnique(1);
    mesh->setMaterial(0, solid, nullptr);
    mesh->setMaterial(1, blend, nullptr);
    mesh->setMaterial(2, solid, nullptr);

    intrusive_ptr<CRecordingSceneManager> manager(
        new CRecordingSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr), false);
    intrusive_ptr<scene::ISceneNode> node(
        CColladaDatabase::DefaultFactory->createMeshNode(db, mesh.get(), nullptr), false);
    ASSERT_TRUE(node);
    EXPECT_EQ(ESNT_DAE_MESH, node->getType());
    EXPECT_STREQ("quadA", node->getUID());
    EXPECT_EQ(3u, node->getMaterialCount());
    // The node has to be in this manager's tree, as its registrations are expected to arrive at
    // the recording manager.
    manager->getRootSceneNode()->addChild(node.get());
    node->updateAbsolutePosition(false);

    node->onRegisterSceneNode();
    // Pairs of pass and render data, in buffer order. The data is the buffer index plus one, so
    // buffer 0 is tagged 1 and no buffer is ever tagged with the null value that render() treats
    // separately.
    const std::vector<std::pair<int, std::uintptr_t>> plain = {{4, 1}, {8, 2}, {4, 3}};
    EXPECT_EQ(plain, manager->Registered);
    manager->Registered.clear();
    static_cast<scene::IMeshSceneNode*>(node.get())->setNodeHierarchyAsShadowCaster(true);
    node->onRegisterSceneNode();
    // As a shadow caster each buffer is registered a second time, in pass 7, straight after its
    // own pass. This includes the blended buffer.
    const std::vector<std::pair<int, std::uintptr_t>> caster = {{4, 1}, {7, 1}, {8, 2},
                                                                {7, 2}, {4, 3}, {7, 3}};
    EXPECT_EQ(caster, manager->Registered);

    // A buffer without a material is neither registered nor drawn.
    mesh->setMaterial(1, nullptr, nullptr);
    manager->Registered.clear();
    static_cast<scene::IMeshSceneNode*>(node.get())->setNodeHierarchyAsShadowCaster(false);
    node->onRegisterSceneNode();
    EXPECT_EQ(2u, manager->Registered.size());

    driver->Draws.clear();
    node->render(nullptr); // only the transform
    EXPECT_TRUE(driver->Draws.empty());
    // Buffer 1 lost its material above, so asking for it directly must also draw nothing: render()
    // cannot rely on registration having filtered it out.
    node->render(CMeshSceneNode::renderDataOf(1));
    EXPECT_TRUE(driver->Draws.empty());
    node->render(CMeshSceneNode::renderDataOf(2));
    ASSERT_EQ(1u, driver->Draws.size());
    EXPECT_EQ(solid.get(), driver->Draws[0].Material);
    EXPECT_EQ(6u, driver->Draws[0].Indices.size());
    node->remove();
}

// Builds the scene of one file twice and checks which parts the two have in common. Mesh objects,
// materials and transforms belong to each instance, and only the buffers are shared, so moving or
// recolouring one instance leaves the other alone.
TEST_F(ModelMesh, TwoInstancesOfOneFileShareTheMeshAndKeepTheirTransforms)
{
    ASSERT_TRUE(mf::WriteBytes("quads.bdae", mf::WriteModelFile(mf::QuadScene())));
    intrusive_ptr<CRecordingSceneManager> manager(
        new CRecordingSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr), false);
    CColladaDatabase db("quads.bdae");
    intrusive_ptr<CRootSceneNode> first(db.constructScene(driver.get()), false);
    intrusive_ptr<CRootSceneNode> second(db.constructScene(driver.get()), false);
    ASSERT_TRUE(first && second);
    // Looks for a direct child of the root with the given name and returns the first mesh node
    // under it. It goes no deeper than these two levels and gives null if either is missing, which
    // the assertion below catches.
    auto meshNodeOf = [](CRootSceneNode& root, const char* name) -> CMeshSceneNode* {
        for (scene::ISceneNode& n : root.getChildren())
            if (std::string(n.getName()) == name)
                for (scene::ISceneNode& c : n.getChildren())
                    if (c.getType() == ESNT_DAE_MESH)
                        return static_cast<CMeshSceneNode*>(&c);
        return nullptr;
    };
    CMeshSceneNode* a = meshNodeOf(*first, "Left");
    CMeshSceneNode* b = meshNodeOf(*second, "Left");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->getColladaMesh(), b->getColladaMesh());
    EXPECT_EQ(a->getColladaMesh()->getMeshBuffer(0), b->getColladaMesh()->getMeshBuffer(0));
    ASSERT_TRUE(a->getMaterial(0));
    EXPECT_STREQ("matRed", a->getMaterial(0)->getName().c_str());
    EXPECT_NE(a->getMaterial(0), b->getMaterial(0));
    EXPECT_TRUE(meshNodeOf(*first, "Right"));

    manager->getRootSceneNode()->addChild(first.get());
    manager->getRootSceneNode()->addChild(second.get());
    // Must come before the updates, which work out the absolute positions from the local ones.
    // Only the second root moves, by 5 in y.
    second->setPosition(core::vector3df(0, 5, 0));
    first->updateAbsolutePosition(true);
    second->updateAbsolutePosition(true);
    // The left node stands at x = -1 in the file. The first instance therefore ends at (-1, 0) and
    // the second at (-1, 5), which shows that a root's move reaches the mesh node two levels down.
    EXPECT_FLOAT_EQ(-1, a->getAbsolutePosition().X);
    EXPECT_FLOAT_EQ(0, a->getAbsolutePosition().Y);
    EXPECT_FLOAT_EQ(-1, b->getAbsolutePosition().X);
    EXPECT_FLOAT_EQ(5, b->getAbsolutePosition().Y);

    driver->Draws.clear();
    manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
    // Two instances with two quads each, and one buffer per quad. The shared buffers do not merge
    // the draws.
    ASSERT_EQ(4u, driver->Draws.size());
    first->remove();
    second->remove();
}

// Loading a model file by way of getMesh returns null even when it works, since the result is a
// scene placed under the manager's root. The test therefore judges success by the number of
// children there.
TEST_F(ModelMesh, GetMeshAddsAModelFileSceneUnderTheRoot)
{
    ASSERT_TRUE(mf::WriteBytes("quads.bdae", mf::WriteModelFile(mf::QuadScene())));
    intrusive_ptr<scene::CSceneManager> manager(
        new scene::CSceneManager(driver.get(), intrusive_ptr<io::IFileSystem>(fs), nullptr,
                                 nullptr, nullptr),
        false);
    // Made here only to ask it about file names; it is not handed to the manager.
    intrusive_ptr<scene::CColladaBinaryFileLoader> loader(
        new scene::CColladaBinaryFileLoader(manager.get(), intrusive_ptr<io::IFileSystem>(fs)),
        false);
    EXPECT_TRUE(loader->isALoadableFileExtension("a/b.bdae"));
    // The extension may be followed by another one, but the match is case-sensitive, as the next
    // check shows.
    EXPECT_TRUE(loader->isALoadableFileExtension("x.bdae.zip"));
    EXPECT_FALSE(loader->isALoadableFileExtension("x.BDAE"));
    EXPECT_FALSE(manager->getMesh("quads.bdae"));
    ASSERT_EQ(1u, manager->getRootSceneNode()->getChildren().size());
    scene::ISceneNode* root = &*manager->getRootSceneNode()->getChildren().begin();
    EXPECT_EQ(ESNT_DAE_ROOT, root->getType());
    // A file that does not exist gives the same null as a successful load, and only the unchanged
    // child count tells the two apart.
    EXPECT_FALSE(manager->getMesh("missing.bdae"));
    EXPECT_EQ(1u, manager->getRootSceneNode()->getChildren().size());
    manager->clear();
}

} // namespace
