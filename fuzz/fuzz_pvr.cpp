// The PVR texture loader over arbitrary bytes: content test, texture header and data (whole,
// one level, with skipped levels), and image decode.
#include "fuzz/TextureLoaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzing::fuzzTextureLoader(vantry::video::createImageLoaderPVR, data, size, "fuzz.pvr");
}
