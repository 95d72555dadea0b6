// Reads random bytes as a game-objects library, then builds an object of every template from
// the library alone.
#include "fuzz/GameObjectsFuzz.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CGameObjectManager manager(data, static_cast<unsigned int>(size), nullptr);
    BuildEveryTemplate(manager);
    return 0;
}
