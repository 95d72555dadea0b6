// Arbitrary bytes as "levels_save.dat" laid over the level list. A file that applies must
// write back a file that applies to a fresh list with the same flags; one that does not apply
// must leave the list as it was.
#include "fuzz/FuzzTarget.h"
#include "fuzz/LevelFuzz.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

OV_FUZZ_TARGET(fuzz_level_levels_save)
{
    CLevelsManager levels;
    levelfuzz::LoadLevelList(levels);
    const std::vector<unsigned char> before = levels.BuildSaveData();
    if (!levels.ApplySaveData(data, size)) {
        if (levels.BuildSaveData() != before)
            std::abort();  // a refused file changed the list
        return 0;
    }
    const std::vector<unsigned char> written = levels.BuildSaveData();
    CLevelsManager again;
    levelfuzz::LoadLevelList(again);
    if (!again.ApplySaveData(written.data(), written.size()) || again.BuildSaveData() != written)
        std::abort();  // what the list writes must read back unchanged
    for (int i = 0; i < levels.GetLevelsCount(); ++i)
        levels.IsLevelLocked(i);
    levels.SetCrtLevel(0);
    while (levels.GoToNextLevel()) {
    }
    return 0;
}
