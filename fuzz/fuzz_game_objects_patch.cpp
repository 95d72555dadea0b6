// Applies random bytes as the patch of the sample library. The bytes are the patch after its
// check value: the target puts a matching CRC in front and scrambles it as stored, so the
// fuzzer reaches the entries instead of the CRC check.
#include "fuzz/FuzzTarget.h"
#include "fuzz/GameObjectsFuzz.h"
#include "game/app/BuiltInKeys.h"
#include "game/app/CMemoryStream.h"
#include "game/app/DataScrambler.h"
#include "game/objects/CGameObject.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

OV_FUZZ_TARGET(fuzz_game_objects_patch)
{
    if (size > 1 << 16)
        return 0;
    std::vector<unsigned char> patch(4, 0);
    patch.insert(patch.end(), data, data + size);
    const unsigned int crc = CMemoryStream::ComputeCRC(patch.data(), static_cast<int>(patch.size()));
    patch[0] = static_cast<unsigned char>(crc >> 24);
    patch[1] = static_cast<unsigned char>(crc >> 16);
    patch[2] = static_cast<unsigned char>(crc >> 8);
    patch[3] = static_cast<unsigned char>(crc);
    ENCODE_XOR32(reinterpret_cast<char*>(patch.data()), static_cast<unsigned int>(patch.size()),
                 reinterpret_cast<char*>(patch.data()), BuiltInKeys::PatchDataSeed);
    const std::vector<unsigned char>& library = SampleLibraryBytes(false);
    CGameObjectManager manager(library.data(), static_cast<unsigned int>(library.size()), &patch);
    std::unique_ptr<CGameObject> o(manager.CreateObjectFromLibrary(101, nullptr));
    return 0;
}
