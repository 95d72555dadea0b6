// Every component class of the factory at work in the proving levels: at the end of the test
// program, the records that the five proving levels' runs kept (KeepComponentRecord) together
// hold every class of the factory but the ones only a match runs (a match run shows those), and
// none of the match's; the classes no level ran are named. The proving share runs every
// Proving case in one process: there each level's record must be there. A run of some of the
// cases only (a filter of its own) checks the union when every level's record is there anyway,
// and otherwise says which levels it lacks.
#include "tests/e2e/ProvingSupport.h"

#include <gtest/gtest.h>

#include <bitset>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

// True when the program ran every case of the suites whose names start "Proving" (and there
// are some): the proving share, not a filter that picks some of them.
bool EveryProvingCaseRan()
{
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    int cases = 0;
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
        if (std::string(suite.name()).rfind("Proving", 0) != 0)
            continue;
        for (int j = 0; j < suite.total_test_count(); ++j) {
            if (!suite.GetTestInfo(j)->should_run())
                return false;
            ++cases;
        }
    }
    return cases > 0;
}

bool IsMatchOnly(const std::string& name)
{
    for (const char* only : e2e::MatchOnlyComponentClasses)
        if (name == only)
            return true;
    return false;
}

class CProvingComponentsCheck : public ::testing::Environment
{
public:
    void TearDown() override
    {
        const auto& kept = e2e::KeptComponentRecords();
        std::vector<std::string> lacking;
        std::bitset<128> updated;
        for (const char* level : e2e::ProvingLevelRecords) {
            const auto at = kept.find(level);
            if (at == kept.end())
                lacking.push_back(level);
            else
                updated |= at->second;
        }
        if (!lacking.empty()) {
            std::string names;
            for (const std::string& level : lacking)
                names += " " + level;
            if (EveryProvingCaseRan())
                ADD_FAILURE() << "the proving share ran, but these levels' runs kept no record of the component "
                                 "classes they met (each stopped before it wrote one, or keeps it under another "
                                 "name):"
                              << names;
            else if (lacking.size() < std::size(e2e::ProvingLevelRecords))
                std::printf("the component classes of the proving levels together are not checked: no record of%s\n",
                            names.c_str());
            return;
        }
        std::string missed, matchRan;
        int classes = 0, ran = 0;
        for (int type : CComponentFactory::GetComponentTypes()) {
            const std::string name = CComponentFactory::GetComponentClassName(type);
            const bool met = type < int(updated.size()) && updated.test(std::size_t(type));
            if (IsMatchOnly(name)) {
                if (met)
                    matchRan += " " + name;
                continue;
            }
            ++classes;
            ran += met ? 1 : 0;
            if (!met)
                missed += " " + std::to_string(type) + " " + name;
        }
        std::printf("component classes of the factory that the proving levels ran: %d of %d (and the %zu only a "
                    "match runs)\n",
                    ran, classes, std::size(e2e::MatchOnlyComponentClasses));
        EXPECT_TRUE(missed.empty()) << "no proving level ran an update of:" << missed;
        EXPECT_TRUE(matchRan.empty()) << "classes held to run in a match only ran in a proving level:" << matchRan;
    }
};

const ::testing::Environment* const ProvingComponentsCheck =
    ::testing::AddGlobalTestEnvironment(new CProvingComponentsCheck);

} // namespace
