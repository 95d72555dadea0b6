// Particles updated per second: the classic and VNPS model sets (billboard compositions) and
// the self-contained classic node, at 1,000 and 16,000 live particles (lives long enough that
// none die while measured). The framework's systems are measured updating alone against
// updating and baking their billboards into a process buffer of the null driver, the share of
// a frame that drawing adds. Items are particles per iteration.
#include "engine/core/InitSteps.h"
#include "engine/ps/PSManager.h"
#include "engine/ps/ParticleMeshes.h"
#include "engine/ps/classic/CParticleSystemSceneNode.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullDriver.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace vantry;

namespace {

// Wraps init() in a constructor so that a function-local static can run it once, at its first use,
// before the code that follows it.
struct SEngine
{
    SEngine() { init(); }
};

// Holds what one benchmark run needs to draw: driver, material, billboard quad and copy indices.
// runSystem builds a new one at each call, before its timed loop, so none of this set-up is
// measured.
struct SRig
{
    SRig()
    {
        static SEngine engine;
        // The static engine above has to come first, as the driver is created on top of an
        // initialised engine. The false takes over the reference that new already holds instead of
        // adding a second one.
        Driver.reset(new video::CNullDriver(static_cast<IDevice*>(nullptr)), false);
        Material = video::CMaterial::allocate(
            Driver->getMaterialRendererManager()->createPinkWireFrameMaterialRenderer("bench"),
            "bench", 0);
        Quad = ps::createBillboardTemplate(Driver.get());
        // Filled for the maximum capacity rather than the measured count, so the same call serves
        // both population sizes.
        Indices = ps::fillCopyIndices(Driver.get(), nullptr, *Quad, ps::MaxParticleCapacity);
    }
    template <class T>
    void setUp(ps::IParticleSystem<T>& s, u32 count)
    {
        s.setParameter("MaxParticles", count);
        // The rate is high enough to fill the system in the single update below. For 1,000
        // particles it is 1,000,000, which over a step of 0.01 makes 10,000 births due, ten times
        // MaxParticles.
        s.setParameter("BirthRate", f32(count) * 1000.0f);
        s.setParameter("Life", 1e6f);
        s.setParameter("TargetSize", 0.5f);
        s.setParameter("Speed", 1.0f);
        s.setParameter("RenderMesh", Quad);
        s.setParameter("RenderMaterial", Material);
        s.setParameter("OutIndexBuffer", Indices);
        s.init();
        s.update(0.01f);
    }
    template <class T>
    void bake(ps::IParticleSystem<T>& s)
    {
        const intrusive_ptr<video::CVertexStreams> streams = s.getRenderVertexStreams();
        // Asks for four vertices per particle, 4,000 for 1,000 particles. The buffer is taken and
        // released within one bake, so the measured time includes both, and the release has to
        // name the same streams and attribute mask.
        Driver->getProcessBuffer(video::EPBT_POOLED, 0, s.size() * 4, ps::BillboardAttributeMask,
                                 streams, nullptr, true);
        // Marks the result as used, so that the compiler can't treat the baking as dead work.
        benchmark::DoNotOptimize(s.getRenderData(0));
        Driver->releaseProcessBuffer(video::EPBT_POOLED, streams, 0, ps::BillboardAttributeMask, nullptr);
    }

    intrusive_ptr<video::IVideoDriver> Driver;
    intrusive_ptr<video::CMaterial> Material;
    intrusive_ptr<scene::CMeshBuffer> Quad;
    intrusive_ptr<video::IBuffer> Indices;
};

// Takes ownership of raw. The unique_ptr is declared after the rig and so is destroyed before it,
// while the driver, mesh and index buffer that the system was given still exist.
template <class T>
void runSystem(benchmark::State& state, ps::IParticleSystem<T>* raw, bool withBake)
{
    SRig rig;
    std::unique_ptr<ps::IParticleSystem<T>> s(raw);
    rig.setUp(*s, u32(state.range(0)));
    // Continues from the time of setUp's own update. update() gets the running time, not a step:
    // 0.01, then about 0.0267, then about 0.0433.
    f32 t = 0.01f;
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        s->update(t);
        if (withBake)
            rig.bake(*s);
    }
    // The size is read once after the loop, which is right only because the population stays
    // constant. 100 iterations over 1,000 particles count as 100,000 items.
    state.SetItemsProcessed(int64_t(state.iterations()) * s->size());
}

void ClassicSetUpdate(benchmark::State& state)
{
    runSystem(state, ps::PSManager::getInstance().createClassicSystem(true), false);
}
// Differs from ClassicSetUpdate only in the last argument, so the difference between the two
// results is the cost of baking.
void ClassicSetUpdateAndBake(benchmark::State& state)
{
    runSystem(state, ps::PSManager::getInstance().createClassicSystem(true), true);
}
void VNPSSetUpdate(benchmark::State& state)
{
    runSystem(state, ps::PSManager::getInstance().createVNPSSystem(true), false);
}
void VNPSSetUpdateAndBake(benchmark::State& state)
{
    runSystem(state, ps::PSManager::getInstance().createVNPSSystem(true), true);
}

// An emitter that hands out the whole population once.
class CPopulation : public scene::CParticlePointEmitter
{
public:
    explicit CPopulation(u32 count)
        : CParticlePointEmitter(core::vector3df(0, 0.001f, 0), 1, 1, video::SColor(0, 0, 0, 255),
                                video::SColor(255, 255, 255, 255), 100000000, 100000000, 0),
          Records(count)
    {
    }
    // The first call stamps every record with the current time and returns them together; later
    // calls return 0 and leave out untouched. Lifetimes of 100,000,000 last 6,250,000 updates at
    // the 16 per step used below.
    s32 emitt(u32 now, u32, scene::SParticle*& out) override
    {
        if (Done)
            return 0;
        Done = true;
        for (scene::SParticle& p : Records) {
            p.startTime = now;
            p.endTime = now + 100000000;
            p.vector = p.startVector = core::vector3df(0, 0.001f, 0);
        }
        // Points into the emitter's own vector, which isn't resized after construction, so the
        // pointer holds for as long as the emitter lives.
        out = Records.data();
        return s32(Records.size());
    }
    std::vector<scene::SParticle> Records;
    bool Done = false;
};

void ClassicNodeUpdate(benchmark::State& state)
{
    static SEngine engine;
    intrusive_ptr<scene::CParticleSystemSceneNode> node(
        new scene::CParticleSystemSceneNode(false, -1, core::vector3df(), core::vector3df(),
                                            core::vector3df(1, 1, 1)),
        false);
    CPopulation* e = new CPopulation(u32(state.range(0)));
    node->setEmitter(e);
    // Gives up the creation reference; from here the node keeps the emitter alive. The affectors
    // below are handed over in the same way.
    e->drop();
    scene::IParticleAffector* affectors[] = {
        node->createGravityAffector(core::vector3df(0, -0.001f, 0), 1000),
        node->createFadeOutParticleAffector(video::SColor(0, 0, 0, 0), 1000)};
    for (scene::IParticleAffector* a : affectors) {
        node->addAffector(a);
        a->drop();
    }
    u32 now = 1;
    // Two updates, at times 1 and 17, run untimed so that the one-time emission stays out of the
    // measurement. The timed loop starts at 33.
    node->doParticleSystem(now);
    node->doParticleSystem(now += 16);
    for (auto _ : state)
        node->doParticleSystem(now += 16);
    state.SetItemsProcessed(int64_t(state.iterations()) * node->getNumberOfParticles());
}

} // namespace

// Each Arg is a separate run and reaches the function as state.range(0), here the number of
// particles.
BENCHMARK(ClassicSetUpdate)->Arg(1000)->Arg(16000);
BENCHMARK(ClassicSetUpdateAndBake)->Arg(1000)->Arg(16000);
BENCHMARK(VNPSSetUpdate)->Arg(1000)->Arg(16000);
BENCHMARK(VNPSSetUpdateAndBake)->Arg(1000)->Arg(16000);
BENCHMARK(ClassicNodeUpdate)->Arg(1000)->Arg(16000);
