// Seeds of the level-file target: the four-room sample, a variant-split level and a level with
// every record kind, each behind the variant byte the target reads first.
#include "fuzz/seeds/SeedRegistry.h"
#include "tools/levelfile/lib/LevelWriter.h"

namespace {

// Puts the variant byte in front of the file: variant 2 and a file of 100 bytes give 101 bytes,
// the first of them 2.
std::vector<unsigned char> WithVariant(unsigned char variant, const levelfile::Bytes& file)
{
    // Round brackets matter here: they make one element holding variant, where braces would make
    // two elements, 1 and variant.
    std::vector<unsigned char> out(1, variant);
    out.insert(out.end(), file.begin(), file.end());
    return out;
}

const ov::fuzz::SSeedWriter LevelFileSeeds("fuzz_level_file", [](ov::fuzz::SeedSink& sink) {
    sink.add("four_rooms", WithVariant(1, levelfile::WriteLevel(levelfile::FourRooms())));

    levelfile::SLevel split;
    levelfile::SZone& a = split.AddZone(1, 1);
    CComponentBase base;
    base.m_id = 7;
    // The component is passed by address, so base has to outlive the WriteLevel call below.
    a.block.push_back(levelfile::Object(500, {{0, &base}}));
    levelfile::SZone& b = split.AddZone(2, 2);
    CTemplateSpawnpoint spawn;
    spawn.m_id = 8;
    b.block.push_back(levelfile::SpawnPoint(spawn));
    split.Add(levelfile::Object(501, {}));
    // The meta zone refers to zones 1 and 2 by id, and both have been added above.
    split.AddMetaZone(3, {1, 2});
    sink.add("split", WithVariant(2, levelfile::WriteLevel(split)));

    levelfile::SLevel every = levelfile::FourRooms();
    CTemplateSkyBox sky;
    sky.m_modelFile = "sky.bdae";
    sky.m_default = true;
    every.Add(levelfile::SkyBox(sky));
    every.Add(levelfile::AIGroup(CTemplateAIGroup()));
    every.Add(levelfile::Occlusion(1, 2));
    levelfile::SZone& nav = every.AddZone(9);
    // The mesh goes into a zone's block, unlike the records above, which are added to the level
    // itself.
    nav.block.push_back(levelfile::NavMesh(navfile::SampleStrip(0, 300, 3)));
    sink.add("every_record", WithVariant(1, levelfile::WriteLevel(every)));
    // One key has two values and the other an empty list, so both list shapes occur.
    sink.add("segment_map", levelfile::WriteSegmentMap({{7, {1, 2}}, {8, {}}}));
});

} // namespace
