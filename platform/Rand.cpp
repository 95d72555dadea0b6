#include "platform/Rand.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<std::uint32_t>& State()
{
    static std::atomic<std::uint32_t> next{1};
    return next;
}

std::uint32_t Step(std::uint32_t next)
{
    return next * 1103515245u + 12345u;
}

} // namespace

int Rand()
{
    // A compare-and-swap loop keeps each step whole when threads draw at the same time:
    // every caller gets a distinct value of the one sequence.
    std::atomic<std::uint32_t>& state = State();
    std::uint32_t current = state.load(std::memory_order_relaxed);
    std::uint32_t next = Step(current);
    while (!state.compare_exchange_weak(current, next, std::memory_order_relaxed))
        next = Step(current);
    return static_cast<int>((next / 65536u) % 32768u);
}

void SRand(unsigned int seed)
{
    State().store(seed, std::memory_order_relaxed);
}

} // namespace platform
