/*
 * Hands joint transformations to the vertex shader through a buffer's material, as matrices, dual
 * quaternions or a texture. A technique is first tested against a material technique's shaders,
 * then init builds the proxy buffer, and each render step calls skin. There the cache is brought
 * up to date from the matrix palette, the parameter ids are looked up once per renderer and
 * technique, and the values are set on the material. Each form of the palette has its own dirty
 * flag in the cache, so it is rebuilt only when stale. The texture technique can fail at run time;
 * it then withdraws and has the buffer choose again.
 */
#include "engine/collada/CColladaHardwareSkinTechniques.h"

#include "engine/core/os.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IShader.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"

namespace vantry {
namespace collada {
namespace detail {

using video::ESS_VERTEX;
using video::IShader;

namespace {

// Must equal the defaults in SHardwareData, since ids that were never found are recognised by
// comparing with it.
const u16 NoId = 0xFFFF;

// P (the union of every pass's attributes) holds both skin streams; the first pass's shader.
const IShader* skinnedFirstShader(const video::CMaterialRenderer::STechnique& technique)
{
    if (technique.PassCount == 0 || !technique.Passes)
        return nullptr;
    // The attributes are joined over all passes, so a technique whose first pass reads the weights
    // and whose second reads the indices still qualifies. Passes without a shader are skipped.
    u32 attributes = 0;
    for (u8 p = 0; p < technique.PassCount; ++p)
        if (const IShader* s = technique.Passes[p].Shader.get())
            attributes |= s->getVertexAttributeMask();
    const u32 skin = video::EVAM_SKIN_WEIGHTS | video::EVAM_SKIN_INDICES;
    if ((attributes & skin) != skin)
        return nullptr;
    // This can be null when only later passes have shaders, so callers test the result before
    // using it.
    return technique.Passes[0].Shader.get();
}

bool matrixShader(const IShader& s)
{
    return s.getParameterID(video::ESPT_BONE_MATRICES, ESS_VERTEX, 0) != NoId;
}

// Needs two quaternion arrays with different sub-ids, for the rotation and dual parts. The second
// search starts at q0 + 1, as starting at 0 would find the first array again. A third array, for
// scale, is optional and not tested here.
bool quatShader(const IShader& s)
{
    const u16 q0 = s.getParameterID(video::ESPT_BONE_QUATERNIONS, ESS_VERTEX, 0);
    if (q0 == NoId)
        return false;
    const u16 q1 = s.getParameterID(video::ESPT_BONE_QUATERNIONS, ESS_VERTEX, u16(q0 + 1));
    if (q1 == NoId)
        return false;
    const IShader::SStage& stage = s.getStage(ESS_VERTEX);
    return stage.Parameters[q0].SubID != stage.Parameters[q1].SubID;
}

// Both parameters are required: without the texel step in the second, the shader would have the
// texture but not the spacing of its texels.
bool textureShader(const IShader& s)
{
    return s.getParameterID(video::ESPT_BONE_TEXTURE, ESS_VERTEX, 0) != NoId &&
           s.getParameterID(video::ESPT_BONE_TEXTURE_PARAMS, ESS_VERTEX, 0) != NoId;
}

// Takes the shader test as a template argument, so the three static checks share one path. It
// changes no skin data, unlike the member checkAvailability.
template <bool (*Test)(const IShader&)>
bool available(const video::CMaterialRenderer::STechnique& technique)
{
    const IShader* s = skinnedFirstShader(technique);
    return s && Test(*s);
}

} // namespace

// --- Common ---------------------------------------------------------------------------------

bool CColladaHardwareSkinTechnique::checkAvailability(
    const video::CMaterialRenderer::STechnique& technique) const
{
    // The skin streams are tested first and the technique's own parameters second. Only a full
    // match reaches makeSkinDataStatic, so a rejected technique leaves the skin data alone.
    const IShader* s = skinnedFirstShader(technique);
    if (!s || !checkShader(*s))
        return false;
    makeSkinDataStatic();
    return true;
}

// The per-draw flag is ignored: the shader does the skinning, so no skinned vertices are written
// on the CPU.
bool CColladaHardwareSkinTechnique::init(SSkinBuffer& buffer, scene::CMeshBuffer* source,
                                         video::IVideoDriver* driver, bool)
{
    initProxyBuffer(source, buffer, driver);
    makeSkinDataStatic();
    return false;
}

u32 CColladaHardwareSkinTechnique::onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step,
                                                               video::IVideoDriver*,
                                                               SSkinBuffer& buffer,
                                                               scene::CMeshBuffer* source)
{
    // The shader reads the source's positions and normals: a source that borrows memory for
    // each draw (a morphing mesh without memory of its own) has them elsewhere every time.
    if (buffer.ProxyBuffer && source && source->VertexStreams)
        buffer.ProxyBuffer->VertexStreams->setStreams(
            source->VertexStreams, video::EVAM_POSITION | video::EVAM_NORMAL, 0, true);
    // The streams above are rebound at every step, but the palette is handed over only at the
    // render step.
    if (step == EPBS_RENDER)
        skin(buffer, source);
    return EPBR_NOTHING_TO_PREPARE;
}

// With two stored influences the mask is (1, 1, 0, 0). Four or more give all ones, since the mask
// has four components.
core::vector4d<f32> CColladaHardwareSkinTechnique::getWeightMask() const
{
    const u32 n = Skin.getInfluenceCount();
    return core::vector4d<f32>(n > 0 ? 1.f : 0.f, n > 1 ? 1.f : 0.f, n > 2 ? 1.f : 0.f,
                               n > 3 ? 1.f : 0.f);
}

// The material must have a renderer, which is dereferenced without a test. The returned reference
// stays valid while the map grows, because std::map does not move its entries.
const SHardwareData& CColladaHardwareSkinTechnique::getHardwareData(const video::CMaterial& material)
{
    const video::CMaterialRenderer& renderer = *material.getMaterialRenderer();
    // One cache for the three techniques, keyed by renderer and technique index: the same
    // look-up as a cache per renderer or per technique, with a key no two techniques share.
    const u64 key = (u64(renderer.getID()) << 8) | material.getTechnique();
    auto it = Ids.find(key);
    // The look-up by parameter type runs on the first use of a key only. Ids that were not found
    // are cached as well, so a missing parameter is not searched for again.
    if (it == Ids.end())
        it = Ids.emplace(key, lookUp(renderer)).first;
    return it->second;
}

void CColladaHardwareSkinTechnique::setWeightMask(video::CMaterial& material,
                                                  const SHardwareData& ids) const
{
    // The mask is optional: no shader test asks for it, so a shader without it is simply passed
    // over.
    if (ids.WeightMask != NoId)
        material.setParameterCvt(ids.WeightMask, 0u, getWeightMask());
}

// --- Matrix palette -------------------------------------------------------------------------

bool CColladaHardwareMatrixSkinTechnique::checkAvailabilityStatic(
    const video::CMaterialRenderer::STechnique& technique)
{
    return available<matrixShader>(technique);
}

bool CColladaHardwareMatrixSkinTechnique::checkShader(const IShader& shader) const
{
    return matrixShader(shader);
}

// Asks the renderer, not the shader, because the ids are used to set parameters on a material.
// Second and Third keep 0xFFFF, as this technique has a single array.
SHardwareData CColladaHardwareMatrixSkinTechnique::lookUp(const video::CMaterialRenderer& r) const
{
    SHardwareData d;
    d.First = r.getParameterID(video::ESPT_BONE_MATRICES, 0);
    d.WeightMask = r.getParameterID(video::ESPT_WEIGHT_MASK, 0);
    return d;
}

// The source is not needed here: onPrepareBufferForRendering has already bound its streams to the
// proxy buffer.
void CColladaHardwareMatrixSkinTechnique::skin(SSkinBuffer& buffer, scene::CMeshBuffer*)
{
    // Comes before the material test, so the palette is brought up to date even for a buffer
    // without a material.
    prepareCache();
    if (!buffer.Material)
        return;
    const SHardwareData ids = getHardwareData(*buffer.Material);
    // Joints past the shader's array are refused by the material: they get no matrix.
    for (u32 j = 0; j < Cache.MatrixPalette.size(); ++j)
        buffer.Material->setParameter(ids.First, j, Cache.MatrixPalette[j]);
    setWeightMask(*buffer.Material, ids);
}

// --- Dual quaternions -----------------------------------------------------------------------

bool CColladaHardwareQuatSkinTechnique::checkAvailabilityStatic(
    const video::CMaterialRenderer::STechnique& technique)
{
    return available<quatShader>(technique);
}

bool CColladaHardwareQuatSkinTechnique::checkShader(const IShader& shader) const
{
    return quatShader(shader);
}

SHardwareData CColladaHardwareQuatSkinTechnique::lookUp(const video::CMaterialRenderer& r) const
{
    SHardwareData d;
    // Each search starts one past the previous hit, and the first miss ends the chain, so NoId + 1
    // is never used as a start. At most three arrays are considered.
    const u16 q0 = r.getParameterID(video::ESPT_BONE_QUATERNIONS, 0);
    const u16 q1 = q0 == NoId ? NoId : r.getParameterID(video::ESPT_BONE_QUATERNIONS, u16(q0 + 1));
    const u16 q2 = q1 == NoId ? NoId : r.getParameterID(video::ESPT_BONE_QUATERNIONS, u16(q1 + 1));
    // Each id goes to the part its sub-id names (0 rotation, 1 dual, 2 scale).
    for (u16 q : {q0, q1, q2}) {
        // Sorting by sub-id makes the declaration order irrelevant: if sub-id 1 is declared before
        // sub-id 0, the first hit goes to Second and the second hit to First.
        const video::SShaderParameterDef* def = q == NoId ? nullptr : r.getParameterDef(q);
        if (def && def->SubID == 0)
            d.First = q;
        else if (def && def->SubID == 1)
            d.Second = q;
        else if (def && def->SubID == 2)
            d.Third = q;
    }
    d.WeightMask = r.getParameterID(video::ESPT_WEIGHT_MASK, 0);
    return d;
}

void CColladaHardwareQuatSkinTechnique::prepareCache()
{
    // The flag belongs to the quaternions alone, so a palette already built for another technique
    // does not count as converted.
    if (!(Cache.DirtyFlags & SSkinCache::ED_DUAL_QUATERNIONS))
        return;
    // The quaternions come from the skinning matrices, whichever technique built them.
    prepareMatrixPalette();
    // Sized after prepareMatrixPalette, which may change the number of matrices; each joint's
    // quaternion keeps its matrix's index.
    Cache.DualQuaternions.resize(Cache.MatrixPalette.size());
    for (size_t j = 0; j < Cache.MatrixPalette.size(); ++j)
        Cache.DualQuaternions[j] = MatrixToDualQuaternion(Cache.MatrixPalette[j]);
    // Clears only this form's bit. The other bits must survive, or another technique would take
    // its stale data for current.
    Cache.DirtyFlags &= ~u32(SSkinCache::ED_DUAL_QUATERNIONS);
}

void CColladaHardwareQuatSkinTechnique::skin(SSkinBuffer& buffer, scene::CMeshBuffer*)
{
    prepareCache();
    if (!buffer.Material)
        return;
    const SHardwareData ids = getHardwareData(*buffer.Material);
    // Joint j fills element j of each array: two vectors per joint, or three when the shader
    // declares the scale array.
    for (u32 j = 0; j < Cache.DualQuaternions.size(); ++j) {
        const SDualQuaternion& q = Cache.DualQuaternions[j];
        buffer.Material->setParameter(
            ids.First, j, core::vector4d<f32>(q.rotation[0], q.rotation[1], q.rotation[2], q.rotation[3]));
        buffer.Material->setParameter(
            ids.Second, j, core::vector4d<f32>(q.dual[0], q.dual[1], q.dual[2], q.dual[3]));
        // The scale is the one optional part; First and Second are guaranteed by quatShader for a
        // technique that passed the check.
        if (ids.Third != NoId)
            buffer.Material->setParameter(
                ids.Third, j, core::vector4d<f32>(q.scale[0], q.scale[1], q.scale[2], q.scale[3]));
    }
    setWeightMask(*buffer.Material, ids);
}

// --- Bone texture ---------------------------------------------------------------------------

bool CColladaHardwareTextureSkinTechnique::checkAvailabilityStatic(
    const video::CMaterialRenderer::STechnique& technique)
{
    return available<textureShader>(technique);
}

bool CColladaHardwareTextureSkinTechnique::checkShader(const IShader& shader) const
{
    return textureShader(shader);
}

bool CColladaHardwareTextureSkinTechnique::checkAvailability(
    const video::CMaterialRenderer::STechnique& technique) const
{
    // A mesh whose bone texture could not be made is skinned by the next technique.
    return !Cache.BoneTextureFailed && CColladaHardwareSkinTechnique::checkAvailability(technique);
}

// First holds the texture and Second its parameters, matching the order in which skin sets them.
SHardwareData CColladaHardwareTextureSkinTechnique::lookUp(const video::CMaterialRenderer& r) const
{
    SHardwareData d;
    d.First = r.getParameterID(video::ESPT_BONE_TEXTURE, 0);
    d.Second = r.getParameterID(video::ESPT_BONE_TEXTURE_PARAMS, 0);
    d.WeightMask = r.getParameterID(video::ESPT_WEIGHT_MASK, 0);
    return d;
}

bool CColladaHardwareTextureSkinTechnique::init(SSkinBuffer& buffer, scene::CMeshBuffer* source,
                                                video::IVideoDriver* driver, bool perDraw)
{
    // Kept because prepareCache has no driver argument, yet has to create or remove the texture
    // later. Without a driver makeBoneTexture fails.
    Driver = driver;
    return CColladaHardwareSkinTechnique::init(buffer, source, driver, perDraw);
}

// Creates the texture in the shared cache and stores the matching texel step. The step is set only
// on success, so it always belongs to a texture that was made here.
bool CColladaHardwareTextureSkinTechnique::makeBoneTexture()
{
    video::CTextureManager* manager = Driver ? Driver->getTextureManager() : nullptr;
    if (!manager)
        return false;
    // Mipmaps are switched off just for this one texture, whose texels are matrix rows and not an
    // image. The option is restored before the result is tested, so a failed creation does not
    // leave it off.
    const bool mipmaps = Driver->getOption(video::EDO_TEXTURE_MIPMAPS);
    if (mipmaps)
        Driver->setOption(video::EDO_TEXTURE_MIPMAPS, false);
    const u32 width =
        BoneTextureWidth(Skin.getJointCount(), Driver->queryFeature(video::EVDF_TEXTURE_NPOT));
    Cache.BoneTexture = manager->addTexture(core::dimension2d<int>(int(width), 1), "TextureSkin",
                                            video::EPF_RGBA32F, false);
    if (mipmaps)
        Driver->setOption(video::EDO_TEXTURE_MIPMAPS, true);
    if (!Cache.BoneTexture)
        return false;
    // Nearest filtering keeps texels exact; linear filtering would blend neighbouring matrix rows
    // into each other.
    Cache.BoneTexture->setMinFilter(video::ETFT_NEAREST);
    Cache.BoneTexture->setMagFilter(video::ETFT_NEAREST);
    // The distance between texels in texture coordinates: a width of 128 gives 0.0078125.
    TexelStep = 1.f / f32(width);
    return true;
}

void CColladaHardwareTextureSkinTechnique::prepareCache()
{
    if (!(Cache.DirtyFlags & SSkinCache::ED_BONE_TEXTURE))
        return;
    prepareMatrixPalette();
    // Four texels per joint, one for each matrix row: 25 joints need 100.
    const u32 needed = 4 * Skin.getJointCount();
    // A texture that has become too narrow is taken out of the manager and dropped, so that the
    // next step makes a new one. One that is wider than needed is kept.
    if (Cache.BoneTexture && u32(Cache.BoneTexture->getWidth()) < needed) {
        if (Driver && Driver->getTextureManager())
            Driver->getTextureManager()->removeTexture(Cache.BoneTexture.get());
        Cache.BoneTexture.reset();
    }
    // A texture is made only when none is left. On failure the flag set here makes
    // checkAvailability refuse this technique, and the dirty bit stays set because no texels were
    // written.
    if (!Cache.BoneTexture && !makeBoneTexture()) {
        os::Printer::log("Skin: no bone texture; skinned by another technique", ELL_WARNING);
        Cache.BoneTextureFailed = true;
        return;
    }
    // The texture's real width is passed on, as it can exceed the four texels per joint.
    const u32 width = u32(Cache.BoneTexture->getWidth());
    if (f32* texels = static_cast<f32*>(
            Cache.BoneTexture->map(video::EBMA_WRITE, video::ETCMF_POSITIVE_X, 0))) {
        WriteBoneTexels(Cache.MatrixPalette, texels, width);
        Cache.BoneTexture->unmap();
    }
    Cache.DirtyFlags &= ~u32(SSkinCache::ED_BONE_TEXTURE);
}

void CColladaHardwareTextureSkinTechnique::skin(SSkinBuffer& buffer, scene::CMeshBuffer*)
{
    prepareCache();
    // Must follow prepareCache, which is where the failure is found out. Returning here keeps a
    // null texture from being set on the material.
    if (Cache.BoneTextureFailed) {
        // Choose again at the next use: this technique no longer serves.
        buffer.VerifiedTechnique = 0xFF;
        buffer.InitialisedTechnique = 0xFF;
        return;
    }
    if (!buffer.Material)
        return;
    const SHardwareData ids = getHardwareData(*buffer.Material);
    buffer.Material->setParameter(ids.First, 0u, Cache.BoneTexture);
    // The step goes with the texture on each render, so the shader can turn a joint index into a
    // texture coordinate without knowing the width.
    buffer.Material->setParameter(ids.Second, 0u, TexelStep);
    setWeightMask(*buffer.Material, ids);
}

} // namespace detail
} // namespace collada
} // namespace vantry
