// CZipReader: indexes the entries of the sound archive (a ZIP file read by its local headers)
// by name, so that the sound file system can serve a stored entry as a window onto the archive
// file. Compressed entries are indexed but never served. The archive is outside input: names
// longer than 1023 bytes are skipped, and entries whose data passes the end of the archive are
// not indexed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "extern/AUVO/src/auvo_new.h"

namespace auvo {

class FileInterface;

struct SZipFileEntry
{
    AuvoString zipFileName;  // full name in the archive (lower case with ignore-case)
    AuvoString simpleFileName;  // lookup name
    AuvoString path;  // directory part, up to and including the last "/"
    std::int32_t fileDataPosition = 0;  // offset of the entry's data in the archive file

    // The local header's fields (sizes replaced by a data descriptor when flag bit 3 is set).
    std::uint32_t signature = 0;
    std::uint16_t versionToExtract = 0;
    std::uint16_t generalBitFlag = 0;
    std::uint16_t compressionMethod = 0;
    std::uint16_t lastModFileTime = 0;
    std::uint16_t lastModFileDate = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint16_t filenameLength = 0;
    std::uint16_t extraFieldLength = 0;
};

// Byte-wise order of names; a name that is a prefix of another comes first.
struct StringComp
{
    bool operator()(const AuvoString& a, const AuvoString& b) const { return a < b; }
};

class CZipReader
{
public:
    // Opens the archive through the sound file system (binary read; directory prefixes apply)
    // and indexes it. Without a file the reader stays empty (isOpen false).
    CZipReader(const char* name, bool ignoreCase, bool ignorePaths);
    CZipReader(const CZipReader&) = delete;
    CZipReader& operator=(const CZipReader&) = delete;
    virtual ~CZipReader();

    // Offset and size of a stored entry; false when absent or compressed.
    virtual bool getFileInfo(const char* name, int& offset, int& size) const;
    int getFileCount() const { return static_cast<int>(m_entries.size()); }
    // Calls f(name) with the lookup name of every entry, in name order.
    template <class F>
    void forEachFileName(F f) const
    {
        for (const auto& entry : m_entries)
            f(entry.first.c_str());
    }
    bool isOpen() const { return m_file != nullptr; }
    const char* getArchiveName() const { return m_name.c_str(); }

private:
    // Reads one local header and its entry; false at the end of the entries.
    bool scanLocalHeader(std::int64_t archiveSize);

    FileInterface* m_file = nullptr;
    AuvoString m_name;
    std::uint8_t m_ignoreCase = 0;
    std::uint8_t m_ignorePaths = 0;
    std::map<AuvoString, SZipFileEntry, StringComp,
             AuvoStlAllocator<std::pair<const AuvoString, SZipFileEntry>>>
        m_entries;
};

} // namespace auvo
