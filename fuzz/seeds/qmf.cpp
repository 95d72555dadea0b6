// Seeds of the native music fuzz target, from our .qmf writer: PCM and IMA ADPCM music with
// states, rules, cues, random groups and tails.
#include "fuzz/seeds/SeedRegistry.h"
#include "tools/soundfile/lib/QmfWriter.h"

namespace {

using ov::test::QmfFile;

// Base builds one small piece of music in memory, and QmfSeeds writes it out twice: as it stands,
// and with its samples re-encoded as IMA ADPCM. Playlists, groups, elements, rules and states
// refer to each other by index, so adding or reordering entries means checking the numbers that
// point at them.
QmfFile Base()
{
    QmfFile f;
    f.segments = {ov::test::RampSegment(100, 300, {20, 200, 250}),
                  ov::test::RampSegment(900, 200, {10}), ov::test::RampSegment(-500, 120)};
    f.playlists = {{0, 3}, {1, 2}};
    ov::test::QmfGroup g0, g1, g2;
    g1.selection = 1;
    g1.repeatAvoidance = -1;
    g2.playlist = 1;
    f.groups = {g0, g1, g2};
    ov::test::QmfElement a, b, c, d;
    a.playCount = 2;
    a.playTail = 1;
    b.group = 1;
    b.segment = 1;
    // Left at its default in the other three elements; only b sets it.
    b.startAtSegmentStart = 1;
    c.group = 1;
    c.segment = 2;
    c.weight = 3;
    d.playlist = 1;
    d.segment = 2;
    f.elements = {a, b, c, d};
    ov::test::QmfRule now, onCue;
    now.fadeInTime = 0.05f;
    now.fadeInEnd = 0.1f;
    now.fadeOutTime = 0.05f;
    onCue.syncKind = 6;
    onCue.fadeOutTime = 0.02f;
    onCue.continueInPlace = 1;
    f.rules = {now, onCue};
    f.states = {{0, "calm"}, {1, "alert"}, {0, "third"}};
    // The first two numbers run through the pairs of 0 to 2 in order, with 2, 2 left out.
    f.transitions = {{0, 0, -1, 0}, {0, 1, 0, 1}, {0, 2, 1, 0}, {1, 0, 1, 0},
                     {1, 1, -1, 0}, {1, 2, 0, 0}, {2, 0, 0, 0}, {2, 1, 1, 0}};
    return f;
}

const ov::fuzz::SSeedWriter QmfSeeds("fuzz_qmf", [](ov::fuzz::SeedSink& sink) {
    sink.add("pcm_states", ov::test::WriteQmf(Base()));
    QmfFile ima = Base();
    ima.formatTag = 0x11;
    ima.blockAlign = 36;
    for (ov::test::QmfSegment& s : ima.segments) {
        // Only the data changes, so the segment's length must still count samples, not bytes. The
        // 36 passed to the encoder has to equal blockAlign.
        std::vector<std::int16_t> samples(s.length, 1234);
        s.data = ov::test::ImaAdpcmEncoder::Encode(samples, 1, 36);
    }
    sink.add("ima_states", ov::test::WriteQmf(ima));
});

} // namespace
