/*
 * Builds a name index of a ZIP archive by walking its local headers from the front, then answers
 * lookups from that index alone. The constructor opens the file, measures it and calls
 * scanLocalHeader until it returns false; each successful call must leave the file position at the
 * next header. Lookup names are normalised by the same two options as the index keys, so both
 * sides have to change together. The archive file stays open until the destructor.
 */
#include "extern/AUVO/src/auvo_zip_reader.h"

#include "extern/AUVO/src/auvo_filesystem.h"

namespace auvo {

static const std::uint32_t ZipLocalSignature = 0x04034B50u;
// Accepted in the same way as the usual signature; each of its bytes is one higher.
static const std::uint32_t ZipLocalSignatureAlt = 0x05044C51u;
static const std::uint16_t ZipMaxNameLength = 1023;
static const int ZipLocalHeaderSize = 30;

// ZIP numbers are little-endian: the bytes 50 4B give 0x4B50, whatever the byte order of the
// machine.
static std::uint16_t U16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

static std::uint32_t U32(const std::uint8_t* p)
{
    // Each byte is widened before the shift, since a top byte of 0x80 or more shifted by 24 would
    // not fit a signed int.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Changes only A to Z and leaves all other bytes alone, so the result does not depend on the
// locale.
static void LowerAscii(AuvoString& s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

CZipReader::CZipReader(const char* name, bool ignoreCase, bool ignorePaths)
    : m_name(name ? name : ""), m_ignoreCase(ignoreCase ? 1 : 0),
      m_ignorePaths(ignorePaths ? 1 : 0)
{
    FileSystemInterface* fs = FileSystemInterface::GetInstance();
    if (!fs || !name)
        return;
    m_file = fs->OpenFile(name, AUVO_FILE_RB);
    if (!m_file)
        return;
    // Stays -1 when the size cannot be measured; the scan then checks entries against the 32-bit
    // limit only.
    std::int64_t archiveSize = -1;
    if (m_file->Seek(0, AUVO_FILE_SEEK_END) == 0)
        archiveSize = m_file->Tell();
    m_file->Seek(0, AUVO_FILE_SEEK_SET);
    while (scanLocalHeader(archiveSize)) {
    }
}

CZipReader::~CZipReader()
{
    if (m_file) {
        if (FileSystemInterface* fs = FileSystemInterface::GetInstance())
            fs->CloseFile(m_file);
    }
    m_file = nullptr;
}

bool CZipReader::scanLocalHeader(std::int64_t archiveSize)
{
    std::uint8_t h[ZipLocalHeaderSize];
    if (m_file->Read(h, 1, ZipLocalHeaderSize) != ZipLocalHeaderSize)
        return false;
    SZipFileEntry entry;
    entry.signature = U32(h);
    // The normal end of the scan: in a ZIP the central directory follows the last entry and starts
    // with a different signature.
    if (entry.signature != ZipLocalSignature && entry.signature != ZipLocalSignatureAlt)
        return false;
    entry.versionToExtract = U16(h + 4);
    entry.generalBitFlag = U16(h + 6);
    entry.compressionMethod = U16(h + 8);
    entry.lastModFileTime = U16(h + 10);
    entry.lastModFileDate = U16(h + 12);
    entry.crc32 = U32(h + 14);
    entry.compressedSize = U32(h + 18);
    entry.uncompressedSize = U32(h + 22);
    entry.filenameLength = U16(h + 26);
    entry.extraFieldLength = U16(h + 28);

    // An overlong name is passed over with its entry: the scan goes on behind it.
    const bool nameFits = entry.filenameLength <= ZipMaxNameLength;
    if (nameFits) {
        char name[ZipMaxNameLength + 1];
        if (m_file->Read(name, 1, entry.filenameLength) != entry.filenameLength)
            return false;
        entry.zipFileName.assign(name, entry.filenameLength);
    } else if (m_file->Seek(entry.filenameLength, AUVO_FILE_SEEK_CUR) != 0) {
        return false;
    }
    if (m_ignoreCase)
        LowerAscii(entry.zipFileName);
    const std::size_t slash = entry.zipFileName.rfind('/');
    // "sfx/gun/shot.wav" gets the path "sfx/gun/" and is looked up as "shot.wav" when paths are
    // ignored, otherwise by its full name.
    if (slash != AuvoString::npos) {
        entry.path = entry.zipFileName.substr(0, slash + 1);
        entry.simpleFileName =
            m_ignorePaths ? entry.zipFileName.substr(slash + 1) : entry.zipFileName;
    } else {
        entry.simpleFileName = entry.zipFileName;
    }

    if (m_file->Seek(entry.extraFieldLength, AUVO_FILE_SEEK_CUR) != 0)
        return false;
    if (entry.generalBitFlag & 0x0008) {
        std::uint8_t d[12];
        if (m_file->Read(d, 1, 12) != 12)
            return false;
        entry.crc32 = U32(d);
        entry.compressedSize = U32(d + 4);
        entry.uncompressedSize = U32(d + 8);
    }
    const int position = m_file->Tell();
    if (position < 0)
        return false;
    entry.fileDataPosition = position;
    // Sizes come from the archive: an entry whose data would pass its end (or the 32-bit
    // offsets of the windows) ends the scan instead of indexing a window onto nothing.
    const std::int64_t end = static_cast<std::int64_t>(position) + entry.compressedSize;
    if (end > 0x7FFFFFFF || (archiveSize >= 0 && end > archiveSize))
        return false;
    // The check above also makes this cast fit: the position is not negative, so the size is at
    // most 0x7FFFFFFF. The sum needs 64 bits: position 1000 plus size 0xFFFFFFFF would wrap to 999
    // in 32.
    if (m_file->Seek(static_cast<int>(entry.compressedSize), AUVO_FILE_SEEK_CUR) != 0)
        return false;
    // A later entry with the same lookup name replaces the earlier one, which with ignored paths
    // includes equal file names from different directories. An overlong name was never read, so
    // its entry must not be stored under the empty key.
    if (nameFits)
        m_entries[entry.simpleFileName] = entry;
    return true;
}

bool CZipReader::getFileInfo(const char* name, int& offset, int& size) const
{
    if (!name)
        return false;
    AuvoString key(name);
    if (m_ignorePaths) {
        // Callers may use either separator: "sfx\shot.wav" is cut to "shot.wav".
        const std::size_t cut = key.find_last_of("/\\");
        if (cut != AuvoString::npos)
            key.erase(0, cut + 1);
    }
    if (m_ignoreCase)
        LowerAscii(key);
    const auto found = m_entries.find(key);
    // Method 0 means stored, so the bytes in the archive are the file itself. On failure offset
    // and size keep the caller's values.
    if (found == m_entries.end() || found->second.compressionMethod != 0)
        return false;
    offset = found->second.fileDataPosition;
    size = static_cast<int>(found->second.compressedSize);
    return true;
}

} // namespace auvo
