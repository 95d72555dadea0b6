// The touch events the touch source raises on the global bus, queued: type 5 for a touch down
// (pressed), up (not pressed) or cancel (not pressed, cancelled), type 6 for a move. Positions
// are screen pixels, the id is the platform's touch id.
#pragma once

#include "game/app/IEvent.h"

class EvTouchScreenPress : public IEvent
{
public:
    static const unsigned int TYPE = 5;
    EvTouchScreenPress(short x, short y, int id, bool pressed, bool cancelled)
        : IEvent(TYPE), m_x(x), m_y(y), m_id(id), m_pressed(pressed), m_cancelled(cancelled)
    {
    }
    int GetSize() const override { return sizeof(*this); }

    short m_x = 0;
    short m_y = 0;
    int m_id = 0;
    bool m_pressed = false;
    bool m_cancelled = false;
};
EVENT_FITS_SLOT(EvTouchScreenPress);

class EvTouchScreenMove : public IEvent
{
public:
    static const unsigned int TYPE = 6;
    EvTouchScreenMove(short x, short y, int id) : IEvent(TYPE), m_x(x), m_y(y), m_id(id) {}
    int GetSize() const override { return sizeof(*this); }

    short m_x = 0;
    short m_y = 0;
    int m_id = 0;
};
EVENT_FITS_SLOT(EvTouchScreenMove);
