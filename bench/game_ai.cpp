// The AI of 50 NPCs in combat: brain, perception (target list), motion and weapon of each,
// with the controller and a squad, for one 50 ms in-game frame. Reported: AI time per frame
// (the goal is under a tenth of the 50 ms frame, 5 ms) and sight rays per frame against the
// awareness bound of four targets per NPC (200).
#include "game/ai/CAIComponent.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CGroupComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/ai/CNPCWeaponComponent.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using vantry::core::vector3df;

namespace {

constexpr int BenchNPCs = 50;
constexpr int BenchFrameMs = 50;

} // namespace

static void BM_FiftyNPCsInCombat(benchmark::State& state)
{
    g_nRandomSeed = 1;
    GlobalEventManager bus;
    CLevel level;
    CAIController* ai = level.GetAIController();
    std::unique_ptr<CGameObject> player(new CGameObject(1));
    player->m_team = 1;
    player->SetPosition(vector3df(1000, 1000, 0));
    level.SetPlayer(player.get());

    CComponentAwareness senses;
    senses.m_sightDistance = senses.m_alertSightDistance = 3000.0f;
    senses.m_sightAngle = senses.m_alertSightAngle = 140.0f;
    senses.m_hearingDistance = 500.0f;
    senses.m_eyeHeightPercent = 90.0f;
    CComponentAI brainRecord;
    brainRecord.m_goal = 1500;
    CComponentEnemyGroup squad;
    squad.m_groupId = 3;
    squad.m_assignPlayerTarget = true;
    CComponentNPCWeapon weaponRecord;
    weaponRecord.m_projectileTemplate = -1;
    weaponRecord.m_muzzleTemplate = -1;

    std::vector<std::unique_ptr<CGameObject>> npcs;
    for (int i = 0; i < BenchNPCs; ++i) {
        npcs.emplace_back(new CGameObject(100 + i));
        CGameObject& o = *npcs.back();
        o.m_team = 2 + i % 2;  // aliens and old aliens fight each other too
        o.m_bodyHeight = 180.0f;
        o.SetPosition(vector3df(float(i % 10) * 200.0f, float(i / 10) * 200.0f, 0.0f));
        auto* a = new CAwarenessComponent(&o);
        o.AddComponent(a);
        a->SetTemplate(&senses);
        auto* motion = new CMotionComponent(&o);
        o.AddComponent(motion);
        o.AddComponent(new CNPCComponent(&o));
        auto* brain = new CAIComponent(&o);
        o.AddComponent(brain);
        brain->SetTemplate(&brainRecord);
        auto* weapon = new CNPCWeaponComponent(&o);
        o.AddComponent(weapon);
        weapon->SetTemplate(&weaponRecord);
        auto* group = new CGroupComponent(&o);
        o.AddComponent(group);
        group->SetTemplate(&squad);
        for (IComponent* c : o.GetComponents())
            c->Load(nullptr);
        o.Init(nullptr);
        o.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
        motion->SetSpeed(300.0f);
    }

    int frame = 0;
    const unsigned long long raysBefore = CAwarenessComponent::s_sightRays;
    for (auto _ : state) {
        ai->Update(BenchFrameMs);
        for (auto& o : npcs)
            o->Update(BenchFrameMs);
        bus.UpdateEvents(BenchFrameMs);
        // Keep them moving so that perception changes from frame to frame.
        if (++frame % 20 == 0) {
            for (std::size_t i = 0; i < npcs.size(); ++i) {
                auto* motion = static_cast<CMotionComponent*>(npcs[i]->m_motion);
                motion->StartFreeMove(vector3df(float(random(2000)), float(random(2000)), 0.0f));
            }
        }
    }
    const double frames = double(state.iterations());
    state.counters["sight_rays_per_frame"] = double(CAwarenessComponent::s_sightRays - raysBefore) / frames;
    state.counters["ray_bound_per_frame"] = double(BenchNPCs * CAwarenessComponent::TARGET_COUNT);
    state.counters["active_enemies"] = double(ai->GetActiveCount());
}
BENCHMARK(BM_FiftyNPCsInCombat)->Unit(benchmark::kMillisecond);
