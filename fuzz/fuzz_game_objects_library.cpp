// Reads random bytes as a game-objects library, then builds an object of every template from
// the library alone.
#include "fuzz/FuzzTarget.h"
#include "fuzz/GameObjectsFuzz.h"

#include <cstddef>
#include <cstdint>

OV_FUZZ_TARGET(fuzz_game_objects_library)
{
    CGameObjectManager manager(data, static_cast<unsigned int>(size), nullptr);
    BuildEveryTemplate(manager);
    return 0;
}
