// ovsampledata: builds the sample data set from the readable sources.
//   ovsampledata <sources (the repository's data/)> <data folder to fill>
#include "tools/sampledata/lib/SampleData.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ovsampledata <data sources> <data folder>\n");
        return 2;
    }
    sampledata::SOptions options;
    options.SourceDir = argv[1];
    options.OutDir = argv[2];
    std::string error;
    std::vector<std::string> written;
    if (!sampledata::WriteSampleData(options, error, &written)) {
        std::fprintf(stderr, "ovsampledata: %s\n", error.c_str());
        return 1;
    }
    std::printf("ovsampledata: %zu files written into %s\n", written.size(), argv[2]);
    return 0;
}
