// Seeds for the technique-maps fuzz target, written with the engine's XML writer: maps, groups,
// renderers by reference and wildcard, rules, and the default group.
#include "fuzz/seeds/SeedRegistry.h"
#include "tools/techniquemaps/TechniqueMapsWriter.h"

namespace {

using ov::tools::STechniqueMapElement;
using ov::tools::writeTechniqueMaps;

const ov::fuzz::SSeedWriter Seeds("fuzz_technique_maps", [](ov::fuzz::SeedSink& sink) {
    const STechniqueMapElement rule{"rule", {{"from", "A"}, {"to", "B"}}, {}};
    sink.add("map_group_renderer_rule",
             writeTechniqueMaps(
                 {{"map", {{"id", "M"}},
                   {{"group", {{"ref", "G"}}, {{"renderer", {{"ref", "R"}}, {rule}}}}}}}));
    sink.add("wildcards",
             writeTechniqueMaps(
                 {{"default_group", {{"id", "base"}}, {}},
                  {"group", {{"id", "G"}}, {}},
                  {"map", {{"id", "*"}},
                   {{"group", {{"ref", "*"}},
                     {{"renderer", {{"ref", "*"}}, {{"rule", {{"from", "*"}, {"to", "A"}}, {}}}}}}}}}));
    sink.add("errors", writeTechniqueMaps({{"map", {{"id", "M"}}, {{"map", {{"id", "N"}}, {}}, rule}},
                                           {"renderer", {{"url", "file.bdae#E"}}, {}}}));
});

} // namespace
