// The sound table reader ("soundsInfo.dat") over arbitrary bytes: it must accept or refuse
// without reading outside the input; an accepted table holds names of 1 to 255 bytes with no
// zero byte, lower-cased, and no more entries than the count allows.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzTarget.h"
#include "game/sound/SoundTable.h"

OV_FUZZ_TARGET(fuzz_sound_table)
{
    SoundTableMap table;
    std::string error;
    const bool ok = ParseSoundTable(data, size, table, error);
    if (!ok && (!table.empty() || error.empty()))
        std::abort();
    if (ok) {
        const std::size_t count = size >= 2 ? (std::size_t(data[0]) << 8) | data[1] : 0;
        if (table.size() > count)
            std::abort();
        for (const SoundTableEntry& e : table) {
            if (e.first.empty() || e.first.size() > 255 || e.second.data)
                std::abort();
            for (char c : e.first)
                if (c == 0 || std::isupper(static_cast<unsigned char>(c)))
                    std::abort();
        }
    }
    return 0;
}
