// A game-objects library read again over arbitrary bytes: the sample library is loaded, a
// second image is reloaded into its records (all or nothing), and an object of every template
// is built from what the library holds afterwards.
#include "fuzz/FuzzTarget.h"
#include "fuzz/GameObjectsFuzz.h"
#include "game/app/CMemoryStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

OV_FUZZ_TARGET(fuzz_game_objects_reload)
{
    const std::vector<unsigned char>& sample = SampleLibraryBytes(false);
    CGameObjectManager manager(sample.data(), static_cast<unsigned int>(sample.size()), nullptr);
    CMemoryStream stream(data, static_cast<unsigned int>(size), false);
    manager.Reload(&stream);
    BuildEveryTemplate(manager);
    return 0;
}
