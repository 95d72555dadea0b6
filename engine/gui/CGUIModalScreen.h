// CGUIModalScreen: makes its children modal. It covers its parent, gives each new child the
// focus, refuses focus changes to elements outside it, swallows other input, flashes its
// children's frames when the user acts outside them, and removes itself with its last child.
#pragma once

#include "engine/gui/IGUIElement.h"

namespace vantry {
namespace gui {

class CGUIModalScreen : public IGUIElement
{
public:
    CGUIModalScreen(IGUIEnvironment* environment, IGUIElement* parent, s32 id);

    bool onEvent(const SEvent& event) override;
    void addChild(IGUIElement* child) override;
    void removeChild(IGUIElement* child) override;
    void draw() override;
    void serializeAttributes(io::IAttributes*, io::SAttributeReadWriteOptions*) const override {}
    void deserializeAttributes(io::IAttributes*, io::SAttributeReadWriteOptions*) override {}

    u32 getMouseDownTime() const { return MouseDownTime; }

private:
    bool isMyChild(IGUIElement* element) const;

    u32 MouseDownTime = 0;
};

} // namespace gui
} // namespace vantry
