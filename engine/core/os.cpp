/*
 * Holds the shared state behind logging, frame time and random numbers. Printer forwards messages
 * to the installed logger and has a separate formatting route to the console sink. Timer adds the
 * scaled span between two captured real times to a stored virtual time; tick() moves the later
 * capture, while setTime() renews all three values and so serves restarts and speed changes.
 * Randomizer rewrites one seed on each draw, so a draw made anywhere shifts the sequence for later
 * callers.
 */
#include "engine/core/os.h"

#include <cstdio>
#include <sys/time.h>

namespace vantry {
namespace os {

ILogger* Printer::Logger = nullptr;
Printer::ConsoleSink Printer::Console = nullptr;

void Printer::log(const char* text, ELOG_LEVEL level)
{
    if (Logger)
        Logger->log(text, level);
}

void Printer::log(const char* text, const char* hint, ELOG_LEVEL level)
{
    if (Logger)
        Logger->log(text, hint, level);
}

void Printer::log(const wchar_t* text, ELOG_LEVEL level)
{
    if (Logger)
        Logger->log(text, level);
}

void Printer::logf(const char* format, ...)
{
    if (!Logger)
        return;
    va_list args;
    va_start(args, format);
    Logger->vlogf(ELL_INFORMATION, format, args);
    va_end(args);
}

void Printer::logf(ELOG_LEVEL level, const char* format, ...)
{
    if (!Logger)
        return;
    va_list args;
    va_start(args, format);
    Logger->vlogf(level, format, args);
    va_end(args);
}

void Printer::setLogLevel(ELOG_LEVEL level)
{
    if (Logger)
        Logger->setLogLevel(level);
}

ELOG_LEVEL Printer::getLogLevel()
{
    return Logger ? Logger->getLogLevel() : ELL_NONE;
}

void Printer::print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vprint(format, args);
    va_end(args);
}

void Printer::vprint(const char* format, va_list args)
{
    char buffer[4000];
    int n = std::vsnprintf(buffer, 3998, format, args);
    if (n < 0)
        n = 0;
    // vsnprintf returns the length the whole text needed, 5000 for a 5000-character message, not
    // what it stored. The clamp puts the line feed at index 3997, over the terminator already
    // written, and the new one at 3998.
    if (n > 3997)
        n = 3997;
    buffer[n] = '\n';
    buffer[n + 1] = '\0';
    if (Console)
        Console(buffer);
}

// ---- Timer ----

u32 Timer::StartRealTime = 0;
u32 Timer::StaticTime = 0;
u32 Timer::LastVirtualTime = 0;
float Timer::VirtualTimerSpeed = 1.0f;
// 0 means running. Two stops give -2, so the clock stays frozen until the second start.
s32 Timer::VirtualTimerStopCounter = 0;
u32 Timer::TickCount = 0;
Timer::MicroSecondClock Timer::Clock = nullptr;

u64 Timer::getMicroSeconds()
{
    if (Clock)
        return Clock();
    timeval tv;
    gettimeofday(&tv, nullptr);
    return u64(tv.tv_sec) * 1000000u + u64(tv.tv_usec);
}

u32 Timer::getRealTime()
{
    // seconds x 1000 + microseconds / 1000, the same as whole microseconds / 1000.
    return static_cast<u32>(getMicroSeconds() / 1000u);
}

void Timer::setMicroSecondClock(MicroSecondClock clock)
{
    Clock = clock;
}

void Timer::initTimer()
{
    initVirtualTimer();
}

void Timer::initVirtualTimer()
{
    StaticTime = getRealTime();
    StartRealTime = StaticTime;
}

u32 Timer::getTime()
{
    if (isStopped())
        return LastVirtualTime;
    // Unsigned subtraction survives a wrap of the real time: a run begun at 4294967290 with the
    // last tick at 10 gives 16 ms.
    const u32 elapsed = StaticTime - StartRealTime;
    const float scaled = static_cast<float>(elapsed) * VirtualTimerSpeed;
    // Truncated toward zero; a product past 32 bits (a long run at a high speed) wraps like the
    // rest of the clock instead of being an undefined conversion.
    const u32 advance =
        scaled < 18446744073709551616.f ? static_cast<u32>(static_cast<u64>(scaled)) : 0u;
    return LastVirtualTime + advance;
}

void Timer::setTime(u32 time)
{
    StaticTime = getRealTime();
    StartRealTime = StaticTime;
    LastVirtualTime = time;
}

void Timer::stopTimer()
{
    // Only the outermost stop freezes the time, and it must do so before the counter changes,
    // since getTime() returns the old stored value once stopped.
    if (!isStopped())
        LastVirtualTime = getTime();
    --VirtualTimerStopCounter;
}

void Timer::startTimer()
{
    ++VirtualTimerStopCounter;
    if (!isStopped())
        setTime(LastVirtualTime);
}

bool Timer::isStopped()
{
    return VirtualTimerStopCounter != 0;
}

void Timer::setSpeed(float speed)
{
    // Banks the time run so far at the old speed; otherwise the new speed would apply to the whole
    // run and getTime() would jump.
    setTime(getTime());
    VirtualTimerSpeed = speed < 0.f ? 0.f : speed;
}

float Timer::getSpeed()
{
    return VirtualTimerSpeed;
}

void Timer::tick()
{
    StaticTime = getRealTime();
    ++TickCount;
}

// ---- Randomizer ----

namespace {

// L'Ecuyer's modulus and multiplier, with Schrage's decomposition m = a * q + r so that the
// product never overflows 32 bits.
const s32 RandModulus = 2147483399;
const s32 RandMultiplier = 40692;
const s32 RandQ = 52774;
const s32 RandR = 3791;
const s32 RandStartSeed = 0x0F0F0F0F;

static_assert(RandModulus == RandMultiplier * RandQ + RandR, "Schrage's decomposition");

} // namespace

s32 Randomizer::Seed = RandStartSeed;

s32 Randomizer::rand()
{
    // From the start seed 252645135 the quotient is 4787 and the remainder 15997, so 40692 * 15997
    // - 3791 * 4787 gives 632802407. Seed must lie between 1 and RandModulus - 1; a 0 would repeat
    // forever.
    Seed = RandMultiplier * (Seed % RandQ) - RandR * (Seed / RandQ);
    // Both products are below the modulus, so one addition is enough to bring a negative
    // difference back into range.
    if (Seed < 0)
        Seed += RandModulus;
    return Seed;
}

void Randomizer::reset()
{
    Seed = RandStartSeed;
}

} // namespace os
} // namespace vantry
