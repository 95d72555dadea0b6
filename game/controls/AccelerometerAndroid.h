// The motion sources. AccelerometerAndroid keeps the latest accelerometer sample (the shell
// hands it the platform's forces, which it scales by -1/10) with its change and three tilt
// angles, and passes each sample to the one control registered with it. GyroscopeWin32 keeps
// the gyroscope's attitude and rotation inputs the same way; this tablet has no gyroscope, so
// nothing feeds it except the desktop mouse path of onEvent. Each source is a process-wide
// singleton (Singleton, set by its constructor), built at application start-up; the controls
// (AccelerometerControl.h) belong to the control layouts. Main thread only.
#pragma once

#include "engine/core/IEventReceiver.h"

class AccelerometerControl;
class GyroscopeControl;

class AccelerometerBase
{
public:
    // All values 0, no control, then the angles once (each -pi/2).
    AccelerometerBase();
    virtual ~AccelerometerBase() = default;
    AccelerometerBase(const AccelerometerBase&) = delete;
    AccelerometerBase& operator=(const AccelerometerBase&) = delete;

    // Stores the sample and its change, updates the angles, and hands (x, y, z, a, b, c) to
    // the registered control.
    virtual void moved(float x, float y, float z);
    // Once per frame before the gyroscope and touch updates; nothing observable.
    void update(int frameTime) { (void)frameTime; }
    void clear() {}
    // Replaces the registered control; null unregisters.
    void RegisterForEvents(AccelerometerControl* control) { m_control = control; }
    AccelerometerControl* GetControl() const { return m_control; }

    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_z = 0.0f;
    float m_dx = 0.0f;
    float m_dy = 0.0f;
    float m_dz = 0.0f;
    float m_prevA = 0.0f;
    float m_a = 0.0f;
    float m_prevB = 0.0f;
    float m_b = 0.0f;
    float m_prevC = 0.0f;
    float m_c = 0.0f;

private:
    void UpdateAngles();

    AccelerometerControl* m_control = nullptr;
};

class AccelerometerAndroid : public AccelerometerBase
{
public:
    AccelerometerAndroid();
    ~AccelerometerAndroid() override;

    // The platform's forces: the base gets each divided by -10.
    void moved(float x, float y, float z) override;

    static AccelerometerAndroid* Singleton;
};

class GyroscopeBase
{
public:
    GyroscopeBase() = default;
    virtual ~GyroscopeBase() = default;
    GyroscopeBase(const GyroscopeBase&) = delete;
    GyroscopeBase& operator=(const GyroscopeBase&) = delete;

    // Stores the attitude and the rotation inputs, and hands the control (x, y, z, change of
    // ry, change of rx, change of rz): ry's change comes first.
    virtual void moved(float x, float y, float z, float rx, float ry, float rz);
    // Once per frame: each rotation input's previous value becomes its current one.
    void update(int frameTime);
    void clear() { update(0); }
    void RegisterForEvents(GyroscopeControl* control) { m_control = control; }
    GyroscopeControl* GetControl() const { return m_control; }

    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_z = 0.0f;
    float m_dx = 0.0f;
    float m_dy = 0.0f;
    float m_dz = 0.0f;
    float m_prevX = 0.0f;
    float m_prevY = 0.0f;
    float m_prevZ = 0.0f;
    float m_rx = 0.0f;
    float m_prevRx = 0.0f;
    float m_ry = 0.0f;
    float m_prevRy = 0.0f;
    float m_rz = 0.0f;
    float m_prevRz = 0.0f;

private:
    GyroscopeControl* m_control = nullptr;
};

class GyroscopeWin32 : public GyroscopeBase, public vantry::IEventReceiver
{
public:
    GyroscopeWin32();
    ~GyroscopeWin32() override;

    // Desktop path: key 16 held turns mouse moves into rotation inputs. Nothing gives this
    // object events on the tablet.
    bool onEvent(const vantry::SEvent& event) override;

    static GyroscopeWin32* Singleton;
};
