// ZIP reader over arbitrary bytes: entries listed, looked up, opened (stored, deflated and through
// the handle pool) and read whole.
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CZipReader.h"
#include "fuzz/FuzzTarget.h"

#include <cstdint>
#include <vector>

OV_FUZZ_TARGET(fuzz_zip)
{
    using namespace vantry::io;
    std::vector<uint8_t> copy(data, data + size);
    IReadFile* file = createMemoryReadFile(copy.data(), long(size), "fuzz.zip", false);
    for (vantry::u32 pool = 0; pool < 3; pool += 2) {
        CZipReader* reader = new CZipReader(file, pool != 0, pool != 0, pool);
        std::vector<IReadFile*> open;
        for (vantry::u32 i = 0; i < reader->getFileCount(); ++i) {
            reader->findFile(reader->getFileInfo(vantry::s32(i))->simpleFileName.c_str());
            if (IReadFile* entry = reader->openFile(vantry::s32(i))) {
                char buffer[512];
                while (entry->read(buffer, sizeof(buffer)) > 0) {
                }
                open.push_back(entry);
            }
        }
        reader->releaseUnusedPoolHandles();
        for (IReadFile* entry : open)
            entry->drop();
        reader->drop();
    }
    file->drop();
    return 0;
}
