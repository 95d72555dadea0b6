// Reads random bytes as an object's checkpoint block: the object is built from a template of
// the sample library (the first byte picks it) and loads the rest.
#include "fuzz/FuzzTarget.h"
#include "fuzz/GameObjectsFuzz.h"
#include "game/app/CMemoryStream.h"
#include "game/objects/CGameObject.h"

#include <cstddef>
#include <cstdint>
#include <memory>

OV_FUZZ_TARGET(fuzz_game_object_checkpoint)
{
    if (size < 1)
        return 0;
    static const std::vector<unsigned char>& library = SampleLibraryBytes(false);
    static CGameObjectManager manager(library.data(), static_cast<unsigned int>(library.size()), nullptr);
    std::unique_ptr<CGameObject> o(manager.CreateObjectFromLibrary(100 + data[0] % 10, nullptr));
    if (!o)
        return 0;
    o->Init(nullptr);
    CMemoryStream stream(data + 1, static_cast<unsigned int>(size - 1), false);
    o->SaveLoad(&stream);
    o->Update(33);
    return 0;
}
