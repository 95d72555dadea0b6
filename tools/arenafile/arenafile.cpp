// arenafile: writes the arena's level file and objects library into a folder.
//   arenafile <folder> [soldiers grunts]
// Files: <folder>/arena.lvc and <folder>/arena_gol.bin.
#include "tools/arenafile/lib/ArenaWriter.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

bool ArenaWriteFile(const std::string& path, const unsigned char* data, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // A failed open marks the stream as failed and write then does nothing, so this one test
    // covers the open too.
    return static_cast<bool>(out);
}

} // namespace

// Exits with 2 for bad arguments, 1 when a file cannot be written and 0 once both are.
int main(int argc, char** argv)
{
    // argc counts the program name: 2 is the folder alone, 4 adds both counts, and one count
    // without the other is refused.
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: arenafile <folder> [soldiers grunts]\n");
        return 2;
    }
    arenafile::SArenaOptions options;
    if (argc == 4) {
        options.soldiers = std::atoi(argv[2]);
        options.grunts = std::atoi(argv[3]);
        if (options.soldiers < 0 || options.soldiers > 200 || options.grunts < 0 || options.grunts > 200) {
            std::fprintf(stderr, "arenafile: 0 to 200 soldiers and grunts\n");
            return 2;
        }
    }
    const arenafile::SArena arena = arenafile::WriteArena(options);
    const std::string folder = argv[1];
    // The folder must exist, as ofstream creates no directories. If the level fails the library is
    // not tried; if the library fails the level file stays.
    if (!ArenaWriteFile(folder + "/arena.lvc", arena.level.data(), arena.level.size()) ||
        !ArenaWriteFile(folder + "/arena_gol.bin", arena.library.data(), arena.library.size())) {
        std::fprintf(stderr, "arenafile: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
