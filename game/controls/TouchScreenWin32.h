// TouchScreenWin32: the one touch source. The application makes it at start-up for the whole
// screen and drains the touch ring through it once per frame (TouchScreenBase::update). As an
// engine event receiver it also turns left-button mouse events into touches with id 1, a
// desktop path the device does not feed on the tablet. Singleton set by the constructor.
#pragma once

#include "engine/core/IEventReceiver.h"
#include "game/controls/TouchScreenBase.h"

class TouchScreenWin32 : public TouchScreenBase, public vantry::IEventReceiver
{
public:
    explicit TouchScreenWin32(const vantry::core::rect<short>& area);
    ~TouchScreenWin32() override;

    bool onEvent(const vantry::SEvent& event) override;

    static TouchScreenWin32* Singleton;
};
