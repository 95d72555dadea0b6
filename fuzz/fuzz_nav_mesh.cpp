// Reads random bytes as a navigation-mesh record, then asks the mesh for cells, closest
// points and move paths (plain, minimal and smoothed).
#include "fuzz/FuzzTarget.h"
#include "game/app/CMemoryStream.h"
#include "game/collision/CNavMesh.h"

#include <cstddef>
#include <cstdint>
#include <vector>

OV_FUZZ_TARGET(fuzz_nav_mesh)
{
    CNavMesh mesh;
    CMemoryStream stream(data, static_cast<unsigned int>(size), false);
    if (!mesh.Create(&stream))
        return 0;
    using vantry::core::vector3df;
    const vector3df a(50, 50, 10), b(250, 250, 10);
    vector3df out;
    for (short c = 0; c < mesh.GetCellCount() && c < 8; ++c)
        mesh.GetCell(b, out, c % 2 == 0, c);
    mesh.ProjectPointOnMesh(a, out);
    mesh.FindClosestVertex(b);
    std::vector<vector3df> path;
    mesh.HasMovePath(a, b);
    mesh.HasStraightMovePath(a, b, true);
    mesh.GetMovePath(a, b, path, true);
    mesh.GetMinMovePath(a, b, path, false);
    mesh.GetRoundMovePath(a, b, path, true, vector3df(1, 0, 0), 0.05f, 0.5f);
    return 0;
}
