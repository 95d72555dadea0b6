// Registers the engine core's init steps while the program's static objects are built. Linked
// whole: nothing calls this file, and a plain library link would drop it. The shared-string
// heap comes first, so that it is set up first and torn down last, after the modules that hold
// shared strings have let go of them.
#include "engine/core/InitSteps.h"
#include "engine/core/ProcessBuffer.h"
#include "engine/core/SSharedString.h"

namespace {

const int SharedStringHeapRegistered = vantry::core::detail::registerSharedStringHeapInit();
// The number of steps once the process-buffer heap's step is in.
const int ProcessBufferHeapInitStep =
    vantry::registerInitStep(&vantry::core::detail::initProcessBufferHeap);

} // namespace
