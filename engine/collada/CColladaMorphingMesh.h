// collada::CMorphingMesh: the mesh of a morph controller: a base mesh and target meshes whose
// positions and normals are blended by weights into vertex streams of its own; everything else
// of each buffer (indices, texture coordinates, colours) is the base buffer's. The blend is
// written into process buffers the driver lends through the preparation protocol (EPBS_REGISTER,
// EPBS_RENDER, releaseProcessBuffer). Weights start with the file's values; weight animation
// writes them in place (getWeight gives the address, fixed once the mesh is built) and they take
// effect at the next blend. Normalised method: the base weight is 1 minus the target weights;
// relative: 1. Registered with its root's morphing-mesh list while both live. Inputs that lack
// a buffer or the vertices of the base's range, or whose positions or normals are not three
// floats, are skipped for that buffer (logged once). Counted from 0. Main thread only.
#pragma once

#include "engine/collada/CColladaMesh.h"

#include <vector>

namespace vantry {
namespace collada {

struct SMorph;

class CMorphingMesh : public IMesh
{
public:
    typedef CMesh::SBuffer SBuffer;
    struct STarget
    {
        intrusive_ptr<IMesh> Mesh;
        f32 Weight = 0.f;
    };

    // Built by the factory; isValid() is false when the base could not be built.
    CMorphingMesh(const CColladaDatabase& db, video::IVideoDriver* driver,
                  const SController* controller, CRootSceneNode* root);
    ~CMorphingMesh() override;
    CMorphingMesh(const CMorphingMesh&) = delete;
    CMorphingMesh& operator=(const CMorphingMesh&) = delete;

    bool isValid() const { return !Targets.empty() && Targets[0].Mesh; }

    // Morphing meshes are not cloned.
    intrusive_ptr<scene::IMesh> clone() const override { return nullptr; }
    u32 getMeshBufferCount() const override { return u32(Buffers.size()); }
    intrusive_ptr<scene::CMeshBuffer> getMeshBuffer(u32 i) const override;
    intrusive_ptr<video::CMaterial> getMaterial(u32 i) const override;
    intrusive_ptr<video::CMaterialVertexAttributeMap>
    getMaterialVertexAttributeMap(u32 i) const override;
    // Sets material and map i on the base mesh, then on this mesh's entry i.
    void setMaterial(u32 i, const intrusive_ptr<video::CMaterial>& material,
                     const intrusive_ptr<video::CMaterialVertexAttributeMap>& map) override;
    const core::aabbox3d<f32>& getBoundingBox() const override;
    void setBoundingBox(const core::aabbox3d<f32>&) override {}
    int getType() const override { return 1; }
    u32 onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver* driver,
                                    u32 buffer) override;
    void releaseProcessBuffer(video::IVideoDriver* driver, u32 buffer) override;
    void init(video::IVideoDriver* driver, bool perDraw) override;
    void detachRoot(CRootSceneNode* root) override;

    // The weight of target k (0 is the first target, not the base); null past the targets.
    f32* getWeight(u32 k);
    u32 getTargetCount() const { return Targets.empty() ? 0 : u32(Targets.size() - 1); }
    const std::vector<STarget>& getTargets() const { return Targets; }

    // Blends buffer i into this mesh's streams now (the streams must point at memory).
    void morphBuffer(u32 i);

    std::bitset<32> DirtyBuffers;

private:
    u32 preparationMask(u32 i) const;

    std::vector<SBuffer> Buffers;
    std::vector<STarget> Targets; // 0: the base
    const SMorph* Morph = nullptr;
    CRootSceneNode* Root = nullptr;
    bool Warned = false;
};

// Writes count vectors of three floats: weight x source (0: nothing; 1: a copy).
void setWeightedVertex(u8* destination, u32 destinationStride, const u8* source,
                       u32 sourceStride, f32 weight, u32 count);
// Adds weight x source to count vectors (0: nothing; 1: the plain vectors).
void addWeightedVertex(u8* destination, u32 destinationStride, const u8* source,
                       u32 sourceStride, f32 weight, u32 count);

} // namespace collada
} // namespace vantry
