// CMeshCache: the engine's mesh cache. Entries (name, animated mesh) are kept in ascending name
// order, the names compared byte by byte as signed chars (bytes 0x80..0xFF sort before ASCII),
// with the engine's heap sort after each addition or rename; names are found by binary search,
// meshes by a linear walk. Equal names may occur more than once. The driver is used only by the
// generating operations and is not counted. Starts at count 1. Main thread only.
#pragma once

#include "engine/core/SAllocator.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/IMeshCache.h"

#include <vector>

namespace vantry {
namespace video {
class IVideoDriver;
} // namespace video

namespace scene {

class CMeshCache : public IMeshCache
{
public:
    struct MeshEntry
    {
        core::stringc Name;
        intrusive_ptr<IAnimatedMesh> Mesh;

        // Signed byte order of the names; a prefix sorts first. The mesh plays no part.
        bool operator<(const MeshEntry& other) const;
    };

    explicit CMeshCache(video::IVideoDriver* driver);
    // Releases every entry, first entry first.
    ~CMeshCache() override;

    void addMesh(const char* name, const intrusive_ptr<IAnimatedMesh>& mesh) override;
    void removeMesh(const intrusive_ptr<const IAnimatedMesh>& mesh) override;
    void removeMesh(const intrusive_ptr<const IMesh>& mesh) override;
    u32 getMeshCount() const override { return u32(Meshes.size()); }
    s32 getMeshIndex(const intrusive_ptr<const IAnimatedMesh>& mesh) const override;
    s32 getMeshIndex(const intrusive_ptr<const IMesh>& mesh) const override;
    intrusive_ptr<IAnimatedMesh> getMeshByIndex(u32 index) const override;
    intrusive_ptr<IAnimatedMesh> getMeshByFilename(const char* name) const override;
    const char* getMeshFilename(u32 index) const override;
    const char* getMeshFilename(const intrusive_ptr<const IAnimatedMesh>& mesh) const override;
    const char* getMeshFilename(const intrusive_ptr<const IMesh>& mesh) const override;
    bool setMeshFilename(u32 index, const char* name) override;
    bool setMeshFilename(const intrusive_ptr<const IAnimatedMesh>& mesh,
                         const char* name) override;
    bool setMeshFilename(const intrusive_ptr<const IMesh>& mesh, const char* name) override;
    bool isMeshLoaded(const char* name) const override;
    void clear() override;
    void clearUnusedMeshes() override;

    intrusive_ptr<IAnimatedMesh>
    addHillPlaneMesh(u32 attributeMask, const char* name, const core::dimension2d<f32>& tileSize,
                     const core::dimension2d<u32>& tileCount,
                     const intrusive_ptr<video::CMaterial>& material,
                     const intrusive_ptr<video::CMaterialVertexAttributeMap>& map,
                     f32 hillHeight, const core::dimension2d<f32>& countHills,
                     const core::dimension2d<f32>& textureRepeatCount) override;
    intrusive_ptr<IAnimatedMesh>
    addTerrainMesh(const char* name, const intrusive_ptr<video::CImage>& texture,
                   const intrusive_ptr<video::CImage>& heightmap,
                   const core::dimension2d<f32>& stretchSize, f32 maxHeight,
                   const core::dimension2d<s32>& defaultVertexBlockSize) override;
    intrusive_ptr<IAnimatedMesh>
    addArrowMesh(u32 attributeMask, const char* name, video::SColor shaftColor,
                 video::SColor headColor, u32 tessellationShaft, u32 tessellationHead,
                 f32 height, f32 shaftHeight, f32 shaftRadius, f32 headRadius) override;
    intrusive_ptr<IAnimatedMesh> addSphereMesh(u32 attributeMask, const char* name, f32 radius,
                                               u32 polyCountX, u32 polyCountY) override;

private:
    // The position of the first entry whose name is not less than name (the name as given).
    u32 lowerBound(const core::stringc& name) const;
    s32 findFrame0(const IMesh* mesh) const;
    s32 findMesh(const IAnimatedMesh* mesh) const;
    bool rename(s32 index, const char* name);
    void sortEntries();
    // Steps 2 to 5 of the generating operations.
    intrusive_ptr<IAnimatedMesh> storeGenerated(const char* name,
                                                const intrusive_ptr<CMesh>& generated);

    std::vector<MeshEntry, core::SAllocator<MeshEntry>> Meshes;
    video::IVideoDriver* Driver = nullptr;
};

} // namespace scene
} // namespace vantry
