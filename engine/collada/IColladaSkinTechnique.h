// IColladaSkinTechnique: one way of skinning a buffer of a skinned mesh: on the CPU into memory
// the driver lends (CColladaSoftwareSkinTechnique), or in the vertex shader from a palette that
// the technique hands to the buffer's material (matrices, dual quaternions or a bone texture).
// A skinned mesh owns four techniques, chooses one per buffer from its material's technique, and
// shares one SSkinCache between them, so each palette and the box are rebuilt at most once a
// frame whichever technique asks first (dirty bits). Not counted: the mesh deletes them.
//
// Shared work lives here: the joint pointers (the joints' absolute transformations, looked up by
// scope id under the attached node), the matrix palette, the world box and the proxy buffer,
// whose SkinIndices and SkinWeights streams read the skin record's one skin-data buffer.
// Main thread only.
#pragma once

#include "engine/collada/CColladaSkinData.h"
#include "engine/collada/ColladaSkinning.h"
#include "engine/collada/IColladaMesh.h"
#include "engine/core/aabbox3d.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CMaterialRenderer.h"

#include <vector>

namespace vantry {
namespace scene {
class ISceneNode;
}
namespace video {
class ITexture;
class IVideoDriver;
} // namespace video
namespace collada {

class CResFile;

namespace detail {

class IColladaSkinTechnique;

// The state of one buffer of a skinned mesh.
struct SSkinBuffer
{
    // The buffer that is drawn: the source's streams, the skin data, and skinned positions and
    // normals (CPU) or the source's (GPU).
    intrusive_ptr<scene::CMeshBuffer> ProxyBuffer;
    intrusive_ptr<video::CMaterial> Material;
    intrusive_ptr<video::CMaterialVertexAttributeMap> AttributeMap;
    IColladaSkinTechnique* Technique = nullptr;
    // The material technique the technique was last chosen (verified) and initialised for.
    u8 VerifiedTechnique = 0xFF;
    u8 InitialisedTechnique = 0xFF;
    // Position of the proxy's SkinIndices stream in its stream set.
    u8 IndexStreamPosition = 0xFF;
};

// State shared by the four techniques of one skinned mesh.
struct SSkinCache
{
    enum E_DIRTY : u32
    {
        ED_MATRIX_PALETTE = 0x1,
        ED_DUAL_QUATERNIONS = 0x2,
        ED_BONE_TEXTURE = 0x4,
        ED_BOX = 0x8,
        // Every palette and the box: what animation changes.
        ED_PALETTES_AND_BOX = 0xFFFF,
        ED_JOINTS = 0x10000,
        ED_ALL = 0xFFFFFFFF
    };
    u32 DirtyFlags = 0;
    std::vector<core::matrix4> MatrixPalette;
    // Per joint, its node's absolute transformation; null when no node has its scope id.
    std::vector<const core::matrix4*> JointPointers;
    std::vector<SDualQuaternion> DualQuaternions;
    intrusive_ptr<video::ITexture> BoneTexture;
    // The bone texture could not be made: the bone-texture technique serves nothing.
    bool BoneTextureFailed = false;
};

class IColladaSkinTechnique
{
public:
    // file: the loaded model file that keeps the skin record's shared skin-data buffer.
    IColladaSkinTechnique(const CSkinData& skin, SSkinCache& cache, CResFile* file)
        : Skin(skin), Cache(cache), File(file)
    {
    }
    virtual ~IColladaSkinTechnique() = default;
    IColladaSkinTechnique(const IColladaSkinTechnique&) = delete;
    IColladaSkinTechnique& operator=(const IColladaSkinTechnique&) = delete;

    // The skin's world box from its joints (clears the box bit).
    virtual core::aabbox3df computeBoundingBox();
    // True when the technique writes skinned vertices into memory of its own.
    virtual bool needOutputBuffer() const = 0;
    // Rebuilds the technique's palette when its dirty bit is set.
    virtual void prepareCache() = 0;
    // Prepares a buffer for this technique; true when it needs no preparation before each draw.
    virtual bool init(SSkinBuffer& buffer, scene::CMeshBuffer* source,
                      video::IVideoDriver* driver, bool perDraw) = 0;
    virtual void skin(SSkinBuffer& buffer, scene::CMeshBuffer* source) = 0;
    virtual bool checkAvailability(const video::CMaterialRenderer::STechnique& technique) const = 0;
    virtual void attach(scene::ISceneNode* node) { Node = node; }
    // A driver allocation result, or 16 when nothing is to be done (see IMesh).
    virtual u32 onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step,
                                            video::IVideoDriver* driver, SSkinBuffer& buffer,
                                            scene::CMeshBuffer* source) = 0;

    // Makes (once) the buffer's proxy over the source and points its skin streams at the skin
    // record's shared skin-data buffer. Null when the skin data cannot be had.
    intrusive_ptr<scene::CMeshBuffer> initProxyBuffer(scene::CMeshBuffer* source,
                                                      SSkinBuffer& buffer,
                                                      video::IVideoDriver* driver);

    // The skin record's shared buffer of skin vertex records (usage client-only until a GPU
    // technique makes it Static), made on first use; null when it cannot be made.
    intrusive_ptr<video::IBuffer> getSkinDataBuffer(video::IVideoDriver* driver) const;
    // Switches the skin-data buffer to GPU use: Static, uploaded once, kept.
    void makeSkinDataStatic() const;

protected:
    // Resolves the joint pointers when the joints bit is set.
    void preparePtrCache();
    // Rebuilds the matrix palette when its bit is set.
    void prepareMatrixPalette();

    const CSkinData& Skin;
    SSkinCache& Cache;
    CResFile* File;
    scene::ISceneNode* Node = nullptr;
};

// Skins positions and normals on the CPU into memory lent by the driver: per draw from its
// scratch heap (perDraw, the game's case) or kept with the proxy's binding and refilled at each
// registration. Serves every material technique.
class CColladaSoftwareSkinTechnique : public IColladaSkinTechnique
{
public:
    using IColladaSkinTechnique::IColladaSkinTechnique;
    bool needOutputBuffer() const override { return true; }
    void prepareCache() override { prepareMatrixPalette(); }
    bool init(SSkinBuffer& buffer, scene::CMeshBuffer* source, video::IVideoDriver* driver,
              bool perDraw) override;
    void skin(SSkinBuffer& buffer, scene::CMeshBuffer* source) override;
    bool checkAvailability(const video::CMaterialRenderer::STechnique&) const override
    {
        return true;
    }
    u32 onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver* driver,
                                    SSkinBuffer& buffer, scene::CMeshBuffer* source) override;
};

// Position and Normal of the material's first pass (all of both without one).
u32 SkinOutputMask(const video::CMaterial* material);
// Leaves a stream that skinning writes without memory (three floats, no buffer): the next
// preparation supplies it.
void DetachSkinOutputStream(video::CVertexStreams& streams, video::E_VERTEX_ATTRIBUTE attribute);

} // namespace detail
} // namespace collada
} // namespace vantry
