/*
 * One process-wide list and one signed count pair each set-up pass with a tear-down pass.
 */
#include "engine/core/InitSteps.h"

namespace vantry {

s32 InitializationCount = 0;

InitStepList& getInitializationSteps()
{
    // Being local, the list is built by the first call, so static initialisers in other files can
    // register in whatever order they run.
    static InitStepList InitializationSteps;
    return InitializationSteps;
}

int registerInitStep(InitStep step)
{
    InitStepList& steps = getInitializationSteps();
    steps.push_back(step);
    return static_cast<int>(steps.size());
}

bool init()
{
    if (InitializationCount != 0) {
        ++InitializationCount;
        return InitializationCount == 1;
    }
    InitStepList& steps = getInitializationSteps();
    // A step that registers another step does not extend this pass.
    const std::size_t count = steps.size();
    // Indexing survives the reallocation that a push_back from inside a step can cause.
    for (std::size_t i = 0; i < count; ++i)
        steps[i](true);
    InitializationCount = 1;
    return true;
}

bool exit()
{
    --InitializationCount;
    if (InitializationCount == 0) {
        InitStepList& steps = getInitializationSteps();
        // Three steps run as 2, 1, 0.
        for (std::size_t i = steps.size(); i-- > 0;)
            steps[i](false);
    }
    return InitializationCount == 0;
}

} // namespace vantry
