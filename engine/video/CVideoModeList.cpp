/*
 * Every change to the mode list goes through addMode, which restores the order at once, so the
 * index getters read the vector directly without searching or sorting.
 */
#include "engine/video/CVideoModeList.h"

#include <algorithm>

namespace vantry {
namespace video {

bool CVideoModeList::SVideoMode::operator<(const SVideoMode& other) const
{
    // The first differing field decides: 800x600 at depth 32 comes before 1024x768 at depth 16,
    // since the widths already differ.
    if (Size.Width != other.Size.Width)
        return Size.Width < other.Size.Width;
    if (Size.Height != other.Size.Height)
        return Size.Height < other.Size.Height;
    return Depth < other.Depth;
}

void CVideoModeList::addMode(const core::dimension2d<int>& size, s32 depth)
{
    const SVideoMode mode = {size, depth};
    if (std::find(Modes.begin(), Modes.end(), mode) != Modes.end())
        return;
    Modes.push_back(mode);
    // Sorting can shift existing entries, so an index obtained before an add may name another mode
    // afterwards.
    std::sort(Modes.begin(), Modes.end());
}

void CVideoModeList::setDesktop(s32 depth, const core::dimension2d<int>& size)
{
    // The desktop mode is stored apart from the list and does not become an entry in it.
    DesktopDepth = depth;
    DesktopSize = size;
}

core::dimension2d<int> CVideoModeList::getVideoModeResolution(s32 index) const
{
    if (index < 0 || index >= s32(Modes.size()))
        return core::dimension2d<int>(0, 0);
    return Modes[size_t(index)].Size;
}

s32 CVideoModeList::getVideoModeDepth(s32 index) const
{
    // The size is cast to signed so both comparisons are signed; in an empty list even index 0
    // fails here.
    if (index < 0 || index >= s32(Modes.size()))
        return 0;
    return Modes[size_t(index)].Depth;
}

} // namespace video
} // namespace vantry
