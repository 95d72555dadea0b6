// Seeds for fuzz_component_records: for every type id, a record with distinct values and one
// with empty lists, each preceded by the byte that selects its type id.
#include "fuzz/seeds/SeedRegistry.h"
#include "game/objects/ComponentRecords.h"
#include "tools/golfile/lib/RecordWriter.h"

#include <string>
#include <type_traits>

namespace {

std::vector<unsigned char> Seed(int type, int elements)
{
    std::vector<unsigned char> bytes(1, static_cast<unsigned char>(type + 4));
    WithComponentRecordType(type, [&](auto* tag) {
        std::remove_pointer_t<decltype(tag)> record;
        CRecordFiller filler(type * 100 + 1, elements);
        filler(record);
        const std::vector<unsigned char> body = WriteRecordBytes(record);
        bytes.insert(bytes.end(), body.begin(), body.end());
    });
    return bytes;
}

const ov::fuzz::SSeedWriter Seeds("fuzz_component_records", [](ov::fuzz::SeedSink& sink) {
    for (int type = 0; type < kComponentTypeCount; ++type) {
        sink.add("type" + std::to_string(type) + "_filled", Seed(type, 2));
        sink.add("type" + std::to_string(type) + "_empty", Seed(type, 0));
    }
});

} // namespace
