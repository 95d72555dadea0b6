// The checkout whose data/ the benchmarks read (the sample data set, the sample mission).
#pragma once

#include <string>

// The folder named by the environment variable OV_SOURCE_DIR when it is set, else the source
// folder this program was built from.
std::string BenchSourceDir();
