// Reads random bytes as a game-objects library, then builds an object of every template from
// the library alone.
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CGameObjectManager manager(data, static_cast<unsigned int>(size), nullptr);
    std::vector<int> ids;
    for (const auto& object : manager.GetObjects())
        ids.push_back(object.first);
    for (int id : ids) {
        std::unique_ptr<CGameObject> o(manager.CreateObjectFromLibrary(id, nullptr));
        if (o) {
            o->Init(nullptr);
            o->Update(33);
        }
    }
    return 0;
}
