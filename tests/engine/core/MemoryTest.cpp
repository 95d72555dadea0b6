/*
 * Exercises the engine's memory layer: the process buffer area, zero-filling operators and
 * allocation hooks, shared strings, element pools, reference counting and the initialisation steps
 * that set up and tear down the core heaps. The process buffer tests share a fixture that measures
 * the area's fill level through the free space left. Much of the tested state is program-wide (the
 * area and its excess switch, the string heap, the step list and its counter), so a test must
 * leave it as the next one expects. Strings normally let go before their heap is shut down; one
 * test checks the late case.
 */
#include "engine/core/AuvoAlloc.h"
#include "engine/core/IEventReceiver.h"
#include "engine/core/IReferenceCounted.h"
#include "engine/core/InitSteps.h"
#include "engine/core/MemoryPools.h"
#include "engine/core/ProcessBuffer.h"
#include "engine/core/ProcessBufferScopes.h"
#include "engine/core/SAllocator.h"
#include "engine/core/SSharedString.h"
#include "engine/io/IAttributeExchangingObject.h"

#include "RecordingLogger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace vantry::core;

const int AreaBytes = 0x10000;

// Gives each test an empty area of 65536 bytes. A block is a 4-byte tag, the payload rounded up to
// 4-byte words, and another 4-byte tag. The free-memory figure already subtracts the 8 bytes of
// tags for one more block, which is why used() takes off 8 as well.
class ProcessBufferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Going through 0 forces a newly made area, because asking for the current size does
        // nothing.
        ASSERT_EQ(0, setProcessBufferHeapSize(0));
        ASSERT_EQ(0, setProcessBufferHeapSize(AreaBytes));
        setProcessBufferHeapExcessEnabled(true);
        // An empty area hands out its lowest block, whose payload lies 4 bytes past the start.
        // inArea() and the expected payload offsets build on this address.
        Begin = static_cast<char*>(allocProcessBuffer(0)) - 4; // the first block's header
        releaseProcessBuffer(Begin + 4);
    }
    void TearDown() override
    {
        // With a null logger the dump only counts, so this catches a block that a test forgot to
        // release.
        EXPECT_EQ(0, dumpProcessBufferAllocations(nullptr, vantry::ELL_INFORMATION));
        setProcessBufferHeapExcessEnabled(true);
        setProcessBufferHeapSize(0);
    }
    // Bytes between the area's start and its top, read from the free space.
    static int used() { return AreaBytes - 8 - getProcessBufferHeapAvailableMemory(); }
    bool inArea(const void* p) const
    {
        const char* c = static_cast<const char*>(p);
        return c >= Begin && c < Begin + AreaBytes;
    }

    char* Begin = nullptr;
};

TEST_F(ProcessBufferTest, RequestsTakeWholeWordsAndTwoTags)
{
    EXPECT_EQ(AreaBytes, getProcessBufferHeapSize());
    EXPECT_EQ(65528, getProcessBufferHeapAvailableMemory());
    // 10 bytes round up to 3 words, and two tags make 5 words or 20 bytes: 65528 - 20 = 65508. The
    // next payload therefore lies at 20 + 4 = 24.
    void* ten = allocProcessBuffer(10);
    EXPECT_EQ(Begin + 4, ten);
    EXPECT_EQ(65508, getProcessBufferHeapAvailableMemory()); // 5 words
    void* zero = allocProcessBuffer(0);
    EXPECT_EQ(Begin + 24, zero);
    EXPECT_EQ(65500, getProcessBufferHeapAvailableMemory()); // 2 words
    releaseProcessBuffer(zero);
    releaseProcessBuffer(ten);
    EXPECT_EQ(65528, getProcessBufferHeapAvailableMemory());
}

TEST_F(ProcessBufferTest, OutOfOrderReleasesMergeAndReturnWithTheBlockAbove)
{
    // First and second; the first released stays as a run below the second.
    void* a = allocProcessBuffer(16);
    void* b = allocProcessBuffer(16);
    // The lower block cannot lower the top while another lies above it. Both 24-byte blocks stay
    // counted, 48 bytes, though the dump already reports a single block in use.
    releaseProcessBuffer(a);
    EXPECT_EQ(48, used());
    EXPECT_EQ(1, dumpProcessBufferAllocations(nullptr, vantry::ELL_INFORMATION));
    releaseProcessBuffer(b);
    EXPECT_EQ(0, used());

    // Three: the middle, then the lowest, merge into one run below the third.
    a = allocProcessBuffer(4);
    b = allocProcessBuffer(8);
    void* c = allocProcessBuffer(12);
    // With tags the blocks take 12, 16 and 20 bytes. The 28 bytes freed below the third stay
    // counted until it goes, and its release must take the merged run with it to reach 0.
    releaseProcessBuffer(b);
    releaseProcessBuffer(a);
    EXPECT_EQ(48, used()); // 3 + 4 + 5 words
    // A new block still goes on top, not into the run.
    void* d = allocProcessBuffer(4);
    EXPECT_EQ(Begin + 48 + 4, d);
    releaseProcessBuffer(d);
    releaseProcessBuffer(c);
    EXPECT_EQ(0, used());
}

// Every release order of five blocks: after each release the top is the end of the highest
// block still in use, and the count of blocks in use is right.
TEST_F(ProcessBufferTest, EveryReleaseOrderEmptiesTheArea)
{
    // With tags these take 2, 4, 6, 3 and 12 words, so the tops recorded in ends[] are 8, 24, 48,
    // 60 and 108 bytes.
    const int sizes[5] = {0, 7, 16, 1, 40};
    // next_permutation stops after the last order in sorted sequence, so the list must start
    // sorted for all 5! = 120 orders to be seen.
    std::vector<int> order = {0, 1, 2, 3, 4};
    int permutations = 0;
    do {
        void* blocks[5];
        int ends[5];
        for (int i = 0; i < 5; ++i) {
            blocks[i] = allocProcessBuffer(sizes[i]);
            ASSERT_TRUE(inArea(blocks[i]));
            ends[i] = used();
        }
        bool live[5] = {true, true, true, true, true};
        for (int step = 0; step < 5; ++step) {
            const int k = order[step];
            releaseProcessBuffer(blocks[k]);
            live[k] = false;
            int expectedTop = 0;
            int liveCount = 0;
            // ends[] grows with i, so the last live block visited is the highest and overwrites
            // the earlier ends. With blocks 0 and 2 left, the top stays at 48.
            for (int i = 0; i < 5; ++i)
                if (live[i]) {
                    expectedTop = ends[i];
                    ++liveCount;
                }
            ASSERT_EQ(expectedTop, used()) << "permutation " << permutations << " step " << step;
            ASSERT_EQ(liveCount, dumpProcessBufferAllocations(nullptr, vantry::ELL_INFORMATION));
        }
        ++permutations;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(120, permutations);
}

// Random interleaved takes and releases against a model: payloads never overlap (each keeps
// its fill pattern) and the top always matches the highest live block.
TEST_F(ProcessBufferTest, RandomInterleavingKeepsPayloadsIntact)
{
    struct SLive
    {
        unsigned char* p;
        int bytes;
        unsigned char fill;
    };
    std::mt19937 generator(12345);
    std::vector<SLive> live;
    for (int op = 0; op < 5000; ++op) {
        const bool take = live.empty() || (generator() % 100) < 55;
        // At 200 live blocks a take turn falls through to a release instead.
        if (take && live.size() < 200) {
            const int bytes = static_cast<int>(generator() % 300);
            unsigned char* p = static_cast<unsigned char*>(allocProcessBuffer(bytes));
            ASSERT_NE(nullptr, p);
            // The operation number modulo 256 is the pattern, so blocks taken close together
            // differ and an overlap shows up as a wrong byte.
            const unsigned char fill = static_cast<unsigned char>(op);
            std::memset(p, fill, bytes);
            live.push_back({p, bytes, fill});
        } else if (!live.empty()) {
            const std::size_t k = generator() % live.size();
            for (int i = 0; i < live[k].bytes; ++i)
                ASSERT_EQ(live[k].fill, live[k].p[i]) << "op " << op;
            releaseProcessBuffer(live[k].p);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
        }
        int top = 0;
        // Requests spill onto the heap when there is no room above the top, and those do not
        // count. For the others the end is payload offset plus rounded payload plus closing tag:
        // 10 bytes at offset 4 end at 4 + 12 + 4 = 20.
        for (const SLive& l : live)
            if (inArea(l.p))
                top = std::max(top, static_cast<int>(reinterpret_cast<char*>(l.p) - Begin) +
                                        (l.bytes + 3) / 4 * 4 + 4);
        ASSERT_EQ(top, used()) << "op " << op;
    }
    for (const SLive& l : live)
        releaseProcessBuffer(l.p);
    EXPECT_EQ(0, used());
}

TEST_F(ProcessBufferTest, RequestsThatDoNotFitUseTheHeapWhileExcessIsOn)
{
    // A payload as large as the area cannot fit once its 8 bytes of tags are added, so it comes
    // from the heap. The same release call must recognise such a block.
    void* big = allocProcessBuffer(AreaBytes);
    ASSERT_NE(nullptr, big);
    EXPECT_FALSE(inArea(big));
    std::memset(big, 1, AreaBytes);
    EXPECT_EQ(0, used());
    releaseProcessBuffer(big);

    setProcessBufferHeapExcessEnabled(false);
    EXPECT_FALSE(isProcessBufferHeapExcessEnabled());
    EXPECT_EQ(nullptr, allocProcessBuffer(AreaBytes));
    // 65528 payload bytes plus 8 of tags fill the area to the last byte. The free figure then
    // drops to 0 - 8 = -8, and not even a zero-byte request fits.
    void* exact = allocProcessBuffer(AreaBytes - 8); // the whole free space
    EXPECT_TRUE(inArea(exact));
    EXPECT_EQ(-8, getProcessBufferHeapAvailableMemory());
    EXPECT_EQ(nullptr, allocProcessBuffer(0));
    releaseProcessBuffer(exact);
    // A negative size must end in null. So must 0x7FFFFFFF, where adding 3 to round up would leave
    // the int range.
    EXPECT_EQ(nullptr, allocProcessBuffer(-1));
    EXPECT_EQ(nullptr, allocProcessBuffer(0x7FFFFFFF)); // no overflow in the word count
    releaseProcessBuffer(nullptr);
}

TEST_F(ProcessBufferTest, ResizeIsRefusedWhileBlocksAreInUse)
{
    void* a = allocProcessBuffer(8);
    // A nonzero result means the size was left alone, since replacing the area would take memory
    // from under the block. Asking for the current size succeeds even now.
    EXPECT_EQ(1, setProcessBufferHeapSize(1024));
    EXPECT_EQ(AreaBytes, getProcessBufferHeapSize());
    EXPECT_EQ(0, setProcessBufferHeapSize(AreaBytes)); // same size: nothing to do
    releaseProcessBuffer(a);
    EXPECT_EQ(0, setProcessBufferHeapSize(1023));     // rounded up to whole words
    EXPECT_EQ(1024, getProcessBufferHeapSize());
    EXPECT_EQ(0, setProcessBufferHeapSize(0));
    EXPECT_EQ(0, getProcessBufferHeapSize());
    EXPECT_EQ(-8, getProcessBufferHeapAvailableMemory());
    EXPECT_EQ(0, setProcessBufferHeapSize(AreaBytes));
}

TEST_F(ProcessBufferTest, WithoutAnAreaEveryRequestIsAHeapArray)
{
    ASSERT_EQ(0, setProcessBufferHeapSize(0));
    void* p = allocProcessBuffer(10);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(-8, getProcessBufferHeapAvailableMemory());
    releaseProcessBuffer(p);
    setProcessBufferHeapExcessEnabled(false);
    EXPECT_EQ(nullptr, allocProcessBuffer(10));
}

TEST_F(ProcessBufferTest, DumpListsBlocksInUse)
{
    vantry::test::CRecordingLogger logger;
    void* a = allocProcessBuffer(10);
    void* b = allocProcessBuffer(3);
    void* c = allocProcessBuffer(100);
    releaseProcessBuffer(b);
    EXPECT_EQ(2, dumpProcessBufferAllocations(&logger, vantry::ELL_WARNING));
    ASSERT_EQ(2u, logger.Lines.size());
    char expected[64];
    // The dump shows the payload's address, not its tag's, and the size in whole words: the 10
    // bytes asked for are listed as 12, while 100 is already a multiple of 4.
    std::snprintf(expected, sizeof(expected), "0x%08lx: %8d",
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(a)), 12);
    EXPECT_EQ(expected, logger.Lines[0]);
    std::snprintf(expected, sizeof(expected), "0x%08lx: %8d",
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(c)), 100);
    EXPECT_EQ(expected, logger.Lines[1]);
    EXPECT_EQ(vantry::ELL_WARNING, logger.Levels[0]);
    releaseProcessBuffer(c);
    releaseProcessBuffer(a);
}

TEST_F(ProcessBufferTest, ASecondReleaseIsRefusedAndChangesNothing)
{
    vantry::test::SInstalledLogger installed;
    void* a = allocProcessBuffer(8);
    void* b = allocProcessBuffer(8);
    void* c = allocProcessBuffer(8);
    // Releasing the middle block keeps the top at 3 * 16 = 48 bytes, because c lies above it. The
    // block is thus still inside the used part when its second release arrives, and must be
    // recognised as already free.
    releaseProcessBuffer(b);
    const int before = used();
    releaseProcessBuffer(b);
    EXPECT_EQ(before, used());
    ASSERT_EQ(1u, installed.Logger.Lines.size());
    EXPECT_EQ(vantry::ELL_ERROR, installed.Logger.Levels[0]);
    releaseProcessBuffer(c);
    EXPECT_EQ(16, used());
    releaseProcessBuffer(a);
    EXPECT_EQ(0, used());
}

TEST_F(ProcessBufferTest, ScopedArrayGivesItsBlockBack)
{
    {
        // The scope object takes over the block and releases it when the inner braces close. 16
        // floats are 64 bytes, 72 with tags. The default-made one holds null, and destroying it
        // must release nothing.
        SScopedProcessArray<float> values(static_cast<float*>(allocProcessBuffer(16 * 4)));
        values[15] = 1.f;
        EXPECT_EQ(72, used());
        SScopedProcessArray<char> none;
        EXPECT_EQ(nullptr, none.get());
    }
    EXPECT_EQ(0, used());
}

// Requests are int byte counts inside: a size_t size past them is refused, never cut down to
// a small block that its caller would then overrun.
TEST_F(ProcessBufferTest, SizesPastTheIntRangeAreRefusedByTheScopes)
{
    struct SCase
    {
        std::size_t bytes;
        bool served;
    };
    // Cut to 32 bits, 1 << 32 would become 0 and the next size 4, and both would be served.
    // SIZE_MAX - 4 would wrap to 3 once 8 bytes of tags were added. INT_MAX is refused even though
    // excess requests may use the heap.
    static const SCase Cases[] = {
        {8, true},
        {std::size_t(INT_MAX), false},
        {std::size_t(1) << 32, false},
        {(std::size_t(1) << 32) + 4, false},
        {SIZE_MAX - 4, false},
    };
    for (const SCase& c : Cases) {
        void* aligned = allocAlignedProcessBuffer(c.bytes);
        EXPECT_EQ(c.served, aligned != nullptr) << c.bytes;
        releaseAlignedProcessBuffer(aligned);
        SSharedProcessArray<unsigned char> array(c.bytes);
        EXPECT_EQ(c.served, array.get() != nullptr) << c.bytes;
    }
    EXPECT_EQ(0, used());
}

TEST_F(ProcessBufferTest, EngineStepsMakeAndFreeTheAreaAndReportSurvivors)
{
    vantry::test::SInstalledLogger installed;
    ASSERT_EQ(0, setProcessBufferHeapSize(0));
    detail::initProcessBufferHeap(true);
    EXPECT_EQ(0x10000, getProcessBufferHeapSize());

    void* survivor = allocProcessBuffer(20);
    // Shutdown with a block in use reports it and goes on: a heading, a line for the block and a
    // closing line. 20 bytes are exactly 5 words, so the listing shows 20 unchanged.
    detail::initProcessBufferHeap(false);
    EXPECT_EQ(0, getProcessBufferHeapSize());
    ASSERT_EQ(3u, installed.Logger.Lines.size());
    EXPECT_EQ("Freeing process buffer heap would fail due to the following allocated blocks:",
              installed.Logger.Lines[0]);
    EXPECT_NE(std::string::npos, installed.Logger.Lines[1].find(":       20"));
    EXPECT_EQ("Freeing anyways (at Vantry exit)", installed.Logger.Lines[2]);
    for (vantry::ELOG_LEVEL level : installed.Logger.Levels)
        EXPECT_EQ(vantry::ELL_ERROR, level);

    // The survivor's memory stays valid, and its late release is ignored rather than handed
    // to the heap as a pointer into the middle of the old area.
    std::memset(survivor, 7, 20);
    releaseProcessBuffer(survivor);
    EXPECT_EQ(0, getProcessBufferHeapSize());
    // A new area can be made after such a shutdown. Begin still holds the address from SetUp, so
    // inArea() must not be used from here on.
    ASSERT_EQ(0, setProcessBufferHeapSize(AreaBytes));
}

} // namespace

namespace {

// Every byte zero. The memory is read as bytes, never as the object's members.
bool allZero(const void* p, std::size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < size; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

// The members have no initialisers, so new SPlain without parentheses leaves the bytes as operator
// new delivered them. Zeros seen afterwards come from the allocation, not from a constructor.
struct SPlain
{
    int a;
    float b;
    char text[40];
    void* pointer;
};

// Alignment 64 is above what plain operator new promises on usual platforms, so C++17 picks the
// overloads that take an alignment. 192 is a multiple of 64, which leaves no padding.
struct alignas(64) SWideAligned
{
    unsigned char bytes[192];
};

// Dirties freed memory so that a block handed out again would show stale bytes.
void churn()
{
    // The blocks have SPlain's size, so an allocator that keeps freed blocks by size is likely to
    // hand one of them to the next new SPlain.
    for (int i = 0; i < 64; ++i) {
        unsigned char* p = new unsigned char[sizeof(SPlain)];
        std::memset(p, 0xAB, sizeof(SPlain));
        delete[] p;
    }
}

TEST(GlobalOperators, EveryFormComesZeroFilled)
{
    churn();
    SPlain* single = new SPlain;
    EXPECT_TRUE(allZero(single, sizeof(SPlain)));
    delete single;

    SPlain* array = new SPlain[7];
    EXPECT_TRUE(allZero(array, 7 * sizeof(SPlain)));
    delete[] array;

    SPlain* nothrow = new (std::nothrow) SPlain;
    ASSERT_NE(nullptr, nothrow);
    EXPECT_TRUE(allZero(nothrow, sizeof(SPlain)));
    delete nothrow;

    SWideAligned* aligned = new SWideAligned;
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(aligned) % 64);
    EXPECT_TRUE(allZero(aligned, sizeof(SWideAligned)));
    delete aligned; // sized and aligned delete

    SWideAligned* alignedArray = new SWideAligned[3];
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(alignedArray) % 64);
    EXPECT_TRUE(allZero(alignedArray, 3 * sizeof(SWideAligned)));
    delete[] alignedArray;

    // The hint forms are placement forms of operator new, yet their memory goes back through
    // ordinary delete, so the two must match. An array of 33 bytes would show a fill that stops at
    // the last whole word.
    SPlain* hinted = new (vantry::memory::EMH_DEFAULT) SPlain;
    EXPECT_TRUE(allZero(hinted, sizeof(SPlain)));
    delete hinted;
    char* hintedArray = new (vantry::memory::EMH_DEFAULT, 0, __FILE__, __LINE__) char[33];
    EXPECT_TRUE(allZero(hintedArray, 33));
    delete[] hintedArray;
}

TEST(GlobalOperators, StandardContainersUseThem)
{
    std::vector<std::string> names(50, std::string(100, 'x'));
    auto shared = std::make_shared<SPlain>();
    // make_shared<SPlain>() clears its object by value-initialising it, so only this array, which
    // is not initialised, can show the operator's own zero fill.
    std::unique_ptr<SPlain[]> owned(new SPlain[4]);
    EXPECT_TRUE(allZero(owned.get(), 4 * sizeof(SPlain)));
    EXPECT_EQ(50u, names.size());
}

TEST(EngineAllocation, HooksAndCFormsZeroFill)
{
    churn();
    void* a = AuvoAlloc(100);
    void* b = AuvoAlloc(100, AuvoMemHint(3));
    void* c = AuvoAlloc(100, __FILE__, "test", __LINE__);
    void* d = AuvoAlloc(100, AuvoMemHint(0), __FILE__, "test", __LINE__);
    void* e = vantry_malloc(100);
    for (void* p : {a, b, c, d, e}) {
        ASSERT_NE(nullptr, p);
        EXPECT_TRUE(allZero(p, 100));
    }
    AuvoFree(a);
    AuvoFree(b);
    AuvoFree(c);
    AuvoFree(d);
    AuvoFree(nullptr);
    EXPECT_EQ(0, vantry_free(e));
    EXPECT_EQ(0, vantry_free(nullptr));
}

// Engine containers count bytes in 32 bits: a request past them stops the program like a refused
// allocation, never hands out a block smaller than the elements written into it.
TEST(EngineAllocation, ContainerRequestsPastThirtyTwoBitsStopTheProgram)
{
    vantry::core::SAllocator<unsigned int> allocator;
    unsigned int* small = allocator.allocate(16);
    ASSERT_NE(nullptr, small);
    EXPECT_TRUE(allZero(small, 16 * sizeof(unsigned int)));
    allocator.deallocate(small, 16);
    static const std::size_t Refused[] = {
        std::size_t(1) << 30,       // exactly 4 GB, which 32 bits cut to 0
        (std::size_t(1) << 30) + 4, // cut to 16 bytes
        SIZE_MAX / sizeof(unsigned int),
    };
    // EXPECT_DEATH runs the call in a child process, so the test goes on after the stop. The last
    // size multiplies to SIZE_MAX - 3 bytes, which fits size_t but not 32 bits.
    for (std::size_t n : Refused)
        EXPECT_DEATH(allocator.allocate(n), "") << n;
}

// An object counted through the virtual base of the attribute interface and also an event
// receiver: one count, and the last drop runs onDelete before the destructors.
struct CExchanging : vantry::io::IAttributeExchangingObject, vantry::IEventReceiver
{
    explicit CExchanging(std::vector<std::string>* trace) : Trace(trace) {}
    ~CExchanging() override { Trace->push_back("destroyed"); }
    void onDelete() override { Trace->push_back("onDelete"); }
    bool onEvent(const vantry::SEvent&) override { return false; }
    std::vector<std::string>* Trace = nullptr;
};

TEST(AttributeExchangingObject, CountedOnceThroughTheVirtualBase)
{
    std::vector<std::string> trace;
    CExchanging* object = new CExchanging(&trace);
    object->serializeAttributes(nullptr, nullptr);
    object->deserializeAttributes(nullptr, nullptr);
    // The pointer grabs by default, so the creator's reference and its own make 2. drop() returns
    // false while one is left, and reset() gives up the last.
    vantry::intrusive_ptr<vantry::IReferenceCounted> held(object);
    EXPECT_EQ(2, object->getReferenceCount());
    EXPECT_FALSE(object->drop());
    EXPECT_TRUE(trace.empty());
    held.reset();
    ASSERT_EQ(2u, trace.size());
    EXPECT_EQ("onDelete", trace[0]);
    EXPECT_EQ("destroyed", trace[1]);
}

} // namespace

// Data buffers skip the zero fill but are ordinary heap blocks: writable to their last byte and
// given back by either release form (the sanitizers check both).
TEST(DataBuffers, WholeBlocksReleasedByEitherForm)
{
    // Size 0 must still yield a non-null pointer that both release forms accept.
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(4096), std::size_t(1) << 20}) {
        unsigned char* a = vantry::memory::allocDataBuffer(size);
        ASSERT_NE(nullptr, a) << size;
        std::memset(a, 0x5A, size);
        VantryFree(a);
        unsigned char* b = vantry::memory::allocDataBuffer(size);
        ASSERT_NE(nullptr, b) << size;
        std::memset(b, 0xA5, size);
        delete[] b;
    }
}

namespace {

using vantry::core::SSharedString;
using vantry::core::detail::getSharedStringHeapSize;
typedef vantry::core::detail::SSharedStringHeapEntry::SData SData;

// The heap lives between the engine's initialisation and its shutdown.
class SharedStringTest : public ::testing::Test
{
protected:
    // Locals of a test body are destroyed before TearDown runs, so their strings have let go by
    // the time the heap is shut down.
    void SetUp() override { vantry::core::detail::initSharedStringHeap(true); }
    void TearDown() override { vantry::core::detail::initSharedStringHeap(false); }
};

TEST_F(SharedStringTest, EqualTextsShareOneCountedEntry)
{
    char first[] = "diffuseMap";
    std::string second = "diffuse";
    second += "Map";
    // The two texts lie in different memory, so equal data() pointers show that the lookup goes by
    // characters, not by address. The entry counts 2 holders while the heap counts 1 text.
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
    // With false the lookup only searches and adds nothing. It also takes no reference: further
    // down the count is still 2 after such a lookup.
    EXPECT_EQ(nullptr, SData::get("never", false));
    EXPECT_EQ(0, getSharedStringHeapSize());
    {
        SSharedString a("transient");
        SSharedString b = a;
        EXPECT_EQ(a.data(), SData::get("transient", false));
        a = b; // same entry again: kept
        EXPECT_EQ(2, b.data()->Count);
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
    // The static entry may have other holders, so the test compares with the count found at the
    // start instead of a fixed number.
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
    // The empty text is not counted in the heap's size. A null text is a different case: it has no
    // entry at all, so c_str() gives null.
    EXPECT_EQ(0, getSharedStringHeapSize());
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
    // Growing the set may rearrange it, yet an entry must stay where it is, because strings point
    // straight at it. Each lookup therefore has to return the same address as data().
    for (int i = 0; i < 500; ++i) {
        const std::string text = "name" + std::to_string(i);
        ASSERT_EQ(held[i].data(), SData::get(text.c_str(), false)) << text;
    }
    // The even-numbered names each had one holder, so assigning another text removes 250 entries
    // and leaves name1 findable.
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
    vantry::test::SInstalledLogger installed;
    vantry::core::detail::initSharedStringHeap(true);
    SSharedString* survivor = new SSharedString("leftover");
    // Two strings outlive the heap, but a single message covers both. installed is declared first
    // and so destroyed last, which keeps the logger in place while this string lets go at the end
    // of the test.
    SSharedString survivor2("leftover too");
    vantry::core::detail::initSharedStringHeap(false);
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
    EXPECT_EQ(nullptr, SData::get("x", true)); // no heap yet
    ASSERT_EQ(0, vantry::core::getProcessBufferHeapSize());
    ASSERT_TRUE(vantry::init());
    EXPECT_EQ(0x10000, vantry::core::getProcessBufferHeapSize());
    {
        // The inner braces end the string's life before exit() shuts the heap down, which would
        // otherwise report it as left over.
        SSharedString a("x");
        EXPECT_STREQ("x", a.c_str());
        EXPECT_EQ(1, getSharedStringHeapSize());
    }
    ASSERT_TRUE(vantry::exit());
    EXPECT_EQ(nullptr, SData::get("x", true));
    EXPECT_EQ(0, vantry::core::getProcessBufferHeapSize());
}

} // namespace

namespace {

// The step list is program-wide and steps are never removed: the recording steps stay
// registered for later tests, which is harmless because they only record.
std::vector<std::string> Calls;

void step1(bool initialising)
{
    Calls.push_back(initialising ? "S1+" : "S1-");
}
void step2(bool initialising)
{
    Calls.push_back(initialising ? "S2+" : "S2-");
}
void step3(bool initialising)
{
    Calls.push_back(initialising ? "S3+" : "S3-");
}
void lateStep(bool initialising)
{
    Calls.push_back(initialising ? "L+" : "L-");
}

// Hands over the calls made since the last time and empties the list, so each expectation sees
// only its own calls.
std::vector<std::string> recorded()
{
    std::vector<std::string> out;
    for (const std::string& c : Calls)
        out.push_back(c);
    Calls.clear();
    return out;
}

TEST(InitSteps, RunForwardOnceAndBackwardOnce)
{
    // Only the change from 0 to 1 runs the steps, so with any other starting count the first
    // init() would record nothing.
    ASSERT_EQ(0, vantry::InitializationCount);
    const int before = static_cast<int>(vantry::getInitializationSteps().size());
    EXPECT_GE(before, 2); // the engine core's own steps are registered at start-up
    // Registering appends the step and returns the new length of the list.
    EXPECT_EQ(before + 1, vantry::registerInitStep(&step1));
    EXPECT_EQ(before + 2, vantry::registerInitStep(&step2));
    EXPECT_EQ(before + 3, vantry::registerInitStep(&step3));
    Calls.clear();

    EXPECT_TRUE(vantry::init());
    EXPECT_EQ((std::vector<std::string>{"S1+", "S2+", "S3+"}), recorded());
    // Calls nest: the second init() only raises the count to 2 and the first exit() only lowers it
    // to 1. The result false tells that no step ran.
    EXPECT_FALSE(vantry::init());
    EXPECT_TRUE(recorded().empty());
    EXPECT_FALSE(vantry::exit());
    EXPECT_TRUE(recorded().empty());

    // Registered while initialised: not run now, and first run at the next initialisation.
    EXPECT_EQ(before + 4, vantry::registerInitStep(&lateStep));
    EXPECT_TRUE(recorded().empty());

    // Shutdown runs the whole list backwards, including the step added since: L- comes first
    // although L+ was never called. A step must therefore cope with a shutdown that had no set-up
    // before it.
    EXPECT_TRUE(vantry::exit());
    EXPECT_EQ((std::vector<std::string>{"L-", "S3-", "S2-", "S1-"}), recorded());
    EXPECT_EQ(0, vantry::InitializationCount);

    EXPECT_TRUE(vantry::init());
    EXPECT_EQ((std::vector<std::string>{"S1+", "S2+", "S3+", "L+"}), recorded());
    EXPECT_TRUE(vantry::exit());
    recorded();
}

TEST(InitSteps, UnbalancedExitRunsNothing)
{
    Calls.clear();
    ASSERT_EQ(0, vantry::InitializationCount);
    // The backward run belongs to the change from 1 to 0, so exit() at 0 goes to -1 without
    // calling a step. The next init() moves from -1 to 0, which is not the change that runs them
    // forward either.
    EXPECT_FALSE(vantry::exit());
    EXPECT_EQ(-1, vantry::InitializationCount);
    EXPECT_TRUE(recorded().empty());
    // The init that balances it only counts back to 0.
    EXPECT_FALSE(vantry::init());
    EXPECT_EQ(0, vantry::InitializationCount);
    EXPECT_TRUE(recorded().empty());
}

TEST(InitSteps, EngineCoreStepsComeFirst)
{
    // The shared-string heap's step comes first, so it is set up first and torn down last;
    // the shader-parameter table's step (which holds shared strings) sits between it and the
    // process-buffer heap's.
    const vantry::InitStepList& steps = vantry::getInitializationSteps();
    ASSERT_GE(steps.size(), 2u);
    // -1 stands for not found, so a step missing from the list fails the position checks below.
    int sharedStrings = -1;
    int processBuffers = -1;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i] == &vantry::core::detail::initSharedStringHeap)
            sharedStrings = static_cast<int>(i);
        if (steps[i] == &vantry::core::detail::initProcessBufferHeap)
            processBuffers = static_cast<int>(i);
    }
    EXPECT_EQ(0, sharedStrings);
    EXPECT_EQ(2, processBuffers);
}

} // namespace

namespace {

TEST(MemoryPools, MatricesComeFromBlocksThatStartAt32AndDouble)
{
    boost::pool<vantry::core::SAlignedMalloc<4>>& pool = vantry::memory::Matrix4Pool;
    // The 4 x 4 floats take 64 of the 68 bytes. The pool's allocator is set up for 4-byte
    // alignment, so code using these elements must not rely on more.
    EXPECT_EQ(68u, pool.get_requested_size());
    std::vector<void*> taken;
    std::set<void*> distinct;
    for (int i = 0; i < 100; ++i) {
        void* p = pool.malloc();
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(p) % 4);
        // A whole matrix fits in every element.
        vantry::core::matrix4* m = new (p) vantry::core::matrix4(vantry::core::IdentityMatrix);
        EXPECT_TRUE(m->getIdentityFlag());
        taken.push_back(p);
        distinct.insert(p);
    }
    EXPECT_EQ(100u, distinct.size());
    // 100 elements took blocks of 32, 64 and 128: the next block holds 256.
    EXPECT_EQ(256u, pool.get_next_size());
    for (void* p : taken) {
        // The element must still be known to the pool before it goes back. free() returns raw
        // memory and runs no destructor.
        EXPECT_TRUE(pool.is_from(p));
        pool.free(p);
    }
}

TEST(MemoryPools, BoxesAreConstructedAndDestroyedInThePool)
{
    std::vector<vantry::core::aabbox3df*> boxes;
    for (int i = 0; i < 40; ++i) {
        vantry::core::aabbox3df* box = vantry::memory::Aabbox3dfPool.construct();
        ASSERT_NE(nullptr, box);
        // Each box gets its own number, and all 40 are written before any is read back, so two
        // boxes sharing memory would show.
        box->MinEdge.X = float(i);
        boxes.push_back(box);
    }
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(float(i), boxes[i]->MinEdge.X);
    for (vantry::core::aabbox3df* box : boxes) {
        EXPECT_TRUE(vantry::memory::Aabbox3dfPool.is_from(box));
        vantry::memory::Aabbox3dfPool.destroy(box);
    }
}

TEST(MemoryPools, IdentityMatrixCarriesItsFlag)
{
    const vantry::core::matrix4& m = vantry::core::IdentityMatrix;
    EXPECT_TRUE(m.getIdentityFlag());
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(r == c ? 1.f : 0.f, m(r, c)) << r << "," << c;
}

} // namespace

namespace {

struct CProbe : vantry::IReferenceCounted
{
    explicit CProbe(std::vector<const char*>* trace) : Trace(trace) {}
    ~CProbe() override { Trace->push_back("destroyed"); }
    void onDelete() override { Trace->push_back("onDelete"); }
    std::vector<const char*>* Trace = nullptr;
};

TEST(ReferenceCounted, LastDropCallsOnDeleteThenDestroys)
{
    std::vector<const char*> trace;
    CProbe* p = new CProbe(&trace);
    // A new object starts with one reference, its creator's. grab() makes 2, the first drop()
    // returns false, and the second returns true with the object already deleted, so p must not be
    // used after it.
    EXPECT_EQ(1, p->getReferenceCount());
    p->grab();
    EXPECT_FALSE(p->drop());
    EXPECT_TRUE(trace.empty());
    EXPECT_TRUE(p->drop());
    ASSERT_EQ(2u, trace.size());
    EXPECT_STREQ("onDelete", trace[0]);
    EXPECT_STREQ("destroyed", trace[1]);
}

TEST(ReferenceCounted, IntrusivePointerAdoptsTheCreatorsReference)
{
    std::vector<const char*> trace;
    {
        // Passing false takes over the creator's reference without a grab, so p and its copy make
        // 2. With a grab the count would be 3 and the object would outlive the braces, leaving the
        // trace empty.
        vantry::intrusive_ptr<CProbe> p(new CProbe(&trace), false);
        vantry::intrusive_ptr<CProbe> q = p;
        EXPECT_EQ(2, p->getReferenceCount());
    }
    EXPECT_EQ(2u, trace.size());
}

TEST(EngineAllocator, StringsAndBlocksComeZeroFilled)
{
    unsigned char* block = static_cast<unsigned char*>(VantryAlloc(64, vantry::memory::EMH_DEFAULT));
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(0, block[i]);
    VantryFree(block);

    // The text starts short and the append outgrows the usual in-object buffer, so the first
    // character has to survive the move to a heap block.
    vantry::core::stringc s("engine text");
    s += " grows past the small-string buffer of the standard string";
    EXPECT_EQ('e', s[0]);
}

} // namespace
