// The batch file: a ZIP of stored entries. "header.bin" (44 bytes), "segments_table.bin" (8
// bytes per segment id), "batch_info.bin" (12 bytes per batch, then 30 bytes per technique
// pass of its material), "segments_info.bin" (49 packed bytes per segment, batches in order,
// then a derived mesh's extra bytes), "batch_data.bin" (one mesh-buffer record per batch), the
// optional "segment_streaming_info.bin" (native offsets into the batch data) and, beside them,
// "materials.bdae", the model file whose materials the batches name by index. Every number
// wider than a byte is byte-reversed when byte 3 of the header is 1.
#include "engine/collada/CColladaDatabase.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/CZipReader.h"
#include "engine/io/CZipWriter.h"
#include "engine/scene/BatchByteOrder.h"
#include "engine/scene/CBatchMesh.h"
#include "engine/scene/MeshBufferStreams.h"
#include "engine/core/MemoryPools.h"
#include "engine/core/os.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/IVideoDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vantry {
namespace scene {

namespace {

const u32 FileSegmentSize = 44; // the record size the device's writer stores in the header

// The number of technique passes of a renderer: the 30-byte maps that follow a batch record.
u16 passCount(const video::CMaterialRenderer* r)
{
    u32 n = 0;
    // The null test sits in the loop condition, so a missing renderer gives 0 passes.
    for (u8 t = 0; r && t < r->getTechniqueCount(); ++t)
        n += r->getPassCount(t);
    return u16(n);
}

void writeBox(io::IWriteFile* f, const core::aabbox3d<float>& b, bool reversed)
{
    // The edges go out as six separate numbers, 24 bytes in all, so that each can be byte-reversed
    // on its own. readBox takes them in the same order.
    const float v[6] = {b.MinEdge.X, b.MinEdge.Y, b.MinEdge.Z, b.MaxEdge.X, b.MaxEdge.Y, b.MaxEdge.Z};
    for (float x : v)
        io::putNumber(f, x, reversed);
}

core::aabbox3d<float> readBox(io::SBatchFileReader& r)
{
    // One statement per number fixes the order of the reads; as arguments of a single call they
    // could be evaluated in any order.
    core::aabbox3d<float> b;
    b.MinEdge.X = r.get<float>();
    b.MinEdge.Y = r.get<float>();
    b.MinEdge.Z = r.get<float>();
    b.MaxEdge.X = r.get<float>();
    b.MaxEdge.Y = r.get<float>();
    b.MaxEdge.Z = r.get<float>();
    return b;
}

bool fail(const char* message)
{
    // Returns false so that a check can log and leave in one statement; load then empties the
    // mesh.
    os::Printer::log(message, ELL_WARNING);
    return false;
}

// An open entry released at the end of the scope.
struct SEntry
{
    // File is null when the archive lacks the entry; the caller tests that before reading.
    SEntry(io::CZipReader* zip, const char* name) : File(zip->openFile(name)) {}
    ~SEntry()
    {
        if (File)
            File->drop();
    }
    SEntry(const SEntry&) = delete;
    SEntry& operator=(const SEntry&) = delete;
    io::IReadFile* File;
};

// Drops the in-memory model file and its cache entry at the end of a load.
struct SUnload
{
    io::IReadFile* File;
    std::string Key;
    ~SUnload()
    {
        // The file reference goes first, then the cache entry under Key. The cache may not exist,
        // hence the test.
        File->drop();
        if (collada::CResFileManager::Inst)
            collada::CResFileManager::Inst->unload(Key.c_str(), false);
    }
};

} // namespace

u16 getNbVertexAttributeMapsDataSize(const intrusive_ptr<video::CMaterialVertexAttributeMap>& map,
                                     const video::CMaterialRenderer* renderer)
{
    // The value is a count, not bytes: techniques with 1 and 2 passes give 3, and save stores 30 *
    // 3 = 90. Without a map it is 0, which also keeps save from touching a null renderer.
    return map ? passCount(renderer) : 0;
}

void CBatchMesh::SSegment::save(io::IWriteFile* file, bool reversed) const
{
    // The record is 4 (id) + 24 (box) + 12 (index range) + 1 (visibility) + 2 (layer) + 6 (vertex
    // range) = 49 bytes, written field by field so that padding and pointers stay out of the file.
    // SSegment::load must read the same fields in the same order.
    io::putNumber(file, Id, reversed);
    // A segment without a box still writes a default one, because the record has a fixed width.
    writeBox(file, BoundingBox ? *BoundingBox : core::aabbox3d<float>(), reversed);
    io::putNumber(file, FirstIndex, reversed);
    io::putNumber(file, EndIndex, reversed);
    io::putNumber(file, ReservedEndIndex, reversed);
    file->write(&Visible, 1);
    io::putNumber(file, Layer, reversed);
    io::putNumber(file, FirstVertex, reversed);
    io::putNumber(file, EndVertex, reversed);
    io::putNumber(file, ReservedEndVertex, reversed);
}

bool CBatchMesh::SSegment::load(io::IReadFile* file, bool reversed)
{
    io::SBatchFileReader r(file, reversed);
    Id = r.get<u32>();
    // A box this segment already owns goes back to the pool before the pointer is replaced.
    releaseBox();
    // The box is taken before the read is known to be good, so a caller that gets false still has
    // a box to release.
    BoundingBox = memory::Aabbox3dfPool.construct(readBox(r));
    OwnsBoundingBox = 1;
    FirstIndex = r.get<u32>();
    EndIndex = r.get<u32>();
    ReservedEndIndex = r.get<u32>();
    Visible = r.get<u8>();
    Layer = r.get<s16>();
    FirstVertex = r.get<u16>();
    EndVertex = r.get<u16>();
    ReservedEndVertex = r.get<u16>();
    // Failure is asked for once, after the last field; until then the fields may hold values from
    // a short read.
    return !r.failed();
}

void CBatchMesh::saveSegmentExtraData(const void*, io::IWriteFile*, bool) const {}

// The plain mesh has no extra bytes, so nothing is read and the next record follows directly. An
// override must consume exactly what its saveSegmentExtraData wrote, or the records after it
// shift.
bool CBatchMesh::loadSegmentExtraData(void*, io::IReadFile*, bool) { return true; }

intrusive_ptr<video::CMaterial> CBatchMesh::constructMaterial(const collada::CColladaDatabase& db,
                                                              video::IVideoDriver* driver, u32 index,
                                                              collada::CRootSceneNode* root)
{
    const collada::SMaterial* record = db.getMaterial(int(index));
    video::CMaterialRendererManager* m = driver ? driver->getMaterialRendererManager() : nullptr;
    // Null makes loadChecked reject the whole file.
    if (!record || !m)
        return nullptr;
    // A record with an effect is built from it; one without names a registered renderer.
    const char* external = db.getFile().str(record->externalEffectFile);
    // Either an effect index other than 0xFFFFFFFF or an external effect file name counts as
    // having an effect. If building from it yields null, control goes on to the lookup by name.
    if (record->effect != 0xFFFFFFFFu || (external && *external)) {
        if (intrusive_ptr<video::CMaterial> built = db.constructMaterial(driver, record, root))
            return built;
    }
    const char* name = db.getFile().str(record->name);
    // 0xFFFF stands for no renderer, both for a record without a name and for the test below.
    const u16 id = name ? m->getId(name) : u16(0xFFFF);
    if (id == 0xFFFF || !m->get(id))
        return nullptr;
    return video::CMaterial::allocate(m->get(id), name, 0);
}

bool CBatchMesh::save(io::IWriteFile* file, video::IVideoDriver*, os::E_ENDIAN endian, bool,
                      bool writeStreamingInfo) const
{
    if (!file)
        return false;
    const bool reversed = endian == os::EE_BIG;
    // loadChecked decides the byte order from this byte alone, so it must agree with reversed: 1
    // for big-endian, 0 for little-endian.
    const u8 flag = reversed ? 1 : (endian == os::EE_LITTLE ? 0 : u8(endian));
    // All entries are built in memory first. A batch that cannot be written therefore returns
    // false before the ZIP writer exists and before anything goes to file. Pass maps come on top
    // of the 12 bytes per batch, so that figure is a starting size and not a limit.
    io::CMemoryWriteFile header(44), table(8 * u32(m_SegmentInfos.size()) + 8),
        streaming(8 * getSegmentCount() + 8), batchInfo(12 * u32(m_Batches.size()) + 8),
        segmentInfo(m_SegmentSize * getSegmentCount() + 8), batchData(1000 * u32(m_Batches.size()) + 8);
    header.write("BAT", 3);
    header.write(&flag, 1);
    writeBox(&header, m_StaticBoundingBox, reversed);
    io::putNumber(&header, m_DynamicBatchCount, reversed);
    io::putNumber(&header, u32(m_Batches.size()), reversed);
    io::putNumber(&header, u32(m_SegmentInfos.size()), reversed);
    // The in-memory record size depends on the pointer width, so the file gets 44 plus the derived
    // mesh's extra bytes instead. With m_SegmentSize 8 above the rounded struct size, 52 is
    // stored; a plain mesh stores 44.
    io::putNumber(&header, FileSegmentSize + (m_SegmentSize - u32(sizeof(SSegment) + 7) / 8 * 8), reversed);
    for (const SSegmentInfo& i : m_SegmentInfos) {
        io::putNumber(&table, i.Batch, reversed);
        io::putNumber(&table, i.Index, reversed);
    }
    // Offset in batchData at which the current batch's record begins.
    u32 d = 0;
    for (const SBatch& b : m_Batches) {
        u32 vertexHeader = 0, primitiveHeader = 0;
        if (!b.MeshBuffer ||
            !io::save(intrusive_ptr<const CMeshBuffer>(b.MeshBuffer.get()), &batchData, reversed,
                      &vertexHeader, &primitiveHeader))
            return false;
        const u32 stride = io::getVertexStreamsStride(*b.MeshBuffer->VertexStreams);
        const u32 indexSize = io::getIndexTypeSize(b.MeshBuffer->Primitives.IndexType);
        const u32 vertexCount = b.MeshBuffer->VertexStreams->getVertexCount();
        // v and ix are the byte offsets of the next segment's vertices and indices. With d = 0, a
        // vertex header of 40, 100 vertices of 32 bytes and a primitive header of 20, v starts at
        // 40 and ix at 40 + 3200 + 20 = 3260.
        u32 v = d + vertexHeader;
        u32 ix = v + vertexCount * stride + primitiveHeader;

        const video::CMaterialRenderer* r = b.Material ? b.Material->getMaterialRenderer().get() : nullptr;
        const u16 passes = getNbVertexAttributeMapsDataSize(b.AttributeMap, r);
        batchInfo.write("ABAT", 4);
        io::putNumber(&batchInfo, u16(b.EndSegment - b.FirstSegment), reversed);
        io::putNumber(&batchInfo, b.StaticSegmentCount, reversed);
        // Stored in bytes; loadChecked divides by 30 to get the number of maps back.
        io::putNumber(&batchInfo, u16(30 * passes), reversed);
        io::putNumber(&batchInfo, b.MaterialIndex, reversed);
        for (u8 t = 0; passes && t < r->getTechniqueCount(); ++t)
            for (u8 p = 0; p < r->getPassCount(t); ++p) {
                u8 map[video::EVA_COUNT];
                // A pass without a map still takes its full place, filled with 0xFF, the value
                // checkBatch accepts as naming no stream.
                std::memset(map, 0xFF, sizeof map);
                if (const video::CVertexAttributeMap* m = b.AttributeMap->get(t, p).get())
                    std::memcpy(map, m->getMap(), sizeof map);
                batchInfo.write(map, sizeof map);
            }
        // Slot order is the order of the records in segments_info.bin and of the offset pairs in
        // the streaming entry; loadChecked relies on it to place the records.
        for (u32 slot = b.FirstSegment; slot < b.EndSegment; ++slot) {
            const SSegment* s = getSegment(slot);
            s->save(&segmentInfo, reversed);
            saveSegmentExtraData(reinterpret_cast<const u8*>(s) + sizeof(SSegment), &segmentInfo, reversed);
            io::putNumber(&streaming, v, false);
            io::putNumber(&streaming, ix, false);
            // The offsets advance by the used ranges, which presumes the segments lie in slot
            // order without gaps. From v = 40 and ix = 3260, a segment of 10 vertices of 32 bytes
            // and 30 16-bit indices moves them to 360 and 3320.
            v += (s->EndVertex - s->FirstVertex) * stride;
            ix += (s->EndIndex - s->FirstIndex) * indexSize;
        }
        // Taken after the whole record is written, so the next batch's offsets start where this
        // one ended.
        d = batchData.getBufferSize();
    }
    io::CZipWriter* zip = new io::CZipWriter(file);
    // A buffer may have no memory, as can happen when the mesh has no segments; a non-null pointer
    // is passed then.
    const auto add = [zip](const char* name, const io::CMemoryWriteFile& f) {
        return zip->addNewFile(name, f.getBuffer() ? f.getBuffer() : reinterpret_cast<const u8*>(""),
                               f.getBufferSize());
    };
    bool ok = add("header.bin", header) && add("segments_table.bin", table);
    if (ok && writeStreamingInfo)
        ok = add("segment_streaming_info.bin", streaming);
    // The entries are added until one fails. The materials.bdae entry is not written here,
    // although load asks for it as soon as the file has a batch.
    ok = ok && add("batch_info.bin", batchInfo) && add("segments_info.bin", segmentInfo) &&
         add("batch_data.bin", batchData);
    // close stands first so that it runs even after a failed entry.
    ok = zip->close() && ok;
    zip->drop();
    return ok;
}

void CBatchMesh::load(io::IReadFile* file, video::IVideoDriver* driver, io::IFileSystem*,
                      collada::CRootSceneNode* root, collada::CColladaFactory* factory)
{
    // load fills an empty mesh, so earlier content goes first. loadChecked stores into the members
    // as it reads, which is why a failure needs the second clear.
    clear();
    if (!file || !loadChecked(file, driver, root, factory)) {
        clear();
        // The header's box may already have been copied in; the flag makes getBoundingBox compute
        // a new one instead of returning it.
        m_BoundingBoxDirty = true;
    }
}

bool CBatchMesh::loadChecked(io::IReadFile* file, video::IVideoDriver* driver,
                             collada::CRootSceneNode* root, collada::CColladaFactory* factory)
{
    io::CZipReader* zip = new io::CZipReader(file, false, false, 0);
    // Releases the reader at every return below. It is declared before the entries, so they are
    // dropped first.
    struct SDrop
    {
        io::CZipReader* Zip;
        ~SDrop() { Zip->drop(); }
    } dropZip{zip};

    SEntry header(zip, "header.bin");
    if (!header.File)
        return fail("header.bin doesn't exist!\n");
    u8 tag[4];
    // The byte order is unknown until the fourth byte is read, so the tag gets a reader of its
    // own; h then continues in the same file at byte 4.
    io::SBatchFileReader probe(header.File, false);
    probe.bytes(tag, 4);
    const bool reversed = tag[3] == 1;
    io::SBatchFileReader h(header.File, reversed);
    const core::aabbox3d<float> box = readBox(h);
    const u32 dynamicBatches = h.get<u32>();
    const u32 batchCount = h.get<u32>();
    const u32 segmentCount = h.get<u32>();
    // The stored record size is read past; this mesh's own m_SegmentSize and loadSegmentExtraData
    // decide the layout.
    h.get<u32>();
    if (probe.failed() || h.failed())
        return fail("batch file: header.bin is truncated\n");
    // Segment slots are 16-bit numbers with an exclusive end: the last slot must stay below it.
    if (segmentCount > 0xFFFF || batchCount > 0x10000)
        return fail("batch file: too many batches or segments\n");
    // From here on the mesh changes, so a failure depends on load to clear it.
    m_StaticBoundingBox = box;
    m_BoundingBox = box;
    m_DynamicBatchCount = dynamicBatches;
    // The header's box stands as it is for a file without batches; each batch read below sets the
    // flag again.
    m_BoundingBoxDirty = false;

    SEntry table(zip, "segments_table.bin");
    if (!table.File)
        return fail("segments_table.bin doesn't exist!\n");
    io::SBatchFileReader t(table.File, reversed);
    // Checked before the table is sized, so the reads in the loop need no test of their own.
    if (t.remaining() < u64(segmentCount) * 8)
        return fail("batch file: segments_table.bin is truncated\n");
    m_SegmentInfos.resize(segmentCount);
    // A batch's slots start at the lowest id the table gives it: sort may have put a higher id
    // in its first record (static segments before dynamic ones).
    std::vector<u32> firstSlot(batchCount, segmentCount);
    for (u32 id = 0; id < segmentCount; ++id) {
        SSegmentInfo& i = m_SegmentInfos[id];
        i.Batch = t.get<u32>();
        i.Index = t.get<u32>();
        if (i.Batch >= batchCount)
            return fail("batch file: a segment names a batch that does not exist\n");
        // Example: ids 4, 5, 6 belong to one batch and its records come as 5, 4, 6. The lowest id
        // is 4, so the records fill slots 4, 5, 6 and id 5 sits in slot 4. A batch no id names
        // keeps segmentCount, which rejects any record it claims.
        firstSlot[i.Batch] = std::min(firstSlot[i.Batch], id);
    }
    // Without batches there can be no segments either, since any id would have failed the test
    // above, so the other entries are not needed.
    if (batchCount == 0)
        return true;

    // Each of these is read front to back across all batches, so every batch must consume exactly
    // its own bytes in each.
    SEntry batchInfo(zip, "batch_info.bin"), segmentsInfo(zip, "segments_info.bin"),
        batchData(zip, "batch_data.bin");
    if (!batchInfo.File || !segmentsInfo.File || !batchData.File)
        return fail("batch_info.bin & segments_info.bin & batch_data.bin doesn't exist!\n");
    SEntry materials(zip, "materials.bdae");
    if (!materials.File)
        return fail("batch file: materials.bdae doesn't exist, its batches have no material\n");
    // The model cache keys files by name: the entry is read under a name of this batch file's
    // own, so that two batch files never share their materials, and unloaded afterwards.
    const std::string key = std::string(file->getFileName()) + "/materials.bdae";
    std::vector<u8> image(size_t(materials.File->getSize() > 0 ? materials.File->getSize() : 0));
    if (!image.empty() && materials.File->read(image.data(), u32(image.size())) != s32(image.size()))
        return fail("batch file: materials.bdae cannot be read\n");
    io::IReadFile* imageFile = io::createMemoryReadFile(image.data(), long(image.size()), key.c_str(), false);
    // Destruction runs backwards: the database goes first, then unload drops the file and the
    // cache entry, then the image memory is freed.
    SUnload unload{imageFile, key};
    collada::CColladaDatabase database(imageFile,
                                       factory ? factory : collada::CColladaDatabase::DefaultFactory);
    if (!database.isValid())
        return fail("batch file: materials.bdae is not a model file\n");

    // The zeros give a derived mesh's extra bytes a defined start; the constructor call then sets
    // the SSegment defaults, such as Visible = 1.
    m_Segments.assign(size_t(segmentCount) * m_SegmentSize, 0);
    for (u32 i = 0; i < segmentCount; ++i)
        new (getSegment(i)) SSegment();
    m_Holds.resize(segmentCount);
    std::vector<bool> used(segmentCount, false);
    io::SBatchFileReader bi(batchInfo.File, reversed);
    for (u32 k = 0; k < batchCount; ++k) {
        u8 abat[4];
        bi.bytes(abat, 4);
        const u16 n = bi.get<u16>();
        const u16 statics = bi.get<u16>();
        // The bytes of attribute maps that follow (30 per pass; 0 when the batch was saved
        // without maps).
        const u16 mapBytes = bi.get<u16>();
        const u16 materialIndex = bi.get<u16>();
        // The dynamic segments are n - statics, which must not go below zero, and the maps must be
        // whole: 60 bytes are two maps, 45 are rejected.
        if (bi.failed() || statics > n || mapBytes % 30 != 0)
            return fail("batch file: batch_info.bin is damaged\n");
        SBatch b;
        b.StaticSegmentCount = statics;
        b.MaterialIndex = materialIndex;
        m_BoundingBoxDirty = true;
        b.Material = constructMaterial(database, driver, materialIndex, root);
        if (!b.Material)
            return fail("batch file: a batch names a material that materials.bdae does not hold\n");
        const intrusive_ptr<video::CMaterialRenderer>& renderer = b.Material->getMaterialRenderer();
        b.AttributeMap = video::CMaterialVertexAttributeMap::allocate(renderer);
        if (!b.AttributeMap)
            return fail("batch file: no memory for an attribute map\n");
        // The stored maps fill the renderer's passes in order; maps past its passes are read
        // over, passes past the stored maps get the default map once the streams exist.
        u32 storedMaps = mapBytes / 30u;
        // Example: techniques with 1 and 2 passes and 60 map bytes. The two maps go to pass 0 of
        // each technique, and the last pass stays empty for the default. With 120 bytes three maps
        // are placed and one is left for the next loop.
        for (u8 tech = 0; tech < renderer->getTechniqueCount(); ++tech)
            for (u8 p = 0; p < renderer->getPassCount(tech) && storedMaps; ++p, --storedMaps) {
                u8 map[video::EVA_COUNT];
                if (!bi.bytes(map, sizeof map))
                    return fail("batch file: batch_info.bin is truncated\n");
                b.AttributeMap->set(tech, p, intrusive_ptr<video::CVertexAttributeMap>(
                                                 new video::CVertexAttributeMap(map)));
            }
        // Reading the surplus maps leaves bi at the next batch record.
        for (; storedMaps; --storedMaps) {
            u8 map[video::EVA_COUNT];
            if (!bi.bytes(map, sizeof map))
                return fail("batch file: batch_info.bin is truncated\n");
        }
        // The batch's segments fill slots first .. first + n - 1 in record order, each listed
        // in the table at its place in this batch; slots are used once.
        const u32 first = firstSlot[k];
        for (u32 u = 0; u < n; ++u) {
            // The record is read into a local first, so its id and place are checked before a slot
            // is written. SSegment has no destructor, so each failing path before the copy must
            // release the box by hand.
            SSegment loaded;
            const bool ok = loaded.load(segmentsInfo.File, reversed);
            if (!ok) {
                loaded.releaseBox();
                return fail("segment info file doesn't exists!\n");
            }
            const u32 slot = first + u;
            // The bounds come first because the later tests index with them. The used test also
            // rejects batches with interleaved ids: ids 0 and 2 in batch 0 fill slots 0 and 1, and
            // batch 1 with id 1 would start at slot 1 again.
            if (loaded.Id >= segmentCount || slot >= segmentCount || used[slot] ||
                m_SegmentInfos[loaded.Id].Batch != k || m_SegmentInfos[loaded.Id].Index != u) {
                loaded.releaseBox();
                return fail("batch file: a segment's id or place does not match its table\n");
            }
            used[slot] = true;
            // The plain copy hands the box over to the slot, so loaded must not release it
            // afterwards. It leaves the extra bytes behind the record untouched.
            SSegment* s = getSegment(slot);
            *s = loaded;
            // The file holds no pointers; this one is set to the mesh's own table.
            s->SegmentInfos = &m_SegmentInfos;
            s->Owner = nullptr;
            // The slot owns its box by now, so a failure here needs no release and is left to
            // load.
            if (!loadSegmentExtraData(reinterpret_cast<u8*>(s) + sizeof(SSegment), segmentsInfo.File,
                                      reversed))
                return fail("batch file: segments_info.bin is truncated\n");
        }
        // An empty batch gets the range 0 to 0, because its first slot may be segmentCount.
        b.FirstSegment = u16(n ? first : 0);
        b.EndSegment = u16(b.FirstSegment + n);
        m_Batches.push_back(b);
        // The reference holds until the next push_back, which comes in the next round of the loop.
        SBatch& stored = m_Batches.back();
        stored.MeshBuffer = io::loadMB(batchData.File, reversed, driver);
        if (!stored.MeshBuffer)
            return fail("batch file: a mesh-buffer record of batch_data.bin is damaged\n");
        // Default maps are derived from the vertex streams, so this must follow loadMB. A batch
        // stored with 0 map bytes gets all its maps here.
        for (u8 tech = 0; tech < renderer->getTechniqueCount(); ++tech)
            for (u8 p = 0; p < renderer->getPassCount(tech); ++p)
                if (!stored.AttributeMap->get(tech, p))
                    stored.AttributeMap->set(
                        tech, p,
                        intrusive_ptr<video::CVertexAttributeMap>(new video::CVertexAttributeMap(
                            intrusive_ptr<const video::CVertexStreams>(
                                stored.MeshBuffer->VertexStreams.get()))));
        // Comes last because it needs the buffers, the segments and the completed maps together.
        if (!checkBatch(stored))
            return fail("batch file: a batch's geometry does not match its segments\n");
    }
    // Catches ids the table lists but no batch count covers, such as three ids for a batch whose n
    // is 2. As the table gives an id one batch and one place, no id can fill two slots, so full
    // slots mean one record per id.
    for (u32 i = 0; i < segmentCount; ++i)
        if (!used[i])
            return fail("batch file: a segment belongs to no batch\n");
    return true;
}

// A batch draws 16-bit indexed triangles, its attribute maps name its streams, and every
// segment's ranges lie inside its buffers.
bool CBatchMesh::checkBatch(const SBatch& b) const
{
    const CMeshBuffer& mb = *b.MeshBuffer;
    const video::CPrimitiveStream& p = mb.Primitives;
    // The index type matters for the segment ranges too, which count 16-bit indices.
    if (!p.IndexBuffer || p.IndexType != video::EIT_16BIT || p.PrimitiveType != video::EPT_TRIANGLES)
        return false;
    const u32 streams = mb.VertexStreams->getStreamCount();
    const video::CMaterialRenderer* r = b.Material->getMaterialRenderer().get();
    // A pass without a map is passed over; in a map, 0xFF marks an attribute without a stream, and
    // other values must be below the stream count.
    for (u8 t = 0; t < r->getTechniqueCount(); ++t)
        for (u8 pass = 0; pass < r->getPassCount(t); ++pass)
            if (const video::CVertexAttributeMap* m = b.AttributeMap->get(t, pass).get())
                for (u32 a = 0; a < video::EVA_COUNT; ++a)
                    if ((*m)[a] != 0xFF && (*m)[a] >= streams)
                        return false;
    const u32 vertices = mb.VertexStreams->getVertexCount();
    for (u32 slot = b.FirstSegment; slot < b.EndSegment; ++slot) {
        const SSegment* s = getSegment(slot);
        // Ends are exclusive, so with 100 vertices the range 40 to 100 passes and 40 to 101 fails;
        // empty ranges pass. The used and the reserved end are each held against the start and the
        // buffer, not against each other.
        if (s->FirstVertex > s->EndVertex || s->EndVertex > vertices ||
            s->FirstVertex > s->ReservedEndVertex || s->ReservedEndVertex > vertices ||
            s->FirstIndex > s->EndIndex || s->EndIndex > p.IndexCount ||
            s->FirstIndex > s->ReservedEndIndex || s->ReservedEndIndex > p.IndexCount)
            return false;
    }
    return true;
}

} // namespace scene
} // namespace vantry
