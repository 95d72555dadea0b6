// Starts the engine's init steps (shared-string heap, process buffers, name tables) once for the
// scene tests, as a device would; the materials of the tests need them.
#include "engine/core/InitSteps.h"

#include <gtest/gtest.h>

namespace {

class CSceneEngineEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { vantry::init(); }
    void TearDown() override { vantry::exit(); }
};

const ::testing::Environment* const SceneEnvironment =
    ::testing::AddGlobalTestEnvironment(new CSceneEngineEnvironment);

} // namespace
