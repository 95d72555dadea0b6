// Files, archives and XML: reading every entry of a large ZIP archive (stored and deflated)
// against plain zlib on the same data; entries of a disk archive read through the file system
// against raw inflate of the same bytes and positional reads of the same ranges from the page
// cache; mounting an archive of 10,000 entries against reading its central directory alone and
// sorting the names. Each pair runs in the same program on the same inputs: compare their times.
#include "engine/core/heapsort.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CZipReader.h"
#include "engine/io/IXMLReader.h"
#include "tools/archive/ZipBuilder.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>
#if OV_HAVE_EXPAT
#include <expat.h>
#endif

namespace {

using namespace vantry;
using vantry::io::CZipReader;
using vantry::io::IFileSystem;
using vantry::io::IReadFile;
using vantry::io::IXMLReader;
using vantry::io::IXMLReaderUTF8;
using vantry::io::createFileSystem;
using vantry::io::createIXMLReader;
using vantry::io::createIXMLReaderUTF8;
using vantry::io::createMemoryReadFile;

// One pass over the entries yields 64 x 64 KiB = 4 MiB of unpacked data, the amount the throughput
// figures are based on.
const int EntryCount = 64;
const std::size_t EntrySize = 64 * 1024;

// The bytes depend on the index alone, so the archive builder and the zlib reference can each call
// this and work on identical data.
std::string entryData(int index)
{
    std::string s(EntrySize, '\0');
    u32 x = u32(index) * 2654435761u + 1;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A linear congruential step, wrapping at 32 bits. Its low bits repeat after short
        // periods, so the letter is taken from bit 16 upwards: 0 to 6, plus a shift of 0 to 2 that
        // changes every 512 bytes, which gives 'a' to 'i'. Every 64th byte gets no shift.
        x = x * 1103515245u + 12345u;
        // Text-like data: compressible, not trivially.
        s[i] = char('a' + ((x >> 16) % 7) + (i % 64 == 0 ? 0 : (i / 512) % 3));
    }
    return s;
}

// Built on the first call for each kind and kept for the whole process (slot 0 stored, slot 1
// deflated), so readers may point into the returned bytes without copying them.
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
    // The file reads the static archive bytes in place. The cast only meets the parameter's type;
    // the bytes must not be written, since later benchmarks use them too.
    IReadFile* file = createMemoryReadFile(const_cast<unsigned char*>(bytes.data()),
                                           long(bytes.size()), "bench.zip", false);
    CZipReader* reader = new CZipReader(file, true, true, 0);
    std::vector<char> out(EntrySize);
    // Every entry listed and read whole once, untimed: the bytes reported are the bytes read.
    bool whole = reader->getFileCount() == u32(EntryCount);
    // A wrong entry count skips this loop altogether, and the first entry that fails ends it.
    for (u32 i = 0; whole && i < reader->getFileCount(); ++i) {
        IReadFile* entry = reader->openFile(s32(i));
        whole = entry != nullptr && entry->read(out.data(), u32(out.size())) == s32(EntrySize);
        if (entry)
            entry->drop();
    }
    // There is no return here: after SkipWithError the timed loop below runs zero times, and
    // control still reaches the drops at the end. That is also why the timed loop can use each
    // entry without a null check.
    if (!whole)
        state.SkipWithError("the archive's entries were not all read whole");
    for (auto _ : state) {
        for (u32 i = 0; i < reader->getFileCount(); ++i) {
            // Opening and dropping the entry are timed along with the read, so the figure is the
            // full cost of getting at an entry, not of decompression alone.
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
        // compressBound gives the worst-case length, so compress cannot run out of room; it then
        // writes the real length back into size, and the buffer is cut to that.
        uLongf size = compressBound(uLong(data.size()));
        std::vector<unsigned char> p(size);
        compress(p.data(), &size, reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()));
        p.resize(size);
        packed.push_back(std::move(p));
    }
    std::vector<unsigned char> out(EntrySize);
    for (auto _ : state) {
        for (const std::vector<unsigned char>& p : packed) {
            // Set again for every stream, because uncompress takes the buffer's capacity through
            // this variable and overwrites it with the length produced.
            uLongf size = uLongf(out.size());
            benchmark::DoNotOptimize(uncompress(out.data(), &size, p.data(), uLong(p.size())));
        }
    }
    state.SetBytesProcessed(state.iterations() * EntryCount * s64(EntrySize));
}
BENCHMARK(BM_ZlibUncompressSameData);

// ---- Disk archives through the file system -------------------------------------------------

u32 le32(const unsigned char* p)
{
    // Assembled byte by byte, so neither the alignment of the pointer nor the byte order of the
    // machine matters: 50 4B 03 04 reads as 0x04034B50.
    return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}

// The names and ranges are parallel, one of each per entry. The bytes equal the file's content, so
// a range's offset serves both as an index into memory (the inflate reference) and as a position
// in the file (the pread reference).
struct SDiskArchive
{
    std::string path;
    std::vector<unsigned char> bytes;
    std::vector<std::string> names;
    std::vector<std::pair<u32, u32>> ranges; // data offset and compressed size, file order
};

// The archive written to the temporary folder once; its entries' ranges come from the local
// headers (no extra fields, no descriptors in these archives).
const SDiskArchive& diskArchive(bool deflate)
{
    static SDiskArchive built[2];
    SDiskArchive& a = built[deflate ? 1 : 0];
    // An empty path marks a slot not yet built. The first call in a process writes the file
    // afresh, and later calls return the same object.
    if (a.path.empty()) {
        a.bytes = archive(deflate);
        a.path = std::string("/tmp/ov_bench_") + (deflate ? "deflated" : "stored") + ".zip";
        std::FILE* f = std::fopen(a.path.c_str(), "wb");
        std::fwrite(a.bytes.data(), 1, a.bytes.size(), f);
        std::fclose(f);
        // Walks from one local header to the next and ends at the first other signature, which is
        // where the central directory begins.
        for (std::size_t at = 0; le32(&a.bytes[at]) == 0x04034B50;) {
            const u32 size = le32(&a.bytes[at + 18]);
            const u32 nameLength = u32(a.bytes[at + 26] | (a.bytes[at + 27] << 8));
            a.names.emplace_back(reinterpret_cast<const char*>(&a.bytes[at + 30]), nameLength);
            // The name follows the 30 fixed bytes and the data follows the name. For a stored
            // "entry0" at 0, the data starts at 30 + 6 = 36 and the next header is at 36 + 65536 =
            // 65572.
            const u32 data = u32(at) + 30 + nameLength;
            a.ranges.emplace_back(data, size);
            at = data + size;
        }
    }
    return a;
}

// Reads each entry by its name through a mounted archive, where readEveryEntry goes by index in
// memory; the difference takes in name lookup and disk file access.
void readThroughFileSystem(benchmark::State& state, bool deflate)
{
    const SDiskArchive& a = diskArchive(deflate);
    IFileSystem* fs = createFileSystem();
    fs->grab();
    fs->addZipFileArchive(a.path.c_str(), true, true, 0);
    std::vector<char> out(EntrySize);
    // Every entry found and read whole once, untimed: the bytes reported are the bytes read.
    bool whole = true;
    // After a failure the remaining names are still opened and dropped, but no longer read, since
    // the test stops at the false flag.
    for (const std::string& name : a.names) {
        IReadFile* entry = fs->createAndOpenFile(name.c_str());
        whole = whole && entry != nullptr && entry->read(out.data(), u32(out.size())) == s32(EntrySize);
        if (entry)
            entry->drop();
    }
    if (!whole)
        state.SkipWithError("the mounted archive's entries were not all read whole");
    for (auto _ : state) {
        for (const std::string& name : a.names) {
            IReadFile* entry = fs->createAndOpenFile(name.c_str());
            benchmark::DoNotOptimize(entry->read(out.data(), u32(out.size())));
            entry->drop();
        }
    }
    state.SetBytesProcessed(state.iterations() * s64(a.names.size()) * s64(EntrySize));
    fs->drop();
}

void BM_FsZipDeflatedEntries(benchmark::State& state)
{
    readThroughFileSystem(state, true);
}
BENCHMARK(BM_FsZipDeflatedEntries);

// Reference: raw inflate (the same one-call inflation) of the same compressed bytes in memory.
void BM_RawInflateSameBytes(benchmark::State& state)
{
    const SDiskArchive& a = diskArchive(true);
    std::vector<unsigned char> out(EntrySize);
    for (auto _ : state) {
        for (const std::pair<u32, u32>& r : a.ranges) {
            z_stream z = {};
            z.next_in = const_cast<unsigned char*>(&a.bytes[r.first]);
            z.avail_in = r.second;
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            // ZIP entries hold bare deflate data without zlib's header and checksum. A negative
            // window size tells zlib to expect that; with the positive value it would look for a
            // header and report a data error.
            inflateInit2(&z, -MAX_WBITS);
            // Z_FINISH asks for the whole stream in one call, which works because the output
            // buffer holds exactly one unpacked entry.
            benchmark::DoNotOptimize(inflate(&z, Z_FINISH));
            inflateEnd(&z);
        }
    }
    state.SetBytesProcessed(state.iterations() * s64(a.ranges.size()) * s64(EntrySize));
}
BENCHMARK(BM_RawInflateSameBytes);

void BM_FsZipStoredEntries(benchmark::State& state)
{
    readThroughFileSystem(state, false);
}
BENCHMARK(BM_FsZipStoredEntries);

// Reference: the same byte ranges read from the page cache with pread on one descriptor.
void BM_PreadSameRanges(benchmark::State& state)
{
    const SDiskArchive& a = diskArchive(false);
    // Opened once, outside the timing, so only the reads are measured. Each pread carries its own
    // offset and needs no seek. A stored range is as long as its entry, 65536 bytes, and just
    // fills the buffer.
    const int fd = ::open(a.path.c_str(), O_RDONLY);
    std::vector<char> out(EntrySize);
    for (auto _ : state)
        for (const std::pair<u32, u32>& r : a.ranges)
            benchmark::DoNotOptimize(::pread(fd, out.data(), r.second, off_t(r.first)));
    state.SetBytesProcessed(state.iterations() * s64(a.ranges.size()) * s64(EntrySize));
    ::close(fd);
}
BENCHMARK(BM_PreadSameRanges);

// An archive of 10,000 small stored entries in folders, names in no particular order.
const std::string& manyEntryArchive()
{
    static std::string path;
    if (path.empty()) {
        ov::tools::ZipBuilder builder;
        for (int i = 0; i < 10000; ++i) {
            // Multiplying by an odd number modulo 2^32 maps different indices to different values,
            // so no two names collide. Index 0 gives data/level0/item_0.txt with 64 bytes; index 1
            // gives 2654435761, hence level3 and 64 + 161 = 225 bytes.
            const u32 h = u32(i) * 2654435761u;
            builder.add({"data/level" + std::to_string(h % 13) + "/item_" + std::to_string(h) +
                             ".txt",
                         std::string(64 + h % 200, char('a' + i % 26)), false, false, ""});
        }
        const std::vector<unsigned char> bytes = builder.finish();
        path = "/tmp/ov_bench_many.zip";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

void BM_MountArchive10000(benchmark::State& state)
{
    const std::string& path = manyEntryArchive();
    // A trial mount outside the timing: an archive listed only in part would mount faster and give
    // a misleading figure.
    CZipReader* whole = new CZipReader(path.c_str(), true, true, 0);
    const bool listed = whole->getFileCount() == 10000u;
    whole->drop();
    if (!listed) {
        state.SkipWithError("the archive's 10,000 entries were not all listed");
        return;
    }
    for (auto _ : state) {
        // One pass is a complete mount from the path, including opening the file and releasing
        // everything again.
        CZipReader* reader = new CZipReader(path.c_str(), true, true, 0);
        benchmark::DoNotOptimize(reader->getFileCount());
        reader->drop();
    }
}
BENCHMARK(BM_MountArchive10000)->Unit(benchmark::kMillisecond);

// Reference: open the file, read its central directory in one read and sort its names.
void BM_CentralDirectoryNamesSorted10000(benchmark::State& state)
{
    const std::string& path = manyEntryArchive();
    CZipReader* whole = new CZipReader(path.c_str(), true, true, 0);
    const bool listed = whole->getFileCount() == 10000u;
    whole->drop();
    if (!listed) {
        state.SkipWithError("the archive's 10,000 entries were not all listed");
        return;
    }
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        const off_t size = ::lseek(fd, 0, SEEK_END);
        // The end record is 22 bytes long and is the last thing in the file when the archive has
        // no comment. It holds the directory's size at 12 and its offset at 16.
        unsigned char end[22];
        ::pread(fd, end, 22, size - 22);
        const u32 dirSize = le32(end + 12), dirOffset = le32(end + 16);
        std::vector<unsigned char> dir(dirSize);
        ::pread(fd, dir.data(), dirSize, dirOffset);
        ::close(fd);
        std::vector<std::string> names;
        // The bound is tested before the signature, so a header is only looked at when its 46
        // fixed bytes lie inside the buffer.
        for (std::size_t at = 0; at + 46 <= dir.size() && le32(&dir[at]) == 0x02014B50;) {
            const u32 n = u32(dir[at + 28] | (dir[at + 29] << 8));
            names.emplace_back(reinterpret_cast<const char*>(&dir[at + 46]), n);
            // Steps over the fixed part, the name, the extra field and the comment. For
            // data/level0/item_0.txt, 22 characters with neither extra field nor comment, that is
            // 46 + 22 = 68 bytes.
            at += 46u + n + u32(dir[at + 30] | (dir[at + 31] << 8)) +
                  u32(dir[at + 32] | (dir[at + 33] << 8));
        }
        std::sort(names.begin(), names.end());
        benchmark::DoNotOptimize(names.data());
    }
}
BENCHMARK(BM_CentralDirectoryNamesSorted10000)->Unit(benchmark::kMillisecond);

// ---- XML -----------------------------------------------------------------------------------

// A scene-like document of about 1 MB: nested elements with attributes, some text and comments.
const std::string& xmlDocument()
{
    static std::string doc;
    if (doc.empty()) {
        doc = "<?xml version=\"1.0\"?>\n<scene name=\"bench\">\n";
        // The size is tested before a node is added, so the document ends slightly above 1 MiB and
        // its last node is always complete.
        for (int i = 0; doc.size() < (1u << 20); ++i) {
            // Each round adds six attributes, four here and two on the float element. The escaped
            // characters in the file name and in the text give the readers entities to handle.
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

// One body for both character widths: the reader type and its factory are parameters, so the two
// benchmarks differ in nothing else.
template <class Reader>
void walkDocument(benchmark::State& state, Reader* (*create)(IReadFile*))
{
    const std::string& doc = xmlDocument();
    IReadFile* file = createMemoryReadFile(const_cast<char*>(doc.data()), long(doc.size()),
                                           "bench.xml", false);
    for (auto _ : state) {
        // The file object is shared by all passes, and the previous reader has moved its position;
        // without the rewind a later pass would not see the document from its start.
        file->seek(0, false);
        Reader* reader = create(file);
        int attributes = 0;
        while (reader->read())
            attributes += reader->getAttributeCount();
        benchmark::DoNotOptimize(attributes);
        reader->drop();
    }
    // Counts the bytes of the 8-bit source for the wide reader too, so the rates of all the XML
    // benchmarks compare directly.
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
        // Made and freed within each pass, as the engine's readers are, so that setup cost counts
        // on both sides.
        XML_Parser parser = XML_ParserCreate(nullptr);
        int attributes = 0;
        // The handlers are lambdas without captures, as a C callback requires, so the counter
        // reaches them through the user pointer.
        XML_SetUserData(parser, &attributes);
        // Expat passes names and values alternately, ended by a null pointer, hence the step of
        // two: a node element brings eight pointers and adds 4.
        XML_SetElementHandler(
            parser,
            [](void* user, const XML_Char*, const XML_Char** atts) {
                for (; *atts; atts += 2)
                    ++*static_cast<int*>(user);
            },
            [](void*, const XML_Char*) {});
        // The handler does nothing, but it makes expat deliver the text.
        XML_SetCharacterDataHandler(parser, [](void*, const XML_Char*, int) {});
        // The whole document goes in as one piece, and the final 1 marks it as the last.
        XML_Parse(parser, doc.data(), int(doc.size()), 1);
        benchmark::DoNotOptimize(attributes);
        XML_ParserFree(parser);
    }
    state.SetBytesProcessed(state.iterations() * s64(doc.size()));
}
BENCHMARK(BM_XmlExpatSameDocument);
#endif

} // namespace
