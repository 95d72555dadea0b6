// Arbitrary text as a readable level description. The reader must report a fault or give a
// level; a level it gives (without placed objects, whose templates need an objects library) is
// written by the level writer and must then load whole in the game's level reader, record by
// record up to its end record: a description the reader accepts never makes a file the game
// rejects.
#include "fuzz/FuzzTarget.h"
#include "game/level/CLevel.h"
#include "tools/levelfile/lib/LevelSource.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

OV_FUZZ_TARGET(fuzz_level_source)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    levelfile::SLevelSource source;
    levelfile::SSourceError error;
    if (!levelfile::ReadLevelSource(text, source, error)) {
        if (error.message.empty() || !source.level.items.empty())
            std::abort();  // a fault without its reason, or a half-read level kept
        return 0;
    }
    for (const levelfile::SItem& item : source.level.items) {
        // A placed object: its template is not in any library here.
        if (!item.isZone && !levelfile::IsLevelRecordType(item.record.type))
            return 0;
        if (item.isZone)
            for (const levelfile::SRecord& r : item.zone.block)
                if (!levelfile::IsLevelRecordType(r.type))
                    return 0;
    }
    const levelfile::Bytes file = levelfile::WriteLevel(source.level);
    CLevel level;
    // Every zone's block is read (no variant is left out), so every record is checked.
    level.m_splitMask = -1;
    if (level.LoadRawLvlFromMemory(file.data(), static_cast<unsigned int>(file.size()), "source.lvc") < 0)
        std::abort();
    while (level.LoadStep()) {
    }
    if (level.LoadFailed())
        std::abort();
    return 0;
}
