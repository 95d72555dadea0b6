// Engine core: process-buffer heap cycles (stack order and out of order) against the plain heap
// they replace.
#include "engine/core/ProcessBuffer.h"

#include <benchmark/benchmark.h>

namespace {

// Passes the pointer as an input only: the in/out form of DoNotOptimize in the packaged library
// version can lose the value under GCC.
void keep(const void* p)
{
    benchmark::DoNotOptimize(p);
}

struct SArea
{
    SArea() { vantry::core::setProcessBufferHeapSize(0x10000); }
    ~SArea() { vantry::core::setProcessBufferHeapSize(0); }
};

void BM_ProcessBufferStackOrder(benchmark::State& state)
{
    SArea area;
    const int bytes = static_cast<int>(state.range(0));
    for (auto _ : state) {
        void* a = vantry::core::allocProcessBuffer(bytes);
        void* b = vantry::core::allocProcessBuffer(bytes);
        void* c = vantry::core::allocProcessBuffer(bytes);
        keep(a);
        keep(b);
        keep(c);
        vantry::core::releaseProcessBuffer(c);
        vantry::core::releaseProcessBuffer(b);
        vantry::core::releaseProcessBuffer(a);
    }
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_ProcessBufferStackOrder)->Arg(16)->Arg(1024)->Arg(8192);

void BM_ProcessBufferOutOfOrder(benchmark::State& state)
{
    SArea area;
    const int bytes = static_cast<int>(state.range(0));
    for (auto _ : state) {
        void* a = vantry::core::allocProcessBuffer(bytes);
        void* b = vantry::core::allocProcessBuffer(bytes);
        void* c = vantry::core::allocProcessBuffer(bytes);
        void* d = vantry::core::allocProcessBuffer(bytes);
        keep(a);
        keep(d);
        // Middle first, then the lowest (merging), then the top two.
        vantry::core::releaseProcessBuffer(b);
        vantry::core::releaseProcessBuffer(a);
        vantry::core::releaseProcessBuffer(c);
        vantry::core::releaseProcessBuffer(d);
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_ProcessBufferOutOfOrder)->Arg(16)->Arg(1024)->Arg(8192);

// Requests larger than the area go to the global array new (excess on).
void BM_ProcessBufferExcess(benchmark::State& state)
{
    SArea area;
    for (auto _ : state) {
        void* p = vantry::core::allocProcessBuffer(0x20000);
        keep(p);
        vantry::core::releaseProcessBuffer(p);
    }
}
BENCHMARK(BM_ProcessBufferExcess);

// The heap the process buffers stand in for (zero-filling global new).
void BM_HeapArrayCycle(benchmark::State& state)
{
    const std::size_t bytes = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        char* a = new char[bytes];
        char* b = new char[bytes];
        char* c = new char[bytes];
        keep(a);
        keep(b);
        keep(c);
        delete[] c;
        delete[] b;
        delete[] a;
    }
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_HeapArrayCycle)->Arg(16)->Arg(1024)->Arg(8192);

} // namespace
