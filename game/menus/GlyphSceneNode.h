// CGlyphSceneNode: one textured, coloured quad lying in the scene's x-z plane. Fonts make one
// per character of 3D text under a parent node; the menu manager makes three to show the
// screens' render-to-texture images in the 3D carousel (with depth testing off, so they draw
// over the background). Screen-style y grows downward, so a larger y becomes a smaller z.
// The parent given at construction holds the node. Main thread only.
#pragma once

#include "engine/core/aabbox3d.h"
#include "engine/core/rect.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBuffer.h"
#include "engine/video/ITexture.h"
#include "engine/video/SColor.h"

class CGlyphSceneNode : public vantry::scene::ISceneNode
{
public:
    // "vkgy", first character in the lowest byte.
    static constexpr vantry::u32 TYPE_CODE = 0x79676B76u;
    // Bytes of one vertex: position (3 floats), texture coordinate (2 floats), colour (4 bytes).
    static constexpr vantry::u32 VertexSize = 24;

    // Attaches the node under parent (the parent then holds it); without a video driver the
    // node has no material and no buffers and draws nothing.
    explicit CGlyphSceneNode(vantry::scene::ISceneNode* parent);
    ~CGlyphSceneNode() override;

    bool onRegisterSceneNode() override;
    void onAnimate(vantry::u32 timeMs) override { ISceneNode::onAnimate(timeMs); }
    void render(void* renderData) override;
    const vantry::core::aabbox3df& getBoundingBox() const override { return m_box; }
    vantry::intrusive_ptr<vantry::video::CMaterial> getMaterial(unsigned int) const override
    {
        return m_material;
    }
    vantry::u32 getMaterialCount() const override { return 1; }
    vantry::scene::E_SCENE_NODE_TYPE getType() const override
    {
        return vantry::scene::E_SCENE_NODE_TYPE(TYPE_CODE);
    }

    virtual void setBoundingBox(const vantry::core::aabbox3df& box) { m_box = box; }
    // Binds the texture and lays the quad out: position (left, top, right, bottom) around
    // the offset, uv the texture rectangle.
    virtual void initNode(const vantry::intrusive_ptr<vantry::video::ITexture>& texture,
                          const vantry::core::rect<float>& position,
                          const vantry::core::rect<float>& uv,
                          const vantry::core::vector3df& offset);
    virtual void setColor(const vantry::video::SColor& colour);
    virtual vantry::video::SColor getColor() const { return m_colour; }
    virtual const vantry::core::vector3df& getOffset() const { return m_offset; }
    // The client copies of the four vertices (24 bytes each) and six 16-bit indices; null
    // without a driver.
    virtual const void* getVertexData() const;
    virtual const void* getIndexData() const;
    virtual void SetDepthTestEnable(bool on) { m_depthTest = on ? 1 : 0; }
    bool GetDepthTestEnable() const { return m_depthTest != 0; }

private:
    struct SVertex
    {
        float Position[3];
        float TexCoord[2];
        vantry::u8 Colour[4];
    };
    SVertex* vertices() const;

    vantry::intrusive_ptr<vantry::video::CMaterial> m_material;
    vantry::intrusive_ptr<vantry::video::CVertexStreams> m_streams;
    vantry::intrusive_ptr<vantry::video::IBuffer> m_vertexBuffer;
    vantry::intrusive_ptr<vantry::video::IBuffer> m_indexBuffer;
    vantry::core::vector3df m_offset{0, 0, 0};
    vantry::u8 m_depthTest = 1;
    vantry::video::SColor m_colour{255, 255, 255, 255};
    vantry::core::aabbox3df m_box{0, 0, 0, 0, 0, 0};
};
