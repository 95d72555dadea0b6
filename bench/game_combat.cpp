// Combat costs: one frame of 100 flying projectiles among 60 targets of 4 hit bodies in two
// active zones (against the 50 ms in-game frame; the goal is under 5 ms), and the aim ray's test
// through the level's target selection against a plain loop of capsule tests over the same bodies.
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/weapons/CCollisionBody.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CProjectileComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CombatEvents.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using vantry::core::vector3df;

namespace {

// Passes the program-wide bus's combat events to a zone while it is active, as the level's
// zones do.
struct SCombatZoneRelay : IEventRecv
{
    // The zone's state is read when the bus delivers the event, so a zone that is inactive at that
    // moment lets it pass. The zone pointer is used without a null test and has to be set before
    // the relay is attached.
    void onEvent(const IEvent* e, const EventManager*) override
    {
        if (zone->IsActive())
            zone->raiseAsync(*e);
    }
    CZone* zone = nullptr;
};

// The constructor builds two active zones, 60 targets and 100 projectiles still at rest, and
// Frame() then steps them. Member order matters: members are destroyed in reverse, so the objects
// go before the records their components were given by address, and before the level that owns
// their zones.
struct SCombatField
{
    SCombatField()
    {
        health.m_maxHealth = 1e9f;
        target.m_targetable = true;
        target.m_flag2 = true;
        for (int b = 0; b < 4; ++b) {
            // Bodies 0 to 2 have length 60 and stand at x -20, 0 and 20; body 3 has no length, a
            // ball of radius 12 at x 40 and height 90 with damage factor 2.
            CContainerCapsule body;
            body.m_length = b == 3 ? 0.0f : 60.0f;
            body.m_radius = b == 3 ? 12.0f : 15.0f;
            body.m_position[0] = static_cast<float>(b - 1) * 20.0f;
            body.m_position[2] = b == 3 ? 90.0f : 40.0f;
            body.m_damageFactor = b == 3 ? 2.0f : 1.0f;
            target.m_bodies.push_back(body);
        }
        projectile.m_damage = 1.0f;
        projectile.m_speed = 2000;
        projectile.m_hitRadius = 3;
        for (int z = 0; z < 2; ++z) {
            zones[z] = level.GetZonesManager()->AddZone(std::make_unique<CZone>(z + 1));
            zones[z]->RegisterActive();
            relays[z].zone = zones[z];
            bus.attach(EV_BULLET_TRAVEL, &relays[z]);
        }
        for (int i = 0; i < 60; ++i) {
            auto o = std::make_unique<CGameObject>(100 + i);
            // Ten columns and six rows, 150 apart: target 37 is in column 7 and row 3, at x 350
            // and y 1450. Since i % 2 follows the column's parity, the zones hold alternate
            // columns, 30 targets each.
            o->SetPosition(vector3df(static_cast<float>(i % 10) * 150.0f - 700.0f, 1000.0f + static_cast<float>(i / 10) * 150.0f, 0.0f));
            o->SetZone(zones[i % 2]);
            auto* h = new CHealthComponent(o.get());
            h->SetTemplate(&health);
            o->AddComponent(h);
            h->Load(nullptr);
            h->Init();
            auto* t = new CTargetableComponent(o.get());
            t->SetTemplate(&target);
            o->AddComponent(t);
            t->Load(nullptr);
            t->Init();
            t->OnObjActivate();
            o->UpdateEvents(0);
            targets.push_back(std::move(o));
        }
        for (auto& z : zones) {
            z->UpdateAddRemoveLists();  // the targets are listed, as after a level frame
            z->UpdateEvents(0);
        }
        // Draining the bus here and again after the projectiles are built keeps events raised
        // during setup out of the first timed frame.
        bus.UpdateEvents(0);
        for (int i = 0; i < 100; ++i) {
            auto o = std::make_unique<CGameObject>(1000 + i);
            auto* p = new CProjectileComponent(o.get());
            p->SetTemplate(&projectile);
            o->AddComponent(p);
            p->Load(nullptr);
            p->Init();
            projectiles.push_back(p);
            shots.push_back(std::move(o));
        }
        bus.UpdateEvents(0);
    }
    ~SCombatField()
    {
        // The targets leave their zones while both still exist, and the lists are then brought up
        // to date, so no zone is left listing a target that is about to be destroyed.
        for (auto& o : targets)
            o->SetZone(nullptr);
        for (CZone* z : zones)
            z->UpdateAddRemoveLists();
    }
    void Frame()
    {
        for (std::size_t i = 0; i < projectiles.size(); ++i) {
            CProjectileComponent* p = projectiles[i];
            // A projectile that has ended its flight is launched again before its update, so all
            // 100 are stepped in each frame. Projectile 27 takes lane 7, x -210; five projectiles
            // share each of the 20 lanes, and the aim at y 3000 lies beyond the last row at y
            // 1750.
            if (!p->IsInFlight()) {
                const float x = static_cast<float>(i % 20) * 70.0f - 700.0f;
                p->Launch(vector3df(x, 0, 50), vector3df(x, 3000, 50), DAMAGE_SHOT, nullptr, 1008, 4000.0f, vector3df(0, 0, 0), -1, 1.0f);
            }
            p->Update(50);
        }
        bus.UpdateEvents(0);
        for (auto& o : targets)
            o->Update(50);
    }
    GlobalEventManager bus;
    CLevel level;  // owns the zones
    CZone* zones[2] = {nullptr, nullptr};
    SCombatZoneRelay relays[2];
    CComponentHealth health;
    CComponentTargetable target;
    CComponentProjectile projectile;
    std::vector<std::unique_ptr<CGameObject>> targets;
    std::vector<std::unique_ptr<CGameObject>> shots;
    std::vector<CProjectileComponent*> projectiles;
};

void BM_CombatFrame100ProjectilesAmong60Targets(benchmark::State& state)
{
    SCombatField field;
    for (auto _ : state)
        field.Frame();
}
BENCHMARK(BM_CombatFrame100ProjectilesAmong60Targets)->Unit(benchmark::kMicrosecond);

// Radius 0 makes the capsule a plain segment, from y 0 to 5000 and so past all six rows. Index 45
// wraps to lane 5, x -525, so both aim benchmarks cycle through the same 40 rays.
Capsule CombatAimRay(int i)
{
    Capsule ray;
    ray.a = vector3df(static_cast<float>(i % 40) * 35.0f - 700.0f, 0.0f, 50.0f);
    ray.b = ray.a + vector3df(0.0f, 5000.0f, 0.0f);
    ray.radius = 0.0f;
    return ray;
}

void BM_AimRayThroughTheLevelsTargets(benchmark::State& state)
{
    SCombatField field;
    // The rays cross the rows of targets: a selection that finds none of them times its
    // early outs (zones passed over, targets not shown) instead of the bodies' tests.
    int hits = 0;
    // This untimed pass tries each of the 40 distinct rays once; the timed loop only repeats them,
    // so the count describes its whole workload.
    for (int ray = 0; ray < 40; ++ray) {
        TTarget t;
        hits += field.level.GetTargetHitByRay(t, CombatAimRay(ray), nullptr) ? 1 : 0;
    }
    if (hits == 0) {
        state.SkipWithError("no aim ray hit a target");
        return;
    }
    state.counters["rays_hitting_of_40"] = hits;
    int i = 0;
    for (auto _ : state) {
        TTarget t;
        benchmark::DoNotOptimize(field.level.GetTargetHitByRay(t, CombatAimRay(i++), nullptr));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AimRayThroughTheLevelsTargets);

// The same bodies as plain capsules and spheres in one array, tested in a loop.
void BM_AimRayPlainCapsuleLoop(benchmark::State& state)
{
    SCombatField field;
    std::vector<Capsule> capsules;
    std::vector<Sphere> spheres;
    for (auto& o : field.targets) {
        auto* t = static_cast<CTargetableComponent*>(o->GetComponent(CTargetableComponent::TYPE));
        for (CCollisionBody* b : t->GetBodies()) {
            // Whatever is not a capsule is cast to a sphere, so a third body type would need its
            // own branch. The shapes are copied once, before timing, which is enough because
            // Frame() is not called here and the targets are not moved.
            if (b->GetType() == CCollisionBody::CAPSULE)
                capsules.push_back(static_cast<CCollisionBodyCapsule*>(b)->GetCapsule());
            else
                spheres.push_back(static_cast<CCollisionBodySphere*>(b)->GetSphere());
        }
    }
    int i = 0;
    for (auto _ : state) {
        const Capsule ray = CombatAimRay(i++);
        int hits = 0;
        vector3df c1, hit;
        for (const Capsule& c : capsules)
            hits += ray.TestCapsuleIntersection(c, c1, hit) ? 1 : 0;
        for (const Sphere& s : spheres)
            hits += ray.TestSphereIntersection(s, c1, hit) ? 1 : 0;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AimRayPlainCapsuleLoop);

} // namespace
