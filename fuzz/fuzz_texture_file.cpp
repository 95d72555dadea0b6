// Texture files through the texture manager's own file path over arbitrary bytes: the first
// byte picks the file name's extension (and so the loader), the rest is the file, given as is
// and as the entry of a stored ZIP container named like it. A texture that loads is mapped,
// checksummed and removed again, so that every input starts from an empty collection.
#include "engine/core/InitSteps.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/ITexture.h"
#include "fuzz/DecodedChecksum.h"
#include "fuzz/FuzzTarget.h"
#include "tools/soundfile/lib/StoredZipWriter.h"

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

using namespace vantry;

namespace {

const char* const Names[] = {"fuzz.png", "fuzz.tga", "fuzz.bmp", "fuzz.pvr",
                             "fuzz.dds", "fuzz.atc", "fuzz.btex", "fuzz.TGA"};

void load(video::CTextureManager& textures, const std::vector<uint8_t>& bytes, const char* name)
{
    std::vector<uint8_t> copy(bytes);
    io::IReadFile* file =
        io::createMemoryReadFile(copy.data(), long(copy.size()), name, false);
    intrusive_ptr<video::ITexture> texture = textures.getTexture(file, nullptr, false);
    file->drop();
    if (!texture)
        return;
    if (const void* data = texture->getData())
        (void)fuzzing::decodedChecksum(data, texture->getSizeInBytes());
    textures.removeTexture(texture.get());
}

} // namespace

OV_FUZZ_TARGET(fuzz_texture_file)
{
    static bool ready = (vantry::init(), true);
    (void)ready;
    if (size == 0)
        return 0;
    // A driver per input: whatever the manager still holds when the input ends (place holders
    // it made for bad files among them) goes with it, so nothing outlives the run's statics.
    video::CNullDriver* driver = new video::CNullDriver(static_cast<IDevice*>(nullptr));
    const char* name = Names[data[0] % std::size(Names)];
    const std::vector<uint8_t> file(data + 1, data + size);
    video::CTextureManager& textures = *driver->getTextureManager();
    load(textures, file, name);
    ov::test::ZipEntrySpec entry;
    entry.name = name;
    entry.data = ov::test::Bytes(file);
    const ov::test::Bytes zip = ov::test::WriteStoredZip({entry});
    load(textures, std::vector<uint8_t>(zip.begin(), zip.end()), name);
    driver->drop();
    return 0;
}
