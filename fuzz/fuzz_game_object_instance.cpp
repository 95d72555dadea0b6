// Reads random bytes as the per-instance records of a placed object: the first byte picks a
// template of the sample library whose entries all read from the level stream.
#include "fuzz/FuzzTarget.h"
#include "fuzz/GameObjectsFuzz.h"
#include "game/app/CMemoryStream.h"
#include "game/objects/CGameObject.h"

#include <cstddef>
#include <cstdint>
#include <memory>

OV_FUZZ_TARGET(fuzz_game_object_instance)
{
    if (size < 1)
        return 0;
    static const std::vector<unsigned char>& library = SampleLibraryBytes(true);
    static CGameObjectManager manager(library.data(), static_cast<unsigned int>(library.size()), nullptr);
    const int templateId = 100 + data[0] % 10;
    CMemoryStream stream(data + 1, static_cast<unsigned int>(size - 1), false);
    std::unique_ptr<CGameObject> o(manager.CreateObject(templateId, &stream, nullptr));
    if (o) {
        o->Init(nullptr);
        o->Update(33);
    }
    return 0;
}
