// String-table reader over arbitrary bytes. The input is cut into the three files: two
// little-endian 16-bit lengths give the sizes of the texts and offsets files, the rest is the
// names file. Every id and name of the loaded table is then looked up.
#include "engine/io/CMemoryReadFile.h"
#include "fuzz/FuzzTarget.h"
#include "game/app/CStrings.h"

#include <cstdint>
#include <cstring>
#include <vector>

OV_FUZZ_TARGET(fuzz_string_table)
{
    using namespace vantry::io;
    if (size < 4)
        return 0;
    std::vector<uint8_t> copy(data + 4, data + size);
    const size_t rest = copy.size();
    size_t textsSize = size_t(data[0] | (data[1] << 8));
    size_t offsetsSize = size_t(data[2] | (data[3] << 8));
    if (textsSize > rest)
        textsSize = rest;
    if (offsetsSize > rest - textsSize)
        offsetsSize = rest - textsSize;
    uint8_t* base = copy.data();
    IReadFile* texts = createMemoryReadFile(base, long(textsSize), "T_EN.bin", false);
    IReadFile* offsets = createMemoryReadFile(base + textsSize, long(offsetsSize), "T_EN.off", false);
    IReadFile* names = createMemoryReadFile(base + textsSize + offsetsSize,
                                            long(rest - textsSize - offsetsSize), "T_map.bin", false);
    CStrings table;
    table.Load(texts, offsets, names);
    texts->drop();
    offsets->drop();
    names->drop();

    volatile size_t sum = 0;
    for (int id = -1; id <= table.GetStringCount(); ++id)
        sum = sum + std::strlen(table.GetString(id));
    char name[64];
    for (int id = -1; id <= table.GetNameCount(); ++id) {
        table.GetStringNameFromId(id, name, sizeof(name));
        table.GetStringIdFromName(name);
    }
    return 0;
}
