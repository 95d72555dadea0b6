// Seeds of the game-object fuzz targets, written with the library and patch writers: the
// sample library, patch bodies that write numbers and ones the loader refuses, per-instance
// records of every sample template, checkpoints that objects of the sample wrote, and spawn
// point records.
#include "fuzz/GameObjectsFuzz.h"
#include "fuzz/seeds/SeedRegistry.h"
#include "game/app/BuiltInKeys.h"
#include "game/app/CMemoryStream.h"
#include "game/app/DataScrambler.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CSpawnPointObject.h"
#include "tools/golfile/lib/RecordWriter.h"

#include <memory>
#include <string>

namespace {

// A patch as the patch target takes it: the plain bytes after the check value.
std::vector<unsigned char> PatchBody(const std::vector<golfile::SPatchEntry>& entries)
{
    std::vector<unsigned char> stored = golfile::WritePatch(entries, {}, false);
    return std::vector<unsigned char>(stored.begin() + 4, stored.end());
}

const ov::fuzz::SSeedWriter LibrarySeeds("fuzz_game_objects_library", [](ov::fuzz::SeedSink& sink) {
    sink.add("sample", SampleLibraryBytes(false));
    sink.add("sample_per_instance", SampleLibraryBytes(true));
    sink.add("empty", golfile::WriteLibrary({}));
});

// A reload reads a whole library image into the records the sample library made.
const ov::fuzz::SSeedWriter ReloadSeeds("fuzz_game_objects_reload", [](ov::fuzz::SeedSink& sink) {
    sink.add("sample", SampleLibraryBytes(false));
    sink.add("sample_per_instance", SampleLibraryBytes(true));
    std::vector<golfile::STemplate> fewer = golfile::SampleTemplates(false);
    if (fewer.size() > 1)
        fewer.pop_back();
    sink.add("fewer_templates", golfile::WriteLibrary(fewer));
    sink.add("empty", golfile::WriteLibrary({}));
});

const ov::fuzz::SSeedWriter PatchSeeds("fuzz_game_objects_patch", [](ov::fuzz::SeedSink& sink) {
    sink.add("numbers", PatchBody({{101, {{26, {0, 0, 0, 7}, false}}}, {100, {{21, {0, 0, 1, 0}, false}}}}));
    sink.add("long_form", PatchBody({{101, {{26, {1, 2, 3}, true}}}}));
    sink.add("header", PatchBody({{101, {{0, {1}, false}}}}));
    sink.add("missing", PatchBody({{999, {{4, {1, 2}, false}}}, {103, {{30, {9}, false}}}}));
    sink.add("empty", PatchBody({}));
});

const ov::fuzz::SSeedWriter InstanceSeeds("fuzz_game_object_instance", [](ov::fuzz::SeedSink& sink) {
    const std::vector<golfile::STemplate> templates = golfile::SampleTemplates(true);
    for (const golfile::STemplate& t : templates) {
        std::vector<unsigned char> bytes(1, static_cast<unsigned char>(t.id - 100));
        const std::vector<unsigned char> body = golfile::SampleInstance(t, 5);
        bytes.insert(bytes.end(), body.begin(), body.end());
        sink.add("template" + std::to_string(t.id), bytes);
    }
});

const ov::fuzz::SSeedWriter CheckpointSeeds("fuzz_game_object_checkpoint", [](ov::fuzz::SeedSink& sink) {
    const std::vector<unsigned char>& library = SampleLibraryBytes(false);
    CGameObjectManager manager(library.data(), static_cast<unsigned int>(library.size()), nullptr);
    for (int id = 100; id < 110; ++id) {
        std::unique_ptr<CGameObject> o(manager.CreateObjectFromLibrary(id, nullptr));
        o->Init(nullptr);
        CMemoryStream stream(64);
        o->SaveSave(&stream);
        std::vector<unsigned char> bytes(1, static_cast<unsigned char>(id - 100));
        bytes.insert(bytes.end(), stream.m_buffer, stream.m_buffer + stream.m_size);
        sink.add("template" + std::to_string(id), bytes);
    }
});

} // namespace

namespace {

// Level records 108 as the level stream holds them, written through the record's field list.
std::vector<unsigned char> SpawnPointRecord(int id, bool start, bool enabled, const std::string& script)
{
    CTemplateSpawnpoint record;
    record.m_id = id;
    record.m_scale[0] = record.m_scale[1] = record.m_scale[2] = 1.0f;
    record.m_visible = true;
    record.m_levelStart = start;
    record.m_spawnEnabled = enabled;
    record.m_script = script;
    record.m_teamId = 1;
    CMemoryStream stream(256);
    CRecordWriter writer(stream);
    writer(record);
    return std::vector<unsigned char>(stream.m_buffer, stream.m_buffer + stream.m_size);
}

const ov::fuzz::SSeedWriter SpawnPointSeeds("fuzz_spawn_point", [](ov::fuzz::SeedSink& sink) {
    sink.add("start", SpawnPointRecord(40, true, true, "n = 0 function Obj40_Default() n = n + 1 Wait(100) end"));
    sink.add("disabled", SpawnPointRecord(41, false, false, ""));
    sink.add("bad_script", SpawnPointRecord(42, false, true, "function Obj42_Default( end"));
});

} // namespace
