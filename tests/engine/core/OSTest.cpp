/*
 * Exercises logging, the timer, the random generator, the event record, the operator object, a
 * console announcement and the resume registries. A log message is first held against the level
 * threshold, then offered to the receiver, and goes to the console when the receiver declines it
 * or is absent. The console hook, the installed logger, the clock and the random state are shared
 * by the whole process, so the tests that change them put them back. Timer tests move a fake clock
 * and then tick, because virtual time does not follow the clock between ticks.
 */
#include "engine/core/CLogger.h"
#include "engine/core/COSOperator.h"
#include "engine/core/IDevice.h"
#include "engine/core/IEventReceiver.h"
#include "engine/core/ResumeManager.h"
#include "engine/core/dimension2d.h"
#include "engine/core/os.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using vantry::CLogger;
using vantry::ELOG_LEVEL;
using vantry::SEvent;

// Plays the application's side of logging and answers with Absorb: true means the event is
// consumed and stays off the console, false sends the logger to its console fallback. Types grows
// with every event, Texts and Levels only with log events, so an index into Texts matches the same
// index in Levels.
struct CRecordingReceiver : vantry::IEventReceiver
{
    bool onEvent(const SEvent& event) override
    {
        Types.push_back(event.EventType);
        if (event.EventType == vantry::EET_LOG_TEXT_EVENT) {
            // Stores a copy of the characters, so the recorded text does not depend on the
            // lifetime of the logger's own buffer.
            Texts.push_back(event.LogEvent.Text);
            Levels.push_back(event.LogEvent.Level);
        }
        return Absorb;
    }
    bool Absorb = true;
    std::vector<int> Types;
    std::vector<std::string> Texts;
    std::vector<ELOG_LEVEL> Levels;
};

// Global because the console hook is a plain function pointer with no room for a context argument.
std::vector<std::string> ConsoleLines;
void recordConsole(const char* line)
{
    ConsoleLines.push_back(line);
}

// Diverts console output into ConsoleLines for one test and removes the hook afterwards, so later
// tests do not write into the list.
class LoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConsoleLines.clear();
        vantry::os::Printer::Console = &recordConsole;
    }
    void TearDown() override { vantry::os::Printer::Console = nullptr; }
};

TEST_F(LoggerTest, ThresholdDropsLowerLevelsEverywhere)
{
    CRecordingReceiver receiver;
    CLogger* logger = new CLogger(&receiver);
    // The threshold is inclusive: information messages are dropped, while warnings and errors
    // pass. The four calls below go through the plain, hint, wide and formatted entry points,
    // since each has to respect the level.
    logger->setLogLevel(vantry::ELL_WARNING);
    logger->log("info", vantry::ELL_INFORMATION);
    logger->log("a", "b", vantry::ELL_INFORMATION);
    logger->log(L"wide", vantry::ELL_INFORMATION);
    logger->logf(vantry::ELL_INFORMATION, "%d", 1);
    EXPECT_TRUE(receiver.Texts.empty());
    EXPECT_TRUE(ConsoleLines.empty());

    logger->log("warn", vantry::ELL_WARNING);
    logger->log("err", vantry::ELL_ERROR);
    ASSERT_EQ(2u, receiver.Texts.size());
    EXPECT_EQ("warn", receiver.Texts[0]);
    EXPECT_EQ(vantry::ELL_WARNING, receiver.Levels[0]);
    EXPECT_EQ(vantry::ELL_ERROR, receiver.Levels[1]);
    EXPECT_EQ(vantry::EET_LOG_TEXT_EVENT, receiver.Types[0]);
    EXPECT_TRUE(ConsoleLines.empty());
    // The logger points at a receiver on the stack, so it is dropped before the receiver goes out
    // of scope.
    logger->drop();
}

TEST_F(LoggerTest, DeclinedOrMissingReceiverFallsBackToTheConsole)
{
    CRecordingReceiver receiver;
    receiver.Absorb = false;
    CLogger* logger = new CLogger(&receiver);
    logger->log("plain %s text", vantry::ELL_INFORMATION); // text is never a format
    logger->logf(vantry::ELL_ERROR, "%s=%d", "count", 42);
    ASSERT_EQ(2u, receiver.Texts.size());
    EXPECT_EQ("count=42", receiver.Texts[1]);
    ASSERT_EQ(2u, ConsoleLines.size());
    EXPECT_EQ("plain %s text\n", ConsoleLines[0]);
    // The arguments reach the fallback intact after the receiver's formatting used them.
    EXPECT_EQ("count=42\n", ConsoleLines[1]);

    // Without a receiver the message goes straight to the console. The receiver's list stays at
    // two entries while the console gains a third.
    logger->setReceiver(nullptr);
    logger->log("alone", vantry::ELL_INFORMATION);
    ASSERT_EQ(3u, ConsoleLines.size());
    EXPECT_EQ("alone\n", ConsoleLines[2]);
    logger->drop();
}

TEST_F(LoggerTest, HintAndWideForms)
{
    CRecordingReceiver receiver;
    CLogger* logger = new CLogger(&receiver);
    logger->log(L"abc", L"def", vantry::ELL_INFORMATION);
    logger->log("file", "missing.tga", vantry::ELL_ERROR);
    // A wide character is narrowed to its low byte, so 0xE9 arrives as one byte and not as a
    // two-byte UTF-8 sequence.
    const wchar_t wide[] = {L'x', wchar_t(0xE9), 0};
    logger->log(wide, vantry::ELL_INFORMATION);
    ASSERT_EQ(3u, receiver.Texts.size());
    EXPECT_EQ("abc: def", receiver.Texts[0]);
    EXPECT_EQ("file: missing.tga", receiver.Texts[1]);
    EXPECT_EQ(std::string("x\xE9"), receiver.Texts[2]);
    logger->drop();
}

TEST_F(LoggerTest, LongMessagesAreCutToTheBuffer)
{
    CRecordingReceiver receiver;
    receiver.Absorb = false;
    CLogger* logger = new CLogger(&receiver);
    const std::string longText(5000, 'q');
    logger->logf(vantry::ELL_INFORMATION, "%s", longText.c_str());
    ASSERT_EQ(1u, receiver.Texts.size());
    // The 5000 characters are cut to 3997 for the receiver and the console alike. The console's
    // newline is added after the cut, so that line is 3998 characters long and still ends
    // properly.
    EXPECT_EQ(std::string(3997, 'q'), receiver.Texts[0]);
    ASSERT_EQ(1u, ConsoleLines.size());
    EXPECT_EQ(std::string(3997, 'q') + "\n", ConsoleLines[0]);
    logger->drop();
}

TEST_F(LoggerTest, PrinterForwardsOnlyWhileALoggerIsInstalled)
{
    // With no logger installed the level reads as ELL_NONE and messages vanish; they do not fall
    // back to the console.
    EXPECT_EQ(vantry::ELL_NONE, vantry::os::Printer::getLogLevel());
    vantry::os::Printer::log("dropped", vantry::ELL_ERROR);
    vantry::os::Printer::logf("dropped %d", 1);
    EXPECT_TRUE(ConsoleLines.empty());

    CRecordingReceiver receiver;
    CLogger* logger = new CLogger(&receiver);
    vantry::os::Printer::Logger = logger;
    vantry::os::Printer::setLogLevel(vantry::ELL_WARNING);
    EXPECT_EQ(vantry::ELL_WARNING, vantry::os::Printer::getLogLevel());
    // The form without a level logs below ELL_WARNING, so this message is filtered and three of
    // the four arrive.
    vantry::os::Printer::logf("level one %d", 1);
    vantry::os::Printer::logf(vantry::ELL_ERROR, "level three %d", 3);
    vantry::os::Printer::log("text", "hint", vantry::ELL_WARNING);
    vantry::os::Printer::log(L"wide", vantry::ELL_ERROR);
    // Uninstalled before the drop, so the printer does not keep a pointer to a destroyed logger.
    vantry::os::Printer::Logger = nullptr;
    logger->drop();
    ASSERT_EQ(3u, receiver.Texts.size());
    EXPECT_EQ("level three 3", receiver.Texts[0]);
    EXPECT_EQ("text: hint", receiver.Texts[1]);
    EXPECT_EQ("wide", receiver.Texts[2]);
}

TEST(Event, VariantsAreReadByNameAndStartZeroed)
{
    SEvent event;
    EXPECT_EQ(vantry::EET_GUI_EVENT, event.EventType);
    EXPECT_EQ(nullptr, event.GUIEvent.Caller);
    EXPECT_EQ(nullptr, event.GUIEvent.Element);
    EXPECT_EQ(0, event.MouseInput.X);
    EXPECT_EQ(0, event.KeyInput.Key);

    event.EventType = vantry::EET_MOUSE_INPUT_EVENT;
    // A negative coordinate shows that the field is signed and that copying the event keeps the
    // sign.
    event.MouseInput.X = -5;
    event.MouseInput.Y = 600;
    event.MouseInput.Event = vantry::EMIE_MOUSE_MOVED;
    SEvent copy = event;
    EXPECT_EQ(-5, copy.MouseInput.X);
    EXPECT_EQ(600, copy.MouseInput.Y);
    EXPECT_EQ(vantry::EMIE_MOUSE_MOVED, copy.MouseInput.Event);
}

} // namespace

namespace {

using vantry::os::Timer;

// A clock the test moves by hand, in milliseconds.
vantry::u64 FakeNowMs = 0;
// The timer expects microseconds, so the hand-set milliseconds are multiplied by 1000.
vantry::u64 fakeClock()
{
    return FakeNowMs * 1000u;
}

// Gives each test a timer at virtual time 0, normal speed and not stopped. The timer's state is
// static, so it is set before and reset after each test.
class TimerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FakeNowMs = 1000000;
        // The clock has to be in place before initTimer, which starts the run at its reading:
        // advance(40) then gives 40, not 1000040.
        Timer::setMicroSecondClock(&fakeClock);
        Timer::VirtualTimerStopCounter = 0;
        Timer::VirtualTimerSpeed = 1.0f;
        Timer::LastVirtualTime = 0;
        Timer::initTimer();
    }
    void TearDown() override
    {
        // The fake clock is removed first, so setTime(0) starts the next run from the clock that
        // stays in use.
        Timer::setMicroSecondClock(nullptr);
        Timer::VirtualTimerStopCounter = 0;
        Timer::VirtualTimerSpeed = 1.0f;
        Timer::setTime(0);
    }
    // Moves the clock and ticks in one step. Tests that need real time to pass without a tick add
    // to FakeNowMs directly.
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
    // One tick picks up everything since the last one: 40 + 500 = 540.
    Timer::tick();
    EXPECT_EQ(540u, Timer::getTime());
}

TEST_F(TimerTest, TickCountsFrames)
{
    // Compared with a saved count, so the test does not depend on where counting began.
    const vantry::u32 before = Timer::TickCount;
    advance(1);
    advance(1);
    EXPECT_EQ(before + 2, Timer::TickCount);
}

TEST_F(TimerTest, NestedStopsAndTheFrozenValue)
{
    advance(100);
    // Each stop lowers the counter and each start raises it, and time runs only at 0. Here it goes
    // 0, -1, -2, then -1 after the first start, which is still stopped, and 0 after the second.
    Timer::stopTimer();
    Timer::stopTimer();
    advance(300);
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
    // A speed change applies from now on: the 100 ms already passed stay 100, and the next 50 ms
    // count double, giving 200.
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
    // A negative speed is clamped to 0, so time stays at 70. The stop counter is not involved,
    // which is why isStopped remains false.
    Timer::setSpeed(-2.0f);
    EXPECT_EQ(0.f, Timer::getSpeed());
    advance(1000);
    EXPECT_EQ(70u, Timer::getTime());
    EXPECT_FALSE(Timer::isStopped());
}

TEST_F(TimerTest, SetTimeStartsANewRun)
{
    advance(100);
    // The 100 ms run so far is discarded, and later ticks count from 5000.
    Timer::setTime(5000);
    EXPECT_EQ(5000u, Timer::getTime());
    advance(20);
    EXPECT_EQ(5020u, Timer::getTime());
}

TEST_F(TimerTest, RealTimeWrapsAt32BitsAndVirtualTimeFollows)
{
    // Real milliseconds just below 2^32: the difference to the next tick is taken unsigned.
    FakeNowMs = 0xFFFFFFFFull - 9;
    // Restarts the run at the moved clock; otherwise the jump itself would count as elapsed time.
    // The clock reads 0xFFFFFFF6, and 30 ms later its low 32 bits are 20. The unsigned difference
    // 20 - 0xFFFFFFF6 is 30 again.
    Timer::setTime(0);
    EXPECT_EQ(0xFFFFFFF6u, Timer::getRealTime());
    advance(30);
    EXPECT_EQ(20u, Timer::getRealTime());
    EXPECT_EQ(30u, Timer::getTime());
}

TEST_F(TimerTest, ALongRunAtHighSpeedWrapsLikeTheClock)
{
    Timer::setSpeed(4.0f);
    // Only the low 32 bits of the product remain, 0x80000000. Both factors and the product are
    // exact in a float, so the comparison needs no tolerance.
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
    // The first draw follows from the start state 0x0F0F0F0F = 252645135: times 40692 it is
    // 10280635833420, which leaves 632802407 modulo 2147483399.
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
        // The product can reach about 8.7e13, which fits 64 bits but not 32. The generator returns
        // its new state unchanged, so the two sequences can be compared draw by draw.
        state = state * 40692 % 2147483399;
        const vantry::s32 r = vantry::os::Randomizer::rand();
        ASSERT_EQ(state, r) << "draw " << i;
        ASSERT_GE(r, 1);
        ASSERT_LE(r, 2147483398);
    }
    // The largest state stays in range as well.
    vantry::os::Randomizer::Seed = 2147483398;
    // This state is the modulus minus 1, so the result is the modulus minus 40692, that is
    // 2147442707.
    EXPECT_EQ(vantry::s32(vantry::s64(2147483398) * 40692 % 2147483399),
              vantry::os::Randomizer::rand());
    vantry::os::Randomizer::reset();
}

} // namespace

// What the device prints on the console for the person running the program, at the
// information setting of OV_LOG.
namespace {

// Sets OV_LOG for the length of a scope and then restores the earlier state, telling a variable
// that was unset from one that was set to an empty text.
class ScopedLogSetting
{
public:
    explicit ScopedLogSetting(const char* value)
    {
        const char* old = std::getenv("OV_LOG");
        HadValue = old != nullptr;
        // Copied at once, because the pointer from getenv may become invalid when setenv changes
        // the variable.
        Saved = old ? old : "";
        setenv("OV_LOG", value, 1);
    }
    ~ScopedLogSetting()
    {
        if (HadValue)
            setenv("OV_LOG", Saved.c_str(), 1);
        else
            unsetenv("OV_LOG");
    }

private:
    bool HadValue = false;
    std::string Saved;
};

// Rebuilding the driver after a lost graphics context is announced on the console before the
// driver is asked, whatever the driver answers.
TEST(DeviceConsole, ReinitialisingTheDriverIsAnnounced)
{
    vantry::IDevice* device =
        vantry::createDevice(vantry::video::EDT_NULL, vantry::core::dimension2d<int>(64, 64), 16,
                             false, false, false, nullptr);
    ASSERT_NE(nullptr, device);
    {
        // The device already exists here, so the setting must be read when the message is printed
        // and not when the device is created.
        ScopedLogSetting info("info");
        testing::internal::CaptureStdout();
        device->reinitDriver();
        EXPECT_EQ("IDevice::reinitDriver\n", testing::internal::GetCapturedStdout());
    }
    {
        // The announcement has information level, so the warning setting silences it.
        ScopedLogSetting quiet("warning");
        testing::internal::CaptureStdout();
        device->reinitDriver();
        EXPECT_EQ("", testing::internal::GetCapturedStdout());
    }
    device->drop();
}

} // namespace

namespace {

TEST(OSOperator, KeepsTheVersionAndAnswersNothingElse)
{
    // The long version would expose a short fixed buffer that cuts the text.
    const std::string hundred(100, 'v');
    for (const char* version : {"1", "10.3", hundred.c_str()}) {
        vantry::intrusive_ptr<vantry::COSOperator> op(new vantry::COSOperator(version), false);
        const std::wstring expected(version, version + std::char_traits<char>::length(version));
        EXPECT_EQ(expected, op->getOperationSystemVersion().c_str()) << version;
    }

    vantry::COSOperator* op = new vantry::COSOperator("10.2.1.3175");
    op->copyToClipboard("abc");
    // Copied text is not kept, so reading the clipboard gives null even right after a copy.
    EXPECT_EQ(nullptr, op->getTextFromClipboard());
    vantry::u32 speed = 77;
    vantry::u32 total = 5;
    vantry::u32 available = 6;
    EXPECT_FALSE(op->getProcessorSpeedMHz(&speed));
    EXPECT_FALSE(op->getSystemMemory(&total, &available));
    EXPECT_EQ(77u, speed);
    EXPECT_EQ(5u, total);
    EXPECT_EQ(6u, available);
    // True from drop means that the reference from new was the last one.
    EXPECT_TRUE(op->drop());
}

} // namespace

// The resume registries with ids that were never registered or are already gone: lookups give
// null and removals do nothing, leaving the registered entries alone.
using namespace vantry;

TEST(ResumeManagerIds, UnknownIdsAreHarmless)
{
    const int kept = 700001;
    const int gone = 700002;
    CResumeManager.AddTextureEntry(kept);
    CResumeManager.AddTextureEntry(gone);
    CResumeManager.RemoveTextureEntry(gone);
    // Counts are taken after the setup and compared later, so entries registered by other code do
    // not disturb the test.
    const size_t textures = CResumeManager.getTextureEntryCount();
    const size_t buffers = CResumeManager.getBOEntryCount();

    // Covers an id already removed, one never added, a negative one and zero.
    for (int id : {gone, 700003, -1, 0}) {
        EXPECT_EQ(nullptr, CResumeManager.GetTextureResumeData(id)) << id;
        EXPECT_EQ(nullptr, CResumeManager.GetBOBuffer(id)) << id;
        CResumeManager.RemoveTextureEntry(id);
        CResumeManager.RemoveBOEntry(id);
    }
    EXPECT_EQ(textures, CResumeManager.getTextureEntryCount());
    EXPECT_EQ(buffers, CResumeManager.getBOEntryCount());
    EXPECT_NE(nullptr, CResumeManager.GetTextureResumeData(kept));
    // The registry is global, so the remaining entry is taken out again.
    CResumeManager.RemoveTextureEntry(kept);
}
