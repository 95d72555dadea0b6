// Seeds for the upgrades-save fuzz target, written by the upgrades-file writer: an empty save,
// the sample save with owned upgrades and object flags of three levels, and a version 3 file.
#include "fuzz/seeds/SeedRegistry.h"
#include "tools/upgradesfile/lib/UpgradesFileWriter.h"

namespace {

const ov::fuzz::SSeedWriter UpgradesSeeds("fuzz_upgrades_file", [](ov::fuzz::SeedSink& sink) {
    sink.add("empty", upgradesfile::WriteUpgradesFile(upgradesfile::SUpgradesSave()));
    sink.add("sample", upgradesfile::WriteUpgradesFile(upgradesfile::SampleSave()));
    sink.add("version3", upgradesfile::WriteUpgradesFile(upgradesfile::SampleSave(), 3));
});

} // namespace
