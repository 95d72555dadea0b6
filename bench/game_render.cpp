// The game scene manager's frame on the null driver.
// - Culling: 10,000 nodes in 8 zones, half of the zones seen (through the camera's frustum) and
//   half not seen (no frustum), culled by zone frusta in the game manager, against the same
//   nodes under 8 plain group nodes culled by the engine manager against the camera alone.
// - Post effects: the frame cost of each effect slot against a frame with no effect active
//   (one small scene; render targets are those of the null driver, so the figures are the
//   CPU side of the effect's passes: target stack, quads, material parameters).
#include "engine/core/InitSteps.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Platform.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZoneSceneNode.h"
#include "game/render/CVeskSceneManager.h"
#include "game/render/PostEffectMaterials.h"
#include "game/render/PostEffects.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace vantry;

namespace {

const int NodeCount = 10000;
const int ZoneCount = 8;

// A small box that files one solid entry and draws nothing.
class CBoxNode : public scene::ISceneNode
{
public:
    explicit CBoxNode(const core::vector3df& position)
        : ISceneNode(-1, position, core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1))
    {
        setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
    }
    bool onRegisterSceneNode() override
    {
        SceneManager->registerNodeForRendering(this, nullptr, nullptr, scene::ESNRP_SOLID, nullptr,
                                               scene::ESNRP_NODE_LAYER);
        return true;
    }
    void render(void*) override { ++Drawn; }
    const core::aabbox3df& getBoundingBox() const override { return Box; }
    core::aabbox3df Box{-1, -1, -1, 1, 1, 1};
    static u64 Drawn;
};
u64 CBoxNode::Drawn = 0;

struct SWorld
{
    explicit SWorld(bool game)
        : Driver((init(), new video::CNullDriver(static_cast<IDevice*>(nullptr))), false)
    {
        if (game) {
            Game = new CVeskSceneManager(Driver.get(), nullptr, nullptr, nullptr, nullptr);
            Manager = Game;
        } else {
            Manager = new scene::CSceneManager(Driver.get(), nullptr, nullptr, nullptr, nullptr);
        }
        Camera = new scene::CCameraSceneNode(-1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 1), false);
        Manager->getRootSceneNode()->addChild(Camera);
        Camera->drop();
        Manager->setActiveCamera(Camera);
        for (int z = 0; z < ZoneCount; ++z) {
            Zones.emplace_back(new CZone(z));
            scene::ISceneNode* group = game ? static_cast<scene::ISceneNode*>(new CZoneSceneNode(Zones.back().get(), z))
                                            : new scene::CEmptySceneNode(z);
            Manager->getRootSceneNode()->addChild(group);
            group->drop();
            // The zones of even number lie in front of the camera and are seen.
            const f32 depth = (z % 2 == 0) ? 50.0f : -50.0f;
            for (int i = 0; i < NodeCount / ZoneCount; ++i) {
                CBoxNode* node = new CBoxNode(core::vector3df(f32(i % 40) - 20, f32(i / 40 % 10), depth + f32(i % 7)));
                group->addChild(node);
                node->drop();
            }
        }
        Manager->update(0, false);
    }
    ~SWorld() { Manager->drop(); }
    void seeZones()
    {
        Camera->onRegisterSceneNode();
        for (int z = 0; z < ZoneCount; ++z)
            Zones[z]->m_frusta.assign(z % 2 == 0 ? 1 : 0, *Camera->getViewFrustum());
    }

    intrusive_ptr<video::CNullDriver> Driver;
    scene::CSceneManager* Manager = nullptr;
    CVeskSceneManager* Game = nullptr;
    scene::CCameraSceneNode* Camera = nullptr;
    std::vector<std::unique_ptr<CZone>> Zones;
};

void BM_FrameZonesCulledByPortalFrusta(benchmark::State& state)
{
    SWorld world(true);
    world.seeZones();
    CBoxNode::Drawn = 0;
    for (auto _ : state)
        world.Manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
    state.counters["drawn/frame"] = f64(CBoxNode::Drawn) / f64(state.iterations());
}
BENCHMARK(BM_FrameZonesCulledByPortalFrusta)->Unit(benchmark::kMicrosecond);

void BM_FrameEngineCameraCulling(benchmark::State& state)
{
    SWorld world(false);
    CBoxNode::Drawn = 0;
    for (auto _ : state)
        world.Manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
    state.counters["drawn/frame"] = f64(CBoxNode::Drawn) / f64(state.iterations());
}
BENCHMARK(BM_FrameEngineCameraCulling)->Unit(benchmark::kMicrosecond);

// Argument: the active effect slot, -1 for none.
void BM_FramePostEffect(benchmark::State& state)
{
    SWorld world(true);
    PostEffectMaterialSource old = SetPostEffectMaterialSource([](video::IVideoDriver* d, const char*) {
        return d->getMaterialRendererManager()->createMaterialInstance(video::EMT_UNLIT_TEXTURED_BLEND);
    });
    scene::CSceneManager* oldManager = g_sceneManager;
    g_sceneManager = world.Manager;
    Platform::s_isOpenGLES2 = true;
    {
        CLevel level;
        if (state.range(0) >= 0)
            level.GetPostEffects()->ActivateEffect(int(state.range(0)));
        for (auto _ : state)
            world.Manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
    }
    Platform::s_isOpenGLES2 = false;
    g_sceneManager = oldManager;
    SetPostEffectMaterialSource(old);
}
BENCHMARK(BM_FramePostEffect)->DenseRange(-1, 12)->Unit(benchmark::kMicrosecond);

} // namespace
