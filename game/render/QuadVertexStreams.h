#pragma once
// The 24-byte quad vertex (position 3 floats, texture coordinates 2 floats, colour 4 bytes)
// shared by the quads-buffer node and the menus' glyph node: its streams over one buffer, and
// the driver a game node draws with.
#include "engine/core/IReferenceCounted.h"

namespace vantry {
namespace scene {
class ISceneNode;
}
namespace video {
class CVertexStreams;
class IBuffer;
class IVideoDriver;
} // namespace video
} // namespace vantry

// Points the position, texture-coordinate and colour streams at their offsets 0, 12 and 20 of
// the 24-byte vertices in the buffer.
void SetQuadVertexStreams(vantry::video::CVertexStreams& streams,
                          const vantry::intrusive_ptr<vantry::video::IBuffer>& buffer);

// The driver of the node's scene manager, or of the game's scene manager when the node has none.
vantry::video::IVideoDriver* QuadNodeVideoDriver(const vantry::scene::ISceneNode* node);
