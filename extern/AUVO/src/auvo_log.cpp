#include "extern/AUVO/src/auvo_log.h"

#include "platform/DeviceServices.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace auvo {

namespace {

std::atomic<LogSink> g_sink{nullptr};

void LogLine(bool error, const char* format, std::va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof(text), format != nullptr ? format : "", args);
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (LogSink sink = g_sink.load()) {
        sink(error, line.c_str());
        return;
    }
    // The game's log setting: warnings unless it asks for errors only; errors always.
    if (!error && platform::LogLevelSetting() > 2)
        return;
    // One write for the whole line, so that lines of the engine's threads never mix.
    const std::string whole = (error ? "Error: " : "Warning: ") + line + "\n";
    std::fwrite(whole.data(), 1, whole.size(), stderr);
}

} // namespace

void LogWarning(int, const char* format, ...)
{
   std::va_list args;
    va_start(args, format);
    LogLine(false, format, args);
    va_end(args);
}

void LogError(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    LogLine(true, format, args);
    va_end(args);
}

void SetLogSink(LogSink sink)
{
    g_sink.store(sink);
}

} // namespace auvo
