// Sample model descriptions shared by the tests, the fuzz seeds, the benchmark and the tool.
#pragma once

#include "tools/modelfile/lib/ModelFileWriter.h"

namespace ov {
namespace modelfile {

// A skeleton of three joints (hip, knee, foot) with a walk clip of 0..3000 ms whose rotation
// and position keys lie in three streamed segments of 1000 ms each (s16 quantised positions,
// float rotations), events "step" at 500 and 2000 ms, and the clips "walk" and "half".
SModelDesc WalkingSkeleton();

// A model of about `bytes` bytes: `animations` node animations with millisecond keys in one
// in-image segment (for load-time measurements).
SModelDesc LargeModel(uint32_t bytes);

} // namespace modelfile
} // namespace ov
