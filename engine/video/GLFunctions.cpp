/*
 * Fills one table with the addresses of the linked GL functions on the first request, and hands
 * out a reference to that same table from then on.
 */
#include "engine/video/GLFunctions.h"

namespace vantry {
namespace video {
namespace detail {

namespace {

SGLFunctionTable makeSystemTable()
{
    SGLFunctionTable table;
// One pass over the list assigns each entry, for example table.Clear = &glClear; a signature in
// the list that doesn't match the GL header's fails to compile here.
#define VANTRY_GL_SYSTEM_ENTRY(R, Name, Params, Args) table.Name = &gl##Name;
    VANTRY_GL_FUNCTIONS(VANTRY_GL_SYSTEM_ENTRY)
#undef VANTRY_GL_SYSTEM_ENTRY
    return table;
}

} // namespace

const SGLFunctionTable& getSystemGLFunctions()
{
    static const SGLFunctionTable table = makeSystemTable();
    return table;
}

} // namespace detail
} // namespace video
} // namespace vantry
