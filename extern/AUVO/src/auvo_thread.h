// auvo::AuvoThread: a named periodic worker thread. The engine's update thread and the PCM
// output thread are both AuvoThreads: each pass runs the callback, then sleeps 1 to 5 ms by the
// rule of SleepMillisecondsAfterPass. Stop() joins, so the callback no longer runs once it
// returns. Also the engine's time source (seconds as double, wall clock).
#pragma once

#include "extern/AUVO/src/auvo_mutex.h"

#include <pthread.h>

namespace auvo {

// Wall-clock seconds (seconds + microseconds / 1e6), or the injected clock when one is set.
double GetEngineTime();
// Replaces the engine's clock (tests); null restores the wall clock. Set it while no engine
// thread runs.
void SetEngineTimeSource(double (*clock)());

class AuvoThread
{
public:
    typedef void (*Callback)(void* caller, void* param);

    // A null callback creates no thread. A null name gives "AuvoThread"; longer names are cut
    // to 63 characters.
    AuvoThread(Callback callback, void* caller, void* param, const char* name);
    ~AuvoThread();
    AuvoThread(const AuvoThread&) = delete;
    AuvoThread& operator=(const AuvoThread&) = delete;

    void Stop();
    const char* GetName() const { return m_name; }
    bool IsStarted() const { return m_started; }

    static void Sleep(unsigned int ms);
    static pthread_t GetCurThreadId();

    // The sleep after a pass in ms: 10 - period - work, clamped to 1..5 (whole ms, truncated).
    static int SleepMillisecondsAfterPass(double previousStart, double start, double end);

private:
    static void* funcUpdate(void* thread);
    void Loop();

    Callback m_callback = nullptr;
    void* m_caller = nullptr;
    void* m_param = nullptr;
    Mutex m_mutex;
    bool m_active = false;
    bool m_running = false;
    double m_previousStart = 0.0;
    char m_name[64] = {};
    pthread_t m_thread = {};
    // Records whether a thread was created, so Stop never joins one that does not exist.
    bool m_started = false;
};

} // namespace auvo
