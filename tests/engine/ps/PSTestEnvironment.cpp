// Starts the engine's init steps (shared-string heap, process buffers, name tables) once for the
// particle tests, as a device would; their materials and process buffers need them.
#include "engine/core/InitSteps.h"

#include <gtest/gtest.h>

namespace {

class CParticleEngineEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { vantry::init(); }
    void TearDown() override { vantry::exit(); }
};

const ::testing::Environment* const ParticleEnvironment =
    ::testing::AddGlobalTestEnvironment(new CParticleEngineEnvironment);

} // namespace
