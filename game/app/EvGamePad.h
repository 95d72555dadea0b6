// EvGamePad (type 1): a key of the game pad or keyboard, pressed or released: the key code,
// the pressed flag (true on press, false on release) and the held flag.
#pragma once

#include "game/app/IEvent.h"

class EvGamePad : public IEvent
{
public:
    static const unsigned int TYPE = 1;
    EvGamePad(int key, bool pressed, bool held)
        : IEvent(TYPE), m_key(key), m_pressed(pressed), m_held(held)
    {
    }
    int GetSize() const override { return sizeof(*this); }

    int m_key = 0;
    bool m_pressed = false;
    bool m_held = false;
};
EVENT_FITS_SLOT(EvGamePad);
