/*
 * Builds, edits and reads batch archives in memory, as zip files held in byte vectors. The work
 * goes through a list of entry names with their bytes: readEntries unpacks an archive into it and
 * writeEntries packs it again. WriteBatchFile saves the mesh, unpacks the result, puts the
 * material model in front and repacks, while RewriteArchive merges changes into the list and
 * ReadEntry searches it. No state is kept between calls, so each call unpacks the whole archive
 * anew.
 */
#include "tools/batchfile/lib/BatchFileWriter.h"

#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/CZipReader.h"
#include "engine/io/CZipWriter.h"
#include "engine/video/CMaterialRenderer.h"
#include "tools/modelfile/lib/ModelFileWriter.h"

#include <algorithm>
#include <map>

namespace ov {
namespace batchfile {

using namespace vantry;

namespace {

// A vector rather than a map: it keeps the order of the entries and allows a name to occur twice.
typedef std::vector<std::pair<std::string, std::vector<uint8_t>>> EntryList;

EntryList readEntries(const std::vector<uint8_t>& archive)
{
    EntryList entries;
    // The memory file is given a pointer into this local copy, so the reader and the file are both
    // dropped before the function returns.
    std::vector<uint8_t> copy = archive;
    io::IReadFile* file = io::createMemoryReadFile(copy.data(), long(copy.size()), "batch.zip", false);
    io::CZipReader* zip = new io::CZipReader(file, false, false, 0);
    // The reader lists entries by name; the archive's order is kept by position.
    std::vector<std::pair<u32, s32>> order;
    for (u32 i = 0; i < zip->getFileCount(); ++i)
        order.emplace_back(zip->getFileInfo(s32(i))->fileDataPosition, s32(i));
    // Pairs sort by data position first: positions 900, 40 and 300 for indices 0, 1 and 2 give the
    // order 1, 2, 0.
    std::sort(order.begin(), order.end());
    for (const auto& o : order) {
        io::IReadFile* entry = zip->openFile(o.second);
        // An entry that is empty or does not open still gets its place in the list, with no bytes.
        std::vector<uint8_t> bytes(entry ? size_t(entry->getSize()) : 0);
        if (entry && !bytes.empty())
            entry->read(bytes.data(), u32(bytes.size()));
        if (entry)
            entry->drop();
        entries.emplace_back(zip->getFileInfo(o.second)->zipFileName.c_str(), bytes);
    }
    zip->drop();
    file->drop();
    return entries;
}

std::vector<uint8_t> writeEntries(const EntryList& entries)
{
    io::CMemoryWriteFile* out = new io::CMemoryWriteFile(4096);
    io::CZipWriter* zip = new io::CZipWriter(out);
    // An empty vector's data() may be null, so an empty entry passes a literal instead.
    for (const auto& e : entries)
        zip->addNewFile(e.first.c_str(), e.second.empty() ? "" : reinterpret_cast<const char*>(e.second.data()),
                        u32(e.second.size()));
    // A zip ends with its central directory, which needs every entry to be known, so the archive
    // is closed before its buffer is copied.
    zip->close();
    zip->drop();
    std::vector<uint8_t> bytes(out->getBuffer(), out->getBuffer() + out->getBufferSize());
    out->drop();
    return bytes;
}

} // namespace

std::vector<uint8_t> WriteBatchFile(scene::CBatchMesh& mesh, video::IVideoDriver* driver,
                                    os::E_ENDIAN endian, bool streamingInfo)
{
    modelfile::SModelDesc model;
    std::map<std::string, uint16_t> index;
    // Batches whose renderers have the same name share one record: renderers A, B, A give two
    // records and the indices 0, 1, 0. This runs before the save so that the mesh is saved with
    // its new indices.
    for (u32 k = 0; k < mesh.getMeshBufferCount(); ++k) {
        scene::CBatchMesh::SBatch& b = mesh.getBatch(k);
        const std::string name = b.Material ? b.Material->getMaterialRenderer()->getName() : "";
        auto it = index.find(name);
        if (it == index.end()) {
            it = index.emplace(name, uint16_t(model.materials.size())).first;
            modelfile::SMaterialDesc m;
            m.id = name;
            m.name = name;
            model.materials.push_back(m);
        }
        b.MaterialIndex = it->second;
    }
    io::CMemoryWriteFile* out = new io::CMemoryWriteFile(4096);
    const bool ok = mesh.save(out, driver, endian, false, streamingInfo);
    std::vector<uint8_t> saved;
    if (ok && out->getBuffer())
        saved.assign(out->getBuffer(), out->getBuffer() + out->getBufferSize());
    out->drop();
    if (!ok)
        return {};
    EntryList entries = readEntries(saved);
    // The material model becomes the first entry, ahead of the mesh's own, which keep their order.
    entries.insert(entries.begin(), {"materials.bdae", modelfile::WriteModelFile(model)});
    return writeEntries(entries);
}

std::vector<uint8_t> RewriteArchive(const std::vector<uint8_t>& archive, const EntryList& add,
                                    const std::vector<std::string>& drop)
{
    EntryList entries = readEntries(archive);
    EntryList kept;
    // A replacement takes the old entry's position, and replacing wins over dropping. For entries
    // a, b, c, adding b and d while dropping c gives a, new b, d; had c been in both lists, it
    // would stay with its new bytes.
    for (auto& e : entries) {
        const bool dropped = std::find(drop.begin(), drop.end(), e.first) != drop.end();
        bool replaced = false;
        for (const auto& a : add)
            if (a.first == e.first) {
                kept.push_back(a);
                replaced = true;
            }
        if (!dropped && !replaced)
            kept.push_back(e);
    }
    // Names found in the archive were settled above, so only new ones are appended here.
    for (const auto& a : add) {
        bool present = false;
        for (const auto& e : entries)
            present = present || e.first == a.first;
        if (!present)
            kept.push_back(a);
    }
    return writeEntries(kept);
}

// Returns the first entry of that name; an empty result can mean either an absent entry or an
// empty one.
std::vector<uint8_t> ReadEntry(const std::vector<uint8_t>& archive, const std::string& name)
{
    for (const auto& e : readEntries(archive))
        if (e.first == name)
            return e.second;
    return {};
}

} // namespace batchfile
} // namespace ov
