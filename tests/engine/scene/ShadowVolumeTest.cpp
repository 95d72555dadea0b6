/*
 * Checks the shadow volumes that CShadowVolumeSceneNode builds from small hand-made meshes: index
 * counts, extruded positions, winding, slot reuse, choice of lights, drawing order and the saved
 * file. Helpers turn position and index lists into a mesh and place a light in the driver;
 * updateShadowVolumes then builds the volumes, which the tests read through getVolume. Mesh, light
 * and the parent's absolute transform must be set before the update, or the save with its flag
 * set, that is meant to see them. Saved bytes are compared with typed ones or decoded by
 * parseVolumeFile, which shares no code with the writer. The shadow nodes share one static
 * material, so a scene has to end before a test can expect that material to be null.
 */
#include "SceneTestSupport.h"

#include "engine/io/CMemoryWriteFile.h"
#include "engine/scene/CAnimatedMeshSceneNode.h"
#include "engine/scene/CBatchMesh.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CShadowVolumeSceneNode.h"
#include "engine/scene/SAnimatedMesh.h"
#include "engine/video/CLight.h"
#include "engine/video/CMaterialRenderer.h"
#include "tests/support/CapturingLogger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace vantry;
using namespace vantry::scene;
using core::vector3df;

namespace {

// Packs the positions into a single stream of three floats (12 bytes) per vertex and the indices
// into a 16-bit triangle list. Indices must lie below positions.size(), which the primitive stream
// gets as its exclusive vertex end.
intrusive_ptr<CMeshBuffer> makeShadowBuffer(video::IVideoDriver* driver, const std::vector<vector3df>& positions,
                                      const std::vector<u16>& indices)
{
    // Both arrays come from new[] and are not freed here; they go to createBuffer with its last
    // argument true.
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
    // adopt takes over the reference that new created, so the returned pointer is the only holder
    // of the mesh buffer.
    return adopt(new CMeshBuffer(streams,
                                 video::CPrimitiveStream(index, video::EPT_TRIANGLES, 0, u32(indices.size()),
                                                         0, u32(positions.size()), video::EIT_16BIT),
                                 0));
}

// Collects the buffers in the given order, which is also the order in which their volumes take
// slots. The box is recalculated last because it depends on the buffers already added.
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
    // The cross product of the first two edges, (0, 0, 1) x (1, 0, 0), is (0, 1, 0), so a light
    // above y = 0 sees the lit side. The shift moves the triangle along X and lets tests tell
    // several buffers apart by their first vertex.
    return makeShadowBuffer(driver, {{shift, 0, 0}, {shift, 0, 1}, {shift + 1, 0, 0}}, {0, 1, 2});
}

// A closed cube of 8 shared corners, faces wound outwards (lit from outside).
intrusive_ptr<CMeshBuffer> cube(video::IVideoDriver* driver)
{
    // Corners are shared between faces, so each edge joins exactly two triangles. The silhouette
    // types need that to drop the edges between two lit faces; with separate corners per face
    // those edges would look open.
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

// Adds a light to the driver, where the next volume update finds it. The vector is a position for
// all types but the directional one, for which it fills the third matrix column instead.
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
        // The elements above are written one by one, so the matrix is told explicitly that it is
        // no longer the identity.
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

// Counts the logged messages that begin with "Shadow volume". Searching backwards from position 0
// can match at the start only, so a message with these words further on is not counted.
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
    SShadowScene() { Parent = add("caster"); }
    // Hangs a new shadow node under Parent. Dropping the creating reference leaves the parent as
    // the only holder, so the returned pointer is valid only while the node stays attached.
    CShadowVolumeSceneNode* addShadow(const intrusive_ptr<const IMesh>& mesh, u8 type, f32 extrusion = 100)
    {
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
        u8 Type;
        u32 Triangle;
        u32 Cube;
    };
    // Triangle: 3 sides (18), caps 6. Cube lit from above: two lit faces; facing triangles
    // extrude all 6 of their edges, the silhouette only the 4 of the top's rim; caps 2 x 6.
    const SCase cases[] = {
        {0x01, 18, 36}, {0x02, 24, 48}, {0x04, 18, 24}, {0x08, 24, 36},
        {0x10, 18, 36}, {0x20, 24, 48}, {0x40, 18, 24}, {0x80, 24, 36},
    };
    // Each type gets a scene of its own, so a single light and fresh slots stand behind every
    // count.
    for (const SCase& c : cases) {
        SCOPED_TRACE(int(c.Type));
        SShadowScene s;
        // The light is above the cube and inside its X and Z range, so only the two +Y triangles
        // face it. That gives 2 x 3 edges x 6 = 36 side indices for the facing types and 4 x 6 =
        // 24 for the silhouette ones.
        addLight(s.Driver.get(), vector3df(0.25f, 10, 0.25f));
        CShadowVolumeSceneNode* tri = s.addShadow(makeShadowMesh({triangle(s.Driver.get())}), c.Type);
        CShadowVolumeSceneNode* box = s.addShadow(makeShadowMesh({cube(s.Driver.get())}), c.Type);
        // The second round runs on slots that are already filled: counts must be set anew, not
        // added to those of the first update.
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
    // Slots are interleaved: vertex k is at 2k and its extruded copy at 2k + 1. For (0, 0, 1) the
    // copy is (0, 0, 1) + 2 x (0, -10, 1) = (0, -20, 3), so the distance to the light scales the
    // extrusion.
    EXPECT_EQ(vector3df(0, -20, 0), v.Vertices[1]);
    EXPECT_EQ(vector3df(0, -20, 3), v.Vertices[3]);
    EXPECT_EQ(vector3df(3, -20, 0), v.Vertices[5]);
    // Edges (a, b), (b, c), (c, a) keep the face's order: quads (p, p+1, q), (q, p+1, q+1).
    EXPECT_EQ((std::vector<u16>{0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5, 4, 5, 0, 0, 5, 1}),
              std::vector<u16>(v.Indices.begin(), v.Indices.begin() + 18));
    // The range end is exclusive: the highest index used is 5, the copy of the third vertex.
    EXPECT_EQ(0, v.RangeStart);
    EXPECT_EQ(6, v.RangeEnd);
    EXPECT_EQ(6u, v.Primitives.VertexEnd);

    // Depth fail: caps, normalised extrusion, and the front vertices 0.5 away from the light.
    CShadowVolumeSceneNode* fail = s.addShadow(makeShadowMesh({triangle(s.Driver.get())}), 0x20, 2);
    fail->updateShadowVolumes();
    const CShadowVolumeSceneNode::SShadowVolume& f = fail->getVolume(0);
    EXPECT_EQ(vector3df(0, -0.5f, 0), f.Vertices[0]);
    // The sides extrude the moved vertices again, normalised: 2 beyond -0.5.
    EXPECT_EQ(vector3df(0, -2.5f, 0), f.Vertices[1]);
    // The ray from the light to (0, 0, 1) is slanted, so this vertex moves in both Y and Z. Only
    // the length of its move, 0.5, is checked, with a tolerance for the square root.
    const vector3df bent = f.Vertices[2] - vector3df(0, 0, 1);
    EXPECT_NEAR(0.5f, bent.getLength(), 1e-5f);
    // The caps come before the sides in the index array. The front cap keeps the face's order 0,
    // 2, 4, while the back cap takes the copies in reverse, 1, 5, 3, so that it faces the other
    // way.
    EXPECT_EQ((std::vector<u16>{0, 2, 4, 1, 5, 3}), std::vector<u16>(f.Indices.begin(), f.Indices.begin() + 6));

    // A directional light extrudes by direction * E; an edge-on face counts as lit.
    s.Driver->deleteAllDynamicLights();
    // The point light had to go first, because the null driver reads back only the first dynamic
    // light. The copies move against the given vector: with (1, 0, 0) and extrusion 2, the vertex
    // (1, 0, 0) lands on (-1, 0, 0).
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
    // Each side quad starts p, p + 1, q, so its first and third index halved give the edge's two
    // mesh vertices in order; 4, 5, 0 stands for the edge (2, 0).
    for (u32 k = 0; k < 18; k += 6)
        edges.emplace_back(rim->getVolume(0).Indices[k] / 2, rim->getVolume(0).Indices[k + 2] / 2);
    // Sorting the pairs leaves the order of the edges open while the direction inside each pair
    // still counts.
    std::sort(edges.begin(), edges.end());
    EXPECT_EQ((std::vector<std::pair<u16, u16>>{{0, 1}, {1, 2}, {2, 0}}), edges);
}

TEST(ShadowVolumeGeometry, StaticCapsStayPutOverManyUpdates)
{
    SShadowScene s;
    addLight(s.Driver.get(), vector3df(0.25f, 10, 0.25f));
    // Both types build caps, where the front vertices are pushed away from the light. If an update
    // started from the vertices already pushed, a step of 0.5 would add up to 25 units over the 50
    // rounds.
    for (u8 type : {u8(0x02), u8(0x08)}) {
        SCOPED_TRACE(int(type));
        CShadowVolumeSceneNode* shadow = s.addShadow(makeShadowMesh({cube(s.Driver.get())}), type);
        shadow->updateShadowVolumes();
        // This has to be a copy: a reference would follow the later updates, and the comparison
        // would then be of the array with itself.
        const std::vector<vector3df> first = shadow->getVolume(0).Vertices;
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
    // Each of the four lit faces adds 18 side and 6 cap indices, 96 in all, where the first mesh
    // needed 24. At two bytes each the buffer must hold at least 192 bytes.
    EXPECT_EQ(4u * 24, shadow->getVolume(0).IndexCount);
    EXPECT_LE(96u * 2, shadow->getVolume(0).IndexBuffer->getSize());
    // The index buffer points into the slot's own array. Growing may move that array, so the
    // buffer must be pointed at the new storage or it would go on reading freed memory.
    EXPECT_EQ(shadow->getVolume(0).Indices.data(), shadow->getVolume(0).IndexBuffer->getData());

    // A silhouette slot that passes to another buffer is rebuilt for it.
    const intrusive_ptr<CMeshBuffer> tri = triangle(s.Driver.get());
    // The cube's buffer is kept in a variable so that the same object can move from slot 1 to slot
    // 0 when the second mesh leaves the triangle out.
    const intrusive_ptr<CMeshBuffer> box = cube(s.Driver.get());
    CShadowVolumeSceneNode* rim = s.addShadow(makeShadowMesh({tri, box}), 0x04);
    rim->updateShadowVolumes();
    EXPECT_EQ(18u, rim->getVolume(0).IndexCount);
    EXPECT_EQ(24u, rim->getVolume(1).IndexCount);
    rim->setShadowMesh(makeShadowMesh({box}));
    rim->updateShadowVolumes();
    ASSERT_EQ(1u, rim->getVolumesInUse());
    EXPECT_EQ(24u, rim->getVolume(0).IndexCount);
    // Eight corners and their copies fill the slots 0 to 15, so a larger index cannot belong to
    // the cube.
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
    // One buffer and one light give a single volume or none. The two distance rows put the limit
    // between 2 radii, which still casts (20 at radius 10), and 2.5 radii, which does not. The
    // last row shows that a directional light casts even with its flag off and a radius of 1.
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
    // The update reads the parent's absolute transform, and no scene pass runs here to refresh it
    // after the move, so it is refreshed by hand.
    s.Parent->updateAbsolutePosition(false);
    CShadowVolumeSceneNode* shadow = s.addShadow(
        makeShadowMesh({triangle(s.Driver.get()), triangle(s.Driver.get(), 1), triangle(s.Driver.get(), 2)}), 0x40);
    shadow->updateShadowVolumes();
    ASSERT_EQ(3u, shadow->getVolumesInUse());
    // Moving the parent by +3 in Z puts the light at Z = -3 in object space, the same for all
    // slots. This type does not shift the front vertices, so slot i still starts at the unchanged
    // corner (i, 0, 0).
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(vector3df(0, 10, -3), shadow->getVolume(i).Light) << i;
        EXPECT_EQ(vector3df(f32(i), 0, 0), shadow->getVolume(i).Vertices[0]) << i;
    }
    // Without a mesh or a parent nothing is built.
    shadow->setShadowMesh(nullptr);
    shadow->updateShadowVolumes();
    EXPECT_EQ(0u, shadow->getVolumesInUse());
}

TEST(ShadowVolumeNode, OversizedBuffersAreSkippedAndLoggedOnce)
{
    SShadowScene s;
    // Created after the scene, so messages logged while the scene was being set up are not
    // counted.
    test::CCapturingLogger log;
    addLight(s.Driver.get(), vector3df(0, 10, 0));
    // With a copy for each vertex, 32768 vertices would need 65536 slots. The face uses only the
    // first three, which shows that the vertex count decides and not the indices in use.
    std::vector<vector3df> many(32768, vector3df(0, 0, 0));
    many[1] = vector3df(0, 0, 1);
    many[2] = vector3df(1, 0, 0);
    CShadowVolumeSceneNode* shadow =
        s.addShadow(makeShadowMesh({makeShadowBuffer(s.Driver.get(), many, {0, 1, 2}), triangle(s.Driver.get())}), 0x10);
    shadow->updateShadowVolumes();
    shadow->updateShadowVolumes();
    // The skipped buffer takes no slot: the triangle behind it becomes volume 0. The second update
    // skips the buffer again but must not repeat the message.
    EXPECT_EQ(1u, shadow->getVolumesInUse());
    EXPECT_EQ(18u, shadow->getVolume(0).IndexCount);
    EXPECT_EQ(1, shadowMessages(log));
}

TEST(ShadowVolumeNode, SharedMaterialTechniquesAndStencilReference)
{
    {
        SShadowScene s;
        // The material is static, so this holds only if no shadow node from an earlier test is
        // still alive.
        ASSERT_EQ(nullptr, IShadowVolumeSceneNode::Material);
        CShadowVolumeSceneNode* first = s.addShadow(makeShadowMesh({triangle(s.Driver.get())}), 0x20);
        // This extra reference keeps the material alive to the end of the block, so the static
        // pointer must be cleared by the node count reaching zero and not by the material's own
        // destruction.
        const intrusive_ptr<video::CMaterial> material = IShadowVolumeSceneNode::Material;
        ASSERT_NE(nullptr, material);
        EXPECT_EQ(1u, IShadowVolumeSceneNode::MaterialCount);
        CShadowVolumeSceneNode* second = s.addShadow(makeShadowMesh({triangle(s.Driver.get())}), 0x10);
        EXPECT_EQ(2u, IShadowVolumeSceneNode::MaterialCount);
        EXPECT_EQ(material, IShadowVolumeSceneNode::Material);
        const video::CMaterialRenderer& r = *material->getMaterialRenderer();
        // 0xFF is the ID returned for an unknown technique name, so any other value means that the
        // effect contains the technique.
        for (const char* name : {"DepthPassFirstPass", "DepthPassSecondPass", "DepthFailFirstPass",
                                 "DepthFailSecondPass", "DrawShadowZone"})
            EXPECT_NE(0xFF, r.getTechniqueID(name)) << name;
        EXPECT_EQ(r.getTechniqueID("DrawShadowZone"), IShadowVolumeSceneNode::TechniqueDraw);

        // Drawn in pass 5 with colour writes off, first passes before second ones, then the zone.
        addLight(s.Driver.get(), vector3df(0.25f, 10, 0.25f));
        // Both nodes are updated up front so that volume 0 exists and its vertex streams can pick
        // out their draws below.
        first->updateShadowVolumes();
        second->updateShadowVolumes();
        s.addCamera();
        s.Log.clear();
        s.Driver->Draws.clear();
        s.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
        std::vector<u8> techniques;
        // Filtering by vertex streams leaves out the shadow zone's quad and any other draw of the
        // frame. What remains is two nodes with two passes each, four draws.
        for (const test::CRecordingDriver::SDraw& d : s.Driver->Draws)
            if (d.Streams == first->getVolume(0).VertexStreams.get() ||
                d.Streams == second->getVolume(0).VertexStreams.get()) {
                EXPECT_EQ(material.get(), d.Material);
                techniques.push_back(d.Technique);
            }
        // All first passes come before all second passes.
        ASSERT_EQ(4u, techniques.size());
        // Which node comes first within a pass is left open, so each half is sorted by itself.
        // Sorting all four together would hide a second pass drawn too early.
        std::sort(techniques.begin(), techniques.begin() + 2);
        std::sort(techniques.begin() + 2, techniques.end());
        // Technique IDs come from the effect, so their numeric order is not assumed: the expected
        // pairs are sorted as the drawn ones were.
        const u8 firsts[2] = {std::min(r.getTechniqueID("DepthFailFirstPass"), r.getTechniqueID("DepthPassFirstPass")),
                              std::max(r.getTechniqueID("DepthFailFirstPass"), r.getTechniqueID("DepthPassFirstPass"))};
        const u8 seconds[2] = {std::min(r.getTechniqueID("DepthFailSecondPass"), r.getTechniqueID("DepthPassSecondPass")),
                               std::max(r.getTechniqueID("DepthFailSecondPass"), r.getTechniqueID("DepthPassSecondPass"))};
        EXPECT_EQ((std::vector<u8>{firsts[0], firsts[1], seconds[0], seconds[1]}), techniques);
        EXPECT_NE(s.Log.end(), std::find(s.Log.begin(), s.Log.end(), "mask off"));

        // The parent is the only holder, so removing a node destroys it and lowers the shared
        // count at once.
        first->remove();
        EXPECT_EQ(1u, IShadowVolumeSceneNode::MaterialCount);
        second->remove();
        EXPECT_EQ(0u, IShadowVolumeSceneNode::MaterialCount);
        EXPECT_EQ(nullptr, IShadowVolumeSceneNode::Material);
    }

    // A driver with a 4-bit stencil: every technique's first pass gets the reference 7.
    class CFourBitDriver : public test::CTraceDriver
    {
    public:
        // A 4-bit stencil holds 0 to 15. A reference of 7 lies in the middle and leaves room to
        // count both up and down.
        CFourBitDriver() { StencilBits = 4; }
    };
    // The first scene ended with its block, so the static material is null again and the next node
    // has to build it for this driver, with its own stencil depth.
    test::SEffectFiles files;
    intrusive_ptr<CFourBitDriver> driver(new CFourBitDriver(), false);
    CShadowVolumeSceneNode* third = new CShadowVolumeSceneNode(
        driver.get(), makeShadowMesh({triangle(driver.get())}), -1, ESVT_FACING, 10);
    ASSERT_NE(nullptr, IShadowVolumeSceneNode::Material);
    const video::CMaterialRenderer& r = *IShadowVolumeSceneNode::Material->getMaterialRenderer();
    for (u8 t = 0; t < r.getTechniqueCount(); ++t)
        EXPECT_EQ(7u, r.getPass(t, 0).RenderState.getStencilFuncRef()) << int(t);
    // This node was never given a parent, so dropping the creating reference destroys it and
    // releases the shared material.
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
    // No mesh is passed, so the node's own cube is used as the caster; the count of 48 below could
    // not come from anything else here.
    IShadowVolumeSceneNode* shadow = node->addShadowVolumeSceneNode(nullptr, 5, true, 50);
    ASSERT_NE(nullptr, shadow);
    EXPECT_EQ(ESNT_SHADOW_VOLUME, shadow->getType());
    EXPECT_TRUE(static_cast<CShadowVolumeSceneNode*>(shadow)->isDepthFail());
    addLight(s.Driver.get(), vector3df(0.25f, 10, 0.25f));
    shadow->updateShadowVolumes();
    // Two lit faces give 2 x 18 = 36 side indices and 2 x 6 = 12 for the caps, the same as for the
    // facing types with caps in the table of counts.
    EXPECT_EQ(48u, static_cast<CShadowVolumeSceneNode*>(shadow)->getVolume(0).IndexCount);
    EXPECT_FALSE(shadow->load(nullptr));
}

// The shadow-volume file ------------------------------------------------------------------------

namespace {

// A reader of the file written from its byte table, for either byte order.
struct SVolumeFile
{
    bool Valid = false;
    bool BigEndian = false;
    u8 DepthFail = 0;
    f32 Box[6] = {};
    std::vector<vector3df> Vertices;
    std::vector<u16> Indices;
    u16 VertexStart = 0xFFFF;
    u16 VertexEnd = 0xFFFF;
};

// Walks the bytes with a single cursor, at, which the small readers share and advance, so the
// fields must be read in file order. Valid becomes true only when the cursor ends exactly at the
// file's end; a wrong mark returns early with Valid still false.
SVolumeFile parseVolumeFile(const std::vector<u8>& b)
{
    SVolumeFile f;
    std::size_t at = 0;
    // Returns the next n bytes in little-endian order, reversing them for a big-endian file, so
    // the decoders need one form only. Past the end it returns nothing but still advances, which
    // makes the final position check fail.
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
    // 43 is the size of an empty file: 4 for the tag, 2 for the order mark, 1 for the depth-fail
    // byte, 24 for the box, two counts of 4 and a vertex range of 4.
    if (b.size() < 43 || std::memcmp(b.data(), "STSV", 4) != 0)
        return f;
    at = 4;
    // The order has to be known before the mark is read through u16At: 12 34 is then reversed and
    // 34 12 is taken as it is, and both decode to 0x1234.
    f.BigEndian = b[4] == 0x12 && b[5] == 0x34;
    if (u16At() != 0x1234)
        return f;
    f.DepthFail = b[at++];
    for (f32& v : f.Box)
        v = f32At();
    const u32 vertices = u32At();
    // The cursor check ends the loop at the file's end, so a wrong count cannot keep it running.
    for (u32 i = 0; i < vertices && at < b.size(); ++i) {
        // Separate declarators are evaluated from left to right. As arguments of one call the
        // three reads could run in any order and mix up the coordinates.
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

// Saves into memory and returns a copy of the bytes, with save's own return value in result. A
// save that writes nothing leaves a null buffer, which comes back as an empty vector. The flag
// asks save to update the volumes first.
std::vector<u8> saveVolumes(CShadowVolumeSceneNode* shadow, os::E_ENDIAN endian, u32* result,
                            bool flag = true)
{
    intrusive_ptr<io::CMemoryWriteFile> file(new io::CMemoryWriteFile(), false);
    *result = shadow->save(file.get(), flag, core::CMatrix4<f32>(), endian);
    const u8* data = file->getBuffer();
    return data ? std::vector<u8>(data, data + file->getBufferSize()) : std::vector<u8>();
}

// Appends the lowest bytes of the value, least significant first, whatever the byte order of the
// machine: 0x1234 in two bytes becomes 34 12.
void putLE(std::vector<u8>& out, u32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(u8(value >> (8 * i)));
}

void putFloat(std::vector<u8>& out, f32 value)
{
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
    s.Parent->setPosition(vector3df(0, 0, 1));
    s.Parent->updateAbsolutePosition(false);

    // Typed from the layout: header, box, V = 6 (each vertex and its copy once), I = 18.
    std::vector<u8> expected = {'S', 'T', 'S', 'V', 0x34, 0x12, 0};
    // These are the bounds of the parent test node's default Box. The triangle's own would run
    // from 0 to 1, and the parent's move in Z does not show in them.
    for (f32 f : {-1.f, -1.f, -1.f, 1.f, 1.f, 1.f})
        putFloat(expected, f);
    putLE(expected, 6, 4);
    // Object space (the light is at (0, 10, -1) there), moved by the parent's +1 in Z.
    const f32 vertices[6][3] = {{0, 0, 1}, {0, -20, 3}, {0, 0, 2}, {0, -20, 6}, {1, 0, 1}, {3, -20, 3}};
    // For the second vertex, (0, 0, 1) + 2 x (0, -10, 2) = (0, -20, 5) in object space, and the
    // parent's move makes it (0, -20, 6).
    for (const auto& v : vertices)
        for (f32 f : v)
            putFloat(expected, f);
    putLE(expected, 18, 4);
    for (u16 i : {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5, 4, 5, 0, 0, 5, 1})
        putLE(expected, i, 2);
    // The file ends with the vertex range, from 0 up to but not including 6.
    putLE(expected, 0, 2);
    putLE(expected, 6, 2);

    u32 result = 0;
    const std::vector<u8> little = saveVolumes(shadow, os::E_ENDIAN(0), &result);
    EXPECT_EQ(expected, little);
    EXPECT_EQ(u32(expected.size()), result);
    EXPECT_EQ(43u + 12 * 6 + 2 * 18, result);

    const std::vector<u8> big = saveVolumes(shadow, os::EE_BIG, &result);
    ASSERT_EQ(little.size(), big.size());
    // The tag is a row of single bytes and stays the same in both orders, while the two-byte mark
    // after it is swapped.
    EXPECT_EQ(0, std::memcmp(big.data(), "STSV", 4));
    EXPECT_EQ(0x12, big[4]);
    EXPECT_EQ(0x34, big[5]);
    const SVolumeFile a = parseVolumeFile(little), b = parseVolumeFile(big);
    ASSERT_TRUE(a.Valid);
    ASSERT_TRUE(b.Valid);
    EXPECT_TRUE(b.BigEndian);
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
    // An empty result is still a complete file of 43 bytes, and the depth-fail byte is set from
    // the node's type even without a volume.
    EXPECT_EQ(43u, result);
    SVolumeFile f = parseVolumeFile(bytes);
    ASSERT_TRUE(f.Valid);
    EXPECT_EQ(1, f.DepthFail);
    EXPECT_TRUE(f.Vertices.empty());

    addLight(s.Driver.get(), vector3df(0, 10, 0));
    // Without the flag nothing is written, not even the header, which sets this apart from the
    // empty file above.
    EXPECT_TRUE(saveVolumes(shadow, os::E_ENDIAN(0), &result, false).empty());
    EXPECT_EQ(0u, result);
    EXPECT_EQ(0u, shadow->getVolumesInUse()); // flag false runs no update

    // Two volumes merge, the second's indices after the first's vertices.
    f = parseVolumeFile(saveVolumes(shadow, os::E_ENDIAN(0), &result));
    ASSERT_TRUE(f.Valid);
    EXPECT_EQ(12u, f.Vertices.size());
    EXPECT_EQ(48u, f.Indices.size());
    // The first volume has 6 vertices and 24 indices, so the second half of the indices must start
    // from 6 and not from 0.
    EXPECT_EQ(6, *std::min_element(f.Indices.begin() + 24, f.Indices.end()));

    // Volumes past the format's 16-bit keys: nothing written, 0, logged.
    std::vector<vector3df> many(30000, vector3df(0, 0, 0));
    // The last vertex is used on purpose: its copy sits in slot 2 x 29999 + 1 = 59999. One such
    // buffer is below the limit of a single volume, so only merging two of them goes past 16 bits.
    many[1] = vector3df(0, 0, 1);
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
    // Two volumes of 6 vertices and 24 indices each give 43 + 144 + 96 = 283 bytes.
    EXPECT_EQ(43u + 12 * 12 + 2 * 48, shadow->save("volumes.stsv", true, core::CMatrix4<f32>()));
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
    // A face that names one vertex three times has no area, yet adds three side quads, 18 indices.
    // One such face per vertex is the shortest way to have every slot referenced.
    for (u32 k = 0; k < 32767; ++k) {
        positions[k] = vector3df(f32(k % 100), 0, f32(k / 100));
        faces.insert(faces.end(), {u16(k), u16(k), u16(k)});
    }
    CShadowVolumeSceneNode* shadow = s.addShadow(
        makeShadowMesh({makeShadowBuffer(s.Driver.get(), positions, faces),
                  makeShadowBuffer(s.Driver.get(), {vector3df(0, 0, 0)}, {0, 0, 0})}),
        0x10, 2);
    u32 result = 0;
    const SVolumeFile f = parseVolumeFile(saveVolumes(shadow, os::E_ENDIAN(0), &result));
    ASSERT_TRUE(f.Valid);
    // The extra vertex has the same position as the first one of the large buffer, so the full
    // count also shows that equal positions are not merged.
    EXPECT_EQ(65536u, f.Vertices.size());
    ASSERT_EQ(18u * 32768u, f.Indices.size());
    EXPECT_EQ(65535, *std::max_element(f.Indices.begin(), f.Indices.end()));
    // The one-vertex buffer's three sides: its vertex 65534 and copy 65535 each time.
    const std::vector<u16> last(f.Indices.end() - 18, f.Indices.end());
    // With both ends of an edge at p, the quad (p, p + 1, q), (q, p + 1, q + 1) becomes p, p + 1,
    // p, p, p + 1, p + 1, here with p = 65534.
    const std::vector<u16> side = {65534, 65535, 65534, 65534, 65535, 65535};
    for (u32 i = 0; i < 18; ++i)
        EXPECT_EQ(side[i % 6], last[i]) << i;
}

TEST(ShadowVolumeFile, AShortWriteIsAFailure)
{
    // A file that takes at most Limit bytes of each write.
    struct CShortWriteFile : io::CMemoryWriteFile
    {
        // Cuts each call by itself, not the file as a whole, and passes on the base's result, so
        // the caller can see that fewer bytes were taken.
        s32 write(const void* buffer, u32 size) override
        {
            return io::CMemoryWriteFile::write(buffer, size < Limit ? size : Limit);
        }
        u32 Limit = 0;
    };
    SShadowScene s;
    addLight(s.Driver.get(), vector3df(0, 10, 0));
    CShadowVolumeSceneNode* shadow = s.addShadow(makeShadowMesh({triangle(s.Driver.get())}), 0x10, 2);
    const u32 whole = 43u + 12 * 6 + 2 * 18;
    // The file has 151 bytes. A limit of 150 makes the save fail only if a single write carries
    // all of them, while 10 would also cut smaller writes. At 151 nothing is cut and the full size
    // comes back.
    for (u32 limit : {10u, whole - 1, whole}) {
        intrusive_ptr<CShortWriteFile> file(new CShortWriteFile(), false);
        file->Limit = limit;
        EXPECT_EQ(limit == whole ? whole : 0u,
                  shadow->save(file.get(), true, core::CMatrix4<f32>(), os::E_ENDIAN(0)))
            << limit;
    }
}
