// File lists: full names and the entry order.
#include "engine/io/CFileList.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::io;

namespace {

// Fills in just the name and the directory flag, the two values the sort test below varies.
CFileList::FileEntry entry(const char* name, bool directory)
{
    CFileList::FileEntry e;
    e.Name = name;
    e.isDirectory = directory;
    return e;
}

} // namespace

TEST(FileList, FullNamesAddOneSeparator)
{
    struct SCase
    {
        const char* path;
        const char* full;
    };
    // A path that already ends in "/" gets no second one, so "D:/" gives "D:/a.txt". An empty path
    // gets none either, since "/a.txt" would name a file at the root.
    for (const SCase& c : {SCase{"/data", "/data/a.txt"}, SCase{"D:/", "D:/a.txt"},
                           SCase{"/abc", "/abc/a.txt"}, SCase{"ui", "ui/a.txt"},
                           SCase{"", "a.txt"}}) {
        CFileList* list = new CFileList(c.path, {entry("a.txt", false)});
        const char* first = list->getFullFileName(0);
        EXPECT_STREQ(c.full, first) << c.path;
        // Compares addresses, not text: a second call that built the name anew in other storage
        // would fail here.
        EXPECT_EQ(first, list->getFullFileName(0)) << "built once";
        // With one entry, index 1 is the first past the end and yields null.
        EXPECT_EQ(nullptr, list->getFullFileName(1));
        list->drop();
    }
}

TEST(FileList, DirectoriesFirstThenNamesWithoutCase)
{
    // "z" comes last both here and by name, so finding it first shows that the directory flag
    // outranks the name.
    std::vector<CFileList::FileEntry> entries = {entry("b", false), entry("A", false),
                                                 entry("z", true)};
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ("z", entries[0].Name);
    EXPECT_EQ("A", entries[1].Name);
    EXPECT_EQ("b", entries[2].Name);
}
