// One scene frame of 10,000 mesh nodes on the null driver: half of them in front of the camera
// and half behind it, alternately solid and blending. drawAll (walk, culling, sorting, passes)
// is measured against a plain loop that draws every node with its transform and material, and
// with culling switched off. The back end counts draws; figures are frames per second of the
// caller's side.
#include "engine/core/InitSteps.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace vantry;
using vantry::scene::CCameraSceneNode;
using vantry::scene::CMesh;
using vantry::scene::CMeshBuffer;
using vantry::scene::CMeshSceneNode;
using vantry::scene::CSceneManager;
using vantry::scene::IMesh;
using vantry::scene::ISceneNode;

namespace {

// Replaces the drawing step with a counter, so what the benchmarks time is the work leading up to
// a draw and not the draw itself.
class CSceneCountingDriver : public video::CNullDriver
{
public:
    CSceneCountingDriver() : CNullDriver(static_cast<IDevice*>(nullptr))
    {
        initImplementationDependentData();
    }
    // Undoes the constructor's set-up while this class is still whole, before the CNullDriver
    // destructor runs.
    ~CSceneCountingDriver() override { clearImplementationDependentData(); }
    void drawImpl(const intrusive_ptr<const video::CVertexStreams>&, const video::CPrimitiveStream&,
                  video::CDriverBinding**) override
    {
        ++Draws;
    }
    // Only grows, across benchmarks too; each one notes the value at its start and reports the
    // difference.
    u64 Draws = 0;
};

// Builds a mesh with one buffer: 24 vertices of three floats (12 bytes each, 288 in total) and one
// triangle of three 16-bit indices (6 bytes).
intrusive_ptr<CMesh> makeMesh(video::IVideoDriver* driver, const intrusive_ptr<video::CMaterial>& material)
{
    const u32 vertices = 24;
    float* p = new float[3 * vertices];
    // Writes -1, 0, 1 over and over, so every vertex is the point (-1, 0, 1) and the bounding box
    // shrinks to that point. The geometry doesn't matter, as nothing is rasterised.
    for (u32 i = 0; i < 3 * vertices; ++i)
        p[i] = float(i % 3) - 1.0f;
    intrusive_ptr<video::CVertexStreams> streams = video::CVertexStreams::allocate(0u);
    streams->setupStreams(driver->createBuffer(video::EBT_VERTEX, video::EBU_STATIC, 12 * vertices, p, true),
                          video::EVAM_POSITION);
    streams->setVertexCount(vertices);
    u16* indices = new u16[3]{0, 1, 2};
    intrusive_ptr<video::IBuffer> index = driver->createBuffer(video::EBT_INDEX, video::EBU_STATIC, 6, indices, true);
    intrusive_ptr<CMesh> mesh = adopt(new CMesh());
    mesh->addMeshBuffer(adopt(new CMeshBuffer(streams,
                                              video::CPrimitiveStream(index, video::EPT_TRIANGLES, 0, 3, 0,
                                                                      vertices, video::EIT_16BIT),
                                              0)),
                        material, nullptr);
    // Has to follow addMeshBuffer, so that the buffer's vertices are part of the box.
    mesh->recalculateBoundingBox();
    return mesh;
}

// Owns the engine start-up, driver, manager and both meshes for the scene benchmarks. Driver and
// Manager are raw pointers holding their creation references, which the destructor drops.
struct SScene
{
    SScene()
    {
        init();
        Driver = new CSceneCountingDriver();
        video::CMaterialRendererManager* m = Driver->getMaterialRendererManager();
        intrusive_ptr<video::CMaterialRenderer> solid = m->createPinkWireFrameMaterialRenderer("bench solid");
        intrusive_ptr<video::CMaterialRenderer> blend = m->createPinkWireFrameMaterialRenderer("bench blend");
        // Works on a copy of the pass's state and writes it back, so that only blending changes.
        // The solid material has a renderer of its own and keeps its state.
        video::detail::renderpass::SRenderState state = blend->getPass(0, 0).RenderState;
        state.setBlendEnable(1);
        blend->setRenderState(0, 0, state);
        SolidMesh = makeMesh(Driver, video::CMaterial::allocate(solid, "solid", 0));
        BlendMesh = makeMesh(Driver, video::CMaterial::allocate(blend, "blend", 0));
        Manager = new CSceneManager(Driver, nullptr, nullptr, nullptr, nullptr);
        CCameraSceneNode* camera =
            new CCameraSceneNode(-1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 1), false);
        // Places the far plane well beyond the front nodes, which stand at depths of 60 to 66.
        camera->setFarValue(200);
        Manager->getRootSceneNode()->addChild(camera);
        Manager->setActiveCamera(camera);
        camera->drop();
        // The low two bits of i choose the kind of node: 0 is solid in front, 1 blending in front,
        // 2 solid behind, 3 blending behind, which makes 2,500 of each.
        for (int i = 0; i < 10000; ++i) {
            const bool front = (i / 2) % 2 == 0;
            // x runs from -25 to 24 and y from -10 to 9, a grid of 1,000 places used ten times
            // over. Node 1236, for instance, is solid and stands in front at (11, -6, 64).
            const f32 x = f32(i % 50) - 25.0f, y = f32((i / 50) % 20) - 10.0f;
            const core::vector3df position(x, y, front ? 60.0f + f32(i % 7) : -60.0f);
            CMeshSceneNode* node = new CMeshSceneNode(i % 2 ? BlendMesh : SolidMesh, i, position,
                                                      core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1));
            Manager->getRootSceneNode()->addChild(node);
            // Keeps a plain pointer without a reference. After the drop below, the scene tree is
            // what keeps the node alive.
            Nodes.push_back(node);
            node->drop();
        }
        // The benchmarks draw without updating, so this one update prepares the transforms that
        // they read.
        Manager->update(0, false);
    }
    // Takes things down in reverse: the manager with its nodes first, then the meshes, whose
    // buffers came from the driver, then the driver, and the engine last. exit() without an
    // argument is the engine's function, as the C library's takes a status.
    ~SScene()
    {
        Nodes.clear();
        Manager->drop();
        SolidMesh.reset();
        BlendMesh.reset();
        Driver->drop();
        exit();
    }
    CSceneCountingDriver* Driver = nullptr;
    CSceneManager* Manager = nullptr;
    intrusive_ptr<CMesh> SolidMesh;
    intrusive_ptr<CMesh> BlendMesh;
    std::vector<CMeshSceneNode*> Nodes;
};

// Builds the scene at the first call and shares it between the three benchmarks. They call it
// ahead of their loops, so construction isn't timed. A setting changed by one benchmark is seen by
// the next.
SScene& scene()
{
    static std::unique_ptr<SScene> s(new SScene());
    return *s;
}

void BM_DrawAll(benchmark::State& state)
{
    SScene& s = scene();
    s.Manager->setCullingEnabled(true);
    // The library may call this function several times with different iteration counts, and the
    // driver's counter carries on through them.
    const u64 before = s.Driver->Draws;
    for (auto _ : state)
        s.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    state.counters["draws/frame"] = double(s.Driver->Draws - before) / double(state.iterations());
}
BENCHMARK(BM_DrawAll)->Unit(benchmark::kMillisecond);

void BM_DrawAllWithoutCulling(benchmark::State& state)
{
    SScene& s = scene();
    s.Manager->setCullingEnabled(false);
    const u64 before = s.Driver->Draws;
    for (auto _ : state)
        s.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    state.counters["draws/frame"] = double(s.Driver->Draws - before) / double(state.iterations());
    // Puts the shared scene back to culling for whatever runs after this.
    s.Manager->setCullingEnabled(true);
}
BENCHMARK(BM_DrawAllWithoutCulling)->Unit(benchmark::kMillisecond);

// Every node drawn as it stands, in tree order: no walk, no culling, no sorting.
void BM_PlainLoop(benchmark::State& state)
{
    SScene& s = scene();
    video::IVideoDriver* d = s.Driver;
    const u64 before = s.Driver->Draws;
    for (auto _ : state) {
        // Visits the 10,000 nodes in the order they were created, with the ones behind the camera
        // included.
        for (CMeshSceneNode* node : s.Nodes) {
            d->setTransform(video::ETS_WORLD, node->getAbsoluteTransformation());
            const intrusive_ptr<IMesh> mesh = node->getMesh();
            // Index 0 covers the whole mesh, because makeMesh adds exactly one buffer and one
            // material.
            const intrusive_ptr<CMeshBuffer> buffer = mesh->getMeshBuffer(0);
            const intrusive_ptr<video::CMaterial> material = mesh->getMaterial(0);
            d->setMaterial(material, material->getTechnique(), nullptr);
            d->draw(buffer->getVertexStreams(), buffer->getPrimitiveStream(), buffer->getBindingSlot(), buffer);
        }
        // Belongs inside the timed loop, so that work the driver has put off is charged to the
        // frame that caused it.
        d->flush();
    }
    // Averages over the run: 1,000,000 more draws after 100 iterations read as 10,000 per frame.
    state.counters["draws/frame"] = double(s.Driver->Draws - before) / double(state.iterations());
}
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond);

} // namespace
