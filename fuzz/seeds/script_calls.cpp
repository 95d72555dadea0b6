// Seeds of the script-call target: each family's calls with plain arguments (the bytes a call
// takes: the function as two bytes, low first, the count, then per argument a kind and its
// value). An input runs at most 64 calls, so the functions come in runs of 60 per seed.
#include "fuzz/seeds/SeedRegistry.h"

#include <string>
#include <vector>

namespace {

const int ScriptCallFunctionCount = 274;
const int ScriptCallsPerSeed = 60;

const ov::fuzz::SSeedWriter ScriptCallSeeds("fuzz_script_calls", [](ov::fuzz::SeedSink& sink) {
    for (int first = 0; first < ScriptCallFunctionCount; first += ScriptCallsPerSeed) {
        const std::string run = std::to_string(first);
        std::vector<unsigned char> none, mixed, longName, ids;
        for (int f = first; f < first + ScriptCallsPerSeed && f < ScriptCallFunctionCount; ++f) {
            const unsigned char lo = static_cast<unsigned char>(f & 0xFF);
            const unsigned char hi = static_cast<unsigned char>(f >> 8);
            const unsigned char noArgs[] = {lo, hi, 0};
            none.insert(none.end(), noArgs, noArgs + sizeof noArgs);
            // A text, an integer and a boolean.
            const unsigned char call[] = {lo, hi, 3, 4, 5, 'm', '.', 'w', 'a', 'v', 2, 7, 0, 1, 1};
            mixed.insert(mixed.end(), call, call + sizeof call);
            // An overlong name.
            const unsigned char longCall[] = {lo, hi, 2, 4, 255, 4, 1, 'a'};
            longName.insert(longName.end(), longCall, longCall + sizeof longCall);
            // The ids of the level's objects (integers 1 to 4 travel as value + 10), then true.
            const unsigned char id = static_cast<unsigned char>(11 + f % 4);
            const unsigned char idCall[] = {lo, hi, 3, 2, id, 0, 2, 11, 0, 1, 1};
            ids.insert(ids.end(), idCall, idCall + sizeof idCall);
        }
        sink.add("functions_" + run + "_no_arguments", none);
        sink.add("functions_" + run + "_text_int_bool", mixed);
        sink.add("functions_" + run + "_long_names", longName);
        sink.add("functions_" + run + "_object_ids", ids);
    }
});

} // namespace
