#include "game/app/ElementPool.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct SElement
{
    int id = 0;
    bool active = false;
};

// Builds numbered elements; the builds listed in `failures` give null.
struct STraits
{
    std::shared_ptr<std::vector<std::unique_ptr<SElement>>> built =
        std::make_shared<std::vector<std::unique_ptr<SElement>>>();
    std::vector<int> failures;
    std::shared_ptr<int> builds = std::make_shared<int>(0);
    std::shared_ptr<int> destroyed = std::make_shared<int>(0);

    SElement* Create()
    {
        const int n = ++*builds;
        for (int f : failures)
            if (f == n)
                return nullptr;
        built->push_back(std::unique_ptr<SElement>(new SElement{n, false}));
        return built->back().get();
    }
    void Destroy(SElement* e) { ++*destroyed, e->active = false; }
    void Activate(SElement* e) { e->active = true; }
    void Deactivate(SElement* e) { e->active = false; }
};

typedef TElementPool<SElement, STraits> Pool;

} // namespace

TEST(ElementPool, TakingAndReturningKeepHandedOutElementsPacked)
{
    STraits traits;
    Pool pool(traits, 2);
    SElement* first = pool.GetElement();
    EXPECT_EQ(2u, pool.Capacity()); // a new pool builds two and hands out the first
    SElement* second = pool.GetElement();
    SElement* third = pool.GetElement();
    EXPECT_EQ(4u, pool.Capacity());
    EXPECT_TRUE(pool.FreeElement(first));
    EXPECT_EQ(third, pool.Slot(0));
    EXPECT_EQ(second, pool.Slot(1));
    EXPECT_EQ(first, pool.Slot(2));
    EXPECT_FALSE(first->active);
    EXPECT_EQ(2u, pool.Used());
    EXPECT_TRUE(pool.FreeElement(second)); // the last handed out: nothing swaps
    EXPECT_EQ(third, pool.Slot(0));
    EXPECT_EQ(second, pool.Slot(1));
    // A foreign element, or one given back twice, changes nothing.
    SElement stranger;
    EXPECT_FALSE(pool.FreeElement(&stranger));
    EXPECT_FALSE(pool.FreeElement(second));
    EXPECT_EQ(1u, pool.Used());
    EXPECT_TRUE(third->active);
}

TEST(ElementPool, ShrinkingDestroysTheHighestSlotsAndClearKeepsAll)
{
    STraits traits;
    Pool pool(traits, 5);
    pool.Init(6);
    for (int i = 0; i < 5; ++i)
        pool.GetElement();
    pool.Resize(3);
    EXPECT_EQ(3u, pool.Capacity());
    EXPECT_EQ(3u, pool.Used());
    EXPECT_EQ(3, *traits.destroyed);
    pool.Clear();
    EXPECT_EQ(0u, pool.Used());
    EXPECT_EQ(3u, pool.Capacity());
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_FALSE(pool.Slot(i)->active);
}

TEST(ElementPool, ElementsThatCannotBeBuiltAreNeverHandedOut)
{
    STraits traits;
    traits.failures = {2, 3, 4, 5, 6, 7, 8};
    Pool pool(traits, 2);
    EXPECT_NE(nullptr, pool.GetElement()); // build 1 works, build 2 gives an empty slot
    EXPECT_EQ(nullptr, pool.GetElement()); // builds 3 and 4 fail: nothing to hand out
    EXPECT_EQ(1u, pool.Used());
}
