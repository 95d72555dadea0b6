// CResFileManager: the cache of loaded model files by absolute path, shared by every model
// database. It opens a file through the engine file system (looking into a ZIP container), reads
// and relocates its image, runs the load steps once (version check, run-time tables, textures,
// material effects) and unloads files when the last user goes. CResFile is one cached file: its
// image and the side tables that hold what the engine attaches to records at run time (tracks,
// textures, effect links, the full path), so no record field ever holds a host pointer.
// CResFactory is the overridable texture lookup for image records. Main thread only.
#pragma once

#include "engine/collada/SAnimationAccessor.h"
#include "engine/collada/SColladaRecords.h"
#include "engine/collada/resFile.h"
#include "engine/core/IReferenceCounted.h"
#include "engine/core/SAllocator.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vantry {
namespace io {
class IFileSystem;
class IReadFile;
} // namespace io
namespace video {
class IBuffer;
class ITexture;
class CTextureManager;
class IVideoDriver;
class CMaterialVertexAttributeMap;
} // namespace video
namespace scene {
class CMeshBuffer;
} // namespace scene
namespace collada {

class IAnimationTrackEx;
class CResFileManager;

// Run-time state of one segment's key data (side table of CResFile).
struct SSegmentRuntime
{
    s32 useCount = 0;   // holders; data inside the image counts one for the image itself
    bool inImage = false;
    bool prepared = false;
    std::vector<u8> buffer; // streamed data while held
    CAnimationData data;
    bool valid = false; // false: the data could not be read or does not fit its segment
};


// The image reader over an engine read file (held without a reference).
class CResFileReader : public res::FileReader
{
public:
    explicit CResFileReader(io::IReadFile* file) : m_file(file) {}
    s32 tell() override;
    s32 read(void* buffer, u32 size) override;
    bool seek(long pos, bool relative) override;
    s32 getSize() override;

private:
    io::IReadFile* m_file = nullptr;
};

class CResFile : public IReferenceCounted
{
public:
    // Reads the image of `file` (in place when inPlace and the file lies whole in memory).
    CResFile(const char* name, io::IReadFile* file, bool inPlace, CResFileManager* manager);
    ~CResFile() override;

    bool isLoaded() const { return m_file.isLoaded(); }
    const char* getName() const { return m_name.c_str(); }
    const res::File& getFile() const { return m_file; }
    res::File& getFile() { return m_file; }
    const SCollada* getRoot() const { return m_file.getRoot<SCollada>(); }

    // Sizes the segment side table from the segment table (once).
    void initSegments();
    // Drops the textures and run-time objects tied to the file's records.
    void releaseObjects();
    // Frees removable blocks by kind mask (1 mesh data, 2 skin data); the number freed. With
    // bit 0 the buffers made over mesh data first stop reading the blocks (below).
    u32 releaseRemovableBuffer(u8 mask);
    // Makes a buffer independent of the file's removable memory: a buffer in video memory
    // drops its client copy, one that owns its bytes stays, any other takes a copy of its own.
    static void releaseRemovableBuffer(const intrusive_ptr<video::IBuffer>& buffer);

    // Side tables of run-time values, by record index.
    std::vector<IAnimationTrackEx*> Tracks;           // per animation, not owned (shared kinds)
    std::vector<intrusive_ptr<video::ITexture>> Textures; // per image
    std::vector<const SEffect*> MaterialEffects;      // per material, null when none
    std::vector<SSegmentRuntime> Segments;            // per segment of the segment table
    std::string FullPath;                             // with a streamed area only
    bool PostLoadDone = false;
    // Files whose records this file's records use (external effect files): kept loaded.
    std::vector<intrusive_ptr<CResFile>> Externals;
    // Per skin body: the buffer of its skin vertex records that every skinned mesh of the
    // record shares (an owned copy, so freeing the file's skin-data block leaves it whole).
    std::map<const void*, intrusive_ptr<video::IBuffer>> SkinDataBuffers;
    // Mesh data, keyed by the record they belong to: the GPU buffers made over index data
    // (SMeshBuffer), an interleaved vertex block (SInterleavedVertices) or a vertex source
    // (SMeshSource); the engine mesh buffer shared by the meshes of a geometry (SMeshBuffer);
    // the vertex attribute maps cached per instance material. Released with the objects.
    std::map<const void*, intrusive_ptr<video::IBuffer>> GpuBuffers;
    std::map<const SMeshBuffer*, intrusive_ptr<scene::CMeshBuffer>> SharedMeshBuffers;
    std::map<const SInstanceMaterial*, intrusive_ptr<video::CMaterialVertexAttributeMap>>
        AttributeMaps;

private:
    io::IReadFile* m_readFile = nullptr; // in-place mode: owns the memory of the image
    std::string m_name;
    res::File m_file;
};

class CResFactory
{
public:
    virtual ~CResFactory() {}
    virtual intrusive_ptr<video::ITexture> getTexture(CResFile* file, const std::string& folder,
                                                      io::IReadFile* readFile,
                                                      video::CTextureManager* manager,
                                                      const SImage* image);
    intrusive_ptr<video::ITexture> getTextureImpl(const std::string& folder,
                                                  io::IReadFile* readFile,
                                                  video::CTextureManager* manager,
                                                  const char* fileName, const char* name);
};

class CResFileManager : public IReferenceCounted
{
public:
    typedef void (*LoadCallback)(const char* fileName, const SCollada* root);

    CResFileManager(io::IFileSystem* fileSystem, video::CTextureManager* textures);
    ~CResFileManager() override;

    // The cached file, or a new one when create is true; null on failure (nothing cached).
    // No reference for the caller.
    CResFile* get(const char* name, bool create);
    CResFile* get(io::IReadFile* file, bool create, bool inPlace);
    // `name` relative to the parent's folder first, then as given.
    CResFile* get(CResFile* parent, const char* name, bool create);
    CResFile* load(const char* name, bool flag, LoadCallback callback);
    CResFile* load(io::IReadFile* file, bool flag, LoadCallback callback, bool inPlace);

    // 0 unloaded, 1 unloaded although still referenced (force only), 2 still referenced,
    // 3 no such file.
    int unload(const char* name, bool force);
    int unload(const SCollada* root, bool force);
    // The game never empties the cache: with automatic unloading on, a file goes when its last
    // user drops it. The batch tool unloads everything at its end.
    int unloadAll();

    // The file itself, or the image entry of a ZIP container; counted, null when a ZIP has
    // no image entry.
    io::IReadFile* getReadFile(io::IReadFile* file);
    int postLoadProcess(CResFile* entry, io::IReadFile* readFile);
    void updateExternalResources(CResFile* entry, io::IReadFile* readFile);
    bool checkVersion(const char* name);

    io::IFileSystem* getFileSystem() const { return m_fileSystem; }
    // The device makes the cache before its video driver exists and hands the driver's texture
    // manager over once it does.
    void setTextureManager(video::CTextureManager* textures) { m_textures = textures; }
    video::CTextureManager* getTextureManager() const { return m_textures; }
    // The device's video driver (through its texture manager); null before the device has one.
    video::IVideoDriver* getVideoDriver() const;
    u32 getFileCount() const { return u32(m_files.size()); }
    // The cached files in ascending order of their keys (no reference for the caller).
    std::vector<CResFile*> getFiles() const
    {
        std::vector<CResFile*> files;
        for (const std::pair<const std::string, CResFile*>& f : m_files)
            files.push_back(f.second);
        return files;
    }
    // The key a name is cached under.
    std::string getKey(const char* name) const;
    // The cached file whose image is `image`, null when none is (no reference for the caller).
    CResFile* getByImage(const res::File* image) const;

    static CResFileManager* Inst;
    static CResFactory DefaultResFactory;

    bool m_autoUnload = true;
    bool m_useImageIdAsTextureName = false;
    bool m_detectZip = true;
    bool m_detectZipOnce = true;
    CResFactory* m_resFactory = &DefaultResFactory;

    // The largest image a model file in ZIP form may inflate to: far above any real model file,
    // far below what would exhaust the memory.
    static const u32 MAX_ZIPPED_IMAGE_SIZE = 64u << 20;

private:
    CResFile* create(const std::string& key, io::IReadFile* file, bool inPlace);
    void loadTextures(CResFile* entry, io::IReadFile* readFile, bool everyKind);
    void linkMaterials(CResFile* entry);

    std::map<std::string, CResFile*> m_files;
    std::set<std::string> m_loading; // names being loaded: a dependency cycle stops here
    // Files that opened but did not load: asked again, they fail at once instead of being
    // read (and perhaps inflated) once more, until unloadAll.
    std::set<std::string> m_failed;
    io::IFileSystem* m_fileSystem = nullptr;
    video::CTextureManager* m_textures = nullptr;
};

// Restores a flag when a scope ends (automatic unloading switched off during builds).
class CScopedFlag
{
public:
    CScopedFlag(bool& flag, bool value) : m_flag(flag), m_saved(flag) { flag = value; }
    ~CScopedFlag() { m_flag = m_saved; }
    CScopedFlag(const CScopedFlag&) = delete;
    CScopedFlag& operator=(const CScopedFlag&) = delete;

private:
    bool& m_flag;
    bool m_saved;
};

} // namespace collada
} // namespace vantry
