/*
 * Runs a callback over and over on its own pthread and paces it by the engine's clock. The
 * constructor sets the fields the worker reads before it creates the thread, which enters through
 * funcUpdate and stays in Loop. The mutex guards the two flags that Stop clears and Loop copies at
 * the top of a pass; m_previousStart is touched by the worker alone.
 */
#include "extern/AUVO/src/auvo_thread.h"
#include "extern/AUVO/src/auvo_log.h"

#include <cstdio>
#include <cstring>
#include <sys/time.h>
#include <unistd.h>

namespace auvo {

namespace {
// A plain pointer without a lock, and each worker reads it twice per pass; that is why it may only
// change while no worker runs.
double (*s_clock)() = nullptr;

double WallClock()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    return double(tv.tv_sec) + double(tv.tv_usec) / 1000000.0;
}
} // namespace

double GetEngineTime()
{
    return s_clock ? s_clock() : WallClock();
}

void SetEngineTimeSource(double (*clock)())
{
    s_clock = clock;
}

AuvoThread::AuvoThread(Callback callback, void* caller, void* param, const char* name)
    : m_callback(callback), m_caller(caller), m_param(param), m_active(true), m_running(true)
{
    // strncpy writes no terminator when the source has 63 characters or more, so the last byte is
    // set by hand.
    std::strncpy(m_name, name ? name : "AuvoThread", sizeof(m_name) - 1);
    m_name[sizeof(m_name) - 1] = '\0';
    if (!callback) {
        LogWarning(1, "Assertion failed (%s:%d): No callback defined, no thread created\n", "AuvoThread", 40);
        m_running = false;
        return;
    }
    if (pthread_create(&m_thread, nullptr, &AuvoThread::funcUpdate, this) != 0) {
        LogWarning(1, "Error in Creating thread\n\n");
        return;
    }
    m_started = true;
}

AuvoThread::~AuvoThread()
{
    Stop();
}

void AuvoThread::Stop()
{
    // The lock must be released before the join: Loop takes it on every pass and could otherwise
    // never see the cleared flag. A pass already under way still finishes its callback and sleep,
    // so the caller waits that long.
    m_mutex.Lock();
    m_active = false;
    m_running = false;
    m_mutex.Unlock();
    if (m_started) {
        pthread_join(m_thread, nullptr);
        // Makes a second Stop harmless, such as the destructor's after an explicit call: a pthread
        // may be joined only once.
        m_started = false;
    }
}

void AuvoThread::Sleep(unsigned int ms)
{
    usleep(ms * 1000);
}

pthread_t AuvoThread::GetCurThreadId()
{
    return pthread_self();
}

int AuvoThread::SleepMillisecondsAfterPass(double previousStart, double start, double end)
{
    // Whole milliseconds, truncated; the first pass (previous start 0) has a huge period.
    const double periodMs = (start - previousStart) * 1000.0;
    const double workMs = (end - start) * 1000.0;
    const long long period = periodMs > 1e12 ? 1000000000000LL : (long long)periodMs;
    const long long work = workMs > 1e12 ? 1000000000000LL : (long long)workMs;
    // With the wall clock, a pass that starts 6.5 ms after the previous one and works for 1.5 ms
    // gives 10 - 6 - 1 = 3 ms. On the first pass the capped period makes this far below zero, so
    // the sleep is 1 ms.
    const long long s = 10 - period - work;
    if (s <= 0)
        return 1;
    if (s >= 5)
        return 5;
    return int(s);
}

void* AuvoThread::funcUpdate(void* thread)
{
    static_cast<AuvoThread*>(thread)->Loop();
    return nullptr;
}

void AuvoThread::Loop()
{
    for (;;) {
        // Copies the flags and lets go of the lock before the callback, so a long callback never
        // holds up Stop at the mutex.
        m_mutex.Lock();
        const bool running = m_running;
        const bool active = m_active;
        m_mutex.Unlock();
        if (!running)
            break;
        const double start = GetEngineTime();
        if (active)
            m_callback(m_caller, m_param);
        const double end = GetEngineTime();
        const int s = SleepMillisecondsAfterPass(m_previousStart, start, end);
        // Keeps the start, not the end, so the next period spans this pass's callback and its
        // sleep.
        m_previousStart = start;
        Sleep(unsigned(s));
    }
}

} // namespace auvo
