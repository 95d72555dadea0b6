// CBatchSceneNode: draws a batch mesh segment by segment. At registration it culls every
// segment of every batch against the active camera's frustum (its segment culling mode) and
// lists the visible ones per batch; each solid batch is drawn with one indexed draw over the
// concatenated index ranges of its listed segments (kept per batch in the visible-index cache
// and rebuilt only when the listed set changed); each visible transparent segment is filed on
// its own at the centre of its box, and segments of one batch that the scene manager draws
// one after another are gathered into one draw. The geometry is in world space already.
// Zones make it with id -1, load its mesh and call setup(false, driver); compiling makes one
// too. Visible flags of segments are written by the game into the mesh. Counted (starts at 1);
// main thread only.
#pragma once

#include "engine/scene/CBatchMesh.h"
#include "engine/scene/IMeshSceneNode.h"

#include <vector>

namespace vantry {
namespace video {
class IBuffer;
class IVideoDriver;
} // namespace video

namespace scene {

class CSceneManager;

class CBatchSceneNode : public IMeshSceneNode
{
public:
    struct SBatchVisibility
    {
        u32 Count = 0;
        u32 DrawnCount = 0;
        u32 Tick = 0;
        u32 Flags = 0;
        u32 ListOffset = 0; // first entry of the batch's list in the list array
    };
    struct SIndexCacheEntry
    {
        u32 CachedCount = 0;
        u32 Capacity = 0;
        u32 Offset = 0; // in 16-bit slots from the start of the cache area
    };

    explicit CBatchSceneNode(s32 id);
    CBatchSceneNode(s32 id, intrusive_ptr<CBatchMesh>& mesh, bool registerSolidBatchesOnce);
    CBatchSceneNode(s32 id, const intrusive_ptr<CBatchMesh>& mesh, CSceneManager* manager);
    CBatchSceneNode(s32 id, const intrusive_ptr<CBatchMesh>& mesh);
    ~CBatchSceneNode() override;

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
    bool onRegisterSceneNode() override;
    // 0: every solid batch; 1..0xFFFF: solid batch renderData - 1; above: one transparent
    // segment (batch in the low 16 bits, position in the batch + 1 above).
    void render(void* renderData) override;
    const core::aabbox3df& getBoundingBox() const override;
    const core::aabbox3df& getTransformedBoundingBox() const override { return getBoundingBox(); }
    intrusive_ptr<video::CMaterial> getMaterial(unsigned int index) const override;
    u32 getMaterialCount() const override;
    E_SCENE_NODE_TYPE getType() const override;
    void setMesh(const intrusive_ptr<IMesh>&) override {}
    intrusive_ptr<IMesh> getMesh() override { return intrusive_ptr<IMesh>(m_Mesh.get()); }

    // Sorts the mesh (solid batches first), prepares its boxes, and unless skipPostCompile
    // builds the visibility records.
    virtual void setup(bool skipPostCompile, video::IVideoDriver* driver);
    virtual void postCompile();
    virtual void preRegisterSceneNode() {}
    virtual bool isSegmentVisible(const CBatchMesh::SSegment& segment) const { return segment.Visible != 0; }
    // Writes the listed indices of batch into target (16-bit, at most target's size); the count.
    virtual u32 updateIndices(u32 batch, const intrusive_ptr<video::IBuffer>& target,
                              const intrusive_ptr<const video::IBuffer>& source);

    u32 clearVisibleSegments();
    u32 computeMaxIndices(u32 batch) const;
    u32 updateInfo(u32 first, u32 end);
    void invalidateVisibleIndexCache(u32 batch);
    void setVisibleIndexCache(bool on);
    void renderBatchBBoxes(video::IVideoDriver* driver, u32 batch);

    const intrusive_ptr<CBatchMesh>& getBatchMesh() const { return m_Mesh; }
    E_CULLING_TYPE getSegmentCulling() const { return m_SegmentCulling; }
    void setSegmentCulling(E_CULLING_TYPE mode) { m_SegmentCulling = mode; }
    u32 getSolidBatchCount() const { return m_SolidBatchCount; }
    u32 getMaxSolidIndexCount() const { return m_MaxSolidIndexCount; }
    u32 getMaxTransparentIndexCount() const { return m_MaxTransparentIndexCount; }
    bool hasVisibleIndexCache() const { return m_HasVisibleIndexCache; }
    void setRegisterSolidBatchesOnce(bool once) { m_RegisterSolidBatchesOnce = once; }
    const SBatchVisibility& getVisibility(u32 batch) const { return m_BatchVisibility[batch]; }
    // The listed segment i of batch.
    const CBatchMesh::SSegment* getListed(u32 batch, u32 i) const
    {
        return m_Lists[m_BatchVisibility[batch].ListOffset + i];
    }

private:
    void init();
    void listSegments(u32 batch, u32 mode, const struct SViewFrustum* frustum);
    void list(u32 batch, CBatchMesh::SSegment* s);
    void registerSolidBatches();
    void registerTransparentBatches();
    void renderSolidBatch(video::IVideoDriver* driver, u32 batch);
    void renderTransparentSegment(video::IVideoDriver* driver, CBatchMesh::SSegment* segment);
    void flushTransparentBatch(video::IVideoDriver* driver);
    void drawBatch(video::IVideoDriver* driver, u32 batch, const intrusive_ptr<video::IBuffer>& indices,
                   u32 count);
    CBatchMesh::SSegment* segmentAt(u32 batch, u32 position);

    intrusive_ptr<CBatchMesh> m_Mesh;
    E_CULLING_TYPE m_SegmentCulling = EAC_FRUSTUM_BOX;
    u32 m_MaxSolidIndexCount = 0;
    u32 m_MaxTransparentIndexCount = 0;
    u32 m_SolidBatchCount = 0xFFFFFFFF;
    bool m_RegisterSolidBatchesOnce = true;
    intrusive_ptr<video::IBuffer> m_TransparentIndexBuffer;
    bool m_HasVisibleIndexCache = true;
    std::vector<SIndexCacheEntry> m_CacheEntries;
    std::vector<u16> m_VisibleIndexCache;
    std::vector<SBatchVisibility> m_BatchVisibility;
    // Per batch room for one segment pointer per segment (pointer-sized slots).
    std::vector<CBatchMesh::SSegment*> m_Lists;
    u32 m_CurrentTransparentBatch = 0xFFFFFFFF;
};

} // namespace scene
} // namespace vantry
