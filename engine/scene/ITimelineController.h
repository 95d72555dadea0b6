// ITimelineController: selects and times the animation clips of an animator built from a model
// file. The model database implements it; the animator base only forwards clip requests.
#pragma once

#include "engine/core/IReferenceCounted.h"

namespace vantry {
namespace scene {

class ITimelineController : public IReferenceCounted
{
public:
    virtual void setClip(int index) = 0;
    virtual void setClip(const char* name) = 0;
    // The index of the clip of that name (case ignored), or -1.
    virtual int getClipIndex(const char* name) const = 0;
};

} // namespace scene
} // namespace vantry
