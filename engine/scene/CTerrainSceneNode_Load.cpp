// Heightmap loading of the terrain: the image becomes the data buffer's grid (mirrored along
// its first axis), which is smoothed, given normals and copied into the render buffer.
#include "engine/scene/CTerrainSceneNode.h"

#include "engine/core/os.h"
#include "engine/io/IReadFile.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/TerrainStreams.h"
#include "engine/video/CImage.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IVideoDriver.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace vantry {
namespace scene {

namespace {

// The stream of attribute when the layout has one with client data, else null.
const video::SVertexStream* findStream(const CMeshBuffer& buffer, video::E_VERTEX_ATTRIBUTE a)
{
    const video::SVertexStream* s = buffer.VertexStreams->getStream(a);
    // A missing attribute comes back as the end pointer, which must not be read, so that test
    // stands first.
    if (s == buffer.VertexStreams->getStreamsEnd() || !s->Buffer || !s->Buffer->getData())
        return nullptr;
    return s;
}

// Level counts above what a patch can halve into are lowered.
s32 cappedLODCount(s32 patchSize, s32 lods)
{
    // A side of 17 allows 4 levels, 0 to 3, with a widest step of 8 cells. A size that is not in
    // the table keeps the count it came with.
    static const s32 Caps[][2] = {{9, 3}, {17, 4}, {33, 5}, {65, 6}, {129, 7}};
    for (const auto& cap : Caps)
        if (patchSize == cap[0] && lods > cap[1])
            return cap[1];
    return lods;
}

// Returns null instead of throwing when memory runs out, so the caller has to check. The trailing
// brackets clear the bytes, which gives attributes that no later step fills a defined value.
u8* newZeroed(u64 bytes)
{
    return new (std::nothrow) u8[std::size_t(bytes)]();
}

// (M - K) x (L - K) by components, normalised when not zero.
core::vector3df triangleNormal(const core::vector3df& k, const core::vector3df& l,
                               const core::vector3df& m)
{
    const core::vector3df d1 = l - k, d2 = m - k;
    core::vector3df n(d1.Z * d2.Y - d1.Y * d2.Z, d1.X * d2.Z - d1.Z * d2.X,
                      d1.Y * d2.X - d1.X * d2.Y);
    const f32 length = std::sqrt(n.X * n.X + n.Y * n.Y + n.Z * n.Z);
    // A triangle without area has length 0, and dividing by it would spoil the sum at the vertex
    // with values that are not numbers.
    if (length != 0.0f)
        n = core::vector3df(n.X / length, n.Y / length, n.Z / length);
    return n;
}

} // namespace

bool CTerrainSceneNode::loadHeightMapRAW(io::IReadFile*, s32, video::SColor, s32) { return false; }

// The checks that return false come before the terrain's state changes, so a heightmap that is
// unreadable, too wide or too big for memory leaves the loaded terrain as it was. The later order
// matters: normals need the smoothed heights, the render buffer copies those normals, and the
// patches measure the render buffer.
bool CTerrainSceneNode::loadHeightMap(io::IReadFile* file, video::SColor fillColor,
                                      s32 smoothingPasses)
{
    if (!file)
        return false;
    const u32 start = os::Timer::getRealTime();
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    intrusive_ptr<video::CImage> image;
    // Without a driver no image is read, so the return below also ensures that makeVertexBuffers
    // gets a driver.
    if (driver && driver->getTextureManager())
        image = driver->getTextureManager()->createImageFromFile(file);
    if (!image) {
        os::Printer::log("Unable to load heightmap.", ELL_INFORMATION);
        return false;
    }
    const s32 size = image->getDimension().Width;
    if (size < 1 || size > MaxHeightMapSize) {
        os::Printer::log("Heightmap too wide, not loaded", file->getFileName(), ELL_WARNING);
        return false;
    }
    // Sizes in 64 bits: a 4097-wide grid of a wide layout passes 2^31 bytes.
    const u64 vertices = u64(size) * u64(size);
    if (!makeVertexBuffers(driver, vertices)) {
        os::Printer::log("Heightmap too large for memory, not loaded", file->getFileName(),
                         ELL_WARNING);
        return false;
    }
    HeightmapFile = file->getFileName();
    TerrainData.Size = size;
    // The lowered count is stored back, so it also bounds the thresholds and the levels that
    // callers may set later.
    TerrainData.MaxLOD = cappedLODCount(TerrainData.PatchSize, TerrainData.MaxLOD);
    fillDataBuffer(*image, fillColor);
    image.reset();
    const intrusive_ptr<CMeshBuffer> data = Mesh->getMeshBuffer(0);
    smoothTerrain(data, smoothingPasses);
    calculateNormals(data);
    fillRenderBuffer();
    calculateDistanceThresholds(false);
    // Makes the array that calculatePatchData fills, and the patch count from which
    // makeIndexBuffer works out its size.
    createPatches();
    calculatePatchData();
    TerrainData.RotationPivot = TerrainData.Center;
    setRotation(TerrainData.Rotation);
    if (!makeIndexBuffer(driver)) {
        // Nothing is drawn without indices; the grid stays for height queries.
        os::Printer::log("Heightmap too large for memory, no indices", file->getFileName(),
                         ELL_WARNING);
    }
    rebuildAttributeMap();
    os::Printer::logf(ELL_INFORMATION, "Generated terrain data (%dx%d) in %.4f seconds", size, size,
                      double(os::Timer::getRealTime() - start) / 1000.0);
    return true;
}

// The data buffer's position stride sets the size for both buffers, so they must share one vertex
// layout with its streams interleaved in a single block.
bool CTerrainSceneNode::makeVertexBuffers(video::IVideoDriver* driver, u64 vertices)
{
    CMeshBuffer* buffers[2] = {Mesh->getMeshBuffer(0).get(), RenderBuffer.get()};
    for (CMeshBuffer* b : buffers) {
        video::SVertexStream* position = b->VertexStreams->getStream(video::EVA_POSITION);
        if (!position->Buffer) {
            intrusive_ptr<video::IBuffer> buffer =
                driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT_ONLY, 0, nullptr, true);
            if (!buffer)
                return false;
            b->VertexStreams->setupStreams(buffer, 0xFFFFFFFFu);
        }
    }
    const u64 bytes = vertices * buffers[0]->VertexStreams->getStream(video::EVA_POSITION)->Stride;
    // The buffer takes its size in 32 bits. A 4097-wide grid has 16785409 vertices, so a stride of
    // 255 bytes still fits and 256 does not.
    if (bytes > std::numeric_limits<u32>::max())
        return false;
    // Both blocks are obtained before either buffer is given new memory, so a shortage leaves the
    // old contents in place. Deleting a null pointer does nothing, so a single failed block needs
    // no case of its own.
    u8* memory[2] = {newZeroed(bytes), newZeroed(bytes)};
    if (!memory[0] || !memory[1]) {
        delete[] memory[0];
        delete[] memory[1];
        return false;
    }
    // Every load sizes the buffers anew, so a larger heightmap never writes past them.
    for (u32 i = 0; i < 2; ++i) {
        buffers[i]->VertexStreams->getStream(video::EVA_POSITION)->Buffer->reset(u32(bytes),
                                                                                 memory[i], true);
        buffers[i]->VertexStreams->setVertexCount(u32(vertices));
    }
    return true;
}

// Writes the unscaled grid, with vertex x * size + z at (x, height, z). The position stream has to
// exist, which makeVertexBuffers sees to; the other attributes are optional.
void CTerrainSceneNode::fillDataBuffer(const video::CImage& image, video::SColor fillColor)
{
    const CMeshBuffer& data = *Mesh->getMeshBuffer(0);
    const video::SVertexStream* position = findStream(data, video::EVA_POSITION);
    const video::SVertexStream* tc0 = findStream(data, video::EVA_TEXCOORD0);
    const video::SVertexStream* tc1 = findStream(data, video::E_VERTEX_ATTRIBUTE(video::EVA_TEXCOORD0 + 1));
    const video::SVertexStream* normal = findStream(data, video::EVA_NORMAL);
    const video::SVertexStream* colour = findStream(data, video::EVA_COLOR0);
    const s32 size = TerrainData.Size;
    const s32 rows = image.getDimension().Height;
    const f32 step = size > 1 ? 1.0f / f32(size - 1) : 0.0f;
    f32 tx = 0.0f;
    for (s32 x = 0; x < size; ++x) {
        f32 tz = 0.0f;
        for (s32 z = 0; z < size; ++z) {
            // The image is read from its far column: with 129 columns, x 0 takes column 128. The
            // coordinate 1 - tx is 1 there too, so a texture lies over the terrain the same way
            // round as the heightmap.
            const u32 k = u32(x * size + z);
            // Rows past a short image read black.
            const video::SColor pixel =
                z < rows ? image.getPixel(u32(size - 1 - x), u32(z)) : video::SColor(0, 0, 0, 0);
            // The weights add up to 1, so heights run from 0 to 255. Red 100 and green 50 without
            // blue give 30 + 29.5 = 59.5.
            const f32 height = 0.3f * pixel.getRed() + 0.59f * pixel.getGreen() +
                               0.11f * pixel.getBlue();
            streamElement<core::vector3df>(*position, k) = core::vector3df(f32(x), height, f32(z));
            for (const video::SVertexStream* tc : {tc0, tc1})
                if (tc)
                    streamElement<core::vector2df>(*tc, k) = core::vector2df(1.0f - tx, tz);
            if (normal)
                streamElement<core::vector3df>(*normal, k) = core::vector3df(0, 1, 0);
            if (colour)
                streamElement<video::SColor>(*colour, k) = fillColor;
            tz += step;
        }
        tx += step;
    }
}

void CTerrainSceneNode::smoothTerrain(const intrusive_ptr<CMeshBuffer>& buffer, s32 passes)
{
    const video::SVertexStream* position = buffer ? findStream(*buffer, video::EVA_POSITION) : nullptr;
    const s32 size = TerrainData.Size;
    if (!position || passes <= 0 || u64(size) * u64(size) > terrainVertexCount(*buffer))
        return;
    const auto h = [&](s32 r, s32 c) -> f32& {
        return streamElement<core::vector3df>(*position, u32(r * size + c)).Y;
    };
    // The rim is left out because its vertices lack a neighbour on one side, so a terrain under 3
    // vertices wide stays unchanged. Heights are replaced in place, and later vertices of a pass
    // read values already smoothed, so the loop order affects the result.
    for (s32 pass = 0; pass < passes; ++pass)
        for (s32 r = 1; r < size - 1; ++r)
            for (s32 c = 1; c < size - 1; ++c)
                h(r, c) = (2.0f * h(r - 1, c) + h(r, c - 1) + h(r, c + 1)) / 4.0f;
}

// Sums unit normals, two from each neighbouring cell that exists, so a large triangle weighs no
// more than a small one. An inner vertex adds eight, one on an edge four and one in a corner two.
void CTerrainSceneNode::calculateNormals(const intrusive_ptr<CMeshBuffer>& buffer)
{
    if (!buffer)
        return;
    const video::SVertexStream* position = findStream(*buffer, video::EVA_POSITION);
    const video::SVertexStream* normal = findStream(*buffer, video::EVA_NORMAL);
    const s32 size = TerrainData.Size;
    if (!position || !normal || u64(size) * u64(size) > terrainVertexCount(*buffer))
        return;
    const auto P = [&](s32 r, s32 c) -> const core::vector3df& {
        return streamElement<core::vector3df>(*position, u32(r * size + c));
    };
    for (s32 r = 0; r < size; ++r)
        for (s32 c = 0; c < size; ++c) {
            core::vector3df sum(0, 0, 0);
            bool any = false;
            if (r > 0 && c > 0) {
                sum += triangleNormal(P(r - 1, c - 1), P(r - 1, c), P(r, c));
                sum += triangleNormal(P(r - 1, c - 1), P(r, c), P(r, c - 1));
                any = true;
            }
            if (r > 0 && c < size - 1) {
                sum += triangleNormal(P(r - 1, c), P(r - 1, c + 1), P(r, c + 1));
                sum += triangleNormal(P(r - 1, c), P(r, c + 1), P(r, c));
                any = true;
            }
            if (r < size - 1 && c < size - 1) {
                sum += triangleNormal(P(r, c + 1), P(r + 1, c + 1), P(r, c));
                sum += triangleNormal(P(r, c + 1), P(r + 1, c + 1), P(r + 1, c));
                any = true;
            }
            if (r < size - 1 && c > 0) {
                sum += triangleNormal(P(r, c - 1), P(r, c), P(r + 1, c));
                sum += triangleNormal(P(r, c - 1), P(r + 1, c), P(r + 1, c - 1));
                any = true;
            }
            // A grid of a single vertex has no cell around it and keeps this value.
            core::vector3df n(0, 1, 0);
            if (any) {
                const f32 length = std::sqrt(sum.X * sum.X + sum.Y * sum.Y + sum.Z * sum.Z);
                // Opposed normals can cancel out; the zero sum is then stored as it is instead of
                // being divided by 0.
                n = length != 0.0f ? core::vector3df(sum.X / length, sum.Y / length, sum.Z / length)
                                   : sum;
            }
            streamElement<core::vector3df>(*normal, u32(r * size + c)) = n;
        }
}

// The data buffer keeps the unscaled grid, so a repeated call does not apply the scale twice. The
// block copy also brings back the untiled texture coordinates, which undoes an earlier
// scaleTexture.
void CTerrainSceneNode::fillRenderBuffer()
{
    const CMeshBuffer& data = *Mesh->getMeshBuffer(0);
    const video::SVertexStream* from = findStream(data, video::EVA_POSITION);
    const video::SVertexStream* to = findStream(*RenderBuffer, video::EVA_POSITION);
    if (!from || !to)
        return;
    // Fits because makeVertexBuffers gave both buffers the same size.
    std::memcpy(to->Buffer->getData(), from->Buffer->getData(), from->Buffer->getSize());
    const u32 count = terrainVertexCount(data);
    const core::vector3df& s = TerrainData.Scale;
    for (u32 k = 0; k < count; ++k) {
        const core::vector3df& p = streamElement<core::vector3df>(*from, k);
        // With a scale of (2, 0.5, 2) and a position of (100, 0, 0), the point (10, 50, 20)
        // becomes (120, 25, 40).
        streamElement<core::vector3df>(*to, k) =
            TerrainData.Position + core::vector3df(p.X * s.X, p.Y * s.Y, p.Z * s.Z);
    }
}

bool CTerrainSceneNode::makeIndexBuffer(video::IVideoDriver* driver)
{
    video::CPrimitiveStream& primitives = RenderBuffer->Primitives;
    primitives.IndexCount = 0;
    if (!primitives.IndexBuffer) {
        intrusive_ptr<video::IBuffer> buffer =
            driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT_ONLY, 0, nullptr, true);
        if (!buffer)
            return false;
        primitives = video::CPrimitiveStream(buffer, video::EPT_TRIANGLES, 0, 0, 0, 0,
                                             video::EIT_16BIT);
    }
    const s32 size = TerrainData.Size;
    const u64 vertices = u64(size) * u64(size);
    // A 255-wide grid has 65025 vertices and gets 16-bit indices; a 256-wide one has 65536 and
    // needs 32 bits.
    const bool small = vertices < 65535;
    const u64 cells = u64(TerrainData.CalcPatchSize);
    const u64 patches = u64(TerrainData.PatchCount);
    const u64 capacity = cells * cells * patches * patches * 6;
    const u64 bytes = capacity * (small ? 2 : 4);
    // A terrain too small for one patch needs no bytes, and its null memory does not count as a
    // failure below.
    u8* memory = bytes ? newZeroed(bytes) : nullptr;
    if (bytes > std::numeric_limits<u32>::max() || (bytes && !memory)) {
        delete[] memory;
        // With the buffer emptied, the size test in preRenderIndicesCalculations fails and
        // IndexCount stays 0, so render draws nothing.
        primitives.IndexBuffer->reset(0, nullptr, true);
        primitives.VertexEnd = 0;
        return false;
    }
    primitives.IndexBuffer->reset(u32(bytes), memory, true);
    primitives.IndexType = small ? video::EIT_16BIT : video::EIT_32BIT;
    primitives.IndexCount = u32(capacity);
    primitives.VertexStart = 0;
    primitives.VertexEnd = u32(vertices);
    return true;
}

// Writes to the render buffer alone; the data buffer keeps its untiled coordinates.
void CTerrainSceneNode::scaleTexture(f32 tiling1, f32 tiling2)
{
    const video::SVertexStream* tc0 = findStream(*RenderBuffer, video::EVA_TEXCOORD0);
    const video::SVertexStream* tc1 =
        findStream(*RenderBuffer, video::E_VERTEX_ATTRIBUTE(video::EVA_TEXCOORD0 + 1));
    const u32 mask = RenderBuffer->VertexStreams->getAttributeMask();
    // Covers the bits up to EVA_TEXCOORD15 except bit 0. A layout with none of them returns before
    // the tilings are stored.
    const u32 texCoordBits = ((1u << (video::EVA_TEXCOORD15 + 1)) - 1) & ~1u;
    if ((mask & texCoordBits) == 0)
        return;
    TCoordScale1 = tiling1;
    TCoordScale2 = tiling2;
    const s32 size = TerrainData.Size;
    if (terrainVertexCount(*RenderBuffer) < u64(size) * u64(size) || size < 2)
        return;
    // A tiling of 4 on 129 vertices gives a step of 4 / 128 = 0.03125. The first coordinate then
    // runs from 1 down to -3 and the second from 0 up to 4.
    const f32 step1 = tiling1 / f32(size - 1), step2 = tiling2 / f32(size - 1);
    f32 x1 = 0.0f, x2 = 0.0f;
    for (s32 x = 0; x < size; ++x) {
        f32 z1 = 0.0f, z2 = 0.0f;
        for (s32 z = 0; z < size; ++z) {
            const u32 k = u32(x * size + z);
            const core::vector2df first(1.0f - x1, z1);
            if (tc0)
                streamElement<core::vector2df>(*tc0, k) = first;
            // A second tiling of 0 stands for the same tiling as the first set.
            if (tc1)
                streamElement<core::vector2df>(*tc1, k) =
                    tiling2 == 0.0f ? first : core::vector2df(1.0f - x2, z2);
            z1 += step1;
            z2 += step2;
        }
        x1 += step1;
        x2 += step2;
    }
}

} // namespace scene
} // namespace vantry
