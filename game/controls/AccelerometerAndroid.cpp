#include "game/controls/AccelerometerAndroid.h"

AccelerometerAndroid* AccelerometerAndroid::Singleton = nullptr;
GyroscopeWin32* GyroscopeWin32::Singleton = nullptr;

void AccelerometerBase::update(int step)
{
    if (step > 0)
        m_msSinceSample += step;
}

AccelerometerAndroid::AccelerometerAndroid()
{
    Singleton = this;
}

AccelerometerAndroid::~AccelerometerAndroid()
{
    if (Singleton == this)
        Singleton = nullptr;
}

void AccelerometerAndroid::moved(float x, float y, float z)
{
    m_x = x;
    m_y = y;
    m_z = z;
    ++m_samples;
    m_msSinceSample = 0;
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
