// What the two navigation debug nodes share: their 16-byte vertex (position, then an RGBA
// colour), the stream and buffer set-up through the driver, and the driver of a node.
#pragma once

#include "engine/core/aabbox3d.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBuffer.h"
#include "engine/video/SColor.h"

#include <vector>

namespace navdebug {

struct SVertex
{
    float Position[3];
    vantry::u8 Colour[4];
};
static_assert(sizeof(SVertex) == 16, "16-byte debug vertices");

// The driver of the node's scene manager (or of the game's), or null.
vantry::video::IVideoDriver* DriverOf(const vantry::scene::ISceneNode* node);
// A vertex buffer bound as position (3 floats at 0) and colour (4 bytes at 12), stride 16.
vantry::intrusive_ptr<vantry::video::IBuffer> MakeStreams(vantry::video::IVideoDriver* driver,
                                                          vantry::intrusive_ptr<vantry::video::CVertexStreams>& streams);
vantry::intrusive_ptr<vantry::video::IBuffer> MakeIndexBuffer(vantry::video::IVideoDriver* driver);
// Copies the vertices (or the indices) into the buffer.
void Upload(const vantry::intrusive_ptr<vantry::video::IBuffer>& buffer, const void* data, vantry::u32 bytes);
std::vector<SVertex> Coloured(const std::vector<vantry::core::vector3df>& points, vantry::video::SColor colour);
vantry::core::aabbox3df BoxOf(const std::vector<vantry::core::vector3df>& points);

} // namespace navdebug
