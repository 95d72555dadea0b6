#include "engine/collada/CColladaAnimationStreamingManager.h"

#include "engine/core/os.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"

#include <algorithm>

namespace vantry {
namespace collada {

CAnimationStreamingManager* CAnimationStreamingManager::Instance = nullptr;

// --- Segment holds ---

CSegmentHold& CSegmentHold::operator=(const CSegmentHold& other)
{
    if (this == &other)
        return *this;
    reset();
    if (other.m_file && other.m_index >= 0) {
        m_file = other.m_file;
        m_index = other.m_index;
        ++m_file->Segments[size_t(m_index)].useCount;
    }
    return *this;
}

// Streamed data is read whole and checked before its offsets are used: the read must lie in
// the file's streamed tail and deliver every byte, and every vector must lie in the buffer.
void CSegmentHold::acquire(CResFile* file, s32 index, io::IReadFile* reader, u32* reads)
{
    reset();
    if (!file)
        return;
    file->initSegments();
    if (index < 0 || size_t(index) >= file->Segments.size())
        return;
    SSegmentRuntime& rt = file->Segments[size_t(index)];
    const res::File& f = file->getFile();
    const SAnimationSegment* seg = f.at(*f.get(file->getRoot()->segments), index);
    if (rt.inImage && !rt.prepared) {
        u64 left = 0;
        const u8* record = f.region(seg->data, left);
        rt.valid = record && rt.data.parse(record, left);
        rt.prepared = true;
    } else if (!rt.inImage && rt.useCount == 0) {
        const u64 end = u64(seg->dataOffset) + seg->dataSize;
        rt.valid = false;
        if (reader && seg->dataSize >= 4 && seg->dataOffset >= f.getStreamedOffset() &&
            end <= f.getFileSize()) {
            rt.buffer.assign(seg->dataSize, 0);
            if (reads)
                ++*reads;
            rt.valid = reader->seek(long(seg->dataOffset), false) &&
                       reader->read(rt.buffer.data(), seg->dataSize) == s32(seg->dataSize) &&
                       rt.data.parse(rt.buffer.data(), rt.buffer.size());
        }
        if (!rt.valid)
            os::Printer::log("Animation segment data could not be read", file->getName(),
                             ELL_ERROR);
    }
    ++rt.useCount;
    m_file = file;
    m_index = index;
}

void CSegmentHold::reset()
{
    if (!m_file)
        return;
    SSegmentRuntime& rt = m_file->Segments[size_t(m_index)];
    if (--rt.useCount == 0 && !rt.inImage) {
        rt.buffer.clear();
        rt.buffer.shrink_to_fit();
        rt.data = CAnimationData();
        rt.valid = false;
    }
    m_file.reset();
    m_index = -1;
}

const CAnimationData* CSegmentHold::get() const
{
    if (!m_file)
        return nullptr;
    const SSegmentRuntime& rt = m_file->Segments[size_t(m_index)];
    return rt.valid ? &rt.data : nullptr;
}

s32 CSegmentHold::getUseCount() const
{
    return m_file ? m_file->Segments[size_t(m_index)].useCount : 0;
}

// --- Blocks ---

CAnimationBlock::CAnimationBlock(const CColladaDatabase& db, const SAnimationClip* clip, s32 time,
                                 CAnimationStreamingManager* manager)
    : m_database(db), m_clip(clip), m_manager(manager)
{
    m_segment = db.getAnimationSegment(time);
    const s32 count = db.getAnimationSegmentCount();
    const s32 index = count ? s32(m_segment - db.getAnimationSegmentAt(0)) : -1;
    m_lastSegment = index == count - 1;
    CResFile* file = db.getResFile();
    io::IReadFile* reader = nullptr;
    if (file && !file->FullPath.empty() && manager && manager->getFileSystem())
        reader = manager->getFileSystem()->createAndOpenFile(file->FullPath.c_str());
    m_data.acquire(file, index, reader, manager ? &manager->m_reads : nullptr);
    if (reader)
        reader->drop();
    if (manager)
        manager->registerAnimationBlock(this);
    if (!m_clip && db.getRoot())
        m_clip = &db.getRoot()->wholeFile;
}

// The previous block lets go of this one first, so a chain that loops back (the last segment's
// successor is the clip's first block) never reaches this block again while it goes.
CAnimationBlock::~CAnimationBlock()
{
    if (m_previous && m_previous != this)
        m_previous->m_next = nullptr;
    m_previous = nullptr;
    if (m_next && m_next != this) {
        CAnimationBlock* next = m_next;
        next->m_previous = nullptr;
        m_next = nullptr;
        if (next->m_refCount == 1)
            next->free();
    }
}

bool CAnimationBlock::covers(s32 time) const
{
    return m_segment && m_segment->startTime <= time &&
           (time < m_segment->endTime || (m_lastSegment && time == m_segment->endTime));
}

CAnimationBlock* CAnimationBlock::getBlock(const SAnimationBlockSearchKey& key)
{
    if (key.clip != m_clip || key.database.getResFile() != m_database.getResFile())
        return nullptr;
    // The walk keeps one direction: over a table with gaps or overlaps (a damaged file) it
    // would turn round between two blocks forever, so turning round ends it, as does a block
    // that is its own successor (a clip running past the segment table, or a successor taken
    // by another block).
    CAnimationBlock* b = this;
    int direction = 0;
    while (b) {
        if (b->covers(key.time))
            return b;
        const int way = key.time < b->m_segment->startTime ? -1 : 1;
        if (direction != 0 && way != direction)
            return nullptr;
        direction = way;
        CAnimationBlock* step = way < 0 ? b->m_previous : b->m_next;
        if (step == b || step == this)
            return nullptr;
        b = step;
    }
    return nullptr;
}

void CAnimationBlock::grab()
{
    if (++m_refCount == 2 && !m_next)
        prepareNextBlock();
}

void CAnimationBlock::prepareNextBlock()
{
    if (!m_clip || !m_segment || !m_manager)
        return;
    s32 next;
    if (m_segment->endTime < m_clip->end) {
        next = m_segment->endTime;
    } else {
        if (m_segment->startTime <= m_clip->start) {
            m_next = this;
            return;
        }
        next = m_clip->start;
    }
    next = std::max(m_clip->start, std::min(m_clip->end, next));
    CAnimationBlock* b = m_manager->getAnimationBlock({m_database, m_clip, next});
    // A block has one predecessor: segment tables of damaged files can lead two blocks to the
    // same successor, and the second link would outlive the successor when the first one frees
    // it. Such a block reads nothing ahead.
    if (b == this || !b || (b->m_previous && b->m_previous != this)) {
        m_next = this;
        return;
    }
    m_next = b;
    b->m_previous = this;
}

void CAnimationBlock::drop()
{
    if (--m_refCount != 1)
        return;
    if (!m_previous || m_previous->m_refCount == 1) {
        free();
        return;
    }
    if (m_next && m_next != this && m_next->m_refCount == 1)
        m_next->free();
}

void CAnimationBlock::free()
{
    CAnimationStreamingManager* manager = m_manager;
    ++m_refCount; // the registry's drop below must not free again
    if (manager)
        manager->unregisterAnimationBlock(this);
    delete this;
}

// --- Manager ---

CAnimationStreamingManager::CAnimationStreamingManager(io::IFileSystem* fileSystem)
    : m_fileSystem(fileSystem)
{
    Instance = this;
}

CAnimationStreamingManager::~CAnimationStreamingManager()
{
    m_cache.clear();
    // Blocks still registered belong to their holders; they no longer reach the manager.
    for (CAnimationBlock* b : m_blocks)
        b->m_manager = nullptr;
    m_blocks.clear();
    if (Instance == this)
        Instance = nullptr;
}

bool CAnimationStreamingManager::before(const CAnimationBlock* a, const CAnimationBlock* b)
{
    if (a->m_database.getResFile() != b->m_database.getResFile())
        return a->m_database.getResFile() < b->m_database.getResFile();
    if (a->m_clip != b->m_clip)
        return std::less<const SAnimationClip*>()(a->m_clip, b->m_clip);
    return a->m_segment->startTime < b->m_segment->startTime;
}

void CAnimationStreamingManager::registerAnimationBlock(CAnimationBlock* block)
{
    auto at = std::lower_bound(m_blocks.begin(), m_blocks.end(), block, &before);
    m_blocks.insert(at, block);
    block->grab();
    if (block->m_data.getUseCount() == 1 && !block->m_data.getFile()->Segments.empty())
        cache(block);
}

void CAnimationStreamingManager::unregisterAnimationBlock(CAnimationBlock* block)
{
    auto it = std::find(m_blocks.begin(), m_blocks.end(), block);
    if (it == m_blocks.end())
        return;
    m_blocks.erase(it);
    --block->m_refCount;
}

CAnimationBlock* CAnimationStreamingManager::getAnimationBlock(const SAnimationBlockSearchKey& key)
{
    const CColladaDatabase& db = key.database;
    const SCollada* root = db.getRoot();
    if (!root || db.getFile().count(root->animations) == 0 || db.getAnimationSegmentCount() == 0)
        return nullptr;
    const SAnimationClip* clip = key.clip ? key.clip : &root->wholeFile;
    // A scan rather than a search by halving: the registry holds a few blocks per playing clip,
    // and a scan finds the covering block whatever order a damaged segment table (overlapping
    // or unordered segments) left the blocks in. A time outside the clip takes the clip's first
    // registered block, so a time past either end of a clip already in play builds no block.
    for (CAnimationBlock* b : m_blocks) {
        if (b->m_database.getResFile() != db.getResFile() || b->m_clip != clip)
            continue;
        if (b->covers(key.time))
            return b;
    }
    for (CAnimationBlock* b : m_blocks)
        if (b->m_database.getResFile() == db.getResFile() && b->m_clip == clip && key.clip &&
            (key.time < clip->start || key.time > clip->end))
            return b;
    return new CAnimationBlock(db, clip, key.time, this);
}

void CAnimationStreamingManager::getAnimationBlock(const SAnimationBlockSearchKey& key,
                                                   intrusive_ptr<CAnimationBlock>& current)
{
    CAnimationBlock* found = current ? current->getBlock(key) : nullptr;
    if (!found)
        found = getAnimationBlock(key);
    if (!found)
        return;
    current = found; // grabs the new block, then drops the old one
}

void CAnimationStreamingManager::cache(CAnimationBlock* block)
{
    if (m_maxCacheSize < 1 || !block->m_segment)
        return;
    checkMemoryUsage();
    m_memoryUsage += s32(block->m_segment->dataSize);
    checkMemoryUsage();
    SegmentCacheEntry e;
    e.size = block->m_segment->dataSize;
    e.hold = block->m_data;
    e.fileKey = block->m_database.getResFile();
    m_cache.push_back(e);
}

void CAnimationStreamingManager::checkMemoryUsage()
{
    size_t i = 0;
    while (m_memoryUsage > m_maxCacheSize) {
        while (i < m_cache.size() && m_cache[i].hold.getUseCount() != 1)
            ++i;
        if (i == m_cache.size()) {
            os::Printer::log("AnimationStreamingManager : Memory usage exceed maximum cache size",
                             ELL_WARNING);
            return;
        }
        m_memoryUsage -= s32(m_cache[i].size);
        m_cache.erase(m_cache.begin() + long(i));
    }
}

void CAnimationStreamingManager::release(const CColladaDatabase& database)
{
    release(database.getResFile());
}

u32 CAnimationStreamingManager::getCacheHolds(const CResFile* file) const
{
    u32 n = 0;
    for (const SegmentCacheEntry& e : m_cache)
        n += file && e.hold.getFile() == file ? 1 : 0;
    return n;
}

void CAnimationStreamingManager::release(const CResFile* file)
{
    const void* key = file;
    for (size_t i = 0; i < m_cache.size();) {
        if (m_cache[i].fileKey == key) {
            m_memoryUsage -= s32(m_cache[i].size);
            m_cache.erase(m_cache.begin() + long(i));
        } else {
            ++i;
        }
    }
}

} // namespace collada
} // namespace vantry
