// IText: anything that shows a text with a colour; ITextSceneNode joins it to the node base.
#pragma once

#include "engine/scene/ISceneNode.h"
#include "engine/video/SColor.h"

namespace vantry {
namespace scene {

class IText
{
public:
    virtual ~IText() = default;
    virtual void setText(const wchar_t* text) = 0;
    virtual void setTextColor(video::SColor colour) = 0;
};

class ITextSceneNode : public IText, public ISceneNode
{
public:
    using ISceneNode::ISceneNode;
};

} // namespace scene
} // namespace vantry
