// The BMP loader over arbitrary bytes: the content test, then a full decode; every image it
// returns is read whole.
#include "fuzz/FuzzTarget.h"
#include "fuzz/ImageLoaderFuzz.h"

OV_FUZZ_TARGET(fuzz_bmp)
{
    return fuzzing::fuzzImageLoader(vantry::video::createImageLoaderBMP, data, size, "fuzz.bmp");
}
