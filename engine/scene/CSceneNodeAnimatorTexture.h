// CSceneNodeAnimatorTexture: a flip-book. Shows a list of textures one after another, each for
// a fixed time, by setting the first texture parameter of its node's first material, once or
// in a loop. Attributes: "TimePerFrame", "Loop" and "Texture" plus one character per entry.
// A time per frame of 0 always shows the first texture.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/scene/ISceneNodeAnimator.h"

#include <vector>

namespace vantry {

namespace video {
class ITexture;
} // namespace video

namespace scene {

class CSceneNodeAnimatorTexture : public ISceneNodeAnimator
{
public:
    // Holds a reference to each texture; a negative time per frame reads as its unsigned value.
    CSceneNodeAnimatorTexture(const std::vector<intrusive_ptr<video::ITexture>>& textures,
                              s32 timePerFrame, bool loop, u32 startTime);
    ~CSceneNodeAnimatorTexture() override;

    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;
    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* createClone() override;
    E_SCENE_NODE_ANIMATOR_TYPE getType() const override { return ESNAT_TEXTURE; }

    void clearTextures();
    const std::vector<intrusive_ptr<video::ITexture>>& getTextures() const { return Textures; }
    u32 getTimePerFrame() const { return TimePerFrame; }
    bool getLoop() const { return Loop; }
    u32 getStartTime() const { return StartTime; }
    u32 getEndTime() const { return EndTime; }
    // The index of the texture shown at timeMs (0 for an empty list).
    u32 getFrameIndex(u32 timeMs) const;

private:
    std::vector<intrusive_ptr<video::ITexture>> Textures;
    u32 TimePerFrame;
    u32 StartTime;
    u32 EndTime;
    bool Loop;
};

} // namespace scene
} // namespace vantry
