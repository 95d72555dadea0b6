/*
 * Reads an archive's directory into a sorted list during construction; lookups then use the list
 * alone, and only openFile returns to the file. Stored names and searched names are prepared with
 * the same two flags, and the two sides must stay in step or entries cannot be found. The
 * constructor takes a reference on the file that the destructor gives back. A null file or a
 * refused header leaves an empty list.
 */
#include "engine/io/CPakReader.h"

#include "engine/core/heapsort.h"
#include "engine/core/os.h"
#include "engine/io/ArchiveNames.h"
#include "engine/io/CLimitReadFile.h"

#include <algorithm>

namespace vantry {
namespace io {

namespace {

u32 readLE32(const u8* p)
{
    return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}

} // namespace

bool SPakFileEntry::operator<(const SPakFileEntry& other) const
{
    return archive::compareNames(simpleFileName, other.simpleFileName, true) < 0;
}

CPakReader::CPakReader(IReadFile* file, bool ignoreCase, bool ignorePaths)
    : File(file), IgnoreCase(ignoreCase), IgnorePaths(ignorePaths)
{
    if (!File)
        return;
    File->grab();
    scanLocalHeader();
    if (FileList.size() > 1)
        core::heapsort(FileList.data(), s32(FileList.size()));
}

CPakReader::~CPakReader()
{
    if (File)
        File->drop();
}

bool CPakReader::scanLocalHeader()
{
    std::fill(Header, Header + sizeof(Header), 0);
    if (File->read(Header, sizeof(Header)) != s32(sizeof(Header)))
        return false;
    if (Header[0] != 0x50 || Header[1] != 0x41)
        return false;
    // Stored values of 2^31 or more turn negative and are refused below; the 64-bit type keeps the
    // sum from overflowing.
    const s64 dirOffset = s32(readLE32(Header + 4));
    const s64 dirLength = s32(readLE32(Header + 8));
    const s64 fileSize = File->getSize();
    // The directory comes from the file: it must lie inside it before it sizes a loop.
    if (dirOffset < 0 || dirLength < 0 || dirOffset + dirLength > fileSize) {
        os::Printer::log("PAK directory lies outside the archive", File->getFileName(),
                         ELL_ERROR);
        return false;
    }
    if (!File->seek(long(dirOffset), false))
        return false;
    // Whole records only: a length of 200 gives 3.
    const u32 count = u32(dirLength) >> 6;
    for (u32 i = 0; i < count; ++i) {
        u8 record[64];
        if (File->read(record, sizeof(record)) != s32(sizeof(record)))
            break;
        // A name may fill its 56 bytes with no ending zero, so the copy has room for one.
        char name[57];
        std::copy(record, record + 56, name);
        name[56] = 0;
        SPakFileEntry entry;
        entry.pakFileName = name;
        extractFilename(&entry);
        entry.pos = readLE32(record + 56);
        entry.length = readLE32(record + 60);
        // Added in 64 bits, since 0xFFFFFFFF + 1 would wrap to 0 and pass.
        if (u64(entry.pos) + entry.length > u64(fileSize)) {
            os::Printer::log("PAK entry lies outside the archive", entry.pakFileName.c_str(),
                             ELL_ERROR);
            continue;
        }
        FileList.push_back(entry);
    }
    return true;
}

void CPakReader::extractFilename(SPakFileEntry* entry) const
{
    if (IgnoreCase)
        archive::lowerAsciiLetters(entry->pakFileName);
    archive::splitStoredName(entry->pakFileName, IgnorePaths, entry->simpleFileName, entry->path);
}

void CPakReader::deletePathFromFilename(core::stringc& name)
{
    archive::deletePath(name);
}

s32 CPakReader::findFile(const char* filename) const
{
    if (FileList.empty())
        return -1;
    return archive::findSorted(FileList, archive::lookupKey(filename, IgnoreCase, IgnorePaths),
                               true);
}

IReadFile* CPakReader::openFile(s32 index)
{
    // Also catches the -1 of findFile, and a null File, whose list is empty.
    if (index < 0 || u32(index) >= FileList.size())
        return nullptr;
    const SPakFileEntry& entry = FileList[index];
    // The window is given only a length, so the file must already stand at the entry's start.
    if (!File->seek(long(entry.pos), false))
        return nullptr;
    return createLimitReadFile(entry.simpleFileName.c_str(), File, long(entry.length));
}

IReadFile* CPakReader::openFile(const char* filename)
{
    return openFile(findFile(filename));
}

} // namespace io
} // namespace vantry
