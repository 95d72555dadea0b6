// The notification queue: delivery oldest first, destruction after delivery, and queued
// callbacks destroyed undelivered with the manager.
#include "extern/AUVO/src/auvo_callback.h"
#include "extern/AUVO/src/auvo_new.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Recording : auvo::AuvoCallback
{
    Recording(std::string* log, char id, int* alive) : log(log), id(id), alive(alive) { ++*alive; }
    ~Recording() override { --*alive; }
    void Send() override { log->push_back(id); }
    std::string* log;
    char id;
    int* alive;
};

TEST(AuvoCallbackManager, DeliversOldestFirstAndDestroysEveryCallback)
{
    std::string log;
    int alive = 0;
    {
        auvo::AuvoCallbackManager m;
        m.Add(auvo::AuvoNew<Recording>(&log, 'a', &alive));
        m.Add(nullptr);
        m.Add(auvo::AuvoNew<Recording>(&log, 'b', &alive));
        EXPECT_EQ(2u, m.Size());
        m.SendAll();
        EXPECT_EQ("ab", log);
        EXPECT_EQ(0, alive);
        m.Add(auvo::AuvoNew<Recording>(&log, 'c', &alive));
    }
    EXPECT_EQ("ab", log);  // never delivered
    EXPECT_EQ(0, alive);
}

} // namespace
