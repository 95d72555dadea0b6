// CFileSystem: the engine's file system (see IFileSystem). It keeps three lists of archives
// (ZIP, PAK, folders), resolves names that lead through ZIP files nested in ZIP files, and holds
// the process-wide working directory and file-name map that the disk-open step applies. The
// game's file system derives from it. Main thread only; nothing is locked.
#pragma once

#include "engine/io/IFileSystem.h"
#include "engine/io/CFile.h"

#include <map>
#include <pthread.h>
#include <vector>

namespace vantry {
namespace io {

class CZipReader;
class CPakReader;
class CUnZipReader;

class CFileSystem : public IFileSystem
{
public:
    CFileSystem();
    ~CFileSystem() override;

    IReadFile* createAndOpenFile(const char* filename) override;
    IReadFile* createMemoryReadFile(void* memory, s32 len, const char* fileName,
                                    bool deleteMemoryWhenDropped) override;
    IWriteFile* createAndWriteFile(const char* filename, bool append) override;
    bool addZipFileArchive(const char* filename, bool ignoreCase, bool ignorePaths,
                           u32 poolSize) override;
    bool addFolderFileArchive(const char* filename, bool ignoreCase, bool ignorePaths) override;
    bool addPakFileArchive(const char* filename, bool ignoreCase, bool ignorePaths) override;
    // Map entries whose target would leave the prefix folder (absolute, "..") are left out.
    bool addObfuscationFileMap(const char* mapFile, u8 key, const core::stringc& prefix) override;
    bool removeFileArchive(const char* filename) override;
    const char* getWorkingDirectory() override { return WorkingDirectory; }
    bool changeWorkingDirectoryTo(const char* newDirectory) override;
    core::stringc getAbsolutePath(const core::stringc& filename) const override;
    core::stringc getFileDir(const core::stringc& filename) const override;
    core::stringc getFileBasename(const core::stringc& filename,
                                  bool keepExtension) const override;
    IFileList* createFileList() const override;
    IFileList* createFileList(const char* folder) const override;
    bool existFile(const char* filename) const override;
    bool existFile(const core::stringc& filename) const override;
    IXMLReader* createXMLReader(const char* filename) override;
    IXMLReader* createXMLReader(IReadFile* file) override;
    IXMLReaderUTF8* createXMLReaderUTF8(const char* filename) override;
    IXMLReaderUTF8* createXMLReaderUTF8(IReadFile* file) override;
    IXMLWriter* createXMLWriter(const char* filename) override;
    IXMLWriter* createXMLWriter(IWriteFile* file) override;
    IAttributes* createEmptyAttributes(video::IVideoDriver* driver = nullptr) override;
    void clear() override;
    u32 releaseUnusedPoolHandles() override;
    u32 releaseUnusedPoolHandles(const char* archiveName) override;

    // The disk-open step: applies the file-name map and the working directory, then opens the
    // path with the platform's buffered open. Null when it does not open (or the name is empty).
    static boost::intrusive_ptr<CFile> open(const char* name, const char* mode);
    // Opens a path exactly as given (a path that open() already resolved), with its mask flag.
    static boost::intrusive_ptr<CFile> openExact(const char* path, const char* mode,
                                                 bool obfuscated);

    // Shared by every file system: a new file system clears the working directory; the map
    // only grows.
    static char WorkingDirectory[1024];
    static std::map<core::stringc, core::stringc> ObfuscationMap;

protected:
    // Steps 1 to 4 of the lookup: archives in order, then the disk.
    IReadFile* openFromArchivesOrDisk(const char* filename);
    IReadFile* openNestedZipPath(const char* filename);

    std::vector<CZipReader*> ZipFileSystems;
    std::vector<CPakReader*> PakFileSystems;
    std::vector<CUnZipReader*> UnZipFileSystems;
    pthread_mutex_t Mutex;
};

IFileSystem* createFileSystem();

} // namespace io
} // namespace vantry
