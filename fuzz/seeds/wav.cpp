// Seeds of the WAVE and sound archive fuzz targets, from our own writers.
#include "fuzz/seeds/SeedRegistry.h"
#include "tests/support/StoredZipWriter.h"
#include "tests/support/WaveWriter.h"

namespace {

using ov::test::Bytes;
using ov::test::WaveBuilder;

const ov::fuzz::SSeedWriter WavSeeds("fuzz_wav", [](ov::fuzz::SeedSink& sink) {
    const std::vector<std::int16_t> mono = ov::test::MakeSine(1, 700, 31.0);
    const std::vector<std::int16_t> stereo = ov::test::MakeSine(2, 300, 17.0);
    sink.add("pcm_mono", ov::test::WritePcmWave(1, 22050, mono));
    sink.add("pcm_two_chunks", WaveBuilder()
                                   .fmt(1, 2, 8000, 4, 16)
                                   .data(ov::test::SamplesToBytes(stereo))
                                   .chunk("LIST", Bytes{1, 2, 3})
                                   .data(ov::test::SamplesToBytes(stereo))
                                   .bytes());
    sink.add("ima_mono", ov::test::WriteImaAdpcmWave(1, 22050, 256, mono));
    sink.add("ima_stereo", ov::test::WriteImaAdpcmWave(2, 44100, 64, stereo));
});

const ov::fuzz::SSeedWriter ZipSeeds("fuzz_soundzip", [](ov::fuzz::SeedSink& sink) {
    ov::test::ZipEntrySpec a{"Dir/A.wav", ov::test::WritePcmWave(1, 8000, {1, 2, 3}), 0, 0,
                             Bytes()};
    ov::test::ZipEntrySpec info{"soundsInfo.dat", Bytes(40, 7), 0, 0, Bytes{1, 2, 3, 4}};
    ov::test::ZipEntrySpec packed{"x", Bytes(9, 1), 8, 0, Bytes()};
    sink.add("three_entries", ov::test::WriteStoredZip({a, info, packed}));
});

} // namespace
