// CSkyBoxSceneNode: the six textured inner faces of a cube centred on the active camera, drawn
// in the sky-box pass before any solid geometry with the built-in "Unlit Textured No Depth"
// material. The cube moves with the camera but keeps the node's rotation and scale. With an
// orthogonal camera the one face looked at fills the render target as a 2D image instead.
// Faces whose material holds no texture are not drawn.
#pragma once

#include "engine/scene/ISceneNode.h"

namespace vantry {

namespace video {
class CMaterial;
class CMaterialVertexAttributeMap;
class CVertexStreams;
class ITexture;
class IVideoDriver;
} // namespace video

namespace scene {

class CSkyBoxSceneNode : public ISceneNode
{
public:
    // Textures (any may be null) in the order top, bottom, +X, -X, -Z, +Z.
    CSkyBoxSceneNode(video::IVideoDriver* driver, const intrusive_ptr<video::ITexture>& top,
                     const intrusive_ptr<video::ITexture>& bottom,
                     const intrusive_ptr<video::ITexture>& left,
                     const intrusive_ptr<video::ITexture>& right,
                     const intrusive_ptr<video::ITexture>& front,
                     const intrusive_ptr<video::ITexture>& back, s32 id);
    ~CSkyBoxSceneNode() override;

    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    const core::aabbox3df& getBoundingBox() const override { return BBox; }
    // Material i of the faces -Z, +X, +Z, -X, top, bottom; null for i above 5.
    intrusive_ptr<video::CMaterial> getMaterial(unsigned int index) const override;
    u32 getMaterialCount() const override { return 6; }
    E_SCENE_NODE_TYPE getType() const override { return ESNT_SKY_BOX; }
    ISceneNode* clone() override { return clone(nullptr, nullptr); }
    // Shares this node's materials; returned without a parent (parent is not used).
    virtual ISceneNode* clone(ISceneNode* parent, CSceneManager* manager);

    const intrusive_ptr<video::CVertexStreams>& getVertexStreams() const { return VertexStreams; }
    // The face material whose texture an orthogonal camera looking along direction shows.
    static u32 faceLookedAt(const core::vector3df& direction);

private:
    intrusive_ptr<video::ITexture> faceTexture(u32 i) const;

    core::aabbox3df BBox;
    intrusive_ptr<video::CVertexStreams> VertexStreams;
    intrusive_ptr<video::CMaterial> Materials[6];
    intrusive_ptr<video::CMaterialVertexAttributeMap> AttributeMap;
    u16 TextureParameter;
};

} // namespace scene
} // namespace vantry
