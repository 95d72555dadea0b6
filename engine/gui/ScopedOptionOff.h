// Clears a video driver option bit for a scope and puts it back as it was: the GUI makes its
// font and colour-ring textures without mip levels (option video::EDO_TEXTURE_MIPMAPS).
#pragma once

#include "engine/video/IVideoDriver.h"

namespace vantry {
namespace gui {

class ScopedOptionOff
{
public:
    ScopedOptionOff(video::IVideoDriver* driver, u32 bit) : Driver(driver), Bit(bit)
    {
        if (Driver) {
            WasOn = Driver->getOption(Bit);
            if (WasOn)
                Driver->setOption(Bit, false);
        }
    }
    ~ScopedOptionOff()
    {
        if (Driver && Driver->getOption(Bit) != WasOn)
            Driver->setOption(Bit, WasOn);
    }
    ScopedOptionOff(const ScopedOptionOff&) = delete;
    ScopedOptionOff& operator=(const ScopedOptionOff&) = delete;

private:
    video::IVideoDriver* Driver = nullptr;
    u32 Bit = 0;
    bool WasOn = false;
};

} // namespace gui
} // namespace vantry
