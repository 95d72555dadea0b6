// The PNG loader over arbitrary bytes: the content test, then a full decode; every image it
// returns is read whole.
#include "fuzz/ImageLoaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzing::fuzzImageLoader(vantry::video::createImageLoaderPNG, data, size, "fuzz.png");
}
