// IAnimatedMeshSceneNode: a node that plays a frame-animated mesh within a frame loop, at a
// speed in frames per second, looping or stopping at the end with a notification.
// IAnimationEndCallBack: what an application implements to hear that a non-looping animation
// has passed its end (told at every animation step after that, not only once).
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/scene/ISceneNode.h"

namespace vantry {
namespace scene {

class IAnimatedMesh;
class IMesh;
class IAnimatedMeshSceneNode;
class IShadowVolumeSceneNode;

class IAnimationEndCallBack : public IReferenceCounted
{
public:
    virtual void animationFinished(IAnimatedMeshSceneNode* node) = 0;
};

class IAnimatedMeshSceneNode : public ISceneNode
{
public:
    using ISceneNode::ISceneNode;

    // Clamped to the frame loop; the loop restarts its clock so that this frame shows now.
    virtual void setCurrentFrame(f32 frame) = 0;
    // Either order; both ends are clamped to the mesh's frames. Always true.
    virtual bool setFrameLoop(s32 begin, s32 end) = 0;
    // Frames per second; negative plays backwards.
    virtual void setAnimationSpeed(f32 framesPerSecond) = 0;
    // A stencil shadow child built from mesh (the node's own mesh when null); null when the
    // driver has no stencil shadows or the node already has one.
    virtual IShadowVolumeSceneNode* addShadowVolumeSceneNode(const intrusive_ptr<const IMesh>& mesh,
                                                             s32 id, bool zfail, f32 value) = 0;
    virtual f32 getFrameNr() const = 0;
    virtual s32 getStartFrame() const = 0;
    virtual s32 getEndFrame() const = 0;
    virtual void setLoopMode(bool looping) = 0;
    virtual void setAnimationEndCallback(IAnimationEndCallBack* callback) = 0;
    // A null mesh is ignored.
    virtual void setMesh(const intrusive_ptr<IAnimatedMesh>& mesh) = 0;
    virtual intrusive_ptr<IAnimatedMesh> getMesh() = 0;
    // Draws the buffers at the world origin whatever the node's transformation.
    virtual void setRenderFromIdentity(bool on) = 0;
};

} // namespace scene
} // namespace vantry
