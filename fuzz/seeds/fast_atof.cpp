// Seeds for fuzz_fast_atof: number texts as attribute values and XML hold them.
#include "fuzz/seeds/SeedRegistry.h"

static const ov::fuzz::SSeedWriter Seeds("fuzz_fast_atof", [](ov::fuzz::SeedSink& sink) {
    sink.add("plain", std::string("12 3.25x -.5 1.5e2 1.5E2 1e2 1.e2"));
    sink.add("exponents", std::string("2.5e-1 2.5e+1 1.0e38 1.0e-45 7.e"));
    sink.add("wrapping", std::string("4294967296 0.12345678901 0.12345678901234567890123"));
    sink.add("list", std::string("1.0, 0.5, -0.25, 100.125"));
});
