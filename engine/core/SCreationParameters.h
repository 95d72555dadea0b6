// SCreationParameters: what createDevice builds. The device keeps a copy for its whole life;
// other parts read their settings from it (the video driver its batch append-buffer sizes).
#pragma once

#include "engine/core/dimension2d.h"
#include "engine/core/vantryTypes.h"
#include "engine/video/EDriverTypes.h"

namespace vantry {

class IEventReceiver;

struct SCreationParameters
{
    video::E_DRIVER_TYPE DriverType = video::EDT_OGLES2;
    core::dimension2d<int> WindowSize = core::dimension2d<int>(0, 0);
    u8 Bits = 16;
    u8 ZBufferBits = 16;
    bool Fullscreen = false;
    bool Stencilbuffer = false;
    bool Vsync = false;
    u8 Reserved0 = 0;
    u32 Reserved1[3] = {0, 0, 0};
    u32 Reserved2 = 262144;
    bool Reserved3[3] = {false, false, false};
    IEventReceiver* EventReceiver = nullptr;
    u32 Reserved4 = 0;
    bool Reserved5 = false;
    s32 Reserved6[2] = {-1, -1};
    // The engine version the application was compiled with.
    const char* SDK_version_do_not_use = "0.1.0.2";
    // Sizes handed to the scene manager's batch driver.
    u32 BatchDriverVertexBytes = 5242880;
    u32 BatchDriverIndexBytes = 655360;
    // The video driver's shared append buffers of dynamic batching: vertex and index bytes.
    u32 BatchVertexBytes = 32768;
    u32 BatchIndexBytes = 4096;
    float Reserved7 = 1.0f;
    u32 Reserved8 = 0;
};

} // namespace vantry
