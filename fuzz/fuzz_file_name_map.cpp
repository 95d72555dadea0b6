// The scrambled file-name map over arbitrary bytes: the first byte is the key, the rest is the
// stored map, read by the file system from a scratch file; the names of the map are then
// looked up by opening a few of them.
#include "engine/core/InitSteps.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/IReadFile.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/ScratchFolder.h"

#include <cstdint>
#include <cstdio>
#include <string>

OV_FUZZ_TARGET(fuzz_file_name_map)
{
    static const bool initialised = vantry::init();
    (void)initialised;
    static const std::string folder = fuzzscratch::ScratchFolder("ov_fuzz_name_map");
    static const std::string path = folder + "fuzz.map";
    if (size < 1 || size > (64u << 10))
        return 0;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    } else {
        return 0;
    }
    // One file system for the whole run (the name map is shared by all file systems anyway).
    static vantry::io::IFileSystem* fs = vantry::io::createFileSystem();
    // The map only grows: without emptying it, entries of earlier inputs would decide what
    // this one opens (a finding could not be replayed alone) and the map would grow run
    // after run until the fuzzer's memory limit reports a leak that is none.
    vantry::io::CFileSystem::ObfuscationMap.clear();
    if (fs->addObfuscationFileMap(path.c_str(), data[0], (folder + "no_such_folder/").c_str())) {
        for (const char* name : {"levels/l01.lvc", "a", "", "../x", "menus.lvc"})
            if (vantry::io::IReadFile* file = fs->createAndOpenFile(name))
                file->drop();
    }
    return 0;
}
