// Compiled apart: the only benchmark source whose compile line carries the checkout's path, so
// the batches of the others stay the same in every checkout and the compiler cache serves them.
#include "bench/BenchSourceDir.h"

#include <cstdlib>

std::string BenchSourceDir()
{
    const char* source = std::getenv("OV_SOURCE_DIR");
    return source ? source : OV_BENCH_SOURCE_DIR;
}
