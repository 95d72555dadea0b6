// Seeds of the script-call target: a few calls of each family with plain arguments (the bytes
// a call takes: function, count, then per argument a kind and its value).
#include "fuzz/seeds/SeedRegistry.h"

#include <vector>

namespace {

const ov::fuzz::SSeedWriter ScriptCallSeeds("fuzz_script_calls", [](ov::fuzz::SeedSink& sink) {
    std::vector<unsigned char> none;
    for (unsigned char f = 0; f < 200; ++f) {
        none.push_back(f);
        none.push_back(0);
    }
    sink.add("every_function_no_arguments", none);
    // Each function with a text, an integer and a boolean.
    std::vector<unsigned char> mixed;
    for (unsigned char f = 0; f < 200; ++f) {
        const unsigned char call[] = {f, 3, 4, 5, 'm', '.', 'w', 'a', 'v', 2, 7, 0, 1, 1};
        mixed.insert(mixed.end(), call, call + sizeof call);
    }
    sink.add("every_function_text_int_bool", mixed);
    // An overlong name to every function.
    std::vector<unsigned char> longName;
    for (unsigned char f = 0; f < 200; ++f) {
        const unsigned char call[] = {f, 2, 4, 255, 4, 1, 'a'};
        longName.insert(longName.end(), call, call + sizeof call);
    }
    sink.add("every_function_long_names", longName);
});

} // namespace
