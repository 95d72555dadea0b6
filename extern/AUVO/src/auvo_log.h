#pragma once

// The sound engine's warnings and errors: each a whole line in the form of the game's log,
// "Warning: " or "Error: " first, on standard error beside the sound output's own warnings,
// the warnings unless the log setting asks for errors only (OV_LOG=error). A line
// feed at the end of the text is the line's own; none is added twice.
namespace auvo {

// `severity`: how much the warning matters to the engine (2 to 4), kept for a reader that
// sorts them; it does not change the line's form.
void LogWarning(int severity, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void LogError(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Where the lines go instead (a test's collector; null: standard error again). The text comes
// without its prefix and without a line feed.
typedef void (*LogSink)(bool error, const char* text);
void SetLogSink(LogSink sink);

} // namespace auvo
