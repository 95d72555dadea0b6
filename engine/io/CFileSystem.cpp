/*
 * Turns file names into open readers. A lookup asks the added archives first (ZIP, then PAK, then
 * folders), then the disk, and at last tries the name as a path leading through ZIP files nested
 * in each other. The static open() is the disk step: it swaps names found in the shared file-name
 * map, puts relative paths under the shared working directory and hands the result to openExact().
 * Archives are reference counted: each list holds one reference per reader until removal or
 * clear(), and functions that open a file for their own use drop it before they return.
 */
#include "engine/io/CFileSystem.h"
#include "platform/DeviceServices.h"

#include "engine/core/os.h"
#include "engine/io/ArchiveNames.h"
#include "engine/io/CAttributes.h"
#include "engine/io/CFileList.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CPakReader.h"
#include "engine/io/CReadFile.h"
#include "engine/io/CWriteFile.h"
#include "engine/io/CXMLWriter.h"
#include "engine/io/CZipReader.h"
#include "engine/io/FileMapScrambler.h"
#include "engine/io/ObscuringKeys.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantry {
namespace io {

// Empty text means that no working directory is set: open() and getAbsolutePath() then leave
// relative names as they are, to be found from the process's own directory.
char CFileSystem::WorkingDirectory[1024] = {};
// Maps the name a caller asks for to the path that holds its data. With prefix "data/", the map
// line "a.bin:img/x.png" stores "img/x.png" -> "data/a.bin".
std::map<core::stringc, core::stringc> CFileSystem::ObfuscationMap;

namespace {

bool endsWithSeparator(const char* text)
{
    // The length test comes first because an empty text has no last character to look at.
    const std::size_t n = std::strlen(text);
    return n && (text[n - 1] == '/' || text[n - 1] == '\\');
}

template <class Reader>
void dropAll(std::vector<Reader*>& list)
{
    // Each list owns one reference per reader, given up here; a reader that is also held elsewhere
    // lives on. The list is emptied afterwards so that no dropped pointer stays in it.
    for (Reader* r : list)
        r->drop();
    list.clear();
}

} // namespace

CFileSystem::CFileSystem()
{
    // Only the text is reset. The process stays in the directory it is in, and relative names are
    // found from there until the next changeWorkingDirectoryTo().
    WorkingDirectory[0] = 0;
    pthread_mutex_init(&Mutex, nullptr);
}

CFileSystem::~CFileSystem()
{
    // Releases the archives of this object; the working directory and the name map are static and
    // outlive it.
    clear();
    pthread_mutex_destroy(&Mutex);
}

// ---- The disk-open step -------------------------------------------------------------------

boost::intrusive_ptr<CFile> CFileSystem::openExact(const char* path, const char* mode,
                                                   bool obfuscated)
{
    if (!path || !mode)
        return nullptr;
    // Writing, appending and "r+" go through fopen, which creates or truncates as the mode asks.
    // The branch below opens the descriptor read-only, so it can serve plain reading alone.
    if (mode[0] != 'r' || std::strchr(mode, '+')) {
        std::FILE* stream = std::fopen(path, mode);
        return stream ? boost::intrusive_ptr<CFile>(new CFile(stream, path, obfuscated)) : nullptr;
    }
    // Data are read from regular files only. The open does not block, so a FIFO or device in a
    // file's place cannot hold the reader; a folder opens but reads nothing, and its size is
    // whatever the system answers (the largest offset on ext4), which readers would allocate.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat info;
    // The check is made on the open descriptor and not on the path, so the file that was checked
    // is the file that is read, even if the path is replaced in between.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* stream = fdopen(fd, mode);
    // fdopen takes over the descriptor only when it succeeds; on failure it is still ours and
    // would leak without the close.
    if (!stream) {
        ::close(fd);
        return nullptr;
    }
    return boost::intrusive_ptr<CFile>(new CFile(stream, path, obfuscated));
}

boost::intrusive_ptr<CFile> CFileSystem::open(const char* name, const char* mode)
{
    if (!name || !*name)
        return nullptr;
    platform::PrintInfo("Opening %s \n", name);
    core::stringc path(name);
    bool obfuscated = false;
    // The lookup works on a copy, key, so a name that is not in the map is opened with its
    // original spelling.
    if (!ObfuscationMap.empty()) {
        platform::PrintInfo("Using obfuscation \n");
        core::stringc key(name);
        // Map keys carry no leading "./", so "./img/x.png" has to become "img/x.png" before it can
        // match.
        if (key.size() >= 2 && key[0] == '.' && (key[1] == '/' || key[1] == '\\'))
            key.erase(0, 2);
        if (WorkingDirectory[0] && key.find(WorkingDirectory) != core::stringc::npos) {
            std::size_t skip = std::strlen(WorkingDirectory);
            // The separator after the directory has to go as well: with "/data" as working
            // directory, "/data/a.png" loses 5 + 1 characters and leaves "a.png".
            if (!endsWithSeparator(WorkingDirectory))
                ++skip;
            key.erase(0, skip < key.size() ? skip : key.size());
        }
        for (char& c : key)
            if (c == '\\')
                c = '/';
        const auto found = ObfuscationMap.find(key);
        if (found != ObfuscationMap.end()) {
            // The mapped path replaces the whole name and still passes through the
            // working-directory step below. The flag goes along to CFile, so that the file knows
            // it was reached through the map.
            path = found->second;
            obfuscated = true;
        }
    }
    // A name that starts with "/" or holds a drive-style ":" is opened as given: it already
    // says where it lives. The process's own directory is the working directory (it is changed
    // together with the text), so such a relative name still lands inside it.
    if (path[0] != '/' && !std::strchr(path.c_str(), ':') && WorkingDirectory[0]) {
        core::stringc full(WorkingDirectory);
        if (!endsWithSeparator(WorkingDirectory))
            full += "/";
        path = full + path;
    }
    return openExact(path.c_str(), mode, obfuscated);
}

// ---- Opening files -------------------------------------------------------------------------

IReadFile* CFileSystem::openFromArchivesOrDisk(const char* filename)
{
    // Within a list the archive added first wins, so an entry in an earlier archive hides one of
    // the same name in a later archive or on disk. The file returned carries a reference that the
    // caller must drop.
    for (CZipReader* zip : ZipFileSystems)
        if (IReadFile* file = zip->openFile(filename))
            return file;
    for (CPakReader* pak : PakFileSystems)
        if (IReadFile* file = pak->openFile(filename))
            return file;
    for (CUnZipReader* folder : UnZipFileSystems)
        if (IReadFile* file = folder->openFile(filename))
            return file;
    return createReadFile(filename);
}

IReadFile* CFileSystem::createAndOpenFile(const char* filename)
{
    // Names from data and scripts arrive here: a ".." component could reach outside the data
    // folder. Absolute names stay allowed, for the application's own save paths.
    if (!filename || archive::hasParentComponent(filename)) {
        if (filename)
            os::Printer::log("File name leaves its folder, not opened", filename, ELL_ERROR);
        return nullptr;
    }
    // The plain lookup comes first, so a name that opens directly is not taken apart as a nested
    // path.
    if (IReadFile* file = openFromArchivesOrDisk(filename))
        return file;
    return openNestedZipPath(filename);
}

// "dir/outer.zip/inner.zip/file.txt": the longest prefix that opens must be a ZIP file; each
// later component names an entry of the archive before it.
IReadFile* CFileSystem::openNestedZipPath(const char* filename)
{
    if (!filename)
        return nullptr;
    const core::stringc full(filename);
    core::stringc prefix(full);
    IReadFile* file = nullptr;
    // Cuts one component per round: for "a/b.zip/c/d.txt" it tries "a/b.zip/c", then "a/b.zip".
    // When no "/" is left, nothing along the path could be opened and the result is null.
    while (!file) {
        const std::size_t cut = prefix.rfind('/');
        if (cut == core::stringc::npos)
            return nullptr;
        prefix.erase(cut);
        file = openFromArchivesOrDisk(prefix.c_str());
    }
    // A prefix that opens but is no ZIP file ends the search; shorter prefixes are not tried after
    // it.
    if (!CZipReader::isValid(file)) {
        file->drop();
        return nullptr;
    }
    // Steps over the "/" behind the prefix: "dir/outer.zip" has 13 characters, so the first entry
    // name starts at 14. The prefix was cut at a "/", so this is at most the length of the full
    // name, which substr requires.
    std::size_t at = prefix.size() + 1;
    // Each level may inflate its entry into memory: the whole chain shares one entry's bound,
    // so archives nested in archives cannot multiply it.
    u32 chainLeft = CZipReader::DEFAULT_MAX_ENTRY_SIZE;
    while (true) {
        const std::size_t next = full.find('/', at);
        const core::stringc component =
            full.substr(at, next == core::stringc::npos ? core::stringc::npos : next - at);
        CZipReader* reader = new CZipReader(file, true, true, 0);
        // Has to be set before openFile(), which is where an entry may be inflated.
        reader->MaxEntrySize = chainLeft;
        // Only the newest link of the chain is held here: the outer file is let go once the reader
        // exists, and the reader once its entry is open.
        file->drop();
        file = reader->openFile(component.c_str());
        reader->drop();
        // Entries that are not held in memory cost nothing from the bound. The subtraction is
        // capped because chainLeft is unsigned: with 10 left, an entry of 4 leaves 6 and one of 12
        // leaves 0 instead of wrapping to a huge bound.
        if (file && file->isAllInMemory())
            chainLeft -= u32(file->getSize()) < chainLeft ? u32(file->getSize()) : chainLeft;
        // Ends either on a component that did not open, which returns null, or on the last
        // component, whose file is the result.
        if (!file || next == core::stringc::npos)
            return file;
        at = next + 1;
    }
}

IReadFile* CFileSystem::createMemoryReadFile(void* memory, s32 len, const char* fileName,
                                             bool deleteMemoryWhenDropped)
{
    // With deleteMemoryWhenDropped set, the block is released with delete[], so it must have been
    // allocated as an array of u8.
    if (!memory)
        return nullptr;
    return io::createMemoryReadFile(memory, len, fileName, deleteMemoryWhenDropped);
}

IWriteFile* CFileSystem::createAndWriteFile(const char* filename, bool append)
{
    return createWriteFile(filename, append);
}

bool CFileSystem::existFile(const char* filename) const
{
    // What createAndOpenFile refuses does not exist.
    if (!filename || archive::hasParentComponent(filename))
        return false;
    // Asks in the same order as openFromArchivesOrDisk(), but looks entries up without opening
    // them.
    for (CZipReader* zip : ZipFileSystems)
        if (zip->findFile(filename) >= 0)
            return true;
    for (CPakReader* pak : PakFileSystems)
        if (pak->findFile(filename) >= 0)
            return true;
    for (CUnZipReader* folder : UnZipFileSystems)
        if (folder->findFile(filename) >= 0)
            return true;
    // The disk is probed by a real open, so the name map and working directory apply, and a folder
    // or device counts as not existing. The temporary pointer closes the file again at once.
    return open(filename, "rb") != nullptr;
}

bool CFileSystem::existFile(const core::stringc& filename) const
{
    return existFile(filename.c_str());
}

// ---- XML ---------------------------------------------------------------------------------

namespace {

// Opens the name, hands the file to `create` and lets the file go: a reader has read what it
// needs at creation.
template <class Reader>
Reader* readerOverNamedFile(IFileSystem* fs, const char* filename,
                            Reader* (*create)(IReadFile*))
{
    // The call is virtual, so a derived file system that opens names in its own way also serves
    // the XML readers.
    IReadFile* file = fs->createAndOpenFile(filename);
    if (!file)
        return nullptr;
    Reader* reader = create(file);
    file->drop();
    return reader;
}

} // namespace

IXMLReader* CFileSystem::createXMLReader(const char* filename)
{
    return readerOverNamedFile<IXMLReader>(this, filename, createIXMLReader);
}

IXMLReader* CFileSystem::createXMLReader(IReadFile* file)
{
    return file ? createIXMLReader(file) : nullptr;
}

IXMLReaderUTF8* CFileSystem::createXMLReaderUTF8(const char* filename)
{
    return readerOverNamedFile<IXMLReaderUTF8>(this, filename, createIXMLReaderUTF8);
}

IXMLReaderUTF8* CFileSystem::createXMLReaderUTF8(IReadFile* file)
{
    return file ? createIXMLReaderUTF8(file) : nullptr;
}

IXMLWriter* CFileSystem::createXMLWriter(const char* filename)
{
    // Opened without append: an existing file of that name is overwritten. The reference held here
    // is dropped once the writer has been made over the file.
    IWriteFile* file = createAndWriteFile(filename, false);
    if (!file)
        return nullptr;
    IXMLWriter* writer = createXMLWriter(file);
    file->drop();
    return writer;
}

IXMLWriter* CFileSystem::createXMLWriter(IWriteFile* file)
{
    return io::createXMLWriter(file);
}

IAttributes* CFileSystem::createEmptyAttributes(video::IVideoDriver* driver)
{
    return new CAttributes(driver);
}

// ---- Archives ------------------------------------------------------------------------------

bool CFileSystem::addZipFileArchive(const char* filename, bool ignoreCase, bool ignorePaths,
                                    u32 poolSize)
{
    // The archive's own name takes the full lookup, so an archive may itself lie inside one added
    // earlier.
    IReadFile* file = createAndOpenFile(filename);
    if (!file)
        return false;
    CZipReader* zip = new CZipReader(file, ignoreCase, ignorePaths, poolSize);
    // Marks readers that sit in the list; the short-lived ones in openNestedZipPath() do not get
    // this flag.
    zip->Flags |= CZipReader::EF_REGISTERED;
    ZipFileSystems.push_back(zip);
    file->drop();
    return true;
}

bool CFileSystem::addPakFileArchive(const char* filename, bool ignoreCase, bool ignorePaths)
{
    IReadFile* file = createAndOpenFile(filename);
    if (!file)
        return false;
    PakFileSystems.push_back(new CPakReader(file, ignoreCase, ignorePaths));
    file->drop();
    return true;
}

bool CFileSystem::addFolderFileArchive(const char* filename, bool ignoreCase, bool ignorePaths)
{
    const core::stringc folder(filename ? filename : "");
    // A folder already in the list is refused with false, so the same text is not searched twice.
    // The ZIP and PAK functions make no such check.
    for (CUnZipReader* existing : UnZipFileSystems)
        if (existing->getFolder() == folder)
            return false;
    UnZipFileSystems.push_back(new CUnZipReader(this, folder.c_str(), ignoreCase, ignorePaths));
    return true;
}

bool CFileSystem::removeFileArchive(const char* filename)
{
    // Removes at most one archive per call, searching ZIP, then PAK, then folders. ZIP and PAK
    // archives are matched by the name of the file they were opened from, folders by their folder
    // text. Returning right after the erase keeps the index valid.
    const core::stringc name(filename ? filename : "");
    for (std::size_t i = 0; i < ZipFileSystems.size(); ++i) {
        if (name == ZipFileSystems[i]->getArchiveFile()->getFileName()) {
            ZipFileSystems[i]->drop();
            ZipFileSystems.erase(ZipFileSystems.begin() + long(i));
            return true;
        }
    }
    for (std::size_t i = 0; i < PakFileSystems.size(); ++i) {
        if (name == PakFileSystems[i]->getArchiveFile()->getFileName()) {
            PakFileSystems[i]->drop();
            PakFileSystems.erase(PakFileSystems.begin() + long(i));
            return true;
        }
    }
    for (std::size_t i = 0; i < UnZipFileSystems.size(); ++i) {
        if (name == UnZipFileSystems[i]->getFolder()) {
            UnZipFileSystems[i]->drop();
            UnZipFileSystems.erase(UnZipFileSystems.begin() + long(i));
            return true;
        }
    }
    return false;
}

void CFileSystem::clear()
{
    dropAll(ZipFileSystems);
    dropAll(PakFileSystems);
    dropAll(UnZipFileSystems);
}

u32 CFileSystem::releaseUnusedPoolHandles()
{
    // Sums over the ZIP readers, as they are the archives created with a handle pool.
    u32 released = 0;
    for (CZipReader* zip : ZipFileSystems)
        released += zip->releaseUnusedPoolHandles();
    return released;
}

u32 CFileSystem::releaseUnusedPoolHandles(const char* archiveName)
{
    const core::stringc name(archiveName ? archiveName : "");
    // The first archive with this name answers; 0 means either no such archive or nothing to
    // release.
    for (CZipReader* zip : ZipFileSystems)
        if (name == zip->getArchiveFile()->getFileName())
            return zip->releaseUnusedPoolHandles();
    return 0;
}

// ---- The file-name map ---------------------------------------------------------------------

bool CFileSystem::addObfuscationFileMap(const char* mapFile, u8 key, const core::stringc& prefix)
{
    IReadFile* file = createAndOpenFile(mapFile);
    if (!file)
        return false;
    const s32 size = file->getSize();
    // One byte more than the file needs, so that the buffer has an element even for an empty file.
    // What follows relies on the count really read, not on the size announced.
    std::vector<u8> bytes(std::size_t(size > 0 ? size : 0) + 1, 0);
    const s32 got = size > 0 ? file->read(bytes.data(), u32(size)) : 0;
    file->drop();
    const std::size_t length = got > 0 ? std::size_t(got) : 0;
    // Must come before the marker test, because the marker is scrambled together with the text.
    unscrambleFileMap(bytes.data(), length, key);

    const std::size_t markerLength = obscuring::FileMapMarkerLength;
    // The marker at the end shows that the key fits and the file is complete; otherwise the map
    // stays untouched. The length is tested first, since the unsigned subtraction would wrap for a
    // shorter file.
    if (length < markerLength ||
        std::memcmp(&bytes[length - markerLength], obscuring::FileMapMarker, markerLength) != 0)
        return false;
    const core::stringc text(reinterpret_cast<const char*>(bytes.data()), length - markerLength);
    std::size_t at = 0;
    while (true) {
        // Each line reads "target:name". For "a.bin:img/x.png\nb.bin:..." the colon is at 5 and
        // the line end at 15, giving target "a.bin" and name "img/x.png"; the next round starts at
        // 16.
        const std::size_t colon = text.find(':', at);
        if (colon == core::stringc::npos)
            break;
        std::size_t end = text.find('\n', colon + 1);
        if (end == core::stringc::npos)
            end = text.size();
        const core::stringc target = text.substr(at, colon - at);
        // A name that is already mapped gets the newer target. The prefix is joined as it stands,
        // so it must bring its own "/" at the end.
        if (archive::isConfinedRelativePath(target.c_str()))
            ObfuscationMap[text.substr(colon + 1, end - colon - 1)] = prefix + target;
        at = end + 1;
        if (at > text.size())
            break;
    }
    return true;
}

// ---- Names and directories -----------------------------------------------------------------

bool CFileSystem::changeWorkingDirectoryTo(const char* newDirectory)
{
    // A text of 1023 characters is the longest that fits with its terminating zero.
    if (!newDirectory || std::strlen(newDirectory) >= sizeof(WorkingDirectory))
        return false;
    if (newDirectory[0] == '/') {
        // The text is changed only after chdir succeeded, so that it and the process's directory
        // keep naming the same place.
        if (chdir(newDirectory) != 0)
            return false;
        std::strcpy(WorkingDirectory, newDirectory);
        return true;
    }
    // A relative directory is found from the current one, and disk names are put under the
    // text kept here: keeping "data" itself would send "x" to "data/data/x" from inside it. The
    // text kept is the absolute directory reached; when that does not fit, the old directory
    // is taken back.
    const int previous = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (previous < 0)
        return false;
    bool changed = chdir(newDirectory) == 0;
    if (changed) {
        char reached[sizeof(WorkingDirectory)];
        // getcwd fails when the path with its terminating zero exceeds the buffer. The process has
        // already moved by then, so it goes back through the descriptor taken before the change.
        if (getcwd(reached, sizeof(reached))) {
            std::strcpy(WorkingDirectory, reached);
        } else {
            changed = false;
            if (fchdir(previous) != 0)
                os::Printer::log("Cannot return to the previous working directory", ELL_ERROR);
        }
    }
    ::close(previous);
    return changed;
}

core::stringc CFileSystem::getAbsolutePath(const core::stringc& filename) const
{
    // Without a working directory the path stays relative to the process's own directory.
    if ((!filename.empty() && filename[0] == '/') || !WorkingDirectory[0])
        return filename;
    // A plain join: with "/data", "a/../b" becomes "/data/a/../b". The text is known to be
    // non-empty here, which back() needs.
    core::stringc result(WorkingDirectory);
    if (result.back() != '/')
        result += "/";
    return result + filename;
}

core::stringc CFileSystem::getFileDir(const core::stringc& filename) const
{
    // Both kinds of slash count: "a/b.txt" gives "a". A bare name gives ".", so the result can be
    // used as a folder.
    const std::size_t sep = filename.find_last_of("/\\");
    if (sep == core::stringc::npos)
        return ".";
    return filename.substr(0, sep);
}

core::stringc CFileSystem::getFileBasename(const core::stringc& filename,
                                           bool keepExtension) const
{
    const std::size_t sep = filename.find_last_of("/\\");
    const std::size_t dot = filename.rfind('.');
    const std::size_t start = sep == core::stringc::npos ? 0 : sep + 1;
    std::size_t end = filename.size();
    // The dot must lie in the last component: in "v1.2/readme" the dot at 2 is before the start at
    // 5, so nothing is cut. Only the last extension goes: "b.tar.gz" gives "b.tar".
    if (!keepExtension && dot != core::stringc::npos && dot >= start)
        end = dot;
    return end > start ? filename.substr(start, end - start) : core::stringc();
}

IFileList* CFileSystem::createFileList() const
{
    return new CFileList();
}

// The most entries one folder listing holds.
static const size_t MaxListedEntries = 65536;

IFileList* CFileSystem::createFileList(const char* folder) const
{
    // Takes relative folders only; an empty one stands for the working directory itself.
    if (!folder || folder[0] == '/' || folder[0] == '\\' || archive::hasParentComponent(folder))
        return nullptr;
    const core::stringc path = folder[0]                ? getAbsolutePath(folder)
                               : WorkingDirectory[0] ? core::stringc(WorkingDirectory)
                                                     : core::stringc(".");
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return nullptr;
    std::vector<CFileList::FileEntry, core::SAllocator<CFileList::FileEntry>> entries;
    while (const dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        // A symbolic link could lead out of the data folder: it is not listed. A listing stops
        // at MaxListedEntries.
        struct stat info;
        // lstat looks at the entry itself where stat would follow a link. An entry deleted since
        // readdir returned it fails here and is skipped.
        if (lstat((path + "/" + e->d_name).c_str(), &info) != 0 || S_ISLNK(info.st_mode))
            continue;
        if (entries.size() >= MaxListedEntries)
            break;
        CFileList::FileEntry entry;
        entry.Name = e->d_name;
        entry.isDirectory = S_ISDIR(info.st_mode);
        entries.push_back(entry);
    }
    closedir(dir);
    // readdir gives entries in no fixed order; sorting makes listings repeatable.
    std::stable_sort(entries.begin(), entries.end());
    // Added after the sort so that it stays in front. The top folder gets no "..", which would
    // lead out of it.
    if (folder[0]) {
        CFileList::FileEntry up;
        up.Name = "..";
        up.isDirectory = true;
        entries.insert(entries.begin(), up);
    }
    return new CFileList(folder, std::move(entries));
}

IFileSystem* createFileSystem()
{
    // The caller owns the object. Creating it also clears the working-directory text that all file
    // systems share.
    return new CFileSystem();
}

} // namespace io
} // namespace vantry
