// GLCallRecorder: a GL function table that counts every call, in order, and forwards it to the
// real GL library, so tests can check both how many calls the driver made and (through glGet*)
// what state they left. One recorder per test program; reset it at the start of a test.
#pragma once

#include "engine/video/GLFunctions.h"

#include <cstddef>
#include <vector>

namespace testsupport {

enum class EGLCall
{
#define VANTRY_GL_CALL_ID(R, Name, Params, Args) Name,
    VANTRY_GL_FUNCTIONS(VANTRY_GL_CALL_ID)
#undef VANTRY_GL_CALL_ID
    Count
};

struct SGLCallRecord
{
    EGLCall Call;
    unsigned FirstArgument; // the first integer argument (an enum or a name), else 0
};

class GLCallRecorder
{
public:
    static const vantry::video::detail::SGLFunctionTable& table();
    static void reset();
    static unsigned count(EGLCall call);
    // Calls of the given function whose first argument is value (glEnable(GL_BLEND), ...).
    static unsigned count(EGLCall call, unsigned value);
    static std::size_t total();
    static const std::vector<SGLCallRecord>& calls();
    static const char* name(EGLCall call);
};

} // namespace testsupport
