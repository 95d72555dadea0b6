// Shared set-up of the GUI fuzz targets: one null-driver device for the whole run (its driver,
// texture manager and file system), and a fresh GUI environment per input so that nothing one
// input registers (fonts, sprite banks, elements) carries over to the next.
#pragma once

#include "engine/core/IDevice.h"
#include "engine/gui/CGUIEnvironment.h"
#include "engine/io/IFileSystem.h"

namespace fuzzing {

// Dropped at exit, so that the leak check at the end of a run sees a clean engine.
struct SGUIDevice
{
    SGUIDevice()
        : Device(vantry::createDevice(vantry::video::EDT_NULL,
                                      vantry::core::dimension2d<int>(1024, 600), 16, false, false,
                                      false, nullptr))
    {
    }
    ~SGUIDevice() { Device->drop(); }
    SGUIDevice(const SGUIDevice&) = delete;
    SGUIDevice& operator=(const SGUIDevice&) = delete;
    vantry::IDevice* Device;
};

inline vantry::IDevice* guiDevice()
{
    static SGUIDevice holder;
    return holder.Device;
}

inline vantry::gui::CGUIEnvironment* freshEnvironment()
{
    vantry::IDevice* d = guiDevice();
    return static_cast<vantry::gui::CGUIEnvironment*>(vantry::gui::createGUIEnvironment(
        vantry::intrusive_ptr<vantry::io::IFileSystem>(d->getFileSystem()), d->getVideoDriver(),
        nullptr));
}

} // namespace fuzzing
