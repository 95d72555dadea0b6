// Seeds of the level-description target: the sample data's descriptions (data/levels/*.txt)
// a short one with every record kind, a zone of another variant and an inline script, and one of
// walkable grids alone.
#include "SeedRegistry.h"

#include <dirent.h>
#include <fstream>
#include <sstream>

namespace {

const ov::fuzz::SSeedWriter LevelSourceSeeds("fuzz_level_source", [](ov::fuzz::SeedSink& sink) {
    const std::string folder = std::string(OV_SOURCE_DIR) + "/data/levels";
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() < 5 || name.compare(name.size() - 4, 4, ".txt") != 0)
                continue;
            std::ifstream in(folder + "/" + name, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            sink.add("data_" + name, text.str());
        }
        closedir(dir);
    }
    sink.add("every_kind", std::string("level every archive levels.ova\n"
                                       "title STR_T\ntext STR_T=Every kind\n"
                                       "properties id=3 fog=1,2,3,4 lods=5,6 bike=1 tutorial=1 script=x = 1\n"
                                       "zone 1 pos=1,2,3 batch=b.bin\n spawnpoint 1 pos=0,0,0 start team=2\n"
                                       " waypoint 2 pos=1,1,1 next=3\nend\n"
                                       "zone 2 split=2\n aigroup 4 hunt search\nend\n"
                                       "metazone 5 zones=1,2\nend\n"
                                       "portal 1 zones=1,2 pos=0,0,0 rot=0,90,0 size=2,2 closed\n"
                                       "skybox sky.bdae 3 default\nocclusion 1 1\n"
                                       "object 500 id=9 pos=1,2,3 mesh=crate.bdae\n"
                                       "object 300 id=10 pos=1,2,3 trigger=1,2,3 calls=Obj1_Go\n"
                                       "object 301 id=11 pos=4,5,6 floor=7,8\n"));
    // Walkable grids alone (no placed objects), so that the game's level reader reads them: the
    // most cells a line may ask for, and one cell.
    sink.add("walkable_grids", std::string("level grids\nzone 1\n navmesh pos=0,0,0 size=100,60 cells=16\nend\n"
                                           "zone 2 pos=200,0,0\n navmesh pos=200,0,1 size=2,4\n"
                                           " waypoint 1 pos=200,0,1\nend\n"));
});

} // namespace
