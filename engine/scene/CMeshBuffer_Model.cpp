// Mesh buffers built from the mesh records of a model file. The GPU index buffer of a
// mesh-buffer record and the vertex buffers of its mesh (one interleaved block, or one buffer
// per vertex source) are made once over the file's data (not owned: the data stays the file's)
// and kept in the file's side tables, so every mesh buffer built from the same records shares
// them (a later buffer that draws more vertices than a kept one holds gets one over the larger
// range); the newest configuration sets their usage. Records are outside input: every table,
// array and index is checked against the file before a buffer refers to it.
#include "engine/scene/CMeshBuffer.h"

#include "engine/collada/CColladaFactory.h"
#include "engine/collada/CColladaResFileManager.h"
#include "engine/collada/SColladaRecords.h"
#include "engine/core/os.h"
#include "engine/video/EVertexAttributes.h"
#include "engine/video/IVideoDriver.h"

#include <string>

namespace vantry {
namespace scene {

namespace {

using collada::SBufferConfig;
using collada::SInterleavedVertices;
using collada::SMesh;
using collada::SMeshBuffer;
using collada::SMeshSource;

// The k-th element of an in-file table of unknown length, or null outside the file.
template <class T>
const T* tableAt(const res::File& f, u32 table, s32 k)
{
    if (table == 0 || k < 0)
        return nullptr;
    const u64 off = u64(table) + u64(k) * sizeof(T);
    if (off > 0xFFFFFFFFu)
        return nullptr;
    return static_cast<const T*>(f.resolve(u32(off), sizeof(T), alignof(T)));
}

video::E_BUFFER_USAGE usageOf(const SBufferConfig& config)
{
    return config.usage < video::EBU_CLIENT_ONLY ? video::E_BUFFER_USAGE(config.usage)
                                                 : video::EBU_CLIENT_ONLY;
}

void uploadNow(video::IBuffer& buffer, const SBufferConfig& config)
{
    if (!config.upload || usageOf(config) == video::EBU_CLIENT_ONLY)
        return;
    if (!buffer.isInVRAM() || buffer.isDirty())
        buffer.bind(config.releaseClientCopy);
}

// The buffer kept for a record, made over `size` bytes of file data at `data` when there is
// none yet or the kept one is smaller (records that share a source may draw more vertices than
// the first one built; earlier users keep theirs); otherwise it takes the configuration's
// usage. Null when the data does not lie in the file or no driver makes buffers.
intrusive_ptr<video::IBuffer> recordBuffer(video::IVideoDriver* driver, collada::CResFile& file,
                                           const void* record, video::E_BUFFER_TYPE type,
                                           u32 data, u64 size, const SBufferConfig& config)
{
    intrusive_ptr<video::IBuffer>& slot = file.GpuBuffers[record];
    if (!slot || u64(slot->getSize()) < size) {
        if (!driver || size > 0xFFFFFFFFu)
            return nullptr;
        const void* bytes = size ? file.getFile().resolve(data, size, 1) : nullptr;
        if (size && !bytes)
            return nullptr;
        intrusive_ptr<video::IBuffer> made = driver->createBuffer(
            type, usageOf(config), u32(size), const_cast<void*>(bytes), false);
        if (!made)
            return nullptr;
        slot = made;
    } else {
        slot->applyUsage(usageOf(config));
    }
    uploadNow(*slot, config);
    return slot;
}

struct SStreamSource
{
    u32 attribute;
    s8 index;
};

// The record's attributes in ascending attribute order (the order the stream set pairs its
// streams with); runs of texture coordinates, tangents and binormals end at the first absent.
u32 collectAttributes(const SMeshBuffer& r, SStreamSource* out)
{
    u32 n = 0;
    out[n++] = {video::EVA_POSITION, r.position};
    for (u32 i = 0; i < 4 && r.texCoord[i] >= 0; ++i)
        out[n++] = {video::EVA_TEXCOORD0 + i, r.texCoord[i]};
    if (r.normal >= 0)
        out[n++] = {video::EVA_NORMAL, r.normal};
    if (r.color[0] >= 0)
        out[n++] = {video::EVA_COLOR0, r.color[0]};
    if (r.color[1] >= 0)
        out[n++] = {video::EVA_COLOR1, r.color[1]};
    for (u32 i = 0; i < 4 && r.tangent[i] >= 0; ++i)
        out[n++] = {video::EVA_TANGENT0 + i, r.tangent[i]};
    for (u32 i = 0; i < 4 && r.binormal[i] >= 0; ++i)
        out[n++] = {video::EVA_BINORMAL0 + i, r.binormal[i]};
    if (r.skinWeights >= 0)
        out[n++] = {video::EVA_SKIN_WEIGHTS, r.skinWeights};
    if (r.skinIndices >= 0)
        out[n++] = {video::EVA_SKIN_INDICES, r.skinIndices};
    return n;
}

bool refuse(const char* why)
{
    os::Printer::log("Mesh buffer record refused", why, ELL_ERROR);
    return false;
}

// Every index of the record lies at or below its highest vertex index.
bool indicesInRange(const void* data, u32 count, bool wide, u32 highest)
{
    if (wide) {
        const u32* p = static_cast<const u32*>(data);
        for (u32 i = 0; i < count; ++i)
            if (p[i] > highest)
                return false;
    } else {
        const u16* p = static_cast<const u16*>(data);
        for (u32 i = 0; i < count; ++i)
            if (p[i] > highest)
                return false;
    }
    return true;
}

struct SBuildState
{
    video::IVideoDriver* driver;
    collada::CResFile& file;
    const SMesh& mesh;
    const SMeshBuffer& record;
    const SBufferConfig& vertexConfig;
    const SBufferConfig& indexConfig;
};

bool buildPrimitives(const SBuildState& s, video::CPrimitiveStream& out)
{
    static const u16 Kinds[5] = {video::EPT_TRIANGLES, video::EPT_TRIANGLE_STRIP,
                                 video::EPT_LINES, video::EPT_LINE_STRIP, video::EPT_LINE_LOOP};
    const SMeshBuffer& r = s.record;
    if (r.primitive >= 5)
        return refuse("unknown primitive kind");
    if (r.largestIndex == 0xFFFFFFFFu || r.smallestIndex > r.largestIndex)
        return refuse("vertex range");
    const bool wide = r.largestIndex >= 65536;
    const u64 bytes = u64(r.indexCount) * (wide ? 4u : 2u);
    if (r.indexCount) {
        const void* data = s.file.getFile().resolve(r.indices.off, bytes, wide ? 4 : 2);
        if (!data)
            return refuse("index data outside the file");
        if (!indicesInRange(data, r.indexCount, wide, r.largestIndex))
            return refuse("an index past the highest vertex index");
    }
    out.IndexBuffer = r.indexCount ? recordBuffer(s.driver, s.file, &r, video::EBT_INDEX,
                                                  r.indices.off, bytes, s.indexConfig)
                                   : nullptr;
    if (r.indexCount && !out.IndexBuffer)
        return refuse("no index buffer");
    out.Offset = 0;
    out.IndexCount = r.indexCount;
    out.VertexStart = r.smallestIndex;
    out.VertexEnd = r.largestIndex + 1;
    out.IndexType = u16(wide ? video::EIT_32BIT : video::EIT_16BIT);
    out.PrimitiveType = Kinds[r.primitive];
    return true;
}

// One stream description: the attribute's stream of the set reads `components` values of
// `valueType` at `offset` in buffer, one vertex every `stride` bytes (callers checked that the
// values fit the stride and the stride fits 16 bits).
void addStream(video::CVertexStreams& streams, u32 attribute,
               const intrusive_ptr<video::IBuffer>& buffer, u32 offset, u32 valueType,
               u32 components, u32 stride)
{
    video::SVertexStream* s = streams.getStream(video::E_VERTEX_ATTRIBUTE(attribute));
    s->Buffer = buffer;
    s->Offset = std::intptr_t(offset);
    s->ValueType = u16(valueType);
    s->Count = u16(components);
    s->Stride = u16(stride);
}

bool validType(u32 valueType, u32 count)
{
    return valueType < video::EVAVT_COUNT && count >= 1 && count <= 4;
}

} // namespace

CMeshBuffer::CMeshBuffer(video::IVideoDriver* driver, collada::CResFile& file, const SMesh& mesh,
                         u32 index, const SBufferConfig& vertexConfig,
                         const SBufferConfig& indexConfig)
    : IReferenceCounted(0), VertexStreams(), Primitives(), Binding(nullptr), Proxy(0)
{
    const res::File& f = file.getFile();
    const SMeshBuffer* record = f.at(mesh.buffers, s32(index));
    if (!record) {
        refuse("no such buffer");
        return;
    }
    const SMeshBuffer& r = *record;
    if (r.position < 0) {
        refuse("no position stream");
        return;
    }
    const SBuildState state{driver, file, mesh, r, vertexConfig, indexConfig};
    video::CPrimitiveStream primitives;
    if (!buildPrimitives(state, primitives))
        return;
    const u32 needed = primitives.VertexEnd; // vertices the draws may read

    SStreamSource sources[30];
    const u32 count = collectAttributes(r, sources);
    u32 mask = 0;
    u8 texCoords = 0;
    for (u32 i = 0; i < count; ++i) {
        mask |= 1u << sources[i].attribute;
        if (sources[i].attribute >= video::EVA_TEXCOORD0 &&
            sources[i].attribute <= video::EVA_TEXCOORD0 + 3)
            ++texCoords;
    }
    intrusive_ptr<video::CVertexStreams> streams =
        video::CVertexStreams::allocate(0, mask, texCoords, u8(count), nullptr, nullptr);
    const u8* sizes = video::detail::SVertexAttributeTypeInspection::ValueTypeSize;

    if (mesh.interleaved) {
        const SInterleavedVertices* block = f.get(res::ptr<SInterleavedVertices>{mesh.vertices});
        if (!block || block->stride == 0 || block->stride > 0xFFFF) {
            refuse("vertex block");
            return;
        }
        const u32 vertexCount = mesh.vertexOrSourceCount;
        if (vertexCount < needed) {
            refuse("fewer vertices than the indices use");
            return;
        }
        intrusive_ptr<video::IBuffer> buffer =
            recordBuffer(driver, file, block, video::EBT_VERTEX, block->data.off,
                         u64(block->stride) * vertexCount, vertexConfig);
        if (!buffer) {
            refuse("vertex data outside the file");
            return;
        }
        u16 flags = streams->getFlags();
        for (u32 i = 0; i < count; ++i) {
            const u32* offset = tableAt<u32>(f, block->offsets.off, sources[i].index);
            const u32* type = tableAt<u32>(f, block->valueTypes.off, sources[i].index);
            const u32* components = tableAt<u32>(f, block->componentCounts.off, sources[i].index);
            if (!offset || !type || !components || !validType(*type, *components) ||
                u64(*offset) + u64(*components) * sizes[*type] > block->stride) {
                refuse("vertex attribute table");
                return;
            }
            addStream(*streams, sources[i].attribute, buffer, *offset, *type, *components,
                      block->stride);
            // Decode records (scale, then offset) of quantised positions and texture sets.
            const u32 attribute = sources[i].attribute;
            const bool decodable = attribute == video::EVA_POSITION ||
                                   (attribute >= video::EVA_TEXCOORD0 &&
                                    attribute <= video::EVA_TEXCOORD0 + 3);
            const u32* recordSlot = decodable ? tableAt<u32>(f, block->decodeRecords.off,
                                                             sources[i].index)
                                              : nullptr;
            const f32* decode =
                recordSlot && *recordSlot
                    ? static_cast<const f32*>(f.resolve(*recordSlot, 6 * sizeof(f32), 4))
                    : nullptr;
            if (decode) {
                const u32 slot = attribute == video::EVA_POSITION ? 0 : attribute;
                core::vector3d<float>* records = streams->getRecords();
                records[2 * slot] = core::vector3d<float>(decode[0], decode[1], decode[2]);
                records[2 * slot + 1] = core::vector3d<float>(decode[3], decode[4], decode[5]);
                flags = u16(flags | (video::CVertexStreams::EF_QUANTIZED_BASE << slot));
            }
        }
        streams->setFlags(flags);
        streams->updateHomogeneityInternal(false);
        streams->setVertexCount(vertexCount);
    } else {
        const SMeshSource* position =
            mesh.vertexOrSourceCount > u32(r.position)
                ? tableAt<SMeshSource>(f, mesh.vertices, r.position)
                : nullptr;
        if (!position) {
            refuse("position source");
            return;
        }
        const u32 vertexCount = position->valueCount / 3;
        if (vertexCount < needed) {
            refuse("fewer vertices than the indices use");
            return;
        }
        for (u32 i = 0; i < count; ++i) {
            const SMeshSource* source =
                mesh.vertexOrSourceCount > u32(sources[i].index)
                    ? tableAt<SMeshSource>(f, mesh.vertices, sources[i].index)
                    : nullptr;
            if (!source || !validType(source->valueType, source->componentCount) ||
                u64(source->valueCount) < u64(vertexCount) * source->componentCount) {
                refuse("vertex source");
                return;
            }
            const u32 stride = source->componentCount * sizes[source->valueType];
            intrusive_ptr<video::IBuffer> buffer =
                recordBuffer(driver, file, source, video::EBT_VERTEX, source->data.off,
                             u64(vertexCount) * stride, vertexConfig);
            if (!buffer) {
                refuse("vertex source outside the file");
                return;
            }
            addStream(*streams, sources[i].attribute, buffer, 0, source->valueType,
                      source->componentCount, stride);
        }
        streams->updateHomogeneityInternal(false);
        streams->setVertexCount(0);
    }
    Primitives = primitives;
    VertexStreams = streams;
}

} // namespace scene
} // namespace vantry
