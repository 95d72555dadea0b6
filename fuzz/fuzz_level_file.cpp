// Arbitrary bytes as a level file: the header, every record, the pre-initialisation steps (the
// zones' portals bound and their occluders filled) and 30 frames; then the same bytes as a
// segment map. The first byte chooses the level variant.
#include "fuzz/FuzzTarget.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObjectManager.h"
#include "tools/golfile/lib/GolWriter.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

OV_FUZZ_TARGET(fuzz_level_file)
{
    if (size < 1)
        return 0;
    static const std::vector<unsigned char> library =
        golfile::WriteLibrary({{500, "crate", {}, {{0, false, nullptr}}}, {501, "prop", {}, {{0, true, nullptr}}}});
    CLevel level;
    level.SetObjectManager(
        std::make_unique<CGameObjectManager>(library.data(), static_cast<unsigned int>(library.size()), nullptr));
    level.m_splitMask = data[0] & 3;
    // Any header that reads gives records, whatever count it states.
    level.LoadRawLvlFromMemory(data + 1, static_cast<unsigned int>(size - 1), "fuzz.lvc");
    if (level.HasLoadStream()) {
        while (level.LoadStep()) {
        }
    }
    for (int step = 0; !level.PreInit(step); ++step) {
    }
    for (int frame = 0; frame < 30; ++frame)
        level.Update(50);
    level.LoadBatchSegsMapFromMemory(data, static_cast<unsigned int>(size));
    level.GetBatchSegs(0);
    return 0;
}
