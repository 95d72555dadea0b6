// The part the two model-file particle nodes share, over their particle record: the owned
// system, the billboard quad and index buffer shared by all nodes of the class, registration,
// drawing and the bounding box. The shared index buffer holds as many quads as the largest
// capacity any node of the class asked for (after the newer set's variation), 16384 at most,
// and "no limit" asks for that ceiling; the bake never draws past it. Main thread only.
#pragma once

#include "engine/ps/collada/IParticleSystemSceneNode.h"

namespace vantry {
namespace collada {

template <class T>
class TParticleSystemNode : public IParticleSystemSceneNode
{
public:
    TParticleSystemNode(const CColladaDatabase& database, const res::vector<res::String>* nodes,
                        CRootSceneNode* root);
    ~TParticleSystemNode() override;

    u32 getParticleCount() const override { return System ? System->size() : 0; }
    ps::SPParameter getParticleSystemParameter(const char* name) override;
    bool onRegisterSceneNode() override;
    void onAnimate(u32 timeMs) override;
    void render(void*) override;
    const core::aabbox3df& getBoundingBox() const override;
    const core::aabbox3df& getTransformedBoundingBox() const override;

    ps::IParticleSystem<T>* getSystem() const { return System.get(); }
    // Releases the class's shared quad and index buffer; the next billboard node makes them
    // again. Nodes that use them keep their own references.
    static void deleteSharedBuffer();
    static intrusive_ptr<scene::CMeshBuffer> BillboardMeshBuffer;
    static intrusive_ptr<video::IBuffer> OutBillboardIndexBuffer;
    static u32 BillboardMaxParticles;

protected:
    // The common steps of initParticleSystem once the system exists.
    void setUpBuffers(video::IVideoDriver* driver, bool billboards);
    // Grows the shared index buffer to the system's (varied) capacity.
    void growSharedIndices();
    // Binds tracks and the material, initialises the system, then sizes the shared indices.
    void initSystem();
    // The key data at the start of the first clip, from the streaming manager (streamed
    // segments are read and held); null when the file has none or it cannot be read.
    const CAnimationData* fetchKeyData();
    // Before each update: the classic node follows its parent, the newer one the camera.
    virtual void beforeUpdate() {}
    const core::CMatrix4<f32> cameraView() const;

    std::unique_ptr<ps::IParticleSystem<T>> System;
    bool Billboard = false;
    video::IVideoDriver* Driver = nullptr;
    u32 VertexAttributeMask = 0;
    core::CMatrix4<f32>* ViewMatrix = nullptr;
    core::aabbox3df* BBox = nullptr;
};

// Both instantiations (with the shared buffers) live in TParticleSystemNode.cpp.
extern template class TParticleSystemNode<ps::SParticle>;
extern template class TParticleSystemNode<ps::VNPSParticle>;

} // namespace collada
} // namespace vantry
