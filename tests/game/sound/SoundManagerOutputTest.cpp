// The manager with the engine's real threads while the output thread is stuck in a device
// write: playing and stopping sounds from the game thread does not wait for the device.
#include "tests/game/sound/SoundManagerFixture.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

using namespace soundtest;

// A write hook holds the output thread inside a device write while a second thread plays and stops
// sounds, so a Play or Stop that waited for the device would show as a timeout.
TEST_F(SoundManagerTest, PlayReturnsWhileTheDeviceWriteIsBlocked)
{
    platform::PcmSetMode(platform::PcmMode::RealTime);
    platform::PcmSelectDevice("");
    auvo::SetEngineTimeSource(nullptr);
    std::mutex lock;
    std::condition_variable changed;
    bool armed = false, entered = false, released = false;
    platform::PcmSetWriteHook([&] {
        std::unique_lock<std::mutex> l(lock);
        // Writes pass freely until the test arms the hook, so Start can finish, and again after
        // the release.
        if (!armed || released)
            return;
        entered = true;
        changed.notify_all();
        changed.wait(l, [&] { return released; });
    });
    Start({Effect("sfx_a.wav", 1000)});
    ASSERT_TRUE(driver->HasOutputThread());
    {
        std::unique_lock<std::mutex> l(lock);
        armed = true;
        // Waiting gives up the lock, which the hook needs to report its entry.
        ASSERT_TRUE(changed.wait_for(l, std::chrono::seconds(20), [&] { return entered; }));
    }
    auto plays = std::async(std::launch::async, [&] {
        int started = 0;
        for (int i = 0; i < 8; ++i) {
            const long long id = manager->Play("sfx_a.wav", false, 0, 1, false);
            started += id >= 0 ? 1 : 0;
            manager->Stop(manager->GetSoundIdFromName("sfx_a.wav"), 0);
        }
        return started;
    });
    const bool returned = plays.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    bool stillBlocked = false;
    {
        std::lock_guard<std::mutex> l(lock);
        // Read before the release: it shows that the plays ended while the write was still held.
        stillBlocked = entered && !released;
        released = true;
        changed.notify_all();
    }
    EXPECT_TRUE(returned);
    EXPECT_TRUE(stillBlocked);
    EXPECT_EQ(8, plays.get());
    // The hook refers to locals of this test, so it goes before they do.
    platform::PcmSetWriteHook(nullptr);
    manager.reset();
    platform::PcmSetMode(platform::PcmMode::Stepped);
}
