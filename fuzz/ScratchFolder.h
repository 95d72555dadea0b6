// A scratch folder for the files a fuzz target writes (saves, settings, patches, files it reads
// back): under $TMPDIR when that is set, else in memory where the machine has /dev/shm, else under
// /tmp; removed with everything in it when the fuzzer exits, so that runs leave nothing behind.
// A target that saves empties it at the start of each input, so that no file of an earlier input
// decides what this one does and a finding replays from its input alone.
#pragma once

#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzzscratch {

inline std::string& ScratchPath()
{
    static std::string path;
    return path;
}

// Removes what `folder` (with its closing '/') holds, sub-folders too; keeps the folder itself.
// Links are removed, never followed.
inline void EmptyFolder(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = folder + name;
        struct stat info;
        if (lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            EmptyFolder(path + "/");
            rmdir(path.c_str());
        } else {
            unlink(path.c_str());
        }
    }
    closedir(dir);
}

// Empties the scratch folder, if one was made.
inline void EmptyScratchFolder()
{
    if (!ScratchPath().empty())
        EmptyFolder(ScratchPath());
}

inline void RemoveScratchFolder()
{
    const std::string& folder = ScratchPath();
    if (folder.empty())
        return;
    EmptyFolder(folder);
    rmdir(folder.c_str());
}

// The folder's path with its closing '/'; made on the first call (named after the target), the
// same path on later calls. Aborts when no place can hold it.
inline const std::string& ScratchFolder(const char* name)
{
    std::string& folder = ScratchPath();
    if (!folder.empty())
        return folder;
    std::string roots[] = {"", "/dev/shm/", "/tmp/"};
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp)
        roots[0] = std::string(tmp) + "/";
    for (const std::string& root : roots) {
        if (root.empty())
            continue;
        std::string templ = root + name + "-XXXXXX";
        if (mkdtemp(&templ[0]) != nullptr) {
            folder = templ + "/";
            std::atexit(RemoveScratchFolder);
            return folder;
        }
    }
    std::abort();
}

} // namespace fuzzscratch
