/*
 * Writes small model files from in-memory descriptions, opens them by name through
 * CColladaDatabase, builds meshes, materials, nodes and whole scenes from their records, and
 * compares the results with values worked out by hand. No real graphics device takes part: a null
 * or recording driver stands in and keeps the draws for inspection. The fixtures work in a folder
 * of their own and set up a driver and a file cache, so a database opened by name goes through
 * that cache. Ownership is part of what is tested: most raw pointers from construct calls carry
 * one reference that the caller must drop or adopt. Teardown therefore releases managers before
 * drivers, and drivers before the cache and file system they were used with.
 */
#include "engine/collada/CColladaBillboardSceneNode.h"
#include "engine/collada/CColladaBinaryFileLoader.h"
#include "engine/collada/CColladaCameraSceneNode.h"
#include "engine/collada/CColladaCoronasSceneNode.h"
#include "engine/collada/CColladaEffects.h"
#include "engine/collada/CColladaFactory.h"
#include "engine/collada/CColladaImage.h"
#include "engine/collada/CColladaLightSceneNode.h"
#include "engine/collada/CColladaMesh.h"
#include "engine/collada/CColladaMeshSceneNode.h"
#include "engine/collada/CColladaMorphingMesh.h"
#include "engine/collada/CColladaResFileManager.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/collada/ColladaExternalLights.h"
#include "engine/collada/IColladaMesh.h"
#include "engine/collada/IColladaSceneNodeAnimator.h"
#include "engine/core/InitSteps.h"
#include "engine/io/CAttributes.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/ps/collada/CForceSceneNode.h"
#include "engine/ps/collada/CParticleSystemSceneNode.h"
#include "engine/ps/collada/CVantryNewParticleSystemSceneNode.h"
#include "engine/ps/collada/IParticleSystemSceneNode.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/IAnimatedMesh.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullDriver.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/engine/video/MaterialTestShaders.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/RecordingDriver.h"
#include "tools/modelfile/lib/ModelFileWriter.h"
#include "tools/modelfile/lib/ParticleSamples.h"
#include "tools/modelfile/lib/SampleMeshes.h"
#include "tools/modelfile/lib/SampleModels.h"
#include "tools/modelfile/lib/SampleScenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

// Static model meshes from written geometry records on a recording null driver: mesh buffers
// from separate and interleaved sources (streams, index types, ranges, dequantisation), buffer
// sharing and clones, records that do not fit the file, the mesh node's registrations and
// draws, the scene road, two instances of one file, and getMesh on a ".bdae" name.
using namespace vantry;
using namespace vantry::collada;
namespace mf = ov::modelfile;

namespace {

// A scene manager that records registrations (pass, render data) as it files them.
class CRecordingSceneManager : public scene::CSceneManager
{
public:
    using scene::CSceneManager::CSceneManager;
    // Notes the call and then forwards it unchanged, so the real manager still files the node and
    // a later drawAll draws it. The entry is made before the base class answers, which means that
    // a registration the base refuses would show up in the list too.
    bool registerNodeForRendering(scene::ISceneNode* node,
                                  const intrusive_ptr<video::CMaterial>& material,
                                  void* renderData, scene::E_SCENE_NODE_RENDER_PASS pass,
                                  const core::vector3df* position, s32 layer) override
    {
        // The render data is an opaque pointer that in practice carries a small number. Storing it
        // as an integer lets a test write its expected list as plain pairs such as {4, 1}: pass 4,
        // render data 1.
        Registered.push_back({int(pass), reinterpret_cast<std::uintptr_t>(renderData)});
        return scene::CSceneManager::registerNodeForRendering(node, material, renderData, pass,
                                                              position, layer);
    }
    // Grows with each registration and is not emptied by the manager, so a test that registers
    // twice has to clear it in between.
    std::vector<std::pair<int, std::uintptr_t>> Registered;
};

// Passed to a database to switch off the sharing of mesh buffers between meshes built from one
// geometry record. It changes that single decision and inherits the rest of the default factory's
// behaviour.
class NoSharingFactory : public CColladaFactory
{
public:
    // Both arguments are ignored, so the answer holds for each geometry of each database that uses
    // this factory.
    bool isSharingMeshBuffers(const CColladaDatabase&, const SGeometry*) override
    {
        return false;
    }
};

// Fixture for the static mesh tests. The scratch folder, the file system and the file cache used
// by the tests come from the base fixture; this class adds the recording driver and a shortcut
// from a geometry id to a mesh.
class ModelMesh : public ov::test::CModelFolderTest
{
protected:
    ModelMesh() : CModelFolderTest("model_mesh") {}
    void SetUp() override
    {
        vantry::init();
        CModelFolderTest::SetUp();
        // The false tells the pointer to adopt the reference the new driver already carries.
        // Taking a second one would leave the count above zero after TearDown and the driver would
        // not be destroyed.
        driver.reset(new test::CRecordingDriver(), false);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse, so the driver is gone before the base fixture tears down the
        // files and the cache.
        driver.reset();
        CModelFolderTest::TearDown();
    }

    // Builds the mesh of one geometry record and narrows it to CMesh. A failed build and a mesh of
    // another class both come back as a null pointer, since dynamic_cast on null gives null;
    // callers assert on the result before using it. The returned pointer takes its own reference,
    // so the mesh survives the local one.
    intrusive_ptr<CMesh> geometry(const CColladaDatabase& db, const char* id)
    {
        intrusive_ptr<IMesh> mesh = db.constructGeometry(driver.get(), db.getGeometry(id));
        return intrusive_ptr<CMesh>(dynamic_cast<CMesh*>(mesh.get()));
    }

    // Stays alive for the whole test, because meshes, materials and managers are built against it.
    intrusive_ptr<test::CRecordingDriver> driver;
};

// Collects x, y, z of the vertices in the buffer's draw range, following the stream's offset and
// stride, so separate and interleaved layouts give the same list. It expects a position stream of
// three plain floats with readable data; quantised positions would be misread. With a stride of
// 32, vertex 2 is read 64 bytes after the stream's offset, and a range of 0 to 4 gives 12 floats.
std::vector<float> positionsOf(const scene::CMeshBuffer& b)
{
    std::vector<float> out;
    const video::SVertexStream* s = b.VertexStreams->getStream(video::EVA_POSITION);
    const u8* base = static_cast<const u8*>(s->Buffer->getData()) + s->Offset;
    // VertexEnd is exclusive: it is one past the highest vertex the draw may use.
    for (u32 v = b.Primitives.VertexStart; v < b.Primitives.VertexEnd; ++v) {
        // The index is widened before the multiplication, so a large vertex number times the
        // stride cannot wrap in 32 bits.
        const float* p = reinterpret_cast<const float*>(base + size_t(v) * s->Stride);
        out.insert(out.end(), p, p + 3);
    }
    return out;
}

// Runs one set of expectations over both storage layouts. Just the vertex count and the stride may
// differ between them; attributes, indices, draw range, corners and box must come out the same, so
// code that reads through offset and stride need not know which layout a file used.
TEST_F(ModelMesh, BuffersFromSeparateAndInterleavedSources)
{
    ASSERT_TRUE(mf::WriteBytes("quads.bdae", mf::WriteModelFile(mf::QuadScene())));
    CColladaDatabase db("quads.bdae");
    ASSERT_TRUE(db.isValid());
    // The quad's four corners as x, y, z, going round counter-clockwise in the z = 0 plane. The
    // order matters, because the comparison below is element by element.
    const std::vector<float> corners = {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0,
                                        0.5f,  0.5f,  0, -0.5f, 0.5f, 0};
    struct
    {
        const char* id;
        u32 vertexCount; // separate sources leave the count to the vertex range
        // A separate position source is packed: 3 floats of 4 bytes make 12. The interleaved
        // vertex holds position, texture coordinate and normal, so 3 + 2 + 3 floats make 32 bytes.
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
        // Two triangles over four vertices. The highest index is 3, hence the exclusive range end
        // of 4 below.
        EXPECT_EQ(6u, b->Primitives.IndexCount);
        EXPECT_EQ(0u, b->Primitives.VertexStart);
        EXPECT_EQ(4u, b->Primitives.VertexEnd);
        EXPECT_EQ(corners, positionsOf(*b));
        EXPECT_FLOAT_EQ(-0.5f, mesh->getBoundingBox().MinEdge.X);
        EXPECT_FLOAT_EQ(0.5f, mesh->getBoundingBox().MaxEdge.Y);
        // A static mesh has nothing to blend or upload, so both steps, registration and drawing,
        // give the same answer. The morphing mesh further down is the contrast: it answers
        // differently at each step.
        EXPECT_EQ(EPBR_NOTHING_TO_PREPARE,
                  mesh->onPrepareBufferForRendering(EPBS_REGISTER, driver.get(), 0));
        EXPECT_EQ(EPBR_NOTHING_TO_PREPARE,
                  mesh->onPrepareBufferForRendering(EPBS_RENDER, driver.get(), 0));
        // Index 1 is one past the single buffer. Both getters answer null there instead of reading
        // beyond their entries, so a caller may probe an index without checking the count first.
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
    // Declared outside the block so that the meshes outlive the database they were built from.
    intrusive_ptr<CMesh> separate, interleaved;
    {
        CColladaDatabase db("quads.bdae");
        ASSERT_TRUE(db.isValid());
        separate = geometry(db, "quadA");
        interleaved = geometry(db, "quadB");
        ASSERT_TRUE(separate && interleaved);
        // A result above zero proves that memory was really given back. Without this check the
        // expectations below could pass simply because nothing had been released.
        EXPECT_LT(0u, db.getResFile()->releaseRemovableBuffer(1));
        for (const intrusive_ptr<CMesh>& mesh : {separate, interleaved}) {
            const intrusive_ptr<scene::CMeshBuffer> b = mesh->getMeshBuffer(0);
            EXPECT_EQ(corners, positionsOf(*b));
            // Owning its data is the sign that the buffer switched from the file's block to a
            // private copy. The corners are compared first, so the copy is known to hold the right
            // contents as well.
            EXPECT_TRUE(b->VertexStreams->getStream(video::EVA_POSITION)->Buffer->ownsData());
            const u16* indices = static_cast<const u16*>(b->Primitives.IndexBuffer->getData());
            ASSERT_NE(nullptr, indices);
            // The quad's index list starts 0, 1, 2, so the third entry is a cheap test that the
            // index buffer was copied too and does not read released memory.
            EXPECT_EQ(2u, indices[2]);
        }
    }
    // The second half uses another file name because the meshes kept above still hold buffers that
    // came from quads.bdae.
    ASSERT_TRUE(mf::WriteBytes("other.bdae", mf::WriteModelFile(mf::QuadScene())));
    // These two pointers keep the buffer objects alive after the mesh and the database are gone,
    // which is the situation being examined: a living buffer whose backing memory has left.
    intrusive_ptr<video::IBuffer> vertices, indices;
    {
        CColladaDatabase db("other.bdae");
        intrusive_ptr<CMesh> kept = geometry(db, "quadA");
        vertices = kept->getMeshBuffer(0)->VertexStreams->getStream(video::EVA_POSITION)->Buffer;
        indices = kept->getMeshBuffer(0)->Primitives.IndexBuffer;
        // Establishes that data was present before the unload, so the null found at the end is
        // caused by the unload.
        EXPECT_NE(nullptr, indices->getData());
        // The unload happens while the database and the buffers still exist. It answers 1, and
        // afterwards the two buffers must report null data, so whoever keeps a buffer past its
        // file has to check getData.
        EXPECT_EQ(1, cache->unload("other.bdae", true));
    }
    EXPECT_EQ(nullptr, vertices->getData());
    EXPECT_EQ(nullptr, indices->getData());
}

// Covers two mappings in one file: the highest index picks 16 or 32 bit indices, and the file's
// primitive numbers 0 to 4 pick the driver's primitive types. 65535 is the largest value 16 bits
// can hold, so it must stay 16 bit, while 65536 must switch to 32.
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
        // The id is built from the position in the list, g0, g1 and so on. The loop that reads the
        // file back forms the same names from its index, so case and geometry stay paired.
        mf::SGeometryDesc g = mf::QuadGeometry("g" + std::to_string(d.geometries.size()), 0, 0,
                                               1, 1, false);
        // Enough vertices for the highest index.
        g.sources[0] = mf::SourceF32(std::vector<float>(3 * (c.largest + 1), 0.f), 3);
        // Only the position source is kept. The normal and texture bindings are then set to -1,
        // since they would otherwise name sources that no longer exist and the record would be
        // refused for the wrong reason.
        g.sources.resize(1);
        g.buffers[0].normal = -1;
        g.buffers[0].texCoord[0] = -1;
        g.buffers[0].primitive = c.primitive;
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
        // The range end is one more than the highest index. For 65535 that gives 65536, which does
        // not fit in 16 bits although the indices themselves do.
        EXPECT_EQ(cases[i].largest + 1, p.VertexEnd);
        // Three indices take 3 x 2 = 6 bytes in 16 bit form and 3 x 4 = 12 bytes in 32 bit form,
        // so the buffer size confirms the element width independently of the type field.
        EXPECT_EQ(3u * (cases[i].indexType == video::EIT_32BIT ? 4u : 2u),
                  p.IndexBuffer->getSize());
    }
}

// Follows scale and offset values from the file into the vertex streams. They are stored per
// stream beside a flag bit, and the stream data itself is not decoded here.
TEST_F(ModelMesh, QuantisedPositionsCarryTheirDecodeRecord)
{
    mf::SModelDesc d;
    mf::SGeometryDesc g = mf::QuadGeometry("q", 0, 0, 1, 1, true);
    // One entry per source, three scale values and then three offset values; the empty entry
    // leaves its source undecoded. The first belongs to the positions and the third to the texture
    // coordinates.
    g.decode = {{2, 2, 2, 10, 20, 30}, {}, {0.5f, 0.5f, 1, 0, 0, 0}};
    d.geometries.push_back(g);
    ASSERT_TRUE(mf::WriteBytes("q.bdae", mf::WriteModelFile(d)));
    CColladaDatabase db("q.bdae");
    intrusive_ptr<CMesh> mesh = geometry(db, "q");
    ASSERT_TRUE(mesh && mesh->getMeshBuffer(0));
    const video::CVertexStreams& s = *mesh->getMeshBuffer(0)->VertexStreams;
    // One flag bit per stream, starting at the base bit. Streams 0 and 1 carry a decode record, so
    // both low bits must be set; masking with base x 3 looks at exactly those two.
    EXPECT_EQ(video::CVertexStreams::EF_QUANTIZED_BASE |
                  (video::CVertexStreams::EF_QUANTIZED_BASE << 1),
              s.getFlags() & (video::CVertexStreams::EF_QUANTIZED_BASE * 3));
    // Each stream owns two consecutive records, scale then offset. Stream 0 therefore uses records
    // 0 and 1, where X is 2 and Z is 30, and stream 1 starts at record 2, where Y is 0.5.
    EXPECT_FLOAT_EQ(2, s.getRecords()[0].X);
    EXPECT_FLOAT_EQ(30, s.getRecords()[1].Z);
    EXPECT_FLOAT_EQ(0.5f, s.getRecords()[2].Y);
}

// Separates what meshes of one geometry share from what each has for itself. Buffers are shared by
// default, material slots are not, and a factory can turn buffer sharing off while the underlying
// index data stays common.
TEST_F(ModelMesh, SharedBuffersClonesAndOwnMaterials)
{
    ASSERT_TRUE(mf::WriteBytes("quads.bdae", mf::WriteModelFile(mf::QuadScene())));
    CColladaDatabase db("quads.bdae");
    intrusive_ptr<CMesh> a = geometry(db, "quadA");
    intrusive_ptr<CMesh> b = geometry(db, "quadA");
    ASSERT_TRUE(a && b);
    // Compares pointers, not contents: both meshes hold the same buffer object, so changing it
    // through one mesh changes the other.
    EXPECT_EQ(a->getMeshBuffer(0), b->getMeshBuffer(0));
    intrusive_ptr<video::CMaterial> material =
        db.constructMaterial(driver.get(), db.getMaterial(0), nullptr);
    ASSERT_TRUE(material);
    a->setMaterial(0, material, nullptr);
    a->setMaterial(0, material, nullptr); // the same pointers again are harmless
    a->setMaterial(5, material, nullptr); // past the count: ignored
    EXPECT_EQ(material, a->getMaterial(0));
    // The sibling shares the buffer but not the material, because materials are held in the mesh's
    // own slots.
    EXPECT_FALSE(b->getMaterial(0));

    intrusive_ptr<scene::IMesh> copy = a->clone();
    CMesh* clone = dynamic_cast<CMesh*>(copy.get());
    ASSERT_TRUE(clone);
    // A clone carries no object id, so it cannot be mistaken for the mesh of the file's record.
    EXPECT_STREQ("", clone->getObjectId());
    EXPECT_EQ(a->getMeshBuffer(0), clone->getMeshBuffer(0));
    EXPECT_EQ(material, clone->getMaterial(0));
    // Clearing the clone's slot must leave the source mesh as it was, which shows that the slots
    // were copied and not shared.
    clone->setMaterial(0, nullptr, nullptr);
    EXPECT_EQ(material, a->getMaterial(0));

    // Without sharing every mesh has its own buffers over the same GPU data.
    NoSharingFactory own;
    // The factory is handed over by address, so it is declared before the database and is
    // destroyed after it.
    CColladaDatabase unshared("quads.bdae", &own);
    intrusive_ptr<CMesh> c = geometry(unshared, "quadA");
    intrusive_ptr<CMesh> e = geometry(unshared, "quadA");
    ASSERT_TRUE(c && e && c->getMeshBuffer(0) && e->getMeshBuffer(0));
    EXPECT_NE(c->getMeshBuffer(0), e->getMeshBuffer(0));
    EXPECT_NE(a->getMeshBuffer(0), c->getMeshBuffer(0));
    // The wrapper objects differ but refer to one index buffer, so turning sharing off does not
    // duplicate the index data.
    EXPECT_EQ(c->getMeshBuffer(0)->Primitives.IndexBuffer,
              e->getMeshBuffer(0)->Primitives.IndexBuffer);
    // The same holds across two databases opened on one file name with different factories.
    EXPECT_EQ(a->getMeshBuffer(0)->Primitives.IndexBuffer,
              c->getMeshBuffer(0)->Primitives.IndexBuffer);
}

TEST_F(ModelMesh, RecordsThatDoNotFitTheFileBuildNoBuffer)
{
    // Each geometry breaks one rule; its buffer entry stays without a buffer.
    struct SCase
    {
        // Serves as the case label and as the geometry's id in the file, so the second loop can
        // find the record by the same text. Labels must therefore be unique.
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing. Each one
        // receives a valid quad and spoils a single property.
        void (*breakIt)(mf::SGeometryDesc&);
    };
    // Examples of how the numbers break a rule: a declared highest index of 2 while the quad's
    // indices reach 3; an index of 9 with four vertices; 8 bytes of texture coordinates, which is
    // one pair of floats for four vertices; a range that starts at 3 and ends at 1.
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
    // All the broken geometries sit in one file, and the file as a whole still opens. Refusal
    // happens per buffer when a mesh is built.
    ASSERT_TRUE(db.isValid());
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        intrusive_ptr<CMesh> mesh = geometry(db, c.what);
        // The mesh itself exists and keeps its count of 1; just the entry is empty. Code that
        // walks the buffers up to getMeshBufferCount must therefore still test each one for null.
        ASSERT_TRUE(mesh);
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
    // 24 floats in threes are 8 normals, and the next source has 16 floats in pairs, 8 texture
    // coordinates. Both are long enough for the wide buffer, although the first buffer needs only
    // 4 of each.
    g.sources[1] = mf::SourceF32(std::vector<float>(24, 1.f), 3);
    g.sources[2] = mf::SourceF32(std::vector<float>(16, 0.5f), 2);
    g.sources.push_back(mf::SourceF32(std::vector<float>(24, 2.f), 3));
    // Starting from a copy keeps the normal and texture bindings, which is what makes the two
    // buffers share those sources. Only the positions are then redirected, to the fourth source.
    mf::SMeshBufferDesc wide = g.buffers[0];
    wide.position = 3;
    // Indices 4 to 7 use just the upper half of the sources, so the range end is 8 and the shared
    // streams must reach that far.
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
            // For packed normals of 12 bytes the first buffer needs 4 x 12 = 48 bytes and the
            // second 8 x 12 = 96. A driver buffer sized for the first and reused for the second
            // would fail here. The sums are done in 64 bits so that they cannot wrap.
            EXPECT_GE(u64(s->Buffer->getSize()),
                      u64(s->Offset) + u64(b->Primitives.VertexEnd) * s->Stride)
                << "buffer " << i << " stream " << (s - streams.getStreams());
        }
    }
}

// Asks for 33 buffers and gets 32. The surplus entry is dropped and the mesh is still built, so a
// caller that needs more must split the geometry.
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

// Follows one mesh node through registration and drawing. Each buffer is registered by its own
// material in the pass that material belongs to, and the number passed as render data comes back
// to render() to select the buffer.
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
    // A second instance of the same record, so that changing its technique leaves the first one
    // alone.
    intrusive_ptr<video::CMaterial> blend =
        db.constructMaterial(driver.get(), db.getMaterial(0), nullptr);
    ASSERT_TRUE(solid && blend);
    // With technique 1 the material lands in pass 8, while the one left on technique 0 lands in
    // pass 4; the expected lists below depend on this.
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
    manager->getRootSceneNode()->addChild(node.get());
    node->updateAbsolutePosition(false);

    node->onRegisterSceneNode();
    // Pairs of pass and render data, in buffer order. The data is the buffer index plus one, so
    // buffers 0, 1 and 2 give 1, 2 and 3, and null stays free to mean that no buffer is selected.
    const std::vector<std::pair<int, std::uintptr_t>> plain = {{4, 1}, {8, 2}, {4, 3}};
    EXPECT_EQ(plain, manager->Registered);
    manager->Registered.clear();
    static_cast<scene::IMeshSceneNode*>(node.get())->setNodeHierarchyAsShadowCaster(true);
    node->onRegisterSceneNode();
    // As a shadow caster each buffer is registered twice in a row, first in its own pass and then
    // in pass 7 with the same render data. The order is part of the comparison.
    const std::vector<std::pair<int, std::uintptr_t>> caster = {{4, 1}, {7, 1}, {8, 2},
                                                                {7, 2}, {4, 3}, {7, 3}};
    EXPECT_EQ(caster, manager->Registered);

    // A buffer without a material is neither registered nor drawn.
    mesh->setMaterial(1, nullptr, nullptr);
    manager->Registered.clear();
    static_cast<scene::IMeshSceneNode*>(node.get())->setNodeHierarchyAsShadowCaster(false);
    node->onRegisterSceneNode();
    // Three buffers less the one without a material, with shadow casting switched off again so
    // that nothing is counted twice.
    EXPECT_EQ(2u, manager->Registered.size());

    driver->Draws.clear();
    node->render(nullptr); // only the transform
    EXPECT_TRUE(driver->Draws.empty());
    // Buffer 1 lost its material above. Asking for it directly must be harmless, because a
    // registration made earlier could still be waiting when a material is taken away.
    node->render(CMeshSceneNode::renderDataOf(1));
    EXPECT_TRUE(driver->Draws.empty());
    node->render(CMeshSceneNode::renderDataOf(2));
    // Buffer 2 still has its material, so exactly one draw arrives, with the quad's 6 indices.
    ASSERT_EQ(1u, driver->Draws.size());
    EXPECT_EQ(solid.get(), driver->Draws[0].Material);
    EXPECT_EQ(6u, driver->Draws[0].Indices.size());
    node->remove();
}

// Builds the same file twice from one database and checks the dividing line between the instances:
// vertex buffers are common, while mesh objects, materials and transforms belong to each scene.
TEST_F(ModelMesh, TwoInstancesOfOneFileShareTheMeshAndKeepTheirTransforms)
{
    ASSERT_TRUE(mf::WriteBytes("quads.bdae", mf::WriteModelFile(mf::QuadScene())));
    intrusive_ptr<CRecordingSceneManager> manager(
        new CRecordingSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr), false);
    CColladaDatabase db("quads.bdae");
    intrusive_ptr<CRootSceneNode> first(db.constructScene(driver.get()), false);
    intrusive_ptr<CRootSceneNode> second(db.constructScene(driver.get()), false);
    ASSERT_TRUE(first && second);
    // Looks for a direct child of the root with the given display name and returns its first mesh
    // child, or null. The search is two levels deep and no more, which matches how this scene
    // nests its mesh nodes.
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
    // Different mesh objects over the same buffer. This lets each instance have materials of its
    // own without a second copy of the vertices.
    EXPECT_NE(a->getColladaMesh(), b->getColladaMesh());
    EXPECT_EQ(a->getColladaMesh()->getMeshBuffer(0), b->getColladaMesh()->getMeshBuffer(0));
    ASSERT_TRUE(a->getMaterial(0));
    EXPECT_STREQ("matRed", a->getMaterial(0)->getName().c_str());
    EXPECT_NE(a->getMaterial(0), b->getMaterial(0));
    EXPECT_TRUE(meshNodeOf(*first, "Right"));

    manager->getRootSceneNode()->addChild(first.get());
    manager->getRootSceneNode()->addChild(second.get());
    // Only the second instance is moved. The absolute positions below must differ in Y by these 5
    // units and agree in X, where both take -1 from the record of the node "Left".
    second->setPosition(core::vector3df(0, 5, 0));
    first->updateAbsolutePosition(true);
    second->updateAbsolutePosition(true);
    EXPECT_FLOAT_EQ(-1, a->getAbsolutePosition().X);
    EXPECT_FLOAT_EQ(0, a->getAbsolutePosition().Y);
    EXPECT_FLOAT_EQ(-1, b->getAbsolutePosition().X);
    EXPECT_FLOAT_EQ(5, b->getAbsolutePosition().Y);

    driver->Draws.clear();
    // The cast chooses the overload that takes a scene node; a bare nullptr would not say which
    // one is meant.
    manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
    // Two instances with two mesh nodes each, "Left" and "Right", give four draws.
    ASSERT_EQ(4u, driver->Draws.size());
    first->remove();
    second->remove();
}

TEST_F(ModelMesh, GetMeshAddsAModelFileSceneUnderTheRoot)
{
    ASSERT_TRUE(mf::WriteBytes("quads.bdae", mf::WriteModelFile(mf::QuadScene())));
    intrusive_ptr<scene::CSceneManager> manager(
        new scene::CSceneManager(driver.get(), intrusive_ptr<io::IFileSystem>(fs), nullptr,
                                 nullptr, nullptr),
        false);
    intrusive_ptr<scene::CColladaBinaryFileLoader> loader(
        new scene::CColladaBinaryFileLoader(manager.get(), intrusive_ptr<io::IFileSystem>(fs)),
        false);
    // The extension counts when it is followed by ".zip" as well, and the comparison is sensitive
    // to case, as the upper-case name shows.
    EXPECT_TRUE(loader->isALoadableFileExtension("a/b.bdae"));
    EXPECT_TRUE(loader->isALoadableFileExtension("x.bdae.zip"));
    EXPECT_FALSE(loader->isALoadableFileExtension("x.BDAE"));
    // The return value is null even though the load works: a model file is a scene and not a
    // single mesh, so the result has to be looked for under the manager's root. A null here must
    // not be read as failure.
    EXPECT_FALSE(manager->getMesh("quads.bdae"));
    ASSERT_EQ(1u, manager->getRootSceneNode()->getChildren().size());
    scene::ISceneNode* root = &*manager->getRootSceneNode()->getChildren().begin();
    EXPECT_EQ(ESNT_DAE_ROOT, root->getType());
    // A missing file gives null as well, but the number of children stays at 1, and that is the
    // way to tell the two outcomes apart.
    EXPECT_FALSE(manager->getMesh("missing.bdae"));
    EXPECT_EQ(1u, manager->getRootSceneNode()->getChildren().size());
    manager->clear();
}

} // namespace

// Scene construction from written model files on the null driver: the node walk (names,
// transforms, order, UIDs, types), the camera table (field of view, magnification, up axis,
// targets resolved after loading), light colours by type, materials shared through the root,
// reference counts, and the root's registries when nodes go early.
namespace {

// Fixture for building whole node trees. It enters a scratch folder, writes the room model in two
// variants, and creates the file system and cache by hand. The members are raw pointers with
// manual reference counts, so SetUp and TearDown must be changed together.
class SceneConstruction : public testing::Test
{
protected:
    void SetUp() override
    {
        vantry::init();
        // The cast picks the constructor that takes a device; there is none in these tests.
        driver.reset(new video::CNullDriver(static_cast<IDevice*>(nullptr)), false);
        char here[4096];
        ASSERT_NE(nullptr, getcwd(here, sizeof(here)));
        // Remembered so that TearDown can return. The scratch folder is a relative path, and a
        // test that stayed inside it would make the next one nest its folder deeper.
        start = here;
        // Leftovers of an earlier run are removed first, so an old file cannot stand in for one
        // that a test failed to write.
        ASSERT_EQ(0, std::system("rm -rf sc && mkdir -p sc"));
        ASSERT_EQ(0, chdir("sc"));
        ASSERT_TRUE(mf::WriteBytes("room.bdae", mf::WriteModelFile(mf::RoomScene())));
        mf::SModelDesc zUp = mf::RoomScene();
        // The only difference between the two room files. The camera test reads it back as an up
        // vector of (0, 0, 1) in place of (0, 1, 0).
        zUp.upAxis = 2;
        ASSERT_TRUE(mf::WriteBytes("zup.bdae", mf::WriteModelFile(zUp)));
        fs = new io::CFileSystem();
        // The reference taken here is the one that TearDown gives back with drop.
        fs->grab();
        cache = new CResFileManager(fs, nullptr);
    }
    void TearDown() override
    {
        // The order matters: the driver lets go of its renderers and shaders first, then it goes
        // itself, then the cache, and last the file system the cache was created with.
        driver->clearImplementationDependentData();
        driver.reset();
        cache->drop();
        fs->drop();
        ASSERT_EQ(0, chdir(start.c_str()));
        // The working directory is kept in a static buffer, so without this reset the folder of
        // this fixture would carry over into later tests.
        io::CFileSystem::WorkingDirectory[0] = 0;
    }

    // Opens the file and builds its scene with a database that ends with this function, so the
    // returned tree has to stand on its own. The caller receives one reference and adopts it with
    // a false flag or drops it. A file that does not open gives null.
    CRootSceneNode* build(const char* file)
    {
        CColladaDatabase db(file);
        return db.isValid() ? db.constructScene(driver.get()) : nullptr;
    }

    std::string start;
    io::CFileSystem* fs = nullptr;
    CResFileManager* cache = nullptr;
    intrusive_ptr<video::CNullDriver> driver;
};

// Walks the built tree and compares it with the records: which node hangs where, and which of UID,
// scope id, name, scale and user text it carries.
TEST_F(SceneConstruction, NodeRecordsBecomeATreeOfModelNodes)
{
    intrusive_ptr<CRootSceneNode> root(build("room.bdae"), false);
    ASSERT_TRUE(root);
    EXPECT_EQ(ESNT_DAE_ROOT, root->getType());
    // Only the last 9 characters are compared, the length of "room.bdae", because the root's UID
    // may carry a path in front of the file name.
    EXPECT_EQ(std::string("room.bdae"),
              std::string(root->getUID()).substr(std::string(root->getUID()).size() - 9));
    EXPECT_STREQ("scene", root->getName());
    EXPECT_TRUE(root->isPostLoaded());
    ASSERT_EQ(1u, root->getChildren().size());
    scene::ISceneNode& top = root->getChildren().front();
    EXPECT_EQ(ESNT_DAE_NODE, top.getType());
    EXPECT_STREQ("root", top.getUID());
    EXPECT_STREQ("Scope", top.getScopeID());
    EXPECT_STREQ("Root", top.getName());
    // Children in record order; instance nodes before the node's own children.
    const char* const order[] = {"table", "lamp", "eye", "side"};
    int i = 0;
    for (scene::ISceneNode& child : top.getChildren()) {
        // Stops the loop before a fifth child could index past the end of the expected list.
        ASSERT_LT(i, 4);
        EXPECT_STREQ(order[i++], child.getUID());
    }
    scene::ISceneNode* table = root->getSceneNodeFromUID("table");
    ASSERT_NE(nullptr, table);
    EXPECT_STREQ("Table", table->getName());
    EXPECT_EQ(core::vector3df(2, 2, 2), table->getScale());
    EXPECT_STREQ("wood", table->getUserPropertyStr());
    // resetTransform restores the record's transform.
    table->setScale(core::vector3df(5, 5, 5));
    // The reset starts at the parent, and the table is its child, so the flag has to carry it down
    // the tree for the scale to return to 2.
    static_cast<CSceneNode*>(&top)->resetTransform(true);
    EXPECT_EQ(core::vector3df(2, 2, 2), table->getScale());
    // Scene nodes are counted from 1: the tree holds the only reference of a plain node; the
    // table has one more, from the camera aimed at it.
    EXPECT_EQ(1, root->getSceneNodeFromUID("lamp")->getReferenceCount());
    EXPECT_EQ(2, table->getReferenceCount());
}

TEST_F(SceneConstruction, CamerasFollowTheirRecords)
{
    intrusive_ptr<CRootSceneNode> root(build("room.bdae"), false);
    ASSERT_TRUE(root);
    ASSERT_EQ(2u, root->getCameras().size());
    struct SCase
    {
        const char* id;
        bool orthogonal;
        f32 fov;    // perspective: vertical angle in radians
        f32 mag;    // orthographic: magnification / aspect
        f32 aspect; // orthographic only
        f32 nearPlane, farPlane;
        const char* target; // UID of the resolved target, or null
    };
    const SCase cases[] = {
        {"cam", false, 3.14159265f / 2, 0, 0, 0.5f, 500, "table"},
        {"ortho", true, 0, 5, 2, 1, 100, nullptr},
    };
    for (size_t i = 0; i < 2; ++i) {
        const SCase& c = cases[i];
        // The root lists its cameras in the order of this table, so index i pairs a case with its
        // camera.
        CCameraSceneNode* cam = root->getCameras()[i];
        EXPECT_STREQ(c.id, cam->getUID()) << c.id;
        EXPECT_EQ(ESNT_DAE_CAMERA, cam->getType());
        EXPECT_EQ(c.orthogonal, cam->isOrthogonal()) << c.id;
        if (c.orthogonal) {
            EXPECT_FLOAT_EQ(c.mag, cam->getMAG()) << c.id;
            EXPECT_FLOAT_EQ(c.aspect, cam->getAspectRatio()) << c.id;
        } else {
            // The angle goes through tangent and arc tangent, so it is compared with a tolerance
            // while the plain copied values are compared as floats.
            EXPECT_NEAR(c.fov, cam->getFOV(), 1e-6) << c.id;
        }
        EXPECT_FLOAT_EQ(c.nearPlane, cam->getNearValue()) << c.id;
        EXPECT_FLOAT_EQ(c.farPlane, cam->getFarValue()) << c.id;
        // The camera answers its target through the constant accessor only.
        const scene::ISceneNode* target = static_cast<const CCameraSceneNode*>(cam)->getTargetNode();
        EXPECT_EQ(nullptr, cam->getTargetNode()) << c.id;
        if (c.target) {
            ASSERT_NE(nullptr, target) << c.id;
            EXPECT_STREQ(c.target, target->getUID());
        } else {
            EXPECT_EQ(nullptr, target) << c.id;
        }
        EXPECT_EQ(core::vector3df(0, 1, 0), cam->getUpVector()) << c.id;
    }
    // Without a target the camera looks along its own -Z axis.
    CCameraSceneNode* ortho = root->getCameras()[1];
    ortho->onRegisterSceneNode();
    EXPECT_EQ(core::vector3df(0, 0, -100), ortho->getTarget());
    // An aspect of 2 halves the tangent: 2 atan(tan(45 degrees) / 2).
    mf::SModelDesc wide = mf::RoomScene();
    wide.cameras[0].aspect = 2;
    ASSERT_TRUE(mf::WriteBytes("wide.bdae", mf::WriteModelFile(wide)));
    intrusive_ptr<CRootSceneNode> other(build("wide.bdae"), false);
    ASSERT_TRUE(other);
    // In numbers: the tangent of 45 degrees is 1, halved it is 0.5, and twice its arc tangent is
    // about 0.927 radians or 53 degrees, compared with 90 degrees in the first file.
    EXPECT_NEAR(2 * std::atan(0.5f), other->getCameras()[0]->getFOV(), 1e-6);
    intrusive_ptr<CRootSceneNode> zUp(build("zup.bdae"), false);
    ASSERT_TRUE(zUp);
    EXPECT_EQ(core::vector3df(0, 0, 1), zUp->getCameras()[0]->getUpVector());
}

// Compares the three colours of each light with the record's colour scaled by its intensity. The
// type decides where the product goes: point and directional lights fill diffuse and specular, an
// ambient light fills ambient alone.
TEST_F(SceneConstruction, LightsTakeColourTimesIntensityByType)
{
    intrusive_ptr<CRootSceneNode> root(build("room.bdae"), false);
    ASSERT_TRUE(root);
    ASSERT_EQ(3u, root->getLights().size());
    struct SCase
    {
        const char* id;
        u16 type;
        video::SColorf diffuse, specular, ambient;
    };
    // Alpha is 0 here. The ambient colour of the other two lights is black with alpha 1, so the
    // two kinds of black must not be swapped.
    const video::SColorf black(0, 0, 0, 0);
    // The bulb's 128 / 255 is a colour byte brought to the range 0 to 1. The sun's components of
    // 255 show that the product with the intensity is not clamped to 1.
    const SCase cases[] = {
        {"bulb", video::ELT_POINT, video::SColorf(1, 128 / 255.f, 0, 1),
         video::SColorf(1, 128 / 255.f, 0, 1), video::SColorf(0, 0, 0, 1)},
        {"sun", video::ELT_DIRECTIONAL, video::SColorf(255, 255, 255, 255),
         video::SColorf(255, 255, 255, 255), video::SColorf(0, 0, 0, 1)},
        {"sky", video::ELT_AMBIENT, black, black,
         video::SColorf(10 / 255.f, 20 / 255.f, 30 / 255.f, 40 / 255.f)},
    };
    for (const SCase& c : cases) {
        CLightSceneNode* node = root->getLight(c.id);
        ASSERT_NE(nullptr, node) << c.id;
        EXPECT_STREQ("", node->getObjectId()) << c.id; // identity comes from the record
        const video::CLight& l = *node->getLight();
        EXPECT_EQ(c.type, l.Type) << c.id;
        // Two parallel arrays of pointers let one loop compare all the channels. In a failure
        // message colour 0 is diffuse, 1 is specular and 2 is ambient.
        const video::SColorf* got[3] = {&l.DiffuseColor, &l.SpecularColor, &l.AmbientColor};
        const video::SColorf* want[3] = {&c.diffuse, &c.specular, &c.ambient};
        for (int k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(want[k]->r, got[k]->r) << c.id << " colour " << k;
            EXPECT_FLOAT_EQ(want[k]->g, got[k]->g) << c.id << " colour " << k;
            EXPECT_FLOAT_EQ(want[k]->b, got[k]->b) << c.id << " colour " << k;
            EXPECT_FLOAT_EQ(want[k]->a, got[k]->a) << c.id << " colour " << k;
        }
    }
    // Case-sensitive by UID.
    EXPECT_EQ(nullptr, root->getLight("SUN"));
}

// A mesh of the model-mesh interface with nothing in it: meshes are counted from 0.
class CEmptyMesh : public IMesh
{
public:
    intrusive_ptr<scene::IMesh> clone() const override { return nullptr; }
    u32 getMeshBufferCount() const override { return 0; }
    intrusive_ptr<scene::CMeshBuffer> getMeshBuffer(u32) const override { return nullptr; }
    intrusive_ptr<video::CMaterial> getMaterial(u32) const override { return nullptr; }
    intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32) const override
    {
        return nullptr;
    }
    void setMaterial(u32, const intrusive_ptr<video::CMaterial>&,
                     const intrusive_ptr<video::CMaterialVertexAttributeMap>&) override
    {
    }
    const core::aabbox3df& getBoundingBox() const override { return Box; }
    void setBoundingBox(const core::aabbox3df& box) override { Box = box; }
    // The same number a CMorphingMesh answers, which suits an object that is put into the root's
    // registry of morphing meshes.
    int getType() const override { return 1; }
    // Only remembers who called. The root is being destroyed at that moment, so the stored pointer
    // may be compared with null but must not be followed afterwards.
    void detachRoot(CRootSceneNode* root) override { DetachedFrom = root; }
    core::aabbox3df Box;
    CRootSceneNode* DetachedFrom = nullptr;
};

// Pins down who owns what. Nodes, meshes and images do not start with the same reference count,
// and the root's registries must cope with nodes that leave the tree early and with meshes that
// live longer than the root.
TEST_F(SceneConstruction, CountsRegistriesAndEarlyDeaths)
{
    CColladaDatabase db("room.bdae");
    ASSERT_TRUE(db.isValid());
    // Nodes start at 1, meshes and images at 0 (their first intrusive pointer takes it).
    scene::ISceneNode* node = db.getFactory()->createNode(db, db.getNode("table"));
    EXPECT_EQ(1, node->getReferenceCount());
    node->drop();
    CEmptyMesh* raw = new CEmptyMesh();
    EXPECT_EQ(0, raw->getReferenceCount());
    // A raw mesh starts at 0, so the first pointer has to add a reference; adopting it with false,
    // as is done for nodes, would leave the count one short.
    intrusive_ptr<CEmptyMesh> mesh(raw);
    EXPECT_EQ(1, mesh->getReferenceCount());
    intrusive_ptr<CImage> image = db.constructImage(db.getImage(0), nullptr);
    EXPECT_FALSE(image); // the room has no image record

    // A light removed from the tree early stays valid in the root's registry.
    CRootSceneNode* root = db.constructScene(driver.get());
    ASSERT_NE(nullptr, root);
    scene::ISceneNode* side = root->getSceneNodeFromUID("side");
    ASSERT_NE(nullptr, side);
    // The light "sun" goes out of the tree with this node. It can still be found and read below
    // because the root's light registry keeps a reference of its own.
    side->remove();
    CLightSceneNode* sun = root->getLight("sun");
    ASSERT_NE(nullptr, sun);
    EXPECT_STREQ("sun", sun->getUID());
    // A morphing mesh still registered when the root goes is told so.
    root->addMorphingMesh(mesh.get());
    // The test mesh has no id, so it is registered under the empty name.
    EXPECT_EQ(mesh.get(), root->getMorphingMesh(""));
    // After an explicit removal the lookup gives null. The mesh is then added a second time so
    // that the next step finds it registered.
    root->removeMorphingMesh(mesh.get());
    EXPECT_EQ(nullptr, root->getMorphingMesh(""));
    root->addMorphingMesh(mesh.get());
    // Gives back the only reference to the root, so its destructor runs here. The mesh survives
    // through the local pointer and can report that it was detached.
    root->drop();
    EXPECT_NE(nullptr, mesh->DetachedFrom);
}

// Within one scene a material record gives one material, whether it is asked for by name or by
// record. Two scenes of the same file get separate materials, so settings changed in one do not
// leak into the other, while the renderer behind them is common.
TEST_F(SceneConstruction, MaterialsOfOneRecordAreSharedPerScene)
{
    CColladaDatabase db("room.bdae");
    intrusive_ptr<CRootSceneNode> a(db.constructScene(driver.get()), false);
    intrusive_ptr<CRootSceneNode> b(db.constructScene(driver.get()), false);
    ASSERT_TRUE(a && b);
    intrusive_ptr<video::CMaterial> first = a->getMaterial("matSecond", driver.get());
    ASSERT_TRUE(first);
    EXPECT_EQ(1, first->getTechnique());
    EXPECT_EQ(first, a->getMaterial(db.getMaterial("matSecond"), driver.get()));
    // Another instance of the scene has its own material of the same renderer.
    intrusive_ptr<video::CMaterial> other = b->getMaterial("matSecond", driver.get());
    ASSERT_TRUE(other);
    EXPECT_NE(first, other);
    EXPECT_EQ(first->getMaterialRenderer(), other->getMaterialRenderer());
    EXPECT_EQ(nullptr, a->getMaterial("no such material", driver.get()));
}

TEST_F(SceneConstruction, InstanceMaterialsOfAnotherFileAreBuiltFromThatFile)
{
    // A quad whose instance material is "matSecond" of room.bdae (effect "fxTwo", technique
    // "second" picked by its setting).
    mf::SModelDesc d;
    d.geometries.push_back(mf::QuadGeometry("quad", -1, -1, 1, 1, false));
    mf::SMeshInstanceDesc instance;
    instance.reference = "#quad";
    mf::SInstanceMaterialDesc im;
    // The material is named by file and fragment, so the builder has to open room.bdae although
    // only shop.bdae was opened here.
    im.externalFile = "room.bdae";
    im.reference = "#matSecond";
    instance.materials.push_back(im);
    mf::SNodeDesc node;
    node.id = "shelf";
    node.meshInstances.push_back(instance);
    d.nodes.push_back(node);
    ASSERT_TRUE(mf::WriteBytes("shop.bdae", mf::WriteModelFile(d)));
    // Without a root there is no registry to put the material into, yet the mesh must still
    // receive it, so both ways are run.
    for (bool withRoot : {true, false}) {
        SCOPED_TRACE(withRoot);
        CColladaDatabase db("shop.bdae");
        ASSERT_TRUE(db.isValid());
        // createScene makes the root without building the file's nodes. When there is no root the
        // pointer is null, and get() passes that null on.
        intrusive_ptr<CRootSceneNode> root(withRoot ? db.getFactory()->createScene(db) : nullptr,
                                           false);
        const SNode* record = db.getNode("shelf");
        ASSERT_NE(nullptr, record);
        const SInstanceEntry* entry = db.getFile().at(record->instances, 0);
        ASSERT_NE(nullptr, entry);
        // The instance entry holds an untyped reference. Reading it as a geometry instance is
        // correct only because the node above was given a mesh instance as its single entry.
        const SInstanceGeometry* geometry =
            db.getFile().get(res::ptr<SInstanceGeometry>{entry->ref});
        intrusive_ptr<IMesh> mesh = db.constructGeometry(driver.get(), geometry, root.get());
        ASSERT_TRUE(mesh);
        intrusive_ptr<video::CMaterial> material = mesh->getMaterial(0);
        ASSERT_TRUE(material);
        EXPECT_STREQ("matSecond", material->getName().c_str());
        EXPECT_STREQ("fxTwo", material->getMaterialRenderer()->getName());
        EXPECT_EQ(1, material->getTechnique());
        if (root) {
            // With a null driver the root looks up and does not build, so a match proves that
            // constructGeometry itself registered the material.
            EXPECT_EQ(material, root->getMaterial("matSecond", nullptr));
        }
    }
}

TEST_F(SceneConstruction, CoronasInstancesTakeTheirLastMaterialThatBuilds)
{
    // A node with a coronas instance whose materials are this file's "matSecond", "matPlain"
    // and an index past the library; a second instance names no coronas at all.
    mf::SModelDesc d = mf::RoomScene();
    // Id, name, width, height, spin rate and base angle; the tests for coronas nodes further down
    // read the same record back field by field.
    d.coronas.push_back({"glow", "Glow", 2.f, 3.f, 1.f, 0.5f});
    mf::SMeshInstanceDesc instance;
    // The instance kind that refers to a coronas record.
    instance.type = 11;
    instance.reference = "#glow";
    // Index 0 is "matSecond", 1 is "matPlain", and 7 lies past the library. Each one that builds
    // replaces the one before, so after the failure at 7 the node is left with "matPlain".
    for (uint32_t index : {0u, 1u, 7u}) {
        mf::SInstanceMaterialDesc im;
        im.materialIndex = index;
        instance.materials.push_back(im);
    }
    mf::SMeshInstanceDesc missing = instance;
    missing.reference = "#dark";
    mf::SNodeDesc halo;
    halo.id = "halo";
    halo.meshInstances = {instance, missing};
    d.nodes.push_back(halo);
    ASSERT_TRUE(mf::WriteBytes("halo.bdae", mf::WriteModelFile(d)));

    CColladaDatabase db("halo.bdae");
    intrusive_ptr<CRootSceneNode> root(db.constructScene(driver.get()), false);
    ASSERT_TRUE(root);
    scene::ISceneNode* node = root->getSceneNodeFromUID("halo");
    ASSERT_NE(nullptr, node);
    // One child for two instances: the one that names no existing coronas adds no node and does
    // not stop the other from being built.
    ASSERT_EQ(1u, node->getChildren().size());
    scene::ISceneNode& child = node->getChildren().front();
    ASSERT_EQ(ESNT_DAE_CORONAS, child.getType());
    EXPECT_STREQ("Glow", child.getName());
    intrusive_ptr<video::CMaterial> material = child.getMaterial(0);
    ASSERT_TRUE(material);
    EXPECT_EQ(root->getMaterial("matPlain", nullptr), material);
    // The same operation by name builds the bare node, without instance materials.
    scene::ISceneNode* bare = db.constructCoronas("glow", driver.get(), root.get());
    ASSERT_NE(nullptr, bare);
    EXPECT_NE(material, bare->getMaterial(0));
    bare->drop();
    // The unknown name gives null here too, so callers have to check before they drop the result.
    EXPECT_EQ(nullptr, db.constructCoronas("dark", driver.get(), root.get()));
}

TEST_F(SceneConstruction, RecordsBuildByIndexAndByIdAndFilesThroughTheirEntryPoints)
{
    CColladaDatabase db("room.bdae");
    ASSERT_TRUE(db.isValid());
    intrusive_ptr<CRootSceneNode> root(db.getFactory()->createScene(db), false);
    // The nodes are built while the table is filled, by index in some rows and by id in others. A
    // null uid marks a row that must give null, either because the index lies past the records or
    // because the id is unknown.
    const struct
    {
        scene::ISceneNode* node;
        const char* uid;
    } nodes[] = {{db.constructCamera(0, root.get()), "cam"},
                 {db.constructCamera("ortho", root.get()), "ortho"},
                 {db.constructLight(1, root.get()), "sun"},
                 {db.constructLight("sky", root.get()), "sky"},
                 {db.constructCamera(7, root.get()), nullptr},
                 {db.constructLight("no such light", root.get()), nullptr},
                 {db.constructForce("no such force", root.get()), nullptr},
                 {db.constructForce(0, root.get()), nullptr},
                 {db.constructEmitter(0, driver.get(), nullptr, root.get()), nullptr},
                 {db.constructVNPSEmitter("none", driver.get(), nullptr, root.get()), nullptr}};
    for (const auto& n : nodes) {
        if (!n.uid) {
            EXPECT_EQ(nullptr, n.node);
            continue;
        }
        ASSERT_NE(nullptr, n.node) << n.uid;
        EXPECT_STREQ(n.uid, n.node->getUID());
        // The table holds raw pointers that own one reference each, so every built node is dropped
        // at the end of its turn.
        n.node->drop();
    }
    intrusive_ptr<video::CMaterial> first = db.constructMaterial(driver.get(), 0, nullptr);
    ASSERT_TRUE(first);
    EXPECT_STREQ("matSecond", first->getName().c_str());
    intrusive_ptr<video::CMaterial> plain = db.constructMaterial(driver.get(), "matPlain", nullptr);
    ASSERT_TRUE(plain);
    EXPECT_STREQ("matPlain", plain->getName().c_str());
    intrusive_ptr<video::CMaterialRenderer> effect = db.constructEffect(driver.get(), 0, nullptr);
    ASSERT_TRUE(effect);
    EXPECT_STREQ("fxTwo", effect->getName());
    // The room has no geometries, controllers or images.
    EXPECT_FALSE(db.constructGeometry(driver.get(), 0));
    // "table" is a real id in this file, but it names a node. Ids are looked up within their own
    // kind of record.
    EXPECT_FALSE(db.constructGeometry(driver.get(), "table"));
    EXPECT_FALSE(db.constructController(driver.get(), 0, root.get()));
    EXPECT_FALSE(db.constructController(driver.get(), "skin", root.get()));
    EXPECT_FALSE(db.constructImage(0, root.get()));

    // By file: a node tree from an open file, and the animator of a file by name, each on a
    // database of their own that the results keep.
    io::IReadFile* file = fs->createAndOpenFile("room.bdae");
    ASSERT_NE(nullptr, file);
    // The requested node comes back below a root made for it, so the result is the root and the
    // lamp is its single child.
    intrusive_ptr<CRootSceneNode> lamp(
        CColladaDatabase::constructNode(driver.get(), file, "lamp", nullptr), false);
    // The caller's reference to the open file goes before the tree is examined, which shows that
    // the tree does not depend on it.
    file->drop();
    ASSERT_TRUE(lamp);
    ASSERT_EQ(1u, lamp->getChildren().size());
    EXPECT_STREQ("lamp", lamp->getChildren().front().getUID());
    ASSERT_TRUE(mf::WriteBytes("walk.bdae", mf::WriteModelFile(mf::WalkingSkeleton())));
    scene::ISceneNodeAnimator* walking = CColladaDatabase::constructAnimator("walk.bdae", nullptr);
    ASSERT_NE(nullptr, walking);
    // The static function answers with the engine's general animator type; the number of targets
    // belongs to the model animator's own interface, hence the cast and the check.
    ISceneNodeAnimator* model = dynamic_cast<ISceneNodeAnimator*>(walking);
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(3, model->getTargetCount());
    walking->drop();
    EXPECT_EQ(nullptr, CColladaDatabase::constructAnimator("missing.bdae", nullptr));
    // The room opens without trouble but holds no animation, and the result is the same null as
    // for a missing file.
    EXPECT_EQ(nullptr, CColladaDatabase::constructAnimator("room.bdae", nullptr));
}

} // namespace

// Materials from effects on the null driver: the render-state block decoded bit by bit from a
// hand-typed record, renderers built from written effects (named, shared, one null shader per
// pass), the profile choice, the parameter validity table, the pink fallback, and material
// records becoming material instances shared through the root.
namespace {

// True when some captured message equals the text exactly. A message that merely contains the text
// does not count.
bool logged(const test::CCapturingLogger& log, const std::string& text)
{
    for (const test::SLoggedMessage& m : log.messages())
        if (m.Text == text)
            return true;
    return false;
}

// --- The render-state block, typed by hand --------------------------------------------------

struct SStateCase
{
    const char* field;
    // Together with the word this describes the block without using the struct's field names, so a
    // field that moves inside the struct is noticed.
    u32 offset;  // byte offset of the word inside the 76-byte block
    u32 word;    // its value
    u32 (*read)(const video::detail::renderpass::SRenderState&);
    u32 expected;
};

// Wraps a getter in a lambda without captures, which converts to the plain function pointer of the
// table. It is undefined again right after the table.
#define OV_FIELD(Name) [](const video::detail::renderpass::SRenderState& s) { return s.get##Name(); }

// One row per packed field, with only that field's bits set. For example 0x54 holds 4 in its
// lowest four bits, the source factor, and 5 in the next four, the destination factor. The getter
// must return the value shifted down to bit 0, so 2 placed at bit 30 reads back as 2. The last
// rows set a neighbouring bit and expect 0.
const SStateCase StateCases[] = {
    {"BlendFactorSrc", 0, 0x00000054u, OV_FIELD(BlendFactorSrc), 4},
    {"BlendFactorDest", 0, 0x00000054u, OV_FIELD(BlendFactorDest), 5},
    {"StencilFuncRef", 0, 0x00AB0000u, OV_FIELD(StencilFuncRef), 0xAB},
    {"StencilFuncMask", 0, 0xCD000000u, OV_FIELD(StencilFuncMask), 0xCD},
    {"BlendEquation", 8, 4u << 12, OV_FIELD(BlendEquation), 4},
    {"StencilFunc", 8, 5u << 18, OV_FIELD(StencilFunc), 5},
    {"StencilOpFail", 8, 3u << 21, OV_FIELD(StencilOpFail), 3},
    {"StencilOpZFail", 8, 6u << 24, OV_FIELD(StencilOpZFail), 6},
    {"StencilOpZPass", 8, 7u << 27, OV_FIELD(StencilOpZPass), 7},
    {"CullFace", 8, 2u << 30, OV_FIELD(CullFace), 2},
    {"DepthFunc", 12, 6u << 12, OV_FIELD(DepthFunc), 6},
    {"PolygonModeFront", 12, 1u << 15, OV_FIELD(PolygonModeFront), 1},
    {"PolygonModeBack", 12, 2u << 17, OV_FIELD(PolygonModeBack), 2},
    {"BlendEnable", 12, 1u << 19, OV_FIELD(BlendEnable), 1},
    {"CullFaceEnable", 12, 1u << 20, OV_FIELD(CullFaceEnable), 1},
    {"FrontFace", 12, 1u << 21, OV_FIELD(FrontFace), 1},
    {"DepthTestEnable", 12, 1u << 22, OV_FIELD(DepthTestEnable), 1},
    {"DepthMask", 12, 1u << 23, OV_FIELD(DepthMask), 1},
    {"PolygonOffsetFillEnable", 12, 1u << 25, OV_FIELD(PolygonOffsetFillEnable), 1},
    {"PolygonOffsetLineEnable", 12, 1u << 26, OV_FIELD(PolygonOffsetLineEnable), 1},
    {"PolygonOffsetPointEnable", 12, 1u << 27, OV_FIELD(PolygonOffsetPointEnable), 1},
    {"SampleAlphaToCoverageEnable", 12, 1u << 28, OV_FIELD(SampleAlphaToCoverageEnable), 1},
    {"SampleCoverageEnable", 12, 1u << 29, OV_FIELD(SampleCoverageEnable), 1},
    {"SampleCoverageInvert", 12, 1u << 30, OV_FIELD(SampleCoverageInvert), 1},
    {"StencilTestEnable", 16, 1u, OV_FIELD(StencilTestEnable), 1},
    // Bits the block does not name are not read.
    {"DepthMask (bit 24 unread)", 12, 1u << 24, OV_FIELD(DepthMask), 0},
    {"StencilTestEnable (bit 1 unread)", 16, 2u, OV_FIELD(StencilTestEnable), 0},
    {"BlendEquation (byte 1 unread)", 0, 0x00007700u, OV_FIELD(BlendEquation), 0},
};
#undef OV_FIELD

// Feeds raw bytes through translateRenderStates and reads them back with the getters. Each case
// starts from a zeroed block, so a value that turns up in the wrong field cannot hide behind
// another.
TEST(EffectRecords, RenderStateBitsDecodeFromAHandTypedBlock)
{
    for (const SStateCase& c : StateCases) {
        u8 block[76] = {};
        // The bytes are copied and not cast, which avoids alignment and aliasing trouble. The word
        // keeps the machine's byte order.
        std::memcpy(block + c.offset, &c.word, 4);
        SRenderStatesGLES states;
        std::memcpy(&states, block, sizeof(states));
        const video::detail::renderpass::SRenderState s = translateRenderStates(states);
        EXPECT_EQ(c.expected, c.read(s)) << c.field;
    }
    // The colour and the five floats at their offsets.
    u8 block[76] = {};
    // Four bytes in the order red, green, blue, alpha at offset 20.
    const u8 colour[4] = {10, 20, 30, 40};
    std::memcpy(block + 20, colour, 4);
    // Five different values, so that two fields read in the wrong order would be noticed. They lie
    // 4 bytes apart from offset 40: line width, point size at 44, offset factor at 48, offset
    // units at 52 and sample coverage at 56.
    const float floats[5] = {2.5f, 3.5f, -1.f, 4.f, 0.25f};
    std::memcpy(block + 40, floats, sizeof(floats));
    SRenderStatesGLES states;
    std::memcpy(&states, block, sizeof(states));
    const video::detail::renderpass::SRenderState s = translateRenderStates(states);
    EXPECT_EQ(video::SColor(10, 20, 30, 40), s.BlendColor);
    EXPECT_EQ(2.5f, s.LineWidth);
    EXPECT_EQ(3.5f, s.PointSize);
    EXPECT_EQ(-1.f, s.PolygonOffsetFactor);
    EXPECT_EQ(4.f, s.PolygonOffsetUnits);
    EXPECT_EQ(0.25f, s.SampleCoverageValue);
    // An empty block is all zeros: fields the block does not carry are not defaults.
    EXPECT_EQ(0u, translateRenderStates(SRenderStatesGLES()).Word1);
}

TEST(EffectRecords, ProfileChoiceByDriverType)
{
    struct SCase
    {
        u32 type;
        int profile;
    };
    // Type 0 takes profile 0, while 8, 0x10 and their combination 0x18 take profile 1. Anything
    // else gives -1, including 9, which is 8 with one more bit set, so the bit for 8 alone is not
    // enough to qualify.
    const SCase cases[] = {{0, 0}, {8, 1}, {0x10, 1}, {0x18, 1}, {1, -1},
                           {9, -1}, {4, -1}, {0x20, -1}, {0x100, -1}};
    for (const SCase& c : cases)
        EXPECT_EQ(c.profile, getEffectProfile(c.type)) << c.type;
}

TEST(EffectRecords, ParameterTypesAcceptedByValueType)
{
    struct SCase
    {
        u32 type;
        u32 valueType;
        bool accepted;
    };
    // A source may feed a value that needs no more components than it has: INT4 serves INT2, but
    // INT does not serve INT2, and INT3 is enough for a colour while FLOAT2 is not. Integers
    // convert to float, and the single float converts to int. Samplers must match in kind, and a
    // URL is accepted for a light because lights are named by URL.
    const SCase cases[] = {
        {EEPT_INT, video::ESPVT_FLOAT, true},      {EEPT_FLOAT2, video::ESPVT_INT, false},
        {EEPT_FLOAT, video::ESPVT_INT, true},      {EEPT_INT4, video::ESPVT_INT2, true},
        {EEPT_INT, video::ESPVT_INT2, false},      {EEPT_COLOR, video::ESPVT_FLOAT4, true},
        {EEPT_COLORF, video::ESPVT_COLOR, true},   {EEPT_INT3, video::ESPVT_COLORF, true},
        {EEPT_FLOAT2, video::ESPVT_COLOR, false},  {EEPT_SAMPLERCUBE, video::ESPVT_SAMPLERCUBE, true},
        {EEPT_SAMPLER2D, video::ESPVT_SAMPLERCUBE, false}, {EEPT_URL, video::ESPVT_LIGHT, true},
        {EEPT_LIGHT, video::ESPVT_LIGHT, true},    {EEPT_FLOAT, video::ESPVT_UBYTE, false},
        {EEPT_FLOAT4X4, video::ESPVT_FLOAT4X4, true}, {EEPT_FLOAT, 255, false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.accepted, isParameterTypeValidSourceFor(c.type, c.valueType))
            << getParameterString(c.type) << " -> " << c.valueType;
    EXPECT_STREQ("samplerCube", getParameterString(EEPT_SAMPLERCUBE));
    EXPECT_STREQ("technique", getParameterString(EEPT_TECHNIQUE));
    EXPECT_STREQ("unknown", getParameterString(21));
}

// --- Renderers and materials from written effects -------------------------------------------

mf::SEffectDesc TwoTechniqueEffect(const std::string& id)
{
    mf::SEffectDesc e;
    e.id = id;
    mf::SPassDesc solid;
    solid.states.blendSrc = 4;
    solid.states.blendDest = 5;
    solid.states.blend = true;
    solid.states.depthFunc = 1;
    // Starts as a copy, so the second pass differs from the first only in its polygon mode and
    // line width.
    mf::SPassDesc lines = solid;
    lines.states.polygonFront = 1;
    lines.states.lineWidth = 3;
    // "solid" has two passes and "second" has one, three in all. The tests rely on these numbers
    // and on this order, in which "solid" becomes technique 0 and "second" technique 1.
    e.profiles[0].techniques.push_back({"solid", {solid, lines}});
    e.profiles[0].techniques.push_back({"second", {solid}});
    // Both profiles get the same contents, so the renderer has the same techniques for either
    // family of driver.
    e.profiles[1] = e.profiles[0];
    return e;
}

// Fixture for effects and materials. It writes one file with a two-technique effect and three
// materials: one that picks "second", one without settings, and one whose effect does not exist.
// The log is captured, because some fallbacks show themselves only there.
class Effects : public testing::Test
{
protected:
    void SetUp() override
    {
        vantry::init();
        driver.reset(new video::CNullDriver(static_cast<IDevice*>(nullptr)), false);
        char here[4096];
        ASSERT_NE(nullptr, getcwd(here, sizeof(here)));
        start = here;
        ASSERT_EQ(0, std::system("rm -rf fx && mkdir -p fx"));
        ASSERT_EQ(0, chdir("fx"));
        mf::SModelDesc d;
        // This entry takes index 0 of the effects, which is why both materials below refer to
        // fxTwo as effect 1.
        d.effects = {"bodiless"};
        d.effectBodies.push_back(TwoTechniqueEffect("fxTwo"));
        mf::SMaterialDesc m;
        m.id = "matSecond";
        m.effectReference = "#fxTwo";
        m.effect = 1;
        // A setting of type technique chooses by name which technique the material starts with.
        // Without one the material starts with technique 0.
        mf::SParamDesc technique;
        technique.name = "pick";
        technique.type = EEPT_TECHNIQUE;
        technique.technique = "second";
        d.materials.push_back(m);
        // Settings are matched to materials by position. Only the first material has any.
        d.materialSettings.push_back({technique});
        mf::SMaterialDesc plain;
        plain.id = "matPlain";
        plain.effectReference = "#fxTwo";
        plain.effect = 1;
        d.materials.push_back(plain);
        mf::SMaterialDesc missing;
        missing.id = "matMissing";
        missing.effectReference = "#nothing";
        d.materials.push_back(missing);
        ASSERT_TRUE(mf::WriteBytes("effects.bdae", mf::WriteModelFile(d)));
        fs = new io::CFileSystem();
        fs->grab();
        cache = new CResFileManager(fs, nullptr);
    }
    void TearDown() override
    {
        // The renderers and shaders built during the test are released before the driver, and the
        // driver before the cache whose files they were built from.
        driver->clearImplementationDependentData();
        driver.reset();
        cache->drop();
        fs->drop();
        ASSERT_EQ(0, chdir(start.c_str()));
        io::CFileSystem::WorkingDirectory[0] = 0;
    }

    test::CCapturingLogger log;
    std::string start;
    io::CFileSystem* fs = nullptr;
    CResFileManager* cache = nullptr;
    intrusive_ptr<video::CNullDriver> driver;
};

// Follows an effect record into a renderer: the names and order of its techniques, the number of
// passes, a placeholder shader for each pass, and the render states.
TEST_F(Effects, NullProfileBuildsOneNamedSharedRendererWithANullShaderPerPass)
{
    CColladaDatabase db("effects.bdae");
    ASSERT_TRUE(db.isValid());
    intrusive_ptr<video::CMaterialRenderer> r = db.constructEffect(driver.get(), "fxTwo", nullptr);
    ASSERT_TRUE(r);
    EXPECT_STREQ("fxTwo", r->getName());
    ASSERT_EQ(2, r->getTechniqueCount());
    EXPECT_EQ(0, r->getTechniqueID("solid"));
    EXPECT_EQ(1, r->getTechniqueID("second"));
    ASSERT_EQ(2, r->getPassCount(0));
    ASSERT_EQ(1, r->getPassCount(1));
    // Null shaders named by one running decimal counter: consecutive, one per pass.
    const int first = std::atoi(r->getPassShader(0, 0)->getName().c_str());
    EXPECT_EQ(std::to_string(first + 1), r->getPassShader(0, 1)->getName().c_str());
    EXPECT_EQ(std::to_string(first + 2), r->getPassShader(1, 0)->getName().c_str());
    // The written states arrive in the passes.
    const video::detail::renderpass::SRenderState& s = r->getPass(0, 1).RenderState;
    EXPECT_EQ(4u, s.getBlendFactorSrc());
    EXPECT_EQ(5u, s.getBlendFactorDest());
    EXPECT_EQ(1u, s.getBlendEnable());
    EXPECT_EQ(1u, s.getDepthFunc());
    EXPECT_EQ(1u, s.getPolygonModeFront());
    EXPECT_EQ(3.f, s.LineWidth);
    // The first pass keeps its own states. The polygon mode set for the second pass must not
    // spread to it.
    EXPECT_EQ(0u, r->getPass(0, 0).RenderState.getPolygonModeFront());
    // One renderer per effect name, whichever file asks again.
    EXPECT_EQ(r, db.constructEffect(driver.get(), "fxTwo", nullptr));
}

// Two kinds of failure with different outcomes: an unknown effect still gives a renderer that can
// be drawn with, while a driver type without an effect profile gives none.
TEST_F(Effects, AMissingEffectGivesThePinkWireFrame)
{
    CColladaDatabase db("effects.bdae");
    intrusive_ptr<video::CMaterialRenderer> r =
        db.constructEffect(driver.get(), "no such effect", nullptr);
    ASSERT_TRUE(r);
    EXPECT_STREQ("Material PinkWireFrame", r->getName());
    EXPECT_TRUE(logged(log, "Effect could not be loaded, using pink wireframe."));
    // A driver kind without a profile builds nothing.
    struct CNoProfileDriver : public video::CNullDriver
    {
        CNoProfileDriver() : video::CNullDriver(static_cast<IDevice*>(nullptr)) {}
        // A value for which the profile choice answers -1.
        video::E_DRIVER_TYPE getDriverType() const override { return video::E_DRIVER_TYPE(0x20); }
    };
    intrusive_ptr<CNoProfileDriver> other(new CNoProfileDriver(), false);
    SEffectList list;
    list.add(db, db.getEffect("fxTwo"));
    EXPECT_FALSE(collada::createMaterialRenderer(db, other.get(), "other", list, nullptr));
    // The fixture clears its own driver only; this second one has to be cleared by hand before it
    // is released.
    other->clearImplementationDependentData();
}

TEST_F(Effects, MaterialRecordsBecomeSharedInstancesWithTheirTechnique)
{
    CColladaDatabase db("effects.bdae");
    ASSERT_TRUE(db.isValid());
    // An empty root with no nodes built, so its material count starts from zero and each lookup
    // can be followed.
    intrusive_ptr<CRootSceneNode> root(db.getFactory()->createScene(db), false);
    // Without a driver only the lookup is done.
    EXPECT_FALSE(root->getMaterial(db.getMaterial("matSecond"), nullptr));
    intrusive_ptr<video::CMaterial> second = root->getMaterial(db.getMaterial("matSecond"),
                                                               driver.get());
    ASSERT_TRUE(second);
    EXPECT_STREQ("matSecond", second->getName().c_str());
    EXPECT_EQ(1, second->getTechnique());
    EXPECT_STREQ("fxTwo", second->getMaterialRenderer()->getName());
    EXPECT_EQ(second, root->getMaterial("matSecond", driver.get()));
    // Two requests for one record, by record and by name, leave a single entry in the root.
    EXPECT_EQ(1u, root->getMaterialCount());
    intrusive_ptr<video::CMaterial> plain = root->getMaterial("matPlain", driver.get());
    ASSERT_TRUE(plain);
    EXPECT_EQ(0, plain->getTechnique());
    EXPECT_EQ(2u, root->getMaterialCount());
    root->removeMaterial(plain);
    EXPECT_EQ(2u, root->getMaterialCount());
    // A record whose effect is missing draws pink rather than nothing.
    intrusive_ptr<video::CMaterial> missing = root->getMaterial("matMissing", driver.get());
    ASSERT_TRUE(missing);
    EXPECT_STREQ("Material PinkWireFrame", missing->getMaterialRenderer()->getName());
}

// A technique map as the game would load one: the "url" of its renderer names the effects file
// and the effect whose renderer a material of that file already uses; once the map is active,
// the material draws with the technique the rule gives, in its group only.
TEST_F(Effects, MaterialsOfAnEffectsFileFollowTheTechniqueMapOfTheirRenderer)
{
    CColladaDatabase db("effects.bdae");
    ASSERT_TRUE(db.isValid());
    intrusive_ptr<CRootSceneNode> root(db.getFactory()->createScene(db), false);
    intrusive_ptr<video::CMaterial> plain = root->getMaterial("matPlain", driver.get());
    ASSERT_TRUE(plain);
    EXPECT_EQ(0, plain->getTechnique());
    // The first group element defines "walls"; the second refers back to it and holds the rule.
    // The renderer's url joins the file and the effect, separated by '#'.
    const std::string xml = "<VANTRYTECHNIQUEMAPS><map id=\"low\"><group id=\"walls\"/>"
                            "<group ref=\"walls\"><renderer url=\"effects.bdae#fxTwo\">"
                            "<rule from=\"solid\" to=\"second\"/></renderer></group></map>"
                            "</VANTRYTECHNIQUEMAPS>";
    // The file reads directly from the string's memory and does not take it over, so the string
    // has to live until the file is dropped.
    io::IReadFile* file = io::createMemoryReadFile(const_cast<char*>(xml.data()),
                                                   long(xml.size()), "maps.xml", false);
    video::CMaterialRendererManager& m = *driver->getMaterialRendererManager();
    ASSERT_TRUE(m.loadMaterialTechniqueMaps(file, nullptr));
    file->drop();
    EXPECT_FALSE(logged(log, "renderer not found"));
    // Activates the row of the map "low". From here on the technique of a material depends on its
    // group.
    driver->setTechniqueMap(&m, m.getTechniqueMapRows(m.getNameID("low", 0)));
    EXPECT_EQ(0, plain->getTechnique()); // the default group keeps its technique
    // Puts the material into the group the rule was written for. getTechnique then answers 1,
    // although the material's own choice is untouched.
    plain->setTechniqueMapSlot(u8(m.getNameID("walls", 1)));
    EXPECT_EQ(1, plain->getTechnique());
    // Switching the map off brings back technique 0, which shows that the rule is applied when the
    // technique is asked for and is not written into the material.
    driver->setTechniqueMap(nullptr, nullptr);
    EXPECT_EQ(0, plain->getTechnique());
}

} // namespace

namespace {

// Damaged effect records: each must still build a renderer with the techniques that exist.
struct SDamagedEffectCase
{
    const char* what;
    uint8_t bindingStage;    // a stage outside the shader's stages is ignored
    int32_t techniqueCount;  // written over the null profile's count (0: keep)
    int32_t parameterCount;  // likewise
    // The effect is written with a single technique, so 1 means that the real record was built and
    // that nothing was read beyond it.
    int techniquesBuilt;
    uint32_t elementCount = 1; // written over the parameter's element count (1 as written)
    // True when the parameter is expected to be refused with a message in the log. The renderer
    // must be built all the same.
    bool parameterRefused = false;
};

// The pair of huge counts claims far more records than the file holds. For the element count the
// limits are tried from both sides: 0 and 0x7FFFFFFF are refused, while 0xFFFF is still accepted.
const SDamagedEffectCase DamagedEffectCases[] = {
    {"binding stage past the stages", 255, 0, 0, 1},
    {"binding stage just past the stages", 2, 0, 0, 1},
    {"technique count far past the records", 0, 0x7FFFFFFF, 0, 1},
    {"parameter count far past the records", 0, 0, 0x7FFFFFFF, 1},
    {"a parameter of no elements", 0, 0, 0, 1, 0, true},
    {"a parameter of more elements than any array", 0, 0, 0, 1, 0x7FFFFFFF, true},
    {"a parameter of the most elements an array has", 0, 0, 0, 1, 0xFFFF, false},
};

} // namespace

// Writes a valid effect for each case, opens it, and then changes numbers in the loaded record
// before anything is built from it. Changing them in memory gives values the file writer would not
// produce.
TEST_F(Effects, DamagedCountsAndStagesOfEffectRecordsAreNotTrusted)
{
    for (const SDamagedEffectCase& c : DamagedEffectCases) {
        // One renderer per effect name: every case has its own.
        const std::string index = std::to_string(&c - DamagedEffectCases);
        const std::string id = "fxDamaged" + index;
        mf::SEffectDesc e;
        e.id = id;
        mf::SPassDesc pass;
        pass.bindings.push_back(mf::UniformBinding("u", 1, 0, c.bindingStage));
        e.profiles[0].techniques.push_back({"only", {pass}});
        // One float with one element. Its element count is the number that is overwritten below.
        e.profiles[0].parameters.push_back(mf::FloatParam("p", EEPT_FLOAT, 1, {1.f}));
        mf::SModelDesc d;
        d.effectBodies.push_back(e);
        const std::string name = "damaged" + index + ".bdae";
        ASSERT_TRUE(mf::WriteBytes(name, mf::WriteModelFile(d))) << c.what;
        CColladaDatabase db(name.c_str());
        ASSERT_TRUE(db.isValid()) << c.what;
        // The counts are written over the loaded record (counts are not relocated).
        res::File& file = db.getResFile()->getFile();
        // The lookup gives a pointer for reading only. Turning it into an offset and asking the
        // file for that offset gives a writable view of the same record.
        SEffect* record =
            file.getMutable(res::ptr<SEffect>{file.offsetOf(db.getEffect(id.c_str()))});
        ASSERT_NE(nullptr, record) << c.what;
        // The null profile's block starts at byte 8: technique count, then the parameter count
        // at byte 16.
        ASSERT_EQ(1u, record->words[1]) << c.what;
        // Zero means keep, so a row changes only what it names. words[1] lies at byte 8 and
        // words[3] at byte 16, which puts the start of the array at byte 4.
        if (c.techniqueCount)
            record->words[1] = u32(c.techniqueCount);
        if (c.parameterCount)
            record->words[3] = u32(c.parameterCount);
        const SNewParam* param = file.get(getProfileBlock(record, 0)->parameters);
        ASSERT_NE(nullptr, param) << c.what;
        // The parameter refers to its element count through an offset, so the number is reached in
        // two steps.
        u32* elements = file.getMutable(param->sizes);
        ASSERT_NE(nullptr, elements) << c.what;
        *elements = c.elementCount;
        // Whatever was logged while opening the file is dropped, so a refusal found below belongs
        // to this build.
        log.clear();
        intrusive_ptr<video::CMaterialRenderer> r = db.constructEffect(
            driver.get(), db.getEffect(id.c_str()), nullptr);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(c.techniquesBuilt, r->getTechniqueCount()) << c.what;
        bool refused = false;
        // Searches for part of the text, because the message may carry more than these words.
        for (const test::SLoggedMessage& m : log.messages())
            refused = refused || m.Text.find("element count out of range") != std::string::npos;
        EXPECT_EQ(c.parameterRefused, refused) << c.what;
    }
}

// Billboard and coronas nodes of model files: which way a billboard's front axis turns for free
// and axial billboards and both facings, its widened boxes, its plain-transform fallback; a
// corona's quad, spin angle, depth handling, occlusion and attributes, against hand values.
using core::vector3df;

namespace {

// A recording driver that also notes the depth function of every draw.
class CDepthDriver : public test::CRecordingDriver
{
public:
    video::E_COMPARE_FUNC getDepthFunc() const override { return Depth; }
    // Only stores the value, so the test can read the current state without a graphics device.
    void setDepthFunc(video::E_COMPARE_FUNC f) override { Depth = f; }
    void drawImpl(const intrusive_ptr<const video::CVertexStreams>& streams,
                  const video::CPrimitiveStream& primitives, video::CDriverBinding** b) override
    {
        // The state is read before the draw is passed on, so the list holds the value in force at
        // the draw and not one restored afterwards.
        DepthAtDraw.push_back(getDepthFunc());
        CRecordingDriver::drawImpl(streams, primitives, b);
    }
    std::vector<video::E_COMPARE_FUNC> DepthAtDraw;
    video::E_COMPARE_FUNC Depth = video::ECF_LESS;
};

// A scene manager that counts registrations instead of filing them.
class CCountingManager : public scene::CSceneManager
{
public:
    explicit CCountingManager(video::IVideoDriver* driver)
        : scene::CSceneManager(driver, nullptr, nullptr, nullptr, nullptr)
    {
    }
    // Keeps the last call's data, pass and layer and claims success without calling the base
    // class, so a registered node is not queued and a later drawAll would have nothing from it.
    bool registerNodeForRendering(scene::ISceneNode* node, const intrusive_ptr<video::CMaterial>&,
                                  void* data, scene::E_SCENE_NODE_RENDER_PASS pass,
                                  const core::vector3df*, s32 layer) override
    {
        Registered.push_back(node);
        LastData = data;
        LastPass = pass;
        LastLayer = layer;
        return true;
    }
    std::vector<scene::ISceneNode*> Registered;
    void* LastData = nullptr;
    scene::E_SCENE_NODE_RENDER_PASS LastPass = scene::ESNRP_NONE;
    s32 LastLayer = 0;
};

// Fixture for nodes that turn toward the viewer. No frame loop runs here, so the helpers do by
// hand what a frame would: place a camera, compute its matrices and update the nodes in the right
// order.
class BillboardsAndCoronas : public ov::test::CModelFolderTest
{
protected:
    BillboardsAndCoronas() : CModelFolderTest("billboards") {}
    void SetUp() override
    {
        CModelFolderTest::SetUp();
        vantry::init();
        driver.reset(new CDepthDriver(), false);
        manager.reset(new CCountingManager(driver.get()), false);
    }
    void TearDown() override
    {
        // The manager was built on the driver, so it is released first.
        manager.reset();
        driver.reset();
        CModelFolderTest::TearDown();
    }

    // Makes a new active camera on each call and hands its matrices to the driver. After the drop
    // the tree owns the camera, so the returned pointer is valid until it is removed from the
    // root.
    scene::CCameraSceneNode* camera(const vector3df& at, const vector3df& target)
    {
        scene::CCameraSceneNode* c = new scene::CCameraSceneNode(-1, at, target, false);
        manager->getRootSceneNode()->addChild(c);
        c->drop();
        manager->setActiveCamera(c);
        // The absolute position has to be current before the matrices are computed from it, and
        // the matrices have to be computed before they are given to the driver.
        c->updateAbsolutePosition(false);
        c->recalculateMatrices();
        driver->setTransform(video::ETS_VIEW, c->getViewMatrix());
        driver->setTransform(video::ETS_PROJECTION, c->getProjectionMatrix());
        return c;
    }

    // A file with one node "bb" carrying the billboard record.
    CColladaDatabase billboardFile(const std::vector<float>& record)
    {
        mf::SModelDesc d;
        mf::SNodeDesc n;
        n.id = n.name = "bb";
        n.billboard = record;
        d.nodes.push_back(n);
        // A name of its own: the cache keeps files by name while databases of them live.
        const std::string name = "bb" + std::to_string(files++) + ".bdae";
        EXPECT_TRUE(mf::WriteBytes(name, mf::WriteModelFile(d)));
        return CColladaDatabase(name.c_str());
    }

    // The billboard below a plain parent at `parentAt`, updated.
    CBillboardSceneNode* billboard(const CColladaDatabase& db, const vector3df& parentAt)
    {
        scene::CEmptySceneNode* parent = new scene::CEmptySceneNode(-1);
        parent->setPosition(parentAt);
        manager->getRootSceneNode()->addChild(parent);
        parent->drop();
        // Built straight from the record, without the scene builder, so the parent and the moment
        // of each update stay under the test's control.
        CBillboardSceneNode* node = new CBillboardSceneNode(db, db.getNode("bb"));
        parent->addChild(node);
        // The parent holds the remaining reference. The returned pointer becomes invalid once the
        // root's children are removed.
        node->drop();
        parent->updateAbsolutePosition(true);
        return node;
    }

    intrusive_ptr<CDepthDriver> driver;
    intrusive_ptr<CCountingManager> manager;
    int files = 0;
};

// Gives the world direction of one of the node's own axes. Only the rotation and scale are
// applied, not the position, and normalising removes the scale, so the result can be compared with
// a unit vector.
vector3df turned(const scene::ISceneNode& node, const vector3df& axis)
{
    vector3df v = axis;
    node.getAbsoluteTransformation().rotateVect(v);
    return v.normalize();
}

void expectNear(const vector3df& expected, const vector3df& actual, const char* what)
{
    EXPECT_NEAR(expected.X, actual.X, 1e-5) << what;
    EXPECT_NEAR(expected.Y, actual.Y, 1e-5) << what;
    EXPECT_NEAR(expected.Z, actual.Z, 1e-5) << what;
}

} // namespace

TEST_F(BillboardsAndCoronas, BillboardsTurnTheirFrontAxisAsTheirTypeAndFacingSay)
{
    struct SCase
    {
        const char* what;
        std::vector<float> record; // type, facing, front, up
        vector3df parent, eye, target;
        vector3df front, up;       // where the record's axes end up
    };
    const float s = 1.f / std::sqrt(2.f);
    // Worked example: from the origin to an eye at (10, 0, -10) the direction is (s, 0, -s) with s
    // = 0.707. With facing 2 the same camera looks along +Z, so the front becomes (0, 0, -1)
    // wherever the node stands. An axial billboard drops the part along its up axis: an eye at
    // (10, 20, 0) leaves (1, 0, 0).
    const SCase cases[] = {
        {"free, toward the camera", {0, 0, 0, 0, 1, 0, 1, 0}, {0, 0, 0}, {0, 0, -10}, {0, 0, 0},
         {0, 0, -1}, {0, 1, 0}},
        {"free, toward an off-axis camera's position", {0, 0, 0, 0, 1, 0, 1, 0}, {0, 0, 0},
         {10, 0, -10}, {10, 0, 0}, {s, 0, -s}, {0, 1, 0}},
        {"free, against the view direction wherever it is on screen", {0, 2, 0, 0, 1, 0, 1, 0},
         {0, 0, 0}, {10, 0, -10}, {10, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {"axial: turns about up only, never tilts toward a camera above", {2, 0, 0, 0, 1, 0, 1, 0},
         {0, 0, 0}, {10, 20, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {"axial against the view direction", {2, 2, 0, 0, 1, 0, 1, 0}, {0, 0, 0}, {-10, 10, 0},
         {0, 0, 0}, {-1, 0, 0}, {0, 1, 0}},
        {"free, below a moved parent", {0, 0, 0, 0, 1, 0, 1, 0}, {5, 0, 0}, {5, 0, 10},
         {5, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    };
    for (const SCase& c : cases) {
        CColladaDatabase db = billboardFile(c.record);
        ASSERT_TRUE(db.isValid()) << c.what;
        camera(c.eye, c.target);
        CBillboardSceneNode* node = billboard(db, c.parent);
        ASSERT_NE(nullptr, node->getBillboardRecord()) << c.what;
        // The camera already exists at this point, so this update is the one that is compared.
        node->updateAbsolutePosition(false);
        expectNear(c.front, turned(*node, vector3df(0, 0, 1)), c.what);
        expectNear(c.up, turned(*node, vector3df(0, 1, 0)), c.what);
        expectNear(c.parent, node->getAbsolutePosition(), c.what);
        // Removes the camera and the parent node, so the next case starts from an empty tree.
        manager->getRootSceneNode()->removeAll();
    }
}

// Two situations in which no turn can be computed. Without a camera the node behaves like a plain
// transform, and with front and up parallel there is no plane to turn in.
TEST_F(BillboardsAndCoronas, BillboardsWithoutCameraOrWithDegenerateAxes)
{
    // No active camera: a plain transform node (its relative transformation under the parent).
    CColladaDatabase db = billboardFile({0, 0, 0, 0, 1, 0, 1, 0});
    CBillboardSceneNode* node = billboard(db, vector3df(1, 2, 3));
    node->updateAbsolutePosition(false);
    expectNear(vector3df(0, 0, 1), turned(*node, vector3df(0, 0, 1)), "no camera");
    expectNear(vector3df(1, 2, 3), node->getAbsolutePosition(), "no camera");
    manager->getRootSceneNode()->removeAll();

    // Front and up parallel: a free billboard's subtree collapses onto the parent's position.
    CColladaDatabase flat = billboardFile({0, 0, 0, 1, 0, 0, 1, 0});
    camera(vector3df(0, 0, -10), vector3df(0, 0, 0));
    node = billboard(flat, vector3df(1, 2, 3));
    // An offset that must have no effect: the collapsed node is expected at the parent's position
    // (1, 2, 3), without these 4 units.
    node->setPosition(vector3df(4, 4, 4));
    node->updateAbsolutePosition(false);
    expectNear(vector3df(1, 2, 3), node->getAbsolutePosition(), "degenerate axes");
    // The first twelve elements hold rotation and scale and must all be zero. The translation
    // comes after them and keeps the parent's position.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(0.f, node->getAbsoluteTransformation()[i]) << i;
}

// A billboard's box has to hold its contents at each angle it can turn to, so that culling does
// not depend on the camera.
TEST_F(BillboardsAndCoronas, BillboardBoxesCoverEveryTurn)
{
    struct SCase
    {
        std::vector<float> record;
        // Whether the box may keep its original height. This is so only for an axial billboard
        // about exactly the y axis; an axis tilted by as little as 0.04 already gives the full
        // cube.
        bool keepsY;
    };
    const SCase cases[] = {
        {{2, 0, 0, 0, 1, 0, 1, 0}, true},       // axial about exactly y
        {{2, 0, 0, 0, 1, 0, 0.999f, 0.04f}, false}, // axial about another axis: a cube
        {{0, 0, 0, 0, 1, 0, 1, 0}, false},      // free: a cube
    };
    // The corner (1, 1, 1) lies about 1.732 from the centre, so a cube of that half size holds the
    // box at any rotation. The axial box about y widens in x and z by the same amount and keeps
    // its height of 1.
    const f32 r = std::sqrt(3.f); // the unit box's corner
    for (const SCase& c : cases) {
        CColladaDatabase db = billboardFile(c.record);
        camera(vector3df(0, 0, -10), vector3df(0, 0, 0));
        CBillboardSceneNode* node = billboard(db, vector3df(10, 0, 0));
        node->computeBoundingBox();
        const core::aabbox3df& box = node->getBoundingBox();
        EXPECT_FLOAT_EQ(-r, box.MinEdge.X);
        EXPECT_FLOAT_EQ(r, box.MaxEdge.Z);
        EXPECT_FLOAT_EQ(c.keepsY ? 1.f : r, box.MaxEdge.Y);
        // The world box is the parent's move of it, whatever the camera does.
        node->updateAbsolutePosition(false);
        // A copy and not a reference, so the second update cannot change the value it is compared
        // with. The lower x edge is 10 - 1.732 = 8.268.
        const core::aabbox3df before = node->getTransformedBoundingBox();
        EXPECT_FLOAT_EQ(10.f - r, before.MinEdge.X);
        camera(vector3df(30, 5, 0), vector3df(0, 0, 0));
        node->updateAbsolutePosition(false);
        const core::aabbox3df after = node->getTransformedBoundingBox();
        EXPECT_EQ(before.MinEdge, after.MinEdge);
        EXPECT_EQ(before.MaxEdge, after.MaxEdge);
        manager->getRootSceneNode()->removeAll();
    }
}

// Reads a coronas record into a node and checks the spin formula: the angle is the base angle plus
// the rate times pi for every 50 units of distance.
TEST_F(BillboardsAndCoronas, CoronasComeFromTheirRecordsAndSpinWithDistance)
{
    mf::SModelDesc d;
    d.coronas.push_back({"glow", "Glow", 2.f, 3.f, 1.f, 0.5f});
    ASSERT_TRUE(mf::WriteBytes("glow.bdae", mf::WriteModelFile(d)));
    CColladaDatabase db("glow.bdae");
    ASSERT_TRUE(db.isValid());
    const SCoronas* record = db.getCoronas("glow");
    ASSERT_NE(nullptr, record);
    scene::ISceneNode* made = db.getFactory()->createCoronas(db, driver.get(), record, nullptr);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(ESNT_DAE_CORONAS, made->getType());
    CCoronasSceneNode& node = static_cast<CCoronasSceneNode&>(*made);
    EXPECT_STREQ("Glow", node.getName());
    EXPECT_EQ(core::dimension2d<f32>(2.f, 3.f), node.getSize());
    // Rate 1: pi more for every 50 units; rate 0 keeps the base angle.
    EXPECT_FLOAT_EQ(0.5f, node.getAngle(0));
    EXPECT_FLOAT_EQ(0.5f + 3.1415927f, node.getAngle(50));
    EXPECT_FLOAT_EQ(0.5f + 2 * 3.1415927f, node.getAngle(100));
    // Made on the stack with rate 0. It is not added to a tree, so its reference count plays no
    // part in its lifetime.
    CCoronasSceneNode still(driver.get(), 1, vector3df(), nullptr, core::dimension2d<f32>(1, 1),
                            video::SColor(255, 1, 2, 3));
    EXPECT_FLOAT_EQ(0.f, still.getAngle(1234));
    // These are the vertices of the node made from the record, which start out white; the colour
    // given to the other node does not matter here.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(video::SColor(255, 255, 255, 255), node.getVertices()[i].Color) << i;
    made->drop();
}

TEST_F(BillboardsAndCoronas, CoronasDrawAFixedSizeQuadOnTopAndLeaveTheDepthTestAlone)
{
    camera(vector3df(0, 0, -10), vector3df(0, 0, 0));
    // A value other than the one the corona draws with, so that a depth function left unrestored
    // would be noticed at the end.
    driver->setDepthFunc(video::ECF_LEQUAL);
    // Two lights on the view axis, near and far: the same quad over the same screen point.
    std::vector<std::vector<vector3df>> quads;
    // The eye is at z = -10, so the two lights lie 10 and 50 units away. The drawn quads must be
    // the same, which means that the size does not shrink with distance.
    for (f32 z : {0.f, 40.f}) {
        CCoronasSceneNode* node = new CCoronasSceneNode(
            driver.get(), -1, vector3df(0, 0, z), nullptr, core::dimension2d<f32>(1, 1),
            video::SColor(255, 9, 9, 9));
        manager->getRootSceneNode()->addChild(node);
        node->drop();
        node->updateAbsolutePosition(false);
        node->render(reinterpret_cast<void*>(1));
        std::vector<vector3df> quad;
        // The positions are copied out, because each node keeps its four vertices and computes
        // them anew in render().
        for (int i = 0; i < 4; ++i)
            quad.push_back(node->getVertices()[i].Pos);
        quads.push_back(quad);
        // The normal faces the viewer.
        expectNear(vector3df(0, 0, -1), node->getVertices()[0].Normal, "normal");
    }
    ASSERT_EQ(2u, driver->Draws.size());
    for (int i = 0; i < 4; ++i)
        expectNear(quads[0][i], quads[1][i], "same apparent size");
    // Corners 0 and 1 on one edge, 2 and 3 on the other, 2 x size apart each way (half
    // extents of 2 x width and 2 x height); 0 and 2 at the bottom.
    const std::vector<vector3df>& q = quads[0];
    expectNear(q[0] - q[2], q[1] - q[3], "edges");
    expectNear(q[1] - q[0], q[3] - q[2], "edges");
    // A size of 1 gives a half extent of 2, so a full edge measures 4. The dot product of two
    // neighbouring edges is 0, so the shape is a true rectangle.
    EXPECT_NEAR(4.f, (q[0] - q[2]).getLength(), 1e-4);
    EXPECT_NEAR(4.f, (q[1] - q[0]).getLength(), 1e-4);
    EXPECT_NEAR(0.f, (q[0] - q[2]).dotProduct(q[1] - q[0]), 1e-4);
    EXPECT_LT(q[0].Y, q[1].Y);
    EXPECT_EQ(video::EPT_TRIANGLE_STRIP, driver->Draws[0].Primitives.PrimitiveType);
    // During the draw the depth test lets everything through, so the glow lies on top of the
    // geometry. Afterwards the earlier function is back in place.
    for (video::E_COMPARE_FUNC f : driver->DepthAtDraw)
        EXPECT_EQ(video::ECF_ALWAYS, f);
    EXPECT_EQ(video::ECF_LEQUAL, driver->getDepthFunc());

    // A light in the camera's plane or behind it is not drawn (no division by its depth).
    CCoronasSceneNode* behind = new CCoronasSceneNode(
        driver.get(), -1, vector3df(0, 0, -20), nullptr, core::dimension2d<f32>(1, 1),
        video::SColor(255, 9, 9, 9));
    manager->getRootSceneNode()->addChild(behind);
    behind->drop();
    behind->updateAbsolutePosition(false);
    behind->render(reinterpret_cast<void*>(1));
    // Still the two draws from before: the light at z = -20 lies behind the eye at -10 and adds
    // none. Its vertices must stay finite as well.
    EXPECT_EQ(2u, driver->Draws.size());
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(std::isfinite(behind->getVertices()[i].Pos.X));
}

TEST_F(BillboardsAndCoronas, CoronasRegisterUnlessOccludedAndKeepTheirAttributes)
{
    camera(vector3df(0, 0, -10), vector3df(0, 0, 0));
    CCoronasSceneNode* node = new CCoronasSceneNode(driver.get(), -1, vector3df(0, 0, 5), nullptr,
                                                    core::dimension2d<f32>(1, 1),
                                                    video::SColor(255, 9, 9, 9));
    manager->getRootSceneNode()->addChild(node);
    node->drop();
    node->updateAbsolutePosition(false);
    EXPECT_TRUE(node->onRegisterSceneNode());
    ASSERT_EQ(1u, manager->Registered.size());
    // A node with a single thing to draw passes 1, since a null pointer would look like no render
    // data.
    EXPECT_EQ(reinterpret_cast<void*>(1), manager->LastData);
    EXPECT_EQ(scene::ESNRP_AUTOMATIC, manager->LastPass);
    // The largest signed 32 bit value.
    EXPECT_EQ(0x7FFFFFFF, manager->LastLayer);
    // Static, because the test function is a lambda without captures and cannot reach ordinary
    // local variables.
    static vector3df seenStart, seenEnd;
    node->setOcclusionTest([](const vector3df& start, const vector3df& end) {
        seenStart = start;
        seenEnd = end;
        return true;
    });
    // Hidden: not registered, but the walk still visits the children.
    EXPECT_TRUE(node->onRegisterSceneNode());
    EXPECT_EQ(1u, manager->Registered.size());
    // The segment runs from the corona to the camera, so its end is the eye's position.
    expectNear(vector3df(0, 0, 5), seenStart, "segment start");
    expectNear(vector3df(0, 0, -10), seenEnd, "segment end");

    io::CAttributes attributes;
    // A width of 0 is not taken over: the size read back below has width 1 and the new height of
    // 4.
    attributes.addFloat("Width", 0.f, false);
    attributes.addFloat("Height", 4.f, false);
    attributes.addColor("VColor", video::SColor(255, 10, 20, 30), false);
    node->deserializeAttributes(&attributes, nullptr);
    EXPECT_EQ(core::dimension2d<f32>(1.f, 4.f), node->getSize());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(video::SColor(255, 10, 20, 30), node->getVertices()[i].Color) << i;
    io::CAttributes out;
    node->serializeAttributes(&out, nullptr);
    EXPECT_EQ(3u, out.getAttributeCount());
    EXPECT_EQ(video::SColor(255, 10, 20, 30), out.getColor("VColor"));
    EXPECT_FLOAT_EQ(4.f, out.getFloat("Height"));
}

// The scene builder chooses the node class by whether a record carries billboard data. Being below
// a billboard does not make a node one, as "plate" under "sign" shows.
TEST_F(BillboardsAndCoronas, SceneConstructionMakesBillboardsOfNodesWithABillboardRecord)
{
    ASSERT_TRUE(mf::WriteBytes("signs.bdae", mf::WriteModelFile(mf::BillboardScene())));
    CColladaDatabase db("signs.bdae");
    ASSERT_TRUE(db.isValid());
    CRootSceneNode* root = db.constructScene(driver.get(), false);
    ASSERT_NE(nullptr, root);
    struct SCase
    {
        const char* uid;
        bool billboard;
        u32 type;
    };
    const SCase cases[] = {{"signs", false, 0}, {"sign", true, 0}, {"tree", true, 2},
                           {"plate", false, 0}};
    for (const SCase& c : cases) {
        scene::ISceneNode* node = root->getSceneNodeFromUID(c.uid);
        ASSERT_NE(nullptr, node) << c.uid;
        // Billboards report the same type as plain model nodes, so the type cannot tell them
        // apart; the cast on the next line does.
        EXPECT_EQ(ESNT_DAE_NODE, node->getType()) << c.uid;
        CBillboardSceneNode* b = dynamic_cast<CBillboardSceneNode*>(node);
        EXPECT_EQ(c.billboard, b != nullptr) << c.uid;
        if (b && b->getBillboardRecord()) {
            EXPECT_EQ(c.type, b->getBillboardRecord()->type) << c.uid;
        }
    }
    EXPECT_STREQ("sign", root->getSceneNodeFromUID("plate")->getParent()->getUID());
    root->drop();
}

// Morphing meshes, vertex attribute maps and particle systems from written model files, on a
// recording null driver: the blend for both methods and the first-contributor rules (the
// blended positions the driver draws), weight animation through the morph's id, the
// preparation answers and their release, attribute maps per driver family with their cache,
// and the particle and force nodes of a scene with their registration at the root.
namespace {

// A recording driver of the OpenGL ES 2.0 family (binding lists are chosen by driver type).
class CFamilyDriver : public test::CRecordingDriver
{
public:
    // Only the reported type changes. Drawing is still recorded, so a test can ask for the binding
    // list of another driver family without that driver.
    explicit CFamilyDriver(video::E_DRIVER_TYPE type) : Type(type) {}
    video::E_DRIVER_TYPE getDriverType() const override { return Type; }
    video::E_DRIVER_TYPE Type;
};

// Fixture for morphs, attribute maps and particles: a recording driver and a real scene manager,
// so a test can draw a frame and read the vertices that arrived.
class ModelMorph : public ov::test::CModelFolderTest
{
protected:
    ModelMorph() : CModelFolderTest("model_morph") {}
    void SetUp() override
    {
        vantry::init();
        CModelFolderTest::SetUp();
        driver.reset(new test::CRecordingDriver(), false);
        manager.reset(new scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr),
                      false);
    }
    void TearDown() override
    {
        manager.reset();
        driver.reset();
        CModelFolderTest::TearDown();
    }

    // The morph scene's mesh node and morphing mesh.
    CMeshSceneNode* morphNode(CRootSceneNode& root)
    {
        // Takes the first mesh node two levels below the root, which is where the morph scene puts
        // its only one. Gives null when there is none.
        for (scene::ISceneNode& n : root.getChildren())
            for (scene::ISceneNode& c : n.getChildren())
                if (c.getType() == ESNT_DAE_MESH)
                    return static_cast<CMeshSceneNode*>(&c);
        return nullptr;
    }

    // The y of the first vertex the driver drew in the last frame.
    std::vector<f32> drawnY()
    {
        // Earlier draws are dropped first, then one whole frame is drawn, so the result has one
        // entry per draw that carried positions. Going through the frame also exercises preparing
        // and releasing the blended buffer.
        driver->Draws.clear();
        manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
        std::vector<f32> y;
        for (const auto& d : driver->Draws)
            if (!d.Positions.empty())
                y.push_back(d.Positions[0].Y);
        return y;
    }

    intrusive_ptr<test::CRecordingDriver> driver;
    intrusive_ptr<scene::CSceneManager> manager;
};

// Sets the two target weights, draws a frame and compares the first vertex with the blend worked
// out by hand. Starting from positions the driver received, it covers the whole path from weight
// to draw.
TEST_F(ModelMorph, BlendsByMethodAndWeights)
{
    // The base's first vertex is at y -0.5, target 1's at 0.5, target 2's at 1.5.
    struct
    {
        // With method 0 the base gets what the targets leave over, 1 - w1 - w2. With method 1 the
        // base counts in full and the targets are added. The first row gives -0.125 + 0.125 + 0.75
        // = 0.75, the relative row -0.5 + 0.25 = -0.25.
        u32 method;
        f32 w1, w2;
        f32 y;
    } cases[] = {
        {0, 0.25f, 0.5f, 0.25f * -0.5f + 0.25f * 0.5f + 0.5f * 1.5f}, // w0 = 0.25
        {0, 1.f, 0.f, 0.5f},                                          // a plain copy of target 1
        {0, 0.f, 0.f, -0.5f},                                         // only the base
        {1, 0.5f, 0.f, -0.5f + 0.5f * 0.5f},                          // relative: base + 0.5 t1
        {0, 1e-7f, 1.f - 1e-7f, 1e-7f * 0.5f + (1.f - 1e-7f) * 1.5f}, // w0 ~ 0 is skipped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method * 100 + c.w1);
        ASSERT_TRUE(mf::WriteBytes("morph.bdae", mf::WriteModelFile(mf::MorphScene(c.method))));
        CColladaDatabase db("morph.bdae");
        intrusive_ptr<CRootSceneNode> root(db.constructScene(driver.get()), false);
        ASSERT_TRUE(root);
        CMeshSceneNode* node = morphNode(*root);
        ASSERT_TRUE(node);
        CMorphingMesh* morph = dynamic_cast<CMorphingMesh*>(node->getColladaMesh().get());
        ASSERT_TRUE(morph);
        EXPECT_EQ(1, morph->getType());
        // The mesh is registered in the root under the morph's own id, so it can be reached by
        // name as well as through its node.
        EXPECT_EQ(morph, root->getMorphingMesh("morph"));
        ASSERT_EQ(2u, morph->getTargetCount());
        // The weight from the file, read before the test overwrites it. The pointer leads to the
        // live value, so writing through it is how the weights are set.
        EXPECT_FLOAT_EQ(0.25f, *morph->getWeight(0));
        // There are two targets, so index 2 lies past them and gives null; a caller must check
        // before writing.
        EXPECT_EQ(nullptr, morph->getWeight(2));
        *morph->getWeight(0) = c.w1;
        *morph->getWeight(1) = c.w2;
        manager->getRootSceneNode()->addChild(root.get());
        root->updateAbsolutePosition(true);
        const std::vector<f32> y = drawnY();
        ASSERT_EQ(1u, y.size());
        EXPECT_NEAR(c.y, y[0], 1e-6f);
        // The lent memory went back after the draw: nothing stays marked prepared.
        EXPECT_FALSE(morph->PreparedBuffers.test(0));
        // Each pass of the loop writes the same file name again, so the scene is taken out of the
        // manager before the next file is opened.
        root->remove();
        manager->clear();
    }
}

// A morph needs a base mesh it can build. A missing base and a base that leads back to the morph
// itself both end in null, the second without endless recursion.
TEST_F(ModelMorph, AMorphWithoutABaseOrOverItselfIsNoMesh)
{
    ASSERT_TRUE(mf::WriteBytes("morph.bdae", mf::WriteModelFile(mf::MorphScene(0))));
    CColladaDatabase db("morph.bdae");
    intrusive_ptr<CRootSceneNode> root(db.constructScene(driver.get()), false);
    ASSERT_TRUE(root);
    CMeshSceneNode* node = morphNode(*root);
    ASSERT_TRUE(node);
    CMorphingMesh* morph = dynamic_cast<CMorphingMesh*>(node->getColladaMesh().get());
    ASSERT_TRUE(morph);
    // A morph whose base cannot be built is no mesh.
    mf::SModelDesc broken = mf::MorphScene(0);
    broken.morphs[0].source = "#nothing";
    ASSERT_TRUE(mf::WriteBytes("broken.bdae", mf::WriteModelFile(broken)));
    CColladaDatabase bad("broken.bdae");
    EXPECT_FALSE(bad.constructController(driver.get(), bad.getController("morph"), nullptr));
    // A morph whose base is itself stops.
    mf::SModelDesc loop = mf::MorphScene(0);
    loop.morphs[0].source = "#morph";
    ASSERT_TRUE(mf::WriteBytes("loop.bdae", mf::WriteModelFile(loop)));
    CColladaDatabase looped("loop.bdae");
    EXPECT_FALSE(looped.constructController(driver.get(), looped.getController("morph"), nullptr));
}

// Goes through the two ways a morph can keep its blended vertices: memory lent for one draw, and
// buffers kept between frames that are blended again only when marked dirty.
TEST_F(ModelMorph, PreparationAnswersAndRelease)
{
    ASSERT_TRUE(mf::WriteBytes("morph.bdae", mf::WriteModelFile(mf::MorphScene(1))));
    CColladaDatabase db("morph.bdae");
    intrusive_ptr<CRootSceneNode> root(db.constructScene(driver.get()), false);
    CMorphingMesh* morph = dynamic_cast<CMorphingMesh*>(root->getMorphingMesh("morph"));
    ASSERT_TRUE(morph);
    // Registration without storage in the binding: nothing written, 16.
    EXPECT_EQ(u32(video::EDAR_FAILED), morph->onPrepareBufferForRendering(EPBS_REGISTER, driver.get(), 0));
    // Drawing: lent memory (4), marked prepared until released.
    EXPECT_EQ(u32(video::EDAR_SUCCESS), morph->onPrepareBufferForRendering(EPBS_RENDER, driver.get(), 0));
    EXPECT_TRUE(morph->PreparedBuffers.test(0));
    // Whoever prepares a buffer for drawing has to release it afterwards; the prepared bit is the
    // record of that debt.
    morph->releaseProcessBuffer(driver.get(), 0);
    EXPECT_FALSE(morph->PreparedBuffers.test(0));
    // Kept buffers (perDraw false): blended once at registration while dirty.
    morph->init(driver.get(), false);
    EXPECT_TRUE(morph->PreparedBuffers.test(0));
    // Fresh buffers start dirty, so the first registration is sure to fill them.
    EXPECT_TRUE(morph->DirtyBuffers.test(0));
    morph->onPrepareBufferForRendering(EPBS_REGISTER, driver.get(), 0);
    EXPECT_FALSE(morph->DirtyBuffers.test(0));
    const video::SVertexStream* p =
        morph->getMeshBuffer(0)->VertexStreams->getStream(video::EVA_POSITION);
    ASSERT_TRUE(p->Buffer && p->Buffer->getData());
    const f32* first = reinterpret_cast<const f32*>(static_cast<const u8*>(p->Buffer->getData()) +
                                                    p->Offset);
    // Method 1 with the file's weights 0.25 and 0.5: -0.5 + 0.125 + 0.75 = 0.375. Element 1 is the
    // y of the first vertex.
    EXPECT_FLOAT_EQ(-0.5f + 0.25f * 0.5f + 0.5f * 1.5f, first[1]);
    // Past the buffers: nothing.
    EXPECT_EQ(u32(video::EDAR_FAILED), morph->onPrepareBufferForRendering(EPBS_RENDER, driver.get(), 7));
}

TEST_F(ModelMorph, AttributeMapsByDriverFamilyAreCachedPerInstanceMaterial)
{
    mf::SModelDesc d = mf::QuadScene();
    // The list of the OpenGL ES 2.0 family binds shader slot 3 from the texture coordinates
    // for a technique named as the renderer's first; every other technique gets the default.
    mf::STechniqueBindingDesc binding;
    // Pairs of shader slot and stream: slot 3 reads stream 1, the texture coordinates, and slot 0
    // reads stream 0, the positions. Slots that are not listed stay unbound.
    binding.passes = {{{3, 1}, {0, 0}}};
    struct
    {
        video::E_DRIVER_TYPE type;
        bool maps;
    } cases[] = {{video::EDT_NULL, false}, {video::E_DRIVER_TYPE(8), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        intrusive_ptr<CFamilyDriver> family(new CFamilyDriver(c.type), false);
        // The renderer the driver makes of the effect names the technique bound.
        {
            ASSERT_TRUE(mf::WriteBytes("maps.bdae", mf::WriteModelFile(d)));
            CColladaDatabase probe("maps.bdae");
            intrusive_ptr<video::CMaterial> m =
                probe.constructMaterial(family.get(), probe.getMaterial(0), nullptr);
            // The binding has to carry the name of the renderer's first technique, which is known
            // only after the driver has built it. The file is therefore written twice, first to
            // learn the name and then with the binding in it.
            if (m && m->getMaterialRenderer())
                binding.technique = m->getMaterialRenderer()->getTechnique(0).Name.c_str();
        }
        // The new file has the same name, so the cached contents have to go or the second database
        // would read the first version.
        cache->unloadAll();
        mf::SModelDesc bound = d;
        // The bindings are kept in one list per driver family, and this is the list the second
        // case uses. The null driver finds nothing in its own list and so gets no map.
        bound.nodes[0].meshInstances[0].materials[0].bindings[3] = {binding};
        ASSERT_TRUE(mf::WriteBytes("maps.bdae", mf::WriteModelFile(bound)));
        CColladaDatabase db("maps.bdae");
        const res::File& f = db.getFile();
        const SNode* left = db.getNode("left");
        ASSERT_TRUE(left);
        const SInstanceGeometry* instance =
            f.get(res::ptr<SInstanceGeometry>{f.at(left->instances, 0)->ref});
        ASSERT_TRUE(instance);
        const SInstanceMaterial* im = f.at(instance->materials, 0);
        intrusive_ptr<IMesh> mesh = db.constructGeometry(family.get(), db.getGeometry("quadA"));
        intrusive_ptr<video::CMaterial> material =
            db.constructMaterial(family.get(), db.getMaterial(0), nullptr);
        ASSERT_TRUE(mesh && material);
        CColladaFactory* factory = CColladaDatabase::DefaultFactory;
        intrusive_ptr<video::CMaterialVertexAttributeMap> first =
            factory->createMaterialVertexAttributeMap(db, im, mesh.get(), material, 0, false);
        if (!c.maps) {
            EXPECT_FALSE(first);
        } else {
            ASSERT_TRUE(first);
            EXPECT_EQ(first, factory->createMaterialVertexAttributeMap(db, im, mesh.get(),
                                                                       material, 0, false));
            // The last argument asks for a fresh map. The result is a different object, and the
            // call after it still returns the first one, so a rebuilt map does not replace the
            // cached entry.
            intrusive_ptr<video::CMaterialVertexAttributeMap> rebuilt =
                factory->createMaterialVertexAttributeMap(db, im, mesh.get(), material, 0, true);
            EXPECT_NE(first, rebuilt);
            EXPECT_EQ(first, factory->createMaterialVertexAttributeMap(db, im, mesh.get(),
                                                                       material, 0, false));
            // Streams of quadA: Position 0, TexCoord0 1, Normal 2.
            const video::CMaterialRenderer& renderer = *material->getMaterialRenderer();
            // A renderer without passes (the pink fall-back of a driver that compiles no
            // shaders) has no map entries to fill.
            const bool passes = renderer.getTechniqueCount() && renderer.getPassCount(0);
            if (passes) {
            ASSERT_TRUE(first->get(0, 0));
            EXPECT_EQ(1, (*first->get(0, 0))[3]);
            EXPECT_EQ(0, (*first->get(0, 0))[0]);
            // 255 marks a slot without a stream. The named technique leaves the normal out, while
            // the default map used by the other techniques binds it to stream 2.
            EXPECT_EQ(255, (*first->get(0, 0))[video::EVA_NORMAL]);
            for (u8 t = 1; t < renderer.getTechniqueCount() && renderer.getPassCount(t); ++t) {
                ASSERT_TRUE(first->get(t, 0));
                EXPECT_EQ(2, (*first->get(t, 0))[video::EVA_NORMAL]);
            }
            }
        }
        // These two were built on the local driver and are let go before its data is cleared.
        mesh.reset();
        material.reset();
        cache->unloadAll();
        family->clearImplementationDependentData();
    }
}

TEST_F(ModelMorph, ParticleAndForceNodesRegisterWithTheRoot)
{
    ASSERT_TRUE(mf::WriteBytes("ps.bdae", mf::WriteModelFile(mf::ParticleShowcase())));
    CColladaDatabase db("ps.bdae");
    intrusive_ptr<CRootSceneNode> root(db.constructScene(driver.get()), false);
    ASSERT_TRUE(root);
    // All three systems are found by their own ids in the root's registry, and each must also hang
    // somewhere in the tree.
    for (const char* id : {"fountain", "pebbles", "sparks"}) {
        SCOPED_TRACE(id);
        scene::ISceneNode* node = root->getParticleSystem(id);
        ASSERT_TRUE(node);
        EXPECT_STREQ(id, node->getUID());
        EXPECT_TRUE(node->getParent());
    }
    EXPECT_EQ(ParticleSystemNodeType, u32(root->getParticleSystem("fountain")->getType()));
    EXPECT_EQ(VantryNewParticleSystemNodeType, u32(root->getParticleSystem("sparks")->getType()));
    scene::ISceneNode* gravity = root->getSceneNodeFromUID("gravityNode");
    ASSERT_TRUE(gravity);
    ASSERT_EQ(1u, gravity->getChildren().size());
    EXPECT_EQ(ForceNodeType, u32(gravity->getChildren().begin()->getType()));
    // The scene animates and draws.
    manager->getRootSceneNode()->addChild(root.get());
    // Five steps of 33 units each. Nothing is compared here; the point is that updating and
    // drawing with particles and forces present runs through.
    for (u32 t = 0; t < 5; ++t) {
        manager->update(33.f, false);
        manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
    }
    root->remove();
}

// The factory prepares each particle node by its emitter record, as the scene builder reaches
// it: a classic record by its render kind and the shape record's kind, lock flags and
// orientation mode; a newer record by its render kind and orientation record. A node the
// factory leaves alone has no system; billboards get orientation settings only as the record
// asks; a locked axis is stored at half its unit length.
TEST_F(ModelMorph, EmitterRecordsDecideHowTheFactoryPreparesEachParticleNode)
{
    typedef core::vector3df V;
    const V defaultAxis0(0.5f, 0, 0), defaultAxis1(0, 0.5f, 0);
    struct SCase
    {
        const char* id;
        bool newer;
        u32 renderKind;
        // Classic shape record: kind, lock flags, mode; newer orientation record: enabled,
        // mode, second flag, lock axis 0, lock axis 1 (by the same five numbers).
        u32 a, b, c, d, e;
        // The node whose mesh becomes the particle, used by render kind 2 only. "left" exists in
        // the quad scene, "nowhere" does not.
        const char* nodeReference;
        // Expected: whether the system exists, its billboard flag, the particle mesh's index
        // count (0: the shared billboard quad or none), the locks with their axes, the two
        // flags.
        bool system;
        bool billboards;
        u32 meshIndices;
        bool lock0, lock1;
        V axis0, axis1;
        bool velocityAligned, localAxes;
    };
    // The axes are written as (2, 0, 0) and (0, 0, 4). Each is brought to unit length and halved,
    // so the original lengths leave no trace.
    const V x(0.5f, 0, 0), z(0, 0, 0.5f), none(0, 0, 0);
    // In classic rows a is the shape kind: 3 and 4 give billboards, 1 and 2 a mesh of 36 indices.
    // In mode 1 the flags decide which axes lock: 6 locks both, 1 locks neither. An unknown mode
    // such as 9 locks nothing even with flags 6, and flags 0 make the mode irrelevant.
    const SCase cases[] = {
        // Classic billboards: the lock flags 0 hide the mode.
        {"plain", false, 0, 3, 0, 1, 0, 0, "", true, true, 0, false, false, defaultAxis0, defaultAxis1, false, false},
        {"mode1Both", false, 0, 4, 6, 1, 0, 0, "", true, true, 0, true, true, x, z, false, false},
        {"mode1Neither", false, 0, 3, 1, 1, 0, 0, "", true, true, 0, false, false, defaultAxis0, defaultAxis1, false, false},
        {"mode2", false, 0, 3, 2, 2, 0, 0, "", true, true, 0, false, true, defaultAxis0, z, false, false},
        {"mode3", false, 0, 3, 1, 3, 0, 0, "", true, true, 0, false, true, defaultAxis0, defaultAxis1, true, false},
        {"zeroAxis", false, 0, 3, 2, 2, 1, 0, "", true, true, 0, false, true, defaultAxis0, none, false, false},
        {"mode9", false, 0, 4, 6, 9, 0, 0, "", true, true, 0, false, false, defaultAxis0, defaultAxis1, false, false},
        // Classic mesh particles and kinds that build nothing.
        {"quads", false, 0, 2, 0, 0, 0, 0, "", true, false, 36, false, false, defaultAxis0, defaultAxis1, false, false},
        {"cube", false, 0, 1, 0, 0, 0, 0, "", true, false, 36, false, false, defaultAxis0, defaultAxis1, false, false},
        {"kind5", false, 0, 5, 6, 1, 0, 0, "", false, false, 0, false, false, defaultAxis0, defaultAxis1, false, false},
        {"render1", false, 1, 3, 6, 1, 0, 0, "", false, false, 0, false, false, defaultAxis0, defaultAxis1, false, false},
        {"geometry", false, 2, 0, 0, 0, 0, 0, "left", true, false, 6, false, false, defaultAxis0, defaultAxis1, false, false},
        {"noGeometry", false, 2, 0, 0, 0, 0, 0, "nowhere", false, false, 0, false, false, defaultAxis0, defaultAxis1, false, false},
        // Newer billboards: a disabled record whatever its mode, then modes 0, 1 and 2.
        {"nDisabled", true, 0, 0, 1, 1, 1, 1, "", true, true, 0, false, false, defaultAxis0, defaultAxis1, false, false},
        {"nMode0", true, 0, 1, 0, 0, 0, 0, "", true, true, 0, false, true, defaultAxis0, defaultAxis1, true, false},
        {"nMode1", true, 0, 1, 1, 0, 0, 0, "", true, true, 0, false, true, defaultAxis0, z, false, false},
        {"nMode2Axis0", true, 0, 1, 2, 0, 1, 0, "", true, true, 0, true, false, x, defaultAxis1, false, false},
        {"nMode2Axis1", true, 0, 1, 2, 1, 0, 1, "", true, true, 0, false, true, defaultAxis0, z, false, true},
        // Newer mesh particles get no mesh from the factory; other kinds nothing.
        {"nMesh", true, 1, 1, 1, 0, 0, 0, "", true, false, 0, false, false, defaultAxis0, defaultAxis1, false, false},
        {"nKind2", true, 2, 1, 1, 0, 0, 0, "", false, false, 0, false, false, defaultAxis0, defaultAxis1, false, false},
    };
    // The quad scene is the starting point because the row "geometry" needs its node "left" as the
    // source of a mesh.
    mf::SModelDesc d = mf::QuadScene();
    mf::SNodeDesc holder;
    holder.id = "holder";
    for (const SCase& c : cases) {
        mf::SParticleInstanceDesc instance;
        instance.reference = std::string("#") + c.id;
        // The five numbers of a row mean different fields in the two kinds of record, so they are
        // spread out here. The instance type, 10 or 9, has to match the list the record is put
        // into.
        if (c.newer) {
            mf::SVNPSEmitterDesc e;
            e.id = c.id;
            e.renderKind = u8(c.renderKind);
            e.orientation.enabled = u8(c.a);
            e.orientation.mode = u8(c.b);
            e.orientation.secondFlag = u8(c.c);
            e.orientation.lockAxis0 = u8(c.d);
            e.orientation.lockAxis1 = u8(c.e);
            e.orientation.axis0[0] = 2;  // (2, 0, 0) and (0, 0, 4): scaled to half a unit
            e.orientation.axis0[1] = 0;
            e.orientation.axis1[1] = 0;
            e.orientation.axis1[2] = 4;
            d.vnpsEmitters.push_back(e);
            instance.type = 10;
        } else {
            mf::SEmitterDesc e;
            e.id = c.id;
            e.renderKind = c.renderKind;
            e.shapeRecord.kind = c.a;
            e.shapeRecord.lockFlags = c.b;
            e.shapeRecord.orientationMode = c.c;
            e.shapeRecord.axis0[0] = 2;
            e.shapeRecord.axis1[1] = 0;
            // This one row writes a zero axis. It has no direction to normalise, so a zero vector
            // is expected while the lock stays on.
            e.shapeRecord.axis1[2] = std::strcmp(c.id, "zeroAxis") == 0 ? 0.f : 4.f;
            e.nodeReference = c.nodeReference;
            d.emitters.push_back(e);
            instance.type = 9;
        }
        holder.particleInstances.push_back(instance);
    }
    d.nodes.push_back(holder);
    ASSERT_TRUE(mf::WriteBytes("factory.bdae", mf::WriteModelFile(d)));
    CColladaDatabase db("factory.bdae");
    intrusive_ptr<CRootSceneNode> root(db.constructScene(driver.get()), false);
    ASSERT_TRUE(root);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.id);
        scene::ISceneNode* node = root->getParticleSystem(c.id);
        ASSERT_TRUE(node);
        ps::IParticleContext<ps::SParticle>* classic = nullptr;
        ps::IParticleContext<ps::VNPSParticle>* newer = nullptr;
        intrusive_ptr<scene::CMeshBuffer>* mesh = nullptr;
        if (c.newer) {
            // The cast is unchecked and relies on the row's flag agreeing with the instance type
            // chosen when the file was written.
            newer = static_cast<CVantryNewParticleSystemSceneNode*>(node)->getSystem();
            if (newer)
                mesh = newer->getParameter<intrusive_ptr<scene::CMeshBuffer>>("RenderMesh");
        } else {
            classic = static_cast<CParticleSystemSceneNode*>(node)->getSystem();
            if (classic)
                mesh = classic->getParameter<intrusive_ptr<scene::CMeshBuffer>>("RenderMesh");
        }
        // A missing system is the sign that the factory left the node alone. The node itself still
        // exists and is registered, as the check above shows.
        ASSERT_EQ(c.system, classic || newer);
        if (!c.system)
            continue;
        const bool* locks = classic ? classic->AxisLock : newer->AxisLock;
        const V* axes = classic ? classic->Axis : newer->Axis;
        EXPECT_EQ(c.lock0, locks[0]);
        EXPECT_EQ(c.lock1, locks[1]);
        EXPECT_EQ(c.axis0, axes[0]);
        EXPECT_EQ(c.axis1, axes[1]);
        EXPECT_EQ(c.velocityAligned, classic ? classic->VelocityAligned : newer->VelocityAligned);
        EXPECT_EQ(c.localAxes, classic ? classic->LocalAxes : newer->LocalAxes);
        // The parameter has to exist in each prepared system. Whether the buffer pointer inside it
        // is set is a separate matter, and it stays null for newer mesh particles.
        ASSERT_TRUE(mesh);
        if (c.billboards) {
            // The quad the class shares.
            EXPECT_TRUE(*mesh);
        } else if (c.meshIndices == 0) {
            EXPECT_FALSE(*mesh);
        } else {
            ASSERT_TRUE(*mesh);
            EXPECT_EQ(c.meshIndices, (*mesh)->Primitives.IndexCount);
        }
    }
}

// Checks the mesh made for crossed quads: three planes through the origin, each with one quad per
// side.
TEST_F(ModelMorph, CrossedQuadsLieInThreePlanes)
{
    intrusive_ptr<scene::CMeshBuffer> b = createCrossedQuadsBuffer(driver.get());
    ASSERT_TRUE(b);
    // Six quads of two triangles make 36 indices, and four vertices each make 24. No vertices are
    // shared between the sides, because their normals differ.
    EXPECT_EQ(36u, b->Primitives.IndexCount);
    EXPECT_EQ(24u, b->VertexStreams->getVertexCount());
    const video::SVertexStream* p = b->VertexStreams->getStream(video::EVA_POSITION);
    const video::SVertexStream* n = b->VertexStreams->getStream(video::EVA_NORMAL);
    const u8* data = static_cast<const u8*>(p->Buffer->getData());
    const u16* indices = static_cast<const u16*>(b->Primitives.IndexBuffer->getData());
    for (u32 v = 0; v < 24; ++v) {
        const f32* pos = reinterpret_cast<const f32*>(data + v * p->Stride + p->Offset);
        const f32* nor = reinterpret_cast<const f32*>(data + v * n->Stride + n->Offset);
        // Eight vertices per plane: 0 to 7 give axis 2, 8 to 15 axis 1 and 16 to 23 axis 0.
        const u32 axis = 2 - v / 8; // z = 0, y = 0, x = 0 planes
        EXPECT_EQ(0.f, pos[axis]) << v;
        // Within a plane the first four vertices face the positive side and the next four the
        // negative side.
        EXPECT_EQ((v / 4) % 2 ? -1.f : 1.f, nor[axis]) << v;
    }
    // Entry 30 begins the sixth quad, whose vertices start at 5 x 4 = 20; the last index is the
    // last vertex, 23.
    EXPECT_EQ(20, indices[30]);
    EXPECT_EQ(23, indices[35]);
}

} // namespace

// Light parameters of materials and renderers named by URL, resolved at the end of scene
// construction on written files: a light of the model's own scene is found in the root without
// asking the factory; any other URL goes to the factory, whose default looks the name (after
// the first '#', or the whole URL) up among the nodes of the device's scene and accepts only
// a light node; an unresolved URL is logged and leaves the parameter as it was.
namespace {

// A factory that records the light lookups it is asked for and answers as the default.
class CRecordingFactory : public CColladaFactory
{
public:
    // One lookup as it was asked: the flag tells the form for renderers from the form for
    // materials, and the rest are the arguments unchanged.
    struct SCall
    {
        bool renderer;
        u16 parameter;
        u32 index;
        std::string url;
    };
    scene::ISceneNode* getExternalLightSceneNode(const intrusive_ptr<const video::CMaterial>& m,
                                                 u16 parameter, u32 index,
                                                 const char* url) override
    {
        // Noted before the default lookup runs, so a URL that finds nothing is in the list as
        // well.
        Calls.push_back({false, parameter, index, url});
        return CColladaFactory::getExternalLightSceneNode(m, parameter, index, url);
    }
    scene::ISceneNode*
    getExternalLightSceneNode(const intrusive_ptr<const video::CMaterialRenderer>& r,
                              u16 parameter, u32 index, const char* url) override
    {
        Calls.push_back({true, parameter, index, url});
        return CColladaFactory::getExternalLightSceneNode(r, parameter, index, url);
    }
    std::vector<SCall> Calls;
};

// Fixture for lights named by URL. The scene that outside lights are searched in is a global
// setting, so it is set here and must be taken back at the end.
class LightURLs : public ov::test::CModelFolderTest
{
protected:
    LightURLs() : CModelFolderTest("light_urls") {}
    void SetUp() override
    {
        vantry::init();
        CModelFolderTest::SetUp();
        driver.reset(new video::CNullDriver(static_cast<IDevice*>(nullptr)), false);
        manager.reset(new scene::CSceneManager(driver.get(), fs, nullptr, nullptr, nullptr), false);
        // From here on the default factory looks for outside lights in this manager's tree.
        setExternalLightScene(manager.get());
        ASSERT_TRUE(mf::WriteBytes("lit.bdae", mf::WriteModelFile(mf::LitScene())));
        ASSERT_TRUE(mf::WriteBytes("street.bdae", mf::WriteModelFile(mf::StreetScene())));
        // A small effect with one pass. Building it reveals where the driver's shader counter
        // stands.
        mf::SModelDesc probe;
        mf::SEffectDesc e;
        e.id = "fxProbe";
        e.profiles[0].techniques.push_back({"solid", {mf::SPassDesc()}});
        probe.effectBodies.push_back(e);
        ASSERT_TRUE(mf::WriteBytes("probe.bdae", mf::WriteModelFile(probe)));
    }

    // The null driver names each pass shader of an effect by a running counter and reuses a
    // shader registered under that name: the shader of the next effect pass is made here, with
    // the light uniform "key" that the lit effect binds its parameter to.
    void prepareLitShader()
    {
        CColladaDatabase probe("probe.bdae");
        intrusive_ptr<video::CMaterialRenderer> r =
            probe.constructEffect(driver.get(), "fxProbe", nullptr);
        ASSERT_TRUE(r && r->getPassShader(0, 0));
        // If the probe's shader is named "7", the next pass built will ask for "8", so that shader
        // is registered in advance. No other effect may be built between this step and the lit
        // model, or the numbers no longer meet.
        const int next = std::atoi(r->getPassShader(0, 0)->getName().c_str()) + 1;
        test::addShader(driver.get(), std::to_string(next).c_str(),
                        {{"key", video::ESPT_LIGHT, video::ESPVT_LIGHT, 2, 0}});
    }
    void TearDown() override
    {
        // Comes before the manager is released, since the global would otherwise point to a
        // manager that no longer exists.
        setExternalLightScene(nullptr);
        manager.reset();
        driver->clearImplementationDependentData();
        driver.reset();
        CModelFolderTest::TearDown();
    }

    // The street model, built and added to the device's scene.
    video::CLight* addStreet()
    {
        // The scene's reference passes to the device's tree, and the light returned is a bare
        // pointer that lives as long as the tree does. Null means that the model was not built or
        // has no light, so callers check it.
        CColladaDatabase db("street.bdae");
        CRootSceneNode* street = db.constructScene(driver.get());
        if (!street || street->getLights().empty())
            return nullptr;
        manager->getRootSceneNode()->addChild(street);
        street->drop();
        return street->getLights()[0]->getLight().get();
    }

    // Reads one element of a light parameter by name. The result is a bare pointer for comparison;
    // the material keeps the light alive. An element that was not resolved gives null.
    static video::CLight* lightOf(const video::CMaterial& m, const char* parameter, u32 element)
    {
        const u16 id = m.getMaterialRenderer()->getParameterID(parameter, 0);
        intrusive_ptr<video::CLight> light;
        m.getParameter(id, element, light);
        return light.get();
    }

    test::CCapturingLogger log;
    intrusive_ptr<video::CNullDriver> driver;
    intrusive_ptr<scene::CSceneManager> manager;
};

// Counts the messages that equal the text exactly, so one report per failed URL can be told from
// repeated ones.
u32 countLogged(const test::CCapturingLogger& log, const char* text)
{
    u32 n = 0;
    for (const test::SLoggedMessage& m : log.messages())
        n += m.Text == text ? 1 : 0;
    return n;
}

} // namespace

// Follows each URL of the lit model to its light. The street comes first, because outside lights
// must be in the device's scene before the model is built, and the shader is prepared last so that
// its number is still the next one.
TEST_F(LightURLs, OwnLightsFirstThenTheDevicesSceneThroughTheFactory)
{
    video::CLight* street = addStreet();
    ASSERT_NE(nullptr, street);
    prepareLitShader();
    CRecordingFactory factory;
    CColladaDatabase db("lit.bdae", &factory);
    ASSERT_TRUE(db.isValid());
    CRootSceneNode* root = db.constructScene(driver.get());
    ASSERT_NE(nullptr, root);
    ASSERT_EQ(1u, root->getLights().size());
    video::CLight* sun = root->getLights()[0]->getLight().get();
    ASSERT_NE(sun, street);

    struct SExpect
    {
        const char* material;
        u32 element;
        video::CLight* light;
    };
    // Element by element: "matOwn" names the model's sun and then the street light. In "matCased"
    // the URL "#SUN" finds nothing, because the model's own lookup is sensitive to case and the
    // device's scene holds no light of that name.
    const SExpect expected[] = {
        {"matOwn", 0, sun},         {"matOwn", 1, street},      {"matWhole", 0, street},
        {"matWhole", 1, sun},       {"matMissing", 0, nullptr}, {"matMissing", 1, nullptr},
        {"matCased", 0, nullptr},   {"matCased", 1, street},
    };
    for (const SExpect& e : expected) {
        intrusive_ptr<video::CMaterial> m = root->getMaterial(e.material, nullptr);
        ASSERT_TRUE(m) << e.material;
        EXPECT_EQ(e.light, lightOf(*m, "key", e.element)) << e.material << " " << e.element;
    }
    // The renderer's defaults name the street light and the model's own.
    intrusive_ptr<video::CMaterial> any = root->getMaterial("matOwn", nullptr);
    const video::CMaterialRenderer& renderer = *any->getMaterialRenderer();
    const u16 key = renderer.getParameterID("key", 0);
    ASSERT_NE(nullptr, renderer.getParameterDef(key));
    EXPECT_EQ(video::ESPT_LIGHT, renderer.getParameterDef(key)->Type);
    // The renderer has values of its own for the same parameter. They are resolved like those of
    // the materials.
    intrusive_ptr<video::CLight> defaults[2];
    renderer.getParameter(key, 0, defaults[0]);
    renderer.getParameter(key, 1, defaults[1]);
    EXPECT_EQ(street, defaults[0].get());
    EXPECT_EQ(sun, defaults[1].get());

    // "#sun" was found in the scene itself: the factory was asked only for the other URLs,
    // with the whole URL, the parameter and the element.
    std::vector<std::string> asked;
    // Each call becomes one line of text. The first number is 1 when the parameter asked for is
    // "key", the second is the element.
    for (const CRecordingFactory::SCall& c : factory.Calls)
        asked.push_back(std::string(c.renderer ? "renderer " : "material ") +
                        std::to_string(c.parameter == key) +
                        " " + std::to_string(c.index) + " " + c.url);
    std::vector<std::string> wanted = {
        "material 1 1 #street", "material 1 0 street",      "material 1 0 #watch",
        "material 1 1 #nowhere", "material 1 0 #SUN",      "material 1 1 lamp#street",
        "renderer 1 0 #street"};
    // Both lists are sorted, so the order in which the URLs are resolved is not part of the
    // expectation.
    std::sort(asked.begin(), asked.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(wanted, asked);
    // Three URLs stay unresolved, each reported once.
    EXPECT_EQ(3u, countLogged(log, "failed to resolve light parameter"));
    root->drop();
}

TEST_F(LightURLs, WithoutTheDevicesSceneOnlyOwnLightsResolve)
{
    addStreet();
    prepareLitShader();
    // The street stays in the manager's tree but can no longer be reached, so the same URLs now
    // fail for want of a scene to search.
    setExternalLightScene(nullptr);
    CColladaDatabase db("lit.bdae");
    CRootSceneNode* root = db.constructScene(driver.get());
    ASSERT_NE(nullptr, root);
    video::CLight* sun = root->getLights()[0]->getLight().get();
    intrusive_ptr<video::CMaterial> own = root->getMaterial("matOwn", nullptr);
    ASSERT_TRUE(own);
    EXPECT_EQ(sun, lightOf(*own, "key", 0));
    // The element that found the street light in the test before is left empty here, while the
    // model's own light is still found.
    EXPECT_EQ(nullptr, lightOf(*own, "key", 1));
    // Every URL that names no light of the model: seven, the renderer's "#street" among them.
    EXPECT_EQ(7u, countLogged(log, "failed to resolve light parameter"));
    root->drop();
}

// The database asks its own factory for a light outside the model, with the material's or the
// renderer's form and every argument unchanged, and answers what the factory finds; a database
// without a factory finds none.
TEST_F(LightURLs, TheDatabaseAsksItsFactoryForExternalLights)
{
    video::CLight* street = addStreet();
    ASSERT_NE(nullptr, street);
    CRecordingFactory factory;
    CColladaDatabase db("lit.bdae", &factory);
    ASSERT_TRUE(db.isValid());
    // Empty pointers are enough: their type selects the form for materials or for renderers, and
    // the lookup goes by the URL.
    const intrusive_ptr<const video::CMaterial> material;
    const intrusive_ptr<const video::CMaterialRenderer> renderer;
    scene::ISceneNode* a = db.getExternalLightSceneNode(material, 3, 1, "#street");
    scene::ISceneNode* b = db.getExternalLightSceneNode(renderer, 7, 2, "file.bdae#watch");
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(street, static_cast<scene::CLightSceneNode*>(a)->getLight().get());
    // The name "watch" does not lead to a light node, so the answer is null, and the call is
    // recorded all the same.
    EXPECT_EQ(nullptr, b);
    ASSERT_EQ(2u, factory.Calls.size());
    EXPECT_FALSE(factory.Calls[0].renderer);
    EXPECT_EQ(3, factory.Calls[0].parameter);
    EXPECT_EQ(1u, factory.Calls[0].index);
    EXPECT_EQ("#street", factory.Calls[0].url);
    EXPECT_TRUE(factory.Calls[1].renderer);
    EXPECT_EQ(7, factory.Calls[1].parameter);
    EXPECT_EQ(2u, factory.Calls[1].index);
    EXPECT_EQ("file.bdae#watch", factory.Calls[1].url);
    // Opened on the same loaded file but with no factory, so there is nobody to ask and the answer
    // is null even for a URL that was found before.
    const CColladaDatabase none(db.getResFile(), nullptr);
    EXPECT_EQ(nullptr, none.getExternalLightSceneNode(material, 0, 0, "#street"));
}

// The default lookup by itself: the name after the first '#' or the whole URL, compared
// without regard to case as every UID search of the scene is; only light nodes answer.
TEST_F(LightURLs, DefaultLookupTable)
{
    video::CLight* street = addStreet();
    ASSERT_NE(nullptr, street);
    CColladaFactory factory;
    const intrusive_ptr<const video::CMaterial> none;
    struct SCase
    {
        const char* url;
        bool found;
    };
    // The first three URLs reduce to the same name, "street". The upper-case form matches as well,
    // unlike the lookup among a model's own lights, which distinguishes case.
    const SCase cases[] = {
        {"#street", true}, {"street", true}, {"file.bdae#street", true}, {"#watch", false},
        {"#post", false},  {"#", false},     {"", false},                {"#STREET", true},
    };
    for (const SCase& c : cases) {
        scene::ISceneNode* node = factory.getExternalLightSceneNode(none, 0, 0, c.url);
        EXPECT_EQ(c.found, node != nullptr) << c.url;
        if (node) {
            EXPECT_EQ(street, static_cast<scene::CLightSceneNode*>(node)->getLight().get());
        }
    }
    // A null URL is accepted and finds nothing.
    EXPECT_EQ(nullptr, factory.getExternalLightSceneNode(none, 0, 0, nullptr));
}
