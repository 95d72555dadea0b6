// The case that writes the sample set the end-to-end shares run on: CTest runs it before them, with
// OV_E2E_SAMPLE_SET naming the folder. Run by hand without that variable it has nothing to do.
#include "tests/e2e/E2EFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(E2ESampleSet, IsWrittenWholeForTheShares)
{
    const char* folder = std::getenv(e2e::SharedSampleSetVar);
    if (!folder || !*folder)
        GTEST_SKIP() << e2e::SharedSampleSetVar << " is not set: each run writes its own set";
    std::string error;
    ASSERT_TRUE(e2e::WriteSharedSampleSet(error)) << error;
    EXPECT_EQ(std::string(folder), e2e::SharedSampleSet());
}

} // namespace
