// Model files through the model-file cache over arbitrary bytes: the bytes are opened as a
// model file and, wrapped, as the image entry of a stored ZIP container; a file that loads gets
// the cache's load steps (version check, a track per animation, the textures of its image
// records through a null driver's texture manager, material links), is found again by name,
// read through a database (materials and effects built on the null driver) and unloaded.
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaResFileManager.h"
#include "engine/core/InitSteps.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CTextureManager.h"
#include "fuzz/FuzzTarget.h"
#include "tools/soundfile/lib/StoredZipWriter.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace vantry;
using namespace vantry::collada;

namespace {

void read(CResFileManager& cache, video::IVideoDriver* driver, const std::vector<uint8_t>& bytes,
          const char* name)
{
    std::vector<uint8_t> copy(bytes);
    io::IReadFile* file = io::createMemoryReadFile(copy.data(), long(copy.size()), name, false);
    // The cache stops looking for containers once a plain file loaded: each input looks again.
    cache.m_detectZip = true;
    {
        CColladaDatabase db(file, false, nullptr);
        file->drop();
        if (db.isValid() && db.getRoot()) {
            cache.get(name, false);
            const res::File& f = db.getFile();
            for (s32 i = 0, n = f.count(db.getRoot()->materials); i < n && i < 8; ++i)
                if (const SMaterial* m = db.getMaterial(i))
                    db.constructMaterial(driver, m, nullptr);
        }
    }
    cache.unload(name, true);
}

} // namespace

OV_FUZZ_TARGET(fuzz_model_cache)
{
    static bool ready = (vantry::init(), true);
    (void)ready;
    static io::CFileSystem* fileSystem = new io::CFileSystem();
    video::CNullDriver* driver = new video::CNullDriver(static_cast<IDevice*>(nullptr));
    {
        CResFileManager cache(fileSystem, driver->getTextureManager());
        const std::vector<uint8_t> plain(data, data + size);
        read(cache, driver, plain, "fuzz.bdae");
        ov::test::ZipEntrySpec entry;
        entry.name = "little_endian_not_quantized.bdae";
        entry.data = ov::test::Bytes(plain);
        const ov::test::Bytes zip = ov::test::WriteStoredZip({entry});
        read(cache, driver, std::vector<uint8_t>(zip.begin(), zip.end()), "fuzz_zip.bdae");
        cache.unloadAll();
    }
    driver->clearImplementationDependentData();
    driver->drop();
    return 0;
}
