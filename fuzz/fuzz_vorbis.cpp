// Ogg Vorbis decoder over arbitrary bytes: parse, decode with and without the loop flag, seek.
#include "fuzz/DecoderFuzz.h"
#include "fuzz/FuzzTarget.h"

OV_FUZZ_TARGET(fuzz_vorbis)
{
    if (size > (256u << 10))
        return 0;
    return fuzzing::fuzzDecoder(auvo::DecoderStbVorbisFactory(nullptr), data, size);
}
