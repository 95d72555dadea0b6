// IEventReceiver: what takes the engine's events (the application's receiver, GUI elements,
// camera nodes and animators, the game's input sources). Not counted: whoever hands a receiver
// to the device or the GUI keeps owning it.
#pragma once

#include "engine/core/SEvent.h"

namespace vantry {

class IEventReceiver
{
public:
    virtual ~IEventReceiver() {}

    // Returns true when the receiver absorbed the event; the sender then offers it to no one
    // else.
    virtual bool onEvent(const SEvent& event) = 0;
};

} // namespace vantry
