/*
 * Builds the Android device and hands it out through two factory functions. The one with separate
 * arguments packs them into SCreationParameters for createDeviceEx, which constructs the device
 * and checks that it got a video driver. The constructor sets up the operator, the cursor and the
 * driver in turn, then the GUI and scene. After that, runImpl ticks the engine timer and reports
 * the running flag, which closeDevice clears.
 */
#include "engine/core/CAndroidOSDevice.h"

#include "engine/core/COSOperator.h"
#include "engine/core/ITimer.h"
#include "engine/core/os.h"
#include "engine/video/CNullDriver.h"

#include <sys/utsname.h>
#include <ctime>

namespace vantry {

// A zero window width or height gives an inverse of 0, so relative positions come out as 0 instead
// of dividing by zero.
CAndroidOSDevice::CCursorControl::CCursorControl(const core::dimension2d<int>& windowSize,
                                                 CAndroidOSDevice* device)
    : WindowSize(windowSize),
      InvWindowSize(windowSize.Width ? 1.0f / float(windowSize.Width) : 0.0f,
                    windowSize.Height ? 1.0f / float(windowSize.Height) : 0.0f),
      ReferenceRect(0, 0, 0, 0), Device(device)
{
}

void CAndroidOSDevice::CCursorControl::setPosition(float x, float y)
{
    // The int casts pick the integer overload; without them this would call itself. With a width
    // of 801, x = 0.5 gives 400.5 and is stored as 400.
    setPosition(int(x * float(WindowSize.Width)), int(y * float(WindowSize.Height)));
}

void CAndroidOSDevice::CCursorControl::setPosition(const core::position2d<int>& position)
{
    if (position.X != Position.X || position.Y != Position.Y)
        setPosition(position.X, position.Y);
}

void CAndroidOSDevice::CCursorControl::setPosition(int x, int y)
{
    Position.X = x;
    Position.Y = y;
}

core::position2d<float> CAndroidOSDevice::CCursorControl::getRelativePosition()
{
    if (!UseReferenceRect)
        return core::position2d<float>(float(Position.X) * InvWindowSize.Width,
                                       float(Position.Y) * InvWindowSize.Height);
    return core::position2d<float>(float(Position.X) / float(ReferenceRect.getWidth()),
                                   float(Position.Y) / float(ReferenceRect.getHeight()));
}

void CAndroidOSDevice::CCursorControl::setReferenceRect(core::rect<int>* rect)
{
    if (!rect) {
        UseReferenceRect = false;
        return;
    }
    ReferenceRect = *rect;
    UseReferenceRect = true;
    const int h = ReferenceRect.getHeight();
    // An odd height of 5 becomes 6, and a height of 0 becomes 1, which keeps it usable as the
    // divisor in getRelativePosition.
    if (h == 0 || (h & 1))
        ++ReferenceRect.LowerRightCorner.Y;
    const int w = ReferenceRect.getWidth();
    if (w == 0 || (w & 1))
        ++ReferenceRect.LowerRightCorner.X;
}

CAndroidOSDevice::CAndroidOSDevice(const SCreationParameters& params) : IDevice(params)
{
    Running = true;
    struct utsname info;
    // The info structure is filled only when uname succeeds, so its field is read only then.
    const char* version = uname(&info) == 0 ? info.version : "";
    Operator = new COSOperator(version);
    os::Printer::log(version, ELL_INFORMATION);
    CursorControl = new CCursorControl(CreationParams.WindowSize, this);

    switch (CreationParams.DriverType) {
    case video::EDT_NULL:
        VideoDriver = video::createNullDriver(this);
        break;
    case video::EDT_OGLES2:
        VideoDriver = video::createOpenGLES2Driver(this);
        break;
    default:
        if (CreationParams.DriverType == 128 || CreationParams.DriverType == 256)
            os::Printer::log("This driver is not available in OSX. Try OpenGL or Software renderer.",
                             ELL_ERROR);
        else
            os::Printer::log("Unable to create video driver of unknown type.", ELL_ERROR);
        break;
    }
    createGUIAndScene();
}

CAndroidOSDevice::~CAndroidOSDevice() {}

void CAndroidOSDevice::sleep(u32 ms, bool pauseTimer)
{
    struct timespec ts;
    ts.tv_sec = time_t(ms / 1000);
    // nanosleep needs tv_nsec below one second: 1500 ms splits into 1 s and 500000000 ns.
    ts.tv_nsec = long(ms % 1000) * 1000000L;
    // Only a running timer is stopped and restarted, so one that the caller had already stopped
    // stays stopped.
    const bool pause = pauseTimer && Timer && !Timer->isStopped();
    if (pause)
        Timer->stop();
    nanosleep(&ts, nullptr);
    if (pause)
        Timer->start();
}

bool CAndroidOSDevice::runImpl()
{
    os::Timer::tick();
    return Running;
}

IDevice* createDevice(video::E_DRIVER_TYPE driverType, const core::dimension2d<int>& windowSize,
                      u32 bits, bool fullscreen, bool stencilbuffer, bool vsync,
                      IEventReceiver* receiver)
{
    SCreationParameters p;
    p.DriverType = driverType;
    p.WindowSize = windowSize;
    p.Bits = u8(bits);
    p.Fullscreen = fullscreen;
    p.Stencilbuffer = stencilbuffer;
    p.Vsync = vsync;
    p.EventReceiver = receiver;
    return createDeviceEx(p);
}

IDevice* createDeviceEx(const SCreationParameters& params)
{
    IDevice* device = new CAndroidOSDevice(params);
    // A missing driver is accepted only when the null driver was asked for; otherwise the device
    // is released and the caller must handle null.
    if (device->getVideoDriver() || params.DriverType == video::EDT_NULL)
        return device;
    device->drop();
    return nullptr;
}

} // namespace vantry
