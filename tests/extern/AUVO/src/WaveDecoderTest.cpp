// The WAVE decoder: chunk walking (odd sizes, several data chunks, missing or cut chunks),
// PCM reads, loops and seeks, IMA ADPCM blocks decoded by hand, and agreement with sox.
#include <cstdlib>
#include <cstring>

#include "extern/AUVO/src/auvo_decoder_mswav.h"
#include "extern/AUVO/src/auvo_factories.h"
#include "extern/AUVO/src/auvo_stream_cfile.h"
#include "tests/extern/AUVO/src/AuvoTestFiles.h"

using namespace auvo;
using auvotest::MemoryStream;
using auvotest::SoundFileSystemTest;
using ov::test::Bytes;
using ov::test::WaveBuilder;

namespace {

// A decoder, a stream cursor and a decoder cursor over test bytes, torn down in order.
struct WavePlayer
{
    // Built from the bytes up: the stream cursor comes from the memory stream, and the decoder
    // cursor reads through it. An empty input gives a null stream cursor, so a test that may pass
    // one has to check stream before using cursor.
    explicit WavePlayer(const Bytes& bytes) : memory(bytes)
    {
        decoder = DecoderMSWavFactory(nullptr);
        stream = memory.stream->CreateNewCursor();
        cursor = decoder->CreateNewCursor(stream);
    }
    // Reverse order of construction: the decoder cursor goes before the stream cursor it reads
    // from. The memory member is destroyed after this body has run, so the stream is still there
    // when its cursor is handed back.
    ~WavePlayer()
    {
        decoder->DestroyCursor(cursor);
        memory.stream->DestroyCursor(stream);
        AuvoDelete(decoder);
    }
    // Decode counts in bytes, so the request is samples * 2 and the result is halved again. The
    // vector is cut to what was really decoded, which lets tests ask for more than there is and
    // compare the exact length.
    std::vector<std::int16_t> DecodeFrames(int frames)
    {
        const int channels = cursor->GetTrackParams().channels;
        std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * channels);
        const int got = cursor->Decode(out.data(), static_cast<int>(out.size() * 2));
        out.resize(static_cast<std::size_t>(got) / 2);
        return out;
    }
    MemoryStream memory;
    DecoderInterface* decoder = nullptr;
    StreamCursorInterface* stream = nullptr;
    DecoderCursorInterface* cursor = nullptr;
};

// Each sample's value is its own index plus start, so a wrong value in a result shows directly
// which position was read instead.
std::vector<std::int16_t> Ramp(int n, int start = 0)
{
    std::vector<std::int16_t> s;
    for (int i = 0; i < n; ++i)
        s.push_back(static_cast<std::int16_t>(start + i));
    return s;
}

Bytes U8(std::initializer_list<int> values)
{
    Bytes b;
    for (int v : values)
        b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

} // namespace

TEST(WaveDecoder, ChunkWalkingTable)
{
    const Bytes ramp = ov::test::SamplesToBytes(Ramp(6));
    struct SChunkCase
    {
        const char* what;
        Bytes file;
        int channels;
        int samples;
    };
    // In the rows below, 0 channels marks a file the parser rejects. A format without data is
    // still accepted, with 1 channel and 0 samples. Two data chunks add up to 6 + 6 = 12 samples,
    // and the one-byte chunk between them checks that the pad byte is skipped. Two IMA rows sit at
    // limits: stereo needs 2 * 4 = 8 header bytes, so a block align of 7 is too small, while 72 is
    // ample for 9 channels, which leaves the channel count as the reason to refuse.
    const SChunkCase cases[] = {
        {"plain", WaveBuilder().fmt(1, 1, 8000, 2, 16).data(ramp).bytes(), 1, 6},
        {"fmt of 18 bytes", WaveBuilder().fmt(1, 1, 8000, 2, 16, 2).data(ramp).bytes(), 1, 6},
        {"odd unknown chunk padded",
         WaveBuilder().fmt(1, 1, 8000, 2, 16).chunk("LIST", U8({1, 2, 3})).data(ramp).bytes(), 1,
         6},
        {"data before fmt", WaveBuilder().data(ramp).fmt(1, 1, 8000, 2, 16).bytes(), 1, 6},
        {"two data chunks",
         WaveBuilder().fmt(1, 1, 8000, 2, 16).data(ramp).chunk("junk", U8({9})).data(ramp).bytes(),
         1, 12},
        {"missing data chunk", WaveBuilder().fmt(1, 1, 8000, 2, 16).bytes(), 1, 0},
        {"not RIFF first", WaveBuilder(false).fmt(1, 1, 8000, 2, 16).data(ramp).bytes(), 0, 0},
        {"RIFF but not WAVE", WaveBuilder(true, "AVI ").fmt(1, 1, 8000, 2, 16).data(ramp).bytes(),
         0, 0},
        {"missing fmt", WaveBuilder().data(ramp).bytes(), 0, 0},
        {"unknown format", WaveBuilder().fmt(3, 1, 8000, 4, 32).data(ramp).bytes(), 0, 0},
        {"zero channels", WaveBuilder().fmt(1, 0, 8000, 2, 16).data(ramp).bytes(), 0, 0},
        {"zero bits", WaveBuilder().fmt(1, 1, 8000, 2, 0).data(ramp).bytes(), 0, 0},
        {"zero block align", WaveBuilder().fmt(1, 1, 8000, 0, 16).data(ramp).bytes(), 0, 0},
        {"zero rate", WaveBuilder().fmt(1, 1, 0, 2, 16).data(ramp).bytes(), 0, 0},
        {"IMA block align below headers",
         WaveBuilder().fmt(0x11, 2, 8000, 7, 4).fact(10).data(Bytes(7, 0)).bytes(), 0, 0},
        {"IMA with 9 channels",
         WaveBuilder().fmt(0x11, 9, 8000, 72, 4).fact(1).data(Bytes(72, 0)).bytes(), 0, 0},
        {"empty stream", Bytes(), 0, 0},
    };
    for (const SChunkCase& c : cases) {
        WavePlayer p(c.file);
        // An empty memory stream lends no cursor. That is right only for the empty row, and the
        // loop moves on before p.cursor is used.
        if (!p.stream) {
            EXPECT_TRUE(c.file.empty()) << c.what;
            continue;
        }
        // Even a rejected file gets a cursor; the rejection shows only in its zeroed track
        // parameters.
        ASSERT_NE(nullptr, p.cursor) << c.what;
        EXPECT_EQ(c.channels, p.cursor->GetTrackParams().channels) << c.what;
        EXPECT_EQ(c.samples, p.cursor->GetTrackParams().samples) << c.what;
        if (c.channels == 0) {
            EXPECT_EQ(0, p.stream->Tell()) << c.what;  // the parse leaves the stream in place
        }
    }
}

TEST(WaveDecoder, PcmPlaysChunksInOrderAsOneSound)
{
    const Bytes a = ov::test::SamplesToBytes(Ramp(6, 0));
    const Bytes b = ov::test::SamplesToBytes(Ramp(4, 100));
    WavePlayer p(
        WaveBuilder().fmt(1, 1, 8000, 2, 16).data(a).chunk("pad ", U8({7})).data(b).bytes());
    // 6 + 4 samples: the count covers both data chunks and leaves out the odd-sized chunk between
    // them.
    ASSERT_EQ(10, p.cursor->GetTrackParams().samples);
    std::vector<std::int16_t> expected = Ramp(6, 0);
    const std::vector<std::int16_t> tail = Ramp(4, 100);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(expected, p.DecodeFrames(64));
    EXPECT_FALSE(p.cursor->HasData());
    EXPECT_TRUE(p.DecodeFrames(4).empty());  // nothing after the end without a loop

    // Requests are cut to whole frames; less than a frame gives nothing.
    ASSERT_EQ(0, p.cursor->Seek(0));
    std::int16_t one[2] = {0, 0};
    EXPECT_EQ(0, p.cursor->Decode(one, 1));
    // 3 bytes hold one whole 16-bit mono frame, so 2 bytes are delivered and the odd one is left
    // alone.
    EXPECT_EQ(2, p.cursor->Decode(one, 3));

    // A seek into the second chunk.
    ASSERT_EQ(0, p.cursor->Seek(7));
    // Frame 7 is 7 - 6 = 1 frame into the second chunk, whose samples start at 100, so the first
    // value is 101.
    EXPECT_EQ((std::vector<std::int16_t>{101, 102, 103}), p.DecodeFrames(8));
    // With 10 frames, PCM accepts a seek to 10, the end itself, and refuses 11. The IMA path
    // differs and refuses the end too, as checked further down.
    EXPECT_EQ(-1, p.cursor->Seek(11));
    EXPECT_EQ(0, p.cursor->Seek(10));
    EXPECT_FALSE(p.cursor->HasData());
}

TEST(WaveDecoder, PcmLoopJoinsTheTailToTheStart)
{
    WavePlayer p(ov::test::WritePcmWave(2, 8000, Ramp(8)));  // 4 stereo frames
    p.cursor->SetLoop(true);
    ASSERT_EQ(0, p.cursor->Seek(2));
    // Frame 2 starts at sample 4. The two remaining frames give 4 to 7, and the other three come
    // from the start, 0 to 5, all within a single Decode call.
    EXPECT_EQ((std::vector<std::int16_t>{4, 5, 6, 7, 0, 1, 2, 3, 4, 5}), p.DecodeFrames(5));
    // With the loop on, a cursor has data left however much has been played.
    EXPECT_TRUE(p.cursor->HasData());
}

TEST(WaveDecoder, TruncatedDataChunkPlaysWhatIsThere)
{
    Bytes file = ov::test::WritePcmWave(1, 8000, Ramp(100));
    // The headers still announce 200 bytes of data while only 150 are left, so the sample count
    // has to come from the bytes present: 150 / 2 = 75.
    file.resize(file.size() - 50);  // 25 frames missing
    WavePlayer p(file);
    EXPECT_EQ(75, p.cursor->GetTrackParams().samples);
    EXPECT_EQ(75u, p.DecodeFrames(200).size());
    EXPECT_FALSE(p.cursor->HasData());
}

// Blocks worked out by hand from the step and index tables.
TEST(WaveDecoder, ImaAdpcmBlocksDecodedByHand)
{
    // Mono, block align 8: header (predictor 100, index 0) and one group of 8 nibbles.
    const Bytes mono = U8({100, 0, 0, 0, 0x31, 0x8F, 0x07, 0x70});
    WavePlayer m(WaveBuilder().fmt(0x11, 1, 8000, 8, 4).fact(9).data(mono).bytes());
    EXPECT_EQ((std::vector<std::int16_t>{100, 101, 105, 94, 92, 117, 120, 123, 169}),
              m.DecodeFrames(20));

    // Stereo, block align 16: channel 0 climbs with nibble 4, channel 1 holds with nibble 0.
    const Bytes stereo =
        U8({0, 0, 0, 0, 0xFB, 0xFF, 0, 0, 0x44, 0x44, 0x44, 0x44, 0, 0, 0, 0});
    WavePlayer s(WaveBuilder().fmt(0x11, 2, 8000, 16, 4).fact(9).data(stereo).bytes());
    // Nibble 4 adds step + (step >> 3) and raises the index by 2, so the steps run 7, 9, 11, 13,
    // 16, 19, 23, 28 and the increments 7, 10, 12, 14, 18, 21, 25, 31.
    const int climb[9] = {0, 7, 17, 29, 43, 61, 82, 107, 138};
    std::vector<std::int16_t> expected;
    for (int v : climb) {
        expected.push_back(static_cast<std::int16_t>(v));
        // The second header's 0xFFFB is -5. Nibble 0 adds 7 >> 3 = 0 and the index cannot fall
        // below 0, so the channel never moves.
        expected.push_back(-5);
    }
    EXPECT_EQ(expected, s.DecodeFrames(9));

    // Clamping at both ends; a step index beyond the table (200) is held at its last step.
    const Bytes clamp = U8({0xF8, 0x7F, 200, 0, 0xF7, 0x0F, 0x00, 0x00});
    // The block could give 9 samples, but the fact chunk limits the sound to 5.
    WavePlayer c(WaveBuilder().fmt(0x11, 1, 8000, 8, 4).fact(5).data(clamp).bytes());
    const std::vector<std::int16_t> clamped = c.DecodeFrames(5);
    ASSERT_EQ(5u, clamped.size());
    // 0x7FF8, the predictor from the header, is passed on unchanged as the first sample.
    EXPECT_EQ(32760, clamped[0]);
    EXPECT_EQ(32767, clamped[1]);
    // At the last step, 32767, nibbles 7 and F move by 4095 + 32767 + 16383 + 8191 = 61436. The
    // fall starts from the clamped 32767, not from the unclamped sum, which gives -28669; the next
    // F then passes the lower limit and is held at -32768.
    EXPECT_EQ(32767 - 61436, clamped[2]);
    EXPECT_EQ(-32768, clamped[3]);
}

TEST(WaveDecoder, ImaAdpcmBlockGeometryAndSeeks)
{
    const std::vector<std::int16_t> sine = ov::test::MakeSine(1, 2000, 97.0);
    WavePlayer p(ov::test::WriteImaAdpcmWave(1, 22050, 256, sine));
    ASSERT_EQ(2000, p.cursor->GetTrackParams().samples);
    // The track reports the width of the decoded samples, not the 4 bits stored per sample.
    EXPECT_EQ(16, p.cursor->GetTrackParams().bits);
    // One pass from start to end serves as the reference for the seeks below: decoding after a
    // seek must give the same samples as playing through.
    const std::vector<std::int16_t> all = p.DecodeFrames(2000);
    ASSERT_EQ(2000u, all.size());

    // 505 frames per block: frame 1000 lies in block 1, 495 frames in.
    ASSERT_EQ(0, p.cursor->Seek(1000));
    // ADPCM samples depend on those before them, so a seek into the middle of a block has to
    // rebuild the predictor and step index from that block's header. A wrong state would show as a
    // mismatch here.
    const std::vector<std::int16_t> after = p.DecodeFrames(20);
    EXPECT_EQ(std::vector<std::int16_t>(all.begin() + 1000, all.begin() + 1020), after);
    EXPECT_EQ(-1, p.cursor->Seek(2000));  // the end itself, silently
    EXPECT_EQ(-1, p.cursor->Seek(2001));

    // The tail of the last block, then the start again with the loop flag.
    p.cursor->SetLoop(true);
    ASSERT_EQ(0, p.cursor->Seek(1990));
    // 10 frames are left after 1990, so the other 10 must come from the start, decoded with the
    // first block's header state and not with what the last block left behind.
    const std::vector<std::int16_t> looped = p.DecodeFrames(20);
    ASSERT_EQ(20u, looped.size());
    EXPECT_EQ(std::vector<std::int16_t>(all.begin() + 1990, all.end()),
              std::vector<std::int16_t>(looped.begin(), looped.begin() + 10));
    EXPECT_EQ(std::vector<std::int16_t>(all.begin(), all.begin() + 10),
              std::vector<std::int16_t>(looped.begin() + 10, looped.end()));

    // Stereo with block align 1024 holds 1017 frames per block.
    WavePlayer st(ov::test::WriteImaAdpcmWave(2, 22050, 1024, ov::test::MakeSine(2, 3000, 50.0)));
    // Each block has two 4-byte headers: (1024 - 8) bytes hold 1016 frames at one byte per stereo
    // frame, plus the one in the headers. 3000 frames therefore span three blocks, the last only
    // partly used.
    ASSERT_EQ(3000, st.cursor->GetTrackParams().samples);
    EXPECT_EQ(3000u * 2, st.DecodeFrames(4000).size());
}

TEST(WaveDecoder, ImaAdpcmWithoutFactOrWithShortDataEnds)
{
    const std::vector<std::int16_t> sine = ov::test::MakeSine(1, 600, 40.0);
    WavePlayer nofact(ov::test::WriteImaAdpcmWave(1, 8000, 256, sine, false));
    // For IMA the length is taken from the fact chunk, so without one the track counts 0 samples
    // and plays nothing, although the blocks are there.
    EXPECT_EQ(0, nofact.cursor->GetTrackParams().samples);
    EXPECT_TRUE(nofact.DecodeFrames(100).empty());
    EXPECT_FALSE(nofact.cursor->HasData());

    // The fact chunk promises more than the data holds: decoding stops at the data's end.
    WavePlayer shortData(WaveBuilder()
                             .fmt(0x11, 1, 8000, 256, 4, 4)
                             .fact(5000)
                             .data(ov::test::ImaAdpcmEncoder::Encode(sine, 1, 256))
                             .bytes());
    shortData.cursor->SetLoop(false);
    // 600 samples need a second block of 505, which the encoder fills up, so the data gives 2 *
    // 505 = 1010 samples whatever the 5000 in the fact chunk says.
    EXPECT_EQ(1010u, shortData.DecodeFrames(6000).size());  // two full blocks
    EXPECT_FALSE(shortData.cursor->HasData());
}

TEST_F(SoundFileSystemTest, WaveOverAFileStreamDecodesLikeMemory)
{
    const std::vector<std::int16_t> sine = ov::test::MakeSine(2, 700, 33.0);
    // Stereo blocks of 512 bytes hold 505 frames, so the 700 frames cross a block boundary while
    // being read from the file.
    const Bytes file = ov::test::WriteImaAdpcmWave(2, 8000, 512, sine);
    auvotest::WriteFile("ima.wav", file);
    StreamInterface* stream = StreamCFileFactory(const_cast<char*>("ima.wav"));
    DecoderInterface* decoder = DecoderMSWavFactory(nullptr);
    StreamCursorInterface* sc = stream->CreateNewCursor();
    DecoderCursorInterface* cursor = decoder->CreateNewCursor(sc);
    std::vector<std::int16_t> fromFile(1400);
    // 700 frames * 2 channels * 2 bytes = 2800.
    EXPECT_EQ(2800, cursor->Decode(fromFile.data(), 2800));
    // Cursors are returned before the objects that made them, and the decoder cursor before the
    // stream cursor it reads through.
    decoder->DestroyCursor(cursor);
    stream->DestroyCursor(sc);
    AuvoDelete(decoder);
    AuvoDelete(stream);

    WavePlayer m(file);
    EXPECT_EQ(fromFile, m.DecodeFrames(700));
}

// sox decodes the same files independently; PCM and IMA ADPCM must agree exactly.
TEST(WaveDecoder, AgreesExactlyWithSox)
{
    // The shell reports a missing program with a non-zero status, and the test is then skipped
    // rather than failed.
    if (std::system("sox --version > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "sox is not installed";
    struct SSoxCase
    {
        const char* name;
        Bytes file;
        unsigned frames;
        unsigned channels;
    };
    const std::vector<std::int16_t> mono = ov::test::MakeSine(1, 3000, 61.0, 20000.0);
    const std::vector<std::int16_t> stereo = ov::test::MakeSine(2, 4000, 23.5, 30000.0);
    const SSoxCase cases[] = {
        {"pcm_stereo.wav", ov::test::WritePcmWave(2, 44100, stereo), 4000, 2},
        {"ima_mono.wav", ov::test::WriteImaAdpcmWave(1, 22050, 256, mono), 3000, 1},
        {"ima_stereo.wav", ov::test::WriteImaAdpcmWave(2, 44100, 1024, stereo), 4000, 2},
    };
    for (const SSoxCase& c : cases) {
        auvotest::WriteFile(c.name, c.file);
        const std::string raw = std::string(c.name) + ".raw";
        // The output is headerless signed 16-bit little-endian, so it can be compared byte by byte
        // with the decoded samples.
        const std::string command = std::string("sox ") + c.name +
                                    " -t raw -e signed-integer -b 16 -L " + raw +
                                    " > /dev/null 2>&1";
        ASSERT_EQ(0, std::system(command.c_str())) << command;
        const Bytes reference = auvotest::ReadFile(raw);
        // The reference may be longer than our output but not shorter, since the comparison below
        // reads as many bytes from it as we decoded.
        ASSERT_GE(reference.size(), c.frames * c.channels * 2) << c.name;
        WavePlayer p(c.file);
        const std::vector<std::int16_t> ours = p.DecodeFrames(static_cast<int>(c.frames));
        ASSERT_EQ(c.frames * c.channels, ours.size()) << c.name;
        const Bytes oursBytes = ov::test::SamplesToBytes(ours);
        EXPECT_TRUE(std::equal(oursBytes.begin(), oursBytes.end(), reference.begin())) << c.name;
    }
}
