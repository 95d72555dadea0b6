// The collection by name and 16-bit id: id reuse, table trimming, refusals and the removal hook.
#include "engine/core/SIDedCollection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using vantry::intrusive_ptr;

// The name lives inside the counted object, so a test can tell which value an id leads to and can
// read from its reference count who still holds it.
class CThing : public vantry::IReferenceCounted
{
public:
    explicit CThing(const char* name) : Name(name) {}
    std::string Name;
};

struct SHookProperties
{
    int Extra = 7;
    // The list is a function-local static, so every collection in the process that uses these
    // properties appends to the same one. A test that inspects it has to clear it first, because
    // removals in earlier tests also end up here.
    static std::vector<unsigned short>& removed()
    {
        static std::vector<unsigned short> ids;
        return ids;
    }
    void onRemove(void*, unsigned short id) { removed().push_back(id); }
};

typedef vantry::core::detail::SIDedCollection<intrusive_ptr<CThing>, unsigned short, false,
                                              SHookProperties>
    ThingCollection;

intrusive_ptr<CThing> make(const char* name)
{
    // Passing false makes the pointer take over the reference the new object starts with instead
    // of adding another. A thing fresh from this helper therefore has a count of 1, which the
    // refused-duplicate test relies on.
    intrusive_ptr<CThing> t(new CThing(name), false);
    return t;
}

struct SNamedThings
{
    std::vector<intrusive_ptr<CThing>> Things;
    ThingCollection Collection;

    // Each added thing ends up with two holders, the vector and the collection. Tests that want an
    // unforced remove() to succeed clear Things first, since a value held elsewhere is refused.
    // The return value is the id, or 0xFFFF on refusal.
    unsigned short add(const char* name)
    {
        Things.push_back(make(name));
        return Collection.insert(Things.back()->Name.c_str(), Things.back(), false);
    }
};

TEST(MaterialIdCollection, StartsEmpty)
{
    ThingCollection c;
    EXPECT_EQ(0, c.size());
    EXPECT_EQ(0, c.getNextId());
    EXPECT_EQ(0xFFFF, c.getMaxID());
    EXPECT_FALSE(c.get(0));
    EXPECT_FALSE(c.get(0xFFFF));
    // 0xFFFF stands for "no id" in lookups, and an empty table reports the same number as its
    // highest id.
    EXPECT_EQ(0xFFFF, c.getId("x"));
    EXPECT_FALSE(c.remove(0, true));
}

TEST(MaterialIdCollection, ReusesTheLowestFreeIdAndKeepsTheTableLength)
{
    SNamedThings s;
    EXPECT_EQ(0, s.add("a"));
    EXPECT_EQ(1, s.add("b"));
    EXPECT_EQ(2, s.add("c"));
    s.Things.clear(); // only the collection holds them now
    // Freeing id 1 leaves a hole between 0 and 2, so the highest id stays 2 while the next id
    // drops to 1. Once "d" fills the hole, the next id is 3, one past the end.
    EXPECT_TRUE(s.Collection.remove(1));
    EXPECT_EQ(2, s.Collection.getMaxID());
    EXPECT_EQ(1, s.Collection.getNextId());
    EXPECT_EQ(0xFFFF, s.Collection.getId("b"));
    EXPECT_EQ(1, s.add("d"));
    EXPECT_EQ(3, s.Collection.getNextId());
    EXPECT_EQ(2, s.Collection.getMaxID());
    EXPECT_EQ(1, s.Collection.getId("d"));
    EXPECT_EQ("d", s.Collection.get(1)->Name);
}

TEST(MaterialIdCollection, TrimsFreeSlotsAtTheEndOnly)
{
    SNamedThings s;
    const char* names[] = {"n0", "n1", "n2", "n3", "n4"};
    for (const char* n : names)
        s.add(n);
    s.Things.clear();
    struct SStep { unsigned short removed; unsigned short maxId; };
    // Removing 4 trims the end to 3. Removing 2 only leaves a hole, so the end stays at 3.
    // Removing 3 then trims both 3 and the free 2, down to 1. Removing 0 leaves another hole, and
    // removing 1 empties the table without shortening it.
    const SStep steps[] = {{4, 3}, {2, 3}, {3, 1}, {0, 1}, {1, 1}};
    for (const SStep& step : steps) {
        EXPECT_TRUE(s.Collection.remove(step.removed)) << step.removed;
        EXPECT_EQ(step.maxId, s.Collection.getMaxID()) << step.removed;
    }
    // Every slot free: the table keeps its length and the next insert takes id 0.
    EXPECT_EQ(0, s.Collection.size());
    EXPECT_EQ(0, s.add("again"));
}

TEST(MaterialIdCollection, KeepsValuesHeldElsewhereUnlessForced)
{
    SNamedThings s;
    s.add("held");
    s.add("free1");
    s.add("free2");
    intrusive_ptr<CThing> held = s.Things[0];
    s.Things.clear();
    // The two references are the local pointer and the collection's own. This is why the plain
    // remove() is refused, removeUnused() takes just the other two entries, and the forced removal
    // brings the count to 1.
    EXPECT_EQ(2, held->getReferenceCount());
    EXPECT_FALSE(s.Collection.remove(0));
    EXPECT_EQ(2, s.Collection.removeUnused());
    EXPECT_EQ(1, s.Collection.size());
    EXPECT_TRUE(s.Collection.remove(0, true));
    EXPECT_EQ(1, held->getReferenceCount());
}

TEST(MaterialIdCollection, RunsTheHookWithTheIdOnRemovalOnly)
{
    SHookProperties::removed().clear();
    {
        SNamedThings s;
        s.add("x");
        s.add("y");
        s.Things.clear();
        EXPECT_TRUE(s.Collection.remove(1));
        // The braces build a vector with one element of value 1, the removed id, not a vector of
        // length 1 filled with zero.
        EXPECT_EQ(std::vector<unsigned short>{1}, SHookProperties::removed());
    }
    // The destructor releases without calling the hook.
    EXPECT_EQ(1u, SHookProperties::removed().size());
}

TEST(MaterialIdCollection, RenamesOnlyToAFreeNameAndResetsProperties)
{
    SNamedThings s;
    s.add("first");
    s.add("second");
    // A value other than the default 7 shows whether a rename touched the properties: the refused
    // ones must leave 99, and the successful one must bring back 7.
    s.Collection.getProperties(0).Extra = 99;
    // An entry's own current name counts as taken too, so renaming to it is refused just like
    // renaming to a neighbour's name. Id 5 is refused because it has no entry.
    EXPECT_FALSE(s.Collection.rename(0, "first", false));
    EXPECT_FALSE(s.Collection.rename(0, "second", false));
    EXPECT_FALSE(s.Collection.rename(5, "other", false));
    EXPECT_EQ(99, s.Collection.getProperties(0).Extra);

    // Six chars hold "third" and its terminator. The buffer has to come from the heap because the
    // successful rename takes ownership, so the test must not delete it.
    char* taken = new char[6];
    std::strcpy(taken, "third");
    EXPECT_TRUE(s.Collection.rename(0, taken, true)); // the collection frees it
    EXPECT_EQ(0, s.Collection.getId("third"));
    EXPECT_EQ(0xFFFF, s.Collection.getId("first"));
    EXPECT_EQ(7, s.Collection.getProperties(0).Extra);
}

TEST(MaterialIdCollection, NamesDifferingInCaseAreDifferentAndDuplicatesAreRefused)
{
    SNamedThings s;
    EXPECT_EQ(0, s.add("Name"));
    EXPECT_EQ(1, s.add("name"));
    // A second entry under an existing name would give one name two ids.
    intrusive_ptr<CThing> dup = make("Name");
    EXPECT_EQ(0xFFFF, s.Collection.insert("Name", dup, false));
    // A refused insert must leave no reference behind, so only the local pointer still counts.
    EXPECT_EQ(1, dup->getReferenceCount());
    EXPECT_EQ(2, s.Collection.size());
    std::vector<std::string> order;
    for (auto it = s.Collection.idBegin(); it != s.Collection.idEnd(); ++it)
        order.push_back(it->first.get());
    EXPECT_EQ((std::vector<std::string>{"Name", "name"}), order);
}

TEST(MaterialIdCollection, RefusesAnInsertOnceEveryIdIsTaken)
{
    typedef vantry::core::detail::SIDedCollection<intrusive_ptr<CThing>> Plain;
    Plain c;
    intrusive_ptr<CThing> thing = make("t");
    std::vector<std::string> names;
    // Reserving up front keeps the strings from moving as the vector grows, so the character
    // pointers passed to insert() stay valid throughout the test.
    names.reserve(0xFFFF);
    // The loop hands out ids 0 to 0xFFFE, which is 65535 entries. 0xFFFF is never assigned because
    // it means "no id". One thing can sit under all these names, since only names have to be
    // unique.
    for (unsigned i = 0; i < 0xFFFF; ++i) {
        names.push_back(std::to_string(i));
        ASSERT_EQ(i, c.insert(names.back().c_str(), thing, false));
    }
    EXPECT_EQ(0xFFFF, c.getNextId());
    EXPECT_EQ(0xFFFF, c.insert("one more", thing, false));
    EXPECT_EQ(0xFFFF, c.size());
}

} // namespace
