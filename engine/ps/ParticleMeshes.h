// The meshes particle nodes draw with: the one-quad template of billboard systems and the
// index buffers that repeat a template's indices once per particle. 16-bit indices: a buffer
// never holds more copies than 65536 vertices can index (16384 quads). Main thread only.
#pragma once

#include "engine/scene/CMeshBuffer.h"

namespace vantry {
namespace video {
class IVideoDriver;
}
namespace ps {

// Vertex attributes of particle vertices: position, texture coordinate 0, normal, colour 0.
const u32 BillboardAttributeMask = 0x00060003u;
const u32 MeshParticleAttributeMask = 0x00020003u;

// A client-memory mesh buffer of `vertices` vertices of the mask's attributes (default types,
// interleaved, zeroed) and `indices` 16-bit indices, drawn as a triangle list.
intrusive_ptr<scene::CMeshBuffer> createParticleMeshBuffer(video::IVideoDriver* driver, u32 mask,
                                                           u32 vertices, u32 indices);
// The billboard template: four vertices with texture coordinates (0,0), (0,1), (1,1), (1,0),
// normals (0, 0, 1), white colours and indices 0, 1, 2, 0, 2, 3.
intrusive_ptr<scene::CMeshBuffer> createBillboardTemplate(video::IVideoDriver* driver);
// The copies of the template's indices that fit 16 bits, at most `copies`.
u32 indexableCopies(const scene::CMeshBuffer& templ, u32 copies);
// Fills (creating or growing) a client-memory index buffer with `copies` copies of the
// template's 16-bit indices, copy k offset by k times its vertex count. Copies beyond the
// 16-bit reach are not written. Null without a driver or template indices.
intrusive_ptr<video::IBuffer> fillCopyIndices(video::IVideoDriver* driver,
                                              const intrusive_ptr<video::IBuffer>& existing,
                                              const scene::CMeshBuffer& templ, u32 copies);

} // namespace ps
} // namespace vantry
