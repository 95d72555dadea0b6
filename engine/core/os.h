// Process-wide services of the engine with only static members.
// Printer: the message front of all engine code. Every operation does nothing while no logger is
// installed (the device installs and removes one). Text that comes from data is passed as an
// argument, never as a format. Main thread only.
#pragma once

#include "engine/core/ILogger.h"

#include <cstdarg>

namespace vantry {
namespace os {

class Printer
{
public:
    static void log(const char* text, ELOG_LEVEL level = ELL_INFORMATION);
    static void log(const char* text, const char* hint, ELOG_LEVEL level = ELL_INFORMATION);
    static void log(const wchar_t* text, ELOG_LEVEL level = ELL_INFORMATION);
    static void logf(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void logf(ELOG_LEVEL level, const char* format, ...)
        __attribute__((format(printf, 2, 3)));
    static void setLogLevel(ELOG_LEVEL level);
    // The installed logger's threshold, or ELL_NONE without a logger.
    static ELOG_LEVEL getLogLevel();

    // The console fallback: formats into a 4000-byte buffer and, on this platform, writes it
    // nowhere.
    static void print(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void vprint(const char* format, va_list args);

    // The installed logger, not owned.
    static ILogger* Logger;
};

} // namespace os
} // namespace vantry
