#include "engine/core/os.h"
#include "engine/video/IVideoDriver.h"

namespace vantry {
namespace video {

// The OpenGL ES 2.0 back end is not part of the engine yet: asking for it fails with a
// message, so the device reports that no driver could be made.
IVideoDriver* createOpenGLES2Driver(IDevice*)
{
    os::Printer::log("OpenGL ES 2.0 driver is not available in this build.", ELL_ERROR);
    return nullptr;
}

} // namespace video
} // namespace vantry
