// ITimer: the device's view of the engine's one clock (os::Timer). Counted.
#pragma once

#include "engine/core/IReferenceCounted.h"

namespace vantry {

class ITimer : public IReferenceCounted
{
public:
    virtual u32 getRealTime() const = 0;
    virtual u32 getTime() const = 0;
    virtual void setTime(u32 time) = 0;
    virtual void stop() = 0;
    virtual void start() = 0;
    virtual void setSpeed(float speed) = 0;
    virtual float getSpeed() const = 0;
    virtual bool isStopped() const = 0;
    virtual void tick() = 0;
};

} // namespace vantry
