// Seeds of the sound decoder and sound archive fuzz targets, from our own writers (the Ogg
// Vorbis seeds are our sine encoded by oggenc, when it is installed, and damaged headers from
// our own Ogg writer).
#include "fuzz/seeds/SeedRegistry.h"
#include "tools/soundfile/lib/OggVorbisWriter.h"
#include "tools/soundfile/lib/StoredZipWriter.h"
#include "tools/soundfile/lib/WaveWriter.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using ov::test::Bytes;
using ov::test::WaveBuilder;

// Each writer here is a namespace-scope constant, so its constructor runs during static
// initialization, before main.
const ov::fuzz::SSeedWriter WavSeeds("fuzz_wav", [](ov::fuzz::SeedSink& sink) {
    const std::vector<std::int16_t> mono = ov::test::MakeSine(1, 700, 31.0);
    const std::vector<std::int16_t> stereo = ov::test::MakeSine(2, 300, 17.0);
    sink.add("pcm_mono", ov::test::WritePcmWave(1, 22050, mono));
    // Format 1 is PCM: two channels of 16 bits make the block size of 4 bytes (2 * 16 / 8). The
    // three-byte LIST chunk has an odd size on purpose: RIFF keeps chunks on even offsets, so a
    // reader that skips it wrongly misses the second data chunk.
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

const ov::fuzz::SSeedWriter RawSeeds("fuzz_raw_pcm", [](ov::fuzz::SeedSink& sink) {
    // Parameter bytes (channels, rate / 1000, bits / 8, length factor), then the samples.
    const Bytes mono = ov::test::SamplesToBytes(ov::test::MakeSine(1, 500, 23.0));
    const Bytes stereo = ov::test::SamplesToBytes(ov::test::MakeSine(2, 300, 11.0));
    // One channel at 22 * 1000 Hz with 2 bytes a sample, so 16 bits, and length factor 0.
    Bytes a{1, 22, 2, 0};
    a.insert(a.end(), mono.begin(), mono.end());
    Bytes b{2, 48, 2, 1};
    b.insert(b.end(), stereo.begin(), stereo.end());
    Bytes c{1, 8, 1, 0};
    // The first 300 bytes of the 16-bit sine are reused as 8-bit samples, so mono must hold at
    // least 300 bytes.
    c.insert(c.end(), mono.begin(), mono.begin() + 300);
    sink.add("mono_16", a);
    sink.add("stereo_16", b);
    sink.add("mono_8", c);
});

// Our own sine as Ogg Vorbis, by oggenc; empty when oggenc is missing.
Bytes EncodeVorbis(unsigned channels, std::uint32_t rate, const std::vector<std::int16_t>& pcm)
{
    // The process id keeps the temporary files of generators running at the same time apart. Both
    // calls in one process share the name, which works because they run in turn and remove their
    // files at the end.
    const std::string base = "/tmp/ov_seed_vorbis_" + std::to_string(getpid());
    const std::string wav = base + ".wav", ogg = base + ".ogg";
    Bytes out;
    const Bytes wave = ov::test::WritePcmWave(channels, rate, pcm);
    if (FILE* f = std::fopen(wav.c_str(), "wb")) {
        std::fwrite(wave.data(), 1, wave.size(), f);
        std::fclose(f);
        const std::string command = "oggenc -Q -q 0 -o " + ogg + " " + wav + " > /dev/null 2>&1";
        // A missing oggenc makes the shell report a nonzero status, so the output file is not read
        // and the result stays empty.
        if (std::system(command.c_str()) == 0) {
            if (FILE* g = std::fopen(ogg.c_str(), "rb")) {
                unsigned char chunk[4096];
                size_t n = 0;
                while ((n = std::fread(chunk, 1, sizeof chunk, g)) > 0)
                    out.insert(out.end(), chunk, chunk + n);
                std::fclose(g);
            }
        }
    }
    // The removals run on failure too; an error for a file that was not created is ignored.
    std::remove(wav.c_str());
    std::remove(ogg.c_str());
    return out;
}

const ov::fuzz::SSeedWriter VorbisSeeds("fuzz_vorbis", [](ov::fuzz::SeedSink& sink) {
    // A setup header whose one codebook declares 14114165 entries, cut short after them.
    ov::test::VorbisBitPacker setup;
    ov::test::StartVorbisSetup(setup, 1);
    ov::test::PutCodebookHead(setup, 1, 14114165);
    // Vorbis packs the lowest bit first, so the value 2 in two bits reads as 0 (not ordered), then
    // 1 (sparse).
    setup.put(2, 2); // not ordered, sparse
    // A sparse codebook starts an entry with a used flag, so 32 zero bits mark 32 entries as
    // unused.
    setup.put(0, 32);
    // Added before the oggenc check below, since this seed needs no encoder.
    sink.add("huge_codebook", ov::test::OggVorbisHeaders(ov::test::VorbisIdentification(1, 8000),
                                                         ov::test::VorbisComment("ov"),
                                                         setup.bytes()));
    const Bytes mono = EncodeVorbis(1, 22050, ov::test::MakeSine(1, 6000, 37.0));
    const Bytes stereo = EncodeVorbis(2, 44100, ov::test::MakeSine(2, 9000, 19.0));
    if (mono.empty() || stereo.empty()) {
        std::fprintf(stderr, "fuzz_vorbis: oggenc is not installed, no Vorbis seeds\n");
        return;
    }
    sink.add("mono", mono);
    sink.add("stereo", stereo);
});

} // namespace
