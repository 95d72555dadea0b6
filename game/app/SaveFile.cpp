#include "game/app/SaveFile.h"

#include "engine/core/os.h"

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Makes a finished rename durable: the folder's entry is what a power loss would otherwise
// lose, leaving the old file or none.
bool SyncFolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

}  // namespace

bool WriteSaveFile(const std::string& path, const void* data, std::size_t size)
{
    const std::string temporary = path + ".tmp";
    // A temporary file left by a crash is removed first; the new one is created afresh and never
    // through a link, so a link planted in its place cannot redirect the write.
    unlink(temporary.c_str());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Cannot write save file '%s'", path.c_str());
        return false;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < size) {
        const ssize_t n = write(fd, bytes + done, size - done);
        if (n > 0)
            done += std::size_t(n);
        else
            ok = false;
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok && std::rename(temporary.c_str(), path.c_str()) == 0) {
        // The data are in the new file already; a failed folder sync is reported, not undone.
        if (!SyncFolderOf(path))
            vantry::os::Printer::logf(vantry::ELL_WARNING, "Cannot sync the folder of save file '%s'", path.c_str());
        return true;
    }
    vantry::os::Printer::logf(vantry::ELL_WARNING, "Cannot write save file '%s'", path.c_str());
    unlink(temporary.c_str());
    return false;
}

namespace {

// Reads at most `limit` bytes of the regular file at `path` into `out`; with `whole`, a larger
// file is refused instead. False (out empty) when it does not open, is no regular file, is
// refused or cannot be read.
bool ReadRegularFile(const std::string& path, std::vector<unsigned char>& out, std::size_t limit, bool whole)
{
    out.clear();
    // Without blocking: a FIFO or device in the file's place would otherwise hold the open until
    // someone writes to it. Only a regular file is read.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (!whole || std::size_t(st.st_size) <= limit);
    if (ok) {
        out.resize(std::min(std::size_t(st.st_size), limit));
        std::size_t done = 0;
        while (ok && done < out.size()) {
            const ssize_t n = read(fd, out.data() + done, out.size() - done);
            if (n > 0)
                done += std::size_t(n);
            else
                ok = false;
        }
    }
    close(fd);
    if (!ok)
        out.clear();
    return ok;
}

}  // namespace

bool ReadSaveFile(const std::string& path, std::vector<unsigned char>& out, std::size_t maxSize)
{
    return ReadRegularFile(path, out, maxSize, true);
}

bool ReadSaveFileStart(const std::string& path, std::vector<unsigned char>& out, std::size_t count)
{
    return ReadRegularFile(path, out, count, false);
}

bool ExistsSaveFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool RemoveSaveFile(const std::string& path)
{
    return std::remove(path.c_str()) == 0;
}

int RemoveStaleSaveTemporaries(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return 0;
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    int removed = 0;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".tmp") != 0)
            continue;
        const std::string path = prefix + name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(path.c_str()) == 0)
            ++removed;
    }
    closedir(dir);
    return removed;
}
