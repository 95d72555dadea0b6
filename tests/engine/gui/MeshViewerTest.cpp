// The mesh viewer: its frame lines, the viewport it draws in and restores, the frame of an
// animated mesh by engine time, references to mesh and material, and events passed on.
#include "GUITestKit.h"

#include "engine/gui/CGUIMeshViewer.h"
#include "engine/gui/GUIWidgets.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/GeometryCreator.h"
#include "engine/scene/SAnimatedMesh.h"
#include "engine/video/IRenderTarget.h"

#include <gtest/gtest.h>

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
