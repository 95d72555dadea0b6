// The three skin techniques that let the vertex shader skin: the proxy buffer carries the
// source's positions and normals unchanged plus the skin streams, and the technique hands the
// shader one transformation per joint through the buffer's material:
// - CColladaHardwareMatrixSkinTechnique: "Bone Matrices", one 4 x 4 matrix per joint;
// - CColladaHardwareQuatSkinTechnique: two "Bone Quaternions" arrays (sub-ids 0 and 1), the
//   rotation and dual parts of one dual quaternion per joint, and when the shader declares a
//   third (sub-id 2, after the other two), each joint's scale (x, y, z, 1);
// - CColladaHardwareTextureSkinTechnique: "Bone Texture", an RGBA32F texture one texel high
//   with the four rows of each joint's matrix, and "Bone Texture Params", 1 / its width.
// All three set "Weight Mask" (component k is 1 when influence k is stored) when the shader has
// it. Whether one serves a material technique depends only on that technique's shaders.
// Palette arrays are bounded by the shader's declared size (the material refuses elements past
// it); the bone texture has no bound. Main thread only.
#pragma once

#include "engine/collada/IColladaSkinTechnique.h"

#include <map>

namespace vantry {
namespace collada {
namespace detail {

// Parameter ids of one renderer's technique, 0xFFFF for none.
struct SHardwareData
{
    u16 First = 0xFFFF;  // matrices, sub-id 0 quaternions, or the bone texture
    u16 Second = 0xFFFF; // sub-id 1 quaternions, or the bone-texture parameters
    u16 Third = 0xFFFF;  // sub-id 2 quaternions (the joints' scales)
    u16 WeightMask = 0xFFFF;
};

class CColladaHardwareSkinTechnique : public IColladaSkinTechnique
{
public:
    using IColladaSkinTechnique::IColladaSkinTechnique;
    bool needOutputBuffer() const override { return false; }
    bool init(SSkinBuffer& buffer, scene::CMeshBuffer* source, video::IVideoDriver* driver,
              bool perDraw) override;
    u32 onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver* driver,
                                    SSkinBuffer& buffer, scene::CMeshBuffer* source) override;
    bool checkAvailability(const video::CMaterialRenderer::STechnique& technique) const override;

    // The material's (1, 1, 0, 0)-style mask of the stored influences.
    core::vector4d<f32> getWeightMask() const;

protected:
    // The shader test of the technique, on the first pass's shader (the skin streams are
    // checked over all passes before).
    virtual bool checkShader(const video::IShader& shader) const = 0;
    // The ids for the buffer's material: cached per renderer and technique.
    const SHardwareData& getHardwareData(const video::CMaterial& material);
    virtual SHardwareData lookUp(const video::CMaterialRenderer& renderer) const = 0;
    void setWeightMask(video::CMaterial& material, const SHardwareData& ids) const;

    // Keyed by the renderer's id and the technique: the ids are the renderer's. (A material's
    // hash code covers its values, which the palettes change every frame: keyed by it, the map
    // would grow by an entry a frame.)
    std::map<u64, SHardwareData> Ids;
};

class CColladaHardwareMatrixSkinTechnique : public CColladaHardwareSkinTechnique
{
public:
    using CColladaHardwareSkinTechnique::CColladaHardwareSkinTechnique;
    void prepareCache() override { prepareMatrixPalette(); }
    void skin(SSkinBuffer& buffer, scene::CMeshBuffer* source) override;
    // The shader test without an instance (each hardware technique has one), for tools and
    // tests; the skinned mesh asks its instances, whose checkAvailability runs the same test
    // through checkShader.
    static bool checkAvailabilityStatic(const video::CMaterialRenderer::STechnique& technique);

protected:
    bool checkShader(const video::IShader& shader) const override;
    SHardwareData lookUp(const video::CMaterialRenderer& renderer) const override;
};

class CColladaHardwareQuatSkinTechnique : public CColladaHardwareSkinTechnique
{
public:
    using CColladaHardwareSkinTechnique::CColladaHardwareSkinTechnique;
    void prepareCache() override;
    void skin(SSkinBuffer& buffer, scene::CMeshBuffer* source) override;
    static bool checkAvailabilityStatic(const video::CMaterialRenderer::STechnique& technique);

protected:
    bool checkShader(const video::IShader& shader) const override;
    SHardwareData lookUp(const video::CMaterialRenderer& renderer) const override;
};

class CColladaHardwareTextureSkinTechnique : public CColladaHardwareSkinTechnique
{
public:
    using CColladaHardwareSkinTechnique::CColladaHardwareSkinTechnique;
    bool init(SSkinBuffer& buffer, scene::CMeshBuffer* source, video::IVideoDriver* driver,
              bool perDraw) override;
    void prepareCache() override;
    void skin(SSkinBuffer& buffer, scene::CMeshBuffer* source) override;
    bool checkAvailability(const video::CMaterialRenderer::STechnique& technique) const override;
    static bool checkAvailabilityStatic(const video::CMaterialRenderer::STechnique& technique);
    f32 getTexelStep() const { return TexelStep; }

protected:
    bool checkShader(const video::IShader& shader) const override;
    SHardwareData lookUp(const video::CMaterialRenderer& renderer) const override;

private:
    bool makeBoneTexture();

    video::IVideoDriver* Driver = nullptr;
    f32 TexelStep = 0.f;
};

} // namespace detail
} // namespace collada
} // namespace vantry
