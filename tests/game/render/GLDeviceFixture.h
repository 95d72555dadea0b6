// The fixture of the game-rendering GL tests: the effects files as the build writes them in
// the working folder, and an OpenGL ES device on the shared headless context (its model-file
// cache opens those files). Random numbers start from seed 1.
#pragma once

#include "engine/core/IDevice.h"
#include "engine/core/InitSteps.h"
#include "platform/Rand.h"
#include "tests/support/GLTestContext.h"
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/modelfile/lib/PostEffectsFile.h"

#include <string>

namespace testsupport {

class GLDeviceTest : public GLTest
{
protected:
    void SetUp() override
    {
        GLTest::SetUp();
        vantry::init();
        platform::SRand(1);
        std::string error;
        ASSERT_TRUE(ov::modelfile::WriteBuiltInEffects(".", error)) << error;
        ASSERT_TRUE(ov::modelfile::WritePostEffects(".", error)) << error;
        Device = vantry::createDevice(vantry::video::EDT_OGLES2, vantry::core::dimension2d<int>(1024, 600),
                                      16, false, false, false, nullptr);
        ASSERT_NE(Device, nullptr);
        Driver = Device->getVideoDriver();
    }
    void TearDown() override
    {
        if (Device)
            Device->drop();
        Device = nullptr;
        GLTest::TearDown();
    }
    vantry::IDevice* Device = nullptr;
    vantry::video::IVideoDriver* Driver = nullptr;
};

} // namespace testsupport
