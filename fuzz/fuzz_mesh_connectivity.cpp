// Mesh connectivity files over arbitrary bytes: a file that loads must name only vertices and
// faces of the mesh, which the target then reads through; a loaded connectivity saves again.
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/CMemoryWriteFile.h"
#include "engine/scene/CMeshConnectivity.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/MeshConnectivityFuzz.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Loads the input as connectivity for a fixed mesh and, when that succeeds, uses each face index
// and both ends of each edge as a vertex number to fetch a position. The loops check no ranges
// themselves, so an index that load wrongly accepts turns into a read outside the mesh's buffers.
// The accepted data is then saved to a memory file.
OV_FUZZ_TARGET(fuzz_mesh_connectivity)
{
    using namespace vantry;
    const intrusive_ptr<scene::CMeshBuffer> mb = fuzzing::connectivityFuzzMesh();
    std::vector<uint8_t> copy(data, data + size);
    io::IReadFile* file = new io::CMemoryReadFile(copy.data(), long(size), "fuzz.con", false);
    scene::CMeshConnectivity con(mb);
    if (con.load(file) != 0) {
        const video::SVertexStream& pos = mb->VertexStreams->getStreams()[0];
        const u8* positions = static_cast<const u8*>(pos.Buffer->getData());
        float sum = 0.f;
        auto touch = [&](u32 vertex) {
            float p[3];
            std::memcpy(p, positions + pos.Offset + vertex * pos.Stride, sizeof p);
            sum += p[0] + p[1] + p[2];
        };
        for (u32 i = 0; i < 3 * con.getFaceCount(); ++i)
            touch(con.getFaceIndices()[i]);
        for (const scene::CMeshConnectivity::SEdge& e : con.getEdges()) {
            touch(e.Vertex0);
            touch(e.Vertex1);
            // Face1 is followed only when FaceCount is above 1. Three indices make a face, so face
            // 5 starts at index 15.
            for (u32 f = 0; f < e.FaceCount; ++f)
                touch(con.getFaceIndices()[3 * (f == 0 ? e.Face0 : e.Face1)]);
        }
        (void)sum;
        io::CMemoryWriteFile* out = new io::CMemoryWriteFile(0);
        con.save(out);
        out->drop();
    }
    file->drop();
    return 0;
}
