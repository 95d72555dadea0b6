// What the device prints on the console for the person running the program, at the
// information setting of OV_LOG.
#include "engine/core/IDevice.h"
#include "engine/core/dimension2d.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class ScopedLogSetting
{
public:
    explicit ScopedLogSetting(const char* value)
    {
        const char* old = std::getenv("OV_LOG");
        HadValue = old != nullptr;
        Saved = old ? old : "";
        setenv("OV_LOG", value, 1);
    }
    ~ScopedLogSetting()
    {
        if (HadValue)
            setenv("OV_LOG", Saved.c_str(), 1);
        else
            unsetenv("OV_LOG");
    }

private:
    bool HadValue = false;
    std::string Saved;
};

// Rebuilding the driver after a lost graphics context is announced on the console before the
// driver is asked, whatever the driver answers.
TEST(DeviceConsole, ReinitialisingTheDriverIsAnnounced)
{
    vantry::IDevice* device =
        vantry::createDevice(vantry::video::EDT_NULL, vantry::core::dimension2d<int>(64, 64), 16,
                             false, false, false, nullptr);
    ASSERT_NE(nullptr, device);
    {
        ScopedLogSetting info("info");
        testing::internal::CaptureStdout();
        device->reinitDriver();
        EXPECT_EQ("IDevice::reinitDriver\n", testing::internal::GetCapturedStdout());
    }
    {
        ScopedLogSetting quiet("warning");
        testing::internal::CaptureStdout();
        device->reinitDriver();
        EXPECT_EQ("", testing::internal::GetCapturedStdout());
    }
    device->drop();
}

} // namespace
