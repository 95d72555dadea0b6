// The PCM output driver over the platform stand-in in stepped mode: fragment size and timing,
// underrun recovery after short and failed writes, suspension, and sources only while open.
#include "extern/AUVO/src/auvo_driver_qsa.h"
#include "extern/AUVO/src/auvo_new.h"
#include "platform/PcmOutput.h"

#include <gtest/gtest.h>

#include <vector>

using namespace auvo;

namespace {

class Driver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::PcmSetMode(platform::PcmMode::Stepped);
        platform::PcmResetStandIn();
        platform::PcmStartRecording(nullptr);
    }
    void TearDown() override { platform::PcmResetStandIn(); }
};

TEST_F(Driver, FragmentOf4096BytesGivesPassesOf1024Frames)
{
    DriverQSA* d = AuvoNew<DriverQSA>();
    ASSERT_TRUE(d->IsInitialised());
    EXPECT_FALSE(d->HasOutputThread());  // stepped: the test drives the passes
    EXPECT_EQ(4096, d->GetFragmentSize());
    EXPECT_EQ(1024 * 16384 / 48000, DriverCallbackSourceInterface::s_callbackPeriod);
    // Init primes the device with one (silent) fragment; each pass writes one more.
    EXPECT_EQ(2048u, platform::PcmGetRecording().size());
    d->DoCallback();
    d->DoCallback();
    EXPECT_EQ(3u * 2048u, platform::PcmGetRecording().size());
    EXPECT_EQ(3, platform::PcmGetCounters().writes);
    AuvoDelete(d);
    const platform::PcmCounters c = platform::PcmGetCounters();
    EXPECT_EQ(1, c.drains);
    EXPECT_EQ(1, c.closes);
    EXPECT_FALSE(c.open);
}

struct SRecoveryCase
{
    int accepted;       // what the short write takes (negative: an error)
    int recoveryBytes;  // what the recovery write then gets
};

TEST_F(Driver, ShortOrFailedWriteIsFollowedByARecoveryWriteOfTheRest)
{
    static const SRecoveryCase cases[] = {{1000, 3096}, {0, 4096}, {-5, 4096}};
    for (const SRecoveryCase& c : cases) {
        platform::PcmResetStandIn();
        platform::PcmStartRecording(nullptr);
        DriverQSA* d = AuvoNew<DriverQSA>();
        const int preparesBefore = platform::PcmGetCounters().prepares;
        platform::PcmInjectShortWrites(1, c.accepted);
        d->DoCallback();
        const platform::PcmCounters k = platform::PcmGetCounters();
        EXPECT_EQ(1, k.pluginWrites) << c.accepted;
        EXPECT_EQ(preparesBefore + 1, k.prepares) << c.accepted;  // the underrun re-prepares
        const size_t accepted = size_t(c.accepted > 0 ? c.accepted : 0);
        EXPECT_EQ(2048u + (accepted + size_t(c.recoveryBytes)) / 2,
                  platform::PcmGetRecording().size()) << c.accepted;
        // The next pass writes normally again.
        d->DoCallback();
        EXPECT_EQ(1, platform::PcmGetCounters().pluginWrites);
        AuvoDelete(d);
    }
}

TEST_F(Driver, SuspendedDriverMixesAndWritesNothing)
{
    DriverQSA* d = AuvoNew<DriverQSA>();
    d->Suspend();
    EXPECT_TRUE(platform::PcmGetCounters().paused);
    const int writes = platform::PcmGetCounters().writes;
    d->DoCallback();
    EXPECT_EQ(writes, platform::PcmGetCounters().writes);
    d->Resume();
    EXPECT_FALSE(platform::PcmGetCounters().paused);
    d->DoCallback();
    EXPECT_EQ(writes + 1, platform::PcmGetCounters().writes);
    AuvoDelete(d);
}

TEST_F(Driver, SourcesOnlyWhileOpenAndNumberedFromOne)
{
    TrackParams t;
    t.channels = 2;
    t.rate = 48000;
    t.bits = 16;
    DriverQSA* d = AuvoNew<DriverQSA>();
    auto* a = static_cast<DriverCallbackSourceInterface*>(d->CreateDriverSource(&t, nullptr, 0));
    auto* b = static_cast<DriverCallbackSourceInterface*>(d->CreateDriverSource(&t, nullptr, 0));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(1, a->GetSourceId());
    EXPECT_EQ(2, b->GetSourceId());
    d->DestroyDriverSource(a);
    d->DestroyDriverSource(b);
    d->Shutdown();
    EXPECT_EQ(nullptr, d->CreateDriverSource(&t, nullptr, 0));
    AuvoDelete(d);
}

TEST_F(Driver, DeviceThatCannotOpenLeavesAQuietDriver)
{
    platform::PcmSetOpenFails(true);
    platform::PcmSetMode(platform::PcmMode::RealTime);
    DriverQSA* d = AuvoNew<DriverQSA>();
    EXPECT_FALSE(d->IsInitialised());
    // No thread writes through the closed device, and a pass does nothing.
    EXPECT_FALSE(d->HasOutputThread());
    d->DoCallback();
    EXPECT_EQ(0, platform::PcmGetCounters().writes);
    TrackParams t;
    t.channels = 1;
    t.rate = 48000;
    t.bits = 16;
    EXPECT_EQ(nullptr, d->CreateDriverSource(&t, nullptr, 0));
    AuvoDelete(d);
    platform::PcmSetMode(platform::PcmMode::Stepped);
}

TEST_F(Driver, RecordingGoesToAWaveFile)
{
    platform::PcmStartRecording("out.wav");
    DriverQSA* d = AuvoNew<DriverQSA>();
    d->DoCallback();
    AuvoDelete(d);  // closing the device writes the file
    FILE* f = std::fopen("out.wav", "rb");
    ASSERT_NE(nullptr, f);
    std::fseek(f, 0, SEEK_END);
    EXPECT_EQ(44 + 2 * 4096, std::ftell(f));
    std::fclose(f);
}

} // namespace
