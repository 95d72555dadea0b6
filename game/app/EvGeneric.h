// EvGeneric: an event that carries only its type id (button presses and releases, notices
// such as "all enemies dead").
#pragma once

#include "game/app/IEvent.h"

class EvGeneric : public IEvent
{
public:
    explicit EvGeneric(unsigned int type = 0) : IEvent(type) {}
    int GetSize() const override { return sizeof(*this); }
};
EVENT_FITS_SLOT(EvGeneric);
