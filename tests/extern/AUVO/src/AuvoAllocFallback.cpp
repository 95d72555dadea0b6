// Stand-ins for the engine core's allocation hooks while the core does not define them yet:
// weak, so the core's definitions take their place as soon as they are linked.
#include "fuzz/AuvoAllocWeak.h"
