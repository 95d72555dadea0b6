/*
 * Covers its rectangle with a colour that changes over time between two end colours. A fade stores
 * its start and end times, and draw works out the current mix from the timer, so nothing has to be
 * updated between frames. Action decides which colour of the pair the fade starts from.
 */
#include "engine/gui/CGUIInOutFader.h"

#include "engine/core/os.h"
#include "engine/gui/CGUISkin.h"
#include "engine/gui/GUIDraw2D.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/io/IAttributes.h"

namespace vantry {
namespace gui {

CGUIInOutFader::CGUIInOutFader(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                               const core::rect<int>& rectangle)
    : IGUIInOutFader(environment, parent, id, rectangle)
{
    setColor(video::SColor(0, 0, 0, 0));
}

void CGUIInOutFader::setColor(video::SColor color)
{
    // One colour becomes a pair that differs only in alpha, 255 for the source and 0 for the
    // destination.
    video::SColor source = color, dest = color;
    source.a = 255;
    dest.a = 0;
    setColor(source, dest);
}

void CGUIInOutFader::setColor(video::SColor source, video::SColor dest)
{
    Color[0] = source;
    Color[1] = dest;
    // The two directions use the same pair with the roles swapped. Before the first fade neither
    // role is assigned; start does that later.
    if (Action == EFA_FADE_OUT) {
        FullColor = dest;
        TransColor = source;
    } else if (Action == EFA_FADE_IN) {
        FullColor = source;
        TransColor = dest;
    }
}

void CGUIInOutFader::start(EFadeAction action, u32 time)
{
    StartTime = os::Timer::getTime();
    EndTime = StartTime + time;
    Action = action;
    // Assigns the roles again for the new direction, so Action must be set first.
    setColor(Color[0], Color[1]);
}

void CGUIInOutFader::fadeIn(u32 time)
{
    start(EFA_FADE_IN, time);
}

void CGUIInOutFader::fadeOut(u32 time)
{
    start(EFA_FADE_OUT, time);
}

bool CGUIInOutFader::isReady() const
{
    return os::Timer::getTime() > EndTime;
}

void CGUIInOutFader::draw()
{
    if (!IsVisible || Action == EFA_NOTHING)
        return;
    const u32 now = os::Timer::getTime();
    // A finished fade in stops drawing, while a finished fade out keeps its final colour on
    // screen.
    if (now > EndTime && Action == EFA_FADE_IN) {
        Action = EFA_NOTHING;
        return;
    }
    video::IVideoDriver* driver = Environment ? Environment->getVideoDriver() : nullptr;
    if (driver) {
        f32 d = 0.f;
        if (now <= EndTime) {
            const u32 span = EndTime - StartTime;
            // The share of time left: 250 into a fade of 1000, d is 0.75 and the mix weight 0.25.
            // A zero span would divide by zero, so it counts as just begun.
            d = span ? f32(EndTime - now) / f32(span) : 1.f;
            d = d < 0.f ? 0.f : (d > 1.f ? 1.f : d);
        }
        const video::SColor c = mixColor(FullColor, TransColor, 1.f - d);
        guiFill(driver, c, AbsoluteRect, &AbsoluteClippingRect);
    }
    IGUIElement::draw();
}

void CGUIInOutFader::serializeAttributes(io::IAttributes* out,
                                         io::SAttributeReadWriteOptions* options) const
{
    IGUIElement::serializeAttributes(out, options);
    out->addColor("FullColor", FullColor, false);
    out->addColor("TransColor", TransColor, false);
}

void CGUIInOutFader::deserializeAttributes(io::IAttributes* in,
                                           io::SAttributeReadWriteOptions* options)
{
    IGUIElement::deserializeAttributes(in, options);
    FullColor = in->getColor("FullColor");
    TransColor = in->getColor("TransColor");
}

} // namespace gui
} // namespace vantry
