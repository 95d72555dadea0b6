// Process-wide services of the engine with only static members.
// Timer: the engine's one clock. Real time comes from the time of day; virtual time moves only
// when tick() captures a new real time (once per frame, from the device's run), so every read
// within a frame gives the same value. It can be stopped (nested), restarted and sped up.
// Randomizer: the engine's generator for gameplay and effects, the same sequence every run.
// Printer: the message front of all engine code. Every operation does nothing while no logger is
// installed (the device installs and removes one). Text that comes from data is passed as an
// argument, never as a format. Main thread only.
#pragma once

#include "engine/core/ILogger.h"
#include "engine/core/vantryTypes.h"

#include <cstdarg>

namespace vantry {
namespace os {

class Printer
{
public:
    static void log(const char* text, ELOG_LEVEL level = ELL_INFORMATION);
    static void log(const char* text, const char* hint, ELOG_LEVEL level = ELL_INFORMATION);
    static void log(const wchar_t* text, ELOG_LEVEL level = ELL_INFORMATION);
    static void logf(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void logf(ELOG_LEVEL level, const char* format, ...)
        __attribute__((format(printf, 2, 3)));
    static void setLogLevel(ELOG_LEVEL level);
    // The installed logger's threshold, or ELL_NONE without a logger.
    static ELOG_LEVEL getLogLevel();

    // The console fallback: formats into a 4000-byte buffer (at most 3997 characters, a line
    // feed and the terminator) and hands it to Console; the platform has no console, so by
    // default the line goes nowhere.
    static void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void vprint(const char* format, va_list args);

    // Where console lines go; null (the default) drops them. Tests install a sink to see what
    // reaches the fallback.
    typedef void (*ConsoleSink)(const char* line);
    static ConsoleSink Console;

    // The installed logger, not owned.
    static ILogger* Logger;
};

class Timer
{
public:
    // Wall-clock milliseconds (seconds x 1000 + microseconds / 1000); wraps at 32 bits.
    static u32 getRealTime();
    // Wall-clock microseconds.
    static u64 getMicroSeconds();

    // Both start a virtual-time run at the current real time.
    static void initTimer();
    static void initVirtualTimer();

    // Virtual time in ms: the frozen value while stopped, else the time at the start of the
    // run plus the real time from the run's start to the last tick, times the speed.
    static u32 getTime();
    // Starts a new run at the current real time with the given virtual time.
    static void setTime(u32 time);
    // Stops nest: each stopTimer needs its startTimer. Restarting skips the stopped interval.
    static void stopTimer();
    static void startTimer();
    static bool isStopped();
    // Time already elapsed keeps the old rate; a negative speed is stored as 0.
    static void setSpeed(float speed);
    static float getSpeed();
    // Captures the real time for this frame and counts the frame.
    static void tick();

    // The source of real time, in microseconds since the epoch. Tests install a clock of their
    // own so that virtual-time arithmetic runs without sleeping; null restores the system's.
    typedef u64 (*MicroSecondClock)();
    static void setMicroSecondClock(MicroSecondClock clock);

    static u32 StartRealTime;
    static u32 StaticTime;
    static u32 LastVirtualTime;
    static float VirtualTimerSpeed;
    static s32 VirtualTimerStopCounter;
    // Frames so far: other subsystems read it to tell frames apart.
    static u32 TickCount;

private:
    static MicroSecondClock Clock;
};

class Randomizer
{
public:
    // The next value of the multiplicative congruential sequence (modulus 2147483399,
    // multiplier 40692), in [1, 2147483398]. The first after start-up is 632802407.
    static s32 rand();
    // Back to the start-up state.
    static void reset();

    static s32 Seed;
};

} // namespace os
} // namespace vantry
