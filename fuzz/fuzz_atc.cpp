// The ATC texture loader over arbitrary bytes: content test, texture header and data (whole,
// one level, with skipped levels), and image decode.
#include "fuzz/FuzzTarget.h"
#include "fuzz/TextureLoaderFuzz.h"

OV_FUZZ_TARGET(fuzz_atc)
{
    return fuzzing::fuzzTextureLoader(vantry::video::createImageLoaderATC, data, size, "fuzz.atc");
}
