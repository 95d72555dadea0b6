// The level: reading a level file of 2,000 placed objects in 40 zones, compared with walking
// the same bytes alone (the cost of the records themselves); and the visibility pass over a
// 10 x 10 grid of open rooms, compared with a pass that visits each zone once (the cost of
// following every portal path). The in-game frame is 50 ms and the load budget 499 ms per
// frame: the reports give records per second and passes per second to set against them.
#include "bench/LevelBytesBench.h"
#include "game/app/CMemoryStream.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObjectManager.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/levelfile/lib/LevelWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

namespace {

const std::vector<unsigned char>& Library()
{
    static const std::vector<unsigned char> library = golfile::WriteLibrary({{500, "crate", {}, {{0, false, nullptr}}}});
    return library;
}

const levelfile::Bytes& BigLevel()
{
    static const levelfile::Bytes file = [] {
        levelfile::SLevel level;
        for (int z = 0; z < 40; ++z) {
            levelfile::SZone& zone = level.AddZone(z + 1);
            for (int i = 0; i < 50; ++i) {
                CComponentBase base;
                base.m_id = z * 50 + i;
                base.m_position[0] = float(i);
                zone.block.push_back(levelfile::Object(500, {{0, &base}}));
            }
        }
        return levelfile::WriteLevel(level);
    }();
    return file;
}

// The first and the last crate made: without them the load stopped early and timed less.
bool CratesLoaded(CLevel& level)
{
    return level.FindObjectInRooms(0) != nullptr && level.FindObjectInRooms(1999) != nullptr;
}

void BM_LoadRecords(benchmark::State& state)
{
    const levelfile::Bytes& file = BigLevel();
    for (auto _ : state) {
        CLevel level;
        level.SetObjectManager(std::make_unique<CGameObjectManager>(Library().data(),
                                                                    static_cast<unsigned int>(Library().size()), nullptr));
        level.LoadRawLvlFromMemory(file.data(), static_cast<unsigned int>(file.size()), "big.lvc");
        while (level.LoadStep()) {
        }
        if (!CratesLoaded(level)) {
            state.SkipWithError("the level's crates were not loaded");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * 2040);
    state.counters["bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_LoadRecords)->Unit(benchmark::kMillisecond);

// The load as the loading state runs it: records within the 499 ms budget per frame. The
// counters give the longest frame (ms, real clock) and the number of frames.
void BM_LongestLoadFrame(benchmark::State& state)
{
    const levelfile::Bytes& file = BigLevel();
    double longest = 0.0;
    int frames = 0;
    for (auto _ : state) {
        CLevel level;
        level.SetObjectManager(std::make_unique<CGameObjectManager>(Library().data(),
                                                                    static_cast<unsigned int>(Library().size()), nullptr));
        level.LoadRawLvlFromMemory(file.data(), static_cast<unsigned int>(file.size()), "big.lvc");
        frames = 0;
        bool more = true;
        while (more) {
            const auto start = std::chrono::steady_clock::now();
            more = level.LoadStepsWithin(CLevel::LOAD_BUDGET_MS);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            longest = std::max(longest, took.count());
            ++frames;
        }
        if (!CratesLoaded(level)) {
            state.SkipWithError("the level's crates were not loaded");
            return;
        }
    }
    state.counters["longest_frame_ms"] = longest;
    state.counters["frames"] = frames;
}
BENCHMARK(BM_LongestLoadFrame)->Unit(benchmark::kMillisecond);

// One frame of the running level (its whole update order) over the loaded 2,000 objects,
// against the 50 ms in-game frame: the frame's fixed cost and its walk over many objects that
// have nothing to update (the crate template holds no records). Every zone is held active, as
// zones around a player are: an inactive zone's objects are not walked at all. A sample
// level's real frame, its objects, AI and script at work, is BM_MissionFrame's.
void BM_LevelFrame(benchmark::State& state)
{
    const levelfile::Bytes& file = BigLevel();
    CLevel level;
    level.SetObjectManager(std::make_unique<CGameObjectManager>(Library().data(),
                                                                static_cast<unsigned int>(Library().size()), nullptr));
    level.LoadRawLvlFromMemory(file.data(), static_cast<unsigned int>(file.size()), "big.lvc");
    while (level.LoadStep()) {
    }
    for (int step = 0; !level.PreInit(step); ++step) {
    }
    level.Init();
    if (!CratesLoaded(level)) {
        state.SkipWithError("the level's crates were not loaded");
        return;
    }
    for (const std::unique_ptr<CZone>& zone : level.GetZonesManager()->GetZones())
        zone->RegisterActive();
    for (auto _ : state)
        level.Update(50);
}
BENCHMARK(BM_LevelFrame)->Unit(benchmark::kMicrosecond);

// The reference: the same bytes read as integers only.
void BM_ReadBytesAlone(benchmark::State& state)
{
    const levelfile::Bytes& file = BigLevel();
    for (auto _ : state)
        ReadLevelBytesAlone(file);
    state.SetItemsProcessed(state.iterations() * 2040);
}
BENCHMARK(BM_ReadBytesAlone)->Unit(benchmark::kMillisecond);

// A grid of n x n rooms 20 units wide with open doorways between neighbours.
struct SGrid
{
    explicit SGrid(int n)
    {
        CZonesManager& zones = *level.GetZonesManager();
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                CZone* zone = zones.AddZone(std::make_unique<CZone>(y * n + x + 1));
                zone->m_box = vantry::core::aabbox3df(20.0f * x, 20.0f * y, 0, 20.0f * (x + 1), 20.0f * (y + 1), 5);
            }
        int id = 1;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                if (x + 1 < n)
                    Door(id++, y * n + x + 1, y * n + x + 2, vantry::core::vector3df(20.0f * (x + 1), 20.0f * y + 10, 1.5f), true);
                if (y + 1 < n)
                    Door(id++, y * n + x + 1, (y + 1) * n + x + 1, vantry::core::vector3df(20.0f * x + 10, 20.0f * (y + 1), 1.5f), false);
            }
    }
    void Door(int id, int a, int b, const vantry::core::vector3df& centre, bool alongY)
    {
        CZonesManager& zones = *level.GetZonesManager();
        std::unique_ptr<CZonePortal> p(new CZonePortal(id));
        const vantry::core::vector3df side = alongY ? vantry::core::vector3df(0, 2, 0) : vantry::core::vector3df(2, 0, 0);
        const vantry::core::vector3df up(0, 0, 1.5f);
        p->m_corners[0] = centre + side + up;
        p->m_corners[1] = centre - side + up;
        p->m_corners[2] = centre - side - up;
        p->m_corners[3] = centre + side - up;
        vantry::core::vector3df n = (p->m_corners[2] - p->m_corners[0]).crossProduct(p->m_corners[1] - p->m_corners[0]);
        n.normalize();
        p->m_normal = n;
        p->m_distance = n.dotProduct(p->m_corners[0]);
        p->m_zoneA = zones.FindZone(a);
        p->m_zoneB = zones.FindZone(b);
        p->m_zoneA->AddPortal(p.get());
        p->m_zoneB->AddPortal(p.get());
        zones.AddPortal(std::move(p));
    }
    CLevel level;
};

vantry::scene::SViewFrustum Camera(const vantry::core::vector3df& cam)
{
    // Looking along +x and +y at once (diagonally into the grid), 60 degrees either side.
    vantry::core::vector3df dir(1, 1, 0);
    dir.normalize();
    const vantry::core::vector3df up(0, 0, 1);
    const vantry::core::vector3df right = vantry::core::vector3df(dir).crossProduct(up);
    const float c = std::cos(1.0471976f), s = std::sin(1.0471976f);
    vantry::scene::SViewFrustum f;
    f.CameraPosition = cam;
    auto through = [&](const vantry::core::vector3df& n) { return vantry::core::plane3df(n, -n.dotProduct(cam)); };
    f.Planes[0] = vantry::core::plane3df(dir, -dir.dotProduct(cam) - 1000.0f);
    f.Planes[1] = vantry::core::plane3df(-dir, dir.dotProduct(cam) + 0.1f);
    f.Planes[2] = through(right * -c - dir * s);
    f.Planes[3] = through(right * c - dir * s);
    f.Planes[4] = through(up * -c - dir * s);
    f.Planes[5] = through(up * c - dir * s);
    return f;
}

void BM_VisibilityGrid(benchmark::State& state)
{
    SGrid grid(static_cast<int>(state.range(0)));
    const vantry::scene::SViewFrustum f = Camera(vantry::core::vector3df(5, 5, 1.5f));
    for (auto _ : state)
        grid.level.GetZonesManager()->UpdateVisibility(f);
    std::size_t frusta = 0;
    for (const auto& z : grid.level.GetZonesManager()->GetZones())
        frusta += z->m_frusta.size();
    state.counters["frusta"] = static_cast<double>(frusta);
}
BENCHMARK(BM_VisibilityGrid)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);

// The reference: each zone visited once, its frustum copied.
void BM_VisitEachZoneOnce(benchmark::State& state)
{
    SGrid grid(10);
    const vantry::scene::SViewFrustum f = Camera(vantry::core::vector3df(5, 5, 1.5f));
    for (auto _ : state) {
        for (const auto& z : grid.level.GetZonesManager()->GetZones()) {
            z->m_frusta.assign(1, f);
            benchmark::DoNotOptimize(z->m_frusta.data());
        }
    }
}
BENCHMARK(BM_VisitEachZoneOnce)->Unit(benchmark::kMicrosecond);

} // namespace
