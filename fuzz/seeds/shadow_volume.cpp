// Seeds of the shadow-volume fuzz target: a lit triangle and a closed cube under each volume
// type.
#include "fuzz/ShadowVolumeFuzz.h"
#include "fuzz/seeds/SeedRegistry.h"

#include <string>

namespace {

// Encodes two meshes, a single open triangle and a closed cube, once for each of eight volume
// types, giving sixteen seeds. The triangle keeps the default light; the cube sets two of its
// components.
const ov::fuzz::SSeedWriter ShadowSeeds("fuzz_shadow_volume", [](ov::fuzz::SeedSink& sink) {
    fuzzing::SShadowInput triangle;
    triangle.Positions = {0, 0, 0, 0, 0, 1, 1, 0, 0};
    triangle.Indices = {0, 1, 2};
    fuzzing::SShadowInput cube;
    cube.Light[0] = 0.25f;
    cube.Light[2] = 0.25f;
    cube.Positions = {-1, -1, -1, 1, -1, -1, 1, 1, -1, -1, 1, -1, -1, -1, 1, 1, -1, 1, 1, 1, 1, -1, 1, 1};
    // Two triangles per face. Neighbours run along their shared edge in opposite directions, which
    // keeps the cube closed and evenly wound.
    cube.Indices = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                    3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
    for (int bit = 0; bit < 8; ++bit) {
        // One bit at a time: bit 3 gives type 8, bit 7 gives 128, the highest that fits the byte.
        triangle.Type = cube.Type = std::uint8_t(1u << bit);
        sink.add("triangle_" + std::to_string(bit), fuzzing::encodeShadowInput(triangle));
        sink.add("cube_" + std::to_string(bit), fuzzing::encodeShadowInput(cube));
    }
});

} // namespace
