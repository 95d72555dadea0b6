// The DDS texture loader over arbitrary bytes: content test, texture header and data (whole,
// one level, with skipped levels), and image decode.
#include "fuzz/FuzzTarget.h"
#include "fuzz/TextureLoaderFuzz.h"

OV_FUZZ_TARGET(fuzz_dds)
{
    return fuzzing::fuzzTextureLoader(vantry::video::createImageLoaderDDS, data, size, "fuzz.dds");
}
