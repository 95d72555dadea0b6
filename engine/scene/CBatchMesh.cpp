/*
 * Keeps a list of batches, each with a mesh buffer, a material and a run of neighbouring segment
 * records in one byte array. Sorting moves records, so callers hold segment ids, which getSlot
 * turns into current positions. Batches and segments are added first, then buffers and owners are
 * set, and sort follows: it puts opaque batches before transparent ones and, inside a batch,
 * static segments (no owner) before dynamic ones. The counts it leaves drive the bounding box and
 * quantizing code. updateSegmentContent can later rebuild a segment in place.
 */
#include "engine/scene/CBatchMesh.h"

#include "engine/core/MemoryPools.h"
#include "engine/core/os.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/BatchUtilities.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CDriverBinding.h"
#include "engine/video/CGenericBaker.h"
#include "engine/video/IShader.h"
#include "engine/video/IVideoDriver.h"

#include <algorithm>
#include <cstring>

namespace vantry {
namespace scene {

namespace {

// Records sit back to back in a byte array, so their size must be a multiple of the alignment for
// each to start aligned. With an alignment of 8 and a record no larger than 70 bytes, a request of
// 70 gives (70 + 7) / 8 * 8 = 72. Smaller requests, such as the default 0, are first raised to the
// record's own size.
u32 alignedSegmentSize(u32 size)
{
    const u32 a = u32(alignof(CBatchMesh::SSegment));
    size = std::max<u32>(size, u32(sizeof(CBatchMesh::SSegment)));
    return (size + a - 1) / a * a;
}

// Transparent: the first pass of the current technique blends (render-state bit 0x10000).
bool isTransparent(const video::CMaterial* m)
{
    const video::CMaterialRenderer* r = m ? m->getMaterialRenderer().get() : nullptr;
    const u8 t = m ? m->getTechnique() : 0;
    // A material without a renderer, a valid technique or a pass counts as opaque.
    if (!r || t >= r->getTechniqueCount() || r->getPassCount(t) == 0)
        return false;
    return (r->getPass(t, 0).RenderState.Word1 & 0x10000u) != 0;
}

} // namespace

void CBatchMesh::SSegment::clone(const SSegment& other)
{
    // Must precede the assignment, which overwrites the pointer and would leak an owned box.
    // Afterwards an owned source box is duplicated, so each record destroys its own, while a
    // borrowed one is shared by pointer.
    releaseBox();
    const u8 owns = other.OwnsBoundingBox;
    core::aabbox3d<float>* box = other.BoundingBox;
    *this = other;
    if (owns && box) {
        BoundingBox = memory::Aabbox3dfPool.construct(*box);
        OwnsBoundingBox = 1;
    }
}

// An owned box goes back to the pool and its pointer is nulled, so a second call does nothing. A
// borrowed box is left in place.
void CBatchMesh::SSegment::releaseBox()
{
    if (OwnsBoundingBox && BoundingBox)
        memory::Aabbox3dfPool.destroy(BoundingBox);
    if (OwnsBoundingBox)
        BoundingBox = nullptr;
    OwnsBoundingBox = 0;
}

CBatchMesh::CBatchMesh() : m_SegmentSize(alignedSegmentSize(0)) {}

CBatchMesh::CBatchMesh(u32 segmentSize) : m_SegmentSize(alignedSegmentSize(segmentSize)) {}

CBatchMesh::~CBatchMesh() { clear(); }

intrusive_ptr<CMeshBuffer> CBatchMesh::getMeshBuffer(u32 i) const
{
    return i < m_Batches.size() ? m_Batches[i].MeshBuffer : nullptr;
}

intrusive_ptr<video::CMaterial> CBatchMesh::getMaterial(u32 i) const
{
    return i < m_Batches.size() ? m_Batches[i].Material : nullptr;
}

intrusive_ptr<video::CMaterialVertexAttributeMap> CBatchMesh::getMaterialVertexAttributeMap(u32 i) const
{
    return i < m_Batches.size() ? m_Batches[i].AttributeMap : nullptr;
}

void CBatchMesh::setMaterial(u32 i, const intrusive_ptr<video::CMaterial>& material,
                             const intrusive_ptr<video::CMaterialVertexAttributeMap>& map)
{
    if (i >= m_Batches.size())
        return;
    m_Batches[i].Material = material;
    m_Batches[i].AttributeMap = map;
}

const core::aabbox3d<f32>& CBatchMesh::getBoundingBox() const
{
    // Dynamic segments borrow boxes that can change over time, so with dynamic batches the result
    // is refreshed once per timer tick. A purely static mesh is recomputed only while the dirty
    // flag is set, as sort does.
    if (m_BoundingBoxDirty || (m_DynamicBatchCount != 0 && m_BoundingBoxTick != os::Timer::TickCount))
        updateBoundingBox();
    return m_BoundingBox;
}

void CBatchMesh::setBoundingBox(const core::aabbox3d<f32>& box)
{
    m_BoundingBox = box;
    // Stamping the tick keeps dynamic batches from causing a recompute within the same tick. The
    // dirty flag is left as it is.
    m_BoundingBoxTick = os::Timer::TickCount;
}

void CBatchMesh::getIndexRange(u32& first, u32& end, const SSegment* segment) const
{
    first = segment->FirstIndex;
    end = segment->EndIndex;
}

// Ids stay fixed while slots change in sort, so a slot should not be kept across it. A batch
// starting at slot 10 and an index of 3 give slot 13. An id that cannot be resolved gives
// 0xFFFFFFFF, which callers test for.
u32 CBatchMesh::getSlot(u32 id) const
{
    if (id >= m_SegmentInfos.size() || m_SegmentInfos[id].Batch >= m_Batches.size())
        return 0xFFFFFFFF;
    const SBatch& b = m_Batches[m_SegmentInfos[id].Batch];
    const u32 slot = b.FirstSegment + m_SegmentInfos[id].Index;
    return slot < b.EndSegment && slot < getSegmentCount() ? slot : 0xFFFFFFFF;
}

// The batch begins at the next free slot. addSegment extends only the last batch, so a batch must
// receive its segments before the next one is added.
u32 CBatchMesh::addBatch()
{
    m_Batches.push_back(SBatch(u16(m_SegmentInfos.size())));
    return u32(m_Batches.size() - 1);
}

// Call this before sort: the record goes to the end of the array, which is the last batch's end
// only while batches are in creation order.
u32 CBatchMesh::addSegment(u16 vertexCount, u32 indexCount, s16 layer)
{
    // Slots are 16-bit numbers with an exclusive end: the last slot must stay below 0xFFFF.
    if (getSegmentCount() >= 0xFFFF)
        return 0xFFFFFFFF;
    if (m_Batches.empty())
        addBatch();
    SBatch& b = m_Batches.back();
    const u32 n = u32(b.EndSegment - b.FirstSegment);
    u32 startIndex = 0;
    u16 startVertex = 0;
    // Ranges are half-open and continue from the batch's previous segment. After one with 4
    // vertices and 6 indices, a segment of 3 and 3 gets vertices 4 to 7 and indices 6 to 9. A
    // batch's first segment starts at 0, since each batch has its own buffer.
    if (n != 0) {
        const SSegment* previous = getSegment(b.EndSegment - 1u);
        startIndex = previous->EndIndex;
        startVertex = previous->EndVertex;
    }
    b.EndSegment = u16(b.EndSegment + 1);
    const u32 id = getSegmentCount();
    m_SegmentInfos.push_back(SSegmentInfo{u32(m_Batches.size() - 1), n});
    // Growing the array may move the records, so pointers from getSegment do not survive this
    // call. The new record is built at slot id; id and slot agree until sort separates them.
    m_Segments.resize(m_Segments.size() + m_SegmentSize, 0);
    SSegment* s = new (getSegment(id)) SSegment();
    s->SegmentInfos = &m_SegmentInfos;
    s->Id = id;
    s->FirstIndex = startIndex;
    // The reserved ends mark the room that updateSegmentContent may fill; it moves the plain ends
    // and leaves these alone.
    s->EndIndex = s->ReservedEndIndex = startIndex + indexCount;
    s->Layer = layer;
    s->FirstVertex = startVertex;
    s->EndVertex = s->ReservedEndVertex = u16(startVertex + vertexCount);
    // Records point at the info vector itself, which stays in place while its elements move:
    // the earlier records need no update.
    m_Holds.resize(m_SegmentInfos.size());
    return id;
}

void CBatchMesh::setSegmentOwner(u32 id, CMeshBuffer* owner, ISceneNode* node)
{
    const u32 slot = getSlot(id);
    if (slot == 0xFFFFFFFF)
        return;
    SSegment* s = getSegment(slot);
    // Unlinking reads the old owner through a raw pointer, so it has to happen before dropHold
    // gives up the reference that keeps that owner alive.
    unlinkOwner(*s);
    dropHold(id);
    s->releaseBox();
    s->Owner = owner;
    // The box is borrowed from the node, so later changes to it show up in the mesh's bounding
    // box. The grab below keeps the node, and with it the box, alive until dropHold.
    s->BoundingBox = node ? const_cast<core::aabbox3d<float>*>(&node->getBoundingBox()) : nullptr;
    m_Holds[id].Owner = owner;
    m_Holds[id].Node = node;
    if (node)
        node->grab();
}

void CBatchMesh::dropHold(u32 id)
{
    if (id >= m_Holds.size())
        return;
    if (m_Holds[id].Node)
        m_Holds[id].Node->drop();
    m_Holds[id].Node = nullptr;
    m_Holds[id].Owner.reset();
}

void CBatchMesh::setBuffer(u32 batch, const intrusive_ptr<CMeshBuffer>& buffer,
                           const intrusive_ptr<video::CMaterial>& material)
{
    if (batch >= m_Batches.size())
        return;
    SBatch& b = m_Batches[batch];
    b.MeshBuffer = buffer;
    const core::stringc name = core::randomString(14);
    // The batch works on its own clone, made under a random name. The attribute map is built from
    // the streams of the given buffer and needs both arguments; without it updateSegmentContent
    // does nothing for this batch.
    b.Material = material ? material->clone(name.c_str()) : nullptr;
    b.AttributeMap = material && buffer
                         ? video::CMaterialVertexAttributeMap::allocate(
                               material->getMaterialRenderer(),
                               intrusive_ptr<const video::CVertexStreams>(buffer->VertexStreams.get()))
                         : nullptr;
}

// Partitions in place and returns the number of opaque batches; permutation needs room for one
// entry per batch and ends up giving the old index at each new position. For opaque 0, transparent
// 1, opaque 2, transparent 3 the result is 0 2 3 1 with a return of 2, so the order within a group
// is not kept.
u32 CBatchMesh::sortBatches(const video::IVideoDriver*, u32* permutation)
{
    u32 n = u32(m_Batches.size());
    for (u32 i = 0; i < n; ++i)
        permutation[i] = i;
    u32 i = 0;
    while (i < n) {
        if (isTransparent(m_Batches[i].Material.get())) {
            --n;
            // i stays put after the swap, because the batch brought in from the end has not been
            // tested yet.
            std::swap(m_Batches[i], m_Batches[n]);
            std::swap(permutation[i], permutation[n]);
        } else {
            ++i;
        }
    }
    return n;
}

u32 CBatchMesh::sort(const video::IVideoDriver* driver)
{
    m_DynamicBatchCount = 0;
    m_BoundingBoxDirty = true;
    std::vector<u32> permutation(m_Batches.size());
    const u32 solid = m_Batches.empty() ? 0 : sortBatches(driver, permutation.data());
    u32 statics = 0;
    for (u32 k = 0; k < m_Batches.size(); ++k) {
        SBatch& b = m_Batches[k];
        const u32 n = u32(b.EndSegment - b.FirstSegment);
        u32 s = 0;
        for (u32 slot = b.FirstSegment; slot < b.EndSegment; ++slot)
            s += getSegment(slot)->Owner ? 0 : 1;
        b.StaticSegmentCount = u16(s);
        statics += s;
        // A batch counts as dynamic when at least one segment has an owner, and also when it has
        // no segments.
        if (s < n || n == 0) {
            ++m_DynamicBatchCount;
            if (b.MeshBuffer)
                b.MeshBuffer->Proxy = 1;
        }
        if (s != 0 && s < n) {
            // Static records first, dynamic ones after, each group in its order.
            std::vector<u8> records(size_t(n) * m_SegmentSize);
            // Only a mixed batch needs moving. Whole records of m_SegmentSize bytes are copied, so
            // extra space behind an SSegment travels along. The geometry is then repacked to match
            // the new record order.
            size_t at = 0;
            for (int pass = 0; pass < 2; ++pass)
                for (u32 slot = b.FirstSegment; slot < b.EndSegment; ++slot)
                    if ((getSegment(slot)->Owner != nullptr) == (pass == 1)) {
                        std::memcpy(&records[at], getSegment(slot), m_SegmentSize);
                        at += m_SegmentSize;
                    }
            std::memcpy(getSegment(b.FirstSegment), records.data(), records.size());
            repackBatch(b);
        }
        // Both the batch number and the position inside it may have changed, so the id table is
        // rewritten here; until then getSlot would find the wrong records.
        for (u32 u = 0; u < n; ++u) {
            const SSegment* seg = getSegment(b.FirstSegment + u);
            if (seg->Id < m_SegmentInfos.size())
                m_SegmentInfos[seg->Id] = SSegmentInfo{k, u};
            if (seg->Owner)
                linkOwner(*seg, const_cast<video::IVideoDriver*>(driver));
        }
    }
    // Sized in full before addresses are taken, since later growth would leave the records
    // pointing at freed memory. The boxes hold default values until initStaticSegmentBoundingBoxes
    // computes them.
    m_StaticSegmentBoxes.assign(statics, core::aabbox3d<float>());
    u32 next = 0;
    for (const SBatch& b : m_Batches)
        for (u32 slot = b.FirstSegment; slot < b.FirstSegment + b.StaticSegmentCount; ++slot) {
            SSegment* seg = getSegment(slot);
            seg->releaseBox();
            seg->BoundingBox = &m_StaticSegmentBoxes[next++];
        }
    return solid;
}

// Packs the batch's geometry in slot order (static segments first, as sort ordered them) from
// vertex 0 and index 0, rebasing each segment's indices and ranges. Needs 16-bit indices and
// ranges inside the buffers; a batch that has neither is left as it is.
void CBatchMesh::repackBatch(SBatch& b)
{
    CMeshBuffer* mb = b.MeshBuffer.get();
    if (!mb || !mb->VertexStreams || !mb->Primitives.IndexBuffer ||
        mb->Primitives.IndexType != video::EIT_16BIT || mb->VertexStreams->getStreamCount() == 0)
        return;
    const video::SVertexStream& first = mb->VertexStreams->getStreams()[0];
    const u32 stride = first.Stride;
    if (!first.Buffer || !first.Buffer->getData() || !stride)
        return;
    const u32 vertexBytes = first.Buffer->getSize();
    const u32 indexBytes = mb->Primitives.IndexBuffer->getSize();
    // All segments are checked before anything is written, so one bad range leaves the batch
    // untouched instead of half repacked.
    for (u32 slot = b.FirstSegment; slot < b.EndSegment; ++slot) {
        const SSegment* s = getSegment(slot);
        if (s->EndVertex < s->FirstVertex || u64(s->EndVertex) * stride > vertexBytes ||
            s->EndIndex < s->FirstIndex ||
            u64(mb->Primitives.Offset) + u64(s->EndIndex) * 2 > indexBytes)
            return;
    }
    u8* vertices = static_cast<u8*>(first.Buffer->map(video::EBMA_READ_WRITE));
    u8* indexBase = static_cast<u8*>(mb->Primitives.IndexBuffer->map(video::EBMA_READ_WRITE));
    if (!vertices || !indexBase) {
        if (vertices)
            first.Buffer->unmap();
        if (indexBase)
            mb->Primitives.IndexBuffer->unmap();
        return;
    }
    u16* indices = reinterpret_cast<u16*>(indexBase + mb->Primitives.Offset);
    // New copies are needed because source and target ranges can overlap. Say an owned segment had
    // vertices 0 to 4 and a static one 4 to 7: the static one now comes first with delta -4,
    // turning its indices 4 5 6 into 0 1 2, and the owned one follows with delta 3.
    std::vector<u8> newVertices;
    std::vector<u16> newIndices;
    for (u32 slot = b.FirstSegment; slot < b.EndSegment; ++slot) {
        SSegment* s = getSegment(slot);
        const u32 nv = u32(newVertices.size() / stride);
        const s32 delta = s32(nv) - s32(s->FirstVertex);
        // Vertices move as stride-long records counted from the start of the first stream's
        // buffer, so the batch's attributes are expected to be interleaved there.
        newVertices.insert(newVertices.end(), vertices + size_t(s->FirstVertex) * stride,
                           vertices + size_t(s->EndVertex) * stride);
        const u32 ni = u32(newIndices.size());
        for (u32 i = s->FirstIndex; i < s->EndIndex; ++i)
            newIndices.push_back(u16(s32(indices[i]) + delta));
        s->FirstVertex = u16(s->FirstVertex + delta);
        s->EndVertex = u16(s->EndVertex + delta);
        s->ReservedEndVertex = u16(s->ReservedEndVertex + delta);
        const s64 indexDelta = s64(ni) - s64(s->FirstIndex);
        s->FirstIndex = ni;
        s->EndIndex = u32(s64(s->EndIndex) + indexDelta);
        s->ReservedEndIndex = u32(s64(s->ReservedEndIndex) + indexDelta);
    }
    std::memcpy(vertices, newVertices.data(), newVertices.size());
    std::memcpy(indices, newIndices.data(), newIndices.size() * 2);
    first.Buffer->unmap();
    mb->Primitives.IndexBuffer->unmap();
}

void CBatchMesh::computeStaticBox(const SBatch& b, u32 slot, core::aabbox3d<float>& box) const
{
    const SSegment* s = getSegment(slot);
    // An empty range, or one past the vertex count, gives a default box rather than reading
    // outside the streams.
    if (!b.MeshBuffer || !b.MeshBuffer->VertexStreams || s->EndVertex <= s->FirstVertex ||
        s->EndVertex > b.MeshBuffer->VertexStreams->getVertexCount()) {
        box = core::aabbox3d<float>();
        return;
    }
    b.MeshBuffer->VertexStreams->computeBoundingBox(s->FirstVertex, s->EndVertex, box);
}

void CBatchMesh::initStaticSegmentBoundingBoxes()
{
    for (const SBatch& b : m_Batches)
        for (u32 slot = b.FirstSegment; slot < b.FirstSegment + b.StaticSegmentCount; ++slot) {
            SSegment* s = getSegment(slot);
            // Records that sort handled already point into m_StaticSegmentBoxes and are filled
            // there. One without a box gets its own from the pool, which releaseBox later returns.
            if (!s->BoundingBox) {
                s->BoundingBox = memory::Aabbox3dfPool.construct();
                s->OwnsBoundingBox = 1;
            }
            computeStaticBox(b, slot, *s->BoundingBox);
        }
}

void CBatchMesh::updateBoundingBox() const
{
    if (m_BoundingBoxDirty) {
        for (u32 k = 0; k < m_Batches.size(); ++k) {
            const SBatch& b = m_Batches[k];
            core::aabbox3d<float> box;
            for (u32 i = 0; i < b.StaticSegmentCount; ++i) {
                core::aabbox3d<float> one;
                computeStaticBox(b, b.FirstSegment + i, one);
                if (i == 0)
                    box = one;
                else
                    box.addInternalBox(one);
            }
            if (k == 0)
                m_StaticBoundingBox = box;
            else
                m_StaticBoundingBox.addInternalBox(box);
        }
        m_BoundingBox = m_StaticBoundingBox;
        m_BoundingBoxDirty = false;
        m_BoundingBoxTick = os::Timer::TickCount;
    }
    if (m_DynamicBatchCount != 0) {
        // Every batch is visited: sort does not move the batches with dynamic segments first.
        // The live boxes replace the static box only when no batch has a static segment (the
        // static box is then a placeholder); mixed batches keep their static segments inside.
        bool replace = m_DynamicBatchCount >= m_Batches.size();
        for (const SBatch& b : m_Batches)
            replace = replace && b.StaticSegmentCount == 0;
        // Starts again from the static box, so dynamic boxes of earlier ticks do not pile up and
        // the result can shrink.
        if (!replace)
            m_BoundingBox = m_StaticBoundingBox;
        for (const SBatch& b : m_Batches)
            for (u32 slot = b.FirstSegment + b.StaticSegmentCount; slot < b.EndSegment; ++slot) {
                const SSegment* s = getSegment(slot);
                if (!s->BoundingBox)
                    continue;
                // The first live box overwrites the old value and clears replace; those after it
                // are merged.
                if (replace)
                    m_BoundingBox = *s->BoundingBox;
                else
                    m_BoundingBox.addInternalBox(*s->BoundingBox);
                replace = false;
            }
        m_BoundingBoxTick = os::Timer::TickCount;
    }
}

void CBatchMesh::quantizeComponents(bool normalsAsShort, bool quantizePositions,
                                    video::IVideoDriver* driver)
{
    for (SBatch& b : m_Batches) {
        // Needs the counts set by sort. Batches with dynamic segments keep their vertex format, as
        // updateSegmentContent bakes into their existing streams. When no quantized buffer comes
        // back, the old one stays.
        if (!b.MeshBuffer || b.StaticSegmentCount != b.EndSegment - b.FirstSegment)
            continue;
        intrusive_ptr<CMeshBuffer> q = core::createQuantizedBuffer(
            intrusive_ptr<const CMeshBuffer>(b.MeshBuffer.get()), normalsAsShort, quantizePositions, driver);
        if (q)
            b.MeshBuffer = q;
    }
}

void CBatchMesh::updateSegmentContent(void* segment, const CMeshBuffer* source, u32 bakeArgument,
                                      bool, const intrusive_ptr<video::CMaterial>& material,
                                      const intrusive_ptr<video::CVertexAttributeMap>& attributeMap,
                                      const video::IVideoDriver* driver)
{
    // segment is not an address: it carries a segment id cast to a pointer, and must not be
    // dereferenced.
    const u32 slot = getSlot(u32(reinterpret_cast<uintptr_t>(segment)));
    if (bakeArgument == 0 || slot == 0xFFFFFFFF || !source || !material || !attributeMap)
        return;
    SBatch& b = m_Batches[m_SegmentInfos[u32(reinterpret_cast<uintptr_t>(segment))].Batch];
    const video::CMaterialRenderer* r = material->getMaterialRenderer().get();
    const u8 t = material->getTechnique();
    if (!b.MeshBuffer || !b.Material || !b.AttributeMap || !r || t >= r->getTechniqueCount() ||
        r->getPassCount(t) == 0 || !r->getPassShader(t, 0))
        return;
    intrusive_ptr<video::IBatchBaker> baker = r->getPassShader(t, 0)->getBatchBaker();
    const u8 bt = b.Material->getTechnique();
    if (!baker || bt >= b.Material->getMaterialRenderer()->getTechniqueCount())
        return;
    const intrusive_ptr<video::CVertexAttributeMap>& target = b.AttributeMap->get(bt, 0);
    SSegment* s = getSegment(slot);
    const video::CPrimitiveStream& p = source->Primitives;
    const u32 count = u16(p.VertexEnd - p.VertexStart);
    // The rebuilt geometry must stay within the segment's reserved ranges.
    if (!target || s->FirstVertex + count > s->ReservedEndVertex ||
        s->FirstIndex + 3 * p.getPrimitiveCount() > s->ReservedEndIndex || s->FirstIndex % 3)
        return;
    baker->bake(intrusive_ptr<const video::CVertexStreams>(source->VertexStreams.get()), p,
                material.get(), t, attributeMap->getMap(), b.MeshBuffer->VertexStreams,
                b.MeshBuffer->Primitives, b.Material, target,
                const_cast<video::IVideoDriver*>(driver), p.VertexStart & 0xFFFF,
                p.VertexEnd & 0xFFFF, 0, p.getPrimitiveCount(), s->FirstVertex, s->FirstIndex / 3,
                bakeArgument);
    // The ends follow the new content while the reserved ends stay, so a segment that shrinks from
    // 24 vertices to 20 can grow back to 24 later.
    s->EndVertex = u16(s->FirstVertex + count);
    s->EndIndex = s->FirstIndex + 3 * p.getPrimitiveCount();
}

// Shrinking may reallocate the arrays, so pointers to records or batches should be fetched again.
// The records' SegmentInfos pointer stays valid, as it refers to the vector object and not to its
// elements.
void CBatchMesh::strip()
{
    m_Batches.shrink_to_fit();
    m_SegmentInfos.shrink_to_fit();
    m_Segments.shrink_to_fit();
}

// Creates the owner's binding on demand, which takes a driver; with neither a binding nor a driver
// nothing is linked. The id is stored instead of the slot, so the link survives a later sort.
void CBatchMesh::linkOwner(const SSegment& segment, video::IVideoDriver* driver)
{
    video::CDriverBinding** slot = segment.Owner->getBindingSlot();
    if (!*slot && driver)
        driver->ensureBinding(slot);
    if (!*slot)
        return;
    (*slot)->SourceMesh = asBindingSource();
    (*slot)->SourceSegment = segment.Id;
}

void CBatchMesh::unlinkOwner(const SSegment& segment)
{
    video::CDriverBinding* binding = segment.Owner ? segment.Owner->Binding : nullptr;
    // The owner may have been linked to another mesh since, and that link must be left alone.
    if (!binding || binding->SourceMesh != asBindingSource())
        return;
    binding->SourceMesh = nullptr;
    binding->SourceSegment = 0;
}

// Takes an id, not a slot, and endVertex is exclusive. On false the output arguments are left
// unchanged.
bool CBatchMesh::getSegmentVertices(u32 segment, intrusive_ptr<video::CVertexStreams>& streams,
                                    u32& firstVertex, u32& endVertex) const
{
    const u32 slot = getSlot(segment);
    if (slot == 0xFFFFFFFF)
        return false;
    const SBatch& b = m_Batches[m_SegmentInfos[segment].Batch];
    if (!b.MeshBuffer || !b.MeshBuffer->VertexStreams)
        return false;
    const SSegment* s = getSegment(slot);
    streams = b.MeshBuffer->VertexStreams;
    firstVertex = s->FirstVertex;
    endVertex = s->EndVertex;
    return true;
}

void CBatchMesh::releaseSegments()
{
    // Unlinking follows raw owner pointers, so it runs over all records before the holds that keep
    // the owners alive are dropped.
    for (u32 i = 0; i < getSegmentCount(); ++i) {
        unlinkOwner(*getSegment(i));
        getSegment(i)->releaseBox();
    }
    for (u32 id = 0; id < m_Holds.size(); ++id)
        dropHold(id);
    m_Holds.clear();
}

void CBatchMesh::clear()
{
    // Has to come first: the records live in a plain byte array, so clearing it runs no
    // destructors, and owned boxes and grabbed nodes would be leaked.
    releaseSegments();
    m_Batches.clear();
    m_Segments.clear();
    m_SegmentInfos.clear();
    m_StaticSegmentBoxes.clear();
}

} // namespace scene
} // namespace vantry
