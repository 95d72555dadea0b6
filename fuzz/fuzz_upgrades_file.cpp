// "upgrades.dat" over arbitrary bytes: the upgrades manager loads the input as its save file.
// A file it accepts is saved again, and that save must load and save back to the same bytes;
// a file it refuses must be gone and must leave the state as it was.
#include "fuzz/FuzzTarget.h"
#include "fuzz/ScratchFolder.h"
#include "game/app/AppGlobals.h"
#include "game/app/SaveFile.h"
#include "game/player/CUpgradesManager.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string& UpgradesFuzzFolder()
{
    return fuzzscratch::ScratchFolder("ovfuzz-upgrades");
}

void UpgradesFuzzWrite(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
}

} // namespace

OV_FUZZ_TARGET(fuzz_upgrades_file)
{
    strSavePath = UpgradesFuzzFolder();
    fuzzscratch::EmptyScratchFolder();
    const std::string path = SavePathOf(CUpgradesManager::SAVE_FILE_NAME);
    UpgradesFuzzWrite(path, data, size);

    CUpgradesManager manager;
    manager.m_points = 123;
    if (!manager.Load()) {
        if (ExistsSaveFile(path) || manager.m_points != 123 || !manager.GetOwnedUpgrades().empty())
            std::abort();
        return 0;
    }
    // Every query over what was read stays in bounds.
    for (const CUpgradesManager::UpgradeInfo& info : manager.GetOwnedUpgrades())
        (void)manager.GetUpgradeModifier(info.type);
    if (!manager.Save())
        std::abort();
    std::vector<unsigned char> first;
    if (!ReadSaveFile(path, first))
        std::abort();
    CUpgradesManager again;
    if (!again.Load() || !again.Save())
        std::abort();
    std::vector<unsigned char> second;
    if (!ReadSaveFile(path, second) || first != second)
        std::abort();
    RemoveSaveFile(path);
    return 0;
}
