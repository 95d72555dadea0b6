#include "engine/core/AuvoAlloc.h"
#include "engine/core/IEventReceiver.h"
#include "engine/core/SAllocator.h"
#include "engine/io/IAttributeExchangingObject.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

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

struct SPlain
{
    int a;
    float b;
    char text[40];
    void* pointer;
};

struct alignas(64) SWideAligned
{
    unsigned char bytes[192];
};

// Dirties freed memory so that a block handed out again would show stale bytes.
void churn()
{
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
