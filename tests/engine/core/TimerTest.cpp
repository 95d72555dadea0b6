/*
 * Drives the engine timer with a clock moved by hand, so elapsed time, stops, speed changes and
 * 32-bit wrapping give exact numbers. The fixture installs the clock, and advance() moves it and
 * ticks, as virtual time changes only at a tick. The random generator is checked as well, against
 * a 64-bit calculation. Timer and generator keep static state, so it is set to known values around
 * the tests.
 */
#include "engine/core/os.h"

#include <gtest/gtest.h>

namespace {

using vantry::os::Timer;

// A clock the test moves by hand, in milliseconds.
vantry::u64 FakeNowMs = 0;
// The timer takes microseconds, so the millisecond counter is multiplied by 1000.
vantry::u64 fakeClock()
{
    return FakeNowMs * 1000u;
}

class TimerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeNowMs = 1000000;
        // The clock is swapped before initTimer(), so the run starts from the fake time.
        Timer::setMicroSecondClock(&fakeClock);
        Timer::VirtualTimerStopCounter = 0;
        Timer::VirtualTimerSpeed = 1.0f;
        Timer::LastVirtualTime = 0;
        Timer::initTimer();
    }
    void TearDown() override
    {
        Timer::setMicroSecondClock(nullptr);
        // The stop counter and the speed are static and would otherwise carry over into the next
        // test.
        Timer::VirtualTimerStopCounter = 0;
        Timer::VirtualTimerSpeed = 1.0f;
        Timer::setTime(0);
    }
    static void advance(vantry::u32 ms)
    {
        FakeNowMs += ms;
        Timer::tick();
    }
};

TEST_F(TimerTest, VirtualTimeMovesOnlyAtTicks)
{
    advance(40);
    EXPECT_EQ(40u, Timer::getTime());
    FakeNowMs += 500; // real time passes, no tick
    EXPECT_EQ(40u, Timer::getTime());
    EXPECT_EQ(40u, Timer::getTime());
    Timer::tick();
    EXPECT_EQ(540u, Timer::getTime());
}

TEST_F(TimerTest, TickCountsFrames)
{
    const vantry::u32 before = Timer::TickCount;
    advance(1);
    advance(1);
    EXPECT_EQ(before + 2, Timer::TickCount);
}

TEST_F(TimerTest, NestedStopsAndTheFrozenValue)
{
    advance(100);
    Timer::stopTimer();
    Timer::stopTimer();
    advance(300);
    // Stops nest: two of them took the counter to -2, so one start leaves -1 and the timer still
    // stopped.
    Timer::startTimer();
    EXPECT_TRUE(Timer::isStopped());
    EXPECT_EQ(-1, Timer::VirtualTimerStopCounter);
    EXPECT_EQ(100u, Timer::getTime());
    advance(300);
    Timer::startTimer();
    EXPECT_FALSE(Timer::isStopped());
    EXPECT_EQ(100u, Timer::getTime()); // the stopped interval is skipped
    advance(25);
    EXPECT_EQ(125u, Timer::getTime());
}

TEST_F(TimerTest, SpeedChangesKeepElapsedTimeAtTheOldRate)
{
    advance(100);
    // The 100 ms so far stay as they are and only later time is doubled: 100 + 50 x 2 = 200.
    Timer::setSpeed(2.0f);
    EXPECT_EQ(100u, Timer::getTime());
    advance(50);
    EXPECT_EQ(200u, Timer::getTime());
    Timer::setSpeed(0.5f);
    advance(10);
    EXPECT_EQ(205u, Timer::getTime()); // 10 x 0.5, truncated
    advance(1);
    EXPECT_EQ(205u, Timer::getTime()); // 11 x 0.5 = 5.5 -> 5
}

TEST_F(TimerTest, NegativeSpeedStandsStillWithoutStopping)
{
    advance(70);
    Timer::setSpeed(-2.0f);
    EXPECT_EQ(0.f, Timer::getSpeed());
    advance(1000);
    EXPECT_EQ(70u, Timer::getTime());
    EXPECT_FALSE(Timer::isStopped());
}

TEST_F(TimerTest, SetTimeStartsANewRun)
{
    advance(100);
    Timer::setTime(5000);
    EXPECT_EQ(5000u, Timer::getTime());
    advance(20);
    EXPECT_EQ(5020u, Timer::getTime());
}

TEST_F(TimerTest, RealTimeWrapsAt32BitsAndVirtualTimeFollows)
{
    // Real milliseconds just below 2^32: the difference to the next tick is taken unsigned.
    FakeNowMs = 0xFFFFFFFFull - 9;
    Timer::setTime(0);
    EXPECT_EQ(0xFFFFFFF6u, Timer::getRealTime());
    // The real time goes from 4294967286 past 2^32 to 20, and the unsigned difference 20 -
    // 4294967286 is 30, so virtual time moves on by 30.
    advance(30);
    EXPECT_EQ(20u, Timer::getRealTime());
    EXPECT_EQ(30u, Timer::getTime());
}

TEST_F(TimerTest, ALongRunAtHighSpeedWrapsLikeTheClock)
{
    Timer::setSpeed(4.0f);
    advance(0x60000000u); // x 4 = 0x180000000, past 32 bits
    EXPECT_EQ(0x80000000u, Timer::getTime());
}

TEST_F(TimerTest, RealTimeIsMillisecondsOfTheMicrosecondClock)
{
    FakeNowMs = 1234567;
    EXPECT_EQ(1234567000ull, Timer::getMicroSeconds());
    EXPECT_EQ(1234567u, Timer::getRealTime());
}

TEST(Randomizer, FirstValuesAndReset)
{
    vantry::os::Randomizer::reset();
    // One step from the seed 0x0F0F0F0F: 252645135 x 40692 = 10280635833420, less 4787 x
    // 2147483399, leaves 632802407.
    EXPECT_EQ(632802407, vantry::os::Randomizer::rand());
    const vantry::s32 second = vantry::os::Randomizer::rand();
    vantry::os::Randomizer::reset();
    EXPECT_EQ(632802407, vantry::os::Randomizer::rand());
    EXPECT_EQ(second, vantry::os::Randomizer::rand());
}

TEST(Randomizer, MatchesTheModularProductAndStaysInRange)
{
    // Schrage's form must equal state * 40692 mod 2147483399 computed in 64 bits.
    vantry::os::Randomizer::reset();
    vantry::s64 state = 0x0F0F0F0F;
    for (int i = 0; i < 10000; ++i) {
        state = state * 40692 % 2147483399;
        const vantry::s32 r = vantry::os::Randomizer::rand();
        ASSERT_EQ(state, r) << "draw " << i;
        // The modulus is prime, so a state that is not 0 never becomes 0.
        ASSERT_GE(r, 1);
        ASSERT_LE(r, 2147483398);
    }
    // The largest state stays in range as well.
    vantry::os::Randomizer::Seed = 2147483398;
    // The product needs 64 bits. The state is the modulus less 1, so the result is 2147483399 -
    // 40692 = 2147442707.
    EXPECT_EQ(vantry::s32(vantry::s64(2147483398) * 40692 % 2147483399),
              vantry::os::Randomizer::rand());
    vantry::os::Randomizer::reset();
}

} // namespace
