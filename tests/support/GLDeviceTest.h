// GLDeviceTest: a GL test whose OpenGL ES device (1024 x 600, 32-bit colour, stencil) runs in a
// fresh folder below the test program's working folder, which prepare() fills first (effects
// files, shaders, models). The working directory and the file system's idea of it are restored
// when the test ends.
#pragma once

#include "engine/core/IDevice.h"
#include "engine/io/CFileSystem.h"
#include "tests/support/GLTestContext.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace testsupport {

class GLDeviceTest : public GLTest
{
protected:
    explicit GLDeviceTest(const char* folder) : Folder(folder) {}
    // Writes what the device reads into folder (made already); false with the reason in error.
    virtual bool prepare(const std::string& folder, std::string& error) = 0;

    void SetUp() override
    {
        GLTest::SetUp();
        char here[4096];
        ASSERT_NE(nullptr, getcwd(here, sizeof(here)));
        Start = here;
        ASSERT_EQ(0, std::system(("rm -rf " + Folder + " && mkdir -p " + Folder).c_str()));
        std::string error;
        ASSERT_TRUE(prepare(Folder, error)) << error;
        ASSERT_EQ(0, chdir(Folder.c_str()));
        Device = vantry::createDevice(vantry::video::EDT_OGLES2,
                                      vantry::core::dimension2d<int>(1024, 600), 32, false, true,
                                      false, nullptr);
        ASSERT_NE(nullptr, Device);
    }
    void TearDown() override
    {
        if (Device)
            Device->drop();
        Device = nullptr;
        ASSERT_EQ(0, chdir(Start.c_str()));
        vantry::io::CFileSystem::WorkingDirectory[0] = 0;
        GLTest::TearDown();
    }

    std::string Folder;
    std::string Start;
    vantry::IDevice* Device = nullptr;
};

} // namespace testsupport
