// IFileList: a list of file names with their folder (made by the file system's createFileList).
#pragma once

#include "engine/core/IReferenceCounted.h"

namespace vantry {
namespace io {

class IFileList : public IReferenceCounted
{
public:
    virtual u32 getFileCount() const = 0;
    // Null when the index is not below the count.
    virtual const char* getFileName(u32 index) const = 0;
    // Folder + name, built on first request; null when the index is not below the count.
    virtual const char* getFullFileName(u32 index) = 0;
    // False when the index is not below the count.
    virtual bool isDirectory(u32 index) const = 0;
};

} // namespace io
} // namespace vantry
