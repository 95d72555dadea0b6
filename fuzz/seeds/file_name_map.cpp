// Seeds of the file-name map fuzz target: maps written in plain text, scrambled with the same
// code the masking tool uses, behind their key byte.
#include "engine/io/FileMapScrambler.h"
#include "engine/io/ObscuringKeys.h"
#include "fuzz/seeds/SeedRegistry.h"

#include <string>

namespace {

std::vector<unsigned char> Map(const std::string& lines, unsigned char key)
{
    std::string stored = lines + vantry::io::obscuring::FileMapMarker;
    vantry::io::scrambleFileMap(reinterpret_cast<vantry::u8*>(&stored[0]), stored.size(), key);
    std::vector<unsigned char> bytes{key};
    bytes.insert(bytes.end(), stored.begin(), stored.end());
    return bytes;
}

const ov::fuzz::SSeedWriter NameMapSeeds("fuzz_file_name_map", [](ov::fuzz::SeedSink& sink) {
    sink.add("two_names", Map("hidden.bin:levels/l01.lvc\nother.bin:menus.lvc\n", 0x33));
    sink.add("escaping_target", Map("../secret.txt:a\n/abs:b", 0x00));
    sink.add("empty", Map("", 0xFF));
});

} // namespace
