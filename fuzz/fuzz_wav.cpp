// WAVE decoder over arbitrary bytes: parse, decode with and without the loop flag, seek.
#include "fuzz/DecoderFuzz.h"
#include "fuzz/FuzzTarget.h"

OV_FUZZ_TARGET(fuzz_wav)
{
    // Larger inputs find nothing new and only slow every run down (each is decoded twice).
    if (size > (64u << 10))
        return 0;
    return fuzzing::fuzzDecoder(auvo::DecoderMSWavFactory(nullptr), data, size);
}
