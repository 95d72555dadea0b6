// IShadowVolumeSceneNode: the stencil shadow-volume node's interface and the owner of the
// material all shadow volumes share: the "ShadowVolume" effect of "ShadowVolume.bdae", built by
// the first node (setupMaterials) and released with the last (unSetupMaterials). The scene
// manager reads the material and its zone-drawing technique to darken the shadowed area after
// the volumes are drawn. Main thread only.
#pragma once

#include "engine/scene/ISceneNode.h"
#include "engine/video/CMaterial.h"

namespace vantry {

namespace io {
class IReadFile;
} // namespace io

namespace video {
class IVideoDriver;
} // namespace video

namespace scene {

class IMesh;

// Bits of a shadow volume's type: 0x0F static mesh, 0xAA depth fail (caps), 0xCC silhouette.
enum E_SHADOW_VOLUME_TYPE : u8
{
    ESVT_STATIC_FACING = 0x01,
    ESVT_STATIC_FACING_ZFAIL = 0x02,
    ESVT_STATIC_SILHOUETTE = 0x04,
    ESVT_STATIC_SILHOUETTE_ZFAIL = 0x08,
    ESVT_FACING = 0x10,
    ESVT_FACING_ZFAIL = 0x20,
    ESVT_SILHOUETTE = 0x40,
    ESVT_SILHOUETTE_ZFAIL = 0x80
};

class IShadowVolumeSceneNode : public ISceneNode
{
public:
    using ISceneNode::ISceneNode;
    explicit IShadowVolumeSceneNode(s32 id)
        : ISceneNode(id, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1),
                     core::vector3df(1, 1, 1))
    {
    }

    // Replaces the mesh whose shadow is cast (one reference held) and asks for a rebuild.
    virtual void setShadowMesh(const intrusive_ptr<const IMesh>& mesh) = 0;
    // Rebuilds the volumes from the driver's current dynamic lights; owners call it once per
    // drawn frame.
    virtual void updateShadowVolumes() = 0;
    // Shadow volumes are never read back: false.
    virtual bool load(io::IReadFile* file) = 0;
    // Writes the current volumes to a shadow-volume file; the bytes written, 0 when nothing was.
    virtual u32 save(const char* fileName, bool flag, const core::CMatrix4<f32>& transform) = 0;

    // The first call builds the shared material, later ones count; every call needs its
    // unSetupMaterials.
    static void setupMaterials(video::IVideoDriver* driver);
    static void unSetupMaterials();

    // The material shared by all shadow volumes (null until one is built) and the indices of
    // its techniques (255 when the effect lacks one).
    static intrusive_ptr<video::CMaterial> Material;
    static u32 MaterialCount;
    static u8 TechniqueZPass[2];
    static u8 TechniqueZFail[2];
    static u8 TechniqueDraw;
};

} // namespace scene
} // namespace vantry
