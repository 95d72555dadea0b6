// What the debug shape nodes (box, plane, cylinder) share: the two shared materials of the
// built-in "Unlit Non Textured" types (opaque and blending), 16-byte vertices (position, colour)
// in one client buffer, 16-bit triangle lists, drawing one list, and the world-space triangles
// that the level's ray query tests.
#pragma once

#include "engine/core/triangle3d.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBuffer.h"

#include <vector>

namespace vantry {
namespace video {
class IVideoDriver;
}
} // namespace vantry

namespace shape {

constexpr vantry::u32 VertexSize = 16;

struct SVertex
{
    vantry::f32 Position[3];
    vantry::video::SColor Colour;
};
static_assert(sizeof(SVertex) == VertexSize, "16-byte shape vertices");

// Slot 0: the shared instance of built-in type 0, slot 1: of type 1 (both reset).
void InitMaterials(vantry::video::IVideoDriver* driver,
                   vantry::intrusive_ptr<vantry::video::CMaterial> (&slots)[2]);
// Streams of position and colour over one vertex buffer of vertexCount vertices.
vantry::intrusive_ptr<vantry::video::CVertexStreams> CreateStreams(
    vantry::video::IVideoDriver* driver, vantry::u32 vertexCount);
// Gives the streams' buffer room for vertexCount vertices (contents not kept).
void ResizeVertices(vantry::video::CVertexStreams& streams, vantry::u32 vertexCount);
vantry::intrusive_ptr<vantry::video::IBuffer> CreateIndexBuffer(vantry::video::IVideoDriver* driver,
                                                                vantry::u32 bytes);
SVertex* Vertices(const vantry::video::CVertexStreams& streams);
inline bool IsOpaque(const vantry::video::SColor& c) { return c.a == 255; }
// Draws count indices of list with material.
void DrawList(vantry::video::IVideoDriver* driver, const vantry::intrusive_ptr<vantry::video::CMaterial>& material,
              const vantry::intrusive_ptr<vantry::video::CVertexStreams>& streams,
              const vantry::intrusive_ptr<vantry::video::IBuffer>& list, vantry::s32 count);
// Appends the triangles of list (first count indices) in world space, corners in the reverse
// of the drawing order. Indices past the vertices are skipped.
void CollectTriangles(const vantry::core::CMatrix4<vantry::f32>& world,
                      const vantry::video::CVertexStreams& streams,
                      const vantry::intrusive_ptr<vantry::video::IBuffer>& list, vantry::s32 count,
                      std::vector<vantry::core::triangle3d<vantry::f32>>& out);

} // namespace shape
