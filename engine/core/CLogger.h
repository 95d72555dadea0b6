// CLogger: the engine's logger. It drops messages below its threshold and hands the others to
// the application's event receiver as log-text events; when there is no receiver, or the
// receiver does not absorb the message, the console fallback (os::Printer::print) gets it.
// Installed through os::Printer::Logger; a device adopts it and tells it its receiver.
// Main thread only.
#pragma once

#include "engine/core/IEventReceiver.h"
#include "engine/core/ILogger.h"

namespace vantry {

class CLogger : public ILogger
{
public:
    // The receiver is not owned and may be null.
    explicit CLogger(IEventReceiver* receiver);

    ELOG_LEVEL getLogLevel() const override;
    void setLogLevel(ELOG_LEVEL level) override;
    void log(const char* text, ELOG_LEVEL level) override;
    void log(const char* text, const char* hint, ELOG_LEVEL level) override;
    void log(const wchar_t* text, const wchar_t* hint, ELOG_LEVEL level) override;
    void log(const wchar_t* text, ELOG_LEVEL level) override;
    // Formats into a 4000-byte buffer (at most 3997 characters reach the receiver).
    void vlogf(ELOG_LEVEL level, const char* format, va_list args) override;

    void setReceiver(IEventReceiver* receiver);

private:
    bool passes(ELOG_LEVEL level) const { return level >= LogLevel; }
    // Offers the text to the receiver; true when it absorbed it.
    bool post(const char* text, ELOG_LEVEL level);

    ELOG_LEVEL LogLevel = ELL_INFORMATION;
    IEventReceiver* Receiver = nullptr;
};

} // namespace vantry
