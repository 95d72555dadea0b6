/*
 * Checks the life cycle of counted objects and the engine allocator. A probe writes its teardown
 * events into a vector owned by the test, so their order can still be read once the object is
 * gone.
 */
#include "engine/core/IReferenceCounted.h"
#include "engine/core/SAllocator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct CProbe : vantry::IReferenceCounted
{
    // The vector must outlive the probe, because the destructor still writes to it.
    explicit CProbe(std::vector<const char*>* trace) : Trace(trace) {}
    ~CProbe() override { Trace->push_back("destroyed"); }
    void onDelete() override { Trace->push_back("onDelete"); }
    std::vector<const char*>* Trace = nullptr;
};

TEST(ReferenceCounted, LastDropCallsOnDeleteThenDestroys)
{
    std::vector<const char*> trace;
    CProbe* p = new CProbe(&trace);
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
        // Passing false takes over the count of 1 from new without adding to it; the copy q makes
        // it 2, and the end of the scope brings it to 0.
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

    vantry::core::stringc s("engine text");
    s += " grows past the small-string buffer of the standard string";
    EXPECT_EQ('e', s[0]);
}

} // namespace
