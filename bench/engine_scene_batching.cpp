// Static batching: the batching picture's scene (224 mesh nodes, four materials) drawn per frame
// unbatched, as the compiled batch node and as the batch node loaded from its batch file, on a
// counting null driver (submission cost and draws per frame) and on Mesa's GLES2 driver (frame
// time with glFinish). And segment culling per frame: the batch node's registration of every
// segment against the frustum, compared with a plain loop testing each segment's box against
// the six planes.
#include "engine/collada/CColladaResFileManager.h"
#include "engine/core/InitSteps.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/COpenGLES2Driver.h"
#include "platform/GLSurface.h"
#include "tests/engine/scene/SceneTestSupport.h"
#include "tests/support/BatchTestShader.h"
#include "tools/batchfile/BatchPictureScene.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace vantry;

namespace {

// Overrides the drawing step of the test driver so that a draw costs one increment, which leaves
// the cost of submission to be measured.
class CCountingDriver : public test::CRecordingDriver
{
public:
    void drawImpl(const intrusive_ptr<const video::CVertexStreams>&, const video::CPrimitiveStream&,
                  video::CDriverBinding**) override
    {
        ++Draws;
    }
    u64 Draws = 0;
};

// The values travel as plain integers through Arg and come back from state.range(0), so the
// reports show them as mode 0, 1 and 2.
enum E_MODE { EM_NODES, EM_COMPILED, EM_LOADED };

// Picks which form of the same scene the following frames draw. A value other than the first two
// selects the loaded batch.
void show(batchpicture::SBatchPictureScene& scene, int mode)
{
    if (mode == EM_NODES)
        scene.showNodes();
    else if (mode == EM_COMPILED)
        scene.showCompiled();
    else
        scene.showLoaded();
}

void BM_FrameOnNullDriver(benchmark::State& state)
{
    vantry::init();
    intrusive_ptr<CCountingDriver> driver(new CCountingDriver(), false);
    intrusive_ptr<collada::CResFileManager> cache(new collada::CResFileManager(nullptr, nullptr), false);
    // The callback builds a shader for each name the scene asks for and reports success; it
    // ignores the colour, since nothing is rasterised here. It captures the driver by reference,
    // which holds because the scene is declared later and destroyed first.
    batchpicture::SBatchPictureScene scene(driver.get(), [&](const char* name, const u8*) {
        return test::addBatchShader(driver.get(), name, {video::EVA_POSITION}) != nullptr;
    });
    show(scene, int(state.range(0)));
    // Discards draws made while the scene was being built, so the average covers only the timed
    // frames.
    driver->Draws = 0;
    for (auto _ : state)
        scene.frame();
    state.counters["draws_per_frame"] = double(driver->Draws) / double(state.iterations());
}
BENCHMARK(BM_FrameOnNullDriver)->Arg(EM_NODES)->Arg(EM_COMPILED)->Arg(EM_LOADED)->ArgNames({"mode"});

void BM_FrameOnMesa(benchmark::State& state)
{
    vantry::init();
    platform::SGLSurfaceParameters parameters;
    parameters.AllowWindow = false;
    std::string error;
    // Created once and reused by later runs. A failed first attempt isn't repeated: the pointer
    // stays null and every later run is skipped as well.
    static std::unique_ptr<platform::GLSurface> surface = platform::GLSurface::Create(parameters, &error);
    if (!surface) {
        // SkipWithError only marks the run as failed and doesn't leave the function, so each of
        // these checks needs its own return.
        state.SkipWithError("no GL surface");
        return;
    }
    intrusive_ptr<video::COpenGLES2Driver> driver(new video::COpenGLES2Driver(nullptr), false);
    if (!driver->genericDriverInit(core::dimension2d<int>(1024, 600), false)) {
        state.SkipWithError("the GL driver did not start");
        return;
    }
    intrusive_ptr<collada::CResFileManager> cache(new collada::CResFileManager(nullptr, nullptr), false);
    // Counts the runs that got this far. The number goes into the shader code names, so each run
    // compiles under new ones: in the third run the suffixes are /v3 and /f3.
    static int generation = 0;
    ++generation;
    batchpicture::SBatchPictureScene scene(driver.get(), [&](const char* name, const u8* rgb) {
        video::CGLSLShaderManager* m = driver->getGLSLShaderManager();
        char fragment[160];
        // Writes the colour into the shader as constants. The added .0 makes them float literals,
        // as GLSL ES 1.00 doesn't convert integers implicitly: 255, 128, 0 becomes roughly (1,
        // 0.5, 0, 1) after the division. With three digits for each component the text has 98
        // characters, so it fits the buffer.
        std::snprintf(fragment, sizeof fragment,
                      "precision mediump float;\nvoid main() { gl_FragColor = vec4(%d.0, %d.0, %d.0, 255.0) / 255.0; }\n",
                      rgb[0], rgb[1], rgb[2]);
        const std::string v = std::string(name) + "/v" + std::to_string(generation);
        const std::string f = std::string(name) + "/f" + std::to_string(generation);
        return m->createShader(name,
                               m->createShaderCodeFromText(v.c_str(),
                                                           "attribute vec4 position;\nuniform mat4 WorldViewProjectionMatrix;\n"
                                                           "void main() { gl_Position = WorldViewProjectionMatrix * position; }\n",
                                                           video::EGSCT_VERTEX, nullptr),
                               m->createShaderCodeFromText(f.c_str(), fragment, video::EGSCT_FRAGMENT, nullptr)) != nullptr;
    });
    // The constructor can't return a result, so shader failures from the callback are picked up
    // here, before a frame is drawn.
    if (!scene.Ready) {
        state.SkipWithError("shaders did not build");
        return;
    }
    show(scene, int(state.range(0)));
    u64 draws = 0;
    for (auto _ : state) {
        scene.frame();
        // Summed frame by frame, which relies on the driver's count covering the latest frame
        // alone.
        draws += driver->getDrawCallCount();
        // Waits until GL has finished the frame; without it the loop would time little more than
        // the queuing of commands.
        glFinish();
    }
    state.counters["draws_per_frame"] = double(draws) / double(state.iterations());
}
BENCHMARK(BM_FrameOnMesa)->Arg(EM_NODES)->Arg(EM_COMPILED)->Arg(EM_LOADED)->ArgNames({"mode"})->Unit(benchmark::kMicrosecond);

// A batch node of n segments (quads spread across and behind the test camera).
struct SCullingScene : test::SSceneFixture
{
    explicit SCullingScene(int n)
    {
        vantry::init();
        intrusive_ptr<video::IShader> shader = test::addBatchShader(Driver.get(), "cull/shader", {video::EVA_POSITION});
        intrusive_ptr<scene::CBatchMesh> mesh(new scene::CBatchMesh());
        mesh->addBatch();
        std::vector<float> xyz;
        std::vector<u16> idx;
        for (int i = 0; i < n; ++i) {
            // The counts, four vertices and six indices, must match what this iteration appends,
            // and the quads must follow in segment order, because all segments share one pair of
            // buffers.
            mesh->addSegment(4, 6, 0);
            // Spreads the quads without a random generator: x from -100 to 99, z from -50 to 149.
            // Segment 5 lands at (85, 15). The pattern repeats after 200 segments, so larger
            // scenes stack quads in the same places.
            const float x = float((i * 37) % 200 - 100), z = float((i * 53) % 200 - 50);
            const float v[] = {x, 0, z, x + 1, 0, z, x + 1, 1, z, x, 1, z};
            xyz.insert(xyz.end(), v, v + 12);
            // Shifts the quad's two triangles to its own vertices; segment 2 gets 8, 9, 10, 8, 10,
            // 11. With 4,096 segments the highest index is 16,383. 16-bit indices would run out
            // beyond 16,384 segments.
            for (u16 k : {0, 1, 2, 0, 2, 3})
                idx.push_back(u16(4 * i + k));
        }
        std::vector<u8> vb(xyz.size() * 4), ib(idx.size() * 2);
        std::memcpy(vb.data(), xyz.data(), vb.size());
        std::memcpy(ib.data(), idx.data(), ib.size());
        // createBuffer is given a raw array, and a vector can't hand over its storage, hence the
        // copy into memory from new[]. The indices are treated alike.
        u8* vd = new u8[vb.size()];
        std::memcpy(vd, vb.data(), vb.size());
        u8* id = new u8[ib.size()];
        std::memcpy(id, ib.data(), ib.size());
        intrusive_ptr<video::CVertexStreams> s = video::CVertexStreams::allocate(u32(video::EVAM_POSITION));
        s->setupStreams(Driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT_ONLY, u32(vb.size()), vd, true),
                        video::EVAM_POSITION);
        s->setVertexCount(u32(4 * n));
        video::CPrimitiveStream p(Driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT_ONLY, u32(ib.size()), id, true),
                                  video::EPT_TRIANGLES, 0, u32(idx.size()), 0, u32(4 * n), video::EIT_16BIT);
        mesh->setBuffer(0, intrusive_ptr<scene::CMeshBuffer>(new scene::CMeshBuffer(s, p, 0)),
                        test::makeBatchMaterial(Driver.get(), "cull/solid", shader));
        const intrusive_ptr<scene::CBatchMesh>& shared = mesh;
        Node = new scene::CBatchSceneNode(-1, shared, Manager.get());
        Manager->getRootSceneNode()->addChild(Node);
        // The root node keeps the batch node alive from here, and Node remains a plain pointer to
        // it.
        Node->drop();
        // Comes after the segments, buffer and material are in the mesh, so that the node is set
        // up from complete data.
        Node->setup(false, Driver.get());
        Camera = addCamera();
    }
    scene::CBatchSceneNode* Node = nullptr;
    test::CTestCamera* Camera = nullptr;
};

void BM_SegmentCullingByTheNode(benchmark::State& state)
{
    SCullingScene s(int(state.range(0)));
    s.Node->setSegmentCulling(scene::EAC_FRUSTUM_BOX);
    u64 listed = 0;
    for (auto _ : state) {
        // Advances the engine's clock by one tick, so that each registration has a time of its
        // own, as in a new frame.
        ++os::Timer::TickCount;
        s.Node->onRegisterSceneNode();
        // Reads the result for batch 0, the only batch in this scene. The plain loop below reports
        // the same counter, which lets the two be compared.
        listed += s.Node->getVisibility(0).Count;
    }
    state.counters["listed"] = double(listed) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SegmentCullingByTheNode)->Arg(256)->Arg(4096)->ArgNames({"segments"});

// Does the culling by hand on the same scene, as a baseline for the node. The frustum is fetched
// once before the loop, as the camera doesn't move.
void BM_SegmentCullingPlainLoop(benchmark::State& state)
{
    SCullingScene s(int(state.range(0)));
    const scene::SViewFrustum& f = *s.Camera->getViewFrustum();
    const scene::CBatchMesh& mesh = *s.Node->getBatchMesh();
    // Has room for every segment, so the writes below need no bounds check even if nothing is
    // culled.
    std::vector<const scene::CBatchMesh::SSegment*> out(mesh.getSegmentCount());
    u64 listed = 0;
    for (auto _ : state) {
        u32 n = 0;
        for (u32 i = 0; i < mesh.getSegmentCount(); ++i) {
            const scene::CBatchMesh::SSegment* seg = mesh.getSegment(i);
            const core::aabbox3df& b = *seg->BoundingBox;
            bool outside = false;
            // Stops at the first plane that rules the box out. A box near a frustum corner can lie
            // outside without being wholly beyond one plane, and it is then still listed.
            for (int p = 0; p < 6 && !outside; ++p) {
                const core::plane3d<f32>& pl = f.Planes[p];
                // Plane normals point out of the frustum, so this picks the box corner lying
                // furthest inwards; if even that one is beyond the plane, the whole box is. With
                // normal (1, 0, 0) and D = -10, a box from x = 12 to 13 gives 2 and is dropped,
                // while one from 9.5 to 10.5 gives -0.5 and stays. A corner exactly on the plane
                // counts as inside.
                const float x = pl.Normal.X >= 0 ? b.MinEdge.X : b.MaxEdge.X;
                const float y = pl.Normal.Y >= 0 ? b.MinEdge.Y : b.MaxEdge.Y;
                const float z = pl.Normal.Z >= 0 ? b.MinEdge.Z : b.MaxEdge.Z;
                outside = pl.Normal.X * x + pl.Normal.Y * y + pl.Normal.Z * z + pl.D > 0;
            }
            if (!outside)
                out[n++] = seg;
        }
        // Makes the list count as used, so that the compiler can't discard the work that fills it.
        benchmark::DoNotOptimize(out.data());
        listed += n;
    }
    state.counters["listed"] = double(listed) / double(state.iterations());
    // Items are segments tested, not segments listed: 1,000 iterations over 256 segments give
    // 256,000.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SegmentCullingPlainLoop)->Arg(256)->Arg(4096)->ArgNames({"segments"});

} // namespace
