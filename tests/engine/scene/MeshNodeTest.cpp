/*
 * Draws mesh scene nodes through a recording driver and compares the materials that were drawn, in
 * order, with the expected trace. makeMesh builds a mesh from a string of kinds and names each
 * material after its kind and position, so a trace entry such as "b1" tells which buffer was
 * drawn; addMeshNode hangs the mesh in the scene. The drawing tests go in the order camera, node,
 * update, drawAll, log. Other tests leave drawing out and check what the node takes from its mesh,
 * what a clone gets, how the shadow flag spreads and which mesh names are refused.
 */
#include "SceneTestSupport.h"

#include "engine/io/CAttributes.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/IShadowReceiverTarget.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::scene;
using test::SSceneFixture;
using test::Trace;
using test::drawsOf;

namespace {

// A buffer of 24 positions (more than the driver batches) drawn as one triangle.
intrusive_ptr<CMeshBuffer> makeBuffer(video::IVideoDriver* driver)
{
    const u32 vertices = 24;
    float* p = new float[3 * vertices];
    // Values run from -3 to 3: the first three positions are (-3, -2, -1), (0, 1, 2) and (3, -3,
    // -2), so the bounding box has a real extent.
    for (u32 i = 0; i < 3 * vertices; ++i)
        p[i] = float(i % 7) - 3.0f;
    intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(0u);
    // The last argument hands the array to the buffer, so it is not deleted here; 12 is the size
    // of three floats.
    streams->setupStreams(driver->createBuffer(video::EBT_VERTEX, video::EBU_STATIC, 12 * vertices, p, true),
                          video::EVAM_POSITION);
    streams->setVertexCount(vertices);
    u16* indices = new u16[3]{0, 1, 2};
    intrusive_ptr<video::IBuffer> index =
        driver->createBuffer(video::EBT_INDEX, video::EBU_STATIC, 6, indices, true);
    // Three indices are drawn, but the vertex range is 0 to 24, so the driver sees a 24-vertex
    // draw.
    return adopt(new CMeshBuffer(
        streams, video::CPrimitiveStream(index, video::EPT_TRIANGLES, 0, 3, 0, vertices, video::EIT_16BIT), 0));
}

// A mesh of buffers whose materials are named after them: 's' solid, 'b' blending, '0' none.
intrusive_ptr<CMesh> makeMesh(SSceneFixture& f, const char* kinds)
{
    intrusive_ptr<CMesh> mesh = adopt(new CMesh());
    int n = 0;
    for (const char* k = kinds; *k; ++k, ++n) {
        const std::string name = std::string(1, *k) + std::to_string(n);
        intrusive_ptr<video::CMaterial> material =
            *k == 's' ? f.Materials.solid(name.c_str())
                      : (*k == 'b' ? f.Materials.blend(name.c_str()) : nullptr);
        mesh->addMeshBuffer(makeBuffer(f.Driver.get()), material, nullptr);
    }
    // addMeshBuffer leaves the box alone, so it has to be computed once the buffers are in.
    mesh->recalculateBoundingBox();
    return mesh;
}

CMeshSceneNode* addMeshNode(SSceneFixture& f, const intrusive_ptr<IMesh>& mesh,
                            ISceneNode* parent = nullptr)
{
    CMeshSceneNode* node = new CMeshSceneNode(mesh, -1, core::vector3df(0, 0, 10),
                                              core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1));
    (parent ? parent : f.Manager->getRootSceneNode())->addChild(node);
    // The parent now holds the node, so the returned pointer is borrowed and ends with the node's
    // place in the scene.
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
    for (const Row& r : rows) {
        SCOPED_TRACE(r.buffers);
        SSceneFixture f;
        test::CTestCamera* camera = f.addCamera();
        (void)camera;
        if (r.caster) {
            // A target that draws the casters once, from the main camera.
            struct CTarget : IShadowReceiverTarget
            {
                s32 getPassCount() override { return 1; }
                void selectPass(s32) override {}
                void begin(video::IVideoDriver*) override {}
                void beginPass(video::IVideoDriver*) override {}
                void endPass(video::IVideoDriver*) override {}
            };
            intrusive_ptr<CTarget> target(new CTarget, false);
            // Needs addCamera() to have run, or there is no active camera to take.
            target->Camera = f.Manager->getActiveCamera();
            f.Manager->addShadowReceiverTarget(target);
        }
        CMeshSceneNode* node = addMeshNode(f, makeMesh(f, r.buffers));
        node->setNodeHierarchyAsShadowCaster(r.caster);
        f.Manager->update(0, false);
        f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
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
    // No update follows this change, so the second drawAll alone must sort the buffer by its new
    // material.
    mesh->setMaterial(0, f.Materials.blend("now blending"), nullptr);
    f.Log.clear();
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    EXPECT_EQ((Trace{"s1", "now blending"}), drawsOf(f.Log));
}

TEST(MeshNode, WithoutAMeshNothingIsFiledAndCullingStaysSafe)
{
    SSceneFixture f;
    f.addCamera();
    CMeshSceneNode* node = addMeshNode(f, nullptr);
    EXPECT_EQ(EAC_FRUSTUM_BOX, node->getAutomaticCulling());
    // With no mesh the box is the single point at the origin, so culling still has a defined box
    // to test.
    EXPECT_EQ(core::aabbox3df(core::vector3df(0, 0, 0)), node->getBoundingBox());
    EXPECT_EQ(0u, node->getMaterialCount());
    EXPECT_EQ(nullptr, node->getMaterial(0));
    f.Manager->update(0, false);
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    EXPECT_TRUE(drawsOf(f.Log).empty());
    // false means the pointer takes over the reference that clone() returned instead of adding
    // one.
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
    // The clone gets a mesh object of its own, so replacing a material there leaves the source's
    // entry alone.
    EXPECT_NE(intrusive_ptr<IMesh>(mesh), copied);
    EXPECT_EQ(2u, copied->getMeshBufferCount());
    EXPECT_EQ(core::vector3df(0, 0, 10), copy->getPosition());
}

TEST(MeshNode, ShadowCasterMarksMeshNodesThroughPlainNodes)
{
    SSceneFixture f;
    CMeshSceneNode* top = addMeshNode(f, nullptr);
    CEmptySceneNode* group = new CEmptySceneNode(-1);
    top->addChild(group);
    group->drop();
    CMeshSceneNode* below = addMeshNode(f, nullptr, group);
    top->setNodeHierarchyAsShadowCaster(true);
    EXPECT_TRUE(top->getFlag(ISceneNode::EF_SHADOW_CASTER));
    // The plain node keeps its flag clear but still passes the call on to its children.
    EXPECT_FALSE(group->getFlag(ISceneNode::EF_SHADOW_CASTER));
    EXPECT_TRUE(below->getFlag(ISceneNode::EF_SHADOW_CASTER));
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
    // The third name goes down one folder and up two, so it leaves the starting folder although it
    // does not begin with "..". After each name the node must still hold its old mesh.
    for (const char* name : {"/etc/passwd", "../outside.obj", "models/../../x.obj", "", "missing.obj"}) {
        SCOPED_TRACE(name);
        set->setAttribute("Mesh", name);
        node->deserializeAttributes(set.get(), nullptr);
        EXPECT_EQ(intrusive_ptr<IMesh>(mesh), node->getMesh());
    }
}
