// ILogger: the engine's logger interface. Engine code never calls a logger directly; it calls
// os::Printer, which forwards to the installed one (if any).
#pragma once

#include "engine/core/IReferenceCounted.h"

#include <cstdarg>

namespace vantry {

// Ordered message levels: a logger passes a message whose level is at least its threshold.
enum ELOG_LEVEL
{
    ELL_INFORMATION = 1,
    ELL_WARNING = 2,
    ELL_ERROR = 3,
    ELL_NONE = 4, // reported as the level when no logger is installed
};

class ILogger : public IReferenceCounted
{
public:
    virtual ELOG_LEVEL getLogLevel() const = 0;
    virtual void setLogLevel(ELOG_LEVEL level) = 0;
    virtual void log(const char* text, ELOG_LEVEL level) = 0;
    virtual void log(const char* text, const char* hint, ELOG_LEVEL level) = 0;
    virtual void log(const wchar_t* text, const wchar_t* hint, ELOG_LEVEL level) = 0;
    virtual void log(const wchar_t* text, ELOG_LEVEL level) = 0;
    virtual void vlogf(ELOG_LEVEL level, const char* format, va_list args) = 0;

    void logf(ELOG_LEVEL level, const char* format, ...) __attribute__((format(printf, 3, 4)))
    {
        va_list args;
        va_start(args, format);
        vlogf(level, format, args);
        va_end(args);
    }
};

} // namespace vantry
