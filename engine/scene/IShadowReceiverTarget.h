// IShadowReceiverTarget: a texture with a camera into which the scene manager draws the shadow
// casters (render pass 7) once per pass of the target. What a target does in its calls (binding
// its texture, choosing a face) is its own business; the manager only calls them in order.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/video/ITexture.h"
#include "engine/video/SColor.h"

namespace vantry {

namespace video {
class IVideoDriver;
} // namespace video

namespace scene {

class ICameraSceneNode;

class IShadowReceiverTarget : public IReferenceCounted
{
public:
    virtual s32 getPassCount() = 0;
    virtual void selectPass(s32 pass) = 0;
    virtual void begin(video::IVideoDriver* driver) = 0;
    virtual void beginPass(video::IVideoDriver* driver) = 0;
    virtual void endPass(video::IVideoDriver* driver) = 0;

    intrusive_ptr<video::ITexture> Texture;
    ICameraSceneNode* Camera = nullptr;
    video::SColor ClearColor;
};

} // namespace scene
} // namespace vantry
