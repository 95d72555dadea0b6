#include "engine/collada/CColladaResFileManager.h"

#include "engine/collada/ColladaPaths.h"
#include "engine/collada/IAnimationTrackEx.h"
#include "engine/core/os.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CZipReader.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CMaterialVertexAttributeMap.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/IBuffer.h"

#include <cstring>

namespace vantry {
namespace collada {

CResFileManager* CResFileManager::Inst = nullptr;
CResFactory CResFileManager::DefaultResFactory;

namespace {

const char* const ExpectedVersion = "0,0,0,777";
const char* const ZipImageEntry = "little_endian_not_quantized.bdae";

bool loadDependency(const char* name, void* user)
{
    CResFileManager* manager = static_cast<CResFileManager*>(user);
    return manager && manager->get(name, true) != nullptr;
}

} // namespace

// --- CResFileReader ---

s32 CResFileReader::tell() { return m_file->getPos(); }
s32 CResFileReader::read(void* buffer, u32 size) { return m_file->read(buffer, size); }
bool CResFileReader::seek(long pos, bool relative) { return m_file->seek(pos, relative); }
s32 CResFileReader::getSize() { return m_file->getSize(); }

// --- CResFile ---

CResFile::CResFile(const char* name, io::IReadFile* file, bool inPlace, CResFileManager* manager)
    : m_name(name ? name : "")
{
    if (!file)
        return;
    if (inPlace && file->isAllInMemory()) {
        long pos = 0;
        void* memory = file->getBuffer(&pos);
        if (memory && pos == 0) {
            file->grab();
            m_readFile = file;
            m_file.Init(memory, u32(file->getSize()));
            return;
        }
    }
    io::IReadFile* readFile = manager ? manager->getReadFile(file) : (file->grab(), file);
    if (!readFile)
        return;
    CResFileReader reader(readFile);
    m_file.Init(&reader, &loadDependency, manager);
    readFile->drop();
}

CResFile::~CResFile()
{
    releaseObjects();
    Externals.clear();
    if (m_readFile)
        m_readFile->drop();
}

void CResFile::releaseRemovableBuffer(const intrusive_ptr<video::IBuffer>& buffer)
{
    if (!buffer || buffer->ownsData())
        return;
    if (buffer->isInVRAM()) {
        buffer->reset(buffer->getSize(), nullptr, true);
        return;
    }
    os::Printer::log("Buffer released is not in VRAM", ELL_WARNING);
    buffer->copy();
}

u32 CResFile::releaseRemovableBuffer(u8 mask)
{
    // Every kept buffer is made over mesh data (index data, interleaved blocks, sources); the
    // skin bodies' buffers are copies of their own already.
    if (mask & 1)
        for (auto& entry : GpuBuffers)
            releaseRemovableBuffer(entry.second);
    return m_file.freeRemovable(mask);
}

void CResFile::initSegments()
{
    if (!Segments.empty() || !getRoot())
        return;
    const res::vector<SAnimationSegment>* table = m_file.get(getRoot()->segments);
    const s32 n = table ? m_file.count(*table) : 0;
    Segments.resize(size_t(n));
    for (s32 i = 0; i < n; ++i) {
        Segments[size_t(i)].inImage = m_file.at(*table, i)->data != 0;
        Segments[size_t(i)].useCount = Segments[size_t(i)].inImage ? 1 : 0;
    }
}

void CResFile::releaseObjects()
{
    AttributeMaps.clear();
    SharedMeshBuffers.clear();
    // A buffer that a mesh still holds reads the file's memory, which goes with this entry:
    // it keeps its hardware copy (or nothing) instead.
    for (auto& entry : GpuBuffers) {
        video::IBuffer* b = entry.second.get();
        if (b && b->getReferenceCount() > 1 && !b->ownsData())
            b->reset(b->isInVRAM() ? b->getSize() : 0, nullptr, true);
    }
    GpuBuffers.clear();
    // With automatic unloading, a texture that only the texture manager still holds once this
    // file lets go leaves the manager (and its type's placeholder): it would otherwise stay
    // resident for the rest of the run although no model uses it.
    CResFileManager* cache = CResFileManager::Inst;
    video::CTextureManager* manager =
        cache && cache->m_autoUnload ? cache->getTextureManager() : nullptr;
    for (intrusive_ptr<video::ITexture>& entry : Textures) {
        // Another holder keeps the texture alive past this reset: the pointer stays valid.
        video::ITexture* texture = entry && entry->getReferenceCount() > 1 ? entry.get() : nullptr;
        entry.reset();
        if (texture && manager && texture->getReferenceCount() == 1)
            manager->removeTexture(texture);
    }
    Textures.clear();
    Tracks.clear();
    SkinDataBuffers.clear();
}

// --- CResFactory ---

intrusive_ptr<video::ITexture> CResFactory::getTexture(CResFile* file, const std::string& folder,
                                                       io::IReadFile* readFile,
                                                       video::CTextureManager* manager,
                                                       const SImage* image)
{
    if (!file || !image)
        return nullptr;
    const res::File& f = file->getFile();
    const char* fileName = f.str(image->fileName);
    const CResFileManager* cache = CResFileManager::Inst;
    const char* name = cache && cache->m_useImageIdAsTextureName ? f.str(image->id) : nullptr;
    if (!fileName)
        return nullptr;
    return getTextureImpl(folder, readFile, manager, fileName, name);
}

intrusive_ptr<video::ITexture> CResFactory::getTextureImpl(const std::string& folder,
                                                           io::IReadFile* readFile,
                                                           video::CTextureManager* manager,
                                                           const char* fileName,
                                                           const char* name)
{
    if (!manager || !fileName)
        return nullptr;
    // Names from the file open only inside the data folder: "../tex/a.tga" is resolved
    // against the model's folder and refused when it would climb out.
    const std::string inFolder = JoinInsideDataFolder(folder, fileName);
    if (!inFolder.empty())
        if (intrusive_ptr<video::ITexture> t = manager->getTexture(inFolder.c_str(), name))
            return t;
    if (io::archive::isConfinedRelativePath(fileName))
        if (intrusive_ptr<video::ITexture> t = manager->getTexture(fileName, name))
            return t;
    long size = 0;
    void* memory = readFile ? readFile->getExternalBuffer(fileName, &size) : nullptr;
    if (memory && size > 0) {
        const std::string memoryName = folder + "/" + fileName;
        io::CMemoryReadFile* memoryFile =
            new io::CMemoryReadFile(memory, size, memoryName.c_str(), false);
        intrusive_ptr<video::ITexture> t = manager->getTexture(memoryFile, name, false);
        memoryFile->drop();
        return t;
    }
    return nullptr;
}

// --- CResFileManager ---

CResFileManager::CResFileManager(io::IFileSystem* fileSystem, video::CTextureManager* textures)
    : m_fileSystem(fileSystem), m_textures(textures)
{
    Inst = this;
}

CResFileManager::~CResFileManager()
{
    for (auto& f : m_files)
        f.second->drop();
    m_files.clear();
    if (Inst == this)
        Inst = nullptr;
}

std::string CResFileManager::getKey(const char* name) const
{
    if (!name)
        return std::string();
    if (!m_fileSystem)
        return name;
    return m_fileSystem->getAbsolutePath(name).c_str();
}

io::IReadFile* CResFileManager::getReadFile(io::IReadFile* file)
{
    if (!file)
        return nullptr;
    if (m_detectZip && io::CZipReader::isValid(file)) {
        file->seek(0, false);
        io::CZipReader* zip = new io::CZipReader(file, true, true, 1);
        zip->MaxEntrySize = MAX_ZIPPED_IMAGE_SIZE;
        io::IReadFile* entry = zip->openFile(ZipImageEntry);
        zip->drop();
        if (!entry)
            os::Printer::log("Model container has no image entry", file->getFileName(),
                             ELL_ERROR);
        return entry;
    }
    if (m_detectZipOnce && m_detectZip)
        m_detectZip = false;
    file->grab();
    return file;
}

// A file that does not load leaves nothing in the cache: the caller gets null.
CResFile* CResFileManager::create(const std::string& key, io::IReadFile* file, bool inPlace)
{
    if (m_loading.count(key)) {
        os::Printer::log("Model file depends on itself", key.c_str(), ELL_ERROR);
        return nullptr;
    }
    if (m_failed.count(key)) {
        os::Printer::log("Model file failed to load before", key.c_str(), ELL_ERROR);
        return nullptr;
    }
    m_loading.insert(key);
    CResFile* entry = new CResFile(key.c_str(), file, inPlace, this);
    m_loading.erase(key);
    if (!entry->isLoaded()) {
        os::Printer::log("Model file not loaded", key.c_str(), ELL_ERROR);
        m_failed.insert(key);
        entry->drop();
        return nullptr;
    }
    m_files[key] = entry;
    const res::SHeader* h = entry->getFile().getHeader();
    if (h->baseOffset == 0) {
        io::IReadFile* readFile = getReadFile(file);
        postLoadProcess(entry, readFile);
        if (readFile)
            readFile->drop();
    }
    return entry;
}

CResFile* CResFileManager::get(const char* name, bool create)
{
    if (!name)
        return nullptr;
    CScopedFlag noUnload(m_autoUnload, false);
    const std::string key = getKey(name);
    // A hit has no registry of image addresses to refresh: references into another file are
    // refused at load (resFile.cpp).
    auto it = m_files.find(key);
    if (it != m_files.end())
        return it->second;
    if (!create || !m_fileSystem)
        return nullptr;
    io::IReadFile* file = m_fileSystem->createAndOpenFile(name);
    if (!file) {
        // A model file the data names and does not have: the model is missing from the game.
        // Logged as an error with the name rather than printed as a framed block: the game's
        // console drops lines printed without a level, so the block would never be seen.
        os::Printer::log("File not found", name, ELL_ERROR);
        return nullptr;
    }
    CResFile* entry = this->create(key, file, false);
    file->drop();
    return entry;
}

CResFile* CResFileManager::get(io::IReadFile* file, bool create, bool inPlace)
{
    if (!file)
        return nullptr;
    CScopedFlag noUnload(m_autoUnload, false);
    const std::string key = getKey(file->getFileName());
    auto it = m_files.find(key);
    if (it != m_files.end())
        return it->second;
    if (!create)
        return nullptr;
    return this->create(key, file, inPlace);
}

// The parent's folder is searched by name, without adding it to the file system's archives
// (which would shadow same-named files for everyone while the load runs).
CResFile* CResFileManager::get(CResFile* parent, const char* name, bool create)
{
    if (!name)
        return nullptr;
    if (parent && m_fileSystem) {
        const std::string folder = m_fileSystem->getFileDir(parent->getName()).c_str();
        const std::string inFolder = JoinInsideDataFolder(folder, name);
        if (!inFolder.empty() && (m_files.count(getKey(inFolder.c_str())) ||
                                  m_fileSystem->existFile(inFolder.c_str())))
            return get(inFolder.c_str(), create);
    }
    if (!io::archive::isConfinedRelativePath(name)) {
        os::Printer::log("Model file name leaves the data folder", name, ELL_ERROR);
        return nullptr;
    }
    return get(name, create);
}

CResFile* CResFileManager::load(const char* name, bool flag, LoadCallback)
{
    return flag ? nullptr : get(name, true);
}

CResFile* CResFileManager::load(io::IReadFile* file, bool flag, LoadCallback, bool inPlace)
{
    return flag ? nullptr : get(file, true, inPlace);
}

int CResFileManager::unload(const char* name, bool force)
{
    auto it = m_files.find(getKey(name));
    if (it == m_files.end())
        return 3;
    CResFile* entry = it->second;
    if (entry->getReferenceCount() > 1 && !force)
        return 2;
    const bool shared = entry->getReferenceCount() > 1;
    m_files.erase(it);
    entry->drop();
    return shared ? 1 : 0;
}

CResFile* CResFileManager::getByImage(const res::File* image) const
{
    for (const auto& f : m_files)
        if (&f.second->getFile() == image)
            return f.second;
    return nullptr;
}

int CResFileManager::unload(const SCollada* root, bool force)
{
    for (auto& f : m_files)
        if (f.second->getRoot() == root) {
            const std::string name = f.first;
            return unload(name.c_str(), force);
        }
    return 3;
}

int CResFileManager::unloadAll()
{
    m_failed.clear();  // a fresh start tries every file again
    std::vector<std::string> names;
    for (auto& f : m_files)
        names.push_back(f.first);
    int count = 0;
    for (const std::string& n : names)
        if (unload(n.c_str(), false) == 0)
            ++count;
    return count;
}

bool CResFileManager::checkVersion(const char* name)
{
    if (m_fileSystem)
        if (io::IReadFile* f = m_fileSystem->createAndOpenFile(name))
            f->drop();
    return false;
}

int CResFileManager::postLoadProcess(CResFile* entry, io::IReadFile* readFile)
{
    if (!entry || !entry->getRoot())
        return 0;
    if (entry->PostLoadDone) {
        updateExternalResources(entry, readFile);
        return 0;
    }
    const res::File& f = entry->getFile();
    const SCollada* root = entry->getRoot();
    const char* version = f.str(root->version);
    if (!version || std::strcmp(version, ExpectedVersion) != 0) {
        os::Printer::log("- Error - Collada binary version check failed -----", ELL_WARNING);
        os::Printer::log("- Expected versions : 0,0,0,777", ELL_WARNING);
        os::Printer::log(entry->getName(), ELL_WARNING);
        os::Printer::log(version ? version : "", ELL_WARNING);
        os::Printer::log("- The file will be loaded\t\t\t\t\t\t\t -", ELL_WARNING);
        os::Printer::log("- see CColladaDatabase::setVersionCheckBehavior(...) -", ELL_WARNING);
        os::Printer::log("------------------------------------------------------", ELL_WARNING);
    }
    if (f.getStreamedSize() != 0 && readFile)
        entry->FullPath = readFile->getFullPath();
    entry->Tracks.assign(size_t(f.count(root->animations)), nullptr);
    for (s32 i = 0; i < f.count(root->animations); ++i)
        entry->Tracks[size_t(i)] = ChooseAnimationTrack(f, f.at(root->animations, i));
    entry->initSegments();
    loadTextures(entry, readFile, false);
    linkMaterials(entry);
    entry->PostLoadDone = true;
    return 0;
}

void CResFileManager::updateExternalResources(CResFile* entry, io::IReadFile* readFile)
{
    loadTextures(entry, readFile, true);
}

void CResFileManager::loadTextures(CResFile* entry, io::IReadFile* readFile, bool everyKind)
{
    const res::File& f = entry->getFile();
    const SCollada* root = entry->getRoot();
    const s32 count = f.count(root->images);
    entry->Textures.resize(size_t(count));
    if (!m_textures || !m_resFactory || !m_fileSystem)
        return;
    const std::string folder = m_fileSystem->getFileDir(entry->getName()).c_str();
    const ELOG_LEVEL level = os::Printer::getLogLevel();
    os::Printer::setLogLevel(ELL_ERROR);
    for (s32 i = 0; i < count; ++i) {
        const SImage* image = f.at(root->images, i);
        if (everyKind || image->kind == 0)
            entry->Textures[size_t(i)] =
                m_resFactory->getTexture(entry, folder, readFile, m_textures, image);
    }
    os::Printer::setLogLevel(level);
}

// Whether `from` keeps `file` loaded, directly or through the files it holds. Each file is
// visited once: a file lists the same external file once per material that uses it.
static bool holds(const CResFile* from, const CResFile* file)
{
    std::vector<const CResFile*> pending{from};
    std::set<const CResFile*> seen;
    while (!pending.empty()) {
        const CResFile* next = pending.back();
        pending.pop_back();
        if (next == file)
            return true;
        if (!seen.insert(next).second)
            continue;
        for (const intrusive_ptr<CResFile>& held : next->Externals)
            pending.push_back(held.get());
    }
    return false;
}

// Material effect indices become links in the side table; an external effect file is opened
// through the cache and kept loaded by this file.
void CResFileManager::linkMaterials(CResFile* entry)
{
    const res::File& f = entry->getFile();
    const SCollada* root = entry->getRoot();
    const s32 count = f.count(root->materials);
    const s32 effects = f.count(root->effects);
    entry->MaterialEffects.assign(size_t(count), nullptr);
    for (s32 i = 0; i < count; ++i) {
        const SMaterial* m = f.at(root->materials, i);
        if (m->effect != 0xFFFFFFFFu) {
            if (m->effect < u32(effects))
                entry->MaterialEffects[size_t(i)] = f.at(root->effects, s32(m->effect));
            continue;
        }
        const char* external = f.str(m->externalEffectFile);
        if (!external)
            continue;
        CResFile* other = get(entry, external, true);
        if (!other) {
            os::Printer::logf(ELL_ERROR, "File : [%s] not found", external);
            continue;
        }
        // A file never holds itself, nor a file that already holds it (effect files that
        // name each other): a cycle of holds would keep every file of it loaded for ever.
        // A file of the cycle that would not be held cannot be linked to either.
        if (other != entry) {
            if (holds(other, entry)) {
                os::Printer::log("Model file depends on itself", external, ELL_ERROR);
                continue;
            }
            entry->Externals.push_back(other);
        }
        const char* reference = f.str(m->effectReference);
        if (reference && *reference == '#')
            ++reference;
        const res::File& of = other->getFile();
        const SCollada* oroot = other->getRoot();
        for (s32 e = 0; reference && e < of.count(oroot->effects); ++e) {
            const char* id = of.str(of.at(oroot->effects, e)->id);
            if (id && std::strcmp(id, reference) == 0) {
                entry->MaterialEffects[size_t(i)] = of.at(oroot->effects, e);
                break;
            }
        }
    }
}

video::IVideoDriver* CResFileManager::getVideoDriver() const
{
    return m_textures ? m_textures->getVideoDriver() : nullptr;
}

} // namespace collada
} // namespace vantry
