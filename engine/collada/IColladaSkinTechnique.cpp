#include "engine/collada/IColladaSkinTechnique.h"

#include "engine/collada/CColladaResFileManager.h"
#include "engine/core/os.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/IVideoDriver.h"
#include "engine/video/IShader.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace vantry {
namespace collada {
namespace detail {

using video::CVertexStreams;
using video::SVertexStream;

u32 SkinOutputMask(const video::CMaterial* material)
{
    u32 mask = video::EVAM_POSITION | video::EVAM_NORMAL;
    if (!material || !material->getMaterialRenderer())
        return mask;
    const video::CMaterialRenderer& renderer = *material->getMaterialRenderer();
    const u8 technique = material->getTechnique();
    if (technique < renderer.getTechniqueCount() && renderer.getPassCount(technique) > 0)
        if (const video::IShader* shader = renderer.getPassShader(technique, 0))
            mask &= shader->getVertexAttributeMask();
    return mask;
}

// --- Joints, palette, box ------------------------------------------------------------------

void IColladaSkinTechnique::preparePtrCache()
{
    if (!(Cache.DirtyFlags & SSkinCache::ED_JOINTS))
        return;
    const u32 joints = Skin.getJointCount();
    Cache.JointPointers.assign(joints, nullptr);
    for (u32 j = 0; j < joints && Node; ++j) {
        const scene::ISceneNode* node = Node->getSceneNodeFromScopeID(Skin.getJointName(j));
        if (node) {
            Cache.JointPointers[j] = &node->getAbsoluteTransformation();
            continue;
        }
        // The joint keeps its bind pose (identity), rather than reading through nothing.
        os::Printer::log((std::string("Skin joint not found: ") + Skin.getJointName(j)).c_str(),
                         ELL_WARNING);
    }
    Cache.DirtyFlags &= ~u32(SSkinCache::ED_JOINTS);
}

void IColladaSkinTechnique::prepareMatrixPalette()
{
    if (!(Cache.DirtyFlags & SSkinCache::ED_MATRIX_PALETTE))
        return;
    preparePtrCache();
    const u32 joints = Skin.getJointCount();
    BuildMatrixPalette(Cache.JointPointers.data(),
                       joints ? &Skin.getInverseBindMatrix(0) : nullptr, joints,
                       Skin.getBindShapeMatrix(), Cache.MatrixPalette);
    Cache.DirtyFlags &= ~u32(SSkinCache::ED_MATRIX_PALETTE);
}

core::aabbox3df IColladaSkinTechnique::computeBoundingBox()
{
    preparePtrCache();
    Cache.DirtyFlags &= ~u32(SSkinCache::ED_BOX);
    return ComputeSkinBox(Cache.JointPointers.data(), u32(Cache.JointPointers.size()),
                          Skin.getJointBoxes());
}

// --- Skin data and proxy ------------------------------------------------------------------

namespace {

// Takes the influences whose joint index is not below `joints` out of one skin vertex record
// (4 index bytes, then `influences` float weights): the later slots move up, the freed ones
// name joint 0 with weight 0. A bad index of weight 0, and index bytes past the influences,
// become 0 in place. Answers how many indices were bad.
u32 dropBadInfluences(u8* rec, u32 influences, u32 joints)
{
    u32 bad = 0, kept = 0;
    for (u32 k = 0; k < influences; ++k) {
        if (rec[k] >= joints) {
            ++bad;
            f32 w;
            std::memcpy(&w, rec + 4 + 4 * k, 4);
            // A zero weight stays where it is: it ends the processor's list.
            if (w != 0.f)
                continue;
            rec[k] = 0;
        }
        if (kept != k) {
            rec[kept] = rec[k];
            std::memcpy(rec + 4 + 4 * kept, rec + 4 + 4 * k, 4);
        }
        ++kept;
    }
    for (u32 k = kept; k < influences; ++k) {
        rec[k] = 0;
        std::memset(rec + 4 + 4 * k, 0, 4);
    }
    for (u32 k = influences; k < 4; ++k) {
        bad += rec[k] >= joints;
        rec[k] = rec[k] < joints ? rec[k] : 0;
    }
    return bad;
}

} // namespace

intrusive_ptr<video::IBuffer> IColladaSkinTechnique::getSkinDataBuffer(video::IVideoDriver* driver) const
{
    if (!File || !Skin.getRecord())
        return nullptr;
    const u32 stride = SkinRecordStride(Skin.getInfluenceCount());
    const u32 size = Skin.getVertexCount() * stride;
    intrusive_ptr<video::IBuffer>& held = File->SkinDataBuffers[Skin.getRecord()];
    if (held && held->getSize() >= size)
        return held;
    if (!driver || size == 0)
        return nullptr;
    // An owned copy in which an influence naming a joint past the joints is taken out: the
    // influences after it move up one slot and the freed last slot names joint 0 with weight 0.
    // The shaders index their palettes with every slot, and the processor stops at the first
    // zero weight, so both still blend the valid influences. The file's block of skin data may
    // also be freed while meshes live.
    u8* copy = new u8[size];
    std::memcpy(copy, Skin.getVertexData(), size);
    const u32 influences = std::min(Skin.getInfluenceCount(), 4u);
    u32 bad = 0;
    for (u32 v = 0; v < Skin.getVertexCount(); ++v)
        bad += dropBadInfluences(copy + size_t(v) * stride, influences, Skin.getJointCount());
    if (bad)
        os::Printer::log("Skin vertex records name joints the skin does not have; those influences add nothing",
                         ELL_WARNING);
    held = driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT_ONLY, size, copy, true);
    return held;
}

void IColladaSkinTechnique::makeSkinDataStatic() const
{
    if (!File || !Skin.getRecord())
        return;
    auto it = File->SkinDataBuffers.find(Skin.getRecord());
    if (it != File->SkinDataBuffers.end() && it->second)
        it->second->applyUsage(video::EBU_STATIC);
}

namespace {

void copyTexCoordRecords(const CVertexStreams& source, CVertexStreams& proxy)
{
    const u32 pairs = std::min<u32>(source.getTexCoordRecordCount(), proxy.getTexCoordRecordCount()) + 1;
    if (source.getRecords() && proxy.getRecords())
        std::copy(source.getRecords(), source.getRecords() + 2 * pairs, proxy.getRecords());
    // Quantized flags of the units the proxy has; other flags stay the proxy's.
    u16 quantized = 0;
    for (u32 a = 0; a <= 16; ++a)
        if (proxy.getAttributeMask() & (1u << a))
            quantized = u16(quantized | (source.getFlags() & (CVertexStreams::EF_QUANTIZED_BASE << a)));
    u16 flags = proxy.getFlags();
    for (u32 a = 0; a <= 16; ++a)
        flags = u16(flags & ~(CVertexStreams::EF_QUANTIZED_BASE << a));
    proxy.setFlags(u16(flags | quantized));
}

} // namespace

intrusive_ptr<scene::CMeshBuffer>
IColladaSkinTechnique::initProxyBuffer(scene::CMeshBuffer* source, SSkinBuffer& buffer,
                                       video::IVideoDriver* driver)
{
    if (!source || !source->VertexStreams)
        return nullptr;
    const intrusive_ptr<video::IBuffer> data = getSkinDataBuffer(driver);
    if (!data)
        return nullptr;
    const intrusive_ptr<CVertexStreams>& src = source->VertexStreams;
    const u32 skinMask = video::EVAM_SKIN_WEIGHTS | video::EVAM_SKIN_INDICES;
    if (!buffer.ProxyBuffer) {
        intrusive_ptr<CVertexStreams> streams =
            CVertexStreams::allocate(src->getAttributeMask() | video::EVAM_COLOR0 | skinMask);
        buffer.ProxyBuffer = new scene::CMeshBuffer(streams, source->Primitives, 1);
        SVertexStream* indices = streams->getStream(video::EVA_SKIN_INDICES);
        buffer.IndexStreamPosition = u8(indices - streams->getStreams());
    }
    CVertexStreams& proxy = *buffer.ProxyBuffer->VertexStreams;
    buffer.ProxyBuffer->Primitives = source->Primitives;
    copyTexCoordRecords(*src, proxy);
    proxy.setVertexCount(src->getVertexCount());
    buffer.ProxyBuffer->VertexStreams->setStreams(src, ~skinMask, 0, false);

    const u32 stride = SkinRecordStride(Skin.getInfluenceCount());
    SVertexStream* indices = proxy.getStream(video::EVA_SKIN_INDICES);
    indices->Buffer = data;
    indices->Offset = 0;
    indices->ValueType = video::EVAVT_UBYTE;
    indices->Count = 4;
    indices->Stride = u16(stride);
    SVertexStream* weights = proxy.getStream(video::EVA_SKIN_WEIGHTS);
    // Without influences there is no weight to read, and a stream of no components is no vertex
    // attribute a driver can describe: the shader gets the attribute's constant default.
    weights->Buffer = Skin.getInfluenceCount() ? data : nullptr;
    weights->Offset = 4;
    weights->ValueType = video::EVAVT_FLOAT;
    weights->Count = u16(Skin.getInfluenceCount());
    weights->Stride = u16(stride);
    proxy.updateHomogeneityInternal(true);
    return buffer.ProxyBuffer;
}

// --- Software skinning ---------------------------------------------------------------------

void DetachSkinOutputStream(CVertexStreams& streams, video::E_VERTEX_ATTRIBUTE attribute)
{
    SVertexStream* s = streams.getStream(attribute);
    if (s == streams.getStreamsEnd())
        return;
    s->Buffer.reset();
    s->Offset = 0;
    s->ValueType = video::EVAVT_FLOAT;
    s->Count = 3;
    s->Stride = 0;
}

namespace {

u32 proxyOutputMask(const SSkinBuffer& buffer)
{
    return SkinOutputMask(buffer.Material.get()) &
           buffer.ProxyBuffer->VertexStreams->getAttributeMask();
}

// True when the stream holds 3 floats for every vertex first..end-1 inside its buffer.
bool coversFloat3(const SVertexStream* s, const CVertexStreams& streams, u32 first, u32 end)
{
    if (s == streams.getStreamsEnd() || !s->Buffer || !s->Buffer->getData())
        return false;
    if (s->ValueType != video::EVAVT_FLOAT || s->Count < 3)
        return false;
    if (first >= end)
        return true;
    const s64 stride = s->Stride ? s->Stride : 12;
    const s64 low = s64(s->Offset) + s64(first) * stride;
    const s64 high = s64(s->Offset) + s64(end - 1) * stride + 12;
    return low >= 0 && high <= s64(s->Buffer->getSize());
}

} // namespace

bool CColladaSoftwareSkinTechnique::init(SSkinBuffer& buffer, scene::CMeshBuffer* source,
                                         video::IVideoDriver* driver, bool perDraw)
{
    if (!initProxyBuffer(source, buffer, driver))
        return false;
    CVertexStreams& proxy = *buffer.ProxyBuffer->VertexStreams;
    DetachSkinOutputStream(proxy, video::EVA_POSITION);
    DetachSkinOutputStream(proxy, video::EVA_NORMAL);
    if (perDraw || !driver)
        return false;
    const video::CPrimitiveStream& p = buffer.ProxyBuffer->Primitives;
    const video::E_DRIVER_ALLOCATION_RESULT r = driver->getProcessBuffer(
        video::EPBT_BOUND, p.VertexStart, p.VertexEnd, proxyOutputMask(buffer),
        buffer.ProxyBuffer->VertexStreams, buffer.ProxyBuffer->getBindingSlot(), true);
    // Without kept memory the buffer is prepared before each draw instead.
    return (r & video::EDAR_SUCCESS) != 0;
}

u32 CColladaSoftwareSkinTechnique::onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step,
                                                               video::IVideoDriver* driver,
                                                               SSkinBuffer& buffer,
                                                               scene::CMeshBuffer* source)
{
    if (!buffer.ProxyBuffer || !driver)
        return video::EDAR_EMPTY;
    const video::CPrimitiveStream& p = buffer.ProxyBuffer->Primitives;
    const u32 r = driver->getProcessBuffer(
        step == EPBS_REGISTER ? video::EPBT_BOUND : video::EPBT_POOLED, p.VertexStart,
        p.VertexEnd, proxyOutputMask(buffer), buffer.ProxyBuffer->VertexStreams,
        buffer.ProxyBuffer->getBindingSlot(), false);
    if (r & video::EDAR_SUCCESS)
        skin(buffer, source);
    return r;
}

void CColladaSoftwareSkinTechnique::skin(SSkinBuffer& buffer, scene::CMeshBuffer* source)
{
    prepareCache();
    if (!buffer.ProxyBuffer || !source || !source->VertexStreams)
        return;
    const CVertexStreams& src = *source->VertexStreams;
    CVertexStreams& proxy = *buffer.ProxyBuffer->VertexStreams;
    const u32 first = buffer.ProxyBuffer->Primitives.VertexStart;
    const u32 end = buffer.ProxyBuffer->Primitives.VertexEnd;
    const SVertexStream* inP = src.getStream(video::EVA_POSITION);
    const SVertexStream* outP = proxy.getStream(video::EVA_POSITION);
    const SVertexStream* skinData = proxy.getStream(video::EVA_SKIN_INDICES);
    // Vertices outside their streams or the skin data are not skinned: the data is outside
    // input and a short stream would be read or written past its end.
    if (end > Skin.getVertexCount() || !coversFloat3(inP, src, first, end) ||
        !coversFloat3(outP, proxy, first, end) || skinData == proxy.getStreamsEnd() ||
        !skinData->Buffer || !skinData->Buffer->getData())
        return;
    const SVertexStream* inN = src.getStream(video::EVA_NORMAL);
    const SVertexStream* outN = proxy.getStream(video::EVA_NORMAL);
    const bool normals = coversFloat3(inN, src, first, end) && coversFloat3(outN, proxy, first, end);

    video::SMapBufferRead pos(inP->Buffer, video::EBRMA_CLIENT);
    video::SMapBufferWrite outPos(outP->Buffer, video::EBMA_WRITE);
    video::SMapBufferRead data(skinData->Buffer, video::EBRMA_CLIENT);
    if (!pos.Pointer || !outPos.Pointer || !data.Pointer)
        return;
    SSkinStreams s;
    s.Positions = static_cast<const u8*>(pos.Pointer) + inP->Offset;
    s.PositionStride = inP->Stride ? inP->Stride : 12;
    s.OutPositions = static_cast<u8*>(outPos.Pointer) + outP->Offset;
    s.OutPositionStride = outP->Stride ? outP->Stride : 12;
    if (normals) {
        // Read and write through the same mappings when the streams share a buffer.
        s.Normals = (inN->Buffer == inP->Buffer ? static_cast<const u8*>(pos.Pointer)
                                                 : static_cast<const u8*>(inN->Buffer->getData())) +
                    inN->Offset;
        s.NormalStride = inN->Stride ? inN->Stride : 12;
        video::IBuffer* outNormals = outN->Buffer.get();
        u8* base = outNormals == outP->Buffer.get() ? static_cast<u8*>(outPos.Pointer)
                                                    : static_cast<u8*>(outNormals->map(video::EBMA_WRITE));
        s.OutNormals = base + outN->Offset;
        s.OutNormalStride = outN->Stride ? outN->Stride : 12;
        SkinVertices(Cache.MatrixPalette, static_cast<const u8*>(data.Pointer) + skinData->Offset,
                     Skin.getInfluenceCount(), s, first, end);
        if (outNormals != outP->Buffer.get())
            outNormals->unmap();
        return;
    }
    SkinVertices(Cache.MatrixPalette, static_cast<const u8*>(data.Pointer) + skinData->Offset,
                 Skin.getInfluenceCount(), s, first, end);
}

} // namespace detail
} // namespace collada
} // namespace vantry
