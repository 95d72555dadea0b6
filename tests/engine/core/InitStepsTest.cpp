#include "engine/core/InitSteps.h"
#include "engine/core/ProcessBuffer.h"
#include "engine/core/SSharedString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    ASSERT_EQ(0, vantry::InitializationCount);
    const int before = static_cast<int>(vantry::getInitializationSteps().size());
    EXPECT_GE(before, 2); // the engine core's own steps are registered at start-up
    EXPECT_EQ(before + 1, vantry::registerInitStep(&step1));
    EXPECT_EQ(before + 2, vantry::registerInitStep(&step2));
    EXPECT_EQ(before + 3, vantry::registerInitStep(&step3));
    Calls.clear();

    EXPECT_TRUE(vantry::init());
    EXPECT_EQ((std::vector<std::string>{"S1+", "S2+", "S3+"}), recorded());
    EXPECT_FALSE(vantry::init());
    EXPECT_TRUE(recorded().empty());
    EXPECT_FALSE(vantry::exit());
    EXPECT_TRUE(recorded().empty());

    // Registered while initialised: not run now, and first run at the next initialisation.
    EXPECT_EQ(before + 4, vantry::registerInitStep(&lateStep));
    EXPECT_TRUE(recorded().empty());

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
