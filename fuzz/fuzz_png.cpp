// The PNG loader over arbitrary bytes: the content test, then a full decode; every image it
// returns is read whole.
#include "fuzz/FuzzTarget.h"
#include "fuzz/ImageLoaderFuzz.h"

OV_FUZZ_TARGET(fuzz_png)
{
    return fuzzing::fuzzImageLoader(vantry::video::createImageLoaderPNG, data, size, "fuzz.png");
}
