// CHudQuads: the driver-side copy of the HUD nodes' quads (the shield gauges and the weapon
// carousel): one vertex buffer of 24-byte vertices, one 16-bit index buffer written once, the
// streams over them, and the HUD material. Allocated once; an upload copies the vertices into
// the buffer in place and marks it for the driver. Without a video driver (tests, tools) it
// holds nothing and draws nothing. Main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "game/controls/CHudShieldNode.h"

namespace vantry {
namespace video {
class CMaterial;
class CVertexStreams;
class IBuffer;
} // namespace video
} // namespace vantry

class CHudQuads
{
public:
    CHudQuads();
    ~CHudQuads();

    // Buffers for vertexCount vertices and the indices, from the node's video driver; false
    // without one.
    bool Init(const vantry::scene::ISceneNode* node, std::uint32_t vertexCount,
              const std::uint16_t* indices, std::uint32_t indexCount);
    void Upload(const SHudVertex* vertices, std::uint32_t count);
    // Registers the node in the automatic pass of its scene manager with the material.
    void Register(vantry::scene::ISceneNode* node) const;
    // Draws indexCount indices over the vertices with the node's world transformation.
    void Draw(const vantry::scene::ISceneNode* node, std::uint32_t indexCount) const;

    vantry::intrusive_ptr<vantry::video::CMaterial> m_material;

private:
    vantry::intrusive_ptr<vantry::video::CVertexStreams> m_streams;
    vantry::intrusive_ptr<vantry::video::IBuffer> m_vertexBuffer;
    vantry::intrusive_ptr<vantry::video::IBuffer> m_indexBuffer;
    std::uint32_t m_vertexCount = 0;
};
