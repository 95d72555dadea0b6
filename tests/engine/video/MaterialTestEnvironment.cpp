// Starts the engine's init steps (shared-string heap, process buffers, name tables) once for the
// whole program, as a device would; nested with any other environment that does the same.
#include "engine/core/InitSteps.h"

#include <gtest/gtest.h>

namespace {

class CMaterialEngineEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { vantry::init(); }
    void TearDown() override { vantry::exit(); }
};

const ::testing::Environment* const MaterialEnvironment =
    ::testing::AddGlobalTestEnvironment(new CMaterialEngineEnvironment);

} // namespace
