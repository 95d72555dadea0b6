// Seeds for the save-file fuzz targets, written by the game's own writers: default and
// changed settings, a checkpoint, and level saves with and without equipment.
#include "fuzz/seeds/SeedRegistry.h"
#include "game/app/CGameSettings.h"
#include "game/app/CMemoryStream.h"
#include "game/script/CGameTrophy.h"

#include <string>
#include <vector>

namespace {

// Builds save files in memory and registers them for three targets. Settings come from the
// object's own Serialize, while Checkpoint and LevelSave fill a CMemoryStream by hand, beginning
// with a four-byte version. The order of writes is the file layout, so it can't be rearranged
// freely.
typedef std::vector<unsigned char> Bytes;

const ov::fuzz::SSeedWriter SettingsSeeds("fuzz_settings", [](ov::fuzz::SeedSink& sink) {
    CGameSettings settings;
    sink.add("defaults", settings.Serialize(255, false));
    // The same object is reused after the defaults were serialized, so this seed differs in these
    // three fields and in the arguments of Serialize.
    settings.m_controlScheme = 8;
    settings.m_musicVolume = 0.0f;
    settings.m_leftHanded = true;
    sink.add("changed", settings.Serialize(8, true));
});

Bytes Checkpoint(bool withKills)
{
    CGameTrophy trophy;
    if (withKills)
        trophy.m_killsByWeapon[3] = 7;
    CMemoryStream s(256);
    const unsigned char version[4] = {35, 0, 0, 0};
    s.WriteData(version, 4);
    trophy.SaveLevelProgressAndStats(&s);
    s.WriteInt(0); // the level's share: no entries
    // Copies just the m_size bytes of the stream, because the stream is gone once the function
    // returns.
    return Bytes(s.m_buffer, s.m_buffer + s.m_size);
}

Bytes LevelSave(bool withEquipment)
{
    CMemoryStream s(64);
    const unsigned char version[4] = {12, 0, 0, 0};
    s.WriteData(version, 4);
    // The sum is 16 with equipment and 0 without. The 2 and the name after it are written in both
    // cases; the last three integers only with equipment.
    s.WriteInt(withEquipment ? 4 + 4 + 4 + 2 + 2 : 0);
    s.WriteInt(2);
    s.WriteString(std::string("L1"));
    if (withEquipment) {
        s.WriteInt(2);
        s.WriteInt(10);
        s.WriteInt(20);
    }
    return Bytes(s.m_buffer, s.m_buffer + s.m_size);
}

const ov::fuzz::SSeedWriter GameSaveSeeds("fuzz_game_save", [](ov::fuzz::SeedSink& sink) {
    sink.add("empty_stats", Checkpoint(false));
    sink.add("weapon_kills", Checkpoint(true));
});

const ov::fuzz::SSeedWriter LevelSaveSeeds("fuzz_level_save", [](ov::fuzz::SeedSink& sink) {
    sink.add("header_only", LevelSave(false));
    sink.add("with_equipment", LevelSave(true));
});

} // namespace
