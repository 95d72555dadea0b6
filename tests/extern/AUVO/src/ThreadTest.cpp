// The periodic thread's timing rule, its start and stop, and the polling readers-writer lock
// under two threads.
#include "extern/AUVO/src/auvo_mutex.h"
#include "extern/AUVO/src/auvo_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace auvo;

namespace {

struct SSleepCase
{
    double previousStart, start, end;
    int sleepMs;
};

TEST(AuvoThread, SleepRuleAfterEachPass)
{
    // Times sit between whole milliseconds, so truncation is not at the mercy of rounding.
    static const SSleepCase cases[] = {
        {0.0, 1000.0, 1000.0, 1},            // first pass: a huge period
        {1.0, 1.0011, 1.0011, 5},            // idle after a 1 ms sleep: 10 - 1 - 0 = 9 -> 5
        {1.0, 1.0051, 1.0051, 5},            // idle settled: 10 - 5 - 0 = 5
        {1.0, 1.0051, 1.0175, 1},            // a 12 ms callback: negative -> 1
        {1.0, 1.0031, 1.0046, 5},            // 10 - 3 - 1 = 6 -> 5
        {1.0, 1.0041, 1.0085, 2},            // 10 - 4 - 4 = 2
        {1.0, 1.0051, 1.0100, 1},            // work truncates to 4: 10 - 5 - 4 = 1
        {2.0, 1.0, 1.0, 5},                  // a clock stepped back: 10 + 1000 -> 5
    };
    for (const SSleepCase& c : cases)
        EXPECT_EQ(c.sleepMs, AuvoThread::SleepMillisecondsAfterPass(c.previousStart, c.start, c.end))
            << c.start - c.previousStart << " " << c.end - c.start;
}

void CountPass(void* caller, void*)
{
    static_cast<std::atomic<int>*>(caller)->fetch_add(1);
}

TEST(AuvoThread, RunsUntilStoppedAndNeverAfter)
{
    std::atomic<int> passes{0};
    AuvoThread t(&CountPass, &passes, nullptr, "test");
    while (passes.load() < 3)
        std::this_thread::yield();
    t.Stop();
    const int after = passes.load();
    AuvoThread::Sleep(10);
    EXPECT_EQ(after, passes.load());
    t.Stop();  // a second stop has nothing to join
}

TEST(AuvoThread, NullCallbackStartsNothingAndNamesAreCut)
{
    AuvoThread none(nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(none.IsStarted());
    EXPECT_STREQ("AuvoThread", none.GetName());
    none.Stop();
    const std::string longName(100, 'n');
    AuvoThread named(nullptr, nullptr, nullptr, longName.c_str());
    EXPECT_EQ(std::string(63, 'n'), named.GetName());
}

TEST(AccessController, WriterWaitsForReadersAndExcludesThem)
{
    AccessController ac;
    int shared = 0;
    std::atomic<bool> readerIn{false}, writerDone{false};
    ac.GetReadAccess();
    ac.GetReadAccess();  // read access nests
    std::thread writer([&] {
        ac.GetWriteAccess();
        shared = 1;
        ac.ReleaseWriteAccess();
        writerDone = true;
    });
    AuvoThread::Sleep(5);
    EXPECT_FALSE(writerDone.load());  // two readers still inside
    ac.ReleaseReadAccess();
    AuvoThread::Sleep(5);
    EXPECT_FALSE(writerDone.load());
    ac.ReleaseReadAccess();
    writer.join();
    EXPECT_TRUE(writerDone.load());
    ac.GetReadAccess();
    EXPECT_EQ(1, shared);
    ac.ReleaseReadAccess();

    // Many threads incrementing under write access lose nothing.
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 200; ++k) {
                ac.GetWriteAccess();
                ++shared;
                ac.ReleaseWriteAccess();
                ac.GetReadAccess();
                readerIn = shared > 0;
                ac.ReleaseReadAccess();
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(801, shared);
}

TEST(Mutex, CopyGetsAFreshUnlockedMutex)
{
    Mutex a;
    a.Lock();
    Mutex b(a);
    EXPECT_TRUE(b.TryLock());
    b.Unlock();
    EXPECT_FALSE(a.TryLock());
    a.Unlock();
}

} // namespace
