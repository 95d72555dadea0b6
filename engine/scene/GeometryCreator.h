// The geometry creator: free functions that build simple meshes in code (cube, plane, sphere,
// cone, cylinder, arrow, hill plane). Each returns a new CMesh (count 0) of indexed triangle
// lists with 16-bit indices, in client-only buffers made by the driver, and its bounding box
// already computed; null when the arguments are refused (see each function).
// attributeMask picks the vertex attributes (bit 1 << E_VERTEX_ATTRIBUTE; Position is always
// there), interleaved in ascending attribute order with their default types. Of these, the
// functions write Position always and TexCoord0, Normal and Color0 where stated; every other
// attribute stays zero. Angles are in radians. The scene-node factory, the model factory's
// particle shapes and the mesh cache use them. Main thread only.
#pragma once

#include "engine/core/dimension2d.h"
#include "engine/scene/CMesh.h"
#include "engine/video/SColor.h"

namespace vantry {
namespace video {
class CImage;
class IVideoDriver;
} // namespace video

namespace scene {

// The largest vertex count the generators accept: indices are 16-bit.
const u32 GeometryMaxVertexCount = 65536;

// A cube of edge size centred on the origin: 24 vertices, 36 indices; TexCoord0, Normal and
// white Color0.
intrusive_ptr<CMesh> createCubeMesh(u32 attributeMask, video::IVideoDriver* driver, f32 size);

// A square of edge size in the plane y = 0, facing +y: 4 vertices, 6 indices; TexCoord0,
// Normal and the colour.
intrusive_ptr<CMesh> createPlaneMesh(u32 attributeMask, video::IVideoDriver* driver, f32 size,
                                     const video::SColor& color);

// A UV sphere: counts below 2 become 2; when px * py > 32767 the larger side is lowered so that
// the 16-bit indices fit. py * (px + 1) + 2 vertices, 6 * px * py indices; TexCoord0, Normal
// and Color0 (255, 255, 255, 100). Null when a count is so large that no ring fits
// (above 32766).
intrusive_ptr<CMesh> createSphereMesh(u32 attributeMask, video::IVideoDriver* driver, f32 radius,
                                      u32 polyCountX, u32 polyCountY);

// A cone on the plane y = 0 with its apex at (topOffset, length, 0): 2t + 2 vertices, 12t
// indices; Normal, the colour on rim and apex, baseColor at the base centre; no texture
// coordinates. Null for a tessellation of 0 or one whose vertices do not fit 16-bit indices.
intrusive_ptr<CMesh> createConeMesh(u32 attributeMask, video::IVideoDriver* driver, f32 radius,
                                    f32 length, u32 tessellation, const video::SColor& color,
                                    const video::SColor& baseColor, f32 topOffset);

// A cylinder on the plane y = 0, its top shifted by topOffset along x: 4t + 1 vertices and 18t
// indices, or 4t + 2 and 24t with a closed top; TexCoord0, Normal and the colour. Null as for
// the cone.
intrusive_ptr<CMesh> createCylinderMesh(u32 attributeMask, video::IVideoDriver* driver,
                                        f32 radius, f32 length, u32 tessellation,
                                        const video::SColor& color, bool closeTop,
                                        f32 topOffset);

// An arrow along +y: an open cylinder (the shaft) and a cone on top of it (the head), two
// buffers; the box reaches y = height. Null when either part is refused.
intrusive_ptr<CMesh> createArrowMesh(u32 attributeMask, video::IVideoDriver* driver,
                                     u32 tessellationShaft, u32 tessellationHead, f32 height,
                                     f32 shaftHeight, f32 shaftRadius, f32 headRadius,
                                     video::SColor shaftColor, video::SColor headColor);

// A grid of W x H tiles centred on the origin in the plane y = 0, lifted by a sine-cosine
// pattern of hillHeight; (W + 1)(H + 1) vertices, 6WH indices; TexCoord0 repeated
// textureRepeatCount times, white Color0, face normals. The buffer gets the material and map.
// Null for a tile count of 0 or one whose vertices do not fit 16-bit indices.
intrusive_ptr<CMesh> createHillPlaneMesh(u32 attributeMask, video::IVideoDriver* driver,
                                         const core::dimension2d<f32>& tileSize,
                                         const core::dimension2d<u32>& tileCount,
                                         const intrusive_ptr<video::CMaterial>& material,
                                         const intrusive_ptr<video::CMaterialVertexAttributeMap>& map,
                                         f32 hillHeight, const core::dimension2d<f32>& countHills,
                                         const core::dimension2d<f32>& textureRepeatCount);

// The engine builds no terrain mesh: always null, whatever the arguments.
intrusive_ptr<CMesh> createTerrainMesh(const intrusive_ptr<video::CImage>& texture,
                                       const intrusive_ptr<video::CImage>& heightmap,
                                       const core::dimension2d<f32>& stretchSize, f32 maxHeight,
                                       video::IVideoDriver* driver,
                                       const core::dimension2d<s32>& defaultVertexBlockSize,
                                       bool debugBorders);

} // namespace scene
} // namespace vantry
