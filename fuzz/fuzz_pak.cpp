// PAK reader over arbitrary bytes: the directory is listed, every entry opened and read whole.
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CPakReader.h"
#include "fuzz/FuzzTarget.h"

#include <cstdint>
#include <vector>

// Both passes share one memory file, so the second reader starts on a file the first has already
// read from.
OV_FUZZ_TARGET(fuzz_pak)
{
    using namespace vantry::io;
    std::vector<uint8_t> copy(data, data + size);
    IReadFile* file = createMemoryReadFile(copy.data(), long(size), "fuzz.pak", false);
    for (int options = 0; options < 2; ++options) {
        // The two options are switched together: both off, then both on.
        CPakReader* reader = new CPakReader(file, options != 0, options != 0);
        for (vantry::u32 i = 0; i < reader->getFileCount(); ++i) {
            reader->findFile(reader->getFileInfo(vantry::s32(i))->simpleFileName.c_str());
            // An entry that doesn't open is skipped; one that does is released before its reader.
            if (IReadFile* entry = reader->openFile(vantry::s32(i))) {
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
