// CTerrainSceneNode: a heightmap terrain. The grid comes from an image (one vertex per pixel
// of its width, height = the pixel's luminance) and is kept twice: the data buffer in the
// terrain's own coordinates (row as X, image height as Y, column as Z) and the render buffer
// with the terrain's scale, rotation and position applied, drawn with the identity world
// transform. The grid is cut into square patches whose level of detail follows the distance
// to the active camera; every frame the render buffer's indices are rewritten from the patch
// levels, with the edges between patches of different levels closed.
// The node's own transformation stays as constructed: the setters move the vertices instead.
// Heightmaps are at most MaxHeightMapSize pixels wide. Main thread only.
#pragma once

#include "engine/scene/ISceneNode.h"
#include "engine/video/SColor.h"

#include <vector>

namespace vantry {

namespace io {
class IFileSystem;
class IReadFile;
} // namespace io

namespace video {
class CImage;
class CMaterial;
class IVideoDriver;
} // namespace video

namespace scene {

class CMesh;
class CMeshBuffer;

// Vertices along a patch edge.
enum E_TERRAIN_PATCH_SIZE
{
    ETPS_9 = 9,
    ETPS_17 = 17,
    ETPS_33 = 33,
    ETPS_65 = 65,
    ETPS_129 = 129
};

struct STerrainPatch
{
    // -1: not visible, not drawn.
    s32 CurrentLOD = -1;
    core::aabbox3df BoundingBox{core::vector3df(-1, -1, -1), core::vector3df(1, 1, 1)};
    core::vector3df Center{0, 0, 0};
    // Neighbours, null at the grid's border.
    STerrainPatch* Top = nullptr;    // previous row
    STerrainPatch* Bottom = nullptr; // next row
    STerrainPatch* Right = nullptr;  // next column
    STerrainPatch* Left = nullptr;   // previous column
};

struct STerrainData
{
    s32 Size = 0;
    core::vector3df Position{0, 0, 0};
    core::quaternion Rotation{0, 0, 0, 1};
    core::vector3df RotationPivot{0, 0, 0};
    core::vector3df Scale{1, 1, 1};
    core::vector3df Center{0, 0, 0};
    s32 PatchSize = 17;
    s32 CalcPatchSize = 16;
    s32 PatchCount = 0;
    s32 MaxLOD = 0;
    core::aabbox3df BoundingBox{core::vector3df(99999.9f, 99999.9f, 99999.9f),
                                core::vector3df(-99999.9f, -99999.9f, -99999.9f)};
    // One squared camera distance per level.
    std::vector<double> LODDistanceThreshold;
    // PatchCount x PatchCount, index = column + row * PatchCount.
    std::vector<STerrainPatch> Patches;
};

class CTerrainSceneNode : public ISceneNode
{
public:
    // The widest heightmap accepted: wider images would need vertex buffers past 32-bit sizes.
    static const s32 MaxHeightMapSize = 4097;
    // The height getHeight reports outside the grid.
    static constexpr f32 OutsideHeight = -999999.9f;

    // vertexAttributeMask: one bit per vertex attribute (position is always added); the terrain
    // fills position, TexCoord0, TexCoord1, Normal and Color0 where the mask has them.
    CTerrainSceneNode(const intrusive_ptr<io::IFileSystem>& fileSystem, s32 id,
                      u32 vertexAttributeMask, s32 maxLOD, E_TERRAIN_PATCH_SIZE patchSize,
                      const core::vector3df& position, const core::quaternion& rotation,
                      const core::vector3df& scale);
    ~CTerrainSceneNode() override;

    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    const core::aabbox3df& getBoundingBox() const override { return TerrainData.BoundingBox; }
    // The box of one patch; an empty box at the origin outside the grid.
    const core::aabbox3df& getBoundingBox(s32 patchRow, s32 patchColumn) const;
    intrusive_ptr<video::CMaterial> getMaterial(unsigned int index) const override;
    u32 getMaterialCount() const override;
    // Gives the terrain's mesh buffer its material (the attribute map is built for the
    // render buffer's streams); the terrain draws nothing while it has none.
    void setMaterial(const intrusive_ptr<video::CMaterial>& material);

    const core::vector3df& getScale() const override { return TerrainData.Scale; }
    void setScale(const core::vector3df& scale) override;
    const core::quaternion& getRotation() const override { return TerrainData.Rotation; }
    void setRotation(const core::quaternion& rotation) override;
    const core::vector3df& getPosition() const override { return TerrainData.Position; }
    void setPosition(const core::vector3df& position) override;
    void setRotationPivot(const core::vector3df& pivot);
    E_SCENE_NODE_TYPE getType() const override { return ESNT_TERRAIN; }

    ISceneNode* clone() override { return clone(nullptr); }
    // A terrain of LOD count 4 and patch size 17 over the same heightmap file and materials.
    // Added to parent (this node's parent when null) when there is one, else returned with
    // its creation reference.
    virtual ISceneNode* clone(ISceneNode* parent);
    virtual const intrusive_ptr<CMeshBuffer>& getRenderBuffer() const { return RenderBuffer; }
    const intrusive_ptr<CMesh>& getMesh() const { return Mesh; }

    // Heightmap loading. False for a null file, an unreadable image (logged) or an image wider
    // than MaxHeightMapSize (logged); the terrain then keeps its state.
    bool loadHeightMap(io::IReadFile* file, video::SColor fillColor, s32 smoothingPasses);
    // Raw heightmaps are not read: always false.
    bool loadHeightMapRAW(io::IReadFile* file, s32 bitsPerPixel, video::SColor fillColor,
                          s32 smoothingPasses);
    void smoothTerrain(const intrusive_ptr<CMeshBuffer>& buffer, s32 passes);
    void calculateNormals(const intrusive_ptr<CMeshBuffer>& buffer);
    // Texture coordinates of the render buffer for a tiling factor; tiling2 0 repeats tiling1.
    void scaleTexture(f32 tiling1, f32 tiling2);
    const char* getHeightMapFileName() const { return HeightmapFile.c_str(); }

    // The terrain height under a world point; OutsideHeight off the grid.
    f32 getHeight(f32 x, f32 z) const;

    // Level of detail. Patch arguments outside the grid change nothing.
    void setLODOfPatch(s32 patchRow, s32 patchColumn, s32 lod);
    void setCurrentLODOfPatches(s32 lod);
    // Element k for patch k; a shorter vector changes nothing.
    void setCurrentLODOfPatches(const std::vector<s32>& lods);
    s32 getCurrentLODOfPatches(std::vector<s32>& lods) const;
    // Replaces the automatic threshold of one level by distance squared and stops the
    // automatic thresholds for good; false for a level that has no threshold (also before the
    // first load).
    bool overrideLODDistance(s32 lod, double distance);
    // The indices of one patch at lod (-1: its current level); the count, -1 for bad
    // arguments, -2 for a patch not drawn.
    s32 getIndicesForPatch(std::vector<u32>& indices, s32 patchRow, s32 patchColumn, s32 lod);
    // Indices written by the last index pass.
    s32 getIndexCount() const { return IndexCount; }
    const STerrainData& getTerrainData() const { return TerrainData; }

    void preRenderLODCalculations();
    void preRenderIndicesCalculations();
    s32 getIndex(s32 patchColumn, s32 patchRow, s32 patch, u32 vx, u32 vz) const;

protected:
    void createPatches();
    void calculatePatchData();
    void calculateDistanceThresholds(bool scaleChanged);
    void applyTransformation();
    template <class T>
    void preRenderIndicesCalculationsDirect(T* indices);
    template <class T>
    u32 writePatchIndices(T* out, s32 patchRow, s32 patchColumn) const;
    bool makeVertexBuffers(video::IVideoDriver* driver, u64 vertices);
    void fillDataBuffer(const video::CImage& image, video::SColor fillColor);
    void fillRenderBuffer();
    bool makeIndexBuffer(video::IVideoDriver* driver);
    void rebuildAttributeMap();

    STerrainData TerrainData;
    intrusive_ptr<CMesh> Mesh;
    intrusive_ptr<CMeshBuffer> RenderBuffer;
    s32 IndexCount = 0;
    bool ThresholdsOverridden = false;
    bool DefaultPivot = true;
    bool ForceRecalculation = false;
    core::vector3df OldCameraPosition{-99999.9f, -99999.9f, -99999.9f};
    f32 OldCameraPitch = -99999.9f;
    f32 OldCameraHeading = -99999.9f;
    f32 OldCameraFOV = 0.0f;
    f32 CameraMovementDelta = 10.0f;
    f32 CameraRotationDelta = 1.0f;
    f32 CameraFOVDelta = 0.1f;
    f32 TCoordScale1 = 1.0f;
    f32 TCoordScale2 = 1.0f;
    core::stringc HeightmapFile;
    intrusive_ptr<io::IFileSystem> FileSystem;
};

} // namespace scene
} // namespace vantry
