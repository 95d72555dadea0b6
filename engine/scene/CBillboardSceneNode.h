// CBillboardSceneNode: one textured, coloured rectangle that always faces the active camera.
// Every render rebuilds its four corners in world space from the camera's view direction and
// up vector, turned about the quad's centre by the node's own rotation, and draws them as one
// triangle strip with its one material. The vertex buffer lies over the node's own vertex
// array, so each draw sees the current corners. Attributes: "Width", "Height", "Shade_Top",
// "Shade_Down".
#pragma once

#include "engine/scene/IBillboardSceneNode.h"

namespace vantry {

namespace video {
class CMaterial;
class CVertexStreams;
class IVideoDriver;
} // namespace video

namespace scene {

class CBillboardSceneNode : public IBillboardSceneNode
{
public:
    // The vertex layout the driver reads: position, texture coordinate 0, normal, colour.
    struct SVertex
    {
        core::vector3df Pos;
        f32 U;
        f32 V;
        core::vector3df Normal;
        video::SColor Color;
    };

    CBillboardSceneNode(video::IVideoDriver* driver, s32 id, const core::vector3df& position,
                        const core::dimension2d<f32>& size, video::SColor colourTop,
                        video::SColor colourBottom);
    ~CBillboardSceneNode() override;

    // A width or height of 0 becomes 1; the box is the cube of half-extent
    // (width + height) / 6 of the size as passed.
    void setSize(const core::dimension2d<f32>& size) override;
    const core::dimension2d<f32>& getSize() const override { return Size; }
    void setColor(video::SColor colour) override;
    void setColor(video::SColor top, video::SColor bottom) override;
    void getColor(video::SColor& top, video::SColor& bottom) const override;

    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;
    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    const core::aabbox3df& getBoundingBox() const override { return BBox; }
    intrusive_ptr<video::CMaterial> getMaterial(unsigned int index) const override;
    u32 getMaterialCount() const override { return 1; }
    E_SCENE_NODE_TYPE getType() const override { return ESNT_BILLBOARD; }
    // Shares this node's material; colours start white.
    ISceneNode* clone() override;

    void setMaterial(const intrusive_ptr<video::CMaterial>& material);
    const SVertex* getVertices() const { return Vertices; }
    const intrusive_ptr<video::CVertexStreams>& getVertexStreams() const { return VertexStreams; }

private:
    core::dimension2d<f32> Size;
    core::aabbox3df BBox;
    intrusive_ptr<video::CMaterial> Material;
    SVertex Vertices[4];
    intrusive_ptr<video::CVertexStreams> VertexStreams;
};

static_assert(sizeof(CBillboardSceneNode::SVertex) == 36, "the driver reads 36-byte vertices");

} // namespace scene
} // namespace vantry
