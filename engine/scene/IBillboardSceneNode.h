// IBillboard: anything with a billboard's size and top and bottom colours; IBillboardSceneNode
// joins it to the scene node base.
#pragma once

#include "engine/core/dimension2d.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/SColor.h"

namespace vantry {
namespace scene {

class IBillboard
{
public:
    virtual ~IBillboard() = default;
    virtual void setSize(const core::dimension2d<f32>& size) = 0;
    virtual const core::dimension2d<f32>& getSize() const = 0;
    virtual void setColor(video::SColor colour) = 0;
    virtual void setColor(video::SColor top, video::SColor bottom) = 0;
    virtual void getColor(video::SColor& top, video::SColor& bottom) const = 0;
};

class IBillboardSceneNode : public IBillboard, public ISceneNode
{
public:
    using ISceneNode::ISceneNode;
};

} // namespace scene
} // namespace vantry
