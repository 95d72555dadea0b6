/*
 * Filters motion samples and raises them as EvAcceleration input events, with a, b and c passed on
 * unchanged. The move control subtracts a dead zone, while the two look controls carry held values
 * from one sample to the next.
 */
#include "game/controls/AccelerometerControl.h"

#include "game/controls/AccelerometerAndroid.h"
#include "game/controls/InputEvents.h"

#include <cmath>

namespace {

// Taking the threshold off keeps the result continuous: 0.1 gives 0 and 0.25 gives 0.15, with no
// jump at the edge.
float DeadZone(float v)
{
    if (v > 0.1f)
        return v - 0.1f;
    if (v < -0.1f)
        return v + 0.1f;
    return 0.0f;
}

// Compares with the last accepted value, so slow drift still gets through: from 0.50, a 0.51 is
// ignored and a 0.53 is taken.
void Hold(float& held, float v)
{
    if (std::fabs(held - v) > 0.02f)
        held = v;
}

} // namespace

void AccelerometerControl::SetEnabled(bool on)
{
    if (AccelerometerAndroid::Singleton)
        AccelerometerAndroid::Singleton->RegisterForEvents(on ? this : nullptr);
}

void MoveAccelerometer::onEvent(float x, float y, float z, float a, float b, float c)
{
    // The raw sample is kept, before the dead zone.
    m_lastX = x;
    m_lastY = y;
    m_lastZ = z;
    RaiseInputSync(EvAcceleration(EV_TILT_MOVE, DeadZone(x), DeadZone(y), DeadZone(z), a, b, c));
}

void RotateAccelerometer::onEvent(float x, float y, float z, float a, float b, float c)
{
    Hold(m_heldX, x);
    Hold(m_heldY, y);
    Hold(m_heldZ, z);
    RaiseInputSync(EvAcceleration(EV_TILT_LOOK, m_heldX, m_heldY, m_heldZ, a, b, c));
}

void GyroscopeControl::SetEnabled(bool on)
{
    if (GyroscopeWin32::Singleton)
        GyroscopeWin32::Singleton->RegisterForEvents(on ? this : nullptr);
    RaiseInputAsync(EvAcceleration(EV_GYRO_RESET, 0, 0, 0, 0, 0, 0));
}

void RotateGyroscope::onEvent(float x, float y, float z, float a, float b, float c)
{
    Hold(m_heldX, x);
    Hold(m_heldY, y);
    Hold(m_heldZ, z);
    RaiseInputAsync(EvAcceleration(EV_GYRO_LOOK, m_heldX, m_heldY, m_heldZ, a, b, c));
}
