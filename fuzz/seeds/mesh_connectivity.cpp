// Seeds for the mesh connectivity fuzz target: connectivities of its sphere written by the
// connectivity's own save, with and without welding, and an empty one.
#include "engine/io/CMemoryWriteFile.h"
#include "engine/scene/CMeshConnectivity.h"
#include "fuzz/MeshConnectivityFuzz.h"
#include "fuzz/seeds/SeedRegistry.h"

namespace {

std::vector<unsigned char> saved(bool build, bool weld)
{
    vantry::scene::CMeshConnectivity con(fuzzing::connectivityFuzzMesh());
    if (build)
        con.creatEdgeList(weld);
    vantry::io::CMemoryWriteFile* out = new vantry::io::CMemoryWriteFile(0);
    con.save(out);
    std::vector<unsigned char> bytes(out->getBuffer(), out->getBuffer() + out->getBufferSize());
    out->drop();
    return bytes;
}

const ov::fuzz::SSeedWriter ConnectivitySeeds("fuzz_mesh_connectivity", [](ov::fuzz::SeedSink& sink) {
    sink.add("sphere_welded", saved(true, true));
    sink.add("sphere", saved(true, false));
    sink.add("empty", saved(false, false));
});

} // namespace
