/*
 * Exercises the sound library from its WAVE, raw PCM and Vorbis decoders down to its streams and
 * archive lookups, then up to the loading helpers over a running engine. Most inputs are built as
 * bytes in the test, wrapped in a memory stream or written to a file, and read back through a
 * stream cursor and a decoder cursor. Decoder cursors read through stream cursors, so teardown
 * runs in the reverse order of creation. Expected values come from hand calculation, from a plain
 * linear decode, or from sox and oggdec, and tests needing those tools are skipped without them.
 * The file system and the engine are shared instances, so the loading fixture resets them around
 * its tests.
 */
#include "extern/AUVO/src/auvo.h"
#include "extern/AUVO/src/auvo_decoder_mswav.h"
#include "extern/AUVO/src/auvo_decoder_raw.h"
#include "extern/AUVO/src/auvo_decoder_stbvorbis.h"
#include "extern/AUVO/src/auvo_factories.h"
#include "extern/AUVO/src/auvo_filesystem.h"
#include "extern/AUVO/src/auvo_stream_cfile.h"
#include "extern/AUVO/src/auvo_stream_memorybuffer.h"
#include "extern/AUVO/src/auvo_utils.h"
#include "extern/AUVO/src/auvo_zip_reader.h"
#include "platform/PcmOutput.h"
#include "tests/extern/AUVO/src/AuvoTestFiles.h"
#include "tools/soundfile/lib/OggVorbisWriter.h"
#include "tools/soundfile/lib/StoredZipWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

// The WAVE decoder: chunk walking (odd sizes, several data chunks, missing or cut chunks),
// PCM reads, loops and seeks, IMA ADPCM blocks decoded by hand, and agreement with sox.
using namespace auvo;
using auvotest::MemoryStream;
using auvotest::SoundFileSystemTest;
using ov::test::Bytes;
using ov::test::WaveBuilder;

namespace {

// A decoder, a stream cursor and a decoder cursor over test bytes, torn down in order.
struct WavePlayer
{
    // The memory stream is built in the initializer list, so it already exists when the body asks
    // it for a cursor.
    explicit WavePlayer(const Bytes& bytes) : memory(bytes)
    {
        decoder = DecoderMSWavFactory(nullptr);
        // This is null for an empty byte vector. The decoder is still asked for a cursor over it,
        // and the chunk table has a row that goes this way.
        stream = memory.stream->CreateNewCursor();
        cursor = decoder->CreateNewCursor(stream);
    }
    ~WavePlayer()
    {
        // The decoder cursor reads through the stream cursor, so it must go first. The stream
        // cursor is then handed back to the stream that made it.
        decoder->DestroyCursor(cursor);
        memory.stream->DestroyCursor(stream);
        AuvoDelete(decoder);
    }
    // Asks for a number of frames and returns the samples that really came, so a short result
    // tells the caller where the sound ended.
    std::vector<std::int16_t> DecodeFrames(int frames)
    {
        // A refused file reports 0 channels, which makes the request empty.
        const int channels = cursor->GetTrackParams().channels;
        std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * channels);
        // Decode counts in bytes, both in its argument and its result: 5 stereo frames are 10
        // samples, so 20 bytes are asked for, and the returned count is halved again below.
        const int got = cursor->Decode(out.data(), static_cast<int>(out.size() * 2));
        out.resize(static_cast<std::size_t>(got) / 2);
        return out;
    }
    // Members are destroyed after the destructor body, so the stream outlives both cursors
    // released there.
    MemoryStream memory;
    DecoderInterface* decoder = nullptr;
    StreamCursorInterface* stream = nullptr;
    DecoderCursorInterface* cursor = nullptr;
};

// Every sample equals its index plus start, so a wrong value in a decode shows directly which
// frame was delivered instead.
std::vector<std::int16_t> Ramp(int n, int start = 0)
{
    std::vector<std::int16_t> s;
    for (int i = 0; i < n; ++i)
        s.push_back(static_cast<std::int16_t>(start + i));
    return s;
}

// Takes ints so that values above 127, such as 0x8F, can be written without a cast; the low eight
// bits are kept.
Bytes U8(std::initializer_list<int> values)
{
    Bytes b;
    for (int v : values)
        b.push_back(static_cast<std::uint8_t>(v));
    return b;
}

} // namespace

// Runs one decoder over well-formed and malformed files. A refused file still yields a cursor,
// recognised by its 0 channels and 0 samples, so callers must look at the track parameters and not
// only at the pointer.
TEST(WaveDecoder, ChunkWalkingTable)
{
    // Six 16-bit samples make 12 bytes, so a file with this chunk once holds 6 samples and one
    // with it twice holds 12.
    const Bytes ramp = ov::test::SamplesToBytes(Ramp(6));
    struct SChunkCase
    {
        const char* what;
        Bytes file;
        int channels;
        int samples;
    };
    // The arguments of fmt are format, channels, rate, block align and bits, with optional extra
    // bytes. Data before fmt must still give 6 samples, so the count cannot be settled until both
    // chunks are known. Two IMA channels need 4 header bytes each, which makes a block align of 7
    // one too small. The 3-byte LIST chunk is followed by a pad byte, and missing it would put the
    // walk one byte off.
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
        // Only the empty row may lack a stream cursor; any other row ending up here fails the
        // expectation.
        if (!p.stream) {
            EXPECT_TRUE(c.file.empty()) << c.what;
            continue;
        }
        ASSERT_NE(nullptr, p.cursor) << c.what;
        EXPECT_EQ(c.channels, p.cursor->GetTrackParams().channels) << c.what;
        EXPECT_EQ(c.samples, p.cursor->GetTrackParams().samples) << c.what;
        if (c.channels == 0) {
            EXPECT_EQ(0, p.stream->Tell()) << c.what;  // the parse leaves the stream in place
        }
    }
}

// Two data chunks with a foreign chunk between them must behave as one run of 10 frames, for
// reading as well as for seeking.
TEST(WaveDecoder, PcmPlaysChunksInOrderAsOneSound)
{
    const Bytes a = ov::test::SamplesToBytes(Ramp(6, 0));
    const Bytes b = ov::test::SamplesToBytes(Ramp(4, 100));
    // The one-byte chunk is odd, so the walk has to step over its pad byte to find the second data
    // chunk.
    WavePlayer p(
        WaveBuilder().fmt(1, 1, 8000, 2, 16).data(a).chunk("pad ", U8({7})).data(b).bytes());
    ASSERT_EQ(10, p.cursor->GetTrackParams().samples);
    std::vector<std::int16_t> expected = Ramp(6, 0);
    const std::vector<std::int16_t> tail = Ramp(4, 100);
    expected.insert(expected.end(), tail.begin(), tail.end());
    // Asks for far more than the 10 frames present; the read crosses from one chunk to the next
    // within a single call and comes back short.
    EXPECT_EQ(expected, p.DecodeFrames(64));
    EXPECT_FALSE(p.cursor->HasData());
    EXPECT_TRUE(p.DecodeFrames(4).empty());  // nothing after the end without a loop

    // Requests are cut to whole frames; less than a frame gives nothing.
    ASSERT_EQ(0, p.cursor->Seek(0));
    std::int16_t one[2] = {0, 0};
    // A mono 16-bit frame has 2 bytes: a request of 1 byte rounds down to 0 and one of 3 rounds
    // down to 2.
    EXPECT_EQ(0, p.cursor->Decode(one, 1));
    EXPECT_EQ(2, p.cursor->Decode(one, 3));

    // A seek into the second chunk.
    ASSERT_EQ(0, p.cursor->Seek(7));
    // The first chunk holds frames 0 to 5, so frame 7 is the second sample of the other chunk,
    // 101, and three frames remain.
    EXPECT_EQ((std::vector<std::int16_t>{101, 102, 103}), p.DecodeFrames(8));
    // The valid targets run from 0 to the sample count: 11 is refused, while 10 is accepted and
    // leaves nothing to read.
    EXPECT_EQ(-1, p.cursor->Seek(11));
    EXPECT_EQ(0, p.cursor->Seek(10));
    EXPECT_FALSE(p.cursor->HasData());
}

TEST(WaveDecoder, PcmLoopJoinsTheTailToTheStart)
{
    WavePlayer p(ov::test::WritePcmWave(2, 8000, Ramp(8)));  // 4 stereo frames
    p.cursor->SetLoop(true);
    // The frames are (0,1), (2,3), (4,5) and (6,7), so playing starts at sample value 4.
    ASSERT_EQ(0, p.cursor->Seek(2));
    // Two frames are left before the end and five are asked for. The call wraps inside itself and
    // adds the first three frames, so the caller sees no short read at the loop point.
    EXPECT_EQ((std::vector<std::int16_t>{4, 5, 6, 7, 0, 1, 2, 3, 4, 5}), p.DecodeFrames(5));
    EXPECT_TRUE(p.cursor->HasData());
}

TEST(WaveDecoder, TruncatedDataChunkPlaysWhatIsThere)
{
    // The chunk header goes on declaring 200 bytes while only 150 are left after the cut. The
    // sample count must follow the bytes present: 150 / 2 = 75.
    Bytes file = ov::test::WritePcmWave(1, 8000, Ramp(100));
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
    // Each byte is read low nibble first, so 0x31 gives 1 and then 3. At step 7 nibble 1 adds 1
    // (100 to 101) and nibble 3 adds 1 + 3 (to 105). Nibble 15 subtracts 7 + 3 + 1 (to 94) and
    // raises the index by 8, to step 16. The header's predictor is itself the first frame, so 8
    // nibbles give 9 frames.
    WavePlayer m(WaveBuilder().fmt(0x11, 1, 8000, 8, 4).fact(9).data(mono).bytes());
    EXPECT_EQ((std::vector<std::int16_t>{100, 101, 105, 94, 92, 117, 120, 123, 169}),
              m.DecodeFrames(20));

    // Stereo, block align 16: channel 0 climbs with nibble 4, channel 1 holds with nibble 0.
    const Bytes stereo =
        U8({0, 0, 0, 0, 0xFB, 0xFF, 0, 0, 0x44, 0x44, 0x44, 0x44, 0, 0, 0, 0});
    // The two 4-byte headers come first, then 4 bytes of nibbles for channel 0 and 4 for channel
    // 1. The bytes 0xFB 0xFF are -5 in little-endian order.
    WavePlayer s(WaveBuilder().fmt(0x11, 2, 8000, 16, 4).fact(9).data(stereo).bytes());
    // Nibble 4 adds the step plus an eighth of it, rounded down, and raises the index by 2: step 7
    // adds 7, step 9 adds 10, step 11 adds 12. Nibble 0 at step 7 adds 7 / 8, which is 0, so the
    // other channel stays at -5.
    const int climb[9] = {0, 7, 17, 29, 43, 61, 82, 107, 138};
    std::vector<std::int16_t> expected;
    for (int v : climb) {
        expected.push_back(static_cast<std::int16_t>(v));
        expected.push_back(-5);
    }
    EXPECT_EQ(expected, s.DecodeFrames(9));

    // Clamping at both ends; a step index beyond the table (200) is held at its last step.
    const Bytes clamp = U8({0xF8, 0x7F, 200, 0, 0xF7, 0x0F, 0x00, 0x00});
    // The fact chunk says 5 although an 8-byte mono block holds 9 frames, so the decode must stop
    // inside the block.
    WavePlayer c(WaveBuilder().fmt(0x11, 1, 8000, 8, 4).fact(5).data(clamp).bytes());
    const std::vector<std::int16_t> clamped = c.DecodeFrames(5);
    ASSERT_EQ(5u, clamped.size());
    // The header bytes 0xF8 0x7F are 0x7FF8, or 32760, and are delivered unchanged.
    EXPECT_EQ(32760, clamped[0]);
    // At the last step, 32767, nibble 7 adds 4095 + 32767 + 16383 + 8191 = 61436, which runs over
    // the 16-bit range and is held at the top.
    EXPECT_EQ(32767, clamped[1]);
    // Nibble 15 subtracts the same 61436 from the clamped value, not from the unclamped sum, and
    // gives -28669. The next nibble 15 then falls below the bottom and is held at -32768.
    EXPECT_EQ(32767 - 61436, clamped[2]);
    EXPECT_EQ(-32768, clamped[3]);
}

TEST(WaveDecoder, ImaAdpcmBlockGeometryAndSeeks)
{
    const std::vector<std::int16_t> sine = ov::test::MakeSine(1, 2000, 97.0);
    // A mono block of 256 bytes has a 4-byte header and 252 bytes of nibbles: 1 + 252 * 2 = 505
    // frames. The 2000 frames therefore need four blocks, the last one only partly used.
    WavePlayer p(ov::test::WriteImaAdpcmWave(1, 22050, 256, sine));
    ASSERT_EQ(2000, p.cursor->GetTrackParams().samples);
    // The cursor reports the width of the decoded samples, not the 4 bits they are stored in.
    EXPECT_EQ(16, p.cursor->GetTrackParams().bits);
    // This straight decode serves as the reference for the seeks below.
    const std::vector<std::int16_t> all = p.DecodeFrames(2000);
    ASSERT_EQ(2000u, all.size());

    // 505 frames per block: frame 1000 lies in block 1, 495 frames in.
    ASSERT_EQ(0, p.cursor->Seek(1000));
    // An ADPCM sample depends on those before it in its block, so a seek into the middle has to
    // decode from the block's header. Equality with the straight decode shows that the 495 skipped
    // frames did update the predictor and the step index.
    const std::vector<std::int16_t> after = p.DecodeFrames(20);
    EXPECT_EQ(std::vector<std::int16_t>(all.begin() + 1000, all.begin() + 1020), after);
    // Unlike the PCM cursor, which accepts its sample count as a target, the IMA cursor takes
    // frame 1999 as its last one.
    EXPECT_EQ(-1, p.cursor->Seek(2000));  // the end itself, silently
    EXPECT_EQ(-1, p.cursor->Seek(2001));

    // The tail of the last block, then the start again with the loop flag.
    p.cursor->SetLoop(true);
    ASSERT_EQ(0, p.cursor->Seek(1990));
    // Frames 1990 to 1999 are followed by 0 to 9. The second half is right only if the wrap
    // reloads the predictor and index from the first block's header.
    const std::vector<std::int16_t> looped = p.DecodeFrames(20);
    ASSERT_EQ(20u, looped.size());
    EXPECT_EQ(std::vector<std::int16_t>(all.begin() + 1990, all.end()),
              std::vector<std::int16_t>(looped.begin(), looped.begin() + 10));
    EXPECT_EQ(std::vector<std::int16_t>(all.begin(), all.begin() + 10),
              std::vector<std::int16_t>(looped.begin() + 10, looped.end()));

    // Stereo with block align 1024 holds 1017 frames per block.
    WavePlayer st(ov::test::WriteImaAdpcmWave(2, 22050, 1024, ov::test::MakeSine(2, 3000, 50.0)));
    ASSERT_EQ(3000, st.cursor->GetTrackParams().samples);
    // Three blocks could give 3051 frames; the sample count cuts that to 3000.
    EXPECT_EQ(3000u * 2, st.DecodeFrames(4000).size());
}

// Covers both ways in which the fact chunk and the data can disagree: no count at all, and a count
// that is too high.
TEST(WaveDecoder, ImaAdpcmWithoutFactOrWithShortDataEnds)
{
    const std::vector<std::int16_t> sine = ov::test::MakeSine(1, 600, 40.0);
    // The last argument leaves the fact chunk out. The count then stays 0 and nothing is decoded,
    // although the data itself is intact.
    WavePlayer nofact(ov::test::WriteImaAdpcmWave(1, 8000, 256, sine, false));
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
    // The 600 samples fill one block of 505 frames and part of a second. With 5000 promised,
    // nothing trims the second block, so its padding is decoded too: 2 * 505 = 1010.
    EXPECT_EQ(1010u, shortData.DecodeFrames(6000).size());  // two full blocks
    EXPECT_FALSE(shortData.cursor->HasData());
}

TEST_F(SoundFileSystemTest, WaveOverAFileStreamDecodesLikeMemory)
{
    const std::vector<std::int16_t> sine = ov::test::MakeSine(2, 700, 33.0);
    const Bytes file = ov::test::WriteImaAdpcmWave(2, 8000, 512, sine);
    auvotest::WriteFile("ima.wav", file);
    // The factory takes its parameter as a plain char pointer, hence the cast on the literal.
    StreamInterface* stream = StreamCFileFactory(const_cast<char*>("ima.wav"));
    DecoderInterface* decoder = DecoderMSWavFactory(nullptr);
    StreamCursorInterface* sc = stream->CreateNewCursor();
    DecoderCursorInterface* cursor = decoder->CreateNewCursor(sc);
    std::vector<std::int16_t> fromFile(1400);
    // 700 stereo frames of 16 bits are 700 * 2 * 2 = 2800 bytes.
    EXPECT_EQ(2800, cursor->Decode(fromFile.data(), 2800));
    // The same order as in WavePlayer: decoder cursor, stream cursor, and only then the objects
    // that made them.
    decoder->DestroyCursor(cursor);
    stream->DestroyCursor(sc);
    AuvoDelete(decoder);
    AuvoDelete(stream);

    WavePlayer m(file);
    // The memory path decodes the very same bytes, so a difference could only come from how the
    // file cursor reads and seeks.
    EXPECT_EQ(fromFile, m.DecodeFrames(700));
}

// sox decodes the same files independently; PCM and IMA ADPCM must agree exactly.
TEST(WaveDecoder, AgreesExactlyWithSox)
{
    // A shell that cannot find the program returns a nonzero status, so this also serves as the
    // test for its presence.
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
        // Signed 16-bit little-endian without a header is the layout SamplesToBytes is compared
        // against below, so the two outputs can be matched byte by byte.
        const std::string command = std::string("sox ") + c.name +
                                    " -t raw -e signed-integer -b 16 -L " + raw +
                                    " > /dev/null 2>&1";
        ASSERT_EQ(0, std::system(command.c_str())) << command;
        const Bytes reference = auvotest::ReadFile(raw);
        // The reference may be longer than the frame count, but not shorter, because std::equal
        // below reads as many bytes from it as our decode has.
        ASSERT_GE(reference.size(), c.frames * c.channels * 2) << c.name;
        WavePlayer p(c.file);
        const std::vector<std::int16_t> ours = p.DecodeFrames(static_cast<int>(c.frames));
        ASSERT_EQ(c.frames * c.channels, ours.size()) << c.name;
        const Bytes oursBytes = ov::test::SamplesToBytes(ours);
        EXPECT_TRUE(std::equal(oursBytes.begin(), oursBytes.end(), reference.begin())) << c.name;
    }
}

// The raw PCM decoder (loops, lent memory, seeks) and the Vorbis decoder over our streams,
// checked against oggdec's decode of files oggenc made from our own sine.
namespace {

// Pairs a stream with a decoder. It owns the decoder and both cursors but only borrows the stream,
// which the caller must keep alive longer and release itself. The stream may be null, for a
// decoder that is tried without input.
struct Player
{
    Player(StreamInterface* s, DecoderInterface* d) : stream(s), decoder(d)
    {
        // With no stream the decoder gets a null stream cursor and has to cope with it.
        streamCursor = stream ? stream->CreateNewCursor() : nullptr;
        cursor = decoder->CreateNewCursor(streamCursor);
    }
    ~Player()
    {
        decoder->DestroyCursor(cursor);
        if (stream)
            stream->DestroyCursor(streamCursor);
        AuvoDelete(decoder);
    }
    StreamInterface* stream;
    DecoderInterface* decoder;
    StreamCursorInterface* streamCursor = nullptr;
    DecoderCursorInterface* cursor = nullptr;
};

// Steps of 7 wrap at 256 (byte 37 is 259 - 256 = 3) and repeat only after 256 bytes, so data from
// a wrong nearby offset does not match by chance.
Bytes StepsOfSeven(int n)
{
    Bytes b;
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<std::uint8_t>(i * 7));
    return b;
}

} // namespace

// Raw data has no header, so the layout comes wholly from the parameters given to the factory.
TEST(RawDecoder, LoopsLendsAndSeeks)
{
    const Bytes data = StepsOfSeven(1000);
    MemoryStream m(data);
    TrackParams params;
    params.channels = 1;
    params.rate = 8000;
    params.bits = 16;
    // 500 mono frames of 2 bytes match the 1000 bytes of the stream exactly.
    params.samples = 500;
    Player p(m.stream, DecoderRawFactory(&params));
    EXPECT_EQ(0, p.decoder->GetType());
    // The parameter comes back as an untyped pointer, which for this decoder points at track
    // parameters.
    EXPECT_EQ(500, static_cast<TrackParams*>(p.decoder->GetParam())->samples);
    EXPECT_EQ(500, p.cursor->GetTrackParams().samples);

    // Looping: 1500 bytes asked of 1000 give the 1000 and then the first 500 again.
    p.cursor->SetLoop(true);
    Bytes out(1500);
    EXPECT_EQ(1500, p.cursor->Decode(out.data(), 1500));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 500, out.begin() + 1000));
    // A request for nothing returns 0 even with the loop flag set, where the read would otherwise
    // keep wrapping.
    EXPECT_EQ(0, p.cursor->Decode(out.data(), 0));

    // Lent memory: a pointer into the stream, nothing copied.
    ASSERT_TRUE(p.cursor->AllowBufferReference());
    // Seek counts frames, not bytes: frame 100 lies at byte 200, where the lent pointer is
    // expected below.
    ASSERT_EQ(0, p.cursor->Seek(100));
    void* lent = nullptr;
    EXPECT_EQ(64, p.cursor->DecodeRef(lent, 64));
    EXPECT_EQ(m.stream->GetBuffer() + 200, lent);

    // Seeking to the sample count reaches the end; one more frame is refused.
    p.cursor->SetLoop(false);
    EXPECT_EQ(0, p.cursor->Seek(500));
    EXPECT_FALSE(p.cursor->HasData());
    // The refused seek leaves the cursor at the end, which the last check relies on when it turns
    // the loop on.
    EXPECT_EQ(-1, p.cursor->Seek(501));
    p.cursor->SetLoop(true);
    EXPECT_TRUE(p.cursor->HasData());  // the loop rewinds first
}

TEST(RawDecoder, NoParametersNoData)
{
    // Neither stream nor parameters: the cursor must still exist and answer every question with
    // zero or false, so callers need no special case.
    Player p(nullptr, DecoderRawFactory(nullptr));
    ASSERT_NE(nullptr, p.cursor);
    EXPECT_EQ(0, p.cursor->GetTrackParams().channels);
    EXPECT_FALSE(p.cursor->HasData());
    EXPECT_FALSE(p.cursor->AllowBufferReference());
    std::uint8_t out[4];
    EXPECT_EQ(0, p.cursor->Decode(out, 4));
}

// Prepares one Ogg file and a reference decode of it for the tests below. The reference comes from
// a separate decoder, so agreement does not depend on the code under test.
class VorbisDecoderTest : public SoundFileSystemTest
{
protected:
    // Makes sine.ogg with oggenc from our own WAVE, and oggdec's 16-bit decode of it.
    void SetUp() override
    {
        SoundFileSystemTest::SetUp();
        // A skip raised in SetUp also keeps the test body from running, so the tests may count on
        // m_ogg and m_reference being filled.
        if (std::system("oggenc --version > /dev/null 2>&1") != 0 ||
            std::system("oggdec --version > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "vorbis-tools are not installed";
        std::vector<std::int16_t> sine = ov::test::MakeSine(2, Frames, 91.0, 12000.0);
        auvotest::WriteFile("sine.wav", ov::test::WritePcmWave(2, 44100, sine));
        ASSERT_EQ(0, std::system("oggenc -Q -q 6 -o sine.ogg sine.wav"));
        // Asks for headerless (-R), signed (-s 1), little-endian (-e 0) 16-bit samples, which the
        // loop below joins low byte first.
        ASSERT_EQ(0, std::system("oggdec -Q -R -b 16 -e 0 -s 1 -o sine.raw sine.ogg"));
        const Bytes raw = auvotest::ReadFile("sine.raw");
        // The bound i + 1 leaves out a single trailing byte instead of reading past the end.
        for (std::size_t i = 0; i + 1 < raw.size(); i += 2)
            m_reference.push_back(static_cast<std::int16_t>(raw[i] | (raw[i + 1] << 8)));
        m_ogg = auvotest::ReadFile("sine.ogg");
    }

    // Collects samples until the cursor reports its end. The loop flag must be off, since a
    // looping cursor always has more to give.
    std::vector<std::int16_t> DecodeAll(DecoderCursorInterface* cursor)
    {
        std::vector<std::int16_t> all;
        std::int16_t chunk[1000];
        while (cursor->HasData()) {
            // Asks for 2000 bytes at a time, which is 500 stereo frames, so the sound is put
            // together from many calls and not from one large one.
            const int got = cursor->Decode(chunk, sizeof chunk);
            // Stops on an empty result even if HasData goes on answering true; otherwise the loop
            // would not end.
            if (got <= 0)
                break;
            all.insert(all.end(), chunk, chunk + got / 2);
        }
        return all;
    }

    // Signal-to-noise ratio of ours against the reference, in dB.
    double Snr(const std::vector<std::int16_t>& ours) const
    {
        double signal = 0, noise = 0;
        // Compares only the length both have in common, so callers must check the sizes
        // separately. It also lets a short piece be measured against the start of the reference.
        for (std::size_t i = 0; i < m_reference.size() && i < ours.size(); ++i) {
            signal += double(m_reference[i]) * m_reference[i];
            const double d = double(ours[i]) - m_reference[i];
            noise += d * d;
        }
        // Identical signals have no noise and would divide by zero, so they get a fixed high
        // value. The limit of 60 used below means noise power of a millionth of the signal power.
        return noise == 0 ? 200.0 : 10.0 * std::log10(signal / noise);
    }

    static const unsigned Frames = 30000;
    std::vector<std::int16_t> m_reference;
    Bytes m_ogg;
};

TEST_F(VorbisDecoderTest, MatchesOggdecAboveSixtyDecibels)
{
    // Through a memory stream and through a file stream (C seek semantics in the adaptors).
    MemoryStream m(m_ogg);
    StreamInterface* file = StreamCFileFactory(const_cast<char*>("sine.ogg"));
    // The cast gives both list elements one type, without which the loop's initializer list could
    // not be deduced.
    for (StreamInterface* stream : {static_cast<StreamInterface*>(m.stream), file}) {
        Player p(stream, DecoderStbVorbisFactory(nullptr));
        EXPECT_EQ(2, p.decoder->GetType());
        EXPECT_EQ(nullptr, p.decoder->GetParam());
        const TrackParams& t = p.cursor->GetTrackParams();
        EXPECT_EQ(2, t.channels);
        EXPECT_EQ(44100, t.rate);
        EXPECT_EQ(16, t.bits);
        // The track counts frames while the reference counts samples, two to a stereo frame.
        EXPECT_EQ(static_cast<int>(m_reference.size() / 2), t.samples);
        const std::vector<std::int16_t> ours = DecodeAll(p.cursor);
        EXPECT_EQ(m_reference.size(), ours.size()) << stream->GetType();
        EXPECT_GT(Snr(ours), 60.0) << stream->GetType();
    }
    // Each Player has returned its cursors by the end of its loop pass, so the file stream can go
    // now; the memory stream frees itself.
    AuvoDelete(file);
}

TEST_F(VorbisDecoderTest, LoopsBackAndSeeksOnlyToTheStart)
{
    MemoryStream m(m_ogg);
    Player p(m.stream, DecoderStbVorbisFactory(nullptr));
    // Draining the cursor first puts it at the end, where the checks below begin.
    const std::vector<std::int16_t> once = DecodeAll(p.cursor);
    std::int16_t chunk[256];
    EXPECT_FALSE(p.cursor->HasData());
    EXPECT_EQ(0, p.cursor->Decode(chunk, sizeof chunk));

    // The Vorbis cursor accepts frame 0 alone as a target; even a frame inside the sound is
    // refused.
    EXPECT_EQ(-1, p.cursor->Seek(100));
    EXPECT_FALSE(p.cursor->HasData());  // the failed seek moved nothing

    p.cursor->SetLoop(true);
    EXPECT_TRUE(p.cursor->HasData());
    const int got = p.cursor->Decode(chunk, sizeof chunk);
    ASSERT_EQ(static_cast<int>(sizeof chunk), got);
    // The 256 samples are 128 stereo frames. They match the first samples of the reference only if
    // the loop really went back to the start.
    EXPECT_GT(Snr(std::vector<std::int16_t>(chunk, chunk + 256)), 60.0);
    // Allowed in the middle of the sound as well, since the target is the start.
    EXPECT_EQ(0, p.cursor->Seek(0));
}

// Overwrites the comment count in a real file. A count the stream has no room for must leave a
// cursor with 0 channels, while a count of zero must still play.
TEST_F(VorbisDecoderTest, CommentCountsTheStreamCannotHoldAreRefused)
{
    // A Vorbis header packet starts with a type byte and the word vorbis; type 3 is the comment
    // header.
    static const std::uint8_t magic[7] = {3, 'v', 'o', 'r', 'b', 'i', 's'};
    const auto at = std::search(m_ogg.begin(), m_ogg.end(), magic, magic + 7);
    ASSERT_NE(m_ogg.end(), at);
    const std::size_t vendor = static_cast<std::size_t>(at - m_ogg.begin()) + 7;
    // The vendor text is preceded by its 32-bit little-endian length, and the count follows the
    // text. Only the low two length bytes are read, which is enough for a vendor text shorter than
    // 65536 bytes.
    const std::size_t count = vendor + 4 + (m_ogg[vendor] | m_ogg[vendor + 1] << 8);
    struct SCase
    {
        std::uint32_t count;
        int channels;
    };
    // Every comment needs at least a 4-byte length of its own, so a stream of n bytes cannot hold
    // more than n / 4 of them. The third row is just one above that.
    const SCase cases[] = {
        {0xFFFFFFFFu, 0},                                     // a negative size in the library
        {1u << 21, 0},                                        // beyond any file's comments
        {static_cast<std::uint32_t>(m_ogg.size() / 4 + 1), 0},  // more than the stream holds
        {0, 2},                                               // no comments: still plays
    };
    for (const SCase& c : cases) {
        Bytes damaged = m_ogg;
        // Stores the count low byte first. The Ogg page checksum is not renewed, so the row
        // expected to play relies on the decoder opening a page whose checksum no longer fits.
        for (int i = 0; i < 4; ++i)
            damaged[count + i] = static_cast<std::uint8_t>(c.count >> (8 * i));
        MemoryStream m(damaged);
        Player p(m.stream, DecoderStbVorbisFactory(nullptr));
        ASSERT_NE(nullptr, p.cursor) << c.count;
        EXPECT_EQ(c.channels, p.cursor->GetTrackParams().channels) << c.count;
    }
}

// Codebooks of a damaged setup header claiming 65535 dimensions: the library's lookup-size
// arithmetic over them reaches values no int holds; such a file opens and decodes without that
// arithmetic being undefined (the clang test build stops on it).
TEST_F(VorbisDecoderTest, CodebooksOfHugeDimensionsAreNoUndefinedArithmetic)
{
    // Type 5 marks the setup header, which carries the codebooks.
    static const std::uint8_t magic[7] = {5, 'v', 'o', 'r', 'b', 'i', 's'};
    const auto at = std::search(m_ogg.begin(), m_ogg.end(), magic, magic + 7);
    ASSERT_NE(m_ogg.end(), at);
    Bytes damaged = m_ogg;
    // Packets are packed from each byte's lowest bit; every codebook starts with the 24-bit
    // pattern 0x564342 followed by its 16-bit dimension count.
    auto bit = [&](std::size_t i) { return (damaged[i >> 3] >> (i & 7)) & 1u; };
    std::size_t books = 0;
    // Codebooks need not start on a byte boundary, so the search runs over bit positions,
    // beginning right after the 7 magic bytes.
    const std::size_t first = static_cast<std::size_t>(at - m_ogg.begin() + 7) * 8;
    // The highest bit touched is i + 39, and this bound keeps its byte inside the file for both
    // the reads and the writes.
    for (std::size_t i = first; (i + 40) / 8 < damaged.size(); ++i) {
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 24; ++k)
            v |= bit(i + k) << k;
        if (v != 0x564342u)
            continue;
        // Sets the 16 bits behind the pattern, which turns the dimension count into 65535 whatever
        // it was before.
        for (std::size_t k = 24; k < 40; ++k)
            damaged[(i + k) >> 3] |= static_cast<std::uint8_t>(1u << ((i + k) & 7));
        ++books;
    }
    // Without a match the file would be undamaged and the test would prove nothing.
    ASSERT_GT(books, 1u);
    MemoryStream m(damaged);
    Player p(m.stream, DecoderStbVorbisFactory(nullptr));
    ASSERT_NE(nullptr, p.cursor);
    std::int16_t out[256];
    // The decoded values do not matter here, nor does it matter whether the file opens. Stopping
    // when Decode gives nothing keeps the loop finite.
    while (p.cursor->HasData() && p.cursor->Decode(out, sizeof out) > 0) {
    }
}

// Setup headers whose codebooks declare more entries (or lookup values) than any real stream
// are refused before the library sizes its tables by them, saying why; a header within the
// bounds reaches the library, which gives its own refusal for what else is wrong.
TEST(VorbisDecoder, SetupHeadersDeclaringHugeCodebooksAreRefusedAtOnce)
{
    using ov::test::VorbisBitPacker;
    // The shape of one codebook to be written into a synthetic setup header.
    struct SBook
    {
        unsigned dimensions;
        std::uint32_t entries;
        unsigned lookup;
        bool ordered; // lengths as one run (a few bits), else one unused flag per entry
    };
    struct SCase
    {
        const char* what;
        std::vector<SBook> books;
        // Text that must turn up in what the decoder prints to stderr.
        const char* message;
    };
    // The rows pass the bound of 1048576 in different ways: one book alone, two books of 600000
    // that only together make 1200000, and 200000 entries whose 8 dimensions make 1600000 lookup
    // values. The last row stays small, so its refusal has to come from the library.
    const SCase cases[] = {
        {"one codebook of 14114165 entries, cut short",
         {{1, 14114165, 3, false}},
         "declares 14114165 codebook"},
        {"entries in all past the bound",
         {{1, 600000, 0, true}, {1, 600000, 0, true}},
         "declares 1200000"},
        {"lookup values past the bound",
         {{8, 200000, 2, true}},
         "codebook entries (at most 1048576)"},
        {"a small codebook of a bad lookup type", {{1, 16, 3, false}}, "error"},
    };
    for (const SCase& c : cases) {
        VorbisBitPacker setup;
        ov::test::StartVorbisSetup(setup, unsigned(c.books.size()));
        for (const SBook& b : c.books) {
            ov::test::PutCodebookHead(setup, b.dimensions, b.entries);
            if (b.ordered) {
                // An ordered codebook gives runs of entries sharing one length, and a single run
                // over all entries needs only a few bits however many entries are declared.
                setup.put(1, 1);
                setup.put(0, 5); // every entry of length 1
                // The run length is stored in just as many bits as the number of entries left
                // needs: 20 bits for 600000 and 18 for 200000.
                unsigned bits = 0;
                for (std::uint32_t v = b.entries; v; v >>= 1)
                    ++bits;
                setup.put(b.entries, bits);
            } else {
                setup.put(0, 1);
                setup.put(1, 1); // sparse
                // One zero flag marks an entry as unused. At most 64 flags are written, so the
                // book of 14114165 entries does not produce a huge header.
                for (std::uint32_t e = 0; e < std::min<std::uint32_t>(b.entries, 64); ++e)
                    setup.put(0, 1);
                // Leaves the loop over the books, not just this one, so nothing follows the cut.
                if (b.entries > 64)
                    break; // the rest of the header is missing, as in a cut or damaged file
            }
            setup.put(b.lookup, 4);
            // Lookup types 1 and 2 carry a minimum and a step of 32 bits each, then the value
            // width in 4 bits and a sequence flag. Other types have no such fields.
            if (b.lookup == 1 || b.lookup == 2) {
                setup.put(0, 32);
                setup.put(0, 32);
                setup.put(0, 4);
                setup.put(0, 1); // the values themselves are left out
            }
        }
        const Bytes file = ov::test::OggVorbisHeaders(ov::test::VorbisIdentification(1, 8000),
                                                      ov::test::VorbisComment("ov"),
                                                      setup.bytes());
        MemoryStream m(file);
        // The decoder opens the stream while the Player is being built, so the capture has to
        // start before that.
        testing::internal::CaptureStderr();
        std::string printed;
        {
            Player p(m.stream, DecoderStbVorbisFactory(nullptr));
            std::fflush(stderr);
            // Ends the capture before the first ASSERT, which would otherwise return from the test
            // with stderr still redirected.
            printed = testing::internal::GetCapturedStderr();
            ASSERT_NE(nullptr, p.cursor) << c.what;
            EXPECT_EQ(0, p.cursor->GetTrackParams().channels) << c.what;
        }
        // The general line shows that the open failed; the next check shows that it failed for the
        // expected reason and not for some other damage in the built header.
        EXPECT_NE(std::string::npos, printed.find("Could not open vorbis stream")) << c.what;
        EXPECT_NE(std::string::npos, printed.find(c.message)) << c.what << ": " << printed;
    }
}

TEST(VorbisDecoder, RefusesWhatIsNotVorbis)
{
    const Bytes wave = ov::test::WritePcmWave(1, 8000, std::vector<std::int16_t>(100, 5));
    // Begins like an Ogg page and breaks off after 6 bytes, so recognising the first four bytes is
    // not enough.
    Bytes truncated = {'O', 'g', 'g', 'S', 0, 2};
    for (const Bytes* data : {&wave, static_cast<const Bytes*>(&truncated)}) {
        MemoryStream m(*data);
        Player p(m.stream, DecoderStbVorbisFactory(nullptr));
        ASSERT_NE(nullptr, p.cursor);
        EXPECT_EQ(0, p.cursor->GetTrackParams().channels);
        std::int16_t out[8];
        EXPECT_EQ(0, p.cursor->Decode(out, sizeof out));
        // Even frame 0, otherwise the one legal target, is refused when no sound was opened.
        EXPECT_EQ(-1, p.cursor->Seek(0));
    }
}

TEST(VorbisDecoder, FileAdaptorsFollowTheCLibrary)
{
    const Bytes data = StepsOfSeven(10);
    MemoryStream m(data);
    StreamCursorInterface* c = m.stream->CreateNewCursor();
    // A stream cursor counts its end origin from the last byte and backwards, while C counts from
    // one past it and forwards. The adaptor has to translate: offset 0 gives 10 here and -2 gives
    // 8.
    EXPECT_EQ(0, AuvoVorbisFseek(c, 0, SEEK_END));
    EXPECT_EQ(10, AuvoVorbisFtell(c));  // one past the last byte, as ftell says
    EXPECT_EQ(-1, AuvoVorbisFgetc(c));
    EXPECT_EQ(0, AuvoVorbisFseek(c, -2, SEEK_END));
    EXPECT_EQ(data[8], AuvoVorbisFgetc(c));
    // Position 10 is the furthest that can be reached in a 10-byte stream; 11 is refused.
    EXPECT_EQ(-1, AuvoVorbisFseek(c, 11, SEEK_SET));
    EXPECT_EQ(0, AuvoVorbisFseek(c, 2, SEEK_SET));
    std::uint8_t out[8];
    // The result counts whole items of 3 bytes, as fread does: the 8 bytes from position 2 on hold
    // two of them.
    EXPECT_EQ(2u, AuvoVorbisFread(out, 3, 3, c));  // 8 bytes left: two whole items
    EXPECT_EQ(0, AuvoVorbisFclose(c));  // refused: the stream stays open
    EXPECT_EQ(-1, AuvoVorbisFgetc(nullptr));
    EXPECT_EQ(-1, AuvoVorbisFtell(nullptr));
    m.stream->DestroyCursor(c);
}

// The sound file system: search order between disk and archive, archive lookups without case
// and paths, windows onto the archive, names that leave their folder, directory parts.
using ov::test::ZipEntrySpec;

namespace {

// The terminating zero is left out, so the entry sizes equal the visible text.
Bytes Text(const char* s)
{
    return Bytes(s, s + std::strlen(s));
}

// Reads single bytes until the file gives no more. For an archive window this stops at the entry's
// end, so text of a following entry would show up as a mismatch.
std::string ReadAll(FileInterface* file)
{
    std::string s;
    char c = 0;
    while (file->Read(&c, 1, 1) == 1)
        s += c;
    return s;
}

// Writes six entries covering a folder with mixed case, a name that also exists on disk, a
// compressed method, extra fields, a nonzero flag field and another signature.
void WriteArchive(const char* name)
{
    ZipEntrySpec theme{"Music/Theme.WAV", Text("archived theme"), 0, 0, Bytes()};
    ZipEntrySpec both{"both.txt", Text("from archive"), 0, 0, Bytes()};
    // Only the header claims method 8; the bytes themselves are plain, so a reader that ignored
    // the method would wrongly return them.
    ZipEntrySpec packed{"packed.txt", Text("deflated?"), 8, 0, Bytes()};
    ZipEntrySpec extra{"extra.txt", Text("after extra"), 0, 0, Text("xyzw")};
    ZipEntrySpec described{"described.txt", Text("sizes after the name"), 0, 8, Text("e")};
    ZipEntrySpec other{"other.txt", Text("second signature"), 0, 0, Bytes(), 0x05044C51u};
    auvotest::WriteFile(name, ov::test::WriteStoredZip({theme, both, packed, extra, described,
                                                         other}));
}

} // namespace

TEST_F(SoundFileSystemTest, ArchiveLookupIgnoresCaseAndPaths)
{
    WriteArchive("sounds.zip");
    FileSystemInterface* fs = FileSystemInterface::GetInstance();
    ASSERT_EQ(0, fs->SetArchive("sounds.zip", true, true, true));
    const CZipReader* zip = fs->GetArchive();
    ASSERT_NE(nullptr, zip);
    // The count takes in all six entries, the compressed one too, although looking that one up
    // fails further down.
    EXPECT_EQ(6, zip->getFileCount());

    // The entry is stored as Music/Theme.WAV. Other case, another folder, a backslash and no
    // folder at all must all lead to it.
    for (const char* name : {"theme.wav", "sfx/theme.wav", "sfx\\THEME.wav", "Theme.WAV"}) {
        FileInterface* file = fs->OpenFile(name, AUVO_FILE_RB);
        ASSERT_NE(nullptr, file) << name;
        EXPECT_TRUE(file->IsWindow());
        EXPECT_EQ("archived theme", ReadAll(file)) << name;
        fs->CloseFile(file);
    }
    FileInterface* extra = fs->OpenFile("extra.txt", AUVO_FILE_RB);
    ASSERT_NE(nullptr, extra);
    EXPECT_EQ("after extra", ReadAll(extra));  // the extra field is skipped
    fs->CloseFile(extra);
    for (const char* name : {"described.txt", "other.txt"}) {
        FileInterface* file = fs->OpenFile(name, AUVO_FILE_RB);
        ASSERT_NE(nullptr, file) << name;
        EXPECT_EQ(name[0] == 'd' ? "sizes after the name" : "second signature", ReadAll(file));
        fs->CloseFile(file);
    }

    int offset = 0, size = 0;
    EXPECT_FALSE(zip->getFileInfo("packed.txt", offset, size));  // compressed: absent
    EXPECT_EQ(nullptr, fs->OpenFile("packed.txt", AUVO_FILE_RB));
}

// Uses a name that exists in both places with different contents, so the text read tells which
// place was searched first.
TEST_F(SoundFileSystemTest, SearchOrderFollowsTheArchiveFirstFlag)
{
    WriteArchive("sounds.zip");
    auvotest::WriteFile("both.txt", Text("from disk"));
    FileSystemInterface* fs = FileSystemInterface::GetInstance();

    struct SOrderCase
    {
        bool archiveFirst;
        const char* expected;
    };
    const SOrderCase cases[] = {{false, "from disk"}, {true, "from archive"}};
    for (const SOrderCase& c : cases) {
        // Setting an archive again replaces the one before; the last argument decides whether it
        // is searched before the disk.
        ASSERT_EQ(0, fs->SetArchive("sounds.zip", true, true, c.archiveFirst));
        FileInterface* file = fs->OpenFile("both.txt", AUVO_FILE_RB);
        ASSERT_NE(nullptr, file);
        EXPECT_EQ(c.expected, ReadAll(file)) << c.archiveFirst;
        fs->CloseFile(file);
        // Only in the archive: found either way.
        FileInterface* only = fs->OpenFile("theme.wav", AUVO_FILE_RB);
        ASSERT_NE(nullptr, only);
        fs->CloseFile(only);
    }
    // A failed call does not keep the earlier archive: none is set afterwards, and names found
    // only there stop opening.
    EXPECT_EQ(-1, fs->SetArchive("missing.zip", true, true, true));
    EXPECT_EQ(nullptr, fs->GetArchive());
    EXPECT_EQ(nullptr, fs->OpenFile("theme.wav", AUVO_FILE_RB));
}

TEST_F(SoundFileSystemTest, WindowReadsAndSeeksStayInsideTheEntry)
{
    ZipEntrySpec e{"w.bin", Bytes(10, 7), 0, 0, Bytes()};
    // Lies behind the tested entry with other contents, so the archive does go on where the window
    // has to end.
    ZipEntrySpec after{"after.bin", Bytes(20, 9), 0, 0, Bytes()};
    auvotest::WriteFile("w.zip", ov::test::WriteStoredZip({e, after}));
    FileSystemInterface* fs = FileSystemInterface::GetInstance();
    ASSERT_EQ(0, fs->SetArchive("w.zip", false, false, true));
    FileInterface* file = fs->OpenFile("w.bin", AUVO_FILE_RB);
    ASSERT_NE(nullptr, file);

    std::uint32_t items[10] = {0};
    EXPECT_EQ(0, file->Seek(4, AUVO_FILE_SEEK_SET));
    EXPECT_EQ(1, file->Read(items, 4, 10));  // 6 bytes left: 1 item, 2 bytes stay
    EXPECT_EQ(8, file->Tell());
    EXPECT_EQ(0, file->Read(items, 4, 1));
    EXPECT_EQ(0, file->Write(items, 1, 1));

    // At this level the end origin means one past the last byte, position 10, unlike the stream
    // cursors, whose end origin with offset 0 gives the last byte.
    EXPECT_EQ(0, file->Seek(0, AUVO_FILE_SEEK_END));
    EXPECT_EQ(10, file->Tell());
    // Refused seeks past the end keep the position, whichever origin they used.
    EXPECT_EQ(-1, file->Seek(1, AUVO_FILE_SEEK_END));
    EXPECT_EQ(10, file->Tell());
    EXPECT_EQ(-1, file->Seek(11, AUVO_FILE_SEEK_SET));
    EXPECT_EQ(10, file->Tell());
    EXPECT_EQ(-1, file->Seek(-1, AUVO_FILE_SEEK_SET));
    EXPECT_EQ(-1, file->Tell());
    EXPECT_EQ(-1, file->Seek(0, 9));
    fs->CloseFile(file);
    EXPECT_EQ(-1, fs->CloseFile(nullptr));
}

TEST_F(SoundFileSystemTest, DamagedArchivesIndexOnlyWhatTheyHold)
{
    FileSystemInterface* fs = FileSystemInterface::GetInstance();
    // Not a ZIP at all.
    auvotest::WriteFile("junk.zip", Bytes{'J', 'U', 'N', 'K', 0, 0, 0, 0});
    // Setting the archive succeeds for any file that can be opened; that it holds nothing shows
    // only in the count of 0.
    ASSERT_EQ(0, fs->SetArchive("junk.zip", true, true, true));
    EXPECT_EQ(0, fs->GetArchive()->getFileCount());

    // An overlong name is passed over; the entry after it is still found.
    ZipEntrySpec longName{std::string(1100, 'n'), Text("long"), 0, 0, Bytes()};
    ZipEntrySpec next{"next.txt", Text("next"), 0, 0, Bytes()};
    auvotest::WriteFile("long.zip", ov::test::WriteStoredZip({longName, next}));
    ASSERT_EQ(0, fs->SetArchive("long.zip", true, true, true));
    // The index must step over the long name and its data by their declared sizes to reach the
    // second entry.
    EXPECT_EQ(1, fs->GetArchive()->getFileCount());
    int offset = 0, size = 0;
    EXPECT_TRUE(fs->GetArchive()->getFileInfo("next.txt", offset, size));

    // An entry whose data passes the end of the archive is not indexed.
    Bytes cut = ov::test::WriteStoredZip({ZipEntrySpec{"cut.txt", Bytes(64, 1), 0, 0, Bytes()}});
    // Keeps the 30-byte local header, the 7 letters of the name and 20 of the 64 data bytes.
    cut.resize(30 + 7 + 20);
    auvotest::WriteFile("cut.zip", cut);
    ASSERT_EQ(0, fs->SetArchive("cut.zip", true, true, true));
    EXPECT_EQ(0, fs->GetArchive()->getFileCount());
}

TEST_F(SoundFileSystemTest, NamesStayInsideTheirFolder)
{
    mkdir("data", 0755);
    auvotest::WriteFile("data/in.txt", Text("inside"));
    // This file really exists one level up, so a null result below means the name was refused and
    // not merely missing.
    auvotest::WriteFile("top.txt", Text("outside"));
    FileSystemInterface* fs = FileSystemInterface::GetInstance();
    ASSERT_EQ(0, fs->PushDirectory("data/"));
    FileInterface* in = fs->OpenFile("in.txt", AUVO_FILE_RB);
    ASSERT_NE(nullptr, in);
    EXPECT_EQ("inside", ReadAll(in));
    fs->CloseFile(in);
    // Covers a direct climb, a climb hidden behind a subfolder, backslashes and an absolute path.
    for (const char* name : {"../top.txt", "a/../../top.txt", "..\\top.txt", "/etc/hostname"})
        EXPECT_EQ(nullptr, fs->OpenFile(name, AUVO_FILE_RB)) << name;
    // The folder is left although the result is -1: top.txt, refused a moment ago, opens next.
    EXPECT_EQ(-1, fs->PopDirectory());
    FileInterface* top = fs->OpenFile("top.txt", AUVO_FILE_RB);
    ASSERT_NE(nullptr, top);
    fs->CloseFile(top);
    EXPECT_EQ(-1, fs->PushDirectory(nullptr));
}

TEST(SoundFileSystem, GetDirectoryKeepsThePathUpToItsLastSlash)
{
    struct SDirCase
    {
        const char* path;
        int capacity;
        int result;
        const char* out;
    };
    // The result "a/b/" needs 4 characters and a terminator, so a capacity of 5 just fits and 4
    // fails. A null out means the buffer is not checked after that failure. A path without a slash
    // fails too, but leaves an empty string.
    const SDirCase cases[] = {
        {"a/b/c.wav", 5, 0, "a/b/"},
        {"a/b/c.wav", 64, 0, "a/b/"},
        {"a/b/c.wav", 4, -1, nullptr},
        {"c.wav", 64, -1, ""},
    };
    for (const SDirCase& c : cases) {
        // Filled beforehand so that the empty string expected in the last row proves the function
        // wrote it.
        char out[64] = "unchanged";
        EXPECT_EQ(c.result, FileSystemInterface::GetDirectory(out, c.capacity, c.path)) << c.path;
        if (c.out) {
            EXPECT_STREQ(c.out, out) << c.path;
        }
    }
    char out[8];
    EXPECT_EQ(-1, FileSystemInterface::GetDirectory(out, 8, nullptr));
    EXPECT_EQ(-1, FileSystemInterface::GetDirectory(nullptr, 8, "a/b"));
}

// Streams and cursors: bounds of reads and seeks on memory and file cursors, and their
// different ends of stream.
namespace {

// Each byte equals its offset, so the value read tells the position it came from.
Bytes Counting(int n)
{
    Bytes b;
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<std::uint8_t>(i));
    return b;
}

// One seek: start is set first, then offset and origin are applied, and both the result and the
// final position are compared.
struct SSeekCase
{
    int start;
    int offset;
    int origin;
    int result;    // memory cursor
    int position;  // memory cursor afterwards
};

// A 10-byte stream: origin 2 counts from the last byte (size - 1 - offset).
const SSeekCase SeekCases[] = {
    {0, 4, AUVO_SEEK_SET, 0, 4},
    {0, 10, AUVO_SEEK_SET, 0, 10},   // the end itself may be reached
    {3, 11, AUVO_SEEK_SET, -1, 3},   // past the end: refused, position kept
    {3, -1, AUVO_SEEK_SET, -1, 3},
    {4, 3, AUVO_SEEK_CUR, 0, 7},
    {4, -5, AUVO_SEEK_CUR, -1, 4},
    {0, 0, AUVO_SEEK_END, 0, 9},     // the last byte, not past it
    {0, -1, AUVO_SEEK_END, 0, 10},
    {0, 9, AUVO_SEEK_END, 0, 0},
    {0, 10, AUVO_SEEK_END, -1, 0},
    {5, 2, 7, 0, 5},                 // unknown origin keeps the position
};

} // namespace

TEST(SoundMemoryStream, SeeksWithinZeroToSize)
{
    const Bytes data = Counting(10);
    auvotest::MemoryStream m(data);
    for (const SSeekCase& c : SeekCases) {
        // A new cursor for each row keeps a failed row from influencing the next.
        StreamCursorInterface* cursor = m.stream->CreateNewCursor();
        ASSERT_NE(nullptr, cursor);
        ASSERT_EQ(0, cursor->Seek(c.start, AUVO_SEEK_SET));
        EXPECT_EQ(c.result, cursor->Seek(c.offset, c.origin))
            << c.start << " " << c.offset << " " << c.origin;
        EXPECT_EQ(c.position, cursor->Tell()) << c.start << " " << c.offset << " " << c.origin;
        m.stream->DestroyCursor(cursor);
    }
}

// Copying reads and lent pointers move the same position, so a mix of the two must not pass the
// end.
TEST(SoundMemoryStream, ReadsAndLendsOnlyWhatIsLeft)
{
    const Bytes data = Counting(10);
    auvotest::MemoryStream m(data);
    StreamCursorInterface* cursor = m.stream->CreateNewCursor();
    ASSERT_NE(nullptr, cursor);
    EXPECT_TRUE(cursor->AllowBufferReference());

    std::uint8_t out[16] = {0};
    EXPECT_EQ(0, cursor->Read(out, 0));
    EXPECT_EQ(0, cursor->Read(out, -3));
    EXPECT_EQ(0, cursor->Read(nullptr, 4));
    EXPECT_EQ(6, cursor->Read(out, 6));
    EXPECT_EQ(5, out[5]);

    std::uint8_t* lent = nullptr;
    // After 6 of 10 bytes only 4 are left, so the request for 100 is cut to 4.
    EXPECT_EQ(4, cursor->ReadRef(lent, 100));
    ASSERT_NE(nullptr, lent);
    EXPECT_EQ(m.stream->GetBuffer() + 6, lent);  // no copy: a pointer into the stream
    EXPECT_TRUE(cursor->EndOfStream());
    EXPECT_EQ(0, cursor->Read(out, 1));
    lent = nullptr;
    EXPECT_EQ(0, cursor->ReadRef(lent, 1));
    // At the end the pointer is left as it was, so callers must go by the returned count.
    EXPECT_EQ(nullptr, lent);
    m.stream->DestroyCursor(cursor);
}

TEST(SoundMemoryStream, OwnershipAndCopies)
{
    Bytes data = Counting(8);
    // A copy outlives the caller's buffer.
    StreamMemoryBufferParams copy;
    copy.buffer = data.data();
    copy.size = 8;
    copy.copy = 1;
    StreamInterface* copied = StreamMemoryBufferFactory(&copy);
    ASSERT_NE(nullptr, copied);
    // Overwrites the source after the stream was made; reading the old values back proves that the
    // stream has its own copy.
    std::memset(data.data(), 0xEE, data.size());
    StreamCursorInterface* cursor = copied->CreateNewCursor();
    std::uint8_t out[8] = {0};
    EXPECT_EQ(8, cursor->Read(out, 8));
    EXPECT_EQ(7, out[7]);
    copied->DestroyCursor(cursor);
    EXPECT_EQ(0, copied->GetType());
    AuvoDelete(copied);

    // A buffer handed over is freed with the stream (the leak checker watches this one).
    StreamMemoryBufferParams owned;
    // Taken from the library's own allocator, since the stream and not the test will release it.
    owned.buffer = AuvoAlloc(32);
    owned.size = 32;
    owned.takeOwnership = 1;
    StreamInterface* taking = StreamMemoryBufferFactory(&owned);
    ASSERT_NE(nullptr, taking);
    AuvoDelete(taking);

    // No parameters, or no buffer: an empty stream without cursors.
    StreamInterface* empty = StreamMemoryBufferFactory(nullptr);
    ASSERT_NE(nullptr, empty);
    // The factory itself does not fail; a stream without data is recognised by its missing cursor.
    EXPECT_EQ(nullptr, empty->CreateNewCursor());
    AuvoDelete(empty);
}

TEST_F(SoundFileSystemTest, FileStreamMeasuresAndCursorsReadTheirOwnFile)
{
    auvotest::WriteFile("ten.bin", Counting(10));
    StreamInterface* stream = StreamCFileFactory(const_cast<char*>("ten.bin"));
    ASSERT_NE(nullptr, stream);
    EXPECT_EQ(1, stream->GetType());
    EXPECT_EQ(10, stream->Size());

    StreamCursorInterface* a = stream->CreateNewCursor();
    StreamCursorInterface* b = stream->CreateNewCursor();
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_FALSE(a->AllowBufferReference());
    std::uint8_t out[16] = {0};
    EXPECT_EQ(0, a->Read(out, 0));
    EXPECT_EQ(4, a->Read(out, 4));
    EXPECT_EQ(4, a->Tell());
    // The other cursor has already read 4 bytes, so a shared file position would show up as 4
    // here.
    EXPECT_EQ(0, b->Tell());  // independent positions

    EXPECT_EQ(0, a->Seek(0, AUVO_SEEK_END));
    EXPECT_EQ(9, a->Tell());
    // The file cursor reports its end while standing on the last byte, yet that byte can still be
    // read. Code that stops on EndOfStream behaves differently on the two kinds of stream.
    EXPECT_TRUE(a->EndOfStream());  // one byte before the memory cursor's end
    EXPECT_EQ(1, a->Read(out, 4));
    EXPECT_EQ(9, out[0]);

    EXPECT_EQ(-1, a->Seek(11, AUVO_SEEK_SET));
    // The position is now 2; the step of 3 below leads to 5, and the byte there has the value 5.
    EXPECT_EQ(0, a->Seek(2, AUVO_SEEK_SET));
    EXPECT_EQ(2, a->Tell());
    EXPECT_EQ(0, a->Seek(3, AUVO_SEEK_CUR));
    EXPECT_EQ(2, a->Read(out, 2));
    EXPECT_EQ(5, out[0]);
    stream->DestroyCursor(a);
    stream->DestroyCursor(b);
    AuvoDelete(stream);
}

TEST_F(SoundFileSystemTest, EmptyOrMissingFilesGiveNoCursor)
{
    auvotest::WriteFile("empty.bin", Bytes());
    for (const char* name : {"empty.bin", "missing.bin"}) {
        StreamInterface* stream = StreamCFileFactory(const_cast<char*>(name));
        // An empty or missing file still gives a stream object that must be deleted; the failure
        // shows as size 0 and no cursor.
        ASSERT_NE(nullptr, stream);
        EXPECT_EQ(0, stream->Size()) << name;
        EXPECT_EQ(nullptr, stream->CreateNewCursor()) << name;
        AuvoDelete(stream);
    }
    StreamInterface* unnamed = StreamCFileFactory(nullptr);
    ASSERT_NE(nullptr, unnamed);
    EXPECT_EQ(nullptr, unnamed->CreateNewCursor());
    AuvoDelete(unnamed);
}

// Loading utilities over the real engine (stepped output): the decoder chosen by extension,
// the dispatch of the loading flags, whole-file reads in 64 KiB chunks, and names found only
// in the sound archive.
namespace {

// Starts a fresh engine and file system for every test and writes a short tone. The helpers look
// into the engine's data objects to see which stream and decoder a load produced.
class Utils : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::PcmSetMode(platform::PcmMode::Stepped);
        platform::PcmResetStandIn();
        // Drops the shared file system with whatever archive or folder an earlier test set on it.
        FileSystemInterface::DestroyInstance();
        engine = AuvoEngine::GetAuvoEngine();
        ASSERT_NE(nullptr, engine);
        engine->Initialize();
        // 4000 frames at 8000 per second last half a second, the duration expected in the tests.
        tone = ov::test::WritePcmWave(1, 8000, ov::test::MakeSine(1, 4000, 50.0));
        auvotest::WriteFile("tone.wav", tone);
    }
    void TearDown() override
    {
        // The engine goes first, while the file system its sources were loaded through still
        // exists.
        AuvoEngine::DestroyAuvoEngine();
        FileSystemInterface::DestroyInstance();
        platform::PcmResetStandIn();
    }
    DataObj* Object(DataHandle& h) { return AuvoEngine::m_internal->GetDataObject(h); }
    // Type 0 is a real answer, the memory stream, so a missing object or stream is reported as -1.
    int StreamType(DataHandle& h)
    {
        DataObj* o = Object(h);
        return o && o->GetStream() ? o->GetStream()->GetType() : -1;
    }
    // Type 0 is the raw decoder here, so -1 again marks a missing one.
    int DecoderType(DataHandle& h)
    {
        DataObj* o = Object(h);
        return o && o->GetDecoder() ? o->GetDecoder()->GetType() : -1;
    }

    AuvoEngine* engine = nullptr;
    Bytes tone;
};

} // namespace

TEST(SoundUtils, DecoderChosenByExtension)
{
    struct SExtCase
    {
        const char* name;
        int type;
    };
    // What follows the last dot counts, in any case: a.b.mpc is an mpc file. A dot in a folder
    // name is no extension, and a trailing dot leaves an empty one.
    const SExtCase cases[] = {
        {"a.WAV", 1},    {"b.Ogg", 2},      {"a.b.mpc", 3}, {"m.qmf", 4},
        {"a.wave", -1},  {"noext", -1},     {"sounds.old/theme", -1},
        {"x.wav.", -1},  {"dir/a.OGG", 2},
    };
    for (const SExtCase& c : cases)
        EXPECT_EQ(c.type, AuvoUtils::DecoderTypeFromName(c.name)) << c.name;
    EXPECT_EQ(-1, AuvoUtils::DecoderTypeFromName(nullptr));
}

TEST_F(Utils, FlagsDispatchTable)
{
    struct SFlagCase
    {
        AuvoSourceLoadingFlags flags;
        int streamType;
        int decoderType;
    };
    // Stream type 1 reads from the file and 0 from memory; decoder type 1 is WAVE and 0 raw PCM.
    // The flag value 2 therefore gives 0 for both, since the decoded samples are what is kept.
    const SFlagCase cases[] = {
        {0, 1, 1},  // streamed
        {6, 1, 1},  // neither bit 0 nor exactly 2: streamed
        {3, 0, 1},  // bit 0 is tested before the value 2: into memory
        {1, 0, 1},
        {2, 0, 0},  // decoded to raw PCM
    };
    for (const SFlagCase& c : cases) {
        DataHandle h = AuvoUtils::LoadDataSourceFromFileEx("tone.wav", 1, c.flags, 0);
        ASSERT_TRUE(engine->IsValid(h)) << c.flags;
        EXPECT_EQ(c.streamType, StreamType(h)) << c.flags;
        EXPECT_EQ(c.decoderType, DecoderType(h)) << c.flags;
        // The duration must come out the same whichever way the sound is held.
        EXPECT_FLOAT_EQ(0.5f, engine->GetDuration(h)) << c.flags;
    }

    // Asynchronous with job 1: pending until the source pass copies the file into memory.
    DataHandle later = AuvoUtils::LoadDataSourceFromFileAutoDetectDecoderEx("tone.wav", 0,
                                                                             0x10001, nullptr);
    // The handle is valid at once and readiness is a separate question, so callers have to test
    // both.
    ASSERT_TRUE(engine->IsValid(later));
    EXPECT_FALSE(engine->IsReady(later));
    // Called directly, the update runs its pass on the test's own thread, so the load is finished
    // when it returns.
    AuvoEngine::UpdateThreaded(engine, nullptr);
    EXPECT_TRUE(engine->IsReady(later));
    EXPECT_EQ(0, StreamType(later));
}

TEST_F(Utils, FailuresGiveInvalidHandles)
{
    auvotest::WriteFile("empty.wav", Bytes());
    // The file exists, so the failure below is due to the decoder type and not to a missing file.
    auvotest::WriteFile("music.qmf", Bytes(64, 0));
    const DataHandle failures[] = {
        AuvoUtils::LoadDataSourceFromFileToRAM("empty.wav", 1, 0),
        AuvoUtils::LoadDataSourceFromFileToRAM("missing.wav", 1, 0),
        AuvoUtils::LoadDataSourceFromFile("missing.wav", 1, 0),
        AuvoUtils::LoadDataSourceFromFileAsRAW("missing.wav", 1, 0),
        AuvoUtils::LoadDataSourceFromFileAutoDetectDecoder("tone.wave", 0),
        AuvoUtils::LoadDataSourceFromFileAutoDetectDecoder(nullptr, 0),
        // ".qmf" selects decoder type 4, the engine's empty slot.
        AuvoUtils::LoadDataSourceFromFileAutoDetectDecoder("music.qmf", 0),
    };
    for (const DataHandle& h : failures)
        EXPECT_EQ(-1, h.GetId());
}

TEST_F(Utils, WholeFileReadKeepsEveryByte)
{
    // 65,537 bytes: one read of 65,536, one of 1, then the read of 0 that ends the loop.
    Bytes big = ov::test::WaveBuilder()
                    .fmt(1, 1, 8000, 1, 8)
                    .data(Bytes(65537 - 44, 0x55))
                    .bytes();
    // The 44 header bytes and 65493 data bytes make 65537. The data size is odd, so the builder
    // adds a pad byte, which is removed next to get the length the test needs.
    ASSERT_EQ(65537u + 1u, big.size());  // the odd data chunk got its pad byte
    big.pop_back();
    auvotest::WriteFile("big.wav", big);
    DataHandle h = AuvoUtils::LoadDataSourceFromFileToRAM("big.wav", 1, 0);
    ASSERT_TRUE(engine->IsValid(h));
    // The cast holds because this loading function puts the file into a memory stream, whose
    // buffer can then be compared.
    StreamMemoryBuffer* stream = static_cast<StreamMemoryBuffer*>(Object(h)->GetStream());
    ASSERT_EQ(65537, stream->Size());
    EXPECT_TRUE(std::equal(big.begin(), big.end(), stream->GetBuffer()));
}

TEST_F(Utils, NamesOnlyInTheArchiveLoadStreamedAndIntoMemory)
{
    ov::test::ZipEntrySpec entry{"sfx/Zipped.WAV", tone, 0, 0, Bytes()};
    auvotest::WriteFile("sounds.zip", ov::test::WriteStoredZip({entry}));
    // The disk is searched first here; the name is not there, so the lookup has to go on to the
    // archive.
    ASSERT_EQ(0, FileSystemInterface::GetInstance()->SetArchive("sounds.zip", true, true, false));
    DataHandle streamed = AuvoUtils::LoadDataSourceFromFileAutoDetectDecoder("zipped.wav", 0);
    DataHandle memory = AuvoUtils::LoadDataSourceFromFileEx("zipped.wav", 1, 1, 0);
    ASSERT_TRUE(engine->IsValid(streamed));
    ASSERT_TRUE(engine->IsValid(memory));
    EXPECT_FLOAT_EQ(0.5f, engine->GetDuration(streamed));
    EXPECT_FLOAT_EQ(0.5f, engine->GetDuration(memory));
    // The memory stream has exactly the entry's size, so the whole-file read stopped at the end of
    // the window and not at the end of the archive.
    EXPECT_EQ(static_cast<int>(tone.size()),
              static_cast<StreamMemoryBuffer*>(Object(memory)->GetStream())->Size());
}
