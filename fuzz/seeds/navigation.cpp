// Seeds for the collision-record and navigation-mesh fuzz targets, written by the navfile
// writers: the sample room, a small dynamic record with node links, and three meshes.
#include "fuzz/seeds/SeedRegistry.h"
#include "tools/navfile/lib/NavWriter.h"

namespace {

const ov::fuzz::SSeedWriter CollisionSeeds("fuzz_collision_record", [](ov::fuzz::SeedSink& sink) {
    sink.add("room", navfile::WriteCollisionRecord(navfile::SampleRoom()));
    navfile::SCollisionRecord door;
    door.isStatic = false;
    door.transparent = true;
    door.links = {{"leaf", 3}, {"frame", -1}};
    door.AddQuad(navfile::vector3df(0, 0, 0), navfile::vector3df(100, 0, 0), navfile::vector3df(100, 0, 200),
                 navfile::vector3df(0, 0, 200), navfile::vector3df(0, 1, 0), 3);
    sink.add("door", navfile::WriteCollisionRecord(door));
});

const ov::fuzz::SSeedWriter NavMeshSeeds("fuzz_nav_mesh", [](ov::fuzz::SeedSink& sink) {
    sink.add("lcorridor", navfile::WriteNavMeshRecord(navfile::SampleLCorridor()));
    sink.add("strip", navfile::WriteNavMeshRecord(navfile::SampleStrip(0, 300, 3)));
    sink.add("long_strip", navfile::WriteNavMeshRecord(navfile::SampleStrip(0, 3000, 40)));
});

} // namespace
