// CGUIInOutFader: the fader widget.
#pragma once

#include "engine/gui/IGUIInOutFader.h"

namespace vantry {
namespace gui {

// Keeps a pair of colours and the time window of the current fade. Callers set the colours, start
// a fade in either direction and poll isReady; draw does the rest and resets Action once a fade in
// has ended.
class CGUIInOutFader : public IGUIInOutFader
{
public:
    CGUIInOutFader(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                   const core::rect<int>& rectangle);

    video::SColor getColor() const override { return Color[1]; }
    void setColor(video::SColor color) override;
    void setColor(video::SColor source, video::SColor dest) override;
    void fadeIn(u32 time) override;
    void fadeOut(u32 time) override;
    bool isReady() const override;
    void draw() override;
    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

private:
    enum EFadeAction
    {
        EFA_NOTHING = 0,
        EFA_FADE_IN,
        EFA_FADE_OUT
    };
    void start(EFadeAction action, u32 time);

    u32 StartTime = 0;
    u32 EndTime = 0;
    EFadeAction Action = EFA_NOTHING;
    // Source first, destination second; getColor returns the destination. The constructor replaces
    // these starting values.
    video::SColor Color[2] = {video::SColor(0, 0, 0, 255), video::SColor(0, 0, 0, 0)};
    // FullColor and TransColor are the pair ordered for the current direction: draw mixes from the
    // first with weight 0 towards weight 1.
    video::SColor FullColor = video::SColor(0, 0, 0, 0);
    video::SColor TransColor = video::SColor(0, 0, 0, 0);
};

} // namespace gui
} // namespace vantry
