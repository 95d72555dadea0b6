// Arbitrary bytes as the level's share of a checkpoint, loaded into the running four-room
// level, which then plays ten frames. A share that loads must save a share that loads again.
#include "fuzz/FuzzTarget.h"
#include "fuzz/LevelFuzz.h"
#include "game/app/CMemoryStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

OV_FUZZ_TARGET(fuzz_level_checkpoint)
{
    std::unique_ptr<CLevel> level = levelfuzz::RunningRooms();
    level->Update(50);
    CMemoryStream in(data, static_cast<unsigned int>(size), false);
    const bool loaded = level->Load(&in);
    for (int frame = 0; frame < 10; ++frame)
        level->Update(50);
    if (!loaded)
        return 0;
    CMemoryStream out(64);
    if (!level->Save(&out))
        std::abort();
    std::unique_ptr<CLevel> again = levelfuzz::RunningRooms();
    CMemoryStream back(out.m_buffer, out.m_size, false);
    if (!again->Load(&back))
        std::abort();  // what the level saves must load into the same level
    return 0;
}
