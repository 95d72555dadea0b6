// Compiling part of the scene into batches: the subtree is registered and drawn once into the
// batch driver, whose segment callback records one segment per appended piece in the batch
// node's mesh and whose end-of-batch callback turns each filled append buffer into a mesh
// buffer; finalize then gives every batch a renderer of its own ("ZeTechnique", one pass, a
// 20-character random name) and a material of it with the batch material's values.
#include "engine/core/SCreationParameters.h"
#include "engine/core/IDevice.h"
#include "engine/scene/CAppendMeshBuffer.h"
#include "engine/scene/CBatchDriver.h"
#include "engine/scene/CBatchSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/SCompileInfo.h"
#include "engine/video/BatchUtilities.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/IShader.h"

#include <cstddef>
#include <cstring>
#include <map>

namespace vantry {
namespace scene {

// Gives back a driver whose first reference belongs to the caller, to be returned through
// releaseBatchDriver. A null driver yields null. The buffer sizes come from the device's creation
// parameters; a driver without a device falls back to the default ones.
video::CBatchDriver* createBatchDriver(video::IVideoDriver* driver)
{
    if (!driver)
        return nullptr;
    const SCreationParameters defaults;
    u32 vertexBytes = defaults.BatchDriverVertexBytes, indexBytes = defaults.BatchDriverIndexBytes;
    if (IDevice* device = driver->getDevice()) {
        vertexBytes = device->getCreationParameters().BatchDriverVertexBytes;
        indexBytes = device->getCreationParameters().BatchDriverIndexBytes;
    }
    return new video::CBatchDriver(vertexBytes, indexBytes, driver);
}

// Takes the pointer by reference so that it can be nulled after the drop: a second call with the
// same variable then does nothing.
void releaseBatchDriver(video::CBatchDriver*& driver)
{
    if (driver)
        driver->drop();
    driver = nullptr;
}

namespace {

// Shares CurrentBatch with the end-of-batch callback: this side opens a batch when a segment
// arrives, the other side closes it. The batch is opened on its first segment, so a buffer that
// received no segment adds no batch to the mesh.
struct SDefaultSegmentCompileCallback : ISegmentCompileCallback
{
    SDefaultSegmentCompileCallback(CBatchSceneNode* node, CSceneManager* manager,
                                   ISegmentCompileCallback* user)
        : BatchNode(node), SceneManager(manager), UserCallback(user)
    {
    }
    void operator()(CBatchMesh*, void*, const SCompileInfo& info) override
    {
        CBatchMesh* mesh = BatchNode->getBatchMesh().get();
        if (CurrentBatch == 0xFFFFFFFF)
            CurrentBatch = mesh->addBatch();
        // While the lists are drawn, drawList keeps the current node up to date, which tells whose
        // piece this is without the driver passing it. Outside of a list the node is null, and the
        // segment then gets layer 0.
        ISceneNode* node = SceneManager->getCurrentRenderedNode(nullptr, nullptr);
        const video::CPrimitiveStream* p = info.PrimitiveStream;
        // The vertex count is cut to 16 bits, and the index count is three per primitive, as in a
        // triangle list. A stream with VertexStart 100, VertexEnd 124 and 12 primitives gives a
        // segment of 24 vertices and 36 indices.
        const u32 segment = mesh->addSegment(u16(p->VertexEnd - p->VertexStart), p->getPrimitiveCount() * 3,
                                             s16(node ? node->getRenderingLayer() : 0));
        // A proxy buffer's segment follows its node's live box; the mesh holds both.
        if (info.MeshBuffer && info.MeshBuffer->Proxy && node)
            mesh->setSegmentOwner(segment, const_cast<CMeshBuffer*>(info.MeshBuffer.get()), node);
        if (UserCallback) {
            // The info arrives const, so the manager is filled in on a copy. The segment number
            // travels inside the pointer argument: the user callback must cast it back to an
            // integer and must not dereference it.
            SCompileInfo copy = info;
            copy.SceneManager = SceneManager;
            (*UserCallback)(mesh, reinterpret_cast<void*>(uintptr_t(segment)), copy);
        }
    }

    CBatchSceneNode* BatchNode;
    CSceneManager* SceneManager;
    ISegmentCompileCallback* UserCallback;
    // Index of the open batch in the mesh; 0xFFFFFFFF means that none is open and the next segment
    // has to add one.
    u32 CurrentBatch = 0xFFFFFFFF;
};

// What the end-of-batch callback keeps for finalize, filed under the batch's index in the mesh.
// The references held here keep the cloned material and the mesh buffer alive until then.
struct SBatchConfig
{
    intrusive_ptr<video::CMaterial> Material;
    video::detail::renderpass::SRenderState PassRenderState;
    video::detail::material::SRenderState MaterialRenderState;
    intrusive_ptr<CMeshBuffer> MeshBuffer;
};

// Copies the filled append buffer into buffers of exactly the used size, so the append buffer can
// be filled again for the next batch. Renderers are not made here but in finalize, once the
// drawing is over.
struct SDefaultEndOfBatchCallback : IEndOfBatchCallback
{
    SDefaultEndOfBatchCallback(CBatchSceneNode* node, SDefaultSegmentCompileCallback* segments,
                               video::IVideoDriver* driver)
        : BatchNode(node), SegmentCallback(segments), Driver(driver)
    {
    }

    void operator()(CAppendMeshBuffer& buffer, intrusive_ptr<video::CMaterial>& material) override
    {
        // Without an open batch there are no segments these bytes could belong to. The stride test
        // also protects the division by VertexStride further down.
        if (!material || buffer.VertexStride == 0 || SegmentCallback->CurrentBatch == 0xFFFFFFFF)
            return;
        const u32 vertexBytes = buffer.VertexBytesUsed, indexBytes = buffer.IndexBytesUsed;
        // The trailing parentheses zero the new array, so its bytes have defined values before the
        // copy. The size passed on leaves out the one extra byte.
        intrusive_ptr<video::IBuffer> vb =
            Driver->createBuffer(video::EBT_VERTEX, Usage, vertexBytes, new u8[vertexBytes + 1](), true);
        intrusive_ptr<video::IBuffer> ib =
            Driver->createBuffer(video::EBT_INDEX, Usage, indexBytes, new u8[indexBytes + 1](), true);
        u8* vTarget = static_cast<u8*>(vb->map(video::EBMA_WRITE));
        u8* iTarget = static_cast<u8*>(ib->map(video::EBMA_WRITE));
        // The cast selects the const overload of map, the one taking a read mode; the targets
        // above use the write overload.
        const void* vSource = static_cast<const video::IBuffer*>(buffer.VertexBuffer.get())->map(video::EBRMA_CLIENT);
        if (vTarget && vSource)
            std::memcpy(vTarget, vSource, vertexBytes);
        if (vSource)
            buffer.VertexBuffer->unmap();
        const void* iSource = static_cast<const video::IBuffer*>(buffer.IndexBuffer.get())->map(video::EBRMA_CLIENT);
        if (iTarget && iSource)
            std::memcpy(iTarget, iSource, indexBytes);
        if (iSource)
            buffer.IndexBuffer->unmap();
        vb->unmap();
        ib->unmap();
        intrusive_ptr<video::CVertexStreams> streams = buffer.allocateConfiguredVertexStreams(vb);
        if (!streams)
            return;
        // The counts follow from the bytes used: 3200 bytes at a stride of 32 are 100 vertices,
        // and 600 index bytes at an IndexSize of 2 are 300 indices, or 100 triangles.
        const u32 vertices = vertexBytes / buffer.VertexStride;
        streams->setVertexCount(vertices);
        const video::CPrimitiveStream p(ib, video::EPT_TRIANGLES, 0, indexBytes / buffer.IndexSize, 0,
                                        vertices, video::EIT_16BIT);
        SBatchConfig& c = Configs[SegmentCallback->CurrentBatch];
        // The clone holds the material's values as they are now; finalize reads them only after
        // the whole drawing is done.
        c.Material = material->clone(core::randomString(14).c_str());
        const video::CMaterialRenderer* r = material->getMaterialRenderer().get();
        const u8 t = material->getTechnique();
        // A technique out of range or without passes leaves the default render state here.
        // finalize makes the same test and skips such a batch.
        if (t < r->getTechniqueCount() && r->getPassCount(t) > 0)
            c.PassRenderState = r->getPass(t, 0).RenderState;
        c.MeshBuffer = intrusive_ptr<CMeshBuffer>(new CMeshBuffer(streams, p, 0));
        // Closes the batch, so that the next segment opens a new one. This has to follow the use
        // of the index as the key in Configs above.
        SegmentCallback->CurrentBatch = 0xFFFFFFFF;
    }

    // Runs after the last flush, since it handles just the batches already in Configs, and before
    // the batch node's setup, which follows the assignment of the buffers. A batch without a
    // usable pass or renderer is passed over and gets no buffer from here.
    void finalize()
    {
        video::CMaterialRendererManager* m = Driver->getMaterialRendererManager();
        CBatchMesh* mesh = BatchNode->getBatchMesh().get();
        for (auto& entry : Configs) {
            SBatchConfig& c = entry.second;
            const video::CMaterialRenderer* source = c.Material->getMaterialRenderer().get();
            const u8 t = c.Material->getTechnique();
            if (!m || t >= source->getTechniqueCount() || source->getPassCount(t) == 0)
                continue;
            const core::stringc name = core::randomString(20);
            // The calls must stay nested: renderer, technique, pass, then the two ends in reverse.
            // The id can be looked up by name once the renderer is ended.
            m->beginMaterialRenderer(name.c_str(), true);
            m->beginTechnique("ZeTechnique", true);
            m->addRenderPass(intrusive_ptr<const video::IShader>(source->getPassShader(t, 0)),
                             c.PassRenderState, c.MaterialRenderState);
            m->endTechnique(true, source->getBindedLightCount(t, 0));
            m->endMaterialRenderer();
            const u16 id = m->getId(name.c_str());
            if (id == 0xFFFF || !m->get(id))
                continue;
            m->get(id)->initParametersToIdentity();
            intrusive_ptr<video::CMaterial> material = m->getMaterialInstance(id, false);
            // The new material belongs to the new renderer, so the batch material's values have to
            // be carried over. The map key is the index addBatch returned, which pairs the buffer
            // with its segments.
            core::copyMaterialParameters(material, intrusive_ptr<const video::CMaterial>(c.Material.get()));
            mesh->setBuffer(entry.first, c.MeshBuffer, material);
        }
    }

    CBatchSceneNode* BatchNode;
    SDefaultSegmentCompileCallback* SegmentCallback;
    video::IVideoDriver* Driver;
    video::E_BUFFER_USAGE Usage = video::EBU_CLIENT_ONLY;
    std::map<u32, SBatchConfig> Configs;
};

} // namespace


// Walks like registerSceneNodes but without the culling test, because a batch must also hold what
// the camera does not see at the moment. A null start means the root. Siblings of the start node
// are not visited.
void CSceneManager::registerSceneNodesCompile(ISceneNode* start)
{
    ISceneNode* const s = start ? start : Root;
    ISceneNode* n = s;
    while (n) {
        // The order of the test matters: a hidden node is not asked to register, and its children
        // are skipped with it.
        const bool descend = n->isVisible() && n->onRegisterSceneNode();
        if (descend && !n->getChildren().empty()) {
            n = &n->getChildren().front();
            continue;
        }
        while (n != s) {
            // Goes to the next sibling, or up until a parent has one. For A with children B and C,
            // and D under B, the order is A, B, D, C: D has no sibling, so the walk climbs to B
            // and takes C, then climbs to A and ends.
            ISceneNode* parent = n->getParent();
            auto next = ++parent->getChildren().iterator_to(*n);
            if (next != parent->getChildren().end()) {
                n = &*next;
                break;
            }
            n = parent;
        }
        if (n == s)
            break;
    }
}

// A null entry stands for the whole tree, as in the single-node form. A node listed together with
// one of its ancestors is reached by both walks.
void CSceneManager::registerSceneNodesCompile(const std::vector<ISceneNode*>& nodes)
{
    for (ISceneNode* node : nodes)
        registerSceneNodesCompile(node);
}

// Without a batch driver nothing is compiled and the given batch node comes back as it was,
// possibly null. The segment size must reach the batch driver before compileInternal starts
// drawing.
CBatchSceneNode* CSceneManager::compile(ISceneNode* root, CBatchSceneNode* batchNode, bool skip,
                                        ISegmentCompileCallback* segments,
                                        ISplitSegmentChoiceCallback* split, u32 segmentSize)
{
    if (!getBatchDriver())
        return batchNode;
    BatchDriver->compile(segmentSize);
    return compileInternal(root, nullptr, batchNode, skip, segments, split);
}

// Same path as above, with a cell size in place of the segment size.
CBatchSceneNode* CSceneManager::compile(ISceneNode* root, CBatchSceneNode* batchNode, bool skip,
                                        ISegmentCompileCallback* segments,
                                        ISplitSegmentChoiceCallback* split, core::vector3df cellSize)
{
    if (!getBatchDriver())
        return batchNode;
    BatchDriver->compile(cellSize);
    return compileInternal(root, nullptr, batchNode, skip, segments, split);
}

CBatchSceneNode* CSceneManager::compile(const std::vector<ISceneNode*>& roots, CBatchSceneNode* batchNode,
                                        bool skip, ISegmentCompileCallback* segments,
                                        ISplitSegmentChoiceCallback* split, u32 segmentSize)
{
    if (!getBatchDriver())
        return batchNode;
    BatchDriver->compile(segmentSize);
    return compileInternal(nullptr, &roots, batchNode, skip, segments, split);
}

CBatchSceneNode* CSceneManager::compile(const std::vector<ISceneNode*>& roots, CBatchSceneNode* batchNode,
                                        bool skip, ISegmentCompileCallback* segments,
                                        ISplitSegmentChoiceCallback* split, core::vector3df cellSize)
{
    if (!getBatchDriver())
        return batchNode;
    BatchDriver->compile(cellSize);
    return compileInternal(nullptr, &roots, batchNode, skip, segments, split);
}

// Shared by the four compile forms; roots, when given, takes precedence over root. A batch node
// made here is returned with the reference it was created with, which nothing here drops.
CBatchSceneNode* CSceneManager::compileInternal(ISceneNode* root, const std::vector<ISceneNode*>* roots,
                                                CBatchSceneNode* batchNode, bool skipPostCompile,
                                                ISegmentCompileCallback* segmentCallback,
                                                ISplitSegmentChoiceCallback* splitChoice)
{
    if (!batchNode)
        batchNode = new CBatchSceneNode(-1);
    {
        // Both callbacks live on the stack of this block, so the batch driver must let go of them
        // before it ends. The second one is built before the drivers are swapped and so creates
        // its buffers with the manager's own driver.
        SDefaultSegmentCompileCallback segments(batchNode, this, segmentCallback);
        SDefaultEndOfBatchCallback batches(batchNode, &segments, Driver);
        video::CBatchDriver* batch = BatchDriver;
        batch->setCallbacks(&batches, &segments, splitChoice);
        if (!batch->getCurrentAppendBuffer())
            batch->addAppendBuffer(intrusive_ptr<CAppendMeshBuffer>(
                new CAppendMeshBuffer(batch->getVertexBufferSize(), batch->getIndexBufferSize(), batch,
                                      video::EBU_DYNAMIC, 0xFFFFFFFF)));
        // Nodes draw through the manager's driver: while compiling it is the batch driver.
        video::IVideoDriver* own = Driver;
        Driver = batch;
        drawInit(batch);
        // While Compiling is set, registration files transparent entries in the solid list, since
        // an order by camera distance has no meaning for baked geometry. The old value is
        // restored, not just cleared.
        const bool wasCompiling = Compiling;
        Compiling = true;
        // The compile draws every pass but the caster pass: what its walk files there is
        // dropped afterwards, or a later receiver pass would draw it again (the sources are
        // usually deleted once compiled).
        const size_t castersBefore = ShadowCasterList.size();
        if (roots)
            registerSceneNodesCompile(*roots);
        else
            registerSceneNodesCompile(root);
        Compiling = wasCompiling;
        // With 3 casters before the walk and 5 after it, the last two are erased and the first
        // three stay.
        ShadowCasterList.erase(ShadowCasterList.begin() + std::ptrdiff_t(castersBefore),
                               ShadowCasterList.end());
        renderLists(batch);
        // Must come before finalize, so that what is still in the append buffer becomes a batch as
        // well, and before the callbacks are detached.
        batch->flush();
        Driver = own;
        batches.finalize();
        batchNode->setup(skipPostCompile, own);
        DrawingDriver = own;
        batch->releaseAppendBuffers();
        batch->releaseBaker();
        batch->clearImplementationDependentData();
        // Detaches the callbacks before they go out of scope; otherwise the batch driver would
        // hold pointers to dead stack objects.
        batch->setCallbacks(nullptr, nullptr, nullptr);
    }
    return batchNode;
}

} // namespace scene
} // namespace vantry
