// Reads random bytes as a component configuration record: the first byte picks the type id
// (0 to 117, and ids outside the table), the rest is the record stream. A record that reads is
// read again in place from the same bytes.
#include "fuzz/FuzzTarget.h"
#include "game/app/CMemoryStream.h"
#include "game/objects/ComponentRecords.h"
#include "game/objects/ComponentTemplates.h"

#include <cstddef>
#include <cstdint>
#include <memory>

OV_FUZZ_TARGET(fuzz_component_records)
{
    if (size < 1)
        return 0;
    const int type = static_cast<int>(data[0]) - 4; // -4 to 251
    CMemoryStream stream(data + 1, static_cast<unsigned int>(size - 1), false);
    std::unique_ptr<IComponentBase> record(GenerateComponentTemplate(type, &stream));
    if (record) {
        CMemoryStream again(data + 1, static_cast<unsigned int>(size - 1), false);
        ReloadComponentTemplate(record.get(), type, &again);
    }
    return 0;
}
