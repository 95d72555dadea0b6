// IMeshCache: meshes by name. The scene manager looks a name up here before it loads a file
// and adds what it loads; mesh nodes find their mesh again by the name stored in their
// attributes. Four generating operations build a mesh with the geometry creator and store it
// under a name. Names given to addMesh and asked for by name are lower-cased ('A'..'Z' only);
// names given to setMeshFilename are stored as they are. Not found is null, -1 or false; no
// message. Counted (an implementation starts at 1, its creator's reference). Main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/dimension2d.h"
#include "engine/scene/IAnimatedMesh.h"
#include "engine/video/SColor.h"

namespace vantry {
namespace video {
class CImage;
} // namespace video

namespace scene {

class IMeshCache : public IReferenceCounted
{
public:
    // Adds an entry (name not null; mesh may be null) beside any entry of the same name.
    virtual void addMesh(const char* name, const intrusive_ptr<IAnimatedMesh>& mesh) = 0;
    // Removes the first entry holding that mesh (or whose frame 0 is that mesh); null: nothing.
    virtual void removeMesh(const intrusive_ptr<const IAnimatedMesh>& mesh) = 0;
    virtual void removeMesh(const intrusive_ptr<const IMesh>& mesh) = 0;
    virtual u32 getMeshCount() const = 0;
    // Index of the first entry holding the mesh (or whose frame 0 is it), or -1.
    virtual s32 getMeshIndex(const intrusive_ptr<const IAnimatedMesh>& mesh) const = 0;
    virtual s32 getMeshIndex(const intrusive_ptr<const IMesh>& mesh) const = 0;
    // The entry's mesh (a new reference), null when index >= the count.
    virtual intrusive_ptr<IAnimatedMesh> getMeshByIndex(u32 index) const = 0;
    // The mesh of the first entry (in name order) whose name is the lower-cased name, or null.
    virtual intrusive_ptr<IAnimatedMesh> getMeshByFilename(const char* name) const = 0;
    // The entry's name (owned by the cache, valid until the entry changes), or null.
    virtual const char* getMeshFilename(u32 index) const = 0;
    virtual const char* getMeshFilename(const intrusive_ptr<const IAnimatedMesh>& mesh) const = 0;
    virtual const char* getMeshFilename(const intrusive_ptr<const IMesh>& mesh) const = 0;
    // Renames the entry found as the matching lookup does (the name stored unchanged); false
    // when there is none.
    virtual bool setMeshFilename(u32 index, const char* name) = 0;
    virtual bool setMeshFilename(const intrusive_ptr<const IAnimatedMesh>& mesh,
                                 const char* name) = 0;
    virtual bool setMeshFilename(const intrusive_ptr<const IMesh>& mesh, const char* name) = 0;
    // True when getMeshByFilename(name) gives a mesh.
    virtual bool isMeshLoaded(const char* name) const = 0;
    // Releases every entry.
    virtual void clear() = 0;
    // Removes every entry whose mesh nobody but the cache holds, and entries without a mesh.
    virtual void clearUnusedMeshes() = 0;

    // The generating operations: null for a null name; the cached mesh when the name is
    // already loaded (the other arguments are not compared); else the generated mesh wrapped
    // in a new SAnimatedMesh and added under the name, or null (nothing added) when the
    // creator refuses the arguments.
    virtual intrusive_ptr<IAnimatedMesh>
    addHillPlaneMesh(u32 attributeMask, const char* name, const core::dimension2d<f32>& tileSize,
                     const core::dimension2d<u32>& tileCount,
                     const intrusive_ptr<video::CMaterial>& material,
                     const intrusive_ptr<video::CMaterialVertexAttributeMap>& map,
                     f32 hillHeight, const core::dimension2d<f32>& countHills,
                     const core::dimension2d<f32>& textureRepeatCount) = 0;
    // The engine has no terrain generator: a new name yields null and adds nothing.
    virtual intrusive_ptr<IAnimatedMesh>
    addTerrainMesh(const char* name, const intrusive_ptr<video::CImage>& texture,
                   const intrusive_ptr<video::CImage>& heightmap,
                   const core::dimension2d<f32>& stretchSize, f32 maxHeight,
                   const core::dimension2d<s32>& defaultVertexBlockSize) = 0;
    virtual intrusive_ptr<IAnimatedMesh>
    addArrowMesh(u32 attributeMask, const char* name, video::SColor shaftColor,
                 video::SColor headColor, u32 tessellationShaft, u32 tessellationHead,
                 f32 height, f32 shaftHeight, f32 shaftRadius, f32 headRadius) = 0;
    virtual intrusive_ptr<IAnimatedMesh> addSphereMesh(u32 attributeMask, const char* name,
                                                       f32 radius, u32 polyCountX,
                                                       u32 polyCountY) = 0;
};

} // namespace scene
} // namespace vantry
