// FuzzTarget: every fuzz target of fuzz/ lives in one libFuzzer program (compiled in batches and
// linked once, instead of one program per target). Each target file defines its entry with
// OV_FUZZ_TARGET(fuzz_<name>) { ... } (the body sees `data` and `size`, as libFuzzer's entry
// does) and, when it must set up once before the first input, OV_FUZZ_INIT(fuzz_<name>) { ... }
// (the body sees `argc` and `argv`). Both register under the target's name; FuzzTargets.cpp
// picks the target to run by the name the program was started under (the build links
// fuzz/fuzz_<name> to the program) or by OV_FUZZER in the environment, and runs only that
// target's initialiser. The functions carry the target's name, so a crash's stack names it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzztarget {

using TestOneInputFn = int (*)(const std::uint8_t* data, std::size_t size);
using InitializeFn = int (*)(int* argc, char*** argv);

// Adds a target's entry (run) or initialiser (init) to the table under its name; a static
// object of each target file calls it before main. Returns 0.
int RegisterEntry(const char* name, TestOneInputFn run);
int RegisterInit(const char* name, InitializeFn init);

} // namespace fuzztarget

#define OV_FUZZ_TARGET(name)                                                                    \
    static int name##_TestOneInput(const std::uint8_t* data, std::size_t size);                 \
    [[maybe_unused]] static const int name##_entry_registered =                                 \
        ::fuzztarget::RegisterEntry(#name, &name##_TestOneInput);                               \
    static int name##_TestOneInput(const std::uint8_t* data, std::size_t size)

#define OV_FUZZ_INIT(name)                                                                      \
    static int name##_Initialize(int* argc, char*** argv);                                      \
    [[maybe_unused]] static const int name##_init_registered =                                  \
        ::fuzztarget::RegisterInit(#name, &name##_Initialize);                                  \
    static int name##_Initialize([[maybe_unused]] int* argc, [[maybe_unused]] char*** argv)
