// CSkinnedMesh: a model mesh deformed by a skeleton. It wraps the source mesh that its skin
// controller names (a static or a morphing model mesh) and draws, for each source buffer, a
// proxy buffer whose positions and normals follow the joints: skinned on the CPU into memory
// the driver lends, or in the vertex shader from a palette of the joints (bone texture, matrix
// or dual-quaternion palette), chosen per buffer from the material technique current at the
// time (the shaders written for a model decide how it is skinned).
//
// The joints are the scene nodes of the same instantiated model whose scope ids the skin
// lists, found under the node the mesh is attached to (the root does that once the scene is
// complete). Skinned vertices are in world space, so the world transformation of a skinned
// buffer is the identity. Made only by the factory's createSkin; counted from 0. A skin whose
// records do not fit (see CSkinData) or whose source names nothing gives no mesh. At most 32
// buffers (one bit each in PreparedBuffers): a source with more draws its first 32.
// Main thread only.
#pragma once

#include "engine/collada/CColladaSkinData.h"
#include "engine/collada/IColladaSkinTechnique.h"
#include "engine/collada/IColladaSkinnedMesh.h"

#include <memory>

namespace vantry {
namespace collada {

class CSkinnedMesh : public ISkinnedMesh
{
public:
    enum E_TECHNIQUE
    {
        ET_BONE_TEXTURE = 0,
        ET_MATRIX_PALETTE,
        ET_QUATERNION_PALETTE,
        ET_SOFTWARE,
        ET_COUNT
    };

    // Builds the source mesh; check isValid (false: logged, nothing to draw).
    CSkinnedMesh(const CColladaDatabase& db, video::IVideoDriver* driver,
                 const SController& controller, CRootSceneNode* root);
    ~CSkinnedMesh() override;

    bool isValid() const { return Valid; }

    // Remembers the node under which the joints are looked up and marks everything dirty.
    void attach(scene::ISceneNode* node);
    void attach(CRootSceneNode* root) override;
    void detachRoot(CRootSceneNode* root) override;

    // Skinned meshes are not cloned: null.
    intrusive_ptr<scene::IMesh> clone() const override { return nullptr; }
    u32 getMeshBufferCount() const override { return u32(Buffers.size()); }
    // The proxy buffer (null until a technique was initialised on the buffer, or i too large).
    intrusive_ptr<scene::CMeshBuffer> getMeshBuffer(u32 i) const override;
    intrusive_ptr<video::CMaterial> getMaterial(u32 i) const override;
    intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32 i) const override;
    // Stores both and hands them to the source; the next use chooses the technique again.
    void setMaterial(u32 i, const intrusive_ptr<video::CMaterial>& material,
                     const intrusive_ptr<video::CMaterialVertexAttributeMap>& map) override;
    // The world box from the joints once animated or attached; the source's before.
    const core::aabbox3df& getBoundingBox() const override;
    void computeBoundingBox() const;

    int getType() const override { return 2; }
    void onAnimate(u32 timeMs) override;
    u32 onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver* driver,
                                    u32 buffer) override;
    void releaseProcessBuffer(video::IVideoDriver* driver, u32 buffer) override;
    // Initialises the source (always kept memory) and every buffer's technique.
    void init(video::IVideoDriver* driver, bool perDraw) override;

    void updateTechnique(u32 buffer) override;
    void skin(u32 buffer) override;
    bool needOutputBuffer() override;
    void setIsSkinningEnabled(bool enable) override;
    // With skinning off (and buffer 0 not prepared): matrix x bind shape; else the identity.
    core::CMatrix4<f32> getTransform(const core::CMatrix4<f32>& matrix) const override;

    const intrusive_ptr<IMesh>& getSourceMesh() const { return Source; }
    const CSkinData& getSkinData() const { return Skin; }
    detail::SSkinCache& getCache() { return Cache; }
    const detail::SSkinBuffer& getSkinBuffer(u32 i) const { return Buffers[i]; }
    detail::IColladaSkinTechnique* getTechnique(E_TECHNIQUE t) const { return Techniques[t].get(); }

private:
    bool instanciateMesh(video::IVideoDriver* driver, CRootSceneNode* root);
    // Chooses buffer i's technique for its material's current technique.
    void reverifySkinTechnique(detail::SSkinBuffer& buffer);
    void initTechnique(u32 i, video::IVideoDriver* driver);
    scene::CMeshBuffer* sourceBuffer(u32 i) const;

    const SController* Controller = nullptr;
    CSkinData Skin;
    bool Valid = false;
    bool PerDraw = false;
    bool SourceReleasePending = false;
    // The proxy itself was lent memory at the last EPBS_RENDER preparation.
    bool OwnReleasePending = false;
    mutable core::aabbox3df Box{core::vector3df(-1, -1, -1), core::vector3df(1, 1, 1)};
    std::unique_ptr<detail::IColladaSkinTechnique> Techniques[ET_COUNT];
    std::vector<detail::SSkinBuffer> Buffers;
    intrusive_ptr<IMesh> Source;
    scene::ISceneNode* AttachedNode = nullptr;
    // The root while it queues this mesh for attaching (told when the root goes first).
    CRootSceneNode* Root = nullptr;
    mutable detail::SSkinCache Cache;
};

} // namespace collada
} // namespace vantry
