// The sensor controls of the control layouts. An accelerometer control registers itself with
// AccelerometerAndroid::Singleton when enabled (in place of any other; disabling any control
// registers none) and turns each sample into an EvAcceleration: tilt to move (type 7, a 0.1
// dead zone per axis) or tilt to look (type 8, each axis held until it changes by more than
// 0.02). The gyroscope control does the same with GyroscopeWin32::Singleton: gyroscope look
// (type 53, delivered at once), and type 54 with six zeros whenever it is enabled or disabled,
// so the consumer resets its reference. Built enabled, disabled by their destructors.
// Main thread only.
#pragma once

class AccelerometerControl
{
public:
    AccelerometerControl() { SetEnabled(true); }
    virtual ~AccelerometerControl() { SetEnabled(false); }
    AccelerometerControl(const AccelerometerControl&) = delete;
    AccelerometerControl& operator=(const AccelerometerControl&) = delete;

    virtual void onEvent(float x, float y, float z, float a, float b, float c)
    {
        (void)x, (void)y, (void)z, (void)a, (void)b, (void)c;
    }
    virtual void SetEnabled(bool on);
};

class MoveAccelerometer : public AccelerometerControl
{
public:
    void onEvent(float x, float y, float z, float a, float b, float c) override;

    float m_lastX = 0.0f;
    float m_lastY = 0.0f;
    float m_lastZ = 0.0f;
};

class RotateAccelerometer : public AccelerometerControl
{
public:
    void onEvent(float x, float y, float z, float a, float b, float c) override;

    float m_heldX = 0.0f;
    float m_heldY = 0.0f;
    float m_heldZ = 0.0f;
};

class GyroscopeControl
{
public:
    GyroscopeControl() { SetEnabled(true); }
    virtual ~GyroscopeControl() { SetEnabled(false); }
    GyroscopeControl(const GyroscopeControl&) = delete;
    GyroscopeControl& operator=(const GyroscopeControl&) = delete;

    virtual void onEvent(float x, float y, float z, float a, float b, float c)
    {
        (void)x, (void)y, (void)z, (void)a, (void)b, (void)c;
    }
    virtual void SetEnabled(bool on);
};

class RotateGyroscope : public GyroscopeControl
{
public:
    void onEvent(float x, float y, float z, float a, float b, float c) override;

    float m_heldX = 0.0f;
    float m_heldY = 0.0f;
    float m_heldZ = 0.0f;
};
