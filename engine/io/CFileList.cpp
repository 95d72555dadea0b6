/*
 * Answers questions about a folder's entries by index, with null or false past the end, and builds
 * each full name on first request, then keeps it in the entry.
 */
#include "engine/io/CFileList.h"

#include <strings.h>

namespace vantry {
namespace io {

bool CFileList::FileEntry::operator<(const FileEntry& other) const
{
    // Kind outranks name: directory "zoo" sorts before file "abc".
    if (isDirectory != other.isDirectory)
        return isDirectory;
    // "Readme" and "README" compare as equivalent here.
    return strcasecmp(Name.c_str(), other.Name.c_str()) < 0;
}

CFileList::CFileList(const char* path, std::vector<FileEntry, core::SAllocator<FileEntry>> entries)
    : Path(path ? path : ""), Files(std::move(entries))
{
}

const char* CFileList::getFileName(u32 index) const
{
    return index < Files.size() ? Files[index].Name.c_str() : nullptr;
}

const char* CFileList::getFullFileName(u32 index)
{
    if (index >= Files.size())
        return nullptr;
    FileEntry& entry = Files[index];
    // A built full name is at least as long as Name, so a shorter one is not built yet: "D:/" and
    // "a.txt" give 8 characters against 5.
    if (entry.FullName.size() < entry.Name.size()) {
        entry.FullName = Path;
        // A folder that ends in its separator ("D:/") gets none more; the top ("") none.
        if (!Path.empty() && Path.back() != '/' && Path.back() != '\\')
            entry.FullName += "/";
        entry.FullName += entry.Name;
    }
    return entry.FullName.c_str();
}

bool CFileList::isDirectory(u32 index) const
{
    return index < Files.size() && Files[index].isDirectory;
}

} // namespace io
} // namespace vantry
