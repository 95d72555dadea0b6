// CFileList: the file system's file list. It is made empty (no directory is read), so a list
// handed out today reports no entries; the entry order (directories first, then names without
// regard to letter case) is kept for whoever fills one.
#pragma once

#include "engine/core/SAllocator.h"
#include "engine/io/IFileList.h"

#include <vector>

namespace vantry {
namespace io {

class CFileList : public IFileList
{
public:
    struct FileEntry
    {
        core::stringc Name;
        core::stringc FullName; // empty until getFullFileName builds it
        bool isDirectory = false;

        bool operator<(const FileEntry& other) const;
    };

    CFileList() = default;
    // For whoever fills a list: the folder and the entries (tests use it).
    CFileList(const char* path, std::vector<FileEntry, core::SAllocator<FileEntry>> entries);

    u32 getFileCount() const override { return u32(Files.size()); }
    const char* getFileName(u32 index) const override;
    const char* getFullFileName(u32 index) override;
    bool isDirectory(u32 index) const override;

private:
    core::stringc Path;
    std::vector<FileEntry, core::SAllocator<FileEntry>> Files;
};

} // namespace io
} // namespace vantry
