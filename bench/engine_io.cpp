// Files, archives and XML: reading every entry of a large ZIP archive (stored and deflated)
// against plain zlib on the same data.
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CZipReader.h"
#include "engine/io/IXMLReader.h"
#include "tools/archive/ZipBuilder.h"

#include <benchmark/benchmark.h>
#include <zlib.h>
#if OV_HAVE_EXPAT
#include <expat.h>
#endif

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

// ---- XML -----------------------------------------------------------------------------------

// A scene-like document of about 1 MB: nested elements with attributes, some text and comments.
const std::string& xmlDocument()
{
    static std::string doc;
    if (doc.empty()) {
        doc = "<?xml version=\"1.0\"?>\n<scene name=\"bench\">\n";
        for (int i = 0; doc.size() < (1u << 20); ++i) {
            doc += "\t<node type=\"mesh\" id=\"" + std::to_string(i) +
                   "\" pos=\"1.5, -2.25, 300\" file=\"models/a&amp;b.bdae\">\n";
            doc += "\t\t<!-- node " + std::to_string(i) + " -->\n";
            doc += "\t\t<float name=\"Scale\" value=\"1.25\" />\n";
            doc += "\t\t<text>caf&lt;e</text>\n\t</node>\n";
        }
        doc += "</scene>\n";
    }
    return doc;
}

template <class Reader>
void walkDocument(benchmark::State& state, Reader* (*create)(IReadFile*))
{
    const std::string& doc = xmlDocument();
    IReadFile* file = createMemoryReadFile(const_cast<char*>(doc.data()), long(doc.size()),
                                           "bench.xml", false);
    for (auto _ : state) {
        file->seek(0, false);
        Reader* reader = create(file);
        int attributes = 0;
        while (reader->read())
            attributes += reader->getAttributeCount();
        benchmark::DoNotOptimize(attributes);
        reader->drop();
    }
    state.SetBytesProcessed(state.iterations() * s64(doc.size()));
    file->drop();
}

void BM_XmlEngineReader8Bit(benchmark::State& state)
{
    walkDocument<IXMLReaderUTF8>(state, createIXMLReaderUTF8);
}
BENCHMARK(BM_XmlEngineReader8Bit);

void BM_XmlEngineReaderWide(benchmark::State& state)
{
    walkDocument<IXMLReader>(state, createIXMLReader);
}
BENCHMARK(BM_XmlEngineReaderWide);

#if OV_HAVE_EXPAT
void BM_XmlExpatSameDocument(benchmark::State& state)
{
    const std::string& doc = xmlDocument();
    for (auto _ : state) {
        XML_Parser parser = XML_ParserCreate(nullptr);
        int attributes = 0;
        XML_SetUserData(parser, &attributes);
        XML_SetElementHandler(
            parser,
            [](void* user, const XML_Char*, const XML_Char** atts) {
                for (; *atts; atts += 2)
                    ++*static_cast<int*>(user);
            },
            [](void*, const XML_Char*) {});
        XML_SetCharacterDataHandler(parser, [](void*, const XML_Char*, int) {});
        XML_Parse(parser, doc.data(), int(doc.size()), 1);
        benchmark::DoNotOptimize(attributes);
        XML_ParserFree(parser);
    }
    state.SetBytesProcessed(state.iterations() * s64(doc.size()));
}
BENCHMARK(BM_XmlExpatSameDocument);
#endif

} // namespace
