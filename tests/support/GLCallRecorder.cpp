/*
 * Wraps each function of the VANTRY_GL_FUNCTIONS list so that a call is logged with its first
 * argument and then passed to the real GL function. The wrappers, the table that points at them
 * and the name strings are generated from that one list, which keeps them in step with EGLCall.
 * Counts and queries read a single log shared by the whole program, which grows until reset()
 * empties it. Nothing locks the log, so GL calls and queries must not run on different threads at
 * once.
 */
#include "tests/support/GLCallRecorder.h"

#include <type_traits>

namespace testsupport {

namespace {

std::vector<SGLCallRecord>& callLog()
{
    static std::vector<SGLCallRecord> log;
    return log;
}

template <class T, class... Rest>
unsigned firstArgumentOf(T first, Rest...)
{
    // A pointer or floating-point first argument is logged as 0, so it cannot be told from a real
    // 0. A negative integer wraps: -1 is logged as 4294967295.
    if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
        return static_cast<unsigned>(first);
    else
        return 0;
}

template <class... A>
unsigned firstArgument(A... args)
{
    // Functions without arguments need this branch, because firstArgumentOf takes at least one.
    if constexpr (sizeof...(A) == 0)
        return 0;
    else
        return firstArgumentOf(args...);
}

// Args is the argument list with its parentheses, so "firstArgument Args" expands to a complete
// call.
#define VANTRY_GL_RECORDING(R, Name, Params, Args)                                               \
    R GL_APIENTRY record##Name Params                                                            \
    {                                                                                            \
        callLog().push_back(SGLCallRecord{EGLCall::Name, firstArgument Args});                  \
        return gl##Name Args;                                                                    \
    }
VANTRY_GL_FUNCTIONS(VANTRY_GL_RECORDING)
#undef VANTRY_GL_RECORDING

vantry::video::detail::SGLFunctionTable makeTable()
{
    vantry::video::detail::SGLFunctionTable table;
#define VANTRY_GL_RECORDING_ENTRY(R, Name, Params, Args) table.Name = &record##Name;
    VANTRY_GL_FUNCTIONS(VANTRY_GL_RECORDING_ENTRY)
#undef VANTRY_GL_RECORDING_ENTRY
    return table;
}

const char* const CallNames[] = {
#define VANTRY_GL_CALL_NAME(R, Name, Params, Args) "gl" #Name,
    VANTRY_GL_FUNCTIONS(VANTRY_GL_CALL_NAME)
#undef VANTRY_GL_CALL_NAME
};
static_assert(sizeof(CallNames) / sizeof(CallNames[0]) == std::size_t(EGLCall::Count),
              "one name per recorded GL function");

} // namespace

const vantry::video::detail::SGLFunctionTable& GLCallRecorder::table()
{
    // Built once and kept until the program ends, so callers may hold on to the reference.
    static const vantry::video::detail::SGLFunctionTable recording = makeTable();
    return recording;
}

void GLCallRecorder::reset()
{
    callLog().clear();
}

unsigned GLCallRecorder::count(EGLCall call)
{
    unsigned n = 0;
    for (const SGLCallRecord& r : callLog())
        n += r.Call == call ? 1u : 0u;
    return n;
}

unsigned GLCallRecorder::count(EGLCall call, unsigned value)
{
    unsigned n = 0;
    for (const SGLCallRecord& r : callLog())
        n += (r.Call == call && r.FirstArgument == value) ? 1u : 0u;
    return n;
}

std::size_t GLCallRecorder::total()
{
    return callLog().size();
}

// This is the live log, not a copy: a later GL call or reset() changes it and can invalidate
// iterators.
const std::vector<SGLCallRecord>& GLCallRecorder::calls()
{
    return callLog();
}

const char* GLCallRecorder::name(EGLCall call)
{
    // Count itself and values outside the enum give "?" instead of reading past the array.
    return std::size_t(call) < std::size_t(EGLCall::Count) ? CallNames[std::size_t(call)] : "?";
}

} // namespace testsupport
