/*
 * Merges separate meshes into one batch: it lays out an interleaved vertex buffer from a shader's
 * attributes, then copies indices and world-space vertices into it. configureAppendBuffer comes
 * first, because it fixes the stream formats and the attribute map by which vertex copying finds
 * its destination. getBatchMaterial builds one material around the baker's shader on first use and
 * refills it from the given source on later calls; isCompatible compares other materials with that
 * one. bake does the copying through the core templates, with overrideVertexStreams converting
 * each attribute to the batch format or writing a default. Both sides rely on bakeKind, so layout
 * and copy agree on element widths.
 */
#include "engine/video/CGenericBaker.h"
#include "platform/DeviceServices.h"

#include "engine/core/CMatrix4.h"
#include "engine/scene/CAppendMeshBuffer.h"
#include "engine/scene/MeshBufferStreams.h"
#include "engine/video/BatchUtilities.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/IShader.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/SColor.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace vantry {
namespace video {

namespace {

// Batch storage class of an attribute. The byte sizes (12, 8, 4) are repeated in
// configureAppendBuffer and overrideVertexStreams, so a new kind or a changed width must be
// entered in both.
enum E_BAKE_KIND
{
    // Gets no stream in the batch and is skipped when vertices are copied.
    EBK_NONE,
    EBK_VECTOR3, // positions and normal-like attributes: 3 floats
    EBK_TEXCOORD, // 2 floats
    EBK_COLOR     // 4 bytes
};

// Sorts an attribute by testing enum ranges, so it depends on tangents through binormals, and the
// texture coordinates, staying contiguous in the attribute enum.
E_BAKE_KIND bakeKind(u32 a)
{
    if (a == EVA_POSITION || a == EVA_NORMAL || (a >= EVA_TANGENT0 && a <= EVA_BINORMAL3))
        return EBK_VECTOR3;
    if (a >= EVA_TEXCOORD0 && a <= EVA_TEXCOORD15)
        return EBK_TEXCOORD;
    if (a == EVA_COLOR0 || a == EVA_COLOR1)
        return EBK_COLOR;
    return EBK_NONE;
}

// First pass of technique t, or null when the material, its renderer, the technique or the pass
// does not exist. The technique is range-checked before its pass count is read. The pointer refers
// to the renderer's own pass, so it must not outlive the renderer.
const SRenderPass* passOf(const CMaterial* m, u8 t)
{
    const CMaterialRenderer* r = m ? m->getMaterialRenderer().get() : nullptr;
    if (!r || t >= r->getTechniqueCount() || r->getPassCount(t) == 0)
        return nullptr;
    return &r->getPass(t, 0);
}

} // namespace

// Starts with an attribute map made from no streams; configureAppendBuffer fills in the real
// entries. With a null shader that method does nothing and getBatchMaterial returns null.
CGenericBaker::CGenericBaker(const IShader* shader)
    : m_Shader(shader),
      m_VertexAttributeMap(new CVertexAttributeMap(intrusive_ptr<const CVertexStreams>()))
{
}

CGenericBaker::~CGenericBaker()
{
    m_BatchMaterial.reset();
    m_VertexAttributeMap.reset();
}

// Packs the shader's attributes in declaration order without gaps. Position, normal, texcoord 0
// and colour 0 land at offsets 0, 12, 24 and 32, giving a stride of 36. Formats are fixed by kind,
// whatever the source meshes use, since overrideVertexStreams converts to them.
void CGenericBaker::configureAppendBuffer(scene::CAppendMeshBuffer* b)
{
    if (!b || !m_Shader)
        return;
    b->reset();
    u8 map[EVA_COUNT];
    // Works on a copy of the current map, so entries for attributes the shader does not use keep
    // their values. The result is assigned into the existing map object, which means holders of
    // that pointer see the new entries.
    std::memcpy(map, m_VertexAttributeMap->getMap(), EVA_COUNT);
    u32 offset = 0;
    const SShaderVertexAttributeDef* defs = m_Shader->getVertexAttributes();
    for (u8 i = 0; i < m_Shader->getVertexAttributeCount(); ++i) {
        const u32 a = defs[i].Attribute;
        // The attribute indexes the local map below, so a value past the enum has to be dropped
        // here.
        if (a >= EVA_COUNT)
            continue;
        switch (bakeKind(a)) {
        case EBK_VECTOR3:
            b->configureStream(u8(a), int(offset), EVAVT_FLOAT, 3);
            offset += 12;
            break;
        case EBK_TEXCOORD:
            b->configureStream(u8(a), int(offset), EVAVT_FLOAT, 2);
            offset += 8;
            break;
        case EBK_COLOR:
            b->configureStream(u8(a), int(offset), EVAVT_UBYTE, 4);
            offset += 4;
            break;
        default: break;
        }
        // In the batch an attribute's stream index equals the attribute number.
        map[a] = u8(a);
    }
    *m_VertexAttributeMap = CVertexAttributeMap(map);
    // The stride is the sum of all element sizes, so it can only be set once the loop has placed
    // every attribute.
    b->adjustStride(u16(offset));
}

// Tells whether technique t of the material would draw the same as technique 0 of the batch
// material. Checks run from cheap to costly: hash, pass count, shaders and render states, then
// parameters. Until getBatchMaterial has succeeded once there is nothing to compare with and the
// answer is false.
bool CGenericBaker::isCompatible(const intrusive_ptr<CMaterial>& material, u8 t)
{
    if (!material || !m_BatchMaterial)
        return false;
    const CMaterialRenderer* mine = m_BatchMaterial->getMaterialRenderer().get();
    const CMaterialRenderer* theirs = material->getMaterialRenderer().get();
    if (!mine || !theirs || t >= theirs->getTechniqueCount() || mine->getTechniqueCount() == 0)
        return false;
    // Both hashes are refreshed before comparing, so parameter changes since the last update
    // count. Different hashes settle the matter; equal ones do not prove equality, hence the
    // checks that follow.
    m_BatchMaterial->updateHashCode(0);
    material->updateHashCode(t);
    if (m_BatchMaterial->getHashCode(0) != material->getHashCode(t))
        return false;
    const u8 passes = mine->getPassCount(0);
    if (passes != theirs->getPassCount(t))
        return false;
    for (u8 p = 0; p < passes; ++p) {
        const SRenderPass& a = mine->getPass(0, p);
        const SRenderPass& b = theirs->getPass(t, p);
        if (a.Shader != b.Shader || a.RenderState != b.RenderState)
            return false;
    }
    return m_BatchMaterial->areParametersEqual(0, passes, *material, t);
}

// Returns the baker's single batch material, set up from technique t of the source, or null when
// the source has no pass, driver or manager, or the renderer cannot be created. Every successful
// call returns the same object and overwrites its parameters, so an earlier result does not keep
// the earlier source's values.
intrusive_ptr<CMaterial> CGenericBaker::getBatchMaterial(const intrusive_ptr<CMaterial>& material,
                                                         u8 t)
{
    const SRenderPass* source = passOf(material.get(), t);
    IVideoDriver* driver = material ? material->getMaterialRenderer()->getVideoDriver() : nullptr;
    CMaterialRendererManager* manager = driver ? driver->getMaterialRendererManager() : nullptr;
    if (!source || !manager || !m_Shader)
        return nullptr;
    // 0xFFFF means no renderer has been created yet. The id is stored only after creation
    // succeeded, so a failed attempt is tried again on the next call.
    if (m_MaterialRendererId == 0xFFFF) {
        platform::PrintInfo("MaterialRendererId == u16(-1)\n");
        // The manager registers renderers by name; a random one keeps bakers from clashing with
        // each other.
        const core::stringc name = core::randomString(20);
        manager->beginMaterialRenderer(name.c_str(), true);
        manager->beginTechnique("ZeTechnique", true);
        // Takes the baker's own shader but the source pass's render state, so the batch draws with
        // the source's blending, depth and culling.
        manager->addRenderPass(intrusive_ptr<const IShader>(m_Shader), source->RenderState,
                               detail::material::SRenderState());
        manager->endTechnique(true, material->getMaterialRenderer()->getBindedLightCount(t, 0));
        const u16 id = manager->endMaterialRenderer();
        platform::PrintInfo("mrm okay\n");
        if (id == 0xFFFF || !manager->get(id))
            return nullptr;
        m_MaterialRendererId = id;
        manager->get(id)->initParametersToIdentity();
        m_BatchMaterial = manager->getMaterialInstance(id, false);
    } else if (m_BatchMaterial) {
        CMaterialRenderer* mine = m_BatchMaterial->getMaterialRenderer().get();
        // The renderer is reused, so its state has to follow the current source; it is written
        // only when it differs.
        if (mine->getPass(0, 0).RenderState != source->RenderState)
            mine->setRenderState(0, 0, source->RenderState);
    }
    initParameters(material, t);
    return m_BatchMaterial;
}

// Copies parameter values from the source's first pass to the batch's first pass. Parameters are
// paired by their position in the two passes' id tables, not by name, and any pair that does not
// fit is skipped, leaving the batch's value as it was.
void CGenericBaker::initParameters(const intrusive_ptr<CMaterial>& material, u8 t)
{
    const SRenderPass* q = passOf(material.get(), t);
    const SRenderPass* p = passOf(m_BatchMaterial.get(), 0);
    if (!p || !q || !p->ParameterIds || !q->ParameterIds || !p->Shader || !q->Shader)
        return;
    const CMaterialRenderer* mine = m_BatchMaterial->getMaterialRenderer().get();
    const CMaterialRenderer* theirs = material->getMaterialRenderer().get();
    // The two shaders may bind different numbers of parameters; the smaller count keeps the loop
    // inside both id tables.
    const u16 n = std::min(getBindableParameterCount(p->Shader.get()),
                           getBindableParameterCount(q->Shader.get()));
    for (u16 i = 0; i < n; ++i) {
        const u16 b = p->ParameterIds[i];
        const u16 s = q->ParameterIds[i];
        // An id outside its renderer's definitions has no definition to read, so this test must
        // come before the type comparison.
        if (b >= mine->getParameterDefCount() || s >= theirs->getParameterDefCount())
            continue;
        if (mine->getParameterDef(b)->Type != theirs->getParameterDef(s)->Type)
            continue;
        core::copyParameter(m_BatchMaterial, b, intrusive_ptr<const CMaterial>(material.get()), s);
    }
}

// Copies vertices [firstVertex, endVertex) and primitiveCount primitives to the given places in
// the batch. The driver's world transform must already be the source mesh's, since positions and
// normals are baked with it. The source material needs a first pass with a shader in the given
// technique, otherwise no vertices are written.
void CGenericBaker::bake(const intrusive_ptr<const CVertexStreams>& sourceStreams,
                         const CPrimitiveStream& sourcePrimitives, const CMaterial* sourceMaterial,
                         u8 sourceTechnique, const u8* sourceAttributeMap,
                         const intrusive_ptr<CVertexStreams>& destStreams,
                         CPrimitiveStream& destPrimitives, const intrusive_ptr<CMaterial>&,
                         const intrusive_ptr<CVertexAttributeMap>& destAttributeMap,
                         IVideoDriver* driver, u32 firstVertex, u32 endVertex,
                         u32 firstPrimitive, u32 primitiveCount, u32 destFirstVertex,
                         u32 destFirstTriangle, u32 attributeMask)
{
    if (!sourceStreams || !destStreams || !sourceAttributeMap || !destAttributeMap)
        return;
    // The last argument is the signed distance from source to destination vertex numbers:
    // firstVertex 100 and destFirstVertex 40 give -60, so source vertex 105 is batch vertex 45.
    core::overridePrimitiveStream(sourcePrimitives, firstPrimitive, firstPrimitive + primitiveCount,
                                  destPrimitives, destFirstTriangle,
                                  s32(destFirstVertex) - s32(firstVertex));
    // Transforms positions and normal-like attributes but not texture coordinates. The first
    // destination vertex is passed as 16 bits, so it must stay below 65536.
    core::overrideVertexStreams<true, false, true>(
        sourceAttributeMap, sourceStreams, firstVertex, endVertex,
        destAttributeMap->getMap(), destStreams, sourceMaterial, sourceTechnique, driver,
        u16(destFirstVertex), attributeMask);
}

} // namespace video

// One map shared by all callers, built on the first call, so it can be used from other static
// initialisers whatever their order. Its entries hold references that keep the bakers alive.
std::map<u32, intrusive_ptr<video::IBatchBaker>>& BakerMap()
{
    static std::map<u32, intrusive_ptr<video::IBatchBaker>> map;
    return map;
}

namespace core {

namespace {

using namespace video;

// Component k of a packed element as a float, without normalising. The memcpy lets p be unaligned.
float readValue(const u8* p, u32 valueType, u32 k)
{
    switch (valueType) {
    case EVAVT_BYTE: return float(reinterpret_cast<const s8*>(p)[k]);
    case EVAVT_SHORT: { s16 v; std::memcpy(&v, p + 2 * k, 2); return float(v); }
    // Every other type is read as a 4-byte float, so callers must filter the value type first.
    default: { float v; std::memcpy(&v, p + 4 * k, 4); return v; }
    }
}

// The stream behind entry `index` of a map, or null.
const SVertexStream* streamAt(const CVertexStreams& set, u8 index)
{
    return index < set.getStreamCount() ? &set.getStreams()[index] : nullptr;
}

// True when the buffer has data and holds the whole range. Only the last element's end needs
// testing: offset 12, stride 24, first 10, count 4 and 12 bytes need 12 + 24 * 13 + 12 = 336
// bytes. The sum is 64-bit so large offsets do not wrap. An empty range only needs a buffer with
// data.
bool coversVertices(const SVertexStream& s, u32 first, u32 count, u32 elementBytes)
{
    if (!s.Buffer || !s.Buffer->getData() || count == 0)
        return s.Buffer && s.Buffer->getData();
    return u64(s.Offset) + u64(s.Stride) * (first + count - 1) + elementBytes <= s.Buffer->getSize();
}

} // namespace

// Writes each attribute of the range into the target streams, converting it to the batch format.
// An attribute that cannot be written is skipped by itself and the rest go on.
template <bool TransformPositions, bool TransformTexCoords, bool TransformNormals>
void overrideVertexStreams(const u8* sourceMap, const intrusive_ptr<const CVertexStreams>& source,
                           u32 vertexStart, u32 vertexEnd, const u8* targetMap,
                           const intrusive_ptr<CVertexStreams>& target,
                           const CMaterial* material, u8 technique, const IVideoDriver* driver,
                           u16 targetFirstVertex, u32 attributeMask)
{
    const CMaterialRenderer* renderer = material ? material->getMaterialRenderer().get() : nullptr;
    if (!source || !target || !renderer || technique >= renderer->getTechniqueCount() ||
        renderer->getPassCount(technique) == 0 || !driver)
        return;
    intrusive_ptr<IShader> shader = renderer->getPass(technique, 0).Shader;
    if (!shader)
        return;
    // An attribute is written only if the target has it, the shader reads it and the caller asked
    // for it.
    const u32 mask = target->getActiveAttributeMask() & shader->getVertexAttributeMask() & attributeMask;
    const u32 n = vertexEnd > vertexStart ? vertexEnd - vertexStart : 0;
    const CMatrix4<float>& world = driver->getTransform(ETS_WORLD);
    const bool identity = world.getIdentityFlag();
    bool colourLooked = false;
    SColor defaultColour(255, 255, 255, 255);

    const SShaderVertexAttributeDef* defs = shader->getVertexAttributes();
    for (u8 i = 0; i < shader->getVertexAttributeCount(); ++i) {
        const u32 a = defs[i].Attribute;
        if (a >= EVA_COUNT || !(mask & (1u << a)))
            continue;
        const E_BAKE_KIND kind = bakeKind(a);
        const SVertexStream* d = streamAt(*target, targetMap[a]);
        const u32 width = kind == EBK_VECTOR3 ? 12 : (kind == EBK_TEXCOORD ? 8 : 4);
        // The destination must cover the whole range and have exactly the batch's value type
        // before it is mapped, because the loops below write without further checks. The null test
        // on d has to precede its use. Colour 1 and texture coordinates 8 to 15 are not written.
        if (kind == EBK_NONE || a == EVA_COLOR1 || (a > EVA_TEXCOORD0 + 7 && a <= EVA_TEXCOORD15) ||
            !d || !coversVertices(*d, targetFirstVertex, n, width) ||
            d->ValueType != (kind == EBK_COLOR ? EVAVT_UBYTE : EVAVT_FLOAT))
            continue;
        // From here on, each path that leaves this iteration with a mapped buffer has to unmap it.
        u8* out = static_cast<u8*>(d->Buffer->map(EBMA_WRITE));
        if (!out)
            continue;
        out += d->Offset + size_t(d->Stride) * targetFirstVertex;
        const SVertexStream* s = streamAt(*source, sourceMap[a]);
        const u32 sourceBytes = s ? s->Count * io::getValueTypeSize(s->ValueType) : 0;
        // A source stream covering only part of the range counts as absent, so an attribute is
        // either read for all vertices or defaulted for all of them.
        const bool present = s && s->Buffer && sourceBytes &&
                             coversVertices(*s, vertexStart, n, sourceBytes);
        if (!present) {
            // Defaults for what the source lacks.
            if (kind == EBK_COLOR && !colourLooked) {
                // The material is asked once per call, and only if a colour is really missing.
                // Without a diffuse parameter the default stays opaque white.
                colourLooked = true;
                const u16 id = renderer->getParameterID(ESPT_DIFFUSE_COLOR, 0);
                if (id != 0xFFFF)
                    material->getParameterCvt(id, 0u, defaultColour);
            }
            for (u32 v = 0; v < n; ++v, out += d->Stride) {
                // Normals, tangents and binormals default to the Y axis. Positions have no
                // default: the loop passes over them and leaves the target bytes unchanged.
                if (kind == EBK_VECTOR3 && a != EVA_POSITION) {
                    const float up[3] = {0.f, 1.f, 0.f};
                    std::memcpy(out, up, 12);
                } else if (kind == EBK_TEXCOORD) {
                    std::memset(out, 0, 8);
                } else if (kind == EBK_COLOR) {
                    // Colours lie in memory as red, green, blue, alpha bytes, so the components
                    // are written one by one instead of copying the SColor.
                    const u8 c[4] = {u8(defaultColour.getRed()), u8(defaultColour.getGreen()),
                                     u8(defaultColour.getBlue()), u8(defaultColour.getAlpha())};
                    std::memcpy(out, c, 4);
                }
            }
            d->Buffer->unmap();
            continue;
        }
        const u8* in = static_cast<const u8*>(
                           static_cast<const IBuffer*>(s->Buffer.get())->map(EBRMA_CLIENT)) +
                       s->Offset + size_t(s->Stride) * vertexStart;
        const u32 type = s->ValueType;
        if (kind == EBK_COLOR) {
            for (u32 v = 0; v < n; ++v, out += d->Stride, in += s->Stride)
                std::memcpy(out, in, std::min<u32>(4, sourceBytes));
        } else if (kind == EBK_TEXCOORD) {
            const u32 t = a - EVA_TEXCOORD0;
            // Compressed coordinates are shorts with a flag bit and a scale and offset record per
            // set. Set 1 uses flag 0x10 and records 4 and 5; with scale 0.5 and offset 1 a stored
            // 100 becomes 51. Shorts without the flag are converted unscaled.
            const bool decode = type == EVAVT_SHORT && (source->getFlags() & (0x8u << t)) &&
                                t < source->getTexCoordRecordCount();
            const vector3d<float> scale = decode ? source->getRecords()[2 * (t + 1)] : vector3d<float>(1, 1, 1);
            const vector3d<float> offset = decode ? source->getRecords()[2 * (t + 1) + 1] : vector3d<float>(0, 0, 0);
            if (type == EVAVT_SHORT || type == EVAVT_FLOAT)
                for (u32 v = 0; v < n; ++v, out += d->Stride, in += s->Stride) {
                    const float uv[2] = {offset.X + readValue(in, type, 0) * scale.X,
                                         offset.Y + (s->Count > 1 ? readValue(in, type, 1) : 0.f) * scale.Y};
                    std::memcpy(out, uv, 8);
                }
        } else if (a == EVA_POSITION) {
            // Positions use flag 0x4 and the first record pair, ahead of the texture coordinate
            // pairs.
            const bool decode = type == EVAVT_SHORT && (source->getFlags() & 0x4u);
            const vector3d<float> scale = decode ? source->getRecords()[0] : vector3d<float>(1, 1, 1);
            const vector3d<float> offset = decode ? source->getRecords()[1] : vector3d<float>(0, 0, 0);
            if (type == EVAVT_SHORT || type == EVAVT_FLOAT)
                for (u32 v = 0; v < n; ++v, out += d->Stride, in += s->Stride) {
                    // A component the source lacks becomes 0 with no offset added, so
                    // two-component positions lie at z = 0 before the world transform.
                    vector3d<float> p(offset.X + readValue(in, type, 0) * scale.X,
                                      s->Count > 1 ? offset.Y + readValue(in, type, 1) * scale.Y : 0.f,
                                      s->Count > 2 ? offset.Z + readValue(in, type, 2) * scale.Z : 0.f);
                    // Must follow decoding, since the world matrix applies to real units and not
                    // to the stored shorts.
                    if (TransformPositions && !identity)
                        world.transformVect(p);
                    std::memcpy(out, &p.X, 12);
                }
        } else if (type == EVAVT_BYTE || type == EVAVT_SHORT || type == EVAVT_FLOAT) {
            // The normalisation factor is folded into the rotation before the loop.
            const float f = type == EVAVT_BYTE ? 1.0f / 127.0f : (type == EVAVT_SHORT ? 1.0f / 32767.0f : 1.0f);
            float r[9];
            // Takes the upper 3x3 of the world matrix, column by column, without the translation,
            // which must not affect directions. With an identity world only the factor remains on
            // the diagonal, so a byte of 127 becomes 1.
            for (int row = 0; row < 3; ++row)
                for (int col = 0; col < 3; ++col)
                    r[row + 3 * col] = (TransformNormals && !identity ? world[row + 4 * col]
                                                                       : (row == col ? 1.f : 0.f)) * f;
            for (u32 v = 0; v < n; ++v, out += d->Stride, in += s->Stride) {
                const float x = readValue(in, type, 0);
                const float y = s->Count > 1 ? readValue(in, type, 1) : 0.f;
                const float z = s->Count > 2 ? readValue(in, type, 2) : 0.f;
                const float o[3] = {r[0] * x + r[3] * y + r[6] * z, r[1] * x + r[4] * y + r[7] * z,
                                    r[2] * x + r[5] * y + r[8] * z};
                std::memcpy(out, o, 12);
            }
        }
        s->Buffer->unmap();
        d->Buffer->unmap();
    }
}

// The template body lives in this source file, so other files can link only against combinations
// instantiated here; another set of flags needs its own line.
template void overrideVertexStreams<true, false, true>(
    const u8*, const intrusive_ptr<const CVertexStreams>&, u32, u32, const u8*,
    const intrusive_ptr<CVertexStreams>&, const CMaterial*, u8, const IVideoDriver*, u16, u32);

} // namespace core
} // namespace vantry
