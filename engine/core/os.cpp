#include "engine/core/os.h"

#include <cstdio>

namespace vantry {
namespace os {

ILogger* Printer::Logger = nullptr;

void Printer::log(const char* text, ELOG_LEVEL level)
{
    if (Logger)
        Logger->log(text, level);
}

void Printer::log(const char* text, const char* hint, ELOG_LEVEL level)
{
    if (Logger)
        Logger->log(text, hint, level);
}

void Printer::log(const wchar_t* text, ELOG_LEVEL level)
{
    if (Logger)
        Logger->log(text, level);
}

void Printer::logf(const char* format, ...)
{
    if (!Logger)
        return;
    va_list args;
    va_start(args, format);
    Logger->vlogf(ELL_INFORMATION, format, args);
    va_end(args);
}

void Printer::logf(ELOG_LEVEL level, const char* format, ...)
{
    if (!Logger)
        return;
    va_list args;
    va_start(args, format);
    Logger->vlogf(level, format, args);
    va_end(args);
}

void Printer::setLogLevel(ELOG_LEVEL level)
{
    if (Logger)
        Logger->setLogLevel(level);
}

ELOG_LEVEL Printer::getLogLevel()
{
    return Logger ? Logger->getLogLevel() : ELL_NONE;
}

void Printer::print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vprint(format, args);
    va_end(args);
}

void Printer::vprint(const char* format, va_list args)
{
    // At most 3997 characters, a line feed and the terminator. The console is silent here.
    char buffer[4000];
    int n = std::vsnprintf(buffer, 3998, format, args);
    if (n < 0)
        n = 0;
    if (n > 3997)
        n = 3997;
    buffer[n] = '\n';
    buffer[n + 1] = '\0';
}

} // namespace os
} // namespace vantry
