/*
 * Filters log messages by level and offers the rest to the event receiver first, then to the
 * console printer if there is no receiver or it declines. Plain text goes straight through post,
 * text with a hint is joined by a format string, and wide text is narrowed before either.
 */
#include "engine/core/CLogger.h"

#include "engine/core/os.h"
#include "engine/core/stringConversion.h"

#include <cstdio>

namespace vantry {

namespace {

const int MessageBufferSize = 4000;
// The formatting limit: 3997 characters and the terminator.
const int MessageFormatLimit = 3998;

} // namespace

CLogger::CLogger(IEventReceiver* receiver) : LogLevel(ELL_INFORMATION), Receiver(receiver) {}

ELOG_LEVEL CLogger::getLogLevel() const
{
    return LogLevel;
}

void CLogger::setLogLevel(ELOG_LEVEL level)
{
    LogLevel = level;
}

void CLogger::setReceiver(IEventReceiver* receiver)
{
    Receiver = receiver;
}

bool CLogger::post(const char* text, ELOG_LEVEL level)
{
    if (!Receiver)
        return false;
    SEvent event;
    event.EventType = EET_LOG_TEXT_EVENT;
    // Only the pointer is passed, and vlogf frees its buffer right after post, so a receiver that
    // keeps the text must copy it.
    event.LogEvent.Text = text;
    event.LogEvent.Level = level;
    return Receiver->onEvent(event);
}

void CLogger::log(const char* text, ELOG_LEVEL level)
{
    if (!passes(level))
        return;
    if (post(text, level))
        return;
    // The text is an argument, not the format, so a percent sign in it is printed as it stands.
    os::Printer::print("%s", text);
}

void CLogger::log(const char* text, const char* hint, ELOG_LEVEL level)
{
    if (!passes(level))
        return;
    logf(level, "%s: %s", text, hint);
}

void CLogger::log(const wchar_t* text, const wchar_t* hint, ELOG_LEVEL level)
{
    // Tested before the conversions so that a dropped message costs no string work.
    if (!passes(level))
        return;
    const core::stringc narrowText = core::stringw2stringc(text);
    const core::stringc narrowHint = core::stringw2stringc(hint);
    logf(level, "%s: %s", narrowText.c_str(), narrowHint.c_str());
}

void CLogger::log(const wchar_t* text, ELOG_LEVEL level)
{
    if (!passes(level))
        return;
    const core::stringc narrowText = core::stringw2stringc(text);
    log(narrowText.c_str(), level);
}

void CLogger::vlogf(ELOG_LEVEL level, const char* format, va_list args)
{
    if (!passes(level))
        return;
    // The arguments may be read twice (receiver, then fallback): each use gets its own copy.
    if (Receiver) {
        char* buffer = new char[MessageBufferSize];
        va_list forReceiver;
        va_copy(forReceiver, args);
        // Longer output is cut: 5000 characters reach the receiver as 3997, while the console
        // fallback formats the original arguments again.
        std::vsnprintf(buffer, MessageFormatLimit, format, forReceiver);
        va_end(forReceiver);
        const bool absorbed = post(buffer, level);
        delete[] buffer;
        if (absorbed)
            return;
    }
    va_list forConsole;
    va_copy(forConsole, args);
    os::Printer::vprint(format, forConsole);
    va_end(forConsole);
}

} // namespace vantry
