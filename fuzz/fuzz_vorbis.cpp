// Ogg Vorbis decoder over arbitrary bytes: parse, decode with and without the loop flag, seek.
#include "fuzz/DecoderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (256u << 10))
        return 0;
    return fuzzing::fuzzDecoder(auvo::DecoderStbVorbisFactory(nullptr), data, size);
}
