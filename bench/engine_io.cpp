// Files, archives and XML: reading every entry of a large ZIP archive (stored and deflated)
// against plain zlib on the same data.
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CZipReader.h"
#include "tools/archive/ZipBuilder.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

namespace {

using namespace vantry;
using namespace vantry::io;

const int EntryCount = 64;
const std::size_t EntrySize = 64 * 1024;

std::string entryData(int index)
{
    std::string s(EntrySize, '\0');
    u32 x = u32(index) * 2654435761u + 1;
    for (std::size_t i = 0; i < s.size(); ++i) {
        x = x * 1103515245u + 12345u;
        // Text-like data: compressible, not trivially.
        s[i] = char('a' + ((x >> 16) % 7) + (i % 64 == 0 ? 0 : (i / 512) % 3));
    }
    return s;
}

const std::vector<unsigned char>& archive(bool deflate)
{
    static std::vector<unsigned char> built[2];
    std::vector<unsigned char>& a = built[deflate ? 1 : 0];
    if (a.empty()) {
        ov::tools::ZipBuilder builder;
        for (int i = 0; i < EntryCount; ++i)
            builder.add({"entry" + std::to_string(i), entryData(i), deflate, false, ""});
        a = builder.finish();
    }
    return a;
}

void readEveryEntry(benchmark::State& state, bool deflate)
{
    const std::vector<unsigned char>& bytes = archive(deflate);
    IReadFile* file = createMemoryReadFile(const_cast<unsigned char*>(bytes.data()),
                                           long(bytes.size()), "bench.zip", false);
    CZipReader* reader = new CZipReader(file, true, true, 0);
    std::vector<char> out(EntrySize);
    for (auto _ : state) {
        for (u32 i = 0; i < reader->getFileCount(); ++i) {
            IReadFile* entry = reader->openFile(s32(i));
            benchmark::DoNotOptimize(entry->read(out.data(), u32(out.size())));
            entry->drop();
        }
    }
    state.SetBytesProcessed(state.iterations() * EntryCount * s64(EntrySize));
    reader->drop();
    file->drop();
}

void BM_ZipReadStoredEntries(benchmark::State& state)
{
    readEveryEntry(state, false);
}
BENCHMARK(BM_ZipReadStoredEntries);

void BM_ZipReadDeflatedEntries(benchmark::State& state)
{
    readEveryEntry(state, true);
}
BENCHMARK(BM_ZipReadDeflatedEntries);

// The same data through zlib's own one-call uncompress (zlib-wrapped streams).
void BM_ZlibUncompressSameData(benchmark::State& state)
{
    std::vector<std::vector<unsigned char>> packed;
    for (int i = 0; i < EntryCount; ++i) {
        const std::string data = entryData(i);
        uLongf size = compressBound(uLong(data.size()));
        std::vector<unsigned char> p(size);
        compress(p.data(), &size, reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()));
        p.resize(size);
        packed.push_back(std::move(p));
    }
    std::vector<unsigned char> out(EntrySize);
    for (auto _ : state) {
        for (const std::vector<unsigned char>& p : packed) {
            uLongf size = uLongf(out.size());
            benchmark::DoNotOptimize(uncompress(out.data(), &size, p.data(), uLong(p.size())));
        }
    }
    state.SetBytesProcessed(state.iterations() * EntryCount * s64(EntrySize));
}
BENCHMARK(BM_ZlibUncompressSameData);

} // namespace
