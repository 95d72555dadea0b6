// Game objects: reading the game-objects library and building objects from it, against reading
// the same records alone with the record dispatcher; updating 1000 objects per frame, against a
// plain loop over the same records.
#include "game/app/CMemoryStream.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/ComponentRecords.h"
#include "game/objects/ComponentTemplates.h"
#include "tools/golfile/lib/GolSamples.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// 40 copies of the sample templates (360 templates), ids 1000 apart.
std::vector<golfile::STemplate> ManyTemplates()
{
    std::vector<golfile::STemplate> all;
    for (int copy = 0; copy < 40; ++copy) {
        for (golfile::STemplate t : golfile::SampleTemplates(false)) {
            t.id += copy * 1000;
            t.name += std::to_string(copy);
            all.push_back(t);
        }
    }
    return all;
}

const std::vector<golfile::STemplate>& Templates()
{
    static const std::vector<golfile::STemplate> templates = ManyTemplates();
    return templates;
}

const std::vector<unsigned char>& LibraryBytes()
{
    static const std::vector<unsigned char> bytes = golfile::WriteLibrary(Templates());
    return bytes;
}

// The records of every template, back to back, with their type ids: what the library holds
// without its headers.
struct SRecords
{
    std::vector<unsigned char> bytes;
    std::vector<int> types;
};

const SRecords& RecordsAlone()
{
    static const SRecords records = [] {
        SRecords r;
        for (const golfile::STemplate& t : Templates()) {
            for (const golfile::SComponent& c : t.components) {
                const std::vector<unsigned char> b = golfile::WriteRecord(c.type, c.record.get());
                r.bytes.insert(r.bytes.end(), b.begin(), b.end());
                r.types.push_back(c.type);
            }
        }
        return r;
    }();
    return records;
}

void BM_LibraryLoad(benchmark::State& state)
{
    const std::vector<unsigned char>& bytes = LibraryBytes();
    {
        // Every template read, or a load that stopped early would be timed as the whole.
        const CGameObjectManager whole(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
        if (whole.GetObjectsCount() != static_cast<int>(Templates().size())) {
            state.SkipWithError("the library's templates were not all read");
            return;
        }
    }
    for (auto _ : state) {
        CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
        benchmark::DoNotOptimize(manager.GetObjectsCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LibraryLoad)->Unit(benchmark::kMicrosecond);

void BM_ReadRecordsAlone(benchmark::State& state)
{
    const SRecords& r = RecordsAlone();
    for (auto _ : state) {
        CMemoryStream stream(r.bytes.data(), static_cast<unsigned int>(r.bytes.size()), false);
        for (int type : r.types)
            delete GenerateComponentTemplate(type, &stream);
        benchmark::DoNotOptimize(stream.m_position);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * r.bytes.size()));
}
BENCHMARK(BM_ReadRecordsAlone)->Unit(benchmark::kMicrosecond);

void BM_CreateObjectFromLibrary(benchmark::State& state)
{
    const std::vector<unsigned char>& bytes = LibraryBytes();
    CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    // Templates without Lua (the script manager is not part of this measure).
    const int ids[] = {100, 101, 103, 104, 106, 107, 108};
    std::size_t i = 0;
    for (auto _ : state) {
        std::unique_ptr<CGameObject> o(manager.CreateObjectFromLibrary(ids[i++ % 7], nullptr));
        benchmark::DoNotOptimize(o.get());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_CreateObjectFromLibrary);

void BM_Update1000Objects(benchmark::State& state)
{
    const std::vector<unsigned char>& bytes = LibraryBytes();
    CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    std::vector<std::unique_ptr<CGameObject>> objects;
    const int ids[] = {100, 101, 103, 104, 106, 108};
    for (int i = 0; i < 1000; ++i) {
        objects.emplace_back(manager.CreateObjectFromLibrary(ids[i % 6], nullptr));
        objects.back()->Init(nullptr);
    }
    for (auto _ : state) {
        for (const std::unique_ptr<CGameObject>& o : objects)
            o->Update(33);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 1000));
}
BENCHMARK(BM_Update1000Objects)->Unit(benchmark::kMicrosecond);

// The same 1000 objects' library records visited by a plain loop: the floor an update pass of
// that many objects cannot go below.
void BM_Visit1000RecordsAlone(benchmark::State& state)
{
    const std::vector<unsigned char>& bytes = LibraryBytes();
    CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    std::vector<const CComponentBase*> records;
    const int ids[] = {100, 101, 103, 104, 106, 108};
    for (int i = 0; i < 1000; ++i)
        records.push_back(static_cast<const CComponentBase*>(manager.GetComponentTemplateFromObject(ids[i % 6], 0)));
    for (auto _ : state) {
        float sum = 0.0f;
        for (const CComponentBase* r : records)
            sum += r->m_position[0] + static_cast<float>(r->m_id);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 1000));
}
BENCHMARK(BM_Visit1000RecordsAlone)->Unit(benchmark::kMicrosecond);

} // namespace
