// IGraphicsDeviceInfo: what the game's file system (and the sprite manager) needs to know about
// the device to choose file variants: the device-maker flags that the application records at
// start from the device's maker name, and whether the video driver is OpenGL ES 2. The
// application object implements it; tests use small fakes. Main thread only.
#pragma once

// The six device-maker flags, in the application's order. At most one is set.
enum E_DEVICE_MAKER_FLAG
{
    EDMF_SAMSUNG_PLAYBOOK = 0, // "SAMSUNG" or "PLAYBOOK"
    EDMF_UNUSED = 1,           // never set
    EDMF_HTC = 2,
    EDMF_MOTOROLA = 3,
    EDMF_SHARP = 4,
    EDMF_LG = 5, // "LG" or "LGE"
    EDMF_COUNT = 6
};

class IGraphicsDeviceInfo
{
public:
    // Whether the maker flag is set.
    virtual bool isDeviceMaker(E_DEVICE_MAKER_FLAG flag) const = 0;
    // True when the video driver is OpenGL ES 2.
    virtual bool isOpenGLES2() const = 0;

protected:
    ~IGraphicsDeviceInfo() = default;
};
