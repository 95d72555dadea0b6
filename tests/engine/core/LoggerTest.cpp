/*
 * Feeds messages to CLogger while a recording receiver and a recording console hook show which of
 * the two got them. A message below the logger's level reaches neither. One that passes goes to
 * the receiver first, and the console gets it only when the receiver declines it or none is set.
 * The console lines sit in a global vector that the fixture empties before a test. The static
 * os::Printer is checked as a forwarder to whichever logger is installed in it, and a last test
 * covers how SEvent starts out and copies.
 */
#include "engine/core/CLogger.h"
#include "engine/core/IEventReceiver.h"
#include "engine/core/os.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vantry::CLogger;
using vantry::ELOG_LEVEL;
using vantry::SEvent;

struct CRecordingReceiver : vantry::IEventReceiver
{
    bool onEvent(const SEvent& event) override
    {
        Types.push_back(event.EventType);
        if (event.EventType == vantry::EET_LOG_TEXT_EVENT) {
            // Stored as a std::string, so checks made after log() returns read a copy of the text,
            // not the event's own.
            Texts.push_back(event.LogEvent.Text);
            Levels.push_back(event.LogEvent.Level);
        }
        return Absorb;
    }
    // Returned by onEvent: true keeps the message off the console, false lets it go there as well.
    bool Absorb = true;
    std::vector<int> Types;
    std::vector<std::string> Texts;
    std::vector<ELOG_LEVEL> Levels;
};

// Global because the Console hook is a plain function pointer, so recordConsole has no object to
// keep its lines in.
std::vector<std::string> ConsoleLines;
void recordConsole(const char* line)
{
    ConsoleLines.push_back(line);
}

class LoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConsoleLines.clear();
        vantry::os::Printer::Console = &recordConsole;
    }
    // Unhooked so that tests outside this fixture don't add to ConsoleLines.
    void TearDown() override { vantry::os::Printer::Console = nullptr; }
};

TEST_F(LoggerTest, ThresholdDropsLowerLevelsEverywhere)
{
    CRecordingReceiver receiver;
    CLogger* logger = new CLogger(&receiver);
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
    // The receiver absorbed both messages, so nothing was left for the console.
    EXPECT_TRUE(ConsoleLines.empty());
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

    // Without a receiver the console is the only outlet; its two earlier lines are still there, so
    // this one is the third.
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
    // 0xE9 fits in one byte and arrives as the single byte \xE9, not as a two-byte UTF-8 sequence.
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
    EXPECT_EQ(std::string(3997, 'q'), receiver.Texts[0]);
    ASSERT_EQ(1u, ConsoleLines.size());
    // The newline is added after the cut, so the console line has 3997 + 1 = 3998 characters.
    EXPECT_EQ(std::string(3997, 'q') + "\n", ConsoleLines[0]);
    logger->drop();
}

TEST_F(LoggerTest, PrinterForwardsOnlyWhileALoggerIsInstalled)
{
    // With no logger installed there is no threshold to report, and both calls below go nowhere.
    EXPECT_EQ(vantry::ELL_NONE, vantry::os::Printer::getLogLevel());
    vantry::os::Printer::log("dropped", vantry::ELL_ERROR);
    vantry::os::Printer::logf("dropped %d", 1);
    EXPECT_TRUE(ConsoleLines.empty());

    CRecordingReceiver receiver;
    CLogger* logger = new CLogger(&receiver);
    vantry::os::Printer::Logger = logger;
    vantry::os::Printer::setLogLevel(vantry::ELL_WARNING);
    EXPECT_EQ(vantry::ELL_WARNING, vantry::os::Printer::getLogLevel());
    // This form takes no level and is dropped at the warning threshold, so three of the four calls
    // arrive.
    vantry::os::Printer::logf("level one %d", 1);
    vantry::os::Printer::logf(vantry::ELL_ERROR, "level three %d", 3);
    vantry::os::Printer::log("text", "hint", vantry::ELL_WARNING);
    vantry::os::Printer::log(L"wide", vantry::ELL_ERROR);
    // Uninstalled before the drop, so that the static pointer doesn't outlive the logger.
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
    event.MouseInput.X = -5;
    event.MouseInput.Y = 600;
    event.MouseInput.Event = vantry::EMIE_MOUSE_MOVED;
    // A plain copy has to carry the event type and the active variant's fields along.
    SEvent copy = event;
    EXPECT_EQ(-5, copy.MouseInput.X);
    EXPECT_EQ(600, copy.MouseInput.Y);
    EXPECT_EQ(vantry::EMIE_MOUSE_MOVED, copy.MouseInput.Event);
}

} // namespace
