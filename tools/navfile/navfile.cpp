// navfile: writes the sample collision and navigation data as raw records.
//   navfile room <out>      the sample room's collision record (component type 9 body)
//   navfile lcorridor <out> the L-shaped corridor's navigation-mesh record (type 59 body)
//   navfile strip <x0> <x1> <quads> <out>  a straight strip mesh
#include "tools/navfile/lib/NavWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int Save(const std::vector<std::uint8_t>& bytes, const char* path)
{
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "navfile: cannot write %s\n", path);
        return 1;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) {
        std::fprintf(stderr, "navfile: write to %s failed\n", path);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "room") == 0)
        return Save(navfile::WriteCollisionRecord(navfile::SampleRoom()), argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "lcorridor") == 0)
        return Save(navfile::WriteNavMeshRecord(navfile::SampleLCorridor()), argv[2]);
    if (argc == 6 && std::strcmp(argv[1], "strip") == 0) {
        const int quads = std::atoi(argv[4]);
        if (quads < 1 || quads > 8000) {
            std::fprintf(stderr, "navfile: quads must be 1 to 8000\n");
            return 1;
        }
        return Save(navfile::WriteNavMeshRecord(navfile::SampleStrip(std::strtof(argv[2], nullptr),
                                                                     std::strtof(argv[3], nullptr), quads)),
                    argv[5]);
    }
    std::fprintf(stderr, "usage: navfile room|lcorridor <out> | navfile strip <x0> <x1> <quads> <out>\n");
    return 2;
}
