// PSRandom: the particle systems' own random source, the minimal-standard generator with
// multiplier 48271 (Schrage's method, so no product leaves 32 bits). Every system owns one and
// restarts it at init, so two systems set up alike produce the same particles. Main thread only.
#pragma once

#include "engine/core/vantryTypes.h"

namespace vantry {
namespace ps {

class PSRandom
{
public:
    static constexpr s32 InitialState = 123456789;

    // The next value in (0, 1).
    f32 Randf()
    {
        const s32 hi = State / 44488;
        const s32 lo = State % 44488;
        s32 t = 48271 * lo - 3399 * hi;
        if (t < 0)
            t += 2147483647;
        State = t;
        return f32(f64(State) / 2147483647.0);
    }
    s32 getState() const { return State; }
    void setState(s32 state) { State = state; }

private:
    s32 State = InitialState;
};

} // namespace ps
} // namespace vantry
