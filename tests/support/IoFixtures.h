// Fixtures for file and archive tests: memory files over test bytes, whole-file reads, disk
// files in the test's scratch folder, archives from our own writers, and a logger that keeps
// what the engine logged.
#pragma once

#include "engine/core/ILogger.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/io/IReadFile.h"

#include <string>
#include <utility>
#include <vector>

namespace ov {
namespace test {

typedef std::vector<unsigned char> Bytes;

// A memory read file that owns a copy of `bytes` (count 1).
vantry::io::IReadFile* memoryFile(const Bytes& bytes, const char* name = "mem");
vantry::io::IReadFile* memoryFile(const std::string& bytes, const char* name = "mem");
// Everything from the file's position to its end (at most 64 MB).
std::string readAll(vantry::io::IReadFile* file);
// The whole text of an archive entry, "<none>" when the archive does not open it.
template <class Archive>
std::string entryText(Archive* archive, const char* name)
{
    vantry::io::IReadFile* f = archive->openFile(name);
    if (!f)
        return "<none>";
    const std::string text = readAll(f);
    f->drop();
    return text;
}
// What an XML writer wrote into a memory write file: one character per 4 bytes, little-endian.
std::wstring utf32Text(const vantry::io::CMemoryWriteFile* file);
// Writes a disk file (creating no folders); false when it cannot.
bool writeDiskFile(const std::string& path, const Bytes& bytes);
bool writeDiskFile(const std::string& path, const std::string& bytes);
// The process's current directory.
std::string currentDirectory();
// A stored-only archive written by the engine's ZIP writer.
Bytes zipWithEngineWriter(const std::vector<std::pair<std::string, std::string>>& entries);

// Installs itself as the engine's logger while it lives and keeps every message.
class CapturingLogger : public vantry::ILogger
{
public:
    CapturingLogger();
    ~CapturingLogger() override;
    vantry::ELOG_LEVEL getLogLevel() const override { return vantry::ELL_INFORMATION; }
    void setLogLevel(vantry::ELOG_LEVEL) override {}
    void log(const char* text, vantry::ELOG_LEVEL level) override;
    void log(const char* text, const char* hint, vantry::ELOG_LEVEL level) override;
    void log(const wchar_t* text, const wchar_t* hint, vantry::ELOG_LEVEL level) override;
    void log(const wchar_t* text, vantry::ELOG_LEVEL level) override;
    void vlogf(vantry::ELOG_LEVEL level, const char* format, va_list args) override;

    // "text|hint" per message; errors only in errors().
    std::vector<std::string> messages;
    std::vector<std::string> errors;

private:
    vantry::ILogger* m_previous = nullptr;
};

} // namespace test
} // namespace ov
