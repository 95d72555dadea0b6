// A game-objects library read again over arbitrary bytes: the sample library is loaded, a
// second image is reloaded into its records (all or nothing), and an object of every template
// is built from what the library holds afterwards.
#include "fuzz/GameObjectsFuzz.h"
#include "game/app/CMemoryStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<unsigned char>& sample = SampleLibraryBytes(false);
    CGameObjectManager manager(sample.data(), static_cast<unsigned int>(sample.size()), nullptr);
    CMemoryStream stream(data, static_cast<unsigned int>(size), false);
    manager.Reload(&stream);
    BuildEveryTemplate(manager);
    return 0;
}
