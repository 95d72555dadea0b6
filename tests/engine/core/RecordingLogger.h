// A logger for tests: keeps every message that reaches it, with its level, and can be installed
// as the engine's logger for the length of a scope.
#pragma once

#include "engine/core/ILogger.h"
#include "engine/core/os.h"

#include <cstdio>
#include <string>
#include <vector>

namespace vantry {
namespace test {

class CRecordingLogger : public ILogger
{
public:
    ELOG_LEVEL getLogLevel() const override { return ELL_INFORMATION; }
    void setLogLevel(ELOG_LEVEL) override {}
    void log(const char* text, ELOG_LEVEL level) override { add(text, level); }
    void log(const char* text, const char* hint, ELOG_LEVEL level) override
    {
        add(std::string(text) + ": " + hint, level);
    }
    void log(const wchar_t*, const wchar_t*, ELOG_LEVEL level) override { add("(wide)", level); }
    void log(const wchar_t*, ELOG_LEVEL level) override { add("(wide)", level); }
    void vlogf(ELOG_LEVEL level, const char* format, va_list args) override
    {
        char buffer[512];
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        add(buffer, level);
    }

    std::vector<std::string> Lines;
    std::vector<ELOG_LEVEL> Levels;

private:
    void add(const std::string& line, ELOG_LEVEL level)
    {
        Lines.push_back(line);
        Levels.push_back(level);
    }
};

// Installs a recording logger as os::Printer's logger while it lives.
struct SInstalledLogger
{
    SInstalledLogger() { os::Printer::Logger = &Logger; }
    ~SInstalledLogger() { os::Printer::Logger = nullptr; }
    CRecordingLogger Logger;
};

} // namespace test
} // namespace vantry
