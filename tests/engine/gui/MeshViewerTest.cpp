// The mesh viewer: its frame lines, the viewport it draws in and restores, the camera it draws
// the mesh under and the transforms it gives back, the frame of an animated mesh by engine
// time, references to mesh and material, and events passed on.
#include "GUITestKit.h"

#include "engine/gui/CGUIMeshViewer.h"
#include "engine/gui/GUIWidgets.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/GeometryCreator.h"
#include "engine/scene/SAnimatedMesh.h"
#include "engine/video/IRenderTarget.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vantry;
using namespace vantry::gui;
using namespace vantry::test;

namespace {

typedef core::rect<int> R;

TEST(MeshViewer, FrameViewportAndAnimationFrame)
{
    SGUIFixture f;
    CLoggingElement* parent = new CLoggingElement(f.Env, f.Env, "p", R(0, 0, 500, 500), nullptr);
    parent->drop();
    IGUIMeshViewer* v = f.Env->addMeshViewer(R(10, 10, 110, 60), parent, -1, L"hidden");
    // Ten frames, each a cube of its own.
    intrusive_ptr<scene::SAnimatedMesh> mesh = adopt(new scene::SAnimatedMesh());
    std::vector<const video::CVertexStreams*> streams;
    for (int i = 0; i < 10; ++i) {
        intrusive_ptr<scene::CMesh> cube = scene::createCubeMesh(0, f.Driver, 1.f + f32(i));
        streams.push_back(cube->getMeshBuffer(0)->getVertexStreams().get());
        mesh->addMesh(cube);
    }
    v->setMesh(mesh);
    const R before = f.Driver->getCurrentRenderTarget()->getViewport();

    struct Case
    {
        u32 time;
        std::size_t frame;
    } cases[] = {{1060, 3}, {200, 0}, {19, 0}, {20, 1}};
    for (const Case& c : cases) {
        os::Timer::setTime(c.time);
        f.Driver->Fills.clear();
        f.Driver->Draws.clear();
        f.Driver->Viewports.clear();
        v->draw();
        ASSERT_EQ(4u, f.Driver->Fills.size());
        EXPECT_EQ(R(10, 10, 110, 11), f.Driver->Fills[0].Dest);
        EXPECT_EQ(R(10, 10, 11, 60), f.Driver->Fills[1].Dest);
        EXPECT_EQ(R(109, 10, 110, 60), f.Driver->Fills[2].Dest);
        EXPECT_EQ(R(10, 59, 110, 60), f.Driver->Fills[3].Dest);
        EXPECT_EQ(f.Env->getSkin()->getColor(EGDC_3D_SHADOW), f.Driver->Fills[0].UL);
        EXPECT_EQ(f.Env->getSkin()->getColor(EGDC_3D_HIGH_LIGHT), f.Driver->Fills[3].UL);
        ASSERT_EQ(1u, f.Driver->Draws.size()) << c.time;
        EXPECT_EQ(streams[c.frame], f.Driver->Draws[0].Streams) << c.time;
        EXPECT_TRUE(f.Driver->Draws[0].WorldIdentity);
        ASSERT_FALSE(f.Driver->Viewports.empty());
        EXPECT_EQ(R(11, 11, 109, 59), f.Driver->Viewports.front());
        EXPECT_EQ(before, f.Driver->getCurrentRenderTarget()->getViewport());
    }
    // No mesh: only the frame. Invisible or without a skin: nothing.
    v->setMesh(nullptr);
    f.Driver->Draws.clear();
    f.Driver->Fills.clear();
    v->draw();
    EXPECT_EQ(4u, f.Driver->Fills.size());
    EXPECT_TRUE(f.Driver->Draws.empty());
    f.Env->setSkin(nullptr);
    f.Driver->Fills.clear();
    v->draw();
    EXPECT_TRUE(f.Driver->Fills.empty());
    // Events go to the parent; the viewer's answer is the parent's.
    parent->TakeInput = true;
    EXPECT_TRUE(v->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 20, 20)));
    EXPECT_EQ(1, parent->InputEvents);
    v->setEnabled(false);
    EXPECT_TRUE(v->onEvent(mouseEvent(EMIE_LMOUSE_PRESSED_DOWN, 20, 20)));
}

// A point as a row vector (x, y, z, 1) through view then projection: clip coordinates.
void toClip(const core::vector3df& p, const core::CMatrix4<float>& view,
            const core::CMatrix4<float>& projection, float clip[4])
{
    const float in[4] = {p.X, p.Y, p.Z, 1.f};
    float eye[4];
    for (int c = 0; c < 4; ++c)
        eye[c] = in[0] * view.M[c] + in[1] * view.M[4 + c] + in[2] * view.M[8 + c] +
                 in[3] * view.M[12 + c];
    for (int c = 0; c < 4; ++c)
        clip[c] = eye[0] * projection.M[c] + eye[1] * projection.M[4 + c] +
                  eye[2] * projection.M[8 + c] + eye[3] * projection.M[12 + c];
}

core::CMatrix4<float> translation(float x, float y, float z)
{
    core::CMatrix4<float> m;
    m.setTranslation(core::vector3df(x, y, z));
    return m;
}

// The viewer draws under a camera of its own whatever the driver held (the 2D pass's pixel
// projection in the GUI), with world identity, and gives the driver's three transforms back.
// Every corner of the mesh's box lands inside the viewport and between the depth planes, in
// wide and tall viewers and for boxes away from the origin; an empty box is still framed.
TEST(MeshViewer, FramesTheMeshAndGivesTheTransformsBack)
{
    struct SCase
    {
        const char* what;
        R rect;
        core::aabbox3d<f32> box;
    } cases[] = {
        {"unit cube, wide viewer", R(10, 10, 110, 60),
         core::aabbox3d<f32>(-.5f, -.5f, -.5f, .5f, .5f, .5f)},
        {"unit cube, tall viewer", R(0, 0, 22, 102),
         core::aabbox3d<f32>(-.5f, -.5f, -.5f, .5f, .5f, .5f)},
        {"long box off the origin", R(100, 200, 300, 260),
         core::aabbox3d<f32>(8.f, -7.f, 1.f, 12.f, -3.f, 41.f)},
        {"empty box", R(0, 0, 50, 50), core::aabbox3d<f32>(2.f, 2.f, 2.f, 2.f, 2.f, 2.f)},
    };
    for (const SCase& c : cases) {
        SGUIFixture f;
        IGUIMeshViewer* v = f.Env->addMeshViewer(c.rect);
        intrusive_ptr<scene::SAnimatedMesh> mesh = adopt(new scene::SAnimatedMesh());
        mesh->addMesh(scene::createCubeMesh(0, f.Driver, 1.f));
        mesh->setBoundingBox(c.box);
        v->setMesh(mesh);
        // What the driver holds before: three distinct matrices, none of them the identity.
        const core::CMatrix4<float> view = translation(1, 2, 3);
        const core::CMatrix4<float> world = translation(4, 5, 6);
        const core::CMatrix4<float> projection = translation(7, 8, 9);
        f.Driver->setTransform(video::ETS_VIEW, view);
        f.Driver->setTransform(video::ETS_WORLD, world);
        f.Driver->setTransform(video::ETS_PROJECTION, projection);
        v->draw();

        ASSERT_EQ(1u, f.Driver->Draws.size()) << c.what;
        const CRecordingDriver::SDraw& d = f.Driver->Draws[0];
        EXPECT_TRUE(d.World.isIdentity()) << c.what;
        EXPECT_NE(view, d.View) << c.what;
        EXPECT_NE(projection, d.Projection) << c.what;
        for (int corner = 0; corner < 8; ++corner) {
            const core::vector3df p(corner & 1 ? c.box.MaxEdge.X : c.box.MinEdge.X,
                                    corner & 2 ? c.box.MaxEdge.Y : c.box.MinEdge.Y,
                                    corner & 4 ? c.box.MaxEdge.Z : c.box.MinEdge.Z);
            float clip[4];
            toClip(p, d.View, d.Projection, clip);
            ASSERT_GT(clip[3], 0.f) << c.what << " corner " << corner;
            for (int axis = 0; axis < 2; ++axis)
                EXPECT_LE(std::fabs(clip[axis] / clip[3]), 1.f)
                    << c.what << " corner " << corner << " axis " << axis;
            EXPECT_GE(clip[2], 0.f) << c.what << " corner " << corner; // past the near plane
            EXPECT_LE(clip[2], clip[3]) << c.what << " corner " << corner; // before the far
        }
        // The box's centre is in the middle of the viewport.
        float centre[4];
        toClip(c.box.getCenter(), d.View, d.Projection, centre);
        EXPECT_NEAR(0.f, centre[0] / centre[3], 1e-4f) << c.what;
        EXPECT_NEAR(0.f, centre[1] / centre[3], 1e-4f) << c.what;

        EXPECT_EQ(view, f.Driver->getTransform(video::ETS_VIEW)) << c.what;
        EXPECT_EQ(world, f.Driver->getTransform(video::ETS_WORLD)) << c.what;
        EXPECT_EQ(projection, f.Driver->getTransform(video::ETS_PROJECTION)) << c.what;
    }
}

// Without a mesh nothing is drawn and the driver's transforms are left alone.
TEST(MeshViewer, WithoutAMeshLeavesTheTransforms)
{
    SGUIFixture f;
    IGUIMeshViewer* v = f.Env->addMeshViewer(R(0, 0, 40, 40));
    const core::CMatrix4<float> view = translation(1, 2, 3);
    f.Driver->setTransform(video::ETS_VIEW, view);
    v->draw();
    EXPECT_TRUE(f.Driver->Draws.empty());
    EXPECT_EQ(view, f.Driver->getTransform(video::ETS_VIEW));
}

TEST(MeshViewer, HoldsMeshAndMaterial)
{
    SGUIFixture f;
    IGUIMeshViewer* v = f.Env->addMeshViewer(R(0, 0, 10, 10));
    intrusive_ptr<scene::SAnimatedMesh> mesh = adopt(new scene::SAnimatedMesh());
    const int count = mesh->getReferenceCount();
    v->setMesh(mesh);
    EXPECT_EQ(count + 1, mesh->getReferenceCount());
    v->setMesh(v->getMesh()); // the same mesh stays alive
    EXPECT_EQ(count + 1, mesh->getReferenceCount());
    v->setMesh(nullptr);
    EXPECT_EQ(count, mesh->getReferenceCount());
    EXPECT_EQ(nullptr, v->getMaterial());
}

} // namespace
