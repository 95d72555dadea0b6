// upgradesfile <output> [total points]: writes a sample upgrades save "upgrades.dat" (owned
// upgrades and collected upgrade objects of three levels) for the sample data and manual tests.
#include "tools/upgradesfile/lib/UpgradesFileWriter.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: upgradesfile <output> [total points]\n");
        return 2;
    }
    upgradesfile::SUpgradesSave save = upgradesfile::SampleSave();
    if (argc == 3)
        save.total = static_cast<int32_t>(std::strtol(argv[2], nullptr, 10));
    if (!upgradesfile::WriteFileBytes(argv[1], upgradesfile::WriteUpgradesFile(save))) {
        std::fprintf(stderr, "upgradesfile: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
