// ZIP reader over arbitrary bytes: entries listed, looked up, opened (stored, deflated and through
// the handle pool) and read whole; once over the bytes in memory (read in place) and once over a
// window onto them (read by seek and read, as an archive nested in another is).
#include "engine/io/CLimitReadFile.h"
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
    IReadFile* window = createLimitReadFile("fuzz.zip", file, long(size));
    for (vantry::u32 pass = 0; pass < 4; ++pass) {
        const vantry::u32 pool = pass % 2 ? 2 : 0;
        CZipReader* reader = new CZipReader(pass < 2 ? file : window, pool != 0, pool != 0, pool);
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
    window->drop();
    file->drop();
    return 0;
}
