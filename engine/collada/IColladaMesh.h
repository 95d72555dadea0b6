// collada::IMesh: the interface of every mesh made from a model file, with the per-buffer
// preparation protocol through which the node that draws it lets the mesh write its vertices
// (once at registration, once before drawing). Kinds: 0 static, 1 morphing, 2 skinned,
// 3 modular skinned. Counted from 0: the creator's intrusive pointer takes the first
// reference. Until the scene graph's mesh interface exists this base carries the counted part
// only; the mesh operations of the scene mesh join it there.
#pragma once

#include "engine/core/IReferenceCounted.h"

namespace vantry {
namespace video {
class IVideoDriver;
}
namespace collada {

enum E_PREPARE_BUFFER_STEP
{
    EPBS_REGISTER = 0,
    EPBS_RENDER = 1,
};

class IMesh : public IReferenceCounted
{
public:
    IMesh() : IReferenceCounted(0) {}

    // 0 static, 1 morphing, 2 skinned, 3 modular skinned.
    virtual int getType() const = 0;
    virtual void onAnimate(u32 timeMs) { (void)timeMs; }
    // A driver allocation result, or 16 when the buffer needs nothing.
    virtual u32 onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step,
                                            video::IVideoDriver* driver, u32 buffer)
    {
        (void)step;
        (void)driver;
        (void)buffer;
        return 16;
    }
    virtual void releaseProcessBuffer(video::IVideoDriver* driver, u32 buffer)
    {
        (void)driver;
        (void)buffer;
    }
    virtual void init(video::IVideoDriver* driver, bool perDraw)
    {
        (void)driver;
        (void)perDraw;
    }

    // Bit i set: buffer i needs no preparation when it is drawn.
    u32 PreparedBuffers = 0;
};

} // namespace collada
} // namespace vantry
