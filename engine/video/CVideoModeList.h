// CVideoModeList: the display modes the device offers (sorted by width, height, depth; no
// duplicates) and the desktop's resolution and depth. On the tablet nothing adds modes, so the
// device's list is empty with a 0 x 0 desktop of depth 0.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/dimension2d.h"

#include <vector>

namespace vantry {
namespace video {

class IVideoModeList : public IReferenceCounted
{
public:
    virtual s32 getVideoModeCount() const = 0;
    // (0, 0) for an index out of range.
    virtual core::dimension2d<int> getVideoModeResolution(s32 index) const = 0;
    // 0 for an index out of range.
    virtual s32 getVideoModeDepth(s32 index) const = 0;
    virtual const core::dimension2d<int>& getDesktopResolution() const = 0;
    virtual s32 getDesktopDepth() const = 0;
};

class CVideoModeList : public IVideoModeList
{
public:
    struct SVideoMode
    {
        core::dimension2d<int> Size;
        s32 Depth;

        bool operator<(const SVideoMode& other) const;
        bool operator==(const SVideoMode& other) const
        {
            return Size.Width == other.Size.Width && Size.Height == other.Size.Height &&
                   Depth == other.Depth;
        }
    };

    CVideoModeList() = default;

    // Adds the mode unless an equal one is listed; the list stays sorted.
    void addMode(const core::dimension2d<int>& size, s32 depth);
    void setDesktop(s32 depth, const core::dimension2d<int>& size);

    s32 getVideoModeCount() const override { return s32(Modes.size()); }
    core::dimension2d<int> getVideoModeResolution(s32 index) const override;
    s32 getVideoModeDepth(s32 index) const override;
    const core::dimension2d<int>& getDesktopResolution() const override { return DesktopSize; }
    s32 getDesktopDepth() const override { return DesktopDepth; }

private:
    std::vector<SVideoMode> Modes;
    core::dimension2d<int> DesktopSize = core::dimension2d<int>(0, 0);
    s32 DesktopDepth = 0;
};

} // namespace video
} // namespace vantry
