// CFPSCounter: the driver's frame statistics. Frames and primitives are counted in a measuring
// window of at least 1500 ms, so no division happens per frame; frames per second reads 60
// until the first window closes.
#pragma once

#include "engine/core/vantryTypes.h"

namespace vantry {
namespace video {

class CFPSCounter
{
public:
    CFPSCounter() = default;

    // Counts a frame that ended at nowMs (real time) with the given per-frame counters.
    void registerFrame(u32 nowMs, u32 primitives, u32 drawCalls, u32 drawCalls2D,
                       u32 textureBindings);

    s32 getFPS() const { return FPS; }
    u32 getPrimitive() const { return Primitive; }
    s32 getPrimitiveAverage() const { return PrimitivesPerSecond; }
    u32 getPrimitiveTotal() const { return PrimitiveTotal; }
    u32 getDrawCalls() const { return DrawCalls; }
    u32 getDrawCalls2D() const { return DrawCalls2D; }
    u32 getTextureBindings() const { return TextureBindings; }

private:
    s32 FPS = 60;
    u32 Primitive = 0;
    u32 StartTime = 0;
    u32 FramesCounted = 0;
    u32 PrimitivesCounted = 0;
    s32 PrimitivesPerSecond = 0;
    u32 PrimitiveTotal = 0;
    u32 DrawCalls = 0;
    u32 DrawCalls2D = 0;
    u32 TextureBindings = 0;
};

} // namespace video
} // namespace vantry
