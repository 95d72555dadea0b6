// CTimer: the device's timer object; no state of its own, every operation forwards to the
// engine's one clock (os::Timer).
#pragma once

#include "engine/core/ITimer.h"
#include "engine/core/os.h"

namespace vantry {

class CTimer : public ITimer
{
public:
    u32 getRealTime() const override { return os::Timer::getRealTime(); }
    u32 getTime() const override { return os::Timer::getTime(); }
    void setTime(u32 time) override { os::Timer::setTime(time); }
    void stop() override { os::Timer::stopTimer(); }
    void start() override { os::Timer::startTimer(); }
    void setSpeed(float speed) override { os::Timer::setSpeed(speed); }
    float getSpeed() const override { return os::Timer::getSpeed(); }
    bool isStopped() const override { return os::Timer::isStopped(); }
    void tick() override { os::Timer::tick(); }
};

} // namespace vantry
