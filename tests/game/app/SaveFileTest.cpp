// The save folder's file functions against what may stand in a file's place: a link planted
// where the temporary file goes, a temporary file left by a crash, a FIFO or a device where a
// save is read.
#include "game/app/SaveFile.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string ReadText(const std::string& path)
{
    std::vector<unsigned char> bytes;
    if (!ReadSaveFile(path, bytes))
        return "<unreadable>";
    return std::string(bytes.begin(), bytes.end());
}

struct STemporaryCase
{
    const char* what;
    const char* setup;  // shell commands run in the folder "sf" before the write
};
const STemporaryCase TemporaryCases[] = {
    {"nothing in the way", ":"},
    {"a temporary file left by a crash", "printf stale > save.dat.tmp"},
    {"a link to another file", "ln -s victim.txt save.dat.tmp"},
    {"a dangling link", "ln -s missing.txt save.dat.tmp"},
};

// The write goes to a fresh temporary file and never through a link: the link's target keeps its
// bytes and the save holds the new ones.
TEST(SaveFile, TheTemporaryFileIsCreatedAfreshNeverThroughALink)
{
    for (const STemporaryCase& c : TemporaryCases) {
        const std::string prepare =
            std::string("rm -rf sf && mkdir sf && cd sf && printf victim > victim.txt && ") + c.setup;
        ASSERT_EQ(0, std::system(prepare.c_str())) << c.what;
        const std::string data = "new save";
        EXPECT_TRUE(WriteSaveFile("sf/save.dat", data.data(), data.size())) << c.what;
        EXPECT_EQ(data, ReadText("sf/save.dat")) << c.what;
        EXPECT_EQ("victim", ReadText("sf/victim.txt")) << c.what;
        EXPECT_FALSE(ExistsSaveFile("sf/missing.txt")) << c.what;
        EXPECT_NE(0, access("sf/save.dat.tmp", F_OK)) << c.what;
    }
}

// A FIFO or a device where a save is read gives a failed read at once (the caller then uses its
// defaults), never a blocked or endless read.
TEST(SaveFile, FifosAndDevicesAreNotReadAsSaves)
{
    ASSERT_EQ(0, std::system("rm -rf sf && mkdir sf && mkfifo sf/pipe.dat && ln -s /dev/zero sf/zero.dat"));
    for (const char* path : {"sf/pipe.dat", "sf/zero.dat"}) {
        const int read = ov::test::RunInChild(
            [path] {
                std::vector<unsigned char> bytes;
                return ReadSaveFile(path, bytes) ? 1 : 0;
            },
            20);
        EXPECT_EQ(0, read) << path;  // 1: read, -1: blocked
    }
}

}  // namespace
