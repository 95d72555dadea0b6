// Seeds for the game archive and string-table fuzz targets, written by our own writers.
#include "fuzz/seeds/SeedRegistry.h"
#include "tools/ova/lib/OvaWriter.h"
#include "tools/ova/lib/StringTableWriter.h"

namespace {

// Makes archive and string-table inputs with the project's writers. The archive seeds hold plain,
// scrambled and disk-reference entries, or none at all. The string table comes back as three
// buffers, which are joined into one input behind two sizes that put16 writes low byte first, so
// 300 becomes 2C 01 and a size over 65535 would lose its upper bits.
void put16(std::vector<unsigned char>& out, std::size_t value)
{
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

const ov::fuzz::SSeedWriter OvaSeeds("fuzz_ova", [](ov::fuzz::SeedSink& sink) {
    ov::tools::OvaWriter writer;
    writer.addPlain("menu.bsprite", "plain entry");
    writer.addScrambled("Level.BIN", std::string(70, 'x') + "tail");
    writer.addDiskReference("missing.mp4", "videos/missing.mp4");
    writer.addPlain("empty", "");
    sink.add("three_kinds", writer.finish());
    sink.add("empty", ov::tools::OvaWriter().finish());
});

const ov::fuzz::SSeedWriter StringSeeds("fuzz_string_table", [](ov::fuzz::SeedSink& sink) {
    ov::tools::SStringTableFiles files;
    if (!ov::tools::writeStringTable(
            {{"STR_PLAY", "Play"}, {"STR_QUIT ", "Quit"}, {"STR_EMPTY", ""}}, files))
        return;
    std::vector<unsigned char> input;
    // Only two sizes are written; the names come last and take up whatever remains.
    put16(input, files.texts.size());
    put16(input, files.offsets.size());
    input.insert(input.end(), files.texts.begin(), files.texts.end());
    input.insert(input.end(), files.offsets.begin(), files.offsets.end());
    input.insert(input.end(), files.names.begin(), files.names.end());
    sink.add("three_strings", input);
});

} // namespace
