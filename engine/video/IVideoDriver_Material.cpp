// Material setting and dynamic batching. A material is committed to the back end only when
// the current material, its technique or its parameters changed. With dynamic batching on,
// small triangle draws are baked into the current append buffer and drawn together with the
// batch material when the buffer is full, when a draw cannot join, when the material becomes
// incompatible, or when the frame ends.
#include "engine/core/ProcessBuffer.h"
#include "engine/scene/CAppendMeshBuffer.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBatchBaker.h"
#include "engine/video/IShader.h"
#include "engine/video/IVideoDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vantry {
namespace video {

// The game's animation-initialisation trace switch: while set, draws print trace lines.
bool bug_anim_init = false;

namespace {

// Trace lines go to standard output as they are, flushed at once, so that the last line
// before a fault is never lost in a buffer; they bypass the log and its level.
void trace(const char* text)
{
    if (!bug_anim_init)
        return;
    std::fputs(text, stdout);
    std::fflush(stdout);
}

// Clears the dirty bit of technique t, refreshing the parameter hash first when it is stale
// and the material draws with a one-pass technique.
void clearDirtyBit(CMaterial* m, u8 t)
{
    const u8 bit = u8(1u << t);
    if (!(m->getDirtyMask() & bit))
        return;
    if ((m->getHashDirtyMask() & bit) &&
        m->getMaterialRenderer()->getPassCount(m->getTechnique()) == 1)
        m->updateParametersHashCode(t);
    m->setDirtyMask(u8(m->getDirtyMask() & ~bit));
}

// The bakers write indices for triangle lists, strips and fans only: quads and quad strips
// would leave the buffer's stale indices where their triangles should be.
bool isBakedPrimitiveType(u32 type)
{
    return type == EPT_TRIANGLES || type == EPT_TRIANGLE_STRIP || type == EPT_TRIANGLE_FAN;
}

} // namespace

void IVideoDriver::makeCurrent(CMaterial* material, u8 technique)
{
    CurrentMaterial = material;
    CurrentTechnique = technique;
    const u8 current = material->getTechnique();
    if (material == CommittedMaterial && !(material->getDirtyMask() & (1u << current)) &&
        CommittedTechnique == technique) {
        CMaterialRenderer* r = material->getMaterialRenderer().get();
        // A technique the renderer lacks, or one kept without passes (the pink fallback when
        // its shader is missing), has no pass to look at.
        const u8 passes = technique < r->getTechniqueCount() ? r->getPassCount(technique) : 0;
        if (passes > 1 || (passes == 1 && r->isPassDirty(technique, 0)))
            commitMaterialRenderer(r);
        return;
    }
    commitCurrentMaterial();
    CommittedMaterial = material;
    CommittedTechnique = technique;
    clearDirtyBit(material, technique);
}

void IVideoDriver::destroyRequestedMaterial()
{
    if (RequestedMaterialCopy) {
        CMaterial::destroyProcessBufferHeap(RequestedMaterialCopy);
    }
    RequestedMaterialCopy = nullptr;
    RequestedMaterial = nullptr;
    RequestedTechnique = 0xFF;
}

void IVideoDriver::setMaterial(const intrusive_ptr<CMaterial>& material, u8 technique,
                               const intrusive_ptr<CVertexAttributeMap>* attributeMap)
{
    if (!(Options & EDO_DYNAMIC_BATCHING)) {
        BatchBaker.reset();
        CurrentAttributeMap = attributeMap;
        if (!material) {
            CurrentMaterial = nullptr;
            CurrentTechnique = 0xFF;
            return;
        }
        makeCurrent(material.get(), technique);
        return;
    }

    const bool same = material && material.get() == RequestedMaterial &&
                      !(material->getDirtyMask() & (1u << material->getTechnique())) &&
                      CurrentTechnique == technique;
    if (!BatchBaker) {
        resetBatchMaterial(material, technique);
    } else if (!same && !BatchBaker->isCompatible(material, technique)) {
        flush();
        resetBatchMaterial(material, technique);
    } else if (StateFlags & ESTF_CONFIGURE_APPEND_BUFFER) {
        BatchBaker->configureAppendBuffer(CurrentAppendBuffer);
    }
    if (!same) {
        destroyRequestedMaterial();
        if (material) {
            RequestedMaterialCopy = material->cloneHeap(nullptr);
            RequestedMaterial = material.get();
            RequestedTechnique = technique;
            clearDirtyBit(material.get(), technique);
        }
    }
    StateFlags &= ~u32(ESTF_CONFIGURE_APPEND_BUFFER);
    CurrentAttributeMap = attributeMap;
    if (!BatchMaterial) {
        CurrentMaterial = nullptr;
        CurrentTechnique = 0xFF;
        return;
    }
    makeCurrent(BatchMaterial.get(), 0);
}

void IVideoDriver::resetBatchMaterial(const intrusive_ptr<CMaterial>& material, u8 technique)
{
    if (!material) {
        BatchBaker.reset();
        BatchMaterial.reset();
        return;
    }
    // A technique the renderer does not have (255 for none) has no pass to read.
    const CMaterialRenderer* renderer = material->getMaterialRenderer().get();
    IShader* shader = renderer && technique < renderer->getTechniqueCount() &&
                              renderer->getPassCount(technique) > 0
                          ? renderer->getPassShader(technique, 0)
                          : nullptr;
    BatchBaker = shader ? shader->getBatchBaker() : nullptr;
    if (!BatchBaker) {
        BatchMaterial.reset();
        return;
    }
    BatchMaterial = BatchBaker->getBatchMaterial(material, technique);
    BatchBaker->configureAppendBuffer(CurrentAppendBuffer);
}

void IVideoDriver::draw(const intrusive_ptr<const CVertexStreams>& streams,
                        const CPrimitiveStream& primitives, CDriverBinding** binding,
                        const intrusive_ptr<const scene::CMeshBuffer>&)
{
    trace("IVideoDriver::draw assert success\n");
    if (primitives.IndexCount == 0)
        return;
    if (Options & EDO_DYNAMIC_BATCHING) {
        trace("using vantry dynamic batching\n");
        trace("trying IVideoDriver::draw appendBatch;\n");
        appendBatch(streams, primitives, binding);
        trace("IVideoDriver::draw appendBatch success\n");
        return;
    }
    trace("IVideoDriver::draw trying:\n");
    drawImpl(streams, primitives, binding);
    trace("IVideoDriver::draw drawImpl success\n");
}

bool IVideoDriver::appendBatch(const intrusive_ptr<const CVertexStreams>& streams,
                               const CPrimitiveStream& primitives, CDriverBinding** binding)
{
    // A flush between two draws of one material leaves the next buffer unconfigured: lay it
    // out before appending instead of dividing by its empty stride.
    if ((StateFlags & ESTF_CONFIGURE_APPEND_BUFFER) && BatchBaker && CurrentAppendBuffer) {
        StateFlags &= ~u32(ESTF_CONFIGURE_APPEND_BUFFER);
        BatchBaker->configureAppendBuffer(CurrentAppendBuffer);
    }
    scene::CAppendMeshBuffer* b = CurrentAppendBuffer;
    const u32 range = primitives.VertexEnd - primitives.VertexStart;
    // Without indices a draw is its vertex range, as the back end draws it and the baker
    // writes it: the index count does not size its triangles.
    CPrimitiveStream counted = primitives;
    if (!primitives.IndexBuffer)
        counted.IndexCount = range;
    const u32 p = counted.getPrimitiveCount();
    // Without a baker, a batch material or an append buffer there is nothing to bake into:
    // the draw goes straight to the back end.
    const bool batchable =
        b && BatchBaker && BatchMaterial && RequestedMaterialCopy && b->VertexStride != 0 &&
        range <= b->VertexCapacity / b->VertexStride &&
        3 * p <= b->IndexCapacity / b->IndexSize && range <= BatchVertexLimit &&
        isBakedPrimitiveType(primitives.PrimitiveType) &&
        (primitives.IndexType == EIT_16BIT || !primitives.IndexBuffer);

    if (!batchable) {
        if (!(Options & EDO_KEEP_PENDING_BATCH)) {
            drawPendingBatch();
            if (StateFlags & ESTF_CONFIGURE_APPEND_BUFFER) {
                StateFlags &= ~u32(ESTF_CONFIGURE_APPEND_BUFFER);
                if (BatchBaker)
                    BatchBaker->configureAppendBuffer(CurrentAppendBuffer);
            }
        }
        if (RequestedMaterialCopy)
            makeCurrent(RequestedMaterialCopy, RequestedTechnique);
        drawImpl(streams, primitives, binding);
        if ((Options & EDO_KEEP_PENDING_BATCH) && BatchMaterial)
            makeCurrent(BatchMaterial.get(), 0);
        return true;
    }

    const u32 usedVertices = b->VertexBytesUsed / b->VertexStride;
    const u32 freeVertices = (b->VertexCapacity - b->VertexBytesUsed) / b->VertexStride;
    const u32 freeIndices = (b->IndexCapacity - b->IndexBytesUsed) / b->IndexSize;
    if (freeVertices < range || freeIndices < 3 * p || usedVertices + range >= 65536) {
        drawPendingBatch();
        if (StateFlags & ESTF_CONFIGURE_APPEND_BUFFER) {
            StateFlags &= ~u32(ESTF_CONFIGURE_APPEND_BUFFER);
            BatchBaker->configureAppendBuffer(CurrentAppendBuffer);
        }
        b = CurrentAppendBuffer;
    }
    // Pending geometry is drawn with whatever material is current, and it was baked for the
    // batch material: after a draw that went straight to the back end the requested
    // material's copy is current, so the batch material is made current again first.
    if (CurrentMaterial != BatchMaterial.get())
        makeCurrent(BatchMaterial.get(), 0);
    if (!b->MappedVertices) {
        b->MappedVertices = static_cast<u8*>(b->VertexBuffer->map(EBMA_WRITE));
        b->MappedIndices = static_cast<u8*>(b->IndexBuffer->map(EBMA_WRITE));
    }

    const u8* sourceMap;
    if (CurrentAttributeMap && *CurrentAttributeMap) {
        sourceMap = (*CurrentAttributeMap)->getMap();
    } else {
        std::memset(DefaultAttribMap, 0xFF, sizeof DefaultAttribMap);
        const SVertexStream* s = streams->getStreams();
        for (u32 i = 0; i < streams->getStreamCount(); ++i)
            if (s[i].Attribute < EVA_COUNT)
                DefaultAttribMap[s[i].Attribute] = u8(i);
        sourceMap = DefaultAttribMap;
    }

    const u32 vertexBase = b->VertexBytesUsed / b->VertexStride;
    const u32 triangleBase = b->IndexBytesUsed / b->IndexSize / 3;
    BatchBaker->bake(streams, primitives, RequestedMaterialCopy, RequestedTechnique, sourceMap,
                     b->VertexStreams, b->Primitives, BatchMaterial,
                     BatchBaker->getVertexAttributeMap(), this, primitives.VertexStart,
                     primitives.VertexEnd, 0, p, vertexBase, triangleBase, 0xFFFFFFFF);
    b->VertexBytesUsed = std::max(b->VertexBytesUsed, b->VertexStride * (range + vertexBase));
    b->IndexBytesUsed = std::max(b->IndexBytesUsed, 3 * b->IndexSize * (p + triangleBase));
    return true;
}

bool IVideoDriver::drawPendingBatch()
{
    scene::CAppendMeshBuffer* b = CurrentAppendBuffer;
    if (!b)
        return true;
    if (b->MappedVertices) {
        b->VertexBuffer->unmap();
        b->IndexBuffer->unmap();
        b->MappedVertices = nullptr;
        b->MappedIndices = nullptr;
    }
    const u32 vertices = b->VertexStride ? b->VertexBytesUsed / b->VertexStride : 0;
    const u32 indices = b->IndexBytesUsed / b->IndexSize;
    if (vertices == 0 || indices == 0)
        return true;

    b->Primitives.IndexCount = indices;
    b->Primitives.VertexStart = 0;
    b->Primitives.VertexEnd = vertices;
    b->Primitives.IndexType = EIT_16BIT;
    b->VertexStreams->setVertexCount(vertices);

    // The baker already applied the world transform to the vertices.
    const core::CMatrix4<float> world = getTransform(ETS_WORLD);
    const bool replaceWorld = !world.getIdentityFlag();
    if (replaceWorld)
        setTransform(ETS_WORLD, core::CMatrix4<float>());
    const intrusive_ptr<CVertexAttributeMap>* savedMap = CurrentAttributeMap;
    CurrentAttributeMap = BatchBaker ? &BatchBaker->getVertexAttributeMap() : nullptr;
    drawImpl(intrusive_ptr<const CVertexStreams>(b->VertexStreams.get()), b->Primitives, nullptr);
    CurrentAttributeMap = savedMap;
    if (replaceWorld)
        setTransform(ETS_WORLD, world);

    b->clear();
    CurrentAppendBufferIndex = u32((CurrentAppendBufferIndex + 1) % AppendBuffers.size());
    CurrentAppendBuffer = AppendBuffers[CurrentAppendBufferIndex].get();
    if (CurrentAppendBuffer->ConfiguredAttributes != b->ConfiguredAttributes)
        StateFlags |= ESTF_CONFIGURE_APPEND_BUFFER;
    return true;
}

void IVideoDriver::flush() { drawPendingBatch(); }

void IVideoDriver::forceCommitTexture(const intrusive_ptr<ITexture>& texture)
{
    if (!(Options & EDO_FORCE_COMMIT_TEXTURES) || !texture || !OnePointStreams)
        return;
    const bool batching = (Options & EDO_DYNAMIC_BATCHING) != 0;
    if (batching)
        setOption(EDO_DYNAMIC_BATCHING, false);

    const u16 id = MaterialRendererManager->createMaterialRenderer(EMT_FORCE_COMMIT_TEXTURE);
    intrusive_ptr<CMaterial> instance = MaterialRendererManager->getMaterialInstance(id, true);
    if (instance) {
        const u8 k = u8(texture->getType());
        instance->setParameter(u16(k), 0, texture);

        CMaterial* savedMaterial = CurrentMaterial;
        const u8 savedTechnique = CurrentTechnique;
        const intrusive_ptr<CVertexAttributeMap>* savedMap = CurrentAttributeMap;
        // The draw takes one map per pass; the effect comes from a data file, so its technique
        // may have more passes than the maps kept so far. (No forced commit runs inside a draw,
        // so nothing points into the list while it grows.)
        const CMaterialRenderer* renderer = instance->getMaterialRenderer().get();
        const u32 passes = k < renderer->getTechniqueCount() ? renderer->getPassCount(k) : 0;
        if (passes > TextureCommitAttributeMaps.size())
            TextureCommitAttributeMaps.resize(passes, TextureCommitAttributeMaps.front());
        CurrentAttributeMap = TextureCommitAttributeMaps.data();
        makeCurrent(instance.get(), k);
        // The point only makes the driver take the texture. It lands wherever the current
        // transformations put the origin, often inside the picture: it writes no colour.
        bool mask[4] = {true, true, true, true};
        getColorMask(mask[0], mask[1], mask[2], mask[3]);
        setColorMask(false, false, false, false);
        draw(intrusive_ptr<const CVertexStreams>(OnePointStreams.get()),
             CPrimitiveStream(nullptr, EPT_POINTS, 0, 1, 0, 1, EIT_NONE), nullptr, nullptr);
        setColorMask(mask[0], mask[1], mask[2], mask[3]);

        instance->setParameter(u16(k), 0, intrusive_ptr<ITexture>());
        CurrentAttributeMap = savedMap;
        if (!savedMaterial) {
            CurrentMaterial = nullptr;
            CurrentTechnique = savedTechnique;
        } else {
            makeCurrent(savedMaterial, savedTechnique);
        }
        instance.reset();
    }
    if (batching)
        setOption(EDO_DYNAMIC_BATCHING, true);
}

void IVideoDriver::onMaterialDestroyed(CMaterial* material)
{
    if (material == CurrentMaterial) {
        CurrentMaterial = nullptr;
        CurrentAttributeMap = nullptr;
        CurrentTechnique = 0xFF;
    }
    if (material == CommittedMaterial) {
        CommittedMaterial = nullptr;
        CommittedTechnique = 0xFF;
    }
    // A new material at the same address must not pass for the same batching request with
    // the stale private copy.
    if (material == RequestedMaterial)
        destroyRequestedMaterial();
}

void IVideoDriver::onShaderDestroyed(IShader* shader)
{
    if (shader == CurrentShader)
        CurrentShader = nullptr;
}

} // namespace video
} // namespace vantry
