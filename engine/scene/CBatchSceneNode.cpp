/*
 * Builds visibility records for a mesh's batches once, then on each registration fills them with
 * the segments that pass culling and turns those into draw calls. setup or postCompile must run
 * first: registration walks the records they make, and render returns while the number of records
 * differs from the mesh's batch count. Registration hands the scene manager a number packed into
 * the renderData pointer, and render unpacks it to find the batch or segment. Solid lists stay
 * filled from registration to drawing, while transparent lists are emptied at registration and
 * filled again as render is called. Tick stamps and counts decide when cached solid indices are
 * copied again.
 */
#include "engine/scene/CBatchSceneNode.h"

#include "engine/core/ProcessBuffer.h"
#include "engine/core/os.h"
#include "engine/io/IAttributes.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/SViewFrustum.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/IVideoDriver.h"

#include <algorithm>
#include <cstring>

namespace vantry {
namespace scene {

namespace {

// Bit of SBatchVisibility::Flags saying that the batch's cached indices may no longer match its
// list. updateIndices clears it.
const u32 DirtyFlag = 1;
// The order matters: the mode goes out as a number beside this list, and the number read back
// through it is cast straight to E_CULLING_TYPE. The nullptr ends the list.
const char* const SegmentCullingNames[] = {"false", "box", "frustum_box", "frustum_sphere",
                                           "frustum_box_3", nullptr};

// Looks only at the first pass of the material's current technique. A missing material, renderer,
// technique or pass counts as solid.
bool isTransparent(const video::CMaterial* m)
{
    const video::CMaterialRenderer* r = m ? m->getMaterialRenderer().get() : nullptr;
    const u8 t = m ? m->getTechnique() : 0;
    if (!r || t >= r->getTechniqueCount() || r->getPassCount(t) == 0)
        return false;
    return (r->getPass(t, 0).RenderState.Word1 & 0x10000u) != 0;
}

// The box test: rejected when the boxes are apart on an axis (a NaN also rejects).
bool overlapsFrustumBox(const core::aabbox3df& f, const core::aabbox3df& b)
{
    // Boxes that only touch still overlap: with f ending at X 5 and b starting at X 5, neither 5 <
    // 5 nor !(5 >= 5) holds.
    return !(f.MinEdge.X > b.MaxEdge.X || !(f.MinEdge.X <= b.MaxEdge.X) || f.MinEdge.Y > b.MaxEdge.Y ||
             !(f.MinEdge.Y <= b.MaxEdge.Y) || f.MinEdge.Z > b.MaxEdge.Z || !(f.MinEdge.Z <= b.MaxEdge.Z) ||
             f.MaxEdge.X < b.MinEdge.X || !(f.MaxEdge.X >= b.MinEdge.X) || f.MaxEdge.Y < b.MinEdge.Y ||
             !(f.MaxEdge.Y >= b.MinEdge.Y) || f.MaxEdge.Z < b.MinEdge.Z || !(f.MaxEdge.Z >= b.MinEdge.Z));
}

// The corner furthest against the plane's normal is outside: the box is wholly outside.
bool outsidePlane(const core::plane3d<f32>& p, const core::aabbox3df& b)
{
    // Takes per axis the edge that gives the smallest signed distance, so one corner decides for
    // all eight. With normal (1, 0, 0) and D -10, a box from X 12 to 15 gives 12 - 10 = 2 and is
    // outside; one from 8 to 15 gives -2 and is kept.
    const float x = p.Normal.X >= 0 ? b.MinEdge.X : b.MaxEdge.X;
    const float y = p.Normal.Y >= 0 ? b.MinEdge.Y : b.MaxEdge.Y;
    const float z = p.Normal.Z >= 0 ? b.MinEdge.Z : b.MaxEdge.Z;
    return p.Normal.X * x + p.Normal.Y * y + p.Normal.Z * z + p.D > 0;
}

} // namespace

CBatchSceneNode::CBatchSceneNode(s32 id)
    : IMeshSceneNode(id, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)),
      m_Mesh(new CBatchMesh())
{
    // This is the culling mode of the node as a whole; the mode for its segments is the separate
    // field m_SegmentCulling.
    setAutomaticCulling(EAC_FRUSTUM_BOX);
}

// Like the other constructors that take a mesh, this builds no records and leaves the solid batch
// count at 0xFFFFFFFF, so setup or postCompile has to follow before anything is listed.
CBatchSceneNode::CBatchSceneNode(s32 id, intrusive_ptr<CBatchMesh>& mesh, bool registerSolidBatchesOnce)
    : IMeshSceneNode(id, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)),
      m_Mesh(mesh), m_RegisterSolidBatchesOnce(registerSolidBatchesOnce)
{
}

CBatchSceneNode::CBatchSceneNode(s32 id, const intrusive_ptr<CBatchMesh>& mesh, CSceneManager* manager)
    : IMeshSceneNode(id, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)),
      m_Mesh(mesh)
{
    // Without a scene manager, registration lists nothing and render returns at once.
    SceneManager = manager;
}

CBatchSceneNode::CBatchSceneNode(s32 id, const intrusive_ptr<CBatchMesh>& mesh)
    : IMeshSceneNode(id, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)),
      m_Mesh(mesh)
{
}

CBatchSceneNode::~CBatchSceneNode()
{
    setVisibleIndexCache(false);
    m_TransparentIndexBuffer.reset();
    m_Mesh.reset();
}

E_SCENE_NODE_TYPE CBatchSceneNode::getType() const
{
    return E_SCENE_NODE_TYPE(makeSceneNodeTypeCode('b', 'a', 's', 'n'));
}

const core::aabbox3df& CBatchSceneNode::getBoundingBox() const
{
    // The result is a reference, so a node without a mesh needs a box that outlives the call.
    static const core::aabbox3df Empty;
    return m_Mesh ? m_Mesh->getBoundingBox() : Empty;
}

intrusive_ptr<video::CMaterial> CBatchSceneNode::getMaterial(unsigned int index) const
{
    return m_Mesh ? m_Mesh->getMaterial(index) : nullptr;
}

u32 CBatchSceneNode::getMaterialCount() const { return m_Mesh ? m_Mesh->getMeshBufferCount() : 0; }

void CBatchSceneNode::setup(bool skipPostCompile, video::IVideoDriver* driver)
{
    if (!m_Mesh)
        return;
    // Sorting comes first because it fixes the batch order that the solid count and the records
    // rely on: batches below the count are solid, those from it on are transparent.
    m_SolidBatchCount = m_CurrentTransparentBatch = m_Mesh->sort(driver);
    m_Mesh->updateBoundingBox();
    m_Mesh->initStaticSegmentBoundingBoxes();
    m_Mesh->init();
    // A caller that skips this step must call postCompile itself once the mesh is final, since the
    // records are still those of the earlier state.
    if (!skipPostCompile)
        postCompile();
}

// Sizes everything that depends on the mesh's batches: the records, the segment lists, the largest
// index counts and the index cache. It has to run again after batches, segment ranges or index
// counts change.
void CBatchSceneNode::postCompile()
{
    const u32 n = m_Mesh ? m_Mesh->getMeshBufferCount() : 0;
    // 0xFFFFFFFF means that no sort has set the count. The first transparent batch then becomes
    // the border, and whatever follows it is treated as transparent too: solid, solid,
    // transparent, solid gives 2, so batch 3 is also drawn segment by segment.
    if (m_SolidBatchCount == 0xFFFFFFFF) {
        m_SolidBatchCount = n;
        for (u32 b = 0; b < n; ++b)
            if (isTransparent(m_Mesh->getBatch(b).Material.get())) {
                m_SolidBatchCount = b;
                break;
            }
        m_CurrentTransparentBatch = m_SolidBatchCount;
    }
    // A count kept from an earlier state of the mesh may exceed the present number of batches.
    m_SolidBatchCount = std::min(m_SolidBatchCount, n);
    m_BatchVisibility.assign(n, SBatchVisibility());
    // Each batch gets a stretch of m_Lists with one slot per segment. Batches of 3, 5 and 2
    // segments start at 0, 3 and 8, and the array has 10 slots.
    u32 offset = 0;
    for (u32 b = 0; b < n; ++b) {
        const CBatchMesh::SBatch& batch = m_Mesh->getBatch(b);
        m_BatchVisibility[b].Flags = DirtyFlag;
        m_BatchVisibility[b].ListOffset = offset;
        offset += u32(batch.EndSegment - batch.FirstSegment);
    }
    m_Lists.assign(offset, nullptr);
    // The largest batch of each kind sets the size of the scratch memory, so one size serves every
    // batch of that kind.
    m_MaxSolidIndexCount = m_MaxTransparentIndexCount = 0;
    for (u32 b = 0; b < n; ++b) {
        const CMeshBuffer* mb = m_Mesh->getBatch(b).MeshBuffer.get();
        const u32 c = mb ? mb->Primitives.IndexCount : 0;
        if (b < m_SolidBatchCount)
            m_MaxSolidIndexCount = std::max(m_MaxSolidIndexCount, c);
        else
            m_MaxTransparentIndexCount = std::max(m_MaxTransparentIndexCount, c);
    }
    // Must come last: the cache layout is built from the solid count and the records set above.
    invalidateVisibleIndexCache(0xFFFFFFFF);
}

// Only Count is reset. DrawnCount, Tick and Flags have to survive, because the next registration
// compares against them to find out whether a list changed.
u32 CBatchSceneNode::clearVisibleSegments()
{
    for (SBatchVisibility& v : m_BatchVisibility)
        v.Count = 0;
    return u32(m_BatchVisibility.size());
}

// Adds up the index ranges of the listed segments; used to size scratch memory when the stored
// maximum is 0. Ranges 0 to 6 and 12 to 18 give 12.
u32 CBatchSceneNode::computeMaxIndices(u32 batch) const
{
    u32 sum = 0;
    for (u32 i = 0; i < m_BatchVisibility[batch].Count; ++i)
        sum += getListed(batch, i)->EndIndex - getListed(batch, i)->FirstIndex;
    return sum;
}

void CBatchSceneNode::list(u32 batch, CBatchMesh::SSegment* s)
{
    SBatchVisibility& v = m_BatchVisibility[batch];
    // Detects a segment that was not in the list when the batch was last stamped, which a count
    // alone would miss. If A and B were listed at tick 7 and A and C at tick 8, the count stays 2,
    // but C does not carry tick 7 and marks the batch dirty. The comparison must come before
    // VisibleTick is overwritten.
    if (v.Tick != s->VisibleTick)
        v.Flags |= DirtyFlag;
    s->VisibleTick = os::Timer::TickCount;
    m_Lists[v.ListOffset + v.Count++] = s;
}

void CBatchSceneNode::listSegments(u32 batch, u32 mode, const SViewFrustum* frustum)
{
    const CBatchMesh::SBatch& b = m_Mesh->getBatch(batch);
    // Modes without a frustum to test, or without a camera, list every shown segment.
    const bool all = mode == 0 || mode == 4 || !frustum;
    // With a frustum at hand, a mode that has no test below, such as -1, leaves the batch's list
    // empty.
    if (!all && mode != EAC_BOX && mode != EAC_FRUSTUM_BOX && mode != EAC_FRUSTUM_BOX_3)
        return;
    for (u32 slot = b.FirstSegment; slot < b.EndSegment; ++slot) {
        CBatchMesh::SSegment* s = m_Mesh->getSegment(slot);
        // The tick stamp keeps this loop from listing a segment twice within one tick, so a
        // batch's list cannot outgrow its stretch of m_Lists.
        if (s->VisibleTick == os::Timer::TickCount || !isSegmentVisible(*s))
            continue;
        // A segment without a box cannot be tested and is listed.
        if (!all && s->BoundingBox) {
            const core::aabbox3df& box = *s->BoundingBox;
            if (mode == EAC_BOX) {
                // The coarsest test: it uses the box around the frustum, so segments beside the
                // slanted sides can pass.
                if (!overlapsFrustumBox(frustum->BoundingBox, box))
                    continue;
            } else if (mode == EAC_FRUSTUM_BOX) {
                // One plane with the whole box outside is enough to reject, and the loop stops
                // there. A box that straddles planes is kept, even if it misses the frustum near a
                // corner.
                bool out = false;
                for (u32 p = 0; p < 6 && !out; ++p)
                    out = outsidePlane(frustum->Planes[p], box);
                if (out)
                    continue;
            } else {
                // Only three planes are tested, so a box that is outside one of the others alone
                // is still listed.
                if (outsidePlane(frustum->Planes[SViewFrustum::VF_LEFT_PLANE], box) ||
                    outsidePlane(frustum->Planes[SViewFrustum::VF_RIGHT_PLANE], box) ||
                    outsidePlane(frustum->Planes[SViewFrustum::VF_FAR_PLANE], box))
                    continue;
            }
        }
        list(batch, s);
    }
}

bool CBatchSceneNode::onRegisterSceneNode()
{
    if (!isVisible())
        return true;
    preRegisterSceneNode();
    // Clearing comes before the culling check, so a culled node is left with empty lists and not
    // with those of an earlier frame.
    const u32 n = clearVisibleSegments();
    if (!SceneManager || !m_Mesh || SceneManager->isCulled(this))
        return true;
    const bool culling = SceneManager->isCullingEnabled();
    u32 mode = 0;
    const SViewFrustum* frustum = nullptr;
    if (culling) {
        mode = m_SegmentCulling;
        if (SceneManager->getActiveCamera())
            frustum = SceneManager->getActiveCamera()->getViewFrustum();
        // The segments are chosen by this node's own tests, so the manager's culling is off while
        // they are registered. It is turned back on before returning; a new early return in
        // between would leave it off.
        SceneManager->setCullingEnabled(false);
    }
    for (u32 b = 0; b < n && b < m_Mesh->getMeshBufferCount(); ++b)
        listSegments(b, mode, frustum);
    if (m_RegisterSolidBatchesOnce) {
        // A single registration with null data makes render draw all solid batches. updateInfo
        // returns the number of listed segments, so nothing is registered when none is visible.
        if (updateInfo(0, std::min(m_SolidBatchCount, n)) != 0)
            SceneManager->registerNodeForRendering(this, nullptr, nullptr, ESNRP_AUTOMATIC, nullptr,
                                                   ESNRP_NODE_LAYER);
    } else {
        registerSolidBatches();
    }
    registerTransparentBatches();
    if (culling)
        SceneManager->setCullingEnabled(true);
    return true;
}

// Has to run after listing, because list compares segments with the Tick of the previous stamp.
// The count comparison catches segments that dropped out: A and B followed by A alone brings no
// new segment, but 1 differs from the 2 drawn before. Batches with an empty list keep their old
// stamp.
u32 CBatchSceneNode::updateInfo(u32 first, u32 end)
{
    u32 sum = 0;
    for (u32 b = first; b < end; ++b) {
        SBatchVisibility& v = m_BatchVisibility[b];
        if (v.Count == 0)
            continue;
        v.Tick = os::Timer::TickCount;
        if (v.DrawnCount != v.Count)
            v.Flags |= DirtyFlag;
        sum += v.Count;
    }
    return sum;
}

void CBatchSceneNode::registerSolidBatches()
{
    const u32 solid = std::min<u32>(m_SolidBatchCount, u32(m_BatchVisibility.size()));
    // The batch number is passed plus one, because 0 already stands for all solid batches: batch 0
    // travels as 1.
    for (u32 b = 0; b < solid; ++b)
        if (m_BatchVisibility[b].Count != 0)
            SceneManager->registerNodeForRendering(this, m_Mesh->getBatch(b).Material,
                                                   reinterpret_cast<void*>(uintptr_t(b + 1)),
                                                   ESNRP_SOLID, nullptr, ESNRP_NODE_LAYER);
    // Unlike updateInfo, this stamps batches with empty lists too, so one that was drawn with 2
    // segments and now has none becomes dirty.
    for (u32 b = 0; b < solid; ++b) {
        SBatchVisibility& v = m_BatchVisibility[b];
        v.Tick = os::Timer::TickCount;
        if (v.DrawnCount != v.Count)
            v.Flags |= DirtyFlag;
    }
}

void CBatchSceneNode::registerTransparentBatches()
{
    for (u32 b = m_SolidBatchCount; b < m_BatchVisibility.size(); ++b) {
        SBatchVisibility& v = m_BatchVisibility[b];
        const CBatchMesh::SBatch& batch = m_Mesh->getBatch(b);
        for (u32 i = 0; i < v.Count; ++i) {
            const CBatchMesh::SSegment* s = getListed(b, i);
            // The box is worked out from the vertices when the segment has none, on each
            // registration. If the vertex range is empty or runs past the stream, the default box
            // supplies the centre.
            core::aabbox3df box;
            if (s->BoundingBox)
                box = *s->BoundingBox;
            else if (batch.MeshBuffer && s->EndVertex > s->FirstVertex &&
                     s->EndVertex <= batch.MeshBuffer->VertexStreams->getVertexCount())
                batch.MeshBuffer->VertexStreams->computeBoundingBox(s->FirstVertex, s->EndVertex, box);
            const core::vector3df centre((box.MinEdge.X + box.MaxEdge.X) * 0.5f,
                                         (box.MinEdge.Y + box.MaxEdge.Y) * 0.5f,
                                         (box.MinEdge.Z + box.MaxEdge.Z) * 0.5f);
            // The slot is taken relative to the batch's first segment. Slot 12 in batch 3, which
            // starts at slot 10, is position 2 and gives 3 + 3 * 65536 = 196611. Adding one to the
            // position keeps the value at 65536 or more, apart from the solid batch values. The
            // batch number must fit in 16 bits.
            const u32 position = u32(m_Mesh->getSlot(s->Id) - batch.FirstSegment);
            const uintptr_t data = uintptr_t(b) + (uintptr_t(position) + 1) * 65536u;
            SceneManager->registerNodeForRendering(this, batch.Material, reinterpret_cast<void*>(data),
                                                   ESNRP_TRANSPARENT, &centre, s32(s->Layer));
        }
        // The list has served its purpose; renderTransparentSegment fills it again in drawing
        // order, and a leftover count would look like a run already being gathered.
        v.Count = 0;
        v.Tick = os::Timer::TickCount;
    }
}

// Turns the batch and position unpacked by render back into a segment. EndSegment is exclusive,
// and a batch or position out of range gives null, which render ignores.
CBatchMesh::SSegment* CBatchSceneNode::segmentAt(u32 batch, u32 position)
{
    if (!m_Mesh || batch >= m_Mesh->getMeshBufferCount())
        return nullptr;
    const CBatchMesh::SBatch& b = m_Mesh->getBatch(batch);
    const u32 slot = b.FirstSegment + position;
    return slot < b.EndSegment ? m_Mesh->getSegment(slot) : nullptr;
}

void CBatchSceneNode::render(void* renderData)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!driver || !m_Mesh || m_BatchVisibility.size() != m_Mesh->getMeshBufferCount())
        return;
    driver->setTransform(video::ETS_WORLD, AbsoluteTransformation);
    const bool batching = driver->getOption(video::EDO_DYNAMIC_BATCHING);
    // The option is changed only if it was on, and every branch below runs on to the line that
    // restores it.
    if (batching)
        driver->setOption(video::EDO_DYNAMIC_BATCHING, false);
    const uintptr_t data = reinterpret_cast<uintptr_t>(renderData);
    if (data == 0) {
        for (u32 b = 0; b < m_SolidBatchCount && b < m_BatchVisibility.size(); ++b)
            renderSolidBatch(driver, b);
    } else if (data < 0x10000) {
        if (data - 1 < m_BatchVisibility.size())
            renderSolidBatch(driver, u32(data - 1));
    } else if (CBatchMesh::SSegment* s = segmentAt(u32(data & 0xFFFF), u32((data >> 16) - 1))) {
        renderTransparentSegment(driver, s);
    }
    if (batching)
        driver->setOption(video::EDO_DYNAMIC_BATCHING, true);
}

void CBatchSceneNode::drawBatch(video::IVideoDriver* driver, u32 batch,
                                const intrusive_ptr<video::IBuffer>& indices, u32 count)
{
    const CBatchMesh::SBatch& b = m_Mesh->getBatch(batch);
    if (!b.MeshBuffer)
        return;
    // Works on a copy, so the mesh keeps its own index buffer and range. Offset becomes 0 because
    // the gathered indices start at the front of their buffer; updateIndices has already applied
    // the mesh's offset to the source.
    video::CPrimitiveStream p = b.MeshBuffer->Primitives;
    p.IndexBuffer = indices;
    p.Offset = 0;
    p.IndexCount = count;
    p.IndexType = video::EIT_16BIT;
    const u8 t = b.Material ? b.Material->getTechnique() : 0xFF;
    // An attribute map is looked up only for a technique the renderer has; otherwise the driver
    // gets a null map.
    const intrusive_ptr<video::CVertexAttributeMap>* map =
        b.Material && b.AttributeMap && t < b.Material->getMaterialRenderer()->getTechniqueCount()
            ? &b.AttributeMap->get(t, 0)
            : nullptr;
    driver->setMaterial(b.Material, t, map);
    driver->draw(intrusive_ptr<const video::CVertexStreams>(b.MeshBuffer->VertexStreams.get()), p,
                 nullptr, nullptr);
}

void CBatchSceneNode::renderSolidBatch(video::IVideoDriver* driver, u32 batch)
{
    SBatchVisibility& v = m_BatchVisibility[batch];
    if (v.Count == 0) {
        // Recording 0 makes the counts differ when segments come back, so the batch is then marked
        // dirty.
        v.DrawnCount = 0;
        return;
    }
    const CMeshBuffer* mb = m_Mesh->getBatch(batch).MeshBuffer.get();
    if (!mb)
        return;
    const intrusive_ptr<const video::IBuffer> source(mb->Primitives.IndexBuffer.get());
    if (m_HasVisibleIndexCache && batch < m_CacheEntries.size()) {
        SIndexCacheEntry& e = m_CacheEntries[batch];
        u32 count = e.CachedCount;
        intrusive_ptr<video::IBuffer> buffer;
        // A batch with no room in the cache has no buffer and is drawn with a count of 0.
        // Otherwise the buffer covers the batch's stretch of the cache, two bytes per index, and a
        // clean batch reuses the indices and count of an earlier draw.
        if (e.Capacity != 0) {
            buffer = driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT_ONLY, e.Capacity * 2,
                                          &m_VisibleIndexCache[e.Offset], false);
            if (v.Flags & DirtyFlag)
                count = e.CachedCount = updateIndices(batch, buffer, source);
        }
        drawBatch(driver, batch, buffer, count);
    } else {
        // Without the cache, the indices are gathered into scratch memory for every draw, whether
        // or not the list changed.
        u32 m = m_MaxSolidIndexCount ? m_MaxSolidIndexCount : computeMaxIndices(batch);
        if (m == 0) {
            drawBatch(driver, batch, nullptr, 0);
        } else {
            void* memory = core::allocProcessBuffer(int(m * 2));
            if (memory) {
                intrusive_ptr<video::IBuffer> buffer =
                    driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT_ONLY, m * 2, memory, false);
                const u32 count = updateIndices(batch, buffer, source);
                drawBatch(driver, batch, buffer, count);
                // The buffer refers to the scratch memory, so it is dropped before that memory is
                // released.
                buffer.reset();
                core::releaseProcessBuffer(memory);
            }
        }
    }
    v.DrawnCount = v.Count;
}

void CBatchSceneNode::renderTransparentSegment(video::IVideoDriver* driver, CBatchMesh::SSegment* s)
{
    const u32 b = s->Id < m_Mesh->getSegmentInfos().size() ? m_Mesh->getSegmentInfos()[s->Id].Batch : 0xFFFFFFFF;
    if (b >= m_BatchVisibility.size())
        return;
    SBatchVisibility& v = m_BatchVisibility[b];
    // Only one batch gathers at a time, so an empty list here means that a new run begins. What
    // the previous batch gathered is drawn first, while m_CurrentTransparentBatch still names it.
    if (v.Count == 0) {
        flushTransparentBatch(driver);
        m_CurrentTransparentBatch = b;
    }
    // A segment registered twice cannot overflow its batch's list.
    const CBatchMesh::SBatch& batch = m_Mesh->getBatch(b);
    if (v.Count >= u32(batch.EndSegment - batch.FirstSegment))
        flushTransparentBatch(driver);
    m_CurrentTransparentBatch = b;
    list(b, s);
    // Drawing waits as long as this node is next in line. For segments A1, A2 and B1 of batches A
    // and B, A1 and A2 are listed, B1 causes one draw for both, and B1 is drawn when another node
    // follows. The last segment of a run is therefore never left waiting.
    if (SceneManager->getNextRenderedNode(nullptr, nullptr) == this)
        return;
    flushTransparentBatch(driver);
}

void CBatchSceneNode::flushTransparentBatch(video::IVideoDriver* driver)
{
    const u32 b = m_CurrentTransparentBatch;
    if (b >= m_BatchVisibility.size() || m_BatchVisibility[b].Count == 0)
        return;
    SBatchVisibility& v = m_BatchVisibility[b];
    const u32 m = m_MaxTransparentIndexCount ? m_MaxTransparentIndexCount : computeMaxIndices(b);
    if (m == 0) {
        v.Count = 0;
        return;
    }
    void* memory = core::allocProcessBuffer(int(m * 2));
    if (!memory)
        return;
    // The buffer object is kept between draws and only its memory is exchanged.
    if (!m_TransparentIndexBuffer)
        m_TransparentIndexBuffer =
            driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT_ONLY, m * 2, memory, false);
    else
        m_TransparentIndexBuffer->reset(m * 2, memory, false);
    const CMeshBuffer* mb = m_Mesh->getBatch(b).MeshBuffer.get();
    const u32 count = mb ? updateIndices(b, m_TransparentIndexBuffer,
                                         intrusive_ptr<const video::IBuffer>(mb->Primitives.IndexBuffer.get()))
                         : 0;
    drawBatch(driver, b, m_TransparentIndexBuffer, count);
    v.Count = 0;
    // The scratch memory goes back now: the buffer must not keep pointing at it.
    m_TransparentIndexBuffer->reset(0, nullptr, false);
    core::releaseProcessBuffer(memory);
}

u32 CBatchSceneNode::updateIndices(u32 batch, const intrusive_ptr<video::IBuffer>& target,
                                   const intrusive_ptr<const video::IBuffer>& source)
{
    SBatchVisibility& v = m_BatchVisibility[batch];
    // Cleared here because the copy below brings the target in line with the list.
    v.Flags &= ~DirtyFlag;
    if (!target || !source)
        return 0;
    u16* out = static_cast<u16*>(target->map(video::EBMA_WRITE));
    const u8* in = static_cast<const u8*>(source->map(video::EBRMA_CLIENT));
    const u32 capacity = target->getSize() / 2;
    const CMeshBuffer* mb = m_Mesh->getBatch(batch).MeshBuffer.get();
    const u32 offset = mb ? mb->Primitives.Offset : 0;
    // Counts the 16-bit indices behind the mesh's byte offset, or 0 if the offset lies past the
    // end. A source of 100 bytes with offset 40 has 30, so a segment from 24 to 36 is cut to 24 to
    // 30 and adds 6.
    const u32 available = source->getSize() > offset ? (source->getSize() - offset) / 2 : 0;
    u32 count = 0;
    if (out && in) {
        const u16* indices = reinterpret_cast<const u16*>(in + offset);
        for (u32 i = 0; i < v.Count; ++i) {
            const CBatchMesh::SSegment* s = getListed(batch, i);
            const u32 end = std::min(s->EndIndex, available);
            if (s->FirstIndex >= end)
                continue;
            // The copy is also limited to the room left. As count never exceeds capacity, the
            // unsigned subtraction cannot wrap.
            const u32 n = std::min(end - s->FirstIndex, capacity - count);
            std::memcpy(out + count, indices + s->FirstIndex, n * 2);
            count += n;
        }
    }
    if (out)
        target->unmap();
    if (in)
        source->unmap();
    return count;
}

void CBatchSceneNode::invalidateVisibleIndexCache(u32 batch)
{
    if (!m_HasVisibleIndexCache)
        return;
    // For one batch only the flag is set, and its indices are copied again at its next draw.
    // 0xFFFFFFFF rebuilds the whole layout.
    if (batch != 0xFFFFFFFF) {
        if (batch < m_BatchVisibility.size())
            m_BatchVisibility[batch].Flags |= DirtyFlag;
        return;
    }
    const u32 solid = std::min<u32>(m_SolidBatchCount, u32(m_BatchVisibility.size()));
    m_CacheEntries.assign(solid, SIndexCacheEntry());
    // Batch stretches start after 6 slots per solid batch. Two solid batches with 300 and 120
    // indices get offsets 12 and 312, and the cache has 432 slots.
    u32 offset = 6 * solid;
    for (u32 b = 0; b < solid; ++b) {
        const CMeshBuffer* mb = m_Mesh->getBatch(b).MeshBuffer.get();
        m_CacheEntries[b].Capacity = mb ? mb->Primitives.IndexCount : 0;
        m_CacheEntries[b].Offset = offset;
        offset += m_CacheEntries[b].Capacity;
        m_BatchVisibility[b].Flags |= DirtyFlag;
    }
    // The storage is zeroed and can move, so addresses into it hold only until the next full
    // rebuild. The dirty flags set above make each batch fill its stretch before using it.
    m_VisibleIndexCache.assign(offset, 0);
}

void CBatchSceneNode::setVisibleIndexCache(bool on)
{
    if (on == m_HasVisibleIndexCache)
        return;
    m_HasVisibleIndexCache = on;
    if (on) {
        // Before the solid count is known only the switch is stored; postCompile lays out the
        // cache later.
        if (m_Mesh && m_Mesh->getMeshBufferCount() != 0 && m_SolidBatchCount != 0xFFFFFFFF)
            invalidateVisibleIndexCache(0xFFFFFFFF);
    } else {
        m_CacheEntries.clear();
        m_VisibleIndexCache.clear();
    }
}

// Draws a box for each segment now in the batch's list that has one. Registration empties the
// transparent lists, so those batches show boxes only while they are gathering.
void CBatchSceneNode::renderBatchBBoxes(video::IVideoDriver* driver, u32 batch)
{
    if (!driver || batch >= m_BatchVisibility.size())
        return;
    video::CMaterialRendererManager* m = driver->getMaterialRendererManager();
    intrusive_ptr<video::CMaterial> material =
        m ? m->getMaterialInstance(m->createMaterialRenderer(video::EMT_UNLIT_NON_TEXTURED), false) : nullptr;
    driver->setMaterial(material, material ? material->getTechnique() : 0xFF, nullptr);
    for (u32 i = 0; i < m_BatchVisibility[batch].Count; ++i)
        if (const core::aabbox3df* box = getListed(batch, i)->BoundingBox)
            driver->draw3DBox(*box, video::SColor(0, 255, 0, 255));
}

void CBatchSceneNode::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    IMeshSceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    out->addEnum("SegmentAutomaticCulling", s32(m_SegmentCulling), SegmentCullingNames, false);
    out->addBool("RegisterSolidBatchesOnce", m_RegisterSolidBatchesOnce, false);
    out->addBool("HasVisibleIndexCache", m_HasVisibleIndexCache, false);
    // These three are results of setup and postCompile, and deserializeAttributes does not read
    // them back.
    out->addInt("Max index count (solid)", s32(m_MaxSolidIndexCount), true);
    out->addInt("Max index count (transparent)", s32(m_MaxTransparentIndexCount), true);
    out->addInt("Solid batch count", s32(m_SolidBatchCount), true);
}

void CBatchSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    IMeshSceneNode::deserializeAttributes(in, options);
    if (!in)
        return;
    // A stored name outside the list gives -1, a mode that lists no segment. A set that does
    // not hold the attribute at all (a caller changing a few settings) keeps the current mode.
    if (in->existsAttribute("SegmentAutomaticCulling"))
        m_SegmentCulling =
            E_CULLING_TYPE(u32(in->getEnum("SegmentAutomaticCulling", SegmentCullingNames)));
    m_RegisterSolidBatchesOnce = in->getBool("RegisterSolidBatchesOnce");
    const bool cache = in->getBool("HasVisibleIndexCache");
    // The field must still hold the old value here, since setVisibleIndexCache returns early when
    // it already equals the new one and would then neither build nor free the cache.
    if (cache != m_HasVisibleIndexCache)
        setVisibleIndexCache(cache);
}

} // namespace scene
} // namespace vantry
