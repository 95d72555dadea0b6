// trophyfile: writes an achievements save "trophy.dat" with the given rows done (and shown).
// Usage: trophyfile <output> [row ...]   rows 0 to 47; rows below 20 are also enabled.
#include "tools/trophyfile/lib/TrophyFileWriter.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: trophyfile <output> [row ...]\n");
        return 2;
    }
    ov::tools::STrophyFile file;
    for (int i = 2; i < argc; ++i) {
        char* end = nullptr;
        const long row = std::strtol(argv[i], &end, 10);
        // An empty argument leaves end at its start, and "12x" stops at the x; both are refused.
        // On overflow strtol returns a limit of long, which fails the range test.
        if (end == argv[i] || *end != '\0' || row < 0 || row >= ov::tools::STrophyFile::RECORDS) {
            std::fprintf(stderr, "trophyfile: not a row: %s\n", argv[i]);
            return 2;
        }
        ov::tools::STrophyRecord& r = file.records[std::size_t(row)];
        r.enabled = r.done = r.shown = 1;
    }
    // The output is opened only after every row has parsed, so a bad argument leaves an existing
    // file untouched.
    const std::vector<std::uint8_t> bytes = ov::tools::writeTrophyFile(file);
    std::FILE* f = std::fopen(argv[1], "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "trophyfile: cannot create %s\n", argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is tested first so that the file is closed even after a short write; its own failure
    // can report buffered data that never got out.
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "trophyfile: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
