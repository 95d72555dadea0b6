// The motion sources: the accelerometer (AccelerometerAndroid) keeps the last forces the shell
// handed it (m/s², already turned to the landscape window's axes); the gyroscope
// (GyroscopeWin32) has no sensor on this tablet and reports nothing. The application updates
// both once per frame before the touch source; the tilt and gyroscope controls read them.
// Each keeps itself in its class's Singleton. Main thread only.
#pragma once

class AccelerometerBase
{
public:
    AccelerometerBase() = default;
    virtual ~AccelerometerBase() = default;
    AccelerometerBase(const AccelerometerBase&) = delete;
    AccelerometerBase& operator=(const AccelerometerBase&) = delete;

    // Counts the frames and the time since the last forces arrived.
    virtual void update(int step);

    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_z = 0.0f;
    int m_samples = 0;
    int m_msSinceSample = 0;
};

class AccelerometerAndroid : public AccelerometerBase
{
public:
    AccelerometerAndroid();
    ~AccelerometerAndroid() override;

    void moved(float x, float y, float z);

    static AccelerometerAndroid* Singleton;
};

class GyroscopeBase
{
public:
    GyroscopeBase() = default;
    virtual ~GyroscopeBase() = default;
    GyroscopeBase(const GyroscopeBase&) = delete;
    GyroscopeBase& operator=(const GyroscopeBase&) = delete;

    virtual void update(int step) { (void)step; }
    virtual bool IsAvailable() const { return false; }
};

class GyroscopeWin32 : public GyroscopeBase
{
public:
    GyroscopeWin32();
    ~GyroscopeWin32() override;

    static GyroscopeWin32* Singleton;
};
