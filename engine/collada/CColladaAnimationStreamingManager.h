// Animation streaming: the key data of a model file's animation segments, in the image or in
// the file's streamed tail, handed out as counted blocks, one per segment in use. A streamed
// segment is read when its first block is made and freed when the last holder lets go; while a
// block is in use the block of the clip's next segment is prepared (read ahead), so playback
// crossing a segment boundary finds its data in memory. An optional cache keeps recently used
// segment data within a byte budget (off by default).
//
// Segment times: a segment covers start <= t < end; the last segment of the file also covers
// its end time (and the database's lookup gives it every time past the table).
//
// The run-time state of every segment (its holders, its buffer and the checked view of its key
// data) lives in the side table of the cached file, never in the record. One manager for the
// whole program (Instance), created by the device after the model-file cache. Main thread only.
#pragma once

#include "engine/collada/CColladaDatabase.h"

#include <vector>

namespace vantry {
namespace io {
class IFileSystem;
class IReadFile;
} // namespace io
namespace collada {

// One hold on a segment's data; released when destroyed or reset.
class CSegmentHold
{
public:
    CSegmentHold() = default;
    CSegmentHold(const CSegmentHold& other) { *this = other; }
    CSegmentHold& operator=(const CSegmentHold& other);
    ~CSegmentHold() { reset(); }

    // Takes a hold on segment `index`, reading streamed data through `file` when no one holds
    // it yet (a null file or a failed read leaves the data invalid).
    void acquire(CResFile* file, s32 index, io::IReadFile* reader, u32* reads);
    void reset();
    // The key data, null when it is not available.
    const CAnimationData* get() const;
    s32 getUseCount() const;
    CResFile* getFile() const { return m_file.get(); }

private:
    intrusive_ptr<CResFile> m_file;
    s32 m_index = -1;
};

struct SAnimationBlockSearchKey
{
    CColladaDatabase database;
    const SAnimationClip* clip = nullptr;
    s32 time = 0;
};

class CAnimationStreamingManager;

class CAnimationBlock
{
public:
    CAnimationBlock(const CColladaDatabase& db, const SAnimationClip* clip, s32 time,
                    CAnimationStreamingManager* manager);
    ~CAnimationBlock();
    CAnimationBlock(const CAnimationBlock&) = delete;
    CAnimationBlock& operator=(const CAnimationBlock&) = delete;

    CAnimationBlock* getBlock(const SAnimationBlockSearchKey& key);
    void grab();
    void drop();
    void prepareNextBlock();
    void free();
    bool covers(s32 time) const;

    // The segment's key data, null when it could not be read.
    const CAnimationData* getData() const { return m_data.get(); }
    const SAnimationSegment* getSegment() const { return m_segment; }
    const SAnimationClip* getClip() const { return m_clip; }
    s32 getReferenceCount() const { return m_refCount; }
    CAnimationBlock* getNext() const { return m_next; }
    const CColladaDatabase& getDatabase() const { return m_database; }

    s32 m_refCount = 0;

private:
    friend class CAnimationStreamingManager;
    CColladaDatabase m_database;
    const SAnimationClip* m_clip = nullptr;
    const SAnimationSegment* m_segment = nullptr;
    bool m_lastSegment = false;
    CSegmentHold m_data;
    CAnimationBlock* m_next = nullptr;
    CAnimationBlock* m_previous = nullptr;
    CAnimationStreamingManager* m_manager = nullptr;
};

inline void intrusive_ptr_add_ref(CAnimationBlock* b) { b->grab(); }
inline void intrusive_ptr_release(CAnimationBlock* b) { b->drop(); }

class CAnimationStreamingManager
{
public:
    struct SegmentCacheEntry
    {
        u32 size = 0;
        CSegmentHold hold;
        const void* fileKey = nullptr;
    };

    explicit CAnimationStreamingManager(io::IFileSystem* fileSystem);
    ~CAnimationStreamingManager();
    CAnimationStreamingManager(const CAnimationStreamingManager&) = delete;
    CAnimationStreamingManager& operator=(const CAnimationStreamingManager&) = delete;

    // Makes `current` the block covering the key's time; leaves it unchanged when the file has
    // no animations.
    void getAnimationBlock(const SAnimationBlockSearchKey& key,
                           intrusive_ptr<CAnimationBlock>& current);
    // The registry's block for the key (made when missing), no reference for the caller.
    CAnimationBlock* getAnimationBlock(const SAnimationBlockSearchKey& key);
    void registerAnimationBlock(CAnimationBlock* block);
    void unregisterAnimationBlock(CAnimationBlock* block);
    void cache(CAnimationBlock* block);
    void checkMemoryUsage();
    // Removes every cache entry of that model file.
    void release(const CColladaDatabase& database);
    void release(const CResFile* file);
    // The cache entries holding data of that model file: each keeps the file loaded.
    u32 getCacheHolds(const CResFile* file) const;

    void setMaxCacheSize(s32 bytes) { m_maxCacheSize = bytes; }
    s32 getMemoryUsage() const { return m_memoryUsage; }
    u32 getBlockCount() const { return u32(m_blocks.size()); }
    u32 getCacheEntryCount() const { return u32(m_cache.size()); }
    // Segment reads from streamed tails since construction.
    u32 getReadCount() const { return m_reads; }
    io::IFileSystem* getFileSystem() const { return m_fileSystem; }

    static CAnimationStreamingManager* Instance;

private:
    friend class CAnimationBlock;
    static bool before(const CAnimationBlock* a, const CAnimationBlock* b);

    std::vector<CAnimationBlock*> m_blocks;
    std::vector<SegmentCacheEntry> m_cache;
    s32 m_maxCacheSize = 0;
    s32 m_memoryUsage = 0;
    u32 m_reads = 0;
    io::IFileSystem* m_fileSystem = nullptr;
};

} // namespace collada
} // namespace vantry
