// CBatchMesh: static geometry merged into a few batches. A batch is one material, one mesh
// buffer (interleaved vertices, 16-bit triangle indices) and a run of consecutive segment slots;
// a segment is one source object's vertex and index ranges inside its batch, with a box, a
// visibility byte and a layer. Filled by load (a batch file) or by scene compiling (addBatch,
// addSegment, setBuffer), then prepared once by the batch node's setup (sort,
// updateBoundingBox, initStaticSegmentBoundingBoxes, init); afterwards only visibility, the
// visible ticks and updateSegmentContent change it.
//
// Segment records live in one byte array of m_SegmentSize bytes per slot; a derived mesh keeps
// extra bytes per segment behind the SSegment (at sizeof(SSegment)) and passes a larger size.
// Static segments (no owner) point into m_StaticSegmentBoxes after sort. A dynamic segment's
// owner (the source mesh buffer) and the node whose live box it shows are held by counted
// references for as long as the segment exists. After sort, the owner's driver binding names
// this mesh and the segment: vertices the processor computes for the owner (software skinning)
// are then written straight into the segment's place in the batch. The link is cleared when
// the segment goes (clear, destruction).
//
// Batch files are outside input: load checks every count, id, range and record and leaves the
// mesh empty, with one message, when anything does not fit. Counted from 0. Main thread only.
#pragma once

#include "engine/core/aabbox3d.h"
#include "engine/scene/IMesh.h"
#include "engine/video/IProcessBufferSource.h"
#include "engine/video/CMaterialVertexAttributeMap.h"

#include <vector>

namespace vantry {
namespace io {
class IFileSystem;
class IReadFile;
class IWriteFile;
} // namespace io
namespace collada {
class CColladaDatabase;
class CColladaFactory;
class CRootSceneNode;
} // namespace collada
namespace video {
class IVideoDriver;
class CMaterialRenderer;
class CVertexAttributeMap;
} // namespace video
namespace os {
enum E_ENDIAN : u32
{
    EE_BIG = 1,
    EE_LITTLE = 2
};
} // namespace os

namespace scene {

class ISceneNode;

class CBatchMesh : public IMesh, public video::IProcessBufferSource
{
public:
    struct SSegmentInfo
    {
        u32 Batch = 0;
        u32 Index = 0;
    };

    struct SBatch
    {
        SBatch() = default;
        explicit SBatch(u16 n) : FirstSegment(n), EndSegment(n) {}
        intrusive_ptr<CMeshBuffer> MeshBuffer;
        intrusive_ptr<video::CMaterial> Material;
        intrusive_ptr<video::CMaterialVertexAttributeMap> AttributeMap;
        u16 FirstSegment = 0;
        u16 EndSegment = 0;
        u16 StaticSegmentCount = 0;
        // The batch's material in "materials.bdae" (kept from load, or given by the writer).
        u16 MaterialIndex = 0;
    };

    // The in-memory segment record (its file form is 49 bytes, see save and load).
    struct SSegment
    {
        std::vector<SSegmentInfo>* SegmentInfos = nullptr;
        u32 Id = 0;
        CMeshBuffer* Owner = nullptr;
        core::aabbox3d<float>* BoundingBox = nullptr;
        u32 FirstIndex = 0;
        u32 EndIndex = 0;
        u32 ReservedEndIndex = 0;
        u32 VisibleTick = 0;
        u8 Visible = 1;
        u8 OwnsBoundingBox = 0;
        s16 Layer = 0;
        u16 FirstVertex = 0;
        u16 EndVertex = 0;
        u16 ReservedEndVertex = 0;

        // The 49-byte file record; load takes a pool box (owned) for the read values. False
        // when the file ends first.
        void save(io::IWriteFile* file, bool reversed) const;
        bool load(io::IReadFile* file, bool reversed);
        // Copies other's fields; an owned box is copied into a new pool box.
        void clone(const SSegment& other);
        // Gives an owned box back to the pool.
        void releaseBox();
    };

    CBatchMesh();
    // segmentSize: bytes per record, at least sizeof(SSegment) (rounded up to keep records
    // aligned); the bytes past sizeof(SSegment) are a derived mesh's.
    explicit CBatchMesh(u32 segmentSize);
    ~CBatchMesh() override;

    // IMesh
    intrusive_ptr<IMesh> clone() const override { return nullptr; }
    u32 getMeshBufferCount() const override { return u32(m_Batches.size()); }
    intrusive_ptr<CMeshBuffer> getMeshBuffer(u32 i) const override;
    intrusive_ptr<video::CMaterial> getMaterial(u32 i) const override;
    intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32 i) const override;
    void setMaterial(u32 i, const intrusive_ptr<video::CMaterial>& material,
                     const intrusive_ptr<video::CMaterialVertexAttributeMap>& map) override;
    // Recomputed first when dirty, or once per engine tick while dynamic batches exist.
    const core::aabbox3d<f32>& getBoundingBox() const override;
    void setBoundingBox(const core::aabbox3d<f32>& box) override;

    // Batch file. load fills an empty mesh (a damaged file leaves it empty and prints why);
    // save writes it (false when a batch cannot be written). The driver builds the loaded
    // buffers; root and factory go to the material construction.
    virtual void load(io::IReadFile* file, video::IVideoDriver* driver, io::IFileSystem* fileSystem,
                      collada::CRootSceneNode* root, collada::CColladaFactory* factory);
    virtual bool save(io::IWriteFile* file, video::IVideoDriver* driver, os::E_ENDIAN endian,
                      bool unused, bool writeStreamingInfo) const;
    void getIndexRange(u32& first, u32& end, const SSegment* segment) const;
    virtual void init() {}
    // Extra bytes of a derived mesh, right after each 49-byte record.
    virtual void saveSegmentExtraData(const void* extra, io::IWriteFile* file, bool reversed) const;
    // False when the extra bytes cannot be read.
    virtual bool loadSegmentExtraData(void* extra, io::IReadFile* file, bool reversed);

    // Building (scene compiling).
    u32 addBatch();
    // Needs a batch; the segment id, or 0xFFFFFFFF (nothing added) when the mesh already holds
    // 65535 segments, the most 16-bit slots can number.
    u32 addSegment(u16 vertexCount, u32 indexCount, s16 layer);
    void setBuffer(u32 batch, const intrusive_ptr<CMeshBuffer>& buffer,
                   const intrusive_ptr<video::CMaterial>& material);
    // Makes segment id a dynamic one: it holds the source buffer and shows the node's live box.
    void setSegmentOwner(u32 id, CMeshBuffer* owner, ISceneNode* node);

    // Preparation.
    u32 sort(const video::IVideoDriver* driver);
    u32 sortBatches(const video::IVideoDriver* driver, u32* permutation);
    void initStaticSegmentBoundingBoxes();
    void updateBoundingBox() const;
    void quantizeComponents(bool normalsAsShort, bool quantizePositions, video::IVideoDriver* driver);
    void updateSegmentContent(void* segment, const CMeshBuffer* source, u32 bakeArgument, bool,
                              const intrusive_ptr<video::CMaterial>& material,
                              const intrusive_ptr<video::CVertexAttributeMap>& attributeMap,
                              const video::IVideoDriver* driver);
    void strip();
    void clear();
    // The batch streams and vertex range of segment id (video::IProcessBufferSource).
    bool getSegmentVertices(u32 segment, intrusive_ptr<video::CVertexStreams>& streams,
                            u32& firstVertex, u32& endVertex) const override;

    // Access.
    u32 getSegmentCount() const { return m_SegmentSize ? u32(m_Segments.size() / m_SegmentSize) : 0; }
    SSegment* getSegment(u32 slot) { return reinterpret_cast<SSegment*>(&m_Segments[size_t(slot) * m_SegmentSize]); }
    const SSegment* getSegment(u32 slot) const
    {
        return reinterpret_cast<const SSegment*>(&m_Segments[size_t(slot) * m_SegmentSize]);
    }
    // The slot of a segment id (through its info), or 0xFFFFFFFF.
    u32 getSlot(u32 id) const;
    SBatch& getBatch(u32 i) { return m_Batches[i]; }
    const SBatch& getBatch(u32 i) const { return m_Batches[i]; }
    const std::vector<SSegmentInfo>& getSegmentInfos() const { return m_SegmentInfos; }
    u32 getSegmentSize() const { return m_SegmentSize; }
    u32 getDynamicBatchCount() const { return m_DynamicBatchCount; }
    const core::aabbox3d<float>& getStaticBoundingBox() const { return m_StaticBoundingBox; }
    bool isBoundingBoxDirty() const { return m_BoundingBoxDirty; }

protected:
    // The material of entry index of "materials.bdae": built from the record's effect when it
    // has one, else an instance of the renderer registered under the record's name; null when
    // there is neither.
    virtual intrusive_ptr<video::CMaterial>
    constructMaterial(const collada::CColladaDatabase& database, video::IVideoDriver* driver,
                      u32 index, collada::CRootSceneNode* root);

private:
    struct SSegmentHold
    {
        intrusive_ptr<CMeshBuffer> Owner;
        ISceneNode* Node = nullptr;
    };

    bool loadChecked(io::IReadFile* file, video::IVideoDriver* driver,
                     collada::CRootSceneNode* root, collada::CColladaFactory* factory);
    bool checkBatch(const SBatch& b) const;
    void repackBatch(SBatch& b);
    void releaseSegments();
    void computeStaticBox(const SBatch& b, u32 slot, core::aabbox3d<float>& box) const;
    void dropHold(u32 id);
    // Points the binding of a dynamic segment's owner at this mesh and the segment (driver:
    // makes the binding when the owner has none), or clears a link to this mesh.
    void linkOwner(const SSegment& segment, video::IVideoDriver* driver);
    void unlinkOwner(const SSegment& segment);

    std::vector<u8> m_Segments;
    std::vector<SSegmentInfo> m_SegmentInfos;
    std::vector<SBatch> m_Batches;
    std::vector<core::aabbox3d<float>> m_StaticSegmentBoxes;
    mutable core::aabbox3d<float> m_StaticBoundingBox;
    mutable core::aabbox3d<float> m_BoundingBox;
    u32 m_DynamicBatchCount = 0;
    mutable u32 m_BoundingBoxTick = 0xFFFFFFFF;
    u32 m_SegmentSize = 0;
    mutable bool m_BoundingBoxDirty = true;
    // Indexed by segment id: what a dynamic segment holds.
    std::vector<SSegmentHold> m_Holds;
};

// The number of 30-byte pass maps that follow a batch record: the passes of all techniques of
// the renderer (0 without a map).
u16 getNbVertexAttributeMapsDataSize(const intrusive_ptr<video::CMaterialVertexAttributeMap>& map,
                                     const video::CMaterialRenderer* renderer);

} // namespace scene
} // namespace vantry
