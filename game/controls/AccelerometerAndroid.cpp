/*
 * Turns raw motion samples into stored values, differences and angles, and passes them to an
 * attached control. The accelerometer path rescales a sample, derives three tilt angles and
 * reports both; the gyroscope path reports the change in rotation since the last stored one.
 * GyroscopeWin32 feeds that second path from the mouse while a key is held.
 */
#include "game/controls/AccelerometerAndroid.h"

#include "engine/core/SEvent.h"
#include "game/controls/AccelerometerControl.h"

#include <cmath>

AccelerometerAndroid* AccelerometerAndroid::Singleton = nullptr;
GyroscopeWin32* GyroscopeWin32::Singleton = nullptr;

namespace {

const float HalfPi = 1.5707963267948966f;

// atan2(num, den), or +-pi/2 by the previous value's sign when den is about 0.
float TiltAngle(float num, float den, float previous)
{
    if (std::fabs(den) > 1e-6f)
        return std::atan2(num, den);
    // A previous value of exactly 0 counts as negative and gives -pi/2.
    return previous > 0.0f ? HalfPi : -HalfPi;
}

bool s_gyroMouseControl = false;

} // namespace

AccelerometerBase::AccelerometerBase()
{
    UpdateAngles();
}

void AccelerometerBase::UpdateAngles()
{
    // Saved before the new angles are computed, because TiltAngle needs the old sign when its
    // divisor is near 0.
    m_prevA = m_a;
    m_prevB = m_b;
    m_prevC = m_c;
    m_a = TiltAngle(m_y, m_x, m_prevA);
    m_b = TiltAngle(m_z, m_y, m_prevB);
    m_c = TiltAngle(m_x, m_z, m_prevC);
}

void AccelerometerBase::moved(float x, float y, float z)
{
    // Differences must be taken before the stored sample is overwritten.
    m_dx = x - m_x;
    m_dy = y - m_y;
    m_dz = z - m_z;
    m_x = x;
    m_y = y;
    m_z = z;
    UpdateAngles();
    if (m_control)
        m_control->onEvent(m_x, m_y, m_z, m_a, m_b, m_c);
}

AccelerometerAndroid::AccelerometerAndroid()
{
    Singleton = this;
}

AccelerometerAndroid::~AccelerometerAndroid()
{
    // A later instance may have replaced this one, and its pointer must survive.
    if (Singleton == this)
        Singleton = nullptr;
}

void AccelerometerAndroid::moved(float x, float y, float z)
{
    // Scaling comes first, so stored values, differences and angles all use the new units: 9.8
    // becomes -0.98.
    AccelerometerBase::moved(x / -10.0f, y / -10.0f, z / -10.0f);
}

void GyroscopeBase::moved(float x, float y, float z, float rx, float ry, float rz)
{
    m_prevX = m_x;
    m_prevY = m_y;
    m_prevZ = m_z;
    m_dx = x - m_x;
    m_dy = y - m_y;
    m_dz = z - m_z;
    m_x = x;
    m_y = y;
    m_z = z;
    m_prevRx = m_rx;
    m_rx = rx;
    m_prevRy = m_ry;
    m_ry = ry;
    m_prevRz = m_rz;
    m_rz = rz;
    // The rotation changes go out in the order y, x, z, unlike the parameters.
    if (m_control)
        m_control->onEvent(m_x, m_y, m_z, m_ry - m_prevRy, m_rx - m_prevRx, m_rz - m_prevRz);
}

void GyroscopeBase::update(int frameTime)
{
    (void)frameTime;
    // Clears the pending rotation change for code that reads it between samples; moved saves the
    // previous values itself, so its reports are unaffected.
    m_prevRx = m_rx;
    m_prevRy = m_ry;
    m_prevRz = m_rz;
}

GyroscopeWin32::GyroscopeWin32()
{
    Singleton = this;
}

GyroscopeWin32::~GyroscopeWin32()
{
    if (Singleton == this)
        Singleton = nullptr;
}

bool GyroscopeWin32::onEvent(const vantry::SEvent& event)
{
    const float Pi = 3.14159265358979f;
    if (event.EventType == vantry::EET_KEY_INPUT_EVENT && event.KeyInput.Key == 16) {
        // Both press and release are consumed, and the flag is shared by all instances.
        s_gyroMouseControl = event.KeyInput.PressedDown;
        return true;
    }
    if (event.EventType == vantry::EET_MOUSE_INPUT_EVENT &&
        event.MouseInput.Event == vantry::EMIE_MOUSE_MOVED && s_gyroMouseControl) {
        // Y = 480 and X = 720 give zero rotation; Y = 320 gives -pi/2 and X = 480 gives -pi.
        const float rx = ((float(event.MouseInput.Y) - 320.0f) / 320.0f - 0.5f) * Pi;
        const float ry = 2.0f * ((float(event.MouseInput.X) - 480.0f) / 480.0f - 0.5f) * Pi;
        moved(0.0f, 0.0f, 0.0f, rx, ry, 0.0f);
        return true;
    }
    return false;
}
