// The raw PCM decoder (loops, lent memory, seeks) and the Vorbis decoder over our streams,
// checked against oggdec's decode of files oggenc made from our own sine.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "extern/AUVO/src/auvo_decoder_raw.h"
#include "extern/AUVO/src/auvo_decoder_stbvorbis.h"
#include "extern/AUVO/src/auvo_factories.h"
#include "tests/extern/AUVO/src/AuvoTestFiles.h"

using namespace auvo;
using auvotest::MemoryStream;
using auvotest::SoundFileSystemTest;
using ov::test::Bytes;

namespace {

struct Player
{
    Player(StreamInterface* s, DecoderInterface* d) : stream(s), decoder(d)
    {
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

Bytes Counting(int n)
{
    Bytes b;
    for (int i = 0; i < n; ++i)
        b.push_back(static_cast<std::uint8_t>(i * 7));
    return b;
}

} // namespace

TEST(RawDecoder, LoopsLendsAndSeeks)
{
    const Bytes data = Counting(1000);
    MemoryStream m(data);
    TrackParams params;
    params.channels = 1;
    params.rate = 8000;
    params.bits = 16;
    params.samples = 500;
    Player p(m.stream, DecoderRawFactory(&params));
    EXPECT_EQ(0, p.decoder->GetType());
    EXPECT_EQ(500, static_cast<TrackParams*>(p.decoder->GetParam())->samples);
    EXPECT_EQ(500, p.cursor->GetTrackParams().samples);

    // Looping: 1500 bytes asked of 1000 give the 1000 and then the first 500 again.
    p.cursor->SetLoop(true);
    Bytes out(1500);
    EXPECT_EQ(1500, p.cursor->Decode(out.data(), 1500));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 500, out.begin() + 1000));
    EXPECT_EQ(0, p.cursor->Decode(out.data(), 0));

    // Lent memory: a pointer into the stream, nothing copied.
    ASSERT_TRUE(p.cursor->AllowBufferReference());
    ASSERT_EQ(0, p.cursor->Seek(100));
    void* lent = nullptr;
    EXPECT_EQ(64, p.cursor->DecodeRef(lent, 64));
    EXPECT_EQ(m.stream->GetBuffer() + 200, lent);

    // Seeking to the sample count reaches the end; one more frame is refused.
    p.cursor->SetLoop(false);
    EXPECT_EQ(0, p.cursor->Seek(500));
    EXPECT_FALSE(p.cursor->HasData());
    EXPECT_EQ(-1, p.cursor->Seek(501));
    p.cursor->SetLoop(true);
    EXPECT_TRUE(p.cursor->HasData());  // the loop rewinds first
}

TEST(RawDecoder, NoParametersNoData)
{
    Player p(nullptr, DecoderRawFactory(nullptr));
    ASSERT_NE(nullptr, p.cursor);
    EXPECT_EQ(0, p.cursor->GetTrackParams().channels);
    EXPECT_FALSE(p.cursor->HasData());
    EXPECT_FALSE(p.cursor->AllowBufferReference());
    std::uint8_t out[4];
    EXPECT_EQ(0, p.cursor->Decode(out, 4));
}

class VorbisDecoderTest : public SoundFileSystemTest
{
protected:
    // Makes sine.ogg with oggenc from our own WAVE, and oggdec's 16-bit decode of it.
    void SetUp() override
    {
        SoundFileSystemTest::SetUp();
        if (std::system("oggenc --version > /dev/null 2>&1") != 0 ||
            std::system("oggdec --version > /dev/null 2>&1") != 0)
            GTEST_SKIP() << "vorbis-tools are not installed";
        std::vector<std::int16_t> sine = ov::test::MakeSine(2, Frames, 91.0, 12000.0);
        auvotest::WriteFile("sine.wav", ov::test::WritePcmWave(2, 44100, sine));
        ASSERT_EQ(0, std::system("oggenc -Q -q 6 -o sine.ogg sine.wav"));
        ASSERT_EQ(0, std::system("oggdec -Q -R -b 16 -e 0 -s 1 -o sine.raw sine.ogg"));
        const Bytes raw = auvotest::ReadFile("sine.raw");
        for (std::size_t i = 0; i + 1 < raw.size(); i += 2)
            m_reference.push_back(static_cast<std::int16_t>(raw[i] | (raw[i + 1] << 8)));
        m_ogg = auvotest::ReadFile("sine.ogg");
    }

    std::vector<std::int16_t> DecodeAll(DecoderCursorInterface* cursor)
    {
        std::vector<std::int16_t> all;
        std::int16_t chunk[1000];
        while (cursor->HasData()) {
            const int got = cursor->Decode(chunk, sizeof chunk);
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
        for (std::size_t i = 0; i < m_reference.size() && i < ours.size(); ++i) {
            signal += double(m_reference[i]) * m_reference[i];
            const double d = double(ours[i]) - m_reference[i];
            noise += d * d;
        }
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
    for (StreamInterface* stream : {static_cast<StreamInterface*>(m.stream), file}) {
        Player p(stream, DecoderStbVorbisFactory(nullptr));
        EXPECT_EQ(2, p.decoder->GetType());
        EXPECT_EQ(nullptr, p.decoder->GetParam());
        const TrackParams& t = p.cursor->GetTrackParams();
        EXPECT_EQ(2, t.channels);
        EXPECT_EQ(44100, t.rate);
        EXPECT_EQ(16, t.bits);
        EXPECT_EQ(static_cast<int>(m_reference.size() / 2), t.samples);
        const std::vector<std::int16_t> ours = DecodeAll(p.cursor);
        EXPECT_EQ(m_reference.size(), ours.size()) << stream->GetType();
        EXPECT_GT(Snr(ours), 60.0) << stream->GetType();
    }
    AuvoDelete(file);
}

TEST_F(VorbisDecoderTest, LoopsBackAndSeeksOnlyToTheStart)
{
    MemoryStream m(m_ogg);
    Player p(m.stream, DecoderStbVorbisFactory(nullptr));
    const std::vector<std::int16_t> once = DecodeAll(p.cursor);
    std::int16_t chunk[256];
    EXPECT_FALSE(p.cursor->HasData());
    EXPECT_EQ(0, p.cursor->Decode(chunk, sizeof chunk));

    EXPECT_EQ(-1, p.cursor->Seek(100));
    EXPECT_FALSE(p.cursor->HasData());  // the failed seek moved nothing

    p.cursor->SetLoop(true);
    EXPECT_TRUE(p.cursor->HasData());
    const int got = p.cursor->Decode(chunk, sizeof chunk);
    ASSERT_EQ(static_cast<int>(sizeof chunk), got);
    EXPECT_GT(Snr(std::vector<std::int16_t>(chunk, chunk + 256)), 60.0);
    EXPECT_EQ(0, p.cursor->Seek(0));
}

TEST_F(VorbisDecoderTest, CommentCountsTheStreamCannotHoldAreRefused)
{
    static const std::uint8_t magic[7] = {3, 'v', 'o', 'r', 'b', 'i', 's'};
    const auto at = std::search(m_ogg.begin(), m_ogg.end(), magic, magic + 7);
    ASSERT_NE(m_ogg.end(), at);
    const std::size_t vendor = static_cast<std::size_t>(at - m_ogg.begin()) + 7;
    const std::size_t count = vendor + 4 + (m_ogg[vendor] | m_ogg[vendor + 1] << 8);
    struct SCase
    {
        std::uint32_t count;
        int channels;
    };
    const SCase cases[] = {
        {0xFFFFFFFFu, 0},                                     // a negative size in the library
        {1u << 21, 0},                                        // beyond any file's comments
        {static_cast<std::uint32_t>(m_ogg.size() / 4 + 1), 0},  // more than the stream holds
        {0, 2},                                               // no comments: still plays
    };
    for (const SCase& c : cases) {
        Bytes damaged = m_ogg;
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
    static const std::uint8_t magic[7] = {5, 'v', 'o', 'r', 'b', 'i', 's'};
    const auto at = std::search(m_ogg.begin(), m_ogg.end(), magic, magic + 7);
    ASSERT_NE(m_ogg.end(), at);
    Bytes damaged = m_ogg;
    // Packets are packed from each byte's lowest bit; every codebook starts with the 24-bit
    // pattern 0x564342 followed by its 16-bit dimension count.
    auto bit = [&](std::size_t i) { return (damaged[i >> 3] >> (i & 7)) & 1u; };
    std::size_t books = 0;
    const std::size_t first = static_cast<std::size_t>(at - m_ogg.begin() + 7) * 8;
    for (std::size_t i = first; (i + 40) / 8 < damaged.size(); ++i) {
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 24; ++k)
            v |= bit(i + k) << k;
        if (v != 0x564342u)
            continue;
        for (std::size_t k = 24; k < 40; ++k)
            damaged[(i + k) >> 3] |= static_cast<std::uint8_t>(1u << ((i + k) & 7));
        ++books;
    }
    ASSERT_GT(books, 1u);
    MemoryStream m(damaged);
    Player p(m.stream, DecoderStbVorbisFactory(nullptr));
    ASSERT_NE(nullptr, p.cursor);
    std::int16_t out[256];
    while (p.cursor->HasData() && p.cursor->Decode(out, sizeof out) > 0) {
    }
}

TEST(VorbisDecoder, RefusesWhatIsNotVorbis)
{
    const Bytes wave = ov::test::WritePcmWave(1, 8000, std::vector<std::int16_t>(100, 5));
    Bytes truncated = {'O', 'g', 'g', 'S', 0, 2};
    for (const Bytes* data : {&wave, static_cast<const Bytes*>(&truncated)}) {
        MemoryStream m(*data);
        Player p(m.stream, DecoderStbVorbisFactory(nullptr));
        ASSERT_NE(nullptr, p.cursor);
        EXPECT_EQ(0, p.cursor->GetTrackParams().channels);
        std::int16_t out[8];
        EXPECT_EQ(0, p.cursor->Decode(out, sizeof out));
        EXPECT_EQ(-1, p.cursor->Seek(0));
    }
}

TEST(VorbisDecoder, FileAdaptorsFollowTheCLibrary)
{
    const Bytes data = Counting(10);
    MemoryStream m(data);
    StreamCursorInterface* c = m.stream->CreateNewCursor();
    EXPECT_EQ(0, AuvoVorbisFseek(c, 0, SEEK_END));
    EXPECT_EQ(10, AuvoVorbisFtell(c));  // one past the last byte, as ftell says
    EXPECT_EQ(-1, AuvoVorbisFgetc(c));
    EXPECT_EQ(0, AuvoVorbisFseek(c, -2, SEEK_END));
    EXPECT_EQ(data[8], AuvoVorbisFgetc(c));
    EXPECT_EQ(-1, AuvoVorbisFseek(c, 11, SEEK_SET));
    EXPECT_EQ(0, AuvoVorbisFseek(c, 2, SEEK_SET));
    std::uint8_t out[8];
    EXPECT_EQ(2u, AuvoVorbisFread(out, 3, 3, c));  // 8 bytes left: two whole items
    EXPECT_EQ(0, AuvoVorbisFclose(c));  // refused: the stream stays open
    EXPECT_EQ(-1, AuvoVorbisFgetc(nullptr));
    EXPECT_EQ(-1, AuvoVorbisFtell(nullptr));
    m.stream->DestroyCursor(c);
}
