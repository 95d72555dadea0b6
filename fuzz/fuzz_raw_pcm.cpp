// Raw PCM decoder over arbitrary bytes: the first four bytes choose the track parameters the
// decoder is made with (channels, rate, bits, length, including impossible ones), the rest is
// the stream.
#include "fuzz/DecoderFuzz.h"
#include "fuzz/FuzzTarget.h"

OV_FUZZ_TARGET(fuzz_raw_pcm)
{
    if (size < 4 || size > (64u << 10))
        return 0;
    auvo::TrackParams t;
    t.channels = int(data[0] % 4);
    t.rate = int(data[1]) * 1000;
    t.bits = int(data[2] % 3) * 8;
    t.samples = int(data[3]) * int(size);
    return fuzzing::fuzzDecoder(auvo::DecoderRawFactory(&t), data + 4, size - 4);
}
