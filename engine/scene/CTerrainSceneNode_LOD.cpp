// Terrain patches, their level of detail and drawing. Level L draws every 2^L-th vertex of a
// patch; a patch next to a coarser one moves its edge vertices onto the coarser spacing, so
// no gap opens between them (those triangles collapse to zero area).
#include "engine/scene/CTerrainSceneNode.h"

#include "engine/core/vantryMath.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/SViewFrustum.h"
#include "engine/scene/TerrainStreams.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialVertexAttributeMap.h"
#include "engine/video/IVideoDriver.h"

#include <cmath>

namespace vantry {
namespace scene {

namespace {

// The renderer needs no data of its own: any non-null value asks for the terrain.
void* const TerrainRenderData = reinterpret_cast<void*>(std::uintptr_t(1));

// Corrects by at most one full turn, so it suits angles from -360 up to but not including 720: -90
// becomes 270 and 360 becomes 0.
f32 wrapDegrees(f32 angle)
{
    if (angle < 0.0f)
        return angle + 360.0f;
    if (angle >= 360.0f)
        return angle - 360.0f;
    return angle;
}

const core::aabbox3df EmptyBox(core::vector3df(0, 0, 0), core::vector3df(0, 0, 0));

} // namespace

// A side of 129 vertices with 16 cells per patch gives 128 / 16 = 8 patches a side; cells left
// over after the division belong to no patch. The assign discards the old boxes, levels and links,
// so calculatePatchData has to run afterwards.
void CTerrainSceneNode::createPatches()
{
    const s32 cells = TerrainData.CalcPatchSize;
    TerrainData.PatchCount = TerrainData.Size > 1 && cells > 0 ? (TerrainData.Size - 1) / cells : 0;
    TerrainData.Patches.assign(std::size_t(TerrainData.PatchCount) * std::size_t(TerrainData.PatchCount),
                               STerrainPatch());
}

// Reads positions from the render buffer, so boxes and centres include the terrain's scale and
// position. fillRenderBuffer and createPatches must have run before.
void CTerrainSceneNode::calculatePatchData()
{
    TerrainData.BoundingBox = core::aabbox3df(core::vector3df(999999.9f, 999999.9f, 999999.9f),
                                              core::vector3df(-999999.9f, -999999.9f, -999999.9f));
    const s32 n = TerrainData.PatchCount, cells = TerrainData.CalcPatchSize;
    const s32 size = TerrainData.Size;
    const bool haveVertices = terrainVertexCount(*RenderBuffer) >= u64(size) * u64(size);
    const video::SVertexStream* positions = RenderBuffer->VertexStreams->getStream(video::EVA_POSITION);
    for (s32 i = 0; i < n && haveVertices; ++i)
        for (s32 j = 0; j < n; ++j) {
            STerrainPatch& patch = TerrainData.Patches[std::size_t(j + i * n)];
            patch.CurrentLOD = 0;
            patch.BoundingBox = core::aabbox3df(core::vector3df(1e30f, 1e30f, 1e30f),
                                                core::vector3df(-1e30f, -1e30f, -1e30f));
            // Both ends are included because neighbouring patches share their border vertices.
            // With 16 cells, patch 0 covers rows 0 to 16 and patch 1 rows 16 to 32.
            for (s32 r = i * cells; r <= (i + 1) * cells; ++r)
                for (s32 c = j * cells; c <= (j + 1) * cells; ++c)
                    patch.BoundingBox.addInternalPoint(
                        streamElement<core::vector3df>(*positions, u32(r * size + c)));
            TerrainData.BoundingBox.addInternalBox(patch.BoundingBox);
            patch.Center = patch.BoundingBox.getCenter();
            // The links point into the Patches array itself and hold only until it is resized or
            // replaced. A null link marks the rim of the terrain, where getIndex has no neighbour
            // to match.
            patch.Top = i >= 1 ? &TerrainData.Patches[std::size_t(j + (i - 1) * n)] : nullptr;
            patch.Bottom = i < n - 1 ? &TerrainData.Patches[std::size_t(j + (i + 1) * n)] : nullptr;
            patch.Right = j < n - 1 ? &TerrainData.Patches[std::size_t(j + 1 + i * n)] : nullptr;
            patch.Left = j >= 1 ? &TerrainData.Patches[std::size_t(j - 1 + i * n)] : nullptr;
        }
    TerrainData.Center = TerrainData.BoundingBox.getCenter();
    if (DefaultPivot)
        TerrainData.RotationPivot = TerrainData.Center;
}

void CTerrainSceneNode::calculateDistanceThresholds(bool)
{
    // Overridden distances stay; a terrain overridden before its first load still gets a list.
    if (ThresholdsOverridden && !TerrainData.LODDistanceThreshold.empty())
        return;
    TerrainData.LODDistanceThreshold.clear();
    // Thresholds are squared distances, because preRenderLODCalculations compares them with a
    // squared length; hence the patch side enters squared.
    const f32 base = f32(TerrainData.PatchSize * TerrainData.PatchSize) * TerrainData.Scale.X *
                     TerrainData.Scale.Z;
    for (s32 level = 0; level < TerrainData.MaxLOD; ++level) {
        // k is 1, 2, 4, 5, 7 for levels 0 to 4. With a PatchSize of 17 and a scale of 1 the base
        // is 289, so level 1 begins at 4 * 289 = 1156, a distance of 34, and level 2 at 4624, a
        // distance of 68.
        const double k = double(level + 1 + level / 2);
        TerrainData.LODDistanceThreshold.push_back(k * k * double(base));
    }
}

bool CTerrainSceneNode::overrideLODDistance(s32 lod, double distance)
{
    ThresholdsOverridden = true;
    // The list exists only after a load: a level without an entry is refused.
    if (lod < 0 || lod >= TerrainData.MaxLOD ||
        std::size_t(lod) >= TerrainData.LODDistanceThreshold.size())
        return false;
    // Squared to match the computed entries: a distance of 200 is stored as 40000.
    TerrainData.LODDistanceThreshold[std::size_t(lod)] = distance * distance;
    return true;
}

// Patch levels --------------------------------------------------------------------------------

const core::aabbox3df& CTerrainSceneNode::getBoundingBox(s32 patchRow, s32 patchColumn) const
{
    const s32 n = TerrainData.PatchCount;
    if (patchRow < 0 || patchColumn < 0 || patchRow >= n || patchColumn >= n)
        return EmptyBox;
    return TerrainData.Patches[std::size_t(patchColumn + patchRow * n)].BoundingBox;
}

// Level -1 hides the patch, since the index pass skips negative levels. The value lasts until
// preRenderLODCalculations sees a large enough camera change, or a forced recalculation, and
// chooses afresh.
void CTerrainSceneNode::setLODOfPatch(s32 patchRow, s32 patchColumn, s32 lod)
{
    const s32 n = TerrainData.PatchCount;
    if (patchRow < 0 || patchColumn < 0 || patchRow >= n || patchColumn >= n || lod < -1 ||
        lod >= TerrainData.MaxLOD)
        return;
    TerrainData.Patches[std::size_t(patchColumn + patchRow * n)].CurrentLOD = lod;
}

void CTerrainSceneNode::setCurrentLODOfPatches(s32 lod)
{
    if (lod < -1 || lod >= TerrainData.MaxLOD)
        return;
    for (STerrainPatch& patch : TerrainData.Patches)
        patch.CurrentLOD = lod;
}

// Takes the levels row by row, as getCurrentLODOfPatches writes them. A list that is too short
// changes nothing, while a bad entry leaves just its own patch as it was.
void CTerrainSceneNode::setCurrentLODOfPatches(const std::vector<s32>& lods)
{
    if (lods.size() < TerrainData.Patches.size())
        return;
    for (std::size_t k = 0; k < TerrainData.Patches.size(); ++k)
        if (lods[k] >= -1 && lods[k] < TerrainData.MaxLOD)
            TerrainData.Patches[k].CurrentLOD = lods[k];
}

s32 CTerrainSceneNode::getCurrentLODOfPatches(std::vector<s32>& lods) const
{
    lods.clear();
    for (const STerrainPatch& patch : TerrainData.Patches)
        lods.push_back(patch.CurrentLOD);
    return s32(lods.size());
}

// Registration --------------------------------------------------------------------------------

bool CTerrainSceneNode::onRegisterSceneNode()
{
    if (!SceneManager || !SceneManager->getActiveCamera())
        return true;
    // Levels come first because the index pass reads them. That pass runs even when the camera
    // stood still, so levels set by hand in between reach the indices too.
    preRenderLODCalculations();
    preRenderIndicesCalculations();
    ForceRecalculation = false;
    return true;
}

void CTerrainSceneNode::preRenderLODCalculations()
{
    // Stands before the early return below, so a still camera does not keep the terrain from being
    // queued for drawing.
    SceneManager->registerNodeForRendering(this, Mesh->getMaterial(0), TerrainRenderData,
                                           ESNRP_AUTOMATIC, nullptr, ESNRP_NODE_LAYER);
    const ICameraSceneNode* camera = SceneManager->getActiveCamera();
    const core::vector3df p = camera->getAbsolutePosition();
    const core::vector3df d = camera->getTarget() - p;
    const f32 heading = wrapDegrees(std::atan2(d.X, d.Z) * core::RADTODEG);
    // The arctangent gives the angle from straight up, 0 to 180, and taking off 90 puts a level
    // view at 0. Straight down is 90; straight up is -90, wrapped to 270.
    const f32 pitch =
        wrapDegrees(std::atan2(std::sqrt(d.Z * d.Z + d.X * d.X), d.Y) * core::RADTODEG - 90.0f);
    const f32 fov = camera->getFOV();
    // The old values date from the last recalculation, not the last frame, so a slow drift adds up
    // until it passes a delta. A turn from 359.9 to 0.1 degrees reads as 359.8 and merely costs an
    // extra recalculation.
    if (!ForceRecalculation && std::fabs(pitch - OldCameraPitch) < CameraRotationDelta &&
        std::fabs(heading - OldCameraHeading) < CameraRotationDelta &&
        std::fabs(p.X - OldCameraPosition.X) < CameraMovementDelta &&
        std::fabs(p.Y - OldCameraPosition.Y) < CameraMovementDelta &&
        std::fabs(p.Z - OldCameraPosition.Z) < CameraMovementDelta &&
        std::fabs(fov - OldCameraFOV) < CameraFOVDelta)
        return;
    OldCameraPitch = pitch;
    OldCameraHeading = heading;
    OldCameraFOV = fov;
    OldCameraPosition = p;
    const core::aabbox3df& view = camera->getViewFrustum()->BoundingBox;
    const s32 levels = std::min(TerrainData.MaxLOD, s32(TerrainData.LODDistanceThreshold.size()));
    for (STerrainPatch& patch : TerrainData.Patches) {
        if (!SViewFrustum::boxesOverlap(view, patch.BoundingBox)) {
            patch.CurrentLOD = -1;
            continue;
        }
        if (levels <= 0)
            continue;
        const f32 distance = (p - patch.Center).getLengthSQ();
        patch.CurrentLOD = 0;
        // Searches from the coarsest level down and stops at the first threshold reached. With
        // entries 289, 1156 and 4624, a squared distance of 1600 fails level 2 and gets level 1.
        for (s32 level = levels - 1; level >= 0; --level)
            if (double(distance) >= TerrainData.LODDistanceThreshold[std::size_t(level)]) {
                patch.CurrentLOD = level;
                break;
            }
    }
}

void CTerrainSceneNode::preRenderIndicesCalculations()
{
    video::CPrimitiveStream& primitives = RenderBuffer->Primitives;
    IndexCount = 0;
    if (!primitives.IndexBuffer || !primitives.IndexBuffer->getData())
        return;
    // The buffer holds the whole terrain at level 0, the most any pass writes.
    const u64 cells = u64(TerrainData.CalcPatchSize), n = u64(TerrainData.PatchCount);
    // Six indices for the two triangles of a cell. With 16 cells and 8 patches a side this is
    // 98304 indices, or 196608 bytes at 16 bits.
    const u64 need = cells * cells * n * n * 6;
    u8* base = static_cast<u8*>(primitives.IndexBuffer->getData()) + primitives.Offset;
    if (primitives.IndexType == video::EIT_16BIT && need * 2 + primitives.Offset <= primitives.IndexBuffer->getSize())
        preRenderIndicesCalculationsDirect(reinterpret_cast<u16*>(base));
    else if (primitives.IndexType == video::EIT_32BIT && need * 4 + primitives.Offset <= primitives.IndexBuffer->getSize())
        preRenderIndicesCalculationsDirect(reinterpret_cast<u32*>(base));
}

// Packs the visible patches without gaps, so one draw of IndexCount indices covers them. There is
// no bounds check here; the caller has compared the worst case with the buffer size.
template <class T>
void CTerrainSceneNode::preRenderIndicesCalculationsDirect(T* indices)
{
    IndexCount = 0;
    const s32 n = TerrainData.PatchCount;
    for (s32 i = 0; i < n; ++i)
        for (s32 j = 0; j < n; ++j)
            if (TerrainData.Patches[std::size_t(j + i * n)].CurrentLOD >= 0)
                IndexCount += s32(writePatchIndices(indices + IndexCount, i, j));
}

// The patch's level must be 0 or more, as a shift by -1 is undefined. For 16 cells at level 2 the
// step is 4, giving 4 * 4 squares of two triangles and 96 indices.
template <class T>
u32 CTerrainSceneNode::writePatchIndices(T* out, s32 patchRow, s32 patchColumn) const
{
    const s32 patch = patchColumn + patchRow * TerrainData.PatchCount;
    const s32 lod = TerrainData.Patches[std::size_t(patch)].CurrentLOD;
    const u32 step = 1u << lod;
    const u32 cells = u32(TerrainData.CalcPatchSize);
    u32 count = 0;
    for (u32 z = 0; z < cells; z += step)
        for (u32 x = 0; x < cells; x += step) {
            const T a = T(getIndex(patchColumn, patchRow, patch, x, z));
            const T b = T(getIndex(patchColumn, patchRow, patch, x + step, z));
            const T c = T(getIndex(patchColumn, patchRow, patch, x, z + step));
            const T e = T(getIndex(patchColumn, patchRow, patch, x + step, z + step));
            out[count++] = c;
            out[count++] = a;
            out[count++] = e;
            out[count++] = e;
            out[count++] = a;
            out[count++] = b;
        }
    return count;
}

s32 CTerrainSceneNode::getIndex(s32 patchColumn, s32 patchRow, s32 patch, u32 vx, u32 vz) const
{
    const STerrainPatch& p = TerrainData.Patches[std::size_t(patch)];
    const u32 cells = u32(TerrainData.CalcPatchSize);
    const STerrainPatch* rowNeighbour = vz == cells ? p.Bottom : (vz == 0 ? p.Top : nullptr);
    // Of two neighbours the finer one moves its vertices, and a hidden one at -1 does not count as
    // coarser. Against a neighbour at level 2 the step is 4, so vx 5, 6 and 7 become 4 while 8
    // stays.
    if (rowNeighbour && rowNeighbour->CurrentLOD > p.CurrentLOD) {
        const u32 step = 1u << rowNeighbour->CurrentLOD;
        vx -= vx % step;
    }
    // A vx just snapped to 0 now counts as lying on the left edge. Its vz is then 0 or cells,
    // which stays put as long as the step divides the patch.
    const STerrainPatch* columnNeighbour = vx == 0 ? p.Left : (vx == cells ? p.Right : nullptr);
    if (columnNeighbour && columnNeighbour->CurrentLOD > p.CurrentLOD) {
        const u32 step = 1u << columnNeighbour->CurrentLOD;
        vz -= vz % step;
    }
    if (vx >= u32(TerrainData.PatchSize))
        vx = cells;
    if (vz >= u32(TerrainData.PatchSize))
        vz = cells;
    // Patches share border vertices, so they start cells apart, not PatchSize. With 129 a side and
    // 16 cells, row 2, column 1, vx 3 and vz 5 give 19 + 129 * 37 = 4792.
    return s32(u32(patchColumn) * cells + vx) +
           TerrainData.Size * s32(u32(patchRow) * cells + vz);
}

// Returns the number of indices written, -1 for arguments out of range, or -2 when lod is -1,
// meaning the current level, and the patch is hidden. The vector is sized for level 0, so callers
// must go by the returned count.
s32 CTerrainSceneNode::getIndicesForPatch(std::vector<u32>& indices, s32 patchRow,
                                          s32 patchColumn, s32 lod)
{
    const s32 n = TerrainData.PatchCount;
    if (patchRow < 0 || patchColumn < 0 || patchRow >= n || patchColumn >= n || lod < -1 ||
        lod >= TerrainData.MaxLOD)
        return -1;
    std::vector<s32> saved;
    if (lod >= 0) {
        getCurrentLODOfPatches(saved);
        // The whole terrain takes the level for a moment, so no neighbour is coarser and the edges
        // come out unmoved. The saved levels go back below.
        for (STerrainPatch& patch : TerrainData.Patches)
            patch.CurrentLOD = lod;
    } else if (TerrainData.Patches[std::size_t(patchColumn + patchRow * n)].CurrentLOD < 0) {
        return -2;
    }
    indices.resize(std::size_t(TerrainData.PatchSize) * std::size_t(TerrainData.PatchSize) * 6);
    const u32 count = writePatchIndices(indices.data(), patchRow, patchColumn);
    for (std::size_t k = 0; k < saved.size(); ++k)
        TerrainData.Patches[k].CurrentLOD = saved[k];
    return s32(count);
}

// Drawing -------------------------------------------------------------------------------------

void CTerrainSceneNode::render(void* renderData)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!isVisible() || !driver || !SceneManager->getActiveCamera() || !Mesh ||
        Mesh->getMeshBufferCount() == 0)
        return;
    // The render buffer already holds scaled and placed positions, so a node transform here would
    // apply them twice.
    driver->setTransform(video::ETS_WORLD, core::CMatrix4<f32>());
    const intrusive_ptr<video::CMaterial> material = Mesh->getMaterial(0);
    if (!renderData || !material || IndexCount <= 0)
        return;
    const u8 technique = material->getTechnique();
    const intrusive_ptr<video::CMaterialVertexAttributeMap> map = Mesh->getMaterialVertexAttributeMap(0);
    driver->setMaterial(material, technique, map ? map->getTechniqueMaps(technique) : nullptr);
    // Works on a copy, so the buffer's own stream keeps its full capacity as the count.
    video::CPrimitiveStream primitives = RenderBuffer->Primitives;
    primitives.IndexCount = u32(IndexCount);
    driver->draw(RenderBuffer->VertexStreams, primitives, RenderBuffer->getBindingSlot(), RenderBuffer);
}

} // namespace scene
} // namespace vantry
