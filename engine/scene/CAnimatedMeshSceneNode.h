// CAnimatedMeshSceneNode: plays an animated mesh. Time becomes a frame number inside the frame
// loop; the frame's mesh is drawn with the animated mesh's materials, each pass drawing only its
// own (solid or blending) buffers. The node may own one stencil shadow child, which it holds by
// a reference of its own besides the child link, and rebuilds once per drawn frame.
#pragma once

#include "engine/scene/IAnimatedMeshSceneNode.h"

namespace vantry {
namespace video {
class IVideoDriver;
}
namespace scene {

class CAnimatedMeshSceneNode : public IAnimatedMeshSceneNode
{
public:
    CAnimatedMeshSceneNode(const intrusive_ptr<IAnimatedMesh>& mesh, s32 id,
                           const core::vector3df& position, const core::quaternion& rotation,
                           const core::vector3df& scale);
    ~CAnimatedMeshSceneNode() override;

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
    bool onRegisterSceneNode() override;
    void onAnimate(u32 timeMs) override;
    void render(void* renderData) override;
    // The animated mesh's box; an empty box at the origin without a mesh.
    const core::aabbox3df& getBoundingBox() const override;
    // Removing the shadow child unlinks it and gives up the node's own reference on it.
    bool removeChild(ISceneNode* child) override;
    void removeAll() override;
    intrusive_ptr<video::CMaterial> getMaterial(unsigned int index) const override;
    u32 getMaterialCount() const override;
    E_SCENE_NODE_TYPE getType() const override { return ESNT_ANIMATED_MESH; }
    // Shares the mesh and the end callback; the copy has no shadow child.
    ISceneNode* clone() override;

    void setCurrentFrame(f32 frame) override;
    bool setFrameLoop(s32 begin, s32 end) override;
    void setAnimationSpeed(f32 framesPerSecond) override;
    IShadowVolumeSceneNode* addShadowVolumeSceneNode(const intrusive_ptr<const IMesh>& mesh, s32 id,
                                                     bool zfail, f32 value) override;
    f32 getFrameNr() const override { return CurrentFrame; }
    s32 getStartFrame() const override { return StartFrame; }
    s32 getEndFrame() const override { return EndFrame; }
    void setLoopMode(bool looping) override { Looping = looping; }
    void setAnimationEndCallback(IAnimationEndCallBack* callback) override;
    void setMesh(const intrusive_ptr<IAnimatedMesh>& mesh) override;
    intrusive_ptr<IAnimatedMesh> getMesh() override { return Mesh; }
    void setRenderFromIdentity(bool on) override { RenderFromIdentity = on; }

    // The shadow child, or null.
    IShadowVolumeSceneNode* getShadowVolumeSceneNode() const { return Shadow; }
    u32 getRenderCount() const { return RenderCount; }

protected:
    // Makes the shadow child (type 0x10 depth pass, 0x20 depth fail), a new reference; null
    // when the engine has no shadow-volume node to build.
    virtual IShadowVolumeSceneNode* createShadowVolume(video::IVideoDriver* driver,
                                                       const intrusive_ptr<const IMesh>& mesh,
                                                       s32 id, u32 type, f32 value);

private:
    // The frame the loop shows at time t (may tell the end callback).
    f32 frameAt(u32 timeMs);
    const char* meshFileName() const;
    void releaseShadow();

    intrusive_ptr<IAnimatedMesh> Mesh;
    u32 BeginTime = 0;
    s32 StartFrame = 0;
    s32 EndFrame = 0;
    // Frames per millisecond.
    f32 Speed = 0.025f;
    f32 CurrentFrame = 0.0f;
    bool Looping = true;
    IAnimationEndCallBack* EndCallback = nullptr;
    u32 RenderCount = 0;
    IShadowVolumeSceneNode* Shadow = nullptr;
    bool RenderFromIdentity = false;
};

} // namespace scene
} // namespace vantry
