// A scratch folder for the files a fuzz target writes (saves, settings, patches): in memory where
// the machine has /dev/shm, else under /tmp, and removed with the files in it when the fuzzer
// exits, so that runs leave nothing behind. The folder holds files only, no sub-folders.
#pragma once

#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>

namespace fuzzscratch {

inline std::string& ScratchPath()
{
    static std::string path;
    return path;
}

inline void RemoveScratchFolder()
{
    const std::string& folder = ScratchPath();
    if (folder.empty())
        return;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                unlink((folder + name).c_str());
        }
        closedir(dir);
    }
    rmdir(folder.c_str());
}

// The folder's path with its closing '/'; made on the first call (named after the target), the
// same path on later calls. Aborts when neither place can hold it.
inline const std::string& ScratchFolder(const char* name)
{
    std::string& folder = ScratchPath();
    if (!folder.empty())
        return folder;
    for (const char* root : {"/dev/shm/", "/tmp/"}) {
        std::string templ = std::string(root) + name + "-XXXXXX";
        if (mkdtemp(&templ[0]) != nullptr) {
            folder = templ + "/";
            std::atexit(RemoveScratchFolder);
            return folder;
        }
    }
    std::abort();
}

} // namespace fuzzscratch
