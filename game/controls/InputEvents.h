// The input events that the touch controls and the motion sensors raise on the global bus
// (GlobalEventManager); the player control of the active player mode listens to them. One class
// carries several type ids, named below. Every event is built on the stack, filled and raised
// once; its GetSize() is its real size, so the bus copies exactly the object. Queued (raiseSync)
// unless said otherwise.
#pragma once

#include "game/app/EvGeneric.h"
#include "game/controls/TouchEvents.h"

// Type ids of the input events.
enum E_InputEventType : unsigned int
{
    EV_TOUCH_PRESS = 5,            // EvTouchScreenPress: touch down, up or cancel
    EV_TOUCH_MOVE = 6,             // EvTouchScreenMove
    EV_TILT_MOVE = 7,              // EvAcceleration: tilt to move, dead-zoned
    EV_TILT_LOOK = 8,              // EvAcceleration: tilt to look, held values
    EV_LOOK_STICK_MOVE = 9,        // EvStickMove: look stick, -1 to 1 per axis
    EV_LOOK_STICK_RELEASED = 10,   // EvStickReleased
    EV_DRAG_LOOK = 11,             // EvStickMove: pixels moved since the previous touch position
    EV_ARC_ROTATE = 12,            // EvStickMove: 0.75 x angle change in degrees, radial value
    EV_MOVE_STICK_MOVE = 13,       // EvStickMove: walk stick and floating move stick
    EV_MOVE_STICK_RELEASED = 14,   // EvStickReleased
    EV_DOUBLE_TAP = 15,            // EvDoubleTap: walk stick
    EV_MOVE_FORWARD_PRESSED = 16,  // EvGeneric
    EV_MOVE_FORWARD_RELEASED = 17, // EvGeneric
    EV_MOVE_LEFT_PRESSED = 18,     // EvGeneric
    EV_MOVE_LEFT_RELEASED = 19,    // EvGeneric
    EV_MOVE_RIGHT_PRESSED = 20,    // EvGeneric
    EV_MOVE_RIGHT_RELEASED = 21,   // EvGeneric
    EV_FIRE_PRESSED = 27,          // EvGeneric
    EV_FIRE_RELEASED = 28,         // EvGeneric
    EV_FIRE2_PRESSED = 29,         // EvGeneric
    EV_FIRE2_RELEASED = 30,        // EvGeneric
    EV_TAP_SHOOT_PRESSED = 31,     // EvTapShoot: where the touch began
    EV_TAP_SHOOT_RELEASED = 32,    // EvTapShoot: where it was last
    EV_GYRO_LOOK = 53,             // EvAcceleration, delivered at once (raiseAsync)
    EV_GYRO_RESET = 54             // EvAcceleration, six zeros, delivered at once
};

// A stick or drag value: the meaning of x and y depends on the type id (see above).
class EvStickMove : public IEvent
{
public:
    EvStickMove(unsigned int type, float x, float y) : IEvent(type), m_x(x), m_y(y) {}
    int GetSize() const override { return sizeof(*this); }

    float m_x = 0.0f;
    float m_y = 0.0f;
};
EVENT_FITS_SLOT(EvStickMove);

// A stick was let go; the type id is the whole message.
class EvStickReleased : public IEvent
{
public:
    explicit EvStickReleased(unsigned int type) : IEvent(type) {}
    int GetSize() const override { return sizeof(*this); }
};
EVENT_FITS_SLOT(EvStickReleased);

class EvDoubleTap : public IEvent
{
public:
    EvDoubleTap() : IEvent(EV_DOUBLE_TAP) {}
    int GetSize() const override { return sizeof(*this); }
};
EVENT_FITS_SLOT(EvDoubleTap);

// Screen pixels of the tap-to-fire area's touch.
class EvTapShoot : public IEvent
{
public:
    EvTapShoot(unsigned int type, int x, int y) : IEvent(type), m_x(x), m_y(y) {}
    int GetSize() const override { return sizeof(*this); }

    int m_x = 0;
    int m_y = 0;
};
EVENT_FITS_SLOT(EvTapShoot);

// x, y, z: the filtered sensor vector; a, b, c: tilt angles in radians (types 7 and 8) or the
// changes of the gyroscope's rotation inputs (type 53).
class EvAcceleration : public IEvent
{
public:
    EvAcceleration(unsigned int type, float x, float y, float z, float a, float b, float c)
        : IEvent(type), m_x(x), m_y(y), m_z(z), m_a(a), m_b(b), m_c(c)
    {
    }
    int GetSize() const override { return sizeof(*this); }

    float m_x = 0.0f;
    float m_y = 0.0f;
    float m_z = 0.0f;
    float m_a = 0.0f;
    float m_b = 0.0f;
    float m_c = 0.0f;
};
EVENT_FITS_SLOT(EvAcceleration);

// Raisers: queue on the global bus, or deliver at once; nothing when the bus does not exist.
void RaiseInputSync(const IEvent& event);
void RaiseInputAsync(const IEvent& event);
