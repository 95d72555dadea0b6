// IFileSystem: the single place where a file name becomes a readable or writable file. The
// device owns one; every part of the engine and the game opens files through it. Names are
// looked up in the ZIP, PAK and folder archives (first registered first), then on disk under the
// working directory, then through ZIP files nested in ZIP files.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/SAllocator.h"
#include "engine/io/IAttributes.h"
#include "engine/io/IFileList.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "engine/io/IXMLReader.h"
#include "engine/io/IXMLWriter.h"

namespace vantry {
namespace video {
class IVideoDriver;
}
namespace io {

class IFileSystem : public IReferenceCounted
{
public:
    // The file system alone starts at 0: the counted reference that receives it takes the first.
    IFileSystem() : IReferenceCounted(0) {}

    // A read file (count 1) or null.
    virtual IReadFile* createAndOpenFile(const char* filename) = 0;
    // Null for a null block. With deleteMemoryWhenDropped the file takes the block over (it
    // must come from new u8[]).
    virtual IReadFile* createMemoryReadFile(void* memory, s32 len, const char* fileName,
                                            bool deleteMemoryWhenDropped) = 0;
    virtual IWriteFile* createAndWriteFile(const char* filename, bool append) = 0;
    // The engine's own archive kinds. The game mounts its archives through its file system's
    // own operation, and the model loaders look names up inside a model's folder rather than
    // mounting it (a mounted folder would shadow same-named files for every reader), so these
    // and the name map serve tools and tests.
    virtual bool addZipFileArchive(const char* filename, bool ignoreCase, bool ignorePaths,
                                   u32 poolSize) = 0;
    virtual bool addFolderFileArchive(const char* filename, bool ignoreCase,
                                      bool ignorePaths) = 0;
    virtual bool addPakFileArchive(const char* filename, bool ignoreCase, bool ignorePaths) = 0;
    virtual bool addObfuscationFileMap(const char* mapFile, u8 key,
                                       const core::stringc& prefix) = 0;
    virtual bool removeFileArchive(const char* filename) = 0;
    virtual const char* getWorkingDirectory() = 0;
    // False (the old directory kept) when the platform refuses or the text does not fit. An
    // absolute directory is kept as given; a relative one, found from the current directory,
    // is kept in its absolute form, since disk names are put under the text kept.
    virtual bool changeWorkingDirectoryTo(const char* newDirectory) = 0;
    virtual core::stringc getAbsolutePath(const core::stringc& filename) const = 0;
    virtual core::stringc getFileDir(const core::stringc& filename) const = 0;
    virtual core::stringc getFileBasename(const core::stringc& filename,
                                          bool keepExtension) const = 0;
    virtual IFileList* createFileList() const = 0;
    // The entries of a folder under the working directory ("" is the working directory
    // itself): ".." first below the top, then the folders, then the files, each group by name
    // without regard to letter case. Full names are the folder joined to the entry, so they
    // open through this file system. Null (one reference for the caller otherwise) when the
    // folder is absolute, climbs out through a ".." component or cannot be read. The
    // process's working directory is never changed.
    virtual IFileList* createFileList(const char* folder) const = 0;
    virtual bool existFile(const char* filename) const = 0;
    virtual bool existFile(const core::stringc& filename) const = 0;
    // XML readers over a named file or a read file; null when the file does not open (a
    // reader by name has read the file and let it go).
    virtual IXMLReader* createXMLReader(const char* filename) = 0;
    virtual IXMLReader* createXMLReader(IReadFile* file) = 0;
    virtual IXMLReaderUTF8* createXMLReaderUTF8(const char* filename) = 0;
    virtual IXMLReaderUTF8* createXMLReaderUTF8(IReadFile* file) = 0;
    // A writer over a new disk file (null when it cannot be created) or over a write file.
    virtual IXMLWriter* createXMLWriter(const char* filename) = 0;
    virtual IXMLWriter* createXMLWriter(IWriteFile* file) = 0;
    // A new, empty attribute set (count 1) for the given driver.
    virtual IAttributes* createEmptyAttributes(video::IVideoDriver* driver = nullptr) = 0;
    virtual void clear() = 0;
    virtual u32 releaseUnusedPoolHandles() = 0;
    virtual u32 releaseUnusedPoolHandles(const char* archiveName) = 0;
};

} // namespace io
} // namespace vantry
