// Registers the engine core's init steps while the program's static objects are built. Linked
// whole: nothing calls this file, and a plain library link would drop it. The order is fixed
// here rather than left to the order in which the linker lays out static initialisers: the
// shared-string heap first, so that it is set up first and torn down last, after the modules
// that hold shared strings have let go of them; then the shader-parameter name table, which
// holds such strings; then the process-buffer heap. Each module registers at most once, so its
// own static initialiser adds nothing later.
#include "engine/core/InitSteps.h"
#include "engine/core/ProcessBuffer.h"
#include "engine/core/SSharedString.h"
#include "engine/video/ShaderParameterGuessing.h"

namespace {

const int SharedStringHeapRegistered = vantry::core::detail::registerSharedStringHeapInit();
const int ShaderParameterTableRegistered =
    vantry::video::detail::registerNextTypeStringsBankInit();
// The number of steps once the process-buffer heap's step is in.
const int ProcessBufferHeapInitStep =
    vantry::registerInitStep(&vantry::core::detail::initProcessBufferHeap);

} // namespace
