// fuzz_seeds <folder>: writes every registered seed corpus into <folder>/<fuzz target>/.
#include "fuzz/seeds/SeedRegistry.h"

#include <cstdio>
#include <sys/stat.h>
#include <utility>

namespace ov {
namespace fuzz {

namespace {

struct SEntry
{
    std::string target;
    std::function<void(SeedSink&)> write;
};

// The list is created on first use, because the seed writers register from other files during
// static initialisation, whose order across files is not fixed.
std::vector<SEntry>& Writers()
{
    static std::vector<SEntry> writers;
    return writers;
}

} // namespace

// Only stores the callback; it runs later from main. Several writers may name one target and then
// share its folder, so their seed names must differ.
SSeedWriter::SSeedWriter(const char* target, std::function<void(SeedSink&)> write)
{
    Writers().push_back({target, std::move(write)});
}

bool SeedSink::add(const std::string& name, const std::vector<unsigned char>& bytes)
{
    const std::string path = m_folder + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", path.c_str());
        return false;
    }
    // Closing comes after the write result is kept, so the file is closed even after a short
    // write; a failed flush on close also counts as failure.
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

bool SeedSink::add(const std::string& name, const std::string& bytes)
{
    return add(name, std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

} // namespace fuzz
} // namespace ov

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    int failures = 0;
    for (const ov::fuzz::SEntry& e : ov::fuzz::Writers()) {
        const std::string folder = std::string(argv[1]) + "/" + e.target;
        // Creates one level, so the folder given on the command line must exist. A target folder
        // that is already there is kept.
        mkdir(folder.c_str(), 0755);
        ov::fuzz::SeedSink sink(folder);
        e.write(sink);
    }
    return failures;
}
