// Game runtime core: memory-stream field traffic, event-bus delivery and the small-block heap
// against the system heap.
#include "game/app/CMemoryStream.h"
#include "game/app/EvGeneric.h"
#include "game/app/EventManager.h"
#include "game/app/HeapManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Times 16 records per iteration, each an int, a float and a string inside its own block, written
// and then read back from the same stream.
void BM_StreamWriteThenReadFields(benchmark::State& state)
{
    CMemoryStream s(256);
    const std::string name = "grunt_07";
    for (auto _ : state) {
        // Both are cleared so that each iteration rewrites the same 16 records from the start
        // instead of appending to the last ones.
        s.m_size = 0;
        s.m_position = 0;
        for (int i = 0; i < 16; ++i) {
            s.WriteBlockStart();
            s.Write(i);
            s.Write(float(i) * 0.5f);
            s.Write(name);
            s.WriteBlockEnd();
        }
        // Only the position goes back; m_size still covers what was just written. The reads below
        // must follow the write order: block start, int, float, string, block end.
        s.m_position = 0;
        int sum = 0;
        std::string text;
        for (int i = 0; i < 16; ++i) {
            s.ReadBlockStart();
            sum += s.ReadInt();
            s.ReadFloat();
            s.Read(text);
            s.ReadBlockEnd();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_StreamWriteThenReadFields);

struct CCounter : IEventRecv
{
    void onEvent(const IEvent*, const EventManager*) override { ++count; }
    int count = 0;
};

void BM_BusQueuedDelivery(benchmark::State& state)
{
    EventManager bus;
    // The bus is given the addresses of these elements, so the vector must not grow after the
    // attach loop, or they would dangle.
    std::vector<CCounter> receivers(8);
    for (CCounter& r : receivers)
        bus.attach(1, &r);
    bus.UpdateEvents(0);
    for (auto _ : state) {
        // With 64 events and eight receivers on the same id, full delivery is 64 * 8 = 512 onEvent
        // calls per iteration.
        for (int i = 0; i < 64; ++i)
            bus.raiseSync(EvGeneric(1));
        bus.UpdateEvents(33);
    }
    benchmark::DoNotOptimize(receivers[0].count);
}
BENCHMARK(BM_BusQueuedDelivery);

// Small picks the allocator at compile time, so both variants run the same loop with no runtime
// choice inside it.
template <bool Small>
void BM_AllocateAndFree(benchmark::State& state)
{
    MICRO_ALLOCATOR::HeapManager* heap = MICRO_ALLOCATOR::createHeapManager(65536);
    std::vector<void*> blocks(256);
    for (auto _ : state) {
        for (size_t i = 0; i < blocks.size(); ++i) {
            // Sizes cycle from 8 to 248 bytes in steps of 8: i = 30 gives 248, i = 31 gives 8
            // again. All 256 blocks are live together, 32032 bytes in total, under the 65536
            // passed at creation.
            const unsigned int size = 8 + unsigned(i % 31) * 8;
            blocks[i] = Small ? MICRO_ALLOCATOR::heap_malloc(heap, size) : std::malloc(size);
        }
        for (void* p : blocks)
            Small ? MICRO_ALLOCATOR::heap_free(heap, p) : std::free(p);
    }
    MICRO_ALLOCATOR::releaseHeapManager(heap);
}
BENCHMARK_TEMPLATE(BM_AllocateAndFree, true)->Name("BM_SmallBlockHeap");
BENCHMARK_TEMPLATE(BM_AllocateAndFree, false)->Name("BM_SystemHeap");

} // namespace

// ---- Data scrambler: unscrambling a scrambled archive entry as it is opened ---------------------

#include "game/app/DataScrambler.h"

namespace {

void BM_DecodeXor32(benchmark::State& state)
{
    std::vector<char> bytes(std::size_t(state.range(0)), 'x');
    for (auto _ : state) {
        // Source and destination are one buffer, so each pass works on the previous pass's output.
        DECODE_XOR32(bytes.data(), unsigned(bytes.size()), bytes.data(), 0x1234u);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecodeXor32)->Arg(64)->Arg(64 << 10);

} // namespace

// ---- Saves: the whole-or-nothing writer against a plain overwrite -------------------------------
// The save writer pays for a temporary file, a flush to the disk and a rename; a plain fwrite
// over the old file is the comparison (what a save would cost without the guarantee).

#include "game/app/CGameSettings.h"
#include "game/app/SaveFile.h"

#include <cstdio>
#include <unistd.h>

namespace {

std::string BenchSavePath()
{
    // Built once per process; the process id keeps concurrent runs from sharing a file.
    static const std::string path = "/tmp/ov_bench_settings_" + std::to_string(getpid());
    return path;
}

void BM_SaveSettingsWholeOrNothing(benchmark::State& state)
{
    CGameSettings settings;
    for (auto _ : state) {
        // Serialized inside the loop here and in the plain overwrite, so the two timings differ
        // only in how the file is written.
        const std::vector<std::uint8_t> image = settings.Serialize(0, false);
        benchmark::DoNotOptimize(WriteSaveFile(BenchSavePath(), image.data(), image.size()));
    }
    std::remove(BenchSavePath().c_str());
}
BENCHMARK(BM_SaveSettingsWholeOrNothing);

void BM_SaveSettingsPlainOverwrite(benchmark::State& state)
{
    CGameSettings settings;
    for (auto _ : state) {
        const std::vector<std::uint8_t> image = settings.Serialize(0, false);
        FILE* f = std::fopen(BenchSavePath().c_str(), "wb");
        benchmark::DoNotOptimize(std::fwrite(image.data(), 1, image.size(), f));
        // Closing hands the buffered bytes to the system without waiting for the disk.
        std::fclose(f);
    }
    std::remove(BenchSavePath().c_str());
}
BENCHMARK(BM_SaveSettingsPlainOverwrite);

} // namespace

// ---- Touch ring: a frame's touches written by the shell and drained by the touch source ----------

#include "game/controls/TouchScreenWin32.h"

namespace {

void BM_TouchRingFrame(benchmark::State& state)
{
    TouchScreenWin32 source(vantry::core::rect<short>(0, 0, 1024, 600));
    // The queue is static, not part of source, so earlier touches are dropped before timing.
    TouchScreenBase::ResetQueue();
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i)
            TouchScreenBase::AddTouchEvent(i % 3, 100 + i, 200, 0);
        // Runs within every iteration, after that frame's touches are added.
        source.update(16);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TouchRingFrame)->Arg(4)->Arg(64);

} // namespace
