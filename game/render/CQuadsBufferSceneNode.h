// CQuadsBufferSceneNode: many textured quads drawn with one indexed draw. The HUD makes small
// batches (2 or 4 quads) under its nodes; each frame the sprite, font and number painters clear
// a batch, bind the sprite's texture once and add one quad per module or glyph. Quads lie in
// the node's X-Z plane (a rectangle's y runs along -Z), so a 2D layout in pixels becomes
// geometry under the HUD node's transform. All vertices stay opaque white.
// The buffers are client memory (usage "client only"): quads are written straight into them
// with no upload step. Quads past the capacity given at construction are ignored.
// The parent holds the node (the constructor attaches it). Main thread only.
#pragma once

#include "engine/core/rect.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBuffer.h"
#include "engine/video/ITexture.h"

class CQuadsBufferSceneNode : public vantry::scene::ISceneNode
{
public:
    // Bytes of one vertex: position (3 floats), texture coordinate (2 floats), colour (4 bytes).
    static constexpr vantry::u32 VertexSize = 24;

    // Attaches the node under parent (which must not be null) with room for quadCount quads;
    // createMaterial takes an instance of the built-in "Unlit Textured Blend" material.
    CQuadsBufferSceneNode(vantry::scene::ISceneNode* parent, vantry::u32 quadCount,
                          bool createMaterial);
    ~CQuadsBufferSceneNode() override;

    void setMaterial(vantry::intrusive_ptr<vantry::video::CMaterial> material);
    virtual void setBoundingBox(const vantry::core::aabbox3df& box);
    virtual bool isInit() const { return m_initialised; }
    // Binds texture to the first texture parameter of the material; false when the material
    // refuses it (no material, or a renderer without a texture parameter).
    virtual bool initNode(const vantry::intrusive_ptr<vantry::video::ITexture>& texture);
    // Appends one quad (see the source for the corner order); ignored once the batch is full.
    virtual void addQuad(const vantry::core::rect<float>& dst, const vantry::core::rect<float>& uv,
                         const vantry::core::vector3df& pos);
    virtual void removeAllQuads();
    virtual vantry::u32 getNumVertices() const { return m_vertexCount; }

    bool onRegisterSceneNode() override;
    void onAnimate(vantry::u32 timeMs) override { ISceneNode::onAnimate(timeMs); }
    void render(void* renderData) override;
    const vantry::core::aabbox3df& getBoundingBox() const override { return m_box; }
    vantry::intrusive_ptr<vantry::video::CMaterial> getMaterial(unsigned int) const override
    {
        return m_material;
    }
    vantry::u32 getMaterialCount() const override { return 1; }
    vantry::scene::E_SCENE_NODE_TYPE getType() const override;

    vantry::u32 getVertexCapacity() const { return m_vertexCapacity; }
    vantry::u32 getIndexCapacity() const { return m_indexCapacity; }
    const vantry::intrusive_ptr<vantry::video::CVertexStreams>& getVertexStreams() const
    {
        return m_streams;
    }
    const vantry::intrusive_ptr<vantry::video::IBuffer>& getIndexBuffer() const
    {
        return m_indexBuffer;
    }

private:
    vantry::u32 m_vertexCapacity = 0;
    vantry::u32 m_indexCapacity = 0;
    vantry::core::aabbox3df m_box{-1, -1, -1, 1, 1, 1};
    vantry::intrusive_ptr<vantry::video::CMaterial> m_material;
    vantry::intrusive_ptr<vantry::video::CVertexStreams> m_streams;
    vantry::intrusive_ptr<vantry::video::IBuffer> m_vertexBuffer;
    vantry::intrusive_ptr<vantry::video::IBuffer> m_indexBuffer;
    vantry::u32 m_vertexCount = 0;
    bool m_initialised = false;
};
