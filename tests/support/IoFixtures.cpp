/*
 * Moves test bytes into and out of the engine's file classes and the disk, and captures the
 * engine's log. Memory files get their own copy of the bytes, and readers return plain containers,
 * so a result outlives the file it came from. CapturingLogger swaps itself into the global
 * os::Printer::Logger and sends its narrow, wide and formatted overloads through one method that
 * stores the line.
 */
#include "tests/support/IoFixtures.h"

#include "engine/core/os.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/CZipWriter.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace ov {
namespace test {

using namespace vantry;

io::IReadFile* memoryFile(const Bytes& bytes, const char* name)
{
    // Empty input still gets a one-byte block. The block is not deleted here because the memory
    // file takes it over.
    u8* block = new u8[bytes.size() ? bytes.size() : 1];
    if (!bytes.empty())
        std::memcpy(block, bytes.data(), bytes.size());
    return io::createMemoryReadFile(block, long(bytes.size()), name, true);
}

io::IReadFile* memoryFile(const std::string& bytes, const char* name)
{
    return memoryFile(Bytes(bytes.begin(), bytes.end()), name);
}

std::string readAll(io::IReadFile* file)
{
    std::string out;
    char chunk[4096];
    // The limit is tested before each read, so short reads can carry the result past 64 MB by less
    // than one chunk. A null file gives an empty string.
    while (file && out.size() < (64u << 20)) {
        const s32 got = file->read(chunk, sizeof(chunk));
        if (got <= 0)
            break;
        out.append(chunk, std::size_t(got));
    }
    return out;
}

std::wstring utf32Text(const io::CMemoryWriteFile* file)
{
    std::wstring out;
    const u8* b = file->getBuffer();
    // One to three bytes left at the end are ignored: a 10-byte buffer gives two characters. The
    // bytes 41 00 00 00 (hex) give "A".
    for (u32 i = 0; b && i + 4 <= file->getBufferSize(); i += 4)
        out += wchar_t(u32(b[i]) | u32(b[i + 1]) << 8 | u32(b[i + 2]) << 16 | u32(b[i + 3]) << 24);
    return out;
}

bool writeDiskFile(const std::string& path, const Bytes& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The file is closed even after a short write, and the close result counts because buffered
    // data may only reach the disk then.
    return std::fclose(f) == 0 && ok;
}

bool writeDiskFile(const std::string& path, const std::string& bytes)
{
    return writeDiskFile(path, Bytes(bytes.begin(), bytes.end()));
}

std::string currentDirectory()
{
    char buffer[4096];
    return getcwd(buffer, sizeof(buffer)) ? std::string(buffer) : std::string();
}

Bytes zipWithEngineWriter(const std::vector<std::pair<std::string, std::string>>& entries)
{
    io::CMemoryWriteFile* out = new io::CMemoryWriteFile(0);
    {
        io::CZipWriter* writer = new io::CZipWriter(out);
        for (const auto& e : entries)
            writer->addNewFile(e.first.c_str(), e.second.data(), u32(e.second.size()));
        // The writer is released before the buffer is read, so anything it writes while closing is
        // in the copy.
        writer->drop();
    }
    const u8* data = out->getBuffer();
    Bytes bytes(data, data + out->getBufferSize());
    // The bytes are copied first, since the buffer belongs to this file object.
    out->drop();
    return bytes;
}

CapturingLogger::CapturingLogger() : m_previous(os::Printer::Logger)
{
    os::Printer::Logger = this;
}

// Puts back the logger found at construction, so nested capturing loggers must be destroyed in
// reverse order.
CapturingLogger::~CapturingLogger()
{
    os::Printer::Logger = m_previous;
}

void CapturingLogger::log(const char* text, ELOG_LEVEL level)
{
    log(text, nullptr, level);
}

void CapturingLogger::log(const char* text, const char* hint, ELOG_LEVEL level)
{
    // The text "open" with the hint "a.zip" is stored as "open|a.zip"; a null text counts as
    // empty, and a null hint adds no bar.
    std::string line = text ? text : "";
    if (hint)
        line += std::string("|") + hint;
    messages.push_back(line);
    if (level == ELL_ERROR)
        errors.push_back(line);
}

void CapturingLogger::log(const wchar_t*, const wchar_t*, ELOG_LEVEL level)
{
    // Wide text is not converted: only the fact that a message came, and its level, are kept.
    log("(wide)", nullptr, level);
}

void CapturingLogger::log(const wchar_t* text, ELOG_LEVEL level)
{
    log(text, nullptr, level);
}

void CapturingLogger::vlogf(ELOG_LEVEL level, const char* format, va_list args)
{
    char buffer[1024];
    // Longer messages are cut to 1023 characters plus the terminator.
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    log(buffer, nullptr, level);
}

} // namespace test
} // namespace ov
