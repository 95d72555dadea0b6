// menufile <out.lvc>: writes the demo menu's "menus.lvc" (header, records, end marker).
#include "tools/menufile/lib/DemoMenu.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: menufile <out.lvc>\n");
        return 2;
    }
    const std::vector<uint8_t> bytes = menufile::DemoMenuRecords();
    std::FILE* f = std::fopen(argv[1], "wb");
    // The null test comes first, so a file that failed to open never reaches fwrite; a short write
    // clears ok as well.
    const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered bytes may reach the disk only in fclose, so its failure counts as a failed write.
    if (f && std::fclose(f) != 0)
        return 1;
    if (!ok) {
        std::fprintf(stderr, "menufile: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("menufile: %zu bytes\n", bytes.size());
    return 0;
}
