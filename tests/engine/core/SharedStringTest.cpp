/*
 * Exercises interned strings: equal texts share one counted entry in a global heap, and the entry
 * goes when its last holder lets go. The fixture switches the heap on and off around its tests,
 * while the plain tests at the end do so themselves to look at the time before and after the
 * heap's life. Since the heap is global, a test has to leave it shut down for the next one.
 */
#include "engine/core/InitSteps.h"
#include "engine/core/ProcessBuffer.h"
#include "engine/core/SSharedString.h"

#include "RecordingLogger.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using vantry::core::SSharedString;
using vantry::core::detail::getSharedStringHeapSize;
typedef vantry::core::detail::SSharedStringHeapEntry::SData SData;

// The heap lives between the engine's initialisation and its shutdown.
class SharedStringTest : public ::testing::Test
{
protected:
    void SetUp() override { vantry::core::detail::initSharedStringHeap(true); }
    void TearDown() override { vantry::core::detail::initSharedStringHeap(false); }
};

TEST_F(SharedStringTest, EqualTextsShareOneCountedEntry)
{
    // Two separate buffers, one of them put together at run time, so equal data pointers can only
    // come from the heap's lookup and not from merged literals.
    char first[] = "diffuseMap";
    std::string second = "diffuse";
    second += "Map";
    SSharedString a(first);
    SSharedString b;
    b = second.c_str();
    EXPECT_EQ(a.data(), b.data());
    EXPECT_TRUE(a == b);
    EXPECT_EQ(2, a.data()->Count);
    EXPECT_EQ(1, getSharedStringHeapSize());
    first[0] = 'X'; // the heap keeps its own copy
    EXPECT_STREQ("diffuseMap", a.c_str());

    {
        SSharedString c(a);
        EXPECT_EQ(3, a.data()->Count);
        SSharedString d("other");
        EXPECT_NE(a, d);
        EXPECT_EQ(2, getSharedStringHeapSize());
    }
    EXPECT_EQ(2, a.data()->Count);
    EXPECT_EQ(1, getSharedStringHeapSize());
}

TEST_F(SharedStringTest, TheLastHolderTakesTheEntryAway)
{
    // With false the call only looks: a miss gives null and adds no entry, so the size stays 0.
    EXPECT_EQ(nullptr, SData::get("never", false));
    EXPECT_EQ(0, getSharedStringHeapSize());
    {
        SSharedString a("transient");
        SSharedString b = a;
        EXPECT_EQ(a.data(), SData::get("transient", false));
        a = b; // same entry again: kept
        EXPECT_EQ(2, b.data()->Count);
        // Only a moves to the new entry, so the count of "transient" falls from 2 to 1 and b keeps
        // it alive.
        a = "something else";
        EXPECT_EQ(1, b.data()->Count);
    }
    EXPECT_EQ(nullptr, SData::get("transient", false));
    EXPECT_EQ(nullptr, SData::get("something else", false));
    EXPECT_EQ(0, getSharedStringHeapSize());
}

TEST_F(SharedStringTest, TheEmptyTextIsStaticAndNeverFreed)
{
    const SData* empty = SData::get("", false);
    ASSERT_NE(nullptr, empty);
    // The counts are compared with this starting value, because the static entry holds at least
    // one reference of its own.
    const int base = empty->Count;
    EXPECT_GE(base, 1);
    {
        SSharedString a("");
        SSharedString b(a);
        EXPECT_EQ(empty, a.data());
        EXPECT_EQ(base + 2, empty->Count);
    }
    EXPECT_EQ(base, empty->Count);
    EXPECT_EQ(empty, SData::get("", true));
    EXPECT_EQ(0, getSharedStringHeapSize());
    // Null is not the empty text: it gets no entry even with true, and a string made from it
    // returns null characters.
    EXPECT_EQ(nullptr, SData::get(nullptr, true));
    SSharedString none(static_cast<const char*>(nullptr));
    EXPECT_EQ(nullptr, none.c_str());
}

TEST_F(SharedStringTest, ManyTextsGrowTheSetAndStayFindable)
{
    std::map<SSharedString, int> ordered;
    std::vector<SSharedString> held;
    for (int i = 0; i < 500; ++i)
        held.emplace_back(("name" + std::to_string(i)).c_str());
    EXPECT_EQ(500, getSharedStringHeapSize());
    for (int i = 0; i < 500; ++i) {
        const std::string text = "name" + std::to_string(i);
        ASSERT_EQ(held[i].data(), SData::get(text.c_str(), false)) << text;
    }
    // Assigning the empty text releases the 250 even-numbered names. The empty entry is not part
    // of the heap size, so 500 falls to 250.
    for (int i = 0; i < 500; i += 2)
        held[i] = "";
    EXPECT_EQ(250, getSharedStringHeapSize());
    EXPECT_EQ(nullptr, SData::get("name0", false));
    EXPECT_NE(nullptr, SData::get("name1", false));

    // Sorted maps order shared strings by their characters.
    ordered[SSharedString("b")] = 2;
    ordered[SSharedString("a")] = 1;
    ordered[SSharedString("c")] = 3;
    EXPECT_STREQ("a", ordered.begin()->first.c_str());
    EXPECT_STREQ("c", ordered.rbegin()->first.c_str());
}

TEST(SharedStringHeap, ShutdownWithHoldersReportsOnceAndHoldersStillLetGo)
{
    // Declared first and so destroyed last: the logger is still installed when the remaining
    // strings let go at the end of the scope.
    vantry::test::SInstalledLogger installed;
    vantry::core::detail::initSharedStringHeap(true);
    SSharedString* survivor = new SSharedString("leftover");
    SSharedString survivor2("leftover too");
    vantry::core::detail::initSharedStringHeap(false);
    // Two strings are still held, yet the shutdown logs a single line, not one for each holder.
    ASSERT_EQ(1u, installed.Logger.Lines.size());
    EXPECT_EQ("Shared string objects not properly cleaned up", installed.Logger.Lines[0]);
    EXPECT_EQ(vantry::ELL_ERROR, installed.Logger.Levels[0]);
    EXPECT_STREQ("leftover", survivor->c_str());
    delete survivor; // frees its block without a heap to look in
    // Without a heap nothing new is interned.
    SSharedString late("late");
    EXPECT_EQ(nullptr, late.c_str());
}

TEST(SharedStringHeap, EngineInitialisationCreatesTheCoreHeaps)
{
    // Null even with true, which holds only if the tests run before this one have shut their heap
    // down.
    EXPECT_EQ(nullptr, SData::get("x", true)); // no heap yet
    ASSERT_EQ(0, vantry::core::getProcessBufferHeapSize());
    ASSERT_TRUE(vantry::init());
    EXPECT_EQ(0x10000, vantry::core::getProcessBufferHeapSize());
    {
        // The inner scope releases the string before exit(), so the heap is empty when it is shut
        // down.
        SSharedString a("x");
        EXPECT_STREQ("x", a.c_str());
        EXPECT_EQ(1, getSharedStringHeapSize());
    }
    ASSERT_TRUE(vantry::exit());
    EXPECT_EQ(nullptr, SData::get("x", true));
    EXPECT_EQ(0, vantry::core::getProcessBufferHeapSize());
}

} // namespace
