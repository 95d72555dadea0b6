#include "extern/AUVO/src/auvo.h"
#include "extern/AUVO/src/auvo_decoder_native.h"
#include "extern/AUVO/src/auvo_driver_qsa.h"
#include "extern/AUVO/src/auvo_factories.h"
#include "extern/AUVO/src/auvo_native_playlists.h"
#include "extern/AUVO/src/auvo_native_subdecoder_imaadpcm.h"
#include "platform/PcmOutput.h"
#include "platform/Rand.h"
#include "tests/extern/AUVO/src/AuvoTestFiles.h"
#include "tools/soundfile/lib/QmfWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

// Native interactive music: reading ".qmf" files (and refusing damaged ones), cue lists,
// sample-exact playback of playlists, plays and tails, state changes with and without fades,
// the request queue, snapshots and rewinding, and IMA ADPCM segments.
using namespace auvo;
using auvotest::MemoryStream;
using ov::test::Bytes;
using ov::test::QmfFile;
using ov::test::QmfRule;
using ov::test::QmfTransition;
using ov::test::RampSegment;

namespace {

struct MusicPlayer
{
    explicit MusicPlayer(const Bytes& bytes) : memory(bytes)
    {
        decoder = static_cast<DecoderNative*>(DecoderNativeFactory(nullptr));
        stream = memory.stream->CreateNewCursor();
        cursor = static_cast<DecoderNativeCursor*>(decoder->CreateNewCursor(stream));
    }
    ~MusicPlayer()
    {
        decoder->DestroyCursor(cursor);
        memory.stream->DestroyCursor(stream);
        AuvoDelete(decoder);
    }
    std::vector<std::int16_t> Frames(int frames)
    {
        const int channels = std::max(1, cursor->GetTrackParams().channels);
        std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * channels);
        const int got = cursor->Decode(out.data(), static_cast<int>(out.size() * 2));
        out.resize(static_cast<std::size_t>(got > 0 ? got : 0) / 2);
        return out;
    }
    MemoryStream memory;
    DecoderNative* decoder = nullptr;
    StreamCursorInterface* stream = nullptr;
    DecoderNativeCursor* cursor = nullptr;
};

// Two ramp segments A (1000 + i, 100 frames) and B (5000 + i, 50 frames) played in order by
// the one state "calm".
QmfFile TwoSegments()
{
    QmfFile f;
    f.segments = {RampSegment(1000, 100), RampSegment(5000, 50)};
    f.playlists = {{0, 1}};
    f.groups = {ov::test::QmfGroup()};
    ov::test::QmfElement a, b;
    b.segment = 1;
    f.elements = {a, b};
    f.states = {{0, "calm"}};
    return f;
}

std::vector<std::int16_t> Ramp(int from, int to)  // from..to inclusive
{
    std::vector<std::int16_t> r;
    for (int v = from; v <= to; ++v)
        r.push_back(static_cast<std::int16_t>(v));
    return r;
}

void Append(std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
}

// Two states, each with a playlist of one long constant segment, joined by rule 0 both ways.
QmfFile TwoStates(const QmfRule& rule, std::uint32_t length = 5000)
{
    QmfFile f;
    ov::test::QmfSegment a = RampSegment(0, length), b = RampSegment(0, length);
    a.data.clear();
    b.data.clear();
    for (std::uint32_t i = 0; i < length; ++i) {
        ov::test::PutU16(a.data, 10000);
        ov::test::PutU16(b.data, 20000);
    }
    f.segments = {a, b};
    f.playlists = {{0, 1000}, {0, 1000}};
    ov::test::QmfGroup g0, g1;
    g1.playlist = 1;
    f.groups = {g0, g1};
    ov::test::QmfElement e0, e1;
    e1.playlist = 1;
    e1.segment = 1;
    f.elements = {e0, e1};
    f.rules = {rule};
    f.states = {{0, "calm"}, {1, "alert"}};
    f.transitions = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {1, 1, -1, 0}};
    return f;
}

} // namespace

TEST(NativeMusic, DamagedFilesAreRefused)
{
    struct SFileCase
    {
        const char* what;
        Bytes file;
        int channels;
    };
    std::vector<SFileCase> cases;
    cases.push_back({"well formed", ov::test::WriteQmf(TwoSegments()), 1});
    {
        QmfFile f = TwoSegments();
        f.raw = {{"ZZZZ", Bytes{1, 2, 3}}};
        f.order.insert(f.order.begin() + 2, "raw:0");
        cases.push_back({"unknown chunk skipped", ov::test::WriteQmf(f), 1});
    }
    {
        Bytes b = ov::test::WriteQmf(TwoSegments());
        b[3] = 'X';
        cases.push_back({"wrong magic", b, 0});
    }
    {
        QmfFile f = TwoSegments();
        f.withFormat = false;
        cases.push_back({"no Afmt", ov::test::WriteQmf(f), 0});
    }
    {
        Bytes b = ov::test::WriteQmf(TwoSegments());
        b[23] = 0x7F;  // data offset far beyond the file
        cases.push_back({"data offset beyond the file", b, 0});
    }
    {
        Bytes b = ov::test::WriteQmf(TwoSegments());
        b[24 + 4 + 2] = 0x10;  // the first chunk claims more than the area holds
        cases.push_back({"chunk passing the area", b, 0});
    }
    {
        QmfFile f = TwoSegments();
        Bytes huge;
        ov::test::PutU32(huge, 0x7FFFFFFF);
        ov::test::PutU32(huge, 0);
        f.raw = {{"Plst", huge}};
        f.order.push_back("raw:0");
        cases.push_back({"record count beyond the chunk", ov::test::WriteQmf(f), 0});
    }
    {
        QmfFile f = TwoSegments();
        f.segments[0].cues = {100};
        cases.push_back({"cue beyond the segment", ov::test::WriteQmf(f), 0});
    }
    {
        QmfFile f = TwoSegments();
        Bytes cue;
        for (std::uint32_t v : {1u, 0u, 7u, 3u})
            ov::test::PutU32(cue, v);
        f.raw = {{"Cues", cue}};
        f.order.push_back("raw:0");
        cases.push_back({"cue of a missing segment", ov::test::WriteQmf(f), 0});
    }
    {
        QmfFile f = TwoSegments();
        f.order = {"Afmt", "Segm", "Grps", "Plst", "Grpe", "Stat"};
        cases.push_back({"groups before playlists", ov::test::WriteQmf(f), 0});
    }
    {
        QmfFile f = TwoSegments();
        f.elements[1].segment = 9;
        cases.push_back({"element of a missing segment", ov::test::WriteQmf(f), 0});
    }
    {
        QmfFile f = TwoSegments();
        f.elements[1].group = 3;
        cases.push_back({"element of a missing group", ov::test::WriteQmf(f), 0});
    }
    {
        QmfFile f = TwoSegments();
        f.states.push_back({4, "lost"});
        cases.push_back({"state of a missing playlist", ov::test::WriteQmf(f), 0});
    }
    {
        QmfFile f = TwoSegments();
        f.transitions = {{5, 0, -1, 0}};
        cases.push_back({"transition from a missing state", ov::test::WriteQmf(f), 0});
    }
    {
        QmfFile f = TwoSegments();
        f.transitions = {{0, 0, 4, 0}};
        cases.push_back({"transition with a missing rule", ov::test::WriteQmf(f), 0});
    }
    {
        QmfFile f = TwoSegments();
        f.transitions = {{0, 0, -1, 0}};
        f.order = {"Afmt", "Segm", "Plst", "Grps", "Grpe", "Trsn", "Stat"};
        cases.push_back({"transitions before states", ov::test::WriteQmf(f), 0});
    }
    {
        QmfFile f = TwoSegments();
        f.blockAlign = 4;  // PCM frames of another size than 16-bit mono
        cases.push_back({"PCM block align", ov::test::WriteQmf(f), 0});
    }
    for (const SFileCase& c : cases) {
        MusicPlayer p(c.file);
        ASSERT_NE(nullptr, p.cursor) << c.what;
        EXPECT_EQ(c.channels, p.cursor->GetTrackParams().channels) << c.what;
        EXPECT_EQ(0, p.cursor->GetTrackParams().samples) << c.what;  // music has no length
        std::int16_t out[16];
        if (c.channels == 0) {
            EXPECT_EQ(0, p.cursor->Decode(out, sizeof out)) << c.what;
        }
    }
}

TEST(NativeMusic, CueListsAreCompletedAndStateNamesMapped)
{
    QmfFile f = TwoSegments();
    f.segments.push_back(RampSegment(0, 40, {7}));
    f.segments.push_back(RampSegment(0, 40, {5, 9, 20}));
    f.states = {{0, "calm"}, {0, "calm"}, {0, "a_name_of_exactly_27_chars_"}};
    MusicPlayer p(ov::test::WriteQmf(f));
    ASSERT_EQ(1, p.cursor->GetTrackParams().channels);
    const CueLists& cues = *p.decoder->GetTables().cues;
    EXPECT_EQ((AuvoIntVector{0, 0, 99, 99}), cues[0]);
    EXPECT_EQ((AuvoIntVector{0, 7, 39, 39}), cues[2]);
    EXPECT_EQ((AuvoIntVector{0, 5, 9, 20, 39}), cues[3]);
    EXPECT_EQ(1, p.decoder->FindState("calm"));  // the later of two equal names
    EXPECT_EQ(2, p.decoder->FindState("a_name_of_exactly_27_chars_"));
    EXPECT_EQ(-1, p.decoder->FindState("storm"));
    EXPECT_EQ(4, p.decoder->GetType());
    EXPECT_EQ(nullptr, p.decoder->GetParam());
}

TEST(NativeMusic, PlaysThePlaylistSegmentAfterSegment)
{
    MusicPlayer p(ov::test::WriteQmf(TwoSegments()));
    std::vector<std::int16_t> expected = Ramp(1000, 1099);
    Append(expected, Ramp(5000, 5049));
    EXPECT_EQ(expected, p.Frames(400));
    EXPECT_FALSE(p.cursor->HasData());
    EXPECT_EQ(0, p.cursor->Seek(123));  // music is positioned by states only

    p.cursor->Reset();  // starts over
    EXPECT_TRUE(p.cursor->HasData());
    EXPECT_EQ(Ramp(1000, 1009), p.Frames(10));
}

TEST(NativeMusic, PlayCountRepeatsFromTheEntryCueAndTheTailRunsToTheEnd)
{
    QmfFile f = TwoSegments();
    f.segments[0].cues = {10, 30};
    f.elements = {f.elements[0]};
    f.elements[0].playCount = 3;
    f.elements[0].startAtSegmentStart = 1;
    f.elements[0].playTail = 1;
    MusicPlayer p(ov::test::WriteQmf(f));
    std::vector<std::int16_t> expected = Ramp(1000, 1030);
    Append(expected, Ramp(1010, 1030));
    Append(expected, Ramp(1010, 1030));
    Append(expected, Ramp(1031, 1099));
    // Small requests, so plays end inside and at the edges of them.
    std::vector<std::int16_t> got;
    for (int i = 0; i < 40 && p.cursor->HasData(); ++i)
        Append(got, p.Frames(7));
    EXPECT_EQ(expected, got);
}

TEST(NativeMusic, ImmediateSwitchWithoutFadeReplacesTheSegment)
{
    QmfRule rule;  // sync at once, no fades
    MusicPlayer p(ov::test::WriteQmf(TwoStates(rule)));
    EXPECT_EQ(std::vector<std::int16_t>(40, 10000), p.Frames(40));
    p.cursor->SetInteractiveMusicState("alert");
    EXPECT_EQ(std::vector<std::int16_t>(40, 20000), p.Frames(40));
    EXPECT_EQ(1, p.cursor->GetSubDecoder()->GetActiveSegments());
}

TEST(NativeMusic, SyncZeroFadesAreSampleExact)
{
    // 1000 frames a second: the new segment waits 1000 frames, then fades in over 1000;
    // the old one fades out over 500 frames at once.
    QmfRule rule;
    rule.fadeInTime = 1.0f;
    rule.fadeInEnd = 2.0f;
    rule.fadeOutTime = 0.5f;
    MusicPlayer p(ov::test::WriteQmf(TwoStates(rule)));
    p.Frames(100);
    p.cursor->SetInteractiveMusicState("alert");
    const std::vector<std::int16_t> out = p.Frames(3000);
    ASSERT_EQ(3000u, out.size());
    EXPECT_EQ(10000, out[0]);
    for (int i = 1; i < 500; ++i)
        EXPECT_LE(out[i], out[i - 1]) << i;  // fading out
    EXPECT_LT(out[499], 30);
    for (int i = 500; i < 1001; ++i)
        ASSERT_EQ(0, out[i]) << i;  // the old one is gone, the new one still waits
    for (int i = 1001; i < 2000; ++i)
        EXPECT_GE(out[i], out[i - 1]) << i;  // fading in
    EXPECT_NEAR(10000, out[1500], 2);
    for (int i = 2000; i < 3000; ++i)
        ASSERT_EQ(20000, out[i]) << i;
    EXPECT_EQ(1, p.cursor->GetSubDecoder()->GetActiveSegments());
}

TEST(NativeMusic, StateRequestsQueueOnePerDecode)
{
    QmfRule rule;
    QmfFile f = TwoStates(rule);
    f.states.push_back({0, "third"});
    f.transitions = {{0, 0, -1, 0}, {0, 1, 0, 0}, {0, 2, 0, 0}, {1, 0, 0, 0},
                     {1, 1, -1, 0}, {1, 2, 0, 0}, {2, 0, 0, 0}, {2, 1, 0, 0}};
    MusicPlayer p(ov::test::WriteQmf(f));
    p.cursor->SetInteractiveMusicState("alert");  // before the first decode
    p.cursor->SetInteractiveMusicState("nowhere");  // unknown: ignored
    p.cursor->SetInteractiveMusicState("third");
    p.Frames(10);
    EXPECT_EQ(1, p.cursor->GetSubDecoder()->GetCurrentState());  // not state 0
    p.Frames(10);
    EXPECT_EQ(2, p.cursor->GetSubDecoder()->GetCurrentState());
    EXPECT_EQ(-1, p.cursor->GetStateIndex());
    p.cursor->SetInteractiveMusicState("calm");
    p.cursor->Reset();  // empties the queue and starts over in state 0
    EXPECT_EQ(-1, p.cursor->GetStateIndex());
    p.Frames(10);
    EXPECT_EQ(0, p.cursor->GetSubDecoder()->GetCurrentState());
}

TEST(NativeMusic, SnapshotIntervalIsOneSecondOfAudio)
{
    QmfFile f = TwoSegments();
    f.channels = 2;
    f.rate = 44100;
    f.blockAlign = 4;
    f.segments = {RampSegment(0, 50), RampSegment(0, 50)};
    f.segments[0].length = f.segments[1].length = 25;  // 25 stereo frames each
    MusicPlayer p(ov::test::WriteQmf(f));
    EXPECT_EQ(2, p.cursor->GetTrackParams().channels);
    EXPECT_EQ(176400, p.cursor->GetSnapshotInterval());
}

TEST(NativeMusic, RewindReplaysTheAudioNotYetHeard)
{
    struct SFormatCase
    {
        const char* what;
        bool ima;
    };
    for (const SFormatCase& c : {SFormatCase{"PCM", false}, SFormatCase{"IMA ADPCM", true}}) {
        QmfFile f;
        const std::vector<std::int16_t> sine = ov::test::MakeSine(1, 3000, 37.0);
        ov::test::QmfSegment s;
        s.length = 3000;
        if (c.ima) {
            f.formatTag = 0x11;
            f.blockAlign = 256;
            s.data = ov::test::ImaAdpcmEncoder::Encode(sine, 1, 256);
        } else {
            s.data = ov::test::SamplesToBytes(sine);
        }
        f.segments = {s};
        f.playlists = {{0, 1}};
        f.groups = {ov::test::QmfGroup()};
        ov::test::QmfElement e;
        e.playCount = 100;
        f.elements = {e};
        f.states = {{0, "only"}};
        MusicPlayer p(ov::test::WriteQmf(f));
        ASSERT_EQ(1, p.cursor->GetTrackParams().channels) << c.what;
        ASSERT_EQ(2000, p.cursor->GetSnapshotInterval()) << c.what;  // 1000 frames a second

        std::vector<std::int16_t> heard;
        for (int i = 0; i < 37; ++i)
            Append(heard, p.Frames(97));  // past the segment's loop back at 3000 frames
        const int limit = p.cursor->GetRewindLimit();
        ASSERT_GE(limit, 600) << c.what;
        p.cursor->Rewind(600);
        const std::vector<std::int16_t> again = p.Frames(300);
        EXPECT_EQ(std::vector<std::int16_t>(heard.end() - 300, heard.end()), again) << c.what;

        p.cursor->Rewind(1 << 30);  // before the oldest snapshot: refused, nothing moves
        EXPECT_EQ(p.Frames(5).size(), 5u) << c.what;
    }
}

TEST(NativeMusic, RewindLimitIsZeroRightAfterAStateChange)
{
    QmfRule rule;
    MusicPlayer p(ov::test::WriteQmf(TwoStates(rule)));
    for (int i = 0; i < 5; ++i)
        p.Frames(50);
    p.cursor->SetInteractiveMusicState("alert");
    p.Frames(50);
    EXPECT_EQ(0, p.cursor->GetRewindLimit());
}

TEST(NativeMusic, ImaAdpcmSegmentsMatchTheWaveDecoder)
{
    const std::vector<std::int16_t> sine = ov::test::MakeSine(2, 1500, 41.0);
    QmfFile f;
    f.formatTag = 0x11;
    f.channels = 2;
    f.blockAlign = 256;
    f.rate = 22050;
    ov::test::QmfSegment s;
    s.data = ov::test::ImaAdpcmEncoder::Encode(sine, 2, 256);
    s.length = 1500;
    f.segments = {s};
    f.playlists = {{0, 1}};
    f.groups = {ov::test::QmfGroup()};
    f.elements = {ov::test::QmfElement()};
    f.states = {{0, "only"}};
    MusicPlayer music(ov::test::WriteQmf(f));

    MemoryStream wave(ov::test::WriteImaAdpcmWave(2, 22050, 256, sine));
    DecoderInterface* wav = DecoderMSWavFactory(nullptr);
    StreamCursorInterface* sc = wave.stream->CreateNewCursor();
    DecoderCursorInterface* wc = wav->CreateNewCursor(sc);
    std::vector<std::int16_t> reference(3000);
    ASSERT_EQ(6000, wc->Decode(reference.data(), 6000));
    wav->DestroyCursor(wc);
    wave.stream->DestroyCursor(sc);
    AuvoDelete(wav);

    std::vector<std::int16_t> got;
    while (music.cursor->HasData()) {
        const std::vector<std::int16_t> part = music.Frames(333);
        if (part.empty())
            break;
        Append(got, part);
    }
    EXPECT_EQ(reference, got);
}

TEST(NativeMusic, ImaAdpcmSlotsKeepABufferThroughManySwitches)
{
    // calm -> alert fades the old segment out slowly in a slot of its own; alert -> calm
    // replaces the current segment in place while that fade still sounds. Each such pair
    // overwrites a slot that holds a decoding buffer, which must go back to the reader.
    QmfRule slow;
    slow.fadeOutTime = 2.0f;
    QmfRule cut;
    QmfFile f = TwoStates(slow, 4000);
    f.rules = {slow, cut};
    f.transitions = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 1, 0}, {1, 1, -1, 0}};
    f.formatTag = 0x11;
    f.blockAlign = 36;
    for (int k = 0; k < 2; ++k)
        f.segments[k].data = ov::test::ImaAdpcmEncoder::Encode(
            std::vector<std::int16_t>(4000, static_cast<std::int16_t>(8000 * (k + 1))), 1, 36);
    MusicPlayer p(ov::test::WriteQmf(f));
    ASSERT_EQ(1, p.cursor->GetTrackParams().channels);
    p.Frames(100);
    for (int i = 0; i < 6; ++i) {
        p.cursor->SetInteractiveMusicState("alert");
        p.Frames(5);
        p.cursor->SetInteractiveMusicState("calm");
        p.Frames(5);
    }
    p.cursor->SetInteractiveMusicState("alert");
    const std::vector<std::int16_t> out = p.Frames(3000);
    ASSERT_EQ(3000u, out.size());
    EXPECT_NEAR(16000, out.back(), 200);  // the new segment sounds once the fades are over
    EXPECT_TRUE(p.cursor->HasData());
}

TEST(NativeMusic, ImaAdpcmReaderHasThreeDecodingBuffers)
{
    NativeAudioFormat format;
    format.formatTag = 0x11;
    format.channels = 1;
    format.sampleRate = 8000;
    format.blockAlign = 256;
    NativeMusicTables tables;
    tables.format = &format;
    NativePlaylistsManager playlists;
    AuvoNativeSubDecoderIMAADPCM reader(nullptr, tables, &playlists);
    EXPECT_EQ(505, reader.GetSamplesPerBlock());
    EXPECT_EQ(0, reader.TakeDecodingBuffer());
    EXPECT_EQ(1, reader.TakeDecodingBuffer());
    EXPECT_EQ(2, reader.TakeDecodingBuffer());
    EXPECT_EQ(-1, reader.TakeDecodingBuffer());
}

TEST(NativeMusic, ExitCueSyncFadesTheOldSegmentFromItsExitCuePlusDelay)
{
    QmfRule rule;  // on the exit cue; the old segment may play to its end while it fades
    rule.syncKind = 6;
    rule.oldPlaysToEnd = 1;
    rule.fadeOutTime = 0.1f;    // 100 frames
    rule.fadeOutDelay = 0.05f;  // 50 frames after the exit cue
    QmfFile f = TwoStates(rule, 1000);
    f.segments[0].cues = {0, 600};
    f.elements[0].playCount = 100;
    MusicPlayer p(ov::test::WriteQmf(f));
    EXPECT_EQ(std::vector<std::int16_t>(100, 10000), p.Frames(100));
    p.cursor->SetInteractiveMusicState("alert");
    const std::vector<std::int16_t> out = p.Frames(1000);
    ASSERT_EQ(1000u, out.size());
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(10000, out[i]) << i;  // up to the exit cue (old frame 600) only the old
    for (int i = 500; i < 551; ++i)
        ASSERT_EQ(30000, out[i]) << i;  // the new one enters on the cue; the old waits 50
    for (int i = 551; i < 650; ++i)
        EXPECT_LT(out[i], out[i - 1]) << i;  // 100 frames of fade from the cue plus 50
    for (int i = 650; i < 1000; ++i)
        ASSERT_EQ(20000, out[i]) << i;
}

TEST(NativeMusic, ContinueInPlaceCarriesTheFramePositionToTheParallelPlaylist)
{
    QmfRule rule;
    rule.continueInPlace = 1;
    QmfFile f;
    f.segments = {RampSegment(1000, 200), RampSegment(3000, 200), RampSegment(5000, 200),
                  RampSegment(7000, 200)};
    f.playlists = {{0, 1}, {0, 1}};
    ov::test::QmfGroup g0, g1;
    g1.playlist = 1;
    f.groups = {g0, g1};
    f.elements.resize(4);
    for (unsigned i = 0; i < 4; ++i) {
        f.elements[i].playlist = i / 2;
        f.elements[i].segment = i;
    }
    f.rules = {rule};
    f.states = {{0, "calm"}, {1, "alert"}};
    f.transitions = {{0, 0, -1, 0}, {0, 1, 0, 0}};
    MusicPlayer p(ov::test::WriteQmf(f));
    std::vector<std::int16_t> expected = Ramp(1000, 1199);
    Append(expected, Ramp(3000, 3049));
    EXPECT_EQ(expected, p.Frames(250));
    p.cursor->SetInteractiveMusicState("alert");
    // The second element of the parallel playlist, from the old segment's frame 50.
    EXPECT_EQ(Ramp(7050, 7199), p.Frames(400));
    EXPECT_FALSE(p.cursor->HasData());
}

TEST(NativeMusic, LateSwitchStartsTheNewSegmentThatFarIn)
{
    // The silent segment plays its tail past its exit cue (frame 300) when the change to
    // "alert" is asked for at frame 400: the switch point has passed, so the new segment
    // starts 100 frames into its data.
    QmfRule rule;
    rule.syncKind = 6;
    QmfFile f;
    ov::test::QmfSegment silent = RampSegment(0, 1000, {0, 300});
    silent.data.assign(silent.data.size(), 0);
    f.segments = {silent, RampSegment(5000, 1000)};
    f.playlists = {{0, 1}, {0, 1}};
    ov::test::QmfGroup g0, g1;
    g1.playlist = 1;
    f.groups = {g0, g1};
    ov::test::QmfElement a, b;
    a.playTail = 1;
    b.playlist = 1;
    b.segment = 1;
    f.elements = {a, b};
    f.rules = {rule};
    f.states = {{0, "calm"}, {1, "alert"}};
    f.transitions = {{0, 0, -1, 0}, {0, 1, 0, 0}};
    MusicPlayer p(ov::test::WriteQmf(f));
    EXPECT_EQ(std::vector<std::int16_t>(400, 0), p.Frames(400));
    p.cursor->SetInteractiveMusicState("alert");
    EXPECT_EQ(Ramp(5100, 5149), p.Frames(50));
}

// A late switch starts its one new segment that far in, and no other: the segment that follows
// it in its playlist, and the segment of a later immediate change, start at their loop start.
TEST(NativeMusic, OnlyTheLateSwitchItselfStartsPastTheLoopStart)
{
    QmfRule onExit, atOnce;
    onExit.syncKind = 6;
    QmfFile f;
    ov::test::QmfSegment silent = RampSegment(0, 1000, {0, 300});
    silent.data.assign(silent.data.size(), 0);
    f.segments = {silent, RampSegment(5000, 1000), RampSegment(8000, 1000)};
    f.playlists = {{0, 1}, {0, 2}, {0, 1}};  // "alert" plays its segment twice
    ov::test::QmfGroup g0, g1, g2;
    g1.playlist = 1;
    g2.playlist = 2;
    f.groups = {g0, g1, g2};
    ov::test::QmfElement a, b, c;
    a.playTail = 1;
    b.playlist = 1;
    b.segment = 1;
    c.playlist = 2;
    c.segment = 2;
    f.elements = {a, b, c};
    f.rules = {onExit, atOnce};
    f.states = {{0, "calm"}, {1, "alert"}, {2, "third"}};
    f.transitions = {{0, 0, -1, 0}, {0, 1, 0, 0}, {0, 2, -1, 0}, {1, 0, -1, 0}, {1, 1, -1, 0},
                     {1, 2, 1, 0}, {2, 0, -1, 0}, {2, 1, -1, 0}, {2, 2, -1, 0}};
    const Bytes file = ov::test::WriteQmf(f);

    struct SCase
    {
        const char* what;
        bool changeAgain;  // to "third" at once, once the silent segment has ended
        std::vector<std::int16_t> expected;
    };
    const SCase cases[] = {
        {"the next element of the same playlist", false, Ramp(5000, 5099)},
        {"an immediate change to another state", true, Ramp(8000, 8099)},
    };
    for (const SCase& c : cases) {
        MusicPlayer p(file);
        EXPECT_EQ(std::vector<std::int16_t>(400, 0), p.Frames(400)) << c.what;
        p.cursor->SetInteractiveMusicState("alert");
        if (c.changeAgain) {
            EXPECT_EQ(Ramp(5100, 5799), p.Frames(700)) << c.what;
            p.cursor->SetInteractiveMusicState("third");
        } else {
            EXPECT_EQ(Ramp(5100, 5999), p.Frames(900)) << c.what;
        }
        EXPECT_EQ(c.expected, p.Frames(100)) << c.what;
    }
}

// Two damaged files that once broke the decoder: a rate whose bytes per second do not fit the
// snapshot interval (a float-to-int overflow), and an IMA ADPCM music of one frame per block at
// a rate so high that a rewind emulated decoding for billions of blocks. Both are refused when
// the file is read: the cursor has no channels, decodes nothing and a rewind does nothing.
TEST(NativeMusic, ImpossibleRatesAndChannelCountsAreRefusedBeforeUse)
{
    struct SFormatCase
    {
        const char* what;
        std::uint16_t formatTag, channels, blockAlign;
        std::uint32_t rate;
        int expectedChannels;
    };
    const SFormatCase cases[] = {
        {"stereo PCM at the largest rate", 1, 2, 4, 0x7FFFFFFFu, 0},
        {"mono IMA ADPCM at a billion frames per second", 0x11, 1, 4, 1000000000u, 0},
        {"rate above every sound card", 1, 1, 2, 384001u, 0},
        {"nine channels", 1, 9, 18, 48000u, 0},
        {"highest rate accepted", 1, 2, 4, 384000u, 2},
        {"eight channels accepted", 1, 8, 16, 48000u, 8},
    };
    for (const SFormatCase& c : cases) {
        QmfFile f = TwoSegments();
        f.formatTag = c.formatTag;
        f.channels = c.channels;
        f.blockAlign = c.blockAlign;
        f.rate = c.rate;
        for (ov::test::QmfSegment& s : f.segments) {
            std::vector<std::int16_t> samples(s.length * c.channels, 1234);
            s.data = c.formatTag == 0x11
                         ? ov::test::ImaAdpcmEncoder::Encode(samples, c.channels, c.blockAlign)
                         : ov::test::SamplesToBytes(samples);
        }
        MusicPlayer p(ov::test::WriteQmf(f));
        ASSERT_NE(nullptr, p.cursor) << c.what;
        EXPECT_EQ(c.expectedChannels, p.cursor->GetTrackParams().channels) << c.what;
        std::int16_t out[256];
        int decoded = 0;
        for (int i = 0; i < 20; ++i) {
            decoded += p.cursor->Decode(out, sizeof out);
            p.cursor->Rewind(p.cursor->GetRewindLimit() / 2);
        }
        if (c.expectedChannels == 0) {
            EXPECT_EQ(0, decoded) << c.what;
            EXPECT_FALSE(p.cursor->HasData()) << c.what;
        } else {
            EXPECT_GT(decoded, 0) << c.what;
        }
    }
}

// The other damaged file: an IMA ADPCM segment whose entry cue lies after its exit cue, played
// 2^31 - 1 times. Once the first play is over, every repeat starts past its own end; each used
// to seek back and decode a block for nothing, billions of times in one Decode call. The slot
// now ends at the first repeat that cannot yield a frame.
TEST(NativeMusic, RepeatsThatCannotYieldAFrameEndTheSegment)
{
    const std::uint16_t blockAligns[] = {36, 4};  // 65 frames per block, and one
    for (std::uint16_t blockAlign : blockAligns) {
        QmfFile f = TwoSegments();
        f.formatTag = 0x11;
        f.blockAlign = blockAlign;
        f.segments = {RampSegment(1000, 300, {250, 20})};
        f.elements.resize(1);
        f.elements[0].playCount = 0x7FFFFFFF;
        f.elements[0].startAtSegmentStart = 1;
        for (ov::test::QmfSegment& s : f.segments) {
            std::vector<std::int16_t> samples(s.length, 1234);
            s.data = ov::test::ImaAdpcmEncoder::Encode(samples, 1, blockAlign);
        }
        MusicPlayer p(ov::test::WriteQmf(f));
        ASSERT_EQ(1, p.cursor->GetTrackParams().channels) << blockAlign;
        int frames = 0;
        for (int i = 0; i < 8 && p.cursor->HasData(); ++i)
            frames += static_cast<int>(p.Frames(4096).size());
        // The first play runs to the exit cue; nothing after it.
        EXPECT_EQ(21, frames) << blockAlign;
        EXPECT_FALSE(p.cursor->HasData()) << blockAlign;
    }
}

// Music playlists: ordered and round-robin walks, pick budgets kept across loops, random
// groups with repeat avoidance, peeking without side effects, roll-back and copies.
namespace {

NativeGroupInfos Group(unsigned playlist, unsigned selection, unsigned passes, unsigned picks,
                       int avoidance = 0)
{
    NativeGroupInfos g;
    g.playlist = playlist;
    g.selection = selection;
    g.passCount = passes;
    g.pickBudget = picks;
    g.repeatAvoidance = avoidance;
    return g;
}

NativeElementInfos Element(unsigned playlist, unsigned group, unsigned segment,
                           unsigned weight = 1)
{
    NativeElementInfos e;
    e.playlist = playlist;
    e.group = group;
    e.segment = segment;
    e.playCount = 1;
    e.weight = weight;
    return e;
}

// One playlist whose groups hold the given segments (element i plays segment i).
NativePlaylistsManager* Build(unsigned mode, unsigned loops,
                              const std::vector<std::vector<unsigned>>& groups,
                              const std::vector<NativeGroupInfos>& infos)
{
    NativePlaylistsManager* m = AuvoNew<NativePlaylistsManager>();
    m->Init(1);
    NativePlaylistInfos p;
    p.groupMode = mode;
    p.loopCount = loops;
    m->AddPlaylist(0, p);
    for (const NativeGroupInfos& g : infos)
        m->AddGroup(g);
    for (unsigned g = 0; g < groups.size(); ++g)
        for (unsigned segment : groups[g])
            m->AddPlaylistElement(Element(0, g, segment));
    return m;
}

std::vector<int> Walk(NativePlaylistsManager& m, int steps)
{
    std::vector<int> out;
    for (int i = 0; i < steps; ++i) {
        const PlaylistElement* e = m.GetPlaylistElement(0, PLAYLIST_NEXT);
        out.push_back(e ? e->segment : -1);
    }
    return out;
}

} // namespace

TEST(NativePlaylists, OrderedAndRoundRobinWalks)
{
    struct SWalkCase
    {
        const char* what;
        unsigned mode;
        unsigned loops;
        std::vector<std::vector<unsigned>> groups;
        std::vector<NativeGroupInfos> infos;
        std::vector<int> expected;
    };
    const SWalkCase cases[] = {
        {"ordered, two loops", 0, 2, {{0, 1}, {2}}, {Group(0, 0, 1, 10), Group(0, 0, 1, 10)},
         {0, 1, 2, 0, 1, 2, -1, -1}},
        // The first group's single pick is kept across loops; ordered mode asks only it.
        {"ordered, picks kept", 0, 2, {{0, 1}, {2}}, {Group(0, 0, 1, 1), Group(0, 0, 1, 10)},
         {0, 2, -1}},
        {"ordered, two passes", 0, 1, {{0, 1}, {2}}, {Group(0, 0, 2, 10), Group(0, 0, 1, 10)},
         {0, 1, 0, 1, 2, -1}},
        {"round-robin", 1, 2, {{0, 1}, {2, 3}}, {Group(0, 0, 5, 10), Group(0, 0, 5, 10)},
         {0, 2, 1, 3, 0, 2, 1, 3, -1}},
        {"no groups", 0, 3, {}, {}, {-1}},
    };
    for (const SWalkCase& c : cases) {
        NativePlaylistsManager* m = Build(c.mode, c.loops, c.groups, c.infos);
        ASSERT_TRUE(m->IsValid()) << c.what;
        EXPECT_EQ(c.expected, Walk(*m, static_cast<int>(c.expected.size()))) << c.what;
        AuvoDelete(m);
    }
}

TEST(NativePlaylists, RandomGroupsAvoidRepeats)
{
    platform::SRand(7);
    // Avoidance 2 over three elements: no repeat within any three consecutive picks.
    NativePlaylistsManager* m =
        Build(0, 1, {{0, 1, 2}}, {Group(0, 1, 1000, 1000, 2)});
    const std::vector<int> picks = Walk(*m, 60);
    for (std::size_t i = 0; i + 2 < picks.size(); ++i) {
        const std::set<int> window(picks.begin() + i, picks.begin() + i + 3);
        EXPECT_EQ(3u, window.size()) << "at pick " << i;
    }
    AuvoDelete(m);

    // Avoidance -1: each element once, then nothing until the group is reset.
    NativePlaylistsManager* once = Build(0, 1, {{0, 1, 2, 3}}, {Group(0, 1, 10, 100, -1)});
    std::vector<int> first = Walk(*once, 5);
    EXPECT_EQ(-1, first[4]);
    first.pop_back();
    EXPECT_EQ((std::set<int>{0, 1, 2, 3}), std::set<int>(first.begin(), first.end()));
    AuvoDelete(once);
}

TEST(NativePlaylists, ZeroWeightsDrawNothing)
{
    NativePlaylistsManager* m = AuvoNew<NativePlaylistsManager>();
    m->Init(1);
    m->AddPlaylist(0, NativePlaylistInfos());
    m->AddGroup(Group(0, 1, 5, 5));
    m->AddPlaylistElement(Element(0, 0, 0, 0));
    m->AddPlaylistElement(Element(0, 0, 0, 0));
    ASSERT_TRUE(m->IsValid());
    EXPECT_EQ(nullptr, m->GetPlaylistElement(0, PLAYLIST_NEXT));
    AuvoDelete(m);
}

TEST(NativePlaylists, PeekingChangesNothingAndShowsTheNextPick)
{
    platform::SRand(3);
    NativePlaylistsManager* m = Build(0, 1, {{0, 1, 2, 3}}, {Group(0, 1, 100, 20, 1)});
    for (int i = 0; i < 20; ++i) {
        const PlaylistElement* peeked = m->PeekAtNextPlaylistElement(0);
        EXPECT_EQ(peeked, m->PeekAtNextPlaylistElement(0)) << i;
        const PlaylistElement* taken = m->GetPlaylistElement(0, PLAYLIST_NEXT);
        ASSERT_NE(nullptr, taken) << i;
        EXPECT_EQ(peeked, taken) << i;  // the drawn-in-advance element is the one handed out
    }
    EXPECT_EQ(nullptr, m->PeekAtNextPlaylistElement(0));  // the pick budget is spent
    EXPECT_EQ(nullptr, m->GetPlaylistElement(0, PLAYLIST_NEXT));
    AuvoDelete(m);
}

TEST(NativePlaylists, RollBackAndCopiesKeepTheirOwnPositions)
{
    NativePlaylistsManager* m = Build(0, 1, {{0, 1, 2}}, {Group(0, 0, 1, 10)});
    EXPECT_EQ((std::vector<int>{0, 1}), Walk(*m, 2));
    NativePlaylistsManager* copy = AuvoNew<NativePlaylistsManager>(*m);
    m->SetPlaylistToPreviousState(0);
    EXPECT_EQ(0, m->GetPlaylistElement(0, PLAYLIST_CURRENT)->segment);
    EXPECT_EQ((std::vector<int>{1, 2, -1}), Walk(*m, 3));
    EXPECT_EQ((std::vector<int>{2, -1}), Walk(*copy, 2));  // the copy went its own way
    m->ResetPlaylist(0);
    EXPECT_EQ((std::vector<int>{0}), Walk(*m, 1));
    EXPECT_EQ(nullptr, m->GetPlaylistElement(5, PLAYLIST_NEXT));
    EXPECT_EQ(nullptr, m->GetPlaylistElement(0, 7));
    AuvoDelete(copy);
    AuvoDelete(m);
}

TEST(NativePlaylists, TransposeCarriesThePositionToAParallelPlaylist)
{
    NativePlaylistsManager* m = AuvoNew<NativePlaylistsManager>();
    m->Init(2);
    m->AddPlaylist(0, NativePlaylistInfos());
    m->AddPlaylist(1, NativePlaylistInfos());
    m->AddGroup(Group(0, 0, 1, 10));
    m->AddGroup(Group(1, 0, 1, 10));
    for (unsigned s = 0; s < 4; ++s) {
        m->AddPlaylistElement(Element(0, 0, s));
        m->AddPlaylistElement(Element(1, 0, 4 + s));
    }
    for (int i = 0; i < 2; ++i)
        m->GetPlaylistElement(0, PLAYLIST_NEXT);
    m->TransposePlaylistParameters(0, 1);
    EXPECT_EQ(5, m->GetPlaylistElement(1, PLAYLIST_CURRENT)->segment);
    EXPECT_EQ(6, m->GetPlaylistElement(1, PLAYLIST_NEXT)->segment);
    AuvoDelete(m);
}

TEST(NativePlaylists, RecordsNamingMissingTargetsInvalidateTheManager)
{
    struct SBadCase
    {
        const char* what;
        NativeGroupInfos group;
        NativeElementInfos element;
    };
    const SBadCase cases[] = {
        {"group of playlist 3", Group(3, 0, 1, 1), Element(0, 0, 0)},
        {"element of playlist 9", Group(0, 0, 1, 1), Element(9, 0, 0)},
        {"element of group 4", Group(0, 0, 1, 1), Element(0, 4, 0)},
    };
    for (const SBadCase& c : cases) {
        NativePlaylistsManager m;
        m.Init(1);
        m.AddPlaylist(0, NativePlaylistInfos());
        m.AddGroup(c.group);
        m.AddPlaylistElement(c.element);
        EXPECT_FALSE(m.IsValid()) << c.what;
    }
    NativePlaylistsManager m;
    m.Init(2);
    m.AddPlaylist(2, NativePlaylistInfos());
    EXPECT_FALSE(m.IsValid());

    NativePlaylistsManager segments;
    segments.Init(1);
    segments.AddPlaylist(0, NativePlaylistInfos());
    segments.AddGroup(Group(0, 0, 1, 1));
    segments.AddPlaylistElement(Element(0, 0, 2));
    EXPECT_TRUE(segments.IsValid());
    EXPECT_TRUE(segments.ElementsWithin(3));
    EXPECT_FALSE(segments.ElementsWithin(2));
}

TEST(NativePlaylists, OrderedPeekLooksIntoTheNextGroup)
{
    NativePlaylistsManager* m = Build(0, 1, {{0, 1}, {2}}, {Group(0, 0, 1, 10), Group(0, 0, 1, 10)});
    EXPECT_EQ(0, m->PeekAtNextPlaylistElement(0)->segment);
    Walk(*m, 2);
    EXPECT_EQ(2, m->PeekAtNextPlaylistElement(0)->segment);  // the first group is spent
    Walk(*m, 1);
    EXPECT_EQ(nullptr, m->PeekAtNextPlaylistElement(0));  // last loop, last group
    AuvoDelete(m);
}

TEST(NativePlaylists, RollingBackARandomPickReturnsItsElement)
{
    platform::SRand(11);
    // Each element once (avoidance -1): a rolled-back pick becomes available again.
    NativePlaylistsManager* m = Build(0, 1, {{0, 1}}, {Group(0, 1, 10, 100, -1)});
    const int first = Walk(*m, 1)[0];
    m->SetPlaylistToPreviousState(0);
    const std::vector<int> rest = Walk(*m, 3);
    EXPECT_EQ(-1, rest[2]);
    EXPECT_EQ((std::set<int>{0, 1}), (std::set<int>{rest[0], rest[1]})) << first;
    AuvoDelete(m);
}

// Native music through the whole engine: a ".qmf" from our writer loaded from disk with the
// native decoder, played through the update and output passes, and switched by state name.
namespace {

double s_clock = 0.0;
double Clock()
{
    return s_clock;
}

// Stereo music at the output's own rate (no resampling): state "calm" plays a ramp of
// 1000 + frame on both channels, "alert" a constant 20000; rule: at once, no fades.
ov::test::Bytes StereoMusic()
{
    ov::test::QmfFile f;
    f.channels = 2;
    f.rate = 48000;
    f.blockAlign = 4;
    ov::test::QmfSegment calm, alert;
    calm.length = alert.length = 24000;
    for (int i = 0; i < 24000; ++i)
        for (int c = 0; c < 2; ++c) {
            ov::test::PutU16(calm.data, static_cast<std::uint16_t>(1000 + i));
            ov::test::PutU16(alert.data, 20000);
        }
    f.segments = {calm, alert};
    f.playlists = {{0, 100}, {0, 100}};
    ov::test::QmfGroup g0, g1;
    g1.playlist = 1;
    f.groups = {g0, g1};
    ov::test::QmfElement e0, e1;
    e1.playlist = 1;
    e1.segment = 1;
    f.elements = {e0, e1};
    f.rules = {ov::test::QmfRule()};
    f.states = {{0, "calm"}, {1, "alert"}};
    f.transitions = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {1, 1, -1, 0}};
    return ov::test::WriteQmf(f);
}

class NativeThroughEngine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::PcmSetMode(platform::PcmMode::Stepped);
        platform::PcmResetStandIn();
        FileSystemInterface::DestroyInstance();
        s_clock = 0.0;
        SetEngineTimeSource(&Clock);
        engine = AuvoEngine::GetAuvoEngine();
        ASSERT_NE(nullptr, engine);
        engine->Initialize();
        auvotest::WriteFile("music.qmf", StereoMusic());
    }
    void TearDown() override
    {
        AuvoEngine::DestroyAuvoEngine();
        SetEngineTimeSource(nullptr);
        FileSystemInterface::DestroyInstance();
        platform::PcmResetStandIn();
    }
    void Pass()
    {
        s_clock += 0.01;
        AuvoEngine::UpdateThreaded(engine, nullptr);
    }
    std::vector<std::int16_t> Output(int passes)
    {
        platform::PcmStartRecording(nullptr);
        DriverQSA* d = static_cast<DriverQSA*>(AuvoEngine::m_internal->GetDriver());
        for (int i = 0; i < passes; ++i)
            d->DoCallback();
        return platform::PcmGetRecording();
    }
    AuvoEngine* engine = nullptr;
};

} // namespace

TEST_F(NativeThroughEngine, PlaysAndSwitchesState)
{
    char name[] = "music.qmf";
    DataHandle music = engine->LoadDataSource(1, name, 3, nullptr, 0);
    ASSERT_TRUE(engine->IsValid(music));
    EmitterHandle e = engine->CreateEmitter(music, 0, nullptr);
    ASSERT_TRUE(engine->IsValid(e));
    engine->Play(e, false, 0.0f);
    Pass();
    Pass();
    const std::vector<std::int16_t> first = Output(3);
    ASSERT_EQ(3u * 2048u, first.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(static_cast<std::int16_t>(1000 + i / 2), first[i]) << i;

    engine->SetInteractiveMusicState(e, "alert");
    std::vector<std::int16_t> later;
    for (int i = 0; i < 40; ++i) {
        Pass();
        const std::vector<std::int16_t> part = Output(2);
        later.insert(later.end(), part.begin(), part.end());
    }
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(20000, later.back());  // the alert music sounds
    EXPECT_TRUE(engine->IsPlaying(e));
}
