// Writer of native music files (".qmf", magic "AuvN"): the header, the chunk area ("Afmt" and
// the record chunks in the order a test asks for, plus any raw chunk) and the audio data.
// Header-only so that the fuzz seed program shares it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tools/soundfile/lib/WaveWriter.h"

namespace ov {
namespace test {

// Turns an in-memory description of a music file into its bytes, so a test sets fields instead of
// packing them by hand. WriteQmf first joins the audio of the segments and notes where each one
// starts, then has QmfChunk pack one chunk per name in the order list, and last puts the header in
// front and the audio behind. Values are written as given: nothing checks that indexes, lengths
// and formats agree, so a test can also describe a file that contradicts itself. Numbers go out
// little-endian through the helpers of WaveWriter.h.
struct QmfSegment
{
    Bytes data;
    // Not derived from data, so a test can declare a length that the bytes do not bear out.
    std::uint32_t length = 0;  // frames
    std::vector<std::int32_t> cues;
};

struct QmfGroup
{
    std::uint32_t playlist = 0, group = 0, selection = 0;
    std::int32_t repeatAvoidance = 0;
    std::uint32_t passes = 1, picks = 1000;
};

struct QmfElement
{
    std::uint32_t playlist = 0, position = 0, group = 0, segment = 0;
    std::uint32_t startAtSegmentStart = 0, playTail = 0, playCount = 1, weight = 1;
};

struct QmfRule
{
    std::uint32_t continueInPlace = 0, syncKind = 0, startAtSegmentStart = 0, oldPlaysToEnd = 0;
    float fadeInTime = 0, fadeInEnd = 0, fadeOutTime = 0, fadeOutDelay = 0;
};

struct QmfTransition
{
    std::uint32_t from = 0, to = 0;
    // Signed here but written as 32 raw bits: -1 becomes 0xFFFFFFFF.
    std::int32_t rule = -1;
    std::uint8_t reset = 0;
};

struct QmfFile
{
    std::uint16_t formatTag = 1, channels = 1;
    std::uint32_t rate = 1000;
    std::uint16_t blockAlign = 2;
    // False drops the "Afmt" chunk even when the order list names it.
    bool withFormat = true;
    std::vector<QmfSegment> segments;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> playlists;  // mode, loop count
    std::vector<QmfGroup> groups;
    std::vector<QmfElement> elements;
    std::vector<QmfRule> rules;
    std::vector<std::pair<std::uint32_t, std::string>> states;  // playlist, name
    std::vector<QmfTransition> transitions;
    // Chunk order; raw chunks ("tag" + payload) may be placed with "raw:N".
    std::vector<std::string> order = {"Afmt", "Segm", "Cues", "Plst", "Grps",
                                      "Grpe", "Rule", "Stat", "Trsn"};
    // N counts from 0 into this list. PutTag reads four characters, so give tags of exactly four.
    std::vector<std::pair<std::string, Bytes>> raw;
};

inline void PutF32(Bytes& b, float f)
{
    // Copies the bits of the float; a cast would write its rounded value instead. 1.0f goes out as
    // 0x3F800000, bytes 00 00 80 3F.
    std::uint32_t v = 0;
    std::memcpy(&v, &f, 4);
    PutU32(b, v);
}

// Wraps packed records as tag, size, count, records. The size covers the count field too: two
// "Plst" records of 8 bytes give size 20 and a chunk of 28 bytes. The caller must pass a count
// that fits the records, as it is not checked here.
inline Bytes QmfRecordChunk(const char* tag, std::uint32_t count, const Bytes& records)
{
    Bytes c;
    PutTag(c, tag);
    PutU32(c, static_cast<std::uint32_t>(4 + records.size()));
    PutU32(c, count);
    c.insert(c.end(), records.begin(), records.end());
    return c;
}

// Packs the one chunk that name selects. An empty result means the chunk is left out, which also
// happens for an unknown name. With no records, "Cues", "Rule" and "Trsn" vanish, while the other
// record chunks are still written with count 0. dataOffsets is read for "Segm" alone and needs one
// entry per segment.
inline Bytes QmfChunk(const QmfFile& f, const std::string& name, std::uint32_t dataOffsets[])
{
    Bytes r;
    if (name == "Afmt") {
        if (!f.withFormat)
            return r;
        PutTag(r, "Afmt");
        // The payload that follows: 2 + 2 + 4 + 2 + 2 = 12 bytes. This chunk has no record count.
        PutU32(r, 12);
        PutU16(r, f.formatTag);
        PutU16(r, f.channels);
        PutU32(r, f.rate);
        PutU16(r, f.blockAlign);
        PutU16(r, 16);
        return r;
    }
    if (name == "Segm") {
        for (std::size_t i = 0; i < f.segments.size(); ++i) {
            // Counted from the first audio byte, not from the start of the file. The record is 24
            // bytes with its three trailing zeros.
            PutU32(r, dataOffsets[i]);
            PutU32(r, static_cast<std::uint32_t>(f.segments[i].data.size()));
            PutU32(r, f.segments[i].length);
            for (int k = 0; k < 3; ++k)
                PutU32(r, 0);
        }
        return QmfRecordChunk("Segm", static_cast<std::uint32_t>(f.segments.size()), r);
    }
    if (name == "Cues") {
        // Cues are stored per segment but written as one flat list, so they are counted along the
        // way and each record carries the index of its segment.
        std::uint32_t n = 0;
        for (std::size_t i = 0; i < f.segments.size(); ++i)
            for (std::int32_t c : f.segments[i].cues) {
                PutU32(r, 0);
                PutU32(r, static_cast<std::uint32_t>(i));
                PutU32(r, static_cast<std::uint32_t>(c));
                ++n;
            }
        return n ? QmfRecordChunk("Cues", n, r) : Bytes();
    }
    if (name == "Plst") {
        for (const auto& p : f.playlists) {
            PutU32(r, p.first);
            PutU32(r, p.second);
        }
        return QmfRecordChunk("Plst", static_cast<std::uint32_t>(f.playlists.size()), r);
    }
    if (name == "Grps") {
        for (const QmfGroup& g : f.groups) {
            PutU32(r, g.playlist);
            PutU32(r, g.group);
            PutU32(r, g.selection);
            PutU32(r, static_cast<std::uint32_t>(g.repeatAvoidance));
            PutU32(r, g.passes);
            PutU32(r, g.picks);
        }
        return QmfRecordChunk("Grps", static_cast<std::uint32_t>(f.groups.size()), r);
    }
    if (name == "Grpe") {
        for (const QmfElement& e : f.elements) {
            PutU32(r, e.playlist);
            PutU32(r, e.position);
            PutU32(r, e.group);
            PutU32(r, e.segment);
            PutU32(r, e.startAtSegmentStart);
            PutU32(r, e.playTail);
            PutU32(r, e.playCount);
            PutU32(r, e.weight);
        }
        return QmfRecordChunk("Grpe", static_cast<std::uint32_t>(f.elements.size()), r);
    }
    if (name == "Rule") {
        if (f.rules.empty())
            return r;
        for (const QmfRule& x : f.rules) {
            PutU32(r, x.continueInPlace);
            PutU32(r, x.syncKind);
            PutU32(r, x.startAtSegmentStart);
            PutU32(r, x.oldPlaysToEnd);
            PutF32(r, x.fadeInTime);
            PutF32(r, x.fadeInEnd);
            PutF32(r, x.fadeOutTime);
            PutF32(r, x.fadeOutDelay);
            // A ninth, zero field brings the record to 36 bytes.
            PutU32(r, 0);
        }
        return QmfRecordChunk("Rule", static_cast<std::uint32_t>(f.rules.size()), r);
    }
    if (name == "Stat") {
        for (const auto& s : f.states) {
            PutU32(r, s.first);
            char text[28] = {0};
            // Copies at most 27 characters into the zeroed 28-byte field, so a longer name is cut
            // and the last byte stays 0.
            std::strncpy(text, s.second.c_str(), 27);
            r.insert(r.end(), text, text + 28);
        }
        return QmfRecordChunk("Stat", static_cast<std::uint32_t>(f.states.size()), r);
    }
    if (name == "Trsn") {
        if (f.transitions.empty())
            return r;
        for (const QmfTransition& t : f.transitions) {
            PutU32(r, t.from);
            PutU32(r, t.to);
            PutU32(r, static_cast<std::uint32_t>(t.rule));
            r.push_back(t.reset);
            // Three zero bytes after the one-byte reset fill the record up to 16 bytes.
            r.push_back(0);
            r.push_back(0);
            r.push_back(0);
        }
        return QmfRecordChunk("Trsn", static_cast<std::uint32_t>(f.transitions.size()), r);
    }
    if (name.compare(0, 4, "raw:") == 0) {
        // "raw:0" picks the first raw chunk. The index must exist, since operator[] does not check
        // it, and std::stoi throws if no number follows the colon. No count is added and odd
        // payloads are not padded.
        const auto& chunk = f.raw[static_cast<std::size_t>(std::stoi(name.substr(4)))];
        PutTag(r, chunk.first.c_str());
        PutU32(r, static_cast<std::uint32_t>(chunk.second.size()));
        r.insert(r.end(), chunk.second.begin(), chunk.second.end());
    }
    return r;
}

inline Bytes WriteQmf(const QmfFile& f)
{
    // Offsets must be known before the "Segm" chunk is packed, so the audio is joined first.
    // Segments of 6 and 4 bytes get offsets 0 and 6; the extra last entry stays 0.
    std::vector<std::uint32_t> offsets(f.segments.size() + 1, 0);
    Bytes audio;
    for (std::size_t i = 0; i < f.segments.size(); ++i) {
        offsets[i] = static_cast<std::uint32_t>(audio.size());
        audio.insert(audio.end(), f.segments[i].data.begin(), f.segments[i].data.end());
    }
    Bytes area;
    for (const std::string& name : f.order) {
        const Bytes c = QmfChunk(f, name, offsets.data());
        area.insert(area.end(), c.begin(), c.end());
    }
    const std::uint32_t headerSize = 16;
    // File position of the first audio byte: tag and size (8), header (16), chunk area, then the
    // tag and size of "data" (8). With an empty area that is 32. It depends on the area's size, so
    // the header is written after the chunks are packed.
    const std::uint32_t dataOffset = static_cast<std::uint32_t>(8 + headerSize + area.size() + 8);
    Bytes out;
    PutTag(out, "AuvN");
    PutU32(out, headerSize);
    for (int i = 0; i < 3; ++i)
        PutU32(out, 0);
    PutU32(out, dataOffset);
    out.insert(out.end(), area.begin(), area.end());
    PutTag(out, "data");
    PutU32(out, static_cast<std::uint32_t>(audio.size()));
    out.insert(out.end(), audio.begin(), audio.end());
    return out;
}

// A mono 16-bit PCM segment whose frame i holds base + i: positions can be read off the output.
inline QmfSegment RampSegment(std::int16_t base, std::uint32_t length,
                              std::vector<std::int32_t> cues = {})
{
    QmfSegment s;
    // Base 100 and length 3 give 100, 101, 102. Past 32767 the values wrap to -32768.
    for (std::uint32_t i = 0; i < length; ++i)
        PutU16(s.data, static_cast<std::uint16_t>(static_cast<std::int16_t>(base + i)));
    // In frames; data holds twice as many bytes, which suits the default blockAlign of 2.
    s.length = length;
    s.cues = cues;
    return s;
}

} // namespace test
} // namespace ov
