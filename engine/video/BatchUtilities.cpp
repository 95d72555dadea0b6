/*
 * Moves and compares material parameters, rewrites a draw's triangles into a shared 16-bit index
 * list, builds a smaller integer copy of a mesh buffer and makes random strings. The parameter
 * functions look up a definition on each side, then switch on a value type to reach a typed loop
 * over the elements. The triangle writer checks ranges and sizes before it maps a buffer, and
 * undoes a successful mapping on each way out. The quantizer plans the new vertex layout first,
 * then allocates, then converts stream by stream, because the stride is known only once all
 * streams are placed.
 */
#include "engine/video/BatchUtilities.h"

#include "engine/core/CMatrix4.h"
#include "engine/core/vector4d.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/MeshBufferStreams.h"
#include "engine/video/CLight.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/IShader.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace vantry {
namespace core {

namespace {

using video::CMaterial;
using video::SShaderParameterDef;

// An element the source does not deliver is skipped, so the target keeps what it had at that
// index.
template <class T>
void copyElements(CMaterial& target, u16 targetId, const CMaterial& source, u16 sourceId, u32 n)
{
    for (u32 i = 0; i < n; ++i) {
        T value{};
        if (source.getParameter(sourceId, i, value))
            target.setParameter(targetId, i, value);
    }
}

// Stops at the first pair that differs. The caller passes one n for both sides, which is valid
// because compareParameter has already required equal array sizes; n 0 counts as equal.
template <class T>
bool equalElements(const CMaterial& a, u16 idA, const CMaterial& b, u16 idB, u32 n)
{
    for (u32 i = 0; i < n; ++i) {
        T x{}, y{};
        a.getParameter(idA, i, x);
        b.getParameter(idB, i, y);
        if (!(x == y))
            return false;
    }
    return true;
}

// The pass 0 of the material's current technique, or null.
const video::SRenderPass* firstPass(const CMaterial& m)
{
    const video::CMaterialRenderer* r = m.getMaterialRenderer().get();
    const u8 t = m.getTechnique();
    // The technique index and the pass count are checked before getPass is called. The pointer
    // returned is borrowed from the renderer and must not be used after the renderer is gone.
    if (!r || t >= r->getTechniqueCount() || r->getPassCount(t) == 0)
        return nullptr;
    return &r->getPass(t, 0);
}

// i counts indices, not bytes, and data must already include the stream's offset. The bytes are
// copied out with memcpy because that offset need not be aligned for the index type. Any size
// other than 1 or 2 is read as 4 bytes, so the caller rejects size 0 first.
u32 readIndex(const u8* data, u32 i, u32 size)
{
    if (size == 1)
        return data[i];
    if (size == 2) {
        u16 v;
        std::memcpy(&v, data + 2 * i, 2);
        return v;
    }
    u32 v;
    std::memcpy(&v, data + 4 * i, 4);
    return v;
}

} // namespace

bool copyParameter(const intrusive_ptr<video::CMaterial>& target, u16 targetId,
                   const intrusive_ptr<const video::CMaterial>& source, u16 sourceId)
{
    if (!target || !source)
        return true;
    const SShaderParameterDef* t = target->getParameterDef(targetId);
    const SShaderParameterDef* s = source->getParameterDef(sourceId);
    if (!t || !s)
        return true;
    // The shorter array sets the limit, so a target of 4 elements fed from a source of 2 keeps its
    // elements 2 and 3.
    const u32 n = std::min(t->ArraySize, s->ArraySize);
    CMaterial& to = *target;
    const CMaterial& from = *source;
    switch (s->ValueType) {
    case video::ESPVT_INT: copyElements<int>(to, targetId, from, sourceId, n); break;
    case video::ESPVT_INT2: copyElements<vector2d<int>>(to, targetId, from, sourceId, n); break;
    case video::ESPVT_INT3: copyElements<vector3d<int>>(to, targetId, from, sourceId, n); break;
    case video::ESPVT_INT4: copyElements<vector4d<int>>(to, targetId, from, sourceId, n); break;
    case video::ESPVT_FLOAT: copyElements<float>(to, targetId, from, sourceId, n); break;
    case video::ESPVT_FLOAT2: copyElements<vector2d<float>>(to, targetId, from, sourceId, n); break;
    case video::ESPVT_FLOAT3: copyElements<vector3d<float>>(to, targetId, from, sourceId, n); break;
    case video::ESPVT_FLOAT4: copyElements<vector4d<float>>(to, targetId, from, sourceId, n); break;
    case video::ESPVT_FLOAT4X4: copyElements<matrix4>(to, targetId, from, sourceId, n); break;
    case video::ESPVT_SAMPLER2D:
    case video::ESPVT_SAMPLER3D:
    case video::ESPVT_SAMPLERCUBE:
    case video::ESPVT_SAMPLERRECT:
        // Textures, like lights below, are copied as counted pointers: both materials then refer
        // to the same object.
        copyElements<intrusive_ptr<video::ITexture>>(to, targetId, from, sourceId, n);
        break;
    case video::ESPVT_COLOR: copyElements<video::SColor>(to, targetId, from, sourceId, n); break;
    case video::ESPVT_COLORF: copyElements<video::SColorf>(to, targetId, from, sourceId, n); break;
    case video::ESPVT_LIGHT:
        copyElements<intrusive_ptr<video::CLight>>(to, targetId, from, sourceId, n);
        break;
    default: break;
    }
    return true;
}

void copyMaterialParameters(const intrusive_ptr<video::CMaterial>& target,
                            const intrusive_ptr<const video::CMaterial>& source)
{
    if (!target || !source)
        return;
    const video::SRenderPass* t = firstPass(*target);
    const video::SRenderPass* s = firstPass(*source);
    if (!t || !s || !t->ParameterIds || !s->ParameterIds || !t->Shader || !s->Shader)
        return;
    const u16 tCount = target->getMaterialRenderer()->getParameterDefCount();
    const u16 sCount = source->getMaterialRenderer()->getParameterDefCount();
    // Both lists hold one id per bindable shader parameter; never read past the shorter one.
    const u16 n = std::min(video::getBindableParameterCount(t->Shader.get()),
                           video::getBindableParameterCount(s->Shader.get()));
    // Parameters are paired by their place in the two id lists, not by equal ids: if place 0 holds
    // id 3 in the target and id 7 in the source, source parameter 7 goes into target parameter 3.
    // An id beyond its renderer's definitions skips that place only.
    for (u16 i = 0; i < n; ++i) {
        const u16 d = t->ParameterIds[i];
        const u16 from = s->ParameterIds[i];
        if (d < tCount && from < sCount)
            copyParameter(target, d, source, from);
    }
}

bool compareParameter(const intrusive_ptr<const video::CMaterial>& a, u16 idA,
                      const intrusive_ptr<const video::CMaterial>& b, u16 idB)
{
    // Two null materials also count as different, so a true answer always means that both
    // materials and both definitions exist.
    if (!a || !b)
        return false;
    const SShaderParameterDef* x = a->getParameterDef(idA);
    const SShaderParameterDef* y = b->getParameterDef(idB);
    if (!x || !y || x->ArraySize != y->ArraySize || x->ValueType != y->ValueType)
        return false;
    const u32 n = x->ArraySize;
    switch (x->ValueType) {
    case video::ESPVT_INT: return equalElements<int>(*a, idA, *b, idB, n);
    case video::ESPVT_INT2: return equalElements<vector2d<int>>(*a, idA, *b, idB, n);
    case video::ESPVT_INT3: return equalElements<vector3d<int>>(*a, idA, *b, idB, n);
    case video::ESPVT_INT4: return equalElements<vector4d<int>>(*a, idA, *b, idB, n);
    case video::ESPVT_FLOAT: return equalElements<float>(*a, idA, *b, idB, n);
    case video::ESPVT_FLOAT2: return equalElements<vector2d<float>>(*a, idA, *b, idB, n);
    case video::ESPVT_FLOAT3: return equalElements<vector3d<float>>(*a, idA, *b, idB, n);
    case video::ESPVT_FLOAT4: return equalElements<vector4d<float>>(*a, idA, *b, idB, n);
    case video::ESPVT_FLOAT4X4:
        for (u32 i = 0; i < n; ++i) {
            matrix4 p, q;
            a->getParameter(idA, i, p);
            b->getParameter(idB, i, q);
            // Two matrices flagged as identity are equal without looking at their 16 elements. If
            // only one carries the flag, the elements are compared exactly, so an unflagged matrix
            // that holds identity values can still match.
            if (p.getIdentityFlag() && q.getIdentityFlag())
                continue;
            for (int k = 0; k < 16; ++k)
                if (p[k] != q[k])
                    return false;
        }
        return true;
    case video::ESPVT_SAMPLER2D:
    case video::ESPVT_SAMPLER3D:
    case video::ESPVT_SAMPLERCUBE:
    case video::ESPVT_SAMPLERRECT:
        return equalElements<intrusive_ptr<video::ITexture>>(*a, idA, *b, idB, n);
    case video::ESPVT_COLOR: return equalElements<video::SColor>(*a, idA, *b, idB, n);
    case video::ESPVT_COLORF:
        for (u32 i = 0; i < n; ++i) {
            video::SColorf p, q;
            a->getParameter(idA, i, p);
            b->getParameter(idB, i, q);
            // Each channel is compared on its own: a difference of 0.0000005 in all four still
            // counts as equal, while 0.000002 in one does not.
            if (std::fabs(p.r - q.r) > 1e-6f || std::fabs(p.g - q.g) > 1e-6f ||
                std::fabs(p.b - q.b) > 1e-6f || std::fabs(p.a - q.a) > 1e-6f)
                return false;
        }
        return true;
    case video::ESPVT_LIGHT: return equalElements<intrusive_ptr<video::CLight>>(*a, idA, *b, idB, n);
    default: return true;
    }
}

namespace {

// The range is half open: with VertexStart 10 and VertexEnd 14, indices 10 to 13 belong to the
// draw and 14 does not.
bool inRange(u32 index, const video::CPrimitiveStream& source)
{
    return index >= source.VertexStart && index < source.VertexEnd;
}

} // namespace

u32 overridePrimitiveStream(const video::CPrimitiveStream& source, u32 first, u32 end,
                            video::CPrimitiveStream& target, u32 targetFirstTriangle, s32 bias)
{
    const u32 type = source.PrimitiveType;
    if (!target.IndexBuffer || (type != video::EPT_TRIANGLES && type != video::EPT_TRIANGLE_FAN &&
                                type != video::EPT_TRIANGLE_STRIP))
        return 0;
    const bool indexed = source.IndexBuffer != nullptr;
    // Without indices the count comes from the vertex range: 7 vertices give 2 list triangles, or
    // 5 in a strip or fan. The test for 3 vertices keeps the unsigned subtraction of 2 from
    // wrapping to a huge count.
    const u32 available = indexed ? source.getPrimitiveCount()
                                  : (type == video::EPT_TRIANGLES
                                         ? (source.VertexEnd - source.VertexStart) / 3
                                         : (source.VertexEnd - source.VertexStart >= 3
                                                ? source.VertexEnd - source.VertexStart - 2
                                                : 0));
    // A draw without indices is always written whole; the caller's first and end are replaced, so
    // the caller must leave room for all its triangles.
    if (!indexed) {
        first = 0;
        end = available;
    }
    end = std::min(end, available);
    if (first >= end)
        return 0;
    const u32 count = end - first;
    // Never write past the target's buffer nor read past the source's.
    const u64 outStart = u64(target.Offset) + 6ull * targetFirstTriangle;
    // A triangle takes three 2-byte indices, 6 bytes. Offset 12 and first triangle 4 start at byte
    // 36, so 2 triangles need a buffer of at least 48 bytes. The sum is made in 64 bits so that it
    // cannot wrap and pass by mistake.
    if (outStart + 6ull * count > target.IndexBuffer->getSize())
        return 0;
    const u32 size = indexed ? io::getIndexTypeSize(source.IndexType) : 0;
    // The check covers the source's whole index list, not just the triangles asked for: offset 4
    // with 9 two-byte indices needs 22 bytes.
    if (indexed && (size == 0 ||
                    u64(source.Offset) + u64(source.IndexCount) * size > source.IndexBuffer->getSize()))
        return 0;

    u8* out = static_cast<u8*>(target.IndexBuffer->map(video::EBMA_WRITE));
    if (!out)
        return 0;
    u16* o = reinterpret_cast<u16*>(out + outStart);
    const u8* in = nullptr;
    if (indexed) {
        in = static_cast<const u8*>(
            static_cast<const video::IBuffer*>(source.IndexBuffer.get())->map(video::EBRMA_CLIENT));
        // The target is already mapped at this point, so it has to be unmapped before giving up.
        if (!in) {
            target.IndexBuffer->unmap();
            return 0;
        }
        in += source.Offset;
    }
    // A negative bias works through unsigned wrap-around: index 130 with bias -100 becomes 30.
    // Generated indices count from 0, so VertexStart is added here for them; indices that are read
    // already include it. The sum is stored in 16 bits, so the caller must choose a bias that
    // keeps it below 65536.
    const u32 b = indexed ? u32(bias) : u32(bias) + source.VertexStart;
    for (u32 i = first; i < end; ++i) {
        u32 c[3];
        const u32 k = indexed ? i : i - first;
        if (type == video::EPT_TRIANGLES) {
            for (u32 j = 0; j < 3; ++j)
                c[j] = indexed ? readIndex(in, 3 * i + j, size) : 3 * k + j;
        } else if (type == video::EPT_TRIANGLE_FAN) {
            // The hub is the draw's first index for each triangle, even when first is above 0;
            // only the two outer corners advance with i.
            c[0] = indexed ? readIndex(in, 0, size) : 0;
            c[1] = indexed ? readIndex(in, i + 1, size) : k + 1;
            c[2] = indexed ? readIndex(in, i + 2, size) : k + 2;
        } else {
            const u32 p0 = indexed ? readIndex(in, i, size) : k;
            const u32 p1 = indexed ? readIndex(in, i + 1, size) : k + 1;
            const u32 p2 = indexed ? readIndex(in, i + 2, size) : k + 2;
            // Odd strip triangles swap two corners so that all face the same way. Triangle 1 of
            // indices 4 5 6 7 is written 6 5 7; without indices it is 1 3 2, a different swap with
            // the same winding. Parity follows the source's triangle number, so starting at an odd
            // first keeps the facing.
            const bool odd = (i & 1) != 0;
            c[0] = odd && indexed ? p1 : p0;
            c[1] = odd ? (indexed ? p0 : p2) : p1;
            c[2] = odd && !indexed ? p1 : p2;
        }
        // An index outside the draw's vertex range names a vertex that was not copied: rebased,
        // it could point past the batch's vertices. Such a triangle is written degenerate on
        // the draw's first vertex (vertex 0 of the batch for a draw of no range).
        if (indexed && (!inRange(c[0], source) || !inRange(c[1], source) ||
                        !inRange(c[2], source))) {
            // Writing a collapsed triangle instead of skipping it keeps the output at exactly
            // count triangles, so the later ones stay in their places and the returned number
            // holds.
            const u16 d = source.VertexEnd > source.VertexStart ? u16(source.VertexStart + b) : 0;
            for (u32 j = 0; j < 3; ++j)
                *o++ = d;
            continue;
        }
        for (u32 j = 0; j < 3; ++j)
            *o++ = u16(c[j] + b);
    }
    if (indexed)
        source.IndexBuffer->unmap();
    target.IndexBuffer->unmap();
    return count;
}

namespace {

// The plan for one stream: where it is read from, and which new buffer, byte offset within the
// vertex and value type it is written with. Source points into the source mesh's stream table, so
// the plan is valid only while that mesh is alive.
struct SQuantizationOpData
{
    const video::SVertexStream* Source = nullptr;
    u32 Buffer = 0; // index into the new buffers
    u32 Offset = 0;
    u32 ValueType = 0;
    u16 Count = 0;
};

// One new interleaved buffer while it is being laid out. Bytes grows with each stream placed and
// ends as the stride; Largest is the biggest component size so far, to which the stride is
// rounded.
struct SBufferData
{
    intrusive_ptr<video::IBuffer> Buffer;
    u16 Bytes = 0;
    u16 Largest = 1;
};

// A finite quotient toward zero in 16 bits; a zero-extent axis (0 / 0) stores 0.
s16 toShort(float q)
{
    if (!std::isfinite(q))
        return 0;
    // The clamp comes before the cast because converting a float outside the range of s16 is
    // undefined. 40000 becomes 32767, and -1.9 becomes -1.
    q = std::max(-32768.0f, std::min(32767.0f, q));
    return s16(q);
}

} // namespace

// Answers null when the source, its streams or the driver is missing, or when a stream reaches
// past its buffer. Streams without client data are left out of the plan. The source itself is only
// read.
intrusive_ptr<scene::CMeshBuffer>
createQuantizedBuffer(const intrusive_ptr<const scene::CMeshBuffer>& source, bool normalsAsShort,
                      bool quantizePositions, video::IVideoDriver* driver)
{
    if (!source || !source->VertexStreams || !driver)
        return nullptr;
    const video::CVertexStreams& from = *source->VertexStreams;
    const u32 n = from.getVertexCount();
    std::map<const video::IBuffer*, u32> bufferIndex;
    std::vector<SBufferData> buffers;
    std::vector<SQuantizationOpData> ops;
    for (const video::SVertexStream* s = from.getStreams(); s != from.getStreamsEnd(); ++s) {
        if (!s->Buffer || !s->Buffer->getData())
            continue;
        // The source must hold every vertex it claims.
        const u32 sourceSize = io::getValueTypeSize(s->ValueType);
        // The last vertex needs only its own element, not a full stride: offset 12, stride 32, 4
        // vertices and 3 floats need 12 + 96 + 12 = 120 bytes. The test on n keeps n - 1 from
        // wrapping for an empty mesh.
        if (!sourceSize || (n && u64(s->Offset) + u64(s->Stride) * (n - 1) + u64(s->Count) * sourceSize >
                                     s->Buffer->getSize()))
            return nullptr;
        // Streams that shared a source buffer share a new one, so the grouping of the source is
        // kept. The new buffer starts without storage, since its stride is not yet known.
        auto it = bufferIndex.find(s->Buffer.get());
        if (it == bufferIndex.end()) {
            it = bufferIndex.emplace(s->Buffer.get(), u32(buffers.size())).first;
            SBufferData d;
            d.Buffer = driver->createBuffer(video::EBT_VERTEX, s->Buffer->getUsage(), 0, nullptr, true);
            buffers.push_back(d);
        }
        SQuantizationOpData op;
        op.Source = s;
        op.Buffer = it->second;
        op.Count = s->Count;
        op.ValueType = s->ValueType;
        if (s->Attribute >= video::EVA_TEXCOORD0 && s->Attribute <= video::EVA_TEXCOORD15)
            op.ValueType = video::EVAVT_SHORT;
        else if (s->Attribute == video::EVA_NORMAL)
            op.ValueType = normalsAsShort ? video::EVAVT_SHORT : video::EVAVT_BYTE;
        else if (s->Attribute == video::EVA_POSITION && quantizePositions)
            op.ValueType = video::EVAVT_SHORT;
        SBufferData& b = buffers[op.Buffer];
        const u32 size = io::getValueTypeSize(op.ValueType);
        b.Largest = u16(std::max<u32>(b.Largest, size));
        // Rounds the offset up to a multiple of the component size. Three short positions fill
        // bytes 0 to 5 and three byte normals 6 to 8; two short texture coordinates then start at
        // 10, not 9, and Bytes becomes 14.
        op.Offset = (b.Bytes + size - 1) / size * size;
        b.Bytes = u16(op.Offset + op.Count * size);
        ops.push_back(op);
    }
    for (SBufferData& b : buffers) {
        // Rounding the stride to the largest component keeps later vertices aligned too: short
        // positions with byte normals take 9 bytes and get a stride of 10.
        b.Bytes = u16((b.Bytes + b.Largest - 1) / b.Largest * b.Largest);
        const size_t bytes = size_t(n) * b.Bytes;
        // The trailing parentheses zero the storage, so padding bytes between the streams hold 0
        // rather than leftover memory.
        b.Buffer->reset(u32(bytes), new u8[bytes ? bytes : 1](), true);
    }
    intrusive_ptr<video::CVertexStreams> streams =
        video::CVertexStreams::allocate(from.getActiveAttributeMask());
    streams->setVertexCount(n);
    u32 flags = 0;
    for (const SQuantizationOpData& op : ops) {
        const video::SVertexStream& s = *op.Source;
        SBufferData& b = buffers[op.Buffer];
        const u8* in = static_cast<const u8*>(s.Buffer->getData()) + s.Offset;
        // Streams of one buffer are written in turn, each mapping it again, so this relies on a
        // write mapping keeping what the earlier streams stored.
        u8* out = static_cast<u8*>(b.Buffer->map(video::EBMA_WRITE)) + op.Offset;
        const u32 attribute = s.Attribute;
        const bool texCoord = attribute >= video::EVA_TEXCOORD0 && attribute <= video::EVA_TEXCOORD15;
        // The record number selects both the flag bit, 0x4 shifted by it, and the pair of vectors
        // at 2 * record (scale) and 2 * record + 1 (centre). Position uses bit 0x4 and vectors 0
        // and 1; the first texture coordinate uses bit 0x8 and vectors 2 and 3.
        const u32 record = attribute == video::EVA_POSITION ? 0 : attribute; // texcoord t: t + 1
        if (op.ValueType == s.ValueType) {
            const u32 bytes = s.Count * io::getValueTypeSize(s.ValueType);
            for (u32 v = 0; v < n; ++v)
                std::memcpy(out + size_t(v) * b.Bytes, in + size_t(v) * s.Stride, bytes);
            // A stream copied as it was keeps its decoding pair and flag.
            if ((attribute == video::EVA_POSITION || texCoord) &&
                (from.getFlags() & (0x4u << record))) {
                flags |= 0x4u << record;
                if (record <= streams->getTexCoordRecordCount()) {
                    streams->getRecords()[2 * record] = from.getRecords()[2 * record];
                    streams->getRecords()[2 * record + 1] = from.getRecords()[2 * record + 1];
                }
            }
        } else if (attribute == video::EVA_NORMAL) {
            // Normals use a fixed scale and get no decoding pair or flag. A component of 0.5
            // becomes 63 as a byte or 16383 as a short; values beyond -1 to 1 are clamped to the
            // type's limits.
            const float scale = op.ValueType == video::EVAVT_SHORT ? 32767.0f : 127.0f;
            for (u32 v = 0; v < n; ++v)
                for (u32 k = 0; k < s.Count; ++k) {
                    const float q = video::readVertexComponent(in + size_t(v) * s.Stride, s.ValueType, k) * scale;
                    if (op.ValueType == video::EVAVT_SHORT) {
                        const s16 x = toShort(q);
                        std::memcpy(out + size_t(v) * b.Bytes + 2 * k, &x, 2);
                    } else {
                        out[size_t(v) * b.Bytes + k] = u8(s8(std::isfinite(q) ? std::max(-128.f, std::min(127.f, q)) : 0.f));
                    }
                }
        } else {
            // Positions (3 components) and texture coordinates (2) to shorts around the centre.
            const u32 used = texCoord ? std::min<u32>(2, s.Count) : std::min<u32>(3, s.Count);
            float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
            for (u32 v = 0; v < n; ++v)
                for (u32 k = 0; k < used; ++k) {
                    const float x = video::readVertexComponent(in + size_t(v) * s.Stride, s.ValueType, k);
                    // Vertex 0 sets both bounds, so the initial zeros do not widen the range of a
                    // mesh that lies away from the origin.
                    lo[k] = v ? std::min(lo[k], x) : x;
                    hi[k] = v ? std::max(hi[k], x) : x;
                }
            float centre[3], scale[3];
            for (u32 k = 0; k < 3; ++k) {
                // The extent is spread over 65535 steps around its middle; the position factor is
                // 1 / 65535 as well. For x from 10 to 30 the centre is 20 and the scale about
                // 0.000305, so 30 is stored as 32767 and 10 as about -32767. Value * scale +
                // centre gives the coordinate back to within about one step.
                centre[k] = (lo[k] + hi[k]) * 0.5f;
                scale[k] = texCoord ? (hi[k] - lo[k]) / 65535.0f : (hi[k] - lo[k]) * 1.5259022e-5f;
            }
            for (u32 v = 0; v < n; ++v)
                for (u32 k = 0; k < s.Count; ++k) {
                    const float x = k < used ? video::readVertexComponent(in + size_t(v) * s.Stride, s.ValueType, k) : 0.f;
                    // On an axis where all vertices agree the scale is 0 and the stored value is
                    // 0, so the centre alone carries the coordinate. Components past the used
                    // ones, such as a fourth of a position, are written as 0.
                    const s16 q = k < used ? toShort((x - centre[k]) / scale[k]) : s16(0);
                    std::memcpy(out + size_t(v) * b.Bytes + 2 * k, &q, 2);
                }
            flags |= 0x4u << record;
            if (record <= streams->getTexCoordRecordCount()) {
                core::vector3d<float>* r = streams->getRecords();
                r[2 * record] = core::vector3d<float>(scale[0], scale[1], texCoord ? 0.f : scale[2]);
                r[2 * record + 1] =
                    core::vector3d<float>(centre[0], centre[1], texCoord ? 0.f : centre[2]);
            }
        }
        b.Buffer->unmap();
        video::SVertexStream* t = streams->getStream(video::E_VERTEX_ATTRIBUTE(attribute));
        t->Buffer = b.Buffer;
        t->Offset = op.Offset;
        t->ValueType = u16(op.ValueType);
        t->Count = op.Count;
        t->Stride = b.Bytes;
        streams->updateHomogeneityInternal(false);
    }
    // The lowest two bits stay as the new streams have them; the bits above are replaced by the
    // ones gathered for streams with a decoding pair.
    streams->setFlags(u16((streams->getFlags() & 0x3u) | (flags & 0xFFFCu)));
    // Vertices keep their number and order, so the source's primitives, shared here, still point
    // at the right ones.
    return intrusive_ptr<scene::CMeshBuffer>(
        new scene::CMeshBuffer(streams, source->Primitives, source->Proxy));
}

} // namespace core
} // namespace vantry

#include "platform/Rand.h"

namespace vantry {
namespace core {

core::stringc randomString(int length)
{
    static const char Alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    core::stringc s;
    // The 62 characters are 10 digits and twice 26 letters, so the remainder never picks the
    // closing zero of the array: 0 gives '0', 10 gives 'A' and 36 gives 'a'. A length of 0 or less
    // makes no call to Rand().
    for (int i = 0; i < length; ++i)
        s += Alphabet[platform::Rand() % 62];
    return s;
}

} // namespace core
} // namespace vantry
