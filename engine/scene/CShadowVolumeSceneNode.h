// CShadowVolumeSceneNode: stencil shadows cast by the mesh of its parent node. Each update
// builds, for every shadow-casting dynamic light and every mesh buffer of the shadow mesh, one
// volume of triangles in the parent's object space: the lit faces' edges extruded away from
// the light (all of them, or only the silhouette found through the mesh connectivity), with
// front and back caps for the depth-fail method. In the shadow-volume pass the volumes are
// drawn twice with colour writes off, once per stencil technique of the shared material; the
// scene manager then darkens the stenciled zone.
// Volume slots keep their arrays and buffers between updates and only grow. Volumes index
// their vertices with 16 bits: mesh buffers of more than 32767 vertices or with 32-bit indices
// cast no shadow (logged once per node). The current volumes can be written to a file with the
// magic "STSV" (save); they are never read back. Main thread only.
#pragma once

#include "engine/core/SAllocator.h"
#include "engine/scene/CMeshConnectivity.h"
#include "engine/scene/IShadowVolumeSceneNode.h"
#include "engine/video/CLight.h"
#include "engine/video/CPrimitiveStream.h"

#include <memory>
#include <utility>
#include <vector>

namespace vantry {

namespace io {
class IWriteFile;
} // namespace io
namespace os {
enum E_ENDIAN : u32;
} // namespace os
namespace video {
class CVertexStreams;
} // namespace video

namespace scene {

class CShadowVolumeSceneNode : public IShadowVolumeSceneNode
{
public:
    // The lit faces and silhouette edges of one mesh buffer under one light.
    struct SSilhouette : public CMeshConnectivity
    {
        explicit SSilhouette(const intrusive_ptr<const CMeshBuffer>& buffer);
        // Lit flags of every face, then the edges between a lit face and an unlit one (or no
        // other face), each oriented as in its lit face.
        void createSilhouette(const core::vector3df& light, video::E_LIGHT_TYPE type,
                              const intrusive_ptr<const CMeshBuffer>& buffer);

        std::vector<std::pair<u16, u16>> SilhouetteEdges;
        std::vector<u8> Lit;
    };

    // One volume slot. Vertex slot 2k holds vertex k of the mesh buffer, 2k + 1 its extruded
    // copy; the buffers lie over the arrays (client memory, drawn as they are).
    struct SShadowVolume
    {
        SShadowVolume();
        ~SShadowVolume();
        SShadowVolume(const SShadowVolume&) = delete;
        SShadowVolume& operator=(const SShadowVolume&) = delete;

        std::unique_ptr<SSilhouette> Silhouette;
        core::vector3df Light{0, 0, 0};
        std::vector<core::vector3df> Vertices;
        std::vector<u16> Indices;
        u32 IndexCount = 0;
        u32 VertexSlots = 0;
        intrusive_ptr<video::CVertexStreams> VertexStreams;
        intrusive_ptr<video::IBuffer> VertexBuffer;
        intrusive_ptr<video::IBuffer> IndexBuffer;
        video::CPrimitiveStream Primitives;
        u16 RangeStart = 0xFFFF;
        u16 RangeEnd = 0;
        // The mesh buffer the slot served last; a slot that changes buffer drops its silhouette.
        const CMeshBuffer* Source = nullptr;
    };

    // extrusion: how far volumes reach away from the light.
    CShadowVolumeSceneNode(video::IVideoDriver* driver, const intrusive_ptr<const IMesh>& mesh,
                           s32 id, E_SHADOW_VOLUME_TYPE type, f32 extrusion);
    ~CShadowVolumeSceneNode() override;

    bool onRegisterSceneNode() override;
    // Render data 1 draws the first stencil pass, 2 the second.
    void render(void* renderData) override;
    const core::aabbox3df& getBoundingBox() const override { return BBox; }
    E_SCENE_NODE_TYPE getType() const override { return ESNT_SHADOW_VOLUME; }
    void setShadowMesh(const intrusive_ptr<const IMesh>& mesh) override;
    // Without a parent (whose object space the volumes are in) nothing is built.
    void updateShadowVolumes() override;
    bool load(io::IReadFile* file) override;
    u32 save(const char* fileName, bool flag, const core::CMatrix4<f32>& transform) override;
    // Writes the volumes for the current lights in world space; endian EE_BIG reverses every
    // multi-byte field. 0 with nothing written when flag is false or the volumes pass the
    // format's 16-bit indices (logged); 0 too when the file takes only part of the image.
    virtual u32 save(io::IWriteFile* file, bool flag, const core::CMatrix4<f32>& transform,
                     os::E_ENDIAN endian);

    void SetBiasFactor(f32 bias) { BiasFactor = bias; }
    u32 getVolumesInUse() const { return VolumesInUse; }
    const SShadowVolume& getVolume(u32 i) const { return *Volumes[i]; }
    bool isDepthFail() const { return DepthFail; }

    // The extruded copy of vertex: directional lights pass the direction times the extrusion
    // distance; point and spot lights extrude away from the light (normalising the direction
    // when normalise is set).
    core::vector3df getProjectedVertex(const core::vector3df& vertex, const core::vector3df& light,
                                       video::E_LIGHT_TYPE type, bool normalise) const;

protected:
    void createShadowVolume(const intrusive_ptr<const CMeshBuffer>& buffer,
                            const core::vector3df& light, video::E_LIGHT_TYPE type);
    void createFacingTriangleVolume(const u16* indices, u32 faceCount, const core::vector3df& light,
                                    video::E_LIGHT_TYPE type, SShadowVolume* volume, bool depthFail);
    void createSilhouetteVolume(const intrusive_ptr<const CMeshBuffer>& buffer, const u16* indices,
                                u32 faceCount, const core::vector3df& light,
                                video::E_LIGHT_TYPE type, SShadowVolume* volume, bool depthFail);

private:
    SShadowVolume* takeSlot(u32 vertexCount, u32 faceCount, bool& reallocated);
    void emitCaps(SShadowVolume& v, u32 a, u32 b, u32 c, const core::vector3df& ls,
                  video::E_LIGHT_TYPE type);
    void emitSide(SShadowVolume& v, u32 p, u32 q, const core::vector3df& ls,
                  video::E_LIGHT_TYPE type, bool normalise);
    void updateStreams(SShadowVolume& v, video::IVideoDriver* driver);

    std::vector<std::unique_ptr<SShadowVolume>> Volumes;
    intrusive_ptr<const IMesh> ShadowMesh;
    std::vector<u16> Edges;
    u32 VolumesInUse = 0;
    core::aabbox3df BBox{core::vector3df(-1, -1, -1), core::vector3df(1, 1, 1)};
    f32 Extrusion = 0.0f;
    bool Static = false;
    bool Rebuild = false;
    bool DepthFail = false;
    bool UseSilhouette = false;
    f32 BiasFactor = 0.5f;
    video::IVideoDriver* Driver = nullptr;
    bool LoggedUnsupported = false;
};

} // namespace scene
} // namespace vantry
