// Game archive reader over arbitrary bytes, with and without the name options: every entry is
// found by its name, opened and read whole.
#include "engine/io/CMemoryReadFile.h"
#include "fuzz/FuzzTarget.h"
#include "game/app/CCustomPakReader.h"

#include <cstdint>
#include <vector>

OV_FUZZ_TARGET(fuzz_ova)
{
    using namespace vantry::io;
    std::vector<uint8_t> copy(data, data + size);
    IReadFile* file = createMemoryReadFile(copy.data(), long(size), "fuzz.ova", false);
    for (int options = 0; options < 2; ++options) {
        CCustomPakReader* reader = new CCustomPakReader(file, options != 0, options != 0);
        for (int i = 0; i < reader->getFileCount(); ++i) {
            reader->findFile(reader->getFileInfo(i)->name);
            if (IReadFile* entry = reader->openFile(i)) {
                char buffer[512];
                while (entry->read(buffer, sizeof(buffer)) > 0) {
                }
                entry->drop();
            }
        }
        reader->drop();
    }
    file->drop();
    return 0;
}
